// The long-value profile readers of the themed-controls stand-in: the platform's readers asked with a
// buffer that grows until the whole answer fits, then handed out with the platform's own signs of a
// cut answer.
// Exported through vazozu.def, under the names the terminal's own library has.
#define VAZOZU_API
#include <cstring>
#include <vector>

#include "platform/vazozu.h"

namespace {

// No INI file that the terminal keeps comes near this; a larger answer is handed out cut.
constexpr DWORD kMaxAnswer = 64u << 20;

// Reads with the platform's reader until the answer is not cut (`shortBy` characters less than the
// buffer means cut); the answer and its length.
template <class Read>
DWORD ReadWhole(std::vector<char>& answer, DWORD shortBy, Read read) {
    DWORD size = 4096;
    for (;;) {
        answer.assign(size, '\0');
        const DWORD length = read(answer.data(), size);
        if (length + shortBy != size || size >= kMaxAnswer) return length;
        size *= 2;
    }
}

}  // namespace

DWORD YGetPrivateProfileString(const char* file, const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!file || !section || !key) return 0;
    std::vector<char> answer;
    DWORD length = ReadWhole(answer, 1, [&](char* data, DWORD n) {
        return GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", data, n, file);
    });
    if (length > size - 1) length = size - 1;
    memcpy(buffer, answer.data(), length);
    buffer[length] = '\0';
    return length;
}

DWORD YGetPrivateProfileSection(const char* file, const char* section, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (size == 1 || !file || !section) return 0;
    std::vector<char> answer;
    DWORD length = ReadWhole(answer, 2, [&](char* data, DWORD n) {
        return GetPrivateProfileSectionA(section, data, n, file);
    });
    if (length > size - 2) length = size - 2;
    memcpy(buffer, answer.data(), length);
    buffer[length] = buffer[length + 1] = '\0';  // length + 1 < size: the list's closing zero
    return length;
}
