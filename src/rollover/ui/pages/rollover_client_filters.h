// Which clients the combo boxes of a position rollover list: clients of the derivatives market alone
// hold nothing to roll over, so none of these lists offers them.
#pragma once

#include <windows.h>

#include "records/client_keys.h"

// The clients of a rollover: those the position-rollover codes filter lets through.
int FilterRolloverClient(const FIRM_CLIENT_TAG& client, LPARAM userData);
// The donors: any client with a spot side.
int FilterDonorClient(const FIRM_CLIENT_TAG& client, LPARAM userData);
// The clients for internal closing: those with an internal-closing quote.
int FilterInternalClosingClient(const FIRM_CLIENT_TAG& client, LPARAM userData);
