// The close-positions dialog's calculation: whom the run takes, the buy-back of unallowable shorts
// first, clients closed through their sub-brokers, and the closing engine's orders of every client
// in the dialog's list of planned orders.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "closing/client_closing.h"
#include "closing/instrument_lookups.h"
#include "closing/short_buyback.h"
#include "closing/ui/close_client_test.h"
#include "closing/ui/close_pos_dlg.h"
#include "closing/ui/closing_shared.h"
#include "core/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/ui/dialog_controls.h"
#include "model/margin_row.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

using KeySet = std::set<FIRM_CLIENT_TAG>;

constexpr int kFxClosingSlot = 2;
constexpr size_t kQuestionCodes = 10;

// The client's rules: both start as the dialog's template; false when no usable pair is found.
bool FindRules(const FIRM_CLIENT& client, const CLOSE_POS_RULE* chosen, const CLOSE_POS_RULE*& rule,
               const CLOSE_POS_RULE*& derivativesRule) {
    rule = chosen;
    derivativesRule = chosen;
    return SelectClientRules(client, &rule, &derivativesRule) && rule;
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
                  std::list<CLOSE_PLANNED_ORDER>& planned) {
    CLIENT_CLOSE_ORDER_LIST entries;
    AddClientOrdersToList(client, orders, entries);
    for (CLIENT_CLOSE_ORDER& entry : entries) planned.push_back(CLOSE_PLANNED_ORDER{entry.Order, client});
}

}  // namespace

void CVantrel_ClosePosDlg::Calculate() {
    // 1. Trade accounts of the FX closing class.
    std::set<std::string> fxAccounts;
    if (CVantrel_Settings::GetCloseCurrencyPositions()) {
        CollectFxTradeAccounts(CVantrel_Settings::GetMarketClassCode(kFxClosingSlot), fxAccounts);
    }
    // 2. Run parameters and options.
    CLOSE_RUN_PARAMS params;
    params.criterion = GetCloseCriterion();
    params.selectedClients = &selectedClients;
    params.filters = filters;
    auto bound = [this](int id) { return IsEmptyItem(id) ? kNotSetValue : GetItemDouble(id); };
    switch (params.criterion) {
        case kCloseByFundsLevel:
            params.lowerBound = bound(IDC_CP_FUNDS_FROM);
            params.upperBound = bound(IDC_CP_FUNDS_TO);
            break;
        case kCloseByMarginLevel:
            params.lowerBound = bound(IDC_CP_MARGIN_FROM);
            params.upperBound = bound(IDC_CP_MARGIN_TO);
            break;
        case kCloseByDerivatives: {
            params.lowerBound = bound(IDC_CP_PARAM_FROM);
            params.upperBound = bound(IDC_CP_PARAM_TO);
            HWND combo = GetItem(IDC_CP_FUT_PARAM);
            params.riskParam = SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0 ? ComboGetSelectedInt(combo) : 0;
            break;
        }
        default: break;
    }
    const std::set<std::string> flagged = CollectFlaggedClassSecurityCodes();
    closingLogClients.clear();
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = IsChecked(IDC_CP_STOCK);
    options.FxMarket = IsChecked(IDC_CP_FX);
    options.DerivativesMarket = IsChecked(IDC_CP_DERIVATIVES);
    options.CloseLongByNonMargin = IsChecked(IDC_CP_CLOSE_LONG_NON_MARGIN);
    options.CloseOnlyByNonMargin = IsChecked(IDC_CP_ONLY_NON_MARGIN);
    options.CloseLongWithFx = IsChecked(IDC_CP_CLOSE_LONG_WITH_FX);
    options.CloseIfNoCounterOrders = IsChecked(IDC_CP_NO_COUNTER_ORDERS);
    options.CancelActiveOrders = IsChecked(IDC_CP_CANCEL_ORDERS);
    options.FxAccounts = &fxAccounts;
    options.Instruments = &flagged;

    // 3. Candidates.
    const KeySet& candidates = params.criterion == kCloseByCodes ? selectedClients : allClients;

    // 4. Unallowable shorts first.
    KeySet excluded;
    const auto clientTest = [&params](CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& runOptions,
                                      const CLOSE_POS_RULE* rule, const CLOSE_POS_RULE* derivativesRule) {
        return IsClientTaken(row, params, runOptions, rule, derivativesRule);
    };
    CLIENT_CLOSE_ORDER_LIST buyBacks;
    const bool stop = PlanShortBuyBacks(GetDialog(), candidates, closeTemplate, clientTest, options,
                                        closingLogClients, excluded, buyBacks);
    for (CLIENT_CLOSE_ORDER& entry : buyBacks) {
        plannedOrders.push_back(CLOSE_PLANNED_ORDER{
            entry.Order, FIRM_CLIENT_TAG(entry.Client.GetFirmCode(), entry.Client.GetClientCode(), "")});
    }
    if (stop) return;
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CalculateClients(candidates, excluded, params, options);
    SetCursor(cursor);
    InvalidateRect(GetDialog(), nullptr, TRUE);
}

// Steps 5 to 8: the sub-broker pass, its question, the main pass and the sub-brokers' planning.
void CVantrel_ClosePosDlg::CalculateClients(const std::set<FIRM_CLIENT_TAG>& candidates,
                                            const std::set<FIRM_CLIENT_TAG>& excluded, const CLOSE_RUN_PARAMS& params,
                                            const CLOSE_RUN_OPTIONS& options) {
    const bool subbrokerMode = CVantrel_Settings::GetCloseSubbrokerViaSubclients();
    KeySet closedThroughSubbroker, intermediates, subbrokerNotTaken;
    std::map<FIRM_CLIENT_TAG, KeySet> subclientsOf;
    std::map<FIRM_CLIENT_TAG, std::vector<CLOSE_ORDER>> subclientOrders;

    // Whether a key qualifies: not excluded, with a margin row, rules and the client test.
    auto qualifies = [&](const FIRM_CLIENT_TAG& key, CVantrel_MarginRow*& row, const CLOSE_POS_RULE*& rule,
                         const CLOSE_POS_RULE*& derivativesRule) {
        if (excluded.count(key)) return false;
        row = FindClientMarginRow(key);
        if (!row || !FindRules(*row, closeTemplate, rule, derivativesRule)) return false;
        return IsClientTaken(*row, params, options, rule, derivativesRule);
    };

    // 5. Sub-broker pass.
    if (subbrokerMode) {
        for (const FIRM_CLIENT_TAG& key : allClients) {
            CVantrel_MarginRow* row = nullptr;
            const CLOSE_POS_RULE* rule = nullptr;
            const CLOSE_POS_RULE* derivativesRule = nullptr;
            if (!qualifies(key, row, rule, derivativesRule)) continue;
            if (row->GetMarketType() != FIRM_CLIENT::kSpotMarket && row->GetMarketType() != FIRM_CLIENT::kBothMarkets) {
                continue;
            }
            std::set<std::string> chain;
            CollectLinkedClientCodes(key.GetFirmCode(), key.GetClientCode(), chain);
            if (chain.empty()) continue;
            std::string top = TopOfChain(key.GetFirmCode(), key.GetClientCode(), chain);
            if (top.empty()) top = *chain.rbegin();
            for (const std::string& code : chain) {
                if (code != top) intermediates.insert(FIRM_CLIENT_TAG(key.GetFirmCode(), code.c_str(), key.GetTag()));
            }
            const FIRM_CLIENT_TAG subbroker(key.GetFirmCode(), top.c_str(), key.GetTag());
            CVantrel_MarginRow* subRow = nullptr;
            const CLOSE_POS_RULE* subRule = nullptr;
            const CLOSE_POS_RULE* subDerivativesRule = nullptr;
            if (!allClients.count(subbroker) || !qualifies(subbroker, subRow, subRule, subDerivativesRule)) {
                subbrokerNotTaken.insert(key);
            } else {
                closedThroughSubbroker.insert(key);
                subclientsOf[subbroker].insert(key);
            }
        }
    }

    // 6. Clients whose sub-broker is not taken.
    if (!subbrokerNotTaken.empty()) {
        char codes[1024] = {};
        JoinQuotedCodes(subbrokerNotTaken, kQuestionCodes, codes, sizeof codes);
        char text[2048] = {};
        snprintf(text, sizeof text, LoadResString(IDS_CP_SUBBROKERS_NOT_SELECTED).c_str(), codes);
        const int answer = HostMessageBox(GetDialog(), text, LoadResString(IDS_ATTENTION).c_str(),
                                          MB_ICONWARNING | MB_YESNOCANCEL);
        if (answer == IDCANCEL) return;
        if (answer == IDYES) subbrokerNotTaken.clear();
    }

    // 7. Main pass.
    for (const FIRM_CLIENT_TAG& key : candidates) {
        CVantrel_MarginRow* row = nullptr;
        const CLOSE_POS_RULE* rule = nullptr;
        const CLOSE_POS_RULE* derivativesRule = nullptr;
        if (!qualifies(key, row, rule, derivativesRule)) continue;
        const bool throughSubbroker = subbrokerMode && closedThroughSubbroker.count(key) != 0;
        if (subbrokerMode && (subbrokerNotTaken.count(key) || subclientsOf.count(key))) continue;
        std::vector<CLOSE_ORDER> orders;
        bool needed = false;
        const bool reached = CalcClientCloseOrders(*row, throughSubbroker, *rule, derivativesRule, options, {}, orders,
                                                   needed);
        if (throughSubbroker && !orders.empty()) subclientOrders[key] = orders;
        if (needed) closingLogClients.insert(key);
        AppendOrders(key, orders, plannedOrders);
        if (!reached && !orders.empty()) orderCountByClient.emplace(key.GetClientCode(), static_cast<int>(orders.size()));
    }

    // 8. Sub-brokers closed through their sub-clients.
    if (!subbrokerMode) return;
    for (const auto& [subbroker, subclients] : subclientsOf) {
        if (!allClients.count(subbroker)) continue;
        CVantrel_MarginRow* row = nullptr;
        const CLOSE_POS_RULE* rule = nullptr;
        const CLOSE_POS_RULE* derivativesRule = nullptr;
        if (!qualifies(subbroker, row, rule, derivativesRule)) continue;
        std::vector<CLOSE_ORDER> earlier;
        for (const FIRM_CLIENT_TAG& subclient : subclients) {
            auto found = subclientOrders.find(subclient);
            if (found != subclientOrders.end()) earlier.insert(earlier.end(), found->second.begin(), found->second.end());
        }
        std::vector<CLOSE_ORDER> orders;
        bool needed = false;
        // The clients closed through this sub-broker stay in its positions: only the intermediate
        // sub-brokers are left out.
        const bool reached =
            CalcSubbrokerCloseOrders(*row, intermediates, subclients, *rule, options, earlier, orders, needed);
        if (!reached && !orders.empty()) {
            orderCountByClient.emplace(subbroker.GetClientCode(), static_cast<int>(orders.size()));
        }
        if (needed) closingLogClients.insert(subbroker);
        AppendOrders(subbroker, orders, plannedOrders);
    }
}
