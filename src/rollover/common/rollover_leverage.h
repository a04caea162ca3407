// What the rollovers ask of a client's leverage and how a REPO order's settle code is written: the margin
// and FX rollovers take a client by its leverage against the settings' filter of their mode, and every
// rollover writes a margin REPO's settle code alike.
#pragma once

#include <string>

class CVantrel_MarginRowBasic;
class CVantrel_LeverageFilter;

// Leverage test modes of a client for a rollover.
enum RolloverLeverageMode { rmMarginal = 1, rmMarginalOtc = 2, rmFx = 3 };
// The test against the settings' leverage filter of the mode as it stands now.
bool HasLeverage(const CVantrel_MarginRowBasic& row, int mode);
// The test against a filter taken for a run (null or empty: no filter is set).
bool HasLeverage(const CVantrel_MarginRowBasic& row, int mode, const CVantrel_LeverageFilter* filter);
// The settings' leverage filter of a margin rollover run when one is set; null otherwise (asking the
// settings for an unset slot would make one).
const CVantrel_LeverageFilter* MarginRolloverLeverageFilter();

// "Rb" for order kind 4, otherwise "R" and the term with at least two digits.
std::string MakeSettleCode(int orderKind, int term);
