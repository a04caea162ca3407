// The module's pages opened in the terminal's settings window over a real INI file, and what the tests
// of the pages do with them: find a page by its title, read keys and the file back, find controls,
// select list rows, answer the dialogs the pages open, read the messages shown, and count the controls a
// page leaves enabled.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ui/host_list.h"
#include "hostsim.h"
#include "model/market_table.h"
#include "module_fixture.h"
#include "resources/resource.h"

// A control set as the user sets it: a box clicked to "1" or "0", else an edit's text typed; the page is
// one of the test's page indexes.
struct SheetStep {
    int* page;
    int id;
    const char* value;
    bool box;
};
// A key of the INI file and the value it must hold; a number is compared as one.
struct IniKey {
    const char* section;
    const char* key;
    const char* value;
    bool number = false;
};

// What a control of a page shows: an edit's text, a box's state, a combo box's choice, a list's rows and
// selection, any other control's text; and whether it is enabled.
struct ShownControl {
    HWND window;
    enum Kind { Text, Box, Radio, Combo, Other } kind;
    std::string shown;
    bool enabled;
    bool operator==(const ShownControl& other) const {
        return window == other.window && shown == other.shown && enabled == other.enabled;
    }
};

// The key's value in the file; "<none>" when the file has no such key.
inline std::string IniValue(const std::string& file, const char* section, const char* key) {
    char text[2048] = {};
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, file.c_str());
    return text;
}

// What the control shows.
inline ShownControl ShownOf(HWND control) {
    char name[32] = {};
    GetClassNameA(control, name, sizeof name);
    const std::string kind = name;
    ShownControl shown{control, ShownControl::Other, "", IsWindowEnabled(control) != 0};
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    if (kind == "Button" && ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX || (style & BS_TYPEMASK) == BS_CHECKBOX)) {
        shown.kind = ShownControl::Box;
    } else if (kind == "Button" &&
               ((style & BS_TYPEMASK) == BS_AUTORADIOBUTTON || (style & BS_TYPEMASK) == BS_RADIOBUTTON)) {
        shown.kind = ShownControl::Radio;
    }
    if (shown.kind != ShownControl::Other) {
        shown.shown = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
    } else if (kind == "ComboBox") {
        shown.kind = ShownControl::Combo;
        shown.shown = std::to_string(SendMessageA(control, CB_GETCURSEL, 0, 0));
    } else if (kind == "MultiList") {
        for (int row = 0; row < GetNRows(control); ++row) {
            for (int column = 0; column < GetNColumns(control); ++column) {
                char cell[256] = {};
                GetCellText(control, row, column, cell, sizeof cell);
                shown.shown += cell + std::string("\t");
            }
            shown.shown += "\n";
        }
        shown.shown += std::to_string(GetSelection(control));
    } else if (kind == "ListBox") {
        for (LRESULT i = 0; i < SendMessageA(control, LB_GETCOUNT, 0, 0); ++i) {
            std::string item(SendMessageA(control, LB_GETTEXTLEN, i, 0) + 1, '\0');
            SendMessageA(control, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&item[0]));
            shown.shown += item.c_str() + std::string("\n");
        }
        shown.shown += std::to_string(SendMessageA(control, LB_GETCURSEL, 0, 0));
    }
    if (shown.kind == ShownControl::Other || shown.kind == ShownControl::Combo) {
        std::string text(GetWindowTextLengthA(control) + 1, '\0');
        text.resize(GetWindowTextA(control, &text[0], static_cast<int>(text.size())));
        shown.shown += "\n" + text;
        if (kind == "Edit") {
            shown.kind = ShownControl::Text;
            shown.shown = text;
        }
    }
    return shown;
}

// Every control of every page with what it shows, in the pages' order.
inline std::vector<ShownControl> ShownControls(const SimSettingsSheet& sheet) {
    std::vector<ShownControl> controls;
    for (const SETTINGS_PAGE& page : sheet.Pages()) {
        EnumChildWindows(
            page.window,
            [](HWND child, LPARAM to) -> BOOL {
                reinterpret_cast<std::vector<ShownControl>*>(to)->push_back(ShownOf(child));
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&controls));
    }
    return controls;
}

// Sets every control back to what it showed (ShownControls), as the user types a text back, clicks a box or
// chooses an item, the focus on none of the fields as on a sheet just opened: a table of refusals then
// goes on on the same sheet instead of opening one afresh for each row (most of a row's time). False when
// a control still shows otherwise (a list's rows or another change the user makes through a dialog): the
// sheet is to be opened afresh.
inline bool SetSheetBack(SimSettingsSheet& sheet, const std::vector<ShownControl>& shown) {
    SetFocus(nullptr);
    auto tell = [](HWND control, int code) {
        SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
    };
    // A box can enable, disable or fill other controls, and so can a text: the boxes set back are clicked
    // once more after the texts.
    std::vector<HWND> clicked;
    std::set<HWND> radioGroups;
    for (const ShownControl& was : shown) {
        if (!IsWindow(was.window) || ShownOf(was.window).shown == was.shown) continue;
        switch (was.kind) {
            case ShownControl::Text:
                SetWindowTextA(was.window, was.shown.c_str());
                tell(was.window, EN_CHANGE);
                break;
            case ShownControl::Box:
                SendMessageA(was.window, BM_SETCHECK, was.shown == "1" ? BST_CHECKED : BST_UNCHECKED, 0);
                clicked.push_back(was.window);
                break;
            case ShownControl::Radio:
                SendMessageA(was.window, BM_SETCHECK, was.shown == "1" ? BST_CHECKED : BST_UNCHECKED, 0);
                radioGroups.insert(GetParent(was.window));
                break;
            case ShownControl::Combo:
                SendMessageA(was.window, CB_SETCURSEL, atoi(was.shown.c_str()), 0);
                tell(was.window, CBN_SELCHANGE);
                break;
            case ShownControl::Other: break;
        }
    }
    // A click on a radio button chooses it: the chosen ones of the pages whose radio buttons were set back.
    for (const ShownControl& was : shown) {
        if (was.kind == ShownControl::Radio && was.shown == "1" && radioGroups.count(GetParent(was.window))) {
            clicked.push_back(was.window);
        }
    }
    for (HWND box : clicked) tell(box, BN_CLICKED);
    return sheet.IsOpen() && ShownControls(sheet) == shown;
}

// The rows of a table of refusals on one sheet: `open` opens it for the first row, `refuse` makes a row's
// change and expects its refusal, which leaves the sheet open, and SetSheetBack sets the sheet back for the
// next row; after a row it cannot set back (or one accepted, which closes the sheet) the sheet is opened
// afresh. Cancel after the last row leaves the file as it was when the sheet was opened.
template <class Rows, class Refuse>
void RefuseOnOneSheet(SimSettingsSheet& sheet, const std::string& iniPath, const std::function<void()>& open,
                      const Rows& rows, const Refuse& refuse) {
    std::vector<ShownControl> opened;
    std::string file;
    bool first = true;
    for (const auto& row : rows) {
        if (first || !SetSheetBack(sheet, opened)) {
            open();
            opened = ShownControls(sheet);
            file = ReadFileBytes(iniPath);
        }
        first = false;
        refuse(row);
    }
    if (!sheet.IsOpen()) return;
    sheet.PressCancel();
    EXPECT_EQ(ReadFileBytes(iniPath), file);
}

class SheetPagesTest : public ModuleTest {
public:
    // A market of the firm alone unless the test builds more.
    void BuildMarket() override {}
    void TearDown() override {
        sheet.Close();
        EnableAllMarkets();
        ModuleTest::TearDown();
        sim.SetPluginCallbacks(nullptr);
    }
    // The INI text goes under "[Vantrel2]"; `prepare` runs once the module is up, before the window opens.
    void OpenSheet(const std::string& iniText, const std::function<void()>& prepare = nullptr) {
        Begin(iniText);
        if (prepare) prepare();
        AnswerInEnglish();
        module->OpenSettings();
        ASSERT_TRUE(sheet.IsOpen());
    }
    // Restarts the module on this settings text and opens the sheet, shown as the terminal shows it, on
    // the page of the title; the page's index.
    int OpenSheet(const std::string& iniText, const char* title) {
        Begin(iniText);
        AnswerInEnglish();
        return Reopen(title);
    }
    // Opens the sheet again by the module's command without restarting the module. A refused OK and a
    // Cancel leave the module's settings as they were, so the rows of a table of refusals start each from
    // a sheet opened afresh on the same settings without paying for a restart.
    void Reopen() {
        AnswerInEnglish();
        module->OpenSettings();
        ASSERT_TRUE(sheet.IsOpen());
    }
    // Opens the shown sheet again on the page of the title without restarting the module.
    int Reopen(const char* title) {
        module->OpenSettings();
        EXPECT_TRUE(sheet.IsOpen());
        // The terminal shows its settings window; a refused field can take the focus only then.
        ShowWindow(sheet.Window(), SW_SHOW);
        SetForegroundWindow(sheet.Window());
        const int page = sheet.FindPage(title);
        EXPECT_GE(page, 0) << title;
        sheet.Show(page);
        return page;
    }
    template <class Rows, class Refuse>
    void RefuseOnOneSheet(const std::function<void()>& open, const Rows& rows, const Refuse& refuse) {
        ::RefuseOnOneSheet(sheet, iniPath, open, rows, refuse);
    }
    // The key's value in section "Vantrel2" of the file; "<none>" when the file has no such key.
    std::string Key(const std::string& key) const { return IniValue(iniPath, "Vantrel2", key.c_str()); }
    std::string FileText() const {
        std::ifstream in(iniPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The text of the last message box; empty when none was shown since `count` boxes.
    std::string MessageSince(size_t count) const {
        const auto& boxes = sim.MessageBoxes();
        return boxes.size() > count ? boxes.back().text : std::string();
    }
    HWND Focused() const { return GetFocus(); }
    HWND Page(int page) const { return sheet.Pages()[page].window; }
    HWND List(int page, int id) const { return sheet.Control(page, id); }
    bool Enabled(int page, int id) const { return IsWindowEnabled(sheet.Control(page, id)) != 0; }
    int FocusedId(int page) const {
        HWND focus = GetFocus();
        return focus && GetParent(focus) == Page(page) ? GetDlgCtrlID(focus) : 0;
    }
    // The controls with an id that the page leaves enabled.
    int EnabledControls(int page) const {
        int enabled = 0;
        EnumChildWindows(
            Page(page),
            [](HWND child, LPARAM count) -> BOOL {
                if (IsWindowEnabled(child) && GetDlgCtrlID(child) > 0) ++*reinterpret_cast<int*>(count);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&enabled));
        return enabled;
    }
    void ApplySteps(std::initializer_list<SheetStep> steps) {
        for (const SheetStep& s : steps) {
            if (s.box) {
                sheet.SetCheck(*s.page, s.id, s.value[0] == '1');
            } else {
                sheet.SetText(*s.page, s.id, s.value);
            }
        }
    }
    void ExpectKeys(std::initializer_list<IniKey> keys) const {
        for (const IniKey& k : keys) {
            SCOPED_TRACE(k.key);
            const std::string value = IniValue(iniPath, k.section, k.key);
            if (k.number) {
                EXPECT_NEAR(atof(value.c_str()), atof(k.value), 1e-9) << value;
            } else {
                EXPECT_EQ(value, k.value);
            }
        }
    }
    // The chosen item's text; "<none>" without a choice.
    std::string ComboText(int page, int id) const {
        HWND combo = sheet.Control(page, id);
        const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR) return "<none>";
        char text[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::vector<std::string> ComboItems(int page, int id) const {
        HWND combo = sheet.Control(page, id);
        std::vector<std::string> items;
        for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
            char text[256] = {};
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    // Selects the data row that shows the text in its first column.
    void SelectRow(int page, int listId, const std::string& shown) {
        HWND list = List(page, listId);
        for (int row = 1; row < GetNRows(list); ++row) {
            char cell[128] = {};
            GetCellText(list, row, 1, cell, sizeof cell);
            if (shown == cell) SetSelection(list, row, 0);
        }
    }
    std::vector<std::string> Column(int page, int listId, int column) const {
        HWND list = List(page, listId);
        std::vector<std::string> cells;
        for (int row = 1; row < GetNRows(list); ++row) {
            char cell[128] = {};
            GetCellText(list, row, column, cell, sizeof cell);
            cells.push_back(cell);
        }
        return cells;
    }
    // The next dialog gets the client and, for the rollover parameters dialog, the rates by side.
    void DialogAnswers(const char* client, const char* rateLong = nullptr, const char* rateShort = nullptr,
                       int termLong = -1, int termShort = -1, bool ok = true) {
        sim.Script().modalActions.push_back([=](HWND dialog) {
            if (client) SetDlgItemTextA(dialog, IDC_CLIENT_CODE, client);
            if (rateLong) SetDlgItemTextA(dialog, IDC_RATE_LONG, rateLong);
            if (rateShort) SetDlgItemTextA(dialog, IDC_RATE_SHORT, rateShort);
            if (termLong >= 0) SendDlgItemMessageA(dialog, IDC_TERM_LONG, CB_SETCURSEL, termLong, 0);
            if (termShort >= 0) SendDlgItemMessageA(dialog, IDC_TERM_SHORT, CB_SETCURSEL, termShort, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
        });
    }
    void ShareAnswers(const char* client, const char* percent) {
        sim.Script().modalActions.push_back([=](HWND dialog) {
            if (client) SetDlgItemTextA(dialog, IDC_CLIENT_CODE, client);
            SetDlgItemTextA(dialog, IDC_ASSET_PERCENT, percent);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    }
    // OK is refused on the page with one error box of exactly this text, the focus on the control (0:
    // none of the page's), and the INI file as it was; `inspect` looks at the page before Cancel, which
    // leaves the file so too.
    void ExpectRefusal(int page, const std::string& message, int focus, const std::function<void()>& inspect = nullptr) {
        const std::string before = ReadFileBytes(iniPath);
        ExpectRefused(page, message, focus);
        if (inspect) inspect();
        sheet.PressCancel();
        EXPECT_EQ(ReadFileBytes(iniPath), before);
    }
    // The same with the sheet left open on the refusing page.
    void ExpectRefused(int page, const std::string& message, int focus) {
        const std::string before = ReadFileBytes(iniPath);
        const size_t shown = sim.MessageBoxes().size();
        EXPECT_EQ(sheet.PressOk(), page);
        ASSERT_EQ(sim.MessageBoxes().size(), shown + 1);
        EXPECT_EQ(sim.MessageBoxes()[shown].text, message);
        EXPECT_EQ(sim.MessageBoxes()[shown].caption, "Error");
        EXPECT_EQ(sim.MessageBoxes()[shown].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(FocusedId(page), focus);
        EXPECT_EQ(ReadFileBytes(iniPath), before);
    }

    SimSettingsSheet& sheet = HostSim::Instance().SettingsSheet();
    PLUGIN_CALLBACK_TABLE callbacks = {};

protected:
    // The terminal answers in English and hands the module's callbacks to its settings window.
    void AnswerInEnglish() {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        callbacks = module->GetCallbackTable();
        sim.SetPluginCallbacks(&callbacks);
    }
};
