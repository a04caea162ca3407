#include "rollover/ui/rollover_questions_ui.h"

#include <vector>

#include "rollover/rollover_orders.h"
#include "framework/host/front_client.h"
#include "framework/host/host_rows.h"
#include "framework/host/resources.h"
#include "framework/host/plugin_module.h"

int ShowRolloverQuestion(HWND owner, const ROLLOVER_QUESTION& question) {
    const std::string caption = LoadResString(question.captionId);
    if (question.buttons.empty()) return HostMessageBox(owner, question.text.c_str(), caption.c_str(), question.flags);
    std::vector<HOST_MESSAGE_BOX_BUTTON> buttons(question.buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i].id = question.buttons[i].first;
        CopyTextToBuffer(buttons[i].text, sizeof buttons[i].text, LoadResString(question.buttons[i].second).c_str());
    }
    return HostMessageBoxEx(owner, question.text.c_str(), caption.c_str(), question.flags, buttons.data(),
                            static_cast<int>(buttons.size()));
}

void InstallRolloverOrdersUi() {
    SetRolloverOrdersAsk(
        [](const ROLLOVER_QUESTION& question) { return ShowRolloverQuestion(CFrontClient::GetHostWindow(1), question); });
}
