// The database writer's throughput: records queued by the module and written by its worker through
// ODBC, into an SQLite file and, inside `tools/pg-cluster run` and `tools/mariadb-server run`, into a
// PostgreSQL and a MariaDB server; side by side in records per second, with the process's CPU time per
// record (what the module and the driver spend; the rest of the wall time is the database's round trips).
// Each database is written twice: the records queued in memory only (no keeping file), and queued while
// no writer runs, as the writer keeps them on disk then: each goes to the keeping file as it is queued
// and leaves it once its commit was answered. What keeping a waiting record costs a notice is the time
// of its enqueue, on the wall clock (most of it is the system's file work).
//
// The writer's drain, from its start to the last record written, is also given against its floor: the
// same records put in by one prepared INSERT a table in one transaction, through the same driver. The
// drain of kept records is held against the drain in memory, each over that floor; and a record's
// enqueue kept on disk against its enqueue in memory, with 10 and with 10,000 records waiting: keeping
// a record costs the same whatever the queue holds. Last, what flushing the records a pass kept costs,
// for 1, 100 and 13,333 of them.
//
//   db_writer_bench.exe [RECORDS]      (default 10000)
#include <windows.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/database/db_row.h"
#include "bench_module.h"
#include "bench_support.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "delivery/db_client.h"
#include "margincall/mc_dispatch.h"
#include "settings/vantrel_settings.h"
#include "test_support.h"

namespace db_writer_bench {

namespace {


double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    auto value = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return value(kernel) + value(user);
}

std::string Env(const char* name) {
    char value[MAX_PATH] = {};
    return GetEnvironmentVariableA(name, value, sizeof value) ? value : "";
}

const char kLog[] =
    " (TDate integer,TimeStamp timestamp,RecordType integer,ClientCode varchar(12),FirmID varchar(12),"
    "FuturesCode varchar(12),LimitKind varchar(4),MarginType varchar(4),Assets numeric(18,4),Margin numeric(18,4),"
    "InitMargin numeric(18,4),MinMargin numeric(18,4),CorrMargin numeric(18,4),VarMargin numeric(18,4),"
    "RCV1 numeric(18,4),RCV2 numeric(18,4),FutRateAssetOpen numeric(18,4),FutMrkAssets numeric(18,4),"
    "CbplUsed numeric(18,4),CbplUsedForPos numeric(18,4))";
const char kCalls[] =
    " (MCType integer,TDate integer,MCTime integer,MCLevel numeric(18,2),Equity numeric(18,2),Margin numeric(18,2),"
    "MinMargin numeric(18,2),LimitMargin numeric(18,2),TargetMargin numeric(18,2),DepoValue numeric(18,2),"
    "MoneyValue numeric(18,2),CCode varchar(12),FirmID varchar(12),SubjText varchar(256),EMails varchar(256),"
    "MCSubType integer,CorrMargin numeric(18,2),RCV1 numeric(18,2),RCV2 numeric(18,2),VarMargin numeric(18,4),"
    "FutMrkAssets numeric(18,4),CbplUsed numeric(18,4),CbplUsedForPos numeric(18,4),MsgText varchar(255),"
    "MsgText2 varchar(255),MsgText3 varchar(255),MsgText4 varchar(255),MsgText5 varchar(255))";

// One run over a fresh pair of tables: the wall seconds from the start to the last record written, the
// process's CPU seconds meanwhile, the rows stored, the wall seconds of the enqueues and the bytes left
// in the keeping file after the stop.
struct RUN {
    double wall = 0;
    double cpu = 0;
    size_t rows = 0;
    double enqueue = 0;
    size_t keptBytes = 0;
};

RUN WriteRecords(const char* dsn, const char* user, const char* password, int records, const std::string& keepingFile) {
    RUN run;
    {
        test_support::OdbcConnection db(dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
        if (!db.Exec(std::string("CREATE TABLE mcalls") + kCalls) ||
            !db.Exec(std::string("CREATE TABLE portfoliolog") + kLog)) {
            return run;
        }
    }
    CVantrel_DBClient client(MarginCallKindToDbType);
    client.SetPeriods(200, 600000);
    DeleteFileA(keepingFile.c_str());
    client.SetKeepingFile(keepingFile);
    test_support::DbRow row;
    row.firm = "MC0001";
    const double enqueueStart = bench::WallSeconds();
    for (int i = 0; i < records; ++i) {
        row.client = "C" + std::to_string(i);
        const int time = 100000 + i / 60 % 60 * 100 + i % 60;  // hhmmss
        if (i % 2) {
            client.EnqueuePortfolioLog(row, time);
        } else {
            client.EnqueueMarginCall(2, 1, "Уровень маржи ниже допустимого; пополните счёт", "Маржинальное требование",
                                     "risk@broker.example", row, time);
        }
    }
    // The records kept go to the disk once for them all, as the worker flushes them when they wake it.
    client.FlushKeptRecords();
    run.enqueue = bench::WallSeconds() - enqueueStart;
    const double wall = bench::WallSeconds();
    const double cpu = ProcessCpuSeconds();
    client.Start(dsn, user, password, "MCalls", "PortfolioLog");
    while (client.GetQueueSize() > 0 && bench::WallSeconds() - wall < 600) Sleep(5);
    run.wall = bench::WallSeconds() - wall;
    run.cpu = ProcessCpuSeconds() - cpu;
    client.Stop();
    if (!keepingFile.empty()) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (GetFileAttributesExA(keepingFile.c_str(), GetFileExInfoStandard, &data)) run.keptBytes = data.nFileSizeLow;
    }
    test_support::OdbcConnection db(dsn);
    for (const char* table : {"mcalls", "portfoliolog"}) {
        const auto rows = db.SelectValues(std::string("SELECT count(*) FROM ") + table);
        if (!rows.empty()) run.rows += static_cast<size_t>(atoi(rows[0][0].c_str()));
    }
    return run;
}

// The floor of a drain: the records of WriteRecords put in by one prepared INSERT a table, every column
// bound once, all in one transaction; wall seconds, 0 when the database could not be written.
double FloorSeconds(const char* dsn, const char* user, const char* password, int records) {
    {
        test_support::OdbcConnection db(dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
        if (!db.Exec(std::string("CREATE TABLE mcalls") + kCalls) ||
            !db.Exec(std::string("CREATE TABLE portfoliolog") + kLog)) {
            return 0;
        }
    }
    auto ok = [](SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; };
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    double seconds = 0;
    if (ok(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)user, SQL_NTS, (SQLCHAR*)password, SQL_NTS))) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        // Each table's columns: 'i' a whole number, 'n' a number, 't' a text, 's' a timestamp.
        struct COLUMN {
            const char* name;
            char type;
        };
        const std::vector<COLUMN> calls = {
            {"MCType", 'i'},   {"TDate", 'i'},     {"MCTime", 'i'},       {"MCLevel", 'n'},  {"Equity", 'n'},
            {"Margin", 'n'},   {"MinMargin", 'n'}, {"LimitMargin", 'n'},  {"TargetMargin", 'n'},
            {"DepoValue", 'n'}, {"MoneyValue", 'n'}, {"CCode", 't'},      {"FirmID", 't'},   {"SubjText", 't'},
            {"EMails", 't'},   {"MCSubType", 'i'}, {"CorrMargin", 'n'},   {"RCV1", 'n'},     {"RCV2", 'n'},
            {"VarMargin", 'n'}, {"FutMrkAssets", 'n'}, {"CbplUsed", 'n'}, {"CbplUsedForPos", 'n'},
            {"MsgText", 't'}};
        const std::vector<COLUMN> log = {
            {"TDate", 'i'},      {"TimeStamp", 's'},  {"RecordType", 'i'}, {"ClientCode", 't'}, {"FirmID", 't'},
            {"FuturesCode", 't'}, {"LimitKind", 't'}, {"MarginType", 't'}, {"Assets", 'n'},     {"Margin", 'n'},
            {"InitMargin", 'n'}, {"MinMargin", 'n'},  {"CorrMargin", 'n'}, {"VarMargin", 'n'},  {"RCV1", 'n'},
            {"RCV2", 'n'},       {"FutRateAssetOpen", 'n'}, {"FutMrkAssets", 'n'}, {"CbplUsed", 'n'},
            {"CbplUsedForPos", 'n'}};
        struct PREPARED {
            SQLHSTMT statement = SQL_NULL_HSTMT;
            std::vector<SQLINTEGER> integers;
            std::vector<double> numbers;
            std::vector<std::wstring> texts;
            std::vector<std::string> stamps;
            std::vector<SQLLEN> lengths;
            size_t client = 0;  // the client code's text
        } prepared[2];
        const wchar_t* const text = L"Уровень маржи ниже допустимого; пополните счёт";
        bool ready = true;
        for (int t = 0; t < 2; ++t) {
            const std::vector<COLUMN>& columns = t == 0 ? calls : log;
            PREPARED& p = prepared[t];
            std::string names, markers;
            for (const COLUMN& c : columns) {
                names += (names.empty() ? "" : ",") + std::string(c.name);
                markers += markers.empty() ? "?" : ",?";
            }
            const std::string sql = std::string("INSERT INTO ") + (t == 0 ? "mcalls" : "portfoliolog") + " (" + names +
                                    ") VALUES (" + markers + ")";
            const size_t n = columns.size();
            p.integers.assign(n, 1);
            p.numbers.assign(n, 1000.5);
            p.texts.assign(n, std::wstring());
            p.stamps.assign(n, "2026-01-05 10:00:00");
            p.lengths.assign(n, 0);
            ready = ready && ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &p.statement)) &&
                    ok(SQLPrepare(p.statement, (SQLCHAR*)sql.c_str(), SQL_NTS));
            for (size_t i = 0; ready && i < n; ++i) {
                const COLUMN& c = columns[i];
                SQLRETURN bound = SQL_ERROR;
                if (c.type == 'i') {
                    bound = SQLBindParameter(p.statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG,
                                             SQL_INTEGER, 0, 0, &p.integers[i], 0, nullptr);
                } else if (c.type == 'n') {
                    bound = SQLBindParameter(p.statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                             SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &p.numbers[i], 0, nullptr);
                } else if (c.type == 's') {
                    p.lengths[i] = static_cast<SQLLEN>(p.stamps[i].size());
                    bound = SQLBindParameter(p.statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                             SQL_TIMESTAMP, p.stamps[i].size(), 0, &p.stamps[i][0], 0, &p.lengths[i]);
                } else {
                    const bool code = strcmp(c.name, "CCode") == 0 || strcmp(c.name, "ClientCode") == 0;
                    if (code) p.client = i;
                    p.texts[i] = code ? std::wstring(12, L' ') : std::wstring(strcmp(c.name, "MsgText") == 0 ? text : L"F1");
                    p.lengths[i] = static_cast<SQLLEN>(p.texts[i].size() * sizeof(wchar_t));
                    bound = SQLBindParameter(p.statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                             SQL_WVARCHAR, code ? 12 : p.texts[i].size(), 0, &p.texts[i][0],
                                             static_cast<SQLLEN>((p.texts[i].size() + 1) * sizeof(wchar_t)), &p.lengths[i]);
                }
                ready = ok(bound);
            }
        }
        const double start = bench::WallSeconds();
        for (int i = 0; ready && i < records; ++i) {
            PREPARED& p = prepared[i % 2];
            const std::wstring code = L"C" + std::to_wstring(i);
            std::copy(code.begin(), code.end(), p.texts[p.client].begin());
            p.lengths[p.client] = static_cast<SQLLEN>(code.size() * sizeof(wchar_t));
            ready = ok(SQLExecute(p.statement));
        }
        ready = ready && ok(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
        if (ready) seconds = bench::WallSeconds() - start;
        for (PREPARED& p : prepared) {
            if (p.statement != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, p.statement);
        }
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return seconds;
}

// Queues a record as WriteRecords does, the `i`th.
void Enqueue(CVantrel_DBClient& client, test_support::DbRow& row, int i) {
    row.client = "C" + std::to_string(i);
    const int time = 100000 + i / 60 % 60 * 100 + i % 60;
    if (i % 2) {
        client.EnqueuePortfolioLog(row, time);
    } else {
        client.EnqueueMarginCall(2, 1, "Уровень маржи ниже допустимого; пополните счёт", "Маржинальное требование",
                                 "risk@broker.example", row, time);
    }
}

// The wall seconds of one enqueue with `waiting` records queued already, no writer running: in memory
// without a keeping file, else kept in it. Taken over `count` enqueues after the waiting ones.
double EnqueueSeconds(int waiting, bool kept, const std::string& keepingFile, int count) {
    CVantrel_DBClient client(MarginCallKindToDbType);
    DeleteFileA(keepingFile.c_str());
    if (kept) client.SetKeepingFile(keepingFile);
    test_support::DbRow row;
    row.firm = "MC0001";
    for (int i = 0; i < waiting; ++i) Enqueue(client, row, i);
    const double start = bench::WallSeconds();
    for (int i = 0; i < count; ++i) Enqueue(client, row, waiting + i);
    const double seconds = (bench::WallSeconds() - start) / count;
    client.Stop();
    DeleteFileA(keepingFile.c_str());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? atoi(argv[1]) : 10000;
    if (records <= 0) {
        fprintf(stderr, "usage: db_writer_bench [RECORDS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    auto module = std::make_unique<bench::BenchModule>();
    CVantrel_Settings settings;
    settings.SetDBTableName(0, "MCalls");
    settings.SetDBTableName(1, "PortfolioLog");

    // The SQLite data source replaces the file ODBCINI names; the servers', which their tools wrote
    // there, are put back after it.
    const std::string ini = "Z:" + Env("ODBCINI");
    std::string serverSource;
    {
        HANDLE file = CreateFileA(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        char buffer[4096];
        DWORD read = 0;
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) {
            serverSource.append(buffer, read);
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    if (!test_support::WriteSqliteDataSource("VantrelBenchLite", "db_writer_bench.db")) {
        fprintf(stderr, "db_writer_bench: ODBCINI is not set\n");
        return 2;
    }
    struct DATABASE {
        const char* name;
        const char* dsn;
        // The variables the server's tool sets: its folder, its user and password; null for SQLite.
        const char* folder;
        const char* user;
        const char* password;
        const char* tool;
    } databases[] = {{"SQLite", "VantrelBenchLite", nullptr, nullptr, nullptr, nullptr},
                     {"PostgreSQL", "VantrelPg", "PG_CLUSTER", "PG_USER", "PG_PASSWORD", "tools/pg-cluster"},
                     {"MariaDB", "VantrelMaria", "MARIADB_SERVER", "MARIADB_USER", "MARIADB_PASSWORD",
                      "tools/mariadb-server"}};
    auto runs = [&](const DATABASE& database) {
        return !database.folder || (!Env(database.folder).empty() &&
                                    serverSource.find(std::string("[") + database.dsn + "]") != std::string::npos);
    };
    for (const DATABASE& database : databases) {
        if (!database.folder || !runs(database)) continue;
        const size_t begin = serverSource.find(std::string("[") + database.dsn + "]");
        const size_t end = serverSource.find("\n[", begin);
        const std::string section =
            "\n" + serverSource.substr(begin, end == std::string::npos ? end : end - begin) + "\n";
        HANDLE file = CreateFileA(ini.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, section.data(), static_cast<DWORD>(section.size()), &written, nullptr);
        CloseHandle(file);
    }
    // The keeping file where the module keeps it, beside the journal, in the terminal's folder.
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string keepingFile = std::string(folder) + "db_writer_bench.dat";
    const int drainRuns = bench::SmallRun() ? 1 : 5;
    for (const DATABASE& database : databases) {
        if (!runs(database)) {
            bench::Line("db_writer", std::string(database.name) + ": not run (outside " + database.tool + " run)", "-",
                        "-", "-");
            continue;
        }
        const std::string name = database.name;
        const std::string user = database.user ? Env(database.user) : "";
        const std::string password = database.password ? Env(database.password) : "";
        std::vector<double> floors, drains[2];
        RUN first[2];
        // The runs of either kind by turns, so that what the machine does meanwhile falls on both.
        for (int r = 0; r < drainRuns; ++r) {
            floors.push_back(FloorSeconds(database.dsn, user.c_str(), password.c_str(), records));
            for (const bool kept : {false, true}) {
                const RUN run = WriteRecords(database.dsn, user.c_str(), password.c_str(), records,
                                             kept ? keepingFile : std::string());
                if (r == 0) first[kept] = run;
                drains[kept].push_back(run.wall);
                printf("db_writer_bench %s%s records=%d wall_s=%.3f cpu_s=%.3f rows=%zu enqueue_s=%.3f kept_bytes=%zu "
                       "floor_s=%.3f\n",
                       database.name, kept ? " kept on disk" : " in memory", records, run.wall, run.cpu, run.rows,
                       run.enqueue, run.keptBytes, floors.back());
            }
        }
        // Each kind's drains against the floor of their round, and the kept drains against those in memory
        // of theirs: the medians of the rounds' ratios.
        const double floor = bench::Summarize(floors).median;
        for (const bool kept : {false, true}) {
            const RUN& run = first[kept];
            const std::string how = kept ? " kept on disk" : " in memory";
            const double drain = bench::Summarize(drains[kept]).median;
            bench::Line("db_writer", name + how + ": records per second over " + std::to_string(records),
                        bench::Format("%.0f", drain > 0 ? records / drain : 0), "-", "-");
            bench::Line("db_writer", name + how + ": CPU share of the wall time",
                        bench::Format("%.0f%%", run.wall > 0 ? 100 * run.cpu / run.wall : 0), "-", "-");
            bench::Line("db_writer", name + how + ": the drain against its floor",
                        bench::Format("%.2fx", bench::PairRatios(drains[kept], floors).median), "-", "-");
            const double perNotice = run.enqueue / records * 1e6;
            bench::Line("db_writer", name + how + ": wall time of a record's enqueue",
                        bench::Format("%.1f us", perNotice), kept ? "< 1000 us" : "-",
                        kept ? (perNotice < 1000 ? "met" : "missed") : "-");
            bench::Counted("db_writer", name + how + ": rows stored of " + std::to_string(records),
                           static_cast<double>(run.rows), "all", run.rows == static_cast<size_t>(records));
            if (kept) {
                bench::Counted("db_writer", name + how + ": bytes left in the keeping file after the stop",
                               static_cast<double>(run.keptBytes), "0", run.keptBytes == 0);
            }
        }
        bench::Line("db_writer", name + ": the floor, one prepared INSERT a table in one transaction",
                    bench::Format("%.0f records/s", floor > 0 ? records / floor : 0), "-", "-");
        // Over the floor of their round both alike, so the floor divides out of the pair's ratio.
        bench::RatioAim("db_writer", name + ": the drain of kept records against the drain in memory",
                        bench::PairRatios(drains[1], drains[0]), 1.2, true);
    }

    // A record's enqueue with few and with many waiting, over runs of 500 enqueues.
    const int enqueues = bench::SmallRun() ? 20 : 500;
    for (const int waiting : {10, records}) {
        std::vector<double> times[2];
        // By turns, fifteen of each, so that what the machine does meanwhile falls on both alike.
        for (int r = 0; r < (bench::SmallRun() ? 1 : 15); ++r) {
            for (const bool kept : {false, true}) times[kept].push_back(EnqueueSeconds(waiting, kept, keepingFile, enqueues));
        }
        const std::string at = " with " + std::to_string(waiting) + " records waiting";
        bench::Line("db_writer", "a record's enqueue in memory" + at,
                    bench::Format("%.1f us", bench::Summarize(times[0]).median * 1e6), "-", "-");
        bench::Line("db_writer", "a record's enqueue kept on disk" + at,
                    bench::Format("%.1f us", bench::Summarize(times[1]).median * 1e6), "-", "-");
        bench::RatioAim("db_writer", "a record's enqueue kept on disk against in memory" + at,
                        bench::PairRatios(times[1], times[0]), 1.3, true);
    }

    // The flush of the records a pass kept, once for them all, against their enqueues.
    for (const int notices : {1, 100, 13333}) {
        std::vector<double> flushes, queued;
        for (int r = 0; r < bench::kRuns; ++r) {
            CVantrel_DBClient client(MarginCallKindToDbType);
            DeleteFileA(keepingFile.c_str());
            client.SetKeepingFile(keepingFile);
            test_support::DbRow row;
            row.firm = "MC0001";
            const double start = bench::WallSeconds();
            for (int i = 0; i < notices; ++i) Enqueue(client, row, i);
            const double flushStart = bench::WallSeconds();
            client.FlushKeptRecords();
            flushes.push_back(bench::WallSeconds() - flushStart);
            queued.push_back(flushStart - start);
            client.Stop();
            DeleteFileA(keepingFile.c_str());
        }
        const double flush = bench::Summarize(flushes).median, enqueue = bench::Summarize(queued).median;
        const std::string of = " of a pass's " + std::to_string(notices) + " kept notices";
        bench::Line("db_writer", "the flush" + of, bench::Format("%.2f ms", flush * 1e3), "-", "-");
        bench::Line("db_writer", "the flush against the enqueues" + of,
                    bench::Format("%.2fx", enqueue > 0 ? flush / enqueue : 0), "-", "-");
    }
    module.reset();
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace db_writer_bench
