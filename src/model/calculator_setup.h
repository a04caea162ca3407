// What the what-if calculator is set up from: the check that clients hold their positions in their
// firm's portfolio currency, the security of a client's position, a client's positions summed from its
// rows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "framework/host/host_records.h"
#include "records/client_keys.h"
#include "model/positions.h"

class CVantrel_MarginRow;
class CVantrel_StoredRows;

// "Money assets", then the client's currencies and securities, each group in text order; only what the
// client holds with openOnly. The selection is kept where its text is still there. Empty without a
// client.
void FillInstrumentsCombo(HWND combo, const FIRM_CLIENT_TAG* client, bool openOnly, CVantrel_StoredRows* stored);
// The class and the index of a security that a client holds: a given class index of the firm that
// knows the code, else the class the host names for the client, else the first class of the host's
// table usable for the kind. False (the indexes then -1) when none knows it.
bool FindSecurityOfPosition(const char* firm, const char* client, const double* leverage, const char* secCode,
                            int kind, CLASS_INFO* cls, int* classIndex, int* secIndex);

// The portfolio currency of a margin row: the currency of its positions over the securities of the
// class that lists the portfolio currencies, `mainCurrency` of several (GetClientPositionCurrency).
// Empty when it cannot be told.
std::string GetRowPortfolioCurrency(const CVantrel_MarginRow& row, const std::string& mainCurrency);

// The client's position in the security over its margin row's security positions of the row's kind,
// times the lot size when the firm counts in lots; the host's flags word of the first such position
// through the pointer (0 when none). 0 and flags 0 without a margin row.
double SumDepoPosition(const FIRM_CLIENT_TAG& client, const SEC_INFO& security, CVantrel_StoredRows* stored,
                       int32_t* flags);
// The client's money positions of its margin row's kind and tag, each valued in the portfolio currency
// (GetRowPortfolioCurrency with `mainCurrency`). 0 without a margin row. `valued` (when given) tells
// whether every non-zero position could be valued: false without a portfolio currency or when a
// currency has no cross rate into it (such a position is left out of the sum).
double SumMoneyInPortfolioCurrency(const FIRM_CLIENT_TAG& client, CVantrel_StoredRows* stored,
                                   const std::string& mainCurrency, bool* valued = nullptr);
// The positions of the money rows in the currency (the same currency by SameCurrencyCode) and with the
// tag (ignoring case); a null or empty currency or tag takes every row.
double SumMoneyPosition(const std::map<int, CVantrel_MoneyAsset>& assets, int clientType, const char* currency,
                        const char* tag);
