// The rollovers' settings of section "Vantrel2" and its companion sections: the position rollover's
// options (kind 0), what each rollover kind keeps of its own (client filter, classes, REPO templates,
// parameter slots, clients' own parameters) and the margin rollover kinds' keys (kinds 1 and 2), read
// and written through the lists of rows of each kind. The FX rollover's (kind 3) keys stand among those of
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
#include "records/rollover_kinds.h"
#include "records/settings_records.h"
#include "settings/codes_filter.h"
#include "settings/repo_templates.h"
#include "settings/setting_keys.h"

// The position rollover's keys of section "Vantrel2" (kind 0) with the internal closing's, in the order of
// the file, one row each (settings/setting_keys.h). Its slot keys name the slot's index.
#define VANTREL_POSITION_ROLLOVER_KEYS(KEY, ROW, RUN) \
    ROW(GetRolloverSpot(), Flag(1), kRolloverSpotKey, m_rolloverSpot) \
    ROW(GetLoadCodesFilter(kRolloverPosition), \
        Flag(0), "LoadMoveCodesFilter", m_clientFilters[kRolloverPosition]->enabled) \
    ROW(GetCodesFilterFile(kRolloverPosition), \
        Text(), "MoveCodesFilterFile", m_clientFilters[kRolloverPosition]->fileName) \
    ROW(GetExcludeRolloverLongPositions(kRolloverPosition), \
        Flag(0), "ExcludeRolloverLongPositions", m_clientFilters[kRolloverPosition]->excludeLong) \
    ROW(GetOnlyMarginalClients(kRolloverPosition), \
        Flag(0), "OnlyMarginalClients", m_onlyMarginalClients) \
    KEY(GetMoveShortPosWithValuationLessOne, SetMoveShortPosWithValuationLessOne, \
        Flag(0), "MoveShortPosWithValuationLessOne", \
        m_moveShortPosWithValuationLessOne) \
    KEY(GetOnlyMoneyLongPos, SetOnlyMoneyLongPos, Flag(0), "OnlyMoneyLongPos", m_onlyMoneyLongPos) \
    KEY(GetEnableSubClients, SetEnableSubClients, Flag(1), "EnableSubClients", m_enableSubClients) \
    KEY(GetCheckAsset4SingleDonor, SetCheckAsset4SingleDonor, \
        Flag(0), "CheckAsset4SingleDonor", m_checkAsset4SingleDonor) \
    KEY(GetMinimizeCntTrade4MoveLongPos, SetMinimizeCntTrade4MoveLongPos, \
        Flag(0), "MinimizeCntTrade4MoveLongPos", m_minimizeCntTrade4MoveLongPos) \
    KEY(GetMovePosOnlyByMarginalSec, SetMovePosOnlyByMarginalSec, \
        Flag(0), "MovePosOnlyByMarginalSec", m_movePosOnlyByMarginalSec) \
    KEY(GetSeparateMovingCashPositions, SetSeparateMovingCashPositions, \
        Flag(1), "SeparateMovingCashPositions", m_separateMovingCashPositions) \
    KEY(GetMaxValue4MoveLongPos, SetMaxValue4MoveLongPos, \
        Number(0, 2).OfField(IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_MAX_VOLUME), "MaxValue4MoveLongPos", \
        m_maxValue4MoveLongPos) \
    KEY(GetAlwaysMoveLongPos, SetAlwaysMoveLongPos, Flag(0), "AlwaysMoveLongPos", m_alwaysMoveLongPos) \
    KEY(GetEnableSimulClosingLongAndShortPos, SetEnableSimulClosingLongAndShortPos, \
        Flag(0), "EnableSimulClosingLongAndShortPos", \
        m_enableSimulClosingLongAndShortPos) \
    ROW(GetDonorMoneyPosCurrCode(), Text("SUR"), "DonorMoneyPosCurrCode", m_donorMoneyPosCurrCode) \
    ROW(GetDonorMoneyPosTag(), Text("EQTV"), "DonorMoneyPosTag", m_donorMoneyPosTag) \
    ROW(GetUseRepoTemplates(kRolloverPosition), \
        Flag(0), "UseMoveRepoTemplates", m_useRepoTemplates[kRolloverPosition]) \
    ROW(GetRepoTemplatesFile(kRolloverPosition), \
        Text(), "MoveRepoTemplatesFile", m_repoTemplatesFile[kRolloverPosition]) \
    ROW(GetConsiderLongAndShortPosSummary(kRolloverPosition), \
        Flag(0), "ConsiderLongAndShortPosSummary", m_considerLongAndShortPosSummary[kRolloverPosition]) \
    KEY(GetUseDonorCodesFromFile, SetUseDonorCodesFromFile, Flag(0), "UseDonorCodesFromFile", m_useDonorCodesFromFile) \
    RUN(Donors) \
    KEY(GetDonorCodesFile, SetDonorCodesFile, Text(), "DonorCodesFile", m_donorCodesFile) \
    KEY(GetAdditionalLongCommission, SetAdditionalLongCommission, \
        TextNumber("0", 0, "0", 2), "AdditionalLongCommission", m_additionalLongCommission) \
    KEY(GetAdditionalShortCommission, SetAdditionalShortCommission, \
        TextNumber("0", 0, "0", 2), "AdditionalShortCommission", \
        m_additionalShortCommission) \
    ROW(GetRolloverClasses(kRolloverPosition), List(12), "MovingClasses", m_classes[kRolloverPosition]) \
    RUN(SecPriorities) \
    ROW(GetAllowRolloverByOtherSecs(kRolloverPosition, kShortSlot), \
        Flag(1), "AllowRolloverByOtherSecs1", RolloverSlot(kRolloverPosition, kShortSlot).allowRolloverByOtherSecs) \
    ROW(GetAllowRolloverByOtherSecs(kRolloverPosition, kLongSlot), \
        Flag(1), "AllowRolloverByOtherSecs0", RolloverSlot(kRolloverPosition, kLongSlot).allowRolloverByOtherSecs) \
    ROW(GetRefundRate(kRolloverPosition, kLongSlot), \
        TextNumber("0", 0, "0", 6), "RefundRate0", RolloverSlot(kRolloverPosition, kLongSlot).refundRate) \
    ROW(GetRepoRate(kRolloverPosition, kLongSlot), \
        TextNumber("0", 0, "0", 6), "RepoRate0", RolloverSlot(kRolloverPosition, kLongSlot).repoRate) \
    ROW(GetBrokerRef(kRolloverPosition, kLongSlot), \
        Text(), "BrokerRef0", RolloverSlot(kRolloverPosition, kLongSlot).brokerRef) \
    ROW(GetRefundRate(kRolloverPosition, kShortSlot), \
        TextNumber("0", 0, "0", 6), "RefundRate1", RolloverSlot(kRolloverPosition, kShortSlot).refundRate) \
    ROW(GetRepoRate(kRolloverPosition, kShortSlot), \
        TextNumber("0", 0, "0", 6), "RepoRate1", RolloverSlot(kRolloverPosition, kShortSlot).repoRate) \
    ROW(GetBrokerRef(kRolloverPosition, kShortSlot), \
        Text(), "BrokerRef1", RolloverSlot(kRolloverPosition, kShortSlot).brokerRef) \
    RUN(PositionClientsRepoParams) \
    ROW(GetAutoRolloverDiscount(kRolloverPosition, kLongSlot), \
        Flag(0), "AutoRolloverDiscount0", RolloverSlot(kRolloverPosition, kLongSlot).autoRolloverDiscount) \
    ROW(GetMinRolloverDiscount(kRolloverPosition, kLongSlot), \
        Number(0, 4).OfField(IDD_POS_ORDER_PARAMS_PAGE, IDC_PO_MIN_DISCOUNT), "MinRolloverDiscount0", \
        RolloverSlot(kRolloverPosition, kLongSlot).minRolloverDiscount) \
    ROW(GetAutoSelectRepoRateSign(kRolloverPosition), \
        Flag(0), "AutoSelectRepoRateSign", m_autoSelectRepoRateSign[kRolloverPosition]) \
    ROW(GetSaveDonorsOrdersTri(kRolloverPosition), \
        Flag(0), "SaveDonorsOrdersTri2", RolloverSlot(kRolloverPosition, kTriFileSlot).saveToTriFile) \
    ROW(GetDonorsOrdersTri(kRolloverPosition), \
        Text(), "DonorsOrdersTri2", RolloverSlot(kRolloverPosition, kTriFileSlot).triFileFolder) \
    KEY(GetInternalClosing, SetInternalClosing, Flag(0), "InternalClosing", m_internalClosing) \
    RUN(IntClientsQuotes)

// The margin rollover kinds' keys of section "Vantrel2", the margin positions' (kind 1) and the OTC REPO's
// (kind 2), each kind's in three lists that its load and its save take in the file's order: the client
// filter's, the classes' and the rest. The margin positions' classes are a remembered value of its dialog:
// read before the dialog's other remembered values and written with them, never by a save; the OTC
// REPO's are written after the rest. The margin positions' leverage templates follow the rest.
#define VANTREL_MARGINAL_ROLLOVER_FILTER_KEYS(KEY, ROW, RUN) \
    ROW(GetLoadCodesFilter(kRolloverMarginPhase1), \
        Flag(0), "LoadMoveMarginalCodesFilter", m_clientFilters[kRolloverMarginPhase1]->enabled) \
    ROW(GetCodesFilterFile(kRolloverMarginPhase1), \
        Text(), "MoveMarginalCodesFilterFile", m_clientFilters[kRolloverMarginPhase1]->fileName)
#define VANTREL_MARGINAL_ROLLOVER_CLASS_KEYS(KEY, ROW, RUN) \
    ROW(GetRolloverClasses(kRolloverMarginPhase1), \
        List(12, "RPMA"), "LastMoveMarginalClass", m_classes[kRolloverMarginPhase1])
#define VANTREL_MARGINAL_ROLLOVER_KEYS(KEY, ROW, RUN) \
    ROW(GetRepoRate(kRolloverMarginPhase1, kShortSlot), \
        TextNumber("0", 0, "0", 6), "MoveMarginalRepoRate1", RolloverSlot(kRolloverMarginPhase1, kShortSlot).repoRate) \
    ROW(GetRepoRate(kRolloverMarginPhase1, kLongSlot), \
        TextNumber("0", 0, "0", 6), "MoveMarginalRepoRate0", RolloverSlot(kRolloverMarginPhase1, kLongSlot).repoRate) \
    ROW(GetBrokerRef(kRolloverMarginPhase1, kShortSlot), \
        Text(), "MoveMarginalBrokerRef1", RolloverSlot(kRolloverMarginPhase1, kShortSlot).brokerRef) \
    ROW(GetBrokerRef(kRolloverMarginPhase1, kLongSlot), \
        Text(), "MoveMarginalBrokerRef0", RolloverSlot(kRolloverMarginPhase1, kLongSlot).brokerRef) \
    ROW(GetRefundRate(kRolloverMarginPhase1, kShortSlot), \
        TextNumber("0", 0, "0", 6), "MoveMarginalRefundRate1", RolloverSlot(kRolloverMarginPhase1, kShortSlot).refundRate) \
    ROW(GetRefundRate(kRolloverMarginPhase1, kLongSlot), \
        TextNumber("0", 0, "0", 6), "MoveMarginalRefundRate0", RolloverSlot(kRolloverMarginPhase1, kLongSlot).refundRate) \
    ROW(GetMoveMarginalMoneyCoeff(), \
        TextNumber("1.0", 1.0, "1.0", 4).OfField(IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_MP_MONEY_COEFF), \
        "MoveMarginalMoneyCoeff", m_moveMarginalMoneyCoeff) \
    ROW(GetUseRepoTemplates(kRolloverMarginPhase1), \
        Flag(0), "UseMarginalRolloverRepoTemplates", m_useRepoTemplates[kRolloverMarginPhase1]) \
    ROW(GetRepoTemplatesFile(kRolloverMarginPhase1), \
        Text(), "MarginalRolloverRepoTemplatesFile", m_repoTemplatesFile[kRolloverMarginPhase1]) \
    ROW(GetMarginalRolloverTakePrevRoVolume(kRolloverMarginPhase1), \
        Flag(0), "MarginalRolloverTakePrevRoVolume", m_takePrevRolloverVolume) \
    RUN(MarginalClientsRepoParams) \
    ROW(GetAutoSelectRepoRateSign(kRolloverMarginPhase1), \
        Flag(0), "AutoSelectMarginalRepoRateSign", m_autoSelectRepoRateSign[kRolloverMarginPhase1]) \
    ROW(GetMoveMarginalAccounts(), List(12, "").JoinedBy(", "), "MoveMarginalAccounts", m_moveMarginalAccounts)
#define VANTREL_OTC_ROLLOVER_FILTER_KEYS(KEY, ROW, RUN) \
    ROW(GetLoadCodesFilter(kRolloverMarginPhase2), \
        Flag(0), "LoadOTCCodesFilter", m_clientFilters[kRolloverMarginPhase2]->enabled) \
    ROW(GetCodesFilterFile(kRolloverMarginPhase2), \
        Text(), "OTCCodesFilterFile", m_clientFilters[kRolloverMarginPhase2]->fileName)
#define VANTREL_OTC_ROLLOVER_CLASS_KEYS(KEY, ROW, RUN) \
    ROW(GetRolloverClasses(kRolloverMarginPhase2), List(12, "BPREN"), "LastOTCClass", m_classes[kRolloverMarginPhase2])
#define VANTREL_OTC_ROLLOVER_KEYS(KEY, ROW, RUN) \
    ROW(GetRepoRate(kRolloverMarginPhase2, kShortSlot), \
        TextNumber("0", 0, "0", 6), "OTCRepoRate1", RolloverSlot(kRolloverMarginPhase2, kShortSlot).repoRate) \
    ROW(GetRepoRate(kRolloverMarginPhase2, kLongSlot), \
        TextNumber("0", 0, "0", 6), "OTCRepoRate0", RolloverSlot(kRolloverMarginPhase2, kLongSlot).repoRate) \
    ROW(GetBrokerRef(kRolloverMarginPhase2, kShortSlot), \
        Text(), "OTCBrokerRef1", RolloverSlot(kRolloverMarginPhase2, kShortSlot).brokerRef) \
    ROW(GetBrokerRef(kRolloverMarginPhase2, kLongSlot), \
        Text(), "OTCBrokerRef0", RolloverSlot(kRolloverMarginPhase2, kLongSlot).brokerRef) \
    ROW(GetRefundRate(kRolloverMarginPhase2, kShortSlot), \
        TextNumber("0", 0, "0", 6), "OTCRefundRate1", RolloverSlot(kRolloverMarginPhase2, kShortSlot).refundRate) \
    ROW(GetRefundRate(kRolloverMarginPhase2, kLongSlot), \
        TextNumber("0", 0, "0", 6), "OTCRefundRate0", RolloverSlot(kRolloverMarginPhase2, kLongSlot).refundRate) \
    ROW(GetOTCMinOrderValue(), \
        TextNumber("0", 0, "0", 4).OfField(IDD_PHASE2_ORDER_PARAMS_PAGE, IDC_MP_MIN_ORDER_VALUE), \
        "OTCMinOrderValue", m_otcMinOrderValue) \
    ROW(GetUseRepoTemplates(kRolloverMarginPhase2), \
        Flag(0), "UseMarginalRolloverOtcRepoTemplates", m_useRepoTemplates[kRolloverMarginPhase2]) \
    ROW(GetRepoTemplatesFile(kRolloverMarginPhase2), \
        Text(), "MarginalRolloverOtcRepoTemplatesFile", m_repoTemplatesFile[kRolloverMarginPhase2]) \
    RUN(OtcClientsRepoParams) \
    ROW(GetAutoSelectRepoRateSign(kRolloverMarginPhase2), \
        Flag(0), "AutoSelectOTCRepoRateSign", m_autoSelectRepoRateSign[kRolloverMarginPhase2])

// The FX rollover kind's keys of section "VantrelFX", in three runs that stand in the section's order
// (VANTREL_FX_KEYS): the client filter's, the parameter slots' and the REPO keys.
#define VANTREL_FX_ROLLOVER_FILTER_KEYS(KEY, ROW, RUN) \
    ROW(GetLoadCodesFilter(kRolloverFx), \
        Flag(0), "UseRolloverCodesFilterFx", m_clientFilters[kRolloverFx]->enabled) \
    ROW(GetCodesFilterFile(kRolloverFx), \
        Text(), "RolloverCodesFilterFileFx", m_clientFilters[kRolloverFx]->fileName)
#define VANTREL_FX_ROLLOVER_SLOT_KEYS(KEY, ROW, RUN) \
    ROW(GetRepoRate(kRolloverFx, kLongSlot), \
        Number(0, 0, 6), "RepoRate0", RolloverSlot(kRolloverFx, kLongSlot).repoRate) \
    ROW(GetRepoRate(kRolloverFx, kShortSlot), \
        Number(0, 0, 6), "RepoRate1", RolloverSlot(kRolloverFx, kShortSlot).repoRate) \
    RUN(FxBrokerRefs)
#define VANTREL_FX_ROLLOVER_REPO_KEYS(KEY, ROW, RUN) \
    ROW(GetUseRepoTemplates(kRolloverFx), Flag(0), "UseMoveRepoTemplates", m_useRepoTemplates[kRolloverFx]) \
    ROW(GetRepoTemplatesFile(kRolloverFx), \
        TemplatePath(), "MoveRepoTemplatesFile", m_repoTemplatesFile[kRolloverFx]) \
    ROW(GetConsiderLongAndShortPosSummary(kRolloverFx), \
        Flag(0), "ConsiderLongAndShortPosSummary", m_considerLongAndShortPosSummary[kRolloverFx]) \
    ROW(GetSummarizeCurrCode(kRolloverFx), Text("SUR"), "SummarizeCurrCode", m_summarizeCurrCode) \
    RUN(FxClientsRepoParams) \
    ROW(GetAutoSelectRepoRateSign(kRolloverFx), \
        Flag(0), "AutoSelectRepoRateSign", m_autoSelectRepoRateSign[kRolloverFx])

namespace rollover_option_rows {
// How many rollover kinds have the fact.
constexpr int KindsWith(bool ROLLOVER_KIND_FACTS::*fact) {
    int count = 0;
    for (const ROLLOVER_KIND_FACTS& kind : kRolloverKindFacts) count += kind.*fact ? 1 : 0;
    return count;
}
}  // namespace rollover_option_rows

// A key that one kind only has keeps one value: a second kind with the fact would share it.
static_assert(rollover_option_rows::KindsWith(&ROLLOVER_KIND_FACTS::onlyMarginalClientsOption) == 1 &&
                  rollover_option_rows::KindsWith(&ROLLOVER_KIND_FACTS::takesPreviousVolumes) == 1 &&
                  rollover_option_rows::KindsWith(&ROLLOVER_KIND_FACTS::summingCurrency) == 1,
              "\"OnlyMarginalClients\", \"MarginalRolloverTakePrevRoVolume\" and \"SummarizeCurrCode\" of one kind each");

class CVantrel_RolloverOptions {
public:
    using KeySection = CVantrel_RolloverOptions;

    // Who learns of the clients the settings name (the donors) as they are loaded: the module's store.
    using ClientSink = std::function<void(const FIRM_CLIENT& client)>;

    CVantrel_RolloverOptions();

    // Whether the position-rollover command is available ("RolloverSpot"): read from the module's INI
    // file on first use, so that menus built before the full load know it, until the full load stores it.
    static bool GetRolloverSpot();
    void SetRolloverSpot(bool value);

    // Internal closing: its keys stand among the position rollover's.
    static const std::map<std::string, double>& GetIntClientsQuotes();
    void SetIntClientsQuotes(const std::map<std::string, double>& quotes);

    // Position rollover (kind 0) options.
    // At most 4 characters; a null text leaves the value.
    static const char* GetDonorMoneyPosCurrCode();
    void SetDonorMoneyPosCurrCode(const char* code);
    static const char* GetDonorMoneyPosTag();
    void SetDonorMoneyPosTag(const char* tag);
    static const std::vector<FIRM_CLIENT>& GetDonors();
    void SetDonors(const std::vector<FIRM_CLIENT>& donors);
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
    void SaveFxFilterKeys(const char* file);
    void LoadFxSlotKeys(const char* file);
    void SaveFxSlotKeys(const char* file);
    void LoadFxRepoKeys(const char* file);
    void SaveFxRepoKeys(const char* file);

protected:
    // The lists of a margin rollover kind's keys (1 or 2) in section "Vantrel2".
    struct MARGIN_ROLLOVER_KEYS;
    static const std::vector<setting_keys::ROW<KeySection>>& MarginalRolloverFilterKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& MarginalRolloverClassKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& MarginalRolloverKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& OtcRolloverFilterKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& OtcRolloverClassKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& OtcRolloverKeys();
    VANTREL_MARGINAL_ROLLOVER_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)
    VANTREL_OTC_ROLLOVER_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)
    // In the order of the file.
    static const MARGIN_ROLLOVER_KEYS* const kMarginRolloverKinds[2];

    // A rollover parameter slot of a kind, created on first use.
    ROLLOVER_PARAM_VALUE& RolloverSlot(int kind, int slot);

    void LoadPositionRollover(const char* file);
    void SavePositionRollover(const char* file);
    VANTREL_POSITION_ROLLOVER_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)
    VANTREL_FX_ROLLOVER_SLOT_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)
    VANTREL_FX_ROLLOVER_REPO_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)
    static const std::vector<setting_keys::ROW<KeySection>>& FxFilterKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& FxSlotKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& FxRepoKeys();
    static constexpr const char* kRolloverSpotKey = "RolloverSpot";
    // The one settings object's; null while there is none.
    static KeySection* One();
    static const std::vector<setting_keys::ROW<KeySection>>& PositionRolloverKeys();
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
    // "OnlyMarginalClients" of the one kind that has the option.
    bool m_onlyMarginalClients = false;
    // Per rollover kind.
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
    // Kinds 0 and 3, each under its own section's key.
    bool m_considerLongAndShortPosSummary[kRolloverKindCount] = {};
    // "MarginalRolloverTakePrevRoVolume" and "SummarizeCurrCode" of the one kind that has each.
    bool m_takePrevRolloverVolume = false;
    std::string m_summarizeCurrCode;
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
    void LoadClientsRepoParams(const char* file, int kind);
    void SaveClientsRepoParams(const char* file, int kind) const;

public:
    VANTREL_POSITION_ROLLOVER_KEYS(VANTREL_KEY_ACCESSORS, VANTREL_KEY_NONE, VANTREL_KEY_NONE)
};
