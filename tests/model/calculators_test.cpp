// The what-if calculators against hand-computed cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "host_test.h"
#include "model/calculators.h"

namespace {

constexpr double kInf = DBL_MAX;  // the simulated terminal's infinity marker

class CalculatorTest : public HostTest {
protected:
    void PrepareTest() override { UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US); }

    // Runs the solve and answers the text it was refused with, or "" when it answered.
    static std::string Refusal(const std::function<void()>& solve) {
        try {
            solve();
        } catch (const invalid_calc_exception& e) {
            return e.what();
        }
        return "";
    }
};

struct MarginCase {
    double m, p, x, price, dL, dS;
    bool longsFree;
    double expected;
};

TEST_F(CalculatorTest, MarginAfterChangeFollowsTheSideOfThePosition) {
    const MarginCase cases[] = {
        {100, 10, -5, 2, 0.5, 0.8, false, 95},   // a long shrinks
        {100, 10, 5, 2, 0.5, 0.8, false, 105},   // a long grows
        {100, -10, 5, 2, 0.5, 0.8, false, 92},   // a short shrinks
        {100, -10, -5, 2, 0.5, 0.8, false, 108}, // a short grows
        {100, -10, 15, 2, 0.5, 0.8, false, 89},  // short to long: -16 + 5
        {100, 10, -15, 2, 0.5, 0.8, false, 98},  // long to short: -10 + 8
        {100, 10, -15, 2, 0.5, 0.8, true, 108},  // long to short, longs carry nothing
        {100, 10, 5, 2, 0.5, 0.8, true, 100},    // a free long grows
        {100, 0, 10, 10, 0.5, 0.5, false, 150},  // from nothing
    };
    for (const MarginCase& c : cases) {
        EXPECT_DOUBLE_EQ(CalcMarginAfterChange(c.m, c.p, c.x, c.price, c.dL, c.dS, c.longsFree), c.expected)
            << "P " << c.p << " x " << c.x << " free " << c.longsFree;
    }
}

TEST_F(CalculatorTest, RoundingSignAndBetween) {
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(2.49), 2);
    EXPECT_EQ(Sign(0.0), 0);
    EXPECT_EQ(Sign(-1e-12), -1);
    EXPECT_EQ(Sign(-0.0), 0);
    EXPECT_EQ(Sign(std::nan("")), -1);
    EXPECT_EQ(Sign(std::numeric_limits<double>::infinity()), 1);
    EXPECT_TRUE(IsBetween(5, 7, 3));
    EXPECT_TRUE(IsBetween(3 - 1e-9, 3, 7));
    EXPECT_FALSE(IsBetween(8, 3, 7));
}

struct SecurityCase {
    const char* name;
    int mode;
    double p, v, a, b, price, iL, mL, iS, mS;
    double x;  // applied
    double v2, a2, b2;
};

TEST_F(CalculatorTest, SecurityApplyMovesValueAndMargins) {
    const SecurityCase cases[] = {
        {"deposit 10 at 10", 0, 0, 1000, 0, 0, 10, 0.5, 0.25, 0.5, 0.25, 10, 1100, 50, 25},
        {"buy 10 at 10", 1, 0, 1000, 0, 0, 10, 0.5, 0.25, 0.5, 0.25, 10, 1000, 50, 25},
        // 20 long sold to 10 short: A - 20*10*0.5 + 10*10*0.8, B - 20*10*0.25 + 10*10*0.4
        {"sell past zero", 1, 20, 1000, 100, 60, 10, 0.5, 0.25, 0.8, 0.4, -30, 1000, 80, 50},
        // a non-margin security sold short: the initial margin becomes the infinity marker
        {"non-margin short", 1, 5, 1000, 0, 0, 10, 1.0, 1.0, kInf, 1.0, -10, 1050, kInf, 50},
        {"nothing", 0, 3, 1000, 7, 5, 10, 0.5, 0.25, 0.5, 0.25, 0, 1000, 7, 5},
    };
    for (const SecurityCase& c : cases) {
        MarginalCalculator calc(false);
        calc.SetPrice(c.price);
        calc.SetPosition(c.p);
        calc.Init(c.mode, c.v, c.a, c.b, c.iL, c.mL, c.iS, c.mS, 0);
        calc.Apply(c.x);
        EXPECT_DOUBLE_EQ(calc.GetPortfolioValue(), c.v2) << c.name;
        EXPECT_DOUBLE_EQ(calc.GetInitialMargin(), c.a2) << c.name;
        EXPECT_DOUBLE_EQ(calc.GetMinimalMargin(), c.b2) << c.name;
        EXPECT_DOUBLE_EQ(calc.GetPosition(), c.p) << c.name;
    }
}

TEST_F(CalculatorTest, SecuritySolveReachesTheTargetOrRefusesWithoutChange) {
    MarginalCalculator calc(false);
    calc.SetPrice(10);
    calc.Init(0, 1000, 0, 0, 0.5, 0.25, 0.5, 0.25, 0);
    EXPECT_EQ(calc.Solve(1000), 0);  // already the free value
    EXPECT_DOUBLE_EQ(calc.Solve(1050), 10);  // 50 / (1 - 0.5) / 10
    EXPECT_DOUBLE_EQ(calc.GetPortfolioValue(), 1100);
    EXPECT_DOUBLE_EQ(calc.GetFree(), 1050);

    struct Refused {
        const char* name;
        int mode;
        double p, price, iL, iS;
        int flags;
        double target;
        const char* text;
    };
    const Refused refused[] = {
        {"non-margin, more free from a long", 0, 5, 10, 1.0, kInf, 0, 1100, "Can not calculate because of unallowable shorts"},
        {"short not allowed by flags", 1, -5, 10, 0.5, 0.5, 8, 1100, "Can not calculate because of unallowable shorts"},
        {"zero price", 0, 0, 0, 0.5, 0.5, 0, 1100,
         "The price or cross rate of the instrument is zero. Planned values can't be calculated."},
        {"full discount divides by 1 - dL = 0", 0, 0, 10, 1.0, 0.5, 0, 1100, "Planned values can't be calculated."},
        {"selling more than held", 1, 5, 10, 0.5, 0.5, 0, 1100, "Planned values can't be calculated."},
    };
    for (const Refused& r : refused) {
        MarginalCalculator c(false);
        c.SetPrice(r.price);
        c.SetPosition(r.p);
        c.Init(r.mode, 1000, 0, 0, r.iL, 0.25, r.iS, 0.25, r.flags);
        EXPECT_EQ(Refusal([&] { c.Solve(r.target); }), r.text) << r.name;
        EXPECT_DOUBLE_EQ(c.GetPortfolioValue(), 1000) << r.name;
        EXPECT_DOUBLE_EQ(c.GetInitialMargin(), 0) << r.name;
    }
}

TEST_F(CalculatorTest, MoneyChangesOnlyThePortfolioValue) {
    MoneyMarginalCalculator calc(2);
    calc.SetValues(1000, 300, 100);
    calc.SetPosition(500);
    calc.Apply(50);
    EXPECT_DOUBLE_EQ(calc.GetPortfolioValue(), 1100);
    EXPECT_DOUBLE_EQ(calc.GetInitialMargin(), 300);
    EXPECT_DOUBLE_EQ(calc.GetPosition(), 500);
    EXPECT_DOUBLE_EQ(calc.Solve(901), 50.5);  // (901 - 800) / 2, not rounded
    EXPECT_DOUBLE_EQ(calc.GetFree(), 901);

    MoneyMarginalCalculator noRate(0);
    noRate.SetValues(1000, 0, 0);
    EXPECT_NE(Refusal([&] { noRate.Solve(1200); }), "");
    EXPECT_DOUBLE_EQ(noRate.GetPortfolioValue(), 1000);
}

TEST_F(CalculatorTest, CurrencyBuySell) {
    // Long 100 valued at 90, bought and sold at 90: selling 50 frees half the margins.
    CurrencyBuySellCalculator sell(100, 10000, 900, 450, 90, 90, 0.1, 0.05, 0.2, 0.1);
    sell.Apply(-50);
    EXPECT_DOUBLE_EQ(sell.GetPortfolioValue(), 10000);
    EXPECT_DOUBLE_EQ(sell.GetInitialMargin(), 450);
    EXPECT_DOUBLE_EQ(sell.GetMinimalMargin(), 225);

    // Sold at 120 while worth 90: every unit sold raises the free value by 39 while long and by 12 once
    // short, so 4500 more takes 100 + 50 units.
    CurrencyBuySellCalculator past(100, 10000, 900, 450, 120, 90, 0.1, 0.05, 0.2, 0.1);
    EXPECT_DOUBLE_EQ(past.Solve(9100 + 4500), -150);
    EXPECT_DOUBLE_EQ(past.GetPortfolioValue(), 14500);
    EXPECT_DOUBLE_EQ(past.GetInitialMargin(), 900);
    EXPECT_DOUBLE_EQ(past.GetMinimalMargin(), 450);

    // Sold at 100: going short costs free value, so a target beyond what closing the long gives has no
    // answer.
    CurrencyBuySellCalculator beyond(100, 10000, 900, 450, 100, 90, 0.1, 0.05, 0.2, 0.1);
    EXPECT_EQ(Refusal([&] { beyond.Solve(9100 + 2000); }), "Planned values can't be calculated.");
    EXPECT_DOUBLE_EQ(beyond.GetPortfolioValue(), 10000);
    EXPECT_DOUBLE_EQ(beyond.Solve(9100 + 19 * 20), -20);

    CurrencyBuySellCalculator noPrice(100, 10000, 900, 450, 0, 90, 0.1, 0.05, 0.2, 0.1);
    EXPECT_EQ(Refusal([&] { noPrice.Solve(9500); }),
              "The price or cross rate of the instrument is zero. Planned values can't be calculated.");
    CurrencyBuySellCalculator noRate(100, 10000, 900, 450, 90, 0, 0.1, 0.05, 0.2, 0.1);
    EXPECT_NE(Refusal([&] { noRate.Solve(9500); }), "");
}

struct ClosedToZeroCase {
    const char* name;
    double p;
    bool solve;
    double input;  // the change applied, or the target free value solved for
    double x, a, b;
};

// A currency position bought or sold back exactly to zero gives back the margins of the side it was on,
// so a flat position carries nothing of it.
TEST_F(CalculatorTest, CurrencyClosedToZeroReleasesItsOwnSide) {
    // Valued and traded at 100; discounts long 0.2 / 0.1, short 0.3 / 0.15; V 10000, A 2000, B 1000.
    const ClosedToZeroCase cases[] = {
        {"short bought back", -20, false, 20, 20, 1400, 700},
        {"long sold out", 20, false, -20, -20, 1600, 800},
        {"short solved to zero", -20, true, 8600, 20, 1400, 700},
        {"long solved to zero", 20, true, 8400, -20, 1600, 800},
    };
    for (const ClosedToZeroCase& c : cases) {
        CurrencyBuySellCalculator calc(c.p, 10000, 2000, 1000, 100, 100, 0.2, 0.1, 0.3, 0.15);
        double x = c.input;
        if (c.solve) {
            x = calc.Solve(c.input);
        } else {
            calc.Apply(c.input);
        }
        EXPECT_DOUBLE_EQ(x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(calc.GetPortfolioValue(), 10000) << c.name;
        EXPECT_DOUBLE_EQ(calc.GetInitialMargin(), c.a) << c.name;
        EXPECT_DOUBLE_EQ(calc.GetMinimalMargin(), c.b) << c.name;
        if (c.solve) {
            EXPECT_DOUBLE_EQ(calc.GetFree(), c.input) << c.name;
        }
    }
}

TEST_F(CalculatorTest, RussianTexts) {
    UseLanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    MarginalCalculator calc(false);
    calc.Init(0, 1000, 0, 0, 0.5, 0.25, 0.5, 0.25, 0);
    EXPECT_EQ(Refusal([&] { calc.Solve(1100); }),
              "Цена или кросс-курс инструмента равны нулю. Плановые значения не могут быть рассчитаны.");
}

}  // namespace
