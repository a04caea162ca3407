// The page of kind 11, the gross-limit notice: the common limit, the file of per-client limits, the
// user ids notified and the e-mail subject. It has no send schedule.
#include <cstdio>
#include <string>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "margincall/ui/deriv_kind_pages.h"
#include "margincall/ui/kind_pages.h"
#include "pickers/file_choice.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {


// Its one sending option is the e-mail subject: no notify or schedule boxes, no times.
KIND_PAGE MakeGrossLimitPage() {
    // Only the texts map of the schedule is filled. The notify and options maps stay empty and
    // listEdit stays 0, so the subject edit is the one control that KindPageProc treats as a
    // schedule control here.
    KIND_PAGE page;
    page.schedule.texts = {{0, IDC_GL_SUBJECT}};
    // The SMS toggle is listed beside the notify box because the SMS template field is enabled or
    // grayed by the toggle's state as well.
    page.enablingClicks = {IDC_GL_NOTIFY, IDC_MCP_SMS_TOGGLE};
    // Both fields own a heap copy of their path, which KindPageProc frees at WM_DESTROY for the
    // ids listed here; a field left out would leak it. The client file is not one of them: it is
    // an edit whose text is the path.
    page.pathFields = {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE};
    page.enable = GrossLimitPage_Enable;
    return page;
}
const KIND_PAGE kGrossLimitPage = MakeGrossLimitPage();

}  // namespace

// Only fills the controls. Graying is left to GrossLimitPage_Enable, which reads the notify box
// and the toggle set here and so has to run afterwards.
void GrossLimitPage_Init(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    CheckButton(page, IDC_GL_NOTIFY, CVantrel_MarginCallKinds::GetSendMsg(MCALL_GROSS_LIMIT));
    LoadTemplateControls(page, kKindTemplateControls, KindTemplateValues(*settings, MCALL_GROSS_LIMIT));
    SetPageNumber(page, IDC_GL_LIMIT, CVantrel_MarginCallKinds::GetGrossLimit());
    SetDialogItemText(page, IDC_GL_CLIENT_FILE, CVantrel_MarginCallKinds::GetGrossLimitByClientFile().c_str());
    std::string uids;
    settings->FormatGrossLimitUIDs(uids, true);
    SetDialogItemText(page, IDC_GL_UIDS, uids.c_str());
    CheckButton(page, IDC_GL_SEND_BY_SMS, CVantrel_MarginCallKinds::GetGrossLimitSendBySMS());
    LoadSendOptionsControls(settings->GetSendSchedule(MCALL_GROSS_LIMIT), page, kGrossLimitPage.schedule);
}

// The context is ignored, which lets KindPageProc call this with null after a click.
void GrossLimitPage_Enable(HWND page, void*) {
    const bool on = IsButtonChecked(page, IDC_GL_NOTIFY);
    EnableTemplateControls(page, kKindTemplateControls, on);
    for (int id : {IDC_GL_LIMIT, IDC_GL_CLIENT_FILE, IDC_GL_CHOOSE_CLIENT_FILE, IDC_GL_UIDS, IDC_GL_SEND_BY_SMS,
                   IDC_GL_SUBJECT}) {
        EnableDlgItem(page, id, on);
    }
}

// With the notice off nothing is checked, so the page passes even with no template or limit.
// Otherwise the checks stop at the first failure, and the user is told of one field at a time.
int GrossLimitPage_Validate(HWND page, int report) {
    if (!IsButtonChecked(page, IDC_GL_NOTIFY)) return 1;
    if (!CheckTemplateControls(page, kKindTemplateControls, report)) return 0;
    return CheckRequiredItem(page, IDC_GL_LIMIT, report != 0, IDC_GL_LIMIT_LABEL) ? 1 : 0;
}

void GrossLimitPage_Save(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    // Taken before SetSendMsg stores the new state. Off before and on now counts as a start, which
    // makes SaveKindTemplateFields read the notice body again even when the file name is the same.
    const bool wasSending = CVantrel_MarginCallKinds::GetSendMsg(MCALL_GROSS_LIMIT);
    const bool sending = IsButtonChecked(page, IDC_GL_NOTIFY);
    const std::string clientFile = GetDlgItemString(page, IDC_GL_CLIENT_FILE);
    // Compared before the new name is stored below; afterwards the two names would no longer show
    // the change.
    const bool clientFileChanged = sending && clientFile != CVantrel_MarginCallKinds::GetGrossLimitByClientFile();
    settings->SetSendMsg(MCALL_GROSS_LIMIT, sending);
    SaveKindTemplateFields(page, MCALL_GROSS_LIMIT, wasSending, sending, settings);
    settings->SetGrossLimit(PageNumber(page, IDC_GL_LIMIT, CVantrel_MarginCallKinds::GetGrossLimit()));
    settings->SetGrossLimitByClientFile(clientFile);
    // The load is given no file name, so the new name has to be in the settings by now.
    if (clientFileChanged) settings->LoadGrossLimitByClientFile(false);
    settings->SetGrossLimitUIDs(GetDlgItemString(page, IDC_GL_UIDS).c_str(), true);
    settings->SetGrossLimitSendBySMS(IsButtonChecked(page, IDC_GL_SEND_BY_SMS));
    SaveKindSchedule(page, kGrossLimitPage.schedule, *settings, MCALL_GROSS_LIMIT);
    OnSettingsPageClosed(page, settings);
}

// The page's own work comes first, then every message goes on to KindPageProc, whose result is
// returned. The choose button is in none of the lists of kGrossLimitPage, so the common procedure
// does not act on it a second time.
INT_PTR CALLBACK GrossLimitPage_OnCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SubclassPathEdit(DialogItem(page, IDC_GL_CLIENT_FILE));
        // The label names the list separator in force.
        const std::string format = GetDlgItemString(page, IDC_GL_UIDS_LABEL);
        char label[257];
        // The label's own text is the format, so this belongs in WM_INITDIALOG, run once: after it
        // the placeholder is gone from the label. Text beyond 256 characters is cut.
        snprintf(label, sizeof label, format.c_str(), CSettings::GetListSeparator());
        SetDialogItemText(page, IDC_GL_UIDS_LABEL, label);
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDC_GL_CHOOSE_CLIENT_FILE && HIWORD(wParam) == BN_CLICKED) {
        std::string path;
        if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_UID_LIST_FILE, path)) {
            // The path goes in as plain edit text and reaches the settings only in
            // GrossLimitPage_Save. A cancelled dialog leaves the edit as it was.
            SetDialogItemText(page, IDC_GL_CLIENT_FILE, path.c_str());
        }
    }
    return KindPageProc(kGrossLimitPage, page, message, wParam, lParam);
}
