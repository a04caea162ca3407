// The two phases of the margin rollover: phase 1 covers the clients' shorts and lets indebted clients
// lend what the donor must deliver; phase 2 covers the donor's remaining shorts from clients who hold
// the security in an OTC class and owe nothing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "rollover/margin/marginal_rollover.h"
#include "rollover/margin/marginal_rollover_shared.h"
#include "framework/host/front_client.h"
#include "framework/support/notices.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "model/lots.h"
#include "model/position_flags.h"
#include "resources/resource.h"
#include "rollover/common/rollover_terms.h"

namespace {

// The delta is signed from the holder's side: plus when the position gains units, minus when it
// gives them up. Callers reach positions through Mutable on elements of the row's position set.
// Only the balance is touched here, so the security codes that DonorPositionsOf searches by stay
// as they were.
void ChangeBalance(CVantrel_DepoAsset& position, double delta) {
    position.SetCurrentBalance(position.GetCurrentBalance() + delta);
}

}  // namespace

void ShowRolloverNotice(const char* text) {
    PostNotice(text, kNoticeInformation, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_ROLLOVER_MARGIN).c_str(), false);
}

// The message is cut at 511 characters by snprintf. The strings behind the c_str() calls are
// temporaries that live until the call ends, so the pointers must not be kept beyond it.
void ReportFailedCommission(CVantrel_MoveOrder& order) {
    char text[512];
    snprintf(text, sizeof text, LoadResString(IDS_MARGIN_FEE_FAILED).c_str(), order.GetClientCode().c_str(),
             order.GetSecurityCode().c_str());
    ShowRolloverNotice(text);
}

// Collects the text for GetUncoveredReports and shows nothing itself. The quantity is cast to long
// long because a variadic call does no conversion: the argument must have the very type the
// resource's format expects.
void MarginalRolloverAlgorithm::ReportUncovered(const CVantrel_DepoAsset& position, int64_t quantity) {
    char text[512];
    snprintf(text, sizeof text, LoadResString(IDS_MARGIN_SHORT_NOT_COVERED).c_str(),
             CodeOf(position.clientCode).c_str(), CodeOf(position.secCode).c_str(), static_cast<long long>(quantity));
    m_uncoveredReports.push_back(text);
}

// Call this before the mirror is made and before any balance is changed. A refused order is
// deleted here and the caller's pointer cleared, so the caller has nothing to free or undo and can
// simply leave the step.
bool MarginalRolloverAlgorithm::KeepSoundOrder(CVantrel_MoveOrder*& order) {
    // The donor's mirror repeats the order's price, quantity and second-part price: the client's order
    // answers for both.
    if (IsSoundRolloverOrder(*order, {CalcOrderValue, Storage()})) return true;
    delete order;
    order = nullptr;
    return false;
}

// ----- donor positions

namespace {

// The donor's positions in a security, one per account, in the accounts' order.
std::vector<CVantrel_DepoAsset*> DonorPositionsOf(DONOR_POSITIONS* positions, const char* secCode) {
    std::vector<CVantrel_DepoAsset*> found;
    if (!positions) return found;
    // The probe carries the security code and the lowest possible limit kind, so lower_bound lands
    // at the start of the security's positions, whatever limit kind the first of them has.
    DEPO_ROW probe;
    strncpy(probe.secCode, secCode, sizeof probe.secCode - 1);
    probe.limitKind = INT_MIN;
    for (auto it = positions->lower_bound(CVantrel_DepoAsset(probe, "")); it != positions->end(); ++it) {
        // The comparison is bounded by the field width, since a code may fill its field. The walk
        // relies on the set keeping a security's positions next to each other and ends at the
        // first other code.
        if (strncmp(it->secCode, secCode, kCodeSize) != 0) break;
        found.push_back(&Mutable(*it));
    }
    return found;
}

// A part of the donor's sale: the account's position it comes from and its units.
struct DONOR_SALE {
    // Borrowed from the donor's row. It is null when the donor has no position in the security and
    // none could be opened; the sale then still gets its orders, but no donor balance is changed.
    CVantrel_DepoAsset* position;
    int64_t units;
};

// The donor's sale of `units` (whole lots of `lot`) from its positions in the security, account by
// account: the first account that holds the whole sale sells it. Where none does, the accounts sell the
// whole lots they hold in turn, as the position rollover takes its donors, and what they lack together
// goes where the most is left (else on the first that sold): the one account that goes short, which
// phase 2 borrows for, and only by what the accounts together lack in whole lots. Empty where no account
// holds any.
std::vector<DONOR_SALE> PlanDonorSale(const std::vector<CVantrel_DepoAsset*>& held, int64_t units, int lot) {
    for (CVantrel_DepoAsset* position : held) {
        if (WholeUnits(position->Position()) >= units) return {{position, units}};
    }
    // Reached when no single account holds the whole sale. Example: 50 units in lots of 10,
    // accounts holding 25 and 18. They sell 20 and 10, which leaves 20 to place. The rests are 5
    // and 8, so the second account takes the 20, sells 30 in all and ends 12 short.
    std::vector<int64_t> sold(held.size(), 0);
    int64_t left = units;
    size_t first = held.size();
    for (size_t i = 0; i < held.size() && left > 0; ++i) {
        // An account that is already short counts as holding nothing, so it cannot add a negative
        // part to the sale. Rounding down leaves any broken lot on the account as its rest.
        const int64_t whole = RoundQtyToLot(std::max<int64_t>(0, WholeUnits(held[i]->Position())), lot, false);
        sold[i] = std::min(whole, left);
        left -= sold[i];
        if (sold[i] > 0 && first == held.size()) first = i;
    }
    size_t most = held.size();
    for (size_t i = 0; i < held.size() && left > 0; ++i) {
        const double rest = held[i]->Position() - static_cast<double>(sold[i]);
        // An account without a positive rest cannot take the missing units in this pass, which
        // keeps accounts that are already short from being pushed deeper.
        if (!DoubleGreaterPrec(rest, 0, 8)) continue;
        if (most == held.size() || DoubleGreater(rest, held[most]->Position() - static_cast<double>(sold[most]))) most = i;
    }
    if (left > 0) {
        // No account has a rest when all of them sold exactly what they held: with 20 and 10 held,
        // lots of 10 and a sale of 50, the first account takes the missing 20 and sells 40. If no
        // account sold either, the empty plan tells the caller to choose a position itself.
        if (most == held.size()) most = first;
        if (most == held.size()) return {};
        sold[most] += left;
    }
    std::vector<DONOR_SALE> parts;
    for (size_t i = 0; i < held.size(); ++i) {
        if (sold[i] > 0) parts.push_back({held[i], sold[i]});
    }
    return parts;
}

}  // namespace

// An account that holds the security is preferred. Failing that, an existing zero or short
// position is returned, so DonorPositionFor opens a new one just when the donor has no position in
// the security at all.
CVantrel_DepoAsset* MarginalRolloverAlgorithm::FindDonorPosition(DONOR_POSITIONS* positions, const char* secCode) {
    const std::vector<CVantrel_DepoAsset*> found = DonorPositionsOf(positions, secCode);
    for (CVantrel_DepoAsset* position : found) {
        if (DoubleGreaterPrec(position->Position(), 0, 8)) return position;
    }
    return found.empty() ? nullptr : found.back();
}

// The firm and client codes come from the run's inputs, the tag from the donor's row. The result
// is null when the row has no position set, and also when the set already holds an equivalent
// position: that one is not returned, so callers look for it first and must handle null.
CVantrel_DepoAsset* MarginalRolloverAlgorithm::AddDonorPosition(CVantrel_MarginRow4Correct& donor,
                                                                const char* account, const char* secCode) {
    DONOR_POSITIONS* positions = donor.GetDepoAssets();
    if (!positions) return nullptr;
    DEPO_ROW row;
    strncpy(row.firmCode, partnerFirmCode.c_str(), sizeof row.firmCode - 1);
    strncpy(row.clientCode, donorCode.c_str(), sizeof row.clientCode - 1);
    strncpy(row.tradeAccount, account, sizeof row.tradeAccount - 1);
    strncpy(row.secCode, secCode, sizeof row.secCode - 1);
    auto inserted = positions->insert(CVantrel_DepoAsset(row, donor.GetTag()));
    return inserted.second ? &Mutable(*inserted.first) : nullptr;
}

// When the donor has no position in the security, one is opened under the trade account code of
// the client's position. The result can still be null, as AddDonorPosition's can.
CVantrel_DepoAsset* MarginalRolloverAlgorithm::DonorPositionFor(CVantrel_MarginRow4Correct& donor,
                                                                const CVantrel_DepoAsset& position) {
    CVantrel_DepoAsset* found = FindDonorPosition(donor.GetDepoAssets(), position.secCode);
    return found ? found : AddDonorPosition(donor, CodeOf(position.tradeAccount).c_str(), position.secCode);
}

// Client types 4 and 5 need flag 8 or 16 and none of 1, 2 and 4; the other types need 1 or 4 and
// none of 2, 8 and 16. So flag 2 refuses a position for every type, and a mix such as 1 with 8
// passes for none.
bool MarginalRolloverAlgorithm::PassesFlagsTest(CVantrel_MarginRowBasic& row, CVantrel_DepoAsset& position) {
    const int type = row.GetClientType();
    const int flags = PositionRow::GetHostFlags2(type, row.GetTag(), position);
    if (type == 4 || type == 5) return (flags & (1 | 2 | 4)) == 0 && (flags & (8 | 16)) != 0;
    return (flags & (8 | 16 | 2)) == 0 && (flags & (1 | 4)) != 0;
}

// ----- phase 1: short cover

void MarginalRolloverAlgorithm::CoverClientShortPositions(CVantrel_MarginRow4Correct& client,
                                                          CVantrel_MarginRow4Correct& donor,
                                                          ROLLOVER_ORDER_PAIRS& pairs,
                                                          std::map<std::string, int64_t>& quantities,
                                                          double& commissionSum, double& volumeSum) {
    // Works through the client's shorts one position at a time. The sums and quantities are added
    // to, not reset, so one set of them can gather the results of many clients.
    DONOR_POSITIONS* positions = client.GetDepoAssets();
    if (!positions) return;
    const bool fromFile = IsPhase1ClientListFromFile();
    for (const CVantrel_DepoAsset& item : *positions) {
        CVantrel_DepoAsset& position = Mutable(item);
        const double held = position.Position();
        if (!IsBelowZero8(held) || !PassesFlagsTest(client, position)) continue;
        if (fromFile && !IsPhase1ClientAllowed(position.clientCode)) continue;
        if (!IsAccountSelected(CodeOf(position.tradeAccount).c_str())) continue;
        const int64_t shortQty = WholeUnits(std::fabs(held));
        // Each lookup is made only when the one before it succeeded, and a failure carries on as
        // -1 or 0 down to the single test below. Written as !(price > 0), that test also refuses a
        // price that is not a number.
        const int main = MainIndex(position);
        const int phase1 = main >= 0 ? Phase1Index(position) : -1;
        const int lot = phase1 >= 0 ? LotSizeOf(phase1) : 0;
        const double price = lot > 0 ? GetRepoPrice(main, phase1) : 0;
        if (main < 0 || phase1 < 0 || lot <= 0 || !(price > 0)) {
            // Left without an order: the user must see it, the settlement would fail otherwise.
            ReportUncovered(position, shortQty);
            continue;
        }
        // Rounded up, so that the short is closed in full: a short of 25 with lots of 10 is bought
        // back as 30 and leaves the client 5 long.
        const int64_t quantity = RoundQtyToLot(shortQty, lot, true);
        const int64_t covered =
            CoverShortFromDonor(donor, position, {main, phase1, lot, price}, quantity, pairs, commissionSum, volumeSum);
        // Left short in part or in full without an order: the user must see it, the settlement would fail
        // otherwise.
        if (covered < quantity) ReportUncovered(position, shortQty - covered);
        if (covered > 0) quantities[CodeOf(position.secCode)] += covered;
    }
}

// Splits the purchase by the donor's accounts, with one order pair per part. Every part's units
// are a multiple of the lot when the quantity is one, which the division into lots below depends
// on.
int64_t MarginalRolloverAlgorithm::CoverShortFromDonor(CVantrel_MarginRow4Correct& donor, CVantrel_DepoAsset& position,
                                                       const ShortCoverTerms& terms, int64_t quantity,
                                                       ROLLOVER_ORDER_PAIRS& pairs, double& commissionSum,
                                                       double& volumeSum) {
    std::vector<DONOR_SALE> sales =
        PlanDonorSale(DonorPositionsOf(donor.GetDepoAssets(), position.secCode), quantity, terms.lot);
    // No account holds the security, so the whole sale is booked on one donor position, opened if
    // need be, and that position goes short by the full quantity.
    if (sales.empty()) sales.push_back({DonorPositionFor(donor, position), quantity});
    int64_t covered = 0;
    for (const DONOR_SALE& sale : sales) {
        CVantrel_MoveOrder* order =
            CreateClientOrder(1, position.clientCode, CodeOf(position.firmCode).c_str(),
                              CodeOf(position.tradeAccount).c_str(), 1, sale.units / terms.lot, terms.price,
                              terms.phase1, terms.main, donorCode.c_str(), partnerFirmCode.c_str(),
                              partnerFirmName.c_str(), false);
        // The parts made so far stand and the rest are dropped. The returned count falls short of
        // the quantity, and from that the caller knows what to report.
        if (!KeepSoundOrder(order)) break;
        ChangeBalance(position, static_cast<double>(sale.units));
        commissionSum += CalcOrderCommission(*order);
        volumeSum += order->CalcVolume(true, {CalcOrderValue, Storage()});
        const std::string account = CodeOf(sale.position ? sale.position->tradeAccount : position.tradeAccount);
        // The mirror starts as a copy of the finished client order, and MakeDonorOrder then turns
        // it into the donor's side. The second-part price is passed on, so both orders of the pair
        // carry the same one.
        auto* mirror = new CVantrel_MoveOrder(*order);
        const double repo2Price = order->GetRepo2Price();
        MakeDonorOrder(1, *mirror, ClassFlagsOf(terms.phase1), donorCode.c_str(), account.c_str(), &repo2Price);
        if (sale.position) ChangeBalance(*sale.position, -static_cast<double>(sale.units));
        pairs.push_back({order, mirror});
        donorAccountFound = account;
        covered += sale.units;
    }
    return covered;
}

// ----- phase 1: lending

void MarginalRolloverAlgorithm::BuildSecuritySupply(std::vector<SECURITY_SUPPLY>& supply,
                                                    std::map<FIRM_CLIENT, std::map<std::string, int>>& singles) {
    m_supply.Build(supply, singles);
}

// Returns false before any order is made when the lot, the price or the quantity will not do, and
// reports the units when the made order is refused. On success it books both positions and the
// client's volume, but not the money: `volume` is set for the caller to credit, and is left alone
// on failure.
bool MarginalRolloverAlgorithm::MakeLendingPair(CVantrel_MarginRow4Correct& donor, CVantrel_MarginRow4Correct& row,
                                                CVantrel_DepoAsset& position, int mainIndex, int phase1Index,
                                                int64_t n, PREVIOUS_VOLUMES* volumes, double* volume) {
    const int lot = LotSizeOf(phase1Index);
    const double price = GetRepoPrice(mainIndex, phase1Index);
    if (lot <= 0 || !(price > 0) || n <= 0) return false;
    CVantrel_DepoAsset* donorPosition = DonorPositionFor(donor, position);
    // The order counts lots while the balances below move by n units, so n has to be a multiple of
    // the lot; a remainder would be booked without being ordered.
    CVantrel_MoveOrder* order =
        CreateClientOrder(1, position.clientCode, CodeOf(position.firmCode).c_str(), CodeOf(position.tradeAccount).c_str(),
                          0, n / lot, price, phase1Index, mainIndex, donorCode.c_str(), partnerFirmCode.c_str(),
                          partnerFirmName.c_str(), true);
    if (!KeepSoundOrder(order)) {
        ReportUncovered(position, n);
        return false;
    }
    const double orderVolume = order->CalcVolume(true, {CalcOrderValue, Storage()});
    if (volumes) (*volumes)[FIRM_CLIENT(row.GetFirmCode(), row.GetClientCode())] += orderVolume;
    const std::string account = CodeOf(donorPosition ? donorPosition->tradeAccount : position.tradeAccount);
    auto* mirror = new CVantrel_MoveOrder(*order);
    const double repo2Price = order->GetRepo2Price();
    MakeDonorOrder(1, *mirror, ClassFlagsOf(phase1Index), donorCode.c_str(), account.c_str(), &repo2Price);
    m_pairs.push_back({order, mirror});
    donorAccountFound = account;
    ChangeBalance(position, -static_cast<double>(n));
    if (donorPosition) ChangeBalance(*donorPosition, static_cast<double>(n));
    // Told once the balance has changed, so that what the supply keeps about this client's
    // position can be brought up to date for the next build.
    m_supply.Changed(row, position);
    *volume = orderVolume;
    return true;
}

// Goes through the lenders listed in `singles` and lets each lend against its own money debt.
// Every loan lowers the item's total and the security's open need and raises the lender's money,
// so later steps of the walk see what is left.
void MarginalRolloverAlgorithm::MatchSingleLenders(CVantrel_MarginRow4Correct& donor,
                                                   std::vector<SECURITY_SUPPLY>& supply,
                                                   std::map<FIRM_CLIENT, std::map<std::string, int>>& singles,
                                                   PREVIOUS_VOLUMES* volumes) {
    // Straight from a build of the run's lending loop, a single lender offers one position, so it is found
    // only in the item of the security it is listed with (the items are in the order of their codes).
    const bool fromBuild = m_supply.TakeSingles(supply, singles);
    // A lender that lent is marked, and the items lose their marked lenders in one walk at the end: one
    // removal at a time would move every lender after it. A single lender is looked for once in an item,
    // so a marked lender is never looked for again.
    std::vector<std::vector<char>> lent(supply.size());
    for (const auto& single : singles) {
        // The full range is the general case. After a build, the binary search narrows it to one
        // item, which is right only while the supply is still in code order; a code that is not in
        // the supply gives an empty range.
        size_t from = 0, to = supply.size();
        if (fromBuild && single.second.size() == 1) {
            const std::string& secCode = single.second.begin()->first;
            auto at = std::lower_bound(supply.begin(), supply.end(), secCode,
                                       [](const SECURITY_SUPPLY& s, const std::string& code) { return s.secCode < code; });
            from = static_cast<size_t>(at - supply.begin());
            to = at != supply.end() && at->secCode == secCode ? from + 1 : from;
        }
        for (size_t at = from; at < to; ++at) {
            SECURITY_SUPPLY& item = supply[at];
            auto lender = std::find_if(item.clients.begin(), item.clients.end(),
                                       [&](const LENDER_CLIENT& c) { return c.key == single.first; });
            if (lender == item.clients.end() || lender->positions.empty()) continue;
            auto need = m_uncovered.find(item.secCode);
            if (need == m_uncovered.end()) continue;
            CVantrel_MarginRow4Correct* row = FindClientRow(single.first);
            CVantrel_MoneyAsset* money = row ? FindClientMoneyRow(*row) : nullptr;
            if (!money || !DoubleLess(money->Position(), 0)) continue;
            const double debt = money->Position();
            LENDER_POSITION& offered = lender->positions.front();
            CVantrel_DepoAsset& position = *offered.position;
            const int main = MainIndex(position);
            const int phase1 = Phase1Index(position);
            if (main < 0 || phase1 < 0) continue;
            const double price = GetRepoPrice(main, phase1);
            const int lot = LotSizeOf(phase1);
            if (!(price > 0) || lot <= 0) {
                ReportUncovered(position, offered.rounded);
                continue;
            }
            // The least of the offer, what the debt pays for in whole lots, and the open need.
            // With 100 offered, a debt of 2550, a price of 100, lots of 10 and a need of 50, the
            // debt gives 25 units, rounded down to 20, and 20 are lent.
            const int64_t n = std::min({offered.rounded, RoundQtyToLot(WholeUnits(std::fabs(debt) / price), lot, false),
                                        need->second});
            double volume = 0;
            if (n <= 0 || !MakeLendingPair(donor, *row, position, main, phase1, n, volumes, &volume)) continue;
            item.total -= n;
            // The marks are allocated at an item's first loan, so an empty list means that nobody
            // lent there and the closing walk can pass the item by.
            if (lent[at].empty()) lent[at].assign(item.clients.size(), 0);
            lent[at][static_cast<size_t>(lender - item.clients.begin())] = 1;
            need->second -= n;
            // A met need leaves the map altogether: the lookups here and in MatchFirstSecurity
            // take a missing entry as nothing left to cover. The iterator is dead after the erase
            // and is not used again.
            if (need->second <= 0) m_uncovered.erase(need);
            money->SetCurrentBalance(money->GetCurrentBalance() + volume);
        }
    }
    for (size_t at = 0; at < supply.size(); ++at) {
        if (lent[at].empty()) continue;
        // Moves the remaining lenders forward over the marked ones and keeps their order: of A, B,
        // C, D with B marked, C and D move to places 1 and 2 and the last place is cut off. The
        // test before the move keeps a lender from being moved onto itself.
        std::vector<LENDER_CLIENT>& clients = supply[at].clients;
        size_t kept = 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (lent[at][i]) continue;
            if (kept != i) clients[kept] = std::move(clients[i]);
            ++kept;
        }
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(kept), clients.end());
    }
}

// The lowest key goes first. Normally that is the largest surplus of supply over need by value;
// with optimizeByQty it is the largest need by value. At a unit value of 5, need 100 with supply
// 300 gives -1000 and need 200 with supply 250 gives -250, so the first wins; by need alone the
// keys are -500 and -1000, and the second wins.
double MarginalRolloverAlgorithm::SupplySortKey(const SECURITY_SUPPLY& item) {
    auto it = m_uncovered.find(item.secCode);
    const int64_t need = it == m_uncovered.end() ? int64_t{0} : it->second;
    const double unit = GetUnitValue(item.mainIndex, item.rolloverIndex);
    return optimizeByQty ? unit * static_cast<double>(-need) : static_cast<double>(need - item.total) * unit;
}

namespace {
// When neither key is less than the other the code decides, so the order does not depend on how
// std::sort treats equal elements.
bool SupplyKeysLess(double keyA, const std::string& codeA, double keyB, const std::string& codeB) {
    if (DoubleLess(keyA, keyB)) return true;
    if (DoubleLess(keyB, keyA)) return false;
    return codeA < codeB;
}
}  // namespace

// An item is never less than itself, as a sort's comparison must have it; the early answer also
// saves working out the same key twice.
bool MarginalRolloverAlgorithm::SecuritySupplyLess(const SECURITY_SUPPLY& a, const SECURITY_SUPPLY& b) {
    if (&a == &b) return false;
    return SupplyKeysLess(SupplySortKey(a), a.secCode, SupplySortKey(b), b.secCode);
}

// Lenders with fewer positions on offer come first, and among those the ones with the smaller
// total: a client with one position of 500 goes before a client with two that total 20.
bool MarginalRolloverAlgorithm::LenderClientLess(const LENDER_CLIENT& a, const LENDER_CLIENT& b) {
    if (a.positions.size() != b.positions.size()) return a.positions.size() < b.positions.size();
    return a.total < b.total;
}

// One pass of the lending loop: puts the supply in order, takes the security at its front and goes
// through that security's lenders until its need is met or they run out. The supply is left
// reordered and partly used up.
void MarginalRolloverAlgorithm::MatchFirstSecurity(CVantrel_MarginRow4Correct& donor,
                                                   std::vector<SECURITY_SUPPLY>& supply, PREVIOUS_VOLUMES* volumes) {
    // The reordering below ends the code order that MatchSingleLenders' binary search needs, so
    // the supply must no longer vouch for the singles of its last build.
    m_supply.ForgetSingles();
    if (supply.empty()) return;
    // Sorted by SecuritySupplyLess with each item's key worked out once: the places are sorted as the
    // items would be (the same comparisons give the same order) and the items then put in them.
    std::vector<double> keys;
    std::vector<size_t> places(supply.size());
    keys.reserve(supply.size());
    for (size_t i = 0; i < supply.size(); ++i) {
        keys.push_back(SupplySortKey(supply[i]));
        places[i] = i;
    }
    std::sort(places.begin(), places.end(), [&](size_t a, size_t b) {
        return a != b && SupplyKeysLess(keys[a], supply[a].secCode, keys[b], supply[b].secCode);
    });
    std::vector<SECURITY_SUPPLY> sorted;
    sorted.reserve(supply.size());
    // The items may be moved only now: until the sort has ended, its comparison still reads their
    // codes in the old places.
    for (size_t place : places) sorted.push_back(std::move(supply[place]));
    supply.swap(sorted);
    // Only the first security is matched on this pass; the next pass builds the supply again.
    SECURITY_SUPPLY& first = supply.front();
    std::stable_sort(first.clients.begin(), first.clients.end(), LenderClientLess);
    // Its lenders are now in another order than the next build would give them.
    m_supply.Unsettle(first.secCode);
    for (LENDER_CLIENT& lender : first.clients) {
        if (lender.positions.empty()) continue;
        auto need = m_uncovered.find(first.secCode);
        // An earlier lender met the need and its entry was erased, so the remaining lenders have
        // nothing left to lend for.
        if (need == m_uncovered.end()) break;
        CVantrel_MarginRow4Correct* row = FindClientRow(lender.key);
        if (!row) continue;
        // The lender's first position stands for all its positions in this security: the indexes,
        // price and lot found for it serve every loan in the loop below.
        CVantrel_DepoAsset& head = *lender.positions.front().position;
        const int main = MainIndex(head);
        const int phase1 = Phase1Index(head);
        CVantrel_MoneyAsset* money = FindClientMoneyRow(*row);
        if (main < 0 || phase1 < 0 || !money) continue;
        const double debt = money->Position();
        const double price = GetRepoPrice(main, phase1);
        const int lot = LotSizeOf(phase1);
        if (!(price > 0) || lot <= 0) {
            ReportUncovered(head, lender.positions.front().rounded);
            continue;
        }
        while (!lender.positions.empty() && DoubleLess(debt, 0) && need->second > 0) {
            LENDER_POSITION offered = lender.positions.front();
            const int64_t n = std::min(
                {offered.rounded, RoundQtyToLot(WholeUnits(std::fabs(debt) / price), lot, false), need->second});
            if (n < 1) break;
            double volume = 0;
            if (!MakeLendingPair(donor, *row, *offered.position, main, phase1, n, volumes, &volume)) break;
            lender.positions.erase(lender.positions.begin());
            first.total -= n;
            need->second -= n;
            money->SetCurrentBalance(money->GetCurrentBalance() + volume);
        }
        if (need->second <= 0) m_uncovered.erase(need);
    }
}

// Charges the clients' sales, that is the lending orders; the purchases that cover shorts had
// their commission added to commissionSum when they were made. A fee lowers the client's money, so
// it adds to the debt RollMoneyDebtors finds afterwards. Nothing marks a pair as charged: a second
// call would charge it again.
void MarginalRolloverAlgorithm::ChargeSellCommissions() {
    for (ROLLOVER_ORDER_PAIR& pair : m_pairs) {
        if (!pair.client || !pair.client->IsSell()) continue;
        const double commission = CalcOrderCommission(*pair.client);
        CVantrel_MarginRow4Correct* row =
            FindClientRow(FIRM_CLIENT(pair.client->GetFirmCode().c_str(), pair.client->GetClientCode().c_str()));
        CVantrel_MoneyAsset* money = row ? FindClientMoneyRow(*row) : nullptr;
        if (money) money->SetCurrentBalance(money->GetCurrentBalance() - commission);
    }
}

// Finds the position by security and account. Without addPosition an order on an account the row
// does not know gives null, and the caller then changes no position.
CVantrel_DepoAsset* MarginalRolloverAlgorithm::PositionOfOrder(CVantrel_MarginRow4Correct& row,
                                                               CVantrel_MoveOrder& order, bool addPosition) {
    DONOR_POSITIONS* positions = row.GetDepoAssets();
    if (!positions) return nullptr;
    const std::string& secCode = SecurityCodeOf(order.GetSecurityIndex());
    const std::string account = order.GetAccount();
    // The field may fill its width without a closing zero, so its length is bounded first.
    // Comparing lengths before bytes keeps a code from matching a longer one that begins with it.
    auto same = [](const char* field, const std::string& code) {
        return strnlen(field, kCodeSize) == code.size() && memcmp(field, code.data(), code.size()) == 0;
    };
    for (const CVantrel_DepoAsset& item : *positions) {
        if (same(item.secCode, secCode) && same(item.tradeAccount, account)) return &Mutable(item);
    }
    return addPosition ? AddDonorPosition(row, account.c_str(), secCode.c_str()) : nullptr;
}

// An order's quantity is in lots, while balances are in units: a sale of 3 lots of 10 gives -30, a
// purchase of the same size +30.
double MarginalRolloverAlgorithm::SignedUnitsOf(CVantrel_MoveOrder& order) {
    const int secIndex = order.GetSecurityIndex();
    const int lot = secIndex >= 0 ? LotSizeOf(secIndex) : 1;
    const double units = ScaledToDouble(order.GetQuantity()) * lot;
    return order.IsSell() ? -units : units;
}

// Expects the units of `from` to be booked on its account already. For a sale of 30 the units are
// -30: the old account gets 30 back and the new one gives 30 up, so the donor's total stays the
// same. If either position cannot be had, or both orders share one, no balance changes.
void MarginalRolloverAlgorithm::MoveDonorUnits(CVantrel_MarginRow4Correct& donor, CVantrel_MoveOrder& from,
                                               CVantrel_MoveOrder& to) {
    const double units = SignedUnitsOf(from);
    CVantrel_DepoAsset* left = PositionOfOrder(donor, from, true);
    CVantrel_DepoAsset* taken = PositionOfOrder(donor, to, true);
    if (!left || !taken || left == taken) return;
    ChangeBalance(*left, -units);
    ChangeBalance(*taken, units);
}

// Books one order on both sides of the row: a sale brings money in and takes units out, a purchase
// does the reverse. A row without a money row still has its position changed. Each call books
// again, so an order should be applied once.
void MarginalRolloverAlgorithm::ApplyOrderToRow(CVantrel_MarginRow4Correct& row, CVantrel_MoveOrder& order,
                                                bool addPosition) {
    CVantrel_MoneyAsset* money = FindClientMoneyRow(row);
    if (money) {
        const double volume = order.CalcVolume(true, {CalcOrderValue, Storage()});
        money->SetCurrentBalance(money->GetCurrentBalance() + (order.IsSell() ? volume : -volume));
    }
    if (CVantrel_DepoAsset* position = PositionOfOrder(row, order, addPosition)) {
        ChangeBalance(*position, SignedUnitsOf(order));
    }
}

// ----- phase 2

bool MarginalRolloverAlgorithm::IsPhase2ClientEligible(const CVantrel_MarginRowBasic& row) {
    if (row.GetKind() != 0 || donorCode == row.GetClientCode()) return false;
    // A client list from a file takes the place of the leverage test rather than adding to it. The
    // run's client filter below applies in both cases.
    if (IsPhase2ClientListFromFile()) {
        if (!IsPhase2ClientAllowed(row.GetClientCode())) return false;
    } else if (!HasLeverage(row, rmMarginalOtc, nullptr)) {
        return false;
    }
    return !m_clientFilter || m_clientFilter->empty() ||
           m_clientFilter->count(FIRM_CLIENT_TAG(row.GetFirmCode(), row.GetClientCode(), row.GetTag())) != 0;
}

// A client without a money row fails, since nothing shows that it owes no money; a balance of
// exactly zero passes. Among the positions, shorts of limit kind 0 alone count as debts.
bool MarginalRolloverAlgorithm::HasNoDebts(CVantrel_MarginRow4Correct& row) {
    CVantrel_MoneyAsset* money = FindClientMoneyRow(row);
    if (!money || DoubleLess(money->Position(), 0)) return false;
    if (DONOR_POSITIONS* positions = row.GetDepoAssets()) {
        for (const CVantrel_DepoAsset& position : *positions) {
            if (position.limitKind == 0 && IsBelowZero8(position.Position())) return false;
        }
    }
    return true;
}

void MarginalRolloverAlgorithm::CollectOtcLenders(std::map<std::string, std::vector<LENDER_CLIENT>>& offers) {
    CollectOtcOffers(offers, nullptr);
}

// Rebuilds the holders from all margin rows. A client that already has a row in this run is judged
// by that row, so the changes phase 1 made to its money and positions count. Other clients are
// loaded here and join the client rows if they pass.
void MarginalRolloverAlgorithm::FindOtcHolders() {
    m_otc.Clear();
    MARGIN_ROW_SET* rows = marginRows ? marginRows : GetMarginRows(Storage());
    if (!rows) return;
    for (const CVantrel_MarginRow& margin : *rows) {
        if (margin.GetMarketType() == FIRM_CLIENT::kDerivativesMarket || margin.GetKind() != 0) continue;
        CVantrel_MarginRow4Correct* client = nullptr;
        auto indexed = m_clientIndex.find(margin);
        if (indexed != m_clientIndex.end()) {
            client = m_clientRows[indexed->second];
            if (!IsPhase2ClientEligible(*client) || !HasNoDebts(*client)) continue;
        } else {
            // Tested on the bare margin row first, so money and positions are not loaded for
            // clients who could not take part anyway.
            if (!IsPhase2ClientEligible(margin)) continue;
            std::unique_ptr<CVantrel_MarginRow4Correct> copy = TakeLoadedRow(margin);
            const bool loaded = copy != nullptr;
            if (!loaded) {
                copy = std::make_unique<CVantrel_MarginRow4Correct>(margin);
                copy->LoadMoneyAssets();
            }
            CVantrel_MoneyAsset* money = FindClientMoneyRow(*copy);
            if (!money) continue;
            // The row keeps just the money row that the debt test looks at. `money` was found in
            // the set replaced here and must not be used after this line.
            copy->SetMoneyAssets(CVantrel_MarginRow4Correct::MoneyAssets{*money});
            if (!loaded) copy->LoadDepoAssets();
            if (!HasNoDebts(*copy)) {
                KeepLoadedRow(std::move(copy));
                continue;
            }
            // Scaling comes after the debt test, so the rows handed to KeepLoadedRow are still
            // unscaled, and a row taken back from there is scaled once and not twice.
            ScaleByLots(*copy, *this);
            client = copy.release();
            AddClientRow(client);
        }
        m_otc.AddHolder(*client);
    }
}

// The holders are looked up when m_otc asks for it; later calls build their offers from the
// holders already found.
void MarginalRolloverAlgorithm::CollectOtcOffers(std::map<std::string, std::vector<LENDER_CLIENT>>& offers,
                                                 std::map<std::string, int64_t>* totals) {
    if (m_otc.ToFind()) FindOtcHolders();
    m_otc.Offer(offers, totals);
}

// Takes the lenders in the order given and lets each position lend its whole rounded offer until
// one would reach the need; that one is trimmed. Balances, offers and totals are updated order by
// order, so the same offers can serve the donor's next position.
void MarginalRolloverAlgorithm::CreateOtcOrders(std::vector<LENDER_CLIENT>& offers, CVantrel_DepoAsset& donorPosition,
                                                ROLLOVER_ORDER_PAIRS& pairs, PREVIOUS_VOLUMES* volumes) {
    const int64_t need = WholeUnits(std::fabs(donorPosition.Position())) + 1;
    int64_t done = 0;
    const bool minimum = DoubleGreater(minOtcOrderValue, 0);
    for (LENDER_CLIENT& lender : offers) {
        for (LENDER_POSITION& offered : lender.positions) {
            if (!offered.position || offered.rounded <= 0) continue;
            CVantrel_DepoAsset& position = *offered.position;
            const int main = MainIndex(position);
            const int phase2 = Phase2Index(position);
            if (main < 0 || phase2 < 0) continue;
            const int lot = LotSizeOf(phase2);
            if (lot <= 0) continue;
            int64_t n = offered.rounded;
            if (done + n >= need) {
                n = std::min(offered.rounded, RoundQtyToLot(need - done, lot, true));
                // A trimmed order may fall below the least value and is then raised again. With 30
                // units wanted, a unit value of 100 and a minimum of 5000, 30 units are worth
                // 3000, so 50 are taken if the offer has them, more than the donor needed. If the
                // whole offer is still worth too little, the lender is passed over for the next
                // one.
                if (minimum) {
                    const double unit = GetUnitValue(main, phase2);
                    if (DoubleLess(unit * static_cast<double>(n), minOtcOrderValue)) {
                        // Without a positive unit value the least quantity cannot be worked out by
                        // the division below.
                        if (!DoubleGreater(unit, 0)) continue;
                        const int64_t least = WholeUnitsUp(minOtcOrderValue / unit);
                        n = std::min(offered.rounded, RoundQtyToLot(least, lot, true));
                        if (DoubleLess(unit * static_cast<double>(n), minOtcOrderValue)) continue;
                    }
                }
            }
            if (n < 1) continue;
            const double price = GetRepoPrice(main, phase2);
            if (!(price > 0)) continue;
            // The donor's client and firm codes are taken from its position here, where the phase
            // 1 orders take them from the run's inputs.
            CVantrel_MoveOrder* order = CreateClientOrder(
                2, position.clientCode, CodeOf(position.firmCode).c_str(), CodeOf(position.tradeAccount).c_str(), 0,
                n / lot, price, phase2, main, CodeOf(donorPosition.clientCode).c_str(),
                CodeOf(donorPosition.firmCode).c_str(), partnerFirmName.c_str(), true);
            if (!KeepSoundOrder(order)) continue;
            if (volumes) {
                (*volumes)[FIRM_CLIENT(CodeOf(position.firmCode).c_str(), CodeOf(position.clientCode).c_str())] +=
                    order->CalcVolume(true, {CalcOrderValue, Storage()});
            }
            auto* mirror = new CVantrel_MoveOrder(*order);
            const double repo2Price = order->GetRepo2Price();
            MakeDonorOrder(2, *mirror, ClassFlagsOf(phase2), CodeOf(donorPosition.clientCode).c_str(),
                           CodeOf(donorPosition.tradeAccount).c_str(), &repo2Price);
            pairs.push_back({order, mirror});
            done += n;
            ChangeBalance(position, -static_cast<double>(n));
            ChangeBalance(donorPosition, static_cast<double>(n));
            // The offer is what the client still holds: a later donor position in the same security
            // must not sell it again.
            offered.quantity -= n;
            // Rounded anew from the quantity that is left: 35 held in lots of 10 were offered as
            // 30, and after a sale of 20 the 15 left are offered as 10.
            offered.rounded = std::max<int64_t>(0, RoundQtyToLot(std::max<int64_t>(0, offered.quantity), lot, false));
            lender.total -= n;
            if (done >= need) return;
        }
    }
}

// Lists the donor's shorts first and makes orders afterwards, so the lenders are collected once
// for all the securities. A short with no phase 2 index or no lender gets no order here and stays
// as it is.
void MarginalRolloverAlgorithm::RunPhase2(DONOR_POSITIONS& donorPositions, ROLLOVER_ORDER_PAIRS& pairs,
                                          PREVIOUS_VOLUMES* volumes) {
    std::map<std::string, std::vector<LENDER_CLIENT>> offers;
    std::vector<CVantrel_DepoAsset*> shorts;
    for (const CVantrel_DepoAsset& item : donorPositions) {
        CVantrel_DepoAsset& position = Mutable(item);
        if (position.limitKind != 0 || !IsBelowZero8(position.Position()) || Phase2Index(position) < 0) continue;
        // The bare lookup creates an empty entry on purpose: its key names a security to be
        // covered before CollectOtcLenders is asked for lenders.
        offers[CodeOf(position.secCode)];
        shorts.push_back(&position);
    }
    if (shorts.empty()) return;
    CollectOtcLenders(offers);
    for (CVantrel_DepoAsset* position : shorts) {
        auto it = offers.find(CodeOf(position->secCode));
        if (it == offers.end() || it->second.empty()) continue;
        // The largest totals go first, so that fewer orders cover the short. The sort is repeated
        // for each donor position because the orders for an earlier account in the same security
        // have lowered the totals; equal totals keep the order they had.
        std::stable_sort(it->second.begin(), it->second.end(),
                         [](const LENDER_CLIENT& a, const LENDER_CLIENT& b) { return a.total > b.total; });
        CreateOtcOrders(it->second, *position, pairs, volumes);
    }
}
