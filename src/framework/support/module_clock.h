// The calendar clock of the module's host callbacks, which tests can set so that no test waits on time.
#pragma once

#include <ctime>

time_t ModuleNow();
// The local time of day of a calendar time, HHMMSS.
int LocalTimeOfDay(time_t time);
// The local calendar fields of a calendar time; all zero when the run-time cannot convert it.
tm LocalTimeOf(time_t time);

namespace module_testing {
// Null: the real clock.
void SetClock(time_t (*clock)());
}  // namespace module_testing
