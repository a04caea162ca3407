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

#include "platform/vazozu.h"

namespace {

constexpr size_t kNumberTextSize = 65;  // at most 64 characters
constexpr size_t kLongestNumberText = 4096;
constexpr DWORD kFirstNamesBuffer = 100000;
constexpr DWORD kMaxNamesBuffer = 10000000;
constexpr DWORD kFirstSectionBuffer = 100000;
constexpr DWORD kFirstValueBuffer = 1000;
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

// Reads into a buffer that starts at `first` characters and doubles, up to `limit`, while the answer
// fills it (`shortBy` characters less than the buffer is the platform's sign of a cut answer).
template <class Read>
DWORD ReadGrowing(std::vector<char>& buffer, DWORD first, DWORD limit, DWORD shortBy, Read read) {
    try {
        DWORD size = std::max(first, shortBy);
        for (;;) {
            buffer.assign(size, '\0');
            const DWORD length = read(buffer.data(), size);
            if (length + shortBy != size || size >= limit) return std::min(length, size - 1);
            size = static_cast<DWORD>(std::min<uint64_t>(uint64_t{size} * 2, limit));
        }
    } catch (const std::bad_alloc&) {
        MakeEmpty(buffer);
        return 0;
    }
}

// The buffer limit for a file: its size plus 2, within what a DWORD count can say.
DWORD FileBufferLimit(const char* file) {
    const int64_t sizePlusOne = GetFileSizePlusOne(file);
    if (sizePlusOne <= 0) return 0;
    return static_cast<DWORD>(std::min<int64_t>(sizePlusOne + 1, INT_MAX));
}

}  // namespace

std::string FormatIniDouble(double value, int precision) {
    char text[kNumberTextSize];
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text of a key read whole up to `longest` characters; false when the file has no such key.
bool ReadIniValue(const char* section, const char* key, const char* file, size_t first, size_t longest,
                  std::string& value) {
    std::vector<char> text(first);
    for (;;) {
        const DWORD length =
            GetPrivateProfileStringA(section, key, kMissingValue, text.data(), static_cast<DWORD>(text.size()), file);
        if (length + 1 < text.size() || text.size() >= longest) break;
        text.assign(text.size() * 2, '\0');
    }
    value = text.data();
    return value != kMissingValue;
}

int ReadIniInteger(const char* section, const char* key, int defaultValue, const char* file, IniValueKind kind) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue;
    // An empty value is taken as no value, as the platform's integer read takes it.
    std::string text;
    if (!ReadIniValue(section, key, file, kNumberTextSize, kLongestNumberText, text) || text.empty()) return defaultValue;
    long long value = 0;
    if (ReadsAsIniInteger(text.c_str(), &value)) return static_cast<int>(static_cast<unsigned int>(value));
    NoteUnreadableIniValue(section, key, text, kind, std::to_string(defaultValue));
    return defaultValue;
}

}  // namespace

IniReadCheck::IniReadCheck() : m_outer(t_iniReadCheck) { t_iniReadCheck = this; }

IniReadCheck::~IniReadCheck() { t_iniReadCheck = m_outer; }

void IniReadCheck::Note(Unreadable unreadable) {
    for (const Unreadable& found : m_found) {
        if (_stricmp(found.section.c_str(), unreadable.section.c_str()) == 0 &&
            _stricmp(found.key.c_str(), unreadable.key.c_str()) == 0) {
            return;
        }
    }
    m_found.push_back(std::move(unreadable));
}

void NoteUnreadableIniValue(const char* section, const char* key, const std::string& value, IniValueKind kind,
                            const std::string& taken) {
    if (t_iniReadCheck) t_iniReadCheck->Note({section ? section : "", key ? key : "", value, kind, taken});
}

bool ReadsAsIniInteger(const char* text, long long* value) {
    if (!text) return false;
    while (IsBlank(*text)) ++text;
    if (*text != '+' && *text != '-' && (*text < '0' || *text > '9')) return false;
    errno = 0;
    char* end = nullptr;
    const long long read = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || read < INT_MIN || read > static_cast<long long>(UINT_MAX)) return false;
    while (IsBlank(*end)) ++end;
    if (*end != '\0') return false;
    if (value) *value = read;
    return true;
}

bool ReadsAsIniNumber(const char* text, double* value) {
    if (!text) return false;
    while (IsBlank(*text)) ++text;
    if (*text == '\0') return false;
    char* end = nullptr;
    const double read = strtod(text, &end);
    if (end == text || !std::isfinite(read)) return false;
    while (IsBlank(*end)) ++end;
    if (*end != '\0') return false;
    if (value) *value = read;
    return true;
}

double ReadIniDouble(const char* section, const char* key, double defaultValue, int precision, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue;
    const int defaultLength = snprintf(nullptr, 0, "%.*f", precision, defaultValue);
    std::string defaultText(defaultLength > 0 ? static_cast<size_t>(defaultLength) + 1 : 1, '\0');
    if (defaultLength > 0) snprintf(&defaultText[0], defaultText.size(), "%.*f", precision, defaultValue);
    defaultText.resize(strlen(defaultText.c_str()));
    const double taken = strtod(defaultText.c_str(), nullptr);
    // Values written before in a longer form are read whole.
    std::string text;
    if (!ReadIniValue(section, key, file, kNumberTextSize, kLongestNumberText, text)) return taken;
    if (text.empty()) return 0;  // an empty number is 0, as it always read
    double value = 0;
    if (ReadsAsIniNumber(text.c_str(), &value)) return value;
    NoteUnreadableIniValue(section, key, text, kIniNumber, defaultText);
    return taken;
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

}  // namespace

BOOL WriteIniString(const char* section, const char* key, const char* value, const char* file) {
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value)) return RefuseLineBreak();
    return NoteIniWrite(WritePrivateProfileStringA(section, key, value, file));
}

BOOL WriteIniSectionValues(const char* section, const char* values, const char* file) {
    if (BreaksLine(section)) return RefuseLineBreak();
    for (const char* entry = values; entry && *entry; entry += strlen(entry) + 1) {
        if (BreaksLine(entry)) return RefuseLineBreak();
    }
    return NoteIniWrite(WritePrivateProfileSectionA(section, values, file));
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
    char text[1024] = {};
    GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", text, sizeof text, file);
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
    try {
        DWORD size = kFirstNamesBuffer;
        for (;;) {
            buffer.assign(size, '\0');
            const DWORD length = GetPrivateProfileSectionNamesA(buffer.data(), size, file);
            if (length + 2 != size) {
                buffer.resize(std::min(length, size - 1) + 1);
                return true;
            }
            if (size >= kMaxNamesBuffer) break;
            size *= 2;
        }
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

    FILE* in = fopen(file, "rb");
    if (!in) return false;
    int64_t size = 0;
    char last[2] = {};
    if (_fseeki64(in, 0, SEEK_END) == 0) size = _ftelli64(in);
    if (size > 2 && _fseeki64(in, -2, SEEK_END) == 0 && fread(last, 1, 2, in) != 2) {
        last[0] = last[1] = '\0';
    }
    fclose(in);

    FILE* out = fopen(file, "ab");
    if (!out) return false;
    std::string text;
    if (size > 0 && !(last[0] == '\r' && last[1] == '\n')) text += "\r\n";
    if (size > 0) text += "\r\n";
    text += '[';
    text += section;
    text += ']';
    const bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
    return fclose(out) == 0 && written;
}

DWORD GetIniSection(const char* file, const char* section, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file) || !Given(section)) return 0;
    const DWORD limit = FileBufferLimit(file);
    if (!limit) return 0;
    return ReadGrowing(buffer, std::min(limit, kFirstSectionBuffer), limit, 2, [&](char* data, DWORD size) {
        return YGetPrivateProfileSection(file, section, data, size);
    });
}

DWORD GetIniString(const char* file, const char* section, const char* key, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file) || !Given(section) || !Given(key)) return 0;
    const DWORD limit = FileBufferLimit(file);
    if (!limit) return 0;
    return ReadGrowing(buffer, std::min(limit, kFirstValueBuffer), limit, 1, [&](char* data, DWORD size) {
        return YGetPrivateProfileString(file, section, key, "", data, size);
    });
}

int64_t GetFileSizePlusOne(const char* file) {
    if (!Given(file)) return 0;
    HANDLE handle = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size = {};
    const BOOL ok = GetFileSizeEx(handle, &size);
    CloseHandle(handle);
    return ok ? size.QuadPart + 1 : 0;
}

int64_t GetFileModifiedTime(const char* file) {
    if (!Given(file)) return 0;
    struct _stat64 info = {};
    if (_stat64(file, &info) != 0) return 0;
    return info.st_mtime;
}
