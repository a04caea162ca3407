// Regional formats for tests: the module's separators set directly, and the user's [intl] keys in a
// profile file of the test's own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/host/plugin_module.h"
#include "framework/support/settings.h"
#include "hostsim.h"

// A module whose host table is the simulated terminal's and whose separators a test chooses.
class SeparatorModule : public CVemoPluginModule {
public:
    SeparatorModule() : CVemoPluginModule(GetModuleHandleA(nullptr)) {
        PLUGIN_CALLBACK_TABLE callbacks = {};
        callbacks.size = sizeof callbacks;
        // The base refuses every host after it copied the table, which is all these tests need.
        InitEx(nullptr, &HostSim::Instance().Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr,
               0);
    }
    void SetSeparators(char thousand, char decimal) {
        m_thousandSep[0] = thousand;
        m_decimalSep[0] = decimal;
    }
};

// The user's [intl] keys for one test, in a profile file of their own, read by a settings object, the
// module and the simulated terminal: the user's own profile is shared by every test program running.
class IntlProfile {
public:
    IntlProfile() {
        char folder[MAX_PATH] = {};
        GetTempPathA(sizeof folder, folder);
        m_file = std::string(folder) + "vantrel_intl_" + std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(m_file.c_str());
        settings_testing::SetRegionalProfile(m_file);
        HostSim::Instance().SetRegionalProfile(m_file);
        // The process has one settings object: the test's own, when it made one, reads the profile;
        // otherwise one is made for the profile alone.
        if (!g_settings) m_own = std::make_unique<RegionalSettings>();
        m_settings = g_settings;
        m_settings->ReadRegionalSettings();
    }
    ~IntlProfile() {
        settings_testing::SetRegionalProfile("");
        HostSim::Instance().SetRegionalProfile("");
        DeleteFileA(m_file.c_str());
    }
    IntlProfile(const IntlProfile&) = delete;
    IntlProfile& operator=(const IntlProfile&) = delete;

    // A null value removes the key.
    void Set(const char* key, const char* value) {
        WritePrivateProfileStringA("intl", key, value, m_file.c_str());
        m_settings->ReadRegionalSettings();
    }
    void SetSeparators(const char* thousand, const char* decimal) {
        Set("sThousand", thousand);
        Set("sDecimal", decimal);
    }

private:
    class RegionalSettings : public CSettings {
    public:
        bool Load(const char*, bool) override { return true; }
    };
    std::string m_file;
    std::unique_ptr<RegionalSettings> m_own;
    CSettings* m_settings = nullptr;
};
