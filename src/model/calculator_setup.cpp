/*
 * Finds the class and security behind a position and adds up a client's positions, the figures a
 * what-if calculation starts from. The two sums taken by client key first look up the client's
 * margin row in the stored rows, then walk the assets collected for that row's kind, and they
 * change neither. Money is valued through the portfolio currency, which is itself told from the
 * row's positions over the flagged class securities. SumMoneyPosition works apart from this chain:
 * it takes a ready map of assets and converts nothing.
 */
#include "model/calculator_setup.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "model/instrument_lookups.h"
#include "model/closing_shared.h"
#include "framework/host/front_client.h"
#include "framework/host/host_rows.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/position_flags.h"
#include "model/stored_rows.h"
#include "resources/resource.h"
#include "settings/class_rows.h"

namespace {

bool Given(const char* text) { return text && *text; }

// A usable cross rate: one the host gave, not 0 (the host's answer for a pair it does not know).
bool IsUsableRate(double rate) { return std::isfinite(rate) && !DoubleEqual(rate, 0); }

}  // namespace

// ----- the portfolio currency ---------------------------------------------------------------------------

std::string GetRowPortfolioCurrency(const CVantrel_MarginRow& row, const std::string& mainCurrency) {
    // The flagged securities are collected again on each call, so a loop over many rows repeats
    // that work for every row.
    const std::vector<int32_t> securities = CollectFlaggedClassSecurities();
    return GetClientPositionCurrencyBySecurities(row, &securities, mainCurrency);
}

// ----- instruments ---------------------------------------------------------------------------------------

bool FindSecurityOfPosition(const char* firm, const char* client, const double* /*leverage*/, const char* secCode,
                            int kind, CLASS_INFO* cls, int* classIndex, int* secIndex) {
    if (!Given(firm) || !Given(secCode)) return false;
    CLASS_INFO own;
    // Classes are loaded straight into the caller's record while they are tried. After a false
    // answer it may still hold the last class loaded, so only the result and the indexes tell
    // whether something was found.
    CLASS_INFO& record = cls ? *cls : own;
    auto answer = [&](int foundClass, int foundSecurity) {
        if (classIndex) *classIndex = foundClass;
        if (secIndex) *secIndex = foundSecurity;
        return true;
    };
    // The class index is an input before it is an output: a caller without a preferred class must
    // pass a negative index or null, not an uninitialised one. A preferred class of another firm
    // is passed over even if it knows the code.
    if (classIndex && *classIndex >= 0 && record.Load(*classIndex, false) &&
        RowText(record.firmCode) == firm) {
        const int index = CFrontClient::GetSecIndex(RowText(record.code).c_str(), secCode);
        if (index >= 0) return answer(*classIndex, index);
    }
    // The host's class list query takes a flag, not the leverage; the list of every class is asked.
    int index = -1;
    const int found = FindClassOfSecurity(firm, client, 0, secCode, &index);
    if (found >= 0 && index >= 0 && record.Load(found, false)) return answer(found, index);
    const int count = CFrontClient::GetClassCount();
    for (int i = 0; i < count; ++i) {
        // The first hit in table order wins. The kind is tested before the code is looked up,
        // because a code may be listed in a class that this kind cannot use.
        if (!record.Load(i, false) || !IsHostRowUsableForKind(record, kind)) continue;
        index = CFrontClient::GetSecIndex(RowText(record.code).c_str(), secCode);
        if (index >= 0) return answer(i, index);
    }
    if (classIndex) *classIndex = -1;
    if (secIndex) *secIndex = -1;
    return false;
}

// ----- position sums -------------------------------------------------------------------------------------

double SumDepoPosition(const FIRM_CLIENT_TAG& client, const SEC_INFO& security, CVantrel_StoredRows* stored,
                       int32_t* flags) {
    // Cleared before the row is looked up, so the early return and a client without this security
    // both leave 0.
    if (flags) *flags = 0;
    CVantrel_MarginRow* row = stored ? stored->FindClientRow(client) : nullptr;
    if (!row) return 0;
    const std::string code = RowText(security.code);
    double sum = 0;
    bool first = true;
    for (const auto& [index, position] : CollectClientDepoAssets(*row, row->GetKind())) {
        if (code != position.secCode) continue;
        sum += CalcDepoPosition(position);
        if (first && flags) *flags = GetPositionHostFlags(row->GetClientType(), row->GetTag(), position);
        first = false;
    }
    // The factor is applied once, to the finished sum: positions of 3 and 2 in a firm that counts
    // in lots of 10 give 50.
    if (CFrontClient::IsFirmQtyInLots(row->GetFirmCode())) sum *= security.lotSize;
    return sum;
}

double SumMoneyInPortfolioCurrency(const FIRM_CLIENT_TAG& client, CVantrel_StoredRows* stored,
                                   const std::string& mainCurrency, bool* valued) {
    if (valued) *valued = true;
    CVantrel_MarginRow* row = stored ? stored->FindClientRow(client) : nullptr;
    if (!row) return 0;
    const std::string portfolio = GetRowPortfolioCurrency(*row, mainCurrency);
    bool complete = true;
    double sum = 0;
    for (const auto& [index, asset] : CollectClientMoneyAssets(*row, row->GetTag(), row->GetKind())) {
        const double position = CalcMoneyPosition(row->GetClientType(), asset);
        // Skipped before the rate is asked for, so an empty balance in a currency without a rate
        // does not mark the whole sum as incomplete.
        if (DoubleEqual(position, 0)) continue;
        // Without a portfolio currency the host's rate of "no currency" is 1: money of every currency
        // would be added up as it stands.
        const double rate = portfolio.empty() ? 0 : CFrontClient::GetCrossRate(asset.currency, portfolio.c_str());
        // The sum goes on without this position: 100 at a rate of 90 beside 50 without a rate
        // gives 9000 with `valued` false. A caller that passes no `valued` cannot tell this from a
        // full sum.
        if (!IsUsableRate(rate)) {
            complete = false;
            continue;
        }
        sum += position * rate;
    }
    if (valued) *valued = complete;
    return sum;
}

// Amounts are added as they stand, so without a currency filter the result mixes units unless the
// map holds a single currency.
double SumMoneyPosition(const std::map<int, CVantrel_MoneyAsset>& assets, int clientType, const char* currency,
                        const char* tag) {
    double sum = 0;
    for (const auto& [index, asset] : assets) {
        if (Given(currency) && !SameCurrencyCode(asset.currency, currency)) continue;
        if (Given(tag) && _stricmp(asset.tag, tag) != 0) continue;
        sum += CalcMoneyPosition(clientType, asset);
    }
    return sum;
}
