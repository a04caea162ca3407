#include "framework/support/module_clock.h"

#include <windows.h>

#include <cstdint>

namespace {

time_t (*g_moduleClockClock)() = nullptr;

}  // namespace

time_t ModuleNow() {
    if (g_moduleClockClock) return g_moduleClockClock();
    // The run-time's time() consults the time zone on every call, which costs microseconds per row of a
    // pass; the system clock gives the same count of seconds since 1970.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr uint64_t kTicksTo1970 = 116444736000000000ULL;
    return static_cast<time_t>((ticks - kTicksTo1970) / 10000000ULL);
}

void module_testing::SetClock(time_t (*clock)()) { g_moduleClockClock = clock; }

tm LocalTimeOf(time_t time) {
    // A pass that changes many clients' levels dates each change within the same second or so: the
    // run-time's conversion, which consults the time zone under a lock, runs once for each second.
    thread_local time_t lastTime = 0;
    thread_local tm lastLocal = {};
    thread_local bool known = false;
    if (!known || time != lastTime) {
        tm local = {};
        if (localtime_s(&local, &time) != 0) return tm{};
        lastTime = time;
        lastLocal = local;
        known = true;
    }
    return lastLocal;
}

int LocalTimeOfDay(time_t time) {
    const tm local = LocalTimeOf(time);
    return local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
}
