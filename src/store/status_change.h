// One entry of the status-change journal: a client's status level changed in the spot view (0) or the
// derivatives view (1) of its margin row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "framework/support/table_item.h"

class CVantrel_MarginRow;

// The previous value of a view that had none.
constexpr double kStatusValueNone = 1e50;

class CVantrel_StatusChange : public TABLE_ITEM {
public:
    enum View : int32_t { kSpotView = 0, kDerivativesView = 1 };

    // The row's new level and value of the view, now: the host's trade date (the local date when the
    // host has none) and the local time.
    CVantrel_StatusChange(const CVantrel_MarginRow& row, int view, int previousLevel, double previousValue);
    // An entry read back: it takes a new number. Codes are cut at 12 characters.
    CVantrel_StatusChange(const char* firmCode, const char* clientCode, int clientType, int view, int date, int time,
                          int previousLevel, double previousValue, int newLevel, double newValue);
    // An entry to read back into, each field zero (the number too), until it is numbered as it joins a list.
    struct Unread {};
    explicit CVantrel_StatusChange(Unread);
    // The fields of an entry read back; it takes a new number.
    struct Numbered {};
    CVantrel_StatusChange(Numbered, const CVantrel_StatusChange& read);
    // Every field, the number included.
    CVantrel_StatusChange(const CVantrel_StatusChange& other) = default;
    CVantrel_StatusChange& operator=(const CVantrel_StatusChange& other) = default;
    ~CVantrel_StatusChange() override = default;

    // The colours of the new level while the host's options colour that view; else the default style.
    const ROW_STYLE* GetStyle() const override { return GetRowColors(); }
    const ROW_STYLE* GetRowColors() const;

    // The codes first and the doubles last leave no gaps: a pass that changes many levels writes
    // each entry into memory the heap hands out fresh, and every page of it costs the system a fault.
    char clientCode[13];
    char firmCode[13];
    int32_t sequenceNumber;
    int32_t time;  // HHMMSS
    int32_t date;  // YYYYMMDD
    int32_t view;
    int32_t clientType;
    int32_t previousLevel;
    int32_t newLevel;
    double previousValue;
    double newValue;
};

// The fields of an entry as the journal keeps them, described once: the journal file holds an entry as a
// data object of these fields in this order, and a record of its log holds each of them but the number at
// the offset given (a code in 16 bytes, an int in 4, a double in 8). The journal's writer and reader and
// its log's records all go through it: `visit(field, logOffset)` for each field of `entry`.
namespace journal_fields {
// The number's offset: a log record has none (its offset 0 is the record's kind).
constexpr size_t kNotInLog = 0;

template <typename Entry, typename Visit>
void ForEach(Entry& entry, Visit&& visit) {
    visit(entry.sequenceNumber, kNotInLog);
    visit(entry.date, 36);
    visit(entry.time, 40);
    visit(entry.firmCode, 4);
    visit(entry.clientCode, 20);
    visit(entry.view, 44);
    visit(entry.clientType, 48);
    visit(entry.previousLevel, 52);
    visit(entry.previousValue, 60);
    visit(entry.newLevel, 56);
    visit(entry.newValue, 68);
}
}  // namespace journal_fields

// The journal's entries in the order they were made. Entries never move while kept (windows point at
// them) and go only all at once. They lie in chunks of hundreds, one after the other: a pass that
// changes many levels asks the heap once per chunk, not once per few entries, and the list's own
// bookkeeping grows by one pointer per chunk.
class STATUS_CHANGE_LIST {
    template <typename Entry>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CVantrel_StatusChange;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry*;
        using reference = Entry&;

        Iterator() = default;
        Iterator(const STATUS_CHANGE_LIST* list, size_t index) : m_list(list), m_index(index) {}

        reference operator*() const { return *m_list->At(m_index); }
        pointer operator->() const { return m_list->At(m_index); }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index && m_list == other.m_list; }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        const STATUS_CHANGE_LIST* m_list = nullptr;
        size_t m_index = 0;
    };

public:
    using value_type = CVantrel_StatusChange;
    using iterator = Iterator<CVantrel_StatusChange>;
    using const_iterator = Iterator<const CVantrel_StatusChange>;

    STATUS_CHANGE_LIST() = default;
    ~STATUS_CHANGE_LIST() { clear(); }
    STATUS_CHANGE_LIST(const STATUS_CHANGE_LIST&) = delete;
    STATUS_CHANGE_LIST& operator=(const STATUS_CHANGE_LIST&) = delete;

    // Throws std::bad_alloc, as operator new does, when no chunk can be had; the list is then as before.
    template <typename... Args>
    CVantrel_StatusChange& emplace_back(Args&&... args) {
        if (m_size == m_chunks.size() * kChunkEntries) AddChunk();
        CVantrel_StatusChange* entry = new (Slot(m_size)) CVantrel_StatusChange(std::forward<Args>(args)...);
        ++m_size;
        return *entry;
    }
    void clear();
    // How many times the list was emptied: who keeps a count of its first entries knows whether they are
    // still those.
    uint64_t Clearings() const { return m_clearings; }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    CVantrel_StatusChange& front() { return *At(0); }
    const CVantrel_StatusChange& front() const { return *At(0); }
    CVantrel_StatusChange& back() { return *At(m_size - 1); }
    const CVantrel_StatusChange& back() const { return *At(m_size - 1); }
    const CVantrel_StatusChange& operator[](size_t index) const { return *At(index); }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_size); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

private:
    // 40 KB a chunk.
    static constexpr size_t kChunkEntries = 512;

    void AddChunk();
    void* Slot(size_t index) const {
        return m_chunks[index / kChunkEntries].get() + index % kChunkEntries * sizeof(CVantrel_StatusChange);
    }
    CVantrel_StatusChange* At(size_t index) const { return static_cast<CVantrel_StatusChange*>(Slot(index)); }

    struct ChunkDeleter {
        void operator()(char* chunk) const;
    };
    std::vector<std::unique_ptr<char, ChunkDeleter>> m_chunks;
    size_t m_size = 0;
    uint64_t m_clearings = 0;
};
