/*
 * Keeps one process-wide table of engine entry points and forwards each run to it, so a run can
 * succeed only after its engine has been installed.
 */
#include "core/rollover_engines.h"

namespace {
ROLLOVER_ENGINES g_engines = {};
}

// Replaces the whole table, so a null member also removes an engine installed earlier.
void SetRolloverEngines(const ROLLOVER_ENGINES& engines) { g_engines = engines; }
const ROLLOVER_ENGINES& GetRolloverEngines() { return g_engines; }

bool RunPositionRollover(HWND owner, const ROLLOVER_PARAMS& params, bool firstRun, ROLLOVER_RESULT& result) {
    // A missing engine gives false and leaves the result untouched.
    return g_engines.runPositionRollover && g_engines.runPositionRollover(owner, params, firstRun, result);
}

bool RunMarginalRollover(HWND owner, CVantrel_Settings* settings, const std::set<FIRM_CLIENT_TAG>& clients,
                         MARGIN_ORDER_PAIRS& pairs, MARGIN_BALANCES& balances) {
    return g_engines.runMarginalRollover && g_engines.runMarginalRollover(owner, settings, clients, pairs, balances);
}

bool RunMovePositionsDialog(ROLLOVER_PARAMS& params, const std::set<FIRM_CLIENT_TAG>& clients) {
    return g_engines.movePositionsDialog && g_engines.movePositionsDialog(params, clients);
}
