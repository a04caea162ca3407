// A marginal-calculation pass of many client rows through the module against the simulated terminal.
// Prints the module's own cost per row (the steady passes' time less the time spent inside the
// terminal's entries the rows call and in the terminal's own loop over the rows; the timer's reads
// around each entry count as the module's) and the memory the module holds per margin row (bytes of
// the heap: the margin rows alone, and everything a first pass adds per row).
//
//   pass_bench.exe [ROWS]      (default 100000)
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "core/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"

// ----- the heap, counted: every allocation carries its size in front of it.

namespace {
std::atomic<long long> g_liveBytes{0};
constexpr size_t kHeader = 16;

void* CountedAlloc(size_t size) {
    void* block = malloc(size + kHeader);
    if (!block) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    g_liveBytes += static_cast<long long>(size);
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* pointer) {
    if (!pointer) return;
    char* block = static_cast<char*>(pointer) - kHeader;
    g_liveBytes -= static_cast<long long>(*reinterpret_cast<size_t*>(block));
    free(block);
}
}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer, size_t) noexcept { CountedFree(pointer); }

// ----- time spent inside the terminal's entries

namespace {

int64_t g_hostTicks = 0;

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

template <int N, class Fn = typename HostEntry<N>::Fn>
struct Timed;

template <int N, class R, class... A>
struct Timed<N, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static R Call(A... args) {
        const int64_t start = Ticks();
        R result = real(args...);
        g_hostTicks += Ticks() - start;
        return result;
    }
    static void Install(HOST_FUNCTION_TABLE& table) {
        real = reinterpret_cast<R (*)(A...)>(table.entries[N - 1]);
        if (real) SetHostEntry<N>(table, &Call);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    if (rows <= 0) {
        fprintf(stderr, "usage: pass_bench [ROWS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    HostMarket& market = sim.Market();
    market.AddFirm("MC0001");
    market.marginClients.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        SimMarginClient client;
        client.firm = "MC0001";
        char code[16];
        snprintf(code, sizeof code, "C%07d", i);
        client.client = code;
        client.currency = "SUR";
        client.marketType = i % 3 == 2 ? 2 : 0;  // a third of the clients trade derivatives only
        client.clientType = i % 2 ? 4 : 2;
        client.cash = 1000 + i % 100;
        market.marginClients.push_back(client);
    }
    Timed<49>::Install(sim.Functions());
    Timed<217>::Install(sim.Functions());
    Timed<325>::Install(sim.Functions());

    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string ini = std::string(folder) + "pass_bench.ini";
    DeleteFileA(ini.c_str());
    storage_testing::SetJournalPath(std::string(folder) + "pass_bench_Vantrel.dat");
    auto module = std::make_unique<CVantrel_Module>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    int code = 0;
    char text[256] = {};
    if (!module->InitEx(nullptr, &sim.Functions(), &callbacks, ini, kHostInterfaceVersion, 0, &code, text,
                        sizeof text)) {
        fprintf(stderr, "pass_bench: the module did not start: %s\n", text);
        return 1;
    }
    module->OnHostEvent(1, nullptr, nullptr, nullptr);
    sim.SetRecording(false);
    PluginHost host;
    // The terminal's pass, through the callback table the module handed over.
    host.Callbacks() = callbacks;

    const long long before = g_liveBytes;
    g_hostTicks = 0;
    int64_t start = Ticks();
    const int reported = host.RunMarginalPass();
    const int64_t firstTicks = Ticks() - start;
    const long long afterFirst = g_liveBytes;
    // Steady passes: the rows exist.
    constexpr int kPasses = 3;
    g_hostTicks = 0;
    start = Ticks();
    for (int i = 0; i < kPasses; ++i) host.RunMarginalPass();
    const int64_t steadyTicks = Ticks() - start;
    // The terminal's own loop (building each row's record and calling the table) with a module that
    // does nothing: part of the terminal's work, not the module's.
    PluginHost bare;
    bare.Callbacks().OnHostEvent = [](int, void*, void*, void*) -> INT_PTR { return 0; };
    start = Ticks();
    for (int i = 0; i < kPasses; ++i) bare.RunMarginalPass();
    const int64_t hostTicks = g_hostTicks + (Ticks() - start);

    CVantrel_StorageController* storage = module->GetStorage();
    const size_t stored = storage->GetMarginRows().size();
    const long long withRows = g_liveBytes;
    storage->ClearMarginRows();
    const long long rowBytes = withRows - g_liveBytes;

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double nsPerTick = 1e9 / static_cast<double>(frequency.QuadPart);
    const double perRow = static_cast<double>(rows) * kPasses;
    printf("pass_bench rows=%d first_pass_ns_per_row=%.0f\n", rows, firstTicks * nsPerTick / rows);
    printf("pass_bench module_ns_per_row=%.0f host_ns_per_row=%.0f total_ns_per_row=%.0f\n",
           (steadyTicks - hostTicks) * nsPerTick / perRow, hostTicks * nsPerTick / perRow,
           steadyTicks * nsPerTick / perRow);
    printf("pass_bench margin_row_bytes=%.0f module_bytes_per_row=%.0f\n", static_cast<double>(rowBytes) / rows,
           static_cast<double>(afterFirst - before) / rows);
    module->Shutdown();
    module.reset();
    DeleteFileA(ini.c_str());
    DeleteFileA((std::string(folder) + "pass_bench_Vantrel.dat").c_str());
    if (reported != rows || stored != static_cast<size_t>(rows)) {
        fprintf(stderr, "pass_bench: %d rows reported, %zu margin rows stored, %d expected\n", reported, stored, rows);
        return 1;
    }
    return 0;
}
