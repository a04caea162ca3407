// The database writer against an embedded database (SQLite) and a server (PostgreSQL in a private
// cluster that the test's wrapper starts): tables made the ways administrators make them, texts of the
// module's code page read back as the same Unicode text, the server restarted and stopped under the
// writer, one table failing beside a sound one, and the records kept over a stop.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/host/resources.h"
#include "host_test.h"
#include "margincall/db_client.h"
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

// The SQLite data source beside the file ODBCINI names; the wrapper wrote the server's "VantrelPg".
bool WriteSqliteSource() {
    const std::string ini = Env("ODBCINI");
    if (ini.empty()) return false;
    const std::string folder = ini.substr(0, ini.rfind('/'));
    std::string text = ReadFileBytes(DosPath(ini));
    if (text.find("[VantrelLite]") == std::string::npos) {
        text += "\n[VantrelLite]\nDriver=SQLite3\nDatabase=" + folder + "/lite.db\n";
        WriteFileBytes(DosPath(ini), text);
    }
    DeleteFileA(DosPath(folder + "/lite.db").c_str());
    return true;
}

// The cluster's tool run for one of its commands, as the test's own Unix process; its end is seen by
// the file it writes last.
bool ServerCommand(const std::string& command) {
    static int count = 0;
    const std::string cluster = Env("PG_CLUSTER");
    const std::string tool = Env("VANTREL_PG_CLUSTER_TOOL");
    if (cluster.empty() || tool.empty()) return false;
    const std::string done = cluster + "/done-" + std::to_string(++count);
    std::string line = "/bin/sh -c \"'" + tool + "' " + command + " '" + cluster + "' >'" + done +
                       ".log' 2>&1; echo $? >'" + done + "'\"";
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string result = DosPath(done);
    if (!WaitUntil([&] { return ReadFileBytes(result).find('\n') != std::string::npos; }, 90000)) return false;
    return ReadFileBytes(result) == "0\n";
}

struct BACKEND {
    const char* name;
    const char* dsn;
    bool server;
};
const BACKEND kBackends[] = {{"SQLite", "VantrelLite", false}, {"PostgreSQL", "VantrelPg", true}};

// How an administrator makes the tables: names unquoted (a server keeps them lower-case), quoted in
// the module's mixed case, or upper-case; typed columns with integer dates and times.
enum class Spelling { Lower, Mixed, Upper };

std::string Name(const std::string& name, Spelling spelling) {
    if (spelling == Spelling::Mixed) return "\"" + name + "\"";
    std::string text = name;
    for (char& c : text) c = static_cast<char>(spelling == Spelling::Upper ? toupper(c) : tolower(c));
    return text;
}

std::string MCallsSql(Spelling s, const char* table = "MCalls") {
    std::string sql = "CREATE TABLE " + Name(table, s) + " (";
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

std::string LogSql(Spelling s) {
    std::string sql = "CREATE TABLE " + Name("PortfolioLog", s) + " (";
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

const char kSubject[] = "Требование о внесении средств: клиент «Иванов»";
const char kBody[] = "Уважаемый клиент! Уровень маржи ниже допустимого; пополните счёт. 'Кавычки' и №5";

class DatabaseTest : public HostTest, public testing::WithParamInterface<BACKEND> {
protected:
    void PrepareTest() override {
        ASSERT_TRUE(WriteSqliteSource()) << "ODBCINI is not set";
        if (GetParam().server) {
            ASSERT_FALSE(Env("PG_CLUSTER").empty()) << "the test runs inside tools/pg-cluster run";
            TestDb db(GetParam().dsn);
            ASSERT_TRUE(db.IsOpen());
            for (const char* table : {"mcalls", "\"MCalls\"", "MCALLS", "portfoliolog", "\"PortfolioLog\"", "PORTFOLIOLOG"}) {
                db.Exec(std::string("DROP TABLE IF EXISTS ") + table);
            }
        }
        settings = std::make_unique<CVantrel_Settings>();
        settings->SetDBTableName(0, "MCalls");
        settings->SetDBTableName(1, "PortfolioLog");
        client = std::make_unique<CVantrel_DBClient>();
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
        return GetParam().server ? "upper(encode(convert_to(" + column + ", 'UTF8'), 'hex'))" : "hex(" + column + ")";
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
        if (GetParam().server) {
            ASSERT_TRUE(ServerCommand(outage));
            send(40);
            if (std::string(outage) == "halt") {
                // Longer than the reconnect period: the writer fails to connect and tries again.
                Sleep(800);
                send(10);
                ASSERT_TRUE(ServerCommand("resume"));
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
    ASSERT_TRUE(WaitUntil([&] { return Count("portfoliolog") == 5; })) << testing::PrintToString(Messages());
    EXPECT_EQ(client->GetQueueSize(), 5u);
    Sleep(700);  // a few reconnect periods: the failure is not shown again
    char waits[512];
    snprintf(waits, sizeof waits, LoadResString(IDS_DB_TABLE_WAITS).c_str(), "MCalls");
    const size_t named = CountMessages(waits);
    const size_t failed = CountMessages(LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20));
    EXPECT_EQ(failed, 1u) << testing::PrintToString(Messages());
    if (GetParam().server) {
        EXPECT_EQ(named, 1u) << testing::PrintToString(Messages());
        EXPECT_EQ(CountMessages("42P01"), 1u);
    }
    Make(MCallsSql(Spelling::Upper));
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    EXPECT_EQ(Count("mcalls"), 5u);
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

    if (!GetParam().server) return;  // SQLite takes any value into any column
    TestDb db(GetParam().dsn);
    ASSERT_TRUE(db.Exec("ALTER TABLE mcalls ALTER COLUMN margin TYPE numeric(15,2)"));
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
    EXPECT_NE(record.reason.find("numeric"), std::string::npos) << record.reason;
    EXPECT_STREQ(record.item.ClientCode, "HUGE");
    // A refused record is tried again at the next start; refused again, it goes back with its reason,
    // once.
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
    client->Stop();
    EXPECT_EQ(ReadFileBytes(client->GetKeepingFile()), file);
    EXPECT_EQ(Read("mcalls", "CCode").size(), 5u);
}

// A table that refuses every record for the same reason (a column the module does not fill, a number
// column where the module writes text) says so once, naming the table, the server's reason and the
// keeping file; the records are kept, and once the table is mended they land at the next start, once
// each and ahead of the records queued since.
TEST_P(DatabaseTest, ARefusalOfEveryRecordIsSaidOnceAndTheRecordsLandAfterTheFix) {
    if (!GetParam().server) return;  // SQLite answers every refusal with a general error: the table waits
    const struct {
        const char* what;
        const char* spoil;
        const char* mend;
        const char* state;
    } cases[] = {
        {"NOT NULL without a default", "ALTER TABLE mcalls ADD COLUMN approved integer NOT NULL",
         "ALTER TABLE mcalls DROP COLUMN approved", "23502"},
        {"a number column for a text", "ALTER TABLE mcalls ALTER COLUMN emails TYPE numeric USING NULL",
         "ALTER TABLE mcalls ALTER COLUMN emails TYPE varchar(256)", "22P02"},
    };
    char refused[1024];
    snprintf(refused, sizeof refused, LoadResString(IDS_DB_RECORDS_REFUSED).c_str(), "MCalls",
             client->GetKeepingFile().c_str());
    const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(MCallsSql(Spelling::Lower));
        Make(LogSql(Spelling::Lower));
        Make(c.spoil);
        const size_t failedBefore = CountMessages(failed), refusedBefore = CountMessages(refused);
        StartWriter();
        for (int i = 0; i < 50; ++i) {
            row.client = "C" + std::to_string(i);
            ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "x", row, 100000 + i));
        }
        ASSERT_TRUE(client->EnqueuePortfolioLog(row, 100000));
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; })) << testing::PrintToString(Messages());
        client->Stop();
        EXPECT_EQ(CountMessages(failed) - failedBefore, 1u) << testing::PrintToString(Messages());
        EXPECT_EQ(CountMessages(refused) - refusedBefore, 1u) << testing::PrintToString(Messages());
        EXPECT_EQ(Count("portfoliolog"), 1u) << "the other table goes on";
        const std::string file = ReadFileBytes(client->GetKeepingFile());
        size_t lines = 0;
        for (size_t begin = 0, end; (end = file.find('\n', begin)) != std::string::npos; begin = end + 1, ++lines) {
            KEPT_RECORD record;
            ASSERT_TRUE(ParseKeptRecord(file.substr(begin, end - begin), record)) << file;
            EXPECT_EQ(record.sqlState, c.state);
            EXPECT_FALSE(record.reason.empty());
        }
        EXPECT_EQ(lines, 50u);

        Make(c.mend);
        row.client = "NEW";
        ASSERT_TRUE(client->EnqueueMarginCall(4, 0, kBody, kSubject, "x", row, 110000));
        StartWriter();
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
    if (!GetParam().server) return;  // SQLite takes any text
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
    const std::string file = ReadFileBytes(client->GetKeepingFile());
    std::vector<KEPT_RECORD> kept;
    for (size_t begin = 0, end; (end = file.find('\n', begin)) != std::string::npos; begin = end + 1) {
        KEPT_RECORD record;
        ASSERT_TRUE(ParseKeptRecord(file.substr(begin, end - begin), record)) << file;
        kept.push_back(record);
    }
    ASSERT_EQ(kept.size(), 2u) << file;
    for (const KEPT_RECORD& record : kept) {
        EXPECT_STREQ(record.item.ClientCode, "К001");
        EXPECT_EQ(record.sqlState, "22P05");
        EXPECT_NE(record.reason.find("LATIN1"), std::string::npos) << record.reason;
    }
    EXPECT_NE(kept[0].item.ItemKind, kept[1].item.ItemKind) << "one of each table";
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
