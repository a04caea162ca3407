// A marginal-calculation pass of many client rows through the module against the simulated terminal.
// Prints the module's own cost per row (the steady passes' time less the terminal's part of them: its
// own loop over the rows and its answers, replayed) and the memory the module holds per margin row
// (bytes of the heap: the margin rows alone, and everything a first pass adds per row).
//
//   pass_bench.exe [ROWS]      (default 100000)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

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

// ----- the terminal's entries, recorded once and replayed
//
// The first pass calls the terminal's entries and records each answer in call order. The steady passes
// get the same answers replayed, so the module does the same work while the terminal's own cost shrinks
// to a copy, and that copy is measured alone by replaying the recording without the module. No timer is
// read inside a pass.

namespace {

// The recording lives outside the counted heap: it is the terminal's memory, not the module's.
template <class T>
struct UncountedAllocator {
    using value_type = T;
    UncountedAllocator() = default;
    template <class U>
    UncountedAllocator(const UncountedAllocator<U>&) {}
    T* allocate(size_t n) {
        void* block = malloc(n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { free(block); }
    bool operator==(const UncountedAllocator&) const { return true; }
    bool operator!=(const UncountedAllocator&) const { return false; }
};

struct RecordedCall {
    int result = 0;
    std::vector<MARGIN_PARAM_ITEM, UncountedAllocator<MARGIN_PARAM_ITEM>> items;
};
std::vector<RecordedCall, UncountedAllocator<RecordedCall>> g_recording;
size_t g_cursor = 0;
bool g_replaying = false;
bool g_outOfStep = false;

// The next recorded answer; a pass that asks more than the first one did gets nothing and is reported.
const RecordedCall* Next() {
    if (g_cursor >= g_recording.size()) {
        g_outOfStep = true;
        return nullptr;
    }
    return &g_recording[g_cursor++];
}

int (*g_real49)() = nullptr;
int (*g_real217)(const char*, const char*, int) = nullptr;
int (*g_real325)(const char*, const char*, const char*, int, int, MARGIN_PARAM_ITEM*, int) = nullptr;

int Entry49() {
    if (g_replaying) {
        const RecordedCall* call = Next();
        return call ? call->result : 0;
    }
    g_recording.push_back({g_real49(), {}});
    return g_recording.back().result;
}

int Entry217(const char* firm, const char* client, int kind) {
    if (g_replaying) {
        const RecordedCall* call = Next();
        return call ? call->result : 0;
    }
    g_recording.push_back({g_real217(firm, client, kind), {}});
    return g_recording.back().result;
}

int Entry325(const char* firm, const char* client, const char* tag, int kind, int key, MARGIN_PARAM_ITEM* items,
             int count) {
    if (g_replaying) {
        const RecordedCall* call = Next();
        if (!call) return -1;
        const size_t n = std::min(call->items.size(), count > 0 ? static_cast<size_t>(count) : size_t{0});
        if (n) memcpy(items, call->items.data(), sizeof(MARGIN_PARAM_ITEM) * n);
        return call->result;
    }
    RecordedCall call;
    call.result = g_real325(firm, client, tag, kind, key, items, count);
    if (count > 0) call.items.assign(items, items + count);
    g_recording.push_back(std::move(call));
    return g_recording.back().result;
}

void InstallRecorder(HOST_FUNCTION_TABLE& table) {
    g_real49 = reinterpret_cast<decltype(g_real49)>(GetHostEntry<host_entry::IsConnected>(table));
    g_real217 = reinterpret_cast<decltype(g_real217)>(GetHostEntry<host_entry::IsGlobalLimitClient>(table));
    g_real325 = reinterpret_cast<decltype(g_real325)>(GetHostEntry<host_entry::RequestClientParams>(table));
    if (g_real49) SetHostEntry<host_entry::IsConnected>(table, &Entry49);
    if (g_real217) SetHostEntry<host_entry::IsGlobalLimitClient>(table, &Entry217);
    if (g_real325) SetHostEntry<host_entry::RequestClientParams>(table, &Entry325);
}

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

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
    InstallRecorder(sim.Functions());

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
    int64_t start = Ticks();
    const int reported = host.RunMarginalPass();
    const int64_t firstTicks = Ticks() - start;
    const long long afterFirst = g_liveBytes;
    // Steady passes: the rows exist and the terminal's answers are replayed.
    constexpr int kPasses = 3;
    g_replaying = true;
    start = Ticks();
    for (int i = 0; i < kPasses; ++i) {
        g_cursor = 0;
        host.RunMarginalPass();
    }
    const int64_t steadyTicks = Ticks() - start;
    // The terminal's part of a steady pass: its own loop over the rows (building each row's record and
    // calling the table) with a module that does nothing, and the replayed answers alone.
    PluginHost bare;
    bare.Callbacks().OnHostEvent = [](int, void*, void*, void*) -> INT_PTR { return 0; };
    std::vector<MARGIN_PARAM_ITEM> items(64);
    start = Ticks();
    for (int i = 0; i < kPasses; ++i) {
        bare.RunMarginalPass();
        g_cursor = 0;
        for (const RecordedCall& call : g_recording) {
            if (!call.items.empty()) {
                Entry325("", "", "", 0, 0, items.data(), static_cast<int>(call.items.size()));
            } else {
                Entry49();
            }
        }
    }
    const int64_t hostTicks = Ticks() - start;
    g_replaying = false;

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
    if (g_outOfStep) {
        fprintf(stderr, "pass_bench: a steady pass asked the terminal more than the first pass did\n");
        return 1;
    }
    if (reported != rows || stored != static_cast<size_t>(rows)) {
        fprintf(stderr, "pass_bench: %d rows reported, %zu margin rows stored, %d expected\n", reported, stored, rows);
        return 1;
    }
    return 0;
}
