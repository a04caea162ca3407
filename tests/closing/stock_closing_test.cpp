// A client's stock positions turned into position records and skip-list entries, the walk that closes
// them up to the rule's target over the simulated terminal's chosen responses, the booking of sales
// against a currency debt, the open part left by a partial closing, and the quantity for a fraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing/orders/close_order_makers.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"
#include "closing/quantity/quantity_search.h"
#include "closing/plan/stock_closing.h"
#include "closing_fixture.h"
#include "framework/host/host_records.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "model/positions.h"
#include "settings/vantrel_settings.h"

namespace {

class StockClosing : public HostTest, protected closing_test::OwnStore<> {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        store = closing_test::PrepareStockMarket(market);
        market.AddClass("SMAL", "Odd lots", "F1");
        AddSecurity("SBER", "Sberbank", 10, 100);
        AddSecurity("GAZP", "Gazprom", 1, 150);
        market.AddClient("F1", "C1").classList = "TQBR";
        market.SetClientParam("F1", "C1", "", 0, 77, 0, true);
        market.SetClientParam("F1", "C1", "", 0, 58, 1, true);
        settings->SetSpecialLotsClassCode(kCloseMarketStock, "SMAL");
        sim.SetRecording(false);
    }
    void FinishTest() override {
        EXPECT_EQ(market.LiveMarginalRows(), 0);
        EXPECT_EQ(market.LiveMarginalAssets(), 0);
        store.reset();
        settings.reset();
    }

    SimSecurity& AddSecurity(const char* code, const char* name, int lot, double bid, const char* cls = "TQBR") {
        SimSecurity& sec = market.AddSecurity(cls, code, name);
        sec.row.lotSize = lot;
        sec.row.type = 1;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        strcpy(sec.row.faceCurrency, "SUR");
        const int index = market.SecIndex(cls, code);
        if (bid == 0) return sec;
        market.SetSecParam(index, "BID", bid);
        market.SetSecParam(index, "OFFER", bid + 1);
        market.SetSecParam(index, "LAST", bid);
        return sec;
    }
    void Hold(const char* sec, double balance, int kind = 0) {
        market.AddDepoPosition("F1", "C1", "L01", sec, kind, balance).classCode = "TQBR";
    }

    // The records of the client's positions of kind 0, and the skip lists; by the run's record `taken`,
    // else by the settings as they are.
    std::vector<PositionRecord> Plan(const CLOSE_RUN_OPTIONS* options, const PositionRecord* filter = nullptr,
                                     const double* fraction = nullptr, const CLOSING_RUN_SETTINGS* taken = nullptr) {
        CVantrel_MarginRow row("F1", "C1", "", 0, -1);
        const std::map<int, DEPO_ROW> depo = CollectClientDepoAssets(row);
        std::vector<PositionRecord> records;
        PlanClientStockPositions(row, depo, options, taken ? *taken : RunSettings(), "SUR",
                                 filter, fraction, records, skips);
        return records;
    }

    PositionRecord Security(const char* code, double qty, double limit, double quote) const {
        return PositionRecord(0, 0, qty, limit, quote, quote, 0, 0, market.SecIndex("TQBR", code),
                              market.ClassIndex("TQBR"), code, "L01", "C1", "F1");
    }

    struct Walk {
        bool result = false;
        std::vector<CLOSE_ORDER> orders;
        ptrdiff_t stop = -1;  // index of the stop position; the list's size at the end
        std::unique_ptr<PositionRecord> remainder;
    };
    // The walk over the positions with the client's deficit following the response of the pieces sold.
    Walk Close(const std::vector<PositionRecord>& positions, const SimResponse& response, MONEY_ROW_MAP* money = nullptr,
               double value = kUseResponse, const std::vector<CLOSE_ORDER>& earlier = {}) {
        market.responses["F1|C1"] = response;
        market.marginal.calculations.clear();
        CVantrel_MarginRow row("F1", "C1", "", 0, -1);
        CLOSE_POS_RULE rule;
        rule.Reserve = 0;
        Walk walk;
        auto stop = positions.begin();
        walk.result = ClosePositionsUpToTarget(row, value == kUseResponse ? response(0) : value, rule,
                                               CLOSE_RUN_OPTIONS(), RunSettings(), positions,
                                               earlier, money, walk.orders, stop, walk.remainder);
        walk.stop = stop - positions.begin();
        return walk;
    }
    static constexpr double kUseResponse = 1e300;

    CLOSE_SKIP_LISTS skips;
    std::unique_ptr<CVantrel_Settings> settings;
};

// ----- the positions of a client

TEST_F(StockClosing, PositionsBecomeRecordsInWholeUnits) {
    Hold("SBER", 7.9);
    Hold("GAZP", 0.4);                                            // below one unit: no record
    market.maxOrderQty.push_back({"F1", "C1", "SBER", 5, 0});
    CLOSE_RUN_OPTIONS options;
    options.CloseLongByNonMargin = true;
    std::vector<PositionRecord> records = Plan(&options);
    ASSERT_EQ(records.size(), 1u);
    const PositionRecord& r = records[0];
    EXPECT_EQ(r.Kind, kPositionSecurity);
    EXPECT_EQ(r.Qty, 7);
    EXPECT_EQ(r.QtyLimit, 50);                                    // 5 lots of 10
    EXPECT_DOUBLE_EQ(r.QuotePrice, 100);
    EXPECT_STREQ(r.InstrumentCode, "SBER");
    EXPECT_STREQ(r.RefCode, "SUR");
    EXPECT_EQ(r.ClassIndex, market.ClassIndex("TQBR"));
    EXPECT_EQ(r.PairSecIndex, -1);
    EXPECT_TRUE(skips.NoCounterOffer.empty() && skips.NoTrading.empty() && skips.Unallowable.empty());

    market.depoPositions.clear();
    Hold("SBER", -7.9);
    market.maxOrderQty.back() = {"F1", "C1", "SBER", 2, 0};
    records = Plan(&options);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Qty, -7);
    EXPECT_DOUBLE_EQ(records[0].QuotePrice, 101);                 // a short is bought back at the offer

    // A firm that counts positions in lots: 3 lots of 10 are 30 pieces.
    market.depoPositions.clear();
    market.firms[0].qtyInLots = true;
    Hold("SBER", 3);
    market.maxOrderQty.back() = {"F1", "C1", "SBER", 3, 0};
    records = Plan(&options);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Qty, 30);
}

TEST_F(StockClosing, PositionsThatCannotBeClosedGoToTheirSkipList) {
    AddSecurity("NOBD", "No quotes", 1, 0);                       // no offer and no limit to fall back to
    SimSecurity& zero = AddSecurity("ZLOT", "No lot", 1, 10);
    zero.row.lotSize = 0;
    Hold("SBER", 50);                                              // long, not a margin instrument
    Hold("GAZP", -20);                                             // short: planned
    Hold("NOBD", -5);
    Hold("XXXX", 5);                                               // a security no class lists
    Hold("ZLOT", -5);
    Hold("GAZP", 8, 1);                                            // another limit kind: silently left out
    market.maxOrderQty.push_back({"F1", "C1", "GAZP", 20, 0});
    market.maxOrderQty.push_back({"F1", "C1", "ZLOT", 5, 0});
    CLOSE_RUN_OPTIONS options;
    const std::vector<PositionRecord> records = Plan(&options);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].InstrumentCode, "GAZP");
    EXPECT_EQ(records[0].Qty, -20);
    const std::map<std::string, std::string> unallowable = {{"SBER", "Sberbank"}};
    const std::map<std::string, std::string> noCounter = {{"NOBD", "No quotes"}};
    // The text is the security's name; its code where the host has none.
    const std::map<std::string, std::string> noTrading = {{"XXXX", "XXXX"}, {"ZLOT", "No lot"}};
    EXPECT_EQ(skips.Unallowable, unallowable);
    EXPECT_EQ(skips.NoCounterOffer, noCounter);
    EXPECT_EQ(skips.NoTrading, noTrading);

    // Allowed to close longs by non-margin instruments, SBER is planned too; without run options nothing
    // is forbidden.
    skips = CLOSE_SKIP_LISTS();
    market.maxOrderQty.push_back({"F1", "C1", "SBER", 5, 0});
    options.CloseLongByNonMargin = true;
    EXPECT_EQ(Plan(&options).size(), 2u);
    EXPECT_TRUE(skips.Unallowable.empty());
    skips = CLOSE_SKIP_LISTS();
    EXPECT_EQ(Plan(nullptr).size(), 2u);
}

TEST_F(StockClosing, UnifiedMoneyClientTakesDiscountsAndMarginFlags) {
    market.SetClientParam("F1", "C1", "", 0, 58, 4, true);
    // SBER is a margin instrument for the client (flag 8), GAZP is not.
    market.discounts.AddDiscount({"F1", "C1", "SBER", 0, 0.3, 0.6, 0.2, 0.4, 8});
    market.discounts.AddDiscount({"F1", "C1", "GAZP", 0, 0.25, 0.55, 0.1, 0.3, 0});
    Hold("SBER", 50);
    Hold("GAZP", -20);
    market.maxOrderQty.push_back({"F1", "C1", "GAZP", 20, 0});
    CLOSE_RUN_OPTIONS options;
    std::vector<PositionRecord> records = Plan(&options);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_DOUBLE_EQ(records[0].Discount, 0.3);                   // long: the long discount
    EXPECT_DOUBLE_EQ(records[1].Discount, 0.55);                  // short: the short one
    options.CloseOnlyByNonMargin = true;
    records = Plan(&options);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].InstrumentCode, "GAZP");
    EXPECT_EQ(skips.Unallowable.count("SBER"), 1u);
}

TEST_F(StockClosing, FilterPositionTakesItsShareInWholeLots) {
    Hold("SBER", 80);
    Hold("GAZP", 30);
    market.maxOrderQty.push_back({"F1", "C1", "SBER", 100, 0});
    const PositionRecord filter(0, 0, 50, 50, 100, 100, 0, 0, market.SecIndex("TQBR", "SBER"),
                                market.ClassIndex("TQBR"), "SBER", "L01", "SUBBROKER", "F1");
    std::vector<PositionRecord> records = Plan(nullptr, &filter);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Qty, 50);
    EXPECT_STREQ(records[0].LinkedClientCode, "SUBBROKER");
    const double half = 0.5;
    records = Plan(nullptr, &filter, &half);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Qty, 30);                                // ceil(25) rounded up to a lot of 10
}

TEST_F(StockClosing, OddPartRaisesTheClosableQuantityInTheSpecialLotClass) {
    AddSecurity("SBER", "Sberbank", 1, 100, "SMAL");
    market.securities[market.SecIndex("TQBR", "SBER")].row.lotSize = 100;
    Hold("SBER", 250);
    market.maxOrderQty.push_back({"F1", "C1", "SBER", 2, 0});  // the same answer for the small-lot class
    settings->SetUseSpecialLotsClass(kCloseMarketStock, true);
    std::vector<PositionRecord> records = Plan(nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].QtyLimit, 202);                          // 2 lots of 100, and 2 pieces of the odd part
    EXPECT_DOUBLE_EQ(records[0].LotPrice, 100);
    market.maxOrderQty.clear();
    market.maxOrderQty.push_back({"F1", "C1", "SBER", 2, 0});
    settings->SetUseSpecialLotsClass(kCloseMarketStock, false);
    records = Plan(nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].QtyLimit, 200);
    EXPECT_DOUBLE_EQ(records[0].LotPrice, 0);
}

// A closing run prices and sizes the positions by the settings it started with: the spreads and the
// special-lot class saved while it runs change nothing of its plan, though they change a new one.
TEST_F(StockClosing, PositionsFollowTheRunsSettingsNotThoseSavedSince) {
    AddSecurity("SBER", "Sberbank", 1, 100, "SMAL");
    market.securities[market.SecIndex("TQBR", "SBER")].row.lotSize = 100;
    Hold("SBER", 250);
    settings->SetUseSpecialLotsClass(kCloseMarketStock, true);
    const CLOSING_RUN_SETTINGS taken = RunSettings();
    auto plan = [&](const CLOSING_RUN_SETTINGS* by) {
        market.maxOrderQty.clear();
        market.maxOrderQty.push_back({"F1", "C1", "SBER", 2, 0});
        return Plan(nullptr, nullptr, nullptr, by);
    };
    const std::vector<PositionRecord> started = plan(&taken);
    settings->SetUseSpecialLotsClass(kCloseMarketStock, false);
    settings->SetCloseSpread(false, 0.01);
    settings->SetCloseSpread(true, 0.01);
    const std::vector<PositionRecord> kept = plan(&taken);
    const std::vector<PositionRecord> anew = plan(nullptr);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(anew.size(), 1u);
    EXPECT_EQ(kept[0].QtyLimit, 202);
    EXPECT_DOUBLE_EQ(kept[0].ClosePrice, started[0].ClosePrice);
    EXPECT_DOUBLE_EQ(kept[0].LotPrice, started[0].LotPrice);
    EXPECT_EQ(anew[0].QtyLimit, 200);
    EXPECT_NE(anew[0].ClosePrice, started[0].ClosePrice);
}

// ----- the walk up to the target

TEST_F(StockClosing, TargetAlreadyMetLeavesEverythingAsItWas) {
    const std::vector<PositionRecord> positions = {Security("SBER", 100, 100, 100)};
    CVantrel_MarginRow row("F1", "C1", "", 0, -1);
    CLOSE_POS_RULE rule;
    std::vector<CLOSE_ORDER> out(2);
    auto stop = positions.begin();
    auto remainder = std::make_unique<PositionRecord>(positions[0]);
    EXPECT_TRUE(ClosePositionsUpToTarget(row, -5, rule, CLOSE_RUN_OPTIONS(), RunSettings(),
                                         positions, {}, nullptr, out, stop, remainder));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(stop == positions.begin());
    EXPECT_NE(remainder, nullptr);
    EXPECT_EQ(market.marginal.Calculations("F1", "C1"), 0);
}

TEST_F(StockClosing, FirstPositionEnoughIsClosedInPartAndTheWalkStops) {
    Hold("SBER", 1000);
    Hold("GAZP", 500);
    const std::vector<PositionRecord> positions = {Security("SBER", 1000, 1000, 100), Security("GAZP", 500, 500, 150)};
    const Walk walk = Close(positions, [](double sold) { return 333 - sold; });
    EXPECT_TRUE(walk.result);
    ASSERT_EQ(walk.orders.size(), 1u);
    EXPECT_STREQ(walk.orders[0].SecCode, "SBER");
    EXPECT_EQ(walk.orders[0].RawQty, 340);                        // the first whole lot at or past 333
    EXPECT_EQ(walk.stop, 0);
    ASSERT_NE(walk.remainder, nullptr);
    EXPECT_EQ(walk.remainder->Qty, 660);
    // The whole closing, the host's largest sell, and the search over 100 lots.
    EXPECT_LE(market.marginal.Calculations("F1", "C1"), 1 + 1 + 7);
}

// The search works within the position's largest order, and its full closing is the walk's whole one
// with the odd pieces in the special-lot class: the plan reaches the target the whole closing was seen
// to reach, and orders planned before the walk cost no calculation of their own.
TEST_F(StockClosing, SearchWithinTheLargestOrderWithOddPiecesAndEarlierOrders) {
    AddSecurity("SBER", "Sberbank", 1, 100, "SMAL");
    settings->SetUseSpecialLotsClass(kCloseMarketStock, true);
    settings->SetConsiderActiveOrders(SettingsIndexOfClient(0, 1), true);
    Hold("GAZP", 10);
    std::vector<CLOSE_ORDER> earlier;
    MakeCloseOrderFromPosition(RunSettings(), Security("GAZP", 10, 10, 150), 10, false, earlier,
                               nullptr, nullptr);
    struct Case {
        const char* name;
        double held, activeSells, limit, needed;
        bool withEarlier;
        int64_t lots, odd;  // expected orders
        int calculations;   // at most
    };
    const Case cases[] = {
        // Largest order 501 of 2017 held (803 in kept sells): every piece of it is needed.
        {"largest order with an odd piece", 2017, 803, 501, 501, false, 500, 1, 1 + 1 + 6},
        // Largest order of 2 pieces, below a lot: searched in pieces.
        {"largest order below a lot", 18, 1, 2, 1, false, 0, 1, 1 + 1 + 1},
        // A hundred lots after an order planned before the walk.
        {"orders planned before", 1000, 0, 1000, 333, true, 340, 0, 1 + 1 + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        market.depoPositions.erase(std::remove_if(market.depoPositions.begin(), market.depoPositions.end(),
                                                  [](const SimDepoPosition& d) { return RowText(d.row.secCode) == "SBER"; }),
                                   market.depoPositions.end());
        Hold("SBER", c.held);
        market.activeSellPieces["F1|C1"] = c.activeSells;
        const double shift = c.withEarlier ? 10 : 0;
        const double needed = c.needed;
        const Walk walk = Close({Security("SBER", c.held, c.limit, 100)},
                                [needed, shift](double sold) { return needed - std::max(sold - shift, 0.0); }, nullptr,
                                kUseResponse, c.withEarlier ? earlier : std::vector<CLOSE_ORDER>());
        EXPECT_TRUE(walk.result);
        int64_t lots = 0, odd = 0;
        for (const CLOSE_ORDER& order : walk.orders) (strcmp(order.ClassCode, "SMAL") == 0 ? odd : lots) += order.RawQty;
        EXPECT_EQ(lots, c.lots);
        EXPECT_EQ(odd, c.odd);
        EXPECT_EQ(walk.stop, 0);
        EXPECT_LE(market.marginal.Calculations("F1", "C1"), c.calculations);
    }
}

TEST_F(StockClosing, PlanOfAClientJudgedByTheMarginModel) {
    // 100 SBER at 100 against a debt of 6000: assets 4000, start margin 10000, deficit 6000. Each piece
    // sold lowers the margin by 100 and leaves the assets as they are: 60 pieces close the deficit.
    Hold("SBER", 100);
    market.AddMoneyPosition("F1", "C1", "", "SUR", 0, -6000);
    CVantrel_MarginRow row("F1", "C1", "", 0, -1);
    std::vector<PositionRecord> records;
    PlanClientStockPositions(row, CollectClientDepoAssets(row), nullptr, RunSettings(), nullptr, nullptr, nullptr,
                             records, skips);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].QtyLimit, 100);
    CLOSE_POS_RULE rule;
    rule.Reserve = 0;
    std::vector<CLOSE_ORDER> out;
    auto stop = records.cbegin();
    std::unique_ptr<PositionRecord> remainder;
    const std::vector<CLOSE_ORDER> none;
    EXPECT_TRUE(ClosePositionsUpToTarget(row, 6000, rule, CLOSE_RUN_OPTIONS(), RunSettings(),
                                         records, none, nullptr, out, stop, remainder));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].RawQty, 60);
    EXPECT_EQ(out[0].Sell, 1);
    EXPECT_TRUE(stop == records.cbegin());
    ASSERT_NE(remainder, nullptr);
    EXPECT_EQ(remainder->Qty, 40);
    double planned = 0;
    ASSERT_TRUE(CalcPlannedCloseValue(row, rule, nullptr, RunSettings(), out, planned));
    EXPECT_NEAR(planned, 0, 1e-6);
}

TEST_F(StockClosing, CurrencyPositionClosedInPartLeavesItsRest) {
    market.AddClass("CETS", "FX", "F1");
    AddSecurity("USD000UTSTOM", "USDRUB_TOM", 1000, 90, "CETS");
    // The terminal's largest sell of the pair is what the client holds of it.
    market.AddDepoPosition("F1", "C1", "L01", "USD000UTSTOM", 0, 5000).classCode = "CETS";
    const int pair = market.SecIndex("CETS", "USD000UTSTOM");
    const std::vector<PositionRecord> positions = {
        PositionRecord(0, 0, 4500, 4500, 90, 90, 0, pair, market.ClassIndex("CETS"), 0, -1, "USD", "L01", "C1", "F1"),
        Security("SBER", 100, 100, 100)};
    const Walk walk = Close(positions, [](double sold) { return 2200 - sold; });
    EXPECT_TRUE(walk.result);
    ASSERT_EQ(walk.orders.size(), 1u);
    EXPECT_EQ(walk.orders[0].SecIndex, pair);
    EXPECT_EQ(walk.orders[0].Sell, 1);
    EXPECT_EQ(walk.orders[0].RawQty, 3000);                       // three whole lots of 1000
    EXPECT_EQ(walk.stop, 0);
    ASSERT_NE(walk.remainder, nullptr);
    EXPECT_EQ(walk.remainder->Kind, kPositionCurrency);
    EXPECT_EQ(walk.remainder->Qty, 1500);
    // The whole closing, the host's largest sell, and the search over 4 lots.
    EXPECT_LE(market.marginal.Calculations("F1", "C1"), 4);
}

TEST_F(StockClosing, RuleUpToAFundsLevelStopsWhereTheLevelIsReached) {
    Hold("SBER", 1000);
    // The terminal answers the chosen response as the planned funds level too.
    market.responses["F1|C1"] = [](double sold) { return 1 + sold / 100; };
    CVantrel_MarginRow row("F1", "C1", "", 0, -1);
    CLOSE_POS_RULE rule;
    rule.UpToTargetFundsLevel = true;
    rule.Reserve = 1.5;
    const std::vector<PositionRecord> positions = {Security("SBER", 1000, 1000, 100)};
    std::vector<CLOSE_ORDER> out;
    auto stop = positions.cbegin();
    std::unique_ptr<PositionRecord> remainder;
    EXPECT_TRUE(ClosePositionsUpToTarget(row, 1, rule, CLOSE_RUN_OPTIONS(), RunSettings(),
                                         positions, {}, nullptr, out, stop, remainder));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].RawQty, 50);
    ASSERT_NE(remainder, nullptr);
    EXPECT_EQ(remainder->Qty, 950);
    // At the level already: nothing to do.
    out.clear();
    remainder.reset();
    EXPECT_TRUE(ClosePositionsUpToTarget(row, 1.5, rule, CLOSE_RUN_OPTIONS(), RunSettings(),
                                         positions, {}, nullptr, out, stop, remainder));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(remainder, nullptr);
}

TEST_F(StockClosing, PositionThatDoesNotHelpIsPassedOver) {
    // Buying back the short only adds to the deficit; the long is closed whole and is not enough. The
    // derivatives holding is left to the derivatives planners.
    const PositionRecord holding(market.SecIndex("TQBR", "SBER"), market.ClassIndex("TQBR"), "SiZ6", "L01", "F1", 10,
                                 0, 90, 1000, 1, 0);
    const std::vector<PositionRecord> positions = {holding, Security("GAZP", -40, 40, 150),
                                                   Security("SBER", 50, 50, 100)};
    const Walk walk = Close(positions, [](double sold) { return 100 - sold; });
    EXPECT_TRUE(walk.result);
    ASSERT_EQ(walk.orders.size(), 1u);
    EXPECT_STREQ(walk.orders[0].SecCode, "SBER");
    EXPECT_EQ(walk.orders[0].RawQty, 50);
    EXPECT_EQ(walk.stop, 3);
    EXPECT_EQ(walk.remainder, nullptr);
}

TEST_F(StockClosing, SaleOfALongCoversTheDebtOfItsTradeCurrency) {
    market.securities[market.SecIndex("TQBR", "SBER")].row.lotSize = 10;
    MONEY_ROW_MAP money;
    CVantrel_MoneyAsset& sur = money[0];
    strcpy(sur.currency, "SUR");
    strcpy(sur.firmCode, "F1");
    strcpy(sur.clientCode, "C1");
    sur.decimals = 2;
    sur.SetCurrentBalance(-500);
    const std::vector<PositionRecord> positions = {Security("SBER", 900, 900, 1.23)};
    const Walk walk = Close(positions, [](double sold) { return 1000 - sold; }, &money);
    EXPECT_TRUE(walk.result);
    ASSERT_EQ(walk.orders.size(), 1u);
    EXPECT_EQ(walk.orders[0].RawQty, 410);                        // ceil(406.5) = 407, up to whole lots
    EXPECT_NEAR(money[0].GetCurrentBalance(), 4.3, 1e-8);
    EXPECT_EQ(walk.stop, 1);
    EXPECT_EQ(walk.remainder, nullptr);
}

TEST_F(StockClosing, FailedCalculationEndsThePlanAndIsReported) {
    const std::vector<PositionRecord> positions = {Security("SBER", 100, 100, 100), Security("GAZP", 500, 500, 150)};
    market.marginal.failCalculations = true;
    const Walk walk = Close(positions, [](double sold) { return 100 - sold; }, nullptr, 100);
    EXPECT_FALSE(walk.result);
    EXPECT_TRUE(walk.orders.empty());                             // a failure is not a deficit of 0
    EXPECT_EQ(walk.stop, 2);
    EXPECT_EQ(walk.remainder, nullptr);
    ASSERT_FALSE(sim.MessageWindow().empty());
    EXPECT_NE(sim.MessageWindow().back().text.find("C1"), std::string::npos);
    EXPECT_EQ(sim.MessageWindow().back().kind, 3);
}

// ----- what stays open, and a fraction of a position

TEST_F(StockClosing, RemainderOfAPartialClosing) {
    std::unique_ptr<PositionRecord> out;
    MakeRemainderPosition(Security("SBER", 900, 900, 100), 410, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Qty, 490);
    MakeRemainderPosition(Security("SBER", -900, 900, 100), 410, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Qty, -490);
    MakeRemainderPosition(Security("SBER", 900, 900, 100), 900, out);
    EXPECT_EQ(out, nullptr);
    // Currency: what stays must be a lot of the pair at least; a short leaves nothing.
    const int pair = market.SecIndex("TQBR", "SBER");
    const PositionRecord usd(0, 0, 1800, 1800, 90, 90, 0, pair, market.ClassIndex("TQBR"), 0, -1, "USD", "L01", "C1",
                             "F1");
    MakeRemainderPosition(usd, 1000, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Qty, 800);
    MakeRemainderPosition(usd, 1795, out);
    EXPECT_EQ(out, nullptr);
    const PositionRecord shortUsd(usd, -1800);
    MakeRemainderPosition(shortUsd, 1000, out);
    EXPECT_EQ(out, nullptr);
    // A holding: the contracts left.
    const PositionRecord holding(pair, market.ClassIndex("TQBR"), "SiZ6", "L01", "F1", -10, 4, 90, 1000, 1, 0);
    MakeRemainderPosition(holding, 6, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->QtyHeld, -4);
}

TEST_F(StockClosing, QuantityForAFraction) {
    AddSecurity("SBER", "Sberbank", 1, 100, "SMAL");
    market.securities[market.SecIndex("TQBR", "SBER")].row.lotSize = 100;
    struct Case {
        double qty, limit, fraction;
        bool special;
        int64_t units, result;
    } cases[] = {
        {250, 250, 0.3, false, 100, 100},
        {250, 250, 0.3, true, 100, 100},       // min(250, 100)
        {250, 250, 0.001, false, 100, 100},    // at least one lot when anything is asked
        {250, 250, 1, false, 200, 200},
        {250, 250, 1, true, 250, 200},         // the odd part stays in the units
        {-250, 100, 0.5, false, 100, 100},     // a short's fraction is of its closable part
        {-2500, 1000, 0.5, false, 500, 500},   // not of the whole position (1300)
        {250, 0, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        settings->SetUseSpecialLotsClass(kCloseMarketStock, c.special);
        SCOPED_TRACE(std::to_string(c.qty) + " of " + std::to_string(c.limit) + " x " + std::to_string(c.fraction));
        int64_t units = -1;
        EXPECT_EQ(QtyForFraction(RunSettings(), Security("SBER", c.qty, c.limit, 100),
                                 c.fraction, &units),
                  c.result);
        EXPECT_EQ(units, c.units);
    }
}

TEST_F(StockClosing, FractionOfACurrencyPositionStartsFromItsPriceDecimals) {
    market.AddClass("CETS_SU", "FX small lots", "F1");
    SimSecurity& pair = AddSecurity("USD000000TOD", "USD", 1, 90, "CETS_SU");
    pair.row.qtyScale = 3;
    strcpy(pair.row.faceCurrency, "USD");
    strcpy(pair.row.secondCurrency, "SUR");
    const int secIndex = market.SecIndex("CETS_SU", "USD000000TOD");
    const int classIndex = market.ClassIndex("CETS_SU");
    for (double qty : {1500.257, -1500.257}) {
        const PositionRecord usd(0, 0, qty, 5000, 90, 90, 0, secIndex, classIndex, 1, -1, "USD", "L01", "C1", "F1");
        std::vector<CLOSE_ORDER> orders;
        CLOSE_ORDER* main = nullptr;
        CLOSE_ORDER* small = nullptr;
        ClosePositionFraction(RunSettings(), usd, 1, nullptr, orders, &main, &small);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(main, nullptr);
        // Long: rounded half up at two decimals; short: toward zero.
        EXPECT_EQ(small->RawQty, qty > 0 ? 1500260 : 1500250);
    }
}

}  // namespace
