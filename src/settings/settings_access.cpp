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

bool IsStatus(int status) { return status >= 0 && status < kStatusCount; }
bool IsLeverageFilterSlot(int slot) { return slot == 0 || slot == 5 || slot == 6; }

void CopyClassCode(char* target, const char* code) { CopyTextToBuffer(target, kClassCodeSize, code ? code : ""); }

}  // namespace

namespace settings_testing {
void ForgetOfflineMode() { g_offlineMode = -1; }
}  // namespace settings_testing

// ----- Margin Call mode and sending rules ---------------------------------------------------------------

int CVantrel_Settings::GetSwitchMCModeAtStart() { return SETTING_OR(m_switchMCModeAtStart, 0); }
void CVantrel_Settings::SetSwitchMCModeAtStart(int value) { m_switchMCModeAtStart = value; }
int CVantrel_Settings::GetSwitchMCModeInTimeInterval() { return SETTING_OR(m_switchMCModeInTimeInterval, 0); }
void CVantrel_Settings::SetSwitchMCModeInTimeInterval(int value) { m_switchMCModeInTimeInterval = value; }
const std::set<int64_t>& CVantrel_Settings::GetSwitchMCModeSchedule() {
    return SETTING_OR(m_switchMCModeSchedule, EmptyValue<std::set<int64_t>>());
}
void CVantrel_Settings::SetSwitchMCModeSchedule(const std::set<int64_t>& schedule) { m_switchMCModeSchedule = schedule; }
int CVantrel_Settings::GetMinSendingTimeDelta() { return SETTING_OR(m_minSendingTimeDelta, 0); }
void CVantrel_Settings::SetMinSendingTimeDelta(int value) { m_minSendingTimeDelta = value; }

double CVantrel_Settings::GetMinSendingThreshold(bool inMoney) {
    const CVantrel_Settings* self = g_vantrelSettings;
    if (!self) return 0;
    return inMoney ? self->m_minSendingThreshold : self->m_minSendingDimensionlessThreshold;
}
void CVantrel_Settings::SetMinSendingThreshold(bool inMoney, double value) {
    (inMoney ? m_minSendingThreshold : m_minSendingDimensionlessThreshold) = value;
}
bool CVantrel_Settings::GetMinSendingThresholdInUnits(bool inMoney) {
    const CVantrel_Settings* self = g_vantrelSettings;
    if (!self) return false;
    return inMoney ? self->m_minSendingThresholdInUnits : self->m_minSendingDimensionlessThresholdInUnits;
}
void CVantrel_Settings::SetMinSendingThresholdInUnits(bool inMoney, bool value) {
    (inMoney ? m_minSendingThresholdInUnits : m_minSendingDimensionlessThresholdInUnits) = value;
}

double CVantrel_Settings::GetMinSendingFundsLevelDelta() { return SETTING_OR(m_minSendingFundsLevelDelta, 0.0); }
void CVantrel_Settings::SetMinSendingFundsLevelDelta(double value) { m_minSendingFundsLevelDelta = value; }
bool CVantrel_Settings::GetDisableSendAfterTempImprove() { return SETTING_OR(m_disableSendAfterTempImprove, false); }
void CVantrel_Settings::SetDisableSendAfterTempImprove(bool value) { m_disableSendAfterTempImprove = value; }
bool CVantrel_Settings::GetSystemMsgOnMCall() { return SETTING_OR(m_systemMsgOnMCall, false); }
void CVantrel_Settings::SetSystemMsgOnMCall(bool value) { m_systemMsgOnMCall = value; }
bool CVantrel_Settings::GetPlaySoundOnMCall() { return SETTING_OR(m_playSoundOnMCall, false); }
void CVantrel_Settings::SetPlaySoundOnMCall(bool value) { m_playSoundOnMCall = value; }
bool CVantrel_Settings::GetPlaySoundOnMCallFromFile() { return SETTING_OR(m_playSoundOnMCallFromFile, false); }
void CVantrel_Settings::SetPlaySoundOnMCallFromFile(bool value) { m_playSoundOnMCallFromFile = value; }
const char* CVantrel_Settings::GetPlaySoundOnMCallFile() { return Text(SETTING_OR(m_playSoundOnMCallFile, g_emptyString)); }
void CVantrel_Settings::SetPlaySoundOnMCallFile(const char* file) { m_playSoundOnMCallFile = TextOrEmpty(file); }
bool CVantrel_Settings::GetClearDisabledClientsAtTradeSession() {
    return SETTING_OR(m_clearDisabledClientsAtTradeSession, false);
}
void CVantrel_Settings::SetClearDisabledClientsAtTradeSession(bool value) { m_clearDisabledClientsAtTradeSession = value; }
double CVantrel_Settings::GetUnsedGlobalLimitQuota() { return SETTING_OR(m_unusedGlobalLimitQuota, 0.0); }
void CVantrel_Settings::SetUnsedGlobalLimitQuota(double value) { m_unusedGlobalLimitQuota = value; }

// ----- margin-level statuses --------------------------------------------------------------------------

bool CVantrel_Settings::GetSendMLStatus(int status) {
    if (!IsStatus(status)) return false;
    return SETTING_OR(m_mlStatus[status].send != 0, false);
}
void CVantrel_Settings::SetSendMLStatus(int status, bool send) {
    if (IsStatus(status)) m_mlStatus[status].send = send;
}
void CVantrel_Settings::SetMLStatusTemplateFile(int status, const std::string& file) {
    if (IsStatus(status)) m_mlStatus[status].templateFile = file;
}
void CVantrel_Settings::SetMLStatusBodyText(int status, const std::string& text) {
    if (IsStatus(status)) m_mlStatus[status].templateText = text;
}
void CVantrel_Settings::SetMLStatusUseSmsTemplate(int status, bool use) {
    if (IsStatus(status)) m_mlStatus[status].useSmsTemplate = use;
}
void CVantrel_Settings::SetMLStatusSmsTemplateFile(int status, const std::string& file) {
    if (IsStatus(status)) m_mlStatus[status].smsTemplateFile = file;
}
void CVantrel_Settings::SetMLStatusSmsBodyText(int status, const std::string& text) {
    if (IsStatus(status)) m_mlStatus[status].smsTemplateText = text;
}

// ----- leverage templates ----------------------------------------------------------------------------

const std::map<std::string, MD_TEMPLATE_SETTINGS>& CVantrel_Settings::GetParamSets() {
    return SETTING_OR(m_mdTemplates, (EmptyValue<std::map<std::string, MD_TEMPLATE_SETTINGS>>()));
}

void CVantrel_Settings::SetParamSets(const std::map<std::string, MD_TEMPLATE_SETTINGS>& templates) {
    m_mdTemplates = templates;
}

MD_TEMPLATE_SETTINGS& CVantrel_Settings::GetOrAddParamSet(const std::string& name) { return m_mdTemplates[name]; }

MD_TEMPLATE_SETTINGS* CVantrel_Settings::FindParamSet(const char* name, int useDefault) {
    CVantrel_Settings* self = g_vantrelSettings;
    if (!self) return nullptr;
    auto& templates = self->m_mdTemplates;
    auto it = templates.find(TextOrEmpty(name));
    if (it == templates.end() && useDefault == 1) it = templates.find(std::string());
    return it == templates.end() ? nullptr : &it->second;
}

namespace {
MD_TEMPLATE_SETTINGS* FindExactParamSet(std::map<std::string, MD_TEMPLATE_SETTINGS>& templates, const char* name) {
    if (!name) return nullptr;
    auto it = templates.find(name);
    return it == templates.end() ? nullptr : &it->second;
}
}  // namespace

bool CVantrel_Settings::GetSendMDStatus(const char* name, int useDefault, int status) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings && settings->GetSendStatus(status);
}
bool CVantrel_Settings::GetSendShortMCall(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings && settings->GetSendShortMCall();
}
bool CVantrel_Settings::GetShortMCallUseSmsTemplate(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings && settings->GetShortMCallUseSmsTemplate();
}
const std::string& CVantrel_Settings::GetShortMCallText(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings ? settings->GetShortMCallText() : g_emptyString;
}
const std::string& CVantrel_Settings::GetShortMCallSmsText(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings ? settings->GetShortMCallSmsText() : g_emptyString;
}
const std::string& CVantrel_Settings::GetShortMCallTemplateFile(const char* name) const {
    auto it = name ? m_mdTemplates.find(name) : m_mdTemplates.end();
    return it == m_mdTemplates.end() ? g_emptyString : it->second.GetShortMCallTemplateFile();
}
const std::string& CVantrel_Settings::GetShortMCallSmsTemplateFile(const char* name) const {
    auto it = name ? m_mdTemplates.find(name) : m_mdTemplates.end();
    return it == m_mdTemplates.end() ? g_emptyString : it->second.GetShortMCallSmsTemplateFile();
}
const MCALL_SEND_OPTIONS& CVantrel_Settings::GetTemplateSchedule(const char* name) {
    CVantrel_Settings* self = g_vantrelSettings;
    const MD_TEMPLATE_SETTINGS* settings = self ? FindExactParamSet(self->m_mdTemplates, name) : nullptr;
    if (!settings || !settings->GetSendDescriptors()) return g_defaultSendOptions;
    return *settings->GetSendDescriptors();
}

void CVantrel_Settings::SetSendMDStatus(const char* name, int status, bool send) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetSendStatus(status, send);
}
void CVantrel_Settings::SetMDStatusTemplateFile(const char* name, int status, const std::string& file) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetTemplateFile(status, file);
}
void CVantrel_Settings::SetMDStatusUseSmsTemplate(const char* name, int status, bool use) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetUseSmsTemplate(status, use);
}
void CVantrel_Settings::SetMDStatusSmsTemplateFile(const char* name, int status, const std::string& file) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) {
        settings->SetSmsTemplateFile(status, file);
    }
}
void CVantrel_Settings::SetMDStatusBodyText(const char* name, int status, const std::string& text) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetTemplateText(status, text);
}
void CVantrel_Settings::SetMDStatusSmsBodyText(const char* name, int status, const std::string& text) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) {
        settings->SetSmsTemplateText(status, text);
    }
}
void CVantrel_Settings::SetSendShortMCall(const char* name, bool send) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetSendShortMCall(send);
}
void CVantrel_Settings::SetShortMCallTemplateFile(const char* name, const std::string& file) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetShortMCallTemplateFile(file);
}
void CVantrel_Settings::SetShortMCallUseSmsTemplate(const char* name, bool use) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetShortMCallUseSmsTemplate(use);
}
void CVantrel_Settings::SetShortMCallSmsTemplateFile(const char* name, const std::string& file) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) {
        settings->SetShortMCallSmsTemplateFile(file);
    }
}
bool CVantrel_Settings::SetShortMCallText(const char* name, const std::string& text) {
    MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name);
    if (!settings) return false;
    settings->SetShortMCallText(text);
    return true;
}
bool CVantrel_Settings::SetShortMCallSmsText(const char* name, const std::string& text) {
    MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name);
    if (!settings) return false;
    settings->SetShortMCallSmsText(text);
    return true;
}

// ----- disabled clients ------------------------------------------------------------------------------

bool CVantrel_Settings::IsClientEnabled(const char* firmCode, const char* clientCode) {
    if (!firmCode || !clientCode) return false;
    const CVantrel_Settings* self = g_vantrelSettings;
    // Asked for every row and notice kind of a pass: with no client disabled no key is built.
    if (!self || self->m_disabledClients.empty()) return true;
    return self->m_disabledClients.count(FIRM_CLIENT(firmCode, clientCode)) == 0;
}

void CVantrel_Settings::SetClientEnabled(const char* firmCode, const char* clientCode, bool enabled) {
    if (!firmCode || !clientCode) return;
    const FIRM_CLIENT key(firmCode, clientCode);
    if (enabled) {
        m_disabledClients.erase(key);
    } else {
        m_disabledClients.insert(key);
    }
}

// ----- values that only the file sets ----------------------------------------------------------------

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
