// What a manual closing needs from the module above it: the module's store, where its clients' margin rows
// are found, the registry of the closing requests staged while their orders wait for the kills in their
// way, and the delivery port whose database writer takes the closing log. The module makes the record once
// and hands it to the closing command, which hands it to its dialog and the sending; a test makes the ports
// it needs. Without a store no client has a row; without a registry nothing is staged (the request's id is
// -1), nothing is pending and nothing is cleared; without the port's writer no portfolio log is queued.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "closing/orders/close_request.h"
#include "closing/orders/position_record.h"
#include "delivery/delivery_port.h"
#include "records/client_keys.h"

class CVantrel_CloseRequests;
class CVantrel_StoredRows;

struct CLOSING_PORTS {
    // The module's, which outlives every dialog and run that holds the ports.
    CVantrel_StoredRows* store = nullptr;
    // The module's, as long-lived as its store.
    CVantrel_CloseRequests* closeRequests = nullptr;
    // The module's, filled with its writer and mail client.
    DELIVERY_PORT delivery{};

    // The new staged close request's id.
    int32_t AddCloseRequest(const CLOSE_REQUEST_CLIENTS& clients, const std::set<std::string>& reportedClasses) const;
    // Every still-pending cancellation under its client, requests in list order; true when any.
    bool CollectPendingCancels(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) const;
    // Destroys every staged request; those still holding orders report them first.
    void ClearCloseRequests() const;
};
