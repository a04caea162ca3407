/*
 * Carries out a planned closing run: on request it kills the clients' active orders that conflict
 * with the planned ones, then sends a closing order at once, stages it behind the kills, or gives
 * it up. ExecuteClosingOrders drives this: CollectActiveOrders files the rows of three host tables
 * by owning client, and CollectOrderCancels takes the conflicting ones out of those maps and kills
 * them. Orders waiting for kills leave through the ports as one close request. The maps are used
 * up as the plan is walked, so another pass needs a new collection.
 */
#include "closing/orders/close_sending.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include <sstream>
#include <unordered_map>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "framework/host/text_utils.h"
#include "model/fx_instruments.h"
#include "model/order_forms.h"
#include "resources/resource.h"

namespace {

constexpr size_t kReportSize = 513;
constexpr size_t kCurrencyLength = 4;

void CloseSendingShowClosingMessage(const std::string& text, int kind) {
    PostNotice(text.c_str(), kind, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(),
               false);
}


// The firm's client that owns the order: the host's answer for its client-side code, else the row's own
// client code. Rows of one client-side code share an owner: the host is asked once per code in a run.
class OrderOwners {
public:
    const FIRM_CLIENT& Find(const char* firmCode, const char* clientSideCode, const char* clientCode) {
        // Reads at most kCodeSize characters, so a code without a terminating zero is not followed
        // past that size.
        const size_t firmLength = strnlen(firmCode, kCodeSize);
        const size_t sideLength = strnlen(clientSideCode, kCodeSize);
        const size_t ownLength = strnlen(clientCode, kCodeSize);
        m_key.assign(firmCode, firmLength);
        // The line breaks keep "AB" + "C" apart from "A" + "BC". The row's own client code belongs
        // to the key because the result falls back to it when the host names no owner.
        m_key.append(1, '\n').append(clientSideCode, sideLength).append(1, '\n').append(clientCode, ownLength);
        auto found = m_keys.find(m_key);
        if (found != m_keys.end()) return found->second;
        const std::string firm(firmCode, firmLength);
        char owner[kCodeSize] = {};
        CFrontClient::GetClientCodeOfOrder(firm.c_str(), std::string(clientSideCode, sideLength).c_str(), owner,
                                           sizeof owner);
        owner[sizeof owner - 1] = 0;
        const std::string code = owner[0] ? std::string(owner) : std::string(clientCode, ownLength);
        // The returned reference stays good while later rows are added: an unordered_map may
        // rehash, but its elements do not move.
        return m_keys.emplace(m_key, FIRM_CLIENT(firm.c_str(), code.c_str())).first->second;
    }

private:
    std::string m_key;
    std::unordered_map<std::string, FIRM_CLIENT> m_keys;
};

void CopyCurrency(char (&target)[5], const std::string& code);
bool IsCurrencyKind(int kind);

// What a cancel record needs of its security, read from the host once per security in a run.
class SecurityKinds {
public:
    void Fill(CLOSE_PENDING_CANCEL& item) {
        auto found = m_kinds.find(item.SecIndex);
        if (found == m_kinds.end()) {
            // A security that fails to load is cached too, with the values the constructor gave
            // it, so its other rows in this run do not ask the host again.
            CLOSE_PENDING_CANCEL looked(item.TableId, item.OrderKey, item.SecIndex, item.OrderNumber);
            SEC_INFO security;
            if (security.Load(item.SecIndex, false)) {
                looked.SecKind = static_cast<int16_t>(security.type);
                if (IsCurrencyKind(looked.SecKind)) {
                    CopyCurrency(looked.Currency1, GetFxBaseCurrency(item.SecIndex, security));
                    CopyCurrency(looked.Currency2, GetFxQuoteCurrency(item.SecIndex, security));
                } else {
                    memcpy(looked.SecCode, security.code, sizeof looked.SecCode - 1);
                }
            }
            found = m_kinds.emplace(item.SecIndex, looked).first;
        }
        // Copies just what depends on the security. The cached record also holds the table, key
        // and number of the first row met with it, and these must not reach other orders.
        item.SecKind = found->second.SecKind;
        memcpy(item.SecCode, found->second.SecCode, sizeof item.SecCode);
        memcpy(item.Currency1, found->second.Currency1, sizeof item.Currency1);
        memcpy(item.Currency2, found->second.Currency2, sizeof item.Currency2);
    }

private:
    std::map<int32_t, CLOSE_PENDING_CANCEL> m_kinds;
};

template <typename Row>
void FileActive(CLOSE_ACTIVE_ORDERS& orders, int32_t tableId, const Row& row, OrderOwners& owners, SecurityKinds& kinds) {
    if (!(row.flags & kOrderActive)) return;
    auto& list = orders[owners.Find(row.firmCode, row.clientSideCode, row.clientCode)];
    // The record is built in the list first and filled there, so the cached kind and codes land in
    // the stored copy.
    list.emplace_back(tableId, row.key, row.secIndex, static_cast<int64_t>(row.orderNumber));
    kinds.Fill(list.back());
}

// Cuts the code to four characters and ends it with a zero: "USD" takes three bytes and puts the
// zero at index 3, while a six-letter code keeps its first four letters.
void CopyCurrency(char (&target)[5], const std::string& code) {
    const size_t length = code.size() < kCurrencyLength ? code.size() : kCurrencyLength;
    memcpy(target, code.data(), length);
    target[length] = 0;
}

// Orders of these two kinds are compared by currency and others by security code. Fill and
// InTheWay both ask here, so the fields that one sets are the ones the other reads.
bool IsCurrencyKind(int kind) { return kind == 6 || kind == 7; }

// An empty code names no currency: two unknown currencies are not the same one.
bool SameKnownCurrency(const char* a, const std::string& b) { return a[0] && !b.empty() && SameCurrencyCode(a, b.c_str()); }

// The account stands in when the client code is empty. ExecuteClosingOrders looks up orderCounts
// by this text, so the counts must be filed under the same form.
std::string OrderCode(const CLOSE_ORDER& order) { return order.ClientCode[0] ? order.ClientCode : order.Account; }

std::string KillText(const CLOSE_PENDING_CANCEL& item) {
    return FormatResText(IDS_CLOSE_KILL_OF_ORDER, std::to_string(static_cast<unsigned long long>(item.OrderNumber)).c_str(),
                item.TableId);
}

}  // namespace

// Adds to the maps without clearing them. One pair of caches serves the three tables, so an owner
// or security met among the orders is not looked up again for the stop orders or negotiated deals.
// A row that cannot be read is skipped.
void CollectActiveOrders(CLOSE_ACTIVE_ORDERS& orders, CLOSE_ACTIVE_ORDERS& stopOrders, CLOSE_ACTIVE_ORDERS& negDealOrders) {
    OrderOwners owners;
    SecurityKinds kinds;
    HOST_ORDER_ROW order;
    for (int i = 0, count = CFrontClient::GetTableRowCount(8); i < count; ++i) {
        if (CFrontClient::GetOrderRow8(i, &order)) FileActive(orders, kOrdersTable, order, owners, kinds);
    }
    HOST_STOP_ORDER_ROW stop;
    for (int i = 0, count = CFrontClient::GetTableRowCount(16); i < count; ++i) {
        if (CFrontClient::GetTableRow(16, sizeof stop, i, &stop)) FileActive(stopOrders, kStopOrdersTable, stop, owners, kinds);
    }
    HOST_NEG_DEAL_ORDER_ROW deal;
    for (int i = 0, count = CFrontClient::GetTableRowCount(18); i < count; ++i) {
        if (CFrontClient::GetOrderRow18(i, &deal)) FileActive(negDealOrders, kNegDealOrdersTable, deal, owners, kinds);
    }
}

namespace {

// The closing order's two currencies, read once for all the active orders it is compared with.
struct OrderCurrencies {
    bool read = false;
    std::string base, quote;
    void Read(const CLOSE_ORDER& order) {
        if (read) return;
        // Set before the load, so a failed one is not repeated for the next active order; both
        // currencies then stay empty and match nothing.
        read = true;
        SEC_INFO security;
        if (!security.Load(order.SecIndex, false)) return;
        base = GetFxBaseCurrency(order.SecIndex, security);
        quote = GetFxQuoteCurrency(order.SecIndex, security);
    }
};

// Decides whether an active order conflicts with the closing order. In the currency market one
// shared currency is enough: closing EUR/USD conflicts with an active USD/JPY order but not with
// GBP/JPY. In the stock and derivatives markets the security codes must be equal, and an order of
// a currency kind never conflicts. For another market code nothing is in the way.
bool InTheWay(const CLOSE_ORDER& order, CLOSE_PENDING_CANCEL& active, OrderCurrencies& currencies) {
    // Kind 0 is taken as not looked up yet, so the record is filled before its kind is tested;
    // this is why `active` is not const.
    if (active.SecKind == 0) SecurityKinds().Fill(active);
    switch (order.MarketCode) {
        case kCloseMarketFx: {
            if (!IsCurrencyKind(active.SecKind)) return false;
            currencies.Read(order);
            for (const char* code : {active.Currency1, active.Currency2}) {
                if (SameKnownCurrency(code, currencies.base) || SameKnownCurrency(code, currencies.quote)) return true;
            }
            return false;
        }
        case kCloseMarketStock:
        case kCloseMarketDerivatives:
            return !IsCurrencyKind(active.SecKind) && strcmp(active.SecCode, order.SecCode) == 0;
        default: return false;
    }
}

}  // namespace

// For checking a single pair: the closing order's currencies are read anew on each currency-market
// call that needs them, while TakeOrdersInTheWay keeps them for a whole list.
bool IsActiveOrderInTheWay(const CLOSE_ORDER& order, CLOSE_PENDING_CANCEL& active) {
    OrderCurrencies currencies;
    return InTheWay(order, active, currencies);
}

namespace {

// The active orders of the planned order's client that stand in its way, taken out of the map: each is
// handled once per execution, sent or not.
std::list<CLOSE_PENDING_CANCEL> TakeOrdersInTheWay(const CLOSE_PLANNED_ORDER& planned, CLOSE_ACTIVE_ORDERS& active) {
    std::list<CLOSE_PENDING_CANCEL> taken;
    auto found = active.find(planned.client);
    if (found == active.end()) return taken;
    auto& list = found->second;
    OrderCurrencies currencies;
    for (auto item = list.begin(); item != list.end();) {
        // Must be fetched before the splice: the node then belongs to `taken`, and stepping on
        // from it would walk that list and never meet list.end().
        auto next = std::next(item);
        if (InTheWay(planned.order, *item, currencies)) taken.splice(taken.end(), list, item);
        item = next;
    }
    return taken;
}

}  // namespace

// Kills the active orders of one table that conflict with one planned order. They leave the map
// whether or not the kill goes out, so a second planned order on the same security does not kill
// them again. Kills that went out are staged under the client, failed ones are described in
// `failedKills` when it is given, and the result is 0 either way.
int CollectOrderCancels(const CLOSE_PLANNED_ORDER& planned, CLOSE_ACTIVE_ORDERS& active, const CLOSE_KILL_KIND& kind,
                        bool offlineMode, CLOSE_REQUEST_CLIENTS& staged, CLOSE_FAILED_KILLS* failedKills) {
    for (CLOSE_PENDING_CANCEL& item : TakeOrdersInTheWay(planned, active)) {
        std::string error;
        int requestId = -1;
        if (KillOrder(item.SecIndex, static_cast<uint64_t>(item.OrderNumber), kind.FormFlags, kind.Extra != 0,
                      offlineMode, &requestId, error)) {
            // TakeReply passes the host's answer on by request id, so the id has to be in the
            // record before it is copied into the staged list.
            item.RequestId = requestId;
            staged[static_cast<const FIRM_CLIENT&>(planned.client)].Pending.push_back(item);
        } else {
            if (!error.empty()) CloseSendingShowClosingMessage(error, kNoticeError);
            LogWrite(2, "CollectOrderCancels", __LINE__, "kill of order %llu (table %d) not sent: %s",
                     static_cast<unsigned long long>(item.OrderNumber), item.TableId, error.c_str());
            if (failedKills) (*failedKills)[static_cast<const FIRM_CLIENT&>(planned.client)].push_back(KillText(item));
        }
    }
    return 0;
}

// Sends no kills; it reads the tables afresh and counts what a run would try to cancel. Taking the
// orders out of the maps keeps the count free of duplicates: two planned orders blocked by the
// same active order give 1, not 2.
size_t CountOrdersInTheWay(const std::list<CLOSE_PLANNED_ORDER>& planned) {
    CLOSE_ACTIVE_ORDERS tables[3];
    CollectActiveOrders(tables[0], tables[1], tables[2]);
    size_t count = 0;
    for (const CLOSE_PLANNED_ORDER& entry : planned) {
        for (CLOSE_ACTIVE_ORDERS& active : tables) count += TakeOrdersInTheWay(entry, active).size();
    }
    return count;
}

std::string FormatClosingReport(uint64_t sent, uint64_t waiting, uint64_t rejected) {
    char report[kReportSize];
    snprintf(report, sizeof report, LoadResString(IDS_CLOSING_ORDERS_SENT).c_str(), static_cast<unsigned long long>(sent));
    // With nothing waiting or rejected the report is just the sent text. Otherwise the non-zero
    // counts follow in brackets, with a comma between them if there are two: 5 sent, 2 waiting, 0
    // rejected gives the sent text and one bracketed entry.
    if (waiting || rejected) {
        // strncat writes its terminating zero beyond the given count, hence the 1 taken off; a
        // text that is too long is cut at the end of the buffer.
        strncat(report, " [", sizeof report - strlen(report) - 1);
        if (waiting)
            AppendFormat(report, sizeof report, LoadResString(IDS_CLOSING_WAITING_FOR_CANCEL).c_str(),
                         static_cast<unsigned long long>(waiting));
        if (waiting && rejected) strncat(report, ", ", sizeof report - strlen(report) - 1);
        if (rejected)
            AppendFormat(report, sizeof report, LoadResString(IDS_CLOSING_REJECTED).c_str(),
                         static_cast<unsigned long long>(rejected));
        strncat(report, "]", sizeof report - strlen(report) - 1);
    }
    return report;
}

// Returns false just for an empty plan; a run in which no order got through still returns true and
// tells so in `result`. Lowers `orderCounts` for the orders given up.
bool ExecuteClosingOrders(const std::list<CLOSE_PLANNED_ORDER>& planned, bool cancelActiveOrders,
                          const std::string& comment, bool offlineMode, CLOSE_ORDER_COUNTS& orderCounts,
                          const CLOSING_PORTS& ports, CLOSE_EXECUTION& result) {
    // Reset before the test for an empty plan, so the caller never keeps the figures of an earlier
    // run.
    result = CLOSE_EXECUTION();
    if (planned.empty()) return false;
    CLOSE_REQUEST_CLIENTS staged;
    CLOSE_FAILED_KILLS failedKills;
    if (cancelActiveOrders) {
        CLOSE_ACTIVE_ORDERS orders, stopOrders, negDealOrders;
        CollectActiveOrders(orders, stopOrders, negDealOrders);
        // The kills for the whole plan come before the first closing order is sent. A kill that
        // fails for a client's last planned order therefore still holds back its first one.
        for (const CLOSE_PLANNED_ORDER& entry : planned) {
            CollectOrderCancels(entry, orders, kKillOrder, offlineMode, staged, &failedKills);
            CollectOrderCancels(entry, stopOrders, kKillStopOrder, offlineMode, staged, &failedKills);
            CollectOrderCancels(entry, negDealOrders, kKillNegDealOrder, offlineMode, staged, &failedKills);
        }
    }
    // An order that is not sent and never will be: its client is named among the failed and counts one
    // order less that did not close in full.
    auto fail = [&](const CLOSE_ORDER& order) {
        const std::string code = OrderCode(order);
        result.FailedCodes.push_back(code);
        auto count = orderCounts.find(code);
        // The test for a positive count keeps it from going below zero when more orders of a code
        // fail than were counted.
        if (count != orderCounts.end() && count->second > 0) --count->second;
    };
    std::set<std::string> reportedClasses;
    std::map<FIRM_CLIENT, std::vector<CLOSE_ORDER>> held;
    for (const CLOSE_PLANNED_ORDER& entry : planned) {
        // The order a failed kill left active could fill beside the closing orders meant to replace it.
        if (failedKills.count(entry.client)) {
            // Kept for the notice below; the order itself is already given up.
            held[static_cast<const FIRM_CLIENT&>(entry.client)].push_back(entry.order);
            fail(entry.order);
            continue;
        }
        // Staging goes by client, not by security: once one kill of a client is out, its orders on
        // other securities wait too. The failed kills are tested first because a client can have
        // both kinds.
        auto stage = staged.find(entry.client);
        if (stage != staged.end()) {
            stage->second.Orders.push_back(entry.order);
            continue;
        }
        SEC_INFO security;
        // Just the outcome of the load counts here: an order whose security the host cannot supply
        // is given up before sending is tried.
        if (!security.Load(entry.order.SecIndex, false)) {
            fail(entry.order);
            continue;
        }
        int requestId = -1;
        std::ostringstream errors;
        if (SendCloseOrder(entry.order, comment, reportedClasses, &requestId, errors)) {
            result.SentRequests[requestId] = OrderCode(entry.order);
            ++result.Sent;
            continue;
        }
        fail(entry.order);
        const std::string text = errors.str();
        // The text is empty when the order's class was already reported as having no form, so that
        // notice is not repeated for each order.
        if (!text.empty()) CloseSendingShowClosingMessage(text, kNoticeError);
        // Under the name of the dialog's command that sends the orders.
        LogWrite(2, "CVantrel_ClosePosDlg::Execute", __LINE__, "err %s", text.c_str());
    }
    // Has to run before the waiting orders are counted and handed over. The staged entry of such a
    // client holds kills but no orders, since the loop above turned its orders away before
    // staging, so erasing it loses none.
    for (const auto& client : held) {
        // Kills of this client that did go out are answered all the same; nothing waits for them.
        staged.erase(client.first);
        std::string kills;
        for (const std::string& kill : failedKills[client.first]) kills += (kills.empty() ? "" : ", ") + kill;
        const std::string text = FormatResText(IDS_CLOSE_KILL_NOT_SENT, client.first.GetClientCode(), kills.c_str(),
                                      DescribeCloseOrders(client.second).c_str());
        LogWrite(2, "ExecuteClosingOrders", __LINE__, "%s", text.c_str());
        CloseSendingShowClosingMessage(text, kNoticeError);
    }
    for (auto& client : staged) {
        result.Waiting += client.second.Orders.size();
        client.second.Comment = comment;
    }
    // One request takes the waiting clients together. The reported classes go with it, so a class
    // already named in this run need not be reported again when the held orders are sent.
    if (!staged.empty()) result.CloseRequestId = ports.AddCloseRequest(staged, reportedClasses);
    const uint64_t total = planned.size();
    // Each planned order ended as sent, staged or failed, so the remainder is the failed ones and
    // cannot drop below zero: 10 planned, 6 sent and 3 waiting leave 1 rejected, which turns the
    // notice into a warning.
    result.Rejected = total - result.Sent - result.Waiting;
    result.Report = FormatClosingReport(result.Sent, result.Waiting, result.Rejected);
    result.ReportKind = result.Rejected ? kNoticeWarning : kNoticeInformation;
    CloseSendingShowClosingMessage(result.Report, result.ReportKind);
    return true;
}
