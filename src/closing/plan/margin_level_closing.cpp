#include "closing/plan/margin_level_closing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "closing/plan/fraction_closing.h"
#include "closing/plan/position_order.h"
#include "closing/plan/stock_closing.h"
#include "framework/host/host_records.h"
#include "framework/support/numbers.h"
#include "model/lots.h"
#include "model/positions.h"
#include "records/settings_records.h"

namespace {

// A level no target is below: what a calculation that failed stands for, so that nothing is decided
// to be enough on it.
constexpr double kFailedLevel = -1e50;

// The planned levels of one search, remembered by the content of the planned orders: bisections come
// back to order sets they have already valued, and every value costs the host a calculation.
class LevelSearch {
public:
    LevelSearch(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                const MONEY_ROW_MAP* moneyRows)
        : m_handle(row, settings.store), m_row(row), m_options(options), m_settings(settings), m_money(moneyRows) {}

    // The orders that close the fraction of each position, booked against a fresh copy of the money rows.
    std::vector<CLOSE_ORDER> Orders(double fraction, const std::vector<PositionRecord>& positions) {
        MONEY_ROW_MAP copy;
        if (m_money) copy = *m_money;
        std::vector<CLOSE_ORDER> orders;
        ClosePositionsByFraction(m_row, positions, fraction, m_options, m_settings, {}, m_money ? &copy : nullptr,
                                 orders);
        return orders;
    }

    double Level(const std::vector<CLOSE_ORDER>& orders) {
        std::string key;
        for (const CLOSE_ORDER& order : orders) {
            key += std::to_string(order.SecIndex) + (order.Sell ? "s" : "b") + std::to_string(order.RawQty) + ";";
        }
        const auto found = m_levels.find(key);
        if (found != m_levels.end()) return found->second;
        double level = 0;
        if (!m_handle.CalcMarginLevelByOrders(m_options, m_settings, orders, level)) return kFailedLevel;
        m_levels.emplace(key, level);
        return level;
    }

private:
    MarginalCalcHandle m_handle;
    CVantrel_MarginRow& m_row;
    const CLOSE_RUN_OPTIONS& m_options;
    const CLOSING_RUN_SETTINGS& m_settings;
    const MONEY_ROW_MAP* m_money;
    std::unordered_map<std::string, double> m_levels;
};

std::vector<PositionRecord> With(std::vector<PositionRecord> chosen, const PositionRecord& position) {
    chosen.push_back(position);
    return chosen;
}

PositionRecord PartOf(const PositionRecord& position, int64_t units) {
    const double quantity = static_cast<double>(units);
    return PositionRecord(position, position.IsLong() ? quantity : -quantity);
}

// The smallest part (as a fraction of the position) that brings the level of the chosen records and that
// part to the target; `wholeOrders` are the orders of the whole position, whose level reaches it.
double FindPartForTarget(LevelSearch& search, const CLOSING_RUN_SETTINGS& settings,
                         const std::vector<PositionRecord>& chosen, const PositionRecord& position, double target,
                         const std::vector<CLOSE_ORDER>& wholeOrders) {
    double f = 0.5, hi = 1, lo = 0;
    std::vector<CLOSE_ORDER> ordersHi = wholeOrders, ordersLo;
    while (f > 0 && f <= 1) {
        int64_t units = 0;
        QtyForFraction(settings, position, f, &units);
        if (units == 0) {
            f = 0;
            break;
        }
        const std::vector<CLOSE_ORDER> orders = search.Orders(1, With(chosen, PartOf(position, units)));
        if (SamePlannedOrders(orders, ordersHi)) break;
        if (SamePlannedOrders(orders, ordersLo)) {
            f = hi;
            break;
        }
        if (DoubleLess(search.Level(orders), target)) {
            lo = f;
            ordersLo = orders;
        } else {
            hi = f;
            ordersHi = orders;
        }
        if (DoubleEqual(hi, lo)) break;
        f = lo + (hi - lo) / 2;
    }
    return f;
}

// The position in whole lots of its security (contracts for a holding), rounded up.
int64_t LotsOf(const PositionRecord& position) {
    double lot = 1;
    if (position.Kind != kPositionHolding) {
        SEC_INFO security;
        if (security.Load(position.SecIndex, false) && security.lotSize >= 1) lot = security.lotSize;
    }
    return static_cast<int64_t>(UnitsUp(std::fabs(position.GetQty()) / lot));
}

MONEY_ROW_MAP* MarginLevelClosingCollectMoneyRows(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options, MONEY_ROW_MAP& rows) {
    if (!options.CloseLongWithFx) return nullptr;
    rows = CollectClientMoneyAssets(row, row.GetTag(), row.GetKind());
    return &rows;
}

bool Dispatch(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
              const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& records, double target,
              const std::vector<CLOSE_ORDER>& earlier, std::vector<CLOSE_ORDER>& output) {
    MONEY_ROW_MAP rows;
    MONEY_ROW_MAP* money = MarginLevelClosingCollectMoneyRows(row, options, rows);
    switch (rule.PropPos) {
        case 0: return CloseGreedyByMarginLevel(row, options, settings, records, target, earlier, money, output);
        case 1:
            return CloseProportionallyByMarginLevel(row, options, settings, records, target, earlier, money, output);
        default: return false;
    }
}

}  // namespace

double GetMarginLevelTarget(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                            const CLOSING_RUN_SETTINGS& settings) {
    // A rule without a level of its own for qualified clients closes them up to its reserve, as every
    // other target does: an unset level (1e50) would close every position that helps, whole.
    const bool qualified = settings.useQualClients && row.IsQualifiedClient();
    return qualified && rule.QualClient != kNotSetValue ? rule.QualClient : rule.Reserve;
}

double FindCloseFractionForMarginLevel(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                                       const CLOSING_RUN_SETTINGS& settings,
                                       const std::vector<PositionRecord>& positions, double target,
                                       MONEY_ROW_MAP* moneyRows, bool& found) {
    LevelSearch search(row, options, settings, moneyRows);
    const auto reaches = [&](double f) { return !DoubleLess(search.Level(search.Orders(f, positions)), target); };
    // Closing everything first: when even that falls short, everything is what can be done.
    found = reaches(1);
    if (!found) return 1;
    // A fraction between two whole lots of the largest position changes none of its orders, so the
    // search runs over those lots: the fewest k (the fraction k / lots) whose orders reach the target.
    // Bisecting the fraction itself until the orders repeat costs a calculation more now and then,
    // where the positions' roundings to their own lots fall between the halves.
    int64_t lots = 1;
    for (const PositionRecord& position : positions) lots = std::max(lots, LotsOf(position));
    int64_t below = 0, reaching = lots;
    while (reaching - below > 1) {
        const int64_t middle = below + (reaching - below) / 2;
        if (reaches(static_cast<double>(middle) / static_cast<double>(lots))) {
            reaching = middle;
        } else {
            below = middle;
        }
    }
    return static_cast<double>(reaching) / static_cast<double>(lots);
}

bool CloseProportionallyByMarginLevel(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                                      const CLOSING_RUN_SETTINGS& settings,
                                      const std::vector<PositionRecord>& positions, double target,
                                      const std::vector<CLOSE_ORDER>& earlier, MONEY_ROW_MAP* moneyRows,
                                      std::vector<CLOSE_ORDER>& output) {
    bool found = false;
    const double f = FindCloseFractionForMarginLevel(row, options, settings, positions, target, moneyRows, found);
    if (f > 0) ClosePositionsByFraction(row, positions, f, options, settings, earlier, moneyRows, output);
    return found;
}

bool CloseGreedyByMarginLevel(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                              const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& positions,
                              double target, const std::vector<CLOSE_ORDER>& earlier, MONEY_ROW_MAP* moneyRows,
                              std::vector<CLOSE_ORDER>& output) {
    std::vector<PositionRecord> chosen;
    double final = 0;
    {
        LevelSearch search(row, options, settings, moneyRows);
        double best = row.GetSpotMargin();
        for (const PositionRecord& position : positions) {
            const std::vector<CLOSE_ORDER> whole = search.Orders(1, With(chosen, position));
            const double level = search.Level(whole);
            if (!DoubleGreater(level, best)) continue;
            best = level;
            if (DoubleLess(level, target)) {
                chosen.push_back(position);
                continue;
            }
            const double f = FindPartForTarget(search, settings, chosen, position, target, whole);
            if (f <= 0) continue;
            int64_t units = 0;
            QtyForFraction(settings, position, f, &units);
            if (units == 0) continue;
            chosen.push_back(PartOf(position, units));
            // The part reaches the target: a later position would only sell more than is needed.
            if (!DoubleLess(search.Level(search.Orders(1, chosen)), target)) break;
        }
        final = search.Level(search.Orders(1, chosen));
    }
    ClosePositionsByFraction(row, chosen, 1, options, settings, earlier, moneyRows, output);
    return !DoubleLess(final, target);
}

bool PlanClientClosingByMarginLevel(CVantrel_MarginRow& row, bool skip, const CLOSE_POS_RULE& rule,
                                    const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                    const std::vector<CLOSE_ORDER>& earlier,
                                    std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool* needed) {
    if (skip) return true;
    const double target = GetMarginLevelTarget(row, rule, settings);
    const bool below = DoubleLess(row.GetSpotMargin(), target);
    if (needed) *needed = below;
    if (!below) return true;
    std::vector<PositionRecord> records;
    CollectStockPositions(row, options, settings, nullptr, std::nullopt, records, skipLists);
    output.reserve(output.size() + records.size());
    if (records.empty()) return false;
    SortPositionsForClosing(records, rule, settings);
    return Dispatch(row, rule, options, settings, records, target, earlier, output);
}

bool PlanSharedClosingByMarginLevel(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                                    const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_POS_RULE& rule,
                                    const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                    const std::vector<CLOSE_ORDER>& earlier,
                                    std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool* needed) {
    const double target = GetMarginLevelTarget(row, rule, settings);
    if (!DoubleLess(row.GetSpotMargin(), target)) return true;
    if (needed) *needed = true;
    std::vector<PositionRecord> records;
    BuildSubbrokerPositionRecords(row, selected, subclients, options, settings, rule, std::nullopt, records,
                                  skipLists);
    return Dispatch(row, rule, options, settings, records, target, earlier, output);
}
