// The margin-call kinds 4 to 11, whose options live in section "Vantrel" (read and written by
// mc_settings), and the per-kind slots of the kinds with one template of their own (3, 4 and 7 to 11):
// send flag, template files and texts, and the sending options of kinds 2 and 4 to 11. A base of the
// settings object, whose static getters read the one object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/send_options.h"
#include "settings/mc_settings.h"
#include "settings/mcall_kind.h"

// The gross limit excess.
constexpr int kGrossLimitKind = MCALL_GROSS_LIMIT;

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
    void LoadGrossLimitByClientFile(bool silent);

protected:
    friend void LoadMarginCallSettings(CVantrel_MarginCallKinds&, const char*, const std::string&);
    friend void SaveMarginCallSettings(CVantrel_MarginCallKinds&, const char*);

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

private:
    void ReadKindBodies(int kind, bool silent);
};
