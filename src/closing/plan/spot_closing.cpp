/*
 * Plans how one spot client's security and currency positions are closed into the main currency of
 * each of its limit kinds. PlanClientMoneyClosing walks the kinds, lets the stock planner add
 * security records, and notes the main currency of each kind that takes part in the FX market. The
 * money positions of those kinds then go to PlanCurrencyConversions, which tries the closing
 * instruments of each currency in the rule's order. Every conversion that yields a record is
 * booked at once in a shared set of money positions, so the order of currencies and instruments
 * decides what is left for the later ones.
 */
#include "closing/plan/spot_closing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "model/discounts.h"
#include "closing/plan/fx_conversion.h"
#include "model/instrument_lookups.h"
#include "closing/plan/short_buyback.h"
#include "closing/plan/stock_closing.h"
#include "model/closing_shared.h"
#include "model/lots.h"
#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "model/calculators.h"
#include "store/storage_controller.h"
#include "resources/resource.h"
#include "records/currency_record.h"
#include "model/fx_instruments.h"

namespace {

constexpr int kSpotClosingTradableClassKind = 2;

// Posts an error notice built from a resource text with up to two inserted strings. A null string
// is shown as empty, and text beyond 1023 characters is cut off by snprintf.
void ShowClosingError(int textId, const char* first, const char* second = nullptr) {
    char text[1024];
    snprintf(text, sizeof text, LoadResString(textId).c_str(), first ? first : "", second ? second : "");
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), false);
}

// |v| in whole units, rounded toward zero with the module's tolerance.
int64_t SpotClosingWholeUnits(double v) { return static_cast<int64_t>(UnitsDown(std::fabs(v))); }

// The whole lots of `units` (signed like `sign`) and the rest below a lot.
void SplitLots(double units, int32_t lot, int sign, double& lots, double& rest) {
    // With a lot below 1 there are no whole lots and the full amount becomes the rest. For 2500
    // units, lot 1000 and sign -1, lots is -2000 and rest is -500, so both carry the sign and add
    // up to the signed amount.
    lots = lot >= 1 ? static_cast<double>(RoundQtyToLot(SpotClosingWholeUnits(units), lot, false)) * sign : 0;
    rest = (units - std::fabs(lots)) * sign;
}

// A null position is passed over, so callers can hand in the result of a lookup directly.
void AddToBalance(CVantrel_MoneyAsset* position, double amount) {
    if (position) position->SetCurrentBalance(position->GetCurrentBalance() + amount);
}

// The currencies of the positions, each once, in the order the rule closes their positions.
std::vector<std::string> CurrenciesInClosingOrder(const CLOSE_POS_RULE& rule, const MONEY_POSITION_SET& money) {
    // The set cannot be reordered, so a copy is sorted. The sort is stable: positions the rule
    // ranks equal stay in the set's order, which keeps the plan repeatable.
    std::vector<CVantrel_MoneyAsset> ordered(money.begin(), money.end());
    std::stable_sort(ordered.begin(), ordered.end(), [&rule](const CVantrel_MoneyAsset& a, const CVantrel_MoneyAsset& b) {
        return CompareMoneyPositions(rule, a, b);
    });
    std::vector<std::string> currencies;
    for (const CVantrel_MoneyAsset& asset : ordered) {
        // A currency held in several kinds takes the place of its first position in the sorted
        // order.
        if (std::find(currencies.begin(), currencies.end(), asset.currency) == currencies.end()) {
            currencies.push_back(asset.currency);
        }
    }
    return currencies;
}


// What the conversions of one client's currencies share: the client's FX closing classes, its kinds and
// the money positions and pairs as the conversions planned so far left them.
struct ConversionContext {
    const CVantrel_MarginRow& row;
    const LIMIT_KIND_CURRENCIES& kindCurrencies;
    const std::vector<int>& kinds;
    int maxKind;
    const char* regularClass;
    const char* fractionalClass;
    bool useFractional;
    // These references point at locals of PlanCurrencyConversions, so a context must not outlive
    // that call. Changes made through them are what the next conversion sees.
    MONEY_POSITION_SET& money;
    CURRENCY_PAIR_MAP& pairs;
};

// The conversion's quantity in the instrument of `code` and its companion in the other class: in the
// regular class the whole lots of `baseUnits` (the companion in the fractional class takes the rest),
// in the fractional class the part below a lot of the regular companion. Signed like `sign`.
struct ConversionLeg {
    double quantity = 0;
    int companion = -1;
};
ConversionLeg FindConversionLeg(ConversionContext& c, const CURRENCY_RECORD* entry, const char* currency,
                                const std::string& code, bool inFractional, const SEC_INFO& security, int kind,
                                double baseUnits, int sign, FX_INSTRUMENT_LIST& regularList,
                                FX_INSTRUMENT_LIST& fractionalList) {
    ConversionLeg leg;
    double lots = 0, rest = 0;
    // In the regular class 2500 base units with a lot of 1000 give a quantity of 2000. The
    // remaining 500 need a companion, which is looked for when such a rest exists and the
    // fractional class is in use.
    if (!inFractional) {
        SplitLots(baseUnits, security.lotSize, sign, lots, rest);
        if (!DoubleEqual(rest, 0) && c.useFractional) {
            leg.companion = PickFxInstrument(entry->codes, code.c_str(), fractionalList.Get(entry, c.fractionalClass),
                                             currency, c.row, c.kindCurrencies, c.pairs, nullptr, std::nullopt, kind,
                                             nullptr);
        }
        leg.quantity = lots;
        return leg;
    }
    // Here the instrument itself is the fractional one, and the regular companion is needed to
    // know which part it must leave out. With a companion lot of 1000, 2500 base units give a
    // quantity of 500.
    leg.companion = PickFxInstrument(entry->codes, code.c_str(), regularList.Get(entry, c.regularClass), currency,
                                     c.row, c.kindCurrencies, c.pairs, &c.kinds, c.maxKind, kind, &c.money);
    SEC_INFO companionSec;
    if (leg.companion >= 0 && companionSec.Load(leg.companion, false)) {
        SplitLots(baseUnits, companionSec.lotSize, sign, lots, rest);
    } else {
        // Without a regular instrument that loads there is no lot to split by, so the fractional
        // class takes the whole amount.
        rest = baseUnits * sign;
    }
    leg.quantity = rest;
    return leg;
}

// Every kind from the conversion's on carries it: `left` of the currency leaves, `came` of the pair's
// `other` currency comes.
void BookConversion(ConversionContext& c, const char* currency, const std::string& other, int kind, double left,
                    double came) {
    const char* firm = c.row.GetFirmCode();
    const char* client = c.row.GetClientCode();
    const char* tag = c.row.GetTag();
    const int type = c.row.GetClientType();
    // With kinds 0, 1 and 2 and a conversion in kind 1, the balances of kinds 1 and 2 change and
    // kind 0 stays as it was. Leaving out the later kinds would let the same money be converted
    // again from them.
    for (int later : c.kinds) {
        if (later < kind) continue;
        AddToBalance(FindOrAddMoneyPosition(firm, client, tag, currency, later, type, c.money), -left);
        AddToBalance(FindOrAddMoneyPosition(firm, client, tag, other.c_str(), later, type, c.money), came);
    }
}

// What a plan of conversions hands each of them: the run, the client's trade account, the position that
// drives the plan and its fraction, and what the conversions fill.
struct ConversionPlan {
    const CLOSE_RUN_OPTIONS& options;
    const CLOSING_RUN_SETTINGS& settings;
    const std::string& account;
    // Null when the plan covers the client's positions as a whole and not one record.
    const PositionRecord* driving;
    std::optional<double> fraction;
    std::vector<PositionRecord>& records;
    CLOSE_SKIP_LISTS& skipLists;
};

// Converts what the client can give of `currency` through the instrument `code` of its closing entry,
// into a currency record, and books the conversion in both currencies of the pair.
void ConvertThrough(ConversionContext& c, const ConversionPlan& plan, const std::string& currency,
                    const CURRENCY_RECORD* entry, const std::string& code, FX_INSTRUMENT_LIST& regularList,
                    FX_INSTRUMENT_LIST& fractionalList) {
    const char* firm = c.row.GetFirmCode();
    const char* client = c.row.GetClientCode();
    const char* tag = c.row.GetTag();
    const int type = c.row.GetClientType();
    const char* e = currency.c_str();
    const int regular = FindTradableSecurity(kSpotClosingTradableClassKind, c.regularClass, code.c_str());
    const int odd = c.useFractional
                        ? FindTradableSecurity(kSpotClosingTradableClassKind, c.fractionalClass, code.c_str())
                        : -1;
    // The fractional class is the fallback: its instrument leads the conversion when the regular
    // class has no tradable security of this code.
    const bool inFractional = regular < 0;
    const int index = inFractional ? odd : regular;
    SEC_INFO security;
    if (index < 0 || !security.Load(index, false)) return;

    // The host must name the limit kind for this instrument. Without that answer there is no
    // telling which balance the conversion draws on, so the instrument is passed over.
    int kind = INT_MIN;
    if (!CFrontClient::GetPositionTagId(firm, client, index, security.classIndex, &kind)) return;
    const CVantrel_MoneyAsset* atMax = FindOrAddMoneyPosition(firm, client, tag, e, c.maxKind, type, c.money);
    CVantrel_MoneyAsset* atKind = FindOrAddMoneyPosition(firm, client, tag, e, kind, type, c.money);
    if (!atMax || !atKind) return;
    // Copies keep the state from before this conversion, so the checks and the record below work
    // on the same figures whatever happens to the shared set.
    const CVantrel_MoneyAsset position = *atKind, maxPosition = *atMax;
    const double amount = ClosableAmount(type, position, maxPosition, c.kinds, c.money);
    // A currency can have several instruments. What an earlier one converted is already booked, so
    // the next one works on the amount left and stops here when there is none.
    if (DoubleEqual(amount, 0)) return;

    std::string kindCurrency;
    // Besides deciding whether the instrument may be used, this call fills in the kind's currency
    // that the record needs.
    if (!CheckFxInstrument(c.row, index, security, e, c.kindCurrencies, c.pairs, &c.kinds, c.maxKind, std::nullopt,
                           &c.money, &kindCurrency)) {
        return;
    }
    const std::string base = GetFxBaseCurrency(index, security);
    const std::string quote = GetFxQuoteCurrency(index, security);
    const bool isBase = SameCurrencyCode(e, base.c_str());
    // The rate is used as quote units for one base unit. At a rate of 90, an amount of 9000 in the
    // quote currency is 100 base units, while an amount in the base currency is taken as it is. A
    // zero rate must end the attempt before the division.
    const double rate = CFrontClient::GetCrossRate(base.c_str(), quote.c_str());
    if (DoubleEqual(rate, 0)) return;
    const double baseUnits = std::fabs(isBase ? amount : amount / rate);
    // The sign of the amount goes into the leg, so a debt gives a negative quantity although
    // baseUnits is a size.
    const ConversionLeg leg = FindConversionLeg(c, entry, e, code, inFractional, security, kind, baseUnits,
                                                Sign(amount), regularList, fractionalList);
    if (DoubleEqual(leg.quantity, 0)) return;

    // A margin position is held back when the run closes by non-margin only, and a long non-margin
    // position when the run does not allow closing those. A non-margin debt passes. The test
    // stands after the quantity check, so an instrument with nothing to convert is not listed as
    // skipped.
    const bool margin = IsMarginCurrency(type, position);
    if ((margin && plan.options.CloseOnlyByNonMargin) ||
        (!margin && position.Position() > 0 && !plan.options.CloseLongByNonMargin)) {
        AddSkipEntry(plan.skipLists.Unallowable, security);
        return;
    }
    // The missing account is reported this late so that the user hears of it just for a currency
    // that has something to convert.
    if (plan.account.empty()) {
        ShowClosingError(IDS_FX_NO_TRADE_ACCOUNT, e, c.row.ToString(plan.settings.offlineMode).c_str());
        return;
    }
    const double covered =
        MakeFxConversionRecord(c.row, position, leg.quantity, index, security, leg.companion, inFractional,
                               plan.account.c_str(), kindCurrency.c_str(), plan.driving, plan.fraction, &plan.options,
                               plan.settings, plan.records, plan.skipLists);
    // Nothing covered means nothing to book, and the pair must not be marked as used either.
    if (DoubleEqual(covered, 0)) return;

    // The covered quantity is in base units. With 2000 covered at a rate of 90, a base currency
    // loses 2000 and the quote currency gains 180000; a quote currency loses 180000 and the base
    // currency gains 2000.
    BookConversion(c, e, isBase ? quote : base, kind, isBase ? covered : covered * rate,
                   isBase ? covered * rate : covered);
    // The pair is noted with the currency it was used for, and later instrument checks receive
    // this map.
    c.pairs[{base, quote}] = currency;
}

}  // namespace

void PlanCurrencyConversions(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                             const MONEY_POSITION_SET& positions, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const LIMIT_KIND_CURRENCIES& kindCurrencies, const std::vector<int>& kinds,
                             const PositionRecord* driving, std::optional<double> fraction,
                             std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists) {
    // The last kind is the largest because the caller hands the list over sorted; an empty list
    // falls back to 0.
    const int maxKind = kinds.empty() ? 0 : kinds.back();
    const std::string account = FindClientTradeAccount(row, options.FxAccounts);

    MONEY_POSITION_SET money = positions;
    // The list is fixed before the first conversion, so a currency that first appears through a
    // booking is not converted in this call.
    const std::vector<std::string> currencies = CurrenciesInClosingOrder(rule, money);
    CURRENCY_PAIR_MAP pairs;
    const CLOSING_MARKET_SETTINGS& fxMarket = settings.fxMarket;
    ConversionContext context{row,
                              kindCurrencies,
                              kinds,
                              maxKind,
                              fxMarket.classCode.c_str(),
                              fxMarket.specialLotsClassCode.c_str(),
                              fxMarket.useSpecialLotsClass,
                              money,
                              pairs};
    const ConversionPlan plan{options, settings, account, driving, fraction, records, skipLists};

    for (const std::string& currency : currencies) {
        const CURRENCY_RECORD* entry = fxMarket.FindCurrency(currency.c_str());
        // A currency without an entry in the FX market's settings stays as it is, with no notice.
        if (!entry) continue;
        // The lists serve all instruments of one currency and start empty for the next, since they
        // are filled from that currency's entry.
        FX_INSTRUMENT_LIST regularList, fractionalList;
        for (const std::string& code : entry->codes) {
            ConvertThrough(context, plan, currency, entry, code, regularList, fractionalList);
        }
    }
}

void PlanClientMoneyClosing(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                            const CLOSING_RUN_SETTINGS& settings, const PositionRecord* driving, std::optional<double> fraction,
                            std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists) {
    const char* firm = row.GetFirmCode();
    const char* client = row.GetClientCode();
    std::vector<int> kinds;
    GetIntList(firm, client, kinds);
    // Both the largest kind taken below and PlanCurrencyConversions rely on ascending order.
    std::sort(kinds.begin(), kinds.end());
    const int maxKind = kinds.empty() ? 0 : kinds.back();
    const auto depo = CollectClientDepoAssets(row);
    static const std::set<std::string> kNoCodes;
    const std::set<std::string>& codes = options.Instruments ? *options.Instruments : kNoCodes;

    LIMIT_KIND_CURRENCIES kindCurrencies;
    for (int kind : kinds) {
        // A kind without a stored row gets a row of its own for this kind only.
        std::unique_ptr<CVantrel_MarginRow> temporary;
        // The caller's row stands for the largest kind; the rows of the other kinds come from the
        // store.
        CVantrel_MarginRow* kindRow = kind == maxKind ? &row : FindMarginRow(settings.store, firm, client, row.GetTag(), kind);
        if (!kindRow) {
            temporary = std::make_unique<CVantrel_MarginRow>(firm, client, row.GetTag(), kind, -1);
            kindRow = temporary.get();
        }
        const std::string main = GetClientPositionCurrency(*kindRow, codes, settings.mainClosePositionCurrencyCode);
        if (main.empty()) {
            ShowClosingError(IDS_NO_MAIN_CURRENCY, row.ToString(settings.offlineMode).c_str());
            // A kind without a main currency gets neither security records nor a place in the
            // conversions, while the remaining kinds are still planned.
            continue;
        }
        // A driving record asks only for what closes it: its own kind of position.
        if (options.StockMarket && (!driving || driving->Kind == kPositionSecurity)) {
            PlanClientStockPositions(*kindRow, depo, &options, settings, main.c_str(), driving,
                                     fraction ? &*fraction : nullptr, records, skipLists);
        }
        if (options.FxMarket && (!driving || driving->Kind == kPositionCurrency)) kindCurrencies[kind] = main;
    }
    // Empty when the FX market is not part of the run, when the driving record is not a currency,
    // or when no kind has a main currency.
    if (kindCurrencies.empty()) return;

    MONEY_POSITION_SET positions;
    for (const auto& item : CollectClientMoneyAssets(row, row.GetTag())) {
        // Money in a kind that was left out above must not be offered for conversion, as there is
        // no currency to close it into.
        if (kindCurrencies.count(item.second.limitKind)) positions.insert(item.second);
    }
    PlanCurrencyConversions(row, rule, positions, options, settings, kindCurrencies, kinds, driving, fraction, records,
                            skipLists);
}
