// A manual closing run: whom it takes, the buy-back of unallowable shorts first, clients closed through
// their sub-brokers, and the closing engine's orders of every client. The run shows no window: it asks
// the user through a callback, so that the close-positions dialog and a test drive it alike.
#pragma once

#include <list>
#include <map>
#include <set>
#include <string>

#include "closing/plan/client_choice.h"
#include "closing/plan/run_questions.h"
#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "records/client_keys.h"

// The run's criteria (CLOSE_RUN_PARAMS::criterion).
constexpr int kCloseByCodes = 0;
constexpr int kCloseByFundsLevel = 1;
constexpr int kCloseByMarginLevel = 2;
constexpr int kCloseByDerivatives = 3;

// What a run planned.
struct CLOSING_RUN_RESULT {
    std::list<CLOSE_PLANNED_ORDER> plannedOrders;
    // Clients whose closing is logged: those with unallowable shorts and those whose planning found
    // the closing needed.
    std::set<FIRM_CLIENT_TAG> closingLogClients;
    // The count of planned orders of each client whose target was not reached.
    std::map<std::string, int> orderCountByClient;
};

class CVantrel_ClosingRun {
public:
    // `allClients`: every client the run may look at (the sub-brokers too); with the criterion "codes"
    // the run takes the selected clients of `params`, else all. `closeTemplate`: the chosen rule, or
    // null for each client's own rules.
    CVantrel_ClosingRun(const CLOSE_RUN_PARAMS& params, const CLOSE_RUN_OPTIONS& options,
                        const CLOSING_RUN_SETTINGS& settings, const std::set<FIRM_CLIENT_TAG>& allClients,
                        const CLOSE_POS_RULE* closeTemplate, ClosingConsentCallback consent);

    // The buy-back step: true when the run stops there (the buy-back orders, if any, are in the
    // result); false when the planning goes on (PlanClients).
    bool PlanShortBuyBacks(CLOSING_RUN_RESULT& result);
    // The sub-broker pass, its question, the main pass and the sub-brokers' planning.
    void PlanClients(CLOSING_RUN_RESULT& result);
    // Both steps; false when the run stopped after the buy-back step.
    bool Run(CLOSING_RUN_RESULT& result);

private:
    struct SubbrokerPass;

    const std::set<FIRM_CLIENT_TAG>& Candidates() const;
    bool Qualifies(const FIRM_CLIENT_TAG& key, CVantrel_MarginRow*& row, const CLOSE_POS_RULE*& rule,
                   const CLOSE_POS_RULE*& derivativesRule) const;
    // The sub-broker pass: whom each client of the run is closed through.
    void FindSubbrokers(SubbrokerPass& pass) const;
    // Every candidate's own planning, keeping the orders of those closed through a sub-broker.
    void PlanMainPass(bool subbrokerMode, SubbrokerPass& pass, CLOSING_RUN_RESULT& result) const;
    // The sub-brokers closed through their sub-clients, after the sub-clients' orders.
    void PlanSubbrokers(const SubbrokerPass& pass, CLOSING_RUN_RESULT& result) const;

    const CLOSE_RUN_PARAMS& m_params;
    const CLOSE_RUN_OPTIONS& m_options;
    CLOSING_RUN_SETTINGS m_settings;
    const std::set<FIRM_CLIENT_TAG>& m_allClients;
    const CLOSE_POS_RULE* m_closeTemplate;
    ClosingConsentCallback m_consent;
    // The clients the buy-back step leaves out.
    std::set<FIRM_CLIENT_TAG> m_excluded;
};
