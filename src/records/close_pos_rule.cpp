/*
 * Orders close-position rules by a three-part key, finds them in a set, and maps clients to a
 * settings slot and a market kind. The set, the equality test and the lookup all rest on
 * ClosePosRuleKeyLess, so a change there alters what counts as a duplicate. The lookup fills a
 * temporary rule with the key fields alone.
 */
#include "records/close_pos_rule.h"

#include <windows.h>

#include "framework/host/resources.h"
#include "framework/host/text_utils.h"
#include "resources/resource.h"
#include "records/settings_records.h"

const char kAllClientsRuleName[] = "AllClients";
const char kClosePosRulesSection[] = "Vantrel2_ClosePosRules";

RULE_INSTRUMENT::RULE_INSTRUMENT(const char* instrumentCode, bool baseAsset) : isBaseAsset(baseAsset) {
    // The size counts the terminating zero, so 13 bytes leave 12 characters.
    lstrcpynA(code, instrumentCode ? instrumentCode : "", sizeof code);
}

bool RULE_INSTRUMENT::operator==(const RULE_INSTRUMENT& other) const {
    return isBaseAsset == other.isBaseAsset && lstrcmpA(code, other.code) == 0;
}

CLOSE_POS_RULE::CLOSE_POS_RULE()
    : TemplateType(kRuleTemplate),
      ClosingType(kClosingByFundsLevel),
      Name(),
      UpToTargetFundsLevel(0),
      Reserve(0),
      CloseOrder(2),
      PropPos(DefaultClosingMode(kClosingByFundsLevel)),
      QualClient(kNotSetValue),
      FutRiskParam(0),
      AtUcpApplyToFutPos(0),
      AtUcpApplyToFutPosWithoutSpotPos(0),
      UseOnFutMarket(0),
      UseOnlyFixedFutList(0) {
    SetName(LoadResString(IDS_ALL_CLIENTS).c_str());
}

CLOSE_POS_RULE::~CLOSE_POS_RULE() = default;

void CLOSE_POS_RULE::SetName(const char* name) { lstrcpynA(Name, name ? name : "", sizeof Name); }

bool ClosePosRuleKeyLess(const CLOSE_POS_RULE& a, const CLOSE_POS_RULE& b) {
    if (a.TemplateType != b.TemplateType) return a.TemplateType < b.TemplateType;
    if (a.ClosingType != b.ClosingType) return a.ClosingType < b.ClosingType;
    // Names of all-clients rules are ignored: with closing type 0, "A" and "B" are one key, and a
    // set keeps just one of them.
    return a.TemplateType != kRuleAllClients && lstrcmpA(a.Name, b.Name) < 0;
}

bool ClosePosRuleKeyEqual(const CLOSE_POS_RULE& a, const CLOSE_POS_RULE& b) {
    return !ClosePosRuleKeyLess(a, b) && !ClosePosRuleKeyLess(b, a);
}

const CLOSE_POS_RULE* FindClosePosRuleByKey(const CLOSE_POS_RULE_SET& rules, int templateType, int closingType,
                                            const char* name) {
    CLOSE_POS_RULE key;
    key.TemplateType = templateType;
    key.ClosingType = closingType;
    // The name is cut to 32 characters here too, so a longer one finds the rule stored under its
    // first 32.
    key.SetName(name);
    const auto it = rules.find(key);
    return it == rules.end() ? nullptr : &*it;
}

int DefaultClosingMode(int closingType) {
    switch (closingType) {
        case 0:
        case 3:
            return 2;
        case 1:
            return 1;
        default:
            return 0;
    }
}

int SettingsIndexOfClient(int marketType, int clientType) {
    if (marketType == 0 || marketType == 1) {
        if (clientType >= 0 && clientType <= 3) return 1;
        if (clientType == 4) return 0;
        if (clientType == 5) return 3;
        // Client types outside 0 to 5 end here: market type 1 with client type 7 gives slot 2.
        return 2;
    }
    return marketType == 2 ? 2 : 4;
}

int ClientClosingMarketKind(const FIRM_CLIENT& client, bool stockEnabled, bool fxEnabled, bool derivativesEnabled) {
    switch (client.GetMarketType()) {
        case 0:
            return 0;
        case 2:
            return 2;
        case 1:
            // Tested first, so with derivatives off the result is 0 even when stockEnabled is
            // false.
            if (!derivativesEnabled) return 0;
            if (stockEnabled) return 1;
            if (!fxEnabled) return 2;
            // Reached with stock off and both FX and derivatives on.
            return client.IsClientType4() || client.IsClientType5() ? 1 : 2;
        default:
            return 0;
    }
}
