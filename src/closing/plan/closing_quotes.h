// The current parameters a closing calculation reads, requested from the host before the user
// calculates a closing: the host supplies quotes only for the securities and classes a plug-in asked
// for, so a security not asked for would show no price.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "closing/orders/closing_run_settings.h"
#include "closing/orders/instrument_set.h"
#include "records/client_keys.h"

class CVantrel_MarginRow;

// Firm code, security code and trade account: a security requested once per call.
using REQUESTED_SECURITY_KEY = std::array<std::string, 3>;
using REQUESTED_SECURITIES = std::map<REQUESTED_SECURITY_KEY, int>;  // to the class index found

// For every selected client that has a margin row: its stock positions, its derivatives holdings (the
// instruments handed in are the ones already requested, kept by the caller). Shows the wait cursor
// while it runs.
void RequestClosingQuotes(const std::set<FIRM_CLIENT_TAG_KIND>& selected, const INSTRUMENT_SET& futInstruments,
                          const CLOSING_RUN_SETTINGS& settings);
// The same for margin rows already found, in the order given.
void RequestClosingQuotesForRows(const std::vector<CVantrel_MarginRow*>& rows, const INSTRUMENT_SET& futInstruments,
                                 const CLOSING_RUN_SETTINGS& settings);
// The stock-market requests of one client whose kind of closing is enabled: for each non-zero position
// not requested yet in this call, the security's parameters in the class where it would be closed.
void RequestClientClosingQuotes(CVantrel_MarginRow& row, const CLOSING_RUN_SETTINGS& settings,
                                REQUESTED_SECURITIES& requested);
