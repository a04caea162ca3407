// The dates, base price and rate-to-price shift of FX swaps over the simulated terminal: legs with and
// without dates, base prices from the host or from cross rates (and none at all), and the shift on the
// instrument's price grid on both sides of zero.
#include <gtest/gtest.h>

#include "host_test.h"
#include "rollover/common/fx_prices.h"

namespace {

struct DateCase {
    int date;
    bool valid;
};
class YmdDate : public testing::TestWithParam<DateCase> {};

TEST_P(YmdDate, KnowsTheLengthOfEachMonth) { EXPECT_EQ(IsValidYmdDate(GetParam().date), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(Dates, YmdDate,
                         testing::ValuesIn(std::vector<YmdDate::ParamType>{
                             DateCase{20240229, true}, DateCase{20230229, false},
                             DateCase{20240230, false}, DateCase{20240431, false},
                             DateCase{20240430, true}, DateCase{20241231, true},
                             DateCase{20241301, false}, DateCase{20240100, false}, DateCase{0, false},
                             DateCase{-20240101, false}}));

class FxSwap : public HostTest {
protected:
    void PrepareTest() override {
        market.AddClass("CETS", "Currency");
        sim.SetRecording(false);
    }
    // A USD/RUB swap with the given leg dates, price decimals and price step.
    int Swap(int first, int second, int decimals = 2, int step = 1) {
        SimSecurity& swap = market.AddCurrencySwap("CETS", "USD_TODTOM", "USD", "RUB", 1, first, second);
        swap.row.priceScale = static_cast<uint16_t>(decimals);
        swap.row.priceStep = step;
        return market.SecIndex("CETS", "USD_TODTOM");
    }
};

TEST_F(FxSwap, LegDatesComeFromTheLegsElseFromTheHostsParameters) {
    const int swap = Swap(20240304, 20240305);
    EXPECT_EQ(GetFxFirstSettleDate(swap), 20240304);
    EXPECT_EQ(GetFxSecondSettleDate(swap), 20240305);

    // Dates the legs give wrongly (or not at all) leave the parameters to answer.
    market.AddCurrencySwap("CETS", "EUR_TODTOM", "EUR", "RUB", 1, 20240230, 0);
    const int eur = market.SecIndex("CETS", "EUR_TODTOM");
    EXPECT_EQ(GetFxFirstSettleDate(eur), 0);
    EXPECT_EQ(GetFxSecondSettleDate(eur), 0);
    market.SetSecParamInt(eur, "settledate1", 20240304);
    market.SetSecParam(eur, "SETTLEDATE", 20240305);
    EXPECT_EQ(GetFxFirstSettleDate(eur), 20240304);
    EXPECT_EQ(GetFxSecondSettleDate(eur), 20240305);
}

TEST_F(FxSwap, BasePriceFromTheHostElseFromCrossRatesElseUnknown) {
    const int swap = Swap(20240304, 20240305);
    // Neither the host's base price nor a cross-rate class: unknown, not par.
    EXPECT_EQ(GetFxBasePrice(swap, "RUB"), 0);

    market.AddCrossRateClass("CROSS");
    market.SetCurrencyCrossRate("CROSS", "USD", 90);
    // Only one of the two currencies has a cross rate.
    EXPECT_EQ(GetFxBasePrice(swap, "RUB"), 0);
    // The rouble under another of its names.
    market.SetCurrencyCrossRate("CROSS", "SUR", 1);
    EXPECT_DOUBLE_EQ(GetFxBasePrice(swap, "RUB"), 90);
    EXPECT_DOUBLE_EQ(GetFxBasePrice(swap, "USD"), 1.0 / 90);

    // A cross rate of 0 is no rate.
    market.SetCurrencyCrossRate("CROSS", "USD", 0);
    EXPECT_EQ(GetFxBasePrice(swap, "RUB"), 0);

    market.SetSecParam(swap, "BASEPRICE", 91.5);
    EXPECT_DOUBLE_EQ(GetFxBasePrice(swap, "RUB"), 91.5);
}

TEST_F(FxSwap, RateShiftOverATermInOneYear) {
    const int swap = Swap(20230301, 20230331);
    market.SetSecParam(swap, "BASEPRICE", 100);
    // 100 x 10 % x 30 / 365 = 0.8219...
    EXPECT_DOUBLE_EQ(CalcRatePriceDelta(10, swap, "RUB"), 0.82);
    EXPECT_DOUBLE_EQ(CalcRatePriceDelta(-10, swap, "RUB"), -0.82);
    EXPECT_EQ(CalcRatePriceDelta(10, swap, nullptr), 0);
    EXPECT_EQ(CalcRatePriceDelta(10, 999, "RUB"), 0);
}

TEST_F(FxSwap, RateShiftAcrossTheYearEndCountsEveryDay) {
    // 30 December to 2 January: 2 days of 2024 (a leap year) and 1 of 2025.
    const int swap = Swap(20241230, 20250102, 6);
    market.SetSecParam(swap, "BASEPRICE", 100);
    EXPECT_NEAR(CalcRatePriceDelta(10, swap, "RUB"), 10 * (2.0 / 366 + 1.0 / 365), 1e-6);
}

TEST_F(FxSwap, RateShiftWithoutBasePriceOrDatesIsNone) {
    const int swap = Swap(20230301, 20230331);
    EXPECT_EQ(CalcRatePriceDelta(10, swap, "RUB"), 0);
    market.AddCurrencySwap("CETS", "EUR_TODTOM", "EUR", "RUB", 1, 20230301, 0);
    const int eur = market.SecIndex("CETS", "EUR_TODTOM");
    market.SetSecParam(eur, "BASEPRICE", 100);
    EXPECT_EQ(CalcRatePriceDelta(10, eur, "RUB"), 0);
}

struct RateStepCase {
    double ratePercent;  // over 365 days of 2023 at a base of 1: the scaled shift is the rate x 100
    int step;
    double shift;
};
class RateShiftStep : public FxSwap, public testing::WithParamInterface<RateStepCase> {};

// The nearest step on both sides of zero; a step below 1 is a step of 1.
TEST_P(RateShiftStep, GoesToTheNearestStep) {
    const int swap = Swap(20230101, 20240101, 2, GetParam().step);
    market.SetSecParam(swap, "BASEPRICE", 1);
    EXPECT_DOUBLE_EQ(CalcRatePriceDelta(GetParam().ratePercent, swap, "RUB"), GetParam().shift);
}

INSTANTIATE_TEST_SUITE_P(Steps, RateShiftStep,
                         testing::ValuesIn(std::vector<RateShiftStep::ParamType>{
                             RateStepCase{83, 5, 0.85}, RateStepCase{82, 5, 0.80}, RateStepCase{-83, 5, -0.85},
                             RateStepCase{-82, 5, -0.80}, RateStepCase{-85, 5, -0.85}, RateStepCase{80, 5, 0.80},
                             RateStepCase{83, 0, 0.83}, RateStepCase{-83, 0, -0.83}, RateStepCase{83, -5, 0.83}}));

}  // namespace
