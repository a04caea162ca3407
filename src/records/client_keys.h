// The client keys: firm and client code (FIRM_CLIENT), with a tag (FIRM_CLIENT_TAG) and a limit kind
// (FIRM_CLIENT_TAG_KIND). Firm codes and tags are interned once into process-wide code tables and the
// keys hold their 16-bit indexes, so that keys stay small and equal firms and tags are recognised
// without touching their texts. Keys and tables are used on the host's user-interface thread only.
//
// A 16-bit index cannot name more than 65,536 codes. The index 0xFFFF (kNoCodeIndex) is kept out of
// the tables, which therefore hold at most 65,535 codes each: once a table is full a new code is
// refused and logged, never given an index that already belongs to another code. Interning it yields
// kNoCodeIndex; a key built or set with it has no firm (HasFirm() is false) or no tag (HasTag() is
// false), shows an empty firm or tag text, and SetFirm/SetTag answer false. Codes already in the table
// keep being found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The index that no code of a table holds: the result of interning into a full table.
constexpr uint16_t kNoCodeIndex = 0xFFFF;
// Codes per table: every 16-bit index but kNoCodeIndex.
constexpr size_t kMaxCodeTableEntries = kNoCodeIndex;

// Index of the text in its table (case-sensitive); -1 when absent or for a null text.
int FindFirmCode(const char* code);
int FindTag(const char* tag);
// Index of the text, appended when absent (a null text counts as empty); kNoCodeIndex when the table
// is full.
uint16_t InternFirmCode(const char* code);
uint16_t InternTag(const char* tag);
const std::vector<std::string>& GetFirmCodeTable();

// The client code as the host shows it: the client's name when the host is set to show names, else
// the code itself.
std::string ShownClientCode(const char* code);

// Market type 0 needs the spot (or FX) market, 2 the derivatives market, 1 is always accepted and any
// other value refused.
bool IsMarketTypeEnabled(int marketType, bool spotEnabled, bool derivativesEnabled);

struct PADDED_CLIENT_CODE;

class FIRM_CLIENT {
public:
    static constexpr uint8_t kUnsetType = 255;
    // Market types: spot only, spot and derivatives (the derivatives side has the linked code),
    // derivatives only.
    static constexpr uint8_t kSpotMarket = 0;
    static constexpr uint8_t kBothMarkets = 1;
    static constexpr uint8_t kDerivativesMarket = 2;
    // Codes are cut to 12 characters.
    static constexpr size_t kCodeLength = 12;
    // The longest display text of ToString.
    static constexpr size_t kDisplayLength = 128;

    // A null client code gives an empty code.
    FIRM_CLIENT(const char* firmCode, const char* clientCode);
    FIRM_CLIENT(const char* firmCode, const char* clientCode, uint8_t marketType, uint8_t clientType);
    FIRM_CLIENT(const FIRM_CLIENT& other);
    FIRM_CLIENT& operator=(const FIRM_CLIENT& other);
    // A moved key takes the other's linked code along; the other asks the host again should it need one.
    // Without a throwing copy, containers of keys and of records holding keys move them when they grow.
    FIRM_CLIENT(FIRM_CLIENT&& other) noexcept;
    FIRM_CLIENT& operator=(FIRM_CLIENT&& other) noexcept;
    virtual ~FIRM_CLIENT();

    virtual uint8_t GetMarketType() const { return m_marketType; }
    virtual uint8_t GetClientType() const { return m_clientType; }
    // The type bytes as the key holds them (kUnsetType for one not known): unlike the getters above,
    // a margin row never asks the host for them here.
    uint8_t GetKeptMarketType() const { return m_marketType; }
    uint8_t GetKeptClientType() const { return m_clientType; }
    // The display text, cut to size - 1 characters and terminated: "client [firm]", or for market type 1
    // "client / linked code [firm]", codes as the host shows them (names when it is set so). A null
    // buffer gives null and nothing is written. `showTag`: the caller runs in offline mode, where a tagged
    // key shows its tag; a key without a tag ignores it.
    virtual char* Format(char* buffer, size_t size, bool showTag) const;

    // Empty when the key has no firm.
    const char* GetFirmCode() const;
    uint16_t GetFirmIndex() const { return m_firmIndex; }
    bool HasFirm() const { return m_firmIndex != kNoCodeIndex; }
    const char* GetClientCode() const { return m_clientCode; }
    // A null code leaves the code unchanged.
    void SetClientCode(const char* code);
    // True when the code is this key's client code.
    inline bool HasClientCode(const PADDED_CLIENT_CODE& code) const;
    // False when the firm-code table is full: the key then has no firm.
    bool SetFirm(const char* firmCode);

    // The client's code in the host's derivatives tables: the client code unless the market type is 1;
    // for market type 1 the host's linked code, asked once and kept (the client code when the host has
    // none) until ResetLinkedCode.
    const char* GetLinkedCode() const;
    void ResetLinkedCode();

    // Through GetClientType, so that a row that learns its type late answers with it.
    bool IsClientType4() const { return IsClientType4Value(GetClientType()); }
    bool IsClientType5() const { return IsClientType5Value(GetClientType()); }
    static bool IsClientType4Value(int type) { return type == 4; }
    static bool IsClientType5Value(int type) { return type == 5; }

    // The first row of the client in host table 9 and table 10, by its derivatives code (the client code
    // for market type 2, else the linked code); -1 when none.
    int FindFirstTable9Row() const;
    int FindFirstTable10Row() const;

    // By client code, then firm text; tag and limit kind are not looked at.
    bool operator<(const FIRM_CLIENT& other) const;
    bool operator==(const FIRM_CLIENT& other) const;
    bool operator!=(const FIRM_CLIENT& other) const { return !(*this == other); }
    std::string ToString(bool showTag) const;

protected:
    // The display text of a key of this firm and client with the tag joined to the brackets.
    char* FormatWithTag(char* buffer, size_t size, const char* tag) const;

    mutable char* m_linkedCode = nullptr;  // kCodeLength + 1 bytes once asked for
    char m_clientCode[kCodeLength + 1] = {};
    // Margin rows learn their type bytes from the host on the first read of an unset byte.
    mutable uint8_t m_clientType = kUnsetType;
    uint16_t m_firmIndex = kNoCodeIndex;
    mutable uint8_t m_marketType = kUnsetType;
};

// A client code as a key holds it: cut to kCodeLength characters, every byte after them zero (a key's
// own code is kept so). Two such codes compare whole, a word or two at a time, where a compare of texts
// goes character by character and stops at a place that differs from row to row.
struct PADDED_CLIENT_CODE {
    char text[FIRM_CLIENT::kCodeLength + 1] = {};

    PADDED_CLIENT_CODE() = default;
    // From a text of any length; null gives the empty code.
    explicit PADDED_CLIENT_CODE(const char* code) {
        if (code) memcpy(text, code, strnlen(code, FIRM_CLIENT::kCodeLength));
    }
    // From a field of at least kCodeLength bytes (such as a host record's), its text ended by the
    // first zero byte or the field's end: read a word at a time, the bytes from that zero on cleared.
    static PADDED_CLIENT_CODE FromField(const char* field) {
        uint64_t low;
        uint32_t high;
        memcpy(&low, field, sizeof low);
        memcpy(&high, field + sizeof low, sizeof high);
        // The lowest byte whose top bit this leaves set is the first zero byte of the word.
        const uint64_t lowZeros = (low - 0x0101010101010101ull) & ~low & 0x8080808080808080ull;
        const uint32_t highZeros = (high - 0x01010101u) & ~high & 0x80808080u;
        if (lowZeros) {
            low &= (lowZeros & -lowZeros) - 1;  // the bits below the first zero byte's top bit
            high = 0;
        } else if (highZeros) {
            high &= (highZeros & -highZeros) - 1;
        }
        PADDED_CLIENT_CODE code;
        memcpy(code.text, &low, sizeof low);
        memcpy(code.text + sizeof low, &high, sizeof high);
        return code;
    }
    // True when the other holds the same code: another padded code's bytes, such as a key's own.
    bool SameAs(const char* padded) const {
        static_assert(sizeof text == 13, "two words of eight bytes cover the code and its end");
        uint64_t a0, a1, b0, b1;
        memcpy(&a0, text, 8);
        memcpy(&a1, text + 5, 8);
        memcpy(&b0, padded, 8);
        memcpy(&b1, padded + 5, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
};

inline bool FIRM_CLIENT::HasClientCode(const PADDED_CLIENT_CODE& code) const { return code.SameAs(m_clientCode); }

class FIRM_CLIENT_TAG : public FIRM_CLIENT {
public:
    FIRM_CLIENT_TAG(const char* firmCode, const char* clientCode, const char* tag);
    FIRM_CLIENT_TAG(const char* firmCode, const char* clientCode, const char* tag, uint8_t marketType,
                    uint8_t clientType);
    FIRM_CLIENT_TAG(const FIRM_CLIENT_TAG& other) = default;
    FIRM_CLIENT_TAG& operator=(const FIRM_CLIENT_TAG& other) = default;

    // With `showTag` (offline mode) a non-empty tag joins the brackets: "client [firm, tag]".
    char* Format(char* buffer, size_t size, bool showTag) const override;

    // Empty when the key has no tag.
    const char* GetTag() const;
    uint16_t GetTagIndex() const { return m_tagIndex; }
    bool HasTag() const { return m_tagIndex != kNoCodeIndex; }
    // False when the tag table is full: the key then has no tag.
    bool SetTag(const char* tag);

    // By client code, firm text, then tag text.
    bool operator<(const FIRM_CLIENT_TAG& other) const;
    // -1 when a is before b, 1 when b is before a, else 0: the comparison of sorted client lists.
    static int Compare(const FIRM_CLIENT_TAG& a, const FIRM_CLIENT_TAG& b);

protected:
    uint16_t m_tagIndex = kNoCodeIndex;
};

class FIRM_CLIENT_TAG_KIND : public FIRM_CLIENT_TAG {
public:
    FIRM_CLIENT_TAG_KIND(const char* firmCode, const char* clientCode, const char* tag, int kind, uint8_t marketType,
                         uint8_t clientType);
    FIRM_CLIENT_TAG_KIND(const FIRM_CLIENT_TAG_KIND& other) = default;
    FIRM_CLIENT_TAG_KIND& operator=(const FIRM_CLIENT_TAG_KIND& other) = default;

    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }

    // The smaller limit kind first, then as the tagged key.
    bool operator<(const FIRM_CLIENT_TAG_KIND& other) const;

protected:
    int32_t m_kind = 0;
};

// The first row of the client in host table 12 (money positions) and 13 (security positions), by the
// client code; -1 when none.
int FindFirstMoneyLimitRow(const FIRM_CLIENT& key);
int FindFirstDepoLimitRow(const FIRM_CLIENT& key);

// Seam for tests: a smaller table size, so that a full table can be reached without 65,535 codes
// (0: back to kMaxCodeTableEntries; never above it).
namespace client_keys_testing {
void SetCodeTableLimit(size_t limit);
}
