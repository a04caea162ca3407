// A client's derivatives holdings (the host's holding rows) as closing records: in the order a
// close-position rule lists its instruments, without the holdings that must not or cannot be closed
// (zero positions, instruments outside the client's instrument set, options while closing options is
// off, holdings without a closing price, holdings that an opposite position on the same base asset
// covers, holdings whose security row cannot be read); and the quotes these steps read, requested
// from the host beforehand.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/instrument_set.h"
#include "closing/orders/position_record.h"
#include "model/positions.h"

class CVantrel_MarginRow;

// Security code to the text shown for it: the holdings that have no closing price.
using NO_COUNTER_OFFER_MAP = std::map<std::string, std::string>;

// What every holding of one client's collection shares, built once on first need.
class FUT_CLOSE_CONTEXT {
public:
    bool IsBuilt() const { return Built; }
    // The client's instrument set of its holdings, with the base-asset map.
    void Build(const CVantrel_MarginRow& row, const std::map<int, HOLDING_ROW>& holdings);
    // While not built: a shared empty set and map, so that every lookup fails.
    const INSTRUMENT_SET& GetInstruments() const;
    const std::map<std::string, std::string>& GetBaseCodes() const;

    bool Built = false;
    INSTRUMENT_SET Instruments;
    std::map<std::string, std::string> BaseCodes;
};

// The client's derivatives account: its code on the derivatives market only, else its linked code.
std::string GetFutAccountCode(const CVantrel_MarginRow& row);

// Appends at most one record for the holding; logs every outcome.
void AddFutHoldingToClosePositions(const CVantrel_MarginRow& row, double factor, const HOLDING_ROW& holding,
                                   const FUT_CLOSE_CONTEXT& context, const CLOSE_RUN_OPTIONS& options,
                                   const CLOSING_RUN_SETTINGS& settings, std::vector<PositionRecord>& records,
                                   NO_COUNTER_OFFER_MAP& noCounterOffers);
// Every holding of the map in map order, building the context from it when it is not built.
void AddAllFutHoldings(CVantrel_MarginRow& row, const std::map<int, HOLDING_ROW>& holdings,
                       const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                       FUT_CLOSE_CONTEXT& context, std::vector<PositionRecord>& records,
                       NO_COUNTER_OFFER_MAP& noCounterOffers);
// The client's holdings in the order of the rule's list (an unflagged entry takes the first holding of
// its code, a flagged one every holding on its base asset), then the rest unless only listed
// instruments are closed.
void CollectFutHoldingsByRule(CVantrel_MarginRow& row, const std::vector<RULE_INSTRUMENT>& list,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings, bool onlyListed,
                              std::vector<PositionRecord>& records, NO_COUNTER_OFFER_MAP& noCounterOffers);

// The code compared with a rule entry's: the holding's security code for an unflagged entry, its base
// asset code (empty when unknown) for a flagged one.
std::string GetHoldingMatchCode(const HOLDING_ROW& holding, const RULE_INSTRUMENT& entry,
                                const std::map<std::string, std::string>& baseCodes);
// The entry's base asset code; when the base asset is itself a futures contract of the set, that
// contract's base asset code.
std::string GetBaseAssetCode(const INSTRUMENT_ENTRY& entry, const INSTRUMENT_SET& instruments, int firmIndex);

// Asks the host to supply the quotes, deposits and limits of the client's non-zero holdings found in
// the set; nothing unless derivatives closing is enabled.
void RequestFutHoldingQuotes(const CVantrel_MarginRow& row, const INSTRUMENT_SET& instruments,
                             const CLOSING_RUN_SETTINGS& settings);
