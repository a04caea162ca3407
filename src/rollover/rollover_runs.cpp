// What the rollover runs keep and store after the run: the position rollover's second run on a timer
// after the first, and the margin rollover's orders and balances taken into the store.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "rollover/orders/order_sending.h"
#include "rollover/position/position_rollover.h"
#include "rollover/common/position_rollover_settings.h"
#include "rollover/orders/rollover_orders.h"
#include "rollover/common/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "resources/resource.h"
#include "settings/file_only_values.h"

namespace {
// Timers without a window get an id of the system's choosing; this one is only passed.
constexpr UINT_PTR kRolloverTimerId = 5000;

using RUN_SETTINGS = std::shared_ptr<const POSITION_ROLLOVER_SETTINGS>;

// The checking run of a position rollover reads the settings as they stand when it starts; the run that
// makes the orders after it, the one the user confirmed, goes on with the same copy, and its orders are
// stored by it: what is saved between the two runs moves no order.
RUN_SETTINGS TakeRunSettings(const ROLLOVER_PARAMS& params) {
    return std::make_shared<const POSITION_ROLLOVER_SETTINGS>(
        POSITION_ROLLOVER_SETTINGS::FromSettings(params.GetRolloverKind()));
}

// A run on a copy of the parameters with the run's settings: the ports' own run, or the engine. The
// positions the user declines in it go back to the caller's parameters, which the run that makes the
// orders is copied from.
bool RunOnTheSettings(HWND owner, const ROLLOVER_PARAMS& params, const RUN_SETTINGS& settings, bool checkPass,
                      ROLLOVER_RESULT& result) {
    ROLLOVER_PARAMS run(params);
    run.SetSettings(settings);
    const POSITION_ROLLOVER_RUN own = params.GetPorts().positionRun;
    const bool ran = (own ? own : &RunPositionRollover)(owner, run, checkPass, result);
    params.KeepDeclinedOf(run);
    return ran;
}

// The run that makes the orders, waiting for its timer: the parameters of the checking run and the
// settings it ran on.
struct PENDING_ROLLOVER {
    ROLLOVER_PARAMS params;
    RUN_SETTINGS settings;
};
std::unique_ptr<PENDING_ROLLOVER> g_pendingRollover;
// The timers of rollovers still to run; killed when the module ends so none fires into an unloaded module.
std::set<UINT_PTR> g_rolloverTimers;
}  // namespace

const std::set<UINT_PTR>& GetPositionRolloverTimers() { return g_rolloverTimers; }

bool StartRolloverTimer(HWND owner, const ROLLOVER_PARAMS& params) {
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ROLLOVER_RESULT discarded;
    const RUN_SETTINGS settings = TakeRunSettings(params);
    if (!RunOnTheSettings(owner, params, settings, true, discarded)) {
        SetCursor(cursor);
        return false;
    }
    g_pendingRollover = std::make_unique<PENDING_ROLLOVER>(PENDING_ROLLOVER{params, settings});
    const UINT_PTR timer =
        SetTimer(nullptr, kRolloverTimerId, static_cast<UINT>(CVantrel_FileOnlyValues::GetSuspendedMakeOrdersDelayMs()),
                 &OnPositionRolloverTimer);
    if (timer) g_rolloverTimers.insert(timer);
    SetCursor(cursor);
    return true;
}

void KillPositionRolloverTimers() {
    for (UINT_PTR timer : g_rolloverTimers) KillTimer(nullptr, timer);
    g_rolloverTimers.clear();
}

void ResetRolloverOrdersState() {
    KillPositionRolloverTimers();
    g_pendingRollover.reset();
    ClearRolloverTransFileCounters();
}

void CALLBACK OnPositionRolloverTimer(HWND window, UINT, UINT_PTR timerId, DWORD) {
    KillTimer(window, timerId);
    g_rolloverTimers.erase(timerId);
    if (!g_pendingRollover) return;
    const PENDING_ROLLOVER pending = *g_pendingRollover;
    g_pendingRollover.reset();
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ROLLOVER_RESULT result;
    if (RunOnTheSettings(GetOwnerWindow(), pending.params, pending.settings, false, result)) {
        CreateRolloverOrders(pending.params.GetPorts(), kRolloverPosition, result, pending.settings->donorsOrders);
    }
    SetCursor(cursor);
}

void StoreMarginRolloverOrders(const ROLLOVER_PORTS& ports, MARGIN_ORDER_PAIRS& pairs) {
    CVantrel_StorageController* storage = ports.storage;
    if (!storage) {
        for (auto& pair : pairs) {
            delete pair.first;
            delete pair.second;
        }
        pairs.clear();
        return;
    }
    int time = 0;
    GetCurrentDateTime(nullptr, &time);
    storage->RemovePreparedMarginOrders();
    std::map<std::string, std::string> classFirms;
    int count = 0;
    for (auto& pair : pairs) {
        // The engine refuses such orders where it makes them, with the reason; what slips past it is still
        // never kept, so never sent.
        if (!pair.first || !IsSoundRolloverPair(*pair.first, pair.second, {CalcOrderValue, storage})) {
            LogWrite(1, "StoreMarginRolloverOrders", __LINE__,
                     "an order pair without a usable quantity, price or value is not kept");
            delete pair.first;
            delete pair.second;
            continue;
        }
        const ORDER_PAIR_KEY* key = storage->AddMarginOrderPair(pair);
        if (!key) continue;
        CVantrel_MoveOrder* first = storage->FindMarginOrder(key->first);
        CVantrel_MoveOrder* followUp = storage->FindMarginOrder(key->second);
        if (!first || !followUp) continue;
        count += CheckFollowUpFirm(*followUp, classFirms);
        first->SetCreationTime(time);
        followUp->SetCreationTime(time);
    }
    PostNotice(FormatResText(IDS_ORDERS_CREATED_MARGIN, count).c_str(), kNoticeInformation, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_ROLLOVER_MARGIN).c_str(),
               false);
}

void StoreMarginRolloverBalances(const ROLLOVER_PORTS& ports, MARGIN_BALANCES& balances) {
    CVantrel_StorageController* storage = ports.storage;
    if (!storage) {
        for (auto& balance : balances) delete balance.second;
        balances.clear();
        return;
    }
    storage->ClearMarginRolloverBalances();
    for (auto& balance : balances) storage->AddMarginRolloverBalance(balance.second);
}
