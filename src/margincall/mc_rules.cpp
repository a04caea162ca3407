#include "margincall/mc_rules.h"

#include <cmath>

#include "core/module_clock.h"
#include "framework/support/numbers.h"
#include "model/margin_row.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr uint16_t kThresholdDecimals = 2;

bool HigherIsWorse(int paramId) {
    return paramId == kRiskNettoPositions || paramId == kRiskClearPositions || paramId == kRiskClearOrders ||
           paramId == kRiskGrossValue;
}

bool BelowAtTwo(double a, double b) { return DoubleLessPrec(a, b, kThresholdDecimals); }

double Threshold(int slot, int position, int paramId, double spotLimit0) {
    if (paramId == kRiskPortfolioValue) return spotLimit0;
    switch (position) {
        case 0: return CVantrel_Settings::GetCompCriterionRiskParamVal(slot);
        case 1: return CVantrel_Settings::GetCompCriterionRiskParamVal2(slot);
        default: return CVantrel_Settings::GetCompCriterionRiskParamVal3(slot);
    }
}

}  // namespace

bool IsWithinThreshold(double value, double threshold, int paramId) {
    return HigherIsWorse(paramId) ? DoubleLessEqPrec(value, threshold, kThresholdDecimals)
                                  : DoubleGreaterEqPrec(value, threshold, kThresholdDecimals);
}

int GetRiskParamCaptionId(int paramId) {
    switch (paramId) {
        case 0: return 4308;
        case 4: return 4376;
        case 5: return 4377;
        case 6: return 4378;
        case 10: return 4381;
        case 12: return 4382;
        case 13: return 4384;
        case 14: return 4385;
        case 15: return 4386;
        case 16: return 4387;
        case 17: return 4388;
        case 18: return 4389;
        case 19: return 4390;
        case 20: return 4391;
        case 21: return 4393;
        case 24: return 4392;
        case 25: return 4379;
        case 26: return 4380;
        case 27: return 4383;
        case 28: return 4399;
        case 30: return 4038;
        case 31: return 4360;
        default: return 0;
    }
}

bool IsMoneyRiskParam(int paramId) {
    switch (paramId) {
        case 4: case 5: case 6: case 10: case 12: case 13: case 14: case 15: case 16: case 17:
        case 25: case 26: case 27: case 28: case 31: case 32:
            return true;
        default:
            return false;
    }
}

bool IsValueChangeEnough(bool money, double current, double saved) {
    if (!DoubleLess(current, saved)) return false;
    const double threshold = CVantrel_Settings::GetMinSendingThreshold(money);
    if (!(threshold > 0)) return true;
    double change = std::fabs(current - saved);
    if (!CVantrel_Settings::GetMinSendingThresholdInUnits(money) && saved != 0) change = change / std::fabs(saved) * 100;
    return DoubleGreater(change, threshold);
}

bool IsSendIntervalPassed(int64_t now, int64_t lastTime) {
    if (lastTime >= now) return false;
    const int delta = CVantrel_Settings::GetMinSendingTimeDelta();
    return !(delta > 0 && now - lastTime < delta);
}

bool IsCompositeCriterionMet(int slot, const double values[3], double spotLimit0) {
    const int params[3] = {CVantrel_Settings::GetCompCriterionRiskParam(slot),
                           CVantrel_Settings::GetCompCriterionRiskParam2(slot),
                           CVantrel_Settings::GetCompCriterionRiskParam3(slot)};
    for (int i = 0; i < 3; ++i) {
        // A parameter left unused ends the criterion, except the first, which is always asked.
        if (i > 0 && params[i] == kRiskNotUsed) return true;
        if (IsWithinThreshold(values[i], Threshold(slot, i, params[i], spotLimit0), params[i])) return false;
    }
    return true;
}

bool IsMarginCallConditionMet(int kind, CVantrel_MarginRow& row) {
    switch (kind) {
        case 4:
            return BelowAtTwo(row.GetSnapshotValue(4), 0);
        case 7: {
            const KIND7_SNAPSHOT* saved = row.GetKind7Snapshot();
            return saved && (BelowAtTwo(saved->collateralRatio, CVantrel_Settings::GetCLGOLevel()) ||
                             BelowAtTwo(saved->sumValue, 0));
        }
        case 8:
            return BelowAtTwo(row.GetSnapshotValue(8), CVantrel_Settings::GetECLGOLevel());
        case 9: {
            const KIND9_SNAPSHOT* saved = row.GetKind9Snapshot();
            return saved && IsCompositeCriterionMet(row.GetRowKind(), saved->values, saved->correctedMargin);
        }
        case 10: {
            const int param = CVantrel_Settings::GetUPParam();
            return !IsWithinThreshold(row.GetSnapshotValue(10), CVantrel_Settings::GetUPLevel(), param);
        }
        case 11:
            return !IsWithinThreshold(row.GetSnapshotValue(11), row.GetGrossLimitOfClient(), kRiskGrossValue);
        default:
            return false;
    }
}

int64_t MarginCallNow() { return static_cast<int64_t>(ModuleNow()); }
