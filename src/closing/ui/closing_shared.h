// Functions the closing dialogs share with the rest of the module: the currency in which a client's
// positions are held.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/client_keys.h"

// The currency of the client's positions. Without codes: the currencies of the client's money
// positions (of its tag and kind) whose discount for the position's side is 0. With codes: those of
// the codes whose short discount for the client's host kind is 0. Empty when none qualifies; of
// several, "MainClosePositionCurrencyCode" when it is among them, else the first by text.
std::string GetClientPositionCurrency(const FIRM_CLIENT_TAG_KIND& client, const std::set<std::string>& codes);
// The same over the codes of the listed securities (rows that cannot be read are skipped); a null or
// empty list means no codes.
std::string GetClientPositionCurrencyBySecurities(const FIRM_CLIENT_TAG_KIND& client,
                                                  const std::vector<int32_t>* securities);

// A non-zero exact multiple of the lot stays; any other quantity is rounded down to a multiple of the
// lot (not below 0) and, with the flag, one lot is added. The lot must be at least 1.
int64_t RoundQtyToLot(int64_t quantity, int32_t lot, bool addLot);
