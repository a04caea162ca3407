// The margin positions rollover: one run against one donor client of a partner firm, in two phases.
// Phase 1 (REPO) covers the clients' short security positions with orders in which the client buys from
// the donor, lets clients who owe money lend the securities the donor now has to deliver, charges the
// sell commissions and rolls the rest of the money debt over through the position rollover. Phase 2
// (OTC-REPO-overnight) covers what the donor is still short with clients who hold the security long in
// an OTC class and owe nothing. Every order comes as a pair: the client's order and the donor's mirror.
// Beside the pairs the run leaves one balance row per security of the donor.
//
// One object per run, on the host's user-interface thread: construct, fill, Run once, take the results.
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

#include "store/move_order.h"
#include "store/storage_controller.h"
#include "model/margin_row.h"
#include "records/client_keys.h"
#include "records/leverage_filter.h"
#include "rollover/common/position_rollover_settings.h"
#include "rollover/common/rollover_pairs.h"
#include "rollover/common/rollover_leverage.h"
#include "rollover/margin/marginal_lender_supply.h"
#include "rollover/margin/marginal_otc_holders.h"
#include "rollover/margin/marginal_rollover_lookups.h"
#include "settings/rollover_kind_settings.h"

struct ROLLOVER_PORTS;

// The settings a margin rollover run reads, taken once at its start: those of its phases' rollover
// kinds (1 REPO, 2 OTC REPO), the leverage filter of the margin-position rollover, and the position
// rollover's settings of kind 1 that its money-debt stage runs with.
struct MARGIN_ROLLOVER_SETTINGS {
    ROLLOVER_KIND_SETTINGS phase1, phase2;
    REPO_RATE_SETTINGS phase1Rates, phase2Rates;
    CVantrel_LeverageFilter leverageFilter;
    // "OfflineMode": the run's log names a tagged client with its tag.
    bool offlineMode = false;
    // The terminal's "currency-for-cross-rate": the earlier rollovers' volumes are counted in it.
    std::string currencyForCrossRate;
    // Null: the stage runs with a record's defaults.
    std::shared_ptr<const POSITION_ROLLOVER_SETTINGS> moneyDebtStage;

    // Phase 2's for the kind that runs it, phase 1's for any other.
    const ROLLOVER_KIND_SETTINGS& OfKind(int kind) const {
        return RolloverKindFacts(kind).marginPhase == 2 ? phase2 : phase1;
    }
    const REPO_RATE_SETTINGS& RatesOfKind(int kind) const {
        return RolloverKindFacts(kind).marginPhase == 2 ? phase2Rates : phase1Rates;
    }

    static MARGIN_ROLLOVER_SETTINGS FromSettings();
};

// The client's order and the donor's mirror; the vector that holds pairs owns both orders.
struct ROLLOVER_ORDER_PAIR {
    CVantrel_MoveOrder* client = nullptr;
    CVantrel_MoveOrder* donor = nullptr;
};

using PREVIOUS_VOLUMES = std::map<FIRM_CLIENT, double>;
using ROLLOVER_ORDER_PAIRS = std::vector<ROLLOVER_ORDER_PAIR>;
using DONOR_POSITIONS = CVantrel_MarginRow4Correct::DepoAssets;

// The securities' indexes of the positions a run looks at, each asked of the terminal once per run: the
// run looks up the same positions on every pass of its lending loop, and the terminal's answers do not
// change within it.
class MarginalRolloverIndexes {
public:
    // The security's index in the class the position's client trades it in (-1: none).
    int Main(const CVantrel_DepoAsset& position);
    // The security's index for the phase (1 or 2) as `find` gives it the first time it is asked.
    template <class Find>
    int Phase(int phase, const CVantrel_DepoAsset& position, Find find) {
        IndexKey key(phase, position);
        auto cached = m_indexes.find(key);
        if (cached != m_indexes.end()) return cached->second;
        const int index = find();
        m_indexes.emplace(std::move(key), index);
        return index;
    }

private:
    // A position's key: its codes, each as its text within the field, zero-filled; a phase index is keyed
    // without the client and tag, the main index with phase 0.
    struct IndexKey {
        int phase = 0;
        char codes[4][kCodeSize + 1] = {};  // firm, client, account, security
        std::string tag;
        IndexKey(int phaseNumber, const CVantrel_DepoAsset& position);
        bool operator==(const IndexKey& other) const {
            return phase == other.phase && memcmp(codes, other.codes, sizeof codes) == 0 && tag == other.tag;
        }
    };
    struct IndexKeyHash {
        size_t operator()(const IndexKey& key) const;
    };
    // A position without a tag finds its class as every such position of the same firm, account and
    // security does whose client trades the same classes: the clients' class lists are asked once per
    // run, and the main index is kept by the list (its number in `phase`) rather than by the position.
    struct ClientKey {
        char codes[2][kCodeSize + 1] = {};  // firm, client
        explicit ClientKey(const CVantrel_DepoAsset& position);
        bool operator==(const ClientKey& other) const { return memcmp(codes, other.codes, sizeof codes) == 0; }
    };
    struct ClientKeyHash {
        size_t operator()(const ClientKey& key) const;
    };
    int ClassListOf(const CVantrel_DepoAsset& position);

    std::unordered_map<IndexKey, int, IndexKeyHash> m_indexes;
    std::unordered_map<ClientKey, int, ClientKeyHash> m_clientClassLists;
    std::map<std::vector<std::string>, int> m_classListNumbers;
    std::vector<const std::vector<std::string>*> m_classLists;
    std::unordered_map<IndexKey, int, IndexKeyHash> m_sharedMainIndexes;
};

// ----- what a margin rollover run keeps of its own between its steps (MarginalRolloverAlgorithm's state)

// A security's facts the terminal answered once in a run: its order kind, class flags, lot size and
// code by its index, and the REPO price and unit value of a (main, rollover) pair of indexes.
struct MARGIN_SECURITY_FACTS {
    struct Terms {
        double price = 0;
        double unitValue = 0;
    };
    std::unordered_map<int, int> orderKinds, classFlags, lotSizes;
    std::unordered_map<int, std::string> secCodes;
    std::map<std::pair<int, int>, Terms> terms;
};

class MarginalRolloverAlgorithm : public MarginRolloverLookups {
public:
    // The filter is the set of clients the run is for; empty: every client. Not owned.
    explicit MarginalRolloverAlgorithm(const std::set<FIRM_CLIENT_TAG>* clientFilter);
    MarginalRolloverAlgorithm(const MarginalRolloverAlgorithm&) = delete;
    MarginalRolloverAlgorithm& operator=(const MarginalRolloverAlgorithm&) = delete;
    virtual ~MarginalRolloverAlgorithm();

    virtual bool IsPhase1ClientListFromFile();
    virtual bool IsPhase2ClientListFromFile();
    virtual double GetRepoRate(const char* clientCode, int side);
    virtual double GetOtcRepoRate(const char* clientCode, int side);
    virtual int GetSecurityClassFlags(int secIndex);
    virtual double CalcOrderCommission(CVantrel_MoveOrder& order);
    virtual bool IsAccountSelected(const char* account);
    virtual bool IsPhase1ClientAllowed(const char* clientCode);
    virtual bool IsPhase2ClientAllowed(const char* clientCode);
    virtual bool IsNonEmptyAccountSelected(const char* account);

    // Always true; the text is set only when nothing can be rolled over. Shorts left without an order
    // for want of an instrument, a price or a lot are reported in the host's message window.
    bool Run(std::string* message);

    // ----- inputs
    bool optimizeByQty = false;
    std::string partnerFirmCode, partnerFirmName;
    std::string donorCode;
    std::string matchref;
    double repoRateLong = 0, refundRateLong = 0;
    std::string clientComment1;
    double repoRateShort = 0, refundRateShort = 0;
    std::string donorComment1;
    std::set<std::string> phase1Classes;
    double moneyCoeff = 1.0;
    std::string donorAccountFound;
    std::string defaultDonorAccount;
    int repoTerm = 0;
    std::set<std::string> accounts;
    double otcRepoRateLong = 0, otcRefundRateLong = 0;
    std::string clientComment2;
    double otcRepoRateShort = 0, otcRefundRateShort = 0;
    std::string donorComment2;
    std::set<std::string> phase2Classes;
    bool considerPrevious = false;
    double minOtcOrderValue = 0;
    double MinOtcOrderValue() const { return minOtcOrderValue; }
    // The margin rows the run reads; the rows of the ports' store when not set.
    MARGIN_ROW_SET* marginRows = nullptr;
    MARGIN_ROLLOVER_SETTINGS settings;
    std::shared_ptr<const ROLLOVER_PORTS> ports;  // the money debtors' stage asks through them
    // The ports' store; null without ports or store.
    CVantrel_StorageController* Storage() const;

    // ----- results
    ROLLOVER_ORDER_PAIRS& GetOrderPairs() { return m_pairs; }
    std::map<std::string, MARGINAL_ROLLOVER_BALANCE*>& GetBalances() { return m_balances; }
    // The shorts that were left without an order, as (client, security, quantity) texts.
    const std::vector<std::string>& GetUncoveredReports() const { return m_uncoveredReports; }
    std::vector<CVantrel_MarginRow4Correct*>& GetClientRows() { return m_clientRows; }

    // Candidate positions of the balances, kept per (partner firm, donor) for the module's life.
    static void ForgetBalanceCandidates();

    // ----- the steps, public so that each can be run on its own
    void Init(MARGIN_ROW_SET& rows, CVantrel_MarginRow4Correct& donor, PREVIOUS_VOLUMES* volumes);
    void CoverClientShortPositions(CVantrel_MarginRow4Correct& client, CVantrel_MarginRow4Correct& donor,
                                   ROLLOVER_ORDER_PAIRS& pairs, std::map<std::string, int64_t>& quantities,
                                   double& commissionSum, double& volumeSum);
    void BuildSecuritySupply(std::vector<SECURITY_SUPPLY>& supply,
                             std::map<FIRM_CLIENT, std::map<std::string, int>>& singles);
    void MatchSingleLenders(CVantrel_MarginRow4Correct& donor, std::vector<SECURITY_SUPPLY>& supply,
                            std::map<FIRM_CLIENT, std::map<std::string, int>>& singles, PREVIOUS_VOLUMES* volumes);
    void MatchFirstSecurity(CVantrel_MarginRow4Correct& donor, std::vector<SECURITY_SUPPLY>& supply,
                            PREVIOUS_VOLUMES* volumes);
    bool SecuritySupplyLess(const SECURITY_SUPPLY& a, const SECURITY_SUPPLY& b);
    // The value SecuritySupplyLess orders by (the code decides between equal values).
    double SupplySortKey(const SECURITY_SUPPLY& item);
    static bool LenderClientLess(const LENDER_CLIENT& a, const LENDER_CLIENT& b);
    void ChargeSellCommissions();
    void RollMoneyDebtors(CVantrel_MarginRow4Correct& donor, PREVIOUS_VOLUMES* volumes);
    // With addPosition (the donor's row) an order on an account where the row holds nothing of its
    // security opens the position there.
    void ApplyOrderToRow(CVantrel_MarginRow4Correct& row, CVantrel_MoveOrder& order, bool addPosition = false);
    // With a donor row, a mirror merged into a mirror of another account moves its units with it; a
    // later mirror that sells on another account is not merged (its account holds what it sells).
    void MergeOrderPairs(ROLLOVER_ORDER_PAIRS& pairs, CVantrel_MarginRow4Correct* donor = nullptr);
    void ApplyMarginalRepoTemplateRates(int kind, const PREVIOUS_VOLUMES& volumes, ROLLOVER_ORDER_PAIRS& pairs);
    void CollectPreviousRolloverVolumes(PREVIOUS_VOLUMES& phase1, PREVIOUS_VOLUMES& phase2);
    void RunPhase2(DONOR_POSITIONS& donorPositions, ROLLOVER_ORDER_PAIRS& pairs, PREVIOUS_VOLUMES* volumes);
    void CollectOtcLenders(std::map<std::string, std::vector<LENDER_CLIENT>>& offers);
    bool IsPhase2ClientEligible(const CVantrel_MarginRowBasic& row);
    bool HasNoDebts(CVantrel_MarginRow4Correct& row);
    void CreateOtcOrders(std::vector<LENDER_CLIENT>& offers, CVantrel_DepoAsset& donorPosition,
                         ROLLOVER_ORDER_PAIRS& pairs, PREVIOUS_VOLUMES* volumes);
    void BuildBalances(const char* tag, DONOR_POSITIONS& donorPositions);
    void AddPhase1OrdersToBalances(DONOR_POSITIONS& donorPositions, ROLLOVER_ORDER_PAIRS& pairs);
    void AddPhase2OrdersToBalances(DONOR_POSITIONS& donorPositions, ROLLOVER_ORDER_PAIRS& pairs);
    std::string FindDonorTag();
    std::map<std::string, int64_t>& GetUncovered() { return m_uncovered; }

    // ----- order building
    int MainIndex(const CVantrel_DepoAsset& position);
    int Phase1Index(const CVantrel_DepoAsset& position);
    int Phase2Index(const CVantrel_DepoAsset& position);
    // A security's lot size, asked once per security.
    int LotSizeOf(int secIndex);
    double GetRepoPrice(int mainIndex, int rolloverIndex);
    double GetUnitValue(int mainIndex, int rolloverIndex);
    CVantrel_MoveOrder* CreateClientOrder(int phase, const char* clientCode, const char* firmCode,
                                          const char* account, int side, int64_t lots, double price,
                                          int rolloverIndex, int mainIndex, const char* donor,
                                          const char* partnerCode, const char* partnerName, bool sell);
    // With `repo2Price`, the mirror takes that second-part price (its client order's) instead of
    // working out its own.
    void MakeDonorOrder(int phase, CVantrel_MoveOrder& mirror, int classFlags, const char* donor,
                        const char* donorAccount, const double* repo2Price = nullptr);

protected:
    // What the run takes from the position rollover: the order kind of a security's class (4, 3 or 0)
    // or of a class code, the security's index in the first of the classes that lists it (-1: none),
    // the REPO price and the value of one unit (false: nothing found), and an order's REPO second-part
    // price.
    virtual int GetRolloverOrderKind(int secIndex);
    virtual int GetClassRolloverOrderKind(const char* classCode);
    virtual int FindSecurityIndexInClasses(const CVantrel_DepoAsset& position, const std::set<std::string>& classes);
    virtual bool GetRolloverTerms(int mainIndex, int rolloverIndex, double* price, double* unitValue);
    virtual double CalcRepoSecondPart(CVantrel_MoveOrder& order);

private:
    // The money debtors' stage's steps (RollMoneyDebtors).
    struct MoneyDebtorsStage;
    int PhaseIndex(int phase, const CVantrel_DepoAsset& position);
    const MARGIN_SECURITY_FACTS::Terms& TermsOf(int mainIndex, int rolloverIndex);
    CVantrel_MarginRow4Correct* FindClientRow(const FIRM_CLIENT& key);
    // The donor's first position in the security that holds some, else its last (null: none).
    CVantrel_DepoAsset* FindDonorPosition(DONOR_POSITIONS* positions, const char* secCode);
    CVantrel_DepoAsset* AddDonorPosition(CVantrel_MarginRow4Correct& donor, const char* account, const char* secCode);
    // The row's position in the order's security on the order's account (opened there for the donor
    // when asked), and the order's units, plus when it buys.
    CVantrel_DepoAsset* PositionOfOrder(CVantrel_MarginRow4Correct& row, CVantrel_MoveOrder& order, bool addPosition);
    double SignedUnitsOf(CVantrel_MoveOrder& order);
    // The donor's order `from` now goes on the account of `to`: the donor's row follows.
    void MoveDonorUnits(CVantrel_MarginRow4Correct& donor, CVantrel_MoveOrder& from, CVantrel_MoveOrder& to);
    CVantrel_DepoAsset* DonorPositionFor(CVantrel_MarginRow4Correct& donor, const CVantrel_DepoAsset& position);
    // The short cover's instrument: the main and phase-1 indexes, the lot and the REPO price.
    struct ShortCoverTerms {
        int main, phase1, lot;
        double price;
    };
    // The pairs in which the client buys back `quantity` units of its short from the donor, the donor's
    // sale shared out over its accounts by what each holds; the units covered (fewer where an order
    // could not stand).
    int64_t CoverShortFromDonor(CVantrel_MarginRow4Correct& donor, CVantrel_DepoAsset& position,
                                const ShortCoverTerms& terms, int64_t quantity, ROLLOVER_ORDER_PAIRS& pairs,
                                double& commissionSum, double& volumeSum);
    bool PassesFlagsTest(CVantrel_MarginRowBasic& row, CVantrel_DepoAsset& position);
    // Makes the lending order and its mirror and books them; false when none can be made.
    bool MakeLendingPair(CVantrel_MarginRow4Correct& donor, CVantrel_MarginRow4Correct& row,
                         CVantrel_DepoAsset& position, int mainIndex, int phase1Index, int64_t n,
                         PREVIOUS_VOLUMES* volumes, double* volume);
    void ReportUncovered(const CVantrel_DepoAsset& position, int64_t quantity);
    // True when the made order may stand; otherwise it is deleted and the pointer cleared.
    bool KeepSoundOrder(CVantrel_MoveOrder*& order);
    // CollectOtcLenders; with `totals`, the offers get no lenders and each offered security's total of
    // whole lots the lenders hold is added to `totals` instead.
    void CollectOtcOffers(std::map<std::string, std::vector<LENDER_CLIENT>>& offers,
                          std::map<std::string, int64_t>* totals);
    void FindOtcHolders();
    // Phase 2's holders and what they offer (marginal_otc_holders.h).
    MarginOtcHolders m_otc{*this};

    ROLLOVER_ORDER_PAIRS m_pairs;
    std::vector<CVantrel_MarginRow4Correct*> m_clientRows;
    std::map<std::string, int64_t> m_uncovered;
    std::map<std::string, MARGINAL_ROLLOVER_BALANCE*> m_balances;
    const std::set<FIRM_CLIENT_TAG>* m_clientFilter;
    std::map<FIRM_CLIENT_TAG_KIND, size_t> m_clientIndex;
    CVantrel_MarginRow4Correct* m_donor = nullptr;
    std::vector<std::string> m_uncoveredReports;
    std::string m_donorTag;
    // What the terminal answered once in this run: positions' main and phase indexes, and below,
    // securities' facts and terms (m_securityFacts).
    MarginalRolloverIndexes m_positionIndexes;
    // A security's order kind and class flags, asked once per security.
    int OrderKindOf(int secIndex);
    int ClassFlagsOf(int secIndex);
    // A security's code, asked once per security: every order applied to a row or a balance looks it up.
    const std::string& SecurityCodeOf(int secIndex);
    // An order's lot size (1 without a security).
    int LotOf(CVantrel_MoveOrder& order);
    MARGIN_SECURITY_FACTS m_securityFacts;
    // The lending loop's supply of lenders (marginal_lender_supply.h).
    MarginLenderSupply m_supply{*this};
    // The first client row of each firm and client, as FindClientRow answers.
    std::map<FIRM_CLIENT, CVantrel_MarginRow4Correct*> m_rowByClient;
    void AddClientRow(CVantrel_MarginRow4Correct* row);
    // Rows the run loaded with their money and positions and left as they were loaded (not client
    // rows): phase 2 takes them instead of loading them again.
    std::map<FIRM_CLIENT_TAG_KIND, std::unique_ptr<CVantrel_MarginRow4Correct>> m_loadedRows;
    void KeepLoadedRow(std::unique_ptr<CVantrel_MarginRow4Correct> row);
    std::unique_ptr<CVantrel_MarginRow4Correct> TakeLoadedRow(const FIRM_CLIENT_TAG_KIND& key);
};

// The classes whose order kinds hold 3 or 4 (the first argument is not used).
void GetMarginRolloverClasses(int unused, std::set<std::string>& classes);

// What one margin rollover run takes: the launch dialog's choices and the settings it reads, made once
// per run (the algorithm's inputs of the same names).
struct MARGIN_ROLLOVER_RUN {
    bool optimizeByQty = false;
    std::string partnerFirmCode, partnerFirmName;
    std::string donorCode;
    std::string matchref;
    int repoTerm = 0;
    double repoRateLong = 0, refundRateLong = 0, repoRateShort = 0, refundRateShort = 0;
    std::string clientComment1, donorComment1, clientComment2, donorComment2;
    std::set<std::string> phase1Classes, phase2Classes;
    double moneyCoeff = 1.0;
    std::string defaultDonorAccount;
    std::set<std::string> accounts;
    double otcRepoRateLong = 0, otcRefundRateLong = 0, otcRepoRateShort = 0, otcRefundRateShort = 0;
    double minOtcOrderValue = 0;
    bool considerPrevious = false;
    // The margin rows the run reads; the rows of the ports' store when not set.
    MARGIN_ROW_SET* marginRows = nullptr;
    MARGIN_ROLLOVER_SETTINGS settings;
    // What the money debtors' stage asks the user through; without it its questions take the refusal.
    std::shared_ptr<const ROLLOVER_PORTS> ports;
};

// One run of the margin rollover for `clients` (empty: every client), with no window: false when it
// stopped; what it has to tell the user goes to `message`; its pairs and balance rows are handed over.
bool RunMarginalRolloverEngine(const std::set<FIRM_CLIENT_TAG>& clients, const MARGIN_ROLLOVER_RUN& run,
                               MARGIN_ORDER_PAIRS& pairs, MARGIN_BALANCES& balances, std::string& message);
