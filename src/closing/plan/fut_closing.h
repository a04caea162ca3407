// Closing a client's derivatives holdings under a rule of closing type 2: holding by holding, each by
// the smallest number of contracts that the quantity search finds, until the planned value of the
// rule's risk parameter passes the rule's level.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"

class CVantrel_MarginRow;

// The derivatives closing of one client: nothing when closing is not needed (the earlier orders may
// already be enough; `needed` tells), else the client's holdings collected in the rule's order (those
// without a price into the skip lists' no-counter-offer list), put into closing order and closed by
// MakeFutOrdersByPositions into `output`. True when the planned value with the earlier and the new
// orders passes the rule, or nothing is to be done. False when it does not, when the derivatives market
// is not closed in this run, or when a host calculation failed (reported; nothing decided on it).
bool PlanFuturesClosing(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                        const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlierOrders,
                        std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool& needed);

// Walks the positions from `stop` (records of other kinds are passed over), making the order of each
// holding on the earlier orders and the output so far, and stops at the first order whose planned value
// passes the rule; `stop` is then that position, else the end. False when a host calculation failed:
// the walk ended at that position without an order decided on the failed calculation, and the user
// has been told.
bool MakeFutOrdersByPositions(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                              const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& positions,
                              const std::vector<CLOSE_ORDER>& earlierOrders, size_t& stop,
                              std::vector<CLOSE_ORDER>& output);
