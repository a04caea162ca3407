// The margin rollover window in the main job: its orders sent from the orders list's context menu as the
// user picks "Send from table", the exchange's answers to them (each order done, then filled), and the
// orders' final states as the window shows them.
#include "runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/host/host_api.h"
#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

namespace {

// The exchange's side of the orders sent since `answered`: each done, then filled. The exchange
// registers each order it takes as a row of its negotiated deals, with every field the order carried,
// and delivers that row filled (an order whose counter order was among them is filled already); the
// terminal books the fill to the client's own positions and money.
void AnswerAndFill(HostSim& sim, PluginHost& host, size_t& answered) {
    HostMarket& market = sim.Market();
    SimClosingAnswers& answers = sim.Script().closingAnswers;
    answers.negotiatedDeals = true;
    while (answered < market.sentTransactions.size()) {
        const size_t end = market.sentTransactions.size();
        if (answers.answered < answered) answers.answered = answered;
        const uint64_t first = answers.nextOrderNumber;
        host.AnswerTransactions();
        for (size_t i = answered; i < end; ++i) {
            if (market.sentTransactions[i].answeredStatus == 3) market.FillSentOrder(i);
        }
        for (uint64_t number = first; number < answers.nextOrderNumber; ++number) host.FillNegDealOrder(number);
        answered = end;
    }
}

// The window with more than one list: the margin rollover window (its lists left to right).
const ShownWindow* FindTwoListWindow(const std::vector<ShownWindow>& windows) {
    for (const ShownWindow& shown : windows) {
        if (shown.lists.size() > 1) return &shown;
    }
    return nullptr;
}

// The context menu of the list's first row as the user opens it; its first entry ("Send from table") is
// picked, and the exchange answers the orders it sends.
void SendFromList(Day& day, HWND list, HWND window, const std::string& caption) {
    HostSim& sim = day.sim;
    PluginHost& host = day.host;
    Report& report = day.report;
    HMENU menu = GetHostEntry<host_entry::GetContextMenu>(sim.Functions())();
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    LIST_NOTIFY notify = {};
    notify.list = list;
    notify.line = 1;
    notify.column = 1;
    SendMessageA(window, kListNotifyMessage, kListNotifyRightClick, reinterpret_cast<LPARAM>(&notify));
    report.Line("  Context menu of \"" + caption + "\":");
    int sendId = 0;
    std::string sendText;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        report.Line(std::string("    ") + text + ((state & MF_GRAYED) ? " (unavailable)" : ""));
        if (!sendId && i == 0 && !(state & MF_GRAYED)) {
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
    size_t answered = from;
    // The module waits for the first orders' execution before the rest go: the exchange answers meanwhile.
    sim.Script().modalActions.push_back([&](HWND) { AnswerAndFill(sim, host, answered); });
    SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(sendId), 0);
    sim.Script().modalActions.clear();
    // The confirmation the send asked stands before the transactions it confirmed.
    day.ShowMessageBoxes();
    AnswerAndFill(sim, host, answered);
    report.Line("  \"" + sendText + "\": " + std::to_string(market.sentTransactions.size() - from) +
                " transactions sent, the mirror orders among them as their first orders filled");
    report.Line("  The exchange answered " + std::to_string(market.sentTransactions.size() - from) +
                " orders: done, then filled");
    for (const std::string& line : ListLines(list, 40)) report.Line("    " + line);
}

}  // namespace

void RunMarginTableStep(Day& day) {
    const std::vector<ShownWindow> windows = ModuleWindows(day.sim.MdiClient());
    const ShownWindow* shown = FindTwoListWindow(windows);
    if (!shown) {
        day.report.Line("  The margin rollover window is not open");
        return;
    }
    // The orders list is the right one; its notifications go to the module's window that holds the panes.
    HWND list = shown->lists.back();
    SendFromList(day, list, GetParent(GetParent(list)),
                 shown->captions.empty() ? std::string() : shown->captions.back());
}


// "marginrollover N ID=VALUE;...": the user picks the menu item at position N ("Margin positions
// rollover..."); the launch dialog's controls as shown go to the summary, the edits given are typed in,
// the controls as confirmed follow, then "Yes".
void PlayMarginRollover(Day& day, const std::string& args) {
    HostSim& sim = day.sim;
    Report& report = day.report;
    const size_t space = args.find(' ');
    std::string text;
    const int id = MenuCommand(sim, atoi(args.substr(0, space).c_str()), &text);
    const std::string edits = space == std::string::npos ? std::string() : args.substr(space + 1);
    std::string typed;
    for (const std::string& change : SplitText(edits, ';')) {
        const size_t equals = change.find('=');
        if (equals != std::string::npos) typed += (typed.empty() ? "" : ", ") + change.substr(equals + 1);
    }
    day.Say("The risk manager picks \"" + text + "\" in the module's menu" +
            (typed.empty() ? std::string() : ", types " + typed + " into its launch dialog") + " and confirms with \"Yes\"");
    day.showState = true;
    if (!CommandEnabled(sim, id)) {
        report.Line("  \"" + text + "\" is disabled: nothing happens");
        return;
    }
    std::vector<std::string> shown, confirmed;
    day.Arm("The margin positions rollover's launch dialog", [&shown, &confirmed, edits](HWND dialog) {
        shown = PageControls(dialog);
        for (const std::string& change : SplitText(edits, ';')) {
            const size_t equals = change.find('=');
            if (equals == std::string::npos) continue;
            SetDlgItemTextA(dialog, atoi(change.substr(0, equals).c_str()), TypedText(change.substr(equals + 1)).c_str());
        }
        confirmed = PageControls(dialog);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    day.cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id, 0);
    // The action refers to this step's lines: gone with the step when the dialog never opened.
    day.DropUnusedActions();
    if (!shown.empty()) report.Line("  The launch dialog as shown:");
    for (const std::string& line : shown) report.Line("    " + line);
    if (!edits.empty() && !shown.empty()) {
        report.Line("  as confirmed with \"Yes\":");
        for (const std::string& line : confirmed) report.Line("    " + line);
    }
}

void PlayMarginTable(Day& day, const std::string&) {
    day.Say("In the margin rollover window the risk manager picks \"Send from table\" of the orders list's context menu; " +
            std::string("the exchange answers each order done, then fills it"));
    RunMarginTableStep(day);
}

}  // namespace runner
