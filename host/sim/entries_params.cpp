// Entries of the terminal's parameters: security parameters by name, client and position parameter
// requests, cross rates, currency decimals, discounts, fees and the connection state.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "hostsim.h"

using namespace hostsim;

namespace {

// The status of a requested item that the terminal does not have.
constexpr int kItemMissing = 1;

// A current parameter as the terminal answers it: only requested ones while quotes are on request.
const SimSecParam* RequestedSecParam(int secIndex, const char* name) {
    // An unrequested parameter and an unknown one both give nullptr, so the three entries that use
    // this cannot tell their caller which it was.
    if (!Market().IsQuoteRequested(secIndex, name)) return nullptr;
    return Market().FindSecParam(secIndex, name);
}

int Entry43_GetSecParam(int secIndex, const char* name, double* value) {
    SIM_RECORD(host_entry::GetSecParam, std::to_string(secIndex) + "|" + Text(name));
    const SimSecParam* param = RequestedSecParam(secIndex, name);
    // Text parameters are refused here and served by Entry237 instead. A failed call leaves the
    // caller's value as it was, so the result must be checked before the value is used.
    if (!param || param->kind == SimValueKind::kText) return 0;
    if (value) *value = param->number;
    return 1;
}

int Entry49_IsConnected() {
    SIM_RECORD(host_entry::IsConnected, "");
    return Market().connected ? 1 : 0;
}

int Entry153_RequestSecParams(const char* classCode, const char* secCode) {
    SIM_RECORD(host_entry::RequestSecParams, Text(classCode) + "|" + Text(secCode));
    // The key is the two codes joined by a bar, class first. Code that looks a request up has to
    // build it the same way and in the same order.
    Market().requestedSecurities.insert(Str(classCode) + "|" + Str(secCode));
    return 1;
}

int Entry154_RequestClassParam(const char* classCode, const char* name) {
    SIM_RECORD(host_entry::RequestClassParam, Text(classCode) + "|" + Text(name));
    // The same kind of key, but with a parameter name after the class, so one request stands for
    // the class and not for a single security.
    Market().requestedClassParams.insert(Str(classCode) + "|" + Str(name));
    return 1;
}

int Entry223_GetDiscounts(const char* firm, const char* client, const char* code, int kind, double* initialLong,
                          double* initialShort, double* minimalLong, double* minimalShort, int* flags) {
    SIM_RECORD(host_entry::GetDiscounts, Text(firm) + "|" + Text(client) + "|" + Text(code) + "|" + std::to_string(kind));
    // The cast makes the lookup run on a const market, so it cannot change the stored discounts.
    const SimDiscount* d = static_cast<const HostMarket&>(Market()).discounts.FindDiscount(Str(firm), Str(client), Str(code), kind);
    if (!d) return 0;
    // Each result is optional, and a caller may pass null for the ones it does not need. When no
    // discount is found, none of them is written.
    if (initialLong) *initialLong = d->initialLong;
    if (initialShort) *initialShort = d->initialShort;
    if (minimalLong) *minimalLong = d->minimalLong;
    if (minimalShort) *minimalShort = d->minimalShort;
    if (flags) *flags = d->flags;
    return 1;
}

int Entry236_IsInfiniteValue(double value) {
    SIM_RECORD(host_entry::IsInfiniteValue, std::to_string(value));
    // The comparison is exact: only the marker value itself counts. A very large number that
    // differs from it gives 0, and so does a NaN, which equals nothing.
    return value == kHostInfinity ? 1 : 0;
}

int Entry237_GetSecParamText(int secIndex, const char* name, char* buffer, int size) {
    SIM_RECORD(host_entry::GetSecParamText, std::to_string(secIndex) + "|" + Text(name) + "|" + std::to_string(size));
    const SimSecParam* param = RequestedSecParam(secIndex, name);
    // The mirror of Entry43: only text parameters are answered, numbers are refused. The call also
    // returns 0 when CopyText reports failure, so 0 does not prove that the parameter is absent.
    if (!param || param->kind != SimValueKind::kText) return 0;
    return CopyText(param->text, buffer, size) ? 1 : 0;
}

double Entry238_GetCrossRate(const char* from, const char* to) {
    SIM_RECORD(host_entry::GetCrossRate, Text(from) + "|" + Text(to));
    return Market().CrossRate(Str(from), Str(to));
}

int Entry254_IsFirmQtyInLots(const char* firm) {
    SIM_RECORD(host_entry::IsFirmQtyInLots, Text(firm));
    const int index = Market().FirmIndex(Str(firm));
    // An unknown firm has a negative index and must not reach the array. It answers 0, the same as
    // a firm that does not count in lots.
    return index >= 0 && Market().firms[index].qtyInLots ? 1 : 0;
}

int16_t Entry269_GetCurrencyScale(const char* currency, int secIndex) {
    SIM_RECORD(host_entry::GetCurrencyScale, Text(currency) + "|" + std::to_string(secIndex));
    return static_cast<int16_t>(Market().CurrencyDecimals(Str(currency)));
}

// Answers numbers in their own type through an untyped pointer. The caller has to know the
// parameter's kind beforehand, because the return value is 1 for both and does not say which was
// written.
int Entry287_GetSecParamEx(int secIndex, const char* name, BYTE flag, void* value) {
    SIM_RECORD(host_entry::GetSecParamEx, std::to_string(secIndex) + "|" + Text(name) + "|" + std::to_string(flag));
    const SimSecParam* param = RequestedSecParam(secIndex, name);
    if (!param || param->kind == SimValueKind::kText) return 0;
    if (value && param->kind == SimValueKind::kInteger) {
        // An integer parameter writes 4 bytes and drops any fraction, so 12.9 becomes 12. The
        // branch below writes the 8 bytes of a double. A caller who expects a double but gets an
        // integer would see only half of it replaced.
        const int32_t integer = static_cast<int32_t>(param->number);
        memcpy(value, &integer, sizeof integer);
    } else if (value) {
        memcpy(value, &param->number, sizeof param->number);
    }
    return 1;
}

// Works out an order's fee in one of two ways: by the currency pair rule when a rate for it is set
// and the rule applies, else as a share of the order's value. The side, the term and the flags are
// recorded but do not change the amount.
int Entry289_CalcOrderCommission(int reserved, const char* firm, const char* classCode, const char* secCode,
                                 const char* client, const char* account, double price, int64_t quantity, BYTE side,
                                 BYTE flag, int term, void* first, double* fee, BYTE lastFlag, void* second) {
    // The numbers are formatted apart from the strings, with the quantity cast to long long so
    // that it matches %lld whatever type int64_t is.
    char numbers[96];
    snprintf(numbers, sizeof numbers, "%g|%lld|%u|%u|%d", price, static_cast<long long>(quantity), side, flag, term);
    SIM_RECORD(host_entry::CalcOrderCommission, std::to_string(reserved) + "|" + Text(firm) + "|" + Text(classCode) + "|" + Text(secCode) + "|" +
                          Text(client) + "|" + Text(account) + "|" + numbers + "|" + (first ? "first" : "null") + "|" +
                          std::to_string(lastFlag) + "|" + (second ? "second" : "null"));
    if (Sim().Script().commissionFails) return 0;
    HostMarket& market = Market();
    // With a zero rate the pair rule is not even asked. When it returns false the order falls
    // through to the general rate below, so a failed pair lookup does not fail the call.
    if (market.currencyFeeRate != 0 && market.CurrencyPairFee(market.SecIndex(Text(classCode), Text(secCode)),
                                                              quantity, fee)) {
        return 1;
    }
    // The absolute value keeps the fee from turning negative with a negative price or quantity. At
    // a rate of 0.001, a price of 250 and a quantity of -40 give 10000 * 0.001 = 10.
    if (fee) *fee = std::fabs(price * static_cast<double>(quantity)) * market.commissionRate;
    return 1;
}

int Entry321_GetTradeComment(const char* tradeCode, int reserved, int secIndex, int a, int b, char* buffer, int size) {
    Sim().Record(host_entry::GetTradeComment, Text(tradeCode) + "|" + std::to_string(reserved) + "|" +
                                                  std::to_string(secIndex) + "|" + std::to_string(a) + "|" +
                                                  std::to_string(b) + "|" + std::to_string(size));
    // The buffer is required here, and a size of zero or less is refused before the cast to
    // size_t, which would turn a negative size into a huge one.
    if (Sim().Script().tradeCommentFails || !buffer || size <= 0) return 0;
    // A null code is looked up as an empty string, since a string cannot be built from a null
    // pointer.
    auto it = Market().tradeComments.find(tradeCode ? tradeCode : "");
    if (it == Market().tradeComments.end()) return 0;
    // A comment longer than the buffer is cut to size - 1 characters and still terminated, and the
    // call counts as a success.
    snprintf(buffer, static_cast<size_t>(size), "%s", it->second.c_str());
    return 1;
}

// Fills a batch of items, each with a status of its own. The call returns 0 even when every item
// is missing, so a caller must look at the status of each. A non-zero return comes from the script
// and leaves the items untouched.
int Entry324_RequestPositionParams(const char* firm, const char* client, const char* tag, int kind,
                                   const char* secCode, const char* classCode, MARGINAL_PARAM_REQUEST* items,
                                   int count) {
    SIM_RECORD(host_entry::RequestPositionParams, Text(firm) + "|" + Text(client) + "|" + Text(tag) + "|" + std::to_string(kind) + "|" +
                          Text(secCode) + "|" + Text(classCode) + "|" + std::to_string(count));
    if (Sim().Script().positionParamsError) return Sim().Script().positionParamsError;
    for (int i = 0; items && i < count; ++i) {
        // The item starts as missing and is cleared by a match. The search does not stop there, so
        // if two stored parameters fit, the later one wins.
        items[i].status = kItemMissing;
        for (const auto& p : Market().positionParams) {
            if (p.firm != Str(firm) || p.client != Str(client) || p.tag != Str(tag) || p.limitKind != kind ||
                p.secCode != Str(secCode) || p.classCode != Str(classCode) || p.code != items[i].id) {
                continue;
            }
            items[i].status = 0;
            // All eight bytes are cleared first because an integer fills only four of them;
            // otherwise the rest would keep the caller's old contents.
            items[i].value.integer64 = 0;
            if (p.integer) items[i].value.integer = static_cast<int32_t>(p.value);
            else items[i].value.number = p.value;
        }
    }
    return 0;
}

// Works like Entry324, but has a second source: stored parameters come first, then the market's
// own model. The key value is recorded only and takes no part in the match.
int Entry325_RequestClientParams(const char* firm, const char* client, const char* tag, int kind, int keyValue,
                                 MARGIN_PARAM_ITEM* items, int count) {
    SIM_RECORD(host_entry::RequestClientParams, Text(firm) + "|" + Text(client) + "|" + Text(tag) + "|" + std::to_string(kind) + "|" +
                          std::to_string(keyValue) + "|" + std::to_string(count));
    if (Sim().Script().clientParamsError) return Sim().Script().clientParamsError;
    for (int i = 0; items && i < count; ++i) {
        items[i].status = kItemMissing;
        for (const auto& p : Market().clientParams) {
            if (p.firm != Str(firm) || p.client != Str(client) || p.tag != Str(tag) || p.limitKind != kind ||
                p.code != items[i].code) {
                continue;
            }
            items[i].status = 0;
            // Zero as a double is all zero bits, so this clears the whole value before an integer
            // may overwrite just four bytes of it.
            items[i].value.number = 0;
            if (p.integer) items[i].value.integer = static_cast<int32_t>(p.value);
            else items[i].value.number = p.value;
        }
        double value = 0;
        bool integer = false;
        // The model is asked only for items that no stored parameter has answered, so a stored
        // value overrides a computed one. If the model has no answer either, the status stays
        // kItemMissing.
        if (items[i].status != 0 &&
            Market().ModelClientParam(Str(firm), Str(client), Str(tag), kind, items[i].code, &value, &integer)) {
            items[i].status = 0;
            items[i].value.number = 0;
            if (integer) items[i].value.integer = static_cast<int32_t>(value);
            else items[i].value.number = value;
        }
    }
    return 0;
}

}  // namespace

// Ties each function to its id in the host's table. Until this has run, none of the entries above
// can be reached, as they are local to the file.
void InstallParamEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::GetSecParam>(t, Entry43_GetSecParam);
    SetHostEntry<host_entry::IsConnected>(t, Entry49_IsConnected);
    SetHostEntry<host_entry::RequestSecParams>(t, Entry153_RequestSecParams);
    SetHostEntry<host_entry::RequestClassParam>(t, Entry154_RequestClassParam);
    SetHostEntry<host_entry::GetDiscounts>(t, Entry223_GetDiscounts);
    SetHostEntry<host_entry::IsInfiniteValue>(t, Entry236_IsInfiniteValue);
    SetHostEntry<host_entry::GetSecParamText>(t, Entry237_GetSecParamText);
    SetHostEntry<host_entry::GetCrossRate>(t, Entry238_GetCrossRate);
    SetHostEntry<host_entry::IsFirmQtyInLots>(t, Entry254_IsFirmQtyInLots);
    SetHostEntry<host_entry::GetCurrencyScale>(t, Entry269_GetCurrencyScale);
    SetHostEntry<host_entry::GetSecParamEx>(t, Entry287_GetSecParamEx);
    SetHostEntry<host_entry::CalcOrderCommission>(t, Entry289_CalcOrderCommission);
    SetHostEntry<host_entry::GetTradeComment>(t, Entry321_GetTradeComment);
    SetHostEntry<host_entry::RequestPositionParams>(t, Entry324_RequestPositionParams);
    SetHostEntry<host_entry::RequestClientParams>(t, Entry325_RequestClientParams);
}
