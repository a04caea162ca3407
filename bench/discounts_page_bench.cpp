// The settings page "Discounts schema" with a set-up of its own for each of many firms: the page's Load
// (the working copy and the list's rows), a change of the selected firm, Validate over every entry and
// Save of the working copy. In CPU time, the median and spread of five runs.
//
//   discounts_page_bench.exe [FIRMS]      (default 1000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_module.h"
#include "bench_support.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "margincall/ui/discounts_schema_page.h"
#include "platform/vovuv.h"
#include "resources/mc_spot_pages_ids.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace discounts_page_bench {

int main(int argc, char** argv) {
    const int firms = argc > 1 ? atoi(argv[1]) : 1000;
    if (firms <= 0 || firms > 100000) {
        fprintf(stderr, "usage: discounts_page_bench [FIRMS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    InitCommonControls();
    sim.SetRecording(false);
    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    const std::string folder = bench::TempFolder("discounts_page_bench");
    const std::string ini = folder + "\\vantrel.ini";
    // Every firm sends its demand notice with a template and on a schedule, so Validate checks it all.
    std::string text = "[Vantrel2]\r\n";
    for (int i = 0; i < firms; ++i) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, "_F%06d", i);
        text += std::string("SendMDStatus1") + suffix + "=1\r\nMDStatusTemplateFile1" + suffix + "=C:\\t\\demand.txt\r\n" +
                "ScheduledSendMD" + suffix + "=1\r\nScheduleMD" + suffix + "=10:00,15:00\r\n";
    }
    bench::WriteText(ini, text);
    auto module = bench::StartModule("discounts_page_bench", ini);
    if (!module) return 1;
    PLUGIN_CALLBACK_TABLE table = module->GetCallbackTable();
    sim.SetPluginCallbacks(&table);
    SimSettingsSheet& sheet = sim.SettingsSheet();
    module->OpenSettings();
    const int index = sheet.FindPage("Discounts schema");
    if (index < 0) {
        fprintf(stderr, "no Discounts schema page\n");
        return 1;
    }
    const SETTINGS_PAGE page = sheet.Pages()[static_cast<size_t>(index)];
    HWND list = sheet.Control(index, IDC_DS_FIRMS);

    const bench::Sample load = bench::PerOperation([&] { page.Load(page.window, page.context); }, 50);
    const int rows = GetNRows(list) - 1;
    int line = 1;
    const bench::Sample select = bench::PerOperation([&] {
        line = line % rows + 1;
        SetSelection(list, line, 0);
    });
    int valid = 0;
    const bench::Sample validate = bench::PerOperation([&] { valid = page.Validate(page.window, 0); }, 50);
    const bench::Sample save = bench::PerOperation([&] { page.Save(page.window, page.context); }, 50);
    const size_t saved = CVantrel_MainMarginCalls::GetParamSets().size();
    sheet.Close();

    const std::string size = " (" + std::to_string(firms) + " firms)";
    bench::Timed("discounts page", "Load" + size, load, 1e3, "ms", 50);
    bench::Timed("discounts page", "a selection change" + size, select, 1e3, "ms", 50);
    bench::Timed("discounts page", "Validate" + size, validate, 1e3, "ms", 50);
    bench::Timed("discounts page", "Save" + size, save, 1e3, "ms", 50);
    bench::Counted("discounts page", "list rows", rows, std::to_string(firms + 1), rows == firms + 1);
    bench::Counted("discounts page", "entries saved", static_cast<double>(saved), std::to_string(firms + 1),
                   saved == static_cast<size_t>(firms + 1));
    bench::Counted("discounts page", "page valid", valid, "1", valid == 1);
    printf("discounts_page_bench firms=%d load_ms=%.2f select_ms=%.3f validate_ms=%.2f save_ms=%.2f\n", firms,
           load.median * 1e3, select.median * 1e3, validate.median * 1e3, save.median * 1e3);
    module.reset();
    sim.Reset();
    DeleteFileA(ini.c_str());
    RemoveDirectoryA(folder.c_str());
    return bench::Failed() ? 1 : 0;
}

}  // namespace discounts_page_bench
