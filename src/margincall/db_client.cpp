// The database writer's queue, its worker thread and its ODBC connection.
#include "margincall/db_client.h"

#include <sqlext.h>

#include <cstdio>
#include <cstring>

#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "resources/resource.h"

// Takes margin-call and portfolio-log records from their callers and writes them to a database
// over ODBC on a worker thread, so that a slow or lost connection does not hold up the caller.
// AddToQueue puts records into a state shared by client and worker; the worker copies the head,
// inserts it, and removes it only when it is written or set aside. A failure of another kind
// closes the connection, and the same record is tried again after the reconnect period. Start must
// come before anything is written, and Stop gives the worker a limited time to empty the queue.
CVantrel_DBClient* g_dbClient = nullptr;

namespace {

// SQL_NO_DATA does not count as success, which is what ends the fetch loop in HasColumn and the
// record loop in ReadDiagnostics.
bool Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

struct QUEUED_ITEM {
    // Identifies the record while the lock is released: the worker compares it with the queue's
    // head before removing anything.
    uint64_t sequence;
    MCALL_DB_ITEM item;
};

}  // namespace

// What the client and its worker share. The worker holds its own reference, so the state outlives a
// client that was destroyed while its worker still ran.
struct DB_WRITER_STATE {
    // The event resets itself and starts unset. A signal sent while nobody waits stays set until
    // the next wait, so a record added between the worker's look at the queue and its wait is not
    // slept through.
    DB_WRITER_STATE() : wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        for (size_t n = 0; n < kMsgTextColumnCount; ++n) sizes[MsgTextColumnName(n)] = kDefaultMsgTextSize;
    }
    // Runs when the last reference goes, which may be on the worker's thread if the client was
    // destroyed first.
    ~DB_WRITER_STATE() {
        if (wake) CloseHandle(wake);
    }

    // Guards the queue, the sequence counter and the column sizes; never held while a statement runs.
    mutable std::mutex lock;
    std::deque<QUEUED_ITEM> queue;
    // Starts at 1, so the 0 in a fresh RETRY_STATE matches no queued record.
    uint64_t nextSequence = 1;
    // The width of each message-text column: read when a text is cut into pieces, replaced after a
    // connection that probed the margin-call table.
    MSG_TEXT_SIZES sizes;

    std::atomic<bool> running{false};
    // Stop writes this before it clears running, so a worker that sees running false reads the
    // tick of that same stop.
    std::atomic<DWORD> stopTick{0};
    std::atomic<int> reconnectMs{kDBReconnectPeriodMs};
    std::atomic<int> stopWaitMs{kDBStopWaitMs};
    // Taken and cleared in one step by WriteHead, so one request breaks one connection, just
    // before a record is written.
    std::atomic<bool> breakConnection{false};
    // Set by Stop and by every new record: the worker's waits end early.
    HANDLE wake;
};

namespace {

// The worker's start record: what it connects with, and the texts it shows, loaded on the
// user-interface thread.
struct DB_THREAD_PARAMS {
    std::shared_ptr<DB_WRITER_STATE> state;
    std::string dsn;
    std::string user;
    std::string password;
    std::string mcTableName;
    std::string logTableName;
    std::string threadName;
    std::string connected;
    std::string disconnected;
    std::string connectFailed;
    std::string mcFailed;
    std::string logFailed;
    std::string recordsLost;
    std::string closingLabel;
    WORKER_EVENT_TARGET target;
    // The module reference that StartModuleWorker fills in for the thread; the thread gives it up
    // itself as its last act.
    HMODULE moduleReference = nullptr;
};

// The callers here pass kind 3 for failures and losses, and kind 1 for a connection made or
// closed.
void Show(const std::string& text, int kind, const char* label) {
    CFrontClient::ShowMessage(text.c_str(), kind, 0, kModuleCaption, label, true);
}

// The format comes from the resources and must take two strings, the SQL state first and the
// message second. The result is cut at 511 characters.
std::string FormatDiagnostics(const std::string& format, const CVantrel_DBConnection& connection) {
    char text[512];
    snprintf(text, sizeof text, format.c_str(), connection.LastSqlState(), connection.LastSqlMessage());
    return text;
}

// Waits up to the period while the worker is asked to run; false once it is asked to stop.
bool WaitWhileRunning(DB_WRITER_STATE& state, int periodMs) {
    const DWORD start = GetTickCount();
    while (state.running) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 is 0x200, or 512 ms.
        const DWORD passed = GetTickCount() - start;
        if (passed >= static_cast<DWORD>(periodMs)) return true;
        // A new record also sets the event, so waking does not mean that the period is over. The
        // loop waits for what is left: of 5000 ms, woken after 1200, another 3800.
        WaitForSingleObject(state.wake, static_cast<DWORD>(periodMs) - passed);
    }
    return false;
}

bool PeekHead(DB_WRITER_STATE& state, QUEUED_ITEM& head) {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.queue.empty()) return false;
    // A copy, so that the insert can run without the lock while callers go on adding records, or
    // dropping this one on overflow.
    head = state.queue.front();
    return true;
}

// The record leaves the queue only once it is done with; an overflow may have dropped it meanwhile.
void RemoveHead(DB_WRITER_STATE& state, uint64_t sequence) {
    std::lock_guard<std::mutex> guard(state.lock);
    // If record 7 was being written when an overflow dropped it, the front is now 8 and must stay;
    // removing blindly would lose a record never sent.
    if (!state.queue.empty() && state.queue.front().sequence == sequence) state.queue.pop_front();
}

bool Connect(CVantrel_DBConnection& connection, DB_THREAD_PARAMS& params) {
    DB_WRITER_STATE& state = *params.state;
    MSG_TEXT_SIZES sizes;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // The probe works on a copy because it queries the catalog, and the lock must not be held
        // for that long.
        sizes = state.sizes;
    }
    const char* table = params.mcTableName.empty() ? nullptr : params.mcTableName.c_str();
    if (!connection.Connect(params.dsn.c_str(), params.user.c_str(), params.password.c_str(), table, &sizes)) {
        return false;
    }
    // Without a table name nothing was probed, and the sizes known so far stay.
    if (table) {
        std::lock_guard<std::mutex> guard(state.lock);
        state.sizes = sizes;
    }
    return true;
}

// Written and SetAside both mean that the record has left the queue and the next may follow.
// Waiting means that it is still at the head and the connection is closed.
enum class WriteResult { Written, SetAside, Waiting };

// The record's values in the log, so that a record the database refused can be put in by hand.
void LogSetAside(const MCALL_DB_ITEM& item, const CVantrel_DBConnection& connection) {
    // The pieces were cut one after another from one text, so joining them without a separator
    // gives back what was stored.
    std::string texts;
    for (const std::string& piece : item.MsgTexts) texts += piece;
    LogWrite(1, "CVantrel_DBClient::ThreadProc", __LINE__,
             "Record set aside (SQL state %s): kind %d table '%s' date %d time %d client '%s' firm '%s' "
             "equity %.17g margin %.17g min %.17g level %.17g limit %.17g target %.17g depo %.17g money %.17g "
             "MC kind %d subtype %d record type %d subject '%s' e-mails '%s' text '%s'",
             connection.LastSqlState(), item.ItemKind, item.TableName, item.TDate, item.Time, item.ClientCode,
             item.FirmCode, item.Equity, item.Margin, item.MinMargin, item.MCLevel, item.LimitMargin,
             item.TargetMargin, item.DepoValue, item.MoneyValue, item.MCKind, item.SubType, item.RecordType,
             item.SubjText, item.EMails, texts.c_str());
}

// A record the database refuses for its own data is set aside; any other failure keeps it at the head
// of the queue and closes the connection, which is made again after the reconnect period.
// The record that failed last and how often in a row; the same failure is shown once.
struct RETRY_STATE {
    uint64_t sequence = 0;
    int failures = 0;
    std::string failure;
};

WriteResult WriteHead(CVantrel_DBConnection& connection, DB_THREAD_PARAMS& params, const QUEUED_ITEM& head,
                      RETRY_STATE& retry) {
    DB_WRITER_STATE& state = *params.state;
    if (state.breakConnection.exchange(false)) connection.BreakConnection();
    const MCALL_DB_ITEM& item = head.item;
    const bool marginCall = item.ItemKind == 0;
    const bool written = marginCall ? connection.InsertMarginCall(item) : connection.InsertPortfolioLog(item);
    if (written) {
        // A match means that this very record failed before on a connection that was then closed,
        // so the earlier insert may have reached the table.
        if (retry.sequence == head.sequence) {
            LogWrite(1, "CVantrel_DBClient::ThreadProc", __LINE__,
                     "Record of %s[%s] written again after a failure; the table may hold it twice if the "
                     "failure came between its insert and the answer",
                     item.ClientCode, item.FirmCode);
        }
        RemoveHead(state, head.sequence);
        retry = RETRY_STATE();
        return WriteResult::Written;
    }
    const char* label = marginCall ? "Margin Call" : params.closingLabel.c_str();
    // A record at fault would fail again on each new connection and block those behind it, so it
    // is shown, logged with its values and taken out of the queue. The connection stays open.
    if (connection.IsRecordFault()) {
        Show(FormatDiagnostics(marginCall ? params.mcFailed : params.logFailed, connection), 3, label);
        LogSetAside(item, connection);
        RemoveHead(state, head.sequence);
        retry = RETRY_STATE();
        return WriteResult::SetAside;
    }
    // The same failure every reconnect period is shown once, until a record goes out again.
    const std::string failure = FormatDiagnostics(marginCall ? params.mcFailed : params.logFailed, connection);
    // The count belongs to one record. If the failed one was dropped by an overflow, the new head
    // starts from zero and its first failure is shown.
    if (retry.sequence != head.sequence) retry = RETRY_STATE();
    retry.sequence = head.sequence;
    ++retry.failures;
    if (retry.failures == 1 || failure != retry.failure) {
        Show(failure, 3, label);
        Show(params.disconnected, 1, label);
        retry.failure = failure;
        // Back to 1 when the failure's text changes, because RunWorker takes a count above 1 as
        // the same failure repeated. Failures A, A, B give the counts 1, 2, 1, and only the second
        // passes without a message.
        retry.failures = 1;
    }
    connection.Disconnect();
    return WriteResult::Waiting;
}

// The worker's whole life: connect, write from the head while running, then a last pass over the
// queue within the stop wait, a report of what is left, and the notification.
void RunWorker(DB_THREAD_PARAMS& params) {
    DB_WRITER_STATE& state = *params.state;
    CallHost<327>(GetCurrentThreadId(), params.threadName.c_str());
    CVantrel_DBConnection connection;
    bool connected = false;
    bool first = true;
    RETRY_STATE retry;
    while (state.running) {
        if (!connected) {
            // The first attempt is made at once; each later one waits for the reconnect period,
            // and a stop during that wait leaves the loop without connecting.
            if (!first && !WaitWhileRunning(state, state.reconnectMs)) break;
            first = false;
            connected = Connect(connection, params);
            // While one record keeps failing the same way, its reconnects are not shown again.
            if (state.running && !(connected && retry.failures > 1)) {
                Show(connected ? params.connected : FormatDiagnostics(params.connectFailed, connection),
                     connected ? 1 : 3, "");
            }
            if (!connected) continue;
        }
        QUEUED_ITEM head{0, MCALL_DB_ITEM(0, "", 0, "", "")};
        if (!PeekHead(state, head)) {
            // New records and Stop end this wait early; the second is only an upper bound.
            WaitForSingleObject(state.wake, 1000);
            continue;
        }
        if (WriteHead(connection, params, head, retry) == WriteResult::Waiting) connected = false;
    }

    // Asked to stop: what is queued is written while the stop wait lasts, leaving the caller a little
    // of it to see the worker end.
    const int stopWait = state.stopWaitMs;
    // Nine tenths of the stop wait, counted from the moment Stop was called: with 5000 ms the
    // worker writes for 4500 and leaves 500 to finish.
    const DWORD deadline = state.stopTick + static_cast<DWORD>(stopWait - stopWait / 10);
    // The signed difference keeps the comparison right when the tick count wraps between now and
    // the deadline.
    auto inTime = [&] { return static_cast<LONG>(GetTickCount() - deadline) < 0; };
    // An unconnected worker makes one more attempt, and only if records are queued, as connecting
    // can use up the time the caller is waiting.
    if (!connected && inTime()) {
        std::unique_lock<std::mutex> guard(state.lock);
        const bool waiting = !state.queue.empty();
        guard.unlock();
        if (waiting) connected = Connect(connection, params);
    }
    while (connected && inTime()) {
        QUEUED_ITEM head{0, MCALL_DB_ITEM(0, "", 0, "", "")};
        if (!PeekHead(state, head)) break;
        // No reconnect at this stage: a failure that would normally be retried ends the loop, and
        // the record is counted below among the lost.
        if (WriteHead(connection, params, head, retry) == WriteResult::Waiting) connected = false;
    }
    if (connected) {
        connection.Disconnect();
        Show(params.disconnected, 1, "");
    }
    size_t lost = 0;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        lost = state.queue.size();
        // The state is used again by the next Start. Emptying the queue keeps records already
        // reported as lost from being written later.
        state.queue.clear();
    }
    if (lost) {
        char text[512];
        snprintf(text, sizeof text, params.recordsLost.c_str(), static_cast<unsigned long long>(lost));
        Show(text, 3, "");
        LogWrite(1, "CVantrel_DBClient::ThreadProc", __LINE__, "%llu records not written at stop",
                 static_cast<unsigned long long>(lost));
    }
    PostWorkerEvent(params.target, kDBClientNotify, 0, 0, nullptr);
}

DWORD WINAPI DBClientThreadProc(void* parameter) {
    DB_THREAD_PARAMS* params = static_cast<DB_THREAD_PARAMS*>(parameter);
    // Copied out first, because the parameters are deleted before the reference is given up.
    const HMODULE self = params->moduleReference;
    RunWorker(*params);
    delete params;
    // This call does not return, so everything the thread owns must be released above it. Freeing
    // the module and then returning could run code that is no longer loaded.
    if (self) FreeLibraryAndExitThread(self, 0);
    return 0;
}

}  // namespace

// ----- the connection ---------------------------------------------------------------------------

void CVantrel_DBConnection::SetDiagnostics(const char* state, const char* message) {
    CopyTextToBuffer(m_lastSqlState, sizeof m_lastSqlState, state);
    CopyTextToBuffer(m_lastSqlMessage, sizeof m_lastSqlMessage, message);
}

void CVantrel_DBConnection::ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    // Cleared first, so a handle without records leaves empty texts and not those of an earlier
    // failure. When there are several records, the last one read stands.
    SetDiagnostics("", "");
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLCHAR message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN result =
            SQLGetDiagRec(handleType, handle, record, state, &native, message, sizeof message - 1, &length);
        if (!Succeeded(result)) break;
        SetDiagnostics(reinterpret_cast<const char*>(state), reinterpret_cast<const char*>(message));
    }
}

bool CVantrel_DBConnection::IsDataFaultState(const char* state) {
    // The first two characters of an SQLSTATE are its class: 22 is a data exception, such as 22001
    // for a text too long, and 23 a broken constraint. Both come from the values and not from the
    // connection.
    return state && (strncmp(state, "22", 2) == 0 || strncmp(state, "23", 2) == 0);
}

void CVantrel_DBConnection::Disconnect() {
    if (m_connection != SQL_NULL_HDBC) {
        // The order is fixed by ODBC: disconnect, free the connection, then free the environment
        // it belongs to. The null checks allow repeated calls and calls after a half-finished
        // Connect.
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = SQL_NULL_HDBC;
    }
    if (m_environment != SQL_NULL_HENV) {
        SQLFreeEnv(m_environment);
        m_environment = SQL_NULL_HENV;
    }
}

void CVantrel_DBConnection::BreakConnection() {
    // Only the link is closed. The handle is kept, so a later Disconnect still frees it.
    if (m_connection != SQL_NULL_HDBC) SQLDisconnect(m_connection);
}

bool CVantrel_DBConnection::Connect(const char* dsn, const char* user, const char* password, const char* tableName,
                                    MSG_TEXT_SIZES* sizes) {
    Disconnect();
    // The flags describe the table of the last connection and must not survive into one where the
    // probe is skipped or finds other columns.
    for (bool& flag : m_optional) flag = false;
    SetDiagnostics("", "");
    if (!Succeeded(SQLAllocEnv(&m_environment))) {
        m_environment = SQL_NULL_HENV;
        return false;
    }
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection))) {
        // There is no connection handle to ask yet, so the reason is read from the environment.
        ReadDiagnostics(SQL_HANDLE_ENV, m_environment);
        m_connection = SQL_NULL_HDBC;
        Disconnect();
        return false;
    }
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s ? s : "")); };
    if (!Succeeded(SQLConnect(m_connection, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS))) {
        // The diagnostics belong to the handle and must be read before it is freed. It is freed
        // here because the link was never opened; once it is null, Disconnect releases just the
        // environment.
        ReadDiagnostics(SQL_HANDLE_DBC, m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = SQL_NULL_HDBC;
        Disconnect();
        return false;
    }
    if (tableName && tableName[0]) {
        for (int i = 0; i < kOptionalColumnCount; ++i) m_optional[i] = HasColumn(tableName, kOptionalColumns[i]);
        if (sizes) {
            for (auto& entry : *sizes) {
                int size = 0;
                // A missing column, or one whose size is null or not positive, gets the default,
                // so that a text is never cut into pieces of zero length.
                entry.second = HasColumn(tableName, entry.first.c_str(), &size) && size > 0 ? size
                                                                                           : kDefaultMsgTextSize;
            }
        }
    }
    return true;
}

bool CVantrel_DBConnection::HasColumn(const char* table, const char* column, int* size) {
    std::string quoted;
    // The quoted form is not used below; quoting serves as a check that refuses an empty name or
    // one with control characters.
    if (!table || !column || !column[0] || !QuoteSqlIdentifier(table, quoted)) return false;
    if (!IsConnected()) return false;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement))) {
        ReadDiagnostics(SQL_HANDLE_DBC, m_connection);
        return false;
    }
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    bool found = false;
    if (Succeeded(SQLColumns(statement, nullptr, 0, nullptr, 0, text(table), SQL_NTS, text(column), SQL_NTS))) {
        // A driver may take the names as patterns ("_" and "%"); only the row of exactly these names counts.
        SQLCHAR tableName[256] = {};
        SQLCHAR columnName[256] = {};
        SQLINTEGER columnSize = 0;
        SQLLEN tableLength = 0, columnLength = 0, sizeLength = 0;
        // By the layout of the SQLColumns result, column 3 is the table name, 4 the column name
        // and 7 the column size.
        SQLBindCol(statement, 3, SQL_C_CHAR, tableName, sizeof tableName, &tableLength);
        SQLBindCol(statement, 4, SQL_C_CHAR, columnName, sizeof columnName, &columnLength);
        SQLBindCol(statement, 7, SQL_C_SLONG, &columnSize, 0, &sizeLength);
        while (!found && Succeeded(SQLFetch(statement))) {
            if (_stricmp(reinterpret_cast<char*>(tableName), table) == 0 &&
                _stricmp(reinterpret_cast<char*>(columnName), column) == 0) {
                found = true;
                // A null size leaves columnSize without meaning, so it is passed on as 0, which
                // Connect turns into the default.
                if (size) *size = sizeLength == SQL_NULL_DATA ? 0 : columnSize;
            }
        }
    }
    if (!found) ReadDiagnostics(SQL_HANDLE_STMT, statement);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return found;
}

bool CVantrel_DBConnection::PrepareInsert(bool built, SQLHSTMT* statement) {
    *statement = SQL_NULL_HSTMT;
    // Tells a record whose statement could not be built from a failure of the connection, and is
    // set anew for each insert.
    m_statementRefused = !built;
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

bool CVantrel_DBConnection::InsertMarginCall(const MCALL_DB_ITEM& item) {
    std::string text;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!PrepareInsert(BuildMarginCallStatement(item, text), &statement)) return false;
    auto fail = [&] {
        ReadDiagnostics(SQL_HANDLE_STMT, statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return false;
    };
    if (!Succeeded(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS))) return fail();
    // The order must be that of the question marks in BuildMarginCallStatement: the pieces, the
    // subject, the e-mails.
    std::vector<const char*> values;
    for (const std::string& piece : item.MsgTexts) values.push_back(piece.c_str());
    values.push_back(item.SubjText);
    values.push_back(item.EMails);
    // ODBC keeps the addresses of these lengths and of the texts until SQLExecute reads them, so
    // neither the vector nor the record may change in between.
    std::vector<SQLLEN> lengths(values.size(), SQL_NTS);
    for (size_t i = 0; i < values.size(); ++i) {
        const SQLULEN length = strlen(values[i]);
        // Parameters count from 1. An empty text is bound with size 1, since a column size of 0
        // can be refused.
        if (!Succeeded(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                        SQL_CHAR, length ? length : 1, 0, const_cast<char*>(values[i]), 0,
                                        &lengths[i]))) {
            return fail();
        }
    }
    if (!Succeeded(SQLExecute(statement))) return fail();
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return true;
}

bool CVantrel_DBConnection::InsertPortfolioLog(const MCALL_DB_ITEM& item) {
    std::string text;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!PrepareInsert(BuildPortfolioLogStatement(item, text), &statement)) return false;
    // Needs no prepared parameters, because the builder writes all values into the text as
    // literals.
    const bool done = Succeeded(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS));
    if (!done) ReadDiagnostics(SQL_HANDLE_STMT, statement);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return done;
}

// ----- the client -------------------------------------------------------------------------------

CVantrel_DBClient::CVantrel_DBClient() : m_state(std::make_shared<DB_WRITER_STATE>()) { g_dbClient = this; }

CVantrel_DBClient::~CVantrel_DBClient() {
    Stop();
    // The worker did not end within the stop wait. Only the handle is closed; the thread goes on
    // with its own reference to the state.
    if (m_thread) {
        LogWrite(1, "CVantrel_DBClient::~CVantrel_DBClient", __LINE__, "The writer's worker outlives the writer");
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (g_dbClient == this) g_dbClient = nullptr;
}

bool CVantrel_DBClient::IsWorkerRunning() {
    // A wait of zero only asks whether the thread has ended. If so its handle is closed here,
    // which also clears up after a Stop that timed out.
    if (m_thread && WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0) {
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    return m_thread != nullptr;
}

void CVantrel_DBClient::Start(const char* dsn, const char* user, const char* password, const char* mcTableName,
                              const char* logTableName) {
    if (!dsn || !dsn[0] || !user || !password) return;
    // Called while a worker runs, this stops it and starts no other; a further call is needed to
    // connect with new values.
    if (IsWorkerRunning()) {
        Stop();
        return;
    }
    auto params = std::make_unique<DB_THREAD_PARAMS>();
    params->state = m_state;
    params->dsn = dsn;
    params->user = user;
    params->password = password;
    params->mcTableName = mcTableName ? mcTableName : "";
    params->logTableName = logTableName ? logTableName : "";
    params->threadName = std::string("DBClient (") + QueryPluginName(false) + ")";
    params->connected = LoadResString(IDS_DB_CONNECTED);
    params->disconnected = LoadResString(IDS_DB_DISCONNECTED);
    params->connectFailed = LoadResString(IDS_DB_CONNECT_FAILED);
    params->mcFailed = LoadResString(IDS_MC_DB_INSERT_FAILED);
    params->logFailed = LoadResString(IDS_PORTFOLIO_LOG_FAILED);
    params->recordsLost = LoadResString(IDS_DB_RECORDS_LOST);
    params->closingLabel = LoadResString(IDS_CLOSING);
    params->target = GetWorkerEventTarget();
    m_state->breakConnection = false;
    m_state->running = true;
    // Drops the signal left by the last Stop. No record is missed by that, as the worker looks at
    // the queue before it waits; those queued while no worker ran go out now.
    ResetEvent(m_state->wake);
    HANDLE thread = StartModuleWorker(DBClientThreadProc, params.get(), &params->moduleReference);
    if (!thread) {
        m_state->running = false;
        LogWrite(1, "CVantrel_DBClient::Start", __LINE__, "No worker thread (error %lu)", GetLastError());
        return;
    }
    // From here the worker owns the parameters and may already have deleted them, so they must not
    // be read. Had the start failed, the unique_ptr would have freed them.
    params.release();
    m_thread = thread;
}

void CVantrel_DBClient::Stop() {
    // The tick comes first because the worker computes its deadline as soon as it sees running
    // false; the event then ends whatever wait it is in.
    m_state->stopTick = GetTickCount();
    m_state->running = false;
    SetEvent(m_state->wake);
    if (!m_thread) return;
    // On a timeout the handle is kept, so that IsWorkerRunning still reports the thread and a
    // second worker is not started beside it.
    if (WaitForWorker(m_thread, static_cast<DWORD>(m_state->stopWaitMs.load()))) {
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
}

// The event belongs to its receiver, and nothing else in it is needed.
void CVantrel_DBClient::OnNotify(WORKER_EVENT* event) { delete event; }

void CVantrel_DBClient::AddToQueue(MCALL_DB_ITEM&& item, const char* label) {
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        // The test comes before the new record is added: with a limit of 100, a queue of 101 loses
        // its oldest, and the new one makes it 101 again.
        while (m_state->queue.size() > kDBQueueLimit) {
            const MCALL_DB_ITEM& oldest = m_state->queue.front().item;
            char text[257];
            snprintf(text, sizeof text,
                     oldest.ItemKind == 0
                         ? "Margin call Item '%s[%s]' excluded due to queue overflow (queue size %llu)"
                         : "Portfolio log Item '%s[%s]' excluded due to queue overflow (queue size %llu)",
                     oldest.ClientCode, oldest.FirmCode, static_cast<unsigned long long>(m_state->queue.size()));
            // Only after the message is formatted, because `oldest` refers to the element removed
            // here.
            m_state->queue.pop_front();
            CFrontClient::ShowMessage(text, 3, 0, kModuleCaption, label, true);
        }
        m_state->queue.push_back({m_state->nextSequence++, std::move(item)});
    }
    // Set after the lock is released, so the worker does not wake just to wait for it.
    SetEvent(m_state->wake);
}

size_t CVantrel_DBClient::GetQueueSize() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Includes the record being written at this moment, which stays queued until its insert is
    // decided.
    return m_state->queue.size();
}

std::vector<MCALL_DB_ITEM> CVantrel_DBClient::GetQueuedItems() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    std::vector<MCALL_DB_ITEM> items;
    for (const QUEUED_ITEM& queued : m_state->queue) items.push_back(queued.item);
    return items;
}

int CVantrel_DBClient::GetMsgTextSize(const std::string& column) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto found = m_state->sizes.find(column);
    return found == m_state->sizes.end() ? kDefaultMsgTextSize : found->second;
}

void CVantrel_DBClient::SetPeriods(int reconnectMs, int stopWaitMs) {
    // Zero and negative values leave the period as it is. A wait already begun keeps the value it
    // started with.
    if (reconnectMs > 0) m_state->reconnectMs = reconnectMs;
    if (stopWaitMs > 0) m_state->stopWaitMs = stopWaitMs;
}

void CVantrel_DBClient::BreakConnectionForTest() {
    m_state->breakConnection = true;
    // Wakes an idle worker, but the connection is broken only when the next record is about to be
    // written.
    SetEvent(m_state->wake);
}
