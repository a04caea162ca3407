// Two small modal dialogs of the settings pages: picking an ODBC data source among those the driver
// manager knows (with the platform's ODBC administrator at hand to make one), and typing a new password
// twice. Neither stores anything: the caller reads the results after OK.
#pragma once

#include <windows.h>

#include "framework/ui/base_dlg.h"
#include "framework/ui/plugin_dialog.h"

constexpr int kDataSourceNameSize = 33;

class CChangeOdbcDlg : public CYPluginDialog {
public:
    explicit CChangeOdbcDlg(const char* dataSourceName);
    ~CChangeOdbcDlg() override;

    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnOK() override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    LRESULT DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const char* GetDataSourceName() const { return m_dataSourceName; }
    // Whether the administrator was started while the dialog was open, whatever the dialog's result.
    bool IsAdministratorRun() const { return m_administratorRun != 0; }
    // The administrator still running for this dialog, or null.
    HANDLE GetAdministratorProcess() const { return m_administrator; }
    // Whether the administrator has ended: then the list is filled again with the source that was
    // current when it started. Runs on the dialog's timer; the host's thread never waits for it.
    bool CheckAdministratorEnded();

    void FillDataSources(const char* select);
    void UpdateOkButton();

private:
    void StartAdministrator();
    void ReleaseAdministrator();

    char m_dataSourceName[kDataSourceNameSize] = {};
    BYTE m_administratorRun = 0;
    HANDLE m_administrator = nullptr;
    char m_remembered[kDataSourceNameSize] = {};
};

// The timer of the dialog that looks whether the administrator has ended.
constexpr UINT_PTR kOdbcAdminTimer = 990;

class CPasswordChangeDlg : public CBaseDlg {
public:
    CPasswordChangeDlg(std::string* password, bool* encode);
    ~CPasswordChangeDlg() override;

    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

private:
    std::string* m_password;
    bool* m_encode;
};

// True only for OK; only then are the two values written. "Encode password" is always ticked: the
// typed password must be one that can be stored protected.
bool RunPasswordChangeDlg(HWND parent, std::string* password, bool* encode);
