// What the quantity search of a closing run measures (the margin deficit of a client, or its planned
// funds level) and the search itself: the smallest part of one position whose closing brings the
// client's planned value to the rule's target.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/rule_choice.h"
#include "model/margin_row.h"

struct PositionRecord;
struct CLOSING_RUN_SETTINGS;
class MarginalCalcHandle;

// The current deficit from the row's stored values: (the minimal margin for a qualified client of type
// 5, else the initial margin) x (1 + Reserve / 100) - assets; a Reserve of -100 counts as 0.
double CalcMarginDeficit(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule);
// The reserve factor 1 + Reserve / 100 of a rule, with a Reserve of -100 counted as 0.
double ReserveFactor(const CLOSE_POS_RULE& rule);

// The planned margin deficit with the rule's reserve; without orders the current one from the row's
// stored values. False when the host's calculation or a needed value fails.
bool CalcPlannedMarginDeficit(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS* options,
                              const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                              double& deficit, MarginalCalcHandle* calculated = nullptr);
// The value a closing rule drives: the planned funds level for a rule up to a target funds level (the
// stored one without orders), else the planned deficit. False when the host's calculation fails.
// `calculated` as for CalcPlannedMarginValuesByOrders.
bool CalcPlannedCloseValue(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS* options,
                           const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders, double& value,
                           MarginalCalcHandle* calculated = nullptr);

// The planned control values of one client under one rule and one run, remembered by the content of
// the planned orders: a plan asks for the same set of orders more than once (the value of the orders
// planned so far is the value the previous step has just calculated), and every answer costs a host
// calculation. Failed calculations are not remembered. Lives for one client's plan: the host's data
// move between plans.
class PlannedValueMemo {
public:
    PlannedValueMemo(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                     const CLOSING_RUN_SETTINGS& settings);

    // The planned control value (the deficit, or the funds level for a rule up to a target funds
    // level); false when the host's calculation fails. With `calculated`, a host calculation over these
    // orders has just run on that handle and only its answers are read.
    bool Value(const std::vector<CLOSE_ORDER>& orders, double& value, MarginalCalcHandle* calculated = nullptr);
    // The value when it is remembered, without asking the host.
    bool Known(const std::vector<CLOSE_ORDER>& orders, double& value);

    CVantrel_MarginRow& GetRow() const { return m_row; }

private:
    void MakeKey(const std::vector<CLOSE_ORDER>& orders);

    CVantrel_MarginRow& m_row;
    const CLOSE_POS_RULE& m_rule;
    const CLOSE_RUN_OPTIONS& m_options;
    const CLOSING_RUN_SETTINGS& m_settings;
    std::unordered_map<std::string, double> m_values;
    std::string m_key;
};

// The value a rule's target is reached at: the funds level it names (QualClient for a qualified client
// when set, else Reserve) for a rule up to a target funds level, else a deficit of 0 (the reserve is
// already in the deficit).
double GetCloseTarget(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule);

// The smallest quantity of the position (pieces for securities, units for currencies, contracts for
// holdings) whose closing, together with the planned orders, brings the client's planned value from
// `current` to `target`; 0 when the position does not help or cannot be closed; the whole closable
// quantity when even that leaves the client short of the target. Securities are searched in whole
// lots, in pieces only where the whole position is below a lot and goes to the special-lot class (as
// the run's settings have it; they say too whether a holding's contracts in active orders count).
// When the value proves not to move one way with the quantity, the largest quantity known to fall
// short is returned. `memo` may be null (the search then keeps its own). A failed host calculation
// sets `failed` and gives 0: nothing is decided on it.
int64_t CalcQtyByPosition(const PositionRecord& position, double current, double target, CVantrel_MarginRow& row,
                          const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                          const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& plannedOrders,
                          PlannedValueMemo* memo = nullptr, bool* failed = nullptr);
