/*
 * Turns a client's security holdings into closing records and closes records until a rule's target
 * is met. PlanClientStockPositions gives each depo row a record with quantity, limit and prices,
 * enters it in a skip list or drops it. ClosePositionsUpToTarget later takes records in the given
 * order, values each as if closed whole, and searches for a smaller quantity at the one that would
 * pass the target. Money rows, when given, hold sales of long positions down to what covers the
 * client's debt; real sales are booked in them, trials on a copy. The fraction functions at the
 * end size a single record.
 */
#include "closing/plan/stock_closing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "closing/plan/class_lookup.h"
#include "closing/orders/close_order_makers.h"
#include "closing/orders/close_price.h"
#include "model/discounts.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/quantity/planned_qty.h"
#include "closing/quantity/quantity_search.h"
#include "model/lots.h"
#include "framework/host/module_identity.h"
#include "model/position_flags.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "model/calculators.h"
#include "resources/resource.h"

namespace {

const char kPlanLogName[] = "PlanClientStockPositions";
constexpr int kBondInPercent = 2;
constexpr int kClassSearchForTrading = 5;
constexpr size_t kSkipTextLength = 32;

// The text a skip list shows for a position: the security's name as the host gives it, else its code.
std::string SkipText(const DEPO_ROW& depo) {
    // The buffer has one character more than the text length, for the terminating zero.
    char name[kSkipTextLength + 1] = {};
    if (GetDepoRowSecName(depo, name, sizeof name) && name[0]) return name;
    // The code field has a fixed size and may fill it without a terminating zero, so its length is
    // bounded. The same holds for the other fields copied from depo rows.
    return std::string(depo.secCode, strnlen(depo.secCode, sizeof depo.secCode));
}

void Skip(std::map<std::string, std::string>& list, const DEPO_ROW& depo) {
    // Keyed by the code, so the same security met again in another row keeps one entry.
    list[std::string(depo.secCode, strnlen(depo.secCode, sizeof depo.secCode))] = SkipText(depo);
}

double UnitsOf(const CLOSE_ORDER* order) {
    // Quantities are stored as integers with a number of decimals: 12345 with 2 decimals is 123.45
    // units. A missing order counts as 0.
    return order ? static_cast<double>(order->RawQty) / Pow10(order->QtyDecimals) : 0;
}

int64_t OrderedUnits(const CLOSE_ORDER* mainOrder, const CLOSE_ORDER* oddLotOrder) {
    // The two parts are added before they are cut to whole units, so fractions in both can still
    // make up a unit.
    return UnitsCut(UnitsOf(mainOrder) + UnitsOf(oddLotOrder));
}

// The price at which a security position is sold or bought back: its quote, converted from percent of
// the face value for bonds quoted so, moved by the closing spread and kept within the side's limit.
double PositionClosePrice(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, const SEC_INFO& secRow,
                          int side) {
    double price = position.QuotePrice;
    if (secRow.type == kBondInPercent) {
        // The face value is converted into the trade currency and the accrued interest is added. A
        // quote of 98.5 percent on a face value of 1000, at a rate of 1 and with 12 accrued, gives
        // 985 + 12 = 997.
        price = price / 100 * CFrontClient::GetCrossRate(secRow.faceCurrency, secRow.TradeCurrency().c_str()) *
                    GetFaceValue(position.SecIndex) +
                GetAccruedInt(position.SecIndex);
    }
    const CLOSE_PRICE_LIMIT limit = GetClosePriceLimit(position.SecIndex, side, secRow.type);
    return AdjustClosePrice(position.SecIndex, side, price, settings.CloseSpread(false), &limit);
}

// The host's tag of the money that a security position is traded against.
std::string PositionMoneyTag(const PositionRecord& position, const CLASS_INFO& classRow) {
    return CFrontClient::GetPositionTag(RowText(classRow.firmCode).c_str(), position.ClientCode, position.ClassIndex,
                                        position.SecIndex, position.SortKey);
}

bool LoadPositionRows(const PositionRecord& position, CLASS_INFO& classRow, SEC_INFO& secRow) {
    // Callers use the lot, currency and firm from these rows, so both must load before any
    // quantity is worked out.
    return classRow.Load(position.ClassIndex, false) && secRow.Load(position.SecIndex, false);
}

// A holding's contracts less those in active orders, where the run keeps active orders and the
// client's settings count them.
int64_t ClosableContracts(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                          const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position) {
    // A short of 10 contracts is held as -10, and its size is what can be closed. With 3 of them
    // in counted active orders, 7 remain.
    int64_t contracts = position.QtyHeld < 0 ? -position.QtyHeld : position.QtyHeld;
    // When the run cancels active orders, their contracts become free again and are not taken off.
    if (position.QtyHeld != 0 && !options.CancelActiveOrders &&
        settings.ConsiderActiveOrders(SettingsIndexOfClient(row.GetMarketType(), row.GetClientType()))) {
        contracts -= position.QtyInOrders;
    }
    return contracts;
}

// Both the client type and the client's own flag are needed. The walk passes the result to each
// test of whether closing is still needed.
bool IsQualified(const CVantrel_MarginRow& row) { return row.IsClientType5() && row.IsQualifiedClient(); }

void ReportFailedCalculation(const CLOSING_RUN_SETTINGS& settings, const CVantrel_MarginRow& row) {
    char text[512];
    snprintf(text, sizeof text, LoadResString(IDS_CLOSE_CALC_FAILED).c_str(),
             row.ToString(settings.offlineMode).c_str());
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), true);
}

// A security position closed by `quantity` into the orders, the sale booked against the money rows
// when given; the units ordered.
int64_t PlanSecurityOrders(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, int64_t quantity,
                           MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& orders) {
    CLOSE_ORDER* mainOrder = nullptr;
    CLOSE_ORDER* oddLotOrder = nullptr;
    // The maker reports the order for whole lots and the one for odd pieces through the two
    // pointers; either may stay null.
    MakeCloseOrderFromPosition(settings, position, quantity, settings.Market(position.MarketCode()).useSpecialLotsClass,
                               orders, &mainOrder, &oddLotOrder);
    // The quantity is read back from the orders, because what was ordered and not what was asked
    // must be booked against the debt.
    const int64_t ordered = OrderedUnits(mainOrder, oddLotOrder);
    if (moneyRows && (mainOrder || oddLotOrder)) {
        CLASS_INFO classRow;
        SEC_INFO secRow;
        if (LoadPositionRows(position, classRow, secRow)) {
            CoverCurrencyDebt(settings, ordered, position, classRow, secRow, *moneyRows);
        }
    }
    // An order for less than one whole unit would be cut to 0, which callers read as no order. It
    // is therefore reported as 1.
    return mainOrder || oddLotOrder ? std::max<int64_t>(ordered, 1) : 0;
}

// A stock position cut to the filter position's security and quantity and, with a fraction, to that
// part of it in whole lots; false when nothing of it is taken.
bool CutToFilter(const PositionRecord& filter, const double* fraction, int lot, double& v) {
    // The filter's sign decides which side is taken. Under a filter of 50, a holding of 80 becomes
    // 50 and one of -30 becomes 0. Under a filter of -50, a holding of -80 becomes -50.
    v = filter.IsLong() ? std::min(std::max(v, 0.0), filter.Qty) : std::max(std::min(v, 0.0), filter.Qty);
    int64_t n = RoundQtyToLot(static_cast<int64_t>(std::fabs(v)), lot, false);
    // The fraction is taken of whole lots and rounded up to a lot. With 50 units, lot 10 and a
    // fraction of 0.33, 16.5 becomes 17 and then 20. As n is already whole lots, a fraction up to
    // 1 cannot exceed it.
    if (fraction && n > 0) n = RoundQtyToLot(static_cast<int64_t>(UnitsUp(*fraction * n)), lot, true);
    // Less than a lot of the position is refused here, so the caller makes no record.
    if (n == 0 || Sign(v) == 0) return false;
    v = Sign(v) * static_cast<double>(n);
    return true;
}

// The odd pieces below a lot that the special-lot class lets the client close besides the whole lots,
// with their price there (`smallLotPrice`, left as it is when the class does not list the security).
double SmallLotRoom(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS* options,
                    const CLOSING_RUN_SETTINGS& settings, const std::string& firm, const std::string& client,
                    const std::string& account, const std::string& secCode, int side, double quote, int lot,
                    double& smallLotPrice) {
    const char* smallClass = settings.stockMarket.specialLotsClassCode.c_str();
    const int smallSec = CFrontClient::GetSecIndex(smallClass, secCode.c_str());
    if (smallSec < 0) return 0;
    const CLOSE_PRICE_LIMIT smallLimit = GetClosePriceLimit(smallSec, side, 0);
    // Set before the quantity is asked for, because the host's largest order depends on the price.
    // It stays set even when no room is found.
    smallLotPrice = AdjustClosePrice(smallSec, side, quote, settings.CloseSpread(true), &smallLimit);
    const double allowed = GetMaxOrderQty(row, options, settings, firm.c_str(), smallClass, secCode.c_str(),
                                          client.c_str(), account.c_str(), smallLotPrice, side == kCloseSideBuy);
    const int smallLot = GetLotSize(smallSec);
    if (allowed <= 0 || smallLot <= 0) return 0;
    // The allowed quantity comes in lots of the small class and is turned into units. Only the
    // part below a regular lot counts, since the caller has the whole lots already: 37 units with
    // a regular lot of 10 give 7. `lot` must be at least 1 here.
    return static_cast<double>(static_cast<int64_t>(allowed * smallLot) % lot);
}

// The discount of a stock position of the depo row, for the clients whose money it counts in.
double PositionDiscount(int clientType, double units, const DEPO_ROW& depo, const std::string& secCode,
                        const std::string& firm, const std::string& client, const std::string& classCode) {
    // Other client types get a discount of 0.
    if (!FIRM_CLIENT::IsClientType4Value(clientType) && !FIRM_CLIENT::IsClientType5Value(clientType)) return 0;
    // The sign of the position picks the long or the short discount, both for the limit kind of
    // the depo row.
    return units > 0 ? GetSecDiscountLong(secCode.c_str(), firm.c_str(), client.c_str(), classCode.c_str(),
                                          depo.limitKind)
                     : GetSecDiscountShort(secCode.c_str(), firm.c_str(), client.c_str(), classCode.c_str(),
                                           depo.limitKind);
}

// What a client's stock plan hands each depo row: the client and the run, the filter and its fraction,
// and what the plan fills.
struct StockPlan {
    const CVantrel_MarginRow& row;
    const CLOSE_RUN_OPTIONS* options;
    const CLOSING_RUN_SETTINGS& settings;
    // Null when the positions are collected by CollectStockPositions, which knows no main
    // currency.
    const char* mainCurrency;
    const PositionRecord* filter;
    const double* fraction;
    std::vector<PositionRecord>& records;
    CLOSE_SKIP_LISTS& skipLists;
    int clientType;
    // The client's leverage, or null when its row has none. It is passed on to the class search.
    const double* suggested;
    // Set when the filter is a security record. A filter of another kind does not cut the
    // positions by security and quantity.
    bool stockFilter;
};

// The closing record of one depo row of the client, or the skip list it goes to.
void PlanStockPosition(const StockPlan& plan, const DEPO_ROW& depo) {
    if (depo.limitKind != plan.row.GetKind()) return;
    const double p = CalcDepoPosition(depo);
    // Less than one unit cannot be closed here, so it gets neither a record nor an entry in a skip
    // list.
    if (DoubleEqualPrec(p, 0, 8) || DoubleLessPrec(std::fabs(p), 1, 8)) return;
    // Both signs are rounded toward zero: 10.7 becomes 10 and -10.7 becomes -10. No more than the
    // whole units held is ever planned.
    const double u = p > 0 ? UnitsDown(p) : UnitsUp(p);
    const std::string secCode(depo.secCode, strnlen(depo.secCode, sizeof depo.secCode));
    const std::string account(depo.tradeAccount, strnlen(depo.tradeAccount, sizeof depo.tradeAccount));
    const std::string firm(depo.firmCode, strnlen(depo.firmCode, sizeof depo.firmCode));
    const std::string client(depo.clientCode, strnlen(depo.clientCode, sizeof depo.clientCode));

    CLASS_INFO classRow;
    int classIndex = -1;
    int secIndex = -1;
    if (!FindClassForSecurity(firm.c_str(), client.c_str(), plan.row.GetTag(), plan.suggested, secCode.c_str(),
                              account.c_str(), kClassSearchForTrading, classRow, &classIndex, &secIndex)) {
        Skip(plan.skipLists.NoTrading, depo);
        return;
    }
    // A host that does not say the kind leaves the row's own.
    int hostKind = depo.limitKind;
    CFrontClient::GetPositionTagId(firm.c_str(), client.c_str(), secIndex, classIndex, &hostKind);
    // When the host assigns this security and class to another limit kind, closing it would touch
    // another kind's position, so the row is dropped without an entry.
    if (classIndex < 0 || secIndex < 0 || hostKind != depo.limitKind) return;

    const bool isLong = DoubleGreaterPrec(u, 0, 8);
    const int side = isLong ? kCloseSideSell : kCloseSideBuy;
    if (plan.options) {
        const bool margin = IsPositionFlagged(plan.clientType, plan.row.GetTag(), depo);
        // These are the same permissions as for currency conversions: margin positions stop under
        // the non-margin-only option, and long non-margin ones need their own option. A non-margin
        // short passes. Without options, everything passes.
        if ((margin && plan.options->CloseOnlyByNonMargin) ||
            (!margin && isLong && !plan.options->CloseLongByNonMargin)) {
            Skip(plan.skipLists.Unallowable, depo);
            return;
        }
    }

    double quote = 0;
    CLOSE_PRICE_LIMIT limit;
    // When the user allows closing without counter orders, the price choice may fall back to
    // another price than the best quote.
    const bool fallBack = plan.options && plan.options->CloseIfNoCounterOrders;
    // A price of 0 is treated like no price at all, since every later quantity depends on it.
    if (!ChooseClosePrice(secIndex, GetSecType(secIndex), side, kClosePriceBestQuote, fallBack,
                          plan.settings.useTheoreticalPrice, false, 0, quote, &limit) ||
        quote == 0) {
        Skip(plan.skipLists.NoCounterOffer, depo);
        return;
    }
    // The raw quote is kept beside the moved price: the record stores both, and the small-lot
    // price is worked out from the quote with its own spread.
    const double closePrice = AdjustClosePrice(secIndex, side, quote, plan.settings.CloseSpread(false), &limit);

    const int lot = GetLotSize(secIndex);
    if (lot < 1) {
        // Nothing can be ordered in lots of nothing; the user sees the security among those that
        // cannot be traded, the reason stays in the log.
        LogWrite(2, kPlanLogName, __LINE__, "no lot size for security '%s' class '%s' firm '%s' client '%s'",
                 secCode.c_str(), RowText(classRow.code).c_str(), firm.c_str(), client.c_str());
        Skip(plan.skipLists.NoTrading, depo);
        return;
    }
    // Some firms keep holdings in lots. A row of 5 with a lot of 10 then means 50 units; all
    // quantities from here on are in units.
    double v = CFrontClient::IsFirmQtyInLots(firm.c_str()) ? u * lot : u;

    // The filter is applied after the conversion into units, because its quantity is compared
    // directly with v.
    if (plan.stockFilter &&
        (secCode != plan.filter->InstrumentCode || !CutToFilter(*plan.filter, plan.fraction, lot, v))) {
        return;
    }

    const std::string classCode = RowText(classRow.code);
    // The host's answer is in lots. For 3 lots of 10 the limit is 30 units. The last argument asks
    // for the buy side when a short is closed.
    double maxQty = std::trunc(GetMaxOrderQty(plan.row, plan.options, plan.settings, firm.c_str(), classCode.c_str(),
                                              secCode.c_str(), client.c_str(), account.c_str(), closePrice, !isLong) *
                               lot);
    double smallLotPrice = 0;
    const int64_t whole = static_cast<int64_t>(std::fabs(v));
    // Odd pieces matter when the position has a part below a lot and no filter limits the plan.
    // For 57 units with a lot of 10, a limit of 50 can grow by 7 to cover the whole position.
    if (!plan.filter && plan.settings.stockMarket.useSpecialLotsClass && whole % lot != 0) {
        maxQty += SmallLotRoom(plan.row, plan.options, plan.settings, firm, client, account, secCode, side, quote, lot,
                               smallLotPrice);
    }
    // The client may not order anything, so the position gets no record; this case is not listed
    // among the skipped ones.
    if (DoubleLessEqPrec(maxQty, 0, 8)) return;

    const double discount = PositionDiscount(plan.clientType, u, depo, secCode, firm, client, classCode);
    // The quantity and the limit are stored side by side and not cut to each other here.
    // CloseWholePosition and QtyForFraction take the smaller of the two when they size an order.
    plan.records.emplace_back(0, hostKind, v, maxQty, quote, closePrice, smallLotPrice, discount, secIndex,
                              classIndex, secCode.c_str(), account.c_str(), client.c_str(), firm.c_str(),
                              plan.mainCurrency, plan.filter ? plan.filter->ClientCode : nullptr);
}

}  // namespace

// ----- the positions of a client

void PlanClientStockPositions(const CVantrel_MarginRow& row, const std::map<int, DEPO_ROW>& depoRows,
                              const CLOSE_RUN_OPTIONS* options, const CLOSING_RUN_SETTINGS& settings,
                              const char* mainCurrency,
                              const PositionRecord* filter, const double* fraction,
                              std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists) {
    const int clientType = row.GetClientType();
    const double leverage = row.GetLeverage();
    // The row marks a missing leverage with a special value, which must not reach the class search
    // as a number.
    const double* suggested = leverage != kMarginNoValue ? &leverage : nullptr;
    const bool stockFilter = filter && filter->Kind == kPositionSecurity;
    const StockPlan plan{row,     options,   settings,   mainCurrency, filter,     fraction,
                         records, skipLists, clientType, suggested,    stockFilter};

    // Rows of all limit kinds may be passed in; each one outside the row's own kind is dropped in
    // PlanStockPosition.
    for (const auto& entry : depoRows) PlanStockPosition(plan, entry.second);
}

// Collects the positions of the row's own limit kind, with no main currency for the records. It
// adds nothing when the stock market is not part of the run.
void CollectStockPositions(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                           const CLOSING_RUN_SETTINGS& settings, const PositionRecord* filter,
                           std::optional<double> fraction, std::vector<PositionRecord>& records,
                           CLOSE_SKIP_LISTS& skipLists) {
    if (!options.StockMarket) return;
    const auto depo = CollectClientDepoAssets(row, row.GetKind());
    PlanClientStockPositions(row, depo, &options, settings, nullptr, filter, fraction ? &*fraction : nullptr, records,
                             skipLists);
}

// ----- the walk up to the target

double GetCloseValue(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule) {
    // The rule chooses the measure, so a value is comparable just with a target and values
    // obtained under the same rule.
    return rule.UpToTargetFundsLevel ? row.GetSpotFundsLevel() : CalcMarginDeficit(row, rule);
}

namespace {

// A currency position in the fractional class below its pair's lot is tried as a position of the
// pair's lot: when the search wants more of it than the position holds but less than a lot, the
// probe's orders go into `working` (`probed`). `probe` is the record tried. False when the search failed.
bool ProbeAtPairLot(CVantrel_MarginRow& row, const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position,
                    const SEC_INFO& secRow, double x, double target, const CLOSE_POS_RULE& rule,
                    const CLOSE_RUN_OPTIONS& options, PlannedValueMemo& memo, std::vector<CLOSE_ORDER>& working,
                    std::unique_ptr<PositionRecord>& probe, bool& probed) {
    probed = false;
    // Every other position is left to the normal path: `probed` stays false and the result is
    // true, as nothing has failed.
    if (position.Kind != kPositionCurrency || !position.InSmallLotClass || position.PairSecIndex < 0 ||
        !DoubleLessPrec(std::fabs(position.Qty), position.QtyLimit, static_cast<uint16_t>(secRow.qtyScale))) {
        return true;
    }
    const int pairLot = GetLotSize(position.PairSecIndex);
    // The probe is a copy of the position with the size of one pair lot and the same sign. It lets
    // the search look beyond what the position itself holds.
    probe = std::make_unique<PositionRecord>(position, Sign(position.Qty) * static_cast<double>(pairLot));
    bool searchFailed = false;
    const int64_t k = CalcQtyByPosition(*probe, x, target, row, rule, options, settings, working, &memo, &searchFailed);
    if (searchFailed) return false;
    // Take a position of 300 and a pair lot of 1000. If the search finds 400, that is below the
    // lot and above the holding, so orders for 400 are tried. If it finds 250, the position itself
    // is enough and no probe order is made.
    if (k < pairLot && std::fabs(position.Qty) < static_cast<double>(k)) {
        CLOSE_ORDER* made = nullptr;
        CLOSE_ORDER* madeSmall = nullptr;
        MakeFxCloseOrder(*probe, static_cast<double>(k), working, &made, &madeSmall);
        probed = made || madeSmall;
    }
    return true;
}

// The orders that close a position whole, judged by the walk: a security by `whole`, a holding as far
// as the host lets the client close it after the orders planned before this one, a currency whole.
// `made` tells whether an order was made; false when the host's calculation failed.
bool PlanWholeClosing(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                      const PositionRecord& position, int64_t whole, const std::vector<CLOSE_ORDER>& earlierOrders,
                      MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& out, bool& made) {
    made = false;
    if (position.Kind == kPositionSecurity) {
        // `whole` has been worked out by CloseWholePosition in the trial. This time the sale is
        // booked in the real money rows.
        made = PlanSecurityOrders(settings, position, whole, moneyRows, out) > 0;
    } else if (position.Kind == kPositionHolding) {
        // The host must count the orders planned before this one, both those handed in and those
        // of this walk. Otherwise it could allow contracts that they already use up.
        std::vector<CLOSE_ORDER> before = earlierOrders;
        before.insert(before.end(), out.begin(), out.end());
        bool maxFailed = false;
        const double most = CalculatePlannedBuySellPcs(
            row, options, settings, position.ClassIndex, position.SecIndex, position.ClosePrice,
            GetPositionCloseSide(position) == kCloseSideSell, before, &maxFailed);
        if (maxFailed) return false;
        // The smaller of the client's free contracts and the host's limit is closed. With 10 free
        // and 7.5 allowed the order is for 7; a negative limit counts as 0.
        const int64_t quantity =
            std::min(ClosableContracts(row, options, settings, position), static_cast<int64_t>(std::max(most, 0.0)));
        made = quantity > 0 && MakeOrderFromHolding(row, position, quantity, out) != nullptr;
    } else {
        CLOSE_ORDER* mainOrder = nullptr;
        CLOSE_ORDER* oddLotOrder = nullptr;
        ClosePositionFraction(settings, position, 1, moneyRows, out, &mainOrder, &oddLotOrder);
        made = mainOrder || oddLotOrder;
    }
    return true;
}

// The orders for the `k` units the search found of the position (of `searched`, the probe at the pair's
// lot when one was tried), a security at most `whole`; the units ordered, 0 when none.
int64_t PlanPartClosing(const CVantrel_MarginRow& row, const CLOSING_RUN_SETTINGS& settings,
                        const PositionRecord& position, const PositionRecord& searched, int64_t k, int64_t whole,
                        MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& out) {
    // The search does not know the limit set by the currency debt, so its result is held to the
    // quantity of the trial.
    if (position.Kind == kPositionSecurity) {
        return PlanSecurityOrders(settings, position, std::min(k, whole), moneyRows, out);
    }
    if (position.Kind == kPositionHolding) return MakeOrderFromHolding(row, position, k, out) ? k : 0;
    CLOSE_ORDER* mainOrder = nullptr;
    CLOSE_ORDER* oddLotOrder = nullptr;
    // Orders come from the record that was searched. When that is the probe, its size and not the
    // smaller holding bounds the amount.
    MakeFxCloseOrder(searched, static_cast<double>(k), out, &mainOrder, &oddLotOrder);
    return mainOrder || oddLotOrder ? std::max<int64_t>(OrderedUnits(mainOrder, oddLotOrder), 1) : 0;
}

}  // namespace

// Walks the records in order and accepts whole positions while the client stays short. Suppose
// closing the first leaves it short, closing all 100 units of the second passes the target, and
// the search finds 40. The first is then closed whole, the second by 40, `stop` points at the
// second, `remainder` holds its other 60, and later records are untouched. False means the host's
// calculation failed. True does not promise that the target was reached, since the positions may
// run out; callers have to value the orders.
bool ClosePositionsUpToTarget(CVantrel_MarginRow& row, double value, const CLOSE_POS_RULE& rule,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                              const std::vector<PositionRecord>& positions,
                              const std::vector<CLOSE_ORDER>& earlierOrders, MONEY_ROW_MAP* moneyRows,
                              std::vector<CLOSE_ORDER>& out, std::vector<PositionRecord>::const_iterator& stop,
                              std::unique_ptr<PositionRecord>& remainder) {
    // Orders of an earlier walk are dropped. Those that must count belong in `earlierOrders`.
    out.clear();
    const bool qualified = IsQualified(row);
    // On this early return `stop` and `remainder` keep what the caller put in them, so they have
    // to be set up before the call.
    if (!IsClosingNeeded(value, qualified, rule)) return true;
    const double target = GetCloseTarget(row, rule);
    // One memo for the walk: the value of the orders planned so far is the one the step before has
    // just calculated, and the search starts from it.
    PlannedValueMemo memo(row, rule, options, settings);
    // After a failure the orders accepted so far stay in `out`, and `stop` is set to the end so
    // that no position looks partly closed.
    auto failed = [&]() {
        stop = positions.end();
        ReportFailedCalculation(settings, row);
        return false;
    };

    // The close value with the orders accepted so far. It must move together with `out`, because
    // every trial is compared with it.
    double x = value;
    std::vector<CLOSE_ORDER> working;
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        const PositionRecord& position = *it;
        if (position.Kind != kPositionSecurity && position.Kind != kPositionCurrency &&
            position.Kind != kPositionHolding) {
            continue;
        }
        // The trial list is built anew for each position, so the trial orders of a rejected one do
        // not linger in the next valuation.
        working = earlierOrders;
        working.insert(working.end(), out.begin(), out.end());
        CLASS_INFO classRow;
        SEC_INFO secRow;
        if (!LoadPositionRows(position, classRow, secRow)) continue;
        std::unique_ptr<PositionRecord> probe;
        int64_t whole = 0;

        bool probed = false;
        // The probe comes before the whole closing: if it puts orders into the trial list, those
        // stand for this position and the whole closing is not added on top.
        if (!ProbeAtPairLot(row, settings, position, secRow, x, target, rule, options, memo, working, probe, probed)) {
            return failed();
        }
        if (!probed) {
            // A record that was tried without making orders is dropped, so that the search below
            // uses the position itself.
            probe.reset();
            if (!CloseWholePosition(row, options, settings, position, classRow, secRow, moneyRows, working, whole)) {
                continue;
            }
        }

        double t = 0;
        if (!memo.Value(working, t)) return failed();
        // Closing this position would not help the client, so it is left alone and the walk goes
        // on from the same value.
        if (!IsBetterCloseValue(t, x, rule)) continue;

        // Even the whole position does not reach the target, so it is closed whole and the next
        // one is taken.
        if (IsClosingNeeded(t, qualified, rule)) {
            bool made = false;
            if (!PlanWholeClosing(row, options, settings, position, whole, earlierOrders, moneyRows, out, made)) {
                return failed();
            }
            // The value moves on only if an order was really made; otherwise the next trial would
            // start from a closing that does not exist.
            if (made) x = t;
            continue;
        }

        // The whole position would pass the target. Its trial orders are taken out again, because
        // the search has to start from the orders that stand without it.
        working = earlierOrders;
        working.insert(working.end(), out.begin(), out.end());
        const PositionRecord& searched = probe ? *probe : position;
        bool searchFailed = false;
        const int64_t k =
            CalcQtyByPosition(searched, x, target, row, rule, options, settings, working, &memo, &searchFailed);
        if (searchFailed) return failed();
        // Less than one unit cannot be ordered; a later position may still close the gap.
        if (k < 1) continue;
        const int64_t ordered = PlanPartClosing(row, settings, position, searched, k, whole, moneyRows, out);
        if (ordered == 0) continue;
        MakeRemainderPosition(position, ordered, remainder);
        stop = it;
        return true;
    }
    // The end marks that no position was partly closed. It says nothing about whether the target
    // was reached.
    stop = positions.end();
    return true;
}

// Adds the orders for as much of the position as may be closed, which for a security can be less
// than all of it. It tells whether an order was made. The money rows are changed for currencies;
// for securities they are read or copied, so the walk can use this as a trial. `quantity` is set
// for securities and holdings and left alone for currencies.
bool CloseWholePosition(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                        const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position,
                        const CLASS_INFO& classRow, const SEC_INFO& secRow, MONEY_ROW_MAP* moneyRows,
                        std::vector<CLOSE_ORDER>& orders, int64_t& quantity) {
    switch (position.Kind) {
        case kPositionSecurity: {
            // The host's limit caps the size: 120 held with a limit of 100 gives 100, and a
            // negative limit gives 0.
            int64_t w = std::min(static_cast<int64_t>(std::fabs(position.Qty)),
                                 static_cast<int64_t>(std::max(position.QtyLimit, 0.0)));
            if (position.IsLong() && moneyRows) {
                // Only a trial: the caller books the sale once the orders stand.
                MONEY_ROW_MAP trial = *moneyRows;
                w = CoverCurrencyDebt(settings, w, position, classRow, secRow, trial);
            } else {
                // This branch takes shorts, and longs for which no money rows were given. In the
                // latter case the client's rows are collected here to learn the funds.
                MONEY_ROW_MAP own;
                if (!moneyRows) {
                    own = CollectClientMoneyAssets(row, row.GetTag(), row.GetKind());
                }
                const MONEY_ROW_MAP& money = moneyRows ? *moneyRows : own;
                const std::string tag = PositionMoneyTag(position, classRow);
                const std::string currency = secRow.TradeCurrency();
                // The sum covers the trade currency under the position's own money tag; money
                // under other tags does not count.
                const double funds = SumMoneyPositions(money, currency.c_str(), tag.c_str());
                // Which currency discount applies depends on whether these funds are a debt or a
                // holding.
                const double currencyDiscount =
                    funds < 0 ? GetCurrencyDiscountShort(position.FirmCode, position.ClientCode, currency.c_str(),
                                                         row.GetKind())
                              : GetCurrencyDiscountLong(position.FirmCode, position.ClientCode, currency.c_str(),
                                                        row.GetKind());
                if (DoubleLess(position.Discount, currencyDiscount)) {
                    const double price = PositionClosePrice(settings, position, secRow, GetPositionCloseSide(position));
                    if (price <= 0) return false;
                    const int lot = secRow.lotSize;
                    if (lot >= 1 &&
                        !IsInSpecialLotsClass(settings.Market(position.MarketCode()), position.InstrumentCode)) {
                        w = RoundQtyToLot(w, lot, true);
                    }
                    // When the security's discount is below the currency's, the closing goes no
                    // further than the funds it is set against. With funds of -4560 and a price of
                    // 50, 91.2 is rounded to 91 units.
                    w = std::min(w, static_cast<int64_t>(UnitsHalfUp(std::fabs(funds) / price)));
                }
            }
            // Set before the test, so the caller also learns a quantity of 0 when no order
            // follows.
            quantity = w;
            if (w < 1) return false;
            CLOSE_ORDER* mainOrder = nullptr;
            CLOSE_ORDER* oddLotOrder = nullptr;
            MakeCloseOrderFromPosition(settings, position, w,
                                       settings.Market(position.MarketCode()).useSpecialLotsClass, orders, &mainOrder,
                                       &oddLotOrder);
            return mainOrder || oddLotOrder;
        }
        case kPositionCurrency: {
            CLOSE_ORDER* mainOrder = nullptr;
            CLOSE_ORDER* oddLotOrder = nullptr;
            ClosePositionFraction(settings, position, 1, moneyRows, orders, &mainOrder, &oddLotOrder);
            return mainOrder || oddLotOrder;
        }
        case kPositionHolding:
            quantity = ClosableContracts(row, options, settings, position);
            return MakeOrderFromHolding(row, position, quantity, orders) != nullptr;
        default: return false;
    }
}

// Returns how many of `quantity` units of a long position need to be sold to cover the debt in its
// trade currency, and books the proceeds. With a position of -10250, a price of 100 and a lot of
// 10, 102.5 becomes 103 and then 110 units, and the balance rises by 11000. The rows are changed,
// so a trial must pass a copy. Without a matching money row, a debt or a usable price the result
// is 0 and nothing is booked.
int64_t CoverCurrencyDebt(const CLOSING_RUN_SETTINGS& settings, int64_t quantity, const PositionRecord& position,
                          const CLASS_INFO& classRow, const SEC_INFO& secRow, MONEY_ROW_MAP& moneyRows) {
    // Buying back a short brings in no money, so its quantity passes unchanged and the rows stay
    // as they are.
    if (!position.IsLong()) return quantity;
    const std::string tag = PositionMoneyTag(position, classRow);
    const std::string currency = secRow.TradeCurrency();
    const auto money = FindMoneyAsset(currency.c_str(), tag.c_str(), moneyRows);
    if (money == moneyRows.end()) return 0;
    const double balance = money->second.Position();
    if (balance >= 0) return 0;
    const double price = PositionClosePrice(settings, position, secRow, kCloseSideSell);
    if (price <= 0) return 0;
    int64_t n = static_cast<int64_t>(UnitsUp(-balance / price));
    if (secRow.lotSize >= 1) n = RoundQtyToLot(n, secRow.lotSize, true);
    // Rounding up to a lot may exceed what was asked, so the cap has to follow it.
    n = std::min(n, quantity);
    if (n < 1) return 0;
    // The next position sold against the same money finds the debt smaller by this sale and sells
    // less.
    money->second.SetCurrentBalance(money->second.GetCurrentBalance() + static_cast<double>(n) * price);
    return n;
}

// Builds the record of what is left of a partly closed position. `out` is emptied first, so null
// means that nothing is left to offer.
void MakeRemainderPosition(const PositionRecord& position, int64_t ordered, std::unique_ptr<PositionRecord>& out) {
    out.reset();
    const double m = static_cast<double>(ordered);
    switch (position.Kind) {
        case kPositionSecurity: {
            // The ordered quantity has no sign, so it is taken off toward zero: 100 less 40 leaves
            // 60, and -100 less 40 leaves -60.
            const double rest = position.Qty - (position.IsLong() ? m : -m);
            if (rest != 0) out = std::make_unique<PositionRecord>(position, rest);
            break;
        }
        case kPositionCurrency: {
            // The ordered units are already amounts of the currency: the pair's lot is in them.
            const double rest = position.Qty - (position.IsLong() ? m : -m);
            const int lot = GetLotSize(position.SecIndex);
            if (lot >= 1 && DoubleGreaterEq(rest, lot)) out = std::make_unique<PositionRecord>(position, rest);
            break;
        }
        case kPositionHolding: {
            const int64_t rest = position.IsLong() ? position.QtyHeld - ordered : position.QtyHeld + ordered;
            if (rest != 0) {
                // Holdings are counted in QtyHeld, so the record is copied and that field
                // replaced; its other fields stay as they were.
                out = std::make_unique<PositionRecord>(position);
                out->QtyHeld = rest;
            }
            break;
        }
        default: break;
    }
}

// Gives the first row in the map's order that matches the currency and the tag. An empty tag
// matches any row, but an empty currency finds nothing, so a booking cannot land in an arbitrary
// currency. Tags are compared without regard to case.
MONEY_ROW_MAP::iterator FindMoneyAsset(const char* currency, const char* tag, MONEY_ROW_MAP& moneyRows) {
    if (!currency || !*currency) return moneyRows.end();
    for (auto it = moneyRows.begin(); it != moneyRows.end(); ++it) {
        if (!SameCurrencyCode(it->second.currency, currency)) continue;
        if (tag && *tag && _stricmp(it->second.GetTag(), tag) != 0) continue;
        return it;
    }
    return moneyRows.end();
}

// Unlike FindMoneyAsset, an empty currency here means all of them, and the amounts are then added
// without conversion. An empty or null tag takes in the rows of every tag.
double SumMoneyPositions(const MONEY_ROW_MAP& moneyRows, const char* currency, const char* tag) {
    double sum = 0;
    for (const auto& entry : moneyRows) {
        if (currency && *currency && !SameCurrencyCode(entry.second.currency, currency)) continue;
        if (tag && *tag && _stricmp(entry.second.GetTag(), tag) != 0) continue;
        sum += entry.second.Position();
    }
    return sum;
}

// ----- a fraction of one position

int64_t QtyForFraction(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, double fraction,
                       int64_t* units) {
    // The result is the quantity in whole lots, while `units` may also hold the odd part below a
    // lot. It is zeroed first so that every early return leaves it at 0.
    if (units) *units = 0;
    SEC_INFO secRow;
    if (!secRow.Load(position.SecIndex, false)) return 0;
    // Security types 3 and 4 are counted in single units whatever lot size their row gives.
    const int lot = secRow.type == 3 || secRow.type == 4 ? 1 : secRow.lotSize;
    if (lot < 1) return 0;
    double r = position.GetQty();
    if (position.Kind != kPositionSecurity) r = position.IsLong() ? UnitsDown(r) : UnitsUp(r);
    // The closable part of a short is taken as of a long: by its size against the limit.
    const double a = std::min(std::fabs(r), position.GetQtyLimit());
    // The fraction is rounded up, so a small fraction of a small position still asks for one unit.
    const int64_t t = static_cast<int64_t>(UnitsUp(a * fraction));
    // A security of the special-lot class may be closed to the last unit, any other up to its
    // whole lots. For 57 units, lot 10 and a fraction of 1, 60 are asked; the special class gives
    // 57 in `units` and 50 as the result, any other 50 in both. With a fraction of 0.5, 29 is
    // raised to 30 in either case.
    const int64_t whole = IsInSpecialLotsClass(settings.Market(position.MarketCode()), position.InstrumentCode)
                              ? static_cast<int64_t>(a)
                              : RoundQtyToLot(static_cast<int64_t>(a), lot, false);
    const int64_t asked = RoundQtyToLot(std::max<int64_t>(t, 0), lot, true);
    const int64_t result = std::min(whole, asked);
    if (units) *units = result;
    return RoundQtyToLot(std::llabs(result), lot, false);
}

// Makes the orders for a fraction of a security or currency position. Both order pointers are
// cleared first, so null on return means no order of that sort. A holding makes no order here; the
// walk handles those through MakeOrderFromHolding.
void ClosePositionFraction(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, double fraction,
                           MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder,
                           CLOSE_ORDER** oddLotOrder) {
    if (mainOrder) *mainOrder = nullptr;
    if (oddLotOrder) *oddLotOrder = nullptr;
    switch (position.Kind) {
        case kPositionSecurity: {
            int64_t units = 0;
            int64_t n = QtyForFraction(settings, position, fraction, &units);
            if (moneyRows) {
                CLASS_INFO classRow;
                SEC_INFO secRow;
                if (!LoadPositionRows(position, classRow, secRow)) return;
                // The debt limits the whole lots, and the odd part is then added back. For 57
                // units with a lot of 10, if the debt needs 30 of the 50, the order is for 37. The
                // booking is made in the caller's rows.
                n = CoverCurrencyDebt(settings, n, position, classRow, secRow, *moneyRows);
                units = n + (secRow.lotSize >= 1 ? units % secRow.lotSize : 0);
            }
            if (units < 1) return;
            MakeCloseOrderFromPosition(settings, position, units,
                                       settings.Market(position.MarketCode()).useSpecialLotsClass, orders, mainOrder,
                                       oddLotOrder);
            break;
        }
        case kPositionCurrency: {
            SEC_INFO secRow;
            if (!secRow.Load(position.SecIndex, false)) return;
            const uint16_t priceDecimals = secRow.priceScale;
            const double r = position.IsLong() ? RoundPrec(position.Qty, priceDecimals)
                                               : CeilPrec(position.Qty, priceDecimals);
            // The size is capped by the limit before the fraction is taken, so half of a position
            // means half of what may be closed.
            const double a = std::min(std::fabs(r), position.QtyLimit);
            const double t = CeilPrec(a * fraction, secRow.qtyScale);
            double quantity = 0;
            if (position.InSmallLotClass) {
                // The small-lot class needs no rounding to lots. The cap keeps the upward rounding
                // of the fraction within the closable amount.
                quantity = std::min(t, a);
            } else {
                if (secRow.lotSize < 1) return;
                // The fraction goes up to a whole lot, but not beyond the whole lots available.
                // For 2500 with a lot of 1000 and a fraction of 0.5, 1250 becomes 2000, and 2000
                // are available. With a fraction of 1, 3000 would be asked and 2000 remain.
                quantity = static_cast<double>(
                    std::min(RoundQtyToLot(static_cast<int64_t>(a), secRow.lotSize, false),
                             RoundQtyToLot(static_cast<int64_t>(t), secRow.lotSize, true)));
            }
            MakeFxCloseOrder(position, quantity, orders, mainOrder, oddLotOrder);
            break;
        }
        default: break;
    }
}
