/*
 * Settings page that switches the spot position rollover on and edits its client filter, option
 * boxes and default donors. WM_INITDIALOG creates a DEFAULT_DONORS_PARAMS record filled with the
 * stored clients; Load then adds the configured donors and fills the combo, so it has to run after
 * the record exists. Commands change the controls or the record's donor list, and nothing reaches
 * the settings until Save. A click on the spot box also fires an event, so that subscribed pages
 * follow at once. Validate and Enable both treat that box as the master switch.
 */
#include <set>
#include <string>
#include <vector>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/rollover_client_filters.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "store/storage_controller.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/virtual_list.h"
#include "pickers/clients_combo.h"
#include "pickers/file_choice.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

// Selects the position entry of the settings that are kept per rollover kind.
constexpr int kPositionRolloverPageKind = kRolloverPosition;
// Typing limit shared by the currency and position tag edits.
constexpr int kMoneyCodeLength = 4;

// Every client the module has stored (and the default donors it has not), and the default donors as
// the page edits them, in their order.
struct DEFAULT_DONORS_PARAMS {
    std::set<FIRM_CLIENT_TAG> allClients;
    std::vector<FIRM_CLIENT_TAG> donors;
};

// Callers test the result for null, since the record exists just between WM_INITDIALOG and
// WM_DESTROY.
DEFAULT_DONORS_PARAMS* PositionRolloverParamsOf(HWND page) { return PageParams<DEFAULT_DONORS_PARAMS>(page); }

// The check boxes that stand for one key each.
struct BoxKey {
    int id;
    bool (*get)();
    void (*set)(CVantrel_Settings&, bool);
};
// The lambdas capture nothing, which lets them convert to plain function pointers. Settings
// compared with 0 are numeric: any nonzero value checks the box, and Save writes back 1 or 0, so a
// stored 2 becomes 1.
const BoxKey kBoxes[] = {
    {IDC_PR_ROLLOVER_SPOT, [] { return CVantrel_RolloverOptions::GetRolloverSpot(); },
     [](CVantrel_Settings& s, bool on) { s.SetRolloverSpot(on); }},
    {IDC_PR_LOAD_FILTER, [] { return CVantrel_RolloverOptions::GetLoadCodesFilter(kPositionRolloverPageKind); },
     [](CVantrel_Settings& s, bool on) { s.SetLoadCodesFilter(kPositionRolloverPageKind, on); }},
    {IDC_PR_EXCLUDE_LONG, [] { return CVantrel_RolloverOptions::GetExcludeRolloverLongPositions(kPositionRolloverPageKind); },
     [](CVantrel_Settings& s, bool on) { s.SetExcludeRolloverLongPositions(kPositionRolloverPageKind, on); }},
    {IDC_PR_ONLY_MARGINAL, [] { return CVantrel_RolloverOptions::GetOnlyMarginalClients(kPositionRolloverPageKind); },
     [](CVantrel_Settings& s, bool on) { s.SetOnlyMarginalClients(kPositionRolloverPageKind, on); }},
    {IDC_PR_SUB_CLIENTS, [] { return CVantrel_RolloverOptions::GetEnableSubClients(); },
     [](CVantrel_Settings& s, bool on) { s.SetEnableSubClients(on); }},
    {IDC_PR_ONLY_MONEY_LONG, [] { return CVantrel_RolloverOptions::GetOnlyMoneyLongPos(); },
     [](CVantrel_Settings& s, bool on) { s.SetOnlyMoneyLongPos(on); }},
    {IDC_PR_SIMUL_CLOSING, [] { return CVantrel_RolloverOptions::GetEnableSimulClosingLongAndShortPos() != 0; },
     [](CVantrel_Settings& s, bool on) { s.SetEnableSimulClosingLongAndShortPos(on ? 1 : 0); }},
    {IDC_PR_ONLY_MARGINAL_SEC, [] { return CVantrel_RolloverOptions::GetMovePosOnlyByMarginalSec(); },
     [](CVantrel_Settings& s, bool on) { s.SetMovePosOnlyByMarginalSec(on); }},
    {IDC_PR_MINIMIZE_TRADES, [] { return CVantrel_RolloverOptions::GetMinimizeCntTrade4MoveLongPos() != 0; },
     [](CVantrel_Settings& s, bool on) { s.SetMinimizeCntTrade4MoveLongPos(on ? 1 : 0); }},
    {IDC_PR_SEPARATE_CASH, [] { return CVantrel_RolloverOptions::GetSeparateMovingCashPositions(); },
     [](CVantrel_Settings& s, bool on) { s.SetSeparateMovingCashPositions(on); }},
    {IDC_PR_CHECK_SINGLE_DONOR, [] { return CVantrel_RolloverOptions::GetCheckAsset4SingleDonor() != 0; },
     [](CVantrel_Settings& s, bool on) { s.SetCheckAsset4SingleDonor(on ? 1 : 0); }},
    {IDC_PR_ALWAYS_MOVE_LONG, [] { return CVantrel_RolloverOptions::GetAlwaysMoveLongPos() != 0; },
     [](CVantrel_Settings& s, bool on) { s.SetAlwaysMoveLongPos(on ? 1 : 0); }},
    {IDC_PR_MOVE_SHORT_LESS_ONE, [] { return CVantrel_RolloverOptions::GetMoveShortPosWithValuationLessOne() != 0; },
     [](CVantrel_Settings& s, bool on) { s.SetMoveShortPosWithValuationLessOne(on ? 1 : 0); }},
};

// The current text goes in as the starting path and the chosen one comes back in the same string;
// if the dialog reports no choice, the edit keeps its text.
void ChooseFile(HWND page, int editId, int titleId) {
    std::string path = GetDlgItemString(page, editId);
    if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, titleId, path)) SetDialogItemText(page, editId, path.c_str());
}

void PositionRolloverOnCommand(HWND page, int id, int code) {
    DEFAULT_DONORS_PARAMS* params = PositionRolloverParamsOf(page);
    // Has to come before the BN_CLICKED test: combo box notifications carry other codes and would
    // be dropped there.
    if (id == IDC_PR_DONORS) {
        if (params) OnDonorsComboNotify(DialogItem(page, IDC_PR_DONORS), code, &params->donors);
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDC_PR_ROLLOVER_SPOT:
            // This page updates its own controls first; the event then tells the others. Its first
            // argument, 1 or 0, becomes the enabled flag in FollowPageSwitch.
            PositionRolloverPage_Enable(page, nullptr);
            FireEvent(kEventRolloverSpotChanged, DialogItemChecked(page, IDC_PR_ROLLOVER_SPOT) ? 1 : 0, 0, 0);
            break;
        // These three change no stored value here; they just decide which dependent controls are
        // usable.
        case IDC_PR_LOAD_FILTER:
        case IDC_PR_DONORS_FROM_LIST:
        case IDC_PR_DONORS_FROM_FILE: PositionRolloverPage_Enable(page, nullptr); break;
        case IDC_PR_CHOOSE_FILTER: ChooseFile(page, IDC_PR_FILTER_FILE, IDS_CHOOSE_CLIENTS_FILTER_FILE); break;
        case IDC_PR_CHOOSE_DONORS_FILE: ChooseFile(page, IDC_PR_DONORS_FILE, IDS_CHOOSE_DONORS_FILE); break;
        case IDC_PR_CHOOSE_DONORS:
            // The picker edits the record's donor list in place, so there is nothing to copy back
            // after it succeeds.
            if (params && ChooseDonorsForCombo(DialogItem(page, IDC_PR_DONORS), &params->donors)) {
                PositionRolloverPage_Enable(page, nullptr);
            }
            break;
        default: break;
    }
}

}  // namespace

// Fills the controls without setting their enabled state; that is left to
// PositionRolloverPage_Enable, which reads the check marks set here.
void PositionRolloverPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    for (const BoxKey& box : kBoxes) SetDialogItemChecked(page, box.id, box.get());
    SetDialogItemText(page, IDC_PR_FILTER_FILE, CVantrel_RolloverOptions::GetCodesFilterFile(kPositionRolloverPageKind).c_str());
    SetDialogItemText(page, IDC_PR_CURRENCY, CVantrel_RolloverOptions::GetDonorMoneyPosCurrCode());
    SetDialogItemText(page, IDC_PR_POSITION_TAG, CVantrel_RolloverOptions::GetDonorMoneyPosTag());
    // One stored flag drives both radio buttons, so exactly one of them ends up checked. Save
    // reads back the file button alone.
    const bool fromFile = CVantrel_RolloverOptions::GetUseDonorCodesFromFile();
    SetDialogItemChecked(page, IDC_PR_DONORS_FROM_FILE, fromFile);
    SetDialogItemChecked(page, IDC_PR_DONORS_FROM_LIST, !fromFile);
    if (DEFAULT_DONORS_PARAMS* params = PositionRolloverParamsOf(page)) {
        // Cleared so that loading again does not append the donors a second time; the vector,
        // unlike the set, would keep duplicates.
        params->donors.clear();
        for (const FIRM_CLIENT& donor : CVantrel_RolloverOptions::GetDonors()) {
            const FIRM_CLIENT_TAG key(donor.GetFirmCode(), donor.GetClientCode(), "");
            // Adds donors that are not among the stored clients, so that the combo can offer them
            // too. An element that already compares equal stays in the set unchanged.
            params->allClients.insert(key);
            params->donors.push_back(key);
        }
        FillDonorsCombo(DialogItem(page, IDC_PR_DONORS), &params->allClients, &params->donors, 1,
                        FilterDonorClient, 0);
    }
    SetDialogItemText(page, IDC_PR_DONORS_FILE, CVantrel_RolloverOptions::GetDonorCodesFile());
}

// Works from the current check marks, so it can be called after any click. With the spot box on
// and the filter box clear, the filter box is usable while its file, chooser and long-position
// option are greyed. With the spot box off everything but that box itself is greyed, and the check
// marks are kept.
void PositionRolloverPage_Enable(HWND page, void*) {
    if (!page) return;
    const bool spot = DialogItemChecked(page, IDC_PR_ROLLOVER_SPOT);
    const bool filter = spot && DialogItemChecked(page, IDC_PR_LOAD_FILTER);
    EnableDlgItem(page, IDC_PR_LOAD_FILTER, spot);
    for (int id : {IDC_PR_FILTER_FILE, IDC_PR_CHOOSE_FILTER, IDC_PR_EXCLUDE_LONG}) EnableDlgItem(page, id, filter);
    for (int id : {IDC_PR_ONLY_MARGINAL, IDC_PR_SUB_CLIENTS, IDC_PR_ONLY_MONEY_LONG, IDC_PR_SIMUL_CLOSING,
                   IDC_PR_ONLY_MARGINAL_SEC, IDC_PR_MINIMIZE_TRADES, IDC_PR_SEPARATE_CASH, IDC_PR_CURRENCY,
                   IDC_PR_POSITION_TAG, IDC_PR_CHECK_SINGLE_DONOR, IDC_PR_ALWAYS_MOVE_LONG, IDC_PR_MOVE_SHORT_LESS_ONE,
                   IDC_PR_DONORS_FROM_LIST, IDC_PR_DONORS_FROM_FILE}) {
        EnableDlgItem(page, id, spot);
    }
    // The list controls and the file controls each follow their own radio button, so one group is
    // greyed while the other is in use.
    const bool fromList = spot && DialogItemChecked(page, IDC_PR_DONORS_FROM_LIST);
    EnableDlgItem(page, IDC_PR_DONORS, fromList);
    EnableDlgItem(page, IDC_PR_CHOOSE_DONORS, fromList);
    const bool fromFile = spot && DialogItemChecked(page, IDC_PR_DONORS_FROM_FILE);
    EnableDlgItem(page, IDC_PR_DONORS_FILE, fromFile);
    EnableDlgItem(page, IDC_PR_CHOOSE_DONORS_FILE, fromFile);
}

int PositionRolloverPage_Validate(HWND page, int report) {
    const bool show = report != 0;
    // With the rollover off the remaining fields are greyed and may be incomplete, so the page is
    // accepted unchecked.
    if (!DialogItemChecked(page, IDC_PR_ROLLOVER_SPOT)) return 1;
    // A filter that is switched on needs a file name. The check box's own caption names the field,
    // and the focus goes to the chooser button.
    if (DialogItemChecked(page, IDC_PR_LOAD_FILTER) && GetDlgItemString(page, IDC_PR_FILTER_FILE).empty()) {
        return RefusePageField(page, show, GetDlgItemString(page, IDC_PR_LOAD_FILTER).c_str(), IDC_PR_CHOOSE_FILTER);
    }
    if (!CheckRequiredItem(page, IDC_PR_CURRENCY, show, IDC_PR_CURRENCY_LABEL)) return 0;
    if (!CheckRequiredItem(page, IDC_PR_POSITION_TAG, show, IDC_PR_POSITION_TAG_LABEL)) return 0;
    // Only an empty name is refused; whether the file exists is not tested here.
    if (DialogItemChecked(page, IDC_PR_DONORS_FROM_FILE) && GetDlgItemString(page, IDC_PR_DONORS_FILE).empty()) {
        return RefusePageField(page, show, GetDlgItemString(page, IDC_PR_DONORS_LABEL).c_str(),
                               IDC_PR_CHOOSE_DONORS_FILE);
    }
    // Runs for either donor source, because Save stores the list even when the donors come from a
    // file.
    const DEFAULT_DONORS_PARAMS* params = PositionRolloverParamsOf(page);
    if (params && !CheckFirmCodesAreKeys(page, show, params->donors, GetDlgItemString(page, IDC_PR_DONORS_LABEL),
                                         IDC_PR_CHOOSE_DONORS)) {
        return 0;
    }
    return 1;
}

// Writes greyed fields as well, so the choices made under a switched-off option survive and come
// back at the next load.
void PositionRolloverPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    for (const BoxKey& box : kBoxes) box.set(*settings, DialogItemChecked(page, box.id));
    settings->SetCodesFilterFile(kPositionRolloverPageKind, GetDlgItemString(page, IDC_PR_FILTER_FILE).c_str());
    settings->SetDonorMoneyPosCurrCode(GetDlgItemString(page, IDC_PR_CURRENCY).c_str());
    settings->SetDonorMoneyPosTag(GetDlgItemString(page, IDC_PR_POSITION_TAG).c_str());
    settings->SetUseDonorCodesFromFile(DialogItemChecked(page, IDC_PR_DONORS_FROM_FILE));
    settings->SetDonorCodesFile(GetDlgItemString(page, IDC_PR_DONORS_FILE).c_str());
    // Reduces each key to firm and client code and keeps the order of the list. If the page has no
    // record, the stored donors are left alone.
    if (const DEFAULT_DONORS_PARAMS* params = PositionRolloverParamsOf(page)) {
        std::vector<FIRM_CLIENT> donors;
        donors.reserve(params->donors.size());
        for (const FIRM_CLIENT_TAG& donor : params->donors) {
            donors.emplace_back(donor.GetFirmCode(), donor.GetClientCode());
        }
        settings->SetDonors(donors);
    }
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK PositionRolloverPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SubclassPathEdit(DialogItem(page, IDC_PR_FILTER_FILE));
            SubclassPathEdit(DialogItem(page, IDC_PR_DONORS_FILE));
            // EM_LIMITTEXT restricts typing only; a longer stored value set by Load is still shown
            // in full.
            SendDialogItemMessage(page, IDC_PR_CURRENCY, EM_LIMITTEXT, kMoneyCodeLength, 0);
            SendDialogItemMessage(page, IDC_PR_POSITION_TAG, EM_LIMITTEXT, kMoneyCodeLength, 0);
            // Done before Load fills the combo, so the attachment is already in place when the
            // donors arrive.
            if (CVantrel_FileOnlyValues::GetVirtualCombo())
                AttachVirtualCombo(DialogItem(page, IDC_PR_DONORS), ComboCompareItemText);
            auto* params = new DEFAULT_DONORS_PARAMS;
            // WM_INITDIALOG carries the sheet's start data in lParam; it may be null, and the
            // clients are then requested with a null storage.
            const auto* start = reinterpret_cast<const SETTINGS_PAGE_START*>(lParam);
            for (const FIRM_CLIENT& client : GetStoredClients(start ? start->storage : nullptr)) {
                // Unlike the donors added in Load, these keys carry market and client type;
                // FilterDonorClient reads the market type.
                params->allClients.insert(FIRM_CLIENT_TAG(client.GetFirmCode(), client.GetClientCode(), "",
                                                          client.GetMarketType(), client.GetClientType()));
            }
            SetPageParams(page, params);
            break;
        }
        case WM_DESTROY:
            // The combo was filled from pointers into the page record, so its own parameters are
            // released while that record still exists.
            FreeClientsComboParams(DialogItem(page, IDC_PR_DONORS));
            // TakePageParams hands the record over for deletion; the cast must name the type
            // allocated in WM_INITDIALOG.
            delete static_cast<DEFAULT_DONORS_PARAMS*>(TakePageParams(page));
            break;
        case WM_COMMAND: PositionRolloverOnCommand(page, LOWORD(wParam), HIWORD(wParam)); break;
        default: break;
    }
    // Reached for each message, handled above or not, since the cases break instead of returning.
    return ScrollingPageProc(page, message, wParam, lParam);
}

const SETTINGS_PAGE_FEATURE kPositionRolloverPage = {PositionRolloverPage_DlgProc, PositionRolloverPage_Load,
                                                     PositionRolloverPage_Enable, PositionRolloverPage_Validate,
                                                     PositionRolloverPage_Save};
