// The two currencies of an FX instrument: from the instruments the host links to it (the legs of a
// swap), else from the instrument's own row.
#pragma once

#include <string>

struct SEC_INFO;

// The base currency of the first linked first-leg instrument that names one; else the first three
// characters of the instrument's short name.
std::string GetFxBaseCurrency(int secIndex, const SEC_INFO& security);
// The quote currency likewise; else the instrument's trade currency.
std::string GetFxQuoteCurrency(int secIndex, const SEC_INFO& security);

struct CURRENCY_RECORD;

// The security indexes of a step's instruments (step 0 the main one, step 1 the additional one): the
// record's code in the class (the host's lookup, else a search of the class's securities), and the
// small-lot code in the small-lot class when one is given. -1 for each one empty, not given or not
// found.
void ResolveStepInstruments(const CURRENCY_RECORD& record, const char* classCode, const char* smallLotClassCode,
                            int step, int* mainIndex, int* smallLotIndex);
