// A client's derivatives holdings as closing records (rule order, skips, covering holdings), the
// derivatives plan through the simulated terminal, holdings in the walk up to a spot target, and the
// quote requests that must come before a closing: the terminal answers current parameters only for
// what was requested.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing/orders/rule_choice.h"
#include "closing/orders/close_price.h"
#include "closing/plan/closing_quotes.h"
#include "closing/plan/fut_closing.h"
#include "closing/plan/fut_holdings.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/orders/instrument_set.h"
#include "closing/orders/position_record.h"
#include "closing/plan/stock_closing.h"
#include "framework/support/logger.h"
#include "closing_fixture.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "model/market_table.h"
#include "records/currency_record.h"
#include "settings/vantrel_settings.h"

namespace {


// One row of a holdings table: the signed net quantity (long above zero, short below) and the
// contracts waiting in active buy and sell orders. Hold turns such rows into the simulated
// terminal's holdings.
struct Held {
    const char* code;
    int net;
    int activeBuy;
    int activeSell;
};

// Fixture with one client, F1/D1, on a derivatives market where futures share or differ in base
// asset and two options sit on one contract. The tests fill in holdings with Hold and read them
// back as records with Collect; both work on the same market and settings objects, so a changed
// setting counts for later Collect calls.
class FutHoldings : public closing_test::DerivativesMarketTest {
protected:
    void PrepareTest() override {
        PrepareDerivativesMarket();
        market.AddClass("SPBOPT", "Options", "F1");
        market.AddSecurity("TQBR", "GAZP").row.type = 1;
        // FUTA and FUTB share the base asset SBER while FUTC stands on GAZP, which gives the tests
        // both related and unrelated pairs. The deposits 100, 50 and 100 also go into the sums in
        // the plan tests.
        Futures("FUTA", "SBER", 20261218, 100);
        Futures("FUTB", "SBER", 20270319, 50);
        Futures("FUTC", "GAZP", 20261218, 100);
        Option("CALL", "FUTA", true, 20);
        Option("PUT", "FUTA", false, 20);
        market.AddClient("F1", "D1");
        market.SetClientParam("F1", "D1", "", 0, 77, 2, true);
        market.SetClientParam("F1", "D1", "", 0, 58, 1, true);
        market.SetFutCoefficient("F1", "D1", 1);
        // Recording is off by default; a test that reads the terminal's calls or the log has to
        // turn it on first.
        sim.SetRecording(false);
    }

    // Bid and offer differ by one, so a record's close price shows which side was taken. The
    // depths matter as much as the prices: a long holding whose bid depth is zero counts as having
    // no price.
    void Quotes(int sec) {
        market.SetSecParam(sec, "BID", 100);
        market.SetSecParam(sec, "BIDDEPTH", 10);
        market.SetSecParam(sec, "OFFER", 101);
        market.SetSecParam(sec, "OFFERDEPTH", 10);
    }
    // The buy deposit is one above the sell deposit, so the deposit in a record shows whether the
    // holding was treated as long or short.
    void Futures(const std::string& code, const std::string& base, int expiry, double deposit) {
        SimSecurity& sec = market.AddFutures("SPBFUT", code, "TQBR", base, expiry);
        sec.row.priceScale = 0;
        sec.row.priceStep = 1;
        const int index = market.SecIndex("SPBFUT", code);
        market.SetSecParam(index, "SELLDEPO", deposit);
        market.SetSecParam(index, "BUYDEPO", deposit + 1);
        Quotes(index);
    }
    // An option on a futures contract (its base asset is the contract).
    void Option(const std::string& code, const std::string& base, bool call, double deposit) {
        SimSecurity& sec = market.AddOption("SPBOPT", code, "SPBFUT", base, 20261218, call);
        sec.row.priceScale = 0;
        sec.row.priceStep = 1;
        const int index = market.SecIndex("SPBOPT", code);
        // An option gets a single deposit parameter for both directions, unlike the pair a futures
        // contract has.
        market.SetSecParam(index, "BGONP", deposit);
        Quotes(index);
    }
    // Adds to the holdings already in the market and numbers the new rows from 1 in the order
    // given. A test that calls it more than once has to clear market.holdings in between, or the
    // old rows stay.
    void Hold(const std::vector<Held>& holdings) {
        int key = 1;
        for (const Held& h : holdings) market.AddHoldingEx("F1", "D1", h.code, h.net, h.activeBuy, h.activeSell, key++);
    }
    // Keeps the order and the duplicates, so one comparison of code lists checks both which
    // holdings were taken and in what sequence.
    static std::vector<std::string> CodesOf(const std::vector<PositionRecord>& records) {
        std::vector<std::string> codes;
        for (const PositionRecord& r : records) codes.push_back(r.InstrumentCode);
        return codes;
    }
    // Runs the rule's collection for F1/D1 with a new row and with the settings as they are at the
    // moment of the call. Holdings without a price go to noCounter if it is given, otherwise to a
    // local map that is dropped. A given map is not cleared here, so a caller that reuses it must
    // empty it.
    std::vector<PositionRecord> Collect(const std::vector<RULE_INSTRUMENT>& list, bool onlyListed,
                                        NO_COUNTER_OFFER_MAP* noCounter = nullptr) {
        CVantrel_MarginRow row("F1", "D1", "", 0, -1);
        CLOSE_RUN_OPTIONS options;
        options.DerivativesMarket = true;
        std::vector<PositionRecord> records;
        NO_COUNTER_OFFER_MAP own;
        CollectFutHoldingsByRule(row, list, options, RunSettings(), onlyListed, records,
                                 noCounter ? *noCounter : own);
        return records;
    }

};

using CodeList = std::vector<std::string>;

TEST_F(FutHoldings, RecordsCarryTheHoldingsQuantitiesDepositsAndBaseAsset) {
    Hold({{"FUTA", 5, 1, 2}, {"FUTC", -3, 4, 0}});
    // Replaces the coefficient 1 from the fixture, so the 0.75 expected in Discount can only come
    // from this client parameter.
    market.SetFutCoefficient("F1", "D1", 0.75);
    const std::vector<PositionRecord> records = Collect({}, false);
    ASSERT_EQ(records.size(), 2u);
    const PositionRecord& longOne = records[0];
    EXPECT_EQ(longOne.Kind, kPositionHolding);
    EXPECT_STREQ(longOne.InstrumentCode, "FUTA");
    EXPECT_STREQ(longOne.Account, "D1");
    EXPECT_STREQ(longOne.FirmCode, "F1");
    EXPECT_EQ(longOne.QtyHeld, 5);
    EXPECT_EQ(longOne.QtyInOrders, 2);  // active sells close a long holding
    EXPECT_DOUBLE_EQ(longOne.LotPrice, 100);  // "SELLDEPO"
    EXPECT_DOUBLE_EQ(longOne.Discount, 0.75);
    // The sort key is the expiry date written as a yyyymmdd number, so nearer contracts have
    // smaller keys.
    EXPECT_EQ(longOne.SortKey, 20261218);
    EXPECT_STREQ(longOne.RefCode, "SBER");
    EXPECT_EQ(longOne.SecIndex, market.SecIndex("SPBFUT", "FUTA"));
    EXPECT_EQ(longOne.ClassIndex, market.ClassIndex("SPBFUT"));
    EXPECT_DOUBLE_EQ(longOne.ClosePrice, 100);  // the bid closes a long
    const PositionRecord& shortOne = records[1];
    EXPECT_EQ(shortOne.QtyHeld, -3);
    EXPECT_EQ(shortOne.QtyInOrders, 4);         // active buys close a short holding
    EXPECT_DOUBLE_EQ(shortOne.LotPrice, 101);   // "BUYDEPO"
    EXPECT_DOUBLE_EQ(shortOne.ClosePrice, 101);  // the offer closes a short
    EXPECT_STREQ(shortOne.RefCode, "GAZP");
}

TEST_F(FutHoldings, RuleListOrdersTheHoldings) {
    // Host rows: FUTB, FUTA, FUTC, FUTA again (another holding type), a zero holding, an unknown code.
    Hold({{"FUTB", 5, 0, 0}, {"FUTA", 3, 0, 0}, {"FUTC", -4, 0, 0}, {"FUTA", 2, 0, 0}, {"FUTB", 0, 0, 0},
          {"NOSUCH", 7, 0, 0}});
    // Index 3 is the fourth row given to Hold, the FUTA of 2 contracts. The type makes it a
    // holding of its own next to the FUTA of 3.
    market.holdings[3].row.holdingType = 1;
    struct Case {
        const char* name;
        std::vector<RULE_INSTRUMENT> list;
        bool onlyListed;
        CodeList expected;
    };
    // Listed codes come first in list order, then the remaining holdings in host order unless
    // onlyListed is set. For {futc, FUTA} the list takes FUTC and the first FUTA, and FUTB and the
    // second FUTA follow. The zero holding and the unknown code appear in no result, not even when
    // the unknown code is listed.
    const Case cases[] = {
        {"no list", {}, false, {"FUTB", "FUTA", "FUTC", "FUTA"}},
        {"an unflagged code takes its first holding", {{"FUTA", false}}, false, {"FUTA", "FUTB", "FUTC", "FUTA"}},
        {"ignoring case", {{"futc", false}, {"FUTA", false}}, false, {"FUTC", "FUTA", "FUTB", "FUTA"}},
        {"only listed", {{"FUTA", false}}, true, {"FUTA"}},
        {"a flagged base asset takes all its holdings", {{"SBER", true}}, false, {"FUTB", "FUTA", "FUTA", "FUTC"}},
        {"flagged, only listed", {{"GAZP", true}}, true, {"FUTC"}},
        {"an unknown code in the list", {{"NOSUCH", false}}, true, {}},
        {"a base asset nobody holds", {{"LKOH", true}}, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodesOf(Collect(c.list, c.onlyListed)), c.expected) << c.name;
    }
    // The rule's order is the records' order, held by holding rows: the first FUTA is the lower row.
    const std::vector<PositionRecord> records = Collect({{"FUTA", false}}, false);
    // The codes alone cannot tell the two FUTA rows apart, but the quantities can: the records run
    // 3 (FUTA), 5 (FUTB), -4 (FUTC), 2 (FUTA).
    EXPECT_EQ(records[0].QtyHeld, 3);
    EXPECT_EQ(records[3].QtyHeld, 2);
}

TEST_F(FutHoldings, OptionsOnlyWhileClosingOptionsIsOn) {
    Hold({{"CALL", 4, 0, 0}, {"FUTC", 1, 0, 0}});
    EXPECT_EQ(CodesOf(Collect({}, false)), CodeList({"FUTC"}));
    // The same holdings are collected again after the switch, so the only cause of the additional
    // record is this setting. CALL then comes first because it is the first host row.
    settings->SetCloseOptionsPositions(true);
    const std::vector<PositionRecord> records = Collect({}, false);
    ASSERT_EQ(CodesOf(records), CodeList({"CALL", "FUTC"}));
    EXPECT_DOUBLE_EQ(records[0].LotPrice, 20);  // "BGONP"
    // An option on a futures contract has the contract's base asset as its own.
    EXPECT_STREQ(records[0].RefCode, "FUTA");
}

TEST_F(FutHoldings, CoveringHoldingsOnOneBaseAssetAreSkipped) {
    // Without this the CALL and PUT rows would be left out as options, and the cases with them
    // would say nothing about covering.
    settings->SetCloseOptionsPositions(true);
    struct Case {
        const char* name;
        std::vector<Held> holdings;
        CodeList expected;
    };
    // Holdings cover each other when they gain from opposite moves of one base asset: a short
    // future or a long put against a long future. The sizes need not match: FUTA 5 and FUTB -2 are
    // both dropped whole, and only FUTC is left. A long call gains in the same direction as a long
    // future, so both stay.
    const Case cases[] = {
        {"long and short futures", {{"FUTA", 5, 0, 0}, {"FUTB", -2, 0, 0}, {"FUTC", 1, 0, 0}}, {"FUTC"}},
        {"long futures and a long put", {{"FUTA", 5, 0, 0}, {"PUT", 1, 0, 0}}, {}},
        {"long futures and a long call", {{"FUTA", 5, 0, 0}, {"CALL", 1, 0, 0}}, {"FUTA", "CALL"}},
        {"futures of one sign", {{"FUTA", 5, 0, 0}, {"FUTB", 2, 0, 0}}, {"FUTA", "FUTB"}},
        {"other base assets", {{"FUTA", 5, 0, 0}, {"FUTC", -2, 0, 0}}, {"FUTA", "FUTC"}},
    };
    // Each case runs with skipping on and then off. The second pass expects the full list, which
    // shows that the setting, and nothing else about the holdings, removed the records.
    for (bool skip : {true, false}) {
        settings->SetSkipOppositePositions(skip);
        for (const Case& c : cases) {
            // Hold only adds rows, so the holdings of the case before must go first.
            market.holdings.clear();
            Hold(c.holdings);
            CodeList expected = c.expected;
            if (!skip) {
                expected.clear();
                for (const Held& h : c.holdings) expected.push_back(h.code);
            }
            EXPECT_EQ(CodesOf(Collect({}, false)), expected) << c.name << (skip ? "" : " (not skipped)");
        }
    }
}

TEST_F(FutHoldings, HoldingWithoutAPriceIsReportedAndOneWithoutASecurityRowIsSkipped) {
    Hold({{"FUTA", 5, 0, 0}, {"FUTC", -2, 0, 0}});
    // The bid itself stays at 100; a depth of zero is enough to leave the long FUTA without a
    // price. FUTC is short and closes at the offer, so it is not affected.
    market.SetSecParam(market.SecIndex("SPBFUT", "FUTA"), "BIDDEPTH", 0);
    NO_COUNTER_OFFER_MAP noCounter;
    EXPECT_EQ(CodesOf(Collect({}, false, &noCounter)), CodeList({"FUTC"}));
    ASSERT_EQ(noCounter.size(), 1u);
    EXPECT_EQ(noCounter.begin()->first, "FUTA");
    EXPECT_EQ(noCounter.begin()->second, "FUTA");

    // A set entry whose security row cannot be read (it has a price): no record with class 0 and
    // expiry 0, and no entry in the no-counter-offer list either.
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    // A context filled by hand instead of from the market, which makes it possible to have an
    // instrument entry with no security behind it. Built has to be set, because lookups in a
    // context that is not built fail.
    FUT_CLOSE_CONTEXT context;
    context.Built = true;
    context.Instruments.InsertEntry(CODE_VALUE("FUTX", row.GetFirmIndex()),
                                INSTRUMENT_ENTRY(500, 3, "FUTX", "X", false, "SBER"));
    // Price and depth are given for index 500 so that the holding gets past the price check;
    // otherwise it would end in the no-counter-offer list and the missing security row would not
    // be reached.
    market.SetSecParam(500, "BID", 100);
    market.SetSecParam(500, "BIDDEPTH", 5);
    HOLDING_ROW holding;
    strcpy(holding.firmCode, "F1");
    strcpy(holding.secCode, "FUTX");
    strcpy(holding.tradeAccount, "D1");
    holding.values[1] = 3;
    CLOSE_RUN_OPTIONS options;
    options.DerivativesMarket = true;
    std::vector<PositionRecord> records;
    noCounter.clear();
    AddFutHoldingToClosePositions(row, 1, holding, context, options, RunSettings(), records,
                                  noCounter);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(noCounter.empty());
    // Not built: every lookup fails.
    context.Built = false;
    // Set again so that the second call does not depend on what the first one left in the holding.
    holding.values[1] = 3;
    strcpy(holding.secCode, "FUTA");
    AddFutHoldingToClosePositions(row, 1, holding, context, options, RunSettings(), records,
                                  noCounter);
    EXPECT_TRUE(records.empty());
}

TEST_F(FutHoldings, PricesComeOnlyForRequestedQuotes) {
    settings->SetCloseOptionsPositions(true);
    // Adds THEORPRICE to the requests, but only for the option class: in the expected list SPBOPT
    // has nine parameters and SPBFUT eight.
    settings->SetUseTheoreticalPrice(true);
    Hold({{"FUTA", 5, 0, 0}, {"CALL", -1, 0, 0}, {"FUTC", 0, 0, 0}});
    // From here the simulated terminal gives no parameter values for a security until its quotes
    // are requested, so the prices set in PrepareTest cannot be seen yet.
    market.quotesOnRequest = true;
    NO_COUNTER_OFFER_MAP noCounter;
    EXPECT_TRUE(Collect({}, false, &noCounter).empty());
    // FUTA and CALL are reported as having no price. FUTC has a zero quantity and is passed over
    // before its price matters, so the count is 2 and not 3.
    EXPECT_EQ(noCounter.size(), 2u);

    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    const std::map<int, HOLDING_ROW> holdings = CollectClientTable9Rows(row);
    const INSTRUMENT_SET set = BuildInstrumentSet(kInstrumentScopeClient, "F1", "D1", &holdings);
    // Recording starts only after the holdings are read and the instrument set is built, so the
    // calls checked below are those of RequestFutHoldingQuotes alone.
    sim.SetRecording(true);
    sim.ClearCalls();
    RequestFutHoldingQuotes(row, set, RunSettings());
    // The securities of the non-zero holdings, each with the class parameters in order.
    std::vector<std::string> securities, classParams;
    for (const auto& call : sim.Calls()) {
        if (call.entry == host_entry::RequestSecParams) securities.push_back(call.args);
        if (call.entry == host_entry::RequestClassParam) classParams.push_back(call.args);
    }
    EXPECT_EQ(securities, (std::vector<std::string>{"SPBFUT|FUTA", "SPBOPT|CALL"}));
    const std::vector<std::string> expected = {
        "SPBFUT|BID",      "SPBFUT|BIDDEPTH", "SPBFUT|OFFER",    "SPBFUT|OFFERDEPTH", "SPBFUT|PRICEMAX",
        "SPBFUT|PRICEMIN", "SPBFUT|SELLDEPO", "SPBFUT|BUYDEPO",  "SPBOPT|BID",        "SPBOPT|BIDDEPTH",
        "SPBOPT|OFFER",    "SPBOPT|OFFERDEPTH", "SPBOPT|PRICEMAX", "SPBOPT|PRICEMIN", "SPBOPT|SELLDEPO",
        "SPBOPT|BUYDEPO",  "SPBOPT|THEORPRICE"};
    EXPECT_EQ(classParams, expected);
    sim.SetRecording(false);
    // The map still has the two entries of the first collection, and Collect does not clear it.
    noCounter.clear();
    EXPECT_EQ(CodesOf(Collect({}, false, &noCounter)), CodeList({"FUTA", "CALL"}));
    EXPECT_TRUE(noCounter.empty());

    // Nothing is asked while derivatives closing is off.
    settings->SetCloseFuturesByFutRiskParams(false);
    // The earlier request left its securities in this list, so it has to be emptied before an
    // empty list can show that nothing was asked. The setting reaches the call because
    // RunSettings() is taken anew.
    market.requestedSecurities.clear();
    RequestFutHoldingQuotes(row, set, RunSettings());
    EXPECT_TRUE(market.requestedSecurities.empty());
}

// Runs the plan for the four combinations of options closed or kept and active orders cancelled or
// kept. Each result is checked twice: against a search that tries quantities one by one, and
// against numbers worked out by hand.
TEST_F(FutHoldings, PlanClosesTheFirstHoldingsUntilTheRiskParameterPasses) {
    // Funds adequacy L / N with N = 5 x 20 (the call) + 10 x 100 + 20 x 50 + 10 x 101 = 3110, L = 1500.
    Hold({{"CALL", 5, 0, 0}, {"FUTA", 10, 0, 2}, {"FUTB", 20, 0, 0}, {"FUTC", -10, 0, 0}});
    market.futAccounts["F1|D1"] = {1500, 1000};
    market.quotesOnRequest = true;
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingOnDerivatives;
    rule.FutRiskParam = kRiskFundsAdequacy;
    rule.Reserve = 1;
    rule.CloseOrder = 2;
    rule.PropPos = 0;
    // The rule's own order decides what closes first. FUTC stands last and is in none of the
    // expected plans, because the limit is met while FUTB is being closed.
    rule.SecOrder = {{"CALL", false}, {"FUTA", false}, {"FUTB", false}, {"FUTC", false}};
    for (bool options : {false, true}) {
        for (bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(options ? "options closed" : "options kept") +
                         (cancel ? ", active orders cancelled" : ", active orders kept"));
            settings->SetCloseOptionsPositions(options);
            CVantrel_MarginRow row("F1", "D1", "", 0, -1);
            const std::map<int, HOLDING_ROW> holdings = CollectClientTable9Rows(row);
            // The terminal answers only for requested quotes here, so without this the holdings
            // would have no price and would go to the no-counter-offer list instead of the plan.
            RequestFutHoldingQuotes(row, BuildInstrumentSet(kInstrumentScopeClient, "F1", "D1", &holdings),
                                    RunSettings());
            CLOSE_RUN_OPTIONS run;
            run.DerivativesMarket = true;
            run.CancelActiveOrders = cancel;
            // The starting adequacy is calculated with an empty list of planned orders and the
            // same run options, then stored in the row, where the plan reads it to decide whether
            // closing is needed.
            MARGINAL_PARAM_REQUEST request = {70, 0, {0}};
            ASSERT_TRUE(
                CalcPlannedMarginValuesByOrders(row, &run, RunSettings(), {}, &request, 1));
            row.SetValue(kRiskFundsAdequacy, request.value.number);
            row.SetValue(kRiskNettoPositions, 3110);
            std::vector<CLOSE_ORDER> output;
            CLOSE_SKIP_LISTS skip;
            bool needed = false;
            ASSERT_TRUE(
                PlanFuturesClosing(row, rule, run, RunSettings(), {}, output, skip, needed));
            EXPECT_TRUE(needed);
            EXPECT_TRUE(skip.NoCounterOffer.empty());
            CodeList codes;
            for (const CLOSE_ORDER& order : output) codes.push_back(order.SecCode);
            // With options kept, CALL is passed over although it is first in the rule, and the
            // plan begins with FUTA.
            const CodeList expected = options ? CodeList{"CALL", "FUTA", "FUTB"} : CodeList{"FUTA", "FUTB"};
            ASSERT_EQ(codes, expected);
            // FUTA holds 10 contracts with 2 in active sells. If those orders stay they count as
            // closing already and 8 more are sold; if they are cancelled all 10 have to be sold.
            const int64_t first = cancel ? 10 : 8;
            if (options) {
                EXPECT_EQ(output[0].RawQty, 5);
            }
            // Both expected lists end with FUTA and FUTB, so the last but one order is FUTA's
            // whether or not CALL comes before it.
            EXPECT_EQ(output[output.size() - 2].RawQty, first);
            // The last by the smallest number of contracts that passes, tried one by one.
            std::vector<CLOSE_ORDER> earlier(output.begin(), output.end() - 1);
            int64_t smallest = -1;
            // Keeps the earlier orders as planned and varies only the last one, up to the 20
            // contracts of FUTB. If no quantity passes, smallest stays -1 and the comparison below
            // fails.
            for (int64_t q = 1; q <= 20 && smallest < 0; ++q) {
                std::vector<CLOSE_ORDER> orders = earlier;
                orders.push_back(output.back());
                orders.back().RawQty = q;
                if (IsPlannedFutRiskParamOk(row, rule, run, RunSettings(), orders)) smallest = q;
            }
            EXPECT_EQ(output.back().RawQty, smallest);
            // N of 2310 (2110 with the active sells cancelled; 100 less with the call closed) must come
            // down to 1507.5 at most, 50 a contract.
            EXPECT_EQ(smallest, options ? (cancel ? 11 : 15) : (cancel ? 13 : 17));
        }
    }
}

// Covers the two ways to get an empty plan: success with nothing to do, and failure because the
// run has no derivatives market. The caller has to look at the result and at needed together to
// tell them apart.
TEST_F(FutHoldings, PlanDoesNothingWhenNotNeededAndNeedsTheDerivativesMarket) {
    Hold({{"FUTA", 10, 0, 0}});
    market.futAccounts["F1|D1"] = {1500, 1000};
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    row.SetValue(kRiskFundsAdequacy, 1.5);
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingOnDerivatives;
    rule.FutRiskParam = kRiskFundsAdequacy;
    rule.Reserve = 1;
    CLOSE_RUN_OPTIONS run;
    run.DerivativesMarket = true;
    std::vector<CLOSE_ORDER> output;
    CLOSE_SKIP_LISTS skip;
    // Starts as true, so the false expected below must have been written by the call.
    bool needed = true;
    EXPECT_TRUE(PlanFuturesClosing(row, rule, run, RunSettings(), {}, output, skip, needed));
    EXPECT_FALSE(needed);
    EXPECT_TRUE(output.empty());
    // Now 0.5 is under the reserve of 1. The need is reported even though the plan fails, so
    // needed can be true with no orders in the output.
    row.SetValue(kRiskFundsAdequacy, 0.5);
    run.DerivativesMarket = false;
    EXPECT_FALSE(PlanFuturesClosing(row, rule, run, RunSettings(), {}, output, skip, needed));
    EXPECT_TRUE(needed);
    EXPECT_TRUE(output.empty());
}

TEST_F(FutHoldings, WalkUpToASpotTargetClosesHoldingsInWholeContracts) {
    // The planned deficit falls by 10 for each contract sold: 6 of the first holding leave 40, and 4 of
    // the second reach 0; the remainder holds the 16 left.
    Hold({{"FUTA", 6, 0, 0}, {"FUTB", 20, 0, 0}});
    // Stands in for the terminal's margin calculation: given the contracts sold, it returns the
    // deficit left. With none sold it gives 100, the same value that is passed to the walk as its
    // starting point.
    market.responses["F1|D1"] = [](double sold) { return 100 - 10 * sold; };
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    CLOSE_RUN_OPTIONS run;
    run.DerivativesMarket = true;
    const std::vector<PositionRecord> positions = Collect({}, false);
    ASSERT_EQ(positions.size(), 2u);
    CLOSE_POS_RULE rule;
    rule.Reserve = 0;
    std::vector<CLOSE_ORDER> out;
    auto stop = positions.cbegin();
    std::unique_ptr<PositionRecord> remainder;
    ASSERT_TRUE(ClosePositionsUpToTarget(row, 100, rule, run, RunSettings(), positions, {},
                                         nullptr, out, stop, remainder));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(out[0].SecCode, "FUTA");
    EXPECT_EQ(out[0].RawQty, 6);
    EXPECT_STREQ(out[1].SecCode, "FUTB");
    EXPECT_EQ(out[1].RawQty, 4);
    // The walk stops at the holding it closed only in part, FUTB, and not past it. The remainder
    // is a separate record with what is left of that holding, 20 - 4 = 16, so the collected
    // positions stay as they were.
    EXPECT_EQ(stop, positions.cbegin() + 1);
    ASSERT_TRUE(remainder);
    EXPECT_EQ(remainder->QtyHeld, 16);
}

// The contracts in active orders count as closing already as the run's settings said when it started:
// turning the count off since changes nothing of its walk, though it changes a new run's.
TEST_F(FutHoldings, WalkCountsActiveOrdersAsTheRunStarted) {
    // Six contracts bring the deficit only from 100 to 40, so the walk never reaches its target
    // and sells all the holding allows. That makes the result depend on the active orders alone: 6
    // - 2 = 4 when they count and 6 when they do not.
    Hold({{"FUTA", 6, 0, 2}});
    market.responses["F1|D1"] = [](double sold) { return 100 - 10 * sold; };
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    CLOSE_RUN_OPTIONS run;
    run.DerivativesMarket = true;
    const std::vector<PositionRecord> positions = Collect({}, false);
    ASSERT_EQ(positions.size(), 1u);
    CLOSE_POS_RULE rule;
    rule.Reserve = 0;
    // Has to be taken before the setting changes; the RunSettings() in the second case is taken
    // after it.
    const CLOSING_RUN_SETTINGS taken = RunSettings();
    settings->SetConsiderActiveOrders(SettingsIndexOfClient(2, 1), false);
    const struct {
        const char* name;
        CLOSING_RUN_SETTINGS by;
        int64_t contracts;
    } cases[] = {
        {"the run's", taken, 4},
        {"a new run's", RunSettings(), 6},
    };
    for (const auto& c : cases) {
        std::vector<CLOSE_ORDER> out;
        auto stop = positions.cbegin();
        std::unique_ptr<PositionRecord> remainder;
        ASSERT_TRUE(ClosePositionsUpToTarget(row, 100, rule, run, c.by, positions, {}, nullptr, out, stop, remainder))
            << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].RawQty, c.contracts) << c.name;
    }
}

// Each holding ends in a different branch of the collection: FUTA is processed, FUTB has a zero
// quantity, NOSUCH is not in the instrument set, and CALL is an option while closing options is
// off.
TEST_F(FutHoldings, EveryOutcomeIsLoggedAtLevelTwo) {
    Hold({{"FUTA", 10, 0, 0}, {"FUTB", 0, 0, 0}, {"NOSUCH", 1, 0, 0}, {"CALL", 1, 0, 0}});
    market.futAccounts["F1|D1"] = {500, 400};
    sim.SetRecording(true);
    int level = 2;
    InitLogger(&level);
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    row.SetValue(kRiskFundsAdequacy, 0.5);
    // 10 contracts at a deposit of 100 plus one call at 20 give 1020. With 500 in funds and a
    // reserve of 0.8, selling 3 leaves 500 / 720 = 0.69 and selling 4 leaves 500 / 620 = 0.81,
    // hence the quantity 4 in the expected log.
    row.SetValue(kRiskNettoPositions, 1020);
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingOnDerivatives;
    rule.FutRiskParam = kRiskFundsAdequacy;
    rule.Reserve = 0.8;
    CLOSE_RUN_OPTIONS run;
    run.DerivativesMarket = true;
    std::vector<CLOSE_ORDER> output;
    CLOSE_SKIP_LISTS skip;
    bool needed = false;
    EXPECT_TRUE(PlanFuturesClosing(row, rule, run, RunSettings(), {}, output, skip, needed));
    CloseLogger();
    std::string log;
    // The log is read from the recorded sink calls, so recording must be on before the plan runs.
    // The lines are searched as parts of one text, and their order is not checked.
    for (const auto& call : sim.CallsTo(host_entry::LogSink)) log += call.args + "\n";
    for (const char* line :
         {"processing holding 'F1' trdacc 'D1' seccode 'FUTA'",
          "holding 'F1' trdacc 'D1' seccode 'FUTA' processed successfully",
          "holding firm 'F1' trdacc 'D1' seccode 'FUTB' type 0 with zero totalNet",
          "firm 'F1' trdacc 'D1' seccode 'NOSUCH' not found in allInstruments",
          "option firm 'F1' trdacc 'D1' seccode 'CALL' disabled in CloseOptionsPositions()",
          "CalcQtyByPosition return 4 firm 'F1' client 'D1'",
          "params[0].responseValue", "by client firm 'F1' client 'D1'"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    for (const char* name : {"AddFutHoldingToClosePositions", "MakeFutOrdersByPositions", "CalcPlannedFutRiskParam"}) {
        EXPECT_NE(log.find(name), std::string::npos) << name;
    }
}

// ----- quote requests of a closing

class ClosingQuotes : public FutHoldings {
protected:
    void PrepareTest() override {
        // The base setup comes first, since the lines below change the client and use the
        // contracts it creates. It also turns recording off, so the tests turn it on themselves.
        FutHoldings::PrepareTest();
        market.SetClientParam("F1", "D1", "", 0, 77, 1, true);  // both markets, holdings under its own code
        for (const char* client : {"C1", "C2"}) {
            market.AddClient("F1", client).classList = "TQBR";
            market.SetClientParam("F1", client, "", 0, 77, 0, true);
            market.SetClientParam("F1", client, "", 0, 58, 2, true);
            market.AddDepoPosition("F1", client, "L01", "SBER", 0, 10).classCode = "TQBR";
        }
        market.AddDepoPosition("F1", "C1", "L01", "GAZP", 0, 0).classCode = "TQBR";
        market.AddHoldingEx("F1", "D1", "FUTA", 2, 0, 0, 1);
        // C1 and C2 are clients of type 2, and with closing by margin level off they would request
        // nothing.
        settings->SetCloseByMarginLevel(true);
    }

    // The arguments of the recorded calls to one terminal entry, in call order. The tests use 153,
    // which gives "class|security" for security requests, and 154, which gives "class|parameter"
    // for class parameters.
    std::vector<std::string> Requests(int entry) const {
        std::vector<std::string> args;
        for (const auto& call : sim.Calls()) {
            if (call.entry == entry) args.push_back(call.args);
        }
        return args;
    }
};

TEST_F(ClosingQuotes, EachSecurityIsRequestedOncePerFirmAndAccount) {
    CVantrel_MarginRow c1("F1", "C1", "", 0, -1), c2("F1", "C2", "", 0, -1), d1("F1", "D1", "", 0, -1);
    const std::map<int, HOLDING_ROW> holdings = CollectClientTable9Rows(d1);
    const INSTRUMENT_SET set = BuildInstrumentSet(kInstrumentScopeClient, "F1", "D1", &holdings);
    sim.SetRecording(true);
    sim.ClearCalls();
    // The empty pointer among the rows is passed over, and D1 after it still gets its request.
    RequestClosingQuotesForRows({&c1, &c2, nullptr, &d1}, set, RunSettings());
    // SBER once for both clients (GAZP is not held); the holding's futures; D1 holds no securities.
    EXPECT_EQ(Requests(153), (std::vector<std::string>{"TQBR|SBER", "SPBFUT|FUTA"}));
    const std::vector<std::string> classParams = Requests(154);
    // Guards the begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(classParams.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(classParams.begin(), classParams.begin() + 4),
              (std::vector<std::string>{"TQBR|BID", "TQBR|OFFER", "TQBR|PRICEMAX", "TQBR|PRICEMIN"}));
    // Four parameters for the stock class and eight for the futures class. One more round for the
    // second client would show here as a larger number.
    EXPECT_EQ(classParams.size(), 4u + 8u);
}

TEST_F(ClosingQuotes, ClosingKindsAndMarketsDecideWhatIsRequested) {
    CVantrel_MarginRow c1("F1", "C1", "", 0, -1);
    sim.SetRecording(true);
    // Closing by margin level off: a client of type 2 requests nothing.
    settings->SetCloseByMarginLevel(false);
    sim.ClearCalls();
    RequestClosingQuotesForRows({&c1}, INSTRUMENT_SET(), RunSettings());
    EXPECT_TRUE(Requests(153).empty());
    // A client of the derivatives market only never gets stock requests.
    settings->SetCloseByMarginLevel(true);
    market.SetClientParam("F1", "C1", "", 0, 77, 2, true);
    // Made after the client's parameter is changed, so nothing read for the earlier row can decide
    // the result.
    CVantrel_MarginRow derivativesOnly("F1", "C1", "", 0, -1);
    sim.ClearCalls();
    RequestClosingQuotesForRows({&derivativesOnly}, INSTRUMENT_SET(), RunSettings());
    EXPECT_TRUE(Requests(153).empty());
    // Discount clients ask for the last and previous prices too.
    market.SetClientParam("F1", "C2", "", 0, 58, 4, true);
    CVantrel_MarginRow c2("F1", "C2", "", 0, -1);
    settings->SetCloseByDiscounts(true);
    sim.ClearCalls();
    RequestClosingQuotesForRows({&c2}, INSTRUMENT_SET(), RunSettings());
    EXPECT_EQ(Requests(154), (std::vector<std::string>{"TQBR|BID", "TQBR|OFFER", "TQBR|PRICEMAX", "TQBR|PRICEMIN",
                                                      "TQBR|LAST", "TQBR|PREVPRICE"}));
}

// Discount clients C1 and C2 on a terminal with every market on, currency positions closed through the
// FX class "CETS" and its small-lot class "CETS_SU": USD through an instrument the class does not list
// and one both list, EUR through one of the regular class.
class FxClosingQuotes : public ClosingQuotes {
protected:
    // Recording is turned on last, so the calls made during setup stay out of the lists the tests
    // check.
    void PrepareTest() override {
        ClosingQuotes::PrepareTest();
        EnableAllMarkets();
        market.AddClass("CETS", "FX");
        market.AddClass("CETS_SU", "FX small lots");
        market.AddSecurity("CETS", "USD000UTSTOM");
        market.AddSecurity("CETS_SU", "USD000UTSTOM");
        market.AddSecurity("CETS", "EUR_RUB__TOM");
        settings->SetMarketClassCode(2, "CETS");
        settings->SetUseSpecialLotsClass(2, true);
        settings->SetSpecialLotsClassCode(2, "CETS_SU");
        CURRENCY_RECORD usd(2, "USD");
        // USDRUB_GONE is in neither class and leads to no request, while USD000UTSTOM is in both
        // and leads to one in each. EUR_RUB__TOM exists only in CETS, so the small-lot class gets
        // no request for it.
        usd.SetCodes({"USDRUB_GONE", "USD000UTSTOM"});
        CURRENCY_RECORD eur(2, "EUR");
        eur.SetCodes({"EUR_RUB__TOM"});
        settings->SetCurrencyPairs(2, {usd, eur});
        settings->SetCloseCurrencyPositions(true);
        for (const char* client : {"C1", "C2"}) market.SetClientParam("F1", client, "", 0, 58, 4, true);
        sim.SetRecording(true);
    }
    void FinishTest() override {
        // A test may leave the FX market switched off, so the markets are turned on again before
        // the base class finishes.
        EnableAllMarkets();
        ClosingQuotes::FinishTest();
    }
    // The names of the class parameters asked for the class, in their order.
    std::vector<std::string> ClassRequests(const char* classCode) const {
        std::vector<std::string> names;
        for (const std::string& args : Requests(154)) {
            // The bar is part of the prefix: without it a search for CETS would also match the
            // parameters asked for CETS_SU.
            if (args.rfind(std::string(classCode) + "|", 0) == 0) names.push_back(args.substr(args.find('|') + 1));
        }
        return names;
    }
    // The security parameters asked for in the FX classes.
    std::vector<std::string> FxSecRequests() const {
        std::vector<std::string> fx;
        for (const std::string& args : Requests(153)) {
            // Here the prefix has no bar, so both FX classes match and the stock requests are left
            // out.
            if (args.rfind("CETS", 0) == 0) fx.push_back(args);
        }
        return fx;
    }
    // Two discount clients, one round of FX requests in the currencies' order; an instrument the class
    // does not list is skipped.
    void ExpectOneRoundOfFxRequests() const {
        EXPECT_EQ(FxSecRequests(), (std::vector<std::string>{"CETS|EUR_RUB__TOM", "CETS|USD000UTSTOM",
                                                             "CETS_SU|USD000UTSTOM"}));
        for (const char* classCode : {"CETS", "CETS_SU"}) {
            EXPECT_EQ(ClassRequests(classCode), (std::vector<std::string>{"BID", "OFFER", "PRICEMAX", "PRICEMIN",
                                                                          "STATUS", "TRADINGSTATUS", "SETTLEDATE"}))
                << classCode;
        }
    }
};

TEST_F(FxClosingQuotes, DiscountClientsOnTheFxMarketRequestTheFxClosingInstrumentsOnce) {
    CVantrel_MarginRow c1("F1", "C1", "", 0, -1), c2("F1", "C2", "", 0, -1);
    sim.ClearCalls();
    RequestClosingQuotesForRows({&c1, &c2}, INSTRUMENT_SET(), RunSettings());
    ExpectOneRoundOfFxRequests();

    // Not closing currency positions, or the FX market switched off: nothing of the FX classes.
    settings->SetCloseCurrencyPositions(false);
    sim.ClearCalls();
    RequestClosingQuotesForRows({&c1}, INSTRUMENT_SET(), RunSettings());
    EXPECT_TRUE(FxSecRequests().empty());
    // Closing currency positions is turned on again so that the empty result below comes from the
    // market switch alone.
    settings->SetCloseCurrencyPositions(true);
    SetMarketEnabled(1056, 0);
    sim.ClearCalls();
    RequestClosingQuotesForRows({&c1}, INSTRUMENT_SET(), RunSettings());
    EXPECT_TRUE(FxSecRequests().empty());
}

// The FX requests follow the settings the closing took, whatever is saved after: the closing of currency
// positions, the classes and the currencies' instruments, each saved on top of those above it.
TEST_F(FxClosingQuotes, TheFxRequestsAreThoseOfTheSettingsTheClosingTook) {
    CVantrel_MarginRow c1("F1", "C1", "", 0, -1), c2("F1", "C2", "", 0, -1);
    // Taken once before the loop and passed to each request. A request that read the current
    // settings instead would lose some or all of its FX calls once the first case is saved.
    const CLOSING_RUN_SETTINGS taken = RunSettings();
    const struct {
        const char* saved;
        std::function<void(CVantrel_Settings&)> save;
    } cases[] = {
        {"currency positions not closed", [](CVantrel_Settings& s) { s.SetCloseCurrencyPositions(false); }},
        {"another regular class", [](CVantrel_Settings& s) { s.SetMarketClassCode(2, "CETS_SU"); }},
        {"no small-lot class", [](CVantrel_Settings& s) { s.SetUseSpecialLotsClass(2, false); }},
        {"no currencies", [](CVantrel_Settings& s) { s.SetCurrencyPairs(2, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // Saves are not undone between cases, so by the last one all four changes are in place and
        // the requests must still be the same.
        c.save(*settings);
        sim.ClearCalls();
        RequestClosingQuotesForRows({&c1, &c2}, INSTRUMENT_SET(), taken);
        ExpectOneRoundOfFxRequests();
    }
}

TEST_F(ClosingQuotes, TheCursorComesBackAlsoWithoutClients) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    // Gives the check a known starting cursor. An empty client list may end the work early, and
    // the cursor must be the arrow again on that path too.
    SetCursor(arrow);
    RequestClosingQuotes({}, INSTRUMENT_SET(), RunSettings());
    EXPECT_EQ(GetCursor(), arrow);
}

}  // namespace
