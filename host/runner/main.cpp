// hostsim.exe: the simulated terminal loads the risk-manager module with a sample book and plays a
// trading day, then prints what happened and leaves its outputs in one folder.
//
//   hostsim.exe BOOK.ini OUTPUT-FOLDER
#include "runner.h"

#include <windows.h>
#include <commctrl.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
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

using namespace runner;

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: hostsim BOOK.ini OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string book = argv[1];
    const std::string out = argv[2];
    if (GetFileAttributesA(book.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "hostsim: the book %s does not exist\n", book.c_str());
        return 2;
    }
    CreateDirectoryA(out.c_str(), nullptr);
    Report report(out + "\\summary.txt");

    HostSim& sim = HostSim::Instance();
    sim.Script().language = static_cast<WORD>(ReadBookInt(book, "Terminal", "Language", LANG_RUSSIAN));
    sim.Script().subLanguage = static_cast<WORD>(ReadBookInt(book, "Terminal", "SubLanguage", SUBLANG_DEFAULT));
    const int interfaceVersion = ReadBookInt(book, "Terminal", "InterfaceVersion", kHostInterfaceVersion);

    // The module's settings file lives in the output folder, so a run never changes the sample.
    const std::string iniName = ReadBook(book, "Terminal", "ModuleIni", "vantrel.ini");
    const std::string iniPath = out + "\\" + iniName;
    CopyFileA((FolderOf(book) + "\\" + iniName).c_str(), iniPath.c_str(), FALSE);
    // The closing log's database: the settings' data source, an SQLite file in the output folder.
    char setting[256] = {};
    GetPrivateProfileStringA("Vantrel2", "DbDSN", "", setting, sizeof setting, iniPath.c_str());
    const std::string databaseDsn = setting;
    GetPrivateProfileStringA("Vantrel2", "ClosingLogDBTableName", "PortfolioLog", setting, sizeof setting, iniPath.c_str());
    const std::string closingLogTable = setting;
    // The margin-call table is there before the day's settings sheet switches its log on.
    GetPrivateProfileStringA("Vantrel2", "DBTableName", "MCalls", setting, sizeof setting, iniPath.c_str());
    const std::string marginCallTable = setting;
    const bool databaseReady = GetPrivateProfileIntA("Vantrel2", "SaveCLosingLogToDB", 0, iniPath.c_str()) != 0 &&
                               PrepareDatabase(databaseDsn, closingLogTable, marginCallTable, iniPath);
    // Margin-call notices: the clients' e-mail and user-id pair files and the UID message folder lie in
    // the output folder too, and the mail library writes its messages there.
    const char kChannelsSection[] = "Vantrel2";
    const std::string outbox = out + "\\outbox";
    const std::string uidFolder = out + "\\mc2y";
    CreateDirectoryA(uidFolder.c_str(), nullptr);
    // The summary counts this day's notices only: an earlier run's messages go first.
    for (const auto& [folder, pattern] : {std::make_pair(outbox, "*.eml"), std::make_pair(uidFolder, "*.txt")}) {
        for (const std::string& name : FilesIn(folder, pattern)) DeleteFileA((folder + "\\" + name).c_str());
    }
    WritePrivateProfileStringA(kChannelsSection, "MC2YFolders", uidFolder.c_str(), iniPath.c_str());
    for (const auto& pair : {std::make_pair("EMailPairs", "CodeEMailsPairsFile"), std::make_pair("UIDPairs", "CodeUIDsPairsFile")}) {
        const std::string name = ReadBook(book, "Terminal", pair.first, "");
        if (name.empty()) continue;
        CopyFileA((FolderOf(book) + "\\" + name).c_str(), (out + "\\" + name).c_str(), FALSE);
        WritePrivateProfileStringA(kChannelsSection, pair.second, (out + "\\" + name).c_str(), iniPath.c_str());
    }
    SetMailOutbox(outbox);
    // The margin positions rollover's REPO templates by rolled-over volume lie in the output folder too.
    {
        const std::string name = ReadBook(book, "Terminal", "MarginRepoTemplates", "");
        if (!name.empty()) {
            CopyFileA((FolderOf(book) + "\\" + name).c_str(), (out + "\\" + name).c_str(), FALSE);
            WritePrivateProfileStringA("Vantrel2", "MarginalRolloverRepoTemplatesFile", (out + "\\" + name).c_str(),
                                       iniPath.c_str());
        }
    }

    // "Margin Call" mode's schedule: one window a given number of seconds after the day starts, so that
    // the day sees the mode switched at both of its edges whatever the clock says.
    DWORD scheduleOpen = 0;
    DWORD scheduleClose = 0;
    {
        const std::vector<std::string> f = SplitText(ReadBook(book, "Terminal", "ModeScheduleWindow", ""), ' ');
        if (f.size() == 2) {
            const int in = atoi(f[0].c_str());
            const int length = atoi(f[1].c_str());
            SYSTEMTIME now;
            GetLocalTime(&now);
            const int seconds = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
            auto hhmmss = [](int t) {
                t = ((t % 86400) + 86400) % 86400;
                return static_cast<long long>(t / 3600 * 10000 + t / 60 % 60 * 100 + t % 60);
            };
            const long long begin = hhmmss(seconds + in);
            const long long end = hhmmss(seconds + in + length);
            WritePrivateProfileStringA("Vantrel2", "SwitchMCModeInTimeInterval", "1", iniPath.c_str());
            WritePrivateProfileStringA("Vantrel2", "SwitchMCModeSchedule", std::to_string(begin * 1000000 + end).c_str(),
                                       iniPath.c_str());
            WritePrivateProfileStringA(nullptr, nullptr, nullptr, iniPath.c_str());
            const DWORD ticks = GetTickCount();
            scheduleOpen = ticks + static_cast<DWORD>(in + 1) * 1000;
            scheduleClose = ticks + static_cast<DWORD>(in + length + 1) * 1000;
            char line[160];
            snprintf(line, sizeof line, "Schedule of \"Margin Call\" mode: %02lld:%02lld:%02lld - %02lld:%02lld:%02lld",
                     begin / 10000, begin / 100 % 100, begin % 100, end / 10000, end / 100 % 100, end % 100);
            report.Line(line);
        }
    }
    const IniContent settingsBefore = ReadIniContent(iniPath);
    // The message templates' folder "VantrelTemplates" lies in the output folder, filled from the sample's.
    sim.Script().templatesParentFolder = out;
    const int templates = CopyFolderFiles(FolderOf(book) + "\\VantrelTemplates", out + "\\VantrelTemplates");

    sim.SetTradeDate(ReadBookInt(book, "Terminal", "TradeDate", 0));
    LoadMarket(book, sim.Market());
    SetPrices(sim.Market(), ReadBook(book, "Market", "Prices", ""));
    // The module keeps its journal beside the terminal's program; the day starts without one.
    const std::string journal = ExeFolder() + "\\Vantrel.dat";
    if (DeleteFileA(journal.c_str())) report.Line("Journal of an earlier run removed");

    const std::string library = ExeFolder() + "\\" + ReadBook(book, "Terminal", "Module", "Vantrel.dll");
    PluginHost host;
    std::string error;
    if (!host.Load(library, &error)) {
        report.Line("hostsim: " + error);
        return 1;
    }
    report.Line("Loaded " + library);

    const PluginHost::StartResult start = host.StartEx(iniPath, interfaceVersion);
    if (!start.result) {
        report.Line("Start-up refused: error " + std::to_string(start.errorCode) + ": " + start.errorText);
        return 1;
    }
    char accepted[64];
    snprintf(accepted, sizeof accepted, "Start-up: accepted (interface 0x%X)", interfaceVersion);
    report.Line(accepted);

    int moduleVersion = 0;
    if (host.Callbacks().OnHostRequest(kRequestInterfaceVersion, &moduleVersion, sizeof moduleVersion)) {
        char text[64];
        snprintf(text, sizeof text, "Module interface version: 0x%X", moduleVersion);
        report.Line(text);
    }
    report.Line("Message templates: " + std::to_string(templates) + " files in VantrelTemplates");
    report.Line("Settings loaded from " + iniName + ": " + std::to_string(settingsBefore.size()) + " sections, " +
                std::to_string(CountKeys(settingsBefore)) + " keys");
    for (const HostMessageLine& line : sim.MessageWindow()) report.Line("Message window: " + line.text);
    size_t messagesShown = sim.MessageWindow().size();
    report.Line("Command ids registered: " + std::to_string(sim.LiveCommandIds().size()));
    // The menu and the toolbar go to the summary when they differ from what it showed last, so that
    // the steps of the day are not lost among their repeats.
    std::vector<std::string> menusShown;
    auto showMenus = [&]() {
        std::vector<std::string> lines;
        for (const auto& menu : sim.Menus()) {
            lines.push_back("Menu \"" + menu.first + "\":");
            for (const std::string& item : MenuItems(menu.second)) lines.push_back("  " + item);
        }
        const std::vector<std::string> buttons = ToolbarButtons();
        lines.push_back("Toolbar: " + std::to_string(buttons.size()) + " buttons");
        for (const std::string& button : buttons) lines.push_back("  " + button);
        if (lines == menusShown) return;
        for (const std::string& line : lines) report.Line(line);
        menusShown = std::move(lines);
    };
    showMenus();
    // The terminal tells the module its fonts and list metrics, which size the columns of its tables.
    if (host.Callbacks().SetHostAppearance) {
        const HOST_APPEARANCE look = TerminalAppearance();
        host.Callbacks().SetHostAppearance(&look);
        report.Line("Appearance: list lines of 18 pixels, characters 7 pixels wide");
    }
    host.Callbacks().SubscribeHostData(0);
    if (host.Callbacks().LoadStatusChanges) host.Callbacks().LoadStatusChanges();

    // The day: each step is "<verb> <arguments>" in section [Day], keys Step1, Step2, ... in order.
    PLUGIN_CALLBACK_TABLE& cb = host.Callbacks();
    g_forwardTo = &cb;
    g_mainFrameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(sim.MainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForwardingFrameProc)));
    std::vector<std::string> closingLines;  // the close-positions dialog's rows, for the summary
    std::vector<std::string> rolloverLines;  // the position rollover dialog as filled, for the summary
    std::vector<std::string> fxRolloverLines;  // the FX rollover dialog as shown and filled
    size_t fxRolloverBoxes = 0;                // the message boxes before it opened
    size_t closingLogRows = 0;              // rows of the closing log read back after "Execute"
    // The closing step's execution: where the terminal's transactions of the step begin, its answers.
    size_t closingSentFrom = 0;
    bool closingExecuted = false;
    std::deque<int> closingReplies, closingKillReplies;
    for (int n = 1;; ++n) {
        const std::string step = ReadBook(book, "Day", ("Step" + std::to_string(n)).c_str(), "");
        if (step.empty()) break;
        const size_t space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string args = space == std::string::npos ? std::string() : step.substr(space + 1);
        report.Line("Step " + std::to_string(n) + ": " + step);
        bool showState = false;
        if (verb == "connect" || verb == "disconnect") {
            sim.Market().connected = verb == "connect";
            cb.OnHostEvent(verb == "connect" ? 1 : 2, nullptr, nullptr, nullptr);
            showState = true;
        } else if (verb == "pass" && args.empty()) {
            report.Line("  " + std::to_string(host.RunMarginalPass()) + " client rows reported");
        } else if (verb == "price") {
            SetPrices(sim.Market(), args);
        } else if (verb == "pass") {
            // A marginal-calculation pass over the listed client rows.
            cb.OnHostEvent(16, nullptr, nullptr, nullptr);
            int argument = 0;
            for (const std::string& row : SplitText(args, ',')) {
                if (row.empty()) continue;
                HOST_CLIENT_RECORD record = ClientRecord(row);
                cb.OnHostEvent(32, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(argument++)), nullptr);
            }
            cb.OnHostEvent(17, nullptr, nullptr, nullptr);
        } else if (verb == "event") {
            const std::vector<std::string> f = SplitText(args, ' ');
            auto arg = [&](size_t i) { return reinterpret_cast<void*>(static_cast<INT_PTR>(i < f.size() ? atoi(f[i].c_str()) : 0)); };
            cb.OnHostEvent(atoi(f[0].c_str()), arg(1), arg(2), arg(3));
            showState = true;
        } else if (verb == "menu" || verb == "toolbar") {
            // The user clicks the menu item (by position) or the toolbar button (by position).
            int id = 0;
            std::string text;
            const int position = atoi(args.c_str());
            if (verb == "menu" && !sim.Menus().empty()) {
                HMENU menu = sim.Menus().begin()->second;
                id = static_cast<int>(GetMenuItemID(menu, position));
                char buffer[256] = {};
                GetMenuStringA(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
                text = buffer;
            } else if (verb == "toolbar" && !sim.ToolbarBands().empty()) {
                HWND toolbar = sim.ToolbarBands().begin()->second.toolbar;
                TBBUTTON button = {};
                SendMessageA(toolbar, TB_GETBUTTON, position, reinterpret_cast<LPARAM>(&button));
                id = button.idCommand;
                char buffer[256] = {};
                SendMessageA(toolbar, TB_GETBUTTONTEXTA, id, reinterpret_cast<LPARAM>(buffer));
                text = buffer;
            }
            auto state = sim.CommandStates().find(id);
            if (id <= 0 || (state != sim.CommandStates().end() && !state->second)) {
                report.Line("  \"" + text + "\" is disabled: nothing happens");
            } else {
                const int handled = verb == "menu" ? cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id, 0)
                                                   : cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id,
                                                                        reinterpret_cast<LPARAM>(sim.MainWindow()));
                report.Line("  \"" + text + "\": " + (handled ? "done" : "not handled"));
            }
            showState = true;
        } else if (verb == "select") {
            // The rows the user selected in the terminal's client table.
            sim.Script().selectionDelivered = true;
            sim.Script().selection.clear();
            for (const std::string& row : SplitText(args, ',')) {
                if (!row.empty()) sim.Script().selection.push_back(ClientRecord(row));
            }
        } else if (verb == "contextmenu") {
            HMENU menu = CreatePopupMenu();
            AppendMenuA(menu, MF_STRING, 1, "Copy");
            cb.AddTableContextMenu(atoi(args.c_str()), menu);
            report.Line("  Context menu:");
            for (const std::string& item : MenuItems(menu)) report.Line("    " + item);
            DestroyMenu(menu);
        } else if (verb == "click") {
            // The client-table context entry at that position, as the user would pick it.
            ClickTableContextEntry(sim, cb, report, atoi(args.c_str()));
        } else if (verb == "closepositions") {
            RunClosingStep(sim, cb, report, SplitText(args, ' '));
        } else if (verb == "wait") {
            WaitSeconds(atoi(args.c_str()));
        } else if (verb == "tick") {
            cb.OnTick(nullptr, nullptr);
        } else if (verb == "prices") {
            cb.OnPricesRequest();
        } else if (verb == "quickcommands") {
            QUICK_COMMANDS_RECORD record = {};
            cb.OnHostRequest(17235, reinterpret_cast<int*>(&record), sizeof record);
            report.Line("  Quick commands of \"" + std::string(record.caption ? record.caption : "") + "\":");
            for (int64_t i = 0; i < record.count; ++i) report.Line("    " + std::string(record.entries[i].text));
        } else if (verb == "sheet") {
            RunSheetStep(sim, cb, report, args, out);
            showState = true;
        } else if (verb == "settings") {
            // The module's settings are opened and the host's settings file changes ("section/key=value;...").
            char request[24] = {};
            cb.OnHostRequest(17232, reinterpret_cast<int*>(request), sizeof request);
            for (const std::string& change : SplitText(args, ';')) {
                const size_t slash = change.find('/');
                const size_t equals = change.find('=');
                if (slash == std::string::npos || equals == std::string::npos) continue;
                WritePrivateProfileStringA(change.substr(0, slash).c_str(), change.substr(slash + 1, equals - slash - 1).c_str(),
                                           change.substr(equals + 1).c_str(), iniPath.c_str());
            }
            cb.OnSettingsFileChanged();
            showState = true;
        } else if (verb == "until") {
            // Waits, with the terminal's messages running, until the schedule's window has opened
            // ("until open") or closed ("until close"), a second past the edge.
            const DWORD deadline = args == "close" ? scheduleClose : scheduleOpen;
            if (deadline) {
                const int left = static_cast<int>(deadline - GetTickCount());
                if (left > 0) WaitMilliseconds(left);
            } else {
                report.Line("  no schedule window in the book");
            }
        } else if (verb == "dialog") {
            // The user answers the next dialog the module shows with OK or Cancel.
            const int button = args == "cancel" ? IDCANCEL : IDOK;
            sim.Script().modalActions.push_back([button](HWND dialog) {
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
            });
        } else if (verb == "closing") {
            // The next dialog is the close-positions dialog: the risk manager calculates, edits one
            // quantity, removes one order and cancels; the rows go to the summary after the step.
            // "closing execute REPLIES KILL-REPLIES": then "Execute", with the terminal's answers to the
            // closing orders and to the kills in that order (3 done, 2 4 5 6 8 14 rejected, -1 no answer).
            closingLines.clear();
            const std::vector<std::string> f = SplitText(args, ' ');
            const bool execute = !f.empty() && f[0] == "execute";
            SimClosingAnswers& answers = sim.Script().closingAnswers;
            answers.orderReplies.clear();
            answers.killReplies.clear();
            for (size_t k = 1; execute && k < 3 && k < f.size(); ++k) {
                for (const std::string& status : SplitText(f[k], ',')) {
                    if (!status.empty()) (k == 1 ? answers.orderReplies : answers.killReplies).push_back(atoi(status.c_str()));
                }
            }
            closingReplies = answers.orderReplies;
            closingKillReplies = answers.killReplies;
            answers.answered = sim.Market().sentTransactions.size();
            closingSentFrom = sim.Market().sentTransactions.size();
            closingExecuted = execute;
            sim.Script().modalActions.push_back([&closingLines, execute, &host](HWND dialog) {
                DriveClosePositions(dialog, closingLines, execute, host);
            });
        } else if (verb == "rollover") {
            // The next dialog is the position rollover's run dialog: all clients, REPO, the last trade's
            // price, the settings' donors, then OK; what it showed goes to the summary at once.
            // "rollover CODE" chooses the partner firm of that code.
            rolloverLines.clear();
            sim.Script().modalActions.push_back(
                [&rolloverLines, args](HWND dialog) { DriveMovePositions(dialog, rolloverLines, args); });
        } else if (verb == "fxmarket") {
            // The terminal's currency market opens: the FX rollover's classes, swaps, accounts and clients.
            const std::vector<std::string> clients = LoadFxMarket(book, sim.Market());
            std::string names;
            for (const std::string& client : clients) names += (names.empty() ? "" : ", ") + client;
            report.Line("  The currency market opens: classes " + ReadBook(book, "Market", "FxClasses", "") + "; clients " + names);
            for (const SimMoneyPosition& money : sim.Market().moneyPositions) {
                if (std::find(clients.begin(), clients.end(), money.row.clientCode) == clients.end()) continue;
                const int decimals = sim.Market().CurrencyDecimals(money.row.currency);
                char text[160];
                snprintf(text, sizeof text, "    %s: %s %.*f", money.row.clientCode, money.row.currency, decimals,
                         money.row.values[2] / std::pow(10.0, decimals));
                report.Line(text);
            }
        } else if (verb == "fxrollover") {
            // "fxrollover CURRENCY DONOR ACCOUNT": the next dialog is the FX rollover's; the currency, the
            // donor and its account are chosen, the default values ticked, then OK; what it showed and the
            // message boxes that followed go to the summary with "fxrolloverreport".
            const std::vector<std::string> f = SplitText(args, ' ');
            auto field = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
            fxRolloverLines.clear();
            fxRolloverBoxes = sim.MessageBoxes().size();
            sim.Script().modalActions.push_back([&fxRolloverLines, currency = field(0), donor = field(1),
                                                 account = field(2)](HWND dialog) {
                DriveFxRollover(dialog, currency, donor, account, fxRolloverLines);
            });
        } else if (verb == "fxrolloverreport") {
            if (fxRolloverLines.empty()) report.Line("  the FX rollover dialog did not open");
            for (const std::string& line : fxRolloverLines) report.Line("  " + line);
            for (size_t b = fxRolloverBoxes; b < sim.MessageBoxes().size(); ++b) {
                report.Line("  Message box \"" + sim.MessageBoxes()[b].caption + "\": " + sim.MessageBoxes()[b].text);
            }
        } else if (verb == "rolloverreport") {
            if (rolloverLines.empty()) report.Line("  the position rollover dialog did not open");
            for (const std::string& line : rolloverLines) report.Line("  " + line);
        } else if (verb == "marginrollover") {
            // "marginrollover N ID=VALUE;...": the user picks the menu item at position N ("Margin
            // positions rollover..."); the launch dialog's controls as shown go to the summary, the edits
            // given are typed in, the controls as confirmed follow, then "Yes".
            const size_t space = args.find(' ');
            const int position = atoi(args.substr(0, space).c_str());
            const std::string edits = space == std::string::npos ? std::string() : args.substr(space + 1);
            std::vector<std::string> shown, confirmed;
            sim.Script().modalActions.push_back([&shown, &confirmed, edits](HWND dialog) {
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
            HMENU menu = sim.Menus().empty() ? nullptr : sim.Menus().begin()->second;
            const int id = menu ? static_cast<int>(GetMenuItemID(menu, position)) : 0;
            char text[256] = {};
            if (menu) GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
            auto state = sim.CommandStates().find(id);
            if (id <= 0 || (state != sim.CommandStates().end() && !state->second)) {
                report.Line(std::string("  \"") + text + "\" is disabled: nothing happens");
                sim.Script().modalActions.clear();
            } else {
                cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id, 0);
                report.Line(std::string("  \"") + text + "\": the launch dialog " + (shown.empty() ? "did not open" : "as shown:"));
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
            showState = true;
        } else if (verb == "closingreport") {
            if (closingLines.empty()) report.Line("  the close-positions dialog did not open");
            for (const std::string& line : closingLines) report.Line("  " + line);
            if (closingExecuted) ReportTransactions(report, closingSentFrom, closingReplies, closingKillReplies);
            if (closingExecuted && databaseReady) {
                // The portfolios of the clients to close, logged before the orders went out.
                const std::vector<std::string> rows = DatabaseRows(databaseDsn, closingLogTable, 1);
                closingLogRows = rows.size();
                report.Line("  Database table " + closingLogTable + ": " + std::to_string(rows.size()) +
                            " rows (date | time | client | firm | kind | assets | initial margin | minimal margin)");
                for (const std::string& row : rows) report.Line("    " + row);
            } else if (closingExecuted) {
                report.Line("  The closing log's database is not set up (no ODBCINI, data source or SQLite driver)");
            }
        } else if (verb == "margintable") {
            RunMarginTableStep(sim, host, report);
        } else if (verb == "columns") {
            // "columns W[.L]|C,C,...": list L (from 1, left to right; 1 when not given) of the W-th module
            // window (from 1) in the order of their titles, only its columns at positions C (0 the first),
            // e.g. those past what "windows" lists.
            const size_t bar = args.find('|');
            const std::string where = args.substr(0, bar);
            const size_t dot = where.find('.');
            const size_t window = static_cast<size_t>(atoi(where.c_str()));
            const size_t listNumber = dot == std::string::npos ? 1 : static_cast<size_t>(atoi(where.c_str() + dot + 1));
            std::vector<int> columns;
            for (const std::string& c : SplitText(bar == std::string::npos ? std::string() : args.substr(bar + 1), ',')) {
                columns.push_back(atoi(c.c_str()));
            }
            std::vector<ShownWindow> windows = ModuleWindows(sim.MdiClient());
            std::stable_sort(windows.begin(), windows.end(),
                             [](const ShownWindow& a, const ShownWindow& b) { return a.title < b.title; });
            if (window < 1 || window > windows.size() || listNumber < 1 || listNumber > windows[window - 1].lists.size()) {
                report.Line("  no such module window or list: " + where);
            } else {
                const ShownWindow& shown = windows[window - 1];
                const std::vector<std::string> lines = ListColumns(shown.lists[listNumber - 1], columns);
                const std::string caption = shown.captions[listNumber - 1];
                report.Line("  \"" + shown.title + "\"" + (caption.empty() ? "" : ", \"" + caption + "\"") + ": " +
                            std::to_string(lines.empty() ? 0 : lines.size() - 1) + " rows");
                for (const std::string& line : lines) report.Line("    " + line);
            }
        } else if (verb == "orderstable") {
            RunOrdersTableStep(sim, host, report, args, out);
        } else if (verb == "windows") {
            // The module's windows as the user sees them; "windows picture NAME" also saves each as NAME-n.png.
            const std::vector<ShownWindow> windows = ModuleWindows(sim.MdiClient());
            report.Line("  Module windows open: " + std::to_string(windows.size()));
            int n = 0;
            for (const ShownWindow& shown : windows) {
                if (shown.lists.size() > 1) {
                    // A window of several lists: each under its caption.
                    report.Line("  \"" + shown.title + "\": " + std::to_string(shown.lists.size()) + " lists");
                    for (size_t i = 0; i < shown.lists.size(); ++i) {
                        const std::vector<std::string> lines = ListLines(shown.lists[i], 18);
                        report.Line("    \"" + shown.captions[i] + "\": " +
                                    std::to_string(lines.empty() ? 0 : lines.size() - 1) + " rows");
                        for (const std::string& line : lines) report.Line("      " + line);
                    }
                } else {
                    const std::vector<std::string> lines = ListLines(shown.list, 13);
                    report.Line("  \"" + shown.title + "\": " +
                                std::to_string(lines.empty() ? 0 : lines.size() - 1) + " rows");
                    for (const std::string& line : lines) report.Line("    " + line);
                }
                if (args.compare(0, 8, "picture ") == 0) {
                    // The terminal on the screen, the window filling its MDI client, painted.
                    ShowWindow(sim.MainWindow(), SW_SHOWNORMAL);
                    SetWindowPos(sim.MainWindow(), HWND_TOP, 0, 0, 1000, 500, SWP_SHOWWINDOW);
                    ShowWindow(shown.frame, SW_SHOW);
                    SendMessageA(sim.MdiClient(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(shown.frame), 0);
                    RedrawWindow(sim.MainWindow(), nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
                    WaitSeconds(1);
                    const std::string name = args.substr(8) + "-" + std::to_string(++n) + ".png";
                    const bool saved = SaveWindowPicture(shown.frame, out + "\\" + name);
                    report.Line(std::string("    picture: ") + (saved ? name : "could not be taken"));
                }
            }
        } else {
            report.Line("  unknown step");
        }
        for (; messagesShown < sim.MessageWindow().size(); ++messagesShown) {
            report.Line("  Message window: " + sim.MessageWindow()[messagesShown].text);
        }
        if (showState) showMenus();
    }

    SetWindowLongPtrA(sim.MainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainFrameProc));
    g_forwardTo = nullptr;
    const bool shutDown = host.Shutdown();
    report.Line(std::string("Shut-down: ") + (shutDown ? "done" : "refused"));
    const std::vector<std::string> changed = ChangedKeys(settingsBefore, ReadIniContent(iniPath));
    if (changed.empty()) {
        report.Line("Settings file after shut-down: every key unchanged");
    } else {
        report.Line("Settings file after shut-down: " + std::to_string(changed.size()) + " keys changed:");
        for (const std::string& key : changed) report.Line("  " + key);
    }
    // What the close-positions dialog remembers for its next opening.
    for (const char* key : {"ClosePosLastCriticFundsLevel", "ClosePosLastDangerFundsLevel", "ClosePosLastClosingMarginLevel",
                            "ClosePosLastRestrictionMarginLevel", "ClosePosLastFutParam"}) {
        char value[256] = {};
        GetPrivateProfileStringA("Vantrel2", key, "", value, sizeof value, iniPath.c_str());
        report.Line(std::string("Remembered closing value ") + key + "=" + value);
    }
    report.Line("Menus left in the terminal: " + std::to_string(sim.Menus().size()) +
                ", command ids left: " + std::to_string(sim.LiveCommandIds().size()) +
                ", toolbar bands left: " + std::to_string(sim.ToolbarBands().size()));
    host.Unload();

    bool readable = false;
    const std::vector<std::string> changes = JournalLines(journal, &readable);
    CopyFileA(journal.c_str(), (out + "\\Vantrel.dat").c_str(), FALSE);
    report.Line(readable ? "Status changes of the day (journal Vantrel.dat): " + std::to_string(changes.size())
                         : std::string("Status-change journal: not written"));
    for (const std::string& line : changes) report.Line("  " + line);
    // A restart reads the journal back and writes it again at its shut-down.
    if (readable && host.Load(library, &error) && host.StartEx(iniPath, interfaceVersion).result) {
        if (host.Callbacks().LoadStatusChanges) host.Callbacks().LoadStatusChanges();
        host.Shutdown();
        host.Unload();
        bool again = false;
        const std::vector<std::string> kept = JournalLines(journal, &again);
        report.Line("After a restart the journal holds " + std::to_string(kept.size()) + " status changes" +
                    (kept == changes ? ", the same as before" : ", NOT the same as before"));
    }
    const std::vector<HostCall> traderMessages = sim.CallsTo(host_entry::SendUserMessage);
    report.Line("Trader messages: " + std::to_string(traderMessages.size()));
    for (const HostCall& call : traderMessages) {
        const std::string shown = call.args.substr(0, call.args.find('\n'));
        report.Line("  " + shown + (shown.size() < call.args.size() ? " ..." : ""));
    }
    const std::vector<std::string> mails = FilesIn(outbox, "*.eml");
    report.Line("E-mails in the outbox: " + std::to_string(mails.size()));
    for (const std::string& name : mails) {
        report.Line("  " + name + ": " + MailHeader(outbox + "\\" + name, "To: ") + "; " +
                    MailHeader(outbox + "\\" + name, "Subject: "));
    }
    const std::vector<std::string> uidFiles = FilesIn(uidFolder, "*.txt");
    report.Line("UID message files: " + std::to_string(uidFiles.size()));
    for (const std::string& name : uidFiles) report.Line("  " + name);
    // What a fresh machine must show: every library the module asked the terminal for was there, and the
    // closing log reached its database.
    report.Line("Libraries the terminal could not load: " + std::to_string(sim.LibraryFailures().size()));
    for (const std::string& text : sim.LibraryFailures()) report.Line("  " + text);
    report.Line("Closing-log rows in the database: " + std::to_string(closingLogRows));
    // The notices of the passes after the sheet switched the margin-call log on, read back.
    if (databaseReady) {
        const std::vector<std::string> notices = MarginCallRows(databaseDsn, marginCallTable, 1);
        report.Line("Margin-call notices in database table " + marginCallTable + ": " + std::to_string(notices.size()) +
                    " (date | time | kind | client | firm | subject)");
        for (const std::string& row : notices) report.Line("  " + row);
    }
    report.Line("Outputs are in " + out);
    return 0;
}
