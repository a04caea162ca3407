// Saving the status-change journal: the list of status changes written through the terminal's
// data-object writer into "Vantrel.dat", and read back whole; and the write that follows a pass of a
// third as many changes when the session wrote the journal before, with ENTRIES and five times as many
// entries already in it (the new entries become the terminal's fields, the whole file is written).
//
//   journal_bench.exe [ENTRIES]      (default 40000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "store/storage_controller.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"

namespace journal_bench {

int main(int argc, char** argv) {
    const int entries = argc > 1 ? atoi(argv[1]) : 40000;
    if (entries <= 0) {
        fprintf(stderr, "usage: journal_bench [ENTRIES]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    auto module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module->InitEx(nullptr, &sim.Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);

    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "journal_bench_Vantrel.dat";
    storage_testing::SetJournalPath(path);
    const auto add = [](CVantrel_StorageController& storage, int count) {
        for (int i = 0; i < count; ++i) {
            char client[16];
            snprintf(client, sizeof client, "C%07d", i % 100000);
            storage.GetStatusChanges().emplace_back("MC0001", client, 4, i % 2, 20240131, 101500 + i % 3600, i % 5,
                                                    1.5 + i % 7, (i + 1) % 5, 0.75);
        }
    };
    // Each save is a session's first, which turns every entry into the terminal's fields.
    std::unique_ptr<CVantrel_StorageController> writer;
    bool saved = true;
    const bench::Sample save = bench::PerOperation(
        bench::kRuns, 1,
        [&] {
            DeleteFileA(path.c_str());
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

    const int passChanges = entries / 3;
    for (const int before : {entries, entries * 5}) {
        std::unique_ptr<CVantrel_StorageController> session;
        bool written = true;
        const bench::Sample afterPass = bench::PerOperation(
            bench::kRuns, 1,
            [&] {
                session = std::make_unique<CVantrel_StorageController>();
                add(*session, before);
                written = session->SaveStatusChanges() && written;
                add(*session, passChanges);
            },
            [&] { written = session->SaveStatusChanges() && written; });
        printf("journal_bench before=%d pass_changes=%d write_ms=%.1f spread_ms=%.1f\n", before, passChanges,
               afterPass.median * 1e3, afterPass.spread * 1e3);
        bench::Timed("journal",
                     "write after a pass of " + std::to_string(passChanges) + " changes, " + std::to_string(before) +
                         " entries before them",
                     afterPass, 1e3, "ms", 0);
        bench::Counted("journal", "  written", written ? 1 : 0, "1", written);
    }
    DeleteFileA(path.c_str());
    storage_testing::SetJournalPath("");
    module.reset();
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace journal_bench
