// Shapes of the planned deficit the simulated terminal can be scripted to answer while a client's
// position is sold: how the deficit falls with the pieces sold, so that the module's quantity searches
// meet straight, curved, stepped and flat responses, and one that is not monotone.
#pragma once

#include <cmath>
#include <functional>

#include "market.h"

struct SimResponseShape {
    const char* name;
    // The deficit after selling s of `total` pieces, reaching 0 near the fraction f of it.
    std::function<SimResponse(double total, double f)> make;
};

inline const SimResponseShape kSimResponseShapes[] = {
    {"linear", [](double t, double f) { return SimResponse([=](double s) { return 1000 * (f - s / t); }); }},
    {"convex", [](double t, double f) {
         return SimResponse([=](double s) { return 1000 * ((1 - s / t) * (1 - s / t) - (1 - f) * (1 - f)); });
     }},
    {"concave",
     [](double t, double f) { return SimResponse([=](double s) { return 1000 * (f * f - (s / t) * (s / t)); }); }},
    {"stepped", [](double t, double f) {
         return SimResponse([=](double s) { return 1000 * (f - std::floor(s / t * 8) / 8) + 1; });
     }},
    {"flat then falling", [](double t, double f) {
         return SimResponse([=](double s) { return s / t < f / 2 ? 500.0 : 500 - 1000 * (s / t - f / 2) / f; });
     }},
    // Last, so that the first kMonotoneSimResponseShapes are the monotone ones.
    {"not monotone", [](double t, double f) {
         return SimResponse([=](double s) { return 1000 * (f - s / t) + 300 * std::sin(40 * s / t); });
     }},
};
constexpr int kSimResponseShapeCount = sizeof kSimResponseShapes / sizeof kSimResponseShapes[0];
constexpr int kMonotoneSimResponseShapes = kSimResponseShapeCount - 1;
