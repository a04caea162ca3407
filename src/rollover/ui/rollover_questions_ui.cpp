/*
 * Shows rollover questions as host message boxes and fills the port table through which rollover
 * runs reach their dialogs. The question ports share one box function and differ in the owner
 * window they pass. The box's return value goes back to the asking run unchanged. Order
 * completions travel the other way, through a port that looks up the wait dialog currently open.
 */
#include "rollover/ui/rollover_questions_ui.h"

#include <vector>

#include "pickers/file_choice.h"
#include "pickers/price_dlg.h"
#include "rollover/orders/order_sending.h"
#include "rollover/orders/rollover_orders.h"
#include "rollover/ui/wait_dialog.h"
#include "framework/host/front_client.h"
#include "framework/host/host_rows.h"
#include "framework/host/resources.h"
#include "framework/host/plugin_module.h"
#include "resources/resource.h"

int ShowRolloverQuestion(HWND owner, const ROLLOVER_QUESTION& question) {
    const std::string caption = LoadResString(question.captionId);
    if (question.buttons.empty()) return HostMessageBox(owner, question.text.c_str(), caption.c_str(), question.flags);
    std::vector<HOST_MESSAGE_BOX_BUTTON> buttons(question.buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Each pair holds the id the box answers with, then the string resource of the label. The
        // label goes into a fixed array, hence the size passed along.
        buttons[i].id = question.buttons[i].first;
        CopyTextToBuffer(buttons[i].text, sizeof buttons[i].text, LoadResString(question.buttons[i].second).c_str());
    }
    return HostMessageBoxEx(owner, question.text.c_str(), caption.c_str(), question.flags, buttons.data(),
                            static_cast<int>(buttons.size()));
}

ROLLOVER_PORTS MakeRolloverDialogPorts() {
    ROLLOVER_PORTS ports;
    ports.askPosition = [](const ROLLOVER_QUESTION& question) { return ShowRolloverQuestion(question.owner, question); };
    // Evaluated when the question is asked, and null if the calling thread has no active window;
    // the question's own owner is not used.
    ports.askFx = [](const ROLLOVER_QUESTION& question) { return ShowRolloverQuestion(GetActiveWindow(), question); };
    ports.askOrders = [](const ROLLOVER_QUESTION& question) {
        return ShowRolloverQuestion(CFrontClient::GetHostWindow(1), question);
    };
    ports.enterPrice = [](HWND owner, const SEC_INFO& security, double* price) {
        return RunPriceDlg(owner, &security, price);
    };
    // The export offers its own name with the filter's second pair (all files) chosen.
    ports.chooseFile = [](std::string& path) {
        return ChooseFileFrom(CFrontClient::GetHostWindow(1), IDS_FILTER_TEXT_FILES, IDS_CHOOSE_EXPORT_FILE, 2, path,
                              true);
    };
    ports.wait.wait = RunWaitExecutionDialog;
    ports.wait.orderDone = [](int number) {
        // Orders may also finish while no wait dialog is open, and those notices are dropped.
        if (CVantrel_WaitExecutionDlg* dialog = GetOpenWaitDialog()) dialog->OnOrderDone(number);
    };
    return ports;
}
