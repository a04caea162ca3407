// The leverage filter: reading items into masks and exact values, writing them back for the INI file
// and for a settings field, and what a filled filter accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/host/text_utils.h"
#include "host_test.h"
#include "records/leverage_filter.h"
#include "regional_fixture.h"

namespace {

using Items = std::vector<std::string>;

// The regional separators of an empty [intl] section: '.' and ';'.
class LeverageFilterTest : public HostTest {
protected:
    IntlProfile m_intl;
};

struct ParseCase {
    const char* name;
    Items items;
    // False as soon as one item is refused. The valid items are still kept, so stored and
    // itemCount can be filled in a case that fails.
    bool valid;
    const char* stored;  // as the settings object writes it
    // Counts distinct patterns and values, not texts: "1*" and "1*.00" are both written back, yet
    // they count as one item.
    size_t itemCount;
};

class LeverageParse : public LeverageFilterTest, public testing::WithParamInterface<ParseCase> {};

// The filter already holds 99 and 9* when the case is parsed, so an entry surviving from the
// earlier parse would show up both in the written text and in the count.
TEST_P(LeverageParse, KeepsValidItemsAndWritesThemBack) {
    const ParseCase& c = GetParam();
    CVantrel_LeverageFilter filter;
    // What a previous parse left is dropped first.
    ASSERT_TRUE(ParseLeverageFilter(filter, {"99", "9*"}, '.'));
    EXPECT_EQ(ParseLeverageFilter(filter, c.items, '.'), c.valid);
    EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", -1), c.stored);
    EXPECT_EQ(filter.GetItemCount(), c.itemCount);
    EXPECT_EQ(filter.IsActive(), c.itemCount > 0);
}

// Masks are ordered as text and values as numbers. '*' sorts before '.', and '.' before '1', which
// gives "*.5", "1*", "1*.5"; 2.5 precedes 10 although "10" would come first as text. In
// SameValueOnce, 5 and 5.00 merge into one value, while 5.001 has a third decimal and is refused,
// so the result is false with one item left.
INSTANTIATE_TEST_SUITE_P(
    Items, LeverageParse,
    testing::ValuesIn(std::vector<LeverageParse::ParamType>{
        ParseCase{"Empty", {}, true, "", 0},
        ParseCase{"MasksFirstThenValuesAscending", {"10", "1*", "2.5"}, true, "1*,2.50,10.00", 3},
        ParseCase{"MaskTextsInByteOrder", {"1*.5", "1*", "*.5"}, true, "*.5,1*,1*.5", 3},
        ParseCase{"SameValueOnce", {"5", "5.00", "5.001"}, false, "5.00", 1},
        // One pattern pair, two texts.
        ParseCase{"SameMaskTwoTexts", {"1*", "1*.00"}, true, "1*,1*.00", 1},
        ParseCase{"TwoStars", {"1**", "3"}, false, "3.00", 1},
        ParseCase{"NegativeMask", {"-1*"}, false, "", 0},
        ParseCase{"NotANumber", {"abc", "7"}, false, "7.00", 1},
        ParseCase{"TooManyDecimals", {"1.234", "*.123"}, false, "", 0}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct AcceptCase {
    Items items;
    double value;
    bool accepted;
};

class LeverageAccept : public LeverageFilterTest, public testing::WithParamInterface<AcceptCase> {};

// A mask is tested against the whole part and the two decimals separately. A mask without a
// fraction asks for zero decimals, so "1*" takes 15 but not 15.5, and "*.5" stands for 50
// hundredths, so it takes 12.5 but not 12.25.
TEST_P(LeverageAccept, MatchesMasksAtTwoDecimals) {
    const AcceptCase& c = GetParam();
    CVantrel_LeverageFilter filter;
    ASSERT_TRUE(ParseLeverageFilter(filter, c.items, '.'));
    EXPECT_EQ(filter.Accept(c.value), c.accepted) << c.value;
    // A copied filter has to give the same answer as its source, for masks as well as for exact
    // values.
    const CVantrel_LeverageFilter copy(filter);
    EXPECT_EQ(copy.Accept(c.value), c.accepted) << c.value;
}

const Items kOneStar = {"1*"};
const Items kAnyWhole = {"*"};
const Items kAnyHalf = {"*.5"};
// Both masks share the integer pattern and must both stay in the filter.
const Items kOneStarAndHalf = {"1*", "1*.5"};

// The star also matches no digits at all, which is why "1*" accepts plain 1. With "1*" and "1*.5"
// together, 15 passes by the first mask and 15.5 by the second, while 25.5 fails on the whole
// part. A filter without items accepts nothing, not even 0.
INSTANTIATE_TEST_SUITE_P(Values, LeverageAccept,
                         testing::ValuesIn(std::vector<LeverageAccept::ParamType>{
                             AcceptCase{kOneStar, 1, true}, AcceptCase{kOneStar, 15, true},
                             AcceptCase{kOneStar, 150, true}, AcceptCase{kOneStar, 15.5, false},
                             AcceptCase{kOneStar, 2, false}, AcceptCase{kAnyWhole, 0, true},
                             AcceptCase{kAnyWhole, 7, true}, AcceptCase{kAnyWhole, 7.5, false},
                             AcceptCase{kAnyHalf, 0.5, true}, AcceptCase{kAnyHalf, 12.5, true},
                             AcceptCase{kAnyHalf, 12.25, false}, AcceptCase{kAnyHalf, 12, false},
                             AcceptCase{kOneStarAndHalf, 15, true},
                             AcceptCase{kOneStarAndHalf, 15.5, true},
                             AcceptCase{kOneStarAndHalf, 25.5, false},
                             AcceptCase{{"7.25", "3"}, 7.25, true}, AcceptCase{{"7.25"}, 7.5, false},
                             AcceptCase{{}, 0, false}}));

// The limit counts items, not characters. With eleven values and a limit of 10, the eleventh is
// replaced by "..." after one more separator; a limit of -1 writes them all.
TEST_F(LeverageFilterTest, AFieldShowsTenItemsAndThenAnEllipsis) {
    Items items;
    for (int i = 1; i <= 11; ++i) items.push_back(std::to_string(i));
    CVantrel_LeverageFilter filter;
    ASSERT_TRUE(ParseLeverageFilter(filter, items, '.'));
    EXPECT_EQ(FormatLeverageFilter(filter, '.', "; ", 10),
              "1.00; 2.00; 3.00; 4.00; 5.00; 6.00; 7.00; 8.00; 9.00; 10.00; ...");
    EXPECT_EQ(FormatLeverageFilter(filter, '.', "; ", -1),
              "1.00; 2.00; 3.00; 4.00; 5.00; 6.00; 7.00; 8.00; 9.00; 10.00; 11.00");
    // Exactly at the limit nothing is left out.
    items.pop_back();
    ASSERT_TRUE(ParseLeverageFilter(filter, items, '.'));
    EXPECT_EQ(FormatLeverageFilter(filter, '.', "; ", 10).find("..."), std::string::npos);
    // Masks count first.
    ASSERT_TRUE(ParseLeverageFilter(filter, {"5", "1*", "2*"}, '.'));
    // Both masks use up the limit of 2, so the value 5 is the one left out although it was given
    // first.
    EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", 2), "1*,2*,...");
}

TEST_F(LeverageFilterTest, AnIniValueWithEmptyItemsGivesTheOthers) {
    Items items;
    // The text has a leading, a doubled and a trailing comma. None of these empty places may make
    // the parse fail or add to the count, so 1* and 5 are all that remains.
    ASSERT_TRUE(SplitStringToList(&items, ",1*,,5,", 0, ',', true));
    CVantrel_LeverageFilter filter;
    EXPECT_TRUE(ParseLeverageFilter(filter, items, '.'));
    EXPECT_EQ(filter.GetItemCount(), 2u);
    EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", -1), "1*,5.00");
}

TEST_F(LeverageFilterTest, CopiesAndAssignmentsKeepTheMaskTexts) {
    CVantrel_LeverageFilter filter;
    ASSERT_TRUE(ParseLeverageFilter(filter, {"1*", "2.5"}, '.'));
    CVantrel_LeverageFilter assigned;
    assigned = filter;
    // Self-assignment must not clear the contents before they are copied; the loop below would
    // then find an empty filter.
    assigned = assigned;
    CVantrel_LeverageFilter copied(filter);
    // Emptying the source after copying shows that both copies hold their own masks and values.
    ASSERT_TRUE(ParseLeverageFilter(filter, {}, '.'));
    for (const CVantrel_LeverageFilter* f : {&assigned, &copied}) {
        EXPECT_EQ(FormatLeverageFilter(*f, '.', ",", -1), "1*,2.50");
        // 12 can pass only through the mask 1*, and 2.5 only through the exact value, so the two
        // checks cover both kinds of item.
        EXPECT_TRUE(f->Accept(12));
        EXPECT_TRUE(f->Accept(2.5));
    }
    EXPECT_FALSE(filter.IsActive());
}

// The star becomes "zero or more digits", and the anchors make the pattern cover the whole text.
// An empty mask therefore matches just an empty text.
TEST(MaskToPattern, EachCharacterStandsForItselfAndTheStarForDigits) {
    EXPECT_EQ(MaskToPattern("1*"), "^(1)([0-9])*$");
    EXPECT_EQ(MaskToPattern("*"), "^([0-9])*$");
    EXPECT_EQ(MaskToPattern("50"), "^(5)(0)$");
    EXPECT_EQ(MaskToPattern(""), "^$");
}

// The user's regional decimal separator is ','; the INI file keeps '.'.
class CommaDecimal : public HostTest {
protected:
    // The base constructor runs before m_intl is constructed, so startup is left to PrepareTest,
    // which can set the separator first.
    CommaDecimal() : HostTest(Startup::ByTest) {}
    void PrepareTest() override {
        // This must precede Start(), so that the comma is already in the profile when the host
        // starts.
        m_intl.Set("sDecimal", ",");
        Start();
    }

    IntlProfile m_intl;
};

TEST_F(CommaDecimal, TheFieldShowsTheRegionalSeparatorAndTheFileKeepsThePoint) {
    CVantrel_LeverageFilter filter;
    ASSERT_TRUE(ParseLeverageFilter(filter, {"2.5", "1*.5"}, '.'));  // from the INI file
    // The separator argument decides how masks and values are written, whatever separator they
    // were read with: "1*.5" was parsed with a point and comes out as "1*,5".
    EXPECT_EQ(FormatLeverageFilter(filter, ',', "; ", 10), "1*,5; 2,50");
    EXPECT_TRUE(filter.Accept(15.5));

    // With ',' as the decimal separator, "2,5" is one item with the value 2.5, not two items.
    // Splitting a typed list has to happen before this call.
    ASSERT_TRUE(ParseLeverageFilter(filter, {"2,5", "1*,5", "3"}, ','));  // typed in a field
    EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", -1), "1*.5,2.50,3.00");
    EXPECT_TRUE(filter.Accept(2.5));
    EXPECT_TRUE(filter.Accept(12.5));
    EXPECT_FALSE(filter.Accept(12));
}

}  // namespace

namespace {

// Before any settings object read the user's [intl] section, the regional decimal separator is the
// default '.', not "none".
class NoRegionalSettings : public HostTest {};

// This fixture has no IntlProfile member, so nothing in the test sets a regional separator before
// the masks and values are parsed.
TEST_F(NoRegionalSettings, ThePointIsTheDecimalSeparator) {
    CVantrel_LeverageFilter filter;
    ASSERT_TRUE(ParseLeverageFilter(filter, {"2.5", "1*.5"}, '.'));
    EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", -1), "1*.5,2.50");
}

}  // namespace
