/*
 * Moves the settings of three message channels between the settings object and a page's controls,
 * and keeps the controls consistent in between. Load fills the controls, and a click on one of the
 * channel boxes runs Enable, which derives what is editable from the ticks alone. Validate judges
 * only enabled controls, so Enable has to have run since the last change of a tick. Save reads
 * everything again, disabled fields included. Validate and Save pass the folder text through the
 * same conversion before parsing, so both see the same list.
 */
#include "margincall/ui/uid_sending_page.h"

#include <list>
#include <vector>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "margincall/ui/mc_pages.h"
#include "pickers/file_choice.h"
#include "records/currency_record.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "settings/pair_files.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

// Decides both whether the pair file can be edited and whether Save loads it. The e-mail box is
// left out because it can be ticked only together with MC2Y, which is tested here.
bool AnyChannelTicked(HWND page) {
    return DialogItemChecked(page, IDC_UID_TRADER_MSG) || DialogItemChecked(page, IDC_UID_MC2Y) || DialogItemChecked(page, IDC_UID_SMS);
}

// Splits at the comma that Load puts between addresses when it joins them. Validate refuses an
// empty result, while Save stores whatever comes out.
std::vector<std::string> SplitAddresses(const std::string& text) {
    std::vector<std::string> addresses;
    SplitStringToList(&addresses, text.c_str(), -1, ',', true);
    return addresses;
}

}  // namespace

// Replaces character for character, so the length stays the same. An edit control breaks lines
// with "\r\n": "a\r\nb" becomes "a ;b", with one separator for each break and not two.
std::string Mc2yFoldersFromEditText(const std::string& text) {
    std::string folders = text;
    for (char& c : folders) {
        if (c == '\r') c = ' ';
        else if (c == '\n') c = ';';
    }
    return folders;
}

void UidSendingPage_Load(HWND page, void* context) {
    if (!page || !context) return;
    const auto* settings = static_cast<const CVantrel_Settings*>(context);
    SetDialogItemChecked(page, IDC_UID_TRADER_MSG, settings->GetSendMCByTraderMsg() != 0);
    SetDialogItemChecked(page, IDC_UID_MC2Y, settings->GetSendMCByMC2Y() != 0);
    SetDialogItemChecked(page, IDC_UID_MC2Y_EMAILS, settings->GetSendMc2yEmails() != 0);
    const std::vector<std::string>& addresses = settings->GetMc2yEmails();
    // The vector is copied because JoinStringsAll is given a list.
    const std::list<std::string> shown(addresses.begin(), addresses.end());
    SetDialogItemText(page, IDC_UID_ADDRESSES, JoinStringsAll(shown, ", ", false).c_str());
    SetDialogItemChecked(page, IDC_UID_SMS, settings->GetSendMCBySMS() != 0);
    SetDialogItemText(page, IDC_UID_PAIRS_FILE, settings->GetCodeUIDsPairsFile());
    SetDialogItemText(page, IDC_UID_FOLDERS, settings->JoinMc2yFolders().c_str());
}

void UidSendingPage_Enable(HWND page, void*) {
    if (!page) return;
    const bool mc2y = DialogItemChecked(page, IDC_UID_MC2Y);
    // Must come before the e-mail box is read two lines below, so that clearing MC2Y also disables
    // the addresses in the same pass. Ticking MC2Y again does not bring the e-mail tick back.
    if (!mc2y) SetDialogItemChecked(page, IDC_UID_MC2Y_EMAILS, false);
    EnableDlgItem(page, IDC_UID_MC2Y_EMAILS, mc2y);
    EnableDlgItem(page, IDC_UID_ADDRESSES, DialogItemChecked(page, IDC_UID_MC2Y_EMAILS));
    const bool channel = AnyChannelTicked(page);
    EnableDlgItem(page, IDC_UID_PAIRS_FILE, channel);
    EnableDlgItem(page, IDC_UID_PAIRS_CHOOSE, channel);
    EnableDlgItem(page, IDC_UID_FOLDERS, mc2y);
}

int UidSendingPage_Validate(HWND page, int report) {
    // Refuses without any report when there are no settings, whatever `report` says.
    if (!page || !VantrelSettings()) return 0;
    const bool show = report != 0;
    // The addresses are enabled only while MC2Y and its e-mail box are both ticked; otherwise an
    // empty list is accepted.
    if (IsItemEnabled(page, IDC_UID_ADDRESSES) && SplitAddresses(GetDlgItemString(page, IDC_UID_ADDRESSES)).empty()) {
        if (show) ReportInvalidField(page, IDC_UID_ADDRESSES, IDC_UID_MC2Y_EMAILS, IDS_FIELD_NOT_DEFINED);
        return 0;
    }
    if (IsItemEnabled(page, IDC_UID_PAIRS_FILE) &&
        !CheckRequiredItem(page, IDC_UID_PAIRS_FILE, show, IDC_UID_PAIRS_LABEL)) {
        return 0;
    }
    if (IsItemEnabled(page, IDC_UID_FOLDERS)) {
        if (!CheckRequiredItem(page, IDC_UID_FOLDERS, show, IDC_UID_FOLDERS_LABEL)) return 0;
        const std::string folders = Mc2yFoldersFromEditText(GetDlgItemString(page, IDC_UID_FOLDERS));
        // Text that is not empty can still yield no folder, so this is a separate check with its
        // own message: incorrect, not missing.
        if (CVantrel_NoticeChannels::ParseMc2yFolders(folders.c_str()).empty()) {
            if (show) ReportInvalidField(page, IDC_UID_FOLDERS, IDC_UID_FOLDERS_LABEL, IDS_FIELD_INCORRECT);
            return 0;
        }
    }
    return 1;
}

void UidSendingPage_Save(HWND page, void* context) {
    if (!page || !context) return;
    auto* settings = static_cast<CVantrel_Settings*>(context);
    settings->SetSendMCByTraderMsg(DialogItemChecked(page, IDC_UID_TRADER_MSG) ? 1 : 0);
    settings->SetSendMCByMC2Y(DialogItemChecked(page, IDC_UID_MC2Y) ? 1 : 0);
    settings->SetSendMc2yEmails(DialogItemChecked(page, IDC_UID_MC2Y_EMAILS) ? 1 : 0);
    // Stored even when the e-mail box is clear, so the addresses are still there when it is ticked
    // again.
    settings->SetMc2yEmails(SplitAddresses(GetDlgItemString(page, IDC_UID_ADDRESSES)));
    settings->SetSendMCBySMS(DialogItemChecked(page, IDC_UID_SMS) ? 1 : 0);
    // Copied into a string before the setter below replaces the stored name; comparing afterwards
    // would find the two always equal.
    const std::string before = settings->GetCodeUIDsPairsFile();
    const std::string pairsFile = GetDlgItemString(page, IDC_UID_PAIRS_FILE);
    settings->SetCodeUIDsPairsFile(pairsFile.c_str());
    // Another file's pairs are wanted at once; the same file named in other letters is the same file.
    if (AnyChannelTicked(page) && _stricmp(before.c_str(), pairsFile.c_str()) != 0) {
        // Reached only with a channel ticked and a changed name. Without a channel the new name is
        // stored but its file is not loaded here.
        settings->LoadPairFileAsync(pairsFile.c_str(), kUIDPairKind, false);
    }
    const std::string folders = Mc2yFoldersFromEditText(GetDlgItemString(page, IDC_UID_FOLDERS));
    settings->SetMC2YFolders(CVantrel_NoticeChannels::ParseMc2yFolders(folders.c_str()));
    OnSettingsPageClosed(page, settings);
}

// Returns 0 for every message, which leaves the default handling to the dialog manager. Typing in
// an edit sends other codes than BN_CLICKED and is ignored, since no control's state depends on
// the text.
INT_PTR CALLBACK UidSendingPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitMarginCallPage(page);
            SubclassPathEdit(DialogItem(page, IDC_UID_PAIRS_FILE));
            break;
        case WM_COMMAND: {
            if (HIWORD(wParam) != BN_CLICKED) break;
            switch (LOWORD(wParam)) {
                case IDC_UID_TRADER_MSG:
                case IDC_UID_MC2Y:
                case IDC_UID_SMS:
                case IDC_UID_MC2Y_EMAILS: UidSendingPage_Enable(page, nullptr); break;
                case IDC_UID_PAIRS_CHOOSE: {
                    std::string path;
                    // A cancelled dialog leaves the old name in place. Enable need not run after a
                    // choice, as the file name enables nothing.
                    if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_UID_PAIRS_FILE, path)) {
                        SetDialogItemText(page, IDC_UID_PAIRS_FILE, path.c_str());
                    }
                    break;
                }
                default: break;
            }
            break;
        }
        default: break;
    }
    return 0;
}
