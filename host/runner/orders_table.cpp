// The rollover orders window in the main job: the user's commands from its context menu ("Send from
// table", "Kill order", "Export to file"), the exchange's answers to the orders they send (negotiated
// deals: a done order stands active until its counter order fills both) and the orders' states after.
#include "runner.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failing_disk.h"
#include "framework/host/host_api.h"
#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

namespace {

// A negotiated-deal order's row flag: killed.
constexpr int32_t kNegDealKilled = 2;

// Positions of the window's own items in its context menu, the separator counted.
constexpr int kItemKill = 1;
constexpr int kItemSendFromTable = 3;
constexpr int kItemExport = 9;

std::deque<int> Statuses(const std::string& text) {
    std::deque<int> statuses;
    for (const std::string& status : SplitText(text, ',')) {
        if (!status.empty()) statuses.push_back(atoi(status.c_str()));
    }
    return statuses;
}

// A right click on the line opens the window's context menu (the line becomes the selected one); the
// item at the position is picked when it is enabled. False when it is not.
bool PickMenuItem(HostSim& sim, HWND list, int line, int position, Report& report) {
    HWND window = GetParent(list);
    HMENU menu = GetHostEntry<host_entry::GetContextMenu>(sim.Functions())();
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    LIST_NOTIFY notify = {};
    notify.list = list;
    notify.line = line;
    notify.column = 1;
    SendMessageA(window, kListNotifyMessage, kListNotifyRightClick, reinterpret_cast<LPARAM>(&notify));
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
    const UINT id = GetMenuItemID(menu, position);
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED))) {
        report.Line(std::string("  \"") + text + "\" of line " + std::to_string(line) + " is unavailable");
        return false;
    }
    report.Line(std::string("  \"") + text + "\" of line " + std::to_string(line) + "'s context menu");
    SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
    return true;
}

// The exchange's deals made since the last look: each order of the window that the exchange filled (its
// row no longer active and not killed, which a counter order of this step or an earlier one may have
// done) is booked to the client's own positions and money, as the margin rollover window's fills are.
void BookFilledDeals(HostMarket& market) {
    for (size_t i = 0; i < market.sentTransactions.size(); ++i) {
        const SimSentTransaction& sent = market.sentTransactions[i];
        if (sent.booked || !sent.orderNumber) continue;
        for (const HOST_NEG_DEAL_ORDER_ROW& row : market.negDealOrders) {
            if (row.orderNumber != sent.orderNumber) continue;
            if (!(row.flags & (kOrderActive | kNegDealKilled))) market.FillSentOrder(i);
            break;
        }
    }
}

}  // namespace

void RunOrdersTableStep(Day& day, const std::string& args) {
    HostSim& sim = day.sim;
    PluginHost& host = day.host;
    Report& report = day.report;
    const std::string& out = day.out;
    const std::vector<ShownWindow> windows = ModuleWindows(sim.MdiClient());
    const ShownWindow* shown = nullptr;
    for (const ShownWindow& w : windows) {
        if (IsOrdersWindow(w)) shown = &w;
    }
    if (!shown || !shown->list) {
        report.Line("  The rollover orders window is not open");
        return;
    }
    HWND list = shown->list;
    const std::vector<std::string> f = SplitText(args, ' ');
    const std::string command = f.empty() ? std::string() : f[0];
    HostMarket& market = sim.Market();
    SimClosingAnswers& answers = sim.Script().closingAnswers;
    answers.negotiatedDeals = true;
    const size_t from = market.sentTransactions.size();
    answers.answered = from;
    std::deque<int> replies, killReplies;
    if (command == "send") {
        // "send R,R,...": "Send from table"; the exchange answers the orders in turn (3 done, 2 4 5 6 8 14
        // rejected, -1 no answer), the counter orders that the module sends on the first rows among them.
        replies = Statuses(f.size() > 1 ? f[1] : "");
        answers.orderReplies = replies;
        // Answers that no order took must not answer a later step's orders.
        if (!PickMenuItem(sim, list, 1, kItemSendFromTable, report)) {
            answers.orderReplies.clear();
            return;
        }
    } else if (command == "kill") {
        // "kill LINE K,K,...": "Kill order" on the line; the exchange answers the kills in turn.
        killReplies = Statuses(f.size() > 2 ? f[2] : "");
        answers.killReplies = killReplies;
        if (!PickMenuItem(sim, list, f.size() > 1 ? atoi(f[1].c_str()) : 1, kItemKill, report)) {
            answers.killReplies.clear();
            return;
        }
    } else if (command == "export") {
        // "export NAME [full|read-only|removed]": "Export to file" into the output folder, on a disk
        // that fails so while the module writes when a fault is named; the file's lines go to the summary.
        const std::string path = out + "\\" + (f.size() > 1 ? f[1] : "orders.txt");
        static const std::pair<const char*, DiskFault> kFaults[] = {
            {"full", DiskFault::Full}, {"read-only", DiskFault::ReadOnly}, {"removed", DiskFault::FolderRemoved}};
        const std::pair<const char*, DiskFault>* fault = nullptr;
        for (const auto& known : kFaults) {
            if (f.size() > 2 && f[2] == known.first) fault = &known;
        }
        if (f.size() > 2 && !fault) {
            report.Line("  unknown disk fault \"" + f[2] + "\" (full, read-only or removed)");
            return;
        }
        sim.Script().chosenFile = path;
        DeleteFileA(path.c_str());
        bool picked = false;
        if (fault) {
            report.Line(std::string("  The disk of the output folder is ") +
                        (fault->second == DiskFault::Full ? "full" : fault->second == DiskFault::ReadOnly ? "read-only" : "gone"));
            FailingDisk failing(host.Module(), out, fault->second);
            picked = PickMenuItem(sim, list, 1, kItemExport, report);
        } else {
            picked = PickMenuItem(sim, list, 1, kItemExport, report);
        }
        sim.Script().chosenFile.clear();
        if (!picked) return;
        std::vector<std::string> lines;
        if (FILE* file = fopen(path.c_str(), "r")) {
            char line[2048];
            while (fgets(line, sizeof line, file)) {
                std::string text = line;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                lines.push_back(text);
            }
            fclose(file);
        }
        report.Line("  " + (f.size() > 1 ? f[1] : std::string("orders.txt")) + " in the output folder: " +
                    std::to_string(lines.size()) + " lines");
        for (const std::string& line : lines) report.Line("    " + line);
    } else {
        report.Line("  unknown orders window command");
        return;
    }
    // The confirmation the command asked stands before the transactions it confirmed.
    day.ShowMessageBoxes();
    if (command != "export") {
        host.AnswerTransactions();
        BookFilledDeals(market);
        ReportTransactions(report, from, replies, killReplies);
    }
    report.Line("  \"" + shown->title + "\" afterwards:");
    for (const std::string& line : ListLines(list, 23)) report.Line("    " + line);
}


// "orderstable send R,...", "orderstable kill LINE K,...", "orderstable export NAME": the rollover
// orders window's context menu.
void PlayOrdersTable(Day& day, const std::string& args) {
    const std::vector<std::string> f = SplitText(args, ' ');
    const std::string command = f.empty() ? std::string() : f[0];
    auto field = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
    if (command == "send") {
        day.Say("In the rollover orders window the risk manager picks \"Send from table\"; the exchange answers " + field(1));
    } else if (command == "kill") {
        day.Say("In the rollover orders window the risk manager picks \"Kill order\" on line " + field(1) +
                "; the exchange answers " + field(2));
    } else {
        day.Say("In the rollover orders window the risk manager picks \"Export to file\" into " + field(1) +
                (f.size() > 2 ? " on a disk that is " + field(2) : std::string()));
    }
    RunOrdersTableStep(day, args);
}

}  // namespace runner
