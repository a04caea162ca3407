// What the what-if calculator is set up from: a client's position in a security and its money
// positions in a currency, summed from the client's rows.
#pragma once

#include <cstdint>
#include <map>

#include "framework/host/host_records.h"
#include "model/client_keys.h"
#include "model/positions.h"

// The client's position in the security over its margin row's security positions of the row's kind,
// times the lot size when the firm counts in lots; the host's flags word of the first such position
// through the pointer (0 when none). 0 and flags 0 without a margin row.
double SumDepoPosition(const FIRM_CLIENT_TAG& client, const SEC_INFO& security, int32_t* flags);
// The positions of the money rows in the currency (the same currency by SameCurrencyCode) and with the
// tag (ignoring case); a null or empty currency or tag takes every row.
double SumMoneyPosition(const std::map<int, CVantrel_MoneyAsset>& assets, int clientType, const char* currency,
                        const char* tag);
