// The margin rollover's settings as a run takes them.
#include "rollover/margin/marginal_rollover.h"

#include "framework/support/settings.h"
#include "rollover/common/rollover_leverage.h"
#include "settings/file_only_values.h"

// Gathers the settings of both margin phases, the leverage filter, the offline mode and the
// cross-rate currency into one object that is returned by value; a null filter or currency leaves
// that field as its default construction made it.
MARGIN_ROLLOVER_SETTINGS MARGIN_ROLLOVER_SETTINGS::FromSettings() {
    MARGIN_ROLLOVER_SETTINGS taken;
    taken.phase1 = ROLLOVER_KIND_SETTINGS::FromSettings(kRolloverMarginPhase1);
    taken.phase2 = ROLLOVER_KIND_SETTINGS::FromSettings(kRolloverMarginPhase2);
    taken.phase1Rates = REPO_RATE_SETTINGS::FromSettings(kRolloverMarginPhase1);
    taken.phase2Rates = REPO_RATE_SETTINGS::FromSettings(kRolloverMarginPhase2);
    // Built from phase 1's settings only; copies of the shared pointer refer to this one const
    // object.
    taken.moneyDebtStage = std::make_shared<const POSITION_ROLLOVER_SETTINGS>(POSITION_ROLLOVER_SETTINGS::FromSettings(kRolloverMarginPhase1));
    // Assigns from the filter itself, not its address.
    if (const CVantrel_LeverageFilter* filter = MarginRolloverLeverageFilter()) taken.leverageFilter = *filter;
    taken.offlineMode = CVantrel_FileOnlyValues::GetOfflineMode();
    if (const char* cross = CSettings::GetCurrencyForCrossRate()) taken.currencyForCrossRate = cross;
    return taken;
}
