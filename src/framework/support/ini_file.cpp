#include "framework/support/ini_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/support/file_replace.h"
#include "framework/support/ini_text.h"
#include "framework/support/user_file.h"
#include "framework/host/text_utils.h"

namespace {

constexpr size_t kIniFileNumberTextSize = 65;  // at most 64 characters
constexpr size_t kLongestNumberText = 4096;
constexpr size_t kFirstValueBuffer = 1000;
constexpr size_t kMaxSectionNameLength = 512;

bool Given(const char* name) { return name && *name; }

// A buffer that holds no answer still reads as an empty value and as an empty list, so that a caller
// that uses it without looking at the result finds "" rather than no characters at all.
void MakeEmpty(std::vector<char>& buffer) {
    buffer.clear();
    try {
        buffer.assign(2, '\0');
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

// ----- the file's text in memory (ini_text.h) ------------------------------------------------------

namespace {

thread_local IniFileInMemory* t_iniInMemory = nullptr;

}  // namespace

IniFileInMemory::Text* HeldIniText(const char* file) {
    if (!file || !*file) return nullptr;
    for (IniFileInMemory* held = t_iniInMemory; held; held = held->m_outer) {
        if (_stricmp(held->m_file.c_str(), file) == 0) return held->m_text.get();
    }
    return nullptr;
}

IniFileInMemory::IniFileInMemory(const char* file, bool wait)
    : m_outer(t_iniInMemory), m_file(file ? file : ""), m_text(std::make_unique<Text>()) {
    USER_FILE read = ReadUserFile(m_file, kLargestUserFile, nullptr, wait);
    // A file not made yet reads as an empty one.
    m_readError = read.error == ERROR_FILE_NOT_FOUND ? 0 : read.error;
    m_text->Take(std::move(read.bytes), read.Read(), read.form);
    t_iniInMemory = this;
}

bool IniFileInMemory::Exists() const { return m_text->Exists(); }

IniFileInMemory::~IniFileInMemory() { t_iniInMemory = m_outer; }

bool IniFileInMemory::Changed() const { return m_text->Changed(); }

const std::vector<std::pair<std::string, std::string>>& IniFileInMemory::ReplacedValues() const {
    return m_text->Replaced();
}

DWORD IniFileInMemory::Store() {
    if (m_readError) return m_readError;
    const std::string bytes = m_text->Bytes();
    if (bytes.size() > MAXDWORD) return ERROR_FILE_TOO_LARGE;
    return ReplaceFileWhole(m_file, bytes.data(), static_cast<DWORD>(bytes.size()));
}

namespace {

void NoteAskedIniKey(const char* section, const char* key);

// A read of a file that no IniFileInMemory of this thread holds reads the file for itself, once, through
// the reader of the files users hand the module, as it stands: no read of the platform's reaches a file.
// Such a read in passing does not wait for a file another program holds (it answers as for a file not
// there, as the platform's did); the readings that matter hold the file and wait for it.
class HeldForRead {
public:
    explicit HeldForRead(const char* file) {
        if (Given(file) && !HeldIniText(file)) m_text = std::make_unique<IniFileInMemory>(file, false);
    }

private:
    std::unique_ptr<IniFileInMemory> m_text;
};

}  // namespace

DWORD GetIniProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                          const char* file) {
    NoteAskedIniKey(section, key);
    if (!buffer || size == 0) return 0;
    const HeldForRead held(file);
    const IniFileInMemory::Text* text = HeldIniText(file);
    if (text && section && key) return text->String(section, key, defaultValue, buffer, size);
    // Without a file, a section or a key the answer is the default, as of a file that lacks the key.
    static const IniFileInMemory::Text kNone{};
    return kNone.String("", "", defaultValue, buffer, size);
}

namespace {

// The leading integer of a text as the platform's integer read takes it: blanks and control characters
// skipped, a sign, a prefix 0b, 0o or 0x for another base, then digits up to the first that is not one.
// `digits` tells whether one stood there; the value is kept in 32 bits, as the platform keeps it, and
// `within` tells whether it fitted from INT_MIN to UINT_MAX.
UINT LeadingPlatformInteger(const char* text, const char** end, bool* digits, bool* within) {
    const char* c = text;
    while (*c && static_cast<unsigned char>(*c) <= ' ') ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    unsigned base = 10;
    if (c[0] == '0' && (c[1] == 'b' || c[1] == 'o' || c[1] == 'x')) {
        base = c[1] == 'b' ? 2 : c[1] == 'o' ? 8 : 16;
        c += 2;
    }
    const char* first = c;
    uint64_t value = 0;
    bool fits = true;
    for (;; ++c) {
        unsigned digit = base;
        if (*c >= '0' && *c <= '9') digit = *c - '0';
        else if (*c >= 'a' && *c <= 'z') digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'Z') digit = *c - 'A' + 10;
        if (digit >= base) break;
        value = value * base + digit;
        if (value > (negative ? uint64_t{1} << 31 : uint64_t{UINT_MAX})) fits = false;
        value &= 0xFFFFFFFFFFull;  // never more than 32 bits and a digit's
    }
    // A prefix without a digit after it is the digit 0 and a letter after it.
    if (c == first && base != 10) c = first - 1;
    if (end) *end = c;
    if (digits) *digits = c > first || base != 10;
    if (within) *within = fits;
    const UINT kept = static_cast<UINT>(value);
    return negative ? 0u - kept : kept;
}

}  // namespace

UINT GetIniProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    if (!Given(file) || !section || !key) return static_cast<UINT>(defaultValue);
    const HeldForRead held(file);
    char text[30] = {};
    if (GetIniProfileString(section, key, "", text, sizeof text, file) == 0) return static_cast<UINT>(defaultValue);
    return LeadingPlatformInteger(text, nullptr, nullptr, nullptr);
}

IniRead ReadIniIntegerText(const char* text, long long* value) {
    if (!text) return kIniNotRead;
    const char* end = nullptr;
    bool digits = false, within = false;
    const UINT read = LeadingPlatformInteger(text, &end, &digits, &within);
    if (!digits || !within) return kIniNotRead;
    if (value) *value = static_cast<int>(read);
    while (IsBlankOrTab(*end)) ++end;
    return *end ? kIniReadInPart : kIniReadWhole;
}

IniRead ReadIniNumberText(const char* text, double* value, std::string* read) {
    if (!text) return kIniNotRead;
    char* end = nullptr;
    const double number = strtod(text, &end);
    if (end == text || !std::isfinite(number)) return kIniNotRead;
    if (value) *value = number;
    if (read) {
        const char* begin = text;
        while (begin < end && static_cast<unsigned char>(*begin) <= ' ') ++begin;
        read->assign(begin, static_cast<const char*>(end));
    }
    while (IsBlankOrTab(*end)) ++end;
    return *end ? kIniReadInPart : kIniReadWhole;
}

std::string FormatIniDouble(double value, int precision) {
    char text[kIniFileNumberTextSize];
    const int length = snprintf(text, sizeof text, "%.*f", precision < 0 ? 0 : precision, value);
    if (length > 0 && static_cast<size_t>(length) < sizeof text && strtod(text, nullptr) == value) return text;
    // Too long for a field, or its decimals would change the value on every load and save.
    for (int digits = 15; digits <= 17; ++digits) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (strtod(text, nullptr) == value) break;
    }
    return text;
}

namespace {

thread_local IniReadCheck* t_iniReadCheck = nullptr;

// What a read finds for a missing key: no value of a file holds it.
const char kMissingValue[] = "\x01\x02missing";

// The text of a key read whole up to `longest` characters; false when the file has no such key.
bool ReadIniValue(const char* section, const char* key, const char* file, size_t first, size_t longest,
                  std::string& value) {
    std::vector<char> text(first);
    for (;;) {
        const DWORD length =
            GetIniProfileString(section, key, kMissingValue, text.data(), static_cast<DWORD>(text.size()), file);
        if (length + 1 < text.size() || text.size() >= longest) break;
        text.assign(text.size() * 2, '\0');
    }
    value = text.data();
    return value != kMissingValue;
}

// The value of a key of the file held in memory as its line holds it, when the reads end it at a zero
// character that more than blanks follow: the module did not read it whole. False for any other.
bool ValuePastZero(const char* section, const char* key, const char* file, std::string& whole) {
    const IniFileInMemory::Text* text = HeldIniText(file);
    return text && text->PastZero(section, key, whole);
}

int ReadIniInteger(const char* section, const char* key, int defaultValue, const char* file, IniValueKind kind) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue;
    const HeldForRead held(file);
    std::string text, whole;
    if (!ReadIniValue(section, key, file, kIniFileNumberTextSize, kLongestNumberText, text)) return defaultValue;
    const bool cut = ValuePastZero(section, key, file, whole);
    // An empty value is taken as no value, as the platform's integer read takes it.
    if (text.empty() && !cut) return defaultValue;
    if (!cut) whole = text;
    long long value = 0;
    switch (ReadIniIntegerText(text.c_str(), &value)) {
        case kIniReadWhole:
            if (cut) NotePartlyReadIniValue(section, key, whole, kind, std::to_string(value));
            return static_cast<int>(value);
        case kIniReadInPart:
            NotePartlyReadIniValue(section, key, whole, kind, std::to_string(value));
            return static_cast<int>(value);
        case kIniNotRead:
            break;
    }
    NoteUnreadableIniValue(section, key, whole, kind, std::to_string(defaultValue));
    return defaultValue;
}

}  // namespace

IniReadCheck::IniReadCheck() : m_outer(t_iniReadCheck) { t_iniReadCheck = this; }

IniReadCheck::~IniReadCheck() {
    t_iniReadCheck = m_outer;
    if (m_outer) m_outer->m_asked.insert(m_asked.begin(), m_asked.end());
}

void IniReadCheck::Note(Unreadable unreadable) {
    for (const Unreadable& found : m_found) {
        if (_stricmp(found.section.c_str(), unreadable.section.c_str()) == 0 &&
            _stricmp(found.key.c_str(), unreadable.key.c_str()) == 0) {
            return;
        }
    }
    m_found.push_back(std::move(unreadable));
}

namespace {

// A section and key as one text, in lower case: the platform finds them without regard to case.
std::string AskedKeyName(const std::string& section, const std::string& key) {
    std::string name = section + "]" + key;
    CharLowerBuffA(&name[0], static_cast<DWORD>(name.size()));
    return name;
}

void NoteAskedIniKey(const char* section, const char* key) {
    if (t_iniReadCheck && section && key) t_iniReadCheck->NoteAsked(section, key);
}

}  // namespace

void NoteKnownIniKey(const char* section, const char* key) { NoteAskedIniKey(section, key); }

bool IniReadCheck::Asked(const std::string& section, const std::string& key) const {
    return m_asked.count(AskedKeyName(section, key)) != 0;
}

void IniReadCheck::NoteAsked(const char* section, const char* key) { m_asked.insert(AskedKeyName(section, key)); }

void NoteUnreadableIniValue(const char* section, const char* key, const std::string& value, IniValueKind kind,
                            const std::string& taken) {
    if (t_iniReadCheck) t_iniReadCheck->Note({section ? section : "", key ? key : "", value, kind, taken, false});
}

void NotePartlyReadIniValue(const char* section, const char* key, const std::string& value, IniValueKind kind,
                            const std::string& read) {
    if (t_iniReadCheck) t_iniReadCheck->Note({section ? section : "", key ? key : "", value, kind, read, true});
}

void NoteOutOfRangeIniValue(const char* section, const char* key, const std::string& value, const std::string& taken,
                            const std::string& lowest, const std::string& highest) {
    if (!t_iniReadCheck) return;
    IniReadCheck::Unreadable unreadable{section ? section : "", key ? key : "", value, kIniInteger, taken, false};
    unreadable.outOfRange = true;
    unreadable.lowest = lowest;
    unreadable.highest = highest;
    t_iniReadCheck->Note(std::move(unreadable));
}

bool FindIniValue(const char* section, const char* key, const char* file, std::string& value) {
    value.clear();
    if (!Given(section) || !Given(key) || !Given(file)) return false;
    const HeldForRead held(file);
    return ReadIniValue(section, key, file, kFirstValueBuffer, SIZE_MAX / 4, value);
}

bool RestoreIniValue(const char* section, const char* key, const char* file) {
    IniFileInMemory::Text* text = HeldIniText(file);
    return text && Given(section) && Given(key) && text->Restore(section, key);
}

double ReadIniDouble(const char* section, const char* key, double defaultValue, int precision, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue;
    const HeldForRead held(file);
    const int defaultLength = snprintf(nullptr, 0, "%.*f", precision, defaultValue);
    std::string defaultText(defaultLength > 0 ? static_cast<size_t>(defaultLength) + 1 : 1, '\0');
    if (defaultLength > 0) snprintf(&defaultText[0], defaultText.size(), "%.*f", precision, defaultValue);
    defaultText.resize(strlen(defaultText.c_str()));
    const double taken = strtod(defaultText.c_str(), nullptr);
    // Values written before in a longer form are read whole.
    std::string text, whole;
    if (!ReadIniValue(section, key, file, kIniFileNumberTextSize, kLongestNumberText, text)) return taken;
    if (!ValuePastZero(section, key, file, whole)) {
        if (text.empty()) return 0;  // an empty number is 0, as it always read
        return TakeIniNumberText(section, key, text, taken, defaultText);
    }
    double value = taken;
    std::string read;
    if (ReadIniNumberText(text.c_str(), &value, &read) == kIniNotRead) {
        NoteUnreadableIniValue(section, key, whole, kIniNumber, defaultText);
        return taken;
    }
    NotePartlyReadIniValue(section, key, whole, kIniNumber, read);
    return value;
}

double TakeIniNumberText(const char* section, const char* key, const std::string& text, double fallback,
                         const std::string& fallbackText) {
    double value = fallback;
    std::string read;
    switch (ReadIniNumberText(text.c_str(), &value, &read)) {
        case kIniReadWhole:
            return value;
        case kIniReadInPart:
            NotePartlyReadIniValue(section, key, text, kIniNumber, read);
            return value;
        case kIniNotRead:
            break;
    }
    NoteUnreadableIniValue(section, key, text, kIniNumber, fallbackText);
    return fallback;
}

namespace {

thread_local IniWriteCheck* t_iniWriteCheck = nullptr;

BOOL NoteIniWrite(BOOL ok) {
    if (!ok && t_iniWriteCheck) t_iniWriteCheck->NoteFailure(GetLastError());
    return ok;
}

}  // namespace

IniWriteCheck::IniWriteCheck() : m_outer(t_iniWriteCheck) { t_iniWriteCheck = this; }

IniWriteCheck::~IniWriteCheck() {
    t_iniWriteCheck = m_outer;
    if (m_outer && m_error) m_outer->NoteFailure(m_error);
}

void IniWriteCheck::NoteFailure(DWORD error) {
    if (!m_error) m_error = error ? error : ERROR_WRITE_FAULT;
}

namespace {

// A line end would close the line there and start another: a value could plant keys or whole sections.
bool BreaksLine(const char* text) { return text && strpbrk(text, "\r\n"); }

BOOL RefuseLineBreak() {
    SetLastError(ERROR_INVALID_DATA);
    return NoteIniWrite(FALSE);
}

BOOL RefuseWrite(DWORD error) {
    SetLastError(error);
    return NoteIniWrite(FALSE);
}

// A write to a file that no IniFileInMemory of this thread holds: the file read through the reader of the
// files users hand the module, written in memory in its own encoding and stored whole; a file that could
// not be read is not written at all.
template <class Write>
BOOL WriteOnce(const char* file, Write write) {
    IniFileInMemory text(file, false);
    if (const DWORD error = text.ReadError()) return RefuseWrite(error);
    if (!write()) return FALSE;
    if (const DWORD error = text.Store()) return RefuseWrite(error);
    // The platform's profile functions may still hold the file as it was.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
    return TRUE;
}

}  // namespace

BOOL WriteIniString(const char* section, const char* key, const char* value, const char* file) {
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value)) return RefuseLineBreak();
    if (IniFileInMemory::Text* text = HeldIniText(file)) {
        if (!section) return FALSE;
        text->Set(section, key, value);
        return TRUE;
    }
    if (!Given(file) || !section) return FALSE;
    return WriteOnce(file, [&] { return WriteIniString(section, key, value, file); });
}

BOOL WriteIniSectionValues(const char* section, const char* values, const char* file) {
    if (BreaksLine(section)) return RefuseLineBreak();
    for (const char* entry = values; entry && *entry; entry += strlen(entry) + 1) {
        if (BreaksLine(entry)) return RefuseLineBreak();
    }
    if (IniFileInMemory::Text* text = HeldIniText(file)) {
        if (!section) return FALSE;
        if (values) text->SetSection(section, values);
        else text->Set(section, nullptr, nullptr);
        return TRUE;
    }
    if (!Given(file) || !section) return FALSE;
    return WriteOnce(file, [&] { return WriteIniSectionValues(section, values, file); });
}

BOOL WriteIniDouble(const char* section, const char* key, double value, int precision, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return FALSE;
    return WriteIniString(section, key, FormatIniDouble(value, precision).c_str(), file);
}

bool ReadIniFlag(const char* section, const char* key, int defaultValue, const char* file) {
    return ReadIniInteger(section, key, defaultValue, file, kIniFlag) != 0;
}

int ReadIniInt(const char* section, const char* key, int defaultValue, const char* file) {
    return ReadIniInteger(section, key, defaultValue, file, kIniInteger);
}

std::string ReadIniText(const char* section, const char* key, const char* defaultValue, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue ? defaultValue : "";
    const HeldForRead held(file);
    char text[1024] = {};
    const DWORD length = GetIniProfileString(section, key, defaultValue ? defaultValue : "", text, sizeof text, file);
    if (t_iniReadCheck) {
        // What the module holds of the value differs from what the file holds, or a settings page will
        // refuse it: the load says so.
        std::string whole = text;
        if (!ValuePastZero(section, key, file, whole) && length + 1 >= sizeof text) {
            FindIniValue(section, key, file, whole);
        }
        if (whole.size() > length) {
            NotePartlyReadIniValue(section, key, whole, kIniText, text);
        } else if (std::any_of(whole.begin(), whole.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            NoteUnreadableIniValue(section, key, whole, kIniText, whole);
        }
    }
    return text;
}

BOOL WriteIniText(const char* section, const char* key, const std::string& value, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return FALSE;
    return WriteIniString(section, key, value.c_str(), file);
}

BOOL WriteIniFlag(const char* section, const char* key, bool value, const char* file) {
    return WriteIniText(section, key, value ? "1" : "0", file);
}

BOOL WriteIniInt(const char* section, const char* key, int value, const char* file) {
    return WriteIniText(section, key, std::to_string(value), file);
}

bool ReadIniSectionNames(const char* file, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file)) return false;
    const HeldForRead held(file);
    try {
        const std::string names = HeldIniText(file)->SectionNames();
        buffer.assign(names.begin(), names.end());
        buffer.push_back('\0');
        return true;
    } catch (const std::bad_alloc&) {
    }
    MakeEmpty(buffer);
    return false;
}

bool IniSectionExists(const char* file, const char* section) {
    if (!Given(section)) return false;
    std::vector<char> names;
    if (!ReadIniSectionNames(file, names)) return false;
    // Each name is compared whole: a comma inside a section name is part of the name.
    for (const char* name = names.data(); *name; name += strlen(name) + 1) {
        if (strlen(name) > kMaxSectionNameLength) return false;
        if (lstrcmpiA(name, section) == 0) return true;
    }
    return false;
}

bool EnsureIniSection(const char* file, const char* section) {
    if (!Given(file) || !Given(section)) return false;
    if (IniSectionExists(file, section)) return true;
    if (IniFileInMemory::Text* held = HeldIniText(file)) {
        if (!held->Exists()) return false;
        held->AppendSection(section);
        return true;
    }
    // The header goes after the file's last character in the file's own encoding, which the file's
    // text in memory knows; a file another program holds is not waited for, as no read in passing is.
    USER_FILE read = ReadUserFile(file, kLargestUserFile, nullptr, false);
    if (!read.Read()) return false;
    IniFileInMemory::Text text;
    const size_t size = read.bytes.size();
    text.Take(std::move(read.bytes), true, read.form);
    text.AppendSection(section);
    const std::string added = text.Bytes().substr(size);
    return AppendWhole(file, added.data(), static_cast<DWORD>(added.size())) == 0;
}

DWORD GetIniSection(const char* file, const char* section, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file) || !Given(section)) return 0;
    const HeldForRead held(file);
    const std::string list = HeldIniText(file)->Section(section);
    try {
        buffer.assign(list.begin(), list.end());
        buffer.insert(buffer.end(), 2, '\0');
    } catch (const std::bad_alloc&) {
        MakeEmpty(buffer);
        return 0;
    }
    return static_cast<DWORD>(list.size());
}

std::vector<USER_INI_ENTRY> UserIniSection(const char* file, const char* section) {
    if (!Given(file) || !Given(section)) return {};
    const HeldForRead held(file);
    return HeldIniText(file)->UserEntries(section);
}

std::vector<std::string> LaterIniSectionKeys(const char* file, const char* section) {
    const IniFileInMemory::Text* held = HeldIniText(file);
    return held && Given(section) ? held->LaterKeys(section) : std::vector<std::string>();
}

DWORD GetIniString(const char* file, const char* section, const char* key, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file) || !Given(section) || !Given(key)) return 0;
    NoteAskedIniKey(section, key);
    const HeldForRead held(file);
    const std::string value = HeldIniText(file)->Value(section, key);
    try {
        buffer.assign(value.begin(), value.end());
        buffer.push_back('\0');
    } catch (const std::bad_alloc&) {
        MakeEmpty(buffer);
        return 0;
    }
    return static_cast<DWORD>(value.size());
}

int64_t GetFileModifiedTime(const char* file) {
    if (!Given(file)) return 0;
    struct _stat64 info = {};
    if (_stat64(file, &info) != 0) return 0;
    return info.st_mtime;
}
