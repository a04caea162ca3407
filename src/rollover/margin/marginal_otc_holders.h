// The holders phase 2 of the margin rollover takes lenders from: the rows that may offer and owe
// nothing, their positions by security, and the lenders of whole lots they make for the donor's shorts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/margin_row.h"
#include "rollover/margin/marginal_rollover_lookups.h"
#include "rollover/margin/marginal_lender_supply.h"


// A position of a row that may offer in phase 2.
struct OTC_HOLDING {
    size_t holder;
    CVantrel_DepoAsset* position;
    // The position's quantity when the holders were found; only an offered position changes after.
    double quantity;
    bool offered = false;
    bool resolved = false;  // the phase-2 index and lot below were asked
    int phase2 = -1;
    int lot = 0;
};

// The rows that may offer in phase 2 (loaded and made client rows where they were not) and their
// positions by security, each holder's in its positions' order; the holders in the rows' order.
struct MARGIN_OTC_HOLDERS {
    std::vector<CVantrel_MarginRow4Correct*> holders;
    std::unordered_map<std::string, std::vector<OTC_HOLDING>> holdings;
    // Set while Run passes the holders from phase 2 to the balances.
    bool keep = false;
    bool found = false;
};

class MarginOtcHolders {
public:
    // The run whose inputs, accounts and lookups the offers read.
    explicit MarginOtcHolders(MarginRolloverLookups& run);
    MarginOtcHolders(const MarginOtcHolders&) = delete;
    MarginOtcHolders& operator=(const MarginOtcHolders&) = delete;

    // No holder is known; Reset also forgets that they were found (a new run's rows).
    void Clear();
    void Reset();
    // Set while Run passes the holders from phase 2 to the balances; cleared, they are found again.
    void Keep(bool keep);
    // True when the holders are to be found before an offer: not kept, or not found yet in this run.
    bool ToFind();
    // A holder in the rows' order, with its positions on the accounts that phase 2 takes.
    void AddHolder(CVantrel_MarginRow4Correct& row);
    // The lenders of each security of `offers`; with `totals`, the offers get no lenders and each
    // offered security's total of whole lots the lenders hold is added to `totals` instead.
    void Offer(std::map<std::string, std::vector<LENDER_CLIENT>>& offers, std::map<std::string, int64_t>* totals);

private:
    MarginRolloverLookups& m_run;
    MARGIN_OTC_HOLDERS m_otc;
};
