// OK on the settings sheet with the eight pages of the derivatives-market margin-call kinds changed:
// every notice switched on, every SMS toggle released, twenty template files chosen, and the
// manual-sending switch clicked so that every body is read again. The figure is the module's own work
// of the eight pages, validating and saving; the INI file written after the last page is shown beside
// it (the platform's profile writes, one per key, make most of it). In CPU time, the median and spread
// of five runs.
//
//   kind_pages_bench.exe [TEMPLATE-BYTES]      (default 4096: the size of each template file)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_module.h"
#include "bench_support.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "margincall/ui/mc_pages.h"
#include "resources/mc_kind_pages_ids.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace kind_pages_bench {

namespace {

const char* const kPages[] = {"Neg. fund balance",          "Adequacy funds level",
                              "Adequacy funds level (open pos.)", "Collateral liquidity ratio",
                              "Planned collateral liquidity ratio", "Composite criterion",
                              "Gross limit excess",         "Arbitrary risk parameter"};

// The notify boxes and template sets of each page (the funds pages have two of each).
struct PageChanges {
    std::vector<int> notify;
    std::vector<int> toggles;
    std::vector<int> fields;
};
const PageChanges kChanges[] = {
    {{IDC_NEGF_NOTIFY}, {IDC_MCP_SMS_TOGGLE}, {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE}},
    {{IDC_SFR_DANGER, IDC_SFR_CRITICAL},
     {IDC_SFR_DANGER_TOGGLE, IDC_SFR_CRITICAL_TOGGLE},
     {IDC_SFR_DANGER_TEMPLATE, IDC_SFR_DANGER_SMS, IDC_SFR_CRITICAL_TEMPLATE, IDC_SFR_CRITICAL_SMS}},
    {{IDC_SFR_DANGER, IDC_SFR_CRITICAL},
     {IDC_SFR_DANGER_TOGGLE, IDC_SFR_CRITICAL_TOGGLE},
     {IDC_SFR_DANGER_TEMPLATE, IDC_SFR_DANGER_SMS, IDC_SFR_CRITICAL_TEMPLATE, IDC_SFR_CRITICAL_SMS}},
    {{IDC_CLGO_NOTIFY}, {IDC_MCP_SMS_TOGGLE}, {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE}},
    {{IDC_CLGO_NOTIFY}, {IDC_MCP_SMS_TOGGLE}, {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE}},
    {{IDC_COMP_NOTIFY_0, IDC_COMP_NOTIFY_1, IDC_COMP_NOTIFY_2},
     {IDC_MCP_SMS_TOGGLE},
     {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE}},
    {{IDC_GL_NOTIFY}, {IDC_MCP_SMS_TOGGLE}, {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE}},
    {{IDC_UP_NOTIFY}, {IDC_MCP_SMS_TOGGLE}, {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE}},
};


}  // namespace

int main(int argc, char** argv) {
    const int bytes = argc > 1 ? atoi(argv[1]) : 4096;
    if (bytes <= 0 || bytes > 1 << 20) {
        fprintf(stderr, "usage: kind_pages_bench [TEMPLATE-BYTES]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    InitCommonControls();
    sim.SetRecording(false);
    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    const std::string folder = bench::TempFolder("kind_pages_bench");
    const std::string ini = folder + "\\vantrel.ini";
    bench::WriteText(ini, "[Vantrel2]\r\n");
    auto module = bench::StartModule("kind_pages_bench", ini);
    if (!module) return 1;
    PLUGIN_CALLBACK_TABLE table = module->GetCallbackTable();
    sim.SetPluginCallbacks(&table);
    SimSettingsSheet& sheet = sim.SettingsSheet();

    std::string body;
    for (int i = 0; static_cast<int>(body.size()) < bytes; ++i) body += "Line " + std::to_string(i) + " of the notice %s\r\n";
    body.resize(static_cast<size_t>(bytes));
    // Twenty files, written afresh each time the sheet opens.
    std::vector<std::string> files;
    std::vector<const SETTINGS_PAGE*> pages;
    auto open = [&] {
        module->OpenSettings();
        pages.clear();
        files.clear();
        for (size_t p = 0; p < sizeof kPages / sizeof kPages[0]; ++p) {
            const int index = sheet.FindPage(kPages[p]);
            if (index < 0) continue;
            pages.push_back(&sheet.Pages()[static_cast<size_t>(index)]);
            for (int id : kChanges[p].notify) sheet.SetCheck(index, id, true);
            for (int id : kChanges[p].toggles) sheet.SetCheck(index, id, false);
            for (int id : kChanges[p].fields) {
                files.push_back(folder + "\\template" + std::to_string(files.size()) + ".txt");
                bench::WriteText(files.back(), body);
                InitPathField(sheet.Pages()[static_cast<size_t>(index)].window, id, files.back().c_str());
            }
            // The arbitrary risk parameter needs one picked.
            if (HWND combo = sheet.Control(index, IDC_UP_PARAM)) SendMessageA(combo, CB_SETCURSEL, 0, 0);
        }
        SheetManualSendingFlag() = true;
    };
    int valid = 0;
    size_t bodiesRead = 0;
    // The eight pages validate and save; the other pages of the sheet have not saved, so the file waits.
    open();
    const bench::Sample pagesWork = bench::PerOperation(bench::kRuns, 50, [] { SheetManualSendingFlag() = true; }, [&] {
        valid = 0;
        for (const SETTINGS_PAGE* page : pages) valid += page->Validate(page->window, 1);
        for (const SETTINGS_PAGE* page : pages) page->Save(page->window, page->context);
    });
    // A body read from its file, line ends made line feeds.
    auto read = [](const std::string& text) { return text.compare(0, 7, "Line 0 ") == 0 && text.find('\r') == std::string::npos; };
    for (int kind : {4, 7, 8, 9, 10, 11}) {
        bodiesRead += read(CVantrel_Settings::GetBodyText(kind));
        bodiesRead += read(CVantrel_Settings::GetSmsBodyText(kind));
    }
    for (int level = 0; level < kSFRLevelCount; ++level) {
        bodiesRead += read(CVantrel_MarginCallKinds::GetSFRBody(level));
        bodiesRead += read(CVantrel_MarginCallKinds::GetSmsSFRBody(level));
        bodiesRead += read(CVantrel_MarginCallKinds::GetSFRBodyFp(level));
        bodiesRead += read(CVantrel_MarginCallKinds::GetSmsSFRBodyFp(level));
    }
    // The rest of the sheet saves and the file is written.
    const bench::Sample fileWork = bench::PerOperation(bench::kRuns, 1, open, [&] { sheet.PressOk(); });
    sheet.Close();

    const std::string size = " (" + std::to_string(bytes) + "-byte templates)";
    bench::Timed("kind pages", "OK: the eight pages validate and save, 20 bodies read" + size, pagesWork, 1e3, "ms",
                 100);
    bench::Shown("kind pages", "  OK on the whole sheet, the INI file written", fileWork, 1e3, "ms");
    bench::Counted("kind pages", "pages valid", valid, "8", valid == 8);
    bench::Counted("kind pages", "template bodies read", static_cast<double>(bodiesRead), "20", bodiesRead == 20);
    printf("kind_pages_bench bytes=%d pages_ms=%.1f sheet_ms=%.1f valid=%d bodies=%zu\n", bytes,
           pagesWork.median * 1e3, fileWork.median * 1e3, valid, bodiesRead);
    module.reset();
    sim.Reset();
    for (const std::string& file : files) DeleteFileA(file.c_str());
    DeleteFileA(ini.c_str());
    RemoveDirectoryA(folder.c_str());
    return bench::Failed() ? 1 : 0;
}

}  // namespace kind_pages_bench
