// The module's settings sheet opened in the terminal's settings window with many clients in the
// marginal-calculation pass: the time from the terminal's request 17232 to the last page's Load (every
// page created, loaded and enabled; the "Sending margin calls" page takes the pass's clients for its
// excluded-clients combo box). The module has the terminal's fonts, as the terminal tells them at start.
// In CPU time, the median and spread of five runs.
//
//   settings_sheet_bench.exe [CLIENTS] [--once]      (default 100000)
//
// --once opens the sheet once more after a first open, between two named events "sheet_open_begin" and
// "sheet_open_end" that mark the open in the wine server's trace of requests, and prints the messages
// sent to windows during it by message and window class.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench_module.h"
#include "bench_support.h"
#include "core/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "settings/settings_pages.h"

namespace {

// Messages sent during the traced open: (message, class of the window) to the count.
std::map<std::pair<UINT, std::string>, int> g_sent;

LRESULT CALLBACK CountSent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        char name[64] = "";
        GetClassNameA(message->hwnd, name, sizeof name);
        ++g_sent[{message->message, name}];
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void OpenTraced(SimSettingsSheet& sheet, const PLUGIN_CALLBACK_TABLE& callbacks) {
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountSent, nullptr, GetCurrentThreadId());
    CloseHandle(CreateEventA(nullptr, FALSE, FALSE, "sheet_open_begin"));
    sheet.Open(&callbacks);
    CloseHandle(CreateEventA(nullptr, FALSE, FALSE, "sheet_open_end"));
    UnhookWindowsHookEx(hook);
    std::multimap<int, std::string, std::greater<int>> lines;
    int total = 0;
    for (const auto& entry : g_sent) {
        char line[128];
        snprintf(line, sizeof line, "0x%04x %s", entry.first.first, entry.first.second.c_str());
        lines.emplace(entry.second, line);
        total += entry.second;
    }
    printf("messages sent during one open: %d\n", total);
    for (const auto& line : lines) printf("%7d %s\n", line.first, line.second.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? atoi(argv[1]) : 100000;
    const bool once = argc > 2 && strcmp(argv[2], "--once") == 0;
    if (clients <= 0 || clients > 9999999) {
        fprintf(stderr, "usage: settings_sheet_bench [CLIENTS] [--once]\n");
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
    const HOST_APPEARANCE look = TerminalAppearance();
    if (callbacks.SetHostAppearance) callbacks.SetHostAppearance(&look);
    SimSettingsSheet& sheet = sim.SettingsSheet();
    if (once) {
        sheet.Open(&callbacks);
        sheet.Close();
        OpenTraced(sheet, callbacks);
        sheet.Close();
        module.reset();
        storage_testing::SetJournalPath("");
        sim.Reset();
        return 0;
    }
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
