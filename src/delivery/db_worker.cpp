// The database writer's worker: its connection, its batches, its failures and its run.
#include "delivery/db_worker.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/host/module_identity.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"

namespace {

void DbClientShow(const std::string& text, int kind, const char* label) {
    PostNotice(text.c_str(), kind, kNoticeFlagClear, kModuleCaption, label, true);
}

std::string FormatDiagnostics(const std::string& format, const CVantrel_DBConnection& connection) {
    char text[512];
    snprintf(text, sizeof text, format.c_str(), connection.LastSqlState(), connection.LastSqlMessage());
    return text;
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

}  // namespace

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

// Marks the worker's batch in hand, for the enqueues to see one that hangs.
struct BATCH_IN_HAND {
    explicit BATCH_IN_HAND(DB_WRITER_STATE& state) : state(state) { state.batchTick = GetTickCount() | 1; }
    ~BATCH_IN_HAND() { state.batchTick = 0; }
    DB_WRITER_STATE& state;
};

WriteResult WORKER::WriteBatch(int table) {
    DB_WRITER_STATE& state = State();
    const BATCH_IN_HAND inHand(state);
    WRITE_BATCH b;
    b.batch = PeekBatch(state, table, kDBBatchLimit);
    if (b.batch.empty()) return WriteResult::Written;
    if (retry.GoesSingly(table, b.batch.front().sequence, connection.ManualCommit())) {
        b.batch.erase(b.batch.begin() + 1, b.batch.end());
    }
    // Records that may be written already are looked for before any record is written, so that none is
    // taken for another alike written just now.
    const size_t count = b.batch.size();
    b.found.assign(count, 0);
    b.unasked.assign(count, 0);
    b.rowKeys.assign(count, 0);
    if (std::any_of(b.batch.begin(), b.batch.end(), [](const DB_QUEUED_ITEM& q) { return q.mayBeWritten; })) {
        SearchBatch(table, b.batch, b.found, b.unasked);
    }
    NoteBefore(table, b.batch, b.found);
    const uint64_t commit = ++commits;
    if (const std::optional<WriteResult> failed = InsertBatch(table, b)) return *failed;
    if (b.writing == 0) {
        // Every record of the batch was found written; the searches' transaction ends.
        connection.Rollback();
        retry.WentOut(table);
        return WriteResult::Written;
    }
    if (const std::optional<WriteResult> failed = CommitBatch(table, b)) return *failed;
    AfterCommit(table, b, commit);
    retry.WentOut(table);
    return WriteResult::Written;
}

std::optional<WriteResult> WORKER::InsertBatch(int table, WRITE_BATCH& b) {
    const bool marginCall = table == kDBMarginCallTable;
    for (size_t i = 0; i < b.batch.size(); ++i) {
        if (b.found[i]) continue;
        ++b.writing;
        const MCALL_DB_ITEM& item = b.batch[i].item;
        const bool inserted = marginCall ? connection.InsertMarginCall(item, &b.rowKeys[i])
                                         : connection.InsertPortfolioLog(item, &b.rowKeys[i]);
        if (inserted) {
            if (marginCall && !b.cutItem && connection.LastTextCut().length) {
                b.cut = connection.LastTextCut();
                b.cutItem = &item;
            }
            if (connection.WasCut()) b.cutByServer.emplace_back(i, connection.LastSqlMessage());
            continue;
        }
        // Nothing of the batch is written: a server refuses the rest of a transaction after an error,
        // and what a refused statement had written before it is undone with the others.
        connection.Rollback();
        if (retry.AgainAfterStatement(table, b.writing, connection.IsRecordFault(), b.batch[i].sequence)) {
            return WriteResult::Again;
        }
        return Failed(table, b.batch[i]);
    }
    return std::nullopt;
}

std::optional<WriteResult> WORKER::CommitBatch(int table, WRITE_BATCH& b) {
    DB_WRITER_STATE& state = State();
    NoteCommit(table, b.batch, b.found);
    // The note is on the disk before the commit can be: after a power cut between the two, the records'
    // lines without their note would be written again without a search.
    FlushKept(state);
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
                MarkMayBeWritten(state, table, b.batch.front().sequence, b.batch.back().sequence, batchBefore[table]);
            }
        }
        // A constraint checked at the commit: the records go one by one to find the one it refuses.
        if (retry.AgainAfterCommit(table, b.writing, connection.IsRecordFault(), b.batch.back().sequence)) {
            return WriteResult::Again;
        }
        size_t head = 0;
        while (head + 1 < b.batch.size() && b.found[head]) ++head;
        return Failed(table, b.batch[head]);
    }
    return std::nullopt;
}

void WORKER::AfterCommit(int table, const WRITE_BATCH& b, uint64_t commit) {
    DB_WRITER_STATE& state = State();
    const char* label = table == kDBMarginCallTable ? "Margin Call" : params.closingLabel.c_str();
    for (size_t i = 0; i < b.batch.size(); ++i) {
        const MCALL_DB_ITEM& item = b.batch[i].item;
        if (!b.found[i] && b.unasked[i]) {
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
    for (const auto& cutRow : b.cutByServer) cutIndexes.insert(cutRow.first);
    // The rows this answered commit put in, each equal to its record.
    for (size_t i = 0; i < b.batch.size(); ++i) {
        if (!b.found[i] && !cutIndexes.count(i)) answeredRows[table][b.rowKeys[i]].push_back(commit);
    }
    for (const auto& [index, reason] : b.cutByServer) {
        const MCALL_DB_ITEM& item = b.batch[index].item;
        std::string path;
        const bool kept = Keep(table, b.batch[index], kCutSqlState, reason, path);
        if (refusalsShown[table].insert(kCutSqlState).second) {
            char text[1280];
            snprintf(text, sizeof text, params.recordsCut.c_str(), item.TableName, kCutSqlState, reason.c_str(),
                     kept ? path.c_str() : "");
            DbClientShow(text, kNoticeError, label);
        }
    }
    if (b.cutItem && !textCutShown[table]) {
        textCutShown[table] = true;
        char text[768];
        snprintf(text, sizeof text, params.textCut.c_str(), b.cutItem->TableName, b.cut.room,
                 static_cast<unsigned long long>(b.cut.length));
        DbClientShow(text, kNoticeError, "Margin Call");
    }
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.inHand[table].valid = false;
        std::vector<std::string> lines;
        for (DB_QUEUED_ITEM& written : TakeQueued(state, table, b.batch.front().sequence, b.batch.back().sequence)) {
            const bool wasCut = std::any_of(cutIndexes.begin(), cutIndexes.end(),
                                            [&](size_t i) { return b.batch[i].sequence == written.sequence; });
            if (!wasCut) lines.push_back(std::move(written.keptLine));
        }
        LetKeptLinesGo(state, std::move(lines));
    }
}

WriteResult WORKER::Failed(int table, const DB_QUEUED_ITEM& head) {
    DB_WRITER_STATE& state = State();
    const MCALL_DB_ITEM& item = head.item;
    const bool marginCall = table == kDBMarginCallTable;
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
        retry.WentOut(table);
        return WriteResult::SetAside;
    }
    // A general error of a sound connection is said as the table's, once; it may pass only with a new
    // connection (a database file made writable again), so the connection is made anew all the same.
    const bool tableFault = connection.IsTableFault() || connection.IsGeneralFaultOfSoundConnection();
    // The table waits; the same failure every reconnect period is shown once.
    const std::string failure = FormatDiagnostics(marginCall ? params.mcFailed : params.logFailed, connection);
    if (retry.Failed(table, head.sequence, failure, state.reconnectMs.load())) {
        DbClientShow(failure, kNoticeError, label);
        if (tableFault) {
            char text[512];
            snprintf(text, sizeof text, params.tableWaits.c_str(), item.TableName);
            DbClientShow(text, kNoticeError, label);
        } else {
            DbClientShow(params.disconnected, kNoticeInformation, label);
        }
    }
    // Without transactions the statement may have been committed before its answer was lost.
    if (!tableFault && !connection.ManualCommit()) {
        std::lock_guard<std::mutex> guard(state.lock);
        MarkMayBeWritten(state, table, head.sequence, head.sequence, batchBefore[table]);
    }
    // The table may be made or mended meanwhile: it is looked up again.
    connection.ForgetTable(item.TableName);
    if (connection.IsTableFault()) return WriteResult::TableWaits;
    connection.Disconnect();
    return WriteResult::ConnectionLost;
}


namespace {

// Whether the table's queue holds a record.
bool HasRecords(DB_WRITER_STATE& state, int table) {
    DB_QUEUED_ITEM head{0, MCALL_DB_ITEM(0, "", 0, "", ""), "", false, {}, {}};
    return PeekHead(state, table, head);
}

}  // namespace

namespace {

// Asked to stop: what is queued is written while the stop wait lasts, leaving the caller a little of it
// to see the worker end. A table that waits for its own failure is not tried again.
void WriteAtStop(WORKER& worker, bool connected) {
    DB_THREAD_PARAMS& params = worker.params;
    DB_WRITER_STATE& state = worker.State();
    CVantrel_DBConnection& connection = worker.connection;
    auto hasRecords = [&state](int table) { return HasRecords(state, table); };
    const DWORD deadline = DB_RETRY_POLICY::StopDeadline(state.stopTick, state.stopWaitMs);
    auto inTime = [&] { return static_cast<LONG>(GetTickCount() - deadline) < 0; };
    auto nextAtStop = [&] { return worker.retry.NextAtStop(hasRecords); };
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
}

// What is still queued waits in the keeping file for the next start, as many records as it takes whole;
// the others are lost, and both counts are said.
void KeepWhatIsLeft(DB_THREAD_PARAMS& params) {
    DB_WRITER_STATE& state = *params.state;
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
}

}  // namespace

void DbClientRunWorker(DB_THREAD_PARAMS& params) {
    DB_WRITER_STATE& state = *params.state;
    WORKER worker{params, {}, {}, {}, {}, {}, {}, {}, {}};
    CVantrel_DBConnection& connection = worker.connection;
    connection.SetLostAtCommitText(params.lostAtCommit);
    bool connected = false;
    auto hasRecords = [&state](int table) { return HasRecords(state, table); };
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
            if (worker.retry.WaitsBeforeConnecting() && !waitFlushing(state.reconnectMs)) break;
            connected = Connect(connection, params);
            worker.retry.Connected(connected);
            worker.SetPromptAll(connected);
            // While a record keeps failing the same way, its reconnects are not shown again.
            if (state.running && !(connected && worker.retry.AnyFailingAgain())) {
                DbClientShow(connected ? params.connected : FormatDiagnostics(params.connectFailed, connection),
                     connected ? kNoticeInformation : kNoticeError, "");
            }
            if (!connected) continue;
        }
        const int table = worker.retry.NextTable(last, hasRecords);
        if (table < 0) {
            WaitForSingleObject(state.wake, worker.retry.IdleWait());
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
            worker.retry.ConnectionClosed(worker.retry.NextTable(table, hasRecords) >= 0);
            break;
        }
    }
    worker.SetPromptAll(false);

    WriteAtStop(worker, connected);
    KeepWhatIsLeft(params);
    PostWorkerEvent(params.target, kDBClientNotify, 0, 0, nullptr);
}

