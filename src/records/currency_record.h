// A currency with its instrument codes. Kind 6 (FX rollover pairs) holds exactly four codes: main
// instrument, main in small lots, additional instrument, additional in small lots; kind 2 (FX-market
// closing pairs) one or more codes for closing.
#pragma once

#include <list>
#include <set>
#include <string>

struct CURRENCY_RECORD {
    CURRENCY_RECORD(int kind, const char* code);

    void SetCode(const char* code);
    const char* GetCode() const { return code; }
    void SetCodes(const std::list<std::string>& newCodes);
    // Step 0 the main instrument, step 1 the additional one; null when the list is too short.
    const char* GetStepInstrument(int step, bool smallLots) const;

    int kind;
    char code[5] = {};
    std::list<std::string> codes;
};

// Codes compared without regard to case.
struct CurrencyRecordLess {
    bool operator()(const CURRENCY_RECORD& a, const CURRENCY_RECORD& b) const;
};
using CURRENCY_RECORD_SET = std::set<CURRENCY_RECORD, CurrencyRecordLess>;

// The record of the currency, its code compared in full without regard to case; null for a null code
// or when absent.
const CURRENCY_RECORD* FindCurrencyRecord(const CURRENCY_RECORD_SET& records, const char* currencyCode);

// The list joined by the separator; with skipEmpty empty items are left out (they still count towards
// the limit); past the limit the separator and "..." follow.
std::string JoinStrings(const std::list<std::string>& items, const char* separator, bool skipEmpty,
                        unsigned long long limit);
std::string JoinStringsAll(const std::list<std::string>& items, const char* separator, bool skipEmpty);
