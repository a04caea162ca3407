/*
 * Two modal editors that write to the caller's object only from SaveControls. The account editor
 * runs the same parser in Validate and again in SaveControls, first into a scratch set and then
 * for the result. The firm editor fills its combo with the host's firm codes that pass the
 * caller's check, then tests the entered code in steps from the cheapest rule to that check. In
 * both, Validate with `showErrors` false refuses without a message.
 */
#include "pickers/code_editors.h"

#include <algorithm>
#include <cstdio>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "model/join_strings.h"
#include "platform/vazozu.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"

namespace {

constexpr int kCodeEditorsMaxCodeLength = 12;
constexpr size_t kCodeEditorsErrorSize = 513;

// The label is cut to 256 characters so that it leaves room for the message around it in the
// 513-byte buffer.
std::string CodeEditorsFieldIncorrectText(const std::string& label) {
    char text[kCodeEditorsErrorSize];
    snprintf(text, sizeof text, LoadResString(IDS_FIELD_INCORRECT).c_str(), label.substr(0, 256).c_str());
    return text;
}

void CodeEditorsShowError(HWND dialog, const std::string& text) {
    HostMessageBox(dialog, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
}

}  // namespace

bool ParseAccountListEdit(HWND edit, std::set<std::string>* accounts) {
    std::string text = GetWindowString(edit);
    // Each line break becomes one blank, so codes typed on several lines are read as one text.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    TrimString(text, true, true);
    // Nothing to read: the caller's set stays as it is, and the caller decides what an empty field means.
    if (text.empty()) return true;
    std::set<std::string> codes;
    // This pass fails when a code exceeds 12 characters. It fills a local set, so the caller's set
    // is replaced only after the whole text was read.
    if (SplitStringToSet(&codes, text.c_str(), kCodeEditorsMaxCodeLength, ',', true)) {
        if (accounts) *accounts = std::move(codes);
        return true;
    }
    // The same split without a length limit, run only to find the offending code. With
    // "A1,1234567890123" the second code has 13 characters.
    if (SplitStringToSet(&codes, text.c_str(), 0, ',', true)) {
        // The edit's text is read again because `text` was trimmed, and its offsets could differ
        // from those in the control. In the example the code is found at 3 and characters 3 to 16
        // are selected.
        const std::string current = GetWindowString(edit);
        // The set is walked in sorted order, so among several codes that are too long the one that
        // sorts first is selected, not the one typed first.
        for (const std::string& code : codes) {
            if (code.size() <= static_cast<size_t>(kCodeEditorsMaxCodeLength)) continue;
            SetFocus(edit);
            const size_t at = current.find(code);
            if (at == std::string::npos) continue;
            SendMessageA(edit, EM_SETSEL, at, at + code.size());
            SendMessageA(edit, EM_SCROLLCARET, 0, 0);
            break;
        }
    }
    return false;
}

CVantrel_EditAccountsListDlg::CVantrel_EditAccountsListDlg(std::set<std::string>* accounts)
    : CBaseDlg("", IDD_EDIT_ACCOUNTS_LIST), m_accounts(accounts) {}

void CVantrel_EditAccountsListDlg::LoadControls() {
    SetItemText(IDC_ACCOUNTS, JoinAllStrings(*m_accounts, ", ", true).c_str());
}

bool CVantrel_EditAccountsListDlg::Validate(bool showErrors) {
    std::set<std::string> codes;
    if (ParseAccountListEdit(GetItem(IDC_ACCOUNTS), &codes)) return true;
    if (showErrors) {
        CodeEditorsShowError(m_hDlg, CodeEditorsFieldIncorrectText(GetItemText(IDC_ACCOUNTS_LABEL)));
        // Set after the message box, which takes the focus while it is open.
        SetFocus(GetItem(IDC_ACCOUNTS));
    }
    return false;
}

void CVantrel_EditAccountsListDlg::SaveControls() {
    std::set<std::string> codes;
    // A blank field empties the caller's set: the parser succeeds without touching `codes`, which
    // is still empty here and is then moved over.
    if (ParseAccountListEdit(GetItem(IDC_ACCOUNTS), &codes)) *m_accounts = std::move(codes);
}

bool RunEditAccountsListDlg(HWND owner, std::set<std::string>* accounts) {
    if (!accounts) return false;
    CVantrel_EditAccountsListDlg dialog(accounts);
    return dialog.DoModal(owner) == IDOK;
}

CVantrel_EditFirmIdDlg::CVantrel_EditFirmIdDlg(std::string* firmId, FirmIdCheck check, void* checkData)
    : CBaseDlg("", IDD_EDIT_FIRM_ID), m_firmId(firmId), m_check(check), m_checkData(checkData) {}

// The list is filled before the base class runs, because LoadControls searches it for the current
// code.
int CVantrel_EditFirmIdDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    HWND combo = GetItem(IDC_FIRM_ID);
    if (CSettings::GetUseContextSearch()) ycontrols::InitContextSearchComboBox(combo);
    SendMessageA(combo, CB_LIMITTEXT, kCodeEditorsMaxCodeLength, 0);
    const int rows = CFrontClient::GetFirmIdCount();
    for (int i = 0; i < rows; ++i) {
        FIRM_ID_INFO row;
        if (!row.Load(i, false)) continue;
        // The record's code is a fixed-size field that may be full with no terminator; the zeroed
        // extra byte ends the string.
        char code[sizeof row.firmCode + 1] = {};
        memcpy(code, row.firmCode, sizeof row.firmCode);
        // The code being edited stays listed even when the check would refuse it now.
        if (*m_firmId == code || !m_check || m_check(code, m_checkData)) ComboAddItem(IDC_FIRM_ID, code, 0);
    }
    ComboFitDropWidth(IDC_FIRM_ID);
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_EditFirmIdDlg::LoadControls() {
    if (m_firmId->empty()) return;
    HWND combo = GetItem(IDC_FIRM_ID);
    // Starting at -1 searches from the first row. The whole text must match, though
    // CB_FINDSTRINGEXACT ignores case.
    const LRESULT found = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(m_firmId->c_str()));
    if (found != CB_ERR) SendMessageA(combo, CB_SETCURSEL, found, 0);
    else SetWindowTextA(combo, m_firmId->c_str());
}

// The tests run in order: not empty, no blank, usable as a settings key, and accepted by the
// caller. The first that fails decides the message.
bool CVantrel_EditFirmIdDlg::Validate(bool showErrors) {
    if (!CheckRequiredItem(IDC_FIRM_ID, showErrors, IDC_FIRM_ID_LABEL)) return false;
    const std::string code = GetItemText(IDC_FIRM_ID);
    const std::string incorrect = CodeEditorsFieldIncorrectText(GetItemText(IDC_FIRM_ID_LABEL));
    if (code.find(' ') != std::string::npos) {
        if (showErrors) {
            CodeEditorsShowError(m_hDlg, incorrect);
            SetFocus(GetItem(IDC_FIRM_ID));
        }
        return false;
    }
    // The firm's own settings are kept under keys that hold its code.
    if (!IsSettingsKeyCode(code)) {
        if (showErrors) {
            const std::string reason = FormatResText(IDS_CODE_NOT_A_SETTINGS_KEY, code.c_str());
            // Two texts are joined here, so the result is cut to the length a single message may
            // have, 512 characters.
            CodeEditorsShowError(m_hDlg, (incorrect + " " + reason).substr(0, kCodeEditorsErrorSize - 1));
            SetFocus(GetItem(IDC_FIRM_ID));
        }
        return false;
    }
    // The code being edited is accepted before the caller's check is asked, since a check for
    // existing settings would find the entry's own. A new entry has an empty `m_firmId` and does
    // not get this exemption.
    if (!m_check || (!m_firmId->empty() && *m_firmId == code) || m_check(code.c_str(), m_checkData)) return true;
    if (showErrors) {
        char exists[kCodeEditorsErrorSize];
        snprintf(exists, sizeof exists, LoadResString(IDS_CODE_SETTINGS_EXIST).c_str(), code.c_str());
        CodeEditorsShowError(m_hDlg, (incorrect + " " + exists).substr(0, kCodeEditorsErrorSize - 1));
        SetFocus(GetItem(IDC_FIRM_ID));
    }
    return false;
}

void CVantrel_EditFirmIdDlg::SaveControls() { *m_firmId = GetItemText(IDC_FIRM_ID); }

// True means OK was pressed, even when the code was left as it was.
bool RunEditFirmIdDlg(HWND owner, std::string* firmId, FirmIdCheck check, void* checkData) {
    if (!firmId) return false;
    CVantrel_EditFirmIdDlg dialog(firmId, check, checkData);
    return dialog.DoModal(owner) == IDOK;
}
