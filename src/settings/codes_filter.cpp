/*
 * Reads a client-list file into a filter and then answers from memory whether a client passes.
 * ReadClientFilterFile makes all its checks before it changes the filter, then fills the codes
 * through ReadFilterCodes, which drops unusable ones with a notice. Allows and IsExcludedForLong
 * look only at what the last successful read left, so a changed file counts only after another
 * read.
 */
#include "settings/codes_filter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "settings/user_ini_file.h"

namespace {

constexpr size_t kErrorTextSize = 513;  // at most 512 characters
const char kFilterSection[] = "Filter";

// The message of a string-table entry with its placeholders filled, cut to the error buffer.
template <class... Args>
std::string CodesFilterFormatError(int stringId, Args... args) {
    // The arguments must match the placeholders of the string-table entry in number and type, and
    // text has to come as a C string, because snprintf can't check either. Longer text is cut and
    // still ends in a zero.
    char text[kErrorTextSize] = {};
    snprintf(text, sizeof text, LoadResString(stringId).c_str(), args...);
    return text;
}

template <class... Args>
void TellFilterFile(int stringId, Args... args) {
    const std::string text = CodesFilterFormatError(stringId, args...);
    PostNotice(text.c_str(), kNoticeWarning, kNoticeFlagSet, kModuleCaption, LoadResString(IDS_ATTENTION).c_str(),
               false);
}

// Reads a list of codes; a code with a control character, which no client's code has, is left out and
// said with the file and the key.
void ReadFilterCodes(std::set<std::string>& codes, const char* file, const std::string& key, const std::string& list) {
    SplitStringToSet(&codes, list.c_str(), 0, ',', true);
    // No step in the loop header: erase already returns the next code, and advancing again would
    // skip one.
    for (auto code = codes.begin(); code != codes.end();) {
        bool control = false;
        // The cast keeps letters from 0x80 up: as a signed char, 0xC0 is -64 and would count as
        // below 0x20.
        for (const char c : *code) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        if (!control) {
            ++code;
            continue;
        }
        // Set elements can't be changed in place, so the notice gets a copy; a code "A", tab, "B"
        // is shown as "A?B".
        std::string shown = *code;
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        }
        TellFilterFile(IDS_CODES_FILTER_CODE_REFUSED, file, kFilterSection, key.c_str(), shown.c_str());
        code = codes.erase(code);
    }
}

}  // namespace

bool CODES_FILTER::Allows(const char* clientCode) const {
    if (!enabled) return true;
    // A null code counts as not listed, so it fails an include list and passes an exclude list.
    // Likewise an empty include list lets nobody through, an empty exclude list everybody.
    const bool listed = clientCode && codes.count(clientCode) != 0;
    return includeMode ? listed : !listed;
}

bool CODES_FILTER::IsExcludedForLong(const char* clientCode) const {
    // Independent of enabled and of Allows; only excludeLong switches it on.
    return excludeLong && clientCode && longExclusionCodes.count(clientCode) != 0;
}

bool ReadClientFilterFile(CODES_FILTER& filter, std::string& errorText) {
    const char* file = filter.fileName.c_str();
    const USER_INI_FILE read(filter.fileName);
    if (!read.Read(errorText)) {
        if (errorText.size() >= kErrorTextSize) errorText.resize(kErrorTextSize - 1);
        return false;
    }
    if (!IniSectionExists(file, kFilterSection)) {
        errorText = CodesFilterFormatError(IDS_INCORRECT_FILE_FORMAT, file);
        return false;
    }
    const std::map<std::string, std::string> entries = read.Section(kFilterSection);

    const auto include = FindKeyNoCase(entries, "IncludeClients");
    const auto exclude = FindKeyNoCase(entries, "ExcludeClients");
    const auto excludeForLong = FindKeyNoCase(entries, "ExcludeRollOverForLong");
    // One of the two client lists is required; "ExcludeRollOverForLong" alone doesn't make a valid
    // file.
    if (include == entries.end() && exclude == entries.end()) {
        errorText = CodesFilterFormatError(IDS_INCORRECT_FILE_FORMAT, file);
        return false;
    }

    // No failure return follows, so the old lists can be dropped from here on.
    filter.longExclusionCodes.clear();
    // The codes are read only if excludeLong is already set; switching it on later leaves the list
    // empty until the next read.
    if (filter.excludeLong && excludeForLong != entries.end()) {
        ReadFilterCodes(filter.longExclusionCodes, file, excludeForLong->first, excludeForLong->second);
    }
    filter.codes.clear();
    filter.includeMode = include != entries.end();
    // Of the two lists the include list counts: the file's author meant one of them.
    if (filter.includeMode && exclude != entries.end()) {
        TellFilterFile(IDS_CODES_FILTER_BOTH_LISTS, file, kFilterSection, include->first.c_str(),
                       exclude->first.c_str());
    }
    // The chosen entry exists: without an include list, the check above has made sure of an
    // exclude list.
    const auto list = filter.includeMode ? include : exclude;
    ReadFilterCodes(filter.codes, file, list->first, list->second);
    return true;
}

std::map<std::string, std::string>::const_iterator FindKeyNoCase(const std::map<std::string, std::string>& map,
                                                                 const char* key) {
    if (!key) return map.end();
    // A linear search, because the map's own order is case-sensitive and its find would miss
    // "includeclients". Of keys that differ only in case, the first in map order wins. The result
    // points into the caller's map, which must stay alive.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (_stricmp(it->first.c_str(), key) == 0) return it;
    }
    return map.end();
}
