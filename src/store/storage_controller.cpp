#include "store/storage_controller.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/host/text_utils.h"
#include "framework/support/dates.h"
#include "framework/support/file_replace.h"
#include "framework/support/worker_thread.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "framework/support/settings.h"
#include "resources/resource.h"

namespace {

std::string g_journalPath;
constexpr int kJournalOpenTries = 10;
constexpr DWORD kJournalOpenDelayMs = 500;
int g_journalOpenTries = kJournalOpenTries;
std::function<void()> g_journalOpenWait;
uint64_t g_journalFoldBytes = 0;
std::function<void(int)> g_journalFoldStep;
bool g_passesHeldFromJournal = false;

void FoldStep(int step) {
    if (g_journalFoldStep) g_journalFoldStep(step);
}

uint64_t JournalFoldBytes() { return g_journalFoldBytes ? g_journalFoldBytes : kJournalFoldBytes; }

template <size_t N>
void StorageControllerCopyCode(char (&field)[N], const char* code) {
    strncpy(field, code, N - 1);
    field[N - 1] = '\0';
}

// The key of a lookup. A firm or tag that was never interned cannot belong to a stored row; looking
// it up must not add it to the process-wide code tables.
bool MakeLookupKey(const char* firmCode, const char* clientCode, const char* tag, int kind,
                   FIRM_CLIENT_TAG_KIND* key) {
    if (FindFirmCode(firmCode) < 0 || FindTag(tag ? tag : "") < 0) return false;
    key->SetFirm(firmCode);
    key->SetClientCode(clientCode);
    key->SetTag(tag ? tag : "");
    key->SetKind(kind);
    return true;
}

// Equal in the clients' order (the client code, then the firm's text), compared here rather than through
// the runtime's string calls: a pass compares each row it creates with a client or two.
bool SameClient(const FIRM_CLIENT& a, const FIRM_CLIENT& b) {
    const char* x = a.GetClientCode();
    const char* y = b.GetClientCode();
    while (*x && *x == *y) ++x, ++y;
    if (*x != *y) return false;
    return a.GetFirmIndex() == b.GetFirmIndex() || strcmp(a.GetFirmCode(), b.GetFirmCode()) == 0;
}

FIRM_CLIENT_TAG_KIND& LookupKey() {
    // Built once; its codes are overwritten for each lookup.
    static FIRM_CLIENT_TAG_KIND key("", "", "", 0, FIRM_CLIENT::kUnsetType, FIRM_CLIENT::kUnsetType);
    return key;
}

// One journal entry appended to the list's object: 11 fields, in this order. False when the host did
// not take it.
bool AppendJournalEntry(DATA_BLOCK* list, const CVantrel_StatusChange& entry) {
    DATA_BUFFER object;
    CreateDataBuffer(&object);
    DATA_BLOCK* block = GetDataHandle(object);
    bool added = block != nullptr;
    int number = entry.sequenceNumber, date = entry.date, time = entry.time, view = entry.view;
    int type = entry.clientType, previousLevel = entry.previousLevel, newLevel = entry.newLevel;
    double previousValue = entry.previousValue, newValue = entry.newValue;
    added = added && AppendDataInt(block, &number) && AppendDataInt(block, &date) && AppendDataInt(block, &time) &&
            AppendDataString(block, entry.firmCode) && AppendDataString(block, entry.clientCode) &&
            AppendDataInt(block, &view) && AppendDataInt(block, &type) && AppendDataInt(block, &previousLevel) &&
            AppendDataDouble(block, &previousValue) && AppendDataInt(block, &newLevel) &&
            AppendDataDouble(block, &newValue);
    added = added && AppendDataComposite(list, block);
    FreeDataBuffer(&object);
    return added;
}

// The journal's root: the list, then an empty object.
bool BuildJournalRoot(const DATA_BLOCK* list, DATA_BUFFER* root) {
    DATA_BUFFER empty;
    CreateDataBuffer(root);
    CreateDataBuffer(&empty);
    const bool built = root->block && empty.block && AppendDataComposite(GetDataHandle(*root), list) &&
                       AppendDataComposite(GetDataHandle(*root), GetDataHandle(empty));
    FreeDataBuffer(&empty);
    return built;
}

void ReportJournalFailure(const std::string& path, DWORD error) {
    LogWrite(1, "ReportJournalFailure", __LINE__,
             "the journal '%s' was not written (error %lu); the previous file is kept", path.c_str(),
             static_cast<unsigned long>(error));
    char text[512];
    snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_WRITE_FAILED).c_str(), path.c_str(),
             static_cast<unsigned long>(error));
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

// A shut-down's write of the journal that failed is said whatever was said before: nothing writes the
// journal after it. `lost`: the session's entries that neither the journal nor its log holds.
void ReportShutDownFailure(const std::string& path, DWORD error, size_t lost) {
    LogWrite(1, "ReportShutDownFailure", __LINE__,
             "the journal '%s' was not written at shut-down (error %lu); %llu entries are on no disk", path.c_str(),
             static_cast<unsigned long>(error), static_cast<unsigned long long>(lost));
    char text[1024];
    snprintf(text, sizeof text, LoadResString(lost ? IDS_JOURNAL_SHUTDOWN_LOST : IDS_JOURNAL_SHUTDOWN_NOT_WRITTEN).c_str(),
             path.c_str(), static_cast<unsigned long>(error), static_cast<int>(lost));
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

// A name beside the journal that no file has: "Vantrel-YYYYMMDD-HHMMSS.dat", numbered when taken.
std::string DatedJournalName(const std::string& path) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string stem = path;
    const size_t slash = stem.find_last_of("\\/");
    const size_t dot = stem.rfind('.');
    std::string extension;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    char stamp[32];
    snprintf(stamp, sizeof stamp, "-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    stem += stamp;
    std::string name = stem + extension;
    for (int n = 2; GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
        name = stem + "-" + std::to_string(n) + extension;
    }
    return name;
}

void ShowJournalMessage(int id, const std::string& path, int entries, const std::string& kept) {
    char text[1024];
    snprintf(text, sizeof text, LoadResString(id).c_str(), path.c_str(), entries, kept.c_str());
    LogWrite(1, "ShowJournalMessage", __LINE__, "%s", text);
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

// Whether an entry read back is one the module can have made: a client type of one byte, the spot or the
// derivatives view, a calendar date. A damaged journal can hand out any numbers in their places.
bool PossibleStatusChange(int clientType, int view, int date) {
    SYSTEMTIME day = {};
    return clientType >= 0 && clientType <= 0xFF &&
           (view == CVantrel_StatusChange::kSpotView || view == CVantrel_StatusChange::kDerivativesView) && date > 0 &&
           DateToSystemTime(date, &day);
}

// Opens the journal for reading, trying again while another program holds it.
HANDLE OpenJournal(const std::string& path, DWORD* error) {
    for (int attempt = 1;; ++attempt) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        *error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        const bool held = *error == ERROR_SHARING_VIOLATION || *error == ERROR_LOCK_VIOLATION;
        if (!held || attempt >= g_journalOpenTries) return file;
        LogWrite(2, "OpenJournal", __LINE__,
                 "the journal '%s' is held by another program (error %lu); trying again", path.c_str(),
                 static_cast<unsigned long>(*error));
        if (g_journalOpenWait) g_journalOpenWait();
        else Sleep(kJournalOpenDelayMs);
    }
}

}  // namespace

void storage_testing::SetJournalPath(const std::string& path) { g_journalPath = path; }

void storage_testing::SetJournalOpenRetries(int tries, std::function<void()> wait) {
    g_journalOpenTries = tries < 1 ? 1 : tries;
    g_journalOpenWait = std::move(wait);
}

void storage_testing::SetJournalFoldBytes(uint64_t bytes) { g_journalFoldBytes = bytes; }

void storage_testing::SetJournalFoldSteps(std::function<void(int step)> step) { g_journalFoldStep = std::move(step); }

void storage_testing::HoldPassesFromJournal(bool held) { g_passesHeldFromJournal = held; }

DEAL_KEY::DEAL_KEY(int64_t number, const char* code) : orderNumber(number) {
    if (code) StorageControllerCopyCode(classCode, code);
}

bool DEAL_KEY::operator<(const DEAL_KEY& other) const {
    if (orderNumber != other.orderNumber) return orderNumber < other.orderNumber;
    return strcmp(classCode, other.classCode) < 0;
}

namespace {
// Made on first use and never destroyed: a set that outlives the module's static objects still gives
// its rows back.
BLOCK_POOL* g_rowNodes = nullptr;
}  // namespace

BLOCK_POOL* MarginRowNodePool(size_t nodeSize, size_t alignment) {
    if (!g_rowNodes) g_rowNodes = new BLOCK_POOL(nodeSize, alignment);
    return nodeSize == g_rowNodes->BlockSize() ? g_rowNodes : nullptr;
}

CVantrel_StorageController::~CVantrel_StorageController() {
    CollectJournalFold(true);
    for (auto& order : m_marginOrders) delete order.second;
    m_marginOrders.clear();
    ClearMarginRolloverBalances();
    ClearMarginRows(false);
    FreeDataBuffer(&m_journalObject);
    CloseJournalLog();
}

// ----- margin rows and clients ----------------------------------------------------------------------

namespace {
bool HasKey(const CVantrel_MarginRow& row, uint16_t firmIndex, const PADDED_CLIENT_CODE& clientCode, uint16_t tagIndex,
            int kind) {
    return row.GetKind() == kind && row.GetFirmIndex() == firmIndex && row.GetTagIndex() == tagIndex &&
           row.HasClientCode(clientCode);
}
}  // namespace

inline CVantrel_MarginRow* CVantrel_StorageController::FindFollower(uint16_t firmIndex,
                                                                    const PADDED_CLIENT_CODE& clientCode,
                                                                    uint16_t tagIndex, int kind) {
    if (!m_lastLookedUp) return nullptr;
    CVantrel_MarginRow* next = m_lastLookedUp->GetFollower();
    if (next && HasKey(*next, firmIndex, clientCode, tagIndex, kind)) {
        // Not stepped to in the set: where the set stands is unknown until a search places it again.
        m_lastFound = m_marginRows.end();
        m_lookupsOffLastFound = 0;
        return next;
    }
    return HasKey(*m_lastLookedUp, firmIndex, clientCode, tagIndex, kind) ? m_lastLookedUp : nullptr;
}

inline void CVantrel_StorageController::NoteLookedUp(CVantrel_MarginRow& row) {
    if (m_lastLookedUp && m_lastLookedUp != &row && m_lastLookedUp->GetFollower() != &row) {
        m_lastLookedUp->SetFollower(&row);
    }
    m_lastLookedUp = &row;
    // A pass spends less time on a row than a read from memory takes: the next row was asked for at this
    // one's predecessor, so its blocks can be asked for now, and the row after.
    if (const CVantrel_MarginRow* next = row.GetFollower()) {
        next->PrefetchBlocks();
        if (const CVantrel_MarginRow* after = next->GetFollower()) after->Prefetch();
    }
}

inline CVantrel_MarginRow* CVantrel_StorageController::FindIndexed(uint16_t firmIndex,
                                                                   const PADDED_CLIENT_CODE& clientCode,
                                                                   uint16_t tagIndex, int kind) {
    if (CVantrel_MarginRow* row = FindFollower(firmIndex, clientCode, tagIndex, kind)) {
        NoteLookedUp(*row);
        return row;
    }
    return FindIndexedBySearch(firmIndex, clientCode, tagIndex, kind);
}

CVantrel_MarginRow* CVantrel_StorageController::FindIndexedBySearch(uint16_t firmIndex,
                                                                    const PADDED_CLIENT_CODE& clientCode,
                                                                    uint16_t tagIndex, int kind) {
    const MarginRowIndex::Key indexKey{clientCode.text, firmIndex, tagIndex, kind};
    CVantrel_MarginRow* row = FindNearLastFound(indexKey);
    if (!row && !BeyondLastRow(indexKey)) {
        IndexLastRows();
        row = m_rowIndex.Find(indexKey);
        // Placed by a search again on the first lookup off it and then on every 64th: once for a pass
        // in key order, rarely for lookups in none.
        if (row && (m_lookupsOffLastFound++ & 63) == 0) m_lastFound = m_marginRows.find(*row);
    }
    if (row) NoteLookedUp(*row);
    return row;
}

void CVantrel_StorageController::ForgetLookups(bool keepSlots) {
    m_lastFound = m_marginRows.end();
    m_lookupsOffLastFound = 0;
    m_lastLookedUp = nullptr;
    m_rowIndex.Clear(keepSlots);
    m_rowsNotIndexed = 0;
}

bool CVantrel_StorageController::IndexRowsAnew() {
    // The set changed behind the index: the last row found may be gone too, and so may any follower.
    ForgetLookups(false);
    if (m_rowIndexUnusable) return false;
    m_rowIndex.Reserve(m_marginRows.size());
    for (const CVantrel_MarginRow& row : m_marginRows) {
        Mutable(row).SetFollower(nullptr);
        if (!m_rowIndex.Add(&Mutable(row))) {
            m_rowIndexUnusable = true;
            m_rowIndex.Clear();
            return false;
        }
    }
    return true;
}

void CVantrel_StorageController::IndexLastRows(const CVantrel_MarginRow* skip) {
    if (!m_rowsNotIndexed) return;
    m_rowIndex.Reserve(m_rowIndex.Size() + m_rowsNotIndexed + 1);
    // Each was indexable when it was created (CreateMarginRow).
    auto it = m_marginRows.end();
    while (m_rowsNotIndexed) {
        --it;
        if (&*it == skip) continue;
        m_rowIndex.Add(&Mutable(*it));
        --m_rowsNotIndexed;
    }
}

CVantrel_MarginRow* CVantrel_StorageController::FindItem(const char* firmCode, const char* clientCode, const char* tag,
                                                         int kind) {
    if (!firmCode || !*firmCode || !clientCode) return nullptr;
    if (RowIndexReady()) {
        const int firm = FindFirmCode(firmCode);
        const int tagIndex = FindTag(tag ? tag : "");
        if (firm < 0 || tagIndex < 0) return nullptr;
        return FindIndexed(static_cast<uint16_t>(firm), PADDED_CLIENT_CODE(clientCode), static_cast<uint16_t>(tagIndex),
                           kind);
    }
    FIRM_CLIENT_TAG_KIND& key = LookupKey();
    if (!MakeLookupKey(firmCode, clientCode, tag, kind, &key)) return nullptr;
    auto it = m_marginRows.find(key);
    return it == m_marginRows.end() ? nullptr : &Mutable(*it);
}

bool CVantrel_StorageController::BeyondLastRow(const MarginRowIndex::Key& key) const {
    if (m_marginRows.empty()) return true;
    // The rows' order: the kind, then the client code; a key the last row is equal to in both goes on
    // to the index, which tells firms and tags apart.
    const CVantrel_MarginRow& last = *m_marginRows.rbegin();
    if (key.kind != last.GetKind()) return key.kind > last.GetKind();
    return strcmp(key.client, last.GetClientCode()) > 0;
}

MARGIN_ROW_SET::iterator CVantrel_StorageController::AfterLastFound() {
    // The last row's successor is the end, known at once: stepping there climbs the whole tree, and a
    // pass that creates its rows in key order stands on the last row at every row.
    if (m_lastFound == m_marginRows.end() || m_lastFound == std::prev(m_marginRows.end())) return m_marginRows.end();
    return std::next(m_lastFound);
}

CVantrel_MarginRow* CVantrel_StorageController::FindNearLastFound(const MarginRowIndex::Key& key) {
    if (m_lastFound == m_marginRows.end()) return nullptr;
    for (auto it : {AfterLastFound(), m_lastFound}) {
        if (it != m_marginRows.end() && MarginRowIndex::Matches(*it, key)) {
            m_lastFound = it;
            m_lookupsOffLastFound = 0;
            return &Mutable(*it);
        }
    }
    return nullptr;
}

void CVantrel_StorageController::ClearMarginRows(bool keepMemory) {
    m_marginRows.clear();
    if (!keepMemory) {
        if (g_rowNodes) g_rowNodes->ReleaseUnused();
        CVantrel_MarginRow::ReleaseUnusedBlockMemory();
    }
    // The rows come back with the next pass, unless the module goes.
    ForgetLookups(keepMemory);
    m_rowIndexUnusable = false;
}

CVantrel_MarginRow* CVantrel_StorageController::FindOrCreateMarginRow(const char* firmCode, const char* clientCode,
                                                                      const char* tag, int kind, int requestArg,
                                                                      bool create) {
    if (!firmCode || !*firmCode || !clientCode) return nullptr;
    if (CVantrel_MarginRow* row = FindItem(firmCode, clientCode, tag, kind)) return row;
    return create ? CreateMarginRow(firmCode, clientCode, tag, kind, requestArg) : nullptr;
}

CVantrel_MarginRow* CVantrel_StorageController::FindOrCreatePassRow(const char* firm, const PADDED_CLIENT_CODE& clientCode,
                                                                    const char* tag, int kind, int requestArg) {
    if (!firm || !*firm) return nullptr;
    PASS_NOTES& notes = m_passNotes;
    CVantrel_MarginRow* row = nullptr;
    if (!RowIndexReady()) {
        row = FindItem(firm, clientCode.text, tag, kind);
    } else if (notes.firmIndex >= 0 && notes.tagIndex >= 0) {
        row = FindIndexed(static_cast<uint16_t>(notes.firmIndex), clientCode, static_cast<uint16_t>(notes.tagIndex), kind);
    }
    if (!row) row = CreateMarginRow(firm, clientCode.text, tag, kind, requestArg);
    // A new row put its firm and tag into the code tables.
    if (notes.firmIndex < 0 && row->HasFirm()) notes.firmIndex = row->GetFirmIndex();
    if (notes.tagIndex < 0 && row->HasTag()) notes.tagIndex = row->GetTagIndex();
    row->SetRequestArg(requestArg, m_passGeneration);
    return row;
}

CVantrel_MarginRow* CVantrel_StorageController::CreateMarginRow(const char* firmCode, const char* clientCode,
                                                                const char* tag, int kind, int requestArg) {
    // A pass in key order creates each row right after the one it found or created last: placed there
    // when it belongs there, with a compare or two instead of a search of the whole set.
    const size_t count = m_marginRows.size();
    const auto hint = AfterLastFound();
    const auto placed = m_marginRows.emplace_hint(hint, firmCode, clientCode, tag ? tag : "", kind, requestArg);
    const bool created = m_marginRows.size() != count;
    const CVantrel_MarginRow& row = *placed;
    m_lastFound = placed;
    if (created && m_rowIndex.Size() + m_rowsNotIndexed + 1 == m_marginRows.size()) {
        if (!MarginRowIndex::Indexable(&row)) {
            m_rowIndexUnusable = true;
            ForgetLookups(false);
        } else {
            // The last row is known at once; stepping past it would climb the whole tree.
            if (placed == std::prev(m_marginRows.end())) {
                ++m_rowsNotIndexed;
            } else {
                IndexLastRows(&row);
                m_rowIndex.Add(&Mutable(row));
            }
            NoteLookedUp(Mutable(row));
        }
    }
    // The row is its own client key: the set copies what it keeps, and a known client costs no copy.
    NoteClient(row);
    // Its argument lapses with the next pass, as every stored row's does.
    Mutable(row).SetRequestArg(requestArg, m_passGeneration);
    return &Mutable(row);
}

void CVantrel_StorageController::NoteClient(const FIRM_CLIENT& client) {
    // Clients come in key order too: each is the one noted last (a client of several rows), the one
    // after it (a known client reported again) or belongs between them (a new client).
    const auto end = m_clients.end();
    if (m_lastClient != end && SameClient(*m_lastClient, client)) return;
    const auto next = m_lastClient == end || m_lastClient == std::prev(end) ? end : std::next(m_lastClient);
    if (next != end && SameClient(*next, client)) {
        m_lastClient = next;
        return;
    }
    m_lastClient = m_clients.insert(next, client);
}

// ----- the marginal-calculation pass -------------------------------------------------------------------

bool CVantrel_StorageController::StartPass() {
    EndPass();
    m_firmCurrencyMap.clear();
    m_firmTagsMap.clear();
    if (++m_passGeneration != 0) return true;
    // Came round: no row may carry the mark of a pass before, and the pass before (1) reported none.
    for (const CVantrel_MarginRow& row : m_marginRows) Mutable(row).ClearPassMarks();
    m_passGeneration = 2;
    return false;
}

void CVantrel_StorageController::NoteFirm(const char* firm, const char* currency, const char* tag) {
    PASS_NOTES& notes = m_passNotes;
    notes.recordNoted = false;
    const bool newFirm = notes.firm.empty() || !SameText(notes.firm, firm);
    if (newFirm) {
        notes.firm = firm;
        notes.firmIndex = FindFirmCode(firm);
    }
    if (newFirm || !SameText(notes.currency, currency)) {
        notes.currency = currency;
        m_firmCurrencyMap[firm] = currency;
    }
    if (newFirm || !SameText(notes.tag, tag)) {
        notes.tag = tag;
        m_firmTagsMap[firm].insert(tag);
        notes.tagIndex = FindTag(tag);
    }
}

void CVantrel_StorageController::NoteRecord(const HOST_CLIENT_RECORD& record, const char* firm, const char* currency,
                                            const char* tag) {
    NotePassFirm(firm, currency, tag);
    PASS_NOTES& notes = m_passNotes;
    memcpy(notes.recordFirm, record.firmCode, sizeof notes.recordFirm);
    memcpy(notes.recordCurrency, record.currency, sizeof notes.recordCurrency);
    memcpy(notes.recordTag, record.tag, sizeof notes.recordTag);
    // A row without a firm code is noted anew each time, as by its texts.
    notes.recordNoted = firm[0] != '\0';
}

std::vector<std::string> CVantrel_StorageController::GetFirmTags(const char* firm) const {
    auto tags = m_firmTagsMap.find(firm);
    if (tags == m_firmTagsMap.end()) return {};
    return std::vector<std::string>(tags->second.begin(), tags->second.end());
}

void CVantrel_StorageController::ResetLinkedCodes() {
    for (const CVantrel_MarginRow& row : m_marginRows) Mutable(row).ResetLinkedCode();
}

void CVantrel_StorageController::ClearNotifiedSnapshots(int kind) {
    for (const CVantrel_MarginRow& row : m_marginRows) Mutable(row).ClearSnapshot(kind);
}

// ----- status changes ---------------------------------------------------------------------------------

CVantrel_StatusChange* CVantrel_StorageController::AddStatusChange(const CVantrel_MarginRow& row, int view,
                                                                   int previousLevel, double previousValue) {
    m_statusChanges.emplace_back(row, view, previousLevel, previousValue);
    return &m_statusChanges.back();
}

std::string CVantrel_StorageController::GetJournalPath() {
    if (!g_journalPath.empty()) return g_journalPath;
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    char* slash = strrchr(path, '\\');
    if (!slash) return std::string();
    slash[1] = '\0';
    return std::string(path) + "Vantrel.dat";
}

bool CVantrel_StorageController::UpdateJournalObject() {
    if (!m_journalObject.block || m_journalObjectClearings != m_statusChanges.Clearings() ||
        m_journalObjectEntries > m_statusChanges.size()) {
        CreateDataBuffer(&m_journalObject);
        m_journalObjectEntries = 0;
        m_journalObjectClearings = m_statusChanges.Clearings();
        if (!m_journalObject.block) return false;
    }
    for (; m_journalObjectEntries < m_statusChanges.size(); ++m_journalObjectEntries) {
        if (!AppendJournalEntry(GetDataHandle(m_journalObject), m_statusChanges[m_journalObjectEntries])) {
            FreeDataBuffer(&m_journalObject);
            return false;
        }
    }
    return true;
}

bool CVantrel_StorageController::WriteJournalWhole(bool shutDown) {
    CollectJournalFold(true);
    const std::string path = GetJournalPath();
    DWORD error = 0;
    std::string target = path.empty() ? std::string("Vantrel.dat") : path;
    DATA_BUFFER root;
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
    } else if (!UpdateJournalObject() || !BuildJournalRoot(GetDataHandle(m_journalObject), &root)) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    } else {
        if (!m_journalBeside.empty()) {
            target = m_journalBeside;
        } else if (m_journalToKeep && !KeepUnreadJournal(path)) {
            // The journal that was not read whole could not be copied even now: it stays as it is, and
            // this session's list goes beside it.
            target = m_journalBeside = DatedJournalName(path);
            ShowJournalMessage(IDS_JOURNAL_WRITTEN_BESIDE, path, static_cast<int>(m_statusChanges.size()), target);
        }
        const DATA_BLOCK* block = GetDataHandle(root);
        error = ReplaceFileWhole(target, block->bytes, static_cast<DWORD>(block->length));
        if (!error && target == path && !m_journalLogLeft) {
            // The file holds what the log held: the log goes, and the next one extends this file.
            CloseJournalLog();
            DeleteFileA(journal_log::PathFor(path).c_str());
            m_journalLogBytes = 0;
            m_journalLogFoldedAt = 0;
            m_journalLogBase = IdentifyJournal(block->bytes, static_cast<size_t>(block->length));
            m_journalLogBaseKnown = true;
        }
    }
    FreeDataBuffer(&root);
    if (error) {
        if (shutDown) {
            ReportShutDownFailure(target, error,
                                  m_statusChanges.size() - (JournalHoldsListStart() ? m_journalFileEntries : 0));
        } else if (!m_journalFailureShown) {
            // Each pass tries again; the user hears of it once.
            ReportJournalFailure(target, error);
        }
        m_journalFailureShown = true;
        return false;
    }
    NoteListJournalled();
    return true;
}

void CVantrel_StorageController::NoteListJournalled() {
    m_journalFailureShown = false;
    m_journalFileEntries = m_statusChanges.size();
    m_journalFileClearings = m_statusChanges.Clearings();
    m_journalIsListStart = true;
}

bool CVantrel_StorageController::SaveChangedStatusChanges() {
    CollectJournalFold(false);
    const bool inJournal = m_journalIsListStart && m_journalFileClearings == m_statusChanges.Clearings() &&
                           m_journalFileEntries == m_statusChanges.size();
    if (!m_journalRead || inJournal || g_passesHeldFromJournal) return true;
    // A journal not read whole and not kept yet, or the list written beside it, is written whole.
    const std::string path = GetJournalPath();
    if (!path.empty() && m_journalLogBaseKnown && !m_journalToKeep && m_journalBeside.empty() &&
        AppendStatusChanges(path)) {
        if (!m_foldThread && m_journalLogBytes >= m_journalLogFoldedAt + JournalFoldBytes()) StartJournalFold(path);
        return true;
    }
    return SaveStatusChanges();
}

void CVantrel_StorageController::LeaveJournalLog() {
    m_journalLogLeft = true;
    m_journalLogBaseKnown = false;
}

void CVantrel_StorageController::CloseJournalLog() {
    if (m_journalLog != INVALID_HANDLE_VALUE) CloseHandle(m_journalLog);
    m_journalLog = INVALID_HANDLE_VALUE;
}

bool CVantrel_StorageController::AppendStatusChanges(const std::string& path) {
    const std::string logPath = journal_log::PathFor(path);
    // After an emptying, or over entries the list does not begin with, the log empties the journal and
    // then holds the whole list.
    const bool extends = JournalHoldsListStart();
    std::string bytes;
    size_t from = extends ? m_journalFileEntries : 0;
    bytes.reserve(journal_log::kHeaderBytes + (m_statusChanges.size() - from + 1) * journal_log::kRecordBytes);
    // A fold's thread may be cutting the log: the log's state is read and changed under its lock.
    std::lock_guard<std::mutex> lock(m_journalLogLock);
    if (m_journalLogBytes == 0) journal_log::AppendHeader(&bytes, m_journalLogBase);
    if (!extends) journal_log::AppendClearing(&bytes);
    for (; from < m_statusChanges.size(); ++from) journal_log::AppendEntry(&bytes, m_statusChanges[from]);
    if (const DWORD error = AppendToJournalLog(logPath, bytes)) {
        LogWrite(1, "CVantrel_StorageController::AppendStatusChanges", __LINE__,
                 "the journal's log '%s' did not take %llu bytes (error %lu); the whole journal is written instead",
                 logPath.c_str(), static_cast<unsigned long long>(bytes.size()), static_cast<unsigned long>(error));
        return false;
    }
    NoteListJournalled();
    return true;
}

DWORD CVantrel_StorageController::AppendToJournalLog(const std::string& logPath, const std::string& bytes) {
    DWORD error = 0;
    if (m_journalLog == INVALID_HANDLE_VALUE) {
        m_journalLog = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, m_journalLogBytes ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
        if (m_journalLog == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    LARGE_INTEGER end = {};
    end.QuadPart = static_cast<LONGLONG>(m_journalLogBytes);
    if (!error && !SetFilePointerEx(m_journalLog, end, nullptr, FILE_BEGIN)) error = GetLastError();
    DWORD written = 0;
    if (!error && !WriteFile(m_journalLog, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = GetLastError();
    }
    // A write may store fewer bytes than asked and still answer success.
    if (!error && written != bytes.size()) error = ERROR_DISK_FULL;
    // One flush a pass: the pass's changes reach the disk together.
    if (!error && !FlushFileBuffers(m_journalLog)) error = GetLastError();
    if (error) {
        if (m_journalLog != INVALID_HANDLE_VALUE && SetFilePointerEx(m_journalLog, end, nullptr, FILE_BEGIN)) {
            SetEndOfFile(m_journalLog);
        }
        CloseJournalLog();
        if (m_journalLogBytes == 0) DeleteFileA(logPath.c_str());
        return error;
    }
    m_journalLogBytes += bytes.size();
    return 0;
}

void CVantrel_StorageController::StartJournalFold(const std::string& path) {
    // The entries become the terminal's fields here, on the terminal's thread, as every call of its data
    // objects must; only the files are written on the fold's own.
    if (!UpdateJournalObject() || !BuildJournalRoot(GetDataHandle(m_journalObject), &m_foldRoot)) {
        FreeDataBuffer(&m_foldRoot);
        m_journalLogFoldedAt = m_journalLogBytes;
        return;
    }
    m_foldPath = path;
    m_foldRecords = (m_journalLogBytes - journal_log::kHeaderBytes) / journal_log::kRecordBytes;
    m_foldError = 0;
    m_foldThread = StartModuleWorker(JournalFoldThread, this, &m_foldModule);
    if (!m_foldThread) {
        LogWrite(1, "CVantrel_StorageController::StartJournalFold", __LINE__,
                 "no thread could be started to fold the journal's log (error %lu)",
                 static_cast<unsigned long>(GetLastError()));
        FreeDataBuffer(&m_foldRoot);
        m_journalLogFoldedAt = m_journalLogBytes;
    }
}

DWORD WINAPI CVantrel_StorageController::JournalFoldThread(void* parameter) {
    CVantrel_StorageController* storage = static_cast<CVantrel_StorageController*>(parameter);
    const HMODULE module = storage->m_foldModule;
    storage->m_foldError = storage->FoldJournal();
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

DWORD CVantrel_StorageController::FoldJournal() {
    const DATA_BLOCK* root = GetDataHandle(m_foldRoot);
    const JOURNAL_IDENTITY folded = IdentifyJournal(root->bytes, static_cast<size_t>(root->length));
    const std::string logPath = journal_log::PathFor(m_foldPath);
    const std::string replacement = ReplacementFileFor(m_foldPath);
    DWORD error = WriteReplacement(m_foldPath, root->bytes, static_cast<DWORD>(root->length));
    if (error) return error;
    FoldStep(0);
    // The log names the new journal before it takes the old one's place: a start that finds it there
    // reads the log from the records it does not hold.
    {
        std::lock_guard<std::mutex> lock(m_journalLogLock);
        std::string record;
        journal_log::AppendFold(&record, folded, m_foldRecords);
        error = AppendToJournalLog(logPath, record);
    }
    if (!error) FoldStep(1);
    if (!error) error = PutReplacementInPlace(replacement, m_foldPath);
    if (error) {
        DeleteFileA(replacement.c_str());
        return error;
    }
    FoldStep(2);
    // The new journal is on the disk: the log is cut to what was appended after the records it holds,
    // under a header that names it.
    std::lock_guard<std::mutex> lock(m_journalLogLock);
    const uint64_t from = journal_log::kHeaderBytes + m_foldRecords * journal_log::kRecordBytes;
    // What was appended since, read back behind a header so that the log's reader parses it.
    std::string appended;
    journal_log::AppendHeader(&appended, folded);
    appended.resize(appended.size() + (m_journalLogBytes - from));
    HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return GetLastError();
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(from);
    DWORD got = 0;
    const bool read = SetFilePointerEx(log, at, nullptr, FILE_BEGIN) &&
                      ReadFile(log, &appended[journal_log::kHeaderBytes], static_cast<DWORD>(m_journalLogBytes - from),
                               &got, nullptr) &&
                      got == m_journalLogBytes - from;
    error = read ? 0 : GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    CloseHandle(log);
    if (!read) return error;
    std::string cut;
    journal_log::AppendHeader(&cut, folded);
    for (const JOURNAL_LOG_RECORD& record : journal_log::Read(appended.data(), appended.size()).records) {
        if (record.clearing) journal_log::AppendClearing(&cut);
        else if (!record.fold) journal_log::AppendRecord(&cut, record);
    }
    error = WriteReplacement(logPath, cut.data(), static_cast<DWORD>(cut.size()));
    if (error) return error;
    FoldStep(3);
    CloseJournalLog();
    error = PutReplacementInPlace(ReplacementFileFor(logPath), logPath);
    if (error) return error;
    m_journalLogBytes = cut.size();
    m_journalLogBase = folded;
    return 0;
}

void CVantrel_StorageController::CollectJournalFold(bool wait) {
    if (!m_foldThread || (!wait && WaitForSingleObject(m_foldThread, 0) != WAIT_OBJECT_0)) return;
    WaitForWorker(m_foldThread, INFINITE);
    CloseHandle(m_foldThread);
    m_foldThread = nullptr;
    FreeDataBuffer(&m_foldRoot);
    m_journalLogFoldedAt = m_journalLogBytes;
    const std::string logPath = journal_log::PathFor(m_foldPath);
    if (!m_foldError) {
        m_foldFailureShown = false;
        return;
    }
    LogWrite(1, "CVantrel_StorageController::CollectJournalFold", __LINE__,
             "the journal's log '%s' could not be folded into the journal (error %lu); it keeps its records",
             logPath.c_str(), static_cast<unsigned long>(m_foldError));
    // The next pass past the bound tries again; the user hears of it once until a fold succeeds.
    if (m_foldFailureShown) return;
    m_foldFailureShown = true;
    char text[1024];
    snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_FOLD_FAILED).c_str(), logPath.c_str(),
             static_cast<unsigned long>(m_foldError));
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

void CVantrel_StorageController::AddJournalLogEntry(const JOURNAL_LOG_RECORD& record) {
    m_statusChanges.emplace_back(record.firmCode, record.clientCode, record.clientType, record.view, record.date,
                                 record.time, record.previousLevel, record.previousValue, record.newLevel,
                                 record.newValue);
}

void CVantrel_StorageController::ReplayJournalLog(const std::vector<JOURNAL_LOG_RECORD>& records, bool listWasEmpty) {
    // What the log holds after its last emptying; the file's entries were left out when there is one.
    size_t from = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].clearing) from = i + 1;
    }
    for (size_t i = from; i < records.size(); ++i) AddJournalLogEntry(records[i]);
    if (listWasEmpty) {
        // The list is the journal's: nothing to write until it changes.
        m_journalFileEntries = m_statusChanges.size();
        m_journalFileClearings = m_statusChanges.Clearings();
        m_journalIsListStart = true;
    } else {
        m_journalIsListStart = false;
    }
}

void CVantrel_StorageController::PutJournalLogAside(const std::string& path) {
    const std::string logPath = journal_log::PathFor(path);
    if (GetFileAttributesA(logPath.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    const std::string aside = DatedJournalName(logPath);
    const bool moved = MoveFileA(logPath.c_str(), aside.c_str());
    LogWrite(1, "CVantrel_StorageController::PutJournalLogAside", __LINE__,
             "the journal '%s' was not read whole: its log of appends %s", path.c_str(),
             moved ? ("is kept as '" + aside + "'").c_str() : "stays where it is");
    if (!moved) LeaveJournalLog();
}

void CVantrel_StorageController::ReadJournalLog(const std::string& path, const JOURNAL_IDENTITY& base,
                                                std::vector<JOURNAL_LOG_RECORD>* replayed, bool* clears) {
    const std::string logPath = journal_log::PathFor(path);
    DWORD openError = 0;
    HANDLE file = OpenJournal(logPath, &openError);
    if (file == INVALID_HANDLE_VALUE) {
        if (openError != ERROR_FILE_NOT_FOUND && openError != ERROR_PATH_NOT_FOUND) JournalLogNotRead(logPath, openError);
        return;
    }
    // Read at any size it was written at, in parts of what one read takes.
    LARGE_INTEGER size = {};
    std::vector<char> bytes;
    DWORD readError = GetFileSizeEx(file, &size) ? 0 : GetLastError();
    try {
        if (!readError) bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        readError = ERROR_NOT_ENOUGH_MEMORY;
    }
    constexpr size_t kReadPart = 64 * 1024 * 1024;
    for (size_t at = 0; !readError && at < bytes.size();) {
        const DWORD part = static_cast<DWORD>(std::min(bytes.size() - at, kReadPart));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + at, part, &got, nullptr)) readError = GetLastError();
        else if (got != part) readError = ERROR_HANDLE_EOF;
        at += got;
    }
    CloseHandle(file);
    if (readError) {
        JournalLogNotRead(logPath, readError);
        return;
    }
    JOURNAL_LOG_CONTENT content = journal_log::Read(bytes.data(), bytes.size());
    // The records it replays: from its header on when it extends the file read; when a fold wrote that
    // file and died before cutting the log, from the records the fold did not hold.
    size_t first = 0;
    if (content.headerSound && !(content.base == base)) {
        bool folded = false;
        for (const JOURNAL_LOG_RECORD& record : content.records) {
            if (record.fold && record.folded == base) {
                folded = true;
                first = static_cast<size_t>(std::min<uint64_t>(record.foldedRecords, content.records.size()));
            }
        }
        if (!folded) {
            m_foreignLog = std::make_unique<JOURNAL_LOG_CONTENT>(std::move(content));
            return;
        }
    }
    const int records = static_cast<int>(content.records.size());
    // Less than a record after the last whole one is an append a kill cut short; anything more is damage,
    // whose file is kept as it is before the log is cut back.
    const bool torn = content.headerSound ? content.restBytes < journal_log::kRecordBytes : !content.headerWhole;
    if (content.restBytes > 0 && torn) {
        LogWrite(1, "CVantrel_StorageController::ReadJournalLog", __LINE__,
                 "the journal's log '%s' ends in a record written in part (%llu bytes): cut off; %d records read",
                 logPath.c_str(), static_cast<unsigned long long>(content.restBytes), records);
        ShowJournalMessage(IDS_JOURNAL_LOG_CUT, logPath, records, "");
    } else if (content.restBytes > 0) {
        const std::string kept = DatedJournalName(logPath);
        const bool copied = CopyFileA(logPath.c_str(), kept.c_str(), TRUE) != 0;
        LogWrite(1, "CVantrel_StorageController::ReadJournalLog", __LINE__,
                 "the journal's log '%s' is damaged after %d records (%llu bytes not read)%s", logPath.c_str(), records,
                 static_cast<unsigned long long>(content.restBytes), copied ? "" : "; it could not be copied");
        if (!copied) {
            // Cut nothing that is not kept: the log stays as it is, and the session writes the journal whole.
            LeaveJournalLog();
            return;
        }
        ShowJournalMessage(IDS_JOURNAL_LOG_DAMAGED, logPath, records, kept);
    }
    if (!content.headerSound) {
        DeleteFileA(logPath.c_str());
        return;
    }
    if (content.restBytes > 0) {
        HANDLE log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER end = {};
        end.QuadPart = static_cast<LONGLONG>(content.soundBytes);
        const bool cut = log != INVALID_HANDLE_VALUE && SetFilePointerEx(log, end, nullptr, FILE_BEGIN) &&
                         SetEndOfFile(log) && FlushFileBuffers(log);
        if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
        // A log that cannot be cut back takes no appends: the journal is written whole.
        if (!cut) m_journalLogBaseKnown = false;
    }
    m_journalLogBytes = content.soundBytes;
    for (size_t i = first; i < content.records.size(); ++i) {
        if (!content.records[i].fold) replayed->push_back(content.records[i]);
    }
    for (const JOURNAL_LOG_RECORD& record : *replayed) *clears = *clears || record.clearing;
}

void CVantrel_StorageController::JournalLogNotRead(const std::string& logPath, DWORD error) {
    char text[1024];
    snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_LOG_NOT_READ).c_str(), logPath.c_str(),
             static_cast<unsigned long>(error));
    LogWrite(1, "CVantrel_StorageController::JournalLogNotRead", __LINE__, "%s", text);
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
    LeaveJournalLog();
}

void CVantrel_StorageController::SettleForeignJournalLog(const std::string& path, size_t from) {
    const std::unique_ptr<JOURNAL_LOG_CONTENT> log = std::move(m_foreignLog);
    const std::string logPath = journal_log::PathFor(path);
    // The entries it holds after its last emptying, by their bytes in the log, each as often as it holds
    // it; then those the journal holds are struck off.
    std::map<std::string, int> owed;
    int missing = 0;
    for (const JOURNAL_LOG_RECORD& record : log->records) {
        if (record.clearing) {
            owed.clear();
            missing = 0;
        } else if (!record.fold) {
            std::string key;
            journal_log::AppendRecord(&key, record);
            ++owed[key];
            ++missing;
        }
    }
    for (size_t i = from; i < m_statusChanges.size() && missing > 0; ++i) {
        std::string key;
        journal_log::AppendEntry(&key, m_statusChanges[i]);
        auto it = owed.find(key);
        if (it != owed.end() && it->second > 0) --it->second, --missing;
    }
    if (missing == 0 && log->restBytes == 0) {
        // Written into the journal by a shut-down that died before removing it.
        LogWrite(2, "CVantrel_StorageController::SettleForeignJournalLog", __LINE__,
                 "the journal's log '%s' extends another journal file: the journal holds it already; removed",
                 logPath.c_str());
        DeleteFileA(logPath.c_str());
        return;
    }
    const std::string kept = DatedJournalName(logPath);
    const bool moved = MoveFileA(logPath.c_str(), kept.c_str()) != 0;
    LogWrite(1, "CVantrel_StorageController::SettleForeignJournalLog", __LINE__,
             "the journal's log '%s' extends another journal file and holds %d entries the journal does not%s",
             logPath.c_str(), missing, moved ? "" : "; it could not be kept aside and stays where it is");
    if (!moved) {
        // Cut nothing that is not kept: the log stays as it is, and the session writes the journal whole.
        LeaveJournalLog();
        return;
    }
    ShowJournalMessage(IDS_JOURNAL_LOG_OTHER_JOURNAL, logPath, missing, kept);
}

void CVantrel_StorageController::JournalNotReadWhole(const std::string& path, int entriesRead) {
    if (!m_keptJournal.empty()) return;  // kept once in a run
    m_journalToKeep = true;
    m_journalEntriesRead = entriesRead;
    if (KeepUnreadJournal(path)) return;
    // Held so that it cannot even be copied: tried again at shut-down, before anything is written.
    ShowJournalMessage(IDS_JOURNAL_NOT_KEPT_YET, path, entriesRead, "");
}

bool CVantrel_StorageController::KeepUnreadJournal(const std::string& path) {
    const std::string kept = DatedJournalName(path);
    if (!CopyFileA(path.c_str(), kept.c_str(), TRUE)) {
        LogWrite(1, "CVantrel_StorageController::KeepUnreadJournal", __LINE__,
                 "the journal '%s' could not be copied to '%s' (error %lu)", path.c_str(), kept.c_str(),
                 static_cast<unsigned long>(GetLastError()));
        return false;
    }
    m_journalToKeep = false;
    m_keptJournal = kept;
    ShowJournalMessage(IDS_JOURNAL_NOT_READ_WHOLE, path, m_journalEntriesRead, kept);
    return true;
}

bool CVantrel_StorageController::LoadStatusChanges() {
    CollectJournalFold(true);
    const size_t from = m_statusChanges.size();
    const bool read = ReadJournal();
    if (m_foreignLog) SettleForeignJournalLog(GetJournalPath(), from);
    return read;
}

bool CVantrel_StorageController::ReadJournal() {
    m_journalRead = true;
    CloseJournalLog();
    m_journalLogBytes = 0;
    m_journalLogFoldedAt = 0;
    m_journalLogBaseKnown = false;
    const bool listWasEmpty = m_statusChanges.empty();
    const std::string path = GetJournalPath();
    if (path.empty()) return false;
    std::vector<JOURNAL_LOG_RECORD> logRecords;
    bool logClears = false;
    DWORD openError = 0;
    HANDLE file = OpenJournal(path, &openError);
    if (file == INVALID_HANDLE_VALUE) {
        // No journal yet is no loss; one that is there but cannot be read is kept from being replaced.
        if (openError != ERROR_FILE_NOT_FOUND && openError != ERROR_PATH_NOT_FOUND) {
            JournalNotReadWhole(path, 0);
            PutJournalLogAside(path);
            return false;
        }
        m_journalLogBase = NoJournal();
        m_journalLogBaseKnown = true;
        ReadJournalLog(path, m_journalLogBase, &logRecords, &logClears);
        ReplayJournalLog(logRecords, listWasEmpty);
        return false;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kMaxJournalBytes) {
        CloseHandle(file);
        LogWrite(1, "CVantrel_StorageController::LoadStatusChanges", __LINE__, "'%s' is not a journal: size %lld",
                 path.c_str(), static_cast<long long>(size.QuadPart));
        JournalNotReadWhole(path, 0);
        PutJournalLogAside(path);
        return false;
    }
    std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    const BOOL ok = bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != bytes.size()) {
        JournalNotReadWhole(path, 0);
        PutJournalLogAside(path);
        return false;
    }
    // The log extends the file as read: the file's entries come first, unless the log empties them.
    m_journalLogBase = IdentifyJournal(bytes.data(), bytes.size());
    m_journalLogBaseKnown = true;
    ReadJournalLog(path, m_journalLogBase, &logRecords, &logClears);
    // An empty file holds nothing to lose.
    if (bytes.empty()) {
        ReplayJournalLog(logRecords, listWasEmpty);
        return false;
    }

    DATA_BLOCK stored = {};
    stored.length = static_cast<int32_t>(bytes.size());
    stored.bytes = bytes.data();
    DATA_READER root, list, entry, rest;
    int entries = 0, field = 0;
    // Entries no status change can have: left out, the first of them said.
    int impossible = 0, firstType = 0, firstView = 0, firstDate = 0;
    bool complete = false;
    try {
        if (!OpenDataObject(&root, &stored)) throw 1;
        // A list cut short opens over the entries that are there; reading stops where the cut is.
        bool listWhole = true;
        OpenNestedDataObjectPart(&list, &root, &listWhole);
        while (!IsDataObjectEnd(GetDataHandle(list))) {
            field = 0;
            OpenNestedDataObject(&entry, &list);
            void* handle = GetDataHandle(entry);
            int number, date, time, view, type, previousLevel, newLevel;
            double previousValue, newValue;
            std::string firm, client;
            ++field, ReadDataInt(handle, &number);
            ++field, ReadDataInt(handle, &date);
            ++field, ReadDataInt(handle, &time);
            ++field, ReadDataString(handle, &firm);
            ++field, ReadDataString(handle, &client);
            ++field, ReadDataInt(handle, &view);
            ++field, ReadDataInt(handle, &type);
            ++field, ReadDataInt(handle, &previousLevel);
            ++field, ReadDataDouble(handle, &previousValue);
            ++field, ReadDataInt(handle, &newLevel);
            ++field, ReadDataDouble(handle, &newValue);
            field = 0;
            if (!PossibleStatusChange(type, view, date)) {
                if (impossible++ == 0) firstType = type, firstView = view, firstDate = date;
            } else if (!logClears) {
                m_statusChanges.emplace_back(firm.c_str(), client.c_str(), type, view, date, time, previousLevel,
                                             previousValue, newLevel, newValue);
            }
            ++entries;
            CloseDataObject(&entry);
        }
        CloseDataObject(&list);
        if (!listWhole) throw 1;
        OpenNestedDataObject(&rest, &root);
        CloseDataObject(&rest);
        complete = true;
    } catch (...) {
    }
    CloseDataObject(&rest);
    CloseDataObject(&entry);
    CloseDataObject(&list);
    CloseDataObject(&root);
    if (impossible) {
        char text[1024];
        snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_ENTRIES_LEFT_OUT).c_str(), path.c_str(), impossible,
                 firstType, firstView, firstDate);
        LogWrite(1, "CVantrel_StorageController::LoadStatusChanges", __LINE__, "%s", text);
        PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
    }
    if (!complete) {
        char where[64];
        if (field > 0) snprintf(where, sizeof where, "field %d of entry %d", field, entries + 1);
        else snprintf(where, sizeof where, "after entry %d", entries);
        LogWrite(1, "CVantrel_StorageController::LoadStatusChanges", __LINE__,
                 "the journal '%s' is damaged: reading stopped at %s; %d entries kept", path.c_str(), where, entries);
        JournalNotReadWhole(path, entries);
        // The file is replaced whole by the next write, with the log's entries in the list.
        m_journalLogBaseKnown = false;
        for (const JOURNAL_LOG_RECORD& record : logRecords) {
            if (!record.clearing) AddJournalLogEntry(record);
        }
        return false;
    }
    ReplayJournalLog(logRecords, listWasEmpty);
    return complete;
}

// ----- position-family orders ---------------------------------------------------------------------------

namespace {

const ORDER_PAIR_KEY* RecordPair(std::deque<ORDER_PAIR_KEY>& pairs, int32_t first) {
    pairs.emplace_back(first, first + 1);
    return &pairs.back();
}

bool HasPair(const std::deque<ORDER_PAIR_KEY>& pairs, int first, int followUp) {
    return std::binary_search(pairs.begin(), pairs.end(), ORDER_PAIR_KEY(first, followUp));
}

}  // namespace

const ORDER_PAIR_KEY* CVantrel_StorageController::AddMoveOrderPair(const MOVE_ORDER_PAIR& pair) {
    const int32_t n = m_moveOrderCounter;
    m_moveOrderCounter += 2;
    auto first = m_moveOrders.emplace(n, pair.first);
    if (!first.second) return nullptr;
    first.first->second.SetNumber(n);
    first.first->second.SetNextNumber(n + 1);
    auto followUp = m_moveOrders.emplace(n + 1, pair.followUp);
    if (!followUp.second) return nullptr;
    followUp.first->second.SetNumber(n + 1);
    followUp.first->second.SetPartnerNumber(n);
    return RecordPair(m_moveOrderPairs, n);
}

CVantrel_MoveOrder* CVantrel_StorageController::FindById(int number) {
    auto it = m_moveOrders.find(number);
    return it != m_moveOrders.end() && it->second.IsValid() ? &it->second : nullptr;
}

bool CVantrel_StorageController::DeleteMoveOrderPair(int first, int followUp) {
    if (!HasPair(m_moveOrderPairs, first, followUp)) return false;
    m_moveOrders.erase(first);
    m_moveOrders.erase(followUp);
    return true;
}

int CVantrel_StorageController::CountPreparedMoveOrders(int secIndex, const char* clientCode, const char* reference,
                                                        std::set<int>* numbers) const {
    int count = 0;
    const std::string client = clientCode ? clientCode : "";
    for (const auto& entry : m_moveOrders) {
        const CVantrel_MoveOrder& order = entry.second;
        if (!order.IsValid() || order.HasNoNextOrder() || order.GetState() != kMoveOrderPrepared) continue;
        if (order.GetSecurityIndex() != secIndex || order.GetClientCode() != client) continue;
        if (reference && order.GetReference() != reference) continue;
        ++count;
        if (numbers) numbers->insert(order.GetNumber());
    }
    return count;
}

bool CVantrel_StorageController::HasSentUnansweredMoveOrder(int secIndex, const char* clientCode,
                                                           const char* reference) const {
    const std::string client = clientCode ? clientCode : "";
    for (const auto& entry : m_moveOrders) {
        const CVantrel_MoveOrder& order = entry.second;
        if (!order.IsValid() || order.HasNoNextOrder() || order.GetState() != kMoveOrderSent) continue;
        if (order.GetSecurityIndex() != secIndex || order.GetClientCode() != client) continue;
        if (reference && order.GetReference() != reference) continue;
        return true;
    }
    return false;
}

// ----- margin-family orders -------------------------------------------------------------------------------

const ORDER_PAIR_KEY* CVantrel_StorageController::AddMarginOrderPair(
    std::pair<CVantrel_MoveOrder*, CVantrel_MoveOrder*> pair) {
    const int32_t n = m_marginOrderCounter;
    m_marginOrderCounter += 2;
    if (!m_marginOrders.emplace(n, pair.first).second) return nullptr;
    if (pair.first) {
        pair.first->SetNumber(n);
        pair.first->SetNextNumber(n + 1);
    }
    if (!m_marginOrders.emplace(n + 1, pair.second).second) return nullptr;
    if (pair.second) {
        pair.second->SetNumber(n + 1);
        pair.second->SetPartnerNumber(n);
    }
    return RecordPair(m_marginOrderPairs, n);
}

CVantrel_MoveOrder* CVantrel_StorageController::FindMarginOrder(int number) {
    auto it = m_marginOrders.find(number);
    return it != m_marginOrders.end() && it->second && it->second->IsValid() ? it->second : nullptr;
}

bool CVantrel_StorageController::DeleteMarginOrderPair(int first, int followUp) {
    if (!HasPair(m_marginOrderPairs, first, followUp)) return false;
    for (int number : {first, followUp}) {
        auto it = m_marginOrders.find(number);
        if (it == m_marginOrders.end()) continue;
        delete it->second;
        m_marginOrders.erase(it);
    }
    return true;
}

void CVantrel_StorageController::RemovePreparedMarginOrders() {
    for (auto it = m_marginOrders.begin(); it != m_marginOrders.end();) {
        if (it->second && it->second->GetState() == kMoveOrderPrepared) {
            delete it->second;
            it = m_marginOrders.erase(it);
        } else {
            ++it;
        }
    }
}

// ----- replies and order rows ---------------------------------------------------------------------------

// The own numbers of the two families overlap: a link names its family, so that it only ever leads to
// the order that made it.
CVantrel_MoveOrder* CVantrel_StorageController::FindMoveOrderByRequest(int requestId) {
    auto it = m_requestOrders.find(requestId);
    return it == m_requestOrders.end() || it->second.margin ? nullptr : FindById(it->second.number);
}

CVantrel_MoveOrder* CVantrel_StorageController::FindMarginOrderByRequest(int requestId) {
    auto it = m_requestOrders.find(requestId);
    return it == m_requestOrders.end() || !it->second.margin ? nullptr : FindMarginOrder(it->second.number);
}

std::pair<const DEAL_KEY, ORDER_LINK>* CVantrel_StorageController::SetDealOrder(int64_t orderNumber,
                                                                                const char* classCode, int number,
                                                                                bool marginFamily) {
    auto& slot = m_dealOrders[DEAL_KEY(orderNumber, classCode)];
    slot = ORDER_LINK{number, marginFamily};
    return &*m_dealOrders.find(DEAL_KEY(orderNumber, classCode));
}

CVantrel_MoveOrder* CVantrel_StorageController::FindMoveOrderByDeal(int64_t orderNumber, const char* classCode) {
    auto it = m_dealOrders.find(DEAL_KEY(orderNumber, classCode));
    return it == m_dealOrders.end() || it->second.margin ? nullptr : FindById(it->second.number);
}

CVantrel_MoveOrder* CVantrel_StorageController::FindMarginOrderByDeal(int64_t orderNumber, const char* classCode) {
    auto it = m_dealOrders.find(DEAL_KEY(orderNumber, classCode));
    return it == m_dealOrders.end() || !it->second.margin ? nullptr : FindMarginOrder(it->second.number);
}

void CVantrel_StorageController::AddEarlyDeal(int64_t orderNumber, const char* classCode,
                                              const HOST_NEG_DEAL_ORDER_ROW& row) {
    if (m_earlyDeals.size() >= kMaxEarlyDeals) m_earlyDeals.erase(m_earlyDeals.begin());
    m_earlyDeals[DEAL_KEY(orderNumber, classCode)] = row;
}

const HOST_NEG_DEAL_ORDER_ROW* CVantrel_StorageController::FindEarlyDeal(int64_t orderNumber,
                                                                        const char* classCode) const {
    auto it = m_earlyDeals.find(DEAL_KEY(orderNumber, classCode));
    return it == m_earlyDeals.end() ? nullptr : &it->second;
}

void CVantrel_StorageController::RemoveEarlyDeal(int64_t orderNumber, const char* classCode) {
    m_earlyDeals.erase(DEAL_KEY(orderNumber, classCode));
}

// ----- balance rows ---------------------------------------------------------------------------------------

void CVantrel_StorageController::ClearMarginRolloverBalances() {
    for (MARGINAL_ROLLOVER_BALANCE* row : m_balances) delete row;
    m_balances.clear();
}

// ----- host reference records -----------------------------------------------------------------------------

void CVantrel_StorageController::LoadDatedHostRecords(const void* hostData, int) {
    std::string error;
    if (!LoadDatedValues(hostData, &m_datedHostRecords, &error)) {
        LogWrite(1, "CVantrel_StorageController::LoadDatedHostRecords", __LINE__, "%s", error.c_str());
    }
}

void CVantrel_StorageController::LoadCodePairRecords(const void* hostData) {
    std::string error;
    if (!LoadCodeDates(hostData, &m_codePairRecords, &error)) {
        LogWrite(1, "CVantrel_StorageController::LoadCodePairRecords", __LINE__, "%s", error.c_str());
    }
}

const HOST_DATED_VALUE* CVantrel_StorageController::FindDatedHostRecord(const char* firstCode,
                                                                        const char* currencyCode, int date) const {
    if (!firstCode || !currencyCode) return nullptr;
    HOST_DATED_VALUE key = {};
    StorageControllerCopyCode(key.securityCode, firstCode);
    StorageControllerCopyCode(key.currencyCode, currencyCode);
    key.date = date;
    auto it = m_datedHostRecords.find(key);
    return it == m_datedHostRecords.end() ? nullptr : &*it;
}

const HOST_CODE_DATE* CVantrel_StorageController::FindCodePairRecord(const char* firstCode,
                                                                     const char* secondCode) const {
    if (!firstCode || !secondCode) return nullptr;
    HOST_CODE_DATE key = {};
    StorageControllerCopyCode(key.firstCode, firstCode);
    StorageControllerCopyCode(key.secondCode, secondCode);
    auto it = m_codePairRecords.find(key);
    return it == m_codePairRecords.end() ? nullptr : &*it;
}

bool CVantrel_StorageController::HasCodePairRecord(const char* code) const {
    if (!code) return false;
    HOST_CODE_DATE key = {};
    StorageControllerCopyCode(key.firstCode, code);
    auto it = m_codePairRecords.lower_bound(key);
    return it != m_codePairRecords.end() && strcmp(it->firstCode, key.firstCode) == 0;
}

std::vector<CVantrel_MarginRow*> CVantrel_StorageController::StoredRows() {
    std::vector<CVantrel_MarginRow*> rows;
    rows.reserve(m_marginRows.size());
    for (const CVantrel_MarginRow& row : m_marginRows) rows.push_back(&Mutable(row));
    return rows;
}

std::string CVantrel_StorageController::FirmCurrency(const char* firm) const {
    if (!firm) return std::string();
    auto it = m_firmCurrencyMap.find(firm);
    return it == m_firmCurrencyMap.end() ? std::string() : it->second;
}

void* CVantrel_StorageController::GetTableSource(int tableType) {
    switch (tableType) {
        case kTablePositionOrders: return &m_moveOrders;
        case kTableStatusChanges: return &m_statusChanges;
        case kTableMarginOrders: return &m_marginOrders;
        case kTableMarginBalances: return &m_balances;
        default: return nullptr;
    }
}

void CVantrel_StorageController::SaveAndClear() {
    WriteJournalWhole(true);
    FreeDataBuffer(&m_journalObject);
    ClearMarginRows(false);
    m_statusChanges.clear();
    m_datedHostRecords.clear();
    m_codePairRecords.clear();
}

// ----- the lookups over the store a caller hands in ---------------------------------------------------------

CVantrel_MarginRow* FindMarginRow(CVantrel_StoredRows* stored, const char* firmCode, const char* clientCode,
                                  const char* tag, int kind) {
    return stored ? stored->FindStoredRow(firmCode, clientCode, tag, kind) : nullptr;
}

CVantrel_MarginRow* FindClientMarginRow(CVantrel_StoredRows* stored, const FIRM_CLIENT_TAG& key) {
    return stored ? stored->FindClientRow(key) : nullptr;
}

MARGIN_ROW_SET* GetMarginRows(CVantrel_StorageController* storage) {
    return storage ? &storage->GetMarginRows() : nullptr;
}

const std::set<FIRM_CLIENT>& GetStoredClients(const CVantrel_StorageController* storage) {
    static const std::set<FIRM_CLIENT> kNone;
    return storage ? storage->GetClients() : kNone;
}

int CountPreparedMoveOrders(const CVantrel_StorageController* storage, int secIndex, const char* clientCode,
                            const char* reference, std::set<int>* numbers) {
    return storage ? storage->CountPreparedMoveOrders(secIndex, clientCode, reference, numbers) : 0;
}

bool HasSentUnansweredMoveOrder(const CVantrel_StorageController* storage, int secIndex, const char* clientCode,
                                const char* reference) {
    return storage && storage->HasSentUnansweredMoveOrder(secIndex, clientCode, reference);
}

const HOST_DATED_VALUE* FindDatedHostRecord(const CVantrel_StorageController* storage, const char* firstCode,
                                            const char* currencyCode, int date) {
    return storage ? storage->FindDatedHostRecord(firstCode, currencyCode, date) : nullptr;
}

const HOST_CODE_DATE* FindCodePairRecord(const CVantrel_StorageController* storage, const char* firstCode,
                                         const char* secondCode) {
    return storage ? storage->FindCodePairRecord(firstCode, secondCode) : nullptr;
}

bool IsKnownDataCode(const CVantrel_StorageController* storage, const char* code) {
    return storage && storage->HasCodePairRecord(code);
}

std::string GetFirmCurrency(const CVantrel_StoredRows* stored, const char* firm) {
    return stored ? stored->FirmCurrency(firm) : std::string();
}

double GetCrossRateToBase(CVantrel_StorageController* storage, const char* code) {
    if (!code || !*code) return 1.0;
    const char* setting = CSettings::GetCurrencyForCrossRate();
    if (!setting || !*setting || !storage) return 1.0;
    if (SameCurrencyCode(code, storage->GetBaseCurrency())) return 1.0;
    return CFrontClient::GetCrossRate(code, setting);
}

// ----- the base currency -------------------------------------------------------------------------------

namespace {
// Kind flag of the class whose securities are the cross-rate currencies.
constexpr int kCurrencyClassFlag = 0x2000;
}  // namespace

const char* CVantrel_StorageController::GetBaseCurrency() {
    const char* setting = CSettings::GetCurrencyForCrossRate();
    strcpy(m_baseCurrency, "SUR");
    if (!setting || !*setting) return m_baseCurrency;
    const int classIndex = FindClassByFlags(kCurrencyClassFlag);
    CLASS_INFO cls;
    if (classIndex < 0 || !cls.Load(classIndex, false)) return m_baseCurrency;
    char classCode[kCodeSize] = {};
    memcpy(classCode, cls.code, sizeof classCode - 1);
    if (CFrontClient::GetSecIndex(classCode, setting) < 0) return m_baseCurrency;
    strncpy(m_baseCurrency, setting, sizeof m_baseCurrency - 1);
    m_baseCurrency[sizeof m_baseCurrency - 1] = '\0';
    return m_baseCurrency;
}
