// Quantities brought to whole units and whole lots: each rounding's direction and the tolerance it
// forgives, at exact multiples, a hair on either side of a boundary, zero, negative quantities, a lot
// that is not one and values that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/lots.h"

namespace {

constexpr double kLotsInf = std::numeric_limits<double>::infinity();
constexpr double kLotsNaN = std::numeric_limits<double>::quiet_NaN();

// Whole units of one value by each rounding: down and up forgive kLotTolerance, the half goes up
// within it; the cut is toward zero; the nearest takes no tolerance and sends a half away from zero.
struct UnitsCase {
    const char* name;
    double value;
    double down, up, halfUp;
    int64_t cut, nearest;
};
class UnitsOf : public testing::TestWithParam<UnitsCase> {};

TEST_P(UnitsOf, EachRoundingKeepsItsDirectionAndTolerance) {
    const UnitsCase& c = GetParam();
    EXPECT_EQ(UnitsDown(c.value), c.down);
    EXPECT_EQ(UnitsUp(c.value), c.up);
    EXPECT_EQ(UnitsHalfUp(c.value), c.halfUp);
    EXPECT_EQ(UnitsCut(c.value), c.cut);
    EXPECT_EQ(NearestUnits(c.value), c.nearest);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UnitsOf,
    testing::ValuesIn(std::vector<UnitsCase>{
        UnitsCase{"ExactMultiple", 3, 3, 3, 3, 3, 3},
        UnitsCase{"Zero", 0, 0, 0, 0, 0, 0},
        // 0.3 x 10 is 2.9999999999999996 and 1.15 x 100 is 114.99999999999999: whole on paper.
        UnitsCase{"ProductJustUnder", 0.3 * 10, 3, 3, 3, 3, 3},
        UnitsCase{"TypedJustUnder", 1.15 * 100, 115, 115, 115, 115, 115},
        UnitsCase{"HairUnderWithinTolerance", 3 - 5e-9, 3, 3, 3, 3, 3},
        UnitsCase{"HairUnderBeyondTolerance", 3 - 2e-8, 2, 3, 3, 2, 3},
        UnitsCase{"HairOverWithinTolerance", 3 + 5e-9, 3, 3, 3, 3, 3},
        UnitsCase{"HairOverBeyondTolerance", 3 + 2e-8, 3, 4, 3, 3, 3},
        UnitsCase{"Fraction", 2.7, 2, 3, 3, 2, 3},
        UnitsCase{"Half", 2.5, 2, 3, 3, 2, 3},
        UnitsCase{"HairUnderAHalf", 2.5 - 5e-9, 2, 3, 3, 2, 2},
        UnitsCase{"HairUnderAHalfBeyondTolerance", 2.5 - 2e-8, 2, 3, 2, 2, 2},
        UnitsCase{"Negative", -2.7, -3, -2, -3, -2, -3},
        UnitsCase{"NegativeHalf", -2.5, -3, -2, -2, -2, -3},
        UnitsCase{"NegativeHairOverAWhole", -3 + 5e-9, -3, -3, -3, -2, -3}}),
    [](const testing::TestParamInfo<UnitsCase>& info) { return std::string(info.param.name); });

TEST(Units, TheWiderTolerancesAreTheCallersOwn) {
    // A quantity limit scaled to raw units forgives 1e-7; whole lots counted by a division 1e-9.
    EXPECT_EQ(UnitsDown(3 - 5e-8, kScaledQtyTolerance), 3);
    EXPECT_EQ(UnitsDown(3 - 5e-8), 2);
    EXPECT_EQ(UnitsDown(3 - 2e-7, kScaledQtyTolerance), 2);
    EXPECT_EQ(UnitsDown(3 - 5e-10, kLotCountTolerance), 3);
    EXPECT_EQ(UnitsDown(3 - 5e-9, kLotCountTolerance), 2);
    EXPECT_EQ(UnitsDown(0.3 / 0.1, kLotCountTolerance), 3);
}

TEST(Units, NotFiniteStaysNotFinite) {
    EXPECT_TRUE(std::isnan(UnitsDown(kLotsNaN)));
    EXPECT_TRUE(std::isnan(UnitsUp(kLotsNaN)));
    EXPECT_TRUE(std::isnan(UnitsHalfUp(kLotsNaN)));
    EXPECT_EQ(UnitsDown(kLotsInf), kLotsInf);
    EXPECT_EQ(UnitsUp(-kLotsInf), -kLotsInf);
    EXPECT_EQ(UnitsHalfUp(kLotsInf), kLotsInf);
}

// Counts computed from values on a decimal grid: a product or quotient that is whole on paper stays
// whole however the doubles fall; anything else is cut toward zero, or raised away from it.
struct WholeCase {
    const char* name;
    double value;
    int64_t down, up;
};
class WholeUnitsOf : public testing::TestWithParam<WholeCase> {};

TEST_P(WholeUnitsOf, WholeOnPaperStaysWhole) {
    const WholeCase& c = GetParam();
    EXPECT_EQ(WholeUnits(c.value), c.down) << c.value;
    EXPECT_EQ(WholeUnitsUp(c.value), c.up) << c.value;
    EXPECT_EQ(WholeUnits(-c.value), -c.down) << -c.value;
    EXPECT_EQ(WholeUnitsUp(-c.value), -c.up) << -c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, WholeUnitsOf,
    testing::ValuesIn(std::vector<WholeUnitsOf::ParamType>{
        WholeCase{"Price029TimesHundred", 0.29 * 100, 29, 29},
        WholeCase{"Price057TimesHundred", 0.57 * 100, 57, 57},
        WholeCase{"Price115TimesHundred", 1.15 * 100, 115, 115},
        WholeCase{"Price201TimesHundred", 2.01 * 100, 201, 201},
        WholeCase{"FourDecimals", 0.0003 * 10000, 3, 3},
        WholeCase{"DebtOverPrice", 0.3 / 0.1, 3, 3},
        WholeCase{"ValueOverUnit", 29 / 0.29, 100, 100},
        WholeCase{"Fraction", 2.5, 2, 3},
        WholeCase{"JustAboveAWhole", 7.000001, 7, 8},
        WholeCase{"BelowOne", 0.999, 0, 1},
        WholeCase{"LargeMoney", 1234567.89 * 100, 123456789, 123456789},
        WholeCase{"Zero", 0, 0, 0},
        WholeCase{"OutsideSixtyFourBits", 1e19, 0, 0},
        WholeCase{"Infinite", kLotsInf, 0, 0},
        WholeCase{"NotANumber", kLotsNaN, 0, 0}}),
    [](const testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

// Whole lots of a quantity: an exact non-zero multiple stays whatever the flag; anything else goes down
// to a multiple, not below 0, and the flag adds a lot.
struct LotCase {
    int64_t quantity;
    int32_t lot;
    bool addLot;
    int64_t result;
};

TEST(RoundQtyToLot, DownOrUpToWholeLots) {
    const LotCase cases[] = {
        {10, 5, true, 10}, {10, 5, false, 10}, {12, 5, true, 15}, {12, 5, false, 10}, {14, 5, false, 10},
        {11, 5, true, 15}, {0, 5, true, 5}, {0, 5, false, 0}, {-3, 5, false, 0}, {-3, 5, true, 5},
        {-10, 5, true, -10}, {-12, 5, false, 0}, {7, 1, false, 7}, {7, 1, true, 7},
        // An instrument without a lot size: nothing can be ordered.
        {12, 0, true, 0}, {12, 0, false, 0}, {0, 0, true, 0}, {12, -1, false, 0},
        // At the top of the range the extra lot no longer fits: the largest whole number of lots.
        {INT64_MAX, 10, true, INT64_MAX - 7}, {INT64_MAX, 10, false, INT64_MAX - 7},
        {INT64_MAX - 20, 10, true, INT64_MAX - 17}, {INT64_MAX - 7, 10, true, INT64_MAX - 7},
        {INT64_MAX, INT32_MAX, true, INT64_MAX / INT32_MAX * INT32_MAX}, {INT64_MAX, 1, true, INT64_MAX},
        {INT64_MIN, 10, true, 10}};
    for (const LotCase& c : cases) {
        EXPECT_EQ(RoundQtyToLot(c.quantity, c.lot, c.addLot), c.result)
            << c.quantity << " " << c.lot << " " << c.addLot;
    }
}

}  // namespace
