// The lending loop's supply of lenders (phase 1 of the margin rollover): the positions of the client rows
// that may lend, by security, made into an item per security still to cover and made again on the next
// pass only where the loop's own orders changed it.
#include "rollover/margin/marginal_lender_supply.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "framework/support/numbers.h"
#include "model/lots.h"
#include "rollover/margin/marginal_rollover_shared.h"

namespace {

// The first of a security's candidates (in row order) of the row; the end when the row has none.
std::vector<LENDER_CANDIDATE>::const_iterator FirstCandidateOf(const std::vector<LENDER_CANDIDATE>& candidates,
                                                               size_t row) {
    return std::lower_bound(candidates.begin(), candidates.end(), row,
                            [](const LENDER_CANDIDATE& c, size_t r) { return c.row < r; });
}

// A lender of the item (of `row`) that is made again: its offers no longer count, and are noted by group
// in `dropped`, for DropOffers; its total leaves the item's.
void WithdrawLender(MARGIN_LENDER_SUPPLY& supply, LENDER_SECURITY& security, size_t row, const LENDER_CLIENT& old,
                    std::map<size_t, size_t>& dropped) {
    const size_t group = supply.lenderGroups[row];
    const size_t count = old.positions.size();
    supply.offered[group] -= static_cast<int>(count);
    supply.offeredOrdinals[group] -= security.ordinal * count;
    dropped[group] += count;
    security.item.total -= old.total;
}

// The withdrawn lenders' offers leave the list in one walk; which of a group's equal entries go is all one.
void DropOffers(std::vector<size_t>& offers, std::map<size_t, size_t>& dropped) {
    size_t kept = 0;
    for (size_t group : offers) {
        auto drop = dropped.find(group);
        if (drop != dropped.end() && drop->second > 0) {
            --drop->second;
            continue;
        }
        offers[kept++] = group;
    }
    offers.resize(kept);
}

}  // namespace

MarginLenderSupply::MarginLenderSupply(MarginRolloverLookups& run) : m_run(run) {}

void MarginLenderSupply::Reset() {
    m_supply.lenderIndex.clear();
    m_supply.lenderIndexRows = static_cast<size_t>(-1);
}

bool MarginLenderSupply::TakeSingles(const std::vector<SECURITY_SUPPLY>& supply, const LENDER_SINGLES& singles) {
    const bool fromBuild = m_supply.keepSupply && m_supply.supplyGiven == &supply && m_supply.singlesGiven == &singles;
    m_supply.singlesGiven = nullptr;
    return fromBuild;
}

void MarginLenderSupply::Unsettle(const std::string& secCode) {
    auto built = m_supply.lenderIndex.find(secCode);
    if (built != m_supply.lenderIndex.end()) {
        built->second.current = false;
        built->second.changedRows.clear();
    }
}

void MarginLenderSupply::Build(std::vector<SECURITY_SUPPLY>& supply,
                               std::map<FIRM_CLIENT, std::map<std::string, int>>& singles) {
    singles.clear();
    const bool fromFile = m_run.IsPhase1ClientListFromFile();
    // The positions that may lend, by security in client-row order, are gathered once for the client
    // rows of the run: the lending loop rebuilds the supply on every pass, and a walk over every
    // position of every client for each security and pass would cost more than the run itself.
    bool kept = m_supply.keepSupply && m_supply.supplyGiven == &supply;
    if (m_supply.lenderIndexRows != m_run.GetClientRows().size()) {
        kept = false;
        IndexLenderCandidates(fromFile);
    }
    if (kept) {
        TakeBackSupply(supply);
    } else {
        for (auto& entry : m_supply.lenderIndex) {
            entry.second.current = false;
            entry.second.changedRows.clear();
            entry.second.offers.clear();
        }
        m_supply.offered.assign(m_supply.lenderGroupRows.size(), 0);
        m_supply.offeredOrdinals.assign(m_supply.lenderGroupRows.size(), 0);
    }
    m_supply.debtChangedRows.clear();
    supply.clear();
    m_supply.supplyGiven = &supply;

    std::vector<double> debts(m_run.GetClientRows().size(), 0.0);
    std::vector<char> debtsRead(m_run.GetClientRows().size(), 0);
    auto need = m_run.GetUncovered().begin();
    for (auto& entry : m_supply.lenderIndex) {
        const std::string& secCode = entry.first;
        LENDER_SECURITY& security = entry.second;
        while (need != m_run.GetUncovered().end() && need->first < secCode) ++need;
        if (need == m_run.GetUncovered().end() || need->first != secCode) {
            // No longer to be covered: its offers no longer count.
            DropSupplyItem(security);
            continue;
        }
        if (!security.changedRows.empty() && security.need == need->second) {
            PatchSupplyItem(security, debts, debtsRead);
        } else if (!security.current || security.need != need->second) {
            MakeSupplyItem(security, secCode, need->second, debts, debtsRead);
        }
        if (!security.item.clients.empty()) supply.push_back(std::move(security.item));
    }
    for (size_t group = 0; group < m_supply.offered.size(); ++group) {
        if (m_supply.offered[group] != 1) continue;
        const std::string& secCode = *m_supply.lenderSecurityCodes[m_supply.offeredOrdinals[group]];
        singles[FIRM_CLIENT(*m_run.GetClientRows()[m_supply.lenderGroupRows[group]])][secCode] = 1;
    }
    m_supply.singlesGiven = &singles;
}

void MarginLenderSupply::IndexLenderCandidates(bool fromFile) {
    m_supply.lenderIndex.clear();
    m_supply.lenderGroups.assign(m_run.GetClientRows().size(), 0);
    m_supply.lenderGroupRows.clear();
    m_supply.rowSecurities.assign(m_run.GetClientRows().size(), {});
    m_supply.rowPlaces.clear();
    std::map<FIRM_CLIENT, size_t> groups;
    for (size_t i = 0; i < m_run.GetClientRows().size(); ++i) {
        CVantrel_MarginRow4Correct& row = *m_run.GetClientRows()[i];
        m_supply.rowPlaces.emplace(&row, i);
        auto group = groups.emplace(static_cast<const FIRM_CLIENT&>(row), m_supply.lenderGroupRows.size());
        if (group.second) m_supply.lenderGroupRows.push_back(i);
        m_supply.lenderGroups[i] = group.first->second;
        if (!row.GetDepoAssets()) continue;
        for (const CVantrel_DepoAsset& item : *row.GetDepoAssets()) {
            CVantrel_DepoAsset& position = Mutable(item);
            if (fromFile && !m_run.IsPhase1ClientAllowed(position.clientCode)) continue;
            if (!m_run.IsAccountSelected(CodeOf(position.tradeAccount).c_str()) || position.limitKind != 0) continue;
            LENDER_CANDIDATE candidate;
            candidate.row = i;
            candidate.position = &position;
            LENDER_SECURITY& security = m_supply.lenderIndex[CodeOf(position.secCode)];
            if (m_supply.rowSecurities[i].empty() || m_supply.rowSecurities[i].back() != &security) {
                m_supply.rowSecurities[i].push_back(&security);
                ++security.rows;
            }
            security.candidates.push_back(candidate);
        }
    }
    m_supply.lenderSecurityCodes.clear();
    for (auto& entry : m_supply.lenderIndex) {
        entry.second.ordinal = m_supply.lenderSecurityCodes.size();
        m_supply.lenderSecurityCodes.push_back(&entry.first);
    }
    m_supply.lenderIndexRows = m_run.GetClientRows().size();
}

void MarginLenderSupply::TakeBackSupply(std::vector<SECURITY_SUPPLY>& supply) {
    // A lender's smaller debt changes an item only where it caps what the lender offers, and then
    // only that lender's part of it.
    for (size_t row : m_supply.debtChangedRows) {
        CVantrel_MoneyAsset* money = FindClientMoneyRow(*m_run.GetClientRows()[row]);
        const double debt = money ? money->Position() : 0.0;
        for (LENDER_SECURITY* security : m_supply.rowSecurities[row]) {
            if ((security->current || !security->changedRows.empty()) && DebtChangesItem(*security, row, debt)) {
                security->current = false;
                security->changedRows.push_back(row);
            }
        }
    }
    // The items handed out last time come back; those the matching changed were marked and are made
    // again by the build, in the storage they come back with.
    for (SECURITY_SUPPLY& item : supply) {
        auto found = m_supply.lenderIndex.find(item.secCode);
        if (found != m_supply.lenderIndex.end()) found->second.item = std::move(item);
    }
}

void MarginLenderSupply::DropSupplyItem(LENDER_SECURITY& security) {
    ForgetSupplyOffers(security);
    security.item = SECURITY_SUPPLY();
}

void MarginLenderSupply::ForgetSupplyOffers(LENDER_SECURITY& security) {
    for (size_t group : security.offers) {
        --m_supply.offered[group];
        m_supply.offeredOrdinals[group] -= security.ordinal;
    }
    security.offers.clear();
    security.lenderRows.clear();
    security.changedRows.clear();
    security.current = false;
}

double MarginLenderSupply::SupplyDebt(size_t row, std::vector<double>& debts, std::vector<char>& debtsRead) {
    if (!debtsRead[row]) {
        CVantrel_MoneyAsset* money = FindClientMoneyRow(*m_run.GetClientRows()[row]);
        debts[row] = money ? money->Position() : 0.0;
        debtsRead[row] = 1;
    }
    return debts[row];
}

size_t MarginLenderSupply::OfferRow(LENDER_SECURITY& security, size_t k, double debt, LENDER_CLIENT* lender) {
    std::vector<LENDER_CANDIDATE>& candidates = security.candidates;
    const size_t i = candidates[k].row;
    if (!lender) {
        for (; k < candidates.size() && candidates[k].row == i; ++k) candidates[k].offeredAsDebtor = false;
        return k;
    }
    for (; k < candidates.size() && candidates[k].row == i; ++k) {
        LENDER_CANDIDATE& candidate = candidates[k];
        CVantrel_DepoAsset& position = *candidate.position;
        if (!candidate.resolved) {
            candidate.mainIndex = m_run.MainIndex(position);
            candidate.phase1Index = m_run.Phase1Index(position);
            candidate.unitValue = m_run.GetUnitValue(candidate.mainIndex, candidate.phase1Index);
            candidate.lot = candidate.phase1Index >= 0 ? m_run.LotSizeOf(candidate.phase1Index) : 0;
            candidate.resolved = true;
        }
        const int phase1 = candidate.phase1Index;
        double n = position.Position();
        const double unit = candidate.unitValue;
        if (!DoubleEqual(unit, 0)) n = std::min(n, std::fabs(debt) / unit);
        n = std::min(n, static_cast<double>(std::llabs(security.need)));
        candidate.offeredAsDebtor = true;
        candidate.offered = n;
        if (phase1 < 0) continue;
        const int lot = candidate.lot;
        if (lot <= 0 || n < 1) continue;
        const int64_t rounded = RoundQtyToLot(WholeUnits(n), lot, false);
        if (rounded <= 0) continue;
        lender->positions.push_back({WholeUnits(n), rounded, &position});
        lender->total += WholeUnits(n);
        const size_t group = m_supply.lenderGroups[i];
        ++m_supply.offered[group];
        m_supply.offeredOrdinals[group] += security.ordinal;
        security.offers.push_back(group);
    }
    return k;
}

void MarginLenderSupply::SetSupplyItemIndexes(LENDER_SECURITY& security) {
    // The item carries the indexes of the last candidate of a row that owed money.
    security.item.mainIndex = -1;
    security.item.rolloverIndex = -1;
    for (size_t k = security.candidates.size(); k-- > 0;) {
        if (!security.candidates[k].offeredAsDebtor) continue;
        security.item.mainIndex = security.candidates[k].mainIndex;
        security.item.rolloverIndex = security.candidates[k].phase1Index;
        break;
    }
}

void MarginLenderSupply::PatchSupplyItem(LENDER_SECURITY& security, std::vector<double>& debts,
                                         std::vector<char>& debtsRead) {
    // Only the rows whose debt changed are offered again: every other lender of the item stands as the
    // last build made it, for neither its debt nor its positions nor the need changed since.
    std::vector<size_t>& changed = security.changedRows;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    SECURITY_SUPPLY& item = security.item;
    std::vector<LENDER_CLIENT>& lenders = item.clients;
    std::vector<size_t>& rows = security.lenderRows;
    std::vector<LENDER_CANDIDATE>& candidates = security.candidates;
    // The lenders and their rows are written back in place in one walk, in row order, a lender that no
    // longer lends left out: one removal at a time would move every lender after it, for each changed
    // row of a long list. A row that joins the item is put in its place after the walk.
    size_t next = 0;     // the first lender not yet walked
    size_t written = 0;  // the lenders kept so far
    auto keep = [&](size_t from) {
        if (written != from) {
            lenders[written] = std::move(lenders[from]);
            rows[written] = rows[from];
        }
        ++written;
    };
    struct JOINING {
        size_t place;  // among the lenders kept
        size_t row;
        LENDER_CLIENT lender;
    };
    std::vector<JOINING> joining;
    // The offers of the lenders made again, by group: each position a lender offered counted one.
    std::map<size_t, size_t> dropped;
    // One lender's storage serves every changed row; the key is set where a lender joins the item.
    std::optional<LENDER_CLIENT> made;
    for (size_t row : changed) {
        if (!made) made.emplace(*m_run.GetClientRows()[row]);
        LENDER_CLIENT& lender = *made;
        for (; next < rows.size() && rows[next] < row; ++next) keep(next);
        const bool had = next < rows.size() && rows[next] == row;
        if (had) WithdrawLender(m_supply, security, row, lenders[next], dropped);
        const size_t k = static_cast<size_t>(FirstCandidateOf(candidates, row) - candidates.begin());
        lender.positions.clear();
        lender.total = 0;
        if (k < candidates.size() && candidates[k].row == row) {
            const double debt = SupplyDebt(row, debts, debtsRead);
            OfferRow(security, k, debt, DoubleLess(debt, 0) ? &lender : nullptr);
        }
        if (lender.positions.empty()) {
            if (had) ++next;
            continue;
        }
        item.total += lender.total;
        if (had) {
            // The lender keeps its place; only what it offers changes.
            LENDER_CLIENT& kept = lenders[next];
            kept.positions.swap(lender.positions);
            kept.total = lender.total;
            keep(next++);
        } else {
            lender.key = *m_run.GetClientRows()[row];
            joining.push_back({written, row, lender});
        }
    }
    for (; next < rows.size(); ++next) keep(next);
    lenders.erase(lenders.begin() + static_cast<std::ptrdiff_t>(written), lenders.end());
    rows.resize(written);
    // From the last, so that the places of those before stand; of two at one place the first stays first.
    for (auto join = joining.rbegin(); join != joining.rend(); ++join) {
        lenders.insert(lenders.begin() + static_cast<std::ptrdiff_t>(join->place), std::move(join->lender));
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(join->place), join->row);
    }
    if (!dropped.empty()) DropOffers(security.offers, dropped);
    changed.clear();
    SetSupplyItemIndexes(security);
    security.current = true;
}

void MarginLenderSupply::MakeSupplyItem(LENDER_SECURITY& security, const std::string& secCode, int64_t need,
                                        std::vector<double>& debts, std::vector<char>& debtsRead) {
    ForgetSupplyOffers(security);
    security.need = need;
    // The item is made again in the storage of the one it replaces: its lenders are written over in
    // place, so that their position lists are not allocated anew on every pass of the lending loop.
    SECURITY_SUPPLY& item = security.item;
    item.secCode = secCode;
    item.total = 0;
    std::vector<LENDER_CLIENT>& lenders = item.clients;
    lenders.reserve(security.rows);
    size_t used = 0;
    std::vector<LENDER_CANDIDATE>& candidates = security.candidates;
    for (size_t k = 0; k < candidates.size();) {
        const size_t i = candidates[k].row;
        const double debt = SupplyDebt(i, debts, debtsRead);
        if (!DoubleLess(debt, 0)) {
            k = OfferRow(security, k, debt, nullptr);
            continue;
        }
        if (used == lenders.size()) {
            lenders.emplace_back(*m_run.GetClientRows()[i]);
        } else {
            lenders[used].key = *m_run.GetClientRows()[i];
            lenders[used].positions.clear();
            lenders[used].total = 0;
        }
        LENDER_CLIENT& lender = lenders[used];
        k = OfferRow(security, k, debt, &lender);
        if (!lender.positions.empty()) {
            item.total += lender.total;
            security.lenderRows.push_back(i);
            ++used;
        }
    }
    lenders.erase(lenders.begin() + static_cast<std::ptrdiff_t>(used), lenders.end());
    SetSupplyItemIndexes(security);
    security.current = true;
}

void MarginLenderSupply::Changed(const CVantrel_MarginRow4Correct& moneyRow,
                                 const CVantrel_DepoAsset& position) {
    auto own = m_supply.lenderIndex.find(CodeOf(position.secCode));
    if (own != m_supply.lenderIndex.end()) {
        own->second.current = false;
        own->second.changedRows.clear();
    }
    auto place = m_supply.rowPlaces.find(&moneyRow);
    if (place == m_supply.rowPlaces.end() || place->second >= m_supply.rowSecurities.size()) return;
    m_supply.debtChangedRows.push_back(place->second);
}

bool MarginLenderSupply::DebtChangesItem(const LENDER_SECURITY& security, size_t row, double debt) {
    const bool debtor = DoubleLess(debt, 0);
    const std::vector<LENDER_CANDIDATE>& candidates = security.candidates;
    for (auto k = FirstCandidateOf(candidates, row); k != candidates.end() && k->row == row; ++k) {
        if (k->offeredAsDebtor != debtor) return true;
        if (!debtor) continue;
        double n = k->position->Position();
        if (!DoubleEqual(k->unitValue, 0)) n = std::min(n, std::fabs(debt) / k->unitValue);
        n = std::min(n, static_cast<double>(std::llabs(security.need)));
        if (n != k->offered) return true;
    }
    return false;
}
