// The leverage test of a client for a rollover and the settle code of a REPO order.
#include "rollover/common/rollover_leverage.h"

#include <cstdio>

#include "framework/support/numbers.h"
#include "model/margin_row.h"
#include "records/leverage_filter.h"
#include "records/rollover_kinds.h"
#include "settings/leverage_filters.h"

namespace {
constexpr int kMarginalLeverageSlot = 5;
constexpr int kFxLeverageSlot = 6;

// The slot's filter when it is set; null otherwise (asking the settings for an unset slot would make one).
const CVantrel_LeverageFilter* SetLeverageFilter(int slot) {
    return CVantrel_LeverageFilters::HasLeverageFilter(slot) ? CVantrel_LeverageFilters::GetLeverageFilter(slot)
                                                             : nullptr;
}
}  // namespace

const CVantrel_LeverageFilter* MarginRolloverLeverageFilter() { return SetLeverageFilter(kMarginalLeverageSlot); }

bool HasLeverage(const CVantrel_MarginRowBasic& row, int mode) {
    const int slot = mode == rmFx ? kFxLeverageSlot : kMarginalLeverageSlot;
    return HasLeverage(row, mode, mode == rmMarginalOtc ? nullptr : SetLeverageFilter(slot));
}

bool HasLeverage(const CVantrel_MarginRowBasic& row, int mode, const CVantrel_LeverageFilter* filter) {
    const double leverage = row.GetLeverage();
    const bool none = leverage == kMarginNoValue;
    const bool positive = !none && DoubleGreaterPrec(leverage, 0, 2);
    const bool filtered = filter && filter->IsActive();
    switch (mode) {
        case rmMarginal:
            if (!filtered) return none || positive;
            return !none && filter->Accept(leverage);
        case rmMarginalOtc: return none || positive;
        case rmFx:
            if (!filtered) return true;
            return !none && filter->Accept(leverage);
        default: return false;
    }
}

std::string MakeSettleCode(int orderKind, int term) {
    if (const char* fixed = OrderKindFacts(orderKind).fixedSettleCode) return fixed;
    char code[16];
    snprintf(code, sizeof code, "R%.2d", term);
    return code;
}
