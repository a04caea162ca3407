// The module's side of the rollovers: the run dialogs on the values remembered between runs, the margin
// rollover's command with its tables, and the members through which the host's replies and rows and
// the module's callers reach the rollover orders (rollover/orders/order_sending).
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "rollover/orders/order_sending.h"
#include "rollover/orders/rollover_orders.h"
#include "rollover/ui/fx_rollover_dlg.h"
#include "rollover/ui/marginal_rollover_dlg.h"
#include "rollover/ui/move_pos_dlg.h"
#include "rollover/ui/wait_dialog.h"
#include "core/table_registry.h"
#include "core/vantrel_module.h"
#include "framework/support/logger.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"
#include "store/storage_controller.h"

// Takes the last values from the settings, lets the dialog edit them and writes them back only
// once it returns true, so a cancelled dialog leaves the settings alone although the parameters
// already carry the loaded values. The window argument is ignored; the dialog gets a null owner.
bool CVantrel_Module::FillRolloverParams(HWND, ROLLOVER_PARAMS& params) {
    CVantrel_Settings* settings = m_settings.get();
    if (!settings) return false;
    params.SetPorts(m_rolloverPorts);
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

// Loads the remembered FX values, runs the command on them and keeps the outcome. The variable
// last refers to the remembered values themselves, so the false return has to come before the
// first assignment to them.
bool CVantrel_Module::FillFxRolloverParams(HWND owner, FX_ROLLOVER_PARAMS& params) {
    params.SetPorts(m_rolloverPorts);
    FX_LAST_VALUES& last = GetFxLastValues();
    // The donor is restored as a whole: a client without an account, or the reverse, leaves both
    // at what the parameters already held.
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
            // One remembered array serves both modes: if sides 0 and 1 hold 10 and 12, rate mode
            // puts them into value 2 of the step, any other mode into value 1.
            if (remembered.mode == kFxStepRateMode) {
                params.SetStepValue2(step, side, remembered.values[side]);
            } else {
                params.SetStepValue1(step, side, remembered.values[side]);
            }
        }
        params.SetStepDefaultValues(step, remembered.defaultValues);
    }
    if (!RunFxRolloverCommand(owner, GetPassClientSet().ToSet(), params)) return false;
    snprintf(last.currency, sizeof last.currency, "%s", params.GetCurrency());
    last.SetDonorAccount(params.GetDonorClient(), params.GetDonorAccount());
    for (int step = 0; step < 2; ++step) {
        FX_LAST_STEP& remembered = last.steps[step];
        remembered.enabled = params.IsStepEnabled(step);
        // The mode is stored before the loop because the loop picks by it which of the step's two
        // value sets to keep; the other set is not remembered.
        remembered.mode = params.GetStepMode(step);
        for (int side = 0; side < 2; ++side) {
            remembered.values[side] = remembered.mode == kFxStepPriceMode ? params.GetStepValue1(step, side)
                                                                          : params.GetStepValue2(step, side);
        }
        remembered.defaultValues = params.IsStepDefaultValues(step);
    }
    return true;
}

// A null set leaves the client choice in the parameters untouched, while an empty one is still
// passed on.
bool CVantrel_Module::RollOverFxPositions(HWND owner, const std::set<FIRM_CLIENT_TAG>* clients) {
    FX_ROLLOVER_PARAMS params;
    if (clients) params.SetClients(*clients);
    return FillFxRolloverParams(owner, params);
}

// Runs the margin command and puts its result into the store and the tables. On failure the rows
// already in the two containers are freed here and the stored orders stay; on success nothing is
// deleted here, since the store takes the rows.
void CVantrel_Module::CreateMarginRolloverOrders(HWND owner, const char* firmCode, const char* clientCode,
                                                 const char* tag) {
    std::set<FIRM_CLIENT_TAG> one;
    // Both codes must be non-empty to narrow the run to one client: firm code F with an empty
    // client code runs for the whole pass set.
    const bool single = firmCode && *firmCode && clientCode && *clientCode;
    if (single) one.insert(FIRM_CLIENT_TAG(firmCode, clientCode, tag ? tag : ""));
    MARGIN_ORDER_PAIRS pairs;
    MARGIN_BALANCES balances;
    if (!m_marginRolloverCommand(owner, m_settings.get(), m_rolloverPorts, single ? one : GetPassClientSet().ToSet(), pairs, balances)) {
        for (auto& pair : pairs) {
            delete pair.first;
            delete pair.second;
        }
        for (auto& balance : balances) delete balance.second;
        return;
    }
    // The lists let go of the rows before the store frees them.
    m_registry->ClearTables(kTableMarginOrders);
    StoreMarginRolloverOrders(*m_rolloverPorts, pairs);
    m_registry->RefreshTables(kTableMarginOrders);
    // The balances follow the same order as the orders: lists emptied, rows replaced, lists
    // refreshed.
    m_registry->ClearTables(kTableMarginBalances);
    StoreMarginRolloverBalances(*m_rolloverPorts, balances);
    m_registry->RefreshTables(kTableMarginBalances);
    m_registry->RestoreWindow(kTableMarginRollover, false, nullptr);
}

// ----- the rollover orders, through rollover/orders/order_sending ----------------------------------------

void CVantrel_Module::WriteRolloverOrders(int rolloverKind, ROLLOVER_RESULT& result,
                                          const DONORS_ORDERS_FILE& donorsOrders) {
    CreateRolloverOrders(*m_rolloverPorts, rolloverKind, result, donorsOrders);
}

bool CVantrel_Module::SendMoveOrder(CVantrel_MoveOrder& order, std::string& error) {
    return SendRolloverOrder(m_storage.get(), order, error);
}

void CVantrel_Module::OnTransReplyReceived(int requestId, int flags, int status, uint64_t entity, const char* text) {
    // The text may be null, which %s must not receive, and the cast makes the entity number match
    // %llu.
    LogWrite(2, "CVantrel_Module::OnTransReplyReceived", __LINE__, "reqID %d, flags %d, status %d, entity_num %llu, msg '%s'",
             requestId, flags, status, static_cast<unsigned long long>(entity), text ? text : "");
    // A reply goes to the owner of its transaction: the rollover when the store holds a rollover order
    // sent with its request id, else the closing, whose staged kills and result window know their own.
    if (m_storage->FindMoveOrderByRequest(requestId) || m_storage->FindMarginOrderByRequest(requestId)) {
        TakeRolloverReply(*m_rolloverPorts, requestId, status, entity);
    } else {
        m_closeRequests.TakeReply(requestId, status);
    }
    // The base class gets each reply too, whichever of the two owners took it.
    CVemoPluginModule::OnTransReplyReceived(requestId, flags, status, entity, text);
}

bool CVantrel_Module::OnAddNegDeal(const HOST_NEG_DEAL_ORDER_ROW& row, bool fromHost) {
    return TakeRolloverDealRow(*m_rolloverPorts, row, fromHost);
}

bool CVantrel_Module::StartRolloverTimer(HWND owner, const ROLLOVER_PARAMS& params) {
    // The leading :: picks the free function; without it the call would find this member again and
    // recurse without end.
    return ::StartRolloverTimer(owner, params);
}

// Changes the shared ports object in place, so later calls that are handed the ports meet the new
// run.
void CVantrel_Module::SetPositionRolloverRun(POSITION_ROLLOVER_RUN run) { m_rolloverPorts->positionRun = run; }

CVantrel_WaitExecutionDlg* CVantrel_Module::GetWaitDialog() const { return GetOpenWaitDialog(); }

const std::set<UINT_PTR>& CVantrel_Module::GetRolloverTimers() const { return GetPositionRolloverTimers(); }
