// The margin rollover's settings as a run takes them, and the leverage test as the settings stand.
#include "rollover/margin/marginal_rollover.h"

#include "framework/support/settings.h"
#include "settings/file_only_values.h"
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

MARGIN_ROLLOVER_SETTINGS MARGIN_ROLLOVER_SETTINGS::FromSettings() {
    MARGIN_ROLLOVER_SETTINGS taken;
    taken.phase1 = ROLLOVER_KIND_SETTINGS::FromSettings(kRolloverMarginPhase1);
    taken.phase2 = ROLLOVER_KIND_SETTINGS::FromSettings(kRolloverMarginPhase2);
    taken.phase1Rates = REPO_RATE_SETTINGS::FromSettings(kRolloverMarginPhase1);
    taken.phase2Rates = REPO_RATE_SETTINGS::FromSettings(kRolloverMarginPhase2);
    taken.moneyDebtStage = std::make_shared<const POSITION_ROLLOVER_SETTINGS>(POSITION_ROLLOVER_SETTINGS::FromSettings(kRolloverMarginPhase1));
    if (const CVantrel_LeverageFilter* filter = SetLeverageFilter(kMarginalLeverageSlot)) taken.leverageFilter = *filter;
    taken.offlineMode = CVantrel_FileOnlyValues::GetOfflineMode();
    if (const char* cross = CSettings::GetCurrencyForCrossRate()) taken.currencyForCrossRate = cross;
    return taken;
}

bool HasLeverage(const CVantrel_MarginRowBasic& row, int mode) {
    const int slot = mode == rmFx ? kFxLeverageSlot : kMarginalLeverageSlot;
    return HasLeverage(row, mode, mode == rmMarginalOtc ? nullptr : SetLeverageFilter(slot));
}
