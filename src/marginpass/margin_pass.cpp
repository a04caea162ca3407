// The host's marginal-calculation passes: the pass's bookkeeping, the margin row of each reported
// client, whether the host's data have settled, the portfolio request of each row, its status changes
// and the call points of the margin-call checks.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "framework/support/module_clock.h"
#include "marginpass/margin_pass.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/support/logger.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "marginpass/gross_volume.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_rules.h"
#include "model/margin_levels.h"
#include "model/market_table.h"
#include "settings/settings_decisions.h"
#include "settings/vantrel_settings.h"

namespace {

// Modes of the margin-call criterion: 0 a notice to send, 2 whether the condition still holds.
constexpr int kModeSend = MCALL_AUTO;
constexpr int kModeHolds = MCALL_MANUAL;

bool HasKind(uint16_t kinds, int kind) { return (kinds >> kind & 1u) != 0; }

// The kinds of the derivatives market, bit k for kind k.
uint16_t DerivativesKinds() {
    static const uint16_t kinds = [] {
        uint16_t mask = 0;
        for (size_t i = 0; i < kMarginCallKindListCount; ++i) {
            const int kind = kMarginCallKindList[i];
            if (GetMarginCallKindMarket(kind) == kDerivativesMarketId) mask |= static_cast<uint16_t>(1u << kind);
        }
        return mask;
    }();
    return kinds;
}

// A kind the settings do not let send is due for no row: its test is not run. `online` as last asked.
bool CriterionHolds(int kind, CVantrel_MarginRow& row, const MARGIN_PASS_KINDS& kinds, bool online) {
    return HasKind(kinds.holdable, kind) && CheckMarginCallCriterion(kind, kModeHolds, row, online, kinds);
}

// `offlineMode` as the pass took it.
void CheckAndSend(const MARGIN_PASS_LINKS& links, int kind, CVantrel_MarginRow& row, const MARGIN_PASS_KINDS& kinds,
                  bool& online, bool offlineMode) {
    if (HasKind(kinds.sendable, kind) && CheckMarginCallCriterion(kind, kModeSend, row, online, kinds)) {
        links.sendMarginCall(kind, kModeSend, row, nullptr, {nullptr, links.storage, links.delivery});
        // A notice may show a window, whose message loop lets the terminal's events in.
        online = CFrontClient::IsConnected() || offlineMode;
    }
}

// The host's global-limit answer for a row, held while the row is worked on. A row worked on again
// from within its own work asks anew and lets go, and the rest of the outer work asks each time.
class GlobalLimitHold {
public:
    GlobalLimitHold(CVantrel_MarginRow& row, const char* firmCode)
        : m_row(row), m_answer(row.HoldGlobalLimitAnswer(firmCode)) {}
    ~GlobalLimitHold() { m_row.ReleaseGlobalLimitAnswer(); }
    GlobalLimitHold(const GlobalLimitHold&) = delete;
    GlobalLimitHold& operator=(const GlobalLimitHold&) = delete;
    bool IsGlobalLimitRow() const { return m_answer; }

private:
    CVantrel_MarginRow& m_row;
    bool m_answer;
};

bool ConditionMet(int kind, CVantrel_MarginRow& row) { return IsMarginCallConditionMet(kind, row); }

// The 38 items of the portfolio request, in the host's order.
constexpr int kItemCount = 38;
constexpr int kItemCodes[kItemCount] = {77, 58, 59, 79, 7,  52, 53, 54, 57, 8,  36, 5,  6,  43, 44, 70, 62, 72, 71,
                                        60, 61, 40, 76, 73, 63, 74, 67, 65, 66, 68, 69, 64, 38, 39, 78, 80, 81, 82};
// The risk-parameter ids of items 15 to 33.
constexpr int kFirstIdItem = 15;
constexpr int kIdItems[19] = {18, 28, 20, 19, 4, 5, 10, 13, 21, 6, 24, 15, 12, 14, 16, 17, 27, 25, 26};
// The derivatives block's slot of each of those ids.
constexpr std::array<int, std::size(kIdItems)> kSlotOfIdItem = [] {
    std::array<int, std::size(kIdItems)> slots{};
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = CVantrel_MarginRow::DerivativesSlotOf(kIdItems[i]);
    return slots;
}();
static_assert([] {
    for (int slot : kSlotOfIdItem) {
        if (slot < 0) return false;
    }
    return true;
}(), "the derivatives block stores every id of the request");
enum ItemIndex : int {
    kItemMarketType = 0,
    kItemClientType = 1,
    kItemFlag79 = 3,
    kItemAssets = 4,
    kItemStartMargin = 5,
    kItemMinMargin = 6,
    kItemLevel0Limit = 7,
    kItemFundsLevel = 8,
    kItemMarginLevel = 9,
    kItemFlag36 = 10,
    kItemParam5 = 11,
    kItemParam6 = 12,
    kItemParam43 = 13,
    kItemParam44 = 14,
    kItemFundsAdequacy = 15,
    kItemSpotLevelFlag = 34,
    kItemFlag80 = 35,
    kItemNcr1 = 36,
    kItemParam82 = 37,
};

struct PortfolioRequest {
    MARGIN_PARAM_ITEM items[kItemCount];

    PortfolioRequest() {
        memset(items, 0, sizeof items);
        SetFixedParts();
        Renew();
    }
    // The parts the host does not answer in, each item's code and type: set when the request is made
    // and again when a pass starts, not for every row.
    void SetFixedParts() {
        for (int i = 0; i < kItemCount; ++i) {
            items[i].code = kItemCodes[i];
            items[i].type[0] = 'A';
        }
    }
    // Back to a new request in the fields the host answers in (each item's status and value; the index
    // between them goes along): one store an item instead of the whole request anew.
    void Renew() {
        static_assert(offsetof(MARGIN_PARAM_ITEM, index) == offsetof(MARGIN_PARAM_ITEM, status) + 4 &&
                          offsetof(MARGIN_PARAM_ITEM, value) == offsetof(MARGIN_PARAM_ITEM, status) + 8,
                      "status, index and value lie together");
        // Status 0, index -1 and value 0 in one store.
        const __m128i unanswered = _mm_set_epi32(0, 0, -1, 0);
        // One store after the other, without a loop's count and jump between them.
#pragma GCC unroll 38
        for (MARGIN_PARAM_ITEM& item : items) _mm_storeu_si128(reinterpret_cast<__m128i*>(&item.status), unanswered);
    }
};

// The same number to the bit: a level drawn from it cannot differ.
bool SameValue(double a, double b) {
    uint64_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return x == y;
}

bool SpotViewRecorded(int marketType, int highlightUcpMode) {
    return marketType == FIRM_CLIENT::kSpotMarket || (marketType == FIRM_CLIENT::kBothMarkets && highlightUcpMode == 0);
}

bool DerivativesViewRecorded(int marketType, int highlightUcpMode) {
    return marketType == FIRM_CLIENT::kDerivativesMarket ||
           (marketType == FIRM_CLIENT::kBothMarkets && highlightUcpMode == 1);
}

// One request serves row after row. A row whose work comes back here before it is done (a window's
// message loop while a notice shows) gets a request of its own.
class RequestLease {
public:
    RequestLease() {
        if (s_inUse) {
            m_own = std::make_unique<PortfolioRequest>();
            return;
        }
        s_inUse = true;
        s_shared.Renew();
    }
    ~RequestLease() {
        if (!m_own) s_inUse = false;
    }
    // A pass starts: the shared request's fixed parts are set again, should a host have written there.
    static void StartPass() { s_shared.SetFixedParts(); }
    RequestLease(const RequestLease&) = delete;
    RequestLease& operator=(const RequestLease&) = delete;
    PortfolioRequest& Get() { return m_own ? *m_own : s_shared; }

private:
    static PortfolioRequest s_shared;
    static bool s_inUse;
    std::unique_ptr<PortfolioRequest> m_own;
};
PortfolioRequest RequestLease::s_shared;
bool RequestLease::s_inUse = false;

}  // namespace

SETTLING_PERIODS SETTLING_PERIODS::FromSettings() {
    SETTLING_PERIODS periods;
    periods.silent = CVantrel_FileOnlyValues::GetSilentPeriodSeconds();
    periods.maxSilent = CVantrel_FileOnlyValues::GetMaxSilentPeriodSeconds();
    periods.limitChange = CVantrel_FileOnlyValues::GetLimitChangeMiliSeconds() / 1000;
    return periods;
}

bool IsTooEarlyForMarginCalls(const SETTLING_PERIODS& periods, int64_t passStart, int64_t connection,
                              int64_t lastDataChange, int64_t lastTick) {
    if (passStart <= connection + periods.silent) return true;
    if (lastDataChange + periods.limitChange < lastTick) return false;
    return passStart <= connection + periods.maxSilent;
}

bool IsTooEarlyForMarginCalls(int64_t passStart, int64_t connection, int64_t lastDataChange, int64_t lastTick) {
    return IsTooEarlyForMarginCalls(SETTLING_PERIODS::FromSettings(), passStart, connection, lastDataChange, lastTick);
}

MARGIN_PASS_SETTINGS MARGIN_PASS_SETTINGS::FromSettings() {
    MARGIN_PASS_SETTINGS taken;
    taken.settling = SETTLING_PERIODS::FromSettings();
    taken.offlineMode = CVantrel_FileOnlyValues::GetOfflineMode();
    taken.kinds = MCALL_KINDS_OF_FIRMS::FromSettings();
    taken.keepSnapshots = !CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove();
    taken.grossVolume = CVantrel_MarginCallKinds::GetSendMsg(MCALL_GROSS_LIMIT);
    taken.highlightUcpMode = CSettings::GetHighlightUcpMode();
    taken.logRows = CLogger::GetLevel() >= 2;
    return taken;
}

// ----- the pass ----------------------------------------------------------------------------------------

CVantrel_MarginPass::CVantrel_MarginPass(MARGIN_PASS_LINKS links)
    : m_links(std::move(links)), m_storage(m_links.storage) {}

void CVantrel_MarginPass::Clear() {
    m_passRowSet.clear();
    CopyForPassClientsReaders();
    m_passClientSet.clear();
    m_passOpen = false;
    m_passMembersChanged = true;
    ForgetFirmNotes();
}

void CVantrel_MarginPass::ForgetFirmNotes() {
    m_storage->EndPass();
    m_kindsTaken = false;
}

void CVantrel_MarginPass::NoteDataChange() {
    if (!m_storage->GetMarginRows().empty()) m_lastDataChangeTime = m_lastTickTime;
}

void CVantrel_MarginPass::ReadEarlierTrades() {
    const int count = CFrontClient::GetTableRowCount(kTableTrades);
    for (int i = 0; i < count; ++i) {
        HOST_TRADE_ROW trade;
        memset(&trade, 0, sizeof trade);
        if (!CFrontClient::GetTable15Row(i, &trade)) continue;
        char firm[kCodeSize] = {}, sideCode[kCodeSize] = {};
        memcpy(firm, trade.firmCode, sizeof firm - 1);
        memcpy(sideCode, trade.clientSideCode, sizeof sideCode - 1);
        const std::vector<std::string> tags = m_storage->GetFirmTags(firm);
        if (tags.empty()) continue;
        char owner[kCodeSize] = {};
        const bool known = CFrontClient::GetClientCodeOfOrder(firm, sideCode, owner, sizeof owner) != 0;
        for (const std::string& tag : tags) {
            CVantrel_MarginRow* row = nullptr;
            if (known) {
                auto key = m_passClientSet.find(FIRM_CLIENT_TAG(firm, owner, tag.c_str()));
                if (key != m_passClientSet.end()) {
                    row = m_storage->FindItem(firm, owner, key->GetTag(), GetClientHostKind(*key));
                }
            } else {
                row = m_storage->FindItem(firm, sideCode, tag.c_str(), 0);
            }
            if (!row) continue;
            if (std::set<int>* trades = row->GetEarlierTrades()) trades->insert(i);
        }
    }
}

void CVantrel_MarginPass::OnStartMarginalCalculation() {
    // A pass in "Margin Call" mode is the next use of the files its notices need: a template or the
    // gross-limit clients file that could not be read is read again now.
    if (m_marginCallMode && m_links.settings) m_links.settings->ReadUnreadFiles();
    m_settings = MARGIN_PASS_SETTINGS::FromSettings();
    RequestLease::StartPass();
    if (m_settings.grossVolume && !m_storage->GetMarginRows().empty()) ReadEarlierTrades();
    // The pass's lines carry the names of the module's callbacks through which the terminal reports it.
    LogWrite(2, "CVantrel_Module::OnStartMarginalCalculation", __LINE__, "%s", "");
    // A pass that never ended counts as ended here, and the journal takes what changed since the last
    // pass (a window's clearing among it).
    if (m_passOpen) EndPassMembers();
    m_storage->SaveChangedStatusChanges();
    ForgetFirmNotes();
    m_passOpen = true;
    // Generations that came round left no row marked: the first pass after builds the sets.
    if (!m_storage->StartPass()) m_passMembersChanged = true;
    m_lastPassMembers = m_passMembers;
    m_passMembers = 0;
    m_passMembersKept = 0;
    m_passStartTime = ModuleNow();
    m_links.updateMenuState();
}

void CVantrel_MarginPass::OnCalculateMarginalRow(const char* firm, const char* client, const char* currency,
                                                 const char* tag, int kind, int requestArgument) {
    if (m_settings.logRows) {
        LogWrite(2, "CVantrel_Module::OnCalculateMarginalRow", __LINE__, "firm %s client %s kind %ld",
                 firm ? firm : "", client ? client : "", static_cast<long>(kind));
    }
    if (m_passStartTime == 0 || !firm || !client || !tag) return;
    if (!currency) currency = "";
    m_storage->NotePassFirm(firm, currency, tag);
    WorkOnRow(firm, PADDED_CLIENT_CODE(client), tag, kind, requestArgument);
}

void CVantrel_MarginPass::OnCalculateMarginalRow(const HOST_CLIENT_RECORD& record, int requestArgument) {
    static_assert(sizeof record.clientCode == sizeof(PADDED_CLIENT_CODE),
                  "the record's client code is a field a padded code is read from");
    char firm[kCodeSize] = {}, currency[kCurrencySize] = {}, tag[kCurrencySize] = {};
    memcpy(firm, record.firmCode, sizeof firm - 1);
    const PADDED_CLIENT_CODE client = PADDED_CLIENT_CODE::FromField(record.clientCode);
    memcpy(currency, record.currency, sizeof currency - 1);
    memcpy(tag, record.tag, sizeof tag - 1);
    if (m_settings.logRows) {
        LogWrite(2, "CVantrel_Module::OnCalculateMarginalRow", __LINE__, "firm %s client %s kind %ld", firm,
                 client.text, static_cast<long>(record.limitKind));
    }
    if (m_passStartTime == 0) return;
    m_storage->NotePassFirm(record, firm, currency, tag);
    WorkOnRow(firm, client, tag, record.limitKind, requestArgument);
}

void CVantrel_MarginPass::WorkOnRow(const char* firm, const PADDED_CLIENT_CODE& client, const char* tag, int kind,
                                    int requestArgument) {
    CVantrel_MarginRow* row = m_storage->FindOrCreatePassRow(firm, client, tag, kind, requestArgument);
    if (!row) return;
    NoteRowInPass(*row);
    const uint8_t marketType = row->GetKeptMarketType();
    const uint8_t clientType = row->GetKeptClientType();
    const bool connected = CFrontClient::IsConnected() != 0;
    // Only "Margin Call" mode asks whether the host's data have settled.
    bool settled = m_settings.offlineMode;
    if (!settled && m_marginCallMode != 0 && connected && m_connectionTime != 0) {
        settled = !IsTooEarlyForMarginCalls(m_settings.settling, m_passStartTime, m_connectionTime,
                                            m_lastDataChangeTime, m_lastTickTime);
    }
    // The row's firm and tag are those noted unless the code tables could not take them.
    const ROW_CODES codes{m_storage->HasNotedFirm(*row) ? firm : row->GetFirmCode(),
                          m_storage->HasNotedTag(*row) ? tag : row->GetTag()};
    ProcessMarginRow(row, codes, settled, connected);
    // The sets' entries carry the types.
    if (row->GetKeptMarketType() != marketType || row->GetKeptClientType() != clientType) {
        m_passMembersChanged = true;
    }
}

void CVantrel_MarginPass::NoteRowInPass(CVantrel_MarginRow& row) {
    const uint16_t pass = m_storage->PassGeneration();
    const uint16_t mark = row.GetPassMark();
    if (mark == pass) return;  // reported twice
    if (mark == static_cast<uint16_t>(pass - 1)) {
        ++m_passMembersKept;
    } else {
        m_passMembersChanged = true;
    }
    row.SetPassMark(pass);
    ++m_passMembers;
}

void CVantrel_MarginPass::WatchPassClients(void* reader, void (*copy)(void* reader)) {
    if (reader && copy) m_passClientsReaders.emplace_back(reader, copy);
}

void CVantrel_MarginPass::ForgetPassClientsReader(void* reader) {
    auto& readers = m_passClientsReaders;
    readers.erase(std::remove_if(readers.begin(), readers.end(), [reader](const auto& r) { return r.first == reader; }),
                  readers.end());
}

void CVantrel_MarginPass::CopyForPassClientsReaders() {
    // A reader forgets itself as it copies: the list is emptied before any is called.
    std::vector<std::pair<void*, void (*)(void*)>> readers;
    readers.swap(m_passClientsReaders);
    for (const auto& reader : readers) reader.second(reader.first);
}

void CVantrel_MarginPass::EndPassMembers() {
    m_passOpen = false;
    const bool same = !m_passMembersChanged && !m_builtWithUnsetTypes && m_passMembersKept == m_lastPassMembers &&
                      m_passRowSet.size() == m_builtRowCount && m_passClientSet.size() == m_builtClientCount;
    m_passMembersChanged = false;
    if (same) return;
    CopyForPassClientsReaders();
    m_builtWithUnsetTypes = false;
    // The rows come in the row set's order, each once; the clients too unless the rows have several
    // kinds, the first order key: only then are they compared and sorted.
    std::vector<FIRM_CLIENT_TAG_KIND>& rows = m_passRowSet.StartBuild(m_passMembers);
    std::vector<FIRM_CLIENT_TAG>& clients = m_passClientSet.StartBuild(m_passMembers);
    bool oneKind = true;
    const uint16_t pass = m_storage->PassGeneration();
    for (const CVantrel_MarginRow& row : m_storage->GetMarginRows()) {
        if (row.GetPassMark() != pass) continue;
        if (!rows.empty() && rows.back().GetKind() != row.GetKind()) oneKind = false;
        rows.emplace_back(static_cast<const FIRM_CLIENT_TAG_KIND&>(row));
        clients.emplace_back(static_cast<const FIRM_CLIENT_TAG&>(row));
        if (row.GetKeptMarketType() == FIRM_CLIENT::kUnsetType || row.GetKeptClientType() == FIRM_CLIENT::kUnsetType) {
            m_builtWithUnsetTypes = true;
        }
    }
    m_passRowSet.EndBuild(true);
    m_passClientSet.EndBuild(oneKind);
    m_builtRowCount = m_passRowSet.size();
    m_builtClientCount = m_passClientSet.size();
}

void CVantrel_MarginPass::OnStopMarginalCalculation() {
    LogWrite(2, "CVantrel_Module::OnStopMarginalCalculation", __LINE__, "%s", "");
    if (m_passOpen) EndPassMembers();
    // The pass's status changes and the records of its notices are on the disk before the next pass: the
    // terminal dying or the machine losing power loses none of them.
    m_storage->SaveChangedStatusChanges();
    m_links.delivery.FlushKeptRecords();
    ForgetFirmNotes();
    m_passStartTime = 0;
    m_links.updateMenuState();
}

// ----- one row ------------------------------------------------------------------------------------------

void CVantrel_MarginPass::NoteStatusChange(CVantrel_MarginRow& row, int view, int previousLevel,
                                           double previousValue) {
    CVantrel_StatusChange* change = m_storage->AddStatusChange(row, view, previousLevel, previousValue);
    if (change) m_links.statusChanged(change);
}

const MARGIN_PASS_KINDS& CVantrel_MarginPass::KindsOfFirm(const CVantrel_MarginRow& row) {
    if (!m_kindsTaken || m_kindsFirmIndex != row.GetFirmIndex()) {
        m_kinds = m_settings.kinds.Of(row.GetFirmCode());
        m_kindsFirmIndex = row.GetFirmIndex();
        m_kindsTaken = true;
    }
    return m_kinds;
}

// One row's work once the host has answered its portfolio request: the answer, and what the row's steps
// share of the pass.
struct CVantrel_MarginPass::RowWork {
    CVantrel_MarginRow& row;
    const MARGIN_PARAM_ITEM* items;
    const MARGIN_PASS_KINDS& kinds;
    // Only the snapshots of "Margin Call" mode need the time.
    int64_t now;
    // "Margin Call" mode is on and the host's data have settled: the row's notices are due.
    bool mc;
    bool connected;
    // The terminal connected or the module offline, as last asked: the kinds' tests need it.
    bool online;
    // The row's types as the host's answer gave them.
    int marketType;
    int clientType;

    bool Present(int i) const { return items[i].status == 0; }
    double Number(int i) const { return Present(i) ? items[i].value.number : 0; }
    int Integer(int i) const { return Present(i) ? items[i].value.integer : 0; }
    bool Flag(int i) const { return Integer(i) != 0; }
};

void CVantrel_MarginPass::ProcessMarginRow(CVantrel_MarginRow* row, const ROW_CODES& codes, bool settled,
                                           bool connected) {
    if (!row) return;
    const bool modeOn = m_marginCallMode != 0;
    if (modeOn && !settled) return;
    const bool mc = modeOn && settled;
    const int64_t now = mc ? static_cast<int64_t>(ModuleNow()) : 0;
    static const MARGIN_PASS_KINDS kNoKinds;
    const MARGIN_PASS_KINDS& kinds = mc ? KindsOfFirm(*row) : kNoKinds;
    bool online = mc && (connected || m_settings.offlineMode);

    const GlobalLimitHold globalLimit(*row, codes.firm);
    if (globalLimit.IsGlobalLimitRow()) {
        if (mc) {
            if (m_settings.keepSnapshots) row->SaveQuotaSnapshots(now);
            CheckAndSend(m_links, MCALL_UNUSED_QUOTA, *row, kinds, online, m_settings.offlineMode);
        }
        return;
    }

    RequestLease lease;
    PortfolioRequest& request = lease.Get();
    if (CFrontClient::RequestClientParams(codes.firm, row->GetClientCode(), codes.tag, row->GetKind(),
                                          m_storage->RequestArgOf(*row), request.items, kItemCount) != 0) {
        return;
    }
    RowWork work{*row, request.items, kinds, now, mc, connected, online, 0, 0};
    if (!work.Present(kItemMarketType) || !work.Present(kItemClientType)) return;
    row->SetMarketType(static_cast<uint8_t>(work.Integer(kItemMarketType)));
    row->SetClientType(static_cast<uint8_t>(work.Integer(kItemClientType)));
    row->SetQualifiedClient(work.Flag(kItemFlag36));
    work.marketType = row->GetMarketType();
    work.clientType = row->GetClientType();
    const int marketType = work.marketType;
    const int clientType = work.clientType;
    if (marketType == FIRM_CLIENT::kBothMarkets || marketType == FIRM_CLIENT::kDerivativesMarket) {
        row->SetDerivativesDataFlag(work.Flag(kItemFlag79));
    }
    if (marketType == FIRM_CLIENT::kBothMarkets ||
        (marketType == FIRM_CLIENT::kSpotMarket && work.Present(kItemAssets))) {
        if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
            ProcessSpotPortfolio(work);
        } else if (clientType >= 0 && clientType <= 3) {
            ProcessSpotMargin(work);
        }
    }
    if (marketType == FIRM_CLIENT::kDerivativesMarket ||
        (marketType == FIRM_CLIENT::kBothMarkets && work.Present(kItemFundsAdequacy))) {
        if (row->HasDerivativesData()) ProcessDerivatives(work);
    }
}

// A spot client of type 4 or 5: the levels of its portfolio, from its assets and margins.
void CVantrel_MarginPass::ProcessSpotPortfolio(RowWork& work) {
    CVantrel_MarginRow& row = work.row;
    const bool mc = work.mc;
    const int wanted = FIRM_CLIENT::IsClientType4Value(work.clientType) ? 1 : 3;
    row.SetSpotLevelApplicable(work.Present(kItemSpotLevelFlag) && work.Integer(kItemSpotLevelFlag) == wanted);
    row.SetHostParam80Flag(work.Flag(kItemFlag80));
    row.SetSpotNcr1(work.Number(kItemNcr1));
    row.SetSpotParam82(work.Number(kItemParam82));
    if (row.GetHostParam80Flag()) {
        // Levels come from these values and the settings alone: values the pass left as they were leave
        // the levels as they were, and neither is worked out again.
        const double assets = work.Number(kItemAssets);
        const double startMargin = work.Number(kItemStartMargin);
        const double minMargin = work.Number(kItemMinMargin);
        const double correctedMargin = work.Number(kItemLevel0Limit);
        const bool changed = !SameValue(row.GetSpotAssets(), assets) ||
                             !SameValue(row.GetSpotStartMargin(), startMargin) ||
                             !SameValue(row.GetSpotMinMargin(), minMargin) ||
                             !SameValue(row.GetSpotCorrectedMargin(), correctedMargin);
        const int oldLevel = changed ? row.GetSpotLevel(false) : 0;
        const int oldSendLevel = changed && mc ? row.GetSpotLevel(true) : 0;
        const double oldFunds = row.GetSpotFundsLevel();
        row.SetSpotAssets(assets);
        row.SetSpotStartMargin(startMargin);
        row.SetSpotMinMargin(minMargin);
        row.SetSpotCorrectedMargin(correctedMargin);
        row.SetSpotFundsLevel(work.Number(kItemFundsLevel));
        if (changed && work.connected && SpotViewRecorded(work.marketType, m_settings.highlightUcpMode) &&
            row.GetSpotLevel(false) != oldLevel) {
            NoteStatusChange(row, CVantrel_StatusChange::kSpotView, oldLevel, oldFunds);
        }
        if (mc) {
            if (changed && m_settings.keepSnapshots && IsStatusAbove(oldSendLevel, row.GetSpotLevel(true))) {
                row.SaveSpotLevelSnapshot(work.now, true);
            }
            CheckAndSend(m_links, MCALL_PORTFOLIO_VALUATION, row, work.kinds, work.online, m_settings.offlineMode);
            CheckAndSend(m_links, MCALL_SHORT_POSITION, row, work.kinds, work.online, m_settings.offlineMode);
        }
    }
    if (mc && m_settings.keepSnapshots) row.SaveShortPositionSnapshots(work.now);
}

// A spot client of types 0 to 3: its margin level.
void CVantrel_MarginPass::ProcessSpotMargin(RowWork& work) {
    CVantrel_MarginRow& row = work.row;
    const bool mc = work.mc;
    const double margin = work.Number(kItemMarginLevel);
    const bool changed = !SameValue(row.GetSpotMargin(), margin);
    const int oldLevel = changed ? row.GetSpotMarginLevel(false) : 0;
    const int oldSendLevel = changed && mc ? row.GetSpotMarginLevel(true) : 0;
    const double oldValue = row.GetSpotMargin();
    row.SetSpotAssets(work.Number(kItemAssets));
    row.SetSpotMargin(margin);
    row.SetSpotParam5(work.Number(kItemParam5));
    row.SetSpotParam6(work.Number(kItemParam6));
    row.SetSpotParam43(work.Number(kItemParam43));
    row.SetSpotParam44(work.Number(kItemParam44));
    if (changed && work.connected && SpotViewRecorded(work.marketType, m_settings.highlightUcpMode) &&
        row.GetSpotMarginLevel(false) != oldLevel) {
        NoteStatusChange(row, CVantrel_StatusChange::kSpotView, oldLevel, oldValue);
    }
    if (mc) {
        if (changed && m_settings.keepSnapshots && IsStatusAbove(oldSendLevel, row.GetSpotMarginLevel(true))) {
            row.SaveSpotMarginLevelSnapshot(work.now, true);
        }
        CheckAndSend(m_links, MCALL_MARGIN_LEVEL, row, work.kinds, work.online, m_settings.offlineMode);
    }
}

// The derivatives part of a row: its risk values, the levels drawn from them and the journal's entry.
void CVantrel_MarginPass::ProcessDerivatives(RowWork& work) {
    CVantrel_MarginRow& row = work.row;
    const bool mc = work.mc;
    // The derivatives levels come from the funds adequacy (on all and on open positions) and the
    // collateral ratio, ids 18, 19 and 20.
    static_assert(kIdItems[0] == kRiskFundsAdequacy && kIdItems[3] == kRiskFundsAdequacyOpen &&
                      kIdItems[2] == kRiskCollateralRatio,
                  "the items of the derivatives levels");
    // Without the block the values read as not set and what is set goes nowhere.
    double unstored[CVantrel_MarginRow::kDerivValueCount];
    double* values = row.GetDerivativesValues();
    if (!values) {
        std::fill(std::begin(unstored), std::end(unstored), kMarginNotSet);
        values = unstored;
    }
    const bool changed = !SameValue(values[kSlotOfIdItem[0]], work.Number(kFirstIdItem)) ||
                         !SameValue(values[kSlotOfIdItem[3]], work.Number(kFirstIdItem + 3)) ||
                         !SameValue(values[kSlotOfIdItem[2]], work.Number(kFirstIdItem + 2));
    const int oldLevel = changed ? row.GetDerivativesLevel(0, false) : 0;
    const int oldOpenLevel = changed ? row.GetDerivativesLevel(1, false) : 0;
    DERIVATIVES_SEND_LEVELS before;
    before.changed = changed;
    before.level = changed && mc ? row.GetDerivativesLevel(0, true) : 0;
    before.openLevel = changed && mc ? row.GetDerivativesLevel(1, true) : 0;
    const double oldAdequacy = values[kSlotOfIdItem[0]];
    const double oldOpenAdequacy = values[kSlotOfIdItem[3]];
    // Each item to its slot, known when compiled: one load and one store an item.
#pragma GCC unroll 19
    for (size_t i = 0; i < std::size(kIdItems); ++i) {
        values[kSlotOfIdItem[i]] = work.Number(kFirstIdItem + static_cast<int>(i));
    }
    if (m_settings.grossVolume) row.SetValue(kRiskGrossValue, ComputeGrossTradeVolume(row));
    if (changed && work.connected && DerivativesViewRecorded(work.marketType, m_settings.highlightUcpMode)) {
        if (row.GetDerivativesLevel(0, false) != oldLevel) {
            NoteStatusChange(row, CVantrel_StatusChange::kDerivativesView, oldLevel, oldAdequacy);
        }
        // The journal's derivatives entries carry the level on all positions; a change of the level on
        // open positions alone is noted in the log.
        const int openLevel = row.GetDerivativesLevel(1, false);
        if (openLevel != oldOpenLevel) {
            LogWrite(2, "CVantrel_MarginPass::ProcessDerivatives", __LINE__,
                     "firm '%s' client '%s' open-position level %d -> %d, value %.2f -> %.2f", row.GetFirmCode(),
                     row.GetClientCode(), oldOpenLevel, openLevel, oldOpenAdequacy,
                     row.GetValue(kRiskFundsAdequacyOpen, false));
        }
    }
    if (mc) CheckDerivativesKinds(work, before);
}

// The derivatives kinds' notices of a row under "Margin Call" mode: the flags of the kinds that eased
// cleared, the snapshots of eased conditions kept, and each kind checked and sent.
void CVantrel_MarginPass::CheckDerivativesKinds(RowWork& work, const DERIVATIVES_SEND_LEVELS& before) {
    CVantrel_MarginRow& row = work.row;
    const MARGIN_PASS_KINDS& kinds = work.kinds;
    for (int kind = 0; kind < kMarginCallKinds; ++kind) {
        if (HasNotifiedFlag(kind) && !CriterionHolds(kind, row, kinds, work.online)) row.SetNotified(kind, false);
    }
    if (m_settings.keepSnapshots) {
        const int64_t now = work.now;
        auto eased = [&](int kind) {
            return ConditionMet(kind, row) && !CriterionHolds(kind, row, kinds, work.online);
        };
        // Kinds 5 and 6 keep the level their set eased to; the others whose last notice can stand keep
        // the values they eased to, as a notice of the kind would save them.
        const int levelsBefore[] = {before.level, before.openLevel};
        for (int kind = 0; kind < kMarginCallKinds; ++kind) {
            if (GetMarginCallKindMarket(kind) != kDerivativesMarketId) continue;
            if (IsFundsAdequacyKind(kind)) {
                const int set = FundsAdequacyLevelSet(kind);
                if (before.changed && IsLevelStatusAbove(levelsBefore[set], row.GetDerivativesLevel(set, true))) {
                    row.SaveDerivLevelSnapshot(set, now, true);
                }
            } else if (MarginCallKindEntry(kind)->stillStands && eased(kind)) {
                MarginCallKindEntry(kind)->saveMemory(row, now);
            }
        }
    }
    // Most firms let few derivatives kinds send, if any: the kinds' walk is for those.
    const uint16_t sendable = kinds.sendable & DerivativesKinds();
    for (size_t i = 0; sendable != 0 && i < kMarginCallKindListCount; ++i) {
        const int kind = kMarginCallKindList[i];
        if (HasKind(sendable, kind)) CheckAndSend(m_links, kind, row, kinds, work.online, m_settings.offlineMode);
    }
}
