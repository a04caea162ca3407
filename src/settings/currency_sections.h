// The sections of currency records that the FX rollover and the FX-market closing keep, each in a
// section of its own: one line per currency, its instrument codes joined by ",". The market slots name
// whose records they are.
#pragma once

#include "records/currency_record.h"

// Market slot of the FX rollover's currency pairs and class codes, and of the FX-market closing's.
constexpr int kFxRolloverMarketSlot = 6;
constexpr int kFxClosingMarketSlot = 2;

// A missing section gives the default text as its only line; an existing empty one gives no record.
void LoadCurrencyRecordsSection(int kind, const char* file, const char* section, const char* defaultText,
                                CURRENCY_RECORD_SET& records);
// Entries "code=codes", each ended by a zero character, the list by an empty entry.
void ParseCurrencyRecords(int kind, const char* entries, CURRENCY_RECORD_SET& records);
// Replaces the section by the records; nothing for a missing file or section name.
void SaveCurrencyRecordsSection(const char* file, const char* section, const CURRENCY_RECORD_SET& records);

// A market slot's class codes and currency pairs as the section that owns the slot keeps them (the
// closing slots 1 and 2, the FX rollover slot 6); a null field is one the slot has not. Class codes have
// room for 12 characters.
struct MARKET_SLOT {
    char* classCode = nullptr;
    bool* useSpecialLots = nullptr;
    char* specialLotsClassCode = nullptr;
    CURRENCY_RECORD_SET* currencyPairs = nullptr;
};
constexpr size_t kMarketClassCodeSize = 13;
