// The price requests of the gross-limit kind on each price refresh: for the holdings of derivatives
// clients, the instrument's parameters and the class's prices, with price steps and step costs for
// futures and futures-style options; nothing without the kind, the derivatives market or the mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/market_table.h"
#include "module_fixture.h"

namespace {

class GrossLimitPrices : public ModuleTest {
protected:
    void Begin(const std::string& iniText) override {
        ModuleTest::Begin(iniText + "\r\n[Vantrel]\r\nSendGrossLimit=" + (m_kindOn ? "1" : "0") + "\r\n");
    }

    void BuildMarket() override {
        HostMarket& m = sim.Market();
        m.AddClass("SPBFUT", "", "MC0001");
        m.AddClass("SPBOPT", "", "MC0001");
        m.AddClass("TQBR", "", "MC0001");
        m.AddSecurity("TQBR", "SBER").row.type = 1;
        m.AddDerivative("SPBFUT", "SiH5", 3, "", "Si");
        m.AddDerivative("SPBOPT", "SiOF", 4, "SPBFUT", "SiH5").row.flags = 0x10;  // futures-style
        m.AddDerivative("SPBOPT", "SiOP", 4, "SPBFUT", "SiH5");
        m.AddDerivative("SPBFUT", "RiH5", 3, "", "RI");
        AddClient("D1", 2, 1, 1000);
        AddClient("B1", 1, 1, 1000);
        AddClient("S1", 0, 1, 1000);
        for (const char* client : {"D1", "B1", "S1"}) m.FindClient("MC0001", client)->classList = "SPBFUT,SPBOPT";
        // D1 holds three instruments with a third value and one without; B1 one; S1 trades no derivatives.
        for (const char* code : {"SiH5", "SiOF", "SiOP"}) m.AddHolding("MC0001", "D1", code, 1).row.value64 = 2;
        m.AddHolding("MC0001", "D1", "RiH5", 1).row.value64 = 0;
        m.AddHolding("MC0001", "B1", "RiH5", 1).row.value64 = 5;
        m.AddHolding("MC0001", "S1", "SiH5", 1).row.value64 = 5;
    }

    // The requests of one price refresh: "153 class|code" and "154 class|name".
    std::vector<std::string> Refresh() {
        sim.ClearCalls();
        module->OnPricesRequest();
        std::vector<std::string> requests;
        for (const HostCall& call : sim.Calls()) {
            if (call.entry == host_entry::RequestSecParams || call.entry == host_entry::RequestClassParam) requests.push_back(std::to_string(call.entry) + " " + call.args);
        }
        // Clients come in the store's order; what counts is what each one asks for.
        std::sort(requests.begin(), requests.end());
        return requests;
    }

    void Start(bool kindOn) {
        m_kindOn = kindOn;
        Begin("");
        Connect();
        Pass();
        module->SwitchMarginCallMode(true, 0);
    }

    bool m_kindOn = true;
};

std::vector<std::string> Prices(const char* classCode, const char* code, bool steps) {
    std::vector<std::string> list = {std::string("153 ") + classCode + "|" + code};
    for (const char* name : {"BID", "OFFER", "LAST", "CLPRICE"}) list.push_back(std::string("154 ") + classCode + "|" + name);
    if (steps) {
        list.push_back(std::string("154 ") + classCode + "|SEC_PRICE_STEP");
        list.push_back(std::string("154 ") + classCode + "|STEP_IN_CURRENCY");
    }
    return list;
}

TEST_F(GrossLimitPrices, RequestsTheHeldInstrumentsOfDerivativesClientsOnEveryRefresh) {
    Start(true);
    std::vector<std::string> expected;
    for (const auto& part : {Prices("SPBFUT", "SiH5", true), Prices("SPBOPT", "SiOF", true),
                             Prices("SPBOPT", "SiOP", false), Prices("SPBFUT", "RiH5", true)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Refresh(), expected);
    // Nothing is remembered: the next refresh asks again.
    EXPECT_EQ(Refresh(), expected);
}

TEST_F(GrossLimitPrices, NothingWithoutTheKindTheMarketOrTheMode) {
    Start(false);
    EXPECT_TRUE(Refresh().empty());

    Start(true);
    SetMarketEnabled(kDerivativesMarketId, 0);
    EXPECT_TRUE(Refresh().empty());
    SetMarketEnabled(kDerivativesMarketId, 1);

    module->SwitchMarginCallMode(false, 0);
    EXPECT_TRUE(Refresh().empty());
    module->SwitchMarginCallMode(true, 0);
    EXPECT_FALSE(Refresh().empty());
}

}  // namespace
