// What the close-positions dialog does around the sending of its orders (closing/close_sending.h): the
// closing log of its clients' portfolios goes to the database writer of the closing's ports.
#pragma once

#include <set>

#include "closing/closing.h"
#include "records/client_keys.h"

// Queues the portfolio-log record of each client of the set that has a margin row in the ports' store,
// all with one time of day, when the closing log goes to the database; a record that cannot be queued
// is reported. Empties the set.
void LogClosingPortfolios(std::set<FIRM_CLIENT_TAG>& clients, const CLOSING_PORTS& ports);
