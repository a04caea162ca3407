// The rollover orders' road after a run: storing a run's orders, sending them (to the host or into the
// day's transaction file), following the host's replies and order rows, sending the follow-up orders,
// and the position rollover's second run on a timer. No window: what the user must know goes to the
// message window as notices, the confirmation asks and the second group waits through the ports the
// caller hands over, which also tell the tables. The module forwards the host's replies and rows here
// with its ports and clears what is kept here when it ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/move_order.h"
#include "rollover/common/rollover_pairs.h"
#include "rollover/common/rollover_params.h"
#include "rollover/common/rollover_ports.h"

struct HOST_NEG_DEAL_ORDER_ROW;

// ----- storing a run's orders

// The pairs of a position or FX run are stored by CreateRolloverOrders (rollover_orders.h).
// The pairs of a margin rollover replace its prepared orders (the tables let go of them first); each
// stored order is stamped and the count told. The pairs' orders are the ports' store's, or freed.
void StoreMarginRolloverOrders(const ROLLOVER_PORTS& ports, MARGIN_ORDER_PAIRS& pairs);
// The balances of a margin rollover replace the ones kept; they are the ports' store's from now on, or
// freed.
void StoreMarginRolloverBalances(const ROLLOVER_PORTS& ports, MARGIN_BALANCES& balances);
// A new trading session names its transaction files from the first counter again.
void ClearRolloverTransFileCounters();

// ----- sending

// True when the order went to the host or into its transaction file; false with the reason (the
// reason untouched for an order that is not prepared). The order's other half is looked up in
// `storage`, which also learns the request that carried the order (null: neither).
bool SendRolloverOrder(CVantrel_StorageController* storage, CVantrel_MoveOrder& order, std::string& error);

// ----- the host's replies and order rows

// A transaction reply to a rollover order (the module hands the others to the closing): the order takes
// its order number or its rejection.
void TakeRolloverReply(const ROLLOVER_PORTS& ports, int requestId, int status, uint64_t entity);
// A negotiated-deal order row: its rollover order takes it (and sends its follow-up); a row of the
// host that comes before its reply is kept for it. False when the row's security or class is unknown.
bool TakeRolloverDealRow(const ROLLOVER_PORTS& ports, const HOST_NEG_DEAL_ORDER_ROW& row, bool fromHost);

// ----- the position rollover's second run

// The timer's procedure: the pending run makes its orders, with the ports of its parameters.
void CALLBACK OnPositionRolloverTimer(HWND window, UINT message, UINT_PTR timerId, DWORD time);
// The timers of rollovers still to run.
const std::set<UINT_PTR>& GetPositionRolloverTimers();
void KillPositionRolloverTimers();
// What is kept here goes with the module: the timers are killed (none fires into an unloaded module),
// the pending run and the file counters dropped.
void ResetRolloverOrdersState();
