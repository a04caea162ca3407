/*
 * Ranks positions for closing by side first, then by lot value or by place in the rule's list, as
 * PropPos says. A pairwise test compares two records on their own; the list sort first gathers
 * keys over all records, then orders indexes by them and rebuilds the vector. Inside a base-asset
 * entry the sort ranks whole deposit groups by their largest volume, which two records alone
 * cannot show, so the two can order the same pair differently.
 */
#include "closing/plan/plan_candidates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "closing/plan/class_lookup.h"
#include "closing/orders/close_price.h"
#include "framework/support/numbers.h"

namespace {

// Deposits equal within 1e-8 are one class; grouping on the grid keeps the classes transitive.
double OnGrid(double v) { return std::floor(v * 1e8 + 0.5); }
// A count of 1e-8 steps, so 12.5 becomes 1250000000 and classes can be compared with == and used
// in map keys.
double DepositClass(const PositionRecord& p) { return OnGrid(p.LotPrice); }
double Volume(const PositionRecord& p) { return p.LotPrice * static_cast<double>(p.GetQtyHeld()); }

// 0: neither decides, -1: a first, 1: b first.
int SideOrder(const PositionRecord& a, const PositionRecord& b, const CLOSE_POS_RULE& rule) {
    if ((rule.CloseOrder != 0 && rule.CloseOrder != 1) || a.IsLong() == b.IsLong()) return 0;
    const bool aFirst = rule.CloseOrder == 0 ? a.IsLong() : b.IsLong();
    return aFirst ? -1 : 1;
}

}  // namespace

bool PlanCandidateLess(const PositionRecord& a, const PositionRecord& b, const CLOSE_POS_RULE& rule,
                       const CLOSING_RUN_SETTINGS& settings) {
    if (const int side = SideOrder(a, b, rule)) return side < 0;
    if (rule.PropPos == 1 || rule.PropPos == 2) {
        return DoubleGreater(CalcPositionLotValue(settings, a), CalcPositionLotValue(settings, b));
    }
    if (rule.PropPos != 0) return false;
    const auto& list = rule.SecOrder;
    const auto ea = FindRuleInstrumentOfPosition(a, list);
    const auto eb = FindRuleInstrumentOfPosition(b, list);
    // The end test comes first because an unlisted position has no entry to dereference.
    if (ea != list.end() && ea == eb && ea->isBaseAsset) {
        if (DepositClass(a) == DepositClass(b) && a.SortKey != b.SortKey) return a.SortKey < b.SortKey;
        return Volume(a) > Volume(b);
    }
    // An unlisted position gets the list's length as its place and so goes after the listed ones.
    return (ea - list.begin()) < (eb - list.begin());
}

void SortPlanCandidates(std::vector<PositionRecord>& positions, const CLOSE_POS_RULE& rule,
                        const CLOSING_RUN_SETTINGS& settings) {
    const size_t count = positions.size();
    const auto& list = rule.SecOrder;
    std::vector<size_t> place(count);
    // Within a base-asset entry: the group's rank key (its largest volume), then the expiry, the volume.
    std::vector<double> groupVolume(count, 0);
    std::vector<double> depositClass(count, 0);
    std::vector<bool> grouped(count, false);
    if (rule.PropPos == 0) {
        // Keyed by entry and deposit class but not by side, so long and short records of a class
        // share one largest volume.
        std::map<std::pair<size_t, double>, double> largest;
        for (size_t i = 0; i < count; ++i) {
            const auto entry = FindRuleInstrumentOfPosition(positions[i], list);
            place[i] = static_cast<size_t>(entry - list.begin());
            if (entry == list.end() || !entry->isBaseAsset) continue;
            grouped[i] = true;
            depositClass[i] = DepositClass(positions[i]);
            const auto key = std::make_pair(place[i], depositClass[i]);
            const auto found = largest.find(key);
            const double volume = Volume(positions[i]);
            if (found == largest.end() || volume > found->second) largest[key] = volume;
        }
        // A second pass, since a group's largest volume is known only after all its records were
        // seen.
        for (size_t i = 0; i < count; ++i) {
            if (grouped[i]) groupVolume[i] = largest[{place[i], depositClass[i]}];
        }
    }
    std::vector<double> lotValue(count, 0);
    if (rule.PropPos == 1 || rule.PropPos == 2) {
        for (size_t i = 0; i < count; ++i) lotValue[i] = CalcPositionLotValue(settings, positions[i]);
    }

    const auto less = [&](size_t i, size_t j) {
        const PositionRecord& a = positions[i];
        const PositionRecord& b = positions[j];
        if (const int side = SideOrder(a, b, rule)) return side < 0;
        if (rule.PropPos == 1 || rule.PropPos == 2) {
            // Lot values within 1e-8 of each other are one class, on the same grid as deposits.
            return OnGrid(lotValue[i]) > OnGrid(lotValue[j]);
        }
        if (rule.PropPos != 0) return false;
        if (place[i] != place[j]) return place[i] < place[j];
        if (!grouped[i]) return false;
        // On one side, with volumes 500 and 20 at one deposit and 300 at another, the order is
        // 500, 20, 300: the 20 ranks by its group's 500.
        if (groupVolume[i] != groupVolume[j]) return groupVolume[i] > groupVolume[j];
        // Keeps two groups of equal volume apart; otherwise their records would mix by SortKey.
        if (depositClass[i] != depositClass[j]) return depositClass[i] > depositClass[j];
        if (a.SortKey != b.SortKey) return a.SortKey < b.SortKey;
        return Volume(a) > Volume(b);
    };
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The comparison reads records by index, so they must not move until this is done; ties keep
    // their incoming order.
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<PositionRecord> sorted;
    sorted.reserve(count);
    for (size_t i : order) sorted.push_back(positions[i]);
    positions.swap(sorted);
}
