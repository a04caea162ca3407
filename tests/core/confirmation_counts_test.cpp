// Every confirmation whose text counts what "Yes" sends, answered Yes against the simulated terminal and
// its exchange: the count is the number of transactions the terminal then received, kills of orders in
// the way among them, or the text says pairs and the terminal received both orders of each pair.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <list>
#include <set>
#include <string>

#include "closing/ui/close_pos_dlg.h"
#include "module_fixture.h"
#include "resources/resource.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "trans_roles.h"

namespace {

// Sends closings and rollovers through the module against the simulated terminal, answers the
// question with Yes, and compares the number in the question with the transactions the market
// recorded. A closing is planned in a list and executed through the dialog, while a rollover is
// stored as pairs and sent by their leading keys. This pointer leads the delivery callback to the
// module under test. SetUp and each case set it, and TearDown clears it.
CVantrel_Module* g_confirmingModule = nullptr;
// A free function, since AnswerSentTransactions takes it with no context argument. With no module
// set it returns 0 and the row goes nowhere.
int DeliverToConfirmingModule(int kind, int tableId, const void* record, int size) {
    return g_confirmingModule && g_confirmingModule->OnTableRow(kind, tableId, record, size) ? 1 : 0;
}

class ConfirmationCounts : public ModuleTest {
protected:
    // The base set-up runs first, and the pointer is taken from the module member only after it.
    void SetUp() override {
        ModuleTest::SetUp();
        g_confirmingModule = module.get();
    }
    // Cleared before the base tears down, so the callback cannot reach a module that is going
    // away.
    void TearDown() override {
        g_confirmingModule = nullptr;
        ModuleTest::TearDown();
    }
    void BuildMarket() override {
        HostMarket& market = sim.Market();
        // The donor D1 of the rollover pairs is not added here; it appears only as a code in the
        // mirror orders.
        for (const char* client : {"C1", "C2"}) market.AddClient(kFirm, client);
        // The closing's class: its orders and the kills of the three order tables.
        market.AddClass("TQBR", "Shares", kFirm);
        for (const char* code : {"SBER", "GAZP"}) {
            SimSecurity& security = market.AddSecurity("TQBR", code);
            security.row.lotSize = 10;
            security.row.priceScale = 2;
        }
        SimTransForm& order = Form("TQBR", 1, 4, "NEW_ORDER");
        // Only the first entry names its type: the element type of the list is deduced from it,
        // and the other braces convert to it.
        for (const auto& [name, role] : {std::pair<const char*, int>{"CLASSCODE", kRoleClass}, {"SECCODE", kRoleSec},
                                         {"OPERATION", kRoleSide}, {"PRICE", kRolePrice}, {"QUANTITY", kRoleQty},
                                         {"TYPE", kRoleType}, {"CLIENT_CODE", kRoleClient}}) {
            Field(order, name, role);
        }
        // Each kill form has just one field besides ACTION, the number of the order to kill, and
        // it takes the same role under either field name.
        Field(Form("TQBR", 2, 1, "KILL_ORDER"), "ORDER_KEY", kRoleOrderNumber);
        Field(Form("TQBR", 3, 0x4000, "KILL_STOP_ORDER"), "STOP_ORDER_KEY", kRoleOrderNumber);
        Field(Form("TQBR", 4, 2, "KILL_NEG_DEAL"), "ORDER_KEY", kRoleOrderNumber);
        // The rollovers' class of negotiated deals, whose done orders the exchange registers.
        market.AddClass("EQRP", "Negotiated", kFirm);
        market.AddSecurity("EQRP", "SBER").row.priceScale = 2;
        SimTransForm& deal = Form("EQRP", 96, 0x8, "NEW_NEG_DEAL");
        deal.desc.value148 = 10006;
        for (const auto& [name, role] : {std::pair<const char*, int>{"CLASSCODE", kRoleClass}, {"SECCODE", kRoleSec},
                                         {"ACCOUNT", kRoleAccount}, {"PARTNER", kRolePartner},
                                         {"OPERATION", kRoleSide}, {"PRICE", kRolePrice}, {"QUANTITY", kRoleQty},
                                         {"CLIENT_CODE", kRoleComment}, {"SETTLE_CODE", kRoleSettleCode}}) {
            // Only the side field gets a value list, mapping Buy to B and Sell to S; the other
            // fields pass an empty one.
            Field(deal, name, role, role == kRoleSide ? "Buy=B|Sell=S" : "");
        }
        market.connected = true;
        sim.Script().closingAnswers.negotiatedDeals = true;
    }
    // Being static, it reaches the market through HostSim::Instance() and not through the
    // fixture's sim. BuildMarket fills the returned form completely before it adds the next one,
    // so no reference is used after a later addition.
    static SimTransForm& Form(const char* cls, int kind, int flags, const char* action) {
        SimTransForm& form = HostSim::Instance().Market().AddTransaction(cls, kind, flags);
        strncpy(form.desc.actionName, action, sizeof form.desc.actionName - 1);
        form.desc.extra = 1;
        // Every form starts with an ACTION field of role 0 whose default value is the action name
        // itself.
        Field(form, "ACTION", 0, "", action);
        return form;
    }
    static void Field(SimTransForm& form, const char* name, int roles, const char* list = "", const char* value = "") {
        SimTransField& field = form.AddField(name, 0);  // named in the file as in the form
        strncpy(field.field.valueList, list, sizeof field.field.valueList - 1);
        strncpy(field.field.defaultValue, value, sizeof field.field.defaultValue - 1);
        field.field.roleFlags = roles;
    }

    // An active order of the client in the security, in host table 8, 16 or 18.
    void Active(int table, const char* client, const char* secCode, int32_t key) {
        HostMarket& market = sim.Market();
        const int secIndex = market.SecIndex("TQBR", secCode);
        // Derived from the key, so different keys give different numbers: key 11 becomes order
        // 9011 and key 12 becomes 9012.
        const uint64_t number = 9000 + static_cast<uint64_t>(key);
        // Any table other than 8 and 16 falls to the last branch, which adds a negotiated deal
        // order.
        if (table == 8) {
            HOST_ORDER_ROW& row = market.AddOrder(kFirm, client, std::string("S") + client, true);
            row.key = key, row.orderNumber = number, row.secIndex = secIndex;
        } else if (table == 16) {
            HOST_STOP_ORDER_ROW& row = market.AddStopOrder(kFirm, client, std::string("S") + client, true);
            row.key = key, row.orderNumber = number, row.secIndex = secIndex;
        } else {
            HOST_NEG_DEAL_ORDER_ROW& row = market.AddNegDealOrder(kFirm, client, std::string("S") + client, true);
            row.key = key, row.orderNumber = number, row.secIndex = secIndex;
        }
    }
    // Only appends to the planned list; nothing is sent until ExecuteClosing. The security index
    // comes from the same lookup that Active uses, so a planned and an active order in one
    // security carry the same index.
    void Plan(const char* client, const char* secCode, bool sell = true) {
        CLOSE_ORDER order(kCloseMarketStock, 0);
        order.SetClassCode("TQBR");
        order.SetSecCode(secCode);
        order.SetFirmCode(kFirm);
        order.SetClientCode(client);
        order.ClassIndex = sim.Market().ClassIndex("TQBR");
        order.SecIndex = sim.Market().SecIndex("TQBR", secCode);
        order.Sell = sell;
        order.Price = kMarketOrderPrice;
        order.QtyDivisor = 1;
        order.RawQty = 10;
        planned.push_back({order, FIRM_CLIENT_TAG(kFirm, client, "")});
    }
    // "Execute" of the close-positions dialog over the planned orders, with the orders in the way
    // cancelled or not; the closing result dialog waits until the terminal has answered everything.
    void ExecuteClosing(bool cancelOrdersInTheWay) {
        std::set<FIRM_CLIENT_TAG> clients = {FIRM_CLIENT_TAG(kFirm, "C1", ""), FIRM_CLIENT_TAG(kFirm, "C2", "")};
        CVantrel_ClosePosDlg dialog(clients, clients, module->GetClosingPorts());
        // The actions are queued before DoModal because it returns only after the dialog has
        // ended. The first one drives this dialog and the second the result dialog, so their order
        // matters. Capturing the dialog by reference holds because it outlives the call.
        sim.Script().modalActions.push_back([&](HWND window) {
            // Puts the test's list in place of whatever the dialog planned, so the expected count
            // depends only on the Plan calls of the case.
            dialog.plannedOrders = planned;
            CheckDlgButton(window, IDC_CP_CANCEL_ORDERS, cancelOrdersInTheWay ? BST_CHECKED : BST_UNCHECKED);
            SendMessageA(window, WM_COMMAND, IDOK, 0);
        });
        sim.Script().modalActions.push_back([](HWND result) {
            AnswerSentTransactions(DeliverToConfirmingModule);
            SendMessageA(result, WM_COMMAND, IDOK, 0);
        });
        dialog.DoModal(nullptr);
    }

    // The rollovers' pairs: the client's order first, the donor's mirror second. A pair of a long
    // position is of stage 0, one of a short position of stage 1.
    CVantrel_MoveOrder RolloverOrder(int rolloverKind, const char* client, bool sell, int stage = 0) {
        // Both orders of a pair are built here, so they agree in security, price 101.5, quantity
        // 10 and settle code Y0. They differ in client, side and comment, and the mirror also gets
        // a donor code.
        CVantrel_MoveOrder order(rolloverKind, kTransRps, 0, stage, 0, sim.Market().SecIndex("EQRP", "SBER"));
        order.SetFirmCode(kFirm);
        order.SetClientCode(client);
        order.SetAccount("L01");
        order.SetPartner(kFirm, "Firm");
        order.SetSell(sell);
        order.SetPrice(101.5);
        order.SetQuantity(10, false);
        order.SetComment(0, client, "roll");
        order.SetSettleCode("Y0");
        return order;
    }
    // "Send" of the rollover orders window over a pair of each client's, answered by the exchange. With
    // C2 short, C2's pair goes in the second group, once the exchange has filled the first.
    void SendRolloverPairs(int rolloverKind, bool secondShort = false) {
        std::set<int> leaders;
        for (const char* client : {"C1", "C2"}) {
            const bool isShort = secondShort && strcmp(client, "C2") == 0;
            // For a long position the client's order sells and the mirror buys, at stage 0. For a
            // short C2 both sides are reversed and the stage is 1.
            CVantrel_MoveOrder first = RolloverOrder(rolloverKind, client, !isShort, isShort ? 1 : 0);
            CVantrel_MoveOrder mirror = RolloverOrder(rolloverKind, "D1", isShort, isShort ? 1 : 0);
            mirror.SetDonorCode("D1");
            // The margin storage is handed two newly allocated orders, to which no pointer is kept
            // here; the other kinds pass a pair by value.
            const ORDER_PAIR_KEY* key =
                rolloverKind == kRolloverMarginPhase1
                    ? storage->AddMarginOrderPair({new CVantrel_MoveOrder(first), new CVantrel_MoveOrder(mirror)})
                    : storage->AddMoveOrderPair(MOVE_ORDER_PAIR(first, mirror));
            // Must come before key->first is read. A failure leaves only this helper, and the
            // calling test goes on to its own checks.
            ASSERT_NE(key, nullptr);
            leaders.insert(key->first);
        }
        // The wait for the first group's execution: the exchange answers meanwhile.
        if (secondShort) sim.Script().modalActions.push_back([](HWND) { AnswerSentTransactions(DeliverToConfirmingModule); });
        // Position and FX rollovers share the second branch; only the margin kind has its own
        // sender.
        if (rolloverKind == kRolloverMarginPhase1) {
            SendPreparedMarginOrders(*module->GetRolloverPorts(), leaders);
        } else {
            SendPreparedOrders(*module->GetRolloverPorts(), leaders);
        }
        // Answers what was sent last; with a short pair the first group was already answered
        // during the wait.
        AnswerSentTransactions(DeliverToConfirmingModule);
    }

    // Filled by Plan, copied into the dialog by ExecuteClosing, and emptied before each case so
    // that orders do not add up across cases.
    std::list<CLOSE_PLANNED_ORDER> planned;
};

TEST_F(ConfirmationCounts, TheCountIsWhatYesSends) {
    const struct {
        const char* confirmation;
        std::function<void()> send;
        // Transactions when pairs is false, pairs of orders when it is true.
        int count;
        bool pairs;
    } cases[] = {
        {"closing, nothing in the way",
         [this] {
             Plan("C1", "SBER");
             Plan("C2", "GAZP");
             ExecuteClosing(true);
         },
         2, false},
        {"closing, an order in the way killed first",
         [this] {
             // One kill and three closing orders make 4.
             Active(8, "C1", "SBER", 11);
             Plan("C1", "SBER");
             Plan("C1", "GAZP");
             Plan("C2", "GAZP");
             ExecuteClosing(true);
         },
         4, false},
        {"closing, a stop order and an order in the way of two closing orders, each killed once",
         [this] {
             Active(8, "C1", "SBER", 11);
             Active(16, "C2", "GAZP", 12);
             Plan("C1", "SBER");
             // A second order in the same security, on the other side, meets the same active order
             // 11. That order is killed once, so the total is 2 kills and 3 orders, 5 and not 6.
             Plan("C1", "SBER", false);
             Plan("C2", "GAZP");
             ExecuteClosing(true);
         },
         5, false},
        {"closing, the orders in the way left alone",
         [this] {
             // Both active orders stay because the box is unchecked, so the count is 2 where
             // cancelling would make it 4.
             Active(8, "C1", "SBER", 11);
             Active(18, "C2", "GAZP", 12);
             Plan("C1", "SBER");
             Plan("C2", "GAZP");
             ExecuteClosing(false);
         },
         2, false},
        {"position rollover", [this] { SendRolloverPairs(kRolloverPosition); }, 2, true},
        {"FX rollover", [this] { SendRolloverPairs(kRolloverFx); }, 2, true},
        {"margin rollover", [this] { SendRolloverPairs(kRolloverMarginPhase1); }, 2, true},
        {"position rollover, a long and a short pair", [this] { SendRolloverPairs(kRolloverPosition, true); }, 2, true},
        {"margin rollover, a long and a short pair", [this] { SendRolloverPairs(kRolloverMarginPhase1, true); }, 2,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirmation);
        Begin("");
        // Taken again after Begin, so the rows reach the module that this case uses and not the
        // one SetUp saw.
        g_confirmingModule = module.get();
        planned.clear();
        sim.ClearCalls();
        sim.Script().messageBoxAnswers = {IDYES};
        // Counted after ClearCalls, so the check below holds whether or not that call empties the
        // list of boxes.
        const size_t boxes = sim.MessageBoxes().size();
        c.send();
        // Exactly one question per case, also when a rollover goes out in two groups. It also
        // guards the back() below.
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        const std::string question = sim.MessageBoxes().back().text;
        // A closing of four reads "(4 шт.)" and two pairs read "(пар заявок: 2)".
        const std::string counted = c.pairs ? "(пар заявок: " + std::to_string(c.count) + ")"
                                            : "(" + std::to_string(c.count) + " шт.)";
        EXPECT_NE(question.find("транзакции " + counted + " по\n"), std::string::npos) << question;
        // Two pairs must arrive as 4 transactions, while a closing counted as 5 must arrive as 5,
        // kills included.
        EXPECT_EQ(sim.Market().sentTransactions.size(), static_cast<size_t>(c.pairs ? 2 * c.count : c.count));
    }
}

}  // namespace
