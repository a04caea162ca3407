// Closing orders sent to the host as transactions: at once, or held for a client until the host has
// confirmed the cancellation of each of its active orders that the closing run asked to cancel.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/position_record.h"
#include "framework/host/host_rows.h"
#include "records/client_keys.h"

// Sends one order with the class's transaction form, the comment (the closing run's) beside the client
// code. On failure a text goes into `errors`, except for a class without a form that was already
// reported (once per class of `reportedClasses`).
bool SendCloseOrder(const CLOSE_ORDER& order, const std::string& comment, std::set<std::string>& reportedClasses,
                    int* requestId, std::ostringstream& errors);
// Sends the orders in order, shows and logs each failure, and fires event 1017 per order.
void SendCloseOrders(int32_t requestId, const std::vector<CLOSE_ORDER>& orders, const std::string& comment,
                     std::set<std::string>& reportedClasses);

struct CLOSE_REQUEST_CLIENT {
    std::list<CLOSE_PENDING_CANCEL> Pending;
    std::vector<CLOSE_ORDER> Orders;
    // The comment the orders go out with: the one of the run that planned them, whatever is saved while
    // they wait.
    std::string Comment;
};
using CLOSE_REQUEST_CLIENTS = std::map<FIRM_CLIENT, CLOSE_REQUEST_CLIENT>;

class CVantrel_CloseRequest {
public:
    CVantrel_CloseRequest(const CLOSE_REQUEST_CLIENTS& clients, const std::set<std::string>& reportedClasses);
    // Reports the clients whose orders were never sent before it goes.
    ~CVantrel_CloseRequest();
    CVantrel_CloseRequest(const CVantrel_CloseRequest&) = delete;
    CVantrel_CloseRequest& operator=(const CVantrel_CloseRequest&) = delete;

    int32_t GetId() const { return m_id; }
    const CLOSE_REQUEST_CLIENTS& GetClients() const { return m_clients; }
    // The host's reply to a transaction: a kill of this request that the host rejected lets its client's
    // orders go when the order is no longer active, and drops the client when it still is.
    void TakeReply(int32_t requestId, int status);
    // The kill-before-change replies and the order rows (kEventKillReply, kEventOrderRow) come through
    // the event bus; true when the event was this request's.
    bool OnEvent(int eventId, intptr_t a, intptr_t b);

private:
    static bool EventCallback(void* subscriber, int eventId, intptr_t a, intptr_t b, intptr_t c);
    bool Complete(int32_t tableId, int32_t key);
    void OnRejected(int32_t requestId);
    // Removes one pending item from both indexes and its client's list; sends the client's orders when
    // it was the last.
    void Finish(const FIRM_CLIENT& client, std::list<CLOSE_PENDING_CANCEL>::iterator item);
    // A negotiated-deal order that filled in part before its kill: the client's held orders of its
    // security and side shrink by the filled quantity.
    void ReduceByFill(const HOST_NEG_DEAL_ORDER_ROW& deal);
    // Drops a client with all its pending items; its orders stay unsent.
    void Drop(const FIRM_CLIENT& client);
    void UnsubscribeWhenDone();

    int32_t m_id;
    CLOSE_REQUEST_CLIENTS m_clients;
    std::map<int32_t, FIRM_CLIENT> m_byRequestId;
    std::map<std::pair<int32_t, int32_t>, FIRM_CLIENT> m_byOrderKey;
    std::set<std::string> m_reportedClasses;
};

// The orders of a client joined for a notice: "SEC S 10, SEC B 5".
std::string DescribeCloseOrders(const std::vector<CLOSE_ORDER>& orders);
