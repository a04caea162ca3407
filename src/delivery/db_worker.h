// The database writer's worker thread: it connects, writes each table's records in batches of one
// transaction, searches for the records a commit without an answer may have written, sets aside a record
// the database refuses for its own data, and at a stop writes what it can and keeps the rest. Internal to
// the writer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "delivery/db_retry_policy.h"
#include "delivery/db_writer_state.h"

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

enum class WriteResult { Written, SetAside, Again, TableWaits, ConnectionLost };

// A batch in the worker's hand: its records, which of them were found written already or could not be
// searched for, the rows their statements write, and what the database cut of them.
struct WRITE_BATCH {
    std::vector<DB_QUEUED_ITEM> batch;
    std::vector<char> found;
    std::vector<char> unasked;
    std::vector<uint64_t> rowKeys;
    // How many of them were being written.
    size_t writing = 0;
    // The first margin-call text cut to its table's columns.
    CVantrel_DBConnection::TEXT_CUT cut;
    const MCALL_DB_ITEM* cutItem = nullptr;
    // The records whose row the server cut to its columns with a warning, and the server's words.
    std::vector<std::pair<size_t, std::string>> cutByServer;
};

struct WORKER {
    DB_THREAD_PARAMS& params;
    CVantrel_DBConnection connection;
    // When the tables are tried again (db_retry_policy.h).
    DB_RETRY_POLICY retry;
    // The SQL states of the refusals each table has said.
    std::set<std::string> refusalsShown[kDBTableCount];
    // A text cut to its table's columns is said once.
    bool textCutShown[kDBTableCount] = {};
    // A record written again without the table searched for it is said once per table.
    bool mayBeDoubledShown[kDBTableCount] = {};
    // The rows equal to a record (by RowKey) this worker's answered commits put in each table, or were
    // found to have put in after they went without an answer: the number of the commit of each (0 for
    // the rows an earlier run's commit was found to have put in, which came before all of them). A commit
    // without an answer can have added only the equal rows beyond those of the commits after what was
    // noted of the table before it (DB_ID_NOTE). A worker knows only its own: rows of an earlier one may
    // have been taken away with their table since.
    std::unordered_map<uint64_t, std::vector<uint64_t>> answeredRows[kDBTableCount];
    // The commits (statements, without transactions) this worker has made, answered or not.
    uint64_t commits = 0;
    // What the table held before the batch in hand was written; none for a table without Id.
    std::optional<DB_ID_NOTE> batchBefore[kDBTableCount];

    DB_WRITER_STATE& State() { return *params.state; }
    // Whether the table's records are written as they come; a table that stops being so has its
    // records that are in memory only kept in the keeping file before the worker goes on.
    void SetPrompt(int table, bool prompt) {
        std::lock_guard<std::mutex> guard(State().lock);
        State().prompt[table] = prompt;
        if (!prompt) KeepQueued(State(), table);
    }
    void SetPromptAll(bool prompt) {
        for (int table = 0; table < kDBTableCount; ++table) SetPrompt(table, prompt && !retry.IsWaiting(table));
    }
    // Writes the first records of the table's queue in one transaction; they leave the queue once it
    // is committed. A record the database refuses for its own data goes to the keeping file with the
    // database's reason (only logged without one) and the others are written again without it. Any
    // other failure keeps the records at the head of their table's queue, and the table waits the
    // reconnect period while the other table's records go on. A failure of the connection closes it:
    // it is made again after the period.
    WriteResult WriteBatch(int table);

private:
    // The batch's records not found written go in; the result when one failed, and nothing was written.
    std::optional<WriteResult> InsertBatch(int table, WRITE_BATCH& b);
    // The batch's commit, noted in the keeping file and flushed to the disk first; the result when it failed.
    std::optional<WriteResult> CommitBatch(int table, WRITE_BATCH& b);
    // After the commit `commit` was answered: what is to be said of it is said, the rows the server cut
    // are kept, and the batch leaves its queue and the keeping file.
    void AfterCommit(int table, const WRITE_BATCH& b, uint64_t commit);
    // Searches the table for the batch's records that may be written already, each together with the
    // records of the whole queue alike to it in every column its statement writes, so that such records
    // are never told apart by the batches they fall in. Those that the same commit without an answer may
    // have written first are taken as written when the table holds at least as many rows equal to them
    // as they are, counting only the rows that commit and the later ones can have added (of an Id above
    // the one noted before it) besides the equal rows this worker's answered commits put in since and
    // those of the later commits' records found written, and then leave the queue at once (`found`);
    // otherwise they are written, and no longer searched for unless a commit of theirs goes without an
    // answer. Records whose search failed are written all the same (`unasked`) and stay to be searched
    // for until their commit is answered.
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

// The worker's thread: runs until the client asks it to stop, then writes what it can of the queue
// within the stop wait and keeps the rest.
void DbClientRunWorker(DB_THREAD_PARAMS& params);
