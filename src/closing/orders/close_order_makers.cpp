/*
 * Turns position records into closing orders, which are appended to a vector the caller owns.
 * MakeCloseOrdersForPosition picks the maker by the record's kind; the maker reads the security
 * and class rows from the host, fills an order, fits its quantity to lots or contracts and appends
 * it if anything is left to send. Results come back as pointers into that vector, so they last
 * until it grows again. RawQty, QtyDecimals and QtyDivisor describe one quantity together and must
 * be changed together. The two tests of a rule's target at the end work on values alone and touch
 * no orders.
 */
#include "closing/orders/close_order_makers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "closing/orders/close_price.h"
#include "closing/orders/closing_run_settings.h"
#include "model/lots.h"
#include "model/margin_row.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/text_utils.h"
#include "framework/support/numbers.h"
#include "records/settings_records.h"

namespace {

struct LoadedRows {
    CLASS_INFO cls;
    SEC_INFO sec;
};

// Lot, scales and class code all come from these two rows, so a failure to read either one stops
// the order.
bool LoadRows(int32_t classIndex, int32_t secIndex, LoadedRows& rows) {
    return rows.cls.Load(classIndex, false) && rows.sec.Load(secIndex, false);
}

int16_t TradeCurrencyDecimals(const SEC_INFO& sec) {
    return CFrontClient::GetCurrencyScale(sec.TradeCurrency().c_str(), -1);
}

// The fields every closing order takes from its position and the host's rows.
CLOSE_ORDER NewOrder(const PositionRecord& position, const LoadedRows& rows) {
    CLOSE_ORDER order(position.MarketCode(), position.LinkIndex);
    order.Price = position.ClosePrice;
    order.PriceDecimals = static_cast<int16_t>(rows.sec.priceScale);
    order.CurrencyDecimals = TradeCurrencyDecimals(rows.sec);
    order.Sell = GetPositionCloseSide(position);
    // The lot becomes the divisor that turns RawQty back into lots: with no quantity decimals,
    // 1200 over a lot of 100 is 12 lots.
    order.QtyDivisor = rows.sec.lotSize;
    order.QtyDecimals = rows.sec.qtyScale;
    order.SetClassCode(RowText(rows.cls.code).c_str());
    order.ClassIndex = position.ClassIndex;
    order.SecIndex = position.SecIndex;
    order.SetClientCode(position.ClientCode);
    order.SetAccount(position.Account);
    order.SetFirmCode(position.FirmCode);
    // SecCode and RawQty are left to the caller. A security position's InstrumentCode is its
    // security code, but a currency position's is a currency, so there the code has to come from
    // the pair's row.
    return order;
}

}  // namespace

bool IsInSpecialLotsClass(const CLOSING_MARKET_SETTINGS& market, const char* secCode) {
    // A null or empty code is answered here, before the host is asked for an index.
    if (!market.useSpecialLotsClass || !secCode || !*secCode) return false;
    return CFrontClient::GetSecIndex(market.specialLotsClassCode.c_str(), secCode) >= 0;
}

CLOSE_ORDER* MakeOrderFromHolding(const CVantrel_MarginRow& row, const PositionRecord& position, int64_t quantity,
                                  std::vector<CLOSE_ORDER>& orders) {
    if (quantity < 1) return nullptr;
    SEC_INFO sec;
    if (!sec.Load(position.SecIndex, false)) return nullptr;
    CLASS_INFO cls;
    // The class is taken from the security's own row, not from position.ClassIndex, so the order's
    // ClassIndex and ClassCode agree with the security that was loaded.
    if (!cls.Load(sec.classIndex, false)) return nullptr;
    CLOSE_ORDER order(kCloseMarketDerivatives, position.LinkIndex);
    // For the other market types the client code stays empty, and the sending code then identifies
    // the client by the account.
    order.SetClientCode(row.GetMarketType() == 1 ? row.GetClientCode() : "");
    order.SetClassCode(RowText(cls.code).c_str());
    order.SetSecCode(RowText(sec.code).c_str());
    order.SetAccount(position.Account);
    order.SetFirmCode(row.GetFirmCode());
    order.Sell = GetPositionCloseSide(position);
    order.Price = position.ClosePrice;
    order.PriceDecimals = static_cast<int16_t>(sec.priceScale);
    order.CurrencyDecimals = CFrontClient::GetCurrencyScale(sec.TradeCurrency().c_str(), -1);
    order.RawQty = quantity;
    // Contracts are counted one by one: with no decimals and a divisor of 1, RawQty is the number
    // of contracts.
    order.QtyDecimals = 0;
    order.QtyDivisor = 1;
    order.ClassIndex = sec.classIndex;
    order.SecIndex = position.SecIndex;
    orders.push_back(order);
    return &orders.back();
}

CLOSE_ORDER* MakeOddLotOrder(const CLOSING_RUN_SETTINGS& settings, const CLOSE_ORDER& order, int64_t units,
                             double price, std::vector<CLOSE_ORDER>& orders) {
    const CLOSING_MARKET_SETTINGS& market = settings.Market(order.MarketCode);
    if (!IsInSpecialLotsClass(market, order.SecCode)) return nullptr;
    if (CFrontClient::IsFirmQtyInLots(order.FirmCode)) return nullptr;
    // Whole lots leave nothing odd: 1200 units with a lot of 100 stop here, while 1237 go on with
    // 37.
    if (order.QtyDivisor < 1 || units % order.QtyDivisor == 0) return nullptr;
    const int classIndex = CFrontClient::GetClassIndex(market.specialLotsClassCode.c_str());
    CLASS_INFO cls;
    if (classIndex < 0 || !cls.Load(classIndex, false)) return nullptr;
    // An index belongs to one class, so the same security code is looked up again in the special
    // class; its row supplies the lot and scales used below.
    const int secIndex = CFrontClient::GetSecIndex(RowText(cls.code).c_str(), order.SecCode);
    SEC_INFO sec;
    if (secIndex < 0 || !sec.Load(secIndex, false)) return nullptr;
    // An odd part smaller than the special class's own lot cannot be sent there: no order of 0 pieces.
    const int64_t raw = RoundQtyToLot(std::llabs(units) % order.QtyDivisor, sec.lotSize, false);
    if (sec.lotSize < 1 || raw <= 0) return nullptr;
    // The copy keeps client, account, firm, side and security code. Everything that depends on the
    // class is then replaced, because a lot or scale left over from the main class would misstate
    // the quantity or price.
    CLOSE_ORDER odd(order);
    odd.RawQty = raw;
    odd.QtyDecimals = sec.qtyScale;
    odd.PriceDecimals = static_cast<int16_t>(sec.priceScale);
    odd.CurrencyDecimals = TradeCurrencyDecimals(sec);
    odd.QtyDivisor = sec.lotSize;
    odd.SetClassCode(RowText(cls.code).c_str());
    odd.ClassIndex = classIndex;
    odd.SecIndex = secIndex;
    odd.Price = price;
    orders.push_back(odd);
    return &orders.back();
}

void MakeCloseOrderFromPosition(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, int64_t quantity,
                                bool oddLots, std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder,
                                CLOSE_ORDER** oddLotOrder) {
    LoadedRows rows;
    if (!LoadRows(position.ClassIndex, position.SecIndex, rows)) return;
    const int32_t lot = rows.sec.lotSize;
    // A lot below 1 would divide by zero below: such a security is never closed.
    if (lot < 1) return;
    CLOSE_ORDER order = NewOrder(position, rows);
    order.SetSecCode(position.InstrumentCode);
    // The sign is dropped because the side already carries the direction, so a short's negative
    // quantity works like a long's.
    const int64_t units = std::llabs(quantity);
    // A negative limit counts as 0 and gives no main order. Example for the next step: 1237 units,
    // a lot of 100 and a limit of 1050 round to 1200, are capped to 1050 and rounded again to
    // 1000.
    const int64_t cap = std::max<int64_t>(0, static_cast<int64_t>(position.QtyLimit));
    // The cap is applied in whole lots too, so that RawQty is what the transaction sends.
    order.RawQty = RoundQtyToLot(std::min(RoundQtyToLot(units, lot, false), cap), lot, false);
    // Room for both possible orders is made first. Without it, appending the odd-lot order could
    // move the vector's storage and leave *mainOrder dangling.
    orders.reserve(orders.size() + 2);
    if (mainOrder) *mainOrder = nullptr;
    // Less than one whole lot gives no main order, but the odd part can still be sent: 37 units
    // with a lot of 100 make just the odd-lot order.
    if (order.RawQty / lot >= 1) {
        orders.push_back(order);
        if (mainOrder) *mainOrder = &orders.back();
    }
    if (!oddLots || position.GetLinkedClientCode() || lot <= 1) return;
    const int64_t odd = units % lot;
    // Main order and odd part together must fit the limit. With 1000 in the main order and 37 odd,
    // a limit of 1050 lets the odd part through and one of 1020 does not.
    if (!DoubleLessEqPrec(static_cast<double>(odd + order.RawQty), position.QtyLimit, 8)) return;
    if (!IsInSpecialLotsClass(settings.Market(position.MarketCode()), position.InstrumentCode)) return;
    // The local order serves as the template, so this works even when no main order was appended.
    CLOSE_ORDER* made = odd == 0 ? nullptr : MakeOddLotOrder(settings, order, units, position.LotPrice, orders);
    if (oddLotOrder) *oddLotOrder = made;
}

void MakeFxCloseOrder(const PositionRecord& position, double quantity, std::vector<CLOSE_ORDER>& orders,
                      CLOSE_ORDER** order, CLOSE_ORDER** smallLotOrder) {
    LoadedRows rows;
    if (!LoadRows(position.ClassIndex, position.SecIndex, rows)) return;
    const int32_t lot = rows.sec.lotSize;
    if (lot < 1) return;
    CLOSE_ORDER made = NewOrder(position, rows);
    made.SetSecCode(RowText(rows.sec.code).c_str());
    const double scale = Pow10(rows.sec.qtyScale);
    // In the small-lot class the quantity keeps its fraction: 12.34 with two quantity decimals
    // becomes a RawQty of 1234.
    if (position.InSmallLotClass) {
        made.RawQty = static_cast<int64_t>(
            RoundToStep(std::min(quantity, position.QtyLimit) * scale, 0, 1, kRoundStepNearest));
    } else {
        // Here the fraction is cut and the rest rounded down to lots before scaling: 2500.7 with a
        // lot of 1000 gives 2000.
        const int64_t lots = RoundQtyToLot(static_cast<int64_t>(quantity), lot, false);
        // A product with a power of ten carries the binary error of the quantity (0.3 x 10 is
        // 2.9999999999999996): whole units are taken with a small tolerance, never below the true value.
        const int64_t cap = static_cast<int64_t>(UnitsDown(position.QtyLimit * scale, kScaledQtyTolerance));
        // The limit is rounded to lots in scaled units, so the smaller of the two values is still
        // whole lots. With two decimals and a lot of 1000, a limit of 1999 is 199900 scaled and
        // becomes 100000, one lot.
        const int64_t wholeCap = RoundQtyToLot(std::max<int64_t>(cap, 0), static_cast<int32_t>(lot * scale), false);
        made.RawQty = std::min(static_cast<int64_t>(static_cast<double>(lots) * scale), wholeCap);
    }
    // Less than one lot makes no order, and the caller's pointers stay as they were, so they
    // should be set to null before the call.
    if (made.RawQty / static_cast<int64_t>(lot * scale) <= 0) return;
    orders.push_back(made);
    CLOSE_ORDER** target = position.InSmallLotClass ? smallLotOrder : order;
    if (target) *target = &orders.back();
}

void MakeCloseOrdersForPosition(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position, double quantity,
                                bool oddLots, std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder,
                                CLOSE_ORDER** oddLotOrder) {
    switch (position.Kind) {
        case kPositionSecurity:
            // The cast drops a fraction of a security quantity; the currency branch passes it on,
            // because a small-lot record can use it.
            MakeCloseOrderFromPosition(settings, position, static_cast<int64_t>(quantity), oddLots, orders, mainOrder,
                                       oddLotOrder);
            break;
        case kPositionCurrency: MakeFxCloseOrder(position, quantity, orders, mainOrder, oddLotOrder); break;
        default: break;
    }
}

void MakeCloseOrdersForPosition(const CLOSING_RUN_SETTINGS& settings, const CVantrel_MarginRow& row,
                                const PositionRecord& position, double quantity, bool oddLots,
                                std::vector<CLOSE_ORDER>& orders, CLOSE_ORDER** mainOrder, CLOSE_ORDER** oddLotOrder) {
    if (position.Kind != kPositionHolding) {
        MakeCloseOrdersForPosition(settings, position, quantity, oddLots, orders, mainOrder, oddLotOrder);
        return;
    }
    CLOSE_ORDER* made = MakeOrderFromHolding(row, position, static_cast<int64_t>(quantity), orders);
    // Written even when no order was made, so a failed holding resets the caller's pointer to
    // null; oddLotOrder is not touched for a holding.
    if (mainOrder) *mainOrder = made;
}

// The meaning of the value depends on the rule: a funds level that must reach a target, or a
// deficit that must fall to 0. Both comparisons are strict, so a client exactly at the target
// needs no closing.
bool IsClosingNeeded(double value, bool qualified, const CLOSE_POS_RULE& rule) {
    if (!rule.UpToTargetFundsLevel) return DoubleGreater(value, 0);
    const double limit = qualified && rule.QualClient != kNotSetValue ? rule.QualClient : rule.Reserve;
    return DoubleLess(value, limit);
}

// Must follow the same direction as IsClosingNeeded, or a search for the best plan would move away
// from the target. Equal values are not better, so a tie keeps the earlier choice if the caller
// replaces on true.
bool IsBetterCloseValue(double a, double b, const CLOSE_POS_RULE& rule) {
    return rule.UpToTargetFundsLevel ? DoubleGreater(a, b) : DoubleLess(a, b);
}
