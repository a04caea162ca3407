/*
 * Edits, splits, compares and composes short ANSI texts for the rest of the framework. The
 * splitters share one loop over GetNextToken and differ only in the container they fill. The
 * client-code functions share one joining routine, so the cut field and the whole field follow the
 * same slash rules. The in-place functions never lengthen a text and need a writable, terminated
 * buffer. No state is kept between calls except inside a search filter, which must be initialised
 * with Init before it can narrow anything.
 */
#include "framework/host/text_utils.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"

namespace {

constexpr size_t kClientCodeLength = 12;
constexpr size_t kClientFieldLength = kOrderCommentLength;

bool IsTrimmedByTrimString(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The cut comes before the trim, so leading blanks use up the limit: with limit 12, two blanks and
// a 12-character code leave 10 characters of the code.
std::string TrimmedCopy(const char* text, size_t limit) {
    char copy[64] = {};
    if (text) memcpy(copy, text, strnlen(text, std::min(limit, sizeof copy - 1)));
    return Trim(copy);
}

// `text` must not be null. With separator ',' and `skipEmpty` off, ",a,,b," gives "a", "" and "b":
// the leading separator is skipped, and nothing is left to read after the last one.
template <class Add>
bool Split(const char* text, int maxItemLength, char separator, bool skipEmpty, Add add) {
    if (separator && *text == separator) ++text;
    char part[512];
    int counted = 0;
    for (const char* rest = text; (rest = GetNextToken(rest, part, sizeof part, separator)) != nullptr;) {
        Trim(part);
        if (skipEmpty && !part[0]) continue;
        // The length is measured after trimming, so blanks around a part do not count; a limit of
        // 0 or less turns the check off.
        if (maxItemLength > 0 && strlen(part) > static_cast<size_t>(maxItemLength)) return false;
        add(part);
        ++counted;
    }
    return counted > 0;
}

}  // namespace

char* ReplaceChar(char* text, char from, char to) {
    if (!text) return text;
    for (char* p = text; *p; ++p) {
        if (*p == from) *p = to;
    }
    return text;
}

char* RemoveBlanks(char* text) {
    if (!text) return text;
    char* out = text;
    for (const char* in = text; *in; ++in) {
        // The write position never passes the read position, which makes the copy within one
        // buffer possible.
        if (*in != ' ' && *in != '\n') *out++ = *in;
    }
    *out = '\0';
    return text;
}

std::string CleanControlCharacters(const std::string& text, bool keepLayout) {
    std::string clean;
    clean.reserve(text.size());
    // Set while inside a run, so "a", 0x01, 0x02, "b" becomes "a b" with one blank. A kept line
    // end or tab closes the run.
    bool inRun = false;
    for (const char c : text) {
        const bool layout = keepLayout && (c == '\r' || c == '\n' || c == '\t');
        if (IsControlCharacter(static_cast<unsigned char>(c)) && !layout) {
            if (!inRun) clean += ' ';
            inRun = true;
        } else {
            clean += c;
            inRun = false;
        }
    }
    return clean;
}

// The tests run on the raw value, because cleaning would hide the very characters they look for;
// the cleaned copy serves only the message. `error` is written only on failure.
bool CheckTransValue(const std::string& value, const std::string& field, const char* separator, std::string& error) {
    const std::string shown = CleanControlCharacters(value);
    if (separator && *separator && value.find(separator) != std::string::npos) {
        error = FormatResText(IDS_TRANS_VALUE_SEPARATOR, shown.c_str(), field.c_str(), separator);
        return false;
    }
    for (const char c : value) {
        const unsigned char code = static_cast<unsigned char>(c);
        if (!IsControlCharacter(code)) continue;
        error = FormatResText(IDS_TRANS_VALUE_CONTROL, shown.c_str(), field.c_str(), static_cast<unsigned>(code));
        return false;
    }
    return true;
}

int FindControlCharacter(const char* line, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Without the unsigned conversion, bytes from 0x80 up could be negative and pass for
        // control characters.
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A zero byte returns 0, which is why "none" is -1. Unlike IsControlCharacter, this
        // accepts 0x7F.
        if (c < 0x20 && c != '\t') return c;
    }
    return -1;
}

char* TrimRight(char* text) {
    if (!text) return text;
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';
    return text;
}

char* TrimLeft(char* text) {
    if (!text) return text;
    size_t skip = 0;
    while (text[skip] == ' ') ++skip;
    // Source and target overlap, hence memmove; the extra byte carries the terminator.
    if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
    return text;
}

// Trimming the right end first leaves less to move, and an all-blank text is already empty when
// the left end is reached.
char* Trim(char* text) { return TrimLeft(TrimRight(text)); }

void TrimString(std::string& text, bool leading, bool trailing) {
    if (trailing) {
        size_t end = text.size();
        while (end > 0 && IsTrimmedByTrimString(text[end - 1])) --end;
        text.erase(end);
    }
    if (leading) {
        size_t begin = 0;
        while (begin < text.size() && IsTrimmedByTrimString(text[begin])) ++begin;
        text.erase(0, begin);
    }
}

const char* GetNextToken(const char* text, char* buffer, size_t size, char separator) {
    if (!text || !*text || !buffer) return nullptr;
    // A zero separator means the whole text is one part. Passing it to strchr would find the
    // terminator, and `end + 1` would then point past the text.
    const char* end = separator ? strchr(text, separator) : nullptr;
    const size_t length = end ? static_cast<size_t>(end - text) : strlen(text);
    if (length >= size) return nullptr;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    // After the last part the result points at the terminator, not null, so that part is still
    // delivered; the next call returns null and ends the caller's loop.
    return end ? end + 1 : text + length;
}

bool SplitStringToList(std::vector<std::string>* list, const char* text, int maxItemLength, char separator,
                       bool skipEmpty) {
    if (!text) return false;
    // The old contents go even if the split later fails, but a null text returns earlier and
    // leaves them alone. With a null list the call only checks the parts.
    if (list) list->clear();
    return Split(text, maxItemLength, separator, skipEmpty, [list](const char* part) {
        if (list) list->push_back(part);
    });
}

bool SplitStringToSet(std::set<std::string>* set, const char* text, int maxItemLength, char separator,
                      bool skipEmpty) {
    if (!text) return false;
    if (set) set->clear();
    return Split(text, maxItemLength, separator, skipEmpty, [set](const char* part) {
        // Duplicates merge here, so the set may hold fewer entries than parts were taken.
        if (set) set->insert(part);
    });
}

// Blanks are trimmed from the items but not from `value`, so a value with outer blanks never
// matches.
bool IsInList(const char* value, char separator, const char* list, bool caseSensitive) {
    if (!value || !list || !*list) return false;
    const std::string wanted = caseSensitive ? std::string(value) : ToUpperString(value);
    const char* item = list;
    while (true) {
        const char* end = strchr(item, separator);
        if (!separator || !end) end = item + strlen(item);
        // With a blank as separator, strspn would run on into the following items; the minimum
        // keeps the start inside this one.
        const size_t first = std::min(static_cast<size_t>(end - item), strspn(item, " "));
        size_t last = static_cast<size_t>(end - item);
        while (last > first && item[last - 1] == ' ') --last;
        std::string candidate(item + first, item + last);
        if (!caseSensitive) candidate = ToUpperString(candidate.c_str());
        if (candidate == wanted) return true;
        if (!*end) return false;
        item = end + 1;
    }
}

void AppendFormat(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0 || !format) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0 || length > 1023) return;
    // A buffer with no terminator within `size` gives `used` equal to `size`, and nothing is
    // appended.
    const size_t used = strnlen(buffer, size);
    if (used < size) CopyTextToBuffer(buffer + used, size - used, text);
}

bool IsRoubleCode(const char* code) {
    return code && (!_stricmp(code, "RUR") || !_stricmp(code, "RUB") || !_stricmp(code, "SUR"));
}

bool SameCurrencyCode(const char* a, const char* b) {
    // Null equals nothing, not even another null.
    if (!a || !b) return false;
    return !_stricmp(a, b) || (IsRoubleCode(a) && IsRoubleCode(b));
}

namespace {

// A text of any length without the blanks Trim takes off its ends.
std::string TrimmedText(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// With the flag, code "AB" and note "x" give "AB//x", while "AB/C" gives "AB/C/x", as it already
// has its slash. Without the flag, "AB" with "x" or "/x" gives "AB/x". A code alone ends in one
// "/" either way, and two empty inputs give an empty field.
std::string JoinClientCodeComment(int flags, const std::string& code, const std::string& note) {
    if (code.empty() && note.empty()) return "";
    std::string field = code;
    if (flags & kClientCodeSlashFlag) {
        if (code.find('/') == std::string::npos) field += '/';
        if (!note.empty()) {
            field += '/';
            field += note;
        } else if (field.back() != '/') {
            field += '/';
        }
    } else if (!note.empty()) {
        if (note[0] != '/') field += '/';
        field += note;
    } else if (field.back() != '/') {
        field += '/';
    }
    return field;
}

}  // namespace

std::string ComposeClientCodeComment(int flags, const char* clientCode, const char* comment) {
    std::string field = JoinClientCodeComment(
        flags, TrimmedCopy(clientCode, kClientCodeLength),
        TrimmedCopy(CleanControlCharacters(comment ? comment : "").c_str(), kClientFieldLength));
    // The cut falls on the end, so the comment suffers: a 12-character code, "/" and a
    // 34-character comment make 47 characters, of which 21 of the comment remain.
    if (field.size() > kClientFieldLength) field.resize(kClientFieldLength);
    return field;
}

std::string ComposeWholeClientCodeComment(int flags, const char* clientCode, const char* comment) {
    return JoinClientCodeComment(flags, TrimmedText(clientCode ? clientCode : ""),
                                 TrimmedText(CleanControlCharacters(comment ? comment : "")));
}

size_t ClientCodePartLength(int flags, const char* clientCode) {
    const std::string code = TrimmedText(clientCode ? clientCode : "");
    // A class of the code-and-comment form writes the code with its own "/".
    return code.size() + ((flags & kClientCodeSlashFlag) && code.find('/') == std::string::npos ? 1 : 0);
}

std::string LastErrorText(bool clean) {
    // Must come first, since later calls may overwrite the thread's error value.
    const DWORD error = GetLastError();
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), text, sizeof text, nullptr);
    // The buffer starts zeroed, so an error the system has no text for gives an empty result.
    std::string result(text, strnlen(text, sizeof text - 1));
    if (clean) {
        for (char& c : result) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        TrimString(result, true, true);
    }
    return result;
}

std::string ToUpperString(const char* text) {
    if (!text) return "";
    std::string upper(text);
    if (!upper.empty()) CharUpperBuffA(&upper[0], static_cast<DWORD>(upper.size()));
    return upper;
}

void TEXT_SEARCH_FILTER::Init(const char* searchText) {
    text = ToUpperString(searchText);
    words.clear();
    // Blanks alone yield no words, because empty parts are skipped.
    if (text.find(' ') != std::string::npos) SplitStringToSet(&words, text.c_str(), 0, ' ', true);
}

// An empty filter matches everything, even null. For "red car", "CAR, RED" matches through its
// words although the whole phrase is not in it.
bool TEXT_SEARCH_FILTER::Matches(const char* upperText) const {
    if (text.empty()) return true;
    if (!upperText) return false;
    if (strstr(upperText, text.c_str())) return true;
    // With no words the whole text was the only test; without this line the loop below would run
    // zero times and accept everything.
    if (words.empty()) return false;
    for (const std::string& word : words) {
        if (!strstr(upperText, word.c_str())) return false;
    }
    return true;
}
