// The two currencies of an FX instrument: from the instruments the host links to it (the legs of a
// swap), else from the instrument's own row.
#pragma once

#include <string>
#include <vector>

struct SEC_INFO;

// A security the host links to an FX instrument (a leg of a swap).
struct FX_LINKED_SEC {
    std::string classCode;
    std::string secCode;
    int kind;        // 1 the first leg, 0 the second
    int settleDate;  // YYYYMMDD as the host gives it, not checked
};
// The linked securities in the host's order; empty when the host has no row for the instrument.
std::vector<FX_LINKED_SEC> ReadFxLinkedSecurities(int secIndex);

// The base currency of the first linked first-leg instrument that names one; else the first three
// characters of the instrument's short name.
std::string GetFxBaseCurrency(int secIndex, const SEC_INFO& security);
// The quote currency likewise; else the instrument's trade currency.
std::string GetFxQuoteCurrency(int secIndex, const SEC_INFO& security);

struct CURRENCY_RECORD;

// An instrument by its code in a class: the host's lookup, else a search of the class's securities; -1
// for a missing class or code or when not found.
int FindFxInstrument(const char* classCode, const char* code);

// The security indexes of a step's instruments (step 0 the main one, step 1 the additional one): the
// record's code in the class (the host's lookup, else a search of the class's securities), and the
// small-lot code in the small-lot class when one is given. -1 for each one empty, not given or not
// found.
void ResolveStepInstruments(const CURRENCY_RECORD& record, const char* classCode, const char* smallLotClassCode,
                            int step, int* mainIndex, int* smallLotIndex);
