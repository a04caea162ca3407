/*
 * Keeps the staged close requests in the order they were added and passes host replies on to them;
 * a request stays in the list, finished or not, until Clear or the end of the registry destroys
 * it.
 */
#include "closing/orders/close_requests.h"

#include "framework/support/event_bus.h"

int32_t CVantrel_CloseRequests::Add(const CLOSE_REQUEST_CLIENTS& clients, const std::set<std::string>& reportedClasses) {
    m_requests.push_back(std::make_unique<CVantrel_CloseRequest>(clients, reportedClasses));
    return m_requests.back()->GetId();
}

void CVantrel_CloseRequests::Clear() { m_requests.clear(); }

bool CVantrel_CloseRequests::CollectPendingCancels(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) const {
    pending.clear();
    for (const auto& request : m_requests) {
        for (const auto& entry : request->GetClients()) {
            auto& list = pending[entry.first];
            list.insert(list.end(), entry.second.Pending.begin(), entry.second.Pending.end());
        }
    }
    return !pending.empty();
}

void CVantrel_CloseRequests::TakeReply(int requestId, int status) {
    for (const auto& request : m_requests) request->TakeReply(requestId, status);
    // Fired after the loop, so a window that asks for the pending cancellations on this event sees
    // them as the reply left them.
    FireEvent(kEventTransReply, requestId, status, 0);
}
