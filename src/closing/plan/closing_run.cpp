// The closing run: whom it takes, the buy-back of unallowable shorts first, clients closed through
// sub-brokers, and the closing engine's orders of every client in the run's list of planned orders.
#include "closing/plan/closing_run.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "closing/plan/client_closing.h"
#include "closing/plan/short_buyback.h"
#include "framework/host/front_client.h"
#include "model/closing_shared.h"
#include "store/storage_controller.h"
#include "model/margin_row.h"

namespace {

using KeySet = std::set<FIRM_CLIENT_TAG>;

// The client's rules: both start as the dialog's template; false when no usable pair is found.
bool FindRules(const FIRM_CLIENT& client, const CLOSING_RUN_SETTINGS& settings, const CLOSE_POS_RULE* chosen,
               const CLOSE_POS_RULE*& rule, const CLOSE_POS_RULE*& derivativesRule) {
    rule = chosen;
    derivativesRule = chosen;
    return SelectClientRules(client, settings, &rule, &derivativesRule) && rule;
}

// The code at the top of the client's chain of linked codes: the terminal's link followed from the
// client through the codes collected, as far as it stays among them.
std::string TopOfChain(const char* firm, const char* client, const std::set<std::string>& chain) {
    std::string current = client ? client : "";
    std::string top;
    std::set<std::string> seen;
    for (;;) {
        std::string next;
        if (!CFrontClient::GetClientSecondCode(firm, current.c_str(), next) || !chain.count(next) ||
            !seen.insert(next).second) {
            break;
        }
        top = current = next;
    }
    return top;
}

// The orders of a client's planning, valued by the terminal, each with the client's key, appended to
// the dialog's list.
void AppendOrders(const FIRM_CLIENT_TAG& client, const std::vector<CLOSE_ORDER>& orders,
                  const CLOSING_RUN_SETTINGS& settings, std::list<CLOSE_PLANNED_ORDER>& planned) {
    CLIENT_CLOSE_ORDER_LIST entries;
    AddClientOrdersToList(client, orders, settings, entries);
    for (CLIENT_CLOSE_ORDER& entry : entries) planned.push_back(CLOSE_PLANNED_ORDER{entry.Order, client});
}

}  // namespace

CVantrel_ClosingRun::CVantrel_ClosingRun(const CLOSE_RUN_PARAMS& params, const CLOSE_RUN_OPTIONS& options,
                                         const CLOSING_RUN_SETTINGS& settings,
                                         const std::set<FIRM_CLIENT_TAG>& allClients,
                                         const CLOSE_POS_RULE* closeTemplate, ClosingConsentCallback consent)
    : m_params(params),
      m_options(options),
      m_settings(settings),
      m_allClients(allClients),
      m_closeTemplate(closeTemplate),
      m_consent(std::move(consent)) {}

const std::set<FIRM_CLIENT_TAG>& CVantrel_ClosingRun::Candidates() const {
    return m_params.criterion == kCloseByCodes && m_params.selectedClients ? *m_params.selectedClients : m_allClients;
}

bool CVantrel_ClosingRun::PlanShortBuyBacks(CLOSING_RUN_RESULT& result) {
    const CLOSE_RUN_PARAMS& params = m_params;
    const CLOSING_RUN_SETTINGS& settings = m_settings;
    const auto clientTest = [&params, &settings](CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& runOptions,
                                                 const CLOSE_POS_RULE* rule, const CLOSE_POS_RULE* derivativesRule) {
        return IsClientTaken(row, params, runOptions, settings, rule, derivativesRule);
    };
    CLIENT_CLOSE_ORDER_LIST buyBacks;
    m_excluded.clear();
    const bool stop = ::PlanShortBuyBacks(m_consent, Candidates(), m_closeTemplate, clientTest, m_options,
                                          m_settings, result.closingLogClients, m_excluded, buyBacks);
    for (CLIENT_CLOSE_ORDER& entry : buyBacks) {
        result.plannedOrders.push_back(CLOSE_PLANNED_ORDER{
            entry.Order, FIRM_CLIENT_TAG(entry.Client.GetFirmCode(), entry.Client.GetClientCode(), "")});
    }
    return stop;
}

bool CVantrel_ClosingRun::Run(CLOSING_RUN_RESULT& result) {
    if (PlanShortBuyBacks(result)) return false;
    PlanClients(result);
    return true;
}

// What the sub-broker pass finds for the main pass and the sub-brokers' planning.
struct CVantrel_ClosingRun::SubbrokerPass {
    // Clients closed through a taken sub-broker, the sub-brokers between a client and the top of its
    // chain, and clients whose sub-broker is not taken.
    KeySet closedThroughSubbroker, intermediates, subbrokerNotTaken;
    std::map<FIRM_CLIENT_TAG, KeySet> subclientsOf;
    // The main pass's orders of the clients closed through a sub-broker.
    std::map<FIRM_CLIENT_TAG, std::vector<CLOSE_ORDER>> subclientOrders;
};

// Whether a key qualifies: not excluded, with a margin row, rules and the client test.
bool CVantrel_ClosingRun::Qualifies(const FIRM_CLIENT_TAG& key, CVantrel_MarginRow*& row, const CLOSE_POS_RULE*& rule,
                                    const CLOSE_POS_RULE*& derivativesRule) const {
    if (m_excluded.count(key)) return false;
    row = FindClientMarginRow(m_settings.store, key);
    if (!row || !FindRules(*row, m_settings, m_closeTemplate, rule, derivativesRule)) return false;
    return IsClientTaken(*row, m_params, m_options, m_settings, rule, derivativesRule);
}

void CVantrel_ClosingRun::FindSubbrokers(SubbrokerPass& pass) const {
    for (const FIRM_CLIENT_TAG& key : m_allClients) {
        CVantrel_MarginRow* row = nullptr;
        const CLOSE_POS_RULE* rule = nullptr;
        const CLOSE_POS_RULE* derivativesRule = nullptr;
        if (!Qualifies(key, row, rule, derivativesRule)) continue;
        if (row->GetMarketType() != FIRM_CLIENT::kSpotMarket && row->GetMarketType() != FIRM_CLIENT::kBothMarkets) {
            continue;
        }
        std::set<std::string> chain;
        CollectLinkedClientCodes(key.GetFirmCode(), key.GetClientCode(), chain);
        if (chain.empty()) continue;
        std::string top = TopOfChain(key.GetFirmCode(), key.GetClientCode(), chain);
        if (top.empty()) top = *chain.rbegin();
        for (const std::string& code : chain) {
            if (code != top) pass.intermediates.insert(FIRM_CLIENT_TAG(key.GetFirmCode(), code.c_str(), key.GetTag()));
        }
        const FIRM_CLIENT_TAG subbroker(key.GetFirmCode(), top.c_str(), key.GetTag());
        CVantrel_MarginRow* subRow = nullptr;
        const CLOSE_POS_RULE* subRule = nullptr;
        const CLOSE_POS_RULE* subDerivativesRule = nullptr;
        if (!m_allClients.count(subbroker) || !Qualifies(subbroker, subRow, subRule, subDerivativesRule)) {
            pass.subbrokerNotTaken.insert(key);
        } else {
            pass.closedThroughSubbroker.insert(key);
            pass.subclientsOf[subbroker].insert(key);
        }
    }
}

void CVantrel_ClosingRun::PlanMainPass(bool subbrokerMode, SubbrokerPass& pass, CLOSING_RUN_RESULT& result) const {
    for (const FIRM_CLIENT_TAG& key : Candidates()) {
        CVantrel_MarginRow* row = nullptr;
        const CLOSE_POS_RULE* rule = nullptr;
        const CLOSE_POS_RULE* derivativesRule = nullptr;
        if (!Qualifies(key, row, rule, derivativesRule)) continue;
        const bool throughSubbroker = subbrokerMode && pass.closedThroughSubbroker.count(key) != 0;
        if (subbrokerMode && (pass.subbrokerNotTaken.count(key) || pass.subclientsOf.count(key))) continue;
        std::vector<CLOSE_ORDER> orders;
        bool needed = false;
        const bool reached = CalcClientCloseOrders(*row, throughSubbroker, *rule, derivativesRule, m_options,
                                                   m_settings, {}, orders, needed);
        if (throughSubbroker && !orders.empty()) pass.subclientOrders[key] = orders;
        if (needed) result.closingLogClients.insert(key);
        AppendOrders(key, orders, m_settings, result.plannedOrders);
        if (!reached && !orders.empty()) {
            result.orderCountByClient.emplace(key.GetClientCode(), static_cast<int>(orders.size()));
        }
    }
}

void CVantrel_ClosingRun::PlanSubbrokers(const SubbrokerPass& pass, CLOSING_RUN_RESULT& result) const {
    for (const auto& [subbroker, subclients] : pass.subclientsOf) {
        if (!m_allClients.count(subbroker)) continue;
        CVantrel_MarginRow* row = nullptr;
        const CLOSE_POS_RULE* rule = nullptr;
        const CLOSE_POS_RULE* derivativesRule = nullptr;
        if (!Qualifies(subbroker, row, rule, derivativesRule)) continue;
        std::vector<CLOSE_ORDER> earlier;
        for (const FIRM_CLIENT_TAG& subclient : subclients) {
            auto found = pass.subclientOrders.find(subclient);
            if (found != pass.subclientOrders.end()) {
                earlier.insert(earlier.end(), found->second.begin(), found->second.end());
            }
        }
        std::vector<CLOSE_ORDER> orders;
        bool needed = false;
        // The clients closed through this sub-broker stay in its positions: only the intermediate
        // sub-brokers are left out.
        const bool reached =
            CalcSubbrokerCloseOrders(*row, pass.intermediates, subclients, *rule, m_options, m_settings, earlier, orders,
                                     needed);
        if (!reached && !orders.empty()) {
            result.orderCountByClient.emplace(subbroker.GetClientCode(), static_cast<int>(orders.size()));
        }
        if (needed) result.closingLogClients.insert(subbroker);
        AppendOrders(subbroker, orders, m_settings, result.plannedOrders);
    }
}

void CVantrel_ClosingRun::PlanClients(CLOSING_RUN_RESULT& result) {
    const bool subbrokerMode = m_settings.closeSubbrokerViaSubclients;
    SubbrokerPass pass;
    // 5. Sub-broker pass.
    if (subbrokerMode) FindSubbrokers(pass);

    // 6. Clients whose sub-broker is not taken.
    if (!pass.subbrokerNotTaken.empty()) {
        const ClosingConsent answer = m_consent ? m_consent(ClosingQuestion::kSubbrokersNotTaken, pass.subbrokerNotTaken)
                                                : ClosingConsent::kCancel;
        if (answer == ClosingConsent::kCancel) return;
        if (answer == ClosingConsent::kYes) pass.subbrokerNotTaken.clear();
    }

    // 7. Main pass.
    PlanMainPass(subbrokerMode, pass, result);

    // 8. Sub-brokers closed through their sub-clients.
    if (subbrokerMode) PlanSubbrokers(pass, result);
}
