/*
 * Packs daily time windows into single numbers, checks them, and converts them to and from text. A
 * window's begin and end are split out again by TimeWindowBound, on which the membership, overlap
 * and formatting code rests. ParseTimeWindows accepts typed text item by item and keeps the set
 * free of overlaps, while ReadStoredTimeWindow checks one item in the packed form.
 */
#include "records/time_windows.h"

#include <cstdio>
#include <vector>

#include "framework/host/text_utils.h"

// The cast comes before the multiplication because the product exceeds an int: 90000 and 180000
// give 90000180000. Packed values sort by begin, then by end.
int64_t PackTimeWindow(int begin, int end) { return static_cast<int64_t>(begin) * 1000000 + end; }

int TimeWindowBound(int64_t window, bool begin) {
    return static_cast<int>(begin ? window / 1000000 : window % 1000000);
}

// With equal bounds IsTimeInWindow would take its past-midnight branch and hold every time.
bool IsValidTimeWindow(int begin, int end) { return begin != end; }

bool IsValidTimeOfDay(int time) {
    // Checks each pair of digits: 126000 is refused because its minutes are 60.
    return time >= 0 && time / 10000 <= 23 && time / 100 % 100 <= 59 && time % 100 <= 59;
}

bool ReadStoredTimeWindow(const std::string& item, int64_t& window) {
    // Twelve digits hold any window; more could only be leading zeros or an overflow.
    if (item.empty() || item.size() > 18) return false;
    int64_t value = 0;
    for (char c : item) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Must precede the split: up to 18 digits leave a begin of up to 12, which would not fit the
    // int that TimeWindowBound returns.
    if (value / 1000000 > 235959) return false;
    const int begin = TimeWindowBound(value, true);
    const int end = TimeWindowBound(value, false);
    if (!IsValidTimeOfDay(begin) || !IsValidTimeOfDay(end) || !IsValidTimeWindow(begin, end)) return false;
    window = value;
    return true;
}

bool IsTimeInWindow(int time, int64_t window) {
    const int b = TimeWindowBound(window, true);
    const int e = TimeWindowBound(window, false);
    // For 23:00:00 to 02:00:00 the begin is the larger, so 10000 (01:00:00) is inside by being at
    // or before the end.
    return b < e ? b <= time && time <= e : time >= b || time <= e;
}

bool TimeWindowsOverlap(int64_t a, int64_t b) {
    // Both directions are needed: when one window lies wholly within the other, only the inner
    // one's bounds are found inside.
    return IsTimeInWindow(TimeWindowBound(a, true), b) || IsTimeInWindow(TimeWindowBound(a, false), b) ||
           IsTimeInWindow(TimeWindowBound(b, true), a) || IsTimeInWindow(TimeWindowBound(b, false), a);
}

bool TimeWindowsDisjoint(const std::set<int64_t>& windows) {
    for (auto a = windows.begin(); a != windows.end(); ++a) {
        // Comparing neighbours would not do, as a window past midnight sorts late by its begin yet
        // can reach into the earliest ones.
        for (auto b = std::next(a); b != windows.end(); ++b) {
            if (TimeWindowsOverlap(*a, *b)) return false;
        }
    }
    return true;
}

namespace {

// Each field on its own: a negative field could make a packed value look like a valid time.
bool ValidTime(int h, int m, int s) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59; }

}  // namespace

bool ParseTimeWindows(const char* text, std::set<int64_t>& windows, std::string* badItem) {
    windows.clear();
    std::vector<std::string> items;
    if (!SplitStringToList(&items, text, 19, ',', true)) return false;
    for (const std::string& item : items) {
        std::string packed;
        for (char c : item) {
            // Blanks go first because the scan expects the dash right after the first seconds;
            // "09:00:00 - 18:00:00" would otherwise stop after three numbers.
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') packed += c;
        }
        int h1 = 0, m1 = 0, s1 = 0, h2 = 0, m2 = 0, s2 = 0;
        bool ok = sscanf(packed.c_str(), "%02d:%02d:%02d-%02d:%02d:%02d", &h1, &m1, &s1, &h2, &m2, &s2) == 6 &&
                  ValidTime(h1, m1, s1) && ValidTime(h2, m2, s2);
        const int begin = h1 * 10000 + m1 * 100 + s1;
        const int end = h2 * 10000 + m2 * 100 + s2;
        ok = ok && IsValidTimeWindow(begin, end);
        if (ok) {
            const int64_t window = PackTimeWindow(begin, end);
            if (!windows.insert(window).second) {
                windows.erase(window);
                ok = false;
            } else if (!TimeWindowsDisjoint(windows)) {
                // The window was inserted so that the whole set could be tested; it comes out
                // again on an overlap.
                windows.erase(window);
                ok = false;
            }
        }
        if (!ok) {
            // Reports the item with its blanks, not the packed form.
            if (badItem) *badItem = item;
            return false;
        }
    }
    return true;
}

std::string FormatTimeWindows(const std::set<int64_t>& windows) {
    std::string text;
    for (int64_t window : windows) {
        const int b = TimeWindowBound(window, true);
        const int e = TimeWindowBound(window, false);
        char item[48];
        // Padding restores the zeros lost in the number: 90000 is shown as 09:00:00.
        snprintf(item, sizeof item, "%02d:%02d:%02d - %02d:%02d:%02d", b / 10000, b / 100 % 100, b % 100, e / 10000,
                 e / 100 % 100, e % 100);
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}
