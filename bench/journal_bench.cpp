// Saving the status-change journal: the list of status changes written through the terminal's
// data-object writer into "Vantrel.dat", and read back whole; what a pass of a third as many changes
// costs the journal with none, two and a half and five times ENTRIES entries journalled before it (a
// pass's changes are appended; the whole file is written only at shut-down); and the flush that makes
// a pass's changes reach the disk, at 1, 100 and a third of ENTRIES changes a pass, on the wall clock
// (a flush waits for the disk rather than using the processor); and a long day, 300 passes of a third of
// ENTRIES changes each, whose log is folded into the journal as it passes its bound, then a restart after
// the terminal was killed; and the same days spaced, at 75, 150, 300 and 600 passes (or the PASSES
// given), with the processor time of the passes whose slices between passes started a fold; and the
// memory a journal's entries hold at a start, the module's and the terminal's apart, against the bytes
// they take on disk.
//
//   journal_bench.exe [ENTRIES [PASSES...]]      (default 40000)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "counted_heap.h"
#include "journal_slices.h"
#include "store/storage_controller.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"

namespace journal_bench {
namespace {

int64_t FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The wall time of `length` bytes written at the end of a file, and of its flush after.
struct WriteAndFlush {
    double write = 0;
    double flush = 0;
};
WriteAndFlush WriteThenFlush(const std::string& path, const std::string& bytes) {
    WriteAndFlush took;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return took;
    const double start = bench::WallSeconds();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const double wrote = bench::WallSeconds();
    FlushFileBuffers(file);
    took.write = wrote - start;
    took.flush = bench::WallSeconds() - wrote;
    CloseHandle(file);
    DeleteFileA(path.c_str());
    return took;
}

// A data entry of the simulated terminal whose allocations count as the terminal's.
template <int N, typename Fn = typename HostEntry<N>::Fn>
struct TerminalEntry;
template <int N, typename R, typename... A>
struct TerminalEntry<N, R (*)(A...)> {
    static inline R (*s_entry)(A...) = nullptr;
    static R Call(A... arguments) {
        bench::heap::TerminalScope scope;
        return s_entry(arguments...);
    }
    static void Install(HOST_FUNCTION_TABLE& table) {
        s_entry = GetHostEntry<N>(table);
        SetHostEntry<N>(table, &Call);
    }
};

// The terminal's data entries, each telling its allocations apart while the benchmark asks it to.
void CountTerminalDataApart(HOST_FUNCTION_TABLE& table) {
    TerminalEntry<host_entry::CloseDataObject>::Install(table);
    TerminalEntry<host_entry::OpenHostData>::Install(table);
    TerminalEntry<host_entry::GetDataFieldCount>::Install(table);
    TerminalEntry<host_entry::ReadDataField>::Install(table);
    TerminalEntry<host_entry::OpenDataBlock>::Install(table);
    TerminalEntry<host_entry::AppendDataField>::Install(table);
    TerminalEntry<host_entry::FreeDataBlock>::Install(table);
    TerminalEntry<host_entry::GetDataStringLength>::Install(table);
    TerminalEntry<host_entry::IsDataObjectEnd>::Install(table);
}

// The bytes the terminal holds: its heap, and its blocks of data-object bytes.
long long TerminalBytes() {
    return bench::heap::Live(bench::heap::kTerminal) + static_cast<long long>(HostSim::Instance().Data().BlockBytes());
}

// What a start over a journal holds for each entry: the module's heap and the terminal's once the journal
// was read, the most while reading it, and after the journal was written whole (the list's data object,
// which the terminal keeps for the passes after); and the bytes an entry takes in the journal and its log.
struct HeldPerEntry {
    double module = 0, modulePeak = 0, terminal = 0, terminalPeak = 0;
    double moduleWritten = 0, terminalWritten = 0;
    double disk = 0;
    size_t read = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? atoi(argv[1]) : 40000;
    if (entries <= 0) {
        fprintf(stderr, "usage: journal_bench [ENTRIES]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    CountTerminalDataApart(sim.Functions());
    auto module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module->InitEx(nullptr, &sim.Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);

    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "journal_bench_Vantrel.dat";
    const std::string log = path + ".log";
    storage_testing::SetJournalPath(path);
    const auto add = [](CVantrel_StorageController& storage, int count) {
        for (int i = 0; i < count; ++i) {
            char client[16];
            snprintf(client, sizeof client, "C%07d", i % 100000);
            // A second apart, in an hour of the day: the journal's reader leaves out a time no day has.
            const int time = 100000 + i % 3600 / 60 * 100 + i % 60;
            storage.GetStatusChanges().emplace_back("MC0001", client, 4, i % 2, 20240131, time, i % 5, 1.5 + i % 7,
                                                    (i + 1) % 5, 0.75);
        }
    };
    const auto removeJournal = [&] {
        DeleteFileA(path.c_str());
        DeleteFileA(log.c_str());
    };
    // Each save is a session's first, which turns every entry into the terminal's fields.
    std::unique_ptr<CVantrel_StorageController> writer;
    bool saved = true;
    const bench::Sample save = bench::PerOperation(
        bench::kRuns, 1,
        [&] {
            removeJournal();
            writer = std::make_unique<CVantrel_StorageController>();
            add(*writer, entries);
        },
        [&] { saved = writer->SaveStatusChanges() && saved; });
    CVantrel_StorageController reader;
    const bool loaded = reader.LoadStatusChanges();
    const size_t readBack = reader.GetStatusChanges().size();
    printf("journal_bench entries=%d save_ms=%.1f spread_ms=%.1f read_back=%zu\n", entries, save.median * 1e3,
           save.spread * 1e3, readBack);

    const std::string size = std::to_string(entries);
    bench::Timed("journal", "save " + size + " status changes", save, 1e3, "ms", entries >= 40000 ? 1000 : 0);
    bench::Counted("journal", "entries read back of " + size, static_cast<double>(readBack), "all",
                   saved && loaded && readBack == static_cast<size_t>(entries));

    // A session that read the journal at start (none), had `before` entries written whole, as a
    // shut-down leaves them, and then a pass of `changes`: the journal's part of that pass, on the wall
    // clock: a few milliseconds of writing and waiting for the disk, below the thread clock's tick. Eleven
    // runs; with entries before them, each by turns with a run with none, against which the aim holds them.
    std::unique_ptr<CVantrel_StorageController> session;
    const int journalRuns = bench::SmallRun() ? 1 : 11;
    const auto journalRun = [&](int before, int changes, bool* written, int64_t* bytes) {
        removeJournal();
        session = std::make_unique<CVantrel_StorageController>();
        session->LoadStatusChanges();
        add(*session, before);
        *written = session->SaveStatusChanges() && *written;
        add(*session, changes);
        *bytes = FileBytes(path) + FileBytes(log);
        const double start = bench::WallSeconds();
        *written = session->SaveChangedStatusChanges() && *written;
        return bench::WallSeconds() - start;
    };
    const auto journalAfterPass = [&](int before, int changes, bool* written, int64_t* bytes) {
        std::vector<double> walls;
        for (int run = 0; run < journalRuns; ++run) walls.push_back(journalRun(before, changes, written, bytes));
        return bench::Summarize(walls);
    };
    const int passChanges = entries / 3;
    const std::string pass = "a pass of " + std::to_string(passChanges) + " changes";
    for (const int before : {0, entries * 5 / 2, entries * 5}) {
        bool written = true;
        int64_t bytesBefore = 0;
        std::vector<double> walls, withNone;
        for (int run = 0; run < journalRuns; ++run) {
            if (before > 0) {
                int64_t noBytes = 0;
                withNone.push_back(journalRun(0, passChanges, &written, &noBytes));
            }
            walls.push_back(journalRun(before, passChanges, &written, &bytesBefore));
        }
        const bench::Sample afterPass = bench::Summarize(walls);
        const int64_t bytesWritten = FileBytes(path) + FileBytes(log) - bytesBefore;
        const bench::Sample ratios = bench::PairRatios(walls, withNone);
        printf("journal_bench before=%d pass_changes=%d write_ms=%.1f spread_ms=%.1f bytes=%lld ratio=%.2f\n", before,
               passChanges, afterPass.median * 1e3, afterPass.spread * 1e3, static_cast<long long>(bytesWritten),
               ratios.median);
        bench::Timed("journal",
                     "the journal's part of " + pass + ", " + std::to_string(before) + " entries before them, wall clock",
                     afterPass, 1e3, "ms", 0);
        bench::Line("journal", "  bytes written", std::to_string(bytesWritten), "-", "-");
        // The aim holds a pass's journal to its own changes.
        if (before > 0) {
            bench::RatioAim("journal", "  against the same with no entries before them, by turns", ratios, 1.2, true);
        }
        bench::Counted("journal", "  written", written ? 1 : 0, "1", written);
    }

    // The flush: a pass's changes appended at 1, 100 and a pass's worth; the module's part on the wall
    // clock, and a write of as many bytes then its flush, by the bench itself, to tell the flush's share.
    for (const int changes : {1, 100, passChanges}) {
        bool written = true;
        int64_t bytesBefore = 0;
        const bench::Sample module = journalAfterPass(entries, changes, &written, &bytesBefore);
        const std::string bytes(static_cast<size_t>(FileBytes(path) + FileBytes(log) - bytesBefore), 'x');
        std::vector<double> flushes, writes;
        for (int run = 0; run < journalRuns; ++run) {
            const WriteAndFlush took = WriteThenFlush(std::string(folder) + "journal_bench_flush.tmp", bytes);
            flushes.push_back(took.flush);
            writes.push_back(took.write);
        }
        const bench::Sample flush = bench::Summarize(flushes);
        const bench::Sample write = bench::Summarize(writes);
        printf("journal_bench pass_changes=%d journal_wall_ms=%.2f bytes=%zu write_ms=%.3f flush_ms=%.3f\n", changes,
               module.median * 1e3, bytes.size(), write.median * 1e3, flush.median * 1e3);
        const std::string of = std::to_string(changes) + " changes a pass, " + std::to_string(entries) + " journalled";
        bench::Timed("journal", "the journal's part of a pass, wall clock: " + of, module, 1e3, "ms", 0);
        bench::Timed("journal", "  a flush after writing its " + std::to_string(bytes.size()) + " bytes, wall clock",
                     flush, 1e3, "ms", 0);
        bench::Counted("journal", "  written", written ? 1 : 0, "1", written);
    }
    session.reset();

    // The memory a start holds for each entry of a journal of ten times ENTRIES entries, the file alone as a
    // shut-down leaves it, and half of them in the log, as a kill leaves them. The log is kept from folding.
    const int heldEntries = entries * 10;
    storage_testing::SetJournalFoldBytes(UINT64_MAX / 2);
    const auto heldAtStart = [&](bool halfInLog) {
        removeJournal();
        {
            CVantrel_StorageController writer;
            writer.LoadStatusChanges();
            add(writer, halfInLog ? heldEntries / 2 : heldEntries);
            writer.SaveStatusChanges();
            if (halfInLog) {
                add(writer, heldEntries - heldEntries / 2);
                writer.SaveChangedStatusChanges();
            }
        }
        HeldPerEntry held;
        held.disk = static_cast<double>(FileBytes(path) + FileBytes(log)) / heldEntries;
        const long long module = bench::heap::Live(bench::heap::kModule), terminal = TerminalBytes();
        bench::heap::TellTerminalApart(true);
        auto started = std::make_unique<CVantrel_StorageController>();
        started->LoadStatusChanges();
        held.read = started->GetStatusChanges().size();
        const double per = 1.0 / heldEntries;
        held.module = (bench::heap::Live(bench::heap::kModule) - module) * per;
        held.modulePeak = (bench::heap::Peak(bench::heap::kModule) - module) * per;
        held.terminal = (TerminalBytes() - terminal) * per;
        held.terminalPeak = (bench::heap::Peak(bench::heap::kTerminal) + HostSim::Instance().Data().BlockBytes() -
                             terminal) * per;
        started->SaveStatusChanges();
        held.moduleWritten = (bench::heap::Live(bench::heap::kModule) - module) * per;
        held.terminalWritten = (TerminalBytes() - terminal) * per;
        bench::heap::TellTerminalApart(false);
        started.reset();
        return held;
    };
    for (const bool halfInLog : {false, true}) {
        const HeldPerEntry held = heldAtStart(halfInLog);
        const std::string of = std::to_string(heldEntries) + " entries" + (halfInLog ? ", half in the log" : "");
        printf("journal_bench held_entries=%d half_in_log=%d read_back=%zu disk=%.1f module=%.1f module_peak=%.1f "
               "terminal=%.1f terminal_peak=%.1f module_written=%.1f terminal_written=%.1f\n",
               heldEntries, halfInLog ? 1 : 0, held.read, held.disk, held.module, held.modulePeak, held.terminal,
               held.terminalPeak, held.moduleWritten, held.terminalWritten);
        bench::Line("journal", "bytes an entry takes on disk, journal and log: " + of, bench::Format("%.1f", held.disk),
                    "-", "-");
        // Counted: what the module holds for an entry, once read and while reading, is about what it takes on disk.
        bench::Counted("journal", "  the module's heap an entry holds after the start", held.module,
                       bench::Format("<= %.0f", 2 * held.disk), held.module <= 2 * held.disk);
        bench::Counted("journal", "  the module's heap an entry took at the most during the start", held.modulePeak,
                       bench::Format("<= %.0f", 2 * held.disk), held.modulePeak <= 2 * held.disk);
        bench::Line("journal", "  the terminal's after the start, and at the most during it",
                    bench::Format("%.1f and %.1f", held.terminal, held.terminalPeak), "-", "-");
        bench::Line("journal", "  the module's and the terminal's once the journal was written whole",
                    bench::Format("%.1f and %.1f", held.moduleWritten, held.terminalWritten), "-", "-");
        bench::Counted("journal", "  entries read back", static_cast<double>(held.read), "all",
                       held.read == static_cast<size_t>(heldEntries));
    }
    storage_testing::SetJournalFoldBytes(0);

    // The long days: each pass's journal part on the wall clock (the median, and the largest), the folds
    // that ended and the log's largest size; then the terminal killed and started again: every entry read
    // back, and the start's time. Spaced as a day's passes are, minutes apart, the terminal's thread
    // running the journal's slices between them (the entries turned into its fields, a fold started with
    // the whole list's copy into the new journal's object) and each pass after the fold before it ended,
    // at 75, 150, 300 and 600 passes (or the passes given): the passes whose slices started a fold, their
    // processor time on the terminal's thread with those slices, in all and the longest, every pass's,
    // and the slices' in all and the longest slice; and 300 passes back to back, faster than the folds
    // can follow and leaving the slices no time: the passes that waited for the log while a fold held
    // it, and their waits, and the passes that did the slices' work themselves.
    // VANTREL_JOURNAL_BENCH_NO_RESTART set: the days without their restarts, which take most of a large
    // day's time on a loaded machine.
    const bool restarts = GetEnvironmentVariableA("VANTREL_JOURNAL_BENCH_NO_RESTART", nullptr, 0) == 0;
    std::vector<int> spacedDays;
    for (int i = 2; i < argc; ++i) spacedDays.push_back(atoi(argv[i]));
    if (spacedDays.empty()) spacedDays = bench::SmallRun() ? std::vector<int>{3} : std::vector<int>{75, 150, 300, 600};
    std::vector<std::pair<int, bool>> days;
    for (const int passes : spacedDays) days.emplace_back(passes, true);
    days.emplace_back(bench::SmallRun() ? 3 : 300, false);
    for (const auto& dayRun : days) {
        const int dayPasses = dayRun.first;
        const bool spaced = dayRun.second;
        const std::string day = std::to_string(dayPasses) + " passes of " + std::to_string(passChanges) + " changes";
        removeJournal();
        std::atomic<int> folds{0}, foldsStarted{0};
        storage_testing::SetJournalFoldSteps([&](int step) {
            folds += step == 2;
            foldsStarted += step == 0;
        });
        std::vector<double> waits;
        storage_testing::SetJournalLogWaits([&](double seconds) { waits.push_back(seconds); });
        bench::JournalSlices slices;
        storage_testing::SetJournalSlices([&](double seconds, size_t turned, bool foldStarted, bool inPass) {
            slices.Note(seconds, turned, foldStarted, inPass);
        });
        std::vector<double> dayWalls, foldPasses;
        double longestFoldPass = 0, dayCpu = 0, longestPass = 0;
        size_t longestAt = 0;
        int64_t largestLog = 0;
        bool dayWritten = true;
        session = std::make_unique<CVantrel_StorageController>();
        session->LoadStatusChanges();
        for (int pass = 0; pass < dayPasses; ++pass) {
            if (spaced) session->WaitForJournalFold();
            const int startedBefore = foldsStarted;
            add(*session, passChanges);
            const double start = bench::WallSeconds();
            const double cpuStart = bench::ThreadCpuSeconds();
            dayWritten = session->SaveChangedStatusChanges() && dayWritten;
            const double cpu = bench::ThreadCpuSeconds() - cpuStart;
            dayWalls.push_back(bench::WallSeconds() - start);
            dayCpu += cpu;
            longestPass = std::max(longestPass, cpu);
            largestLog = std::max(largestLog, FileBytes(log));
            if (!spaced) continue;
            // The work the pass left to the terminal's thread, a slice at a time between passes; a fold its
            // slices started has written its journal once it ended.
            const double slicesBefore = slices.cpu;
            bench::RunJournalSlices(*session, &slices);
            const double between = slices.cpu - slicesBefore;
            session->WaitForJournalFold();
            if (foldsStarted == startedBefore) continue;
            foldPasses.push_back(cpu + between);
            printf("journal_bench day_passes=%d fold_pass=%d entries=%zu cpu_ms=%.1f slices_cpu_ms=%.1f\n", dayPasses,
                   pass + 1, session->GetStatusChanges().size(), cpu * 1e3, between * 1e3);
            if (cpu + between >= longestFoldPass) {
                longestFoldPass = cpu + between;
                longestAt = session->GetStatusChanges().size();
            }
        }
        storage_testing::SetJournalSlices(nullptr);
        // Killed: no shut-down; the last fold ends as the object goes.
        const double killStart = bench::WallSeconds();
        session.reset();
        const double lastFold = bench::WallSeconds() - killStart;
        storage_testing::SetJournalFoldSteps(nullptr);
        storage_testing::SetJournalLogWaits(nullptr);
        const size_t dayEntries = static_cast<size_t>(dayPasses) * passChanges;
        const int64_t journalBytes = FileBytes(path), logBytes = FileBytes(log);
        const double restartStart = bench::WallSeconds();
        size_t restartedEntries = 0;
        if (restarts) {
            CVantrel_StorageController restarted;
            restarted.LoadStatusChanges();
            restartedEntries = restarted.GetStatusChanges().size();
        }
        const double restart = bench::WallSeconds() - restartStart;
        const std::string how = spaced ? "spaced" : "back to back";
        double foldTotal = 0, waited = 0;
        for (const double cpu : foldPasses) foldTotal += cpu;
        for (const double wait : waits) waited = std::max(waited, wait);
        printf("journal_bench day_passes=%d %s entries=%zu read_back=%zu folds=%d largest_log=%lld journal=%lld "
               "log=%lld restart_s=%.2f fold_passes=%zu fold_cpu_s=%.3f longest_fold_pass_s=%.3f at=%zu waits=%zu "
               "longest_wait_ms=%.1f day_cpu_s=%.3f longest_pass_s=%.3f slices=%d slices_cpu_s=%.3f "
               "longest_slice_ms=%.1f longest_fold_slice_ms=%.1f in_pass=%d longest_in_pass_ms=%.1f\n",
               dayPasses, how.c_str(), dayEntries, restartedEntries, folds.load(), static_cast<long long>(largestLog),
               static_cast<long long>(journalBytes), static_cast<long long>(logBytes), restart, foldPasses.size(),
               foldTotal, longestFoldPass, longestAt, waits.size(), waited * 1e3, dayCpu, longestPass, slices.slices,
               slices.cpu, slices.longest * 1e3, slices.longestFold * 1e3, slices.inPass, slices.longestInPass * 1e3);
        const bench::Sample dayPass = bench::Summarize(dayWalls);
        const double largestPass = *std::max_element(dayWalls.begin(), dayWalls.end());
        bench::Timed("journal", "the journal's part of a pass in a day of " + day + ", " + how + ", wall clock", dayPass,
                     1e3, "ms", 0);
        bench::Line("journal", "  the largest (a pass that started a fold)", bench::Format("%.3g ms", largestPass * 1e3),
                    "-", "-");
        if (spaced) {
            bench::Line("journal", "  the passes whose slices started a fold, with those slices, processor time on "
                        "the terminal's thread",
                        std::to_string(foldPasses.size()) + bench::Format(": %.3g s in all, the longest %.3g s",
                                                                          foldTotal, longestFoldPass) +
                            " at " + std::to_string(longestAt) + " entries",
                        "-", "-");
            bench::Line("journal", "  every pass's journal part, processor time on the terminal's thread",
                        bench::Format("%.3g s in all, the longest pass %.3g s", dayCpu, longestPass), "-", "-");
            bench::Line("journal", "  the slices between passes, processor time on the terminal's thread",
                        std::to_string(slices.slices) + bench::Format(": %.3g s in all, the longest slice %.3g ms",
                                                                      slices.cpu, slices.longest * 1e3) +
                            bench::Format(", the longest that started a fold %.3g ms", slices.longestFold * 1e3) +
                            ", " + std::to_string(slices.overLong) + " over 20 ms",
                        "-", "-");
        } else {
            bench::Line("journal", "  the passes that waited for the log while a fold held it",
                        std::to_string(waits.size()) + bench::Format(", the longest wait %.3g ms", waited * 1e3), "-",
                        "-");
        }
        bench::Line("journal", "  passes that turned entries or started a fold themselves, the slices given no time",
                    std::to_string(slices.inPass) + bench::Format(", the longest %.3g ms", slices.longestInPass * 1e3),
                    "-", "-");
        bench::Line("journal", "  folds ended during the day", std::to_string(folds), "-", "-");
        bench::Line("journal", "  the log's largest size, bytes", std::to_string(largestLog), "-", "-");
        bench::Line("journal", "  the wait for the last fold at the kill", bench::Format("%.3g s", lastFold), "-", "-");
        bench::Line("journal", "  the journal and the log left by the kill, bytes",
                    std::to_string(journalBytes) + " and " + std::to_string(logBytes), "-", "-");
        bench::Line("journal", "  the restart's read of the journal and its log", bench::Format("%.3g s", restart), "-",
                    "-");
        if (restarts) {
            bench::Counted("journal", "  entries read back after the kill, of " + std::to_string(dayEntries),
                           static_cast<double>(restartedEntries), "all", dayWritten && restartedEntries == dayEntries);
        }
    }
    removeJournal();
    storage_testing::SetJournalPath("");
    module.reset();
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace journal_bench
