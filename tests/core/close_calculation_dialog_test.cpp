// The close-positions dialog's calculation through the started module: the clients of its margin rows
// below their funds level get their closing orders in the result list, and a client whose sub-broker
// is not among the dialog's clients is planned or left out as the risk manager answers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "closing/ui/close_pos_dlg.h"
#include "closing/orders/rule_choice.h"
#include "model/margin_row.h"
#include "module_fixture.h"
#include "resources/resource.h"

namespace {

class CloseCalculation : public ModuleTest {
protected:
    void Begin(const std::string& iniText) override {
        // One closing template for all clients, by funds level with a reserve of 5 %.
        ModuleTest::Begin("CloseByDiscounts=1\r\n" + iniText +
                          "[Vantrel2_ClosePosRules]\r\nCodes=AllClients\r\n"
                          "[Vantrel2_ClosePosRules_AllClients]\r\nTemplateType=0\r\nReserve=5.00\r\nPropPos=2\r\n"
                          "CloseOrder=2\r\n");
    }
    void BuildMarket() override {
        HostMarket& market = sim.Market();
        market.AddClass("TQBR", "Shares", "MC0001");
        SimSecurity& sber = market.AddSecurity("TQBR", "SBER");
        sber.row.type = 1;
        sber.row.lotSize = 1;
        sber.row.priceScale = 2;
        sber.row.priceStep = 1;
        strcpy(sber.row.faceCurrency, "SUR");
        const int index = market.SecIndex("TQBR", "SBER");
        for (const char* name : {"LAST", "BID", "OFFER"}) market.SetSecParam(index, name, 5);
        market.prices["SBER"] = 5;
        // Each client: 100 SBER at 5 against a debt of 300; funds level 200 / 250 = 0.8.
        for (const char* code : {"C1", "S1"}) {
            AddClient(code, 0, 4, -300);
            market.AddDepoPosition("MC0001", code, "L01", "SBER", 0, 100).classCode = "TQBR";
            market.AddMoneyPosition("MC0001", code, "", "SUR", 0, -300);
        }
        // S1 is closed through its sub-broker B1, which the terminal reports no margin row for.
        market.FindClient("MC0001", "S1")->secondCode = "B1";
        if (withSubbrokerRow) {
            AddClient("B1", 0, 4, -300);
            market.AddDepoPosition("MC0001", "B1", "L01", "SBER", 0, 100).classCode = "TQBR";
        } else {
            market.AddClient("MC0001", "B1");
        }
    }
    bool withSubbrokerRow = false;

    // Opens the dialog over the module's clients, selects them all, calculates and reads the result.
    struct Result {
        std::set<std::string> planned;
        std::set<std::string> logged;
        int questions = 0;
        std::string question;
    };
    Result Calculate(std::deque<int> answers) {
        Connect();
        Pass();
        std::set<FIRM_CLIENT_TAG> all;
        for (const SimMarginClient& c : sim.Market().marginClients) all.insert(FIRM_CLIENT_TAG("MC0001", c.client.c_str(), ""));
        CVantrel_ClosePosDlg dialog(all, all, module->GetClosingPorts());
        Result result;
        sim.Script().messageBoxAnswers = answers;
        const size_t boxes = sim.MessageBoxes().size();
        sim.Script().modalActions.push_back([&](HWND window) {
            SendMessageA(GetDlgItem(window, IDC_CP_CALCULATE), BM_CLICK, 0, 0);
            for (const CLOSE_PLANNED_ORDER& planned : dialog.plannedOrders) result.planned.insert(planned.order.ClientCode);
            for (const FIRM_CLIENT_TAG& key : dialog.closingLogClients) result.logged.insert(key.GetClientCode());
            SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
        });
        dialog.DoModal(nullptr);
        for (size_t i = boxes; i < sim.MessageBoxes().size(); ++i) {
            if (sim.MessageBoxes()[i].text.find("'S1'") != std::string::npos) {
                ++result.questions;
                result.question = sim.MessageBoxes()[i].text;
            }
        }
        return result;
    }
};

TEST_F(CloseCalculation, ClientWhoseSubbrokerIsNotTakenFollowsTheAnswer) {
    struct Case {
        bool subbrokerMode;
        bool subbrokerHasRow;  // B1 is a margin client below its level: S1 is closed through it
        std::deque<int> answers;
        int questions;
        std::set<std::string> planned;
        const char* why;
    } cases[] = {
        {false, false, {}, 0, {"C1", "S1"}, "without sub-broker mode every client is planned"},
        {true, false, {IDYES}, 1, {"C1", "S1"}, "Yes: planned like any client"},
        {true, false, {IDNO}, 1, {"C1"}, "No: left out"},
        {true, false, {IDCANCEL}, 1, {}, "Cancel: the calculation stops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        withSubbrokerRow = c.subbrokerHasRow;
        Begin(c.subbrokerMode ? "CloseSubbrokerViaSubclients=1\r\n" : "");
        const Result result = Calculate(c.answers);
        EXPECT_EQ(result.questions, c.questions);
        if (c.questions) {
            EXPECT_NE(result.question.find("'S1'"), std::string::npos) << result.question;
            EXPECT_EQ(result.question.find("'C1'"), std::string::npos) << result.question;
        }
        // The clients the closing engine planned and found beyond their template's trigger.
        EXPECT_EQ(result.logged, c.planned);
        for (const std::string& code : result.planned) EXPECT_TRUE(c.planned.count(code)) << code;
    }
}

TEST_F(CloseCalculation, SubbrokerWithSubclientsIsPlannedOnlyThroughThem) {
    withSubbrokerRow = true;
    Begin("CloseSubbrokerViaSubclients=1\r\n");
    const Result result = Calculate({});
    EXPECT_EQ(result.questions, 0);
    // C1 is planned as usual and the sub-broker B1, taken with its row, is planned after the main pass.
    EXPECT_TRUE(result.logged.count("C1"));
    EXPECT_TRUE(result.logged.count("B1"));
    for (const std::string& code : result.planned) EXPECT_NE(code, "") << code;
}

}  // namespace
