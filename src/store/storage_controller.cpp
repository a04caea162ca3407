/*
 * Stores a module's margin rows, the clients seen with them, two families of paired orders and
 * some host reference records, and finds them again by key. A calculation pass runs StartPass,
 * then notes each firm, currency and tag, then asks for rows with FindOrCreatePassRow, which
 * relies on those notes. Rows live in an ordered set; lookups try the neighbours of the previous
 * hit before an index, and fall back to the set's own search when the index can't be used. The row
 * shortcuts share raw pointers and iterators into that set, so they must be forgotten whenever
 * rows leave it. Orders are reached by number, or through request and deal links that lead to a
 * number.
 */
#include "store/storage_controller.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/text_utils.h"
#include "framework/support/logger.h"

namespace {

// Cuts a long code to N - 1 characters and fills the rest of a short one with zeros, so the field
// always ends in a zero. The code must not be null.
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
    // The loop stops at the first difference or at the end of x, so a code that is the start of
    // the other is caught here: "AB" and "ABC" stop at the zero against 'C' and differ.
    if (*x != *y) return false;
    // Equal firm indexes settle the answer without reading the texts; different ones still have
    // the texts compared, because the clients are ordered by text and not by index.
    return a.GetFirmIndex() == b.GetFirmIndex() || strcmp(a.GetFirmCode(), b.GetFirmCode()) == 0;
}

// The one key is shared by the lookups that go to the set itself, so a caller must finish its find
// before the next lookup fills the key again.
FIRM_CLIENT_TAG_KIND& LookupKey() {
    // Built once; its codes are overwritten for each lookup.
    static FIRM_CLIENT_TAG_KIND key("", "", "", 0, FIRM_CLIENT::kUnsetType, FIRM_CLIENT::kUnsetType);
    return key;
}

}  // namespace

// The code is cut to the field's length here, so a class code that is too long gives the same key
// when it is stored and when it is looked up.
DEAL_KEY::DEAL_KEY(int64_t number, const char* code) : orderNumber(number) {
    if (code) StorageControllerCopyCode(classCode, code);
}

// The order number decides first and the class code breaks ties, so one number in two classes
// makes two keys: (5, "A"), (5, "B"), (6, "A") is the resulting order.
bool DEAL_KEY::operator<(const DEAL_KEY& other) const {
    if (orderNumber != other.orderNumber) return orderNumber < other.orderNumber;
    return strcmp(classCode, other.classCode) < 0;
}

namespace {
// Made on first use and never destroyed: a set that outlives the module's static objects still gives
// its rows back.
BLOCK_POOL* g_rowNodes = nullptr;
}  // namespace

// The first call fixes the block size and alignment for the life of the process. A later call with
// another node size gets null, meaning this pool doesn't serve it; the alignment of later calls
// isn't looked at.
BLOCK_POOL* MarginRowNodePool(size_t nodeSize, size_t alignment) {
    if (!g_rowNodes) g_rowNodes = new BLOCK_POOL(nodeSize, alignment);
    return nodeSize == g_rowNodes->BlockSize() ? g_rowNodes : nullptr;
}

// The margin orders and balance rows are held by raw pointer and owned here, so they are deleted
// one by one. The move orders are stored by value and go with their map.
CVantrel_StorageController::~CVantrel_StorageController() {
    for (auto& order : m_marginOrders) delete order.second;
    m_marginOrders.clear();
    ClearMarginRolloverBalances();
    ClearMarginRows(false);
}

// ----- margin rows and clients ----------------------------------------------------------------------

namespace {
// The numbers are compared first, so the client code is read only for a row whose kind, firm and
// tag already match.
bool HasKey(const CVantrel_MarginRow& row, uint16_t firmIndex, const PADDED_CLIENT_CODE& clientCode, uint16_t tagIndex,
            int kind) {
    return row.GetKind() == kind && row.GetFirmIndex() == firmIndex && row.GetTagIndex() == tagIndex &&
           row.HasClientCode(clientCode);
}
}  // namespace

// Each row remembers the row that was looked up after it, so a pass that repeats the order of the
// one before finds its rows without a search. After lookups of A, B and C, a later lookup that
// follows A tries B first, then A itself. Null means neither matched, not that the row doesn't
// exist.
inline CVantrel_MarginRow* CVantrel_StorageController::FindFollower(uint16_t firmIndex,
                                                                    const PADDED_CLIENT_CODE& clientCode,
                                                                    uint16_t tagIndex, int kind) {
    if (!m_lastLookedUp) return nullptr;
    CVantrel_MarginRow* next = m_lastLookedUp->GetFollower();
    if (next && HasKey(*next, firmIndex, clientCode, tagIndex, kind)) {
        // Not stepped to in the set: where the set stands is unknown until a search places it again.
        m_lastFound = m_marginRows.end();
        // Zero makes the next hit through the index place m_lastFound at once, since 0 & 63 is 0.
        m_lookupsOffLastFound = 0;
        return next;
    }
    // Covers the same key asked for twice in a row, and a last row that has no follower yet.
    return HasKey(*m_lastLookedUp, firmIndex, clientCode, tagIndex, kind) ? m_lastLookedUp : nullptr;
}

// Links the previously looked-up row to this one and makes this one the new starting point. A row
// looked up twice running doesn't become its own follower, and a link that is already right isn't
// written again.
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

// Callers must have seen RowIndexReady return true: the follower links and the index hold plain
// pointers, which are good only while the set still holds the same rows.
inline CVantrel_MarginRow* CVantrel_StorageController::FindIndexed(uint16_t firmIndex,
                                                                   const PADDED_CLIENT_CODE& clientCode,
                                                                   uint16_t tagIndex, int kind) {
    if (CVantrel_MarginRow* row = FindFollower(firmIndex, clientCode, tagIndex, kind)) {
        NoteLookedUp(*row);
        return row;
    }
    return FindIndexedBySearch(firmIndex, clientCode, tagIndex, kind);
}

// Tries the neighbours of the last found row, then rules out keys past the end of the set, and
// only then asks the index. The middle step lets a pass append rows in key order without indexing
// each one: every new key lies beyond the last row, so the rows not yet indexed can wait.
CVantrel_MarginRow* CVantrel_StorageController::FindIndexedBySearch(uint16_t firmIndex,
                                                                    const PADDED_CLIENT_CODE& clientCode,
                                                                    uint16_t tagIndex, int kind) {
    const MarginRowIndex::Key indexKey{clientCode.text, firmIndex, tagIndex, kind};
    CVantrel_MarginRow* row = FindNearLastFound(indexKey);
    if (!row && !BeyondLastRow(indexKey)) {
        // The waiting rows must be in the index before it is asked, or a stored row would be
        // reported as missing.
        IndexLastRows();
        row = m_rowIndex.Find(indexKey);
        // Placed by a search again on the first lookup off it and then on every 64th: once for a pass
        // in key order, rarely for lookups in none.
        if (row && (m_lookupsOffLastFound++ & 63) == 0) m_lastFound = m_marginRows.find(*row);
    }
    if (row) NoteLookedUp(*row);
    return row;
}

// Drops every shortcut into the row set at once and must be called when rows may have left it. The
// follower links inside the rows aren't touched here; IndexRowsAnew resets those of rows that
// stay.
void CVantrel_StorageController::ForgetLookups(bool keepSlots) {
    m_lastFound = m_marginRows.end();
    m_lookupsOffLastFound = 0;
    m_lastLookedUp = nullptr;
    m_rowIndex.Clear(keepSlots);
    m_rowsNotIndexed = 0;
}

// Rebuilds the index from the whole set and cuts the follower links, which might lead to rows that
// are gone. One row that can't be added makes the index unusable until ClearMarginRows resets the
// flag; lookups then search the set directly.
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

// The rows waiting for the index are the last m_rowsNotIndexed rows of the set, so walking back
// from the end reaches them. A row just inserted among them isn't counted and is passed in as
// skip: with P and Q waiting and X placed between them, the walk adds Q, passes X and adds P, and
// the caller adds X.
void CVantrel_StorageController::IndexLastRows(const CVantrel_MarginRow* skip) {
    if (!m_rowsNotIndexed) return;
    // The extra place is for the skipped row, which the caller adds right after.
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

// Finds a row without creating it or adding its codes to the code tables. A null tag counts as an
// empty one; a null or empty firm, or a null client, finds nothing.
CVantrel_MarginRow* CVantrel_StorageController::FindItem(const char* firmCode, const char* clientCode, const char* tag,
                                                         int kind) {
    if (!firmCode || !*firmCode || !clientCode) return nullptr;
    if (RowIndexReady()) {
        const int firm = FindFirmCode(firmCode);
        const int tagIndex = FindTag(tag ? tag : "");
        // This must come before the casts: an index of -1 would become 65535 as a uint16_t and be
        // taken for a real one.
        if (firm < 0 || tagIndex < 0) return nullptr;
        return FindIndexed(static_cast<uint16_t>(firm), PADDED_CLIENT_CODE(clientCode), static_cast<uint16_t>(tagIndex),
                           kind);
    }
    FIRM_CLIENT_TAG_KIND& key = LookupKey();
    if (!MakeLookupKey(firmCode, clientCode, tag, kind, &key)) return nullptr;
    auto it = m_marginRows.find(key);
    return it == m_marginRows.end() ? nullptr : &Mutable(*it);
}

// True means no stored row can have this key; false means only that a search is needed. If the
// last row has kind 2 and client "C5", a key with kind 3, or with kind 2 and "C7", is beyond it,
// while kind 2 and "C5" is not.
bool CVantrel_StorageController::BeyondLastRow(const MarginRowIndex::Key& key) const {
    if (m_marginRows.empty()) return true;
    // The rows' order: the kind, then the client code; a key the last row is equal to in both goes on
    // to the index, which tells firms and tags apart.
    const CVantrel_MarginRow& last = *m_marginRows.rbegin();
    if (key.kind != last.GetKind()) return key.kind > last.GetKind();
    return strcmp(key.client, last.GetClientCode()) > 0;
}

// Gives the place right after the last found row, used both as the next candidate of a lookup and
// as the hint for an insert. In an empty set m_lastFound is the end and the first test answers, so
// std::prev isn't applied there.
MARGIN_ROW_SET::iterator CVantrel_StorageController::AfterLastFound() {
    // The last row's successor is the end, known at once: stepping there climbs the whole tree, and a
    // pass that creates its rows in key order stands on the last row at every row.
    if (m_lastFound == m_marginRows.end() || m_lastFound == std::prev(m_marginRows.end())) return m_marginRows.end();
    return std::next(m_lastFound);
}

CVantrel_MarginRow* CVantrel_StorageController::FindNearLastFound(const MarginRowIndex::Key& key) {
    if (m_lastFound == m_marginRows.end()) return nullptr;
    // The successor comes first because a pass in key order moves forward; the row itself serves a
    // repeated key. Both iterators are taken before the loop, so moving m_lastFound inside it
    // doesn't disturb them.
    for (auto it : {AfterLastFound(), m_lastFound}) {
        if (it != m_marginRows.end() && MarginRowIndex::Matches(*it, key)) {
            m_lastFound = it;
            m_lookupsOffLastFound = 0;
            return &Mutable(*it);
        }
    }
    return nullptr;
}

// The rows go first, since their nodes and blocks count as unused only afterwards, and the
// shortcuts are dropped before any further lookup. The clients stay in m_clients, which holds its
// own copies.
void CVantrel_StorageController::ClearMarginRows(bool keepMemory) {
    m_marginRows.clear();
    if (!keepMemory) {
        if (g_rowNodes) g_rowNodes->ReleaseUnused();
        CVantrel_MarginRow::ReleaseUnusedBlockMemory();
    }
    // The rows come back with the next pass, unless the module goes.
    ForgetLookups(keepMemory);
    // The row that could not be indexed is gone with the others, so the index may be tried again.
    m_rowIndexUnusable = false;
}

// The request argument is used only when the row is created here; a row that was found keeps the
// one it has. FindOrCreatePassRow differs in setting it every time.
CVantrel_MarginRow* CVantrel_StorageController::FindOrCreateMarginRow(const char* firmCode, const char* clientCode,
                                                                      const char* tag, int kind, int requestArg,
                                                                      bool create) {
    if (!firmCode || !*firmCode || !clientCode) return nullptr;
    if (CVantrel_MarginRow* row = FindItem(firmCode, clientCode, tag, kind)) return row;
    return create ? CreateMarginRow(firmCode, clientCode, tag, kind, requestArg) : nullptr;
}

// Uses the firm and tag indexes kept in the pass notes, which saves looking both codes up for
// every row. The notes must therefore describe this same firm and tag when it is called. Apart
// from a null or empty firm it always gives a row.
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
    // With the index ready but the firm or tag unknown to the code tables, no search was made: no
    // stored row can carry such a code, so creating is the right next step.
    if (!row) row = CreateMarginRow(firm, clientCode.text, tag, kind, requestArg);
    // A new row put its firm and tag into the code tables.
    if (notes.firmIndex < 0 && row->HasFirm()) notes.firmIndex = row->GetFirmIndex();
    if (notes.tagIndex < 0 && row->HasTag()) notes.tagIndex = row->GetTagIndex();
    // For a row that was found, this is what renews its argument for the current pass.
    row->SetRequestArg(requestArg, m_passGeneration);
    return row;
}

// Inserts the row and keeps the index, the shortcuts and the client list in step with the set. If
// the key is already stored, emplace_hint returns the existing row and the index is left as it is.
CVantrel_MarginRow* CVantrel_StorageController::CreateMarginRow(const char* firmCode, const char* clientCode,
                                                                const char* tag, int kind, int requestArg) {
    // A pass in key order creates each row right after the one it found or created last: placed there
    // when it belongs there, with a compare or two instead of a search of the whole set.
    const size_t count = m_marginRows.size();
    const auto hint = AfterLastFound();
    const auto placed = m_marginRows.emplace_hint(hint, firmCode, clientCode, tag ? tag : "", kind, requestArg);
    // emplace_hint returns just an iterator, so a changed size is how a new row is told from an
    // existing one.
    const bool created = m_marginRows.size() != count;
    const CVantrel_MarginRow& row = *placed;
    m_lastFound = placed;
    // Holds while every row is either indexed or waiting: 10 indexed, 3 waiting and this new one
    // must make 14. If the sum is off, the set was changed behind the index, and adding one row
    // would not mend it.
    if (created && m_rowIndex.Size() + m_rowsNotIndexed + 1 == m_marginRows.size()) {
        if (!MarginRowIndex::Indexable(&row)) {
            m_rowIndexUnusable = true;
            ForgetLookups(false);
        } else {
            // The last row is known at once; stepping past it would climb the whole tree.
            if (placed == std::prev(m_marginRows.end())) {
                // A row at the very end keeps the waiting rows together as the last ones of the
                // set, which IndexLastRows depends on.
                ++m_rowsNotIndexed;
            } else {
                // A row placed elsewhere would break that run, so the waiting rows are indexed
                // first and this one straight after them.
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

// Adds the client unless it is known, comparing it with at most two neighbours before the set has
// to be searched. With A noted last and C after it, a new B matches neither and goes in right
// before C. Inserting leaves m_lastClient valid, as set iterators survive it.
void CVantrel_StorageController::NoteClient(const FIRM_CLIENT& client) {
    // Clients come in key order too: each is the one noted last (a client of several rows), the one
    // after it (a known client reported again) or belongs between them (a new client).
    const auto end = m_clients.end();
    if (m_lastClient != end && SameClient(*m_lastClient, client)) return;
    // The end serves as the hint when nothing was noted yet or the last noted client is the final
    // one; a hint that is wrong costs a search but not the order.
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
    // NoteFirm writes to these maps only when a text differs from the notes, so notes from an
    // earlier pass must not outlive this clearing, or a firm would be missing from the maps.
    m_firmCurrencyMap.clear();
    m_firmTagsMap.clear();
    // The generation marks which pass a row's data belongs to. False is returned when the counter
    // came round to zero and the marks of all rows were cleared.
    if (++m_passGeneration != 0) return true;
    // Came round: no row may carry the mark of a pass before, and the pass before (1) reported none.
    for (const CVantrel_MarginRow& row : m_marginRows) Mutable(row).ClearPassMarks();
    m_passGeneration = 2;
    return false;
}

// Does work only for what changed since the last call, as successive records often share these
// texts. A firm keeps the currency noted last but collects all its tags: F1 noted with T1 and then
// T2 has both. An index of -1 stays in the notes until FindOrCreatePassRow fills it in from a row.
void CVantrel_StorageController::NoteFirm(const char* firm, const char* currency, const char* tag) {
    PASS_NOTES& notes = m_passNotes;
    notes.recordNoted = false;
    const bool newFirm = notes.firm.empty() || !SameText(notes.firm, firm);
    if (newFirm) {
        notes.firm = firm;
        notes.firmIndex = FindFirmCode(firm);
    }
    // A new firm needs its own entry even when its currency is the same as that of the firm
    // before; the tag below is treated likewise.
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

// Also keeps the record's raw firm, currency and tag fields. The flag is set last, because
// NoteFirm clears it and it must stand for the bytes just copied. The sizes come from the notes,
// so those fields must not be longer than the record's.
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

// Returns a copy, which stays good when the next StartPass empties the map. A firm not noted since
// then has no tags.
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

// ----- position-family orders ---------------------------------------------------------------------------

namespace {

// Numbers grow by two for each pair, so appending keeps the list sorted for the binary search in
// HasPair: 10 gives (10, 11), the next (12, 13). Adding at the end of a deque doesn't move its
// elements, so pointers returned earlier stay valid.
const ORDER_PAIR_KEY* RecordPair(std::deque<ORDER_PAIR_KEY>& pairs, int32_t first) {
    pairs.emplace_back(first, first + 1);
    return &pairs.back();
}

bool HasPair(const std::deque<ORDER_PAIR_KEY>& pairs, int first, int followUp) {
    return std::binary_search(pairs.begin(), pairs.end(), ORDER_PAIR_KEY(first, followUp));
}

}  // namespace

// Stores copies of both orders under n and n + 1 and links them: the first gets n + 1 as its next
// number, the follow-up gets n as its partner. The counter moves on before the inserts, so a
// failed call doesn't give its numbers to the next one.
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

// An order that is stored but not valid counts as not found.
CVantrel_MoveOrder* CVantrel_StorageController::FindById(int number) {
    auto it = m_moveOrders.find(number);
    return it != m_moveOrders.end() && it->second.IsValid() ? &it->second : nullptr;
}

// The numbers must be those of one pair in its order; (11, 12) is refused when the pairs are (10,
// 11) and (12, 13). The pair stays listed after its orders are erased, so a repeated call returns
// true and erases nothing.
bool CVantrel_StorageController::DeleteMoveOrderPair(int first, int followUp) {
    if (!HasPair(m_moveOrderPairs, first, followUp)) return false;
    m_moveOrders.erase(first);
    m_moveOrders.erase(followUp);
    return true;
}

// A null reference matches any order, while a null client code matches only orders with an empty
// one. The numbers found are added to the caller's set, which isn't emptied first.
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

// Filters as CountPreparedMoveOrders does, but for the sent state, and stops at the first match.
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
    // Unlike the move orders, these are kept by pointer, and the map owns them once stored. Either
    // one may be null: it still takes its number, and FindMarginOrder reports it as not found.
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
        // One order of the pair may already be gone, since RemovePreparedMarginOrders removes
        // orders singly; the other must still be deleted.
        if (it == m_marginOrders.end()) continue;
        delete it->second;
        m_marginOrders.erase(it);
    }
    return true;
}

// Each order is judged by its own state, so one of a pair can go while its partner stays. Null
// entries are left in place.
void CVantrel_StorageController::RemovePreparedMarginOrders() {
    for (auto it = m_marginOrders.begin(); it != m_marginOrders.end();) {
        if (it->second && it->second->GetState() == kMoveOrderPrepared) {
            delete it->second;
            // erase returns the next entry, so the loop must not step forward again after it.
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
    // If request 7 is linked to margin order 4, this returns null even when a move order 4 exists.
    // A link to an order since deleted also gives null, through FindById.
    auto it = m_requestOrders.find(requestId);
    return it == m_requestOrders.end() || it->second.margin ? nullptr : FindById(it->second.number);
}

CVantrel_MoveOrder* CVantrel_StorageController::FindMarginOrderByRequest(int requestId) {
    auto it = m_requestOrders.find(requestId);
    return it == m_requestOrders.end() || !it->second.margin ? nullptr : FindMarginOrder(it->second.number);
}

// Links a deal to an order, replacing an earlier link for the same number and class code. The
// second lookup is there because operator[] yields only the value, while the caller gets the key
// with it.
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

// At the limit the row with the lowest key, so the lowest order number, is dropped to make room,
// whatever the order of arrival.
void CVantrel_StorageController::AddEarlyDeal(int64_t orderNumber, const char* classCode,
                                              const HOST_NEG_DEAL_ORDER_ROW& row) {
    if (m_earlyDeals.size() >= kMaxEarlyDeals) m_earlyDeals.erase(m_earlyDeals.begin());
    m_earlyDeals[DEAL_KEY(orderNumber, classCode)] = row;
}

// The pointer leads into the map and is good until that row is removed or dropped by AddEarlyDeal.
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
    // A failed load is logged and not reported to the caller.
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

// Both codes are cut to their fields' length before the search, and the date is part of the key: a
// record of an earlier date isn't taken in its place.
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

// Searches with an empty second code, which sorts before any other, so lower_bound lands on the
// first pair of this first code: ("AB", "") leads to ("AB", "CD"). The result is compared with the
// key's copy, as that is cut to the field's length like the search itself.
bool CVantrel_StorageController::HasCodePairRecord(const char* code) const {
    if (!code) return false;
    HOST_CODE_DATE key = {};
    StorageControllerCopyCode(key.firstCode, code);
    auto it = m_codePairRecords.lower_bound(key);
    return it != m_codePairRecords.end() && strcmp(it->firstCode, key.firstCode) == 0;
}

// The rows come in the set's order and still belong to the set, so the pointers are good until
// rows are cleared. Nothing that is part of a row's key may be changed through them, or the set's
// order would break.
std::vector<CVantrel_MarginRow*> CVantrel_StorageController::StoredRows() {
    std::vector<CVantrel_MarginRow*> rows;
    rows.reserve(m_marginRows.size());
    for (const CVantrel_MarginRow& row : m_marginRows) rows.push_back(&Mutable(row));
    return rows;
}

// A null firm, or one not noted since the last StartPass, gives an empty text.
std::string CVantrel_StorageController::FirmCurrency(const char* firm) const {
    if (!firm) return std::string();
    auto it = m_firmCurrencyMap.find(firm);
    return it == m_firmCurrencyMap.end() ? std::string() : it->second;
}

// The containers differ in type, and the move orders hold objects where the margin orders hold
// pointers, so the caller must cast the result to the type that belongs to the same table type.
void* CVantrel_StorageController::GetTableSource(int tableType) {
    switch (tableType) {
        case kTablePositionOrders: return &m_moveOrders;
        case kTableStatusChanges: return &m_journal.GetStatusChanges();
        case kTableMarginOrders: return &m_marginOrders;
        case kTableMarginBalances: return &m_balances;
        default: return nullptr;
    }
}

// The journal is written first, while its status changes are still there. Orders, balances and
// clients are left alone.
void CVantrel_StorageController::SaveAndClear() {
    m_journal.WriteAtShutDown();
    ClearMarginRows(false);
    m_journal.ClearStatusChanges();
    m_datedHostRecords.clear();
    m_codePairRecords.clear();
}

// ----- the lookups over the store a caller hands in ---------------------------------------------------------

CVantrel_MarginRow* FindMarginRow(CVantrel_StoredRows* stored, const char* firmCode, const char* clientCode,
                                  const char* tag, int kind) {
    // In these functions a null store answers like an empty one, so callers needn't check for it.
    return stored ? stored->FindStoredRow(firmCode, clientCode, tag, kind) : nullptr;
}

CVantrel_MarginRow* FindClientMarginRow(CVantrel_StoredRows* stored, const FIRM_CLIENT_TAG& key) {
    return stored ? stored->FindClientRow(key) : nullptr;
}

MARGIN_ROW_SET* GetMarginRows(CVantrel_StorageController* storage) {
    return storage ? &storage->GetMarginRows() : nullptr;
}

const std::set<FIRM_CLIENT>& GetStoredClients(const CVantrel_StorageController* storage) {
    // Static because a reference to it is returned and has to outlive the call.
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

// A code is known when at least one code pair has it as its first code.
bool IsKnownDataCode(const CVantrel_StorageController* storage, const char* code) {
    return storage && storage->HasCodePairRecord(code);
}

std::string GetFirmCurrency(const CVantrel_StoredRows* stored, const char* firm) {
    return stored ? stored->FirmCurrency(firm) : std::string();
}

// Gives 1.0 when there is nothing to convert: no code, no cross-rate currency, no store, or a code
// that is the base currency already. With "USD" as an accepted cross-rate currency, "USD" gives
// 1.0 and "EUR" asks for the rate of "EUR" to "USD".
double GetCrossRateToBase(CVantrel_StorageController* storage, const char* crossRateCurrency, const char* code) {
    if (!code || !*code) return 1.0;
    if (!crossRateCurrency || !*crossRateCurrency || !storage) return 1.0;
    if (SameCurrencyCode(code, storage->GetBaseCurrency(crossRateCurrency))) return 1.0;
    return CFrontClient::GetCrossRate(code, crossRateCurrency);
}

// ----- the base currency -------------------------------------------------------------------------------

namespace {
// Kind flag of the class whose securities are the cross-rate currencies.
constexpr int kCurrencyClassFlag = 0x2000;
}  // namespace

// Returns the given currency if it is a security of the currency class, otherwise "SUR". The
// result points to a member buffer that the next call overwrites, so a caller that needs it longer
// must copy it, and that buffer must not be passed in as the argument.
const char* CVantrel_StorageController::GetBaseCurrency(const char* crossRateCurrency) {
    const char* setting = crossRateCurrency;
    // The default is written first, so each early return below already has a valid answer to give.
    strcpy(m_baseCurrency, "SUR");
    if (!setting || !*setting) return m_baseCurrency;
    const int classIndex = FindClassByFlags(kCurrencyClassFlag);
    CLASS_INFO cls;
    if (classIndex < 0 || !cls.Load(classIndex, false)) return m_baseCurrency;
    char classCode[kCodeSize] = {};
    // One byte less than the buffer is copied over zeros, so the class code ends in a zero even if
    // it fills its whole field.
    memcpy(classCode, cls.code, sizeof classCode - 1);
    if (CFrontClient::GetSecIndex(classCode, setting) < 0) return m_baseCurrency;
    strncpy(m_baseCurrency, setting, sizeof m_baseCurrency - 1);
    m_baseCurrency[sizeof m_baseCurrency - 1] = '\0';
    return m_baseCurrency;
}
