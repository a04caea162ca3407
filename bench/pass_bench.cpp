// A marginal-calculation pass of many client rows through the module against the simulated terminal.
// Reports, in CPU time per row (median and spread of at least five runs):
// - the first pass (the rows created), with "Margin Call" mode off;
// - steady passes with "Margin Call" mode off;
// - steady passes with "Margin Call" mode on, the terminal's data settled and the clients' levels
//   changing between passes (every fifth client's assets alternate above and below its margins);
// - the same passes with the journal read, as the terminal has it read at start: each pass writes its
//   status changes to the journal (its time only), and, apart, the journal's work those passes leave to
//   the terminal's thread between passes (its slices' processor time, the longest slice, and the
//   passes with their slices against the passes without the journal);
// and the memory the module holds per margin row (bytes of the heap: the margin rows alone, and
// everything a first pass adds per row), the rows stored, and the status changes a pass records.
// Each kind of pass is also given as a ratio to its floor, the terminal's part of a steady pass of the
// same kind (below), measured run by run right after the pass: the load of a shared machine weighs on
// both alike, so the ratios compare across machines and sizes where the times do not. The floor of a
// pass with "Margin Call" mode on replays the calls that pass makes, so those passes are also given
// against the steady floor, the terminal's loop with the answers of a pass in the mode off.
//
// The terminal's entries that a pass calls for each row are recorded once for each kind of pass and
// replayed after, and the terminal's loop over its rows is the bench's own over records built
// beforehand: a measured pass is the module's work with the terminal's part shrunk to a loop and
// copies of what it answers (each item's status and value). That part is measured alone and shown
// beside each kind of steady pass; nothing is subtracted, so a figure is the module's cost with that
// small part in it, never less.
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
#include <unordered_map>
#include <vector>

#include "bench_module.h"
#include "bench_support.h"
#include "counted_heap.h"
#include "journal_slices.h"
#include "store/storage_controller.h"
#include "framework/support/module_clock.h"
#include "core/vantrel_module.h"
#include "hostsim.h"

// ----- the heap, counted (counted_heap.h): every allocation carries its size in front of it.

void* operator new(size_t size) { return bench::heap::Allocate(size); }
void* operator new[](size_t size) { return bench::heap::Allocate(size); }
void operator delete(void* pointer) noexcept { bench::heap::Release(pointer); }
void operator delete[](void* pointer) noexcept { bench::heap::Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { bench::heap::Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { bench::heap::Release(pointer); }

// ----- the terminal's entries, recorded once and replayed
//
// The first pass calls the terminal's entries and records each answer in call order. The steady passes
// get the same answers replayed, so the module does the same work while the terminal's own cost shrinks
// to a copy, and that copy is measured alone by replaying the recording without the module. No timer is
// read inside a pass.

namespace pass_bench {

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

// The answers to the terminal's parameter requests, each kept once: a hundred thousand clients give a
// few hundred different answers, and a million clients' recorded passes would otherwise need gigabytes.
using Items = std::vector<MARGIN_PARAM_ITEM, UncountedAllocator<MARGIN_PARAM_ITEM>>;
constexpr uint32_t kNoAnswer = 0xFFFFFFFF;

class AnswerPool {
public:
    uint32_t Intern(const MARGIN_PARAM_ITEM* items, size_t count) {
        uint64_t hash = 0xcbf29ce484222325ull;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(items);
        for (size_t i = 0; i < count * sizeof(MARGIN_PARAM_ITEM); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        auto& candidates = m_byHash[hash];
        for (uint32_t index : candidates) {
            const Items& kept = m_answers[index];
            if (kept.size() == count && (count == 0 || memcmp(kept.data(), items, count * sizeof *items) == 0)) {
                return index;
            }
        }
        m_answers.emplace_back(items, items + count);
        candidates.push_back(static_cast<uint32_t>(m_answers.size() - 1));
        return candidates.back();
    }
    const Items& At(uint32_t index) const { return m_answers[index]; }
    size_t Size() const { return m_answers.size(); }

private:
    std::vector<Items, UncountedAllocator<Items>> m_answers;
    std::unordered_map<uint64_t, std::vector<uint32_t, UncountedAllocator<uint32_t>>, std::hash<uint64_t>,
                       std::equal_to<uint64_t>,
                       UncountedAllocator<std::pair<const uint64_t, std::vector<uint32_t, UncountedAllocator<uint32_t>>>>>
        m_byHash;
};
AnswerPool g_answers;

struct RecordedCall {
    int result = 0;
    uint32_t answer = kNoAnswer;  // in g_answers; none for the entries that only answer a number
    // The entries that find a client's first position row answer its index too.
    bool firstRow = false;
    int row = -1;
};
using Recording = std::vector<RecordedCall, UncountedAllocator<RecordedCall>>;
Recording* g_recording = nullptr;  // the pass being recorded or replayed
size_t g_cursor = 0;
bool g_replaying = false;
bool g_outOfStep = false;

// The next recorded answer; a pass that asks more than the recorded one did gets nothing and is reported.
const RecordedCall* Next() {
    if (g_cursor >= g_recording->size()) {
        g_outOfStep = true;
        return nullptr;
    }
    return &(*g_recording)[g_cursor++];
}

int (*g_real49)() = nullptr;
int (*g_real217)(const char*, const char*, int) = nullptr;
int (*g_real325)(const char*, const char*, const char*, int, int, MARGIN_PARAM_ITEM*, int) = nullptr;

int Entry49() {
    if (g_replaying) {
        const RecordedCall* call = Next();
        return call ? call->result : 0;
    }
    if (!g_recording) return g_real49();
    g_recording->push_back({g_real49(), kNoAnswer});
    return g_recording->back().result;
}

int Entry217(const char* firm, const char* client, int kind) {
    if (g_replaying) {
        const RecordedCall* call = Next();
        return call ? call->result : 0;
    }
    if (!g_recording) return g_real217(firm, client, kind);
    g_recording->push_back({g_real217(firm, client, kind), kNoAnswer});
    return g_recording->back().result;
}

// A client's first money (244) or security (245) position row: with "Margin Call" mode on, a pass looks
// for each client's positions to keep their snapshots.
using FirstRowEntry = int (*)(const char*, const char*, const char*, const char*, int, int*);
FirstRowEntry g_real244 = nullptr;
FirstRowEntry g_real245 = nullptr;

int FindFirstRow(FirstRowEntry real, const char* firm, const char* client, const char* tag, const char* other, int kind,
                 int* index) {
    if (g_replaying) {
        const RecordedCall* call = Next();
        if (!call) return 0;
        if (index && call->result) *index = call->row;
        return call->result;
    }
    if (!g_recording) return real(firm, client, tag, other, kind, index);
    RecordedCall call;
    call.firstRow = true;
    call.result = real(firm, client, tag, other, kind, &call.row);
    if (index && call.result) *index = call.row;
    g_recording->push_back(call);
    return call.result;
}

int Entry244(const char* firm, const char* client, const char* tag, const char* other, int kind, int* index) {
    return FindFirstRow(g_real244, firm, client, tag, other, kind, index);
}

int Entry245(const char* firm, const char* client, const char* tag, const char* other, int kind, int* index) {
    return FindFirstRow(g_real245, firm, client, tag, other, kind, index);
}

int Entry325(const char* firm, const char* client, const char* tag, int kind, int key, MARGIN_PARAM_ITEM* items,
             int count) {
    if (g_replaying) {
        const RecordedCall* call = Next();
        if (!call) return -1;
        if (call->answer == kNoAnswer) return call->result;
        const Items& answer = g_answers.At(call->answer);
        const size_t n = std::min(answer.size(), count > 0 ? static_cast<size_t>(count) : size_t{0});
        // What the terminal writes: each item's status and value; the code and the rest are the module's.
        for (size_t i = 0; i < n; ++i) {
            items[i].status = answer[i].status;
            items[i].value = answer[i].value;
        }
        return call->result;
    }
    if (!g_recording) return g_real325(firm, client, tag, kind, key, items, count);
    RecordedCall call;
    call.result = g_real325(firm, client, tag, kind, key, items, count);
    if (count > 0) call.answer = g_answers.Intern(items, static_cast<size_t>(count));
    g_recording->push_back(call);
    return g_recording->back().result;
}

void InstallRecorder(HOST_FUNCTION_TABLE& table) {
    g_real49 = reinterpret_cast<decltype(g_real49)>(GetHostEntry<host_entry::IsConnected>(table));
    g_real217 = reinterpret_cast<decltype(g_real217)>(GetHostEntry<host_entry::IsGlobalLimitClient>(table));
    g_real325 = reinterpret_cast<decltype(g_real325)>(GetHostEntry<host_entry::RequestClientParams>(table));
    if (g_real49) SetHostEntry<host_entry::IsConnected>(table, &Entry49);
    if (g_real217) SetHostEntry<host_entry::IsGlobalLimitClient>(table, &Entry217);
    if (g_real325) SetHostEntry<host_entry::RequestClientParams>(table, &Entry325);
    g_real244 = reinterpret_cast<FirstRowEntry>(GetHostEntry<host_entry::FindFirstMoneyPosRow>(table));
    g_real245 = reinterpret_cast<FirstRowEntry>(GetHostEntry<host_entry::FindFirstClientPosRow>(table));
    if (g_real244) SetHostEntry<host_entry::FindFirstMoneyPosRow>(table, &Entry244);
    if (g_real245) SetHostEntry<host_entry::FindFirstClientPosRow>(table, &Entry245);
}

// The terminal's records of its client rows, built once: its loop over them in a pass is the bench's.
std::vector<HOST_CLIENT_RECORD, UncountedAllocator<HOST_CLIENT_RECORD>> g_records;

void BuildRecords(const std::vector<SimMarginClient>& clients) {
    g_records.assign(clients.size(), HOST_CLIENT_RECORD{});
    for (size_t i = 0; i < clients.size(); ++i) {
        HOST_CLIENT_RECORD& record = g_records[i];
        const SimMarginClient& m = clients[i];
        snprintf(record.firmCode, sizeof record.firmCode, "%s", m.firm.c_str());
        snprintf(record.clientCode, sizeof record.clientCode, "%s", m.client.c_str());
        snprintf(record.currency, sizeof record.currency, "%s", m.currency.c_str());
        snprintf(record.tag, sizeof record.tag, "%s", m.tag.c_str());
        record.limitKind = m.limitKind;
    }
}

// One pass as the terminal runs it; with a recording, recorded (real answers) or replayed.
int Pass(const PLUGIN_CALLBACK_TABLE& callbacks, Recording& recording, bool replay) {
    g_recording = &recording;
    g_replaying = replay;
    g_cursor = 0;
    if (!replay) recording.clear();
    callbacks.OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
    int argument = 0;
    for (HOST_CLIENT_RECORD& record : g_records) {
        callbacks.OnHostEvent(kHostEventMarginalRow, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(argument++)), nullptr);
    }
    callbacks.OnHostEvent(kHostEventPassStopped, nullptr, nullptr, nullptr);
    if (replay && g_cursor != recording.size()) g_outOfStep = true;
    g_replaying = false;
    g_recording = nullptr;
    return argument;
}

// The terminal's part of a replayed pass alone: its loop and the copies of its answers.
INT_PTR NoModule(int, void*, void*, void*) { return 0; }
void TerminalPartOfPass(const Recording& recording) {
    std::vector<MARGIN_PARAM_ITEM, UncountedAllocator<MARGIN_PARAM_ITEM>> items(64);
    PLUGIN_CALLBACK_TABLE bare = {};
    bare.OnHostEvent = &NoModule;
    int argument = 0;
    for (HOST_CLIENT_RECORD& record : g_records) {
        bare.OnHostEvent(kHostEventMarginalRow, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(argument++)), nullptr);
    }
    g_recording = const_cast<Recording*>(&recording);
    g_replaying = true;
    g_cursor = 0;
    for (const RecordedCall& call : recording) {
        if (call.answer != kNoAnswer) {
            const size_t n = g_answers.At(call.answer).size();
            Entry325("", "", "", 0, 0, items.data(), static_cast<int>(std::min<size_t>(n, 64)));
        } else if (call.firstRow) {
            int index = -1;
            Entry245("", "", "", "", 0, &index);
        } else {
            Entry49();
        }
    }
    g_replaying = false;
    g_recording = nullptr;
}

// A pass against its floor: each run of the pass is followed by a run of the floor, and the ratio is
// the median of the pairs' ratios (bench::PairRatios). A run repeats its operation until it used enough
// of the thread's clock, so that a small pass is not lost in the clock's ticks.
struct AgainstFloor {
    bench::Sample pass;
    bench::Sample floor;
    bench::Sample ratio;
};

constexpr int kMostPasses = 200;
constexpr int kMostFloors = 1000;

template <typename Prepare, typename Operation, typename Floor>
AgainstFloor MeasureAgainstFloor(int most, Prepare&& prepare, Operation&& operation, Floor&& floor,
                                 int runs = bench::kRuns) {
    std::vector<double> passes, floors;
    for (int run = 0; run < runs; ++run) {
        passes.push_back(bench::OneRun(most, prepare, operation));
        floors.push_back(bench::OneRun(kMostFloors, [] {}, floor));
    }
    return {bench::Summarize(passes), bench::Summarize(floors), bench::PairRatios(passes, floors)};
}

template <typename Operation, typename Floor>
AgainstFloor MeasureAgainstFloor(int most, Operation&& operation, Floor&& floor) {
    return MeasureAgainstFloor(most, [] {}, operation, floor);
}

// A ratio against its aim "not above `aim`": as a timed figure, the verdict never fails the run.
void Ratio(const std::string& figure, const bench::Sample& s, double aim) {
    bench::RatioAim("pass", figure, s, aim, false);
}

// The module's clock, set by the bench: the passes come long after the connection, when the terminal's
// data count as settled and "Margin Call" mode checks every row.
time_t g_now = 1700000000;
time_t BenchClock() { return g_now; }

// The portfolio answers of every fifth client of a recorded pass (the k-th portfolio request of a pass
// is the k-th row's) set to margins of 1,000 with assets of 2,000 or, when `low`, of 400, and the
// margin level to 200 or 30 per cent: between a pass recorded with one and a pass with the other,
// those clients' levels change. The terminal's model needs security positions for margins, and looks
// them up by a scan per answer, which a hundred thousand clients cannot wait for.
void SetLevels(Recording& recording, bool low) {
    size_t request = 0;
    for (RecordedCall& call : recording) {
        if (call.answer == kNoAnswer) continue;
        if (request++ % 5 != 0) continue;
        Items items = g_answers.At(call.answer);
        for (MARGIN_PARAM_ITEM& item : items) {
            double value = 0;
            switch (item.code) {
                case 7: value = low ? 400 : 2000; break;
                case 52: value = 1000; break;
                case 53: value = 500; break;
                case 54: value = 600; break;
                case 8: value = low ? 30 : 200; break;
                default: continue;
            }
            item.status = 0;
            item.value.number = value;
        }
        call.answer = g_answers.Intern(items.data(), items.size());
    }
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
    BuildRecords(market.marginClients);
    InstallRecorder(sim.Functions());

    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string ini = std::string(folder) + "pass_bench.ini";
    DeleteFileA(ini.c_str());
    storage_testing::SetJournalPath(std::string(folder) + "pass_bench_Vantrel.dat");
    module_testing::SetClock(&BenchClock);
    auto module = bench::StartModule("pass_bench", ini);
    if (!module) return 1;
    const PLUGIN_CALLBACK_TABLE callbacks = module->GetCallbackTable();
    module->OnHostEvent(kHostEventConnected, nullptr, nullptr, nullptr);
    g_now += 3600;
    sim.SetRecording(false);
    CVantrel_StorageController* storage = module->GetStorage();
    const double perRow = 1.0 / rows;

    // The first pass, recorded: the rows are created. Its replays start each from no rows.
    Recording first;
    const long long before = bench::heap::Live(bench::heap::kModule);
    const int reported = Pass(callbacks, first, false);
    const long long afterFirst = bench::heap::Live(bench::heap::kModule);
    const size_t stored = storage->GetMarginRows().size();
    // Steady passes, "Margin Call" mode off: the same answers each time. Their terminal's part is the
    // floor of the first pass too.
    Recording steady;
    Pass(callbacks, steady, false);
    const auto steadyFloor = [&] { TerminalPartOfPass(steady); };
    // Before each replay of the first pass the rows go, and a pass that reports none empties the
    // module's pass bookkeeping too, so that a replay creates everything a first pass does.
    const AgainstFloor firstPass = MeasureAgainstFloor(
        kMostPasses,
        [&] {
            storage->ClearMarginRows();
            callbacks.OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
            callbacks.OnHostEvent(kHostEventPassStopped, nullptr, nullptr, nullptr);
        },
        [&] { Pass(callbacks, first, true); }, steadyFloor);
    const AgainstFloor steadyPass = MeasureAgainstFloor(kMostPasses, [&] { Pass(callbacks, steady, true); }, steadyFloor);

    // "Margin Call" mode on, every fifth client's level changing: a pass that brings those clients
    // below their levels, and one back.
    module->SwitchMarginCallMode(true, 0);
    Recording there, back;
    Pass(callbacks, there, false);
    Pass(callbacks, back, false);
    SetLevels(there, true);
    SetLevels(back, false);
    Pass(callbacks, back, true);
    const size_t changesBefore = storage->GetStatusChanges().size();
    Pass(callbacks, there, true);
    Pass(callbacks, back, true);
    const size_t changesPerPass = (storage->GetStatusChanges().size() - changesBefore) / 2;
    // Two passes, there and back, and the terminal's part of them.
    const auto twoPasses = [&] {
        Pass(callbacks, there, true);
        Pass(callbacks, back, true);
    };
    const auto twoPassesFloor = [&] {
        TerminalPartOfPass(there);
        TerminalPartOfPass(back);
    };
    // As many runs as the journal's below, whose aim holds them to these passes.
    const int journalRuns = bench::SmallRun() ? 1 : 9;
    AgainstFloor marginCall = MeasureAgainstFloor(kMostPasses, [] {}, twoPasses, twoPassesFloor, journalRuns);
    // Its floor replays the calls the pass made, which a pass that asks the terminal less makes smaller:
    // the same passes are also given against the terminal's loop with a steady pass's answers.
    AgainstFloor marginCallOnLoop = MeasureAgainstFloor(
        kMostPasses,
        twoPasses,
        [&] {
            TerminalPartOfPass(steady);
            TerminalPartOfPass(steady);
        });
    // The same passes once the terminal had the journal read, as it has at start: each pass writes its
    // status changes to the journal before the next. Before each two passes the journal holds a number
    // of entries already, written whole as a shut-down leaves them: none, a day's worth, two days'.
    const std::string journal = std::string(folder) + "pass_bench_Vantrel.dat";
    const auto journalBytesNow = [&] {
        size_t bytes = 0;
        for (const std::string& file : {journal, journal + ".log"}) {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            if (GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) bytes += data.nFileSizeLow;
        }
        return bytes;
    };
    DeleteFileA(journal.c_str());
    DeleteFileA((journal + ".log").c_str());
    module->LoadStatusChanges();
    struct Journalled {
        int before;
        AgainstFloor passes;
        // The passes with the journal against the same without it, by turns, each to its floor.
        bench::Sample against;
        size_t entries;
        size_t bytes;
        // The journal's work the two passes left to the terminal's thread between passes: its slices'
        // processor time after each run's last two passes, and the slices of all runs.
        bench::Sample slicesCpu;
        bench::JournalSlices slices;
        // The passes and the slices after them against the passes without the journal, each to its floor.
        bench::Sample againstWithSlices;
    };
    std::vector<Journalled> journalled;
    bench::JournalSlices runSlices;
    storage_testing::SetJournalSlices([&](double seconds, size_t turned, bool foldStarted, bool inPass) {
        runSlices.Note(seconds, turned, foldStarted, inPass);
    });
    for (const int before : {0, rows, rows * 2}) {
        const auto prepare = [&] {
            // What earlier passes of the run left between passes is done first, at once.
            storage->WaitForJournalFold();
            storage->ClearStatusChanges();
            STATUS_CHANGE_LIST& list = storage->GetStatusChanges();
            for (int i = 0; i < before; ++i) {
                const HOST_CLIENT_RECORD& record = g_records[static_cast<size_t>(i) % g_records.size()];
                list.emplace_back("MC0001", record.clientCode, 4, i % 2, 20240131, 101500, 3, 1.5, 0, 0.75);
            }
            storage->SaveStatusChanges();
        };
        // Each run of the passes held from the journal is followed by one of the same passes writing it,
        // and each by a run of their floor.
        std::vector<double> passRuns, floorRuns, held, withJournal, slicesCpu, withSlices;
        bench::JournalSlices allSlices;
        for (int run = 0; run < journalRuns; ++run) {
            storage_testing::HoldPassesFromJournal(true);
            const double heldPass = bench::OneRun(kMostPasses, twoPasses);
            const double heldFloor = bench::OneRun(kMostFloors, twoPassesFloor);
            held.push_back(heldFloor > 0 ? heldPass / heldFloor : 0);
            storage_testing::HoldPassesFromJournal(false);
            runSlices = bench::JournalSlices();
            passRuns.push_back(bench::OneRun(kMostPasses, prepare, twoPasses));
            // The slices the run's last two passes left, as the terminal's thread runs them between passes.
            bench::RunJournalSlices(*storage, &runSlices);
            allSlices.Add(runSlices);
            slicesCpu.push_back(runSlices.cpu);
            floorRuns.push_back(bench::OneRun(kMostFloors, twoPassesFloor));
            withJournal.push_back(floorRuns.back() > 0 ? passRuns.back() / floorRuns.back() : 0);
            withSlices.push_back(floorRuns.back() > 0 ? (passRuns.back() + runSlices.cpu) / floorRuns.back() : 0);
        }
        const AgainstFloor passes = {bench::Summarize(passRuns), bench::Summarize(floorRuns),
                                     bench::PairRatios(passRuns, floorRuns)};
        journalled.push_back({before, passes, bench::PairRatios(withJournal, held), storage->GetStatusChanges().size(),
                              journalBytesNow(), bench::Summarize(slicesCpu), allSlices,
                              bench::PairRatios(withSlices, held)});
    }
    storage_testing::SetJournalSlices(nullptr);
    for (bench::Sample* halved : {&marginCall.pass, &marginCall.floor}) {
        halved->median /= 2;
        halved->spread /= 2;
    }
    for (Journalled& j : journalled) {
        for (bench::Sample* halved : {&j.passes.pass, &j.passes.floor}) {
            halved->median /= 2;
            halved->spread /= 2;
        }
    }
    module->SwitchMarginCallMode(false, 0);

    const size_t storedAfter = storage->GetMarginRows().size();
    const long long withRows = bench::heap::Live(bench::heap::kModule);
    // The rows go with their memory, which a reconnection would keep for the next pass.
    storage->ClearMarginRows(false);
    const long long rowBytes = withRows - bench::heap::Live(bench::heap::kModule);
    const double marginRowBytes = static_cast<double>(rowBytes) / rows;
    const double moduleBytes = static_cast<double>(afterFirst - before) / rows;

    printf("pass_bench rows=%d first_pass_ns_per_row=%.0f steady_ns_per_row=%.0f terminal_part_ns_per_row=%.0f "
           "margin_call_ns_per_row=%.0f terminal_part_on_ns_per_row=%.0f status_changes_per_pass=%zu\n",
           rows, firstPass.pass.median * 1e9 * perRow, steadyPass.pass.median * 1e9 * perRow,
           steadyPass.floor.median * 1e9 * perRow, marginCall.pass.median * 1e9 * perRow,
           marginCall.floor.median * 1e9 * perRow, changesPerPass);
    printf("pass_bench ratios first_pass=%.2f steady=%.2f margin_call=%.2f margin_call_on_loop=%.2f\n",
           firstPass.ratio.median, steadyPass.ratio.median, marginCall.ratio.median, marginCallOnLoop.ratio.median);
    printf("pass_bench margin_row_bytes=%.0f module_bytes_per_row=%.0f\n", marginRowBytes, moduleBytes);
    auto perRowSample = [perRow](bench::Sample s) {
        s.median *= perRow;
        s.spread *= perRow;
        return s;
    };
    const std::string size = " (" + std::to_string(rows) + " rows)";
    bench::Timed("pass", "first pass, rows created: module's share per row" + size, perRowSample(firstPass.pass), 1e9,
                 "ns", 2000);
    bench::Timed("pass", "steady pass per row" + size, perRowSample(steadyPass.pass), 1e9, "ns", 300);
    bench::Shown("pass", "  of it: the terminal's loop and replayed answers per row (the floor)",
                 perRowSample(steadyPass.floor), 1e9, "ns");
    bench::Timed("pass", "steady pass per row, Margin Call mode on, levels changing" + size,
                 perRowSample(marginCall.pass), 1e9, "ns", 1000);
    bench::Shown("pass", "  of it: the terminal's loop and replayed answers per row (the floor)",
                 perRowSample(marginCall.floor), 1e9, "ns");
    for (const Journalled& j : journalled) {
        const std::string already = ", " + std::to_string(j.before) + " entries journalled before" + size;
        bench::Timed("pass", "the same, each pass's status changes written to the journal" + already,
                     perRowSample(j.passes.pass), 1e9, "ns", 2000);
        bench::Line("pass", "  the journal after the second pass", std::to_string(j.entries) + " entries, " +
                    std::to_string(j.bytes) + " bytes", "-", "-");
        Ratio("  against its floor", j.passes.ratio, 8);
        // The journal costs a pass its own changes, whatever the journal held before them: the passes
        // with it against those without, by turns, each as its ratio to its floor, which the load weighs
        // on less than on the times.
        bench::RatioAim("pass", "  against the same passes without the journal, by turns, each to its floor", j.against,
                        1.5, true);
        // The work the passes leave to the terminal's thread between passes, a slice at a time, shown
        // beside them: the slices after a run's two passes, and the longest of every run's.
        const bench::JournalSlices& s = j.slices;
        bench::Shown("pass", "  between the passes: the journal's slices on the terminal's thread, processor time",
                     j.slicesCpu, 1e3, "ms");
        bench::Line("pass", "    slices, entries they turned into the terminal's fields, folds they started (all runs)",
                    std::to_string(s.slices) + ", " + std::to_string(s.turned) + ", " + std::to_string(s.folds), "-",
                    "-");
        bench::Line("pass", "    the longest slice turning entries, and the longest that started a fold (wall clock)",
                    bench::Format("%.1f ms and %.1f ms", s.longest * 1e3, s.longestFold * 1e3), "-", "-");
        bench::Line("pass", "    slices turning entries over 20 ms (a call of the terminal's growing its list object)",
                    std::to_string(s.overLong), "-", "-");
        bench::Line("pass", "    passes that did that work themselves, the slices given no time; the longest",
                    std::to_string(s.inPass) + bench::Format(", %.1f ms", s.longestInPass * 1e3), "-", "-");
        bench::Line("pass", "    the passes and their slices against the passes without the journal, each to its floor",
                    bench::Format("%.2fx (spread %.2f)", j.againstWithSlices.median, j.againstWithSlices.spread), "-",
                    "-");
    }
    Ratio("first pass against the steady floor" + size, firstPass.ratio, 15);
    Ratio("steady pass against its floor" + size, steadyPass.ratio, 2.5);
    Ratio("Margin Call mode on against its floor" + size, marginCall.ratio, 8);
    Ratio("Margin Call mode on against the steady floor" + size, marginCallOnLoop.ratio, 8);
    // Counted: a "levels changing" figure whose passes change no level would measure the wrong work.
    bench::Counted("pass", "status changes per pass, levels changing", static_cast<double>(changesPerPass),
                   "> 0", changesPerPass > 0);
    // Counted: the heap per row is exact, and no pass may lose or add rows.
    bench::Counted("pass", "margin rows stored" + size, static_cast<double>(stored), std::to_string(rows),
                   reported == rows && stored == static_cast<size_t>(rows) && storedAfter == stored && !g_outOfStep);
    bench::Counted("pass", "heap bytes per row after the first pass", moduleBytes, "<= 550", moduleBytes <= 550);
    bench::Line("pass", "  of which the margin rows", bench::Format("%.0f", marginRowBytes), "-", "-");
    module->Shutdown();
    module.reset();
    DeleteFileA(ini.c_str());
    DeleteFileA((std::string(folder) + "pass_bench_Vantrel.dat").c_str());
    if (g_outOfStep) fprintf(stderr, "pass_bench: a replayed pass did not ask the terminal what its recording did\n");
    return bench::Failed() ? 1 : 0;
}

}  // namespace pass_bench
