// The host's discounts of a client's currency and security positions, for the closing engine and the
// what-if calculator. A query the host does not answer is reported in its message window.
#pragma once

// Any output may be null. False when the host does not answer; the outputs are then left as they were.
bool GetCurrencyDiscounts(const char* firm, const char* client, const char* currency, int kind,
                          double* initialLong, double* initialShort, double* minimalLong, double* minimalShort,
                          int* flags);
// 0 when the host does not answer.
double GetCurrencyDiscountLong(const char* firm, const char* client, const char* currency, int kind);
double GetCurrencyDiscountShort(const char* firm, const char* client, const char* currency, int kind);
// The class code only names the position in the failure notice.
bool GetSecDiscounts(const char* secCode, const char* firm, const char* client, const char* classCode, int kind,
                     double* initialLong, double* initialShort, double* minimalLong, double* minimalShort);
// Long and short discounts of a security position; one shape, so that a planner can hold either by the
// position's side. 0 when the host does not answer.
double GetSecDiscountLong(const char* secCode, const char* firm, const char* client, const char* classCode, int kind);
double GetSecDiscountShort(const char* secCode, const char* firm, const char* client, const char* classCode, int kind);

class CVantrel_MoneyAsset;
// The flags word of the money position's currency and limit kind; 0 when the host does not answer.
int GetCurrencyDiscountFlags(const CVantrel_MoneyAsset& money);
// A currency the client is margined in: for client type 2 flag bit 0 or 2, for types 4 and 5 bit 3 or 4;
// never for other client types.
bool IsMarginCurrency(int clientType, const CVantrel_MoneyAsset& money);
