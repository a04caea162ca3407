// The module's in-memory store: what must outlive a single host event. One object, owned by the
// module, which hands it to those above the store that need it (the rollover ports, the closing ports and
// through them each closing run's record, the tables, the calculator, the settings pages, the margin-call
// senders); a test hands in a store of its own. The store never calls windows: whoever adds a status
// change or an order tells the table registry.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/margin_row_index.h"
#include "store/move_order.h"
#include "store/journal_log.h"
#include "store/status_change.h"
#include "framework/host/data_objects.h"
#include "framework/host/host_api.h"
#include "framework/host/text_utils.h"
#include "framework/support/block_pool.h"
#include "records/client_keys.h"
#include "model/margin_row.h"
#include "model/stored_rows.h"

// Margin rows in the order of their keys (kind, client, firm, tag); a key alone finds a row.
struct MarginRowLess {
    using is_transparent = void;
    bool operator()(const FIRM_CLIENT_TAG_KIND& a, const FIRM_CLIENT_TAG_KIND& b) const { return a < b; }
};

// The pool of the margin row sets' nodes, made for the first node size asked; null for another size.
BLOCK_POOL* MarginRowNodePool(size_t nodeSize, size_t alignment);

// The set's rows come from a pool of their own: a pass that creates a row for each of thousands of
// clients lays them one after the other, as it reports them, without a call of the heap for each.
template <class T>
struct MARGIN_ROW_ALLOCATOR {
    using value_type = T;

    MARGIN_ROW_ALLOCATOR() = default;
    template <class U>
    MARGIN_ROW_ALLOCATOR(const MARGIN_ROW_ALLOCATOR<U>&) {}

    T* allocate(size_t n) {
        BLOCK_POOL* pool = n == 1 ? MarginRowNodePool(sizeof(T), alignof(T)) : nullptr;
        return pool ? static_cast<T*>(pool->Allocate()) : std::allocator<T>().allocate(n);
    }
    void deallocate(T* block, size_t n) {
        BLOCK_POOL* pool = n == 1 ? MarginRowNodePool(sizeof(T), alignof(T)) : nullptr;
        if (pool) pool->Free(block);
        else std::allocator<T>().deallocate(block, n);
    }
    bool operator==(const MARGIN_ROW_ALLOCATOR&) const { return true; }
    bool operator!=(const MARGIN_ROW_ALLOCATOR&) const { return false; }
};

using MARGIN_ROW_SET = std::set<CVantrel_MarginRow, MarginRowLess, MARGIN_ROW_ALLOCATOR<CVantrel_MarginRow>>;

// A host order row's key: the host's order number, then the class code byte by byte.
struct DEAL_KEY {
    int64_t orderNumber = 0;
    char classCode[13] = {};

    DEAL_KEY() = default;
    DEAL_KEY(int64_t number, const char* code);
    bool operator<(const DEAL_KEY& other) const;
};

using ORDER_PAIR_KEY = std::pair<int32_t, int32_t>;

// Where a request id or a host order leads: an own number and the family it belongs to.
struct ORDER_LINK {
    int32_t number = -1;
    bool margin = false;
};

// The longest journal the module reads back: the most a data object holds, and so the most it writes.
// A larger file is not a journal. Its log is read at any size.
constexpr int64_t kMaxJournalBytes = INT32_MAX;
// The size past which a pass's append starts folding the log into the journal.
constexpr uint64_t kJournalFoldBytes = 16 * 1024 * 1024;
// Early order rows kept at most; the one with the smallest key goes first.
constexpr size_t kMaxEarlyDeals = 10001;

class CVantrel_StorageController : public CVantrel_StoredRows {
public:
    CVantrel_StorageController() = default;
    CVantrel_StorageController(const CVantrel_StorageController&) = delete;
    CVantrel_StorageController& operator=(const CVantrel_StorageController&) = delete;
    virtual ~CVantrel_StorageController();

    // ----- margin rows and clients
    // Null for an empty firm, a null client code or a key that is not stored.
    CVantrel_MarginRow* FindItem(const char* firmCode, const char* clientCode, const char* tag, int kind);
    // The stored row, else with `create` a new row (whose client key joins the clients set); null for an
    // empty firm or a null client code, or without `create`.
    CVantrel_MarginRow* FindOrCreateMarginRow(const char* firmCode, const char* clientCode, const char* tag, int kind,
                                              int requestArg, bool create);
    // Inserts a copy; an equal key already there is kept.
    void AddClient(const FIRM_CLIENT& client) { m_clients.insert(client); }
    const std::set<FIRM_CLIENT>& GetClients() const { return m_clients; }
    // Rows never move while stored; their keys must not be changed through the set.
    MARGIN_ROW_SET& GetMarginRows() { return m_marginRows; }
    static CVantrel_MarginRow& Mutable(const CVantrel_MarginRow& row) { return const_cast<CVantrel_MarginRow&>(row); }
    // The rows go. Their memory stays for the rows that come back with the next pass (a reconnection
    // clears them), unless `keepMemory` is false and no other row holds it.
    void ClearMarginRows(bool keepMemory = true);
    void ResetLinkedCodes();
    void ClearNotifiedSnapshots(int kind);

    // ----- what the model's calculations read of the store
    CVantrel_MarginRow* FindStoredRow(const char* firm, const char* client, const char* tag, int kind) override {
        return FindItem(firm, client, tag ? tag : "", kind);
    }
    // Rows never move inside the set; the model's calculations only read them.
    std::vector<CVantrel_MarginRow*> StoredRows() override;
    std::string FirmCurrency(const char* firm) const override;

    // ----- the marginal-calculation pass: its generation, the firms it reports and what it noted of the
    // firm it reports now, which the pass starts and ends here.
    // A pass starts: what the pass before noted and its firms are forgotten, and the generation moves
    // on, so that every request argument set before lapses without a walk over the rows. False when the
    // generation came round to its first value again: every row's marks were cleared then, and no row
    // counts as reported by the pass before.
    bool StartPass();
    // A pass ends, or the one in progress goes: what it noted of the firm it reported last is
    // forgotten, and the next row notes its firm afresh. The firms stay for their readers.
    void EndPass() { m_passNotes = PASS_NOTES(); }
    // The generation of the current pass (outside a pass, of the last one); never 0. The pass marks the
    // rows it reports with it (`CVantrel_MarginRowBasic::SetPassMark`), and the request arguments carry it.
    uint16_t PassGeneration() const { return m_passGeneration; }
    // The row's request argument in the current pass.
    int RequestArgOf(const CVantrel_MarginRow& row) const { return row.GetRequestArg(m_passGeneration); }
    // A reported row's firm joins the pass's firms, with its portfolio currency and the row's tag. A
    // pass reports one firm's rows after another, mostly with one currency and tag: each is compared
    // once with the row before's, and the firms and the code tables are only looked into when one
    // differs.
    void NotePassFirm(const char* firm, const char* currency, const char* tag) {
        if (!IsNotedFirm(firm, currency, tag)) NoteFirm(firm, currency, tag);
    }
    // The same for the host's record of the row, whose texts are given: its fields are compared whole,
    // a few words each, with those of the record before, and the texts only when some byte differs.
    void NotePassFirm(const HOST_CLIENT_RECORD& record, const char* firm, const char* currency, const char* tag) {
        if (!IsNotedRecord(record)) NoteRecord(record, firm, currency, tag);
    }
    // The reported row, of the firm and tag noted last, created when missing, with its request argument
    // for the pass; null for an empty firm. A pass's rows are found by the noted firm's and tag's
    // indexes in the code tables (-1 for a code in none, which no stored row can have) and the padded
    // client code, without their firm and tag looked up again, nor their codes compared character by
    // character.
    CVantrel_MarginRow* FindOrCreatePassRow(const char* firm, const PADDED_CLIENT_CODE& clientCode, const char* tag,
                                            int kind, int requestArg);
    // True when the row's firm (tag) is the one noted last, whose text the report gave.
    bool HasNotedFirm(const CVantrel_MarginRow& row) const { return row.GetFirmIndex() == m_passNotes.firmIndex; }
    bool HasNotedTag(const CVantrel_MarginRow& row) const { return row.GetTagIndex() == m_passNotes.tagIndex; }
    // The firms of the last pass: each firm's portfolio currency and the tags its rows came with.
    const std::map<std::string, std::string>& GetFirmCurrencyMap() const { return m_firmCurrencyMap; }
    const std::map<std::string, std::set<std::string>>& GetFirmTagsMap() const { return m_firmTagsMap; }
    // The tags of the firm's rows in the last pass, in their order; none for a firm it did not report.
    std::vector<std::string> GetFirmTags(const char* firm) const;
    // The base currency the cross rates lead to: the host's "currency-for-cross-rate" when it is a
    // security of the currency class, else "SUR"; the text is the store's, valid until the next call.
    const char* GetBaseCurrency();

    // ----- status changes and their journal "Vantrel.dat"
    CVantrel_StatusChange* AddStatusChange(const CVantrel_MarginRow& row, int view, int previousLevel,
                                           double previousValue);
    STATUS_CHANGE_LIST& GetStatusChanges() { return m_statusChanges; }
    void ClearStatusChanges() { m_statusChanges.clear(); }
    // Appends the journal's entries, numbered after those given already. False when the file is
    // missing, unreadable or damaged; the entries read before the damage stay. A file another program
    // holds is tried again a few times. A journal that was there but not read whole is kept under a
    // dated name beside it, and the user told where and how many entries were read. Its log is read at
    // any size; a log that extends another journal file is left out only when the journal holds its
    // entries, else kept under a dated name and said. A fold in progress ends first.
    bool LoadStatusChanges();
    // Writes the whole list. The previous journal is replaced only by a file written whole, and never
    // while it is a journal that was not read whole and could not be kept: the list then goes to a
    // dated file beside it, and so do the later writes of the session. False when it could not be
    // written; the user is told once until a write succeeds again. The journal's log of appends goes
    // once the list is in the journal: what it held is in the file now. A fold in progress ends first.
    bool SaveStatusChanges() { return WriteJournalWhole(false); }
    // Once the journal was read (a write before would replace entries not read back yet), the entries
    // the journal does not hold yet are appended to its log, in one write and one flush, so that the
    // terminal dying, or the machine losing power, loses at most the pass in progress. Each
    // marginal-calculation pass calls it; a pass that changed nothing writes nothing. When the log
    // cannot take them the whole list is written instead. A log that passed its bound is folded into
    // the journal on a thread of its own (the entries turned into the terminal's fields here, the
    // files written there), so that it stays small however long the day; a fold that could not be
    // written is said once, until one succeeds.
    bool SaveChangedStatusChanges();
    // Waits for a fold of the log into the journal to end, and says it when it failed.
    void WaitForJournalFold() { CollectJournalFold(true); }
    // The dated file that keeps a journal not read whole; empty when none was made.
    const std::string& GetKeptJournalPath() const { return m_keptJournal; }
    // "Vantrel.dat" in the folder of the host's executable; empty when the path cannot be had.
    static std::string GetJournalPath();

    // ----- position-family orders
    // The stored pair's numbers, or null when a number was taken already.
    const ORDER_PAIR_KEY* AddMoveOrderPair(const MOVE_ORDER_PAIR& pair);
    // A stored, valid order; else null.
    CVantrel_MoveOrder* FindById(int number);
    // False when the pair is unknown; the pair's record stays.
    bool DeleteMoveOrderPair(int first, int followUp);
    // Valid first orders of pairs, prepared, of the security and client (and reference when given);
    // their numbers go into the set when one is given.
    int CountPreparedMoveOrders(int secIndex, const char* clientCode, const char* reference,
                                std::set<int>* numbers) const;
    // Leading orders of the client on the security (and reference, when given) sent and not yet
    // answered: the host has no row of them yet.
    bool HasSentUnansweredMoveOrder(int secIndex, const char* clientCode, const char* reference) const;
    std::map<int32_t, CVantrel_MoveOrder>& GetMoveOrders() { return m_moveOrders; }

    // ----- margin-family orders (the store owns the objects)
    const ORDER_PAIR_KEY* AddMarginOrderPair(std::pair<CVantrel_MoveOrder*, CVantrel_MoveOrder*> pair);
    CVantrel_MoveOrder* FindMarginOrder(int number);
    bool DeleteMarginOrderPair(int first, int followUp);
    void RemovePreparedMarginOrders();
    std::map<int32_t, CVantrel_MoveOrder*>& GetMarginOrders() { return m_marginOrders; }

    // ----- replies and order rows
    void SetRequestOrder(int requestId, int number, bool marginFamily = false) {
        m_requestOrders[requestId] = ORDER_LINK{number, marginFamily};
    }
    CVantrel_MoveOrder* FindMoveOrderByRequest(int requestId);
    CVantrel_MoveOrder* FindMarginOrderByRequest(int requestId);
    std::pair<const DEAL_KEY, ORDER_LINK>* SetDealOrder(int64_t orderNumber, const char* classCode, int number,
                                                        bool marginFamily = false);
    CVantrel_MoveOrder* FindMoveOrderByDeal(int64_t orderNumber, const char* classCode);
    CVantrel_MoveOrder* FindMarginOrderByDeal(int64_t orderNumber, const char* classCode);
    void AddEarlyDeal(int64_t orderNumber, const char* classCode, const HOST_NEG_DEAL_ORDER_ROW& row);
    const HOST_NEG_DEAL_ORDER_ROW* FindEarlyDeal(int64_t orderNumber, const char* classCode) const;
    void RemoveEarlyDeal(int64_t orderNumber, const char* classCode);
    size_t CountEarlyDeals() const { return m_earlyDeals.size(); }

    // ----- margin-rollover balance rows (the store owns them)
    void AddMarginRolloverBalance(MARGINAL_ROLLOVER_BALANCE* row) { m_balances.push_back(row); }
    void ClearMarginRolloverBalances();
    std::vector<MARGINAL_ROLLOVER_BALANCE*>& GetMarginRolloverBalances() { return m_balances; }

    // ----- the host's reference records of data sets 881 and 876: each record read replaces the stored
    // one with its key. A broken data set keeps what was read before the broken field.
    void LoadDatedHostRecords(const void* hostData, int listFlag);
    void LoadCodePairRecords(const void* hostData);
    // Null for a null code or a key that is not stored.
    const HOST_DATED_VALUE* FindDatedHostRecord(const char* firstCode, const char* currencyCode, int date) const;
    const HOST_CODE_DATE* FindCodePairRecord(const char* firstCode, const char* secondCode) const;
    // True when some record's first code is exactly the code.
    bool HasCodePairRecord(const char* code) const;
    void ClearDatedHostRecords() { m_datedHostRecords.clear(); }
    void ClearCodePairRecords() { m_codePairRecords.clear(); }

    // The collection a table window of that type shows; null for any other type.
    void* GetTableSource(int tableType);

    // Shut-down: writes the journal, then empties what only lives for a session; clients, orders and
    // balance rows stay until destruction. A journal it cannot write is said whatever was said before,
    // with what of the session is then on no disk.
    void SaveAndClear();

private:
    // What the pass noted of the firm it reports: the firm whose currency and tag it noted last (empty:
    // none since the pass started or ended), with that currency and tag; the firm's and the tag's
    // indexes in the code tables (-1: in none yet); and the fields of the host's record that gave them,
    // to the byte (their texts' parts, without the terminating byte): a record with the same fields has
    // the same texts. The fields are valid while `recordNoted`.
    struct PASS_NOTES {
        std::string firm;
        std::string currency;
        std::string tag;
        int firmIndex = -1;
        int tagIndex = -1;
        char recordFirm[kCodeSize - 1] = {};
        char recordCurrency[kCurrencySize - 1] = {};
        char recordTag[kCurrencySize - 1] = {};
        bool recordNoted = false;
    };
    bool IsNotedFirm(const char* firm, const char* currency, const char* tag) const {
        return !m_passNotes.firm.empty() && SameText(m_passNotes.firm, firm) &&
               SameText(m_passNotes.currency, currency) && SameText(m_passNotes.tag, tag);
    }
    void NoteFirm(const char* firm, const char* currency, const char* tag);
    bool IsNotedRecord(const HOST_CLIENT_RECORD& record) const {
        static_assert(sizeof m_passNotes.recordFirm == sizeof record.firmCode - 1 &&
                          sizeof m_passNotes.recordCurrency == sizeof record.currency - 1 &&
                          sizeof m_passNotes.recordTag == sizeof record.tag - 1,
                      "the noted fields are the record's texts");
        return m_passNotes.recordNoted &&
               memcmp(record.firmCode, m_passNotes.recordFirm, sizeof m_passNotes.recordFirm) == 0 &&
               memcmp(record.currency, m_passNotes.recordCurrency, sizeof m_passNotes.recordCurrency) == 0 &&
               memcmp(record.tag, m_passNotes.recordTag, sizeof m_passNotes.recordTag) == 0;
    }
    void NoteRecord(const HOST_CLIENT_RECORD& record, const char* firm, const char* currency, const char* tag);
    // Every lookup starts from nothing: no row found or looked up last, none waiting for the index, the
    // index empty (its table kept for as many rows as it held with `keepSlots`).
    void ForgetLookups(bool keepSlots);
    // True when every stored row is in the hashed index or among the last rows it takes when a lookup
    // first needs it (built anew when the set changed behind it); false while a row cannot be indexed,
    // and then lookups go through the ordered set.
    bool RowIndexReady() {
        return m_rowIndex.Size() + m_rowsNotIndexed == m_marginRows.size() || IndexRowsAnew();
    }
    bool IndexRowsAnew();
    // Indexes the rows created at the end of the set's order since the index last took a row, all but
    // `skip` (a row created elsewhere in the order).
    void IndexLastRows(const CVantrel_MarginRow* skip = nullptr);
    // The lookups declared inline below are defined in the store's own source, the only one that calls
    // them: a pass's row finds its follower without a call.
    // A stored row by its firm's and tag's indexes, while the index is ready; null when none has the key.
    inline CVantrel_MarginRow* FindIndexed(uint16_t firmIndex, const PADDED_CLIENT_CODE& clientCode, uint16_t tagIndex,
                                           int kind);
    // The same when the row is not the follower of the one looked up last.
    CVantrel_MarginRow* FindIndexedBySearch(uint16_t firmIndex, const PADDED_CLIENT_CODE& clientCode, uint16_t tagIndex,
                                            int kind);
    CVantrel_MarginRow* CreateMarginRow(const char* firmCode, const char* clientCode, const char* tag, int kind,
                                        int requestArg);
    // The row found last, or the one after it in key order, when it has the key: a pass that reports
    // its rows in key order finds each without a search. Null when neither has it.
    CVantrel_MarginRow* FindNearLastFound(const MarginRowIndex::Key& key);
    // The row after the one found last; the end when there is none.
    MARGIN_ROW_SET::iterator AfterLastFound();
    // True when the key comes after every stored row in their order, so that no row has it: a first
    // pass in key order creates each row there, and its lookup needs no probe of the index, whose
    // slots lie scattered over memory.
    bool BeyondLastRow(const MarginRowIndex::Key& key) const;
    // The row looked up after the last one the time before (its follower), or the last one again, when
    // it has the key; null otherwise. Only while the index is ready: a row the set lost behind the
    // store's back may be named by a follower until the index is built anew.
    inline CVantrel_MarginRow* FindFollower(uint16_t firmIndex, const PADDED_CLIENT_CODE& clientCode, uint16_t tagIndex,
                                            int kind);
    // Makes the row the last one looked up, the follower of the one before, and asks the memory for
    // the rows that followed it the time before.
    inline void NoteLookedUp(CVantrel_MarginRow& row);

    MARGIN_ROW_SET m_marginRows;
    MarginRowIndex m_rowIndex;
    bool m_rowIndexUnusable = false;
    // Rows created after every other row in the set's order and not yet in the index: a pass that
    // reports its rows in key order finds each near the last one found and never asks the index, whose
    // slots lie scattered over memory. They are the last rows of the set, and go into the index at
    // the first lookup that needs it or the first row created elsewhere in the order.
    size_t m_rowsNotIndexed = 0;
    // The row found or created last (end: none), and the lookups since it was last placed by a
    // search: a caller whose rows come in no order does not pay that search on every lookup.
    MARGIN_ROW_SET::iterator m_lastFound = m_marginRows.end();
    unsigned m_lookupsOffLastFound = 0;
    // The row looked up or created last while the index was ready; null: none.
    CVantrel_MarginRow* m_lastLookedUp = nullptr;
    // Every client the module came to know: from margin rows and from the donors of the settings.
    std::set<FIRM_CLIENT> m_clients;
    // The client a row noted last (end: none); clients are never removed.
    std::set<FIRM_CLIENT>::iterator m_lastClient = m_clients.end();
    void NoteClient(const FIRM_CLIENT& client);
    // Keeps a copy of a journal not read whole (true when made), telling the user where.
    void JournalNotReadWhole(const std::string& path, int entriesRead);
    bool ReadJournal();
    bool WriteJournalWhole(bool shutDown);
    // The journal (file and log) holds the list's first m_journalFileEntries entries.
    bool JournalHoldsListStart() const {
        return m_journalIsListStart && m_journalFileClearings == m_statusChanges.Clearings() &&
               m_journalFileEntries <= m_statusChanges.size();
    }
    // The journal now holds the whole list.
    void NoteListJournalled();
    // The log of appends of the journal just read: replayed when it extends the file read (`base`), or
    // from the fold that wrote the file read; a last record cut short cut off and said. A log that
    // extends another file is held in `m_foreignLog` until the file's entries are read. Its records,
    // and whether it empties the entries read from the file, come back through `replayed`.
    void ReadJournalLog(const std::string& path, const JOURNAL_IDENTITY& base, std::vector<JOURNAL_LOG_RECORD>* replayed,
                        bool* clears);
    // A log that could not be read whole is said, and left as it is for the next start.
    void JournalLogNotRead(const std::string& logPath, DWORD error);
    // A log that extends another journal file: removed when the entries read from `from` on hold every
    // entry it holds (a shut-down wrote the file and died before removing it), else kept under a dated
    // name and said.
    void SettleForeignJournalLog(const std::string& path, size_t from);
    // The log of a journal that was not read whole is kept aside under a dated name: it extends a file
    // this session cannot vouch for.
    void PutJournalLogAside(const std::string& path);
    // The log's entries after its last emptying appended to the list; the journal is then what the list
    // begins with when the list was empty before the journal was read.
    void ReplayJournalLog(const std::vector<JOURNAL_LOG_RECORD>& records, bool listWasEmpty);
    void AddJournalLogEntry(const JOURNAL_LOG_RECORD& record);
    // Appends what the journal does not hold to its log; false when the log could not take it all
    // (then cut back to where it stood).
    bool AppendStatusChanges(const std::string& path);
    // Appends the bytes at the log's end and flushes them; the log is cut back to where it stood when
    // they did not all reach the disk. 0, or the failed step's error. Under the log's lock.
    DWORD AppendToJournalLog(const std::string& logPath, const std::string& bytes);
    // The fold of the log into the journal: started by a pass whose append took the log past its
    // bound, run on its own thread, collected (its root freed, a failure said) by a later pass, or
    // waited for by whatever writes the journal whole or reads it.
    void StartJournalFold(const std::string& path);
    void CollectJournalFold(bool wait);
    static DWORD WINAPI JournalFoldThread(void* parameter);
    // The fold's writes; 0, or the failed step's error.
    DWORD FoldJournal();
    void CloseJournalLog();
    // A log this session could not read, or not keep a copy of before cutting it, is left as it is: the
    // session writes the journal whole and never removes the log.
    void LeaveJournalLog();
    bool KeepUnreadJournal(const std::string& path);

    // Brings the list's data object up to the list: the entries added since are appended to it, or it
    // is made anew after a clearing. False when the host did not take an entry; nothing is kept then.
    bool UpdateJournalObject();

    STATUS_CHANGE_LIST m_statusChanges;
    // The journal was there but not read whole, and no copy of it is kept yet.
    bool m_journalToKeep = false;
    int m_journalEntriesRead = 0;
    std::string m_keptJournal;
    // The dated file the session's list went to instead of a journal it could not keep.
    std::string m_journalBeside;
    // The list as the journal's data object, of its first entries since the clearing counted: a write
    // turns only the entries added since the last one into the host's fields, not a long list each time.
    DATA_BUFFER m_journalObject;
    size_t m_journalObjectEntries = 0;
    uint64_t m_journalObjectClearings = 0;
    // What the journal file holds: the list's first entries, since the clearing counted, as last
    // written or read whole into an empty list.
    size_t m_journalFileEntries = 0;
    uint64_t m_journalFileClearings = 0;
    bool m_journalRead = false;
    bool m_journalFailureShown = false;
    // The journal (file and log) holds the list's first m_journalFileEntries entries; false when it
    // holds entries the list does not begin with (read into a list that held entries already).
    bool m_journalIsListStart = true;
    // The journal file the log extends, known once the file was read whole or written whole by this
    // session; until then the whole list is written. The log's handle and the bytes it holds whole
    // (0: no log yet).
    bool m_journalLogBaseKnown = false;
    JOURNAL_IDENTITY m_journalLogBase;
    HANDLE m_journalLog = INVALID_HANDLE_VALUE;
    uint64_t m_journalLogBytes = 0;
    bool m_journalLogLeft = false;
    // A fold's thread and the log's handle, bytes and base share the log, under this lock.
    std::mutex m_journalLogLock;
    // A fold in progress: its thread, the journal's path, the new journal's bytes (freed here once the
    // thread ended), the log's records they hold, and what the thread ended with.
    HANDLE m_foldThread = nullptr;
    HMODULE m_foldModule = nullptr;
    std::string m_foldPath;
    DATA_BUFFER m_foldRoot;
    uint64_t m_foldRecords = 0;
    DWORD m_foldError = 0;
    // The log's bytes when the last fold ended (or failed): the next one starts a bound past them.
    uint64_t m_journalLogFoldedAt = 0;
    bool m_foldFailureShown = false;
    std::unique_ptr<JOURNAL_LOG_CONTENT> m_foreignLog;
    std::map<int32_t, CVantrel_MoveOrder> m_moveOrders;
    // Pair records stay when their orders are deleted. Numbers only grow, so appended records stay sorted.
    // A deque keeps a record where it was put and many records in one block: one heap block per record,
    // kept for the session among the order blocks that come and go, left the heap so full of holes that
    // storing the orders of a later run took seven times as long.
    std::deque<ORDER_PAIR_KEY> m_moveOrderPairs;
    std::map<int32_t, ORDER_LINK> m_requestOrders;
    std::map<DEAL_KEY, ORDER_LINK> m_dealOrders;
    std::map<DEAL_KEY, HOST_NEG_DEAL_ORDER_ROW> m_earlyDeals;
    std::map<int32_t, CVantrel_MoveOrder*> m_marginOrders;
    std::deque<ORDER_PAIR_KEY> m_marginOrderPairs;
    std::vector<MARGINAL_ROLLOVER_BALANCE*> m_balances;
    std::map<std::string, std::string> m_firmCurrencyMap;
    std::map<std::string, std::set<std::string>> m_firmTagsMap;
    PASS_NOTES m_passNotes;
    uint16_t m_passGeneration = 1;
    char m_baseCurrency[5] = "SUR";
    std::set<HOST_DATED_VALUE> m_datedHostRecords;
    std::set<HOST_CODE_DATE> m_codePairRecords;

    int32_t m_moveOrderCounter = 0;
    int32_t m_marginOrderCounter = 0;
};

// Table groups of the registry's broadcasts.
constexpr int kGroupRolloverOrders = 1;
constexpr int kGroupStatusChanges = 2;

// Window type ids of the tables the store feeds.
constexpr int kTablePositionOrders = 261213;
constexpr int kTableStatusChanges = 261215;
constexpr int kTableMarginRollover = 261216;
constexpr int kTableMarginOrders = 261217;
constexpr int kTableMarginBalances = 261218;

// What the other subsystems read of the store their caller hands them; without a store (null) they find
// nothing.
CVantrel_MarginRow* FindMarginRow(CVantrel_StoredRows* stored, const char* firmCode, const char* clientCode,
                                  const char* tag, int kind);
CVantrel_MarginRow* FindClientMarginRow(CVantrel_StoredRows* stored, const FIRM_CLIENT_TAG& key);
MARGIN_ROW_SET* GetMarginRows(CVantrel_StorageController* storage);
const std::set<FIRM_CLIENT>& GetStoredClients(const CVantrel_StorageController* storage);
int CountPreparedMoveOrders(const CVantrel_StorageController* storage, int secIndex, const char* clientCode,
                            const char* reference, std::set<int>* numbers);
bool HasSentUnansweredMoveOrder(const CVantrel_StorageController* storage, int secIndex, const char* clientCode,
                                const char* reference);
const HOST_DATED_VALUE* FindDatedHostRecord(const CVantrel_StorageController* storage, const char* firstCode,
                                            const char* currencyCode, int date);
const HOST_CODE_DATE* FindCodePairRecord(const CVantrel_StorageController* storage, const char* firstCode,
                                         const char* secondCode);
bool IsKnownDataCode(const CVantrel_StorageController* storage, const char* code);
// The firm's portfolio currency of the last pass; empty without a store or when none was reported.
std::string GetFirmCurrency(const CVantrel_StoredRows* stored, const char* firm);
// The factor of an amount in the currency into the cross-rate currency; 1 where no conversion applies,
// and without a store.
double GetCrossRateToBase(CVantrel_StorageController* storage, const char* code);

namespace storage_testing {
// Where the journal is read and written; empty: beside the host's executable.
void SetJournalPath(const std::string& path);
// How often a journal held by another program is tried at start-up, and what is done between tries
// (the default waits half a second).
void SetJournalOpenRetries(int tries, std::function<void()> wait);
// The log's size past which it is folded into the journal (0: the module's own bound).
void SetJournalFoldBytes(uint64_t bytes);
// Called on the fold's thread at each of its steps, outside the log's lock but for the last: the new
// journal written beside the old one (0), the fold record in the log (1), the new journal in place (2),
// the log's cut written beside it (3).
void SetJournalFoldSteps(std::function<void(int step)> step);
// While held, a pass's changes stay out of a journal that was read, as before it was: a benchmark takes
// passes without the journal by turns with passes with it.
void HoldPassesFromJournal(bool held);
}  // namespace storage_testing
