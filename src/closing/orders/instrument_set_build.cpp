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

using instrument_text::CopyShort;
using instrument_text::FieldLength;
using instrument_text::FieldTextLength;
using instrument_text::IsRoubleKey;
using instrument_text::Upper;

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

