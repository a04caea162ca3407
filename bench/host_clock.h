// The terminal's part of a benchmark's run: every entry of a host function table is wrapped by a timer
// that adds the wall ticks spent inside it and counts its calls, by entry. A benchmark takes the share of
// a run's wall time spent inside the entries as the stand-in's share of the run's CPU time (timed inside
// the run on the same clock, so never more than the whole); the rest is the module's own cost.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "framework/host/host_api.h"

namespace bench {

inline int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline double TickSeconds() {
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    return period;
}

struct HostClock {
    int64_t ticks = 0;
    int64_t calls = 0;
    std::array<int64_t, kHostEntryCount + 1> entryTicks{};
    std::array<int64_t, kHostEntryCount + 1> entryCalls{};
    int depth = 0;  // an entry that calls back into the module and on into another entry counts once
    void Clear() { *this = HostClock(); }
};

inline HostClock& HostTime() {
    static HostClock clock;
    return clock;
}

namespace host_clock_detail {

template <int N, typename Fn>
struct Timed;

template <int N, typename R, typename... A>
struct Timed<N, R (*)(A...)> {
    static inline R (*original)(A...) = nullptr;
    static R Call(A... args) {
        struct Clock {
            int64_t start = Ticks();
            ~Clock() {
                HostClock& c = HostTime();
                const int64_t used = Ticks() - start;
                c.entryTicks[N] += used;
                if (--c.depth == 0) c.ticks += used;
            }
        } clock;
        HostClock& c = HostTime();
        ++c.depth;
        ++c.calls;
        ++c.entryCalls[N];
        return original(args...);
    }
};

template <int N, typename = void>
struct Declared : std::false_type {};
template <int N>
struct Declared<N, std::void_t<decltype(sizeof(HostEntry<N>))>> : std::true_type {};

template <int N>
void Wrap(HOST_FUNCTION_TABLE& table) {
    if constexpr (Declared<N>::value) {
        using Fn = typename HostEntry<N>::Fn;
        Fn fn = GetHostEntry<N>(table);
        if (!fn || fn == &Timed<N, Fn>::Call) return;
        Timed<N, Fn>::original = fn;
        SetHostEntry<N>(table, &Timed<N, Fn>::Call);
    }
}

template <int... N>
void WrapAll(HOST_FUNCTION_TABLE& table, std::integer_sequence<int, N...>) {
    (Wrap<N + 1>(table), ...);
}

}  // namespace host_clock_detail

// Wraps every declared entry of the table (in place) by the clock of HostTime().
inline void TimeHostEntries(HOST_FUNCTION_TABLE& table) {
    host_clock_detail::WrapAll(table, std::make_integer_sequence<int, kHostEntryCount>());
}

// The name of an entry by its number, for a breakdown; "?" for one not declared.
template <int... N>
const char* HostEntryNameOf(int entry, std::integer_sequence<int, N...>) {
    const char* name = "?";
    (void)((entry == N + 1 ? ([&] {
        if constexpr (host_clock_detail::Declared<N + 1>::value) name = HostEntry<N + 1>::name;
    }(), true) : false) || ...);
    return name;
}
inline const char* HostEntryName(int entry) {
    return HostEntryNameOf(entry, std::make_integer_sequence<int, kHostEntryCount>());
}

}  // namespace bench
