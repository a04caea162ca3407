#include "framework/support/protected_values.h"
#include "framework/support/ini_file.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/host/framework_resource.h"

namespace {

// A stored value holds at most this many characters.
constexpr size_t kMaxStoredValue = 1000;
constexpr int kOutputSize = 1024;
constexpr int kLibraryErrorSize = 257;

// Whether a text can be stored and read back whole.
bool FitsStoredValue(const char* text) { return strnlen(text, kMaxStoredValue + 1) <= kMaxStoredValue; }

struct VaultEntries {
    HMODULE module = nullptr;
    YVaultLastErrorFn lastError = nullptr;
    YVaultReservedFn reserved = nullptr;
    YVaultConvertFn convert = nullptr;
};

// The library as the first read or write that needed it loaded it; empty before that, after a load that
// failed (the next read or write tries again) and after the shut-down released it.
std::mutex g_libraryLock;
VaultEntries g_library;

// The library for one read or write, loaded by the first of them.
class VaultLibrary {
public:
    bool Load(char* errorText, size_t textSize) {
        std::lock_guard<std::mutex> guard(g_libraryLock);
        if (!g_library.module && !LoadProtectedValueLibrary(&g_library.module, &g_library.lastError,
                                                            &g_library.reserved, &g_library.convert, errorText,
                                                            textSize)) {
            return false;
        }
        m_entries = g_library;
        return true;
    }

    int Convert(const char* section, const char* key, const std::string& input, char (&output)[kOutputSize]) {
        int outputSize = kOutputSize;
        // Whatever the library leaves unterminated ends in zeros, never in what the stack held before.
        memset(output, 0, kOutputSize);
        const int code = m_entries.convert(section, key, input.c_str(), static_cast<int>(input.size()), output, &outputSize);
        output[kOutputSize - 1] = '\0';
        return code;
    }

    void ReportUnsupported(const char* key, int code, char* errorText, size_t textSize) const {
        if (!errorText || textSize == 0) return;
        int extended = 0;
        char text[kLibraryErrorSize] = {};
        if (m_entries.lastError(&extended, text, kLibraryErrorSize)) {
            text[kLibraryErrorSize - 1] = '\0';
            snprintf(errorText, textSize,
                     "Could not get value of setting [%s] from YVault <Unsupported return code: %d, extended error "
                     "code: %d (%s)>",
                     key, code, extended, text);
        } else {
            snprintf(errorText, textSize, "Could not get value of setting [%s] from YVault <Unsupported return code: %d>",
                     key, code);
        }
    }

private:
    VaultEntries m_entries;
};

}  // namespace

void ReleaseProtectedValueLibrary() {
    std::lock_guard<std::mutex> guard(g_libraryLock);
    if (g_library.module) FreeLibrary(g_library.module);
    g_library = VaultEntries();
}

bool LoadProtectedValueLibrary(HMODULE* module, YVaultLastErrorFn* lastError, YVaultReservedFn* reserved,
                               YVaultConvertFn* convert, char* errorText, size_t textSize) {
    *module = nullptr;
    *lastError = nullptr;
    *reserved = nullptr;
    *convert = nullptr;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return false;  // a cut path names another file
    char* slash = strrchr(path, '\\');
    const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    if (folder + sizeof kYVaultLibraryName > sizeof path) return false;
    memcpy(path + folder, kYVaultLibraryName, sizeof kYVaultLibraryName);

    char hostError[256] = {};
    HMODULE loaded = CallHost<host_entry::LoadHostLibrary>(path, hostError, static_cast<int>(sizeof hostError));
    if (!loaded) {
        hostError[sizeof hostError - 1] = '\0';
        CopyTextToBuffer(errorText, textSize, hostError);
        return false;
    }
    auto* last = reinterpret_cast<YVaultLastErrorFn>(GetProcAddress(loaded, kYVaultLastErrorName));
    auto* spare = reinterpret_cast<YVaultReservedFn>(GetProcAddress(loaded, kYVaultReservedName));
    auto* conv = reinterpret_cast<YVaultConvertFn>(GetProcAddress(loaded, kYVaultConvertName));
    if (!last || !spare || !conv) {
        FreeLibrary(loaded);
        if (errorText && textSize) snprintf(errorText, textSize, "Failed loading \"%s\"", kYVaultLibraryName);
        return false;
    }
    *module = loaded;
    *lastError = last;
    *reserved = spare;
    *convert = conv;
    return true;
}

bool ReadProtectedIniValue(const char* iniPath, const char* section, const char* key, std::string* value,
                           bool* isProtected, char* errorText, size_t textSize) {
    // A null section or key would make the profile functions list names instead of reading a value.
    if (!iniPath || !section || !key || !value) return false;
    char stored[kMaxStoredValue + 1] = {};
    GetIniProfileString(section, key, "", stored, sizeof stored, iniPath);
    bool protectedForm = false;
    if (!stored[0]) {
        // No password is stored: nothing for the library to turn back, so it is not loaded for it.
        value->clear();
    } else {
        VaultLibrary library;
        if (!library.Load(errorText, textSize)) return false;
        char output[kOutputSize];
        const int code = library.Convert(section, key, stored, output);
        switch (code) {
            case kYVaultStoredIsValue:
                value->assign(stored);
                break;
            case kYVaultPlainValue:
                value->assign(output, strnlen(output, kMaxStoredValue));
                protectedForm = true;
                break;
            case kYVaultStoreForm:
                // The file held a plain value waiting for protection: store the protected form now. Should
                // the file refuse, or the form be longer than a stored value can be read back, the value
                // still reads, and the next read tries again.
                if (FitsStoredValue(output)) WriteIniString(section, key, output, iniPath);
                value->assign(stored + 1);
                protectedForm = true;
                break;
            default:
                library.ReportUnsupported(key, code, errorText, textSize);
                return false;
        }
    }
    if (isProtected) *isProtected = protectedForm;
    return true;
}

bool WriteProtectedIniValue(const char* iniPath, const char* section, const char* key, const char* value,
                            bool protect, char* errorText, size_t textSize) {
    if (!iniPath || !section || !key) return false;
    if (!protect) {
        if (errorText && textSize) {
            snprintf(errorText, textSize, "Could not set value of setting [%s]: passwords are only stored in protected form",
                     key);
        }
        return false;
    }
    if (!value) value = "";
    if (errorText && textSize) errorText[0] = '\0';
    if (!CheckProtectedValueText(value, errorText, textSize)) return false;

    // A password that a stored value cannot hold is refused rather than cut: a cut password would
    // silently stop working.
    if (strnlen(value, kMaxStoredValue) > kMaxStoredValue - 1) {
        if (errorText && textSize) {
            snprintf(errorText, textSize, "Could not set value of setting [%s]: the value is longer than %u characters",
                     key, static_cast<unsigned>(kMaxStoredValue - 1));
        }
        return false;
    }
    VaultLibrary library;
    if (!library.Load(errorText, textSize)) return false;
    const std::string input = std::string("$") + value;
    char output[kOutputSize];
    const int code = library.Convert(section, key, input, output);
    if (code != kYVaultStoreForm) {
        library.ReportUnsupported(key, code, errorText, textSize);
        return false;
    }
    // A stored value is read back cut to its limit, so a longer form would lose the password.
    if (!FitsStoredValue(output)) {
        if (errorText && textSize) {
            snprintf(errorText, textSize,
                     "Could not set value of setting [%s]: the protected value is longer than %u characters", key,
                     static_cast<unsigned>(kMaxStoredValue));
        }
        return false;
    }
    if (!WriteIniString(section, key, output, iniPath)) {
        const unsigned long error = GetLastError();
        if (errorText && textSize) {
            snprintf(errorText, textSize, "Could not set value of setting [%s] in the INI file (error %lu)", key, error);
        }
        return false;
    }
    return true;
}

bool CheckProtectedValueText(const char* value, char* errorText, size_t textSize) {
    if (!value || (value[0] != '$' && value[0] != '#')) return true;
    if (errorText && textSize) {
        size_t used = strnlen(errorText, textSize);
        if (used == textSize) errorText[--used] = '\0';
        CopyTextToBuffer(errorText + used, textSize - used, LoadResString(IDS_PASSWORD_PREFIX).c_str());
    }
    return false;
}
