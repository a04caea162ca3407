// When the database writer's worker tries again: every rule of it, with its constants, is here, and the
// worker asks this unit rather than keep times or counts of its own.
//
//  1. A table waits after a failure. A write that failed for any reason but the record's own data (the
//     connection, the table, the statement) leaves the table's records at the head of its queue, and
//     the table is not tried again before the reconnect period (kDBReconnectPeriodMs; tests shorten it)
//     has passed; the other table's records go on meanwhile. A record the database refuses for its own
//     data is set aside, and its table goes on at once. A table whose records went out (written, found
//     written or set aside) no longer waits.
//  2. One record at a time. A batch whose statement failed in a way that may be one record's own, or
//     whose commit a constraint refused, is tried again at once, one record per transaction through the
//     failed batch, so that such a record cannot hold back the others. Without transactions (a driver
//     that commits each statement) every record goes alone.
//  3. Turns and the idle wait. The tables take turns; a waiting table is skipped until it is due. With
//     no table to try, the worker sleeps until the first waiting table is due, at most kDBIdleWaitMs; a
//     new record ends the sleep early.
//  4. Connecting again. The first connection is tried at once. A connection that could not be made,
//     or was lost while no other table had records due, is made again after the reconnect period; one
//     closed after a table's failure is made again at once while the other table has records due.
//  5. Saying it once. The same failure of the same record every period is said once, until a record of
//     the table goes out or the failure's text changes; while a record fails again and again, the
//     reconnects are not said either.
//  6. At a stop. What is queued is written while the stop wait lasts, less a tenth of it kept for the
//     caller to see the worker end; a table that waits for its own failure is not tried again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "delivery/db_records.h"

// Rule 1: how long a failed table waits, and a lost connection before it is made again (rule 4).
constexpr int kDBReconnectPeriodMs = 10000;
// Rule 3: the longest sleep of a worker with nothing due.
constexpr DWORD kDBIdleWaitMs = 1000;

class DB_RETRY_POLICY {
public:
    // ----- rule 1: a table waits after a failure
    bool IsWaiting(int table) const { return m_tables[table].waiting; }
    // Not waiting, or its wait is over.
    bool IsDue(int table) const;
    // The table's records went out: it no longer waits, and its failures are forgotten.
    void WentOut(int table) { m_tables[table] = TABLE_RETRY{}; }
    // The head record `sequence` of the table failed, not for its own data, with the failure's text: the
    // table waits `periodMs`. True when the failure is to be said (rule 5).
    bool Failed(int table, uint64_t sequence, const std::string& failure, int periodMs);

    // ----- rule 2: one record at a time
    // Whether a batch starting with record `first` goes one record per transaction.
    bool GoesSingly(int table, uint64_t first, bool manualCommit) const {
        return !manualCommit || first <= m_singlyThrough[table];
    }
    // A statement of a batch failed where `writing` records were being written: true, with the batch to
    // go one by one through record `failed`, when it is to be tried again at once.
    bool AgainAfterStatement(int table, size_t writing, bool recordFault, uint64_t failed);
    // The commit of a batch of `writing` records failed: true, with the batch to go one by one through
    // its last record `last`, when a constraint refused it and it is to be tried again at once.
    bool AgainAfterCommit(int table, size_t writing, bool recordFault, uint64_t last);

    // ----- rule 3: turns and the idle wait
    // The next table after `last` that is due and has records (`hasRecords`); -1 with none.
    int NextTable(int last, const std::function<bool(int table)>& hasRecords) const;
    // How long to sleep with no table to try.
    DWORD IdleWait() const;

    // ----- rule 4: connecting again
    bool WaitsBeforeConnecting() const { return !m_firstConnect && m_waitBeforeConnect; }
    void Connected(bool connected) {
        m_firstConnect = false;
        m_waitBeforeConnect = !connected;
    }
    // The connection was closed after a failure; `otherTableDue` when another table has records due.
    void ConnectionClosed(bool otherTableDue) { m_waitBeforeConnect = !otherTableDue; }

    // ----- rule 5: saying it once
    // A record fails again and again: its reconnects are not said.
    bool AnyFailingAgain() const;

    // ----- rule 6: at a stop
    // The first table that does not wait for its own failure and has records; -1 with none.
    int NextAtStop(const std::function<bool(int table)>& hasRecords) const;
    // Until when the worker writes after it was asked to stop at `stopTick`.
    static DWORD StopDeadline(DWORD stopTick, int stopWaitMs) {
        return stopTick + static_cast<DWORD>(stopWaitMs - stopWaitMs / 10);
    }

private:
    // The record of a table that failed last and how often in a row, the failure said, and until when
    // the table waits.
    struct TABLE_RETRY {
        uint64_t sequence = 0;
        int failures = 0;
        std::string failure;
        DWORD dueTick = 0;
        bool waiting = false;
    };
    TABLE_RETRY m_tables[kDBTableCount];
    // The records up to this number go one per transaction.
    uint64_t m_singlyThrough[kDBTableCount] = {};
    bool m_firstConnect = true;
    bool m_waitBeforeConnect = false;
};
