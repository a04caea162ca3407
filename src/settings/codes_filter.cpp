#include "settings/codes_filter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/host/text_utils.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"

namespace {

constexpr size_t kErrorTextSize = 513;  // at most 512 characters

// The message of a string-table entry with its placeholders filled, cut to the error buffer.
template <class... Args>
std::string CodesFilterFormatError(int stringId, Args... args) {
    char text[kErrorTextSize] = {};
    snprintf(text, sizeof text, LoadResString(stringId).c_str(), args...);
    return text;
}

}  // namespace

bool CODES_FILTER::Allows(const char* clientCode) const {
    if (!enabled) return true;
    const bool listed = clientCode && codes.count(clientCode) != 0;
    return includeMode ? listed : !listed;
}

bool CODES_FILTER::IsExcludedForLong(const char* clientCode) const {
    return excludeLong && clientCode && longExclusionCodes.count(clientCode) != 0;
}

bool ReadClientFilterFile(CODES_FILTER& filter, std::string& errorText) {
    const char* file = filter.fileName.c_str();
    FILE* probe = fopen(file, "rt");
    if (!probe) {
        const std::string reason = LastErrorText(true);
        errorText = CodesFilterFormatError(IDS_FILE_OPEN_ERROR, file, reason.c_str());
        return false;
    }
    fclose(probe);

    std::map<std::string, std::string> entries;
    std::vector<char> section;
    if (!IniSectionExists(file, "Filter") || GetIniSection(file, "Filter", section) == 0) {
        errorText = CodesFilterFormatError(IDS_INCORRECT_FILE_FORMAT, file);
        return false;
    }
    ParseIniSectionCallback(entries, section.data());

    const auto include = FindKeyNoCase(entries, "IncludeClients");
    const auto exclude = FindKeyNoCase(entries, "ExcludeClients");
    const auto excludeForLong = FindKeyNoCase(entries, "ExcludeRollOverForLong");
    if (include == entries.end() && exclude == entries.end()) {
        errorText = CodesFilterFormatError(IDS_INCORRECT_FILE_FORMAT, file);
        return false;
    }

    filter.longExclusionCodes.clear();
    if (filter.excludeLong && excludeForLong != entries.end()) {
        SplitStringToSet(&filter.longExclusionCodes, excludeForLong->second.c_str(), 0, ',', true);
    }
    filter.codes.clear();
    filter.includeMode = include != entries.end();
    SplitStringToSet(&filter.codes, (filter.includeMode ? include : exclude)->second.c_str(), 0, ',', true);
    return true;
}

std::map<std::string, std::string>::const_iterator FindKeyNoCase(const std::map<std::string, std::string>& map,
                                                                 const char* key) {
    if (!key) return map.end();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (_stricmp(it->first.c_str(), key) == 0) return it;
    }
    return map.end();
}
