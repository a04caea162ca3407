// The database writer's queue, its worker thread and its ODBC connection.
#include "delivery/db_client.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/file_replace.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "resources/resource.h"

CVantrel_DBClient* g_dbClient = nullptr;

namespace {

bool Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// A batch that has run this long is taken as hanging: the records queued meanwhile go to the keeping file.
constexpr DWORD kDBPromptMs = 2000;
// While records of the keeping file still wait, the lines of those written leave it at most this
// often, each time by writing the file anew; and a keeping file that failed is not tried again by the
// enqueues before this long.
constexpr DWORD kDBKeptRewriteMs = 1000;
// The records of one table written in one transaction: the database syncs its disk once per batch,
// not once per record. More would only hold a stop longer. A record queued behind a whole batch waits
// for it, so it is not written at once.
constexpr size_t kDBBatchLimit = 256;

}  // namespace

// What a table held before a commit: its largest Id (INT64_MIN for none), and how many commits the
// worker had made before it. The commit can have added only rows of a larger Id, or of none.
struct DB_ID_NOTE {
    int64_t largestId = 0;
    uint64_t commitsBefore = 0;
};

// A record in its table's queue, numbered in the order it came.
struct DB_QUEUED_ITEM {
    uint64_t sequence;
    MCALL_DB_ITEM item;
    // Its line in the keeping file while the file holds it; empty while it is in memory only.
    std::string keptLine;
    // A commit that got no answer may have written it, or it came back from the keeping file, which it
    // leaves only after its commit was answered: the table is searched for it before it is written.
    bool mayBeWritten = false;
    // What the table held before the first commit without an answer that may have written it; none for a
    // record back from the keeping file under no note, or for a table without Id.
    std::optional<DB_ID_NOTE> before;
    // The notes of the keeping file that name it (KEPT_NOTE): at most the one of the first commit that
    // may have written it since it was last known not written.
    std::vector<uint64_t> notes;
};

// What the client and its worker share. The worker holds its own reference, so the state outlives a
// client that was destroyed while its worker still ran. The client wakes the worker when it stops it
// and with every new record, which ends the worker's waits early.
struct DB_WRITER_STATE : WORKER_SIGNALS {
    DB_WRITER_STATE() : WORKER_SIGNALS(kDBStopWaitMs) {
        for (size_t n = 0; n < kMsgTextColumnCount; ++n) sizes[MsgTextColumnName(n)] = kDefaultMsgTextSize;
    }
    ~DB_WRITER_STATE() {
        if (keptHandle != INVALID_HANDLE_VALUE) CloseHandle(keptHandle);
    }

    // Guards the queues, the sequence counter, the column sizes, the keeping file and what is known of
    // it, the tables' promptness and the test's action before a commit; never held while a statement runs.
    mutable std::mutex lock;
    std::deque<DB_QUEUED_ITEM> queues[kDBTableCount];
    uint64_t nextSequence = 1;
    MSG_TEXT_SIZES sizes;
    std::string keepingFile;
    // The keeping file held open between appends (CloseKeptFile), and where it ends.
    HANDLE keptHandle = INVALID_HANDLE_VALUE;
    LONGLONG keptEnd = 0;
    // An overflow is shown once, until its queue has room again.
    bool overflowShown[kDBTableCount] = {};
    // Whether the worker writes the table's records as they come: it runs, is connected and the table
    // takes them. While not, a record queued goes to the keeping file before the enqueue returns.
    bool prompt[kDBTableCount] = {};
    // The lines of records written that the keeping file still holds, and when it was last written anew.
    std::vector<std::string> writtenKeptLines;
    DWORD keptRewriteTick = 0;
    // When an enqueue last failed to keep records in the file (0: it did not).
    DWORD keepFailedTick = 0;
    // Lines appended to the keeping file that the disk may not hold yet: the worker flushes them once
    // for every batch of enqueues (FlushKept).
    bool keptUnflushed = false;
    // The notes of the keeping file with records still waiting: each one's line and how many of the
    // records it names wait. A note's line leaves the file with the last of them.
    struct LIVE_NOTE {
        std::string line;
        size_t waiting = 0;
    };
    std::unordered_map<uint64_t, LIVE_NOTE> notes;
    // Numbered from the clock at the writer's making: notes of earlier runs stay in the file, each line
    // one of its own.
    uint64_t nextNoteId = [] {
        FILETIME now = {};
        GetSystemTimeAsFileTime(&now);
        return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    }();
    // The batch whose commit is in hand, from its note until its answer: a record of it that is kept
    // meanwhile is noted at once with what the table held before it.
    struct IN_HAND {
        bool valid = false;
        uint64_t first = 0;
        uint64_t last = 0;
        std::optional<DB_ID_NOTE> before;
    };
    IN_HAND inHand[kDBTableCount];

    std::atomic<DWORD> stopTick{0};
    // When the worker's batch in hand began; 0 between batches.
    std::atomic<DWORD> batchTick{0};
    std::atomic<int> reconnectMs{kDBReconnectPeriodMs};
    std::atomic<bool> breakConnection{false};
    std::function<void(CVantrel_DBConnection&)> beforeCommit;
};

namespace {

int TableOf(const MCALL_DB_ITEM& item) { return item.ItemKind == 0 ? kDBMarginCallTable : kDBPortfolioLogTable; }

// The file's new text takes its place only when written whole.
bool ReplaceKeptLines(const std::string& path, const std::string& lines) {
    if (lines.empty()) return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    const DWORD error = ReplaceFileWhole(path, lines.data(), static_cast<DWORD>(lines.size()));
    SetLastError(error);
    return error == 0;
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& missing) {
    missing = false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        missing = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
        return false;
    }
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 30);
    if (ok) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = text.empty() || (ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) &&
                              read == text.size());
    }
    CloseHandle(file);
    return ok;
}

// The lines of the text, each with its line end; a last part without one is a line that was never
// written whole, and is left out.
std::vector<std::string> WholeLines(const std::string& text, bool& torn) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(text.substr(begin, end + 1 - begin));
    }
    torn = begin < text.size();
    return lines;
}

// Where the file's last whole line ends (0 with none), read back from its end.
bool EndOfWholeLines(HANDLE file, LONGLONG size, LONGLONG& whole) {
    char chunk[4096];
    for (LONGLONG end = size; end > 0;) {
        const LONGLONG begin = end > static_cast<LONGLONG>(sizeof chunk) ? end - static_cast<LONGLONG>(sizeof chunk) : 0;
        LARGE_INTEGER at = {};
        at.QuadPart = begin;
        DWORD read = 0;
        const DWORD wanted = static_cast<DWORD>(end - begin);
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, chunk, wanted, &read, nullptr) ||
            read != wanted) {
            return false;
        }
        for (DWORD i = read; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                whole = begin + i;
                return true;
            }
        }
        end = begin;
    }
    whole = 0;
    return true;
}

// Appends the lines (each ending with a line end) to the open keeping file: each whole or not at all,
// never a part of one for the next append to join. `checkTail` first cuts away a part of a line at the
// file's end, which only a crash or another program can have left there; without it, `end` is where
// the file ends and its pointer is, as the last append left them. Without `flush` the lines are the
// system's once written, which outlives the process, not yet the disk's. The number of lines that
// reached the file, from the first; `error` says why not all did; `end` where the file ends now.
size_t AppendToKeptFile(HANDLE file, const std::string& path, const std::vector<std::string>& lines, bool checkTail,
                        bool flush, DWORD& error, LONGLONG& end) {
    error = 0;
    if (lines.empty()) return 0;
    LARGE_INTEGER size = {}, whole = {};
    size.QuadPart = end;
    if (checkTail && !GetFileSizeEx(file, &size)) {
        error = GetLastError();
        return 0;
    }
    whole = size;
    if (checkTail && (!EndOfWholeLines(file, size.QuadPart, whole.QuadPart) ||
                      (whole.QuadPart != size.QuadPart && (!SetFilePointerEx(file, whole, nullptr, FILE_BEGIN) ||
                                                           !SetEndOfFile(file))))) {
        error = GetLastError();
        return 0;
    }
    if (whole.QuadPart != size.QuadPart) {
        LogWrite(1, "AppendToKeptFile", __LINE__, "A part of a line (%lld bytes) cut from the end of '%s'",
                 static_cast<long long>(size.QuadPart - whole.QuadPart), path.c_str());
    }
    if (checkTail && !SetFilePointerEx(file, whole, nullptr, FILE_BEGIN)) {
        error = GetLastError();
        return 0;
    }
    // One line, as an enqueue keeps it, goes as it is.
    std::string joined;
    if (lines.size() > 1) {
        for (const std::string& line : lines) joined += line;
    }
    const std::string& bytes = lines.size() > 1 ? joined : lines.front();
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = GetLastError();
    } else if (written != bytes.size()) {
        // A write may store fewer bytes than asked and still answer success.
        error = ERROR_DISK_FULL;
    }
    if (!error && flush && !FlushFileBuffers(file)) error = GetLastError();
    end = whole.QuadPart + static_cast<LONGLONG>(bytes.size());
    if (!error) return lines.size();
    // The lines that reached the file whole stay; the part of the next one is cut away.
    LARGE_INTEGER now = {};
    const LONGLONG landed = GetFileSizeEx(file, &now) ? now.QuadPart - whole.QuadPart : 0;
    LONGLONG length = 0;
    size_t kept = 0;
    while (kept < lines.size() && length + static_cast<LONGLONG>(lines[kept].size()) <= landed) {
        length += static_cast<LONGLONG>(lines[kept++].size());
    }
    LARGE_INTEGER cut = {};
    cut.QuadPart = whole.QuadPart + length;
    end = cut.QuadPart;
    if (!SetFilePointerEx(file, cut, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
        LogWrite(1, "AppendToKeptFile", __LINE__, "'%s' could not be cut back to its whole lines (error %lu)",
                 path.c_str(), GetLastError());
    }
    FlushFileBuffers(file);
    return kept;
}

HANDLE OpenKeptFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A keeping file left empty by an append that kept nothing goes.
void RemoveIfEmpty(HANDLE file, const std::string& path) {
    LARGE_INTEGER size = {};
    const bool empty = GetFileSizeEx(file, &size) && size.QuadPart == 0;
    CloseHandle(file);
    if (empty) DeleteFileA(path.c_str());
}

// The keeping file is held open between appends, which cost a notice far less so; it is closed before
// the file is read or written anew, and when the worker ends, its lines flushed to the disk first when
// the worker has not yet. Under the lock.
void CloseKeptFile(DB_WRITER_STATE& state) {
    if (state.keptHandle == INVALID_HANDLE_VALUE) return;
    if (state.keptUnflushed && !FlushFileBuffers(state.keptHandle)) {
        LogWrite(1, "CloseKeptFile", __LINE__, "The kept records could not be flushed to the disk (error %lu)",
                 GetLastError());
    }
    state.keptUnflushed = false;
    CloseHandle(state.keptHandle);
    state.keptHandle = INVALID_HANDLE_VALUE;
}

// AppendToKeptFile through the file held open; under the lock. The file's end is looked at when it is
// opened: from then on only these appends add to it, each leaving whole lines, or it is closed.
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
    if (error) {
        // What reached the file is flushed before a failed append returns.
        RemoveIfEmpty(state.keptHandle, state.keepingFile);
        state.keptHandle = INVALID_HANDLE_VALUE;
        state.keptUnflushed = false;
    }
    return kept;
}

// A note naming the records, whose lines the file holds already, goes after them with what the table
// held before the commit that may write them, and each record remembers it; under the lock. Should the
// file not take it, a crash would have those records taken for never written: they may be written
// twice, never lost.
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
    state.keptUnflushed = true;
    for (DB_QUEUED_ITEM* record : records) record->notes.push_back(note.id);
    state.notes[note.id] = {std::move(line), records.size()};
}

// The record no longer waits, or is known not written: the notes naming it let it go, and a note that
// names no waiting record leaves the file with the lines of records written. Under the lock.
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

// The table's records that are in memory only go to the keeping file, as many as it takes whole; under
// the lock. False when not all of them could. `flush` as AppendToKeptFile; without it the lines wait
// for the worker's next flush. Records are kept in the order they came and leave the queue from its
// head, so those in memory only are the queue's last ones: they are found from its end, and keeping a
// record costs the same whatever the queue holds.
bool KeepQueued(DB_WRITER_STATE& state, int table, bool flush = true) {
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
    if (kept && !flush) state.keptUnflushed = true;
    for (size_t i = 0; i < kept; ++i) first[static_cast<ptrdiff_t>(i)].keptLine = std::move(lines[i]);
    // Those a commit may have written (one without an answer, or the one in hand) are noted at once.
    const DB_WRITER_STATE::IN_HAND& hand = state.inHand[table];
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

// The lines appended since the last flush go to the disk: one flush for all the records kept since,
// however many they are, so that what was accepted outlives a power cut too. The flush goes through a
// handle of its own outside the lock: the user-interface thread goes on keeping records meanwhile.
void FlushKept(DB_WRITER_STATE& state) {
    HANDLE file = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.keptUnflushed || state.keptHandle == INVALID_HANDLE_VALUE) return;
        if (DuplicateHandle(GetCurrentProcess(), state.keptHandle, GetCurrentProcess(), &file, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
            state.keptUnflushed = false;
        } else {
            file = nullptr;
        }
    }
    if (!file || !FlushFileBuffers(file)) {
        LogWrite(1, "FlushKept", __LINE__, "The kept records could not be flushed to the disk (error %lu)",
                 GetLastError());
    }
    if (file) CloseHandle(file);
}

// Whether the worker writes the table's record queued now as it comes; under the lock. A record behind a
// whole batch waits for that batch, as every record waits while the worker cannot write.
bool WritesPromptly(const DB_WRITER_STATE& state, int table) {
    const DWORD began = state.batchTick;
    return state.prompt[table] && !(began && GetTickCount() - began > kDBPromptMs) &&
           state.queues[table].size() <= kDBBatchLimit;
}

// The keeping file written anew without the lines of records written and with `added` at its end; under
// the lock. The lines of records still waiting stay, and so do lines that are no records of ours.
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

// The records written leave the keeping file: at once when none of its records waits any more, else at
// most every kDBKeptRewriteMs and only once they are as many as the records still waiting in it, so that
// writing the file anew costs a record the same however many the file holds (a crash meanwhile offers
// them again, and the search keeps them from being written twice); under the lock.
void LetKeptLinesGo(DB_WRITER_STATE& state, std::vector<std::string> lines, bool now = false) {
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

// The worker's start record: what it connects with, and the texts it shows, loaded on the
// user-interface thread.
struct DB_THREAD_PARAMS {
    std::shared_ptr<DB_WRITER_STATE> state;
    std::string dsn;
    std::string user;
    std::string password;
    std::string mcTableName;
    std::string logTableName;
    std::string connected;
    std::string disconnected;
    std::string connectFailed;
    std::string mcFailed;
    std::string logFailed;
    std::string tableWaits;
    std::string recordsLost;
    std::string recordsKept;
    std::string recordsRefused;
    std::string recordsCut;
    std::string textCut;
    std::string mayBeDoubled;
    std::string lostAtCommit;
    std::string closingLabel;
    WORKER_EVENT_TARGET target;
};

void DbClientShow(const std::string& text, int kind, const char* label) {
    PostNotice(text.c_str(), kind, kNoticeFlagClear, kModuleCaption, label, true);
}

std::string FormatDiagnostics(const std::string& format, const CVantrel_DBConnection& connection) {
    char text[512];
    snprintf(text, sizeof text, format.c_str(), connection.LastSqlState(), connection.LastSqlMessage());
    return text;
}

bool PeekHead(DB_WRITER_STATE& state, int table, DB_QUEUED_ITEM& head) {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.queues[table].empty()) return false;
    head = state.queues[table].front();
    return true;
}

// The first records of the table's queue, at most `limit`; they stay queued until they are done with.
std::vector<DB_QUEUED_ITEM> PeekBatch(DB_WRITER_STATE& state, int table, size_t limit) {
    std::lock_guard<std::mutex> guard(state.lock);
    const std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    const auto end = queue.begin() + static_cast<ptrdiff_t>(std::min(limit, queue.size()));
    return std::vector<DB_QUEUED_ITEM>(queue.begin(), end);
}

// The table's records that may be written already, wherever they are in its queue.
std::vector<DB_QUEUED_ITEM> PeekMayBeWritten(DB_WRITER_STATE& state, int table) {
    std::lock_guard<std::mutex> guard(state.lock);
    std::vector<DB_QUEUED_ITEM> found;
    for (const DB_QUEUED_ITEM& queued : state.queues[table]) {
        if (queued.mayBeWritten) found.push_back(queued);
    }
    return found;
}

// Takes the records from `first` to `last` out of the queue once they are done with, in their order; an
// overflow may have dropped some meanwhile. A queue holds its records in the order of their numbers.
// Under the lock.
std::vector<DB_QUEUED_ITEM> TakeQueued(DB_WRITER_STATE& state, int table, uint64_t first, uint64_t last) {
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    const auto begin =
        std::find_if(queue.begin(), queue.end(), [&](const DB_QUEUED_ITEM& q) { return q.sequence >= first; });
    const auto end = std::find_if(begin, queue.end(), [&](const DB_QUEUED_ITEM& q) { return q.sequence > last; });
    std::vector<DB_QUEUED_ITEM> taken(std::make_move_iterator(begin), std::make_move_iterator(end));
    queue.erase(begin, end);
    for (DB_QUEUED_ITEM& record : taken) ReleaseNotes(state, record);
    if (queue.size() <= kDBQueueLimit) state.overflowShown[table] = false;
    return taken;
}

// The records from `first` to `last` may be written by a commit without an answer, made when the table
// held what `before` says; a record that an earlier commit may have written keeps what was noted then.
// Under the lock.
void MarkMayBeWritten(DB_WRITER_STATE& state, int table, uint64_t first, uint64_t last,
                      const std::optional<DB_ID_NOTE>& before) {
    for (DB_QUEUED_ITEM& queued : state.queues[table]) {
        if (queued.sequence < first || queued.sequence > last || queued.mayBeWritten) continue;
        queued.mayBeWritten = true;
        queued.before = before;
    }
}

bool Connect(CVantrel_DBConnection& connection, DB_THREAD_PARAMS& params) {
    DB_WRITER_STATE& state = *params.state;
    MSG_TEXT_SIZES sizes;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        sizes = state.sizes;
    }
    const char* table = params.mcTableName.empty() ? nullptr : params.mcTableName.c_str();
    if (!connection.Connect(params.dsn.c_str(), params.user.c_str(), params.password.c_str(), table, &sizes)) {
        return false;
    }
    if (!connection.SetManualCommit()) {
        LogWrite(1, "Connect", __LINE__,
                 "The driver commits every statement itself (SQL state %s): one record per transaction",
                 connection.LastSqlState());
    }
    if (table) {
        std::lock_guard<std::mutex> guard(state.lock);
        state.sizes = sizes;
    }
    return true;
}

// `Again`: nothing was written, and the records are tried again at once, one per transaction.
enum class WriteResult { Written, SetAside, Again, TableWaits, ConnectionLost };

// The record's values in the log, so that a record the database refused can be put in by hand.
void LogSetAside(const MCALL_DB_ITEM& item, const char* sqlState) {
    std::string texts;
    for (const std::string& piece : item.MsgTexts) texts += piece;
    LogWrite(1, "LogSetAside", __LINE__,
             "Record set aside (SQL state %s): kind %d table '%s' date %d time %d client '%s' firm '%s' "
             "equity %.17g margin %.17g min %.17g level %.17g limit %.17g target %.17g depo %.17g money %.17g "
             "MC kind %d subtype %d record type %d subject '%s' e-mails '%s' text '%s'",
             sqlState, item.ItemKind, item.TableName, item.TDate, item.Time, item.ClientCode,
             item.FirmCode, item.Equity, item.Margin, item.MinMargin, item.MCLevel, item.LimitMargin,
             item.TargetMargin, item.DepoValue, item.MoneyValue, item.MCKind, item.SubType, item.RecordType,
             item.SubjText, item.EMails, texts.c_str());
}

// The record of a table that failed last and how often in a row; the same failure is shown once.
struct RETRY_STATE {
    uint64_t sequence = 0;
    int failures = 0;
    std::string failure;
    // The table is not tried again before this tick while it waits.
    DWORD dueTick = 0;
    bool waiting = false;
};

struct WORKER {
    DB_THREAD_PARAMS& params;
    CVantrel_DBConnection connection;
    RETRY_STATE retry[kDBTableCount];
    // The SQL states of the refusals each table has said.
    std::set<std::string> refusalsShown[kDBTableCount];
    // A text cut to its table's columns is said once.
    bool textCutShown[kDBTableCount] = {};
    // A record written again without the table searched for it is said once per table.
    bool mayBeDoubledShown[kDBTableCount] = {};
    // The records up to this number go one per transaction: their batch failed in a way that may be one
    // record's own, and that record must not hold back the others.
    uint64_t singlyThrough[kDBTableCount] = {};
    // The rows equal to a record (by RowKey) this worker's answered commits put in each table, or were
    // found to have put in after they went without an answer: the number of the commit of each. A commit
    // without an answer can have added only the equal rows beyond those of the commits after what was
    // noted of the table before it (DB_ID_NOTE). A worker knows only its own: rows of an earlier one may
    // have been taken away with their table since.
    std::unordered_map<uint64_t, std::vector<uint64_t>> answeredRows[kDBTableCount];
    // The commits (statements, without transactions) this worker has made, answered or not.
    uint64_t commits = 0;
    // What the table held before the batch in hand was written; none for a table without Id.
    std::optional<DB_ID_NOTE> batchBefore[kDBTableCount];

    DB_WRITER_STATE& State() { return *params.state; }
    bool IsDue(int table) const {
        return !retry[table].waiting || static_cast<LONG>(GetTickCount() - retry[table].dueTick) >= 0;
    }
    // Whether the table's records are written as they come; a table that stops being so has its
    // records that are in memory only kept in the keeping file before the worker goes on.
    void SetPrompt(int table, bool prompt) {
        std::lock_guard<std::mutex> guard(State().lock);
        State().prompt[table] = prompt;
        if (!prompt) KeepQueued(State(), table);
    }
    void SetPromptAll(bool prompt) {
        for (int table = 0; table < kDBTableCount; ++table) SetPrompt(table, prompt && !retry[table].waiting);
    }
    // Writes the first records of the table's queue in one transaction; they leave the queue once it
    // is committed. A record the database refuses for its own data goes to the keeping file with the
    // database's reason (only logged without one) and the others are written again without it. Any
    // other failure keeps the records at the head of their table's queue, and the table waits the
    // reconnect period while the other table's records go on. A failure of the connection closes it:
    // it is made again after the period.
    WriteResult WriteBatch(int table);

private:
    // Searches the table for the batch's records that may be written already, each together with the
    // records of the whole queue alike to it in every column its statement writes, so that such records
    // are never told apart by the batches they fall in: they are taken as written when the table holds
    // at least as many rows equal to them as there are such records, counting only the rows the commits
    // without an answer can have added (of an Id above the one noted before the first of them) besides
    // the equal rows this worker's answered commits put in since, and then leave the queue at once
    // (`found`); otherwise they are written, and no longer searched for unless a commit of theirs goes
    // without an answer. Records whose search failed are written all the same (`unasked`) and stay to be
    // searched for until their commit is answered.
    void SearchBatch(int table, const std::vector<DB_QUEUED_ITEM>& batch, std::vector<char>& found,
                     std::vector<char>& unasked);
    // Notes what the table holds before the batch's records that were not found go in (batchBefore):
    // nothing when the batch's records are not all of one table or that table has no Id, or when the
    // table cannot be asked, and then the transaction, which holds no write yet, ends.
    void NoteBefore(int table, const std::vector<DB_QUEUED_ITEM>& batch, const std::vector<char>& found);
    // Before the commit: the batch's records that the keeping file holds are named in a note with what
    // the table held before them (a start after a crash searches for them among the rows this commit can
    // have added only; a record the file holds under no note was never in a commit), and the batch is in
    // hand until the commit is answered or fails, for a record of it kept meanwhile to be noted too.
    void NoteCommit(int table, const std::vector<DB_QUEUED_ITEM>& batch, const std::vector<char>& found);
    // The record whose statement failed, or the head of the batch whose commit failed: a record the
    // database refuses for its own data is set aside; for any other failure the table waits.
    WriteResult Failed(int table, const DB_QUEUED_ITEM& head);
    // The record into the keeping file with the SQL state and reason, in place of its line there when it
    // has one; false when it could not be kept. `path` is the file.
    bool Keep(int table, const DB_QUEUED_ITEM& queued, const std::string& sqlState, const std::string& reason,
              std::string& path);
};

bool WORKER::Keep(int table, const DB_QUEUED_ITEM& queued, const std::string& sqlState, const std::string& reason,
                  std::string& path) {
    LogSetAside(queued.item, sqlState.c_str());
    DB_WRITER_STATE& state = State();
    // Under the lock: the user-interface thread appends records to the same file, and may have kept
    // this one there since the batch was taken.
    std::lock_guard<std::mutex> guard(state.lock);
    path = state.keepingFile;
    if (path.empty()) return false;
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    const auto entry = std::find_if(queue.begin(), queue.end(),
                                    [&](const DB_QUEUED_ITEM& q) { return q.sequence == queued.sequence; });
    const std::string waitingLine = entry == queue.end() ? queued.keptLine : entry->keptLine;
    const std::string line = FormatKeptRecord(queued.item, sqlState.c_str(), reason.c_str());
    if (line == waitingLine) return true;
    bool kept = true;
    if (waitingLine.empty()) {
        DWORD error = 0;
        kept = AppendKept(state, {line}, true, error) == 1;
    } else {
        // Its line as a waiting record gives way to the new one in one rewrite; should that fail, the
        // waiting line stays, and the record with it.
        state.writtenKeptLines.push_back(waitingLine);
        if (!RewriteKeptFile(state, {line})) state.writtenKeptLines.pop_back();
    }
    if (!kept) {
        LogWrite(1, "WORKER::Keep", __LINE__, "The record could not be kept in '%s'", path.c_str());
    }
    return kept;
}

void WORKER::SearchBatch(int table, const std::vector<DB_QUEUED_ITEM>& batch, std::vector<char>& found,
                         std::vector<char>& unasked) {
    DB_WRITER_STATE& state = State();
    auto keyOf = [&](const MCALL_DB_ITEM& item, std::string& key) {
        std::string statement;
        std::vector<DB_VALUE> values;
        if (!connection.BuildRecordSearch(item, statement, values)) return false;
        key = RecordSearchKey(statement, values);
        return true;
    };
    // Each group of alike records, and what the table held before the first commit that may have
    // written one of them; none when any of them may have been written before it was noted.
    struct GROUP {
        std::vector<uint64_t> sequences;
        std::optional<DB_ID_NOTE> before;
    };
    std::map<std::string, GROUP> alike;
    for (const DB_QUEUED_ITEM& queued : PeekMayBeWritten(state, table)) {
        std::string key;
        if (!keyOf(queued.item, key)) continue;
        GROUP& group = alike[key];
        const bool first = group.sequences.empty();
        group.sequences.push_back(queued.sequence);
        if (first || (group.before && !queued.before)) {
            group.before = queued.before;
        } else if (group.before && (queued.before->commitsBefore < group.before->commitsBefore ||
                                    (queued.before->commitsBefore == group.before->commitsBefore &&
                                     queued.before->largestId < group.before->largestId))) {
            group.before = queued.before;
        }
    }
    // Each group's answer: 1 written, 0 not written, -1 the search failed. The equal rows written before
    // the commits without an answer are not the group's: an equal row written before (one client under
    // two tags in one second), by this run or an earlier one, would make a record that was never written
    // look written. Where the table has an Id, only the rows of a larger Id than the one noted before
    // the first of those commits, or of none, are counted, less those this worker's answered commits
    // put in since (for a record back from the keeping file, the one its note gives, less every one
    // this worker put in); without an Id (or for an earlier version's kept records), every equal row is,
    // less every one this worker put in, and an equal row an earlier run wrote can still be taken for
    // the record's own.
    std::map<std::string, int> answers;
    std::vector<uint64_t> written, unwritten;
    bool searchFailed = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!batch[i].mayBeWritten) continue;
        std::string key;
        uint64_t rowKey = 0;
        if (!keyOf(batch[i].item, key) || !connection.RowKey(batch[i].item, rowKey)) {
            unasked[i] = 1;
            continue;
        }
        auto answer = answers.find(key);
        if (answer == answers.end()) {
            const GROUP& alikeGroup = alike[key];
            const std::vector<uint64_t>& group = alikeGroup.sequences;
            std::optional<DB_ID_NOTE> before = alikeGroup.before;
            if (before && !connection.HasColumn(batch[i].item.TableName, kDBIdColumn)) before.reset();
            size_t rows = 0;
            const bool asked = connection.CountRecord(batch[i].item, rows, before ? &before->largestId : nullptr);
            searchFailed = searchFailed || !asked;
            std::vector<uint64_t>& answered = answeredRows[table][rowKey];
            const size_t since = before ? static_cast<size_t>(std::count_if(answered.begin(), answered.end(),
                                                                            [&](uint64_t commit) {
                                                                                return commit > before->commitsBefore;
                                                                            }))
                                        : answered.size();
            const size_t added = rows > since ? rows - since : 0;
            const int result = !asked ? -1 : added >= std::max<size_t>(group.size(), 1) ? 1 : 0;
            answer = answers.emplace(key, result).first;
            if (result == 1) {
                written.insert(written.end(), group.begin(), group.end());
                // The group's rows are counted as answered from now on, as of the first commit that may
                // have written them.
                const uint64_t commit = before ? before->commitsBefore + 1 : std::max<uint64_t>(commits, 1);
                answered.insert(answered.end(), std::max<size_t>(group.size(), 1), commit);
            }
            if (result == 0) unwritten.insert(unwritten.end(), group.begin(), group.end());
        }
        found[i] = answer->second == 1;
        unasked[i] = answer->second < 0;
        if (found[i]) {
            LogWrite(1, "WORKER::SearchBatch", __LINE__,
                     "Record of %s[%s] was written before its connection failed; it is not written again",
                     batch[i].item.ClientCode, batch[i].item.FirmCode);
        }
    }
    // A server may refuse the rest of a transaction after a failed search; nothing is written yet.
    if (searchFailed) connection.Rollback();
    std::lock_guard<std::mutex> guard(state.lock);
    std::sort(written.begin(), written.end());
    std::sort(unwritten.begin(), unwritten.end());
    std::vector<std::string> lines;
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    for (auto queued = queue.begin(); queued != queue.end();) {
        if (std::binary_search(written.begin(), written.end(), queued->sequence)) {
            ReleaseNotes(state, *queued);
            lines.push_back(std::move(queued->keptLine));
            queued = queue.erase(queued);
            continue;
        }
        if (std::binary_search(unwritten.begin(), unwritten.end(), queued->sequence)) {
            queued->mayBeWritten = false;
            queued->before.reset();
            ReleaseNotes(state, *queued);
        }
        ++queued;
    }
    LetKeptLinesGo(state, std::move(lines));
}

void WORKER::NoteBefore(int table, const std::vector<DB_QUEUED_ITEM>& batch, const std::vector<char>& found) {
    std::optional<DB_ID_NOTE>& before = batchBefore[table];
    before.reset();
    if (std::all_of(found.begin(), found.end(), [](char f) { return f != 0; })) return;
    const char* tableName = batch.front().item.TableName;
    const bool oneTable = std::all_of(batch.begin(), batch.end(), [&](const DB_QUEUED_ITEM& queued) {
        return strcmp(queued.item.TableName, tableName) == 0;
    });
    if (!oneTable || !connection.HasColumn(tableName, kDBIdColumn)) return;
    int64_t largest = 0;
    if (!connection.LargestId(tableName, largest)) {
        LogWrite(1, "WORKER::NoteBefore", __LINE__,
                 "The largest Id of '%s' could not be read (SQL state %s: %s); its records are searched for by "
                 "every equal row should their commit go without an answer",
                 tableName, connection.LastSqlState(), connection.LastSqlMessage());
        // A server may refuse the rest of a transaction after a failed statement; nothing is written yet.
        connection.Rollback();
        return;
    }
    before = DB_ID_NOTE{largest, commits};
}

void WORKER::NoteCommit(int table, const std::vector<DB_QUEUED_ITEM>& batch, const std::vector<char>& found) {
    DB_WRITER_STATE& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.inHand[table] = {true, batch.front().sequence, batch.back().sequence, batchBefore[table]};
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    std::vector<DB_QUEUED_ITEM*> kept;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (found[i]) continue;
        const auto record = std::lower_bound(queue.begin(), queue.end(), batch[i].sequence,
                                             [](const DB_QUEUED_ITEM& q, uint64_t sequence) { return q.sequence < sequence; });
        if (record != queue.end() && record->sequence == batch[i].sequence && !record->keptLine.empty() &&
            record->notes.empty()) {
            kept.push_back(&*record);
        }
    }
    NoteKept(state, kept, batchBefore[table]);
}

// Marks the worker's batch in hand, for the enqueues to see one that hangs.
struct BATCH_IN_HAND {
    explicit BATCH_IN_HAND(DB_WRITER_STATE& state) : state(state) { state.batchTick = GetTickCount() | 1; }
    ~BATCH_IN_HAND() { state.batchTick = 0; }
    DB_WRITER_STATE& state;
};

WriteResult WORKER::WriteBatch(int table) {
    DB_WRITER_STATE& state = State();
    const BATCH_IN_HAND inHand(state);
    std::vector<DB_QUEUED_ITEM> batch = PeekBatch(state, table, kDBBatchLimit);
    if (batch.empty()) return WriteResult::Written;
    if (!connection.ManualCommit() || batch.front().sequence <= singlyThrough[table]) {
        batch.erase(batch.begin() + 1, batch.end());
    }
    const bool marginCall = table == kDBMarginCallTable;
    // Records that may be written already are looked for before any record is written, so that none is
    // taken for another alike written just now.
    const size_t count = batch.size();
    std::vector<char> found(count, 0), unasked(count, 0);
    std::vector<uint64_t> rowKeys(count, 0);
    if (std::any_of(batch.begin(), batch.end(), [](const DB_QUEUED_ITEM& q) { return q.mayBeWritten; })) {
        SearchBatch(table, batch, found, unasked);
    }
    NoteBefore(table, batch, found);
    const uint64_t commit = ++commits;
    CVantrel_DBConnection::TEXT_CUT cut;
    const MCALL_DB_ITEM* cutItem = nullptr;
    // The records whose row the server cut to its columns with a warning, and the server's words.
    std::vector<std::pair<size_t, std::string>> cutByServer;
    size_t writing = 0;
    for (size_t i = 0; i < count; ++i) {
        if (found[i]) continue;
        ++writing;
        const MCALL_DB_ITEM& item = batch[i].item;
        const bool inserted = marginCall ? connection.InsertMarginCall(item, &rowKeys[i])
                                         : connection.InsertPortfolioLog(item, &rowKeys[i]);
        if (inserted) {
            if (marginCall && !cutItem && connection.LastTextCut().length) {
                cut = connection.LastTextCut();
                cutItem = &item;
            }
            if (connection.WasCut()) cutByServer.emplace_back(i, connection.LastSqlMessage());
            continue;
        }
        // Nothing of the batch is written: a server refuses the rest of a transaction after an error,
        // and what a refused statement had written before it is undone with the others.
        connection.Rollback();
        if (writing > 1 && !connection.IsRecordFault()) {
            singlyThrough[table] = batch[i].sequence;
            return WriteResult::Again;
        }
        return Failed(table, batch[i]);
    }
    const char* label = marginCall ? "Margin Call" : params.closingLabel.c_str();
    if (writing == 0) {
        // Every record of the batch was found written; the searches' transaction ends.
        connection.Rollback();
        retry[table] = RETRY_STATE();
        return WriteResult::Written;
    }
    NoteCommit(table, batch, found);
    std::function<void(CVantrel_DBConnection&)> beforeCommit;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        beforeCommit.swap(state.beforeCommit);
    }
    if (beforeCommit) beforeCommit(connection);
    if (state.breakConnection.exchange(false)) connection.BreakConnection();
    if (!connection.Commit()) {
        connection.Rollback();
        {
            std::lock_guard<std::mutex> guard(state.lock);
            state.inHand[table].valid = false;
            if (!connection.IsRecordFault()) {
                MarkMayBeWritten(state, table, batch.front().sequence, batch.back().sequence, batchBefore[table]);
            }
        }
        // A constraint checked at the commit: the records go one by one to find the one it refuses.
        if (connection.IsRecordFault() && writing > 1) {
            singlyThrough[table] = batch.back().sequence;
            return WriteResult::Again;
        }
        size_t head = 0;
        while (head + 1 < count && found[head]) ++head;
        return Failed(table, batch[head]);
    }
    for (size_t i = 0; i < count; ++i) {
        const MCALL_DB_ITEM& item = batch[i].item;
        if (!found[i] && unasked[i]) {
            LogWrite(1, "WORKER::WriteBatch", __LINE__,
                     "Record of %s[%s] written again after a failure; the table could not be searched for it",
                     item.ClientCode, item.FirmCode);
            if (!mayBeDoubledShown[table]) {
                mayBeDoubledShown[table] = true;
                char text[512];
                snprintf(text, sizeof text, params.mayBeDoubled.c_str(), item.TableName);
                DbClientShow(text, kNoticeError, label);
            }
        }
    }
    // A row the server cut is in the table: writing its record again would put it there twice. The
    // record is kept whole for the administrator, in place of its line as a waiting record, and the next
    // start leaves it in the file.
    std::set<size_t> cutIndexes;
    for (const auto& cutRow : cutByServer) cutIndexes.insert(cutRow.first);
    // The rows this answered commit put in, each equal to its record.
    for (size_t i = 0; i < count; ++i) {
        if (!found[i] && !cutIndexes.count(i)) answeredRows[table][rowKeys[i]].push_back(commit);
    }
    for (const auto& [index, reason] : cutByServer) {
        const MCALL_DB_ITEM& item = batch[index].item;
        std::string path;
        const bool kept = Keep(table, batch[index], kCutSqlState, reason, path);
        if (refusalsShown[table].insert(kCutSqlState).second) {
            char text[1280];
            snprintf(text, sizeof text, params.recordsCut.c_str(), item.TableName, kCutSqlState, reason.c_str(),
                     kept ? path.c_str() : "");
            DbClientShow(text, kNoticeError, label);
        }
    }
    if (cutItem && !textCutShown[table]) {
        textCutShown[table] = true;
        char text[768];
        snprintf(text, sizeof text, params.textCut.c_str(), cutItem->TableName, cut.room,
                 static_cast<unsigned long long>(cut.length));
        DbClientShow(text, kNoticeError, "Margin Call");
    }
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.inHand[table].valid = false;
        std::vector<std::string> lines;
        for (DB_QUEUED_ITEM& written : TakeQueued(state, table, batch.front().sequence, batch.back().sequence)) {
            const bool wasCut = std::any_of(cutIndexes.begin(), cutIndexes.end(),
                                            [&](size_t i) { return batch[i].sequence == written.sequence; });
            if (!wasCut) lines.push_back(std::move(written.keptLine));
        }
        LetKeptLinesGo(state, std::move(lines));
    }
    retry[table] = RETRY_STATE();
    return WriteResult::Written;
}

WriteResult WORKER::Failed(int table, const DB_QUEUED_ITEM& head) {
    DB_WRITER_STATE& state = State();
    const MCALL_DB_ITEM& item = head.item;
    const bool marginCall = table == kDBMarginCallTable;
    RETRY_STATE& tableRetry = retry[table];
    const char* label = marginCall ? "Margin Call" : params.closingLabel.c_str();
    if (connection.IsRecordFault()) {
        std::string path;
        const bool kept = Keep(table, head, connection.LastSqlState(), connection.LastSqlMessage(), path);
        // A column the table does not take refuses every record alike: that is said once per table, with
        // the file the records wait in. A record not kept is lost, and each such loss is said.
        if (!kept || refusalsShown[table].insert(connection.LastSqlState()).second) {
            DbClientShow(FormatDiagnostics(marginCall ? params.mcFailed : params.logFailed, connection), kNoticeError, label);
            if (kept) {
                char text[1024];
                snprintf(text, sizeof text, params.recordsRefused.c_str(), item.TableName, path.c_str());
                DbClientShow(text, kNoticeError, label);
            }
        }
        {
            // Its line, if any, is its line as a refused record now.
            std::lock_guard<std::mutex> guard(state.lock);
            TakeQueued(state, table, head.sequence, head.sequence);
        }
        tableRetry = RETRY_STATE();
        return WriteResult::SetAside;
    }
    // A general error of a sound connection is said as the table's, once; it may pass only with a new
    // connection (a database file made writable again), so the connection is made anew all the same.
    const bool tableFault = connection.IsTableFault() || connection.IsGeneralFaultOfSoundConnection();
    // The same failure every reconnect period is shown once, until a record of the table goes out again.
    const std::string failure = FormatDiagnostics(marginCall ? params.mcFailed : params.logFailed, connection);
    if (tableRetry.sequence != head.sequence) tableRetry = RETRY_STATE();
    tableRetry.sequence = head.sequence;
    ++tableRetry.failures;
    if (tableRetry.failures == 1 || failure != tableRetry.failure) {
        DbClientShow(failure, kNoticeError, label);
        if (tableFault) {
            char text[512];
            snprintf(text, sizeof text, params.tableWaits.c_str(), item.TableName);
            DbClientShow(text, kNoticeError, label);
        } else {
            DbClientShow(params.disconnected, kNoticeInformation, label);
        }
        tableRetry.failure = failure;
        tableRetry.failures = 1;
    }
    // Without transactions the statement may have been committed before its answer was lost.
    if (!tableFault && !connection.ManualCommit()) {
        std::lock_guard<std::mutex> guard(state.lock);
        MarkMayBeWritten(state, table, head.sequence, head.sequence, batchBefore[table]);
    }
    tableRetry.waiting = true;
    tableRetry.dueTick = GetTickCount() + static_cast<DWORD>(state.reconnectMs.load());
    // The table may be made or mended meanwhile: it is looked up again.
    connection.ForgetTable(item.TableName);
    if (connection.IsTableFault()) return WriteResult::TableWaits;
    connection.Disconnect();
    return WriteResult::ConnectionLost;
}

// The next table with a record to try now; -1 with none. The tables take turns.
int NextTable(WORKER& worker, int last) {
    for (int step = 1; step <= kDBTableCount; ++step) {
        const int table = (last + step) % kDBTableCount;
        DB_QUEUED_ITEM head{0, MCALL_DB_ITEM(0, "", 0, "", ""), "", false, {}, {}};
        if (worker.IsDue(table) && PeekHead(worker.State(), table, head)) return table;
    }
    return -1;
}

// How long to wait for the next table to be due; a new record ends the wait early.
DWORD IdleWait(const WORKER& worker) {
    DWORD wait = 1000;
    for (const RETRY_STATE& retry : worker.retry) {
        if (!retry.waiting) continue;
        const LONG left = static_cast<LONG>(retry.dueTick - GetTickCount());
        wait = std::min<DWORD>(wait, left > 0 ? static_cast<DWORD>(left) : 0);
    }
    return wait;
}

bool AnyFailing(const WORKER& worker) {
    for (const RETRY_STATE& retry : worker.retry) {
        if (retry.failures > 1) return true;
    }
    return false;
}

void DbClientRunWorker(DB_THREAD_PARAMS& params) {
    DB_WRITER_STATE& state = *params.state;
    WORKER worker{params, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    CVantrel_DBConnection& connection = worker.connection;
    connection.SetLostAtCommitText(params.lostAtCommit);
    bool connected = false;
    bool first = true;
    // A connection lost waits the period; one closed after a table's failure is made again at once
    // for the other table.
    bool waitBeforeConnect = false;
    int last = kDBTableCount - 1;
    // Waits the period while the worker runs; the records kept meanwhile are flushed as their enqueues
    // wake it.
    auto waitFlushing = [&state](int periodMs) {
        const DWORD start = GetTickCount();
        while (state.running) {
            FlushKept(state);
            const DWORD passed = GetTickCount() - start;
            if (passed >= static_cast<DWORD>(periodMs)) return true;
            WaitForSingleObject(state.wake, static_cast<DWORD>(periodMs) - passed);
        }
        return false;
    };
    while (state.running) {
        FlushKept(state);
        if (!connected) {
            if (!first && waitBeforeConnect && !waitFlushing(state.reconnectMs)) break;
            first = false;
            connected = Connect(connection, params);
            waitBeforeConnect = !connected;
            worker.SetPromptAll(connected);
            // While a record keeps failing the same way, its reconnects are not shown again.
            if (state.running && !(connected && AnyFailing(worker))) {
                DbClientShow(connected ? params.connected : FormatDiagnostics(params.connectFailed, connection),
                     connected ? kNoticeInformation : kNoticeError, "");
            }
            if (!connected) continue;
        }
        const int table = NextTable(worker, last);
        if (table < 0) {
            WaitForSingleObject(state.wake, IdleWait(worker));
            continue;
        }
        last = table;
        switch (worker.WriteBatch(table)) {
        case WriteResult::Written:
        case WriteResult::SetAside:
            worker.SetPrompt(table, true);
            break;
        case WriteResult::Again:
            break;
        case WriteResult::TableWaits:
            worker.SetPrompt(table, false);
            break;
        case WriteResult::ConnectionLost:
            connected = false;
            worker.SetPromptAll(false);
            // Another table with records due tries the new connection at once.
            waitBeforeConnect = NextTable(worker, table) < 0;
            break;
        }
    }
    worker.SetPromptAll(false);

    // Asked to stop: what is queued is written while the stop wait lasts, leaving the caller a little
    // of it to see the worker end. A table that waits for its own failure is not tried again.
    const int stopWait = state.stopWaitMs;
    const DWORD deadline = state.stopTick + static_cast<DWORD>(stopWait - stopWait / 10);
    auto inTime = [&] { return static_cast<LONG>(GetTickCount() - deadline) < 0; };
    auto nextAtStop = [&] {
        for (int table = 0; table < kDBTableCount; ++table) {
            DB_QUEUED_ITEM head{0, MCALL_DB_ITEM(0, "", 0, "", ""), "", false, {}, {}};
            if (!worker.retry[table].waiting && PeekHead(state, table, head)) return table;
        }
        return -1;
    };
    if (!connected && inTime() && nextAtStop() >= 0) connected = Connect(connection, params);
    while (connected && inTime()) {
        const int table = nextAtStop();
        if (table < 0) break;
        if (worker.WriteBatch(table) == WriteResult::ConnectionLost) connected = false;
    }
    if (connected) {
        connection.Disconnect();
        DbClientShow(params.disconnected, kNoticeInformation, "");
    }
    // What is still queued waits in the keeping file for the next start, as many records as it takes
    // whole; the others are lost, and both counts are said.
    size_t left = 0, kept = 0;
    std::string path;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        path = state.keepingFile;
        for (int table = 0; table < kDBTableCount; ++table) {
            state.prompt[table] = false;
            KeepQueued(state, table);
            for (const DB_QUEUED_ITEM& queued : state.queues[table]) kept += !queued.keptLine.empty();
            left += state.queues[table].size();
            state.queues[table].clear();
            state.inHand[table] = {};
        }
        // The notes stay in the file with the records they name, for the next start to read.
        state.notes.clear();
        LetKeptLinesGo(state, {}, true);
        CloseKeptFile(state);
    }
    if (kept) {
        char text[768];
        snprintf(text, sizeof text, params.recordsKept.c_str(), static_cast<unsigned long long>(kept), path.c_str());
        DbClientShow(text, kNoticeError, "");
    }
    if (left > kept) {
        char text[768];
        snprintf(text, sizeof text, params.recordsLost.c_str(), static_cast<unsigned long long>(left - kept));
        DbClientShow(text, kNoticeError, "");
    }
    if (left) {
        LogWrite(1, "DbClientRunWorker", __LINE__, "%llu records not written at stop, %llu of them kept in '%s'",
                 static_cast<unsigned long long>(left), static_cast<unsigned long long>(kept), path.c_str());
    }
    PostWorkerEvent(params.target, kDBClientNotify, 0, 0, nullptr);
}

}  // namespace

// ----- the connection ---------------------------------------------------------------------------

void CVantrel_DBConnection::SetDiagnostics(const char* state, const char* message) {
    CopyTextToBuffer(m_lastSqlState, sizeof m_lastSqlState, state);
    CopyTextToBuffer(m_lastSqlMessage, sizeof m_lastSqlMessage, message);
}

bool CVantrel_DBConnection::ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const char* wanted) {
    SetDiagnostics("", "");
    // Read wide: a server's text in its own language reaches the module's code page as the same
    // characters, whatever encoding the driver speaks.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN result = SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                                static_cast<SQLSMALLINT>(std::size(message) - 1), &length);
        if (!Succeeded(result)) break;
        char narrowState[6] = {};
        char narrowMessage[sizeof m_lastSqlMessage] = {};
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(state), -1, narrowState,
                            sizeof narrowState - 1, nullptr, nullptr);
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(message), -1, narrowMessage,
                            sizeof narrowMessage - 1, nullptr, nullptr);
        SetDiagnostics(narrowState, narrowMessage);
        if (wanted && strcmp(narrowState, wanted) == 0) return true;
    }
    return false;
}

bool CVantrel_DBConnection::IsDataFaultState(const char* state) {
    if (!state) return false;
    return strncmp(state, "22", 2) == 0 || strncmp(state, "23", 2) == 0;
}

bool CVantrel_DBConnection::IsTableFaultState(const char* state) {
    if (!state) return false;
    // Class 42: syntax, access, a missing table or column, a type the column does not take. A driver
    // that answers in the older numbering says S0001..S0022 for the tables and columns and 37000 for
    // the rest of them.
    static const char* const kOlderStates[] = {"S0001", "S0002", "S0021", "S0022", "37000"};
    if (strncmp(state, "42", 2) == 0) return true;
    for (const char* older : kOlderStates) {
        if (strcmp(state, older) == 0) return true;
    }
    return false;
}

bool CVantrel_DBConnection::IsTableFault() const { return IsTableFaultState(m_lastSqlState); }

void CVantrel_DBConnection::Disconnect() {
    m_tables.clear();
    m_broken = false;
    m_failedInTransaction = false;
    if (m_connection != SQL_NULL_HDBC) {
        // A connection with a transaction open is not closed: what it wrote and did not commit is undone.
        Rollback();
        m_manualCommit = false;
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = SQL_NULL_HDBC;
    }
    if (m_environment != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = SQL_NULL_HENV;
    }
}

void CVantrel_DBConnection::BreakConnection() {
    if (m_connection == SQL_NULL_HDBC) return;
    // A server undoes what a lost connection had not committed.
    Rollback();
    SQLDisconnect(m_connection);
    m_broken = true;
}

bool CVantrel_DBConnection::SetManualCommit() {
    if (!IsConnected()) return false;
    m_manualCommit = Succeeded(SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT,
                                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
    if (!m_manualCommit) ReadDiagnostics(SQL_HANDLE_DBC, m_connection);
    return m_manualCommit;
}

bool CVantrel_DBConnection::Commit() {
    m_statementRefused = false;
    const bool failedInTransaction = m_failedInTransaction;
    m_failedInTransaction = false;
    if (!IsConnected() || m_broken) {
        SetDiagnostics("08003", "Not connected");
        return false;
    }
    if (m_manualCommit && !Succeeded(SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_COMMIT))) {
        ReadDiagnostics(SQL_HANDLE_DBC, m_connection);
        return false;
    }
    // A driver that has found its connection gone answers a commit with success without sending it, and
    // the server has undone the transaction. Its answer counts only on a live connection: one a statement
    // of the transaction found failing, or the driver says is gone, leaves the statements' fate unknown,
    // and their records are looked for before they are written again.
    if (failedInTransaction || IsFoundGone()) {
        SetDiagnostics("08S01", m_lostAtCommitText.c_str());
        return false;
    }
    return true;
}

bool CVantrel_DBConnection::IsFoundGone() const {
    SQLUINTEGER dead = SQL_CD_FALSE;
    // A driver that cannot tell is taken at its word.
    return Succeeded(SQLGetConnectAttr(m_connection, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
           dead == SQL_CD_TRUE;
}

void CVantrel_DBConnection::Rollback() {
    m_failedInTransaction = false;
    if (m_manualCommit && m_connection != SQL_NULL_HDBC && !m_broken) {
        SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
    }
}

bool CVantrel_DBConnection::Connect(const char* dsn, const char* user, const char* password, const char* tableName,
                                    MSG_TEXT_SIZES* sizes) {
    Disconnect();
    for (bool& flag : m_optional) flag = false;
    SetDiagnostics("", "");
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment))) {
        m_environment = SQL_NULL_HENV;
        return false;
    }
    // Without it the driver manager answers in the older numbering, where a missing table or column
    // reads like any other failure.
    if (!Succeeded(SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        ReadDiagnostics(SQL_HANDLE_ENV, m_environment);
        Disconnect();
        return false;
    }
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection))) {
        ReadDiagnostics(SQL_HANDLE_ENV, m_environment);
        m_connection = SQL_NULL_HDBC;
        Disconnect();
        return false;
    }
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s ? s : "")); };
    if (!Succeeded(SQLConnect(m_connection, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS))) {
        ReadDiagnostics(SQL_HANDLE_DBC, m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = SQL_NULL_HDBC;
        Disconnect();
        return false;
    }
    // Brackets are one server's quote only; the driver knows its own. Without an answer the standard
    // double quote.
    SQLCHAR quote[8] = {};
    SQLSMALLINT length = 0;
    m_quote = Succeeded(SQLGetInfo(m_connection, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length))
                  ? static_cast<char>(quote[0] ? quote[0] : ' ')
                  : '"';
    if (tableName && tableName[0]) {
        const DB_TABLE_INFO& info = TableInfo(tableName);
        for (int i = 0; i < kOptionalColumnCount; ++i) m_optional[i] = info.Find(kOptionalColumns[i]) != nullptr;
        if (sizes) {
            for (auto& entry : *sizes) {
                const DB_TABLE_INFO::COLUMN* column = info.Find(entry.first.c_str());
                entry.second = column && column->size > 0 ? column->size : kDefaultMsgTextSize;
            }
        }
    }
    return true;
}

namespace {

std::string Upper(const char* text) {
    std::string upper = text ? text : "";
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The names of the catalog's rows whose name column equals `name` in any case; the exact spelling
// first. A driver takes the name as a pattern, so every row is compared.
struct CATALOG_MATCH {
    std::string exact;
    std::string other;
    bool Found() const { return !exact.empty() || !other.empty(); }
    const std::string& Best() const { return exact.empty() ? other : exact; }
};

}  // namespace

const DB_TABLE_INFO::COLUMN* DB_TABLE_INFO::Find(const char* column) const {
    auto found = columns.find(Upper(column));
    return found == columns.end() ? nullptr : &found->second;
}

const DB_TABLE_INFO& CVantrel_DBConnection::TableInfo(const char* table) {
    const std::string key = table ? table : "";
    auto known = m_tables.find(key);
    if (known != m_tables.end()) return known->second;
    DB_TABLE_INFO& info = m_tables[key];
    info.name = key;
    if (key.empty() || !IsConnected()) return info;
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    // The table: the catalog's own spelling of the name, whatever case the settings give it in.
    CATALOG_MATCH match;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement))) {
        if (Succeeded(SQLTables(statement, nullptr, 0, nullptr, 0, text("%"), SQL_NTS, text("TABLE,VIEW"), SQL_NTS))) {
            SQLCHAR name[256] = {};
            SQLLEN nameLength = 0;
            SQLBindCol(statement, 3, SQL_C_CHAR, name, sizeof name, &nameLength);
            while (Succeeded(SQLFetch(statement))) {
                const char* found = reinterpret_cast<const char*>(name);
                if (strcmp(found, key.c_str()) == 0) {
                    match.exact = found;
                } else if (match.other.empty() && _stricmp(found, key.c_str()) == 0) {
                    match.other = found;
                }
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }
    if (!match.Found()) return info;
    info.found = true;
    info.name = match.Best();
    // Its columns as the catalog spells them.
    statement = SQL_NULL_HSTMT;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement))) return info;
    if (Succeeded(SQLColumns(statement, nullptr, 0, nullptr, 0, text(info.name.c_str()), SQL_NTS, text("%"),
                             SQL_NTS))) {
        SQLCHAR tableName[256] = {};
        SQLCHAR columnName[256] = {};
        SQLINTEGER columnSize = 0;
        SQLLEN tableLength = 0, columnLength = 0, sizeLength = 0;
        SQLBindCol(statement, 3, SQL_C_CHAR, tableName, sizeof tableName, &tableLength);
        SQLBindCol(statement, 4, SQL_C_CHAR, columnName, sizeof columnName, &columnLength);
        SQLBindCol(statement, 7, SQL_C_SLONG, &columnSize, 0, &sizeLength);
        while (Succeeded(SQLFetch(statement))) {
            if (strcmp(reinterpret_cast<char*>(tableName), info.name.c_str()) != 0) continue;
            const char* name = reinterpret_cast<const char*>(columnName);
            DB_TABLE_INFO::COLUMN& column = info.columns[Upper(name)];
            // Two columns differing only in case: the first keeps the name.
            if (!column.name.empty()) continue;
            column.name = name;
            column.size = sizeLength == SQL_NULL_DATA ? 0 : columnSize;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return info;
}

bool CVantrel_DBConnection::HasColumn(const char* table, const char* column, int* size) {
    if (!table || !column || !column[0] || !IsConnected()) return false;
    const DB_TABLE_INFO::COLUMN* found = TableInfo(table).Find(column);
    if (found && size) *size = found->size;
    return found != nullptr;
}

std::string CVantrel_DBConnection::ColumnName(const DB_TABLE_INFO& table, const char* column) const {
    const DB_TABLE_INFO::COLUMN* found = table.Find(column);
    std::string quoted;
    Quote(found ? found->name.c_str() : column, quoted);
    return quoted;
}

bool CVantrel_DBConnection::PrepareInsert(bool built, SQLHSTMT* statement) {
    *statement = SQL_NULL_HSTMT;
    m_statementRefused = !built;
    m_generalFaultOfSoundConnection = false;
    if (!built) {
        SetDiagnostics("42000", "The table name is empty or holds control characters");
        return false;
    }
    if (!IsConnected()) {
        SetDiagnostics("08003", "Not connected");
        return false;
    }
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, statement))) {
        ReadDiagnostics(SQL_HANDLE_DBC, m_connection);
        return false;
    }
    return true;
}

// The statement's text holds names and parameter markers only; every value is bound, the texts as
// wide characters made from the module's code page, so that what lands is the same text whatever
// encoding the driver's connection uses.
bool CVantrel_DBConnection::Execute(SQLHSTMT statement, const std::string& text, const std::vector<DB_VALUE>& values,
                                    SQLBIGINT* firstValue, bool* firstNull) {
    m_cut = false;
    auto fail = [&] {
        ReadDiagnostics(SQL_HANDLE_STMT, statement);
        // A general error says nothing of the connection: the driver is asked whether it still stands.
        SQLUINTEGER dead = SQL_CD_TRUE;
        const bool told = Succeeded(SQLGetConnectAttr(m_connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr));
        m_generalFaultOfSoundConnection =
            (strcmp(m_lastSqlState, "HY000") == 0 || strcmp(m_lastSqlState, "S1000") == 0) && told &&
            dead == SQL_CD_FALSE;
        if (strncmp(m_lastSqlState, "08", 2) == 0 || (told && dead == SQL_CD_TRUE)) m_failedInTransaction = true;
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return false;
    };
    std::string sql = text;
    if (!Succeeded(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(&sql[0]), SQL_NTS))) return fail();
    // Each value's buffer lives until the statement has run.
    const size_t count = values.size();
    std::vector<SQLINTEGER> integers(count);
    std::vector<SQLBIGINT> bigIntegers(count);
    std::vector<double> numbers(count);
    std::vector<std::wstring> wide(count);
    std::vector<SQLLEN> lengths(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const DB_VALUE& value = values[i];
        SQLSMALLINT cType = SQL_C_SLONG;
        SQLSMALLINT sqlType = SQL_INTEGER;
        SQLULEN size = 10;
        SQLPOINTER buffer = &integers[i];
        SQLLEN bufferLength = 0;
        switch (value.type) {
        case DB_VALUE::Type::Integer:
            integers[i] = value.integer;
            break;
        case DB_VALUE::Type::BigInteger:
            bigIntegers[i] = value.bigInteger;
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            size = 19;
            buffer = &bigIntegers[i];
            break;
        case DB_VALUE::Type::Number:
            numbers[i] = value.number;
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            size = 15;
            buffer = &numbers[i];
            break;
        case DB_VALUE::Type::Text: {
            const int chars = MultiByteToWideChar(CP_ACP, 0, value.text.c_str(), -1, nullptr, 0);
            wide[i].assign(chars > 0 ? static_cast<size_t>(chars) : 1, L'\0');
            if (chars > 0) MultiByteToWideChar(CP_ACP, 0, value.text.c_str(), -1, &wide[i][0], chars);
            const size_t length = wcslen(wide[i].c_str());
            cType = SQL_C_WCHAR;
            sqlType = SQL_WVARCHAR;
            size = length ? length : 1;
            buffer = &wide[i][0];
            bufferLength = static_cast<SQLLEN>(wide[i].size() * sizeof(wchar_t));
            lengths[i] = static_cast<SQLLEN>(length * sizeof(wchar_t));
            break;
        }
        case DB_VALUE::Type::Timestamp:
            // The standard text of a timestamp, which every driver converts, and which a database that
            // keeps timestamps as text keeps as it was written before.
            cType = SQL_C_CHAR;
            sqlType = SQL_TIMESTAMP;
            size = value.text.size();
            buffer = const_cast<char*>(value.text.c_str());
            lengths[i] = static_cast<SQLLEN>(value.text.size());
            break;
        }
        if (value.null) lengths[i] = SQL_NULL_DATA;
        if (!Succeeded(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType,
                                        size, 0, buffer, bufferLength, &lengths[i]))) {
            return fail();
        }
    }
    // An insert that a view's trigger carries out reports no rows of its own: it ran, without a fault.
    const SQLRETURN executed = SQLExecute(statement);
    if (!Succeeded(executed) && executed != SQL_NO_DATA) return fail();
    // A server that is not strict cuts a value to its column and only warns.
    m_cut = executed == SQL_SUCCESS_WITH_INFO && ReadDiagnostics(SQL_HANDLE_STMT, statement, kCutSqlState);
    if (firstValue) {
        SQLLEN length = 0;
        if (!Succeeded(SQLFetch(statement)) ||
            !Succeeded(SQLGetData(statement, 1, SQL_C_SBIGINT, firstValue, 0, &length)) ||
            (length == SQL_NULL_DATA && !firstNull)) {
            return fail();
        }
        if (firstNull) *firstNull = length == SQL_NULL_DATA;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return true;
}

bool CVantrel_DBConnection::CountRecord(const MCALL_DB_ITEM& item, size_t& count, const int64_t* idAbove) {
    count = 0;
    std::string text;
    std::vector<DB_VALUE> values;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    const bool built = BuildRecordSearch(item, text, values);
    if (built && idAbove) {
        // A row without an Id is counted: nothing tells whether it came before or after.
        const std::string id = ColumnName(TableInfo(item.TableName), kDBIdColumn);
        text += " AND (" + id + ">? OR " + id + " IS NULL)";
        values.push_back(DB_VALUE::BigInteger(*idAbove));
    }
    if (!PrepareInsert(built, &statement)) return false;
    SQLBIGINT rows = 0;
    if (!Execute(statement, text, values, &rows)) return false;
    count = rows > 0 ? static_cast<size_t>(rows) : 0;
    return true;
}

bool CVantrel_DBConnection::LargestId(const char* tableName, int64_t& largest) {
    largest = INT64_MIN;
    std::string table;
    const bool built = Quote(tableName, table);
    const DB_TABLE_INFO& info = TableInfo(tableName);
    if (built && info.found) Quote(info.name.c_str(), table);
    const std::string text = "SELECT MAX(" + ColumnName(info, kDBIdColumn) + ") FROM " + table;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!PrepareInsert(built, &statement)) return false;
    SQLBIGINT value = 0;
    bool null = false;
    if (!Execute(statement, text, {}, &value, &null)) return false;
    if (!null) largest = value;
    return true;
}

bool CVantrel_DBConnection::FindRecord(const MCALL_DB_ITEM& item, bool& found) {
    size_t count = 0;
    const bool asked = CountRecord(item, count);
    found = count > 0;
    return asked;
}

namespace {

// The row a statement writes, as a number: statements alike in their text and every value (a NULL told
// from every value) write equal rows.
uint64_t HashRow(const std::string& statement, const std::vector<DB_VALUE>& values) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(bytes)[i];
            hash *= 1099511628211ull;
        }
    };
    add(statement.data(), statement.size());
    for (const DB_VALUE& value : values) {
        const char head[2] = {static_cast<char>(value.type), static_cast<char>(value.null)};
        add(head, sizeof head);
        if (value.null) continue;
        switch (value.type) {
        case DB_VALUE::Type::Integer:
            add(&value.integer, sizeof value.integer);
            break;
        case DB_VALUE::Type::BigInteger:
            add(&value.bigInteger, sizeof value.bigInteger);
            break;
        case DB_VALUE::Type::Number:
            add(&value.number, sizeof value.number);
            break;
        default: {
            const size_t size = value.text.size();
            add(&size, sizeof size);
            add(value.text.data(), size);
        }
        }
    }
    return hash;
}

}  // namespace

bool CVantrel_DBConnection::RowKey(const MCALL_DB_ITEM& item, uint64_t& key) {
    std::string text;
    std::vector<DB_VALUE> values;
    const bool built = item.ItemKind == 0 ? BuildMarginCallStatement(item, text, values)
                                          : BuildPortfolioLogStatement(item, text, values);
    key = built ? HashRow(text, values) : 0;
    return built;
}

bool CVantrel_DBConnection::InsertMarginCall(const MCALL_DB_ITEM& item, uint64_t* rowKey) {
    std::string text;
    std::vector<DB_VALUE> values;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!PrepareInsert(BuildMarginCallStatement(item, text, values), &statement)) return false;
    if (rowKey) *rowKey = HashRow(text, values);
    return Execute(statement, text, values);
}

bool CVantrel_DBConnection::InsertPortfolioLog(const MCALL_DB_ITEM& item, uint64_t* rowKey) {
    std::string text;
    std::vector<DB_VALUE> values;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!PrepareInsert(BuildPortfolioLogStatement(item, text, values), &statement)) return false;
    if (rowKey) *rowKey = HashRow(text, values);
    return Execute(statement, text, values);
}

// ----- the client -------------------------------------------------------------------------------

CVantrel_DBClient::CVantrel_DBClient(MARGIN_CALL_DB_TYPE dbTypeOfKind)
    : m_state(std::make_shared<DB_WRITER_STATE>()), m_worker(*m_state), m_dbTypeOfKind(dbTypeOfKind) {
    g_dbClient = this;
}

CVantrel_DBClient::~CVantrel_DBClient() {
    Stop();
    if (m_worker.HasThread()) {
        LogWrite(1, "CVantrel_DBClient::~CVantrel_DBClient", __LINE__, "The writer's worker outlives the writer");
    }
    if (g_dbClient == this) g_dbClient = nullptr;
}

bool CVantrel_DBClient::IsWorkerRunning() { return !m_worker.WaitForEnd(0); }

void CVantrel_DBClient::Start(const char* dsn, const char* user, const char* password, const char* mcTableName,
                              const char* logTableName) {
    if (!dsn || !dsn[0] || !user || !password) return;
    if (IsWorkerRunning()) {
        Stop();
        return;
    }
    RequeueKeptRecords();
    auto params = std::make_shared<DB_THREAD_PARAMS>();
    params->state = m_state;
    params->dsn = dsn;
    params->user = user;
    params->password = password;
    params->mcTableName = mcTableName ? mcTableName : "";
    params->logTableName = logTableName ? logTableName : "";
    params->connected = LoadResString(IDS_DB_CONNECTED);
    params->disconnected = LoadResString(IDS_DB_DISCONNECTED);
    params->connectFailed = LoadResString(IDS_DB_CONNECT_FAILED);
    params->mcFailed = LoadResString(IDS_MC_DB_INSERT_FAILED);
    params->logFailed = LoadResString(IDS_PORTFOLIO_LOG_FAILED);
    params->tableWaits = LoadResString(IDS_DB_TABLE_WAITS);
    params->recordsLost = LoadResString(IDS_DB_RECORDS_LOST);
    params->recordsKept = LoadResString(IDS_DB_RECORDS_KEPT);
    params->recordsRefused = LoadResString(IDS_DB_RECORDS_REFUSED);
    params->recordsCut = LoadResString(IDS_DB_RECORDS_CUT);
    params->textCut = LoadResString(IDS_DB_TEXT_CUT);
    params->mayBeDoubled = LoadResString(IDS_DB_ROW_MAY_BE_DOUBLED);
    params->lostAtCommit = LoadResString(IDS_DB_LOST_AT_COMMIT);
    params->closingLabel = LoadResString(IDS_CLOSING);
    params->target = GetWorkerEventTarget();
    m_state->breakConnection = false;
    if (!m_worker.Start(std::string("DBClient (") + QueryPluginName(false) + ")",
                        [params] { DbClientRunWorker(*params); })) {
        LogWrite(1, "CVantrel_DBClient::Start", __LINE__, "No worker thread (error %lu)", GetLastError());
    }
}

namespace {

// A note of an earlier run read back: it names records before it whose lines hash as it says, each not
// named yet (the earliest note of a record is of its first commit), and they are searched for among the
// rows of an Id above the one it gives (among every equal row when it gives none). An earlier version's
// records are searched for among every equal row all the same. A note that names no record waiting any
// more leaves the file at its next rewrite.
void TakeNoteBack(DB_WRITER_STATE& state, const std::string& line, const KEPT_NOTE& note,
                  std::vector<DB_QUEUED_ITEM>& waiting, std::unordered_map<uint64_t, std::vector<size_t>>& unnamed) {
    size_t named = 0;
    if (!state.notes.count(note.id)) {
        for (const uint64_t hash : note.records) {
            const auto lines = unnamed.find(hash);
            if (lines == unnamed.end() || lines->second.empty()) continue;
            DB_QUEUED_ITEM& record = waiting[lines->second.back()];
            lines->second.pop_back();
            ++named;
            record.mayBeWritten = true;
            record.notes.push_back(note.id);
            if (note.largestId) record.before = DB_ID_NOTE{*note.largestId, 0};
        }
    }
    if (named) {
        state.notes[note.id] = {line, named};
    } else {
        state.writtenKeptLines.push_back(line);
    }
}

}  // namespace

void CVantrel_DBClient::RequeueKeptRecords() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    const std::string& path = m_state->keepingFile;
    if (path.empty()) return;
    CloseKeptFile(*m_state);
    // A file that holds as many bytes as the lines of the records queued and of those written holds
    // nothing else (every one of those lines is in it): there is nothing to take back.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        uint64_t bytes = 0;
        for (const std::string& line : m_state->writtenKeptLines) bytes += line.size();
        for (const auto& note : m_state->notes) bytes += note.second.line.size();
        for (const std::deque<DB_QUEUED_ITEM>& queue : m_state->queues) {
            for (const DB_QUEUED_ITEM& queued : queue) bytes += queued.keptLine.size();
        }
        if (((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == bytes) return;
    }
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, text, missing)) {
        if (!missing) {
            LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__, "The kept records of '%s' cannot be read",
                     path.c_str());
        }
        return;
    }
    // The lines of records queued already (kept while no worker ran) and of records written whose lines
    // are yet to leave the file are not queued again.
    // By the texts where they are, which stay until the lines are read.
    std::unordered_map<std::string_view, size_t> known;
    for (const std::string& line : m_state->writtenKeptLines) ++known[line];
    for (const auto& note : m_state->notes) ++known[note.second.line];
    for (const std::deque<DB_QUEUED_ITEM>& queue : m_state->queues) {
        for (const DB_QUEUED_ITEM& queued : queue) {
            if (!queued.keptLine.empty()) ++known[queued.keptLine];
        }
    }
    std::vector<DB_QUEUED_ITEM> waiting;
    // The records of this writer's lines that no note has named yet, by their lines' hashes: a note names
    // records whose lines are before it.
    std::unordered_map<uint64_t, std::vector<size_t>> unnamed;
    size_t bad = 0, cut = 0;
    bool torn = false;
    for (const std::string& line : WholeLines(text, torn)) {
        if (line == "\n" || line == "\r\n") continue;
        const auto queued = known.find(line);
        if (queued != known.end() && queued->second > 0) {
            --queued->second;
            continue;
        }
        KEPT_NOTE note;
        if (ParseKeptNote(line.substr(0, line.size() - 1), note)) {
            TakeNoteBack(*m_state, line, note, waiting, unnamed);
            continue;
        }
        KEPT_RECORD kept;
        if (!ParseKeptRecord(line.substr(0, line.size() - 1), kept)) {
            ++bad;
        } else if (kept.sqlState == kCutSqlState) {
            // Its row is in the table already, cut: it waits for the administrator, never written twice.
            ++cut;
        } else {
            // A refused record is tried again too: the administrator may have mended the table since;
            // refused again, it comes back with its reason. Each stays in the file until its commit is
            // answered: one that a note names may have been written before a crash let it go, and is
            // searched for first; an earlier version's record always is.
            if (kept.noted) unnamed[KeptLineHash(line)].push_back(waiting.size());
            if (kept.item.ItemKind == 0) kept.item.MCType = m_dbTypeOfKind ? m_dbTypeOfKind(kept.item.MCKind) : -1;
            waiting.push_back({0, kept.item, line, !kept.noted, {}, {}});
        }
    }
    if (torn) {
        LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__,
                 "'%s' ends in a part of a line, no record; it is cut at the next append",
                 path.c_str());
    }
    if (bad) {
        LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__,
                 "%llu lines of '%s' are no records; they stay in the file",
                 static_cast<unsigned long long>(bad), path.c_str());
    }
    if (cut) {
        LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__,
                 "%llu records of '%s' were written cut; they stay in the file and are not written again",
                 static_cast<unsigned long long>(cut), path.c_str());
    }
    if (waiting.empty()) return;
    // No worker runs at a start, so the queues can be numbered anew: the kept records first, in the
    // order they were kept, then the records that came before the start.
    std::vector<DB_QUEUED_ITEM> queued;
    for (std::deque<DB_QUEUED_ITEM>& queue : m_state->queues) {
        queued.insert(queued.end(), std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
        queue.clear();
    }
    std::stable_sort(queued.begin(), queued.end(),
                     [](const DB_QUEUED_ITEM& a, const DB_QUEUED_ITEM& b) { return a.sequence < b.sequence; });
    for (std::vector<DB_QUEUED_ITEM>* records : {&waiting, &queued}) {
        for (DB_QUEUED_ITEM& item : *records) {
            item.sequence = m_state->nextSequence++;
            m_state->queues[TableOf(item.item)].push_back(std::move(item));
        }
    }
    LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__, "%llu kept records queued again from '%s'",
             static_cast<unsigned long long>(waiting.size()), path.c_str());
}

void CVantrel_DBClient::Stop() {
    {
        // From now on a record queued goes to the keeping file at once.
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (bool& prompt : m_state->prompt) prompt = false;
    }
    m_state->stopTick = GetTickCount();
    m_worker.AskToStop();
    m_worker.WaitForEnd(static_cast<DWORD>(m_state->stopWaitMs.load()));
}

void CVantrel_DBClient::OnNotify(WORKER_EVENT* event) { delete event; }

void CVantrel_DBClient::AddToQueue(MCALL_DB_ITEM&& item, const char* label) {
    // The worker is woken for a record it is to write as it comes, and for the flush of records kept on
    // disk: once for all those kept until it flushes them (a wake is pending while some wait for it). A
    // kept record it writes when it can, coming back to its queue unwoken, so the notices of a pass kept
    // while the database is away or behind spare the terminal's thread a wake each.
    const bool wake = [&] {
        std::lock_guard<std::mutex> guard(m_state->lock);
        const int table = TableOf(item);
        std::deque<DB_QUEUED_ITEM>& queue = m_state->queues[table];
        const bool flushPending = m_state->keptUnflushed;
        DWORD error = 0;
        // Beyond the bound the record goes to the file only, behind the queue's records, which are all
        // in the file first: the queue's last ones may be in memory only, the worker writing them as
        // they came.
        if (queue.size() > kDBQueueLimit && !m_state->keepingFile.empty() && KeepQueued(*m_state, table, false) &&
            AppendKept(*m_state, {FormatKeptRecord(item, "", "")}, false, error) == 1) {
            m_state->keptUnflushed = true;
            if (!m_state->overflowShown[table]) {
                m_state->overflowShown[table] = true;
                char text[768];
                snprintf(text, sizeof text, LoadResString(IDS_DB_QUEUE_FULL).c_str(),
                         static_cast<unsigned long long>(queue.size()), m_state->keepingFile.c_str());
                PostNotice(text, kNoticeError, kNoticeFlagClear, kModuleCaption, label, true);
            }
            return !flushPending;
        }
        while (queue.size() > kDBQueueLimit) {
            const MCALL_DB_ITEM& oldest = queue.front().item;
            char text[257];
            snprintf(text, sizeof text,
                     oldest.ItemKind == 0
                         ? "Margin call Item '%s[%s]' excluded due to queue overflow (queue size %llu)"
                         : "Portfolio log Item '%s[%s]' excluded due to queue overflow (queue size %llu)",
                     oldest.ClientCode, oldest.FirmCode, static_cast<unsigned long long>(queue.size()));
            ReleaseNotes(*m_state, queue.front());
            queue.pop_front();
            PostNotice(text, kNoticeError, kNoticeFlagClear, kModuleCaption, label, true);
        }
        queue.push_back({m_state->nextSequence++, std::move(item), "", false, {}, {}});
        // A record the worker cannot write as it comes (no worker, no connection, its table failing, a
        // batch that hangs) is in the keeping file before the caller goes on, and leaves it once its
        // commit is answered. What is written is the system's at once and outlives the terminal's
        // process; the worker flushes it to the disk once for all the records kept meanwhile
        // (FlushKept), which spares each notice of a pass a disk's turn. A file that failed is tried
        // again after a pause, not by every record.
        DB_WRITER_STATE& state = *m_state;
        if (!state.keepingFile.empty() && !WritesPromptly(state, table) &&
            (!state.keepFailedTick || GetTickCount() - state.keepFailedTick >= kDBKeptRewriteMs)) {
            const bool kept = KeepQueued(state, table, false);
            state.keepFailedTick = kept ? 0 : GetTickCount() | 1;
            return !kept || !flushPending;
        }
        return true;
    }();
    if (wake) m_worker.Wake();
}

size_t CVantrel_DBClient::GetQueueSize() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    size_t size = 0;
    for (const std::deque<DB_QUEUED_ITEM>& queue : m_state->queues) size += queue.size();
    return size;
}

// In the order they were queued, both tables together.
std::vector<MCALL_DB_ITEM> CVantrel_DBClient::GetQueuedItems() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    std::vector<const DB_QUEUED_ITEM*> all;
    for (const std::deque<DB_QUEUED_ITEM>& queue : m_state->queues) {
        for (const DB_QUEUED_ITEM& queued : queue) all.push_back(&queued);
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const DB_QUEUED_ITEM* a, const DB_QUEUED_ITEM* b) { return a->sequence < b->sequence; });
    std::vector<MCALL_DB_ITEM> items;
    for (const DB_QUEUED_ITEM* queued : all) items.push_back(queued->item);
    return items;
}

int CVantrel_DBClient::GetMsgTextSize(const std::string& column) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto found = m_state->sizes.find(column);
    return found == m_state->sizes.end() ? kDefaultMsgTextSize : found->second;
}

void CVantrel_DBClient::SetPeriods(int reconnectMs, int stopWaitMs) {
    if (reconnectMs > 0) m_state->reconnectMs = reconnectMs;
    if (stopWaitMs > 0) m_state->stopWaitMs = stopWaitMs;
}

void CVantrel_DBClient::SetKeepingFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (path != m_state->keepingFile) CloseKeptFile(*m_state);
    m_state->keepingFile = path;
}

const std::string& CVantrel_DBClient::GetKeepingFile() const { return m_state->keepingFile; }

void CVantrel_DBClient::FlushKeptRecords() { FlushKept(*m_state); }

void CVantrel_DBClient::BreakConnectionForTest() {
    m_state->breakConnection = true;
    m_worker.Wake();
}

void CVantrel_DBClient::BeforeNextCommitForTest(std::function<void(CVantrel_DBConnection&)> action) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->beforeCommit = std::move(action);
}
