// The margin-call kinds by name, and the facts of a kind that the layers below the margin calls ask:
// what a margin row keeps of its last notice, its notified flag, the switch the settings send it by.
// The rest of a kind (its test, sender, templates, subject, texts, database type) is one row of the
// margin calls' table of kinds, which reads these facts; no code below that table decides by a kind's
// number, only by the fields of its row here.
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

// The record in which a margin row keeps what a kind's last notice saved; the forms with more than one
// record take the kind's `slot`.
enum class MCALL_MEMORY : unsigned char {
    kSpotLevel,           // the portfolio's status with its margins and funds level
    kShortPositions,      // an entry per short position
    kSpotMarginLevel,     // the margin level
    kQuotas,              // an entry per currency and security position under the quota
    kValue,               // the value of one risk parameter: slot, an MCALL_VALUE_SLOT
    kFundsLevel,          // the funds adequacy of a level set: slot 0 all positions, 1 open positions
    kCollateralRatio,     // the collateral ratio with the sum of values
    kCompositeCriterion,  // the criterion's three values with the corrected margin
};
// The records of one risk parameter's value, each the parameter a kind watches.
enum MCALL_VALUE_SLOT : int {
    kPlannedNettoValue,      // the planned net positions
    kPlannedCollateralValue, // the planned collateral ratio
    kChosenParamValue,       // the parameter the settings choose ("UPParam")
    kGrossValue,             // the gross value of earlier trades
    kValueSlotCount
};
// The switch of the settings that lets a kind's notices go at all.
enum class MCALL_SENDING : unsigned char {
    kParamSetStatuses,     // a parameter set's statuses, within its schedule when scheduled
    kParamSetShort,        // a parameter set's short-position switch, the same way
    kMarginLevelStatuses,  // any status of the margin level
    kOwnSwitch,            // the kind's own switch
    kFundsLevels,          // any level of the kind's level set (slot)
    kCriterionSlots,       // any slot of the composite criterion
};

struct MCALL_KIND_FACTS {
    MCALL_MEMORY memory;
    int slot = 0;
    // The row's notified flag: its bit among the kinds' flags, -1 for a kind without one.
    int notifiedBit = -1;
    MCALL_SENDING sending;
    // The kind keeps a send schedule of its own in the settings (the parameter sets keep theirs).
    bool ownSchedule = false;
};

// The kinds 0 to 11, a row each in kind order, its fields in the order above.
inline constexpr MCALL_KIND_FACTS kMarginCallKindFacts[kMarginCallKindCount] = {
    // memory                           slot                     bit sending                              own schedule
    {MCALL_MEMORY::kSpotLevel,          0,                       -1, MCALL_SENDING::kParamSetStatuses,    false},
    {MCALL_MEMORY::kShortPositions,     0,                       -1, MCALL_SENDING::kParamSetShort,       false},
    {MCALL_MEMORY::kSpotMarginLevel,    0,                       -1, MCALL_SENDING::kMarginLevelStatuses, true},
    {MCALL_MEMORY::kQuotas,             0,                       -1, MCALL_SENDING::kOwnSwitch,           false},
    {MCALL_MEMORY::kValue,              kPlannedNettoValue,      0,  MCALL_SENDING::kOwnSwitch,           true},
    {MCALL_MEMORY::kFundsLevel,         0,                       1,  MCALL_SENDING::kFundsLevels,         true},
    {MCALL_MEMORY::kFundsLevel,         1,                       2,  MCALL_SENDING::kFundsLevels,         true},
    {MCALL_MEMORY::kCollateralRatio,    0,                       3,  MCALL_SENDING::kOwnSwitch,           true},
    {MCALL_MEMORY::kValue,              kPlannedCollateralValue, 4,  MCALL_SENDING::kOwnSwitch,           true},
    {MCALL_MEMORY::kCompositeCriterion, 0,                       5,  MCALL_SENDING::kCriterionSlots,      true},
    {MCALL_MEMORY::kValue,              kChosenParamValue,       6,  MCALL_SENDING::kOwnSwitch,           true},
    {MCALL_MEMORY::kValue,              kGrossValue,             -1, MCALL_SENDING::kOwnSwitch,           true},
};

// The kind's facts; null for a number outside 0 to 11.
inline const MCALL_KIND_FACTS* MarginCallKindFacts(int kind) {
    return kind >= 0 && kind < kMarginCallKindCount ? &kMarginCallKindFacts[kind] : nullptr;
}
inline bool HasOwnSendSchedule(int kind) {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    return facts && facts->ownSchedule;
}
inline bool HasNotifiedFlag(int kind) {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    return facts && facts->notifiedBit >= 0;
}
// The kind goes by a switch of its own, kept with its templates in the kinds' own slots.
inline bool HasOwnSendFlag(int kind) {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    return facts && facts->sending == MCALL_SENDING::kOwnSwitch;
}
// The kind's templates are its own, in the kinds' slots: the kinds with a switch of their own, and the
// composite criterion; the others' are the parameter sets' and the levels'.
inline bool HasOwnTemplates(int kind) {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    return facts && (facts->sending == MCALL_SENDING::kOwnSwitch || facts->sending == MCALL_SENDING::kCriterionSlots);
}
// The kind goes by the parameter sets' switches, within their schedules when scheduled.
inline bool SendsByParamSets(int kind) {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    return facts && (facts->sending == MCALL_SENDING::kParamSetStatuses || facts->sending == MCALL_SENDING::kParamSetShort);
}
// Kinds 5 and 6 are one test on two level sets: the kind's set.
inline bool IsFundsAdequacyKind(int kind) {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    return facts && facts->memory == MCALL_MEMORY::kFundsLevel;
}
inline int FundsAdequacyLevelSet(int kind) { return IsFundsAdequacyKind(kind) ? kMarginCallKindFacts[kind].slot : -1; }
