// One ODBC connection of the database writer and what it learned of its tables: connecting, the
// transaction (manual commit, commit, rollback), running the records' statements and searches, and the
// classes of failure the writer acts on (the record's own data, the table's, a connection gone).
#pragma once

#include <windows.h>
#include <sql.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "delivery/db_records.h"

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
