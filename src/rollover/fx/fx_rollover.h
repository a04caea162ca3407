// The FX (currency) position rollover: clients' negative positions in the run's currency carried
// forward by orders of FX swap instruments against a donor, in one or two steps.
#pragma once

#include <map>
#include <set>
#include <string>

#include "store/move_order.h"
#include "rollover/common/rollover_pairs.h"
#include "rollover/common/rollover_questions.h"
#include "rollover/fx/fx_params.h"

class CVantrel_MarginRow;
class CVantrel_MoneyAsset;
class CVantrel_StorageController;

// How many times one order's quantity is widened to cover a rouble commission before the money
// position is given up.
constexpr int kFxQuantityMaxPasses = 64;

// Sets the order's side, quantity and settle code for the position (negative) within the funds, widened
// until a commission in roubles is covered too. The rouble commission of the order goes to `commission`
// when the instrument is priced in roubles. False, with the reason appended to `message` and quantity 0,
// for a quantity beyond 64 bits, an unknown base price or a commission not covered within the bound.
// `passes` (when given) receives the passes made.
bool SetFxOrderQuantity(const CVantrel_MoneyAsset& row, bool quote, int secIndex, double position, double available,
                        bool roundUp, double* commission, std::string& message, CVantrel_MoveOrder& order,
                        int* passes = nullptr);

// What a run did, for those who measure it.
struct FX_RUN_STATS {
    int largestQuantityPasses = 0;  // of SetFxOrderQuantity for one order
    int pairs = 0;
};

// A client the FX rollover may offer: its margin row exists, it trades more than derivatives, and its
// leverage passes the FX templates filter when one is set. The rows are those of `storage`.
bool IsFxRolloverClient(CVantrel_StorageController* storage, const FIRM_CLIENT_TAG& client);
// Adds a reason to a message, after a blank when the message holds one already.
void AppendReason(std::string& message, const std::string& reason);

// The whole run, handing its pairs to the module core. False when the check of existing orders
// stopped it. `settings` are taken once for the run by its caller (FX_ROLLOVER_SETTINGS::FromSettings).
bool RunFxRollover(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                   FX_RUN_STATS* stats = nullptr);

// Existing orders of the run's clients for its instruments: asks whether to remove them, ignore them or
// cancel. False to stop. The clients whose active order could not be killed go to `blocked`: no new
// order is prepared beside an order still live.
bool CheckExistingFxOrders(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                           std::set<std::string>& blocked);

// The trade account of the client's orders: the record's, or with "Auto select" the account of the
// client's first position in one of the FX classes (else of its first position).
std::string ChooseFxTradeAccount(const FX_ROLLOVER_PARAMS& params, const CVantrel_MarginRow& row,
                                 const std::set<std::string>* classes);

// The pairs for one negative money position, appended to `groups` as one group. False with the reason
// appended to `message` (nothing of this position is kept).
bool RollOverFxPosition(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                        const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& money,
                        const std::map<int, CVantrel_MoneyAsset>& moneyRows,
                        const std::string& partnerName, const std::string& account, std::string& message,
                        CLIENT_MOVE_ORDERS_LIST& groups, FX_RUN_STATS* stats = nullptr);
