#include "settings/vantrel_settings.h"

#include "records/static_tables.h"
#include "framework/support/ini_file.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"

using namespace settings_access;

namespace {

constexpr size_t kClassCodeSize = 13;  // at most 12 characters

// "OfflineMode": -1 until read.
int g_offlineMode = -1;

bool IsLeverageFilterSlot(int slot) { return slot == 0 || slot == 5 || slot == 6; }

void CopyClassCode(char* target, const char* code) { CopyTextToBuffer(target, kClassCodeSize, code ? code : ""); }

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

// ----- market slots ----------------------------------------------------------------------------------

const char* CVantrel_Settings::GetMarketClassCode(int marketSlot) {
    const CVantrel_Settings* self = g_vantrelSettings;
    if (!self) return nullptr;
    if (marketSlot == kFxClosingMarketSlot) return self->m_currencyClassCode;
    if (marketSlot == kFxRolloverMarketSlot) return self->m_fx->classCode;
    return nullptr;
}
void CVantrel_Settings::SetMarketClassCode(int marketSlot, const char* code) {
    if (marketSlot == kFxClosingMarketSlot) CopyClassCode(m_currencyClassCode, code);
    if (marketSlot == kFxRolloverMarketSlot) CopyClassCode(m_fx->classCode, code);
}

bool CVantrel_Settings::GetUseSpecialLotsClass(int marketSlot) {
    const CVantrel_Settings* self = g_vantrelSettings;
    if (!self) return false;
    switch (marketSlot) {
        case 1: return self->m_enableSmallLots;
        case kFxClosingMarketSlot: return self->m_useCloseFxFractQtyClass;
        case kFxRolloverMarketSlot: return self->m_fx->useFractQtyClass;
        default: return false;
    }
}
void CVantrel_Settings::SetUseSpecialLotsClass(int marketSlot, bool use) {
    switch (marketSlot) {
        case 1: m_enableSmallLots = use; break;
        case kFxClosingMarketSlot: m_useCloseFxFractQtyClass = use; break;
        case kFxRolloverMarketSlot: m_fx->useFractQtyClass = use; break;
        default: break;
    }
}

const char* CVantrel_Settings::GetSpecialLotsClassCode(int marketSlot) {
    const CVantrel_Settings* self = g_vantrelSettings;
    if (!self) return Text(g_emptyString);
    switch (marketSlot) {
        case 1: return self->m_smallLotsClassCode;
        case kFxClosingMarketSlot: return self->m_closeFxFractQtyClassCode;
        case kFxRolloverMarketSlot: return self->m_fx->fractQtyClassCode;
        default: return Text(g_emptyString);
    }
}
void CVantrel_Settings::SetSpecialLotsClassCode(int marketSlot, const char* code) {
    switch (marketSlot) {
        case 1: CopyClassCode(m_smallLotsClassCode, code); break;
        case kFxClosingMarketSlot: CopyClassCode(m_closeFxFractQtyClassCode, code); break;
        case kFxRolloverMarketSlot: CopyClassCode(m_fx->fractQtyClassCode, code); break;
        default: break;
    }
}

const CURRENCY_RECORD_SET& CVantrel_Settings::GetCurrencyPairs(int marketSlot) {
    const CVantrel_Settings* self = g_vantrelSettings;
    if (self && marketSlot == kFxClosingMarketSlot) return self->m_currencyPairs;
    if (self && marketSlot == kFxRolloverMarketSlot) return self->m_fx->currencyPairs;
    return EmptyValue<CURRENCY_RECORD_SET>();
}
void CVantrel_Settings::SetCurrencyPairs(int marketSlot, const CURRENCY_RECORD_SET& pairs) {
    if (marketSlot == kFxClosingMarketSlot) m_currencyPairs = pairs;
    if (marketSlot == kFxRolloverMarketSlot) m_fx->currencyPairs = pairs;
}

const CURRENCY_RECORD* CVantrel_Settings::FindMarketClass(int marketSlot, const char* currencyCode) {
    return FindCurrencyPair(marketSlot, currencyCode);
}

const char* CVantrel_Settings::GetDefaultMarketClassCode(int marketSlot) {
    if (marketSlot == kFxClosingMarketSlot) return "CETS";
    if (marketSlot == kFxRolloverMarketSlot) return "CNGD";
    return "Unknown";
}
CURRENCY_RECORD_SET CVantrel_Settings::GetDefaultMarketClassSet(int marketSlot) {
    if (marketSlot == kFxRolloverMarketSlot) return GetDefaultFxCurrencyPairs();
    CURRENCY_RECORD_SET records;
    if (marketSlot != kFxClosingMarketSlot) return records;
    const char* const defaults[][2] = {{"USD", "USD000UTSTOM"}, {"EUR", "EUR_RUB__TOM"}, {"GBP", "GBPRUB_TOM"}};
    for (const auto& entry : defaults) {
        CURRENCY_RECORD record(kFxClosingMarketSlot, entry[0]);
        record.SetCodes({entry[1]});
        records.insert(record);
    }
    return records;
}
const char* CVantrel_Settings::GetDefaultSpecialLotsClassCode(int marketSlot) {
    switch (marketSlot) {
        case 1: return "SMAL";
        case kFxClosingMarketSlot: return "CETS_SU";
        case kFxRolloverMarketSlot: return "CNGD_SU";
        default: return "";
    }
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
