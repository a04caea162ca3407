/*
 * Runs the two phases' rollover parameter pages, whose common controls are served by helpers that
 * take a phase kind and the page's enable function. WM_INITDIALOG attaches a PHASE_PAGE_PARAMS
 * record to the window, Load fills the record and the controls, and Save stores from both, so it
 * has to run before WM_DESTROY frees the record. The phases differ in their codes: phase 1 may
 * show a shortened account list, so the record is the source whenever the field is read-only,
 * while phase 2 shows its classes in full and saves the field's text.
 */
#include <set>
#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/margin/marginal_rollover.h"
#include "rollover/ui/pages/margin_rollover_pages.h"
#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "model/join_strings.h"
#include "pickers/code_editors.h"
#include "pickers/file_choice.h"
#include "pickers/leverage_field.h"
#include "pickers/selection_dlgs.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kPhaseRolloverParamsCodeLength = 12;
constexpr int kShownAccounts = 5;

// The result is null when no record is attached to the window, so callers test it before use.
PHASE_PAGE_PARAMS* PhaseRolloverParamsOf(HWND page) { return PageParams<PHASE_PAGE_PARAMS>(page); }
std::string Label(HWND page, int id) { return GetDlgItemString(page, id); }
// Reads the live ES_READONLY style, which RolloverPhase1Page_Enable sets for the accounts. The
// style therefore also tells whether the field's text may be parsed as the complete list.
bool Editable(HWND page, int id) { return (GetWindowLongA(DialogItem(page, id), GWL_STYLE) & ES_READONLY) == 0; }

// ----- what the two phases' pages share

void LoadClientListFields(HWND page, CVantrel_Settings* settings, int kind) {
    SetDialogItemChecked(page, IDC_MP_LOAD_FILTER, CVantrel_RolloverOptions::GetLoadCodesFilter(kind));
    SetDialogItemText(page, IDC_MP_FILTER_FILE, CVantrel_RolloverOptions::GetCodesFilterFile(kind).c_str());
}

void SaveClientListFields(HWND page, CVantrel_Settings* settings, int kind) {
    settings->SetLoadCodesFilter(kind, DialogItemChecked(page, IDC_MP_LOAD_FILTER));
    settings->SetCodesFilterFile(kind, GetDlgItemString(page, IDC_MP_FILTER_FILE).c_str());
}

void EnableCommonFields(HWND page) {
    // The file name and its button follow the checkbox, so this has to run again after each click
    // on it; OnCommonCommand does that through the enable function.
    const bool filter = DialogItemChecked(page, IDC_MP_LOAD_FILTER);
    EnableDlgItem(page, IDC_MP_FILTER_FILE, filter);
    EnableDlgItem(page, IDC_MP_CHOOSE_FILTER, filter);
    EnableRatesFileFields(page, true);
    EnableParamsListButtons(page, PhaseRolloverParamsOf(page), true);
}

bool CheckClientListField(HWND page, bool show) {
    // A file name is demanded only while the filter is ticked. An unticked filter passes even with
    // an empty field, and whether the file exists is not tested here.
    if (!DialogItemChecked(page, IDC_MP_LOAD_FILTER) || !GetDlgItemString(page, IDC_MP_FILTER_FILE).empty()) return true;
    return RefusePageField(page, show, Label(page, IDC_MP_LOAD_FILTER).c_str(), IDC_MP_CHOOSE_FILTER);
}

// The REPO rates may not be negative while their sign is chosen automatically.
bool CheckRateSigns(HWND page, bool show) {
    if (!DialogItemChecked(page, IDC_RP_AUTO_SIGN)) return true;
    for (int id : {IDC_RP_REPO_LONG, IDC_RP_REPO_SHORT}) {
        // The long rate is tested before the short one, and the first negative value ends the
        // check. With 1.5 and -0.5 the short field is refused; 0 passes.
        if (PageNumber(page, id, 0) < 0) return RefusePageField(page, show, Label(page, IDC_RP_REPO_LABEL).c_str(), id, true);
    }
    return true;
}

void LoadParams(HWND page, CVantrel_Settings* settings, int kind) {
    LoadRolloverRateFields(kind, settings, page);
    LoadRatesFileFields(page, kind);
    // The list window is filled from the record's parameters, and SaveParams later stores the
    // record rather than the list's rows. A change made to the rows alone would therefore be lost.
    if (PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page)) {
        params->parameters = CVantrel_RolloverOptions::GetClientsRepoParams(kind);
        FillParamsList(params->list, params->parameters);
    }
    SetDialogItemChecked(page, IDC_RP_AUTO_SIGN, CVantrel_RolloverOptions::GetAutoSelectRepoRateSign(kind));
}

// Unlike LoadParams, this stores neither the rates nor the rates file fields. Each page's Save
// does that itself, because phase 1 has to compare its rates with the stored ones first.
void SaveParams(HWND page, CVantrel_Settings* settings, int kind) {
    if (const PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page)) settings->SetClientsRepoParams(kind, params->parameters);
    settings->SetAutoSelectRepoRateSign(kind, DialogItemChecked(page, IDC_RP_AUTO_SIGN));
}

void InitPhasePage(HWND page, int kind) {
    // The page owns this record until its WM_DESTROY. It must exist before Load runs, because Load
    // skips the parameter list and the codes when it finds no record.
    auto* params = new PHASE_PAGE_PARAMS(DialogItem(page, IDC_RP_LIST));
    SetPageParams(page, params);
    SubclassPathEdit(DialogItem(page, IDC_MP_FILTER_FILE));
    SetupParamsList(params->list, kind);
}

void ChooseClientListFile(HWND page) {
    // The dialog starts from the path now in the field, and the field changes only when a file was
    // chosen.
    std::string path = GetDlgItemString(page, IDC_MP_FILTER_FILE);
    if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_CLIENTS_FILTER_FILE, path)) {
        SetDialogItemText(page, IDC_MP_FILTER_FILE, path.c_str());
    }
}

// The commands both pages handle alike; true when the command was one of them.
bool OnCommonCommand(HWND page, WPARAM wParam, int kind, PageEnableFn enable) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // The control id alone is not enough, since the same WM_COMMAND message carries other
    // notifications too. Those return false and stay with the caller.
    if (code != BN_CLICKED) return false;
    switch (id) {
        case IDC_MP_LOAD_FILTER: enable(page, nullptr); return true;
        case IDC_MP_CHOOSE_FILTER: ChooseClientListFile(page); return true;
        case IDC_RP_ADD:
        case IDC_RP_EDIT:
        case IDC_RP_REMOVE:
        case IDC_RP_CLEAR:
            // The command counts as handled even without a record, so the caller does not go on to
            // compare it with its own buttons.
            if (PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page)) OnParamsListCommand(page, *params, id, kind, enable);
            return true;
        default: return false;
    }
}

INT_PTR PhasePageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, int kind, PageEnableFn enable) {
    // The list's notification is acted on first, but it is then passed to the scrolling procedure
    // like the other messages.
    if (message == kListNotifyMessage) {
        if (PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page)) OnParamsListNotify(page, *params, lParam, kind, enable);
    }
    return ScrollingPageProc(page, message, wParam, lParam);
}

// ----- phase 1: the trade accounts

// The accounts as the page shows them: five at most, then ", ...".
void ShowAccounts(HWND page, const std::set<std::string>& accounts) {
    SetDialogItemText(page, IDC_MP_ACCOUNTS, JoinStrings(accounts, ", ", true, kShownAccounts).c_str());
}

// The accounts typed into an editable field; false with the field refused when a code is too long.
bool ReadTypedAccounts(HWND page, bool show, std::set<std::string>* accounts) {
    if (ParseAccountListEdit(DialogItem(page, IDC_MP_ACCOUNTS), accounts)) return true;
    return RefusePageField(page, show, Label(page, IDC_MP_ACCOUNTS_LABEL).c_str(), IDC_MP_ACCOUNTS, true);
}

void EditAccounts(HWND page) {
    PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page);
    if (!params) return;
    // Works on a copy, so refused text or a cancelled dialog leaves the record as it was.
    std::set<std::string> accounts = params->codes;
    if (Editable(page, IDC_MP_ACCOUNTS)) {
        // An editable field may hold newer text than the record, because typing does not update
        // the record. The copy is emptied so that codes deleted from the field do not come back.
        accounts.clear();
        if (!ReadTypedAccounts(page, true, &accounts)) return;
    }
    if (!RunEditAccountsListDlg(page, &accounts)) return;
    params->codes = accounts;
    ShowAccounts(page, params->codes);
    // The number of codes may have crossed the display limit. Going from four accounts to seven
    // shortens the text, so the field must become read-only at once.
    RolloverPhase1Page_Enable(page, nullptr);
}

// Stores a rate of the phase-1 rollover by side when it changed; the launch dialog then offers the new
// rate instead of the one last used there.
void SaveChangedRate(HWND page, CVantrel_Settings* settings, int id, int side, bool refund) {
    const double stored = refund ? CVantrel_RolloverOptions::GetRefundRate(kMarginPhase1Kind, side)
                                 : CVantrel_RolloverOptions::GetRepoRate(kMarginPhase1Kind, side);
    const double value = PageNumber(page, id, stored);
    // An unchanged rate returns here, which also keeps the rate last used in the launch dialog. If
    // 5.0 is stored and the field reads 5.5, then 5.5 is stored and the last used rate for that
    // side is reset to kNotSetValue.
    if (DoubleEqual(value, stored)) return;
    if (refund) {
        settings->SetRefundRate(kMarginPhase1Kind, side, value);
        settings->SetLastMoveMarginalRefundRate(side, kNotSetValue);
    } else {
        settings->SetRepoRate(kMarginPhase1Kind, side, value);
        settings->SetLastMoveMarginalRepoRate(side, kNotSetValue);
    }
}

// The field's own check shows its message; without errors shown the text is only read.
bool CheckTemplatesField(HWND page, bool show) {
    if (show) return ValidateLeverageTemplatesField(page, IDC_MP_TEMPLATES_LABEL, IDC_MP_TEMPLATES);
    // A read-only field passes without being parsed.
    if (!Editable(page, IDC_MP_TEMPLATES)) return true;
    // The parsed filter and the error text are dropped, as only success or failure matters in the
    // silent check.
    CVantrel_LeverageFilter parsed;
    std::string error;
    return ParseLeverageTemplatesText(DialogItem(page, IDC_MP_TEMPLATES), "", parsed, &error);
}

// ----- phase 2: the classes

std::string JoinedClasses(const std::set<std::string>& classes) { return JoinAllStrings(classes, ", ", true); }

void PhaseRolloverParamsChooseClasses(HWND page) {
    PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page);
    if (!params) return;
    std::set<std::string> available;
    GetMarginRolloverClasses(0, available);
    // Classes already chosen are offered even if the margin rollover's list lacks them, so they
    // stay visible and can be deselected. With A and B available and B and C chosen, the dialog
    // offers A, B and C.
    available.insert(params->codes.begin(), params->codes.end());
    if (!RunSelectClassesDlg(page, available, params->codes)) return;
    // The field must be rewritten after the choice, because Validate and Save read its text and
    // not the record's codes.
    SetDialogItemText(page, IDC_MP_CLASSES, JoinedClasses(params->codes).c_str());
}

}  // namespace

// ----- "Rollover parameters" of phase 1

void RolloverPhase1Page_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    LoadClientListFields(page, settings, kMarginPhase1Kind);
    SetDlgItemNumber(page, IDC_MP_MONEY_COEFF, CVantrel_RolloverOptions::GetMoveMarginalMoneyCoeff(), 2, true);
    LoadParams(page, settings, kMarginPhase1Kind);
    if (PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page)) {
        // The record gets the whole list while the field may show just its beginning, so the
        // record has to be filled even when the text looks sufficient.
        params->codes = CVantrel_RolloverOptions::GetMoveMarginalAccounts();
        ShowAccounts(page, params->codes);
    }
    const CVantrel_LeverageFilter* filter = CVantrel_LeverageFilters::GetLeverageFilter(kMarginRolloverFilterSlot);
    // Without a filter in the slot the field gets a default-constructed one. The property attached
    // here is detached again in WM_DESTROY.
    AttachLeverageTemplatesProp(page, IDC_MP_TEMPLATES_LABEL, IDC_MP_TEMPLATES,
                                filter ? *filter : CVantrel_LeverageFilter());
}

void RolloverPhase1Page_Enable(HWND page, void*) {
    if (!page) return;
    EnableCommonFields(page);
    const PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page);
    // A longer list than the field shows can only be changed in the list editor.
    const bool readOnly = params && params->codes.size() > static_cast<size_t>(kShownAccounts);
    // Five accounts leave the field editable and a sixth makes it read-only. Without this, Save
    // would parse the shortened text with its trailing dots as if it were the account list.
    SendDialogItemMessage(page, IDC_MP_ACCOUNTS, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
    EnableLeverageTemplatesField(page, IDC_MP_TEMPLATES_LABEL, IDC_MP_TEMPLATES, IDC_MP_CHOOSE_TEMPLATES, true);
}

int RolloverPhase1Page_Validate(HWND page, int report) {
    if (!page) return 0;
    const bool show = report != 0;
    if (!CheckClientListField(page, show)) return 0;
    std::set<std::string> accounts;
    // The checks stop at the first refusal, so later fields are not examined. A read-only account
    // field is skipped because its text is shortened, and the accounts parsed here are used for
    // the test alone.
    if (Editable(page, IDC_MP_ACCOUNTS) && !ReadTypedAccounts(page, show, &accounts)) return 0;
    if (!CheckTemplatesField(page, show)) return 0;
    if (!CheckRatesFileField(page, show)) return 0;
    return CheckRateSigns(page, show) ? 1 : 0;
}

void RolloverPhase1Page_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SaveClientListFields(page, settings, kMarginPhase1Kind);
    // Side 0 belongs to the long fields and side 1 to the short ones; the last argument selects
    // the refund rate when true and the REPO rate when false.
    SaveChangedRate(page, settings, IDC_RP_REFUND_LONG, 0, true);
    SaveChangedRate(page, settings, IDC_RP_REPO_LONG, 0, false);
    SaveChangedRate(page, settings, IDC_RP_REFUND_SHORT, 1, true);
    SaveChangedRate(page, settings, IDC_RP_REPO_SHORT, 1, false);
    settings->SetMoveMarginalMoneyCoeff(
        PageNumber(page, IDC_MP_MONEY_COEFF, CVantrel_RolloverOptions::GetMoveMarginalMoneyCoeff()));
    SaveParams(page, settings, kMarginPhase1Kind);
    if (const PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page)) {
        // A text that does not read (saved without validation) leaves the accounts as they were; an
        // emptied field empties them.
        std::set<std::string> accounts = params->codes;
        // Parsing goes into a separate set, so a failed attempt cannot leave a partial list in the
        // accounts to be saved.
        std::set<std::string> typed;
        if (Editable(page, IDC_MP_ACCOUNTS) && ParseAccountListEdit(DialogItem(page, IDC_MP_ACCOUNTS), &typed)) {
            accounts = std::move(typed);
        }
        settings->SetMoveMarginalAccounts(accounts);
    }
    // Without a filter from the field, the slot keeps its present contents.
    if (CVantrel_LeverageFilter* filter = GetLeverageTemplatesField(page, IDC_MP_TEMPLATES_LABEL, IDC_MP_TEMPLATES)) {
        settings->SetLeverageFilter(kMarginRolloverFilterSlot, *filter);
    }
    SaveRatesFileFields(settings, page, kMarginPhase1Kind);
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK RolloverPhase1Page_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The rates file commands are offered to their handler before the page's own switch, with the
    // enable function passed along so that it can refresh the controls.
    HandleRatesFileCommands(page, message, wParam, lParam, RolloverPhase1Page_Enable, nullptr);
    switch (message) {
        case WM_INITDIALOG:
            InitPhasePage(page, kMarginPhase1Kind);
            FormatSeparatorLabel(page, IDC_MP_TEMPLATES_LABEL);
            break;
        case WM_DESTROY:
            delete static_cast<PHASE_PAGE_PARAMS*>(TakePageParams(page));
            // The page's child controls still exist during its WM_DESTROY, so the label and the
            // field can still be reached here.
            DetachLeverageTemplatesProp(page, IDC_MP_TEMPLATES_LABEL, IDC_MP_TEMPLATES);
            break;
        case WM_COMMAND:
            // A common command and anything but a click leave the switch here, yet both still go
            // on to PhasePageMessage below.
            if (OnCommonCommand(page, wParam, kMarginPhase1Kind, RolloverPhase1Page_Enable) || HIWORD(wParam) != BN_CLICKED) break;
            if (LOWORD(wParam) == IDC_MP_CHOOSE_ACCOUNTS) {
                EditAccounts(page);
            } else if (LOWORD(wParam) == IDC_MP_CHOOSE_TEMPLATES &&
                       EditLeverageTemplatesField(page, IDC_MP_TEMPLATES_LABEL, IDC_MP_TEMPLATES)) {
                RolloverPhase1Page_Enable(page, nullptr);
            }
            break;
        default: break;
    }
    return PhasePageMessage(page, message, wParam, lParam, kMarginPhase1Kind, RolloverPhase1Page_Enable);
}

// ----- "Rollover parameters" of phase 2

void RolloverPhase2Page_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    const std::set<std::string>& classes = CVantrel_RolloverOptions::GetRolloverClasses(kMarginPhase2Kind);
    SetDialogItemText(page, IDC_MP_CLASSES, JoinedClasses(classes).c_str());
    LoadClientListFields(page, settings, kMarginPhase2Kind);
    // The record starts with the same classes as the field, so that the selection dialog opens
    // with the current choice.
    if (PHASE_PAGE_PARAMS* params = PhaseRolloverParamsOf(page)) params->codes = classes;
    LoadParams(page, settings, kMarginPhase2Kind);
}

void RolloverPhase2Page_Enable(HWND page, void*) {
    if (page) EnableCommonFields(page);
}

int RolloverPhase2Page_Validate(HWND page, int report) {
    if (!page) return 0;
    const bool show = report != 0;
    if (!CheckClientListField(page, show)) return 0;
    // The null set means that nothing is collected: the call just tests the text, with 12 as the
    // code length. The refusal names the choose button as the control, not the text field.
    if (!SplitStringToSet(nullptr, GetDlgItemString(page, IDC_MP_CLASSES).c_str(), kPhaseRolloverParamsCodeLength, ',', true)) {
        return RefusePageField(page, show, Label(page, IDC_MP_CLASSES_LABEL).c_str(), IDC_MP_CHOOSE_CLASSES);
    }
    if (!CheckRateSigns(page, show)) return 0;
    return CheckRatesFileField(page, show) ? 1 : 0;
}

void RolloverPhase2Page_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SaveClientListFields(page, settings, kMarginPhase2Kind);
    // Phase 2 stores its rates directly, without the comparison and the reset of last used rates
    // that phase 1 does.
    SaveRolloverRateFields(kMarginPhase2Kind, settings, page);
    SaveRatesFileFields(settings, page, kMarginPhase2Kind);
    SaveParams(page, settings, kMarginPhase2Kind);
    std::set<std::string> classes;
    // The classes are read back from the field's text, which Load and the selection dialog both
    // write as a comma-separated list.
    SplitStringToSet(&classes, GetDlgItemString(page, IDC_MP_CLASSES).c_str(), 0, ',', true);
    settings->SetRolloverClasses(kMarginPhase2Kind, classes);
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK RolloverPhase2Page_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    HandleRatesFileCommands(page, message, wParam, lParam, RolloverPhase2Page_Enable, nullptr);
    switch (message) {
        case WM_INITDIALOG: InitPhasePage(page, kMarginPhase2Kind); break;
        case WM_DESTROY: delete static_cast<PHASE_PAGE_PARAMS*>(TakePageParams(page)); break;
        case WM_COMMAND:
            // Common commands are tried first, so the comparison below needs to know just the one
            // button that phase 2 adds.
            if (OnCommonCommand(page, wParam, kMarginPhase2Kind, RolloverPhase2Page_Enable)) break;
            if (LOWORD(wParam) == IDC_MP_CHOOSE_CLASSES && HIWORD(wParam) == BN_CLICKED) PhaseRolloverParamsChooseClasses(page);
            break;
        default: break;
    }
    return PhasePageMessage(page, message, wParam, lParam, kMarginPhase2Kind, RolloverPhase2Page_Enable);
}

// The entries are positional: dialog procedure, load, enable, validate, save. Load and Enable have
// the same signature, so swapping them would still compile.
const SETTINGS_PAGE_FEATURE kRolloverPhase1Page = {RolloverPhase1Page_DlgProc, RolloverPhase1Page_Load,
                                                   RolloverPhase1Page_Enable, RolloverPhase1Page_Validate,
                                                   RolloverPhase1Page_Save};
const SETTINGS_PAGE_FEATURE kRolloverPhase2Page = {RolloverPhase2Page_DlgProc, RolloverPhase2Page_Load,
                                                   RolloverPhase2Page_Enable, RolloverPhase2Page_Validate,
                                                   RolloverPhase2Page_Save};
