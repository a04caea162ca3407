/*
 * Works out what a planned trade does to a client's value and margins, and the reverse: which
 * change brings the free value to a target. Apply recomputes m_v, m_a and m_b for a change x;
 * Solve divides the distance from GetFree() to the target by the effect of one unit, checks the
 * result, passes it to Apply and returns it. The position and prices must be set beforehand. No
 * Apply here writes m_p, so a second change counts from the same position unless the caller moves
 * it. A Solve that fails throws before Apply, leaving the values as they were.
 */
#include "model/calculators.h"

#include <algorithm>
#include <cmath>

#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "resources/resource.h"

namespace {

// The largest change that still fits a 64-bit integer once rounded.
constexpr double kLargestChange = 9.2e18;

// True only when the position passes through zero to the other side. From -5, a change of 8
// crosses, while 5 merely closes the position and does not.
bool Crosses(double p, double x) {
    return (DoubleLess(p, 0) && DoubleGreater(p + x, 0)) || (DoubleGreater(p, 0) && DoubleLess(p + x, 0));
}

// A price or rate by which a solve divides.
void RequireDivisor(double value) {
    // The finiteness test also stops NaN and infinite prices, which would otherwise spread through
    // the division unnoticed.
    if (DoubleEqual(value, 0) || !std::isfinite(value)) throw invalid_calc_exception(IDS_CALC_ZERO_PRICE);
}

// The change a solve found, before it is rounded and applied.
void RequireChange(double x) {
    // Catches what the divisor checks let through: a long rate of 1 makes 1 - dL zero, and the
    // quotient is then infinite or NaN. It must run before RoundHalfAway, whose cast is undefined
    // for values that do not fit.
    if (!std::isfinite(x) || std::fabs(x) >= kLargestChange) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
}

bool IsInfinite(double value) { return CFrontClient::IsInfiniteValue(value) != 0; }

}  // namespace

invalid_calc_exception::invalid_calc_exception(int stringId) : m_text(LoadResString(stringId)) {}

void BaseCalculator::SetValues(double v, double a, double b) {
    m_v = v;
    m_a = a;
    m_b = b;
}

// Moves a margin m from position p to p + x. A trade through zero gives back the whole margin of
// the old side and charges only the remainder at the new side's rate. With p = -10, x = 15, price
// 100, dL 0.2, dS 0.3 and m = 300, the short's 300 goes and 5 * 100 * 0.2 comes, leaving 100. With
// longsFree the long side carries no margin.
double CalcMarginAfterChange(double m, double p, double x, double price, double dL, double dS, bool longsFree) {
    const double after = std::fabs(p + x);
    if (DoubleLess(p, 0) && DoubleGreater(p + x, 0)) {
        double result = m - std::fabs(p) * price * dS;
        if (!longsFree) result += after * price * dL;
        return result;
    }
    if (DoubleGreater(p, 0) && DoubleLess(p + x, 0)) {
        double result = m;
        if (!longsFree) result -= p * price * dL;
        return result + std::fabs(std::fabs(x) - std::fabs(p)) * price * dS;
    }
    // Zero belongs to the side the trade touches: closing a long exactly still uses dL, while
    // opening a short from zero or closing one exactly uses dS.
    const bool longSide = DoubleGreaterEq(p, 0) && DoubleGreaterEq(p + x, 0);
    if (longSide && longsFree) return m;
    const double delta = std::fabs(x) * price * (longSide ? dL : dS);
    if (std::fabs(x) <= std::fabs(p) && after < std::fabs(p)) return m - delta;
    // A reduction has already returned, so a short, whose p is below any `after`, can only have
    // grown here or stayed the same.
    if (p < after) return m + delta;
    return m;
}

// The cast drops the fraction, so half is first added away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int64_t RoundHalfAway(double x) { return static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5); }

// The bounds may come in either order, and both count as inside.
bool IsBetween(double a, double b, double c) {
    return DoubleGreaterEq(a, std::min(b, c)) && DoubleLessEq(a, std::max(b, c));
}

int Sign(double x) {
    if (x == 0) return 0;
    return x > 0 ? 1 : -1;  // a NaN counts as below zero
}

// ----- MarginalCalculator

void MarginalCalculator::Init(int mode, double v, double a, double b, double initialLong, double minimalLong,
                              double initialShort, double minimalShort, int32_t flags) {
    // Only these values, the mode, the rates and the flags are set; m_p, m_price and m_money keep
    // what they had.
    SetValues(v, a, b);
    m_mode = mode;
    m_initialLong = initialLong;
    m_minimalLong = minimalLong;
    m_initialShort = initialShort;
    m_minimalShort = minimalShort;
    m_flags = flags;
}

bool MarginalCalculator::LongsFree() const {
    return !m_money && DoubleEqual(m_initialLong, 1.0) && IsInfinite(m_initialShort);
}

void MarginalCalculator::Apply(double x) {
    if (DoubleEqual(x, 0)) return;
    const bool longsFree = LongsFree();
    const double p = m_p;
    // The minimal rates feed m_b in both modes; the branches below differ only in m_a and m_v.
    const double b = CalcMarginAfterChange(m_b, p, x, m_price, m_minimalLong, m_minimalShort, longsFree);
    double a = m_a;
    double v = m_v;
    if (m_mode == kDepositMode) {
        a = CalcMarginAfterChange(m_a, p, x, m_price, m_initialLong, m_initialShort, longsFree);
        v = m_v + m_price * x;
        // With free longs only the short part of the trade moves m_v. Selling 15 from a long of 10
        // at price 100 lowers it by 500, not 1500, and a trade that stays long leaves it alone.
        if (longsFree) {
            if (DoubleLess(p, 0) && DoubleGreater(p + x, 0)) {
                v = m_v + m_price * std::fabs(p);
            } else if (DoubleGreater(p, 0) && DoubleLess(p + x, 0)) {
                v = m_v - m_price * (std::fabs(x) - p);
            } else if (DoubleGreaterEq(p, 0) && DoubleGreaterEq(p + x, 0)) {
                v = m_v;
            }
        }
    } else if (!longsFree) {
        const double dOld = p > 0 ? m_initialLong : m_initialShort;
        const double dNew = p + x > 0 ? m_initialLong : m_initialShort;
        if (Crosses(p, x)) {
            a = m_a - std::fabs(p) * m_price * dOld + std::fabs(std::fabs(x) - std::fabs(p)) * m_price * dNew;
        } else {
            // At exactly zero the old side decides the rate. Closing a long of 10 at price 100 and
            // rate 0.2 thus takes 200 off m_a; testing p + x alone would pick the short rate.
            const double w = DoubleEqual(p + x, 0) ? p : p + x;
            const double d = w > 0 ? m_initialLong : m_initialShort;
            a = m_a + Sign(std::fabs(p + x) - std::fabs(p)) * std::fabs(x) * m_price * d;
        }
    } else {
        // Ending short sets m_a to the short rate itself, which LongsFree has found to be
        // infinite, instead of adding a product to the old margin.
        a = p + x < 0 ? m_initialShort
                      : CalcMarginAfterChange(m_a, p, x, m_price, m_initialLong, m_initialShort, true);
        // Here m_v moves only with the long part, against the trade: selling 15 from a long of 10
        // at price 100 raises it by 1000, and buying 15 on a short of 10 lowers it by 500.
        if (DoubleGreater(p, 0)) {
            v = DoubleGreater(x, -p) ? m_v - m_price * x : m_v + m_price * p;
        } else {
            v = DoubleGreater(x, -p) ? m_v - m_price * (p + x) : m_v;
        }
    }
    m_v = v;
    m_a = a;
    m_b = b;
}

double MarginalCalculator::Solve(double target) {
    const double f = GetFree();
    // Tested before the price, so a zero price is no error when nothing has to change.
    if (DoubleEqual(target, f)) return 0;
    RequireDivisor(m_price);
    const bool k = DoubleEqual(m_initialLong, 1.0) && IsInfinite(m_initialShort);
    const double dL = m_initialLong;
    const double dS = m_initialShort;
    const double price = m_price;
    const double t = target - f;
    const double p = m_p;
    double x = 0;
    if (m_mode == kDepositMode && !k) {
        if (DoubleEqual(p, 0)) {
            x = DoubleGreater(target, f) ? t / (1 - dL) / price : t / (1 + dS) / price;
        } else if (p > 0) {
            x = t / price / (1 - dL);
            // The first quotient assumes the position stays long. If it sells more than is held,
            // the equation is solved again with the long margin released and the short margin
            // charged. With p = 10, price 100, rates 0.2 and 0.3 and t = -2100, the first x is
            // -26.25 and the second is (-21 - 5) / 1.3 = -20.
            if (DoubleLess(target, f) && std::fabs(x) > std::fabs(p)) x = (t / price - p * (dL + dS)) / (1 + dS);
        } else {
            x = t / price / (1 + dS);
            if (DoubleGreater(target, f) && std::fabs(x) > std::fabs(p)) x = (t / price + p * (dL + dS)) / (1 - dL);
        }
    } else if (m_mode == kDepositMode) {
        if (DoubleLess(target, f)) {
            x = t / price / (1 + dS);
            // Selling a free long does not move the values, so the whole holding goes first and
            // the computed amount comes on top.
            if (DoubleGreater(p, 0)) x -= p;
        } else if (DoubleGreaterEq(p, 0)) {
            throw invalid_calc_exception(IDS_UNALLOWABLE_SHORTS);
        } else {
            x = t / price / (1 + dS);
            if (std::fabs(p) < std::fabs(x)) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
        }
    } else if (DoubleGreaterEq(p, 0)) {
        // In this mode a trade changes only the margin, so raising the free value means selling:
        // at price 100 and rate 0.2, t = 100 gives x = -5. A zero rate is replaced by 1 to keep
        // the division defined, and selling more than is held is refused.
        const double d = DoubleEqual(dL, 0) ? 1 : dL;
        x = t / (-d) / price;
        if (p < -x) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
    } else {
        if (k || (m_flags & 0x18) == 8) throw invalid_calc_exception(IDS_UNALLOWABLE_SHORTS);
        const double d = DoubleEqual(dS, 0) ? 1 : dS;
        x = t / d / price;
        if (std::fabs(p) < x) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
    }
    RequireChange(x);
    // The rounded change is the one applied and returned, so the free value may miss the target by
    // up to half a unit's effect.
    const double change = static_cast<double>(RoundHalfAway(x));
    Apply(change);
    return change;
}

// ----- MoneyMarginalCalculator

void MoneyMarginalCalculator::Apply(double x) {
    if (!DoubleEqual(x, 0)) m_v += x * m_price;
}

// Only m_v moves, by the price for each unit, so a single division is enough: from 300 to 500 at
// price 2 gives 100. Unlike the other solves, the amount is not rounded to a whole number.
double MoneyMarginalCalculator::Solve(double target) {
    RequireDivisor(m_price);
    const double x = (target - GetFree()) / m_price;
    RequireChange(x);
    Apply(x);
    return x;
}

// ----- CurrencyBuySellCalculator

CurrencyBuySellCalculator::CurrencyBuySellCalculator(double p, double v, double a, double b, double tradePrice,
                                                     double valuationRate, double initialLong, double minimalLong,
                                                     double initialShort, double minimalShort)
    : m_tradePrice(tradePrice),
      m_valuationRate(valuationRate),
      m_initialLong(initialLong),
      m_minimalLong(minimalLong),
      m_initialShort(initialShort),
      m_minimalShort(minimalShort) {
    SetValues(v, a, b);
    SetPosition(p);
}

void CurrencyBuySellCalculator::Apply(double x) {
    if (DoubleEqual(x, 0)) return;
    const double u = m_valuationRate;
    const double p = m_p;
    // The amount is paid for at the trade price but valued at the valuation rate: buying 100 at 91
    // with a valuation of 90 lowers m_v by 100. The margins below use the valuation rate alone.
    const double v = m_v + x * (u - m_tradePrice);
    double a = m_a;
    double b = m_b;
    if (Crosses(p, x)) {
        const bool wasLong = p > 0;
        const double aOld = wasLong ? m_initialLong : m_initialShort;
        const double aNew = wasLong ? m_initialShort : m_initialLong;
        const double mOld = wasLong ? m_minimalLong : m_minimalShort;
        const double mNew = wasLong ? m_minimalShort : m_minimalLong;
        const double rest = std::fabs(std::fabs(x) - std::fabs(p));
        a = m_a - std::fabs(p) * u * aOld + rest * u * aNew;
        b = m_b - std::fabs(p) * u * mOld + rest * u * mNew;
    } else {
        const int s = Sign(std::fabs(p + x) - std::fabs(p));
        // A position closed exactly to zero gives back what its own side carried.
        const double w = DoubleEqual(p + x, 0) ? p : p + x;
        const bool shortSide = Sign(w) < 0;
        a = m_a + s * std::fabs(x) * u * (shortSide ? m_initialShort : m_initialLong);
        b = m_b + s * std::fabs(x) * u * (shortSide ? m_minimalShort : m_minimalLong);
    }
    m_v = v;
    m_a = a;
    m_b = b;
}

double CurrencyBuySellCalculator::Solve(double target) {
    const double f = GetFree();
    if (DoubleEqual(target, f)) return 0;
    RequireDivisor(m_tradePrice);
    RequireDivisor(m_valuationRate);
    const double t = target - f;
    const double u = m_valuationRate;
    const double c = m_tradePrice;
    const double dL = m_initialLong;
    const double dS = m_initialShort;
    const double p = m_p;
    // The effect of one bought unit on the free value, d1 while the position is long and d2 while
    // it is short. Either may be negative, since the trade price can exceed the valuation rate.
    const double d1 = u * (1 - dL) - c;
    const double d2 = u * (1 + dS) - c;
    double x = 0;
    if (DoubleGreaterEq(p, 0)) {
        if (DoubleEqual(d1, 0)) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
        x = t / d1;
        if (DoubleGreater(-x, p)) {
            if (DoubleEqual(d2, 0)) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
            x = (t - p * u * (dL + dS)) / d2;
            // The second solution must really cross zero. With u = 90, c = 91, rates 0.1 and 0.2
            // and p = 10, d1 is -10 and d2 is 17; t = 200 first gives -20, then (200 - 270) / 17,
            // about -4.1, which does not leave the long side, so no change reaches the target.
            if (DoubleGreater(x, -std::fabs(p))) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
        }
    } else {
        if (DoubleEqual(d2, 0)) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
        x = t / d2;
        if (DoubleGreater(x, std::fabs(p))) {
            if (DoubleEqual(d1, 0)) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
            // The mirror of the long case: p is negative, so the added term again reduces t by the
            // margins exchanged at zero.
            x = (t + p * u * (dL + dS)) / d1;
            if (DoubleLess(x, std::fabs(p))) throw invalid_calc_exception(IDS_PLANNED_NOT_CALCULATED);
        }
    }
    RequireChange(x);
    const double change = static_cast<double>(RoundHalfAway(x));
    Apply(change);
    return change;
}
