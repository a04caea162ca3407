/*
 * Works out the price and side of a closing order and the money weight of one lot of a position.
 * ChooseClosePrice reads the exchange's limit, picks a raw price by mode, converts price and limit
 * from percent of face value to money if asked, and hands both to AdjustClosePrice, which applies
 * spread, price step and limit in that order. CalcPositionLotValue takes the same last steps from
 * the record's stored quote instead of a fresh one. Nothing is cached between calls: parameters
 * are read from the host each time.
 */
#include "closing/orders/close_price.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "closing/orders/closing_run_settings.h"
#include "closing/orders/position_record.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/fx_instruments.h"

namespace {

constexpr int kTypeBondPercent = 2;
constexpr int kTypeFutures = 3;
constexpr int kTypeOption = 4;

// The output is written only on success, so a caller's default or earlier price survives a failed
// read.
bool ReadParam(int secIndex, const char* name, double& value) {
    double read = 0;
    if (!CFrontClient::GetSecParamEx(secIndex, name, 0, &read)) return false;
    value = read;
    return true;
}

// A closing sell meets the buyers' bid and is bounded from below; a closing buy meets the offer
// and is bounded from above. The three names must stay on matching sides.
const char* QuoteName(int side) { return side == kCloseSideSell ? "BID" : "OFFER"; }
const char* DepthName(int side) { return side == kCloseSideSell ? "BIDDEPTH" : "OFFERDEPTH"; }
const char* LimitName(int side) { return side == kCloseSideSell ? "PRICEMIN" : "PRICEMAX"; }

CLOSE_PRICE_LIMIT SideLimit(int secIndex, int side) {
    CLOSE_PRICE_LIMIT limit;
    limit.present = ReadParam(secIndex, LimitName(side), limit.value);
    if (!limit.present) limit.value = 0;
    return limit;
}

// The side's quote when the host has it and it is not 0, else the fall-backs in order.
bool QuoteOrLast(int secIndex, int side, const char* lastResort, double& price) {
    // A parameter that reads as 0 counts as missing: with a bid of 0 and a last price of 101.5,
    // the result is 101.5. The price is left untouched when all three fail.
    for (const char* name : {QuoteName(side), "LAST", lastResort}) {
        double value = 0;
        if (ReadParam(secIndex, name, value) && !DoubleEqual(value, 0)) {
            price = value;
            return true;
        }
    }
    return false;
}

// A product of a price or step with a power of ten that must be a whole number of price units: the
// double may fall just short of it (0.0003 x 10000 = 2.9999999999999996), so it is rounded, not cut.
int64_t ClosePriceWholeUnits(double value) { return static_cast<int64_t>(std::llround(value)); }

// A bond quoted in percent of its face value: the money one piece costs at a quote, with the cross rate
// from the face currency into the trade currency.
double PercentOfFaceToMoney(int secIndex, double rate, double percent) {
    // At 98.5 percent, a face value of 1000, a rate of 1 and accrued interest of 12, one piece
    // costs 98.5 / 100 * 1000 + 12 = 997.
    return percent / 100 * rate * GetFaceValue(secIndex) + GetAccruedInt(secIndex);
}

// The quote and the exchange's limit of such a bond both come in percent: a limit is compared with the
// price only once both are money.
void ConvertPercentOfFace(int secIndex, double rate, double& price, CLOSE_PRICE_LIMIT& limit) {
    price = PercentOfFaceToMoney(secIndex, rate, price);
    if (limit.present) limit.value = PercentOfFaceToMoney(secIndex, rate, limit.value);
}

}  // namespace

CLOSE_PRICE_LIMIT GetClosePriceLimit(int secIndex, int side, int secType) {
    const int type = secType != 0 ? secType : GetSecType(secIndex);
    if (type != kTypeFutures && type != kTypeOption) return SideLimit(secIndex, side);
    double high = 0, low = 0;
    const bool hasHigh = ReadParam(secIndex, "PRICEMAX", high);
    const bool hasLow = ReadParam(secIndex, "PRICEMIN", low);
    // With just one of the two limits readable, the range cannot be judged, so the side's own
    // limit is taken as it is, if it is there.
    if (!hasHigh || !hasLow) return SideLimit(secIndex, side);
    const CLOSE_PRICE_LIMIT none;
    if (DoubleEqual(high, 0) && DoubleEqual(low, 0)) return none;
    if (DoubleGreater(low, high)) return none;
    double theoretical = 0;
    // A theoretical price that cannot be read does not discard the limits; only one that was read
    // and lies outside them does.
    if (type == kTypeOption && ReadParam(secIndex, "THEORPRICE", theoretical) &&
        (DoubleLess(theoretical, low) || DoubleGreater(theoretical, high))) {
        return none;
    }
    CLOSE_PRICE_LIMIT limit;
    limit.present = true;
    limit.value = side == kCloseSideSell ? low : high;
    return limit;
}

double AdjustClosePrice(int secIndex, int side, double price, double spread, const CLOSE_PRICE_LIMIT* limit) {
    const bool sell = side == kCloseSideSell;
    if (!DoubleEqual(price, 0)) {
        // The spread makes the order more willing to trade: at 100 with a spread of 0.01, a sell
        // asks 99 and a buy offers 101.
        price = sell ? price - price * spread : price + price * spread;
        const double step = GetSecPriceStep(secIndex);
        if (step > 0) {
            // The step test runs on integers, since a remainder of doubles would be unreliable.
            // For 100.37 with a step of 0.05 and two decimals, units are 10037 and stepUnits 5: a
            // buy goes to 10042 and down to 10040, giving 100.40; a sell goes to 10035, giving
            // 100.35.
            const int64_t scale = static_cast<int64_t>(Pow10(GetSecScale(secIndex)));
            int64_t units = ClosePriceWholeUnits(price * static_cast<double>(scale));
            const int64_t stepUnits = ClosePriceWholeUnits(step * static_cast<double>(scale));
            // A step of one unit needs no alignment, and a step that rounds to 0 units must not
            // reach the remainder, which would divide by zero.
            if (stepUnits > 1 && units % stepUnits > 0) {
                // A buy goes up to the next step, a sell down to the one below.
                if (!sell) units += stepUnits;
                units -= units % stepUnits;
            }
            price = static_cast<double>(units) / static_cast<double>(scale);
        }
    }
    // The limit comes last and so overrides spread and step. A price of 0 skips the steps above,
    // yet a sell with a limit of 95 still leaves here at 95.
    if (limit && limit->present) {
        if (sell && limit->value > price) price = limit->value;
        if (!sell && limit->value < price) price = limit->value;
    }
    return price;
}

bool ChooseClosePrice(int secIndex, int secType, int side, int mode, bool limitAsFallback, bool theoreticalFirst,
                      bool percentOfFace, double spread, double& price, CLOSE_PRICE_LIMIT* limit) {
    CLOSE_PRICE_LIMIT ownLimit;
    // One reference serves both cases, so later changes to the limit, such as the conversion to
    // money, also reach a caller who asked for it.
    CLOSE_PRICE_LIMIT& used = limit ? *limit : ownLimit;
    used = GetClosePriceLimit(secIndex, side, secType);
    const bool sell = side == kCloseSideSell;
    switch (mode) {
        case kClosePriceBestQuote: {
            bool chosen = false;
            if (secType == kTypeFutures || secType == kTypeOption) {
                double depth = 0, quote = 0;
                // For futures and options the depth tells whether the side has a quote, so the
                // quote's own value is not tested; other types have to show a quote above 0.
                if (ReadParam(secIndex, DepthName(side), depth) && depth > 0) {
                    if (ReadParam(secIndex, QuoteName(side), quote)) {
                        price = quote;
                        chosen = true;
                    }
                } else if (secType == kTypeOption && limitAsFallback && theoreticalFirst) {
                    double theoretical = 0;
                    if (ReadParam(secIndex, "THEORPRICE", theoretical)) {
                        const bool inside = !used.present || (sell ? DoubleGreaterEq(theoretical, used.value)
                                                                   : DoubleLessEq(theoretical, used.value));
                        if (inside) {
                            price = theoretical;
                            // The theoretical price is used as it stands, without moving it
                            // further by the spread; the same holds for the limit below.
                            spread = 0;
                            chosen = true;
                        }
                    }
                }
            } else {
                double quote = 0;
                if (ReadParam(secIndex, QuoteName(side), quote) && quote > 0) {
                    price = quote;
                    chosen = true;
                }
            }
            if (!chosen && limitAsFallback && used.present) {
                price = used.value;
                spread = 0;
                chosen = true;
            }
            if (!chosen) return false;
            break;
        }
        case kClosePriceQuoteOrPrev:
            if (!QuoteOrLast(secIndex, side, "PREVPRICE", price)) return false;
            break;
        case kClosePriceQuoteOrClose:
            if (!QuoteOrLast(secIndex, side, "CLPRICE", price)) return false;
            break;
        // Any other mode keeps the price passed in, which still goes through conversion, spread,
        // step and limit.
        default:
            break;
    }
    if (percentOfFace) {
        HOST_SEC_ROW row;
        memset(&row, 0, sizeof row);
        // A rate of 1 stays in force when the security's row cannot be read. An empty second
        // currency means the trade is in the face currency.
        double rate = 1;
        if (CFrontClient::GetSecInfo(secIndex, &row)) {
            const char* trade = row.secondCurrency[0] ? row.secondCurrency : row.faceCurrency;
            rate = CFrontClient::GetCrossRate(row.faceCurrency, trade);
        }
        // Must come before the adjustment: step and spread apply to the money price, and a limit
        // still in percent would be compared with money.
        ConvertPercentOfFace(secIndex, rate, price, used);
    }
    price = AdjustClosePrice(secIndex, side, price, spread, &used);
    return true;
}

double ChooseClosePriceOrZero(int secIndex, int secType, int side, int mode, bool limitAsFallback,
                              bool theoreticalFirst, bool percentOfFace, double spread, double price) {
    // The price is a by-value parameter, so a value written during a failed choice stays in this
    // copy and the caller gets 0.
    return ChooseClosePrice(secIndex, secType, side, mode, limitAsFallback, theoreticalFirst, percentOfFace, spread,
                            price)
               ? price
               : 0;
}

int GetPositionCloseSide(const PositionRecord& position) {
    switch (position.Kind) {
        case kPositionSecurity:
        case kPositionHolding: return position.IsLong() ? kCloseSideSell : kCloseSideBuy;
        case kPositionCurrency: {
            SEC_INFO sec;
            sec.Load(position.SecIndex, false);
            // In a USD/JPY pair, a long in USD sells the pair, while a long in JPY buys it,
            // because buying the pair gives JPY away.
            if (SameCurrencyCode(position.InstrumentCode, GetFxBaseCurrency(position.SecIndex, sec).c_str())) {
                return position.IsLong() ? kCloseSideSell : kCloseSideBuy;
            }
            if (SameCurrencyCode(position.InstrumentCode, GetFxQuoteCurrency(position.SecIndex, sec).c_str())) {
                return position.IsLong() ? kCloseSideBuy : kCloseSideSell;
            }
            return kCloseSideBuy;
        }
        default: return kCloseSideBuy;
    }
}

double CalcPositionLotValue(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position) {
    const int side = GetPositionCloseSide(position);
    switch (position.Kind) {
        case kPositionSecurity: {
            SEC_INFO sec;
            if (!sec.Load(position.SecIndex, false)) return 0;
            double price = position.QuotePrice;
            CLOSE_PRICE_LIMIT limit = GetClosePriceLimit(position.SecIndex, side, 0);
            if (sec.type == kTypeBondPercent) {
                // Price is a local copy, so the record keeps its quote in percent while the weight
                // is worked out in money.
                ConvertPercentOfFace(position.SecIndex,
                                     CFrontClient::GetCrossRate(sec.faceCurrency, sec.TradeCurrency().c_str()), price,
                                     limit);
            }
            price = AdjustClosePrice(position.SecIndex, side, price, settings.CloseSpread(false), &limit);
            // At an adjusted price of 250, a lot of 10 and a discount of 0.8, one lot weighs 2000.
            return price * sec.lotSize * position.Discount;
        }
        case kPositionCurrency: {
            // PairSecIndex decides two things for a small-lot record: 0 or more values it by that
            // pair's row and limits, below -1 it keeps its own security but takes the small-lot
            // spread, and -1 means own security with the ordinary spread.
            const bool usePair = position.InSmallLotClass && position.PairSecIndex >= 0;
            const int secIndex = usePair ? position.PairSecIndex : position.SecIndex;
            SEC_INFO sec;
            if (!sec.Load(secIndex, false)) return 0;
            const CLOSE_PRICE_LIMIT limit = GetClosePriceLimit(secIndex, side, 0);
            const bool smallSpread = position.InSmallLotClass && position.PairSecIndex < -1;
            const double price =
                AdjustClosePrice(secIndex, side, position.QuotePrice, settings.CloseSpread(smallSpread), &limit);
            return price * sec.lotSize * position.Discount;
        }
        // A holding's LotPrice is already the value of one contract, so no spread, step or lot
        // size is applied.
        case kPositionHolding: return position.LotPrice * position.Discount;
        default: return 0;
    }
}
