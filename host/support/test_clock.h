// The clock the tests give the module in place of the system's: it reads what the test set, and moves
// only when the test moves it.
#pragma once

#include <ctime>

namespace test_support {

// Where a test's clock stands until the test moves it.
inline constexpr time_t kClockStart = 1700000000;
inline time_t g_now = kClockStart;
inline time_t TestClock() { return g_now; }

}  // namespace test_support
