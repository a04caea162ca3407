#include "model/lots.h"

#include <cmath>

#include "framework/support/logger.h"

double UnitsDown(double x, double tolerance) { return std::floor(x + tolerance); }

double UnitsUp(double x) { return std::ceil(x - kLotTolerance); }

double UnitsHalfUp(double x) { return std::floor(x + 0.5 + kLotTolerance); }

int64_t UnitsCut(double x) { return static_cast<int64_t>(x + kLotTolerance); }

int64_t NearestUnits(double x) { return static_cast<int64_t>(std::llround(x)); }

namespace {
// The nearest whole number when x lies this close to it; the errors of a few double operations on
// values of any size stay far inside it.
bool NearWhole(double x, double* whole) {
    *whole = std::round(x);
    return std::fabs(x - *whole) <= 1e-9 + std::fabs(x) * 1e-12;
}
bool Fits(double x) { return std::isfinite(x) && std::fabs(x) < 9.2e18; }
}  // namespace

int64_t WholeUnits(double x) {
    if (!Fits(x)) return 0;
    double whole = 0;
    return static_cast<int64_t>(NearWhole(x, &whole) ? whole : std::trunc(x));
}

int64_t WholeUnitsUp(double x) {
    if (!Fits(x)) return 0;
    double whole = 0;
    if (NearWhole(x, &whole)) return static_cast<int64_t>(whole);
    return static_cast<int64_t>(x < 0 ? std::floor(x) : std::ceil(x));
}

int64_t RoundQtyToLot(int64_t quantity, int32_t lot, bool addLot) {
    // The host answers 0 for an instrument without a lot size: no whole lot exists, so nothing of it
    // can be ordered.
    if (lot < 1) {
        LogWrite(2, "RoundQtyToLot", __LINE__, "no lot size (%d): quantity %lld gives 0", static_cast<int>(lot),
                 static_cast<long long>(quantity));
        return 0;
    }
    const int64_t remainder = quantity % lot;
    if (quantity != 0 && remainder == 0) return quantity;
    int64_t result = quantity - remainder;
    if (result < 0) result = 0;
    if (!addLot) return result;
    // No lot more fits: the result already is the largest whole number of lots.
    if (result > INT64_MAX - lot) return result;
    return result + lot;
}
