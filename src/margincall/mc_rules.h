// What the margin-call tests share: the risk parameters' good sides, captions and money flags, the
// repeat rules that hold back an automatic notice while nothing has changed enough, the composite
// criterion, and the test whether the values saved with a kind's last notice still break its threshold.
#pragma once

#include <cstdint>

#include "model/risk_params.h"

class CVantrel_MarginRow;

// a below b at the thresholds' precision, two decimals.
bool BelowAtTwo(double a, double b);

// The current value has fallen below the saved one by more than the sending threshold (money or
// dimensionless; in units or in percent of the saved value). Any fall counts while the threshold is 0.
bool IsValueChangeEnough(bool money, double current, double saved);
// The last notice lies in the past by at least "MinSendingTimeDelta" seconds; time 0 is no notice.
bool IsSendIntervalPassed(int64_t now, int64_t lastTime);
// Every configured parameter of the criterion slot (0 "MD", 1 "ML", 2 "F") is beyond its threshold; the
// threshold of the portfolio value (31) is the spot limit of status 0.
bool IsCompositeCriterionMet(int slot, const double values[3], double spotLimit0);

// Whether the values saved with the last notice of kinds 4 and 7 to 11 still break the kind's
// threshold, that is, whether that notice still stands; false for every other kind.
bool IsMarginCallConditionMet(int kind, CVantrel_MarginRow& row);

// The calendar time that every test takes once, in whole seconds.
int64_t MarginCallNow();
