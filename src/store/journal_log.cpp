#include "store/journal_log.h"

#include <cstring>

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

// Offsets of a record's fields.
enum : size_t {
    kKindAt = 0,
    kFirmAt = 4,
    kClientAt = kFirmAt + kCodeBytes,
    kDateAt = kClientAt + kCodeBytes,
    kTimeAt = kDateAt + 4,
    kViewAt = kTimeAt + 4,
    kClientTypeAt = kViewAt + 4,
    kPreviousLevelAt = kClientTypeAt + 4,
    kNewLevelAt = kPreviousLevelAt + 4,
    kPreviousValueAt = kNewLevelAt + 4,
    kNewValueAt = kPreviousValueAt + 8,
    kChecksumAt = kNewValueAt + 8,
};
static_assert(kChecksumAt + 4 == journal_log::kRecordBytes, "a record's fields fill it");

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

bool ReadRecord(const unsigned char* at, bool earlier, JOURNAL_LOG_RECORD* record) {
    if (!Sealed(at, journal_log::kRecordBytes)) return false;
    const uint32_t kind = Get32(at + kKindAt);
    if (kind == kClearing) {
        for (size_t i = kFirmAt; i < kChecksumAt; ++i) {
            if (at[i] != 0) return false;
        }
        *record = JOURNAL_LOG_RECORD();
        record->clearing = true;
        return true;
    }
    if (kind == kFold) {
        for (size_t i = earlier ? kEarlierFoldEnd : kFoldEnd; i < kChecksumAt; ++i) {
            if (at[i] != 0) return false;
        }
        *record = JOURNAL_LOG_RECORD();
        record->fold = true;
        record->folded.size = static_cast<int64_t>(Get64(at + kFoldSizeAt));
        record->folded.hash = Get64(at + kFoldHashAt);
        record->foldedRecords = Get64(at + kFoldRecordsAt);
        if (!earlier) record->foldedEntries = static_cast<int64_t>(Get64(at + kFoldEntriesAt) & INT64_MAX);
        return true;
    }
    if (kind != kEntry) return false;
    JOURNAL_LOG_RECORD read;
    if (!GetCode(at + kFirmAt, read.firmCode) || !GetCode(at + kClientAt, read.clientCode)) return false;
    read.date = static_cast<int32_t>(Get32(at + kDateAt));
    read.time = static_cast<int32_t>(Get32(at + kTimeAt));
    read.view = static_cast<int32_t>(Get32(at + kViewAt));
    read.clientType = static_cast<int32_t>(Get32(at + kClientTypeAt));
    read.previousLevel = static_cast<int32_t>(Get32(at + kPreviousLevelAt));
    read.newLevel = static_cast<int32_t>(Get32(at + kNewLevelAt));
    read.previousValue = GetDouble(at + kPreviousValueAt);
    read.newValue = GetDouble(at + kNewValueAt);
    *record = read;
    return true;
}

// An entry as the log holds it.
JOURNAL_LOG_RECORD RecordOf(const CVantrel_StatusChange& entry) {
    JOURNAL_LOG_RECORD record;
    // The entry's codes are cut at 12 characters and end with their terminator.
    memcpy(record.firmCode, entry.firmCode, strnlen(entry.firmCode, 12));
    memcpy(record.clientCode, entry.clientCode, strnlen(entry.clientCode, 12));
    record.date = entry.date;
    record.time = entry.time;
    record.view = entry.view;
    record.clientType = entry.clientType;
    record.previousLevel = entry.previousLevel;
    record.newLevel = entry.newLevel;
    record.previousValue = entry.previousValue;
    record.newValue = entry.newValue;
    return record;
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

void AppendEntry(std::string* bytes, const CVantrel_StatusChange& entry) { AppendRecord(bytes, RecordOf(entry)); }

void AppendRecord(std::string* bytes, const JOURNAL_LOG_RECORD& entry) {
    unsigned char record[kRecordBytes] = {};
    Put32(record + kKindAt, kEntry);
    memcpy(record + kFirmAt, entry.firmCode, strnlen(entry.firmCode, 12));
    memcpy(record + kClientAt, entry.clientCode, strnlen(entry.clientCode, 12));
    Put32(record + kDateAt, static_cast<uint32_t>(entry.date));
    Put32(record + kTimeAt, static_cast<uint32_t>(entry.time));
    Put32(record + kViewAt, static_cast<uint32_t>(entry.view));
    Put32(record + kClientTypeAt, static_cast<uint32_t>(entry.clientType));
    Put32(record + kPreviousLevelAt, static_cast<uint32_t>(entry.previousLevel));
    Put32(record + kNewLevelAt, static_cast<uint32_t>(entry.newLevel));
    PutDouble(record + kPreviousValueAt, entry.previousValue);
    PutDouble(record + kNewValueAt, entry.newValue);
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

JOURNAL_LOG_CONTENT Read(const char* data, size_t length) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    JOURNAL_LOG_CONTENT content;
    content.restBytes = length;
    if (length < kHeaderBytes) return content;
    content.headerWhole = true;
    const bool earlier = memcmp(bytes, kEarlierMagic, sizeof kEarlierMagic) == 0;
    if (earlier ? Get32(bytes + kHeaderEntriesAt) != kRecordBytes : memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return content;
    }
    if (!Sealed(bytes, kHeaderBytes)) return content;
    content.headerSound = true;
    content.earlier = earlier;
    content.base.size = static_cast<int64_t>(Get64(bytes + kHeaderSizeAt));
    content.base.hash = Get64(bytes + kHeaderHashAt);
    if (!earlier) content.baseEntries = Get32(bytes + kHeaderEntriesAt);
    size_t at = kHeaderBytes;
    JOURNAL_LOG_RECORD record;
    while (at + kRecordBytes <= length && ReadRecord(bytes + at, earlier, &record)) {
        content.records.push_back(record);
        at += kRecordBytes;
    }
    content.soundBytes = at;
    content.restBytes = length - at;
    return content;
}

}  // namespace journal_log
