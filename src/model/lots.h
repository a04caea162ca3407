// Quantities brought to whole units and to whole lots, for the closing, the rollovers and the quantities
// a user types in their dialogs. A quantity computed in doubles carries the binary error of its
// operations (0.3 x 10 is 2.9999999999999996), so each rounding forgives a named tolerance; which one a
// caller takes decides its orders, and the figures of the day hold each caller to its own.
#pragma once

#include <cstdint>

// kDoubleTolerance, the tolerance of the module's plain comparisons.
#include "framework/host/double_tolerance.h"

// A quantity within this of a whole number of units counts as that number: the rounding of positions,
// shares of positions and money amounts to whole units, down, up and to the nearest.
constexpr double kLotTolerance = kDoubleTolerance;
// A position's quantity limit scaled to the order's raw units by a power of ten: the product's error
// grows with the power, so its whole units forgive more.
constexpr double kScaledQtyTolerance = 1e-7;
// Whole lots counted as one amount over another (a donor's units over the lot, money over a lot's
// price): a donor short of a lot by a double's last bits still covers it.
constexpr double kLotCountTolerance = 1e-9;

// Whole units of x below it, x within `tolerance` under a whole number being that number:
// floor(x + tolerance). 2.99999999 gives 3, 2.7 gives 2, -2.7 gives -3.
double UnitsDown(double x, double tolerance = kLotTolerance);
// Whole units of x above it, x within kLotTolerance over a whole number being that number:
// ceil(x - kLotTolerance). 3.00000001 gives 3, 2.2 gives 3, -2.7 gives -2.
double UnitsUp(double x);
// The whole number nearest to x, a half and what lies within kLotTolerance under it going up:
// floor(x + 0.5 + kLotTolerance).
double UnitsHalfUp(double x);
// Whole units of a sum of quantities that are not negative, x within kLotTolerance under a whole number
// being that number; a negative sum is cut toward zero. x must be finite and within 64 bits.
int64_t UnitsCut(double x);
// The whole number nearest to a quantity that is whole on paper, a half going away from zero, without a
// tolerance: a quantity typed at the decimals its edit allows (1.15 x 100 is 114.99999999999999 and
// gives 115), whole units times a lot factor. x must be finite and within 64 bits.
int64_t NearestUnits(double x);

// Whole units of a count computed in doubles from values on a decimal grid (prices, money, lots): 0.29 x
// 100 comes out as 28.999999999999996 and must still give 29. A value within a few units of its last
// bits of a whole number is that number; any other value is cut toward zero (WholeUnits) or raised to
// the next whole number away from zero (WholeUnitsUp). A value outside 64 bits gives 0.
int64_t WholeUnits(double x);
int64_t WholeUnitsUp(double x);

// A non-zero exact multiple of the lot stays; any other quantity is rounded down to a multiple of the
// lot (not below 0) and, with the flag, one lot is added. The lot must be at least 1: below it no whole
// lot exists and the result is 0.
int64_t RoundQtyToLot(int64_t quantity, int32_t lot, bool addLot);
