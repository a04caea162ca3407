// The writer's records in the keeping file: kept, noted before a commit that may write them, let go once
// written, flushed to the disk, taken back from an earlier run's notes.
#include "delivery/db_writer_state.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "framework/support/logger.h"

// Keeps queued records as lines in a file until they are written, then takes the lines out again.
// KeepQueued sends record lines and notes through AppendKept, ReleaseNotes and LetKeptLinesGo
// collect finished lines in writtenKeptLines, and RewriteKeptFile removes those from the file.
// Counts of appends and flushes let FlushKept tell whether a flush is still needed. FlushKept
// locks state.lock itself and must be called without it; the other functions change the same
// fields and leave the locking to their callers.
void CloseKeptFile(DB_WRITER_STATE& state) {
    if (state.keptHandle == INVALID_HANDLE_VALUE) return;
    // A flush through a handle of its own may still run: its lines are flushed here too, so that a flush
    // that finds the file closed finds them on the disk.
    if (state.keptFlushed < state.keptAppends && !FlushFileBuffers(state.keptHandle)) {
        LogWrite(1, "CloseKeptFile", __LINE__, "The kept records could not be flushed to the disk (error %lu)",
                 GetLastError());
    }
    state.keptFlushTaken = state.keptFlushed = state.keptAppends;
    CloseHandle(state.keptHandle);
    state.keptHandle = INVALID_HANDLE_VALUE;
}

// Returns how many lines, counted from the front, were kept; error is reported beside that count.
// The file is opened at the first append, and the handle stays for later ones until an error or a
// close.
size_t AppendKept(DB_WRITER_STATE& state, const std::vector<std::string>& lines, bool flush, DWORD& error) {
    error = 0;
    if (lines.empty()) return 0;
    if (state.keepingFile.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    const bool opening = state.keptHandle == INVALID_HANDLE_VALUE;
    if (opening) {
        state.keptHandle = OpenKeptFile(state.keepingFile);
        if (state.keptHandle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return 0;
        }
    }
    const size_t kept =
        AppendToKeptFile(state.keptHandle, state.keepingFile, lines, opening, flush, error, state.keptEnd);
    if (kept) ++state.keptAppends;
    // A flushed append, and a failed one, whose file is flushed before it returns, took every append
    // before it to the disk.
    if (flush || error) state.keptFlushTaken = state.keptFlushed = state.keptAppends;
    if (error) {
        RemoveIfEmpty(state.keptHandle, state.keepingFile);
        state.keptHandle = INVALID_HANDLE_VALUE;
    }
    return kept;
}

// Writes one note with the hashes of the records' kept lines, so the records must have their
// keptLine already. The id is given to them after the note is in the file; if the append fails,
// ReleaseNotes has nothing to count down.
void NoteKept(DB_WRITER_STATE& state, const std::vector<DB_QUEUED_ITEM*>& records,
              const std::optional<DB_ID_NOTE>& before) {
    if (records.empty()) return;
    KEPT_NOTE note;
    note.id = state.nextNoteId++;
    if (before) note.largestId = before->largestId;
    note.records.reserve(records.size());
    for (const DB_QUEUED_ITEM* record : records) note.records.push_back(KeptLineHash(record->keptLine));
    std::string line = FormatKeptNote(note);
    DWORD error = 0;
    if (AppendKept(state, {line}, false, error) != 1) {
        LogWrite(1, "NoteKept", __LINE__,
                 "The commit of %llu kept records could not be noted in '%s' (error %lu); after a crash they are "
                 "written again without a search",
                 static_cast<unsigned long long>(records.size()), state.keepingFile.c_str(), error);
        return;
    }
    for (DB_QUEUED_ITEM* record : records) record->notes.push_back(note.id);
    state.notes[note.id] = {std::move(line), records.size()};
}

// Counts a leaving record off its notes. A note for 3 records stays through two releases; the
// third brings waiting to 0 and hands its line to writtenKeptLines for the next rewrite.
void ReleaseNotes(DB_WRITER_STATE& state, DB_QUEUED_ITEM& record) {
    for (const uint64_t id : record.notes) {
        const auto note = state.notes.find(id);
        if (note == state.notes.end()) continue;
        if (--note->second.waiting == 0) {
            state.writtenKeptLines.push_back(std::move(note->second.line));
            state.notes.erase(note);
        }
    }
    record.notes.clear();
}

// Keeps the unkept tail of a table's queue and returns true when nothing there is left unkept. The
// walk goes back from the end: of 5 records whose first 3 are kept, the last 2 are appended.
bool KeepQueued(DB_WRITER_STATE& state, int table, bool flush) {
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    auto first = queue.end();
    while (first != queue.begin() && std::prev(first)->keptLine.empty()) --first;
    if (first == queue.end()) return true;
    if (state.keepingFile.empty()) return false;
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(queue.end() - first));
    for (auto queued = first; queued != queue.end(); ++queued) lines.push_back(FormatKeptRecord(queued->item, "", ""));
    DWORD error = 0;
    const size_t kept = AppendKept(state, lines, flush, error);
    // A partly failed append leaves its unkept records together at the tail, where the next call
    // finds them. Moving the strings out does not change lines.size(), which is compared below.
    for (size_t i = 0; i < kept; ++i) first[static_cast<ptrdiff_t>(i)].keptLine = std::move(lines[i]);
    // Those a commit may have written (one without an answer, or the one in hand) are noted at once.
    const DB_WRITER_STATE::IN_HAND& hand = state.inHand[table];
    // One note holds a single largestId, so the records are grouped by it: two records with 40 and
    // one without a bound make two notes.
    std::vector<std::pair<std::optional<DB_ID_NOTE>, std::vector<DB_QUEUED_ITEM*>>> notes;
    for (auto record = first; record != first + static_cast<ptrdiff_t>(kept); ++record) {
        const bool inHand = hand.valid && record->sequence >= hand.first && record->sequence <= hand.last;
        if (!record->mayBeWritten && !inHand) continue;
        const std::optional<DB_ID_NOTE>& before = record->mayBeWritten ? record->before : hand.before;
        auto group = std::find_if(notes.begin(), notes.end(), [&](const auto& note) {
            return note.first.has_value() == before.has_value() && (!before || note.first->largestId == before->largestId);
        });
        if (group == notes.end()) group = notes.insert(notes.end(), {before, {}});
        group->second.push_back(&*record);
    }
    for (const auto& [before, records] : notes) NoteKept(state, records, before);
    if (kept < lines.size()) {
        LogWrite(1, "KeepQueued", __LINE__, "%llu of %llu waiting records could not be kept in '%s' (error %lu)",
                 static_cast<unsigned long long>(lines.size() - kept), static_cast<unsigned long long>(lines.size()),
                 state.keepingFile.c_str(), error);
    }
    return kept == lines.size();
}

// Flushes outside state.lock, so that appends can go on during the disk call. If three callers
// want appends 5, 6 and 7 and the first to get flushLock takes 7, the other two then find
// keptFlushed at 7 and return.
void FlushKept(DB_WRITER_STATE& state) {
    uint64_t wanted = 0;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        wanted = state.keptAppends;
        if (state.keptFlushed >= wanted) return;
    }
    const std::lock_guard<std::mutex> flushing(state.flushLock);
    HANDLE file = nullptr;
    uint64_t taken = 0;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // The flush this one waited for took them, or the file was closed, which flushes it.
        if (state.keptFlushed >= wanted || state.keptHandle == INVALID_HANDLE_VALUE) return;
        // The duplicate stays valid even if CloseKeptFile closes the original handle while the
        // flush runs.
        if (!DuplicateHandle(GetCurrentProcess(), state.keptHandle, GetCurrentProcess(), &file, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            LogWrite(1, "FlushKept", __LINE__, "The kept records could not be flushed to the disk (error %lu)",
                     GetLastError());
            return;
        }
        taken = state.keptFlushTaken = state.keptAppends;
    }
    if (!FlushFileBuffers(file)) {
        LogWrite(1, "FlushKept", __LINE__, "The kept records could not be flushed to the disk (error %lu)",
                 GetLastError());
    }
    CloseHandle(file);
    std::lock_guard<std::mutex> guard(state.lock);
    // A flushed append or a close may have raised keptFlushed past taken meanwhile, so the larger
    // number stands.
    state.keptFlushed = std::max(state.keptFlushed, taken);
}

// Replaces the file with its present lines less writtenKeptLines, followed by added. On failure
// writtenKeptLines stays as it was, so a later call can try again.
bool RewriteKeptFile(DB_WRITER_STATE& state, const std::vector<std::string>& added) {
    const std::string& path = state.keepingFile;
    if (path.empty()) {
        state.writtenKeptLines.clear();
        return added.empty();
    }
    CloseKeptFile(state);
    // A file that holds as many bytes as the lines of the records written holds nothing else: every one
    // of those lines was in it. It goes without being read.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (added.empty() && GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        uint64_t bytes = 0;
        for (const std::string& line : state.writtenKeptLines) bytes += line.size();
        if (((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == bytes &&
            ReplaceKeptLines(path, "")) {
            state.writtenKeptLines.clear();
            state.keptRewriteTick = GetTickCount();
            return true;
        }
    }
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, text, missing) && !missing) return false;
    // Equal lines are counted, not merged: if the file holds a line twice and it was written once,
    // one copy stays.
    std::multiset<std::string> written(state.writtenKeptLines.begin(), state.writtenKeptLines.end());
    bool torn = false;
    std::string rest;
    for (const std::string& line : WholeLines(text, torn)) {
        const auto found = written.find(line);
        if (found == written.end()) {
            rest += line;
        } else {
            written.erase(found);
        }
    }
    for (const std::string& line : added) rest += line;
    if (!ReplaceKeptLines(path, rest)) {
        LogWrite(1, "RewriteKeptFile", __LINE__, "'%s' cannot be rewritten (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    state.writtenKeptLines.clear();
    state.keptRewriteTick = GetTickCount();
    return true;
}

// Puts off the rewrite while few lines would go. With 100 kept records waiting, 60 collected lines
// stay even after kDBKeptRewriteMs; they go once there are 100, once no kept record waits, or when
// now is set.
void LetKeptLinesGo(DB_WRITER_STATE& state, std::vector<std::string> lines, bool now) {
    for (std::string& line : lines) {
        if (!line.empty()) state.writtenKeptLines.push_back(std::move(line));
    }
    if (state.writtenKeptLines.empty()) return;
    size_t waiting = 0;
    for (const std::deque<DB_QUEUED_ITEM>& queue : state.queues) {
        for (const DB_QUEUED_ITEM& queued : queue) waiting += !queued.keptLine.empty();
    }
    if (now || !waiting ||
        (GetTickCount() - state.keptRewriteTick >= kDBKeptRewriteMs && state.writtenKeptLines.size() >= waiting)) {
        RewriteKeptFile(state, {});
    }
}

// Ties a note read back to the waiting records by the hashes of their lines and marks those as
// possibly written. A note that matches none, or whose id is already in state.notes, goes to
// writtenKeptLines for removal.
void TakeNoteBack(DB_WRITER_STATE& state, const std::string& line, const KEPT_NOTE& note,
                  std::vector<DB_QUEUED_ITEM>& waiting, std::unordered_map<uint64_t, std::vector<size_t>>& unnamed) {
    size_t named = 0;
    if (!state.notes.count(note.id)) {
        for (const uint64_t hash : note.records) {
            const auto lines = unnamed.find(hash);
            if (lines == unnamed.end() || lines->second.empty()) continue;
            DB_QUEUED_ITEM& record = waiting[lines->second.back()];
            // With the index taken out, two records with equal lines match two entries of the
            // note, not one record twice.
            lines->second.pop_back();
            ++named;
            record.mayBeWritten = true;
            record.notes.push_back(note.id);
            if (note.largestId) record.before = DB_ID_NOTE{*note.largestId, 0, true};
        }
    }
    if (named) {
        // The count is of the records found, not of those listed: a note of 3 with 2 still waiting
        // ends after two releases.
        state.notes[note.id] = {line, named};
    } else {
        state.writtenKeptLines.push_back(line);
    }
}
