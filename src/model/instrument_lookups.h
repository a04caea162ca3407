// The closing engine's lookups of instruments that the what-if calculator and the closing dialogs
// share: the securities of the class that lists the portfolio currencies, the FX instruments through
// which a currency is traded, and the market a client is effectively served on.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "records/client_keys.h"
#include "records/currency_record.h"

// The class whose kind flags hold this bit lists the currencies in which portfolios are valued.
constexpr int kPortfolioCurrencyClassFlag = 0x2000;

// The security indexes and the codes of the first class flagged kPortfolioCurrencyClassFlag; empty
// when there is no such class.
std::vector<int32_t> CollectFlaggedClassSecurities();
std::set<std::string> CollectFlaggedClassSecurityCodes();

// The security's index in the class, or -1. Class kind 8 takes any security the class knows; kind 2
// only one whose "STATUS" and "TRADINGSTATUS" the host gives as 1 (a parameter it cannot give counts
// as not tradable); other kinds find nothing.
int FindTradableSecurity(int classKind, const char* classCode, const char* secCode);
// Clears the list and, when the flag is set and the class code is not empty, appends the tradable
// index of each of the record's instrument codes, in the record's order.
void CollectCurrencyInstrumentIndexes(int classKind, const CURRENCY_RECORD* record, const char* classCode,
                                      std::vector<int32_t>& list);

// Before a closing calculation that closes currency positions: asks the host for the parameters of every
// instrument of the currencies' closing records found in the regular FX class (and in the fractional-lot
// class, when one is given), then for the quote, status and settlement parameters of each class that had
// one. The classes and records are those of the FX market of the settings the closing took.
void RequestFxClosingParams(const char* regularClass, const char* fractionalClass,
                            const CURRENCY_RECORD_SET& currencies);

// The market type a client is served on with these markets switched on: 0 and 2 as they are; 1 stays 1
// with derivatives when the stock market is on, or the FX market is on for a client of type 4 or 5, and
// becomes 2 with derivatives otherwise and 0 without them; any other type counts as 0.
uint8_t GetEffectiveMarketType(const FIRM_CLIENT& client, bool stockEnabled, bool fxEnabled, bool derivativesEnabled);
