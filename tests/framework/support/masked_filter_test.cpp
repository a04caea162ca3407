// The masked numeric filter: exact values, mask pairs of regular expressions, and the mask check
// against the simulated terminal's number check.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/support/masked_filter.h"
#include "host_test.h"

namespace {

using MaskPairs = std::set<std::pair<std::string, std::string>>;

// Fills the filter the way the leverage filter of the pickers does.
class FilledFilter : public CMaskedNumericFilter {
public:
    // Pairs go through AddMaskPair, while the exact values are put straight into the base class's
    // set.
    FilledFilter(MaskPairs pairs, std::set<double> values) {
        for (const auto& pair : pairs) AddMaskPair(pair.first, pair.second);
        m_exactValues = std::move(values);
    }
};

struct AcceptCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    MaskPairs pairs;
    std::set<double> values;
    double value;
    bool accepted;
};

class FilterAccept : public testing::TestWithParam<AcceptCase> {};

TEST_P(FilterAccept, TakesExactValuesAndMatchingMasks) {
    const AcceptCase& c = GetParam();
    const FilledFilter filter(c.pairs, c.values);
    EXPECT_EQ(filter.Accept(c.value), c.accepted);
    // A copy decides the same.
    const CMaskedNumericFilter copy(filter);
    EXPECT_EQ(copy.Accept(c.value), c.accepted);
    // A filter counts as active once it was given something, even if its only expression is broken
    // and can match nothing.
    EXPECT_EQ(copy.IsActive(), !c.pairs.empty() || !c.values.empty());
}

// The first expression is for the integer part, the second for the fraction; an empty second one
// means that there must be no fraction.
const MaskPairs kTen = {{"10", ""}};
// The fraction is matched as two digits, so 10.5 is tested as "10" and "50"; a mask of "5" would
// not fit.
const MaskPairs kTenAndAHalf = {{"10", "50"}};
// An expression has to match the whole part, not a piece of it: 234 fails here, as 110 fails
// against "10".
const MaskPairs kStartsWithOne = {{"1\\d*", ""}};
// The masks 1* and 1*.5: one integer part, two fraction parts, both kept.
const MaskPairs kSharedIntegerPart = {{"^(1)([0-9])*$", ""}, {"^(1)([0-9])*$", "^(5)(0)$"}};

// With the shared integer part, 15.25 passes the integer expression of both pairs, but the first
// allows no fraction and the second wants 50, so it is refused. NaN is refused even where masks
// spell its text, and 1e70 because its text has over 70 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterAccept,
    testing::ValuesIn(std::vector<FilterAccept::ParamType>{
        AcceptCase{"ExactValue", {}, {5, 7.25}, 7.25, true},
        AcceptCase{"OtherThanExactValues", {}, {5, 7.25}, 7.26, false},
        // A value equals an exact one within a thousandth, or when both round to the same hundredth.
        AcceptCase{"WithinAThousandthOfAnExactValue", {}, {5, 7.25}, 7.2500001, true},
        AcceptCase{"SameHundredthAboveAnExactValue", {}, {5, 7.25}, 5.004, true},
        AcceptCase{"SameHundredthBelowAnExactValue", {}, {5, 7.25}, 4.996, true},
        AcceptCase{"NextHundredthAboveAnExactValue", {}, {5, 7.25}, 5.006, false},
        AcceptCase{"NextHundredthBelowAnExactValue", {}, {5, 7.25}, 4.994, false},
        AcceptCase{"SameHundredthOfALargeExactValue", {}, {123456.78}, 123456.7849, true},
        AcceptCase{"EmptyFilter", {}, {}, 0, false},
        AcceptCase{"WholeNumber", kTen, {}, 10, true},
        AcceptCase{"WithinTheTolerance", kTen, {}, 10.0004, true},
        AcceptCase{"JustWithinTheTolerance", kTen, {}, 10.0009, true},
        // 10.001 less 10 comes out a little below 0.001 in binary; it is still beyond the tolerance.
        AcceptCase{"AtTheTolerance", kTen, {}, 10.001, false},
        AcceptCase{"AtTheToleranceOfALargeNumber", {{"123456", ""}}, {}, 123456.001, false},
        AcceptCase{"BeyondTheTolerance", kTen, {}, 10.002, false},
        AcceptCase{"Fraction", kTen, {}, 10.5, false},
        AcceptCase{"OtherInteger", kTen, {}, 110, false},
        AcceptCase{"MatchingFraction", kTenAndAHalf, {}, 10.5, true},
        AcceptCase{"OtherFraction", kTenAndAHalf, {}, 10.25, false},
        AcceptCase{"Wildcard", kStartsWithOne, {}, 1234, true},
        AcceptCase{"WildcardOtherDigit", kStartsWithOne, {}, 234, false},
        AcceptCase{"SharedIntegerPartWhole", kSharedIntegerPart, {}, 15, true},
        AcceptCase{"SharedIntegerPartFraction", kSharedIntegerPart, {}, 15.5, true},
        AcceptCase{"SharedIntegerPartOtherFraction", kSharedIntegerPart, {}, 15.25, false},
        AcceptCase{"NegativeWhole", {{"-5", ""}}, {}, -5, true},
        AcceptCase{"NegativeWithFraction", {{"-5", ""}}, {}, -5.5, false},
        // "(" sorts before "1": the broken pair is met first and skipped.
        AcceptCase{"BrokenExpressionSkipped", {{"(", ""}, {"10", ""}}, {}, 10, true},
        AcceptCase{"BrokenFractionSkipped", {{"10", "["}}, {}, 10.5, false},
        AcceptCase{"NotANumber", {{"nan", ""}, {"-nan", ""}}, {5}, std::nan(""), false},
        AcceptCase{"TooLongToWrite", {{"1\\d*", ""}}, {}, 1e70, false}}),
    [](const testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

// The filter writes each value it tests itself; the text must be the C library's "%.2f" to the byte.
struct FormatCase {
    const char* name;
    double value;
};

class FilterNumberText : public testing::TestWithParam<FormatCase> {};

std::string LibraryText(double value) {
    // The largest double has 309 digits before the point; with a sign, the point and two decimals,
    // 400 bytes hold any result.
    char text[400];
    snprintf(text, sizeof text, "%.2f", value);
    return text;
}

TEST_P(FilterNumberText, IsTheLibrarysTwoDecimalText) {
    const double value = GetParam().value;
    // The value and its neighbours one step of the last binary digit away: rounding decided on the
    // far side of a tie shows here.
    for (double v : {std::nextafter(value, -INFINITY), value, std::nextafter(value, INFINITY)}) {
        char text[kFilterNumberTextSize];
        const int length = FormatFilterNumber(v, text, sizeof text);
        const std::string expected = LibraryText(v);
        // A text as long as the buffer leaves no room for the terminator, so it already counts as
        // too long. The answer is then -1 and not a shortened number, which could match a wrong
        // mask.
        if (expected.size() >= sizeof text) {
            EXPECT_EQ(length, -1) << expected;
            continue;
        }
        // Stops before the text is read: after a failed call the buffer may hold nothing usable.
        ASSERT_EQ(length, static_cast<int>(expected.size())) << expected;
        EXPECT_EQ(std::string(text), expected);
    }
}

// 1.005 is stored slightly below its decimal value and gives "1.00", while its upper neighbour
// gives "1.01". Eighths such as 0.125 are exact ties, where the library's own rule decides. The
// sign of a negative zero is kept, so -0.001 gives "-0.00".
INSTANTIATE_TEST_SUITE_P(
    Values, FilterNumberText,
    testing::ValuesIn(std::vector<FilterNumberText::ParamType>{
        FormatCase{"Zero", 0.0}, FormatCase{"NegativeZero", -0.0}, FormatCase{"Smallest", 5e-324},
        FormatCase{"Tiny", 1e-300}, FormatCase{"BelowHalfAHundredth", 0.004999999},
        FormatCase{"HalfAHundredth", 0.005}, FormatCase{"OneAndHalfAHundredth", 1.005},
        FormatCase{"TwoSixSevenFive", 2.675}, FormatCase{"ExactTieEighth", 0.125},
        FormatCase{"ExactTieThreeEighths", 0.375}, FormatCase{"ExactTieLarge", 1234567.625},
        FormatCase{"CarryIntoWhole", 9.995}, FormatCase{"CarryIntoNewDigit", 99.995},
        FormatCase{"Leverage", 15.5}, FormatCase{"ThirdOfAHundred", 100.0 / 3},
        FormatCase{"JustBelowTheLimit", 999999999999999.9}, FormatCase{"AtTheLimit", 1e15},
        FormatCase{"Large", 123456789012345678.0}, FormatCase{"TooLong", 1e70},
        FormatCase{"Negative", -1.005}, FormatCase{"NegativeTiny", -0.001},
        FormatCase{"Infinity", INFINITY}, FormatCase{"NotANumber", std::nan("")}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(FilterNumberTextSweep, HundredthsThousandthsEighthsAndNearTies) {
    for (int i = 0; i <= 200000; ++i) {
        // i / 8.0 meets exact ties, such as 0.125 at i = 1, and i / 100.0 + 0.005 lands beside
        // ties, such as 1.005 at i = 100. In all about a million values are compared.
        for (double v : {i / 100.0, i / 1000.0, i / 8.0, i / 100.0 + 0.005, i * 0.001 + 0.0005}) {
            char text[kFilterNumberTextSize];
            // ASSERT instead of EXPECT ends the sweep at the first difference, which would
            // otherwise be repeated many times.
            ASSERT_GT(FormatFilterNumber(v, text, sizeof text), 0);
            ASSERT_EQ(std::string(text), LibraryText(v)) << i;
        }
    }
}

TEST(FilterNumberTextSweep, ShortBuffersGetNoText) {
    char text[4];
    // "10.50" has five characters and cannot fit in four bytes even without a terminator.
    EXPECT_EQ(FormatFilterNumber(10.5, text, sizeof text), -1);
    EXPECT_EQ(FormatFilterNumber(1.5, text, sizeof text), -1);  // "1.50" needs its terminator
    char five[5];
    EXPECT_EQ(FormatFilterNumber(1.5, five, sizeof five), 4);
    EXPECT_STREQ(five, "1.50");
}

class MaskCheckTest : public HostTest {
protected:
    // Fixes the language, because the cases compare the module's mask message in English. The
    // Russian texts appear only where the host was asked to check the number.
    void PrepareTest() override { UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US); }
};

struct MaskCase {
    const char* mask;
    bool valid;
    // Empty when no message is given, which also happens for some masks that are refused.
    const char* error;
    const char* checked;  // what the host was asked to check, or null
};

class MaskCheck : public MaskCheckTest, public testing::WithParamInterface<MaskCase> {};

TEST_P(MaskCheck, NeedsOneWildcardStandingForANonNegativeNumber) {
    const MaskCase& c = GetParam();
    char error[64] = "";
    EXPECT_EQ(ValidateMask(c.mask, error, sizeof error), c.valid);
    EXPECT_STREQ(error, c.error);
    if (c.checked) {
        // Guards the index below: without a recorded call there would be no element 0.
        ASSERT_EQ(sim.CountCalls(host_entry::CheckNumberText), 1);
        EXPECT_EQ(sim.CallsTo(host_entry::CheckNumberText)[0].args, std::string(c.checked) + "|2|10");
    } else {
        EXPECT_EQ(sim.CountCalls(host_entry::CheckNumberText), 0);
    }
}

// The wildcard is replaced by the digit 1 before the host checks the text, so "*.5" is checked as
// "1.5". Two wildcards or none are refused without asking the host. "-*" becomes "-1", a proper
// number, and is refused without a message because it is negative.
INSTANTIATE_TEST_SUITE_P(Masks, MaskCheck,
                         testing::ValuesIn(std::vector<MaskCheck::ParamType>{
                             MaskCase{"1*", true, "", "11"}, MaskCase{"*.5", true, "", "1.5"},
                             MaskCase{"1 0*", true, "", "1 01"},
                             MaskCase{"1**", false, "Invalid mask value: '1**'", nullptr},
                             MaskCase{"*.*", false, "Invalid mask value: '*.*'", nullptr},
                             MaskCase{"-*", false, "", "-1"},
                             MaskCase{"x*", false, "Значение не является числом.", "x1"},
                             MaskCase{"*.123", false, "Слишком много знаков после запятой.", "1.123"},
                             MaskCase{"12", false, "", nullptr}}));

// The host's number check as the mask check must call it: two decimals, then 10, 1 and 1.
int g_checkArguments[4];
// Stands in for the host's check and keeps the numbers it was given. It reports success and the
// value 11, which is "1*" with its wildcard filled in, so that ValidateMask can go on and accept
// the mask.
int RecordNumberCheck(const char*, int decimals, int totalDigits, int fixed, int flag, HOST_NUMBER_CHECK* result) {
    g_checkArguments[0] = decimals;
    g_checkArguments[1] = totalDigits;
    g_checkArguments[2] = fixed;
    g_checkArguments[3] = flag;
    result->value = 11;
    return 1;
}

TEST_F(MaskCheckTest, AsksTheHostsNumberCheckWithAllItsArguments) {
    HOST_FUNCTION_TABLE table = sim.Functions();
    SetHostEntry<host_entry::CheckNumberText>(table, RecordNumberCheck);
    // Starts the module with the changed table, so that its number check reaches the recorder.
    Start(table);
    // The recorder's array is global; clearing it keeps values of an earlier run from passing as
    // this one's.
    memset(g_checkArguments, 0, sizeof g_checkArguments);
    char error[16] = "";
    EXPECT_TRUE(ValidateMask("1*", error, sizeof error));
    EXPECT_EQ(std::vector<int>(g_checkArguments, g_checkArguments + 4), (std::vector<int>{2, 10, 1, 1}));
}

TEST_F(MaskCheckTest, MessagesAreCutToTheBuffer) {
    char error[8];
    // Only 6 of the 8 bytes are offered to ValidateMask, so the filling shows whether anything is
    // written behind them.
    memset(error, 'x', sizeof error);
    EXPECT_FALSE(ValidateMask("1**", error, 6));
    EXPECT_STREQ(error, "Inval");
    EXPECT_EQ(error[6], 'x');
    EXPECT_FALSE(ValidateMask("x*", error, 6));
    // The host's message is cut in the same way as the module's own. The cut counts bytes, five
    // and a terminator, not letters.
    EXPECT_EQ(std::string(error), std::string("Значение").substr(0, 5));
    // A caller that wants only the verdict may pass no buffer with size 0.
    EXPECT_FALSE(ValidateMask("x*", nullptr, 0));
}

TEST_F(MaskCheckTest, NonNegativeTextIsTypedWithRegionalSeparators) {
    EXPECT_TRUE(IsNonNegativeNumberText("1 234.5"));
    EXPECT_TRUE(IsNonNegativeNumberText("0"));
    EXPECT_TRUE(IsNonNegativeNumberText("-0.000000001"));  // zero within the tolerance
    // Beyond the tolerance a negative number is refused, however small it is; null text counts as
    // no number.
    EXPECT_FALSE(IsNonNegativeNumberText("-0.01"));
    EXPECT_FALSE(IsNonNegativeNumberText(nullptr));
    EXPECT_TRUE(HasWildcard("1*"));
    EXPECT_FALSE(HasWildcard("12"));
}

}  // namespace
