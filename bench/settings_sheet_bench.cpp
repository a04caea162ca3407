// The module's settings sheet opened in the terminal's settings window with many clients in the
// marginal-calculation pass: the time from the terminal's request 17232 to the last page's Load (every
// page created, loaded and enabled; the "Sending margin calls" page takes the pass's clients for its
// excluded-clients combo box). In CPU time, the median and spread of five runs.
//
//   settings_sheet_bench.exe [CLIENTS]      (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_module.h"
#include "bench_support.h"
#include "core/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "settings/settings_pages.h"

int main(int argc, char** argv) {
    const int clients = argc > 1 ? atoi(argv[1]) : 100000;
    if (clients <= 0 || clients > 9999999) {
        fprintf(stderr, "usage: settings_sheet_bench [CLIENTS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    InitCommonControls();
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string ini = std::string(folder) + "settings_sheet_bench.ini";
    DeleteFileA(ini.c_str());
    storage_testing::SetJournalPath(std::string(folder) + "settings_sheet_bench_Vantrel.dat");
    auto module = bench::StartModule("settings_sheet_bench", ini);
    if (!module) return 1;
    sim.SetRecording(false);
    // The clients the last pass reported.
    char client[16];
    for (int i = 0; i < clients; ++i) {
        snprintf(client, sizeof client, "C%07d", i);
        module->GetPassClientSet().insert(FIRM_CLIENT_TAG("MC0001", client, ""));
    }
    const PLUGIN_CALLBACK_TABLE callbacks = module->GetCallbackTable();
    SimSettingsSheet& sheet = sim.SettingsSheet();
    size_t pages = 0;
    const bench::Sample open = bench::PerOperation(
        bench::kRuns, 20, [&] { sheet.Close(); },
        [&] {
            sheet.Open(&callbacks);
            pages = sheet.Pages().size();
        });
    const size_t pending = SettingsPagesAwaitingSave().size();
    sheet.Close();
    printf("settings_sheet_bench clients=%d open_ms=%.1f pages=%zu awaiting_save=%zu\n", clients, open.median * 1e3,
           pages, pending);
    const std::string size = " (" + std::to_string(clients) + " clients in the pass)";
    bench::Timed("settings sheet", "request 17232 to the last page's Load" + size, open, 1e3, "ms", 250);
    bench::Counted("settings sheet", "pages listed, pages awaiting their save", static_cast<double>(pages),
                   "29, 26", pages == 29 && pending == 26);
    module.reset();
    storage_testing::SetJournalPath("");
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}
