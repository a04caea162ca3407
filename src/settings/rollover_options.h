// The rollovers' settings of section "Vantrel2" and its companion sections: the position rollover's
// options (kind 0), what each rollover kind keeps of its own (client filter, classes, REPO templates,
// parameter slots, clients' own parameters) and the margin rollover kinds' keys (kinds 1 and 2), read
// and written through one table of keys per kind. The FX rollover's (kind 3) keys stand among those of
// section "VantrelFX", which reads and writes them through the Fx...Keys functions in the file's order.
// A base of the settings object, whose static getters read the one object.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "records/client_keys.h"
#include "records/leverage_filter.h"
#include "records/settings_records.h"
#include "settings/codes_filter.h"
#include "settings/repo_templates.h"

class CVantrel_RolloverOptions {
public:
    // Who learns of the clients the settings name (the donors) as they are loaded: the module's store.
    using ClientSink = std::function<void(const FIRM_CLIENT& client)>;

    CVantrel_RolloverOptions();

    // Whether the position-rollover command is available ("RolloverSpot"): read from the module's INI
    // file on first use, so that menus built before the full load know it, until the full load stores it.
    static bool GetRolloverSpot();
    void SetRolloverSpot(bool value);

    // Internal closing: its keys stand among the position rollover's.
    static bool GetInternalClosing();
    void SetInternalClosing(bool value);
    static const std::map<std::string, double>& GetIntClientsQuotes();
    void SetIntClientsQuotes(const std::map<std::string, double>& quotes);

    // Position rollover (kind 0) options.
    static int GetAlwaysMoveLongPos();
    void SetAlwaysMoveLongPos(int value);
    static bool GetEnableSubClients();
    void SetEnableSubClients(bool value);
    static int GetMoveShortPosWithValuationLessOne();
    void SetMoveShortPosWithValuationLessOne(int value);
    static int GetCheckAsset4SingleDonor();
    void SetCheckAsset4SingleDonor(int value);
    static double GetMaxValue4MoveLongPos();
    void SetMaxValue4MoveLongPos(double value);
    static int GetMinimizeCntTrade4MoveLongPos();
    void SetMinimizeCntTrade4MoveLongPos(int value);
    static bool GetMovePosOnlyByMarginalSec();
    void SetMovePosOnlyByMarginalSec(bool value);
    static bool GetSeparateMovingCashPositions();
    void SetSeparateMovingCashPositions(bool value);
    static int GetEnableSimulClosingLongAndShortPos();
    void SetEnableSimulClosingLongAndShortPos(int value);
    static bool GetOnlyMoneyLongPos();
    void SetOnlyMoneyLongPos(bool value);
    // At most 4 characters; a null text leaves the value.
    static const char* GetDonorMoneyPosCurrCode();
    void SetDonorMoneyPosCurrCode(const char* code);
    static const char* GetDonorMoneyPosTag();
    void SetDonorMoneyPosTag(const char* tag);
    static bool GetUseDonorCodesFromFile();
    void SetUseDonorCodesFromFile(bool value);
    static const std::vector<FIRM_CLIENT>& GetDonors();
    void SetDonors(const std::vector<FIRM_CLIENT>& donors);
    static const char* GetDonorCodesFile();
    void SetDonorCodesFile(const char* file);
    static double GetAdditionalLongCommission();
    void SetAdditionalLongCommission(double value);
    static double GetAdditionalShortCommission();
    void SetAdditionalShortCommission(double value);
    static const std::map<std::string, std::vector<std::string>>& GetClientsSecPriority();
    void SetClientsSecPriority(const std::map<std::string, std::vector<std::string>>& priorities);

    // Per rollover kind 0 to 3.
    static bool GetAutoSelectRepoRateSign(int kind);
    void SetAutoSelectRepoRateSign(int kind, bool value);
    static bool GetUseRepoTemplates(int kind);
    void SetUseRepoTemplates(int kind, bool value);
    static const char* GetRepoTemplatesFile(int kind);
    void SetRepoTemplatesFile(int kind, const char* file);
    static const std::map<std::string, REPO_TEMPLATE>& GetRepoTemplates(int kind);
    void SetRepoTemplates(int kind, const std::map<std::string, REPO_TEMPLATE>& templates);
    static bool GetLoadCodesFilter(int kind);
    void SetLoadCodesFilter(int kind, bool value);
    static const std::string& GetCodesFilterFile(int kind);
    void SetCodesFilterFile(int kind, const char* file);
    // Kind 0 "MovingClasses", 1 "LastMoveMarginalClass", 2 "LastOTCClass"; kind 3 has none.
    static const std::set<std::string>& GetRolloverClasses(int kind);
    void SetRolloverClasses(int kind, const std::set<std::string>& classes);
    static const std::map<std::string, CLIENT_REPO_PARAMS>& GetClientsRepoParams(int kind);
    void SetClientsRepoParams(int kind, const std::map<std::string, CLIENT_REPO_PARAMS>& params);
    // Kinds 0 and 3.
    static bool GetConsiderLongAndShortPosSummary(int kind);
    void SetConsiderLongAndShortPosSummary(int kind, bool value);
    // Kind 3.
    static const char* GetSummarizeCurrCode(int kind);
    void SetSummarizeCurrCode(int kind, const char* code);
    // Kind 1.
    static bool GetMarginalRolloverTakePrevRoVolume(int kind);
    void SetMarginalRolloverTakePrevRoVolume(int kind, bool value);
    // Kind 0.
    static bool GetOnlyMarginalClients(int kind);
    void SetOnlyMarginalClients(int kind, bool value);
    static bool GetExcludeRolloverLongPositions(int kind);
    void SetExcludeRolloverLongPositions(int kind, bool value);

    // Parameter slots: 0 long positions, 1 short positions, 2 the transaction-file options (kind 0).
    static double GetRepoRate(int kind, int slot);
    void SetRepoRate(int kind, int slot, double value);
    static double GetRefundRate(int kind, int slot);
    void SetRefundRate(int kind, int slot, double value);
    static const char* GetBrokerRef(int kind, int slot);
    void SetBrokerRef(int kind, int slot, const char* ref);
    // Change an existing slot only.
    static bool GetAutoRolloverDiscount(int kind, int slot);
    void SetAutoRolloverDiscount(int kind, int slot, bool value);
    static double GetMinRolloverDiscount(int kind, int slot);
    void SetMinRolloverDiscount(int kind, int slot, double value);
    // True wherever nothing says otherwise: for kinds other than 0 and for a slot without an entry.
    static bool GetAllowRolloverByOtherSecs(int kind, int slot);
    void SetAllowRolloverByOtherSecs(int kind, int slot, bool value);
    static bool GetSaveDonorsOrdersTri(int kind);
    void SetSaveDonorsOrdersTri(int kind, bool value);
    static const char* GetDonorsOrdersTri(int kind);
    void SetDonorsOrdersTri(int kind, const char* folder);

    // Margin-position rollover (kind 1); its remembered values are in CVantrel_RememberedValues.
    static double GetMoveMarginalMoneyCoeff();
    void SetMoveMarginalMoneyCoeff(double value);
    static const std::set<std::string>& GetMoveMarginalAccounts();
    void SetMoveMarginalAccounts(const std::set<std::string>& accounts);
    static double GetOTCMinOrderValue();
    void SetOTCMinOrderValue(double value);

    // The FX rollover's (kind 3) keys of section "VantrelFX", in three runs that LoadFxSettings and
    // SaveFxSettings take in the file's order: the client filter's, the parameter slots' and the REPO
    // keys with section "VantrelFX_ClientsRolloverParams".
    void LoadFxFilterKeys(const char* file);
    void SaveFxFilterKeys(const char* file) const;
    void LoadFxSlotKeys(const char* file);
    void SaveFxSlotKeys(const char* file) const;
    void LoadFxRepoKeys(const char* file);
    void SaveFxRepoKeys(const char* file) const;

protected:
    // The keys of a margin rollover kind (1 or 2) in section "Vantrel2".
    struct MARGIN_ROLLOVER_KEYS;
    // In the order of the file.
    static const MARGIN_ROLLOVER_KEYS* const kMarginRolloverKinds[2];

    // A rollover parameter slot of a kind, created on first use.
    ROLLOVER_PARAM_VALUE& RolloverSlot(int kind, int slot);

    void LoadPositionRollover(const char* file);
    void SavePositionRollover(const char* file);
    // The kind's client filter and classes; true when the kind's dialog remembers its classes, whose
    // other remembered values are read next.
    bool LoadMarginRolloverClasses(const char* file, const MARGIN_ROLLOVER_KEYS& keys);
    // The rest of the kind's keys; `leverageFilter` is the one the kind's leverage templates fill.
    void LoadMarginRolloverKind(const char* file, const MARGIN_ROLLOVER_KEYS& keys,
                                CVantrel_LeverageFilter& leverageFilter);
    void SaveMarginRolloverKind(const char* file, const MARGIN_ROLLOVER_KEYS& keys,
                                const CVantrel_LeverageFilter& leverageFilter);

    // "RolloverSpot": kNotSetInt until read.
    int m_rolloverSpot = kNotSetInt;
    // Per rollover kind.
    bool m_onlyMarginalClients[kRolloverKindCount] = {};
    std::unique_ptr<CODES_FILTER> m_clientFilters[kRolloverKindCount];
    // Position rollover options.
    int m_alwaysMoveLongPos = 0;
    bool m_enableSubClients = true;
    int m_moveShortPosWithValuationLessOne = 0;
    int m_checkAsset4SingleDonor = 0;
    double m_maxValue4MoveLongPos = 0;
    int m_minimizeCntTrade4MoveLongPos = 0;
    bool m_movePosOnlyByMarginalSec = false;
    bool m_separateMovingCashPositions = true;
    int m_enableSimulClosingLongAndShortPos = 0;
    bool m_onlyMoneyLongPos = false;
    char m_donorMoneyPosCurrCode[5] = {};
    char m_donorMoneyPosTag[5] = {};
    // Per rollover kind.
    bool m_useRepoTemplates[kRolloverKindCount] = {};
    std::string m_repoTemplatesFile[kRolloverKindCount];
    std::map<std::string, REPO_TEMPLATE> m_repoTemplates[kRolloverKindCount];
    bool m_takePrevRolloverVolume[kRolloverKindCount] = {};
    bool m_considerLongAndShortPosSummary[kRolloverKindCount] = {};
    std::string m_summarizeCurrCode[kRolloverKindCount];
    // Donors.
    bool m_useDonorCodesFromFile = false;
    std::vector<FIRM_CLIENT> m_donors;
    ClientSink m_clientSink;
    std::string m_donorCodesFile;
    // Class lists per rollover kind.
    std::set<std::string> m_classes[kRolloverKindCount];
    // Securities priority per client.
    std::map<std::string, std::vector<std::string>> m_clientsSecPriority;
    // Per rollover kind.
    std::map<int, ROLLOVER_PARAM_VALUE> m_rolloverParams[kRolloverKindCount];
    std::map<std::string, CLIENT_REPO_PARAMS> m_clientsRepoParams[kRolloverKindCount];
    bool m_autoSelectRepoRateSign[kRolloverKindCount] = {};
    // Internal closing.
    bool m_internalClosing = false;
    std::map<std::string, double> m_intClientsQuotes;
    // Margin-position rollover (kind 1) and OTC REPO (kind 2).
    double m_moveMarginalMoneyCoeff = 1.0;
    std::set<std::string> m_moveMarginalAccounts;
    double m_otcMinOrderValue = 0;
    // Commissions.
    double m_additionalLongCommission = 0;
    double m_additionalShortCommission = 0;

private:
    // The slot's entry of the one object's kind; null without a settings object, for another kind or slot.
    static const ROLLOVER_PARAM_VALUE* SlotValue(int kind, int slot);
    void LoadDonors(const char* file);
    void LoadSecPriorities(const char* file);
    void LoadClientsRepoParams(const char* file, int kind);
    void SaveClientsRepoParams(const char* file, int kind) const;
    void LoadRolloverSlotKeys(const char* file, int kind, int slot, const char* repoKey, const char* refundKey,
                              const char* brokerKey);
    void SaveRolloverSlotKeys(const char* file, int kind, int slot, const char* repoKey, const char* refundKey,
                              const char* brokerKey);
};
