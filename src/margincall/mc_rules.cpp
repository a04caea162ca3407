/*
 * Decides from figures and settings whether a margin call is due, may be repeated or still stands.
 * The functions keep no state: values and times come from the caller or the row, thresholds from
 * the settings at each call. IsMarginCallConditionMet leaves the test itself to the kind's table
 * entry.
 */
#include "margincall/mc_rules.h"

#include <cmath>

#include "framework/support/module_clock.h"
#include "framework/support/numbers.h"
#include "margincall/mc_dispatch.h"
#include "model/margin_row.h"
#include "settings/main_margin_calls.h"
#include "settings/margin_call_kinds.h"

namespace {

double Threshold(int slot, int position, int paramId, double spotLimit0) {
    // The portfolio value is measured against the caller's limit in whichever position it stands;
    // the slot's own threshold is then ignored.
    if (paramId == kRiskPortfolioValue) return spotLimit0;
    switch (position) {
        case 0: return CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal(slot);
        case 1: return CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal2(slot);
        default: return CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal3(slot);
    }
}

}  // namespace

bool BelowAtTwo(double a, double b) { return DoubleLessPrec(a, b, 2); }

bool IsValueChangeEnough(bool money, double current, double saved) {
    if (!DoubleLess(current, saved)) return false;
    const double threshold = CVantrel_MainMarginCalls::GetMinSendingThreshold(money);
    if (!(threshold > 0)) return true;
    double change = std::fabs(current - saved);
    // In percent mode a fall from 100 to 80 counts as 20. A saved value of 0 cannot be divided by,
    // so the change then stays in units.
    if (!CVantrel_MainMarginCalls::GetMinSendingThresholdInUnits(money) && saved != 0)
        change = change / std::fabs(saved) * 100;
    return DoubleGreater(change, threshold);
}

bool IsSendIntervalPassed(int64_t now, int64_t lastTime) {
    if (lastTime >= now) return false;
    const int delta = CVantrel_MainMarginCalls::GetMinSendingTimeDelta();
    // With a delta of 60 and now at 100, a last time of 41 still blocks and 40 passes.
    return !(delta > 0 && now - lastTime < delta);
}

bool IsCompositeCriterionMet(int slot, const double values[3], double spotLimit0) {
    const int params[3] = {CVantrel_MarginCallKinds::GetCompCriterionRiskParam(slot),
                           CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(slot),
                           CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(slot)};
    for (int i = 0; i < 3; ++i) {
        // A parameter left unused ends the criterion, except the first, which is always asked.
        if (i > 0 && params[i] == kRiskNotUsed) return true;
        // One parameter within its threshold is enough to fail the whole criterion.
        if (IsWithinThreshold(values[i], Threshold(slot, i, params[i], spotLimit0), params[i])) return false;
    }
    return true;
}

bool IsMarginCallConditionMet(int kind, CVantrel_MarginRow& row) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    return entry && entry->stillStands && entry->stillStands(row);
}

int64_t MarginCallNow() { return static_cast<int64_t>(ModuleNow()); }
