// Closing a client's derivatives holdings under a rule of closing type 2: holding by holding, each by
// the smallest number of contracts that the quantity search finds, until the planned value of the
// rule's risk parameter passes the rule's level.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "closing/close_order.h"
#include "closing/close_pos_rule.h"
#include "closing/position_record.h"

class CVantrel_MarginRow;

// Walks the positions from `stop` (records of other kinds are passed over), making the order of each
// holding on the earlier orders and the output so far, and stops at the first order whose planned value
// passes the rule; `stop` is then that position, else the end. False when a host calculation failed:
// the walk ended at that position without an order decided on the failed calculation, and the user
// has been told.
bool MakeFutOrdersByPositions(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                              const std::vector<PositionRecord>& positions,
                              const std::vector<CLOSE_ORDER>& earlierOrders, size_t& stop,
                              std::vector<CLOSE_ORDER>& output);
