// The spot closing plan of one client over all its limit kinds (settlement terms): the security
// positions of each kind, closed into the kind's main currency, and the conversion of every other
// currency position into that currency through FX instruments.
#pragma once

#include <optional>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/plan/money_positions.h"
#include "closing/orders/position_record.h"
#include "closing/plan/skip_lists.h"
#include "model/margin_row.h"

// The row is the client's margin row of its largest limit kind. A driving record (with an optional
// fraction of it) limits the plan to what closes that record.
void PlanClientMoneyClosing(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                            const CLOSING_RUN_SETTINGS& settings, const PositionRecord* driving, std::optional<double> fraction,
                            std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists);

// The conversions of the currency positions, on a copy of `positions` (the caller's set stays as it
// is). `kinds` is the client's sorted list of limit kinds. The FX market's classes and currencies are
// the run's.
void PlanCurrencyConversions(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                             const MONEY_POSITION_SET& positions, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const LIMIT_KIND_CURRENCIES& kindCurrencies, const std::vector<int>& kinds,
                             const PositionRecord* driving, std::optional<double> fraction,
                             std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists);
