// The FX rollover's "Rollover parameters" page over many clients' rates and its "Classes and
// instruments" page over many currency pairs: Load with the list filled, the two-step schema switched
// on with the short side copied to every client, Reset of the pairs to the default one, and each page's
// Save into the settings object (the INI file is written by the sheet's last page, which is kept open
// here). In CPU time, the median and spread of five runs.
//
//   fx_rollover_pages_bench.exe [CLIENTS] [PAIRS]      (defaults 10000 and 1000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "page_bench.h"
#include "rollover/ui/pages/fx_rollover_pages.h"
#include "framework/ui/host_list.h"
#include "hostsim.h"
#include "settings/fx_settings.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace fx_rollover_pages_bench {

int main(int argc, char** argv) {
    const int clientCount = argc > 1 ? atoi(argv[1]) : 10000;
    const int pairCount = argc > 2 ? atoi(argv[2]) : 1000;
    if (clientCount <= 0 || pairCount <= 0) {
        fprintf(stderr, "usage: fx_rollover_pages_bench [CLIENTS] [PAIRS]\n");
        return 2;
    }
    bench::PagesBench bench;
    HostSim& sim = bench.sim;
    CVantrel_Settings& settings = bench.settings;
    SetFxRolloverEnabled(settings, 1);
    SetFxUseTwoStepSchema(settings, false);

    std::map<std::string, CLIENT_REPO_PARAMS> records;
    char code[32];
    for (int i = 0; i < clientCount; ++i) {
        snprintf(code, sizeof code, "CL%06d", i);
        CLIENT_REPO_PARAMS& record = records[code];
        record.rolloverKind = kRolloverFx;
        record.clientCode = code;
        record.slots[1].repoRate = 0.005 * (i % 13);
    }
    settings.SetClientsRepoParams(kRolloverFx, records);
    CURRENCY_RECORD_SET pairs;
    for (int i = 0; i < pairCount; ++i) {
        snprintf(code, sizeof code, "C%03d", i);
        CURRENCY_RECORD pair(kFxRolloverMarketSlot, code);
        pair.SetCodes({std::string(code) + "_TOM", "", std::string(code) + "_TOD", ""});
        pairs.insert(pair);
    }
    settings.SetCurrencyPairs(kFxRolloverMarketSlot, pairs);

    // "Rollover parameters": Load, the two-step schema on with Yes (from the page as loaded), Save.
    HWND params = CreateSettingsPage(true, IDD_FX_ROLLOVER_PARAMS_PAGE, sim.MainWindow(), FxRolloverParamsPage_DlgProc,
                                     {});
    HWND list = GetDlgItem(params, IDC_RP_LIST);
    const bench::Sample paramsLoad =
        bench::PerOperation(bench::kRuns, 20, [] {}, [&] { FxRolloverParamsPage_Load(params, &settings); });
    const int listed = GetNRows(list) - 1;
    const bench::Sample twoStep = bench::PerOperation(
        bench::kRuns, 20,
        [&] {
            FxRolloverParamsPage_Load(params, &settings);
            sim.Script().messageBoxAnswers.push_back(IDYES);
            CheckDlgButton(params, IDC_FRP_TWO_STEP, BST_CHECKED);
        },
        [&] { bench::Click(params, IDC_FRP_TWO_STEP); });
    const bench::Sample paramsSave = bench::MeasurePageSave(params, settings, FxRolloverParamsPage_Save);
    int copied = 0;
    for (const auto& entry : settings.GetClientsRepoParams(kRolloverFx)) {
        const auto longSide = entry.second.slots.find(0);
        copied += longSide != entry.second.slots.end() && longSide->second.repoRate == entry.second.slots.at(1).repoRate;
    }
    DestroyWindow(params);

    // "Classes and instruments": Load, Reset to the default pair (from the page as loaded), Save.
    HWND classes = CreateSettingsPage(true, IDD_FX_CLASSES_PAGE, sim.MainWindow(), FxClassesPage_DlgProc, {});
    HWND pairList = GetDlgItem(classes, IDC_FXC_LIST);
    const bench::Sample classesLoad =
        bench::PerOperation(bench::kRuns, 20, [] {}, [&] { FxClassesPage_Load(classes, &settings); });
    const int pairsListed = GetNRows(pairList) - 1;
    const bench::Sample reset = bench::PerOperation(
        bench::kRuns, 20, [&] { FxClassesPage_Load(classes, &settings); },
        [&] { bench::Click(classes, IDC_FXC_RESET); });
    const int afterReset = GetNRows(pairList) - 1;
    FxClassesPage_Load(classes, &settings);
    const bench::Sample classesSave = bench::MeasurePageSave(classes, settings, FxClassesPage_Save);
    const size_t savedPairs = CVantrel_MarketSlots::GetCurrencyPairs(kFxRolloverMarketSlot).size();
    DestroyWindow(classes);

    printf("fx_rollover_pages_bench clients=%d pairs=%d params_load_ms=%.2f two_step_yes_ms=%.2f params_save_ms=%.2f "
           "classes_load_ms=%.2f reset_ms=%.2f classes_save_ms=%.2f\n",
           clientCount, pairCount, paramsLoad.median * 1e3, twoStep.median * 1e3, paramsSave.median * 1e3,
           classesLoad.median * 1e3, reset.median * 1e3, classesSave.median * 1e3);
    const std::string clientsSize = " (" + std::to_string(clientCount) + " clients)";
    const std::string pairsSize = " (" + std::to_string(pairCount) + " pairs)";
    const char* name = "FX rollover pages";
    bench::Timed(name, "rollover parameters: load with the list filled" + clientsSize, paramsLoad, 1e3, "ms", 200);
    bench::Timed(name, "rollover parameters: two-step schema on, short side copied" + clientsSize, twoStep, 1e3, "ms",
                 200);
    bench::Timed(name, "rollover parameters: save" + clientsSize, paramsSave, 1e3, "ms", 200);
    bench::Timed(name, "classes and instruments: load with the list filled" + pairsSize, classesLoad, 1e3, "ms", 200);
    bench::Timed(name, "classes and instruments: reset to the default pair" + pairsSize, reset, 1e3, "ms", 200);
    bench::Timed(name, "classes and instruments: save" + pairsSize, classesSave, 1e3, "ms", 200);
    bench::Counted(name, "clients listed and given their short rate on the long side", listed + copied,
                   std::to_string(2 * clientCount), listed == clientCount && copied == clientCount);
    bench::Counted(name, "pairs listed, then listed after reset, then saved", pairsListed + afterReset,
                   std::to_string(pairCount + 1),
                   pairsListed == pairCount && afterReset == 1 && savedPairs == static_cast<size_t>(pairCount));
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace fx_rollover_pages_bench
