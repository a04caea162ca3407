// The closing pages of the settings sheet over many records: the templates page's load, a keystroke in
// its filter and a "Make default" over RULES close-position rules, and the order-parameters page offering
// the market-order classes of a terminal with CLASSES classes (until the class picker runs its loop).
// In CPU time, the median and spread of five runs.
//
//   closing_pages_bench.exe [RULES [CLASSES]]      (default 1000 1000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "page_bench.h"
#include "closing/ui/closing_pages.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/ui/host_list.h"
#include "hostsim.h"
#include "resources/resource.h"
#include "settings/class_rows.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace closing_pages_bench {

int main(int argc, char** argv) {
    const int ruleCount = argc > 1 ? atoi(argv[1]) : 1000;
    const int classCount = argc > 2 ? atoi(argv[2]) : 1000;
    if (ruleCount <= 0 || classCount <= 0) {
        fprintf(stderr, "usage: closing_pages_bench [RULES [CLASSES]]\n");
        return 2;
    }
    bench::PagesBench bench;
    HostSim& sim = bench.sim;
    CVantrel_Settings& settings = bench.settings;

    CLOSE_POS_RULE_SET rules;
    char name[32];
    for (int i = 0; i < ruleCount; ++i) {
        CLOSE_POS_RULE rule;
        rule.TemplateType = i == 0 ? kRuleAllClients : kRuleTemplate;
        rule.ClosingType = i % 2 ? kClosingByFundsLevel : kClosingByMarginLevel;
        snprintf(name, sizeof name, "Template %05d", i);
        rule.SetName(name);
        rule.Reserve = 10;
        rules.insert(rule);
    }
    settings.SetClosePosRules(rules);
    settings.SetCloseByMarginLevel(true);
    HWND templates = CreateSettingsPage(true, IDD_CLOSE_TEMPLATES_PAGE, sim.MainWindow(), CloseTemplatesPage_DlgProc,
                                        {});
    const bench::Sample load = bench::PerOperation([&] { CloseTemplatesPage_Load(templates, &settings); }, 100);
    HWND list = GetDlgItem(templates, IDC_TP_LIST);
    const int listed = GetNRows(list) - 1;
    const char* texts[] = {"T", "TE", "TEMPLATE 0", "TEMPLATE 00"};
    int typed = 0;
    const bench::Sample keystroke = bench::PerOperation([&] {
        // The edit tells the page of its new text (EN_CHANGE), as it does for a key typed.
        SetDlgItemTextA(templates, IDC_TP_FILTER, texts[typed++ % 4]);
    });
    SetDlgItemTextA(templates, IDC_TP_FILTER, "");
    int row = 1;
    const bench::Sample makeDefault = bench::PerOperation(
        bench::kRuns, 200, [&] { SetSelection(list, 1 + (row++ % listed), 0); },
        [&] { bench::Click(templates, IDC_TP_MAKE_DEFAULT); });
    const int kept = GetNRows(list) - 1;
    DestroyWindow(templates);

    for (int i = 0; i < classCount; ++i) {
        snprintf(name, sizeof name, "CL%05d", i);
        sim.Market().AddClass(name, name).row.type = 3;
    }
    HWND orders = CreateSettingsPage(true, IDD_CLOSE_ORDER_PARAMS_PAGE, sim.MainWindow(), CloseOrderParamsPage_DlgProc,
                                     {});
    CloseOrderParamsPage_Load(orders, &settings);
    double start = 0;
    // Timed from the click to the chooser's opening: the chooser's own time is not the page's.
    std::vector<double> offered;
    bench::PerOperation(
        bench::kRuns, 20,
        [&] {
            sim.Script().modalActions.push_back([&](HWND dialog) {
                offered.push_back(bench::ThreadCpuSeconds() - start);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
            start = bench::ThreadCpuSeconds();
        },
        [&] { bench::Click(orders, IDC_OP_CHOOSE_CLASSES); });
    DestroyWindow(orders);
    // Of that, the page's own part: the host's classes read and tested for trading, as the page does.
    size_t usable = 0;
    const bench::Sample gather = bench::PerOperation([&] {
        std::set<std::string> codes;
        CLASS_INFO info;
        for (int i = 0; i < CFrontClient::GetClassCount(); ++i) {
            if (info.Load(i, false) && IsHostRowUsableForKind(info, kClassUseForTrading)) codes.insert(info.code);
        }
        usable = codes.size();
    });

    const std::string size = " (" + std::to_string(ruleCount) + " rules)";
    printf("closing_pages_bench rules=%d listed=%d kept=%d load_ms=%.2f key_ms=%.2f default_ms=%.2f classes=%d "
           "offer_ms=%.2f\n",
           ruleCount, listed, kept, load.median * 1e3, keystroke.median * 1e3, makeDefault.median * 1e3, classCount,
           bench::Summarize(offered).median * 1e3);
    bench::Timed("closing pages", "templates: load" + size, load, 1e3, "ms", 50);
    bench::Timed("closing pages", "templates: filter keystroke" + size, keystroke, 1e3, "ms", 50);
    bench::Timed("closing pages", "templates: make default" + size, makeDefault, 1e3, "ms", 50);
    bench::Timed("closing pages", "order parameters: classes offered (" + std::to_string(classCount) + " classes)",
                 bench::Summarize(offered), 1e3, "ms", 50);
    bench::Shown("closing pages", "  of which the page's reading of the classes (" + std::to_string(usable) + " usable)",
                 gather, 1e3, "ms");
    bench::Counted("closing pages", "templates listed, none lost by make default", kept, std::to_string(listed),
                   listed == ruleCount && kept == listed);
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace closing_pages_bench
