// Derivatives holdings in the plans across spot positions and holdings: a fraction of a holding with
// active orders, and the continuation of a plan on the holdings left open under a derivatives rule.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "closing/orders/rule_choice.h"
#include "closing/plan/combined_closing.h"
#include "closing/plan/fraction_closing.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/orders/position_record.h"
#include "closing_fixture.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "settings/vantrel_settings.h"

namespace {


class MixedClosing : public closing_test::DerivativesMarketTest {
protected:
    void PrepareTest() override {
        PrepareDerivativesMarket();
        AddFutures("FUTA", 100);
        AddFutures("FUTB", 50);
        AddFutures("FUTC", 100);
        market.AddClient("F1", "D1");
        market.SetClientParam("F1", "D1", "", 0, 77, 2, true);
        market.SetClientParam("F1", "D1", "", 0, 58, 1, true);
        market.SetFutCoefficient("F1", "D1", 1);
        sim.SetRecording(false);
    }
    void AddFutures(const std::string& code, double deposit) {
        market.AddFutures("SPBFUT", code, "TQBR", "SBER", 20261218);
        const int sec = market.SecIndex("SPBFUT", code);
        market.SetSecParam(sec, "SELLDEPO", deposit);
        market.SetSecParam(sec, "BUYDEPO", deposit);
    }
    PositionRecord Holding(const std::string& code, int64_t net, int64_t active, double deposit) const {
        return PositionRecord(market.SecIndex("SPBFUT", code), market.ClassIndex("SPBFUT"), code.c_str(), "D1", "F1",
                              net, active, 100, deposit, 1, 20261218);
    }
    // SBER traded in lots of 1 at 100; the record of a long position of `pieces`.
    PositionRecord Shares(double pieces) {
        SimSecurity& sec = market.securities[market.SecIndex("TQBR", "SBER")];
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        strcpy(sec.row.faceCurrency, "SUR");
        for (const char* name : {"BID", "OFFER", "LAST"}) market.SetSecParam(sec.row.ownIndex, name, 100);
        return PositionRecord(0, 0, pieces, pieces, 100, 100, 0, 0, market.SecIndex("TQBR", "SBER"),
                              market.ClassIndex("TQBR"), "SBER", "L01", "D1", "F1");
    }
    struct Ordered {
        int64_t contracts = 0;
        int orders = 0;
    };
    static std::map<std::string, Ordered> BySecurity(const std::vector<CLOSE_ORDER>& orders) {
        std::map<std::string, Ordered> result;
        for (const CLOSE_ORDER& o : orders) {
            result[o.SecCode].contracts += o.RawQty;
            ++result[o.SecCode].orders;
        }
        return result;
    }
    void StoreCurrentValues(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options) {
        for (int param : {6, 17, 18, 19, 20, 21, 28}) {
            MARGINAL_PARAM_REQUEST request = {RiskParamToMarginalParam(param), 0, {0}};
            ASSERT_TRUE(
                CalcPlannedMarginValuesByOrders(row, &options, RunSettings(), {}, &request, 1));
            row.SetValue(param, request.value.number);
        }
    }

};

TEST_F(MixedClosing, FractionOfAHoldingLeavesWhatActiveOrdersClose) {
    // Short 7 with 2 contracts in active buys.
    market.AddHoldingEx("F1", "D1", "FUTA", -7, 2, 0, 1);
    struct Case {
        double fraction;
        bool cancel;
        int64_t contracts;
        // The count of active orders turned off after the run started: the run counts them still.
        bool countOffSince = false;
    };
    // ceil(7 x 0.5) - 2 = 2 while the active orders stay; all 4 when they are cancelled.
    for (const Case& c : {Case{0.5, false, 2}, Case{0.5, true, 4}, Case{1, false, 5}, Case{1, true, 7},
                          Case{0.2, false, 0}, Case{0.5, false, 2, true}}) {
        CLOSE_RUN_OPTIONS options;
        options.CancelActiveOrders = c.cancel;
        CVantrel_MarginRow row("F1", "D1", "", 0, -1);
        std::vector<CLOSE_ORDER> output;
        const CLOSING_RUN_SETTINGS taken = RunSettings();
        settings->SetConsiderActiveOrders(SettingsIndexOfClient(2, 1), !c.countOffSince);
        ClosePositionsByFraction(row, {Holding("FUTA", -7, 2, 100)}, c.fraction, options, taken, {}, nullptr, output);
        settings->SetConsiderActiveOrders(SettingsIndexOfClient(2, 1), true);
        ASSERT_EQ(output.size(), c.contracts ? 1u : 0u) << c.fraction << c.cancel << c.countOffSince;
        if (c.contracts) {
            EXPECT_EQ(output[0].RawQty, c.contracts) << c.fraction << c.cancel << c.countOffSince;
            EXPECT_EQ(output[0].Sell, 0);
        }
    }
}

TEST_F(MixedClosing, TheDerivativesContinuationRunsOnlyForARuleUsedThere) {
    // Funds adequacy L / N = 1500 / 3000 fails a level of 1 until half the net positions are closed.
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 1);
    market.AddHoldingEx("F1", "D1", "FUTB", 20, 0, 0, 2);
    market.AddHoldingEx("F1", "D1", "FUTC", -10, 0, 0, 3);
    market.futAccounts["F1|D1"] = {1500, 1000};
    const std::vector<PositionRecord> holdings = {Holding("FUTA", 10, 0, 100), Holding("FUTB", 20, 0, 50),
                                                  Holding("FUTC", -10, 0, 100)};
    CLOSE_POS_RULE futRule;
    futRule.ClosingType = kClosingOnDerivatives;
    futRule.FutRiskParam = 18;
    futRule.Reserve = 1;
    for (bool useOnFutures : {false, true}) {
        const CLOSE_RUN_OPTIONS options;
        CVantrel_MarginRow row("F1", "D1", "", 0, -1);
        StoreCurrentValues(row, options);
        CLOSE_POS_RULE rule;
        rule.PropPos = 0;
        rule.Reserve = 0;
        rule.UseOnFutMarket = useOnFutures ? 1 : 0;
        std::vector<CLOSE_ORDER> output;
        // The spot target is met (no deficit): only the continuation can plan anything.
        PlanSpotThenFutures(row, -1, rule, &futRule, options, RunSettings(), holdings, {},
                            nullptr, output);
        if (!useOnFutures) {
            EXPECT_TRUE(output.empty());
            continue;
        }
        EXPECT_TRUE(IsPlannedFutRiskParamOk(row, futRule, options, RunSettings(), output));
        // No holding is ordered beyond what it holds.
        std::map<std::string, int64_t> ordered;
        for (const CLOSE_ORDER& o : output) ordered[o.SecCode] += o.RawQty;
        EXPECT_LE(ordered["FUTA"], 10);
        EXPECT_LE(ordered["FUTB"], 20);
        EXPECT_LE(ordered["FUTC"], 10);
    }
}

// The client's plan goes on to the derivatives rule only when the run's record says derivatives are
// closed by their risk parameters, whatever the settings object says by then.
TEST_F(MixedClosing, TheDerivativesContinuationFollowsTheRunsRecord) {
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 1);
    market.AddHoldingEx("F1", "D1", "FUTB", 20, 0, 0, 2);
    market.AddHoldingEx("F1", "D1", "FUTC", -10, 0, 0, 3);
    market.futAccounts["F1|D1"] = {1500, 1000};
    for (const char* code : {"FUTA", "FUTB", "FUTC"}) {
        for (const char* name : {"BID", "BIDDEPTH", "OFFER", "OFFERDEPTH"}) {
            market.SetSecParam(market.SecIndex("SPBFUT", code), name, 100);
        }
    }
    CLOSE_POS_RULE futRule;
    futRule.ClosingType = kClosingOnDerivatives;
    futRule.FutRiskParam = 18;
    futRule.Reserve = 1;
    CLOSE_POS_RULE rule;
    rule.PropPos = 0;
    rule.Reserve = 0;
    rule.UseOnFutMarket = 1;
    for (const bool byFutParams : {false, true}) {
        SCOPED_TRACE(byFutParams);
        CLOSE_RUN_OPTIONS options;
        options.DerivativesMarket = true;
        CVantrel_MarginRow row("F1", "D1", "", 0, -1);
        StoreCurrentValues(row, options);
        CLOSING_RUN_SETTINGS taken = RunSettings();
        taken.closeFuturesByFutRiskParams = byFutParams;
        std::vector<CLOSE_ORDER> output;
        CLOSE_SKIP_LISTS skips;
        PlanMixedClientClosing(row, true, rule, &futRule, options, taken, {}, output, skips, nullptr);
        EXPECT_TRUE(skips.NoCounterOffer.empty());
        EXPECT_EQ(output.empty(), !byFutParams);
    }
}

TEST_F(MixedClosing, HoldingsJoinThePlanOnlyWithTheDerivativesMarket) {
    market.AddHoldingEx("F1", "D1", "FUTA", 10, 0, 0, 1);
    market.AddHoldingEx("F1", "D1", "FUTB", -4, 0, 0, 2);
    CLOSE_POS_RULE rule;
    rule.PropPos = 2;
    for (bool derivatives : {false, true}) {
        CLOSE_RUN_OPTIONS options;
        options.DerivativesMarket = derivatives;
        CVantrel_MarginRow row("F1", "D1", "", 0, -1);
        std::vector<CLOSE_ORDER> output;
        CLOSE_SKIP_LISTS skips;
        const bool result = PlanMixedClientClosing(row, true, rule, nullptr, options,
                                                   RunSettings(), {}, output, skips, nullptr);
        if (!derivatives) {
            // Nothing to plan with: reported as not done.
            EXPECT_FALSE(result);
            EXPECT_TRUE(output.empty());
            continue;
        }
        // Each holding is planned or, without a closing price, named in the no-counter-offer list.
        std::map<std::string, int64_t> ordered;
        for (const CLOSE_ORDER& o : output) ordered[o.SecCode] += o.RawQty;
        for (const char* code : {"FUTA", "FUTB"}) {
            EXPECT_TRUE(ordered.count(code) || skips.NoCounterOffer.count(code)) << code;
        }
        EXPECT_LE(ordered["FUTA"], 10);
        EXPECT_LE(ordered["FUTB"], 4);
    }
}

// The walk up to the spot target sells all 10 shares and crosses the target in FUTA, long `held`: the
// deficit falls by 1 for each share or contract sold. The derivatives rule (L / N at least 1, L = 800,
// N = 100 a FUTA contract long, 10 short, + 50 for each of FUTB's 20) then needs FUTB down by 4 once
// FUTA is closed. The terminal would let the client sell FUTA short, which the lower short deposit
// makes look better to the rule: only the plan keeps a holding ordered whole from a second order.
TEST_F(MixedClosing, TheDerivativesContinuationGoesOnAfterAHoldingTheWalkOrderedWhole) {
    struct Case {
        const char* name;
        int held;
        double deficitLeft;  // after the shares
        int64_t futaFromWalk;
        int futaOrders;
    };
    for (const Case& c : {Case{"one contract", 1, 0.5, 1, 1}, Case{"the search returns all", 3, 2.5, 3, 1},
                          Case{"a remainder is left", 3, 1.5, 2, 2}}) {
        market.holdings.clear();
        market.AddHoldingEx("F1", "D1", "FUTA", c.held, 0, 0, 1);
        market.AddHoldingEx("F1", "D1", "FUTB", 20, 0, 0, 2);
        market.SetSecParam(market.SecIndex("SPBFUT", "FUTA"), "BUYDEPO", 10);
        market.futAccounts["F1|D1"] = {800, 0, 50};
        const double x = 10 + c.deficitLeft;
        market.responses["F1|D1"] = [x](double sold) { return x - sold; };
        const std::vector<PositionRecord> positions = {Shares(10), Holding("FUTA", c.held, 0, 100),
                                                       Holding("FUTB", 20, 0, 50)};
        CLOSE_POS_RULE futRule;
        futRule.ClosingType = kClosingOnDerivatives;
        futRule.FutRiskParam = 18;
        futRule.Reserve = 1;
        CLOSE_POS_RULE rule;
        rule.PropPos = 0;
        rule.Reserve = 0;
        rule.UseOnFutMarket = 1;
        const CLOSE_RUN_OPTIONS options;
        CVantrel_MarginRow row("F1", "D1", "", 0, -1);
        StoreCurrentValues(row, options);
        std::vector<CLOSE_ORDER> output;
        EXPECT_TRUE(PlanSpotThenFutures(row, x, rule, &futRule, options, RunSettings(),
                                        positions, {}, nullptr, output))
            << c.name;
        EXPECT_TRUE(IsPlannedFutRiskParamOk(row, futRule, options, RunSettings(), output))
            << c.name;
        std::map<std::string, Ordered> ordered = BySecurity(output);
        EXPECT_EQ(ordered["SBER"].contracts, 10) << c.name;
        // All FUTA is sold, in one order unless the walk left a part open for the continuation.
        EXPECT_EQ(ordered["FUTA"].contracts, c.held) << c.name;
        EXPECT_EQ(ordered["FUTA"].orders, c.futaOrders) << c.name;
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(ordered["FUTB"].contracts, 4) << c.name;
        EXPECT_EQ(ordered["FUTB"].orders, 1) << c.name;
        int64_t fromWalk = 0;
        for (const CLOSE_ORDER& o : output) {
            if (strcmp(o.SecCode, "FUTA") == 0) {
                fromWalk = o.RawQty;
                break;
            }
        }
        EXPECT_EQ(fromWalk, c.futaFromWalk) << c.name;
    }
}

// With the spot target met the walk orders nothing and stops at the first position, FUTA: the
// continuation starts there. L / N = 1000 / 1500 reaches 1 by all 5 FUTA contracts (deposit 100); had
// it passed FUTA over, it would have sold 10 of FUTB instead.
TEST_F(MixedClosing, TheDerivativesContinuationStartsAtAPositionTheWalkDidNotOrder) {
    market.AddHoldingEx("F1", "D1", "FUTA", 5, 0, 0, 1);
    market.AddHoldingEx("F1", "D1", "FUTB", 20, 0, 0, 2);
    market.futAccounts["F1|D1"] = {1000, 0, 50};
    market.responses["F1|D1"] = [](double sold) { return -1 - sold; };
    const std::vector<PositionRecord> positions = {Holding("FUTA", 5, 0, 100), Shares(10), Holding("FUTB", 20, 0, 50)};
    CLOSE_POS_RULE futRule;
    futRule.ClosingType = kClosingOnDerivatives;
    futRule.FutRiskParam = 18;
    futRule.Reserve = 1;
    CLOSE_POS_RULE rule;
    rule.PropPos = 0;
    rule.Reserve = 0;
    rule.UseOnFutMarket = 1;
    const CLOSE_RUN_OPTIONS options;
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    StoreCurrentValues(row, options);
    std::vector<CLOSE_ORDER> output;
    EXPECT_TRUE(PlanSpotThenFutures(row, -1, rule, &futRule, options, RunSettings(), positions,
                                    {}, nullptr, output));
    ASSERT_EQ(output.size(), 1u);
    EXPECT_STREQ(output[0].SecCode, "FUTA");
    EXPECT_EQ(output[0].RawQty, 5);
    EXPECT_TRUE(IsPlannedFutRiskParamOk(row, futRule, options, RunSettings(), output));
}

}  // namespace
