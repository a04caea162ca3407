// Closing a client's stock positions until the planned margin level of its spot portfolio reaches the
// rule's level: position after position in the rule's order (the one that would overshoot only by the
// part a bisection finds), or one fraction of every position found by bisection. Every level is the
// host's planned one.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"
#include "closing/plan/skip_lists.h"
#include "closing/quantity/marginal_calc.h"

// The level a rule closes up to: QualClient for a qualified client when the run's settings use qualified
// clients and the rule sets one, else Reserve.
double GetMarginLevelTarget(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                            const CLOSING_RUN_SETTINGS& settings);

// True when the target is reached or nothing is to be done; `needed` (when given) tells whether the
// client's level was below the target.
bool PlanClientClosingByMarginLevel(CVantrel_MarginRow& row, bool skip, const CLOSE_POS_RULE& rule,
                                    const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                    const std::vector<CLOSE_ORDER>& earlier,
                                    std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool* needed);
// The same for a sub-broker over its own and its sub-clients' positions.
bool PlanSharedClosingByMarginLevel(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                                    const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_POS_RULE& rule,
                                    const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                    const std::vector<CLOSE_ORDER>& earlier,
                                    std::vector<CLOSE_ORDER>& output, CLOSE_SKIP_LISTS& skipLists, bool* needed);

// Positions whole while the planned level stays below the target; the one that would reach it only in
// the part a bisection finds; a position that does not raise the level is left out. True when the
// planned level of the orders made reaches the target.
bool CloseGreedyByMarginLevel(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                              const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& positions,
                              double target, const std::vector<CLOSE_ORDER>& earlier, MONEY_ROW_MAP* moneyRows,
                              std::vector<CLOSE_ORDER>& output);
// One fraction of every position. True when the planned level of the orders made reaches the target.
bool CloseProportionallyByMarginLevel(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                                      const CLOSING_RUN_SETTINGS& settings,
                                      const std::vector<PositionRecord>& positions, double target,
                                      const std::vector<CLOSE_ORDER>& earlier, MONEY_ROW_MAP* moneyRows,
                                      std::vector<CLOSE_ORDER>& output);
// The smallest fraction (in (0, 1]) of every position whose closing reaches the target, by bisection
// over the whole lots of the largest position; 1 when even closing everything does not. `found` tells
// whether the returned fraction's planned level reaches the target.
double FindCloseFractionForMarginLevel(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                                       const CLOSING_RUN_SETTINGS& settings,
                                       const std::vector<PositionRecord>& positions, double target,
                                       MONEY_ROW_MAP* moneyRows, bool& found);
