/*
 * Runs the modal wait for a set of order numbers, which shrinks as orders are reported done. One
 * file-wide pointer lets code outside the dialog reach it while it runs.
 */
#include "rollover/ui/wait_dialog.h"

#include <cstdio>

#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "resources/resource.h"

namespace {
CVantrel_WaitExecutionDlg* g_openWaitDialog = nullptr;
}  // namespace

CVantrel_WaitExecutionDlg::CVantrel_WaitExecutionDlg(const std::set<int>& numbers)
    : CBaseDlg("", kWaitDialogTemplate), m_awaited(numbers) {}

CVantrel_WaitExecutionDlg::~CVantrel_WaitExecutionDlg() = default;

int CVantrel_WaitExecutionDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    UpdateText();
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_WaitExecutionDlg::OnCloseRequest() { OnCancel(); }

void CVantrel_WaitExecutionDlg::OnOrderDone(int number) {
    // A number that is not awaited, or is reported twice, erases nothing, so the text stays as it
    // is.
    if (m_awaited.erase(number)) UpdateText();
    if (m_awaited.empty() && m_hDlg) CBaseDlg::OnOK();
}

void CVantrel_WaitExecutionDlg::UpdateText() {
    if (!m_hDlg) return;
    char text[128];
    snprintf(text, sizeof text, LoadResString(IDS_WAIT_EXECUTION_LEFT).c_str(), static_cast<int>(m_awaited.size()));
    SetDlgItemTextA(m_hDlg, kWaitDialogTextId, text);
}

int RunWaitExecutionDialog(const std::set<int>& awaited) {
    CVantrel_WaitExecutionDlg dialog(awaited);
    // Set before DoModal blocks, because completions arriving during the modal loop find the
    // dialog through it; cleared before the local object dies.
    g_openWaitDialog = &dialog;
    const INT_PTR result = dialog.DoModal(CFrontClient::GetHostWindow(1));
    g_openWaitDialog = nullptr;
    return static_cast<int>(result);
}

CVantrel_WaitExecutionDlg* GetOpenWaitDialog() { return g_openWaitDialog; }
