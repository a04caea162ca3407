// The position rollover's "Rollover parameters" and "Classes and instruments" pages and the margin
// rollover's phase-1 "Rollover parameters" page over many clients' records: each page's Load with its list filled, a sort of the list flipped by its client column and
// back, and its Save into the settings object (the INI file is written by the sheet's last page, which
// is kept open here). In CPU time, the median and spread of five runs.
//
//   rollover_pages_bench.exe [CLIENTS]      (default 10000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "page_bench.h"
#include "rollover/ui/pages/margin_rollover_pages.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "framework/ui/host_list.h"
#include "hostsim.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace rollover_pages_bench {

namespace {

// Load, sort flip and Save of one page; the page's list holds `listed` data rows after Load.
struct PageFigures {
    // Times are in seconds; the printing in main multiplies them by 1e3 to give milliseconds.
    bench::Sample load, sort, save;
    int listed = 0;
};

// The order matters: Load fills the list that the sort and the Save then work on. The settings
// must hold the clients' records before the call, and the caller still owns the page afterwards
// and destroys it.
PageFigures Measure(HWND page, int listId, CVantrel_Settings& settings, SettingsPageLoadFn load,
                    SettingsPageSaveFn save) {
    PageFigures figures;
    HWND list = GetDlgItem(page, listId);
    // The same page is loaded again and again, so every Load after the first meets a list that is
    // already filled. A Load that added rows instead of replacing them would show in the count
    // below.
    figures.load = bench::PerOperation(bench::kRuns, 20, [] {}, [&] { load(page, &settings); });
    // One row of the list is not a client's: 10001 rows give 10000 listed.
    figures.listed = GetNRows(list) - 1;
    const LIST_SORT_FIELD descending = {1, 0};
    // One operation is two calls, the sort by one field and the return to no sort fields, so the
    // figure covers the flip and the way back together.
    figures.sort = bench::PerOperation(bench::kRuns, 20, [] {}, [&] {
        ListSetSortFields(list, 1, &descending);
        ListSetSortFields(list, 0, nullptr);
    });
    figures.save = bench::MeasurePageSave(page, settings, save);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and so ends in the usage line with exit code 2.
    const int clientCount = argc > 1 ? atoi(argv[1]) : 10000;
    if (clientCount <= 0) {
        fprintf(stderr, "usage: rollover_pages_bench [CLIENTS]\n");
        return 2;
    }
    // The variable hides the namespace's name only for plain uses: before `::` the compiler looks
    // for namespaces and types alone, so `bench::Timed` still works below. The two references
    // after it point into this object, which must outlive their use.
    bench::PagesBench bench;
    HostSim& sim = bench.sim;
    CVantrel_Settings& settings = bench.settings;

    std::map<std::string, CLIENT_REPO_PARAMS> records;
    std::map<std::string, std::vector<std::string>> priorities;
    char code[32];
    for (int i = 0; i < clientCount; ++i) {
        // Each index gives its own code, such as CL000042 for 42, so the map ends with exactly
        // clientCount records, which the final check relies on.
        snprintf(code, sizeof code, "CL%06d", i);
        CLIENT_REPO_PARAMS& record = records[code];
        record.clientCode = code;
        // The remainders vary the rows: client 20 gets 0.03, a term of 21 and 0.035 in the second
        // slot. Both rates are 0 for client 0 and every 221st after it, while the term stays
        // within 1 to 30.
        record.slots[0].repoRate = 0.01 * (i % 17);
        record.slots[0].repoTerm = 1 + i % 30;
        record.slots[1].repoRate = 0.005 * (i % 13);
        priorities[code] = {"SBER", "GAZP", "LKOH"};
    }
    settings.SetClientsRepoParams(0, records);
    settings.SetClientsSecPriority(priorities);

    HWND params = CreateSettingsPage(true, IDD_POS_ROLLOVER_PARAMS_PAGE, sim.MainWindow(), PosRolloverParamsPage_DlgProc,
                                     {});
    const PageFigures rates = Measure(params, IDC_RP_LIST, settings, PosRolloverParamsPage_Load, PosRolloverParamsPage_Save);
    // Counted after the Saves, to show that they kept one record per client.
    const size_t savedRates = settings.GetClientsRepoParams(0).size();
    DestroyWindow(params);

    HWND classes = CreateSettingsPage(true, IDD_CLASSES_INSTRUMENTS_PAGE, sim.MainWindow(),
                                      ClassesInstrumentsPage_DlgProc, {});
    const PageFigures lists = Measure(classes, IDC_CI_LIST, settings, ClassesInstrumentsPage_Load,
                                      ClassesInstrumentsPage_Save);
    const size_t savedLists = settings.GetClientsSecPriority().size();
    DestroyWindow(classes);

    std::map<std::string, CLIENT_REPO_PARAMS> phaseRecords = records;
    // The copied records must carry the kind they are stored under on the next line; the first
    // page's records went in under kind 0.
    for (auto& entry : phaseRecords) entry.second.rolloverKind = kMarginPhase1Kind;
    settings.SetClientsRepoParams(kMarginPhase1Kind, phaseRecords);
    HWND phase1 = CreateSettingsPage(true, IDD_PHASE1_ROLLOVER_PARAMS_PAGE, sim.MainWindow(), RolloverPhase1Page_DlgProc,
                                     {});
    const PageFigures margin = Measure(phase1, IDC_RP_LIST, settings, RolloverPhase1Page_Load, RolloverPhase1Page_Save);
    const size_t savedMargin = settings.GetClientsRepoParams(kMarginPhase1Kind).size();
    DestroyWindow(phase1);

    printf("rollover_pages_bench clients=%d params_load_ms=%.2f params_sort_ms=%.2f params_save_ms=%.2f "
           "classes_load_ms=%.2f classes_sort_ms=%.2f classes_save_ms=%.2f margin_load_ms=%.2f margin_save_ms=%.2f\n",
           clientCount, rates.load.median * 1e3, rates.sort.median * 1e3, rates.save.median * 1e3,
           lists.load.median * 1e3, lists.sort.median * 1e3, lists.save.median * 1e3, margin.load.median * 1e3,
           margin.save.median * 1e3);
    const std::string size = " (" + std::to_string(clientCount) + " clients)";
    const char* name = "rollover pages";
    // The 200 ms is for the whole page whatever the size; at the default 10000 clients it comes to
    // 20 microseconds each.
    bench::Timed(name, "rollover parameters: load with the list filled" + size, rates.load, 1e3, "ms", 200);
    bench::Timed(name, "rollover parameters: sort flipped and back" + size, rates.sort, 1e3, "ms", 200);
    bench::Timed(name, "rollover parameters: save" + size, rates.save, 1e3, "ms", 200);
    bench::Timed(name, "classes and instruments: load with the list filled" + size, lists.load, 1e3, "ms", 200);
    bench::Timed(name, "classes and instruments: sort flipped and back" + size, lists.sort, 1e3, "ms", 200);
    bench::Timed(name, "classes and instruments: save" + size, lists.save, 1e3, "ms", 200);
    bench::Timed(name, "margin rollover phase 1: load with the list filled" + size, margin.load, 1e3, "ms", 200);
    bench::Timed(name, "margin rollover phase 1: save" + size, margin.save, 1e3, "ms", 200);
    // The figure shown is the sum over the pages, but each page is tested on its own, so 10001
    // rows on one and 9999 on another do not cancel out. The saved counts enter only the test.
    bench::Counted(name, "clients listed and saved by the three pages", rates.listed + lists.listed + margin.listed,
                   std::to_string(3 * clientCount),
                   rates.listed == clientCount && lists.listed == clientCount && margin.listed == clientCount &&
                       savedRates == static_cast<size_t>(clientCount) && savedLists == static_cast<size_t>(clientCount) &&
                       savedMargin == static_cast<size_t>(clientCount));
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace rollover_pages_bench
