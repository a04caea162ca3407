// Dates held as ints YYYYMMDD and times as ints HHMMSS (0: none): arithmetic, texts and conversions
// to the platform's time records.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

int GetLocalTimeOfDay();
// Whole days from the first date to the second, negative when the second is earlier.
int DaysBetweenDates(int first, int second);
// The date `days` later (earlier when negative); unchanged when the result cannot be represented.
int AddDaysToDate(int date, int days);
// "DD.MM.YYYY" and "HH:MM:SS" in two static buffers, each overwritten by the next call.
const char* FormatDateDotted(int date);
const char* FormatTimeHHMMSS(int time);

// In the user's regional short date and time formats.
std::string FormatDate(int date);
std::string FormatTime(int time);

// The host's trade date when it gives one, else today's local date; the local time of day. Either
// output may be null.
void GetCurrentDateTime(int* date, int* time);
// The date and time of GetCurrentDateTime; day of week and milliseconds of the current UTC time.
void GetCurrentSystemTime(SYSTEMTIME* out);
// Both 0 when the file time is zero or cannot be converted; no conversion to local time.
void FileTimeToDateTime(const FILETIME& fileTime, int* date, int* time);
// Splits the integers into the fields (a null one leaves its fields 0); every other field 0.
void DateTimeToSystemTimeFields(const int* date, const int* time, SYSTEMTIME* out);
// The date with its day of week; a date of 0 or less means today's UTC date. False for no valid date.
bool DateToSystemTime(int date, SYSTEMTIME* out);
// The file time of the date and time (a date of 0 or less: today's UTC date); 0 when they do not make
// a valid time.
uint64_t DateTimeToFileTime(int date, int time);
