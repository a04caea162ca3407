// What the client model's calculations ask of the risk module core: the portfolio currency that the
// host's last marginal-calculation pass reported for a firm, the limit kind under which a client's
// margin row is stored, the stored margin rows themselves and the host's flags word of a security
// position. The core owns all of these; it installs its functions here when it starts, and tests
// install their own. A service that is not installed answers as the core does for an unknown key: an
// empty currency, kind 0, no row, flags 0.
#pragma once

#include <string>
#include <vector>

#include "model/margin_row.h"

struct MODEL_CORE_SERVICES {
    std::string (*getFirmCurrency)(const char* firm) = nullptr;
    int (*getClientHostKind)(const FIRM_CLIENT& client) = nullptr;
    // The stored row of that key, or null; never creates one.
    CVantrel_MarginRow* (*findMarginRow)(const char* firm, const char* client, const char* tag, int kind) = nullptr;
    // Every stored margin row, in the storage's key order.
    std::vector<CVantrel_MarginRow*> (*getMarginRows)() = nullptr;
    int (*getPositionHostFlags)(int clientType, const char* tag, const DEPO_ROW& position) = nullptr;
};

// Replaces every service at once; a default-constructed record uninstalls them.
void SetModelCoreServices(const MODEL_CORE_SERVICES& services);

namespace model_core {
std::string FirmCurrency(const char* firm);
int ClientHostKind(const FIRM_CLIENT& client);
CVantrel_MarginRow* FindRow(const char* firm, const char* client, const char* tag, int kind);
// The row of the key's firm, client and tag under the key's host kind.
CVantrel_MarginRow* FindClientRow(const FIRM_CLIENT_TAG& client);
std::vector<CVantrel_MarginRow*> MarginRows();
int PositionHostFlags(int clientType, const char* tag, const DEPO_ROW& position);
}  // namespace model_core
