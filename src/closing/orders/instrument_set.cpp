#include "closing/orders/instrument_set.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "records/client_keys.h"

namespace {

// The platform's upper case of every byte, made once: key comparisons run for every insert into sets
// of many thousands of instruments and must not call the platform per character.
struct UpperTable {
    unsigned char map[256];
    UpperTable() {
        char bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
        CharUpperBuffA(bytes + 1, 255);
        for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(bytes[i]);
        map[0] = 0;
    }
};

const unsigned char* Upper() {
    static const UpperTable table;
    return table.map;
}

// Copies at most `size - 1` characters and terminates.
void CopyCut(char* field, size_t size, const char* text) {
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length) memcpy(field, text, length);
    field[length] = '\0';
}

template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
    CopyCut(field, N, text);
}

// The length of a text within `most` bytes that may all be read (a host row's field, which need not end
// with a zero), a word at a time: a set of every instrument measures a million of them, and the
// runtime's strnlen goes a byte at a time.
size_t FieldLength(const char* text, size_t most) {
    size_t at = 0;
    for (; at + 8 <= most; at += 8) {
        uint64_t word;
        memcpy(&word, text + at, 8);
        // The lowest byte marked is the first zero byte.
        const uint64_t zero = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
        if (zero) return at + static_cast<size_t>(__builtin_ctzll(zero) >> 3);
    }
    while (at < most && text[at]) ++at;
    return at;
}

// Copies `length` bytes, reading and writing only those: the texts of a set are a few characters each, and
// a call of the runtime's copy for each of them costs more than the copy.
inline void CopyShort(char* to, const char* from, size_t length) {
    if (length >= 8) {
        size_t at = 0;
        for (; at + 8 <= length; at += 8) {
            uint64_t word;
            memcpy(&word, from + at, 8);
            memcpy(to + at, &word, 8);
        }
        if (at < length) {
            uint64_t word;
            memcpy(&word, from + length - 8, 8);
            memcpy(to + length - 8, &word, 8);
        }
    } else if (length >= 4) {
        uint32_t head;
        uint32_t tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + length - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + length - 4, &tail, 4);
    } else {
        for (size_t at = 0; at < length; ++at) to[at] = from[at];
    }
}

// The length of a host row's text field, cut to `most` characters.
template <size_t N>
size_t FieldTextLength(const char (&field)[N], size_t most) {
    return FieldLength(field, N < most ? N : most);
}

// A key from a host row's code field, cut as CODE_VALUE cuts it.
template <size_t N>
CODE_VALUE FieldKey(const char (&field)[N], int64_t value) {
    CODE_VALUE key;
    const size_t length = FieldTextLength(field, sizeof key.Code - 1);
    CopyShort(key.Code, field, length);
    key.Code[length] = '\0';
    key.Value = value;
    return key;
}

// IsRoubleCode through the upper-case table: a set of a hundred thousand instruments compares codes
// millions of times, and the runtime's case-blind compare costs more than the whole comparison.
bool IsRoubleKey(const char* code, const unsigned char* upper) {
    const unsigned char a = upper[static_cast<unsigned char>(code[0])];
    if (a != 'R' && a != 'S') return false;
    const unsigned char b = upper[static_cast<unsigned char>(code[1])];
    if (b != 'U') return false;
    const unsigned char c = upper[static_cast<unsigned char>(code[2])];
    if (!c || code[3] != '\0') return false;
    return a == 'R' ? (c == 'R' || c == 'B') : c == 'R';
}

}  // namespace

// A set in the making: candidate entries in the order they come, each with the layer it belongs to, put
// in key order once, when the set is finished; the set keeps one entry of each key (see Add). Found
// through a hash or a tree as they came, a hundred thousand keys would each cost a lookup in memory far
// apart, and the table or the tree's nodes memory written for the first time.
class InstrumentSetBuilder {
    // The first eight characters of a key's code as CompareInstrumentCodes sees it (upper case, every
    // rouble code as one), read as a number: candidates are ordered by it without looking at their
    // characters again, unless two share it.
    static uint64_t Prefix(const char* code) {
        const unsigned char* upper = Upper();
        if (IsRoubleKey(code, upper)) code = "RUR";
        uint64_t prefix = 0;
        int i = 0;
        for (; i < 8; ++i) {
            const unsigned char c = upper[static_cast<unsigned char>(code[i])];
            if (!c) break;
            prefix = prefix << 8 | c;
        }
        return i ? prefix << (8 * (8 - i)) : 0;
    }
    // What Add notes in a candidate.
    static constexpr uint8_t kLayerMask = 0x0F;
    static constexpr uint8_t kDisplacing = 0x10;

public:
    // Of the candidates of a key, those of the first layer that has any count, and the first of them is
    // kept unless a later one displaces it (see Add).
    enum Layer { kNamedClasses = 0, kOtherClasses = 1, kCurrencies = 2, kLayers = 3 };

    // The storage of a set and of its building kept for the next set: a hundred thousand entries are
    // megabytes that a set built anew would otherwise write for the first time, at a cost of several
    // times the building itself.
    struct SPARE {
        std::vector<INSTRUMENT_SET::value_type> nodes;
        std::vector<INSTRUMENT_SET::value_type*> order;
        INSTRUMENT_SET::NAME_STORE names;
    };

    // Takes the storage of a set that no one uses any more.
    static void Recycle(INSTRUMENT_SET& set, SPARE& spare) {
        if (!set.m_blocks.empty()) {
            spare.nodes.swap(set.m_blocks.front());
            spare.nodes.clear();
        }
        spare.order.swap(set.m_order);
        spare.order.clear();
        spare.names = std::move(set.m_names);
        spare.names.Rewind();
        set = INSTRUMENT_SET();
    }

    explicit InstrumentSetBuilder(size_t expected, SPARE* spare = nullptr) : m_spare(spare) {
        if (spare) {
            m_nodes.swap(spare->nodes);
            m_names = std::move(spare->names);
            m_nodes.clear();
            m_names.Rewind();
        }
        m_nodes.reserve(expected);
    }
    InstrumentSetBuilder(const InstrumentSetBuilder&) = delete;
    InstrumentSetBuilder& operator=(const InstrumentSetBuilder&) = delete;

    // Whether the base asset of this host index comes to the layer for the first time: thousands of
    // derivatives share one, whose entry is offered once.
    bool FirstBase(int layer, int index) {
        std::vector<uint8_t>& seen = m_basesSeen[layer];
        if (index < 0) return true;
        if (static_cast<size_t>(index) >= seen.size()) seen.resize(static_cast<size_t>(index) + 1024, 0);
        if (seen[static_cast<size_t>(index)]) return false;
        seen[static_cast<size_t>(index)] = 1;
        return true;
    }
    // The same for a base asset the host has no row of, by its bracketed code.
    bool FirstBase(int layer, const CODE_VALUE& key) { return m_codesSeen[layer].insert(key).second; }

    // A candidate for its key in the layer, made in place with texts this set keeps; the other arguments
    // are those of the entry's constructor, the name of the given length, cut here. A displacing one takes
    // the place of the candidate kept so far when that one's security is of a class flagged as secondary.
    void Add(const CODE_VALUE& key, int secIndex, int kind, const char* name, size_t nameLength, bool isBaseAsset,
             const char* baseCode, size_t baseLength, int layer, bool displacing = false) {
        nameLength = std::min(nameLength, INSTRUMENT_ENTRY::kNameLength);
        baseLength = std::min(baseLength, INSTRUMENT_ENTRY::kBaseCodeLength);
        m_nodes.emplace_back();
        INSTRUMENT_ENTRY& entry = m_nodes.back();
        entry.SecIndex = secIndex;
        entry.Kind = static_cast<int16_t>(kind);
        entry.IsBaseAsset = isBaseAsset ? 1 : 0;
        entry.m_candidate = static_cast<uint8_t>(layer | (displacing ? kDisplacing : 0));
        memcpy(entry.m_code, key.Code, sizeof entry.m_code);
        entry.m_keyValue = static_cast<int32_t>(key.Value);
        entry.m_texts = m_names.Add(name, nameLength, baseCode, baseLength);
    }

    INSTRUMENT_SET Finish() {
        using Node = INSTRUMENT_SET::value_type;
        INSTRUMENT_SET set;
        if (m_spare) set.m_order.swap(m_spare->order);
        std::vector<Node*>& order = set.m_order;
        order.clear();
        order.reserve(m_nodes.size());
        // A class's securities commonly come in the order of their codes: the runs already in order are
        // merged straight into the key order, a run given out whole while it stays below the others'
        // heads. A derivative's base asset comes between two codes of its class: the base assets are
        // taken apart from the others, in runs of their own.
        struct RUN {
            size_t end;  // past the run's last node
            uint8_t baseAssets;
        };
        std::vector<RUN> runs;
        std::vector<HEAD> heads;
        for (uint8_t baseAssets = 0; baseAssets < 2; ++baseAssets) {
            HEAD last{};
            for (size_t at = 0; at < m_nodes.size(); ++at) {
                Node& node = m_nodes[at];
                if (node.IsBaseAsset != baseAssets) continue;
                HEAD here{Prefix(node.m_code), &node, 0};
                if (!last.node || Before(here, last)) {
                    // A run ends before this node, which heads the next one.
                    if (last.node) runs.push_back({at, baseAssets});
                    here.run = static_cast<uint32_t>(runs.size());
                    heads.push_back(here);
                }
                last = here;
            }
            if (last.node) runs.push_back({m_nodes.size(), baseAssets});
        }
        auto later = [](const HEAD& a, const HEAD& b) { return Before(b, a); };
        std::make_heap(heads.begin(), heads.end(), later);
        while (!heads.empty()) {
            std::pop_heap(heads.begin(), heads.end(), later);
            HEAD head = heads.back();
            heads.pop_back();
            const RUN& run = runs[head.run];
            for (;;) {
                order.push_back(head.node);
                size_t next = static_cast<size_t>(head.node - m_nodes.data()) + 1;
                while (next < run.end && m_nodes[next].IsBaseAsset != run.baseAssets) ++next;
                if (next == run.end) break;
                head = {Prefix(m_nodes[next].m_code), &m_nodes[next], head.run};
                if (!heads.empty() && Before(heads.front(), head)) {
                    heads.push_back(head);
                    std::push_heap(heads.begin(), heads.end(), later);
                    break;
                }
            }
        }
        set.m_names = std::move(m_names);
        // The nodes' memory moves with them: the pointers stay good.
        set.m_blocks.push_back(std::move(m_nodes));
        // One entry of each key, in place.
        size_t kept = 0;
        for (size_t at = 0; at < order.size();) {
            Node* const first = order[at];
            const uint64_t prefix = Prefix(first->m_code);
            Node* holder = first;
            for (++at; at < order.size() && SameKey(prefix, first, Prefix(order[at]->m_code), order[at]); ++at) {
                if (LayerOf(order[at]) == LayerOf(first) && (order[at]->m_candidate & kDisplacing) &&
                    OfSecondaryClass(*holder)) {
                    holder = order[at];
                }
            }
            order[kept++] = holder;
        }
        order.resize(kept);
        return set;
    }

private:
    // A candidate with its key's prefix, and the run it heads.
    struct HEAD {
        uint64_t prefix;
        INSTRUMENT_SET::value_type* node;
        uint32_t run;
    };
    static int LayerOf(const INSTRUMENT_ENTRY* node) { return node->m_candidate & kLayerMask; }
    static bool SameKey(uint64_t prefixA, const INSTRUMENT_ENTRY* a, uint64_t prefixB, const INSTRUMENT_ENTRY* b) {
        return prefixA == prefixB && CompareInstrumentCodes(a->m_code, b->m_code) == 0;
    }
    // The candidates' order: by key, then by layer, then in the order they came (their place in the block).
    static bool Before(const HEAD& a, const HEAD& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int byCode = CompareInstrumentCodes(a.node->m_code, b.node->m_code);
        if (byCode != 0) return byCode < 0;
        if (LayerOf(a.node) != LayerOf(b.node)) return LayerOf(a.node) < LayerOf(b.node);
        return a.node < b.node;
    }
    static bool OfSecondaryClass(const INSTRUMENT_ENTRY& entry) {
        SEC_INFO sec;
        CLASS_INFO cls;
        return sec.Load(entry.SecIndex, false) && cls.Load(sec.classIndex, false) && (cls.flags & kSecondaryClassFlag);
    }

    std::vector<INSTRUMENT_SET::value_type> m_nodes;  // every candidate; those not kept stay, unreached
    INSTRUMENT_SET::NAME_STORE m_names;
    SPARE* m_spare = nullptr;
    std::vector<uint8_t> m_basesSeen[kLayers];        // by host index
    std::set<CODE_VALUE, CodeValueLess> m_codesSeen[kLayers];
};

namespace {

// A host row's text field in square brackets, into `text`, which has room for the field and three more;
// its length.
template <size_t N, size_t M>
size_t Bracketed(char (&text)[M], const char (&field)[N]) {
    static_assert(M >= N + 3, "room for the brackets");
    const size_t length = FieldTextLength(field, N);
    text[0] = '[';
    CopyShort(text + 1, field, length);
    text[length + 1] = ']';
    text[length + 2] = '\0';
    return length + 2;
}

// The index of the base asset of a futures contract or option: the row's own, the host's by class
// and code, else searched in the classes of the class's firm (and client).
int ResolveBaseAsset(const char* client, const CLASS_INFO& cls, const SEC_INFO& sec) {
    int index = sec.underlyingIndex;
    if (index < 0) index = CFrontClient::GetSecIndex(RowText(sec.underlyingClass).c_str(),
                                                      RowText(sec.underlyingCode).c_str());
    if (index < 0 && sec.underlyingCode[0]) {
        int found = -1;
        if (FindClassOfSecurity(RowText(cls.firmCode).c_str(), client, 0, RowText(sec.underlyingCode).c_str(),
                                &found) >= 0) {
            index = found;
        }
    }
    return index;
}

// The base asset of one futures contract or option, for the set's building and for its digest alike:
// found once, and its row read into the caller's scratch row once, by the first of them that asks.
class BaseAsset {
public:
    BaseAsset(const char* client, const CLASS_INFO& cls, const SEC_INFO& sec, SEC_INFO& scratch)
        : m_client(client), m_cls(cls), m_sec(sec), m_scratch(scratch) {}
    int Index() {
        if (!m_resolved) {
            m_index = ResolveBaseAsset(m_client, m_cls, m_sec);
            m_resolved = true;
        }
        return m_index;
    }
    // Null when the base asset has no row.
    const SEC_INFO* Row() {
        if (!m_read) {
            m_hasRow = Index() >= 0 && m_scratch.Load(m_index, false);
            m_read = true;
        }
        return m_hasRow ? &m_scratch : nullptr;
    }

private:
    const char* m_client;
    const CLASS_INFO& m_cls;
    const SEC_INFO& m_sec;
    SEC_INFO& m_scratch;
    int m_index = -1;
    bool m_resolved = false;
    bool m_read = false;
    bool m_hasRow = false;
};

// The layer's candidates for a futures contract or option and for its base asset.
void AddDerivative(const CLASS_INFO& cls, const SEC_INFO& sec, int secIndex, int64_t keyValue, BaseAsset& baseAsset,
                   InstrumentSetBuilder& target, int layer) {
    const int base = baseAsset.Index();
    // Many derivatives share a base asset: its entry is offered, and its row read, for the first of them
    // only.
    if (base >= 0) {
        if (target.FirstBase(layer, base)) {
            if (const SEC_INFO* row = baseAsset.Row()) {
                const SEC_INFO& baseRow = *row;
                char code[sizeof baseRow.code + 3];
                const size_t codeLength = Bracketed(code, baseRow.code);
                char name[sizeof baseRow.name + 3];
                const size_t nameLength = Bracketed(name, baseRow.name);
                target.Add(CODE_VALUE(code, keyValue), base, kInstrumentKindBaseAsset, name, nameLength, true, code + 1,
                           codeLength - 2, layer);
            }
        }
    } else if (sec.underlyingCode[0]) {
        char code[sizeof sec.underlyingCode + 3];
        const size_t codeLength = Bracketed(code, sec.underlyingCode);
        const CODE_VALUE key(code, keyValue);
        if (target.FirstBase(layer, key)) {
            target.Add(key, -1, kInstrumentKindBaseAsset, code, codeLength, true, code + 1, codeLength - 2, layer);
        }
    }

    const CODE_VALUE key = FieldKey(sec.code, keyValue);
    char formatted[INSTRUMENT_ENTRY::kNameLength + 1];
    const char* name = sec.name;
    size_t nameLength;
    if (sec.type == 4 && CSettings::GetShowAdvancedSecName()) {
        name = sec.FormatOptionCode(formatted, sizeof formatted);
        nameLength = strlen(formatted);
    } else {
        nameLength = FieldTextLength(sec.name, INSTRUMENT_ENTRY::kNameLength);
    }
    // The first entry of a code stays, except that the same code from a class flagged as secondary
    // gives way to this one.
    target.Add(key, secIndex, sec.type, name, nameLength, false, sec.underlyingCode,
               FieldTextLength(sec.underlyingCode, INSTRUMENT_ENTRY::kBaseCodeLength), layer,
               !(cls.flags & kSecondaryClassFlag));
}

}  // namespace

const char* CODE_VALUE::Set(const char* code, int64_t value) {
    CopyCut(Code, code);
    Value = value;
    return Code;
}

int CompareInstrumentCodes(const char* a, const char* b) {
    static const char kRouble[] = "RUR";
    if (!a) a = "";
    if (!b) b = "";
    const unsigned char* upper = Upper();
    if (IsRoubleKey(a, upper)) a = kRouble;
    if (IsRoubleKey(b, upper)) b = kRouble;
    for (;; ++a, ++b) {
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
    char* texts = new char[nameLength + baseLength + 2];
    if (nameLength) memcpy(texts, name, nameLength);
    texts[nameLength] = '\0';
    if (baseLength) memcpy(texts + nameLength + 1, baseCode, baseLength);
    texts[nameLength + 1 + baseLength] = '\0';
    return texts;
}

}  // namespace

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
    m_ownsTexts = 1;
}

INSTRUMENT_ENTRY::INSTRUMENT_ENTRY(INSTRUMENT_ENTRY&& other) noexcept : INSTRUMENT_ENTRY(other, other.m_texts) {
    m_ownsTexts = other.m_ownsTexts;
    other.m_ownsTexts = 0;
}

INSTRUMENT_ENTRY& INSTRUMENT_ENTRY::operator=(INSTRUMENT_ENTRY&& other) noexcept {
    if (this != &other) {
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

namespace {

void AddSecurity(const CLASS_INFO& cls, const SEC_INFO& sec, int secIndex, int64_t keyValue, BaseAsset& baseAsset,
                 CURRENCY_CODE_SET& currencies, InstrumentSetBuilder& target, int layer) {
    const CODE_VALUE key = FieldKey(sec.code, keyValue);
    auto insert = [&](int kind) {
        // The first one of a code stays.
        target.Add(key, secIndex, kind, sec.name, FieldTextLength(sec.name, INSTRUMENT_ENTRY::kNameLength), false,
                   nullptr, 0, layer);
    };
    switch (sec.type) {
        case 1:
        case 2:
            insert(sec.type);
            break;
        case 7:
            if (cls.flags & kSecondaryClassFlag) break;
            insert(cls.type);
            break;
        case 18:
            insert(18);
            currencies.erase(RowText(sec.code));  // the set's order makes every rouble code one element
            break;
        case 3:
        case 4:
            AddDerivative(cls, sec, secIndex, keyValue, baseAsset, target, layer);
            break;
        default:
            break;
    }
}

}  // namespace

FIRM_CLASS_LISTS CollectFirmClassLists(const char* firm, const char* client) {
    FIRM_CLASS_LISTS lists;
    if (!IsEmptyText(firm) && !IsEmptyText(client)) {
        lists.push_back(GetClientClassCodes(firm, client, 0));
        return lists;
    }
    for (const std::string& code : GetFirmCodeTable()) lists.push_back(GetFirmClassCodes(code.c_str()));
    return lists;
}

CURRENCY_CODE_SET CollectCurrencyCodes() {
    CURRENCY_CODE_SET codes;
    HOST_NAME_LIST* list = CFrontClient::GetNameList(kNameListCurrencies);
    if (!list) return codes;
    for (int i = 0; i < list->count; ++i) {
        const char* name = GetNameListItem(list, i);
        if (!IsEmptyText(name)) codes.insert(name);
    }
    CFrontClient::FreeNameList(list);
    return codes;
}

namespace {

// What a set is made of besides the security rows: the currencies, the firms' class lists and the
// classes in the order their securities are taken.
struct SET_SOURCES {
    CURRENCY_CODE_SET currencies;
    FIRM_CLASS_LISTS lists;
    std::vector<std::pair<int, CLASS_INFO>> classes;
};

SET_SOURCES CollectSetSources(int scope, const char* firm, const char* client, bool withSecurities) {
    SET_SOURCES sources;
    if (scope == kInstrumentScopeAll) sources.currencies = CollectCurrencyCodes();
    sources.lists = CollectFirmClassLists(firm, client);

    // The classes the lists name first, in their order, then every other class.
    const int classCount = CFrontClient::GetClassCount();
    std::vector<int> order;
    std::vector<char> taken(static_cast<size_t>(classCount > 0 ? classCount : 0), 0);
    for (const auto& list : sources.lists) {
        for (const std::string& code : list) {
            const int index = CFrontClient::GetClassIndex(code.c_str());
            if (index < 0 || index >= classCount || taken[index]) continue;
            taken[index] = 1;
            order.push_back(index);
        }
    }
    for (int i = 0; i < classCount; ++i) {
        if (!taken[i]) order.push_back(i);
    }

    std::vector<std::pair<int, CLASS_INFO>>& classes = sources.classes;
    classes.reserve(order.size());
    for (int classIndex : order) {
        classes.emplace_back(classIndex, CLASS_INFO());
        if (!classes.back().second.Load(classIndex, withSecurities)) classes.pop_back();
    }
    return sources;
}

// Running 64-bit hashes of words, the words dealt to four of them in turn so that a processor works on
// them side by side (a hundred thousand security rows are hashed at every picker's opening): sets whose
// sources give the same hashes are taken to be equal. Every step is one-to-one, so a change of any one
// word always changes the digest.
class SourceDigest {
public:
    void Word(uint64_t word) {
        uint64_t& lane = m_lanes[m_words++ & 3];
        lane = (lane ^ word) * 0x9E3779B97F4A7C15ULL;
        lane ^= lane >> 32;
    }
    // A text's length and words folded into one word first, each step one-to-one as well.
    void Bytes(const char* bytes, size_t length) {
        uint64_t folded = length;
        for (; length >= 8; bytes += 8, length -= 8) {
            uint64_t word;
            memcpy(&word, bytes, 8);
            folded = (folded ^ word) * 0xC2B2AE3D27D4EB4FULL;
            folded ^= folded >> 29;
        }
        if (length) {
            uint64_t word = 0;
            for (size_t at = 0; at < length; ++at) word |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at])) << (8 * at);
            folded = (folded ^ word) * 0xC2B2AE3D27D4EB4FULL;
            folded ^= folded >> 29;
        }
        Word(folded);
    }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    // A host row's text field, which need not end with a zero.
    template <size_t N>
    void Field(const char (&field)[N]) {
        Bytes(field, FieldLength(field, N));
    }
    bool operator==(const SourceDigest& other) const {
        return m_words == other.m_words && memcmp(m_lanes, other.m_lanes, sizeof m_lanes) == 0;
    }

private:
    uint64_t m_lanes[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
    uint64_t m_words = 0;
};

// What a security row gives a set of every instrument: its own fields, and for a futures contract or
// option its base asset as the set finds it and that asset's row. `loaded` is the row at the index,
// null when the host has none; `baseAsset` is that row's.
void AddSecurityRow(SourceDigest& digest, int secIndex, const SEC_INFO* loaded, BaseAsset& baseAsset,
                    std::vector<uint8_t>& basesSeen) {
    digest.Word(static_cast<uint64_t>(static_cast<int64_t>(secIndex)));
    if (!loaded) {
        digest.Word(0);
        return;
    }
    const SEC_INFO& sec = *loaded;
    digest.Word(1);
    digest.Word(static_cast<uint64_t>(sec.type) << 32 | static_cast<uint32_t>(sec.flags));
    digest.Word(static_cast<uint64_t>(static_cast<uint32_t>(sec.classIndex)) << 32 |
                static_cast<uint32_t>(sec.expiryDate));
    digest.Word(static_cast<uint64_t>(sec.strike));
    digest.Field(sec.code);
    digest.Field(sec.name);
    digest.Field(sec.shortName);
    digest.Field(sec.underlyingClass);
    digest.Field(sec.underlyingCode);
    digest.Word(static_cast<uint64_t>(static_cast<int64_t>(sec.underlyingIndex)));
    if (sec.type != 3 && sec.type != 4) return;
    const int base = baseAsset.Index();
    digest.Word(static_cast<uint64_t>(static_cast<int64_t>(base)));
    // A base asset's row is taken with its first derivative; the others give its index only.
    if (base < 0) return;
    if (static_cast<size_t>(base) >= basesSeen.size()) basesSeen.resize(static_cast<size_t>(base) + 1024, 0);
    if (basesSeen[static_cast<size_t>(base)]) return;
    basesSeen[static_cast<size_t>(base)] = 1;
    if (const SEC_INFO* baseRow = baseAsset.Row()) {
        digest.Field(baseRow->code);
        digest.Field(baseRow->name);
        digest.Field(baseRow->shortName);
    }
}

// The security rows go last, a class at a time: the building of a set takes them as it reads them.
// The list of bases seen is kept between checks (every picker's opening makes one) and emptied here.
SourceDigest DigestHead(const SET_SOURCES& sources, std::vector<uint8_t>& basesSeen) {
    SourceDigest digest;
    digest.Word(static_cast<uint64_t>(CSettings::GetShowAdvancedSecName()));
    digest.Word(sources.currencies.size());
    for (const std::string& code : sources.currencies) digest.Text(code);
    const std::vector<std::string>& firms = GetFirmCodeTable();
    digest.Word(firms.size());
    for (const std::string& code : firms) digest.Text(code);
    digest.Word(sources.lists.size());
    for (const auto& list : sources.lists) {
        digest.Word(list.size());
        for (const std::string& code : list) digest.Text(code);
    }
    const int classCount = CFrontClient::GetClassCount();
    digest.Word(static_cast<uint64_t>(static_cast<int64_t>(classCount)));
    // Every class row, for the class of a security that another one's code gives way to.
    for (int i = 0; i < classCount; ++i) {
        CLASS_INFO cls;
        if (!cls.Load(i, false)) {
            digest.Word(0);
            continue;
        }
        digest.Word(static_cast<uint64_t>(cls.flags));
        digest.Word(static_cast<uint64_t>(static_cast<uint16_t>(cls.type)) << 32 | static_cast<uint32_t>(cls.ownIndex));
        digest.Field(cls.code);
        digest.Field(cls.firmCode);
    }
    digest.Word(sources.classes.size());
    basesSeen.assign(basesSeen.size(), 0);
    return digest;
}

void AddClassHead(SourceDigest& digest, int classIndex, const CLASS_INFO& cls) {
    digest.Word(static_cast<uint64_t>(static_cast<int64_t>(classIndex)));
    digest.Word(static_cast<uint64_t>(static_cast<int64_t>(cls.securityCount)));
}

std::vector<uint8_t>& DigestBasesSeen() {
    static std::vector<uint8_t> basesSeen;
    return basesSeen;
}

// Everything a set of every instrument is read from: the sources, every class row the set looks at,
// every security of the classes and the option-name setting.
SourceDigest DigestOf(const SET_SOURCES& sources) {
    std::vector<uint8_t>& basesSeen = DigestBasesSeen();
    SourceDigest digest = DigestHead(sources, basesSeen);
    SEC_INFO sec;
    SEC_INFO baseRow;
    for (const auto& item : sources.classes) {
        const CLASS_INFO& cls = item.second;
        AddClassHead(digest, item.first, cls);
        for (int i = 0; i < cls.securityCount; ++i) {
            const int secIndex = cls.securities[i];
            const bool loaded = secIndex >= 0 && sec.Load(secIndex, false);
            BaseAsset baseAsset(nullptr, cls, sec, baseRow);
            AddSecurityRow(digest, secIndex, loaded ? &sec : nullptr, baseAsset, basesSeen);
        }
    }
    return digest;
}

INSTRUMENT_SET BuildFromSources(SET_SOURCES sources, int scope, const char* firm, const char* client,
                                const std::map<int, HOLDING_ROW>* holdings,
                                InstrumentSetBuilder::SPARE* spare = nullptr, SourceDigest* digest = nullptr) {
    // The digest of a set of every instrument made while its rows are read, in DigestOf's order.
    std::vector<uint8_t>& basesSeen = DigestBasesSeen();
    if (digest) *digest = DigestHead(sources, basesSeen);
    CURRENCY_CODE_SET& currencies = sources.currencies;
    const FIRM_CLASS_LISTS& lists = sources.lists;
    const std::vector<std::pair<int, CLASS_INFO>>& classes = sources.classes;
    const bool singleList = !IsEmptyText(firm) && !IsEmptyText(client);
    size_t expected = currencies.size() + 16;
    for (const auto& item : classes) {
        const int securities = holdings ? static_cast<int>(holdings->size()) : item.second.securityCount;
        expected += static_cast<size_t>(std::max(securities, 0));
    }
    // Base assets come on top of the securities.
    InstrumentSetBuilder target(std::min<size_t>(expected + expected / 4, 1u << 24), spare);
    SEC_INFO sec;      // each row read into the same one
    SEC_INFO baseRow;  // and each base asset's
    for (const auto& item : classes) {
        const int classIndex = item.first;
        const CLASS_INFO& cls = item.second;
        const std::string classCode = RowText(cls.code);
        const std::string classFirm = RowText(cls.firmCode);
        const int firmIndex = FindFirmCode(classFirm.c_str());
        const int64_t keyValue = scope == kInstrumentScopeClient ? firmIndex : -1;

        // A class that its firm's list leaves out gives its codes only where no class the lists name has
        // them. With one firm and client the client's list governs the classes of that firm.
        const std::vector<std::string>* governing = nullptr;
        if (singleList) {
            if (classFirm == firm && !lists.empty()) governing = &lists[0];
        } else if (firmIndex >= 0 && firmIndex < static_cast<int>(lists.size())) {
            governing = &lists[firmIndex];
        }
        bool named = true;
        if (governing) {
            named = false;
            for (const std::string& code : *governing) named = named || code == classCode;
        }
        const int layer = named ? InstrumentSetBuilder::kNamedClasses : InstrumentSetBuilder::kOtherClasses;

        auto add = [&](int secIndex) {
            const bool loaded = secIndex >= 0 && sec.Load(secIndex, false);
            // Only a set of every instrument has a digest, and it is built for no client: the digest's
            // base assets are the building's.
            BaseAsset baseAsset(client, cls, sec, baseRow);
            if (digest) AddSecurityRow(*digest, secIndex, loaded ? &sec : nullptr, baseAsset, basesSeen);
            if (loaded) AddSecurity(cls, sec, secIndex, keyValue, baseAsset, currencies, target, layer);
        };
        if (digest) AddClassHead(*digest, classIndex, cls);
        if (holdings) {
            for (const auto& holding : *holdings) {
                add(CFrontClient::GetSecIndexInClass(holding.second.secCode, classIndex));
            }
        } else {
            for (int i = 0; i < cls.securityCount; ++i) add(cls.securities[i]);
        }
    }

    for (const std::string& code : currencies) {
        const CODE_VALUE key(code.c_str(), -1);
        target.Add(key, -1, kInstrumentKindCurrency, "", 0, false, nullptr, 0, InstrumentSetBuilder::kCurrencies);
    }
    return target.Finish();
}

}  // namespace

INSTRUMENT_SET BuildInstrumentSet(int scope, const char* firm, const char* client,
                                  const std::map<int, HOLDING_ROW>* holdings) {
    return BuildFromSources(CollectSetSources(scope, firm, client, holdings == nullptr), scope, firm, client,
                            holdings);
}

namespace {

struct SHARED_SET {
    std::shared_ptr<INSTRUMENT_SET> kept;
    InstrumentSetBuilder::SPARE spare;
    SourceDigest keptDigest;
};

SHARED_SET& SharedSet() {
    static SHARED_SET shared;
    return shared;
}

}  // namespace

std::shared_ptr<const INSTRUMENT_SET> GetSharedInstrumentSet() {
    SHARED_SET& shared = SharedSet();
    std::shared_ptr<INSTRUMENT_SET>& kept = shared.kept;
    SET_SOURCES sources = CollectSetSources(kInstrumentScopeAll, nullptr, nullptr, true);
    if (!kept) {
        // The first set: its digest is made as its rows are read, rather than reading them twice.
        kept = std::make_shared<INSTRUMENT_SET>(BuildFromSources(std::move(sources), kInstrumentScopeAll, nullptr,
                                                                 nullptr, nullptr, &shared.spare, &shared.keptDigest));
        return kept;
    }
    const SourceDigest digest = DigestOf(sources);
    if (!(digest == shared.keptDigest)) {
        // The old set goes before the new one is made; when no picker holds it any more, the new one is
        // made in its memory.
        if (kept.use_count() == 1) InstrumentSetBuilder::Recycle(*kept, shared.spare);
        kept.reset();
        kept = std::make_shared<INSTRUMENT_SET>(
            BuildFromSources(std::move(sources), kInstrumentScopeAll, nullptr, nullptr, nullptr, &shared.spare));
        shared.keptDigest = digest;
    }
    return kept;
}

void ReleaseSharedInstrumentSet() {
    SHARED_SET& shared = SharedSet();
    shared.kept.reset();
    shared.spare = InstrumentSetBuilder::SPARE();
}

// ----- the set

INSTRUMENT_SET::INSTRUMENT_SET(const INSTRUMENT_SET& other) {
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
    if (m_chunks.empty() || m_size - m_used < length) {
        if (!m_chunks.empty()) ++m_current;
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
    return at != m_order.cend() && CompareInstrumentCodes((*at)->Code(), key.Code) == 0 ? iterator(at) : end();
}

INSTRUMENT_SET::const_iterator INSTRUMENT_SET::FindByKey(const CODE_VALUE& key) const {
    return const_cast<INSTRUMENT_SET*>(this)->FindByKey(key);
}

INSTRUMENT_SET::value_type* INSTRUMENT_SET::Store(const CODE_VALUE& key, const INSTRUMENT_ENTRY& entry) {
    if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max<size_t>(16, m_order.size() / 8));
    }
    // Under the key's code and value, as a set's entries are.
    m_blocks.back().push_back(INSTRUMENT_ENTRY(
        entry, m_names.Add(entry.Name(), strlen(entry.Name()), entry.BaseCode(), strlen(entry.BaseCode()))));
    INSTRUMENT_ENTRY& stored = m_blocks.back().back();
    memcpy(stored.m_code, key.Code, sizeof stored.m_code);
    stored.m_keyValue = static_cast<int32_t>(key.Value);
    return &stored;
}

std::pair<INSTRUMENT_SET::iterator, bool> INSTRUMENT_SET::InsertEntry(const CODE_VALUE& key, const INSTRUMENT_ENTRY& entry) {
    const auto at = LowerBound(key.Code);
    if (at != m_order.cend() && CompareInstrumentCodes((*at)->Code(), key.Code) == 0) {
        return {iterator(at), false};
    }
    const auto index = at - m_order.cbegin();
    m_order.insert(m_order.cbegin() + index, Store(key, entry));
    return {iterator(m_order.cbegin() + index), true};
}

ptrdiff_t INSTRUMENT_SET::Ordinal(const INSTRUMENT_ENTRY* entry) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(entry);
    size_t base = 0;
    for (const std::vector<value_type>& block : m_blocks) {
        if (!block.empty()) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(&block.front());
            const uintptr_t offset = address - first;
            if (address >= first && offset % sizeof(value_type) == 0 && offset / sizeof(value_type) < block.size()) {
                return static_cast<ptrdiff_t>(base + offset / sizeof(value_type));
            }
        }
        base += block.capacity();
    }
    return -1;
}

size_t INSTRUMENT_SET::OrdinalCount() const {
    size_t count = 0;
    for (const std::vector<value_type>& block : m_blocks) count += block.capacity();
    return count;
}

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
    if (m_count == 0) return;
    std::fill(m_flags.begin(), m_flags.end(), 0);
    m_others.clear();
    m_count = 0;
}

std::map<std::string, std::string> BuildBaseAssetMap(const INSTRUMENT_SET& set) {
    std::map<std::string, std::string> map;
    for (const auto& item : set) {
        if (!item.IsBaseAsset && item.BaseCode()[0]) map.emplace(item.Code(), item.BaseCode());
    }
    return map;
}
