/*
 * Turns a client's derivatives holdings into closing orders until a risk parameter satisfies the
 * rule. PlanFuturesClosing first checks whether the earlier orders already suffice, then collects
 * and sorts the holdings and passes them to the walk in MakeFutOrdersByPositions. The walk sizes
 * an order for one holding at a time, appends it to the output and judges the planned value before
 * going on. The earlier orders are only read, and are joined with the output where both must
 * count. A failed host calculation ends the planning, because no later order could be sized on it.
 */
#include "closing/plan/fut_closing.h"

#include "closing/orders/close_order_makers.h"
#include "closing/plan/fut_holdings.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/plan/position_order.h"
#include "closing/quantity/quantity_search.h"
#include "framework/support/logger.h"
#include "model/margin_row.h"

namespace {

const char kOrdersLogName[] = "MakeFutOrdersByPositions";

std::vector<CLOSE_ORDER> FutClosingJoined(const std::vector<CLOSE_ORDER>& first, const std::vector<CLOSE_ORDER>& second) {
    std::vector<CLOSE_ORDER> all;
    // One slot over the sum leaves room for one more order to be appended without moving the
    // others.
    all.reserve(first.size() + second.size() + 1);
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

}  // namespace

bool MakeFutOrdersByPositions(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                              const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& positions,
                              const std::vector<CLOSE_ORDER>& earlierOrders, size_t& stop,
                              std::vector<CLOSE_ORDER>& output) {
    // Both stay fixed for the whole walk: each search starts from the client's current value.
    const double current = row.GetValue(rule.FutRiskParam, true);
    const double target = rule.Reserve;
    // One memo for the walk: the value of the orders so far, just judged, is where the next search starts.
    PlannedValueMemo memo(row, rule, options, settings);
    for (size_t i = stop; i < positions.size(); ++i) {
        const PositionRecord& position = positions[i];
        if (position.Kind != kPositionHolding) continue;
        // Rebuilt for each holding from the earlier orders and everything made so far, so nothing
        // done to a former pass's copy carries over.
        std::vector<CLOSE_ORDER> working = FutClosingJoined(earlierOrders, output);
        bool failed = false;
        const int64_t quantity =
            CalcQtyByPosition(position, current, target, row, rule, options, settings, working, &memo, &failed);
        LogWrite(2, kOrdersLogName, __LINE__, "CalcQtyByPosition return %lld firm '%s' client '%s'",
                 static_cast<long long>(quantity), row.GetFirmCode(), row.GetClientCode());
        if (failed) {
            stop = i;
            ReportFutCalculationFailure(settings, row);
            return false;
        }
        if (quantity <= 0) continue;
        CLOSE_ORDER* made = MakeOrderFromHolding(row, position, quantity, working);
        if (!made) {
            LogWrite(2, kOrdersLogName, __LINE__, "error call MakeOrderFromHolding for firm '%s' client '%s'",
                     row.GetFirmCode(), row.GetClientCode());
            continue;
        }
        // The order was decided on the search; whether it is the last one is decided on its planned value.
        output.push_back(*made);
        double planned = 0;
        if (!memo.Value(working, planned)) {
            stop = i;
            ReportFutCalculationFailure(settings, row);
            return false;
        }
        if (IsRiskParamWithinRule(planned, rule.Reserve, rule)) {
            // This is the position just closed, not the one after it: when the third of five
            // holdings passes the level, `stop` is 2. A walk started again from that value would
            // visit the same holding again.
            stop = i;
            return true;
        }
    }
    stop = positions.size();
    return true;
}

bool PlanFuturesClosing(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                        const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlierOrders,
                        std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool& needed) {
    bool failed = false;
    needed = CheckFutRiskParamByRule(row, rule, options, settings, earlierOrders, &failed);
    if (failed) {
        ReportFutCalculationFailure(settings, row);
        return false;
    }
    if (!needed) return true;
    // Closing is needed but not allowed in this run, so the caller gets false together with
    // `needed` set to true.
    if (!options.DerivativesMarket) return false;
    std::vector<PositionRecord> positions;
    CollectFutHoldingsByRule(row, rule.SecOrder, options, settings, rule.UseOnlyFixedFutList != 0, positions,
                             skipLists.NoCounterOffer);
    SortPositionsForClosing(positions, rule, settings);
    // A position yields at most one order, so the appends of the walk do not reallocate the
    // output.
    output.reserve(output.size() + positions.size());
    size_t stop = 0;
    if (!MakeFutOrdersByPositions(row, rule, options, settings, positions, earlierOrders, stop, output)) return false;
    // The walk also returns true when it merely ran out of holdings, so its result does not show
    // that the level was passed. The verdict is therefore computed over all the orders together.
    const bool reached = IsPlannedFutRiskParamOk(row, rule, options, settings, FutClosingJoined(earlierOrders, output), &failed);
    if (failed) ReportFutCalculationFailure(settings, row);
    return reached;
}
