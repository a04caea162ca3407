// The close-positions dialog's calculation: the run's choices read from the dialog's controls, the
// closing run with its questions put as message boxes, and its planned orders in the dialog's list.
#include <set>
#include <string>

#include "closing/closing.h"
#include "closing/ui/close_pos_dlg.h"
#include "closing/ui/closing_consent.h"
#include "framework/ui/dialog_controls.h"
#include "model/instrument_lookups.h"
#include "resources/resource.h"
#include "settings/closing_settings.h"
#include "settings/market_slots.h"

namespace {

constexpr int kFxClosingSlot = 2;

}  // namespace

// Works on the state that Recalculate has prepared: ClearResults has emptied the planned orders
// and the counts, and the bounds have passed their check. The orders found here are appended, so a
// call without that clearing would add to the old list.
void CVantrel_ClosePosDlg::Calculate() {
    // 1. Trade accounts of the FX closing class.
    std::set<std::string> fxAccounts;
    if (CVantrel_ClosingSettings::GetCloseCurrencyPositions()) {
        CollectFxTradeAccounts(CVantrel_MarketSlots::GetMarketClassCode(kFxClosingSlot), fxAccounts);
    }
    // 2. Run parameters and options.
    CLOSE_RUN_PARAMS params;
    params.criterion = GetCloseCriterion();
    params.selectedClients = &selectedClients;
    params.filters = filters;
    // Read whole by their fields' rules before a calculation (Recalculate).
    auto bound = [this](int id) { return NumberValue(id, kNotSetValue); };
    // One bound of a pair may be empty, since Validate asks for at least one; kNotSetValue then
    // goes to the run for the open side. Closing by codes takes no bounds.
    switch (params.criterion) {
        case kCloseByFundsLevel:
            params.lowerBound = bound(IDC_CP_FUNDS_FROM);
            params.upperBound = bound(IDC_CP_FUNDS_TO);
            break;
        case kCloseByMarginLevel:
            params.lowerBound = bound(IDC_CP_MARGIN_FROM);
            params.upperBound = bound(IDC_CP_MARGIN_TO);
            break;
        case kCloseByDerivatives: {
            params.lowerBound = bound(IDC_CP_PARAM_FROM);
            params.upperBound = bound(IDC_CP_PARAM_TO);
            HWND combo = GetItem(IDC_CP_FUT_PARAM);
            params.riskParam = SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0 ? ComboGetSelectedInt(combo) : 0;
            break;
        }
        default: break;
    }
    const std::set<std::string> flagged = CollectFlaggedClassSecurityCodes();
    closingLogClients.clear();
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = IsChecked(IDC_CP_STOCK);
    options.FxMarket = IsChecked(IDC_CP_FX);
    options.DerivativesMarket = IsChecked(IDC_CP_DERIVATIVES);
    options.CloseLongByNonMargin = IsChecked(IDC_CP_CLOSE_LONG_NON_MARGIN);
    options.CloseOnlyByNonMargin = IsChecked(IDC_CP_ONLY_NON_MARGIN);
    options.CloseLongWithFx = IsChecked(IDC_CP_CLOSE_LONG_WITH_FX);
    options.CloseIfNoCounterOrders = IsChecked(IDC_CP_NO_COUNTER_ORDERS);
    options.CancelActiveOrders = IsChecked(IDC_CP_CANCEL_ORDERS);
    // The options keep addresses of local sets, as the parameters keep that of selectedClients, so
    // these sets must outlive the run below.
    options.FxAccounts = &fxAccounts;
    options.Instruments = &flagged;

    // 3. The run: unallowable shorts first, then the clients.
    const CLOSING_RUN_SETTINGS taken = CLOSING_RUN_SETTINGS::FromSettings(m_ports.store);
    // Kept for Execute, which then sends with the comment and mode the orders were planned with,
    // even if the settings change while the dialog is open.
    plannedComment = taken.comment;
    plannedOfflineMode = taken.offlineMode;
    CVantrel_ClosingRun run(params, options, taken, allClients, closeTemplate,
                            ClosingConsentByMessageBoxes(GetDialog()));
    CLOSING_RUN_RESULT result;
    // True ends the run before the clients are planned; whatever the result holds by then is still
    // taken over below.
    const bool stop = run.PlanShortBuyBacks(result);
    if (!stop) {
        HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        run.PlanClients(result);
        SetCursor(cursor);
    }
    // Splicing moves the list nodes without copying the orders and leaves the result's list empty.
    plannedOrders.splice(plannedOrders.end(), result.plannedOrders);
    closingLogClients = std::move(result.closingLogClients);
    // emplace keeps a count that is already there, which is why the map has to be empty before the
    // run.
    for (const auto& [client, count] : result.orderCountByClient) orderCountByClient.emplace(client, count);
    if (!stop) InvalidateRect(GetDialog(), nullptr, TRUE);
}
