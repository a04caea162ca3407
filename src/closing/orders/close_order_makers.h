// Closing orders made from position records: a security position in whole lots capped by what the
// client may close, with the odd part below a lot in the market's special-lot class; a currency
// position in its pair; a derivatives holding in contracts; and the two tests of a rule's closing target.
#pragma once

#include <cstdint>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"

class CVantrel_MarginRow;
struct CLOSING_MARKET_SETTINGS;
struct CLOSING_RUN_SETTINGS;

// The market's special-lot class is on and lists the security.
bool IsInSpecialLotsClass(const CLOSING_MARKET_SETTINGS& market, const char* secCode);

// The closing order of `quantity` contracts of a holding, appended to the orders; null for a quantity
// below 1 or when the security's or its class's row cannot be read. The pointer holds until the
// orders change again.
CLOSE_ORDER* MakeOrderFromHolding(const CVantrel_MarginRow& row, const PositionRecord& position, int64_t quantity,
                                  std::vector<CLOSE_ORDER>& orders);

// An order in the special-lot class of the order's market (as the run's settings have it) for the part
// of `units` that is not a whole number of the order's lots, appended to the list; null when the market
// has no such class, the firm counts in lots, the units are whole lots, or the odd part is less than
// one lot of the special class.
CLOSE_ORDER* MakeOddLotOrder(const CLOSING_RUN_SETTINGS& settings, const CLOSE_ORDER& order, int64_t units,
                             double price, std::vector<CLOSE_ORDER>& orders);

// A security position's whole lots (capped by QtyLimit, rounded down to lots) and, with `oddLots`, the
// odd part in the special-lot class. Nothing when the class or security cannot be read or its lot is
// below 1; the pointers point into `orders` and hold until it changes again.
void MakeCloseOrderFromPosition(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, int64_t quantity,
                                bool oddLots, std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder,
                                CLOSE_ORDER** oddLotOrder);
// A currency position's order in its pair (at most one): into `smallLotOrder` for a record of the
// fractional-lot class, else into `order`.
void MakeFxCloseOrder(const PositionRecord& position, double quantity, std::vector<CLOSE_ORDER>& orders,
                      CLOSE_ORDER** order, CLOSE_ORDER** smallLotOrder);
// By the record's kind: a security position in whole lots (and the odd part), a currency position in
// its pair, a derivatives holding in whole contracts (only the main order is set; the client's codes
// come from its margin row).
void MakeCloseOrdersForPosition(const CLOSING_RUN_SETTINGS& settings, const CVantrel_MarginRow& row,
                                const PositionRecord& position, double quantity, bool oddLots,
                                std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder, CLOSE_ORDER** oddLotOrder);
// The same for security and currency positions, which need no margin row; a holding makes nothing.
void MakeCloseOrdersForPosition(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, double quantity,
                                bool oddLots, std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder,
                                CLOSE_ORDER** oddLotOrder);

// Whether a client at this close value still has to be closed under the rule: a planned deficit above
// 0, or (up to a target funds level) a level below the target (QualClient for a qualified client
// when set).
bool IsClosingNeeded(double value, bool qualified, const CLOSE_POS_RULE& rule);
// a is better than b: a higher funds level, or a lower deficit.
bool IsBetterCloseValue(double a, double b, const CLOSE_POS_RULE& rule);
