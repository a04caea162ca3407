// The additional filters of a manual closing by a risk criterion: which positions a client must hold,
// with or without a unified cash position, and of which firms; and the dialog that edits them.
#pragma once

#include <windows.h>

#include <string>

#include "closing/closing.h"
#include "framework/ui/base_dlg.h"

class CVantrel_CloseFiltersDlg : public CBaseDlg {
public:
    explicit CVantrel_CloseFiltersDlg(CLOSE_FILTER* filter);
    ~CVantrel_CloseFiltersDlg() override;

    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

private:
    bool HasFirms() const;
    void ClearFirms();

    CLOSE_FILTER* m_filter;
    // The firms being edited; the record's own set changes only on OK.
    IndexSetPtr m_firmsCopy;
};
