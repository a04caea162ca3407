// Dates and times as integers: day arithmetic, regional texts, the trade date, file times.
#include <gtest/gtest.h>

#include <string>

#include "framework/support/dates.h"
#include "regional_fixture.h"

namespace {

// Checks the date and time helpers, which hold a date as the integer YYYYMMDD and a time as
// HHMMSS, so 93005 is 09:30:05. Tables of cases drive the day arithmetic, the regional texts and
// the file time conversions, and single tests cover the edges, such as zero, null and dates before
// 1970. The regional tests first write the format settings through their fixture and then format a
// value. The current date tests take the date from a simulated host, or from the local clock when
// the host gives none. Tests against a running clock compare with readings taken around or before
// the call.
struct DaysCase {
    int first, second, days;
};

class DaysBetween : public testing::TestWithParam<DaysCase> {};

// One row checks both functions, since adding the counted days to the first date must give the
// second. From 20240228 to 20240301 is 2 days because 2024 has a 29 February, while the same days
// of 2023 are 1 apart.
TEST_P(DaysBetween, CountsWholeDaysBothWays) {
    const DaysCase& c = GetParam();
    EXPECT_EQ(DaysBetweenDates(c.first, c.second), c.days);
    EXPECT_EQ(AddDaysToDate(c.first, c.days), c.second);
}

// The rows 20240329 to 20240402 and 20241025 to 20241030 span the last Sundays of March and
// October, when European clocks change; a count over local hours could come out a day short there.
INSTANTIATE_TEST_SUITE_P(Dates, DaysBetween,
                         testing::ValuesIn(std::vector<DaysBetween::ParamType>{
                             DaysCase{20240301, 20240228, -2}, DaysCase{20240228, 20240301, 2},
                             DaysCase{20230228, 20230301, 1}, DaysCase{20231231, 20240101, 1},
                             DaysCase{20240101, 20241231, 365}, DaysCase{20240329, 20240402, 4},
                             DaysCase{20241025, 20241030, 5}, DaysCase{20240315, 20240315, 0}}));

// The result decides, not only the start: 19700102 less 5 days would fall in December 1969, and
// 19000101 plus 1 day is still before 1970, so both dates come back unchanged.
TEST(AddDaysToDate, KeepsTheDateWhenTheResultWouldPrecedeTheTimeOrigin) {
    EXPECT_EQ(AddDaysToDate(19700102, -5), 19700102);
    EXPECT_EQ(AddDaysToDate(19000101, 1), 19000101);
}

TEST(LocalTimeOfDay, IsTheLocalClockAsHHMMSS) {
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    const int time = GetLocalTimeOfDay();
    GetLocalTime(&after);
    const int first = before.wHour * 10000 + before.wMinute * 100 + before.wSecond;
    const int last = after.wHour * 10000 + after.wMinute * 100 + after.wSecond;
    // The range alone fails when midnight passes between the readings, for example with 235959
    // before and 0 after; the two equalities accept the result then.
    EXPECT_TRUE(time == first || time == last || (first <= time && time <= last)) << time;
}

TEST(FixedDateTimeTexts, PadDayMonthAndTime) {
    EXPECT_STREQ(FormatDateDotted(20240305), "05.03.2024");
    EXPECT_STREQ(FormatTimeHHMMSS(93005), "09:30:05");
    EXPECT_STREQ(FormatTimeHHMMSS(0), "00:00:00");
}

// ----- regional formats ---------------------------------------------------------------------------

struct DateTextCase {
    // Null stands for a setting that is missing.
    const char* format;
    int date;
    const char* text;
};

class RegionalDate : public testing::TestWithParam<DateTextCase> {
protected:
    IntlProfile intl;
};

// "yy" gives two digits of the year but a single "y" all four, and without the setting the text
// falls back to month, day and short year with dots.
TEST_P(RegionalDate, FollowsTheShortDateFormat) {
    const DateTextCase& c = GetParam();
    intl.Set("sShortDate", c.format);
    EXPECT_EQ(FormatDate(c.date), c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, RegionalDate,
                         testing::ValuesIn(std::vector<RegionalDate::ParamType>{
                             DateTextCase{"dd.MM.yyyy", 20240315, "15.03.2024"},
                             DateTextCase{"d/M/yy", 20240315, "15/3/24"},
                             DateTextCase{"d/M/yy", 20240305, "5/3/24"},
                             DateTextCase{"yyyy-MM-dd", 20240305, "2024-03-05"},
                             DateTextCase{"y", 20240305, "2024"},
                             DateTextCase{nullptr, 20240315, "03.15.24"}}));  // the key missing

struct TimeTextCase {
    const char* format;
    // "0" asks for the 12-hour clock with its AM or PM mark, "1" for the 24-hour clock.
    const char* clock24;
    int time;
    const char* text;
};

class RegionalTime : public testing::TestWithParam<TimeTextCase> {
protected:
    IntlProfile intl;
};

TEST_P(RegionalTime, FollowsTheTimeFormatAndClock) {
    const TimeTextCase& c = GetParam();
    intl.Set("sTimeFormat", c.format);
    intl.Set("iTime", c.clock24);
    // Both marks are set so that the expected texts don't depend on the machine's own settings.
    intl.Set("s1159", "AM");
    intl.Set("s2359", "PM");
    EXPECT_EQ(FormatTime(c.time), c.text);
}

// On the 12-hour clock 143000 becomes 2:30 PM and noon stays 12, but the hour after midnight is
// written as 0, not 12. On the 24-hour clock "tt" yields nothing, and the blank before it stays at
// the end of the text.
INSTANTIATE_TEST_SUITE_P(Formats, RegionalTime,
                         testing::ValuesIn(std::vector<RegionalTime::ParamType>{
                             TimeTextCase{"h:mm tt", "0", 143000, "2:30 PM"},
                             TimeTextCase{"h:mm tt", "0", 120500, "12:05 PM"},
                             TimeTextCase{"h:mm tt", "0", 500, "0:05 AM"},
                             TimeTextCase{"h:mm tt", "0", 115959, "11:59 AM"},
                             TimeTextCase{"HH:mm:ss", "1", 93005, "09:30:05"},
                             TimeTextCase{"H:mm:ss tt", "1", 143000, "14:30:00 "},
                             TimeTextCase{nullptr, nullptr, 93005, "9.30.05"}}));  // keys missing

// ----- the current date and time ------------------------------------------------------------------

class CurrentDate : public testing::Test {
protected:
    // The simulated host is shared, so a trade date set by an earlier test has to go. The
    // fixture's fields, the module among them, are already built when this runs.
    void SetUp() override { sim.Reset(); }
    HostSim& sim = HostSim::Instance();
    SeparatorModule module;
};

TEST_F(CurrentDate, IsTheHostsTradeDateWhenItHasOne) {
    sim.SetTradeDate(20240315);
    // The time starts at -1 so that the check for 0 or more shows it was written.
    int date = 0, time = -1;
    GetCurrentDateTime(&date, &time);
    EXPECT_EQ(date, 20240315);
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 240000);
    // Counted here, before the calls below can add to the number.
    EXPECT_EQ(sim.CountCalls(host_entry::GetTradeDate), 1);

    SYSTEMTIME fields;
    GetCurrentSystemTime(&fields);
    EXPECT_EQ(fields.wYear, 2024);
    EXPECT_EQ(fields.wMonth, 3);
    EXPECT_EQ(fields.wDay, 15);

    GetCurrentDateTime(nullptr, nullptr);  // both outputs are optional
}

TEST_F(CurrentDate, IsTodayWhenTheHostHasNone) {
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    int date = 0;
    GetCurrentDateTime(&date, nullptr);
    GetLocalTime(&after);
    // Either day is right when midnight passes between the two readings.
    EXPECT_TRUE(date == before.wYear * 10000 + before.wMonth * 100 + before.wDay ||
                date == after.wYear * 10000 + after.wMonth * 100 + after.wDay);
}

// ----- file times and system times ----------------------------------------------------------------

struct FileTimeCase {
    int date, time;
    bool valid;
};

class DateTimeToFileTimeCase : public testing::TestWithParam<FileTimeCase> {};

// A valid pair must survive the way to a file time and back; for an invalid one zero is the whole
// answer.
TEST_P(DateTimeToFileTimeCase, IsZeroForFieldsThatMakeNoTime) {
    const FileTimeCase& c = GetParam();
    const uint64_t value = DateTimeToFileTime(c.date, c.time);
    EXPECT_EQ(value != 0, c.valid);
    if (!c.valid) return;
    // The low half comes first in FILETIME, and the cast to DWORD cuts the value to its lower 32
    // bits.
    FILETIME fileTime = {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    int date = 0, time = 0;
    FileTimeToDateTime(fileTime, &date, &time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
}

// The invalid rows hold 29 February of a common year, month 13, hour 25 and a negative time. In
// the last one the year is 70001, which cut to 16 bits would be 4465.
INSTANTIATE_TEST_SUITE_P(Values, DateTimeToFileTimeCase,
                         testing::ValuesIn(std::vector<DateTimeToFileTimeCase::ParamType>{
                             FileTimeCase{20240229, 0, true}, FileTimeCase{20230229, 0, false},
                             FileTimeCase{20240315, 93005, true}, FileTimeCase{20241301, 0, false},
                             FileTimeCase{20240101, 250000, false}, FileTimeCase{20240101, -1, false},
                             // A year beyond 16 bits must not wrap into a valid one.
                             FileTimeCase{700010101, 0, false}}));

TEST(DateTimeToFileTime, DateZeroMeansTodayInUtc) {
    SYSTEMTIME today;
    GetSystemTime(&today);
    const uint64_t value = DateTimeToFileTime(0, 120000);
    FILETIME fileTime = {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    int date = 0, time = 0;
    FileTimeToDateTime(fileTime, &date, &time);
    EXPECT_EQ(date, today.wYear * 10000 + today.wMonth * 100 + today.wDay);
    EXPECT_EQ(time, 120000);
}

TEST(FileTimeToDateTime, ZeroGivesNoDateAndNoTime) {
    // Starting from 1 shows that both outputs are set to zero rather than left alone.
    int date = 1, time = 1;
    FileTimeToDateTime(FILETIME{0, 0}, &date, &time);
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0);
}

TEST(DateToSystemTime, FillsTheDayOfWeekOfAValidDate) {
    SYSTEMTIME fields;
    // Asserted, because the checks below would read unset fields after a failure.
    ASSERT_TRUE(DateToSystemTime(20240315, &fields));
    EXPECT_EQ(fields.wDayOfWeek, 5);  // a Friday
    EXPECT_EQ(fields.wDay, 15);
    EXPECT_FALSE(DateToSystemTime(20230229, &fields));

    SYSTEMTIME today;
    GetSystemTime(&today);
    ASSERT_TRUE(DateToSystemTime(0, &fields));  // no date: today in UTC, at midnight
    EXPECT_EQ(fields.wYear, today.wYear);
    EXPECT_EQ(fields.wMonth, today.wMonth);
    EXPECT_EQ(fields.wDay, today.wDay);
    EXPECT_EQ(fields.wDayOfWeek, today.wDayOfWeek);
    EXPECT_EQ(fields.wHour, 0);
}

// The structure is passed in unset, so the zeros of the missing date have to be written by the
// function; the time 93005 splits into 9, 30 and 5.
TEST(DateTimeToSystemTimeFields, LeavesTheFieldsOfAMissingValueZero) {
    SYSTEMTIME fields;
    const int time = 93005;
    DateTimeToSystemTimeFields(nullptr, &time, &fields);
    EXPECT_EQ(fields.wYear, 0);
    EXPECT_EQ(fields.wDay, 0);
    EXPECT_EQ(fields.wHour, 9);
    EXPECT_EQ(fields.wMinute, 30);
    EXPECT_EQ(fields.wSecond, 5);
}

}  // namespace
