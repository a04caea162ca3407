// The module's in-memory store: what must outlive a single host event. One object, owned by the
// module; other subsystems reach it through the module's small forwarding functions.
#pragma once

#include <set>

#include "model/client_keys.h"

class CVantrel_StorageController {
public:
    // Inserts a copy; an equal key already there is kept.
    void AddClient(const FIRM_CLIENT& client) { m_clients.insert(client); }
    const std::set<FIRM_CLIENT>& GetClients() const { return m_clients; }

private:
    // Every client the module came to know: from margin rows and from the donors of the settings.
    std::set<FIRM_CLIENT> m_clients;
};

// The module's storage controller; null while there is no module.
CVantrel_StorageController* GetStorageController();
// Forwarding functions for the other subsystems; they do nothing without a module.
void AddStoredClient(const FIRM_CLIENT& client);
const std::set<FIRM_CLIENT>& GetStoredClients();
