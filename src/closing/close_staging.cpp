/*
 * Routes calls on staged closing requests through one process-wide record of function pointers;
 * each call tests its own pointer first, so a record that is only partly filled works too.
 */
#include "closing/close_staging.h"

namespace {
CLOSE_STAGING g_staging;
}

void SetCloseStaging(const CLOSE_STAGING& staging) { g_staging = staging; }

int32_t AddCloseRequest(const CLOSE_REQUEST_CLIENTS& clients, const std::set<std::string>& reportedClasses) {
    return g_staging.addCloseRequest ? g_staging.addCloseRequest(clients, reportedClasses) : -1;
}

bool CollectPendingCloseCancels(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) {
    return g_staging.collectPendingCancels && g_staging.collectPendingCancels(pending);
}

void ClearCloseRequests() {
    if (g_staging.clearCloseRequests) g_staging.clearCloseRequests();
}
