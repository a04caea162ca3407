// The modal dialog that holds the second group of prepared rollover orders back until the host has
// finished with the first group: it shows how many of the first group's orders are still open and
// closes by itself (result 1) when none is left; "Continue" gives 1 at once, "Cancel" gives 2.
#pragma once

#include <set>

#include "framework/ui/base_dlg.h"

constexpr int kWaitDialogTemplate = 147;
constexpr int kWaitDialogTextId = 1190;

class CVantrel_WaitExecutionDlg : public CBaseDlg {
public:
    explicit CVantrel_WaitExecutionDlg(const std::set<int>& numbers);
    ~CVantrel_WaitExecutionDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void OnCloseRequest() override;

    // An awaited order reached a final state (rejected, filled or killed).
    void OnOrderDone(int number);
    void UpdateText();

private:
    std::set<int> m_awaited;
};

// The dialog on the awaited numbers, modal over the terminal's main window; it is the open one while it
// runs. Its result (1: the second group goes).
int RunWaitExecutionDialog(const std::set<int>& awaited);
// The open wait dialog while one runs, else null.
CVantrel_WaitExecutionDlg* GetOpenWaitDialog();
