/*
 * Works out what an FX swap order is priced and sized by: leg dates, a base price, the price shift
 * of a yearly rate and the lot terms. Dates and prices come from the host first, with a second
 * source tried when the first gives nothing, and 0 passes up as "not known". CalcRatePriceDelta
 * joins the dates and the base price, and GetFxConversionParams builds on the same base price. The
 * remaining functions sum money rows, name a firm and list class codes straight from the host's
 * tables. No state is kept between calls.
 */
#include "rollover/common/fx_prices.h"

#include <cstring>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/fx_instruments.h"
#include "model/market_table.h"
#include "model/positions.h"
#include "rollover/common/rollover_dates.h"
#include "settings/fx_settings.h"

namespace {

// These match FX_LINKED_SEC::kind, which numbers the first leg 1 and the second 0, the reverse of
// what one would expect.
constexpr int kFirstLeg = 1;
constexpr int kSecondLeg = 0;

int LegDate(int secIndex, int kind) {
    for (const FX_LINKED_SEC& leg : ReadFxLinkedSecurities(secIndex)) {
        // A leg with a malformed date is passed over and the search goes on; the final 0 sends the
        // caller to the host's parameter.
        if (leg.kind == kind && IsValidYmdDate(leg.settleDate)) return leg.settleDate;
    }
    return 0;
}

// The security of a currency in the cross-rate class; a rouble code also under its other names.
int CrossRateSecurity(const char* classCode, const char* currency) {
    // The code as given is tried first; only a rouble code goes on to its other names, where the
    // first one found wins.
    int index = CFrontClient::GetSecIndex(classCode, currency);
    if (index >= 0 || !IsRoubleCode(currency)) return index;
    for (const char* name : {"RUR", "RUB", "SUR"}) {
        index = CFrontClient::GetSecIndex(classCode, name);
        if (index >= 0) return index;
    }
    return -1;
}

}  // namespace

bool IsValidYmdDate(int date) {
    if (date <= 0) return false;
    // 20240229 splits into year 2024, month 2 and day 29, which passes because 2024 is a leap
    // year; 20230229 fails against 28.
    const int year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (month < 1 || month > 12 || day < 1) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
    return day <= last;
}

int GetFxFirstSettleDate(int secIndex) {
    const int date = LegDate(secIndex, kFirstLeg);
    if (date) return date;
    int32_t value = 0;
    // The parameter is returned without a calendar check, so a caller that computes with it must
    // validate it, as CalcRatePriceDelta does.
    return CFrontClient::GetSecParamEx(secIndex, "settledate1", 0, &value) ? value : 0;
}

int GetFxSecondSettleDate(int secIndex) {
    const int date = LegDate(secIndex, kSecondLeg);
    return date ? date : GetSettleDateParam(secIndex);
}

double GetFxBasePrice(int secIndex, const char* currency) {
    const double base = GetBasePrice(secIndex);
    // A zero base price counts as missing, and only then are the cross rates used.
    if (!DoubleEqual(base, 0)) return base;
    if (!currency) return 0;
    CLASS_INFO crossClass;
    const int classIndex = FindClassByFlags(kCrossRateClassFlag);
    if (classIndex < 0 || !crossClass.Load(classIndex, false)) return 0;
    SEC_INFO security;
    if (!security.Load(secIndex, false)) return 0;

    const std::string quote = GetFxQuoteCurrency(secIndex, security);
    // The pair's other side: the base currency when the given one is the quote currency, otherwise
    // the quote currency.
    const std::string other =
        SameCurrencyCode(currency, quote.c_str()) ? GetFxBaseCurrency(secIndex, security) : quote;
    const std::string classCode = RowText(crossClass.code);
    const int given = CrossRateSecurity(classCode.c_str(), currency);
    const int otherIndex = CrossRateSecurity(classCode.c_str(), other.c_str());
    if (given < 0 || otherIndex < 0) return 0;

    double face = GetFaceValue(secIndex);
    // Written as a negation so that a NaN face value also becomes 1, as zero and negative ones do.
    if (!(face > 0)) face = 1;
    const double otherRate = GetCrossRateParam(otherIndex);
    const double givenRate = GetCrossRateParam(given);
    // Either rate at zero means no price; a zero given rate would also make the division below
    // meaningless.
    if (DoubleEqual(otherRate, 0) || DoubleEqual(givenRate, 0)) return 0;
    // Equals otherRate * face / givenRate: with rates 90 and 1 and a face value of 1000 it gives
    // 90 / 0.001 = 90000.
    return otherRate / (givenRate / face);
}

double CalcRatePriceDelta(double ratePercent, int secIndex, const char* currency) {
    if (!currency) return 0;
    SEC_INFO security;
    if (!security.Load(secIndex, false)) return 0;
    const double base = GetFxBasePrice(secIndex, currency);
    const int first = GetFxFirstSettleDate(secIndex), second = GetFxSecondSettleDate(secIndex);
    // Without both dates there is no term to price.
    if (DoubleEqual(base, 0) || !IsValidYmdDate(first) || !IsValidYmdDate(second)) return 0;
    // With a base of 90, a rate of 10 percent and a year fraction of 0.1 the shift is 0.9 before
    // rounding; a negative rate gives a negative shift.
    const double delta = base * ratePercent / 100 * RepoYearFraction(first, second);
    return RoundToStep(delta, static_cast<int16_t>(security.priceScale), security.priceStep, kRoundStepNearest);
}

int16_t GetFxConversionParams(const CVantrel_MoneyAsset& row, int secIndex, bool quote, double* rate, int* lot,
                              int16_t* decimals) {
    double value = GetFxBasePrice(secIndex, row.currency);
    // A base price of 80 becomes 0.0125 for the non-quote currency; an unknown price stays 0
    // instead of being divided by.
    if (!quote && !DoubleEqual(value, 0)) value = 1 / value;
    int lotSize = GetLotSize(secIndex);
    if (lotSize == 0) lotSize = 1;
    const int16_t places = static_cast<int16_t>(GetQtyScale(secIndex));
    // Each output pointer may be null, so a caller can ask for just the values it needs.
    if (rate) *rate = value;
    if (lot) *lot = lotSize;
    if (decimals) *decimals = places;
    return places;
}

std::string GetFxPartnerName(const char* firmCode) {
    if (!firmCode) return std::string();
    const int index = CFrontClient::GetFirmIndex(firmCode);
    HOST_FIRM_ROW row = {};
    if (index < 0 || !CFrontClient::GetFirmRow(index, &row)) return std::string();
    return RowText(row.name);
}

double SumFxClearingRequirements(const std::map<int, CVantrel_MoneyAsset>& rows, const char* currency,
                                 const char* tag) {
    if (!currency || !tag) return 0;
    double sum = 0;
    for (const auto& entry : rows) {
        const CVantrel_MoneyAsset& row = entry.second;
        if (!SameCurrencyCode(row.currency, currency) || _stricmp(row.tag, tag) != 0) continue;
        // The stored value is in the currency's smallest decimal units: 12345 at a scale of 2 adds
        // 123.45.
        sum += row.values[3] / Pow10(CFrontClient::GetCurrencyScale(row.currency, -1));
    }
    return sum;
}

std::set<std::string> CollectFxClassCodes() {
    std::set<std::string> codes;
    const int count = CFrontClient::GetClassCount();
    for (int i = 0; i < count; ++i) {
        CLASS_INFO cls;
        // A class that fails to load is skipped, and the set keeps one copy of a repeated code.
        if (cls.Load(i, false) && (cls.type == 6 || cls.type == 7)) codes.insert(RowText(cls.code));
    }
    return codes;
}

std::set<std::string> CollectFxRolloverClassCodes() {
    std::set<std::string> codes;
    const int count = CFrontClient::GetClassCount();
    for (int i = 0; i < count; ++i) {
        CLASS_INFO cls;
        // The same type test as in CollectFxClassCodes plus the swap flag, so this set is a subset
        // of that one for the same host tables.
        if (cls.Load(i, false) && (cls.type == 6 || cls.type == 7) && (cls.optionFlags & kClassFxRolloverFlag)) {
            codes.insert(RowText(cls.code));
        }
    }
    return codes;
}
