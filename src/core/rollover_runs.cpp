// The module's side of the rollover runs: the position rollover's two runs with the timer between,
// the margin rollover's orders and window, and the parameters remembered between runs.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "rollover/ui/fx_rollover_dlg.h"
#include "rollover/ui/marginal_rollover_dlg.h"
#include "rollover/ui/move_pos_dlg.h"
#include "rollover/rollover_orders.h"
#include "store/storage_controller.h"
#include "core/table_registry.h"
#include "core/vantrel_module.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/logger.h"
#include "resources/resource.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

namespace {
// Timers without a window get an id of the system's choosing; this one is only passed.
constexpr UINT_PTR kRolloverTimerId = 5000;
}  // namespace


// The settings are read before the dialog and written after it, so a false return, whether from
// missing settings or from the dialog, changes nothing that is remembered.
bool CVantrel_Module::FillRolloverParams(HWND, ROLLOVER_PARAMS& params) {
    CVantrel_Settings* settings = m_settings.get();
    if (!settings) return false;
    params.SetAccountMatchesClientCode(settings->GetLastDonorCodeAsAccount());
    params.SetDonorAccount(settings->GetLastDonorAccount());
    params.SetStartDiscount(settings->GetLastDiscount());
    params.SetReference(settings->GetLastMatchRef());
    params.SetPartner(settings->GetLastPartnerCode(), "");
    if (!RunMovePosDlg(nullptr, params, GetPassClientSet().ToSet())) return false;
    settings->SetLastRolloverValues(params.IsAccountMatchesClientCode(), params.GetDonorAccount().c_str(),
                                    params.GetStartDiscount(), params.GetReference().c_str(),
                                    params.GetPartnerFirm().c_str());
    return true;
}

// Two steps with two sides each make four remembered values, copied into the parameters before the
// command and back after it. Nothing is written back unless the command returns true.
bool CVantrel_Module::FillFxRolloverParams(HWND owner, FX_ROLLOVER_PARAMS& params) {
    FX_LAST_VALUES& last = GetFxLastValues();
    if (last.lastDonor.first[0] && last.lastDonor.second[0]) {
        params.SetDonorClient(last.lastDonor.first);
        params.SetDonorAccount(last.lastDonor.second);
    }
    params.SetCurrency(last.currency);
    for (int step = 0; step < 2; ++step) {
        const FX_LAST_STEP& remembered = last.steps[step];
        params.SetStepEnabled(step, remembered.enabled);
        params.SetStepMode(step, remembered.mode);
        for (int side = 0; side < 2; ++side) {
            if (remembered.mode == kFxStepRateMode) {
                params.SetStepValue2(step, side, remembered.values[side]);
            } else {
                params.SetStepValue1(step, side, remembered.values[side]);
            }
        }
        params.SetStepDefaultValues(step, remembered.defaultValues);
    }
    if (!RunFxRolloverCommand(owner, GetPassClientSet().ToSet(), params)) return false;
    // A longer currency text is cut to the field, which stays terminated.
    snprintf(last.currency, sizeof last.currency, "%s", params.GetCurrency());
    last.SetDonorAccount(params.GetDonorClient(), params.GetDonorAccount());
    for (int step = 0; step < 2; ++step) {
        FX_LAST_STEP& remembered = last.steps[step];
        remembered.enabled = params.IsStepEnabled(step);
        remembered.mode = params.GetStepMode(step);
        for (int side = 0; side < 2; ++side) {
            // Reads the mode stored just above: price mode keeps value 1, any other mode value 2.
            remembered.values[side] = remembered.mode == kFxStepPriceMode ? params.GetStepValue1(step, side)
                                                                          : params.GetStepValue2(step, side);
        }
        remembered.defaultValues = params.IsStepDefaultValues(step);
    }
    return true;
}

bool CVantrel_Module::RollOverFxPositions(HWND owner, const std::set<FIRM_CLIENT_TAG>* clients) {
    FX_ROLLOVER_PARAMS params;
    if (clients) params.SetClients(*clients);
    return FillFxRolloverParams(owner, params);
}

// First half of the position rollover. The first run only has to succeed; its result is dropped,
// and the parameters are copied to the heap because the caller's object may be gone when
// OnRolloverTimer repeats the run and makes the orders. Just one set is pending at a time, so a
// new start replaces it.
bool CVantrel_Module::StartRolloverTimer(HWND owner, const ROLLOVER_PARAMS& params) {
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ROLLOVER_RESULT discarded;
    if (!m_positionRolloverRun(owner, params, true, discarded)) {
        SetCursor(cursor);
        return false;
    }
    m_pendingRollover = std::make_unique<ROLLOVER_PARAMS>(params);
    const UINT_PTR timer = SetTimer(nullptr, kRolloverTimerId, static_cast<UINT>(CVantrel_Settings::GetSuspendedMakeOrdersDelayMs()),
                                    &CVantrel_Module::OnRolloverTimer);
    // With a null window the system returns an id of its own, so the returned value is kept, not
    // the one passed; the tick and KillRolloverTimers need it to find the timer.
    if (timer) m_rolloverTimers.insert(timer);
    SetCursor(cursor);
    return true;
}

// Stops the ticks still to come. The pending parameters stay where they are until the next start
// replaces them.
void CVantrel_Module::KillRolloverTimers() {
    for (UINT_PTR timer : m_rolloverTimers) KillTimer(nullptr, timer);
    m_rolloverTimers.clear();
}

// Second half of the position rollover: runs it again with firstRun false and turns that result
// into orders. As a static callback it has no object and reaches the module through the global
// pointer, which may be null.
void CALLBACK CVantrel_Module::OnRolloverTimer(HWND window, UINT, UINT_PTR timerId, DWORD) {
    // A system timer repeats until it is killed, so this comes before any return to make it fire
    // once.
    KillTimer(window, timerId);
    CVantrel_Module* module = g_vantrelModule;
    if (module) module->m_rolloverTimers.erase(timerId);
    if (!module || !module->m_pendingRollover) return;
    // The parameters are copied out and the pending set is cleared before the run, so a further
    // tick arriving during or after it finds nothing pending and returns.
    const ROLLOVER_PARAMS params = *module->m_pendingRollover;
    module->m_pendingRollover.reset();
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ROLLOVER_RESULT result;
    if (module->m_positionRolloverRun(GetOwnerWindow(), params, false, result)) {
        CreateRolloverOrders(kRolloverPosition, result);
    }
    SetCursor(cursor);
}

// Replaces the prepared margin orders and the balances with the command's result. The command runs
// first, so when it fails the stored orders and the tables are left as they were.
void CVantrel_Module::CreateMarginRolloverOrders(HWND owner, const char* firmCode, const char* clientCode,
                                                 const char* tag) {
    std::set<FIRM_CLIENT_TAG> one;
    const bool single = firmCode && *firmCode && clientCode && *clientCode;
    if (single) one.insert(FIRM_CLIENT_TAG(firmCode, clientCode, tag ? tag : ""));
    MARGIN_ORDER_PAIRS pairs;
    MARGIN_BALANCES balances;
    if (!m_marginRolloverCommand(owner, m_settings.get(), single ? one : GetPassClientSet().ToSet(), pairs, balances)) {
        // The containers hold plain pointers and free nothing themselves. Both row types have
        // virtual destructors, so rows of derived types are destroyed whole.
        for (auto& pair : pairs) {
            delete pair.first;
            delete pair.second;
        }
        for (auto& balance : balances) delete balance.second;
        return;
    }
    int time = 0;
    // Read once before the loop, so all orders of this run carry the same creation time.
    GetCurrentDateTime(nullptr, &time);
    // The lists let go of the rows before the store frees them.
    m_registry->ClearTables(kTableMarginOrders);
    m_storage->RemovePreparedMarginOrders();
    std::map<std::string, std::string> classFirms;
    int count = 0;
    for (auto& pair : pairs) {
        // The engine refuses such orders where it makes them, with the reason; what slips past it is still
        // never kept, so never sent.
        if (!pair.first || !IsSoundRolloverPair(*pair.first, pair.second)) {
            LogWrite(1, "CVantrel_Module::CreateMarginRolloverOrders", __LINE__,
                     "an order pair without a usable quantity, price or value is not kept");
            // Deleting null does nothing, so a pair with either order missing needs no case of its
            // own.
            delete pair.first;
            delete pair.second;
            continue;
        }
        // From here on the orders are reached through the key the store returns, not through the
        // pair's own pointers.
        const ORDER_PAIR_KEY* key = m_storage->AddMarginOrderPair(pair);
        if (!key) continue;
        CVantrel_MoveOrder* first = m_storage->FindMarginOrder(key->first);
        CVantrel_MoveOrder* followUp = m_storage->FindMarginOrder(key->second);
        if (!first || !followUp) continue;
        // The number reported is the sum of what this check returns, not the size of the list: of
        // three pairs with one refused above, two at most are counted. The map is shared by the
        // whole loop, so the checks work on the same entries.
        count += CheckFollowUpFirm(*followUp, classFirms);
        first->SetCreationTime(time);
        followUp->SetCreationTime(time);
    }
    char text[256];
    // The resource text is itself the format and must take exactly one int; the result is cut to
    // 255 characters.
    snprintf(text, sizeof text, LoadResString(IDS_ORDERS_CREATED_MARGIN).c_str(), count);
    CFrontClient::ShowMessage(text, 1, 1, GetModuleCaption(), LoadResString(IDS_ROLLOVER_MARGIN).c_str(), false);
    m_registry->RefreshTables(kTableMarginOrders);
    // As with the orders, the lists are emptied before the store drops the rows they show.
    m_registry->ClearTables(kTableMarginBalances);
    m_storage->ClearMarginRolloverBalances();
    // Only the row pointers are handed over, in key order; the keys themselves are not.
    for (auto& balance : balances) m_storage->AddMarginRolloverBalance(balance.second);
    m_registry->RefreshTables(kTableMarginBalances);
    m_registry->RestoreWindow(kTableMarginRollover, false, nullptr);
}
