// What the close-positions dialog does around the sending of its orders (closing/close_sending.h): the
// closing log of its clients' portfolios goes to the module's database writer, which the closing engine
// below the dialogs does not see.
#pragma once

#include <set>

#include "closing/close_sending.h"
#include "records/client_keys.h"

// Queues the portfolio-log record of each client that has a margin row, all with one time of day, when
// the closing log goes to the database; a record that cannot be queued is reported. Empties the set.
void LogClosingPortfolios(std::set<FIRM_CLIENT_TAG>& clients);
