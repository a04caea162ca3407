// The main margin-call options of section "Vantrel2": the switching of "Margin Call" mode, the sending
// thresholds and the sound, the margin-level statuses (kind 2), the unused global position quota (kind
// 3), the leverage templates (kinds 0 and 1) and the clients no notice goes to (their own section). Built
// on the per-kind slots of the kinds; a base of the settings object, whose static getters read the one
// object.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/client_keys.h"
#include "records/leverage_filter.h"
#include "records/send_options.h"
#include "records/settings_records.h"
#include "settings/margin_call_kinds.h"
#include "settings/md_template_settings.h"
#include "settings/setting_keys.h"

// The margin calls' keys of section "Vantrel2" in the order of the file, one row each
// (settings/setting_keys.h): the "Margin Call" mode and the sending rules, up to the leverage templates;
// after the leverage templates' and the margin-level statuses' keys, those of the unused global position
// quota (kind 3).
#define VANTREL_MARGIN_CALL_KEYS(KEY, ROW, RUN) \
    KEY(GetSwitchMCModeAtStart, SetSwitchMCModeAtStart, Flag(1), "SwitchMCModeAtStart", m_switchMCModeAtStart) \
    KEY(GetSwitchMCModeInTimeInterval, SetSwitchMCModeInTimeInterval, \
        Flag(0), "SwitchMCModeInTimeInterval", m_switchMCModeInTimeInterval) \
    RUN(SwitchMCModeSchedule) \
    KEY(GetMinSendingTimeDelta, SetMinSendingTimeDelta, \
        Int(0).NotBelow(0), "MinSendingTimeDelta", m_minSendingTimeDelta) \
    ROW(GetMinSendingThreshold(true), \
        Number(0, 4).OfField(IDD_PAGE_SENDING_MC, IDC_MCP_THRESHOLD), "MinSendingThreshold", m_minSendingThreshold) \
    ROW(GetMinSendingThresholdInUnits(true), Flag(1), "MinSendingThresholdInUnits", m_minSendingThresholdInUnits) \
    ROW(GetMinSendingThreshold(false), \
        Number(0, 4).OfField(IDD_PAGE_SENDING_MC, IDC_MCP_DIMLESS), "MinSendingDimensionlessThreshold", \
        m_minSendingDimensionlessThreshold) \
    ROW(GetMinSendingThresholdInUnits(false), \
        Flag(1), "MinSendingDimensionlessThresholdInUnits", m_minSendingDimensionlessThresholdInUnits) \
    KEY(GetMinSendingFundsLevelDelta, SetMinSendingFundsLevelDelta, \
        Number(0, 2).OfField(IDD_PAGE_SENDING_MC, IDC_MCP_FUNDS_DELTA), "MinSendingFundsLevelDelta", \
        m_minSendingFundsLevelDelta) \
    KEY(GetDisableSendAfterTempImprove, SetDisableSendAfterTempImprove, \
        Flag(0), "DisableSendAfterTempImprove", m_disableSendAfterTempImprove) \
    KEY(GetSystemMsgOnMCall, SetSystemMsgOnMCall, Flag(0), "SystemMsgOnMCall", m_systemMsgOnMCall) \
    KEY(GetPlaySoundOnMCall, SetPlaySoundOnMCall, Flag(0), "PlaySoundOnMCall", m_playSoundOnMCall) \
    KEY(GetPlaySoundOnMCallFromFile, SetPlaySoundOnMCallFromFile, \
        Flag(0), "PlaySoundOnMCallFromFile", m_playSoundOnMCallFromFile) \
    KEY(GetPlaySoundOnMCallFile, SetPlaySoundOnMCallFile, Text(), "PlaySoundOnMCallFile", m_playSoundOnMCallFile) \
    RUN(DisabledClients) \
    KEY(GetClearDisabledClientsAtTradeSession, SetClearDisabledClientsAtTradeSession, \
        Flag(0), "ClearDisabledClientsAtTradeSession", \
        m_clearDisabledClientsAtTradeSession)
#define VANTREL_UNUSED_GLOBAL_LIMIT_KEYS(KEY, ROW, RUN) \
    ROW(GetSendMsg(MCALL_UNUSED_QUOTA), Flag(0), "SendUnsedGlobalLimit", m_sendMCall[3]) \
    ROW(GetTemplateFile(MCALL_UNUSED_QUOTA), \
        TemplatePath("UGLBody.txt"), "UnsedGlobalLimitTemplateFile", m_mcallTemplateFile[3]) \
    ROW(GetUseSmsTemplate(MCALL_UNUSED_QUOTA), Flag(0), "UnusedGlobalLimitUseSmsTemplate", m_mcallUseSmsTemplate[3]) \
    ROW(GetSmsTemplateFile(MCALL_UNUSED_QUOTA), \
        TemplatePath(), "UnusedGlobalLimitSmsTemplateFile", m_mcallSmsTemplateFile[3]) \
    KEY(GetUnsedGlobalLimitQuota, SetUnsedGlobalLimitQuota, \
        Number(0, 4).OfField(IDD_OTHER_SCHEMAS_PAGE, IDC_OS_QUOTA), "UnsedGlobalLimitQuota", m_unusedGlobalLimitQuota)

// Statuses 0 restriction, 1 demand, 2 close.
constexpr int kStatusCount = 3;
inline bool IsNoticeStatus(int status) { return status >= 0 && status < kStatusCount; }

class CVantrel_MainMarginCalls : public CVantrel_MarginCallKinds {
public:
    using KeySection = CVantrel_MainMarginCalls;

    // Margin Call mode switching and sending rules.
    static const std::set<int64_t>& GetSwitchMCModeSchedule();
    void SetSwitchMCModeSchedule(const std::set<int64_t>& schedule);
    // true: the threshold in money units, false: the dimensionless one.
    static double GetMinSendingThreshold(bool inMoney);
    void SetMinSendingThreshold(bool inMoney, double value);
    static bool GetMinSendingThresholdInUnits(bool inMoney);
    void SetMinSendingThresholdInUnits(bool inMoney, bool value);

    // Margin-level statuses 0 to 2 (kind 2).
    static bool GetSendMLStatus(int status);
    void SetSendMLStatus(int status, bool send);
    void SetMLStatusTemplateFile(int status, const std::string& file);
    void SetMLStatusBodyText(int status, const std::string& text);
    void SetMLStatusUseSmsTemplate(int status, bool use);
    void SetMLStatusSmsTemplateFile(int status, const std::string& file);
    void SetMLStatusSmsBodyText(int status, const std::string& text);

    // Leverage templates of kinds 0 and 1; the empty name is the default template.
    static const std::map<std::string, MD_TEMPLATE_SETTINGS>& GetParamSets();
    // Replaces every template at once, as the settings sheet hands back its working copy.
    void SetParamSets(const std::map<std::string, MD_TEMPLATE_SETTINGS>& templates);
    MD_TEMPLATE_SETTINGS& GetOrAddParamSet(const std::string& name);
    // The template of the name; when it is absent and useDefault is exactly 1, the default template.
    static MD_TEMPLATE_SETTINGS* FindParamSet(const char* name, int useDefault);
    static bool GetSendMDStatus(const char* name, int useDefault, int status);
    static bool GetSendShortMCall(const char* name, int useDefault);
    static bool GetShortMCallUseSmsTemplate(const char* name, int useDefault);
    static const std::string& GetShortMCallText(const char* name, int useDefault);
    static const std::string& GetShortMCallSmsText(const char* name, int useDefault);
    static const std::string& GetShortMCallTemplateFile(const char* name);
    static const std::string& GetShortMCallSmsTemplateFile(const char* name);
    static const MCALL_SEND_OPTIONS& GetTemplateSchedule(const char* name);
    // By exact name; an unknown name is left alone.
    void SetSendMDStatus(const char* name, int status, bool send);
    void SetSendShortMCall(const char* name, bool send);
    void SetShortMCallTemplateFile(const char* name, const std::string& file);
    void SetShortMCallUseSmsTemplate(const char* name, bool use);
    void SetShortMCallSmsTemplateFile(const char* name, const std::string& file);
    bool SetShortMCallText(const char* name, const std::string& text);
    bool SetShortMCallSmsText(const char* name, const std::string& text);

    // Disabled clients: no notice goes to them.
    const std::set<FIRM_CLIENT>& GetDisabledClients() const { return m_disabledClients; }
    static bool IsClientEnabled(const char* firmCode, const char* clientCode);
    void SetClientEnabled(const char* firmCode, const char* clientCode, bool enabled);
    void ClearDisabledClients() { m_disabledClients.clear(); }

protected:
    // The main section's margin-call keys; the leverage filter is that of the margin calls (slot 0).
    void LoadMarginCallArea(const char* file, const std::map<std::string, std::string>& section,
                            CVantrel_LeverageFilter& leverageFilter);
    void LoadLeverageTemplates(const char* file, const std::map<std::string, std::string>& section);
    void SaveMarginCallArea(const char* file, const CVantrel_LeverageFilter& leverageFilter);
    VANTREL_MARGIN_CALL_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)
    // The one settings object's; null while there is none.
    static KeySection* One();
    static const std::vector<setting_keys::ROW<KeySection>>& Keys();
    static const std::vector<setting_keys::ROW<KeySection>>& UnusedGlobalLimitKeys();

    // Margin Call mode switching: schedule intervals begin * 1000000 + end (times HHMMSS).
    int m_switchMCModeAtStart = 1;
    int m_switchMCModeInTimeInterval = 0;
    std::set<int64_t> m_switchMCModeSchedule;
    // Sending thresholds and the sound.
    int m_minSendingTimeDelta = 0;
    double m_minSendingThreshold = 0;
    bool m_minSendingThresholdInUnits = true;
    double m_minSendingDimensionlessThreshold = 0;
    bool m_minSendingDimensionlessThresholdInUnits = true;
    double m_minSendingFundsLevelDelta = 0;
    bool m_disableSendAfterTempImprove = false;
    bool m_systemMsgOnMCall = false;
    bool m_playSoundOnMCall = false;
    bool m_playSoundOnMCallFromFile = false;
    std::string m_playSoundOnMCallFile;
    // Clients for whom no notice is sent.
    std::set<FIRM_CLIENT> m_disabledClients;
    bool m_clearDisabledClientsAtTradeSession = false;
    // Leverage-template settings; the empty name is the default template.
    std::map<std::string, MD_TEMPLATE_SETTINGS> m_mdTemplates;
    // Margin-level statuses 0 to 2 (kind 2).
    STATUS_SEND_PARAMS m_mlStatus[kStatusCount];
    // Unused global position quota (kind 3).
    double m_unusedGlobalLimitQuota = 0;

public:
    VANTREL_MARGIN_CALL_KEYS(VANTREL_KEY_ACCESSORS, VANTREL_KEY_NONE, VANTREL_KEY_NONE)
    VANTREL_UNUSED_GLOBAL_LIMIT_KEYS(VANTREL_KEY_ACCESSORS, VANTREL_KEY_NONE, VANTREL_KEY_NONE)
};
