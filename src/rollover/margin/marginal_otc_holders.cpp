// What phase 2 of the margin rollover offers: the holders that owe nothing and their positions by
// security, made into lenders of whole lots for the donor's remaining shorts.
#include "rollover/margin/marginal_otc_holders.h"

#include <cstring>

#include "framework/support/numbers.h"
#include "model/lots.h"
#include "rollover/margin/marginal_rollover_shared.h"

MarginOtcHolders::MarginOtcHolders(MarginRolloverLookups& run) : m_run(run) {}

// Holders and holdings are emptied together because each holding refers to its holder by index in
// the list. `found` is left as it is.
void MarginOtcHolders::Clear() {
    m_otc.holders.clear();
    m_otc.holdings.clear();
}

void MarginOtcHolders::Reset() {
    Clear();
    m_otc.found = false;
}

void MarginOtcHolders::Keep(bool keep) {
    m_otc.keep = keep;
    if (!keep) m_otc.found = false;
}

// Asking also marks the holders as found, so while they are kept a caller told true has to gather
// them then: later calls answer false until Reset or Keep(false).
bool MarginOtcHolders::ToFind() {
    // Within a run the holders are found once: between phase 2 and the balances nothing the terminal
    // answers about them is asked again, and their positions are read as phase 2 left them.
    const bool find = !m_otc.keep || !m_otc.found;
    m_otc.found = true;
    return find;
}

// Rows and positions are held by pointer and must stay in place until Clear. Each call appends
// under one new index, so a holder's entries in a security lie side by side, which the grouping in
// Offer relies on.
void MarginOtcHolders::AddHolder(CVantrel_MarginRow4Correct& row) {
    CVantrel_MarginRow4Correct::DepoAssets* positions = row.GetDepoAssets();
    if (!positions) return;
    const size_t holder = m_otc.holders.size();
    m_otc.holders.push_back(&row);
    for (const CVantrel_DepoAsset& item : *positions) {
        if (item.limitKind != 0 || !m_run.IsNonEmptyAccountSelected(CodeOf(item.tradeAccount).c_str())) continue;
        m_otc.holdings[CodeOf(item.secCode)].push_back({holder, &Mutable(item), item.Position()});
    }
}

// Only securities already keyed in `offers` are looked at. Without `totals` their lenders are
// appended; with it `offers` stays untouched and the rounded quantities are just summed.
void MarginOtcHolders::Offer(std::map<std::string, std::vector<LENDER_CLIENT>>& offers,
                             std::map<std::string, int64_t>* totals) {
    const bool minimum = DoubleGreater(m_run.MinOtcOrderValue(), 0);
    std::vector<LENDER_POSITION> offered;
    for (auto offer = offers.begin(); offer != offers.end(); ++offer) {
        auto held = m_otc.holdings.find(offer->first);
        if (held == m_otc.holdings.end()) continue;
        std::vector<OTC_HOLDING>& holdings = held->second;
        int64_t offeredTotal = 0;
        // The phase-2 index is the security's in the account's firm: holdings of the same firm and
        // account share it.
        const OTC_HOLDING* resolved = nullptr;
        // A holder's positions in the security, in the positions' order.
        for (size_t h = 0; h < holdings.size();) {
            const size_t holder = holdings[h].holder;
            offered.clear();
            int64_t total = 0;
            for (; h < holdings.size() && holdings[h].holder == holder; ++h) {
                OTC_HOLDING& holding = holdings[h];
                CVantrel_DepoAsset& position = *holding.position;
                // The quantity noted by AddHolder serves until the position has once been put into
                // a lender; after that the live position is read, so later changes to it count.
                const double quantity = holding.offered ? position.Position() : holding.quantity;
                // One negative position rules the holder out for this security, whatever was
                // collected before it: with 500 on one account and -100 on another, nothing is
                // offered.
                if (IsBelowZero8(quantity)) {
                    offered.clear();
                    total = 0;
                    while (h < holdings.size() && holdings[h].holder == holder) ++h;
                    break;
                }
                if (DoubleEqualPrec(quantity, 0, 8)) continue;
                if (!holding.resolved) {
                    holding.resolved = true;
                    if (resolved && strncmp(resolved->position->firmCode, position.firmCode, kCodeSize) == 0 &&
                        strncmp(resolved->position->tradeAccount, position.tradeAccount, kCodeSize) == 0) {
                        holding.phase2 = resolved->phase2;
                        holding.lot = resolved->lot;
                    } else {
                        // A failed lookup is remembered too: the lot becomes 0 and the holding is
                        // passed over each time without asking again.
                        holding.phase2 = m_run.Phase2Index(position);
                        holding.lot = holding.phase2 >= 0 ? m_run.LotSizeOf(holding.phase2) : 0;
                    }
                }
                resolved = &holding;
                const int phase2 = holding.phase2;
                const int lot = holding.lot;
                if (phase2 < 0 || lot <= 0) continue;
                const int64_t rounded = RoundQtyToLot(WholeUnits(quantity), lot, false);
                if (minimum) {
                    const int main = m_run.MainIndex(position);
                    if (main < 0) continue;
                    // The minimum is tested per position, not per holder: 300 units at 12.75 make
                    // 3825, which a minimum of 4000 drops even if the holder has a second such
                    // position.
                    const double value = static_cast<double>(WholeUnits(m_run.GetUnitValue(main, phase2) * static_cast<double>(rounded)));
                    if (value < m_run.MinOtcOrderValue()) continue;
                }
                offered.push_back({WholeUnits(quantity), rounded, &position});
                total += rounded;
                // A totals pass leaves the mark unset, so counting beforehand does not change
                // which quantity a later offer reads.
                if (!totals) holding.offered = true;
            }
            if (offered.empty()) continue;
            if (totals) {
                offeredTotal += total;
                continue;
            }
            LENDER_CLIENT lender(*m_otc.holders[holder]);
            lender.positions = offered;
            lender.total = total;
            offer->second.push_back(std::move(lender));
        }
        // A security with nothing to offer gets no entry in `totals`, and sums already there are
        // added to.
        if (totals && offeredTotal != 0) (*totals)[offer->first] += offeredTotal;
    }
}
