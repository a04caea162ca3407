/*
 * Gives clients a compact identity built from client code, firm and optionally tag and limit kind,
 * with ordering, display text and searches for their first rows in the host's tables. Building a
 * key, or setting its firm or tag, interns that text into a shared table; comparison and display
 * turn the index back into text. The client code itself lies in the key, cut and zero-padded. For
 * market type 1 the linked code is asked of the host on first need and cached in a heap buffer
 * owned by one key, so copies duplicate it and moves hand it over.
 */
#include "records/client_keys.h"

#include <cstdio>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"

namespace {

// Both tables live from the module's load to its unload and only grow, so an index stays valid.
std::vector<std::string>& FirmCodes() {
    // Created on the first call, so a key built during another file's static initialisation
    // already finds a constructed table.
    static std::vector<std::string> table;
    return table;
}

std::vector<std::string>& Tags() {
    static std::vector<std::string> table;
    return table;
}

size_t g_tableLimit = kMaxCodeTableEntries;

// The index found last in each table: a pass asks for the same firm and tag row after row.
size_t g_lastFirm = 0;
size_t g_lastTag = 0;

// Tries the index found last before scanning from the start; a miss walks the whole table. Only a
// successful scan moves `last`, so a code just appended costs one scan on its next lookup.
int FindCode(const std::vector<std::string>& table, size_t& last, const char* text) {
    if (!text) return -1;
    if (last < table.size() && SameText(table[last], text)) return static_cast<int>(last);
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == text) {
            last = i;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The lookup precedes the limit check so that a full table still answers for the codes it has. A
// new index is the size before the append: with three codes held, the fourth gets 3. At the
// highest limit the last index given is 65,534, which leaves kNoCodeIndex free.
uint16_t InternCode(std::vector<std::string>& table, size_t& last, const char* text, const char* function) {
    const char* code = text ? text : "";
    const int found = FindCode(table, last, code);
    if (found >= 0) return static_cast<uint16_t>(found);
    // A 16-bit index past the last one would wrap onto a code already in the table, and the key would
    // silently name another firm or tag.
    if (table.size() >= g_tableLimit) {
        LogWrite(1, function, __LINE__, "The table is full (%u codes), the code '%s' is refused",
                 static_cast<unsigned>(table.size()), code);
        return kNoCodeIndex;
    }
    table.emplace_back(code);
    return static_cast<uint16_t>(table.size() - 1);
}

// kNoCodeIndex lies past the end of even a full table, so it reads as an empty text without a test
// of its own. The pointer belongs to the table's string: a later append can reallocate the vector
// and move short texts, so hold the index, not the pointer, across interning.
const char* CodeAt(const std::vector<std::string>& table, uint16_t index) {
    return index < table.size() ? table[index].c_str() : "";
}

// Cut, every byte after the code cleared: keys compare their codes whole.
void ClientKeysCopyCode(char (&target)[FIRM_CLIENT::kCodeLength + 1], const char* code) {
    memcpy(target, PADDED_CLIENT_CODE(code).text, sizeof target);
}

// The buffer has 13 bytes however short the code is, because copy assignment reuses it by copying
// kCodeLength + 1 bytes. Null stays null and means that the linked code has not been asked for.
char* CopyLinkedCode(const char* code) {
    if (!code) return nullptr;
    char* copy = new char[FIRM_CLIENT::kCodeLength + 1];
    const size_t length = strnlen(code, FIRM_CLIENT::kCodeLength);
    memcpy(copy, code, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

// Kept as a copy: the host's text may live in a buffer that its next answer overwrites.
std::string ShownClientCode(const char* code) {
    if (!code) return std::string();
    const char* shown = CFrontClient::ClientCodeToFio(code);
    return shown && *shown ? std::string(shown) : std::string(code);
}

int FindFirmCode(const char* code) { return FindCode(FirmCodes(), g_lastFirm, code); }
int FindTag(const char* tag) { return FindCode(Tags(), g_lastTag, tag); }
uint16_t InternFirmCode(const char* code) { return InternCode(FirmCodes(), g_lastFirm, code, "InternFirmCode"); }
uint16_t InternTag(const char* tag) { return InternCode(Tags(), g_lastTag, tag, "InternTag"); }
const std::vector<std::string>& GetFirmCodeTable() { return FirmCodes(); }

// A type byte still at kUnsetType (255) reaches the default case and is refused whichever markets
// are enabled.
bool IsMarketTypeEnabled(int marketType, bool spotEnabled, bool derivativesEnabled) {
    switch (marketType) {
        case FIRM_CLIENT::kSpotMarket: return spotEnabled;
        case FIRM_CLIENT::kBothMarkets: return true;
        case FIRM_CLIENT::kDerivativesMarket: return derivativesEnabled;
        default: return false;
    }
}

// ----- FIRM_CLIENT

FIRM_CLIENT::FIRM_CLIENT(const char* firmCode, const char* clientCode)
    : FIRM_CLIENT(firmCode, clientCode, kUnsetType, kUnsetType) {}

FIRM_CLIENT::FIRM_CLIENT(const char* firmCode, const char* clientCode, uint8_t marketType, uint8_t clientType)
    : m_clientType(clientType), m_firmIndex(InternFirmCode(firmCode)), m_marketType(marketType) {
    ClientKeysCopyCode(m_clientCode, clientCode ? clientCode : "");
}

FIRM_CLIENT::FIRM_CLIENT(const FIRM_CLIENT& other)
    : m_linkedCode(CopyLinkedCode(other.m_linkedCode)),
      m_clientType(other.m_clientType),
      m_firmIndex(other.m_firmIndex),
      m_marketType(other.m_marketType) {
    memcpy(m_clientCode, other.m_clientCode, sizeof m_clientCode);
}

FIRM_CLIENT& FIRM_CLIENT::operator=(const FIRM_CLIENT& other) {
    if (this == &other) return *this;
    if (other.m_linkedCode && m_linkedCode) {
        // A pass assigns each client's key anew: the buffer it has is reused.
        memcpy(m_linkedCode, other.m_linkedCode, kCodeLength + 1);
    } else {
        delete[] m_linkedCode;
        m_linkedCode = CopyLinkedCode(other.m_linkedCode);
    }
    memcpy(m_clientCode, other.m_clientCode, sizeof m_clientCode);
    m_clientType = other.m_clientType;
    m_firmIndex = other.m_firmIndex;
    m_marketType = other.m_marketType;
    return *this;
}

FIRM_CLIENT::FIRM_CLIENT(FIRM_CLIENT&& other) noexcept
    : m_linkedCode(other.m_linkedCode),
      m_clientType(other.m_clientType),
      m_firmIndex(other.m_firmIndex),
      m_marketType(other.m_marketType) {
    // Without this both destructors would free the same buffer.
    other.m_linkedCode = nullptr;
    memcpy(m_clientCode, other.m_clientCode, sizeof m_clientCode);
}

FIRM_CLIENT& FIRM_CLIENT::operator=(FIRM_CLIENT&& other) noexcept {
    if (this == &other) return *this;
    delete[] m_linkedCode;
    m_linkedCode = other.m_linkedCode;
    other.m_linkedCode = nullptr;
    memcpy(m_clientCode, other.m_clientCode, sizeof m_clientCode);
    m_clientType = other.m_clientType;
    m_firmIndex = other.m_firmIndex;
    m_marketType = other.m_marketType;
    return *this;
}

FIRM_CLIENT::~FIRM_CLIENT() { delete[] m_linkedCode; }

const char* FIRM_CLIENT::GetFirmCode() const { return CodeAt(FirmCodes(), m_firmIndex); }

void FIRM_CLIENT::SetClientCode(const char* code) {
    if (code) ClientKeysCopyCode(m_clientCode, code);
}

// A refused firm also replaces the earlier one; the key does not fall back to it.
bool FIRM_CLIENT::SetFirm(const char* firmCode) {
    m_firmIndex = InternFirmCode(firmCode);
    return HasFirm();
}

// Const, yet the first call for market type 1 fills the mutable cache. The fallback to the client
// code is cached too, so a host without a linked code is not asked again on each call. Treat the
// pointer as good only until the key is reset, assigned, moved or destroyed.
const char* FIRM_CLIENT::GetLinkedCode() const {
    if (GetMarketType() != kBothMarkets) return m_clientCode;
    if (!m_linkedCode) {
        char buffer[kCodeLength + 1] = {};
        const char* answer = GetParentClientCode(GetFirmCode(), m_clientCode, buffer, sizeof buffer);
        m_linkedCode = CopyLinkedCode(answer && *answer ? answer : m_clientCode);
    }
    return m_linkedCode;
}

// SetFirm and SetClientCode leave the cached code alone, so call this after them to have the next
// GetLinkedCode ask for the new pair.
void FIRM_CLIENT::ResetLinkedCode() {
    delete[] m_linkedCode;
    m_linkedCode = nullptr;
}

// The index starts at -1 and the call's own result is not read, so a search that writes no index
// counts as no row. The three other row searches work the same way.
int FIRM_CLIENT::FindFirstTable9Row() const {
    int index = -1;
    CFrontClient::FindFirstAccountPosRow(GetFirmCode(), GetLinkedCode(), "", -1, &index);
    return index >= 0 ? index : -1;
}

int FIRM_CLIENT::FindFirstTable10Row() const {
    int index = -1;
    CFrontClient::FindFirstTable10Row(GetFirmCode(), GetLinkedCode(), "", static_cast<int16_t>(-1), &index);
    return index >= 0 ? index : -1;
}

char* FIRM_CLIENT::Format(char* buffer, size_t size, bool) const { return FormatWithTag(buffer, size, nullptr); }

// With market type 1, client C1, linked code D1, firm F1 and tag T1 give "C1 / D1 [F1, T1]" when
// the host shows plain codes; with another type, "C1 [F1, T1]". A size of 0 leaves the buffer
// without even a terminator.
char* FIRM_CLIENT::FormatWithTag(char* buffer, size_t size, const char* tag) const {
    if (!buffer) return nullptr;
    if (size == 0) return buffer;
    const std::string client = ShownClientCode(m_clientCode);
    const char* firm = GetFirmCode();
    if (GetMarketType() == kBothMarkets) {
        const std::string linked = ShownClientCode(GetLinkedCode());
        if (tag) snprintf(buffer, size, "%s / %s [%s, %s]", client.c_str(), linked.c_str(), firm, tag);
        else snprintf(buffer, size, "%s / %s [%s]", client.c_str(), linked.c_str(), firm);
    } else {
        if (tag) snprintf(buffer, size, "%s [%s, %s]", client.c_str(), firm, tag);
        else snprintf(buffer, size, "%s [%s]", client.c_str(), firm);
    }
    return buffer;
}

std::string FIRM_CLIENT::ToString(bool showTag) const {
    char text[kDisplayLength + 1];
    return Format(text, sizeof text, showTag);
}

// Firms are ordered by text because index order only reflects which was interned first. Different
// indexes do not prove different texts: a key without a firm and one with an empty firm code both
// read as "" and compare equal.
bool FIRM_CLIENT::operator<(const FIRM_CLIENT& other) const {
    const int byClient = strcmp(m_clientCode, other.m_clientCode);
    if (byClient) return byClient < 0;
    if (m_firmIndex == other.m_firmIndex) return false;
    return strcmp(GetFirmCode(), other.GetFirmCode()) < 0;
}

// Derived keys inherit this, so two tagged keys that differ only in tag are equal here while
// FIRM_CLIENT_TAG::Compare tells them apart.
bool FIRM_CLIENT::operator==(const FIRM_CLIENT& other) const {
    return !FIRM_CLIENT::operator<(other) && !other.FIRM_CLIENT::operator<(*this);
}

int FindFirstMoneyLimitRow(const FIRM_CLIENT& key) {
    int index = -1;
    CFrontClient::FindFirstMoneyPosRow(key.GetFirmCode(), key.GetClientCode(), "", "", 0, &index);
    return index >= 0 ? index : -1;
}

int FindFirstDepoLimitRow(const FIRM_CLIENT& key) {
    int index = -1;
    CFrontClient::FindFirstClientPosRow(key.GetFirmCode(), key.GetClientCode(), "", "", 0, &index);
    return index >= 0 ? index : -1;
}

// ----- FIRM_CLIENT_TAG

FIRM_CLIENT_TAG::FIRM_CLIENT_TAG(const char* firmCode, const char* clientCode, const char* tag)
    : FIRM_CLIENT(firmCode, clientCode), m_tagIndex(InternTag(tag)) {}

FIRM_CLIENT_TAG::FIRM_CLIENT_TAG(const char* firmCode, const char* clientCode, const char* tag, uint8_t marketType,
                                 uint8_t clientType)
    : FIRM_CLIENT(firmCode, clientCode, marketType, clientType), m_tagIndex(InternTag(tag)) {}

const char* FIRM_CLIENT_TAG::GetTag() const { return CodeAt(Tags(), m_tagIndex); }

bool FIRM_CLIENT_TAG::SetTag(const char* tag) {
    m_tagIndex = InternTag(tag);
    return HasTag();
}

// A missing tag and an empty one both read as "", so neither leaves a dangling comma in the
// brackets.
char* FIRM_CLIENT_TAG::Format(char* buffer, size_t size, bool showTag) const {
    const char* tag = GetTag();
    if (*tag && showTag) return FormatWithTag(buffer, size, tag);
    return FIRM_CLIENT::Format(buffer, size, false);
}

// Equal firm texts under different indexes must go on to the tag, hence the test of `byFirm`
// before returning.
bool FIRM_CLIENT_TAG::operator<(const FIRM_CLIENT_TAG& other) const {
    const int byClient = strcmp(m_clientCode, other.m_clientCode);
    if (byClient) return byClient < 0;
    if (m_firmIndex != other.m_firmIndex) {
        const int byFirm = strcmp(GetFirmCode(), other.GetFirmCode());
        if (byFirm) return byFirm < 0;
    }
    if (m_tagIndex == other.m_tagIndex) return false;
    return strcmp(GetTag(), other.GetTag()) < 0;
}

// Limit kinds are ignored even when both arguments are FIRM_CLIENT_TAG_KIND keys.
int FIRM_CLIENT_TAG::Compare(const FIRM_CLIENT_TAG& a, const FIRM_CLIENT_TAG& b) {
    if (a.FIRM_CLIENT_TAG::operator<(b)) return -1;
    if (b.FIRM_CLIENT_TAG::operator<(a)) return 1;
    return 0;
}

// ----- FIRM_CLIENT_TAG_KIND

FIRM_CLIENT_TAG_KIND::FIRM_CLIENT_TAG_KIND(const char* firmCode, const char* clientCode, const char* tag, int kind,
                                           uint8_t marketType, uint8_t clientType)
    : FIRM_CLIENT_TAG(firmCode, clientCode, tag, marketType, clientType), m_kind(kind) {}

// Sorting groups rows by kind: kind 0 with client Z comes before kind 2 with client A.
bool FIRM_CLIENT_TAG_KIND::operator<(const FIRM_CLIENT_TAG_KIND& other) const {
    if (m_kind != other.m_kind) return m_kind < other.m_kind;
    return FIRM_CLIENT_TAG::operator<(other);
}

namespace client_keys_testing {
// One limit serves both tables and removes nothing: set to 3 while a table holds 5 codes, those
// five are still found and a sixth is refused.
void SetCodeTableLimit(size_t limit) {
    g_tableLimit = limit == 0 || limit > kMaxCodeTableEntries ? kMaxCodeTableEntries : limit;
}
}  // namespace client_keys_testing
