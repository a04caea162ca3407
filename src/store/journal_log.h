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

// One record of the log: an entry, the list emptied by the user, or a fold: the journal `folded` was
// written whole holding the log's first `foldedRecords` records, `foldedEntries` entries in all (-1: a log
// of the earlier version, which does not say).
struct JOURNAL_LOG_RECORD {
    bool clearing = false;
    bool fold = false;
    JOURNAL_IDENTITY folded;
    uint64_t foldedRecords = 0;
    int64_t foldedEntries = -1;
    char firmCode[13] = {};
    char clientCode[13] = {};
    int32_t date = 0;
    int32_t time = 0;
    int32_t view = 0;
    int32_t clientType = 0;
    int32_t previousLevel = 0;
    int32_t newLevel = 0;
    double previousValue = 0;
    double newValue = 0;
};

// What a log's bytes hold.
struct JOURNAL_LOG_CONTENT {
    // The header is there whole and sound; `base` is then the journal it extends, of `baseEntries` entries
    // (-1 in a log of the earlier version, which does not say; `earlier` then).
    bool headerWhole = false;
    bool headerSound = false;
    bool earlier = false;
    JOURNAL_IDENTITY base;
    int64_t baseEntries = -1;
    // The sound records from the header on, up to the first that is not.
    std::vector<JOURNAL_LOG_RECORD> records;
    // The bytes of the header and those records, and the bytes after them.
    size_t soundBytes = 0;
    size_t restBytes = 0;
};

namespace journal_log {
constexpr size_t kHeaderBytes = 32;
constexpr size_t kRecordBytes = 80;

std::string PathFor(const std::string& journalPath);
// The header of a log that extends the journal `base` of `baseEntries` entries.
void AppendHeader(std::string* bytes, const JOURNAL_IDENTITY& base, uint64_t baseEntries);
void AppendEntry(std::string* bytes, const CVantrel_StatusChange& entry);
void AppendRecord(std::string* bytes, const JOURNAL_LOG_RECORD& record);
void AppendClearing(std::string* bytes);
void AppendFold(std::string* bytes, const JOURNAL_IDENTITY& folded, uint64_t foldedRecords, uint64_t foldedEntries);
JOURNAL_LOG_CONTENT Read(const char* bytes, size_t length);
}  // namespace journal_log
