#include "settings/file_only_values.h"

#include <cstring>

#include "framework/support/ini_file.h"
#include "records/static_tables.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

using namespace main_section;
using settings_access::ModuleIniFile;
using settings_access::Text;

namespace {

// "OfflineMode": -1 until read.
int g_offlineMode = -1;

// A save copies their old text back and never writes them from memory. "SuspendedMakeOrdersDelayMs" is read
// by its getter at every use, so it must survive a save as well.
const char* const kFileOnlyKeys[] = {"SilentPeriodSeconds",    "MaxSilentPeriodSeconds",   "LimitChangeMiliSeconds",
                                     "VirtualCombo",           "ClosePosCalcualteOnlyByCalcBtn", "DebugLevel",
                                     "ZAzevLogFile",           "ZAzevLogLevel",            "ZAzevEnableLogRotation",
                                     "ZAzevLogDepth",          "OfflineMode",              "SuspendedMakeOrdersDelayMs"};

}  // namespace

namespace settings_testing {
void ForgetOfflineMode() { g_offlineMode = -1; }
}  // namespace settings_testing

int CVantrel_FileOnlyValues::GetSilentPeriodSeconds() { return SettingOr(&CVantrel_FileOnlyValues::m_silentPeriodSeconds); }
int CVantrel_FileOnlyValues::GetMaxSilentPeriodSeconds() { return SettingOr(&CVantrel_FileOnlyValues::m_maxSilentPeriodSeconds); }
int CVantrel_FileOnlyValues::GetLimitChangeMiliSeconds() { return SettingOr(&CVantrel_FileOnlyValues::m_limitChangeMiliSeconds); }
bool CVantrel_FileOnlyValues::GetVirtualCombo() { return SettingOr(&CVantrel_FileOnlyValues::m_virtualCombo); }
bool CVantrel_FileOnlyValues::GetClosePosCalcualteOnlyByCalcBtn() {
    return SettingOr(&CVantrel_FileOnlyValues::m_closePosCalculateOnlyByCalcBtn);
}
const char* CVantrel_FileOnlyValues::GetZAzevLogFile() { return Text(SettingOr(&CVantrel_FileOnlyValues::m_zazevLogFile)); }
int CVantrel_FileOnlyValues::GetZAzevLogLevel() { return SettingOr(&CVantrel_FileOnlyValues::m_zazevLogLevel); }
bool CVantrel_FileOnlyValues::GetZAzevEnableLogRotation() { return SettingOr(&CVantrel_FileOnlyValues::m_zazevLogRotation); }
int CVantrel_FileOnlyValues::GetZAzevLogDepth() { return SettingOr(&CVantrel_FileOnlyValues::m_zazevLogDepth); }

bool CVantrel_FileOnlyValues::GetOfflineMode() {
    if (g_offlineMode < 0) {
        // Before the host named the file there is nothing to read, and nothing is kept.
        const std::string file = ModuleIniFile();
        if (file.empty()) return false;
        g_offlineMode = ReadIniFlag(kMainSection, "OfflineMode", 0, file.c_str()) ? 1 : 0;
    }
    return g_offlineMode == 1;
}

int CVantrel_FileOnlyValues::GetDebugLevel(bool reread) {
    CVantrel_FileOnlyValues* self = SettingsSection<CVantrel_FileOnlyValues>();
    const std::string file = ModuleIniFile();
    if (reread && !file.empty()) {
        const int level = ReadIniInt(kMainSection, "DebugLevel", 0, file.c_str());
        if (!self) return level;
        self->m_debugLevel = level;
    }
    return self ? self->m_debugLevel : 0;
}

int CVantrel_FileOnlyValues::GetSuspendedMakeOrdersDelayMs() {
    constexpr int kDefaultDelayMs = 1000;
    const std::string file = ModuleIniFile();
    if (file.empty()) return kDefaultDelayMs;
    const int delay = ReadIniInt(kMainSection, "SuspendedMakeOrdersDelayMs", kDefaultDelayMs, file.c_str());
    // A negative delay would become a wait of weeks once the timer takes it as unsigned.
    return delay < 0 ? kDefaultDelayMs : delay;
}

bool CVantrel_FileOnlyValues::IsClosePositionStyleTypeS() {
    CVantrel_FileOnlyValues* self = SettingsSection<CVantrel_FileOnlyValues>();
    if (!self) return false;
    if (self->m_closePositionStyle == kNotSetInt) {
        // Without the module's file there is nothing to read yet, and nothing is kept.
        const std::string file = ModuleIniFile();
        if (file.empty()) return false;
        char text[129] = {};
        GetIniProfileString(kMainSection, "ClosePositionStyle", "", text, sizeof text, file.c_str());
        self->m_closePositionStyle = _stricmp(text, "TypeS") == 0 ? 1 : 0;
    }
    return self->m_closePositionStyle == 1;
}

void CVantrel_FileOnlyValues::LoadFileOnlyValues(const char* file) {
    // Those that their getters read on first use are the module's keys as well.
    for (const char* key : kFileOnlyKeys) NoteKnownIniKey(kMainSection, key);
    m_silentPeriodSeconds = ReadInt(file, "SilentPeriodSeconds", 60);
    m_maxSilentPeriodSeconds = ReadInt(file, "MaxSilentPeriodSeconds", 300);
    m_limitChangeMiliSeconds = ReadInt(file, "LimitChangeMiliSeconds", 1500);
    m_virtualCombo = ReadFlag(file, "VirtualCombo", 1);
    m_closePosCalculateOnlyByCalcBtn = ReadFlag(file, "ClosePosCalcualteOnlyByCalcBtn", 1);
    m_debugLevel = ReadInt(file, "DebugLevel", 0);
    m_zazevLogFile = ReadText(file, "ZAzevLogFile");
    m_zazevLogLevel = ReadInt(file, "ZAzevLogLevel", 1);
    m_zazevLogRotation = ReadFlag(file, "ZAzevEnableLogRotation", 0);
    m_zazevLogDepth = ReadInt(file, "ZAzevLogDepth", 5);
}

void CVantrel_FileOnlyValues::WriteBackFileOnlyValues(const char* file, const std::map<std::string, std::string>& old) {
    for (const char* key : kFileOnlyKeys) {
        // A key the file spells in another case is the same key to the platform.
        auto it = FindIniKey(old, key);
        if (it != old.end()) WriteText(file, key, it->second);
    }
}
