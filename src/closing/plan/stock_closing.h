// Closing a client's spot positions up to its rule's target: the security positions that can be closed
// turned into position records (and those that cannot into the run's skip lists), the walk that closes
// them whole while that is not enough and in part where the target is crossed, with sales of long
// positions booked against the client's money, and the orders for a fraction of one position.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "model/positions.h"

struct CLASS_INFO;
struct SEC_INFO;

// The client's security positions of the row's limit kind as kind-0 records, appended in the order of
// the depo rows; positions the user can act on (no class, closing forbidden by the options, no price,
// a security without a lot size) go to one skip list each. `options`, `mainCurrency`, `filter` and
// `fraction` may be null. With a stock filter position only that security is taken, capped by the
// filter's quantity and, with a fraction, cut to that part of it in whole lots. The closing spreads and
// the special-lot class are the run's.
void PlanClientStockPositions(const CVantrel_MarginRow& row, const std::map<int, DEPO_ROW>& depoRows,
                              const CLOSE_RUN_OPTIONS* options, const CLOSING_RUN_SETTINGS& settings,
                              const char* mainCurrency,
                              const PositionRecord* filter, const double* fraction,
                              std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists);
// Nothing without the stock market; otherwise the client's stock positions of the row's limit kind.
void CollectStockPositions(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                           const CLOSING_RUN_SETTINGS& settings, const PositionRecord* filter,
                           std::optional<double> fraction, std::vector<PositionRecord>& records,
                           CLOSE_SKIP_LISTS& skipLists);

// The value the rule steers: the spot funds level for a rule up to a target funds level, else the
// margin deficit with the rule's reserve.
double GetCloseValue(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule);

// Plans the orders that bring the client from `value` to the rule's target, walking the positions in
// their order: whole while the planned value stays short of the target, the part found by the quantity
// search where closing a position whole would reach it; positions that do not improve the planned
// value are passed over. Every planned value is judged on the earlier orders, the output so far and the
// candidate's orders together. `out` is cleared first. When the target is already met nothing else is
// touched; otherwise `stop` is the position the walk ended at (the end when it ran through) and
// `remainder` the open part of a position closed in part (replaced only when one is produced). Sales of
// long security positions are booked against `moneyRows` when given.
// False when the host's margin calculation failed: the walk then ends with the orders decided before,
// `stop` at the end and no remainder, and the failure is shown in the message window.
// Derivatives holdings are closed in whole contracts: whole as far as the host lets the client close
// them (less the contracts in active orders that the run keeps and the client's settings count). Prices,
// the special-lot class and the count of active orders are the run's (`settings`).
bool ClosePositionsUpToTarget(CVantrel_MarginRow& row, double value, const CLOSE_POS_RULE& rule,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                              const std::vector<PositionRecord>& positions,
                              const std::vector<CLOSE_ORDER>& earlierOrders, MONEY_ROW_MAP* moneyRows,
                              std::vector<CLOSE_ORDER>& out, std::vector<PositionRecord>::const_iterator& stop,
                              std::unique_ptr<PositionRecord>& remainder);

// Appends the orders that close the position whole; true when an order was made. For a security the
// quantity handed to the order maker goes to `quantity`: at most the closable quantity, for a long
// position with money rows only what covers the debt of its trade currency, and limited by the client's
// money in that currency where the position's discount is below the currency's. A holding is closed by
// its contracts less those in active orders that the run keeps and the client's settings count.
bool CloseWholePosition(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                        const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position,
                        const CLASS_INFO& classRow, const SEC_INFO& secRow, MONEY_ROW_MAP* moneyRows,
                        std::vector<CLOSE_ORDER>& orders, int64_t& quantity);

// The part (at most `quantity`, in whole lots) of a long security position whose sale covers the
// negative balance of its trade currency under the position's money tag (priced by the run's spread),
// booked into that money row; the quantity unchanged for a position that is not long; 0 when there is
// no debt to cover.
int64_t CoverCurrencyDebt(const CLOSING_RUN_SETTINGS& settings, int64_t quantity, const PositionRecord& position,
                          const CLASS_INFO& classRow, const SEC_INFO& secRow, MONEY_ROW_MAP& moneyRows);

// Replaces `out` by the part of the position that stays open after `ordered` units (pieces, currency
// units or contracts, as the position counts) are closed; empty when nothing stays (a short currency
// position leaves none).
void MakeRemainderPosition(const PositionRecord& position, int64_t ordered, std::unique_ptr<PositionRecord>& out);

// The first money row in map order of the currency and, when a tag is given, of that tag (ignoring
// case); the end when none or no currency.
MONEY_ROW_MAP::iterator FindMoneyAsset(const char* currency, const char* tag, MONEY_ROW_MAP& moneyRows);
// The sum of the positions of the rows of the currency and tag; an empty or null one matches every row.
double SumMoneyPositions(const MONEY_ROW_MAP& moneyRows, const char* currency, const char* tag);

// The whole-lot quantity for the fraction of the position's closable part (at least one lot when
// anything is asked); the units before the last rounding to lots (the odd part kept in the special-lot
// class of the run's settings) go to `units`. 0 when the security cannot be read or has no lot.
int64_t QtyForFraction(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, double fraction,
                       int64_t* units);

// The orders for the fraction of a security or currency position; for a security with money rows only
// the part that covers its trade currency's debt (booked). Outputs may be null; they point into `orders`.
void ClosePositionFraction(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, double fraction,
                           MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder,
                           CLOSE_ORDER** oddLotOrder);
