// Closing the same fraction of every position of a client, and the positions of a sub-broker taken
// first through the same-side positions of its sub-clients.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"
#include "closing/plan/skip_lists.h"
#include "closing/quantity/marginal_calc.h"

// The orders for the fraction (0 to 1) of each position, appended to `output`. Below 1 a currency
// position and the record of its companion instrument are closed as one; holdings keep what active
// orders already close and stay within the host's planned maximum over the earlier orders. Sales of
// security positions are booked against the money rows when they are given.
void ClosePositionsByFraction(CVantrel_MarginRow& row, const std::vector<PositionRecord>& positions, double fraction,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                              const std::vector<CLOSE_ORDER>& earlier, MONEY_ROW_MAP* moneyRows,
                              std::vector<CLOSE_ORDER>& output);

// For each of the sub-broker's own positions (in closing order under the rule): the same-side positions
// of its sub-clients that are not selected themselves (the larger first), then what remains of the
// sub-broker's own position. With a fraction, that part of each position.
void BuildSubbrokerPositionRecords(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                                   const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_RUN_OPTIONS& options,
                                   const CLOSING_RUN_SETTINGS& settings, const CLOSE_POS_RULE& rule, std::optional<double> fraction,
                                   std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists);
