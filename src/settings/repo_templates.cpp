// Repo-template files of the rollovers and the re-reading of the rollovers' codes-filter files.
#include "settings/repo_templates.h"

#include <windows.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "framework/support/text_encoding.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "settings/user_ini_file.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr size_t kErrorSize = 513;
constexpr size_t kMaxSectionNameLength = 512;
const char kClientsSection[] = "Clients";
const char kTemplatePrefix[] = "RepoTemplate_";
const char kLongPrefix[] = "Long_";

std::string RepoTemplatesFormatError(int id, const std::string& path, const std::string& detail) {
    char text[kErrorSize] = {};
    snprintf(text, sizeof text, LoadResString(id).c_str(), path.c_str(), detail.c_str());
    return text;
}

// The rate of a template entry as a fraction; false when the text is no number (as a whole, but for
// surrounding blanks), is not finite or lies outside -100 % to 1,000 %: such a rate would go into every
// order of the clients the template serves.
bool ReadTemplateRate(const std::string& text, double* rate) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double percent = strtod(start, &end);
    if (end == start || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != 0 || !std::isfinite(percent) || percent < -100 || percent > 1000) return false;
    *rate = percent / 100.0;
    return true;
}

// The amount threshold of a template entry's key (after "Long_" for a long-position rate); false when it
// is not a decimal whole number of 0 or more that 64 bits hold: "1e6" or "100 000" read by their leading
// digits would give the rate to amounts it was never meant for.
bool ReadTemplateThreshold(const char* text, int64_t* threshold) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(text, &end, 10);
    if (errno == ERANGE || *end != 0) return false;
    *threshold = value;
    return true;
}

void ReportRefusedEntry(int id, const char* file, const char* section, const std::string& key,
                        const std::string& value) {
    char text[kErrorSize] = {};
    snprintf(text, sizeof text, LoadResString(id).c_str(), file, section, key.c_str(), value.c_str());
    PostNotice(text, kNoticeWarning, kNoticeFlagSet, kModuleCaption, LoadResString(IDS_ATTENTION).c_str(), false);
}

REPO_TEMPLATE ReadTemplateSection(const USER_INI_FILE& read, const char* section, const char* name) {
    const char* file = read.Path().c_str();
    REPO_TEMPLATE repo;
    repo.name = name;
    const std::map<std::string, std::string> keys = read.Section(section);
    // The map walks the keys in text order, so of two keys with one threshold the first in that order
    // counts.
    for (const auto& entry : keys) {
        // An entry left out leaves the client's own rate or the run's to apply, as if it were absent.
        double rate = 0;
        if (!ReadTemplateRate(entry.second, &rate)) {
            ReportRefusedEntry(IDS_REPO_TEMPLATE_RATE_REFUSED, file, section, entry.first, entry.second);
            continue;
        }
        const char* key = entry.first.c_str();
        const bool isLong = _strnicmp(key, kLongPrefix, sizeof kLongPrefix - 1) == 0;
        const char* thresholdText = isLong ? key + sizeof kLongPrefix - 1 : key;
        int64_t threshold = 0;
        if (!ReadTemplateThreshold(thresholdText, &threshold)) {
            ReportRefusedEntry(IDS_REPO_TEMPLATE_THRESHOLD_REFUSED, file, section, entry.first, thresholdText);
            continue;
        }
        (isLong ? repo.longRates : repo.rates).emplace(threshold, rate);
    }
    return repo;
}

// Whether the file's name reached the module through the code page with characters the code page lacks,
// which no name the module opens by can hold: a "?" stands in for such a character (no file name holds
// one), or the folder holds a file whose own name the code page turns into this one (an accented letter
// into a plain one).
bool NameLostInCodePage(const std::string& path) {
    const size_t prefix = path.compare(0, 4, "\\\\?\\") == 0 ? 4 : 0;
    if (path.find('?', prefix) != std::string::npos) return true;
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const char* const name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    WIN32_FIND_DATAW found;
    const std::wstring pattern = DecodedText(folder, TEXT_FORM::kCodePage) + L"\\*";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool lost = false;
    do {
        char narrow[MAX_PATH * 2] = {};
        const int size = WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, narrow, sizeof narrow, nullptr, nullptr);
        const std::wstring back = DecodedText(narrow, TEXT_FORM::kCodePage);
        lost = size > 0 && _stricmp(narrow, name) == 0 && back != found.cFileName;
    } while (!lost && FindNextFileW(search, &found));
    FindClose(search);
    return lost;
}

}  // namespace

bool ParseRepoTemplatesFile(const std::string& path, REPO_TEMPLATE_MAP& templates, std::string& errorText) {
    templates.clear();
    // A file saved by an editor in UTF-8 or UTF-16, with its mark or without, is read in that encoding: its
    // client codes and template names are those of the code page, as the terminal's are.
    const USER_INI_FILE read(path);
    if (!read.Read(errorText)) {
        if (NameLostInCodePage(path)) {
            errorText = RepoTemplatesFormatError(IDS_REPO_TEMPLATES_NAME_LOST, path, std::to_string(GetACP()));
        }
        return false;
    }

    std::map<std::string, std::string> clients;
    std::vector<char> names;
    ReadIniSectionNames(path.c_str(), names);
    for (const char* name = names.empty() ? "" : names.data(); *name; name += strlen(name) + 1) {
        if (strlen(name) > kMaxSectionNameLength) break;
        if (_stricmp(name, kClientsSection) == 0) {
            clients = read.Section(name);
        } else if (_strnicmp(name, kTemplatePrefix, sizeof kTemplatePrefix - 1) == 0) {
            const char* templateName = name + sizeof kTemplatePrefix - 1;
            templates.emplace(templateName, ReadTemplateSection(read, name, templateName));
        }
    }
    if (clients.empty() || templates.empty()) {
        errorText = RepoTemplatesFormatError(IDS_INCORRECT_FILE_FORMAT, path, std::string());
        return false;
    }
    for (const auto& client : clients) {
        auto it = templates.find(client.second);
        if (it != templates.end()) it->second.clients.insert(client.first);
    }
    return true;
}

bool CVantrel_Settings::ReadRepoTemplatesFile(int rolloverKind, std::string& errorText) {
    if (!IsRolloverKind(rolloverKind)) return false;
    return ParseRepoTemplatesFile(m_repoTemplatesFile[rolloverKind], m_repoTemplates[rolloverKind], errorText);
}

bool CVantrel_Settings::ReadCodesFilterFile(int rolloverKind, std::string& errorText) {
    if (!IsRolloverKind(rolloverKind)) return false;
    return ReadClientFilterFile(*m_clientFilters[rolloverKind], errorText);
}

bool CVantrel_Settings::ReadCloseCodesFilterFile(std::string& errorText) {
    return ReadClientFilterFile(*m_closeFilter, errorText);
}
