// The margin rollover's object, its client selection and the building of single orders: kinds,
// settlement codes, prices, the client's order and the donor's mirror, commissions, netting, the
// repo-template rates and the volumes of earlier rollover trades.
#include "rollover/margin/marginal_rollover.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "model/class_search.h"
#include "rollover/margin/marginal_rollover_shared.h"
#include "rollover/common/rollover_classes.h"
#include "rollover/common/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_api.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "model/lots.h"
#include "settings/settings_decisions.h"

namespace {
// The class search's purpose for a class in which the client trades the security.
constexpr int kClassSearchForTrading = 5;

// The record fields are fixed-size arrays that may be filled to the last byte with no terminator,
// so the length is bounded by the field's size.
std::string CodeText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }
}  // namespace

// ----- helpers shared by the run's files

CVantrel_MoneyAsset* FindClientMoneyRow(CVantrel_MarginRow4Correct& row) {
    // The rouble row of limit kind 0 is preferred and the first row is the fallback; null means
    // the client has no money rows. The pointer leads into the row's own list, so it dies when
    // that list is replaced.
    CVantrel_MarginRow4Correct::MoneyAssets* money = row.GetMoneyAssets();
    if (!money || money->empty()) return nullptr;
    for (CVantrel_MoneyAsset& asset : *money) {
        if (asset.limitKind == 0 && strcmp(asset.currency, "SUR") == 0) return &asset;
    }
    return &money->front();
}

// Lets a caller change quantities in place through the const reference it gets from a list of
// positions. That is defined only while the position itself was not created const.
CVantrel_DepoAsset& Mutable(const CVantrel_DepoAsset& position) { return const_cast<CVantrel_DepoAsset&>(position); }

bool IsBelowZero8(double value) { return DoubleLessPrec(value, 0, 8); }

std::string CodeOf(const char* text) { return std::string(text, strnlen(text, kCodeSize)); }

// Turns the positions of a firm that counts in lots into units: 5 lots of a security with a lot of
// 10 become 50. Nothing marks a row as scaled, so a second call on the same row would multiply
// again.
void ScaleByLots(CVantrel_MarginRow4Correct& row, MarginalRolloverAlgorithm& algorithm) {
    if (!CFrontClient::IsFirmQtyInLots(row.GetFirmCode())) return;
    DONOR_POSITIONS* positions = row.GetDepoAssets();
    if (!positions) return;
    for (const CVantrel_DepoAsset& position : *positions) {
        const int main = algorithm.MainIndex(position);
        const int lot = main >= 0 ? GetLotSize(main) : 0;
        // A position whose security is not found has index -1 and so lot 0; it keeps the
        // quantities it was loaded with rather than being zeroed.
        if (lot <= 0) continue;
        CVantrel_DepoAsset& asset = Mutable(position);
        asset.values[0] *= lot;
        asset.values[1] *= lot;
        asset.values[2] *= lot;
        asset.values[3] *= lot;
        asset.values[4] *= lot;
    }
}

// ----- the object

MarginalRolloverAlgorithm::MarginalRolloverAlgorithm(const std::set<FIRM_CLIENT_TAG>* clientFilter)
    : m_clientFilter(clientFilter) {}

// The object owns both orders of every pair and the client rows, all held as raw pointers. The
// donor's row is borrowed and is not deleted; the loaded rows free themselves.
MarginalRolloverAlgorithm::~MarginalRolloverAlgorithm() {
    for (ROLLOVER_ORDER_PAIR& pair : m_pairs) {
        delete pair.client;
        delete pair.donor;
    }
    for (CVantrel_MarginRow4Correct* row : m_clientRows) delete row;
}

bool MarginalRolloverAlgorithm::IsPhase1ClientListFromFile() { return settings.phase1.loadCodesFilter; }
bool MarginalRolloverAlgorithm::IsPhase2ClientListFromFile() { return settings.phase2.loadCodesFilter; }

namespace {
// A client's own REPO rate; null when the client has none or its record leaves the rate unset (1e50).
const double* OwnRepoRate(const ROLLOVER_KIND_SETTINGS& kind, const char* clientCode, int side) {
    const ROLLOVER_PARAM_VALUE* own = kind.FindClientRepoParam(clientCode, side);
    if (!own || DoubleEqual(own->repoRate, kNotSetValue) || own->repoRate >= kNotSetValue) return nullptr;
    return &own->repoRate;
}

double RateOfClient(const ROLLOVER_KIND_SETTINGS& kind, const REPO_RATE_SETTINGS& rates, const char* clientCode,
                    int side, double runLong, double runShort) {
    // The client's own rate comes first; without one, side 0 takes the run's long rate and any
    // other side the short one. Either goes through SignedRate, so callers get a rate that is
    // already signed for the side.
    const double* own = OwnRepoRate(kind, clientCode, side);
    return rates.SignedRate(side, own ? *own : (side == 0 ? runLong : runShort));
}
}  // namespace

double MarginalRolloverAlgorithm::GetRepoRate(const char* clientCode, int side) {
    return RateOfClient(settings.phase1, settings.phase1Rates, clientCode, side, repoRateLong, repoRateShort);
}

double MarginalRolloverAlgorithm::GetOtcRepoRate(const char* clientCode, int side) {
    return RateOfClient(settings.phase2, settings.phase2Rates, clientCode, side, otcRepoRateLong, otcRepoRateShort);
}

// Returns 0 for a negative index or a security or class that cannot be loaded, which a caller
// cannot tell from a class with no flags.
int MarginalRolloverAlgorithm::GetSecurityClassFlags(int secIndex) {
    SEC_INFO sec;
    CLASS_INFO cls;
    if (secIndex < 0 || !sec.Load(secIndex, false) || !cls.Load(sec.classIndex, false)) return 0;
    return cls.kindFlags;
}

// Asks the terminal for the fee, stores it on the order and returns it too, so a caller may ignore
// the result. Firm, class, security, client, account, price and quantity must be set before the
// call.
double MarginalRolloverAlgorithm::CalcOrderCommission(CVantrel_MoveOrder& order) {
    double fee = 0;
    const SCALED_VALUE quantity = order.GetQuantity();
    const int answered = CallHost<host_entry::CalcOrderCommission>(
        0, order.GetFirmCode().c_str(), order.GetClassCode().c_str(), order.GetSecurityCode().c_str(),
        order.GetClientCode().c_str(), order.GetAccount().c_str(), order.GetPrice(), quantity.second,
        static_cast<BYTE>(order.IsSell() ? 0 : 1), static_cast<BYTE>(0), repoTerm, nullptr, &fee,
        static_cast<BYTE>(0), nullptr);
    // A call that answers but gives NaN or infinity counts as failed as well; such a fee would
    // spoil every sum it is added to.
    if (!answered || !std::isfinite(fee)) {
        // A fee the terminal could not compute is not charged on a guess; the user is told instead.
        fee = 0;
        ReportFailedCommission(order);
    }
    order.SetCommission(fee);
    return fee;
}

// An empty `accounts` set means no restriction, so any named account passes; a null or empty
// account is refused even then.
bool MarginalRolloverAlgorithm::IsAccountSelected(const char* account) {
    if (!account || !*account) return false;
    return accounts.empty() || accounts.count(account) != 0;
}

bool MarginalRolloverAlgorithm::IsPhase1ClientAllowed(const char* clientCode) {
    return settings.phase1.CodesFilterAllows(clientCode);
}

bool MarginalRolloverAlgorithm::IsPhase2ClientAllowed(const char* clientCode) {
    return settings.phase2.CodesFilterAllows(clientCode);
}

bool MarginalRolloverAlgorithm::IsNonEmptyAccountSelected(const char* account) {
    if (!account || !*account) return false;
    return IsAccountSelected(account);
}

// ----- the client selection

void MarginalRolloverAlgorithm::Init(MARGIN_ROW_SET& rows, CVantrel_MarginRow4Correct& donor,
                                     PREVIOUS_VOLUMES* volumes) {
    if (CLogger::GetLevel() != 0 && CLogger::GetLevel() <= 1) LogWrite(1, "MarginalRolloverAlgorithm::Init", __LINE__, "%s", "");
    // A second Init on the same object starts here: the orders of the run before are freed before
    // their pointers are dropped from the list.
    for (ROLLOVER_ORDER_PAIR& pair : m_pairs) {
        delete pair.client;
        delete pair.donor;
    }
    m_pairs.clear();
    m_uncovered.clear();
    // The client index and the client map refer to these rows, and the phase-2 holders keep
    // pointers to rows, so all of them are emptied together with the rows.
    for (CVantrel_MarginRow4Correct* row : m_clientRows) delete row;
    m_clientRows.clear();
    m_clientIndex.clear();
    m_rowByClient.clear();
    m_loadedRows.clear();
    m_otc.Reset();
    m_supply.Reset();
    m_clientRows.reserve(rows.size());
    m_donor = &donor;

    const bool fromFile = IsPhase1ClientListFromFile();
    for (const CVantrel_MarginRow& row : rows) {
        if (row.GetMarketType() == FIRM_CLIENT::kDerivativesMarket || row.GetKind() != 0) continue;
        // The donor is the other side of the orders, so its own row is not taken as a client.
        if (donorCode == row.GetClientCode()) continue;
        // A null or empty filter lets every client through; otherwise firm, client and tag must
        // all match an entry.
        if (m_clientFilter && !m_clientFilter->empty() &&
            !m_clientFilter->count(FIRM_CLIENT_TAG(row.GetFirmCode(), row.GetClientCode(), row.GetTag()))) {
            continue;
        }
        // With a client list from a file the list alone decides and leverage is not looked at;
        // without one the client must have marginal leverage.
        if (fromFile) {
            if (!IsPhase1ClientAllowed(row.GetClientCode())) {
                LogWrite(1, "MarginalRolloverAlgorithm::Init", __LINE__, "Allowed(%s) == false",
                         row.ToString(settings.offlineMode).c_str());
                continue;
            }
        } else if (!HasLeverage(row, rmMarginal, &settings.leverageFilter)) {
            LogWrite(1, "MarginalRolloverAlgorithm::Init", __LINE__, "HasLeverage(%s, rmMarginal) == false",
                     row.ToString(settings.offlineMode).c_str());
            continue;
        }

        // The copy belongs to this pointer until AddClientRow or KeepLoadedRow takes it; a
        // `continue` before that frees it.
        auto client = std::make_unique<CVantrel_MarginRow4Correct>(row);
        client->LoadMoneyAssets();
        CVantrel_MoneyAsset* money = FindClientMoneyRow(*client);
        // A client with no money row is dropped altogether: it is neither a client row nor kept as
        // a loaded one.
        if (!money) continue;
        client->LoadDepoAssets();
        const bool debt = DoubleLess(money->Position(), 0);
        // No debt and no positions leave nothing to cover. The row is kept before any scaling, so
        // that phase 2 need not load it again.
        if (!debt && (!client->GetDepoAssets() || client->GetDepoAssets()->empty())) {
            KeepLoadedRow(std::move(client));
            continue;
        }
        // From here on the positions of a firm that counts in lots are in units, and the short
        // covering below works on those.
        ScaleByLots(*client, *this);

        // The results are gathered in locals and join the members further down, once it is known
        // that the client takes part. A client in debt takes part even when it gets no pairs here.
        ROLLOVER_ORDER_PAIRS pairs;
        std::map<std::string, int64_t> quantities;
        double commissionSum = 0, volumeSum = 0;
        CoverClientShortPositions(*client, donor, pairs, quantities, commissionSum, volumeSum);
        if (!debt && pairs.empty()) {
            // Nothing changed it: phase 2 may offer what it holds.
            KeepLoadedRow(std::move(client));
            continue;
        }

        // The key has no tag, so rows of one client that differ in tag add up to one volume; hence
        // += and not an assignment.
        if (volumes) (*volumes)[FIRM_CLIENT(client->GetFirmCode(), client->GetClientCode())] += volumeSum;
        // A copy is needed because `money` points into the list that SetMoneyAssets replaces
        // below.
        CVantrel_MoneyAsset copy = *money;
        // The coefficient applies to a debt and leaves a positive balance as it is. It comes
        // before the cover's cost is taken off, so that the cost is not scaled: with a coefficient
        // of 1.1, a balance of -1000, a volume of 200 and a commission of 5, the result is -1100 -
        // 205 = -1305, while the other order would give -1325.5.
        if (DoubleLess(copy.Position(), 0)) {
            copy.SetValues(copy.GetCurrentBalance() * moneyCoeff, copy.GetValue4() * moneyCoeff,
                           copy.GetValue2() * moneyCoeff);
        }
        copy.SetCurrentBalance(copy.GetCurrentBalance() - volumeSum - commissionSum);
        // The client's money list shrinks to this one adjusted row; `money` must not be used after
        // this line.
        client->SetMoneyAssets(CVantrel_MarginRow4Correct::MoneyAssets{copy});
        // Ownership passes to m_clientRows, which Init and the destructor free.
        AddClientRow(client.release());
        // Amounts left from different clients under the same key are summed into one.
        for (const auto& entry : quantities) m_uncovered[entry.first] += entry.second;
        // The orders are raw pointers: from here m_pairs owns them, and the local list just goes
        // out of scope.
        m_pairs.insert(m_pairs.end(), pairs.begin(), pairs.end());
    }
}

void MarginalRolloverAlgorithm::KeepLoadedRow(std::unique_ptr<CVantrel_MarginRow4Correct> row) {
    // A firm that counts in lots has its positions scaled after the load: such a row is loaded again.
    if (CFrontClient::IsFirmQtyInLots(row->GetFirmCode())) return;
    // The key is copied out of the row before the pointer is moved away. A row stored earlier
    // under the same key is replaced and freed.
    const FIRM_CLIENT_TAG_KIND key = *row;
    m_loadedRows[key] = std::move(row);
}

// Hands a kept row over to the caller once. Null means the row was not kept or has been taken
// already, and the caller has to load it itself.
std::unique_ptr<CVantrel_MarginRow4Correct> MarginalRolloverAlgorithm::TakeLoadedRow(const FIRM_CLIENT_TAG_KIND& key) {
    auto found = m_loadedRows.find(key);
    if (found == m_loadedRows.end()) return nullptr;
    std::unique_ptr<CVantrel_MarginRow4Correct> row = std::move(found->second);
    m_loadedRows.erase(found);
    return row;
}

// The index is the list's size before the push, so it is the row's own place in m_clientRows;
// pushing first would make it one too high. The object owns the row from here.
void MarginalRolloverAlgorithm::AddClientRow(CVantrel_MarginRow4Correct* row) {
    m_clientIndex[*row] = m_clientRows.size();
    // emplace leaves an existing entry alone: when a firm and client have several rows,
    // FindClientRow gives the first one added.
    m_rowByClient.emplace(static_cast<const FIRM_CLIENT&>(*row), row);
    m_clientRows.push_back(row);
}

CVantrel_MarginRow4Correct* MarginalRolloverAlgorithm::FindClientRow(const FIRM_CLIENT& key) {
    auto found = m_rowByClient.find(key);
    return found == m_rowByClient.end() ? nullptr : found->second;
}

// ----- indexes, prices and orders

// A run looks up the same positions' indexes and the same securities' terms on every pass of its
// lending loop; the terminal's answers do not change within the run, so each is asked once.
MarginalRolloverIndexes::IndexKey::IndexKey(int phaseNumber, const CVantrel_DepoAsset& position)
    : phase(phaseNumber) {
    // Only the text is copied, not what follows its terminator: keys are hashed over the whole
    // arrays, so leftover bytes of a field would make equal codes look different. It relies on the
    // key's arrays starting as zeros.
    auto copy = [](char* to, const char* from) { memcpy(to, from, strnlen(from, kCodeSize)); };
    copy(codes[0], position.firmCode);
    copy(codes[2], position.tradeAccount);
    copy(codes[3], position.secCode);
    // Only the main index depends on who the client is. For the other phases the client and tag
    // stay blank, so clients holding the same security on the same account of a firm share one
    // key.
    if (phase == 0) {
        copy(codes[1], position.clientCode);
        tag = position.GetTag();
    }
}

namespace {
// Takes the hash so far and returns it extended, so that several pieces of a key can be chained
// through it one after another.
uint64_t HashBytes(uint64_t hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
}  // namespace

size_t MarginalRolloverIndexes::IndexKeyHash::operator()(const IndexKey& key) const {
    // The phase goes into the starting value, so the same codes asked for in different phases
    // spread to different hashes.
    uint64_t hash = HashBytes(1469598103934665603ull ^ static_cast<uint64_t>(key.phase), key.codes, sizeof key.codes);
    return static_cast<size_t>(HashBytes(hash, key.tag.data(), key.tag.size()));
}

MarginalRolloverIndexes::ClientKey::ClientKey(const CVantrel_DepoAsset& position) {
    memcpy(codes[0], position.firmCode, strnlen(position.firmCode, kCodeSize));
    memcpy(codes[1], position.clientCode, strnlen(position.clientCode, kCodeSize));
}

size_t MarginalRolloverIndexes::ClientKeyHash::operator()(const ClientKey& key) const {
    return static_cast<size_t>(HashBytes(1469598103934665603ull, key.codes, sizeof key.codes));
}

// Gives each distinct list of class codes a small number, so that clients with equal lists can
// share searches. The first list gets 0; a second client with the same list finds it there and
// gets 0 too; a different list gets 1.
int MarginalRolloverIndexes::ClassListOf(const CVantrel_DepoAsset& position) {
    ClientKey key(position);
    auto known = m_clientClassLists.find(key);
    if (known != m_clientClassLists.end()) return known->second;
    auto list = m_classListNumbers.emplace(GetClientClassCodes(key.codes[0], key.codes[1], 0),
                                           static_cast<int>(m_classLists.size()));
    // m_classLists keeps pointers to the map's own keys, in the order of their numbers. The map
    // must therefore keep its elements in place and drop none while the pointers are in use.
    if (list.second) m_classLists.push_back(&list.first->first);
    m_clientClassLists.emplace(key, list.first->second);
    return list.first->second;
}

// Finds the security in a class where the client trades it, or gives -1. Without a tag the answer
// depends on the client only through its class list, so the list's number stands in the key for
// the client: a thousand clients with equal lists, one firm, account and security cost one search.
int MarginalRolloverIndexes::Main(const CVantrel_DepoAsset& position) {
    // The key holds the codes in place: a look-up makes no strings of them.
    const bool tagged = position.GetTag()[0] != 0;
    IndexKey key(0, position);
    int list = -1;
    if (!tagged) {
        list = ClassListOf(position);
        // The client code is wiped so that keys of different clients become equal. The list number
        // then takes the place of the phase, which is why these keys live in a map of their own:
        // in m_indexes, list 0 would look like phase 0 of a tagged key.
        memset(key.codes[1], 0, sizeof key.codes[1]);
        key.phase = list;
    }
    auto& indexes = tagged ? m_indexes : m_sharedMainIndexes;
    auto cached = indexes.find(key);
    if (cached != indexes.end()) return cached->second;
    CLASS_INFO cls;
    int classIndex = -1, secIndex = -1;
    // Taken from the position again, because the key's copy of the client code may have been wiped
    // above.
    char client[kCodeSize + 1] = {};
    memcpy(client, position.clientCode, strnlen(position.clientCode, kCodeSize));
    if (!FindClassForSecurity(key.codes[0], client, position.GetTag(), nullptr, key.codes[3], key.codes[2],
                              kClassSearchForTrading, cls, &classIndex, &secIndex,
                              tagged ? nullptr : m_classLists[static_cast<size_t>(list)])) {
        // A failed search is stored as -1 like any other answer, so it is not repeated for the
        // next position with the same key.
        secIndex = -1;
    }
    indexes.emplace(std::move(key), secIndex);
    return secIndex;
}

int MarginalRolloverAlgorithm::MainIndex(const CVantrel_DepoAsset& position) {
    return m_positionIndexes.Main(position);
}

// The search is passed as a callable so that it runs only if the index store asks for it. Phase 1
// searches phase1Classes; any other number searches phase2Classes.
int MarginalRolloverAlgorithm::PhaseIndex(int phase, const CVantrel_DepoAsset& position) {
    return m_positionIndexes.Phase(phase, position, [&] {
        return FindSecurityIndexInClasses(position, phase == 1 ? phase1Classes : phase2Classes);
    });
}

int MarginalRolloverAlgorithm::Phase1Index(const CVantrel_DepoAsset& position) { return PhaseIndex(1, position); }

int MarginalRolloverAlgorithm::Phase2Index(const CVantrel_DepoAsset& position) { return PhaseIndex(2, position); }

// Asked once per security. A 0 for a security that could not be loaded is remembered too, so a
// later call does not try again; the class flags below work the same way.
int MarginalRolloverAlgorithm::OrderKindOf(int secIndex) {
    auto cached = m_securityFacts.orderKinds.find(secIndex);
    if (cached != m_securityFacts.orderKinds.end()) return cached->second;
    return m_securityFacts.orderKinds.emplace(secIndex, GetRolloverOrderKind(secIndex)).first->second;
}

int MarginalRolloverAlgorithm::ClassFlagsOf(int secIndex) {
    auto cached = m_securityFacts.classFlags.find(secIndex);
    if (cached != m_securityFacts.classFlags.end()) return cached->second;
    return m_securityFacts.classFlags.emplace(secIndex, GetSecurityClassFlags(secIndex)).first->second;
}

int MarginalRolloverAlgorithm::LotSizeOf(int secIndex) {
    auto cached = m_securityFacts.lotSizes.find(secIndex);
    if (cached != m_securityFacts.lotSizes.end()) return cached->second;
    return m_securityFacts.lotSizes.emplace(secIndex, GetLotSize(secIndex)).first->second;
}

const std::string& MarginalRolloverAlgorithm::SecurityCodeOf(int secIndex) {
    auto cached = m_securityFacts.secCodes.find(secIndex);
    if (cached != m_securityFacts.secCodes.end()) return cached->second;
    // A security that cannot be loaded is stored with an empty code. The reference returned is to
    // the stored text, not to the local one.
    SEC_INFO sec;
    std::string code;
    if (sec.Load(secIndex, false)) code = RowText(sec.code);
    return m_securityFacts.secCodes.emplace(secIndex, std::move(code)).first->second;
}

// Price and unit value come from one calculation and are stored together, so GetRepoPrice followed
// by GetUnitValue for the same pair costs one. The order of the two indexes matters: (5, 7) and
// (7, 5) are different entries.
const MARGIN_SECURITY_FACTS::Terms& MarginalRolloverAlgorithm::TermsOf(int mainIndex, int rolloverIndex) {
    const std::pair<int, int> key(mainIndex, rolloverIndex);
    auto cached = m_securityFacts.terms.find(key);
    if (cached != m_securityFacts.terms.end()) return cached->second;
    MARGIN_SECURITY_FACTS::Terms terms;
    // A failed calculation may have written part of its results, so they are reset; the reset
    // terms are cached as the answer.
    if (!GetRolloverTerms(mainIndex, rolloverIndex, &terms.price, &terms.unitValue)) terms = {};
    return m_securityFacts.terms.emplace(key, terms).first->second;
}

double MarginalRolloverAlgorithm::GetRepoPrice(int mainIndex, int rolloverIndex) {
    return TermsOf(mainIndex, rolloverIndex).price;
}

double MarginalRolloverAlgorithm::GetUnitValue(int mainIndex, int rolloverIndex) {
    return TermsOf(mainIndex, rolloverIndex).unitValue;
}

// Builds the client's side of a pair; the caller owns the order returned. The commission is not
// set here.
CVantrel_MoveOrder* MarginalRolloverAlgorithm::CreateClientOrder(int phase, const char* clientCode,
                                                                 const char* firmCode, const char* account, int side,
                                                                 int64_t lots, double price, int rolloverIndex,
                                                                 int mainIndex, const char* donor,
                                                                 const char* partnerCode, const char* partnerName,
                                                                 bool sell) {
    // The kind comes from the security the rollover trades, not the main one, and also decides the
    // settlement code further down.
    const int kind = OrderKindOf(rolloverIndex);
    auto* order = new CVantrel_MoveOrder(phase, kind, 1, side, 0, rolloverIndex, mainIndex);
    order->SetAccount(account);
    order->SetClientCode(clientCode);
    order->SetFirmCode(firmCode);
    order->SetQuantity(static_cast<double>(lots), false);
    order->SetPrice(price);
    order->SetSell(sell);
    order->SetRepoRate(phase == 1 ? GetRepoRate(clientCode, side) : GetOtcRepoRate(clientCode, side));
    if (phase == 1) {
        order->SetRefundRate(side == 0 ? refundRateLong : refundRateShort);
    } else {
        order->SetRefundRate(side == 0 ? otcRefundRateLong : otcRefundRateShort);
    }
    order->SetPartner(partnerCode, partnerName);
    order->SetDonorCode(donor);
    order->SetReference(matchref.c_str());
    order->SetRepoTerm(repoTerm);
    order->SetSettleCode(MakeSettleCode(kind, repoTerm).c_str());
    order->SetComment(ClassFlagsOf(rolloverIndex), clientCode,
                      (phase == 1 ? clientComment1 : clientComment2).c_str());
    // This comes last because the second price is worked out from the order itself, its rate and
    // settlement code included; a field set later would not be reflected in it.
    order->SetRepo2Price(CalcRepoSecondPart(*order));
    return order;
}

// Expects `mirror` to hold the client's order and turns it into the donor's: if the client buys
// 10, the donor sells 10, each naming the other. Quantity, first price and rates stay as they
// were.
void MarginalRolloverAlgorithm::MakeDonorOrder(int phase, CVantrel_MoveOrder& mirror, int classFlags,
                                               const char* donor, const char* donorAccount, const double* repo2Price) {
    mirror.SetSell(!mirror.IsSell());
    mirror.SetAccount(donorAccount);
    // The client's code is saved first, since the next line overwrites it and it is still needed
    // as the other side's code.
    const std::string client = mirror.GetClientCode();
    mirror.SetClientCode(donor);
    mirror.SetDonorCode(client.c_str());
    mirror.SetComment(classFlags, donor, (phase == 1 ? donorComment1 : donorComment2).c_str());
    // A caller that already knows the second price passes it and spares the calculation.
    mirror.SetRepo2Price(repo2Price ? *repo2Price : CalcRepoSecondPart(mirror));
    if (phase == 1) CalcOrderCommission(mirror);
}

// ----- netting and rates

namespace {
// Direction is left out on purpose of netting: MergeInto can join a purchase with a sale. The
// rates are compared with a tolerance, which a hashed key cannot do, so this test is still needed
// within a group.
bool SameTerms(CVantrel_MoveOrder& a, CVantrel_MoveOrder& b) {
    return a.GetTransKind() == b.GetTransKind() && a.GetSecurityIndex() == b.GetSecurityIndex() &&
           a.GetAccount() == b.GetAccount() && a.GetFirmCode() == b.GetFirmCode() &&
           a.GetClientCode() == b.GetClientCode() && a.GetPartnerCode() == b.GetPartnerCode() &&
           strcmp(a.GetDonorCode(), b.GetDonorCode()) == 0 && DoubleEqual(a.GetRefundRate(), b.GetRefundRate()) &&
           DoubleEqual(a.GetRepoRate(), b.GetRepoRate()) &&
           static_cast<uint16_t>(a.GetRepoTerm()) == static_cast<uint16_t>(b.GetRepoTerm());
}

// Nets `source` into `target`, counting in the target's direction. A sale of 10 with a purchase of
// 4 becomes a sale of 6; with a purchase of 15 the sum is -5, so it becomes a purchase of 5 and
// the stage flips between 0 and 1. The commissions add up even where the quantities cancel.
void MergeInto(CVantrel_MoveOrder& target, CVantrel_MoveOrder& source) {
    int64_t raw = target.GetQuantity().second;
    const int64_t other = source.GetQuantity().second;
    raw = target.IsSell() == source.IsSell() ? raw + other : raw - other;
    if (raw < 0) {
        raw = -raw;
        target.SetSell(!target.IsSell());
        target.SetStage(1 - target.GetStage());
    }
    // The value is the raw integer read from GetQuantity, hence `true` here, where
    // CreateClientOrder passes a count of lots with `false`.
    target.SetQuantity(static_cast<double>(raw), true);
    target.SetCommission(target.GetCommission() + source.GetCommission());
}
}  // namespace

namespace {
// The exact terms two orders must share to be merged: codes as their texts within the field,
// zero-filled, so that equal keys are equal bytes.
struct MergeKey {
    int32_t transKind = 0;
    int32_t secIndex = 0;
    uint32_t term = 0;
    char codes[5][kCodeSize + 1] = {};  // account, firm, client, partner, donor
    explicit MergeKey(CVantrel_MoveOrder& order)
        : transKind(order.GetTransKind()), secIndex(order.GetSecurityIndex()),
          term(static_cast<uint16_t>(order.GetRepoTerm())) {
        const std::string texts[] = {order.GetAccount(), order.GetFirmCode(), order.GetClientCode(),
                                     order.GetPartnerCode(), order.GetDonorCode()};
        // A text is cut at kCodeSize, which leaves its last byte zero. Cutting could at worst put
        // different orders into one group, where SameTerms still compares the full texts.
        for (size_t i = 0; i < 5; ++i) memcpy(codes[i], texts[i].data(), std::min(texts[i].size(), size_t{kCodeSize}));
    }
    bool operator==(const MergeKey& other) const {
        return transKind == other.transKind && secIndex == other.secIndex && term == other.term &&
               memcmp(codes, other.codes, sizeof codes) == 0;
    }
};
struct MergeKeyHash {
    size_t operator()(const MergeKey& key) const {
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
        mix(static_cast<uint32_t>(key.transKind));
        mix(static_cast<uint32_t>(key.secIndex));
        mix(key.term);
        const auto* bytes = reinterpret_cast<const unsigned char*>(key.codes);
        // Hashes eight bytes at a time; the last piece may be shorter and is filled up with zeros,
        // so nothing is read past the array.
        for (size_t i = 0; i < sizeof key.codes; i += 8) {
            uint64_t word = 0;
            memcpy(&word, bytes + i, std::min<size_t>(8, sizeof key.codes - i));
            mix(word);
        }
        // The table takes a slot from the low bits, while the multiplications carry differences
        // upwards; folding the upper half down lets them count.
        return static_cast<size_t>(hash ^ (hash >> 32));
    }
};
}  // namespace

void MarginalRolloverAlgorithm::MergeOrderPairs(ROLLOVER_ORDER_PAIRS& pairs, CVantrel_MarginRow4Correct* donor) {
    // Orders of different exact terms never merge: each pair is compared only with the later pairs of
    // its own security, account, clients and term, in the order of the list. The rates are compared
    // within the group, with their tolerance. Each pair finds its group by the hash of its key; the
    // groups are chained in the order of the list.
    // The table is one block of slots (open addressing), each the index of a group's first pair: no
    // allocation per pair.
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<MergeKey> keys;
    keys.reserve(pairs.size());
    // The size is a power of two, so that a mask can replace the remainder, and at least twice the
    // number of pairs, so that a probe is sure to reach an empty slot and stop. For 20 pairs it
    // grows 16, 32, 64.
    size_t slots = 16;
    while (slots < 2 * pairs.size()) slots *= 2;
    std::vector<size_t> table(slots, kNone);  // a group's number
    // `next` links a pair to the later one in its group; `heads` and `tails` are numbered like
    // `keys`, by group.
    std::vector<size_t> next(pairs.size(), kNone), heads, tails;
    const MergeKeyHash hash;
    for (size_t i = 0; i < pairs.size(); ++i) {
        CVantrel_MoveOrder* client = pairs[i].client;
        // A pair with no client order joins no group and passes through to the result unchanged.
        if (!client) continue;
        MergeKey key(*client);
        size_t slot = hash(key) & (slots - 1);
        while (table[slot] != kNone && !(keys[table[slot]] == key)) slot = (slot + 1) & (slots - 1);
        if (table[slot] == kNone) {
            table[slot] = keys.size();
            keys.push_back(key);
            heads.push_back(i);
            tails.push_back(i);
        } else {
            const size_t group = table[slot];
            // Linking at the tail keeps the list's order, so the earliest pair of a group is the
            // one that absorbs the others.
            next[tails[group]] = i;
            tails[group] = i;
        }
    }
    for (size_t head : heads) {
        if (next[head] == kNone) continue;
        for (size_t a = head; a != kNone; a = next[a]) {
            ROLLOVER_ORDER_PAIR& first = pairs[a];
            // A pair already merged into an earlier one is still in the chain and must not be
            // counted again.
            if (!first.client->IsValid()) continue;
            for (size_t b = next[a]; b != kNone; b = next[b]) {
                ROLLOVER_ORDER_PAIR& later = pairs[b];
                if (!later.client->IsValid() || !SameTerms(*first.client, *later.client)) continue;
                // The donor's sale stays on the account the short cover gave it, which holds what it
                // sells: a later pair whose donor sells on another account is not joined.
                if (first.donor && later.donor && later.donor->IsSell() &&
                    first.donor->GetAccount() != later.donor->GetAccount()) {
                    continue;
                }
                MergeInto(*first.client, *later.client);
                if (first.donor && later.donor) {
                    // The key is the client's: the donor's later order may have gone to another of the
                    // donor's accounts, and now goes on the first one's. Phase 2 covers the donor's
                    // shorts account by account, so its units move there with it.
                    if (donor && first.donor->GetAccount() != later.donor->GetAccount()) {
                        MoveDonorUnits(*donor, *later.donor, *first.donor);
                    }
                    MergeInto(*first.donor, *later.donor);
                }
                // Merged orders are only marked here, because the chains still go through their
                // places in the list; they are deleted in the pass below.
                later.client->SetValid(false);
                if (later.donor) later.donor->SetValid(false);
            }
        }
    }
    ROLLOVER_ORDER_PAIRS kept;
    kept.reserve(pairs.size());
    for (ROLLOVER_ORDER_PAIR& pair : pairs) {
        // Besides the merged pairs this drops those netted to nothing, such as a sale of 10
        // against a purchase of 10. The donor's order goes with the client's, so no half of a pair
        // is left.
        if (pair.client && (!pair.client->IsValid() || pair.client->GetQuantity().second == 0)) {
            delete pair.client;
            delete pair.donor;
            continue;
        }
        kept.push_back(pair);
    }
    pairs.swap(kept);
}

void MarginalRolloverAlgorithm::ApplyMarginalRepoTemplateRates(int kind, const PREVIOUS_VOLUMES& volumes,
                                                               ROLLOVER_ORDER_PAIRS& pairs) {
    const ROLLOVER_KIND_SETTINGS& taken = settings.OfKind(kind);
    const REPO_RATE_SETTINGS& rates = settings.RatesOfKind(kind);
    for (ROLLOVER_ORDER_PAIR& pair : pairs) {
        CVantrel_MoveOrder* order = pair.client;
        if (!order) continue;
        const std::string client = order->GetClientCode();
        const int side = order->GetStage();
        // A client's own rate outranks the template, just as it outranks the run's rate when the
        // order is made.
        if (OwnRepoRate(taken, client.c_str(), side)) continue;
        auto it = volumes.find(FIRM_CLIENT(order->GetFirmCode().c_str(), client.c_str()));
        // Without a volume for this firm and client the order keeps the rate it was created with.
        if (it == volumes.end()) continue;
        double rate = rates.RepoTemplateRate(client.c_str(), WholeUnits(it->second), side == 0);
        // The unset mark is tested before the rate is signed, since signing could change the value
        // that is compared.
        if (rate == kNotSetValue) continue;
        rate = rates.SignedRate(side, rate);
        order->SetRepoRate(rate);
        // The second price depends on the rate, so it has to be worked out again after the change.
        order->SetRepo2Price(CalcRepoSecondPart(*order));
        if (pair.donor) {
            pair.donor->SetRepoRate(rate);
            // The donor gets the client's second price rather than one of its own, so both sides
            // of the deal carry the same figure.
            pair.donor->SetRepo2Price(order->GetRepo2Price());
        }
    }
}

// Adds up the volumes of trades already made, by firm and client. A trade is assigned to a phase
// when its comment equals that phase's first broker reference; if both phases use the same
// reference, the trade counts for phase 1.
void MarginalRolloverAlgorithm::CollectPreviousRolloverVolumes(PREVIOUS_VOLUMES& phase1, PREVIOUS_VOLUMES& phase2) {
    phase1.clear();
    phase2.clear();
    const std::string& comment1 = settings.phase1.brokerRef[0];
    const std::string& comment2 = settings.phase2.brokerRef[0];
    const int count = CFrontClient::GetTableRowCount(15);
    for (int i = 0; i < count; ++i) {
        HOST_TRADE_ROW row;
        if (!CFrontClient::GetTable15Row(i, &row)) continue;
        char text[33] = {};
        const std::string code = CodeText(row.tradeCode, sizeof row.tradeCode);
        if (!CallHost<host_entry::GetTradeComment>(code.c_str(), -1, row.secIndex, 0, 0, text,
                                                   static_cast<int>(sizeof text))) {
            continue;
        }
        // Ends the text within the buffer even if the comment filled all of it, before it is
        // compared as a string.
        text[sizeof text - 1] = 0;
        PREVIOUS_VOLUMES* target = nullptr;
        if (comment1 == text) {
            target = &phase1;
        } else if (comment2 == text) {
            target = &phase2;
        } else {
            continue;
        }
        std::string currency = CodeText(row.currency, sizeof row.currency);
        // The second currency field is used only when the first is blank.
        if (currency.empty()) currency = CodeText(row.currency2, sizeof row.currency2);
        const int scale = CFrontClient::GetCurrencyScale(currency.c_str(), row.secIndex);
        // The amounts are stored without a decimal point: with a scale of 2, 1234500 and 500 give
        // 12350.00.
        const double amount = (row.amount + row.amount2) / Pow10(scale);
        const FIRM_CLIENT key(CodeText(row.firmCode, sizeof row.firmCode).c_str(),
                              CodeText(row.clientCode, sizeof row.clientCode).c_str());
        // Each amount is converted to the base currency before it is added, so that trades in
        // different currencies can share one total.
        const char* crossRateCurrency = settings.currencyForCrossRate.c_str();
        (*target)[key] += amount * GetCrossRateToBase(Storage(), crossRateCurrency, currency.c_str());
    }
}

// ----- what the position rollover gives

namespace {
// When a class allows both kinds, 4 wins over 3; 0 means that it allows neither.
int KindOf(const std::set<int>& kinds) {
    if (kinds.count(4)) return 4;
    if (kinds.count(3)) return 3;
    return 0;
}
}  // namespace

int MarginalRolloverAlgorithm::GetRolloverOrderKind(int secIndex) {
    SEC_INFO sec;
    CLASS_INFO cls;
    if (secIndex < 0 || !sec.Load(secIndex, false) || !cls.Load(sec.classIndex, false)) return 0;
    return KindOf(GetClassOrderKinds(cls));
}

int MarginalRolloverAlgorithm::GetClassRolloverOrderKind(const char* classCode) {
    return KindOf(GetClassOrderKindsByCode(classCode));
}

// The name of the class found is not needed and is dropped; -1 means that none of `classes` gave
// the security.
int MarginalRolloverAlgorithm::FindSecurityIndexInClasses(const CVantrel_DepoAsset& position,
                                                          const std::set<std::string>& classes) {
    std::string classCode;
    int secIndex = -1;
    const std::string account = CodeText(position.tradeAccount, sizeof position.tradeAccount);
    if (!FindSecurityInClasses(classCode, account.c_str(), position, classes, nullptr, &secIndex)) return -1;
    return secIndex;
}

bool MarginalRolloverAlgorithm::GetRolloverTerms(int mainIndex, int rolloverIndex, double* price, double* unitValue) {
    // The kind of the rollover security sets both the classes mode and the settlement code, so the
    // two agree.
    const int kind = GetRolloverOrderKind(rolloverIndex);
    ROLLOVER_PARAMS params(1);
    params.SetPorts(ports);
    params.SetPriceMode(1);
    params.SetClassesMode(kind);
    params.SetSettlementDay(0);
    params.SetSettleCode1(MakeSettleCode(kind, repoTerm));
    // The price cache lives for this one call; repeated questions are saved by TermsOf, which
    // should be preferred inside a run.
    ROLLOVER_PRICE_CACHE cache;
    double base = 0, discount = 0;
    *price = 0;
    *unitValue = 0;
    return GetInstrumentRolloverTerms(nullptr, params, true, rolloverIndex, mainIndex, std::nullopt, cache, *price,
                                      *unitValue, base, discount, nullptr);
}

double MarginalRolloverAlgorithm::CalcRepoSecondPart(CVantrel_MoveOrder& order) {
    return CalcRepoSecondPartPrice(Storage(), order, nullptr, order.GetSettleCode(), std::string());
}

// Replaces the contents of `classes` with the codes of the classes that allow kind 3 or 4, the
// same two that KindOf recognises, so a listed class has a non-zero order kind. The phase number
// is ignored.
void GetMarginRolloverClasses(int, std::set<std::string>& classes) {
    classes.clear();
    const int count = CFrontClient::GetClassCount();
    for (int index = 0; index < count; ++index) {
        CLASS_INFO cls;
        // A class that cannot be loaded is passed over and the rest are still collected.
        if (!cls.Load(index, false)) continue;
        const std::set<int> kinds = GetClassOrderKinds(cls);
        if (kinds.count(3) || kinds.count(4)) classes.insert(CodeText(cls.code, sizeof cls.code));
    }
}
