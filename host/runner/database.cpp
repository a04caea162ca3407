// The database of the module's records: an SQLite file behind the data source the settings name, or
// the server the day runs inside.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

namespace {

std::string Env(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? value : "";
}

// Typed columns as a broker's administrator makes them; the key keeps the order the rows came in.
std::string ClosingLogSql(const std::string& table, const char* key) {
    return "CREATE TABLE " + table + " (Id " + key +
           ",TDate integer,TimeStamp timestamp,RecordType integer,ClientCode varchar(12),FirmID varchar(12),"
           "FuturesCode varchar(12),LimitKind varchar(4),MarginType varchar(4),Assets numeric(18,4),"
           "Margin numeric(18,4),InitMargin numeric(18,4),MinMargin numeric(18,4),CorrMargin numeric(18,4),"
           "VarMargin numeric(18,4),RCV1 numeric(18,4),RCV2 numeric(18,4),FutRateAssetOpen numeric(18,4),"
           "FutMrkAssets numeric(18,4),CbplUsed numeric(18,4),CbplUsedForPos numeric(18,4))";
}

std::string MarginCallSql(const std::string& table, const char* key) {
    return "CREATE TABLE " + table + " (Id " + key +
           ",MCType integer,TDate integer,MCTime integer,MCLevel numeric(18,2),Equity numeric(18,2),"
           "Margin numeric(18,2),MinMargin numeric(18,2),LimitMargin numeric(18,2),TargetMargin numeric(18,2),"
           "DepoValue numeric(18,2),MoneyValue numeric(18,2),CCode varchar(12),FirmID varchar(12),"
           "SubjText varchar(256),EMails varchar(256),MCSubType integer,CorrMargin numeric(18,2),"
           "RCV1 numeric(18,2),RCV2 numeric(18,2),VarMargin numeric(18,4),FutMrkAssets numeric(18,4),"
           "CbplUsed numeric(18,4),CbplUsedForPos numeric(18,4),MsgText varchar(255),MsgText2 varchar(255),"
           "MsgText3 varchar(255),MsgText4 varchar(255),MsgText5 varchar(255))";
}

}  // namespace

// The server the day runs inside, by the tool that started it; none for an SQLite file.
enum class Server { None, PostgreSQL, MariaDB };

Server DatabaseServer() {
    if (!Env("PG_CLUSTER").empty()) return Server::PostgreSQL;
    if (!Env("MARIADB_SERVER").empty()) return Server::MariaDB;
    return Server::None;
}

std::string DatabaseServerName() {
    switch (DatabaseServer()) {
        case Server::PostgreSQL: return "PostgreSQL";
        case Server::MariaDB: return "MariaDB";
        default: return std::string();
    }
}

bool PrepareDatabase(const std::string& dsn, const std::string& table, const std::string& marginCallTable,
                     const std::string& iniPath) {
    const Server server = DatabaseServer();
    if (server == Server::None) {
        if (!test_support::WriteSqliteDataSource(dsn, "vantrel.db")) return false;
        test_support::OdbcConnection db(dsn);
        return db.Exec(ClosingLogSql(table, "integer primary key")) &&
               db.Exec(MarginCallSql(marginCallTable, "integer primary key"));
    }
    const bool postgres = server == Server::PostgreSQL;
    // On the server the module signs in as the settings' user, with a password the run gives it.
    char login[64] = {};
    GetPrivateProfileStringA("Vantrel2", "DbLogin", "", login, sizeof login, iniPath.c_str());
    const std::string password = Env(postgres ? "PG_PASSWORD" : "MARIADB_PASSWORD");
    // The server's data source, which tools/pg-cluster wrote as "VantrelPg" and tools/mariadb-server as
    // "VantrelMaria", under the settings' name.
    if (!test_support::CopyDataSource(postgres ? "VantrelPg" : "VantrelMaria", dsn) || !login[0] || password.empty()) {
        return false;
    }
    WriteSettingsKey(iniPath, "Vantrel2", "DbPwd", password);
    test_support::OdbcConnection db(dsn);
    const std::string user = postgres ? std::string("\"") + login + "\"" : std::string("'") + login + "'@'127.0.0.1'";
    db.Exec("DROP TABLE IF EXISTS " + table);
    db.Exec("DROP TABLE IF EXISTS " + marginCallTable);
    if (Env(postgres ? "PG_USER" : "MARIADB_USER") != login) {
        db.Exec((postgres ? "CREATE ROLE " + user + " LOGIN PASSWORD '" : "CREATE USER " + user + " IDENTIFIED BY '") +
                password + "'");
    }
    const char* key = postgres ? "bigserial primary key" : "bigint auto_increment primary key";
    return db.Exec(ClosingLogSql(table, key)) && db.Exec(MarginCallSql(marginCallTable, key)) &&
           db.Exec("GRANT SELECT, INSERT ON " + table + " TO " + user) &&
           db.Exec("GRANT SELECT, INSERT ON " + marginCallTable + " TO " + user) &&
           (!postgres || db.Exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + user));
}

namespace {

// The drivers hand texts back as wide characters; the report takes the module's ANSI texts.
std::string WideToAnsi(const std::wstring& text) {
    const int ansi = WideCharToMultiByte(1251, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (ansi <= 0) return std::string();
    std::string result(static_cast<size_t>(ansi), '\0');
    WideCharToMultiByte(1251, 0, text.c_str(), -1, &result[0], ansi, nullptr, nullptr);
    result.resize(static_cast<size_t>(ansi) - 1);
    return result;
}

// The rows of the query, cells joined by " | "; waits up to five seconds for `expected` rows, as the
// module's database writer works on its own thread.
std::vector<std::string> SelectLines(const std::string& dsn, const std::string& sql, size_t expected) {
    std::vector<std::string> rows;
    test_support::OdbcConnection db(dsn);
    if (!db.IsOpen()) return rows;
    const auto read = [&] {
        std::vector<std::string> lines;
        for (const std::vector<std::wstring>& values : db.SelectWide(sql)) {
            std::string line;
            for (size_t column = 0; column < values.size(); ++column) {
                line += (column ? " | " : "") + WideToAnsi(values[column]);
            }
            lines.push_back(line);
        }
        return lines;
    };
    const DWORD start = GetTickCount();
    const auto inTime = [&] { return GetTickCount() - start < 5000; };
    rows = read();
    while (rows.size() < expected && inTime()) {
        Sleep(50);
        rows = read();
    }
    // The module's writer may still be writing the rest of what it was given: read again until a read
    // finds no more.
    while (expected && inTime()) {
        Sleep(300);
        std::vector<std::string> again = read();
        if (again.size() <= rows.size()) break;
        rows.swap(again);
    }
    return rows;
}

}  // namespace

std::vector<std::string> DatabaseRows(const std::string& dsn, const std::string& table, size_t expected) {
    return SelectLines(dsn,
                       "SELECT TDate, TimeStamp, ClientCode, FirmID, LimitKind, Assets, InitMargin, MinMargin FROM " +
                           table + " ORDER BY Id",
                       expected);
}

std::vector<std::string> MarginCallRows(const std::string& dsn, const std::string& table, size_t expected) {
    return SelectLines(dsn, "SELECT TDate, MCTime, MCType, CCode, FirmID, SubjText FROM " + table + " ORDER BY Id",
                       expected);
}

std::vector<std::string> MarginCallValueRows(const std::string& dsn, const std::string& table, size_t expected) {
    return SelectLines(dsn, "SELECT MCType, CCode, FirmID, Equity, Margin, MinMargin, CorrMargin FROM " + table + " ORDER BY Id",
                       expected);
}

}  // namespace runner
