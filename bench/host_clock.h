// The terminal's part of a benchmark's run: every entry of a host function table is wrapped by a timer
// that, while it is on, adds the wall time spent inside the entry and counts its calls, by entry. The
// clock itself costs a reading or two per call (a system call under Wine): a benchmark times its runs
// with it off and takes the terminal's time from other runs with it on, less the readings' own cost.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "framework/host/host_api.h"

namespace bench {

struct HostClock {
    double seconds = 0;
    int64_t calls = 0;
    std::array<double, kHostEntryCount + 1> entrySeconds{};
    std::array<int64_t, kHostEntryCount + 1> entryCalls{};
    int depth = 0;  // an entry that calls back into the module and on into another entry counts once
    bool on = false;
    // Forgets what was counted; the switch stays.
    void Clear() {
        const bool wasOn = on;
        *this = HostClock();
        on = wasOn;
    }
    // The seconds spent inside the entries, less the clock's own readings (one per call falls inside).
    double Seconds() const;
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
        if (!HostTime().on) return original(args...);
        struct Clock {
            double start = WallSeconds();
            ~Clock() {
                HostClock& c = HostTime();
                const double used = WallSeconds() - start;
                c.entrySeconds[N] += used;
                if (--c.depth == 0) c.seconds += used;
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

// The cost of one reading of the clock, measured once.
inline double ReadingSeconds() {
    static const double seconds = [] {
        const double start = WallSeconds();
        double sink = 0;
        for (int i = 0; i < 100000; ++i) sink += WallSeconds();
        return (WallSeconds() - start + (sink < 0 ? 1 : 0)) / 100000;
    }();
    return seconds;
}

inline double HostClock::Seconds() const {
    return std::max(0.0, seconds - static_cast<double>(calls) * ReadingSeconds());
}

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

// The terminal's share of each of `runs` runs: the time inside its entries (less the clock's own
// readings) of the run's wall time less those readings; `prepare` comes before each run, outside it.
// HostTime() then holds the last run's calls.
template <typename Prepare, typename Operation>
std::vector<double> HostShares(Prepare&& prepare, Operation&& operation, int runs = kRuns) {
    std::vector<double> shares;
    HostTime().on = true;
    for (int r = 0; r < runs; ++r) {
        prepare();
        HostTime().Clear();
        const double start = WallSeconds();
        operation();
        const double readings = static_cast<double>(HostTime().calls) * ReadingSeconds();
        const double wall = std::max(WallSeconds() - start - readings, 1e-9);
        shares.push_back(std::min(1.0, HostTime().Seconds() / wall));
    }
    HostTime().on = false;
    return shares;
}

// A line of the terminal's entries that a run called, most used first, eight at most: where its share
// goes. `clients`, when not 0, gives the calls a client.
inline void PrintMostUsed(const std::string& run, const HostClock& calls, int clients = 0) {
    std::vector<std::pair<double, int>> byTime;
    for (int e = 1; e <= kHostEntryCount; ++e) {
        if (calls.entryCalls[e]) byTime.emplace_back(calls.entrySeconds[e], e);
    }
    std::sort(byTime.rbegin(), byTime.rend());
    printf("%s: %lld entry calls", run.c_str(), static_cast<long long>(calls.calls));
    if (clients > 0) printf(" (%.0f a client)", static_cast<double>(calls.calls) / clients);
    printf(", most used:");
    for (size_t i = 0; i < byTime.size() && i < 8; ++i) {
        const int e = byTime[i].second;
        printf(" %s %lld (%.1f ms);", HostEntryName(e), static_cast<long long>(calls.entryCalls[e]),
               calls.entrySeconds[e] * 1e3);
    }
    printf("\n");
}

}  // namespace bench
