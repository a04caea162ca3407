// Daily time windows of the "Margin Call" mode schedule: begin * 1000000 + end, times HHMMSS. A window
// whose begin is later than its end runs past midnight; both bounds belong to the window.
#pragma once

#include <cstdint>
#include <set>
#include <string>

int64_t PackTimeWindow(int begin, int end);
// The begin when `begin` is set, else the end.
int TimeWindowBound(int64_t window, bool begin);
bool IsValidTimeWindow(int begin, int end);
// HHMMSS with hours 0 to 23, minutes and seconds 0 to 59.
bool IsValidTimeOfDay(int time);
// One item of the stored schedule: begin * 1000000 + end in decimal digits and nothing else, both bounds
// times of day that differ. Anything else is no window: read as a number it would give a window that
// holds every time of day.
bool ReadStoredTimeWindow(const std::string& item, int64_t& window);
bool IsTimeInWindow(int time, int64_t window);
// Windows that only touch at a bound overlap.
bool TimeWindowsOverlap(int64_t a, int64_t b);
bool TimeWindowsDisjoint(const std::set<int64_t>& windows);
// "hh:mm:ss - hh:mm:ss" items separated by commas. On failure the set keeps the windows accepted
// before the offending item, which goes into `badItem` when given (not for a text too long or empty).
bool ParseTimeWindows(const char* text, std::set<int64_t>& windows, std::string* badItem);
std::string FormatTimeWindows(const std::set<int64_t>& windows);
