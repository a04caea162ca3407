/*
 * Works out the close orders of one client, or of a sub-broker, from its margin row and closing
 * rule. The choice of planners is kept apart from running them: the Choose functions look only at
 * the market kind, client type, rule and settings, and read positions through callbacks. The Calc
 * functions then run what was chosen, and the planners add to one order list and one set of skip
 * lists. For a client, a side that misses its target leads to notices built from those skip lists;
 * a sub-broker gets none. Two helpers at the end deal with chains of linked client codes.
 */
#include "closing/plan/client_closing.h"

#include <cstdio>

#include "closing/plan/combined_closing.h"
#include "closing/plan/fut_closing.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/plan/margin_level_closing.h"
#include "closing/orders/position_record.h"
#include "closing/plan/spot_target_closing.h"
#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/notices.h"
#include "model/margin_row.h"
#include "resources/resource.h"

namespace {

// A skip line is formatted into this many bytes, so it is cut to one less.
constexpr size_t kSkipLineSize = 513;

bool ClientClosingIsSpotClientType(int clientType) {
    return FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType);
}
// Closing type 3 is handled exactly like closing by funds level in both planner choices.
bool IsFundsLevelType(int closingType) { return closingType == kClosingByFundsLevel || closingType == 3; }

// The loaded resource text is itself the format, so it must take exactly one string argument. The
// end mark is added after the cut, so even a truncated line keeps its ";" or ".".
void AppendSkipLine(std::string& text, int formatId, const SKIP_LIST& list, bool last) {
    char line[kSkipLineSize];
    snprintf(line, sizeof line, LoadResString(formatId).c_str(), JoinFirstEntries(list).c_str());
    text += line;
    text += last ? "." : ";";
}

void ShowClosingNotice(const std::string& text) {
    PostNotice(text.c_str(), kNoticeWarning, kNoticeFlagClear, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(),
               false);
}

}  // namespace

// Spot-only clients are filtered by client type, while funds-level closing with both markets goes
// by the markets switched on in the options. The plan may keep a pointer to `rule` or
// `derivativesRule`, so both must outlive it.
CLIENT_CLOSING_PLANNERS ChooseClientPlanners(int marketKind, int clientType, const CLOSE_POS_RULE& rule,
                                             const CLOSE_POS_RULE* derivativesRule, const CLOSE_RUN_OPTIONS& options,
                                             const CLIENT_CLOSING_FACTS& facts) {
    CLIENT_CLOSING_PLANNERS planners;
    const int type = rule.ClosingType;
    if (marketKind == 0) {
        if (IsFundsLevelType(type)) planners.spotToTarget = ClientClosingIsSpotClientType(clientType);
        else if (type == kClosingByMarginLevel) planners.byMarginLevel = clientType <= 3;
    } else if (marketKind == 1) {
        if (IsFundsLevelType(type)) {
            // The position check stands last because it is needed only when the settings leave the
            // answer open. For example, with closeByDiscounts on and AtUcpApplyToFutPos off the
            // first bracket is false, so the choice is not mixed and positions are never read. An
            // unset callback counts as no spot positions.
            const bool mixed = (rule.AtUcpApplyToFutPos || !facts.closeByDiscounts) && facts.closeFuturesBySpotParams &&
                               (rule.AtUcpApplyToFutPosWithoutSpotPos ||
                                (facts.hasSpotPositions && facts.hasSpotPositions()));
            if (mixed) {
                planners.mixed = true;
                // The mixed plan covers both sides by itself, so returning here keeps the separate
                // spot and derivatives planners from planning the same holdings again.
                return planners;
            }
            planners.spotToTarget = options.StockMarket || options.FxMarket;
            // The derivatives planner joins the spot one only when closing is needed under the
            // derivatives rule. Otherwise that side is left unplanned, which the caller counts as
            // reached.
            if (rule.AtUcpApplyToFutPos && derivativesRule && options.DerivativesMarket &&
                facts.futuresClosingNeeded && facts.futuresClosingNeeded(*derivativesRule)) {
                planners.futures = true;
                planners.futuresRule = derivativesRule;
            }
        } else if (type == kClosingByMarginLevel) {
            planners.byMarginLevel = clientType <= 3;
        } else if (type == kClosingOnDerivatives && ClientClosingIsSpotClientType(clientType)) {
            planners.futures = true;
            planners.futuresRule = derivativesRule;
        }
    } else if (marketKind == 2 && type == kClosingOnDerivatives) {
        planners.futures = true;
        // With derivatives only, the client's main rule drives the planner and `derivativesRule`
        // is not consulted.
        planners.futuresRule = &rule;
    }
    return planners;
}

// At most one planner is chosen, and market kinds 0 and 1 are treated alike. By margin level,
// client type 3 gets the shared planner and type 4 gets none.
SubbrokerPlanner ChooseSubbrokerPlanner(int marketKind, int clientType, const CLOSE_POS_RULE& rule) {
    if (marketKind >= 2) return SubbrokerPlanner::kNone;
    if (IsFundsLevelType(rule.ClosingType)) {
        return ClientClosingIsSpotClientType(clientType) ? SubbrokerPlanner::kSpotToTarget : SubbrokerPlanner::kNone;
    }
    if (rule.ClosingType == kClosingByMarginLevel && clientType <= 3) return SubbrokerPlanner::kSharedByMarginLevel;
    return SubbrokerPlanner::kNone;
}

// Each line has to know whether a later list has entries to pick its end mark. With the first and
// third lists filled and the second empty, the first line ends with ";" and the third with ".". No
// space is added between lines here.
std::string ComposeSkipText(const SKIP_LIST& noCounterOffer, const SKIP_LIST& unallowable, const SKIP_LIST& noTrading) {
    std::string text;
    if (!noCounterOffer.empty()) {
        AppendSkipLine(text, IDS_SKIP_NO_COUNTER_OFFER, noCounterOffer, unallowable.empty() && noTrading.empty());
    }
    if (!unallowable.empty()) AppendSkipLine(text, IDS_SKIP_UNALLOWABLE, unallowable, noTrading.empty());
    if (!noTrading.empty()) AppendSkipLine(text, IDS_SKIP_NO_TRADING, noTrading, true);
    return text;
}

std::string ComposeAssetsMessage(const std::string& displayText, int marketKind, bool spotResult,
                                 bool derivativesResult) {
    std::string text = LoadResString(IDS_CLIENT_WORD) + " " + displayText + " " + LoadResString(IDS_NOT_ENOUGH_ASSETS);
    // A market is named only when exactly one side failed. If both failed, the message stays
    // general.
    if (marketKind == 1 && !spotResult && derivativesResult) text += " " + LoadResString(IDS_ON_STOCK_MARKET);
    if (marketKind == 1 && spotResult && !derivativesResult) text += " " + LoadResString(IDS_ON_DERIVATIVES_MARKET);
    return text;
}

void ReportClientClosingFailure(const CLOSING_RUN_SETTINGS& settings, const FIRM_CLIENT& client, int marketKind,
                                bool spotResult, bool derivativesResult, const SKIP_LIST& noCounterOffer,
                                const SKIP_LIST& unallowable, const SKIP_LIST& noTrading) {
    const std::string displayText = client.ToString(settings.offlineMode);
    const std::string skipText = ComposeSkipText(noCounterOffer, unallowable, noTrading);
    if (!skipText.empty()) {
        char heading[kSkipLineSize];
        snprintf(heading, sizeof heading, LoadResString(IDS_POSITIONS_SKIPPED).c_str(), displayText.c_str());
        // Only the heading is limited by the buffer; the skip text is appended to it in full.
        ShowClosingNotice(heading + skipText);
    }
    ShowClosingNotice(ComposeAssetsMessage(displayText, marketKind, spotResult, derivativesResult));
}

bool CalcClientCloseOrders(CVantrel_MarginRow& row, bool skip, const CLOSE_POS_RULE& rule,
                           const CLOSE_POS_RULE* derivativesRule, const CLOSE_RUN_OPTIONS& options,
                           const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& earlier, std::vector<CLOSE_ORDER>& output, bool& needed) {
    CLOSE_SKIP_LISTS skipLists;
    needed = false;
    // A side for which no planner runs keeps true, so it counts as reached.
    bool spotResult = true, derivativesResult = true;
    const int kind =
        ClientClosingMarketKind(row, options.StockMarketEnabled, options.FxMarketEnabled, options.DerivativesMarketEnabled);
    CLIENT_CLOSING_FACTS facts;
    facts.closeByDiscounts = settings.closeByDiscounts;
    facts.closeFuturesBySpotParams = settings.closeFuturesBySpotRiskParams;
    // The callbacks hold references to this call's arguments, so `facts` must not be kept beyond
    // it.
    facts.hasSpotPositions = [&row, &settings] { return HasSpotPositions(row, settings); };
    facts.futuresClosingNeeded = [&](const CLOSE_POS_RULE& futRule) {
        return CheckFutRiskParamByRule(row, futRule, options, settings, earlier);
    };
    const CLIENT_CLOSING_PLANNERS planners =
        ChooseClientPlanners(kind, row.GetClientType(), rule, derivativesRule, options, facts);
    bool plannerNeeded = false;
    if (planners.mixed) {
        // One plan answers for both sides, so a failure here never names a single market in the
        // message.
        spotResult = derivativesResult = PlanMixedClientClosing(row, skip, rule, derivativesRule, options, settings,
                                                                earlier, output, skipLists, &plannerNeeded);
        needed = needed || plannerNeeded;
    }
    if (planners.spotToTarget) {
        // The choice never sets spotToTarget and byMarginLevel together, so the assignment to
        // `spotResult` in the next block cannot hide a failure from this one.
        spotResult =
            PlanSpotClosingToTarget(row, skip, rule, options, settings, earlier, output, skipLists, &plannerNeeded);
        // The need is accumulated: if the spot planner reports true and the derivatives planner
        // then reports false, `needed` stays true.
        needed = needed || plannerNeeded;
    }
    if (planners.byMarginLevel) {
        spotResult =
            PlanClientClosingByMarginLevel(row, skip, rule, options, settings, earlier, output, skipLists, &plannerNeeded);
        needed = needed || plannerNeeded;
    }
    if (planners.futures) {
        plannerNeeded = false;
        // A missing rule stops the evaluation before the planner is called: the side fails and
        // `needed` is unchanged. For a client on both markets whose spot side is fine, the message
        // then names the derivatives market.
        derivativesResult = planners.futuresRule && PlanFuturesClosing(row, *planners.futuresRule, options, settings,
                                                                       earlier, output, skipLists, plannerNeeded);
        needed = needed || plannerNeeded;
    }
    // Orders already planned stay in `output` on failure, so a false result can come with a
    // partial list that the closing run still uses.
    if (!spotResult || !derivativesResult) {
        ReportClientClosingFailure(settings, row, kind, spotResult, derivativesResult, skipLists.NoCounterOffer,
                                   skipLists.Unallowable, skipLists.NoTrading);
    }
    return spotResult && derivativesResult;
}

// The closing run passes the intermediate sub-brokers as `selected`, the clients closed through
// this one as `subclients`, and those clients' orders as `earlier`.
bool CalcSubbrokerCloseOrders(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                              const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_POS_RULE& rule,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                              const std::vector<CLOSE_ORDER>& earlier, std::vector<CLOSE_ORDER>& output, bool& needed) {
    CLOSE_SKIP_LISTS skipLists;  // not reported for a sub-broker
    needed = false;
    const int kind =
        ClientClosingMarketKind(row, options.StockMarketEnabled, options.FxMarketEnabled, options.DerivativesMarketEnabled);
    switch (ChooseSubbrokerPlanner(kind, row.GetClientType(), rule)) {
        case SubbrokerPlanner::kSpotToTarget:
            return PlanSubbrokerSpotClosingToTarget(row, selected, subclients, rule, options, settings, earlier, output,
                                                    skipLists, &needed);
        case SubbrokerPlanner::kSharedByMarginLevel:
            return PlanSharedClosingByMarginLevel(row, selected, subclients, rule, options, settings, earlier, output,
                                                  skipLists, &needed);
        // Having no fitting planner is a success with `needed` still false.
        default: return true;
    }
}

// Every step either adds a new code or ends the walk, so a circular chain cannot loop forever. The
// set is sorted and loses the order of the links.
void CollectLinkedClientCodes(const char* firm, const char* client, std::set<std::string>& codes) {
    // Clearing comes before the argument check, so a null or empty code leaves an empty set and
    // not the previous result.
    codes.clear();
    if (!firm || !*firm || !client || !*client) return;
    const std::string start = client;
    std::string current = start;
    for (;;) {
        std::string next;
        if (!CFrontClient::GetClientSecondCode(firm, current.c_str(), next) || next.empty()) return;
        // The start code is tested separately because it is never in the set. Links A to B to A
        // give {B}; links A to B to C to B give {B, C}, where the failed insert ends the walk.
        if (next == start || !codes.insert(next).second) return;
        current = next;
    }
}

// First means lowest in string order, not nearest in the chain: links to "B7" and then "A2" give
// "A2".
std::string FirstCodeOrEmpty(const std::set<std::string>& codes) {
    return codes.empty() ? std::string() : *codes.begin();
}
