#include "store/margin_row_index.h"

#include <algorithm>
#include <cstring>

#include "model/margin_row.h"

namespace {

constexpr int kTagShift = 48;
constexpr uintptr_t kPointerMask = (uintptr_t{1} << kTagShift) - 1;
constexpr size_t kFirstSize = 16;

static_assert(sizeof(uintptr_t) == 8, "the index keeps hash bits in the upper part of 64-bit pointers");

uintptr_t TagOf(uint64_t hash) {
    // Never zero, so that a used slot is never taken for an empty one.
    const uintptr_t tag = static_cast<uintptr_t>(hash & 0xFFFF);
    return (tag ? tag : 1) << kTagShift;
}

CVantrel_MarginRow* RowOf(uintptr_t slot) { return reinterpret_cast<CVantrel_MarginRow*>(slot & kPointerMask); }

}  // namespace

bool MarginRowIndex::Matches(const CVantrel_MarginRow& row, const Key& key) {
    if (row.GetKind() != key.kind || row.GetFirmIndex() != key.firm || row.GetTagIndex() != key.tag) return false;
    // Codes of a dozen characters at most: compared here rather than through the runtime's call.
    const char* a = row.GetClientCode();
    const char* b = key.client;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

uint64_t MarginRowIndex::Hash(const Key& key) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char* c = key.client; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 0x100000001b3ull;
    hash ^= (static_cast<uint64_t>(key.firm) << 48) ^ (static_cast<uint64_t>(key.tag) << 32) ^
            static_cast<uint32_t>(key.kind);
    // The finaliser spreads every input bit over the upper half (the slot) and the lower 16 bits (the tag).
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

bool MarginRowIndex::Indexable(const CVantrel_MarginRow* row) {
    return row && !(reinterpret_cast<uintptr_t>(row) & ~kPointerMask) && row->HasFirm() && row->HasTag();
}

bool MarginRowIndex::Add(CVantrel_MarginRow* row) {
    if (!Indexable(row)) return false;
    const uintptr_t pointer = reinterpret_cast<uintptr_t>(row);
    if ((m_count + 1) * 20 > m_slots.size() * 17) Grow();
    const Key key{row->GetClientCode(), row->GetFirmIndex(), row->GetTagIndex(), row->GetKind()};
    const uint64_t hash = Hash(key);
    if (m_pendingCount == kPendingRows) PlacePending();
    m_pending[m_pendingCount++] = {pointer | TagOf(hash), hash};
    ++m_count;
    return true;
}

void MarginRowIndex::PlacePending() {
    for (size_t i = 0; i < m_pendingCount; ++i) Place(m_pending[i].first, m_pending[i].second);
    m_pendingCount = 0;
}

void MarginRowIndex::Place(uintptr_t slotValue, uint64_t hash) {
    size_t slot = SlotOf(hash);
    while (m_slots[slot]) slot = slot + 1 == m_slots.size() ? 0 : slot + 1;
    m_slots[slot] = slotValue;
}

void MarginRowIndex::Grow() {
    // By half again rather than double: the table stays between 57 and 85 % full (about 11 bytes per
    // row), and the hash bits in each slot keep the longer probes of a full table within a cache line
    // or two.
    Rehash(m_slots.empty() ? kFirstSize : m_slots.size() + m_slots.size() / 2);
}

void MarginRowIndex::Reserve(size_t rows) {
    // As full as the table may grow: 85 %.
    if (rows * 20 > m_slots.size() * 17) Rehash(std::max(kFirstSize, rows * 20 / 17 + 1));
}

void MarginRowIndex::Rehash(size_t slots) {
    // The new table first: when its memory cannot be had, the index stays as it was and finds every row.
    std::vector<uintptr_t> table(slots, 0);
    PlacePending();
    table.swap(m_slots);
    const std::vector<uintptr_t>& old = table;
    // Every row is read again for its hash, in no order its memory knows of: with many rows nearly each
    // read misses the cache, so the rows a few slots ahead are asked for while this one is placed.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < old.size(); ++i) {
        if (i + kAhead < old.size() && old[i + kAhead]) __builtin_prefetch(RowOf(old[i + kAhead]));
        const uintptr_t value = old[i];
        if (!value) continue;
        const CVantrel_MarginRow* row = RowOf(value);
        Place(value, Hash(Key{row->GetClientCode(), row->GetFirmIndex(), row->GetTagIndex(), row->GetKind()}));
    }
}

CVantrel_MarginRow* MarginRowIndex::Find(const Key& key) const {
    if (m_slots.empty()) return nullptr;
    const uint64_t hash = Hash(key);
    const uintptr_t tag = TagOf(hash);
    for (size_t i = 0; i < m_pendingCount; ++i) {
        const uintptr_t value = m_pending[i].first;
        if ((value & ~kPointerMask) == tag && Matches(*RowOf(value), key)) return RowOf(value);
    }
    size_t slot = SlotOf(hash);
    for (;;) {
        const uintptr_t value = m_slots[slot];
        if (!value) return nullptr;
        if ((value & ~kPointerMask) == tag && Matches(*RowOf(value), key)) return RowOf(value);
        slot = slot + 1 == m_slots.size() ? 0 : slot + 1;
    }
}

void MarginRowIndex::Clear(bool keepSlots) {
    m_pendingCount = 0;
    if (keepSlots) {
        std::fill(m_slots.begin(), m_slots.end(), uintptr_t{0});
    } else {
        std::vector<uintptr_t>().swap(m_slots);
    }
    m_count = 0;
}
