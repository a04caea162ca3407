// Whom a manual closing takes: the run parameters of the close-positions dialog, the test of one
// client against them, and the position filters of the closing by a risk criterion.
#pragma once

#include <set>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/close_filter.h"
#include "records/client_keys.h"
#include "records/settings_records.h"

class CVantrel_MarginRow;

// The choices of one calculation of the close-positions dialog.
struct CLOSE_RUN_PARAMS {
    int criterion = 0;  // 0 with codes, 1 funds level, 2 margin level, 3 a derivatives-market parameter
    const std::set<FIRM_CLIENT_TAG>* selectedClients = nullptr;
    double lowerBound = kNotSetValue;  // kNotSetValue: no bound
    double upperBound = kNotSetValue;
    int riskParam = 0;  // the risk-parameter id of criterion 3
    const CLOSE_FILTER* filters = nullptr;
};

// Whether the client of the margin row qualifies for the run (template for one client, criterion and
// its bounds, then for criteria 1 to 3 the filters).
bool IsClientTaken(CVantrel_MarginRow& row, const CLOSE_RUN_PARAMS& params, const CLOSE_RUN_OPTIONS& options,
                   const CLOSING_RUN_SETTINGS& settings, const CLOSE_POS_RULE* rule,
                   const CLOSE_POS_RULE* derivativesRule);

// The position filters: true when the filter's market is off, else whether the client holds a
// position there (a security position of its kind; a money position of its kind in an FX closing
// currency; a derivatives holding of its derivatives code). Each walk stops at the table's end and at
// the first row of another client or firm.
bool PassesStockFilter(const FIRM_CLIENT_TAG_KIND& client, const CLOSE_FILTER& filter);
bool PassesFxFilter(const FIRM_CLIENT_TAG_KIND& client, const CLOSE_FILTER& filter,
                    const CLOSING_RUN_SETTINGS& settings);
bool PassesDerivativesFilter(const FIRM_CLIENT_TAG_KIND& client, const CLOSE_FILTER& filter);
