// What a rollover run needs from above it: the module's store, asking the user, a security's price
// entered by hand, the export's file, the wait for a sent group, telling the tables about a changed
// order, and the run the position rollover's timer starts. The module makes one record from its store,
// its dialogs and the terminal when it starts and hands it to every run and to the orders' windows; a
// test makes the ports it needs. A port left empty answers as a refusal: without a store no order is
// stored, sent, found or deleted; no question is shown (the refused answer stands), no price or file is
// chosen, nothing waits, no table hears.
#pragma once

#include <windows.h>

#include <functional>
#include <list>
#include <set>
#include <string>

#include "store/move_order.h"
#include "rollover/common/rollover_questions.h"

class CVantrel_StorageController;
class ROLLOVER_PARAMS;
struct SEC_INFO;

// Table notification kinds: 1 the move-order tables (position family), 3 the margin rollover window.
constexpr int kNotifyMoveOrders = 1;
constexpr int kNotifyMarginOrders = 3;

// How the second group waits for the first: `wait` holds the sending until the host has finished with
// the awaited orders (1: the second group goes; anything else: it stays prepared), `orderDone` hears
// of each order that reached a final state meanwhile. Without `wait` nothing waits and the second group
// stays prepared, as a cancelled wait leaves it.
struct ROLLOVER_ORDERS_WAIT {
    std::function<int(const std::set<int>& awaited)> wait;
    std::function<void(int number)> orderDone;
};

// The run the position rollover's timer starts (and its checking run before it): null runs the engine
// on the settings as they stand when it starts; a test stands its own in. The result is the run's groups
// of pairs (ROLLOVER_RESULT).
using POSITION_ROLLOVER_RUN = bool (*)(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass,
                                       std::list<std::list<MOVE_ORDER_PAIR>>& result);

struct ROLLOVER_PORTS {
    // Where the orders are kept and the host's replies and order rows find them; the module's, which
    // outlives every run and window that holds the ports.
    CVantrel_StorageController* storage = nullptr;
    // The position rollover's questions, over the owner the question names.
    RolloverAskCallback askPosition;
    // The FX rollover's questions, over the window active when they come.
    RolloverAskCallback askFx;
    // The orders' questions (the confirmation of a send to several clients, the export's), over the
    // terminal's main window.
    RolloverAskCallback askOrders;
    // True with the price entered for the security in the manual price mode; refused, the security is
    // left out.
    std::function<bool(HWND owner, const SEC_INFO& security, double* price)> enterPrice;
    // The export's file: `path` comes with the name offered and takes the one chosen; false when the
    // user cancelled.
    std::function<bool(std::string& path)> chooseFile;
    ROLLOVER_ORDERS_WAIT wait;
    // A changed order, to the tables of its kind.
    std::function<void(int kind, CVantrel_MoveOrder* order)> notify;
    POSITION_ROLLOVER_RUN positionRun = nullptr;

    void Notify(int kind, CVantrel_MoveOrder* order) const {
        if (notify) notify(kind, order);
    }
};
