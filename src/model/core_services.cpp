/*
 * Forwards each query through one process-wide record of function pointers and supplies the
 * neutral answer when a pointer is null. FindClientRow combines two services: it gets the host
 * kind first and then looks up the row under it.
 */
#include "model/core_services.h"

namespace {
MODEL_CORE_SERVICES g_services;
}

void SetModelCoreServices(const MODEL_CORE_SERVICES& services) { g_services = services; }

namespace model_core {

std::string FirmCurrency(const char* firm) {
    return g_services.getFirmCurrency && firm ? g_services.getFirmCurrency(firm) : std::string();
}

int ClientHostKind(const FIRM_CLIENT& client) {
    return g_services.getClientHostKind ? g_services.getClientHostKind(client) : 0;
}

CVantrel_MarginRow* FindRow(const char* firm, const char* client, const char* tag, int kind) {
    // A null or empty firm and a null client never reach the service, but an empty client code
    // does. A null tag is passed as empty text, so both forms look up the same key.
    if (!g_services.findMarginRow || !firm || !*firm || !client) return nullptr;
    return g_services.findMarginRow(firm, client, tag ? tag : "", kind);
}

CVantrel_MarginRow* FindClientRow(const FIRM_CLIENT_TAG& client) {
    return FindRow(client.GetFirmCode(), client.GetClientCode(), client.GetTag(), ClientHostKind(client));
}

std::vector<CVantrel_MarginRow*> MarginRows() {
    return g_services.getMarginRows ? g_services.getMarginRows() : std::vector<CVantrel_MarginRow*>();
}

int PositionHostFlags(int clientType, const char* tag, const DEPO_ROW& position) {
    return g_services.getPositionHostFlags ? g_services.getPositionHostFlags(clientType, tag, position) : 0;
}

}  // namespace model_core
