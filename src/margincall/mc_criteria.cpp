// The margin row's margin-call tests. A test never fails loudly: missing settings, snapshots or
// positions make it true or false as the rules say, and nothing is logged.
#include "margincall/mc_criteria.h"

#include <cmath>
#include <cstring>

#include "model/position_flags.h"
#include "framework/host/front_client.h"
#include "framework/support/numbers.h"
#include "margincall/mc_rules.h"
#include "model/margin_levels.h"
#include "settings/settings_decisions.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr uint16_t kPositionDecimals = 8;
constexpr int kAutomatic = 0;
constexpr int kScheduled = 1;
constexpr int kNoStatus = 3;

// The client filter that every test applies after its own type tests.
bool PassesClientFilter(CVantrel_MarginRow& row, int kind, int sendType, const int* value, bool derivatives) {
    if (!CVantrel_Settings::IsSendEnabled(row.GetFirmCode(), kind, sendType, value)) return false;
    if (!CVantrel_MainMarginCalls::IsClientEnabled(row.GetFirmCode(), row.GetClientCode())) return false;
    return !derivatives || row.HasDerivativesActivity();
}

bool IsSpotClientType(int clientType) {
    return FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType);
}

// The share of a position's quota still free, against "UnsedGlobalLimitQuota", with the repeat rules
// of an automatic notice on the saved share and time.
bool IsQuotaDue(double share, double savedShare, int64_t savedTime, int sendType, int64_t now) {
    if (!DoubleLess(share, CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota())) return false;
    if (sendType != kAutomatic) return true;
    return IsValueChangeEnough(false, share * 100, savedShare * 100) && IsSendIntervalPassed(now, savedTime);
}

// Steps shared by kinds 4, 8 and 10: the notified flag and the saved value hold a repeated notice back
// while "DisableSendAfterTempImprove" is on, the standing notice while it is off; then the interval.
bool RepeatAllowed(CVantrel_MarginRow& row, int kind, double value, int paramId) {
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (row.IsNotified(kind)) return false;
        if (IsWithinThreshold(value, row.GetSnapshotValue(kind), paramId)) return false;
    } else if (IsMarginCallConditionMet(kind, row)) {
        return false;
    }
    return IsSendIntervalPassed(MarginCallNow(), row.GetSnapshotTime(kind));
}

}  // namespace

// ----- positions

bool IsShortPositionDue(const CVantrel_MarginRow& row, const DEPO_ROW& position, int sendType) {
    if (DoubleGreaterEqPrec(CalcDepoPosition(position), 0, kPositionDecimals)) return false;
    if (!PositionRow::IsAllowed(row.GetClientType(), row.GetTag(), position)) return false;
    if (sendType != kAutomatic) return true;
    return row.GetShortPositionSnapshotTime(position) <= 0;
}

bool AnyCurrencyQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now) {
    for (const auto& entry : CollectClientMoneyAssets(row, row.GetTag(), row.GetKind())) {
        if (row.IsCurrencyQuotaDue(entry.second, sendType, now)) return true;
    }
    return false;
}

bool AnySecurityQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now) {
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        if (row.IsSecurityQuotaDue(entry.second, sendType, now)) return true;
    }
    return false;
}

bool CVantrel_MarginRow::IsSecurityQuotaDue(const DEPO_ROW& position, int sendType, int64_t now) const {
    return IsQuotaDue(position.GetQuotaRatio(), GetSecurityQuotaSnapshotValue(position),
                      GetSecurityQuotaSnapshotTime(position), sendType, now);
}

bool CVantrel_MarginRow::IsCurrencyQuotaDue(const CVantrel_MoneyAsset& position, int sendType, int64_t now) const {
    return IsQuotaDue(position.GetQuotaRatio(), GetCurrencyQuotaSnapshotValue(position),
                      GetCurrencyQuotaSnapshotTime(position), sendType, now);
}

bool CVantrel_MarginRow::IsSecurityQuotaLow(const DEPO_ROW& position) const { return IsSecurityQuotaDue(position, 2, 0); }

bool CVantrel_MarginRow::IsCurrencyQuotaLow(const CVantrel_MoneyAsset& position) const {
    return IsCurrencyQuotaDue(position, 2, 0);
}

bool CVantrel_MarginRow::IsSecurityQuotaConditionMet(const DEPO_ROW& position) const {
    return DoubleLess(GetSecurityQuotaSnapshotValue(position), CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota());
}

bool CVantrel_MarginRow::IsCurrencyQuotaConditionMet(const CVantrel_MoneyAsset& position) const {
    return DoubleLess(GetCurrencyQuotaSnapshotValue(position), CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota());
}

bool CVantrel_MarginRow::IsShortPositionConditionMet(const DEPO_ROW& position) const {
    return DoubleLessPrec(GetShortPositionSnapshotValue(position), 0, kPositionDecimals) &&
           PositionRow::IsAllowed(GetClientType(), GetTag(), position);
}

// ----- the client

bool CVantrel_MarginRow::HasDerivativesActivity() const {
    const int marketType = GetMarketType();
    if (marketType == kDerivativesMarket) return true;
    if (marketType != kBothMarkets) return false;
    const std::string code = GetLinkedCode();
    const int count = CFrontClient::GetTableRowCount(kTableAccountPositions);
    for (int index = FindFirstTable9Row(); index >= 0 && index < count; ++index) {
        HOST_HOLDING_ROW row;
        memset(&row, 0, sizeof row);
        if (!CFrontClient::GetAccountPosRow(index, &row)) continue;
        if (RowText(row.tradeAccount) != code || !row.firmCode || strcmp(row.firmCode, GetFirmCode()) != 0) break;
        // The row's position and order quantities.
        for (size_t offset : {48, 52, 56, 64, 68}) {
            int32_t quantity = 0;
            memcpy(&quantity, reinterpret_cast<const char*>(&row) + offset, sizeof quantity);
            if (quantity != 0) return true;
        }
    }
    return false;
}

// ----- kinds 0 to 3

bool CVantrel_MarginRow::CheckPortfolioValuationMCall(int sendType, const int* value) {
    if (GetMarketType() == kDerivativesMarket || !IsSpotClientType(GetClientType())) return false;
    if (!IsSpotLevelApplicable() || !GetHostParam80Flag() || IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(*this, 0, sendType, value, false)) return false;
    const int current = GetSpotLevel(CVantrel_Settings::IsSendEnabled(GetFirmCode(), 0, kAutomatic, nullptr));
    if (current == kNoStatus) return false;
    const int notified = GetSpotLevelSnapshotLevel();
    if (IsStatusAbove(current, notified) || sendType != kAutomatic) return true;
    if (IsStatusAbove(notified, current)) return false;
    const double margin = GetSpotShortfall();
    const double savedMargin = GetSpotLevelSnapshotShortfall();
    if (!DoubleLess(margin, savedMargin)) return false;
    const double threshold = CVantrel_MainMarginCalls::GetMinSendingThreshold(true);
    if (threshold > 0) {
        double change = std::fabs(margin - savedMargin);
        const double savedValue = std::fabs(GetSpotLevelSnapshotValue());
        if (!CVantrel_MainMarginCalls::GetMinSendingThresholdInUnits(true) && savedValue != 0)
            change = change / savedValue * 100;
        if (!DoubleGreater(change, threshold)) return false;
    }
    if (!IsSendIntervalPassed(MarginCallNow(), GetSpotLevelSnapshotTime())) return false;
    const double delta = CVantrel_MainMarginCalls::GetMinSendingFundsLevelDelta();
    if (delta > 0 && BelowAtTwo(GetSpotLevelSnapshotFundsLevel() - GetSpotFundsLevel(), delta)) return false;
    return true;
}

bool CVantrel_MarginRow::CheckShortPositionMCall(int sendType, const int* value) {
    if (GetMarketType() == kDerivativesMarket || !IsSpotClientType(GetClientType())) return false;
    if (!GetHostParam80Flag() || IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(*this, 1, sendType, value, false)) return false;
    for (const auto& entry : CollectClientDepoAssets(*this, m_kind)) {
        if (IsShortPositionDue(*this, entry.second, sendType)) return true;
    }
    return false;
}

bool CVantrel_MarginRow::CheckMarginLevelMCall(int sendType, const int* value) {
    if (GetMarketType() == kDerivativesMarket || IsSpotClientType(GetClientType())) return false;
    if (m_kind != 0 || IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(*this, 2, sendType, value, false)) return false;
    const bool restricted = CVantrel_MainMarginCalls::GetSendMLStatus(0) ||
                            CVantrel_MainMarginCalls::GetSendMLStatus(1) ||
                            CVantrel_MainMarginCalls::GetSendMLStatus(2);
    const int current = GetSpotMarginLevel(restricted);
    if (current == kNoStatus) return false;
    const int notified = GetSpotMarginLevelSnapshotLevel();
    if (IsStatusAbove(current, notified) || sendType != kAutomatic) return true;
    if (IsStatusAbove(notified, current)) return false;
    return IsValueChangeEnough(false, GetSpotMargin(), GetSpotMarginLevelSnapshotValue()) &&
           IsSendIntervalPassed(MarginCallNow(), GetSpotMarginLevelSnapshotTime());
}

bool CVantrel_MarginRow::CheckUnusedQuotaMCall(int sendType, const int* value) {
    if (GetMarketType() == kDerivativesMarket || !IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(*this, 3, sendType, value, false)) return false;
    const int64_t now = MarginCallNow();
    return AnyCurrencyQuotaDue(*this, sendType, now) || AnySecurityQuotaDue(*this, sendType, now);
}

// ----- kinds 4 to 11

bool CVantrel_MarginRow::CheckNegativeFundsMCall(int sendType, const int* value) {
    if (GetMarketType() == kSpotMarket || !PassesClientFilter(*this, 4, sendType, value, true)) return false;
    const double funds = GetValue(kRiskPlannedNettoPositions, false);
    if (!BelowAtTwo(funds, 0)) return false;
    if (sendType != kAutomatic) return true;
    return RepeatAllowed(*this, 4, funds, kRiskPlannedNettoPositions);
}

bool CVantrel_MarginRow::CheckFundsAdequacyMCall(int levelSet, int sendType, const int* value) {
    if (levelSet != 0 && levelSet != 1) return false;
    const int kind = 5 + levelSet;
    if (GetMarketType() == kSpotMarket || !PassesClientFilter(*this, kind, sendType, value, true)) return false;
    const int level = GetDerivativesLevel(levelSet, CVantrel_Settings::IsSendEnabled(GetFirmCode(), kind, kAutomatic, nullptr));
    if (level == kDerivLevelNormal) return false;
    if (sendType == kScheduled) {
        const MCALL_SEND_OPTIONS* options = VantrelSettings() ? VantrelSettings()->GetSendSchedule(kind) : nullptr;
        return !options || options->IsChecked(level);
    }
    if (sendType != kAutomatic) return true;
    const DERIV_LEVEL_SNAPSHOT* saved = GetDerivLevelSnapshot(levelSet);
    if (!saved) return true;
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (IsNotified(kind)) return false;
        const int adequacyId = levelSet == 0 ? kRiskFundsAdequacy : kRiskFundsAdequacyOpen;
        if (IsWithinThreshold(GetValue(adequacyId, false), saved->value, adequacyId)) {
            const bool byRatio = levelSet == 0 ? CVantrel_MarginCallKinds::GetDontSendSFRifCLGO()
                                               : CVantrel_MarginCallKinds::GetDontSendSFRifCLGOFp();
            if (!byRatio) return false;
            if (IsWithinThreshold(GetValue(kRiskCollateralRatio, false), saved->collateralRatio, kRiskCollateralRatio)) {
                return false;
            }
        }
    } else if (!IsLevelStatusAbove(level, GetDerivLevelSnapshotLevel(levelSet))) {
        return false;
    }
    return IsSendIntervalPassed(MarginCallNow(), saved->time);
}

bool CVantrel_MarginRow::CheckCollateralRatioMCall(int sendType, const int* value) {
    if (GetMarketType() == kSpotMarket || !PassesClientFilter(*this, 7, sendType, value, true)) return false;
    const double ratio = GetValue(kRiskCollateralRatio, false);
    const double sum = GetSumValue();
    if (!BelowAtTwo(ratio, CVantrel_MarginCallKinds::GetCLGOLevel()) && !BelowAtTwo(sum, 0)) return false;
    const KIND7_SNAPSHOT* saved = GetKind7Snapshot();
    if (sendType != kAutomatic || !saved) return true;
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (IsNotified(7)) return false;
        if (IsWithinThreshold(ratio, saved->collateralRatio, kRiskCollateralRatio) && !BelowAtTwo(sum, saved->sumValue)) {
            return false;
        }
    } else if (IsMarginCallConditionMet(7, *this)) {
        return false;
    }
    return IsSendIntervalPassed(MarginCallNow(), saved->time);
}

bool CVantrel_MarginRow::CheckPlannedCollateralRatioMCall(int sendType, const int* value) {
    if (GetMarketType() == kSpotMarket || !PassesClientFilter(*this, 8, sendType, value, true)) return false;
    const double ratio = GetValue(kRiskPlannedCollateralRatio, false);
    if (!BelowAtTwo(ratio, CVantrel_MarginCallKinds::GetECLGOLevel())) return false;
    if (sendType != kAutomatic) return true;
    return RepeatAllowed(*this, 8, ratio, kRiskPlannedCollateralRatio);
}

bool CVantrel_MarginRow::CheckCompositeCriterionMCall(int sendType, const int* value) {
    if (GetMarketType() == kSpotMarket || !PassesClientFilter(*this, 9, sendType, value, true)) return false;
    const int slot = GetRowKind();
    const int params[3] = {CVantrel_MarginCallKinds::GetCompCriterionRiskParam(slot),
                           CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(slot),
                           CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(slot)};
    if (params[0] == kRiskNotUsed || sendType < 0) return false;
    const bool slotSends = CVantrel_MarginCallKinds::GetSendMLMsg(slot);
    if (sendType == 2 || sendType == 3) {
        if (!CVantrel_MarginCallKinds::GetAlwaysAllowManualSending() && !slotSends) return false;
    } else if (sendType > 1 || !slotSends) {
        return false;
    }
    const double values[3] = {GetValue(params[0], false), GetValue(params[1], false), GetValue(params[2], false)};
    const double limit0 = GetSpotCorrectedMargin();
    if (!IsCompositeCriterionMet(slot, values, limit0)) return false;
    const KIND9_SNAPSHOT* saved = GetKind9Snapshot();
    if (sendType != kAutomatic || !saved) return true;
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (IsNotified(9)) return false;
        auto within = [&](int i) { return IsWithinThreshold(values[i], saved->values[i], params[i]); };
        if (within(0) && (params[1] == kRiskNotUsed || within(1)) && (params[2] == kRiskNotUsed || within(2))) {
            return false;
        }
    } else if (IsMarginCallConditionMet(9, *this)) {
        return false;
    }
    double current = values[0];
    double before = saved->values[0];
    if (params[0] == kRiskPortfolioValue) {
        current -= limit0;
        before -= saved->correctedMargin;
    }
    if (!IsValueChangeEnough(IsMoneyRiskParam(params[0]), current, before)) return false;
    return IsSendIntervalPassed(MarginCallNow(), saved->time);
}

bool CVantrel_MarginRow::CheckRiskParamMCall(int sendType, const int* value) {
    if (GetMarketType() == kSpotMarket || !PassesClientFilter(*this, 10, sendType, value, true)) return false;
    if (GetMarketType() == kDerivativesMarket && CVantrel_MarginCallKinds::GetOnlyUnitedPos()) return false;
    const int param = CVantrel_MarginCallKinds::GetUPParam();
    const double current = GetValue(param, false);
    if (IsWithinThreshold(current, CVantrel_MarginCallKinds::GetUPLevel(), param)) return false;
    if (sendType != kAutomatic) return true;
    return RepeatAllowed(*this, 10, current, param);
}

bool CVantrel_MarginRow::CheckGrossLimitMCall(int sendType, const int* value) {
    if (GetMarketType() == kSpotMarket || !PassesClientFilter(*this, 11, sendType, value, true)) return false;
    const double gross = GetValue(kRiskGrossValue, false);
    if (IsWithinThreshold(gross, GetGrossLimitOfClient(), kRiskGrossValue)) return false;
    if (sendType != kAutomatic) return true;
    // The growth since the last notice counts, measured against the current volume.
    const double saved = GetSnapshotValue(11);
    if (IsWithinThreshold(gross, saved, kRiskGrossValue)) return false;
    if (!IsValueChangeEnough(true, saved, gross)) return false;
    return IsSendIntervalPassed(MarginCallNow(), GetSnapshotTime(11));
}
