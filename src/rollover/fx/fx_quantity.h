// The quantity of an FX rollover order: the units of the swap instrument a currency amount needs, and
// the most that the funds available allow.
#pragma once

#include <cstdint>

// A quantity in the instrument's quantity decimals: its number is raw / 10^decimals.
struct FX_QUANTITY {
    int16_t decimals = 0;
    int64_t raw = 0;
};
// The raw value that marks a quantity too large for 64 bits.
constexpr int64_t kFxQuantityTooLarge = INT64_MAX;

double ScaledValue(const FX_QUANTITY& quantity);

// The units of the instrument that cover `amount` (its magnitude): in units of the base currency, through
// `rate` when `quote` (the amount is in the quote currency). Rounded up or to the nearest at the decimals.
// With `cap` the funds `available` (in the quote currency without `quote`, through `rate`) bound the
// result, and the bound itself is written there; funds of 0 or less bound it at 0.
FX_QUANTITY CalcFxQuantity(double amount, bool quote, double available, int lot, bool roundUp, int16_t decimals,
                           double rate, FX_QUANTITY* cap);
