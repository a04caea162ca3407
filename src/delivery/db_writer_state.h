// What the database writer's client and its worker share: the two tables' queues of records, the
// keeping file held open and what is known of it (its notes, the lines of records written that are yet to
// leave it), and the operations on them, each taken under the state's lock unless it says otherwise.
// Internal to the writer.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "delivery/db_client.h"
#include "framework/support/worker_thread.h"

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


// What a table held before a commit: its largest Id (INT64_MIN for none), and how many commits the
// worker had made before it; a note of an earlier run's commit, read back from the keeping file, came
// before every commit of this worker. The commit can have added only rows of a larger Id, or of none.
struct DB_ID_NOTE {
    int64_t largestId = 0;
    uint64_t commitsBefore = 0;
    bool earlierRun = false;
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
    // The appends to the keeping file, counted: how many of them a flush has taken up (the worker is woken
    // once for the flush of the others, FlushKept), and how many a flush that ended has taken to the disk
    // (or tried to: a disk that refuses a flush is logged, not asked again for the same lines). One flush
    // runs at a time (flushLock, taken before the lock): one asked for while another runs waits for it,
    // and flushes only when that one left some of its appends.
    uint64_t keptAppends = 0;
    uint64_t keptFlushTaken = 0;
    uint64_t keptFlushed = 0;
    std::mutex flushLock;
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

// ----- the queues (db_queues.cpp)
int TableOf(const MCALL_DB_ITEM& item);
// Whether the worker writes the table's record queued now as it comes; under the lock. A record behind a
// whole batch waits for that batch, as every record waits while the worker cannot write.
bool WritesPromptly(const DB_WRITER_STATE& state, int table);
// The head of the table's queue; false when it is empty. Takes the lock.
bool PeekHead(DB_WRITER_STATE& state, int table, DB_QUEUED_ITEM& head);
// The first records of the table's queue, at most `limit`; they stay queued until they are done with.
// Takes the lock.
std::vector<DB_QUEUED_ITEM> PeekBatch(DB_WRITER_STATE& state, int table, size_t limit);
// The table's records that may be written already, wherever they are in its queue. Takes the lock.
std::vector<DB_QUEUED_ITEM> PeekMayBeWritten(DB_WRITER_STATE& state, int table);
// Takes the records from `first` to `last` out of the queue once they are done with, in their order; an
// overflow may have dropped some meanwhile. A queue holds its records in the order of their numbers.
// Under the lock.
std::vector<DB_QUEUED_ITEM> TakeQueued(DB_WRITER_STATE& state, int table, uint64_t first, uint64_t last);
// The records from `first` to `last` may be written by a commit without an answer, made when the table
// held what `before` says; a record that an earlier commit may have written keeps what was noted then.
// Under the lock.
void MarkMayBeWritten(DB_WRITER_STATE& state, int table, uint64_t first, uint64_t last,
                      const std::optional<DB_ID_NOTE>& before);

// ----- the records kept in the file (db_kept_records.cpp)
// The keeping file is held open between appends, which cost a notice far less so; it is closed before
// the file is read or written anew, and when the worker ends, its lines flushed to the disk first when
// the worker has not yet. Under the lock.
void CloseKeptFile(DB_WRITER_STATE& state);
// AppendToKeptFile through the file held open; under the lock. The file's end is looked at when it is
// opened: from then on only these appends add to it, each leaving whole lines, or it is closed.
size_t AppendKept(DB_WRITER_STATE& state, const std::vector<std::string>& lines, bool flush, DWORD& error);
// A note naming the records, whose lines the file holds already, goes after them with what the table
// held before the commit that may write them, and each record remembers it; under the lock. Should the
// file not take it, a crash would have those records taken for never written: they may be written
// twice, never lost.
void NoteKept(DB_WRITER_STATE& state, const std::vector<DB_QUEUED_ITEM*>& records,
              const std::optional<DB_ID_NOTE>& before);
// The record no longer waits, or is known not written: the notes naming it let it go, and a note that
// names no waiting record leaves the file with the lines of records written. Under the lock.
void ReleaseNotes(DB_WRITER_STATE& state, DB_QUEUED_ITEM& record);
// The table's records that are in memory only go to the keeping file, as many as it takes whole; under
// the lock. False when not all of them could. `flush` as AppendToKeptFile; without it the lines wait
// for the worker's next flush. Records are kept in the order they came and leave the queue from its
// head, so those in memory only are the queue's last ones: they are found from its end, and keeping a
// record costs the same whatever the queue holds.
bool KeepQueued(DB_WRITER_STATE& state, int table, bool flush = true);
// The lines appended before the call are on the disk when it returns: one flush for all the records kept
// since the last one, however many they are, so that what was accepted outlives a power cut too. A flush
// that another thread runs already is waited for, and what it took up is not flushed again. The flush
// goes through a handle of its own outside the lock: the user-interface thread goes on keeping records
// meanwhile. Takes the lock.
void FlushKept(DB_WRITER_STATE& state);
// The keeping file written anew without the lines of records written and with `added` at its end; under
// the lock. The lines of records still waiting stay, and so do lines that are no records of ours.
bool RewriteKeptFile(DB_WRITER_STATE& state, const std::vector<std::string>& added);
// The records written leave the keeping file: at once when none of its records waits any more, else at
// most every kDBKeptRewriteMs and only once they are as many as the records still waiting in it, so that
// writing the file anew costs a record the same however many the file holds (a crash meanwhile offers
// them again, and the search keeps them from being written twice); under the lock.
void LetKeptLinesGo(DB_WRITER_STATE& state, std::vector<std::string> lines, bool now = false);
// A note of an earlier run read back: it names records before it whose lines hash as it says, each not
// named yet (the earliest note of a record is of its first commit), and they are searched for among the
// rows of an Id above the one it gives (among every equal row when it gives none). An earlier version's
// records are searched for among every equal row all the same. A note that names no record waiting any
// more leaves the file at its next rewrite. Under the lock.
void TakeNoteBack(DB_WRITER_STATE& state, const std::string& line, const KEPT_NOTE& note,
                  std::vector<DB_QUEUED_ITEM>& waiting, std::unordered_map<uint64_t, std::vector<size_t>>& unnamed);
