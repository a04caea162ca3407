// Text forms shared by the module's INI sections and files: lists with a separator, key=value lists
// of whole sections, the clients' own rollover parameters, instrument lists of closing rules, column
// pairs, indexed keys and template paths kept relative to the folder of the host's executable.
// Readers never report errors: a malformed item is skipped or ends its list.
#pragma once

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/close_pos_rule.h"
#include "records/settings_records.h"

// The module's main section.
extern const char kMainSection[];  // "Vantrel2"

// A key of section "Vantrel2" read without a length limit and split at the separator into the
// container (items trimmed, empty ones skipped, one leading separator skipped). An empty value takes
// the default text when one is given; without a value and a default the container is left as it was
// and the answer is false. An item longer than a positive maxItemLength ends the split with false.
bool ReadIniList(std::vector<std::string>& list, const char* file, const char* key, const char* defaultText,
                 char separator, int maxItemLength);
bool ReadIniSet(std::set<std::string>& set, const char* file, const char* key, const char* defaultText,
                char separator, int maxItemLength);

// A key=value list (NUL-terminated entries ended by an empty one) into the map: entries without "="
// skipped, key and value trimmed, of equal keys the first counts.
void ParseIniSectionCallback(std::map<std::string, std::string>& map, const char* sectionBuffer);
void ParseKeyValueList(std::map<std::string, std::string>& map, const char* firstEntry);

// A whole section into a map of texts; a missing section leaves the map empty.
void ReadIniSectionToMap(std::map<std::string, std::string>& map, const char* file, const char* section);
// The entry of a key in such a map, the case of its Latin letters ignored as the platform's profile reads
// ignore it: the entry spelt as asked, else the first spelt otherwise; the map's end when there is none.
std::map<std::string, std::string>::const_iterator FindIniKey(const std::map<std::string, std::string>& map,
                                                              const char* key);

// True when the firm or client code can be (part of) a settings key: no "=", "[", "]" or ";", no line
// break or other control character, no blank or tab at either end. The empty code (a default entry) can.
bool IsSettingsKeyCode(const std::string& code);
// The code an entry read from the file was written for. A code holding "=" was cut there by the reader,
// its rest standing before the last "=" of the value (each value the module writes after a code holds
// none); such a code, or one that cannot be a key, is refused. True when the key is the code itself.
bool ReadBackSettingsKeyCode(const std::string& key, const std::string& value, std::string& code);
// Tells the user once that the entry of the code in the section was skipped.
void ReportSkippedSettingsKey(const char* file, const char* section, const std::string& code);
// Tells the user once that the settings of a firm code longer than a firm code can be were skipped.
void ReportTooLongFirmCode(const char* file, const char* section, const std::string& code, int longest);
// A whole section whose keys are firm or client codes: an entry that ReadBackSettingsKeyCode refuses is
// left out and reported.
void ReadCodeKeyedSection(std::map<std::string, std::string>& map, const char* file, const char* section);
// Replaces a whole section by the map, keys ascending; nothing for a missing file or section name.
void WriteMapToIniSection(const std::map<std::string, std::string>& map, const char* file, const char* section);

// The clients' own rollover parameters: "rate0,int0,rate1,int1" per client.
void FormatClientsRepoParams(const std::map<std::string, CLIENT_REPO_PARAMS>& params,
                             std::map<std::string, std::string>& texts);
void ParseClientsRepoParams(int rolloverKind, const std::map<std::string, std::string>& texts,
                            std::map<std::string, CLIENT_REPO_PARAMS>& params);

// The instrument list of a closing rule: codes separated by "," or line ends, a code in square brackets
// flagged as a base asset. An item longer than 14 characters, or a list without items, gives an
// empty list; codes are cut to 12 characters.
std::vector<RULE_INSTRUMENT> ParseRuleInstrumentList(const char* text);
// The first `maxCount` entries joined by the separator (flagged ones in square brackets), "..." after
// one more separator when the list is longer; entries without a code are left out with `skipEmpty`.
std::string JoinRuleInstruments(const std::vector<RULE_INSTRUMENT>& list, const char* separator, bool skipEmpty,
                                size_t maxCount);
std::string JoinAllRuleInstruments(const std::vector<RULE_INSTRUMENT>& list, const char* separator, bool skipEmpty);

// Column pairs "%d,%d" joined by ";" and their reader (items that do not scan as two ints are dropped).
std::string FormatColumnPairs(const std::vector<std::pair<int, int>>& pairs);
std::vector<std::pair<int, int>> ParseColumnPairs(const char* text);

// "%s%d", cut to 64 characters.
std::string MakeIndexedKey(const char* stem, int index);

// Template file names: absolute in memory, relative to the folder of the host's executable in the file.
std::string MakeTemplatePathAbsolute(const std::string& path);
std::string MakeTemplatePathRelative(const std::string& path);
// The folder of the host's executable (the process's main program), without a trailing backslash.
std::string HostExecutableFolder();
