// The writer's ODBC connection: connecting, the transaction, running statements and the classes of failure.
#include "delivery/db_connection.h"

#include <sqlext.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "framework/host/plugin_module.h"

namespace {

bool Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// The buffers of a statement's values, which live until it has run.
struct BOUND_VALUES {
    explicit BOUND_VALUES(size_t count)
        : integers(count), bigIntegers(count), numbers(count), wide(count), lengths(count, 0) {}
    std::vector<SQLINTEGER> integers;
    std::vector<SQLBIGINT> bigIntegers;
    std::vector<double> numbers;
    std::vector<std::wstring> wide;
    std::vector<SQLLEN> lengths;
};

// Binds each value as a parameter of the statement, the texts as wide characters made from the module's
// code page; false when the driver refuses one.
bool BindValues(SQLHSTMT statement, const std::vector<DB_VALUE>& values, BOUND_VALUES& bound) {
    std::vector<SQLINTEGER>& integers = bound.integers;
    std::vector<SQLBIGINT>& bigIntegers = bound.bigIntegers;
    std::vector<double>& numbers = bound.numbers;
    std::vector<std::wstring>& wide = bound.wide;
    std::vector<SQLLEN>& lengths = bound.lengths;
    const size_t count = values.size();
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
            return false;
        }
    }
    return true;
}

}  // namespace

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
    BOUND_VALUES bound(values.size());
    if (!BindValues(statement, values, bound)) return fail();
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
