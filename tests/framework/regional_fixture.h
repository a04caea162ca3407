// Regional formats for tests: the module's separators set directly, and the user's [intl] profile
// keys set for one test and put back afterwards.
#pragma once

#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "framework/host/plugin_module.h"
#include "framework/support/settings_regional_interim.h"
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

// [intl] keys of win.ini changed for one test; the settings object re-reads them on every change.
class IntlProfile {
public:
    IntlProfile() : m_settings(std::make_unique<CSettings>()) { m_settings->ReadRegionalSettings(); }
    ~IntlProfile() {
        for (const auto& saved : m_saved) {
            WriteProfileStringA("intl", saved.first.c_str(), saved.second.absent ? nullptr : saved.second.value.c_str());
        }
    }
    IntlProfile(const IntlProfile&) = delete;
    IntlProfile& operator=(const IntlProfile&) = delete;

    void Set(const char* key, const char* value) {
        if (!m_saved.count(key)) {
            char old[64] = {};
            GetProfileStringA("intl", key, "\x01", old, sizeof old);
            m_saved[key] = Saved{strcmp(old, "\x01") == 0, old};
        }
        WriteProfileStringA("intl", key, value);
        m_settings->ReadRegionalSettings();
    }
    void SetSeparators(const char* thousand, const char* decimal) {
        Set("sThousand", thousand);
        Set("sDecimal", decimal);
    }

private:
    struct Saved {
        bool absent;
        std::string value;
    };
    std::unique_ptr<CSettings> m_settings;
    std::map<std::string, Saved> m_saved;
};
