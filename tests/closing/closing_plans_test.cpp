// The planners over whole lists of positions, on the simulated terminal's chosen responses: closing by
// margin level (greedily and proportionally), the proportional fraction toward a target, minimum
// volume, a fraction of every position, and a sub-broker's positions taken through its sub-clients.
// Every plan keeps two promises: no position gets orders for more than it holds, and a plan that says
// it reached its target has orders whose planned value the host judges to reach it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "closing/orders/close_order_makers.h"
#include "closing/plan/combined_closing.h"
#include "closing/plan/fraction_closing.h"
#include "closing/plan/margin_level_closing.h"
#include "closing/plan/money_positions.h"
#include "closing/orders/position_record.h"
#include "closing/quantity/quantity_search.h"
#include "closing/plan/spot_target_closing.h"
#include "closing_fixture.h"
#include "records/currency_record.h"
#include "framework/host/host_records.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "settings/vantrel_settings.h"

namespace {

// Makes the inherited m_values public, so that a test can flip a single setting directly, even
// between taking a run's settings and using them.
class PlanSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_values;
};

// Gives each test its own market, settings and store, with four securities whose lots differ (1,
// 10, 100 and 1 pieces), so that rounding to whole lots shows in the expected quantities. A test
// sets market.responses to a function of the pieces sold, and the planners see the client's level
// or deficit only through that function and the row's stored values.
class ClosingPlans : public HostTest, protected closing_test::OwnStore<> {
protected:
    void PrepareTest() override {
        settings = std::make_unique<PlanSettings>();
        store = closing_test::PrepareStockMarket(market);
        Security("AAA", 1, 100);
        Security("BBB", 10, 50);
        Security("CCC", 100, 20);
        Security("DDD", 1, 10);
        // No test of this fixture reads the simulator's recorded calls. The limits on host work
        // are checked with the calculations that market.marginal counts for itself.
        sim.SetRecording(false);
    }
    void FinishTest() override {
        // The counts are read while the store still exists, so a marginal row or asset that a plan
        // opened must have been released by the plan itself; destroying the store first could hide
        // one left open.
        EXPECT_EQ(market.LiveMarginalRows(), 0);
        EXPECT_EQ(market.LiveMarginalAssets(), 0);
        store.reset();
        settings.reset();
    }

    // Adds a security with one price for BID, OFFER and LAST, so the side of an order makes no
    // difference to its price in these tests.
    void Security(const char* code, int lot, double bid) {
        SimSecurity& sec = market.AddSecurity("TQBR", code);
        sec.row.lotSize = lot;
        sec.row.type = 1;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        strcpy(sec.row.faceCurrency, "SUR");
        const int index = market.SecIndex("TQBR", code);
        market.SetSecParam(index, "BID", bid);
        market.SetSecParam(index, "OFFER", bid);
        market.SetSecParam(index, "LAST", bid);
    }
    // Adds a client of firm F1. The classList entry lets it trade TQBR, the class of the fixture's
    // securities, and clientType is stored as parameter 58.
    void Client(const char* code, int clientType = 1) {
        market.AddClient("F1", code).classList = "TQBR";
        market.SetClientParam("F1", code, "", 0, 77, 0, true);
        market.SetClientParam("F1", code, "", 0, 58, clientType, true);
    }
    void Hold(const char* client, const char* sec, double pieces) {
        market.AddDepoPosition("F1", client, "L01", sec, 0, pieces).classCode = "TQBR";
    }
    // Makes a row that belongs to the test and not to the store. The spotMargin given here is the
    // level a margin plan starts from, so it should equal the market response at 0 pieces sold
    // unless a test wants the two to differ.
    std::unique_ptr<CVantrel_MarginRow> Row(const char* client, double spotMargin = 0) {
        auto row = std::make_unique<CVantrel_MarginRow>("F1", client, "", 0, -1);
        row->SetMarketType(0);
        row->SetClientType(1);
        row->SetSpotMargin(spotMargin);
        return row;
    }
    // Makes a record directly, without a holding in the market: the planners that take a list of
    // positions work from the list. The sign of qty is the side, so -100 is a short position of
    // 100 pieces, and the next field takes its absolute size.
    PositionRecord Position(const char* code, double qty, const char* client = "C1") const {
        return PositionRecord(0, 0, qty, std::fabs(qty), 100, 100, 0, 0, market.SecIndex("TQBR", code),
                              market.ClassIndex("TQBR"), code, "L01", client, "F1");
    }
    int Lot(const char* code) const { return market.securities[market.SecIndex("TQBR", code)].row.lotSize; }

    // No position gets orders for more than it holds (pieces), whatever the orders' classes.
    void ExpectWithinHoldings(const std::vector<PositionRecord>& positions, const std::vector<CLOSE_ORDER>& orders,
                              const char* what) {
        // Quantities are added up per security before the comparison, so two orders that fit one
        // by one but exceed the position together are caught. Sides are ignored. An order for a
        // security without a position is compared with 0, because the map creates the missing
        // entry, and so it fails too.
        std::map<std::string, double> ordered, held;
        for (const CLOSE_ORDER& o : orders) ordered[o.SecCode] += static_cast<double>(o.RawQty);
        for (const PositionRecord& p : positions) held[p.InstrumentCode] += std::fabs(p.Qty);
        for (const auto& item : ordered) {
            EXPECT_LE(item.second, held[item.first]) << what << " " << item.first;
        }
    }
    // Asks the host for the level with the finished orders, independently of what the plan
    // reported. A failed calculation is reported here and returns 0, which then also misses the
    // caller's positive target. The call itself counts as a host calculation, which matters to
    // tests that check a budget afterwards.
    double PlannedLevel(CVantrel_MarginRow& row, const std::vector<CLOSE_ORDER>& orders) {
        MarginalCalcHandle handle(row, store.get());
        double level = 0;
        EXPECT_TRUE(
            handle.CalcMarginLevelByOrders(CLOSE_RUN_OPTIONS(), RunSettings(), orders, level));
        return level;
    }
    // Counts the calculations made for the client since market.marginal.calculations was last
    // cleared. A test that checks a budget per case must clear it first.
    int Calculations(const char* client = "C1") { return market.marginal.Calculations("F1", client); }

    std::unique_ptr<PlanSettings> settings;
    CLOSE_SKIP_LISTS skips;
};

// ----- margin level

TEST_F(ClosingPlans, MarginLevelTarget) {
    // The qualified client's level is the target only when three things hold together: the switch
    // is on, the client is qualified and the rule has a value set. The first case meets them and
    // gets 80; each other case breaks one of them and falls back to the Reserve of 50.
    struct Case {
        int useQual;
        bool qualified;
        double qualLevel;
        double target;
    };
    const Case cases[] = {
        {1, true, 80, 80}, {1, true, kNotSetValue, 50}, {1, false, 80, 50}, {0, true, 80, 50},
    };
    for (const Case& c : cases) {
        settings->m_values.useQualClients = c.useQual;
        auto row = Row("C1");
        row->SetQualifiedClient(c.qualified);
        CLOSE_POS_RULE rule;
        rule.Reserve = 50;
        rule.QualClient = c.qualLevel;
        EXPECT_DOUBLE_EQ(GetMarginLevelTarget(*row, rule, RunSettings()), c.target) << c.useQual << c.qualified << c.qualLevel;
    }
}

// The qualified clients' switch is the one the run started with: a change saved while the run waits for
// an answer moves no target of the run.
TEST_F(ClosingPlans, MarginLevelTargetKeepsTheQualifiedSwitchTheRunStartedWith) {
    for (const int atStart : {0, 1}) {
        settings->m_values.useQualClients = atStart;
        // The settings are taken before the switch is flipped on the next line. A planner that
        // read the live settings instead of this copy would get the opposite answer in both
        // rounds.
        const CLOSING_RUN_SETTINGS taken = RunSettings();
        settings->m_values.useQualClients = 1 - atStart;
        // A level of 60 lies between the two possible targets, so the answer tells which one was
        // used: against 80 closing is needed, against 50 it is not.
        auto row = Row("C1", 60);
        row->SetQualifiedClient(true);
        CLOSE_POS_RULE rule;
        rule.Reserve = 50;
        rule.QualClient = 80;
        std::vector<CLOSE_ORDER> output;
        bool needed = false;
        PlanClientClosingByMarginLevel(*row, false, rule, CLOSE_RUN_OPTIONS(), taken, {}, output, skips, &needed);
        EXPECT_EQ(needed, atStart == 1) << atStart;
    }
}

TEST_F(ClosingPlans, GreedyLeavesOutWhatLowersTheLevelAndClosesTheLastOneInPart) {
    Client("C1");
    // The level rises by 1 for every 10 pieces sold and falls as much for every 10 bought.
    market.responses["F1|C1"] = [](double sold) { return 50 + sold / 10; };
    // The stored level of 50 agrees with the response at 0 pieces sold. The target of 70 therefore
    // takes (70 - 50) x 10 = 200 pieces, while buying back the 100 of DDD would bring the level
    // down to 40.
    auto row = Row("C1", 50);
    const std::vector<PositionRecord> positions = {Position("DDD", -100), Position("BBB", 300), Position("AAA", 500)};
    std::vector<CLOSE_ORDER> output;
    EXPECT_TRUE(CloseGreedyByMarginLevel(*row, CLOSE_RUN_OPTIONS(), RunSettings(), positions, 70,
                                         {}, nullptr, output));
    // The short DDD would lower the level; BBB whole would reach 80, so only 200 of it (20 lots) are sold.
    ASSERT_EQ(output.size(), 1u);
    EXPECT_STREQ(output[0].SecCode, "BBB");
    EXPECT_EQ(output[0].RawQty, 200);
    EXPECT_EQ(output[0].Sell, 1);
    // The small allowance covers floating-point error only. One lot of BBB fewer, 190 pieces,
    // gives 69 and fails.
    EXPECT_GE(PlannedLevel(*row, output), 70 - 1e-8);
    ExpectWithinHoldings(positions, output, "greedy");
}

TEST_F(ClosingPlans, GreedyWholePositionsThenPartWithinTheBudget) {
    Client("C1");
    // The expected pieces follow from (target - 10) x 20, taken from the positions in their order.
    // For 45 that is 700: all 500 of AAA and 200 of BBB. For 80 it is 1400: 500, 300 and 600. A
    // target of 200 would need 3800 of the 1800 held, so everything is closed and the plan answers
    // false.
    struct Case {
        double target;
        int64_t aaa, bbb, ccc;  // pieces expected per security
        bool reached;
    };
    // AAA 500 (lot 1), BBB 300 (lot 10), CCC 1000 (lot 100); the level is 10 + pieces sold / 20.
    const Case cases[] = {
        {30, 400, 0, 0, true},
        {45, 500, 200, 0, true},
        {80, 500, 300, 600, true},
        {200, 500, 300, 1000, false},
    };
    for (const Case& c : cases) {
        market.responses["F1|C1"] = [](double sold) { return 10 + sold / 20; };
        // The count of calculations runs on across calls, so without clearing it here the budget
        // below would be charged with the earlier cases.
        market.marginal.calculations.clear();
        auto row = Row("C1", 10);
        const std::vector<PositionRecord> positions = {Position("AAA", 500), Position("BBB", 300),
                                                       Position("CCC", 1000)};
        std::vector<CLOSE_ORDER> output;
        EXPECT_EQ(CloseGreedyByMarginLevel(*row, CLOSE_RUN_OPTIONS(), RunSettings(), positions,
                                           c.target, {}, nullptr, output),
                  c.reached)
            << c.target;
        // Orders are summed per security, so the check does not depend on how many orders a
        // position was split into. A security without an order reads as 0.
        std::map<std::string, int64_t> pieces;
        for (const CLOSE_ORDER& o : output) pieces[o.SecCode] += o.RawQty;
        EXPECT_EQ(pieces["AAA"], c.aaa) << c.target;
        EXPECT_EQ(pieces["BBB"], c.bbb) << c.target;
        EXPECT_EQ(pieces["CCC"], c.ccc) << c.target;
        ExpectWithinHoldings(positions, output, "greedy");
        if (c.reached) {
            EXPECT_GE(PlannedLevel(*row, output), c.target - 1e-8) << c.target;
        }
        // Each position costs at most ceil(log2(lots)) + 2 host calculations.
        const int budget = (9 + 2) + (5 + 2) + (4 + 2);
        // The positions are 500, 30 and 10 lots, whose binary searches take 9, 5 and 4 steps. The
        // extra 1 is for the calculation that PlannedLevel above makes when the target was
        // reached.
        EXPECT_LE(Calculations(), budget + 1) << c.target;
    }
}

TEST_F(ClosingPlans, ProportionalFindsOneFractionForAll) {
    Client("C1");
    struct Case {
        double target;
        bool reached;
    };
    // The targets sit around the edges. Closing all 1800 pieces gives exactly 70, so 70 is reached
    // and 71 is not. A target of 5 is below the starting level of 10 and still has to give a
    // fraction above 0.
    for (const Case& c : {Case{30, true}, Case{60, true}, Case{70, true}, Case{71, false}, Case{5, true}}) {
        // 10 + pieces sold / 30: closing everything (1800 pieces) gives 70.
        market.responses["F1|C1"] = [](double sold) { return 10 + sold / 30; };
        market.marginal.calculations.clear();
        auto row = Row("C1", 10);
        const std::vector<PositionRecord> positions = {Position("AAA", 500), Position("BBB", 300),
                                                       Position("CCC", 1000)};
        bool found = false;
        // The search is run alone first, and its calculations are checked before the plan below is
        // called, so whatever the plan calculates does not count against the limit of 9 + 2.
        const double f = FindCloseFractionForMarginLevel(
            *row, CLOSE_RUN_OPTIONS(), RunSettings(), positions, c.target, nullptr, found);
        EXPECT_EQ(found, c.reached) << c.target;
        EXPECT_GT(f, 0);
        EXPECT_LE(f, 1);
        if (!c.reached) {
            // When even closing everything falls short, the fraction is still 1: the caller is
            // told that the target was missed but gets the largest possible closing instead of
            // none.
            EXPECT_DOUBLE_EQ(f, 1) << c.target;
        }
        // Within ceil(log2(largest position in lots)) + 2: AAA's 500 lots.
        EXPECT_LE(Calculations(), 9 + 2) << c.target;

        std::vector<CLOSE_ORDER> output;
        EXPECT_EQ(CloseProportionallyByMarginLevel(*row, CLOSE_RUN_OPTIONS(), RunSettings(),
                                                   positions, c.target, {}, nullptr, output),
                  c.reached)
            << c.target;
        ExpectWithinHoldings(positions, output, "proportional");
        if (c.reached) {
            // The fraction is rounded to whole lots in each position, so this shows that the
            // rounding did not take the finished orders back below the target.
            EXPECT_GE(PlannedLevel(*row, output), c.target - 1e-8) << c.target;
        }
        if (!c.reached) {
            // A fraction of 1 has to give one order for each of the three positions; leaving one
            // out would make the plan smaller than the most that can be closed.
            EXPECT_EQ(output.size(), 3u);
        }
    }
}

TEST_F(ClosingPlans, ALevelAtTheTargetNeedsNothing) {
    Client("C1");
    Hold("C1", "AAA", 500);
    // At 0 pieces sold the host would say 10, while the row below holds 50. A plan that asked the
    // host instead of trusting the row would find the client far below the target and would start
    // closing.
    market.responses["F1|C1"] = [](double sold) { return 10 + sold / 30; };
    auto row = Row("C1", 50);
    CLOSE_POS_RULE rule;
    // Level and target are equal on purpose: reaching the target exactly counts as having reached
    // it.
    rule.Reserve = 50;
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = true;
    std::vector<CLOSE_ORDER> output;
    // Starts as true, so the false expected below can only have been written by the call.
    bool needed = true;
    EXPECT_TRUE(PlanClientClosingByMarginLevel(*row, false, rule, options, RunSettings(), {}, output, skips, &needed));
    EXPECT_FALSE(needed);
    EXPECT_TRUE(output.empty());
    // The decision is made on the stored level alone. The 500 pieces of AAA held above show that
    // the plan is empty because nothing is needed and not because there is nothing to close.
    EXPECT_EQ(Calculations(), 0);
}

// ----- the proportional fraction toward a target

TEST_F(ClosingPlans, ProportionalFractionMeetsTheTarget) {
    Client("C1");
    struct Case {
        const char* name;
        // Chooses what the values mean. When it is false they are a deficit that must fall to
        // reserve; when it is true they are a funds level that must rise to reserve.
        bool fundsLevel;
        double reserve;
        double current;
        std::function<double(double)> response;  // of pieces sold, of 1000 held
        // What the fraction search answers, judged by the value with everything closed. It can
        // differ from planReached, which is judged on the finished orders.
        bool reached;
        // The fraction is read off the straight line between the current value and the value with
        // everything closed. From 100 to -300 with a target of 0 it is 100 / 400 = 0.25; from 1 to
        // 2 with a target of 1.5 it is 0.5. It is 0 when closing makes things worse, and 1 when
        // everything closed still leaves a deficit of 50.
        double fraction;
        bool planReached;
    };
    const Case cases[] = {
        {"deficit 100 to -300", false, 0, 100, [](double s) { return 100 - 0.4 * s; }, true, 0.25, true},
        {"funds level 1 to 2, target 1.5", true, 1.5, 1, [](double s) { return 1 + s / 1000; }, true, 0.5, true},
        {"closing everything does not help", false, 0, 100, [](double s) { return 100 + s; }, false, 0, false},
        {"closing everything is not enough", false, 0, 100, [](double s) { return 100 - 0.05 * s; }, false, 1, false},
        // Convex: the straight line promises the target at 0.25, the host says the client is left short.
        {"a curve above the line", false, 0, 100, [](double s) { return 100 - 0.4 * s * s / 1000; }, true, 0.25, false},
    };
    for (const Case& c : cases) {
        market.responses["F1|C1"] = c.response;
        auto row = Row("C1");
        CLOSE_POS_RULE rule;
        rule.UpToTargetFundsLevel = c.fundsLevel;
        rule.Reserve = c.reserve;
        const std::vector<PositionRecord> positions = {Position("AAA", 1000)};
        // The current value is passed in, so only the far end of the line has to come from the
        // host's response.
        const auto [reached, f] = CalcProportionalCloseFraction(
            *row, c.current, rule, CLOSE_RUN_OPTIONS(), RunSettings(), positions, {}, nullptr);
        EXPECT_EQ(reached, c.reached) << c.name;
        EXPECT_NEAR(f, c.fraction, 1e-12) << c.name;
        std::vector<CLOSE_ORDER> output;
        // In the last case both results differ. The line gives 250 pieces, but there the response
        // is 100 - 0.4 x 250 x 250 / 1000 = 75, so the client is still short. The plan has to
        // answer false although the fraction was found.
        EXPECT_EQ(PlanProportionalClosing(*row, c.current, rule, CLOSE_RUN_OPTIONS(),
                                          RunSettings(), positions, {}, nullptr, output),
                  c.planReached)
            << c.name;
        // A fraction of 0 gives no order at all. It must not be rounded up to one lot, because
        // closing would only raise the deficit.
        EXPECT_EQ(output.size(), c.fraction > 0 ? 1u : 0u) << c.name;
        if (c.fraction > 0) {
            EXPECT_EQ(output[0].RawQty, static_cast<int64_t>(std::ceil(1000 * c.fraction))) << c.name;
        }
        ExpectWithinHoldings(positions, output, c.name);
    }
}

// ----- minimum volume

TEST_F(ClosingPlans, MinimumVolumeReplacesALargePositionByASmallerOneThatIsEnough) {
    Client("C1");
    // The deficit falls by 1 for each piece sold: 150 pieces are needed.
    market.responses["F1|C1"] = [](double sold) { return 150 - sold; };
    // The same three positions are held in the market and listed below, so a planner sees one book
    // whichever of the two it reads.
    Hold("C1", "CCC", 1000);
    Hold("C1", "DDD", 400);
    Hold("C1", "AAA", 100);
    auto row = Row("C1");
    CLOSE_POS_RULE rule;
    // With PropPos 2 the plan looks for one position that covers the need by itself. AAA cannot,
    // as it has only 100 of the 150 pieces; DDD can do it exactly, while CCC would need two lots
    // of 100.
    rule.PropPos = 2;
    rule.Reserve = 0;
    // CCC (lots of 100) comes first and needs 200 pieces to cover 150; DDD (lots of 1) needs 150 alone.
    const std::vector<PositionRecord> positions = {Position("CCC", 1000), Position("DDD", 400), Position("AAA", 100)};
    std::vector<CLOSE_ORDER> output;
    EXPECT_TRUE(PlanSpotThenFutures(*row, 150, rule, nullptr, CLOSE_RUN_OPTIONS(), RunSettings(),
                                    positions, {}, nullptr, output));
    ASSERT_EQ(output.size(), 1u);
    EXPECT_STREQ(output[0].SecCode, "DDD");
    EXPECT_EQ(output[0].RawQty, 150);
    ExpectWithinHoldings(positions, output, "minimum volume");

    // In the fixed order (no minimum volume) the plan keeps the first position's part.
    rule.PropPos = 0;
    // The vector still holds the DDD order of the first plan and has to be emptied, so that the
    // size and the first element below belong to the second plan alone.
    output.clear();
    EXPECT_TRUE(PlanSpotThenFutures(*row, 150, rule, nullptr, CLOSE_RUN_OPTIONS(), RunSettings(),
                                    positions, {}, nullptr, output));
    ASSERT_EQ(output.size(), 1u);
    EXPECT_STREQ(output[0].SecCode, "CCC");
    // One lot of CCC would leave a deficit of 50, so two are sold and the client ends 50 pieces
    // past the target.
    EXPECT_EQ(output[0].RawQty, 200);
}

// ----- fractions of every position

TEST_F(ClosingPlans, FractionOfEveryPosition) {
    Client("C1");
    auto row = Row("C1");
    const std::vector<PositionRecord> positions = {Position("AAA", 250), Position("BBB", -95), Position("CCC", 1000)};
    // Expected pieces are rounded up to whole lots and then held to the whole lots in the
    // position. Half of the 95 short in BBB is 47.5 and becomes 50, but a fraction of 1 gives 90,
    // since a tenth lot would exceed the position. At 0.001 each security still gets its one lot:
    // 1, 10 and 100 pieces.
    struct Case {
        double fraction;
        int64_t aaa, bbb, ccc;
    };
    // Whole lots, at least one lot of whatever is asked, never more than the position.
    for (const Case& c : {Case{1, 250, 90, 1000}, Case{0.5, 125, 50, 500}, Case{0.001, 1, 10, 100}}) {
        std::vector<CLOSE_ORDER> output;
        ClosePositionsByFraction(*row, positions, c.fraction, CLOSE_RUN_OPTIONS(), RunSettings(),
                                 {}, nullptr, output);
        std::map<std::string, int64_t> pieces;
        // RawQty is positive for both sides, so the short BBB position is compared by its size
        // here.
        for (const CLOSE_ORDER& o : output) pieces[o.SecCode] += o.RawQty;
        EXPECT_EQ(pieces["AAA"], c.aaa) << c.fraction;
        EXPECT_EQ(pieces["BBB"], c.bbb) << c.fraction;
        EXPECT_EQ(pieces["CCC"], c.ccc) << c.fraction;
        ExpectWithinHoldings(positions, output, "fraction");
    }
}

// ----- a sub-broker through its sub-clients

TEST_F(ClosingPlans, SubbrokerPositionsGoFirstThroughItsSubclients) {
    // The sub-broker SB holds 100 of BBB. S1, S2 and S4 are long as well, with 30, 50 and 40, and
    // S3 is short 20, so it has nothing that could stand for a part of SB's long position.
    for (const char* code : {"SB", "S1", "S2", "S3", "S4"}) Client(code);
    Hold("SB", "BBB", 100);
    Hold("S1", "BBB", 30);
    Hold("S2", "BBB", 50);
    Hold("S3", "BBB", -20);
    Hold("S4", "BBB", 40);
    for (const char* code : {"S1", "S2", "S3", "S4"}) {
        // The sub-clients' rows are filled in the store, while the sub-broker's own row is passed
        // to the builder directly.
        CVantrel_MarginRow& row = store->Row("F1", code);
        row.SetMarketType(0);
        row.SetClientType(1);
    }
    auto sb = Row("SB");
    const std::set<FIRM_CLIENT_TAG> subclients = {FIRM_CLIENT_TAG("F1", "S1", ""), FIRM_CLIENT_TAG("F1", "S2", ""),
                                                  FIRM_CLIENT_TAG("F1", "S3", ""), FIRM_CLIENT_TAG("F1", "S4", "")};
    // S4 is the one client in this set. Its 40 pieces would fit, but they are expected to stay out
    // of the records.
    const std::set<FIRM_CLIENT_TAG> selected = {FIRM_CLIENT_TAG("F1", "S4", "")};
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = true;
    options.CloseLongByNonMargin = true;
    CLOSE_POS_RULE rule;
    struct Case {
        // Without a value the whole positions are taken. S2 with 50 comes before S1 with 30, the
        // larger one first, and SB gives the remaining 100 - 80 = 20 itself. With 0.5 the two
        // sub-clients give 30 + 20 = 50, which already equals half of SB's position, so SB has no
        // record.
        std::optional<double> fraction;
        std::vector<std::pair<std::string, double>> expected;  // client, quantity
    };
    const Case cases[] = {
        {std::nullopt, {{"S2", 50}, {"S1", 30}, {"SB", 20}}},
        // Half of each in whole lots of 10: 25 becomes 30, 15 becomes 20; the sub-broker's half is covered.
        {0.5, {{"S2", 30}, {"S1", 20}}},
    };
    for (const Case& c : cases) {
        std::vector<PositionRecord> records;
        BuildSubbrokerPositionRecords(*sb, selected, subclients, options, RunSettings(), rule, c.fraction, records,
                                      skips);
        // The loop below reads records and expected by the same index, so a difference in size has
        // to stop the test here.
        ASSERT_EQ(records.size(), c.expected.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_STREQ(records[i].ClientCode, c.expected[i].first.c_str()) << i;
            EXPECT_DOUBLE_EQ(records[i].Qty, c.expected[i].second) << i;
            EXPECT_STREQ(records[i].InstrumentCode, "BBB");
            if (c.expected[i].first != "SB") {
                // A record taken through a sub-client must name the sub-broker it stands for,
                // since ClientCode alone no longer shows whose position is being reduced.
                EXPECT_STREQ(records[i].LinkedClientCode, "SB") << i;
            }
        }
    }
}

// ----- up to the rule's target on the spot market

TEST_F(ClosingPlans, SpotPlanWithNothingToDoOrAnUnknownMode) {
    Client("C1");
    market.FindClient("F1", "C1")->limitKinds = {0};
    // Roubles, without a discount, are the currency the positions are closed into.
    market.AddMoneyPosition("F1", "C1", "", "SUR", 0, 1000);
    market.discounts.AddDiscount({"F1", "C1", "SUR", 0, 0, 0, 0, 0, 0});
    Hold("C1", "AAA", 100);
    // The response at 0 pieces sold is 50, which matches a row with a start margin of 100 and
    // assets of 50. Selling 50 of the 100 pieces of AAA brings it to 0.
    market.responses["F1|C1"] = [](double sold) { return 50 - sold; };
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = true;
    options.CloseLongByNonMargin = true;
    struct Case {
        const char* name;
        double assets;
        int propPos;
        bool skip;
        // The result and the need are separate answers. The plan returns true without orders both
        // when nothing is needed and when it is told to skip, and it returns false for a closing
        // mode it does not know, although closing is needed.
        bool result, needed;
        size_t orders;
    };
    const Case cases[] = {
        {"not short of the target", 200, 0, false, true, false, 0},
        {"skipped", 50, 0, true, true, true, 0},
        {"an unknown closing mode", 50, 3, false, false, true, 0},
        {"in the fixed order", 50, 0, false, true, true, 1},
    };
    for (const Case& c : cases) {
        auto row = Row("C1");
        // The start margin of 100 is what the assets are measured against: 200 is enough, so no
        // closing is needed, while 50 leaves the client short.
        row->SetSpotStartMargin(100);
        row->SetSpotAssets(c.assets);
        CLOSE_POS_RULE rule;
        rule.Reserve = 0;
        rule.PropPos = c.propPos;
        std::vector<CLOSE_ORDER> orders;
        bool needed = true;
        EXPECT_EQ(PlanSpotClosingToTarget(*row, c.skip, rule, options, RunSettings(), {}, orders, skips, &needed),
                  c.result)
            << c.name;
        // The need is not compared for a skipped plan, so that case promises nothing about the
        // flag and its value in the table has no effect.
        if (!c.skip) {
            EXPECT_EQ(needed, c.needed) << c.name;
        }
        EXPECT_EQ(orders.size(), c.orders) << c.name;
    }
}

TEST_F(ClosingPlans, MoneyPositionsOrderBySideThenByTheRulesList) {
    market.AddMoneyPosition("F1", "C1", "", "USD", 0, 100);
    market.AddMoneyPosition("F1", "C1", "", "EUR", 0, -100);
    market.AddMoneyPosition("F1", "C1", "", "CNY", 0, 100);
    const auto assets = CollectClientMoneyAssets(FIRM_CLIENT("F1", "C1"));
    std::map<std::string, CVantrel_MoneyAsset> byCode;
    // The collected assets are indexed again by currency, so the test relies neither on their keys
    // nor on their order.
    for (const auto& item : assets) byCode[item.second.currency] = item.second;
    const CVantrel_MoneyAsset &usd = byCode["USD"], &eur = byCode["EUR"], &cny = byCode["CNY"];
    CLOSE_POS_RULE rule;
    // CNY stands before USD, and USD is entered twice, once flagged and once not. EUR is left out,
    // to show where an unlisted currency goes.
    rule.SecOrder = {RULE_INSTRUMENT("CNY", false), RULE_INSTRUMENT("USD", true), RULE_INSTRUMENT("USD", false)};
    struct Case {
        int closeOrder, propPos;
        // Each pair is asked in both directions, as a comparison used for sorting must not answer
        // true both ways. False in both means that neither goes first, as with USD and CNY in the
        // proportional mode, where both are long and the list is not used.
        bool usdBeforeEur, eurBeforeUsd, cnyBeforeUsd, usdBeforeCny;
    };
    const Case cases[] = {
        {0, 0, true, false, true, false},   // long first, then the list (a flagged entry does not count)
        {1, 0, false, true, true, false},   // short first
        {2, 0, true, false, true, false},   // the list alone; EUR is not listed: after both
        {0, 1, true, false, false, false},  // proportionally: only the side split
        {2, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        rule.CloseOrder = c.closeOrder;
        rule.PropPos = c.propPos;
        const std::string what = std::to_string(c.closeOrder) + "/" + std::to_string(c.propPos);
        EXPECT_EQ(CompareMoneyPositions(rule, usd, eur), c.usdBeforeEur) << what;
        EXPECT_EQ(CompareMoneyPositions(rule, eur, usd), c.eurBeforeUsd) << what;
        EXPECT_EQ(CompareMoneyPositions(rule, cny, usd), c.cnyBeforeUsd) << what;
        EXPECT_EQ(CompareMoneyPositions(rule, usd, cny), c.usdBeforeCny) << what;
    }
}

TEST_F(ClosingPlans, SpotPositionsOfTheRowsKind) {
    Client("C1");
    CURRENCY_RECORD_SET fx;
    fx.insert(CURRENCY_RECORD(0, "USD"));
    // Makes USD the one currency that is closed on the FX market. That is why a USD balance counts
    // as a spot position below and an equal EUR balance does not.
    settings->SetCurrencyPairs(2, fx);
    struct Case {
        const char* name;
        std::function<void()> fill;
        // A position counts when it is not zero, belongs to the row's own client and has the row's
        // kind, which is 0 here. The depo position of kind 1 and the one held by C2 each break one
        // of these conditions.
        bool has;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a zero security position", [this] { Hold("C1", "AAA", 0); }, false},
        {"a security position of another kind",
         [this] { market.AddDepoPosition("F1", "C1", "L01", "AAA", 1, 5).classCode = "TQBR"; }, false},
        {"a security position", [this] { Hold("C1", "AAA", 5); }, true},
        {"money in a currency closed on the FX market",
         [this] { market.AddMoneyPosition("F1", "C1", "", "USD", 0, 100); }, true},
        {"money in another currency", [this] { market.AddMoneyPosition("F1", "C1", "", "EUR", 0, 100); }, false},
        {"no money in a currency closed on the FX market",
         [this] { market.AddMoneyPosition("F1", "C1", "", "USD", 0, 0); }, false},
        {"another client's position", [this] {
             Client("C2");
             Hold("C2", "AAA", 5);
         }, false},
    };
    for (const Case& c : cases) {
        // Both lists are emptied before every case, because a position left over from an earlier
        // one would turn the later false cases true.
        market.depoPositions.clear();
        market.moneyPositions.clear();
        c.fill();
        auto row = Row("C1");
        EXPECT_EQ(HasSpotPositions(*row, RunSettings()), c.has) << c.name;
    }
}

// ----- random books

TEST_F(ClosingPlans, RandomBooksKeepBothPromises) {
    Client("C1");
    // The seed is fixed, so a failing round comes up again with the same book on every run.
    std::mt19937 random(2027);
    const char* codes[] = {"AAA", "BBB", "CCC", "DDD"};
    for (int round = 0; round < 60; ++round) {
        market.depoPositions.clear();
        std::vector<PositionRecord> positions;
        double total = 0;
        for (const char* code : codes) {
            // Leaves out about one security in four, so the books differ in their make-up too. If
            // nothing is left, the round is skipped below, which also keeps total from being 0
            // where it is a divisor.
            if (random() % 4 == 0) continue;
            // Between 1 and 40 lots, and for larger lots an odd remainder on top, such as 3 x 100
            // + 37 = 337 pieces of CCC. The remainder is less than a lot, so a plan that rounds up
            // carelessly would order more than is held.
            const double pieces = static_cast<double>(Lot(code) * (1 + static_cast<int>(random() % 40)) +
                                                      (Lot(code) > 1 ? static_cast<int>(random() % Lot(code)) : 0));
            Hold("C1", code, pieces);
            positions.push_back(Position(code, pieces));
            total += pieces;
        }
        if (positions.empty()) continue;
        // Between 5 and 95 percent of the pieces held. Because of the odd remainders a need near
        // the top may be out of reach in whole lots, so the target is checked only when a plan
        // says that it reached it.
        const double need = total * (0.05 + 0.9 * (random() % 1000) / 1000.0);
        const double curve = 0.5 + (random() % 3) * 0.5;  // concave, linear, convex
        // The deficit reaches 0 after `need` pieces; the level reaches 50 there.
        const auto deficit = [need, total, curve](double sold) {
            // The deficit starts above 0 and crosses it exactly at need. Negative sold, which
            // means buying, is held at 0, because pow of a negative base with an exponent such as
            // 0.5 is not a number.
            return 100 * (std::pow(need / total, curve) - std::pow(std::max(sold, 0.0) / total, curve));
        };
        // Takes deficit by value, and deficit took its own numbers by value. Both are copied into
        // market.responses, where they remain after this round's locals are gone.
        const auto level = [deficit](double sold) { return 50 - deficit(sold); };
        const std::string what = "round " + std::to_string(round);

        // Mode 0 is the greedy plan and mode 1 the proportional one. Both get the same level
        // response and the same target of 50.
        for (int mode = 0; mode < 2; ++mode) {
            market.responses["F1|C1"] = level;
            auto row = Row("C1", level(0));
            std::vector<CLOSE_ORDER> output;
            const bool reached =
                mode == 0
                    ? CloseGreedyByMarginLevel(*row, CLOSE_RUN_OPTIONS(), RunSettings(),
                                               positions, 50, {}, nullptr, output)
                    : CloseProportionallyByMarginLevel(*row, CLOSE_RUN_OPTIONS(), RunSettings(),
                                                       positions, 50, {}, nullptr, output);
            ExpectWithinHoldings(positions, output, what.c_str());
            if (reached) {
                EXPECT_GE(PlannedLevel(*row, output), 50 - 1e-8) << what << " mode " << mode;
            }
        }
        for (int propPos : {0, 1, 2}) {
            // The response changes here from the level to the deficit, which must fall to a
            // Reserve of 0 instead of rising to 50. The orders of the margin plans above play no
            // further part.
            market.responses["F1|C1"] = deficit;
            auto row = Row("C1");
            CLOSE_POS_RULE rule;
            rule.PropPos = propPos;
            rule.Reserve = 0;
            std::vector<CLOSE_ORDER> output;
            const bool reached =
                propPos == 1
                    ? PlanProportionalClosing(*row, deficit(0), rule, CLOSE_RUN_OPTIONS(),
                                              RunSettings(), positions, {}, nullptr, output)
                    : PlanSpotThenFutures(*row, deficit(0), rule, nullptr, CLOSE_RUN_OPTIONS(),
                                          RunSettings(), positions, {}, nullptr, output);
            ExpectWithinHoldings(positions, output, what.c_str());
            double value = 0;
            // The value is calculated again from the orders, also when the plan gave up, so the
            // calculation itself has to succeed in either case.
            ASSERT_TRUE(
                CalcPlannedCloseValue(*row, rule, nullptr, RunSettings(), output, value));
            if (reached) {
                EXPECT_LE(value, 1e-8) << what << " PropPos " << propPos;
            }
        }
    }
}

}  // namespace
