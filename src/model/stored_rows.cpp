/*
 * Finds a client's stored margin row by first working out the limit kind it is kept under.
 */
#include "model/stored_rows.h"

#include "framework/host/front_client.h"

CVantrel_MarginRow* CVantrel_StoredRows::FindClientRow(const FIRM_CLIENT_TAG& client) {
    return FindStoredRow(client.GetFirmCode(), client.GetClientCode(), client.GetTag(), GetClientHostKind(client));
}

int GetClientHostKind(const FIRM_CLIENT& key) {
    const int marketType = key.GetMarketType();
    // Keys of other markets or client types get kind 0; the rest get the largest kind listed for
    // them.
    if (marketType != FIRM_CLIENT::kSpotMarket && marketType != FIRM_CLIENT::kBothMarkets) return 0;
    const int clientType = key.GetClientType();
    if (!FIRM_CLIENT::IsClientType4Value(clientType) && !FIRM_CLIENT::IsClientType5Value(clientType)) return 0;
    return GetIntListMax(key.GetFirmCode(), key.GetClientCode());
}
