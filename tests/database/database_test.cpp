// The database writer against an embedded database (SQLite) and two servers (PostgreSQL in a private
// cluster and a private MariaDB server, both started by the test's wrappers): tables made the ways
// administrators make them, texts of the
// module's code page read back as the same Unicode text, the server restarted and stopped under the
// writer, one table failing beside a sound one, the records kept over a stop and a stop with slow inserts,
// commits without an answer, and the writer's process ended while its records wait, are taken back from
// the keeping file or are kept while their commit is in hand.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/host/resources.h"
#include "host_test.h"
#include "delivery/db_client.h"
#include "margincall/mc_dispatch.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"
#include "db_row.h"
#include "test_support.h"

namespace {

using test_support::WaitUntil;
using TestDb = test_support::OdbcConnection;

std::string Env(const char* name) {
    char value[MAX_PATH] = {};
    return GetEnvironmentVariableA(name, value, sizeof value) ? value : "";
}

std::string DosPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// The SQLite data sources beside the file ODBCINI names, the second on the same file with a short
// wait for a locked database; the wrapper wrote the server's "VantrelPg".
bool WriteSqliteSource() {
    const std::string ini = Env("ODBCINI");
    if (ini.empty()) return false;
    const std::string folder = ini.substr(0, ini.rfind('/'));
    std::string text = ReadFileBytes(DosPath(ini));
    const struct {
        const char* name;
        const char* file;
        const char* more;
    } sources[] = {{"VantrelLite", "lite.db", ""},
                   {"VantrelLiteShortWait", "lite.db", "Timeout=200\n"},
                   {"VantrelLiteAway", "lite-away.db", ""}};
    for (const auto& source : sources) {
        if (text.find(std::string("[") + source.name + "]") != std::string::npos) continue;
        text += std::string("\n[") + source.name + "]\nDriver=SQLite3\nDatabase=" + folder + "/" + source.file + "\n" +
                source.more;
        WriteFileBytes(DosPath(ini), text);
    }
    for (const char* file : {"lite.db", "lite-away.db"}) {
        SetFileAttributesA(DosPath(folder + "/" + file).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(DosPath(folder + "/" + file).c_str());
    }
    return true;
}

// The SQLite database file of "VantrelLite" and its neighbour of "VantrelLiteAway", as the test sees them.
std::string SqliteFile(const char* name = "lite.db") {
    const std::string ini = Env("ODBCINI");
    return DosPath(ini.substr(0, ini.rfind('/')) + "/" + name);
}

enum class Kind { SQLite, PostgreSQL, MariaDB };

struct BACKEND {
    const char* name;
    Kind kind;
    const char* dsn;
    // The tool that started the server and the variable naming the server's folder, for ServerCommand.
    const char* toolVariable;
    const char* folderVariable;
    // A function `cut_subject` for a trigger that cuts the subject to five characters and warns with
    // 01004, as a server that is not strict does; null where no warning of a trigger reaches the writer.
    const char* cutsWithWarning;
    bool server() const { return kind != Kind::SQLite; }
};
const BACKEND kBackends[] = {
    {"SQLite", Kind::SQLite, "VantrelLite", nullptr, nullptr, nullptr},
    {"PostgreSQL", Kind::PostgreSQL, "VantrelPg", "VANTREL_PG_CLUSTER_TOOL", "PG_CLUSTER",
     "CREATE FUNCTION cut_subject() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
     "NEW.subjtext := left(NEW.subjtext, 5); "
     "RAISE WARNING USING ERRCODE = '01004', MESSAGE = 'value too long for type character varying, cut'; "
     "RETURN NEW; END $$"},
    // Its driver passes no warning of the server on: a value cut by a server that is not strict is not
    // seen, which is why the server here is strict.
    {"MariaDB", Kind::MariaDB, "VantrelMaria", "VANTREL_MARIADB_SERVER_TOOL", "MARIADB_SERVER", nullptr}};

// The server's tool run for one of its commands, as the test's own Unix process; its end is seen by
// the file it writes last.
bool ServerCommand(const BACKEND& backend, const std::string& command) {
    static int count = 0;
    if (!backend.server()) return false;
    const std::string cluster = Env(backend.folderVariable);
    const std::string tool = Env(backend.toolVariable);
    if (cluster.empty() || tool.empty()) return false;
    const std::string done = cluster + "/done-" + std::to_string(++count);
    std::string line = "/bin/sh -c \"'" + tool + "' " + command + " '" + cluster + "' >'" + done +
                       ".log' 2>&1; echo $? >'" + done + "'\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    // The handles are left alone: for a Unix program Wine answers with no process handle and a thread
    // handle that may be closed already, whose number another object may have taken since. Closing it
    // would close that object's handle: a lock's event, contended by the writer's worker meanwhile,
    // and the lock throws "Invalid argument".
    const std::string result = DosPath(done);
    if (!WaitUntil([&] { return ReadFileBytes(result).find('\n') != std::string::npos; }, 90000)) return false;
    return ReadFileBytes(result) == "0\n";
}


// How an administrator makes the tables: names unquoted (a server keeps them lower-case), quoted in
// the module's mixed case, or upper-case; typed columns with integer dates and times.
enum class Spelling { Lower, Mixed, Upper };

std::string Name(const std::string& name, Spelling spelling) {
    if (spelling == Spelling::Mixed) return "\"" + name + "\"";
    std::string text = name;
    for (char& c : text) c = static_cast<char>(spelling == Spelling::Upper ? toupper(c) : tolower(c));
    return text;
}

// The column that numbers the rows in the order they go in, as each database makes one.
std::string IdColumn(Kind kind) {
    switch (kind) {
    case Kind::PostgreSQL: return "Id bigserial primary key,";
    case Kind::MariaDB: return "Id bigint auto_increment primary key,";
    default: return "Id integer primary key,";
    }
}

// With `id`, the tables number their rows first (IdColumn).
std::string MCallsSql(Spelling s, const char* table = "MCalls", const std::string& id = "") {
    std::string sql = "CREATE TABLE " + Name(table, s) + " (" + id;
    const char* columns[][2] = {
        {"MCType", "integer"},         {"TDate", "integer"},          {"MCTime", "integer"},
        {"MCLevel", "numeric(18,2)"},  {"Equity", "numeric(18,2)"},   {"Margin", "numeric(18,2)"},
        {"MinMargin", "numeric(18,2)"}, {"LimitMargin", "numeric(18,2)"}, {"TargetMargin", "numeric(18,2)"},
        {"DepoValue", "numeric(18,2)"}, {"MoneyValue", "numeric(18,2)"}, {"CCode", "varchar(12)"},
        {"FirmID", "varchar(12)"},     {"SubjText", "varchar(256)"},  {"EMails", "varchar(256)"},
        {"MCSubType", "integer"},      {"CorrMargin", "numeric(18,2)"}, {"RCV1", "numeric(18,2)"},
        {"RCV2", "numeric(18,2)"},     {"VarMargin", "numeric(18,4)"}, {"FutMrkAssets", "numeric(18,4)"},
        {"CbplUsed", "numeric(18,4)"}, {"CbplUsedForPos", "numeric(18,4)"}, {"MsgText", "varchar(255)"},
        {"MsgText2", "varchar(255)"},  {"MsgText3", "varchar(255)"},  {"MsgText4", "varchar(255)"},
        {"MsgText5", "varchar(255)"}};
    bool first = true;
    for (const auto& column : columns) {
        sql += (first ? "" : ",") + Name(column[0], s) + " " + column[1];
        first = false;
    }
    return sql + ")";
}

std::string LogSql(Spelling s, const std::string& id = "") {
    std::string sql = "CREATE TABLE " + Name("PortfolioLog", s) + " (" + id;
    const char* columns[][2] = {
        {"TDate", "integer"},           {"TimeStamp", "timestamp"},       {"RecordType", "integer"},
        {"ClientCode", "varchar(12)"},  {"FirmID", "varchar(12)"},        {"FuturesCode", "varchar(12)"},
        {"LimitKind", "varchar(4)"},    {"MarginType", "varchar(4)"},     {"Assets", "numeric(18,4)"},
        {"Margin", "numeric(18,4)"},    {"InitMargin", "numeric(18,4)"},  {"MinMargin", "numeric(18,4)"},
        {"CorrMargin", "numeric(18,4)"}, {"VarMargin", "numeric(18,4)"},  {"RCV1", "numeric(18,4)"},
        {"RCV2", "numeric(18,4)"},      {"FutRateAssetOpen", "numeric(18,4)"}, {"FutMrkAssets", "numeric(18,4)"},
        {"CbplUsed", "numeric(18,4)"},  {"CbplUsedForPos", "numeric(18,4)"}};
    bool first = true;
    for (const auto& column : columns) {
        sql += (first ? "" : ",") + Name(column[0], s) + " " + column[1];
        first = false;
    }
    return sql + ")";
}

using Row = test_support::DbRow;

// The module's texts are in its code page (1251); the database must give back the same Unicode text.
std::wstring Wide(const std::string& ansi) {
    const int count = MultiByteToWideChar(1251, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count > 0 ? count : 1), L'\0');
    if (count > 0) MultiByteToWideChar(1251, 0, ansi.c_str(), -1, &wide[0], count);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// The module's text as UTF-8 bytes in upper-case hex, as a server holding it right gives it back.
std::string Utf8Hex(const std::string& ansi) {
    const std::wstring wide = Wide(ansi);
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(count > 0 ? count : 0), '\0');
    if (count > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &utf8[0], count, nullptr, nullptr);
    std::string hex;
    char digits[3];
    for (unsigned char c : utf8) {
        snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex;
}

// The variable that makes this program the writer's process of a test that ends it (WriterProcess):
// "moment|data source|keeping file|ready file".
constexpr char kWriterProcessVariable[] = "VANTREL_WRITER_PROCESS";

const char kSubject[] = "Требование о внесении средств: клиент «Иванов»";
const char kBody[] = "Уважаемый клиент! Уровень маржи ниже допустимого; пополните счёт. 'Кавычки' и №5";

class DatabaseTest : public HostTest, public testing::WithParamInterface<BACKEND> {
protected:
    void PrepareTest() override {
        ASSERT_TRUE(WriteSqliteSource()) << "ODBCINI is not set";
        if (GetParam().server()) {
            ASSERT_FALSE(Env(GetParam().folderVariable).empty()) << "the test runs inside its server's tool";
            TestDb db(GetParam().dsn);
            ASSERT_TRUE(db.IsOpen());
            for (const char* table : {"mcalls", "\"MCalls\"", "MCALLS", "portfoliolog", "\"PortfolioLog\"", "PORTFOLIOLOG"}) {
                db.Exec(std::string("DROP TABLE IF EXISTS ") + table);
            }
            if (GetParam().cutsWithWarning) db.Exec("DROP FUNCTION IF EXISTS cut_subject");
            // The user without the right to insert, made by a case of its own.
            db.Exec(GetParam().kind == Kind::MariaDB ? "DROP USER IF EXISTS 'clerk'@'127.0.0.1'" : "DROP ROLE IF EXISTS clerk");
        }
        settings = std::make_unique<CVantrel_Settings>();
        settings->SetDBTableName(0, "MCalls");
        settings->SetDBTableName(1, "PortfolioLog");
        client = std::make_unique<CVantrel_DBClient>(MarginCallKindToDbType);
        client->SetPeriods(200, 10000);
        client->SetKeepingFile(folder.Path() + "\\VantrelDB.dat");
    }
    void FinishTest() override {
        client.reset();
        settings.reset();
    }
    void Make(const std::string& sql) {
        TestDb db(GetParam().dsn);
        ASSERT_TRUE(db.IsOpen());
        ASSERT_TRUE(db.Exec(sql)) << sql;
    }
    void StartWriter() { client->Start(GetParam().dsn, "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog"); }
    // The rows' columns as wide texts, in the order the statement names them.
    std::vector<std::vector<std::wstring>> Read(const std::string& table, const std::string& columns) {
        return TestDb(GetParam().dsn).SelectWide("SELECT " + columns + " FROM " + table);
    }
    // The column's bytes as the server holds them, in upper-case hex: what a reader of any encoding
    // gets is made from these.
    std::string StoredHex(const std::string& column) const {
        return GetParam().kind == Kind::PostgreSQL ? "upper(encode(convert_to(" + column + ", 'UTF8'), 'hex'))"
                                                   : "hex(" + column + ")";
    }
    // The records of the keeping file, each line read as one but the writer's notes of its commits.
    std::vector<KEPT_RECORD> KeptRecords() {
        const std::string file = ReadFileBytes(client->GetKeepingFile());
        std::vector<KEPT_RECORD> kept;
        for (size_t begin = 0, end; (end = file.find('\n', begin)) != std::string::npos; begin = end + 1) {
            KEPT_RECORD record;
            KEPT_NOTE note;
            if (ParseKeptNote(file.substr(begin, end - begin), note)) continue;
            EXPECT_TRUE(ParseKeptRecord(file.substr(begin, end - begin), record)) << file;
            kept.push_back(record);
        }
        return kept;
    }
    size_t Count(const std::string& table) {
        const auto rows = Read(table, "count(*)");
        return rows.empty() ? 0 : static_cast<size_t>(std::stoul(rows[0][0]));
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const HostMessageLine& line : sim.MessageWindowCopy()) texts.push_back(line.text);
        return texts;
    }
    size_t CountMessages(const std::string& part) {
        size_t count = 0;
        for (const std::string& text : Messages()) count += text.find(part) != std::string::npos;
        return count;
    }

    // Runs this program as the writer's process of the moment (the test WriterProcess) and ends it as
    // the system ends a process that dies once it is ready; false, with its output, when it was not ready.
    bool EndWriterProcess(const std::string& moment) {
        const std::string ready = folder.File("ready"), output = folder.File("writer-process.txt");
        DeleteFileA(ready.c_str());
        char program[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, program, sizeof program);
        std::string line = std::string("\"") + program + "\" --gtest_filter=WriterProcess.*";
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        HANDLE log = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = log;
        PROCESS_INFORMATION process = {};
        SetEnvironmentVariableA(kWriterProcessVariable, (moment + "|" + GetParam().dsn + "|" + client->GetKeepingFile() +
                                                         "|" + ready).c_str());
        const bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                            &process);
        SetEnvironmentVariableA(kWriterProcessVariable, nullptr);
        CloseHandle(log);
        if (!started) return false;
        const bool isReady = WaitUntil([&] {
            return GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES ||
                   WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        }, 60000) && GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES;
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (!isReady) ADD_FAILURE() << ReadFileBytes(output);
        return isReady;
    }

    TempFolder folder;
    std::unique_ptr<CVantrel_Settings> settings;
    std::unique_ptr<CVantrel_DBClient> client;
    Row row;
};

std::string BackendName(const testing::TestParamInfo<BACKEND>& info) { return info.param.name; }

// Lower-case, quoted mixed-case and upper-case tables all take every column they have, and the
// Cyrillic subject and text read back as written.
TEST_P(DatabaseTest, TablesAsAdministratorsMakeThemTakeEveryColumn) {
    const struct {
        Spelling spelling;
        const char* mcalls;
        const char* log;
    } cases[] = {{Spelling::Lower, "mcalls", "portfoliolog"},
                 {Spelling::Mixed, "\"MCalls\"", "\"PortfolioLog\""},
                 {Spelling::Upper, "MCALLS", "PORTFOLIOLOG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mcalls);
        Make(MCallsSql(c.spelling));
        Make(LogSql(c.spelling));
        StartWriter();
        ASSERT_TRUE(client->EnqueueMarginCall(2, 1, kBody, kSubject, "a@b.c", row, 93005));
        ASSERT_TRUE(client->EnqueueMarginCall(0, 2, "Short", "Тема", "", row, 93006));
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, 90507));
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        auto columns = [&](std::initializer_list<const char*> names) {
            std::string list;
            for (const char* name : names) list += (list.empty() ? "" : ", ") + Name(name, c.spelling);
            return list;
        };
        const auto notices = Read(c.mcalls, columns({"SubjText", "MsgText", "MCSubType", "RCV1", "CbplUsedForPos"}));
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_TRUE(notices[0][0] == Wide(kSubject));
        EXPECT_TRUE(notices[0][1] == Wide(kBody));
        EXPECT_EQ(notices[0][2], L"1");
        EXPECT_EQ(std::stod(notices[0][3]), 11.5);
        EXPECT_EQ(std::stod(notices[0][4]), 25);
        EXPECT_TRUE(notices[1][0] == Wide("Тема"));
        const auto log = Read(c.log, columns({"ClientCode", "InitMargin", "FutRateAssetOpen"}));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0][0], L"C1");
        EXPECT_EQ(std::stod(log[0][1]), 300.25);
        EXPECT_EQ(std::stod(log[0][2]), 19);
        client->Stop();
        TestDb db(GetParam().dsn);
        db.Exec(std::string("DROP TABLE ") + c.mcalls);
        db.Exec(std::string("DROP TABLE ") + c.log);
    }
}

// The server restarted (fast and immediate) and stopped for longer than the reconnect period while
// records are written: every record lands once, none twice. SQLite has no server: its connection is
// broken under the writer instead.
TEST_P(DatabaseTest, RestartsWhileWritingLoseNothingAndWriteNothingTwice) {
    Make(MCallsSql(Spelling::Lower));
    Make(LogSql(Spelling::Lower));
    StartWriter();
    int sent = 0;
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i, ++sent) {
            row.client = "C" + std::to_string(sent);
            const int time = 100000 + sent / 60 * 100 + sent % 60;  // hhmmss
            ASSERT_TRUE(client->EnqueueMarginCall(0, 0, (std::string(kBody) + " " + std::to_string(sent)).c_str(),
                                                  kSubject, "", row, time));
            ASSERT_TRUE(client->EnqueuePortfolioLog(row, time));
        }
    };
    const char* outages[] = {"restart-fast", "restart-immediate", "halt"};
    for (const char* outage : outages) {
        SCOPED_TRACE(outage);
        send(40);
        if (GetParam().server()) {
            ASSERT_TRUE(ServerCommand(GetParam(), outage));
            send(40);
            if (std::string(outage) == "halt") {
                // Longer than the reconnect period: the writer fails to connect and tries again.
                Sleep(800);
                send(10);
                ASSERT_TRUE(ServerCommand(GetParam(), "resume"));
            }
        } else {
            client->BreakConnectionForTest();
            send(40);
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000)) << testing::PrintToString(Messages());
    client->Stop();
    const auto notices = Read("mcalls", "CCode, MsgText, SubjText");
    const auto log = Read("portfoliolog", "ClientCode");
    EXPECT_EQ(notices.size(), static_cast<size_t>(sent));
    EXPECT_EQ(log.size(), static_cast<size_t>(sent)) << testing::PrintToString(Messages());
    std::set<std::wstring> codes;
    for (const auto& notice : notices) {
        EXPECT_TRUE(codes.insert(notice[0]).second) << "twice";
        const std::string n(notice[0].begin() + 1, notice[0].end());
        EXPECT_TRUE(notice[1] == Wide(std::string(kBody) + " " + n));
        EXPECT_TRUE(notice[2] == Wide(kSubject));
    }
    std::set<std::wstring> logged;
    for (const auto& line : log) EXPECT_TRUE(logged.insert(line[0]).second) << "twice";
    EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES) << "records set aside";
}

// A missing table holds back only its own records; it is named once with the database's text, and its
// records go out once it is made.
TEST_P(DatabaseTest, OneTableFailingDoesNotHoldBackTheOther) {
    Make(LogSql(Spelling::Lower));
    StartWriter();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "", row, i));
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, i));
    }
    // The written records leave the queue once their commit has answered, a moment after a reader sees them.
    ASSERT_TRUE(WaitUntil([&] { return Count("portfoliolog") == 5 && client->GetQueueSize() == 5; }))
        << Count("portfoliolog") << " rows, " << client->GetQueueSize() << " queued, " << testing::PrintToString(Messages());
    Sleep(700);  // a few reconnect periods: the failure is not shown again
    char waits[512];
    snprintf(waits, sizeof waits, LoadResString(IDS_DB_TABLE_WAITS).c_str(), "MCalls");
    const size_t named = CountMessages(waits);
    const size_t failed = CountMessages(LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20));
    EXPECT_EQ(failed, 1u) << testing::PrintToString(Messages());
    if (GetParam().server()) {
        EXPECT_EQ(named, 1u) << testing::PrintToString(Messages());
        EXPECT_EQ(CountMessages(GetParam().kind == Kind::PostgreSQL ? "42P01" : "42S02"), 1u);
    }
    Make(MCallsSql(Spelling::Upper));
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    EXPECT_EQ(Count(Name("MCalls", Spelling::Upper)), 5u);
}

// Records still queued at a stop are kept beside the journal and go out first at the next start; a
// record the server refuses for its own data is kept with the server's reason, never dropped.
TEST_P(DatabaseTest, RecordsNotWrittenAreKeptAndWrittenAtTheNextStart) {
    Make(LogSql(Spelling::Lower));
    StartWriter();
    for (int i = 0; i < 3; ++i) {
        row.client = "K" + std::to_string(i);
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "", row, i));
    }
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20)) > 0; }));
    client->Stop();
    char kept[768];
    snprintf(kept, sizeof kept, LoadResString(IDS_DB_RECORDS_KEPT).c_str(), 3ULL, client->GetKeepingFile().c_str());
    EXPECT_EQ(Messages().back(), kept);
    EXPECT_EQ(client->GetQueueSize(), 0u);

    // The next start: the table is there now, and a new record waits already.
    Make(MCallsSql(Spelling::Lower));
    row.client = "NEW";
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, "new", "s", "", row, 9));
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    const auto rows = Read("mcalls", "CCode, MsgText");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], L"K0");
    EXPECT_EQ(rows[2][0], L"K2");
    EXPECT_EQ(rows[3][0], L"NEW");
    EXPECT_TRUE(rows[1][1] == Wide(kBody));
    client->Stop();
    EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES);

    if (!GetParam().server()) GTEST_SKIP() << "SQLite takes any value into any column";
    TestDb db(GetParam().dsn);
    ASSERT_TRUE(db.Exec(GetParam().kind == Kind::PostgreSQL ? "ALTER TABLE mcalls ALTER COLUMN margin TYPE numeric(15,2)"
                                                            : "ALTER TABLE mcalls MODIFY margin numeric(15,2)"));
    row.client = "BIG";
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, "big", "s", "", row, 10));  // margin 28 fits
    struct BigRow : Row {
        double GetValue(int p) const override { return p == 28 ? 5e13 : p; }
    } big;
    big.client = "HUGE";
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, "huge", "s", "", big, 11));
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    EXPECT_EQ(Read("mcalls", "CCode").size(), 5u);
    const std::string file = ReadFileBytes(client->GetKeepingFile());
    KEPT_RECORD record;
    ASSERT_TRUE(ParseKeptRecord(file.substr(0, file.find('\n')), record)) << file;
    EXPECT_EQ(record.sqlState, "22003");
    EXPECT_NE(record.reason.find(GetParam().kind == Kind::PostgreSQL ? "numeric" : "margin"), std::string::npos)
        << record.reason;
    EXPECT_STREQ(record.item.ClientCode, "HUGE");
    // A refused record is tried again at the next start; refused again, it goes back with its reason,
    // once.
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    EXPECT_EQ(ReadFileBytes(client->GetKeepingFile()), file);
    EXPECT_EQ(Read("mcalls", "CCode").size(), 5u);
}

// Tables made wrong the ways administrators make them wrong, on every database that can be made so. A
// fault of the table (a missing column or table, no right to insert) holds its records back in the
// queue; a refusal of every record for its values (a NOT NULL column without a default, a number
// column where the module writes text) keeps them in the keeping file with the server's reason.
// Either is said once, naming the table, while the other table goes on; once the table is mended, the
// records land at the next start, once each and ahead of the records queued since. Message-text columns
// too narrow for the notice take it cut, and the cut is said once.
TEST_P(DatabaseTest, WrongTablesAreSaidOnceAndTheirRecordsLandOnceAfterTheFix) {
    const Kind kind = GetParam().kind;
    // The statements of one database, "; " between them; null where it cannot be made wrong so.
    struct PER_DATABASE {
        const char* sqlite;
        const char* postgres;
        const char* mariadb;
        const char* Of(Kind k) const { return k == Kind::SQLite ? sqlite : k == Kind::PostgreSQL ? postgres : mariadb; }
    };
    const char* clerkUser = kind == Kind::MariaDB ? "'clerk'@'127.0.0.1'" : "clerk";
    const std::string grantInsert = std::string("GRANT INSERT ON mcalls TO ") + clerkUser;
    const std::string makeClerk =
        std::string(kind == Kind::MariaDB ? "CREATE USER 'clerk'@'127.0.0.1' IDENTIFIED BY 'Clerk-test-1'"
                                          : "CREATE ROLE clerk LOGIN PASSWORD 'Clerk-test-1'") +
        "; GRANT SELECT ON mcalls TO " + clerkUser + "; GRANT SELECT, INSERT ON portfoliolog TO " + clerkUser;
    const struct {
        const char* what;
        PER_DATABASE spoil;
        PER_DATABASE mend;
        // The SQL state the server answers with: a record's own fault (classes 22, 23) keeps the records
        // with it, any other holds them back.
        PER_DATABASE state;
        bool clerk;
    } cases[] = {
        {"a missing column",
         {"ALTER TABLE mcalls DROP COLUMN emails", "ALTER TABLE mcalls DROP COLUMN emails", "ALTER TABLE mcalls DROP COLUMN emails"},
         {"ALTER TABLE mcalls ADD COLUMN emails varchar(256)", "ALTER TABLE mcalls ADD COLUMN emails varchar(256)",
          "ALTER TABLE mcalls ADD COLUMN emails varchar(256)"},
         {"HY000", "42703", "42S22"}, false},
        {"a missing table", {"DROP TABLE mcalls", "DROP TABLE mcalls", "DROP TABLE mcalls"}, {"", "", ""},
         {"HY000", "42P01", "42S02"}, false},
        {"no right to insert", {nullptr, makeClerk.c_str(), makeClerk.c_str()},
         {nullptr, grantInsert.c_str(), grantInsert.c_str()}, {nullptr, "42501", "42000"}, true},
        {"NOT NULL without a default",
         {nullptr, "ALTER TABLE mcalls ADD COLUMN approved integer NOT NULL", "ALTER TABLE mcalls ADD COLUMN approved integer NOT NULL"},
         {nullptr, "ALTER TABLE mcalls DROP COLUMN approved", "ALTER TABLE mcalls DROP COLUMN approved"},
         {nullptr, "23502", "HY000"}, false},
        {"a number column for a text",
         {nullptr, "ALTER TABLE mcalls ALTER COLUMN emails TYPE numeric USING NULL", "ALTER TABLE mcalls MODIFY emails numeric"},
         {nullptr, "ALTER TABLE mcalls ALTER COLUMN emails TYPE varchar(256)", "ALTER TABLE mcalls MODIFY emails varchar(256)"},
         {nullptr, "22P02", "22007"}, false},
    };
    char refused[1024];
    snprintf(refused, sizeof refused, LoadResString(IDS_DB_RECORDS_REFUSED).c_str(), "MCalls",
             client->GetKeepingFile().c_str());
    char waits[512];
    snprintf(waits, sizeof waits, LoadResString(IDS_DB_TABLE_WAITS).c_str(), "MCalls");
    const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
    auto run = [&](const char* statements) {
        for (std::string rest = statements; !rest.empty();) {
            const size_t end = rest.find("; ");
            Make(rest.substr(0, end));
            rest = end == std::string::npos ? "" : rest.substr(end + 2);
        }
    };
    for (const auto& c : cases) {
        if (!c.spoil.Of(kind)) continue;
        SCOPED_TRACE(c.what);
        const std::string state = c.state.Of(kind);
        const bool kept = CVantrel_DBConnection::IsDataFaultState(state.c_str());
        const char* user = c.clerk ? "clerk" : "vantrel";
        const char* password = c.clerk ? "Clerk-test-1" : "Vantrel-test-1";
        Make(MCallsSql(Spelling::Lower));
        Make(LogSql(Spelling::Lower));
        run(c.spoil.Of(kind));
        const size_t failedBefore = CountMessages(failed), refusedBefore = CountMessages(refused),
                     waitsBefore = CountMessages(waits), stateBefore = CountMessages(state);
        client->Start(GetParam().dsn, user, password, "MCalls", "PortfolioLog");
        for (int i = 0; i < 50; ++i) {
            row.client = "C" + std::to_string(i);
            ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "x", row, 100000 + i));
        }
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000));
        if (kept) {
            ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        } else {
            ASSERT_TRUE(WaitUntil([&] { return Count("portfoliolog") == 1 && CountMessages(waits) > waitsBefore; }))
                << testing::PrintToString(Messages());
            Sleep(700);  // a few reconnect periods: the failure is not said again
            EXPECT_EQ(client->GetQueueSize(), 50u);
        }
        client->Stop();
        EXPECT_EQ(CountMessages(failed) - failedBefore, 1u) << testing::PrintToString(Messages());
        EXPECT_EQ(CountMessages(state) - stateBefore, 1u) << testing::PrintToString(Messages());
        EXPECT_EQ(CountMessages(kept ? refused : waits) - (kept ? refusedBefore : waitsBefore), 1u)
            << testing::PrintToString(Messages());
        EXPECT_EQ(Count("portfoliolog"), 1u) << "the other table goes on";
        const std::vector<KEPT_RECORD> records = KeptRecords();
        EXPECT_EQ(records.size(), 50u);
        for (const KEPT_RECORD& record : records) {
            // Records held back were only waiting: they carry no reason.
            EXPECT_EQ(record.sqlState, kept ? state : "");
            EXPECT_EQ(record.reason.empty(), !kept);
        }

        if (c.mend.Of(kind)[0]) {
            run(c.mend.Of(kind));
        } else {
            Make(MCallsSql(Spelling::Lower));
        }
        row.client = "NEW";
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "x", row, 110000));
        client->Start(GetParam().dsn, user, password, "MCalls", "PortfolioLog");
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        client->Stop();
        const auto rows = Read("mcalls", "CCode");
        ASSERT_EQ(rows.size(), 51u);
        for (int i = 0; i < 50; ++i) EXPECT_EQ(rows[i][0], L"C" + std::to_wstring(i));
        EXPECT_EQ(rows[50][0], L"NEW");
        EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES);
        TestDb db(GetParam().dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
    }

    // Message-text columns of five characters: an 82-character notice lands as its first 25, said once
    // with both lengths, whenever it was queued.
    std::string narrow = MCallsSql(Spelling::Lower);
    for (size_t at; (at = narrow.find("varchar(255)")) != std::string::npos;) narrow.replace(at, 12, "varchar(5)");
    Make(narrow);
    const std::string body(kBody);
    char cut[768];
    snprintf(cut, sizeof cut, LoadResString(IDS_DB_TEXT_CUT).c_str(), "MCalls", 25,
             static_cast<unsigned long long>(body.size()));
    row.client = "EARLY";
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "x", row, 120000));
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    row.client = "LATE";
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "x", row, 120001));
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    EXPECT_EQ(CountMessages(cut), 1u) << testing::PrintToString(Messages());
    std::string texts = "CCode";
    for (size_t n = 0; n < kMsgTextColumnCount; ++n) texts += ", " + MsgTextColumnName(n);
    const auto rows = Read("mcalls", texts);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& landed : rows) {
        std::wstring text;
        for (size_t n = 1; n < landed.size(); ++n) text += landed[n];
        EXPECT_TRUE(text == Wide(body.substr(0, 25))) << landed[0].size();
    }
    EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES);
}

// Client and firm codes in Cyrillic (every letter of the code page, 0xC0 to 0xFF, and Ё ё) and codes and
// texts that would end a quoted literal, a statement or a line, or that a format would read: every
// notice and closing-log row lands, and every column holds the very characters the module had, as
// UTF-8 on the server, cut only where the module cuts them.
TEST_P(DatabaseTest, CyrillicAndHostileCodesAndTextsLandAsTheyAreInEveryColumn) {
    Make(MCallsSql(Spelling::Lower));
    Make(LogSql(Spelling::Lower));
    std::string letters;
    for (int c = 0xC0; c <= 0xFF; ++c) letters += static_cast<char>(c);
    letters += "\xA8\xB8";
    std::string tenKilobytes;
    while (tenKilobytes.size() < 10240) tenKilobytes += "Клиент 'К001'; %n%s\r\n\"ООО «Я»\" ";
    const std::string hostile = "'; DROP TABLE mcalls; --\r\n%n%s%n\t\"q\" ''x'' \\ ";
    struct CASE {
        std::string client, firm, linked, text, subject, emails;
    };
    std::vector<CASE> cases;
    for (size_t at = 0; at < letters.size(); at += 12) {
        const std::string code = letters.substr(at, 12);
        cases.push_back({code, std::string(code.rbegin(), code.rend()), "СИ-6.25 " + code, code + " " + hostile,
                         "Тема " + code, code + "@брокер.рф;" + hostile});
    }
    const std::string quote = "O'Neil';--";
    cases.push_back({quote, "F'1;DROP", quote, hostile, hostile, hostile});
    cases.push_back({"К\r\n;\n001", "Ф\tИ\rР", "S\r\nI", hostile + "\r\n", "a\r\nBcc: x@y.z", "x@y.z\r\n"});
    cases.push_back({"%n%s%n%x", "%s%n", "%n%n%n", "%n%s%n%s", "%s%n", "%n@%s"});
    cases.push_back({tenKilobytes, tenKilobytes, tenKilobytes, tenKilobytes, tenKilobytes, tenKilobytes});
    StartWriter();
    for (size_t i = 0; i < cases.size(); ++i) {
        row.client = cases[i].client;
        row.firm = cases[i].firm;
        row.linked = cases[i].linked;
        const int time = 100000 + static_cast<int>(i);
        ASSERT_TRUE(client->EnqueueMarginCall(2, 1, cases[i].text.c_str(), cases[i].subject.c_str(),
                                              cases[i].emails.c_str(), row, time));
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, time));
    }
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES) << "records set aside";

    TestDb db(GetParam().dsn);
    std::string texts;
    for (size_t n = 0; n < kMsgTextColumnCount; ++n) texts += ", " + StoredHex(MsgTextColumnName(n));
    const auto notices = db.SelectValues("SELECT " + StoredHex("CCode") + ", " + StoredHex("FirmID") + ", " +
                                         StoredHex("SubjText") + ", " + StoredHex("EMails") + texts +
                                         " FROM mcalls ORDER BY MCTime");
    const auto log = db.SelectValues("SELECT " + StoredHex("ClientCode") + ", " + StoredHex("FirmID") + ", " +
                                     StoredHex("FuturesCode") + " FROM portfoliolog ORDER BY TimeStamp");
    ASSERT_EQ(notices.size(), cases.size());
    ASSERT_EQ(log.size(), cases.size());
    // The module cuts a code to 12 characters, the subject and the addresses to 256, and the text into
    // at most five pieces of the columns' 255.
    const size_t textRoom = kMsgTextColumnCount * 255;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const CASE& c = cases[i];
        EXPECT_EQ(notices[i][0], Utf8Hex(c.client.substr(0, 12)));
        EXPECT_EQ(notices[i][1], Utf8Hex(c.firm.substr(0, 12)));
        EXPECT_EQ(notices[i][2], Utf8Hex(c.subject.substr(0, 256)));
        EXPECT_EQ(notices[i][3], Utf8Hex(c.emails.substr(0, 256)));
        std::string text;
        for (size_t n = 0; n < kMsgTextColumnCount; ++n) text += notices[i][4 + n];
        EXPECT_EQ(text, Utf8Hex(c.text.substr(0, textRoom)));
        EXPECT_EQ(log[i][0], Utf8Hex(c.client.substr(0, 12)));
        EXPECT_EQ(log[i][1], Utf8Hex(c.firm.substr(0, 12)));
        EXPECT_EQ(log[i][2], Utf8Hex(c.linked.substr(0, 12)));
    }
    EXPECT_EQ(Count("mcalls"), cases.size()) << "a statement ran beside the inserts";
}

// A database whose encoding has no Cyrillic refuses a Cyrillic client's records: each is the record's
// own fault, kept in the keeping file with the server's reason, and the records after it, in both
// tables, land as if it had not been there.
TEST_P(DatabaseTest, ARecordTheDatabaseEncodingRefusesIsKeptAndTheTableGoesOn) {
    // SQLite takes any text; a database of another encoding is made here the PostgreSQL way.
    if (GetParam().kind != Kind::PostgreSQL) GTEST_SKIP() << "only PostgreSQL makes a database of another encoding here";
    {
        TestDb db(GetParam().dsn);
        ASSERT_TRUE(db.IsOpen());
        db.Exec("DROP DATABASE IF EXISTS vantrel_latin1");
        ASSERT_TRUE(db.Exec("CREATE DATABASE vantrel_latin1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' "
                            "TEMPLATE template0"));
    }
    ASSERT_TRUE(test_support::CopyDataSource("VantrelPg", "VantrelPgLatin1", "vantrel_latin1"));
    {
        TestDb db("VantrelPgLatin1");
        ASSERT_TRUE(db.IsOpen());
        ASSERT_TRUE(db.Exec(MCallsSql(Spelling::Lower)));
        ASSERT_TRUE(db.Exec(LogSql(Spelling::Lower)));
    }
    client->Start("VantrelPgLatin1", "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog");
    const char* clients[] = {"C1", "К001", "C3", "C4"};
    for (int i = 0; i < 4; ++i) {
        row.client = clients[i];
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, "Margin call", "Notice", "", row, 100000 + i));
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000 + i));
    }
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    TestDb db("VantrelPgLatin1");
    for (const char* read : {"SELECT CCode FROM mcalls ORDER BY MCTime", "SELECT ClientCode FROM portfoliolog ORDER BY TimeStamp"}) {
        const auto rows = db.SelectValues(read);
        ASSERT_EQ(rows.size(), 3u) << read;
        EXPECT_EQ(rows[0][0], "C1");
        EXPECT_EQ(rows[1][0], "C3");
        EXPECT_EQ(rows[2][0], "C4");
    }
    const std::vector<KEPT_RECORD> kept = KeptRecords();
    ASSERT_EQ(kept.size(), 2u) << ReadFileBytes(client->GetKeepingFile());
    for (const KEPT_RECORD& record : kept) {
        EXPECT_STREQ(record.item.ClientCode, "К001");
        EXPECT_EQ(record.sqlState, "22P05");
        EXPECT_NE(record.reason.find("LATIN1"), std::string::npos) << record.reason;
    }
    EXPECT_NE(kept[0].item.ItemKind, kept[1].item.ItemKind) << "one of each table";
}

// Records queued before the writer starts go in one transaction. One the database refuses in the middle
// of it neither takes the others with it nor lets them land twice. On the server it is kept with the
// server's reason and every other record lands once, in order, whether the driver undoes only the
// refused statement (its default) or the whole transaction, as the server itself does after an error.
// On SQLite, whose driver answers a refusal with a general error, the records before it land, it and
// those after it wait until the refusal goes, and then each lands once.
TEST_P(DatabaseTest, ARecordRefusedInTheMiddleOfABatchLeavesTheOthersWrittenOnce) {
    std::vector<std::string> sources = {GetParam().dsn};
    if (GetParam().kind == Kind::PostgreSQL) {
        ASSERT_TRUE(test_support::CopyDataSource("VantrelPg", "VantrelPgWholeRollback"));
        const std::string ini = DosPath(Env("ODBCINI"));
        WriteFileBytes(ini, ReadFileBytes(ini) + "Protocol=7.4-1\n");
        sources.push_back("VantrelPgWholeRollback");
    }
    struct BigRow : Row {
        double GetValue(int p) const override { return p == 28 ? 5e13 : p; }  // beyond numeric(15,2)
    } big;
    auto codes = [&] {
        std::vector<std::wstring> written;
        for (const auto& r : Read("mcalls ORDER BY MCTime", "CCode")) written.push_back(r[0]);
        return written;
    };
    auto range = [](int to, int without) {
        std::vector<std::wstring> expected;
        for (int i = 0; i < to; ++i) {
            if (i != without) expected.push_back(L"C" + std::to_wstring(i));
        }
        return expected;
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        Make(MCallsSql(Spelling::Lower));
        Make(LogSql(Spelling::Lower));
        if (GetParam().server()) {
            Make(GetParam().kind == Kind::PostgreSQL ? "ALTER TABLE mcalls ALTER COLUMN margin TYPE numeric(15,2)"
                                                     : "ALTER TABLE mcalls MODIFY margin numeric(15,2)");
        } else {
            Make("CREATE TRIGGER refuse BEFORE INSERT ON mcalls WHEN NEW.CCode = 'C5' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
        for (int i = 0; i < 10; ++i) {
            Row& queued = i == 5 ? big : row;
            queued.client = "C" + std::to_string(i);
            ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "", queued, 100000 + i));
            ASSERT_TRUE(client->EnqueuePortfolioLog(queued, 100000 + i));
        }
        client->Start(source.c_str(), "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog");
        if (!GetParam().server()) {
            ASSERT_TRUE(WaitUntil([&] { return Count("mcalls") == 5 && Count("portfoliolog") == 10; }))
                << testing::PrintToString(Messages());
            EXPECT_EQ(codes(), range(5, -1));
            EXPECT_EQ(client->GetQueueSize(), 5u);
            Make("DROP TRIGGER refuse");
        }
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        client->Stop();
        EXPECT_EQ(codes(), range(10, GetParam().server() ? 5 : -1));
        EXPECT_EQ(Count("portfoliolog"), 10u);
        const std::string file = ReadFileBytes(client->GetKeepingFile());
        DeleteFileA(client->GetKeepingFile().c_str());
        TestDb db(GetParam().dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
        if (!GetParam().server()) {
            EXPECT_TRUE(file.empty()) << file;
            continue;
        }
        KEPT_RECORD record;
        ASSERT_EQ(file.find('\n'), file.size() - 1) << file;
        ASSERT_TRUE(ParseKeptRecord(file.substr(0, file.size() - 1), record)) << file;
        EXPECT_EQ(record.sqlState, "22003");
        EXPECT_STREQ(record.item.ClientCode, "C5");
    }
}

// A commit that fails (SQLite: another program reads the database, so the commit cannot lock it;
// the server: stopped before the commit) leaves its records queued; they land once each when the
// database is back, two records alike in every column that makes a row one among them.
TEST_P(DatabaseTest, ACommitThatFailsLosesNothingAndWritesNothingTwice) {
    Make(MCallsSql(Spelling::Lower));
    Make(LogSql(Spelling::Lower));
    std::unique_ptr<TestDb> reader;
    client->BeforeNextCommitForTest([&](CVantrel_DBConnection&) {
        if (GetParam().server()) {
            ServerCommand(GetParam(), "halt");
            return;
        }
        reader = std::make_unique<TestDb>(GetParam().dsn);
        reader->Exec("BEGIN");
        reader->Select("SELECT count(*) FROM mcalls");
    });
    for (int i = 0; i < 20; ++i) {
        row.client = "C" + std::to_string(i / 2 * 2);  // twins: the same client, time and kind
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, ("text " + std::to_string(i)).c_str(), kSubject, "", row,
                                              100000 + i / 2));
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000 + i));
    }
    // SQLite's commit waits a fifth of a second for its lock, not the driver's default of minutes.
    client->Start(GetParam().server() ? GetParam().dsn : "VantrelLiteShortWait", "vantrel", "Vantrel-test-1", "MCalls",
                  "PortfolioLog");
    const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(failed) > 0; }, 60000)) << testing::PrintToString(Messages());
    if (GetParam().server()) {
        ASSERT_TRUE(ServerCommand(GetParam(), "resume"));
    } else {
        EXPECT_EQ(Count("mcalls"), 0u);
        ASSERT_TRUE(reader->Exec("COMMIT"));
        reader.reset();
    }
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000)) << testing::PrintToString(Messages());
    client->Stop();
    std::vector<std::wstring> written, expected;
    for (const auto& r : Read("mcalls", "MsgText")) written.push_back(r[0]);
    for (int i = 0; i < 20; ++i) expected.push_back(L"text " + std::to_wstring(i));
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(Count("portfoliolog"), 20u);
    EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES) << "records set aside";
}

// The server restarted after the batch's statements, and a statement of the writer's connection failed
// on it before the commit: a driver that has found its connection gone may answer the commit with
// success without sending it (PostgreSQL's does). The records land all the same, once each.
TEST_P(DatabaseTest, ACommitOnAConnectionFoundGoneLosesNothing) {
    if (!GetParam().server()) GTEST_SKIP() << "a database file has no connection to lose";
    Make(MCallsSql(Spelling::Lower));
    Make(LogSql(Spelling::Lower));
    client->BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
        ASSERT_TRUE(ServerCommand(GetParam(), "restart-fast"));
        bool found = false;
        EXPECT_FALSE(connection.FindRecord(MCALL_DB_ITEM(0, "MCalls", 100000, "F", "C0"), found));
    });
    for (int i = 0; i < 10; ++i) {
        row.client = "C" + std::to_string(i);
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "", row, 100000 + i));
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000 + i));
    }
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000)) << testing::PrintToString(Messages());
    client->Stop();
    EXPECT_EQ(Count("mcalls"), 10u) << testing::PrintToString(Messages());
    EXPECT_EQ(Count("portfoliolog"), 10u);
    EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES) << "records set aside";
    // PostgreSQL's driver answers the commit: the writer says why it does not count it, in the terminal's language.
    if (GetParam().kind == Kind::PostgreSQL) {
        EXPECT_EQ(CountMessages(LoadResString(IDS_DB_LOST_AT_COMMIT)), 1u) << testing::PrintToString(Messages());
    }
}

// A server that is not strict cuts a value to its column and only warns (01004): the row is in the table,
// cut, so the record is not counted as written whole. It is kept whole with the warning, said once per
// table, and never written again, not even at the next start. A trigger stands in for such a server: it
// cuts the subject and warns as one does.
TEST_P(DatabaseTest, AValueTheServerCutsWithAWarningIsKeptWholeAndNeverWrittenTwice) {
    if (!GetParam().cutsWithWarning) GTEST_SKIP() << "no warning of a cut value reaches the writer from this database";
    Make(MCallsSql(Spelling::Lower));
    Make(LogSql(Spelling::Lower));
    Make(GetParam().cutsWithWarning);
    Make("CREATE TRIGGER cut BEFORE INSERT ON mcalls FOR EACH ROW EXECUTE FUNCTION cut_subject()");
    StartWriter();
    for (int i = 0; i < 3; ++i) {
        row.client = "C" + std::to_string(i);
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "", row, 100000 + i));
    }
    ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000));
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    const std::string format = LoadResString(IDS_DB_RECORDS_CUT);
    EXPECT_EQ(CountMessages(format.substr(0, format.find("%s"))), 1u) << testing::PrintToString(Messages());
    EXPECT_EQ(Count("mcalls"), 3u);
    EXPECT_EQ(Count("portfoliolog"), 1u) << "the other table goes on";
    const std::string file = ReadFileBytes(client->GetKeepingFile());
    const std::vector<KEPT_RECORD> records = KeptRecords();
    EXPECT_EQ(records.size(), 3u);
    for (const KEPT_RECORD& record : records) {
        EXPECT_EQ(record.sqlState, "01004");
        EXPECT_STREQ(record.item.SubjText, kSubject) << "kept whole";
    }
    // The next start writes nothing again, and the file still holds the records for the administrator.
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    EXPECT_EQ(Count("mcalls"), 3u) << "written twice";
    EXPECT_EQ(ReadFileBytes(client->GetKeepingFile()), file);
}

// A commit that got no answer may have written its batch or not, so each of its records is looked for
// before it is written again, by every column the writer wrote: a record that shares its date, client,
// firm, second and kind with a row written before, but not its text or values, is not that row, and
// records alike in every column (twins, one of them written before) are taken as written only when the
// table holds at least as many such rows as the batch holds such records. Whether the commit went
// through or was undone, every record lands once, in either table.
TEST_P(DatabaseTest, RecordsSharingAWrittenRowsSecondLandOnceAfterAnUnansweredCommit) {
    const struct {
        const char* name;
        bool notices;
        bool committed;
    } cases[] = {{"notices, undone", true, false},
                 {"notices, committed", true, true},
                 {"closing log, undone", false, false},
                 {"closing log, committed", false, true}};
    struct AssetsRow : Row {
        double assets = 0;
        double GetSpotAssets() const override { return assets; }
    } valued;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(MCallsSql(Spelling::Lower));
        Make(LogSql(Spelling::Lower));
        // The same client, firm, second and kind each time; the text and the assets tell the records apart.
        auto queue = [&](const char* text, double assets) {
            valued.assets = assets;
            if (c.notices) {
                ASSERT_TRUE(client->EnqueueMarginCall(0, 0, text, kSubject, "", valued, 100000));
            } else {
                ASSERT_TRUE(client->EnqueuePortfolioLog(valued, 100000));
            }
        };
        // As many rows share the batch's date, client, firm, second and kind as the batch has records.
        queue("written before", 1000);
        queue("twin", 3000);
        queue("written before too", 4000);
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        client->Stop();
        // The commit of the next batch goes through or is undone, and its answer is lost with the connection.
        client->BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
            if (c.committed) {
                EXPECT_TRUE(connection.Commit()) << connection.LastSqlMessage();
            }
            connection.BreakConnection();
        });
        queue("another text", 2000);
        queue("twin", 3000);
        queue("twin", 3000);
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 30000)) << testing::PrintToString(Messages());
        client->Stop();
        const char* table = c.notices ? "mcalls" : "portfoliolog";
        std::vector<std::wstring> written;
        for (const auto& r : Read(table, c.notices ? "MsgText, Equity" : "Assets")) {
            written.push_back((c.notices ? r[0] + L" " : L"") + std::to_wstring(std::stoi(r.back())));
        }
        std::sort(written.begin(), written.end());
        const std::vector<std::wstring> expected =
            c.notices ? std::vector<std::wstring>{L"another text 2000", L"twin 3000", L"twin 3000", L"twin 3000",
                                                  L"written before 1000", L"written before too 4000"}
                      : std::vector<std::wstring>{L"1000", L"2000", L"3000", L"3000", L"3000", L"4000"};
        EXPECT_EQ(written, expected) << testing::PrintToString(Messages());
        EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES)
            << ReadFileBytes(client->GetKeepingFile());
        TestDb db(GetParam().dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
    }
}

// Records equal in every column the writer writes (one client under two tags in one second) after equal
// rows that answered commits wrote: a commit of them that gets no answer, whether it went through or was
// undone, leaves the table with every one of them once. The rows written before are not theirs, whoever
// wrote them where the tables number their rows (an Id): the same run of the writer, the run before it
// was stopped and started again, or another writer on the same tables; the records may have waited in
// the keeping file for the next writer, too. Without an Id only the rows of the same run are told apart.
TEST_P(DatabaseTest, EqualRecordsAfterEqualRowsWrittenLandOnceAfterAnUnansweredCommit) {
    enum class Writer { SameRun, EarlierRun, Another, KeptForTheNext };
    const struct {
        const char* name;
        Writer before;
        bool id;
    } writers[] = {{"same run", Writer::SameRun, false},
                   {"same run, Id", Writer::SameRun, true},
                   {"earlier run, Id", Writer::EarlierRun, true},
                   {"another writer, Id", Writer::Another, true},
                   {"kept for the next writer, Id", Writer::KeptForTheNext, true}};
    const struct {
        size_t before;
        size_t unanswered;
    } counts[] = {{1, 1}, {2, 2}, {5, 3}, {300, 256}};
    for (const auto& w : writers) {
        for (const auto& n : counts) {
            for (const bool committed : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(n.before) + "+" + std::to_string(n.unanswered) +
                             (committed ? ", committed" : ", undone"));
                const std::string id = w.id ? IdColumn(GetParam().kind) : "";
                Make(MCallsSql(Spelling::Lower, "MCalls", id));
                Make(LogSql(Spelling::Lower, id));
                auto queue = [&](size_t count) {
                    for (size_t i = 0; i < count; ++i) {
                        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "", row, 100000));
                        ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000));
                    }
                };
                auto loseNextCommitsAnswer = [&] {
                    client->BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
                        if (committed) {
                            EXPECT_TRUE(connection.Commit()) << connection.LastSqlMessage();
                        }
                        connection.BreakConnection();
                    });
                };
                StartWriter();
                queue(n.before);
                ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000))
                    << testing::PrintToString(Messages());
                if (w.before != Writer::SameRun) {
                    client->Stop();
                    // Queued while no writer runs, they wait in the keeping file for the next one.
                    if (w.before == Writer::KeptForTheNext) queue(n.unanswered);
                    if (w.before != Writer::EarlierRun) {
                        client = std::make_unique<CVantrel_DBClient>(MarginCallKindToDbType);
                        client->SetPeriods(200, 10000);
                        client->SetKeepingFile(folder.Path() + "\\VantrelDB.dat");
                    }
                    if (w.before == Writer::KeptForTheNext) loseNextCommitsAnswer();
                    StartWriter();
                }
                if (w.before != Writer::KeptForTheNext) {
                    loseNextCommitsAnswer();
                    queue(n.unanswered);
                }
                ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000))
                    << testing::PrintToString(Messages());
                client->Stop();
                EXPECT_EQ(Count("mcalls"), n.before + n.unanswered) << testing::PrintToString(Messages());
                EXPECT_EQ(Count("portfoliolog"), n.before + n.unanswered);
                EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES)
                    << ReadFileBytes(client->GetKeepingFile());
                TestDb db(GetParam().dsn);
                db.Exec("DROP TABLE mcalls");
                db.Exec("DROP TABLE portfoliolog");
            }
        }
    }
}

// The database file made read-only, or taken away so that the reconnect meets a new empty file, just as
// a batch's commit goes without an answer; some time later it is writable again or put back. Notices come
// two of one client in each second, and the batch without an answer opens with the second of a pair whose
// first was written before it: every notice lands once.
TEST_P(DatabaseTest, AFileReadOnlyOrAwayAtAnUnansweredCommitLosesNothing) {
    if (GetParam().server()) GTEST_SKIP() << "a server's database is no file of the test's";
    // The file's attribute, and the database's own mark, which binds a writer with administrator rights
    // too (byte 18 of its header above 2; the change counter moves so that every connection reads the
    // header again).
    auto markReadOnly = [&](bool readOnly) {
        const std::string path = SqliteFile();
        std::string bytes = ReadFileBytes(path);
        ASSERT_GT(bytes.size(), 100u);
        bytes[18] = readOnly ? 3 : 1;
        bytes[27] = static_cast<char>(bytes[27] + 1);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), 100, &written, nullptr));
        CloseHandle(file);
        if (readOnly) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    };
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    } cases[] = {
        {"read-only", [&] { markReadOnly(true); }, [&] { markReadOnly(false); }},
        {"away", [&] { EXPECT_TRUE(MoveFileA(SqliteFile().c_str(), SqliteFile("lite-away.db").c_str())); },
         [&] {
             EXPECT_TRUE(MoveFileExA(SqliteFile("lite-away.db").c_str(), SqliteFile().c_str(), MOVEFILE_REPLACE_EXISTING));
         }}};
    const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(MCallsSql(Spelling::Lower));
        Make(LogSql(Spelling::Lower));
        int sent = 0;
        auto send = [&](int count) {
            for (int i = 0; i < count; ++i, ++sent) {
                row.client = "C" + std::to_string(sent / 2);
                const int second = sent / 2;
                ASSERT_TRUE(client->EnqueueMarginCall(4, 0, ("notice " + std::to_string(sent)).c_str(), kSubject, "",
                                                      row, 100000 + second / 60 * 100 + second % 60));
            }
        };
        StartWriter();
        send(101);
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        client->Stop();
        client->BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
            connection.BreakConnection();
            c.spoil();
        });
        send(300);
        const size_t failedBefore = CountMessages(failed);
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return CountMessages(failed) > failedBefore; })) << testing::PrintToString(Messages());
        send(99);
        Sleep(300);
        c.mend();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000)) << testing::PrintToString(Messages());
        client->Stop();
        std::multiset<std::wstring> written;
        for (const auto& r : Read("mcalls", "MsgText")) written.insert(r[0]);
        EXPECT_EQ(written.size(), 500u) << testing::PrintToString(Messages());
        for (int i = 0; i < 500; ++i) EXPECT_EQ(written.count(L"notice " + std::to_wstring(i)), 1u) << i;
        TestDb db(GetParam().dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
    }
}

// A stop writes what it can within the stop wait, less the tenth left for its caller, and keeps the rest
// for the next start: 30 records queued, 15 a table, each insert taking 20 ms on the server. With a wait
// that holds their inserts several times over, every record is written at the stop; with one that holds
// only some of them, those left are kept, and the next start writes each once.
TEST_P(DatabaseTest, AStopWritesWhatItCanInItsWaitAndKeepsTheRest) {
    if (!GetParam().server()) GTEST_SKIP() << "SQLite has no sleep for a trigger to make an insert slow";
    const struct {
        int stopWaitMs;
        bool allAtStop;
    } cases[] = {{2000, true}, {200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("a stop wait of " + std::to_string(c.stopWaitMs) + " ms");
        Make(MCallsSql(Spelling::Lower));
        Make(LogSql(Spelling::Lower));
        for (const char* table : {"mcalls", "portfoliolog"}) {
            if (GetParam().kind == Kind::PostgreSQL) {
                Make("CREATE OR REPLACE FUNCTION slow_insert() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                     "PERFORM pg_sleep(0.02); RETURN NEW; END $$");
                Make(std::string("CREATE TRIGGER slow BEFORE INSERT ON ") + table +
                     " FOR EACH ROW EXECUTE FUNCTION slow_insert()");
            } else {
                Make(std::string("CREATE TRIGGER slow_") + table + " BEFORE INSERT ON " + table +
                     " FOR EACH ROW SET @slept = SLEEP(0.02)");
            }
        }
        DeleteFileA(client->GetKeepingFile().c_str());
        client->SetPeriods(200, c.stopWaitMs);
        for (int i = 0; i < 15; ++i) {
            row.client = "S" + std::to_string(i);
            ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "", row, 100000 + i));
            ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000 + i));
        }
        StartWriter();
        client->Stop();
        ASSERT_TRUE(WaitUntil([&] { return !client->IsWorkerRunning(); }, 30000));
        const size_t atStop = Count("mcalls") + Count("portfoliolog");
        if (c.allAtStop) {
            EXPECT_EQ(atStop, 30u) << testing::PrintToString(Messages());
            EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            EXPECT_LT(atStop, 30u);
            EXPECT_EQ(KeptRecords().size(), 30 - atStop);
        }
        client->SetPeriods(200, 10000);
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 30000)) << testing::PrintToString(Messages());
        client->Stop();
        for (const char* table : {"mcalls", "portfoliolog"}) {
            std::multiset<std::wstring> codes;
            for (const auto& r : Read(table, std::string(table) == "mcalls" ? "CCode" : "ClientCode")) codes.insert(r[0]);
            EXPECT_EQ(codes.size(), 15u) << table;
            for (int i = 0; i < 15; ++i) EXPECT_EQ(codes.count(L"S" + std::to_wstring(i)), 1u) << table << " " << i;
        }
        EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES);
        TestDb db(GetParam().dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
    }
}

// ----- the writer's process ended

constexpr int kEndedNotices = 300;

// Notice `i` of the tests that end the writer's process; 11 is 10 again, alike in every column.
int EndedNoticeNumber(int i) { return i == 11 ? 10 : i; }
int EndedNoticeTime(int i) {
    const int n = EndedNoticeNumber(i);
    return 100000 + n / 60 * 100 + n % 60;
}
std::string EndedNoticeText(int i) { return "notice " + std::to_string(EndedNoticeNumber(i)); }
void QueueEndedNotice(CVantrel_DBClient& client, int i) {
    Row row;
    row.client = "C" + std::to_string(EndedNoticeNumber(i));
    ASSERT_TRUE(client.EnqueueMarginCall(4, 0, EndedNoticeText(i).c_str(), kSubject, "", row, EndedNoticeTime(i)));
}

// Notices alike in every column: one client twice or more in one second.
void QueueTwinNotice(CVantrel_DBClient& client) {
    Row row;
    row.client = "TWIN";
    ASSERT_TRUE(client.EnqueueMarginCall(4, 0, "twin", kSubject, "", row, 100000));
}

// Queued while the first commit of the writer's process is in hand, so many that they go to the keeping
// file, the records of that commit with them.
constexpr int kMeanwhileNotices = 300;
std::string MeanwhileNoticeText(int i) { return "meanwhile " + std::to_string(i); }

// Taken back from the keeping file, then queued during the take-back past the queue's bound.
constexpr int kTakenBackNotices = 9000;
constexpr int kPastBoundNotices = 1500;
std::string PastBoundNoticeText(int i) { return "accepted " + std::to_string(i); }

// The writer's process: at the moment "waiting" it starts the writer while its tables are missing and
// queues the notices while they wait (half before the failure is seen, half after); at "before" and
// "after" it starts the writer on the notices of its keeping file and stops inside the first commit,
// before it is made or once it went through; at "past the bound" it queues notices while the first
// commit of those taken back is in hand, until the queue is past its bound; at "meanwhile" it queues a
// notice once connected, and while the commit of its batch is in hand so many more that the queue keeps
// them all in the file, then lets the commit go through; at "first landed", "second landed" and "both
// landed" it writes the twins of its keeping file in a commit whose answer is lost, four more twins coming
// meanwhile, and those not found written in the next commit, of which those named go through, and stops
// inside the second.
// Then it says it is ready and waits to be ended.
class WriterProcess : public HostTest {};

TEST_F(WriterProcess, QueuesAndWaitsToBeEnded) {
    const std::string what = Env(kWriterProcessVariable);
    if (what.empty()) GTEST_SKIP() << "the writer's process of the tests that end it, which start it";
    std::vector<std::string> parts;
    for (size_t begin = 0, end;; begin = end + 1) {
        end = what.find('|', begin);
        parts.push_back(what.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) break;
    }
    ASSERT_EQ(parts.size(), 4u) << what;
    const std::string& moment = parts[0];
    const std::string& ready = parts[3];
    CVantrel_Settings settings;
    settings.SetDBTableName(0, "MCalls");
    settings.SetDBTableName(1, "PortfolioLog");
    CVantrel_DBClient client(MarginCallKindToDbType);
    client.SetPeriods(200, 10000);
    client.SetKeepingFile(parts[2]);
    auto readyToBeEnded = [&] {
        WriteFileBytes(ready, moment);
        Sleep(120000);
    };
    if (moment == "waiting") {
        client.Start(parts[1].c_str(), "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog");
        for (int i = 0; i < kEndedNotices / 2; ++i) QueueEndedNotice(client, i);
        const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
        ASSERT_TRUE(WaitUntil([&] {
            for (const HostMessageLine& line : sim.MessageWindowCopy()) {
                if (line.text.find(failed) != std::string::npos) return true;
            }
            return false;
        }));
        for (int i = kEndedNotices / 2; i < kEndedNotices; ++i) QueueEndedNotice(client, i);
        readyToBeEnded();
    } else if (moment == "past the bound") {
        std::atomic<bool> inCommit{false}, queued{false};
        client.BeforeNextCommitForTest([&](CVantrel_DBConnection&) {
            inCommit = true;
            while (!queued) Sleep(5);
            readyToBeEnded();
        });
        client.Start(parts[1].c_str(), "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog");
        ASSERT_TRUE(WaitUntil([&] { return inCommit.load(); }));
        Row row;
        for (int i = 0; i < kPastBoundNotices; ++i) {
            row.client = "N" + std::to_string(i);
            ASSERT_TRUE(client.EnqueueMarginCall(4, 0, PastBoundNoticeText(i).c_str(), kSubject, "", row, 100000));
        }
        queued = true;
        Sleep(120000);
    } else if (moment == "meanwhile") {
        std::atomic<bool> inCommit{false}, queued{false};
        client.BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
            inCommit = true;
            while (!queued) Sleep(5);
            EXPECT_TRUE(connection.Commit());
            readyToBeEnded();
        });
        client.Start(parts[1].c_str(), "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog");
        ASSERT_TRUE(WaitUntil([&] {
            for (const HostMessageLine& line : sim.MessageWindowCopy()) {
                if (line.text == LoadResString(IDS_DB_CONNECTED)) return true;
            }
            return false;
        }));
        Row row;
        for (int i = 0; i <= kMeanwhileNotices; ++i) {
            if (i == 1) {
                ASSERT_TRUE(WaitUntil([&] { return inCommit.load(); }));
            }
            row.client = "M" + std::to_string(i);
            ASSERT_TRUE(client.EnqueueMarginCall(4, 0, MeanwhileNoticeText(i).c_str(), kSubject, "", row, 100000));
        }
        queued = true;
        Sleep(120000);
    } else if (moment == "first landed" || moment == "second landed" || moment == "both landed") {
        const bool first = moment != "second landed", second = moment != "first landed";
        client.BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
            if (first) {
                EXPECT_TRUE(connection.Commit());
            }
            for (int i = 0; i < 4; ++i) QueueTwinNotice(client);
            client.BeforeNextCommitForTest([&](CVantrel_DBConnection& again) {
                if (second) {
                    EXPECT_TRUE(again.Commit());
                }
                readyToBeEnded();
            });
            connection.BreakConnection();
        });
        client.Start(parts[1].c_str(), "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog");
        Sleep(120000);
    } else {
        client.BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
            if (moment == "after") {
                EXPECT_TRUE(connection.Commit());
            }
            readyToBeEnded();
        });
        client.Start(parts[1].c_str(), "vantrel", "Vantrel-test-1", "MCalls", "PortfolioLog");
        Sleep(120000);
    }
    ADD_FAILURE() << "not ended";
}

// The writer's process ended as the system ends a process that dies (TerminateProcess: no code of it
// runs any more) while its notices wait for their missing table, and while the notices it kept are taken
// back, before their first commit and once it went through but before the keeping file let them go. The
// next start writes every notice once; the kept ones stay in the file until then. Where the table numbers
// its rows, rows equal to two of the notices (one client twice in one second) that an earlier run wrote
// are not taken for theirs. An earlier version's keeping file, whose first notices that version wrote
// before it died, is read as it always was: those are found written (the start right after it, with
// no process ended: "").
TEST_P(DatabaseTest, AWriterEndedWithNoticesWaitingOrBeingTakenBackLosesNoneAndDoublesNone) {
    const struct {
        const char* moment;
        // The rows the process wrote before it was ended; the keeping file held every notice then.
        size_t rows;
        // Rows equal to the notices 10 and 11, in a table with an Id, written by an earlier run.
        int equalBefore;
        // The first notices' rows, written by an earlier version that kept them all.
        int earlierVersionWrote;
    } cases[] = {{"waiting", 0, 0, 0}, {"before", 0, 0, 0},  {"after", 256, 0, 0},
                 {"before", 0, 2, 0},  {"after", 256, 2, 0}, {"", 0, 0, 100}};
    auto keptLine = [](int i) {
        MCALL_DB_ITEM item(0, "MCalls", EndedNoticeTime(i), "F1", ("C" + std::to_string(EndedNoticeNumber(i))).c_str());
        item.MCKind = 4;
        item.MsgTexts = {EndedNoticeText(i)};
        snprintf(item.SubjText, sizeof item.SubjText, "%s", kSubject);
        return FormatKeptRecord(item, "", "");
    };
    auto earlierVersions = [](const std::string& line) { return "VDB1" + line.substr(4); };
    for (const auto& c : cases) {
        const std::string moment = c.moment;
        SCOPED_TRACE(moment + ", " + std::to_string(c.equalBefore) + " equal rows before, " +
                     std::to_string(c.earlierVersionWrote) + " written by an earlier version");
        std::vector<std::wstring> expected;
        for (int i = 0; i < kEndedNotices; ++i) expected.push_back(Wide(EndedNoticeText(i)));
        for (int i = 0; i < c.equalBefore; ++i) expected.push_back(Wide(EndedNoticeText(10)));
        std::sort(expected.begin(), expected.end());
        DeleteFileA(client->GetKeepingFile().c_str());
        // The rows written before, each from a kept line as the notices are.
        auto makeTables = [&] {
            Make(MCallsSql(Spelling::Lower, "MCalls", c.equalBefore ? IdColumn(GetParam().kind) : ""));
            Make(LogSql(Spelling::Lower));
            std::string lines;
            for (int i = 0; i < c.equalBefore; ++i) lines += keptLine(10);
            for (int i = 0; i < c.earlierVersionWrote; ++i) lines += keptLine(i);
            if (lines.empty()) return;
            WriteFileBytes(client->GetKeepingFile(), lines);
            StartWriter();
            ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
            client->Stop();
            ASSERT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES);
        };
        if (moment != "waiting") {
            makeTables();
            // Notices a writer kept wait for the next start.
            std::string lines;
            for (int i = 0; i < kEndedNotices; ++i) {
                lines += c.earlierVersionWrote ? earlierVersions(keptLine(i)) : keptLine(i);
            }
            WriteFileBytes(client->GetKeepingFile(), lines);
        }
        if (!moment.empty()) {
            ASSERT_TRUE(EndWriterProcess(moment));
        }
        EXPECT_EQ(KeptRecords().size(), static_cast<size_t>(kEndedNotices));
        if (moment == "waiting") makeTables();
        EXPECT_EQ(Count("mcalls"), c.rows + c.equalBefore + c.earlierVersionWrote);
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000)) << testing::PrintToString(Messages());
        client->Stop();
        std::vector<std::wstring> written;
        for (const auto& r : Read("mcalls", "MsgText")) written.push_back(r[0]);
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expected);
        EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES)
            << ReadFileBytes(client->GetKeepingFile());
        TestDb db(GetParam().dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
    }
}

// The writer's process ended while it takes back kept notices and accepts new ones past the queue's bound:
// every notice it accepted is in the keeping file, those taken back and those queued meanwhile, the ones
// before the notice that took the queue past its bound too.
TEST_P(DatabaseTest, AWriterEndedWhileTakingBackPastTheBoundKeepsEveryNoticeAccepted) {
    Make(MCallsSql(Spelling::Lower));
    Make(LogSql(Spelling::Lower));
    std::string lines;
    std::multiset<std::string> expected;
    for (int i = 0; i < kTakenBackNotices; ++i) {
        const std::string text = "taken back " + std::to_string(i);
        MCALL_DB_ITEM item(0, "MCalls", 100000, "F1", ("K" + std::to_string(i)).c_str());
        item.MCKind = 4;
        item.MsgTexts = {text};
        snprintf(item.SubjText, sizeof item.SubjText, "%s", kSubject);
        lines += FormatKeptRecord(item, "", "");
        expected.insert(text);
    }
    for (int i = 0; i < kPastBoundNotices; ++i) expected.insert(PastBoundNoticeText(i));
    DeleteFileA(client->GetKeepingFile().c_str());
    WriteFileBytes(client->GetKeepingFile(), lines);
    ASSERT_TRUE(EndWriterProcess("past the bound"));
    EXPECT_EQ(Count("mcalls"), 0u);
    std::multiset<std::string> kept;
    for (const KEPT_RECORD& record : KeptRecords()) {
        std::string text;
        for (const std::string& piece : record.item.MsgTexts) text += piece;
        kept.insert(text);
    }
    EXPECT_EQ(kept.size(), expected.size());
    std::vector<std::string> missing;
    std::set_difference(expected.begin(), expected.end(), kept.begin(), kept.end(), std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " notices in no file, the first "
                                 << (missing.empty() ? std::string() : missing.front());
}

// The writer's process ended between the note of a commit and the commit going through, while notices
// came so many that the queue kept its records in the file, those of the commit in hand among them: each
// notice lands once, those of the commit found written at the next start.
TEST_P(DatabaseTest, AWriterEndedAfterACommitWhileItsRecordsWereKeptDoublesNone) {
    Make(MCallsSql(Spelling::Lower, "MCalls", IdColumn(GetParam().kind)));
    Make(LogSql(Spelling::Lower));
    DeleteFileA(client->GetKeepingFile().c_str());
    ASSERT_TRUE(EndWriterProcess("meanwhile"));
    const size_t landed = Count("mcalls");
    EXPECT_GT(landed, 0u);
    EXPECT_EQ(KeptRecords().size(), static_cast<size_t>(kMeanwhileNotices + 1));
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000)) << testing::PrintToString(Messages());
    client->Stop();
    std::multiset<std::wstring> written;
    for (const auto& r : Read("mcalls", "MsgText")) written.insert(r[0]);
    EXPECT_EQ(written.size(), static_cast<size_t>(kMeanwhileNotices + 1)) << landed << " landed before the end";
    for (int i = 0; i <= kMeanwhileNotices; ++i) EXPECT_EQ(written.count(Wide(MeanwhileNoticeText(i))), 1u) << i;
    EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES)
        << ReadFileBytes(client->GetKeepingFile());
}

// Twins (notices alike in every column) across two commits that got no answer, of which one or both went
// through, and the writer's process ended before its keeping file let the written ones go: the next
// start leaves the table with every twin once, the row an earlier run wrote just before them (the
// table's largest Id when the first commit was noted) not taken for one of theirs; also when the next
// start's own first commit of the twins left to write goes through without an answer.
TEST_P(DatabaseTest, TwinsAcrossTwoUnansweredCommitsOfWhichOneLandedLandOnce) {
    const struct {
        const char* moment;
        size_t rowsAtTheEnd;
        bool nextLosesAnAnswer;
    } cases[] = {{"first landed", 3, false},
                 {"second landed", 7, false},
                 {"both landed", 7, false},
                 {"first landed", 3, true}};
    for (const auto& c : cases) {
        const std::string moment = c.moment;
        SCOPED_TRACE(moment + (c.nextLosesAnAnswer ? ", the next start's first commit without an answer" : ""));
        Make(MCallsSql(Spelling::Lower, "MCalls", IdColumn(GetParam().kind)));
        Make(LogSql(Spelling::Lower));
        DeleteFileA(client->GetKeepingFile().c_str());
        StartWriter();
        QueueTwinNotice(*client);
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        client->Stop();
        // Two twins wait in the keeping file for the writer's process.
        QueueTwinNotice(*client);
        QueueTwinNotice(*client);
        client = std::make_unique<CVantrel_DBClient>(MarginCallKindToDbType);
        client->SetPeriods(200, 10000);
        client->SetKeepingFile(folder.Path() + "\\VantrelDB.dat");
        ASSERT_TRUE(EndWriterProcess(moment));
        EXPECT_EQ(Count("mcalls"), c.rowsAtTheEnd);
        if (c.nextLosesAnAnswer) {
            client->BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
                EXPECT_TRUE(connection.Commit()) << connection.LastSqlMessage();
                connection.BreakConnection();
            });
        }
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }, 60000)) << testing::PrintToString(Messages());
        client->Stop();
        EXPECT_EQ(Count("mcalls"), 7u) << testing::PrintToString(Messages());
        EXPECT_EQ(GetFileAttributesA(client->GetKeepingFile().c_str()), INVALID_FILE_ATTRIBUTES)
            << ReadFileBytes(client->GetKeepingFile());
        TestDb db(GetParam().dsn);
        db.Exec("DROP TABLE mcalls");
        db.Exec("DROP TABLE portfoliolog");
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
