/*
 * Passes a run's calls about staged close requests to the registry the ports point to, and without
 * one answers -1 or false or does nothing, so callers need no null check.
 */
#include "closing/orders/closing_ports.h"

#include "closing/orders/close_requests.h"

int32_t CLOSING_PORTS::AddCloseRequest(const CLOSE_REQUEST_CLIENTS& clients,
                                       const std::set<std::string>& reportedClasses) const {
    return closeRequests ? closeRequests->Add(clients, reportedClasses) : -1;
}

bool CLOSING_PORTS::CollectPendingCancels(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) const {
    return closeRequests && closeRequests->CollectPendingCancels(pending);
}

void CLOSING_PORTS::ClearCloseRequests() const {
    if (closeRequests) closeRequests->Clear();
}
