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
constexpr int kDefaultSuspendedDelayMs = 1000;
// "SuspendedMakeOrdersDelayMs" as last read, for a moment when another program holds the file.
int g_suspendedDelayMs = kDefaultSuspendedDelayMs;

const char kOfflineModeKey[] = "OfflineMode";
const char kSuspendedMakeOrdersDelayKey[] = "SuspendedMakeOrdersDelayMs";

}  // namespace

namespace settings_testing {
void ForgetOfflineMode() { g_offlineMode = -1; }
}  // namespace settings_testing

CVantrel_FileOnlyValues* CVantrel_FileOnlyValues::One() { return SettingsSection<CVantrel_FileOnlyValues>(); }

const std::vector<setting_keys::ROW<CVantrel_FileOnlyValues>>& CVantrel_FileOnlyValues::Keys() {
    VANTREL_GETTER_TABLE(VANTREL_FILE_ONLY_KEYS);
}

std::vector<const char*> CVantrel_FileOnlyValues::AllKeys() {
    std::vector<const char*> keys = setting_keys::KeysOf(Keys());
    keys.push_back(kOfflineModeKey);
    // Read by its getter at every use, so it must survive a save as well.
    keys.push_back(kSuspendedMakeOrdersDelayKey);
    return keys;
}

bool CVantrel_FileOnlyValues::GetOfflineMode() {
    if (g_offlineMode < 0) {
        // Before the host named the file there is nothing to read, and nothing is kept.
        const std::string file = ModuleIniFile();
        if (file.empty()) return false;
        g_offlineMode = ReadIniFlag(kMainSection, kOfflineModeKey, 0, file.c_str()) ? 1 : 0;
    }
    return g_offlineMode == 1;
}

int CVantrel_FileOnlyValues::GetDebugLevel(bool reread) {
    CVantrel_FileOnlyValues* self = SettingsSection<CVantrel_FileOnlyValues>();
    const std::string file = ModuleIniFile();
    if (reread && !file.empty()) {
        // A file that another program holds for a moment keeps the level read last.
        const IniFileInMemory text(file.c_str(), false);
        if (!text.ReadError()) {
            const int level = ReadIniInt(kMainSection, kDebugLevelKey, 0, file.c_str());
            if (!self) return level;
            self->m_debugLevel = level;
        }
    }
    return self ? self->m_debugLevel : 0;
}

int CVantrel_FileOnlyValues::GetSuspendedMakeOrdersDelayMs() {
    const std::string file = ModuleIniFile();
    if (file.empty()) return kDefaultSuspendedDelayMs;
    // A file that another program holds for a moment keeps the delay read last.
    const IniFileInMemory text(file.c_str(), false);
    if (text.ReadError()) return g_suspendedDelayMs;
    const int delay = ReadIniInt(kMainSection, kSuspendedMakeOrdersDelayKey, kDefaultSuspendedDelayMs, file.c_str());
    // A negative delay would become a wait of weeks once the timer takes it as unsigned.
    g_suspendedDelayMs = delay < 0 ? kDefaultSuspendedDelayMs : delay;
    return g_suspendedDelayMs;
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

void CVantrel_FileOnlyValues::ForgetValuesReadOnFirstUse() {
    m_closePositionStyle = kNotSetInt;
    g_offlineMode = -1;
}

void CVantrel_FileOnlyValues::LoadFileOnlyValues(const char* file) {
    // Those that their getters read on first use are the module's keys as well.
    for (const char* key : AllKeys()) NoteKnownIniKey(kMainSection, key);
    setting_keys::Load(kMainSection, Keys(), *this, file);
}

void CVantrel_FileOnlyValues::WriteBackFileOnlyValues(const char* file, const std::map<std::string, std::string>& old) {
    // A save copies their old text back and never writes them from memory.
    for (const char* key : AllKeys()) {
        // A key the file spells in another case is the same key to the platform.
        auto it = FindIniKey(old, key);
        if (it != old.end()) WriteText(file, key, it->second);
    }
}
