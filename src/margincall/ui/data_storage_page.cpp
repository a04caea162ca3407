// The "Data storage" page: the data source, login and password of the database writer, and which logs
// it keeps in which tables.
#include <cstring>
#include <string>

#include "framework/host/framework_resource.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/odbc_dialogs.h"
#include "margincall/ui/margin_call_pages.h"
#include "margincall/ui/mc_pages.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

// Applied through EM_LIMITTEXT, which bounds what the user types; a longer name that Load puts
// into the edit is not cut.
constexpr int kTableNameLength = 35;

// The logs the page shows: database kind, its check box, the table name's label and edit.
const struct {
    // The number under which the settings keep this log's switch and table name, so it must stay
    // tied to the same controls.
    int kind;
    int box;
    int label;
    int edit;
} kDbLogRows[] = {
    {0, IDC_DSP_SAVE_MC, IDC_DSP_MC_TABLE_LABEL, IDC_DSP_MC_TABLE},
    {1, IDC_DSP_SAVE_CLOSING, IDC_DSP_CLOSING_TABLE_LABEL, IDC_DSP_CLOSING_TABLE},
};

// The ranges are compared directly instead of through isalpha, so the answer does not depend on
// the locale and accented letters are refused.
bool TableNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == ',' || c == '_';
}

// The dialog starts from the source now on the page, and only OK writes a new one back. Nothing
// reaches the settings' source name until Save.
void ChooseDataSource(HWND page) {
    CChangeOdbcDlg dialog(GetDlgItemString(page, IDC_DSP_DSN).c_str());
    if (dialog.DoModal(page) == IDOK) SetDialogItemText(page, IDC_DSP_DSN, dialog.GetDataSourceName());
    auto* params = PageParams<PASSWORD_PAGE_PARAMS>(page);
    // This stands outside the IDOK test because the administrator may have been run even when the
    // dialog was then cancelled. The settings pointer is null until Load has stored it.
    if (dialog.IsAdministratorRun() && params && params->settings) params->settings->SetOdbcSourcesEdited(true);
}

}  // namespace

void DataStoragePage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetDialogItemText(page, IDC_DSP_DSN, CVantrel_NoticeChannels::GetDbDSN());
    SetDialogItemText(page, IDC_DSP_LOGIN, CVantrel_NoticeChannels::GetDbLogin());
    // ChooseDataSource runs from a button click, where no context is passed, so the pointer is
    // kept here. The page only borrows it, and the settings must outlive the page's use of it.
    if (auto* params = PageParams<PASSWORD_PAGE_PARAMS>(page)) params->settings = settings;
    for (const auto& row : kDbLogRows) {
        SetDialogItemCheck(page, row.box, CVantrel_NoticeChannels::GetSaveToDB(row.kind) ? BST_CHECKED : BST_UNCHECKED);
        SetDialogItemText(page, row.edit, CVantrel_NoticeChannels::GetDBTableName(row.kind));
    }
}

// Also called by the dialog procedure with a null context after a log box is clicked, so it may
// rely on the controls alone.
void DataStoragePage_Enable(HWND page, void*) {
    for (int id : {IDC_DSP_DSN, IDC_DSP_DSN_CHOOSE, IDC_DSP_LOGIN, IDC_DSP_PASSWORD}) EnableDlgItem(page, id, true);
    for (const auto& row : kDbLogRows) EnableDlgItem(page, row.edit, DialogItemChecked(page, row.box));
}

// Returns 1 when the page may be saved. With `report` 0 it gives the same answer without reporting
// the field. The data source is demanded only when at least one log is to be kept.
int DataStoragePage_Validate(HWND page, int report) {
    if (!page) return 0;
    if ((DialogItemChecked(page, IDC_DSP_SAVE_MC) || DialogItemChecked(page, IDC_DSP_SAVE_CLOSING)) &&
        GetDlgItemString(page, IDC_DSP_DSN).empty()) {
        if (report) ReportInvalidField(page, IDC_DSP_DSN_CHOOSE, IDC_DSP_DSN_LABEL, IDS_FIELD_NOT_DEFINED);
        return 0;
    }
    for (const auto& row : kDbLogRows) {
        // The name of a log that is switched off is not checked, yet Save still stores it, so a
        // stored name is not proof of a valid one.
        if (!DialogItemChecked(page, row.box)) continue;
        if (!CheckRequiredItem(page, row.edit, report != 0, row.label)) return 0;
        // The first refused character ends the check: "MC LOG" stops at the space, and the second
        // log is not looked at.
        for (char c : GetDlgItemString(page, row.edit)) {
            if (TableNameCharacter(c)) continue;
            if (report) ReportInvalidField(page, row.edit, row.label, IDS_FIELD_INCORRECT);
            return 0;
        }
    }
    return 1;
}

void DataStoragePage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    settings->SetDbDSN(GetDlgItemString(page, IDC_DSP_DSN).c_str());
    settings->SetDbLogin(GetDlgItemString(page, IDC_DSP_LOGIN).c_str());
    auto* params = PageParams<PASSWORD_PAGE_PARAMS>(page);
    // The password is written only after the user changed it on this page; otherwise the stored
    // one stays untouched and the changed mark is not set.
    if (params && params->changed) {
        settings->SetDbPwd(params->password.c_str());
        settings->SetDbPwdChanged(true);
    }
    for (const auto& row : kDbLogRows) {
        settings->SetSaveToDB(row.kind, DialogItemChecked(page, row.box));
        settings->SetDBTableName(row.kind, GetDlgItemString(page, row.edit).c_str());
    }
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK DataStoragePage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitMarginCallPage(page);
            SendDialogItemMessage(page, IDC_DSP_MC_TABLE, EM_LIMITTEXT, kTableNameLength, 0);
            SendDialogItemMessage(page, IDC_DSP_CLOSING_TABLE, EM_LIMITTEXT, kTableNameLength, 0);
            // The page owns this record from here until WM_DESTROY takes it back and deletes it.
            // Load, Save and the data source button reach it through PageParams.
            SetPageParams(page, new PASSWORD_PAGE_PARAMS);
            break;
        case WM_DESTROY: delete static_cast<PASSWORD_PAGE_PARAMS*>(TakePageParams(page)); break;
        case WM_COMMAND:
            // Edits send their own notifications through WM_COMMAND too, so anything but a click
            // is dropped before the control id is looked at.
            if (HIWORD(wParam) != BN_CLICKED) break;
            switch (LOWORD(wParam)) {
                case IDC_DSP_SAVE_MC:
                case IDC_DSP_SAVE_CLOSING: DataStoragePage_Enable(page, nullptr); break;
                case IDC_DSP_DSN_CHOOSE: ChooseDataSource(page); break;
                case IDC_DSP_PASSWORD: ChangePagePassword(page); break;
                default: break;
            }
            break;
        default: break;
    }
    return 0;
}

const SETTINGS_PAGE_FEATURE kDataStoragePage = {DataStoragePage_DialogProc, DataStoragePage_Load,
                                                DataStoragePage_Enable, DataStoragePage_Validate,
                                                DataStoragePage_Save};
