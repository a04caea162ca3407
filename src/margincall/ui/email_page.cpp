// The "Sending by e-mail" page, and the password button that it shares with the "Data storage" page.
#include <cstring>
#include <string>
#include <vector>

#include "framework/host/framework_resource.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/odbc_dialogs.h"
#include "margincall/ui/margin_call_pages.h"
#include "margincall/ui/mc_pages.h"
#include "pickers/file_choice.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

// Validate and Save both read the field through this function, so the addresses checked are the
// ones stored.
std::vector<std::string> CopyAddresses(HWND page) {
    std::vector<std::string> addresses;
    SplitStringToList(&addresses, GetDlgItemString(page, IDC_EMP_COPY).c_str(), 0, ',', true);
    return addresses;
}

// The port typed, when it is one: 1 to 65535 (the field's rule).
bool ReadPort(HWND page, unsigned& port) {
    const double read = PageNumber(page, IDC_EMP_PORT, 0);
    // A result such as 0 is refused, and the caller's port is left as it was.
    if (read < 1) return false;
    port = static_cast<unsigned>(read);
    return true;
}

// Always returns 0, so that Validate can return the call directly. Without a report the refusal is
// silent.
int EmailRefuse(HWND page, int report, int fieldId, int labelId) {
    if (report) ReportInvalidField(page, fieldId, labelId, IDS_FIELD_INCORRECT);
    return 0;
}

}  // namespace

// Works on a copy, so a cancelled dialog leaves the record as it was. The changed flag tells the
// page's save that a password was really entered. A page that uses this button has to keep a
// PASSWORD_PAGE_PARAMS as its record.
void ChangePagePassword(HWND page) {
    auto* params = PageParams<PASSWORD_PAGE_PARAMS>(page);
    if (!params) return;
    std::string password = params->password;
    bool encode = true;
    if (!RunPasswordChangeDlg(page, &password, &encode)) return;
    params->password = password;
    params->changed = true;
}

// The values come from the static getters of CVantrel_NoticeChannels, while Save writes through
// the settings object. The password is not loaded, neither into a control nor into the record.
void EmailSendingPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetDialogItemChecked(page, IDC_EMP_SEND, CVantrel_NoticeChannels::GetSendMCByEMail() != 0);
    SetDialogItemChecked(page, IDC_EMP_AUTH, CVantrel_NoticeChannels::GetUseSmtpServerAuth() != 0);
    SetDialogItemText(page, IDC_EMP_SERVER, CVantrel_NoticeChannels::GetSmtpServerUrl());
    SetDialogItemText(page, IDC_EMP_SENDER, CVantrel_NoticeChannels::GetSmtpSenderAddress());
    SetDialogItemText(page, IDC_EMP_LOGIN, CVantrel_NoticeChannels::GetSmtpServerLogin());
    SetDialogItemText(page, IDC_EMP_SUBJECT, CVantrel_NoticeChannels::GetEmailSubject());
    SetDialogItemText(page, IDC_EMP_PAIRS_FILE, CVantrel_NoticeChannels::GetCodeEMailsPairsFile());
    SetDlgItemInt(page, IDC_EMP_PORT, CVantrel_NoticeChannels::GetSmtpServerPort(), FALSE);
    if (auto* params = PageParams<PASSWORD_PAGE_PARAMS>(page)) params->settings = settings;
    std::string copies;
    for (const std::string& address : CVantrel_NoticeChannels::GetCopyEmails()) {
        // Two addresses a and b appear as "a, b"; Save splits the text at the commas again.
        if (!copies.empty()) copies += ", ";
        copies += address;
    }
    SetDialogItemText(page, IDC_EMP_COPY, copies.c_str());
    // This box and the next are set after the copy addresses. A change of that text runs
    // EmailSendingPage_Enable, which unticks both when the field is empty.
    SetDialogItemChecked(page, IDC_EMP_SEND_IF_MISSED, CVantrel_NoticeChannels::GetSendIfIndividualMissed());
    SetDialogItemChecked(page, IDC_EMP_HIDDEN_COPY, CVantrel_NoticeChannels::GetHiddenEmailCopy());
    SetDialogItemChecked(page, IDC_EMP_INDIVIDUAL, CVantrel_NoticeChannels::GetIndividualMails());
}

// The main box governs the whole page, the login and the password also need authentication, and
// the two copy options also need some text in the copy field.
void EmailSendingPage_Enable(HWND page, void*) {
    const bool send = DialogItemChecked(page, IDC_EMP_SEND);
    for (int id : {IDC_EMP_SERVER, IDC_EMP_PORT, IDC_EMP_SENDER, IDC_EMP_AUTH, IDC_EMP_PAIRS_FILE, IDC_EMP_PAIRS_CHOOSE,
                   IDC_EMP_COPY, IDC_EMP_INDIVIDUAL, IDC_EMP_SUBJECT}) {
        EnableDlgItem(page, id, send);
    }
    const bool auth = send && DialogItemChecked(page, IDC_EMP_AUTH);
    EnableDlgItem(page, IDC_EMP_LOGIN, auth);
    EnableDlgItem(page, IDC_EMP_PASSWORD, auth);
    const bool copies = !GetDlgItemString(page, IDC_EMP_COPY).empty();
    for (int id : {IDC_EMP_SEND_IF_MISSED, IDC_EMP_HIDDEN_COPY}) {
        EnableDlgItem(page, id, send && copies);
        // Without copy addresses both options are cleared as well as disabled, so Save stores them
        // as off. Switching e-mail off only disables them and keeps their ticks.
        if (!copies) SetDialogItemChecked(page, id, false);
    }
}

int EmailSendingPage_Validate(HWND page, int report) {
    if (!page) return 0;
    // With e-mail off nothing is checked, so Save can meet empty or wrong fields and has to cope
    // with them.
    if (!DialogItemChecked(page, IDC_EMP_SEND)) return 1;
    if (!CheckRequiredItem(page, IDC_EMP_SERVER, report != 0, IDC_EMP_SERVER_LABEL)) return 0;
    // The port has no label of its own here: its errors are reported under the server's label.
    if (!CheckRequiredItem(page, IDC_EMP_PORT, report != 0, IDC_EMP_SERVER_LABEL)) return 0;
    unsigned port = 0;
    if (!ReadPort(page, port)) return EmailRefuse(page, report, IDC_EMP_PORT, IDC_EMP_SERVER_LABEL);
    if (!CheckRequiredItem(page, IDC_EMP_SENDER, report != 0, IDC_EMP_SENDER_LABEL)) return 0;
    // The copy field may be empty. Only text that yields no address at all is refused.
    if (!GetDlgItemString(page, IDC_EMP_COPY).empty() && CopyAddresses(page).empty()) {
        return EmailRefuse(page, report, IDC_EMP_COPY, IDC_EMP_COPY_LABEL);
    }
    return 1;
}

void EmailSendingPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    const bool send = DialogItemChecked(page, IDC_EMP_SEND);
    settings->SetSendMCByEMail(send ? 1 : 0);
    settings->SetSmtpServerUrl(GetDlgItemString(page, IDC_EMP_SERVER).c_str());
    // Unvalidated (e-mail off), a port out of range must not wrap into another one.
    unsigned port = 0;
    // With 0 in the field, for example, ReadPort fails, the stored port stays and the log gets a
    // line with the text typed.
    if (ReadPort(page, port)) {
        settings->SetSmtpServerPort(static_cast<uint16_t>(port));
    } else {
        LogWrite(1, "EmailSendingPage_Save", __LINE__, "SMTP port '%s' is not 1 to 65535; the stored port %u is kept",
                 GetDlgItemString(page, IDC_EMP_PORT).c_str(), CVantrel_NoticeChannels::GetSmtpServerPort());
    }
    settings->SetSmtpSenderAddress(GetDlgItemString(page, IDC_EMP_SENDER).c_str());
    settings->SetUseSmtpServerAuth(DialogItemChecked(page, IDC_EMP_AUTH) ? 1 : 0);
    settings->SetSmtpServerLogin(GetDlgItemString(page, IDC_EMP_LOGIN).c_str());
    if (auto* params = PageParams<PASSWORD_PAGE_PARAMS>(page)) {
        // The record does not hold the stored password, so writing it without a change would
        // replace the stored one with whatever the record started with.
        if (params->changed) settings->SetSmtpServerPwd(params->password.c_str());
    }
    settings->SetEmailSubject(GetDlgItemString(page, IDC_EMP_SUBJECT).c_str());
    // Copied before the setter below replaces the stored name, because the comparison needs the
    // old one.
    const std::string oldPairs = CVantrel_NoticeChannels::GetCodeEMailsPairsFile();
    const std::string pairs = GetDlgItemString(page, IDC_EMP_PAIRS_FILE);
    settings->SetCodeEMailsPairsFile(pairs.c_str());
    // The pairs are loaded again only when e-mail is on and the name has changed. Case is ignored,
    // as in Windows file names: "Pairs.txt" and "pairs.TXT" count as the same file.
    if (send && _stricmp(pairs.c_str(), oldPairs.c_str()) != 0) settings->LoadPairFileAsync(pairs.c_str(), 0, false);
    settings->SetCopyEmails(CopyAddresses(page));
    settings->SetSendIfIndividualMissed(DialogItemChecked(page, IDC_EMP_SEND_IF_MISSED));
    settings->SetHiddenEmailCopy(DialogItemChecked(page, IDC_EMP_HIDDEN_COPY));
    settings->SetIndividualMails(DialogItemChecked(page, IDC_EMP_INDIVIDUAL));
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK EmailSendingPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitMarginCallPage(page);
            // Five characters are enough for the largest port, 65535. The limit holds for typing
            // and pasting, not for text set by the program.
            SendDialogItemMessage(page, IDC_EMP_PORT, EM_LIMITTEXT, 5, 0);
            SendDialogItemMessage(page, IDC_EMP_SUBJECT, EM_LIMITTEXT, 255, 0);
            SubclassPathEdit(DialogItem(page, IDC_EMP_PAIRS_FILE));
            // The window owns this record until WM_DESTROY takes it back and deletes it.
            SetPageParams(page, new PASSWORD_PAGE_PARAMS);
            break;
        case WM_DESTROY: delete static_cast<PASSWORD_PAGE_PARAMS*>(TakePageParams(page)); break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // Handled before the click filter, which would drop a text change. It keeps the two
            // copy options in step with the field while the user types.
            if (id == IDC_EMP_COPY && code == EN_CHANGE) EmailSendingPage_Enable(page, nullptr);
            if (code != BN_CLICKED) break;
            if (id == IDC_EMP_SEND || id == IDC_EMP_AUTH) {
                EmailSendingPage_Enable(page, nullptr);
            } else if (id == IDC_EMP_PAIRS_CHOOSE) {
                std::string path;
                // When the dialog is cancelled, the field keeps its old path.
                if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_EMAIL_PAIRS_FILE, path)) {
                    SetDialogItemText(page, IDC_EMP_PAIRS_FILE, path.c_str());
                }
            } else if (id == IDC_EMP_PASSWORD) {
                ChangePagePassword(page);
            }
            break;
        }
        default: break;
    }
    return 0;
}

// Ties the dialog procedure to the load, enable, validate and save functions, through which the
// settings sheet runs the page.
const SETTINGS_PAGE_FEATURE kEmailSendingPage = {EmailSendingPage_DialogProc, EmailSendingPage_Load,
                                                 EmailSendingPage_Enable, EmailSendingPage_Validate,
                                                 EmailSendingPage_Save};
