// The closing-instruments picker over a terminal that knows many instruments: the engine's instrument
// set built alone, the picker opened (its set built and both lists filled), each refill of the
// available list after typing in its filter edit, and "Add all".
//
//   close_securities_bench.exe [INSTRUMENTS]      (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "closing/instrument_set.h"
#include "closing/ui/select_close_securities_dlg.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Ms(int64_t ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return ticks * 1000.0 / static_cast<double>(frequency.QuadPart);
}

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    lstrcpynA(field, text.c_str(), static_cast<int>(N));
}

// Six in ten instruments are shares, three futures on a base asset each of ten share, one an option
// on a futures contract; every class holds at most 5,000 of them. The base assets' rows are linked by
// index, as the terminal links them.
void BuildMarket(HostMarket& market, int instruments) {
    const int shares = instruments * 6 / 10;
    const int futures = instruments * 3 / 10;
    const int options = instruments - shares - futures;
    auto classFor = [&](const char* prefix, int index) {
        const std::string code = prefix + std::to_string(index / 5000);
        if (market.ClassIndex(code) < 0) market.AddClass(code);
        return code;
    };
    std::vector<int> shareIndex;
    for (int i = 0; i < shares; ++i) {
        char code[16];
        snprintf(code, sizeof code, "S%06d", i);
        SimSecurity& sec = market.AddSecurity(classFor("SHR", i), code);
        sec.row.type = 1;
        Put(sec.row.name, "Share of company number " + std::to_string(i));
        shareIndex.push_back(sec.row.ownIndex);
    }
    std::vector<int> futureIndex;
    for (int i = 0; i < futures; ++i) {
        char code[16];
        snprintf(code, sizeof code, "F%06d", i);
        SimSecurity& sec = market.AddSecurity(classFor("FUT", i), code);
        sec.row.type = 3;
        const int base = shareIndex[static_cast<size_t>(i % std::max(1, shares / 10))];
        sec.row.underlyingIndex = base;
        Put(sec.row.underlyingCode, RowText(market.securities[static_cast<size_t>(base)].row.code));
        Put(sec.row.name, "Futures contract " + std::to_string(i));
        futureIndex.push_back(sec.row.ownIndex);
    }
    for (int i = 0; i < options; ++i) {
        char code[16];
        snprintf(code, sizeof code, "O%06d", i);
        SimSecurity& sec = market.AddSecurity(classFor("OPT", i), code);
        sec.row.type = 4;
        const int base = futureIndex.empty() ? -1 : futureIndex[static_cast<size_t>(i) % futureIndex.size()];
        sec.row.underlyingIndex = base;
        if (base >= 0) Put(sec.row.underlyingCode, RowText(market.securities[static_cast<size_t>(base)].row.code));
        Put(sec.row.name, "Option " + std::to_string(i));
    }
}

struct Figures {
    double open = 0;
    std::vector<std::pair<std::string, double>> refills;
    double addAll = 0;
    int availableAfterOpen = 0;
    int selectedAfterAddAll = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int instruments = argc > 1 ? atoi(argv[1]) : 100000;
    if (instruments <= 0) {
        fprintf(stderr, "usage: close_securities_bench [INSTRUMENTS]\n");
        return 2;
    }
    InitCommonControls();
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    BuildMarket(sim.Market(), instruments);
    sim.MdiClient();

    auto module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module->InitEx(nullptr, &sim.Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    CVantrel_Settings settings;
    CVantrel_Settings::SetSelCloseSecDlgShowSpot(true);
    CVantrel_Settings::SetSelCloseSecDlgShowFut(true);

    int64_t start = Ticks();
    const INSTRUMENT_SET set = BuildInstrumentSet(kInstrumentScopeAll, nullptr, nullptr, nullptr);
    const double setMs = Ms(Ticks() - start);

    CLOSE_INSTRUMENT_PARAMS params;
    params.Permissions.ByFundsLevel = 1;
    params.Permissions.Derivatives = 1;
    params.Permissions.Options = 1;
    params.ClosingType = 0;
    params.AtUcp = 1;
    std::vector<RULE_INSTRUMENT> list;
    unsigned char onlyFixed = 0;

    Figures figures;
    start = Ticks();
    CVantrel_SelectCloseSecuritiesDlg dialog(params, &list, &onlyFixed);
    sim.Script().modalActions.push_back([&](HWND window) {
        figures.open = Ms(Ticks() - start);
        figures.availableAfterOpen = static_cast<int>(SendDlgItemMessageA(window, 992, LB_GETCOUNT, 0, 0));
        // Typing narrows the list step by step, then clearing the edit brings every instrument back.
        for (const char* text : {"S", "S0", "S00012", "OPTION 1", "ZZZ", ""}) {
            SetDlgItemTextA(window, IDC_CLOSE_SEC_AVAILABLE_FILTER, text);
            const int64_t refill = Ticks();
            SendMessageA(window, WM_TIMER, IDC_CLOSE_SEC_AVAILABLE_FILTER, 0);
            figures.refills.emplace_back(text, Ms(Ticks() - refill));
        }
        const int64_t add = Ticks();
        SendMessageA(GetDlgItem(window, 994), BM_CLICK, 0, 0);
        figures.addAll = Ms(Ticks() - add);
        figures.selectedAfterAddAll = static_cast<int>(SendDlgItemMessageA(window, 997, LB_GETCOUNT, 0, 0));
        SendMessageA(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
    });
    dialog.DoModal(nullptr);

    double worstRefill = 0;
    for (const auto& refill : figures.refills) worstRefill = std::max(worstRefill, refill.second);
    printf("close_securities_bench instruments=%d set_entries=%zu instrument_set_ms=%.1f\n", instruments, set.size(),
           setMs);
    printf("close_securities_bench open_ms=%.1f (instrument set included) available=%d\n", figures.open,
           figures.availableAfterOpen);
    for (const auto& refill : figures.refills) {
        printf("close_securities_bench refill filter=\"%s\" ms=%.1f\n", refill.first.c_str(), refill.second);
    }
    printf("close_securities_bench refill_worst_ms=%.1f add_all_ms=%.1f selected=%d\n", worstRefill, figures.addAll,
           figures.selectedAfterAddAll);
    module.reset();
    sim.Reset();
    // Every instrument was offered and taken: the dialog worked on the whole set.
    return figures.availableAfterOpen > 0 && figures.selectedAfterAddAll == figures.availableAfterOpen ? 0 : 1;
}
