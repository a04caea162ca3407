/*
 * Resolves instrument codes to the host's security indexes and requests the data that a closing
 * calculation needs. The index collector and the parameter requests share FindTradableSecurity,
 * where the class kind decides whether the trading statuses are checked too. The requests pass
 * kind 8, so an instrument that is not trading now still gets its parameters asked for. The
 * effective market type stands apart: it is worked out from the client's types and three switches.
 */
#include "model/instrument_lookups.h"

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/host_rows.h"
#include "records/currency_record.h"
#include "framework/host/text_utils.h"

namespace {

// A status parameter read as a number and truncated; false when the host cannot give it.
bool ReadStatus(int secIndex, const char* name, int* status) {
    double value = 0;
    if (!CFrontClient::GetSecParamEx(secIndex, name, 0, &value)) return false;
    *status = static_cast<int>(value);
    return true;
}

}  // namespace

std::vector<int32_t> CollectFlaggedClassSecurities() {
    std::vector<int32_t> indexes;
    CLASS_INFO cls;
    const int classIndex = FindClassByFlags(kPortfolioCurrencyClassFlag);
    // No flagged class and a class that fails to load both give an empty list, so a caller cannot
    // tell them apart.
    if (classIndex < 0 || !cls.Load(classIndex, true)) return indexes;
    indexes.assign(cls.securities, cls.securities + cls.securityCount);
    return indexes;
}

std::set<std::string> CollectFlaggedClassSecurityCodes() {
    std::set<std::string> codes;
    for (int32_t index : CollectFlaggedClassSecurities()) {
        SEC_INFO sec;
        // A security that fails to load is left out, so there can be fewer codes than indexes.
        if (sec.Load(index, false)) codes.insert(RowText(sec.code));
    }
    return codes;
}

int FindTradableSecurity(int classKind, const char* classCode, const char* secCode) {
    if (IsEmptyText(classCode) || IsEmptyText(secCode) || (classKind != 2 && classKind != 8)) return -1;
    int index = CFrontClient::GetSecIndex(classCode, secCode);
    if (index < 0) index = FindSecurity(classCode, secCode, 0, nullptr);
    if (index < 0) return -1;
    if (classKind == 8) return index;
    int status = 0;
    int tradingStatus = 0;
    // When "STATUS" cannot be read, "TRADINGSTATUS" is not asked for.
    if (!ReadStatus(index, "STATUS", &status) || !ReadStatus(index, "TRADINGSTATUS", &tradingStatus)) return -1;
    return status == 1 && tradingStatus == 1 ? index : -1;
}

void CollectCurrencyInstrumentIndexes(int classKind, const CURRENCY_RECORD* record, const char* classCode,
                                      std::vector<int32_t>& list) {
    list.clear();
    if (!classKind || !record || IsEmptyText(classCode)) return;
    for (const std::string& code : record->codes) {
        const int index = FindTradableSecurity(classKind, classCode, code.c_str());
        // A code that finds nothing leaves no gap, so positions in the list need not match
        // positions in the record's codes.
        if (index >= 0) list.push_back(index);
    }
}

namespace {

// Requests the parameters of the record's instruments that the class lists; true when any was requested.
bool RequestCurrencyInstruments(const CURRENCY_RECORD& record, const char* classCode) {
    if (IsEmptyText(classCode)) return false;
    bool any = false;
    for (const std::string& code : record.codes) {
        if (FindTradableSecurity(8, classCode, code.c_str()) < 0) continue;
        CFrontClient::RequestSecParams(classCode, code.c_str());
        any = true;
    }
    return any;
}

void RequestFxClassParams(const char* classCode) {
    for (const char* name : {"BID", "OFFER", "PRICEMAX", "PRICEMIN", "STATUS", "TRADINGSTATUS", "SETTLEDATE"}) {
        CFrontClient::RequestClassParam(classCode, name);
    }
}

}  // namespace

void RequestFxClosingParams(const char* regularClass, const char* fractionalClass,
                            const CURRENCY_RECORD_SET& currencies) {
    bool anyRegular = false;
    bool anyFractional = false;
    for (const CURRENCY_RECORD& record : currencies) {
        // The |= matters: with a short-circuit || the instruments of the records after the first
        // hit would not be requested.
        anyRegular |= RequestCurrencyInstruments(record, regularClass);
        if (fractionalClass) anyFractional |= RequestCurrencyInstruments(record, fractionalClass);
    }
    // The class-wide requests wait until the loop ends, so they go out once per class and not once
    // per record.
    if (anyRegular) RequestFxClassParams(regularClass);
    if (anyFractional) RequestFxClassParams(fractionalClass);
}

uint8_t GetEffectiveMarketType(const FIRM_CLIENT& client, bool stockEnabled, bool fxEnabled, bool derivativesEnabled) {
    const uint8_t type = client.GetMarketType();
    if (type == FIRM_CLIENT::kSpotMarket || type == FIRM_CLIENT::kDerivativesMarket) return type;
    if (type != FIRM_CLIENT::kBothMarkets || !derivativesEnabled) return FIRM_CLIENT::kSpotMarket;
    // With derivatives and FX on and the stock market off, a type 4 client of both markets keeps
    // both, while one of neither type 4 nor 5 is left with derivatives.
    const bool spotSide = stockEnabled || (fxEnabled && (client.IsClientType4() || client.IsClientType5()));
    return spotSide ? FIRM_CLIENT::kBothMarkets : FIRM_CLIENT::kDerivativesMarket;
}
