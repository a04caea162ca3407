// The benchmarks' judging of a ratio aim "A against B": runs of the two sides taken by turns, judged by
// the median of the pairs' ratios.
#include <gtest/gtest.h>

#include <vector>

#include "bench_support.h"

namespace {

struct RatioCase {
    const char* name;
    std::vector<double> a;  // the runs of A and of B, by turns: a[i] was taken right before b[i]
    std::vector<double> b;
    double aim;
    bool met;
};

const RatioCase kRatioCases[] = {
    // The journal's passes with entries before them: their fastest run 1.07 times the fastest with none,
    // each pair's 1.45 to 1.61.
    {"the fastest runs meet, the pairs miss", {3.21, 4.35, 4.83, 4.50, 4.20}, {3.00, 3.00, 3.00, 3.10, 2.90}, 1.2,
     false},
    // B's one quiet run against A's never quiet ones: the fastest runs say 1.5, each other pair 1.07.
    {"one quiet run of B alone", {1.5, 1.5, 1.5, 1.5, 1.5}, {1.0, 1.4, 1.4, 1.4, 1.4}, 1.2, true},
    // The load moved between pairs: the medians of each side's runs say 1.1, three pairs of five 1.3.
    {"the load moved between the pairs", {1.3, 1.3, 2.2, 2.2, 2.6}, {1.0, 1.0, 2.0, 2.0, 2.0}, 1.2, false},
    {"a burst of load on one pair", {1.0, 1.1, 3.0, 1.0, 1.1}, {1.0, 1.0, 1.0, 1.0, 1.0}, 1.2, true},
    {"at the aim", {1.2, 2.4, 3.6}, {1.0, 2.0, 3.0}, 1.2, true},
    {"a single pair, as a small run takes", {0.9}, {1.0}, 1.2, true},
    {"no pairs", {}, {}, 1.2, false},
    {"B took no time in any pair", {1.0, 1.0}, {0.0, 0.0}, 1.2, false},
    {"a pair without its B is no pair", {1.0, 1.0, 9.0}, {1.0, 1.0}, 1.2, true},
};

TEST(BenchRatioAim, JudgedByTheMedianOfThePairsRatios) {
    for (const RatioCase& c : kRatioCases) {
        EXPECT_EQ(bench::RatioMet(bench::PairRatios(c.a, c.b), c.aim), c.met) << c.name;
    }
}

TEST(BenchRatioAim, OnlyACountedAimMissedFailsTheRun) {
    const bench::Sample missed = bench::PairRatios({1.5, 1.5, 1.5}, {1.0, 1.0, 1.0});
    bench::FailedFlag() = false;
    bench::RatioAim("test", "timed", missed, 1.2, false);
    EXPECT_FALSE(bench::Failed());
    bench::RatioAim("test", "counted, met", missed, 1.5, true);
    EXPECT_FALSE(bench::Failed());
    bench::RatioAim("test", "counted, missed", missed, 1.2, true);
    EXPECT_TRUE(bench::Failed());
    bench::FailedFlag() = false;
}

}  // namespace
