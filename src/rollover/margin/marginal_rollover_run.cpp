// The margin rollover as one run, from the donor's row to the order pairs and the balance rows.
#include <cstring>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "rollover/margin/marginal_rollover.h"
#include "rollover/margin/marginal_rollover_shared.h"
#include "rollover/common/rollover_sides.h"
#include "rollover/common/rollover_collect.h"
#include "framework/support/numbers.h"
#include "model/lots.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "framework/ui/wait_cursor.h"
#include "model/position_flags.h"
#include "resources/resource.h"

namespace {

using CANDIDATES = std::map<CVantrel_DepoAsset, int, DepoAssetLess>;

// Built once per (partner firm, donor) and kept: the securities the donor's balance rows are about.
std::map<std::pair<std::string, std::string>, CANDIDATES>& BalanceCandidates() {
    // The map outlives each run, so the scan of the security list in FindBalanceCandidates is paid
    // once per firm and donor. An entry stays as first built, even if flags or classes change
    // later, until ForgetBalanceCandidates empties the map.
    static std::map<std::pair<std::string, std::string>, CANDIDATES> candidates;
    return candidates;
}

// Gives 0 for a negative index or a record that doesn't load. As 0 is neither 3 nor 4, such a
// security isn't left out by the type test in FindBalanceCandidates.
int SecurityType(int secIndex) {
    SEC_INFO sec;
    return secIndex >= 0 && sec.Load(secIndex, false) ? sec.type : 0;
}

// The securities the donor's balance rows are about: each security of the terminal's list whose
// position of the donor passes the donor type's flags test or has a phase-2 instrument, leaving out the
// securities of types 3 and 4 (the type taken in the position's own class when that is another).
CANDIDATES FindBalanceCandidates(MarginalRolloverAlgorithm& run, const char* tag, int donorType) {
    CANDIDATES candidates;
    const int count = CFrontClient::GetTableRowCount(3);
    for (int i = 0; i < count; ++i) {
        SEC_INFO sec;
        if (!sec.Load(i, false)) continue;
        // Each copy stops one byte short of its field, so the last byte keeps what DEPO_ROW set
        // there. The memcpy takes a fixed number of bytes whatever the code's length, so sec.code
        // must be at least that long.
        DEPO_ROW row;
        strncpy(row.firmCode, run.partnerFirmCode.c_str(), sizeof row.firmCode - 1);
        strncpy(row.clientCode, run.donorCode.c_str(), sizeof row.clientCode - 1);
        memcpy(row.secCode, sec.code, sizeof row.secCode - 1);
        CVantrel_DepoAsset position(row, tag);
        // A position that compares equal to one already kept is passed over before the flags are
        // looked up, and the type stored first stays.
        if (candidates.count(position)) continue;
        const int flags = PositionRow::GetHostFlags2(donorType, tag, position);
        bool passes;
        // For donor types 4 and 5, one of bits 8 and 16 must be set and 1, 2 and 4 all clear:
        // flags 8 pass, flags 10 (8 and 2) fail. For other types the roles swap: flags 1 pass,
        // flags 9 (1 and 8) fail. Bit 2 blocks in both cases.
        if (donorType == 4 || donorType == 5) {
            passes = (flags & (1 | 2 | 4)) == 0 && (flags & (8 | 16)) != 0;
        } else {
            passes = (flags & (8 | 16 | 2)) == 0 && (flags & (1 | 4)) != 0;
        }
        // A phase-2 instrument is enough by itself: the security stays in even when its flags
        // fail, because phase 2 may place orders in it.
        if (!passes && run.Phase2Index(position) < 0) continue;
        int type = sec.type;
        const int classIndex = position.GetClassIndex();
        // The listed security's own type stands unless the position's class is known, differs,
        // loads, and has the same code in it. Only then is the type read from that other listing.
        if (classIndex >= 0 && classIndex != sec.classIndex) {
            CLASS_INFO cls;
            if (cls.Load(classIndex, false)) {
                const int other = CFrontClient::GetSecIndex(CodeOf(cls.code).c_str(), CodeOf(sec.code).c_str());
                if (other >= 0) type = SecurityType(other);
            }
        }
        if (type == 3 || type == 4) continue;
        candidates.emplace(position, type);
    }
    return candidates;
}

}  // namespace

// Empties the sets of every firm and donor, not just this run's; the next BuildBalances for each
// pair scans the security list again.
void MarginalRolloverAlgorithm::ForgetBalanceCandidates() { BalanceCandidates().clear(); }

// ----- balances

void MarginalRolloverAlgorithm::BuildBalances(const char* tag, DONOR_POSITIONS& donorPositions) {
    // This key row serves only to learn the donor's client type, which decides the flags test in
    // FindBalanceCandidates.
    const CVantrel_MarginRowBasic donorKey(partnerFirmCode.c_str(), donorCode.c_str(), tag, 0, -1);
    const int donorType = donorKey.GetClientType();
    m_balances.clear();

    auto& store = BalanceCandidates();
    const auto pairKey = std::make_pair(partnerFirmCode, donorCode);
    auto built = store.find(pairKey);
    // The reference taken below stays good because a std::map doesn't move its elements when
    // others are added. It would dangle if ForgetBalanceCandidates ran before this method ended.
    if (built == store.end()) built = store.emplace(pairKey, FindBalanceCandidates(*this, tag, donorType)).first;
    const CANDIDATES& candidates = built->second;

    // Only what the OTC lenders hold in all counts here, not who they are.
    std::map<std::string, std::vector<LENDER_CLIENT>> offers;
    for (const auto& candidate : candidates) {
        // Indexing with no assignment is deliberate: it adds the security code with an empty
        // lender list, and the keys tell CollectOtcOffers which securities to ask about.
        if (Phase2Index(candidate.first) >= 0) offers[CodeOf(candidate.first.secCode)];
    }
    std::map<std::string, int64_t> otcTotals;
    if (!offers.empty()) CollectOtcOffers(offers, &otcTotals);

    for (const auto& candidate : candidates) {
        const std::string secCode = CodeOf(candidate.first.secCode);
        auto offered = otcTotals.find(secCode);
        // A security no lender offers, or one with no phase-2 instrument, gets 0 here.
        const int64_t otc = offered == otcTotals.end() ? 0 : offered->second;
        // With no accounts chosen, the donor's positions drive the rows: the first one creates the
        // row and gives it its account, and a position in the same security sets the balances. A
        // donor without positions gets no rows here; the order steps may still add some later.
        if (accounts.empty()) {
            for (const CVantrel_DepoAsset& position : donorPositions) {
                auto row = m_balances.find(secCode);
                if (row == m_balances.end()) {
                    row = m_balances
                              .emplace(secCode, new MARGINAL_ROLLOVER_BALANCE(candidate.second, secCode.c_str(),
                                                                              CodeOf(position.tradeAccount).c_str()))
                              .first;
                }
                if (CodeOf(position.secCode) == secCode) {
                    const int64_t units = WholeUnits(position.Position());
                    // The three balances start equal and then part: cur_balance stays as the
                    // opening figure, planned_balance moves with phase-1 orders, and
                    // otc_planned_balance moves with phase-2 orders as well.
                    row->second->cur_balance = units;
                    row->second->planned_balance = units;
                    row->second->otc_planned_balance = units;
                }
                row->second->otc_positions = otc;
            }
        } else {
            // Rows are keyed by security code alone, so the first account in the set creates the
            // row and fills it from its own position. For the accounts after it the row already
            // exists, and only the OTC figure is written again.
            for (const std::string& account : accounts) {
                auto row = m_balances.find(secCode);
                if (row == m_balances.end()) {
                    row = m_balances
                              .emplace(secCode, new MARGINAL_ROLLOVER_BALANCE(candidate.second, secCode.c_str(),
                                                                              account.c_str()))
                              .first;
                    for (const CVantrel_DepoAsset& position : donorPositions) {
                        if (CodeOf(position.secCode) == secCode && CodeOf(position.tradeAccount) == account) {
                            const int64_t units = WholeUnits(position.Position());
                            row->second->cur_balance = units;
                            row->second->planned_balance = units;
                            row->second->otc_planned_balance = units;
                            break;
                        }
                    }
                }
                row->second->otc_positions = otc;
            }
        }
    }
}

namespace {
// Finds the security's row or makes one and stores it in the map. An existing row is returned
// untouched, so held matters only for a new one. Null comes back only when there is no row, no
// held position and createWithoutPosition is false; callers passing false must test for it.
MARGINAL_ROLLOVER_BALANCE* BalanceRowFor(std::map<std::string, MARGINAL_ROLLOVER_BALANCE*>& balances,
                                         CVantrel_MoveOrder& donorOrder, const std::string& secCode,
                                         const CVantrel_DepoAsset* held, bool createWithoutPosition) {
    auto it = balances.find(secCode);
    if (it != balances.end()) return it->second;
    if (!held && !createWithoutPosition) return nullptr;
    auto* row = new MARGINAL_ROLLOVER_BALANCE(SecurityType(donorOrder.GetSecurityIndex()), secCode.c_str(),
                                              donorOrder.GetAccount().c_str());
    // A row made for a security the donor doesn't hold opens at zero, so its planned balance
    // afterwards is just the sum of the run's orders.
    const int64_t units = held ? WholeUnits(held->Position()) : 0;
    row->cur_balance = units;
    row->planned_balance = units;
    row->otc_planned_balance = units;
    balances.emplace(secCode, row);
    return row;
}

}  // namespace

// An unknown security counts as a lot of 1, so its order quantity is taken as units as it stands.
int MarginalRolloverAlgorithm::LotOf(CVantrel_MoveOrder& order) {
    const int index = order.GetSecurityIndex();
    return index < 0 ? 1 : LotSizeOf(index);
}

void MarginalRolloverAlgorithm::AddPhase1OrdersToBalances(DONOR_POSITIONS& donorPositions,
                                                          ROLLOVER_ORDER_PAIRS& pairs) {
    for (ROLLOVER_ORDER_PAIR& pair : pairs) {
        // Both sides are needed: the donor's order moves the balances and the client's order feeds
        // the long or short sum.
        if (!pair.client || !pair.donor) continue;
        CVantrel_MoveOrder& donor = *pair.donor;
        const std::string& secCode = SecurityCodeOf(donor.GetSecurityIndex());
        const CVantrel_DepoAsset* held = FindDonorPosition(&donorPositions, secCode.c_str());
        // Passing true means a row always comes back, so it is used below without a null test.
        MARGINAL_ROLLOVER_BALANCE* row = BalanceRowFor(m_balances, donor, secCode, held, true);
        const int lot = LotOf(donor);
        const int64_t donorUnits = WholeUnits(ScaledToDouble(donor.GetQuantity()) * lot);
        const int64_t clientUnits = WholeUnits(ScaledToDouble(pair.client->GetQuantity()) * lot);
        // A donor's buy raises the balances and counts the client's quantity as long; a sale
        // lowers them and counts it as short. With a lot of 10, a donor buy of 5 against a planned
        // balance of 100 gives 150, adds 50 to marginal_balance and, for a client order of 5, 50
        // to long_sum.
        if (!donor.IsSell()) {
            row->marginal_balance += donorUnits;
            row->planned_balance += donorUnits;
            row->long_sum += clientUnits;
        } else {
            row->marginal_balance -= donorUnits;
            row->planned_balance -= donorUnits;
            row->short_sum += clientUnits;
        }
        // This overwrites the OTC plan with the phase-1 plan, so AddPhase2OrdersToBalances must
        // run afterwards; in the other order its changes would be lost here.
        row->otc_planned_balance = row->planned_balance;
    }
}

void MarginalRolloverAlgorithm::AddPhase2OrdersToBalances(DONOR_POSITIONS& donorPositions,
                                                          ROLLOVER_ORDER_PAIRS& pairs) {
    for (ROLLOVER_ORDER_PAIR& pair : pairs) {
        if (!pair.donor) continue;
        CVantrel_MoveOrder& donor = *pair.donor;
        const std::string& secCode = SecurityCodeOf(donor.GetSecurityIndex());
        const CVantrel_DepoAsset* held = FindDonorPosition(&donorPositions, secCode.c_str());
        // Unlike phase 1, no row is made for a security that has none and that the donor doesn't
        // hold; the order is then left out of the balances, though its pair stays in the run's
        // result.
        MARGINAL_ROLLOVER_BALANCE* row = BalanceRowFor(m_balances, donor, secCode, held, false);
        if (!row) continue;
        const int64_t units = WholeUnits(ScaledToDouble(donor.GetQuantity()) * LotOf(donor));
        // A sale counts as negative. With a lot of 10 and a plan of 150, a donor sale of 3 gives
        // otc_orders of -30 and otc_planned_balance of 120, while planned_balance keeps its
        // phase-1 value of 150.
        const int64_t signedUnits = donor.IsSell() ? -units : units;
        row->otc_orders += signedUnits;
        row->otc_planned_balance += signedUnits;
    }
}

// ----- the run

std::string MarginalRolloverAlgorithm::FindDonorTag() {
    // The first non-empty tag wins, searching the phase-1 classes in their order and each class's
    // securities in theirs. Classes that don't load are skipped. If nothing is found the tag is
    // empty, and Run then looks for a donor row with an empty tag.
    for (const std::string& classCode : phase1Classes) {
        CLASS_INFO cls;
        if (!cls.LoadByCode(classCode.c_str(), true)) continue;
        const int classIndex = CFrontClient::GetClassIndex(classCode.c_str());
        for (int i = 0; i < cls.securityCount; ++i) {
            const std::string tag = CFrontClient::GetPositionTag(partnerFirmCode.c_str(), donorCode.c_str(),
                                                                 classIndex, cls.securities[i], 0);
            if (!tag.empty()) return tag;
        }
    }
    return std::string();
}

CVantrel_StorageController* MarginalRolloverAlgorithm::Storage() const { return ports ? ports->storage : nullptr; }

bool MarginalRolloverAlgorithm::Run(std::string* message) {
    // Shows the wait cursor for the whole run; it is paused around the money debtors' stage
    // because that stage can ask the user a question.
    WaitCursor cursor;
    m_donorTag = FindDonorTag();
    const char* tag = m_donorTag.c_str();
    // Rows supplied by the caller come before those in storage. When neither exists an empty local
    // set stands in, so the code below can use rows without a null test.
    MARGIN_ROW_SET* rows = marginRows ? marginRows : GetMarginRows(Storage());
    MARGIN_ROW_SET none;
    if (!rows) rows = &none;

    const CVantrel_MarginRow* stored = nullptr;
    for (const CVantrel_MarginRow& row : *rows) {
        if (partnerFirmCode == row.GetFirmCode() && donorCode == row.GetClientCode() && m_donorTag == row.GetTag() &&
            row.GetKind() == 0) {
            stored = &row;
            break;
        }
    }
    // The run works on its own donor object, copied from the stored row or built from the codes
    // alone, so the orders it applies don't alter the stored row.
    std::unique_ptr<CVantrel_MarginRow4Correct> donor =
        stored ? std::make_unique<CVantrel_MarginRow4Correct>(*stored)
               : std::make_unique<CVantrel_MarginRow4Correct>(partnerFirmCode.c_str(), donorCode.c_str(), tag, 0, -1);
    donor->LoadMoneyAssets();
    donor->LoadDepoAssets();
    // From here on the positions are never null, which the dereferences further down rely on. A
    // donor without a stored row starts from an empty set, whatever LoadDepoAssets found.
    if (!stored || !donor->GetDepoAssets()) donor->SetDepoAssets(DONOR_POSITIONS());
    ScaleByLots(*donor, *this);
    // Taken after scaling by lots but before an order touches the donor. The balances are built
    // from this copy and the orders added to it; starting from the worked-on donor would count the
    // orders twice.
    const std::unique_ptr<CVantrel_MarginRow4Correct> donorCopy = std::make_unique<CVantrel_MarginRow4Correct>(*donor);

    PREVIOUS_VOLUMES previous1, previous2;
    // Both volume maps are gathered in one call when either phase uses templates. A phase that
    // doesn't use them still passes a null map on, and with considerPrevious off a phase that does
    // starts from an empty one.
    if (considerPrevious && (settings.phase1Rates.useRepoTemplates || settings.phase2Rates.useRepoTemplates)) {
        CollectPreviousRolloverVolumes(previous1, previous2);
    }
    LogWrite(1, "MarginalRolloverAlgorithm::Run", __LINE__, "rows cnt %llu", static_cast<unsigned long long>(rows->size()));
    std::unique_ptr<PREVIOUS_VOLUMES> phase1Map;
    if (settings.phase1Rates.useRepoTemplates) phase1Map = std::make_unique<PREVIOUS_VOLUMES>(previous1);

    Init(*rows, *donor, phase1Map.get());
    // With nothing to roll the run still succeeds: the caller gets a message and balance rows
    // showing the donor's opening position, with no orders added.
    if (m_uncovered.empty() && m_pairs.empty() && m_clientRows.empty()) {
        if (message) *message = LoadResString(IDS_NO_MARGIN_POSITIONS);
        BuildBalances(tag, *donorCopy->GetDepoAssets());
        for (const std::string& text : m_uncoveredReports) ShowRolloverNotice(text.c_str());
        return true;
    }

    std::vector<SECURITY_SUPPLY> supply;
    std::map<FIRM_CLIENT, std::map<std::string, int>> singles;
    m_supply.Keep(true);
    // Each pass tries single lenders first, then the first-security match, and ends when nothing
    // is uncovered or the pass added no pair. Starting at 4 pairs, a pass that reaches 6 leads to
    // another; if that one stays at 6, the loop stops. The pair count is what guarantees an end.
    while (true) {
        const size_t before = m_pairs.size();
        BuildSecuritySupply(supply, singles);
        MatchSingleLenders(*donor, supply, singles, phase1Map.get());
        if (m_uncovered.empty()) break;
        // Pairs just made have used up some of the supply, so it is worked out again before the
        // second matcher reads it; with no new pairs the figures still hold.
        if (m_pairs.size() != before) BuildSecuritySupply(supply, singles);
        MatchFirstSecurity(*donor, supply, phase1Map.get());
        if (m_uncovered.empty() || m_pairs.size() == before) break;
    }
    m_supply.Keep(false);
    // Done before the money debtors are picked, since LendDebtors judges each client by the money
    // in its row at that moment.
    ChargeSellCommissions();

    cursor.Pause();
    RollMoneyDebtors(*donor, phase1Map.get());
    cursor.Resume();

    // Merging waits for the money debtors' stage so that its pairs are merged with those of the
    // matching loop. The template rates are then set on the merged pairs.
    MergeOrderPairs(m_pairs, donor.get());
    if (phase1Map) ApplyMarginalRepoTemplateRates(1, *phase1Map, m_pairs);

    std::unique_ptr<PREVIOUS_VOLUMES> phase2Map;
    if (settings.phase2Rates.useRepoTemplates) phase2Map = std::make_unique<PREVIOUS_VOLUMES>(previous2);
    ROLLOVER_ORDER_PAIRS phase2;
    m_otc.Keep(true);
    // Phase 2 reads the donor as phase 1 left it, with the orders applied, and not the opening
    // copy that the balances use.
    RunPhase2(*donor->GetDepoAssets(), phase2, phase2Map.get());

    BuildBalances(tag, *donorCopy->GetDepoAssets());
    // Keep stays on until BuildBalances is done, because that method calls CollectOtcOffers too.
    m_otc.Keep(false);
    AddPhase1OrdersToBalances(*donorCopy->GetDepoAssets(), m_pairs);
    AddPhase2OrdersToBalances(*donorCopy->GetDepoAssets(), phase2);
    if (phase2Map) ApplyMarginalRepoTemplateRates(2, *phase2Map, phase2);
    // The phase-2 pairs join only now. Added sooner, they would be counted as phase-1 orders in
    // the balances and get the phase-1 template rates.
    m_pairs.insert(m_pairs.end(), phase2.begin(), phase2.end());
    for (const std::string& text : m_uncoveredReports) ShowRolloverNotice(text.c_str());
    return true;
}

// The money debtors' stage: a position rollover of its own over the run's clients that owe money, against
// the run's donor, one order kind of the phase-1 classes after the other.
struct MarginalRolloverAlgorithm::MoneyDebtorsStage {
    // The debtors' rows are lent to the engine rather than copied, and come back as they were: the
    // engine sets the current balances of the positions it rolls over, and where the firm counts in
    // lots it works on every value in lots.
    struct LentRows {
        // The owner is the run's client row and the borrower the stage's copy that holds its
        // loaded data meanwhile. With allValues set, every value of each position was saved;
        // otherwise only the current balance.
        struct Lent {
            CVantrel_MarginRow4Correct* owner;
            CVantrel_MarginRow4Correct* borrower;
            bool allValues;
        };
        std::vector<Lent> rows;
        // One flat list with no markers between rows, so saving and restoring must walk rows and
        // positions in the same order and take the same number of values for each.
        std::vector<double> values;
        void Return() {
            size_t next = 0;
            for (const Lent& lent : rows) {
                // The loaded data goes back first, so that the saved values are written into the
                // owner's positions. A row without positions saved nothing, so skipping it keeps
                // the index in step.
                lent.owner->SwapLoaded(*lent.borrower);
                if (!lent.owner->GetDepoAssets()) continue;
                for (const CVantrel_DepoAsset& position : *lent.owner->GetDepoAssets()) {
                    if (lent.allValues) {
                        for (double& value : Mutable(position).values) value = values[next++];
                    } else {
                        Mutable(position).SetCurrentBalance(values[next++]);
                    }
                }
            }
            // Clearing the list makes a second call do nothing, so the destructor is harmless
            // after an explicit Return.
            rows.clear();
        }
        // Covers the early exits: when the user stops the stage, the run's rows still get their
        // data back.
        ~LentRows() { Return(); }
    };

    MarginalRolloverAlgorithm& run;
    CVantrel_MarginRow4Correct& donor;
    std::set<FIRM_CLIENT_TAG> keys;
    ROLLOVER_CLIENT_ROWS debtors;
    // Must stay declared after debtors. Members are destroyed in reverse order, so the rows are
    // handed back while the borrowers inside debtors still exist.
    LentRows lent;

    void LendDebtors();
    std::map<int, std::set<std::string>> ClassesByOrderKind() const;
    std::string DonorAccount() const;
    ROLLOVER_PARAMS Params(int orderKind, const std::string& donorAccount) const;
    bool BuildOrders(PREVIOUS_VOLUMES* volumes, ROLLOVER_RESULT& result);
    void TakePairs(ROLLOVER_RESULT& result);
};

// Each client row that owes money, lent to the stage; in units where its firm counts in lots.
void MarginalRolloverAlgorithm::MoneyDebtorsStage::LendDebtors() {
    // Only a size hint, at one value per position; rows counted in lots save more and the vector
    // grows as needed.
    size_t positionCount = 0;
    for (CVantrel_MarginRow4Correct* row : run.m_clientRows) {
        if (row->GetDepoAssets()) positionCount += row->GetDepoAssets()->size();
    }
    lent.values.reserve(positionCount);
    for (CVantrel_MarginRow4Correct* row : run.m_clientRows) {
        CVantrel_MoneyAsset* money = FindClientMoneyRow(*row);
        // Only a balance below zero makes a debtor; clients at zero, in credit or without a money
        // row stay with the run.
        if (!money || !DoubleLess(money->Position(), 0)) continue;
        keys.insert(FIRM_CLIENT_TAG(row->GetFirmCode(), row->GetClientCode(), row->GetTag()));
        auto copy = debtors.emplace(std::piecewise_construct, std::forward_as_tuple(*row),
                                    std::forward_as_tuple(static_cast<const CVantrel_MarginRowBasic&>(*row)));
        const bool inLots = CFrontClient::IsFirmQtyInLots(row->GetFirmCode());
        if (copy.second) {
            // Saved before the division below, so the restored figures are exact and don't depend
            // on multiplying back by the lot.
            if (row->GetDepoAssets()) {
                for (const CVantrel_DepoAsset& position : *row->GetDepoAssets()) {
                    if (inLots) lent.values.insert(lent.values.end(), std::begin(position.values), std::end(position.values));
                    else lent.values.push_back(position.GetCurrentBalance());
                }
            }
            // From here until Return the run's row is without its loaded data, so nothing should
            // read positions or money from it in between.
            copy.first->second.SwapLoaded(*row);
            lent.rows.push_back({row, &copy.first->second, inLots});
        }
        if (inLots && copy.first->second.GetDepoAssets()) {
            for (const CVantrel_DepoAsset& position : *copy.first->second.GetDepoAssets()) {
                const int main = run.MainIndex(position);
                const int lot = main >= 0 ? run.LotSizeOf(main) : 0;
                // A position with no main security or no usable lot is left in units; this also
                // prevents a division by zero. With a lot of 10, a value of 70 becomes 7.
                if (lot <= 0) continue;
                CVantrel_DepoAsset& asset = Mutable(position);
                for (double& value : asset.values) value /= lot;
            }
        }
    }
}

std::map<int, std::set<std::string>> MarginalRolloverAlgorithm::MoneyDebtorsStage::ClassesByOrderKind() const {
    std::map<int, std::set<std::string>> groups;
    for (const std::string& code : run.phase1Classes) {
        const int kind = run.GetClassRolloverOrderKind(code.c_str());
        // A class that offers no REPO form has nothing for the engine to build.
        if (IsOrderKind(kind)) groups[kind].insert(code);
    }
    return groups;
}

// The donor's account: the one the run found or was given, else the first chosen account of the donor's
// positions, else the first chosen account.
std::string MarginalRolloverAlgorithm::MoneyDebtorsStage::DonorAccount() const {
    std::string donorAccount = run.donorAccountFound;
    if (donorAccount.empty()) donorAccount = run.defaultDonorAccount;
    if (donorAccount.empty() && donor.GetDepoAssets()) {
        for (const CVantrel_DepoAsset& position : *donor.GetDepoAssets()) {
            const std::string account = CodeOf(position.tradeAccount);
            if (run.IsAccountSelected(account.c_str())) {
                donorAccount = account;
                break;
            }
        }
    }
    // If no account is chosen either, the result is empty and is passed on as such.
    if (donorAccount.empty() && !run.accounts.empty()) donorAccount = *run.accounts.begin();
    return donorAccount;
}

// The position rollover's parameters of one order kind: the long side's rate and refund, the run's
// partner, donor and reference.
ROLLOVER_PARAMS MarginalRolloverAlgorithm::MoneyDebtorsStage::Params(int orderKind, const std::string& donorAccount) const {
    ROLLOVER_PARAMS params(1);
    // The position rollover's settings of the margin-position kind, taken with the run's.
    params.SetSettings(run.settings.moneyDebtStage);
    params.SetPorts(run.ports);
    params.SetClassesMode(orderKind);
    // Restricts the engine to the debtors gathered by LendDebtors, so keys must be filled before
    // this is called.
    params.SetClients(keys);
    params.SetPositionsType(kRollLong);
    params.SetSettlementDay(0);
    params.SetDonors({FIRM_CLIENT(run.partnerFirmCode.c_str(), run.donorCode.c_str())});
    params.SetPartner(run.partnerFirmCode, run.partnerFirmName);
    params.SetReference(run.matchref);
    params.SetRepoRate(run.repoRateLong);
    params.SetCompensation(run.refundRateLong);
    // The term is narrowed to 16 bits here, so it must lie between 0 and 65535; the settle code
    // below and TakePairs use it at full width.
    params.SetRepoDays(static_cast<uint16_t>(run.repoTerm));
    params.SetUseClientRepoRates(true);
    params.SetSettleCode1(MakeSettleCode(orderKind, run.repoTerm));
    params.SetDonorAccount(donorAccount);
    return params;
}

// The engine's orders, kind by kind; false when the user stopped the stage.
bool MarginalRolloverAlgorithm::MoneyDebtorsStage::BuildOrders(PREVIOUS_VOLUMES* volumes, ROLLOVER_RESULT& result) {
    ROLLOVER_CLIENT_ORDERS orders;
    // Collected once for all the debtors and then handed to the engine for each order kind.
    CollectActiveNegDealOrders(run.Storage(), keys, orders);
    const std::map<int, std::set<std::string>> groups = ClassesByOrderKind();
    const std::string donorAccount = DonorAccount();
    HWND owner = CFrontClient::GetOwnerWindow();
    ROLLOVER_ORDERS_STATE state;
    bool first = true;
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        const ROLLOVER_PARAMS params = Params(group->first, donorAccount);
        // The donor is checked once, with the first kind's parameters, and the state from that
        // check is carried through all the kinds. With no usable class there is no check, and the
        // method returns true with an empty result.
        if (first) {
            first = false;
            ROLLOVER_CLIENT_ROWS donorRows;
            donorRows.emplace(donor, donor);
            // A No of the user drops the stage; the orders of the other stages stay.
            if (!CheckDonorPositions(params, owner, donorRows, donor.GetTag(), state)) return false;
        }
        // Tells the engine whether another order kind follows this one.
        const bool more = std::next(group) != groups.end();
        // Stopping at a later kind also drops the orders of earlier ones, as RollMoneyDebtors
        // returns without taking the result.
        if (!BuildRolloverOrders(owner, params, more, orders, group->second, debtors, state, volumes, result)) return false;
    }
    return true;
}

// The engine's pairs as the run's, at the run's rate, refund, term and comments, applied to the client's
// row and the donor's.
void MarginalRolloverAlgorithm::MoneyDebtorsStage::TakePairs(ROLLOVER_RESULT& result) {
    for (std::list<MOVE_ORDER_PAIR>& list : result) {
        for (MOVE_ORDER_PAIR& built : list) {
            // The copies are held by plain pointers and pass through m_pairs to the caller of
            // RunMarginalRolloverEngine.
            auto* order = new CVantrel_MoveOrder(built.first);
            auto* mirror = new CVantrel_MoveOrder(built.followUp);
            const int flags = run.ClassFlagsOf(order->GetSecurityIndex());
            const std::string client = order->GetClientCode();
            const double rate = run.GetRepoRate(client.c_str(), 0);
            order->SetRepoRate(rate);
            order->SetRefundRate(run.refundRateLong);
            order->SetRepoTerm(run.repoTerm);
            // Rate, refund and term are set first because the second-part price is worked out from
            // the order itself.
            order->SetRepo2Price(run.CalcRepoSecondPart(*order));
            order->SetComment(flags, client.c_str(), run.clientComment1.c_str());
            const std::string donorClient = mirror->GetClientCode();
            mirror->SetComment(flags, donorClient.c_str(), run.donorComment1.c_str());
            mirror->SetRepoTerm(run.repoTerm);
            mirror->SetRepoRate(rate);
            mirror->SetRefundRate(run.refundRateLong);
            // The donor's side takes the client's price instead of working out its own, so the two
            // sides can't differ.
            mirror->SetRepo2Price(order->GetRepo2Price());
            run.m_pairs.push_back({order, mirror});
            // If the client's row isn't found the pair still stands; only the update of the row is
            // skipped.
            if (CVantrel_MarginRow4Correct* row = run.FindClientRow(FIRM_CLIENT(order->GetFirmCode().c_str(), client.c_str()))) {
                run.ApplyOrderToRow(*row, *order);
            }
            // The donor's order counts where it goes, even on an account where the donor holds none of
            // the security: phase 2 reads the donor's shorts from this row.
            run.ApplyOrderToRow(donor, *mirror, true);
        }
    }
}

void MarginalRolloverAlgorithm::RollMoneyDebtors(CVantrel_MarginRow4Correct& donor, PREVIOUS_VOLUMES* volumes) {
    MoneyDebtorsStage stage{*this, donor, {}, {}, {}};
    stage.LendDebtors();
    if (stage.debtors.empty()) return;
    ROLLOVER_RESULT result;
    // Leaving here adds no pairs; the stage's destructor returns the lent rows.
    if (!stage.BuildOrders(volumes, result)) return;
    // The rows must be back before TakePairs, which applies the orders to the run's own client
    // rows. Returned later, the saved balances would overwrite what those orders changed.
    stage.lent.Return();
    stage.TakePairs(result);
}

// Copies the settings into a fresh algorithm, runs it and hands over the results. New pairs are
// added after those already in pairs, while a balance row replaces an entry with the same security
// code. If the run fails, neither container is touched.
bool RunMarginalRolloverEngine(const std::set<FIRM_CLIENT_TAG>& clients, const MARGIN_ROLLOVER_RUN& run,
                               MARGIN_ORDER_PAIRS& pairs, MARGIN_BALANCES& balances, std::string& message) {
    MarginalRolloverAlgorithm algorithm(&clients);
    algorithm.clientComment1 = run.clientComment1;
    algorithm.donorComment1 = run.donorComment1;
    algorithm.repoRateLong = run.repoRateLong;
    algorithm.repoRateShort = run.repoRateShort;
    algorithm.refundRateLong = run.refundRateLong;
    algorithm.refundRateShort = run.refundRateShort;
    algorithm.optimizeByQty = run.optimizeByQty;
    algorithm.donorCode = run.donorCode;
    algorithm.matchref = run.matchref;
    algorithm.repoTerm = run.repoTerm;
    algorithm.partnerFirmCode = run.partnerFirmCode;
    algorithm.partnerFirmName = run.partnerFirmName;
    algorithm.phase1Classes = run.phase1Classes;
    algorithm.moneyCoeff = run.moneyCoeff;
    algorithm.accounts = run.accounts;
    algorithm.defaultDonorAccount = run.defaultDonorAccount;
    algorithm.clientComment2 = run.clientComment2;
    algorithm.donorComment2 = run.donorComment2;
    algorithm.otcRefundRateLong = run.otcRefundRateLong;
    algorithm.otcRefundRateShort = run.otcRefundRateShort;
    algorithm.otcRepoRateLong = run.otcRepoRateLong;
    algorithm.otcRepoRateShort = run.otcRepoRateShort;
    algorithm.minOtcOrderValue = run.minOtcOrderValue;
    algorithm.phase2Classes = run.phase2Classes;
    algorithm.considerPrevious = run.considerPrevious;
    algorithm.marginRows = run.marginRows;
    algorithm.settings = run.settings;
    algorithm.ports = run.ports;
    if (!algorithm.Run(&message)) return false;
    for (ROLLOVER_ORDER_PAIR& pair : algorithm.GetOrderPairs()) pairs.emplace_back(pair.client, pair.donor);
    // The caller now holds the order pointers, so the algorithm's list is emptied before it is
    // destroyed; the balances are handed over in the same way.
    algorithm.GetOrderPairs().clear();
    for (const auto& row : algorithm.GetBalances()) balances[row.first] = row.second;
    algorithm.GetBalances().clear();
    return true;
}
