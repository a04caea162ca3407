// The keeping file of the database writer: its lines (a record, with the database's state and reason
// when it was refused; a note of a commit that may write records the file holds) and the file's own
// operations, each leaving the file of whole lines only. What the writer keeps there, and when, is
// db_writer_state.h's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/db_records.h"

// Records the writer could not write at once (while its connection or their table fails, while a batch
// hangs, or while no writer runs), refused by the database for their own data (with the database's
// reason) or beyond the queue's bound, one a line, in the module's code page. A record leaves the file
// only once its commit was answered. They are queued again at the next start, the refused ones too: the
// table may have been mended meanwhile.
struct KEPT_RECORD {
    KEPT_RECORD() : item(0, "", 0, "", "") {}
    MCALL_DB_ITEM item;
    std::string sqlState;  // empty for a record that only waited
    std::string reason;
    // Written by a writer that notes in the file every commit that may write its records (KEPT_NOTE):
    // without a note the record was never in a commit. An earlier version's records were not noted.
    bool noted = true;
};
std::string FormatKeptRecord(const MCALL_DB_ITEM& item, const char* sqlState, const char* reason);
// False for a line that is no record of ours; `kept` is left as it was.
bool ParseKeptRecord(const std::string& line, KEPT_RECORD& kept);
// A line of the keeping file put there before a commit that may write records the file holds: what the
// table held before it (its largest Id; none when the table has none or it could not be read), and the
// records, each by the hash of its line (KeptLineHash). It stays while any of them waits, so that a start
// after a crash searches for them only among the rows that commit can have added; a record whose line
// no note names was never in a commit. The number makes each note's line one of its own.
struct KEPT_NOTE {
    uint64_t id = 0;
    std::optional<int64_t> largestId;
    std::vector<uint64_t> records;
};
std::string FormatKeptNote(const KEPT_NOTE& note);
// False for a line that is no note.
bool ParseKeptNote(const std::string& line, KEPT_NOTE& note);
uint64_t KeptLineHash(std::string_view line);

// ----- the file's operations
// The file's new text takes its place only when written whole; an empty text removes the file.
bool ReplaceKeptLines(const std::string& path, const std::string& lines);
// The whole file; `missing` when there is none.
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing);
// The lines of the text, each with its line end; a last part without one is a line that was never
// written whole, and is left out (`torn`).
std::vector<std::string> WholeLines(const std::string& text, bool& torn);
// Appends the lines (each ending with a line end) to the open keeping file: each whole or not at all,
// never a part of one for the next append to join. `checkTail` first cuts away a part of a line at the
// file's end, which only a crash or another program can have left there; without it, `end` is where
// the file ends and its pointer is, as the last append left them. Without `flush` the lines are the
// system's once written, which outlives the process, not yet the disk's. The number of lines that
// reached the file, from the first; `error` says why not all did; `end` where the file ends now.
size_t AppendToKeptFile(HANDLE file, const std::string& path, const std::vector<std::string>& lines, bool checkTail,
                        bool flush, DWORD& error, LONGLONG& end);
HANDLE OpenKeptFile(const std::string& path);
// Closes the file; one left empty by an append that kept nothing goes.
void RemoveIfEmpty(HANDLE file, const std::string& path);
