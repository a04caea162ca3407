// Which close-position rules a closing run applies to a client: the rule records themselves lie below
// the settings that hold them.
#pragma once

#include "records/close_pos_rule.h"

struct CLOSING_RUN_SETTINGS;

// The rules that apply to a client, by the markets it is closed on (the market table's flags): a given
// rule that does not fit the client is dropped and looked up in the run's rules instead. Either pointer
// may be null; false when no spot (or, for a derivatives-only client, no derivatives) rule stands.
bool SelectClientRules(const FIRM_CLIENT& client, const CLOSING_RUN_SETTINGS& settings,
                       const CLOSE_POS_RULE** spotRule, const CLOSE_POS_RULE** derivativesRule);
