#include "settings/vantrel_settings.h"

#include "records/static_tables.h"
#include "framework/support/ini_file.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"

using namespace settings_access;

namespace {

// "OfflineMode": -1 until read.
int g_offlineMode = -1;

bool IsLeverageFilterSlot(int slot) { return slot == 0 || slot == 5 || slot == 6; }

}  // namespace

namespace settings_testing {
void ForgetOfflineMode() { g_offlineMode = -1; }
}  // namespace settings_testing

// ----- values that only the file sets -------------------------------------------------------------

int CVantrel_Settings::GetSilentPeriodSeconds() { return SETTING_OR(m_silentPeriodSeconds, 0); }
int CVantrel_Settings::GetMaxSilentPeriodSeconds() { return SETTING_OR(m_maxSilentPeriodSeconds, 0); }
int CVantrel_Settings::GetLimitChangeMiliSeconds() { return SETTING_OR(m_limitChangeMiliSeconds, 0); }
bool CVantrel_Settings::GetVirtualCombo() { return SETTING_OR(m_virtualCombo, false); }
bool CVantrel_Settings::GetClosePosCalcualteOnlyByCalcBtn() { return SETTING_OR(m_closePosCalculateOnlyByCalcBtn, false); }
const char* CVantrel_Settings::GetZAzevLogFile() { return Text(SETTING_OR(m_zazevLogFile, g_emptyString)); }
int CVantrel_Settings::GetZAzevLogLevel() { return SETTING_OR(m_zazevLogLevel, 0); }
bool CVantrel_Settings::GetZAzevEnableLogRotation() { return SETTING_OR(m_zazevLogRotation, false); }
int CVantrel_Settings::GetZAzevLogDepth() { return SETTING_OR(m_zazevLogDepth, 0); }

bool CVantrel_Settings::GetOfflineMode() {
    if (g_offlineMode < 0) {
        // Before the host named the file there is nothing to read, and nothing is kept.
        const std::string file = ModuleIniFile();
        if (file.empty()) return false;
        g_offlineMode = ReadIniFlag(kMainSection, "OfflineMode", 0, file.c_str()) ? 1 : 0;
    }
    return g_offlineMode == 1;
}

int CVantrel_Settings::GetDebugLevel(bool reread) {
    CVantrel_Settings* self = g_vantrelSettings;
    const std::string file = ModuleIniFile();
    if (reread && !file.empty()) {
        const int level = ReadIniInt(kMainSection, "DebugLevel", 0, file.c_str());
        if (!self) return level;
        self->m_debugLevel = level;
    }
    return self ? self->m_debugLevel : 0;
}

int CVantrel_Settings::GetSuspendedMakeOrdersDelayMs() {
    constexpr int kDefaultDelayMs = 1000;
    const std::string file = ModuleIniFile();
    if (file.empty()) return kDefaultDelayMs;
    return ReadIniInt(kMainSection, "SuspendedMakeOrdersDelayMs", kDefaultDelayMs, file.c_str());
}

// ----- leverage filters ------------------------------------------------------------------------------

CVantrel_LeverageFilter* CVantrel_Settings::GetLeverageFilter(int slot) {
    CVantrel_Settings* self = g_vantrelSettings;
    if (!self || !IsLeverageFilterSlot(slot)) return nullptr;
    return &self->LeverageFilterSlot(slot);
}
void CVantrel_Settings::SetLeverageFilter(int slot, const CVantrel_LeverageFilter& filter) {
    if (!IsLeverageFilterSlot(slot)) return;
    CVantrel_LeverageFilter& target = LeverageFilterSlot(slot);
    if (&target != &filter) target = filter;
}
