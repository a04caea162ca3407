// The closing pages of the settings sheet on their real windows in the terminal's settings window: what
// each control writes to the INI file, how the pages follow each other's boxes before anything is saved,
// what they refuse (message and focus) without writing a byte, and the templates and currency records
// edited through their editors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "closing/ui/closing_pages.h"
#include "framework/support/settings.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "hostsim.h"
#include "model/market_table.h"
#include "module_fixture.h"
#include "sheet_pages_fixture.h"
#include "resources/resource.h"
#include "settings/class_rows.h"

namespace {

// Every section of the file whose name starts with the prefix, with its lines.
std::string SectionsText(const std::string& file, const std::string& prefix) {
    std::string all = ReadFileBytes(file);
    std::string out;
    bool in = false;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '[') in = line.compare(1, prefix.size(), prefix) == 0;
        if (in) out += line + "\n";
    }
    return out;
}

const char kRules[] =
    "[Vantrel2_ClosePosRules]\r\nCodes=AllClients,Funds A\r\nCodesM=AllClients,Margin A\r\nCodesF=\r\n"
    "[Vantrel2_ClosePosRules_AllClients]\r\nTemplateType=0\r\nReserve=10\r\n"
    "[Vantrel2_ClosePosRules_Funds A]\r\nTemplateType=1\r\nReserve=20\r\n"
    "[Vantrel2_ClosePosRules_M_AllClients]\r\nTemplateType=0\r\nReserve=30\r\n"
    "[Vantrel2_ClosePosRules_M_Margin A]\r\nTemplateType=1\r\nReserve=40\r\n";

class ClosingPagesTest : public SheetPagesTest {
public:  // the table cases below drive the pages through the fixture
    void BuildMarket() override {
        AddFxClass("CETS", "Currency TOM", 0);
        AddFxClass("CETS_SU", "Currency small lots", 2);
        AddFxClass("CNGD", "Currency deals", 0);
        SimClass& shares = sim.Market().AddClass("TQBR", "Shares");
        shares.row.type = 3;
        SimClass& bonds = sim.Market().AddClass("TQOB", "Bonds");
        bonds.row.type = 3;
        SimClass& hidden = sim.Market().AddClass("NOTR", "Not for trading");
        hidden.row.type = 3;
        hidden.row.kindFlags = 0x1000;
    }
    void AddFxClass(const char* code, const char* name, int64_t flags) {
        if (!withFxClasses) return;
        SimClass& c = sim.Market().AddClass(code, name);
        c.row.type = 7;
        c.row.flags = flags;
    }
    // Restarts the module on the settings text (then runs `prepare`, when given) and opens the sheet in
    // English by the module's command.
    void Open(const std::string& iniText, const std::function<void()>& prepare = nullptr) {
        OpenSheet(iniText, prepare);
        switches = sheet.FindPage("Closing positions");
        ASSERT_GE(switches, 0);
        templates = switches + 1;
        orders = switches + 2;
        fx = switches + 3;
    }
    // Ticks or unticks a box without telling the page, as a state the user could reach some other way.
    void SetQuietly(int page, int id, bool on) {
        SendMessageA(sheet.Control(page, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    void SelectCombo(int page, int id, const std::string& text) {
        HWND combo = sheet.Control(page, id);
        SendMessageA(combo, CB_SETCURSEL,
                     SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())), 0);
    }
    // The rule names the templates list shows, in row order.
    std::vector<std::string> ListedRules() const {
        HWND list = List(templates, IDC_TP_LIST);
        std::vector<std::string> names;
        for (int row = 1; row < GetNRows(list); ++row) {
            names.push_back(static_cast<const CLOSE_POS_RULE*>(GetRowData(list, row))->Name);
        }
        return names;
    }
    std::vector<std::string> ListedCurrencies() const {
        HWND list = List(fx, IDC_FXP_LIST);
        std::vector<std::string> codes;
        for (int row = 1; row < GetNRows(list); ++row) {
            codes.push_back(static_cast<const CURRENCY_RECORD*>(GetRowData(list, row))->GetCode());
        }
        return codes;
    }
    void SelectRule(const std::string& name) {
        HWND list = List(templates, IDC_TP_LIST);
        for (int row = 1; row < GetNRows(list); ++row) {
            if (name == static_cast<const CLOSE_POS_RULE*>(GetRowData(list, row))->Name) SetSelection(list, row, 0);
        }
    }
    void Notify(int page, int listId, int code) {
        LIST_NOTIFY notify = {};
        notify.code = code;
        notify.list = List(page, listId);
        SendMessageA(Page(page), kListNotifyMessage, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(&notify));
    }
    // The next rule editor gets this name and its OK (or Cancel).
    void EditorAnswers(const char* name, bool ok = true, std::function<void(HWND)> more = nullptr) {
        sim.Script().modalActions.push_back([name, ok, more](HWND dialog) {
            if (name) SetDlgItemTextA(dialog, IDC_RULE_NAME, name);
            // A new rule comes without a reserve, which the editor requires.
            if (GetDlgItemString(dialog, IDC_RULE_RESERVE).empty() || GetDlgItemDouble(dialog, IDC_RULE_RESERVE) == 0) {
                SetDlgItemTextA(dialog, IDC_RULE_RESERVE, "15");
            }
            if (more) more(dialog);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
        });
    }

    bool withFxClasses = true;
    int switches = -1, templates = -1, orders = -1, fx = -1;
};

TEST_F(ClosingPagesTest, EachControlReachesItsKeyOnOk) {
    Open("CloseByDiscounts=1\r\nConsiderActiveOrders=1\r\nCurrencyClassCode=ZZZZ\r\n"
         "[Vantrel2_CurrencyPairs]\r\nUSD=USD000UTSTOM\r\n");
    EXPECT_EQ(ComboText(fx, IDC_FXP_CLASS), "ZZZZ");  // a class the host does not list
    struct Step {
        int* page;
        int id;
        const char* value;  // "1"/"0" for a box (clicked as the user does), else the edit's text
        bool box;
    } steps[] = {
        {&switches, IDC_CS_LOAD_FILTER, "1", true},
        {&switches, IDC_CS_FILTER_FILE, "C:\\lists\\clients.txt", false},
        {&switches, IDC_CS_BY_MARGIN_LEVEL, "1", true},
        {&switches, IDC_CS_SMALL_LOTS, "1", true},
        {&switches, IDC_CS_SMALL_LOTS_CLASS, "SMAL2", false},
        {&switches, IDC_CS_FX, "1", true},
        {&switches, IDC_CS_DERIVATIVES, "1", true},
        {&switches, IDC_CS_OPTIONS, "1", true},
        {&switches, IDC_CS_THEORETICAL_PRICE, "1", true},
        {&switches, IDC_CS_SKIP_OPPOSITE, "1", true},
        {&switches, IDC_CS_LONG_NON_MARGIN, "1", true},
        {&switches, IDC_CS_LONG_WITH_FX, "1", true},
        {&switches, IDC_CS_SUBBROKER, "1", true},
        {&switches, IDC_CS_ACTIVE_ORDERS, "0", true},
        {&orders, IDC_OP_SPREAD, "1.5", false},
        {&orders, IDC_OP_SMALL_SPREAD, "2.25", false},
        {&orders, IDC_OP_COMMENT, "night close", false},
        {&orders, IDC_OP_MAIN_CURRENCY, "USD", false},
        {&fx, IDC_FXP_SMALL_LOTS, "1", true},
    };
    for (const Step& s : steps) {
        if (s.box) {
            sheet.SetCheck(*s.page, s.id, s.value[0] == '1');
        } else {
            sheet.SetText(*s.page, s.id, s.value);
        }
    }
    SelectCombo(fx, IDC_FXP_SMALL_LOTS_CLASS, "Currency small lots");
    ASSERT_EQ(sheet.PressOk(), -1);

    struct Key {
        const char* section;
        const char* key;
        const char* value;
    } keys[] = {
        {"Vantrel2", "LoadCloseCodesFilter", "1"},
        {"Vantrel2", "CloseCodesFilterFile", "C:\\lists\\clients.txt"},
        {"Vantrel2", "CloseByDiscounts", "1"},
        {"Vantrel2", "CloseByMarginLevel", "1"},
        {"Vantrel2", "EnableSmallLots", "1"},
        {"Vantrel2", "SmallLotsClassCode", "SMAL2"},
        {"Vantrel2", "CloseCurrencyPositions", "1"},
        {"Vantrel2", "CloseFuturesBySpotRiskParams", "1"},
        {"Vantrel2", "CloseFuturesByFutRiskParams", "1"},
        {"Vantrel2", "CloseOptionsPositions", "1"},
        {"Vantrel2", "UseTheoreticalPrice", "1"},
        {"Vantrel2", "SkipOppositePositions", "1"},
        {"Vantrel2", "CloseLongNonMarginPositions", "1"},
        {"Vantrel2", "CloseLongWithCurrencyPos", "1"},
        {"Vantrel2", "CloseSubbrokerViaSubclients", "1"},
        {"Vantrel2", "ConsiderActiveOrders", "0"},
        {"Vantrel2", "CloseSpread", "0.015"},
        {"Vantrel2", "CloseSmalSpread", "0.0225"},
        {"Vantrel2", "Comment", "night close"},
        {"Vantrel2", "MainClosePositionCurrencyCode", "USD"},
        {"Vantrel2", "CurrencyClassCode", "ZZZZ"},
        {"Vantrel2", "UseCloseFxFractQtyClass", "1"},
        {"Vantrel2", "CloseFxFractQtyClassCode", "CETS_SU"},
        {"Vantrel2_CurrencyPairs", "USD", "USD000UTSTOM"},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        const std::string value = IniValue(iniPath, k.section, k.key);
        if (k.value[0] == '0' && k.value[1] == '.') {
            EXPECT_NEAR(atof(value.c_str()), atof(k.value), 1e-9) << value;
        } else {
            EXPECT_EQ(value, k.value);
        }
    }
    for (int kind = 0; kind < 4; ++kind) EXPECT_FALSE(CVantrel_ClosingSettings::GetConsiderActiveOrders(kind)) << kind;
}

TEST_F(ClosingPagesTest, WithoutPartialLotsTheSecondSpreadIsEmptyDisabledAndStoredAsTheFirst) {
    Open("CloseSpread=0.01\r\nCloseSmalSpread=0.05\r\n");
    EXPECT_EQ(sheet.Text(orders, IDC_OP_SMALL_SPREAD), "");
    EXPECT_FALSE(Enabled(orders, IDC_OP_SMALL_SPREAD));
    sheet.SetText(orders, IDC_OP_SPREAD, "100");  // the limit itself is accepted
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_NEAR(atof(IniValue(iniPath, "Vantrel2", "CloseSpread").c_str()), 1.0, 1e-9);
    EXPECT_NEAR(atof(IniValue(iniPath, "Vantrel2", "CloseSmalSpread").c_str()), 1.0, 1e-9);
}

TEST_F(ClosingPagesTest, OtherPagesFollowTheSwitchesBeforeAnythingIsSaved) {
    Open(std::string("CloseByMarginLevel=1\r\nCloseFuturesBySpotRiskParams=1\r\nCloseFuturesByFutRiskParams=1\r\n"
                     "CloseOptionsPositions=1\r\nUseTheoreticalPrice=1\r\nSkipOppositePositions=1\r\n") +
         kRules);
    const std::string before = ReadFileBytes(iniPath);
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"AllClients", "AllClients", "Funds A", "Margin A"}));

    // The margin-level templates go at once and come back.
    sheet.SetCheck(switches, IDC_CS_BY_MARGIN_LEVEL, false);
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"AllClients", "Funds A"}));
    sheet.SetCheck(switches, IDC_CS_BY_MARGIN_LEVEL, true);
    EXPECT_EQ(ListedRules().size(), 4u);
    // Two filter words in any order and case.
    sheet.SetText(templates, IDC_TP_FILTER, "a FUNDS");
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"Funds A"}));
    sheet.SetText(templates, IDC_TP_FILTER, "");

    // Partial-lots mode of the stock market opens the second spread on the order page.
    EXPECT_FALSE(Enabled(orders, IDC_OP_SMALL_SPREAD));
    sheet.SetCheck(switches, IDC_CS_SMALL_LOTS, true);
    EXPECT_TRUE(Enabled(orders, IDC_OP_SMALL_SPREAD));
    sheet.SetText(orders, IDC_OP_SMALL_SPREAD, "3");
    sheet.SetCheck(switches, IDC_CS_SMALL_LOTS, false);
    EXPECT_FALSE(Enabled(orders, IDC_OP_SMALL_SPREAD));
    EXPECT_EQ(sheet.Text(orders, IDC_OP_SMALL_SPREAD), "");
    sheet.SetCheck(fx, IDC_FXP_SMALL_LOTS, true);  // the FX market's class does it too
    EXPECT_TRUE(Enabled(orders, IDC_OP_SMALL_SPREAD));

    // One derivatives criterion left keeps the options; none clears them and the market's box.
    sheet.SetCheck(switches, IDC_CS_FUT_BY_FUT, false);
    EXPECT_TRUE(sheet.IsChecked(switches, IDC_CS_OPTIONS));
    EXPECT_TRUE(sheet.IsChecked(switches, IDC_CS_DERIVATIVES));
    sheet.SetCheck(switches, IDC_CS_FUT_BY_SPOT, false);
    for (int id : {IDC_CS_OPTIONS, IDC_CS_THEORETICAL_PRICE, IDC_CS_SKIP_OPPOSITE, IDC_CS_DERIVATIVES}) {
        EXPECT_FALSE(sheet.IsChecked(switches, id)) << id;
    }
    // Both stock criteria off take the stock market's box with them.
    sheet.SetCheck(switches, IDC_CS_BY_DISCOUNTS, false);
    sheet.SetCheck(switches, IDC_CS_BY_MARGIN_LEVEL, false);
    EXPECT_FALSE(sheet.IsChecked(switches, IDC_CS_STOCK));
    EXPECT_TRUE(ListedRules().empty());
    EXPECT_FALSE(Enabled(templates, IDC_TP_ADD));
    EXPECT_EQ(ReadFileBytes(iniPath), before);
}

TEST_F(ClosingPagesTest, RefusalsNameTheFieldFocusItAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(ClosingPagesTest&)> change;
        int* page;
        const char* message;
        int focus;
    } cases[] = {
        {"filter file wanted, none chosen",
         [](ClosingPagesTest& t) { t.sheet.SetCheck(t.switches, IDC_CS_LOAD_FILTER, true); }, &switches,
         "Value of field \"Take list of clients from the file\" is not defined.", IDC_CS_CHOOSE_FILE},
        {"stock closing without a criterion",
         [](ClosingPagesTest& t) {
             t.SetQuietly(t.switches, IDC_CS_BY_DISCOUNTS, false);
             t.SetQuietly(t.switches, IDC_CS_BY_MARGIN_LEVEL, false);
         },
         &switches, "Value of field \"Allow closing on stock market\" is not defined.", IDC_CS_BY_DISCOUNTS},
        {"partial lots without a class",
         [](ClosingPagesTest& t) {
             t.sheet.SetCheck(t.switches, IDC_CS_SMALL_LOTS, true);
             t.sheet.SetText(t.switches, IDC_CS_SMALL_LOTS_CLASS, "");
         },
         &switches, "Value of field \"Partial lots mode class\" is not defined.", IDC_CS_SMALL_LOTS_CLASS},
        {"derivatives closing without a criterion",
         [](ClosingPagesTest& t) {
             t.SetQuietly(t.switches, IDC_CS_DERIVATIVES, true);
             ClosingSwitchesPage_Enable(t.Page(t.switches), nullptr);
         },
         &switches,
         "Value of field \"Allow closing on derivatives market\" is not defined.", IDC_CS_FUT_BY_SPOT},
        {"spread over 100", [](ClosingPagesTest& t) { t.sheet.SetText(t.orders, IDC_OP_SPREAD, "100.01"); }, &orders,
         "Value of field \"Spread, %\" is incorrect.", IDC_OP_SPREAD},
        // Text set without keystrokes (by an automation tool) is checked as typing would have been.
        {"a spread that is not a number",
         [](ClosingPagesTest& t) { t.sheet.SetText(t.orders, IDC_OP_SPREAD, "abc"); }, &orders,
         "Value of field \"Spread, %\" is incorrect.", IDC_OP_SPREAD},
        {"a comment of 200 characters",
         [](ClosingPagesTest& t) { t.sheet.SetText(t.orders, IDC_OP_COMMENT, std::string(200, 'x')); }, &orders,
         "Value of field \"Comment\" is too long: the field holds at most 34 characters.", IDC_OP_COMMENT},
        {"empty spread", [](ClosingPagesTest& t) { t.sheet.SetText(t.orders, IDC_OP_SPREAD, ""); }, &orders,
         "Value of field \"Spread, %\" is not defined.", IDC_OP_SPREAD},
        {"partial-lots spread over 100",
         [](ClosingPagesTest& t) {
             t.sheet.SetCheck(t.fx, IDC_FXP_SMALL_LOTS, true);
             t.sheet.SetText(t.orders, IDC_OP_SMALL_SPREAD, "101");
         },
         &orders, "Value of field \"Spread for partial lots mode, %\" is incorrect.", IDC_OP_SMALL_SPREAD},
        {"empty main currency", [](ClosingPagesTest& t) { t.sheet.SetText(t.orders, IDC_OP_MAIN_CURRENCY, ""); },
         &orders, "Value of field \"Main position currency code\" is not defined.", IDC_OP_MAIN_CURRENCY},
        {"small-lot mode without a class",
         [](ClosingPagesTest& t) {
             t.sheet.SetCheck(t.fx, IDC_FXP_SMALL_LOTS, true);
             t.sheet.SetText(t.orders, IDC_OP_SMALL_SPREAD, "1");
             SendMessageA(t.sheet.Control(t.fx, IDC_FXP_SMALL_LOTS_CLASS), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
         },
         &fx, "Value of field \"Small lot mode class\" is not defined.", IDC_FXP_SMALL_LOTS_CLASS},
    };
    const auto open = [this] { Open("CloseFuturesBySpotRiskParams=0\r\n"); };
    RefuseOnOneSheet(open, cases, [this](const Case& c) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        ExpectRefused(*c.page, c.message, c.focus);
    });
}

TEST_F(ClosingPagesTest, WithTheFxMarketOffItsSwitchKeepsItsValue) {
    Open("CloseCurrencyPositions=1\r\n", [] { SetMarketEnabled(kFxMarketId, 0); });
    EXPECT_FALSE(sheet.IsChecked(switches, IDC_CS_FX));
    EXPECT_FALSE(Enabled(switches, IDC_CS_FX));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "CloseCurrencyPositions"), "1");
}

TEST_F(ClosingPagesTest, TemplatesReachTheirSectionsOnlyWhenTheSheetIsAccepted) {
    Open(std::string("CloseByMarginLevel=1\r\n") + kRules);
    const std::string rulesBefore = SectionsText(iniPath, "Vantrel2_ClosePosRules");
    // Added, then cancelled with the sheet: the file keeps its rules byte for byte.
    EditorAnswers("Funds B");
    sheet.Click(templates, IDC_TP_ADD);
    EXPECT_EQ(ListedRules(),
              (std::vector<std::string>{"AllClients", "AllClients", "Funds A", "Funds B", "Margin A"}));
    sheet.PressCancel();
    EXPECT_EQ(SectionsText(iniPath, "Vantrel2_ClosePosRules"), rulesBefore);

    module->OpenSettings();
    EditorAnswers("Funds B");
    sheet.Click(templates, IDC_TP_ADD);
    // Edit renames; the editor and its OK give the new name.
    SelectRule("Funds A");
    EditorAnswers("Funds C");
    sheet.Click(templates, IDC_TP_EDIT);
    EXPECT_EQ(ListedRules(),
              (std::vector<std::string>{"AllClients", "AllClients", "Funds B", "Funds C", "Margin A"}));
    // Make default: the former default becomes an ordinary template under its own name.
    SelectRule("Funds B");
    EXPECT_TRUE(Enabled(templates, IDC_TP_MAKE_DEFAULT));
    sheet.Click(templates, IDC_TP_MAKE_DEFAULT);
    // Remove asks first; No keeps the rule, Yes removes it.
    SelectRule("Funds C");
    sim.Script().messageBoxAnswers = {IDNO, IDYES};
    sheet.Click(templates, IDC_TP_REMOVE);
    EXPECT_EQ(ListedRules().size(), 5u);
    const HostMessageBoxCall& question = sim.MessageBoxes().back();
    EXPECT_EQ(question.text, "Are you sure you want to delete record?");
    EXPECT_EQ(question.caption, "Attention");
    EXPECT_EQ(question.flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    sheet.Click(templates, IDC_TP_REMOVE);
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"Funds B", "AllClients", "AllClients", "Margin A"}));
    ASSERT_EQ(sheet.PressOk(), -1);

    EXPECT_EQ(IniValue(iniPath, "Vantrel2_ClosePosRules", "Codes"), "Funds B,AllClients");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_ClosePosRules", "CodesM"), "AllClients,Margin A");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_ClosePosRules_Funds B", "TemplateType"), "0");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_ClosePosRules_AllClients", "TemplateType"), "1");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_ClosePosRules_Funds A", "TemplateType"), "<none>");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_ClosePosRules_Funds C", "TemplateType"), "<none>");
}

TEST_F(ClosingPagesTest, TemplateButtonsFollowTheSelectedRuleAndAddFollowsTheSwitches) {
    Open(std::string("CloseByDiscounts=0\r\nCloseByMarginLevel=1\r\n") + kRules);
    SelectRule("AllClients");  // the margin-level default: the funds ones are hidden
    EXPECT_TRUE(Enabled(templates, IDC_TP_EDIT));
    EXPECT_FALSE(Enabled(templates, IDC_TP_REMOVE));
    EXPECT_FALSE(Enabled(templates, IDC_TP_MAKE_DEFAULT));
    // The editor opens on a rule of the closing type the switches allow.
    auto openedType = [this] {
        int closingType = -1;
        sim.Script().modalActions.push_back([&closingType](HWND dialog) {
            closingType = IsDlgButtonChecked(dialog, IDC_RULE_BY_FUNDS) == BST_CHECKED    ? 0
                          : IsDlgButtonChecked(dialog, IDC_RULE_BY_MARGIN) == BST_CHECKED ? 1
                                                                                          : 2;
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        sheet.Click(templates, IDC_TP_ADD);
        return closingType;
    };
    EXPECT_EQ(openedType(), 1);           // only by margin level
    EXPECT_EQ(ListedRules().size(), 2u);  // cancelled: nothing added
    sheet.SetCheck(switches, IDC_CS_BY_MARGIN_LEVEL, false);
    sheet.SetCheck(switches, IDC_CS_DERIVATIVES, true);
    sheet.SetCheck(switches, IDC_CS_FUT_BY_SPOT, false);
    EXPECT_EQ(openedType(), 2);  // only by the derivatives market's risk parameters
    sheet.SetCheck(switches, IDC_CS_FUT_BY_SPOT, true);
    EXPECT_EQ(openedType(), 0);  // by the stock market's risk parameters: a funds-level rule
}

TEST_F(ClosingPagesTest, SmallLotClassKeptWhileItsModeIsOff) {
    Open("UseCloseFxFractQtyClass=1\r\nCloseFxFractQtyClassCode=CETS_SU\r\n");
    EXPECT_TRUE(Enabled(fx, IDC_FXP_SMALL_LOTS_CLASS));
    sheet.SetCheck(fx, IDC_FXP_SMALL_LOTS, false);
    EXPECT_FALSE(Enabled(fx, IDC_FXP_SMALL_LOTS_CLASS));
    EXPECT_EQ(ComboText(fx, IDC_FXP_SMALL_LOTS_CLASS), "Currency small lots");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "UseCloseFxFractQtyClass"), "0");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "CloseFxFractQtyClassCode"), "CETS_SU");
}

TEST_F(ClosingPagesTest, EditAndMakeDefaultRefuseACollisionAndLoseNoRule) {
    // An edited default moved to a closing type that has one: the editor passes the new name, the set
    // has no room for a second default there.
    Open(std::string("CloseByMarginLevel=1\r\n") + kRules);
    SelectRule("AllClients");  // the last of the two: the margin-level default
    ASSERT_EQ(static_cast<const CLOSE_POS_RULE*>(GetSelectedRowData(List(templates, IDC_TP_LIST)))->ClosingType, 1);
    EditorAnswers("Moved", true, [](HWND dialog) {
        SendMessageA(GetDlgItem(dialog, IDC_RULE_BY_FUNDS), BM_CLICK, 0, 0);
    });
    const size_t shown = sim.MessageBoxes().size();
    sheet.Click(templates, IDC_TP_EDIT);
    ASSERT_EQ(sim.MessageBoxes().size(), shown + 1);
    EXPECT_EQ(sim.MessageBoxes().back().text,
              "The template \"Moved\" was not changed: a template with the same name, type and kind of closing "
              "already exists.");
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"AllClients", "AllClients", "Funds A", "Margin A"}));
    sheet.PressCancel();

    // A former default whose name an ordinary template of its closing type already has (a set the
    // editor would not let arise, but a settings object may hold).
    Open("", [this] {
        CLOSE_POS_RULE_SET rules;
        CLOSE_POS_RULE rule;
        rule.TemplateType = kRuleAllClients;
        rule.SetName("Same");
        rules.insert(rule);
        rule.TemplateType = kRuleTemplate;
        rules.insert(rule);
        rule.SetName("Chosen");
        rules.insert(rule);
        settings->SetClosePosRules(rules);
    });
    SelectRule("Chosen");
    const size_t before = sim.MessageBoxes().size();
    sheet.Click(templates, IDC_TP_MAKE_DEFAULT);
    ASSERT_EQ(sim.MessageBoxes().size(), before + 1);
    EXPECT_NE(sim.MessageBoxes().back().text.find("\"Chosen\" cannot become the default"), std::string::npos)
        << sim.MessageBoxes().back().text;
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"Same", "Chosen", "Same"}));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(CVantrel_CloseRules::GetClosePosRules().size(), 3u);
}

TEST_F(ClosingPagesTest, FxRecordsListedEditedResetAndSaved) {
    Open("[Vantrel2_CurrencyPairs]\r\nUSD=A1,A2,A3,A4,A5,A6\r\nEUR=EUR_RUB__TOM\r\n");
    EXPECT_EQ(ListedCurrencies(), (std::vector<std::string>{"EUR", "USD"}));
    HWND list = List(fx, IDC_FXP_LIST);
    char cell[256] = {};
    const char separator = CSettings::GetListSeparator() ? CSettings::GetListSeparator() : ';';
    const std::string s = std::string(1, separator) + " ";
    GetCellText(list, 2, 2, cell, sizeof cell);
    EXPECT_EQ(std::string(cell), "A1" + s + "A2" + s + "A3" + s + "A4" + s + "A5" + s + "...");
    // The class combos: the default class first by name, then the host's FX classes of the right kind.
    EXPECT_EQ(ComboItems(fx, IDC_FXP_CLASS), (std::vector<std::string>{"Currency TOM", "Currency deals"}));
    EXPECT_EQ(ComboText(fx, IDC_FXP_CLASS), "Currency TOM");
    EXPECT_EQ(ComboItems(fx, IDC_FXP_SMALL_LOTS_CLASS), (std::vector<std::string>{"Currency small lots"}));
    EXPECT_FALSE(Enabled(fx, IDC_FXP_SMALL_LOTS_CLASS));
    EXPECT_FALSE(Enabled(fx, IDC_FXP_EDIT));

    // Add: the editor gets the chosen class; a cancelled editor adds nothing.
    sim.Script().modalActions.push_back(
        [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    sheet.Click(fx, IDC_FXP_ADD);
    EXPECT_EQ(ListedCurrencies().size(), 2u);
    sim.Script().modalActions.push_back([](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_CURR_CODE, "GBP");
        SetDlgItemTextA(dialog, IDC_CURR_INSTRUMENTS, "GBPRUB_TOM");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    sheet.Click(fx, IDC_FXP_ADD);
    EXPECT_EQ(ListedCurrencies(), (std::vector<std::string>{"EUR", "GBP", "USD"}));
    // Selection (code 5) enables Edit; activation (code 3) edits in place; refill (21) lists the set again.
    SetSelection(list, 1, 0);
    Notify(fx, IDC_FXP_LIST, kListNotifySelection);
    EXPECT_TRUE(Enabled(fx, IDC_FXP_EDIT));
    sim.Script().modalActions.push_back([](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_CURR_INSTRUMENTS, "EUR_RUB__TOD");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Notify(fx, IDC_FXP_LIST, kListNotifyActivate);
    Notify(fx, IDC_FXP_LIST, kListNotifyRefill);
    EXPECT_EQ(ListedCurrencies(), (std::vector<std::string>{"EUR", "GBP", "USD"}));
    SetSelection(list, 2, 0);
    sheet.Click(fx, IDC_FXP_REMOVE);
    EXPECT_EQ(ListedCurrencies(), (std::vector<std::string>{"EUR", "USD"}));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_CurrencyPairs", "EUR"), "EUR_RUB__TOD");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_CurrencyPairs", "USD"), "A1,A2,A3,A4,A5,A6");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_CurrencyPairs", "GBP"), "<none>");

    // Clear, then Reset: the three default records.
    module->OpenSettings();
    sheet.Click(fx, IDC_FXP_CLEAR);
    EXPECT_TRUE(ListedCurrencies().empty());
    EXPECT_FALSE(Enabled(fx, IDC_FXP_CLEAR));
    sheet.Click(fx, IDC_FXP_RESET);
    EXPECT_EQ(ListedCurrencies(), (std::vector<std::string>{"EUR", "GBP", "USD"}));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_CurrencyPairs", "USD"), "USD000UTSTOM");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_CurrencyPairs", "EUR"), "EUR_RUB__TOM");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_CurrencyPairs", "GBP"), "GBPRUB_TOM");
}

TEST_F(ClosingPagesTest, AHostWithoutFxClassesStillListsAndKeepsTheConfiguredCodes) {
    withFxClasses = false;
    Open("CurrencyClassCode=CNGD\r\nUseCloseFxFractQtyClass=0\r\nCloseFxFractQtyClassCode=CETS_SU\r\n");
    EXPECT_EQ(ComboItems(fx, IDC_FXP_CLASS), (std::vector<std::string>{"CETS", "CNGD"}));
    EXPECT_EQ(ComboText(fx, IDC_FXP_CLASS), "CNGD");
    EXPECT_EQ(ComboText(fx, IDC_FXP_SMALL_LOTS_CLASS), "CETS_SU");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "CurrencyClassCode"), "CNGD");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "UseCloseFxFractQtyClass"), "0");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "CloseFxFractQtyClassCode"), "CETS_SU");
}

TEST_F(ClosingPagesTest, MarketOrderClassesOfferedFromTheTradingClassesAndTheShownOnes) {
    Open("CloseMktClasses=OLD1,TQBR\r\n");
    EXPECT_EQ(sheet.Text(orders, IDC_OP_MKT_CLASSES), "OLD1, TQBR");
    std::vector<std::string> offered;
    sim.Script().modalActions.push_back([&offered](HWND dialog) {
        // The two-list picker: every class it offers is in one of its lists.
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM data) -> BOOL {
                char kind[32] = {};
                GetClassNameA(child, kind, sizeof kind);
                if (lstrcmpiA(kind, "ListBox") != 0) return TRUE;
                auto* out = reinterpret_cast<std::vector<std::string>*>(data);
                for (LRESULT i = 0; i < SendMessageA(child, LB_GETCOUNT, 0, 0); ++i) {
                    char text[64] = {};
                    SendMessageA(child, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                    out->push_back(text);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&offered));
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    sheet.Click(orders, IDC_OP_CHOOSE_CLASSES);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"CETS [Currency TOM]", "CETS_SU [Currency small lots]",
                                                  "CNGD [Currency deals]", "OLD1", "TQBR [Shares]", "TQOB [Bonds]"}));
    EXPECT_EQ(sheet.Text(orders, IDC_OP_MKT_CLASSES), "OLD1, TQBR");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "CloseMktClasses"), "OLD1,TQBR");
}

TEST_F(ClosingPagesTest, TemplateListNotificationsEditRemoveEnableAndRefill) {
    Open(kRules);
    HWND list = List(templates, IDC_TP_LIST);
    SelectRule("Funds A");
    Notify(templates, IDC_TP_LIST, kListNotifySelection);
    EXPECT_TRUE(Enabled(templates, IDC_TP_REMOVE));
    EditorAnswers(nullptr, false);  // the editor cancelled: nothing changes
    Notify(templates, IDC_TP_LIST, kListNotifyActivate);
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"AllClients", "Funds A"}));
    EditorAnswers("Funds Z");
    Notify(templates, IDC_TP_LIST, kListNotifyActivate);
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"AllClients", "Funds Z"}));
    Notify(templates, IDC_TP_LIST, kListNotifyRefill);
    EXPECT_EQ(GetNRows(list), 3);
    SelectRule("Funds Z");
    sim.Script().messageBoxAnswers = {IDYES};
    Notify(templates, IDC_TP_LIST, kListNotifyRowClick);
    EXPECT_EQ(ListedRules(), (std::vector<std::string>{"AllClients"}));
}

}  // namespace
