/*
 * Keeps the figures of a client's last notification in its margin row and gives them back for
 * comparison with the present ones. Save methods copy current values, or a threshold in their
 * place, into records created on first use in the row's spot and derivatives blocks or in maps
 * keyed by position. Getters read these records and answer with a default where nothing was saved.
 * The fact table of margin-call kinds leads from a kind to its record. The refresh passes look for
 * positions that have recovered since their entry was saved and move that entry to the quota or to
 * zero.
 */
#include "model/snapshots.h"

#include <cstring>

#include "framework/support/numbers.h"
#include "model/margin_levels.h"
#include "model/margin_row.h"
#include "model/position_flags.h"
#include "settings/main_margin_calls.h"
#include "settings/margin_call_kinds.h"

namespace {

// Positions are compared at eight decimals.
constexpr uint16_t kPositionDecimals = 8;

// Copies at most N - 1 characters and always terminates the target; a null source gives an empty
// text. The length is bounded by strnlen, so a source filled to its last byte without a terminator
// is not read past N - 1 characters.
template <size_t N>
void SnapshotsCopyCode(char (&target)[N], const char* source) {
    const size_t length = source ? strnlen(source, N - 1) : 0;
    if (length) memcpy(target, source, length);
    target[length] = '\0';
}

// The limit kind and the client are not part of the key, so rows that differ only in these share
// one entry. The refresh passes therefore collect only rows of this client and of the row's own
// kind.
SEC_ACCOUNT_KEY KeyOf(const DEPO_ROW& position) { return SEC_ACCOUNT_KEY(position.secCode, position.tradeAccount); }
CURRENCY_TAG_KEY KeyOf(const CVantrel_MoneyAsset& position) {
    return CURRENCY_TAG_KEY(position.currency, position.tag);
}

// Whether some entry of a map holds a value that `below` takes: only a position with such an entry can
// have its entry refreshed, so a row without one need not ask the terminal for its positions.
template <class Map, class Below>
bool AnyEntryBelow(const Map* map, Below below) {
    // A map that was never created counts as an empty one.
    if (!map) return false;
    for (const auto& entry : *map) {
        if (below(entry.second.value)) return true;
    }
    return false;
}

// Looks up with find and not with operator[], so that a read never adds an entry. The pointer is
// good only until that entry is erased.
template <class Map, class Key>
const POSITION_SNAPSHOT* FindEntry(const Map* map, const Key& key) {
    if (!map) return nullptr;
    auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

}  // namespace

// ----- keys

SEC_ACCOUNT_KEY::SEC_ACCOUNT_KEY(const char* sec, const char* acc) {
    SnapshotsCopyCode(secCode, sec);
    SnapshotsCopyCode(account, acc);
}

// The account decides only when the security codes tie. "AB"/"T1" and "ab"/"t1" are neither less
// than the other, so the map holds one entry for both.
bool SEC_ACCOUNT_KEY::operator<(const SEC_ACCOUNT_KEY& other) const {
    if (int c = _stricmp(secCode, other.secCode)) return c < 0;
    return _stricmp(account, other.account) < 0;
}

CURRENCY_TAG_KEY::CURRENCY_TAG_KEY(const char* cur, const char* t) {
    SnapshotsCopyCode(currency, cur);
    SnapshotsCopyCode(tag, t);
}

bool CURRENCY_TAG_KEY::operator<(const CURRENCY_TAG_KEY& other) const {
    if (int c = _stricmp(currency, other.currency)) return c < 0;
    return _stricmp(tag, other.tag) < 0;
}

// The baseline lies at the far good end of the parameter's scale, so it passes any ordinary
// threshold. The ids listed here must stay the same as those for which IsWithinThreshold treats a
// higher value as worse; otherwise a missing record would read as the worst possible value.
double NoValueBaseline(int riskParamId) {
    switch (riskParamId) {
        case kRiskNettoPositions:
        case kRiskClearPositions:
        case kRiskClearOrders:
        case kRiskGrossValue:
            return kMarginNoValue;
        default:
            return kMarginNotSet;
    }
}

namespace {

// The kind's value slot, for a kind that keeps one risk parameter's value; false for the other kinds.
bool ValueSlotOf(int kind, int& slot) {
    // On false the slot is left untouched, so callers must test the result before they use it as
    // an index.
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    if (!facts || facts->memory != MCALL_MEMORY::kValue) return false;
    slot = facts->slot;
    return true;
}

// The risk parameter whose value a slot keeps.
int ValueSlotParam(int slot) {
    // The chosen parameter is read from the settings at each call and its id is not stored in the
    // record. A value saved before the setting changed still belongs to the former parameter.
    switch (slot) {
        case kPlannedNettoValue: return kRiskPlannedNettoPositions;
        case kPlannedCollateralValue: return kRiskPlannedCollateralRatio;
        case kChosenParamValue: return CVantrel_MarginCallKinds::GetUPParam();
        default: return kRiskGrossValue;
    }
}

}  // namespace

// ----- the row's records

std::unique_ptr<VALUE_SNAPSHOT>* CVantrel_MarginRow::ValueRecordSlot(int kind) const {
    // Null means that the row has no derivatives block or that the kind keeps no single value. A
    // returned slot can still be empty, when nothing has been saved for the kind yet.
    int slot = 0;
    if (!m_deriv || !ValueSlotOf(kind, slot)) return nullptr;
    return &m_deriv->valueRecords[slot];
}

VALUE_SNAPSHOT* CVantrel_MarginRow::ValueRecord(int kind) const {
    std::unique_ptr<VALUE_SNAPSHOT>* slot = ValueRecordSlot(kind);
    return slot ? slot->get() : nullptr;
}

// The variant is an index into a pair of records, so it is checked before use; a bad variant reads
// the same as a missing record.
DERIV_LEVEL_SNAPSHOT* CVantrel_MarginRow::DerivRecord(int variant) const {
    if (!m_deriv || variant < 0 || variant > 1) return nullptr;
    return m_deriv->derivLevel[variant].get();
}

// ----- saving

void CVantrel_MarginRow::SaveSpotLevelSnapshot(int64_t time, bool byLevel) {
    if (!m_spot) return;
    const auto& v = m_spot->values;
    if (!m_spot->spotLevel) m_spot->spotLevel = std::make_unique<SPOT_LEVEL_SNAPSHOT>();
    SPOT_LEVEL_SNAPSHOT& record = *m_spot->spotLevel;
    record.time = time;
    // With byLevel the record takes the limit that follows from the present level instead of the
    // assets themselves.
    record.value = byLevel ? NextSpotLimit(GetSpotLevel(true), v[kSpotStartMargin], v[kSpotMinMargin],
                                           v[kSpotCorrectedMargin])
                           : v[kSpotAssets];
    // The margins are stored beside the value because the snapshot's level and shortfall are later
    // computed from these saved figures, not from the row's margins at that later time.
    record.initialMargin = v[kSpotStartMargin];
    record.minMargin = v[kSpotMinMargin];
    record.correctedMargin = v[kSpotCorrectedMargin];
    record.fundsLevel = v[kSpotFundsLevel];
}

void CVantrel_MarginRow::SaveSpotMarginLevelSnapshot(int64_t time, bool byLevel) {
    if (!m_spot) return;
    if (!m_spot->marginLevel) m_spot->marginLevel = std::make_unique<VALUE_SNAPSHOT>();
    m_spot->marginLevel->time = time;
    // As with the spot level, byLevel stores a threshold derived from the present level in place
    // of the measured margin.
    m_spot->marginLevel->value = byLevel ? NextMarginThreshold(GetSpotMarginLevel(true), IsQualifiedClient())
                                         : m_spot->values[kSpotMargin];
}

void CVantrel_MarginRow::SaveDerivLevelSnapshot(int variant, int64_t time, bool byLevel) {
    if (!m_deriv || variant < 0 || variant > 1) return;
    const double adequacy = GetValue(variant == 0 ? kRiskFundsAdequacy : kRiskFundsAdequacyOpen, false);
    double value = adequacy;
    if (byLevel) {
        constexpr int kWarning = 0;
        constexpr int kCritical = 1;
        // The stored value is the threshold that comes next below the present state: the critical
        // one when the level is dangerous, the warning one for the levels handled by default. At
        // the critical level no further threshold is left, so the adequacy itself is kept. Each
        // variant has its own pair of thresholds.
        switch (GetDerivativesLevel(variant, true)) {
            case kDerivLevelDangerous:
                value = variant == 0 ? CVantrel_MarginCallKinds::GetSFRLevel(kCritical)
                                     : CVantrel_MarginCallKinds::GetSFRLevelFp(kCritical);
                break;
            case kDerivLevelCritical:
                value = adequacy;
                break;
            default:
                value = variant == 0 ? CVantrel_MarginCallKinds::GetSFRLevel(kWarning)
                                     : CVantrel_MarginCallKinds::GetSFRLevelFp(kWarning);
                break;
        }
    }
    auto& record = m_deriv->derivLevel[variant];
    if (!record) record = std::make_unique<DERIV_LEVEL_SNAPSHOT>();
    record->time = time;
    record->value = value;
    // The ratio is saved too, since the level of a snapshot is worked out from both numbers.
    record->collateralRatio = GetValue(kRiskCollateralRatio, false);
}

// Serves the kinds that remember the collateral ratio or a single value. Any other kind leaves the
// row unchanged; the funds levels and the composite criterion have save methods of their own.
void CVantrel_MarginRow::SaveTypeSnapshot(int kind, int64_t time) {
    if (!m_deriv) return;
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    if (facts && facts->memory == MCALL_MEMORY::kCollateralRatio) {
        if (!m_deriv->collateralRatio) m_deriv->collateralRatio = std::make_unique<KIND7_SNAPSHOT>();
        m_deriv->collateralRatio->time = time;
        m_deriv->collateralRatio->collateralRatio = GetValue(kRiskCollateralRatio, false);
        m_deriv->collateralRatio->sumValue = GetSumValue();
        return;
    }
    int slot = 0;
    if (!ValueSlotOf(kind, slot)) return;
    std::unique_ptr<VALUE_SNAPSHOT>& record = m_deriv->valueRecords[slot];
    if (!record) record = std::make_unique<VALUE_SNAPSHOT>();
    record->time = time;
    record->value = GetValue(ValueSlotParam(slot), false);
}

void CVantrel_MarginRow::SaveType9Snapshot(int64_t time) {
    if (!m_deriv) return;
    // The row kind selects which three risk parameters make up the criterion. Only their values
    // are stored, in this order, so a reader has to pair them with the parameters in the same
    // order.
    const int group = GetRowKind();
    if (!m_deriv->compositeCriterion) m_deriv->compositeCriterion = std::make_unique<KIND9_SNAPSHOT>();
    KIND9_SNAPSHOT& record = *m_deriv->compositeCriterion;
    record.time = time;
    record.values[0] = GetValue(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(group), false);
    record.values[1] = GetValue(CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(group), false);
    record.values[2] = GetValue(CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(group), false);
    // A row without a spot block has no corrected margin, and the no-value mark keeps that apart
    // from a real zero.
    record.correctedMargin = m_spot ? m_spot->values[kSpotCorrectedMargin] : kMarginNoValue;
}

void CVantrel_MarginRow::SaveSecurityQuotaSnapshot(const DEPO_ROW& position, int64_t time, bool useQuota) {
    if (!m_securityQuotas) m_securityQuotas = std::make_unique<SEC_SNAPSHOT_MAP>();
    // operator[] creates the entry or finds the old one, so a second save for the same position
    // overwrites the first. With useQuota the quota itself is stored, and as it is not less than
    // itself, the position stops counting as below the quota.
    POSITION_SNAPSHOT& entry = (*m_securityQuotas)[KeyOf(position)];
    entry.time = time;
    entry.value = useQuota ? CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota() : position.GetQuotaRatio();
}

void CVantrel_MarginRow::SaveCurrencyQuotaSnapshot(const CVantrel_MoneyAsset& position, int64_t time,
                                                   bool useQuota) {
    if (!m_currencyQuotas) m_currencyQuotas = std::make_unique<CURRENCY_SNAPSHOT_MAP>();
    POSITION_SNAPSHOT& entry = (*m_currencyQuotas)[KeyOf(position)];
    entry.time = time;
    entry.value = useQuota ? CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota() : position.GetQuotaRatio();
}

// With zero set the entry stays in the map but no longer counts as short, because 0 is not below
// 0.
void CVantrel_MarginRow::SaveShortPositionSnapshot(const DEPO_ROW& position, int64_t time, bool zero) {
    if (!m_spot) return;
    if (!m_spot->shortPositions) m_spot->shortPositions = std::make_unique<SEC_SNAPSHOT_MAP>();
    POSITION_SNAPSHOT& entry = (*m_spot->shortPositions)[KeyOf(position)];
    entry.time = time;
    entry.value = zero ? 0 : CalcDepoPosition(position);
}

void CVantrel_MarginRow::SaveQuotaSnapshots(int64_t time) {
    const double quota = CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota();
    const auto belowQuota = [quota](double value) { return DoubleLess(value, quota); };
    // A position notified while below the quota that has come back to it starts over from the quota.
    if (!m_currencyQuotas) m_currencyQuotas = std::make_unique<CURRENCY_SNAPSHOT_MAP>();
    // A position without an entry counts as the fresh value, which no sane quota lies above.
    const bool freshBelow = belowQuota(kFreshSnapshotValue);
    // The host's rows are walked only if some position could pass the test below. For example,
    // with a quota of 0.5, an entry of 0.4 and a present ratio of 0.7, the entry becomes 0.5; with
    // a present ratio of 0.45 it stays 0.4.
    if (freshBelow || AnyEntryBelow(m_currencyQuotas.get(), belowQuota)) {
        for (const auto& entry : CollectClientMoneyAssets(*this, GetTag(), m_kind)) {
            const CVantrel_MoneyAsset& position = entry.second;
            if (IsCurrencyQuotaConditionMet(position) && !belowQuota(position.GetQuotaRatio())) {
                SaveCurrencyQuotaSnapshot(position, time, true);
            }
        }
    }
    if (!m_securityQuotas) m_securityQuotas = std::make_unique<SEC_SNAPSHOT_MAP>();
    // This early return must stay behind the currency part, since the two maps are judged
    // independently.
    if (!freshBelow && !AnyEntryBelow(m_securityQuotas.get(), belowQuota)) return;
    for (const auto& entry : CollectClientDepoAssets(*this, m_kind)) {
        const DEPO_ROW& position = entry.second;
        if (IsSecurityQuotaConditionMet(position) && !belowQuota(position.GetQuotaRatio())) {
            SaveSecurityQuotaSnapshot(position, time, true);
        }
    }
}

void CVantrel_MarginRow::SaveShortPositionSnapshots(int64_t time) {
    const auto shortAtEight = [](double value) { return DoubleLessPrec(value, 0, kPositionDecimals); };
    // A missing map or one without a negative entry ends the pass here. An entry of -5 is set to 0
    // once the position is 0 or more; while the position is still -3 the entry stays at -5.
    if (!m_spot || !AnyEntryBelow(m_spot->shortPositions.get(), shortAtEight)) return;
    for (const auto& entry : CollectClientDepoAssets(*this, m_kind)) {
        const DEPO_ROW& position = entry.second;
        if (IsShortPositionConditionMet(position) &&
            DoubleGreaterEqPrec(CalcDepoPosition(position), 0, kPositionDecimals)) {
            SaveShortPositionSnapshot(position, time, true);
        }
    }
}

// ----- reading

int64_t CVantrel_MarginRow::GetSnapshotTime(int kind) const {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    // The records read here belong to the derivatives block, so without it each kind gives 0. Spot
    // kinds are not served by this switch and have their own getters.
    if (!m_deriv || !facts) return 0;
    switch (facts->memory) {
        case MCALL_MEMORY::kValue: {
            const VALUE_SNAPSHOT* record = ValueRecord(kind);
            return record ? record->time : 0;
        }
        // For this kind of memory the slot is the variant of the derivatives level, not an index
        // into the value records.
        case MCALL_MEMORY::kFundsLevel: return GetDerivLevelSnapshotTime(facts->slot);
        case MCALL_MEMORY::kCollateralRatio: return m_deriv->collateralRatio ? m_deriv->collateralRatio->time : 0;
        case MCALL_MEMORY::kCompositeCriterion:
            return m_deriv->compositeCriterion ? m_deriv->compositeCriterion->time : 0;
        default: return 0;
    }
}

double CVantrel_MarginRow::GetSnapshotValue(int kind) const {
    int slot = 0;
    // A kind that keeps no single value gives 0, whereas a value kind without a record gives the
    // baseline of its parameter, so 0 alone does not tell that a snapshot is missing.
    if (!ValueSlotOf(kind, slot)) return 0;
    const VALUE_SNAPSHOT* record = ValueRecord(kind);
    return record ? record->value : NoValueBaseline(ValueSlotParam(slot));
}

const DERIV_LEVEL_SNAPSHOT* CVantrel_MarginRow::GetDerivLevelSnapshot(int variant) const { return DerivRecord(variant); }

const KIND7_SNAPSHOT* CVantrel_MarginRow::GetKind7Snapshot() const {
    return m_deriv ? m_deriv->collateralRatio.get() : nullptr;
}

const KIND9_SNAPSHOT* CVantrel_MarginRow::GetKind9Snapshot() const {
    return m_deriv ? m_deriv->compositeCriterion.get() : nullptr;
}

int64_t CVantrel_MarginRow::GetDerivLevelSnapshotTime(int variant) const {
    const DERIV_LEVEL_SNAPSHOT* record = DerivRecord(variant);
    return record ? record->time : 0;
}

int CVantrel_MarginRow::GetDerivLevelSnapshotLevel(int variant) const {
    const DERIV_LEVEL_SNAPSHOT* record = DerivRecord(variant);
    // A missing record is answered before the calculation, which would otherwise need figures that
    // were never saved.
    if (!record) return kDerivLevelNormal;
    return DerivLevelFromValues(variant, true, record->value, record->collateralRatio);
}

int64_t CVantrel_MarginRow::GetSpotLevelSnapshotTime() const {
    return m_spot && m_spot->spotLevel ? m_spot->spotLevel->time : 0;
}

double CVantrel_MarginRow::GetSpotLevelSnapshotValue() const {
    return m_spot && m_spot->spotLevel ? m_spot->spotLevel->value : 0;
}

double CVantrel_MarginRow::GetSpotLevelSnapshotFundsLevel() const {
    return m_spot && m_spot->spotLevel ? m_spot->spotLevel->fundsLevel : 0;
}

int CVantrel_MarginRow::GetSpotLevelSnapshotLevel() const {
    // Without a snapshot a record of zeros goes through the same calculation, so the answer is
    // whatever level the firm's rules give for zero amounts; no separate default is set here.
    const SPOT_LEVEL_SNAPSHOT record = m_spot && m_spot->spotLevel ? *m_spot->spotLevel : SPOT_LEVEL_SNAPSHOT();
    return SpotLevelFromValues(true, GetFirmCode(), record.value, record.initialMargin, record.minMargin,
                               record.correctedMargin);
}

double CVantrel_MarginRow::GetSpotLevelSnapshotShortfall() const {
    const SPOT_LEVEL_SNAPSHOT record = m_spot && m_spot->spotLevel ? *m_spot->spotLevel : SPOT_LEVEL_SNAPSHOT();
    return SpotShortfall(GetFirmCode(), record.value, record.initialMargin, record.minMargin, record.correctedMargin);
}

int64_t CVantrel_MarginRow::GetSpotMarginLevelSnapshotTime() const {
    return m_spot && m_spot->marginLevel ? m_spot->marginLevel->time : 0;
}

double CVantrel_MarginRow::GetSpotMarginLevelSnapshotValue() const {
    return m_spot && m_spot->marginLevel ? m_spot->marginLevel->value : kMarginNotSet;
}

int CVantrel_MarginRow::GetSpotMarginLevelSnapshotLevel() const {
    // The client's qualification is taken as it is now, because the record keeps only the time and
    // the value.
    return MarginLevelFromValue(true, GetSpotMarginLevelSnapshotValue(), IsQualifiedClient());
}

double CVantrel_MarginRow::GetSecurityQuotaSnapshotValue(const DEPO_ROW& position) const {
    const POSITION_SNAPSHOT* entry = FindEntry(m_securityQuotas.get(), KeyOf(position));
    // The large default stands above any ordinary quota, so a position never saved does not look
    // like one already notified.
    return entry ? entry->value : kFreshSnapshotValue;
}

int64_t CVantrel_MarginRow::GetSecurityQuotaSnapshotTime(const DEPO_ROW& position) const {
    const POSITION_SNAPSHOT* entry = FindEntry(m_securityQuotas.get(), KeyOf(position));
    return entry ? entry->time : 0;
}

double CVantrel_MarginRow::GetCurrencyQuotaSnapshotValue(const CVantrel_MoneyAsset& position) const {
    const POSITION_SNAPSHOT* entry = FindEntry(m_currencyQuotas.get(), KeyOf(position));
    return entry ? entry->value : kFreshSnapshotValue;
}

int64_t CVantrel_MarginRow::GetCurrencyQuotaSnapshotTime(const CVantrel_MoneyAsset& position) const {
    const POSITION_SNAPSHOT* entry = FindEntry(m_currencyQuotas.get(), KeyOf(position));
    return entry ? entry->time : 0;
}

bool CVantrel_MarginRow::IsSecurityQuotaConditionMet(const DEPO_ROW& position) const {
    // This judges the remembered value, not the present ratio. With a quota of 0.5, a saved 0.3
    // meets the condition, while a saved 0.5 or a missing entry does not.
    return DoubleLess(GetSecurityQuotaSnapshotValue(position), CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota());
}

bool CVantrel_MarginRow::IsCurrencyQuotaConditionMet(const CVantrel_MoneyAsset& position) const {
    return DoubleLess(GetCurrencyQuotaSnapshotValue(position), CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota());
}

bool CVantrel_MarginRow::IsShortPositionConditionMet(const DEPO_ROW& position) const {
    // A position without an entry reads as 0 and fails the first test, so PositionRow::IsAllowed
    // is asked only about positions remembered as short.
    return DoubleLessPrec(GetShortPositionSnapshotValue(position), 0, kPositionDecimals) &&
           PositionRow::IsAllowed(GetClientType(), GetTag(), position);
}

double CVantrel_MarginRow::GetShortPositionSnapshotValue(const DEPO_ROW& position) const {
    // The short-position map lives in the spot block, unlike the quota maps, which belong to the
    // row itself; hence the extra test for the block.
    const POSITION_SNAPSHOT* entry = FindEntry(m_spot ? m_spot->shortPositions.get() : nullptr, KeyOf(position));
    return entry ? entry->value : 0;
}

int64_t CVantrel_MarginRow::GetShortPositionSnapshotTime(const DEPO_ROW& position) const {
    const POSITION_SNAPSHOT* entry = FindEntry(m_spot ? m_spot->shortPositions.get() : nullptr, KeyOf(position));
    return entry ? entry->time : 0;
}

bool CVantrel_MarginRow::IsNotified(int kind) const {
    // The flag test comes first because the kind then indexes the fact table directly and its bit
    // number is used as a shift.
    if (!HasNotifiedFlag(kind)) return false;
    return (m_status & (kStatusNotifiedFirst << kMarginCallKindFacts[kind].notifiedBit)) != 0;
}

void CVantrel_MarginRow::SetNotified(int kind, bool on) {
    if (!HasNotifiedFlag(kind)) return;
    // The shift is done in int, so the mask is cast back to 16 bits. A bit number of 2 gives four
    // times the first notified flag.
    SetBit(static_cast<uint16_t>(kStatusNotifiedFirst << kMarginCallKindFacts[kind].notifiedBit), on);
}

void CVantrel_MarginRow::RemoveShortPositionSnapshot(const HOST_DEPO_POS_ROW& row, bool force) {
    if (!(IsClientType4() || IsClientType5()) || !m_spot || !m_spot->shortPositions) return;
    // Without force the entry goes only when the position is no longer short; with force it goes
    // whatever the position is. Erasing also loses the time, unlike a save with zero, though the
    // value reads as 0 in both cases.
    if (!force && !DoubleGreaterEqPrec(CalcHostDepoPosition(row), 0, kPositionDecimals)) return;
    m_spot->shortPositions->erase(SEC_ACCOUNT_KEY(RowText(row.secCode).c_str(), RowText(row.tradeAccount).c_str()));
}
