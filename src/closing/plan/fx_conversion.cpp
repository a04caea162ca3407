/*
 * Chooses currency instruments for converting a money position and builds the closing record of
 * such a conversion. PickFxInstrument walks candidate indexes and returns the first that
 * CheckFxInstrument accepts by limit kind, tag, pairs in use and, when the money data is given,
 * discounts. MakeFxConversionRecord then works on one chosen instrument: it derives the side, the
 * price and the greatest quantity, and refuses conversions that cost too much. Its return value
 * tells the caller how much of the position the record can cover, with zero meaning that no record
 * was added.
 */
#include "closing/plan/fx_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "closing/orders/close_price.h"
#include "model/discounts.h"
#include "closing/quantity/planned_qty.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/calculators.h"
#include "model/fx_instruments.h"
#include "model/instrument_lookups.h"
#include "model/lots.h"

namespace {

// Base and quote sides of the discount test: the long discount for a closable amount above 0, else the
// short one.
bool ReadSideDiscount(const CVantrel_MarginRow& row, const std::string& currency, int kind, double closable,
                      double& discount) {
    double longDiscount = 0, shortDiscount = 0;
    if (!GetCurrencyDiscounts(row.GetFirmCode(), row.GetClientCode(), currency.c_str(), kind, &longDiscount,
                              &shortDiscount, nullptr, nullptr, nullptr)) {
        return false;
    }
    discount = closable > 0 ? longDiscount : shortDiscount;
    return true;
}

// Looks the currency up under both limit kinds and passes the pair to ClosableAmount. Looking up
// may add positions to `money`, so the caller's set can grow even when the instrument is refused
// in the end. A position that cannot be obtained counts as nothing closable.
double ClosableOf(const CVantrel_MarginRow& row, const std::string& currency, int kind, int otherKind,
                  const std::vector<int>& kinds, MONEY_POSITION_SET& money) {
    const int type = row.GetClientType();
    CVantrel_MoneyAsset* position = FindOrAddMoneyPosition(row.GetFirmCode(), row.GetClientCode(), row.GetTag(),
                                                           currency.c_str(), kind, type, money);
    CVantrel_MoneyAsset* other = FindOrAddMoneyPosition(row.GetFirmCode(), row.GetClientCode(), row.GetTag(),
                                                        currency.c_str(), otherKind, type, money);
    if (!position || !other) return 0;
    // Taken by value: the walk over later kinds may add entries to the set.
    const CVantrel_MoneyAsset own = *position, max = *other;
    return ClosableAmount(type, own, max, kinds, money);
}

}  // namespace

const std::vector<int32_t>& FX_INSTRUMENT_LIST::Get(const CURRENCY_RECORD* entry, const char* classCode) {
    // The classes in which instruments are traded.
    constexpr int kTradableClassKind = 2;
    // The arguments matter on the first call only; later calls get the same list whatever they
    // pass, so one object serves one currency and class. An empty result is remembered too and is
    // not collected again.
    if (!m_filled) CollectCurrencyInstrumentIndexes(kTradableClassKind, entry, classCode, m_indexes);
    m_filled = true;
    return m_indexes;
}

bool CheckFxInstrument(const CVantrel_MarginRow& row, int secIndex, const SEC_INFO& security, const char* currency,
                       const LIMIT_KIND_CURRENCIES& kindCurrencies, const CURRENCY_PAIR_MAP& pairs,
                       const std::vector<int>* kinds, std::optional<int> otherKind, std::optional<int> expectedKind,
                       MONEY_POSITION_SET* money, std::string* mainCurrency) {
    const char* firm = row.GetFirmCode();
    const char* client = row.GetClientCode();
    int kind = 0;
    if (!CFrontClient::GetPositionTagId(firm, client, secIndex, security.classIndex, &kind)) return false;
    if (expectedKind && *expectedKind != kind) return false;

    const auto found = kindCurrencies.find(kind);
    const std::string main = found == kindCurrencies.end() ? std::string() : found->second;
    // Written before the remaining tests, so the caller may find it set although the instrument is
    // refused.
    if (mainCurrency) *mainCurrency = main;
    // A currency that is already the main one of this limit kind has nothing to be converted into.
    if (SameCurrencyCode(main.c_str(), currency)) return false;

    if (CFrontClient::GetPositionTag(firm, client, security.classIndex, secIndex, kind) != row.GetTag()) return false;

    const std::string base = GetFxBaseCurrency(secIndex, security);
    const std::string quote = GetFxQuoteCurrency(secIndex, security);
    // A pair in use for one currency is closed to every other, but may be used again for the same
    // one. The key is ordered, so base and quote swapped make a different key.
    const auto used = pairs.find({base, quote});
    if (used != pairs.end() && !SameCurrencyCode(used->second.c_str(), currency)) return false;

    // The discount test needs all three inputs; when one is missing it is left out and the
    // instrument passes.
    if (kinds && otherKind && money) {
        const double closableBase = ClosableOf(row, base, kind, *otherKind, *kinds, *money);
        const double closableQuote = ClosableOf(row, quote, kind, *otherKind, *kinds, *money);
        double baseDiscount = 0, quoteDiscount = 0;
        if (!ReadSideDiscount(row, base, kind, closableBase, baseDiscount) ||
            !ReadSideDiscount(row, quote, kind, closableQuote, quoteDiscount)) {
            return false;
        }
        if (DoubleEqual(baseDiscount, 0) && DoubleEqual(quoteDiscount, 0)) return false;
        // Equal discounts on amounts of the same sign give the exchange no effect. If both
        // discounts are 0.1, closable amounts of 500 and 200 are refused, while 500 and -200 pass.
        if (DoubleEqual(baseDiscount, quoteDiscount) && Sign(closableBase) == Sign(closableQuote)) return false;
    }
    return true;
}

size_t FindCodePosition(const std::list<std::string>& codes, const SEC_INFO& security) {
    const std::string code = RowText(security.code);
    const std::string name = RowText(security.shortName);
    size_t place = 0;
    for (const std::string& entry : codes) {
        if (_stricmp(entry.c_str(), code.c_str()) == 0 || _stricmp(entry.c_str(), name.c_str()) == 0) return place;
        ++place;
    }
    // A security found under neither code nor short name gets the length of the list, a place
    // after all listed ones.
    return place;
}

int PickFxInstrument(const std::list<std::string>& codes, const char* currentCode, const std::vector<int32_t>& indexes,
                     const char* currency, const CVantrel_MarginRow& row, const LIMIT_KIND_CURRENCIES& kindCurrencies,
                     const CURRENCY_PAIR_MAP& pairs, const std::vector<int>* kinds, std::optional<int> otherKind,
                     std::optional<int> expectedKind, MONEY_POSITION_SET* money) {
    // Finds the place to go on from. With codes A, B, C and current code B, A is passed over,
    // while B, C and unlisted instruments stay eligible. A null or unlisted current code gives 3,
    // which leaves only unlisted instruments.
    size_t current = 0;
    for (const std::string& entry : codes) {
        if (currentCode && _stricmp(entry.c_str(), currentCode) == 0) break;
        ++current;
    }
    // The order of `indexes` decides which instrument wins; the code list only excludes the
    // earlier places.
    for (int32_t index : indexes) {
        SEC_INFO security;
        if (!security.Load(index, false)) continue;
        if (FindCodePosition(codes, security) < current) continue;
        if (CheckFxInstrument(row, index, security, currency, kindCurrencies, pairs, kinds, otherKind, expectedKind,
                              money, nullptr)) {
            return index;
        }
    }
    return -1;
}

double MakeFxConversionRecord(const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& money, double amount,
                              int secIndex, const SEC_INFO& security, int companionIndex, bool fractional,
                              const char* tradeAccount, const char* mainCurrency, const PositionRecord* driving,
                              std::optional<double> fraction, const CLOSE_RUN_OPTIONS* options,
                              const CLOSING_RUN_SETTINGS& settings, std::vector<PositionRecord>& records,
                              CLOSE_SKIP_LISTS& skipLists) {
    const std::string base = GetFxBaseCurrency(secIndex, security);
    const std::string quote = GetFxQuoteCurrency(secIndex, security);
    const bool isBase = SameCurrencyCode(money.currency, base.c_str());
    // Selling the pair gives up its base currency and buying it gives up the quote currency. A
    // surplus of 100 is thus sold when it is the base and spent by a purchase when it is the
    // quote; a shortage turns both around.
    int side = kCloseSideBuy;
    if (isBase) {
        side = amount > 0 ? kCloseSideSell : kCloseSideBuy;
    } else if (SameCurrencyCode(money.currency, quote.c_str())) {
        side = amount > 0 ? kCloseSideBuy : kCloseSideSell;
    } else {
        AddSkipEntry(skipLists.Unallowable, security);
        return 0;
    }

    // The amount is captured by reference, so both discounts must be read before it is cut further
    // down. Its sign picks long or short for both currencies.
    const auto discountOf = [&](const char* currency) {
        return amount > 0 ? GetCurrencyDiscountLong(money.firmCode, money.clientCode, currency, money.limitKind)
                          : GetCurrencyDiscountShort(money.firmCode, money.clientCode, currency, money.limitKind);
    };
    const double ownDiscount = discountOf(money.currency);
    const double tradeDiscount = discountOf(security.TradeCurrency().c_str());
    if (DoubleEqual(ownDiscount, 0) && DoubleEqual(tradeDiscount, 0)) {
        AddSkipEntry(skipLists.Unallowable, security);
        return 0;
    }

    double price = 0;
    CLOSE_PRICE_LIMIT limit;
    const bool noCounterFallback = options && options->CloseIfNoCounterOrders;
    // The price is chosen with a spread of zero and the spread is applied afterwards, because the
    // record carries both prices. This call also receives the limit that the adjustment uses, so
    // the order matters.
    if (!ChooseClosePrice(secIndex, security.type, side, 0, noCounterFallback, settings.useTheoreticalPrice, false, 0,
                          price, &limit) ||
        DoubleEqual(price, 0)) {
        AddSkipEntry(skipLists.NoCounterOffer, security);
        return 0;
    }
    const double spreadPrice = AdjustClosePrice(secIndex, side, price, settings.CloseSpread(fractional), &limit);

    if (driving && driving->Kind == kPositionCurrency) {
        if (strcmp(driving->InstrumentCode, money.currency) != 0) return 0;
        // The amount is cut to the driving position: 1000 against 300 becomes 300, and an amount
        // of the opposite sign becomes 0 and ends without a record. There are two branches because
        // std::clamp needs its lower bound first.
        amount = driving->Qty > 0 ? std::clamp(amount, 0.0, driving->Qty) : std::clamp(amount, driving->Qty, 0.0);
    }
    // Applied after the cut, so half of a 1000 cut to 300 asks for 150, not 500.
    if (fraction) amount = UnitsUp(*fraction * amount);
    if (DoubleEqual(amount, 0)) return 0;

    CLASS_INFO cls;
    if (!cls.Load(security.classIndex, false)) return 0;
    const double most = GetMaxOrderQty(row, options, settings, money.firmCode, RowText(cls.code).c_str(),
                                       RowText(security.code).c_str(), money.clientCode, tradeAccount, spreadPrice,
                                       side == kCloseSideBuy);
    if (DoubleLessEqPrec(most, 0, security.qtyScale)) return 0;

    const std::string other = isBase ? quote : base;
    // Either way the rate is asked from base to quote, the same direction as the instrument's
    // price, so the two can be divided.
    const double rate = isBase ? CFrontClient::GetCrossRate(money.currency, other.c_str())
                               : CFrontClient::GetCrossRate(other.c_str(), money.currency);
    if (DoubleEqual(rate, 0)) return 0;

    // A conversion that costs more than the currency's discount would leave the client worse off than
    // the position it closes.
    if (!DoubleGreater(ownDiscount, Sign(amount) * (1 - spreadPrice / rate))) {
        // For a surplus of the base currency, a sale at 95 against a rate of 100 costs 0.05: a
        // discount of 0.04 is refused and 0.06 passes.
        AddSkipEntry(skipLists.Unallowable, security);
        return 0;
    }

    const double lot = security.lotSize;
    // The record keeps the full amount beside the quantity limit in units, and the lower of the
    // two is applied only to the returned value. For -2500 with at most 2 lots of 1000, it holds
    // -2500 and 2000, and -2000 is returned.
    records.emplace_back(0, money.limitKind, amount, most * lot, price, spreadPrice, ownDiscount, secIndex,
                         security.classIndex, static_cast<uint8_t>(fractional ? 1 : 0), companionIndex, money.currency,
                         tradeAccount, money.clientCode, money.firmCode, mainCurrency,
                         driving ? driving->ClientCode : nullptr);
    return Sign(amount) * std::min(std::fabs(amount), most * lot);
}
