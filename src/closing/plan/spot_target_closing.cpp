/*
 * Plans the orders that bring a spot client, or a sub-broker through its sub-clients, up to the
 * target of a close-position rule. Each plan first measures the client's close value and ends
 * early when no closing is needed. Otherwise it builds position records and closes them in the way
 * rule.PropPos selects: one after another, by a common fraction, or spot before futures. For the
 * in-order plans and the sub-broker's proportional one, success is judged here by valuing the
 * existing and new orders together, not by how the walk ended.
 */
#include "closing/plan/spot_target_closing.h"

#include <memory>

#include "closing/orders/close_order_makers.h"
#include "closing/plan/combined_closing.h"
#include "closing/plan/fraction_closing.h"
#include "closing/plan/position_order.h"
#include "closing/plan/spot_closing.h"
#include "closing/plan/stock_closing.h"
#include "framework/support/numbers.h"
#include "closing/quantity/marginal_calc.h"
#include "closing/quantity/quantity_search.h"
#include "model/positions.h"

namespace {

// Null tells the planning functions to work without a money limit on sales of long positions.
// Otherwise the result points into the caller's `rows`, which must live as long as the plan uses
// it.
MONEY_ROW_MAP* SpotTargetClosingCollectMoneyRows(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options, MONEY_ROW_MAP& rows) {
    if (!options.CloseLongWithFx) return nullptr;
    rows = CollectClientMoneyAssets(row, row.GetTag(), row.GetKind());
    return &rows;
}

// Up to the target in the rule's order; whether the orders reach it is for the host to say, wherever
// the walk ended: a part the largest order or the host's largest sale cut short leaves the client
// short as surely as positions that ran out.
bool CloseInOrder(CVantrel_MarginRow& row, double value, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                  const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& positions,
                  const std::vector<CLOSE_ORDER>& existing, MONEY_ROW_MAP* money, std::vector<CLOSE_ORDER>& orders) {
    // The walk has to report where it stopped and what was left of that position; the verdict
    // below needs neither.
    auto stop = positions.cbegin();
    std::unique_ptr<PositionRecord> remainder;
    // The walk clears `orders` before it starts, so afterwards they hold its own orders and can be
    // added to the existing ones without counting any twice.
    if (!ClosePositionsUpToTarget(row, value, rule, options, settings, positions, existing, money, orders, stop,
                                  remainder)) {
        return false;
    }
    std::vector<CLOSE_ORDER> planned = existing;
    planned.insert(planned.end(), orders.begin(), orders.end());
    double after = 0;
    // A value that cannot be calculated counts as a target not reached.
    return CalcPlannedCloseValue(row, rule, &options, settings, planned, after) &&
           !IsClosingNeeded(after, IsQualifiedForClosing(row), rule);
}

}  // namespace

bool PlanSpotClosingToTarget(CVantrel_MarginRow& row, bool skip, const CLOSE_POS_RULE& rule,
                             const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                             const std::vector<CLOSE_ORDER>& existing,
                             std::vector<CLOSE_ORDER>& orders, CLOSE_SKIP_LISTS& skipLists, bool* needed) {
    // With `skip` set, `needed` is left as the caller had it. On every later path it is written
    // before the function can return.
    if (skip) return true;
    const double value = GetCloseValue(row, rule);
    const bool short_ = IsClosingNeeded(value, IsQualifiedForClosing(row), rule);
    if (needed) *needed = short_;
    if (!short_) return true;

    std::vector<PositionRecord> positions;
    PlanClientMoneyClosing(row, rule, options, settings, nullptr, std::nullopt, positions, skipLists);
    // The spot-then-futures plan has a sort of its own; the other modes use the rule's common
    // closing order. Sorting has to come first, as the walk takes positions as they stand.
    if (rule.PropPos == 2) {
        SortPlanCandidates(positions, rule, settings);
    } else {
        SortPositionsForClosing(positions, rule, settings);
    }
    orders.reserve(orders.size() + positions.size());
    MONEY_ROW_MAP rows;
    MONEY_ROW_MAP* money = SpotTargetClosingCollectMoneyRows(row, options, rows);

    switch (rule.PropPos) {
        case 0: return CloseInOrder(row, value, rule, options, settings, positions, existing, money, orders);
        case 1: return PlanProportionalClosing(row, value, rule, options, settings, positions, existing, money, orders);
        case 2:
            return PlanSpotThenFutures(row, value, rule, nullptr, options, settings, positions, existing, money,
                                       orders);
        default: return false;
    }
}

bool PlanSubbrokerSpotClosingToTarget(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                                      const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_POS_RULE& rule,
                                      const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                      const std::vector<CLOSE_ORDER>& existing,
                                      std::vector<CLOSE_ORDER>& orders, CLOSE_SKIP_LISTS& skipLists, bool* needed) {
    // The sub-broker's own margin row sets the target, while the records to be closed are built
    // from its sub-clients.
    const double value = GetCloseValue(row, rule);
    const bool qualified = IsQualifiedForClosing(row);
    const bool short_ = IsClosingNeeded(value, qualified, rule);
    if (needed) *needed = short_;
    if (!short_) return true;
    MONEY_ROW_MAP rows;
    MONEY_ROW_MAP* money = SpotTargetClosingCollectMoneyRows(row, options, rows);

    if (rule.PropPos == 0) {
        std::vector<PositionRecord> positions;
        // No fraction is given here: the walk itself decides how far into the positions it goes.
        BuildSubbrokerPositionRecords(row, selected, subclients, options, settings, rule, std::nullopt, positions,
                                      skipLists);
        return CloseInOrder(row, value, rule, options, settings, positions, existing, money, orders);
    }
    // Sub-brokers have no spot-then-futures plan, so that mode and unknown ones end with the
    // target not reached and no orders.
    if (rule.PropPos != 1) return false;
    std::vector<PositionRecord> own;
    // The sub-broker's own records serve just to find the fraction. The same fraction is then
    // asked of the sub-clients' positions.
    PlanClientMoneyClosing(row, rule, options, settings, nullptr, std::nullopt, own, skipLists);
    const auto [reachable, fraction] =
        CalcProportionalCloseFraction(row, value, rule, options, settings, own, existing, money);
    // A fraction this close to zero would close nothing.
    if (fraction <= kDoubleTolerance) return false;
    std::vector<PositionRecord> positions;
    BuildSubbrokerPositionRecords(row, selected, subclients, options, settings, rule, fraction, positions, skipLists);
    // `orders` may already hold orders from before. If it has 3, this plan's orders start at index
    // 3 and the verdict below adds from there.
    const size_t first = orders.size();
    // The fraction has already gone into the building of the records, so they are closed whole;
    // applying it again would turn a half into a quarter.
    ClosePositionsByFraction(row, positions, 1.0, options, settings, existing, money, orders);
    // The orders made so far stay in the list even though the target is out of reach.
    if (!reachable) return false;
    // As in the client's own proportional plan: reached is what the host says of the orders made.
    std::vector<CLOSE_ORDER> planned = existing;
    planned.insert(planned.end(), orders.begin() + static_cast<std::ptrdiff_t>(first), orders.end());
    double after = 0;
    return CalcPlannedCloseValue(row, rule, &options, settings, planned, after) &&
           !IsClosingNeeded(after, qualified, rule);
}
