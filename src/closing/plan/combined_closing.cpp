/*
 * Plans the closing orders of one client over a single list in which spot records and derivatives
 * holdings stand together. PlanMixedClientClosing builds and sorts that list, then passes it
 * either to the proportional plan or to the position-by-position walk, depending on the rule's
 * PropPos. The orders in `earlier` are read but not changed; new orders go to `output`, and a plan
 * is judged by recalculating the control value over both together. Trial plans run on copies of
 * the money rows, so that a rejected trial leaves no trace in the caller's rows.
 */
#include "closing/plan/combined_closing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "closing/orders/close_order_makers.h"
#include "closing/orders/close_price.h"
#include "closing/plan/fraction_closing.h"
#include "closing/plan/fut_closing.h"
#include "closing/plan/fut_holdings.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/quantity/quantity_search.h"
#include "closing/plan/spot_closing.h"
#include "closing/plan/stock_closing.h"
#include "framework/host/front_client.h"
#include "framework/support/numbers.h"
#include "model/positions.h"

namespace {


std::vector<CLOSE_ORDER> CombinedClosingJoined(const std::vector<CLOSE_ORDER>& a, const std::vector<CLOSE_ORDER>& b) {
    std::vector<CLOSE_ORDER> all;
    all.reserve(a.size() + b.size());
    all.insert(all.end(), a.begin(), a.end());
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Matches on SecIndex alone, so all orders of that security go, whatever their number or size. The
// refinements below use it to reopen one position before they try another in its place.
std::vector<CLOSE_ORDER> WithoutSecurity(const std::vector<CLOSE_ORDER>& orders, int32_t secIndex) {
    std::vector<CLOSE_ORDER> kept;
    for (const CLOSE_ORDER& order : orders) {
        if (order.SecIndex != secIndex) kept.push_back(order);
    }
    return kept;
}

// The planned control value; a calculation that fails stands for the value before any order, which
// never reads as a reached target for a client that needs closing.
double PlannedValue(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                    const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders, double fallback) {
    double value = 0;
    return CalcPlannedCloseValue(row, rule, &options, settings, orders, value) ? value : fallback;
}

// The orders that close one position alone up to the target, on top of the kept orders.
std::vector<CLOSE_ORDER> CloseAlone(CVantrel_MarginRow& row, double x, const CLOSE_POS_RULE& rule,
                                    const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                    const PositionRecord& position, const std::vector<CLOSE_ORDER>& kept,
                                    MONEY_ROW_MAP* moneyRows) {
    // The walk is given a list of one position. `stop` points into this local list, so neither it
    // nor the remainder is handed back. After a failure the partial orders are dropped, and the
    // caller then values the kept orders by themselves.
    const std::vector<PositionRecord> single = {position};
    auto stop = single.cbegin();
    std::unique_ptr<PositionRecord> remainder;
    std::vector<CLOSE_ORDER> orders;
    if (!ClosePositionsUpToTarget(row, x, rule, options, settings, single, kept, moneyRows, orders, stop, remainder)) {
        orders.clear();
    }
    return orders;
}

// The derivatives rule asks for closing; a calculation that fails counts as asking (nothing is known to
// be enough).
bool FutRuleNeedsClosing(CVantrel_MarginRow& row, const CLOSE_POS_RULE& futRule, const CLOSE_RUN_OPTIONS& options,
                         const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlier) {
    return CheckFutRiskParamByRule(row, futRule, options, settings, earlier);
}

// The continuation of a plan on the derivatives holdings left open. True when it decided the plan's
// result (into `result`); `minimumVolume` is cleared when the spot refinement is not to run.
bool ContinueOnDerivatives(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_POS_RULE* futRule,
                           const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                           const std::vector<PositionRecord>& positions,
                           std::vector<PositionRecord>::const_iterator stop, const PositionRecord* remainder,
                           const std::vector<CLOSE_ORDER>& earlier, std::vector<CLOSE_ORDER>& output,
                           bool& minimumVolume, bool& result) {
    // Returning false here leaves `minimumVolume` as it was, so the caller goes on with its own
    // refinement.
    if (!rule.UseOnFutMarket || !futRule) return false;
    bool failed = false;
    // The failure flag is tested apart from the answer, because a calculation that failed must not
    // pass for "no closing needed". Only a calculated "no" ends the continuation here.
    if (!CheckFutRiskParamByRule(row, *futRule, options, settings, CombinedClosingJoined(earlier, output), &failed) && !failed) {
        return false;
    }
    if (failed) {
        ReportFutCalculationFailure(settings, row);
        result = false;
        return true;
    }
    // The rest of the list: the open part of the position the walk ended in, then what follows it. A
    // position the walk already ordered whole, with nothing left open, is not ordered a second time.
    std::vector<PositionRecord> rest;
    // With positions A, B, C and the walk stopped at B: an open remainder of B gives the rest B'
    // and C; B ordered without a remainder gives C alone; B not ordered at all gives B and C. A
    // remainder presumes that `stop` is not at the end, since `from` is moved on without a test.
    auto from = stop;
    if (remainder) {
        rest.push_back(*remainder);
        ++from;
    } else if (stop != positions.cend()) {
        const int32_t secIndex = stop->SecIndex;
        const bool ordered = std::any_of(output.begin(), output.end(),
                                         [secIndex](const CLOSE_ORDER& o) { return o.SecIndex == secIndex; });
        if (ordered) ++from;
    }
    rest.insert(rest.end(), from, positions.cend());
    size_t reached = 0;
    if (!MakeFutOrdersByPositions(row, *futRule, options, settings, rest, earlier, reached, output)) {
        result = false;
        return true;
    }
    // The orders made are not taken as proof of success: the derivatives check is repeated over
    // the earlier and the new orders together.
    if (!IsPlannedFutRiskParamOk(row, *futRule, options, settings, CombinedClosingJoined(earlier, output))) {
        result = false;
        return true;
    }
    if (!minimumVolume) return false;
    // `reached` is used as an index into `rest`; a value equal to its size means that there is no
    // last record to refine.
    const bool atRecord = reached < rest.size();
    // When this walk ended in the same instrument as the spot walk, `minimumVolume` stays set and
    // the caller refines that position. Kind and code are compared because `rest` holds copies,
    // which cannot be matched by iterator.
    if (atRecord && stop != positions.cend() && rest[reached].Kind == stop->Kind &&
        strcmp(rest[reached].InstrumentCode, stop->InstrumentCode) == 0) {
        return false;
    }
    // The walk ended in another position than `stop`, or ran through the whole list. The caller's
    // refinement replaces the orders of `stop`, so it has to be kept from running.
    minimumVolume = false;
    if (!atRecord) return false;
    const PositionRecord& last = rest[reached];
    const double w = CalcPositionLotValue(settings, last);
    // Only records after the last one with a strictly smaller lot value can replace it. If the
    // last is worth 500 a lot and those after it 300, 700 and 100, the candidates are 100 and then
    // 300; equal values keep their list order.
    std::vector<std::pair<double, PositionRecord>> smaller;
    for (size_t i = reached + 1; i < rest.size(); ++i) {
        const double value = CalcPositionLotValue(settings, rest[i]);
        if (DoubleLess(value, w)) smaller.emplace_back(value, rest[i]);
    }
    if (smaller.empty()) return false;
    std::stable_sort(smaller.begin(), smaller.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PositionRecord> candidates;
    for (const auto& item : smaller) candidates.push_back(item.second);
    // The replacement is planned as if the last position had not been ordered. The fresh orders
    // are gathered apart, so that each failed attempt below leaves `output` with the orders of the
    // first walk.
    const std::vector<CLOSE_ORDER> kept = CombinedClosingJoined(earlier, WithoutSecurity(output, last.SecIndex));
    std::vector<CLOSE_ORDER> fresh;
    size_t end = 0;
    if (!MakeFutOrdersByPositions(row, *futRule, options, settings, candidates, kept, end, fresh)) return false;
    if (!IsPlannedFutRiskParamOk(row, *futRule, options, settings, CombinedClosingJoined(kept, fresh))) return false;
    output = CombinedClosingJoined(WithoutSecurity(output, last.SecIndex), fresh);
    result = true;
    return true;
}

// The client's holdings after the spot records: in the rule's list order in the fixed order, else all
// of them in the host's row order. A holding without a closing price goes to the no-counter-offer list.
void AddHoldings(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                 const CLOSING_RUN_SETTINGS& settings, std::vector<PositionRecord>& records,
                 CLOSE_SKIP_LISTS& skipLists) {
    if (!options.DerivativesMarket) return;
    if (rule.PropPos == 0) {
        CollectFutHoldingsByRule(row, rule.SecOrder, options, settings, rule.UseOnlyFixedFutList != 0, records,
                                 skipLists.NoCounterOffer);
    } else if (rule.PropPos == 1 || rule.PropPos == 2) {
        FUT_CLOSE_CONTEXT context;
        AddAllFutHoldings(row, CollectClientTable9Rows(row), options, settings, context, records,
                          skipLists.NoCounterOffer);
    }
}

}  // namespace

bool IsQualifiedForClosing(const CVantrel_MarginRow& row) { return row.IsClientType5() && row.IsQualifiedClient(); }

std::pair<bool, double> CalcProportionalCloseFraction(CVantrel_MarginRow& row, double x, const CLOSE_POS_RULE& rule,
                                                      const CLOSE_RUN_OPTIONS& options,
                                                      const CLOSING_RUN_SETTINGS& settings,
                                                      const std::vector<PositionRecord>& positions,
                                                      const std::vector<CLOSE_ORDER>& earlier,
                                                      MONEY_ROW_MAP* moneyRows) {
    // A trial closing of everything, with fraction 1, gives the value a at the far end of the
    // line. It works on copies of the orders and the money rows, because the caller makes the real
    // orders from the same rows afterwards.
    std::vector<CLOSE_ORDER> all = earlier;
    MONEY_ROW_MAP copy;
    if (moneyRows) copy = *moneyRows;
    ClosePositionsByFraction(row, positions, 1, options, settings, earlier, moneyRows ? &copy : nullptr, all);
    double a = 0;
    // A failed calculation gives the same answer as no improvement: fraction 0, for which the
    // caller makes no orders.
    if (!CalcPlannedCloseValue(row, rule, &options, settings, all, a) || !IsBetterCloseValue(a, x, rule)) {
        return {false, 0};
    }
    const bool reached = !IsClosingNeeded(a, IsQualifiedForClosing(row), rule);
    // If even closing everything falls short, the fraction is 1: close all that can be closed and
    // report the target as not reached. The test for equal values also keeps the division below
    // from a zero divisor.
    if (!reached || DoubleEqual(x, a)) return {reached, 1};
    // On the line from x (nothing closed) to a (everything closed), the point where the value meets the
    // target: a deficit of 0, or the funds level the rule closes up to.
    const double target = GetCloseTarget(row, rule);
    // For a funds level of x = 20, a target of 40 and a = 100 from closing everything, f is 20 /
    // 80 = 0.25. The signs of both differences cancel, so the formula also serves a value that
    // falls towards its target. The clamp keeps f within 0 and 1.
    const double f = (target - x) / (a - x);
    return {reached, std::min(std::max(f, 0.0), 1.0)};
}

bool PlanProportionalClosing(CVantrel_MarginRow& row, double x, const CLOSE_POS_RULE& rule,
                             const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                             const std::vector<PositionRecord>& positions, const std::vector<CLOSE_ORDER>& earlier,
                             MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& output) {
    const bool qualified = IsQualifiedForClosing(row);
    if (!IsClosingNeeded(x, qualified, rule)) return true;
    const auto [reachable, f] =
        CalcProportionalCloseFraction(row, x, rule, options, settings, positions, earlier, moneyRows);
    if (f <= kDoubleTolerance) return false;
    // `output` may already hold orders on entry, so the place where the new ones start is
    // remembered; only those are added to `earlier` for the check at the end.
    const size_t first = output.size();
    ClosePositionsByFraction(row, positions, f, options, settings, earlier, moneyRows, output);
    // The orders stay in `output` although the target is out of reach: the client is closed as far
    // as possible and the result says that it was not enough.
    if (!reachable) return false;
    // The fraction comes from a straight line through two planned values; whether its orders reach the
    // target is for the host to say.
    std::vector<CLOSE_ORDER> planned = earlier;
    planned.insert(planned.end(), output.begin() + static_cast<std::ptrdiff_t>(first), output.end());
    return !IsClosingNeeded(PlannedValue(row, rule, options, settings, planned, x), qualified, rule);
}

bool HasSpotPositions(const CVantrel_MarginRow& row, const CLOSING_RUN_SETTINGS& settings) {
    const std::string firm = row.GetFirmCode();
    const std::string client = row.GetClientCode();
    const int kind = row.GetKind();
    const int depoCount = CFrontClient::GetTableRowCount(kTableSecurityPositions);
    // The walk starts at the client's first row and ends at the first row of another client or
    // firm, so it relies on a client's rows standing together. A row that cannot be read is
    // skipped and does not end the walk; a negative start means no rows. The null test on the firm
    // code has to come before the comparison with a string.
    for (int i = FindFirstDepoLimitRow(row); i >= 0 && i < depoCount; ++i) {
        HOST_DEPO_POS_ROW depo = {};
        if (!CFrontClient::GetClientPosRow(i, &depo)) continue;
        if (RowText(depo.clientCode) != client || !depo.firmCode || firm != depo.firmCode) break;
        if (depo.limitKind == kind && !DoubleEqualPrec(CalcHostDepoPosition(depo), 0, 8)) return true;
    }
    const int moneyCount = CFrontClient::GetTableRowCount(kTableMoneyPositions);
    for (int i = FindFirstMoneyLimitRow(row); i >= 0 && i < moneyCount; ++i) {
        HOST_MONEY_POS_ROW money = {};
        if (!CFrontClient::GetMoneyPosRow(i, &money)) continue;
        if (RowText(money.clientCode) != client || !money.firmCode || firm != money.firmCode) break;
        // Rows of another limit kind and zero balances are passed over without ending the walk,
        // since a later row of the same client may still count.
        if (money.limitKind != kind || DoubleEqual(CalcHostMoneyPosition(row.GetClientType(), money), 0)) continue;
        if (settings.fxMarket.FindCurrency(RowText(money.currency).c_str())) return true;
    }
    return false;
}

bool PlanSpotThenFutures(CVantrel_MarginRow& row, double x, const CLOSE_POS_RULE& rule, const CLOSE_POS_RULE* futRule,
                         const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                         const std::vector<PositionRecord>& positions, const std::vector<CLOSE_ORDER>& earlier,
                         MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& output) {
    // Taken before the walk, which may change the caller's rows. The refinement below starts its
    // trials from this earlier state.
    MONEY_ROW_MAP saved;
    if (moneyRows) saved = *moneyRows;
    auto stop = positions.cbegin();
    std::unique_ptr<PositionRecord> remainder;
    // A failed calculation ends the plan with the orders decided before it; nothing more is decided on it.
    if (!ClosePositionsUpToTarget(row, x, rule, options, settings, positions, earlier, moneyRows, output, stop,
                                  remainder)) {
        return false;
    }
    const bool qualified = IsQualifiedForClosing(row);
    // The value that the walk itself achieves. It is the yardstick for the replacements below and
    // decides the result when none of them is taken.
    const double v = PlannedValue(row, rule, options, settings, CombinedClosingJoined(earlier, output), x);
    bool minimumVolume = rule.PropPos == 2;

    bool result = false;
    if (ContinueOnDerivatives(row, rule, futRule, options, settings, positions, stop, remainder.get(), earlier, output,
                              minimumVolume, result)) {
        return result;
    }

    // Minimum volume: the orders of the position where the walk stopped are taken out, and each
    // later position is tried alone in its place. If the walk ran to the end of the list, there is
    // nothing to replace.
    if (minimumVolume && stop != positions.cend()) {
        const std::vector<CLOSE_ORDER> kept = CombinedClosingJoined(earlier, WithoutSecurity(output, stop->SecIndex));
        const PositionRecord* best = nullptr;
        double bestValue = 0;
        for (auto p = stop + 1; p != positions.cend(); ++p) {
            // Each candidate gets a fresh copy, so that money used in one trial is not missing in
            // the next.
            MONEY_ROW_MAP copy = saved;
            const std::vector<CLOSE_ORDER> alone =
                CloseAlone(row, x, rule, options, settings, *p, kept, moneyRows ? &copy : nullptr);
            double u = 0;
            if (!CalcPlannedCloseValue(row, rule, &options, settings, CombinedClosingJoined(kept, alone), u)) continue;
            // A replacement has to reach the target without a better value than the walk's own.
            // Where higher is better, with a target of 100 and v = 130, the values 95 and 140 are
            // rejected, and of 110 and 120 the second is taken.
            if (IsClosingNeeded(u, qualified, rule) || IsBetterCloseValue(u, v, rule)) continue;
            if (!best || IsBetterCloseValue(u, bestValue, rule)) {
                best = &*p;
                bestValue = u;
            }
        }
        if (best) {
            // The trials kept no orders, so the winner is planned once more, this time on `saved`
            // itself, to have its effect on the money rows as well. It is checked again before it
            // replaces anything.
            const std::vector<CLOSE_ORDER> alone =
                CloseAlone(row, x, rule, options, settings, *best, kept, moneyRows ? &saved : nullptr);
            double u = 0;
            if (CalcPlannedCloseValue(row, rule, &options, settings, CombinedClosingJoined(kept, alone), u) &&
                !IsClosingNeeded(u, qualified, rule) && !IsBetterCloseValue(u, v, rule)) {
                output = CombinedClosingJoined(WithoutSecurity(output, stop->SecIndex), alone);
                if (moneyRows) {
                    // The caller's rows were changed by the walk whose orders have just been
                    // replaced, so they are overwritten with the state that belongs to the new
                    // plan.
                    for (const auto& entry : saved) (*moneyRows)[entry.first] = entry.second;
                }
                return true;
            }
        }
    }
    return !IsClosingNeeded(v, qualified, rule);
}

bool PlanMixedClientClosing(CVantrel_MarginRow& row, bool skipSpot, const CLOSE_POS_RULE& rule,
                            const CLOSE_POS_RULE* futRule, const CLOSE_RUN_OPTIONS& options,
                            const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlier,
                            std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool* needed) {
    const double x = GetCloseValue(row, rule);
    const bool qualified = IsQualifiedForClosing(row);
    // With a derivatives rule its own check answers whether closing is needed; otherwise the
    // control value does. The answer is only reported through `needed` and does not stop the
    // planning below.
    const bool short_ = futRule ? FutRuleNeedsClosing(row, *futRule, options, settings, earlier)
                                : IsClosingNeeded(x, qualified, rule);
    if (needed) *needed = short_;

    std::vector<PositionRecord> positions;
    if (!skipSpot) PlanClientMoneyClosing(row, rule, options, settings, nullptr, std::nullopt, positions, skipLists);
    output.reserve(output.size() + positions.size());
    AddHoldings(row, rule, options, settings, positions, skipLists);
    if (positions.empty()) return false;
    // Sorting has to wait until both kinds of records are in the list, because the plans take
    // positions in this order.
    SortPlanCandidates(positions, rule, settings);

    // `money` points to this local map, which therefore has to live until the plan returns.
    // Without the option the pointer stays null and the plans make no copies of money rows.
    MONEY_ROW_MAP rows;
    MONEY_ROW_MAP* money = nullptr;
    if (options.CloseLongWithFx) {
        rows = CollectClientMoneyAssets(row, row.GetTag(), row.GetKind());
        money = &rows;
    }
    switch (rule.PropPos) {
        case 1: return PlanProportionalClosing(row, x, rule, options, settings, positions, earlier, money, output);
        case 0:
        case 2:
            // Modes 0 and 2 share the walk; only 2 goes on to look for a smaller replacement. A
            // null derivatives rule switches the continuation on holdings off, which happens
            // unless both the option and the setting allow it.
            return PlanSpotThenFutures(
                row, x, rule, options.DerivativesMarket && settings.closeFuturesByFutRiskParams ? futRule : nullptr,
                options, settings, positions, earlier, money, output);
        default: return false;
    }
}
