/*
 * Collects the inputs of a margin rollover and starts it. RunMarginalRollover reads the files the
 * options call for, shows the dialog, then gathers the dialog's answers and the options into one
 * run record for the engine. The dialog fills its controls in OnInitDialog, and UpdateButtons
 * enables OK once the required inputs are there. SaveControls hands the results to the settings
 * and to two variables of the caller. The chosen classes decide which partner firms are offered,
 * and the firm list owns a heap record per entry that has to be freed before the list is emptied.
 */
#include "rollover/ui/marginal_rollover_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "rollover/margin/marginal_rollover.h"
#include "rollover/common/rollover_classes.h"
#include "rollover/ui/rollover_settings_classes.h"
#include "framework/host/front_client.h"
#include "framework/host/host_api.h"
#include "framework/host/host_records.h"
#include "framework/host/host_rows.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "model/join_strings.h"
#include "pickers/selection_dlgs.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kMarginalRolloverDlgRateDecimals = 4;
constexpr int kMarginalRolloverDlgRefundDecimals = 2;
constexpr int kMarginalRolloverDlgClassCodeLength = 12;

// The length is bounded by the field's size, so a code that fills its field without a terminating
// zero is read whole and not past its end.
std::string RowCode(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Blanks inside the text go too, so " AB 12" becomes "AB12". Validate measures the donor and the
// matchref in this form and SaveControls stores the same form.
std::string WithoutBlanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
    return text;
}

void RequestRefresh() {
    if (CFrontClient::IsConnected()) CallHost<host_entry::RequestDataRefresh>();
}

// Previous volumes can be chosen only when both phases have a client comment; a null comment
// counts as an empty one.
bool BothClientComments() {
    const char* first = CVantrel_RolloverOptions::GetBrokerRef(kRolloverMarginPhase1, 0);
    const char* second = CVantrel_RolloverOptions::GetBrokerRef(kRolloverMarginPhase2, 0);
    return first && *first && second && *second;
}

}  // namespace

// The three pointers are kept and not owned, so what they point to must outlive the dialog.
// SaveControls writes through them and skips a null one.
CVantrel_MarginalRolloverDlg::CVantrel_MarginalRolloverDlg(CVantrel_Settings* settings, PARTNER_FIRM* partner,
                                                           bool* previousVolumes)
    : CBaseDlg("", IDD_MARGINAL_ROLLOVER), m_settings(settings), m_partner(partner), m_previousVolumes(previousVolumes) {
    UseNumberFields(NumberFieldsOf(IDD_MARGINAL_ROLLOVER));
}

CVantrel_MarginalRolloverDlg::~CVantrel_MarginalRolloverDlg() = default;

int CVantrel_MarginalRolloverDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    std::set<std::string> available;
    GetMarginRolloverClasses(0, available);
    std::set<std::string> chosen;
    // Remembered classes that are no longer offered are dropped: with A and B stored and B and C
    // available, the field shows B.
    for (const std::string& code : CVantrel_RolloverOptions::GetRolloverClasses(kRolloverMarginPhase1)) {
        if (available.count(code)) chosen.insert(code);
    }
    SetItemText(IDC_MR_CLASSES, JoinAllStrings(chosen, ", ", true).c_str());
    FillPartnerFirms(IDC_MR_PARTNER_FIRM, chosen);
    CheckRadioButton(m_hDlg, IDC_MR_BY_QUANTITY, IDC_MR_BY_COST,
                     CVantrel_RememberedValues::GetOptimizeByQty() ? IDC_MR_BY_QUANTITY : IDC_MR_BY_COST);
    SetItemText(IDC_MR_DONOR, CVantrel_RememberedValues::GetLastMoveMarginalDonor());
    SetItemText(IDC_MR_MATCHREF, CVantrel_RememberedValues::GetLastMoveMarginalMatchref());
    SetItemText(
        IDC_MR_REPO_TERM,
        std::to_string(static_cast<unsigned>(CVantrel_RememberedValues::GetLastMoveMarginalRepoTerm())).c_str());

    // A remembered value that was never set gives way to the phase 1 option. Both are fractions
    // and are shown in percent, so 0.125 is formatted as 12.5.
    auto show = [&](int id, double last, double fallback, int decimals) {
        const double value = last == kNotSetValue ? fallback : last;
        char text[64];
        CVemoPluginModule::FormatDouble(text, sizeof text, value * 100, decimals, true, false);
        SetItemText(id, text);
    };
    show(IDC_MR_REFUND_LONG, CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(0),
         CVantrel_RolloverOptions::GetRefundRate(kRolloverMarginPhase1, 0), kMarginalRolloverDlgRefundDecimals);
    show(IDC_MR_REPO_RATE_LONG, CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(0),
         CVantrel_RolloverOptions::GetRepoRate(kRolloverMarginPhase1, 0), kMarginalRolloverDlgRateDecimals);
    show(IDC_MR_REFUND_SHORT, CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(1),
         CVantrel_RolloverOptions::GetRefundRate(kRolloverMarginPhase1, 1), kMarginalRolloverDlgRefundDecimals);
    show(IDC_MR_REPO_RATE_SHORT, CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(1),
         CVantrel_RolloverOptions::GetRepoRate(kRolloverMarginPhase1, 1), kMarginalRolloverDlgRateDecimals);
    SetChecked(IDC_MR_PREVIOUS_VOLUMES, m_previousVolumes && *m_previousVolumes && BothClientComments() ? 1 : 0);

    UpdateButtons();
    const int result = CBaseDlg::OnInitDialog(wParam, lParam);
    // The subscription comes before the refresh request, so price data that arrives in answer
    // finds its subscriber.
    SubscribeEvent(kEventPriceData, this, &CVantrel_MarginalRolloverDlg::OnPriceData);
    RequestRefresh();
    SetFocus(GetItem(IDC_MR_CHOOSE_CLASSES));
    return result;
}

// The item data are PARTNER_FIRM records allocated in FillPartnerFirms. Resetting the combo would
// not free them, so they are deleted first.
void CVantrel_MarginalRolloverDlg::ClearPartnerFirms(int comboId) {
    HWND combo = GetItem(comboId);
    if (!combo) return;
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        delete reinterpret_cast<PARTNER_FIRM*>(SendMessageA(combo, CB_GETITEMDATA, i, 0));
    }
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
}

// Offers the firms that own one of the classes or have a class in the set. Refilling deletes the
// old records, so a pointer taken from SelectedFirm before this call is no longer valid.
void CVantrel_MarginalRolloverDlg::FillPartnerFirms(int comboId, const std::set<std::string>& classes) {
    ClearPartnerFirms(comboId);
    HWND combo = GetItem(comboId);
    if (!combo) return;
    std::set<std::string> classFirms;
    for (const std::string& code : classes) {
        CLASS_INFO cls;
        if (cls.LoadByCode(code.c_str(), false)) classFirms.insert(RowCode(cls.firmCode, sizeof cls.firmCode));
    }
    const std::string last = CVantrel_RememberedValues::GetLastMoveMarginalFirm();
    bool lastFound = false;
    const int count = CFrontClient::GetFirmCount();
    int widest = 0;
    HDC dc = GetDC(combo);
    // Text is measured in the combo's own font, as the widths would otherwise be those of the
    // device context's default font.
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(combo, WM_GETFONT, 0, 0)));
    for (int i = 0; i < count; ++i) {
        FIRM_INFO firm;
        if (!firm.Load(i, true)) continue;
        const std::string code = RowCode(firm.code, sizeof firm.code);
        const bool owner = classFirms.count(code) != 0;
        if (!owner && !firm.HasClassInSet(classes)) continue;
        const std::string name = RowCode(firm.name, sizeof firm.name);
        char text[257];
        // A long name may be cut in the shown text; the record attached below keeps the full name
        // and code.
        snprintf(text, sizeof text, "%s [%s]", name.c_str(), code.c_str());
        const LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // A failed insertion is skipped before the record is allocated, so nothing is left without
        // an owner.
        if (index < 0) continue;
        SendMessageA(combo, CB_SETITEMDATA, index, reinterpret_cast<LPARAM>(new PARTNER_FIRM{code, name}));
        SIZE size{};
        if (GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size)) widest = std::max<int>(widest, size.cx);
        // The firm used last wins wherever it stands in the list. Without it, an owner of a chosen
        // class is selected, and a later owner replaces an earlier one: of owners met at 2 and 5,
        // the one at 5 stays. If there is neither, the first entry is taken after the loop.
        if (!last.empty() && last == code) {
            SendMessageA(combo, CB_SETCURSEL, index, 0);
            lastFound = true;
        } else if (owner && !lastFound) {
            SendMessageA(combo, CB_SETCURSEL, index, 0);
        }
    }
    SelectObject(dc, oldFont);
    ReleaseDC(combo, dc);
    if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageA(combo, CB_SETCURSEL, 0, 0);
    SendMessageA(combo, CB_SETDROPPEDWIDTH, widest + 2 * GetSystemMetrics(SM_CXVSCROLL), 0);
}

// The record still belongs to the combo. Null means that there is no combo, no selection or no
// item data.
const PARTNER_FIRM* CVantrel_MarginalRolloverDlg::SelectedFirm() const {
    HWND combo = GetItem(IDC_MR_PARTNER_FIRM);
    const LRESULT index = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (index < 0) return nullptr;
    const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, index, 0);
    return data == CB_ERR ? nullptr : reinterpret_cast<const PARTNER_FIRM*>(data);
}

void CVantrel_MarginalRolloverDlg::UpdateButtons() {
    EnableItem(IDC_MR_PREVIOUS_VOLUMES, BothClientComments());
    const PARTNER_FIRM* firm = SelectedFirm();
    std::set<std::string> classes;
    const bool classesValid =
        SplitStringToSet(&classes, GetItemText(IDC_MR_CLASSES).c_str(), kMarginalRolloverDlgClassCodeLength, ',', true) && !classes.empty();
    // OK needs a firm with a code, both repo rates, a term other than zero, a donor and at least
    // one class that parses. A term without leading digits reads as 0 and so fails. The refund
    // rates may stay empty.
    const bool ok = firm && !firm->firmCode.empty() && GetItemTextLength(IDC_MR_REPO_RATE_LONG) > 0 &&
                    GetItemTextLength(IDC_MR_REPO_RATE_SHORT) > 0 &&
                    strtoul(GetItemText(IDC_MR_REPO_TERM).c_str(), nullptr, 10) != 0 &&
                    !WithoutBlanks(GetItemText(IDC_MR_DONOR)).empty() && classesValid;
    EnableItem(IDOK, ok);
}

int CVantrel_MarginalRolloverDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    switch (controlId) {
        case IDC_MR_CHOOSE_CLASSES:
            if (notifyCode == BN_CLICKED) {
                std::set<std::string> available, selected;
                GetMarginRolloverClasses(0, available);
                SplitStringToSet(&selected, GetItemText(IDC_MR_CLASSES).c_str(), 0, ',', true);
                // The picker starts from the classes in the field and edits this local set; when
                // it is cancelled, the field and the firm list stay as they were.
                if (RunSelectClassesDlg(m_hDlg, available, selected)) {
                    RequestRefresh();
                    SetItemText(IDC_MR_CLASSES, JoinAllStrings(selected, ", ", true).c_str());
                    // The firm list depends on the classes and UpdateButtons reads its selection,
                    // so it is refilled in between.
                    FillPartnerFirms(IDC_MR_PARTNER_FIRM, selected);
                    UpdateButtons();
                }
            }
            break;
        case IDC_MR_REPO_RATE_LONG:
        case IDC_MR_REPO_RATE_SHORT:
        case IDC_MR_REFUND_LONG:
        case IDC_MR_REFUND_SHORT:
        case IDC_MR_DONOR:
        case IDC_MR_REPO_TERM:
            if (notifyCode == EN_CHANGE) UpdateButtons();
            break;
        case IDC_MR_PARTNER_FIRM:
            if (notifyCode == CBN_SELCHANGE) UpdateButtons();
            break;
        default: break;
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

bool CVantrel_MarginalRolloverDlg::Validate(bool showErrors) {
    // The donor's code is the client code of the donor's orders and the matchref their reference, each a
    // field of fixed room: one cut would be another client's, or a reference the partner does not match.
    const struct {
        int id;
        int room;
    } texts[] = {{IDC_MR_DONOR, kNegDealCodeLength}, {IDC_MR_MATCHREF, kNegDealReferenceLength}};
    for (const auto& text : texts) {
        // The first text that is too long ends the validation; the base class checks run when both
        // fit.
        if (!CheckTextRoom(m_hDlg, showErrors, text.id, WithoutBlanks(GetItemText(text.id)).size(), text.room)) return false;
    }
    return CBaseDlg::Validate(showErrors);
}

// Reads the controls afresh, so what is stored is what the fields show at this moment. Without a
// selected firm, an empty code and an empty partner are stored.
void CVantrel_MarginalRolloverDlg::SaveControls() {
    std::set<std::string> classes;
    SplitStringToSet(&classes, GetItemText(IDC_MR_CLASSES).c_str(), 0, ',', true);
    const PARTNER_FIRM* firm = SelectedFirm();
    if (m_settings) {
        m_settings->SetRolloverClasses(kRolloverMarginPhase1, classes);
        m_settings->SetLastMoveMarginalFirm(firm ? firm->firmCode.c_str() : "");
        m_settings->SetLastMoveMarginalDonor(WithoutBlanks(GetItemText(IDC_MR_DONOR)).c_str());
        m_settings->SetLastMoveMarginalMatchref(WithoutBlanks(GetItemText(IDC_MR_MATCHREF)).c_str());
        // Each value was read whole by its field's rule at OK (AcceptsOK); what it stored stays otherwise.
        m_settings->SetLastMoveMarginalRepoTerm(static_cast<int>(
            NumberValue(IDC_MR_REPO_TERM, CVantrel_RememberedValues::GetLastMoveMarginalRepoTerm())));
        m_settings->SetOptimizeByQty(IsChecked(IDC_MR_BY_QUANTITY));
        // Side 0 is the long side and side 1 the short one, as in OnInitDialog.
        for (int side = 0; side < 2; ++side) {
            m_settings->SetLastMoveMarginalRefundRate(
                side, NumberValue(side ? IDC_MR_REFUND_SHORT : IDC_MR_REFUND_LONG,
                                  CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(side)));
            m_settings->SetLastMoveMarginalRepoRate(
                side, NumberValue(side ? IDC_MR_REPO_RATE_SHORT : IDC_MR_REPO_RATE_LONG,
                                  CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(side)));
        }
    }
    // The firm is copied because the combo's record is deleted when the dialog is destroyed, while
    // the caller still needs it.
    if (m_partner) *m_partner = firm ? *firm : PARTNER_FIRM();
    if (m_previousVolumes) *m_previousVolumes = IsChecked(IDC_MR_PREVIOUS_VOLUMES);
}

// Handles the first price event and then unsubscribes, so the class parameters are requested once
// per opened dialog. The classes are read from the field when the event comes, which takes in a
// choice made since the dialog opened.
bool CVantrel_MarginalRolloverDlg::OnPriceData(void* subscriber, int eventId, INT_PTR, INT_PTR, INT_PTR) {
    auto* dialog = static_cast<CVantrel_MarginalRolloverDlg*>(subscriber);
    if (eventId != kEventPriceData || !dialog) return false;
    std::set<std::string> classes;
    SplitStringToSet(&classes, dialog->GetItemText(IDC_MR_CLASSES).c_str(), 0, ',', true);
    RequestRolloverClassParams(nullptr, 2, &classes, 0);
    UnsubscribeEvent(kEventPriceData, dialog);
    return true;
}

// The firms are freed while the combo can still be asked for them. The subscriptions have to end
// here, because the dialog is a local of RunMarginalRollover and a later event would reach a dead
// object.
int CVantrel_MarginalRolloverDlg::OnDestroy() {
    ClearPartnerFirms(IDC_MR_PARTNER_FIRM);
    UnsubscribeAllEvents(this);
    return CBaseDlg::OnDestroy();
}

// ----- the command

bool RunMarginalRollover(HWND owner, CVantrel_Settings* settings, const std::shared_ptr<const ROLLOVER_PORTS>& ports,
                         const std::set<FIRM_CLIENT_TAG>& clients,
                                MARGIN_ORDER_PAIRS& pairs, MARGIN_BALANCES& balances) {
    if (!settings) return false;
    // For a kind of the margin family the codes filter is read first, and the repo templates only
    // if that succeeded. The first failure shows its error and ends the command before the dialog
    // opens.
    for (int kind = 0; kind < kRolloverKindCount; ++kind) {
        if (!IsMarginFamily(kind)) continue;
        std::string error;
        bool read = true;
        if (CVantrel_RolloverOptions::GetLoadCodesFilter(kind)) read = settings->ReadCodesFilterFile(kind, error);
        if (read && CVantrel_RolloverOptions::GetUseRepoTemplates(kind))
            read = settings->ReadRepoTemplatesFile(kind, error);
        if (!read) {
            HostMessageBox(owner, error.c_str(), LoadResString(IDS_PAGE_MARGIN_ROLLOVER).c_str(), MB_ICONERROR);
            return false;
        }
    }
    PARTNER_FIRM partner;
    // Goes in as the option's value and comes back as the user's choice, which the run uses below
    // in place of the option.
    bool previousVolumes = CVantrel_RolloverOptions::GetMarginalRolloverTakePrevRoVolume(kRolloverMarginPhase1);
    {
        CVantrel_MarginalRolloverDlg dialog(settings, &partner, &previousVolumes);
        if (dialog.DoModal(owner) != IDOK) return false;
    }
    // The last values reach the ini file after OK alone; a cancelled dialog has already returned.
    if (g_pluginModule) settings->SaveMarginalRolloverLastValues(g_pluginModule->GetIniFileName().c_str());

    MARGIN_ROLLOVER_RUN run;
    // The remembered values are the ones the dialog has just stored. The fields for the second
    // phase come straight from its options, since the dialog does not ask for them.
    run.clientComment1 = CVantrel_RolloverOptions::GetBrokerRef(kRolloverMarginPhase1, 0);
    run.donorComment1 = CVantrel_RolloverOptions::GetBrokerRef(kRolloverMarginPhase1, 1);
    run.repoRateLong = CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(0);
    run.repoRateShort = CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(1);
    run.refundRateLong = CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(0);
    run.refundRateShort = CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(1);
    run.optimizeByQty = CVantrel_RememberedValues::GetOptimizeByQty();
    run.donorCode = CVantrel_RememberedValues::GetLastMoveMarginalDonor();
    run.matchref = CVantrel_RememberedValues::GetLastMoveMarginalMatchref();
    run.repoTerm = CVantrel_RememberedValues::GetLastMoveMarginalRepoTerm();
    run.partnerFirmCode = partner.firmCode;
    run.partnerFirmName = partner.firmName;
    run.phase1Classes = CVantrel_RolloverOptions::GetRolloverClasses(kRolloverMarginPhase1);
    run.moneyCoeff = CVantrel_RolloverOptions::GetMoveMarginalMoneyCoeff();
    run.accounts = CVantrel_RolloverOptions::GetMoveMarginalAccounts();
    run.defaultDonorAccount = settings->GetLastDonorAccount();
    run.clientComment2 = CVantrel_RolloverOptions::GetBrokerRef(kRolloverMarginPhase2, 0);
    run.donorComment2 = CVantrel_RolloverOptions::GetBrokerRef(kRolloverMarginPhase2, 1);
    run.otcRefundRateLong = CVantrel_RolloverOptions::GetRefundRate(kRolloverMarginPhase2, 0);
    run.otcRefundRateShort = CVantrel_RolloverOptions::GetRefundRate(kRolloverMarginPhase2, 1);
    run.otcRepoRateLong = CVantrel_RolloverOptions::GetRepoRate(kRolloverMarginPhase2, 0);
    run.otcRepoRateShort = CVantrel_RolloverOptions::GetRepoRate(kRolloverMarginPhase2, 1);
    // The option is scaled by 100 for the engine, so 5000 becomes 500000; the rates are passed on
    // unscaled.
    run.minOtcOrderValue = CVantrel_RolloverOptions::GetOTCMinOrderValue() * 100;
    run.phase2Classes = CVantrel_RolloverOptions::GetRolloverClasses(kRolloverMarginPhase2);
    run.considerPrevious = previousVolumes;
    run.settings = MARGIN_ROLLOVER_SETTINGS::FromSettings();
    run.ports = ports;

    std::string message;
    const bool done = RunMarginalRolloverEngine(clients, run, pairs, balances, message);
    // The message does not depend on the outcome: a run that succeeded can bring one too, and the
    // return value alone tells whether it was done.
    if (!message.empty()) {
        HostMessageBox(owner, message.c_str(), LoadResString(IDS_ATTENTION).c_str(), MB_ICONWARNING);
    }
    return done;
}
