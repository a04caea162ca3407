// Closing derivatives holdings by a risk parameter: the level test, the planned values through the
// simulated terminal's derivatives margin model, the quantity correction for net positions, the order
// of a holding, the covering positions, and the walk over a client's holdings against a brute-force
// smallest number of contracts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "closing/orders/close_order_makers.h"
#include "closing/orders/rule_choice.h"
#include "closing/plan/fut_closing.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/orders/position_record.h"
#include "closing/quantity/quantity_search.h"
#include "closing_fixture.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "settings/vantrel_settings.h"

namespace {


// Makes a rule for closing on derivatives, with the level to be reached in Reserve. Tests of other
// closing types set ClosingType again after the call.
CLOSE_POS_RULE FutRule(int param, double level) {
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingOnDerivatives;
    rule.FutRiskParam = param;
    rule.Reserve = level;
    return rule;
}

// ----- the level test

struct LevelCase {
    int closingType;
    int param;
    double value;
    double level;
    bool within;
};

// Values are rounded to two decimals before the comparison, so the last digits can decide either
// way. For types 0 and 3 the value 9.996 becomes 10.00, which is not below 10, while 9.994 becomes
// 9.99 and passes. For parameter 17 the value -0.004 counts as 0 and passes a level of 0, while
// -0.006 becomes -0.01 and fails.
TEST(FutRiskLevel, JudgesAtTwoDecimalsOnTheParametersGoodSide) {
    const LevelCase cases[] = {
        // Closing types 0 and 3: below the level at 2 decimals.
        {0, 18, 9.996, 10.0, false},
        {0, 18, 9.994, 10.0, true},
        {3, 18, 9.994, 10.0, true},
        {3, 18, 10.01, 10.0, false},
        // Closing type 1 and unknown types never pass.
        {1, 18, 100, 10, false},
        {7, 18, 100, 10, false},
        // Higher is better: at or above the level at 2 decimals.
        {2, 18, 0.996, 1.0, true},
        {2, 18, 0.994, 1.0, false},
        {2, 19, 1.004, 1.0, true},
        {2, 19, 0.99, 1.0, false},
        {2, 17, -0.004, 0.0, true},
        {2, 17, -0.006, 0.0, false},
        {2, 28, 5.0, 5.0, true},
        {2, 28, 4.99, 5.0, false},
        {2, 20, 1.2, 1.25, false},
        {2, 21, 1.254, 1.25, true},
        // The unlimited mark passes every level of a ratio.
        {2, 20, kMarginUnlimited, 1000.0, true},
        {2, 21, kMarginUnlimited, 1000.0, true},
        // Net positions: higher is worse, at or below the level at 2 decimals.
        {2, 6, 1000.004, 1000.0, true},
        {2, 6, 1000.006, 1000.0, false},
        {2, 6, 0.0, 0.0, true},
    };
    for (const LevelCase& c : cases) {
        // The level goes into the rule as well as into the call, so the two cannot disagree in any
        // case.
        CLOSE_POS_RULE rule = FutRule(c.param, c.level);
        rule.ClosingType = c.closingType;
        SCOPED_TRACE("type " + std::to_string(c.closingType) + " param " + std::to_string(c.param) + " value " +
                     std::to_string(c.value));
        EXPECT_EQ(IsRiskParamWithinRule(c.value, c.level, rule), c.within);
    }
}

// The codes follow no formula: 12, 13 and 14 map to 65, 76 and 66, so each pair is listed. A
// parameter without a host code gives -1, as 29, 0 and -1 do.
TEST(FutRiskLevel, MapsRiskParametersToHostCodes) {
    const int pairs[][2] = {{4, 60},  {5, 61},  {6, 63},  {10, 40}, {12, 65}, {13, 76}, {14, 66},
                            {15, 67}, {16, 68}, {17, 69}, {18, 70}, {19, 71}, {20, 72}, {21, 73},
                            {24, 74}, {25, 38}, {26, 39}, {27, 64}, {28, 62}, {29, -1}, {0, -1}, {-1, -1}};
    for (const auto& pair : pairs) EXPECT_EQ(RiskParamToMarginalParam(pair[0]), pair[1]) << pair[0];
}

// ----- covering positions

HOST_SEC_ROW Sec(int type, bool call = false) {
    // The row is zeroed first, so only the type and the call mark tell one test security from
    // another.
    HOST_SEC_ROW row{};
    row.type = static_cast<uint16_t>(type);
    row.flags = call ? 4 : 0;
    return row;
}

struct OppositeCase {
    const char* name;
    HOST_SEC_ROW a;
    int64_t netA;
    HOST_SEC_ROW b;
    int64_t netB;
    bool opposite;
};

// A long future and a long call count as upward, a long put as downward, and a short position
// turns each round. Two holdings cover each other when their directions differ, so a long call and
// a long put do. Two calls do not, even with nets of 2 and -1, and shares do not either. Several
// pairs are given both ways round, because the answer must not depend on the order of the
// arguments.
TEST(FutOpposite, TellsCoveringHoldings) {
    const HOST_SEC_ROW fut = Sec(3), call = Sec(4, true), put = Sec(4, false), share = Sec(1);
    const OppositeCase cases[] = {
        {"futures long, futures short", fut, 5, fut, -3, true},
        {"futures short, futures long", fut, -5, fut, 3, true},
        {"futures both long", fut, 5, fut, 2, false},
        {"futures both short", fut, -5, fut, -2, false},
        {"futures long, call long", fut, 5, call, 1, false},
        {"futures long, call short", fut, 5, call, -1, true},
        {"call short, futures long", call, -1, fut, 5, true},
        {"futures short, call long", fut, -5, call, 1, true},
        {"futures long, put long", fut, 5, put, 1, true},
        {"put long, futures long", put, 1, fut, 5, true},
        {"futures short, put long", fut, -5, put, 1, false},
        {"futures short, put short", fut, -5, put, -1, true},
        {"call long, put long", call, 2, put, 1, true},
        {"put short, call short", put, -2, call, -1, true},
        {"call long, put short", call, 2, put, -1, false},
        {"two calls", call, 2, call, -1, false},
        {"two puts", put, 2, put, 2, false},
        {"two shares", share, 2, share, -2, false},
        {"futures and a share", fut, 2, share, -2, false},
    };
    for (const OppositeCase& c : cases) {
        EXPECT_EQ(IsOppositePosition(c.a, c.netA, c.b, c.netB), c.opposite) << c.name;
    }
}

// ----- through the simulated terminal

class FutClosing : public closing_test::DerivativesMarketTest {
protected:
    // Three futures with different codes, bases or deposits belong to one client, D1, whose
    // coefficient is 1. Net positions are then simply contracts times deposit: 10 contracts of
    // FUTA make 10 x 100 = 1000, which is the arithmetic behind the expected values below.
    void PrepareTest() override {
        PrepareDerivativesMarket();
        // Makes active orders count for this kind of client. The tests that keep active orders
        // rely on it when they expect contracts already in such orders to be left out of the
        // closing.
        settings->SetConsiderActiveOrders(SettingsIndexOfClient(1, 1), true);
        market.AddClass("SPBOPT", "Options", "F1");
        market.AddSecurity("TQBR", "GAZP").row.type = 1;
        AddFutures("FUTA", "SBER", 20261218, 100);
        AddFutures("FUTB", "SBER", 20270319, 50);
        AddFutures("FUTC", "GAZP", 20261218, 100);
        market.AddClient("F1", "D1");
        market.SetClientParam("F1", "D1", "", 0, 77, 2, true);
        market.SetClientParam("F1", "D1", "", 0, 58, 1, true);
        market.SetFutCoefficient("F1", "D1", 1);
        sim.SetRecording(false);
    }
    void FinishTest() override {
        // Checked before the base class takes the market down, so it covers the releases made
        // during the test itself.
        EXPECT_EQ(market.marginal.releaseErrors, 0);
        DerivativesMarketTest::FinishTest();
    }

    void AddFutures(const std::string& code, const std::string& base, int expiry, double deposit) {
        market.AddFutures("SPBFUT", code, "TQBR", base, expiry);
        const int sec = market.SecIndex("SPBFUT", code);
        market.SetSecParam(sec, "SELLDEPO", deposit);
        // Both sides get the same deposit, so a short holding weighs as much as a long one of the
        // same size. A test that needs another deposit for a long holding changes SELLDEPO alone.
        market.SetSecParam(sec, "BUYDEPO", deposit);
    }

    int Sec(const std::string& code) const { return market.SecIndex("SPBFUT", code); }

    // The holding's record as the collection makes it (deposit by its side, coefficient as discount).
    PositionRecord Holding(const std::string& code, int64_t net, int64_t active, double deposit,
                           double coefficient = 1) const {
        return PositionRecord(Sec(code), market.ClassIndex("SPBFUT"), code.c_str(), "D1", "F1", net, active, 100,
                              deposit, coefficient, 20261218);
    }

    // The value the terminal gives for the parameter with the orders (also without any).
    double HostValue(CVantrel_MarginRow& row, int param, const std::vector<CLOSE_ORDER>& orders,
                     const CLOSE_RUN_OPTIONS& options) {
        // Only the host's code is set in the request; the calculation writes the answer into
        // value.number. The check below it is an EXPECT, since an ASSERT cannot be used in a
        // function that returns a value.
        MARGINAL_PARAM_REQUEST request = {RiskParamToMarginalParam(param), 0, {0}};
        EXPECT_TRUE(
            CalcPlannedMarginValuesByOrders(row, &options, RunSettings(), orders, &request, 1));
        return request.value.number;
    }

    // The row's stored values as a pass would have left them.
    void StoreCurrentValues(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options) {
        // Reads each value without orders and keeps it in the row, because the planners take the
        // row's own value when there are no orders. Call it after the holdings and the account are
        // set: a later change to the market does not reach the stored values.
        for (int param : {6, 17, 18, 19, 20, 21, 28}) row.SetValue(param, HostValue(row, param, {}, options));
    }

    // Makes one order for each holding with a quantity above 0; the two vectors go by the same
    // index. {8, 0, 0} therefore orders 8 contracts of the first holding and leaves the other two
    // alone.
    std::vector<CLOSE_ORDER> OrdersFor(const CVantrel_MarginRow& row, const std::vector<PositionRecord>& holdings,
                                       const std::vector<int64_t>& quantities) {
        std::vector<CLOSE_ORDER> orders;
        for (size_t i = 0; i < holdings.size(); ++i) {
            if (quantities[i] > 0) {
                EXPECT_NE(MakeOrderFromHolding(row, holdings[i], quantities[i], orders), nullptr);
            }
        }
        return orders;
    }

};

TEST_F(FutClosing, OrderOfAHoldingCarriesTheHoldingsCodesAndWholeContracts) {
    market.AddHoldingEx("F1", "D1", "FUTA", -7, 0, 0, 1);
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    std::vector<CLOSE_ORDER> orders;
    const PositionRecord holding = Holding("FUTA", -7, 0, 100);
    // A quantity of 0 gives no order and adds nothing to the list, which the size of 1 after the
    // next call confirms.
    EXPECT_EQ(MakeOrderFromHolding(row, holding, 0, orders), nullptr);
    ASSERT_NE(MakeOrderFromHolding(row, holding, 5, orders), nullptr);
    ASSERT_EQ(orders.size(), 1u);
    const CLOSE_ORDER& order = orders[0];
    EXPECT_EQ(order.MarketCode, kCloseMarketDerivatives);
    EXPECT_STREQ(order.ClassCode, "SPBFUT");
    EXPECT_STREQ(order.SecCode, "FUTA");
    EXPECT_STREQ(order.Account, "D1");
    EXPECT_STREQ(order.FirmCode, "F1");
    EXPECT_STREQ(order.ClientCode, "");  // a client of the derivatives market only
    EXPECT_EQ(order.Sell, 0);            // a short holding is bought back
    EXPECT_EQ(order.RawQty, 5);
    EXPECT_EQ(order.QtyDivisor, 1);
    EXPECT_EQ(order.QtyDecimals, 0);
    EXPECT_DOUBLE_EQ(order.GetQuantity(), 5);
    EXPECT_EQ(order.SecIndex, Sec("FUTA"));
    EXPECT_EQ(order.ClassIndex, market.ClassIndex("SPBFUT"));

    // A client of both markets names itself in the order; the holding's order goes through the makers.
    market.SetClientParam("F1", "D1", "", 0, 77, 1, true);
    // A new row is made once parameter 77 has changed from 2 to 1, so that it describes the client
    // as it is now.
    CVantrel_MarginRow both("F1", "D1", "", 0, -1);
    std::vector<CLOSE_ORDER> more;
    CLOSE_ORDER* main = nullptr;
    // The 3.7 contracts asked for become 3: contracts are whole, and here the fraction is dropped,
    // not rounded up.
    MakeCloseOrdersForPosition(RunSettings(), both, Holding("FUTA", 4, 0, 100), 3.7, false, more,
                               &main, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->ClientCode, "D1");
    EXPECT_EQ(main->Sell, 1);
    EXPECT_EQ(main->RawQty, 3);

    // No order for a security the terminal cannot read.
    PositionRecord unknown = Holding("FUTA", 4, 0, 100);
    // The record stays complete apart from its index, so the missing order can only come from the
    // failed look-up of the security.
    unknown.SecIndex = 999;
    EXPECT_EQ(MakeOrderFromHolding(row, unknown, 3, more), nullptr);
}

TEST_F(FutClosing, PlannedCollateralRatioOfOneWithoutNetPositionsIsUnlimited) {
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 1);
    market.futAccounts["F1|D1"] = {500, 400};
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    const CLOSE_RUN_OPTIONS options;
    const PositionRecord holding = Holding("FUTA", 10, 0, 100);
    // Both collateral ratios divide the account's second amount, 400, by the planned net
    // positions. With 5 of the 10 contracts closed these are 500, so the ratio is 0.8.
    for (int param : {20, 21}) {
        const CLOSE_POS_RULE rule = FutRule(param, 1);
        double value = 0;
        ASSERT_TRUE(CalcPlannedFutRiskParam(row, rule, options, RunSettings(),
                                            OrdersFor(row, {holding}, {5}), value));
        EXPECT_DOUBLE_EQ(value, 400.0 / 500);
        // All closed: the terminal's ratio stands at 1 with no net positions.
        ASSERT_TRUE(CalcPlannedFutRiskParam(row, rule, options, RunSettings(),
                                            OrdersFor(row, {holding}, {10}), value));
        // Passing on a plain 1 would fail a rule with a level above 1, although a client with no
        // net positions left has nothing more to close. The mark passes whatever level the rule
        // sets.
        EXPECT_EQ(value, kMarginUnlimited);
    }
    // Without orders the row's own value, with the same mark.
    row.SetValue(20, 1);
    // The net positions of 0 tell this ratio of 1 from one that a client with open positions
    // really has, so both values are stored before the call.
    row.SetValue(6, 0);
    double value = 0;
    ASSERT_TRUE(CalcPlannedFutRiskParam(row, FutRule(20, 1), options, RunSettings(), {}, value));
    EXPECT_EQ(value, kMarginUnlimited);
}

TEST_F(FutClosing, FailedCalculationIsNoValue) {
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 1);
    market.futAccounts["F1|D1"] = {500, 400};
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    const CLOSE_RUN_OPTIONS options;
    const std::vector<CLOSE_ORDER> orders = OrdersFor(row, {Holding("FUTA", 10, 0, 100)}, {4});
    // The stored debit already fails the level of 0, so the checks below cannot settle the
    // question on the current value and have to ask for the planned one.
    row.SetValue(17, -500);
    market.marginal.failCalculations = true;
    // A failure must reach the caller in two ways: no value from the calculation, and a check that
    // answers false with the flag set. The flag tells a failed calculation from a planned value
    // that merely misses the level.
    for (int param : {17, 18, 20}) {
        double value = 0;
        EXPECT_FALSE(CalcPlannedFutRiskParam(row, FutRule(param, 0), options, RunSettings(),
                                             orders, value))
            << param;
        bool failed = false;
        EXPECT_FALSE(IsPlannedFutRiskParamOk(row, FutRule(param, 0), options, RunSettings(),
                                             orders, &failed));
        EXPECT_TRUE(failed);
    }
    // A debit of 0 would pass the rule: the failure says that closing is still needed, and why.
    bool failed = false;
    EXPECT_TRUE(CheckFutRiskParamByRule(row, FutRule(17, 0), options, RunSettings(), orders,
                                        &failed));
    EXPECT_TRUE(failed);
    market.marginal.failCalculations = false;
    // 69 is the host code of parameter 17. The calculation works again here but does not give this
    // one parameter, and that has to count as a failure too, not as a value of 0.
    market.marginal.missingParams.insert(69);
    double value = 0;
    EXPECT_FALSE(
        CalcPlannedFutRiskParam(row, FutRule(17, 0), options, RunSettings(), orders, value));
}

TEST_F(FutClosing, ClosingIsNeededWhileNeitherTheCurrentNorThePlannedValuePasses) {
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 1);
    market.futAccounts["F1|D1"] = {500, 400};
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    const CLOSE_RUN_OPTIONS options;
    StoreCurrentValues(row, options);  // funds adequacy 500 / 1000
    const PositionRecord holding = Holding("FUTA", 10, 0, 100);
    // Funds adequacy starts at 500 / 1000 = 0.5 and each closed contract takes 100 off the
    // divisor. Two contracts give 0.625, still below 0.8, and four give 0.83, which passes.
    const CLOSE_POS_RULE rule = FutRule(18, 0.8);
    // The copy is taken before the switches change, so that the later checks can set a run already
    // started against one that starts after the change.
    const CLOSING_RUN_SETTINGS taken = RunSettings();
    EXPECT_TRUE(CheckFutRiskParamByRule(row, rule, options, taken, {}));
    EXPECT_TRUE(CheckFutRiskParamByRule(row, rule, options, taken, OrdersFor(row, {holding}, {2})));   // 500 / 800
    EXPECT_FALSE(CheckFutRiskParamByRule(row, rule, options, taken, OrdersFor(row, {holding}, {4})));  // 500 / 600
    EXPECT_FALSE(CheckFutRiskParamByRule(row, FutRule(18, 0.5), options, taken, {}));  // passes already
    settings->SetCloseFuturesByFutRiskParams(false);
    EXPECT_FALSE(CheckFutRiskParamByRule(row, rule, options, RunSettings(), {}));
    // A run goes on closing derivatives as it started, whatever is saved since.
    EXPECT_TRUE(CheckFutRiskParamByRule(row, rule, options, taken, {}));
    // The other switch is enough by itself: closing is on again although the first switch is still
    // off.
    settings->SetCloseFuturesBySpotRiskParams(true);
    EXPECT_TRUE(CheckFutRiskParamByRule(row, rule, options, RunSettings(), {}));
}

TEST_F(FutClosing, RatioClosingKeepsTheLeastNetPositions) {
    // Planned net positions 0.004 (4 contracts left at a coefficient of 0.5 and a deposit of 0.002):
    // of 10 contracts only ceil(10 - 0.006 / 0.001) = 4 are closed.
    market.SetSecParam(Sec("FUTA"), "SELLDEPO", 0.002);
    market.AddHoldingEx("F1", "D1", "FUTA", 14, 0, 0, 1);
    market.SetFutCoefficient("F1", "D1", 0.5);
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    const CLOSE_RUN_OPTIONS options;
    // One contract counts 0.5 x 0.002 = 0.001 in the net positions. Of the 14 contracts, closing
    // 10 leaves 0.004 and closing 4 leaves 0.010, the least that a ratio is to be judged on.
    const PositionRecord holding = Holding("FUTA", 14, 0, 0.002, 0.5);
    const std::vector<CLOSE_ORDER> orders = OrdersFor(row, {holding}, {10});
    EXPECT_NEAR(HostValue(row, 6, orders, options), 0.004, 1e-12);
    struct AdjustCase {
        int closingType, param;
        double expected;
    };
    // Only the four ratios, 18 to 21, under closing type 2 are corrected from 10 to 4. Parameters
    // 17 and 6 keep the 10 contracts, and so does any parameter under closing types 0 and 3.
    const AdjustCase cases[] = {{2, 18, 4}, {2, 19, 4}, {2, 20, 4}, {2, 21, 4},
                                {2, 17, 10}, {2, 6, 10}, {0, 18, 10}, {3, 20, 10}};
    for (const AdjustCase& c : cases) {
        CLOSE_POS_RULE rule = FutRule(c.param, 1);
        rule.ClosingType = c.closingType;
        // Starts as true, so the check after the call shows that a success clears the flag and
        // does not just leave it alone.
        bool failed = true;
        EXPECT_DOUBLE_EQ(AdjustFutQtyForNetPositions(row, rule, options, RunSettings(), 10,
                                                     holding, orders, &failed),
                         c.expected)
            << c.closingType << " " << c.param;
        EXPECT_FALSE(failed);
    }
    // Net positions of at least 0.01 leave the quantity; a coefficient of 0 leaves nothing to close.
    row.SetValue(6, 0.01);
    EXPECT_DOUBLE_EQ(AdjustFutQtyForNetPositions(row, FutRule(18, 1), options, RunSettings(), 10,
                                                 holding, {}),
                     10);
    // Without orders the row's stored net positions are used. They are 0.008 short of 0.01, which
    // is 8 contracts of 0.001, so 10 - 8 = 2 remain to be closed.
    row.SetValue(6, 0.002);
    EXPECT_DOUBLE_EQ(AdjustFutQtyForNetPositions(row, FutRule(18, 1), options, RunSettings(), 10,
                                                 holding, {}),
                     2);
    // The coefficient is changed in the market while the record keeps its 0.5. The expected 0
    // shows that the correction goes by the terminal's coefficient and not by the record's.
    market.SetFutCoefficient("F1", "D1", 0);
    EXPECT_DOUBLE_EQ(AdjustFutQtyForNetPositions(row, FutRule(18, 1), options, RunSettings(), 10,
                                                 holding, {}),
                     0);
    // Not a holding: unchanged.
    PositionRecord security = holding;
    security.Kind = kPositionSecurity;
    EXPECT_DOUBLE_EQ(AdjustFutQtyForNetPositions(row, FutRule(18, 1), options, RunSettings(), 10,
                                                 security, {}),
                     10);
}

// The smallest number of contracts of one holding whose closing passes the rule, by trying each; -1
// when even all of them do not.
int64_t BruteForceContracts(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                            const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlier,
                            const PositionRecord& holding, int64_t most) {
    // Quantities are tried upwards from 1, so the first that passes is the smallest, whatever the
    // shape of the curve. A calculation that fails ends the search with -2, apart from the -1 for
    // a level that cannot be reached.
    for (int64_t q = 1; q <= most; ++q) {
        // Every trial starts from a fresh copy of the earlier orders. An order is added to the
        // list it is given, so reusing the list would pile up 1 + 2 + 3 contracts.
        std::vector<CLOSE_ORDER> orders = earlier;
        MakeOrderFromHolding(row, holding, q, orders);
        double value = 0;
        if (!CalcPlannedFutRiskParam(row, rule, options, settings, orders, value))
            return -2;
        if (IsRiskParamWithinRule(value, rule.Reserve, rule)) return q;
    }
    return -1;
}

struct SearchCase {
    int param;
    // The level as a function of the value before (v0) and after closing everything (v1).
    double fraction;
};

TEST_F(FutClosing, SearchFindsTheSmallestNumberOfContractsUnderEachRiskParameter) {
    // The sizes run from a single contract, where there is nothing to halve, to 1000, where a
    // step-by-step search would break the limit on calculations.
    const int64_t sizes[] = {1, 2, 7, 100, 1000};
    const int params[] = {6, 17, 18, 19, 20, 21};
    const double fractions[] = {0.01, 0.37, 0.5, 0.93};
    for (bool cancel : {false, true}) {
        for (int64_t size : sizes) {
            // The holdings are set up again for every size; without clearing them the earlier ones
            // would stay in the client's net positions.
            market.holdings.clear();
            const int64_t active = size > 2 ? size / 3 : 0;
            market.AddHoldingEx("F1", "D1", "FUTA", static_cast<int>(size), 0, static_cast<int>(active), 1);
            // This short holding is not closed by the search. Its 3 x 100 = 300 keep the net
            // positions above 0 even when all of FUTA is closed, so the ratios stay finite.
            market.AddHoldingEx("F1", "D1", "FUTC", -3, 0, 0, 2);
            // The account grows with the holding, at 40 and 30 per contract against a deposit of
            // 100, so the starting values stay in a similar range for large and small sizes.
            market.futAccounts["F1|D1"] = {static_cast<double>(size) * 40, static_cast<double>(size) * 30};
            CLOSE_RUN_OPTIONS options;
            options.CancelActiveOrders = cancel;
            CVantrel_MarginRow row("F1", "D1", "", 0, -1);
            StoreCurrentValues(row, options);
            const PositionRecord holding = Holding("FUTA", size, active, 100);
            // Contracts in active orders can be closed only if those orders are cancelled. For a
            // size of 100 with 33 in active orders that leaves 67.
            const int64_t closable = cancel ? size : size - active;
            for (int param : params) {
                const double v0 = row.GetValue(param, true);
                const double v1 = HostValue(row, param, OrdersFor(row, {holding}, {closable}), options);
                for (double f : fractions) {
                    // A level between the value before and the value after closing all that may be.
                    const double level = std::isfinite(v1) && v1 < 1e30 ? v0 + (v1 - v0) * f : v0 * (1 + 10 * f);
                    // The level is rounded to two decimals, as the rule judges values at that
                    // precision and a finer level would set a bound the comparison cannot meet
                    // exactly.
                    const CLOSE_POS_RULE rule = FutRule(param, std::round(level * 100) / 100);
                    SCOPED_TRACE("param " + std::to_string(param) + " size " + std::to_string(size) + " f " +
                                 std::to_string(f) + (cancel ? " cancel" : ""));
                    // HostValue above has already made calculations. They are dropped here, so
                    // that the limit applies to the search alone.
                    market.marginal.calculations.clear();
                    bool failed = true;
                    const int64_t found = CalcQtyByPosition(holding, v0, rule.Reserve, row, rule, options,
                                                            RunSettings(), {}, nullptr, &failed);
                    EXPECT_FALSE(failed);
                    // The number of halvings plus two. For 667 contracts that can be closed it is
                    // 10 + 2 = 12 calculations.
                    const int bound =
                        static_cast<int>(std::ceil(std::log2(static_cast<double>(std::max<int64_t>(closable, 1))))) + 2;
                    // Has to come before the brute-force search, which makes one calculation for
                    // each quantity it tries and would use up the limit at once.
                    EXPECT_LE(market.marginal.Calculations("F1", "D1"), bound);
                    int64_t expected = BruteForceContracts(row, rule, options, RunSettings(), {}, holding, closable);
                    // Rounding can put the level on the starting value, so that the rule passes
                    // with no order. The brute-force search starts at 1 contract and would not
                    // describe that case.
                    if (IsRiskParamWithinRule(v0, rule.Reserve, rule)) continue;  // nothing to search for
                    // When even the last contract does not bring the value to the level, the
                    // search is expected to give everything that may be closed instead of 0.
                    if (expected < 0) expected = closable;
                    EXPECT_EQ(found, expected);
                }
            }
        }
    }
}

TEST_F(FutClosing, WalkStopsAtTheHoldingWhoseOrderPassesTheRule) {
    // Funds adequacy L / N: N = 10 x 100 + 20 x 50 + 10 x 100 = 3000 with L = 1500; a level of 1 needs
    // N at most 1500: all of the first holding and part of the second.
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 2, 1);
    market.AddHoldingEx("F1", "D1", "FUTB", 20, 0, 0, 2);
    market.AddHoldingEx("F1", "D1", "FUTC", -10, 0, 0, 3);
    market.futAccounts["F1|D1"] = {1500, 1000};
    const std::vector<PositionRecord> holdings = {Holding("FUTA", 10, 2, 100), Holding("FUTB", 20, 0, 50),
                                                  Holding("FUTC", -10, 0, 100)};
    const CLOSE_POS_RULE rule = FutRule(18, 1);
    // Both ways need the net positions to fall by 1500. With the active orders cancelled, 10 of
    // FUTA take off 1000 and 10 of FUTB the other 500. With them kept, 8 of FUTA take off 800, so
    // FUTB has to give 700 / 50 = 14.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "active orders cancelled" : "active orders kept");
        CLOSE_RUN_OPTIONS options;
        options.CancelActiveOrders = cancel;
        CVantrel_MarginRow row("F1", "D1", "", 0, -1);
        StoreCurrentValues(row, options);
        std::vector<CLOSE_ORDER> output;
        // Receives the index of the holding where the walk ended, here 1 for FUTB. FUTC comes
        // after it and must have no order.
        size_t stop = 0;
        ASSERT_TRUE(MakeFutOrdersByPositions(row, rule, options, RunSettings(), holdings, {},
                                             stop, output));
        EXPECT_EQ(stop, 1u);
        ASSERT_EQ(output.size(), 2u);
        // The first closed as far as it may be (its 2 contracts in active sells stay unless cancelled).
        const int64_t first = cancel ? 10 : 8;
        EXPECT_STREQ(output[0].SecCode, "FUTA");
        EXPECT_EQ(output[0].RawQty, first);
        EXPECT_EQ(output[0].Sell, 1);
        // The second by the smallest number of contracts that passes.
        const std::vector<CLOSE_ORDER> earlier = OrdersFor(row, holdings, {first, 0, 0});
        // The first holding's order is passed in as already made, so the second is searched from
        // where the walk really stood and not from the untouched portfolio.
        const int64_t second = BruteForceContracts(row, rule, options, RunSettings(), earlier, holdings[1], 20);
        EXPECT_EQ(second, cancel ? 10 : 14);
        EXPECT_STREQ(output[1].SecCode, "FUTB");
        EXPECT_EQ(output[1].RawQty, second);
        // The two orders must have numbers of their own, or they could not be told apart later.
        EXPECT_NE(output[0].Number, output[1].Number);
        // The orders are judged together once more, since the rule has to hold for the whole list
        // and not only for the step that ended the walk.
        EXPECT_TRUE(IsPlannedFutRiskParamOk(row, rule, options, RunSettings(), output));
    }
}

TEST_F(FutClosing, WalkEndsOnAFailedCalculationWithoutAnOrderDecidedOnIt) {
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 1);
    market.AddHoldingEx("F1", "D1", "FUTB", 20, 0, 0, 2);
    market.futAccounts["F1|D1"] = {1000, 1000};
    const std::vector<PositionRecord> holdings = {Holding("FUTA", 10, 0, 100), Holding("FUTB", 20, 0, 50)};
    CLOSE_RUN_OPTIONS options;
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    // The current values are stored while calculations still work. The debit is then min(0, 1000 -
    // 2000) = -1000, so closing is needed, and the walk has to ask for a planned value, which
    // fails.
    StoreCurrentValues(row, options);
    market.marginal.failCalculations = true;
    const size_t linesBefore = sim.MessageWindow().size();
    std::vector<CLOSE_ORDER> output;
    size_t stop = 0;
    EXPECT_FALSE(MakeFutOrdersByPositions(row, FutRule(17, 0), options, RunSettings(), holdings,
                                          {}, stop, output));
    // No order may be left behind, because its quantity would rest on a value that was never
    // calculated. The walk stays at the first holding, as stop shows.
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(stop, 0u);
    // Exactly one new line is expected, and it has to name the client, so that the user learns
    // whose closing was given up.
    ASSERT_EQ(sim.MessageWindow().size(), linesBefore + 1);
    EXPECT_NE(sim.MessageWindow().back().text.find("D1"), std::string::npos);
    EXPECT_EQ(sim.MessageWindow().back().kind, 3);
}

TEST_F(FutClosing, HoldingThatCannotHelpGetsNoOrder) {
    // Net positions of the rule are already within reach only by other holdings: closing a holding that
    // the terminal gives no deposit for changes nothing.
    market.SetSecParam(Sec("FUTB"), "SELLDEPO", 0);
    // FUTB comes first in the market and in the list below, so the walk has to pass over a holding
    // that does not help before it reaches the one that does.
    market.AddHoldingEx("F1", "D1", "FUTB", 20, 0, 0, 1);
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 2);
    market.futAccounts["F1|D1"] = {800, 0};
    // The record of FUTB carries a deposit of 0, in line with the market. The 10 contracts of FUTA
    // alone make the net positions of 1000 against an account of 800, a debit of -200.
    const std::vector<PositionRecord> holdings = {Holding("FUTB", 20, 0, 0), Holding("FUTA", 10, 0, 100)};
    CLOSE_RUN_OPTIONS options;
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    StoreCurrentValues(row, options);
    std::vector<CLOSE_ORDER> output;
    size_t stop = 0;
    ASSERT_TRUE(MakeFutOrdersByPositions(row, FutRule(17, 0), options, RunSettings(), holdings,
                                         {}, stop, output));
    // An order for FUTB would close contracts without bringing the debit any nearer to 0, so FUTA
    // must have the only one.
    ASSERT_EQ(output.size(), 1u);
    EXPECT_STREQ(output[0].SecCode, "FUTA");
    EXPECT_EQ(output[0].RawQty, 2);  // debit min(0, 800 - 100 n) reaches 0 at 8 contracts left
    EXPECT_EQ(stop, 1u);
}

}  // namespace
