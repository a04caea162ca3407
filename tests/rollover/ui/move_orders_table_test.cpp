// The rollover orders window on real windows of the simulated terminal: its cells, the enabling of its
// commands by the orders' states and the connection, the commands that send, kill and remove pairs,
// and the registry's windows (menu command, copies, kind-1 notifications).
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/journal_tables.h"
#include "rollover/ui/move_orders_table.h"
#include "rollover/orders/rollover_orders.h"
#include "core/table_registry.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "module_fixture.h"
#include "platform/vovuv.h"
#include "resources/resource.h"
#include "trans_roles.h"

namespace {

class MoveOrdersWindowTest : public ModuleTest {
protected:
    void BuildMarket() override {
        HostMarket& m = sim.Market();
        m.AddClass("EQRP", "Negotiated", "MC0001");
        SimSecurity& sec = m.AddSecurity("EQRP", "SBER");
        sec.row.priceScale = 2;
        sec.row.qtyScale = 0;
        SimTransForm& form = m.AddTransaction("EQRP", 96, 0x8);
        strncpy(form.desc.actionName, "NEW_NEG_DEAL", sizeof form.desc.actionName - 1);
        form.desc.extra = 1;
        Field(form, "CLASSCODE", kRoleClass);
        Field(form, "SECCODE", kRoleSec);
        Field(form, "ACCOUNT", kRoleAccount);
        Field(form, "PARTNER", kRolePartner);
        Field(form, "OPERATION", kRoleSide, "Buy=B|Sell=S");
        Field(form, "PRICE", kRolePrice);
        Field(form, "QUANTITY", kRoleQty);
        Field(form, "CLIENT_CODE", kRoleComment);
        Field(form, "SETTLE_CODE", kRoleSettleCode);
        SimTransForm& kill = m.AddTransaction("EQRP", 0, 2);
        kill.desc.extra = 1;
        Field(kill, "ACTION", 0, "", "KILL_NEG_DEAL");
        Field(kill, "ORDER_KEY", 0x4000);
        killForm = &kill;
        m.connected = true;
    }
    void TearDown() override {
        if (module) module->GetRegistry()->CloseAll();
        ModuleTest::TearDown();
    }

    static void Field(SimTransForm& form, const char* name, int roles, const char* list = "", const char* value = "") {
        SimTransField& field = form.AddField(name, 0);
        memset(field.field.fileName, 0, sizeof field.field.fileName);
        strncpy(field.field.fileName, name, sizeof field.field.fileName - 1);
        strncpy(field.field.valueList, list, sizeof field.field.valueList - 1);
        strncpy(field.field.defaultValue, value, sizeof field.field.defaultValue - 1);
        field.field.roleFlags = roles;
    }

    static CVantrel_MoveOrder Order(const char* client, bool sell, int transKind = kTransRps) {
        CVantrel_MoveOrder order(0, transKind, 0, 0, 0, 0);
        order.SetFirmCode("MC0001");
        order.SetClientCode(client);
        order.SetAccount("L01");
        order.SetPartner("MC0001", "Firm one");
        order.SetSell(sell);
        order.SetPrice(1234.5);
        order.SetQuantity(1500, false);
        order.SetComment(0, client, "roll");
        order.SetSettleCode("Y0");
        return order;
    }
    // A stored pair of the client's first order and the donor's follow-up; its two numbers.
    ORDER_PAIR_KEY AddPair(const char* client, int transKind = kTransRps) {
        MOVE_ORDER_PAIR pair(Order(client, true, transKind), Order("D1", false, transKind));
        pair.followUp.SetDonorCode("D1");
        const ORDER_PAIR_KEY key = *storage->AddMoveOrderPair(pair);
        module->GetRolloverPorts()->Notify(kNotifyMoveOrders, storage->FindById(key.first));
        module->GetRolloverPorts()->Notify(kNotifyMoveOrders, storage->FindById(key.second));
        return key;
    }
    CVantrel_MoveOrder& At(int number) { return *storage->FindById(number); }

    // A window made the way a restored one is, then copied through the registry, which lists the copy
    // and keeps it current.
    CVantrel_MoveOrdersTbl* NewWindow(std::vector<int> columns = {}) {
        auto* source = new CVantrel_MoveOrdersTbl(BuildJournalColumns(kTablePositionOrders), "Orders",
                                                  &storage->GetMoveOrders(), module->GetRolloverPorts());
        if (!columns.empty()) {
            source->GetView()->VisibleColumns().clear();
            for (int id : columns) source->GetView()->VisibleColumns().push_back({id, 60});
        }
        source->GetView()->SetAskColumnsOnCreate(false);
        if (!source->Create()) return nullptr;
        CVantrel_TableRegistry& registry = *module->GetRegistry();
        const bool copied = registry.CreateTableWindow(kTablePositionOrders, source) != nullptr;
        source->Destroy();
        if (!copied) return nullptr;
        return dynamic_cast<CVantrel_MoveOrdersTbl*>(registry.GetOrderWindows().back());
    }
    // Selects the order's line; false when it has none.
    static bool Select(CVantrel_MoveOrdersTbl* table, CVantrel_MoveOrder& order) {
        const int line = GetDefaultIndex(table->GetView()->GetList(), &order);
        if (line < 0) return false;
        SetSelection(table->GetView()->GetList(), line, 1);
        return table->GetView()->GetSelectedRowData() == &order;
    }
    static std::vector<int> Enabled(CVantrel_MoveOrdersTbl* table) {
        std::vector<int> ids;
        for (int id : {ID_CMD_MO_SEND_ORDER, ID_HOST_KILL_ORDER, ID_CMD_MO_SEND_TABLE, ID_CMD_MO_SEND_CLIENT,
                       ID_CMD_MO_REMOVE_UNSENT, ID_CMD_MO_REMOVE_SENT, ID_CMD_MO_REMOVE_ALL, ID_CMD_MO_REMOVE,
                       ID_CMD_MO_EXPORT}) {
            if (table->IsCommandEnabled(id)) ids.push_back(id);
        }
        return ids;
    }
    std::string Cell(CVantrel_MoveOrdersTbl* table, CVantrel_MoveOrder& order, int column, int plain = 0) {
        const std::vector<VISIBLE_COLUMN>& visible = table->GetView()->VisibleColumns();
        for (size_t i = 0; i < visible.size(); ++i) {
            if (visible[i].id != column) continue;
            char text[128] = "untouched";
            int64_t value = 0;
            EXPECT_TRUE(table->GetCellText(0, static_cast<int>(i), &order, text, sizeof text, plain, &value));
            return text;
        }
        return "(no column)";
    }

    SimTransForm* killForm = nullptr;
    std::vector<std::string> SentTexts() const {
        std::vector<std::string> texts;
        for (const auto& t : sim.Market().sentTransactions) texts.push_back(t.text);
        return texts;
    }
};

std::vector<int> AllColumns() {
    std::vector<int> ids;
    for (int id = 0; id <= 26; ++id) ids.push_back(id);
    return ids;
}

TEST_F(MoveOrdersWindowTest, NewWindowShowsAllColumnsButTheIdentifierAndOneLinePerValidOrder) {
    AddPair("C1");
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    std::vector<int> ids;
    for (const VISIBLE_COLUMN& c : table->GetView()->VisibleColumns()) ids.push_back(c.id);
    std::vector<int> expected = AllColumns();
    expected.erase(expected.begin() + 23);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(GetNRows(table->GetView()->GetList()), 3);
}

TEST_F(MoveOrdersWindowTest, CellsByStateAndOrderKind) {
    const ORDER_PAIR_KEY rps = AddPair("C1", kTransRps);
    const ORDER_PAIR_KEY ccp = AddPair("C2", kTransCcp);
    CVantrel_MoveOrdersTbl* table = NewWindow(AllColumns());
    ASSERT_NE(table, nullptr);
    CVantrel_MoveOrder& unsent = At(rps.first);
    CVantrel_MoveOrder& sent = At(ccp.first);
    sent.SetState(kMoveOrderActive);
    sent.SetOrderNumber(9876543);
    sent.SetRepoTerm(7);
    struct CASE {
        int column;
        std::string unsentText;  // the first order of the RPS pair, never sent
        std::string sentText;    // the first order of the "REPO with CCP" pair, active on the exchange
    };
    const CASE cases[] = {
        {4, "SBER", "SBER"},
        {6, "EQRP", "EQRP"},
        {9, Local("1,500"), Local("1,500")},
        {10, Local("1,234.50"), Local("1,234.50")},
        {11, "", Local("0.00")},
        {13, LoadResString(IDS_CP_SELL), LoadResString(IDS_CP_SELL)},
        {15, "", ""},
        {16, "Y0", "Y0"},
        {17, "", "7"},
        {19, "MC0001", "MC0001"},
        {20, "Firm one", "Firm one"},
        {21, "", Local("9,876,543")},
        {22, "", LoadResString(IDS_MO_STATE_ACTIVE)},
        {26, "", "0"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Cell(table, unsent, c.column), c.unsentText) << "column " << c.column;
        EXPECT_EQ(Cell(table, sent, c.column), c.sentText) << "column " << c.column;
    }
    EXPECT_EQ(Cell(table, At(rps.second), 13), LoadResString(IDS_CP_BUY));
    // Plain text drops the thousands separators only.
    EXPECT_EQ(Cell(table, sent, 21, 1), "9876543");
    EXPECT_EQ(Cell(table, unsent, 10, 1), Local("1234.50"));
    // A position outside the layout or a missing order gives no cell.
    char text[16] = "kept";
    int64_t value = 0;
    EXPECT_FALSE(table->GetCellText(0, 27, &unsent, text, sizeof text, 0, &value));
    EXPECT_FALSE(table->GetCellText(0, 1, nullptr, text, sizeof text, 0, &value));
    EXPECT_FALSE(table->GetCellText(0, 1, &unsent, text, sizeof text, 0, nullptr));
    EXPECT_STREQ(text, "kept");
}

TEST_F(MoveOrdersWindowTest, EnablingByStatesSelectionAndConnection) {
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Enabled(table), std::vector<int>{});

    const ORDER_PAIR_KEY a = AddPair("C1");
    AddPair("C2");
    struct CASE {
        const char* what;
        int selected;  // -1: nothing selected
        int firstState, followUpState;
        bool connected;
        std::vector<int> enabled;
    };
    const std::vector<CASE> cases = {
        {"no selection", -1, 0, 0, true,
         {ID_CMD_MO_SEND_TABLE, ID_CMD_MO_REMOVE_UNSENT, ID_CMD_MO_REMOVE_ALL, ID_CMD_MO_EXPORT}},
        {"unsent follow-up", a.second, 0, 0, true,
         {ID_CMD_MO_SEND_ORDER, ID_CMD_MO_SEND_TABLE, ID_CMD_MO_SEND_CLIENT, ID_CMD_MO_REMOVE_UNSENT,
          ID_CMD_MO_REMOVE_ALL, ID_CMD_MO_REMOVE, ID_CMD_MO_EXPORT}},
        {"follow-up of a filled first order", a.second, kMoveOrderFilled, 0, true,
         {ID_CMD_MO_SEND_TABLE, ID_CMD_MO_REMOVE_UNSENT, ID_CMD_MO_REMOVE_SENT, ID_CMD_MO_REMOVE_ALL,
          ID_CMD_MO_REMOVE, ID_CMD_MO_EXPORT}},
        {"active first order", a.first, kMoveOrderActive, 0, true,
         {ID_HOST_KILL_ORDER, ID_CMD_MO_SEND_TABLE, ID_CMD_MO_REMOVE_UNSENT, ID_CMD_MO_REMOVE_SENT,
          ID_CMD_MO_REMOVE_ALL, ID_CMD_MO_REMOVE, ID_CMD_MO_EXPORT}},
        {"partly filled follow-up", a.second, kMoveOrderFilled, kMoveOrderPartlyFilled, true,
         {ID_HOST_KILL_ORDER, ID_CMD_MO_SEND_TABLE, ID_CMD_MO_REMOVE_UNSENT, ID_CMD_MO_REMOVE_SENT,
          ID_CMD_MO_REMOVE_ALL, ID_CMD_MO_REMOVE, ID_CMD_MO_EXPORT}},
        {"disconnected", a.first, kMoveOrderActive, 0, false,
         {ID_CMD_MO_REMOVE_UNSENT, ID_CMD_MO_REMOVE_SENT, ID_CMD_MO_REMOVE_ALL, ID_CMD_MO_REMOVE,
          ID_CMD_MO_EXPORT}},
    };
    for (const CASE& c : cases) {
        At(a.first).SetState(c.firstState);
        At(a.second).SetState(c.followUpState);
        sim.Market().connected = c.connected;
        if (c.selected >= 0) {
            ASSERT_TRUE(Select(table, At(c.selected))) << c.what;
        } else {
            SetSelection(table->GetView()->GetList(), 0, 1);
        }
        EXPECT_EQ(Enabled(table), c.enabled) << c.what;
    }
}

TEST_F(MoveOrdersWindowTest, RemoveCommandsActOnPairsByTheirFirstOrder) {
    const ORDER_PAIR_KEY unsent = AddPair("C1");
    const ORDER_PAIR_KEY filledFirst = AddPair("C2");
    At(filledFirst.first).SetState(kMoveOrderFilled);
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    HWND list = table->GetView()->GetList();
    EXPECT_EQ(GetNRows(list), 5);
    // The pair whose first order is filled goes with the sent ones although its follow-up is unsent.
    table->OnWindowCommand(ID_CMD_MO_REMOVE_UNSENT, 0, nullptr);
    EXPECT_EQ(storage->FindById(unsent.first), nullptr);
    EXPECT_NE(storage->FindById(filledFirst.first), nullptr);
    EXPECT_EQ(GetNRows(list), 3);
    table->OnWindowCommand(ID_CMD_MO_REMOVE_SENT, 0, nullptr);
    EXPECT_EQ(storage->FindById(filledFirst.second), nullptr);
    EXPECT_EQ(GetNRows(list), 1);
    EXPECT_EQ(Enabled(table), std::vector<int>{});

    // "Remove" on a follow-up order removes its pair; nothing is asked and nothing is killed.
    const ORDER_PAIR_KEY pair = AddPair("C3");
    AddPair("C4");
    ASSERT_TRUE(Select(table, At(pair.second)));
    table->OnWindowCommand(ID_CMD_MO_REMOVE, 0, nullptr);
    EXPECT_EQ(storage->FindById(pair.first), nullptr);
    EXPECT_EQ(GetNRows(list), 3);
    table->OnWindowCommand(ID_CMD_MO_REMOVE_ALL, 0, nullptr);
    EXPECT_TRUE(storage->GetMoveOrders().empty());
    EXPECT_TRUE(sim.MessageBoxes().empty());
    EXPECT_TRUE(sim.Market().sentTransactions.empty());
}

TEST_F(MoveOrdersWindowTest, SendCommandsReachTheFirstOrdersOfTheirPairs) {
    const ORDER_PAIR_KEY a = AddPair("C1");
    const ORDER_PAIR_KEY b = AddPair("C1");
    AddPair("C2");
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    // "Send order" on a follow-up order sends its first order.
    ASSERT_TRUE(Select(table, At(a.second)));
    table->OnWindowCommand(ID_CMD_MO_SEND_ORDER, 0, nullptr);
    EXPECT_EQ(At(a.first).GetState(), kMoveOrderSent);
    EXPECT_EQ(At(a.second).GetState(), kMoveOrderPrepared);
    ASSERT_EQ(sim.Market().sentTransactions.size(), 1u);
    // "Send by client" sends the client's other unsent pair, without a question for one client.
    ASSERT_TRUE(Select(table, At(b.first)));
    table->OnWindowCommand(ID_CMD_MO_SEND_CLIENT, 0, nullptr);
    EXPECT_EQ(At(b.first).GetState(), kMoveOrderSent);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 2u);
    // A command whose rule no longer holds does nothing.
    sim.Market().connected = false;
    table->OnWindowCommand(ID_CMD_MO_SEND_TABLE, 0, nullptr);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 2u);
    sim.Market().connected = true;
    table->OnWindowCommand(ID_CMD_MO_SEND_TABLE, 0, nullptr);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 3u);
}

TEST_F(MoveOrdersWindowTest, KillReachesBothOrdersAndARefusalIsShownAndPassedOver) {
    const ORDER_PAIR_KEY pair = AddPair("C1");
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    At(pair.first).SetState(kMoveOrderFilled);
    At(pair.first).SetOrderNumber(111);
    At(pair.second).SetState(kMoveOrderActive);
    At(pair.second).SetOrderNumber(222);
    ASSERT_TRUE(Select(table, At(pair.second)));
    sim.Script().transactionRefusals.push_back("already filled");
    table->OnWindowCommand(ID_HOST_KILL_ORDER, 0, nullptr);
    EXPECT_EQ(SentTexts(), (std::vector<std::string>{"ACTION=KILL_NEG_DEAL[]|ORDER_KEY=111[]|",
                                                     "ACTION=KILL_NEG_DEAL[]|ORDER_KEY=222[]|"}));
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    EXPECT_NE(sim.MessageWindow()[0].text.find("already filled"), std::string::npos);
    EXPECT_EQ(sim.MessageWindow()[0].kind, 3);
    EXPECT_EQ(sim.MessageWindow()[0].label, LoadResString(IDS_ROLLOVER));
}

TEST_F(MoveOrdersWindowTest, RegistryCopiesWindowsAndKeepsEveryOpenWindowCurrent) {
    CVantrel_MoveOrdersTbl* first = NewWindow({2, 9, 22});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetView()->VisibleColumns().size(), 3u);
    CVantrel_MoveOrdersTbl* second = NewWindow();
    ASSERT_NE(second, nullptr);
    CVantrel_TableRegistry& registry = *module->GetRegistry();
    EXPECT_EQ(registry.GetOrderWindows().size(), 2u);
    // An orders window is no source for a status window.
    EXPECT_EQ(registry.CreateTableWindow(kTableStatusChanges, first), nullptr);

    const ORDER_PAIR_KEY pair = AddPair("C1");
    for (CVantrel_MoveOrdersTbl* table : {first, second}) EXPECT_EQ(GetNRows(table->GetView()->GetList()), 3);
    DeleteMoveOrders(*module->GetRolloverPorts(), {pair.first});
    for (CVantrel_MoveOrdersTbl* table : {first, second}) EXPECT_EQ(GetNRows(table->GetView()->GetList()), 1);
}

TEST_F(MoveOrdersWindowTest, AKillTextThatDoesNotFitIsRefusedWithTheOrderNamed) {
    // The kill form of the class grows past the host's limit for kill texts.
    const std::string filler(33, 'x');
    for (int i = 0; i < 25; ++i) Field(*killForm, ("EXTRA" + std::to_string(i)).c_str(), 0, "", filler.c_str());
    const ORDER_PAIR_KEY pair = AddPair("C1");
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    At(pair.first).SetState(kMoveOrderActive);
    At(pair.first).SetOrderNumber(111);
    ASSERT_TRUE(Select(table, At(pair.first)));
    table->OnWindowCommand(ID_HOST_KILL_ORDER, 0, nullptr);
    EXPECT_TRUE(sim.Market().sentTransactions.empty());
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    char reason[256], text[512];
    snprintf(reason, sizeof reason, LoadResString(IDS_KILL_TEXT_TOO_LONG).c_str(), 1000);
    snprintf(text, sizeof text, LoadResString(IDS_MO_KILL_FAILED).c_str(), "111", "C1", "SBER", reason);
    EXPECT_EQ(sim.MessageWindow()[0].text, text);
}

// The exchange of the simulated terminal answers the pairs the window sends: a done order becomes an
// active row of the negotiated-deal orders, its counter order fills both; rejections and silence as
// scripted.
class MoveOrdersExchangeTest : public MoveOrdersWindowTest {
protected:
    void BuildMarket() override {
        MoveOrdersWindowTest::BuildMarket();
        sim.Market().classes[0].transactions[0].desc.value148 = 10006;
        sim.Script().closingAnswers.negotiatedDeals = true;
    }
    static int Deliver(int kind, int table, const void* record, int size) {
        return g_vantrelModule->OnTableRow(kind, table, record, size) ? 1 : 0;
    }
    int Answer(std::vector<int> replies = {}, std::vector<int> killReplies = {}) {
        SimClosingAnswers& answers = sim.Script().closingAnswers;
        answers.orderReplies.assign(replies.begin(), replies.end());
        answers.killReplies.assign(killReplies.begin(), killReplies.end());
        return AnswerSentTransactions(Deliver);
    }
    std::string Status(CVantrel_MoveOrdersTbl* table, int number) { return Cell(table, At(number), 22); }
    // A pair whose partner is a firm outside the terminal, sent from a new window and answered: the
    // mirror goes out too, but a partner of another firm never matches it, so both stay active.
    ORDER_PAIR_KEY SendToOutsidePartner(CVantrel_MoveOrdersTbl*& table) {
        const ORDER_PAIR_KEY pair = AddPair("C1");
        At(pair.first).SetPartner("PF01", "Partner");
        At(pair.second).SetPartner("PF01", "Partner");
        table = NewWindow();
        if (!table || !Select(table, At(pair.first))) return pair;
        table->OnWindowCommand(ID_CMD_MO_SEND_ORDER, 0, nullptr);
        Answer();
        return pair;
    }
};

TEST_F(MoveOrdersExchangeTest, SentPairsAreAnsweredFilledRejectedActiveOrLeftWithoutAnswer) {
    const ORDER_PAIR_KEY filled = AddPair("C1");
    const ORDER_PAIR_KEY rejected = AddPair("C2");
    const ORDER_PAIR_KEY silent = AddPair("C3");
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    sim.Script().messageBoxAnswers.push_back(IDYES);  // the group confirmation for three clients
    table->OnWindowCommand(ID_CMD_MO_SEND_TABLE, 0, nullptr);
    ASSERT_EQ(sim.Market().sentTransactions.size(), 3u);
    // The first order done, the second rejected, the third without an answer; then the first pair's
    // mirror, sent on the first order's row, is done and makes the deal.
    EXPECT_EQ(Answer({3, 2, -1, 3}), 3);
    ASSERT_EQ(sim.Market().sentTransactions.size(), 4u);
    EXPECT_NE(sim.Market().sentTransactions[3].text.find("CLIENT_CODE=D1/roll"), std::string::npos);
    EXPECT_EQ(At(filled.first).GetState(), kMoveOrderFilled);
    EXPECT_EQ(At(filled.second).GetState(), kMoveOrderFilled);
    EXPECT_EQ(At(filled.first).GetOrderNumber(), 700001u);
    EXPECT_EQ(At(filled.second).GetOrderNumber(), 700002u);
    EXPECT_EQ(At(filled.second).GetLinkedNumber(), 700001u);
    // The host's rows keep what the window shows of the orders.
    EXPECT_EQ(At(filled.first).GetClientCode(), "C1");
    EXPECT_EQ(At(filled.second).GetClientCode(), "D1");
    EXPECT_EQ(Cell(table, At(filled.second), 8), "L01");
    EXPECT_EQ(Cell(table, At(filled.first), 19), "MC0001");
    EXPECT_EQ(Cell(table, At(filled.second), 3), "MC0001");
    EXPECT_EQ(Cell(table, At(filled.second), 16), "Y0");
    EXPECT_EQ(Cell(table, At(filled.first), 26), "0");
    EXPECT_EQ(Status(table, filled.first), LoadResString(IDS_MO_STATE_FILLED));
    EXPECT_EQ(Status(table, rejected.first), LoadResString(IDS_MO_STATE_REJECTED));
    EXPECT_EQ(Status(table, rejected.second), "");
    EXPECT_EQ(Status(table, silent.first), LoadResString(IDS_MO_STATE_SENT));
    EXPECT_EQ(sim.Market().negDealOrders.size(), 2u);
}

TEST_F(MoveOrdersExchangeTest, AnOrderWithoutCounterOrderStaysActiveUntilKilled) {
    // The partner firm enters the counter order itself: the module's order waits for it.
    CVantrel_MoveOrdersTbl* table = nullptr;
    const ORDER_PAIR_KEY pair = SendToOutsidePartner(table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(At(pair.first).GetState(), kMoveOrderActive);
    EXPECT_EQ(At(pair.second).GetState(), kMoveOrderActive);
    EXPECT_EQ(Status(table, pair.first), LoadResString(IDS_MO_STATE_ACTIVE));
    ASSERT_TRUE(Select(table, At(pair.first)));
    EXPECT_TRUE(table->IsCommandEnabled(ID_HOST_KILL_ORDER));
    table->OnWindowCommand(ID_HOST_KILL_ORDER, 0, nullptr);
    // The first kill is refused, the second kills: the refusal names the order and its reason.
    EXPECT_EQ(Answer({}, {4, 3}), 2);
    EXPECT_EQ(At(pair.first).GetState(), kMoveOrderActive);
    EXPECT_EQ(At(pair.second).GetState(), kMoveOrderKilled);
    EXPECT_EQ(Status(table, pair.second), LoadResString(IDS_MO_STATE_KILLED));
    table->OnWindowCommand(ID_HOST_KILL_ORDER, 0, nullptr);
    Answer();
    EXPECT_EQ(At(pair.first).GetState(), kMoveOrderKilled);
    EXPECT_FALSE(table->IsCommandEnabled(ID_HOST_KILL_ORDER));
}

// The exchange fills an order against a party outside the terminal: the terminal's row of the filled
// order is the one the exchange registered, so the window keeps the order's settle code and partner,
// and shows when the exchange took it.
TEST_F(MoveOrdersExchangeTest, AnOrderFilledByTheExchangeKeepsItsFieldsAndShowsWhenItWasSent) {
    CVantrel_MoveOrdersTbl* table = nullptr;
    const ORDER_PAIR_KEY pair = SendToOutsidePartner(table);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(At(pair.first).GetState(), kMoveOrderActive);
    const uint64_t number = At(pair.first).GetOrderNumber();
    EXPECT_TRUE(FillNegDealOrder(Deliver, number));
    EXPECT_FALSE(FillNegDealOrder(Deliver, number));  // filled once
    EXPECT_EQ(At(pair.first).GetState(), kMoveOrderFilled);
    EXPECT_EQ(Status(table, pair.first), LoadResString(IDS_MO_STATE_FILLED));
    EXPECT_EQ(Cell(table, At(pair.first), 16), "Y0");
    EXPECT_EQ(Cell(table, At(pair.first), 19), "PF01");
    // "Sent (time)": the terminal's clock when the exchange registered the order.
    FILETIME sent = {};
    for (const HOST_NEG_DEAL_ORDER_ROW& row : sim.Market().negDealOrders) {
        if (row.orderNumber == number) memcpy(&sent, reinterpret_cast<const char*>(&row) + 16, sizeof sent);
    }
    SYSTEMTIME time = {};
    ASSERT_TRUE(FileTimeToSystemTime(&sent, &time));
    char expected[16];
    snprintf(expected, sizeof expected, "%02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
    EXPECT_EQ(Cell(table, At(pair.first), 25), expected);
}

TEST_F(MoveOrdersExchangeTest, ExportWritesTheOrdersShownInTheWindow) {
    const ORDER_PAIR_KEY pair = AddPair("C1");
    AddPair("C2");
    CVantrel_MoveOrdersTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(Select(table, At(pair.first)));
    table->OnWindowCommand(ID_CMD_MO_SEND_ORDER, 0, nullptr);
    Answer();
    const std::string path = folder.File("orders.txt");
    sim.Script().chosenFile = path;
    table->OnWindowCommand(ID_CMD_MO_EXPORT, 0, nullptr);
    std::vector<std::string> lines;
    if (FILE* file = fopen(path.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, file)) lines.push_back(line);
        fclose(file);
    }
    ASSERT_EQ(lines.size(), 4u);
    // The filled pair is marked sent and executed, the other pair neither.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        for (size_t start = 0, end; start <= lines[i].size(); start = end + 1) {
            end = lines[i].find(',', start);
            if (end == std::string::npos) end = lines[i].size();
            fields.push_back(lines[i].substr(start, end - start));
        }
        ASSERT_GE(fields.size(), 3u);
        EXPECT_EQ(fields[fields.size() - 3] + fields[fields.size() - 2], i < 2 ? "11" : "00") << lines[i];
    }
    // After "Remove all" the window shows nothing and export is off.
    table->OnWindowCommand(ID_CMD_MO_REMOVE_ALL, 0, nullptr);
    EXPECT_FALSE(table->IsCommandEnabled(ID_CMD_MO_EXPORT));
}

}  // namespace
