/*
 * Currency and security discounts come from the same host entry, which takes either a currency or
 * a security code in the same place. The two query functions report a failure and return false;
 * the single-value helpers ask for one output, pass null for the others and turn a failure into 0.
 * The margin-currency test rests on the flags word from the same query.
 */
#include "model/discounts.h"

#include <cstdio>

#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/notices.h"
#include "model/positions.h"
#include "resources/resource.h"

namespace {

// Passing a null pointer to %s is undefined, so the notice texts print a marker instead.
const char* Shown(const char* text) { return text ? text : "(null)"; }

void ReportDiscountFailure(const char* text) {
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), true);
}

}  // namespace

bool GetCurrencyDiscounts(const char* firm, const char* client, const char* currency, int kind,
                          double* initialLong, double* initialShort, double* minimalLong, double* minimalShort,
                          int* flags) {
    if (CallHost<host_entry::GetDiscounts>(firm, client, currency, kind, initialLong, initialShort, minimalLong, minimalShort, flags)) {
        return true;
    }
    // Long codes are cut at 128 characters; snprintf still terminates the text.
    char text[129];
    snprintf(text, sizeof text, "Error call GetCurrencyDiscounts (%s, %s, %s, %d)", Shown(firm), Shown(client),
             Shown(currency), kind);
    ReportDiscountFailure(text);
    return false;
}

double GetCurrencyDiscountLong(const char* firm, const char* client, const char* currency, int kind) {
    double value = 0;
    // A 0 from here can be a real zero discount or an unanswered query; a caller that must tell
    // them apart needs the bool form.
    return GetCurrencyDiscounts(firm, client, currency, kind, &value, nullptr, nullptr, nullptr, nullptr) ? value : 0;
}

double GetCurrencyDiscountShort(const char* firm, const char* client, const char* currency, int kind) {
    double value = 0;
    return GetCurrencyDiscounts(firm, client, currency, kind, nullptr, &value, nullptr, nullptr, nullptr) ? value : 0;
}

bool GetSecDiscounts(const char* secCode, const char* firm, const char* client, const char* classCode, int kind,
                     double* initialLong, double* initialShort, double* minimalLong, double* minimalShort) {
    // The class code is not part of the query, so two classes of one security get the same
    // request. The cast gives the unused flags argument the pointer type that the currency query
    // passes.
    if (CallHost<host_entry::GetDiscounts>(firm, client, secCode, kind, initialLong, initialShort, minimalLong, minimalShort,
                      static_cast<int*>(nullptr))) {
        return true;
    }
    char text[129];
    snprintf(text, sizeof text, "Error call GetSecDiscounts (%s, %s, %s, %s, %d)", Shown(firm), Shown(client),
             Shown(secCode), Shown(classCode), kind);
    ReportDiscountFailure(text);
    return false;
}

double GetSecDiscountLong(const char* secCode, const char* firm, const char* client, const char* classCode, int kind) {
    double value = 0;
    return GetSecDiscounts(secCode, firm, client, classCode, kind, &value, nullptr, nullptr, nullptr) ? value : 0;
}

double GetSecDiscountShort(const char* secCode, const char* firm, const char* client, const char* classCode, int kind) {
    double value = 0;
    return GetSecDiscounts(secCode, firm, client, classCode, kind, nullptr, &value, nullptr, nullptr) ? value : 0;
}

int GetCurrencyDiscountFlags(const CVantrel_MoneyAsset& money) {
    int flags = 0;
    return GetCurrencyDiscounts(money.firmCode, money.clientCode, money.currency, money.limitKind, nullptr, nullptr,
                                nullptr, nullptr, &flags)
               ? flags
               : 0;
}

bool IsMarginCurrency(int clientType, const CVantrel_MoneyAsset& money) {
    // The same bits count differently by client type: flags 0x08 give 0 under mask 0x5, so type 2
    // is not margined, but 8 under mask 0x18, so types 4 and 5 are. The type is tested first, so
    // other types cause no host query and no failure notice.
    if (clientType == 2) return (GetCurrencyDiscountFlags(money) & 0x5) != 0;
    if (clientType == 4 || clientType == 5) return (GetCurrencyDiscountFlags(money) & 0x18) != 0;
    return false;
}
