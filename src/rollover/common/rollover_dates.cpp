/*
 * Does the calendar and price arithmetic of a REPO on dates held as YYYYMMDD integers, so the year
 * is the date divided by 10000. RepoYearFraction adds up the parts of a term that fall in
 * different years, using the two day counters and the year length. The remaining functions turn a
 * settle code into a date, convert between rate and price, and count decimals.
 */
#include "rollover/common/rollover_dates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/support/dates.h"

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInYear(int year) { return IsLeapYear(year) ? 366 : 365; }

bool IsWeekendDate(int date) {
    SYSTEMTIME time = {};
    // A date that cannot be converted is reported as not a weekend.
    if (date <= 0 || !DateToSystemTime(date, &time)) return false;
    return time.wDayOfWeek == 6 || time.wDayOfWeek == 0;
}

// The result is later than the date given, and only weekends are skipped: Friday 20240105 gives
// Monday 20240108.
int NextWorkingDay(int date) {
    SYSTEMTIME time = {};
    if (date <= 0 || !DateToSystemTime(date, &time)) return date;
    int next = date;
    for (int i = 0; i < 7; ++i) {
        const int later = AddDaysToDate(next, 1);
        // An unchanged date means the addition failed, so the original date is returned.
        if (later == next) return date;
        next = later;
        if (!IsWeekendDate(next)) return next;
    }
    return next;
}

namespace {
// 20240315 gives (2024 + 1) * 10000 + 101 = 20250101.
int NewYearAfter(int date) { return (date / 10000 + 1) * 10000 + 101; }
int NewYearOf(int date) { return (date / 10000) * 10000 + 101; }
}  // namespace

int DaysToYearEnd(int a, int b) {
    if (a / 10000 == b / 10000) return DaysBetweenDates(a, b);
    return DaysBetweenDates(a, NewYearAfter(a));
}

int DaysFromYearStart(int a, int b) {
    // Within one year DaysToYearEnd already counts the whole span, so nothing is left to add.
    if (a / 10000 == b / 10000) return 0;
    return DaysBetweenDates(NewYearOf(b), b);
}

// Each day is weighed by the length of its own year. From 20231230 to 20240110 that is 2 / 365 + 9
// / 366, about 0.0301. The first date must not be after the second.
double RepoYearFraction(int a, int b) {
    const int firstYear = a / 10000, lastYear = b / 10000;
    double years = static_cast<double>(DaysToYearEnd(a, b)) / DaysInYear(firstYear);
    if (lastYear > firstYear) {
        years += lastYear - firstYear - 1;  // each whole year between: its days over its own length
        years += static_cast<double>(DaysFromYearStart(a, b)) / DaysInYear(lastYear);
    }
    return years;
}

bool SettleDateOfCode(const std::string& code, int tradeDate, int* date) {
    if (code == "T0" || code == "B0") {
        *date = tradeDate;
        return true;
    }
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'B') {
        for (size_t i = 1; i < code.size(); ++i) {
            if (code[i] < '0' || code[i] > '9') return false;
        }
        const int days = atoi(code.c_str() + 1);
        const int result = AddDaysToDate(tradeDate, days);
        // A non-zero shift that leaves the date unchanged means the addition failed.
        if (days != 0 && result == tradeDate) return false;
        *date = result;
        return true;
    }
    return false;
}

double PriceFromRate(double v, double base, double shift, int priceKind) {
    if (priceKind == 1) return v;
    // A value of 95 on a base of 200 with a shift of 1 gives 191; RateFromPrice reverses it as 100
    // * (191 - 1) / 200 = 95.
    if (priceKind == 2) return v / 100 * base + shift;
    return 0;
}

double RateFromPrice(double p, double base, double shift, int priceKind) {
    if (priceKind == 1) return p;
    // A base this close to zero gives 0 instead of a division.
    if (priceKind == 2) return std::fabs(base) < 1e-8 ? 0 : 100 * (p - shift) / base;
    return 0;
}

int CountDecimals(double x, int precision) {
    char text[512];
    snprintf(text, sizeof text, "%.*f", precision, x);
    const char* point = strchr(text, '.');
    if (!point) return 0;
    // point[0] is the dot, so point[count] is the last digit counted. 1.25 at precision 4 prints
    // as "1.2500", and the count falls from 4 to 2.
    int count = static_cast<int>(strlen(point + 1));
    while (count > 0 && point[count] == '0') --count;
    return count;
}
