// What the main job and the tests both need of the machine around the module: the files of a folder, the
// thread's window messages, and a database of their own behind an ODBC data source.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// The names of the folder's files that match the pattern, in the order the file system gives them.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern);

// Runs the window messages waiting on the calling thread.
void PumpMessages();

// Whether `done` became true within `ms` milliseconds, asked every few milliseconds: what a worker
// thread of the module does shows only when it has done it.
bool WaitUntil(const std::function<bool()>& done, unsigned ms = 10000);

// A key pressed on `target` and its messages run through the dialog manager, as a modal loop hands them
// on. The window handles are HWND.
void PressDialogKey(void* dialog, void* target, unsigned key);

// The data source `dsn` written into the ODBC file that ODBCINI names (a Linux path), with the SQLite
// database `databaseName` beside that file, removed first so that every run starts empty. False without
// ODBCINI or when the file cannot be written.
bool WriteSqliteDataSource(const std::string& dsn, const std::string& databaseName);

// The data source `from` of the ODBC file that ODBCINI names copied into it under the name `dsn`, on the
// database `database` of the same server when one is given. A source of that name already there (of an
// earlier run, perhaps of another server) is replaced. False without ODBCINI or `from`, or when the
// file cannot be written.
bool CopyDataSource(const std::string& from, const std::string& dsn, const std::string& database = "");

// A connection of our own to a data source, to make tables and read rows back.
class OdbcConnection {
public:
    using Row = std::map<std::string, std::string>;

    explicit OdbcConnection(const std::string& dsn);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    bool IsOpen() const { return m_open; }
    bool Exec(const std::string& sql);
    // Every row as column name to text; "NULL" for a NULL.
    std::vector<Row> Select(const std::string& sql);
    // Every row's texts in the order of the statement's columns; an empty text for a NULL.
    std::vector<std::vector<std::string>> SelectValues(const std::string& sql);
    // The same as wide characters, as the driver converts them: the same Unicode text whatever the
    // database's or the connection's encoding.
    std::vector<std::vector<std::wstring>> SelectWide(const std::string& sql);

private:
    void* m_env = nullptr;
    void* m_dbc = nullptr;
    bool m_open = false;
};

}  // namespace test_support
