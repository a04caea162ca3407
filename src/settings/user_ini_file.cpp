/*
 * Gives access to an INI file kept by the user, section by section, and tells the user by notice
 * which entries were left out. Read and Held report on the text object made in the constructor,
 * while Section goes by the path alone. An entry that is cut or lacking is dropped whole, so
 * callers see no partial value.
 */
#include "settings/user_ini_file.h"

#include <windows.h>

#include <cstdio>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/notices.h"
#include "framework/support/user_file.h"
#include "resources/resource.h"

namespace {

// A key as a notice shows it: a control character as "?".
std::string ShownKey(const std::string& key) {
    std::string shown = key;
    for (char& c : shown) {
        // Without the cast a signed char such as 0xC0 would be -64, below 0x20, and a letter would
        // turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return shown;
}

void TellLeftOut(const std::string& text) {
    PostNotice(text.c_str(), kNoticeWarning, kNoticeFlagSet, kModuleCaption, LoadResString(IDS_ATTENTION).c_str(),
               false);
}

}  // namespace

USER_INI_FILE::USER_INI_FILE(const std::string& path, bool wait) : m_path(path), m_text(path.c_str(), wait) {}

bool USER_INI_FILE::Read(std::string& errorText) const {
    if (m_text.Exists()) return true;
    // An error code of 0 is told as file not found.
    const DWORD error = m_text.ReadError() ? m_text.ReadError() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    errorText = FormatResText(IDS_FILE_OPEN_ERROR, m_path.c_str(), UserFileErrorText(error).c_str());
    return false;
}

bool USER_INI_FILE::Held() const {
    return m_text.ReadError() == ERROR_SHARING_VIOLATION || m_text.ReadError() == ERROR_LOCK_VIOLATION;
}

std::map<std::string, std::string> USER_INI_FILE::Section(const char* name) const {
    std::map<std::string, std::string> values;
    for (const USER_INI_ENTRY& entry : UserIniSection(m_path.c_str(), name)) {
        if (entry.cut) {
            char code[3] = {};
            // The cast keeps 0x9A from being printed as FFFFFF9A and cut to "FF".
            snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(entry.ended));
            TellLeftOut(FormatResText(IDS_USER_FILE_VALUE_ENDS, m_path.c_str(), name, ShownKey(entry.key).c_str(), code));
            continue;
        }
        if (entry.lacking) {
            TellLeftOut(FormatResText(IDS_USER_FILE_ENTRY_LACKING, m_path.c_str(), name, ShownKey(entry.key).c_str(),
                                      std::to_string(GetACP()).c_str()));
            continue;
        }
        // Of a repeated key the first whole entry stays, as emplace does not overwrite.
        values.emplace(entry.key, entry.value);
    }
    return values;
}
