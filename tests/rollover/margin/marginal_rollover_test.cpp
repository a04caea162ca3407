// The margin positions rollover's algorithm against the simulated terminal: lots of the short cover, the
// lending caps and orders, the netting, phase 2's need and minimal value, the balance rows, whole runs
// pair by pair, and the shorts and fees the run could not handle, which it reports instead of passing
// over. The position rollover's terms (REPO price, unit value, order kind) come from the table of the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rollover/margin/marginal_rollover.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "module_fixture.h"

namespace {

std::string SecCodeOf(int secIndex) {
    SEC_INFO sec;
    if (secIndex < 0 || !sec.Load(secIndex, false)) return std::string();
    return std::string(sec.code, strnlen(sec.code, sizeof sec.code));
}

class TestAlgorithm : public MarginalRolloverAlgorithm {
public:
    using MarginalRolloverAlgorithm::MarginalRolloverAlgorithm;
    std::map<std::string, double> prices;  // by security code; missing: the terms find nothing
    std::map<std::string, double> units;   // by security code; missing: the price
    int orderKind = 3;

protected:
    int GetRolloverOrderKind(int) override { return orderKind; }
    int GetClassRolloverOrderKind(const char*) override { return orderKind; }
    int FindSecurityIndexInClasses(const CVantrel_DepoAsset& position, const std::set<std::string>& classes) override {
        for (const std::string& code : classes) {
            const int index = CFrontClient::GetSecIndex(code.c_str(), position.secCode);
            if (index >= 0) return index;
        }
        return -1;
    }
    bool GetRolloverTerms(int, int rolloverIndex, double* price, double* unit) override {
        const std::string code = SecCodeOf(rolloverIndex);
        auto it = prices.find(code);
        if (it == prices.end()) return false;
        *price = it->second;
        auto u = units.find(code);
        *unit = u == units.end() ? it->second : u->second;
        return true;
    }
    double CalcRepoSecondPart(CVantrel_MoveOrder& order) override { return order.GetPrice() * 1.01; }
};

class MarginalRolloverTest : public ModuleTest {
protected:
    void SetUp() override {
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        Begin("");
    }
    void TearDown() override {
        algorithm.reset();
        rows.clear();
        ModuleTest::TearDown();
    }

    void BuildMarket() override {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        HostMarket& m = sim.Market();
        m.AddClass("TQBR", "Shares", kFirm);
        m.AddClass("RPMA", "REPO", kFirm);
        m.AddClass("OTCR", "OTC REPO", kFirm);
        for (const char* code : {"AAA", "BBB", "CCC"}) {
            m.AddSecurity("TQBR", code).row.lotSize = 1;
            m.AddSecurity("RPMA", code).row.lotSize = 1;
            m.AddSecurity("OTCR", code).row.lotSize = 1;
        }
        AddMarginClient("DONOR");
    }

    void SetLot(const char* code, int lot) {
        for (SimSecurity& sec : sim.Market().securities) {
            if (strcmp(sec.row.code, code) == 0) sec.row.lotSize = lot;
        }
    }

    // A client of type 4 whose positions all pass the flags test of the short cover.
    void AddMarginClient(const char* code) {
        AddClient(code, 0, 4, 0);
        sim.Market().FindClient(kFirm, code)->classList = "TQBR";
    }
    void Money(const char* client, double balance) {
        sim.Market().AddMoneyPosition(kFirm, client, "", "SUR", 0, balance);
    }
    void Position(const char* client, const char* sec, double balance, const char* account = "L01") {
        sim.Market().AddDepoPosition(kFirm, client, account, sec, 0, balance);
        sim.Market().discounts.AddDiscount({kFirm, client, sec, 0, 0, 0, 0, 0, 8});
    }
    void Row(const char* client) { rows.emplace(kFirm, client, "", 0, -1); }
    // C1, rich in money, short in AAA, and L1 owing money and holding a security it may lend; both rows of
    // the run.
    void ShortClientAndLender(double shortQty, double debt, const char* lent, double held) {
        AddMarginClient("C1");
        Money("C1", 1000000);
        Position("C1", "AAA", shortQty);
        AddMarginClient("L1");
        Money("L1", debt);
        Position("L1", lent, held);
        Row("C1");
        Row("L1");
    }

    TestAlgorithm& Make() {
        algorithm = std::make_unique<TestAlgorithm>(&filter);
        algorithm->partnerFirmCode = kFirm;
        algorithm->partnerFirmName = "Broker";
        algorithm->donorCode = "DONOR";
        algorithm->matchref = "M1";
        algorithm->repoTerm = 1;
        algorithm->repoRateLong = 0.05;
        algorithm->repoRateShort = 0.06;
        algorithm->phase1Classes = {"RPMA"};
        algorithm->marginRows = &rows;
        algorithm->prices = {{"AAA", 50}, {"BBB", 10}, {"CCC", 30}};
        algorithm->settings = MARGIN_ROLLOVER_SETTINGS::FromSettings();
        return *algorithm;
    }

    struct PairView {
        std::string client, sec;
        bool clientSells;
        int64_t lots;
        std::string donorAccount;
        bool donorSells;
        int phase;
    };
    std::vector<PairView> Pairs() {
        std::vector<PairView> out;
        for (ROLLOVER_ORDER_PAIR& pair : algorithm->GetOrderPairs()) {
            out.push_back({pair.client->GetClientCode(), pair.client->GetSecurityCode(), pair.client->IsSell(),
                           pair.client->GetQuantity().second, pair.donor->GetAccount(), pair.donor->IsSell(),
                           pair.client->GetRolloverKind()});
        }
        return out;
    }
    std::vector<std::string> Notices() {
        std::vector<std::string> out;
        for (const HostMessageLine& line : sim.MessageWindow()) {
            if (line.label == "Rollover (margin)") out.push_back(line.text);
        }
        return out;
    }
    void FreeBalances() {
        for (auto& row : algorithm->GetBalances()) delete row.second;
        algorithm->GetBalances().clear();
    }

    std::set<FIRM_CLIENT_TAG> filter;
    MARGIN_ROW_SET rows;
    std::unique_ptr<TestAlgorithm> algorithm;
};

TEST_F(MarginalRolloverTest, SettleCodes) {
    struct Case {
        int kind, term;
        const char* code;
    } cases[] = {{4, 1, "Rb"}, {4, 30, "Rb"}, {3, 1, "R01"}, {3, 12, "R12"}, {0, 7, "R07"}, {3, 120, "R120"}};
    for (const Case& c : cases) EXPECT_EQ(c.code, MakeSettleCode(c.kind, c.term)) << c.kind << " " << c.term;
}

TEST_F(MarginalRolloverTest, ShortCoverRoundsUpToWholeLots) {
    struct Case {
        double shortQty;
        int lot;
        int64_t lots;
    } cases[] = {{-15, 10, 2}, {-20, 10, 2}, {-1, 1, 1}, {-7.5, 1, 7}, {-21, 10, 3}};
    for (const Case& c : cases) {
        sim.Reset();
        Begin("");
        SetLot("AAA", c.lot);
        AddMarginClient("C1");
        Money("C1", 100000);
        Position("C1", "AAA", c.shortQty);
        Row("C1");
        Row("DONOR");
        Make();
        CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
        donor.SetDepoAssets({});
        algorithm->Init(rows, donor, nullptr);
        ASSERT_EQ(1u, algorithm->GetOrderPairs().size()) << c.shortQty;
        auto pairs = Pairs();
        EXPECT_EQ(c.lots, pairs[0].lots) << c.shortQty << " lot " << c.lot;
        EXPECT_FALSE(pairs[0].clientSells);
        EXPECT_TRUE(pairs[0].donorSells);
        EXPECT_EQ(c.lots * c.lot, algorithm->GetUncovered()["AAA"]);
        algorithm.reset();
        rows.clear();
    }
}

TEST_F(MarginalRolloverTest, SelectionSkipsTheDonorAndClientsWithNothingToRoll) {
    AddMarginClient("RICH");
    Money("RICH", 1000);  // no debt, no position: dropped before any order
    AddMarginClient("C1");
    Money("C1", 1000);
    Position("C1", "AAA", -5);
    Money("DONOR", -1000);
    Position("DONOR", "AAA", -3);
    Row("RICH");
    Row("C1");
    Row("DONOR");
    Make();
    CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
    donor.SetDepoAssets({});
    algorithm->Init(rows, donor, nullptr);
    ASSERT_EQ(1u, algorithm->GetClientRows().size());
    EXPECT_STREQ("C1", algorithm->GetClientRows()[0]->GetClientCode());
}

TEST_F(MarginalRolloverTest, LendingIsCappedByDebtAndNeedInWholeLots) {
    // C1 is short 100 and must be covered; L1 owes 1000 and holds AAA worth 50 a unit.
    struct Case {
        int lot;
        double held;
        double short1;
        int64_t lentUnits;
        double debt = -1000;
        double price = 50;
    } cases[] = {
        {1, 100, -100, 20},  // 1000 / 50 = 20 units
        {3, 100, -100, 18},  // rounded down to whole lots
        {1, 100, -9, 9},     // the need caps (the short cover rounds 9 up to 9)
        {1, 10, -100, 10},   // what the client holds caps
        {1, 100, -100, 29, -2.9, 0.1},  // 2.90 / 0.10 is 29 units, though the doubles make it 28.99...
    };
    for (const Case& c : cases) {
        sim.Reset();
        Begin("");
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        SetLot("AAA", c.lot);
        ShortClientAndLender(c.short1, c.debt, "AAA", c.held);
        Make();
        algorithm->prices["AAA"] = c.price;
        std::string message;
        ASSERT_TRUE(algorithm->Run(&message));
        int64_t lent = 0;
        for (const PairView& pair : Pairs()) {
            if (pair.client == "L1") {
                EXPECT_TRUE(pair.clientSells);
                EXPECT_FALSE(pair.donorSells);
                lent += pair.lots * c.lot;
            }
        }
        EXPECT_EQ(c.lentUnits, lent) << "lot " << c.lot << " held " << c.held << " short " << c.short1;
        FreeBalances();
        algorithm.reset();
        rows.clear();
    }
}

TEST_F(MarginalRolloverTest, LendingRaisesTheLendersMoneyAndCommissionsComeOnlyFromSellOrders) {
    sim.Market().commissionRate = 0.001;
    ShortClientAndLender(-10, -1000, "AAA", 100);
    Make();
    CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
    donor.SetDepoAssets({});
    algorithm->Init(rows, donor, nullptr);
    std::vector<SECURITY_SUPPLY> supply;
    std::map<FIRM_CLIENT, std::map<std::string, int>> singles;
    algorithm->BuildSecuritySupply(supply, singles);
    ASSERT_EQ(1u, supply.size());
    EXPECT_EQ(1u, singles.size()) << "one position in one security: a single lender";
    algorithm->MatchSingleLenders(donor, supply, singles, nullptr);
    EXPECT_TRUE(algorithm->GetUncovered().empty());
    CVantrel_MarginRow4Correct* lender = algorithm->GetClientRows()[1];
    ASSERT_STREQ("L1", lender->GetClientCode());
    // 10 units sold at 50: the debt falls by the volume only.
    EXPECT_DOUBLE_EQ(-1000 + 500, lender->GetMoneyAssets()->front().GetCurrentBalance());
    algorithm->ChargeSellCommissions();
    EXPECT_DOUBLE_EQ(-500 - 0.5, lender->GetMoneyAssets()->front().GetCurrentBalance());
}

TEST_F(MarginalRolloverTest, SingleLendersAreServedBeforeClientsWithSeveralSecurities) {
    AddMarginClient("C1");
    Money("C1", 1000000);
    Position("C1", "AAA", -10);
    Position("C1", "BBB", -10);
    AddMarginClient("L1");  // two securities: waits for the sorted pass
    Money("L1", -100000);
    Position("L1", "AAA", 100);
    Position("L1", "BBB", 100);
    AddMarginClient("L2");  // one position in one security
    Money("L2", -100000);
    Position("L2", "BBB", 100);
    Row("C1");
    Row("L1");
    Row("L2");
    Make();
    CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
    donor.SetDepoAssets({});
    algorithm->Init(rows, donor, nullptr);
    std::vector<SECURITY_SUPPLY> supply;
    std::map<FIRM_CLIENT, std::map<std::string, int>> singles;
    algorithm->BuildSecuritySupply(supply, singles);
    ASSERT_EQ(1u, singles.size());
    EXPECT_STREQ("L2", singles.begin()->first.GetClientCode());
    algorithm->MatchSingleLenders(donor, supply, singles, nullptr);
    auto pairs = Pairs();
    ASSERT_EQ(3u, pairs.size());
    EXPECT_EQ("L2", pairs[2].client);
    EXPECT_EQ("BBB", pairs[2].sec);
    EXPECT_EQ(1u, algorithm->GetUncovered().count("AAA"));
    EXPECT_EQ(0u, algorithm->GetUncovered().count("BBB"));
}

TEST_F(MarginalRolloverTest, SupplyOrderByQuantityAndByCost) {
    Make();
    algorithm->GetUncovered() = {{"AAA", 10}, {"BBB", 100}, {"CCC", 10}};
    auto supplyOf = [&](const char* code, int64_t total) {
        SECURITY_SUPPLY s;
        s.secCode = code;
        s.mainIndex = sim.Market().SecIndex("TQBR", code);
        s.rolloverIndex = sim.Market().SecIndex("RPMA", code);
        s.total = total;
        return s;
    };
    // Units: AAA 50, BBB 10, CCC 50 (set below): uncovered values 500, 1000, 500.
    algorithm->prices["CCC"] = 50;
    SECURITY_SUPPLY a = supplyOf("AAA", 5), b = supplyOf("BBB", 100), c = supplyOf("CCC", 5);
    algorithm->optimizeByQty = true;
    EXPECT_TRUE(algorithm->SecuritySupplyLess(b, a)) << "the larger uncovered value first";
    EXPECT_TRUE(algorithm->SecuritySupplyLess(a, c)) << "equal values: the smaller code first";
    EXPECT_FALSE(algorithm->SecuritySupplyLess(c, a));
    EXPECT_FALSE(algorithm->SecuritySupplyLess(a, a));
    algorithm->optimizeByQty = false;
    // (need - total) * unit: AAA 250, BBB 0, CCC 250.
    EXPECT_TRUE(algorithm->SecuritySupplyLess(b, a));
    EXPECT_TRUE(algorithm->SecuritySupplyLess(a, c));

    LENDER_CLIENT one(FIRM_CLIENT(kFirm, "X")), two(FIRM_CLIENT(kFirm, "Y")), small(FIRM_CLIENT(kFirm, "Z"));
    one.positions.resize(1);
    one.total = 50;
    two.positions.resize(2);
    two.total = 10;
    small.positions.resize(1);
    small.total = 5;
    EXPECT_TRUE(MarginalRolloverAlgorithm::LenderClientLess(one, two));
    EXPECT_TRUE(MarginalRolloverAlgorithm::LenderClientLess(small, one));
}

TEST_F(MarginalRolloverTest, NettingOfPairsWithTheSameTerms) {
    AddMarginClient("C1");
    Make();
    const int rpma = sim.Market().SecIndex("RPMA", "AAA");
    const int main = sim.Market().SecIndex("TQBR", "AAA");
    auto pair = [&](int side, int64_t lots, double price, bool sell) {
        CVantrel_MoveOrder* order = algorithm->CreateClientOrder(1, "C1", kFirm, "L01", side, lots, price, rpma, main,
                                                                 "DONOR", kFirm, "Broker", sell);
        auto* mirror = new CVantrel_MoveOrder(*order);
        algorithm->MakeDonorOrder(1, *mirror, 0, "DONOR", "D01");
        return ROLLOVER_ORDER_PAIR{order, mirror};
    };
    struct Case {
        const char* name;
        int64_t firstLots;
        bool firstSell;
        int64_t secondLots;
        bool secondSell;
        double secondPrice;
        size_t pairsLeft;
        int64_t lots;
        bool sell;
    } cases[] = {
        {"same side adds", 5, false, 3, false, 50, 1, 8, false},
        {"opposite sides net", 5, false, 3, true, 50, 1, 2, false},
        {"netting past zero turns the side", 3, false, 5, true, 50, 1, 2, true},
        {"exact cancel removes the pair", 5, false, 5, true, 50, 0, 0, false},
        {"prices are not part of the key", 5, false, 1, false, 70, 1, 6, false},
    };
    for (const Case& c : cases) {
        // The short cover's side is 1 (buy), the lending's 0 (sell); only the rate must agree here.
        ROLLOVER_ORDER_PAIRS pairs{pair(1, c.firstLots, 50, c.firstSell), pair(1, c.secondLots, c.secondPrice, c.secondSell)};
        algorithm->MergeOrderPairs(pairs);
        ASSERT_EQ(c.pairsLeft, pairs.size()) << c.name;
        if (pairs.empty()) continue;
        EXPECT_EQ(c.lots, pairs[0].client->GetQuantity().second) << c.name;
        EXPECT_EQ(c.sell, pairs[0].client->IsSell()) << c.name;
        EXPECT_EQ(!c.sell, pairs[0].donor->IsSell()) << c.name;
        EXPECT_DOUBLE_EQ(50, pairs[0].client->GetPrice()) << c.name;
        for (auto& p : pairs) {
            delete p.client;
            delete p.donor;
        }
    }
    ROLLOVER_ORDER_PAIRS different{pair(1, 5, 50, false), pair(0, 5, 50, true)};
    algorithm->MergeOrderPairs(different);
    EXPECT_EQ(2u, different.size()) << "different REPO rates (long and short) are not netted";
    for (auto& p : different) {
        delete p.client;
        delete p.donor;
    }
}

TEST_F(MarginalRolloverTest, PhaseTwoNeedAndMinimalValue) {
    struct Case {
        const char* name;
        double donorShort;
        int lot;
        double offered;
        double minimum;
        double unit;
        int64_t units;  // what the client sells; 0: no order
    } cases[] = {
        {"a short of 10 asks for 11", -10, 1, 100, 0, 30, 11},
        {"need 26 rounded up to whole lots", -25, 10, 100, 0, 30, 30},
        {"raised to the minimal value", -9, 1, 100, 1000, 30, 34},
        {"raised, capped by the offer", -9, 1, 40, 1000, 30, 34},
        {"whole offer below the minimum", -9, 1, 20, 1000, 30, 0},
        // Values on the price grid: 100 x 0.29 reaches 29 and 11 x 0.10 reaches 1.10, whatever the doubles.
        {"offer worth the minimum exactly", -99, 1, 100, 29, 0.29, 100},
        {"raised to exactly the minimum", -4, 1, 100, 1.1, 0.1, 11},
    };
    for (const Case& c : cases) {
        sim.Reset();
        Begin("");
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        SetLot("CCC", c.lot);
        AddMarginClient("OTC1");
        Money("OTC1", 100);
        Position("OTC1", "CCC", c.offered);
        Row("OTC1");
        Make();
        algorithm->phase2Classes = {"OTCR"};
        algorithm->minOtcOrderValue = c.minimum;
        algorithm->units["CCC"] = c.unit;
        DONOR_POSITIONS donor;
        DEPO_ROW row;
        strcpy(row.firmCode, kFirm);
        strcpy(row.clientCode, "DONOR");
        strcpy(row.tradeAccount, "D01");
        strcpy(row.secCode, "CCC");
        row.values[2] = c.donorShort;
        donor.insert(CVantrel_DepoAsset(row, ""));
        ROLLOVER_ORDER_PAIRS pairs;
        algorithm->RunPhase2(donor, pairs, nullptr);
        int64_t sold = 0;
        for (auto& p : pairs) {
            EXPECT_TRUE(p.client->IsSell()) << c.name;
            EXPECT_FALSE(p.donor->IsSell()) << c.name;
            EXPECT_DOUBLE_EQ(0, p.donor->GetCommission()) << c.name;
            EXPECT_EQ(2, p.client->GetRolloverKind()) << c.name;
            EXPECT_EQ("D01", p.donor->GetAccount()) << c.name;
            sold += p.client->GetQuantity().second * c.lot;
            delete p.client;
            delete p.donor;
        }
        const int64_t expected = c.offered < c.units ? (c.units ? static_cast<int64_t>(c.offered) : 0) : c.units;
        EXPECT_EQ(expected, sold) << c.name;
        algorithm.reset();
        rows.clear();
    }
}

TEST_F(MarginalRolloverTest, PhaseTwoOffersOnlyFromClientsWithoutDebts) {
    AddMarginClient("OWES");
    Money("OWES", -1);
    Position("OWES", "CCC", 100);
    AddMarginClient("SHORT");  // short in another security
    Money("SHORT", 100);
    Position("SHORT", "CCC", 100);
    Position("SHORT", "AAA", -1);
    AddMarginClient("MIXED");  // long on one account, short on another
    Money("MIXED", 100);
    Position("MIXED", "CCC", 100, "L01");
    Position("MIXED", "CCC", -5, "L02");
    AddMarginClient("GOOD");
    Money("GOOD", 100);
    Position("GOOD", "CCC", 7);
    for (const char* c : {"OWES", "SHORT", "MIXED", "GOOD"}) Row(c);
    Make();
    algorithm->phase2Classes = {"OTCR"};
    std::map<std::string, std::vector<LENDER_CLIENT>> offers{{"CCC", {}}};
    algorithm->CollectOtcLenders(offers);
    ASSERT_EQ(1u, offers["CCC"].size());
    EXPECT_STREQ("GOOD", offers["CCC"][0].key.GetClientCode());
    EXPECT_EQ(7, offers["CCC"][0].total);
}

// Two short donor positions in one security once drew on the same offers: the client sold what it had
// already sold to the first one.
TEST_F(MarginalRolloverTest, TwoDonorShortsInOneSecurityDoNotSellAnOfferTwice) {
    AddMarginClient("OTC1");
    Money("OTC1", 100);
    Position("OTC1", "CCC", 15);
    Row("OTC1");
    Make();
    algorithm->phase2Classes = {"OTCR"};
    DONOR_POSITIONS donor;
    for (const char* account : {"D01", "D02"}) {
        DEPO_ROW row;
        strcpy(row.firmCode, kFirm);
        strcpy(row.clientCode, "DONOR");
        strcpy(row.tradeAccount, account);
        strcpy(row.secCode, "CCC");
        row.values[2] = -9;
        donor.insert(CVantrel_DepoAsset(row, ""));
    }
    ROLLOVER_ORDER_PAIRS pairs;
    algorithm->RunPhase2(donor, pairs, nullptr);
    int64_t sold = 0;
    for (auto& p : pairs) {
        sold += p.client->GetQuantity().second;
        delete p.client;
        delete p.donor;
    }
    EXPECT_EQ(15, sold) << "the client holds 15: 10 for the first short, the 5 left for the second";
}

TEST_F(MarginalRolloverTest, BalanceRowOfPhaseOneAndPhaseTwo) {
    // The donor holds 10, sells 30 to clients covering their shorts and buys 21 in phase 2.
    Position("DONOR", "AAA", 10, "D01");
    Make();
    const int rpma = sim.Market().SecIndex("RPMA", "AAA");
    const int main = sim.Market().SecIndex("TQBR", "AAA");
    auto pairOf = [&](int phase, int64_t lots, bool clientSells) {
        CVantrel_MoveOrder* order = algorithm->CreateClientOrder(phase, "C1", kFirm, "L01", clientSells ? 0 : 1, lots,
                                                                 50, rpma, main, "DONOR", kFirm, "Broker", clientSells);
        auto* mirror = new CVantrel_MoveOrder(*order);
        algorithm->MakeDonorOrder(phase, *mirror, 0, "DONOR", "D01");
        return ROLLOVER_ORDER_PAIR{order, mirror};
    };
    CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
    donor.LoadDepoAssets();
    ROLLOVER_ORDER_PAIRS phase1{pairOf(1, 30, false)}, phase2{pairOf(2, 21, true)};
    algorithm->BuildBalances("", *donor.GetDepoAssets());
    algorithm->AddPhase1OrdersToBalances(*donor.GetDepoAssets(), phase1);
    algorithm->AddPhase2OrdersToBalances(*donor.GetDepoAssets(), phase2);
    ASSERT_EQ(1u, algorithm->GetBalances().count("AAA"));
    const MARGINAL_ROLLOVER_BALANCE& row = *algorithm->GetBalances()["AAA"];
    EXPECT_EQ(10, row.GetCurBalance());
    EXPECT_EQ(-30, row.GetMarginalBalance());
    EXPECT_EQ(30, row.GetShortSum());
    EXPECT_EQ(0, row.GetLongSum());
    EXPECT_EQ(-20, row.GetPlannedBalance());
    EXPECT_EQ(21, row.GetOtcOrders());
    EXPECT_EQ(1, row.GetOtcPlannedBalance());
    EXPECT_EQ("D01", row.GetAccount());

    // A pair in a security the donor does not hold: phase 1 makes a row at 0, phase 2 none.
    FreeBalances();
    const int rpmaB = sim.Market().SecIndex("RPMA", "BBB");
    auto pairInB = [&](int phase) {
        CVantrel_MoveOrder* order = algorithm->CreateClientOrder(phase, "C1", kFirm, "L01", 1, 2, 10, rpmaB,
                                                                 sim.Market().SecIndex("TQBR", "BBB"), "DONOR", kFirm,
                                                                 "Broker", phase == 2);
        auto* mirror = new CVantrel_MoveOrder(*order);
        algorithm->MakeDonorOrder(phase, *mirror, 0, "DONOR", "D01");
        return ROLLOVER_ORDER_PAIR{order, mirror};
    };
    ROLLOVER_ORDER_PAIRS other2{pairInB(2)}, other1{pairInB(1)};
    algorithm->AddPhase2OrdersToBalances(*donor.GetDepoAssets(), other2);
    EXPECT_EQ(0u, algorithm->GetBalances().count("BBB"));
    algorithm->AddPhase1OrdersToBalances(*donor.GetDepoAssets(), other1);
    ASSERT_EQ(1u, algorithm->GetBalances().count("BBB"));
    EXPECT_EQ(0, algorithm->GetBalances()["BBB"]->GetCurBalance());
    EXPECT_EQ(-2, algorithm->GetBalances()["BBB"]->GetPlannedBalance());
    for (auto* list : {&phase1, &phase2, &other1, &other2}) {
        for (auto& p : *list) {
            delete p.client;
            delete p.donor;
        }
    }
    FreeBalances();
}

TEST_F(MarginalRolloverTest, WholeRunPairByPair) {
    sim.Market().commissionRate = 0.001;
    Position("DONOR", "BBB", -4, "D01");  // the donor is short: phase 2 covers it
    Money("DONOR", 0);
    AddMarginClient("C1");  // short 15 AAA: buys 15 from the donor
    Money("C1", 100000);
    Position("C1", "AAA", -15);
    AddMarginClient("L1");  // owes money, holds AAA: lends 10 (500 / 50)
    Money("L1", -500);
    Position("L1", "AAA", 40);
    AddMarginClient("O1");  // owes nothing, holds BBB in the OTC class
    Money("O1", 10);
    Position("O1", "BBB", 100);
    for (const char* c : {"DONOR", "C1", "L1", "O1"}) Row(c);
    Make();
    algorithm->phase2Classes = {"OTCR"};
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    EXPECT_EQ("", message);
    auto pairs = Pairs();
    ASSERT_EQ(3u, pairs.size());
    EXPECT_EQ("C1", pairs[0].client);
    EXPECT_EQ("AAA", pairs[0].sec);
    EXPECT_FALSE(pairs[0].clientSells);
    EXPECT_EQ(15, pairs[0].lots);
    EXPECT_EQ(1, pairs[0].phase);
    EXPECT_EQ("L1", pairs[1].client);
    EXPECT_TRUE(pairs[1].clientSells);
    EXPECT_EQ(10, pairs[1].lots);
    EXPECT_EQ("O1", pairs[2].client);
    EXPECT_EQ("BBB", pairs[2].sec);
    EXPECT_TRUE(pairs[2].clientSells);
    EXPECT_EQ(5, pairs[2].lots) << "a short of 4 asks for 5";
    EXPECT_EQ(2, pairs[2].phase);
    for (ROLLOVER_ORDER_PAIR& pair : algorithm->GetOrderPairs()) {
        EXPECT_STREQ("DONOR", pair.client->GetDonorCode());
        EXPECT_EQ("DONOR", pair.donor->GetClientCode());
        EXPECT_STREQ(pair.client->GetClientCode().c_str(), pair.donor->GetDonorCode());
        EXPECT_DOUBLE_EQ(pair.client->GetRepo2Price(), pair.donor->GetRepo2Price());
        EXPECT_EQ("M1", pair.client->GetReference());
        EXPECT_EQ("R01", pair.client->GetSettleCode());
    }
    auto& balances = algorithm->GetBalances();
    ASSERT_EQ(1u, balances.count("AAA"));
    EXPECT_EQ(-5, balances["AAA"]->GetPlannedBalance()) << "sold 15, bought 10";
    ASSERT_EQ(1u, balances.count("BBB"));
    EXPECT_EQ(-4, balances["BBB"]->GetCurBalance());
    EXPECT_EQ(1, balances["BBB"]->GetOtcPlannedBalance());
    // L1's fee leaves it owing: the money-debt stage may speak of that, but no short is left uncovered.
    for (const std::string& notice : Notices()) EXPECT_EQ(std::string::npos, notice.find("No rollover order")) << notice;
    FreeBalances();
}

// Phase 2 borrows what the donor still needs after phase 1, in units: the shorts it covered lower the
// donor, what the debtors lent raises it, and the OTC lender gives the rest rounded up to its lot. With
// lots of 10 a donor counted in lots instead of units by either stage borrows two or three lots too many.
TEST_F(MarginalRolloverTest, PhaseTwoBorrowsWhatPhaseOneLeftTheDonorShortOf) {
    struct Held {
        const char* sec;
        double quantity;
    };
    struct Client {
        const char* code;
        double money;
        std::vector<Held> held;
    };
    struct End {
        const char* sec;
        int64_t phase2Lots;  // what the OTC lender sells the donor
        int64_t donor;       // the donor's position after both phases, in units
    };
    struct Case {
        const char* name;
        std::vector<Client> clients;
        double minimum;
        std::vector<End> ends;
    } cases[] = {
        {"cover alone: a short of 95 covered by 100, need 101",
         {{"C1", 1e6, {{"AAA", -95}}}, {"O1", 10, {{"AAA", 300}}}},
         0,
         {{"AAA", 11, 10}}},
        {"lent by one security: 1500 / 50 is 3 lots, need 71",
         {{"C1", 1e6, {{"AAA", -100}}}, {"L1", -1500, {{"AAA", 100}}}, {"O1", 10, {{"AAA", 300}}}},
         0,
         {{"AAA", 8, 10}}},
        // By holdings cost BBB comes first (its offer meets its need): 50 units lent leave 1500 of debt,
        // which lends 30 AAA on the next pass.
        {"lent by two securities",
         {{"C1", 1e6, {{"AAA", -100}, {"BBB", -50}}},
          {"L2", -2000, {{"AAA", 100}, {"BBB", 100}}},
          {"O1", 10, {{"AAA", 300}, {"BBB", 300}}}},
         0,
         {{"AAA", 8, 10}, {"BBB", 0, 0}}},
        {"two lenders, one in each security",
         {{"C1", 1e6, {{"AAA", -100}, {"BBB", -50}}},
          {"L1", -1500, {{"AAA", 100}}},
          {"L3", -300, {{"BBB", 100}}},
          {"O1", 10, {{"AAA", 300}, {"BBB", 300}}}},
         0,
         {{"AAA", 8, 10}, {"BBB", 3, 10}}},
        // Need 21 asks for 3 lots, worth 300: the minimal order value raises it to 10 lots.
        {"the minimal order value raises the last order",
         {{"C1", 1e6, {{"BBB", -50}}}, {"L3", -300, {{"BBB", 100}}}, {"O1", 10, {{"BBB", 300}}}},
         1000,
         {{"BBB", 10, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        Begin("");
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        SetLot("AAA", 10);
        SetLot("BBB", 10);
        for (const Client& client : c.clients) {
            AddMarginClient(client.code);
            Money(client.code, client.money);
            for (const Held& held : client.held) Position(client.code, held.sec, held.quantity);
            Row(client.code);
        }
        Make();
        algorithm->phase2Classes = {"OTCR"};
        algorithm->minOtcOrderValue = c.minimum;
        std::string message;
        ASSERT_TRUE(algorithm->Run(&message));
        std::map<std::string, int64_t> phase2Lots, expectedLots;
        for (const PairView& pair : Pairs()) {
            if (pair.phase == 2) phase2Lots[pair.sec] += pair.lots;
        }
        auto& balances = algorithm->GetBalances();
        for (const End& end : c.ends) {
            if (end.phase2Lots) expectedLots[end.sec] = end.phase2Lots;
            ASSERT_EQ(1u, balances.count(end.sec)) << end.sec;
            EXPECT_EQ(end.donor, balances[end.sec]->GetOtcPlannedBalance()) << end.sec;
        }
        EXPECT_EQ(expectedLots, phase2Lots);
        FreeBalances();
        algorithm.reset();
        rows.clear();
    }
}

// The donor covers a client's short over all its accounts: an account that holds the whole sale sells it;
// where none does, each sells the whole lots it holds, and only what they lack together goes short on
// one account, which phase 2 borrows for. Whatever the accounts, the client buys its whole short back.
TEST_F(MarginalRolloverTest, TheDonorSellsFromTheAccountsThatHoldTheSecurity) {
    struct Held {
        const char* account;
        double quantity;
    };
    struct Case {
        const char* name;
        int lot;
        std::vector<Held> donor;
        double clientShort;
        std::map<std::string, int64_t> soldLots;  // by the donor's account
        int64_t borrowedLots;                     // what the OTC lender sells the donor
    } cases[] = {
        {"one account holds the sale", 1, {{"D01", 5}}, -3, {{"D01", 3}}, 0},
        {"the first account short, the second holds the sale", 1, {{"D01", 1}, {"L01", 188}}, -2, {{"L01", 2}}, 0},
        {"none holds the sale, together they do", 1, {{"D01", 1}, {"L01", 2}}, -3, {{"D01", 1}, {"L01", 2}}, 0},
        // The one unit they lack goes short on the first account, which asks for 2.
        {"together they lack one", 1, {{"D01", 1}, {"L01", 1}}, -3, {{"D01", 2}, {"L01", 1}}, 2},
        {"equal holdings, each enough", 1, {{"D01", 5}, {"L01", 5}}, -3, {{"D01", 3}}, 0},
        {"equal holdings, neither enough", 1, {{"D01", 2}, {"L01", 2}}, -3, {{"D01", 2}, {"L01", 1}}, 0},
        {"whole lots from each account", 10, {{"D01", 15}, {"L01", 15}}, -20, {{"D01", 1}, {"L01", 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        Begin("");
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        SetLot("AAA", c.lot);
        Money("DONOR", 0);
        for (const Held& held : c.donor) Position("DONOR", "AAA", held.quantity, held.account);
        AddMarginClient("C1");
        Money("C1", 1e6);
        Position("C1", "AAA", c.clientShort);
        AddMarginClient("O1");  // owes nothing, holds AAA in the OTC class
        Money("O1", 10);
        Position("O1", "AAA", 300);
        for (const char* client : {"DONOR", "C1", "O1"}) Row(client);
        Make();
        algorithm->phase2Classes = {"OTCR"};
        std::string message;
        ASSERT_TRUE(algorithm->Run(&message));
        std::map<std::string, int64_t> soldLots;
        int64_t boughtBackLots = 0, borrowedLots = 0;
        for (const PairView& pair : Pairs()) {
            if (pair.phase == 2) {
                borrowedLots += pair.lots;
                continue;
            }
            EXPECT_EQ("C1", pair.client);
            EXPECT_FALSE(pair.clientSells);
            EXPECT_TRUE(pair.donorSells);
            boughtBackLots += pair.lots;
            soldLots[pair.donorAccount] += pair.lots;
        }
        EXPECT_EQ(static_cast<int64_t>(-c.clientShort) / c.lot, boughtBackLots);
        EXPECT_EQ(c.soldLots, soldLots);
        EXPECT_EQ(c.borrowedLots, borrowedLots);
        FreeBalances();
        algorithm.reset();
        rows.clear();
    }
}

TEST_F(MarginalRolloverTest, NothingToRollGivesTheMessageAndTheDonorsBalances) {
    Position("DONOR", "AAA", 10, "D01");
    AddMarginClient("RICH");
    Money("RICH", 100);
    Row("DONOR");
    Row("RICH");
    Make();
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    EXPECT_EQ("No positions for margin rollover.", message);
    ASSERT_EQ(1u, algorithm->GetBalances().count("AAA"));
    EXPECT_EQ(10, algorithm->GetBalances()["AAA"]->GetCurBalance());
    FreeBalances();
}

TEST_F(MarginalRolloverTest, DonorWithoutMarginRowStartsWithoutPositions) {
    Position("DONOR", "AAA", 100, "D01");  // the host has it, the module has no row for the donor
    AddMarginClient("C1");
    Money("C1", 100000);
    Position("C1", "AAA", -5);
    Row("C1");
    Make();
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    auto pairs = Pairs();
    ASSERT_EQ(1u, pairs.size());
    EXPECT_EQ("L01", pairs[0].donorAccount) << "a new donor position on the client's account";
    FreeBalances();
}

// Shorts left without an order once ended the run with "Created orders" as if all were covered.
TEST_F(MarginalRolloverTest, ShortsLeftWithoutAnOrderAreReported) {
    struct Case {
        const char* name;
        bool noPrice;
        int lot;
        bool notInRolloverClass;
    } cases[] = {
        {"no REPO price", true, 1, false},
        {"lot size 0", false, 0, false},
        {"not in a phase-1 class", false, 1, true},
    };
    for (const Case& c : cases) {
        sim.Reset();
        Begin("");
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        if (c.notInRolloverClass) sim.Market().AddSecurity("TQBR", "DDD").row.lotSize = 1;
        const char* sec = c.notInRolloverClass ? "DDD" : "AAA";
        SetLot(sec, c.lot);
        AddMarginClient("C1");
        Money("C1", 100000);
        Position("C1", sec, -7);
        Row("C1");
        Make();
        if (c.noPrice) algorithm->prices.erase("AAA");
        std::string message;
        ASSERT_TRUE(algorithm->Run(&message)) << c.name;
        EXPECT_TRUE(algorithm->GetOrderPairs().empty()) << c.name;
        auto notices = Notices();
        ASSERT_EQ(1u, notices.size()) << c.name;
        EXPECT_NE(std::string::npos, notices[0].find("C1")) << c.name;
        EXPECT_NE(std::string::npos, notices[0].find(sec)) << c.name;
        EXPECT_NE(std::string::npos, notices[0].find(" 7")) << c.name;
        FreeBalances();
        algorithm.reset();
        rows.clear();
    }
}

// A REPO price that is not one (not above 0, infinite, not a number, or beyond what the host holds) makes
// no order for the short client nor for the lender: both are left uncovered and reported, as with no price.
TEST_F(MarginalRolloverTest, PricesThatAreNoneMakeNoOrder) {
    for (const double price : {0.0, -10.0, HUGE_VAL, -HUGE_VAL, std::nan(""), 1e300}) {
        SCOPED_TRACE(price);
        sim.Reset();
        Begin("");
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        ShortClientAndLender(-7, -1000, "BBB", 100);
        Make();
        algorithm->prices["AAA"] = price;
        std::string message;
        ASSERT_TRUE(algorithm->Run(&message));
        EXPECT_TRUE(algorithm->GetOrderPairs().empty());
        // (The lender's debt, which its security cannot cover, is said beside it.)
        bool reported = false;
        for (const std::string& notice : Notices()) {
            reported |= notice.find("C1") != std::string::npos && notice.find("AAA") != std::string::npos &&
                        notice.find(" 7") != std::string::npos;
        }
        EXPECT_TRUE(reported);
        FreeBalances();

        // The lender's security: the debt and the need are there, the price is not.
        Make();
        algorithm->prices["BBB"] = price;
        CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
        donor.SetDepoAssets({});
        algorithm->Init(rows, donor, nullptr);
        algorithm->GetUncovered()["BBB"] = 20;
        std::vector<SECURITY_SUPPLY> supply;
        std::map<FIRM_CLIENT, std::map<std::string, int>> singles;
        algorithm->BuildSecuritySupply(supply, singles);
        algorithm->MatchSingleLenders(donor, supply, singles, nullptr);
        algorithm->MatchFirstSecurity(donor, supply, nullptr);
        for (const PairView& pair : Pairs()) EXPECT_NE("L1", pair.client);
        algorithm.reset();
        rows.clear();
    }
}

// One lender of 100 pieces, lot 5, REPO price 50, owing 460, and a need of 20 pieces: the debt is worth 9
// pieces, rounded down to the lot, so one pair of 5 pieces; the lender's debt falls to 210 and 15 pieces
// stay uncovered. The unit's value (40) lies below the REPO price, so only the price caps the pieces lent.
TEST_F(MarginalRolloverTest, ASingleLenderLendsWholeLotsDownToItsDebt) {
    SetLot("AAA", 5);
    ShortClientAndLender(-20, -460, "AAA", 100);
    Make();
    algorithm->units["AAA"] = 40;
    CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
    donor.SetDepoAssets({});
    algorithm->Init(rows, donor, nullptr);
    ASSERT_EQ(20, algorithm->GetUncovered()["AAA"]);
    std::vector<SECURITY_SUPPLY> supply;
    std::map<FIRM_CLIENT, std::map<std::string, int>> singles;
    algorithm->BuildSecuritySupply(supply, singles);
    ASSERT_EQ(1u, singles.size());
    algorithm->MatchSingleLenders(donor, supply, singles, nullptr);
    int64_t lent = 0;
    int lenderPairs = 0;
    for (const PairView& pair : Pairs()) {
        if (pair.client != "L1") continue;
        ++lenderPairs;
        lent += pair.lots * 5;
    }
    EXPECT_EQ(1, lenderPairs);
    EXPECT_EQ(5, lent);
    CVantrel_MarginRow4Correct* lender = algorithm->GetClientRows()[1];
    ASSERT_STREQ("L1", lender->GetClientCode());
    EXPECT_DOUBLE_EQ(-210, lender->GetMoneyAssets()->front().GetCurrentBalance());
    EXPECT_EQ(15, algorithm->GetUncovered()["AAA"]);
}

// A client's own record whose REPO rate is not set (1e50) gives the run's rate, as no record does.
TEST_F(MarginalRolloverTest, AnOwnRateThatIsNotSetFallsBackToTheRunsRate) {
    struct Case {
        const char* name;
        bool record;
        double own;
        double rate;
    } cases[] = {{"no record", false, 0, 0.06}, {"rate not set", true, kNotSetValue, 0.06}, {"own rate", true, 0.09, 0.09}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        Begin("");
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        AddMarginClient("C1");
        Money("C1", 100000);
        Position("C1", "AAA", -7);
        Row("C1");
        Make();
        if (c.record) {
            CLIENT_REPO_PARAMS own;
            own.rolloverKind = 1;
            own.clientCode = "C1";
            own.slots[1].repoRate = c.own;
            algorithm->settings.phase1.clientsRepoParams = {{"C1", own}};
        }
        CVantrel_MarginRow4Correct donor(kFirm, "DONOR", "", 0, -1);
        donor.SetDepoAssets({});
        algorithm->Init(rows, donor, nullptr);
        ASSERT_EQ(1u, algorithm->GetOrderPairs().size());
        EXPECT_DOUBLE_EQ(c.rate, algorithm->GetOrderPairs()[0].client->GetRepoRate());
        EXPECT_DOUBLE_EQ(c.rate, algorithm->GetOrderPairs()[0].donor->GetRepoRate());
        algorithm.reset();
        rows.clear();
    }
}

// A phase-1 pair carries the compensation of its own side on both orders: the short client's pair the
// short one, the lender's the long one.
TEST_F(MarginalRolloverTest, PhaseOnePairsCarryTheCompensationOfTheirSide) {
    ShortClientAndLender(-7, -100, "AAA", 40);
    Make();
    algorithm->refundRateLong = 0.01;
    algorithm->refundRateShort = 0.03;
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    std::map<std::string, double> refunds;
    for (ROLLOVER_ORDER_PAIR& pair : algorithm->GetOrderPairs()) {
        EXPECT_DOUBLE_EQ(pair.client->GetRefundRate(), pair.donor->GetRefundRate()) << pair.client->GetClientCode();
        refunds[pair.client->GetClientCode() + " " + std::to_string(pair.client->GetQuantity().second)] =
            pair.client->GetRefundRate();
    }
    EXPECT_EQ((std::map<std::string, double>{{"C1 7", 0.03}, {"L1 2", 0.01}}), refunds);
    FreeBalances();
}

TEST_F(MarginalRolloverTest, ShortsLeftOutOnPurposeAreNotReported) {
    AddMarginClient("C1");
    Money("C1", 100000);
    Position("C1", "AAA", -7, "L09");
    AddMarginClient("C2");
    Money("C2", 100000);
    sim.Market().AddDepoPosition(kFirm, "C2", "L01", "AAA", 0, -3);  // flags test fails: no flags
    Row("C1");
    Row("C2");
    Make();
    algorithm->accounts = {"L01"};
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    EXPECT_TRUE(algorithm->GetOrderPairs().empty());
    EXPECT_TRUE(Notices().empty());
    FreeBalances();
}

TEST_F(MarginalRolloverTest, FailedFeeCountsZeroAndIsReported) {
    sim.Market().commissionRate = 0.01;
    sim.Script().commissionFails = true;
    AddMarginClient("C1");
    Money("C1", 100000);
    Position("C1", "AAA", -2);
    Row("C1");
    Make();
    std::string message;
    ASSERT_TRUE(algorithm->Run(&message));
    ASSERT_EQ(1u, algorithm->GetOrderPairs().size());
    EXPECT_DOUBLE_EQ(0, algorithm->GetOrderPairs()[0].donor->GetCommission());
    EXPECT_FALSE(Notices().empty());
    FreeBalances();
}

TEST_F(MarginalRolloverTest, PreviousRolloverVolumesFromTheTradesComments) {
    HostMarket& m = sim.Market();
    auto trade = [&](const char* code, const char* client, double amount, const char* currency) {
        HOST_TRADE_ROW& row = m.AddTrade(kFirm, client, client);
        strcpy(row.tradeCode, code);
        strcpy(row.clientCode, client);
        strcpy(row.currency2, currency);
        row.amount = amount * 100;
        row.secIndex = m.SecIndex("RPMA", "AAA");
    };
    trade("T1", "C1", 1000, "SUR");
    trade("T2", "C1", 500, "SUR");
    trade("T3", "C2", 700, "SUR");
    trade("T4", "C2", 900, "SUR");
    // A trade in dollars counts at its cross rate into the terminal's cross-rate currency as the run took
    // it, whatever the terminal's options say by the time the volumes are collected.
    trade("T5", "C1", 10, "USD");
    m.AddCrossRateClass("CROSS");
    m.AddSecurity("CROSS", "SUR");
    m.crossRates.push_back(SimCrossRate{"USD", "SUR", 90});
    m.tradeComments = {{"T1", "MARGIN"}, {"T2", "MARGIN"}, {"T3", "OTC"}, {"T4", "something else"}, {"T5", "MARGIN"}};
    const auto crossRateCurrency = [this](const char* code) {
        ASSERT_TRUE(settings->LoadHostSections(
            folder.NewFile("host", ".ini", std::string("[general]\r\ncurrency-for-cross-rate=") + code + "\r\n").c_str()));
    };
    crossRateCurrency("SUR");
    Make().ports = module->GetRolloverPorts();
    crossRateCurrency("");
    algorithm->settings.phase1.brokerRef[0] = "MARGIN";
    algorithm->settings.phase2.brokerRef[0] = "OTC";
    PREVIOUS_VOLUMES phase1, phase2;
    algorithm->CollectPreviousRolloverVolumes(phase1, phase2);
    EXPECT_DOUBLE_EQ(1500 + 10 * 90, phase1[FIRM_CLIENT(kFirm, "C1")]);
    EXPECT_EQ(0u, phase1.count(FIRM_CLIENT(kFirm, "C2")));
    EXPECT_DOUBLE_EQ(700, phase2[FIRM_CLIENT(kFirm, "C2")]);

    sim.Script().tradeCommentFails = true;
    algorithm->CollectPreviousRolloverVolumes(phase1, phase2);
    EXPECT_TRUE(phase1.empty());
    EXPECT_TRUE(phase2.empty());
}

// A REPO template's rate moves the pairs of its own phase, and the client's own rate in the settings of
// the pair's phase keeps it off them; the other phase's templates and own rates do not count.
TEST_F(MarginalRolloverTest, TemplateRatesAndOwnRatesAreThoseOfThePairsPhase) {
    const auto templates = [](double rate) {
        REPO_TEMPLATE any;
        any.name = "Any";
        any.clients = {"__TEMPLATE__"};
        any.rates = {{0, rate}};
        return std::map<std::string, REPO_TEMPLATE>{{"Any", any}};
    };
    const struct {
        int kind;
        int ownRateIn;  // the kind whose settings give C1 a rate of its own; 0: none
        double rate;    // the pair's rate after the templates: the run's 0.05, phase 1's 0.11, phase 2's 0.22
    } cases[] = {
        {kRolloverMarginPhase1, 0, 0.11},
        {kRolloverMarginPhase2, 0, 0.22},
        {kRolloverMarginPhase1, kRolloverMarginPhase1, 0.05},
        {kRolloverMarginPhase2, kRolloverMarginPhase1, 0.22},
        {kRolloverMarginPhase1, kRolloverMarginPhase2, 0.11},
        {kRolloverMarginPhase2, kRolloverMarginPhase2, 0.05},
    };
    Make();
    algorithm->settings.phase1Rates.useRepoTemplates = true;
    algorithm->settings.phase1Rates.repoTemplates = templates(0.11);
    algorithm->settings.phase2Rates.useRepoTemplates = true;
    algorithm->settings.phase2Rates.repoTemplates = templates(0.22);
    const PREVIOUS_VOLUMES volumes{{FIRM_CLIENT(kFirm, "C1"), 1000}};
    const int secIndex = sim.Market().SecIndex("RPMA", "AAA");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", own rate in kind " << c.ownRateIn);
        CLIENT_REPO_PARAMS own;
        own.rolloverKind = c.ownRateIn;
        own.clientCode = "C1";
        own.slots[0].repoRate = 0.07;
        algorithm->settings.phase1.clientsRepoParams.clear();
        algorithm->settings.phase2.clientsRepoParams.clear();
        if (c.ownRateIn == kRolloverMarginPhase1) algorithm->settings.phase1.clientsRepoParams = {{"C1", own}};
        if (c.ownRateIn == kRolloverMarginPhase2) algorithm->settings.phase2.clientsRepoParams = {{"C1", own}};
        CVantrel_MoveOrder order(c.kind, kTransRepo, 1, 0, 0, secIndex, secIndex);
        order.SetFirmCode(kFirm);
        order.SetClientCode("C1");
        order.SetPrice(50);
        order.SetRepoRate(0.05);
        CVantrel_MoveOrder mirror(order);
        mirror.SetClientCode("DONOR");
        ROLLOVER_ORDER_PAIRS pairs{{&order, &mirror}};
        algorithm->ApplyMarginalRepoTemplateRates(c.kind, volumes, pairs);
        EXPECT_DOUBLE_EQ(c.rate, order.GetRepoRate());
        EXPECT_DOUBLE_EQ(c.rate, mirror.GetRepoRate());
    }
}

TEST_F(MarginalRolloverTest, DonorTagFromTheFirstSecurityThatHasOne) {
    Make();
    EXPECT_EQ("", algorithm->FindDonorTag()) << "no answer: no tag";
    sim.Market().positionTags.push_back(
        {kFirm, "DONOR", sim.Market().ClassIndex("RPMA"), sim.Market().SecIndex("RPMA", "BBB"), 0, "TG1"});
    EXPECT_EQ("TG1", algorithm->FindDonorTag());
}

TEST_F(MarginalRolloverTest, LeverageModes) {
    AddMarginClient("C1");
    Money("C1", 100);  // the money row carries no leverage
    CVantrel_MarginRow4Correct row(kFirm, "C1", "", 0, -1);
    EXPECT_TRUE(HasLeverage(row, rmMarginal));
    EXPECT_TRUE(HasLeverage(row, rmMarginalOtc));
    EXPECT_TRUE(HasLeverage(row, rmFx));
    EXPECT_FALSE(HasLeverage(row, 7));
}

}  // namespace
