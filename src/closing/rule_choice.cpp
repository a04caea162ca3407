/*
 * Settles which closing rules apply to a client, starting from those the caller already holds. A
 * held rule whose type does not suit the client is dropped, and the settings are searched for
 * another. The kind of market decides whether a spot rule is needed or a derivatives rule takes
 * its place.
 */
#include "closing/rule_choice.h"

#include "model/market_table.h"
#include "settings/vantrel_settings.h"

bool SelectClientRules(const FIRM_CLIENT& client, const CLOSE_POS_RULE** spotRule,
                       const CLOSE_POS_RULE** derivativesRule) {
    if (!spotRule && !derivativesRule) return false;
    const CLOSE_POS_RULE* noSpot = nullptr;
    const CLOSE_POS_RULE* noDerivatives = nullptr;
    // An omitted output is bound to a local null pointer, so the code below reads and writes both
    // alike. A supplied pointer is read before it is written and must already hold a rule or null.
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
            spot = CVantrel_Settings::FindClosePosRule(special ? kClosingByFundsLevel : kClosingByMarginLevel, code);
        }
        // The spot rule is required here, the derivatives rule is optional: the result can be true
        // with derivatives still null.
        if (!spot) return false;
        if (!derivatives) {
            // The search narrows down in order: the linked code for these clients, then the
            // client's own code, then the default rule.
            if (client.GetMarketType() == 1 && special) {
                derivatives = CVantrel_Settings::FindClientClosePosRule(kClosingOnDerivatives, client.GetLinkedCode());
            }
            if (!derivatives) derivatives = CVantrel_Settings::FindClientClosePosRule(kClosingOnDerivatives, code);
            if (!derivatives) derivatives = CVantrel_Settings::FindDefaultClosePosRule(kClosingOnDerivatives);
        }
        return true;
    }
    if (kind == 2 && CVantrel_Settings::GetCloseFuturesByFutRiskParams()) {
        // For this kind the derivatives rule travels in the spot output, and the derivatives
        // output is left as it was.
        if (spot && spot->ClosingType != kClosingOnDerivatives) spot = nullptr;
        if (!spot) spot = CVantrel_Settings::FindClosePosRule(kClosingOnDerivatives, code);
        return spot && spot->ClosingType == kClosingOnDerivatives;
    }
    return false;
}
