// A close-position rule (closing template): why and how a client's positions are closed, by funds
// adequacy, by margin level or on the derivatives market; its key order in the rule set and its INI
// section names.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "records/client_keys.h"

// One entry of a rule's fixed instruments order; a flagged entry names a base asset of derivatives.
struct RULE_INSTRUMENT {
    char code[13] = {};  // at most 12 characters
    bool isBaseAsset = false;

    RULE_INSTRUMENT() = default;
    // The code is cut to 12 characters.
    RULE_INSTRUMENT(const char* instrumentCode, bool baseAsset);
    bool operator==(const RULE_INSTRUMENT& other) const;
};

// Template types.
constexpr int kRuleAllClients = 0;
constexpr int kRuleTemplate = 1;
constexpr int kRuleClient = 2;
// Closing types: 0 by funds adequacy level, 1 by margin level, 2 on the derivatives market; 3 is
// handled like 0 but produced neither by the editor nor by the loader.
constexpr int kClosingByFundsLevel = 0;
constexpr int kClosingByMarginLevel = 1;
constexpr int kClosingOnDerivatives = 2;
// The name under which an all-clients rule is stored.
extern const char kAllClientsRuleName[];  // "AllClients"
constexpr size_t kRuleNameLength = 32;

struct CLOSE_POS_RULE {
    CLOSE_POS_RULE();
    ~CLOSE_POS_RULE();

    // The name is cut to 32 characters.
    void SetName(const char* name);

    int TemplateType;
    int ClosingType;
    char Name[kRuleNameLength + 1];
    unsigned char UpToTargetFundsLevel;
    double Reserve;
    int CloseOrder;  // 0 long first, 1 short first, 2 all
    std::vector<RULE_INSTRUMENT> SecOrder;
    int PropPos;  // 0 fixed instruments order, 1 proportionally, 2 minimum volume
    double QualClient;  // 1e50: not set
    int FutRiskParam;
    unsigned char AtUcpApplyToFutPos;
    unsigned char AtUcpApplyToFutPosWithoutSpotPos;
    unsigned char UseOnFutMarket;
    unsigned char UseOnlyFixedFutList;
};

// Template type, then closing type, then (except for all-clients rules, which are one per closing
// type) the name.
bool ClosePosRuleKeyLess(const CLOSE_POS_RULE& a, const CLOSE_POS_RULE& b);
bool ClosePosRuleKeyEqual(const CLOSE_POS_RULE& a, const CLOSE_POS_RULE& b);
struct ClosePosRuleLess {
    bool operator()(const CLOSE_POS_RULE& a, const CLOSE_POS_RULE& b) const { return ClosePosRuleKeyLess(a, b); }
};
using CLOSE_POS_RULE_SET = std::set<CLOSE_POS_RULE, ClosePosRuleLess>;
// The rule of the set with the key; null when there is none. A null name is an empty one.
const CLOSE_POS_RULE* FindClosePosRuleByKey(const CLOSE_POS_RULE_SET& rules, int templateType, int closingType,
                                            const char* name);

// The closing mode a rule of the closing type starts with: 0 and 3 minimum volume, 1 proportionally,
// others the fixed order.
int DefaultClosingMode(int closingType);

// The list section of the rules; each rule has a section of its own (MakeClosePosRuleSectionName).
extern const char kClosePosRulesSection[];  // "Vantrel2_ClosePosRules"

// The slot (0 to 3) of the four-slot settings getters for a client's market and client type; 4 (which
// the getters answer false for) for a market type not known, 255 included.
int SettingsIndexOfClient(int marketType, int clientType);
// The markets a closing run works on for a client: 0 spot only, 1 spot and derivatives, 2 derivatives
// only, by the client's market type and the markets that are enabled.
int ClientClosingMarketKind(const FIRM_CLIENT& client, bool stockEnabled, bool fxEnabled, bool derivativesEnabled);
