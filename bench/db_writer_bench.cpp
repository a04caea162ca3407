// The database writer's throughput: records queued by the module and written by its worker through
// ODBC, into an SQLite file and, inside `tools/pg-cluster run` and `tools/mariadb-server run`, into a
// PostgreSQL and a MariaDB server; side by side in records per second, with the process's CPU time per
// record (what the module and the driver spend; the rest of the wall time is the database's round trips).
// Each database is written twice: the records queued in memory only (no keeping file), and queued while
// no writer runs, as the writer keeps them on disk then: each goes to the keeping file as it is queued
// and leaves it once its commit was answered. What keeping a waiting record costs a notice is the time
// of its enqueue, on the wall clock (most of it is the system's file work).
//
//   db_writer_bench.exe [RECORDS]      (default 10000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/database/db_row.h"
#include "bench_module.h"
#include "bench_support.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "margincall/db_client.h"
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
    CVantrel_DBClient client;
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
    for (const DATABASE& database : databases) {
        if (!runs(database)) {
            bench::Line("db_writer", std::string(database.name) + ": not run (outside " + database.tool + " run)", "-",
                        "-", "-");
            continue;
        }
        const std::string name = database.name;
        for (const bool kept : {false, true}) {
            const RUN run = WriteRecords(database.dsn, database.user ? Env(database.user).c_str() : "",
                                         database.password ? Env(database.password).c_str() : "", records,
                                         kept ? keepingFile : std::string());
            const std::string how = kept ? " kept on disk" : " in memory";
            printf("db_writer_bench %s%s records=%d wall_s=%.3f cpu_s=%.3f rows=%zu enqueue_s=%.3f kept_bytes=%zu\n",
                   database.name, how.c_str(), records, run.wall, run.cpu, run.rows, run.enqueue, run.keptBytes);
            bench::Line("db_writer", name + how + ": records per second over " + std::to_string(records),
                        bench::Format("%.0f", run.wall > 0 ? records / run.wall : 0), "-", "-");
            bench::Line("db_writer", name + how + ": CPU share of the wall time",
                        bench::Format("%.0f%%", run.wall > 0 ? 100 * run.cpu / run.wall : 0), "-", "-");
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
    }
    module.reset();
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace db_writer_bench
