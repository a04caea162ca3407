#include "framework/ui/odbc_dialogs.h"

#include <shellapi.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>

#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/protected_values.h"
#include "framework/host/text_utils.h"
#include "framework/support/window_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/host/framework_resource.h"

namespace {

// How often the dialog looks whether the administrator has ended.
constexpr UINT kAdminPollMilliseconds = 250;

void CopyName(char* destination, const char* source) {
    strncpy(destination, source ? source : "", kDataSourceNameSize - 1);
    destination[kDataSourceNameSize - 1] = '\0';
}

std::string CurrentItemText(HWND list) {
    const LRESULT current = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (current < 0) return "";
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(current), 0);
    if (length <= 0) return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(strlen(text.c_str()));
    return text;
}

}  // namespace

// ----- ODBC data source -------------------------------------------------------------------------------

CChangeOdbcDlg::CChangeOdbcDlg(const char* dataSourceName)
    : CYPluginDialog(LoadResString(IDS_CHANGE_ODBC_DRIVER).c_str(), IDD_CHANGE_ODBC, kAppDialogWindowId) {
    CopyName(m_dataSourceName, dataSourceName);
}

CChangeOdbcDlg::~CChangeOdbcDlg() { ReleaseAdministrator(); }

void CChangeOdbcDlg::FillDataSources(const char* select) {
    HWND list = GetDlgItem(m_hDlg, IDC_ODBC_SOURCES);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocEnv(&environment))) return;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[32] = {};
        SQLCHAR description[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        const SQLRETURN result = SQLDataSources(environment, direction, name, sizeof name, &nameLength, description,
                                                sizeof description, &descriptionLength);
        // The end of the list, and any failure, end the listing with what was read so far.
        if (!SQL_SUCCEEDED(result)) break;
        direction = SQL_FETCH_NEXT;
        const char* text = reinterpret_cast<const char*>(name);
        const LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (index >= 0 && select && strcmp(text, select) == 0) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    SQLFreeEnv(environment);
}

void CChangeOdbcDlg::UpdateOkButton() {
    EnableDlgItem(m_hDlg, IDOK, SendDlgItemMessageA(m_hDlg, IDC_ODBC_SOURCES, LB_GETCURSEL, 0, 0) >= 0);
}

int CChangeOdbcDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    CYPluginDialog::OnInitDialog(wParam, lParam);
    CenterWindowInWorkArea(m_hDlg);
    FillDataSources(m_dataSourceName);
    UpdateOkButton();
    return 1;
}

int CChangeOdbcDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    if (controlId == IDC_ODBC_SOURCES && notifyCode == LBN_SELCHANGE) {
        UpdateOkButton();
    } else if (controlId == IDC_ODBC_SOURCES && notifyCode == LBN_DBLCLK) {
        if (IsWindowEnabled(GetDlgItem(m_hDlg, IDOK))) return OnOK();
    } else if (controlId == IDC_ODBC_ADMIN && notifyCode == BN_CLICKED) {
        StartAdministrator();
    }
    return CYPluginDialog::OnCommand(controlId, notifyCode, control);
}

// The administrator is started by its full path in the system folder, so that no program of that name
// elsewhere on the search path runs instead, and the dialog does not wait for it: its timer looks
// whether it has ended, while the host's thread goes on serving every window.
void CChangeOdbcDlg::StartAdministrator() {
    if (m_administrator) return;  // the one already running is the user's to close first
    CopyName(m_remembered, CurrentItemText(GetDlgItem(m_hDlg, IDC_ODBC_SOURCES)).c_str());
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 16) return;
    char file[MAX_PATH] = {};
    snprintf(file, sizeof file, "%s\\odbcad32.exe", folder);
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // A failure to start leaves the dialog as it was, without a message of the shell's own.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = m_hDlg;
    info.lpFile = file;
    info.lpDirectory = folder;
    info.nShow = SW_SHOW;
    if (!ShellExecuteExA(&info) || reinterpret_cast<INT_PTR>(info.hInstApp) <= 32) {
        if (info.hProcess) CloseHandle(info.hProcess);
        return;
    }
    m_administratorRun = 1;
    if (!info.hProcess) {
        FillDataSources(m_remembered);
        UpdateOkButton();
        return;
    }
    m_administrator = info.hProcess;
    SetTimer(m_hDlg, kOdbcAdminTimer, kAdminPollMilliseconds, nullptr);
}

bool CChangeOdbcDlg::CheckAdministratorEnded() {
    if (!m_administrator || WaitForSingleObject(m_administrator, 0) != WAIT_OBJECT_0) return false;
    ReleaseAdministrator();
    FillDataSources(m_remembered);
    UpdateOkButton();
    return true;
}

void CChangeOdbcDlg::ReleaseAdministrator() {
    if (m_hDlg) KillTimer(m_hDlg, kOdbcAdminTimer);
    if (m_administrator) CloseHandle(m_administrator);
    m_administrator = nullptr;
}

LRESULT CChangeOdbcDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kOdbcAdminTimer) {
        CheckAdministratorEnded();
        return 0;
    }
    // An administrator still open when the dialog goes keeps running on its own.
    if (message == WM_DESTROY) ReleaseAdministrator();
    return CYPluginDialog::DialogProc(message, wParam, lParam);
}

int CChangeOdbcDlg::OnOK() {
    CopyName(m_dataSourceName, CurrentItemText(GetDlgItem(m_hDlg, IDC_ODBC_SOURCES)).c_str());
    return CYPluginDialog::OnOK();
}

// ----- password -------------------------------------------------------------------------------------

CPasswordChangeDlg::CPasswordChangeDlg(std::string* password, bool* encode)
    : CBaseDlg("", IDD_CHANGE_PASSWORD), m_password(password), m_encode(encode) {}

CPasswordChangeDlg::~CPasswordChangeDlg() = default;

// Every password is stored protected, so a typed one must be fit for protection: the choice shows
// ticked and cannot be changed.
void CPasswordChangeDlg::LoadControls() {
    SetChecked(IDC_PASSWORD_ENCODE, true);
    EnableItem(IDC_PASSWORD_ENCODE, false);
}

bool CPasswordChangeDlg::Validate(bool showErrors) {
    const std::string password = GetItemText(IDC_PASSWORD);
    if (password != GetItemText(IDC_PASSWORD_CONFIRM)) {
        if (showErrors) {
            HostMessageBox(m_hDlg, LoadResString(IDS_PASSWORDS_NOT_EQUAL).c_str(),
                           LoadResString(IDS_PASSWORD_ERROR_CAPTION).c_str(), MB_ICONERROR);
            SetFocus(GetItem(IDC_PASSWORD_CONFIRM));
        }
        return false;
    }
    if (IsChecked(IDC_PASSWORD_ENCODE)) {
        char text[257] = {};
        snprintf(text, sizeof text, LoadResString(IDS_FIELD_INCORRECT).c_str(), GetItemText(IDC_PASSWORD_LABEL).c_str());
        const size_t used = strlen(text);
        if (used + 1 < sizeof text) strcat(text, " ");
        if (!CheckProtectedValueText(password.c_str(), text, sizeof text)) {
            if (showErrors) {
                HostMessageBox(m_hDlg, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
                SetFocus(GetItem(IDC_PASSWORD));
            }
            return false;
        }
    }
    return true;
}

void CPasswordChangeDlg::SaveControls() {
    if (m_password) *m_password = GetItemText(IDC_PASSWORD);
    if (m_encode) *m_encode = IsChecked(IDC_PASSWORD_ENCODE);
}

bool RunPasswordChangeDlg(HWND parent, std::string* password, bool* encode) {
    CPasswordChangeDlg dialog(password, encode);
    return dialog.DoModal(parent) == IDOK;
}
