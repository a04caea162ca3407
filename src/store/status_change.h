// One entry of the status-change journal: a client's status level changed in the spot view (0) or the
// derivatives view (1) of its margin row.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/support/table_item.h"

class CVantrel_MarginRow;

// The previous value of a view that had none.
constexpr double kStatusValueNone = 1e50;

class CVantrel_StatusChange : public TABLE_ITEM {
public:
    enum View : int32_t { kSpotView = 0, kDerivativesView = 1 };

    // The row's new level and value of the view, now: the host's trade date (the local date when the
    // host has none) and the local time.
    CVantrel_StatusChange(const CVantrel_MarginRow& row, int view, int previousLevel, double previousValue);
    // An entry read back: it takes a new number. Codes are cut at 12 characters.
    CVantrel_StatusChange(const char* firmCode, const char* clientCode, int clientType, int view, int date, int time,
                          int previousLevel, double previousValue, int newLevel, double newValue);
    // Every field, the number included.
    CVantrel_StatusChange(const CVantrel_StatusChange& other) = default;
    CVantrel_StatusChange& operator=(const CVantrel_StatusChange& other) = default;
    ~CVantrel_StatusChange() override = default;

    // The colours of the new level while the host's options colour that view; else the default style.
    const ROW_STYLE* GetStyle() const override { return GetRowColors(); }
    const ROW_STYLE* GetRowColors() const;

    int32_t sequenceNumber;
    int32_t time;  // HHMMSS
    int32_t date;  // YYYYMMDD
    char clientCode[13];
    char firmCode[13];
    int32_t view;
    int32_t clientType;
    int32_t previousLevel;
    double previousValue;
    int32_t newLevel;
    double newValue;
};

// The journal's entries in the order they were made. Entries never move while kept (windows point at
// them) and go only all at once; a pass that changes many levels adds them in blocks of several, not
// one heap block each.
using STATUS_CHANGE_LIST = std::deque<CVantrel_StatusChange>;

namespace status_change_testing {
// The number the next entry takes.
int32_t NextSequenceNumber();
}  // namespace status_change_testing
