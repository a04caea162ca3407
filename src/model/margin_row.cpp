/*
 * Keeps one client's margin figures and the memory of its margin calls in two optional blocks,
 * spot and derivatives, whose presence follows the market type. A change of market type adds or
 * drops blocks and clears the remembered snapshots; a change of client type clears the snapshots
 * alone. GetValue and SetValue reach the figures by risk id, through a slot table for those of the
 * derivatives block. The other row class shares the keys, types and host queries of the base, but
 * holds lists of money and depo assets and a leverage looked up on demand.
 */
#include "model/margin_row.h"

#include <cstring>
#include <utility>

#include "framework/host/front_client.h"
#include "framework/support/block_pool.h"
#include "framework/support/numbers.h"
#include "settings/margin_call_kinds.h"

namespace {

// Client parameters of the host that the rows ask for themselves.
constexpr int kParamClientType = 58;
constexpr int kParamMarketType = 77;
constexpr int kParamFlag80 = 80;

bool IsEmptyCode(const char* text) { return !text || !*text; }

// The byte of a type the host gave; 255 (unset) when it gave none.
uint8_t TypeByte(bool answered, int value) { return answered ? static_cast<uint8_t>(value) : FIRM_CLIENT::kUnsetType; }

// A type byte asked for a row under construction (firm, client, tag, kind and request argument).
uint8_t AskType(const char* firm, const char* client, const char* tag, int kind, int requestArg, int code) {
    // Without a firm or a client code the host is not asked, and the type stays unset.
    if (IsEmptyCode(firm) || IsEmptyCode(client)) return FIRM_CLIENT::kUnsetType;
    int value = 0;
    const bool answered = QueryClientIntParam(firm, client, tag, kind, requestArg, code, &value) == 0;
    return TypeByte(answered, value);
}

}  // namespace

// ----- risk parameters stored in the derivatives block

namespace {
constexpr int kDerivValueCount = CVantrel_MarginRow::kDerivValueCount;
// Slots by id, for the ids up to the largest stored one; -1 for an id not stored: read at once instead
// of searched for.
constexpr int kLargestDerivId = 32;
// Filled at compile time from DerivativesSlotOf, so finding a slot at run time is a single array
// read. The slots are kept as int8_t, so a slot number must stay below 128.
struct DerivSlots {
    int8_t slot[kLargestDerivId + 1];
    constexpr DerivSlots() : slot() {
        for (int id = 0; id <= kLargestDerivId; ++id) {
            slot[id] = static_cast<int8_t>(CVantrel_MarginRow::DerivativesSlotOf(id));
        }
    }
};
constexpr DerivSlots kDerivSlots;
// Stops the build when a stored id lies beyond kLargestDerivId or has no slot. Raise that constant
// together with a larger id.
static_assert([] {
    for (int id : CVantrel_MarginRow::kDerivValueIds) {
        if (id < 0 || id > kLargestDerivId || kDerivSlots.slot[id] < 0) return false;
    }
    return true;
}(), "every stored id has its slot");

// The range is tested before the table is read, so a negative or too large id gives -1 like an id
// that is not stored.
int StoredSlotOf(int id) { return id >= 0 && id <= kLargestDerivId ? kDerivSlots.slot[id] : -1; }
}  // namespace

// ----- the blocks' pools

namespace {
// Made on first use and never destroyed: a row that outlives the module's static objects still gives
// its blocks back to a pool.
template <class Block>
BLOCK_POOL& PoolOf() {
    // The template gives each block type a static pool of its own, sized and aligned for that
    // type.
    static BLOCK_POOL* pool = new BLOCK_POOL(sizeof(Block), alignof(Block));
    return *pool;
}
}  // namespace

void* CVantrel_MarginRow::SpotBlock::operator new(size_t size) {
    // The pool hands out pieces of one size. A request of another size, as from a class derived
    // from the block, goes to the general heap.
    return size == sizeof(SpotBlock) ? PoolOf<SpotBlock>().Allocate() : ::operator new(size);
}

void CVantrel_MarginRow::SpotBlock::operator delete(void* block, size_t size) {
    // Must make the same choice by size as operator new, or memory would go back to an allocator
    // it did not come from.
    if (size == sizeof(SpotBlock)) PoolOf<SpotBlock>().Free(block);
    else ::operator delete(block);
}

void* CVantrel_MarginRow::DerivBlock::operator new(size_t size) {
    return size == sizeof(DerivBlock) ? PoolOf<DerivBlock>().Allocate() : ::operator new(size);
}

void CVantrel_MarginRow::DerivBlock::operator delete(void* block, size_t size) {
    if (size == sizeof(DerivBlock)) PoolOf<DerivBlock>().Free(block);
    else ::operator delete(block);
}

void CVantrel_MarginRow::ReleaseUnusedBlockMemory() {
    PoolOf<SpotBlock>().ReleaseUnused();
    PoolOf<DerivBlock>().ReleaseUnused();
}

// ----- CVantrel_MarginRowBasic

CVantrel_MarginRowBasic::HostTypes CVantrel_MarginRowBasic::AskTypes(const char* firmCode, const char* clientCode,
                                                                     const char* tag, int kind, int requestArg) {
    HostTypes types;
    // The host query gets an empty text in place of a null tag.
    const char* anyTag = tag ? tag : "";
    types.client = AskType(firmCode, clientCode, anyTag, kind, requestArg, kParamClientType);
    types.market = AskType(firmCode, clientCode, anyTag, kind, requestArg, kParamMarketType);
    return types;
}

// Delegates to the constructor below so that both types are known before the key base, which takes
// them as arguments, is built. AskTypes therefore works from its arguments and not from the row.
CVantrel_MarginRowBasic::CVantrel_MarginRowBasic(const char* firmCode, const char* clientCode, const char* tag,
                                                 int kind, int requestArg)
    : CVantrel_MarginRowBasic(firmCode, clientCode, tag, kind, requestArg,
                              AskTypes(firmCode, clientCode, tag, kind, requestArg)) {}

CVantrel_MarginRowBasic::CVantrel_MarginRowBasic(const char* firmCode, const char* clientCode, const char* tag,
                                                 int kind, int requestArg, HostTypes types)
    : FIRM_CLIENT_TAG_KIND(firmCode, clientCode, tag, kind, types.market, types.client), m_requestArg(requestArg) {}

bool CVantrel_MarginRowBasic::QueryParam(int code, int* value) const {
    // A row without a firm or client code fails here, and *value keeps what the caller put in it.
    if (!HasFirm() || !*m_clientCode) return false;
    return QueryClientIntParam(GetFirmCode(), m_clientCode, GetTag(), m_kind, m_requestArg, code, value) == 0;
}

uint8_t CVantrel_MarginRowBasic::GetMarketType() const {
    // Asked for on first need. When the host does not answer, the type stays 255, so the next call
    // asks again.
    if (m_marketType == kUnsetType) {
        int value = 0;
        const bool answered = QueryParam(kParamMarketType, &value);
        m_marketType = TypeByte(answered, value);
    }
    return m_marketType;
}

uint8_t CVantrel_MarginRowBasic::GetClientType() const {
    if (m_clientType == kUnsetType) {
        int value = 0;
        if (QueryParam(kParamClientType, &value)) m_clientType = static_cast<uint8_t>(value);
    }
    return m_clientType;
}

double CVantrel_MarginRowBasic::GetLeverage() const {
    const int count = CFrontClient::GetTableRowCount(kTableMoneyPositions);
    // Relies on the rows of one client and firm lying next to each other: the scan ends at the
    // first row of another client or firm. A row that cannot be read is skipped and does not end
    // it.
    for (int index = FindFirstMoneyLimitRow(*this); index >= 0 && index < count; ++index) {
        HOST_MONEY_POS_ROW row = {};
        if (!CFrontClient::GetMoneyPosRow(index, &row)) continue;
        if (RowText(row.clientCode) != m_clientCode || !row.firmCode || strcmp(row.firmCode, GetFirmCode()) != 0) {
            break;
        }
        // The first row with a limit kind of 0 or more and a leverage other than -1 decides. The
        // host's figure is in hundredths: 250 gives 2.5.
        if (row.limitKind >= 0 && row.leverage != -1) return row.leverage / 100.0;
    }
    return kMarginNoValue;
}

// ----- CVantrel_MarginRow

CVantrel_MarginRow::CVantrel_MarginRow(const char* firmCode, const char* clientCode, const char* tag, int kind,
                                       int requestArg)
    : CVantrel_MarginRowBasic(firmCode, clientCode, tag, kind, requestArg) {
    // A type still unset at this point makes neither block; they come when the type is learnt.
    if (m_marketType == kSpotMarket || m_marketType == kBothMarkets) m_spot = std::make_unique<SpotBlock>();
    if (m_marketType == kBothMarkets || m_marketType == kDerivativesMarket) m_deriv = std::make_unique<DerivBlock>();
}

CVantrel_MarginRow::CVantrel_MarginRow(const CVantrel_MarginRow& other)
    : CVantrel_MarginRowBasic(other),
      // A held answer belongs to the original's work.
      m_status(static_cast<uint16_t>(other.m_status & ~kStatusGlobalLimitHeld)) {
    // The row owns its maps singly, so the copy gets maps of its own, and a map absent in the
    // original stays absent.
    if (other.m_securityQuotas) m_securityQuotas = std::make_unique<SEC_SNAPSHOT_MAP>(*other.m_securityQuotas);
    if (other.m_currencyQuotas) m_currencyQuotas = std::make_unique<CURRENCY_SNAPSHOT_MAP>(*other.m_currencyQuotas);
    if (other.m_spot) {
        // A new block is made and only the values and the short positions are carried over, so the
        // spot level and margin level remembered by the original are not copied.
        m_spot = std::make_unique<SpotBlock>();
        m_spot->values = other.m_spot->values;
        if (other.m_spot->shortPositions) {
            m_spot->shortPositions = std::make_unique<SEC_SNAPSHOT_MAP>(*other.m_spot->shortPositions);
        }
    }
    if (other.m_deriv) {
        m_deriv = std::make_unique<DerivBlock>();
        // Here too the copy takes the values and the earlier trades, not the levels and ratios
        // remembered for margin calls.
        m_deriv->values = other.m_deriv->values;
        if (other.m_deriv->earlierTrades) m_deriv->earlierTrades = std::make_unique<std::set<int>>(*other.m_deriv->earlierTrades);
    }
}

CVantrel_MarginRow::~CVantrel_MarginRow() = default;

uint8_t CVantrel_MarginRow::AskMarketType() const {
    // Unlike the base getter, this asks the host even when a type is held, and a query that fails
    // leaves the held type in place.
    int value = 0;
    // The row is never a constant object; a type learnt late brings its blocks with it.
    if (QueryParam(kParamMarketType, &value)) const_cast<CVantrel_MarginRow*>(this)->SetMarketType(value);
    return m_marketType;
}

uint8_t CVantrel_MarginRow::AskClientType() const {
    int value = 0;
    if (QueryParam(kParamClientType, &value)) const_cast<CVantrel_MarginRow*>(this)->SetClientType(value);
    return m_clientType;
}

// A block that the new type still needs is kept with its figures; one it does not need is freed
// with everything in it. Going from both markets to spot keeps the spot values and loses the
// derivatives ones, and an unset type drops both blocks.
void CVantrel_MarginRow::ApplyMarketType(uint8_t type) {
    const bool spot = type == kSpotMarket || type == kBothMarkets;
    const bool deriv = type == kBothMarkets || type == kDerivativesMarket;
    if (spot && !m_spot) m_spot = std::make_unique<SpotBlock>();
    if (!spot) m_spot.reset();
    if (deriv && !m_deriv) m_deriv = std::make_unique<DerivBlock>();
    if (!deriv) m_deriv.reset();
}

void CVantrel_MarginRow::ChangeMarketType(uint8_t type) {
    ApplyMarketType(type);
    // A block that was kept still has its old snapshots, and the quota maps lie outside the
    // blocks, so dropping blocks alone would not clear them.
    for (int kind = 0; kind < kMarginCallKinds; ++kind) ClearSnapshot(kind);
    m_marketType = type;
}

void CVantrel_MarginRow::ChangeClientType(uint8_t type) {
    // The blocks depend on the market type alone, so they and their figures stay; only the
    // margin-call memory goes.
    for (int kind = 0; kind < kMarginCallKinds; ++kind) ClearSnapshot(kind);
    m_clientType = type;
}

double CVantrel_MarginRow::GetValue(int id, bool capRatios) const {
    const int slot = StoredSlotOf(id);
    if (slot >= 0) {
        if (!m_deriv) return kMarginNotSet;
        const double value = m_deriv->values[slot];
        // A ratio of 1.00 with netto positions of zero or less is reported as unlimited; with
        // netto positions of 5 it stays 1. The inner call asks for an id that is not a ratio, so
        // it goes no deeper. Pass false for the stored number.
        if (capRatios && (id == kRiskCollateralRatio || id == kRiskPlannedCollateralRatio) &&
            DoubleEqualPrec(value, 1, 2) && DoubleLessEqPrec(GetValue(kRiskNettoPositions, true), 0, 2)) {
            return kMarginUnlimited;
        }
        return value;
    }
    if (id == kRiskAccountValue) {
        const std::string code = GetLinkedCode();
        const int count = CFrontClient::GetTableRowCount(kTableClientAccounts);
        // The account value is not stored in the row but read from the host's table at each call.
        // The rows of the linked code and firm are taken to be adjacent, as in GetLeverage.
        for (int index = FindFirstTable10Row(); index >= 0 && index < count; ++index) {
            HOST_CLIENT_ACCOUNT_ROW row = {};
            if (!CFrontClient::GetTable10Row(index, &row)) continue;
            if (RowText(row.code) != code || !row.firmCode || strcmp(row.firmCode, GetFirmCode()) != 0) break;
            // Only a row with value26 of 0 counts, and its amount is in hundredths: 12345 gives
            // 123.45. Without such a row the result is 0.
            if (row.value26 == 0) return row.value44 / 100.0;
        }
        return 0;
    }
    if (id == kRiskMarginLevel) return m_spot ? m_spot->values[kSpotMargin] : kMarginNotSet;
    // Without a spot block the portfolio value is 0, while the margin level above reports that it
    // is not set.
    if (id == kRiskPortfolioValue) return m_spot ? m_spot->values[kSpotAssets] : 0;
    return kMarginNotSet;
}

// A value whose block the row does not have, or whose id has no place here, is dropped without a
// sign to the caller. The account value is among these, as GetValue takes it from the host.
void CVantrel_MarginRow::SetValue(int id, double value) {
    const int slot = StoredSlotOf(id);
    if (slot >= 0) {
        if (m_deriv) m_deriv->values[slot] = value;
    } else if (id == kRiskMarginLevel) {
        if (m_spot) m_spot->values[kSpotMargin] = value;
    } else if (id == kRiskPortfolioValue) {
        if (m_spot) m_spot->values[kSpotAssets] = value;
    }
}

void CVantrel_MarginRow::AskHostParam80Flag() {
    int value = 0;
    // Without an answer the flag keeps its earlier state.
    if (QueryParam(kParamFlag80, &value)) SetHostParam80Flag(value != 0);
}

int CVantrel_MarginRow::GetRowKind() const {
    // The market decides first: a derivatives-only row is kind 2 whatever its client type, and a
    // row on both markets is sorted by client type like a spot row.
    if (GetMarketType() == kDerivativesMarket) return 2;
    return IsClientType4() || IsClientType5() ? 0 : 1;
}

double CVantrel_MarginRow::GetSumValue() const {
    // The setting is itself the id of the risk figure that the sum starts from.
    double sum = GetValue(CVantrel_MarginCallKinds::GetCLGOLimitType(), false);
    if (CVantrel_MarginCallKinds::GetCLGOUseVMAI())
        sum += GetValue(kRiskVariationMargin, false) + GetValue(kRiskAccruedInt, false);
    return sum;
}

double CVantrel_MarginRow::GetGrossLimitOfClient() const {
    const double general = CVantrel_MarginCallKinds::GetGrossLimit();
    switch (GetMarketType()) {
        case kDerivativesMarket: return CVantrel_MarginCallKinds::GetGrossLimit(GetClientCode());
        case kBothMarkets: {
            const double own = CVantrel_MarginCallKinds::GetGrossLimit(GetClientCode());
            // A client limit equal to the general one is taken as no limit of its own, and the
            // linked code is asked instead. With a general limit of 10, a client at 10 and a
            // linked code at 7 give 7; a client at 5 gives 5.
            return DoubleEqual(own, general) ? CVantrel_MarginCallKinds::GetGrossLimit(GetLinkedCode()) : own;
        }
        default:
            return general;
    }
}

bool CVantrel_MarginRow::IsGlobalLimitRow() const {
    // The held bit tells a stored "no" from an answer never stored; without it the host is asked
    // at every call.
    if (m_status & kStatusGlobalLimitHeld) return (m_status & kStatusGlobalLimit) != 0;
    return CFrontClient::IsGlobalLimitClient(GetFirmCode(), m_clientCode, m_kind) != 0;
}

bool CVantrel_MarginRow::HoldGlobalLimitAnswer() { return HoldGlobalLimitAnswer(GetFirmCode()); }

bool CVantrel_MarginRow::HoldGlobalLimitAnswer(const char* firmCode) {
    // The firm code may differ from the row's own. Once held, the answer is what IsGlobalLimitRow
    // returns, whichever firm it was asked for.
    const bool globalLimit = CFrontClient::IsGlobalLimitClient(firmCode, m_clientCode, m_kind) != 0;
    SetBit(kStatusGlobalLimit, globalLimit);
    SetBit(kStatusGlobalLimitHeld, true);
    return globalLimit;
}

// The set is made on first use and stays owned by the row. The pointer is null without a
// derivatives block and becomes invalid when a change of market type drops that block.
std::set<int>* CVantrel_MarginRow::GetEarlierTrades() {
    if (!m_deriv) return nullptr;
    if (!m_deriv->earlierTrades) m_deriv->earlierTrades = std::make_unique<std::set<int>>();
    return m_deriv->earlierTrades.get();
}

void CVantrel_MarginRow::ClearSnapshot(int kind) {
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    if (!facts) return;
    // What is cleared is the memory that a kind uses, so kinds that share a memory clear it for
    // each other. A missing block has nothing to clear and is not created.
    switch (facts->memory) {
        case MCALL_MEMORY::kSpotLevel:
            if (m_spot) m_spot->spotLevel.reset();
            break;
        case MCALL_MEMORY::kShortPositions:
            if (m_spot) m_spot->shortPositions.reset();
            break;
        case MCALL_MEMORY::kSpotMarginLevel:
            if (m_spot) m_spot->marginLevel.reset();
            break;
        case MCALL_MEMORY::kQuotas:
            // One call drops both quota maps, and on any market, since they belong to the row and
            // not to a block.
            m_securityQuotas.reset();
            m_currencyQuotas.reset();
            break;
        case MCALL_MEMORY::kValue:
            if (m_deriv) ValueRecordSlot(kind)->reset();
            break;
        case MCALL_MEMORY::kFundsLevel:
            // The slot picks one of the remembered levels; the others stay.
            if (m_deriv) m_deriv->derivLevel[facts->slot].reset();
            break;
        case MCALL_MEMORY::kCollateralRatio:
            if (m_deriv) m_deriv->collateralRatio.reset();
            break;
        case MCALL_MEMORY::kCompositeCriterion:
            if (m_deriv) m_deriv->compositeCriterion.reset();
            break;
    }
}

// ----- CVantrel_MarginRow4Correct

CVantrel_MarginRow4Correct::CVantrel_MarginRow4Correct(const char* firmCode, const char* clientCode, const char* tag,
                                                       int kind, int requestArg)
    : CVantrel_MarginRowBasic(firmCode, clientCode, tag, kind, requestArg) {}

// Takes over only the base part of the given row; the asset lists are absent until they are loaded
// or set.
CVantrel_MarginRow4Correct::CVantrel_MarginRow4Correct(const CVantrel_MarginRowBasic& row)
    : CVantrel_MarginRowBasic(row) {}

CVantrel_MarginRow4Correct::CVantrel_MarginRow4Correct(const CVantrel_MarginRow4Correct& other)
    : CVantrel_MarginRowBasic(other), m_leverage(other.m_leverage) {
    // An absent list stays absent in the copy, which keeps "not loaded" apart from "loaded and
    // empty".
    if (other.m_money) m_money = std::make_unique<MoneyAssets>(*other.m_money);
    if (other.m_depo) m_depo = std::make_unique<DepoAssets>(*other.m_depo);
}

double CVantrel_MarginRow4Correct::GetLeverage() const {
    // kMarginNotSet marks a leverage not looked up yet. One found by the base's table scan is
    // kept, so a later change in the host's table does not show.
    if (DoubleEqual(m_leverage, kMarginNotSet)) m_leverage = CVantrel_MarginRowBasic::GetLeverage();
    return m_leverage;
}

void CVantrel_MarginRow4Correct::LoadDepoAssets() {
    if (!m_depo) m_depo = std::make_unique<DepoAssets>();
    // Emptied first, so loading again replaces the assets and does not add to them. A client
    // without any ends with an empty set, not an absent one.
    m_depo->clear();
    // Straight into the set, in the order of the rows' indexes as the collected map would give them.
    ForEachClientDepoAsset(*this, m_kind, [&](int, const DEPO_ROW& row) { m_depo->emplace(row, GetTag()); });
}

void CVantrel_MarginRow4Correct::LoadMoneyAssets() {
    if (!m_money) m_money = std::make_unique<MoneyAssets>();
    m_money->clear();
    ForEachClientMoneyAsset(*this, GetTag(), m_kind,
                            [&](int, const CVantrel_MoneyAsset& asset) { m_money->push_back(asset); });
}

// Gives the first asset whose currency matches exactly, letter case included. The pointer leads
// into the row's own list, so do not keep it across a LoadMoneyAssets or SetMoneyAssets.
CVantrel_MoneyAsset* CVantrel_MarginRow4Correct::FindMoneyAsset(const char* currency) {
    if (!currency || !m_money) return nullptr;
    for (CVantrel_MoneyAsset& asset : *m_money) {
        if (strcmp(asset.currency, currency) == 0) return &asset;
    }
    return nullptr;
}

void CVantrel_MarginRow4Correct::SetMoneyAssets(const MoneyAssets& assets) {
    if (!m_money) m_money = std::make_unique<MoneyAssets>();
    // The argument may be this row's own list, in which case there is nothing to copy.
    if (m_money.get() != &assets) *m_money = assets;
}

void CVantrel_MarginRow4Correct::SetDepoAssets(const DepoAssets& assets) {
    if (!m_depo) m_depo = std::make_unique<DepoAssets>();
    if (m_depo.get() != &assets) *m_depo = assets;
}

// Only the lists and the leverage change hands; the keys and types stay with each row, so both
// rows should stand for the same client. A pointer got earlier from FindMoneyAsset then leads into
// the other row's list.
void CVantrel_MarginRow4Correct::SwapLoaded(CVantrel_MarginRow4Correct& other) {
    std::swap(m_money, other.m_money);
    std::swap(m_depo, other.m_depo);
    std::swap(m_leverage, other.m_leverage);
}
