// The margin-call kinds by name. A kind's facts (its test, sender, templates, subject, texts, notice
// memory, database type) are one row of the margin calls' table of kinds; the layers below it, which
// cannot see that table, name a kind by these constants.
#pragma once

enum MCALL_KIND : int {
    MCALL_PORTFOLIO_VALUATION = 0,       // "On portfolio valuation"
    MCALL_SHORT_POSITION = 1,            // "On unallowable short position"
    MCALL_MARGIN_LEVEL = 2,              // "On magin level"
    MCALL_UNUSED_QUOTA = 3,              // "On unused global position quota"
    MCALL_NEGATIVE_FUNDS = 4,            // "On negative fund balance"
    MCALL_FUNDS_ADEQUACY = 5,            // "On funds adequacy level"
    MCALL_FUNDS_ADEQUACY_OPEN = 6,       // "On funds adequacy level (for open positions)"
    MCALL_COLLATERAL_RATIO = 7,          // "On collateral liquidity ratio"
    MCALL_PLANNED_COLLATERAL_RATIO = 8,  // "On planned collateral liquidity ratio"
    MCALL_COMPOSITE_CRITERION = 9,       // "On composite criterion"
    MCALL_RISK_PARAM = 10,               // "On arbitrary risk parameter"
    MCALL_GROSS_LIMIT = 11,              // "On gross limit excess"
};

// Kinds 0 to 11.
constexpr int kMarginCallKindCount = 12;
// The first kind of the derivatives market: kinds 0 to 3 are the stock market's.
constexpr int kFirstDerivativesKind = MCALL_NEGATIVE_FUNDS;
// The kinds with a notified flag in the margin row: 4 to 10.
constexpr int kFirstNotifiedKind = MCALL_NEGATIVE_FUNDS;
constexpr int kLastNotifiedKind = MCALL_RISK_PARAM;
inline bool HasNotifiedFlag(int kind) { return kind >= kFirstNotifiedKind && kind <= kLastNotifiedKind; }
// Kinds 5 and 6 are one test on two level sets: the kind's set.
inline bool IsFundsAdequacyKind(int kind) { return kind == MCALL_FUNDS_ADEQUACY || kind == MCALL_FUNDS_ADEQUACY_OPEN; }
inline int FundsAdequacyLevelSet(int kind) { return kind - MCALL_FUNDS_ADEQUACY; }
