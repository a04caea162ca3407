// The module's settings sheet as the risk manager uses it: opened by the module's "Settings..." command
// in the terminal's settings window, its tree shown, controls set page by page, then OK or Cancel.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>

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

// What the user reads for the control: its own caption, or the label (or check box) in front of an edit.
std::string ControlName(HWND control) {
    if (IsCheckBox(control)) return WindowText(control);
    HWND label = GetWindow(control, GW_HWNDPREV);
    char className[32] = {};
    if (label) GetClassNameA(label, className, sizeof className);
    return _stricmp(className, "Static") == 0 || (label && IsCheckBox(label)) ? WindowText(label) : std::string();
}

}  // namespace

std::string TypedText(const std::string& written) {
    std::string text;
    for (size_t i = 0; i < written.size(); ++i) {
        const char next = i + 1 < written.size() ? written[i + 1] : '\0';
        if (written[i] != '\\' || !next || !strchr("rnt\\", next)) {
            text += written[i];
            continue;
        }
        text += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
    }
    return text;
}

// "PAGE|ID=VALUE;... [cancel]": opens the sheet by the module's "Settings..." command (its tree goes to
// the summary the first time), sets controls of the page at that position of the tree (a check box "on"
// or "off", a button "click", an edit its text; "firm=", "file=" and "client=" answer the dialogs the
// page opens, "ini=SECTION/KEY,..." shows those keys after OK, "picture=NAME" names the page's picture),
// shows the page and pictures it, then presses OK, or Cancel when asked. A text typed into an edit or a
// dialog's box takes the escapes of TypedText; the summary shows it as the book writes it.
bool PlaySheetAccepted(Day& day, const std::string& args) {
    HostSim& sim = day.sim;
    Report& report = day.report;
    static bool treeShown = false;
    const UINT command = SettingsCommand(sim);
    SimSettingsSheet& sheet = sim.SettingsSheet();
    if (command) day.cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, command, 0);
    day.showState = true;
    if (!command || !sheet.IsOpen()) {
        day.Say("The risk manager picks \"Settings...\": the settings window does not open");
        return false;
    }
    const size_t bar = args.find('|');
    const int page = atoi(args.substr(0, bar).c_str());
    if (page < 0 || static_cast<size_t>(page) >= sheet.Pages().size()) {
        day.Say("The risk manager opens the module's settings: there is no page " + std::to_string(page));
        sheet.PressCancel();
        return false;
    }
    std::string changes = bar == std::string::npos ? std::string() : args.substr(bar + 1);
    std::vector<std::string> shownKeys;  // SECTION/KEY of the module's INI file shown after OK
    const bool cancel = changes.size() >= 7 && changes.compare(changes.size() - 7, 7, " cancel") == 0;
    if (cancel) changes.resize(changes.size() - 7);
    const std::string title = sheet.Pages()[page].title;
    std::string pictureName = "settings-page-" + std::to_string(page);
    sheet.Show(page);
    std::vector<std::string> deeds;    // what the user does, in the step's sentence
    std::vector<std::string> details;  // what followed, under it
    HWND disabled = nullptr;            // a control the step asks for that the page disables: the step is refused
    for (const std::string& change : SplitText(changes, ';')) {
        const size_t equals = change.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = change.substr(0, equals);
        const std::string value = change.substr(equals + 1);
        if (key == "firm") {
            // The next dialog is the firm chooser: the code typed into its box, then OK.
            day.Arm("The firm chooser", [code = TypedText(value)](HWND dialog) {
                SetWindowTextA(FindWindowExA(dialog, nullptr, "ComboBox", nullptr), code.c_str());
                SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            });
            deeds.push_back("chooses firm " + value);
            continue;
        }
        if (key == "file") {
            // The next file chooser picks this message template of the day's templates folder.
            sim.Script().chosenFile = day.out + "\\VantrelTemplates\\" + value;
            deeds.push_back("chooses the template " + value);
            continue;
        }
        if (key == "client") {
            // The next dialog is a client's own rollover parameters: CODE[:LONG-RATE[:SHORT-RATE]] in
            // percent typed into its client box and rate edits (1176, 1180), then OK.
            const std::vector<std::string> parts = SplitText(value, ':');
            day.Arm("The client's rollover parameters dialog", [parts, code = TypedText(parts[0])](HWND dialog) {
                SetWindowTextA(FindWindowExA(dialog, nullptr, "ComboBox", nullptr), code.c_str());
                if (parts.size() > 1) SetDlgItemTextA(dialog, 1176, parts[1].c_str());
                if (parts.size() > 2) SetDlgItemTextA(dialog, 1180, parts[2].c_str());
                SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            });
            deeds.push_back("gives client " + parts[0] + (parts.size() > 2 ? " the REPO rates " + parts[1] + " and " + parts[2] : ""));
            continue;
        }
        if (key == "ini") {
            shownKeys = SplitText(value, ',');
            day.stepKeys.insert(shownKeys.begin(), shownKeys.end());
            continue;
        }
        if (key == "picture") {
            pictureName = value;  // empty: no picture
            continue;
        }
        const int id = atoi(key.c_str());
        HWND control = sheet.Control(page, id);
        if (!control) {
            details.push_back("  the page has no control " + std::to_string(id));
            continue;
        }
        if (!IsWindowEnabled(control)) {
            disabled = control;
            break;
        }
        if (value == "click") {
            const std::string button = WindowText(control);
            sheet.Click(page, id);
            deeds.push_back("presses \"" + button + "\"");
            continue;
        }
        const bool box = value == "on" || value == "off";
        if (box) {
            sheet.SetCheck(page, id, value == "on");
            deeds.push_back((value == "on" ? "ticks \"" : "unticks \"") + ControlName(control) + "\"");
        } else {
            sheet.SetText(page, id, TypedText(value));
            const std::string name = ControlName(control);
            deeds.push_back("types \"" + value + "\"" + (name.empty() ? std::string() : " into \"" + name + "\""));
        }
    }
    std::string sentence = "The risk manager opens the module's settings at \"" + title + "\"";
    for (const std::string& deed : deeds) sentence += ", " + deed;
    if (disabled) {
        day.Say(sentence);
        day.ControlTakes(disabled);
        sheet.PressCancel();
        report.Line("  Cancel: the settings window closed");
        return false;
    }
    day.Say(sentence + ", and presses " + (cancel ? "Cancel" : "OK"));
    if (!treeShown) {
        const std::vector<std::string> tree = sheet.Tree();
        report.Line("  The settings window's tree: " + std::to_string(tree.size()) + " pages");
        for (size_t i = 0; i < tree.size(); ++i) {
            report.Line("    [" + std::to_string(i) + "] " + tree[i]);
            NoteModuleText("settings tree", tree[i]);
        }
        treeShown = true;
    }
    for (const std::string& line : details) report.Line(line);
    report.Line("  The page before " + std::string(cancel ? "Cancel" : "OK") + ":");
    for (const std::string& line : PageControls(sheet.Pages()[page].window)) report.Line("    " + line);
    // The window on the screen, painted, as the user sees it before OK.
    ShowWindow(sheet.Window(), SW_SHOWNORMAL);
    // The page was chosen in the tree, which keeps the focus and so shows its choice.
    SetFocus(FindWindowExA(sheet.Window(), nullptr, WC_TREEVIEWA, nullptr));
    RedrawWindow(sheet.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    WaitSeconds(1);
    if (!pictureName.empty()) day.Picture(sheet.Window(), pictureName);
    if (cancel) {
        sheet.PressCancel();
        report.Line("  Cancel: the settings window closed");
        return false;
    }
    const int refused = sheet.PressOk();
    if (refused < 0) {
        // Whether the pages' values reached the file is the module's to say (a message box or the
        // message window, both in the summary): the terminal only sees its window close.
        report.Line("  OK: every page accepted, the settings window closed");
        WaitForQuietMessageWindow(day.sim, kWorkersReconnect, kWorkersBound);
        for (const std::string& shown : shownKeys) {
            const size_t slash = shown.find('/');
            if (slash == std::string::npos) continue;
            char value[512] = {};
            GetPrivateProfileStringA(shown.substr(0, slash).c_str(), shown.substr(slash + 1).c_str(), "(none)", value,
                                     sizeof value, day.iniPath.c_str());
            report.Line("    [" + shown.substr(0, slash) + "] " + shown.substr(slash + 1) + "=" + value);
        }
        return true;
    }
    report.Line("  OK refused on \"" + std::string(sheet.Pages()[refused].title) + "\"");
    sheet.PressCancel();
    return false;
}

void PlaySheet(Day& day, const std::string& args) { PlaySheetAccepted(day, args); }

}  // namespace runner
