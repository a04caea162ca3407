// Whole closing runs of the planned orders against the simulated terminal, through the started module:
// what the terminal received (closing orders, kills), its scripted answers, the report line, the staged
// orders that follow the kills' answers, the result dialog's counts and the clients held back.
#include <gtest/gtest.h>

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "closing/ui/close_execution.h"
#include "closing/ui/close_pos_dlg.h"
#include "store/storage_controller.h"
#include "delivery/db_client.h"
#include "closing/ui/closing_result_dlg.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "language_check.h"
#include "resources/resource.h"
#include "test_support.h"
#include "trans_roles.h"

namespace {

CVantrel_Module* g_module = nullptr;
int Deliver(int kind, int tableId, const void* record, int size) {
    return g_module && g_module->OnTableRow(kind, tableId, record, size) ? 1 : 0;
}

class ClosingRun : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        g_module = module.get();
        sim.ClearCalls();
    }
    void TearDown() override {
        g_module = nullptr;
        ModuleTest::TearDown();
    }
    void BuildMarket() override {
        HostMarket& market = sim.Market();
        for (const char* client : {"C1", "C2", "C3"}) market.AddClient(kFirm, client);
        market.AddClass("TQBR", "Shares", kFirm);
        market.AddClass("NOFRM", "No forms", kFirm);
        for (const char* code : {"SBER", "GAZP"}) {
            SimSecurity& security = market.AddSecurity("TQBR", code);
            security.row.lotSize = 10;
            security.row.priceScale = 2;
        }
        market.AddSecurity("NOFRM", "ABCD").row.lotSize = 1;
        SimTransForm& close = Form("TQBR", 1, 4, "NEW_ORDER");
        Field(close, "CLASSCODE", kRoleClass);
        Field(close, "SECCODE", kRoleSec);
        Field(close, "OPERATION", kRoleSide);
        Field(close, "PRICE", kRolePrice);
        Field(close, "QUANTITY", kRoleQty);
        Field(close, "TYPE", kRoleType);
        Field(close, "CLIENT_CODE", kRoleClient);
        Field(Form("TQBR", 2, 1, "KILL_ORDER"), "ORDER_KEY", kRoleOrderNumber);
        Field(Form("TQBR", 3, 0x4000, "KILL_STOP_ORDER"), "STOP_ORDER_KEY", kRoleOrderNumber);
        Field(Form("TQBR", 4, 2, "KILL_NEG_DEAL"), "ORDER_KEY", kRoleOrderNumber);
    }
    static SimTransForm& Form(const char* cls, int kind, int flags, const char* action) {
        SimTransForm& form = HostSim::Instance().Market().AddTransaction(cls, kind, flags);
        form.desc.extra = 1;
        Field(form, "ACTION", 0, action);
        return form;
    }
    static void Field(SimTransForm& form, const char* name, int roles, const char* value = "") {
        SimTransField& field = form.AddField(name, 0);
        field.field.roleFlags = roles;
        strncpy(field.field.defaultValue, value, sizeof field.field.defaultValue - 1);
    }
    // An active order of the client in the security, in host table 8, 16 or 18.
    void Active(int table, const char* client, const char* secCode, int32_t key, uint64_t number) {
        HostMarket& market = sim.Market();
        const int secIndex = market.SecIndex(secCode == std::string("ABCD") ? "NOFRM" : "TQBR", secCode);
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
    void Plan(const char* client, const char* secCode, bool sell = true, const char* cls = "TQBR") {
        CLOSE_ORDER order(kCloseMarketStock, 0);
        order.SetClassCode(cls);
        order.SetSecCode(secCode);
        order.SetFirmCode(kFirm);
        order.SetClientCode(client);
        order.ClassIndex = sim.Market().ClassIndex(cls);
        order.SecIndex = sim.Market().SecIndex(cls, secCode);
        order.Sell = sell;
        order.Price = kMarketOrderPrice;
        order.QtyDivisor = 1;
        order.RawQty = 10;
        planned.push_back({order, FIRM_CLIENT_TAG(kFirm, client, "")});
    }
    // The texts the terminal received, from the index on.
    std::vector<std::string> Received(size_t from = 0) const {
        std::vector<std::string> texts;
        const auto& sent = HostSim::Instance().Market().sentTransactions;
        for (size_t i = from; i < sent.size(); ++i) {
            const std::string& text = sent[i].text;
            const size_t action = text.find("ACTION=");
            auto value = [&](size_t start) { return text.substr(start, text.find("[]|", start) - start); };
            std::string line = value(action + 7);
            for (const char* key : {"[]|SECCODE=", "[]|CLIENT_CODE=", "[]|ORDER_KEY=", "[]|STOP_ORDER_KEY="}) {
                const size_t at = text.find(key);
                if (at == std::string::npos) continue;
                std::string item = value(at + strlen(key));
                while (!item.empty() && item.back() == '/') item.pop_back();  // the class's code-and-comment form
                line += " " + item;
            }
            texts.push_back(line);
        }
        return texts;
    }
    std::vector<std::string> Messages(int kind) const {
        std::vector<std::string> lines;
        for (const HostMessageLine& line : sim.MessageWindow()) {
            if (line.kind == kind) lines.push_back(line.text);
        }
        return lines;
    }
    bool Execute(bool cancel) {
        return ExecuteClosingOrders(planned, cancel, comment, false, counts, module->GetClosingPorts(), result);
    }

    std::list<CLOSE_PLANNED_ORDER> planned;
    // The comment of the run that planned the orders.
    std::string comment;
    CLOSE_ORDER_COUNTS counts;
    CLOSE_EXECUTION result;
};

using Texts = std::vector<std::string>;

TEST_F(ClosingRun, NothingPlannedDoesNothing) {
    EXPECT_FALSE(Execute(true));
    EXPECT_TRUE(sim.Market().sentTransactions.empty());
    EXPECT_TRUE(sim.MessageWindow().empty());
}

TEST_F(ClosingRun, WithoutCancellingEverythingGoesAtOnce) {
    Active(8, "C1", "SBER", 11, 9011);
    Plan("C1", "SBER");
    Plan("C1", "GAZP");
    Plan("C2", "SBER", false);
    ASSERT_TRUE(Execute(false));
    EXPECT_EQ(Received(), (Texts{"NEW_ORDER SBER C1", "NEW_ORDER GAZP C1", "NEW_ORDER SBER C2"}));
    EXPECT_EQ(result.Report, "Отправлено заявок на закрытие: 3");
    EXPECT_EQ(Messages(1), Texts{result.Report});
    EXPECT_EQ(sim.MessageWindow().back().label, "Закрытие");
    EXPECT_EQ(result.CloseRequestId, -1);
    EXPECT_EQ(result.SentRequests.size(), 3u);
    EXPECT_TRUE(result.FailedCodes.empty());
}

// One order of C1 in the way: it is killed, all of C1's orders wait (also the one nothing is in the way
// of) and go out after the kill's answer, which the open result dialog counts; C2's active order is in
// no one's way and C2's order goes at once.
TEST_F(ClosingRun, AnOrderInTheWayIsKilledAndTheClientsOrdersFollowItsAnswer) {
    const struct {
        int table;
        const char* kill;
    } cases[] = {{8, "KILL_ORDER 9011"}, {16, "KILL_STOP_ORDER 9011"}, {18, "KILL_NEG_DEAL 9011"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Begin("");
        g_module = module.get();
        planned.clear();
        Active(c.table, "C1", "SBER", 11, 9011);
        Active(8, "C2", "GAZP", 12, 9012);
        Plan("C1", "SBER");
        Plan("C2", "SBER");
        Plan("C1", "GAZP");
        counts = {{"C1", 2}};
        ASSERT_TRUE(Execute(true));
        EXPECT_EQ(Received(), (Texts{c.kill, "NEW_ORDER SBER C2"}));
        EXPECT_EQ(result.Report, "Отправлено заявок на закрытие: 1 [ожидают снятия: 2]");
        EXPECT_EQ(Messages(1), Texts{result.Report});
        EXPECT_GE(result.CloseRequestId, 0);
        sim.Script().modalActions.push_back([&](HWND dialog) {
            EXPECT_EQ(GetDlgItemString(dialog, IDC_RESULT_SENT), "Отправлено заявок: 1.");
            EXPECT_EQ(AnswerSentTransactions(Deliver), 4);  // C2's order, the kill, then C1's two orders
            SendMessageA(dialog, WM_TIMER, kClosingResultTimer, 0);
            EXPECT_EQ(GetDlgItemString(dialog, IDC_RESULT_SENT), "Отправлено заявок: 3.");
            EXPECT_EQ(GetDlgItemString(dialog, IDC_RESULT_SENT_CLIENTS), "Для клиентов: C1, C2");
            EXPECT_EQ(GetDlgItemString(dialog, IDC_RESULT_REJECTED), "Отвергнуто заявок: 0.");
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        ShowClosingResultDlg(sim.MainWindow(), result.SentRequests, result.FailedCodes, counts, result.CloseRequestId);
        EXPECT_EQ(Received(2), (Texts{"NEW_ORDER SBER C1", "NEW_ORDER GAZP C1"}));
        std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>> pending;
        EXPECT_FALSE(module->GetClosingPorts().CollectPendingCancels(pending));
    }
}

// The orders that wait for a kill's answer go out with the comment of the run that planned them, not
// with one the risk manager saves while they wait.
TEST_F(ClosingRun, OrdersWaitingForAKillGoWithTheRunsComment) {
    Active(8, "C1", "SBER", 11, 9011);
    Plan("C1", "SBER");
    Plan("C2", "GAZP");
    comment = "run";
    ASSERT_TRUE(Execute(true));
    settings->SetComment("saved later");
    EXPECT_EQ(AnswerSentTransactions(Deliver), 3);
    EXPECT_EQ(Received(), (Texts{"KILL_ORDER 9011", "NEW_ORDER GAZP C2/run", "NEW_ORDER SBER C1/run"}));
}

// A closing order is never refused for its comment: the client's code goes whole and the run's comment is
// cut to the room the form's field leaves after it, which is said once for all the orders of the run;
// only a code the field cannot hold refuses the order.
TEST_F(ClosingRun, ACommentTooLongForTheFieldGoesCutAndIsSaidOnce) {
    const struct {
        int room;
        Texts received;
        size_t cutLines;
        size_t refusals;
    } cases[] = {
        {0, {"NEW_ORDER SBER C1/ROLL-RPS-EXTRA-LONG-TEXT", "NEW_ORDER GAZP C2/ROLL-RPS-EXTRA-LONG-TEXT"}, 0, 0},
        {20, {"NEW_ORDER SBER C1/ROLL-RPS-EXTRA-LO", "NEW_ORDER GAZP C2/ROLL-RPS-EXTRA-LO"}, 1, 0},
        {2, {"NEW_ORDER SBER C1", "NEW_ORDER GAZP C2"}, 1, 0},
        {1, {}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        Begin("");
        g_module = module.get();
        for (SimTransField& field : sim.Market().classes[sim.Market().ClassIndex("TQBR")].transactions[0].fields) {
            if (std::string(field.field.apiName) == "CLIENT_CODE") field.field.maxLength = static_cast<int16_t>(c.room);
        }
        planned.clear();
        Plan("C1", "SBER");
        Plan("C2", "GAZP");
        comment = "ROLL-RPS-EXTRA-LONG-TEXT";
        ASSERT_TRUE(Execute(false));
        EXPECT_EQ(Received(), c.received);
        size_t cutLines = 0, refusals = 0;
        for (const std::string& line : Messages(2)) {
            if (line.find("Комментарий заявки не помещается в поле \"CLIENT_CODE\"") == std::string::npos) continue;
            ++cutLines;
            EXPECT_EQ(line, "Комментарий заявки не помещается в поле \"CLIENT_CODE\", которое вместе с кодом клиента "
                            "вмещает не более " + std::to_string(c.room) + " символов: \"C1/ROLL-RPS-EXTRA-LONG-TEXT\" "
                            "отправляется как \"" + c.received.front().substr(15) + "\". Заявки с этим комментарием "
                            "отправляются с так же сокращённым комментарием; сообщение выводится один раз.");
        }
        for (const std::string& line : Messages(3)) refusals += line.find("не вмещает код клиента") != std::string::npos;
        EXPECT_EQ(cutLines, c.cutLines);
        EXPECT_EQ(refusals, c.refusals);
    }
}

TEST_F(ClosingRun, ActiveOrdersNotInTheWayAreLeftAlone) {
    Active(8, "C1", "GAZP", 11, 9011);
    Active(16, "C1", "ABCD", 12, 9012);
    Active(8, "C2", "SBER", 13, 9013);  // in the way of C2's orders, but C2 closes nothing
    Plan("C1", "SBER");
    ASSERT_TRUE(Execute(true));
    EXPECT_EQ(Received(), Texts{"NEW_ORDER SBER C1"});
    EXPECT_EQ(result.CloseRequestId, -1);
    EXPECT_EQ(result.Report, "Отправлено заявок на закрытие: 1");
}

TEST_F(ClosingRun, TwoOrdersOfAClassWithoutAFormFailAndTheErrorIsShownOnce) {
    Plan("C3", "ABCD", true, "NOFRM");
    Plan("C3", "ABCD", false, "NOFRM");
    Plan("C2", "SBER");
    counts = {{"C3", 2}, {"C2", 1}};
    ASSERT_TRUE(Execute(true));
    EXPECT_EQ(Received(), Texts{"NEW_ORDER SBER C2"});
    EXPECT_EQ(result.FailedCodes, (Texts{"C3", "C3"}));
    EXPECT_EQ(counts, (CLOSE_ORDER_COUNTS{{"C3", 0}, {"C2", 1}}));
    EXPECT_EQ(Messages(3).size(), 1u);
    EXPECT_EQ(result.Report, "Отправлено заявок на закрытие: 1 [отвергнуто: 2]");
    EXPECT_EQ(Messages(2), Texts{result.Report});
}

// An order whose security row cannot be read is not sent; its client is named among the failed.
TEST_F(ClosingRun, AnOrderWithoutItsSecurityRowFailsInTheOpen) {
    Plan("C2", "SBER");
    planned.back().order.SecIndex = 999;
    counts = {{"C2", 1}};
    ASSERT_TRUE(Execute(false));
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(result.FailedCodes, Texts{"C2"});
    EXPECT_EQ(counts.at("C2"), 0);
    EXPECT_EQ(result.Report, "Отправлено заявок на закрытие: 0 [отвергнуто: 1]");
}

TEST_F(ClosingRun, ARejectingReplyReachesTheResultDialog) {
    Plan("C1", "SBER");
    Plan("C2", "SBER");
    ASSERT_TRUE(Execute(false));
    sim.Script().closingAnswers.orderReplies = {4, 3};
    sim.Script().modalActions.push_back([&](HWND dialog) {
        AnswerSentTransactions(Deliver);
        SendMessageA(dialog, WM_TIMER, kClosingResultTimer, 0);
        EXPECT_EQ(GetDlgItemString(dialog, IDC_RESULT_REJECTED), "Отвергнуто заявок: 1.");
        EXPECT_EQ(GetDlgItemString(dialog, IDC_RESULT_REJECTED_CLIENTS), "Для клиентов: C1");
        EXPECT_EQ(GetDlgItemString(dialog, IDC_RESULT_SENT), "Отправлено заявок: 2.");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    ShowClosingResultDlg(sim.MainWindow(), result.SentRequests, result.FailedCodes, counts, result.CloseRequestId);
}

// A kill that cannot be sent leaves the order it meant to cancel active: the client's closing orders are
// held, not sent beside it, also when another of its kills went out.
TEST_F(ClosingRun, AClientWhoseKillCannotBeSentIsHeldBack) {
    const struct {
        std::deque<std::string> refusals;
        size_t kills;
    } cases[] = {{{"Нет связи с сервером"}, 1}, {{"", "Нет связи с сервером"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kills);
        Begin("");
        g_module = module.get();
        planned.clear();
        Active(8, "C1", "SBER", 11, 9011);
        if (c.kills == 2) Active(16, "C1", "SBER", 12, 9012);
        Plan("C1", "SBER");
        Plan("C1", "GAZP");
        Plan("C2", "GAZP");
        counts = {{"C1", 2}};
        sim.Script().transactionRefusals = c.refusals;
        ASSERT_TRUE(Execute(true));
        EXPECT_EQ(Received(c.kills), Texts{"NEW_ORDER GAZP C2"});
        EXPECT_EQ(result.CloseRequestId, -1);
        EXPECT_EQ(result.FailedCodes, (Texts{"C1", "C1"}));
        EXPECT_EQ(counts.at("C1"), 0);
        EXPECT_EQ(result.Report, "Отправлено заявок на закрытие: 1 [отвергнуто: 2]");
        const Texts errors = Messages(3);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "Нет связи с сервером");
        EXPECT_NE(errors[1].find("C1"), std::string::npos);
        EXPECT_NE(errors[1].find(c.kills == 2 ? "9012" : "9011"), std::string::npos);
        EXPECT_NE(errors[1].find("SBER S 10, GAZP S 10"), std::string::npos) << errors[1];
    }
}

// A kill never answered holds the orders; the module's shut-down reports them and sends nothing.
TEST_F(ClosingRun, AnUnansweredKillHoldsTheOrdersUntilTheModuleStops) {
    Active(8, "C1", "SBER", 11, 9011);
    Plan("C1", "SBER");
    ASSERT_TRUE(Execute(true));
    sim.Script().closingAnswers.killReplies = {-1};
    EXPECT_EQ(AnswerSentTransactions(Deliver), 0);
    EXPECT_EQ(Received(), Texts{"KILL_ORDER 9011"});
    std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>> pending;
    ASSERT_TRUE(module->GetClosingPorts().CollectPendingCancels(pending));
    EXPECT_EQ(pending.begin()->second.front().OrderNumber, 9011);
    sim.ClearCalls();
    const size_t lines = sim.MessageWindow().size();
    EXPECT_TRUE(module->Shutdown());
    ASSERT_GT(sim.MessageWindow().size(), lines);
    const std::string& notice = sim.MessageWindow()[lines].text;
    EXPECT_NE(notice.find("C1"), std::string::npos);
    EXPECT_NE(notice.find("9011"), std::string::npos);
    EXPECT_NE(notice.find("SBER S 10"), std::string::npos) << notice;
    EXPECT_EQ(Received(), Texts{"KILL_ORDER 9011"});
}

TEST_F(ClosingRun, ARejectedKillOfAStillActiveOrderHoldsTheOrders) {
    Active(8, "C1", "SBER", 11, 9011);
    Plan("C1", "SBER");
    ASSERT_TRUE(Execute(true));
    sim.Script().closingAnswers.killReplies = {5};
    AnswerSentTransactions(Deliver);
    EXPECT_EQ(Received(), Texts{"KILL_ORDER 9011"});
    std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>> pending;
    EXPECT_FALSE(module->GetClosingPorts().CollectPendingCancels(pending));
}

}  // namespace

namespace {

// "Execute" of the close-positions dialog: the group confirmation first (refused: nothing goes and the
// dialog stays), then the sends, the report, the result dialog over the dialog and an empty result; the
// dialog then closes although its fields would not pass their checks (no client is chosen).
TEST_F(ClosingRun, ExecuteFromTheCloseDialogConfirmsSendsShowsTheResultAndCloses) {
    Active(8, "C1", "SBER", 11, 9011);
    Plan("C1", "SBER");
    Plan("C2", "GAZP");
    const std::set<FIRM_CLIENT_TAG> clients = {FIRM_CLIENT_TAG(kFirm, "C1", ""), FIRM_CLIENT_TAG(kFirm, "C2", "")};
    CVantrel_ClosePosDlg dialog(clients, {}, module->GetClosingPorts());
    bool resultShown = false;
    sim.Script().modalActions.push_back([&](HWND window) {
        dialog.plannedOrders = planned;
        dialog.orderCountByClient = {{"C2", 1}};
        dialog.closingLogClients = clients;
        SendDlgItemMessageA(window, IDC_CP_CANCEL_ORDERS, BM_SETCHECK, BST_CHECKED, 0);
        sim.Script().messageBoxAnswers = {IDNO};
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(IsWindow(window));
        EXPECT_TRUE(Received().empty());
        EXPECT_NE(sim.MessageBoxes().back().text.find("2"), std::string::npos);
        sim.Script().messageBoxAnswers = {IDYES};
        sim.Script().modalActions.push_back([&](HWND result) {
            resultShown = true;
            EXPECT_EQ(GetParent(result), window);
            EXPECT_EQ(GetDlgItemString(result, IDC_RESULT_SENT), "Отправлено заявок: 1.");
            EXPECT_EQ(GetDlgItemString(result, IDC_RESULT_SENT_CLIENTS), "Для клиентов: C2");
            EXPECT_EQ(GetDlgItemString(result, IDC_RESULT_PARTIAL_CLIENTS), "Для клиентов: C2");
            SendMessageA(result, WM_COMMAND, IDOK, 0);
        });
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(sim.MainWindow()), IDOK);
    EXPECT_TRUE(resultShown);
    EXPECT_EQ(Received(), (Texts{"KILL_ORDER 9011", "NEW_ORDER GAZP C2"}));
    EXPECT_EQ(Messages(1), Texts{"Отправлено заявок на закрытие: 1 [ожидают снятия: 1]"});
    EXPECT_TRUE(dialog.plannedOrders.empty());
    EXPECT_TRUE(dialog.orderCountByClient.empty());
    EXPECT_TRUE(dialog.closingLogClients.empty());
}

// The group confirmation is made of the dialog's own texts: in English whatever template the terminal
// took the dialog from.
TEST_F(ClosingRun, TheConfirmationSpeaksTheTerminalsLanguage) {
    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    sim.Script().modalTemplateLanguage = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
    Plan("C1", "SBER");
    Plan("C2", "GAZP");
    const std::set<FIRM_CLIENT_TAG> clients = {FIRM_CLIENT_TAG(kFirm, "C1", ""), FIRM_CLIENT_TAG(kFirm, "C2", "")};
    CVantrel_ClosePosDlg dialog(clients, {}, module->GetClosingPorts());
    sim.Script().modalActions.push_back([&](HWND window) {
        dialog.plannedOrders = planned;
        CheckRadioButton(window, IDC_CP_BY_CODES, IDC_CP_BY_DERIVATIVES, IDC_CP_BY_FUNDS_LEVEL);
        SetDlgItemTextA(window, IDC_CP_FUNDS_FROM, "0");
        SetDlgItemTextA(window, IDC_CP_FUNDS_TO, "2");
        sim.Script().messageBoxAnswers = {IDNO};
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal(sim.MainWindow());
    ASSERT_FALSE(sim.MessageBoxes().empty());
    const std::string text = sim.MessageBoxes().back().text;
    EXPECT_EQ(text.compare(0, 35, "Do you really want to execute trans"), 0) << text;
    EXPECT_EQ(language_check::ForeignWords(text, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), std::vector<std::string>())
        << text;
    EXPECT_TRUE(Received().empty());
}

}  // namespace

namespace {

// Which active orders stand in the way: a currency closing cancels active orders in any currency
// instrument sharing a currency with its pair, a security closing only those in exactly its security;
// an order in the way of two closing orders is killed once.
TEST_F(ClosingRun, ActiveOrdersInTheWayOfCurrencyAndSecurityClosings) {
    HostMarket& market = sim.Market();
    market.AddClass("CETS", "Currencies", kFirm);
    auto pair = [&](const char* code, const char* base, const char* quote) {
        SimSecurity& security = market.AddSecurity("CETS", code, base);
        security.row.type = 7;
        strncpy(security.row.secondCurrency, quote, sizeof security.row.secondCurrency - 1);
    };
    pair("USDRUB", "USD", "RUB");
    pair("EURUSD", "EUR", "USD");
    pair("EURSUR", "EUR", "SUR");  // the rouble under another code
    pair("CNYHKD", "CNY", "HKD");
    for (const char* code : {"SBER", "GAZP"}) market.securities[market.SecIndex("TQBR", code)].row.type = 1;
    auto active = [&](const char* cls, const char* code) {
        return CLOSE_PENDING_CANCEL(kOrdersTable, 1, market.SecIndex(cls, code), 1);
    };
    CLOSE_ORDER fx(kCloseMarketFx, 0);
    fx.SecIndex = market.SecIndex("CETS", "USDRUB");
    fx.SetSecCode("USDRUB");
    CLOSE_ORDER stock(kCloseMarketStock, 0);
    stock.SecIndex = market.SecIndex("TQBR", "SBER");
    stock.SetSecCode("SBER");
    const struct {
        const CLOSE_ORDER* order;
        const char* cls;
        const char* code;
        bool inTheWay;
    } cases[] = {{&fx, "CETS", "EURUSD", true},  {&fx, "CETS", "EURSUR", true}, {&fx, "CETS", "CNYHKD", false},
                 {&fx, "TQBR", "SBER", false},   {&fx, "CETS", "USDRUB", true}, {&stock, "TQBR", "SBER", true},
                 {&stock, "TQBR", "GAZP", false}, {&stock, "CETS", "USDRUB", false}};
    for (const auto& c : cases) {
        CLOSE_PENDING_CANCEL record = active(c.cls, c.code);
        EXPECT_EQ(IsActiveOrderInTheWay(*c.order, record), c.inTheWay) << c.code;
    }

    // Two closing orders of C1 in SBER, one order in their way: one kill.
    Active(8, "C1", "SBER", 11, 9011);
    Active(8, "C1", "GAZP", 12, 9012);
    Plan("C1", "SBER");
    Plan("C1", "SBER", false);
    CLOSE_ACTIVE_ORDERS orders, stops, deals;
    CollectActiveOrders(orders, stops, deals);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders.begin()->second.size(), 2u);
    CLOSE_REQUEST_CLIENTS staged;
    for (const CLOSE_PLANNED_ORDER& entry : planned) {
        EXPECT_EQ(CollectOrderCancels(entry, orders, kKillOrder, false, staged, nullptr), 0);
    }
    EXPECT_EQ(Received(), Texts{"KILL_ORDER 9011"});
    ASSERT_EQ(staged.size(), 1u);
    ASSERT_EQ(staged.begin()->second.Pending.size(), 1u);
    EXPECT_EQ(staged.begin()->second.Pending.front().RequestId, sim.Market().sentTransactions[0].requestId);
    EXPECT_EQ(orders.begin()->second.size(), 1u);  // GAZP stays, SBER was handled
}

}  // namespace

namespace {

// A negotiated-deal order in the way that filled in part before its kill already closed that much: the
// client's waiting orders of that security and side shrink by it; a fill on the other side or in another
// security changes nothing.
TEST_F(ClosingRun, AFillBeforeTheKillOfADealShrinksTheWaitingOrders) {
    const struct {
        bool dealSells;
        const char* dealSecurity;
        Texts quantities;  // of the orders sent after the kill, in order
    } cases[] = {{true, "SBER", {"SBER 4", "GAZP 10"}},
                 {false, "SBER", {"SBER 10", "SBER 10", "GAZP 10"}},
                 {true, "GAZP", {"SBER 10", "SBER 10"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dealSecurity) + (c.dealSells ? " sell" : " buy"));
        Begin("");
        g_module = module.get();
        planned.clear();
        Active(18, "C1", c.dealSecurity, 11, 9011);
        HOST_NEG_DEAL_ORDER_ROW& deal = sim.Market().negDealOrders.back();
        deal.quantity = 20;
        deal.balance = 4;  // 16 filled
        if (c.dealSells) deal.flags |= 4;
        Plan("C1", "SBER");
        Plan("C1", "SBER");
        Plan("C1", "GAZP");
        ASSERT_TRUE(Execute(true));
        AnswerSentTransactions(Deliver);
        Texts sent;
        const auto& transactions = sim.Market().sentTransactions;
        for (size_t i = 1; i < transactions.size(); ++i) {
            const std::string& text = transactions[i].text;
            const size_t sec = text.find("SECCODE=") + 8, qty = text.find("QUANTITY=") + 9;
            sent.push_back(text.substr(sec, text.find("[]|", sec) - sec) + " " + text.substr(qty, text.find("[]|", qty) - qty));
        }
        EXPECT_EQ(sent, c.quantities);
    }
}

}  // namespace

namespace {

// A database of the test's own through the SQLite ODBC driver, in the folder of the file ODBCINI names.
class ClosingLogDb : public test_support::OdbcConnection {
public:
    ClosingLogDb() : OdbcConnection(Prepared()) {}
    // The client code and time stamp of each row.
    std::vector<std::pair<std::string, std::string>> Rows() {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& row : SelectValues("SELECT ClientCode, TimeStamp FROM PortfolioLog ORDER BY rowid")) {
            rows.emplace_back(row[0], row[1]);
        }
        return rows;
    }

private:
    static std::string Prepared() {
        test_support::WriteSqliteDataSource("VantrelClosing", "closing.db");
        return "VantrelClosing";
    }
};

// The portfolio log before the sends: only with the closing log switched on and only for clients with a
// margin row, one record each, all with one time of day, read back from the database; the set is emptied
// either way. The log is the audit of whom the calculation found beyond its trigger, whatever is left of
// their orders in the list: no order is looked at (the calculation's own set, with the clients whose
// orders were removed or who had nothing closable, is checked where the dialog calculates).
TEST_F(ClosingRun, PortfolioLogOfTheClientsToCloseReachesTheDatabase) {
    ClosingLogDb db;
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.Exec("CREATE TABLE MCalls (TDate)"));
    ASSERT_TRUE(db.Exec("CREATE TABLE PortfolioLog (TDate,TimeStamp,RecordType,ClientCode,FirmID,FuturesCode,LimitKind,"
                        "MarginType,Assets,Margin,InitMargin,MinMargin,CorrMargin,VarMargin,RCV1,RCV2,"
                        "FutRateAssetOpen,FutMrkAssets,CbplUsed,CbplUsedForPos)"));
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        Begin(on ? "SaveCLosingLogToDB=1\r\n" : "");
        g_module = module.get();
        AddClient("C9", 0, 4, 1000);
        AddClient("C8", 0, 4, 500);
        sim.Market().AddMarginClient(kFirm, "C7", "EQTV", 4).cash = 700;
        Pass();
        ASSERT_NE(module->GetDbClient(), nullptr);
        module->GetDbClient()->Start("VantrelClosing", "", "", "MCalls", "PortfolioLog");
        std::set<FIRM_CLIENT_TAG> clients = {FIRM_CLIENT_TAG(kFirm, "C9", ""), FIRM_CLIENT_TAG(kFirm, "C8", ""),
                                             FIRM_CLIENT_TAG(kFirm, "C7", "EQTV"), FIRM_CLIENT_TAG(kFirm, "C1", "")};
        LogClosingPortfolios(clients, module->GetClosingPorts());
        EXPECT_TRUE(clients.empty());
        if (!on) {
            EXPECT_EQ(module->GetDbClient()->GetQueueSize(), 0u);
            continue;
        }
        // The writer thread takes the records; the wait ends as soon as all are there.
        test_support::WaitUntil([&] { return db.Rows().size() >= 3; });
        const auto rows = db.Rows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].first + "," + rows[1].first + "," + rows[2].first, "C7,C8,C9");
        tm local = {};
        const time_t now = g_now;
        localtime_s(&local, &now);
        char time[16];
        snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        for (const auto& row : rows) EXPECT_EQ(row.second.substr(11, 8), time) << row.second;
    }
}

}  // namespace

namespace {

// A risk manager's closing by hand through the dialog, on books worked out by hand: SBER and GAZP at 10
// in lots of 10, discounts of 0.5 (initial) and 0.25 (minimal) as the sample day has them, one template
// for all clients by funds level with a reserve of 5 % and the minimum volume. "Calculate", the risk
// manager's removals from the list, "Execute" with the confirmation, the result dialog's counts, the
// notices and the closing log read back from the database.
class ClosingBook : public ClosingRun {
protected:
    struct Holder {
        const char* code;
        double money;
        std::vector<std::pair<const char*, double>> positions;
    };

    void BuildMarket() override {
        ClosingRun::BuildMarket();
        HostMarket& market = sim.Market();
        for (const char* code : {"SBER", "GAZP"}) {
            const int index = market.SecIndex("TQBR", code);
            SimSecurity& security = market.securities[index];
            security.row.type = 1;
            security.row.priceStep = 1;
            strcpy(security.row.faceCurrency, "SUR");
            for (const char* name : {"LAST", "BID", "OFFER"}) market.SetSecParam(index, name, 10);
            market.prices[code] = 10;
        }
        for (const Holder& holder : book) {
            AddClient(holder.code, 0, 4, holder.money);
            market.FindClient(kFirm, holder.code)->classList = "TQBR";
            market.FindClient(kFirm, holder.code)->limitKinds = {0};
            market.AddMoneyPosition(kFirm, holder.code, "", "SUR", 0, holder.money);
            for (const auto& [sec, quantity] : holder.positions) {
                market.AddDepoPosition(kFirm, holder.code, "L01", sec, 0, quantity).classCode = "TQBR";
            }
            for (const char* code : {"SBER", "GAZP"}) {
                market.discounts.AddDiscount({kFirm, holder.code, code, 0, 0.5, 0.5, 0.25, 0.25, 8});
            }
            market.discounts.AddDiscount({kFirm, holder.code, "SUR", 0, 0, 0, 0, 0, 0});
        }
    }

    std::vector<Holder> book;
};

TEST_F(ClosingBook, EveryClientFoundBeyondItsTriggerIsLoggedAndOneLeftShortIsCounted) {
    ClosingLogDb db;
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.Exec("CREATE TABLE MCalls (TDate)"));
    ASSERT_TRUE(db.Exec("CREATE TABLE PortfolioLog (TDate,TimeStamp,RecordType,ClientCode,FirmID,"
                        "FuturesCode,LimitKind,MarginType,Assets,Margin,InitMargin,MinMargin,CorrMargin,VarMargin,RCV1,"
                        "RCV2,FutRateAssetOpen,FutMrkAssets,CbplUsed,CbplUsedForPos)"));
    const struct {
        const char* name;
        std::vector<Holder> book;
        const char* removed;  // the client whose orders the risk manager removes before "Execute"
        Texts planned;        // "client security lots" of the orders planned, in the list's order
        Texts logged;         // the closing log's rows
        int partial;          // the result dialog's count of orders that did not close in full
        const char* partialClients;
        Texts notices;        // the clients said to have too few assets
    } cases[] = {
        // K3 is short and the terminal lets it buy nothing back (its maximum is 0): nothing is closable.
        {"K1 closed, K2's order removed, K3 short with nothing closable",
         {{"K1", -1400, {{"SBER", 100}, {"GAZP", 50}}}, {"K2", -940, {{"SBER", 100}}}, {"K3", 1200, {{"SBER", -100}}}},
         "K2",
         {"K1 SBER 10", "K1 GAZP 4", "K2 SBER 9"},
         {"K1", "K2", "K3"},
         0,
         "",
         {"K3"}},
        // 9 lots of Z1's 95 SBER leave it a deficit of 18.05; the 5 odd shares cannot be sold.
        {"Z1 left short", {{"Z1", -940, {{"SBER", 95}}}}, "", {"Z1 SBER 9"}, {"Z1"}, 1, "Z1", {"Z1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        book = c.book;
        Begin("SaveCLosingLogToDB=1\r\nCloseByDiscounts=1\r\nCloseSpread=0.0020\r\nCloseSmalSpread=0.0050\r\n"
              "EnableSmallLots=1\r\nSmallLotsClassCode=SMAL\r\nCloseMktClasses=TQBR\r\nConsiderActiveOrders=1\r\n"
              "MainClosePositionCurrencyCode=SUR\r\nComment=risk-close\r\n"
              "[Vantrel2_ClosePosRules]\r\nCodes=AllClients\r\n"
              "[Vantrel2_ClosePosRules_AllClients]\r\nTemplateType=0\r\nReserve=5.00\r\nPropPos=2\r\nCloseOrder=2\r\n");
        g_module = module.get();
        db.Exec("DELETE FROM PortfolioLog");  // no row to delete is no failure
        Connect();
        Pass();
        module->GetDbClient()->Start("VantrelClosing", "", "", "MCalls", "PortfolioLog");
        std::set<FIRM_CLIENT_TAG> clients;
        for (const Holder& holder : c.book) clients.insert(FIRM_CLIENT_TAG(kFirm, holder.code, ""));
        CVantrel_ClosePosDlg dialog(clients, clients, module->GetClosingPorts());
        Texts planned;
        std::string partial;
        sim.Script().modalActions.push_back([&](HWND window) {
            SendMessageA(GetDlgItem(window, IDC_CP_CALCULATE), BM_CLICK, 0, 0);
            for (const CLOSE_PLANNED_ORDER& entry : dialog.plannedOrders) {
                planned.push_back(std::string(entry.order.ClientCode) + " " + entry.order.SecCode + " " +
                                  std::to_string(entry.order.RawQty / std::max<int64_t>(entry.order.QtyDivisor, 1)));
            }
            for (auto it = dialog.plannedOrders.begin(); it != dialog.plannedOrders.end();) {
                auto next = std::next(it);
                if (it->client.GetClientCode() == std::string(c.removed)) dialog.RemoveOrder(&*it);
                it = next;
            }
            sim.Script().messageBoxAnswers = {IDYES};
            sim.Script().modalActions.push_back([&](HWND result) {
                partial = GetDlgItemString(result, IDC_RESULT_PARTIAL) + "|" + GetDlgItemString(result, IDC_RESULT_PARTIAL_CLIENTS);
                SendMessageA(result, WM_COMMAND, IDOK, 0);
            });
            SendMessageA(window, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(dialog.DoModal(sim.MainWindow()), IDOK);
        EXPECT_EQ(planned, c.planned);
        EXPECT_EQ(partial, "Количество заявок, не закрывающих позиции полностью из-за недостаточности активов клиента: " +
                               std::to_string(c.partial) + "|Для клиентов: " + c.partialClients);
        Texts notices;
        for (const HostMessageLine& line : sim.MessageWindow()) {
            for (const Holder& holder : c.book) {
                if (line.text.find(std::string(" ") + holder.code + " ") != std::string::npos &&
                    line.text.find("не хватает активов") != std::string::npos) {
                    notices.push_back(holder.code);
                }
            }
        }
        EXPECT_EQ(notices, c.notices);
        test_support::WaitUntil([&] { return db.Rows().size() >= c.logged.size(); });
        Texts logged;
        for (const auto& row : db.Rows()) logged.push_back(row.first);
        EXPECT_EQ(logged, c.logged);
    }
}

}  // namespace
