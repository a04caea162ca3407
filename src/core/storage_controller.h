// The module's in-memory store: what must outlive a single host event. One object, owned by the
// module; other subsystems reach it through the module's small forwarding functions.
#pragma once

#include <set>

#include "framework/host/data_objects.h"
#include "model/client_keys.h"

class CVantrel_StorageController {
public:
    virtual ~CVantrel_StorageController() = default;

    // Inserts a copy; an equal key already there is kept.
    void AddClient(const FIRM_CLIENT& client) { m_clients.insert(client); }
    const std::set<FIRM_CLIENT>& GetClients() const { return m_clients; }

    // The host's reference records of data sets 881 and 876: each record read replaces the stored one
    // with its key. A broken data set keeps what was read before the broken field.
    void LoadDatedHostRecords(const void* hostData, int listFlag);
    void LoadCodePairRecords(const void* hostData);
    // Null for a null code or a key that is not stored.
    const HOST_DATED_VALUE* FindDatedHostRecord(const char* firstCode, const char* currencyCode, int date) const;
    const HOST_CODE_DATE* FindCodePairRecord(const char* firstCode, const char* secondCode) const;
    // True when some record's first code is exactly the code.
    bool HasCodePairRecord(const char* code) const;
    void ClearDatedHostRecords() { m_datedHostRecords.clear(); }
    void ClearCodePairRecords() { m_codePairRecords.clear(); }
    const std::set<HOST_DATED_VALUE>& GetDatedHostRecords() const { return m_datedHostRecords; }
    const std::set<HOST_CODE_DATE>& GetCodePairRecords() const { return m_codePairRecords; }

    // Shut-down: empties what only lives for a session; clients and orders stay until destruction.
    void SaveAndClear();

private:
    // Every client the module came to know: from margin rows and from the donors of the settings.
    std::set<FIRM_CLIENT> m_clients;
    std::set<HOST_DATED_VALUE> m_datedHostRecords;
    std::set<HOST_CODE_DATE> m_codePairRecords;
};

// The module's storage controller; null while there is no module.
CVantrel_StorageController* GetStorageController();
// Forwarding functions for the other subsystems; they do nothing without a module.
void AddStoredClient(const FIRM_CLIENT& client);
const std::set<FIRM_CLIENT>& GetStoredClients();
const HOST_DATED_VALUE* FindDatedHostRecord(const char* firstCode, const char* currencyCode, int date);
const HOST_CODE_DATE* FindCodePairRecord(const char* firstCode, const char* secondCode);
bool IsKnownDataCode(const char* code);
