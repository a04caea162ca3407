// The stored margin rows by their key, hashed. A pass looks every reported row up, and in the ordered
// set each lookup is a walk of key compares that grows with the rows; this index answers in a probe or
// two whatever their number. The ordered set stays the rows' owner and the order of every walk.
//
// Open addressing with linear probing over row pointers. The upper 16 bits of a user-mode pointer are
// always zero on x64, so each slot keeps 16 bits of its row's hash there: a probe reads a row only
// when those bits match, and a miss stays within a cache line or two even with the table 85 % full.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CVantrel_MarginRow;

class MarginRowIndex {
public:
    // The key's parts as a stored row holds them: the client code already cut to its 12 characters,
    // the firm and tag by their code-table index.
    struct Key {
        const char* client;
        uint16_t firm;
        uint16_t tag;
        int32_t kind;
    };

    // False when the row cannot be indexed (a firm or tag outside the code tables, or a pointer with
    // its upper bits in use): such a row must be found another way. A row added is found at once,
    // though its slot is written a few rows later (below).
    bool Add(CVantrel_MarginRow* row);
    // True when Add takes the row.
    static bool Indexable(const CVantrel_MarginRow* row);
    // Room for that many rows without growing the table on the way.
    void Reserve(size_t rows);
    CVantrel_MarginRow* Find(const Key& key) const;
    static bool Matches(const CVantrel_MarginRow& row, const Key& key);
    // No row indexed. With `keepSlots` the table keeps its size for as many rows as it held: rows
    // cleared on a reconnection come back with the next pass, which then neither grows the table nor
    // takes fresh memory for it.
    void Clear(bool keepSlots = false);
    size_t Size() const { return m_count; }

private:
    static uint64_t Hash(const Key& key);
    void Grow();
    void Rehash(size_t slots);
    void Place(uintptr_t slotValue, uint64_t hash);
    void PlacePending();
    size_t SlotOf(uint64_t hash) const { return static_cast<size_t>(((hash >> 32) * m_slots.size()) >> 32); }

    std::vector<uintptr_t> m_slots;  // 0: empty; else the row's pointer with its hash's tag bits on top
    size_t m_count = 0;
    // Rows added but not yet in their slots, each slot value with its hash. A first pass adds row after
    // row, each to a slot anywhere in the table, whose memory is rarely at hand: the slots are written
    // a few rows at a time, one right after the other, so that the memory's answers for them overlap
    // instead of each row waiting for its own.
    static constexpr size_t kPendingRows = 8;
    std::array<std::pair<uintptr_t, uint64_t>, kPendingRows> m_pending{};
    size_t m_pendingCount = 0;
};
