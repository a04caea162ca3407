/*
 * Sizes an FX order from a currency position and the available funds, repeating the calculation
 * until the commission is covered as well. Each pass turns the amount and funds into a quantity,
 * puts it on the order and asks the order for its commission. A shortfall changes the amount or
 * the funds for the next pass, up to kFxQuantityMaxPasses.
 */
#include <cmath>

#include "rollover/fx/fx_rollover.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/fx_instruments.h"
#include "model/positions.h"
#include "resources/resource.h"
#include "rollover/common/fx_prices.h"
#include "rollover/fx/fx_quantity.h"

// True can also mean a quantity of 0, when there is less than one unit to trade, so callers must
// check the order's quantity. False leaves the quantity at 0 and a reason in the message.
bool SetFxOrderQuantity(const CVantrel_MoneyAsset& row, bool quote, int secIndex, double position, double available,
                        bool roundUp, double* commission, std::string& message, CVantrel_MoveOrder& order,
                        int* passes) {
    if (commission) *commission = 0;
    if (passes) *passes = 0;
    SEC_INFO security;
    double rate = 0;
    int lot = 1;
    int16_t decimals = 0;
    const bool loaded = security.Load(secIndex, false);
    GetFxConversionParams(row, secIndex, quote, &rate, &lot, &decimals);
    if (!loaded || DoubleEqual(rate, 0)) {
        // Sized at a rate of 1 the order would trade the currencies as if they were at par.
        AppendReason(message, FormatResText(IDS_FX_NO_BASE_PRICE, loaded ? RowText(security.code).c_str() : ""));
        order.SetQuantity(0, true);
        return false;
    }
    const bool roubleCurrency = IsRoubleCode(row.currency);
    const bool roubleQuote = IsRoubleCode(GetFxQuoteCurrency(secIndex, security).c_str());
    const bool commissionMatters = roubleCurrency || roubleQuote;

    auto tooLarge = [&]() {
        AppendReason(message, LoadResString(IDS_FX_POSITION_TOO_LARGE));
        order.SetQuantity(0, true);
        return false;
    };
    // A position whose quantity does not fit is too large even where the funds would cap the order: the
    // cap would roll over a part of a position that is no real one.
    if (CalcFxQuantity(position, quote, 0, lot, roundUp, decimals, rate, nullptr).raw == kFxQuantityTooLarge) {
        return tooLarge();
    }
    double amount = position, funds = available, previous = position, c = 0;
    for (int pass = 1;; ++pass) {
        if (passes) *passes = pass;
        FX_QUANTITY cap;
        const FX_QUANTITY quantity = CalcFxQuantity(amount, quote, funds, lot, roundUp, decimals, rate, &cap);
        if (quantity.raw == kFxQuantityTooLarge) return tooLarge();
        if (quantity.raw < 1) {
            order.SetQuantity(0, true);
            return true;
        }
        // The commission is worked out by the order itself, so the side and quantity of this pass
        // must be on it first.
        order.SetSell(!quote);
        if (!order.SetQuantity(static_cast<double>(quantity.raw), true)) return tooLarge();
        order.SetSettleCode(GetSettleCode(secIndex).c_str());
        c = order.CalcCommission(0);
        if (!commissionMatters || DoubleLessEq(c, 0)) break;

        const double n = ScaledValue(quantity);
        // Once the quantity reaches the cap, a larger amount could not raise it, so the rouble
        // branch stops even with a shortfall.
        const bool capped = !DoubleLess(static_cast<double>(lot) * static_cast<double>(quantity.raw),
                                        static_cast<double>(cap.raw));
        if (roubleCurrency) {
            const double v = quote ? position - c + n * lot * rate : position - c + n * lot;
            if (!DoubleLess(v, 0) || capped) break;
            // With position -1000, commission 5 and n * lot = 1000 outside quote mode, v is -5 and
            // the next pass sizes -1005.
            amount = position - std::max(-v, c);
        } else {
            const double v = quote ? available - c - n * lot : available - c - n * lot / rate;
            if (!DoubleLess(v, 0)) break;
            // With 1000 available, commission 3 and a cost of 1000, v is -3 and the next pass may
            // spend 997.
            funds = available - std::max(-v, c);
        }
        // An unchanged amount could size the same order again, so it moves by one step: lot 1000,
        // rate 90 and 2 decimals give 900.
        if (DoubleEqual(amount, previous)) amount -= lot * rate / Pow10(decimals);
        previous = amount;
        // The loop has no condition of its own; this bounds it.
        if (pass == kFxQuantityMaxPasses) {
            AppendReason(message, FormatResText(IDS_FX_COMMISSION_NOT_COVERED, kFxQuantityMaxPasses));
            order.SetQuantity(0, true);
            return false;
        }
    }
    if (commission && roubleQuote) *commission = c;
    return true;
}
