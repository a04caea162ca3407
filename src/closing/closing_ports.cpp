/*
 * Wraps the callable members of the ports record so that callers need no test of their own: an
 * unset one gives -1 as the request id, false for collecting and logging, and makes clearing do
 * nothing.
 */
#include "closing/closing_ports.h"

int32_t CLOSING_PORTS::AddCloseRequest(const CLOSE_REQUEST_CLIENTS& clients,
                                       const std::set<std::string>& reportedClasses) const {
    return addCloseRequest ? addCloseRequest(clients, reportedClasses) : -1;
}

bool CLOSING_PORTS::CollectPendingCancels(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) const {
    return collectPendingCancels && collectPendingCancels(pending);
}

void CLOSING_PORTS::ClearCloseRequests() const {
    if (clearCloseRequests) clearCloseRequests();
}

bool CLOSING_PORTS::EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time) const {
    return enqueuePortfolioLog && enqueuePortfolioLog(row, time);
}
