// What the settings pages' benchmarks share: each opens its pages by itself over the simulated terminal,
// without the application module, and times their callbacks against a settings object of its own.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "bench_module.h"
#include "bench_support.h"
#include "hostsim.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace bench {

// The terminal started afresh with its common controls, the plug-in framework over it, the terminal's
// record of calls switched off (it would only grow over the runs), then the pages' settings object.
class PagesBench {
public:
    HostSim& sim = HostSim::Instance();

private:
    bool m_fresh = Fresh();
    BenchModule m_module;
    bool m_quiet = Quiet();

public:
    CVantrel_Settings settings;

private:
    static bool Fresh() {
        HostSim::Instance().Reset();
        InitCommonControls();
        return true;
    }
    static bool Quiet() {
        HostSim::Instance().SetRecording(false);
        return true;
    }
};

// A page's Save into the settings object: another page still waits, so the INI file is not written.
inline Sample MeasurePageSave(HWND page, CVantrel_Settings& settings, SettingsPageSaveFn save) {
    static const HWND kOtherPage = reinterpret_cast<HWND>(1);
    const Sample sample = PerOperation(
        kRuns, 20,
        [&] {
            SettingsPagesAwaitingSave().insert(page);
            SettingsPagesAwaitingSave().insert(kOtherPage);
        },
        [&] { save(page, &settings); });
    SettingsPagesAwaitingSave().clear();
    return sample;
}

}  // namespace bench
