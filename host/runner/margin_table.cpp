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

// Where a list shows what the exchange's answer needs of an order.
struct OrderColumns {
    int client, security, classCode, account, quantity, side, state;
};
// The margin rollover window's orders list.
constexpr OrderColumns kMarginOrderColumns = {1, 2, 4, 5, 6, 9, 17};

// A sent order as the window shows it: its line, class, security and quantity.
struct SentRow {
    int line;
    std::string classCode;
    std::string secCode;
    int64_t quantity;
    std::string client;
    std::string account;
    bool sell;
};

void CopyCode(char (&to)[kCodeSize], const std::string& from) {
    strncpy(to, from.c_str(), sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

std::string Cell(HWND list, int line, int column) {
    char text[256] = {};
    GetCellText(list, line, column, text, sizeof text);
    return text;
}

int64_t Digits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return atoll(digits.c_str());
}

// The exchange's side of the orders sent since `answered`: each done, then filled. The terminal's
// transactions carry no security of their own here, so each is matched with the next order that the
// window shows as sent and that was not answered yet, in the window's order (the order they went out in).
void AnswerAndFill(HostSim& sim, PluginHost& host, HWND list, const OrderColumns& columns, size_t& answered,
                   std::vector<int>& filledLines, int& sequence) {
    HostMarket& market = sim.Market();
    SimClosingAnswers& answers = sim.Script().closingAnswers;
    while (answered < market.sentTransactions.size()) {
        std::vector<SentRow> waiting;
        for (int line = 1; line < GetNRows(list); ++line) {
            const std::string state = Cell(list, line, columns.state);
            if (state != "Sended" && state != "\xCE\xF2\xEF\xF0\xE0\xE2\xEB\xE5\xED\xE0") continue;
            if (std::find(filledLines.begin(), filledLines.end(), line) != filledLines.end()) continue;
            const std::string side = Cell(list, line, columns.side);
            waiting.push_back({line, Cell(list, line, columns.classCode), Cell(list, line, columns.security),
                               Digits(Cell(list, line, columns.quantity)), Cell(list, line, columns.client),
                               Cell(list, line, columns.account),
                               side == "Sell" || side == "\xCF\xF0\xEE\xE4\xE0\xE6\xE0"});
        }
        const size_t end = market.sentTransactions.size();
        if (answers.answered < answered) answers.answered = answered;
        uint64_t number = answers.nextOrderNumber;
        host.AnswerTransactions();
        size_t next = 0;
        for (size_t i = answered; i < end; ++i) {
            if (market.sentTransactions[i].requestId == 0 || next >= waiting.size()) continue;
            // The fill moves the client's own positions and money, as the terminal books it.
            market.FillSentOrder(i);
            const SentRow& row = waiting[next++];
            filledLines.push_back(row.line);
            // The exchange's row of the filled order names its client, account and side.
            HOST_NEG_DEAL_ORDER_ROW deal = MakeNegDealRow(++sequence, number++, market.SecIndex(row.classCode, row.secCode),
                                                          row.sell ? 0x4 : 0, row.quantity, 0);
            CopyCode(deal.clientCode, row.client);
            CopyCode(deal.clientSideCode, row.account);
            host.DeliverNegDealRow(deal);
        }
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
void SendFromList(HostSim& sim, PluginHost& host, Report& report, HWND list, HWND window, const std::string& caption,
                  const OrderColumns& columns) {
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
    std::vector<int> filledLines;
    int sequence = 0;
    // The module waits for the first orders' execution before the rest go: the exchange answers meanwhile.
    sim.Script().modalActions.push_back([&](HWND) { AnswerAndFill(sim, host, list, columns, answered, filledLines, sequence); });
    SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(sendId), 0);
    sim.Script().modalActions.clear();
    AnswerAndFill(sim, host, list, columns, answered, filledLines, sequence);
    report.Line("  \"" + sendText + "\": " + std::to_string(market.sentTransactions.size() - from) +
                " transactions sent, the mirror orders among them as their first orders filled");
    report.Line("  The exchange answered " + std::to_string(market.sentTransactions.size() - from) +
                " orders: done, then filled");
    for (const std::string& line : ListLines(list, 40)) report.Line("    " + line);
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
    SendFromList(sim, host, report, list, GetParent(GetParent(list)),
                 shown->captions.empty() ? std::string() : shown->captions.back(), kMarginOrderColumns);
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
            SetDlgItemTextA(dialog, atoi(change.substr(0, equals).c_str()), change.substr(equals + 1).c_str());
        }
        confirmed = PageControls(dialog);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    const size_t boxesBefore = sim.MessageBoxes().size();
    day.cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id, 0);
    // The action refers to this step's lines: gone with the step when the dialog never opened.
    day.DropUnusedActions();
    if (!shown.empty()) report.Line("  The launch dialog as shown:");
    for (const std::string& line : shown) report.Line("    " + line);
    if (!edits.empty() && !shown.empty()) {
        report.Line("  as confirmed with \"Yes\":");
        for (const std::string& line : confirmed) report.Line("    " + line);
    }
    for (size_t b = boxesBefore; b < sim.MessageBoxes().size(); ++b) {
        const HostMessageBoxCall& box = sim.MessageBoxes()[b];
        report.Line("  Message box \"" + box.caption + "\": " + box.text);
    }
}

void PlayMarginTable(Day& day, const std::string&) {
    day.Say("In the margin rollover window the risk manager picks \"Send from table\" of the orders list's context menu; " +
            std::string("the exchange answers each order done, then fills it"));
    RunMarginTableStep(day.sim, day.host, day.report);
}

}  // namespace runner
