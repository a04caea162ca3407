/*
 * Wraps the Win32 and ODBC calls that the jobs and tests need around the module. The path taken
 * from ODBCINI is a Unix path, so it passes through WindowsPath before a Win32 file call uses it.
 * A data source has to be written or copied into that file before an OdbcConnection can open it by
 * name. The three row readers of the connection share Fetch, which owns the statement handle, and
 * differ only in how they turn columns into text.
 */
#include "test_support.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

namespace test_support {

namespace {

// SQL_NO_DATA is not among the successes, and that is what ends the loop in Fetch after the last
// row.
bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// Wine maps drive Z: to the Unix root by default, so "/tmp/t/odbc.ini" becomes
// "Z:\tmp\t\odbc.ini".
std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}

// Runs the statement and hands each fetched row's column count and statement to `take`.
template <typename Take>
void Fetch(SQLHDBC dbc, const std::string& sql, Take take) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return;
    // A statement that fails hands on no rows, so callers see the same as for an empty result.
    if (Ok(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
        while (Ok(SQLFetch(st))) take(st, columns);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// ODBC counts columns from 1. The buffer holds 2047 bytes and the terminator, and longer text is
// cut there.
std::string ColumnText(SQLHSTMT st, SQLSMALLINT column, const char* nullText) {
    char value[2048] = {};
    SQLLEN length = 0;
    SQLGetData(st, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, value, sizeof value, &length);
    return length == SQL_NULL_DATA ? nullText : value;
}

}  // namespace

std::vector<std::string> FilesIn(const std::string& folder, const char* pattern) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    // Nothing matching the pattern gives an empty list, as does a folder that can't be searched.
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        files.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool WaitUntil(const std::function<bool()>& done, unsigned ms) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. `done` is asked at least once, even with `ms` of 0.
        if (GetTickCount() - start > ms) return false;
        Sleep(5);
    }
    return true;
}

void PressDialogKey(void* dialog, void* target, unsigned key) {
    HWND box = static_cast<HWND>(dialog);
    PostMessageA(static_cast<HWND>(target), WM_KEYDOWN, key, 1);
    // The low word is the repeat count of 1; the two top bits say that the key was down before and
    // is now being released.
    PostMessageA(static_cast<HWND>(target), WM_KEYUP, key, 0xC0000001);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A message the dialog manager has handled must not be translated and dispatched a second
        // time.
        if (IsDialogMessageA(box, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool WriteSqliteDataSource(const std::string& dsn, const std::string& databaseName) {
    char ini[MAX_PATH] = {};
    if (dsn.empty() || !GetEnvironmentVariableA("ODBCINI", ini, sizeof ini)) return false;
    const std::string path = ini;
    const std::string folder = path.substr(0, path.rfind('/'));
    CreateDirectoryA(WindowsPath(folder).c_str(), nullptr);
    DeleteFileA(WindowsPath(folder + "/" + databaseName).c_str());
    // CREATE_ALWAYS drops every section the file had, so sources added by CopyDataSource must come
    // after this call.
    HANDLE file = CreateFileA(WindowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Inside the file the database path keeps its Unix form; only the Win32 calls take the Z:
    // form.
    const std::string text = "[" + dsn + "]\nDriver=SQLite3\nDatabase=" + folder + "/" + databaseName + "\n";
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

bool CopyDataSource(const std::string& from, const std::string& dsn, const std::string& database) {
    char ini[MAX_PATH] = {};
    if (dsn.empty() || !GetEnvironmentVariableA("ODBCINI", ini, sizeof ini)) return false;
    const std::string path = WindowsPath(ini);
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) text.append(buffer, read);
    CloseHandle(file);
    // A section runs from its head at the start of a line to the next head.
    auto find = [&](const std::string& name, size_t& length) {
        const std::string head = "[" + name + "]";
        // A head at the very start of the file has no newline before it, so it is tested
        // separately.
        size_t at = text.compare(0, head.size(), head) == 0 ? 0 : text.find("\n" + head);
        if (at == std::string::npos) return at;
        if (text[at] == '\n') ++at;
        const size_t next = text.find("\n[", at);
        // The newline before the next head still belongs to this section. In "[a]\nx=1\n[b]\n"
        // section a starts at 0 and is 8 long.
        length = (next == std::string::npos ? text.size() : next + 1) - at;
        return at;
    };
    size_t length = 0;
    // Removes every section named `dsn`, duplicates too. This shifts offsets, so the source is
    // looked up afterwards. With `from` equal to `dsn` the source is gone by then, and the call
    // returns false with the file untouched.
    for (size_t earlier; (earlier = find(dsn, length)) != std::string::npos;) text.erase(earlier, length);
    const size_t source = find(from, length);
    if (source == std::string::npos) return false;
    // The 2 stands for the brackets of the old head. The rest keeps its leading newline, so the
    // search below finds a Database key even on the section's first line.
    std::string copy = "[" + dsn + "]" + text.substr(source + from.size() + 2, length - from.size() - 2);
    const size_t key = copy.find("\nDatabase=");
    if (!database.empty() && key != std::string::npos) {
        const size_t end = copy.find('\n', key + 1);
        copy.replace(key + 1, (end == std::string::npos ? copy.size() : end) - key - 1, "Database=" + database);
    }
    // Without this newline the new head would join the last line and no longer start a line of its
    // own.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += copy;
    if (text.back() != '\n') text += '\n';
    file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

OdbcConnection::OdbcConnection(const std::string& dsn) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version must be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // The handles are kept even when connecting fails, so the destructor can free them; IsOpen
    // tells the outcome.
    m_env = env;
    m_dbc = dbc;
    m_open = Ok(SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS));
}

OdbcConnection::~OdbcConnection() {
    // ODBC requires this order: disconnect, free the connection, then free the environment it came
    // from.
    if (m_open) SQLDisconnect(static_cast<SQLHDBC>(m_dbc));
    if (m_dbc) SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_dbc));
    if (m_env) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(m_env));
}

bool OdbcConnection::Exec(const std::string& sql) {
    if (!m_open) return false;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(m_dbc), &st))) return false;
    // In ODBC 3 an UPDATE or DELETE that touches no row answers SQL_NO_DATA, which gives false
    // here.
    const bool ok = Ok(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ok;
}

std::vector<OdbcConnection::Row> OdbcConnection::Select(const std::string& sql) {
    std::vector<Row> rows;
    if (!m_open) return rows;
    Fetch(static_cast<SQLHDBC>(m_dbc), sql, [&](SQLHSTMT st, SQLSMALLINT columns) {
        Row row;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            char name[128] = {};
            SQLColAttribute(st, static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name, sizeof name, nullptr, nullptr);
            // Columns of the same name share one entry, and the later one wins; SelectValues keeps
            // both by position.
            row[name] = ColumnText(st, c, "NULL");
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

std::vector<std::vector<std::string>> OdbcConnection::SelectValues(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (!m_open) return rows;
    Fetch(static_cast<SQLHDBC>(m_dbc), sql, [&](SQLHSTMT st, SQLSMALLINT columns) {
        std::vector<std::string> row;
        for (SQLSMALLINT c = 1; c <= columns; ++c) row.push_back(ColumnText(st, c, ""));
        rows.push_back(std::move(row));
    });
    return rows;
}

std::vector<std::vector<std::wstring>> OdbcConnection::SelectWide(const std::string& sql) {
    std::vector<std::vector<std::wstring>> rows;
    if (!m_open) return rows;
    Fetch(static_cast<SQLHDBC>(m_dbc), sql, [&](SQLHSTMT st, SQLSMALLINT columns) {
        std::vector<std::wstring> row;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            std::wstring text;
            wchar_t piece[256];
            SQLLEN length = 0;
            for (;;) {
                // Each call continues where the last one stopped. A piece holds 255 characters and
                // the terminator, so 600 characters arrive as 255, 255 and 90.
                const SQLRETURN result = SQLGetData(st, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, piece, sizeof piece, &length);
                if (!Ok(result) || length == SQL_NULL_DATA) break;
                text += piece;
                // Plain success marks the final piece; a cut one reports SQL_SUCCESS_WITH_INFO and
                // the loop goes on.
                if (result == SQL_SUCCESS) break;
            }
            row.push_back(text);
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

}  // namespace test_support
