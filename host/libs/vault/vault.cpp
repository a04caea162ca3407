// Stand-in of the host maker's library of protected setting values. A value is protected with the
// platform's data protection for the current user, so no key lives here; the stored form is "#"
// followed by the protected bytes in base64. A stored text without a mark is a plain value that an
// administrator wrote, and one marked "$" is a plain value waiting to be protected.
#define YVAULT_API __declspec(dllexport)
#include "platform/yvault.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A setting holds at most this many characters, so a longer stored form could not be read back.
constexpr size_t kMaxStoredLength = 1000;

// The library is loaded for each conversion on the host's user-interface thread; its last error is
// the last conversion's.
int g_lastErrorCode = 0;
std::string g_lastErrorText;

int Fail(int code, const std::string& text) {
    g_lastErrorCode = code;
    g_lastErrorText = text;
    return 0;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const BYTE* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; i += 3) {
        const unsigned n = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
        text += kBase64[n >> 18 & 63];
        text += kBase64[n >> 12 & 63];
        text += i + 1 < size ? kBase64[n >> 6 & 63] : '=';
        text += i + 2 < size ? kBase64[n & 63] : '=';
    }
    return text;
}

bool DecodeBase64(const std::string& text, std::string* data) {
    if (text.size() % 4) return false;
    data->clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        unsigned n = 0;
        int padding = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            const char* found = c ? strchr(kBase64, c) : nullptr;
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++padding;
                n <<= 6;
            } else if (found && !padding) {
                n = n << 6 | static_cast<unsigned>(found - kBase64);
            } else {
                return false;
            }
        }
        *data += static_cast<char>(n >> 16);
        if (padding < 2) *data += static_cast<char>(n >> 8 & 255);
        if (padding < 1) *data += static_cast<char>(n & 255);
    }
    return true;
}

int Put(const std::string& value, char* output, int* outputSize, int result) {
    if (value.size() >= static_cast<size_t>(*outputSize)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER, "The value does not fit into the output buffer.");
    }
    memcpy(output, value.c_str(), value.size() + 1);
    *outputSize = static_cast<int>(value.size());
    return result;
}

int Protect(const std::string& plain, char* output, int* outputSize) {
    DATA_BLOB in = {static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out = {};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return Fail(static_cast<int>(GetLastError()), "The value could not be protected.");
    }
    const std::string stored = "#" + EncodeBase64(out.pbData, out.cbData);
    LocalFree(out.pbData);
    if (stored.size() > kMaxStoredLength) {
        return Fail(ERROR_INSUFFICIENT_BUFFER, "The protected value is longer than a setting holds.");
    }
    return Put(stored, output, outputSize, kYVaultStoreForm);
}

int Unprotect(const std::string& encoded, char* output, int* outputSize) {
    std::string blob;
    if (!DecodeBase64(encoded, &blob)) return Fail(ERROR_INVALID_DATA, "The stored value is not a protected value.");
    DATA_BLOB in = {static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(&blob[0])};
    DATA_BLOB out = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return Fail(static_cast<int>(GetLastError()), "The stored value could not be unprotected.");
    }
    const std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return Put(plain, output, outputSize, kYVaultPlainValue);
}

}  // namespace

extern "C" int fn_1(int* code, char* text, int size) {
    if (!g_lastErrorCode && g_lastErrorText.empty()) return 0;
    if (code) *code = g_lastErrorCode;
    if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%s", g_lastErrorText.c_str());
    return 1;
}

extern "C" int fn_2() { return 0; }

extern "C" int fn_3(const char* section, const char* key, const char* input, int inputLength, char* output,
                    int* outputSize) {
    g_lastErrorCode = 0;
    g_lastErrorText.clear();
    if (!input || inputLength < 0 || !output || !outputSize || *outputSize <= 0) {
        return Fail(ERROR_INVALID_PARAMETER, "Invalid arguments.");
    }
    const std::string text(input, strnlen(input, static_cast<size_t>(inputLength)));
    if (!text.empty() && text[0] == '$') return Protect(text.substr(1), output, outputSize);
    if (!text.empty() && text[0] == '#') return Unprotect(text.substr(1), output, outputSize);
    return kYVaultStoredIsValue;
}
