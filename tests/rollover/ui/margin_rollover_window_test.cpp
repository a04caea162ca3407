// The margin rollover window on real windows of the simulated terminal: opened and refilled by the
// module's rollover command, its balance and orders lists with their texts, colours and orders, the
// orders' commands and their rows as the terminal answers, copies to the clipboard, the panes and the
// bar, and the host's answers that change what the lists do.
#include <cstring>
#include <string>
#include <vector>

#include "rollover/ui/margin_rollover_window.h"
#include "rollover/margin/marginal_rollover.h"
#include "core/vantrel_module.h"
#include "rollover/orders/rollover_orders.h"
#include "core/table_registry.h"
#include "framework/host/plugin_module.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/splitters.h"
#include "framework/ui/table_plugin.h"
#include "module_fixture.h"
#include "platform/vovuv.h"
#include "resources/resource.h"
#include "themes_control.h"
#include "trans_roles.h"

namespace {

// One pair of a run. The client belongs to the first, selling order; the donor order that FakeRun
// adds for D1 takes the same security index.
struct PAIR_SPEC {
    const char* client;
    int secIndex;
};
// One balance row of a run. FakeRun uses sec as the key of the result as well, so the codes within
// one set have to differ.
struct BALANCE_SPEC {
    int type;
    const char* sec;
    int64_t planned;
    int64_t otcPlanned;
};

// What the next margin rollover run hands over.
std::vector<PAIR_SPEC> g_pairs;
// Both lists are read at the moment the run command executes, so a test that wants other data
// assigns them before it calls Run().
std::vector<BALANCE_SPEC> g_balances;

// The fixed values are what the cell and clipboard tests compare against: price 1234.5 is shown as
// 1,234.50 and quantity 1500 as 1,500. Changing one here means changing those expected texts too.
CVantrel_MoveOrder* NewOrder(const char* client, bool sell, int secIndex) {
    auto* order = new CVantrel_MoveOrder(kRolloverMarginPhase1, kTransRps, 0, 0, 0, secIndex);
    order->SetFirmCode("MC0001");
    order->SetClientCode(client);
    order->SetAccount("L01");
    order->SetPartner("MC0001", "Firm one");
    order->SetSell(sell);
    order->SetPrice(1234.5);
    order->SetQuantity(1500, false);
    // The rate is a fraction, while the orders list shows percent: 0.0725 becomes 7.25 in column
    // 10.
    order->SetRepoRate(0.0725);
    order->SetRepoTerm(1);
    order->SetComment(0, client, "roll");
    order->SetSettleCode("Y0");
    return order;
}

// Installed as the module's rollover command in SetUp. It ignores the window, settings, ports and
// client filter, fills the two output containers from g_pairs and g_balances, and reports success
// even when both are empty.
bool FakeRun(HWND, CVantrel_Settings*, const std::shared_ptr<const ROLLOVER_PORTS>&, const std::set<FIRM_CLIENT_TAG>&, MARGIN_ORDER_PAIRS& pairs,
             MARGIN_BALANCES& balances) {
    for (const PAIR_SPEC& p : g_pairs) {
        // The donor order buys what the client's order sells and goes second in the pair. That
        // order is why the client column reads C1, D1, C2, D1, and why the send commands start
        // from the client's order.
        CVantrel_MoveOrder* donor = NewOrder("D1", false, p.secIndex);
        donor->SetDonorCode("D1");
        pairs.emplace_back(NewOrder(p.client, true, p.secIndex), donor);
    }
    for (const BALANCE_SPEC& b : g_balances) {
        auto* row = new MARGINAL_ROLLOVER_BALANCE(b.type, b.sec, "L01");
        // Equal sums of opposite sign let the tests check the digit grouping and the minus sign on
        // every balance row.
        row->SetLongSum(1234567);
        row->SetShortSum(-1234567);
        row->SetPlannedBalance(b.planned);
        row->SetOtcPlannedBalance(b.otcPlanned);
        balances[b.sec] = row;
    }
    return true;
}

class MarginRolloverWindowTest : public ModuleTest {
protected:
    // Begin comes first because the lines after it use the module. The default data gives two
    // pairs, hence four orders, and four balance rows; each list therefore counts five lines with
    // its header.
    void SetUp() override {
        Begin("ClosePositionStyle=TypeS\r\n");
        module->SetMarginRolloverCommand(FakeRun);
        g_pairs = {{"C1", 0}, {"C2", 1}};
        // The codes are deliberately out of order, and each row covers a case. AAA is negative in
        // both planned balances, GAZP only in the first and SBER in neither, which gives the three
        // background cases. BOND has type 2 and so sorts last by default.
        g_balances = {{2, "BOND", 5, 5}, {0, "SBER", 10, 10}, {0, "GAZP", -3, 7}, {0, "AAA", -3, -1}};
    }
    // Windows are closed while the module still exists, and the theme goes back to 0 so that a
    // test that ended in the dark theme does not colour the next one. The base teardown runs last;
    // the check covers a module that was never created or is already gone.
    void TearDown() override {
        if (module) module->GetRegistry()->CloseAll();
        SimThemesSetCurrentTheme(0);
        ModuleTest::TearDown();
    }
    // English is set because the tests compare window titles, states and menu items as English
    // text. D1 is added as a client along with C1 to C3, since each pair's second order is placed
    // for it.
    void BuildMarket() override {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        HostMarket& m = sim.Market();
        for (const char* client : {"C1", "C2", "C3", "D1"}) m.AddClient("MC0001", client);
        m.AddClass("EQRP", "Negotiated", "MC0001");
        // The order of adding matters: index 0 in a PAIR_SPEC shows as SBER and index 1 as GAZP.
        // Price scale 2 gives two decimals in 1,234.50, and quantity scale 0 gives whole numbers.
        // The other codes in the balance rows have no security here.
        for (const char* code : {"SBER", "GAZP"}) {
            SimSecurity& sec = m.AddSecurity("EQRP", code);
            sec.row.priceScale = 2;
            sec.row.qtyScale = 0;
        }
        SimTransForm& form = m.AddTransaction("EQRP", 96, 0x8);
        strncpy(form.desc.actionName, "NEW_NEG_DEAL", sizeof form.desc.actionName - 1);
        form.desc.extra = 1;
        // These fields carry no list of values. OPERATION is added apart from them because its
        // side needs the mapping from the shown words to the codes B and S.
        for (auto [name, roles] : {std::pair{"CLASSCODE", kRoleClass}, {"SECCODE", kRoleSec}, {"ACCOUNT", kRoleAccount},
                                   {"PARTNER", kRolePartner}, {"PRICE", kRolePrice}, {"QUANTITY", kRoleQty},
                                   {"CLIENT_CODE", kRoleComment}}) {
            Field(form, name, roles, "");
        }
        Field(form, "OPERATION", kRoleSide, "Buy=B|Sell=S");
        m.connected = true;
    }
    // The name buffer is zeroed before the copy, which leaves out the last byte, so a name that is
    // too long is cut and still ends with a zero.
    static void Field(SimTransForm& form, const char* name, int roles, const char* list) {
        SimTransField& field = form.AddField(name, 0);
        memset(field.field.fileName, 0, sizeof field.field.fileName);
        strncpy(field.field.fileName, name, sizeof field.field.fileName - 1);
        strncpy(field.field.valueList, list, sizeof field.field.valueList - 1);
        field.field.roleFlags = roles;
    }

    // Runs the command through the module as a user would, then asks the registry for the window.
    // The result is null when no window could be kept, so callers check it before use.
    CVantrel_MarginalRolloverTbl* Run() {
        module->CreateMarginRolloverOrders(sim.MainWindow(), "", "", "");
        return module->GetRegistry()->GetMarginRolloverWindow();
    }
    static std::string Cell(HWND list, int line, int column) {
        char text[512] = {};
        GetCellText(list, line, column, text, sizeof text);
        return text;
    }
    // The texts of one column of every data line, in the list's present order.
    static std::vector<std::string> Column(HWND list, int column) {
        std::vector<std::string> texts;
        for (int line = 1; line < GetNRows(list); ++line) texts.push_back(Cell(list, line, column));
        return texts;
    }
    // Sends the focus notification that the list itself would send, which makes this list the one
    // that later commands act on. SendMessageA returns only after the window has handled it, so
    // the structure on the stack lives long enough.
    static void Activate(CVantrel_MarginalRolloverTbl* window, HWND list) {
        LIST_NOTIFY notify = {};
        notify.list = list;
        SendMessageA(window->GetHwnd(), kListNotifyMessage, kListNotifyFocus, reinterpret_cast<LPARAM>(&notify));
    }
    // Finds the line by the order object rather than by position, so it works in whatever order
    // the list is sorted. It returns false, and leaves the selection as it was, when the order has
    // no line.
    static bool Select(CVantrel_MarginalRolloverTbl* window, CVantrel_MoveOrder* order) {
        const int line = GetDefaultIndex(window->GetOrdersList(), order);
        if (line < 0) return false;
        SetSelection(window->GetOrdersList(), line, 1);
        return true;
    }
    // Gives null once the order has been removed, which the removal test relies on.
    CVantrel_MoveOrder* Order(int number) { return storage->FindMarginOrder(number); }
};

TEST_F(MarginRolloverWindowTest, ARunOpensTheWindowWithBothListsAndASecondRunRefillsIt) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    char title[256] = {};
    GetWindowTextA(window->GetHwnd(), title, sizeof title);
    EXPECT_STREQ("Margin rollover table", title);
    EXPECT_EQ(5, GetNRows(window->GetOrdersList()));
    EXPECT_EQ(5, GetNRows(window->GetBalanceList()));
    // The balance list starts active.
    EXPECT_EQ(window->GetBalanceList(), window->GetActiveList());

    g_pairs = {{"C3", 0}};
    g_balances = {{0, "LKOH", 1, 1}};
    // The same pointer proves that the open window was refilled and not replaced. One pair now
    // gives two orders, so three lines with the header, and nothing of the first run remains.
    EXPECT_EQ(window, Run());
    EXPECT_EQ(3, GetNRows(window->GetOrdersList()));
    EXPECT_EQ((std::vector<std::string>{"C3", "D1"}), Column(window->GetOrdersList(), 1));
    EXPECT_EQ((std::vector<std::string>{"LKOH"}), Column(window->GetBalanceList(), 1));

    // Closed by the user, the window leaves the registry; the next run opens a new one.
    DestroyWindow(window->GetHwnd());
    EXPECT_EQ(nullptr, module->GetRegistry()->GetMarginRolloverWindow());
    ASSERT_NE(nullptr, Run());
}

TEST_F(MarginRolloverWindowTest, BalanceRowsTheirTextsOrderAndColoursInBothThemes) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    HWND list = window->GetBalanceList();
    // Securities of type 2 stay last whatever their codes.
    EXPECT_EQ((std::vector<std::string>{"AAA", "GAZP", "SBER", "BOND"}), Column(list, 1));
    EXPECT_EQ(Local("1,234,567"), Cell(list, 1, 3));
    EXPECT_EQ(Local("-1,234,567"), Cell(list, 1, 4));
    // The trailing space is part of the header text, and the comparison is exact.
    EXPECT_EQ("Client margin balance ", Cell(list, 0, 5));

    // The light colour is expected in theme 0 and the dark one in theme 2. For a row without
    // colour both values are unused, and the list must report no value at all.
    struct Case {
        const char* sec;
        COLORREF light;
        COLORREF dark;
        bool coloured;
    } cases[] = {{"AAA", RGB(203, 30, 20), RGB(116, 41, 41), true},
                 {"GAZP", RGB(252, 239, 0), RGB(88, 67, 39), true},
                 {"SBER", 0, 0, false}};
    // The list lines carry these same row objects as their data, which is how the colour of a
    // security can be asked for by pointer below.
    std::vector<MARGINAL_ROLLOVER_BALANCE*>& rows = storage->GetMarginRolloverBalances();
    for (int theme : {0, 2}) {
        SimThemesSetCurrentTheme(theme);
        // The colours depend on the theme, so after each switch the rows are refreshed and shown
        // again before their colours are read.
        window->RefreshBalance();
        window->ShowBalanceRows();
        for (const Case& c : cases) {
            MARGINAL_ROLLOVER_BALANCE* row = nullptr;
            for (auto* r : rows) {
                if (r->GetSecCode() == c.sec) row = r;
            }
            ASSERT_NE(row, nullptr);
            const int64_t back = GetPropertyWithData(list, row, -1, kListPropBackColor);
            if (c.coloured) {
                EXPECT_EQ(static_cast<int64_t>(theme == 2 ? c.dark : c.light), back) << c.sec << " " << theme;
            } else {
                EXPECT_EQ(kListNoValue, back) << c.sec;
            }
        }
    }
    // A changed row reaches the list through the registry's kind-4 notification.
    MARGINAL_ROLLOVER_BALANCE* sber = nullptr;
    for (auto* r : rows) {
        if (r->GetSecCode() == "SBER") sber = r;
    }
    // SBER's planned balance goes from 10 to -1 while its second one stays 10. That is the same
    // case as GAZP, so the row must turn yellow.
    sber->SetPlannedBalance(-1);
    // The loop above ended in theme 2, so the light theme is restored before the notification
    // recolours the row.
    SimThemesSetCurrentTheme(0);
    module->GetRegistry()->Notify(kNotifyMarginBalance, sber);
    EXPECT_EQ(static_cast<int64_t>(RGB(252, 239, 0)), GetPropertyWithData(list, sber, -1, kListPropBackColor));
    // Still four rows and the header: the notification updated the existing line and added none.
    EXPECT_EQ(5, GetNRows(list));
}

TEST_F(MarginRolloverWindowTest, SortingByTheShownNumbersFlipsAndReturnsToTheDefaultOrder) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    HWND list = window->GetBalanceList();
    Activate(window, list);
    // Column 7, the planned balance: a number column starts descending, then flips.
    SendMessageA(window->GetHwnd(), WM_COMMAND, kCmdSortDefault + 7, 0);
    // The planned balances are SBER 10, BOND 5, AAA -3 and GAZP -3. The type 2 rule no longer
    // holds BOND at the end, and the tied AAA and GAZP stay in code order both here and after the
    // flip.
    EXPECT_EQ((std::vector<std::string>{"SBER", "BOND", "AAA", "GAZP"}), Column(list, 1));
    SendMessageA(window->GetHwnd(), WM_COMMAND, kCmdSortDefault + 7, 0);
    EXPECT_EQ((std::vector<std::string>{"AAA", "GAZP", "BOND", "SBER"}), Column(list, 1));
    SendMessageA(window->GetHwnd(), WM_COMMAND, kCmdSortDefault, 0);
    EXPECT_EQ((std::vector<std::string>{"AAA", "GAZP", "SBER", "BOND"}), Column(list, 1));
    // The default order is not kept as a sort field of the list, so returning to it has to leave
    // none behind.
    EXPECT_EQ(0, ListGetSortFields(list, 0, nullptr));
}

TEST_F(MarginRolloverWindowTest, OrderCellsAndTheirStatesAsTheTerminalAnswers) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    HWND list = window->GetOrdersList();
    EXPECT_EQ((std::vector<std::string>{"C1", "D1", "C2", "D1"}), Column(list, 1));
    EXPECT_EQ((std::vector<std::string>{"SBER", "SBER", "GAZP", "GAZP"}), Column(list, 2));
    EXPECT_EQ(Local("1,234.50"), Cell(list, 1, 7));
    EXPECT_EQ("Sell", Cell(list, 1, 9));
    EXPECT_EQ(Local("7.25"), Cell(list, 1, 10));
    EXPECT_EQ("", Cell(list, 1, 11));
    EXPECT_EQ("1", Cell(list, 1, 13));
    EXPECT_EQ("D1", Cell(list, 2, 16));
    EXPECT_EQ("Prepared", Cell(list, 1, 17));

    // "Send from table" sends the pairs' first orders; the done reply sends the mirror order, and the
    // rows follow each change.
    Activate(window, list);
    SendMessageA(window->GetHwnd(), WM_COMMAND, ID_CMD_MO_SEND_TABLE, 0);
    // Two pairs give two transactions. The donor orders wait as Prepared until the first order of
    // their own pair is done.
    ASSERT_EQ(2u, sim.Market().sentTransactions.size());
    EXPECT_EQ((std::vector<std::string>{"Sended", "Prepared", "Sended", "Prepared"}), Column(list, 17));
    const int request = sim.Market().sentTransactions[0].requestId;
    module->OnTransReplyReceived(request, 0, 3, 700, "");
    module->OnAddNegDeal(MakeNegDealRow(1, 700, 0, 0, 1500, 0), true);
    EXPECT_EQ("Filled", Cell(list, 1, 17));
    EXPECT_EQ("Sended", Cell(list, 2, 17));
    // Two first orders plus the donor order of the first pair make three. The second pair has had
    // no reply, so its donor order is not sent.
    EXPECT_EQ(3u, sim.Market().sentTransactions.size());
    // A filled order's text takes the theme's colour of filled orders.
    EXPECT_NE(kListNoValue, GetPropertyWithData(list, GetUserDataByCurrentRow(list, 1), -1, kListPropTextColor));
}

TEST_F(MarginRolloverWindowTest, SendByClientAndByInstrumentWorkFromThePairsFirstOrder) {
    g_pairs = {{"C1", 0}, {"C1", 1}, {"C2", 0}};
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    Activate(window, window->GetOrdersList());
    // The order numbers are taken from storage instead of being assumed. Positions 0 and 1 are
    // C1's SBER pair, 2 and 3 C1's GAZP pair, 4 and 5 C2's SBER pair.
    const std::vector<int> numbers = [&] {
        std::vector<int> all;
        for (auto& entry : storage->GetMarginOrders()) all.push_back(entry.first);
        return all;
    }();
    ASSERT_EQ(6u, numbers.size());
    // The donor's follow-up of C1's SBER pair: by client, both of C1's pairs go.
    ASSERT_TRUE(Select(window, Order(numbers[1])));
    EXPECT_TRUE(window->GetOrdersTable()->IsCommandEnabled(ID_CMD_MO_SEND_CLIENT));
    SendMessageA(window->GetHwnd(), WM_COMMAND, ID_CMD_MO_SEND_CLIENT, 0);
    EXPECT_EQ(2u, sim.Market().sentTransactions.size());
    EXPECT_EQ(kMoveOrderPrepared, Order(numbers[4])->GetState());
    // By instrument from C2's SBER pair: only that pair is still prepared.
    ASSERT_TRUE(Select(window, Order(numbers[4])));
    SendMessageA(window->GetHwnd(), WM_COMMAND, ID_CMD_MR_SEND_SECURITY, 0);
    // Two pairs are in SBER, but C1's was sent by the previous command, so the total grows by one,
    // from 2 to 3.
    EXPECT_EQ(3u, sim.Market().sentTransactions.size());
    EXPECT_EQ(kMoveOrderSent, Order(numbers[4])->GetState());
}

TEST_F(MarginRolloverWindowTest, RemovingAFollowUpRemovesThePairAndTheMenuFollowsTheStates) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    HWND list = window->GetOrdersList();
    Activate(window, list);
    OrdersTable* table = window->GetOrdersTable();
    // Nothing has been sent and nothing is selected. Removing unsent orders is therefore possible,
    // while removing sent ones, removing the selected one and sending by client are not.
    EXPECT_TRUE(table->IsCommandEnabled(ID_CMD_MO_REMOVE_UNSENT));
    EXPECT_FALSE(table->IsCommandEnabled(ID_CMD_MO_REMOVE_SENT));
    EXPECT_FALSE(table->IsCommandEnabled(ID_CMD_MO_REMOVE));
    EXPECT_FALSE(table->IsCommandEnabled(ID_CMD_MO_SEND_CLIENT));

    const int first = storage->GetMarginOrders().begin()->first;
    // The orders of a pair have consecutive numbers, so first + 1 is the donor order of the first
    // pair.
    ASSERT_TRUE(Select(window, Order(first + 1)));
    SendMessageA(window->GetHwnd(), WM_COMMAND, ID_CMD_MO_REMOVE, 0);
    EXPECT_EQ(nullptr, Order(first));
    EXPECT_EQ((std::vector<std::string>{"C2", "D1"}), Column(list, 1));

    // Disconnected, nothing can be sent.
    sim.Market().connected = false;
    // The connection is looked at each time the command's state is asked for, so no refresh is
    // needed between these checks.
    EXPECT_FALSE(table->IsCommandEnabled(ID_CMD_MO_SEND_TABLE));
    sim.Market().connected = true;
    EXPECT_TRUE(table->IsCommandEnabled(ID_CMD_MO_SEND_TABLE));

    SendMessageA(window->GetHwnd(), WM_COMMAND, ID_CMD_MO_REMOVE_UNSENT, 0);
    // Only the header is left, and with no orders Remove all is disabled too.
    EXPECT_EQ(1, GetNRows(list));
    EXPECT_FALSE(table->IsCommandEnabled(ID_CMD_MO_REMOVE_ALL));
}

TEST_F(MarginRolloverWindowTest, ContextMenuItemsAndTheHostTakingTheRightClick) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    HWND list = window->GetOrdersList();
    // A menu item without text is reported as "-", so separators can be compared along with the
    // other items.
    auto items = [](HMENU menu) {
        std::vector<std::string> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            texts.push_back(text[0] ? text : "-");
        }
        return texts;
    };
    Activate(window, list);
    HMENU menu = CreatePopupMenu();
    window->OnContextMenu(menu, 1, 1);
    // With no cell selected the menu has ten items and offers no copying of a single cell.
    EXPECT_EQ((std::vector<std::string>{"Send from table", "Send by instrument", "Send by client",
                                        "Remove all unsent orders", "Remove all sent orders", "Remove all", "Remove",
                                        "-", "Copy entire table to clipboard", "Export to DDE server"}),
              items(menu));
    DestroyMenu(menu);
    SetSelection(list, 1, 1);
    menu = CreatePopupMenu();
    window->OnContextMenu(menu, 1, 1);
    const std::vector<std::string> withCell = items(menu);
    // The selected cell adds one item, which comes right after the separator at position 7 and
    // moves the copy of the entire table from 8 to 9.
    ASSERT_EQ(11u, withCell.size());
    EXPECT_EQ("-", withCell[7]);
    EXPECT_EQ("Copy cell to clipboard", withCell[8]);
    EXPECT_EQ("Copy entire table to clipboard", withCell[9]);
    DestroyMenu(menu);

    // The host that takes the right click leaves the list's selection and menu alone.
    sim.Script().hostHandlesRightClick = true;
    sim.ClearCalls();
    LIST_NOTIFY notify = {};
    notify.list = list;
    notify.line = 3;
    notify.column = 2;
    SendMessageA(window->GetHwnd(), kListNotifyMessage, kListNotifyRightClick, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(1, GetSelection(list));
    EXPECT_EQ(0, sim.CountCalls(host_entry::ShowContextMenu));
    sim.Script().hostHandlesRightClick = false;
    SendMessageA(window->GetHwnd(), kListNotifyMessage, kListNotifyRightClick, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(3, GetSelection(list));
    // The calls were cleared before the first click, so a count of 1 covers both and belongs to
    // the second alone.
    EXPECT_EQ(1, sim.CountCalls(host_entry::ShowContextMenu));
}

TEST_F(MarginRolloverWindowTest, CopiesGoToTheOrdersTableInTheClipboardsFormat) {
    // Quantity, price, the REPO 2-nd part price (none: 0), side and REPO rate of the first order.
    const std::string shown = Local("1,500") + "\t" + Local("1,234.50") + "\t" + Local("0.00") + "\tSell\t" + Local("7.25");
    const std::string formal = "1500\t" + Local("1234.50") + "\t" + Local("0.00") + "\tSell\t" + Local("7.25");
    const std::string blanks = "1500\t" + Local("1234.50") + "\t\tSell\t" + Local("7.25");
    // Each case gives the keys of the ini file's clipboard section, the host's copy mode, the
    // expected start of the header and the expected cells. The second and third cases differ only
    // in formal_headers: 0 brings back the readable header while the data stays formal.
    struct Case {
        std::vector<std::pair<const char*, const char*>> keys;
        int hostMode;
        const char* header;
        std::string data;
    } cases[] = {
        {{}, 0, "\tClient code\t", shown},
        {{{"formal_data", "1"}}, 1, "\tclient_code\t", formal},
        {{{"formal_headers", "0"}, {"formal_data", "1"}}, 1, "\tClient code\t", formal},
        {{{"formal_data", "1"}, {"change_nulls_to_space", "1"}}, 1, "\tclient_code\t", blanks},
    };
    for (const Case& c : cases) {
        // A null key deletes the whole section, so no setting of the previous case carries over
        // into this one.
        WritePrivateProfileStringA("clipboard", nullptr, nullptr, iniPath.c_str());
        for (const auto& [key, value] : c.keys) WritePrivateProfileStringA("clipboard", key, value, iniPath.c_str());
        sim.Script().copyMode = c.hostMode;
        CVantrel_MarginalRolloverTbl* window = Run();
        ASSERT_NE(window, nullptr);
        // The balance list is active: the copy still takes the orders table.
        Activate(window, window->GetBalanceList());
        SendMessageA(window->GetHwnd(), WM_COMMAND, kCmdCopyTable, 0);
        const std::string& text = sim.Clipboard();
        // Position 0 means that the copied text begins with this header, not merely that it
        // contains it.
        EXPECT_EQ(0u, text.find(c.header)) << c.data << " " << text.substr(0, 60);
        // The tabs on both sides make the match cover whole cells, so 1500 cannot match the end of
        // a longer number.
        EXPECT_NE(std::string::npos, text.find("\t" + c.data + "\t")) << c.data << " " << text;
    }

    // A copy of nothing copies nothing; the host's refusal shows its text.
    CVantrel_MarginalRolloverTbl* window = module->GetRegistry()->GetMarginRolloverWindow();
    // The text of the last case is cleared first; otherwise an empty clipboard would not prove
    // that the command wrote nothing.
    sim.Clipboard().clear();
    SendMessageA(window->GetHwnd(), WM_COMMAND, kCmdCopyCells, 0);
    EXPECT_EQ("", sim.Clipboard());
    sim.Script().copyError = "no clipboard";
    sim.ClearCalls();
    SendMessageA(window->GetHwnd(), WM_COMMAND, kCmdCopyTable, 0);
    EXPECT_EQ(1, sim.CountCalls(host_entry::MessageBox));
}

TEST_F(MarginRolloverWindowTest, PanesKeepTheirWidthsWhenResizedAndDragged) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    auto width = [](HWND w) {
        RECT r = {};
        GetWindowRect(w, &r);
        return static_cast<int>(r.right - r.left);
    };
    HWND frame = window->HostFrameWindow();
    ASSERT_NE(frame, nullptr);
    SetWindowPos(frame, nullptr, 0, 0, 1200, 600, SWP_NOMOVE | SWP_NOZORDER);
    RECT client = {};
    GetClientRect(window->GetHwnd(), &client);
    const int leftWidth = width(window->GetBalancePane()->GetHwnd());
    EXPECT_EQ(300, leftWidth);
    // The balance pane takes its 300 pixels, the bar 4, and the orders pane all the rest of the
    // client area.
    EXPECT_EQ(client.right - 300 - 4, width(window->GetOrdersPane()->GetHwnd()));
    EXPECT_EQ(width(window->GetOrdersPane()->GetHwnd()), width(window->GetOrdersList()));

    // Dragging never leaves a pane narrower than 300 pixels.
    YVSplitter* bar = window->GetSplitter();
    // This would leave the balance pane 250 pixels wide, so it stays at 300; the next move of 200
    // then gives 500.
    bar->MoveBy(-50, 0);
    EXPECT_EQ(300, width(window->GetBalancePane()->GetHwnd()));
    bar->MoveBy(200, 0);
    EXPECT_EQ(500, width(window->GetBalancePane()->GetHwnd()));
    const int rightBefore = width(window->GetOrdersPane()->GetHwnd());
    // Moving by the full width of the orders pane would leave it nothing. The move is dropped as a
    // whole and not shortened to the limit, so the balance pane stays at exactly 500.
    bar->MoveBy(rightBefore, 0);
    EXPECT_EQ(500, width(window->GetBalancePane()->GetHwnd()));
    EXPECT_GE(width(window->GetOrdersPane()->GetHwnd()), 300);
    // A resize keeps the dragged width of the balance pane.
    SetWindowPos(frame, nullptr, 0, 0, 1400, 600, SWP_NOMOVE | SWP_NOZORDER);
    // The 200 pixels gained by the frame therefore go to the orders pane.
    EXPECT_EQ(500, width(window->GetBalancePane()->GetHwnd()));
}

TEST_F(MarginRolloverWindowTest, MovedColumnsAndFiltersSwitchedOffAndOn) {
    CVantrel_MarginalRolloverTbl* window = Run();
    ASSERT_NE(window, nullptr);
    Activate(window, window->GetOrdersList());
    LIST_NOTIFY notify = {};
    notify.list = window->GetOrdersList();
    notify.sourceColumn = 1;
    notify.targetColumn = 3;
    SendMessageA(window->GetHwnd(), kListNotifyMessage, kListNotifyColumnMoved, reinterpret_cast<LPARAM>(&notify));
    std::vector<VISIBLE_COLUMN>& visible = window->GetOrdersTable()->GetView()->VisibleColumns();
    // Moving column 1 to place 3 shifts those between one place to the left, so column 2 is now at
    // place 1.
    EXPECT_EQ(2, visible[1].id);
    EXPECT_EQ(1, visible[3].id);
    // The host gave no list options: a filter does nothing until the host's message turns filtering on,
    // which binds each list to its own sub-table.
    LIST_FILTER filter = CreateFilter(0);
    LIST_CONDITION condition = CreateCondition(0, 0, "C2", 0);
    FilterSetConditions(filter, &condition, 1);
    // After the move, place 3 shows the client codes, so the filter on C2 and the check of column
    // 3 below both work on clients.
    SetFilterField(filter, 3);
    SetFilterEnabled(filter, 1);
    ListSetFiltersEx2(window->GetOrdersList(), 1, &filter);
    // The filter is freed before filtering is switched on and still takes effect later, so the
    // list does not depend on this handle.
    FreeFilter(filter);
    EXPECT_EQ(5, GetNRows(window->GetOrdersList()));
    SendMessageA(window->GetHwnd(), kMsgListFiltering, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"C2"}), Column(window->GetOrdersList(), 3));
    // Filters off and on again by the commands.
    SendMessageA(window->GetHwnd(), WM_COMMAND, 1803, 0);
    EXPECT_EQ(5, GetNRows(window->GetOrdersList()));
    SendMessageA(window->GetHwnd(), WM_COMMAND, 1805, 0);
    // One order of C2 passes the filter; its donor order belongs to D1 and is hidden, which leaves
    // that line and the header.
    EXPECT_EQ(2, GetNRows(window->GetOrdersList()));
}

TEST_F(MarginRolloverWindowTest, WithoutTheSplitterClassesNoWindowIsKept) {
    // Windows refuses to unregister a class while windows of it exist, so this has to come before
    // the first Run(). Without the class the splitter cannot be created.
    UnregisterClassA(kVSplitterClass, GetPluginInstance());
    EXPECT_EQ(nullptr, Run());
    EXPECT_EQ(nullptr, module->GetRegistry()->GetMarginRolloverWindow());
    // The run's orders are stored all the same.
    EXPECT_EQ(4u, storage->GetMarginOrders().size());
    // The class registration lasts for the whole process, so it has to be restored for the tests
    // that follow as well as for the run below, which now opens a window.
    RegisterSplitterWindowClasses(GetPluginInstance());
    EXPECT_NE(nullptr, Run());
}

}  // namespace
