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
#include <string>
#include <vector>

#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

PLUGIN_CALLBACK_TABLE* g_forwardTo = nullptr;
WNDPROC g_mainFrameProc = nullptr;
LRESULT CALLBACK ForwardingFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && g_forwardTo && g_forwardTo->OnWindowMessage &&
        g_forwardTo->OnWindowMessage(window, message, wParam, lParam)) {
        return 0;
    }
    return CallWindowProcA(g_mainFrameProc, window, message, wParam, lParam);
}


void WaitMilliseconds(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    while (static_cast<int>(end - GetTickCount()) > 0) {
        test_support::PumpMessages();
        Sleep(20);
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
        CollectLists(child, shown);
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

std::vector<std::string> PageControls(HWND page) {
    std::vector<std::string> lines;
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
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
            line = "<" + text + ">";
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

}  // namespace runner
