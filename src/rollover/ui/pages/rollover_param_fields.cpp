/*
 * Shared working parts of the rollover-parameter pages: rate fields, rates-file fields and the
 * per-client list. OnRolloverParamsPageMessage owns the page's PAGE_PARAMS record from
 * WM_INITDIALOG to WM_DESTROY and passes list notifications on. The record's map holds the client
 * parameters, and the list rows are bare pointers to its elements, so map and rows have to change
 * together. The list calls back into ParamsListCellText to draw a cell and CompareParamsRows to
 * sort. Side and slot 0 stand for long, 1 for short.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "framework/host/framework_resource.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/host_list.h"
#include "framework/host/text_utils.h"
#include "pickers/client_code_dlgs.h"
#include "pickers/file_choice.h"
#include "resources/resource.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

namespace {

// Refund rates have fixed precision, while REPO rates take theirs from the facts of the rollover
// kind.
constexpr int kRolloverParamFieldsRefundDecimals = 2;

// The second number of each entry is the data id that ParamsListCellText switches on, so it must
// match a case there.
const LIST_COLUMN_DESC kPositionColumns[] = {
    {0, 0, 0, 5, 1},
    {0, 1, IDS_CLIENT_CODE, 25, 6},
    {0, 2, IDS_RATE_LONG, 16, 2},
    {0, 3, IDS_TERM_LONG, 16, 1},
    {0, 4, IDS_RATE_SHORT, 16, 2},
    {0, 5, IDS_TERM_SHORT, 16, 1},
};
// Leaves out the term ids 3 and 5, so position and id differ: the last entry is at position 3,
// counted from 0, but has id 4.
const LIST_COLUMN_DESC kRateColumns[] = {
    {0, 0, 0, 5, 1},
    {0, 1, IDS_CLIENT_CODE, 25, 6},
    {0, 2, IDS_RATE_LONG, 16, 2},
    {0, 4, IDS_RATE_SHORT, 16, 2},
};

// Looks up with find because the record is const and a missing side must stay missing; null means
// that side has no parameters.
const ROLLOVER_PARAM_VALUE* Slot(const CLIENT_REPO_PARAMS& record, int slot) {
    const auto found = record.slots.find(slot);
    return found == record.slots.end() ? nullptr : &found->second;
}

// Writes the sort value and the text independently, as either pointer may be null. A stored
// fraction becomes a percentage: 0.0525 gives 5.25 in both. A missing slot or a rate at or above
// kNotSetValue gives an empty cell and the unscaled kNotSetValue for sorting.
void RateCell(const CLIENT_REPO_PARAMS& record, int slot, char* text, int size, void* value) {
    const ROLLOVER_PARAM_VALUE* parameter = Slot(record, slot);
    const double rate = parameter ? parameter->repoRate : kNotSetValue;
    const bool set = parameter && rate < kNotSetValue;
    const double sortValue = set ? rate * 100.0 : kNotSetValue;
    if (value) memcpy(value, &sortValue, sizeof sortValue);
    if (!text || size <= 0) return;
    text[0] = '\0';
    if (set) {
        const int decimals = RolloverKindFacts(record.rolloverKind).rateDecimals;
        CVemoPluginModule::FormatDouble(text, static_cast<size_t>(size), sortValue, decimals, true, true);
    }
}

void TermCell(const CLIENT_REPO_PARAMS& record, int slot, char* text, int size, void* value) {
    const ROLLOVER_PARAM_VALUE* parameter = Slot(record, slot);
    const int term = parameter ? parameter->repoTerm : kNotSetInt;
    if (value) {
        // Widened to 64 bits, so the value buffer must have room for eight bytes, as it must for
        // the double in RateCell.
        const int64_t raw = term;
        memcpy(value, &raw, sizeof raw);
    }
    if (!text || size <= 0) return;
    text[0] = '\0';
    if (term != kNotSetInt) snprintf(text, static_cast<size_t>(size), "%d", term);
}

void ChooseRatesFile(HWND page) {
    std::string path = GetDlgItemString(page, IDC_RP_RATES_FILE);
    if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_REPO_TEMPLATES_FILE, path)) {
        SetDialogItemText(page, IDC_RP_RATES_FILE, path.c_str());
    }
}

}  // namespace

// Passes a null font when there is no plugin module to ask.
void InitRolloverPageFont(HWND page) {
    CVemoPluginModule::SetFontAll(page, g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont : nullptr);
}

// Stored fractions are shown as percentages, so 0.12 appears as 12. Kinds without refund rates
// take the early branch, which also fills the order comments; for the others this function leaves
// the comments alone.
void LoadRolloverRateFields(int kind, CVantrel_Settings* settings, HWND page) {
    if (!settings || !page) return;
    const ROLLOVER_KIND_FACTS& facts = RolloverKindFacts(kind);
    const int rateDecimals = facts.rateDecimals;
    // The FX page: no refund rates, the comments beside the rates, the long side in the two-step schema only.
    if (!facts.refundRates) {
        const bool twoStep = GetFxUseTwoStepSchema();
        if (twoStep)
            SetDlgItemNumber(page, IDC_RP_REPO_LONG, CVantrel_RolloverOptions::GetRepoRate(kind, 0) * 100.0,
                             rateDecimals, true);
        SetDlgItemNumber(page, IDC_RP_REPO_SHORT, CVantrel_RolloverOptions::GetRepoRate(kind, 1) * 100.0,
                         rateDecimals, true);
        if (twoStep) SetDialogItemText(page, IDC_RP_COMMENT_LONG, CVantrel_RolloverOptions::GetBrokerRef(kind, 0));
        SetDialogItemText(page, IDC_RP_COMMENT_SHORT, CVantrel_RolloverOptions::GetBrokerRef(kind, 1));
        return;
    }
    SetDlgItemNumber(page, IDC_RP_REPO_LONG, CVantrel_RolloverOptions::GetRepoRate(kind, 0) * 100.0, rateDecimals,
                     true);
    SetDlgItemNumber(page, IDC_RP_REPO_SHORT, CVantrel_RolloverOptions::GetRepoRate(kind, 1) * 100.0, rateDecimals,
                     true);
    SetDlgItemNumber(page, IDC_RP_REFUND_LONG, CVantrel_RolloverOptions::GetRefundRate(kind, 0) * 100.0,
                     kRolloverParamFieldsRefundDecimals, true);
    SetDlgItemNumber(page, IDC_RP_REFUND_SHORT, CVantrel_RolloverOptions::GetRefundRate(kind, 1) * 100.0,
                     kRolloverParamFieldsRefundDecimals, true);
}

// The settings pointer must not be null here; PosRolloverParamsPage_Save tests it before the call.
// The stored rate is the fallback for each field.
void SaveRolloverRateFields(int kind, CVantrel_Settings* settings, HWND page) {
    for (int side = 0; side < 2; ++side) {
        settings->SetRefundRate(kind, side,
                                PageNumber(page, side ? IDC_RP_REFUND_SHORT : IDC_RP_REFUND_LONG,
                                           CVantrel_RolloverOptions::GetRefundRate(kind, side)));
        settings->SetRepoRate(kind, side,
                              PageNumber(page, side ? IDC_RP_REPO_SHORT : IDC_RP_REPO_LONG,
                                         CVantrel_RolloverOptions::GetRepoRate(kind, side)));
    }
}

// Sets contents only. EnableRatesFileFields has to run afterwards for the path and chooser to
// match the box.
void LoadRatesFileFields(HWND page, int kind) {
    SetDialogItemCheck(page, IDC_RP_USE_RATES_FILE,
                       CVantrel_RolloverOptions::GetUseRepoTemplates(kind) ? BST_CHECKED : BST_UNCHECKED);
    SetDialogItemText(page, IDC_RP_RATES_FILE, CVantrel_RolloverOptions::GetRepoTemplatesFile(kind));
}

void SaveRatesFileFields(CVantrel_Settings* settings, HWND page, int kind) {
    if (!settings || !page) return;
    // The path is stored even with the box clear, so switching the file off does not lose its
    // name.
    settings->SetUseRepoTemplates(kind, DialogItemChecked(page, IDC_RP_USE_RATES_FILE));
    settings->SetRepoTemplatesFile(kind, GetDlgItemString(page, IDC_RP_RATES_FILE).c_str());
}

// Two levels: the box follows the page, the path and chooser need the box checked as well. With
// enabled true and the box clear, only the box is usable.
void EnableRatesFileFields(HWND page, bool enabled) {
    EnableDlgItem(page, IDC_RP_USE_RATES_FILE, enabled);
    const bool file = enabled && DialogItemChecked(page, IDC_RP_USE_RATES_FILE);
    EnableDlgItem(page, IDC_RP_RATES_FILE, file);
    EnableDlgItem(page, IDC_RP_CHOOSE_RATES_FILE, file);
}

bool CheckRatesFileField(HWND page, bool show) {
    // Passes when the box is clear or a name is present; the file itself is not opened.
    if (!DialogItemChecked(page, IDC_RP_USE_RATES_FILE) || !GetDlgItemString(page, IDC_RP_RATES_FILE).empty()) return true;
    return RefusePageField(page, show, GetDlgItemString(page, IDC_RP_USE_RATES_FILE).c_str(), IDC_RP_CHOOSE_RATES_FILE);
}

// Returns nothing, so the caller goes on to process the same message itself.
void HandleRatesFileCommands(HWND page, UINT message, WPARAM wParam, LPARAM, PageEnableFn enable, void* argument) {
    switch (message) {
        case WM_INITDIALOG:
            SendDialogItemMessage(page, IDC_RP_COMMENT_LONG, EM_LIMITTEXT, kOrderCommentLength, 0);
            SendDialogItemMessage(page, IDC_RP_COMMENT_SHORT, EM_LIMITTEXT, kOrderCommentLength, 0);
            SubclassPathEdit(DialogItem(page, IDC_RP_RATES_FILE));
            break;
        case WM_COMMAND:
            // Filters out the other notifications, such as the change messages an edit control
            // sends through WM_COMMAND.
            if (HIWORD(wParam) != BN_CLICKED) break;
            if (LOWORD(wParam) == IDC_RP_USE_RATES_FILE) {
                if (enable) enable(page, argument);
            } else if (LOWORD(wParam) == IDC_RP_CHOOSE_RATES_FILE) {
                ChooseRatesFile(page);
            }
            break;
        default: break;
    }
}

// The final argument hands the list to its own callbacks as context, which ParamsListCellText
// needs to read a column's data id.
bool SetupParamsList(HWND list, int kind) {
    if (RolloverKindFacts(kind).clientTerms) {
        return SetupList(list, ParamsListCellText, kPositionColumns, sizeof kPositionColumns / sizeof kPositionColumns[0],
                         CompareParamsRows, list);
    }
    return SetupList(list, ParamsListCellText, kRateColumns, sizeof kRateColumns / sizeof kRateColumns[0],
                     CompareParamsRows, list);
}

void FillParamsList(HWND list, const ClientRepoParamsMap& records) {
    if (!list) return;
    // One repaint for the whole fill, not one per row.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    DeleteDataRows(list);
    // The cast is needed because rows hold non-const pointers, and Edit later changes the record
    // through them. The map behind records must therefore be a modifiable object.
    for (const auto& entry : records) InsLineWithData(list, const_cast<CLIENT_REPO_PARAMS*>(&entry.second));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    // Turning WM_SETREDRAW back on does not itself repaint what changed meanwhile.
    InvalidateRect(list, nullptr, TRUE);
    // Row 0 is the header, so this brings the first data row into view.
    ScrollIn(list, 1);
}

int ParamsListCellText(void* context, int, void* rowData, int column, char* text, int size, void* value) {
    // Cleared first, so a column without a case below shows as empty.
    if (text && size > 0) text[0] = '\0';
    if (!rowData) return 0;
    HWND list = static_cast<HWND>(context);
    // Translates the column position into its data id. In the rates-only layout position 3 maps to
    // id 4, the short rate; used directly, 3 would show the long term. Without a list the position
    // itself serves as the id.
    const int id = list ? static_cast<int>(GetProperty(list, 0, column, kListPropData)) : column;
    const auto& record = *static_cast<const CLIENT_REPO_PARAMS*>(rowData);
    switch (id) {
        case 1: {
            // Shows the client's name if the lookup yields one, otherwise the code.
            const char* shown = CFrontClient::ClientCodeToFio(record.clientCode.c_str());
            PutCellText(text, size, shown && shown[0] ? shown : record.clientCode.c_str());
            break;
        }
        case 2: RateCell(record, 0, text, size, value); break;
        case 3: TermCell(record, 0, text, size, value); break;
        case 4: RateCell(record, 1, text, size, value); break;
        case 5: TermCell(record, 1, text, size, value); break;
        default: break;
    }
    return 1;
}

// Orders by client code, not by the name shown in the first text column, and reduces the
// comparison to -1, 0 or 1.
int CompareParamsRows(void*, void* a, void* b, LPARAM, LPARAM) {
    if (!a || !b) return 1;
    const int order = static_cast<const CLIENT_REPO_PARAMS*>(a)->clientCode.compare(
        static_cast<const CLIENT_REPO_PARAMS*>(b)->clientCode);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool EditClientRolloverParams(CLIENT_REPO_PARAMS& record, const ClientRepoParamsMap& records, HWND page, int kind) {
    return RunClientMoveParamsDlg(page, &record, &records, kind);
}

// Keeps the map and the list rows in step. Add, Remove and Clear end in the enable callback,
// because the selection or the row count may have changed; a cancelled dialog or a missing
// selection returns earlier.
void OnParamsListCommand(HWND page, PAGE_PARAMS& params, int controlId, int kind, PageEnableFn enable,
                         void (*newRecord)(HWND page, CLIENT_REPO_PARAMS& record)) {
    switch (controlId) {
        case IDC_RP_ADD: {
            CLIENT_REPO_PARAMS record;
            record.rolloverKind = kind;
            if (newRecord) {
                newRecord(page, record);
            } else {
                // Both sides start with default parameters, so the dialog finds a slot for each.
                record.slots[0] = ROLLOVER_PARAM_VALUE();
                record.slots[1] = ROLLOVER_PARAM_VALUE();
            }
            if (!EditClientRolloverParams(record, params.parameters, page, kind)) return;
            // The row must point at the element inside the map, not at the local record, which
            // dies with this block. std::map keeps element addresses valid while others are added
            // or removed. If the code is already present, emplace changes nothing and no row is
            // added.
            const auto inserted = params.parameters.emplace(record.clientCode, record);
            if (inserted.second) InsLineWithData(params.list, &inserted.first->second);
            break;
        }
        case IDC_RP_EDIT: {
            auto* record = static_cast<CLIENT_REPO_PARAMS*>(GetSelectedRowData(params.list));
            if (!record) return;
            // The dialog works directly on the map's element, so just the row has to be refreshed.
            if (EditClientRolloverParams(*record, params.parameters, page, kind)) UpdateLineWithData(params.list, record);
            return;
        }
        case IDC_RP_REMOVE: {
            auto* record = static_cast<CLIENT_REPO_PARAMS*>(GetSelectedRowData(params.list));
            if (!record) return;
            // Copied because the record is destroyed by the erase; the row goes first, while its
            // pointer is still valid.
            const std::string code = record->clientCode;
            DelLineWithData(params.list, record);
            params.parameters.erase(code);
            break;
        }
        case IDC_RP_CLEAR:
            // Rows before records, so that no row is left pointing at a destroyed element.
            DeleteDataRows(params.list);
            params.parameters.clear();
            break;
        default: return;
    }
    if (enable) enable(page, nullptr);
}

void OnParamsListNotify(HWND page, PAGE_PARAMS& params, LPARAM lParam, int kind, PageEnableFn enable) {
    if (!lParam) return;
    // The notification structure begins with its 32-bit code, so reading that much is enough to
    // choose a case.
    switch (*reinterpret_cast<const int32_t*>(lParam)) {
        // Activating a row does the same as pressing the Edit button.
        case kListNotifyActivate: OnParamsListCommand(page, params, IDC_RP_EDIT, kind, enable); break;
        case kListNotifySelection:
            if (enable) enable(page, nullptr);
            break;
        case kListNotifyRefill:
            // Rebuilds the rows from the map, which stays the source of the data.
            FillParamsList(params.list, params.parameters);
            if (enable) enable(page, nullptr);
            break;
        default: break;
    }
}

void EnableParamsListButtons(HWND page, const PAGE_PARAMS* params, bool on) {
    // A null record counts as no selection and no rows, leaving just the list and Add to follow
    // the switch.
    const bool selected = params && GetSelectedRowData(params->list) != nullptr;
    EnableDlgItem(page, IDC_RP_LIST, on);
    EnableDlgItem(page, IDC_RP_ADD, on);
    EnableDlgItem(page, IDC_RP_EDIT, on && selected);
    EnableDlgItem(page, IDC_RP_REMOVE, on && selected);
    // The row count includes the header: an empty list gives 1, a list with one client gives 2.
    EnableDlgItem(page, IDC_RP_CLEAR, on && params && GetNRows(params->list) > 1);
}

void OnRolloverParamsPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ROLLOVER_PARAMS_PAGE_KIND& kind) {
    // Runs for each message before the switch, so at creation the comment limits and path field
    // are set up before the record exists.
    HandleRatesFileCommands(page, message, wParam, lParam, kind.enable, nullptr);
    switch (message) {
        case WM_INITDIALOG: {
            InitRolloverPageFont(page);
            auto* params = new PAGE_PARAMS(DialogItem(page, IDC_RP_LIST));
            // The record is attached before the subscription, because the switch handler ignores
            // an event for a page that has none.
            SetPageParams(page, params);
            SetupParamsList(params->list, kind.kind);
            SubscribeEvent(kind.switchEvent, page, kind.onSwitch);
            break;
        }
        case WM_DESTROY:
            // Unsubscribed first, so that no event is delivered to the page while its record is
            // being deleted.
            UnsubscribeAllEvents(page);
            delete static_cast<PAGE_PARAMS*>(TakePageParams(page));
            break;
        case kListNotifyMessage:
            if (PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) {
                OnParamsListNotify(page, *params, lParam, kind.kind, kind.enable);
            }
            break;
        default: break;
    }
}
