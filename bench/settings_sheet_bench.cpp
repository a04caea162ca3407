// The module's settings sheet opened in the terminal's settings window with many clients in the
// marginal-calculation pass: the time from the terminal's request 17232 to the last page's Load (every
// page created, loaded and enabled; the "Sending margin calls" page takes the pass's clients for its
// excluded-clients combo box). The module has the terminal's fonts, as the terminal tells them at start.
// In CPU time, the median and spread of five runs.
//
// Beside it, the floor the terminal's window imposes: the window opened with no module, and the same
// pages created in its page area from the same templates, with the same font, by a dialog procedure that
// does nothing. A run alternates the two, pair by pair, for a second of the clock; the module's share is
// the run's opens less its floors (a run whose floors came out above its opens counts as none). The
// share has the aim every dialog has; the floor alone is most of the sheet's own aim.
//
//   settings_sheet_bench.exe [CLIENTS] [--once]      (default 100000)
//
// --once opens the sheet once more after a first open, between two named events "sheet_open_begin" and
// "sheet_open_end" that mark the open in the wine server's trace of requests, and prints the messages
// sent to windows during it by message and window class.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_module.h"
#include "bench_support.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "settings/ui/settings_pages.h"

namespace settings_sheet_bench {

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

// The sheet's pages as the terminal is asked to create them while the sheet opens: kept while
// `g_recordPages` is set, the pages being those whose parent is the page area.
struct PageCreation {
    HINSTANCE module;
    const void* dialogTemplate;
    HFONT font;
    int flag;
    HWND parent;
};
std::vector<PageCreation> g_pages;
bool g_recordPages = false;
HostEntry<host_entry::CreateModeless>::Fn g_createModeless = nullptr;

HWND RecordingCreateModeless(HINSTANCE module, const void* dialogTemplate, HFONT font, int flag, HWND parent,
                             DLGPROC proc, LPARAM param) {
    if (g_recordPages) g_pages.push_back({module, dialogTemplate, font, flag, parent});
    return g_createModeless(module, dialogTemplate, font, flag, parent, proc, param);
}

INT_PTR CALLBACK NoModuleCode(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The floor: the terminal's window with no module's pages, then the recorded pages created into its page
// area as the terminal creates them, hidden as it hides them and the first shown.
void OpenFloor(SimSettingsSheet& sheet, const PLUGIN_CALLBACK_TABLE& noModule) {
    sheet.Open(&noModule);
    HWND first = nullptr;
    for (const PageCreation& page : g_pages) {
        HWND window = g_createModeless(page.module, page.dialogTemplate, page.font, page.flag, sheet.PageArea(),
                                       NoModuleCode, 0);
        if (window) ShowWindow(window, SW_HIDE);
        if (!first) first = window;
    }
    if (first) ShowWindow(first, SW_SHOW);
}

// A run's opens of the sheet use at least this much of the clock, in at most so many pairs.
const double kLeastOpenSeconds = bench::SmallRun() ? 0 : 1.0;
constexpr int kMostPairs = 10;

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int WindowsUnder(HWND window) {
    int count = 0;
    EnumChildWindows(window, CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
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
    // The module copies the host's functions when it starts: the recording entry goes in first.
    g_createModeless = GetHostEntry<host_entry::CreateModeless>(sim.Functions());
    SetHostEntry<host_entry::CreateModeless>(sim.Functions(), RecordingCreateModeless);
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
    // The pages of one open, created straight into the page area (a page's own child dialogs are the
    // module's doing).
    g_recordPages = true;
    sheet.Open(&callbacks);
    g_recordPages = false;
    g_pages.erase(std::remove_if(g_pages.begin(), g_pages.end(),
                                 [&](const PageCreation& page) { return page.parent != sheet.PageArea(); }),
                  g_pages.end());
    const int sheetWindows = WindowsUnder(sheet.PageArea());
    PLUGIN_CALLBACK_TABLE noModule = {};
    noModule.size = sizeof noModule;
    OpenFloor(sheet, noModule);
    const int floorWindows = WindowsUnder(sheet.PageArea());
    sheet.Close();

    size_t pages = 0;
    std::vector<double> opens, floors, shares;
    for (int r = 0; r < bench::kRuns; ++r) {
        // A run alternates opens of the sheet and of the floor, so that whatever else the machine does
        // falls on both alike, until the sheet's opens have used a second of the clock.
        double openUsed = 0;
        double floorUsed = 0;
        int pairs = 0;
        while (pairs < 2 || (openUsed < kLeastOpenSeconds && pairs < kMostPairs)) {
            sheet.Close();
            double start = bench::ThreadCpuSeconds();
            sheet.Open(&callbacks);
            openUsed += bench::ThreadCpuSeconds() - start;
            pages = sheet.Pages().size();
            sheet.Close();
            start = bench::ThreadCpuSeconds();
            OpenFloor(sheet, noModule);
            floorUsed += bench::ThreadCpuSeconds() - start;
            ++pairs;
        }
        opens.push_back(openUsed / pairs);
        floors.push_back(floorUsed / pairs);
        shares.push_back(std::max(0.0, openUsed - floorUsed) / pairs);
    }
    sheet.Close();
    sheet.Open(&callbacks);
    const size_t pending = SettingsPagesAwaitingSave().size();
    sheet.Close();
    const bench::Sample open = bench::Summarize(opens);
    const bench::Sample floor = bench::Summarize(floors);
    const bench::Sample share = bench::Summarize(shares);
    printf("settings_sheet_bench clients=%d open_ms=%.1f floor_ms=%.1f module_ms=%.1f pages=%zu awaiting_save=%zu "
           "page_templates=%zu windows_in_pages=%d windows_in_floor_pages=%d\n",
           clients, open.median * 1e3, floor.median * 1e3, share.median * 1e3, pages, pending, g_pages.size(),
           sheetWindows, floorWindows);
    const std::string size = " (" + std::to_string(clients) + " clients in the pass)";
    bench::Timed("settings sheet", "request 17232 to the last page's Load" + size, open, 1e3, "ms", 250);
    bench::Shown("settings sheet", "pages created from their templates alone (window, no module code)", floor, 1e3,
                 "ms");
    bench::Timed("settings sheet", "the module's share: open less pages alone, per run", share, 1e3, "ms", 100);
    bench::Counted("settings sheet", "pages listed, pages awaiting their save", static_cast<double>(pages),
                   "29, 26", pages == 29 && pending == 26);
    module.reset();
    storage_testing::SetJournalPath("");
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace settings_sheet_bench
