#include "store/journal_log.h"

#include <cstring>
#include <utility>

namespace {

// The header's first bytes: "VTJLOG2" names the journal's count of entries (and so do its fold records),
// "VTJLOG1", the earlier version's, the size of a record in its place.
constexpr char kMagic[8] = {'V', 'T', 'J', 'L', 'O', 'G', '2', '\0'};
constexpr char kEarlierMagic[8] = {'V', 'T', 'J', 'L', 'O', 'G', '1', '\0'};
constexpr uint32_t kEntry = 1;
constexpr uint32_t kClearing = 2;
constexpr uint32_t kFold = 3;
constexpr size_t kCodeBytes = 16;
constexpr uint64_t kIdentitySeed = 0x6A09E667F3BCC908ull;
constexpr uint64_t kChecksumSeed = 0xBB67AE8584CAA73Bull;

// Eight bytes a step: a journal of a long day is tens of megabytes, hashed at every start.
uint64_t Hash(const unsigned char* bytes, size_t length, uint64_t seed) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = seed ^ (static_cast<uint64_t>(length) * kMultiplier);
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    uint64_t last = 0;
    for (size_t shift = 0; at < length; ++at, shift += 8) last |= static_cast<uint64_t>(bytes[at]) << shift;
    hash = (hash ^ last) * kMultiplier;
    return hash ^ (hash >> 32);
}

uint32_t Checksum(const unsigned char* bytes, size_t length) {
    return static_cast<uint32_t>(Hash(bytes, length, kChecksumSeed));
}

// Little-endian, field by field: the log reads the same whatever the compiler lays out.
void Put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void Put64(unsigned char* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void PutDouble(unsigned char* at, double value) {
    uint64_t bits;
    memcpy(&bits, &value, 8);
    Put64(at, bits);
}
uint32_t Get32(const unsigned char* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}
uint64_t Get64(const unsigned char* at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}
double GetDouble(const unsigned char* at) {
    const uint64_t bits = Get64(at);
    double value;
    memcpy(&value, &bits, 8);
    return value;
}

// A code of at most 12 characters, its terminator and nothing after it.
bool GetCode(const unsigned char* at, char (&code)[13]) {
    const void* end = memchr(at, 0, sizeof code);
    if (!end) return false;
    for (size_t i = static_cast<const unsigned char*>(end) - at; i < kCodeBytes; ++i) {
        if (at[i] != 0) return false;
    }
    memcpy(code, at, sizeof code);
    return true;
}

void Seal(unsigned char* record, size_t length) { Put32(record + length - 4, Checksum(record, length - 4)); }

bool Sealed(const unsigned char* record, size_t length) {
    return Get32(record + length - 4) == Checksum(record, length - 4);
}

// A record: its kind, the fields of an entry where journal_fields places them, and its checksum.
enum : size_t {
    kKindAt = 0,
    kChecksumAt = journal_log::kRecordBytes - 4,
};

// An entry's field put at its offset in a record, and read from it.
void PutField(unsigned char* at, int32_t value) { Put32(at, static_cast<uint32_t>(value)); }
void PutField(unsigned char* at, double value) { PutDouble(at, value); }
// The entry's codes are cut at 12 characters and end with their terminator.
void PutField(unsigned char* at, const char (&code)[13]) { memcpy(at, code, strnlen(code, 12)); }
bool GetField(const unsigned char* at, int32_t* value) {
    *value = static_cast<int32_t>(Get32(at));
    return true;
}
bool GetField(const unsigned char* at, double* value) {
    *value = GetDouble(at);
    return true;
}
bool GetField(const unsigned char* at, char (*code)[13]) { return GetCode(at, *code); }

// The fields of an entry record; false when a code in it is not one.
bool GetEntry(const unsigned char* record, CVantrel_StatusChange* entry) {
    bool sound = true;
    journal_fields::ForEach(*entry, [&](auto& field, size_t at) {
        if (at != journal_fields::kNotInLog) sound = GetField(record + at, &field) && sound;
    });
    return sound;
}

// A fold record's fields, the rest zero; the earlier version's end before its count of entries.
enum : size_t {
    kFoldSizeAt = 4,
    kFoldHashAt = kFoldSizeAt + 8,
    kFoldRecordsAt = kFoldHashAt + 8,
    kFoldEntriesAt = kFoldRecordsAt + 8,
    kEarlierFoldEnd = kFoldEntriesAt,
    kFoldEnd = kFoldEntriesAt + 8,
};

// The header's fields after the magic.
enum : size_t {
    kHeaderSizeAt = 8,
    kHeaderHashAt = 16,
    kHeaderEntriesAt = 24,  // the earlier version's size of a record
};

// Whether a record is sound: sealed, of a kind the log has, nothing but zeros where its kind holds nothing,
// and an entry's codes each of at most 12 characters, its terminator and nothing after it.
bool SoundRecord(const unsigned char* at, bool earlier) {
    if (!Sealed(at, journal_log::kRecordBytes)) return false;
    const uint32_t kind = Get32(at + kKindAt);
    if (kind == kClearing || kind == kFold) {
        const size_t end = kind == kClearing ? kKindAt + 4 : earlier ? kEarlierFoldEnd : kFoldEnd;
        for (size_t i = end; i < kChecksumAt; ++i) {
            if (at[i] != 0) return false;
        }
        return true;
    }
    if (kind != kEntry) return false;
    CVantrel_StatusChange entry{CVantrel_StatusChange::Unread{}};
    return GetEntry(at, &entry);
}

}  // namespace

JOURNAL_IDENTITY IdentifyJournal(const void* bytes, size_t length) {
    JOURNAL_IDENTITY identity;
    identity.size = static_cast<int64_t>(length);
    identity.hash = Hash(static_cast<const unsigned char*>(bytes), length, kIdentitySeed);
    return identity;
}

namespace journal_log {

std::string PathFor(const std::string& journalPath) { return journalPath + ".log"; }

void AppendHeader(std::string* bytes, const JOURNAL_IDENTITY& base, uint64_t baseEntries) {
    unsigned char header[kHeaderBytes] = {};
    memcpy(header, kMagic, sizeof kMagic);
    Put64(header + kHeaderSizeAt, static_cast<uint64_t>(base.size));
    Put64(header + kHeaderHashAt, base.hash);
    // A journal holds at most as many entries as it has bytes, fewer than 2^31.
    Put32(header + kHeaderEntriesAt, static_cast<uint32_t>(baseEntries));
    Seal(header, sizeof header);
    bytes->append(reinterpret_cast<const char*>(header), sizeof header);
}

void AppendEntry(std::string* bytes, const CVantrel_StatusChange& entry) {
    unsigned char record[kRecordBytes] = {};
    Put32(record + kKindAt, kEntry);
    journal_fields::ForEach(entry, [&](const auto& field, size_t at) {
        if (at != journal_fields::kNotInLog) PutField(record + at, field);
    });
    Seal(record, sizeof record);
    bytes->append(reinterpret_cast<const char*>(record), sizeof record);
}

void AppendClearing(std::string* bytes) {
    unsigned char record[kRecordBytes] = {};
    Put32(record + kKindAt, kClearing);
    Seal(record, sizeof record);
    bytes->append(reinterpret_cast<const char*>(record), sizeof record);
}

void AppendFold(std::string* bytes, const JOURNAL_IDENTITY& folded, uint64_t foldedRecords, uint64_t foldedEntries) {
    unsigned char record[kRecordBytes] = {};
    Put32(record + kKindAt, kFold);
    Put64(record + kFoldSizeAt, static_cast<uint64_t>(folded.size));
    Put64(record + kFoldHashAt, folded.hash);
    Put64(record + kFoldRecordsAt, foldedRecords);
    Put64(record + kFoldEntriesAt, foldedEntries);
    Seal(record, sizeof record);
    bytes->append(reinterpret_cast<const char*>(record), sizeof record);
}

}  // namespace journal_log

JOURNAL_LOG_CONTENT::JOURNAL_LOG_CONTENT(std::vector<char> data) : m_bytes(std::move(data)) {
    using journal_log::kHeaderBytes;
    using journal_log::kRecordBytes;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data());
    const size_t length = m_bytes.size();
    restBytes = length;
    if (length < kHeaderBytes) return;
    headerWhole = true;
    earlier = memcmp(bytes, kEarlierMagic, sizeof kEarlierMagic) == 0;
    if (earlier ? Get32(bytes + kHeaderEntriesAt) != kRecordBytes : memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        earlier = false;
        return;
    }
    if (!Sealed(bytes, kHeaderBytes)) {
        earlier = false;
        return;
    }
    headerSound = true;
    base.size = static_cast<int64_t>(Get64(bytes + kHeaderSizeAt));
    base.hash = Get64(bytes + kHeaderHashAt);
    if (!earlier) baseEntries = Get32(bytes + kHeaderEntriesAt);
    size_t at = kHeaderBytes;
    while (at + kRecordBytes <= length && SoundRecord(bytes + at, earlier)) at += kRecordBytes;
    m_records = (at - kHeaderBytes) / kRecordBytes;
    soundBytes = at;
    restBytes = length - at;
    // What follows the sound records is never read: only its count of bytes is kept.
    m_bytes.resize(at);
}

const char* JOURNAL_LOG_CONTENT::RecordBytes(size_t record) const {
    return m_bytes.data() + journal_log::kHeaderBytes + record * journal_log::kRecordBytes;
}

bool JOURNAL_LOG_CONTENT::IsClearing(size_t record) const {
    return Get32(reinterpret_cast<const unsigned char*>(RecordBytes(record)) + kKindAt) == kClearing;
}

bool JOURNAL_LOG_CONTENT::IsFold(size_t record) const {
    return Get32(reinterpret_cast<const unsigned char*>(RecordBytes(record)) + kKindAt) == kFold;
}

JOURNAL_FOLD JOURNAL_LOG_CONTENT::Fold(size_t record) const {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(RecordBytes(record));
    JOURNAL_FOLD fold;
    fold.folded.size = static_cast<int64_t>(Get64(at + kFoldSizeAt));
    fold.folded.hash = Get64(at + kFoldHashAt);
    fold.records = Get64(at + kFoldRecordsAt);
    if (!earlier) fold.entries = static_cast<int64_t>(Get64(at + kFoldEntriesAt) & INT64_MAX);
    return fold;
}

void JOURNAL_LOG_CONTENT::ReadEntry(size_t record, CVantrel_StatusChange* entry) const {
    GetEntry(reinterpret_cast<const unsigned char*>(RecordBytes(record)), entry);
}
