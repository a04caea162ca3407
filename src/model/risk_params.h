// The risk parameters of a margin row: on which side of a threshold a value is good, their captions
// and which of them are money amounts.
#pragma once

// Whether a value lies on the good side of a threshold, compared at two decimals: at or below it for
// the parameters where more is worse (6, 25, 26, 32), at or above it for every other id.
bool IsWithinThreshold(double value, double threshold, int paramId);
// The string id of the parameter's caption; 0 for an id without one.
int GetRiskParamCaptionId(int paramId);
// The balances, positions, margins, assets, debts, the portfolio value and the gross volume.
bool IsMoneyRiskParam(int paramId);
