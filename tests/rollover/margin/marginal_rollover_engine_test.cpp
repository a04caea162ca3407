// The margin positions rollover's engine through the position rollover's real terms: both phases with
// the engine's prices, order kinds and values, a firm counting in lots, the money debtors' stage asking
// through the run's ports, and the run as the command starts it, from its record and without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rollover/margin/marginal_rollover.h"
#include "rollover/common/rollover_ports.h"
#include "rollover/common/rollover_terms.h"
#include "module_fixture.h"

namespace {

// A run through the position rollover's real terms: the REPO price and unit value of the rollover
// security from the market's prices, the order kind from the class's forms, orders' values from the
// engine, over the terminal's REPO classes of the partner firm.
class MarginalRolloverEngineTest : public ModuleTest {
protected:
    void SetUp() override {
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        Begin("");
    }
    void TearDown() override {
        algorithm.reset();
        ModuleTest::TearDown();
    }
    void BuildMarket() override {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        sim.SetTradeDate(20240311);  // a Monday
        HostMarket& m = sim.Market();
        m.AddClass("TQBR", "Shares", kFirm);
        m.AddFirm("PF2", "Partner");
        m.AddRepoClass("RPMA", "PF2", {3});
        m.AddRepoClass("OTCR", "PF2", {4, 3});
        for (const char* cls : {"TQBR", "RPMA", "OTCR"}) {
            for (const char* code : {"AAA", "BBB"}) {
                SimSecurity& sec = m.AddSecurity(cls, code);
                sec.row.type = 1;
                sec.row.lotSize = strcmp(code, "AAA") == 0 ? 10 : 1;
                sec.row.priceScale = 2;
                sec.row.priceStep = 1;
                strcpy(sec.row.faceCurrency, "SUR");
            }
        }
        m.SetSecParam(m.SecIndex("TQBR", "AAA"), "LAST", 50.257);
        m.SetSecParam(m.SecIndex("TQBR", "BBB"), "LAST", 30);
        // An ORCB REPO (kind 4) values its units at the rollover security's settlement price.
        m.SetSecParam(m.SecIndex("OTCR", "AAA"), "RC", 50);
        m.SetSecParam(m.SecIndex("OTCR", "BBB"), "RC", 30);
        m.AddTradeAccount(kFirm, "L01", "|TQBR|RPMA|OTCR|");
        AddRolloverClient("C1", 100000, {{"AAA", -15}});  // short: buys 2 lots from the donor
        AddRolloverClient("L1", -250, {{"AAA", 100}});    // owes: lends what 250 buys, in whole lots
        AddRolloverClient("O1", 10, {{"BBB", 100}});      // owes nothing: offers BBB in phase 2
        m.AddClient("PF2", "DONOR");
        m.AddMoneyPosition("PF2", "DONOR", "EQTV", "SUR", 0, 1e6);
        m.AddDepoPosition("PF2", "DONOR", "D01", "BBB", 0, -4);
        m.discounts.AddDiscount({"PF2", "DONOR", "BBB", 0, 0, 0, 0, 0, 8});
        for (const char* cls : {"RPMA", "OTCR"}) {
            for (const char* code : {"AAA", "BBB"}) {
                m.positionTags.push_back({"PF2", "DONOR", m.ClassIndex(cls), m.SecIndex(cls, code), 0, "EQTV"});
            }
        }
    }
    void AddRolloverClient(const char* code, double money, std::vector<std::pair<const char*, double>> positions) {
        HostMarket& m = sim.Market();
        AddClient(code, 0, 4, 0);  // client type 4: its positions pass the short cover's flags test
        m.FindClient(kFirm, code)->classList = "TQBR";
        m.AddMoneyPosition(kFirm, code, "", "SUR", 0, money);
        for (const auto& p : positions) {
            m.AddDepoPosition(kFirm, code, "L01", p.first, 0, p.second).classCode = "TQBR";
            m.discounts.AddDiscount({kFirm, code, p.first, 0, 0, 0, 0, 0, 8});
        }
    }
    // The module's margin rows: made once the module runs, as they take the client's type from it.
    void MakeRows() {
        for (const char* code : {"C1", "L1", "O1"}) rows.emplace(kFirm, code, "", 0, -1);
        rows.emplace("PF2", "DONOR", "EQTV", 0, -1);
    }

    void RunBothPhases();
    // The rows made and the algorithm of both phases set up as the risk manager launches it.
    void PrepareAlgorithm();

    std::set<FIRM_CLIENT_TAG> filter;
    MARGIN_ROW_SET rows;
    std::unique_ptr<MarginalRolloverAlgorithm> algorithm;
};

TEST_F(MarginalRolloverEngineTest, BothPhasesWithTheEnginesPricesKindsAndValues) { RunBothPhases(); }

// A firm that counts in lots: the rows are scaled to units for the run and the money-debt stage works on
// them in lots; each stage leaves the rows as the next one expects, so the orders are those in units.
TEST_F(MarginalRolloverEngineTest, BothPhasesOfAFirmCountingInLots) {
    HostMarket& m = sim.Market();
    m.firms[static_cast<size_t>(m.FirmIndex(kFirm))].qtyInLots = true;
    for (SimDepoPosition& position : m.depoPositions) {
        if (position.firm != kFirm) continue;
        const int lot = strcmp(position.row.secCode, "AAA") == 0 ? 10 : 1;
        for (double& value : position.row.values) value /= lot;
    }
    RunBothPhases();
}

// Phase 2 borrows for the donor's shorts as the phase-1 orders go, account by account. C2's short of BBB,
// covered from the donor's account D01, and L2's loan of BBB make D01 the account of the money-debt
// stage; L1 lends one lot of AAA (700 of debt at 50.26 a unit) on the donor's AAA account L01, and the
// stage rolls the rest of its debt with one more lot, bought by the donor on D01, where the donor holds
// no AAA. The netting joins that lot to L1's first one, on L01. The donor is then short 30 - 20 = 10 AAA
// on L01 and asks for 11 (two lots), not for the 21 (three lots) of a donor that lost the stage's lot.
TEST_F(MarginalRolloverEngineTest, PhaseTwoCountsTheMoneyDebtLotNettedOntoTheDonorsOtherAccount) {
    HostMarket& m = sim.Market();
    for (SimDepoPosition& position : m.depoPositions) {
        if (position.firm == kFirm && strcmp(position.row.clientCode, "C1") == 0) position.row.values[2] = -25;
    }
    for (SimMoneyPosition& position : m.moneyPositions) {
        if (position.firm == kFirm && strcmp(position.row.clientCode, "L1") == 0) {
            position.row.values[2] = position.row.values[2] / 250 * 700;  // owes 700, in the currency's units
        }
    }
    AddRolloverClient("C2", 100000, {{"BBB", -2}});
    AddRolloverClient("L2", -100, {{"BBB", 100}});
    rows.emplace(kFirm, "C2", "", 0, -1);
    rows.emplace(kFirm, "L2", "", 0, -1);
    PrepareAlgorithm();
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    int64_t lentLots = 0, borrowedLots = 0;
    for (ROLLOVER_ORDER_PAIR& pair : algorithm->GetOrderPairs()) {
        ASSERT_NE(nullptr, pair.client);
        ASSERT_NE(nullptr, pair.donor);
        if (pair.client->GetSecurityCode() != "AAA" || pair.client->GetClientCode() != "L1") continue;
        if (pair.client->GetRolloverKind() == 2) {
            borrowedLots += pair.client->GetQuantity().second;
            continue;
        }
        lentLots += pair.client->GetQuantity().second;
        EXPECT_EQ("L01", pair.donor->GetAccount()) << "the netting keeps the first pair's account";
    }
    EXPECT_EQ(2, lentLots) << "one lot lent, one rolled over for the debt, netted into one pair";
    EXPECT_EQ(2, borrowedLots);
    auto& balances = algorithm->GetBalances();
    ASSERT_EQ(1u, balances.count("AAA"));
    EXPECT_EQ(-10, balances["AAA"]->GetPlannedBalance()) << "sold 30, bought 20";
    EXPECT_EQ(10, balances["AAA"]->GetOtcPlannedBalance());
    for (auto& row : balances) delete row.second;
    balances.clear();
}

// The money debtors' stage is a position rollover of its own, over the rows of the store the run's
// ports hand in: a debtor whose securities cannot cover its debt is put before the user through the
// ports the run was handed, once, like the command's own questions; a run handed no way to ask passes
// the notice over without a box.
TEST_F(MarginalRolloverEngineTest, TheMoneyDebtorsStageAsksThroughTheRunsPorts) {
    for (SimMoneyPosition& position : sim.Market().moneyPositions) {
        if (position.firm == kFirm && strcmp(position.row.clientCode, "L1") == 0) position.row.values[2] *= 1000;
    }
    MakeRows();
    for (const bool handed : {true, false}) {
        SCOPED_TRACE(handed ? "question port handed" : "no question port");
        std::vector<RolloverQuestion> asked;
        auto ports = std::make_shared<ROLLOVER_PORTS>();
        ports->storage = storage;
        if (handed) {
            ports->askPosition = [&asked](const ROLLOVER_QUESTION& question) {
                asked.push_back(question.question);
                return IDOK;
            };
        }
        MARGIN_ROLLOVER_RUN run;
        run.partnerFirmCode = "PF2";
        run.partnerFirmName = "Partner";
        run.donorCode = "DONOR";
        run.matchref = "M1";
        run.repoTerm = 1;
        run.phase1Classes = {"RPMA"};
        run.marginRows = &rows;
        run.settings = MARGIN_ROLLOVER_SETTINGS::FromSettings();
        run.ports = ports;
        MARGIN_ORDER_PAIRS pairs;
        MARGIN_BALANCES balances;
        std::string message;
        RunMarginalRolloverEngine(filter, run, pairs, balances, message);
        for (auto& pair : pairs) {
            delete pair.first;
            delete pair.second;
        }
        for (auto& row : balances) delete row.second;
        EXPECT_EQ(handed ? std::vector<RolloverQuestion>{RolloverQuestion::kNotEnoughAssets} : std::vector<RolloverQuestion>{},
                  asked);
        EXPECT_TRUE(sim.MessageBoxes().empty());
    }
}

void MarginalRolloverEngineTest::PrepareAlgorithm() {
    MakeRows();
    algorithm = std::make_unique<MarginalRolloverAlgorithm>(&filter);
    algorithm->settings = MARGIN_ROLLOVER_SETTINGS::FromSettings();
    algorithm->partnerFirmCode = "PF2";
    algorithm->partnerFirmName = "Partner";
    algorithm->donorCode = "DONOR";
    algorithm->matchref = "M1";
    algorithm->repoTerm = 1;
    algorithm->repoRateLong = 0.08;
    algorithm->repoRateShort = 0.07;
    algorithm->otcRepoRateLong = 0.05;
    algorithm->phase1Classes = {"RPMA"};
    algorithm->phase2Classes = {"OTCR"};
    algorithm->marginRows = &rows;
}

void MarginalRolloverEngineTest::RunBothPhases() {
    PrepareAlgorithm();
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    EXPECT_EQ("", message);

    struct Expected {
        const char* client;
        const char* sec;
        bool clientSells;
        int64_t lots;
        int phase;
        int kind;
        const char* settle;
        double price;
        double volume;  // the client order's money value
    } expected[] = {
        // C1's short: AAA's last trade brought to the rollover security's step, two lots of ten.
        {"C1", "AAA", false, 2, 1, 3, "R01", 50.26, 2 * 10 * 50.26},
        // 250 of debt buys 4 units at 50.26, less than a lot: L1 lends nothing, and the position
        // rollover rolls its debt over with one lot.
        {"L1", "AAA", true, 1, 1, 3, "R01", 50.26, 10 * 50.26},
        // The donor is still short 10 AAA; L1 owes nothing any more and offers the rest (a short of 10
        // asks for 11: two lots) by ORCB REPO of the OTC class.
        {"L1", "AAA", true, 2, 2, 4, "Rb", 50.26, 2 * 10 * 50.26},
        // The donor's own short of 4 BBB asks for 5.
        {"O1", "BBB", true, 5, 2, 4, "Rb", 30, 5 * 30},
    };
    ROLLOVER_ORDER_PAIRS& pairs = algorithm->GetOrderPairs();
    ASSERT_EQ(std::size(expected), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Expected& e = expected[i];
        ASSERT_NE(nullptr, pairs[i].client);
        ASSERT_NE(nullptr, pairs[i].donor);
        CVantrel_MoveOrder& order = *pairs[i].client;
        CVantrel_MoveOrder& mirror = *pairs[i].donor;
        EXPECT_EQ(e.client, order.GetClientCode()) << i;
        EXPECT_EQ(e.sec, order.GetSecurityCode()) << i;
        EXPECT_EQ(e.clientSells, order.IsSell()) << i;
        EXPECT_EQ(e.lots, order.GetQuantity().second) << i;
        EXPECT_EQ(e.phase, order.GetRolloverKind()) << i;
        EXPECT_EQ(e.kind, order.GetTransKind()) << i;
        EXPECT_EQ(e.settle, order.GetSettleCode()) << i;
        EXPECT_NEAR(e.price, order.GetPrice(), 1e-9) << i;
        EXPECT_NEAR(e.volume, order.CalcVolume(true, {CalcOrderValue, storage}), 1e-6) << i;
        EXPECT_GE(order.GetRepo2Price(), order.GetPrice()) << i << ": a positive REPO rate, a day";
        EXPECT_EQ("DONOR", mirror.GetClientCode()) << i;
        EXPECT_NE(order.IsSell(), mirror.IsSell()) << i;
        EXPECT_DOUBLE_EQ(order.GetRepo2Price(), mirror.GetRepo2Price()) << i;
    }
    EXPECT_GT(pairs[0].client->GetRepo2Price(), pairs[0].client->GetPrice());
    EXPECT_EQ("D01", pairs[3].donor->GetAccount());
    auto& balances = algorithm->GetBalances();
    ASSERT_EQ(1u, balances.count("AAA"));
    EXPECT_EQ(0, balances["AAA"]->GetCurBalance());
    EXPECT_EQ(-10, balances["AAA"]->GetPlannedBalance()) << "sold 20, bought 10";
    EXPECT_EQ(10, balances["AAA"]->GetOtcPlannedBalance());
    EXPECT_EQ(70, balances["AAA"]->GetOtcPositions()) << "L1's 100, less 10 rolled over and 20 sold in phase 2";
    ASSERT_EQ(1u, balances.count("BBB"));
    EXPECT_EQ(-4, balances["BBB"]->GetCurBalance());
    EXPECT_EQ(5, balances["BBB"]->GetOtcOrders());
    EXPECT_EQ(1, balances["BBB"]->GetOtcPlannedBalance());
    for (auto& row : balances) delete row.second;
    balances.clear();
}

// The run as the command starts it, with no window: the run's record from a table of cases, what it
// hands over and what it has to say; it shows no box.
struct MarginWindowlessCase {
    const char* name;
    const char* donor;
    std::set<std::string> phase2Classes;
    bool ran;
    bool says;  // a message for the user
    std::vector<std::string> pairs;  // "client/security/phase"
};

class MarginWindowless : public MarginalRolloverEngineTest, public testing::WithParamInterface<MarginWindowlessCase> {};

TEST_P(MarginWindowless, RunsFromTheRecord) {
    const MarginWindowlessCase& c = GetParam();
    MakeRows();
    MARGIN_ROLLOVER_RUN run;
    run.partnerFirmCode = "PF2";
    run.partnerFirmName = "Partner";
    run.donorCode = c.donor;
    run.matchref = "M1";
    run.repoTerm = 1;
    run.repoRateLong = 0.08;
    run.repoRateShort = 0.07;
    run.otcRepoRateLong = 0.05;
    run.phase1Classes = {"RPMA"};
    run.phase2Classes = c.phase2Classes;
    run.marginRows = &rows;
    run.settings = MARGIN_ROLLOVER_SETTINGS::FromSettings();
    MARGIN_ORDER_PAIRS pairs;
    MARGIN_BALANCES balances;
    std::string message;
    EXPECT_EQ(c.ran, RunMarginalRolloverEngine(filter, run, pairs, balances, message));
    EXPECT_EQ(c.says, !message.empty()) << message;
    std::vector<std::string> made;
    for (auto& pair : pairs) {
        made.push_back(pair.first->GetClientCode() + "/" + pair.first->GetSecurityCode() + "/" +
                       std::to_string(pair.first->GetRolloverKind()));
        EXPECT_EQ("DONOR", pair.second->GetClientCode());
        delete pair.first;
        delete pair.second;
    }
    for (auto& row : balances) delete row.second;
    EXPECT_EQ(c.pairs, made);
    EXPECT_TRUE(sim.MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarginWindowless,
    testing::Values(
        MarginWindowlessCase{"BothPhases", "DONOR", {"OTCR"}, true, false, {"C1/AAA/1", "L1/AAA/1", "L1/AAA/2", "O1/BBB/2"}},
        MarginWindowlessCase{"PhaseOneOnly", "DONOR", {}, true, false, {"C1/AAA/1", "L1/AAA/1"}}),
    [](const testing::TestParamInfo<MarginWindowlessCase>& info) { return std::string(info.param.name); });

}  // namespace
