/*
 * Runs the close-positions dialog from the choice of clients to the sending of orders. A change of
 * a choice leads, directly or after a short timer, to Recalculate, which checks the fields, clears
 * the old results, plans new orders and records the texts they were planned with. OK then confirms
 * those planned orders, logs the clients' portfolios and sends the orders. While a cell of the
 * result list is being edited, editOrder is set, and recalculation, OK and Cancel first finish
 * that edit instead of doing their usual work.
 */
#include "closing/ui/close_pos_dlg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "closing/closing.h"
#include "closing/ui/close_execution.h"
#include "closing/ui/close_pos_command.h"
#include "closing/ui/close_template_dlg.h"
#include "closing/ui/closing_result_dlg.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "framework/ui/cell_edit.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/virtual_list.h"
#include "margincall/mc_rules.h"
#include "model/market_table.h"
#include "pickers/clients_combo.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "records/settings_records.h"
#include "settings/vantrel_settings.h"

// The risk parameters on offer for closing by derivatives. The number is kept as the combo item's
// data and is what gets remembered, so a stored choice does not depend on the position in this
// array.
const int kCloseFutParams[7] = {28, 6, 17, 18, 19, 20, 21};

namespace {

// A private notification of the in-place edit: commit it now.
constexpr int kCommitCellEdit = 0x7F01;

// Fits IsClientClosable to the callback of the clients combo, so clients the settings do not allow
// to be closed are kept out of the choice.
int ClosableFilter(const FIRM_CLIENT_TAG& client, LPARAM) { return IsClientClosable(client, 0) ? 1 : 0; }

bool SpotClosing() {
    return CVantrel_ClosingSettings::GetCloseByDiscounts() || CVantrel_ClosingSettings::GetCloseByMarginLevel();
}

std::string Format2(double value) {
    char text[64] = {};
    CVemoPluginModule::FormatDouble(text, sizeof text, value, 2, true, true);
    return text;
}

// The chosen clients of the orders by firm and code (account when the code is empty), codes as the
// terminal shows them, the first five quoted.
std::string QuotedClientCodes(const std::set<std::pair<std::string, std::string>>& clients) {
    std::string text;
    size_t count = 0;
    for (const auto& client : clients) {
        // With seven clients the text holds five quoted codes followed by ",...".
        if (count == 5) {
            text += ",...";
            break;
        }
        if (count++) text += ",";
        const char* shown = CFrontClient::ClientCodeToFio(client.second.c_str());
        // The raw code is quoted when the host has no text to show for it.
        text += "'" + std::string(shown && shown[0] ? shown : client.second.c_str()) + "'";
    }
    return text;
}

}  // namespace

CVantrel_ClosePosDlg::CVantrel_ClosePosDlg(const std::set<FIRM_CLIENT_TAG>& clients,
                                           const std::set<FIRM_CLIENT_TAG>& preselected, CLOSING_PORTS ports)
    : CBaseDlg(LoadResString(IDS_CLOSE_POSITIONS).c_str(), IDD_CLOSE_POSITIONS),
      allClients(clients),
      selectedClients(preselected),
      filters(new CLOSE_FILTER()),
      m_ports(std::move(ports)) {
    UseNumberFields(NumberFieldsOf(IDD_CLOSE_POSITIONS));
    // The instrument set stays null when derivatives cannot be closed; OnPriceData then uses an
    // empty set.
    if (CVantrel_Settings::IsCloseFuturesEnabled() && IsMarketEnabled(kDerivativesMarketId)) {
        closingInstruments = GetSharedInstrumentSet();
    }
}

CVantrel_ClosePosDlg::~CVantrel_ClosePosDlg() {
    // The window may be gone by now; ClearResults tests the list handle and still empties the
    // orders and restarts their numbering.
    ClearResults();
    delete filters;
    filters = nullptr;
    delete lastListNotify;
    lastListNotify = nullptr;
}

// Closing by codes is the fallback when none of the other three buttons is checked, so the result
// is a valid criterion in each case.
int CVantrel_ClosePosDlg::GetCloseCriterion() const {
    if (IsChecked(IDC_CP_BY_FUNDS_LEVEL)) return kCloseByFundsLevel;
    if (IsChecked(IDC_CP_BY_MARGIN_LEVEL)) return kCloseByMarginLevel;
    if (IsChecked(IDC_CP_BY_DERIVATIVES)) return kCloseByDerivatives;
    return kCloseByCodes;
}

// ----- opening

int CVantrel_ClosePosDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    HWND combo = GetItem(IDC_CP_CLIENTS);
    if (CVantrel_FileOnlyValues::GetVirtualCombo()) AttachVirtualCombo(combo, ComboCompareItemText);
    FillClientsCombo(combo, &allClients, &selectedClients, 1, ClosableFilter, 0);
    HWND params = GetItem(IDC_CP_FUT_PARAM);
    for (int param : kCloseFutParams) {
        ::ComboAddItem(params, LoadResString(GetRiskParamCaptionId(param)).c_str(), param);
    }
    const int lastParam = CVantrel_RememberedValues::GetClosePosLastFutParam();
    const int lastIndex = ComboFindData(IDC_CP_FUT_PARAM, -1, lastParam);
    // A remembered parameter that is not in the list leaves the combo without a selection, and
    // Validate then asks for one.
    SendMessageA(params, CB_SETCURSEL, lastIndex >= 0 ? static_cast<WPARAM>(lastIndex) : static_cast<WPARAM>(-1), 0);
    ComboFitDropWidth(IDC_CP_FUT_PARAM);
    SetupResultList();
    // Subscribing comes before the refresh request, so a price event that follows the request
    // finds its handler in place.
    SubscribeEvent(kEventPriceData, this, OnPriceData);
    if (CFrontClient::IsConnected()) CallHost<host_entry::RequestDataRefresh>();
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

// The subscriber is the raw dialog pointer; OnDestroy removes the subscription if no price event
// has done so before.
bool CVantrel_ClosePosDlg::OnPriceData(void* subscriber, int eventId, INT_PTR, INT_PTR, INT_PTR) {
    auto* dialog = static_cast<CVantrel_ClosePosDlg*>(subscriber);
    if (!dialog || eventId != kEventPriceData) return false;
    // Quotes are asked for once per dialog; the engine's request is costly with many clients.
    UnsubscribeEvent(kEventPriceData, dialog);
    ++dialog->priceDataEvents;
    std::vector<CVantrel_MarginRow*> rows;
    rows.reserve(dialog->allClients.size());
    for (const FIRM_CLIENT_TAG& key : dialog->allClients) rows.push_back(FindClientMarginRow(dialog->m_ports.store, key));
    // The request takes a reference, so an empty set is needed for a dialog that loaded no
    // instruments.
    static const INSTRUMENT_SET kNone;
    RequestClosingQuotesForRows(rows, dialog->closingInstruments ? *dialog->closingInstruments : kNone,
                                CLOSING_RUN_SETTINGS::FromSettings(dialog->m_ports.store));
    return false;
}

void CVantrel_ClosePosDlg::LoadControls() {
    // The dialog opens with closing by codes whatever was used last; the remembered bounds are
    // filled in but take effect after their criterion is chosen.
    CheckRadioButton(GetDialog(), IDC_CP_BY_CODES, IDC_CP_BY_DERIVATIVES, IDC_CP_BY_CODES);
    const std::pair<int, double> values[] = {
        {IDC_CP_FUNDS_FROM, CVantrel_RememberedValues::GetClosePosLastCriticFundsLevel()},
        {IDC_CP_FUNDS_TO, CVantrel_RememberedValues::GetClosePosLastDangerFundsLevel()},
        {IDC_CP_MARGIN_FROM, CVantrel_RememberedValues::GetClosePosLastClosingMarginLevel()},
        {IDC_CP_MARGIN_TO, CVantrel_RememberedValues::GetClosePosLastRestrictionMarginLevel()},
        {IDC_CP_PARAM_FROM, CVantrel_RememberedValues::GetClosePosLastMinFutParamLevel()},
        {IDC_CP_PARAM_TO, CVantrel_RememberedValues::GetClosePosLastMaxFutParamLevel()},
    };
    for (const auto& value : values) {
        // kNotSetValue or more means that no bound was remembered, and the field is left empty
        // instead of showing that number.
        if (value.second < kNotSetValue) {
            SetItemNumber(value.first, value.second, 2, false);
        } else {
            SetItemText(value.first, "");
        }
    }
    const bool stock = IsMarketEnabled(kStockMarketId);
    const bool fx = IsMarketEnabled(kFxMarketId);
    const bool derivatives = IsMarketEnabled(kDerivativesMarketId);
    // The options for long positions need some kind of spot closing, by discounts, by margin level
    // or of currency positions; without it they start unchecked whatever their own settings say.
    const bool anyClosing = SpotClosing() || CVantrel_ClosingSettings::GetCloseCurrencyPositions();
    SetChecked(IDC_CP_STOCK, SpotClosing() && stock);
    SetChecked(IDC_CP_FX, CVantrel_ClosingSettings::GetCloseCurrencyPositions() && fx);
    SetChecked(IDC_CP_DERIVATIVES, CVantrel_Settings::IsCloseFuturesEnabled() && derivatives);
    SetChecked(IDC_CP_CLOSE_LONG_NON_MARGIN,
               anyClosing && CVantrel_ClosingSettings::GetCloseLongNonMarginPositions() && stock);
    SetChecked(IDC_CP_CLOSE_LONG_WITH_FX,
               anyClosing && CVantrel_ClosingSettings::GetCloseLongWithCurrencyPos() && stock);
    // These three are not taken from the settings and start unchecked at each loading.
    SetChecked(IDC_CP_ONLY_NON_MARGIN, false);
    SetChecked(IDC_CP_NO_COUNTER_ORDERS, false);
    SetChecked(IDC_CP_CANCEL_ORDERS, false);
    // A first silent calculation. The controls are updated after it because the OK button depends
    // on the orders it planned.
    Recalculate(1);
    UpdateControls();
    ShowFiltersSummary();
    ShowTemplateSummary();
}

// ----- enabling

void CVantrel_ClosePosDlg::UpdateControls() {
    const int c = GetCloseCriterion();
    const bool stock = IsMarketEnabled(kStockMarketId);
    const bool fx = IsMarketEnabled(kFxMarketId);
    const bool derivatives = IsMarketEnabled(kDerivativesMarketId);
    const bool byDiscounts = CVantrel_ClosingSettings::GetCloseByDiscounts();
    const bool byMarginLevel = CVantrel_ClosingSettings::GetCloseByMarginLevel();
    const bool futures = CVantrel_Settings::IsCloseFuturesEnabled();
    // The client choice belongs to closing by codes and the filters to the other criteria, so one
    // of the two is open at a time.
    EnableItem(IDC_CP_CLIENTS, c == kCloseByCodes);
    EnableItem(IDC_CP_CHOOSE_CLIENTS, c == kCloseByCodes);
    EnableItem(IDC_CP_BY_FUNDS_LEVEL, byDiscounts && (stock || fx));
    EnableItem(IDC_CP_FUNDS_FROM, byDiscounts && c == kCloseByFundsLevel);
    EnableItem(IDC_CP_FUNDS_TO, byDiscounts && c == kCloseByFundsLevel);
    EnableItem(IDC_CP_BY_MARGIN_LEVEL, byMarginLevel && stock);
    EnableItem(IDC_CP_MARGIN_FROM, byMarginLevel && c == kCloseByMarginLevel);
    EnableItem(IDC_CP_MARGIN_TO, byMarginLevel && c == kCloseByMarginLevel);
    EnableItem(IDC_CP_BY_DERIVATIVES, futures && derivatives);
    EnableItem(IDC_CP_FUT_PARAM, c == kCloseByDerivatives);
    EnableItem(IDC_CP_PARAM_FROM, c == kCloseByDerivatives);
    EnableItem(IDC_CP_PARAM_TO, c == kCloseByDerivatives);
    EnableItem(IDC_CP_SET_FILTERS, c != kCloseByCodes);
    EnableItem(IDC_CP_DEFAULT_TEMPLATE, closeTemplate != nullptr);
    EnableItem(IDC_CP_STOCK, (byDiscounts || byMarginLevel) && stock);
    EnableItem(IDC_CP_FX, CVantrel_ClosingSettings::GetCloseCurrencyPositions() && fx);
    EnableItem(IDC_CP_DERIVATIVES, futures && derivatives);
    // The options below follow the boxes as they are ticked now, so this method has to run after a
    // change of the stock or FX box.
    const bool spotChecked = IsChecked(IDC_CP_STOCK) || IsChecked(IDC_CP_FX);
    EnableItem(IDC_CP_ONLY_NON_MARGIN,
               CVantrel_ClosingSettings::GetCloseLongNonMarginPositions() && (stock || fx) && spotChecked);
    EnableItem(IDC_CP_CLOSE_LONG_NON_MARGIN, !IsChecked(IDC_CP_ONLY_NON_MARGIN) && spotChecked);
    EnableItem(IDC_CP_CLOSE_LONG_WITH_FX, stock && spotChecked);
    // OK needs planned orders and a way to use them: a connection, or offline mode.
    EnableItem(IDOK,
               !plannedOrders.empty() && (CFrontClient::IsConnected() || CVantrel_FileOnlyValues::GetOfflineMode()));
}

// ----- commands

void CVantrel_ClosePosDlg::ApplyCriterionMarkets(int criterion) {
    // Once the user has confirmed the filters dialog, its markets stay. Until then the criterion
    // picks them: stock for a funds or margin level, derivatives for a risk parameter, none for
    // codes.
    if (!filters || filters->setByUser) return;
    filters->stock = criterion == kCloseByFundsLevel || criterion == kCloseByMarginLevel;
    filters->fx = false;
    filters->derivatives = criterion == kCloseByDerivatives;
}

void CVantrel_ClosePosDlg::RewriteNumber(int id, double low, double high, bool clamp) {
    // Read as a plain number of the field's digits whatever its range, which the clamp then gives it; a
    // text that is no such number stays for the check to refuse.
    const NUMBER_RULE rule = NumberRuleOf(id);
    double value = 0;
    if (ReadNumberText(GetItemText(id), NUMBER_RULE::Of(rule.decimals, rule.digits).Signed(), &value) != kNumberGiven) {
        return;
    }
    // With limits of -100 and 100, an entry of 150 becomes 100 and one of -250 becomes -100.
    // Without the clamp the limits are ignored and the number is just rewritten in the field's own
    // decimals.
    if (clamp) value = value < low ? low : (value > high ? high : value);
    SetItemNumber(id, value, rule.decimals, false);
}

// The results again after a change of the choices, and the buttons and fields they enable.
void CVantrel_ClosePosDlg::RecalculateAndUpdate(int mode) {
    // The order matters: UpdateControls enables OK by the orders this call has just planned.
    Recalculate(mode);
    UpdateControls();
}

// Mode 0 is passed for the Calculate button alone and makes Recalculate run even when automatic
// calculation is off. Recalculate treats 1 and 2 alike.
void CVantrel_ClosePosDlg::OnClicked(int controlId) {
    switch (controlId) {
        case IDC_CP_CALCULATE: RecalculateAndUpdate(0); break;
        case IDC_CP_CHOOSE_CLIENTS:
            if (ChooseClientsForCombo(GetItem(IDC_CP_CLIENTS), &selectedClients)) RecalculateAndUpdate(1);
            break;
        case IDC_CP_BY_CODES:
            // The filters are adapted before the recalculation, which hands them to the closing
            // run.
            ApplyCriterionMarkets(kCloseByCodes);
            RecalculateAndUpdate(1);
            ShowFiltersSummary();
            break;
        case IDC_CP_BY_FUNDS_LEVEL:
        case IDC_CP_BY_MARGIN_LEVEL:
        case IDC_CP_BY_DERIVATIVES:
            ApplyCriterionMarkets(GetCloseCriterion());
            RecalculateAndUpdate(2);
            ShowFiltersSummary();
            break;
        case IDC_CP_SET_FILTERS:
            if (filters) {
                CVantrel_CloseFiltersDlg dialog(filters);
                if (dialog.DoModal(GetDialog()) == IDOK) {
                    // From here on ApplyCriterionMarkets leaves the filters alone, so changing the
                    // criterion no longer replaces the user's markets.
                    filters->setByUser = 1;
                    RecalculateAndUpdate(2);
                    ShowFiltersSummary();
                }
            }
            break;
        case IDC_CP_STOCK:
        case IDC_CP_FX:
        case IDC_CP_DERIVATIVES:
            // UpdateControls disables these options when neither spot market is ticked. They are
            // cleared here because the calculation reads the ticks of disabled boxes too.
            if (!IsChecked(IDC_CP_STOCK) && !IsChecked(IDC_CP_FX)) {
                SetChecked(IDC_CP_ONLY_NON_MARGIN, false);
                SetChecked(IDC_CP_CLOSE_LONG_NON_MARGIN, false);
                SetChecked(IDC_CP_CLOSE_LONG_WITH_FX, false);
            }
            RecalculateAndUpdate(2);
            break;
        case IDC_CP_ONLY_NON_MARGIN:
            // Closing just the non-margin positions implies closing the long ones; UpdateControls
            // then locks the implied box so that it cannot be unticked on its own.
            if (IsChecked(IDC_CP_ONLY_NON_MARGIN)) SetChecked(IDC_CP_CLOSE_LONG_NON_MARGIN, true);
            RecalculateAndUpdate(2);
            break;
        case IDC_CP_CLOSE_LONG_NON_MARGIN:
        case IDC_CP_CLOSE_LONG_WITH_FX: RecalculateAndUpdate(2); break;
        case IDC_CP_CHOOSE_TEMPLATE:
            if (RunSelectCloseTemplate(GetDialog(), &closeTemplate)) {
                RecalculateAndUpdate(2);
                ShowTemplateSummary();
            }
            break;
        case IDC_CP_DEFAULT_TEMPLATE:
            closeTemplate = nullptr;
            ShowTemplateSummary();
            RecalculateAndUpdate(2);
            break;
        default: break;
    }
}

// A bound of the criterion typed or left: the number rewritten on leaving, a margin level within
// -100..100. Its typing is its field's rule's (CBaseDlg).
void CVantrel_ClosePosDlg::OnBoundEdit(int controlId, int notifyCode) {
    // The range applies to the two margin fields; the funds and parameter bounds are rewritten
    // without limits.
    const bool margin = controlId == IDC_CP_MARGIN_FROM || controlId == IDC_CP_MARGIN_TO;
    if (notifyCode == EN_CHANGE) {
        // Typing just restarts the timer, so the calculation waits for a pause instead of running
        // at each key.
        RestartRecalcTimer();
    } else if (notifyCode == EN_KILLFOCUS) {
        RewriteNumber(controlId, -100, 100, margin);
        RestartRecalcTimer();
    }
}

// The commit code comes back through OnCommand as a notification of the cell edit, so this method
// both posts it and handles it.
void CVantrel_ClosePosDlg::OnCellEditCommand(int notifyCode) {
    // The framework hands no control window on: the edit is the list's only child.
    HWND edit = GetCellEdit(GetItem(IDC_CP_RESULTS));
    if (notifyCode == EN_CHANGE && edit) {
        const NUMBER_RULE rule = CellEditRule();
        CVemoPluginModule::ValidateNumberEdit(edit, EN_CHANGE, rule.decimals, rule.digits, 1);
    } else if (notifyCode == EN_KILLFOCUS && editOrder && edit) {
        // The edit is still inside its own focus change: it is committed and destroyed once
        // that is over, unless another edit has taken its place by then.
        m_leftEdit = edit;
        PostMessageA(GetDialog(), WM_COMMAND, MAKEWPARAM(IDC_CP_CELL_EDIT, kCommitCellEdit), 0);
    } else if (notifyCode == kCommitCellEdit && editOrder && edit && edit == m_leftEdit) {
        m_leftEdit = nullptr;
        FinishCellEdit(true);
    }
}

int CVantrel_ClosePosDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    switch (controlId) {
        case IDC_CP_CLIENTS:
            OnClientsComboNotify(GetItem(IDC_CP_CLIENTS), notifyCode, &selectedClients);
            // A new choice in the combo goes through the timer, so stepping through several
            // entries ends in one calculation.
            if (notifyCode == CBN_SELCHANGE) RestartRecalcTimer();
            break;
        case IDC_CP_FUNDS_FROM:
        case IDC_CP_FUNDS_TO:
        case IDC_CP_MARGIN_FROM:
        case IDC_CP_MARGIN_TO:
        case IDC_CP_PARAM_FROM:
        case IDC_CP_PARAM_TO: OnBoundEdit(controlId, notifyCode); break;
        case IDC_CP_FUT_PARAM:
            if (notifyCode == CBN_SELCHANGE) RestartRecalcTimer();
            break;
        case IDC_CP_CELL_EDIT: OnCellEditCommand(notifyCode); break;
        default:
            if (notifyCode == BN_CLICKED) OnClicked(controlId);
            break;
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

void CVantrel_ClosePosDlg::OnNotify(WPARAM wParam, NMHDR* header) {
    // The result list's scrolling and wheel arrive with the message as the code: an open edit would
    // otherwise float over another row.
    if (header && header->hwndFrom == GetItem(IDC_CP_RESULTS) && editOrder) {
        switch (header->code) {
            case WM_HSCROLL:
            case WM_VSCROLL:
            case WM_MOUSEWHEEL:
            case WM_MOUSEHWHEEL: FinishCellEdit(true); break;
            default: break;
        }
    }
    CBaseDlg::OnNotify(wParam, header);
}

// Each call puts the recalculation off by the full delay. The results are marked out of date at
// once, because the list goes on showing the former orders until the timer fires.
void CVantrel_ClosePosDlg::RestartRecalcTimer() {
    KillTimer(GetDialog(), kRecalcTimerId);
    SetTimer(GetDialog(), kRecalcTimerId, kRecalcDelayMs, nullptr);
    ChoicesChanged();
}

void CVantrel_ClosePosDlg::OnTimer(UINT_PTR timerId, LPARAM lParam) {
    if (timerId == kListMenuTimerId) {
        KillTimer(GetDialog(), kListMenuTimerId);
        if (lastListNotify) {
            // The stored notification is copied and released before the menu opens, so one that
            // arrives while the menu is up can be stored without being lost or freed here.
            const LIST_NOTIFY notify = *lastListNotify;
            delete lastListNotify;
            lastListNotify = nullptr;
            ShowResultMenu(notify);
        }
        return;
    }
    if (timerId != kRecalcTimerId) {
        CBaseDlg::OnTimer(timerId, lParam);
        return;
    }
    // A window timer repeats until it is killed, and one calculation is wanted for each pause.
    KillTimer(GetDialog(), kRecalcTimerId);
    Recalculate(2);
    UpdateControls();
}

// ----- calculation

void CVantrel_ClosePosDlg::ClearResults() {
    // An open edit belongs to one of the orders about to be removed, so it is dropped without a
    // commit first.
    if (editOrder) FinishCellEdit(false);
    if (HWND list = GetItem(IDC_CP_RESULTS)) {
        const int rows = GetNRows(list);
        // Row 0 stays in the list: with five rows, rows 1 to 4 are deleted.
        if (rows > 1) DelLines(list, 1, rows - 1);
    }
    plannedOrders.clear();
    CLOSE_ORDER::ResetNumbers();
    orderCountByClient.clear();
}

// Before the first successful calculation there are no results that could be outdated, so the mark
// is not set.
void CVantrel_ClosePosDlg::ChoicesChanged() {
    if (m_calculated.valid) resultsOutOfDate = true;
}

// Replaces the results as a whole or leaves them standing: the three early returns come before
// ClearResults, so a refused run keeps the former orders in the list. A nonzero mode is an
// automatic run, 0 the user's own request.
void CVantrel_ClosePosDlg::Recalculate(int mode) {
    if (editOrder) {
        // The commit takes the place of this recalculation; going on would throw away the value
        // the user has just typed.
        FinishCellEdit(true);
        return;
    }
    // With calculation by button switched on, a changed choice just marks the results as out of
    // date.
    if (mode != 0 && CVantrel_FileOnlyValues::GetClosePosCalcualteOnlyByCalcBtn()) {
        ChoicesChanged();
        return;
    }
    // The bounds pass their fields' rules before the results are calculated with them.
    if (!AcceptsOK(mode == 0)) {
        ChoicesChanged();
        return;
    }
    ClearResults();
    // A timer still pending from an earlier change would repeat the calculation that is about to
    // be made.
    KillTimer(GetDialog(), kRecalcTimerId);
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    Calculate();
    FillResultList();
    SetCursor(cursor);
    // Reached after the fields were accepted, so refused bounds are not remembered.
    StoreCriterionValues();
    // From here OnOK can rely on a record of the choices behind the list; ConfirmClosing quotes it
    // even if the controls change afterwards.
    m_calculated.valid = true;
    m_calculated.criterion = CriterionConfirmText();
    m_calculated.templateSummary = TemplateSummaryText();
    m_calculated.closeLongNonMargin = IsChecked(IDC_CP_CLOSE_LONG_NON_MARGIN);
    resultsOutOfDate = false;
}


// Remembers the fields of the active criterion and leaves those of the others as stored. An empty
// bound is saved as kNotSetValue, which LoadControls turns back into an empty field.
void CVantrel_ClosePosDlg::StoreCriterionValues() {
    auto value = [this](int id) { return NumberValue(id, kNotSetValue); };
    switch (GetCloseCriterion()) {
        case kCloseByFundsLevel:
            CVantrel_RememberedValues::SetClosePosLastCriticFundsLevel(value(IDC_CP_FUNDS_FROM));
            CVantrel_RememberedValues::SetClosePosLastDangerFundsLevel(value(IDC_CP_FUNDS_TO));
            break;
        case kCloseByMarginLevel:
            CVantrel_RememberedValues::SetClosePosLastClosingMarginLevel(value(IDC_CP_MARGIN_FROM));
            CVantrel_RememberedValues::SetClosePosLastRestrictionMarginLevel(value(IDC_CP_MARGIN_TO));
            break;
        case kCloseByDerivatives:
            CVantrel_RememberedValues::SetClosePosLastFutParam(ComboGetSelectedInt(GetItem(IDC_CP_FUT_PARAM)));
            CVantrel_RememberedValues::SetClosePosLastMinFutParamLevel(value(IDC_CP_PARAM_FROM));
            CVantrel_RememberedValues::SetClosePosLastMaxFutParamLevel(value(IDC_CP_PARAM_TO));
            break;
        default: break;
    }
}

// ----- validation

bool CVantrel_ClosePosDlg::IsEmptyItem(int id) const {
    std::string text = GetItemText(id);
    // Blanks count as empty. The trimming is done on a copy, so the control keeps its text.
    TrimString(text, true, true);
    return text.empty();
}

// Builds the name used in error messages from what the controls display: controls reading "A", "B"
// and "C" give "A B C".
std::string CVantrel_ClosePosDlg::FieldName(std::initializer_list<int> ids) const {
    std::string name;
    for (int id : ids) {
        if (!name.empty()) name += " ";
        name += GetItemText(id);
    }
    return name;
}

// Returns false in each case, so a check can report and fail in one return statement. A focusId of
// 0 leaves the focus where it is.
bool CVantrel_ClosePosDlg::Fail(bool show, const std::string& text, int focusId) const {
    if (show) {
        HostMessageBox(GetDialog(), text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR | MB_OK);
        if (focusId) SetFocus(GetItem(focusId));
    }
    return false;
}

// Checks the active criterion first and the position types after it, stopping at the first
// failure; the base class has the last word. Automatic calculations use the same checks, so
// without showErrors neither a message nor a focus change may happen.
bool CVantrel_ClosePosDlg::Validate(bool showErrors) {
    char text[1024] = {};
    auto notDefined = [&](const std::string& field) {
        snprintf(text, sizeof text, LoadResString(IDS_FIELD_NOT_DEFINED).c_str(), field.c_str());
        return std::string(text);
    };
    auto notAbove = [&](const std::string& field, double bound) {
        // The resource text is the format here and has to take a string, an int and a double in
        // this order; the 2 comes before the number it belongs to.
        snprintf(text, sizeof text, LoadResString(IDS_FIELD_LESS_OR_EQUAL).c_str(), field.c_str(), 2, bound);
        return std::string(text);
    };
    // A pair of bounds: at least one set, and the lower one not above the upper one.
    auto checkRange = [&](const std::string& field, int fromId, int toId) {
        const bool fromEmpty = IsEmptyItem(fromId);
        const bool toEmpty = IsEmptyItem(toId);
        if (fromEmpty && toEmpty) return Fail(showErrors, notDefined(field), fromId);
        const double from = NumberValue(fromId, kNotSetValue);
        const double to = NumberValue(toId, kNotSetValue);
        // The comparison needs both bounds: from 10 to 5 is refused, 5 to 5 passes, and 10 with an
        // empty upper field passes as an open range.
        if (!fromEmpty && !toEmpty && DoubleGreater(from, to)) return Fail(showErrors, notAbove(field, to), fromId);
        return true;
    };
    switch (GetCloseCriterion()) {
        case kCloseByCodes:
            if (selectedClients.empty()) {
                return Fail(showErrors, notDefined(FieldName({IDC_CP_TITLE, IDC_CP_BY_CODES})), IDC_CP_CLIENTS);
            }
            break;
        case kCloseByFundsLevel:
            if (!checkRange(FieldName({IDC_CP_TITLE, IDC_CP_BY_FUNDS_LEVEL, IDC_CP_FUNDS_GREATER}), IDC_CP_FUNDS_FROM,
                            IDC_CP_FUNDS_TO)) {
                return false;
            }
            break;
        case kCloseByMarginLevel:
            if (!checkRange(FieldName({IDC_CP_TITLE, IDC_CP_BY_MARGIN_LEVEL, IDC_CP_MARGIN_GREATER}), IDC_CP_MARGIN_FROM,
                            IDC_CP_MARGIN_TO)) {
                return false;
            }
            break;
        case kCloseByDerivatives: {
            HWND params = GetItem(IDC_CP_FUT_PARAM);
            const LRESULT selected = SendMessageA(params, CB_GETCURSEL, 0, 0);
            // No selection is possible after opening, when the remembered parameter is not on
            // offer.
            if (selected < 0) {
                return Fail(showErrors, notDefined(FieldName({IDC_CP_TITLE, IDC_CP_BY_DERIVATIVES})), IDC_CP_FUT_PARAM);
            }
            // The chosen parameter's caption becomes part of the field name, so the message says
            // which parameter the bounds are for.
            const std::string field = FieldName({IDC_CP_TITLE, IDC_CP_BY_DERIVATIVES}) + " " + GetWindowString(params) +
                                      " " + GetItemText(IDC_CP_PARAM_GREATER);
            if (!checkRange(field, IDC_CP_PARAM_FROM, IDC_CP_PARAM_TO)) return false;
            break;
        }
        default: break;
    }
    // Applies whatever the criterion is, since a run without a position type has nothing to close.
    if (!IsChecked(IDC_CP_STOCK) && !IsChecked(IDC_CP_FX) && !IsChecked(IDC_CP_DERIVATIVES)) {
        snprintf(text, sizeof text, LoadResString(IDS_NO_POSITION_TYPES).c_str(),
                 GetItemText(IDC_CP_POSITIONS_LABEL).c_str());
        return Fail(showErrors, text, 0);
    }
    return CBaseDlg::Validate(showErrors);
}

// ----- summaries

void CVantrel_ClosePosDlg::ShowFiltersSummary() {
    std::string text;
    // The summary is blank for closing by codes, where the filters button is disabled as well.
    if (GetCloseCriterion() != kCloseByCodes && filters) {
        text = filters->MarketsText();
        const std::string types = filters->ClientTypesText();
        if (!types.empty()) text += ", " + types;
        const std::string firms = filters->FirmsText();
        if (!firms.empty()) text += ", " + firms;
    }
    SetItemText(IDC_CP_FILTERS_SUMMARY, text.c_str());
}

std::string CVantrel_ClosePosDlg::TemplateSummaryText() const {
    const CLOSE_POS_RULE* rule = closeTemplate;
    if (!rule) return LoadResString(IDS_DEFAULT_CLIENT_ITEM);
    int letterId = IDS_MARGIN_TYPE_D;
    int valueLabelId = IDS_TARGET_VALUE;
    switch (rule->ClosingType) {
        case 0:
        // The number printed is Reserve for each type; just its label changes, here by whether the
        // rule closes up to a target level.
        case 3: valueLabelId = rule->UpToTargetFundsLevel ? IDS_TARGET_VALUE : IDS_RULE_RESERVE; break;
        case 1:
            letterId = IDS_MARGIN_TYPE_M;
            valueLabelId = IDS_RULE_MARGIN_LEVEL;
            break;
        case 2: letterId = IDS_MARGIN_TYPE_F; break;
        default: break;
    }
    // An order other than 0 and 1 reads as closing everything.
    const int orderId = rule->CloseOrder == 0 ? IDS_LONG_FIRST : (rule->CloseOrder == 1 ? IDS_SHORT_FIRST : IDS_CLOSE_ALL);
    std::string instruments;
    // The two special modes replace the instrument list, so a rule's SecOrder is not shown for
    // them.
    if (rule->PropPos == 1) {
        instruments = LoadResString(IDS_PROP_POS);
    } else if (rule->PropPos == 2) {
        instruments = LoadResString(IDS_MIN_VOLUME);
    } else {
        instruments = JoinRuleInstruments(rule->SecOrder, ",", true, 5);
    }
    char text[1024] = {};
    snprintf(text, sizeof text, "%s: %s, %s: %s, %s: %s, %s: %s", LoadResString(IDS_COL_TYPE).c_str(),
             LoadResString(letterId).c_str(), LoadResString(valueLabelId).c_str(), Format2(rule->Reserve).c_str(),
             LoadResString(IDS_CLOSE_PRIORITY).c_str(), LoadResString(orderId).c_str(),
             LoadResString(IDS_SEC_PRIORITY).c_str(), instruments.c_str());
    return text;
}

void CVantrel_ClosePosDlg::ShowTemplateSummary() { SetItemText(IDC_CP_TEMPLATE_SUMMARY, TemplateSummaryText().c_str()); }

// ----- confirmation

std::string CVantrel_ClosePosDlg::CriterionConfirmText() const {
    std::string text;
    auto bounds = [&](int radioId, int greaterId, int fromId, int lessId, int toId) {
        text += "\n" + GetItemText(radioId);
        // An empty bound is left out together with its comparison word, so an open range reads as
        // one condition.
        if (!IsEmptyItem(fromId)) text += " " + GetItemText(greaterId) + " " + GetItemText(fromId);
        if (!IsEmptyItem(toId)) text += " " + GetItemText(lessId) + " " + GetItemText(toId);
    };
    switch (GetCloseCriterion()) {
        // The closing line break is a signal as well as layout: ConfirmClosing looks for it to
        // know that the client codes must follow. The texts with bounds must not end in one.
        case kCloseByCodes: text += "\n" + GetItemText(IDC_CP_BY_CODES) + "\n"; break;
        case kCloseByFundsLevel:
            bounds(IDC_CP_BY_FUNDS_LEVEL, IDC_CP_FUNDS_GREATER, IDC_CP_FUNDS_FROM, IDC_CP_FUNDS_LESS, IDC_CP_FUNDS_TO);
            break;
        case kCloseByMarginLevel:
            bounds(IDC_CP_BY_MARGIN_LEVEL, IDC_CP_MARGIN_GREATER, IDC_CP_MARGIN_FROM, IDC_CP_MARGIN_LESS, IDC_CP_MARGIN_TO);
            break;
        default: break;
    }
    return text;
}

bool CVantrel_ClosePosDlg::ConfirmClosing() {
    // The question is meant for groups: it is skipped when the setting is off or when the orders
    // belong to fewer than two clients.
    if (!CSettings::GetAskGroupConfirmation()) return true;
    std::set<std::pair<std::string, std::string>> clients;
    for (const CLOSE_PLANNED_ORDER& planned : plannedOrders) {
        const CLOSE_ORDER& order = planned.order;
        // The account identifies a client without a code. The set counts a client once however
        // many orders it has, and the same code at two firms counts twice.
        clients.insert({order.FirmCode, order.ClientCode[0] ? order.ClientCode : order.Account});
    }
    if (clients.size() < 2) return true;
    // The list shows what it was calculated with, whatever the controls say now.
    const std::string criterion = m_calculated.valid ? m_calculated.criterion : CriterionConfirmText();
    const std::string summary = m_calculated.valid ? m_calculated.templateSummary : TemplateSummaryText();
    const bool closeLong = m_calculated.valid ? m_calculated.closeLongNonMargin : IsChecked(IDC_CP_CLOSE_LONG_NON_MARGIN);
    // "Yes" also sends the kills of the active orders in the way: the count is every transaction it sends.
    size_t transactions = plannedOrders.size();
    // This box is read as it is now, unlike the recorded values above, because Execute reads it at
    // sending time too. Twelve orders with three active ones in the way are announced as 15
    // transactions.
    if (IsChecked(IDC_CP_CANCEL_ORDERS)) transactions += CountOrdersInTheWay(plannedOrders);
    char head[1024] = {};
    snprintf(head, sizeof head, LoadResString(IDS_CONFIRM_TRANSACTIONS).c_str(), static_cast<int>(transactions),
             GetItemText(IDC_CP_TITLE).c_str());
    std::string text = head + criterion;
    // The test for an empty text protects back(), since a criterion can give no text at all.
    if (!criterion.empty() && criterion.back() == '\n') {
        char count[64] = {};
        snprintf(count, sizeof count, "(%u)", static_cast<unsigned>(clients.size()));
        text += QuotedClientCodes(clients) + " " + count;
    }
    text += ";\n" + GetItemText(IDC_CP_TEMPLATE_LABEL) + "\n" + summary;
    if (closeLong) text += ";\n" + GetItemText(IDC_CP_CLOSE_LONG_NON_MARGIN);
    text += "?";
    return HostMessageBox(GetDialog(), text.c_str(), LoadResString(IDS_ATTENTION_CONFIRM).c_str(),
                          MB_ICONWARNING | MB_YESNO) == IDYES;
}

// ----- OK, Cancel, closing

int CVantrel_ClosePosDlg::OnOK() {
    // An open cell edit is only committed; the dialog stays.
    if (editOrder) {
        FinishCellEdit(true);
        return 0;
    }
    // Nothing planned or an answer of No keeps the dialog open with its results unchanged.
    if (plannedOrders.empty()) return 0;
    if (!ConfirmClosing()) return 0;
    // Logging comes after the confirmation, so a declined closing leaves no record, and before the
    // sending. It also empties closingLogClients.
    LogClosingPortfolios(closingLogClients, m_ports);
    Execute();
    // The orders are sent: no check of the fields may keep the dialog open over them.
    EndDialog(IDOK);
    return 1;
}

void CVantrel_ClosePosDlg::Execute() {
    CLOSE_EXECUTION result;
    // Sends with the comment and mode saved by Calculate. On false there is no result to show, and
    // the planned orders are left as they are.
    if (!ExecuteClosingOrders(plannedOrders, IsChecked(IDC_CP_CANCEL_ORDERS), plannedComment, plannedOfflineMode,
                              orderCountByClient, m_ports, result)) {
        return;
    }
    ShowClosingResultDlg(GetDialog(), result.SentRequests, result.FailedCodes, orderCountByClient,
                         result.CloseRequestId);
    // Clearing has to wait until the result dialog is done, because that dialog reads
    // orderCountByClient.
    ClearResults();
}

// With a cell open, the first Cancel discards just the edit; the next one closes the dialog.
int CVantrel_ClosePosDlg::OnCancel() {
    if (editOrder) {
        FinishCellEdit(false);
        return 0;
    }
    return CBaseDlg::OnCancel();
}

// The timers and subscriptions go first, so nothing calls back into a closing dialog. The combo
// and the list still exist while their parent is being destroyed, which lets the combo's data be
// freed and the column layout be read here.
int CVantrel_ClosePosDlg::OnDestroy() {
    KillTimer(GetDialog(), kRecalcTimerId);
    KillTimer(GetDialog(), kListMenuTimerId);
    UnsubscribeAllEvents(this);
    FreeClientsComboParams(GetItem(IDC_CP_CLIENTS));
    StoreResultColumns();
    return CBaseDlg::OnDestroy();
}
