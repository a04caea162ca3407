/*
 * Lets the user edit the main FX rollover settings and keeps the dialog's controls in step with
 * its two check boxes. Load fills the controls from the current settings, and Save writes them to
 * the settings object it is given. In between, the controls hold the unsaved values, except the
 * leverage templates, which are attached in Load and detached at WM_DESTROY. Enable works out the
 * greying from the boxes alone, so it runs again after a click on either. Validate demands more
 * when the rollover is on than when it is off.
 */
#include <set>
#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/fx_rollover_pages.h"
#include "framework/host/framework_resource.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "model/join_strings.h"
#include "pickers/file_choice.h"
#include "pickers/leverage_field.h"
#include "resources/resource.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kFxPositionRolloverKind = kRolloverFx;
// Bounds typing only: EM_LIMITTEXT does not shorten text that the program puts in the edit, so
// Load can show a longer stored list.
constexpr int kCodesTextLength = 512;
constexpr int kFxPositionRolloverCodeLength = 4;

// A code list must hold at least one code of at most four characters, and no longer one.
bool CheckCodeList(HWND page, int editId, int labelId, bool show) {
    if (!CheckRequiredItem(page, editId, show, labelId)) return false;
    const std::string text = GetDlgItemString(page, editId);
    // With a null set the call only tests the text and collects nothing. "USD,EUR" passes, while
    // "USD,EURUS" is refused for its five-character code.
    if (SplitStringToSet(nullptr, text.c_str(), kFxPositionRolloverCodeLength, ',', true)) return true;
    return RefusePageField(page, show, GetDlgItemString(page, labelId).c_str(), editId, true);
}

// Saving keeps the codes only up to the first one that is too long. Switched off, the page does not
// check its lists, so such a list is refused all the same: the codes after it would be dropped unseen.
// The edit is disabled then, and the focus goes to the switch that gives it back.
bool CheckCodeListKeptWhole(HWND page, int editId, int labelId, bool show) {
    std::set<std::string> codes;
    // A limit of 0 lets the long codes into the set whole, so that the loop can find them. The
    // result is ignored, because an empty list is accepted here.
    SplitStringToSet(&codes, GetDlgItemString(page, editId).c_str(), 0, ',', true);
    for (const std::string& code : codes) {
        if (code.size() > static_cast<size_t>(kFxPositionRolloverCodeLength)) {
            return RefusePageField(page, show, GetDlgItemString(page, labelId).c_str(), IDC_FXR_ROLLOVER, true);
        }
    }
    return true;
}

void ChooseFilterFile(HWND page) {
    // The present path goes in and the chosen one comes back in the same string. It is shown only
    // when the dialog reports a choice, so otherwise the edit keeps its text.
    std::string path = GetDlgItemString(page, IDC_FXR_FILTER_FILE);
    if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_CLIENTS_FILTER_FILE, path)) {
        SetDialogItemText(page, IDC_FXR_FILTER_FILE, path.c_str());
    }
}

}  // namespace

void FxPositionRolloverPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetDialogItemChecked(page, IDC_FXR_ROLLOVER, IsFxRolloverEnabled());
    SetDialogItemChecked(page, IDC_FXR_LOAD_FILTER, CVantrel_RolloverOptions::GetLoadCodesFilter(kFxPositionRolloverKind));
    SetDialogItemText(page, IDC_FXR_FILTER_FILE, CVantrel_RolloverOptions::GetCodesFilterFile(kFxPositionRolloverKind).c_str());
    // A null pointer is replaced by a default-built filter, so the field has one to work on in
    // either case.
    const CVantrel_LeverageFilter* filter = CVantrel_LeverageFilters::GetLeverageFilter(kFxRolloverMarketSlot);
    AttachLeverageTemplatesProp(page, IDC_FXR_TEMPLATES_LABEL, IDC_FXR_TEMPLATES,
                                filter ? *filter : CVantrel_LeverageFilter());
    SetDialogItemText(page, IDC_FXR_CURRENCIES, JoinAllStrings(GetFxCurrencies(), ", ", false).c_str());
    SetDialogItemText(page, IDC_FXR_TAGS, JoinAllStrings(GetFxCheckTags(), ", ", false).c_str());
}

void FxPositionRolloverPage_Enable(HWND page, void*) {
    if (!page) return;
    const bool on = DialogItemChecked(page, IDC_FXR_ROLLOVER);
    EnableDlgItem(page, IDC_FXR_ROLLOVER, true);
    EnableDlgItem(page, IDC_FXR_LOAD_FILTER, on);
    // The file needs both boxes: with the filter box ticked but the rollover off, the edit and its
    // button are grey, and the tick is kept for later.
    const bool file = on && DialogItemChecked(page, IDC_FXR_LOAD_FILTER);
    EnableDlgItem(page, IDC_FXR_FILTER_FILE, file);
    EnableDlgItem(page, IDC_FXR_CHOOSE_FILTER, file);
    EnableLeverageTemplatesField(page, IDC_FXR_TEMPLATES_LABEL, IDC_FXR_TEMPLATES, IDC_FXR_TEMPLATES_EDIT, on);
    EnableDlgItem(page, IDC_FXR_CURRENCIES, on);
    EnableDlgItem(page, IDC_FXR_TAGS, on);
}

// Returns 1 to accept the page and 0 to refuse it, stopping at the first field that fails. A zero
// report becomes show = false for the checks that take it.
int FxPositionRolloverPage_Validate(HWND page, int report) {
    if (!page) return 0;
    const bool show = report != 0;
    if (!DialogItemChecked(page, IDC_FXR_ROLLOVER)) {
        return CheckCodeListKeptWhole(page, IDC_FXR_CURRENCIES, IDC_FXR_CURRENCIES_LABEL, show) &&
                       CheckCodeListKeptWhole(page, IDC_FXR_TAGS, IDC_FXR_TAGS_LABEL, show)
                   ? 1
                   : 0;
    }
    // Only an empty name is refused here; the file itself is not opened. The button that opens the
    // file dialog is passed as the control to go to.
    if (DialogItemChecked(page, IDC_FXR_LOAD_FILTER) && GetDlgItemString(page, IDC_FXR_FILTER_FILE).empty()) {
        return RefusePageField(page, show, GetDlgItemString(page, IDC_FXR_LOAD_FILTER).c_str(), IDC_FXR_CHOOSE_FILTER);
    }
    // The field names its own fault and its first bad item whatever the flag.
    if (!ValidateLeverageTemplatesField(page, IDC_FXR_TEMPLATES_LABEL, IDC_FXR_TEMPLATES)) return 0;
    if (!CheckCodeList(page, IDC_FXR_CURRENCIES, IDC_FXR_CURRENCIES_LABEL, show)) return 0;
    if (!CheckCodeList(page, IDC_FXR_TAGS, IDC_FXR_TAGS_LABEL, show)) return 0;
    return 1;
}

void FxPositionRolloverPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetFxRolloverEnabled(*settings, DialogItemChecked(page, IDC_FXR_ROLLOVER) ? 1 : 0);
    settings->SetLoadCodesFilter(kFxPositionRolloverKind, DialogItemChecked(page, IDC_FXR_LOAD_FILTER));
    settings->SetCodesFilterFile(kFxPositionRolloverKind, GetDlgItemString(page, IDC_FXR_FILTER_FILE).c_str());
    // Without a filter from the field, the stored one is left as it was.
    if (CVantrel_LeverageFilter* filter = GetLeverageTemplatesField(page, IDC_FXR_TEMPLATES_LABEL, IDC_FXR_TEMPLATES)) {
        settings->SetLeverageFilter(kFxRolloverMarketSlot, *filter);
    }
    SetFxCurrencies(*settings, GetDlgItemString(page, IDC_FXR_CURRENCIES).c_str());
    SetFxCheckTags(*settings, GetDlgItemString(page, IDC_FXR_TAGS).c_str());
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK FxPositionRolloverPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitRolloverPageFont(page);
            SubclassPathEdit(DialogItem(page, IDC_FXR_FILTER_FILE));
            FormatSeparatorLabel(page, IDC_FXR_TEMPLATES_LABEL);
            SendDialogItemMessage(page, IDC_FXR_CURRENCIES, EM_LIMITTEXT, kCodesTextLength, 0);
            SendDialogItemMessage(page, IDC_FXR_TAGS, EM_LIMITTEXT, kCodesTextLength, 0);
            break;
        case WM_DESTROY: DetachLeverageTemplatesProp(page, IDC_FXR_TEMPLATES_LABEL, IDC_FXR_TEMPLATES); break;
        case WM_COMMAND:
            // Button clicks carry the notification code 0 (BN_CLICKED). Edits send codes such as
            // EN_CHANGE through the same message, also when Load sets their text, and those must
            // not reach the switch.
            if (HIWORD(wParam) != 0) break;
            switch (LOWORD(wParam)) {
                case IDC_FXR_LOAD_FILTER: FxPositionRolloverPage_Enable(page, nullptr); break;
                case IDC_FXR_CHOOSE_FILTER: ChooseFilterFile(page); break;
                case IDC_FXR_ROLLOVER:
                    // Fired at the click, not at Save, with the box's new state as 1 or 0, so that
                    // subscribers follow the unsaved choice.
                    FireEvent(kEventFxRolloverChanged, DialogItemChecked(page, IDC_FXR_ROLLOVER) ? 1 : 0, 0, 0);
                    FxPositionRolloverPage_Enable(page, nullptr);
                    break;
                case IDC_FXR_TEMPLATES_EDIT:
                    if (EditLeverageTemplatesField(page, IDC_FXR_TEMPLATES_LABEL, IDC_FXR_TEMPLATES)) FxPositionRolloverPage_Enable(page, nullptr);
                    break;
                default: break;
            }
            break;
        default: break;
    }
    return 0;
}

const SETTINGS_PAGE_FEATURE kFxPositionRolloverPage = {FxPositionRolloverPage_DlgProc, FxPositionRolloverPage_Load,
                                                       FxPositionRolloverPage_Enable, FxPositionRolloverPage_Validate,
                                                       FxPositionRolloverPage_Save};
