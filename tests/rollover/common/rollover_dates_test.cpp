// The rollover's calendar: working days, the split of a REPO term by year (every year it spans with
// its own length), the settle dates settle codes name, and the price, rate and decimals helpers.
#include <gtest/gtest.h>

#include <string>

#include "framework/support/dates.h"
#include "rollover/common/rollover_dates.h"

namespace {

struct WorkingDayCase {
    int date;
    int next;
};
class NextWorkingDayOf : public testing::TestWithParam<WorkingDayCase> {};

TEST_P(NextWorkingDayOf, SkipsTheWeekendAndNeverGivesTheDateItself) {
    EXPECT_EQ(NextWorkingDay(GetParam().date), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Days, NextWorkingDayOf,
                         testing::ValuesIn(std::vector<NextWorkingDayOf::ParamType>{
                             WorkingDayCase{20240311, 20240312},    // Monday
                             WorkingDayCase{20240315, 20240318},    // Friday
                             WorkingDayCase{20240316, 20240318},    // Saturday
                             WorkingDayCase{20240317, 20240318},    // Sunday
                             WorkingDayCase{20241231, 20250101},    // across the year end
                             WorkingDayCase{20240228, 20240229}}));  // a leap day

TEST(RolloverDates, LeapYearsAndWeekends) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_TRUE(IsWeekendDate(20240316));
    EXPECT_FALSE(IsWeekendDate(20240315));
}

struct TermCase {
    int from;
    int days;
    int toYearEnd;
    int fromYearStart;
    double years;
};
class RepoTermSplit : public testing::TestWithParam<TermCase> {};

// The parts add up to the term: 20 December to 10 January is 21 days, 12 in December (to the new
// year) and 9 in January; terms over two year ends count the whole year between.
TEST_P(RepoTermSplit, PartsAddUpToTheTerm) {
    const TermCase& c = GetParam();
    const int to = AddDaysToDate(c.from, c.days);
    EXPECT_EQ(DaysToYearEnd(c.from, to), c.toYearEnd);
    EXPECT_EQ(DaysFromYearStart(c.from, to), c.fromYearStart);
    EXPECT_NEAR(RepoYearFraction(c.from, to), c.years, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, RepoTermSplit,
    testing::ValuesIn(std::vector<RepoTermSplit::ParamType>{
        TermCase{20231220, 21, 12, 9, 12.0 / 365 + 9.0 / 366},    // into a leap year
        TermCase{20241220, 21, 12, 9, 12.0 / 366 + 9.0 / 365},    // out of a leap year
        TermCase{20240301, 7, 7, 0, 7.0 / 366},                   // within one year
        TermCase{20231220, 400, 12, 22, 12.0 / 365 + 1 + 22.0 / 365},
        TermCase{20231220, 800, 12, 57, 12.0 / 365 + 2 + 57.0 / 365},
        TermCase{20241231, 1, 1, 0, 1.0 / 366}}));

struct SettleCodeCase {
    const char* code;
    bool known;
    int date;
};
class SettleCodeDate : public testing::TestWithParam<SettleCodeCase> {};

TEST_P(SettleCodeDate, NamesTheTradeDatePlusItsDays) {
    int date = 0;
    EXPECT_EQ(SettleDateOfCode(GetParam().code, 20241227, &date), GetParam().known);
    if (GetParam().known) {
        EXPECT_EQ(date, GetParam().date);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, SettleCodeDate,
                         testing::ValuesIn(std::vector<SettleCodeDate::ParamType>{
                             SettleCodeCase{"T0", true, 20241227}, SettleCodeCase{"B0", true, 20241227},
                             SettleCodeCase{"B01", true, 20241228}, SettleCodeCase{"B03", true, 20241230},
                             SettleCodeCase{"B30", true, 20250126}, SettleCodeCase{"Y1", false, 0},
                             SettleCodeCase{"T1", false, 0}, SettleCodeCase{"R07", false, 0},
                             SettleCodeCase{"B", false, 0}, SettleCodeCase{"B0X", false, 0}}));

TEST(RolloverNumbers, PricesRatesAndDecimals) {
    EXPECT_DOUBLE_EQ(PriceFromRate(98.5, 1000, 12.5, 2), 997.5);
    EXPECT_DOUBLE_EQ(PriceFromRate(98.5, 1000, 12.5, 1), 98.5);
    EXPECT_DOUBLE_EQ(PriceFromRate(98.5, 1000, 12.5, 6), 0);
    EXPECT_DOUBLE_EQ(RateFromPrice(997.5, 1000, 12.5, 2), 98.5);
    EXPECT_DOUBLE_EQ(RateFromPrice(997.5, 0, 12.5, 2), 0);
    EXPECT_EQ(CountDecimals(12.5, 4), 1);
    EXPECT_EQ(CountDecimals(3.0, 4), 0);
    EXPECT_EQ(CountDecimals(0.0001, 4), 4);
    EXPECT_EQ(CountDecimals(100, 4), 0);
    EXPECT_EQ(CountDecimals(12.125, 4), 3);
}

}  // namespace
