// A started module whose settings sheet is open in the simulated terminal's settings window: its pages
// found by title, the keys of section "Vantrel2" read back from the real INI file, the messages shown.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "hostsim.h"
#include "module_fixture.h"

class SheetPageTest : public ModuleTest {
protected:
    void BuildMarket() override {}
    void TearDown() override {
        sheet.Close();
        ModuleTest::TearDown();
        sim.SetPluginCallbacks(nullptr);
    }
    // Restarts the module on this settings text and opens the sheet in English on the page of the title.
    int OpenSheet(const std::string& iniText, const char* title) {
        Begin(iniText);
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        callbacks = module->GetCallbackTable();
        sim.SetPluginCallbacks(&callbacks);
        return Reopen(title);
    }
    // Opens the sheet again without restarting the module.
    int Reopen(const char* title) {
        module->OpenSettings();
        EXPECT_TRUE(sheet.IsOpen());
        // The terminal shows its settings window; a refused field can take the focus only then.
        ShowWindow(sheet.Window(), SW_SHOW);
        SetForegroundWindow(sheet.Window());
        const int page = sheet.FindPage(title);
        EXPECT_GE(page, 0) << title;
        sheet.Show(page);
        return page;
    }
    // The key's value in the file; "<none>" when the file has no such key.
    std::string Key(const std::string& key) const {
        char value[2048] = {};
        GetPrivateProfileStringA("Vantrel2", key.c_str(), "<none>", value, sizeof value, iniPath.c_str());
        return value;
    }
    std::string FileText() const {
        std::ifstream in(iniPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The text of the last message box; empty when none was shown since `count` boxes.
    std::string MessageSince(size_t count) const {
        const auto& boxes = sim.MessageBoxes();
        return boxes.size() > count ? boxes.back().text : std::string();
    }
    HWND Focused() const { return GetFocus(); }

    SimSettingsSheet& sheet = HostSim::Instance().SettingsSheet();
    PLUGIN_CALLBACK_TABLE callbacks = {};
};
