// The close-position rules in the INI file: the list section names the rules of each closing type,
// and each rule has a section of its own named by its closing type and name.
#pragma once

#include <string>

#include "records/close_pos_rule.h"

// The part of a close rule's section name between "Vantrel2_ClosePosRules" and the rule's name.
const char* ClosePosRuleSectionSuffix(int closingType);
// A rule's section: "Vantrel2_ClosePosRules", the closing type's suffix, the name.
std::string MakeClosePosRuleSectionName(int closingType, const char* ruleName);
// One rule's section into the rule (closing type and name set); false when the section does not exist.
bool ReadClosePosRule(const char* ruleName, int closingType, const char* file, CLOSE_POS_RULE& rule);
