// The closing calculation of one selected client: which planners fit its markets, the rule's closing
// type and its client type, and what the user is told when the target was not reached (the positions
// that had to be skipped, and that the client has too few assets).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"
#include "records/client_keys.h"

// The planners a client's calculation runs. None set: nothing is planned and the calculation
// succeeds. With `futures` set and no `futuresRule` the derivatives side fails without planning.
struct CLIENT_CLOSING_PLANNERS {
    bool spotToTarget = false;   // the spot planner up to the rule's target
    bool byMarginLevel = false;  // the spot planner by margin level
    bool mixed = false;          // one plan across spot positions and derivatives holdings
    bool futures = false;        // the derivatives planner by risk parameter
    const CLOSE_POS_RULE* futuresRule = nullptr;
};

// What the choice asks of the client's positions and the settings; each is asked only where the choice
// depends on it.
struct CLIENT_CLOSING_FACTS {
    bool closeByDiscounts = false;           // "CloseByDiscounts"
    bool closeFuturesBySpotParams = false;   // "CloseFuturesBySpotRiskParams"
    std::function<bool()> hasSpotPositions;  // the client holds spot positions
    // Closing is needed on the derivatives market under the rule.
    std::function<bool(const CLOSE_POS_RULE&)> futuresClosingNeeded;
};

// By the client's market kind for the run (0 spot only, 1 spot and derivatives, 2 derivatives only),
// the rule's closing type and the client type.
CLIENT_CLOSING_PLANNERS ChooseClientPlanners(int marketKind, int clientType, const CLOSE_POS_RULE& rule,
                                             const CLOSE_POS_RULE* derivativesRule, const CLOSE_RUN_OPTIONS& options,
                                             const CLIENT_CLOSING_FACTS& facts);

// The planners of a sub-broker closed through its sub-clients.
enum class SubbrokerPlanner { kNone, kSpotToTarget, kSharedByMarginLevel };
SubbrokerPlanner ChooseSubbrokerPlanner(int marketKind, int clientType, const CLOSE_POS_RULE& rule);

using SKIP_LIST = std::map<std::string, std::string>;

// The lines of the skipped positions: no counter-offer, unallowable closing, no trading, each with the
// first ten entries of its list, ended by ";" while another line follows and by "." at the end; each
// line is cut to 512 characters. Empty when every list is empty.
std::string ComposeSkipText(const SKIP_LIST& noCounterOffer, const SKIP_LIST& unallowable, const SKIP_LIST& noTrading);
// "Client <display text> has not enough assets to close positions", for market kind 1 with the market
// that failed when only one did.
std::string ComposeAssetsMessage(const std::string& displayText, int marketKind, bool spotResult,
                                 bool derivativesResult);
// The two notices of a client that did not reach its target, in the host's message window: the skipped
// positions (only when a list has entries), then the assets message.
void ReportClientClosingFailure(const CLOSING_RUN_SETTINGS& settings, const FIRM_CLIENT& client, int marketKind,
                                bool spotResult, bool derivativesResult, const SKIP_LIST& noCounterOffer,
                                const SKIP_LIST& unallowable, const SKIP_LIST& noTrading);

class CVantrel_MarginRow;

// The closing orders of one client into `output`, by the planners its markets, the rule and its type
// call for (the spot planners plan nothing with `skip`). True when every planner that ran reached its
// target or had nothing to do; otherwise the user is told which positions were skipped and that the
// client has too few assets. `needed` tells whether the client was short of a target.
bool CalcClientCloseOrders(CVantrel_MarginRow& row, bool skip, const CLOSE_POS_RULE& rule,
                           const CLOSE_POS_RULE* derivativesRule, const CLOSE_RUN_OPTIONS& options,
                           const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlier,
                           std::vector<CLOSE_ORDER>& output, bool& needed);
// The same for a sub-broker closed through its sub-clients; nothing is reported.
bool CalcSubbrokerCloseOrders(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                              const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_POS_RULE& rule,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                              const std::vector<CLOSE_ORDER>& earlier, std::vector<CLOSE_ORDER>& output, bool& needed);

// Clears the set, then follows the host's link from the client code code by code, adding every code
// reached other than the start code, up to an empty code, a code the host cannot link, or a code
// already reached.
void CollectLinkedClientCodes(const char* firm, const char* client, std::set<std::string>& codes);
// The first code of the set in its order; empty for an empty set.
std::string FirstCodeOrEmpty(const std::set<std::string>& codes);
