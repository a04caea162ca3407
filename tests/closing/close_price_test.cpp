// The closing price of a security from the terminal's current parameters: the side's limit, the
// quote rules of the three price modes, the percent-of-face conversion and the spread with the
// price-step rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "closing/orders/close_price.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/position_record.h"
#include "host_test.h"
#include "settings/vantrel_settings.h"

namespace {

// Each test adds its own securities to the one class here and prices them directly. No event bus
// is needed, since nothing is sent.
class ClosePrice : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        market.AddClass("TQBR");
    }
    void FinishTest() override { settings.reset(); }

    // A security of the type with the price step in units of its decimals and the named parameters.
    int Security(int type, int64_t stepUnits, int decimals, const std::map<std::string, double>& params) {
        // The code is built from the number of securities so far, which keeps it unique within a
        // test. A parameter left out of the map stays unset, and several tests depend on that
        // being different from a parameter set to 0. The step is in units of the last decimal: 5
        // with 2 decimals is 0.05.
        SimSecurity& sec = market.AddSecurity("TQBR", "S" + std::to_string(market.securities.size()));
        sec.row.type = static_cast<uint16_t>(type);
        sec.row.priceStep = stepUnits;
        sec.row.priceScale = static_cast<uint16_t>(decimals);
        const int index = sec.row.ownIndex;
        for (const auto& p : params) market.SetSecParam(index, p.first, p.second);
        return index;
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(ClosePrice, AdjustRoundsOntoTheStepAwayFromTheClient) {
    // A purchase is rounded up to the step and a sale down, but the price is first rounded to the
    // security's decimals. That is why 100.024 with a step of 0.01 is bought at 100.02 and not
    // 100.03. With 4 decimals and a step of 7 units, 0.0015 is 15 units and goes up to 21, which
    // is 0.0021.
    struct Case {
        int64_t stepUnits;
        int decimals;
        int side;
        double price;
        double expected;
    } cases[] = {
        {5, 2, kCloseSideBuy, 100.02, 100.05},  {5, 2, kCloseSideSell, 100.02, 100.00},
        {5, 2, kCloseSideBuy, 100.05, 100.05},  {5, 2, kCloseSideSell, 100.05, 100.05},
        {1, 2, kCloseSideBuy, 100.024, 100.02}, {1, 2, kCloseSideSell, 100.026, 100.03},
        // 0.0003 x 10000 is 2.9999999999999996 in doubles: the grid must stay one of 3 units.
        {3, 4, kCloseSideBuy, 1.0001, 1.0002},  {3, 4, kCloseSideSell, 1.0001, 0.9999},
        {7, 4, kCloseSideBuy, 0.0015, 0.0021},  {25, 1, kCloseSideSell, 7.4, 5.0},
    };
    for (const Case& c : cases) {
        const int sec = Security(1, c.stepUnits, c.decimals, {});
        // No spread and no limit, so only the rounding is at work.
        const double price = AdjustClosePrice(sec, c.side, c.price, 0, nullptr);
        EXPECT_NEAR(price, c.expected, 1e-9) << c.stepUnits << "@" << c.decimals << " " << c.price;
        // Counted back in whole units, where the remainder by the step is exact; on the prices
        // themselves it would carry binary error.
        const double units = std::round(price * std::pow(10.0, c.decimals));
        EXPECT_EQ(std::fmod(units, static_cast<double>(c.stepUnits)), 0.0);
    }
    const int sec = Security(1, 5, 2, {});
    CLOSE_PRICE_LIMIT limit{true, 5};
    // The limit is a floor for a sale and a ceiling for a purchase: a price of 0 is lifted to 5
    // when selling and stays 0 when buying.
    EXPECT_DOUBLE_EQ(AdjustClosePrice(sec, kCloseSideSell, 0, 0.01, &limit), 5);
    EXPECT_DOUBLE_EQ(AdjustClosePrice(sec, kCloseSideBuy, 0, 0.01, &limit), 0);
    // The spread moves the price against the client, the limit bounds it.
    EXPECT_DOUBLE_EQ(AdjustClosePrice(sec, kCloseSideSell, 100, 0.01, nullptr), 99);
    EXPECT_DOUBLE_EQ(AdjustClosePrice(sec, kCloseSideBuy, 100, 0.01, nullptr), 101);
    // With a spread of 1 % the sale would go at 99 and the floor lifts it to 99.5; the purchase
    // would go at 101 and the ceiling of 100.5 cuts it.
    limit.value = 99.5;
    EXPECT_DOUBLE_EQ(AdjustClosePrice(sec, kCloseSideSell, 100, 0.01, &limit), 99.5);
    limit.value = 100.5;
    EXPECT_DOUBLE_EQ(AdjustClosePrice(sec, kCloseSideBuy, 100, 0.01, &limit), 100.5);
}

// Every adjusted price lies on the security's grid, on the client's unfavourable side of the price
// and less than one step away from it; a price on the grid stays.
TEST_F(ClosePrice, AdjustedPricesLieOnTheGridOfEveryStep) {
    const struct {
        double step;
        int decimals;
    } steps[] = {{0.0003, 4}, {0.0007, 4}, {0.01, 2}, {0.05, 2}, {0.5, 1}, {2.5, 1}};
    for (const auto& s : steps) {
        const double scale = std::pow(10.0, s.decimals);
        // Rounded and not truncated: the product for 0.0003 falls just under 3, and a cast would
        // make it 2.
        const int64_t stepUnits = std::llround(s.step * scale);
        const int sec = Security(1, stepUnits, s.decimals, {});
        for (int k : {1, 7, 333, 12345}) {
            // Prices at the security's decimals: on a grid point, and one unit after it and one unit
            // before the next where the step spans more than one unit.
            const double onGrid = k * stepUnits / scale;
            std::vector<double> prices = {onGrid};
            // For a step of one unit the neighbours are grid points themselves, so only the first
            // price is tried. For a step of 3 units and k = 7, the prices are 21, 22 and 23 units.
            if (stepUnits > 1) {
                prices.push_back((k * stepUnits + 1) / scale);
                prices.push_back((k * stepUnits + stepUnits - 1) / scale);
            }
            for (double price : prices) {
                for (int side : {kCloseSideBuy, kCloseSideSell}) {
                    SCOPED_TRACE(std::to_string(s.step) + " side " + std::to_string(side) + " price " +
                                 std::to_string(price));
                    const double adjusted = AdjustClosePrice(sec, side, price, 0, nullptr);
                    const double units = std::round(adjusted * scale);
                    // Checked before the remainder, because rounding to units would otherwise hide
                    // a price lying between two of them.
                    EXPECT_NEAR(adjusted * scale, units, 1e-6);
                    EXPECT_EQ(std::fmod(units, static_cast<double>(stepUnits)), 0.0);
                    if (side == kCloseSideBuy) {
                        EXPECT_GE(adjusted, price - 1e-9);
                    } else {
                        EXPECT_LE(adjusted, price + 1e-9);
                    }
                    // The farthest case is one unit past a grid point for a purchase: 22 units
                    // with a step of 3 go up to 24, two units away and still under a full step.
                    EXPECT_LT(std::fabs(adjusted - price), s.step - 1e-9);
                    // An exact comparison works here because the first price is a copy of onGrid
                    // and has not been recalculated.
                    if (price == onGrid) {
                        EXPECT_NEAR(adjusted, onGrid, 1e-9);
                    }
                }
            }
        }
    }
}

TEST_F(ClosePrice, ModesChooseFromQuotesAndFallBacks) {
    // Side 1 sells from the bid and side 0 buys from the offer. A bid of 10 gives 9.9 after the
    // spread, while a futures contract with no depth ignores the bid and, if the fall-back is on,
    // sells at the lower limit of 8 with no spread. Mode 1 falls back to the previous price; mode
    // 2 uses the closing price and ignores the previous one.
    struct Case {
        const char* name;
        int type;
        int side;
        int mode;
        bool fallback;
        bool useTheoretical;
        std::map<std::string, double> params;
        bool chosen;
        double price;  // a quote with the spread of 1 %; a limit or theoretical price without
    } cases[] = {
        {"futures without depth", 3, 1, 0, false, false, {{"BIDDEPTH", 0}, {"BID", 10}}, false, 0},
        {"futures without depth, limit", 3, 1, 0, true, false,
         {{"BIDDEPTH", 0}, {"BID", 10}, {"PRICEMIN", 8}, {"PRICEMAX", 12}}, true, 8},
        {"futures with depth", 3, 1, 0, false, false, {{"BIDDEPTH", 5}, {"BID", 10}}, true, 9.9},
        {"stock bid of 0", 1, 1, 0, false, false, {{"BID", 0}}, false, 0},
        {"stock offer", 1, 0, 0, false, false, {{"OFFER", 11}}, true, 11.11},
        {"futures limits 0: no fall-back", 3, 1, 0, true, false, {{"PRICEMIN", 0}, {"PRICEMAX", 0}}, false, 0},
        {"option theoretical inside", 4, 1, 0, true, true,
         {{"PRICEMIN", 90}, {"PRICEMAX", 110}, {"THEORPRICE", 95}}, true, 95},
        {"option theoretical outside", 4, 1, 0, true, true,
         {{"PRICEMIN", 90}, {"PRICEMAX", 110}, {"THEORPRICE", 85}}, true, 85},
        {"mode 1 previous price", 1, 1, 1, false, false, {{"BID", 0}, {"LAST", 0}, {"PREVPRICE", 101.5}}, true, 100.485},
        {"mode 2 closing price", 1, 0, 2, false, false, {{"OFFER", 0}, {"PREVPRICE", 5}, {"CLPRICE", 102}}, true, 103.02},
        {"mode 2 nothing", 1, 0, 2, false, false, {{"PREVPRICE", 5}}, false, 0},
        {"other mode keeps the price", 1, 1, 7, false, false, {}, true, 41.58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step is 0, so no grid is applied and 101.5 less 1 % stays 100.485 in spite of the 2
        // decimals.
        const int sec = Security(c.type, 0, 2, c.params);
        // The price goes in as well as out: the mode that is none of the three keeps this 42 and
        // only takes the spread off, giving 41.58.
        double price = 42;
        ASSERT_EQ(ChooseClosePrice(sec, c.type, c.side, c.mode, c.fallback, c.useTheoretical, false, 0.01, price),
                  c.chosen);
        // On failure only the return value is checked, not what is left in the price.
        if (c.chosen) {
            EXPECT_NEAR(price, c.price, 1e-9);
        }
    }
}

TEST_F(ClosePrice, PercentOfFaceValueBecomesMoney) {
    const int sec = Security(2, 0, 2, {{"BID", 98.5}});
    SimSecurity& bond = market.securities[sec];
    // The bid is a percentage of the face value: 98.5 % of 1000 is 985. The accrued interest is
    // 123 with one decimal, 12.3, and the sum is the 997.3 expected.
    bond.row.faceValue = 1000;
    bond.row.accruedInterest = 123;
    bond.row.accruedScale = 1;
    double price = 0;
    ASSERT_TRUE(ChooseClosePrice(sec, 2, kCloseSideSell, 0, false, false, true, 0, price));
    EXPECT_NEAR(price, 997.3, 1e-9);
}

// The exchange's limits of such a bond are in percent as well: the converted price is clamped to the
// limit converted the same way.
TEST_F(ClosePrice, PercentOfFaceLimitsBecomeMoneyBeforeTheClamp) {
    // A limit of 99 becomes 990 + 12.3 = 1002.3, which is above the bid's 997.3, so the sale is
    // lifted to it. For a purchase, a limit of 98 becomes 992.3 and pulls 997.3 down. Comparing
    // the money price with the raw 99 or 98 would give wrong results on both sides.
    struct Case {
        const char* name;
        int side;
        bool fallback;
        std::map<std::string, double> params;
        double price;  // face 1000, accrued interest 12.3
    } cases[] = {
        {"sell below the lower limit", kCloseSideSell, false, {{"BID", 98.5}, {"PRICEMIN", 99}}, 1002.3},
        {"sell above the lower limit", kCloseSideSell, false, {{"BID", 98.5}, {"PRICEMIN", 98}}, 997.3},
        {"buy above the upper limit", kCloseSideBuy, false, {{"OFFER", 98.5}, {"PRICEMAX", 98}}, 992.3},
        {"buy below the upper limit", kCloseSideBuy, false, {{"OFFER", 98.5}, {"PRICEMAX", 99}}, 997.3},
        {"sell at the limit for want of a bid", kCloseSideSell, true, {{"PRICEMIN", 99}}, 1002.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sec = Security(2, 0, 2, c.params);
        SimSecurity& bond = market.securities[sec];
        bond.row.faceValue = 1000;
        bond.row.accruedInterest = 123;
        bond.row.accruedScale = 1;
        // With a lot of one bond the lot value equals the price, so both checks can use the same
        // expected number.
        bond.row.lotSize = 1;
        double price = 0;
        CLOSE_PRICE_LIMIT limit;
        ASSERT_TRUE(ChooseClosePrice(sec, 2, c.side, 0, c.fallback, false, true, 0, price, &limit));
        EXPECT_NEAR(price, c.price, 1e-9);
        // The lot value of a position priced from the same quote follows the same limit.
        const double quote = c.params.count("BID") ? c.params.at("BID") : c.params.count("OFFER") ? c.params.at("OFFER") : 0;
        // The case without a bid has no quote to value a position from, so it ends with the price
        // check.
        if (quote == 0) continue;
        // The sign of the quantity picks the side: a long is valued as a sale against the lower
        // limit, a short as a purchase against the upper one.
        const PositionRecord position(0, 0, c.side == kCloseSideSell ? 10 : -10, 10, quote, 0, 0, 1, sec, -1, "B",
                                      "A", "C", "F");
        EXPECT_NEAR(CalcPositionLotValue(CLOSING_RUN_SETTINGS(), position), c.price, 1e-9);
    }
}

TEST_F(ClosePrice, LimitsOfFuturesAndOptions) {
    // A lower limit of 12 above an upper limit of 10 makes the pair unusable, so neither is
    // applied.
    const int crossed = Security(3, 0, 2, {{"PRICEMIN", 12}, {"PRICEMAX", 10}});
    EXPECT_FALSE(GetClosePriceLimit(crossed, kCloseSideSell, 0).present);
    // With one limit missing the other still works: the sale has its floor of 9 and the purchase
    // has no ceiling.
    const int oneMissing = Security(3, 0, 2, {{"PRICEMIN", 9}});
    EXPECT_TRUE(GetClosePriceLimit(oneMissing, kCloseSideSell, 0).present);
    EXPECT_FALSE(GetClosePriceLimit(oneMissing, kCloseSideBuy, 0).present);
    // For a stock a limit of 0 is a real limit, present with the value 0. The futures case above
    // with both limits at 0 gets no price from them.
    const int stock = Security(1, 0, 2, {{"PRICEMAX", 0}});
    const CLOSE_PRICE_LIMIT zero = GetClosePriceLimit(stock, kCloseSideBuy, 1);
    EXPECT_TRUE(zero.present);
    EXPECT_EQ(zero.value, 0);
    // The theoretical price of 120 lies outside 90 to 110, so the option has no limit. This
    // matches the case above where an option is sold at its theoretical 85, under the lower limit
    // of 90.
    const int option = Security(4, 0, 2, {{"PRICEMIN", 90}, {"PRICEMAX", 110}, {"THEORPRICE", 120}});
    EXPECT_FALSE(GetClosePriceLimit(option, kCloseSideBuy, 4).present);
}

}  // namespace
