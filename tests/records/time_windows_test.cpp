// Daily time windows of the "Margin Call" mode schedule: inside tests over midnight, overlaps, and
// the text a user types.
#include <gtest/gtest.h>

#include <string>

#include "records/time_windows.h"

namespace {

// Times are numbers of the form HHMMSS, so 95959 is one second before 100000. A window whose start
// is greater than its end runs over midnight: 220000 to 20000 contains 233000 and 10000, but not
// 120000.
TEST(TimeWindowsTest, TimesInsideWindowsIncludeBothBounds) {
    const int64_t day = PackTimeWindow(100000, 120000);
    const int64_t night = PackTimeWindow(220000, 20000);
    const struct {
        int time;
        int64_t window;
        bool inside;
    } cases[] = {
        {100000, day, true}, {120000, day, true}, {120001, day, false}, {95959, day, false},
        {233000, night, true}, {10000, night, true}, {20000, night, true}, {120000, night, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTimeInWindow(c.time, c.window), c.inside) << c.time;
}

// Both bounds belong to a window, so two windows that share just 12:00:00 overlap, as does one
// lying inside the other. An empty set counts as disjoint.
TEST(TimeWindowsTest, TouchingWindowsOverlap) {
    EXPECT_TRUE(TimeWindowsOverlap(PackTimeWindow(100000, 120000), PackTimeWindow(120000, 130000)));
    EXPECT_TRUE(TimeWindowsOverlap(PackTimeWindow(100000, 120000), PackTimeWindow(110000, 113000)));
    EXPECT_FALSE(TimeWindowsOverlap(PackTimeWindow(100000, 120000), PackTimeWindow(220000, 20000)));
    EXPECT_TRUE(TimeWindowsDisjoint({}));
}

TEST(TimeWindowsTest, ParsingNamesTheOffendingItem) {
    const struct {
        const char* text;
        bool ok;
        const char* bad;
        // Windows left in the set after the call, also when it fails. An overlapping item leaves
        // the earlier window in place, while a repeated one leaves none.
        size_t kept;
    } cases[] = {
        {"10:00:00 - 12:00:00, 22:00:00 - 02:00:00", true, "", 2},
        {"9:0:0-10:0:0", true, "", 1},
        {"10:00:00 - 12:00:00, 12:00:00 - 13:00:00", false, "12:00:00 - 13:00:00", 1},
        {"10:00:00 - 10:00:00", false, "10:00:00 - 10:00:00", 0},
        {"24:00:00 - 01:00:00", false, "24:00:00 - 01:00:00", 0},
        {"10:00:00 - 12:00:00, 10:00:00 - 12:00:00", false, "10:00:00 - 12:00:00", 0},
        {"10:00:00  -  12:00:00 x", false, "", 0},  // longer than an item may be: no item named
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        std::set<int64_t> windows;
        std::string bad;
        EXPECT_EQ(ParseTimeWindows(c.text, windows, &bad), c.ok) << c.text;
        EXPECT_EQ(bad, c.bad) << c.text;
        EXPECT_EQ(windows.size(), c.kept) << c.text;
    }
    std::set<int64_t> windows;
    // The pointer for the offending item may be null. Single digits are accepted on input and
    // padded on output, so "9:0:0" comes back as "09:00:00".
    ASSERT_TRUE(ParseTimeWindows("9:0:0-10:0:0, 22:00:00 - 02:00:00", windows, nullptr));
    EXPECT_EQ(FormatTimeWindows(windows), "09:00:00 - 10:00:00, 22:00:00 - 02:00:00");
}

}  // namespace
