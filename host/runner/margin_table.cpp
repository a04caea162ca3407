// The margin rollover window in the main job: its orders sent from the window's context menu as the
// user picks "Send from table", the exchange's answers to them (each order done, then filled), and the
// orders' final states as the window shows them.
#include "runner.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/host/host_api.h"
#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

namespace {

// The value of a field in a transaction text "NAME=value[]|NAME=value[]|...".
std::string FieldValue(const std::string& text, const std::string& name) {
    const std::string key = name + "=";
    size_t at = text.find(key);
    while (at != std::string::npos && at != 0 && text[at - 1] != '|') at = text.find(key, at + 1);
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size();
    const size_t end = text.find("[]|", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The window with more than one list: the margin rollover window (its lists left to right).
const ShownWindow* FindTwoListWindow(const std::vector<ShownWindow>& windows) {
    for (const ShownWindow& shown : windows) {
        if (shown.lists.size() > 1) return &shown;
    }
    return nullptr;
}

}  // namespace

void RunMarginTableStep(HostSim& sim, PluginHost& host, Report& report) {
    const std::vector<ShownWindow> windows = ModuleWindows(sim.MdiClient());
    const ShownWindow* shown = FindTwoListWindow(windows);
    if (!shown) {
        report.Line("  The margin rollover window is not open");
        return;
    }
    // The orders list is the right one; its notifications go to the module's window that holds the panes.
    HWND list = shown->lists.back();
    HWND window = GetParent(GetParent(list));
    HMENU menu = GetHostEntry<host_entry::GetContextMenu>(sim.Functions())();
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    LIST_NOTIFY notify = {};
    notify.list = list;
    notify.line = 1;
    notify.column = 1;
    SendMessageA(window, kListNotifyMessage, kListNotifyRightClick, reinterpret_cast<LPARAM>(&notify));
    report.Line("  Context menu of \"" + (shown->captions.empty() ? std::string() : shown->captions.back()) + "\":");
    int sendId = 0;
    std::string sendText;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        report.Line(std::string("    ") + text + ((state & MF_GRAYED) ? " (unavailable)" : ""));
        if (i == 0 && !(state & MF_GRAYED)) {
            sendId = static_cast<int>(GetMenuItemID(menu, i));
            sendText = text;
        }
    }
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    if (!sendId) {
        report.Line("  Nothing to send");
        return;
    }
    HostMarket& market = sim.Market();
    const size_t from = market.sentTransactions.size();
    // Only this step's transactions are answered here.
    SimClosingAnswers& answers = sim.Script().closingAnswers;
    if (answers.answered < from) answers.answered = from;
    SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(sendId), 0);
    report.Line("  \"" + sendText + "\": " + std::to_string(market.sentTransactions.size() - from) +
                " transactions sent");
    // The exchange answers every order done and fills it; a filled first order sends its pair's mirror.
    int sequence = 0;
    size_t answered = from;
    while (answered < market.sentTransactions.size()) {
        const uint64_t firstNumber = answers.nextOrderNumber;
        const size_t end = market.sentTransactions.size();
        host.AnswerTransactions();
        uint64_t number = firstNumber;
        for (size_t i = answered; i < end; ++i) {
            const SimSentTransaction sent = market.sentTransactions[i];
            if (sent.requestId == 0) continue;
            const std::string text = sent.text;
            const int secIndex = market.SecIndex(FieldValue(text, "CLASSCODE"), FieldValue(text, "SECCODE"));
            const int64_t quantity = atoll(FieldValue(text, "QUANTITY").c_str());
            host.DeliverNegDealRow(MakeNegDealRow(++sequence, number++, secIndex, 0, quantity, 0));
        }
        answered = end;
    }
    report.Line("  The exchange answered " + std::to_string(market.sentTransactions.size() - from) +
                " orders: done, then filled");
    for (const std::string& line : ListLines(list, 18)) report.Line("    " + line);
}

}  // namespace runner
