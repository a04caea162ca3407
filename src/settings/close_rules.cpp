/*
 * Loads and saves the rules for closing positions in an ini file, and finds the rule that applies
 * to a client. The main section holds one comma-separated list of rule names per closing type, and
 * each rule has a section whose name is built from its type and name. Loading goes from the lists
 * to the sections. Saving first clears the sections named by the old lists, then writes the rules,
 * and replaces the lists last. Lookups work on the settings' set in memory and do not touch the
 * file.
 */
#include "settings/close_rules.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "records/close_pos_rule.h"
#include "records/static_tables.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/support/numbers.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr size_t kSavedListBufferSize = 31999;  // the terminating NUL included
constexpr int kDefaultFutRiskParam = 6;

// Blanks and empty parts are kept: "A,, B" gives "A", an empty name and " B". Empty text gives one
// empty name, so callers have to cope with it.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

std::string ReadLongValue(const char* file, const char* section, const char* key) {
    std::vector<char> buffer;
    GetIniString(file, section, key, buffer);
    return buffer.empty() ? std::string() : std::string(buffer.data());
}

// The save writes the funds-level keys for these types only, while the load reads them for every
// type and takes 0 where they are missing.
bool UsesFundsLevelKeys(int closingType) { return closingType == 0 || closingType == 3; }

// A rule's integer within its key's range; one outside it takes `fallback`, which the load says.
int RuleIntInRange(const std::string& section, const char* key, int value, int lowest, int highest, int fallback,
                   const char* file) {
    // Both ends belong to the range. With 0 to 2 and fallback 2, a value of 5 is noted and becomes
    // 2.
    if (value >= lowest && value <= highest) return value;
    std::string text;
    // Fetches the text as it stands in the file, so that the notice shows what was written and not
    // the parsed number.
    FindIniValue(section.c_str(), key, file, text);
    NoteOutOfRangeIniValue(section.c_str(), key, text, std::to_string(fallback), std::to_string(lowest),
                           std::to_string(highest));
    return fallback;
}

}  // namespace

// Types 0 and 3 share a suffix, so rules of the same name under both types use the same section.
const char* ClosePosRuleSectionSuffix(int closingType) {
    switch (closingType) {
        case 0:
        case 3: return "_";
        case 1: return "_M_";
        case 2: return "_F_";
        default: return "";
    }
}

// Type 1 with the name "A" gives the main section's name followed by "_M_A". The load and the save
// both build names here, so a change of the scheme cuts off sections already in users' files.
std::string MakeClosePosRuleSectionName(int closingType, const char* ruleName) {
    return std::string(kClosePosRulesSection) + ClosePosRuleSectionSuffix(closingType) + (ruleName ? ruleName : "");
}

// Fails only when the section is missing, and then leaves the rule untouched. Unusable values of
// the checked keys are replaced and noted instead of failing the rule.
bool ReadClosePosRule(const char* ruleName, int closingType, const char* file, CLOSE_POS_RULE& rule) {
    const std::string section = MakeClosePosRuleSectionName(closingType, ruleName);
    if (!IniSectionExists(file, section.c_str())) return false;
    rule.ClosingType = closingType;
    rule.SetName(ruleName);
    // The default follows from the name: the reserved all-clients name gives the all-clients type,
    // any other name a client rule.
    const int templateType = lstrcmpA(ruleName, kAllClientsRuleName) == 0 ? kRuleAllClients : kRuleClient;
    rule.TemplateType = ReadIniInt(section.c_str(), "TemplateType", -1, file);
    // -1 stands for a missing key. It is replaced before the range check, which would otherwise
    // report a key the user never wrote.
    if (rule.TemplateType == -1) rule.TemplateType = templateType;
    rule.TemplateType =
        RuleIntInRange(section, "TemplateType", rule.TemplateType, kRuleAllClients, kRuleClient, templateType, file);
    rule.Reserve = ReadIniDouble(section.c_str(), "Reserve", 0, 2, file);
    if (rule.Reserve < 0) {
        // A reserve below none would free more than the client holds.
        std::string text;
        FindIniValue(section.c_str(), "Reserve", file, text);
        NoteOutOfRangeIniValue(section.c_str(), "Reserve", text, "0", "0", "");
        rule.Reserve = 0;
    }
    // Serves both as the default for a missing PropPos and as the replacement for one out of
    // range, and it depends on the closing type.
    const int closingMode = DefaultClosingMode(closingType);
    rule.PropPos = RuleIntInRange(section, "PropPos", ReadIniInt(section.c_str(), "PropPos", closingMode, file), 0, 2,
                                  closingMode, file);
    // Keys read only for some rules are the module's own in every rule's section.
    NoteKnownIniKey(section.c_str(), "SecOrder");
    NoteKnownIniKey(section.c_str(), "QualClient");
    // In the other modes the list is not read, and SecOrder stays as the caller passed it.
    if (rule.PropPos == 0) {
        rule.SecOrder = ParseRuleInstrumentList(ReadLongValue(file, section.c_str(), "SecOrder").c_str());
    }
    rule.UseOnlyFixedFutList = ReadIniFlag(section.c_str(), "UseOnlyFixedFutList", 0, file);
    rule.CloseOrder = RuleIntInRange(section, "CloseOrder", ReadIniInt(section.c_str(), "CloseOrder", 2, file), 0, 2, 2,
                                     file);
    // Type 2 does not read this key and holds the not-set value, which the save recognises and
    // leaves out.
    rule.QualClient = closingType == 0 || closingType == 1 || closingType == 3
                          ? ReadIniDouble(section.c_str(), "QualClient", kNotSetValue, 2, file)
                          : kNotSetValue;
    rule.UpToTargetFundsLevel = ReadIniFlag(section.c_str(), "UpToTargetFundsLevel", 0, file);
    rule.FutRiskParam = ReadIniInt(section.c_str(), "FutRiskParam", kDefaultFutRiskParam, file);
    rule.AtUcpApplyToFutPos = ReadIniFlag(section.c_str(), "AtUcpApplyToFutPos", 0, file);
    rule.AtUcpApplyToFutPosWithoutSpotPos =
        ReadIniFlag(section.c_str(), "AtUcpApplyToFutPosWithoutSpotPos", 0, file);
    rule.UseOnFutMarket = ReadIniFlag(section.c_str(), "UseOnFutMarket", 0, file);
    return true;
}

// ----- the settings' rules ---------------------------------------------------------------------------

const CLOSE_POS_RULE_SET& CVantrel_CloseRules::GetClosePosRules() {
    return SettingOr(&CVantrel_CloseRules::m_closePosRules);
}

const CLOSE_POS_RULE* CVantrel_CloseRules::FindClientClosePosRule(int closingType, const char* clientCode) {
    if (!clientCode) return nullptr;
    return FindClosePosRuleByKey(GetClosePosRules(), kRuleClient, closingType, clientCode);
}

const CLOSE_POS_RULE* CVantrel_CloseRules::FindDefaultClosePosRule(int closingType) {
    return FindClosePosRuleByKey(GetClosePosRules(), kRuleAllClients, closingType, "");
}

// The client's own rule wins over the all-clients rule of the same closing type. A null code goes
// straight to the latter, and the result is null when neither exists.
const CLOSE_POS_RULE* CVantrel_CloseRules::FindClosePosRule(int closingType, const char* clientCode) {
    const CLOSE_POS_RULE* rule = FindClientClosePosRule(closingType, clientCode);
    return rule ? rule : FindDefaultClosePosRule(closingType);
}

bool CVantrel_CloseRules::LoadClosePosRules(const char* file, CLOSE_POS_RULE_SET& rules) {
    // Checked before the set is cleared, so a call without a file name keeps the caller's rules.
    if (!file || !file[0]) return false;
    rules.clear();
    for (const CLOSE_RULE_LIST_KEY& listKey : kCloseRuleListKeys) {
        const std::vector<std::string> listed = SplitNames(ReadLongValue(file, kClosePosRulesSection, listKey.key));
        // The set drops repeated names, so each section is read, or reported missing, once per
        // list.
        std::set<std::string> names(listed.begin(), listed.end());
        // The all-clients rule is tried even if the list omits it, and its missing section is
        // passed over without a notice.
        names.insert(kAllClientsRuleName);
        for (const std::string& name : names) {
            if (name.empty()) continue;
            CLOSE_POS_RULE rule;
            if (ReadClosePosRule(name.c_str(), listKey.closingType, file, rule)) {
                rules.insert(rule);
            } else if (name != kAllClientsRuleName) {
                // A name written with a blank after its comma is a name with that blank: its section is
                // another than the one the user meant.
                main_section::ShowNotice(FormatResText(
                    IDS_SETTINGS_RULE_WITHOUT_SECTION, file, kClosePosRulesSection, listKey.key, name.c_str(),
                    MakeClosePosRuleSectionName(listKey.closingType, name.c_str()).c_str()));
            }
        }
    }
    return true;
}

void CVantrel_CloseRules::SaveClosePosRules(const CLOSE_POS_RULE_SET& rules, const char* file) {
    if (!file || !file[0]) return;
    // The sections of the rules listed now go first, so that a removed or renamed rule leaves none; a
    // rule that stays keeps its section where it stands, emptied, so that saving again moves nothing.
    std::set<std::string> kept;
    // Full section names are compared, not rule names: if "A" moves from type 1 to type 2, its
    // "_F_" section is kept and its old "_M_" section is removed.
    for (const CLOSE_POS_RULE& rule : rules) kept.insert(MakeClosePosRuleSectionName(rule.ClosingType, rule.Name));
    for (const CLOSE_RULE_LIST_KEY& listKey : kCloseRuleListKeys) {
        std::vector<char> buffer(kSavedListBufferSize);
        // Reads the old lists, so this pass has to run before the list keys are rewritten at the
        // end.
        GetIniProfileString(kClosePosRulesSection, listKey.key, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                            file);
        for (const std::string& name : SplitNames(buffer.data())) {
            const std::string section = MakeClosePosRuleSectionName(listKey.closingType, name.c_str());
            if (!IniSectionExists(file, section.c_str())) continue;
            // The literal holds two NULs, which is an empty list of key lines. Emptying also drops
            // keys that the rule's type no longer writes.
            if (kept.count(section)) WriteIniSectionValues(section.c_str(), "\0", file);
            else WriteIniString(section.c_str(), nullptr, nullptr, file);
        }
    }

    std::string lists[kCloseRuleListKeyCount];
    for (const CLOSE_POS_RULE& rule : rules) {
        // Guards the array index. A rule with a type outside it still gets its section but appears
        // in no list.
        if (rule.ClosingType >= 0 && rule.ClosingType < kCloseRuleListKeyCount) {
            std::string& list = lists[rule.ClosingType];
            // No blank after the comma, since the load would take it as part of the next name.
            if (!list.empty()) list += ",";
            list += rule.Name;
        }
        const std::string section = MakeClosePosRuleSectionName(rule.ClosingType, rule.Name);
        EnsureIniSection(file, section.c_str());
        WriteIniDouble(section.c_str(), "TemplateType", rule.TemplateType, 0, file);
        WriteIniDouble(section.c_str(), "Reserve", rule.Reserve, 2, file);
        WriteIniDouble(section.c_str(), "PropPos", rule.PropPos, 0, file);
        // Written in every mode, although the load takes it up only when PropPos is 0.
        WriteIniText(section.c_str(), "SecOrder", JoinAllRuleInstruments(rule.SecOrder, ", ", false), file);
        WriteIniFlag(section.c_str(), "UseOnlyFixedFutList", rule.UseOnlyFixedFutList != 0, file);
        WriteIniDouble(section.c_str(), "CloseOrder", rule.CloseOrder, 0, file);
        // Leaving the key out makes the next load fall back to the not-set value.
        if (!DoubleEqual(rule.QualClient, kNotSetValue)) {
            WriteIniDouble(section.c_str(), "QualClient", rule.QualClient, 2, file);
        }
        if (UsesFundsLevelKeys(rule.ClosingType)) {
            WriteIniFlag(section.c_str(), "UpToTargetFundsLevel", rule.UpToTargetFundsLevel != 0, file);
        }
        if (rule.ClosingType == 2) WriteIniDouble(section.c_str(), "FutRiskParam", rule.FutRiskParam, 0, file);
        if (UsesFundsLevelKeys(rule.ClosingType)) {
            WriteIniFlag(section.c_str(), "AtUcpApplyToFutPos", rule.AtUcpApplyToFutPos != 0, file);
            WriteIniFlag(section.c_str(), "AtUcpApplyToFutPosWithoutSpotPos",
                         rule.AtUcpApplyToFutPosWithoutSpotPos != 0, file);
            WriteIniFlag(section.c_str(), "UseOnFutMarket", rule.UseOnFutMarket != 0, file);
        }
    }
    EnsureIniSection(file, kClosePosRulesSection);
    // Writes a list for each type, empty ones included, so that a type whose last rule was removed
    // no longer names it. The types in the key table must stay below the array's size.
    for (const CLOSE_RULE_LIST_KEY& listKey : kCloseRuleListKeys) {
        WriteIniString(kClosePosRulesSection, listKey.key, lists[listKey.closingType].c_str(), file);
    }
}
