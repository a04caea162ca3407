// The status-change journal's log of appends, "Vantrel.dat.log" beside the journal: each pass's new
// entries are appended to it and flushed once, so that a pass costs the journal its own changes, not
// the whole list; an orderly shut-down writes the journal whole and removes the log. The log is the
// module's own: a header naming the journal it extends (its byte count, a hash of its bytes and how many
// entries it holds), then records of one size, each with its checksum, so that a record cut short by a kill
// is known and cut off. A log of the module's earlier version, whose header and fold records give no count
// of entries, is read as well.
// A long day's log is folded into the journal while the day goes on: the new journal is written whole
// beside the old one, a fold record naming it goes into the log, the new journal takes the old one's
// place, and only then is the log cut to the records appended since, under a header naming the new
// journal. A kill at any step leaves a journal and a log that a start reads back whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/status_change.h"

// What a journal file is: its byte count (-1 when there was none) and a hash of its bytes. A log
// extends only the file it names.
struct JOURNAL_IDENTITY {
    int64_t size = -1;
    uint64_t hash = 0;
    bool operator==(const JOURNAL_IDENTITY& other) const { return size == other.size && hash == other.hash; }
};

JOURNAL_IDENTITY IdentifyJournal(const void* bytes, size_t length);
// No journal file.
inline JOURNAL_IDENTITY NoJournal() { return JOURNAL_IDENTITY{}; }

// A fold record of the log: the journal `folded` was written whole holding the log's first `records`
// records, `entries` entries in all (-1: a log of the earlier version, which does not say).
struct JOURNAL_FOLD {
    JOURNAL_IDENTITY folded;
    uint64_t records = 0;
    int64_t entries = -1;
};

// What a log's bytes hold. It keeps the bytes of the header and the sound records, and reads a record from
// them when asked: a start over a long log holds the log once, not the log and a copy of each record.
class JOURNAL_LOG_CONTENT {
public:
    JOURNAL_LOG_CONTENT() = default;
    // Reads the bytes it is given.
    explicit JOURNAL_LOG_CONTENT(std::vector<char> bytes);

    // The sound records from the header on, up to the first that is not: each an entry, the list emptied
    // by the user, or a fold.
    size_t Records() const { return m_records; }
    bool IsClearing(size_t record) const;
    bool IsFold(size_t record) const;
    bool IsEntry(size_t record) const { return !IsClearing(record) && !IsFold(record); }
    JOURNAL_FOLD Fold(size_t record) const;
    // An entry's fields into `entry`; its number stays as it is.
    void ReadEntry(size_t record, CVantrel_StatusChange* entry) const;
    // A record's bytes as the log holds them.
    const char* RecordBytes(size_t record) const;

    // The header is there whole and sound; `base` is then the journal it extends, of `baseEntries` entries
    // (-1 in a log of the earlier version, which does not say; `earlier` then).
    bool headerWhole = false;
    bool headerSound = false;
    bool earlier = false;
    JOURNAL_IDENTITY base;
    int64_t baseEntries = -1;
    // The bytes of the header and the sound records, and the bytes after them.
    size_t soundBytes = 0;
    size_t restBytes = 0;

private:
    std::vector<char> m_bytes;
    size_t m_records = 0;
};

namespace journal_log {
constexpr size_t kHeaderBytes = 32;
constexpr size_t kRecordBytes = 80;

std::string PathFor(const std::string& journalPath);
// The header of a log that extends the journal `base` of `baseEntries` entries.
void AppendHeader(std::string* bytes, const JOURNAL_IDENTITY& base, uint64_t baseEntries);
void AppendEntry(std::string* bytes, const CVantrel_StatusChange& entry);
void AppendClearing(std::string* bytes);
void AppendFold(std::string* bytes, const JOURNAL_IDENTITY& folded, uint64_t foldedRecords, uint64_t foldedEntries);
}  // namespace journal_log
