/*
 * Turns lists, maps and small records into INI text and back, and reads or rewrites whole sections
 * through the shared INI helpers. Sections keyed by a code take the longest path: the section is
 * read into a buffer, cut into a map of trimmed keys and values, and then stripped of codes that
 * an INI key cannot carry, each of which is logged and shown to the user. Template paths are made
 * relative to, or absolute from, the folder of the running executable, and the rule instrument
 * functions convert between text and lists.
 */
#include "settings/ini_formats.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/host/plugin_module.h"
#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/notices.h"
#include "resources/resource.h"

const char kMainSection[] = "Vantrel2";

namespace {

constexpr size_t kRepoParamsTextSize = 129;  // at most 128 characters
constexpr int kRepoParamsItemLength = 32;
constexpr int kRepoParamsDecimals = 6;
constexpr size_t kIndexedKeySize = 65;  // at most 64 characters

bool Given(const char* text) { return text && *text; }

// Splits the key's value of the main section, or the default when the value is empty; false when
// there is neither, the container left as it was.
template <class Split>
bool ReadMainSectionList(const char* file, const char* key, const char* defaultText, Split split) {
    if (!Given(file) || !Given(key)) return false;
    std::vector<char> buffer;
    if (GetIniString(file, kMainSection, key, buffer) > 0) return split(buffer.data());
    if (defaultText) return split(defaultText);
    return false;
}

std::string TrimmedPart(const char* begin, size_t length) {
    std::string part(begin, length);
    if (part.empty()) return part;
    Trim(&part[0]);
    // Trim works in place on the C string, so the length is cut back to the new terminator;
    // otherwise stale characters would stay in the key.
    part.resize(strlen(part.c_str()));
    return part;
}

void AppendRepoItems(std::string& text, const ROLLOVER_PARAM_VALUE* slot) {
    char item[kRepoParamsTextSize] = {};
    if (slot && !DoubleEqual(slot->repoRate, kNotSetValue)) text += FormatIniDouble(slot->repoRate, kRepoParamsDecimals);
    // The comma is written even when an item is unset, since items are known by position: no rate
    // and term 7 gives ",7".
    text += ',';
    if (slot && slot->repoTerm != kNotSetInt) {
        snprintf(item, sizeof item, "%d", slot->repoTerm);
        text += item;
    }
}

// Sets the slot from its rate and int items; false when both are empty.
bool ParseRepoItems(const std::string& rate, const std::string& term, ROLLOVER_PARAM_VALUE& slot) {
    if (!rate.empty()) slot.repoRate = atof(rate.c_str());
    if (!term.empty()) slot.repoTerm = atoi(term.c_str());
    return !rate.empty() || !term.empty();
}

std::string CanonicalFolder(const char* folder) {
    char canonical[MAX_PATH] = {};
    if (!PathCanonicalizeA(canonical, folder)) return folder;
    return canonical;
}

}  // namespace

bool ReadIniList(std::vector<std::string>& list, const char* file, const char* key, const char* defaultText,
                 char separator, int maxItemLength) {
    return ReadMainSectionList(file, key, defaultText, [&](const char* text) {
        return SplitStringToList(&list, text, maxItemLength, separator, true);
    });
}

bool ReadIniSet(std::set<std::string>& set, const char* file, const char* key, const char* defaultText,
                char separator, int maxItemLength) {
    return ReadMainSectionList(file, key, defaultText, [&](const char* text) {
        return SplitStringToSet(&set, text, maxItemLength, separator, true);
    });
}

void ParseIniSectionCallback(std::map<std::string, std::string>& map, const char* sectionBuffer) {
    ParseKeyValueList(map, sectionBuffer);
}

// The list is a run of NUL-ended entries closed by an empty one. The entries "a=1" and "b=x=y"
// give a with "1" and b with "x=y", as the cut is at the first "=".
void ParseKeyValueList(std::map<std::string, std::string>& map, const char* firstEntry) {
    if (!firstEntry) return;
    // The walk steps over whole entries, so a value that holds "=" never yields an entry of its own.
    for (const char* entry = firstEntry; *entry; entry += strlen(entry) + 1) {
        const char* equals = strchr(entry, '=');
        if (!equals) continue;
        // emplace keeps the first of two entries with the same key.
        map.emplace(TrimmedPart(entry, static_cast<size_t>(equals - entry)), TrimmedPart(equals + 1, strlen(equals + 1)));
    }
}

void ReadIniSectionToMap(std::map<std::string, std::string>& map, const char* file, const char* section) {
    // Cleared before reading, so a missing section gives an empty map rather than the old entries.
    map.clear();
    std::vector<char> buffer;
    if (GetIniSection(file, section, buffer) > 0) ParseIniSectionCallback(map, buffer.data());
}

std::map<std::string, std::string>::const_iterator FindIniKey(const std::map<std::string, std::string>& map,
                                                              const char* key) {
    // An exact match wins. The scan below is needed because the map tells case apart while INI key
    // names do not; of several near matches the first in map order is returned.
    const auto exact = map.find(key);
    if (exact != map.end()) return exact;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        const std::string& name = entry->first;
        if (name.size() == strlen(key) &&
            std::equal(name.begin(), name.end(), key, [&](char a, char b) { return lower(a) == lower(b); })) {
            return entry;
        }
    }
    return map.end();
}

bool IsSettingsKeyCode(const std::string& code) {
    for (const char c : code) {
        // These characters would end the key, start a section or comment, or break the line. The
        // cast matters: with a signed char, bytes from 0x80 up would be negative and be refused as
        // control characters.
        if (c == '=' || c == '[' || c == ']' || c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    // Outer spaces are refused because reading trims keys, so the code would come back changed.
    return code.empty() || (code.front() != ' ' && code.back() != ' ');
}

bool ReadBackSettingsKeyCode(const std::string& key, const std::string& value, std::string& code) {
    // A code that holds "=" is cut at the wrong place when read. Code "A=B" with value "5" comes
    // back as key "A" and value "B=5"; joining up to the last "=" restores "A=B" for the report,
    // and the entry is refused. A value that itself holds "=" is refused in the same way.
    const size_t equals = value.rfind('=');
    code = equals == std::string::npos ? key : key + "=" + value.substr(0, equals);
    return equals == std::string::npos && IsSettingsKeyCode(key);
}

namespace {

std::string ShownSkippedCode(const std::string& code) {
    std::string shown = code;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return shown;
}

void TellSkippedSettings(const std::string& text) {
    LogWrite(1, "TellSkippedSettings", __LINE__, "%s", text.c_str());
    PostNotice(text.c_str(), kNoticeError, kNoticeFlagSet, kModuleCaption, LoadResString(IDS_ATTENTION).c_str(), false);
}

}  // namespace

void ReportSkippedSettingsKey(const char* file, const char* section, const std::string& code) {
    TellSkippedSettings(FormatResText(IDS_SETTINGS_KEY_SKIPPED, file ? file : "", section ? section : "",
                                      ShownSkippedCode(code).c_str()));
}

void ReportTooLongFirmCode(const char* file, const char* section, const std::string& code, int longest) {
    TellSkippedSettings(FormatResText(IDS_FIRM_SETTINGS_CODE_TOO_LONG, file ? file : "", section ? section : "",
                                      ShownSkippedCode(code).c_str(), longest));
}

void ReadCodeKeyedSection(std::map<std::string, std::string>& map, const char* file, const char* section) {
    ReadIniSectionToMap(map, file, section);
    for (auto entry = map.begin(); entry != map.end();) {
        std::string code;
        if (ReadBackSettingsKeyCode(entry->first, entry->second, code)) {
            ++entry;
            continue;
        }
        ReportSkippedSettingsKey(file, section, code);
        entry = map.erase(entry);
    }
}

void WriteMapToIniSection(const std::map<std::string, std::string>& map, const char* file, const char* section) {
    // Without a file name the profile functions would write to the system's own INI file.
    if (!Given(file) || !Given(section)) return;
    EnsureIniSection(file, section);
    // Emptied first, so keys that are no longer in the map leave the file.
    WriteIniSectionValues(section, "\0", file);
    for (const auto& entry : map) WriteIniString(section, entry.first.c_str(), entry.second.c_str(), file);
}

void FormatClientsRepoParams(const std::map<std::string, CLIENT_REPO_PARAMS>& params,
                             std::map<std::string, std::string>& texts) {
    for (const auto& client : params) {
        const auto& slots = client.second.slots;
        const auto longSlot = slots.find(kLongSlot);
        const auto shortSlot = slots.find(kShortSlot);
        std::string text;
        // The order is long rate, long term, short rate, short term; a client with only a short
        // term of 7 gives ",,,7".
        AppendRepoItems(text, longSlot != slots.end() ? &longSlot->second : nullptr);
        text += ',';
        AppendRepoItems(text, shortSlot != slots.end() ? &shortSlot->second : nullptr);
        if (text.size() >= kRepoParamsTextSize) text.resize(kRepoParamsTextSize - 1);
        texts[client.first] = text;
    }
}

void ParseClientsRepoParams(int rolloverKind, const std::map<std::string, std::string>& texts,
                            std::map<std::string, CLIENT_REPO_PARAMS>& params) {
    for (const auto& client : texts) {
        // Items are told apart by position: the splitter drops one leading separator, so one is put
        // in front, or a text without a long-slot rate (",5,3.0,7") would shift every item left.
        std::vector<std::string> items;
        // The text ",5,3.0,7" goes in as ",,5,3.0,7" and comes out as an empty item, "5", "3.0"
        // and "7".
        SplitStringToList(&items, ("," + client.second).c_str(), -1, ',', false);
        // Makes indexes 0 to 3 valid: missing items become empty and those beyond the fourth are
        // dropped.
        items.resize(4);
        // An item too long for its field is refused alone; the record keeps its other items.
        for (std::string& item : items) {
            if (item.size() <= static_cast<size_t>(kRepoParamsItemLength)) continue;
            LogWrite(1, "ParseClientsRepoParams", __LINE__, "Repo parameters of %s: item '%.40s...' of %u characters "
                     "is longer than %d and is ignored", client.first.c_str(), item.c_str(),
                     static_cast<unsigned>(item.size()), kRepoParamsItemLength);
            // Cleared, not erased, so the items after it keep their positions.
            item.clear();
        }

        CLIENT_REPO_PARAMS record;
        record.rolloverKind = rolloverKind;
        record.clientCode = client.first;
        ROLLOVER_PARAM_VALUE longSlot, shortSlot;
        if (ParseRepoItems(items[0], items[1], longSlot)) record.slots[kLongSlot] = longSlot;
        if (ParseRepoItems(items[2], items[3], shortSlot)) record.slots[kShortSlot] = shortSlot;
        // A client with no item given gets no record, and emplace leaves a record already in
        // params unchanged.
        if (!record.slots.empty()) params.emplace(client.first, record);
    }
}

// Pairs (1,100) and (3,80) become "1,100;3,80".
std::string FormatColumnPairs(const std::vector<std::pair<int, int>>& pairs) {
    std::string text;
    char item[32];
    for (const auto& pair : pairs) {
        snprintf(item, sizeof item, "%d,%d", pair.first, pair.second);
        if (!text.empty()) text += ';';
        text += item;
    }
    return text;
}

std::vector<std::pair<int, int>> ParseColumnPairs(const char* text) {
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::string> items;
    if (!text) return pairs;
    SplitStringToList(&items, text, -1, ';', true);
    for (const std::string& item : items) {
        int first = 0, second = 0;
        // An item without two numbers is skipped alone; text after the second number is ignored,
        // so "1,2x" gives (1,2).
        if (sscanf(item.c_str(), "%d,%d", &first, &second) == 2) pairs.emplace_back(first, second);
    }
    return pairs;
}

std::string MakeIndexedKey(const char* stem, int index) {
    char key[kIndexedKeySize] = {};
    // The text is cut at 64 characters, losing the index first, so a stem must leave room for it
    // or different indexes would share a key.
    snprintf(key, sizeof key, "%s%d", stem ? stem : "", index);
    return key;
}

std::string HostExecutableFolder() {
    char path[MAX_PATH] = {};
    // The null handle asks for the executable of the process, not for this module. A result as
    // long as the buffer means the path was cut, so it is refused.
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    PathRemoveFileSpecA(path);
    return path;
}

std::string MakeTemplatePathAbsolute(const std::string& path) {
    if (path.empty() || !PathIsRelativeA(path.c_str())) return path;
    char combined[MAX_PATH] = {};
    // A combination that does not fit keeps the path as it was rather than a cut one.
    if (!PathCombineA(combined, HostExecutableFolder().c_str(), path.c_str())) return path;
    return combined;
}

std::string MakeTemplatePathRelative(const std::string& path) {
    if (path.empty() || path.size() >= MAX_PATH) return path;
    char folder[MAX_PATH] = {};
    CopyTextToBuffer(folder, sizeof folder, path.c_str());
    PathRemoveFileSpecA(folder);
    const std::string hostFolder = HostExecutableFolder();
    if (hostFolder.empty()) return path;
    // Both folders are put in canonical form so that ".." parts do not hide a match. A path whose
    // folder does not contain the host folder's text is returned as it came.
    if (CanonicalFolder(folder).find(CanonicalFolder(hostFolder.c_str())) == std::string::npos) return path;
    char relative[MAX_PATH] = {};
    if (!PathRelativePathToA(relative, hostFolder.c_str(), FILE_ATTRIBUTE_DIRECTORY, path.c_str(),
                             FILE_ATTRIBUTE_NORMAL)) {
        return path;
    }
    // For a file below the host's folder the result starts with ".\", which
    // MakeTemplatePathAbsolute can turn back into the full path.
    return relative;
}

namespace {
// The limit covers the brackets, so a bracketed code can have 12 characters.
constexpr int kRuleInstrumentItemLength = 14;
}  // namespace

std::vector<RULE_INSTRUMENT> ParseRuleInstrumentList(const char* text) {
    std::vector<RULE_INSTRUMENT> result;
    if (!text) return result;
    std::string copy = text;
    for (char& c : copy) {
        if (c == '\r' || c == '\n') c = ',';
    }
    std::vector<std::string> items;
    if (!SplitStringToList(&items, copy.c_str(), kRuleInstrumentItemLength, ',', true)) return result;
    for (const std::string& item : items) {
        // Brackets mark a base asset: "[ABC]" gives code ABC with the flag set. The size test
        // comes first because front and back need a non-empty item.
        if (item.size() >= 2 && item.front() == '[' && item.back() == ']') {
            result.emplace_back(item.substr(1, item.size() - 2).c_str(), true);
        } else {
            result.emplace_back(item.c_str(), false);
        }
    }
    return result;
}

std::string JoinRuleInstruments(const std::vector<RULE_INSTRUMENT>& list, const char* separator, bool skipEmpty,
                                size_t maxCount) {
    const char* glue = separator ? separator : "";
    // The limit counts list positions, so an empty item that is skipped below still uses one up.
    const size_t count = list.size() < maxCount ? list.size() : maxCount;
    std::string text;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        const RULE_INSTRUMENT& item = list[i];
        if (skipEmpty && !item.code[0]) continue;
        // A flag is used rather than testing the text, which can be empty after a kept empty item:
        // "" and "A" with "," must give ",A".
        if (!first) text += glue;
        first = false;
        if (item.isBaseAsset) {
            text += "[";
            text += item.code;
            text += "]";
        } else {
            text += item.code;
        }
    }
    // A list of three with a limit of two gives "A,B,...".
    if (list.size() > maxCount) {
        text += glue;
        text += "...";
    }
    return text;
}

std::string JoinAllRuleInstruments(const std::vector<RULE_INSTRUMENT>& list, const char* separator, bool skipEmpty) {
    return JoinRuleInstruments(list, separator, skipEmpty, list.size());
}
