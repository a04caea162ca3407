#include "framework/support/protected_values.h"
#include "framework/support/ini_file.h"

#include <cstdio>
#include <cstring>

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

thread_local ProtectedValueLibraryHold* t_libraryHold = nullptr;

// The library for one read or write, released on every path (by the hold, when one lives).
class VaultLibrary {
public:
    VaultLibrary() = default;
    VaultLibrary(const VaultLibrary&) = delete;
    VaultLibrary& operator=(const VaultLibrary&) = delete;
    ~VaultLibrary() {
        if (m_module && !m_held) FreeLibrary(m_module);
    }

    bool Load(char* errorText, size_t textSize) {
        ProtectedValueLibraryHold* hold = ProtectedValueLibraryHold::Innermost();
        if (hold && hold->Held().module) {
            const ProtectedValueLibraryHold::Entries& held = hold->Held();
            m_module = held.module;
            m_lastError = held.lastError;
            m_reserved = held.reserved;
            m_convert = held.convert;
            m_held = true;
            return true;
        }
        if (!LoadProtectedValueLibrary(&m_module, &m_lastError, &m_reserved, &m_convert, errorText, textSize)) {
            return false;
        }
        if (hold) {
            hold->Held() = {m_module, m_lastError, m_reserved, m_convert};
            m_held = true;
        }
        return true;
    }

    int Convert(const char* section, const char* key, const std::string& input, char (&output)[kOutputSize]) {
        int outputSize = kOutputSize;
        // Whatever the library leaves unterminated ends in zeros, never in what the stack held before.
        memset(output, 0, kOutputSize);
        const int code = m_convert(section, key, input.c_str(), static_cast<int>(input.size()), output, &outputSize);
        output[kOutputSize - 1] = '\0';
        return code;
    }

    void ReportUnsupported(const char* key, int code, char* errorText, size_t textSize) const {
        if (!errorText || textSize == 0) return;
        int extended = 0;
        char text[kLibraryErrorSize] = {};
        if (m_lastError(&extended, text, kLibraryErrorSize)) {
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
    HMODULE m_module = nullptr;
    bool m_held = false;
    YVaultLastErrorFn m_lastError = nullptr;
    YVaultReservedFn m_reserved = nullptr;
    YVaultConvertFn m_convert = nullptr;
};

}  // namespace

ProtectedValueLibraryHold::ProtectedValueLibraryHold() : m_outer(t_libraryHold) { t_libraryHold = this; }

ProtectedValueLibraryHold::~ProtectedValueLibraryHold() {
    t_libraryHold = m_outer;
    if (m_entries.module) FreeLibrary(m_entries.module);
}

ProtectedValueLibraryHold* ProtectedValueLibraryHold::Innermost() { return t_libraryHold; }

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
    VaultLibrary library;
    if (!library.Load(errorText, textSize)) return false;

    char stored[kMaxStoredValue + 1] = {};
    GetIniProfileString(section, key, "", stored, sizeof stored, iniPath);
    bool protectedForm = false;
    if (!stored[0]) {
        value->clear();
    } else {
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
