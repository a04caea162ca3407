// The lookups of a position in a rule's instrument list, beside the search of the class in which a client
// may trade a security (model/class_search.h).
#pragma once

#include <string>
#include <vector>

#include "closing/orders/rule_choice.h"
#include "model/class_search.h"

struct PositionRecord;

// The first unflagged entry with the code (exact); the end of the list when none.
std::vector<RULE_INSTRUMENT>::const_iterator FindRuleInstrument(const char* code,
                                                                const std::vector<RULE_INSTRUMENT>& list);
// By the position's code; a holding not listed is found by its base asset among the flagged entries.
std::vector<RULE_INSTRUMENT>::const_iterator FindRuleInstrumentOfPosition(const PositionRecord& position,
                                                                          const std::vector<RULE_INSTRUMENT>& list);
