// The plug-in framework started over the simulated terminal's host functions without an application
// module: enough for the module's dialogs and pages that a benchmark opens by itself.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "host_clock.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"

namespace bench {

class BenchModule : public CVemoPluginModule {
public:
    BenchModule() : CVemoPluginModule(GetModuleHandleA(nullptr)) {
        PLUGIN_CALLBACK_TABLE callbacks = {};
        callbacks.size = sizeof callbacks;
        InitEx(nullptr, &HostSim::Instance().Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    }
};

// The application module started over the simulated terminal on the settings file `ini`; null, with a
// line naming the benchmark and the module's reason, when it does not start.
inline std::unique_ptr<CVantrel_Module> StartModule(const char* benchmark, const std::string& ini) {
    auto module = std::make_unique<CVantrel_Module>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    int code = 0;
    char text[256] = {};
    if (!module->InitEx(nullptr, &HostSim::Instance().Functions(), &callbacks, ini, kHostInterfaceVersion, 0, &code,
                        text, sizeof text)) {
        fprintf(stderr, "%s: the module did not start: %s\n", benchmark, text);
        return nullptr;
    }
    return module;
}

// A folder of the benchmark's own under the temporary folder.
inline std::string TempFolder(const char* benchmark) {
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof base, base);
    const std::string folder = std::string(base) + benchmark + "_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

inline void WriteText(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// A connected terminal with firm MC0001 and its negotiated-deal class "EQRP" of the securities S00000,
// S00001, ... (prices to two places), and the module started on a settings file of the benchmark's own
// holding `settings` under [Vantrel2]; `ini` receives that file's path.
inline std::unique_ptr<CVantrel_Module> StartOnNegotiatedClass(const char* benchmark, int securities,
                                                              const std::string& settings, std::string* ini) {
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    HostMarket& market = sim.Market();
    market.AddFirm("MC0001");
    market.AddClass("EQRP", "Negotiated", "MC0001");
    for (int s = 0; s < securities; ++s) {
        char code[16];
        snprintf(code, sizeof code, "S%05d", s);
        market.AddSecurity("EQRP", code).row.priceScale = 2;
    }
    market.connected = true;
    const std::string folder = TempFolder(benchmark);
    *ini = folder + "\\vantrel.ini";
    WriteText(*ini, "[Vantrel2]\r\n" + settings);
    storage_testing::SetJournalPath(folder + "\\Vantrel.dat");
    return StartModule(benchmark, *ini);
}

// The simulated terminal started anew on 11 March 2024 with the market that `build` makes, every entry
// of it timed by HostTime() while the clock is on, and the module started on a settings file of the
// benchmark's own in the temporary folder, written to `ini`; null, with a line, when it does not start.
template <class Build>
std::unique_ptr<CVantrel_Module> StartOnNewMarket(const char* benchmark, Build&& build, std::string* ini) {
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    sim.SetTradeDate(20240311);
    build(sim.Market());
    TimeHostEntries(sim.Functions());
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    *ini = std::string(folder) + benchmark + ".ini";
    DeleteFileA(ini->c_str());
    storage_testing::SetJournalPath(std::string(folder) + benchmark + "_Vantrel.dat");
    return StartModule(benchmark, *ini);
}

// The clients' counts a benchmark runs at: those given, or 100, 1,000 and 10,000; false when one given
// is not a count.
inline bool ClientCounts(std::vector<int>& sizes) {
    if (sizes.empty()) sizes = {100, 1000, 10000};
    return std::all_of(sizes.begin(), sizes.end(), [](int clients) { return clients > 0; });
}

// One marginal-calculation pass of the module over every client row the simulated terminal holds.
inline void PassOverMarginClients(CVantrel_Module& module) {
    module.OnStartMarginalCalculation();
    int argument = 0;
    for (const SimMarginClient& c : HostSim::Instance().Market().marginClients) {
        module.OnCalculateMarginalRow(c.firm.c_str(), c.client.c_str(), c.currency.c_str(), c.tag.c_str(), c.limitKind,
                                      argument++);
    }
    module.OnStopMarginalCalculation();
}

}  // namespace bench
