// Where the module's core meets the rollover engines. The engines install their entry points when
// they are part of the build; until then every run reports failure and values are 0, so no order is
// made or valued on a guess.
#pragma once

#include <windows.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "store/move_order.h"
#include "records/client_keys.h"
#include "rollover/position/rollover_params.h"

class CVantrel_Settings;

// What a position or FX run hands over: groups of pairs, taken in list order.
using ROLLOVER_RESULT = std::list<std::list<MOVE_ORDER_PAIR>>;
// What a margin run hands over: pairs of heap orders (the store takes them) and balance rows by key.
using MARGIN_ORDER_PAIRS = std::list<std::pair<CVantrel_MoveOrder*, CVantrel_MoveOrder*>>;
using MARGIN_BALANCES = std::map<std::string, MARGINAL_ROLLOVER_BALANCE*>;

struct ROLLOVER_ENGINES {
    // The position rollover; with `firstRun` set and the terminal connected it ends with entry 246.
    bool (*runPositionRollover)(HWND owner, const ROLLOVER_PARAMS& params, bool firstRun, ROLLOVER_RESULT& result);
    // The position rollover dialog; true when confirmed.
    bool (*movePositionsDialog)(ROLLOVER_PARAMS& params, const std::set<FIRM_CLIENT_TAG>& clients);
    // The margin rollover.
    bool (*runMarginalRollover)(HWND owner, CVantrel_Settings* settings, const std::set<FIRM_CLIENT_TAG>& clients,
                                MARGIN_ORDER_PAIRS& pairs, MARGIN_BALANCES& balances);
};

// Installs the engines' entry points (null members: that engine is missing).
void SetRolloverEngines(const ROLLOVER_ENGINES& engines);
const ROLLOVER_ENGINES& GetRolloverEngines();

bool RunPositionRollover(HWND owner, const ROLLOVER_PARAMS& params, bool firstRun, ROLLOVER_RESULT& result);
bool RunMarginalRollover(HWND owner, CVantrel_Settings* settings, const std::set<FIRM_CLIENT_TAG>& clients,
                         MARGIN_ORDER_PAIRS& pairs, MARGIN_BALANCES& balances);
bool RunMovePositionsDialog(ROLLOVER_PARAMS& params, const std::set<FIRM_CLIENT_TAG>& clients);
