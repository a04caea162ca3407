// What the close-positions dialog does around the sending of its orders (closing/close_sending.h): the
// closing log of its clients' portfolios goes to the database writer of the closing's ports.
#pragma once

#include <list>
#include <set>

#include "closing/closing_ports.h"
#include "closing/closing_run.h"
#include "records/client_keys.h"

// Queues the portfolio-log record of each client that has a margin row in the ports' store and an order
// among the planned ones, all with one time of day, when the closing log goes to the database; a record
// that cannot be queued is reported. Empties the set.
void LogClosingPortfolios(std::set<FIRM_CLIENT_TAG>& clients, const std::list<CLOSE_PLANNED_ORDER>& planned,
                          const CLOSING_PORTS& ports);
