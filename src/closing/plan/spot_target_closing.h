// The spot market's per-client plans up to a close-position rule's target: a client with its own
// positions, and a sub-broker through its sub-clients' positions.
#pragma once

#include <set>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"
#include "model/margin_row.h"

// True when the target is reached or nothing is to be done (also with `skip` set); `needed` (when
// given) tells whether the client was short of the target.
bool PlanSpotClosingToTarget(CVantrel_MarginRow& row, bool skip, const CLOSE_POS_RULE& rule,
                             const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                             const std::vector<CLOSE_ORDER>& existing,
                             std::vector<CLOSE_ORDER>& orders, CLOSE_SKIP_LISTS& skipLists, bool* needed);
bool PlanSubbrokerSpotClosingToTarget(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                                      const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_POS_RULE& rule,
                                      const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                      const std::vector<CLOSE_ORDER>& existing,
                                      std::vector<CLOSE_ORDER>& orders, CLOSE_SKIP_LISTS& skipLists, bool* needed);
