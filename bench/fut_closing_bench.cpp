// The quantity search over derivatives holdings, under each risk parameter a derivatives rule closes
// by, against the simulated terminal's derivatives margin model. For every parameter it prints the
// largest and the mean number of host calculations per holding, the largest excess over the bound
// ceil(log2(contracts)) + 2 (0 or below when the bound holds), and the module's own time per holding
// (the searches' time less the time spent inside the terminal's marginal-calculation entries).
//
//   fut_closing_bench.exe [HOLDINGS]      (default 10000, each searched once per parameter)
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "closing/close_pos_rule.h"
#include "closing/fut_primitives.h"
#include "closing/position_record.h"
#include "closing/quantity_search.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "model/core_services.h"
#include "model/margin_row.h"
#include "model/marginal_calc.h"
#include "settings/vantrel_settings.h"

namespace {

// Returns raw performance-counter ticks, which count elapsed time and not CPU time. Callers use
// only differences, and main divides them by the counter's frequency.
int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// ----- the terminal's time: its marginal-calculation entries, timed around the real ones.

int64_t g_hostTicks = 0;

// Left undefined on purpose of lookup: naming an entry number that has no TIMED_ENTRY line below
// stops the build.
template <int N>
struct Timed;

// Each number gets its own real pointer, but all of them add to the one g_hostTicks. Call keeps
// the result in a variable so that the clock is read after the real entry returns. A callback that
// the host runs inside the call counts as host time.
#define TIMED_ENTRY(N)                                                             \
    template <>                                                                    \
    struct Timed<N> {                                                              \
        static inline HostEntry<N>::Fn real = nullptr;                             \
        template <typename... A>                                                   \
        static auto Call(A... args) {                                              \
            const int64_t start = Ticks();                                         \
            auto result = real(args...);                                           \
            g_hostTicks += Ticks() - start;                                        \
            return result;                                                         \
        }                                                                          \
    };

// Time spent in a host function that is not listed here stays in the module's own figure.
TIMED_ENTRY(214)
TIMED_ENTRY(233)
TIMED_ENTRY(240)
TIMED_ENTRY(243)
TIMED_ENTRY(270)
TIMED_ENTRY(271)

void* Entry233(const char* firm, const char* client) { return Timed<233>::Call(firm, client); }
// The wrappers have plain, fixed signatures so that Wrap can take each as HostEntry<N>::Fn;
// arguments and results pass through unchanged.
int Entry214(void* row, MARGINAL_PARAM_REQUEST* items, int count) { return Timed<214>::Call(row, items, count); }
void* Entry240(void* row, int classIndex, int secIndex, int flag) {
    return Timed<240>::Call(row, classIndex, secIndex, flag);
}
int Entry243(void* row, void* asset, MARGINAL_PARAM_REQUEST* items, int count) {
    return Timed<243>::Call(row, asset, items, count);
}
int Entry270(void* row, const char* currency, const char* tag, int reserved, int exclude, PlannedTradeCallback callback,
             void* userData) {
    return Timed<270>::Call(row, currency, tag, reserved, exclude, callback, userData);
}
int Entry271(void* row, void* asset, double price, int a, int b, int c, int exclude, PlannedTradeCallback callback,
             void* userData) {
    return Timed<271>::Call(row, asset, price, a, b, c, exclude, callback, userData);
}

// Saves the present entry, then puts the wrapper in its place. Entry numbers start at 1 and the
// array at 0, so entry 214 is read from index 213. An empty slot is left as it is, so no wrapper
// is installed that would call a null pointer.
template <int N>
void Wrap(HOST_FUNCTION_TABLE& table, typename HostEntry<N>::Fn wrapper) {
    Timed<N>::real = reinterpret_cast<typename HostEntry<N>::Fn>(table.entries[N - 1]);
    if (Timed<N>::real) SetHostEntry<N>(table, wrapper);
}

std::string SurCurrency(const char*) { return "SUR"; }
int KindZero(const FIRM_CLIENT&) { return 0; }

// Asks for one value through a one-item request and reads the answer back from that same item.
// With no orders it gives the value as things stand; with orders, the value as if they were
// carried out.
double HostValue(CVantrel_MarginRow& row, int param, const std::vector<CLOSE_ORDER>& orders,
                 const CLOSE_RUN_OPTIONS& options) {
    MARGINAL_PARAM_REQUEST request = {RiskParamToMarginalParam(param), 0, {0}};
    CalcPlannedMarginValuesByOrders(row, &options, orders, &request, 1);
    return request.value.number;
}

}  // namespace

int main(int argc, char** argv) {
    const int holdings = argc > 1 ? atoi(argv[1]) : 10000;
    if (holdings <= 0) {
        fprintf(stderr, "usage: fut_closing_bench [HOLDINGS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    HostMarket& market = sim.Market();
    market.AddFirm("F1");
    market.AddClass("TQBR", "Shares", "F1");
    market.AddClass("SPBFUT", "Futures", "F1");
    market.AddSecurity("TQBR", "SBER").row.type = 1;
    market.AddFutures("SPBFUT", "FUTA", "TQBR", "SBER", 20261218);
    market.AddFutures("SPBFUT", "FUTC", "TQBR", "SBER", 20270319);
    const int futa = market.SecIndex("SPBFUT", "FUTA");
    const int futc = market.SecIndex("SPBFUT", "FUTC");
    market.SetSecParam(futa, "SELLDEPO", 100);
    market.SetSecParam(futc, "BUYDEPO", 100);
    market.AddClient("F1", "D1");
    market.SetClientParam("F1", "D1", "", 0, 77, 2, true);
    market.SetClientParam("F1", "D1", "", 0, 58, 1, true);
    market.SetFutCoefficient("F1", "D1", 1);
    // FUTA has to be the first holding, because the loop below rewrites holdings[0] and then
    // searches a FUTA record.
    market.AddHoldingEx("F1", "D1", "FUTA", 1, 0, 0, 1);
    market.AddHoldingEx("F1", "D1", "FUTC", -3, 0, 0, 2);

    CVantrel_Settings settings;
    settings.SetCloseFuturesByFutRiskParams(true);
    MODEL_CORE_SERVICES services;
    services.getFirmCurrency = SurCurrency;
    services.getClientHostKind = KindZero;
    SetModelCoreServices(services);

    // The entries are wrapped before InitEx is given this table, so the module starts with the
    // timed ones.
    HOST_FUNCTION_TABLE table = sim.Functions();
    Wrap<214>(table, &Entry214);
    Wrap<233>(table, &Entry233);
    Wrap<240>(table, &Entry240);
    Wrap<243>(table, &Entry243);
    Wrap<270>(table, &Entry270);
    Wrap<271>(table, &Entry271);
    auto module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module->InitEx(nullptr, &table, &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    sim.SetRecording(false);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int params[] = {6, 17, 18, 19, 20, 21};
    // The fixed seed makes the same build draw the same holdings on each run. The generator is not
    // restarted between parameters, so each parameter gets its own part of the sequence.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> contractsOf(1, 100000);
    // Staying away from 0 and 1 puts the level strictly between nothing closed and all closed,
    // before rounding.
    std::uniform_real_distribution<double> fractionOf(0.01, 0.99);
    const CLOSE_RUN_OPTIONS options;
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    for (int param : params) {
        int largest = 0;
        // Lower than any real result: the largest bound is 19, for 100000 contracts, so used -
        // bound cannot fall below -19 and the first holding replaces this value.
        int excess = -1000;
        int64_t calculations = 0;
        int64_t searchTicks = 0;
        int64_t hostTicks = 0;
        int64_t contractsTotal = 0;
        for (int i = 0; i < holdings; ++i) {
            const int contracts = contractsOf(random);
            // The market's holding and the PositionRecord below must carry the same number of
            // contracts, since the host reads one and the search is given the other.
            market.holdings[0].row.netPosition = contracts;
            market.futAccounts["F1|D1"] = {contracts * 40.0, contracts * 30.0};
            const PositionRecord holding(futa, market.ClassIndex("SPBFUT"), "FUTA", "D1", "F1", contracts, 0, 100, 100,
                                         1, 20261218);
            // The row's current values and a level between them and all closed, outside the measure.
            row.SetValue(param, HostValue(row, param, {}, options));
            // Value 6 is stored whichever parameter is being tested; when that is 6 itself, this
            // repeats the line above.
            row.SetValue(6, HostValue(row, 6, {}, options));
            std::vector<CLOSE_ORDER> all;
            // One closing of the whole holding, from which v1 is calculated.
            MakeOrderFromHolding(row, holding, contracts, all);
            const double v0 = row.GetValue(param, true);
            const double v1 = HostValue(row, param, all, options);
            CLOSE_POS_RULE rule;
            rule.ClosingType = kClosingOnDerivatives;
            rule.FutRiskParam = param;
            // Works whether closing raises or lowers the value. With v0 = 1000, v1 = 3000 and a
            // fraction of 0.25 the level is 1500; the result is rounded to two decimals.
            rule.Reserve = std::round((v0 + (v1 - v0) * fractionOf(random)) * 100) / 100;

            // Both counters are cleared after the HostValue calls above, so that what is read
            // below belongs to the search alone.
            market.marginal.calculations.clear();
            g_hostTicks = 0;
            const int64_t start = Ticks();
            bool failed = false;
            // The quantity found is not used: only the cost of finding it and the failure flag
            // matter here.
            CalcQtyByPosition(holding, v0, rule.Reserve, row, rule, options, {}, nullptr, &failed);
            searchTicks += Ticks() - start;
            hostTicks += g_hostTicks;
            if (failed) {
                fprintf(stderr, "fut_closing_bench: a host calculation failed\n");
                return 1;
            }
            const int used = market.marginal.Calculations("F1", "D1");
            // For 1000 contracts log2 is about 9.97, so the bound is 10 + 2 = 12; for a single
            // contract it is 0 + 2 = 2.
            const int bound = static_cast<int>(std::ceil(std::log2(static_cast<double>(contracts)))) + 2;
            largest = std::max(largest, used);
            // Kept as a signed maximum, so a negative figure shows how much room was left in the
            // worst case.
            excess = std::max(excess, used - bound);
            calculations += used;
            contractsTotal += contracts;
        }
        // With 10000000 ticks a second, 5000000 ticks left over 10000 holdings give 50 us each.
        // The wrappers' small cost outside their two clock readings remains in this figure.
        const double perHoldingUs =
            static_cast<double>(searchTicks - hostTicks) * 1e6 / static_cast<double>(frequency.QuadPart) / holdings;
        printf("risk parameter %d: %d holdings (mean %.0f contracts): host calculations per holding largest %d, "
               "mean %.2f, largest over the bound %d; module's own time per holding %.1f us\n",
               param, holdings, static_cast<double>(contractsTotal) / holdings, largest,
               static_cast<double>(calculations) / holdings, excess, perHoldingUs);
        // Checked after the parameter's line is printed, so the figures that broke the bound are
        // still shown; later parameters are then not run.
        if (excess > 0) {
            fprintf(stderr, "fut_closing_bench: the bound of host calculations was exceeded\n");
            return 1;
        }
    }
    // The module is destroyed while the table and services it worked with still exist; only then
    // are the services set back to empty ones.
    module.reset();
    SetModelCoreServices(MODEL_CORE_SERVICES());
    return 0;
}
