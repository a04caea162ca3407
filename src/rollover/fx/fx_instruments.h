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
