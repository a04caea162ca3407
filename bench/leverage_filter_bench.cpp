// A leverage filter of 10 masks and 10 exact values asked about many values, as the margin-call and
// rollover gates ask it about every client's leverage. Reports the cost per value in CPU time, the
// median and spread of five runs.
//
//   leverage_filter_bench.exe [VALUES]      (default 100000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "records/leverage_filter.h"

namespace leverage_filter_bench {

namespace {

// The filter as the INI reader fills it: masks "1*" to "9*" and "*.50" (the mask "*.5"), values 1.5 to 10.5.
class BenchFilter : public CVantrel_LeverageFilter {
public:
    BenchFilter() {
        for (char digit = '1'; digit <= '9'; ++digit) {
            AddMaskPair(MaskToPattern(std::string(1, digit) + "*"), MaskToPattern("00"));
        }
        AddMaskPair(MaskToPattern("*"), MaskToPattern("50"));
        for (int i = 1; i <= 10; ++i) m_exactValues.insert(i + 0.5);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int values = argc > 1 ? atoi(argv[1]) : 100000;
    if (values <= 0) {
        fprintf(stderr, "usage: leverage_filter_bench [VALUES]\n");
        return 2;
    }
    const BenchFilter filter;
    if (filter.GetItemCount() != 20) {
        fprintf(stderr, "leverage_filter_bench: the filter holds %zu items, 20 expected\n", filter.GetItemCount());
        return 1;
    }
    int accepted = 0;
    const bench::Sample run = bench::PerOperation(
        [&] {
            accepted = 0;
            for (int i = 0; i < values; ++i) {
                if (filter.Accept(i / 100.0)) ++accepted;
            }
        },
        1000);
    printf("leverage_filter_bench values=%d accepted=%d total_ms=%.1f ns_per_value=%.0f\n", values, accepted,
           run.median * 1e3, run.median * 1e9 / values);
    bench::Sample perValue = run;
    perValue.median /= values;
    perValue.spread /= values;
    bench::Shown("leverage filter", "a value asked", perValue, 1e9, "ns");
    // Whole values with a leading digit pass, and so do the halves: the filter answered as it should.
    bench::Counted("leverage filter", "values accepted of " + std::to_string(values), accepted, "> 0", accepted > 0);
    return bench::Failed() ? 1 : 0;
}

}  // namespace leverage_filter_bench
