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
