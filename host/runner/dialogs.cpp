// The manual closing: the close-positions dialog and the closing result driven as the risk manager does it.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

// ----- the manual closing: the close-positions dialog driven as the risk manager does it

// Control ids of the close-positions dialog that the closing step touches.
constexpr int kClosePosByFundsLevel = 1143;
constexpr int kClosePosCalculate = 1164;
constexpr int kClosePosResults = 1158;
constexpr int kClosePosResultQty = 10;
constexpr int kClosePosRiskParameter = 1359;
constexpr int kClosePosCancelOrders = 1486;
// The closing result dialog's counts and clients, and its refresh timer.
constexpr int kResultSent = 1508, kResultSentClients = 1509, kResultRejectedClients = 1512, kResultRejected = 1513;
constexpr int kResultPartial = 1514, kResultPartialClients = 1516;
constexpr UINT_PTR kResultTimer = 1000;

int ResultColumnOf(HWND list, int id) {
    for (int i = 0; i < GetNColumns(list); ++i) {
        if (GetProperty(list, 0, i, kListPropData) == id) return i;
    }
    return -1;
}

// Keys through the dialog manager, as the terminal's modal loop hands them on.
void PressKey(HWND dialog, HWND target, UINT key) { test_support::PressDialogKey(dialog, target, key); }

// The clients the dialog's combo offers, as "CODE [FIRM]", opened as the user opens it.
std::vector<std::string> OfferedClients(HWND dialog) {
    HWND combo = GetDlgItem(dialog, 1068);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1068, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    std::vector<std::string> offered;
    for (LRESULT i = 0; i < count; ++i) {
        // The row that counts the chosen clients is not a client.
        if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == -1) continue;
        char text[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        offered.push_back(text);
    }
    return offered;
}

// Inside the dialog: closing by funds level with the remembered bounds, "Calculate", the first order's
// quantity halved in place (double click, type, Enter), the second order removed with Delete, then
// Cancel: nothing is sent. The list's rows go to the report after each change.
void DriveClosePositions(HWND dialog, Day& day, bool execute) {
    std::vector<std::string>& lines = day.closingLines;
    PluginHost& host = day.host;
    auto cancel = [dialog]() {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    };
    auto show = [&lines](HWND list, const char* what) {
        const std::vector<std::string> rows = ListLines(list, 14);
        lines.push_back(std::string(what) + ": " + std::to_string(rows.empty() ? 0 : rows.size() - 1) + " orders");
        for (const std::string& row : rows) lines.push_back("  " + row);
    };
    if (!day.ClickEnabled(dialog, kClosePosByFundsLevel) || !day.ClickEnabled(dialog, kClosePosCalculate)) {
        lines.push_back("The step was refused: the dialog was cancelled");
        cancel();
        return;
    }
    day.closingOffered = OfferedClients(dialog);
    day.closingBand = {WindowText(GetDlgItem(dialog, 1151)), WindowText(GetDlgItem(dialog, 1154))};
    HWND list = GetDlgItem(dialog, kClosePosResults);
    show(list, "Calculated");
    const int qty = ResultColumnOf(list, kClosePosResultQty);
    if (GetNRows(list) > 1 && qty >= 0) {
        RECT cell = {};
        GetItemRect(list, 1, qty, &cell);
        const LPARAM point = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageA(list, WM_LBUTTONUP, 0, point);
        SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
        HWND edit = GetWindow(list, GW_CHILD);
        if (edit) {
            char text[64] = {};
            GetCellText(list, 1, qty, text, sizeof text);
            const double half = atof(text) / 2;
            snprintf(text, sizeof text, "%.0f", half < 1 ? 1 : half);
            SendMessageA(edit, EM_SETSEL, 0, -1);
            for (const char* p = text; *p; ++p) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
            PressKey(dialog, edit, VK_RETURN);
            show(list, (std::string("First order's quantity set to ") + text).c_str());
        }
    }
    if (GetNRows(list) > 2) {
        SetSelection(list, 2, 0);
        SetFocus(list);
        PressKey(dialog, list, VK_DELETE);
        show(list, "Second order removed");
    }
    if (!execute) {
        cancel();
        return;
    }
    // "Execute" with active orders in the way cancelled first; the terminal answers while the closing
    // result dialog is open, which counts the answers at its next refresh.
    HostSim& sim = HostSim::Instance();
    if (IsDlgButtonChecked(dialog, kClosePosCancelOrders) != BST_CHECKED) {
        SendMessageA(GetDlgItem(dialog, kClosePosCancelOrders), BM_CLICK, 0, 0);
    }
    bool resultShown = false;
    sim.Script().modalActions.push_front([&lines, &host, &resultShown](HWND result) {
        resultShown = true;
        auto counts = [&lines, result](const char* when) {
            lines.push_back(std::string("Closing result ") + when + ":");
            for (const auto& pair : {std::make_pair(kResultSent, kResultSentClients),
                                     std::make_pair(kResultRejected, kResultRejectedClients),
                                     std::make_pair(kResultPartial, kResultPartialClients)}) {
                const std::string clients = WindowText(GetDlgItem(result, pair.second));
                const bool none = clients.empty() || clients.back() == ' ';
                lines.push_back("  " + WindowText(GetDlgItem(result, pair.first)) + (none ? "" : " " + clients));
            }
        };
        counts("as opened");
        host.AnswerTransactions();
        SendMessageA(result, WM_TIMER, kResultTimer, 0);
        counts("after the terminal's answers");
        SendMessageA(result, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(result, IDOK)));
    });
    sim.Script().messageBoxAnswers.push_back(IDYES);  // the group confirmation, when asked
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    sim.Script().messageBoxAnswers.clear();
    if (!resultShown) {
        sim.Script().modalActions.clear();
        lines.push_back("\"Execute\" sent nothing");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
}

// What the terminal received since `from` (closing orders and kills) and how it answered each.

// ----- manual closing: the close-positions dialog as the user fills it --------------------------------


void ClickItem(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// The user picks the client-table context entry at `position` (the dialog opens modally), shows the
// clients the combo offers, chooses the criterion with its bounds, the first template of the chooser
// and the filter of clients with positions on the criterion's market, presses "Calculate" (the orders
// planned go to the report), then "Cancel". Control ids are the dialog's.
// The client-table context entry at the position, as the user would pick it; with a sub-position, the
// entry at that position of the entry's submenu.
void ClickTableContextEntry(HostSim& sim, PLUGIN_CALLBACK_TABLE& cb, Report& report, int position, int subPosition) {
    HMENU menu = CreatePopupMenu();
    cb.AddTableContextMenu(19, menu);
    auto entry = [](HMENU from, int at, std::string& text, UINT& state) {
        char buffer[256] = {};
        GetMenuStringA(from, at, buffer, sizeof buffer, MF_BYPOSITION);
        text += buffer;
        state |= GetMenuState(from, at, MF_BYPOSITION);
        return static_cast<int>(GetMenuItemID(from, at));
    };
    std::string text;
    UINT state = 0;
    int id = entry(menu, position, text, state);
    if (subPosition >= 0) {
        HMENU sub = GetSubMenu(menu, position);
        text += " > ";
        id = sub ? entry(sub, subPosition, text, state) : 0;
        if (!sub) text += "(no submenu)";
    }
    DestroyMenu(menu);
    if (id <= 0 || (state & MF_GRAYED)) {
        report.Line("  \"" + text + "\" is not available: nothing happens");
    } else {
        const int handled = cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id, 0);
        report.Line("  \"" + text + "\": " + (handled ? "done" : "not handled"));
    }
}

void RunClosingStep(Day& day, const std::vector<std::string>& f) {
    HostSim& sim = day.sim;
    Report& report = day.report;
    const int position = f.size() > 0 ? atoi(f[0].c_str()) : 1;
    const int criterion = f.size() > 1 ? atoi(f[1].c_str()) : 1;
    const std::string from = f.size() > 2 ? f[2] : "";
    const std::string to = f.size() > 3 ? f[3] : "";
    const std::string parameter = f.size() > 4 ? f[4] : "";
    day.criterionPlanned = false;
    day.criterionRows.clear();
    bool opened = false;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        opened = true;
        report.Line("  Dialog \"" + WindowText(dialog) + "\"");
        report.Line("  Clients shown: " + WindowText(GetDlgItem(dialog, 1068)));
        const std::vector<std::string> offered = OfferedClients(dialog);
        report.Line("  Clients offered: " + std::to_string(offered.size()));
        for (const std::string& text : offered) report.Line("    " + text);
        // A control the dialog disables (a criterion the settings do not offer) refuses the step, which
        // leaves the dialog by Cancel.
        auto refused = [&day, dialog](int id) {
            if (day.ControlTakes(GetDlgItem(dialog, id))) return false;
            ClickItem(dialog, IDCANCEL);
            return true;
        };
        if (refused(1142 + criterion)) return;
        ClickItem(dialog, 1142 + criterion);
        const int bounds[][2] = {{0, 0}, {1151, 1154}, {1153, 1157}, {1156, 1160}};
        if (criterion >= 1 && criterion <= 3) {
            SetDlgItemTextA(dialog, bounds[criterion][0], from.c_str());
            SetDlgItemTextA(dialog, bounds[criterion][1], to.c_str());
        }
        // The derivatives market's risk parameter, by the portfolio parameter's code its item carries.
        if (!parameter.empty()) {
            if (refused(kClosePosRiskParameter)) return;
            HWND combo = GetDlgItem(dialog, kClosePosRiskParameter);
            const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != atoi(parameter.c_str())) continue;
                SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kClosePosRiskParameter, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
            }
            report.Line("  Risk parameter: " + WindowText(combo));
        }
        // The template chooser: the first listed template.
        if (refused(1223)) return;
        sim.Script().modalActions.push_front([&](HWND chooser) {
            HWND list = GetDlgItem(chooser, 1169);
            SetSelection(list, 1, 0);
            ClickItem(chooser, IDOK);
        });
        ClickItem(dialog, 1223);
        // The filters: clients holding positions on the criterion's market, stock or (criterion 3)
        // derivatives.
        if (refused(1392)) return;
        sim.Script().modalActions.push_front([&](HWND filters) {
            const int market = criterion == 3 ? 1401 : 1399;
            if (IsDlgButtonChecked(filters, market) != BST_CHECKED) ClickItem(filters, market);
            ClickItem(filters, IDOK);
        });
        ClickItem(dialog, 1392);
        report.Line("  Filters: " + WindowText(GetDlgItem(dialog, 1555)));
        report.Line("  Template: " + WindowText(GetDlgItem(dialog, 1222)));
        if (refused(1164)) return;
        ClickItem(dialog, 1164);
        report.Line(std::string("  Calculated; \"Execute\" is ") + (IsWindowEnabled(GetDlgItem(dialog, IDOK)) ? "enabled" : "disabled"));
        // The orders planned, as the result list shows them.
        const std::vector<std::string> rows = ListLines(GetDlgItem(dialog, kClosePosResults), 14);
        day.criterionPlanned = true;
        day.criterionRows = rows;
        report.Line("  Orders planned: " + std::to_string(rows.empty() ? 0 : rows.size() - 1));
        for (const std::string& row : rows) report.Line("    " + row);
        ClickItem(dialog, IDCANCEL);
    });
    ClickTableContextEntry(sim, day.cb, report, position, -1);
    if (!opened) {
        sim.Script().modalActions.clear();
        report.Line("  The close-positions dialog did not open");
    }
}


// "click N" or "click N.M": the entry at position N of the client table's context menu, or the entry at
// position M of its submenu.
void PlayClick(Day& day, const std::string& args) {
    const size_t dot = args.find('.');
    day.Say("The risk manager picks entry " + args.substr(0, dot) + " of the client table's context menu" +
            (dot == std::string::npos ? std::string() : " and entry " + args.substr(dot + 1) + " of its submenu"));
    ClickTableContextEntry(day.sim, day.cb, day.report, atoi(args.c_str()), dot == std::string::npos ? -1 : atoi(args.c_str() + dot + 1));
}

// "closepositions ENTRY CRITERION FROM TO [PARAMETER]": the close-positions dialog from the client
// table's context entry, calculated and cancelled.
void PlayClosePositions(Day& day, const std::string& args) {
    const std::vector<std::string> f = SplitText(args, ' ');
    static const char* const kCriteria[] = {"", "funds level", "margin level", "a derivatives parameter"};
    const int criterion = f.size() > 1 ? atoi(f[1].c_str()) : 1;
    day.Say("The risk manager opens the close-positions dialog from entry " + (f.empty() ? std::string("1") : f[0]) +
            " of the client table's context menu, chooses the clients by " +
            (criterion >= 1 && criterion <= 3 ? kCriteria[criterion] : "criterion " + std::to_string(criterion)) +
            (f.size() > 3 ? " from " + f[2] + " to " + f[3] : std::string()) +
            ", the first template and the " + (criterion == 3 ? "derivatives" : "stock") +
            "-positions filter, presses \"Calculate\", then \"Cancel\"");
    RunClosingStep(day, f);
}

// The next dialog is the close-positions dialog: the risk manager calculates, edits one quantity, removes
// one order and cancels; "closing execute REPLIES KILL-REPLIES": then "Execute", with the terminal's
// answers to the closing orders and to the kills in that order (3 done, 2 4 5 6 8 14 rejected, -1 none).
void PlayClosing(Day& day, const std::string& args) {
    HostSim& sim = day.sim;
    day.closingLines.clear();
    day.closingOffered.clear();
    const std::vector<std::string> f = SplitText(args, ' ');
    const bool execute = !f.empty() && f[0] == "execute";
    day.Say(std::string("In the close-positions dialog that opens next the risk manager will press \"Calculate\", change one ") +
            "quantity, remove one order and " + (execute ? "press \"Execute\"" : "cancel"));
    SimClosingAnswers& answers = sim.Script().closingAnswers;
    answers.orderReplies.clear();
    answers.killReplies.clear();
    for (size_t k = 1; execute && k < 3 && k < f.size(); ++k) {
        for (const std::string& status : SplitText(f[k], ',')) {
            if (!status.empty()) (k == 1 ? answers.orderReplies : answers.killReplies).push_back(atoi(status.c_str()));
        }
    }
    day.closingReplies = answers.orderReplies;
    day.closingKillReplies = answers.killReplies;
    answers.answered = sim.Market().sentTransactions.size();
    day.closingSentFrom = sim.Market().sentTransactions.size();
    day.closingExecuted = execute;
    day.Arm("The close-positions dialog", [&day, execute](HWND dialog) {
        DriveClosePositions(dialog, day, execute);
    });
}

void PlayClosingReport(Day& day, const std::string&) {
    day.Say("What the close-positions dialog showed, and what the terminal received and answered");
    Report& report = day.report;
    if (day.closingLines.empty()) report.Line("  the close-positions dialog did not open");
    for (const std::string& line : day.closingLines) report.Line("  " + line);
    if (day.closingExecuted) ReportTransactions(report, day.closingSentFrom, day.closingReplies, day.closingKillReplies);
    if (day.closingExecuted && day.databaseReady) {
        // The portfolios of the clients to close, logged before the orders went out.
        const std::vector<std::string> rows = DatabaseRows(day.databaseDsn, day.closingLogTable, 1);
        day.closingLogRows = rows.size();
        report.Line("  Database table " + day.closingLogTable + ": " + std::to_string(rows.size()) +
                    " rows (date | time | client | firm | kind | assets | initial margin | minimal margin)");
        for (const std::string& row : rows) report.Line("    " + row);
    } else if (day.closingExecuted) {
        report.Line("  The closing log's database is not set up (no ODBCINI, data source or SQLite driver)");
    }
}

}  // namespace runner
