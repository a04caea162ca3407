// The small editors on real dialogs of the simulated terminal: the module's resources, the common
// controls and regional separators a test chooses (a Russian desktop by default: decimal comma, ';'
// between list items).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "framework/support/settings.h"
#include "framework/ui/plugin_wnd.h"
#include "host_test.h"
#include "regional_fixture.h"

class PickerSettings : public CSettings {
public:
    PickerSettings() { SetSeparators(';', ','); }
    bool Load(const char*, bool) override { return true; }
    void SetSeparators(char list, char decimal) {
        m_values.listSeparator[0] = list;
        m_values.decimalSeparator[0] = decimal;
        m_values.thousandSeparator[0] = ' ';
    }
};

class PickersTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        InitCommonControls();
        module = std::make_unique<SeparatorModule>();
        module->SetSeparators(' ', ',');
        RegisterPluginWindowClass();
        sim.MdiClient();
        sim.ClearCalls();
    }
    void TearDown() override {
        sim.Reset();
        UnregisterPluginWindowClass();
        module.reset();
    }

    void UseSeparators(char list, char decimal) {
        settings.SetSeparators(list, decimal);
        module->SetSeparators(' ', decimal);
    }

    static std::string Text(HWND window) {
        char text[2048] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    static std::string ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }
    static void Click(HWND dialog, int id) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static void Type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }
    // The selected part of an edit's text.
    static std::string Selection(HWND edit) {
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return Text(edit).substr(start, end - start);
    }
    // The last message box: its text, caption and flags.
    const HostMessageBoxCall& LastBox() const { return sim.MessageBoxes().back(); }

    HostSim& sim = HostSim::Instance();
    std::unique_ptr<SeparatorModule> module;
    PickerSettings settings;
};
