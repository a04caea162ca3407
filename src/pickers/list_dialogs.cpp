/*
 * Shows a set of names in two modal dialogs. The message box puts a cut preview between two texts,
 * and its "More" button opens the list dialog on the same set. Both hold a reference to the
 * caller's set, not a copy, so it must live until they close. While open, the list dialog is
 * subscribed to the closing-result event and writes the names anew each time it fires.
 */
#include "pickers/list_dialogs.h"

#include "framework/support/event_bus.h"
#include "model/join_strings.h"
#include "resources/resource.h"

namespace {

std::string JoinNames(const std::set<std::string>& names) { return JoinAllStrings(names, ", ", true); }

// MB_YESNOCANCEL is 3 and picks the Yes/No template; MB_OK is 0 and picks the other. Icon bits lie
// higher and do not matter.
int MessageBoxTemplate(UINT style) { return (style & 3) ? IDD_MESSAGE_WITH_LIST_YES_NO : IDD_MESSAGE_WITH_LIST_OK; }

}  // namespace

// ----- CVantrel_ListDlg

CVantrel_ListDlg::CVantrel_ListDlg(const std::set<std::string>& names) : CBaseDlg("", IDD_LIST_DLG), m_names(names) {}

// Unsubscribes again in case OnDestroy did not run: the event bus was given a raw pointer to this
// dialog.
CVantrel_ListDlg::~CVantrel_ListDlg() { UnsubscribeAllEvents(this); }

int CVantrel_ListDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    ShowNames();
    SubscribeEvent(kEventClosingResultRefreshed, this, EventCallback);
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

int CVantrel_ListDlg::OnDestroy() {
    UnsubscribeAllEvents(this);
    return CBaseDlg::OnDestroy();
}

bool CVantrel_ListDlg::EventCallback(void* subscriber, int eventId, INT_PTR, INT_PTR, INT_PTR) {
    auto* dialog = static_cast<CVantrel_ListDlg*>(subscriber);
    // The event can only be shown while there is a window.
    if (eventId == kEventClosingResultRefreshed && dialog->m_hDlg) dialog->ShowNames();
    // Other subscribers of the refresh still get it.
    return false;
}

// Joins the set afresh on each call, so names the caller has added or removed since then appear.
void CVantrel_ListDlg::ShowNames() { SetItemText(IDC_LIST_NAMES, JoinNames(m_names).c_str()); }

int ShowListDlg(HWND parent, const std::set<std::string>& names) {
    CVantrel_ListDlg dialog(names);
    return dialog.DoModal(parent) == IDOK ? 1 : 0;
}

// ----- CVantrel_MessageBoxWithListDlg

CVantrel_MessageBoxWithListDlg::CVantrel_MessageBoxWithListDlg(const char* upperText, const std::set<std::string>& names,
                                                               const char* lowerText, const char* caption, UINT style)
    : CBaseDlg(caption ? caption : "", MessageBoxTemplate(style)),
      m_upperText(upperText ? upperText : ""),
      m_names(names),
      m_lowerText(lowerText ? lowerText : "") {}

CVantrel_MessageBoxWithListDlg::~CVantrel_MessageBoxWithListDlg() = default;

int CVantrel_MessageBoxWithListDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    SetItemText(IDC_MESSAGE_UPPER_TEXT, m_upperText.c_str());
    std::string preview = JoinNames(m_names);
    // The cut is by characters and may fall inside a name; "More" shows the whole set.
    if (preview.size() > kListPreviewLength) preview.resize(kListPreviewLength);
    SetItemText(IDC_MESSAGE_NAMES, preview.c_str());
    EnableItem(IDC_MESSAGE_MORE, !m_names.empty());
    HWND focus = nullptr;
    // The "More" button comes first when there are names, then Yes, then OK; a button the template
    // lacks yields null and the next is tried.
    if (!m_names.empty()) focus = GetItem(IDC_MESSAGE_MORE);
    if (!focus) focus = GetItem(IDYES);
    if (!focus) focus = GetItem(IDOK);
    if (focus) SetFocus(focus);
    SetItemText(IDC_MESSAGE_LOWER_TEXT, m_lowerText.c_str());
    CBaseDlg::OnInitDialog(wParam, lParam);
    // The focus chosen above stays.
    return 0;
}

int CVantrel_MessageBoxWithListDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    switch (controlId) {
        // Yes and No end the dialog with their own ids, which ShowMessageBoxWithList passes on;
        // other buttons except "More" are left to the base class.
        case IDYES:
        case IDNO:
            EndDialog(controlId);
            return 1;
        case IDC_MESSAGE_MORE:
            if (notifyCode == BN_CLICKED) ShowListDlg(m_hDlg, m_names);
            return 1;
        default: return CBaseDlg::OnCommand(controlId, notifyCode, control);
    }
}

int ShowMessageBoxWithList(HWND parent, const char* upperText, const std::set<std::string>& names,
                           const char* lowerText, const char* caption, UINT style) {
    CVantrel_MessageBoxWithListDlg dialog(upperText, names, lowerText, caption, style);
    const INT_PTR result = dialog.DoModal(parent);
    switch (result) {
        case IDYES: case IDNO: case IDOK: return static_cast<int>(result);
        // Any other result, such as a dialog that could not be opened, counts as Cancel, so
        // callers never take it for consent.
        default: return IDCANCEL;
    }
}
