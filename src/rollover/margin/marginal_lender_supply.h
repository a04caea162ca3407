// The lending loop's supply of lenders (phase 1 of the margin rollover): which client positions may lend
// the securities still to cover, made into one item per security; each pass of the loop makes again
// only what the loop's own orders changed since the last.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/margin_row.h"
#include "rollover/margin/marginal_rollover_lookups.h"
#include "records/client_keys.h"


struct LENDER_POSITION {
    int64_t quantity = 0;
    int64_t rounded = 0;  // the quantity in whole lots
    CVantrel_DepoAsset* position = nullptr;
};

struct LENDER_CLIENT {
    FIRM_CLIENT key;
    std::vector<LENDER_POSITION> positions;
    int64_t total = 0;
    explicit LENDER_CLIENT(const FIRM_CLIENT& client) : key(client) {}
};

struct SECURITY_SUPPLY {
    std::string secCode;
    int mainIndex = -1;
    int rolloverIndex = -1;
    std::vector<LENDER_CLIENT> clients;
    int64_t total = 0;
};

// The single lenders of a build: the securities each client offers one position of.
using LENDER_SINGLES = std::map<FIRM_CLIENT, std::map<std::string, int>>;

// A position of a client row that may lend. What the terminal answers about it (its indexes, the value of
// a unit, the lot) is read on its first use and kept with it: the lending loop looks at every candidate on
// every pass.
struct LENDER_CANDIDATE {
    size_t row;
    CVantrel_DepoAsset* position;
    bool resolved = false;
    int mainIndex = -1;
    int phase1Index = -1;
    int lot = 0;
    double unitValue = 0;
    // What the last item made of it: whether its row owed money, and the quantity it could offer.
    bool offeredAsDebtor = false;
    double offered = 0;
};

// One security's candidates and what the supply last made of them: its item, the need it was made
// for and the lender group of each position it offers (counted in `offered`). Within a run's lending
// loop an item is made again only when its need, a candidate's position or a candidate row's debt
// changed since; the loop's own orders are the only changes there.
struct LENDER_SECURITY {
    std::vector<LENDER_CANDIDATE> candidates;
    size_t rows = 0;  // the client rows among the candidates
    size_t ordinal = 0;
    bool current = false;
    int64_t need = 0;
    SECURITY_SUPPLY item;
    std::vector<size_t> offers;
    std::vector<size_t> lenderRows;   // the client row of each lender of the item, in its order
    std::vector<size_t> changedRows;  // set while only these rows' debts made the item out of date
};

// The lending loop's supply of lenders as its last build made it (BuildSecuritySupply), for the next
// build to make again only what changed.
struct MARGIN_LENDER_SUPPLY {
    // The positions of the client rows that may lend, by security, and how many rows they were read from.
    std::map<std::string, LENDER_SECURITY> lenderIndex;
    size_t lenderIndexRows = static_cast<size_t>(-1);
    // Client rows of one firm and client share a lender group (the single lenders are counted by client).
    std::vector<size_t> lenderGroups;
    std::vector<size_t> lenderGroupRows;  // each group's first row
    // Per group: the positions offered over all securities and the sum of their securities' ordinals
    // (the security itself when only one is offered).
    std::vector<int> offered;
    std::vector<size_t> offeredOrdinals;
    std::vector<const std::string*> lenderSecurityCodes;  // by ordinal
    // The securities each client row has candidates in, and each row's place among the client rows.
    std::vector<std::vector<LENDER_SECURITY*>> rowSecurities;
    std::map<const CVantrel_MarginRow4Correct*, size_t> rowPlaces;
    // Set while Run's lending loop passes its supply from one build to the next.
    bool keepSupply = false;
    const std::vector<SECURITY_SUPPLY>* supplyGiven = nullptr;
    // The single lenders of the last build, until the supply is matched.
    const std::map<FIRM_CLIENT, std::map<std::string, int>>* singlesGiven = nullptr;
    // The rows whose debt the loop's orders changed since the last build (LendingChanged).
    std::vector<size_t> debtChangedRows;
};

class MarginLenderSupply {
public:
    // The run whose client rows, needs and lookups the supply reads.
    explicit MarginLenderSupply(MarginRolloverLookups& run);
    MarginLenderSupply(const MarginLenderSupply&) = delete;
    MarginLenderSupply& operator=(const MarginLenderSupply&) = delete;

    // The lenders of every security still to cover (the run's BuildSecuritySupply).
    void Build(std::vector<SECURITY_SUPPLY>& supply, LENDER_SINGLES& singles);
    // What an order of the lending loop changed: the lender's position and the debt of `moneyRow`.
    void Changed(const CVantrel_MarginRow4Correct& moneyRow, const CVantrel_DepoAsset& position);
    // The security's lenders are in another order than the next build would give them.
    void Unsettle(const std::string& secCode);
    // Set while Run's lending loop passes its supply from one build to the next.
    void Keep(bool keep) { m_supply.keepSupply = keep; }
    // True when the supply and singles come straight from the last build of the kept loop; the singles
    // are taken either way.
    bool TakeSingles(const std::vector<SECURITY_SUPPLY>& supply, const LENDER_SINGLES& singles);
    void ForgetSingles() { m_supply.singlesGiven = nullptr; }
    // A new run's rows: nothing is indexed.
    void Reset();

private:
    // The candidates of the client rows that may lend, by security (`fromFile`: the clients are those of
    // phase 1's list), with the rows' lender groups and places.
    void IndexLenderCandidates(bool fromFile);
    // The supply handed out by the last build comes back to its securities; the items a changed debt put
    // out of date are marked to be made again.
    void TakeBackSupply(std::vector<SECURITY_SUPPLY>& supply);
    void MakeSupplyItem(LENDER_SECURITY& security, const std::string& secCode, int64_t need,
                        std::vector<double>& debts, std::vector<char>& debtsRead);
    // Offers the changed rows again in an item that is otherwise as it was made.
    void PatchSupplyItem(LENDER_SECURITY& security, std::vector<double>& debts, std::vector<char>& debtsRead);
    // The candidates of one row from the k-th on, offered to `lender` (null: the row owes nothing);
    // the index after them.
    size_t OfferRow(LENDER_SECURITY& security, size_t k, double debt, LENDER_CLIENT* lender);
    void SetSupplyItemIndexes(LENDER_SECURITY& security);
    // A client row's money position as the build reads it, read once per build.
    double SupplyDebt(size_t row, std::vector<double>& debts, std::vector<char>& debtsRead);
    void DropSupplyItem(LENDER_SECURITY& security);
    // The security's offers no longer count and its item is no longer current; the item stays.
    void ForgetSupplyOffers(LENDER_SECURITY& security);
    // Whether a row's present debt would make another item of the security than the one it has.
    bool DebtChangesItem(const LENDER_SECURITY& security, size_t row, double debt);

    MarginRolloverLookups& m_run;
    MARGIN_LENDER_SUPPLY m_supply;
};
