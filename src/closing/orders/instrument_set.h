// Instrument sets: the instruments the host knows, one entry per code, with extra entries for the
// base assets of futures and options (their code in square brackets) and for currencies the host lists
// but trades in no security. The closing dialogs pick from a set of every instrument; the derivatives
// closing of a client and the gross-limit price requests look up the instruments of its holdings.
//
// Codes are keys ignoring case, and the three rouble codes are one key: a set holds one entry per
// code, the first one inserted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/host/host_rows.h"
#include "model/positions.h"

struct CLASS_INFO;
struct SEC_INFO;

// Every instrument of every class, with currency entries; key values -1.
constexpr int kInstrumentScopeAll = 9;
// Only the securities of a client's holdings; key values are the firm index of the class.
constexpr int kInstrumentScopeClient = 3;

// Entry kinds besides the host's security types.
constexpr int kInstrumentKindBaseAsset = -3;
constexpr int kInstrumentKindCurrency = -2;

// The flag of classes whose futures and options give way to the same code in an unflagged class, and
// whose type-7 securities are not instruments.
constexpr int64_t kSecondaryClassFlag = 0x100;

struct CODE_VALUE {
    char Code[kCodeSize] = {};
    int64_t Value = 0;

    CODE_VALUE() = default;
    CODE_VALUE(const char* code, int64_t value) { Set(code, value); }
    // The code cut to 12 characters (none gives an empty code); returns the stored code.
    const char* Set(const char* code, int64_t value);
};

// The same code ignoring case, or two rouble codes, is one key; otherwise byte order after upper-
// casing with every rouble code as one fixed code. The value takes no part.
struct CodeValueLess {
    bool operator()(const CODE_VALUE& a, const CODE_VALUE& b) const;
};
struct CurrencyCodeLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
// The order of both: negative, 0 or positive.
int CompareInstrumentCodes(const char* a, const char* b);

using CURRENCY_CODE_SET = std::set<std::string, CurrencyCodeLess>;

// An instrument of a set. A set of every instrument holds a hundred thousand of them, and the memory a
// dialog writes for the first time is most of what its opening costs: the record is small, and its texts
// (the name, then the base code) lie one after the other outside it.
class INSTRUMENT_ENTRY {
public:
    static constexpr size_t kNameLength = 128;
    static constexpr size_t kUpperLength = 32;
    static constexpr size_t kBaseCodeLength = kCodeSize - 1;

    int32_t SecIndex = -1;
    int16_t Kind = 0;
    uint8_t IsBaseAsset : 1;  // with the private flags below in one byte

    INSTRUMENT_ENTRY();
    // Every text cut to its field; the key value is the key's own (see CODE_VALUE).
    INSTRUMENT_ENTRY(int secIndex, int kind, const char* code, const char* name, bool isBaseAsset,
                     const char* baseCode, int64_t keyValue = -1);
    // A copy has texts of its own.
    INSTRUMENT_ENTRY(const INSTRUMENT_ENTRY& other);
    INSTRUMENT_ENTRY& operator=(const INSTRUMENT_ENTRY& other);
    INSTRUMENT_ENTRY(INSTRUMENT_ENTRY&& other) noexcept;
    INSTRUMENT_ENTRY& operator=(INSTRUMENT_ENTRY&& other) noexcept;
    ~INSTRUMENT_ENTRY();

    // The code, also the entry's key in a set.
    const char* Code() const { return m_code; }
    // The name cut to kNameLength, never null.
    const char* Name() const { return m_texts; }
    // A derivative's base asset; for a base-asset entry the asset's own code, since its bracketed Code is
    // cut to 12 characters and loses the end of a long code.
    const char* BaseCode() const { return m_texts + strlen(m_texts) + 1; }
    // The value given with the entry's key: the firm index of the class in a set of a client's holdings.
    int64_t KeyValue() const { return m_keyValue; }
    // The code and the name cut to kUpperLength in upper case, into the caller's buffers: for filtering
    // many entries.
    void MakeUpperTexts(char (&code)[kUpperLength + 1], char (&name)[kUpperLength + 1]) const;

private:
    friend class INSTRUMENT_SET;
    friend class InstrumentSetBuilder;
    // The entry's texts: an entry of a set points into the set's store, any other one has its own.
    INSTRUMENT_ENTRY(const INSTRUMENT_ENTRY& other, char* pooledTexts);

    uint8_t m_ownsTexts : 1;
    uint8_t m_candidate : 5;  // the building's note, in room the fields leave
    char m_code[kCodeSize] = {};
    int32_t m_keyValue = -1;
    char* m_texts = nullptr;
};

// The entries of a set in key order, looked up as in a sorted map. A set of every instrument holds a
// hundred thousand entries: they live in a few large blocks rather than one allocation each, and an
// entry never moves while the set lives (the pickers keep pointers to them). An entry added to a built
// set takes its place in the order at once.
class INSTRUMENT_SET {
public:
    using value_type = INSTRUMENT_ENTRY;

    template <typename Value, typename Position>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = INSTRUMENT_SET::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        explicit Iterator(Position at) : m_at(at) {}
        // A mutable iterator converts to a constant one.
        template <typename V, typename = std::enable_if_t<std::is_const<Value>::value && !std::is_const<V>::value>>
        Iterator(const Iterator<V, Position>& other) : m_at(other.Base()) {}

        Value& operator*() const { return **m_at; }
        Value* operator->() const { return *m_at; }
        Iterator& operator++() { ++m_at; return *this; }
        Iterator operator++(int) { Iterator was = *this; ++m_at; return was; }
        Iterator& operator--() { --m_at; return *this; }
        Iterator operator--(int) { Iterator was = *this; --m_at; return was; }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }
        Position Base() const { return m_at; }

    private:
        Position m_at{};
    };
    using iterator = Iterator<value_type, std::vector<value_type*>::const_iterator>;
    using const_iterator = Iterator<const value_type, std::vector<value_type*>::const_iterator>;

    INSTRUMENT_SET() = default;
    INSTRUMENT_SET(const INSTRUMENT_SET& other);
    INSTRUMENT_SET& operator=(const INSTRUMENT_SET& other);
    INSTRUMENT_SET(INSTRUMENT_SET&&) noexcept = default;
    INSTRUMENT_SET& operator=(INSTRUMENT_SET&&) noexcept = default;

    size_t size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }
    iterator begin() { return iterator(m_order.cbegin()); }
    iterator end() { return iterator(m_order.cend()); }
    const_iterator begin() const { return const_iterator(m_order.cbegin()); }
    const_iterator end() const { return const_iterator(m_order.cend()); }
    iterator FindByKey(const CODE_VALUE& key);
    const_iterator FindByKey(const CODE_VALUE& key) const;
    size_t count(const CODE_VALUE& key) const { return FindByKey(key) != end() ? 1 : 0; }
    // The entry under its key unless the key is there already; the entry under the key, and whether
    // this one was added.
    std::pair<iterator, bool> InsertEntry(const CODE_VALUE& key, const INSTRUMENT_ENTRY& entry);

    // The place of one of the set's entries among all it stores (not the key order; an entry added
    // later has a higher one), below OrdinalCount(); -1 for an entry that is not the set's.
    ptrdiff_t Ordinal(const INSTRUMENT_ENTRY* entry) const;
    size_t OrdinalCount() const;

private:
    friend class InstrumentSetBuilder;
    // Names one after another in large chunks that never move.
    class NAME_STORE {
    public:
        // An entry's texts: the name and the base code, each of the given length, one after the other.
        char* Add(const char* name, size_t nameLength, const char* baseCode, size_t baseLength);
        // Every name gone; the chunks stay and are filled again.
        void Rewind();

    private:
        std::vector<std::unique_ptr<char[]>> m_chunks;
        size_t m_current = 0;  // the chunk being filled
        size_t m_used = 0;
        size_t m_size = 0;
    };

    std::vector<value_type*>::const_iterator LowerBound(const char* code) const;
    value_type* Store(const CODE_VALUE& key, const INSTRUMENT_ENTRY& entry);

    // Blocks filled up to their capacity and never grown, so that no entry moves.
    std::vector<std::vector<value_type>> m_blocks;
    std::vector<value_type*> m_order;
    NAME_STORE m_names;
};

// Marks on entries, used as a set of entry pointers: a flag by place for the entries of one set, so
// that marking a hundred thousand of them allocates nothing per entry, and a tree for any other.
class INSTRUMENT_MARKS {
public:
    explicit INSTRUMENT_MARKS(const INSTRUMENT_SET* set = nullptr);
    // Whether the entry was not marked before.
    bool Mark(const INSTRUMENT_ENTRY* entry);
    // Whether the entry was marked.
    bool Unmark(const INSTRUMENT_ENTRY* entry);
    bool IsMarked(const INSTRUMENT_ENTRY* entry) const;
    size_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    void Clear();

private:
    const INSTRUMENT_SET* m_set;
    std::vector<uint8_t> m_flags;
    std::set<const INSTRUMENT_ENTRY*> m_others;
    size_t m_count = 0;
};

// One list of class codes per firm of the firm-code table (or a single list for one firm and client).
using FIRM_CLASS_LISTS = std::vector<std::vector<std::string>>;

// Holdings as CollectClientTable9Rows gives them; none for every instrument of the classes.
INSTRUMENT_SET BuildInstrumentSet(int scope, const char* firm, const char* client,
                                  const std::map<int, HOLDING_ROW>* holdings);
// The set of every instrument (BuildInstrumentSet with kInstrumentScopeAll), kept between its users
// while what it is made of stays as it was: the host's classes and securities, the firms' class lists,
// the list of currencies and the option-name setting are read again on every call and compared by a
// digest, and any change makes the set anew, in the memory of the last one when no user holds that any
// more (fresh memory costs more than the building). A hundred thousand instruments are read and compared
// in a few tens of milliseconds.
std::shared_ptr<const INSTRUMENT_SET> GetSharedInstrumentSet();
// The kept set and the memory kept for the next one let go (users holding the set keep it): the next
// call builds as the first of a session does.
void ReleaseSharedInstrumentSet();
// Code -> base code of every futures and option entry (base-asset entries are not derivatives).
std::map<std::string, std::string> BuildBaseAssetMap(const INSTRUMENT_SET& set);
FIRM_CLASS_LISTS CollectFirmClassLists(const char* firm, const char* client);
// The names of the host's list of currencies (named list 5).
CURRENCY_CODE_SET CollectCurrencyCodes();
