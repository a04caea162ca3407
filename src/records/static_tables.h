// Process-wide constants and shared values of the module, set up when the library is loaded, before
// the module object exists, and gone when it is unloaded.
#pragma once

#include <string>

#include "records/send_options.h"
#include "records/settings_records.h"

// A value that was never there: below anything a price, rate or amount can be.
constexpr double kNoValue = -1e50;
// A margin row's or rollover's value that has not been computed yet; the same mark as a value left unset.
constexpr double kNotComputedValue = kNotSetValue;

// One key of the close-rule list section and the closing type of the rules it names.
struct CLOSE_RULE_LIST_KEY {
    const char* key;
    int closingType;
};
constexpr int kCloseRuleListKeyCount = 3;
extern const CLOSE_RULE_LIST_KEY kCloseRuleListKeys[kCloseRuleListKeyCount];

// What getters by index answer for an index outside their range, so that callers always get a text.
extern const std::string g_emptyString;

// The sending options handed out for a leverage template that does not exist: one slot, nothing set.
extern MCALL_SEND_OPTIONS g_defaultSendOptions;
