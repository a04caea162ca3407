// The margin-call kinds 4 to 11, whose options live in section "Vantrel" (read and written by
// mc_settings), and the per-kind slots of the kinds with one template of their own (3, 4 and 7 to 11):
// send flag, template files and texts, and the sending options of kinds 2 and 4 to 11. A base of the
// settings object, whose static getters read the one object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/send_options.h"
#include "settings/mc_settings.h"
#include "settings/mcall_kind.h"
#include "settings/setting_keys.h"
#include "settings/template_body.h"

// The keys of section "Vantrel" in the order of the file, one row each (settings/setting_keys.h); its
// numbers are written with two decimals. The kind's template and SMS template files, and its sending
// options, are the kind's slots; kinds 5 and 6 keep their levels' own.
#define VANTREL_MARGIN_CALL_KIND_KEYS(KEY, ROW, RUN) \
    ROW(GetAlwaysAllowManualSending(), Flag(0), "AlwaysAllowManualSending", m_alwaysAllowManualSending) \
    /* kind 4 */ \
    ROW(GetSendMsg(MCALL_NEGATIVE_FUNDS), Flag(0), "SendLowFundsMsg", m_sendMCall[MCALL_NEGATIVE_FUNDS]) \
    ROW(GetTemplateFile(MCALL_NEGATIVE_FUNDS), \
        BodyPath("LowFundsBody.txt", true), "LowFundsFile", m_mcallTemplateFile[MCALL_NEGATIVE_FUNDS]) \
    ROW(GetUseSmsTemplate(MCALL_NEGATIVE_FUNDS), \
        Flag(0), "LowFundsUseSmsTemplate", m_mcallUseSmsTemplate[MCALL_NEGATIVE_FUNDS]) \
    ROW(GetSmsTemplateFile(MCALL_NEGATIVE_FUNDS), \
        Path(), "LowFundsSmsFile", m_mcallSmsTemplateFile[MCALL_NEGATIVE_FUNDS]) \
    ROW(GetSendSchedule(MCALL_NEGATIVE_FUNDS), \
        Schedule("LFSchedule", "LowFundsTopic"), "UseLFSchedule", KindSendOptions(MCALL_NEGATIVE_FUNDS)) \
    /* kind 5: its warning and critical levels */ \
    ROW(GetSendSFRMsg(0), Flag(0), "SendSFRWarningMsg", m_mc.sfr[0].send) \
    ROW(GetSFRLevel(0), Number(1, 2), "SFRWarningLevel", m_mc.sfr[0].level) \
    ROW(GetSFRFile(0), BodyPath("SFRBody.txt", false), "SFRFile", m_mc.sfr[0].templateFile) \
    ROW(GetUseSmsSFRFile(0), Flag(0), "UseSmsSFRWarningFile", m_mc.sfr[0].useSms) \
    ROW(GetSmsSFRFile(0), Path(), "SmsSFRWarningFile", m_mc.sfr[0].smsTemplateFile) \
    ROW(GetSendSFRMsg(1), Flag(0), "SendSFRCriticalMsg", m_mc.sfr[1].send) \
    ROW(GetSFRLevel(1), Number(0, 2), "SFRCriticalLevel", m_mc.sfr[1].level) \
    ROW(GetSFRFile(1), BodyPath("SFR2Body.txt", false), "SFRFile2", m_mc.sfr[1].templateFile) \
    ROW(GetUseSmsSFRFile(1), Flag(0), "UseSmsSFRCriticalFile", m_mc.sfr[1].useSms) \
    ROW(GetSmsSFRFile(1), Path(), "SmsSFRCriticalFile", m_mc.sfr[1].smsTemplateFile) \
    ROW(GetDontSendSFRifCLGO(), Flag(0), "DontSendSFRifCLGO", m_mc.dontSendSFRifCLGO) \
    ROW(GetValCLGOforSFR(), Number(1, 2), "ValCLGOforSFR", m_mc.valCLGOforSFR) \
    RUN(SFRSchedule) \
    /* kind 6, the same keys with "_fp" */ \
    ROW(GetSendSFRMsgFp(0), Flag(0), "SendSFRWarningMsg_fp", m_mc.sfrFp[0].send) \
    ROW(GetSFRLevelFp(0), Number(1, 2), "SFRWarningLevel_fp", m_mc.sfrFp[0].level) \
    ROW(GetSFRFileFp(0), BodyPath("SFR_fpBody.txt", false), "SFRFile_fp", m_mc.sfrFp[0].templateFile) \
    ROW(GetUseSmsSFRFileFp(0), Flag(0), "UseSmsSFRWarningFile_fp", m_mc.sfrFp[0].useSms) \
    ROW(GetSmsSFRFileFp(0), Path(), "SmsSFRWarningFile_fp", m_mc.sfrFp[0].smsTemplateFile) \
    ROW(GetSendSFRMsgFp(1), Flag(0), "SendSFRCriticalMsg_fp", m_mc.sfrFp[1].send) \
    ROW(GetSFRLevelFp(1), Number(0, 2), "SFRCriticalLevel_fp", m_mc.sfrFp[1].level) \
    ROW(GetSFRFileFp(1), BodyPath("SFR2_fpBody.txt", false), "SFRFile2_fp", m_mc.sfrFp[1].templateFile) \
    ROW(GetUseSmsSFRFileFp(1), Flag(0), "UseSmsSFRCriticalFile_fp", m_mc.sfrFp[1].useSms) \
    ROW(GetSmsSFRFileFp(1), Path(), "SmsSFRCriticalFile_fp", m_mc.sfrFp[1].smsTemplateFile) \
    ROW(GetDontSendSFRifCLGOFp(), Flag(0), "DontSendSFRifCLGO_fp", m_mc.dontSendSFRifCLGOFp) \
    ROW(GetValCLGOforSFRFp(), Number(1, 2), "ValCLGOforSFR_fp", m_mc.valCLGOforSFRFp) \
    RUN(SFRScheduleFp) \
    /* kind 7 */ \
    ROW(GetSendMsg(MCALL_COLLATERAL_RATIO), Flag(0), "SendCLGOMsg", m_sendMCall[MCALL_COLLATERAL_RATIO]) \
    ROW(GetCLGOLevel(), Number(0, 2), "CLGOLevel", m_mc.clgoLevel) \
    ROW(GetTemplateFile(MCALL_COLLATERAL_RATIO), \
        BodyPath("CLGOBody.txt", true), "CLGOFile", m_mcallTemplateFile[MCALL_COLLATERAL_RATIO]) \
    ROW(GetUseSmsTemplate(MCALL_COLLATERAL_RATIO), \
        Flag(0), "CLGOUseSmsTemplate", m_mcallUseSmsTemplate[MCALL_COLLATERAL_RATIO]) \
    ROW(GetSmsTemplateFile(MCALL_COLLATERAL_RATIO), \
        Path(), "CLGOSmsTemplateFile", m_mcallSmsTemplateFile[MCALL_COLLATERAL_RATIO]) \
    RUN(CLGOLimitType) \
    ROW(GetCLGOUseVMAI(), Flag(0), "CLGOUseVMAI", m_mc.clgoUseVMAI) \
    ROW(GetSendSchedule(MCALL_COLLATERAL_RATIO), \
        Schedule("CLGOSchedule", "CLGOTopic"), "UseCLGOSchedule", KindSendOptions(MCALL_COLLATERAL_RATIO)) \
    /* kind 8 */ \
    ROW(GetSendMsg(MCALL_PLANNED_COLLATERAL_RATIO), \
        Flag(0), "SendECLGOMsg", m_sendMCall[MCALL_PLANNED_COLLATERAL_RATIO]) \
    ROW(GetECLGOLevel(), Number(0, 2), "ECLGOLevel", m_mc.eclgoLevel) \
    ROW(GetTemplateFile(MCALL_PLANNED_COLLATERAL_RATIO), \
        BodyPath("ECLGOBody.txt", true), "ECLGOFile", m_mcallTemplateFile[MCALL_PLANNED_COLLATERAL_RATIO]) \
    ROW(GetUseSmsTemplate(MCALL_PLANNED_COLLATERAL_RATIO), \
        Flag(0), "ECLGOUseSmsTemplate", m_mcallUseSmsTemplate[MCALL_PLANNED_COLLATERAL_RATIO]) \
    ROW(GetSmsTemplateFile(MCALL_PLANNED_COLLATERAL_RATIO), \
        Path(), "ECLGOSmsTemplateFile", m_mcallSmsTemplateFile[MCALL_PLANNED_COLLATERAL_RATIO]) \
    ROW(GetSendSchedule(MCALL_PLANNED_COLLATERAL_RATIO), Schedule("ECLGOSchedule", "ECLGOTopic"), "UseECLGOSchedule", \
        KindSendOptions(MCALL_PLANNED_COLLATERAL_RATIO)) \
    /* kind 9: its criterion slots, each with its send flag */ \
    RUN(CompCriterion) \
    ROW(GetTemplateFile(MCALL_COMPOSITE_CRITERION), \
        BodyPath("MLBody.txt", true), "MLFile", m_mcallTemplateFile[MCALL_COMPOSITE_CRITERION]) \
    ROW(GetUseSmsTemplate(MCALL_COMPOSITE_CRITERION), \
        Flag(0), "MLUseSmsTemplate", m_mcallUseSmsTemplate[MCALL_COMPOSITE_CRITERION]) \
    ROW(GetSmsTemplateFile(MCALL_COMPOSITE_CRITERION), \
        Path(), "MLSmsTemplateFile", m_mcallSmsTemplateFile[MCALL_COMPOSITE_CRITERION]) \
    ROW(GetSendSchedule(MCALL_COMPOSITE_CRITERION), \
        Schedule("MLSchedule", "MLTopic"), "UseMLSchedule", KindSendOptions(MCALL_COMPOSITE_CRITERION)) \
    /* kind 10 */ \
    ROW(GetSendMsg(MCALL_RISK_PARAM), Flag(0), "SendUPMsg", m_sendMCall[MCALL_RISK_PARAM]) \
    RUN(UPParam) \
    ROW(GetUPLevel(), Number(0, 2), "UPLevel", m_mc.upLevel) \
    ROW(GetOnlyUnitedPos(), Flag(0), "OnlyUnitedPos", m_mc.onlyUnitedPos) \
    ROW(GetTemplateFile(MCALL_RISK_PARAM), \
        BodyPath("UPBody.txt", true), "UPFile", m_mcallTemplateFile[MCALL_RISK_PARAM]) \
    ROW(GetUseSmsTemplate(MCALL_RISK_PARAM), Flag(0), "UPUseSmsTemplate", m_mcallUseSmsTemplate[MCALL_RISK_PARAM]) \
    ROW(GetSmsTemplateFile(MCALL_RISK_PARAM), Path(), "UPSmsTemplateFile", m_mcallSmsTemplateFile[MCALL_RISK_PARAM]) \
    ROW(GetSendSchedule(MCALL_RISK_PARAM), \
        Schedule("UPSchedule", "UPTopic"), "UseUPSchedule", KindSendOptions(MCALL_RISK_PARAM)) \
    /* kind 11: no schedule keys, only a subject */ \
    ROW(GetSendMsg(MCALL_GROSS_LIMIT), Flag(0), "SendGrossLimit", m_sendMCall[MCALL_GROSS_LIMIT]) \
    ROW(GetTemplateFile(MCALL_GROSS_LIMIT), \
        BodyPath("GrossLimitExceed.txt", false), "GrossLimitTemplateFile", m_mcallTemplateFile[MCALL_GROSS_LIMIT]) \
    ROW(GetUseSmsTemplate(MCALL_GROSS_LIMIT), \
        Flag(0), "GrossLimitUseSmsTemplate", m_mcallUseSmsTemplate[MCALL_GROSS_LIMIT]) \
    ROW(GetSmsTemplateFile(MCALL_GROSS_LIMIT), \
        Path(), "GrossLimitSmsTemplateFile", m_mcallSmsTemplateFile[MCALL_GROSS_LIMIT]) \
    ROW(GetGrossLimit(), Number(0, 2).OfField(IDD_MC_GROSS_LIMIT_PAGE, IDC_GL_LIMIT), "GrossLimit", m_mc.grossLimit) \
    ROW(GetGrossLimitByClientFile(), Path(), "GrossLimitByClientFile", m_mc.grossLimitByClientFile) \
    RUN(GrossLimitUIDs) \
    ROW(GetGrossLimitSendBySMS(), Flag(0), "GrossLimitSendBySMS", m_mc.grossLimitSendBySMS) \
    ROW(GetSendSchedule(MCALL_GROSS_LIMIT), \
        Schedule("", "GrossLimitEmailSubject"), "", KindSendOptions(MCALL_GROSS_LIMIT))

class CVantrel_MarginCallKinds {
public:
    static bool GetAlwaysAllowManualSending();
    void SetAlwaysAllowManualSending(bool value);

    // Send flags of the kinds kept here: 3 "SendUnsedGlobalLimit", 4, 7, 8, 10, 11. Kinds 5, 6 and 9 have
    // their own flags in section "Vantrel" and are asked through IsSendEnabled.
    static bool GetSendMsg(int kind);
    void SetSendMsg(int kind, bool send);
    // Template values of kinds 3, 4 and 7 to 11; other kinds are ignored.
    void SetTemplateFile(int kind, const std::string& file);
    void SetBodyText(int kind, const std::string& text);
    void SetUseSmsTemplate(int kind, bool use);
    void SetSmsTemplateFile(int kind, const std::string& file);
    void SetSmsBodyText(int kind, const std::string& text);

    // Funds adequacy of kind 5 by level (0 warning, 1 critical). Another level reads as false, 0 or an
    // empty text, and a setter given one stores nothing.
    static bool GetSendSFRMsg(int level);
    void SetSendSFRMsg(int level, bool send);
    static double GetSFRLevel(int level);
    void SetSFRLevel(int level, double value);
    const std::string& GetSFRFile(int level) const;
    void SetSFRFile(int level, const std::string& file);
    static const std::string& GetSFRBody(int level);
    void SetSFRBody(int level, const std::string& text);
    static bool GetUseSmsSFRFile(int level);
    void SetUseSmsSFRFile(int level, bool use);
    const std::string& GetSmsSFRFile(int level) const;
    void SetSmsSFRFile(int level, const std::string& file);
    static const std::string& GetSmsSFRBody(int level);
    void SetSmsSFRBody(int level, const std::string& text);
    static bool GetDontSendSFRifCLGO();
    void SetDontSendSFRifCLGO(bool value);
    static double GetValCLGOforSFR();
    void SetValCLGOforSFR(double value);
    // Funds adequacy for open positions, kind 6, the same way.
    static bool GetSendSFRMsgFp(int level);
    void SetSendSFRMsgFp(int level, bool send);
    static double GetSFRLevelFp(int level);
    void SetSFRLevelFp(int level, double value);
    const std::string& GetSFRFileFp(int level) const;
    void SetSFRFileFp(int level, const std::string& file);
    static const std::string& GetSFRBodyFp(int level);
    void SetSFRBodyFp(int level, const std::string& text);
    static bool GetUseSmsSFRFileFp(int level);
    void SetUseSmsSFRFileFp(int level, bool use);
    const std::string& GetSmsSFRFileFp(int level) const;
    void SetSmsSFRFileFp(int level, const std::string& file);
    static const std::string& GetSmsSFRBodyFp(int level);
    void SetSmsSFRBodyFp(int level, const std::string& text);
    static bool GetDontSendSFRifCLGOFp();
    void SetDontSendSFRifCLGOFp(bool value);
    static double GetValCLGOforSFRFp();
    void SetValCLGOforSFRFp(double value);
    // Collateral liquidity ratio, kind 7; the limit kind is 4 or 5.
    static double GetCLGOLevel();
    void SetCLGOLevel(double value);
    static int GetCLGOLimitType();
    void SetCLGOLimitType(int limitType);
    static bool GetCLGOUseVMAI();
    void SetCLGOUseVMAI(bool value);
    // Planned collateral liquidity ratio, kind 8.
    static double GetECLGOLevel();
    void SetECLGOLevel(double value);
    // Composite criterion, kind 9, by criterion slot (0 "MD", 1 "ML", 2 "F").
    static bool GetSendMLMsg(int slot);
    void SetSendMLMsg(int slot, bool send);
    static int GetCompCriterionRiskParam(int slot);
    void SetCompCriterionRiskParam(int slot, int param);
    static double GetCompCriterionRiskParamVal(int slot);
    void SetCompCriterionRiskParamVal(int slot, double value);
    static int GetCompCriterionRiskParam2(int slot);
    void SetCompCriterionRiskParam2(int slot, int param);
    static double GetCompCriterionRiskParamVal2(int slot);
    void SetCompCriterionRiskParamVal2(int slot, double value);
    static int GetCompCriterionRiskParam3(int slot);
    void SetCompCriterionRiskParam3(int slot, int param);
    static double GetCompCriterionRiskParamVal3(int slot);
    void SetCompCriterionRiskParamVal3(int slot, double value);
    // Gross limit excess, kind 11: a client's own limit (exactly that code), else the general one.
    static double GetGrossLimit(const char* clientCode = nullptr);
    void SetGrossLimit(double value);
    static const std::string& GetGrossLimitByClientFile();
    void SetGrossLimitByClientFile(const std::string& file);
    static const std::vector<int32_t>& GetGrossLimitUIDs();
    // The user ids split at the regional list separator (the page's form) or at "," (the file's).
    void SetGrossLimitUIDs(const char* text, bool useListSeparator);
    void FormatGrossLimitUIDs(std::string& text, bool useListSeparator) const;
    static bool GetGrossLimitSendBySMS();
    void SetGrossLimitSendBySMS(bool value);
    // Arbitrary risk parameter, kind 10.
    static int GetUPParam();
    void SetUPParam(int param);
    static double GetUPLevel();
    void SetUPLevel(double value);
    static bool GetOnlyUnitedPos();
    void SetOnlyUnitedPos(bool value);

    // Reads the template bodies of the kinds 4 to 11 that can be sent, then the per-client gross limits;
    // silent: no notice when a file cannot be read.
    void LoadMarginCallBodies(bool silent);
    // A file that cannot be read (not there, held past the wait) is said unless silent, and read again at its
    // next use (ReadUnreadFiles); until then the clients keep the limits read from it before when another
    // program holds it, else take the general limit.
    void LoadGrossLimitByClientFile(bool silent);

protected:
    friend void LoadMarginCallSettings(CVantrel_MarginCallKinds&, const char*, const std::string&);
    friend void SaveMarginCallSettings(CVantrel_MarginCallKinds&, const char*);

    using KeySection = CVantrel_MarginCallKinds;
    static const std::vector<setting_keys::ROW<KeySection>>& Keys();
    VANTREL_MARGIN_CALL_KIND_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)

    // The sending options of a margin-call kind (slots {0, 1} for kinds 5 and 6, {0} for the others),
    // made on first use.
    MCALL_SEND_OPTIONS& KindSendOptions(int kind);

    bool m_alwaysAllowManualSending = false;
    // Per margin-call kind (kinds 3, 4 and 7 to 11 use them).
    bool m_sendMCall[kMarginCallKindCount] = {};
    std::string m_mcallTemplateFile[kMarginCallKindCount];
    std::string m_mcallBody[kMarginCallKindCount];
    bool m_mcallUseSmsTemplate[kMarginCallKindCount] = {};
    std::string m_mcallSmsTemplateFile[kMarginCallKindCount];
    std::string m_mcallSmsBody[kMarginCallKindCount];
    std::unique_ptr<MCALL_SEND_OPTIONS> m_sendOptions[kMarginCallKindCount];
    // Kinds 4 to 11, section "Vantrel".
    MARGIN_CALL_KIND_SETTINGS m_mc;
    // Whether the gross-limit clients file could not be read when last asked for, and the file whose
    // limits the clients hold (read whole, or not of the form of such a file).
    bool m_grossLimitFileUnread = false;
    std::string m_grossLimitReadFile;

    // One reading of the message templates: each file is read once and its text given to every slot that
    // names it; with `unreadOnly` only the slots whose file could not be read when last asked for are
    // read, as at their next use. A file another program holds leaves a slot the
    // text read before; one that is not there, none.
    struct TEMPLATE_READING {
        bool unreadOnly = false;
        std::set<std::string> unread;  // the files not read at the reading's start
        std::map<std::string, std::pair<std::string, TEMPLATE_FILE_READ>> texts;  // each file's text and reading
    };
    // The reading under way, while one is.
    TEMPLATE_READING* m_templateReading = nullptr;
    // The template files that could not be read when last asked for.
    std::set<std::string> m_unreadTemplates;
    // A slot's text from its file, by the reading under way.
    void ReadBody(const std::string& file, bool quiet, std::string& text);

private:
    void ReadKindBodies(int kind, bool silent);
    void ReadSFRBodies(SFR_LEVEL_SETTINGS& level, bool silent);
};
