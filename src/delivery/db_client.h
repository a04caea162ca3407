// The database writer: margin-call and portfolio-log records queued on the user-interface thread and
// written to an ODBC data source by one worker thread, which never blocks the user-interface thread.
#pragma once

#include <windows.h>
#include <sql.h>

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

#include "framework/support/worker_thread.h"
#include "delivery/worker_event.h"
#include "model/margin_row_values.h"

// THREAD_NOTIFY kind of the writer's events.
constexpr int kDBClientNotify = 1;
// More waiting records of one table than this go to the keeping file (without one, the oldest is dropped).
constexpr size_t kDBQueueLimit = 10000;
// The writer's two tables; each has a queue of its own, so that one table failing holds back only its
// own records.
constexpr int kDBMarginCallTable = 0;
constexpr int kDBPortfolioLogTable = 1;
constexpr int kDBTableCount = 2;
constexpr int kDBReconnectPeriodMs = 10000;
constexpr int kDBStopWaitMs = 20000;
constexpr int kMsgTextColumnCount = 5;
constexpr int kDefaultMsgTextSize = 255;
// The column that numbers a table's rows in the order they went in, where the administrator gave it one:
// what a commit without an answer can have added is told by it from the rows that were there before. An
// Id that does not grow can only have a record written twice, never lost.
constexpr char kDBIdColumn[] = "Id";

// One queued record, a snapshot taken when it is queued. Not-set values are 1e50.
struct MCALL_DB_ITEM {
    // The table name is kept as configured (cut to 34 characters) and quoted when a statement is made.
    MCALL_DB_ITEM(int itemKind, const char* tableName, int time, const char* firmCode, const char* clientCode);

    int ItemKind;
    char TableName[35];
    int TDate;
    int Time;
    char ClientCode[13];
    char FirmCode[13];
    double Equity = 0;
    double Margin = 1e50;
    double MinMargin = 1e50;
    double CorrMargin = 1e50;
    double Rcv1 = 1e50;
    double Rcv2 = 1e50;
    double VarMargin = 1e50;
    double FutMrkAssets = 1e50;
    double CbplUsed = 1e50;
    double CbplUsedForPos = 1e50;
    int RiskParam = 0;
    double MCLevel = 0;
    double LimitMargin = 0;
    double TargetMargin = 0;
    double DepoValue = 0;
    double MoneyValue = 0;
    // The message text whole, in pieces of the message-text columns known when it was queued (quotes
    // are not doubled); the statement splits it again by the columns the table has.
    std::vector<std::string> MsgTexts;
    char SubjText[257] = {};
    char EMails[257] = {};
    int MCKind = 0;
    // The kind's number in the table's MCType column (-1: none). The margin calls know their kinds' numbers:
    // the writer's owner hands in how a kind maps to its number (MARGIN_CALL_DB_TYPE), and the writer sets
    // it on each margin-call record it makes or reads back from the keeping file, which keeps the kind only.
    int MCType = -1;
    int SubType = 0;
    int RecordType = 0;
    std::optional<std::string> FuturesCode;
    std::optional<std::string> LimitKind;
    char MarginType[5] = {};
    double InitMargin = 1e50;
    double FutRateAssetOpen = 1e50;
};

// ----- the statements
// One value of a statement. Every value is bound as a parameter, never written into the statement's
// text, so no code or text of a record can change what the statement means; a NULL keeps its type, which
// a server checks against the column as it checks a value.
struct DB_VALUE {
    enum class Type { Integer, Number, Text, Timestamp, BigInteger };
    Type type = Type::Integer;
    bool null = false;
    int integer = 0;
    int64_t bigInteger = 0;
    // Rounded to the column's decimals, as the literal of the same decimals reads.
    double number = 0;
    // A text in the module's code page; it goes as wide characters, so that the database gets the same
    // characters whatever encoding its connection uses. A timestamp's is "yyyy-mm-dd hh:mm:ss".
    std::string text;

    static DB_VALUE Null(Type type);
    static DB_VALUE Integer(int x);
    static DB_VALUE BigInteger(int64_t x);
    // A NaN is no number: NULL. Beyond the columns' room the value is clamped.
    static DB_VALUE Number(double x, int decimals);
    // As Number, and NULL for a value that is not set (1e50) too.
    static DB_VALUE NumberOrNull(double x, int decimals);
    static DB_VALUE Text(const char* text);
    // NULL without a text.
    static DB_VALUE Text(const std::optional<std::string>& text);
    // From yyyymmdd and hhmmss.
    static DB_VALUE Timestamp(int date, int time);
};

// The columns of an INSERT with their values, in the statement's order.
using DB_COLUMN_VALUES = std::vector<std::pair<std::string, DB_VALUE>>;

// The name quoted with the driver's identifier quote (the quote inside doubled); false for an empty
// name or one holding control characters, which no table of ours has and which would let the name end
// the statement. A driver without quoting (a blank quote) takes plain names only: letters, digits, "_".
bool QuoteSqlIdentifier(const char* name, std::string& quoted, char quote);

// ----- the keeping file
// Records the writer could not write at once (while its connection or their table fails, while a batch
// hangs, or while no writer runs), refused by the database for their own data (with the database's
// reason) or beyond the queue's bound, one a line, in the module's code page. A record leaves the file
// only once its commit was answered. They are queued again at the next start, the refused ones too: the
// table may have been mended meanwhile.
// The state of a value cut to its column; a record kept with it is in its table already, cut, and waits
// in the file for the administrator rather than be written again.
constexpr char kCutSqlState[] = "01004";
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
double ClampDbValue(double x);
// A search's statement and values as one text: records whose searches are alike are alike in every
// column their statements write.
std::string RecordSearchKey(const std::string& statement, const std::vector<DB_VALUE>& values);
std::string MsgTextColumnName(size_t n);

// The eight optional columns of the margin-call table, in the order of the statement.
constexpr int kOptionalColumnCount = 8;
extern const char* const kOptionalColumns[kOptionalColumnCount];

using MSG_TEXT_SIZES = std::map<std::string, int>;

// A table as the database's catalog spells it: its name and its columns (by the name in any case to the
// catalog's spelling and size).
struct DB_TABLE_INFO {
    bool found = false;
    std::string name;
    struct COLUMN {
        std::string name;
        int size = 0;
    };
    std::map<std::string, COLUMN> columns;  // keyed by the upper-case name
    const COLUMN* Find(const char* column) const;
};

// One ODBC connection and what was learned of its tables; used by one thread at a time.
class CVantrel_DBConnection {
public:
    CVantrel_DBConnection() = default;
    ~CVantrel_DBConnection() { Disconnect(); }
    CVantrel_DBConnection(const CVantrel_DBConnection&) = delete;
    CVantrel_DBConnection& operator=(const CVantrel_DBConnection&) = delete;

    // Connects with the texts and, with a table name, probes the optional columns and the message-text
    // column sizes into `sizes` (255 where a column is missing or gives no size).
    bool Connect(const char* dsn, const char* user, const char* password, const char* tableName,
                 MSG_TEXT_SIZES* sizes);
    // Undoes what was written and not committed, then closes.
    void Disconnect();
    bool IsConnected() const { return m_connection != SQL_NULL_HDBC; }
    // From now on what the statements write is the transaction's until Commit; false, with the
    // diagnostics set, when the driver keeps committing each statement itself.
    bool SetManualCommit();
    bool ManualCommit() const { return m_manualCommit; }
    // Ends the transaction; false with the diagnostics set when the commit failed, and then none of
    // it counts as written, or when the driver has found the connection gone, and then what was
    // written is not known. When each statement commits itself, only the latter.
    bool Commit();
    // The diagnostic's text for a connection found gone at the commit, in the terminal's language (the
    // worker cannot load it).
    void SetLostAtCommitText(const std::string& text) { m_lostAtCommitText = text; }
    // Undoes what the transaction wrote; the diagnostics stay those of the failure that called for it.
    void Rollback();
    // Whether the table has the column, whatever the case of either name; its size when wanted. The
    // table and column are names, never patterns: "_" matches only itself.
    bool HasColumn(const char* table, const char* column, int* size = nullptr);
    // With `rowKey`, the RowKey of the row the statement writes.
    bool InsertMarginCall(const MCALL_DB_ITEM& item, uint64_t* rowKey = nullptr);
    bool InsertPortfolioLog(const MCALL_DB_ITEM& item, uint64_t* rowKey = nullptr);
    // The row the record's statement writes, as a number equal for records whose rows are equal in every
    // column; false when the table name is refused.
    bool RowKey(const MCALL_DB_ITEM& item, uint64_t& key);
    // The statement texts (without running them), names spelled as the catalog spells them and quoted
    // with the driver's quote, a parameter marker for every value, and the values in the markers' order;
    // false when the table name is refused.
    bool BuildMarginCallStatement(const MCALL_DB_ITEM& item, std::string& statement, std::vector<DB_VALUE>& values);
    bool BuildPortfolioLogStatement(const MCALL_DB_ITEM& item, std::string& statement, std::vector<DB_VALUE>& values);
    // How long the last margin-call statement's text was and how many characters the table's
    // message-text columns take, when they could not take it whole (a length of 0 when they could).
    struct TEXT_CUT {
        size_t length = 0;
        int room = 0;
    };
    const TEXT_CUT& LastTextCut() const { return m_textCut; }
    // How many rows of the table equal the record in every column its statement writes; with `idAbove`,
    // only those whose Id (kDBIdColumn, which the table must have) is above it or NULL. False, with the
    // diagnostics set, when the table cannot be asked.
    bool CountRecord(const MCALL_DB_ITEM& item, size_t& count, const int64_t* idAbove = nullptr);
    // The largest Id of the table (kDBIdColumn, which it must have), INT64_MIN when no row has one; false,
    // with the diagnostics set, when the table cannot be asked.
    bool LargestId(const char* tableName, int64_t& largest);
    // Whether the table holds a row equal to the record (CountRecord).
    bool FindRecord(const MCALL_DB_ITEM& item, bool& found);
    // The search's statement text and the values of its markers; false when the table name is refused.
    bool BuildRecordSearch(const MCALL_DB_ITEM& item, std::string& statement, std::vector<DB_VALUE>& values);
    // The driver's identifier quote, learned at connect (a blank when it quotes none).
    char IdentifierQuote() const { return m_quote; }
    // What the catalog says of the table, looked up once per connection (again after a failure of it).
    const DB_TABLE_INFO& TableInfo(const char* table);
    void ForgetTable(const char* table) { m_tables.erase(table ? table : ""); }

    bool HasOptionalColumn(int index) const { return index >= 0 && index < kOptionalColumnCount && m_optional[index]; }
    const char* LastSqlState() const { return m_lastSqlState; }
    const char* LastSqlMessage() const { return m_lastSqlMessage; }
    // The last failure was the record's own: its data or a constraint refused it (SQL state classes 22
    // and 23), or its statement could not be made. Any other failure may pass with the database, the
    // file or the connection, and the record waits for it.
    bool IsRecordFault() const { return m_statementRefused || IsDataFaultState(m_lastSqlState); }
    // The last statement ran, but the database cut a value to fit its column and said so (01004, a
    // server that is not strict): the row it wrote is not the record whole. The diagnostics hold the
    // warning.
    bool WasCut() const { return m_cut; }
    // A character the database's encoding refuses (22021, 22P05) is the record's own as well: the values
    // go as wide characters, so only a text of that record can hold it, and the records after it must
    // not wait behind it for ever.
    static bool IsDataFaultState(const char* state);
    // The last failure was the table's or the statement's (syntax, a missing table or column, a type
    // that does not match): the connection is sound and the table's records wait.
    bool IsTableFault() const;
    // The last failure was a general error of the statement while the connection stayed sound, as one
    // server answers a NOT NULL column without a default and a database file answers being read-only.
    bool IsGeneralFaultOfSoundConnection() const { return m_generalFaultOfSoundConnection; }
    // Whether the SQL state, in either numbering, is one of the table's or the statement's.
    static bool IsTableFaultState(const char* state);
    // Closes the connection underneath, the way a network failure would (what was not committed is
    // undone); the next statement or commit fails with "connection not open", whatever the driver
    // manager answers. For tests of the writer's recovery.
    void BreakConnection();

private:
    // The last record of the diagnostics, or the first of the `wanted` state when one is given; true when
    // that state was among them.
    bool ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const char* wanted = nullptr);
    // A statement of the connection for one of the inserts built into `text` (the built flag says
    // whether the table name could be quoted); false with the diagnostics set when there is none.
    bool PrepareInsert(bool built, SQLHSTMT* statement);
    void SetDiagnostics(const char* state, const char* message);
    // Whether the driver says it has found the connection gone.
    bool IsFoundGone() const;
    bool Quote(const char* name, std::string& quoted) const { return QuoteSqlIdentifier(name, quoted, m_quote); }
    // The column as the table spells it, quoted.
    std::string ColumnName(const DB_TABLE_INFO& table, const char* column) const;
    // The columns and values of the record's statement; the margin call's sets the text cut.
    void MarginCallColumns(const MCALL_DB_ITEM& item, DB_COLUMN_VALUES& columns);
    void PortfolioLogColumns(const MCALL_DB_ITEM& item, DB_COLUMN_VALUES& columns);
    // The INSERT of the values into the table, each column spelled as the catalog spells it, a parameter
    // marker for each value; false when the table name is refused.
    bool BuildInsert(const char* tableName, const DB_COLUMN_VALUES& columnValues, std::string& statement,
                     std::vector<DB_VALUE>& values);
    // Runs the statement with its values; with `firstValue`, the first column of its first row, which
    // may be NULL only with `firstNull`.
    bool Execute(SQLHSTMT statement, const std::string& text, const std::vector<DB_VALUE>& values,
                 SQLBIGINT* firstValue = nullptr, bool* firstNull = nullptr);

    bool m_statementRefused = false;
    bool m_manualCommit = false;
    // Broken under the writer (BreakConnection), or a statement of the transaction found the connection
    // failing: a commit that answers success all the same is not believed.
    bool m_broken = false;
    bool m_failedInTransaction = false;
    bool m_cut = false;
    bool m_generalFaultOfSoundConnection = false;
    std::string m_lostAtCommitText = "The connection was lost at the commit";
    TEXT_CUT m_textCut;
    char m_quote = '"';
    std::map<std::string, DB_TABLE_INFO> m_tables;
    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    bool m_optional[kOptionalColumnCount] = {};
    char m_lastSqlState[6] = {};
    char m_lastSqlMessage[512] = {};
};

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
    // The records kept since the last flush go to the disk. The worker does so once for every batch of
    // enqueues that wakes it; this is for a caller that wants them there at a moment of its own.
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

// The one writer of the process; null when none exists.
extern CVantrel_DBClient* g_dbClient;
