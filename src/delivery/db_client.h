// The database writer: margin-call and portfolio-log records queued on the user-interface thread and
// written to an ODBC data source by one worker thread, which never blocks the user-interface thread. This
// is its API; the records (db_records.h), the connection (db_connection.h), the keeping file
// (db_keeping_file.h), the queues the client and its worker share (db_writer_state.h), the worker
// (db_worker.h) and when it tries again (db_retry_policy.h) are units of their own.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delivery/worker_event.h"
#include "framework/support/worker_thread.h"
#include "delivery/db_connection.h"
#include "delivery/db_keeping_file.h"
#include "delivery/db_records.h"
#include "delivery/db_retry_policy.h"
#include "model/margin_row_values.h"

// THREAD_NOTIFY kind of the writer's events.
constexpr int kDBClientNotify = 1;
// More waiting records of one table than this go to the keeping file (without one, the oldest is dropped).
constexpr size_t kDBQueueLimit = 10000;
constexpr int kDBStopWaitMs = 20000;

struct DB_WRITER_STATE;

// A margin-call kind's number in the table's MCType column, -1 for a kind that has none.
using MARGIN_CALL_DB_TYPE = int (*)(int kind);

class CVantrel_DBClient {
public:
    // Without a map of the kinds every margin-call record goes with MCType -1.
    explicit CVantrel_DBClient(MARGIN_CALL_DB_TYPE dbTypeOfKind = nullptr);
    // Stops a worker with the stop wait; a worker that outlives it keeps only its own share of the
    // state and never touches this object again.
    ~CVantrel_DBClient();
    CVantrel_DBClient(const CVantrel_DBClient&) = delete;
    CVantrel_DBClient& operator=(const CVantrel_DBClient&) = delete;

    // Starts the worker; nothing without a data-source name or with a missing user or password. With a
    // worker still there it only stops that worker.
    void Start(const char* dsn, const char* user, const char* password, const char* mcTableName,
               const char* logTableName);
    // Asks the worker to end and waits for it at most the stop wait; the worker first writes what it
    // can of the queue within that wait and reports what it could not.
    void Stop();
    // Builds a margin-call record from the row and queues it; false, with nothing queued, when the
    // text or the subject is missing.
    bool EnqueueMarginCall(int kind, int subType, const char* text, const char* subject, const char* emails,
                           const CVantrel_DBRowValues& row, int time);
    bool EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time);
    // The writer's event on the user-interface thread; frees it.
    static void OnNotify(WORKER_EVENT* event);

    bool IsWorkerRunning();
    size_t GetQueueSize() const;
    std::vector<MCALL_DB_ITEM> GetQueuedItems() const;
    int GetMsgTextSize(const std::string& column) const;
    // Periods in milliseconds (tests shorten them); they apply to workers started afterwards too.
    void SetPeriods(int reconnectMs, int stopWaitMs);
    // The keeping file (a Windows path; empty for none). Set before Start: Start queues its waiting
    // records again ahead of every other.
    void SetKeepingFile(const std::string& path);
    const std::string& GetKeepingFile() const;
    // The records kept before the call are on the disk when it returns. The worker flushes them once for
    // every batch of enqueues that wakes it; this is for a caller that wants them there at a moment of its
    // own, and it waits for a flush the worker has started.
    void FlushKeptRecords();
    // Makes the worker lose its connection before its next commit (tests).
    void BreakConnectionForTest();
    // Runs the action on the worker once, before its next commit, with the worker's connection (tests:
    // the database fails there).
    void BeforeNextCommitForTest(std::function<void(CVantrel_DBConnection&)> action);

private:
    // Appends under the lock; beyond the bound the record goes to the keeping file, or without one the
    // oldest is dropped, with a message.
    void AddToQueue(MCALL_DB_ITEM&& item, const char* label);
    // The keeping file's records put at the head of the queues; the file keeps only the lines it could
    // not read.
    void RequeueKeptRecords();

    std::shared_ptr<DB_WRITER_STATE> m_state;
    CWorkerThread m_worker;
    MARGIN_CALL_DB_TYPE m_dbTypeOfKind = nullptr;
};
