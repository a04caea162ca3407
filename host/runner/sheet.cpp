// The module's settings sheet as the risk manager uses it: opened by the module's "Settings..." command
// in the terminal's settings window, its tree shown, controls set page by page, then OK or Cancel.
#include "runner.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace runner {

namespace {

// The menu item of the module's "Settings..." command; 0 when the menu has none.
UINT SettingsCommand(HostSim& sim) {
    for (const auto& entry : sim.Menus()) {
        HMENU menu = entry.second;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[256] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            const std::string item = text;
            if (item == "Settings..." || item == "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8...") {  // "Настройки..."
                return GetMenuItemID(menu, i);
            }
        }
    }
    return 0;
}

bool IsCheckBox(HWND control) {
    char className[32] = {};
    GetClassNameA(control, className, sizeof className);
    const LONG_PTR type = GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK;
    return _stricmp(className, "Button") == 0 &&
           (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// What the user reads for the control: its own caption, or the label in front of an edit.
std::string ControlName(HWND control) {
    if (IsCheckBox(control)) return WindowText(control);
    HWND label = GetWindow(control, GW_HWNDPREV);
    char className[32] = {};
    if (label) GetClassNameA(label, className, sizeof className);
    return _stricmp(className, "Static") == 0 ? WindowText(label) : std::string();
}

}  // namespace

void RunSheetStep(HostSim& sim, PLUGIN_CALLBACK_TABLE& cb, Report& report, const std::string& args) {
    const UINT command = SettingsCommand(sim);
    SimSettingsSheet& sheet = sim.SettingsSheet();
    if (command) cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, command, 0);
    if (!command || !sheet.IsOpen()) {
        report.Line("  the settings window did not open");
        return;
    }
    const std::vector<std::string> tree = sheet.Tree();
    report.Line("  Settings window: " + std::to_string(tree.size()) + " pages");
    for (size_t i = 0; i < tree.size(); ++i) report.Line("    [" + std::to_string(i) + "] " + tree[i]);
    // "PAGE:CONTROL=VALUE;..." then "ok" or "cancel".
    const size_t space = args.rfind(' ');
    const std::string button = space == std::string::npos ? args : args.substr(space + 1);
    const std::string changes = space == std::string::npos ? std::string() : args.substr(0, space);
    for (const std::string& change : SplitText(changes, ';')) {
        const size_t colon = change.find(':');
        const size_t equals = change.find('=');
        if (colon == std::string::npos || equals == std::string::npos || equals < colon) continue;
        const int page = atoi(change.substr(0, colon).c_str());
        const int id = atoi(change.substr(colon + 1, equals - colon - 1).c_str());
        const std::string value = change.substr(equals + 1);
        HWND control = sheet.Control(page, id);
        if (!control) {
            report.Line("  page " + std::to_string(page) + " has no control " + std::to_string(id));
            continue;
        }
        sheet.Show(page);
        if (IsCheckBox(control)) {
            sheet.SetCheck(page, id, value == "1");
        } else {
            sheet.SetText(page, id, value);
        }
        report.Line("  \"" + std::string(sheet.Pages()[page].title) + "\": \"" + ControlName(control) + "\" := " +
                    (IsCheckBox(control) ? (value == "1" ? "ticked" : "unticked") : "\"" + value + "\""));
    }
    if (button == "cancel") {
        sheet.PressCancel();
        report.Line("  Cancel: the settings window closed");
        return;
    }
    const size_t boxes = sim.MessageBoxes().size();
    const int refused = sheet.PressOk();
    if (refused < 0) {
        report.Line("  OK: the settings were accepted and the window closed");
        return;
    }
    report.Line("  OK refused on page \"" + std::string(sheet.Pages()[refused].title) + "\"" +
                (sim.MessageBoxes().size() > boxes ? ": " + sim.MessageBoxes().back().text : std::string()));
    sheet.PressCancel();
}

}  // namespace runner
