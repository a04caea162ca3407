/*
 * Runs a what-if window for margins: the chosen client and instrument, with either a typed change
 * of position or a typed target, go through a freshly made calculator into the planned values.
 * Each choice that matters ends in Recalculate, which asks CreateCalculator for a calculator and
 * then applies the change or solves for it. The client choice lives in m_selected and must be up
 * to date before the instruments are listed, since both the list and the calculation read it.
 * m_solve remembers which of the two input fields the user entered last, and m_busy keeps
 * calculations from nesting.
 */
#include "pickers/calculator_dlg.h"

#include <commctrl.h>

#include <climits>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/virtual_list.h"
#include "model/calculator_setup.h"
#include "pickers/calculator_fields.h"
#include "pickers/clients_combo.h"
#include "platform/vazozu.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "settings/file_only_values.h"
#include "settings/remembered_values.h"

namespace {

// Item kinds of the host's rights: clients and firms.
constexpr int kClientItemKind = 1;
constexpr int kFirmItemKind = 3;
// The host table of securities, and the name list of client codes.
constexpr int kSecuritiesTable = 3;
constexpr int kClientNameList = 1;
constexpr double kSpinLimit = 1e10;
constexpr int kStatusTextColor = 7;
constexpr int kStatusBackColor = 39;

// FillClients passes the dialog itself as userData, so this filter judges each client by the
// rights that dialog has read.
int CalculatorClientFilter(const FIRM_CLIENT_TAG& client, LPARAM userData) {
    return reinterpret_cast<const CVantrel_MarginalCalculatorDlg*>(userData)->IsCalculatorClient(client) ? 1 : 0;
}

// Applies the typed change again, even when the user was last in the target field, so an event
// does not alter the change.
bool OnRecalculateEvent(void* subscriber, int, INT_PTR, INT_PTR, INT_PTR) {
    static_cast<CVantrel_MarginalCalculatorDlg*>(subscriber)->Recalculate(false);
    return false;  // the other subscribers hear it too
}

// The digits after the point set the spin step as well as the display: the target moves by
// hundredths, the change by whole units.
int DecimalsOf(int id) { return id == IDC_CALC_TARGET ? 2 : 0; }

}  // namespace

// The client set is copied, but stored is kept as a bare pointer and must outlive the dialog.
CVantrel_MarginalCalculatorDlg::CVantrel_MarginalCalculatorDlg(const std::set<FIRM_CLIENT_TAG>& clients,
                                                               CVantrel_StoredRows* stored)
    : CBaseDlg(LoadResString(IDS_MARGINAL_CALCULATOR).c_str(), IDD_MARGINAL_CALCULATOR),
      m_clients(clients),
      m_stored(stored) {
    UseNumberFields(NumberFieldsOf(IDD_MARGINAL_CALCULATOR));
    auto big = static_cast<HICON>(LoadThemedImage(IDI_TB_CALC, IDI_TB_CALC_DARK, 32, IMAGE_ICON));
    auto small = static_cast<HICON>(LoadThemedImage(IDI_TB_CALC, IDI_TB_CALC_DARK, 16, IMAGE_ICON));
    SetIcons(small, big);
}

// The event bus holds this object by a bare pointer, so no subscription may outlive it, whether or
// not OnDestroy ran.
CVantrel_MarginalCalculatorDlg::~CVantrel_MarginalCalculatorDlg() { UnsubscribeAllEvents(this); }

// Points into m_selected, so the result holds only until the selection changes; null when no
// client is chosen.
const FIRM_CLIENT_TAG* CVantrel_MarginalCalculatorDlg::SelectedClient() const {
    return m_selected.empty() ? nullptr : &*m_selected.begin();
}

int CVantrel_MarginalCalculatorDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    HWND clients = GetItem(IDC_CALC_CLIENT);
    HWND instruments = GetItem(IDC_CALC_INSTRUMENT);
    if (CVantrel_FileOnlyValues::GetVirtualCombo()) {
        AttachVirtualCombo(clients, ComboCompareItemText);
        AttachVirtualCombo(instruments, nullptr);
        if (CSettings::GetUseContextSearch()) {
            ycontrols::InitContextSearchComboBox(clients);
            ycontrols::InitContextSearchComboBox(instruments);
        }
    }
    const int securities = CFrontClient::GetTableRowCount(kSecuritiesTable);
    // Reserves room for one item per security, at 33 bytes of text each, before a long list is
    // added; a negative row count is taken as 0.
    SendMessageA(instruments, CB_INITSTORAGE, static_cast<WPARAM>(securities > 0 ? securities : 0), 33);

    EnableItem(IDC_CALC_CALCULATE, false);
    // This box and the radio button below are set before FillClients, because filling the clients
    // already lists the instruments and calculates from them.
    SetChecked(IDC_CALC_OPEN_ONLY, 1);
    const bool buySell = CVantrel_RememberedValues::GetLastChangePosType() == 1;
    CheckRadioButton(m_hDlg, IDC_CALC_DEPOSIT, IDC_CALC_BUY_SELL, buySell ? IDC_CALC_BUY_SELL : IDC_CALC_DEPOSIT);

    // The rights are read before the first listing: a user with limited rights never sees clients that
    // are not his, not even until the host first reports a change of rights.
    ReadRights();
    // With a current client in the host, the first listing is narrowed to that client's code. The
    // code is copied, as it belongs to the name list freed below. m_preselected is cleared right
    // after the listing, so a later refill shows every permitted client.
    const int current = CFrontClient::GetCurrentClientIndex();
    HOST_NAME_LIST* names = current >= 0 ? CFrontClient::GetNameList(kClientNameList) : nullptr;
    const char* code = names ? GetNameListItem(names, current) : nullptr;
    if (code) m_preselected = code;
    FillClients();
    m_preselected.clear();
    CFrontClient::FreeNameList(names);

    // CreateCalculator makes nothing unless stock risk is checked, so this has to come before the
    // Recalculate below.
    SetRiskType(false);
    for (int id : {IDC_CALC_RISK_LABEL, IDC_CALC_STOCK_RISK, IDC_CALC_DERIVATIVES_RISK}) ShowWindow(GetItem(id), SW_HIDE);

    Recalculate(false);
    // Subscribed last, so that an event finds the fields and the selection already set up.
    SubscribeEvent(kEventRecalculateCalculator, this, OnRecalculateEvent);
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

int CVantrel_MarginalCalculatorDlg::OnDestroy() {
    UnsubscribeEvent(kEventRecalculateCalculator, this);
    return CBaseDlg::OnDestroy();
}

void CVantrel_MarginalCalculatorDlg::ReadRights() { CFrontClient::GetRightsFlags(&m_rightsLimited, &m_rightsFull); }

// Kinds 1 to 4 map to bits 0 to 3 of both masks: kind 3, the firms, tests bit 4 (1 << 2). A full
// right or the absence of a limit passes without asking the host about the name. Any other kind
// has no bit and so counts as unlimited.
bool CVantrel_MarginalCalculatorDlg::IsItemPermitted(const char* name, int kind) const {
    if (!name) return false;
    const int bit = kind >= 1 && kind <= 4 ? 1 << (kind - 1) : 0;
    const bool passes = (m_rightsFull & bit) != 0 || (m_rightsLimited & bit) == 0 || CFrontClient::IsItemAllowed(name, kind);
    if (!passes) return false;
    return kind != kClientItemKind || m_preselected.empty() || m_preselected == name;
}

bool CVantrel_MarginalCalculatorDlg::IsCalculatorClient(const FIRM_CLIENT_TAG& client) const {
    return client.GetMarketType() != FIRM_CLIENT::kDerivativesMarket &&
           IsItemPermitted(client.GetFirmCode(), kFirmItemKind) && IsItemPermitted(client.GetClientCode(), kClientItemKind);
}

// Refills the list and carries the choice over. A single row is chosen outright. Setting a combo
// box selection by message raises no CBN_SELCHANGE, so the notification is handed on by hand to
// bring m_selected up to date before OnClientChanged reads it.
void CVantrel_MarginalCalculatorDlg::FillClients() {
    HWND combo = GetItem(IDC_CALC_CLIENT);
    FillClientsComboItems(combo, &m_clients, true, 1, CalculatorClientFilter, reinterpret_cast<LPARAM>(this));
    if (SendMessageA(combo, CB_GETCOUNT, 0, 0) == 1) {
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    } else {
        // The client chosen before stays chosen when it is still listed.
        const std::set<FIRM_CLIENT_TAG> before = m_selected;
        ShowClientsComboSelection(combo, before);
    }
    ClearValues();
    OnClientsComboNotify(combo, CBN_SELCHANGE, &m_selected);
    OnClientChanged();
}

// Needs m_selected to hold the new client already. The instrument list is rebuilt first, since the
// recalculation reads the instrument selected in it.
void CVantrel_MarginalCalculatorDlg::OnClientChanged() {
    FillInstrumentsCombo(GetItem(IDC_CALC_INSTRUMENT), SelectedClient(), IsChecked(IDC_CALC_OPEN_ONLY),
                         m_stored);
    ResetTargetAndRecalculate();
}

void CVantrel_MarginalCalculatorDlg::SetTarget(double value) { SetItemNumber(IDC_CALC_TARGET, value, 2, false); }

// A typed target belongs to the former choice, so it is dropped. The typed change stays and is
// applied to the new choice, after which ShowPlan puts the planned free value into the target
// field.
void CVantrel_MarginalCalculatorDlg::ResetTargetAndRecalculate() {
    SetTarget(0);
    Recalculate(false);
}

// With solve, the target gives the change; without it, the change gives the plan. Only the field
// that serves as input is checked. A call that arrives while another runs is dropped, not queued.
void CVantrel_MarginalCalculatorDlg::Recalculate(bool solve) {
    // A value its field's rule refuses is not calculated with; "Calculate" says so.
    if (m_busy || !CheckNumberItem(solve ? IDC_CALC_TARGET : IDC_CALC_CHANGE, false)) return;
    m_busy = true;
    std::unique_ptr<ICalculator> calculator = CreateCalculator(m_hDlg, SelectedClient(), m_stored);
    // No calculator means there is nothing to plan, for instance without a client, an instrument
    // or a stored row. m_busy must be released on this path too, or every later call would return
    // at once.
    if (!calculator) {
        m_busy = false;
        EnableItem(IDC_CALC_CALCULATE, false);
        ClearValues();
        return;
    }
    EnableItem(IDC_CALC_CALCULATE, true);
    try {
        if (solve) {
            const double target = NumberValue(IDC_CALC_TARGET, 0);
            const double change = calculator->Solve(target);
            SetItemNumber(IDC_CALC_CHANGE, change, 0, false);
            ShowPlan(*calculator);
            // ShowPlan has just written the planned free value over the target, so the number the
            // user asked for is put back.
            SetTarget(target);
        } else {
            calculator->Apply(NumberValue(IDC_CALC_CHANGE, 0));
            ShowPlan(*calculator);
        }
    } catch (const invalid_calc_exception& error) {
        HostMessageBox(m_hDlg, error.what(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
    }
    m_busy = false;
}

// The target field doubles as the planned free value, which is why it is written here along with
// the plan.
void CVantrel_MarginalCalculatorDlg::ShowPlan(const ICalculator& calculator) {
    SetValueOrInf(m_hDlg, IDC_CALC_PLAN_VALUE, calculator.GetPortfolioValue());
    SetValueOrInf(m_hDlg, IDC_CALC_PLAN_MIN_MARGIN, calculator.GetMinimalMargin());
    SetValueOrInf(m_hDlg, IDC_CALC_PLAN_INIT_MARGIN, calculator.GetInitialMargin());
    const double free = calculator.GetFree();
    if (CFrontClient::IsInfiniteValue(free)) {
        // The order matters: changing the text raises EN_CHANGE, whose handler in OnCommand blanks
        // the cue banner. The banner is therefore set after the text, and it shows only because
        // the field is empty.
        SetItemText(IDC_CALC_TARGET, "");
        SetItemCueBanner(IDC_CALC_TARGET, "INF");
    } else {
        SetTarget(free);
    }
}

void CVantrel_MarginalCalculatorDlg::ClearValues() {
    SetItemText(IDC_CALC_POSITION, "");
    SetItemText(IDC_CALC_CHANGE, "");
    for (int id : {IDC_CALC_REAL_VALUE, IDC_CALC_PLAN_VALUE, IDC_CALC_REAL_INIT_MARGIN, IDC_CALC_PLAN_MIN_MARGIN,
                   IDC_CALC_REAL_MIN_MARGIN, IDC_CALC_PLAN_INIT_MARGIN, IDC_CALC_REAL_FREE}) {
        SetItemNumber(id, 0, 2, false);
    }
    SetTarget(0);
}

void CVantrel_MarginalCalculatorDlg::SetValueLabels() {
    // The four label strings of each risk type must have consecutive ids in the order of labels:
    // first + 0 is the value row and first + 3 the free row.
    const int first = IsDerivativesRiskType() ? IDS_CALC_PLAN_NET_POS : IDS_CALC_PORTFOLIO_VALUE;
    const int labels[] = {IDC_CALC_ROW_VALUE, IDC_CALC_ROW_INIT_MARGIN, IDC_CALC_ROW_MIN_MARGIN, IDC_CALC_ROW_FREE};
    for (int i = 0; i < 4; ++i) SetItemText(labels[i], LoadResString(first + i).c_str());
}

// CheckRadioButton raises no BN_CLICKED, so the labels have to be changed here as well as in
// OnCommand.
void CVantrel_MarginalCalculatorDlg::SetRiskType(bool derivatives) {
    CheckRadioButton(m_hDlg, IDC_CALC_STOCK_RISK, IDC_CALC_DERIVATIVES_RISK,
                     derivatives ? IDC_CALC_DERIVATIVES_RISK : IDC_CALC_STOCK_RISK);
    SetValueLabels();
}

// With neither button checked the answer is derivatives, the same reading CreateCalculator makes
// of the stock button.
bool CVantrel_MarginalCalculatorDlg::IsDerivativesRiskType() const { return !IsChecked(IDC_CALC_STOCK_RISK); }

// Turns a typed client code into a selection when no row is selected. The code must match exactly,
// case included, and the first matching row wins; without a match the former client stays in
// force.
void CVantrel_MarginalCalculatorDlg::OnClientKillFocus() {
    HWND combo = GetItem(IDC_CALC_CLIENT);
    const std::string typed = GetWindowString(combo);
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    if (typed.empty() || count <= 0 || SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0) return;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        // These rows carry no client pointer, so their data must not be dereferenced below.
        if (data == CB_ERR || data == 0 || data == kCountRowData) continue;
        if (typed == reinterpret_cast<const FIRM_CLIENT_TAG*>(data)->GetClientCode()) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            // The selection set by message sends no notification, so the handler is called as if
            // the user had picked the row.
            OnCommand(IDC_CALC_CLIENT, CBN_SELCHANGE, combo);
            return;
        }
    }
}

// The typed text is compared with the security's code, not with the text of the row: "abc" finds
// the row "Name [ABC]", as case is ignored. When a row is already selected, leaving the box just
// recalculates.
void CVantrel_MarginalCalculatorDlg::OnInstrumentKillFocus() {
    HWND combo = GetItem(IDC_CALC_INSTRUMENT);
    const std::string typed = GetWindowString(combo);
    if (typed.empty()) return;
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    if (count <= 0 || SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0) {
        ResetTargetAndRecalculate();
        return;
    }
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT index = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        // Only data from 0 up is a security index, and 0 itself is a valid one.
        if (index < 0) continue;
        HOST_SEC_ROW row = {};
        if (CFrontClient::GetSecInfo(static_cast<int>(index), &row) && lstrcmpiA(row.code, typed.c_str()) == 0) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            ResetTargetAndRecalculate();
            return;
        }
    }
}

int CVantrel_MarginalCalculatorDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    switch (controlId) {
        case IDC_CALC_CLIENT: {
            HWND combo = GetItem(IDC_CALC_CLIENT);
            if (notifyCode == CBN_SELCHANGE) {
                // Selecting the current row again makes the edit part show that row's text, or
                // clears it when no row is selected.
                SendMessageA(combo, CB_SETCURSEL, SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
                OnClientsComboNotify(combo, notifyCode, &m_selected);
                OnClientChanged();
            } else if (notifyCode == CBN_KILLFOCUS) {
                OnClientKillFocus();
            } else {
                OnClientsComboNotify(combo, notifyCode, &m_selected);
            }
            break;
        }
        case IDC_CALC_INSTRUMENT:
            if (notifyCode == CBN_SELCHANGE) {
                HWND combo = GetItem(IDC_CALC_INSTRUMENT);
                SendMessageA(combo, CB_SETCURSEL, SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
                ResetTargetAndRecalculate();
            } else if (notifyCode == CBN_KILLFOCUS) {
                OnInstrumentKillFocus();
            }
            break;
        case IDC_CALC_CHANGE:
            // Pressing the button takes the focus out of the fields, so the field entered last is
            // remembered here for the button to use.
            if (notifyCode == EN_SETFOCUS) m_solve = false;
            break;
        case IDC_CALC_TARGET:
            if (notifyCode == EN_CHANGE) {
                SetItemCueBanner(IDC_CALC_TARGET, "");
            } else if (notifyCode == EN_SETFOCUS) {
                m_solve = true;
                SetItemCueBanner(IDC_CALC_TARGET, "");
            }
            break;
        case IDC_CALC_CALCULATE:
            // Checks the same field Recalculate will check, but with the message to the user
            // switched on.
            if (notifyCode == BN_CLICKED && CheckNumberItem(m_solve ? IDC_CALC_TARGET : IDC_CALC_CHANGE, true)) {
                Recalculate(m_solve);
            }
            break;
        case IDC_CALC_OPEN_ONLY:
            if (notifyCode == BN_CLICKED) {
                // The refill may move the selection to the money assets without a notification,
                // hence the recalculation.
                FillInstrumentsCombo(GetItem(IDC_CALC_INSTRUMENT), SelectedClient(),
                                     IsChecked(IDC_CALC_OPEN_ONLY), m_stored);
                ResetTargetAndRecalculate();
            }
            break;
        case IDC_CALC_DEPOSIT:
        case IDC_CALC_BUY_SELL:
            if (notifyCode == BN_CLICKED) {
                SetTarget(0);
                Recalculate(false);
                // Stored as 0 for a deposit and 1 for buying or selling, the value OnInitDialog
                // tests for.
                CVantrel_RememberedValues::SetLastChangePosType(IsChecked(IDC_CALC_DEPOSIT) ? 0 : 1);
            }
            break;
        case IDC_CALC_STOCK_RISK:
        case IDC_CALC_DERIVATIVES_RISK:
            if (notifyCode == BN_CLICKED) {
                SetValueLabels();
                SetTarget(0);
                Recalculate(false);
            }
            break;
        default: break;
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

void CVantrel_MarginalCalculatorDlg::OnNotify(WPARAM wParam, NMHDR* header) {
    if (!header || header->code != UDN_DELTAPOS) {
        CBaseDlg::OnNotify(wParam, header);
        return;
    }
    const auto* change = reinterpret_cast<NMUPDOWN*>(header);
    // A delta of 0 or less steps up, a positive one down. The step is one unit of the last shown
    // digit, ten with Ctrl: a target of 5.00 goes to 5.01, or to 5.10 with Ctrl, and a change of 5
    // to 6 or 15.
    int step = change->iDelta < 1 ? 1 : -1;
    if (GetKeyState(VK_CONTROL) & 0x8000) step *= 10;
    const int buddy = header->idFrom == IDC_CALC_TARGET_SPIN ? IDC_CALC_TARGET : IDC_CALC_CHANGE;
    const int decimals = DecimalsOf(buddy);
    const double value = NumberValue(buddy, 0) + step / Pow10(decimals);
    // Only the limit in the direction of the step is tested, so a typed value beyond it can still
    // be stepped back. The limit itself is not reached: 9999999999 does not step up.
    const bool allowed = step > 0 ? DoubleLessPrec(value, kSpinLimit, decimals)
                                  : DoubleGreaterPrec(value, -kSpinLimit, decimals);
    if (allowed) SetItemNumber(buddy, value, decimals, false);
    // Stepped here only: the base would step the field a second time.
    CYPluginDialog::OnNotify(wParam, header);
}

bool CVantrel_MarginalCalculatorDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The masks are read again first, because the client filter used by the refill goes by them.
    if (message == kMsgRightsChanged) {
        ReadRights();
        FillClients();
    }
    return CBaseDlg::OnMessage(message, wParam, lParam, result);
}

LRESULT CVantrel_MarginalCalculatorDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows takes the returned brush to paint the control's background and does not free it, so
    // it must stay alive after the return.
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetItem(IDC_CALC_STATUS)) {
        // One brush for the process: every calculator window paints its status with it.
        static HBRUSH brush = CreateSolidBrush(ycontrols::themes::GetColor(kStatusBackColor));
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ycontrols::themes::GetColor(kStatusTextColor));
        SetBkColor(dc, ycontrols::themes::GetColor(kStatusBackColor));
        return reinterpret_cast<LRESULT>(brush);
    }
    return CBaseDlg::DialogProc(message, wParam, lParam);
}

// Without stored rows the currency check passes and the window opens, but no calculator can be
// made. Once its window exists, the dialog object is no longer this function's to delete, even
// when opening fails.
bool OpenMarginalCalculatorDlg(const std::set<FIRM_CLIENT_TAG>& clients, CVantrel_StoredRows* stored) {
    if (!CheckClientsPortfolioCurrency(CFrontClient::GetHostWindow(1), clients, stored)) return false;
    auto* dialog = new CVantrel_MarginalCalculatorDlg(clients, stored);
    if (!dialog->CreateModeless(kPluginWindowClass, 0)) {
        // A window that was never made does not take its object with it.
        if (!dialog->GetHwnd()) delete dialog;
        return false;
    }
    dialog->ActivateHostFrame();
    return true;
}
