/*
 * Finds out which encoding a run of bytes is in and converts between such bytes, wide text and the
 * code page. A mark decides first; unmarked bytes are tried as UTF-16 when they hold a zero byte
 * and as UTF-8 when they do not, and the code page is what remains. The UTF-16 trial runs the
 * bytes through DecodedText and TextInCodePage and judges by the damage and the missing characters
 * they report. Decoding drops a mark and encoding adds one on request. Nothing is kept between
 * calls.
 */
#include "framework/support/text_encoding.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool IsAscii(wchar_t c) { return c < 0x80; }

std::wstring Widened(const char* bytes, int count, UINT codePage, DWORD flags) {
    // The first call only measures. A count of 0 is kept from the platform, which treats it as an
    // error, and gives an empty text, as does a failed measurement.
    const int length = count > 0 ? MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0) : 0;
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0) MultiByteToWideChar(codePage, flags, bytes, count, &wide[0], length);
    return wide;
}

// Bytes shorter than the mark compare unequal, so an empty or one-byte file has no mark. The
// length comes from strlen, which works because no mark holds a zero byte.
bool StartsWith(const std::string& bytes, const char* mark) { return bytes.compare(0, strlen(mark), mark) == 0; }

// The length of the form's mark when the bytes start with it, else 0.
size_t MarkLength(const std::string& bytes, TEXT_FORM form) {
    switch (form) {
        case TEXT_FORM::kUtf8: return StartsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
        case TEXT_FORM::kUtf16Le: return StartsWith(bytes, "\xFF\xFE") ? 2 : 0;
        case TEXT_FORM::kUtf16Be: return StartsWith(bytes, "\xFE\xFF") ? 2 : 0;
        case TEXT_FORM::kCodePage: break;
    }
    return 0;
}

// Whether the bytes without a mark are a text in UTF-16 of this byte order: whole, with no control
// character but tab and line ends, and of characters the code page has but for one in ten at most. Read
// as UTF-16, a code-page text gives characters of scripts the code page lacks nearly throughout.
bool ReadsAsUtf16(const std::string& bytes, TEXT_FORM form) {
    bool whole = false;
    const std::wstring wide = DecodedText(bytes, form, &whole);
    const auto control = [](wchar_t c) { return c < 0x20 && c != L'\t' && c != L'\r' && c != L'\n'; };
    // A zero character counts as a control character here, so bytes with two zeros in one pair are
    // refused.
    if (!whole || wide.empty() || std::any_of(wide.begin(), wide.end(), control)) return false;
    size_t lacking = 0;
    TextInCodePage(wide, &lacking);
    // With 20 characters, 2 lacking ones pass (20 <= 20) and 3 do not (30 > 20).
    return lacking * 10 <= wide.size();
}

}  // namespace

TEXT_FORM TextFormOf(const std::string& bytes) {
    for (const TEXT_FORM form : {TEXT_FORM::kUtf8, TEXT_FORM::kUtf16Le, TEXT_FORM::kUtf16Be}) {
        if (MarkLength(bytes, form) > 0) return form;
    }
    return TEXT_FORM::kCodePage;
}

TEXT_FORM UserTextFormOf(const std::string& bytes) {
    const TEXT_FORM marked = TextFormOf(bytes);
    if (marked != TEXT_FORM::kCodePage) return marked;
    // In UTF-16 a character below 0x100, such as a space, a line end or a Latin letter, has a zero
    // high byte. Unmarked UTF-16 without a single zero byte is therefore not looked for.
    if (bytes.find('\0') != std::string::npos) {
        for (const TEXT_FORM form : {TEXT_FORM::kUtf16Le, TEXT_FORM::kUtf16Be}) {
            if (ReadsAsUtf16(bytes, form)) return form;
        }
        return TEXT_FORM::kCodePage;
    }
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return IsAscii(static_cast<unsigned char>(c)); });
    // Plain ASCII reads the same either way and stays with the code page. The platform takes the
    // length as an int, so a larger text is not tested and counts as code page too.
    const bool utf8 = !ascii && bytes.size() <= INT_MAX &&
                      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0) > 0;
    return utf8 ? TEXT_FORM::kUtf8 : TEXT_FORM::kCodePage;
}

const char* TextFormName(TEXT_FORM form) {
    switch (form) {
        case TEXT_FORM::kUtf8: return "UTF-8";
        case TEXT_FORM::kUtf16Le:
        case TEXT_FORM::kUtf16Be: return "UTF-16";
        case TEXT_FORM::kCodePage: break;
    }
    return "";
}

std::wstring DecodedText(const std::string& bytes, TEXT_FORM form, bool* whole) {
    if (whole) *whole = true;
    switch (form) {
        case TEXT_FORM::kCodePage:
        case TEXT_FORM::kUtf8: {
            const size_t mark = MarkLength(bytes, form);
            const int count = static_cast<int>(bytes.size() - mark);
            const UINT codePage = form == TEXT_FORM::kUtf8 ? CP_UTF8 : CP_ACP;
            // The conversion below runs without the strict flag and does not fail on a broken
            // sequence, so a separate strict pass is needed to find one. An empty text counts as
            // whole.
            if (whole && form == TEXT_FORM::kUtf8 && count > 0) {
                *whole = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + mark, count, nullptr, 0) > 0;
            }
            return Widened(bytes.data() + mark, count, codePage, 0);
        }
        case TEXT_FORM::kUtf16Le:
        case TEXT_FORM::kUtf16Be:
            break;
    }
    const bool little = form == TEXT_FORM::kUtf16Le;
    std::wstring wide;
    wide.reserve(bytes.size() / 2);
    const size_t mark = MarkLength(bytes, form);
    // The bound i + 1 leaves out an odd last byte, which has no partner.
    for (size_t i = mark; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = bytes[i], b = bytes[i + 1];
        // The bytes 3C 04 give 0x043C with the little end first and 0x3C04 with the big end first.
        wide += static_cast<wchar_t>(little ? a | b << 8 : b | a << 8);
    }
    if (whole) {
        // A mark is two bytes long, so the parity of the whole size is also that of the text after
        // it.
        bool paired = bytes.size() % 2 == 0;
        for (size_t i = 0; i < wide.size() && paired; ++i) {
            const wchar_t c = wide[i];
            if (c >= 0xD800 && c <= 0xDBFF) {
                // A high surrogate needs a low one right after it; the extra step then passes over
                // that low one, which would otherwise be taken for a lone surrogate.
                paired = i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
                ++i;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                paired = false;
            }
        }
        *whole = paired;
    }
    return wide;
}

std::string EncodedText(const std::wstring& wide, TEXT_FORM form, bool mark) {
    switch (form) {
        case TEXT_FORM::kCodePage:
            // The code page has no mark, so `mark` has no effect here.
            return TextInCodePage(wide);
        case TEXT_FORM::kUtf8: {
            std::string text = mark ? "\xEF\xBB\xBF" : "";
            const int length = static_cast<int>(wide.size());
            const int size = length ? WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr) : 0;
            // An empty text gives the mark alone, or nothing without one.
            if (size <= 0) return text;
            const size_t at = text.size();
            text.resize(at + size);
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &text[at], size, nullptr, nullptr);
            return text;
        }
        case TEXT_FORM::kUtf16Le:
        case TEXT_FORM::kUtf16Be:
            break;
    }
    const bool little = form == TEXT_FORM::kUtf16Le;
    std::string bytes = !mark ? "" : little ? "\xFF\xFE" : "\xFE\xFF";
    bytes.reserve(bytes.size() + wide.size() * 2);
    for (wchar_t c : wide) {
        // 0x043C splits into low 3C and high 04, and the byte order decides which is written
        // first.
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8 & 0xFF);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

std::string TextInCodePage(const std::wstring& wide, size_t* lacking) {
    if (lacking) *lacking = 0;
    // Every code page holds the ASCII characters as they are, which most texts are made of alone.
    if (std::all_of(wide.begin(), wide.end(), IsAscii)) return std::string(wide.begin(), wide.end());
    std::string text;
    text.reserve(wide.size());
    // Character by character, so that one the code page lacks is counted and becomes one "?" whatever
    // the platform would make of it (a look-alike letter changes a word without a trace); a pair of
    // surrogates is one character.
    for (size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (IsAscii(c)) {
            text += static_cast<char>(c);
            continue;
        }
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                          wide[i + 1] <= 0xDFFF;
        char narrow[8] = {};
        BOOL defaulted = FALSE;
        // A pair skips the conversion: its size of 0 leads to the "?" below.
        const int size = pair ? 0
                              : WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &c, 1, narrow, sizeof narrow,
                                                    nullptr, &defaulted);
        wchar_t back = 0;
        // A character counts as carried only when its bytes convert back to the same character,
        // which catches a substitution that the platform did not report.
        const bool carried = size > 0 && !defaulted && MultiByteToWideChar(CP_ACP, 0, narrow, size, &back, 1) == 1 &&
                             back == c;
        if (carried) {
            text.append(narrow, size);
        } else {
            text += '?';
            if (lacking) ++*lacking;
        }
        // Passes over the low half, so that a pair gives one "?" and is counted once.
        if (pair) ++i;
    }
    return text;
}
