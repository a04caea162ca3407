// The values that mean "not set": the module keeps 1e50 (or -1e50) where a level, rate or value has
// none, and its tables show such a value as an empty cell. Anything as large, of either sign, and what
// is no number at all, counts as not set when it is shown.
#pragma once

#include <cmath>

constexpr double kNotSetMagnitude = 1e50;

inline bool IsNotSetValue(double value) { return std::isnan(value) || std::fabs(value) >= kNotSetMagnitude; }
