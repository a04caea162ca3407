/*
 * Keeps instrument entries sorted by code while each stays at one address, and marks entries by
 * their place in storage. An insertion searches the sorted pointer list, puts the entry into the
 * last block and its texts into a chunk, then adds a pointer at the place found. Sorting, lookup
 * and the test for duplicates share one code comparison, so they cannot disagree. Marks turn an
 * entry's address into its ordinal and use that as an index into flags sized when the marks are
 * made.
 */
#include "closing/orders/instrument_set.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "closing/orders/instrument_text.h"
#include "records/client_keys.h"

using instrument_text::CopyCut;
using instrument_text::CopyShort;
using instrument_text::IsRoubleKey;
using instrument_text::Upper;

instrument_text::UpperTable::UpperTable() {
    char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    // Converts all byte values in one call, starting at 1 so that the zero byte stays out of it.
    // Zero must map to zero, since the comparison and the upper-casing loop both stop on it.
    CharUpperBuffA(bytes + 1, 255);
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(bytes[i]);
    map[0] = 0;
}

const char* CODE_VALUE::Set(const char* code, int64_t value) {
    CopyCut(Code, code);
    Value = value;
    return Code;
}

// Null counts as an empty code. "gazp" and "GAZP" give 0; "AB" against "ABC" gives -1, because the
// end of the shorter code meets "C" at the third byte.
int CompareInstrumentCodes(const char* a, const char* b) {
    static const char kRouble[] = "RUR";
    if (!a) a = "";
    if (!b) b = "";
    const unsigned char* upper = Upper();
    // The rouble codes are replaced before the comparison, not merely treated as equal: each then
    // sorts at the same place against every other code, which the binary search depends on.
    if (IsRoubleKey(a, upper)) a = kRouble;
    if (IsRoubleKey(b, upper)) b = kRouble;
    for (;; ++a, ++b) {
        // The cast keeps bytes above 127 from becoming negative indexes.
        const unsigned char x = upper[static_cast<unsigned char>(*a)];
        const unsigned char y = upper[static_cast<unsigned char>(*b)];
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

bool CodeValueLess::operator()(const CODE_VALUE& a, const CODE_VALUE& b) const {
    return CompareInstrumentCodes(a.Code, b.Code) < 0;
}

bool CurrencyCodeLess::operator()(const std::string& a, const std::string& b) const {
    return CompareInstrumentCodes(a.c_str(), b.c_str()) < 0;
}

static_assert(sizeof(INSTRUMENT_ENTRY) <= 32, "an entry of 32 bytes");

namespace {

// The texts of an entry that has none: an empty name and an empty base code.
char kNoTexts[2] = {};

// An entry's own block of texts: the name, then the base code.
char* NewTexts(const char* name, size_t nameLength, const char* baseCode, size_t baseLength) {
    // Two extra bytes for the two terminators. Name "Gold" and base code "GLD" take 4 + 3 + 2 = 9
    // bytes with the base code at offset 5, where BaseCode() finds it by stepping over the name.
    char* texts = new char[nameLength + baseLength + 2];
    if (nameLength) memcpy(texts, name, nameLength);
    texts[nameLength] = '\0';
    if (baseLength) memcpy(texts + nameLength + 1, baseCode, baseLength);
    texts[nameLength + 1 + baseLength] = '\0';
    return texts;
}

}  // namespace

// Points at the shared empty texts and does not own them, so the destructor leaves them alone.
INSTRUMENT_ENTRY::INSTRUMENT_ENTRY() : IsBaseAsset(0), m_ownsTexts(0), m_candidate(0), m_texts(kNoTexts) {}

INSTRUMENT_ENTRY::INSTRUMENT_ENTRY(int secIndex, int kind, const char* code, const char* name, bool isBaseAsset,
                                   const char* baseCode, int64_t keyValue)
    : SecIndex(secIndex),
      Kind(static_cast<int16_t>(kind)),
      IsBaseAsset(isBaseAsset ? 1 : 0),
      m_ownsTexts(1),
      m_candidate(0),
      m_keyValue(static_cast<int32_t>(keyValue)) {
    CopyCut(m_code, code);
    const size_t nameLength = name ? strnlen(name, kNameLength) : 0;
    const size_t baseLength = baseCode ? strnlen(baseCode, kBaseCodeLength) : 0;
    m_texts = NewTexts(name, nameLength, baseCode, baseLength);
}

// Takes over the text pointer as given and marks it as not owned. A caller that passes a block
// allocated for this entry must set m_ownsTexts itself.
INSTRUMENT_ENTRY::INSTRUMENT_ENTRY(const INSTRUMENT_ENTRY& other, char* pooledTexts)
    : SecIndex(other.SecIndex),
      Kind(other.Kind),
      IsBaseAsset(other.IsBaseAsset),
      m_ownsTexts(0),
      m_candidate(other.m_candidate),
      m_keyValue(other.m_keyValue),
      m_texts(pooledTexts) {
    memcpy(m_code, other.m_code, sizeof m_code);
}

INSTRUMENT_ENTRY::INSTRUMENT_ENTRY(const INSTRUMENT_ENTRY& other)
    : INSTRUMENT_ENTRY(other, NewTexts(other.Name(), strlen(other.Name()), other.BaseCode(), strlen(other.BaseCode()))) {
    // Set after the delegated constructor has cleared it; without this the new block would never
    // be freed.
    m_ownsTexts = 1;
}

// Both entries point at the same texts afterwards, but only the new one may delete them. For an
// entry with pooled texts the flag is 0 on both sides and the pool keeps them.
INSTRUMENT_ENTRY::INSTRUMENT_ENTRY(INSTRUMENT_ENTRY&& other) noexcept : INSTRUMENT_ENTRY(other, other.m_texts) {
    m_ownsTexts = other.m_ownsTexts;
    other.m_ownsTexts = 0;
}

INSTRUMENT_ENTRY& INSTRUMENT_ENTRY::operator=(INSTRUMENT_ENTRY&& other) noexcept {
    if (this != &other) {
        // The old block goes before the pointer is overwritten. The self-check above matters here:
        // assigning an entry to itself would free the texts it is about to keep.
        if (m_ownsTexts) delete[] m_texts;
        SecIndex = other.SecIndex;
        Kind = other.Kind;
        IsBaseAsset = other.IsBaseAsset;
        memcpy(m_code, other.m_code, sizeof m_code);
        m_candidate = other.m_candidate;
        m_keyValue = other.m_keyValue;
        m_texts = other.m_texts;
        m_ownsTexts = other.m_ownsTexts;
        other.m_ownsTexts = 0;
    }
    return *this;
}

INSTRUMENT_ENTRY& INSTRUMENT_ENTRY::operator=(const INSTRUMENT_ENTRY& other) {
    // The copy is completed in a temporary and then moved in, so a failed allocation leaves this
    // entry as it was.
    if (this != &other) *this = INSTRUMENT_ENTRY(other);
    return *this;
}

INSTRUMENT_ENTRY::~INSTRUMENT_ENTRY() {
    if (m_ownsTexts) delete[] m_texts;
}

namespace {

// The text cut to an upper-case text in the platform's upper case, byte by byte through its table
// rather than a call per text.
void MakeUpperCut(char* target, const char* text) {
    const unsigned char* upper = Upper();
    CopyCut(target, INSTRUMENT_ENTRY::kUpperLength + 1, text);
    for (char* c = target; *c; ++c) *c = static_cast<char>(upper[static_cast<unsigned char>(*c)]);
}

}  // namespace

void INSTRUMENT_ENTRY::MakeUpperTexts(char (&code)[kUpperLength + 1], char (&name)[kUpperLength + 1]) const {
    MakeUpperCut(code, Code());
    MakeUpperCut(name, Name());
}

// ----- the set

INSTRUMENT_SET::INSTRUMENT_SET(const INSTRUMENT_SET& other) {
    // One block is reserved for all entries up front, so adding to it never moves those m_order
    // already points to. Entries are copied in key order and own their texts, so the copy's name
    // store stays empty and its ordinals can differ from the source's.
    m_blocks.emplace_back();
    m_blocks.back().reserve(other.size());
    m_order.reserve(other.size());
    for (const value_type* item : other.m_order) {
        m_blocks.back().push_back(*item);
        m_order.push_back(&m_blocks.back().back());
    }
}

INSTRUMENT_SET& INSTRUMENT_SET::operator=(const INSTRUMENT_SET& other) {
    if (this != &other) *this = INSTRUMENT_SET(other);
    return *this;
}

char* INSTRUMENT_SET::NAME_STORE::Add(const char* name, size_t nameLength, const char* baseCode, size_t baseLength) {
    constexpr size_t kChunkSize = 64 * 1024;
    const size_t length = nameLength + baseLength + 2;
    // Texts are never split: if the rest of a chunk is too short it stays unused. With 65500 bytes
    // used, 36 remain, so a text of 50 goes to the next chunk. An entry's texts, cut to their
    // fields, always fit in one chunk.
    if (m_chunks.empty() || m_size - m_used < length) {
        if (!m_chunks.empty()) ++m_current;
        // After a Rewind the next chunk may exist already and is filled again; a new one is
        // allocated only past the last.
        if (m_current >= m_chunks.size()) {
            m_chunks.emplace_back(new char[kChunkSize]);
            m_current = m_chunks.size() - 1;
        }
        m_used = 0;
        m_size = kChunkSize;
    }
    char* texts = m_chunks[m_current].get() + m_used;
    CopyShort(texts, name, nameLength);
    texts[nameLength] = '\0';
    CopyShort(texts + nameLength + 1, baseCode, baseLength);
    texts[nameLength + 1 + baseLength] = '\0';
    m_used += length;
    return texts;
}

// Texts handed out earlier will be overwritten by the next Add, so no entry still in use may point
// into the store.
void INSTRUMENT_SET::NAME_STORE::Rewind() {
    m_current = 0;
    m_used = 0;
}

std::vector<INSTRUMENT_SET::value_type*>::const_iterator INSTRUMENT_SET::LowerBound(const char* code) const {
    return std::lower_bound(m_order.cbegin(), m_order.cend(), code, [](const value_type* item, const char* text) {
        return CompareInstrumentCodes(item->Code(), text) < 0;
    });
}

INSTRUMENT_SET::iterator INSTRUMENT_SET::FindByKey(const CODE_VALUE& key) {
    const auto at = LowerBound(key.Code);
    // The lower bound is the first code not below the key, which may be a greater one, hence the
    // second comparison.
    return at != m_order.cend() && CompareInstrumentCodes((*at)->Code(), key.Code) == 0 ? iterator(at) : end();
}

INSTRUMENT_SET::const_iterator INSTRUMENT_SET::FindByKey(const CODE_VALUE& key) const {
    return const_cast<INSTRUMENT_SET*>(this)->FindByKey(key);
}

// Only stores the entry; the caller must put the returned pointer into m_order, or no lookup will
// find it.
INSTRUMENT_SET::value_type* INSTRUMENT_SET::Store(const CODE_VALUE& key, const INSTRUMENT_ENTRY& entry) {
    // A full block is followed by a new one instead of growing, which would move its entries. The
    // new block's size follows the set: 16 places for up to 128 entries, 1000 for 8000.
    if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max<size_t>(16, m_order.size() / 8));
    }
    // Under the key's code and value, as a set's entries are.
    m_blocks.back().push_back(INSTRUMENT_ENTRY(
        entry, m_names.Add(entry.Name(), strlen(entry.Name()), entry.BaseCode(), strlen(entry.BaseCode()))));
    INSTRUMENT_ENTRY& stored = m_blocks.back().back();
    // Searches read the code from the stored entry, so it must be the key's code, by which its
    // place in the order was chosen.
    memcpy(stored.m_code, key.Code, sizeof stored.m_code);
    stored.m_keyValue = static_cast<int32_t>(key.Value);
    return &stored;
}

std::pair<INSTRUMENT_SET::iterator, bool> INSTRUMENT_SET::InsertEntry(const CODE_VALUE& key, const INSTRUMENT_ENTRY& entry) {
    const auto at = LowerBound(key.Code);
    if (at != m_order.cend() && CompareInstrumentCodes((*at)->Code(), key.Code) == 0) {
        return {iterator(at), false};
    }
    // Kept as an index because the insertion may reallocate m_order and invalidate `at`. For the
    // same reason iterators held by callers do not survive an insertion, while pointers to entries
    // do.
    const auto index = at - m_order.cbegin();
    m_order.insert(m_order.cbegin() + index, Store(key, entry));
    return {iterator(m_order.cbegin() + index), true};
}

// Finds the block whose memory holds the address and adds the capacities of the blocks before it.
// With a first block of 16 places, the third entry of the second block has ordinal 16 + 2 = 18.
ptrdiff_t INSTRUMENT_SET::Ordinal(const INSTRUMENT_ENTRY* entry) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(entry);
    size_t base = 0;
    for (const std::vector<value_type>& block : m_blocks) {
        if (!block.empty()) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(&block.front());
            const uintptr_t offset = address - first;
            // The address must lie on an entry's start within the filled part of the block. The
            // first test also rejects addresses below the block, whose unsigned difference has
            // wrapped around.
            if (address >= first && offset % sizeof(value_type) == 0 && offset / sizeof(value_type) < block.size()) {
                return static_cast<ptrdiff_t>(base + offset / sizeof(value_type));
            }
        }
        // Capacity, not size, so that an ordinal stays the same while blocks fill up.
        base += block.capacity();
    }
    return -1;
}

size_t INSTRUMENT_SET::OrdinalCount() const {
    size_t count = 0;
    for (const std::vector<value_type>& block : m_blocks) count += block.capacity();
    return count;
}

// The flags also cover places still free in the blocks. An entry in a block added later has an
// ordinal beyond them and is kept in m_others instead. The set is held by pointer and must outlive
// the marks.
INSTRUMENT_MARKS::INSTRUMENT_MARKS(const INSTRUMENT_SET* set)
    : m_set(set), m_flags(set ? set->OrdinalCount() : 0, 0) {}

bool INSTRUMENT_MARKS::Mark(const INSTRUMENT_ENTRY* entry) {
    const ptrdiff_t ordinal = m_set ? m_set->Ordinal(entry) : -1;
    bool added;
    if (ordinal >= 0 && static_cast<size_t>(ordinal) < m_flags.size()) {
        added = !m_flags[static_cast<size_t>(ordinal)];
        m_flags[static_cast<size_t>(ordinal)] = 1;
    } else {
        added = m_others.insert(entry).second;
    }
    if (added) ++m_count;
    return added;
}

// Chooses between flags and tree by the same test as Mark, so a mark is looked for where it was
// put. The amount taken from the count is 0 or 1, so unmarking twice changes nothing.
bool INSTRUMENT_MARKS::Unmark(const INSTRUMENT_ENTRY* entry) {
    const ptrdiff_t ordinal = m_set ? m_set->Ordinal(entry) : -1;
    size_t erased;
    if (ordinal >= 0 && static_cast<size_t>(ordinal) < m_flags.size()) {
        erased = m_flags[static_cast<size_t>(ordinal)];
        m_flags[static_cast<size_t>(ordinal)] = 0;
    } else {
        erased = m_others.erase(entry);
    }
    m_count -= erased;
    return erased != 0;
}

bool INSTRUMENT_MARKS::IsMarked(const INSTRUMENT_ENTRY* entry) const {
    const ptrdiff_t ordinal = m_set ? m_set->Ordinal(entry) : -1;
    if (ordinal >= 0 && static_cast<size_t>(ordinal) < m_flags.size()) return m_flags[static_cast<size_t>(ordinal)] != 0;
    return m_others.count(entry) != 0;
}

void INSTRUMENT_MARKS::Clear() {
    // The count is exact across flags and tree, so zero means there is nothing to reset and the
    // pass over all flags is spared.
    if (m_count == 0) return;
    std::fill(m_flags.begin(), m_flags.end(), 0);
    m_others.clear();
    m_count = 0;
}

// The result's keys compare byte by byte, unlike the set's: a code must be looked up in the case
// in which the set stores it.
std::map<std::string, std::string> BuildBaseAssetMap(const INSTRUMENT_SET& set) {
    std::map<std::string, std::string> map;
    for (const auto& item : set) {
        if (!item.IsBaseAsset && item.BaseCode()[0]) map.emplace(item.Code(), item.BaseCode());
    }
    return map;
}
