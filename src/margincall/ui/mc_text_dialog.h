// The manual margin-call text editor: shows a composed notice text before it goes out by hand, lets
// the user edit it, and hands the edited text back only when the user pressed Send.
#pragma once

#include <string>

#include "framework/ui/base_dlg.h"

constexpr int kMarginCallDialogTemplate = 148;
constexpr int kMarginCallTextId = 1020;

class CVantrel_MarginCallDlg : public CBaseDlg {
public:
    // clientCode null: all clients.
    CVantrel_MarginCallDlg(const char* clientCode, int kind, bool forSms, std::string& text);
    ~CVantrel_MarginCallDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void LoadControls() override;
    void SaveControls() override;

    // The caption: the kind's title and the client's name, or all clients; "SMS" with the flag.
    static std::string MakeCaption(const char* clientCode, int kind, bool forSms);

private:
    std::string& m_text;
};

// The dialog over the owner: true when the user pressed Send; the text is edited in place.
bool ShowMarginCallDlg(HWND owner, int kind, bool forSms, const char* clientCode, std::string& text);
