// The rollover orders: transaction forms and texts, storing a run's orders, sending them, deleting and
// exporting. The tables of the rollover features call the free functions with the own numbers of the
// selected rows; storing, sending, the replies and the position rollover's timer are in
// rollover/orders/order_sending.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

#include "store/move_order.h"
#include "rollover/common/rollover_ports.h"
#include "rollover/common/rollover_questions.h"
#include "rollover/common/rollover_pairs.h"
#include "rollover/common/rollover_params.h"
#include "rollover/common/trans_forms.h"
#include "rollover/common/trans_text.h"
#include "model/order_forms.h"

struct TRANS_INFO;

// A question of the rollover orders (the confirmation of a send to several clients, the export's),
// through the ports' `askOrders`; `refused` without it.
int AskRolloverOrders(const ROLLOVER_PORTS& ports, RolloverQuestion question, const std::string& text, int captionId,
                      UINT flags, int refused);

// "RolloverOrders_%08d_%03lu.tri".
std::string TransFileName(int date, unsigned long counter);

// Marks a pair's follow-up order invalid when its donor belongs to another firm than the order's class
// (such a donor makes its own order, which is neither shown nor sent); the class firms are looked up
// once per class through the cache. The number of the pair's orders that count: 2, or 1.
int CheckFollowUpFirm(CVantrel_MoveOrder& followUp, std::map<std::string, std::string>& classFirms);

// Without the ports' store nothing is stored, sent or deleted. What asks, waits or tells the tables
// does it through the ports it is given.
// Stores the pairs of a position or FX run, stamps them, gives the follow-ups of a position run whose
// settings sent the donors' orders into a transaction file (`donorsOrders`, taken when the run started)
// that file, named here, and tells how many orders count. The follow-ups keep where they go.
void CreateRolloverOrders(const ROLLOVER_PORTS& ports, int rolloverKind, ROLLOVER_RESULT& result,
                          const DONORS_ORDERS_FILE& donorsOrders);
void SendPreparedOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers);
void SendPreparedMarginOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers);
// A follow-up can be sent while its first order, in the ports' store, is prepared too.
bool CanSendMoveOrder(const ROLLOVER_PORTS& ports, const CVantrel_MoveOrder& order);
bool CanSendMarginMoveOrder(const ROLLOVER_PORTS& ports, const CVantrel_MoveOrder& order);
int DeleteMoveOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers);
int DeleteMarginMoveOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers);
// The file comes from the ports' `chooseFile`; without it no file is chosen, as when the user cancels.
void ExportMoveOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers);
// The export's flag value of an order: its host flags with bits 0, 1 and 7 for a sent order, else 0.
int GetMoveOrderExportFlags(const CVantrel_MoveOrder& order);
// One line of the orders export (without the line end's carriage return, which text mode adds), with
// the account of the order's other half in `storage` (null: none).
std::string FormatExportLine(CVantrel_StorageController* storage, CVantrel_MoveOrder& order);
// The first run of a confirmed position rollover; the run that makes the orders follows on a timer. Both
// are the ports' `positionRun` of the parameters, or the engine.
bool StartRolloverTimer(HWND owner, const ROLLOVER_PARAMS& params);
