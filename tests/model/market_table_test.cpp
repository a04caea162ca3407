// The table of the host's three markets and the joined lines of code sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "model/join_strings.h"
#include "model/market_table.h"
#include "records/currency_record.h"

namespace {

// Pins how the market table and the string joins behave: market ids map to the fixed positions 0
// to 2, a market is switched by its id, ids are copied into a caller's buffer measured in bytes,
// and a join stops at an item limit. The on/off flags outlive a single test, so the fixture
// switches the markets on before a test and again after it.
class MarketTable : public testing::Test {
protected:
    void SetUp() override { EnableAllMarkets(); }
    void TearDown() override { EnableAllMarkets(); }
};

TEST_F(MarketTable, KnownIdsSwitchOnlyTheirOwnEntry) {
    EXPECT_EQ(MarketIndexById(1002), 0);
    EXPECT_EQ(MarketIndexById(1024), 1);
    EXPECT_EQ(MarketIndexById(1056), 2);
    EXPECT_EQ(MarketIndexById(1003), -1);
    EXPECT_FALSE(IsMarketEnabled(0));

    // The result is the entry's position, not its new state: 1 is where 1024 stands, and it comes
    // back for switching off and on alike.
    EXPECT_EQ(SetMarketEnabled(1024, 2), 1);  // only exactly 1 enables
    EXPECT_FALSE(IsMarketEnabled(1024));
    EXPECT_TRUE(IsMarketEnabled(1002));
    EXPECT_TRUE(IsMarketEnabled(1056));
    EXPECT_EQ(SetMarketEnabled(1024, 1), 1);
    EXPECT_TRUE(IsMarketEnabled(1024));
    EXPECT_EQ(SetMarketEnabled(1003, 1), -1);

    SetMarketEnabled(1002, 0);
    SetMarketEnabled(1056, 0);
    EnableAllMarkets();
    for (int32_t id : {1002, 1024, 1056}) EXPECT_TRUE(IsMarketEnabled(id)) << id;
}

TEST_F(MarketTable, CopiedIdsFitTheBuffer) {
    struct Case {
        size_t bytes;
        int32_t expected[4];
    };
    const Case cases[] = {
        {0, {-7, -7, -7, -7}},
        {4, {-7, -7, -7, -7}},  // room for one id, but a buffer of one int receives nothing
        {7, {1002, -7, -7, -7}},
        {8, {1002, 1024, -7, -7}},
        {12, {1002, 1024, 1056, -7}},
        {16, {1002, 1024, 1056, -7}},  // never more than three
    };
    for (const Case& c : cases) {
        // The -7 filling shows which ints were left untouched: 7 bytes hold one whole int, so the
        // other three must still be -7.
        int32_t buffer[4] = {-7, -7, -7, -7};
        CopyMarketIds(buffer, c.bytes);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], c.expected[i]) << c.bytes << " bytes, int " << i;
    }
    CopyMarketIds(nullptr, 16);
}

TEST(JoinStrings, SetsJoinUpToTheLimit) {
    struct Case {
        std::set<std::string> items;
        bool skipEmpty;
        unsigned long long limit;
        const char* expected;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, false, 2, "a, b, ..."},
        {{"a", "b", "c"}, false, 3, "a, b, c"},
        {{"", "a", "b"}, false, 10, "a, b"},  // the empty item writes no separator, flag or not
        {{"", "a", "b"}, true, 10, "a, b"},
        {{"", "a", "b"}, false, 2, "a, ..."},  // the empty item counts towards the limit
        {{}, false, 5, ""},
        {{"a"}, false, 0, ", ..."},
        {{""}, false, 0, ", ..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinStrings(c.items, ", ", c.skipEmpty, c.limit), c.expected) << c.expected;
    }
    // A std::set hands out its items sorted, so EUR comes before USD although it was listed after
    // it.
    EXPECT_EQ(JoinAllStrings({"", "USD", "EUR"}, ";", false), "EUR;USD");
}

TEST(JoinStrings, ListsStillKeepTheirEmptyItemsUnlessSkipped) {
    EXPECT_EQ(JoinStrings(std::list<std::string>{"a", "", "b"}, ",", false, 10), "a,,b");
    // A skipped empty item still uses up the limit: "a" and "" make two, so "b" gives way to the
    // dots.
    EXPECT_EQ(JoinStrings(std::list<std::string>{"a", "", "b"}, ",", true, 2), "a,...");
    EXPECT_EQ(JoinStringsAll(std::list<std::string>{"b", "a"}, ", ", true), "b, a");
}

}  // namespace
