// The order in which one plan across spot positions and derivatives holdings takes its candidates.
#pragma once

#include <vector>

#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"

// a before b when they are the only two candidates: by side under CloseOrder; then, in the fixed
// instruments order, by the entries' places, two holdings of one base-asset entry by expiry (SortKey)
// when their deposits per contract are equal and else by deposit x quantity, the greater first; by the
// lot value (with the run's spread), the greater first, in the other two modes.
bool PlanCandidateLess(const PositionRecord& a, const PositionRecord& b, const CLOSE_POS_RULE& rule,
                       const CLOSING_RUN_SETTINGS& settings);

// Sorts the candidates in the order of PlanCandidateLess, made a strict weak order over the whole set:
// for three or more holdings of one base-asset entry the two preferences can form a cycle, so the
// holdings of an entry with equal deposits are kept together, by expiry, and these groups go by their
// largest deposit x quantity. That is PlanCandidateLess itself when the entry's deposits are all equal
// or all different.
void SortPlanCandidates(std::vector<PositionRecord>& positions, const CLOSE_POS_RULE& rule,
                        const CLOSING_RUN_SETTINGS& settings);
