// Measuring and reporting shared by the benchmarks. Times are the calling thread's CPU time (what other
// programs on a shared machine do shows in the wall clock, not here), taken over at least five runs and
// given as the median and the spread (the largest less the smallest run). The thread's CPU clock moves
// in ticks of several milliseconds, so a run repeats its operation until it has used enough of it.
//
// Each figure is one line "figure|<benchmark>|<figure>|<value>|<aim>|<verdict>" that tools/bench
// gathers into one table. A counted aim (a number of host calculations, rows stored) that is missed
// fails the benchmark's run (Failed() is then true and the program exits with 1); a timed aim only
// gives its verdict.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The calling thread's CPU time, user and kernel, in seconds.
inline double ThreadCpuSeconds() {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
    auto value = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return value(kernel) + value(user);
}

// The wall clock in seconds: only for shares of a run (a part timed inside the whole on the same clock
// is never more than the whole).
inline double WallSeconds() {
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * period;
}

struct Sample {
    double median = 0;
    double spread = 0;  // the largest run less the smallest
    int runs = 0;
};

inline Sample Summarize(std::vector<double> values) {
    Sample s;
    s.runs = static_cast<int>(values.size());
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.spread = values.back() - values.front();
    return s;
}

// The tests' small runs (VANTREL_BENCH_SMALL in the environment) check that a benchmark runs through and
// meets its counted aims; their times prove nothing at that size, so each figure is taken by one run of one
// repetition instead of the median of several.
inline bool SmallRun() {
    static const bool small = GetEnvironmentVariableA("VANTREL_BENCH_SMALL", nullptr, 0) > 0;
    return small;
}

inline const int kRuns = SmallRun() ? 1 : 5;
// A run's least CPU time: several ticks of the thread's CPU clock.
inline const double kLeastRunSeconds = SmallRun() ? 0 : 0.2;

// One run: the CPU seconds of one `operation`, repeated (with `prepare` before each, outside the clock)
// until the run has used kLeastRunSeconds, at most `most` times. The thread's CPU clock moves in ticks
// of 10 ms under Wine and costs tens of microseconds a reading, so a reading around each repetition
// would count the clock's own cost and, where preparing and operating take about a tick together,
// count whole ticks or none. The CPU clock is read around the whole run; the wall clock, cheap and
// fine, around each repetition; and the run's CPU time is shared out by the wall clock's shares.
template <typename Prepare, typename Operation>
double OneRun(int most, Prepare&& prepare, Operation&& operation) {
    const int limit = std::max(most, 1);
    int count = 0;
    double operating = 0;
    const double cpuStart = ThreadCpuSeconds();
    const double wallStart = WallSeconds();
    double used = 0;
    double wall = 0;
    do {
        // The CPU clock is looked at only once the run's wall time says enough may have been used.
        do {
            prepare();
            const double start = WallSeconds();
            operation();
            const double end = WallSeconds();
            operating += end - start;
            wall = end - wallStart;
            ++count;
        } while (count < limit && wall < kLeastRunSeconds);
        used = ThreadCpuSeconds() - cpuStart;
    } while (count < limit && used < kLeastRunSeconds);
    wall = WallSeconds() - wallStart;
    return wall > 0 ? used * (operating / wall) / count : used / count;
}

template <typename Operation>
double OneRun(int most, Operation&& operation) {
    return OneRun(most, [] {}, operation);
}

template <typename Prepare, typename Operation>
Sample PerOperation(int runs, int most, Prepare&& prepare, Operation&& operation) {
    std::vector<double> perRun;
    for (int r = 0; r < std::max(runs, kRuns); ++r) perRun.push_back(OneRun(most, prepare, operation));
    return Summarize(perRun);
}

template <typename Operation>
Sample PerOperation(Operation&& operation, int most = 1000) {
    return PerOperation(kRuns, most, [] {}, operation);
}

// A code for the simulated terminal's rows: `prefix` and `number` in at least `digits` digits ("S0007").
inline std::string Code(const char* prefix, int number, int digits) {
    char text[32];
    snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
    return text;
}

// A click of the button `id` of the dialog `dialog`, as the button tells it.
inline void Click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline bool& FailedFlag() {
    static bool failed = false;
    return failed;
}
inline bool Failed() { return FailedFlag(); }

inline void Line(const char* benchmark, const std::string& figure, const std::string& value, const std::string& aim,
                 const char* verdict) {
    printf("figure|%s|%s|%s|%s|%s\n", benchmark, figure.c_str(), value.c_str(), aim.c_str(), verdict);
    fflush(stdout);
}

inline std::string Format(const char* format, double a, double b = 0) {
    char text[96];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

// A timed figure in the unit given by `scale` (1e3: ms, 1e6: us, 1e9: ns) against the aim "below
// `aim`": the verdict never fails the run.
inline void Timed(const char* benchmark, const std::string& figure, const Sample& s, double scale, const char* unit,
                  double aim) {
    const double value = s.median * scale;
    const std::string shown = Format("%.3g", value) + " " + unit + " (spread " + Format("%.2g", s.spread * scale) +
                              ", " + std::to_string(s.runs) + " runs)";
    const char* verdict = aim <= 0 ? "-" : value < aim ? "met" : "missed";
    Line(benchmark, figure, shown, aim > 0 ? "< " + Format("%g", aim) + " " + unit : "-", verdict);
}

// A timed figure with no aim of its own, shown for what it explains.
inline void Shown(const char* benchmark, const std::string& figure, const Sample& s, double scale, const char* unit) {
    Timed(benchmark, figure, s, scale, unit, 0);
}

// A ratio aim "A against B" is judged on runs of A and B taken by turns (A, B, A, B, ...), so that what
// the machine does meanwhile falls on both sides alike, by one statistic: the median of the pairs' ratios.
// The median, not the fastest pair: a pair a burst of load caught is one pair of many either way, where
// the fastest run of each side is the one the load happened to spare. The statistic's words, for the
// table's rows and the notes.
inline const char* const kRatioStatistic = "median of the pairs' ratios, runs by turns";

// The ratios of the pairs of runs a[i] against b[i], summarized: its median is the figure an aim judges.
// A pair whose B took no time has no ratio.
inline Sample PairRatios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    }
    return Summarize(ratios);
}

// The verdict of a ratio aim "not above `aim`" on the pairs' ratios: none, or a median above it, misses.
inline bool RatioMet(const Sample& ratios, double aim) { return ratios.runs > 0 && ratios.median <= aim; }

// A ratio against its aim "not above `aim`", judged by kRatioStatistic. A counted aim that is missed fails
// the run; a timed one only gives its verdict. A small run's single times prove nothing: no verdict.
inline void RatioAim(const char* benchmark, const std::string& figure, const Sample& ratios, double aim,
                     bool counted) {
    const std::string shown = Format("%.2fx", ratios.median) + " (spread " + Format("%.2g", ratios.spread) + ", " +
                              std::to_string(ratios.runs) + " pairs)";
    const std::string shownAim = "<= " + Format("%g", aim) + "x, " + kRatioStatistic + (counted ? ", counted" : "");
    const bool met = RatioMet(ratios, aim);
    if (SmallRun()) {
        Line(benchmark, figure, shown, shownAim, "-");
        return;
    }
    Line(benchmark, figure, shown, shownAim, met ? "met" : counted ? "FAILED" : "missed");
    if (counted && !met) FailedFlag() = true;
}

// A counted figure: missing the aim fails the run.
inline void Counted(const char* benchmark, const std::string& figure, double value, const std::string& aim, bool met) {
    Line(benchmark, figure, Format("%g", value), aim, met ? "met" : "FAILED");
    if (!met) FailedFlag() = true;
}

// A sample of runs' seconds as seconds an item of `count` (a client, a row).
inline Sample PerItem(Sample s, double count) {
    s.median /= count;
    s.spread /= count;
    return s;
}

// A cost that must grow with the work and not faster: what an item costs at the larger size against
// what it costs at the smaller one (the medians' ratio), a timed aim of at most `aim` times.
inline void Flat(const char* benchmark, const std::string& figure, double smaller, double larger, double aim = 1.2) {
    const double ratio = smaller > 0 ? larger / smaller : 0;
    Line(benchmark, figure, Format("%.2fx", ratio), "<= " + Format("%g", aim) + "x", ratio <= aim ? "met" : "missed");
}

}  // namespace bench
