// Numeric rules that decide order quantities, prices and margin levels, and numbers written and read
// with the regional separators.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/support/numbers.h"
#include "regional_fixture.h"

namespace {

TEST(Pow10, IsExactUpToTwentyAndGivesFractionsBelowZero) {
    double expected = 1;
    // Powers of ten up to 10^22 have an exact double, so the running product carries no rounding
    // error and EXPECT_EQ may demand full equality.
    for (int n = 0; n <= 20; ++n, expected *= 10) EXPECT_EQ(Pow10(n), expected) << n;
    // Above twenty and below zero only closeness is demanded: 0.001 has no exact binary form.
    EXPECT_DOUBLE_EQ(Pow10(22), 1e22);
    EXPECT_DOUBLE_EQ(Pow10(-3), 0.001);
}

// ----- comparisons --------------------------------------------------------------------------------

struct CompareCase {
    double a, b;
    bool equal, greater, less, greaterEq, lessEq;
};

class PlainComparison : public testing::TestWithParam<CompareCase> {};

// Numbers within the tolerance are equal, and then neither is greater nor less, whichever side the
// small difference is on. GreaterEq and LessEq are both true in that case.
TEST_P(PlainComparison, UsesTheAbsoluteTolerance) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(DoubleEqual(c.a, c.b), c.equal);
    EXPECT_EQ(DoubleGreater(c.a, c.b), c.greater);
    EXPECT_EQ(DoubleLess(c.a, c.b), c.less);
    EXPECT_EQ(DoubleGreaterEq(c.a, c.b), c.greaterEq);
    EXPECT_EQ(DoubleLessEq(c.a, c.b), c.lessEq);
}

// A difference of 5e-9 still counts as equal, one of 2e-8 does not, so the tolerance lies between
// them.
INSTANTIATE_TEST_SUITE_P(Values, PlainComparison,
                         testing::ValuesIn(std::vector<PlainComparison::ParamType>{
                             CompareCase{1.0, 1.0 + 5e-9, true, false, false, true, true},
                             CompareCase{1.0 + 5e-9, 1.0, true, false, false, true, true},
                             CompareCase{1.0, 1.00000002, false, false, true, false, true},
                             CompareCase{2.0, 1.0, false, true, false, true, false},
                             CompareCase{-1e-9, 0.0, true, false, false, true, true}}));

struct PrecCompareCase {
    double a, b;
    // Sets both the tolerance and the place to which the numbers are rounded; with 2 decimals the
    // tolerance is 0.001.
    uint16_t decimals;
    bool equal, greater, less, greaterEq, lessEq;
};

class ComparisonAtDecimals : public testing::TestWithParam<PrecCompareCase> {};

// The five answers do not exclude each other as usual. For 1.004 and 1.0 at two decimals the
// difference is above 0.001, so they are not equal, yet both round to 1.00, so neither is greater.
// A caller must not take "not equal" to mean greater or less.
TEST_P(ComparisonAtDecimals, EqualWithinATenthOfTheLastDecimalElseRoundedHalfUp) {
    const PrecCompareCase& c = GetParam();
    EXPECT_EQ(DoubleEqualPrec(c.a, c.b, c.decimals), c.equal);
    EXPECT_EQ(DoubleGreaterPrec(c.a, c.b, c.decimals), c.greater);
    EXPECT_EQ(DoubleLessPrec(c.a, c.b, c.decimals), c.less);
    EXPECT_EQ(DoubleGreaterEqPrec(c.a, c.b, c.decimals), c.greaterEq);
    EXPECT_EQ(DoubleLessEqPrec(c.a, c.b, c.decimals), c.lessEq);
}

// Rounding here is half up even at zero decimals: 2.4 becomes 2 and 2.6 becomes 3, hence less.
// RoundPrec would take both down to 2, so the two cannot replace each other.
INSTANTIATE_TEST_SUITE_P(
    Values, ComparisonAtDecimals,
    testing::ValuesIn(std::vector<ComparisonAtDecimals::ParamType>{
        // The difference is the tolerance itself: not equal, yet both round to 1.00.
        PrecCompareCase{1.001, 1.0, 2, false, false, false, true, true},
        PrecCompareCase{1000000.001, 1000000.0, 2, false, false, false, true, true},
        PrecCompareCase{1.0009, 1.0, 2, true, false, false, true, true},
        PrecCompareCase{1.006, 1.0, 2, false, true, false, true, false},
        PrecCompareCase{1.004, 1.0, 2, false, false, false, true, true},
        // A margin level of 0.995 reaches the threshold 1.00; 0.994 does not.
        PrecCompareCase{0.995, 1.0, 2, false, false, false, true, true},
        PrecCompareCase{0.994, 1.0, 2, false, false, true, false, true},
        PrecCompareCase{-1.006, -1.0, 2, false, false, true, false, true},
        PrecCompareCase{35.0, 35.0, 2, true, false, false, true, true},
        // Positions at eight decimals: equal strictly within 1e-9.
        PrecCompareCase{1.0000000009, 1.0, 8, true, false, false, true, true},
        PrecCompareCase{1.000000001, 1.0, 8, false, false, false, true, true},
        PrecCompareCase{1.000000004, 1.0, 8, false, false, false, true, true},
        PrecCompareCase{1.000000006, 1.0, 8, false, true, false, true, false},
        PrecCompareCase{123456789.12345678, 123456789.12345678, 8, true, false, false, true, true},
        PrecCompareCase{2.4, 2.6, 0, false, false, true, false, true}}));

// Wider than the plain comparison: 5e-8 is still equal here, while DoubleEqual already tells 2e-8
// apart. A difference of 2e-7 is too much for both.
TEST(DoubleEqualLoose, ToleratesLessThanATenMillionth) {
    EXPECT_TRUE(DoubleEqualLoose(1.0, 1.00000005));
    EXPECT_FALSE(DoubleEqualLoose(1.0, 1.0000002));
}

// ----- rounding -----------------------------------------------------------------------------------

struct RoundCase {
    // Shared by the RoundPrec and CeilPrec cases, which read the fields in the same way.
    double x;
    uint16_t decimals;
    double expected;
};

class RoundPrecCase : public testing::TestWithParam<RoundCase> {};

// Zero decimals is a special case: 2.7 gives 2 and -3.25 gives -4, toward minus infinity. With one
// decimal or more the nearest value is taken, so 0.27 becomes 0.3.
TEST_P(RoundPrecCase, FloorsAtZeroDecimalsAndRoundsHalfUpOtherwise) {
    const RoundCase& c = GetParam();
    EXPECT_DOUBLE_EQ(RoundPrec(c.x, c.decimals), c.expected);
}

// Flooring has a tolerance, so 2.9999999999 counts as 3 and not as 2. Likewise 0.995 must reach
// 1.0, although its binary form lies slightly below the half.
INSTANTIATE_TEST_SUITE_P(Values, RoundPrecCase,
                         testing::ValuesIn(std::vector<RoundPrecCase::ParamType>{
                             RoundCase{2.7, 0, 2}, RoundCase{0.27, 1, 0.3}, RoundCase{2.9999999999, 0, 3},
                             RoundCase{-3.25, 0, -4}, RoundCase{0.995, 2, 1.0},
                             RoundCase{1500.257, 2, 1500.26}, RoundCase{-0.27, 1, -0.3},
                             RoundCase{1234.5678, 2, 1234.57},
                             // Ten decimals: the scale no longer fits 32 bits.
                             RoundCase{1.00000000006, 10, 1.0000000001}}));

class CeilPrecCase : public testing::TestWithParam<RoundCase> {};

// Without the tolerance, binary noise would raise a value by a whole last unit. 1.2300004 is
// 123.00004 hundredths and stays 1.23, while 1.231 is 123.1 hundredths and goes up to 1.24.
TEST_P(CeilPrecCase, CeilsWithATolerance) {
    const RoundCase& c = GetParam();
    EXPECT_DOUBLE_EQ(CeilPrec(c.x, c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, CeilPrecCase,
                         testing::ValuesIn(std::vector<CeilPrecCase::ParamType>{
                             RoundCase{1.231, 2, 1.24}, RoundCase{1.2300004, 2, 1.23},
                             RoundCase{3.00000001, 0, 3}, RoundCase{3.1, 0, 4}, RoundCase{-2.5, 0, -2},
                             // A short position is cut toward zero.
                             RoundCase{-1500.257, 2, -1500.25},
                             RoundCase{1.00000000006, 10, 1.0000000001}}));

struct StepCase {
    double x;
    int16_t decimals;
    // Counted in units of the last decimal: with 2 decimals a step of 5 means 0.05, and with -2
    // decimals a step of 1 means 100.
    int64_t step;
    int mode;
    double expected;
};

class RoundToStepCase : public testing::TestWithParam<StepCase> {};

// With a step of 0.05 the value 1.234 lies between 1.20 and 1.25: down gives the first, up and
// nearest give the second. A value already on a step, such as 1.2, stays there even when rounding
// up.
TEST_P(RoundToStepCase, BringsTheValueToAWholeStep) {
    const StepCase& c = GetParam();
    EXPECT_DOUBLE_EQ(RoundToStep(c.x, c.decimals, c.step, c.mode), c.expected);
}

// Down and up follow the number line and not the size, so -1.234 goes down to -1.25 and up to
// -1.2. An exact half behaves differently by step: 15 with a step of 10 gives 10, but 2.5 with a
// step of 1 gives 3. Mode 3 gives 0, where nearest would give 10.
INSTANTIATE_TEST_SUITE_P(Values, RoundToStepCase,
                         testing::ValuesIn(std::vector<RoundToStepCase::ParamType>{
                             StepCase{1.234, 2, 5, kRoundStepDown, 1.2},
                             StepCase{1.234, 2, 5, kRoundStepUp, 1.25},
                             StepCase{1.234, 2, 5, kRoundStepNearest, 1.25},
                             StepCase{-1.234, 2, 5, kRoundStepDown, -1.25},
                             StepCase{-1.234, 2, 5, kRoundStepUp, -1.2},
                             StepCase{-1.234, 2, 5, kRoundStepNearest, -1.25},
                             // An exact half step goes toward zero.
                             StepCase{15, 0, 10, kRoundStepNearest, 10},
                             StepCase{-15, 0, 10, kRoundStepNearest, -10},
                             StepCase{16, 0, 10, kRoundStepNearest, 20},
                             StepCase{1.2, 2, 5, kRoundStepUp, 1.2},
                             StepCase{2.5, 0, 1, kRoundStepNearest, 3},
                             // Steps of hundreds through negative decimals.
                             StepCase{1234, -2, 1, kRoundStepDown, 1200},
                             StepCase{1234, -2, 1, kRoundStepUp, 1300},
                             StepCase{0, 2, 5, kRoundStepUp, 0},
                             StepCase{7, 0, 10, 3, 0}}));

// ----- fixed-point text ---------------------------------------------------------------------------

struct FixedCase {
    double x;
    uint16_t decimals;
    const char* text;
};

class FormatDoubleFixedCase : public testing::TestWithParam<FixedCase> {};

// A result that rounds to zero loses its minus: -0.001 gives "0.00". FormatFilterNumber keeps the
// sign, so the texts of the two are not interchangeable.
TEST_P(FormatDoubleFixedCase, WritesRoundedHalfAwayFromZero) {
    const FixedCase& c = GetParam();
    char buffer[80];
    FormatDoubleFixed(c.x, c.decimals, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text);
}

// 3000000000.25 and -9000000000000.5 do not fit 32 bits before the point, and both are exact
// halves, rounded away from zero to .3 and to ...001.
INSTANTIATE_TEST_SUITE_P(Values, FormatDoubleFixedCase,
                         testing::ValuesIn(std::vector<FormatDoubleFixedCase::ParamType>{
                             FixedCase{0.05, 2, "0.05"}, FixedCase{7, 3, "7.000"}, FixedCase{-2.5, 0, "-3"},
                             FixedCase{12.345, 1, "12.3"}, FixedCase{2.5, 0, "3"},
                             FixedCase{-0.001, 2, "0.00"}, FixedCase{-0.05, 2, "-0.05"},
                             FixedCase{3000000000.25, 1, "3000000000.3"},
                             FixedCase{-9000000000000.5, 0, "-9000000000001"},
                             FixedCase{1e20, 2, "100000000000000000000.00"}}));

TEST(FormatDoubleFixed, LongResultsTurnToExponentForm) {
    char buffer[80];
    FormatDoubleFixed(1.5e45, 2, buffer, sizeof buffer);
    // Only the beginning is compared, which leaves the number of exponent digits open. 1e20 in the
    // cases above is still written out in full.
    EXPECT_EQ(std::string(buffer).substr(0, 6), "1.50E+");
}

TEST(FormatDoubleFixed, NeverWritesPastTheBuffer) {
    char buffer[24];
    memset(buffer, 'x', sizeof buffer);
    // The size passed is 16 while the array has 24 bytes, so byte 16 shows whether the limit is
    // kept. The result has 15 characters, "0." and 13 zeros, and its terminator.
    FormatDoubleFixed(0.0, 40, buffer, 16);  // 42 characters would not fit
    EXPECT_STREQ(buffer, "0.0000000000000");
    EXPECT_EQ(buffer[16], 'x');
    // The cut also falls inside the integer part, and "123" looks like a complete number. The
    // caller has to provide enough room, as the text does not show the loss.
    FormatDoubleFixed(123456.0, 0, buffer, 4);
    EXPECT_STREQ(buffer, "123");
}

// ----- the module's separators --------------------------------------------------------------------

class ModuleSeparators : public testing::Test {
protected:
    // Clears what earlier tests left in the shared host simulation. The module below is a member
    // of the fixture and is therefore constructed before this runs.
    void SetUp() override { HostSim::Instance().Reset(); }
    // The formatting functions are called without an object, yet they use the separators set
    // through this module.
    SeparatorModule module;
};

struct SeparatorCase {
    char thousand, decimal;
    double value;
    int precision;
    // Independent of each other: digits can be grouped while the point stays, and the other way
    // round.
    bool replaceDecimal, group;
    const char* text;
};

class FormatDoubleCase : public ModuleSeparators, public testing::WithParamInterface<SeparatorCase> {};

TEST_P(FormatDoubleCase, GroupsIntegerDigitsAndReplacesThePoint) {
    const SeparatorCase& c = GetParam();
    module.SetSeparators(c.thousand, c.decimal);
    char buffer[64];
    // The function returns the buffer it was given, so a call can be used directly as an argument.
    EXPECT_EQ(CVemoPluginModule::FormatDouble(buffer, sizeof buffer, c.value, c.precision, c.replaceDecimal, c.group),
              buffer);
    EXPECT_STREQ(buffer, c.text);
}

// The minus does not count as a digit, so -123.4 gets no separator after its sign. With
// replaceDecimal false the point stays, although the module's separator is a comma. The \xA0
// literals are split because a hex escape would take in the digits that follow it.
INSTANTIATE_TEST_SUITE_P(Values, FormatDoubleCase,
                         testing::ValuesIn(std::vector<FormatDoubleCase::ParamType>{
                             SeparatorCase{' ', '.', 1234.5, 2, true, true, "1 234.50"},
                             SeparatorCase{' ', ',', -1234567.5, 1, true, true, "-1 234 567,5"},
                             SeparatorCase{' ', ',', -123.4, 1, true, true, "-123,4"},
                             SeparatorCase{' ', ',', -1234.4, 1, true, true, "-1 234,4"},
                             SeparatorCase{' ', ',', -1234567.5, 1, true, false, "-1234567,5"},
                             SeparatorCase{' ', ',', 1234.5, 2, false, true, "1 234.50"},
                             SeparatorCase{'\xA0', ',', 1234567, 0, true, true, "1\xA0" "234\xA0" "567"}}));

TEST_F(ModuleSeparators, FormatDoubleCutsToTheDestinationOrUsesTheSharedBuffer) {
    module.SetSeparators(' ', ',');
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    // The full text would be "1 234 567,25"; size 6 leaves five characters and the terminator.
    CVemoPluginModule::FormatDouble(buffer, 6, 1234567.25, 2, true, true);
    EXPECT_STREQ(buffer, "1 234");
    EXPECT_EQ(buffer[6], 'x');
    // 23 integer digits and 1000 decimals: cut to the shared buffer of 1024 bytes.
    const char* shared = CVemoPluginModule::FormatDouble(nullptr, 0, 1e22, 1000, true, true);
    // 1024 bytes less the terminator. Grouping is still applied to a text that is cut.
    EXPECT_EQ(strlen(shared), 1023u);
    EXPECT_EQ(std::string(shared).substr(0, 10), "10 000 000");
}

// A value that is not set shows as the empty cell of "none": 1e50 and beyond, of either sign, and what is
// no number at all.
TEST_F(ModuleSeparators, FormatDoubleShowsAValueThatIsNotSetAsNothing) {
    module.SetSeparators(' ', ',');
    char buffer[64];
    for (double value : {1e50, -1e50, 1e52, std::nan(""), -HUGE_VAL}) {
        // Filled anew for each value, so an empty result proves that a terminator was written and
        // is not left over from the value before.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_STREQ(CVemoPluginModule::FormatDouble(buffer, sizeof buffer, value, 2, true, true), "") << value;
    }
    // A large but real amount, far below 1e50, must still be shown in full.
    EXPECT_STREQ(CVemoPluginModule::FormatDouble(buffer, sizeof buffer, 1e15, 2, true, true), "1 000 000 000 000 000,00");
}

// Both flags ask for the module's separators, but a zero character cannot be put into the text: it
// would end the string at that point.
TEST_F(ModuleSeparators, BeforeTheyAreReadNothingIsGroupedAndThePointStays) {
    module.SetSeparators('\0', '\0');
    char buffer[32];
    EXPECT_STREQ(CVemoPluginModule::FormatDouble(buffer, sizeof buffer, -1234.5, 1, true, true), "-1234.5");
}

struct ParseCase {
    char thousand, decimal;
    const char* text;
    double value;
};

class ParseNumberTextCase : public ModuleSeparators, public testing::WithParamInterface<ParseCase> {};

TEST_P(ParseNumberTextCase, ReadsWhatTheUserTyped) {
    const ParseCase& c = GetParam();
    module.SetSeparators(c.thousand, c.decimal);
    // ParseNumberText takes a writable text, so the case's string literal is copied into an array
    // first.
    char text[64];
    strcpy(text, c.text);
    EXPECT_DOUBLE_EQ(CVemoPluginModule::ParseNumberText(text), c.value);
}

// Blanks and line breaks are skipped, so " 12\n34.5 " reads as 1234.5. Reading ends at the first
// letter: "12abc" gives 12. "abc" gives 0, so a caller cannot tell unreadable text from a typed
// zero.
INSTANTIATE_TEST_SUITE_P(Values, ParseNumberTextCase,
                         testing::ValuesIn(std::vector<ParseNumberTextCase::ParamType>{
                             ParseCase{' ', ',', "1 234,5", 1234.5}, ParseCase{'.', ',', "1.234.567,25", 1234567.25},
                             ParseCase{'\xA0', ',', "-1\xA0" "234,5", -1234.5},
                             ParseCase{' ', '.', " 12\n34.5 ", 1234.5}, ParseCase{' ', ',', "abc", 0},
                             ParseCase{' ', ',', "", 0}, ParseCase{' ', ',', "12abc", 12}}));

struct Int64Case {
    int64_t value;
    bool group;
    const char* text;
};

class FormatInt64Case : public ModuleSeparators, public testing::WithParamInterface<Int64Case> {};

TEST_P(FormatInt64Case, GroupsWithTheModulesSeparator) {
    const Int64Case& c = GetParam();
    module.SetSeparators(' ', ',');
    // The longest result, INT64_MIN with grouping, has 19 digits, a minus and 6 separators: 26
    // characters.
    char buffer[40];
    EXPECT_STREQ(FormatInt64(buffer, sizeof buffer, c.value, c.group), c.text);
}

// INT64_MIN is the edge case: its positive counterpart does not fit int64_t, so code that simply
// negates the value before taking its digits would overflow.
INSTANTIATE_TEST_SUITE_P(Values, FormatInt64Case,
                         testing::ValuesIn(std::vector<FormatInt64Case::ParamType>{
                             Int64Case{1234567, true, "1 234 567"}, Int64Case{-123, true, "-123"},
                             Int64Case{-1234, true, "-1 234"}, Int64Case{-1234, false, "-1234"},
                             Int64Case{INT64_MIN, true, "-9 223 372 036 854 775 808"}}));

TEST_F(ModuleSeparators, FormatInt64WithoutBufferSharesOne) {
    module.SetSeparators(' ', ',');
    const char* first = FormatInt64(nullptr, 0, 1000, true);
    EXPECT_STREQ(first, "1 000");
    // The second call returns the same address, so the "1 000" of the first is overwritten. A
    // result taken without a buffer has to be used or copied before the next such call.
    EXPECT_EQ(FormatInt64(nullptr, 0, 5, true), first);
}

// ----- the user's regional separators -------------------------------------------------------------

struct NumberTextCase {
    // Strings and not characters, because they are set as the texts of the user's regional
    // profile. The module's own separators play no part here.
    const char* thousand;
    const char* decimal;
    const char* text;
    bool localDecimal, group;
    const char* shown;
};

class FormatNumberTextCase : public testing::TestWithParam<NumberTextCase> {
protected:
    IntlProfile intl;
};

// The input is already text, so it is never turned into a double and its decimals appear as they
// were given.
TEST_P(FormatNumberTextCase, ShowsAPlainNumberInTheRegionalForm) {
    const NumberTextCase& c = GetParam();
    intl.SetSeparators(c.thousand, c.decimal);
    char buffer[64];
    FormatNumberText(buffer, sizeof buffer, c.text, c.localDecimal, c.group);
    EXPECT_STREQ(buffer, c.shown);
}

// Only the digits before the point are grouped: "1234567.891" becomes "1 234 567,891", with 891
// untouched. With group false the thousand separator is not used at all, as in "1234,5678".
INSTANTIATE_TEST_SUITE_P(
    Values, FormatNumberTextCase,
    testing::ValuesIn(std::vector<FormatNumberTextCase::ParamType>{
        NumberTextCase{" ", ".", "-1234.5", false, true, "-1 234.5"},
        NumberTextCase{" ", ".", "-123", false, true, "-123"},
        NumberTextCase{" ", ",", "1234567.891", true, true, "1 234 567,891"},
        NumberTextCase{" ", ",", "1234567,891", false, true, "1 234 567,891"},  // regional point ends digits
        NumberTextCase{"'", ",", "1234.5678", true, false, "1234,5678"},
        NumberTextCase{"\xA0", ",", "12345", false, true, "12\xA0" "345"},
        NumberTextCase{"", "", "1234.5", true, true, "1 234.5"}}));  // empty keys: blank and point

TEST(FormatNumberText, IsCutToTheBuffer) {
    IntlProfile intl;
    intl.SetSeparators(" ", ".");
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    // The whole text would be "123 456". Size 5 leaves four characters, so the result ends with
    // the separator itself.
    FormatNumberText(buffer, 5, "123456", true, true);
    EXPECT_STREQ(buffer, "123 ");
    EXPECT_EQ(buffer[5], 'x');
}

TEST(NormalizeNumberText, GivesThePlainNumber) {
    IntlProfile intl;
    intl.SetSeparators(".", ",");
    char text[32] = "\r\n1.234 567,5 ";
    // Thousand separators, blanks and line breaks are removed, and the regional comma becomes a
    // point. Here the point is the thousand separator, so it has to go before the comma takes its
    // place; otherwise the two could not be told apart.
    EXPECT_STREQ(NormalizeNumberText(text), "1234567.5");
    // Changed in the middle of the test: the next call must follow the new separators and not ones
    // remembered from the first call.
    intl.SetSeparators("\xA0", ",");
    strcpy(text, "-1\xA0" "234,5");
    EXPECT_STREQ(NormalizeNumberText(text), "-1234.5");
}

// The second argument is a length in the grouped text, not in the plain digits. "1234567" is shown
// as "1 234 567": one character covers no separator, two cover the first. -1 or a length beyond
// the end counts them all.
TEST(CountThousandSeparators, CountsWithinTheShownPrefix) {
    IntlProfile intl;
    intl.SetSeparators(" ", ",");
    EXPECT_EQ(CountThousandSeparators("1234567", -1), 2);
    EXPECT_EQ(CountThousandSeparators("1234567", 1), 0);
    EXPECT_EQ(CountThousandSeparators("1234567", 2), 1);   // "1 "
    EXPECT_EQ(CountThousandSeparators("1234567", 100), 2);
    // Neither the minus nor the four decimals add a separator: "-1 234" has one.
    EXPECT_EQ(CountThousandSeparators("-1234.5678", -1), 1);
    // -1 tells a null text apart from a number without separators, which gives 0.
    EXPECT_EQ(CountThousandSeparators(nullptr, -1), -1);
}

}  // namespace
