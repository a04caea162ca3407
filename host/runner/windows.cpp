// The module's windows in the terminal, and the waits that let the terminal's messages run.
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
#include <set>
#include <string>
#include <vector>

#include "hostsim.h"
#include "listctl_control.h"
#include "platform/vovuv.h"

namespace runner {

void WaitMilliseconds(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    while (static_cast<int>(end - GetTickCount()) > 0) {
        test_support::PumpMessages();
        Sleep(20);
    }
}

void WaitForQuietMessageWindow(const HostSim& sim, int quietMilliseconds, int boundMilliseconds) {
    const DWORD start = GetTickCount();
    DWORD lastChange = start;
    size_t lines = sim.MessageWindowCopy().size();
    for (DWORD now = start; static_cast<int>(now - lastChange) < quietMilliseconds &&
                            static_cast<int>(now - start) < boundMilliseconds;
         now = GetTickCount()) {
        test_support::PumpMessages();
        Sleep(20);
        const size_t nowLines = sim.MessageWindowCopy().size();
        if (nowLines != lines) {
            lines = nowLines;
            lastChange = GetTickCount();
        }
    }
}

namespace {

BOOL CALLBACK AddList(HWND window, LPARAM lists) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "MultiList") == 0) reinterpret_cast<std::vector<HWND>*>(lists)->push_back(window);
    return TRUE;
}

// Every list inside the frame, left to right, and the "Static" caption beside each in its parent.
void CollectLists(HWND frame, ShownWindow& shown) {
    EnumChildWindows(frame, AddList, reinterpret_cast<LPARAM>(&shown.lists));
    auto left = [](HWND w) {
        RECT r = {};
        GetWindowRect(w, &r);
        return r.left;
    };
    std::stable_sort(shown.lists.begin(), shown.lists.end(), [&](HWND a, HWND b) { return left(a) < left(b); });
    for (HWND list : shown.lists) {
        HWND caption = FindWindowExA(GetParent(list), nullptr, "Static", nullptr);
        shown.captions.push_back(caption ? WindowText(caption) : std::string());
    }
}

}  // namespace

std::vector<ShownWindow> ModuleWindows(HWND mdiClient) {
    std::vector<ShownWindow> windows;
    for (HWND child = GetWindow(mdiClient, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (strcmp(name, "HostWindow") != 0) continue;
        ShownWindow shown{child, FindWindowExA(child, nullptr, "MultiList", nullptr), std::string(), {}, {}};
        if (!shown.list) {
            // The list may sit one level down, in the module's own window.
            for (HWND inner = GetWindow(child, GW_CHILD); inner && !shown.list; inner = GetWindow(inner, GW_HWNDNEXT)) {
                shown.list = FindWindowExA(inner, nullptr, "MultiList", nullptr);
            }
        }
        char title[256] = {};
        GetWindowTextA(child, title, sizeof title);
        shown.title = title;
        NoteModuleText("window title", title);
        CollectLists(child, shown);
        for (const std::string& caption : shown.captions) NoteModuleText("list caption", caption);
        // The module's dialog inside the frame, one level down in its own window or straight in it.
        if (shown.lists.empty()) {
            shown.fields = FindWindowExA(child, nullptr, "#32770", nullptr);
            for (HWND inner = GetWindow(child, GW_CHILD); inner && !shown.fields; inner = GetWindow(inner, GW_HWNDNEXT)) {
                shown.fields = FindWindowExA(inner, nullptr, "#32770", nullptr);
            }
        }
        windows.push_back(shown);
    }
    return windows;
}

// The lines of a list as the user reads them: the header line first, cells joined by " | ".
std::vector<std::string> ListLines(HWND list, int maxColumns) {
    std::vector<std::string> lines;
    if (!list) return lines;
    const int count = GetNRows(list);
    for (int line = 0; line < count; ++line) {
        std::string text;
        for (int column = 0; column < maxColumns; ++column) {
            char cell[256] = {};
            if (!GetCellText(list, line, column, cell, sizeof cell)) break;
            if (line == 0) NoteModuleText("column", cell);
            if (column) text += " | ";
            text += cell;
        }
        lines.push_back(text);
    }
    return lines;
}


std::vector<std::string> ListColumns(HWND list, const std::vector<int>& columns) {
    std::vector<std::string> lines;
    if (!list) return lines;
    for (int line = 0; line < GetNRows(list); ++line) {
        std::string text;
        for (size_t i = 0; i < columns.size(); ++i) {
            char cell[256] = {};
            GetCellText(list, line, columns[i], cell, sizeof cell);
            text += (i ? " | " : "") + std::string(cell);
        }
        lines.push_back(text);
    }
    return lines;
}

void WaitSeconds(int seconds) { WaitMilliseconds(seconds * 1000); }

std::string WindowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

namespace {

// A typed text on one line of the summary, its line ends and tabs written as the book types them.
std::string EscapedLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\r') line += "\\r";
        else if (c == '\n') line += "\\n";
        else if (c == '\t') line += "\\t";
        else line += c;
    }
    return line;
}

}  // namespace

std::vector<std::string> PageControls(HWND page, bool shownOnly) {
    std::vector<std::string> lines;
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (shownOnly && !(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) continue;
        char className[64] = {};
        GetClassNameA(child, className, sizeof className);
        const std::string text = WindowText(child);
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        std::string line;
        if (_stricmp(className, "Button") == 0) {
            const LONG kind = style & BS_TYPEMASK;
            const bool box = kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_AUTORADIOBUTTON ||
                             kind == BS_RADIOBUTTON;
            const bool checked = SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (box && (style & BS_PUSHLIKE)) {
                line = std::string(checked ? "(pressed) " : "(released) ") + text;
            } else if (box) {
                line = std::string(checked ? "[x] " : "[ ] ") + text;
            } else {
                line = "[" + text + "]";
            }
        } else if (_stricmp(className, "Edit") == 0 || _stricmp(className, "ComboBox") == 0) {
            line = "<" + EscapedLine(text) + ">";
        } else if (_stricmp(className, "MultiList") == 0) {
            // A list of the terminal's: its rows by their first shown column, the selected one marked.
            line = "List:";
            for (int row = 1; row < GetNRows(child); ++row) {
                char cell[256] = {};
                GetCellText(child, row, 1, cell, sizeof cell);
                line += std::string(" ") + (GetSelection(child) == row ? "*" : "") + cell;
            }
        } else if (text.empty()) {
            continue;
        } else {
            line = text;
        }
        if (!IsWindowEnabled(child)) line += " (disabled)";
        lines.push_back(line);
    }
    return lines;
}

bool IsOrdersWindow(const ShownWindow& shown) {
    return shown.lists.size() <= 1 &&
           (shown.title == "\xC7\xE0\xFF\xE2\xEA\xE8 \xED\xE0 \xEF\xE5\xF0\xE5\xED\xEE\xF1 \xEF\xEE\xE7\xE8\xF6\xE8\xE9" ||
            shown.title == "Orders for positions rollover");
}

namespace {

// The file names of the pictures start with the window's kind: the margin rollover window holds two
// lists, the rollover orders window has its title, the status changes window is the other one.
std::string WindowKind(const ShownWindow& shown) {
    if (shown.lists.empty() && shown.fields) return "calculator";
    if (shown.lists.size() > 1) return "margin-rollover";
    if (IsOrdersWindow(shown)) return "rollover-orders";
    return "status-changes";
}

// The terminal on the screen with the window filling its MDI client, its columns widened to their
// texts, wide and high enough for every column and row of its lists (as far as the screen goes), painted.
void ShowWhole(HostSim& sim, const ShownWindow& shown) {
    ShowWindow(sim.MainWindow(), SW_SHOWNORMAL);
    SetWindowPos(sim.MainWindow(), HWND_TOP, 0, 0, 1000, 500, SWP_SHOWWINDOW);
    ShowWindow(shown.frame, SW_SHOW);
    if (shown.lists.empty()) {
        // A window of fields keeps the size its dialog gives it, at the client's corner.
        SendMessageA(sim.MdiClient(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(shown.frame), 0);
        SetWindowPos(shown.frame, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        RedrawWindow(sim.MainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        WaitSeconds(1);
        return;
    }
    SendMessageA(sim.MdiClient(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(shown.frame), 0);
    // Every column as wide as its header and its data, as the user widens a cut one by its divider.
    for (HWND list : shown.lists) {
        for (int column = 0; column < GetNColumns(list); ++column) SimListFitColumn(list, column);
    }
    int shownWidth = 0, neededWidth = 0, shownHeight = 0, neededHeight = 0;
    for (HWND list : shown.lists) {
        RECT client = {};
        GetClientRect(list, &client);
        shownWidth += client.right;
        // The columns' widths, a scroll bar's room, and the rows at the terminal's line height.
        neededWidth += GetXSize(list) + GetSystemMetrics(SM_CXVSCROLL) + 8;
        shownHeight = std::max<int>(shownHeight, client.bottom);
        neededHeight = std::max(neededHeight, (GetNRows(list) + 1) * 18 + GetSystemMetrics(SM_CYHSCROLL) + 8);
    }
    // A list left of another keeps the width it is given, as when the user drags the bar between them.
    // Its pane is the child of the module's window, which fills the frame.
    for (size_t i = 0; i + 1 < shown.lists.size(); ++i) {
        HWND pane = shown.lists[i];
        while (pane && GetParent(pane) && GetParent(GetParent(pane)) != shown.frame) pane = GetParent(pane);
        if (!pane || !GetParent(pane)) continue;
        RECT bounds = {};
        GetWindowRect(pane, &bounds);
        const int paneWidth = GetXSize(shown.lists[i]) + GetSystemMetrics(SM_CXVSCROLL) + 8;
        SetWindowPos(pane, nullptr, 0, 0, paneWidth, bounds.bottom - bounds.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    const int width = std::min(GetSystemMetrics(SM_CXSCREEN), std::max(1000, 1000 + neededWidth - shownWidth));
    const int height = std::min(GetSystemMetrics(SM_CYSCREEN), std::max(360, 500 + neededHeight - shownHeight));
    SetWindowPos(sim.MainWindow(), HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW);
    SendMessageA(sim.MdiClient(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(shown.frame), 0);
    RedrawWindow(sim.MainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    WaitSeconds(1);
}

void ShowRows(Report& report, const ShownWindow& shown) {
    if (shown.lists.empty() && shown.fields) {
        // A window of fields: each as the user reads it, as a settings page's are.
        const std::vector<std::string> fields = PageControls(shown.fields, true);
        report.Line("  \"" + shown.title + "\": " + std::to_string(fields.size()) + " fields");
        for (const std::string& field : fields) report.Line("    " + field);
        return;
    }
    if (shown.lists.size() > 1) {
        // A window of several lists: each under its caption.
        report.Line("  \"" + shown.title + "\": " + std::to_string(shown.lists.size()) + " lists");
        for (size_t i = 0; i < shown.lists.size(); ++i) {
            const std::vector<std::string> lines = ListLines(shown.lists[i], 18);
            report.Line("    \"" + shown.captions[i] + "\": " + std::to_string(lines.empty() ? 0 : lines.size() - 1) + " rows");
            for (const std::string& line : lines) report.Line("      " + line);
        }
        return;
    }
    const std::vector<std::string> lines = ListLines(shown.list, 13);
    report.Line("  \"" + shown.title + "\": " + std::to_string(lines.empty() ? 0 : lines.size() - 1) + " rows");
    for (const std::string& line : lines) report.Line("    " + line);
}

}  // namespace

std::string Day::Picture(HWND window, const std::string& name) {
    const std::string file = name + ".png";
    const std::string path = out + "\\" + file;
    const std::string partial = path + ".partial";
    if (!SaveWindowPicture(window, partial)) {
        DeleteFileA(partial.c_str());
        report.Line("  picture " + file + ": could not be taken");
        return std::string();
    }
    const std::string bytes = ReadBytes(partial);
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictureBytes[i] != bytes) continue;
        DeleteFileA(partial.c_str());
        report.Line("  picture " + file + ": the same as " + pictures[i] + ", not kept twice");
        return std::string();
    }
    if (!MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(partial.c_str());
        report.Line("  picture " + file + ": could not be written");
        return std::string();
    }
    pictures.push_back(file);
    pictureBytes.push_back(bytes);
    report.Line("  picture: " + file);
    return file;
}

// "windows": the module's windows as the user sees them; "windows picture NAME": also a picture of the
// window that NAME starts with the kind of (status-changes, rollover-orders, margin-rollover,
// calculator; the rest tells the moment), as NAME.png.
void PlayWindows(Day& day, const std::string& args) {
    const std::vector<ShownWindow> windows = ModuleWindows(day.sim.MdiClient());
    const std::string picture = args.compare(0, 8, "picture ") == 0 ? args.substr(8) : std::string();
    if (picture.empty()) {
        day.Say("The module's windows as the risk manager sees them");
        day.report.Line("  Module windows open: " + std::to_string(windows.size()));
        for (const ShownWindow& shown : windows) ShowRows(day.report, shown);
        return;
    }
    const ShownWindow* pictured = nullptr;
    for (const ShownWindow& shown : windows) {
        const std::string kind = WindowKind(shown);
        if (picture.find(kind) != std::string::npos) pictured = &shown;
    }
    if (!pictured) {
        day.Say("The risk manager looks for the window of " + picture + ": it is not open");
        return;
    }
    day.Say("The risk manager looks at \"" + pictured->title + "\", pictured as " + picture + ".png");
    ShowRows(day.report, *pictured);
    ShowWhole(day.sim, *pictured);
    day.Picture(pictured->frame, picture);
}

// "columns W[.L]|C,C,...": list L (from 1, left to right; 1 when not given) of the W-th module window
// (from 1) in the order of their titles, only its columns at positions C (0 the first), e.g. those
// past what "windows" lists.
void PlayColumns(Day& day, const std::string& args) {
    const size_t bar = args.find('|');
    const std::string where = args.substr(0, bar);
    const size_t dot = where.find('.');
    const size_t window = static_cast<size_t>(atoi(where.c_str()));
    const size_t listNumber = dot == std::string::npos ? 1 : static_cast<size_t>(atoi(where.c_str() + dot + 1));
    std::vector<int> columns;
    for (const std::string& c : SplitText(bar == std::string::npos ? std::string() : args.substr(bar + 1), ',')) {
        columns.push_back(atoi(c.c_str()));
    }
    std::vector<ShownWindow> windows = ModuleWindows(day.sim.MdiClient());
    std::stable_sort(windows.begin(), windows.end(), [](const ShownWindow& a, const ShownWindow& b) { return a.title < b.title; });
    if (window < 1 || window > windows.size() || listNumber < 1 || listNumber > windows[window - 1].lists.size()) {
        day.Say("The risk manager looks for a window that is not open");
        day.report.Line("  no such module window or list: " + where);
        return;
    }
    const ShownWindow& shown = windows[window - 1];
    const std::vector<std::string> lines = ListColumns(shown.lists[listNumber - 1], columns);
    const std::string caption = shown.captions[listNumber - 1];
    std::string header = lines.empty() ? std::string() : lines.front();
    day.Say("The risk manager reads \"" + shown.title + "\"" + (caption.empty() ? "" : ", \"" + caption + "\"") +
            " in the columns " + header);
    day.report.Line("  " + std::to_string(lines.empty() ? 0 : lines.size() - 1) + " rows");
    for (const std::string& line : lines) day.report.Line("    " + line);
}

// ----- windows that no step scripts

void Day::MeetUnscriptedWindow(HWND window) {
    ++unscriptedWindows;
    const std::vector<std::string> texts = HostSim::ShownTexts(window);
    std::string shown;
    for (size_t i = 1; i < texts.size(); ++i) {
        if (!texts[i].empty()) shown += (shown.empty() ? "" : " | ") + OneLine(texts[i]);
    }
    const std::string who = stepText.empty() ? std::string("The terminal")
                                             : "Step " + std::to_string(step) + " (\"" + stepText + "\")";
    report.Line("  " + who + " meets a window that no step scripts: \"" + OneLine(texts.empty() ? "" : texts[0]) + "\"" +
                (shown.empty() ? "" : ": " + shown));
}

namespace {

Day* g_watchedDay = nullptr;
std::set<HWND> g_metWindows;  // said once, though a cancelled one may still show until its loop ends

BOOL CALLBACK CollectForeignDialog(HWND window, LPARAM found) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") == 0 && IsWindowVisible(window) && !HostSim::RunsModalDialog(window) &&
        g_metWindows.insert(window).second) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

// A thread's timer runs in whatever message loop the thread is in, a system dialog's own among them:
// the dialog is found, said and cancelled from inside its loop.
void CALLBACK CancelForeignDialogs(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_watchedDay) return;
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), CollectForeignDialog, reinterpret_cast<LPARAM>(&found));
    for (HWND window : found) {
        g_watchedDay->MeetUnscriptedWindow(window);
        EndDialog(window, IDCANCEL);
    }
}

}  // namespace

void WatchUnscriptedWindows(Day& day) {
    g_watchedDay = &day;
    day.sim.Script().unscriptedDialog = [&day](HWND dialog) { day.MeetUnscriptedWindow(dialog); };
    constexpr UINT kWatchMilliseconds = 500;
    SetTimer(nullptr, 0, kWatchMilliseconds, CancelForeignDialogs);
}

}  // namespace runner
