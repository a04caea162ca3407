// The settlement dates, base price and rate-to-price shift of an FX swap instrument, which the position
// and FX rollovers price their orders by, and the host's currency-market classes. Dates are ints YYYYMMDD.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class CVantrel_MoneyAsset;

// The class flag of the host's cross-rate class.
constexpr int kCrossRateClassFlag = 0x2000;

bool IsValidYmdDate(int date);

// The date of the swap's first leg (its second leg): from the legs the host links to it, else the
// host's parameter; 0 when neither knows it.
int GetFxFirstSettleDate(int secIndex);
int GetFxSecondSettleDate(int secIndex);

// The instrument's price of one unit of the other currency in the given one: the host's base price,
// else the ratio of the two currencies' cross rates (times the face value). 0 when neither is known:
// a rate of 1 would size orders and price shifts as if the currencies were at par.
double GetFxBasePrice(int secIndex, const char* currency);

// The price difference between the swap's two legs that a yearly rate in percent gives over the term
// between them, at the base price, on the instrument's price grid (nearest step, either side of zero).
// 0 without a currency, for an instrument the host does not know or at an unknown base price.
double CalcRatePriceDelta(double ratePercent, int secIndex, const char* currency);

// What sizes an order of the instrument for the money row's currency: the rate (the base price, inverted
// unless the currency is the instrument's quote currency; 0 when the base price is not known), the lot
// size (1 for a lot of 0) and the quantity decimals, also returned.
int16_t GetFxConversionParams(const CVantrel_MoneyAsset& row, int secIndex, bool quote, double* rate, int* lot,
                              int16_t* decimals);

// The organisation name of a firm; empty for a null code or a firm the host does not know.
std::string GetFxPartnerName(const char* firmCode);

// What the money rows of the currency and tag will settle in clearing (their fourth value); 0 without a
// currency or a tag.
double SumFxClearingRequirements(const std::map<int, CVantrel_MoneyAsset>& rows, const char* currency,
                                 const char* tag);

// The codes of the host's currency-market classes (types 6 and 7).
std::set<std::string> CollectFxClassCodes();
// The codes of the classes the FX rollover trades in: currency-market classes that the host marks as
// swap classes.
std::set<std::string> CollectFxRolloverClassCodes();
