#include "closing/plan/position_order.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "closing/plan/class_lookup.h"
#include "closing/orders/close_price.h"
#include "framework/support/numbers.h"

namespace {

// Derivatives on one base-asset entry: equal deposits (LotPrice) go by SortKey (the expiry) alone. The
// larger-volume preference for unequal deposits cannot be kept pairwise together with it (three
// holdings can form a cycle), so unequal deposits go by the deposit, the larger first, which is the
// larger volume whenever the quantities are equal; the volume only breaks the remaining ties.
bool HoldingBefore(const PositionRecord& x, const PositionRecord& y) {
    // Deposits equal within 1e-8 are one class; grouping on the grid keeps the classes transitive.
    const long long depositX = std::llround(x.LotPrice * 1e8), depositY = std::llround(y.LotPrice * 1e8);
    if (depositX != depositY) return depositX > depositY;
    if (x.SortKey != y.SortKey) return x.SortKey < y.SortKey;
    return x.LotPrice * static_cast<double>(x.GetQtyHeld()) > y.LotPrice * static_cast<double>(y.GetQtyHeld());
}

bool FixedOrderBefore(const CLOSE_POS_RULE& rule, const PositionRecord& x, const PositionRecord& y) {
    const auto& list = rule.SecOrder;
    const auto entryX = FindRuleInstrumentOfPosition(x, list);
    const auto entryY = FindRuleInstrumentOfPosition(y, list);
    if (entryX != list.end() && entryX == entryY && entryX->isBaseAsset) return HoldingBefore(x, y);
    return (entryX - list.begin()) < (entryY - list.begin());
}

}  // namespace

bool ClosingPositionBefore(const CLOSE_POS_RULE& rule, const CLOSING_RUN_SETTINGS& settings, const PositionRecord& x,
                           const PositionRecord& y) {
    if (rule.CloseOrder == 0 || rule.CloseOrder == 1) {
        if (x.IsLong() != y.IsLong()) return rule.CloseOrder == 0 ? x.IsLong() : y.IsLong();
    }
    switch (rule.PropPos) {
        case 0: return FixedOrderBefore(rule, x, y);
        case 2: return DoubleGreater(CalcPositionLotValue(settings, x), CalcPositionLotValue(settings, y));
        default: return false;
    }
}

bool LargerPositionBefore(const PositionRecord& x, const PositionRecord& y) {
    if (x.Kind == kPositionHolding) return false;
    // A holding after everything else is what "never first" means for a sort: it is the larger end.
    if (y.Kind == kPositionHolding) return true;
    return std::fabs(x.GetQty()) > std::fabs(y.GetQty());
}

void SortPositionsForClosing(std::vector<PositionRecord>& positions, const CLOSE_POS_RULE& rule,
                             const CLOSING_RUN_SETTINGS& settings) {
    if (rule.CloseOrder == 2 && rule.PropPos == 1) return;
    std::stable_sort(positions.begin(), positions.end(),
                     [&rule, &settings](const PositionRecord& x, const PositionRecord& y) {
                         return ClosingPositionBefore(rule, settings, x, y);
                     });
}

void SortSubclientPositions(std::vector<PositionRecord>& positions) {
    std::stable_sort(positions.begin(), positions.end(), LargerPositionBefore);
}
