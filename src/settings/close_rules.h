// The close-position rules (the closing templates) in the INI file: the list section names the rules of
// each closing type, and each rule has a section of its own named by its closing type and name.
#pragma once

#include <string>

#include "records/close_pos_rule.h"

// The part of a close rule's section name between "Vantrel2_ClosePosRules" and the rule's name.
const char* ClosePosRuleSectionSuffix(int closingType);
// A rule's section: "Vantrel2_ClosePosRules", the closing type's suffix, the name.
std::string MakeClosePosRuleSectionName(int closingType, const char* ruleName);
// One rule's section into the rule (closing type and name set); false when the section does not exist.
bool ReadClosePosRule(const char* ruleName, int closingType, const char* file, CLOSE_POS_RULE& rule);

// The close-position rules of the settings, as the settings page edits them and the closing finds them.
// A base of the settings object, whose static getters read the one object.
class CVantrel_CloseRules {
public:
    // The client's own rule of the closing type (template type 2), else the all-clients rule of that
    // closing type (template type 0); null when neither stands. The two steps alone as well.
    static const CLOSE_POS_RULE* FindClosePosRule(int closingType, const char* clientCode);
    static const CLOSE_POS_RULE* FindClientClosePosRule(int closingType, const char* clientCode);
    static const CLOSE_POS_RULE* FindDefaultClosePosRule(int closingType);
    static const CLOSE_POS_RULE_SET& GetClosePosRules();
    void SetClosePosRules(const CLOSE_POS_RULE_SET& rules) { m_closePosRules = rules; }

    // The list section and one section per rule.
    bool LoadClosePosRules(const char* file, CLOSE_POS_RULE_SET& rules);
    void SaveClosePosRules(const CLOSE_POS_RULE_SET& rules, const char* file);

protected:
    CLOSE_POS_RULE_SET m_closePosRules;
};
