/*
 * Settles which spot and derivatives rules stand for one client, writing the result through the
 * caller's pointers. The client's market kind picks the branch: kinds 0 and 1 need a spot rule and
 * may have a derivatives one, while kind 2 needs a derivatives rule, kept in the spot slot. In
 * both branches a rule of the wrong type is cleared first, and the empty place is then filled from
 * the run's settings.
 */
#include "closing/orders/rule_choice.h"

#include "closing/orders/closing_run_settings.h"
#include "model/market_table.h"

bool SelectClientRules(const FIRM_CLIENT& client, const CLOSING_RUN_SETTINGS& settings,
                       const CLOSE_POS_RULE** spotRule, const CLOSE_POS_RULE** derivativesRule) {
    if (!spotRule && !derivativesRule) return false;
    const CLOSE_POS_RULE* noSpot = nullptr;
    const CLOSE_POS_RULE* noDerivatives = nullptr;
    // A reference to the caller's own pointer, so later assignments reach the caller at once, even
    // when the result is false. For a null argument the local takes them instead.
    const CLOSE_POS_RULE*& spot = spotRule ? *spotRule : noSpot;
    const CLOSE_POS_RULE*& derivatives = derivativesRule ? *derivativesRule : noDerivatives;
    const int kind = ClientClosingMarketKind(client, IsMarketEnabled(kStockMarketId), IsMarketEnabled(kFxMarketId),
                                             IsMarketEnabled(kDerivativesMarketId));
    const bool special = client.IsClientType4() || client.IsClientType5();
    const char* code = client.GetClientCode();
    if (kind == 0 || kind == 1) {
        if (spot) {
            const bool fits = special ? spot->ClosingType != kClosingByMarginLevel
                                      : spot->ClosingType != kClosingByFundsLevel &&
                                            spot->ClosingType != kClosingOnDerivatives;
            if (!fits) spot = nullptr;
        }
        if (derivatives && derivatives->ClosingType != kClosingOnDerivatives) derivatives = nullptr;
        if (!spot) {
            spot = settings.FindRule(special ? kClosingByFundsLevel : kClosingByMarginLevel, code);
        }
        if (!spot) return false;
        // Tries the linked code first, for clients of market type 1 and type 4 or 5, then the
        // client's own code, then the default rule. Finding none is no failure: the result is
        // still true and the pointer stays null.
        if (!derivatives) {
            if (client.GetMarketType() == 1 && special) {
                derivatives = settings.FindClientRule(kClosingOnDerivatives, client.GetLinkedCode());
            }
            if (!derivatives) derivatives = settings.FindClientRule(kClosingOnDerivatives, code);
            if (!derivatives) derivatives = settings.FindDefaultRule(kClosingOnDerivatives);
        }
        return true;
    }
    if (kind == 2 && settings.closeFuturesByFutRiskParams) {
        if (spot && spot->ClosingType != kClosingOnDerivatives) spot = nullptr;
        if (!spot) spot = settings.FindRule(kClosingOnDerivatives, code);
        return spot && spot->ClosingType == kClosingOnDerivatives;
    }
    return false;
}
