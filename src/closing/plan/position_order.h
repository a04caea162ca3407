// The order in which a client's positions are closed: by the rule's side groups and closing mode, and
// the rule-less order of sub-clients' positions. Both are strict weak orders, fit for sorting.
#pragma once

#include <vector>

#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"

// x goes before y under the rule (lot values with the run's spread).
bool ClosingPositionBefore(const CLOSE_POS_RULE& rule, const CLOSING_RUN_SETTINGS& settings, const PositionRecord& x,
                           const PositionRecord& y);
// The larger |Qty| first; derivatives holdings never go first.
bool LargerPositionBefore(const PositionRecord& x, const PositionRecord& y);

// Stable sort by ClosingPositionBefore; a rule closing all positions together proportionally leaves the
// list as it is.
void SortPositionsForClosing(std::vector<PositionRecord>& positions, const CLOSE_POS_RULE& rule,
                             const CLOSING_RUN_SETTINGS& settings);
// Stable sort by LargerPositionBefore.
void SortSubclientPositions(std::vector<PositionRecord>& positions);
