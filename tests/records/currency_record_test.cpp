// Currency records (one currency and its instrument codes), their case-blind ordering, and the
// string joins used for INI values and dialog texts.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "records/currency_record.h"

namespace {

using Codes = std::list<std::string>;

TEST(CurrencyRecord, NewRecordOfTheFxKindHasFourEmptyCodesAndOthersNone) {
    const CURRENCY_RECORD fx(6, "USD");
    EXPECT_EQ(fx.codes, Codes(4));
    // Empty entries are texts, not missing instruments: callers test them for emptiness.
    ASSERT_NE(fx.GetStepInstrument(0, false), nullptr);
    EXPECT_STREQ(fx.GetStepInstrument(0, false), "");
    EXPECT_STREQ(fx.GetStepInstrument(1, true), "");

    const CURRENCY_RECORD closing(2, "USD");
    EXPECT_TRUE(closing.codes.empty());
    EXPECT_EQ(closing.GetStepInstrument(0, false), nullptr);
}

TEST(CurrencyRecord, CodeKeepsAtMostFourCharacters) {
    CURRENCY_RECORD record(2, "EURUSD");
    EXPECT_STREQ(record.GetCode(), "EURU");
    record.SetCode(nullptr);
    EXPECT_STREQ(record.GetCode(), "");
    record.SetCode("CNY");
    EXPECT_STREQ(record.GetCode(), "CNY");
    const CURRENCY_RECORD none(6, nullptr);
    EXPECT_STREQ(none.GetCode(), "");
}

TEST(CurrencyRecord, SettingItsOwnCodesKeepsThem) {
    CURRENCY_RECORD record(2, "USD");
    record.SetCodes({"A", "B"});
    record.SetCodes(record.codes);
    EXPECT_EQ(record.codes, (Codes{"A", "B"}));
    CURRENCY_RECORD copy = record;
    copy.codes.front() = "X";
    EXPECT_EQ(record.codes.front(), "A");  // a copy owns its list
}

struct StepCase {
    Codes codes;
    int step;
    bool smallLots;
    const char* expected;  // null: no instrument
};

class StepInstrument : public testing::TestWithParam<StepCase> {};

TEST_P(StepInstrument, FollowsThePlaceInTheList) {
    const StepCase& c = GetParam();
    CURRENCY_RECORD record(2, "USD");
    record.SetCodes(c.codes);
    const char* found = record.GetStepInstrument(c.step, c.smallLots);
    if (!c.expected) {
        EXPECT_EQ(found, nullptr);
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found, c.expected);
    }
}

const Codes kFour = {"MAIN", "MAIN_SL", "ADD", "ADD_SL"};

INSTANTIATE_TEST_SUITE_P(
    Steps, StepInstrument,
    testing::ValuesIn(std::vector<StepInstrument::ParamType>{
        StepCase{kFour, 0, false, "MAIN"}, StepCase{kFour, 0, true, "MAIN_SL"},
        StepCase{kFour, 1, false, "ADD"}, StepCase{kFour, 1, true, "ADD_SL"},
        StepCase{kFour, 2, false, nullptr}, StepCase{kFour, -1, false, nullptr},
        // A closing record with one code has no step instruments at all.
        StepCase{{"USD000UTSTOM"}, 0, false, nullptr}, StepCase{{"USD000UTSTOM"}, 1, false, nullptr},
        StepCase{{"A", "B", "C"}, 0, true, "B"}, StepCase{{"A", "B", "C"}, 1, false, nullptr},
        // Longer lists take the additional instrument from their end.
        StepCase{{"A", "B", "C", "D", "E"}, 1, false, "D"},
        StepCase{{"A", "B", "C", "D", "E"}, 1, true, "E"}}));

TEST(CurrencyRecordSet, CodesThatDifferInCaseAreOneRecordAndTheFirstStays) {
    CURRENCY_RECORD_SET set;
    CURRENCY_RECORD first(6, "usd");
    first.SetCodes({"FIRST", "", "", ""});
    CURRENCY_RECORD second(6, "USD");
    second.SetCodes({"SECOND", "", "", ""});
    EXPECT_TRUE(set.insert(first).second);
    EXPECT_FALSE(set.insert(second).second);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_STREQ(set.begin()->GetCode(), "usd");
    EXPECT_EQ(set.begin()->codes.front(), "FIRST");

    // A lookup builds a bare record of the slot's kind with the code.
    EXPECT_NE(set.find(CURRENCY_RECORD(6, "Usd")), set.end());
    set.insert(CURRENCY_RECORD(6, "eur"));
    set.insert(CURRENCY_RECORD(6, "CNY"));
    std::string order;
    for (const CURRENCY_RECORD& r : set) order += std::string(r.GetCode()) + " ";
    EXPECT_EQ(order, "CNY eur usd ");
}

struct JoinCase {
    Codes items;
    const char* separator;
    bool skipEmpty;
    unsigned long long limit;
    const char* expected;
};

class Join : public testing::TestWithParam<JoinCase> {};

TEST_P(Join, JoinsTheFirstItemsUpToTheLimit) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(JoinStrings(c.items, c.separator, c.skipEmpty, c.limit), c.expected);
}

constexpr unsigned long long kAll = 4294967295ull;

INSTANTIATE_TEST_SUITE_P(
    Lists, Join,
    testing::ValuesIn(std::vector<Join::ParamType>{
        JoinCase{{"x", "", "y"}, ",", true, kAll, "x,y"}, JoinCase{{"x", "", "y"}, ",", false, kAll, "x,,y"},
        // An empty first item adds nothing, not even a separator.
        JoinCase{{"", "x"}, ",", false, kAll, "x"}, JoinCase{{"x", "y", ""}, ",", false, kAll, "x,y,"},
        JoinCase{{"x", "y", "z"}, ", ", false, 2, "x, y, ..."},
        JoinCase{{"x", "y", "z"}, ", ", false, 0, ", ..."}, JoinCase{{"x", "y", "z"}, ", ", false, 3, "x, y, z"},
        // Skipped items still count towards the limit.
        JoinCase{{"", "", "z"}, ",", true, 2, ",..."}, JoinCase{{}, ",", false, kAll, ""},
        JoinCase{{}, ",", false, 0, ""}}));

TEST(Join, AllItemsHaveNoLimit) {
    EXPECT_EQ(JoinStringsAll({"USD000TODTOM", "", "EUR000TODTOM", ""}, ",", false), "USD000TODTOM,,EUR000TODTOM,");
    EXPECT_EQ(JoinStringsAll({"a", "", "b"}, ";", true), "a;b");
}

}  // namespace
