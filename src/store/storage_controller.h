// The module's in-memory store: what must outlive a single host event. One object, owned by the
// module, which hands it to those above the store that need it (the rollover ports, the closing ports and
// through them each closing run's record, the tables, the calculator, the settings pages, the margin-call
// senders); a test hands in a store of its own. The store never calls windows: whoever adds a status
// change or an order tells the table registry.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/margin_row_index.h"
#include "store/move_order.h"
#include "store/status_change.h"
#include "store/status_journal.h"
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
    // The base currency the cross rates lead to: `crossRateCurrency` (the terminal's
    // "currency-for-cross-rate" as the caller took it) when it is a security of the currency class, else
    // "SUR"; the text is the store's, valid until the next call.
    const char* GetBaseCurrency(const char* crossRateCurrency);

    // ----- status changes and their journal "Vantrel.dat" (status_journal.h says what each does)
    CVantrel_StatusChange* AddStatusChange(const CVantrel_MarginRow& row, int view, int previousLevel,
                                           double previousValue) {
        return m_journal.AddStatusChange(row, view, previousLevel, previousValue);
    }
    STATUS_CHANGE_LIST& GetStatusChanges() { return m_journal.GetStatusChanges(); }
    void ClearStatusChanges() { m_journal.ClearStatusChanges(); }
    bool LoadStatusChanges() { return m_journal.LoadStatusChanges(); }
    bool SaveStatusChanges() { return m_journal.SaveStatusChanges(); }
    bool SaveChangedStatusChanges() { return m_journal.SaveChangedStatusChanges(); }
    bool JournalSlicesDue() const { return m_journal.JournalSlicesDue(); }
    void WaitForJournalFold() { m_journal.WaitForJournalFold(); }
    const std::string& GetKeptJournalPath() const { return m_journal.GetKeptJournalPath(); }
    static std::string GetJournalPath() { return CVantrel_StatusJournal::GetJournalPath(); }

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

    CVantrel_StatusJournal m_journal;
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
// The factor of an amount in the currency `code` into the cross-rate currency (the terminal's
// "currency-for-cross-rate" as the caller's run took it); 1 where no conversion applies: without a
// cross-rate currency, a store or a code, or in the base currency.
double GetCrossRateToBase(CVantrel_StorageController* storage, const char* crossRateCurrency, const char* code);
