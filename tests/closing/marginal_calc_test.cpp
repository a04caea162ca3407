// The host's marginal calculation through the simulated terminal's margin model: planned values of
// orders, deficits and close values, failures told from zeros, and the planned-trade callback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/position_record.h"
#include "closing_fixture.h"
#include "closing/quantity/marginal_calc.h"
#include "closing/quantity/quantity_search.h"
#include "../model/model_fixture.h"
#include "notice_recorder.h"

namespace {

// Checks margin figures planned for a client's closing orders against a simulated host whose
// results can be worked out by hand. A test builds orders, and the calculation lends them to the
// host through a handle; the host pulls them back one at a time through a callback, and the
// results are read from its margin row. Setup gives a fresh account with one leveraged holding, so
// expected numbers start from the same state in every test. Teardown counts host rows and assets,
// so a leak fails the test that caused it, and handles must therefore end inside the test body.
class MarginalCalcTest : public ModelTest, protected closing_test::OwnStore<> {
protected:
    void PrepareTest() override {
        ModelTest::PrepareTest();
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        // 100 SBER at 100 (lots of 10) bought with 8000 of debt: V 2000, A 5000, B 2500, gross 18000.
        store = closing_test::PrepareStockMarket(market);
        SimSecurity& sber = market.AddSecurity("TQBR", "SBER");
        sber.row.lotSize = 10;
        // The type decides how the callback states a price: with type 1 it goes out in hundredths,
        // 101.5 as 10150, while type 2 leaves it at 101.5.
        sber.row.type = 1;
        market.SetSecParam(market.SecIndex("TQBR", "SBER"), "LAST", 100);
        market.AddClient("F1", "C1");
        SetClientTypes("F1", "C1", "", 0, 0, 1);
        market.AddMoneyPosition("F1", "C1", "", "SUR", 0, -8000);
        market.AddDepoPosition("F1", "C1", "L01", "SBER", 0, 100).classCode = "TQBR";
        // On a holding worth 100 x 100 = 10000, the 0.5 gives the initial margin of 5000 and the
        // 0.25 the minimal margin of 2500. Changing either shifts the expected values throughout
        // the tests.
        market.discounts.AddDiscount({"F1", "C1", "SBER", 0, 0.5, 0.6, 0.25, 0.3, 0});
    }
    void FinishTest() override {
        // Every host row and asset made during a test was given back exactly once.
        EXPECT_EQ(market.LiveMarginalRows(), 0);
        EXPECT_EQ(market.LiveMarginalAssets(), 0);
        EXPECT_EQ(market.marginal.releaseErrors, 0);
        // The store is given up before the base fixture ends its part, the reverse of the order in
        // which PrepareTest set them up.
        store.reset();
        ModelTest::FinishTest();
    }

    // Gives a new margin row that carries the client's keys but none of the stored values a test
    // may need; DeficitAndCloseValue sets those itself.
    std::unique_ptr<CVantrel_MarginRow> Row() { return std::make_unique<CVantrel_MarginRow>("F1", "C1", "", 0, -1); }

    // Builds a market stock order for the fixture's client. The quantity is in pieces and the
    // divisor turns it into lots, so 30 with a divisor of 10 is 3 lots. Being static, it reaches
    // the market through the simulator's instance instead of the fixture's member.
    static CLOSE_ORDER Order(const char* sec, bool sell, int64_t rawQty, int divisor, double price) {
        CLOSE_ORDER order(kCloseMarketStock, 0);
        order.SetFirmCode("F1");
        order.SetClientCode("C1");
        order.SetClassCode("TQBR");
        order.SetSecCode(sec);
        order.SetAccount("L01");
        order.Sell = sell ? 1 : 0;
        order.RawQty = rawQty;
        order.QtyDivisor = divisor;
        order.Price = price;
        order.SecIndex = HostSim::Instance().Market().SecIndex("TQBR", sec);
        return order;
    }
};

// The four numbers stand in the order of the requests that the test makes. The level is 100 x V /
// gross, where gross adds the value held to the size of the debt: 100 x 2000 / (10000 + 8000) =
// 11.11 with no orders.
struct PlannedCase {
    const char* name;
    std::vector<CLOSE_ORDER> orders;
    double assets, initial, minimal, level;
};

// Each expectation follows from moving money and pieces by the orders and valuing what is held at
// the quote of 100. Buying 2 lots makes the debt 10000 and the holding 12000: V stays 2000, A is
// 6000, B is 3000 and gross is 22000. An order's own price changes the money alone, which is why
// the cheap sale loses 300 of V.
TEST_F(MarginalCalcTest, PlannedValuesFollowTheOrders) {
    const PlannedCase cases[] = {
        {"no orders", {}, 2000, 5000, 2500, 100.0 * 2000 / 18000},
        // 3 lots = 30 pieces sold at 100: money -5000, 70 held
        {"sell 3 lots", {Order("SBER", true, 30, 10, 100)}, 2000, 3500, 1750, 100.0 * 2000 / 12000},
        // sold below the quote: 3000 of value for 2700 of money
        {"sell 3 lots cheap", {Order("SBER", true, 30, 10, 90)}, 1700, 3500, 1750, 100.0 * 1700 / 12300},
        // nothing held and no debt: no exposure, the infinity marker
        {"sell everything", {Order("SBER", true, 100, 10, 100)}, 2000, 0, 0, kHostInfinity},
        {"buy 2 lots", {Order("SBER", false, 20, 10, 100)}, 2000, 6000, 3000, 100.0 * 2000 / 22000},
        {"sell 3, buy 1", {Order("SBER", true, 30, 10, 100), Order("SBER", false, 10, 10, 100)}, 2000, 4000, 2000,
         100.0 * 2000 / 14000},
    };
    for (const PlannedCase& c : cases) {
        auto row = Row();
        // Status 9 and value 7 are starting marks. A request that the calculation skipped would
        // keep them and fail the checks below, where zeros could pass for a good status.
        MARGINAL_PARAM_REQUEST requests[4] = {{MARGINAL_ASSETS, 9, {7}}, {MARGINAL_START_MARGIN, 9, {7}},
                                              {MARGINAL_MIN_MARGIN, 9, {7}}, {MARGINAL_MARGIN, 9, {7}}};
        ASSERT_TRUE(
            CalcPlannedMarginValuesByOrders(*row, nullptr, RunSettings(), c.orders, requests, 4))
            << c.name;
        for (const auto& item : requests) EXPECT_EQ(item.status, 0) << c.name << " id " << item.id;
        EXPECT_NEAR(requests[0].value.number, c.assets, 1e-6) << c.name;
        EXPECT_NEAR(requests[1].value.number, c.initial, 1e-6) << c.name;
        EXPECT_NEAR(requests[2].value.number, c.minimal, 1e-6) << c.name;
        // The tolerance is relative because the levels run from about 9 up to the infinity marker,
        // and one fixed margin would not suit both ends.
        EXPECT_NEAR(requests[3].value.number, c.level, c.level * 1e-12) << c.name;
    }
    // Six cases make six host rows and six releases: one calculation takes one host row for itself
    // and gives it back.
    EXPECT_EQ(sim.CountCalls(host_entry::YMCreateMarginalRow), 6);
    EXPECT_EQ(sim.CountCalls(host_entry::YMReleaseMarginalRow), 6);
}

// Follows two orders from the list to the host. The host learns the count first and then pulls
// each trade by index, so the pulled trades must come in list order with pieces turned into lots:
// 30 / 10 = 3 sold, 20 / 10 = 2 bought.
TEST_F(MarginalCalcTest, HostPullsEveryPlannedTradeAsTheCallbackFillsIt) {
    auto row = Row();
    std::vector<CLOSE_ORDER> orders = {Order("SBER", true, 30, 10, 101.5), Order("SBER", false, 20, 10, 99)};
    MARGINAL_PARAM_REQUEST request = {MARGINAL_ASSETS, 0, {0}};
    CLOSE_RUN_OPTIONS options;
    options.CancelActiveOrders = true;
    ASSERT_TRUE(
        CalcPlannedMarginValuesByOrders(*row, &options, RunSettings(), orders, &request, 1));
    const auto calls = sim.CallsTo(host_entry::VEMO_YMCalcMarginalRowEx2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, "F1|C1|SUR||0|1|trades 2");
    // The simulated market still holds its record of the row after the calculation has handed it
    // back, so the pulled trades can be read here.
    const auto& pulled = market.marginalRows.back()->pulledTrades;
    ASSERT_EQ(pulled.size(), 2u);
    EXPECT_EQ(pulled[0].lots, 3);
    EXPECT_EQ(pulled[0].operation, 'S');
    EXPECT_DOUBLE_EQ(pulled[0].price, 10150);
    EXPECT_STREQ(pulled[0].secCode, "SBER");
    EXPECT_STREQ(pulled[0].classCode, "TQBR");
    EXPECT_STREQ(pulled[0].tradeAccount, "L01");
    EXPECT_EQ(pulled[0].kind, kCloseMarketStock);
    EXPECT_EQ(pulled[1].operation, 'B');
    EXPECT_EQ(pulled[1].lots, 2);
}

// The flag is 1 when active orders are to be left out. A run that keeps its active orders follows
// the client's setting, but a run that cancels them gives 1 even while the setting, still true
// from the step before, says to count them.
TEST_F(MarginalCalcTest, ActiveOrdersFlagFollowsTheRunAndTheClientsSettings) {
    auto row = Row();
    CLOSE_RUN_OPTIONS keep;
    // Index 1 is the settings entry that applies to this client. RunSettings() is called again
    // after each change so that the new value reaches the check.
    settings->SetConsiderActiveOrders(1, false);
    EXPECT_EQ(ExcludeActiveOrdersFlag(*row, &keep, RunSettings()), 1);
    settings->SetConsiderActiveOrders(1, true);
    EXPECT_EQ(ExcludeActiveOrdersFlag(*row, &keep, RunSettings()), 0);
    CLOSE_RUN_OPTIONS cancel;
    cancel.CancelActiveOrders = true;
    EXPECT_EQ(ExcludeActiveOrdersFlag(*row, &cancel, RunSettings()), 1);
}

// The deficit is the margin raised by the reserve percentage, less V. After the sale A is 3500, so
// a reserve of 10 gives 3500 x 1.1 - 2000 = 1850. A surplus comes back as a negative number and is
// not cut to zero: the qualified client of type 5 gets 1750 - 2000 = -250.
TEST_F(MarginalCalcTest, DeficitAndCloseValue) {
    const std::vector<CLOSE_ORDER> sale = {Order("SBER", true, 30, 10, 100)};
    struct Case {
        const char* name;
        double reserve;
        bool qualifiedType5;
        double deficit;
    };
    const Case cases[] = {
        {"reserve 0", 0, false, 3500 - 2000},
        {"reserve 10", 10, false, 3500 * 1.1 - 2000},
        {"reserve -100 counts as 0", -100, false, 3500 - 2000},
        {"qualified client of type 5 by the minimal margin", 0, true, 1750 - 2000},
    };
    for (const Case& c : cases) {
        auto row = Row();
        if (c.qualifiedType5) {
            row->SetClientType(5);
            row->SetQualifiedClient(true);
        }
        CLOSE_POS_RULE rule;
        rule.Reserve = c.reserve;
        double deficit = -1;
        ASSERT_TRUE(CalcPlannedMarginDeficit(*row, rule, nullptr, RunSettings(), sale, deficit))
            << c.name;
        EXPECT_NEAR(deficit, c.deficit, 1e-6) << c.name;
    }

    // Without orders: the stored values, without the host.
    auto row = Row();
    // These stored values differ on purpose from the host's 2000 and 5000. The stored ones give
    // 1000 x 1.1 - 900 = 200, whereas a host calculation would give 5000 x 1.1 - 2000 = 3500, so
    // the source of the answer shows in the number.
    row->SetSpotAssets(900);
    row->SetSpotStartMargin(1000);
    row->SetSpotFundsLevel(1.25);
    sim.ClearCalls();
    CLOSE_POS_RULE rule;
    rule.Reserve = 10;
    double value = 0;
    ASSERT_TRUE(CalcPlannedMarginDeficit(*row, rule, nullptr, RunSettings(), {}, value));
    EXPECT_DOUBLE_EQ(value, 200);
    // This switch turns the close value from a deficit into a funds level. The reserve of 10 is
    // still set but has no effect on the level, which comes back as the stored 1.25.
    rule.UpToTargetFundsLevel = 1;
    ASSERT_TRUE(CalcPlannedCloseValue(*row, rule, nullptr, RunSettings(), {}, value));
    EXPECT_DOUBLE_EQ(value, 1.25);
    EXPECT_EQ(sim.CountCalls(host_entry::YMCreateMarginalRow), 0);
    // With orders: the planned funds level V / A.
    ASSERT_TRUE(CalcPlannedCloseValue(*row, rule, nullptr, RunSettings(), sale, value));
    EXPECT_NEAR(value, 2000.0 / 3500, 1e-9);
    // With the switch off again the close value equals the planned deficit, reserve included:
    // 1850.
    rule.UpToTargetFundsLevel = 0;
    ASSERT_TRUE(CalcPlannedCloseValue(*row, rule, nullptr, RunSettings(), sale, value));
    EXPECT_NEAR(value, 3500 * 1.1 - 2000, 1e-6);
}

// A failed calculation must return false and leave the caller's number alone, since a zero would
// read as a client with no deficit.
TEST_F(MarginalCalcTest, FailuresAreNotZeros) {
    const std::vector<CLOSE_ORDER> sale = {Order("SBER", true, 30, 10, 100)};
    struct Case {
        const char* name;
        std::function<void(HostMarket&)> script;
        std::vector<CLOSE_ORDER> orders;
        // Tells where a case stops. A zero divisor is refused after the host row is made but
        // before the host calculates, while an unknown security comes to light during the
        // calculation itself.
        bool reachesCalculation;
    };
    // The left-out case drops two values because the two calls below need different ones: the
    // deficit reads the initial margin and the close value reads the funds level.
    const Case cases[] = {
        {"row refused", [](HostMarket& m) { m.marginal.refuseRows = true; }, sale, false},
        {"calculation failed", [](HostMarket& m) { m.marginal.failCalculations = true; }, sale, true},
        {"read failed", [](HostMarket& m) { m.marginal.readError = kYmParamRowNotFound; }, sale, true},
        {"value left out", [](HostMarket& m) { m.marginal.missingParams = {MARGINAL_START_MARGIN, MARGINAL_FUNDS_LEVEL}; },
         sale, true},
        {"unknown security", [](HostMarket&) {}, {Order("GAZP", true, 30, 10, 100)}, true},
        {"quantity divisor 0", [](HostMarket&) {}, {Order("SBER", true, 30, 0, 100)}, false},
    };
    for (const Case& c : cases) {
        // A fresh script clears the failure set by the case before; otherwise the later cases
        // would fail for the wrong reason.
        market.marginal = SimMarginalScript();
        c.script(market);
        sim.ClearCalls();
        auto row = Row();
        CLOSE_POS_RULE rule;
        // An unlikely number shared by both calls, so a write by either one is caught by the
        // single check after them.
        double value = 12345;
        EXPECT_FALSE(
            CalcPlannedMarginDeficit(*row, rule, nullptr, RunSettings(), c.orders, value))
            << c.name;
        rule.UpToTargetFundsLevel = 1;
        EXPECT_FALSE(CalcPlannedCloseValue(*row, rule, nullptr, RunSettings(), c.orders, value))
            << c.name;
        EXPECT_EQ(value, 12345) << c.name;
        EXPECT_EQ(sim.CountCalls(host_entry::VEMO_YMCalcMarginalRowEx2) > 0, c.reachesCalculation) << c.name;
        // A refused row is never handed back; a made one is handed back once per calculation.
        EXPECT_EQ(sim.CountCalls(host_entry::YMReleaseMarginalRow), market.marginal.refuseRows ? 0 : 2) << c.name;
    }
    market.marginal = SimMarginalScript();
}

// A search asks for the level many times, so the handle keeps one host row for its whole life and
// reuses it. The inner block ends that life before the release is counted.
TEST_F(MarginalCalcTest, PlannedLevelAsksTheHostOncePerStepOnOneRow) {
    auto row = Row();
    CLOSE_RUN_OPTIONS options;
    const std::vector<CLOSE_ORDER> noOrders;
    {
        MarginalCalcHandle handle(*row, store.get());
        double level = 0;
        // No orders: the host is asked with an empty list.
        ASSERT_TRUE(handle.CalcMarginLevelByOrders(options, RunSettings(), noOrders, level));
        EXPECT_NEAR(level, 100.0 * 2000 / 18000, 1e-9);
        EXPECT_TRUE(handle.GetOrders().empty());
        market.marginal.failCalculations = true;
        // A failed step must leave the earlier level in place, here 77. The failed request still
        // counts as a calculation, which makes two on the one row.
        level = 77;
        EXPECT_FALSE(handle.CalcMarginLevelByOrders(options, RunSettings(), noOrders, level));
        EXPECT_EQ(level, 77);
        EXPECT_EQ(sim.CountCalls(host_entry::YMCreateMarginalRow), 1);
        EXPECT_EQ(sim.CountCalls(host_entry::VEMO_YMCalcMarginalRowEx2), 2);
    }
    EXPECT_EQ(sim.CountCalls(host_entry::YMReleaseMarginalRow), 1);
}

TEST_F(MarginalCalcTest, DerivativesOnlyClientGetsItsRowByFirmAndClient) {
    SetClientTypes("F1", "C2", "", 0, 2, 1);
    // Creating the handle is enough to request the host row; no calculation is needed to see which
    // of the two host calls was chosen.
    CVantrel_MarginRow row("F1", "C2", "", 0, -1);
    { MarginalCalcHandle handle(row, store.get()); }
    EXPECT_EQ(sim.CountCalls(host_entry::YMCreateMarginalRowFut), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::YMCreateMarginalRow), 0);
}

TEST_F(MarginalCalcTest, AssetResultsAreReadForTheCaller) {
    auto row = Row();
    MarginalCalcHandle handle(*row, store.get());
    // The order goes straight into the handle's own list, from which the callback serves it when
    // the handle is passed to the host as user data.
    handle.GetOrders().push_back(Order("SBER", true, 30, 10, 100));
    const int sec = market.SecIndex("TQBR", "SBER");
    void* asset = CallHost<host_entry::VEMO_YMCreateMarginalActv>(handle.GetHostRow(), market.ClassIndex("TQBR"), sec, 1);
    ASSERT_NE(asset, nullptr);
    const bool calculated = CallHost<host_entry::VEMO_YMCalcMarginalActvEx>(handle.GetHostRow(), asset, 0.0, 0, 0, 0, 1, &YMGetPlannedClientTradeEx,
                                          static_cast<void*>(&handle)) != 0;
    MARGINAL_PARAM_REQUEST requests[2] = {{MARGINAL_ACTV_SELL, 0, {0}}, {MARGINAL_ACTV_SCALE, 0, {0}}};
    // Both results are whole numbers and are read through integer64, not number. The first is in
    // pieces: 100 held less 30 sold leaves 70.
    ASSERT_TRUE(GetCalcMarginalResults(handle, "test", asset, calculated, requests, 2));
    // 7 lots (70 pieces) held after the planned sale; free 2000 - 3500 < 0 sells nothing short.
    EXPECT_EQ(requests[0].value.integer64, 70);
    EXPECT_EQ(requests[1].value.integer64, 0);
    // With the calculated flag false the reader reports failure, although the asset still carries
    // the results of the good calculation above.
    EXPECT_FALSE(GetCalcMarginalResults(handle, "test", asset, false, requests, 2));
    // The asset was made by a direct host call, so the test must release it itself, and does so
    // while the handle's row still exists.
    CallHost<host_entry::VEMO_YMReleaseMarginalActv>(asset);
}

// Drives the callback directly, without a host calculation. It returns 1 when it has filled the
// trade and 0 when it refuses.
TEST_F(MarginalCalcTest, CallbackRefusalsAndFill) {
    auto row = Row();
    MarginalCalcHandle handle(*row, store.get());
    CLOSE_ORDER order = Order("SBER", true, 30, 10, 101.5);
    order.PriceDecimals = 1;
    handle.GetOrders().push_back(order);

    PLANNED_TRADE trade{};
    trade.version = kPlannedTradeVersion;
    // The 42 is a mark that shows later whether the callback wrote the kind.
    trade.kind = 42;
    // With one order in the list only index 0 is valid. Both sides of the range are refused
    // without a message and without touching the lots.
    EXPECT_EQ(YMGetPlannedClientTradeEx(-1, &trade, &handle), 0);
    EXPECT_EQ(YMGetPlannedClientTradeEx(1, &trade, &handle), 0);
    EXPECT_EQ(trade.lots, 0);

    // Without a handle there is nowhere to remember that the error was told, so two calls give two
    // messages.
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, &trade, nullptr), 0);
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, &trade, nullptr), 0);
    ASSERT_EQ(sim.MessageWindow().size(), 2u);  // every time
    EXPECT_EQ(sim.MessageWindow()[0].text, "Error in callback \"YMGetPlannedClientTradeEx\": pUserData(nullptr)");
    EXPECT_EQ(sim.MessageWindow()[0].kind, 3);
    EXPECT_EQ(sim.MessageWindow()[0].label, "Closing");

    PLANNED_TRADE old{};
    // The version must match exactly before the trade is filled. The null trade after it is
    // refused as well but adds no message, because this handle has already reported once.
    old.version = 20180101;
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, &old, &handle), 0);
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, nullptr, &handle), 0);
    // Once per handle, in the message window: the host waits inside its calculation, so no box.
    ASSERT_EQ(sim.MessageWindow().size(), 3u);
    EXPECT_EQ(sim.MessageWindow()[2].text,
              "Error in callback \"YMGetPlannedClientTradeEx\": ymTrade version(20180101 instead of 20190606)");
    EXPECT_EQ(sim.MessageWindow()[2].kind, 3);
    EXPECT_EQ(sim.MessageWindow()[2].label, "Closing");
    EXPECT_TRUE(sim.MessageBoxes().empty());

    ASSERT_EQ(YMGetPlannedClientTradeEx(0, &trade, &handle), 1);
    EXPECT_EQ(trade.lots, 3);
    EXPECT_EQ(trade.operation, 'S');
    EXPECT_DOUBLE_EQ(trade.price, 10150);  // type 1: in hundredths
    EXPECT_EQ(trade.kind, kCloseMarketStock);

    // The callback looks up the security's type and the order's fields at each call, so changes
    // made between calls show in the next trade.
    market.securities[market.SecIndex("TQBR", "SBER")].row.type = 2;
    handle.GetOrders()[0].MarketCode = 7;
    trade.kind = 42;
    ASSERT_EQ(YMGetPlannedClientTradeEx(0, &trade, &handle), 1);
    EXPECT_DOUBLE_EQ(trade.price, 101.5);
    EXPECT_EQ(trade.kind, 42);  // kinds beyond 4 are the host's

    // A zero divisor cannot give a number of lots. The refusal comes before the lots are written,
    // so the -1 set below survives.
    handle.GetOrders()[0].QtyDivisor = 0;
    trade.lots = -1;
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, &trade, &handle), 0);
    EXPECT_EQ(trade.lots, -1);
}

TEST_F(MarginalCalcTest, CallbackErrorsAreNoticesThatNeverWaitInABox) {
    auto row = Row();
    MarginalCalcHandle handle(*row, store.get());
    handle.GetOrders().push_back(Order("SBER", true, 30, 10, 101.5));
    // While the recorder exists it receives the notices in place of the message window, which is
    // why no ShowMessage call is expected at the end.
    NoticeRecorder notices;
    sim.ClearCalls();
    PLANNED_TRADE old{};
    old.version = 20180101;
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, &old, nullptr), 0);
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, &old, &handle), 0);
    EXPECT_EQ(YMGetPlannedClientTradeEx(0, nullptr, &handle), 0);  // told once per handle
    const std::vector<NoticeRecorder::Line> lines = notices.Taken();
    // Three refusals give two notices. The one without a handle does not use up the handle's
    // single report, so the wrong version is still told and only the null trade after it stays
    // silent.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Error in callback \"YMGetPlannedClientTradeEx\": pUserData(nullptr)");
    EXPECT_EQ(lines[1].text,
              "Error in callback \"YMGetPlannedClientTradeEx\": ymTrade version(20180101 instead of 20190606)");
    for (const NoticeRecorder::Line& line : lines) {
        EXPECT_EQ(line.kind, kNoticeError);
        EXPECT_EQ(line.label, "Closing");
    }
    EXPECT_TRUE(sim.MessageBoxes().empty());
    EXPECT_EQ(sim.CountCalls(host_entry::MessageBox), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::ShowMessage), 0);
}

TEST_F(MarginalCalcTest, NamesOrdersAndCopies) {
    // A known id gives its name and an unknown one its number as text, so a message can be built
    // for any id. Having no name does not settle the value's kind: 41 counts as an integer while
    // asset parameter 5 does not.
    EXPECT_EQ(MarginalParamName(57), "MARGINAL_FUNDS_LEVEL");
    EXPECT_EQ(MarginalParamName(41), "41");
    EXPECT_TRUE(IsMarginalParamInteger(41));
    EXPECT_FALSE(IsMarginalParamInteger(81));
    EXPECT_EQ(MarginalActvParamName(5), "5");
    EXPECT_FALSE(IsMarginalActvParamInteger(5));
    EXPECT_TRUE(IsMarginalActvParamInteger(29));
    EXPECT_EQ(YmParamErrorName(-7), "-7");
    EXPECT_EQ(YmParamErrorName(-4), "PLUGIN_YMPARAM_ERROR_SEC_NOT_FOUND");

    const CLOSE_ORDER a = Order("SBER", true, 30, 10, 100);
    CLOSE_ORDER b = Order("SBER", true, 40, 10, 100);
    b.SecIndex = 5;
    // Lists are the same when they have equal length and matching orders in the same sequence.
    // Putting orders into these lists copies them, and copies get new numbers, so the comparison
    // cannot depend on Number.
    EXPECT_TRUE(SamePlannedOrders({a, b}, {a, b}));
    EXPECT_FALSE(SamePlannedOrders({a, b}, {b, a}));
    EXPECT_FALSE(SamePlannedOrders({a}, {a, b}));

    // The orders copied above have already drawn numbers, so the counter is reset to make the
    // expected 0, 1 and 2 hold.
    CLOSE_ORDER::ResetNumbers();
    CLOSE_ORDER first;
    CLOSE_ORDER copy1(first);
    CLOSE_ORDER copy2 = first;
    EXPECT_EQ(first.Number, 0);
    EXPECT_EQ(copy1.Number, 1);
    EXPECT_EQ(copy2.Number, 2);
    // Copy construction draws a new number, but assigning an order to itself keeps the one it has.
    copy2 = copy2;
    EXPECT_EQ(copy2.Number, 2);
    // Sixteen characters are cut to the twelve that fit, and the text stays terminated.
    copy1.SetSecCode("ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(copy1.SecCode, "ABCDEFGHIJKL");
    // A new order starts with a divisor of 1, as zero would be refused, and with -1 as the index
    // for no security chosen yet.
    EXPECT_EQ(first.QtyDivisor, 1);
    EXPECT_EQ(first.SecIndex, -1);
}

}  // namespace
