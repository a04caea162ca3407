// One closing plan across a client's spot positions and derivatives holdings under a funds-adequacy
// rule: the same fraction of every position, or position after position up to the target, where the
// minimum-volume mode then looks for a single smaller position that reaches the target on its own.
#pragma once

#include <utility>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/plan/plan_candidates.h"
#include "closing/orders/position_record.h"
#include "closing/plan/skip_lists.h"
#include "closing/quantity/marginal_calc.h"

// The client type 5 with the unified-money flag: its target may be the rule's level for such clients.
bool IsQualifiedForClosing(const CVantrel_MarginRow& row);

// True when the target is reached or nothing is to be done; false when no record could be collected.
bool PlanMixedClientClosing(CVantrel_MarginRow& row, bool skipSpot, const CLOSE_POS_RULE& rule,
                            const CLOSE_POS_RULE* futRule, const CLOSE_RUN_OPTIONS& options,
                            const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlier,
                            std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool* needed);

// Position after position up to the target from the control value x, going on to the holdings left open
// by `futRule` when one is given; true when the target is reached or not every position was needed.
bool PlanSpotThenFutures(CVantrel_MarginRow& row, double x, const CLOSE_POS_RULE& rule, const CLOSE_POS_RULE* futRule,
                         const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                         const std::vector<PositionRecord>& positions, const std::vector<CLOSE_ORDER>& earlier,
                         MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& output);

// The same fraction of every position; true when the planned value of the orders made reaches the
// target (or nothing was needed).
bool PlanProportionalClosing(CVantrel_MarginRow& row, double x, const CLOSE_POS_RULE& rule,
                             const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                             const std::vector<PositionRecord>& positions, const std::vector<CLOSE_ORDER>& earlier,
                             MONEY_ROW_MAP* moneyRows, std::vector<CLOSE_ORDER>& output);

// The fraction that takes the control value from x to the rule's target on the line to the value a of
// closing everything, and whether closing everything reaches the target; (false, 0) when closing
// everything does not improve on x.
std::pair<bool, double> CalcProportionalCloseFraction(CVantrel_MarginRow& row, double x, const CLOSE_POS_RULE& rule,
                                                      const CLOSE_RUN_OPTIONS& options,
                                                      const CLOSING_RUN_SETTINGS& settings,
                                                      const std::vector<PositionRecord>& positions,
                                                      const std::vector<CLOSE_ORDER>& earlier,
                                                      MONEY_ROW_MAP* moneyRows);

// A non-zero security position of the row's limit kind, or a money position of that kind in a currency
// that the FX closing settings list.
bool HasSpotPositions(const CVantrel_MarginRow& row, const CLOSING_RUN_SETTINGS& settings);
