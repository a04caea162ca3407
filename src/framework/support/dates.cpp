/*
 * Works on dates and times packed as decimal integers, splitting them by division and remainder:
 * 20240315 gives 2024, 3 and 15. Day arithmetic goes through mktime and localtime, while validity
 * and the day of week come from SYSTEMTIME and FILETIME, with DateTimeToFileTime doing the checks
 * that DateToSystemTime relies on. FormatDate and FormatTime walk a format text from the settings,
 * one run of equal letters at a time.
 */
#include "framework/support/dates.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/host/front_client.h"
#include "framework/support/settings.h"

namespace {

// Midnight of the date in local time, taken without daylight saving time, so that two dates always
// lie a whole number of days apart; -1 when the platform cannot represent it.
time_t LocalMidnight(int date) {
    // tm counts years from 1900 and months from 0, so 20240315 becomes 124, 2 and 15.
    tm fields = {};
    fields.tm_year = date / 10000 - 1900;
    fields.tm_mon = date / 100 % 100 - 1;
    fields.tm_mday = date % 100;
    fields.tm_isdst = 0;
    return mktime(&fields);
}

int DateOf(const SYSTEMTIME& t) { return t.wYear * 10000 + t.wMonth * 100 + t.wDay; }
int TimeOf(const SYSTEMTIME& t) { return t.wHour * 10000 + t.wMinute * 100 + t.wSecond; }

// The month must be 1 to 12, as it indexes the table unchecked. Of the century years, 2000 is a
// leap year and 1900 is not.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The platform's own check is not to be relied on everywhere: some accept 29 February of any year.
bool IsValidDateTime(const SYSTEMTIME& t) {
    // The month is tested before the day, because DaysInMonth would index outside its table for
    // month 0 or 13.
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= DaysInMonth(t.wYear, t.wMonth) &&
           t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

// The length of the run of one format letter (either case) starting at `at`.
size_t RunLength(const char* at) {
    const char letter = static_cast<char>(tolower(static_cast<unsigned char>(*at)));
    size_t n = 0;
    while (at[n] && tolower(static_cast<unsigned char>(at[n])) == letter) ++n;
    return n;
}

// Appends to a text of at most 64 characters.
void Append(std::string& out, const char* text) {
    // The inner min keeps the subtraction from wrapping once the text is full: at 60 characters a
    // field of 10 adds 4.
    out.append(text, std::min(strlen(text), 64 - std::min<size_t>(out.size(), 64)));
}

}  // namespace

int GetLocalTimeOfDay() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return TimeOf(now);
}

int DaysBetweenDates(int first, int second) {
    const time_t a = LocalMidnight(first);
    const time_t b = LocalMidnight(second);
    return static_cast<int>(difftime(b, a) / 86400);
}

int AddDaysToDate(int date, int days) {
    const time_t midnight = LocalMidnight(date);
    // Covers mktime's -1 as well as times before the epoch.
    if (midnight < 0) return date;
    const time_t moved = midnight + static_cast<time_t>(days) * 86400;
    if (moved < 0) return date;
    // Under daylight saving time the standard-time midnight usually reads as 01:00 here, still on
    // the same day. 20240228 plus 2 days gives 20240301.
    const tm* local = localtime(&moved);
    if (!local) return date;
    return (local->tm_year + 1900) * 10000 + (local->tm_mon + 1) * 100 + local->tm_mday;
}

const char* FormatDateDotted(int date) {
    static char text[64];
    snprintf(text, sizeof text, "%02ld.%02ld.%04ld", static_cast<long>(date % 100), static_cast<long>(date / 100 % 100),
             static_cast<long>(date / 10000));
    return text;
}

const char* FormatTimeHHMMSS(int time) {
    static char text[64];
    snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(time / 10000),
             static_cast<long>(time / 100 % 100), static_cast<long>(time % 100));
    return text;
}

std::string FormatDate(int date) {
    const int day = date % 100;
    const int month = date / 100 % 100;
    const int year = date / 10000;
    std::string out;
    // The format d.M.yyyy is taken as five runs, d, a dot, M, a dot and yyyy, so 20240305 becomes
    // 5.3.2024.
    for (const char* p = CSettings::GetShortDateFormat(); *p;) {
        const int run = static_cast<int>(RunLength(p));
        char field[32];
        switch (tolower(static_cast<unsigned char>(*p))) {
            case 'd': snprintf(field, sizeof field, run == 1 ? "%d" : "%02d", day); break;
            case 'm': snprintf(field, sizeof field, run == 1 ? "%d" : "%02d", month); break;
            case 'y':
                // Two letters give 24 for 2024; another run length gives the whole year.
                if (run == 2) snprintf(field, sizeof field, "%02d", year % 100);
                else snprintf(field, sizeof field, "%d", year);
                break;
            // Separators are copied as they stand. The precision stops the copy at the end of the
            // run, as the format goes on after it.
            default: snprintf(field, sizeof field, "%.*s", run, p); break;
        }
        Append(out, field);
        p += run;
    }
    return out;
}

std::string FormatTime(int time) {
    const char* designator = "";
    if (!CSettings::GetUse24HourClock()) {
        // The bounds are HHMMSS numbers. On the 12-hour clock 143005 gets the afternoon designator
        // and becomes 23005, hour 2, while 123000 keeps its 12.
        if (time < 115960) designator = CSettings::GetAmDesignator();
        else if (time >= 120000) designator = CSettings::GetPmDesignator();
        if (time > 125959) time -= 120000;
    }
    const long hour = time / 10000;
    const long minute = time / 100 % 100;
    const long second = time % 100;
    std::string out;
    for (const char* p = CSettings::GetTimeFormat(); *p;) {
        const int run = static_cast<int>(RunLength(p));
        char field[32];
        switch (tolower(static_cast<unsigned char>(*p))) {
            case 'h': snprintf(field, sizeof field, "%0*ld", run, hour); break;
            case 'm': snprintf(field, sizeof field, "%0*ld", run, minute); break;
            case 's': snprintf(field, sizeof field, "%0*ld", run, second); break;
            case 't': snprintf(field, sizeof field, "%s", designator); break;
            default: snprintf(field, sizeof field, "%.*s", run, p); break;
        }
        Append(out, field);
        p += run;
    }
    return out;
}

void GetCurrentDateTime(int* date, int* time) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (date) {
        // When the trade date differs from the local date, the pair is not the actual local
        // moment, as the time still comes from the clock.
        const int tradeDate = CFrontClient::GetTradeDate();
        *date = tradeDate ? tradeDate : DateOf(now);
    }
    if (time) *time = TimeOf(now);
}

void GetCurrentSystemTime(SYSTEMTIME* out) {
    if (!out) return;
    int date = 0, time = 0;
    GetCurrentDateTime(&date, &time);
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    // This call clears the whole record, so the day of week and milliseconds must be set after it.
    DateTimeToSystemTimeFields(&date, &time, out);
    out->wDayOfWeek = utc.wDayOfWeek;
    out->wMilliseconds = utc.wMilliseconds;
}

void FileTimeToDateTime(const FILETIME& fileTime, int* date, int* time) {
    SYSTEMTIME fields;
    // The zero test short-circuits, and the fields are read only after a successful conversion.
    const bool converted =
        (fileTime.dwLowDateTime || fileTime.dwHighDateTime) && FileTimeToSystemTime(&fileTime, &fields);
    if (date) *date = converted ? DateOf(fields) : 0;
    if (time) *time = converted ? TimeOf(fields) : 0;
}

void DateTimeToSystemTimeFields(const int* date, const int* time, SYSTEMTIME* out) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    if (date) {
        out->wYear = static_cast<WORD>(*date / 10000);
        out->wMonth = static_cast<WORD>(*date / 100 % 100);
        out->wDay = static_cast<WORD>(*date % 100);
    }
    if (time) {
        out->wHour = static_cast<WORD>(*time / 10000);
        out->wMinute = static_cast<WORD>(*time / 100 % 100);
        out->wSecond = static_cast<WORD>(*time % 100);
    }
}

bool DateToSystemTime(int date, SYSTEMTIME* out) {
    if (!out) return false;
    // Going to a file time and back checks the date and lets the platform work out the day of
    // week, which splitting the integer cannot give.
    const uint64_t value = DateTimeToFileTime(date, 0);
    if (!value) return false;
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(value);
    fileTime.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return FileTimeToSystemTime(&fileTime, out) != FALSE;
}

uint64_t DateTimeToFileTime(int date, int time) {
    SYSTEMTIME fields = {};
    if (date <= 0) {
        // Just the date of this reading survives; the time fields are overwritten below.
        GetSystemTime(&fields);
    } else {
        // A year beyond 16 bits would wrap into a valid but wrong one.
        if (date / 10000 > 0xFFFF) return 0;
        fields.wYear = static_cast<WORD>(date / 10000);
        fields.wMonth = static_cast<WORD>(date / 100 % 100);
        fields.wDay = static_cast<WORD>(date % 100);
    }
    // Refused before the cast, which would turn hour 65536 into a valid 0.
    if (time < 0 || time / 10000 > 0xFFFF) return 0;
    fields.wHour = static_cast<WORD>(time / 10000);
    fields.wMinute = static_cast<WORD>(time / 100 % 100);
    fields.wSecond = static_cast<WORD>(time % 100);
    fields.wMilliseconds = 0;
    fields.wDayOfWeek = 0;
    FILETIME fileTime;
    // Dates such as 20230229 fail the first check; the conversion can still refuse, for example a
    // year before 1601.
    if (!IsValidDateTime(fields) || !SystemTimeToFileTime(&fields, &fileTime)) return 0;
    return (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}
