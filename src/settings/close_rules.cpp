// Close-position rules in the INI file: the list section names the rules of each closing type, and
// each rule has a section of its own.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "closing/close_pos_rule.h"
#include "core/static_tables.h"
#include "framework/support/ini_file.h"
#include "framework/support/numbers.h"
#include "settings/ini_formats.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr size_t kSavedListBufferSize = 31999;  // the terminating NUL included
constexpr int kDefaultFutRiskParam = 6;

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

int ReadRuleInt(const std::string& section, const char* key, int defaultValue, const char* file) {
    return static_cast<int>(GetPrivateProfileIntA(section.c_str(), key, defaultValue, file));
}

void WriteRuleText(const std::string& section, const char* key, const std::string& value, const char* file) {
    WritePrivateProfileStringA(section.c_str(), key, value.c_str(), file);
}
void WriteRuleFlag(const std::string& section, const char* key, unsigned char value, const char* file) {
    WriteRuleText(section, key, value ? "1" : "0", file);
}
void WriteRuleNumber(const std::string& section, const char* key, double value, int decimals, const char* file) {
    WriteIniDouble(section.c_str(), key, value, decimals, file);
}

bool UsesFundsLevelKeys(int closingType) { return closingType == 0 || closingType == 3; }

}  // namespace

bool ReadClosePosRule(const char* ruleName, int closingType, const char* file, CLOSE_POS_RULE& rule) {
    const std::string section = MakeClosePosRuleSectionName(closingType, ruleName);
    if (!IniSectionExists(file, section.c_str())) return false;
    rule.ClosingType = closingType;
    rule.SetName(ruleName);
    rule.TemplateType = ReadRuleInt(section, "TemplateType", -1, file);
    if (rule.TemplateType == -1) {
        rule.TemplateType = lstrcmpA(ruleName, kAllClientsRuleName) == 0 ? kRuleAllClients : kRuleClient;
    }
    rule.Reserve = ReadIniDouble(section.c_str(), "Reserve", 0, 2, file);
    rule.PropPos = ReadRuleInt(section, "PropPos", DefaultClosingMode(closingType), file);
    if (rule.PropPos == 0) {
        rule.SecOrder = ParseRuleInstrumentList(ReadLongValue(file, section.c_str(), "SecOrder").c_str());
    }
    rule.UseOnlyFixedFutList = ReadRuleInt(section, "UseOnlyFixedFutList", 0, file) != 0;
    rule.CloseOrder = ReadRuleInt(section, "CloseOrder", 2, file);
    rule.QualClient = closingType == 0 || closingType == 1 || closingType == 3
                          ? ReadIniDouble(section.c_str(), "QualClient", kNotSetValue, 2, file)
                          : kNotSetValue;
    rule.UpToTargetFundsLevel = ReadRuleInt(section, "UpToTargetFundsLevel", 0, file) != 0;
    rule.FutRiskParam = ReadRuleInt(section, "FutRiskParam", kDefaultFutRiskParam, file);
    rule.AtUcpApplyToFutPos = ReadRuleInt(section, "AtUcpApplyToFutPos", 0, file) != 0;
    rule.AtUcpApplyToFutPosWithoutSpotPos = ReadRuleInt(section, "AtUcpApplyToFutPosWithoutSpotPos", 0, file) != 0;
    rule.UseOnFutMarket = ReadRuleInt(section, "UseOnFutMarket", 0, file) != 0;
    return true;
}

bool CVantrel_Settings::LoadClosePosRules(const char* file, CLOSE_POS_RULE_SET& rules) {
    if (!file || !file[0]) return false;
    rules.clear();
    for (const CLOSE_RULE_LIST_KEY& listKey : kCloseRuleListKeys) {
        const std::vector<std::string> listed = SplitNames(ReadLongValue(file, kClosePosRulesSection, listKey.key));
        std::set<std::string> names(listed.begin(), listed.end());
        names.insert(kAllClientsRuleName);
        for (const std::string& name : names) {
            if (name.empty()) continue;
            CLOSE_POS_RULE rule;
            if (ReadClosePosRule(name.c_str(), listKey.closingType, file, rule)) rules.insert(rule);
        }
    }
    return true;
}

void CVantrel_Settings::SaveClosePosRules(const CLOSE_POS_RULE_SET& rules, const char* file) {
    if (!file || !file[0]) return;
    // The sections of the rules listed now go first, so that a removed or renamed rule leaves none.
    for (const CLOSE_RULE_LIST_KEY& listKey : kCloseRuleListKeys) {
        std::vector<char> buffer(kSavedListBufferSize);
        GetPrivateProfileStringA(kClosePosRulesSection, listKey.key, "", buffer.data(),
                                 static_cast<DWORD>(buffer.size()), file);
        for (const std::string& name : SplitNames(buffer.data())) {
            const std::string section = MakeClosePosRuleSectionName(listKey.closingType, name.c_str());
            if (IniSectionExists(file, section.c_str())) {
                WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file);
            }
        }
    }

    std::string lists[kCloseRuleListKeyCount];
    for (const CLOSE_POS_RULE& rule : rules) {
        if (rule.ClosingType >= 0 && rule.ClosingType < kCloseRuleListKeyCount) {
            std::string& list = lists[rule.ClosingType];
            if (!list.empty()) list += ",";
            list += rule.Name;
        }
        const std::string section = MakeClosePosRuleSectionName(rule.ClosingType, rule.Name);
        EnsureIniSection(file, section.c_str());
        WriteRuleNumber(section, "TemplateType", rule.TemplateType, 0, file);
        WriteRuleNumber(section, "Reserve", rule.Reserve, 2, file);
        WriteRuleNumber(section, "PropPos", rule.PropPos, 0, file);
        WriteRuleText(section, "SecOrder", JoinAllRuleInstruments(rule.SecOrder, ", ", false), file);
        WriteRuleFlag(section, "UseOnlyFixedFutList", rule.UseOnlyFixedFutList, file);
        WriteRuleNumber(section, "CloseOrder", rule.CloseOrder, 0, file);
        if (!DoubleEqual(rule.QualClient, kNotSetValue)) WriteRuleNumber(section, "QualClient", rule.QualClient, 2, file);
        if (UsesFundsLevelKeys(rule.ClosingType)) {
            WriteRuleFlag(section, "UpToTargetFundsLevel", rule.UpToTargetFundsLevel, file);
        }
        if (rule.ClosingType == 2) WriteRuleNumber(section, "FutRiskParam", rule.FutRiskParam, 0, file);
        if (UsesFundsLevelKeys(rule.ClosingType)) {
            WriteRuleFlag(section, "AtUcpApplyToFutPos", rule.AtUcpApplyToFutPos, file);
            WriteRuleFlag(section, "AtUcpApplyToFutPosWithoutSpotPos", rule.AtUcpApplyToFutPosWithoutSpotPos, file);
            WriteRuleFlag(section, "UseOnFutMarket", rule.UseOnFutMarket, file);
        }
    }
    EnsureIniSection(file, kClosePosRulesSection);
    for (const CLOSE_RULE_LIST_KEY& listKey : kCloseRuleListKeys) {
        WritePrivateProfileStringA(kClosePosRulesSection, listKey.key, lists[listKey.closingType].c_str(), file);
    }
}
