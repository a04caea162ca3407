/*
 * Decides whether the client of one margin row is taken into a manual closing. A client template
 * is checked first, then the chosen criterion. Criterion 0 gives its answer directly from the
 * selected clients and their levels, while criteria 1 to 3 go on to the firm, cash and position
 * filters. The position filters walk host tables from the client's first row and rely on a
 * client's rows standing together.
 */
#include "closing/plan/client_choice.h"

#include <cstring>

#include "closing/quantity/fut_primitives.h"
#include "framework/host/front_client.h"
#include "framework/host/host_rows.h"
#include "framework/support/numbers.h"
#include "model/margin_row.h"

namespace {

// The two levels are on different scales: a funds level of 0.95 is below its trigger, and so is a
// margin level of 95, while exactly 1 or 100 is not.
constexpr double kFundsLevelTrigger = 1.0;
constexpr double kMarginLevelTrigger = 100.0;
// The market slot of the FX closing currencies.

bool ClientChoiceIsSpotClientType(int type) { return type == 4 || type == 5; }

// Not below the lower bound and not above the upper one; an unset bound is not applied.
bool WithinBounds(double value, const CLOSE_RUN_PARAMS& params) {
    // Each bound is tested by itself, so a range may be open on one side. With bounds 0.5 and 0.9,
    // a value of 0.5 passes and 0.95 fails.
    if (params.lowerBound < kNotSetValue && DoubleLess(value, params.lowerBound)) return false;
    if (params.upperBound < kNotSetValue && DoubleGreater(value, params.upperBound)) return false;
    return true;
}

bool ClientChoiceSameText(const char* a, const char* b) { return strcmp(a ? a : "", b ? b : "") == 0; }

// Walks the client's rows of a table from its first row; the visitor answers true to stop with a
// match. A row that cannot be read is skipped; a row of another client or firm ends the walk.
template <class Row, class Read, class Visit>
bool WalkClientRows(int table, int first, const char* firm, const char* client, Read read, Visit visit) {
    // A negative index means there is no first row to start from, which counts as no match.
    if (first < 0) return false;
    const int count = CFrontClient::GetTableRowCount(table);
    for (int index = first; index < count; ++index) {
        Row row{};
        if (!read(index, &row)) continue;
        if (!ClientChoiceSameText(row.firmCode, firm)) break;
        // A visitor that meets another client's row also answers true, just to stop the walk. The
        // caller must therefore check its own flag besides this result.
        if (!visit(row)) continue;
        return true;
    }
    return false;
}

}  // namespace

bool PassesStockFilter(const FIRM_CLIENT_TAG_KIND& client, const CLOSE_FILTER& filter) {
    if (!filter.stock) return true;
    if (client.GetMarketType() == FIRM_CLIENT::kDerivativesMarket) return false;
    const char* code = client.GetClientCode();
    const int kind = client.GetKind();
    bool otherClient = false;
    const bool found = WalkClientRows<HOST_DEPO_POS_ROW>(
        kTableSecurityPositions, FindFirstDepoLimitRow(client), client.GetFirmCode(), code,
        [](int index, HOST_DEPO_POS_ROW* row) { return CFrontClient::GetClientPosRow(index, row); },
        [&](const HOST_DEPO_POS_ROW& row) {
            // The assignment both records the foreign row and returns true, which ends the walk;
            // the last line of the function then turns that match into a refusal.
            if (strcmp(row.clientCode, code) != 0) return otherClient = true;
            // A row of the same client with another limit kind does not end the walk: for a client
            // of kind 2, rows of kinds 0 and 2 match at the second.
            return row.limitKind == kind;
        });
    return found && !otherClient;
}

bool PassesFxFilter(const FIRM_CLIENT_TAG_KIND& client, const CLOSE_FILTER& filter,
                    const CLOSING_RUN_SETTINGS& settings) {
    if (!filter.fx) return true;
    if (client.GetMarketType() == FIRM_CLIENT::kDerivativesMarket) return false;
    const char* code = client.GetClientCode();
    const int kind = client.GetKind();
    bool otherClient = false;
    const bool found = WalkClientRows<HOST_MONEY_POS_ROW>(
        kTableMoneyPositions, FindFirstMoneyLimitRow(client), client.GetFirmCode(), code,
        [](int index, HOST_MONEY_POS_ROW* row) { return CFrontClient::GetMoneyPosRow(index, row); },
        [&](const HOST_MONEY_POS_ROW& row) {
            if (strcmp(row.clientCode, code) != 0) return otherClient = true;
            // The kind alone is not enough: a money row in a currency that the run's FX settings
            // do not list is passed over.
            return row.limitKind == kind && settings.fxMarket.FindCurrency(RowText(row.currency).c_str()) != nullptr;
        });
    return found && !otherClient;
}

bool PassesDerivativesFilter(const FIRM_CLIENT_TAG_KIND& client, const CLOSE_FILTER& filter) {
    if (!filter.derivatives) return true;
    if (client.GetMarketType() == FIRM_CLIENT::kSpotMarket) return false;
    const char* code = client.GetLinkedCode();
    bool otherClient = false;
    const bool found = WalkClientRows<HOST_HOLDING_ROW>(
        kTableAccountPositions, client.FindFirstTable9Row(), client.GetFirmCode(), code,
        [](int index, HOST_HOLDING_ROW* row) { return CFrontClient::GetAccountPosRow(index, row); },
        [&](const HOST_HOLDING_ROW& row) {
            if (strcmp(row.tradeAccount, code) != 0) otherClient = true;
            // There is no kind to compare here, so the first readable row of the firm settles the
            // answer: it passes if its account is the linked code and fails otherwise.
            return true;
        });
    return found && !otherClient;
}

bool IsClientTaken(CVantrel_MarginRow& row, const CLOSE_RUN_PARAMS& params, const CLOSE_RUN_OPTIONS& options,
                   const CLOSING_RUN_SETTINGS& settings, const CLOSE_POS_RULE* rule,
                   const CLOSE_POS_RULE* derivativesRule) {
    // Comes before the criterion, so a client template shuts out other clients even when they were
    // selected by hand.
    if (rule && rule->TemplateType == kRuleClient && !ClientChoiceSameText(row.GetClientCode(), rule->Name)) return false;
    const int marketType = row.GetMarketType();
    const int clientType = row.GetClientType();
    switch (params.criterion) {
        // Returns on each path, so the bounds and filters of the run play no part for selected
        // clients. Without a selection nobody is taken.
        case 0: {
            if (!params.selectedClients ||
                !params.selectedClients->count(static_cast<const FIRM_CLIENT_TAG&>(row))) {
                return false;
            }
            // A selected client of the derivatives market alone is taken without a level test.
            if (marketType == FIRM_CLIENT::kDerivativesMarket) return true;
            if (ClientChoiceIsSpotClientType(clientType)) {
                // For a client on both markets the derivatives rule can be reason enough, even
                // when the funds level is not below its trigger.
                if (marketType == FIRM_CLIENT::kBothMarkets && derivativesRule &&
                    CheckFutRiskParamByRule(row, *derivativesRule, options, settings, {})) {
                    return true;
                }
                return DoubleLess(row.GetSpotFundsLevel(), kFundsLevelTrigger);
            }
            return DoubleLess(row.GetSpotMargin(), kMarginLevelTrigger);
        }
        // Criteria 1 and 2 divide the clients by type: 4 and 5 are judged here by funds level, the
        // others there by margin level. Both need the level below the trigger as well as within
        // the bounds.
        case 1: {
            if (marketType == FIRM_CLIENT::kDerivativesMarket || !ClientChoiceIsSpotClientType(clientType)) return false;
            const double level = row.GetSpotFundsLevel();
            if (!DoubleLess(level, kFundsLevelTrigger) || !WithinBounds(level, params)) return false;
            break;
        }
        case 2: {
            if (marketType == FIRM_CLIENT::kDerivativesMarket || ClientChoiceIsSpotClientType(clientType)) return false;
            const double level = row.GetSpotMargin();
            if (!DoubleLess(level, kMarginLevelTrigger) || !WithinBounds(level, params)) return false;
            break;
        }
        case 3: {
            if (marketType == FIRM_CLIENT::kSpotMarket) return false;
            // A parameter the host never filled reads as not set: that is no reason to close anyone.
            const double value = row.GetValue(params.riskParam, false);
            // The unset test is needed because WithinBounds accepts any value when neither bound
            // is set. This criterion has no trigger of its own.
            if (value >= kNotSetValue || !WithinBounds(value, params)) return false;
            break;
        }
        default: return false;
    }
    const CLOSE_FILTER* filter = params.filters;
    if (!filter) return true;
    if (!filter->firms.Accept(row.GetFirmCode())) return false;
    const bool unified = marketType == FIRM_CLIENT::kBothMarkets;
    // The two flags are independent, and with both off no client passes.
    if (!(unified ? filter->withUnifiedCash : filter->withoutUnifiedCash)) return false;
    // The position filters add up: with stock and FX both on, the client needs a position in each.
    // They come last because they read host tables row by row.
    return PassesStockFilter(row, *filter) && PassesFxFilter(row, *filter, settings) &&
           PassesDerivativesFilter(row, *filter);
}
