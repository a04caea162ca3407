// The stored margin rows a calculation of the model reads. The module's store keeps them and lies above
// the model, so the caller of such a calculation hands the store in (null: no row is stored); a test
// hands in a store it filled itself.
#pragma once

#include <string>
#include <vector>

#include "model/margin_row.h"

class CVantrel_StoredRows {
public:
    // The stored row of that key, or null; never creates one.
    virtual CVantrel_MarginRow* FindStoredRow(const char* firm, const char* client, const char* tag, int kind) = 0;
    // Every stored row, in the store's key order.
    virtual std::vector<CVantrel_MarginRow*> StoredRows() = 0;
    // The portfolio currency the host's last marginal-calculation pass reported for the firm; empty
    // when it reported none.
    virtual std::string FirmCurrency(const char* firm) const = 0;
    // The row of the key's firm, client and tag under the client's host kind.
    CVantrel_MarginRow* FindClientRow(const FIRM_CLIENT_TAG& client);

protected:
    ~CVantrel_StoredRows() = default;
};

// The limit kind under which the margin row of a client key is stored.
int GetClientHostKind(const FIRM_CLIENT& key);
