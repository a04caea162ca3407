/*
 * Lets the user edit a composed text in a modal dialog with a rich edit control. ShowMarginCallDlg
 * builds the dialog around the caller's string; the dialog keeps only a reference, so SaveControls
 * writes straight into that string. OnInitDialog sets the control up while it is empty, and
 * LoadControls fills it from the string.
 */
#include "margincall/ui/mc_text_dialog.h"

#include <richedit.h>

#include <cstdio>

#include "margincall/mc_kind_names.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "margincall/mc_senders.h"
#include "resources/resource.h"

namespace {
constexpr size_t kCaptionSize = 256;
}

std::string CVantrel_MarginCallDlg::MakeCaption(const char* clientCode, int kind, bool forSms) {
    const int titleId = MarginCallKindNameId(kind);
    // A kind without a name id (0) gets an empty title, with no resource lookup.
    const std::string title = titleId ? LoadResString(titleId) : std::string();
    char caption[kCaptionSize + 1];
    if (clientCode) {
        const char* name = CFrontClient::ClientCodeToFio(clientCode);
        // snprintf cuts a longer caption to 256 characters plus the terminating zero, and a client
        // without a name shows as an empty string.
        snprintf(caption, sizeof caption, LoadResString(forSms ? IDS_MC_DLG_CLIENT_SMS : IDS_MC_DLG_CLIENT).c_str(),
                 title.c_str(), name ? name : "");
    } else {
        snprintf(caption, sizeof caption, LoadResString(forSms ? IDS_MC_DLG_ALL_SMS : IDS_MC_DLG_ALL).c_str(),
                 title.c_str());
    }
    return caption;
}

// MakeCaption has to be static because it runs before the base class is constructed. The caller's
// string must outlive the dialog.
CVantrel_MarginCallDlg::CVantrel_MarginCallDlg(const char* clientCode, int kind, bool forSms, std::string& text)
    : CBaseDlg(MakeCaption(clientCode, kind, forSms).c_str(), kMarginCallDialogTemplate), m_text(text) {}

CVantrel_MarginCallDlg::~CVantrel_MarginCallDlg() = default;

int CVantrel_MarginCallDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    // The control must be empty when its text mode is set.
    EnableItem(kMarginCallTextId, false);
    SetItemText(kMarginCallTextId, "");
    EnableItem(kMarginCallTextId, true);
    SetItemText(kMarginCallTextId, "");
    const HWND edit = GetItem(kMarginCallTextId);
    // A rich edit refuses a change of text mode while it holds text, so this must stay ahead of
    // loading any.
    SendMessageA(edit, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    SendMessageA(edit, EM_AUTOURLDETECT, 1, 0);
    SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE | ENM_SCROLL | ENM_SELCHANGE | ENM_LINK);
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_MarginCallDlg::LoadControls() { SetItemText(kMarginCallTextId, m_text.c_str()); }

void CVantrel_MarginCallDlg::SaveControls() { m_text = GetItemText(kMarginCallTextId); }

bool ShowMarginCallDlg(HWND owner, int kind, bool forSms, const char* clientCode, std::string& text) {
    CVantrel_MarginCallDlg dialog(clientCode, kind, forSms, text);
    return dialog.DoModal(owner) == IDOK;
}
