// The position rollover engine: one run from its parameters to the order pairs, the entry points the
// margin rollover builds its money debtors' orders with. With the first-run flag set and the terminal
// connected a run ends with entry 246. It shows no window: it asks through the ports its parameters
// carry (ROLLOVER_PARAMS::SetPorts). It reads the settings its parameters carry
// (ROLLOVER_PARAMS::SetSettings), which its caller takes when the run starts.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "rollover/common/rollover_sides.h"

bool RunPositionRollover(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, ROLLOVER_RESULT& result);

// What the order groups of one margin-rollover stage share: the donors with what they still hold, the
// clients' cash entries and whether the user was told of short donors.
struct ROLLOVER_ORDERS_STATE {
    DONOR_ASSETS_LIST donors;
    ROLLOVER_CASH_ENTRIES cashEntries;
    bool donorsShortWarned = false;
    bool shortfallBoxShown = false;
};

// The donor check before the first group: the donors' assets go into the state. False when the user
// stops at the question about donors without positions.
bool CheckDonorPositions(const ROLLOVER_PARAMS& params, HWND owner, const ROLLOVER_CLIENT_ROWS& donorRows,
                         const char* tag, ROLLOVER_ORDERS_STATE& state);
// The pairs of one class group for the clients short of money. The clients' cash left uncovered is
// reported after the last group (`moreGroups` false). False when the user stopped in a question.
bool BuildRolloverOrders(HWND owner, const ROLLOVER_PARAMS& params, bool moreGroups,
                         const ROLLOVER_CLIENT_ORDERS& orders, const std::set<std::string>& classes,
                         ROLLOVER_CLIENT_ROWS& clients, ROLLOVER_ORDERS_STATE& state, ROLLOVER_VOLUMES* volumes,
                         ROLLOVER_RESULT& result);
