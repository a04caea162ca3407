/*
 * Plans the buy-back of clients' short positions before the rest of a closing run, and turns the
 * agreed plan into orders. For each client, short securities are planned first, kind by kind, and
 * short currencies after them, because covering a currency needs the main currency of each kind
 * gathered on the way. Records build up in lists of the client's own and reach the shared lists
 * only when nothing refused the client. Once the selected clients are through, the user is told
 * who is left out and asked about the rest; a Yes closes each record whole and appends the priced
 * orders to the list.
 */
#include "closing/plan/short_buyback.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "closing/plan/class_lookup.h"
#include "closing/orders/close_order_makers.h"
#include "closing/orders/close_price.h"
#include "model/discounts.h"
#include "closing/plan/fx_conversion.h"
#include "model/instrument_lookups.h"
#include "closing/plan/money_positions.h"
#include "closing/plan/stock_closing.h"
#include "model/closing_shared.h"
#include "model/lots.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/host_rows.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/ui/wait_cursor.h"
#include "model/calculators.h"
#include "model/position_flags.h"
#include "store/storage_controller.h"
#include "model/margin_row.h"
#include "model/positions.h"
#include "resources/resource.h"
#include "records/currency_record.h"
#include "model/fx_instruments.h"

namespace {

// A short with this bit goes into the flagged list, which PlanShortBuyBacks keeps separate until
// it has checked CloseOnlyByNonMargin.
constexpr int kFlagBoughtBackApart = 0x8;
// A short with this bit is skipped entirely: it makes no record and does not set hasShorts.
constexpr int kFlagShortAllowed = 0x10;
constexpr int kClassKindForTrading = 5;
// 10^18 is the largest power of ten that a signed 64-bit scale can hold.
constexpr int kMaxQtyScale = 18;
// Sentinel compared for exact equality with the row's leverage; on a match no suggested leverage
// is passed to the class search.
constexpr double kNoLeverage = -1e50;

// The same set decides two things: the price mode when a short security is planned, and whether
// the finished order goes out at kMarketOrderPrice.
bool IsInCloseMktClasses(const CLOSING_RUN_SETTINGS& settings, const char* classCode) {
    return settings.closeMktClasses.count(classCode) != 0;
}

// The caller must keep n within 0 to kMaxQtyScale: 0 gives 1, and 19 would overflow the signed
// 64-bit value.
int64_t PowerOfTen(int n) {
    int64_t value = 1;
    for (int i = 0; i < n; ++i) value *= 10;
    return value;
}

// Where a stop of the whole procedure leaves the client: refused, with nothing appended.
enum class ShortResult { kNext, kAppended, kRefuseClient };

// Bundles references for planning one client's securities, so it must not outlive that call. Its
// two lists are the client's own, still discardable, while unclosable is the set shared by the
// whole run and keeps its entries even if the client is refused later.
struct ShortContext {
    const CLOSING_RUN_SETTINGS& settings;
    CVantrel_MarginRow& row;
    const FIRM_CLIENT_TAG client;
    const char* firm;
    bool firmInLots;
    double leverage;
    std::vector<PositionRecord>& main;
    std::vector<PositionRecord>& flagged;
    CLIENT_KEY_SET& unclosable;
};

constexpr int kShortBuybackTradableClassKind = 2;


// The client's money positions of the limit kinds that have a main currency.
MONEY_POSITION_SET CollectKindMoney(CVantrel_MarginRow& row, const LIMIT_KIND_CURRENCIES& kindCurrencies) {
    // The test is for the key alone, so a kind whose main currency came back empty still has its
    // money collected.
    MONEY_POSITION_SET money;
    for (const auto& [index, asset] : CollectClientMoneyAssets(row, row.GetTag())) {
        if (kindCurrencies.count(asset.limitKind)) money.insert(asset);
    }
    return money;
}

void ReportNoFxAccount(const CLOSING_RUN_SETTINGS& settings, const CVantrel_MarginRow& row, const char* currency) {
    char text[1024];
    snprintf(text, sizeof text, LoadResString(IDS_FX_NO_TRADE_ACCOUNT).c_str(), currency,
             row.ToString(settings.offlineMode).c_str());
    PostNotice(text, kNoticeError, kNoticeFlagClear, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), false);
}

// The short currency `a` and the companion instrument of the cover in the other class: the regular
// class takes the whole lots of `baseAmount` (the companion in the fractional class the rest), the
// fractional class the part below a lot of the regular companion. The quantity is signed like the
// short; false when the rest has no fractional instrument (the client is refused as a whole).
struct CoverLeg {
    double qty = 0;
    // Stays -1 when there is no instrument in the other class.
    int companion = -1;
};
bool FindCoverLeg(CVantrel_MarginRow& row, const CVantrel_MoneyAsset& a, const CURRENCY_RECORD* entry,
                  const std::string& code, bool inRegular, const SEC_INFO& sec, double baseAmount,
                  const CLOSING_MARKET_SETTINGS& fxMarket, const LIMIT_KIND_CURRENCIES& kindCurrencies,
                  CURRENCY_PAIR_MAP& pairs, FX_INSTRUMENT_LIST& regularList, FX_INSTRUMENT_LIST& fractionalList,
                  CoverLeg& leg) {
    // A short has a negative position, so the sign is -1 and the amounts below, computed as
    // positive numbers, become negative again.
    const double sign = Sign(a.Position());
    if (inRegular) {
        // Without a usable lot the quantity stays 0, which the caller takes as "try the next
        // instrument", not as a refusal.
        if (sec.lotSize < 1) return true;
        // With a lot of 1000, a base amount of 2500 gives 2000 whole, a quantity of -2000 and a
        // remainder of -500.
        const int64_t whole = RoundQtyToLot(static_cast<int64_t>(baseAmount), sec.lotSize, false);
        leg.qty = static_cast<double>(whole) * sign;
        const double remainder = (baseAmount - static_cast<double>(whole)) * sign;
        // When no special lots class is in use, the remainder is left uncovered and this is not a
        // refusal; the caller then sees the short only partly covered.
        if (!DoubleEqual(remainder, 0) && fxMarket.useSpecialLotsClass) {
            leg.companion = PickFxInstrument(entry->codes, code.c_str(),
                                             fractionalList.Get(entry, fxMarket.specialLotsClassCode.c_str()),
                                             a.currency, row, kindCurrencies, pairs, nullptr, std::nullopt,
                                             a.limitKind, nullptr);
            if (leg.companion < 0) return false;
        }
        return true;
    }
    // Here the companion is optional. If a regular instrument with a lot of 1000 loads, 2500
    // leaves 500 for this class; if none does, the fractional class takes all 2500.
    leg.companion = PickFxInstrument(entry->codes, code.c_str(), regularList.Get(entry, fxMarket.classCode.c_str()),
                                     a.currency, row, kindCurrencies, pairs, nullptr, std::nullopt, a.limitKind,
                                     nullptr);
    SEC_INFO companionSec;
    if (leg.companion >= 0 && companionSec.Load(leg.companion, false) && companionSec.lotSize >= 1) {
        const int64_t whole = RoundQtyToLot(static_cast<int64_t>(baseAmount), companionSec.lotSize, false);
        leg.qty = (baseAmount - static_cast<double>(whole)) * sign;
    } else {
        leg.qty = baseAmount * sign;
    }
    return true;
}

// Buying back `covered` of the short currency costs `paid` of the pair's `other` currency, in the
// short's kind and every later one.
void BookCover(const CVantrel_MoneyAsset& a, const std::string& other, double covered, double paid,
               const std::vector<int>& kinds, int clientType, MONEY_POSITION_SET& money) {
    const std::string currency = a.currency;
    const int shortKind = a.limitKind;
    // Turns true at the short's kind and stays true, so the order of `kinds` decides which ones
    // count as later: with kinds 0, 1, 2 and a short in kind 1, the balances of 1 and 2 change and
    // 0 is left alone.
    bool from = false;
    for (const int kind : kinds) {
        from = from || kind == shortKind;
        if (!from) continue;
        if (CVantrel_MoneyAsset* p =
                FindOrAddMoneyPosition(a.firmCode, a.clientCode, a.tag, currency.c_str(), kind, clientType, money)) {
            p->SetCurrentBalance(p->GetCurrentBalance() + covered);
        }
        if (CVantrel_MoneyAsset* p =
                FindOrAddMoneyPosition(a.firmCode, a.clientCode, a.tag, other.c_str(), kind, clientType, money)) {
            p->SetCurrentBalance(p->GetCurrentBalance() - paid);
        }
    }
}

// What one client's cover works with: the run, the client, its kinds and their currencies, and what the
// cover fills (the records, the unclosable clients, the balances and the pairs already used).
struct ShortCover {
    // Lives for all the shorts of one client. The balances and pairs are shared between them on
    // purpose: each cover changes what the next short and the next instrument check see.
    const CLOSING_RUN_SETTINGS& settings;
    CVantrel_MarginRow& row;
    const FIRM_CLIENT_TAG& client;
    const std::vector<int>& kinds;
    const LIMIT_KIND_CURRENCIES& kindCurrencies;
    const std::string& fxAccount;
    std::vector<PositionRecord>& records;
    CLIENT_KEY_SET& unclosable;
    MONEY_POSITION_SET& money;
    CURRENCY_PAIR_MAP& pairs;
    int clientType;
};

// How the cover of one short through one instrument ended.
enum class CoverStep { kNext, kCovered, kRefused };

// Buys back the short `a` through the instrument `code` of its closing entry, into a currency record:
// kCovered once the short is covered, kRefused when the client is refused as a whole, else kNext (the
// instrument does not serve, or covers only a part).
CoverStep CoverShortWith(ShortCover& c, CVantrel_MoneyAsset& a, const CURRENCY_RECORD* entry, const std::string& code,
                         FX_INSTRUMENT_LIST& regularList, FX_INSTRUMENT_LIST& fractionalList) {
    const CLOSING_MARKET_SETTINGS& fxMarket = c.settings.fxMarket;
    // The regular class has precedence. The fractional one is used as the main instrument only
    // when the regular class has no tradable security for this code.
    const int regular = FindTradableSecurity(kShortBuybackTradableClassKind, fxMarket.classCode.c_str(), code.c_str());
    const int fractionalIndex =
        fxMarket.useSpecialLotsClass
            ? FindTradableSecurity(kShortBuybackTradableClassKind, fxMarket.specialLotsClassCode.c_str(), code.c_str())
            : -1;
    const bool inRegular = regular >= 0;
    const int secIndex = inRegular ? regular : fractionalIndex;
    SEC_INFO sec;
    if (secIndex < 0 || !sec.Load(secIndex, false)) return CoverStep::kNext;
    std::string mainCurrency;
    // The pairs already used by this client's earlier covers take part in this check, and on
    // success it supplies the main currency stored in the record.
    if (!CheckFxInstrument(c.row, secIndex, sec, a.currency, c.kindCurrencies, c.pairs, nullptr, std::nullopt,
                           a.limitKind, nullptr, &mainCurrency)) {
        return CoverStep::kNext;
    }
    const std::string base = GetFxBaseCurrency(secIndex, sec);
    const std::string quote = GetFxQuoteCurrency(secIndex, sec);
    const bool isBase = SameCurrencyCode(a.currency, base.c_str());
    if (!isBase && !SameCurrencyCode(a.currency, quote.c_str())) return CoverStep::kNext;
    // A short of the base currency is bought directly. A short of the quote currency is covered by
    // selling base, since that brings the quote currency in.
    const int side = isBase ? kCloseSideBuy : kCloseSideSell;
    // Checked only after the instrument has proved suitable, so the notice about a missing account
    // does not appear for instruments that would have been passed over anyway.
    if (c.fxAccount.empty()) {
        ReportNoFxAccount(c.settings, c.row, a.currency);
        return CoverStep::kNext;
    }
    // The instrument trades in units of its base currency: a short of the quote currency is
    // bought back by selling the base amount it is worth.
    const double rate = CFrontClient::GetCrossRate(base.c_str(), quote.c_str());
    // Written as a negation so that a NaN rate is turned away as well as zero or a negative one;
    // the rate is a divisor just below.
    if (!(rate > 0)) return CoverStep::kNext;
    // For example, a short of 9000 in the quote currency at a rate of 90 is worth 100 units of
    // base.
    const double baseAmount = isBase ? std::fabs(a.Position()) : std::fabs(a.Position()) / rate;
    CoverLeg leg;
    if (!FindCoverLeg(c.row, a, entry, code, inRegular, sec, baseAmount, fxMarket, c.kindCurrencies, c.pairs,
                      regularList, fractionalList, leg)) {
        return CoverStep::kRefused;
    }
    const double qty = leg.qty;
    const int companion = leg.companion;
    // Happens, for instance, when the short is smaller than one lot of the regular instrument, so
    // no whole lot is left to trade here.
    if (DoubleEqual(qty, 0)) return CoverStep::kNext;
    const double price =
        ChooseClosePriceOrZero(secIndex, sec.type, side, kClosePriceQuoteOrPrev, false, false, false, 0, 0);
    // A zero price means none was found. The client is marked unclosable, yet the entry's
    // remaining instruments are still tried.
    if (price == 0) {
        c.unclosable.insert(c.client);
        return CoverStep::kNext;
    }
    const CLOSE_PRICE_LIMIT limit = GetClosePriceLimit(secIndex, side, sec.type);
    // The spread depends on the class that trades the order: CloseSpread gets true for the
    // fractional class. The price limits are applied only if the host has them for this instrument
    // and side.
    const double closePrice = AdjustClosePrice(secIndex, side, price, c.settings.CloseSpread(!inRegular),
                                               limit.present ? &limit : nullptr);
    c.records.emplace_back(0, a.limitKind, qty, std::fabs(qty), price, closePrice, 0, secIndex, sec.classIndex,
                           static_cast<uint8_t>(inRegular ? 0 : 1), companion, a.currency, c.fxAccount.c_str(),
                           c.client.GetClientCode(), c.client.GetFirmCode(), mainCurrency.c_str());
    // Recorded only once a cover exists, so an instrument that failed above does not occupy the
    // pair for the client's other shorts.
    c.pairs[{base, quote}] = a.currency;

    // Each amount is in its own currency. Selling 100 base at 90 to cover a quote short gives
    // covered 9000 in quote and paid 100 in base; buying 100 base gives covered 100 in base and
    // paid 9000 in quote.
    const double covered = isBase ? std::fabs(qty) : std::fabs(qty) * rate;
    const double paid = isBase ? std::fabs(qty) * rate : std::fabs(qty);
    BookCover(a, isBase ? quote : base, covered, paid, c.kinds, c.clientType, c.money);
    // Relies on BookCover having raised the balance of this same position. If 2000 of a 2500 short
    // was covered, -500 remains and the caller goes on to the entry's next code.
    return DoubleGreaterEq(a.Position(), 0) ? CoverStep::kCovered : CoverStep::kNext;
}

// Buys back the client's short currencies that the host gives an infinite short discount, through the
// FX instruments of their closing entries, into currency records of `records`. The balances of `money`
// follow each record in both currencies of its pair, each in its own units, from the currency's kind
// on. False when the client is refused as a whole (a remainder without a fractional instrument).
bool CoverShortCurrencies(const CLOSING_RUN_SETTINGS& settings, CVantrel_MarginRow& row, const FIRM_CLIENT_TAG& client,
                          const std::vector<int>& kinds,
                          const LIMIT_KIND_CURRENCIES& kindCurrencies, const std::string& fxAccount,
                          std::vector<PositionRecord>& records, CLIENT_KEY_SET& unclosable, bool& hasShorts) {
    // A working copy of the balances, used only to follow the effect of the planned covers; it is
    // dropped when the function returns.
    MONEY_POSITION_SET money = CollectKindMoney(row, kindCurrencies);
    // The positions as they were before any cover: a cover raises later kinds of the same currency,
    // which are then looked at with their new balances.
    const std::vector<CVantrel_MoneyAsset> shorts(money.begin(), money.end());
    CURRENCY_PAIR_MAP pairs;
    ShortCover cover{settings, row, client, kinds, kindCurrencies, fxAccount, records, unclosable, money, pairs,
                     row.GetClientType()};

    for (const CVantrel_MoneyAsset& key : shorts) {
        // The snapshot serves only as a key here. The live element is fetched again because
        // earlier covers may have changed its balance.
        const auto found = money.find(key);
        if (found == money.end()) continue;
        // Elements of the set are const, but the cover has to change balances in place. This holds
        // only while the set's ordering does not depend on the balance.
        CVantrel_MoneyAsset& a = const_cast<CVantrel_MoneyAsset&>(*found);
        // Also skips a short of the snapshot that a cover in an earlier kind has already lifted to
        // zero or above.
        if (DoubleGreaterEq(a.Position(), 0)) continue;
        // A short in the kind's own main currency is not covered here.
        if (SameCurrencyCode(a.currency, GetKindMainCurrency(kindCurrencies, a.limitKind).c_str())) continue;
        const double discount = GetCurrencyDiscountShort(a.firmCode, a.clientCode, a.currency, a.limitKind);
        // Only an infinite short discount calls for a cover; a currency short with a finite
        // discount is left open and does not count towards hasShorts.
        if (!CFrontClient::IsInfiniteValue(std::fabs(discount))) continue;
        // Set before the entry is looked up, so a client whose short cannot be closed still counts
        // as having shorts.
        hasShorts = true;
        const CURRENCY_RECORD* entry = settings.fxMarket.FindCurrency(a.currency);
        if (!entry) {
            unclosable.insert(client);
            continue;
        }
        // One pair of lists serves all the codes of this entry and starts afresh for the next
        // short.
        FX_INSTRUMENT_LIST regularList, fractionalList;
        for (const std::string& code : entry->codes) {
            const CoverStep step = CoverShortWith(cover, a, entry, code, regularList, fractionalList);
            // Stops at once: the caller discards everything planned for the client, its securities
            // included.
            if (step == CoverStep::kRefused) return false;
            if (step == CoverStep::kCovered) break;
        }
    }
    return true;
}

// One short security position of limit kind `kind`.
ShortResult PlanShortPosition(ShortContext& c, const CVantrel_MarginRow& rowOfKind, const std::string& mainCurrency,
                              const DEPO_ROW& depo, int flags) {
    CLASS_INFO cls;
    int classIndex = -1, secIndex = -1;
    // A null pointer stands for "no leverage known", so the sentinel value itself never reaches
    // the search.
    const double* suggested = c.leverage == kNoLeverage ? nullptr : &c.leverage;
    if (!FindClassForSecurity(c.firm, depo.clientCode, rowOfKind.GetTag(), suggested, depo.secCode, depo.tradeAccount,
                              kClassKindForTrading, cls, &classIndex, &secIndex)) {
        c.unclosable.insert(c.client);
        return ShortResult::kNext;
    }
    // The starting value matches no ordinary limit kind, so an unwritten answer cannot pass for
    // the position's kind.
    int tradeKind = INT_MIN;
    const int answered = CFrontClient::GetPositionTagId(c.firm, c.client.GetClientCode(), secIndex, classIndex,
                                                        &tradeKind);
    // The host names the one limit kind in which the position trades. A short that appears in
    // several kinds is planned only in that one, and the others are passed over without marking
    // the client.
    if (classIndex < 0 || secIndex < 0 || !answered || tradeKind != depo.limitKind) return ShortResult::kNext;

    SEC_INFO sec;
    if (!sec.Load(secIndex, false)) return ShortResult::kNext;

    double scaleValue = 0;
    // If the parameter cannot be read, the scale is 0 and the divisor becomes 1, so the fraction
    // test further down lets every position through.
    if (!CFrontClient::GetSecParamEx(secIndex, "MAX_ACT_QTYSCALE", 0, &scaleValue)) scaleValue = 0;
    const double n = std::trunc(scaleValue);
    // A scale below 0 would test modulo 0 and one above 18 overflow 64 bits; a lot below 1 cannot
    // divide a quantity: such a short cannot be planned, like one without a class.
    if (!(n >= 0 && n <= kMaxQtyScale) || sec.lotSize < 1) {
        LogWrite(2, "PlanShortPosition", __LINE__, "client '%s' security '%s': MAX_ACT_QTYSCALE %g, lot size %d",
                 c.client.GetClientCode(), depo.secCode, scaleValue, static_cast<int>(sec.lotSize));
        c.unclosable.insert(c.client);
        return ShortResult::kNext;
    }
    const double position = CalcDepoPosition(depo);
    const int64_t scale = PowerOfTen(static_cast<int>(n));
    // Refuses a position with a fraction visible at the given scale. With scale 1, -1.5 becomes
    // -15 and -15 % 10 is -5, so the client is refused; -3 becomes -30 with remainder 0 and
    // passes.
    if (static_cast<int64_t>(position * static_cast<double>(scale)) % scale != 0) return ShortResult::kRefuseClient;

    double qty = UnitsDown(position);
    // Firms that keep quantities in lots need units from here on: -3 with a lot of 10 becomes -30.
    if (c.firmInLots) qty *= sec.lotSize;

    const std::string classCode = RowText(cls.code);
    // Classes closed at market are priced from the best quote; the other classes use the mode that
    // can also fall back on the previous price.
    const int mode = IsInCloseMktClasses(c.settings, classCode.c_str()) ? kClosePriceBestQuote : kClosePriceQuoteOrPrev;
    const double price = ChooseClosePriceOrZero(secIndex, sec.type, kCloseSideBuy, mode, false, false, false, 0, 0);
    if (price == 0) {
        c.unclosable.insert(c.client);
        return ShortResult::kNext;
    }
    const CLOSE_PRICE_LIMIT limit = GetClosePriceLimit(secIndex, kCloseSideBuy, sec.type);
    const double closePrice = AdjustClosePrice(secIndex, kCloseSideBuy, price, c.settings.CloseSpread(false),
                                               limit.present ? &limit : nullptr);
    std::vector<PositionRecord>& target = (flags & kFlagBoughtBackApart) ? c.flagged : c.main;

    // Remains 0 when the quantity is a whole number of lots; otherwise it holds the price for the
    // part that trades in the special lots class.
    double lotPrice = 0;
    const int64_t whole = static_cast<int64_t>(qty);
    // The quantity is negative, and so is its remainder: -25 with a lot of 10 gives -5. Only zero
    // or non-zero matters here.
    if (whole % sec.lotSize != 0) {
        // A part below one lot can be bought back only in the special lots class; a security not
        // listed there makes the whole client refused.
        if (!IsInSpecialLotsClass(c.settings.stockMarket, depo.secCode)) return ShortResult::kRefuseClient;
        const int smallIndex =
            CFrontClient::GetSecIndex(c.settings.stockMarket.specialLotsClassCode.c_str(), depo.secCode);
        const CLOSE_PRICE_LIMIT smallLimit = GetClosePriceLimit(smallIndex, kCloseSideBuy, sec.type);
        // Starts from the same market price as the main part, but with the special lots spread and
        // the limits of the instrument in that class.
        lotPrice = AdjustClosePrice(smallIndex, kCloseSideBuy, price, c.settings.CloseSpread(true),
                                    smallLimit.present ? &smallLimit : nullptr);
    }
    // The quantity keeps the short's negative sign, with its absolute value passed beside it.
    target.emplace_back(0, depo.limitKind, qty, std::fabs(qty), price, closePrice, lotPrice, 0, secIndex, classIndex,
                        depo.secCode, depo.tradeAccount, c.client.GetClientCode(), c.firm, mainCurrency.c_str());
    return ShortResult::kAppended;
}

}  // namespace

// Returns the first of the client's accounts, in table order, that is in the given set, or an
// empty string when the set is null or empty, the client has no rows or nothing matches.
std::string FindClientTradeAccount(const FIRM_CLIENT& client, const std::set<std::string>* accounts) {
    if (!accounts || accounts->empty()) return std::string();
    const int first = FindFirstDepoLimitRow(client);
    if (first < 0) return std::string();
    const int count = CFrontClient::GetTableRowCount(13);
    for (int i = first; i < count; ++i) {
        HOST_DEPO_POS_ROW row = {};
        // A row that cannot be read is stepped over and does not end the search.
        if (!CFrontClient::GetClientPosRow(i, &row)) continue;
        // The scan counts on a client's rows standing together: the first row of another firm or
        // client ends it.
        if (!row.firmCode || strcmp(row.firmCode, client.GetFirmCode()) != 0 ||
            RowText(row.clientCode) != client.GetClientCode()) {
            break;
        }
        if (row.limitKind < 0) continue;
        const std::string account = RowText(row.tradeAccount);
        if (accounts->count(account)) return account;
    }
    return std::string();
}

// Looks up without inserting, so asking about an unknown kind gives an empty string and leaves the
// map's set of kinds as it was.
std::string GetKindMainCurrency(const std::map<int, std::string>& kindMainCurrency, int kind) {
    const auto found = kindMainCurrency.find(kind);
    return found == kindMainCurrency.end() ? std::string() : found->second;
}

// Appends to main and flagged either all of the client's records or none. The sets and hasShorts
// are written directly, so what was noted there before a refusal stays.
void PlanShortBuyBack(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                      std::vector<PositionRecord>& main, std::vector<PositionRecord>& flagged, CLIENT_KEY_SET& oddLots,
                      CLIENT_KEY_SET& unclosable, bool& hasShorts) {
    // Reset before the early return, so a client that is not eligible reports no shorts.
    hasShorts = false;
    const int clientType = row.GetClientType();
    if (row.GetMarketType() == FIRM_CLIENT::kDerivativesMarket ||
        !(FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType))) {
        return;
    }
    const FIRM_CLIENT_TAG client(row.GetFirmCode(), row.GetClientCode(), row.GetTag());
    const bool closeCurrencies = settings.closeCurrencyPositions;
    const std::string fxAccount = closeCurrencies ? FindClientTradeAccount(row, options.FxAccounts) : std::string();
    std::vector<int> kinds;
    GetIntList(row.GetFirmCode(), row.GetClientCode(), kinds);
    const std::map<int, DEPO_ROW> depoRows = CollectClientDepoAssets(row);
    // Gives the reference below something lasting to bind to when the options carry no
    // instruments.
    static const std::set<std::string> kNoInstruments;
    const std::set<std::string>& instruments = options.Instruments ? *options.Instruments : kNoInstruments;

    // The client's own lists; an early return below drops them, which is what undoes a
    // half-planned client.
    std::vector<PositionRecord> ownMain, ownFlagged;
    LIMIT_KIND_CURRENCIES kindCurrencies;
    ShortContext context{settings, row, client, row.GetFirmCode(),
                         CFrontClient::IsFirmQtyInLots(row.GetFirmCode()) != 0,
                         row.GetLeverage(), ownMain, ownFlagged, unclosable};

    for (const int kind : kinds) {
        // The given row is reused for its own kind and the others are looked up. A kind without a
        // row is skipped altogether, so its currency shorts are not covered either.
        CVantrel_MarginRow* rowOfKind =
            kind == row.GetKind() ? &row : FindMarginRow(settings.store, row.GetFirmCode(), row.GetClientCode(), row.GetTag(), kind);
        if (!rowOfKind) continue;
        const std::string mainCurrency =
            GetClientPositionCurrency(*rowOfKind, instruments, settings.mainClosePositionCurrencyCode);
        // Every kind of the client takes part in the cover of its short currencies, whether or not it
        // has short securities.
        if (closeCurrencies) kindCurrencies[kind] = mainCurrency;
        for (const auto& [index, depo] : depoRows) {
            if (depo.limitKind != kind) continue;
            const double position = CalcDepoPosition(depo);
            // Compared to 8 decimals, so a tiny negative residue from arithmetic is not taken for
            // a short.
            if (DoubleGreaterEqPrec(position, 0, 8)) continue;
            const int flags = GetPositionHostFlags(clientType, row.GetTag(), depo);
            if (flags & kFlagShortAllowed) continue;
            hasShorts = true;
            // A short of less than one unit, such as -0.4, cannot be ordered, and it takes the
            // client's other records down with it.
            if (DoubleLessPrec(std::fabs(position), 1, 8)) {
                oddLots.insert(client);
                return;
            }
            if (PlanShortPosition(context, *rowOfKind, mainCurrency, depo, flags) == ShortResult::kRefuseClient) {
                oddLots.insert(client);
                return;
            }
        }
    }
    // Has to follow the loop over the kinds, which fills kindCurrencies. Currency records join the
    // main list; none are flagged.
    if (closeCurrencies &&
        !CoverShortCurrencies(settings, row, client, kinds, kindCurrencies, fxAccount, ownMain, unclosable,
                              hasShorts)) {
        oddLots.insert(client);
        return;
    }
    main.insert(main.end(), ownMain.begin(), ownMain.end());
    flagged.insert(flagged.end(), ownFlagged.begin(), ownFlagged.end());
}

// The fraction 1.0 closes each record completely; one record may add any number of orders.
void CloseWholePositions(const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& records,
                         std::vector<CLOSE_ORDER>& orders) {
    for (const PositionRecord& record : records) {
        ClosePositionFraction(settings, record, 1.0, nullptr, orders, nullptr, nullptr);
    }
}

namespace {

void AppendListEntry(const CLOSE_ORDER& planned, const FIRM_CLIENT& client, const CLOSING_RUN_SETTINGS& settings,
                     CLIENT_CLOSE_ORDER_LIST& list) {
    // Works on a copy, so the planned orders keep their prices and amounts.
    CLOSE_ORDER order(planned);
    // Integer division drops a partial lot, 25 / 10 giving 2, and a zero divisor gives 0 lots
    // instead of a division fault.
    const int64_t lots = order.QtyDivisor != 0 ? order.RawQty / order.QtyDivisor : 0;
    const bool buy = order.Sell == 0;
    // The answers are not checked: each amount keeps what the host wrote, or what it was.
    CFrontClient::CalcOrderValue(order.FirmCode, order.ClassCode, order.SecCode, order.Price, lots, buy, &order.Amount,
                                 &order.Amount2);
    CFrontClient::CalcOrderCommission(order.FirmCode, order.ClassCode, order.SecCode, order.ClientCode, order.Account,
                                      order.Price, lots, buy ? 1 : 0, 0, nullptr, &order.ClientAmount, 0);
    // The amounts stay those of the planned price.
    if ((order.MarketCode == kCloseMarketStock || order.MarketCode == kCloseMarketDerivatives) &&
        IsInCloseMktClasses(settings, order.ClassCode)) {
        order.Price = kMarketOrderPrice;
    }
    list.emplace_back(order, client);
}

}  // namespace

void AddClientOrdersToList(const FIRM_CLIENT& client, const std::vector<CLOSE_ORDER>& orders,
                           const CLOSING_RUN_SETTINGS& settings, CLIENT_CLOSE_ORDER_LIST& list) {
    // All orders are listed under the client passed in, whatever codes they carry themselves.
    for (const CLOSE_ORDER& order : orders) AppendListEntry(order, client, settings, list);
}

void AddOrdersToList(const std::vector<CLOSE_ORDER>& orders, const CLOSING_RUN_SETTINGS& settings,
                     CLIENT_CLOSE_ORDER_LIST& list) {
    for (const CLOSE_ORDER& order : orders) {
        // The client is taken from each order; when its client code is empty, the account stands
        // in for it.
        AppendListEntry(order, FIRM_CLIENT(order.FirmCode, order.ClientCode[0] ? order.ClientCode : order.Account),
                        settings, list);
    }
}

namespace {

constexpr size_t kQuotedCodesSize = 257;
constexpr size_t kMostCodesShown = 10;

// The line of the host's message window with at most ten of the clients' codes in place of "%s".
void ShowClientsNotice(int formatId, const CLIENT_KEY_SET& clients) {
    char codes[kQuotedCodesSize] = {};
    // The limit affects only the text shown: clients beyond the tenth are still handled like the
    // others.
    JoinQuotedCodes(clients, kMostCodesShown, codes, sizeof codes);
    char text[1024];
    // A text longer than the buffer is cut off, not overrun.
    snprintf(text, sizeof text, LoadResString(formatId).c_str(), codes);
    PostNotice(text, kNoticeWarning, kNoticeFlagClear, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), false);
}

}  // namespace

// Returns true when the run ends here: with buy-back orders added after a Yes, or with none after
// a Cancel or when the shorts may only be closed apart. Returns false when closing can go on,
// either because nothing was planned or because the user declined and those clients are in
// `refused`.
bool PlanShortBuyBacks(const ClosingConsentCallback& consent, const std::set<FIRM_CLIENT_TAG>& selected,
                       const CLOSE_POS_RULE* templateRule,
                       const CloseClientFilter& isClientInCloseFilters, const CLOSE_RUN_OPTIONS& options,
                       const CLOSING_RUN_SETTINGS& settings, CLIENT_KEY_SET& withShorts, CLIENT_KEY_SET& refused,
                       CLIENT_CLOSE_ORDER_LIST& list) {
    std::vector<PositionRecord> main, flagged;
    CLIENT_KEY_SET oddLots, unclosable;
    {
        // The block ends the wait cursor before any question is put to the user.
        WaitCursor wait;
        for (const FIRM_CLIENT_TAG& key : selected) {
            CVantrel_MarginRow* row = FindClientMarginRow(settings.store, key);
            if (!row) continue;
            const int clientType = row->GetClientType();
            // PlanShortBuyBack makes the same test; doing it here first spares such clients the
            // rule selection and the filter.
            if (row->GetMarketType() == FIRM_CLIENT::kDerivativesMarket ||
                !(FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType))) {
                continue;
            }
            // Both rules start from the template, and SelectClientRules may replace either through
            // its pointer; the filter then judges the client by the result.
            const CLOSE_POS_RULE* spotRule = templateRule;
            const CLOSE_POS_RULE* derivativesRule = templateRule;
            if (!SelectClientRules(*row, settings, &spotRule, &derivativesRule)) continue;
            // An empty filter lets no client through.
            if (!isClientInCloseFilters || !isClientInCloseFilters(*row, options, spotRule, derivativesRule)) continue;
            bool hasShorts = false;
            PlanShortBuyBack(*row, options, settings, main, flagged, oddLots, unclosable, hasShorts);
            if (hasShorts) withShorts.insert(key);
        }
    }
    // Without a callback each question counts as cancelled, so no orders are added.
    auto ask = [&consent](ClosingQuestion question, const CLIENT_KEY_SET& clients) {
        return consent ? consent(question, clients) : ClosingConsent::kCancel;
    };
    const std::pair<const CLIENT_KEY_SET*, ClosingQuestion> refusals[] = {
        {&unclosable, ClosingQuestion::kShortsUnclosable}, {&oddLots, ClosingQuestion::kShortsOddLots}};
    for (const auto& [clients, question] : refusals) {
        if (clients->empty()) continue;
        refused.insert(clients->begin(), clients->end());
        // The answer is ignored: these clients are already in `refused`, whatever the user
        // replies.
        ask(question, *clients);
        ShowClientsNotice(IDS_UNABLE_CLOSING_FOR, *clients);
    }
    auto clientsOf = [](const std::vector<PositionRecord>& records) {
        CLIENT_KEY_SET clients;
        // The keys are built with an empty tag, so records of one firm and client code merge into
        // one entry. Keys put into withShorts, by contrast, keep the tag of the selection.
        for (const PositionRecord& record : records) clients.insert(FIRM_CLIENT_TAG(record.FirmCode, record.ClientCode, ""));
        return clients;
    };
    // Has to be decided before the lists are joined, since afterwards the flagged records can no
    // longer be told apart. Even the unflagged buy-backs are given up in this case.
    if (options.CloseOnlyByNonMargin && !flagged.empty()) {
        ask(ClosingQuestion::kShortsOnlyApart, clientsOf(flagged));
        return true;
    }
    main.insert(main.end(), flagged.begin(), flagged.end());
    if (main.empty()) return false;

    const CLIENT_KEY_SET clients = clientsOf(main);
    const ClosingConsent answer = ask(ClosingQuestion::kBuyBackShortsNow, clients);
    if (answer == ClosingConsent::kYes) {
        WaitCursor wait;
        std::vector<CLOSE_ORDER> orders;
        CloseWholePositions(settings, main, orders);
        AddOrdersToList(orders, settings, list);
        return true;
    }
    // Cancel ends the run without orders and without adding these clients to `refused`; only a No
    // does that and lets the run continue.
    if (answer != ClosingConsent::kNo) return true;
    refused.insert(clients.begin(), clients.end());
    ShowClientsNotice(IDS_SHORTS_DECLINED, clients);
    return false;
}
