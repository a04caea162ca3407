/*
 * Lets the user set up an FX rollover in a modal dialog and starts it. RunFxRolloverCommand
 * narrows the clients by the active filters and opens the dialog on an FX_ROLLOVER_PARAMS object;
 * LoadControls fills the controls from it, and OnOK checks them, writes them back with
 * SaveControls and calls RunFxRollover. The chosen class and currency go through
 * ResolveInstruments, and its result decides decimals, sides, labels and the conversion between
 * price and rate. Those two values mirror each other in a step, so m_updating marks the writes
 * made by code. Class and currency must be settled before a step is loaded, because
 * UpdateInstruments ticks both step boxes again.
 */
#include "rollover/ui/fx_rollover_dlg.h"

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "rollover/fx/fx_rollover.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/virtual_list.h"
#include "model/calculators.h"
#include "model/fx_instruments.h"
#include "pickers/clients_combo.h"
#include "platform/vazozu.h"
#include "resources/fx_rollover_dlg_ids.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "rollover/common/fx_prices.h"
#include "rollover/common/rollover_dates.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

namespace {

// The rate of a label in the user's separators, as the rate field beside it writes numbers: the label's
// text formats it with a point.
std::string WithUserSeparators(const char* label, int decimals, double rate) {
    // The label must have been built with the same decimals and the same rate, since its digits
    // are found by formatting them again: 2 decimals and 12.5 give "12.50". If that text is not in
    // the label, the label comes back unchanged.
    char plain[64];
    snprintf(plain, sizeof plain, "%.*f", decimals, rate);
    std::string text = label;
    // The search runs from the end, so equal digits earlier in the label are left alone.
    const size_t at = text.rfind(plain);
    if (at == std::string::npos) return text;
    // The separators are applied to a copy, because the length of plain is still needed for the
    // replacement below.
    char number[64];
    snprintf(number, sizeof number, "%s", plain);
    char shown[64];
    CVemoPluginModule::ApplyNumberSeparators(shown, sizeof shown, number, true, false);
    return text.replace(at, strlen(plain), shown);
}

// Longest code taken from the user or from an account list. Buffers add one more byte for the
// terminating zero.
constexpr int kFxRolloverDlgCodeLength = 12;
constexpr int kFxRolloverDlgMessageSize = 513;
constexpr int kFxRolloverDlgRateDecimals = 2;
// Bound on the size of a price or a rate, in both directions: the spin controls stop there, and a
// computed value beyond it is not shown.
constexpr double kValueLimit = 1e6;
// Validate names this many clients of another firm and then ends the list with "...".
constexpr int kListedOtherFirmClients = 10;
constexpr int kFxRolloverDlgThemeDark = 2;
constexpr int kLabelTextColour = 8;
constexpr int kLabelBackColour = 39;

// The controls of one step.
struct STEP_IDS {
    // The two mode ids are passed to CheckRadioButton as the first and last of a range, so
    // priceMode must not be above rateMode and no unrelated button may have an id between them.
    int on, label, instruments, priceMode, rateMode, price, priceSpin, rate, rateSpin, rateLabel, defaults;
};
// Indexed by step number. The initialisers are matched to STEP_IDS by position, so a field added
// or moved there must be added or moved in both rows.
constexpr STEP_IDS kSteps[2] = {
    {IDC_FXD_STEP0_ON, IDC_FXD_STEP0_LABEL, IDC_FXD_STEP0_INSTRUMENTS, IDC_FXD_STEP0_PRICE_MODE, IDC_FXD_STEP0_RATE_MODE,
     IDC_FXD_STEP0_PRICE, IDC_FXD_STEP0_PRICE_SPIN, IDC_FXD_STEP0_RATE, IDC_FXD_STEP0_RATE_SPIN, IDC_FXD_STEP0_RATE_LABEL,
     IDC_FXD_STEP0_DEFAULTS},
    {IDC_FXD_STEP1_ON, IDC_FXD_STEP1_LABEL, IDC_FXD_STEP1_INSTRUMENTS, IDC_FXD_STEP1_PRICE_MODE, IDC_FXD_STEP1_RATE_MODE,
     IDC_FXD_STEP1_PRICE, IDC_FXD_STEP1_PRICE_SPIN, IDC_FXD_STEP1_RATE, IDC_FXD_STEP1_RATE_SPIN, IDC_FXD_STEP1_RATE_LABEL,
     IDC_FXD_STEP1_DEFAULTS},
};

// The step whose price or rate field this is; -1 for another control.
int StepOfValue(int id, bool* price) {
    for (int step = 0; step < 2; ++step) {
        if (id == kSteps[step].price || id == kSteps[step].rate) {
            // The output is written just on a match; for another control the caller's value stays
            // as it was.
            if (price) *price = id == kSteps[step].price;
            return step;
        }
    }
    return -1;
}

// The resource string is the format and may hold up to three %s; arguments it has no place for are
// ignored. The result is cut at 512 characters.
std::string Format(int stringId, const std::string& a, const std::string& b = "", const std::string& c = "") {
    char text[kFxRolloverDlgMessageSize];
    snprintf(text, sizeof text, LoadResString(stringId).c_str(), a.c_str(), b.c_str(), c.c_str());
    return text;
}

// The instrument codes as the step's field shows them: the instrument, then the small-lot one.
std::string JoinInstrumentCodes(const std::string& main, const std::string& smallLot) {
    std::string text = main;
    if (!smallLot.empty()) {
        // The separator goes in just between two codes. With a list separator of ";" the codes A
        // and B give "A; B", while B alone gives "B".
        if (!text.empty()) text += std::string(1, CSettings::GetListSeparator()) + " ";
        text += smallLot;
    }
    return text;
}

int ErrorBox(HWND owner, const std::string& text, int captionId) {
    return HostMessageBox(owner, text.c_str(), LoadResString(captionId).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

// Callback for FillClientsCombo: 0 leaves the client out of the list, 1 offers it. Clients of the
// derivatives market are refused before the codes filter is asked.
int FxClientsComboFilter(const FIRM_CLIENT_TAG& client, LPARAM) {
    if (client.GetMarketType() == FIRM_CLIENT::kDerivativesMarket) return 0;
    return CVantrel_Settings::CodesFilterAllows(kRolloverFx, client.GetClientCode()) ? 1 : 0;
}

// The parameter object is kept by pointer and written to in SaveControls, so it must outlive the
// dialog. Client choices collect in m_selectedClients and go back to it at that point.
Vantrel_RolloverFxDlg::Vantrel_RolloverFxDlg(FX_ROLLOVER_PARAMS* params, const std::set<FIRM_CLIENT_TAG>& clients)
    : CBaseDlg("", IDD_FX_ROLLOVER), m_params(params), m_availableClients(clients), m_selectedClients(params->GetClients()) {
    UseNumberFields(NumberFieldsOf(IDD_FX_ROLLOVER));
}

// While code is writing to a field, commands go past CBaseDlg straight to CYPluginDialog, so the
// notices caused by such a write are not taken as the user's edits.
bool Vantrel_RolloverFxDlg::DispatchCommand(WPARAM wParam, LPARAM lParam) {
    return m_updating ? CYPluginDialog::DispatchCommand(wParam, lParam) : CBaseDlg::DispatchCommand(wParam, lParam);
}

// The decimals of a price depend on the step's current instrument, so they come from the values
// UpdateInstruments last stored. Other fields use the base's answer.
int Vantrel_RolloverFxDlg::FieldDecimals(int id) const {
    if (id == IDC_FXD_STEP0_PRICE) return m_decimals[0];
    if (id == IDC_FXD_STEP1_PRICE) return m_decimals[1];
    return CBaseDlg::FieldDecimals(id);
}

// Gives the number in the units shown on screen: the value kept by the rule is multiplied by the
// rule's scale, so 0.05 kept at a scale of 100 gives 5. An empty field counts as 0, and a refused
// text gives NaN, which RateToPrice and PriceToRate test for before they calculate.
double Vantrel_RolloverFxDlg::ShownNumber(int id) const {
    const NUMBER_RULE rule = NumberRuleOf(id);
    double kept = 0;
    switch (ReadNumberText(GetItemText(id), rule, &kept)) {
        case kNumberGiven: return kept * rule.scale;
        case kNumberEmpty: return 0;
        case kNumberRefused: break;
    }
    return std::nan("");
}

// DialogProc creates the brush when a rate label is first painted, so it may be null here if no
// label was.
Vantrel_RolloverFxDlg::~Vantrel_RolloverFxDlg() {
    if (m_labelBrush) DeleteObject(m_labelBrush);
}

// The schema is asked for at each call and not remembered in the dialog. OnInitDialog lays the
// window out once by the same answer.
bool Vantrel_RolloverFxDlg::TwoSteps() const { return GetFxUseTwoStepSchema(); }

// ----- initialisation ----------------------------------------------------------------------------------

int Vantrel_RolloverFxDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    if (CVantrel_FileOnlyValues::GetVirtualCombo()) {
        for (int id : {IDC_FXD_CLIENTS, IDC_FXD_DONOR}) AttachVirtualCombo(GetItem(id), ComboCompareItemText);
    }
    // With one step the second block is hidden, the first takes over the space of its check box,
    // and the buttons and the lower edge move up.
    if (!TwoSteps()) {
        SetItemText(IDC_FXD_STEP0_LABEL, LoadResString(IDS_ROLLOVER).c_str());
        // The positions are read before anything moves, because the shifts below are differences
        // between the original places.
        RECT box = {}, field = {}, ok = {}, second = {};
        GetWindowRect(GetItem(IDC_FXD_STEP0_ON), &box);
        GetWindowRect(GetItem(IDC_FXD_STEP0_INSTRUMENTS), &field);
        GetWindowRect(GetItem(IDOK), &ok);
        GetWindowRect(GetItem(IDC_FXD_STEP1_LABEL), &second);
        for (int id : {IDC_FXD_STEP0_ON, IDC_FXD_STEP1_LABEL, IDC_FXD_STEP1_LINE, IDC_FXD_STEP1_HIDDEN_ITEM,
                       IDC_FXD_STEP1_INSTRUMENTS, IDC_FXD_STEP1_PRICE_MODE, IDC_FXD_STEP1_RATE_MODE, IDC_FXD_STEP1_ON,
                       IDC_FXD_STEP1_PRICE, IDC_FXD_STEP1_PRICE_SPIN, IDC_FXD_STEP1_RATE, IDC_FXD_STEP1_RATE_SPIN,
                       IDC_FXD_STEP1_RATE_LABEL, IDC_FXD_STEP1_DEFAULTS}) {
            ShowItem(m_hDlg, id, false);
        }
        auto client = [&](RECT rect) {
            // GetWindowRect gives screen coordinates and MoveWindow expects those of the dialog's
            // client area. Passing 2 points converts both corners of the rectangle at once.
            MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rect), 2);
            return rect;
        };
        const RECT b = client(box), f = client(field);
        // The field starts where the hidden check box began and keeps its right edge: a box at 10
        // and a field from 30 to 200 give a field at 10 with width 190.
        MoveWindow(GetItem(IDC_FXD_STEP0_INSTRUMENTS), b.left, f.top, f.right - b.left, f.bottom - f.top, FALSE);
        // Height freed by the second step. Both tops are screen coordinates, so the difference
        // holds in client coordinates too: OK at 400 and the label at 280 give 120, and the
        // buttons rise and the window shrinks by that much.
        const int d = ok.top - second.top;
        for (int id : {IDOK, IDCANCEL}) {
            RECT button = {};
            GetWindowRect(GetItem(id), &button);
            const RECT r = client(button);
            MoveWindow(GetItem(id), r.left, r.top - d, r.right - r.left, r.bottom - r.top, FALSE);
        }
        RECT frame = {};
        GetWindowRect(m_hDlg, &frame);
        // SWP_NOMOVE makes the zero position count for nothing; just the height changes.
        SetWindowPos(m_hDlg, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - d,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The limit applies to typing. A longer client name picked from the list still enters the edit
    // whole.
    SendDlgItemMessageA(m_hDlg, IDC_FXD_DONOR, CB_LIMITTEXT, kFxRolloverDlgCodeLength, 0);
    SetFocus(GetItem(IDC_FXD_CHOOSE_CLIENTS));
    CBaseDlg::OnInitDialog(wParam, lParam);
    // The prices and rates are drawn in the host's second dialog font. The base gives every control the
    // dialog font, so the value fields get theirs afterwards; without a second font they keep the first.
    if (HFONT font = g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont2 : nullptr) {
        for (const STEP_IDS& ids : kSteps) {
            for (int id : {ids.price, ids.rate}) {
                SendDlgItemMessageA(m_hDlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            }
        }
    }
    // For WM_INITDIALOG, 0 means that the focus has already been placed, as SetFocus did above; a
    // nonzero answer would have the system move it to the default control.
    return 0;
}

// The order matters: the class fills the account lists, the currency then fixes the instruments,
// the steps are loaded on top of those, and the donor is chosen before its account is looked up.
// Moving LoadStep ahead of SelectCurrency would lose the saved step ticks and read values with the
// wrong decimals.
void Vantrel_RolloverFxDlg::LoadControls() {
    FillClientsCombo(GetItem(IDC_FXD_CLIENTS), &m_availableClients, &m_selectedClients, 1, FxClientsComboFilter, 0);
    FillClasses();
    OnClassChanged();
    SetChecked(IDC_FXD_AUTO_ACCOUNT, m_params->IsAutoSelectAccount());
    // The account can be selected at this point because OnClassChanged has just filled the list
    // for the class.
    if (!m_params->IsAutoSelectAccount()) ComboSelectString(IDC_FXD_ACCOUNT, m_params->GetAccount(), false);
    // Kept so that clearing the automatic choice can return to this entry. With nothing selected
    // it is CB_ERR, which later restores an empty selection.
    m_savedAccountSelection = static_cast<int>(SendDlgItemMessageA(m_hDlg, IDC_FXD_ACCOUNT, CB_GETCURSEL, 0, 0));
    const int codes = CFrontClient::GetTableRowCount(5);
    for (int i = 0; i < codes; ++i) {
        char code[kFxRolloverDlgCodeLength + 1] = {};
        // Rows whose code can't be read, or is blank, give no entry in the donor list.
        if (!CFrontClient::GetClientCode(i, code, sizeof code) || !code[0]) continue;
        ComboAddItem(IDC_FXD_DONOR, CFrontClient::ClientCodeToFio(code), 0);
    }
    FillCurrencies();
    SelectCurrency(m_params->GetCurrency());
    UpdateInstruments();
    // SelectCurrency falls back to the first entry when the saved currency is no longer listed.
    // Comparing afterwards shows whether that happened; saved prices and rates belong to the saved
    // currency and are not restored for another one.
    const bool same = SameCurrencyCode(GetItemText(IDC_FXD_CURRENCY).c_str(), m_params->GetCurrency());
    LoadStep(0, same);
    LoadStep(1, same);
    // The donor is the counterparty of every order: with none remembered the box stays empty for the
    // user's choice rather than offer the list's first client.
    if (m_params->GetDonorClient()[0]) {
        ComboSelectString(IDC_FXD_DONOR, CFrontClient::ClientCodeToFio(m_params->GetDonorClient()), false);
    } else {
        SendDlgItemMessageA(m_hDlg, IDC_FXD_DONOR, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    // Looks the account up by the donor now in the box, so it has to follow the donor's selection.
    SelectDonorAccount();
    UpdateControlStates();
}

void Vantrel_RolloverFxDlg::LoadStep(int step, bool same) {
    const STEP_IDS& ids = kSteps[step];
    // A saved "off" is honoured for the second step in both schemas, but for the first step just
    // in the two-step schema, where its check box is visible. With another currency than the saved
    // one the step starts switched on.
    const bool cleared = (step == 1 || TwoSteps()) && same && !m_params->IsStepEnabled(step);
    SetChecked(ids.on, !cleared);
    SetChecked(ids.defaults, m_params->IsStepDefaultValues(step));
    // A step on defaults ignores its saved values: the rate is worked out afresh from the current
    // settings and the price follows from it.
    if (m_params->IsStepDefaultValues(step)) {
        CheckRadioButton(m_hDlg, ids.priceMode, ids.rateMode, ids.rateMode);
        ApplyDefaultRate(step);
        return;
    }
    const int mode = m_params->GetStepMode(step);
    CheckRadioButton(m_hDlg, ids.priceMode, ids.rateMode, mode == kFxStepRateMode ? ids.rateMode : ids.priceMode);
    // The mode is kept across currencies, but the numbers are not.
    if (!same) return;
    // Saved values are held per side, so the side must be worked out from the current instrument
    // and currency before reading them.
    const int side = StepSide(step);
    if (mode == kFxStepPriceMode) {
        const double price = m_params->GetStepValue1(step, side);
        // No value was saved for this side, so the field stays empty. The comparison has a
        // tolerance because the mark is a floating-point number.
        if (std::fabs(price - kNotSetValue) < 1e-8) return;
        WriteNumber(ids.price, price, m_decimals[step]);
        // WriteNumber suppresses the change handling of the field, so the matching rate has to be
        // computed explicitly.
        PriceToRate(step, price);
    } else if (mode == kFxStepRateMode) {
        // The rate is stored as a fraction and shown in percent: 0.125 becomes 12.50.
        const double rate = m_params->GetStepValue2(step, side);
        if (std::fabs(rate - kNotSetValue) < 1e-8) return;
        WriteNumber(ids.rate, rate * 100, kFxRolloverDlgRateDecimals);
    }
}

// ----- lists ---------------------------------------------------------------------------------------------

void Vantrel_RolloverFxDlg::FillClasses() {
    ComboResetContent(IDC_FXD_CLASS);
    HWND combo = GetItem(IDC_FXD_CLASS);
    // Class codes that take part in FX rollover; a class outside this set is passed over below.
    const std::set<std::string> fxClasses = CollectFxRolloverClassCodes();
    const int count = CFrontClient::GetClassCount();
    for (int i = 0; i < count; ++i) {
        CLASS_INFO cls;
        if (!cls.Load(i, false) || !fxClasses.count(RowText(cls.code))) continue;
        // The item's data is the class's index in the host's list, which LoadSelectedClass uses to
        // load it again. The displayed name is not used for that.
        const int index = ComboAddItem(IDC_FXD_CLASS, RowText(cls.name).c_str(), i);
        // The saved class is matched without regard to case. If no class matches, the combo is
        // left with nothing selected.
        if (_stricmp(RowText(cls.code).c_str(), m_params->GetClassCode()) == 0) SendMessageA(combo, CB_SETCURSEL, index, 0);
    }
    ComboFitDropWidth(IDC_FXD_CLASS);
}

// The shown currency is read before the list is emptied and selected again afterwards, so a refill
// keeps the user's choice when it is still listed.
void Vantrel_RolloverFxDlg::FillCurrencies() {
    const std::string current = GetItemText(IDC_FXD_CURRENCY);
    ComboResetContent(IDC_FXD_CURRENCY);
    // The two-step schema offers what the market slot's records name, and the one-step schema
    // offers the FX currencies except the rouble.
    if (TwoSteps()) {
        for (const CURRENCY_RECORD& record : CVantrel_MarketSlots::GetCurrencyPairs(kFxRolloverMarketSlot)) {
            ComboAddItem(IDC_FXD_CURRENCY, record.GetCode(), 0);
        }
    } else {
        for (const std::string& code : GetFxCurrencies()) {
            if (!IsRoubleCode(code.c_str())) ComboAddItem(IDC_FXD_CURRENCY, code.c_str(), 0);
        }
    }
    ComboFitDropWidth(IDC_FXD_CURRENCY);
    SelectCurrency(current.c_str());
}

// A null, empty or unlisted code selects the first entry. Setting a combo's selection from code
// sends no CBN_SELCHANGE, so the instruments are refreshed here explicitly.
void Vantrel_RolloverFxDlg::SelectCurrency(const char* code) {
    HWND combo = GetItem(IDC_FXD_CURRENCY);
    int select = 0;
    if (code && *code) {
        const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[65] = {};
            // CB_GETLBTEXT takes no buffer size, so the length is checked first. The buffer holds
            // 64 characters and the terminating zero; a longer item is skipped.
            if (SendMessageA(combo, CB_GETLBTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof text)) continue;
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            if (SameCurrencyCode(text, code)) {
                select = i;
                break;
            }
        }
    }
    SendMessageA(combo, CB_SETCURSEL, select, 0);
    UpdateInstruments();
}

// Returns false when nothing is selected or the class can't be loaded; callers treat both as no
// class.
bool Vantrel_RolloverFxDlg::LoadSelectedClass(CLASS_INFO& cls) {
    LPARAM data = -1;
    if (!ComboGetSelectedData(GetItem(IDC_FXD_CLASS), &data) || data == CB_ERR) return false;
    return cls.Load(static_cast<int>(data), false);
}

void Vantrel_RolloverFxDlg::OnClassChanged() {
    // Both choices are taken as text before the lists are emptied, because their positions can
    // differ in the list of the new class.
    const std::string account = GetItemText(IDC_FXD_ACCOUNT).substr(0, kFxRolloverDlgCodeLength);
    const std::string donorAccount = GetItemText(IDC_FXD_DONOR_ACCOUNT).substr(0, kFxRolloverDlgCodeLength);
    ComboResetContent(IDC_FXD_ACCOUNT);
    ComboResetContent(IDC_FXD_DONOR_ACCOUNT);
    CLASS_INFO cls;
    if (LoadSelectedClass(cls)) FillTradeAccounts(RowText(cls.code));
    ComboSelectString(IDC_FXD_ACCOUNT, account.c_str(), false);
    ComboSelectString(IDC_FXD_DONOR_ACCOUNT, donorAccount.c_str(), false);
    // Instruments are looked up within the class, so codes, decimals and labels have to follow it.
    UpdateInstruments();
}

void Vantrel_RolloverFxDlg::FillTradeAccounts(const std::string& classCode) {
    if (classCode.empty()) return;
    const int rows = CFrontClient::GetTableRowCount(4);
    for (int i = 0; i < rows; ++i) {
        TRD_ACC_INFO account;
        // An account is left out when it is not in use, when its state is -1, or, by the check
        // below, when it doesn't serve the class.
        if (!account.Load(i, true) || account.inUse == 0 || account.state == -1) continue;
        const std::string code = RowText(account.code);
        if (code.empty() || !account.HasClass(classCode.c_str())) continue;
        // The same accounts are offered for the client and for the donor.
        ComboAddItem(IDC_FXD_ACCOUNT, code.c_str(), 0);
        ComboAddItem(IDC_FXD_DONOR_ACCOUNT, code.c_str(), 0);
    }
    ComboFitDropWidth(IDC_FXD_ACCOUNT);
}

// When the host shows names in place of client codes, the box holds a name that must be turned
// back into a code. A text with no known code, such as one still being typed, is returned as it
// is.
std::string Vantrel_RolloverFxDlg::GetDonorClientCode() {
    const std::string text = GetItemText(IDC_FXD_DONOR);
    if (!CSettings::GetChangeClientCodesToFio()) return text;
    const char* code = CFrontClient::FioToClientCode(text.c_str());
    return code ? code : text;
}

// Offers the account last used with this donor. If none is remembered, or the current class
// doesn't list it, the selection is cleared, and Validate then asks for an account.
void Vantrel_RolloverFxDlg::SelectDonorAccount() {
    const std::string account = GetFxLastValues().GetDonorAccount(GetDonorClientCode().c_str());
    HWND combo = GetItem(IDC_FXD_DONOR_ACCOUNT);
    const LRESULT index = account.empty() ? CB_ERR
                                          : SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                         reinterpret_cast<LPARAM>(account.c_str()));
    SendMessageA(combo, CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : index, 0);
}

// ----- instruments, sides and rates ---------------------------------------------------------------------

Vantrel_RolloverFxDlg::Instruments Vantrel_RolloverFxDlg::ResolveInstruments() {
    // The first subscript is the step; the second is 0 for the instrument and 1 for the small-lot
    // one. With no class selected the result is returned as constructed.
    Instruments found;
    CLASS_INFO cls;
    if (!LoadSelectedClass(cls)) return found;
    const std::string classCode = RowText(cls.code);
    const std::string currency = GetItemText(IDC_FXD_CURRENCY);
    const CURRENCY_RECORD* record = CVantrel_MarketSlots::FindMarketClass(kFxRolloverMarketSlot, currency.c_str());
    if (!record) {
        // Without a market record the one-step schema builds the code from the currency, so USD is
        // looked up as USD_TODTOM. The two-step schema has nothing to build it from and leaves
        // both steps unresolved.
        if (!TwoSteps()) {
            found.code[0][0] = currency + "_TODTOM";
            found.index[0][0] = FindSecurity(classCode.c_str(), found.code[0][0].c_str(), 0, nullptr);
        }
        return found;
    }
    const bool special = CVantrel_MarketSlots::GetUseSpecialLotsClass(kFxRolloverMarketSlot);
    const std::string specialClass =
        special ? CVantrel_MarketSlots::GetSpecialLotsClassCode(kFxRolloverMarketSlot) : "";
    // In the one-step schema just step 0 is resolved; the entries of step 1 stay as constructed.
    for (int step = 0; step < (TwoSteps() ? 2 : 1); ++step) {
        ResolveStepInstruments(*record, classCode.c_str(), specialClass.c_str(), step, &found.index[step][0],
                               &found.index[step][1]);
        for (int which = 0; which < 2; ++which) {
            SEC_INFO security;
            // If the security can't be loaded, the configured code is still kept as text. That
            // lets the field show it and the error message name it, while the index tells that it
            // was not found. A small-lot code is taken this way just when a special lots class is
            // in use.
            const char* configured = record->GetStepInstrument(step, which == 1);
            if (found.index[step][which] >= 0 && security.Load(found.index[step][which], false)) {
                found.code[step][which] = RowText(security.code);
            } else if (configured && (which == 0 || special)) {
                found.code[step][which] = configured;
            }
        }
    }
    return found;
}

// Must run after each change of class or currency: it refreshes the decimals that price fields,
// their spins and RateToPrice work with.
void Vantrel_RolloverFxDlg::UpdateInstruments() {
    const Instruments found = ResolveInstruments();
    for (int step = 0; step < 2; ++step) {
        // Values for a step whose instrument can't be loaded.
        m_decimals[step] = 2;
        m_priceStep[step] = 1;
        SEC_INFO security;
        if (security.Load(found.index[step][0], false)) {
            m_decimals[step] = static_cast<int16_t>(security.priceScale);
            m_priceStep[step] = security.priceStep;
        }
        // Both steps are switched on again for the new instruments. LoadControls therefore applies
        // the saved ticks later, through LoadStep.
        SetChecked(kSteps[step].on, 1);
        SetItemText(kSteps[step].instruments, JoinInstrumentCodes(found.code[step][0], found.code[step][1]).c_str());
    }
    UpdateRateLabels();
}

// Side 0 means that the chosen currency is the pair's quote currency, and side 1 is the other
// case. With USD chosen, a USD/RUB pair gives 1 and a EUR/USD pair gives 0. An instrument that
// can't be loaded also gives 1.
int Vantrel_RolloverFxDlg::StepSide(int step) {
    const Instruments found = ResolveInstruments();
    SEC_INFO security;
    if (!security.Load(found.index[step][0], false)) return 1;
    const std::string quote = GetFxQuoteCurrency(found.index[step][0], security);
    return SameCurrencyCode(GetItemText(IDC_FXD_CURRENCY).c_str(), quote.c_str()) ? 0 : 1;
}

// A client's own rate counts just when exactly one client is selected. With none or several, or
// when the client has no rate set for the side, the common rate of the options is used. In the
// one-step schema rate0 is 0.
void Vantrel_RolloverFxDlg::GetDefaultRates(double* rate0, double* rate1) {
    const FIRM_CLIENT_TAG* one = m_selectedClients.size() == 1 ? &*m_selectedClients.begin() : nullptr;
    auto rate = [&](int side) {
        if (one) {
            const ROLLOVER_PARAM_VALUE* own = CVantrel_Settings::FindClientRepoParam(kRolloverFx, one->GetClientCode(), side);
            if (own && own->repoRate != kNotSetValue) return own->repoRate;
        }
        return CVantrel_RolloverOptions::GetRepoRate(kRolloverFx, side);
    };
    *rate1 = rate(1);
    *rate0 = TwoSteps() ? rate(0) : 0;
}

void Vantrel_RolloverFxDlg::UpdateRateLabels() {
    double rate0 = 0, rate1 = 0;
    GetDefaultRates(&rate0, &rate1);
    const bool autoSign = CVantrel_RolloverOptions::GetAutoSelectRepoRateSign(kRolloverFx);
    char text[kFxRolloverDlgMessageSize];
    if (!TwoSteps()) {
        // With the automatic sign the label shows side 1 as negative whatever sign the setting
        // has: both 0.125 and -0.125 give -12.50.
        const double rate = autoSign ? -std::fabs(rate1) : rate1;
        // The resource string must take its arguments in this order: the number of decimals, the
        // rate and the percent sign as a string.
        snprintf(text, sizeof text, LoadResString(IDS_FXD_DEFAULT_RATE).c_str(), kFxRolloverDlgRateDecimals, rate * 100, "%");
        // The rate and decimals are the ones formatted just above; otherwise WithUserSeparators
        // wouldn't find the digits to replace.
        SetItemText(IDC_FXD_STEP0_RATE_LABEL, WithUserSeparators(text, kFxRolloverDlgRateDecimals, rate * 100).c_str());
        return;
    }
    const Instruments found = ResolveInstruments();
    for (int step = 0; step < 2; ++step) {
        const int side = StepSide(step);
        double rate = side == 1 ? rate1 : rate0;
        // Under the automatic sign, side 1 is made negative and side 0 positive.
        if (autoSign) rate = side == 1 ? -std::fabs(rate) : std::fabs(rate);
        SEC_INFO security;
        // Without a loaded instrument the label has an empty place where the currency goes.
        const std::string base =
            security.Load(found.index[step][0], false) ? GetFxBaseCurrency(found.index[step][0], security) : "";
        snprintf(text, sizeof text, LoadResString(IDS_FXD_SIDE_AND_RATE).c_str(),
                 LoadResString(side == 1 ? IDS_CP_BUY : IDS_CP_SELL).c_str(), base.c_str(), kFxRolloverDlgRateDecimals, rate * 100, "%");
        SetItemText(kSteps[step].rateLabel, WithUserSeparators(text, kFxRolloverDlgRateDecimals, rate * 100).c_str());
    }
}

// Setting an edit's text sends EN_CHANGE before the call returns. Without the flag that notice
// would recalculate the other field, which could in turn overwrite this one. The former flag is
// put back, not cleared, so the method can be called inside another guarded write.
void Vantrel_RolloverFxDlg::WriteNumber(int id, double value, int precision) {
    const bool before = m_updating;
    m_updating = true;
    SetItemNumber(id, value, precision, false);
    m_updating = before;
}

void Vantrel_RolloverFxDlg::ApplyDefaultRate(int step) {
    double rate0 = 0, rate1 = 0;
    GetDefaultRates(&rate0, &rate1);
    const double rate = StepSide(step) == 1 ? rate1 : rate0;
    WriteNumber(kSteps[step].rate, rate * 100, kFxRolloverDlgRateDecimals);
    // The rate is read back from the field, so the price is calculated from the rounded rate the
    // user sees and not from the setting's full precision.
    RateToPrice(step, ShownNumber(kSteps[step].rate));
}

// Steps filled by hand are left alone, so this can be called whenever the client selection
// changes.
void Vantrel_RolloverFxDlg::ApplyDefaults() {
    for (int step = 0; step < 2; ++step) {
        if (IsChecked(kSteps[step].defaults)) ApplyDefaultRate(step);
    }
}

// Clears the fields under the flag, so that emptying one doesn't start a calculation for its
// neighbour.
void Vantrel_RolloverFxDlg::EmptyValues() {
    const bool before = m_updating;
    m_updating = true;
    for (const STEP_IDS& ids : kSteps) {
        SetItemText(ids.price, "");
        SetItemText(ids.rate, "");
    }
    m_updating = before;
}

// The old price is cleared first, so an early return below leaves an empty field and not a price
// belonging to another rate.
void Vantrel_RolloverFxDlg::RateToPrice(int step, double ratePercent) {
    const bool before = m_updating;
    m_updating = true;
    SetItemText(kSteps[step].price, "");
    m_updating = before;
    if (std::isnan(ratePercent)) return;
    const int index = ResolveInstruments().index[step][0];
    // No instrument was found, so there is no base price or settlement period to calculate from.
    if (index < 0) return;
    // At an unknown base price there is no price to show, rather than a shift of 0.
    const std::string currency = GetItemText(IDC_FXD_CURRENCY);
    if (DoubleEqual(GetFxBasePrice(index, currency.c_str()), 0)) return;
    const double delta = CalcRatePriceDelta(ratePercent, index, currency.c_str());
    // The price shown is the shift from the base price, in the instrument's decimals. A shift
    // larger than the limit is not written, and the field stays empty.
    if (!DoubleGreater(std::fabs(delta), kValueLimit)) WriteNumber(kSteps[step].price, delta, m_decimals[step]);
}

// The reverse of RateToPrice, with the same rule that whatever can't be calculated leaves the rate
// empty. A price of 0, which is also what an empty field reads as, gives no rate.
void Vantrel_RolloverFxDlg::PriceToRate(int step, double price) {
    const bool before = m_updating;
    m_updating = true;
    SetItemText(kSteps[step].rate, "");
    m_updating = before;
    if (std::isnan(price) || DoubleEqual(price, 0)) return;
    const int index = ResolveInstruments().index[step][0];
    if (index < 0) return;
    const double base = GetFxBasePrice(index, GetItemText(IDC_FXD_CURRENCY).c_str());
    if (DoubleEqual(base, 0)) return;
    // The time between the two settlement dates as a part of a year. It is a divisor below, hence
    // the check for 0.
    const double years = RepoYearFraction(GetFxFirstSettleDate(index), GetFxSecondSettleDate(index));
    if (DoubleEqual(years, 0)) return;
    // Takes the price as a percentage of the base, divides by the year fraction and rounds to two
    // decimals. A price of 0.25 on a base of 90 is 0.2778 percent; over 0.03 of a year that is
    // 9.2593, times 100 rounds to 926, and the rate is 9.26.
    const double rate = static_cast<double>(RoundHalfAway((price / base * 100) / years * 100)) / 100;
    if (!DoubleGreater(std::fabs(rate), kValueLimit)) WriteNumber(kSteps[step].rate, rate, kFxRolloverDlgRateDecimals);
}

// ----- enabling -----------------------------------------------------------------------------------------

bool Vantrel_RolloverFxDlg::StepRuns(int step) {
    // The second step doesn't run in the one-step schema, whatever its hidden check box says.
    return step == 0 ? IsChecked(IDC_FXD_STEP0_ON) : TwoSteps() && IsChecked(IDC_FXD_STEP1_ON);
}

int Vantrel_RolloverFxDlg::StepMode(int step) {
    // Rate mode is the fallback: it is reported whenever the price button isn't ticked.
    return IsChecked(kSteps[step].priceMode) ? kFxStepPriceMode : kFxStepRateMode;
}

void Vantrel_RolloverFxDlg::UpdateControlStates() {
    EnableItem(IDC_FXD_ACCOUNT, !IsChecked(IDC_FXD_AUTO_ACCOUNT));
    for (int step = 0; step < 2; ++step) {
        const STEP_IDS& ids = kSteps[step];
        const bool runs = StepRuns(step);
        // Mode, price and rate can be set by hand just in a step that runs and isn't on defaults.
        const bool byHand = runs && !IsChecked(ids.defaults);
        // A step can be switched off just while the other one is on, so the user can't leave both
        // off.
        EnableItem(ids.on, IsChecked(kSteps[1 - step].on));
        EnableItem(ids.instruments, runs);
        EnableItem(ids.defaults, runs);
        EnableItem(ids.priceMode, byHand);
        EnableItem(ids.rateMode, byHand);
        const bool priceWritable = byHand && StepMode(step) == kFxStepPriceMode;
        const bool rateWritable = byHand && StepMode(step) == kFxStepRateMode;
        // Fields of a running step are made read-only and not disabled. A read-only edit still
        // takes the focus, and OnStepValueCommand uses that to switch the mode.
        EnableItem(ids.price, runs);
        EnableItem(ids.rate, runs);
        SetItemReadOnly(!priceWritable, m_hDlg, ids.price, -1);
        SetItemReadOnly(!rateWritable, m_hDlg, ids.rate, -1);
        EnableItem(ids.priceSpin, priceWritable);
        EnableItem(ids.rateSpin, rateWritable);
    }
}

// ----- events -------------------------------------------------------------------------------------------

void Vantrel_RolloverFxDlg::OnStepValueCommand(int step, bool price, int controlId, int notifyCode) {
    const STEP_IDS& ids = kSteps[step];
    // Recalculates just for the user's own edits: writes by code carry the flag, and a read-only
    // field is the one being derived.
    if (notifyCode == EN_CHANGE && !m_updating && !IsItemReadOnly(m_hDlg, controlId)) {
        // The other value follows the one typed; a text its rule refuses leaves the other empty.
        if (price) {
            PriceToRate(step, ShownNumber(controlId));
        } else {
            RateToPrice(step, ShownNumber(controlId));
        }
    } else if (notifyCode == EN_SETFOCUS && !IsChecked(ids.defaults)) {
        // Entering a field selects its mode. In price mode a click into the rate field ticks the
        // rate button, and the update makes that field writable and locks the price.
        CheckRadioButton(m_hDlg, ids.priceMode, ids.rateMode, price ? ids.priceMode : ids.rateMode);
        UpdateControlStates();
    }
}

void Vantrel_RolloverFxDlg::OnAutoAccountClicked() {
    HWND accounts = GetItem(IDC_FXD_ACCOUNT);
    if (IsChecked(IDC_FXD_AUTO_ACCOUNT)) {
        // The position is remembered before the box is cleared, so that unticking the automatic
        // choice brings the account back.
        m_savedAccountSelection = static_cast<int>(SendMessageA(accounts, CB_GETCURSEL, 0, 0));
        SendMessageA(accounts, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else {
        SendMessageA(accounts, CB_SETCURSEL, static_cast<WPARAM>(m_savedAccountSelection), 0);
    }
    UpdateControlStates();
}

void Vantrel_RolloverFxDlg::OnStepDefaultsClicked(int step) {
    // Unticking leaves the default values in the fields as a starting point and just unlocks them
    // through UpdateControlStates.
    if (IsChecked(kSteps[step].defaults)) {
        CheckRadioButton(m_hDlg, kSteps[step].priceMode, kSteps[step].rateMode, kSteps[step].rateMode);
        ApplyDefaultRate(step);
    }
    UpdateControlStates();
}

int Vantrel_RolloverFxDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    bool price = false;
    const int valueStep = StepOfValue(controlId, &price);
    // Price and rate fields are handled ahead of the switch, which has no cases for them. The base
    // gets the command on both paths.
    if (valueStep >= 0) {
        OnStepValueCommand(valueStep, price, controlId, notifyCode);
        return CBaseDlg::OnCommand(controlId, notifyCode, control);
    }
    switch (controlId) {
        case IDC_FXD_CLIENTS:
            // The framework hands a command no control window: the notice goes to the dialog's own box.
            OnClientsComboNotify(GetItem(IDC_FXD_CLIENTS), notifyCode, &m_selectedClients);
            if (notifyCode == CBN_SELCHANGE) {
                // The default rates depend on whether a single client is selected and which one,
                // so both the fields and the labels follow the selection.
                ApplyDefaults();
                UpdateRateLabels();
            }
            break;
        case IDC_FXD_CHOOSE_CLIENTS:
            // Nothing is recalculated unless ChooseClientsForCombo reports success.
            if (notifyCode == BN_CLICKED && ChooseClientsForCombo(GetItem(IDC_FXD_CLIENTS), &m_selectedClients)) {
                ApplyDefaults();
                UpdateRateLabels();
            }
            break;
        case IDC_FXD_CLASS:
            if (notifyCode == CBN_SELCHANGE) {
                OnClassChanged();
                // Values entered for the former instruments are dropped before defaults are filled
                // in. The control states come last, since the instrument update has ticked both
                // steps.
                EmptyValues();
                ApplyDefaults();
                UpdateControlStates();
            }
            break;
        case IDC_FXD_CURRENCY:
            if (notifyCode == CBN_SELCHANGE) {
                UpdateInstruments();
                EmptyValues();
                ApplyDefaults();
                UpdateControlStates();
            }
            break;
        case IDC_FXD_DONOR:
            if (notifyCode == CBN_SELCHANGE) {
                // The box may report its choice before its edit shows it, and the framework hands a command
                // no control window: the dialog's own box puts its choice in the edit before the donor's
                // account is looked up from it.
                HWND donors = GetItem(IDC_FXD_DONOR);
                SendMessageA(donors, CB_SETCURSEL, SendMessageA(donors, CB_GETCURSEL, 0, 0), 0);
                SelectDonorAccount();
            } else if (notifyCode == CBN_EDITCHANGE) {
                // While the user types, the edit already holds the new text, so the account can be
                // looked up directly.
                SelectDonorAccount();
            }
            break;
        case IDC_FXD_AUTO_ACCOUNT:
            if (notifyCode == BN_CLICKED) OnAutoAccountClicked();
            break;
        case IDC_FXD_STEP0_DEFAULTS:
        case IDC_FXD_STEP1_DEFAULTS:
            if (notifyCode == BN_CLICKED) OnStepDefaultsClicked(controlId == IDC_FXD_STEP0_DEFAULTS ? 0 : 1);
            break;
        case IDC_FXD_STEP0_ON:
        case IDC_FXD_STEP1_ON:
            if (notifyCode == BN_CLICKED) {
                // Switching one step off switches the other on, so at least one stays selected.
                if (!IsChecked(controlId)) SetChecked(controlId == IDC_FXD_STEP0_ON ? IDC_FXD_STEP1_ON : IDC_FXD_STEP0_ON, 1);
                UpdateControlStates();
            }
            break;
        case IDC_FXD_STEP0_PRICE_MODE:
        case IDC_FXD_STEP0_RATE_MODE:
        case IDC_FXD_STEP1_PRICE_MODE:
        case IDC_FXD_STEP1_RATE_MODE:
            if (notifyCode == BN_CLICKED) UpdateControlStates();
            break;
        default: break;
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

// Matches the decimals used when the fields are written, so a spin step doesn't change the format
// of the number.
uint16_t Vantrel_RolloverFxDlg::GetSpinPrecision(int buddyId) {
    if (buddyId == IDC_FXD_STEP0_PRICE) return static_cast<uint16_t>(m_decimals[0]);
    if (buddyId == IDC_FXD_STEP1_PRICE) return static_cast<uint16_t>(m_decimals[1]);
    if (buddyId == IDC_FXD_STEP0_RATE || buddyId == IDC_FXD_STEP1_RATE) return kFxRolloverDlgRateDecimals;
    return 0;
}

// The range is symmetric because a price shift or a rate may be negative. Controls other than the
// price and rate fields get 0.
double Vantrel_RolloverFxDlg::GetSpinLimit(int buddyId, bool upper) {
    if (StepOfValue(buddyId, nullptr) < 0) return 0;
    return upper ? kValueLimit : -kValueLimit;
}

LRESULT Vantrel_RolloverFxDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC) {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        // Tested by id because read-only edits also send WM_CTLCOLORSTATIC, and the price and rate
        // fields are often read-only; those go on to the base.
        if (id == IDC_FXD_STEP0_RATE_LABEL || id == IDC_FXD_STEP1_RATE_LABEL) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            const bool dark = ycontrols::themes::CurrentTheme() == kFxRolloverDlgThemeDark;
            SetTextColor(dc, dark ? ycontrols::themes::GetColor(kLabelTextColour) : RGB(32, 64, 128));
            const COLORREF back = ycontrols::themes::GetColor(kLabelBackColour);
            SetBkColor(dc, back);
            // The text background and the brush use the same colour, so the label shows no
            // patches. The brush is created once and kept in the member, since the system doesn't
            // take ownership of the returned handle.
            if (!m_labelBrush) m_labelBrush = CreateSolidBrush(back);
            return reinterpret_cast<LRESULT>(m_labelBrush);
        }
    }
    return CBaseDlg::DialogProc(message, wParam, lParam);
}

// ----- checking and saving ------------------------------------------------------------------------------

bool Vantrel_RolloverFxDlg::Fail(bool show, const std::string& text, int focusId) {
    // The result is false whether or not a message is shown, so callers can return it directly.
    // With show off the check is silent and the focus stays where it is.
    if (show) {
        ErrorBox(m_hDlg, text.substr(0, kFxRolloverDlgMessageSize - 1), IDS_ERROR_CAPTION);
        SetFocus(GetItem(focusId));
    }
    return false;
}

bool Vantrel_RolloverFxDlg::ValidateStepInstruments(bool show, int step, const Instruments& found,
                                                    const std::string& className) {
    const int focus = kSteps[step].instruments;
    if (found.index[step][0] < 0) {
        return Fail(show, Format(IDS_NOT_FOUND_IN_CLASS, found.code[step][0], className), focus);
    }
    // An empty small-lot code means that none is in use, which is acceptable. A code without an
    // index was configured but not found, and the rest of the method works out which message fits.
    if (found.code[step][1].empty() || found.index[step][1] >= 0) return true;
    const char* specialCode = CVantrel_MarketSlots::GetSpecialLotsClassCode(kFxRolloverMarketSlot);
    CLASS_INFO special;
    // Separates a special lots class that doesn't exist from a class that exists but lacks the
    // instrument.
    if (!special.LoadByCode(specialCode, false)) {
        if (show) ErrorBox(m_hDlg, Format(IDS_NO_CLASS_WITH_CODE, specialCode), IDS_ERROR_CAPTION);
        return false;
    }
    return Fail(show, Format(IDS_NOT_FOUND_IN_CLASS, found.code[step][1], RowText(special.name)), focus);
}

// The first failed check ends the validation, so the user sees one message at a time. The class is
// checked before the clients because their firms are compared with the firm of the class.
bool Vantrel_RolloverFxDlg::Validate(bool show) {
    if (m_selectedClients.empty()) {
        return Fail(show, Format(IDS_FIELD_NOT_DEFINED, GetItemText(IDC_FXD_CLIENT_LABEL)), IDC_FXD_CLIENTS);
    }
    if (!CheckRequiredItem(IDC_FXD_CURRENCY, show, IDC_FXD_CURRENCY_LABEL)) return false;
    CLASS_INFO cls;
    if (!LoadSelectedClass(cls)) {
        return Fail(show, Format(IDS_FIELD_NOT_DEFINED, GetItemText(IDC_FXD_CLASS_LABEL)), IDC_FXD_CLASS);
    }
    const std::string className = RowText(cls.name);
    const std::string classFirm = RowText(cls.firmCode);
    std::string others;
    int otherCount = 0;
    for (const FIRM_CLIENT_TAG& client : m_selectedClients) {
        if (classFirm == client.GetFirmCode()) continue;
        // With 12 clients of other firms, ten are listed, the eleventh adds "..." and the loop
        // ends. The count therefore stops at 11, which is enough for the test below.
        if (++otherCount > kListedOtherFirmClients) {
            others += "\n...";
            break;
        }
        others += "\n" + client.ToString(CVantrel_FileOnlyValues::GetOfflineMode());
    }
    if (otherCount > 0) return Fail(show, Format(IDS_FX_NO_CLASS_RIGHTS, className) + others, IDC_FXD_CLIENTS);
    if (!IsChecked(IDC_FXD_AUTO_ACCOUNT) && !CheckRequiredItem(IDC_FXD_ACCOUNT, show, IDC_FXD_ACCOUNT_LABEL)) return false;
    if (!CheckRequiredItem(IDC_FXD_DONOR, show, IDC_FXD_DONOR_LABEL)) return false;
    if (!CheckRequiredItem(IDC_FXD_DONOR_ACCOUNT, show, IDC_FXD_DONOR_ACCOUNT_LABEL)) return false;
    const Instruments found = ResolveInstruments();
    // The one-step schema checks step 0 regardless of its hidden box.
    const bool step0 = !TwoSteps() || IsChecked(IDC_FXD_STEP0_ON);
    const bool step1 = TwoSteps() && IsChecked(IDC_FXD_STEP1_ON);
    // Just the field of the selected mode must be filled; the other may be empty when no
    // conversion was possible.
    auto requiredValue = [&](int step) {
        const STEP_IDS& ids = kSteps[step];
        return StepMode(step) == kFxStepPriceMode ? CheckRequiredItem(ids.price, show, ids.priceMode)
                                                  : CheckRequiredItem(ids.rate, show, ids.rateMode);
    };
    if (step0) {
        if (!ValidateStepInstruments(show, 0, found, className)) return false;
        if (!requiredValue(0)) return false;
    }
    if (step1 && !ValidateStepInstruments(show, 1, found, className)) return false;
    const std::string currency = GetItemText(IDC_FXD_CURRENCY);
    // The chosen currency must be the pair's base currency; the two-step schema also accepts it as
    // the quote currency. USD with a EUR/USD pair therefore passes with two steps and fails with
    // one.
    auto pairFits = [&](int step, bool baseOnly) {
        SEC_INFO security;
        if (!security.Load(found.index[step][0], false)) return false;
        if (SameCurrencyCode(currency.c_str(), GetFxBaseCurrency(found.index[step][0], security).c_str())) return true;
        return !baseOnly && SameCurrencyCode(currency.c_str(), GetFxQuoteCurrency(found.index[step][0], security).c_str());
    };
    for (int step = 0; step < 2; ++step) {
        if (!(step == 0 ? step0 : step1) || pairFits(step, !TwoSteps())) continue;
        if (show) {
            ErrorBox(m_hDlg, Format(IDS_FX_INCORRECT_PAIR, currency, found.code[step][0], LoadResString(IDS_PAGE_FX_ROLLOVER)),
                     IDS_ERROR_CAPTION);
            SetFocus(GetItem(kSteps[step].instruments));
            // Selects the whole text of the instruments field to point at the code the message
            // names.
            SendDlgItemMessageA(m_hDlg, kSteps[step].instruments, EM_SETSEL, 0, -1);
        }
        return false;
    }
    // Comes after the pair checks, so a wrong instrument of either step is reported before a
    // missing value of the second.
    if (step1 && !requiredValue(1)) return false;
    return CBaseDlg::Validate(show);
}

// Expects checked controls: OnOK calls it after AcceptsOK has succeeded.
void Vantrel_RolloverFxDlg::SaveControls() {
    m_params->SetClients(m_selectedClients);
    m_params->SetAutoSelectAccount(IsChecked(IDC_FXD_AUTO_ACCOUNT));
    m_params->SetAccount(GetItemText(IDC_FXD_ACCOUNT).c_str());
    CLASS_INFO cls;
    m_params->SetClassCode(LoadSelectedClass(cls) ? RowText(cls.code).c_str() : "");
    m_params->SetCurrency(GetItemText(IDC_FXD_CURRENCY).c_str());
    const Instruments found = ResolveInstruments();
    for (int step = 0; step < 2; ++step) {
        const STEP_IDS& ids = kSteps[step];
        // In the one-step schema the second step saves its flags, but the loop skips its
        // instruments and values, so those already in the parameters stay.
        const bool hasValues = step == 0 || TwoSteps();
        // The second step is recorded as enabled in the one-step schema, where the user has no
        // visible box for it.
        m_params->SetStepEnabled(step, step == 1 && !TwoSteps() ? true : IsChecked(ids.on));
        m_params->SetStepMode(step, StepMode(step));
        m_params->SetStepDefaultValues(step, IsChecked(ids.defaults));
        if (!hasValues) continue;
        std::string codes[2];
        for (int which = 0; which < 2; ++which) {
            SEC_INFO security;
            // Codes are taken from loaded securities and not from found.code, so a configured code
            // that was not found is saved as empty.
            if (security.Load(found.index[step][which], false)) codes[which] = RowText(security.code);
        }
        m_params->SetStepInstruments(step, codes[0].c_str(), codes[1].c_str());
        // The values go under the current side, and LoadStep reads them back by the same rule. An
        // empty field is saved as kNotSetValue, which LoadStep shows as empty again.
        const int side = StepSide(step);
        // Read whole by their rules at OK (AcceptsOK); none when empty.
        m_params->SetStepValue1(step, side, NumberValue(ids.price, kNotSetValue));
        m_params->SetStepValue2(step, side, NumberValue(ids.rate, kNotSetValue));
    }
    m_params->SetDonorClient(GetDonorClientCode().c_str());
    m_params->SetDonorAccount(GetItemText(IDC_FXD_DONOR_ACCOUNT).c_str());
}

int Vantrel_RolloverFxDlg::OnOK() {
    if (!AcceptsOK(true)) return 0;
    // The parameters are updated before the run, so the user's choices remain in them even if the
    // run reports failure.
    SaveControls();
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const bool ran = RunFxRollover(*m_params, FX_ROLLOVER_SETTINGS::FromSettings());
    SetCursor(cursor);
    // A failed run returns before the closing call below, so the dialog isn't ended with OK.
    if (!ran) return 0;
    return CYPluginDialog::OnOK();
}

int Vantrel_RolloverFxDlg::OnDestroy() {
    // Done ahead of the base's handling, while the combo still exists: WM_DESTROY reaches a window
    // before its children are destroyed.
    FreeClientsComboParams(GetItem(IDC_FXD_CLIENTS));
    return CBaseDlg::OnDestroy();
}

// ----- the command --------------------------------------------------------------------------------------

bool RunFxRolloverCommand(HWND owner, const std::set<FIRM_CLIENT_TAG>& passClients, FX_ROLLOVER_PARAMS& params) {
    CVantrel_Settings* settings = VantrelSettings();
    const bool codesFilter = CVantrel_RolloverOptions::GetLoadCodesFilter(kRolloverFx);
    const bool templatesFilter = CVantrel_LeverageFilters::HasLeverageFilter(kFxRolloverMarketSlot);
    // Stays empty when neither filter is active; the dialog then gets passClients itself.
    std::set<FIRM_CLIENT_TAG> offered;
    if (codesFilter || templatesFilter) {
        if (codesFilter) {
            std::string error;
            // The filter file is read before the loop below asks CodesFilterAllows about the
            // clients.
            if (!settings || !settings->ReadCodesFilterFile(kRolloverFx, error)) {
                ErrorBox(owner, error, IDS_PAGE_FX_ROLLOVER);
                return false;
            }
        }
        // The remembered selection is trimmed along with the offer: a client that fails a filter
        // is removed from it, so the dialog doesn't open with that client selected.
        std::set<FIRM_CLIENT_TAG> chosen = params.GetClients();
        for (const FIRM_CLIENT_TAG& client : passClients) {
            // A filter that is off lets the client through; with both on, the client has to pass
            // both.
            const bool passes = (!codesFilter || CVantrel_Settings::CodesFilterAllows(kRolloverFx, client.GetClientCode())) &&
                                (!templatesFilter || IsFxRolloverClient(params.GetPorts().storage, client));
            if (passes) {
                offered.insert(client);
            } else {
                chosen.erase(client);
            }
        }
        if (offered.empty()) {
            ErrorBox(owner, LoadResString(IDS_ALL_CLIENTS_DISABLED), IDS_ERROR_CAPTION);
            return false;
        }
        // The trimmed selection is stored before the dialog opens, so it stays in the parameters
        // even if the user cancels.
        params.SetClients(chosen);
    }
    if (CVantrel_RolloverOptions::GetUseRepoTemplates(kRolloverFx)) {
        std::string error;
        // The templates are loaded up front, and a failure to read them ends the command before a
        // dialog appears.
        if (!settings || !settings->ReadRepoTemplatesFile(kRolloverFx, error)) {
            ErrorBox(owner, error, IDS_PAGE_FX_ROLLOVER);
            return false;
        }
    }
    Vantrel_RolloverFxDlg dialog(&params, codesFilter || templatesFilter ? offered : passClients);
    // The parameters are the caller's object, so after a true result they hold what SaveControls
    // wrote.
    return dialog.DoModal(owner) == IDOK;
}

