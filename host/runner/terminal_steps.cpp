// The terminal's own steps of the day: its connection, the marginal-calculation passes, prices and
// events, the user's clicks on the module's menu, toolbar and the client table, and the waits.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostsim.h"

namespace runner {

void Day::Say(const std::string& sentence) { report.Line("Step " + std::to_string(step) + ": " + sentence); }

bool Day::ControlTakes(HWND control) {
    if (control && IsWindowEnabled(control)) return true;
    std::string name = control ? WindowText(control) : std::string();
    name.erase(std::remove(name.begin(), name.end(), '&'), name.end());
    HWND owner = control ? GetParent(control) : nullptr;
    // A settings page's control is named with its page's window, the sheet.
    while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
    const std::string where = owner ? " in \"" + OneLine(WindowText(owner)) + "\"" : std::string();
    report.Line("  Step " + std::to_string(step) + " (\"" + stepText + "\") asks for " +
                (control ? "\"" + OneLine(name) + "\"" + where + ", which is disabled" : std::string("a control that is not there")) +
                ": the step is refused");
    ++refusedControls;
    return false;
}

bool Day::ClickEnabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (!ControlTakes(control)) return false;
    SendMessageA(control, BM_CLICK, 0, 0);
    return true;
}

namespace {

// The button as its box showed it: the module's own buttons by their text, the system's by their name.
std::string ButtonName(const HostMessageBoxCall& box) {
    for (const auto& own : box.buttons) {
        if (own.first == box.answer) return own.second;
    }
    static const std::pair<int, const char*> kButtons[] = {{IDOK, "OK"},         {IDCANCEL, "Cancel"}, {IDABORT, "Abort"},
                                                           {IDRETRY, "Retry"},   {IDIGNORE, "Ignore"}, {IDYES, "Yes"},
                                                           {IDNO, "No"},         {IDTRYAGAIN, "Try Again"},
                                                           {IDCONTINUE, "Continue"}};
    for (const auto& button : kButtons) {
        if (button.first == box.answer) return button.second;
    }
    return "button " + std::to_string(box.answer);
}

}  // namespace

void Day::ShowMessageBoxes() {
    const std::vector<HostMessageBoxCall>& boxes = sim.MessageBoxes();
    for (; boxesShown < boxes.size(); ++boxesShown) {
        const HostMessageBoxCall& box = boxes[boxesShown];
        report.Line("  Message box \"" + OneLine(box.caption) + "\": " + OneLine(box.text) + " [" + ButtonName(box) + "]");
    }
}

void Day::Arm(const std::string& dialog, std::function<void(HWND)> action) {
    armedDialogs.push_back(dialog);
    sim.Script().modalActions.push_back(std::move(action));
}

int Day::DropUnusedActions() {
    auto& actions = sim.Script().modalActions;
    // The dialogs that opened took the actions from the front, in the order they were armed.
    while (armedDialogs.size() > actions.size()) armedDialogs.pop_front();
    const int dropped = static_cast<int>(actions.size());
    for (int i = 0; i < dropped; ++i) {
        const std::string name = i < static_cast<int>(armedDialogs.size()) ? armedDialogs[i] : std::string("a dialog");
        report.Line("  " + name + " did not open: what the user meant to do in it is dropped");
    }
    actions.clear();
    armedDialogs.clear();
    return dropped;
}

int MenuCommand(HostSim& sim, int position, std::string* text) {
    if (sim.Menus().empty()) return 0;
    HMENU menu = sim.Menus().begin()->second;
    char buffer[256] = {};
    GetMenuStringA(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
    if (text) *text = buffer;
    return static_cast<int>(GetMenuItemID(menu, position));
}

bool CommandEnabled(HostSim& sim, int id) {
    auto state = sim.CommandStates().find(id);
    return id > 0 && (state == sim.CommandStates().end() || state->second);
}

namespace {

// The client codes of "FIRM:CLIENT:CURRENCY:TAG:KIND,..." rows.
std::string ClientCodes(const std::string& rows) {
    std::string codes;
    for (const std::string& row : SplitText(rows, ',')) {
        const std::vector<std::string> f = SplitText(row, ':');
        if (f.size() > 1) codes += (codes.empty() ? "" : ", ") + f[1];
    }
    return codes;
}

// From a connection until the book lets time pass ("wait", "until", "schedule") or the connection ends,
// the module's clock stands at the connection's moment: the steps between take no time in the book, and
// a pass among them comes before the terminal's data have settled however long the machine took for
// them. A pass the book means after the settling follows a wait.
void PlayConnect(Day& day, const std::string&) {
    day.Say("The terminal connects to its server");
    day.sim.HoldModuleClock();
    day.sim.Market().connected = true;
    day.cb.OnHostEvent(kHostEventConnected, nullptr, nullptr, nullptr);
    day.showState = true;
}

void PlayDisconnect(Day& day, const std::string&) {
    day.Say("The terminal loses its server");
    day.sim.ReleaseModuleClock();
    day.sim.Market().connected = false;
    day.cb.OnHostEvent(kHostEventDisconnected, nullptr, nullptr, nullptr);
    day.showState = true;
}

void PlayPass(Day& day, const std::string& args) {
    if (args.empty()) {
        day.Say("The terminal runs a marginal-calculation pass over its margin clients");
        day.report.Line("  " + std::to_string(day.host.RunMarginalPass()) + " client rows reported");
        return;
    }
    day.Say("The terminal runs a marginal-calculation pass over " + ClientCodes(args));
    day.cb.OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
    int argument = 0;
    for (const std::string& row : SplitText(args, ',')) {
        if (row.empty()) continue;
        HOST_CLIENT_RECORD record = ClientRecord(row);
        day.cb.OnHostEvent(kHostEventMarginalRow, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(argument++)), nullptr);
    }
    day.cb.OnHostEvent(kHostEventPassStopped, nullptr, nullptr, nullptr);
}

void PlayPrice(Day& day, const std::string& args) {
    std::string prices = args;
    for (char& c : prices) {
        if (c == '=') c = ' ';
    }
    day.Say("Prices move: " + prices);
    SetPrices(day.sim.Market(), args);
}

void PlayEvent(Day& day, const std::string& args) {
    const std::vector<std::string> f = SplitText(args, ' ');
    auto arg = [&](size_t i) { return reinterpret_cast<void*>(static_cast<INT_PTR>(i < f.size() ? atoi(f[i].c_str()) : 0)); };
    // The market event tells the module that a market of the terminal opened (1) or closed (0).
    const int code = f.empty() ? 0 : atoi(f[0].c_str());
    if (f.size() > 2 && code == kHostEventMarketSwitched) {
        day.Say(std::string("The terminal's ") + (f[1] == "1024" ? "derivatives market" : "market " + f[1]) +
                (atoi(f[2].c_str()) ? " opens" : " closes"));
    } else {
        day.Say("The terminal sends the module event " + args);
    }
    day.cb.OnHostEvent(code, arg(1), arg(2), arg(3));
    day.showState = true;
}

// The user clicks the menu item or the toolbar button at that position.
void ClickCommand(Day& day, bool toolbar, int position) {
    int id = 0;
    std::string text;
    if (!toolbar) {
        id = MenuCommand(day.sim, position, &text);
    } else if (!day.sim.ToolbarBands().empty()) {
        HWND bar = day.sim.ToolbarBands().begin()->second.toolbar;
        TBBUTTON button = {};
        SendMessageA(bar, TB_GETBUTTON, position, reinterpret_cast<LPARAM>(&button));
        id = button.idCommand;
        char buffer[256] = {};
        SendMessageA(bar, TB_GETBUTTONTEXTA, id, reinterpret_cast<LPARAM>(buffer));
        text = buffer;
    }
    day.Say(std::string("The risk manager ") + (toolbar ? "presses \"" + text + "\" on the module's toolbar"
                                                        : "picks \"" + text + "\" in the module's menu"));
    if (!CommandEnabled(day.sim, id)) {
        day.report.Line("  \"" + text + "\" is disabled: nothing happens");
    } else {
        const LPARAM from = toolbar ? reinterpret_cast<LPARAM>(day.sim.MainWindow()) : 0;
        if (!day.cb.OnWindowMessage(day.sim.MainWindow(), WM_COMMAND, id, from)) day.report.Line("  not handled");
    }
    day.showState = true;
}

void PlayMenu(Day& day, const std::string& args) { ClickCommand(day, false, atoi(args.c_str())); }
void PlayToolbar(Day& day, const std::string& args) { ClickCommand(day, true, atoi(args.c_str())); }

void PlaySelect(Day& day, const std::string& args) {
    day.Say("The risk manager selects " + ClientCodes(args) + " in the terminal's client table");
    day.sim.Script().selectionDelivered = true;
    day.sim.Script().selection.clear();
    for (const std::string& row : SplitText(args, ',')) {
        if (!row.empty()) day.sim.Script().selection.push_back(ClientRecord(row));
    }
}

// The context menu whole the first time, then only its entries that changed.
void PlayContextMenu(Day& day, const std::string& args) {
    static std::vector<std::string> shown;
    HMENU menu = CreatePopupMenu();
    // The terminal's own entry, in its language ("Копировать" in code page 1251).
    AppendMenuA(menu, MF_STRING, 1, day.sim.Script().language == LANG_ENGLISH ? "Copy" : "\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xF2\xFC");
    day.cb.AddTableContextMenu(atoi(args.c_str()), menu);
    const std::vector<std::string> items = MenuItems(menu);
    DestroyMenu(menu);
    if (shown.size() != items.size()) {
        day.Say("The risk manager opens the context menu of the terminal's client table; the module's entries:");
        for (const std::string& item : items) day.report.Line("    " + item);
    } else {
        day.Say("The risk manager opens the context menu of the terminal's client table again; what changed in it:");
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] != shown[i]) day.report.Line("    now: " + items[i] + " (was: " + shown[i] + ")");
        }
    }
    shown = items;
}

// "trade CLIENT:ACCOUNT:CLASS:SECURITY:B|S:LOTS:PRICE": the client's own order, placed without the module
// (from its own terminal, in the evening session), filled by the exchange and booked by the terminal to
// the client's positions; the client's positions and money in the firm afterwards.
void PlayTrade(Day& day, const std::string& args) {
    const std::vector<std::string> f = SplitText(args, ':');
    auto field = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
    const std::string client = field(0);
    const bool sell = field(4) == "S";
    HostMarket& market = day.sim.Market();
    const std::string firm = market.FirmOfClient(client, ReadBook(day.book, "Market", "Firm", ""));
    day.Say(client + (sell ? " sells " : " buys ") + field(5) + " lots of " + field(3) + " (" + field(2) + ") at " +
            field(6) + " from its own terminal; the exchange fills the order and the terminal books the trade");
    if (!market.BookClientTrade(firm, client, field(1), field(2), field(3), sell, atof(field(5).c_str()),
                                atof(field(6).c_str()))) {
        day.report.Line("  the terminal could not book it: no such security, client or quantity");
        return;
    }
    std::string held;
    for (const SimDepoPosition& p : market.depoPositions) {
        if (p.firm != firm || client != p.row.clientCode) continue;
        char text[96];
        snprintf(text, sizeof text, "%s%s %g on %s", held.empty() ? "" : ", ", p.row.secCode, p.row.values[2],
                 p.row.tradeAccount);
        held += text;
    }
    for (const SimMoneyPosition& m : market.moneyPositions) {
        if (m.firm != firm || client != m.row.clientCode) continue;
        const int decimals = market.CurrencyDecimals(m.row.currency);
        char text[96];
        snprintf(text, sizeof text, "%s%s %.*f", held.empty() ? "" : ", ", m.row.currency, decimals,
                 m.row.values[2] / std::pow(10.0, decimals));
        held += text;
    }
    day.report.Line("  " + client + " now holds " + held);
}

void PlayWait(Day& day, const std::string& args) {
    day.Say(args + (args == "1" ? " second passes" : " seconds pass"));
    day.sim.ReleaseModuleClock();
    StepClockWaits(atoi(args.c_str()) * 1000);
    WaitSeconds(atoi(args.c_str()));
}

// The terminal's process ends where it stands, as when the system kills it: the module is not shut
// down, and what it wrote so far is all that is left. The journal beside the terminal's program is
// shown as that moment leaves it.
void PlayDie(Day& day, const std::string&) {
    day.Say("The terminal's process is killed: no shut-down");
    bool readable = false;
    const std::vector<std::string> changes = JournalLines(ExeFolder() + "\\Vantrel.dat", &readable);
    day.report.Line(readable ? "  The journal Vantrel.dat holds " + std::to_string(changes.size()) + " status changes"
                             : std::string("  No journal Vantrel.dat beside the terminal's program"));
    for (const std::string& line : changes) day.report.Line("    " + line);
    // The passes since the journal was last written whole lie in the module's log of appends beside it,
    // which only the module reads.
    WIN32_FILE_ATTRIBUTE_DATA log = {};
    if (GetFileAttributesExA((ExeFolder() + "\\Vantrel.dat.log").c_str(), GetFileExInfoStandard, &log)) {
        const unsigned long long bytes = (static_cast<unsigned long long>(log.nFileSizeHigh) << 32) | log.nFileSizeLow;
        day.report.Line("  The module's log of appends Vantrel.dat.log: " + std::to_string(bytes) + " bytes");
    }
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), kKilledExitCode);
}

void PlayTick(Day& day, const std::string&) {
    day.Say("The terminal's timer ticks");
    day.cb.OnTick(nullptr, nullptr);
}

void PlayPrices(Day& day, const std::string&) {
    day.Say("The terminal asks the module for its prices");
    day.cb.OnPricesRequest();
}

void PlayQuickCommands(Day& day, const std::string&) {
    QUICK_COMMANDS_RECORD record = {};
    day.cb.OnHostRequest(kRequestQuickCommands, reinterpret_cast<int*>(&record), sizeof record);
    day.Say("The terminal asks the module for its quick commands: \"" + std::string(record.caption ? record.caption : "") + "\"");
    for (int64_t i = 0; i < record.count; ++i) day.report.Line("    " + std::string(record.entries[i].text));
}

// The module's settings are opened and the terminal's settings file changes ("section/key=value;...").
void PlaySettings(Day& day, const std::string& args) {
    std::string changes = args;
    for (char& c : changes) {
        if (c == ';') c = ',';
    }
    day.Say("The terminal's settings change (" + changes + ") and it tells the module");
    // The module compares the file with what it held when the settings window opened: the window opens
    // as the terminal opens it, with its page area, and closes once the module has heard of the change.
    SimSettingsSheet& sheet = day.sim.SettingsSheet();
    sheet.Open(&day.cb);
    for (const std::string& change : SplitText(args, ';')) {
        const size_t slash = change.find('/');
        const size_t equals = change.find('=');
        if (slash == std::string::npos || equals == std::string::npos) continue;
        WriteSettingsKey(day.iniPath, change.substr(0, slash), change.substr(slash + 1, equals - slash - 1), change.substr(equals + 1));
    }
    day.cb.OnSettingsFileChanged();
    sheet.PressCancel();
    day.showState = true;
    // Told that the file changed, the module reads the terminal's own options again, no more: its own
    // keys are what its settings pages hold, which a "sheet" step changes.
    for (const std::string& change : SplitText(args, ';')) {
        const std::string section = change.substr(0, change.find('/'));
        if (change.find('/') == std::string::npos || _stricmp(section.c_str(), "general") == 0 ||
            _stricmp(section.c_str(), "transactions") == 0) {
            continue;
        }
        day.report.Line("  [" + section + "] " + change.substr(section.size() + 1) +
                        ": a key of the module's own, which it does not read again when the terminal's file changes; "
                        "it keeps the value its settings pages hold (a \"sheet\" step changes it)");
    }
}

// "schedule PAGE IN LENGTH": on the settings page at that position of the tree ("Sending margin calls")
// the risk manager gives "Margin Call" mode's schedule a window opening IN seconds from now and lasting
// LENGTH seconds, then, after a pause of a few seconds, the rest of the day (up to a minute before the
// window), and presses OK; "until open" and "until close" wait for the first window's edges. The window
// is placed from the step's own time, so that the day meets both edges however long it took to get
// here; the rest of the day keeps the mode going on with each later connection.
// The times are typed before OK, and on a busy machine the settings window can take longer than the
// lead: the day would then meet the opening before its next step. So a window the settings took
// is given again with twice the lead until it is still ahead when the settings window has closed.
void PlaySchedule(Day& day, const std::string& args) {
    const std::vector<std::string> f = SplitText(args, ' ');
    const int in = f.size() > 1 ? atoi(f[1].c_str()) : 0;
    const int length = f.size() > 2 ? atoi(f[2].c_str()) : 0;
    // The window is given by the time of day now, which the module's clock must then show.
    day.sim.ReleaseModuleClock();
    constexpr int kPause = 3;
    // What the next step needs before the opening (a tick of the terminal's timer), with the second the
    // typed times of day may lose to rounding.
    constexpr int kAheadMilliseconds = 3000;
    constexpr int kMaxLead = 600;
    for (int lead = in;; lead *= 2) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        const int seconds = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
        auto clock = [seconds](int offset) {
            const int t = ((seconds + offset) % 86400 + 86400) % 86400;
            char text[16];
            snprintf(text, sizeof text, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
            return std::string(text);
        };
        const DWORD ticks = GetTickCount();
        day.scheduleOpen = ticks + static_cast<DWORD>(lead + 1) * 1000;
        day.scheduleClose = ticks + static_cast<DWORD>(lead + length + 1) * 1000;
        // The rest of the day never takes in the moment the window is given.
        const std::string windows = clock(lead) + " - " + clock(lead + length) + ", " + clock(lead + length + kPause + 1) +
                                    " - " + clock(std::min(lead - 60, -1));
        // No picture of the page, whose clock times change with every run.
        const bool saved = PlaySheetAccepted(day, (f.empty() ? std::string("1") : f[0]) + "|1558=" + windows + ";picture=");
        if (!saved || static_cast<int>(day.scheduleOpen - GetTickCount()) > kAheadMilliseconds || lead <= 0 ||
            lead * 2 > kMaxLead) {
            return;
        }
        day.report.Line("  The settings window closed too near the schedule's opening: the risk manager gives the window "
                        "again, " + std::to_string(lead * 2) + " seconds from now");
    }
}

// Waits, with the terminal's messages running, until the schedule's window has opened ("until open")
// or closed ("until close"), a second past the edge.
void PlayUntil(Day& day, const std::string& args) {
    day.Say("The day waits until the schedule of \"Margin Call\" mode " + std::string(args == "close" ? "closes" : "opens"));
    day.sim.ReleaseModuleClock();
    const DWORD deadline = args == "close" ? day.scheduleClose : day.scheduleOpen;
    if (!deadline) {
        day.report.Line("  no \"schedule\" step gave the mode a window");
        return;
    }
    const int left = static_cast<int>(deadline - GetTickCount());
    StepClockWaits(left);
    if (left > 0) WaitMilliseconds(left);
}

// The user answers the next dialog the module shows with OK or Cancel.
void PlayDialog(Day& day, const std::string& args) {
    const int button = args == "cancel" ? IDCANCEL : IDOK;
    day.Say(std::string("The risk manager will answer the next dialog with ") + (button == IDOK ? "OK" : "Cancel"));
    day.Arm("The dialog to answer with " + std::string(button == IDOK ? "OK" : "Cancel"), [button](HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    });
}

}  // namespace

const VerbEntry kTerminalVerbs[] = {
    {"connect", PlayConnect, false},
    {"disconnect", PlayDisconnect, false},
    {"pass", PlayPass, false},
    {"price", PlayPrice, false},
    {"event", PlayEvent, false},
    {"menu", PlayMenu, false},
    {"toolbar", PlayToolbar, false},
    {"select", PlaySelect, false},
    {"contextmenu", PlayContextMenu, false},
    {"trade", PlayTrade, false},
    {"wait", PlayWait, false},
    {"tick", PlayTick, false},
    {"prices", PlayPrices, false},
    {"quickcommands", PlayQuickCommands, false},
    {"settings", PlaySettings, false},
    {"schedule", PlaySchedule, false},
    {"until", PlayUntil, false},
    {"dialog", PlayDialog, true},
    {"die", PlayDie, false},
};
const size_t kTerminalVerbCount = sizeof kTerminalVerbs / sizeof kTerminalVerbs[0];

}  // namespace runner
