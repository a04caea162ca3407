// The position rollover engine: one run from its parameters to the order pairs (the margin rollover
// builds its money debtors' orders through the sides, rollover/common/rollover_sides.h). With the
// first-run flag set and the terminal connected a run ends with entry 246. It shows no window: it asks
// through the ports its parameters carry (ROLLOVER_PARAMS::SetPorts). It reads the settings its
// parameters carry (ROLLOVER_PARAMS::SetSettings), which its caller takes when the run starts.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "rollover/common/rollover_sides.h"

bool RunPositionRollover(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, ROLLOVER_RESULT& result);
