// A running module over the simulated terminal, with the module's window class, the common controls
// and the regional formats of a Russian desktop (blank thousands separator, decimal comma) with
// separators shown in number edits.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "framework/support/settings.h"
#include "framework/ui/plugin_wnd.h"
#include "host_test.h"
#include "regional_fixture.h"

class UiSettings : public CSettings {
public:
    UiSettings() {
        m_values.useSeparatorsInEdits = true;
        m_values.thousandSeparator[0] = ' ';
        m_values.decimalSeparator[0] = ',';
    }
    bool Load(const char*, bool) override { return true; }
    void HideDisabledMenus(bool hide) { m_values.hideDisabledMenus = hide; }
    void UseSeparatorsInEdits(bool use) { m_values.useSeparatorsInEdits = use; }
};

class UiTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        InitCommonControls();
        module = std::make_unique<SeparatorModule>();
        module->SetSeparators(' ', ',');
        RegisterPluginWindowClass();
        sim.MdiClient();  // the terminal's frame exists before any module window
        sim.ClearCalls();
    }
    void TearDown() override {
        sim.Reset();  // windows left open go with the host's frame while the module still exists
        UnregisterPluginWindowClass();
        module.reset();
    }

    static std::string Text(HWND window) {
        char text[512] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }

    HostSim& sim = HostSim::Instance();
    std::unique_ptr<SeparatorModule> module;
    UiSettings settings;
};
