/*
 * Loads host rows into records and, when asked, takes over the data that a row only points to. A
 * Load lets the host write the row into the record's base, then either copies the pointed-to part
 * and turns the pointer to the copy, or sets the pointer to null. Copying a record copies its
 * buffer first and redirects the pointer afterwards. TRANS_INFO works differently: its copy is a
 * tree of blocks from the host's allocator, which FreeFields gives back. The list helpers answer
 * the class questions of the firm and account records.
 */
#include "framework/host/host_records.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"

namespace {

// Copies a host text into the record's own buffer; null (and an empty buffer) for a null text.
const char* CopyHostText(const char* text, std::vector<char>& buffer) {
    if (!text) {
        buffer.clear();
        return nullptr;
    }
    const size_t length = strlen(text);
    // The closing zero is copied too, so the buffer is one longer than the text; the list lengths
    // set by the Load methods count it.
    buffer.assign(text, text + length + 1);
    return buffer.data();
}

// After a record was copied, its row still points into the source's buffer; point it at its own.
template <class T>
T* OwnPointer(T* pointer, const std::vector<std::remove_const_t<T>>& sourceBuffer,
              std::vector<std::remove_const_t<T>>& ownBuffer) {
    // A pointer that is null or does not lead to the source's buffer is kept as it is. The own
    // buffer must already hold its copy, because filling it later could move it.
    if (!pointer || pointer != sourceBuffer.data()) return pointer;
    return ownBuffer.data();
}

const char* const kSeriesMClasses[] = {"SPBOPT", "OPTEXP", "PSOPT", "OPTUX", "OPTUXEXP", "OPTUXEVN", "PSOPTUX"};

}  // namespace

// Cuts at each separator, so the bars around a list only produce empty pieces: "|AB| CD |" gives
// "AB" and "CD". Pieces found before an over-long one are still returned.
std::vector<std::string> SplitCodeList(const char* list, char separator) {
    std::vector<std::string> pieces;
    if (!list) return pieces;
    const char* p = list;
    while (true) {
        const char* end = strchr(p, separator);
        if (!end) end = p + strlen(p);
        const char* first = p;
        const char* last = end;
        while (first < last && IsBlankOrTab(*first)) ++first;
        while (last > first && IsBlankOrTab(last[-1])) --last;
        if (last - first > kCodeSize - 1) break;
        if (last > first) pieces.emplace_back(first, last);
        // The last piece ends at the closing zero, and stepping past it would read beyond the
        // text.
        if (!*end) break;
        p = end + 1;
    }
    return pieces;
}

bool IsCodeInList(const char* list, const char* code) {
    if (!list || !*list || !code || !*code) return false;
    for (const auto& piece : SplitCodeList(list, '|')) {
        if (_stricmp(piece.c_str(), code) == 0) return true;
    }
    return false;
}

// A null list has no pieces and so gives false, which is what a record loaded without its copy
// answers.
bool HasCodeInSet(const char* list, const std::set<std::string>& codes) {
    for (const auto& piece : SplitCodeList(list, '|')) {
        if (codes.count(piece)) return true;
    }
    return false;
}

// ----- SEC_INFO

SEC_INFO::SEC_INFO() : HOST_SEC_ROW() {}

SEC_INFO::SEC_INFO(const SEC_INFO& other) : HOST_SEC_ROW(other), m_elements(other.m_elements) {
    PointAtOwnCopy(other);
}

SEC_INFO& SEC_INFO::operator=(const SEC_INFO& other) {
    if (this != &other) {
        static_cast<HOST_SEC_ROW&>(*this) = other;
        m_elements = other.m_elements;
        // Comes after the buffer is assigned, since the assignment may move it. The row copied
        // above still carries the source's pointer until this call.
        PointAtOwnCopy(other);
    }
    return *this;
}

void SEC_INFO::PointAtOwnCopy(const SEC_INFO& source) {
    if (elements && elements == source.m_elements.data()) elements = m_elements.data();
}

bool SEC_INFO::Load(int secIndex, bool copy) {
    if (!CFrontClient::GetSecInfo(secIndex, this)) return false;
    // The counts are dropped together with the pointer, so a loop over the elements runs zero
    // times. The fixed fields of the row stay usable.
    if (!copy || !elements) {
        elements = nullptr;
        elementCount = 0;
        elementCapacity = 0;
        return true;
    }
    // Brings a broken count into range before it sizes anything: -5 becomes 0 and 70000 becomes
    // 65536.
    const int count = std::min(std::max(elementCount, 0), kMaxSecElements);
    m_elements.resize(count);
    if (count > 0) memcpy(m_elements.data(), elements, static_cast<size_t>(count) * kSecElementSize);
    // Only now may the pointer change, because the copy above still read the host's elements
    // through it.
    elements = m_elements.data();
    elementCount = count;
    elementCapacity = static_cast<int32_t>(m_elements.capacity());
    return true;
}

std::string SEC_INFO::TradeCurrency() const {
    const std::string second = RowText(secondCurrency);
    return second.empty() ? RowText(faceCurrency) : second;
}

bool SEC_INFO::IsOption() const { return type == 4; }

bool SEC_INFO::IsCallOption() const { return IsOption() && (flags & 4) != 0; }

// Call and put differ in one flag bit, so every option is exactly one of the two.
bool SEC_INFO::IsPutOption() const { return IsOption() && (flags & 4) == 0; }

// Needs both a listed class, compared with case, and a fitting series letter. In such a class an
// option coded "AB12D34" qualifies, since the third character from the end is D.
bool SEC_INFO::IsSeriesM() const {
    if (!IsOption()) return false;
    HOST_CLASS_ROW cls = {};
    if (!CFrontClient::GetClassInfo(classIndex, &cls)) return false;
    const std::string classCode = RowText(cls.code);
    const bool seriesClass = std::any_of(std::begin(kSeriesMClasses), std::end(kSeriesMClasses),
                                         [&](const char* c) { return classCode == c; });
    if (!seriesClass) return false;
    // The series letter stands three places before the end of the code; shorter codes have none.
    const std::string secCode = RowText(code);
    if (secCode.size() < 3) return false;
    const char letter = static_cast<char>(toupper(static_cast<unsigned char>(secCode[secCode.size() - 3])));
    return letter == 'B' || letter == 'D' || letter == 'F' || letter == 'H';
}

char* SEC_INFO::FormatOptionCode(char* buffer, size_t size) const {
    if (!buffer || size == 0) return buffer;
    // The underlying's short name when the row names it, else the code the option row carries.
    std::string underlying = RowText(underlyingCode);
    if (underlyingIndex >= 0) {
        HOST_SEC_ROW row = {};
        if (CFrontClient::GetSecInfo(underlyingIndex, &row)) underlying = RowText(row.shortName);
    }
    char strikeText[64] = {};
    // A strike of -1 leaves the strike text empty; any other is padded on the left to six places.
    if (strike != -1) FormatShortText(strikeText, -1, "%6lld", static_cast<long long>(strike));
    // The U is left for rows that are not options.
    const char typeLetter = IsCallOption() ? 'C' : IsPutOption() ? 'P' : 'U';
    // The date is read as a YYYYMMDD number: 20240315 gives 15, 03 and 24. With underlying "Si",
    // strike 65000 and a call outside the M series, the end of the code reads "150324P  65000C". A
    // small buffer cuts the text but still closes it.
    snprintf(buffer, size, "%-10s %02d%02d%02d%c %s%c", underlying.c_str(), expiryDate % 100, expiryDate / 100 % 100,
             expiryDate / 10000 - 2000, IsSeriesM() ? 'M' : 'P', strikeText, typeLetter);
    return buffer;
}

// ----- CLASS_INFO

CLASS_INFO::CLASS_INFO() : HOST_CLASS_ROW() {}

CLASS_INFO::CLASS_INFO(const CLASS_INFO& other) : HOST_CLASS_ROW(other), m_securities(other.m_securities) {
    PointAtOwnCopy(other);
}

CLASS_INFO& CLASS_INFO::operator=(const CLASS_INFO& other) {
    if (this != &other) {
        static_cast<HOST_CLASS_ROW&>(*this) = other;
        m_securities = other.m_securities;
        PointAtOwnCopy(other);
    }
    return *this;
}

void CLASS_INFO::PointAtOwnCopy(const CLASS_INFO& source) {
    securities = OwnPointer(securities, source.m_securities, m_securities);
}

bool CLASS_INFO::Load(int classIndex, bool copy) {
    if (!CFrontClient::GetClassInfo(classIndex, this)) return false;
    // Without the copy the class looks as if it had no securities, so code that walks them must
    // load with copy set.
    if (!copy || !securities) {
        securities = nullptr;
        securityCount = 0;
        securityCapacity = 0;
        return true;
    }
    const int count = std::min(std::max(securityCount, 0), kMaxClassSecurities);
    m_securities.assign(securities, securities + count);
    securities = m_securities.data();
    securityCount = count;
    securityCapacity = static_cast<int32_t>(m_securities.capacity());
    return true;
}

// An unknown code returns before Load, so the record keeps its former content.
bool CLASS_INFO::LoadByCode(const char* classCode, bool copy) {
    const int index = IndexOfCode(classCode);
    return index >= 0 && Load(index, copy);
}

int CLASS_INFO::IndexOfCode(const char* classCode) { return CFrontClient::GetClassIndex(classCode); }

// ----- FIRM_INFO

FIRM_INFO::FIRM_INFO() : HOST_FIRM_ROW() {}

FIRM_INFO::FIRM_INFO(const FIRM_INFO& other) : HOST_FIRM_ROW(other), m_text(other.m_text) {
    classList = OwnPointer(classList, other.m_text, m_text);
}

FIRM_INFO& FIRM_INFO::operator=(const FIRM_INFO& other) {
    if (this != &other) {
        static_cast<HOST_FIRM_ROW&>(*this) = other;
        m_text = other.m_text;
        classList = OwnPointer(classList, other.m_text, m_text);
    }
    return *this;
}

bool FIRM_INFO::Load(int index, bool copy) {
    // Cleared before the host is asked, so that a refused load does not keep the list of the
    // former row.
    classList = nullptr;
    classListLength = 0;
    if (!CFrontClient::GetFirmRow(index, this)) return false;
    classList = copy ? CopyHostText(classList, m_text) : nullptr;
    // The length includes the closing zero: "A|B" gives 4. Without a list it is zero.
    classListLength = classList ? static_cast<int64_t>(m_text.size()) : 0;
    return true;
}

bool FIRM_INFO::HasClassInSet(const std::set<std::string>& classCodes) const {
    return !classCodes.empty() && HasCodeInSet(classList, classCodes);
}

// ----- TRD_ACC_INFO

TRD_ACC_INFO::TRD_ACC_INFO() : HOST_TRD_ACC_ROW() {}

TRD_ACC_INFO::TRD_ACC_INFO(const TRD_ACC_INFO& other) : HOST_TRD_ACC_ROW(other), m_text(other.m_text) {
    classList = OwnPointer(classList, other.m_text, m_text);
}

TRD_ACC_INFO& TRD_ACC_INFO::operator=(const TRD_ACC_INFO& other) {
    if (this != &other) {
        static_cast<HOST_TRD_ACC_ROW&>(*this) = other;
        m_text = other.m_text;
        classList = OwnPointer(classList, other.m_text, m_text);
    }
    return *this;
}

bool TRD_ACC_INFO::Load(int index, bool copy) {
    classList = nullptr;
    classListLength = 0;
    // The size is that of the host's row and not of this record, which is larger by its own
    // buffer.
    if (!CFrontClient::GetTableRow(kTableTradeAccounts, sizeof(HOST_TRD_ACC_ROW), index, this)) return false;
    classList = copy ? CopyHostText(classList, m_text) : nullptr;
    classListLength = classList ? static_cast<int64_t>(m_text.size()) : 0;
    return true;
}

bool TRD_ACC_INFO::LoadByCode(const char* firmCode, const char* accountCode, bool copy) {
    if (!firmCode || !*firmCode || !accountCode || !*accountCode) return false;
    // The host takes the account first and the firm second, the reverse of this method's order.
    const int index = CallHost<host_entry::FindTradeAccount>(accountCode, firmCode);
    return index >= 0 && Load(index, copy);
}

bool TRD_ACC_INFO::HasClassInSet(const std::set<std::string>& classCodes) const {
    return !classCodes.empty() && HasCodeInSet(classList, classCodes);
}

// Ignores case, whereas HasClassInSet compares the codes exactly.
bool TRD_ACC_INFO::HasClass(const char* classCode) const { return IsCodeInList(classList, classCode); }

// ----- FIRM_ID_INFO

FIRM_ID_INFO::FIRM_ID_INFO() : HOST_FIRM_ID_ROW() {}

FIRM_ID_INFO::FIRM_ID_INFO(const FIRM_ID_INFO& other) : HOST_FIRM_ID_ROW(other), m_text(other.m_text) {
    text = OwnPointer(text, other.m_text, m_text);
}

FIRM_ID_INFO& FIRM_ID_INFO::operator=(const FIRM_ID_INFO& other) {
    if (this != &other) {
        static_cast<HOST_FIRM_ID_ROW&>(*this) = other;
        m_text = other.m_text;
        text = OwnPointer(text, other.m_text, m_text);
    }
    return *this;
}

// The text stays null without the copy, and the firm set functions skip rows with a null text, so
// they load with copy set.
bool FIRM_ID_INFO::Load(int index, bool copy) {
    text = nullptr;
    if (!CFrontClient::GetTableRow(kTableFirmIds, sizeof(HOST_FIRM_ID_ROW), index, this)) return false;
    text = copy ? CopyHostText(text, m_text) : nullptr;
    return true;
}

// ----- TRANS_INFO

namespace {

// Null means either no text or no memory; CopyFields tells the two apart by looking at the source
// again.
char* DuplicateInHostMemory(const char* text) {
    if (!text) return nullptr;
    const size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(CFrontClient::Alloc(static_cast<uint32_t>(size)));
    if (copy) memcpy(copy, text, size);
    return copy;
}

// The host's memory service takes a 32-bit size. A count from a broken form whose size does not fit
// gets no block at all: a size cut to 32 bits would give a short block that the zeroing overruns.
template <class T>
T* AllocZeroed(size_t count) {
    if (count > UINT32_MAX / sizeof(T)) return nullptr;
    void* block = CFrontClient::Alloc(static_cast<uint32_t>(count * sizeof(T)));
    if (block) memset(block, 0, count * sizeof(T));
    return static_cast<T*>(block);
}

}  // namespace

TRANS_INFO::TRANS_INFO() : HOST_TRANS_DESC() {}

// Gives the blocks back to the host, so the record must end while the host's memory service still
// works.
TRANS_INFO::~TRANS_INFO() { FreeFields(); }

bool TRANS_INFO::Load(int classIndex, int position, bool copy) {
    // Must come before the host overwrites the row, or the only pointer to the earlier copy would
    // be lost.
    FreeFields();
    if (!CFrontClient::GetClassTrans(classIndex, position, this)) return false;
    HOST_TRANS_FIELD* const* hostFields = fields;
    const int count = fieldCount;
    // The host's own list is set aside and the record emptied, so FreeFields can never release
    // blocks that belong to the host.
    fields = nullptr;
    fieldCount = 0;
    fieldCapacity = 0;
    if (!copy || !hostFields || count <= 0) return true;
    if (CopyFields(hostFields, count)) return true;
    FreeFields();
    return false;
}

// Builds the deep copy field by field; what was built so far stays reachable from the record, so
// FreeFields can give it back when host memory runs out half-way.
bool TRANS_INFO::CopyFields(HOST_TRANS_FIELD* const* hostFields, int count) {
    fields = AllocZeroed<HOST_TRANS_FIELD*>(count);
    if (!fields) return false;
    fieldCapacity = count;
    for (int i = 0; i < count; ++i) {
        HOST_TRANS_FIELD* field = AllocZeroed<HOST_TRANS_FIELD>(1);
        if (!field) return false;
        // Each field is attached and counted as soon as it exists. If the third allocation fails,
        // fieldCount is 2 and FreeFields releases exactly those two.
        fields[i] = field;
        fieldCount = i + 1;
        const HOST_TRANS_FIELD* source = hostFields[i];
        // A missing source field leaves a zeroed one in its place, so positions still agree with
        // the host's list.
        if (!source) continue;
        memcpy(field, source, kTransFieldCopySize);
        const int pairCount = field->valuePairCount;
        // The copied count describes the host's pairs. It restarts at zero and grows with the
        // pairs built here, because FreeFields trusts it.
        field->valuePairCount = 0;
        if (pairCount <= 0) continue;
        field->valuePairs = AllocZeroed<HOST_TRANS_VALUE_PAIR*>(pairCount);
        if (!field->valuePairs) return false;
        for (int j = 0; j < pairCount; ++j) {
            HOST_TRANS_VALUE_PAIR* pair = AllocZeroed<HOST_TRANS_VALUE_PAIR>(1);
            if (!pair) return false;
            field->valuePairs[j] = pair;
            field->valuePairCount = static_cast<int16_t>(j + 1);
            const HOST_TRANS_VALUE_PAIR* sourcePair = source->valuePairs ? source->valuePairs[j] : nullptr;
            if (!sourcePair) continue;
            pair->first = DuplicateInHostMemory(sourcePair->first);
            pair->second = DuplicateInHostMemory(sourcePair->second);
            // A text that existed but has no copy means memory ran out. The pair is already
            // attached, so whichever text was copied is released with it.
            if ((sourcePair->first && !pair->first) || (sourcePair->second && !pair->second)) return false;
        }
    }
    return true;
}

// Works from the inside out, since each block holds the only pointers to those below it: texts,
// pair, pair array, field, then the field array.
void TRANS_INFO::FreeFields() {
    if (fields) {
        for (int i = 0; i < fieldCount; ++i) {
            HOST_TRANS_FIELD* field = fields[i];
            if (!field) continue;
            if (field->valuePairs) {
                for (int j = 0; j < field->valuePairCount; ++j) {
                    HOST_TRANS_VALUE_PAIR* pair = field->valuePairs[j];
                    if (!pair) continue;
                    CFrontClient::Free(pair->first);
                    CFrontClient::Free(pair->second);
                    CFrontClient::Free(pair);
                }
                CFrontClient::Free(field->valuePairs);
            }
            CFrontClient::Free(field);
        }
        CFrontClient::Free(fields);
    }
    // The reset makes a second call do nothing, as when the destructor follows a failed Load.
    fields = nullptr;
    fieldCount = 0;
    fieldCapacity = 0;
}

const HOST_TRANS_FIELD* TRANS_INFO::GetField(int position) const {
    if (!fields || position < 0 || position >= fieldCount) return nullptr;
    return fields[position];
}

// Returns the first field with that id. The pointer leads into the record's own copy and ends with
// the next Load or FreeFields.
const HOST_TRANS_FIELD* TRANS_INFO::FindField(int id) const {
    for (int i = 0; i < fieldCount; ++i) {
        const HOST_TRANS_FIELD* field = GetField(i);
        if (field && field->id == id) return field;
    }
    return nullptr;
}

const HOST_TRANS_FIELD* TRANS_INFO::FindFieldByName(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < fieldCount; ++i) {
        const HOST_TRANS_FIELD* field = GetField(i);
        if (field && _stricmp(RowText(field->apiName).c_str(), name) == 0) return field;
    }
    return nullptr;
}
