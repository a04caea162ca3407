// The absolute tolerance within which two doubles count as equal: the plain comparisons of the
// numbers helpers use it, and so do the host's rows that tell a value from an empty field.
#pragma once

constexpr double kDoubleTolerance = 1e-8;
