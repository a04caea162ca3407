// A set of names too long for a message box: the whole set in a read-only text that follows the closing
// result while it is open, and a message box that shows a short preview of the set with a "More..."
// button for the rest.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "framework/ui/base_dlg.h"

// The preview of the message box holds at most this many characters of the joined names.
constexpr size_t kListPreviewLength = 1000;

class CVantrel_ListDlg : public CBaseDlg {
public:
    // The set stays the caller's and must outlive the dialog.
    explicit CVantrel_ListDlg(const std::set<std::string>& names);
    ~CVantrel_ListDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;

private:
    static bool EventCallback(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR c);
    void ShowNames();

    const std::set<std::string>& m_names;
};

class CVantrel_MessageBoxWithListDlg : public CBaseDlg {
public:
    // `style` is a message box's: with Yes/No/Cancel buttons for style bits 1 to 3, OK alone for 0.
    // Missing texts show as empty ones; the set stays the caller's.
    CVantrel_MessageBoxWithListDlg(const char* upperText, const std::set<std::string>& names, const char* lowerText,
                                   const char* caption, UINT style);
    ~CVantrel_MessageBoxWithListDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnCommand(int controlId, int notifyCode, HWND control) override;

private:
    std::string m_upperText;
    const std::set<std::string>& m_names;
    std::string m_lowerText;
};

// 1 when the dialog ended with OK, else 0.
int ShowListDlg(HWND parent, const std::set<std::string>& names);
// The button that ended it: 6 (Yes), 7 (No), 2 (Cancel or the window closed) or 1 (OK).
int ShowMessageBoxWithList(HWND parent, const char* upperText, const std::set<std::string>& names,
                           const char* lowerText, const char* caption, UINT style);
