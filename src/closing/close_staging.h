// The staged closing requests that the module keeps, for the closing dialogs: the module installs its
// forwarders while it exists; without them nothing is staged, nothing is pending and nothing is cleared.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "closing/close_request.h"
#include "closing/position_record.h"
#include "records/client_keys.h"

struct CLOSE_STAGING {
    int32_t (*addCloseRequest)(const CLOSE_REQUEST_CLIENTS& clients, const std::set<std::string>& reportedClasses) =
        nullptr;
    bool (*collectPendingCancels)(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) = nullptr;
    void (*clearCloseRequests)() = nullptr;
};

// Replaces every forwarder at once; a default-constructed record uninstalls them.
void SetCloseStaging(const CLOSE_STAGING& staging);

// The new staged close request's id; -1 without a module, which then stages nothing.
int32_t AddCloseRequest(const CLOSE_REQUEST_CLIENTS& clients, const std::set<std::string>& reportedClasses);
// Every still-pending cancellation under its client, requests in list order; true when any.
bool CollectPendingCloseCancels(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending);
// Destroys every staged request; those still holding orders report them first.
void ClearCloseRequests();
