// What every closing planner shares on the derivatives market: whether a risk parameter passes a
// rule's level, its planned value with a set of planned orders (through the host's margin
// calculation), whether closing is needed at all, the closing order of a holding, and the correction
// of the quantity search for the ratio parameters.
//
// A planned value always tells a failure from a value: a failed host calculation is never judged as
// a value of 0 (a debit of 0 would pass and stop closing early, a funds adequacy of 0 would fail and
// close on). Callers end the client's derivatives plan on a failure and report it.
#pragma once

#include <cstdint>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"

class MarginalCalcHandle;

class CVantrel_MarginRow;
struct HOST_SEC_ROW;

// The host's marginal result code of a risk parameter id; -1 for an id without one.
int RiskParamToMarginalParam(int paramId);

// Closing types 0 and 3: the value below the level at 2 decimals; closing type 2: the value on the good
// side of the level for the rule's risk parameter; any other closing type: false.
bool IsRiskParamWithinRule(double value, double level, const CLOSE_POS_RULE& rule);

// The planned value of the rule's risk parameter with the orders; without orders the row's current
// value (the collateral ratios read as unlimited while they stand at 1 with no net positions). False
// when the host's calculation fails or leaves a value out. `calculated` as for
// CalcPlannedMarginValuesByOrders.
bool CalcPlannedFutRiskParam(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                             double& value, MarginalCalcHandle* calculated = nullptr);

// Whether the planned value passes the rule at its Reserve; false with `failed` set when it cannot be
// calculated.
bool IsPlannedFutRiskParamOk(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                             bool* failed = nullptr);

// Whether the client's derivatives still have to be closed: derivatives closing is enabled in the
// run's settings, the current value does not pass the rule, and the orders are empty or their planned value
// does not pass either. A failed calculation sets `failed` and answers true (nothing is known to be
// enough).
bool CheckFutRiskParamByRule(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                             bool* failed = nullptr);

// For the ratio parameters (18 to 21) of a derivatives rule, the quantity less what would bring the
// planned net positions below 0.01 (each contract frees the coefficient times its deposit); the
// quantity unchanged for every other rule and record. A failed calculation sets `failed` and gives 0.
double AdjustFutQtyForNetPositions(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                                   const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                   double quantity, const PositionRecord& position,
                                   const std::vector<CLOSE_ORDER>& orders, bool* failed = nullptr);

// Whether two holdings on one base asset cover each other (a, b: the securities' host rows; the nets
// by their sign): futures of opposite signs; a call and a put of the same sign; futures and a call of
// opposite signs, futures and a put of the same sign.
bool IsOppositePosition(const HOST_SEC_ROW& a, int64_t netA, const HOST_SEC_ROW& b, int64_t netB);

// Tells the user in the message window that the derivatives plan of the client ended on a failed host
// calculation.
void ReportFutCalculationFailure(const CLOSING_RUN_SETTINGS& settings, const CVantrel_MarginRow& row);
