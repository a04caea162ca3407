// Margin rows: a client key (firm, client, tag, limit kind) that asks the host about itself and keeps
// the client's portfolio values under the module's risk-parameter ids, status bits from host flags, the
// levels drawn from them and what was last notified per margin-call kind. CVantrel_MarginRow4Correct
// is the basic row with the client's money and security positions, for the closing and rollover
// engines. Rows are created, filled and read on the host's user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <set>

#include "records/client_keys.h"
#include "settings/mcall_kind.h"
#include "model/positions.h"
#include "model/snapshots.h"

// Marks of the rows' values.
constexpr double kMarginNotSet = 1e50;         // not set, not computed, no block
constexpr double kMarginNoValue = -1e50;       // no value (and no leverage)
constexpr double kMarginUnlimited = 3.4028234663852886e38;

// Risk-parameter ids: the module's numbering of a client's portfolio values.
enum RiskParamId : int {
    kRiskNotUsed = 0,
    kRiskCashOnOpening = 4,          // host parameter 60
    kRiskCashBalance = 5,            // 61
    kRiskNettoPositions = 6,         // 63, higher is worse
    kRiskVariationMargin = 10,       // 40
    kRiskClearingVarMargin = 12,     // 65
    kRiskAccruedInt = 13,            // 76
    kRiskOptionsLiquidValue = 14,    // 66
    kRiskDerivativesAssets = 15,     // 67
    kRiskTotalAssets = 16,           // 68
    kRiskDerivativesDebit = 17,      // 69
    kRiskFundsAdequacy = 18,         // 70
    kRiskFundsAdequacyOpen = 19,     // 71
    kRiskCollateralRatio = 20,       // 72
    kRiskPlannedCollateralRatio = 21,  // 73
    kRiskCashLeverage = 24,          // 74
    kRiskClearPositions = 25,        // 38, higher is worse
    kRiskClearOrders = 26,           // 39, higher is worse
    kRiskAccruedVarMargin = 27,      // 64
    kRiskPlannedNettoPositions = 28,  // 62
    kRiskAccountValue = 29,          // host table 10, not stored
    kRiskMarginLevel = 30,           // 8, the spot margin level
    kRiskPortfolioValue = 31,        // 7, the spot assets
    kRiskGrossValue = 32,            // earlier trades, higher is worse
};

// Status bits of CVantrel_MarginRow.
enum MarginRowStatus : uint16_t {
    kStatusParam80 = 1,          // host parameter 80 is non-zero
    kStatusParam80Known = 2,
    kStatusQualified = 4,        // host parameter 36
    kStatusDerivativesData = 8,  // host parameter 79
    kStatusSpotLevel = 16,       // the spot level by funds applies
    kStatusNotifiedFirst = 32,   // kinds 4 to 10 in bits 5 to 11
    kStatusGlobalLimit = 4096,   // the host's answer to entry 217, while held
    kStatusGlobalLimitHeld = 8192,
};

constexpr int kMarginCallKinds = kMarginCallKindCount;

class CVantrel_MarginRowBasic : public FIRM_CLIENT_TAG_KIND {
public:
    // Asks the host for the client type (58) and the market type (77); a byte the host does not give
    // stays 255 and is asked again on its next read.
    CVantrel_MarginRowBasic(const char* firmCode, const char* clientCode, const char* tag, int kind, int requestArg);
    CVantrel_MarginRowBasic(const CVantrel_MarginRowBasic& other) = default;
    ~CVantrel_MarginRowBasic() override = default;

    uint8_t GetMarketType() const override;
    uint8_t GetClientType() const override;
    // The leverage of the client's first money row that has one; -1e50 when none. Asked on every call.
    virtual double GetLeverage() const;

    // The host's argument for the row's requests: the one given in the pass of generation `pass`, the
    // current one of the store that keeps the row, and -1 once a later pass started without reporting
    // the row: every argument set before a pass lapses without a walk over the rows. A row whose
    // argument was never set keeps the one it was made with.
    int GetRequestArg(uint16_t pass) const { return m_requestPass == 0 || m_requestPass == pass ? m_requestArg : -1; }
    void SetRequestArg(int value, uint16_t pass) {
        m_requestArg = value;
        m_requestPass = pass;
    }

    // The generation of the last pass that reported the row, as the store that keeps it counts them; 0
    // for none.
    uint16_t GetPassMark() const { return m_passMark; }
    void SetPassMark(uint16_t mark) { m_passMark = mark; }
    // The store's generations came round to their first value again: the row carries the mark of no
    // pass, and its request argument lapsed.
    void ClearPassMarks() {
        m_passMark = 0;
        m_requestPass = 0;
        m_requestArg = -1;
    }

protected:
    // One integer parameter of the row's own client; false when the host gives none.
    bool QueryParam(int code, int* value) const;

private:
    struct HostTypes {
        uint8_t market = kUnsetType;
        uint8_t client = kUnsetType;
    };
    // The client type first, then the market type.
    static HostTypes AskTypes(const char* firmCode, const char* clientCode, const char* tag, int kind, int requestArg);
    CVantrel_MarginRowBasic(const char* firmCode, const char* clientCode, const char* tag, int kind, int requestArg,
                            HostTypes types);

protected:
    int32_t m_requestArg = -1;
    // The pass that set m_requestArg; 0: none.
    uint16_t m_requestPass = 0;
    uint16_t m_passMark = 0;
};

class CVantrel_MarginRow : public CVantrel_MarginRowBasic {
public:
    // The basic row, then the spot block for market types 0 and 1 and the derivatives block for 1 and 2.
    CVantrel_MarginRow(const char* firmCode, const char* clientCode, const char* tag, int kind, int requestArg);
    // Values, status bits and position maps; no level or kind snapshots.
    CVantrel_MarginRow(const CVantrel_MarginRow& other);
    CVantrel_MarginRow& operator=(const CVantrel_MarginRow&) = delete;
    ~CVantrel_MarginRow() override;

    // No class derives from the row: a call through a row is a plain call, and a type already known is
    // read in place.
    uint8_t GetMarketType() const final { return m_marketType != kUnsetType ? m_marketType : AskMarketType(); }
    uint8_t GetClientType() const final { return m_clientType != kUnsetType ? m_clientType : AskClientType(); }

    // A changed type drops every snapshot; a changed market type also creates or frees the blocks.
    void SetMarketType(uint8_t type) {
        if (type != m_marketType) ChangeMarketType(type);
    }
    void SetClientType(uint8_t type) {
        if (type != m_clientType) ChangeClientType(type);
    }

    // By risk-parameter id; with capRatios the collateral ratios 20 and 21 read as unlimited while they
    // stand at 1 and the netto positions (6) are 0 or less. 1e50 for a value the row cannot have.
    double GetValue(int id, bool capRatios) const;
    void SetValue(int id, double value);

    // The memory of the value blocks goes back to the heap when no row has a block any more; until then
    // blocks dropped come back to the next rows made.
    static void ReleaseUnusedBlockMemory();

    // The risk-parameter ids that the derivatives block stores, in the block's order.
    static constexpr int kDerivValueCount = 20;
    static constexpr int kDerivValueIds[kDerivValueCount] = {18, 28, 20, 19, 4,  5,  10, 13, 21, 6,
                                                             24, 25, 26, 15, 12, 14, 16, 17, 27, 32};
    // The block's slot of an id; -1 for an id it does not store.
    static constexpr int DerivativesSlotOf(int id) {
        for (int i = 0; i < kDerivValueCount; ++i) {
            if (kDerivValueIds[i] == id) return i;
        }
        return -1;
    }

    bool HasSpotBlock() const { return m_spot != nullptr; }
    bool HasDerivativesBlock() const { return m_deriv != nullptr; }
    // The derivatives block's values in the order of kDerivValueIds, for a caller that sets many of
    // them at once; null without the block.
    double* GetDerivativesValues();

    // ----- for the store that keeps the row
    // The row the store looked up right after this one the last time: a pass that reports its rows in
    // the order of the pass before finds each without a search, and the memory of the rows to come can
    // be asked for ahead. Null when none is known, or when the row's address has bits above the 48 that
    // user-mode addresses use. Not copied with the row; the store clears it before the row it names goes.
    CVantrel_MarginRow* GetFollower() const {
        const uint64_t address = static_cast<uint64_t>(m_followerHigh) << 32 | m_followerLow;
        return reinterpret_cast<CVantrel_MarginRow*>(static_cast<uintptr_t>(address));
    }
    void SetFollower(const CVantrel_MarginRow* row) {
        const uint64_t address = reinterpret_cast<uintptr_t>(row);
        const bool fits = (address >> 48) == 0;
        m_followerHigh = fits ? static_cast<uint16_t>(address >> 32) : 0;
        m_followerLow = fits ? static_cast<uint32_t>(address) : 0;
    }
    // Asks the memory for the row itself, or for its value blocks, to be read soon. Always inlined: a
    // prefetch changes nothing the compiler counts as an effect, so a call it leaves out of line reads
    // as one without effects and is dropped.
    __attribute__((always_inline)) void Prefetch() const;
    __attribute__((always_inline)) void PrefetchBlocks() const;

    // The spot block's values; without the block a setter does nothing and a getter reads the value a
    // new block starts with.
    double GetSpotAssets() const { return SpotValue(kSpotAssets); }
    void SetSpotAssets(double value) { SetSpotValue(kSpotAssets, value); }
    double GetSpotStartMargin() const { return SpotValue(kSpotStartMargin); }
    void SetSpotStartMargin(double value) { SetSpotValue(kSpotStartMargin, value); }
    double GetSpotMinMargin() const { return SpotValue(kSpotMinMargin); }
    void SetSpotMinMargin(double value) { SetSpotValue(kSpotMinMargin, value); }
    double GetSpotCorrectedMargin() const { return SpotValue(kSpotCorrectedMargin); }
    void SetSpotCorrectedMargin(double value) { SetSpotValue(kSpotCorrectedMargin, value); }
    double GetSpotFundsLevel() const { return SpotValue(kSpotFundsLevel); }
    void SetSpotFundsLevel(double value) { SetSpotValue(kSpotFundsLevel, value); }
    double GetSpotNcr1() const { return SpotValue(kSpotNcr1); }
    void SetSpotNcr1(double value) { SetSpotValue(kSpotNcr1, value); }
    double GetSpotParam82() const { return SpotValue(kSpotParam82); }
    void SetSpotParam82(double value) { SetSpotValue(kSpotParam82, value); }
    double GetSpotMargin() const { return SpotValue(kSpotMargin); }
    void SetSpotMargin(double value) { SetSpotValue(kSpotMargin, value); }
    double GetSpotParam5() const { return SpotValue(kSpotParam5); }
    void SetSpotParam5(double value) { SetSpotValue(kSpotParam5, value); }
    double GetSpotParam6() const { return SpotValue(kSpotParam6); }
    void SetSpotParam6(double value) { SetSpotValue(kSpotParam6, value); }
    double GetSpotParam43() const { return SpotValue(kSpotParam43); }
    void SetSpotParam43(double value) { SetSpotValue(kSpotParam43, value); }
    double GetSpotParam44() const { return SpotValue(kSpotParam44); }
    void SetSpotParam44(double value) { SetSpotValue(kSpotParam44, value); }

    uint16_t GetStatusBits() const { return m_status; }
    // Asks the host for parameter 80 until it answers once.
    bool GetHostParam80Flag() {
        if (!(m_status & kStatusParam80Known)) AskHostParam80Flag();
        return (m_status & kStatusParam80) != 0;
    }
    void SetHostParam80Flag(bool on) {
        SetBit(kStatusParam80, on);
        SetBit(kStatusParam80Known, true);
    }
    bool IsQualifiedClient() const { return (m_status & kStatusQualified) != 0; }
    void SetQualifiedClient(bool on) { SetBit(kStatusQualified, on); }
    bool HasDerivativesData() const { return (m_status & kStatusDerivativesData) != 0; }
    void SetDerivativesDataFlag(bool on) { SetBit(kStatusDerivativesData, on); }
    bool IsSpotLevelApplicable() const { return (m_status & kStatusSpotLevel) != 0; }
    void SetSpotLevelApplicable(bool on) { SetBit(kStatusSpotLevel, on); }

    // 2 for the derivatives market only, else 0 for client types 4 and 5 and 1 for the others: the
    // group of the settings whose keys end in "MD", "ML" and "F".
    int GetRowKind() const;
    // The "CLGOLimitType" parameter, plus ids 10 and 13 while "CLGOUseVMAI" is on.
    double GetSumValue() const;
    // Whether the host counts the row a global-limit row (entry 217): asked each time, unless the
    // answer is held for the row's work in a pass, during which it cannot change.
    bool IsGlobalLimitRow() const;
    // Asks the host once and holds the answer until `ReleaseGlobalLimitAnswer`; `firmCode` is the row's
    // firm code, when the caller has it at hand.
    bool HoldGlobalLimitAnswer();
    bool HoldGlobalLimitAnswer(const char* firmCode);
    void ReleaseGlobalLimitAnswer() { SetBit(kStatusGlobalLimitHeld, false); }
    // Null without a derivatives block.
    std::set<int>* GetEarlierTrades();

    // ----- levels
    int GetSpotLevel(bool settingsMode) const;
    int GetSpotMarginLevel(bool settingsMode) const;
    int GetDerivativesLevel(int variant, bool settingsMode) const;
    double GetSpotShortfall() const;

    // ----- notification snapshots (kinds 0 to 11); saves do nothing without the block that keeps them
    void ClearSnapshot(int kind);
    void SaveSpotLevelSnapshot(int64_t time, bool byLevel);
    void SaveSpotMarginLevelSnapshot(int64_t time, bool byLevel);
    void SaveDerivLevelSnapshot(int variant, int64_t time, bool byLevel);
    void SaveTypeSnapshot(int kind, int64_t time);
    void SaveType7Snapshot(int64_t time) { SaveTypeSnapshot(MCALL_COLLATERAL_RATIO, time); }
    void SaveType9Snapshot(int64_t time);
    void SaveSecurityQuotaSnapshot(const DEPO_ROW& position, int64_t time, bool useQuota);
    void SaveCurrencyQuotaSnapshot(const CVantrel_MoneyAsset& position, int64_t time, bool useQuota);
    void SaveShortPositionSnapshot(const DEPO_ROW& position, int64_t time, bool zero);
    void SaveQuotaSnapshots(int64_t time);
    void SaveShortPositionSnapshots(int64_t time);

    int64_t GetSnapshotTime(int kind) const;
    double GetSnapshotValue(int kind) const;
    const DERIV_LEVEL_SNAPSHOT* GetDerivLevelSnapshot(int variant) const;
    const KIND7_SNAPSHOT* GetKind7Snapshot() const;
    const KIND9_SNAPSHOT* GetKind9Snapshot() const;
    int64_t GetDerivLevelSnapshotTime(int variant) const;
    int GetDerivLevelSnapshotLevel(int variant) const;
    int64_t GetSpotLevelSnapshotTime() const;
    double GetSpotLevelSnapshotValue() const;
    double GetSpotLevelSnapshotFundsLevel() const;
    int GetSpotLevelSnapshotLevel() const;
    double GetSpotLevelSnapshotShortfall() const;
    int64_t GetSpotMarginLevelSnapshotTime() const;
    double GetSpotMarginLevelSnapshotValue() const;
    int GetSpotMarginLevelSnapshotLevel() const;
    double GetSecurityQuotaSnapshotValue(const DEPO_ROW& position) const;
    int64_t GetSecurityQuotaSnapshotTime(const DEPO_ROW& position) const;
    double GetCurrencyQuotaSnapshotValue(const CVantrel_MoneyAsset& position) const;
    int64_t GetCurrencyQuotaSnapshotTime(const CVantrel_MoneyAsset& position) const;
    double GetShortPositionSnapshotValue(const DEPO_ROW& position) const;
    int64_t GetShortPositionSnapshotTime(const DEPO_ROW& position) const;
    // Whether the last notice of a position still stands: the share saved with its kind-3 notice is below
    // "UnsedGlobalLimitQuota"; the position saved with its kind-1 notice is short at eight decimals and
    // the host still does not allow the short.
    bool IsSecurityQuotaConditionMet(const DEPO_ROW& position) const;
    bool IsCurrencyQuotaConditionMet(const CVantrel_MoneyAsset& position) const;
    bool IsShortPositionConditionMet(const DEPO_ROW& position) const;
    // Kinds 4 to 10; false (and ignored) for any other kind.
    bool IsNotified(int kind) const;
    void SetNotified(int kind, bool on);
    // For client types 4 and 5: drops the host row's short-position entry, unless forced only while the
    // row's position is 0 or more.
    void RemoveShortPositionSnapshot(const HOST_DEPO_POS_ROW& row, bool force);
    // Kind 11's limit of the gross volume: the client's own, for market type 1 the linked code's when the
    // client has none of its own, else the general one.
    double GetGrossLimitOfClient() const;

private:
    // Fields of the spot block.
    enum SpotField : int {
        kSpotAssets,           // host parameter 7
        kSpotStartMargin,      // 52
        kSpotMinMargin,        // 53
        kSpotCorrectedMargin,  // 54
        kSpotFundsLevel,       // 57
        kSpotNcr1,             // 81
        kSpotParam82,          // 82
        kSpotMargin,           // 8, the margin level
        kSpotParam5,
        kSpotParam6,
        kSpotParam43,
        kSpotParam44,
        kSpotFieldCount
    };
    // At creation, and what a row without a spot block reads.
    static constexpr std::array<double, kSpotFieldCount> kSpotDefaults = {0, 0, 0, 0, kMarginNotSet, 0,
                                                                          0, kMarginNotSet, 0, 0, 0, 0};
    struct SpotBlock;
    struct DerivBlock;

    double SpotValue(SpotField field) const;
    void SetSpotValue(SpotField field, double value);
    uint8_t AskMarketType() const;
    uint8_t AskClientType() const;
    void ChangeMarketType(uint8_t type);
    void ChangeClientType(uint8_t type);
    void AskHostParam80Flag();
    void SetBit(uint16_t bit, bool on) { m_status = on ? (m_status | bit) : (m_status & ~bit); }
    void ApplyMarketType(uint8_t type);
    // The value record of the derivatives block that the kind keeps, or null.
    VALUE_SNAPSHOT* ValueRecord(int kind) const;
    std::unique_ptr<VALUE_SNAPSHOT>* ValueRecordSlot(int kind) const;
    DERIV_LEVEL_SNAPSHOT* DerivRecord(int variant) const;

    std::unique_ptr<SEC_SNAPSHOT_MAP> m_securityQuotas;
    std::unique_ptr<CURRENCY_SNAPSHOT_MAP> m_currencyQuotas;
    std::unique_ptr<SpotBlock> m_spot;
    std::unique_ptr<DerivBlock> m_deriv;
    uint16_t m_status = 0;
    // The follower's address, its 48 bits in the room the fields above leave: the row grows by no byte.
    uint16_t m_followerHigh = 0;
    uint32_t m_followerLow = 0;
};

// The row's value blocks, made for the market types that have them. A pass makes one for each of
// thousands of rows: they come from pools of their own, one after the other.
struct CVantrel_MarginRow::SpotBlock {
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    std::array<double, kSpotFieldCount> values = kSpotDefaults;
    std::unique_ptr<SPOT_LEVEL_SNAPSHOT> spotLevel;
    std::unique_ptr<VALUE_SNAPSHOT> marginLevel;
    std::unique_ptr<SEC_SNAPSHOT_MAP> shortPositions;
};

struct CVantrel_MarginRow::DerivBlock {
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    DerivBlock() { values.fill(kMarginNotSet); }

    std::array<double, kDerivValueCount> values;
    // Rows of host table 15; made on first use, as few clients have earlier trades to keep.
    std::unique_ptr<std::set<int>> earlierTrades;
    // What the kinds' last notices saved, by the record each kind keeps (MCALL_KIND_FACTS).
    std::unique_ptr<VALUE_SNAPSHOT> valueRecords[kValueSlotCount];
    std::unique_ptr<DERIV_LEVEL_SNAPSHOT> derivLevel[2];  // by level set
    std::unique_ptr<KIND7_SNAPSHOT> collateralRatio;
    std::unique_ptr<KIND9_SNAPSHOT> compositeCriterion;
};

inline double CVantrel_MarginRow::SpotValue(SpotField field) const {
    return m_spot ? m_spot->values[field] : kSpotDefaults[field];
}

inline void CVantrel_MarginRow::SetSpotValue(SpotField field, double value) {
    if (m_spot) m_spot->values[field] = value;
}

inline double* CVantrel_MarginRow::GetDerivativesValues() { return m_deriv ? m_deriv->values.data() : nullptr; }

inline void CVantrel_MarginRow::Prefetch() const {
    // Every cache line the row lies on: each 64 bytes from its start, and its last byte.
    const char* bytes = reinterpret_cast<const char*>(this);
    for (size_t offset = 0; offset < sizeof *this; offset += 64) __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + sizeof *this - 1);
}

inline void CVantrel_MarginRow::PrefetchBlocks() const {
    if (m_spot) {
        __builtin_prefetch(m_spot->values.data());
        __builtin_prefetch(m_spot->values.data() + m_spot->values.size() - 1);
    }
    if (m_deriv) {
        for (size_t i = 0; i < m_deriv->values.size(); i += 8) __builtin_prefetch(&m_deriv->values[i]);
        __builtin_prefetch(&m_deriv->values.back());
    }
}

class CVantrel_MarginRow4Correct : public CVantrel_MarginRowBasic {
public:
    using MoneyAssets = std::list<CVantrel_MoneyAsset>;
    using DepoAssets = std::set<CVantrel_DepoAsset, DepoAssetLess>;

    CVantrel_MarginRow4Correct(const char* firmCode, const char* clientCode, const char* tag, int kind,
                               int requestArg);
    explicit CVantrel_MarginRow4Correct(const CVantrel_MarginRowBasic& row);
    CVantrel_MarginRow4Correct(const CVantrel_MarginRow4Correct& other);
    CVantrel_MarginRow4Correct& operator=(const CVantrel_MarginRow4Correct&) = delete;
    ~CVantrel_MarginRow4Correct() override = default;

    // Computed once, then kept.
    double GetLeverage() const override;

    // The host's current rows; loading again discards changes made to the records.
    void LoadDepoAssets();
    void LoadMoneyAssets();
    // Null while never loaded or set.
    MoneyAssets* GetMoneyAssets() { return m_money.get(); }
    DepoAssets* GetDepoAssets() { return m_depo.get(); }
    // The first money position of the currency (byte-wise); null for a null code, no list or no match.
    CVantrel_MoneyAsset* FindMoneyAsset(const char* currency);
    void SetMoneyAssets(const MoneyAssets& assets);
    void SetDepoAssets(const DepoAssets& assets);
    // Exchanges the loaded money and positions, and the leverage found, with another row: a row of the
    // same client can work on them for a while without a copy being made.
    void SwapLoaded(CVantrel_MarginRow4Correct& other);

private:
    mutable double m_leverage = kMarginNotSet;
    std::unique_ptr<MoneyAssets> m_money;
    std::unique_ptr<DepoAssets> m_depo;
};
