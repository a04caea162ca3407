// The plug-in framework started over the simulated terminal's host functions without an application
// module: enough for the module's dialogs and pages that a benchmark opens by itself.
#pragma once

#include <windows.h>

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

}  // namespace bench
