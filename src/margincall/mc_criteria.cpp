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

// A quantity that is negative only beyond this many decimals does not count as a short position.
constexpr uint16_t kPositionDecimals = 8;
constexpr int kAutomatic = 0;
constexpr int kScheduled = 1;
// What the spot level getters answer for a row without a level; kinds 0 and 2 stop there under
// every send type, by hand as well.
constexpr int kNoStatus = 3;
constexpr int kSpotMarket = FIRM_CLIENT::kSpotMarket;
constexpr int kBothMarkets = FIRM_CLIENT::kBothMarkets;
constexpr int kDerivativesMarket = FIRM_CLIENT::kDerivativesMarket;

// The client filter that every test applies after its own type tests.
bool PassesClientFilter(const CVantrel_MarginRow& row, const MCALL_SEND_ANSWERS& answers, bool derivatives) {
    // The caller has already taken this answer from the settings, so it is asked first; the
    // derivatives question may walk a host table and comes last.
    if (!answers.sends) return false;
    if (!CVantrel_MainMarginCalls::IsClientEnabled(row.GetFirmCode(), row.GetClientCode())) return false;
    return !derivatives || HasDerivativesActivity(row);
}

// Kinds 0 and 1 require these client types and kind 2 refuses them, so one row is never due for
// both a kind 0 and a kind 2 notice.
bool IsSpotClientType(int clientType) {
    return FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType);
}

// The share of a position's quota still free, against "UnsedGlobalLimitQuota", with the repeat rules
// of an automatic notice on the saved share and time.
bool IsQuotaDue(double share, double savedShare, int64_t savedTime, int sendType, int64_t now) {
    // The share has to be below the quota; a share equal to it is not due under any send type.
    if (!DoubleLess(share, CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota())) return false;
    if (sendType != kAutomatic) return true;
    // Both shares are scaled by 100 before the change test: 0.20 now against 0.25 saved is tested
    // as 20 against 25. The interval must have passed too, so even a large change waits for it.
    return IsValueChangeEnough(false, share * 100, savedShare * 100) && IsSendIntervalPassed(now, savedTime);
}

// Steps shared by kinds 4, 8 and 10: the notified flag and the saved value hold a repeated notice back
// while "DisableSendAfterTempImprove" is on, the standing notice while it is off; then the interval.
bool RepeatAllowed(CVantrel_MarginRow& row, int kind, double value, int paramId) {
    // The setting picks one of two ways to hold a repeat back. With it on, the value must break
    // the saved value as if that were the limit, so a brief recovery does not bring the same
    // notice again.
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (row.IsNotified(kind)) return false;
        if (IsWithinThreshold(value, row.GetSnapshotValue(kind), paramId)) return false;
    } else if (IsMarginCallConditionMet(kind, row)) {
        // The value saved with the last notice still breaks the kind's threshold, so that notice
        // stands and no new one is needed.
        return false;
    }
    return IsSendIntervalPassed(MarginCallNow(), row.GetSnapshotTime(kind));
}

}  // namespace

// ----- positions

bool IsShortPositionDue(const CVantrel_MarginRow& row, const DEPO_ROW& position, int sendType) {
    // Zero and long positions leave here, before the host's permission for the short is asked.
    if (DoubleGreaterEqPrec(CalcDepoPosition(position), 0, kPositionDecimals)) return false;
    if (!PositionRow::IsAllowed(row.GetClientType(), row.GetTag(), position)) return false;
    if (sendType != kAutomatic) return true;
    // A saved time above zero means this position was already notified. Neither a deeper short nor
    // a passed interval makes it due again; send types other than automatic have returned above.
    return row.GetShortPositionSnapshotTime(position) <= 0;
}

// The caller passes the time in, so that all positions of one walk are measured against the same
// moment.
bool AnyCurrencyQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now) {
    for (const auto& entry : CollectClientMoneyAssets(row, row.GetTag(), row.GetKind())) {
        if (IsCurrencyQuotaDue(row, entry.second, sendType, now)) return true;
    }
    return false;
}

bool AnySecurityQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now) {
    // Securities are collected by the limit kind alone, while the currencies above are collected
    // by the row's tag as well.
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        if (IsSecurityQuotaDue(row, entry.second, sendType, now)) return true;
    }
    return false;
}

bool IsSecurityQuotaDue(const CVantrel_MarginRow& row, const DEPO_ROW& position, int sendType, int64_t now) {
    return IsQuotaDue(position.GetQuotaRatio(), row.GetSecurityQuotaSnapshotValue(position),
                      row.GetSecurityQuotaSnapshotTime(position), sendType, now);
}

bool IsCurrencyQuotaDue(const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& position, int sendType, int64_t now) {
    return IsQuotaDue(position.GetQuotaRatio(), row.GetCurrencyQuotaSnapshotValue(position),
                      row.GetCurrencyQuotaSnapshotTime(position), sendType, now);
}

// ----- the client

bool HasDerivativesActivity(const CVantrel_MarginRow& row) {
    const int marketType = row.GetMarketType();
    // A derivatives-only row counts as active without a look at its positions; only a row of both
    // markets has to prove activity from the host's table.
    if (marketType == kDerivativesMarket) return true;
    if (marketType != kBothMarkets) return false;
    const std::string code = row.GetLinkedCode();
    const int count = CFrontClient::GetTableRowCount(kTableAccountPositions);
    // The walk starts at the account's first row and relies on the account's rows standing
    // together. A negative start means there are none, and the answer is false.
    for (int index = row.FindFirstTable9Row(); index >= 0 && index < count; ++index) {
        HOST_HOLDING_ROW holding;
        memset(&holding, 0, sizeof holding);
        // A row the host cannot give is skipped and does not end the walk.
        if (!CFrontClient::GetAccountPosRow(index, &holding)) continue;
        // The first row of another account or firm, or one without a firm code, ends the account's
        // block.
        if (RowText(holding.tradeAccount) != code || !holding.firmCode ||
            strcmp(holding.firmCode, row.GetFirmCode()) != 0) {
            break;
        }
        // The row's position and order quantities.
        for (size_t offset : {48, 52, 56, 64, 68}) {
            // The quantities are copied as 32-bit integers from fixed byte offsets, so this
            // depends on the layout of HOST_HOLDING_ROW: a change to that structure must be
            // carried into the offset list. Any non-zero value counts, negative ones too.
            int32_t quantity = 0;
            memcpy(&quantity, reinterpret_cast<const char*>(&holding) + offset, sizeof quantity);
            if (quantity != 0) return true;
        }
    }
    return false;
}

// ----- kinds 0 to 3

bool CheckPortfolioValuationMCall(int, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kDerivativesMarket || !IsSpotClientType(row.GetClientType())) return false;
    if (!row.IsSpotLevelApplicable() || !row.GetHostParam80Flag() || row.IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(row, answers, false)) return false;
    const int current = row.GetSpotLevel(answers.automatic);
    if (current == kNoStatus) return false;
    const int notified = row.GetSpotLevelSnapshotLevel();
    // Scheduled and manual sends leave here with any level at all, so the repeat rules below bind
    // automatic notices only.
    if (IsStatusAbove(current, notified) || sendType != kAutomatic) return true;
    // An improved status sends nothing; past this line neither status is above the other.
    if (IsStatusAbove(notified, current)) return false;
    const double margin = row.GetSpotShortfall();
    const double savedMargin = row.GetSpotLevelSnapshotShortfall();
    if (!DoubleLess(margin, savedMargin)) return false;
    const double threshold = CVantrel_MainMarginCalls::GetMinSendingThreshold(true);
    // A threshold of zero or less turns the size test off.
    if (threshold > 0) {
        double change = std::fabs(margin - savedMargin);
        const double savedValue = std::fabs(row.GetSpotLevelSnapshotValue());
        // In percent mode the change is measured against the value saved with the last notice: a
        // shortfall going from -1000 to -1500 with a saved value of 10000 gives 500 / 10000 * 100
        // = 5. A saved value of zero is not divided by.
        if (!CVantrel_MainMarginCalls::GetMinSendingThresholdInUnits(true) && savedValue != 0)
            change = change / savedValue * 100;
        // The change must exceed the threshold: with a threshold of 5, a change of exactly 5 is
        // held back.
        if (!DoubleGreater(change, threshold)) return false;
    }
    if (!IsSendIntervalPassed(MarginCallNow(), row.GetSpotLevelSnapshotTime())) return false;
    const double delta = CVantrel_MainMarginCalls::GetMinSendingFundsLevelDelta();
    // The funds level must also have dropped by at least the delta since the last notice: from 50
    // to 48 is a drop of 2, and a delta of 3 holds the notice back. A delta of zero or less skips
    // this.
    if (delta > 0 && BelowAtTwo(row.GetSpotLevelSnapshotFundsLevel() - row.GetSpotFundsLevel(), delta)) return false;
    return true;
}

bool CheckShortPositionMCall(int, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kDerivativesMarket || !IsSpotClientType(row.GetClientType())) return false;
    if (!row.GetHostParam80Flag() || row.IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(row, answers, false)) return false;
    // One due position is enough here; which positions are due is found again by the walk that
    // sends them one by one.
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        if (IsShortPositionDue(row, entry.second, sendType)) return true;
    }
    return false;
}

bool CheckMarginLevelMCall(int, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kDerivativesMarket || IsSpotClientType(row.GetClientType())) return false;
    // Of the client's rows only those of limit kind 0 are judged.
    if (row.GetKind() != 0 || row.IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(row, answers, false)) return false;
    const int current = row.GetSpotMarginLevel(answers.automatic);
    if (current == kNoStatus) return false;
    const int notified = row.GetSpotMarginLevelSnapshotLevel();
    if (IsStatusAbove(current, notified) || sendType != kAutomatic) return true;
    if (IsStatusAbove(notified, current)) return false;
    // With an unchanged status the margin must have moved enough since the saved notice and the
    // interval must have passed.
    return IsValueChangeEnough(false, row.GetSpotMargin(), row.GetSpotMarginLevelSnapshotValue()) &&
           IsSendIntervalPassed(MarginCallNow(), row.GetSpotMarginLevelSnapshotTime());
}

bool CheckUnusedQuotaMCall(int, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    // Kinds 0 to 2 refuse global limit rows and this kind takes nothing else, so the two groups
    // never meet on one row.
    if (row.GetMarketType() == kDerivativesMarket || !row.IsGlobalLimitRow()) return false;
    if (!PassesClientFilter(row, answers, false)) return false;
    const int64_t now = MarginCallNow();
    return AnyCurrencyQuotaDue(row, sendType, now) || AnySecurityQuotaDue(row, sendType, now);
}

// ----- kinds 4 to 11

bool CheckNegativeFundsMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    // This gate is shared by kinds 4 to 11: spot rows are refused, and a row of both markets needs
    // positions or orders in derivatives.
    if (row.GetMarketType() == kSpotMarket || !PassesClientFilter(row, answers, true)) return false;
    const double funds = row.GetValue(kRiskPlannedNettoPositions, false);
    if (!BelowAtTwo(funds, 0)) return false;
    if (sendType != kAutomatic) return true;
    return RepeatAllowed(row, kind, funds, kRiskPlannedNettoPositions);
}

bool CheckFundsAdequacyMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    // Kinds 5 and 6 share this test; the level set picks the level, the saved record and the
    // settings each of them reads. A kind without a set is never due.
    const int levelSet = FundsAdequacyLevelSet(kind);
    if (levelSet < 0) return false;
    if (row.GetMarketType() == kSpotMarket || !PassesClientFilter(row, answers, true)) return false;
    const int level = row.GetDerivativesLevel(levelSet, answers.automatic);
    if (level == kDerivLevelNormal) return false;
    // A schedule also lists the levels it covers, so a row at an unchecked level is passed over.
    // Without settings or a schedule every level but the normal one goes.
    if (sendType == kScheduled) {
        const MCALL_SEND_OPTIONS* options = VantrelSettings() ? VantrelSettings()->GetSendSchedule(kind) : nullptr;
        return !options || options->IsChecked(level);
    }
    if (sendType != kAutomatic) return true;
    const DERIV_LEVEL_SNAPSHOT* saved = row.GetDerivLevelSnapshot(levelSet);
    // Without a saved record there is nothing to repeat, so the notice is due.
    if (!saved) return true;
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (row.IsNotified(kind)) return false;
        const int adequacyId = levelSet == 0 ? kRiskFundsAdequacy : kRiskFundsAdequacyOpen;
        // Adequacy no worse than the saved value holds the notice back, unless the set's own
        // setting lets the collateral ratio speak too; then a ratio worse than its saved value
        // still lets it through.
        if (IsWithinThreshold(row.GetValue(adequacyId, false), saved->value, adequacyId)) {
            const bool byRatio = levelSet == 0 ? CVantrel_MarginCallKinds::GetDontSendSFRifCLGO()
                                               : CVantrel_MarginCallKinds::GetDontSendSFRifCLGOFp();
            if (!byRatio) return false;
            if (IsWithinThreshold(row.GetValue(kRiskCollateralRatio, false), saved->collateralRatio, kRiskCollateralRatio)) {
                return false;
            }
        }
    } else if (!IsLevelStatusAbove(level, row.GetDerivLevelSnapshotLevel(levelSet))) {
        // With the setting off, only a level above the last notified one is news.
        return false;
    }
    return IsSendIntervalPassed(MarginCallNow(), saved->time);
}

bool CheckCollateralRatioMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kSpotMarket || !PassesClientFilter(row, answers, true)) return false;
    const double ratio = row.GetValue(kRiskCollateralRatio, false);
    const double sum = row.GetSumValue();
    // Either sign is enough: a ratio below its level, or a negative sum.
    if (!BelowAtTwo(ratio, CVantrel_MarginCallKinds::GetCLGOLevel()) && !BelowAtTwo(sum, 0)) return false;
    const KIND7_SNAPSHOT* saved = row.GetKind7Snapshot();
    if (sendType != kAutomatic || !saved) return true;
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (row.IsNotified(kind)) return false;
        // A repeat is held back only when both figures are no worse than saved; a fall in either
        // one is enough to go on to the interval.
        if (IsWithinThreshold(ratio, saved->collateralRatio, kRiskCollateralRatio) && !BelowAtTwo(sum, saved->sumValue)) {
            return false;
        }
    } else if (IsMarginCallConditionMet(kind, row)) {
        return false;
    }
    return IsSendIntervalPassed(MarginCallNow(), saved->time);
}

bool CheckPlannedCollateralRatioMCall(int kind, CVantrel_MarginRow& row, int sendType,
                                      const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kSpotMarket || !PassesClientFilter(row, answers, true)) return false;
    const double ratio = row.GetValue(kRiskPlannedCollateralRatio, false);
    if (!BelowAtTwo(ratio, CVantrel_MarginCallKinds::GetECLGOLevel())) return false;
    if (sendType != kAutomatic) return true;
    return RepeatAllowed(row, kind, ratio, kRiskPlannedCollateralRatio);
}

bool CheckCompositeCriterionMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kSpotMarket || !PassesClientFilter(row, answers, true)) return false;
    // The row's kind selects one of several criteria, each with its own three parameters, limits
    // and sending switch.
    const int slot = row.GetRowKind();
    const int params[3] = {CVantrel_MarginCallKinds::GetCompCriterionRiskParam(slot),
                           CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(slot),
                           CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(slot)};
    // Without a first parameter the criterion is switched off; the second and third may be left
    // unused.
    if (params[0] == kRiskNotUsed || sendType < 0) return false;
    const bool slotSends = CVantrel_MarginCallKinds::GetSendMLMsg(slot);
    if (sendType == 2 || sendType == 3) {
        // By hand, the general permission can stand in for the slot's switch. Automatic and
        // scheduled sends need the switch itself, and send types above 3 are refused below.
        if (!CVantrel_MarginCallKinds::GetAlwaysAllowManualSending() && !slotSends) return false;
    } else if (sendType > 1 || !slotSends) {
        return false;
    }
    const double values[3] = {row.GetValue(params[0], false), row.GetValue(params[1], false),
                              row.GetValue(params[2], false)};
    const double limit0 = row.GetSpotCorrectedMargin();
    if (!IsCompositeCriterionMet(slot, values, limit0)) return false;
    const KIND9_SNAPSHOT* saved = row.GetKind9Snapshot();
    if (sendType != kAutomatic || !saved) return true;
    if (CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove()) {
        if (row.IsNotified(kind)) return false;
        auto within = [&](int i) { return IsWithinThreshold(values[i], saved->values[i], params[i]); };
        // An unused second or third parameter counts as unchanged, so the notice is held back when
        // every parameter in use is no worse than saved.
        if (within(0) && (params[1] == kRiskNotUsed || within(1)) && (params[2] == kRiskNotUsed || within(2))) {
            return false;
        }
    } else if (IsMarginCallConditionMet(kind, row)) {
        return false;
    }
    double current = values[0];
    double before = saved->values[0];
    // The portfolio value is compared by its distance from the corrected margin, as that margin
    // moves too: 900 against 1000 is -100 now, and a saved 950 against 980 was -30, so -100 is
    // tested against -30.
    if (params[0] == kRiskPortfolioValue) {
        current -= limit0;
        before -= saved->correctedMargin;
    }
    // Unlike kinds 7 and 8, this kind also asks for a minimum change, judged on the first
    // parameter alone.
    if (!IsValueChangeEnough(IsMoneyRiskParam(params[0]), current, before)) return false;
    return IsSendIntervalPassed(MarginCallNow(), saved->time);
}

bool CheckRiskParamMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kSpotMarket || !PassesClientFilter(row, answers, true)) return false;
    // This setting leaves out derivatives-only clients, so only rows of both markets remain.
    if (row.GetMarketType() == kDerivativesMarket && CVantrel_MarginCallKinds::GetOnlyUnitedPos()) return false;
    const int param = CVantrel_MarginCallKinds::GetUPParam();
    const double current = row.GetValue(param, false);
    // The same threshold test serves twice: here against the configured level, and in
    // RepeatAllowed against the value of the last notice.
    if (IsWithinThreshold(current, CVantrel_MarginCallKinds::GetUPLevel(), param)) return false;
    if (sendType != kAutomatic) return true;
    return RepeatAllowed(row, kind, current, param);
}

bool CheckGrossLimitMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    if (row.GetMarketType() == kSpotMarket || !PassesClientFilter(row, answers, true)) return false;
    const double gross = row.GetValue(kRiskGrossValue, false);
    // The limit is the client's own, read from the row, not a common level from the settings.
    if (IsWithinThreshold(gross, row.GetGrossLimitOfClient(), kRiskGrossValue)) return false;
    if (sendType != kAutomatic) return true;
    // The growth since the last notice counts, measured against the current volume.
    const double saved = row.GetSnapshotValue(kind);
    // A volume that has not passed the saved one is no growth. The notified flag and
    // "DisableSendAfterTempImprove" are not asked for this kind.
    if (IsWithinThreshold(gross, saved, kRiskGrossValue)) return false;
    if (!IsValueChangeEnough(true, saved, gross)) return false;
    return IsSendIntervalPassed(MarginCallNow(), row.GetSnapshotTime(kind));
}
