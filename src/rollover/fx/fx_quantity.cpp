#include "rollover/fx/fx_quantity.h"

#include <cmath>

#include "framework/support/numbers.h"
#include "model/lots.h"

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

// A whole number of raw units; 2^63 or more saturates. Not a number counts as too large.
int64_t FxQuantityWholeUnits(double units) {
    if (!(units < kTwoTo63)) return kFxQuantityTooLarge;
    if (units < -kTwoTo63) return INT64_MIN;
    return static_cast<int64_t>(units);
}

}  // namespace

double ScaledValue(const FX_QUANTITY& quantity) {
    return static_cast<double>(quantity.raw) / Pow10(quantity.decimals);
}

FX_QUANTITY CalcFxQuantity(double amount, bool quote, double available, int lot, bool roundUp, int16_t decimals,
                           double rate, FX_QUANTITY* cap) {
    const uint16_t places = static_cast<uint16_t>(decimals < 0 ? 0 : decimals);
    const double scale = Pow10(places);
    double x = quote ? std::fabs(amount) / rate / lot : std::fabs(amount) / lot;
    x = roundUp ? CeilPrec(x, places) : RoundPrec(x, places);
    // x already lies on the grid of the decimals: in doubles 0.29 x 100 is 28.999999999999996, so a
    // truncation would lose a whole raw unit.
    FX_QUANTITY quantity;
    quantity.decimals = decimals;
    quantity.raw = FxQuantityWholeUnits(std::round(x * scale));
    if (!cap) return quantity;

    const double units = quote ? available / lot * scale : available * rate / lot * scale;
    cap->decimals = decimals;
    cap->raw = FxQuantityWholeUnits(UnitsDown(units));
    if (cap->raw < 0) cap->raw = 0;
    if (DoubleLess(ScaledValue(quantity), ScaledValue(*cap))) return quantity;
    return *cap;
}
