/*
 * Decides which clients a combo box lists: a nonzero result keeps the client, and all three
 * filters share one market test.
 */
#include "rollover/ui/pages/rollover_client_filters.h"

#include "settings/vantrel_settings.h"
#include "rollover/ui/pages/rollover_pages.h"

namespace {

bool HasSpotSide(const FIRM_CLIENT_TAG& client) {
    return client.GetMarketType() != FIRM_CLIENT::kDerivativesMarket;
}

}  // namespace

int FilterRolloverClient(const FIRM_CLIENT_TAG& client, LPARAM) {
    return HasSpotSide(client) && CVantrel_Settings::CodesFilterAllows(kRolloverPosition, client.GetClientCode());
}

int FilterDonorClient(const FIRM_CLIENT_TAG& client, LPARAM) { return HasSpotSide(client); }

int FilterInternalClosingClient(const FIRM_CLIENT_TAG& client, LPARAM) {
    if (!HasSpotSide(client)) return 0;
    // An entry under the client code is enough; the quote itself is not read.
    const auto& quotes = CVantrel_RolloverOptions::GetIntClientsQuotes();
    return quotes.count(client.GetClientCode()) != 0;
}
