// Small editors of codes in the settings: a set of trading accounts typed as one comma-separated text,
// and one firm code chosen among the host's firm ids or typed, checked by the caller.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "framework/ui/base_dlg.h"

// Reads the edit's codes (at most 12 characters each, separated by ',') into the set, replacing what it
// held. A text of only blanks and line breaks is valid and leaves the set untouched. On failure the set
// is kept and the first code that is too long is selected.
bool ParseAccountListEdit(HWND edit, std::set<std::string>* accounts);

class CVantrel_EditAccountsListDlg : public CBaseDlg {
public:
    explicit CVantrel_EditAccountsListDlg(std::set<std::string>* accounts);

    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

private:
    std::set<std::string>* m_accounts;
};

bool RunEditAccountsListDlg(HWND owner, std::set<std::string>* accounts);

// True when the code may be entered.
using FirmIdCheck = bool (*)(const char* code, void* data);

class CVantrel_EditFirmIdDlg : public CBaseDlg {
public:
    CVantrel_EditFirmIdDlg(std::string* firmId, FirmIdCheck check, void* checkData);

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

private:
    std::string* m_firmId;
    FirmIdCheck m_check;
    void* m_checkData;
};

bool RunEditFirmIdDlg(HWND owner, std::string* firmId, FirmIdCheck check, void* checkData);
