// The database writer through the real ODBC driver manager into SQLite databases that the tests make:
// both records column by column, the optional and message-text columns, a database that comes up
// late, a connection lost in the middle, the queue's bound and the stop.
#include <gtest/gtest.h>

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "host_test.h"
#include "delivery/db_client.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "failing_disk.h"
#include "temp_folder.h"
#include "test_support.h"

namespace {

// The numbers of the margin-call kinds in column MCType, as the margin calls hand them to the writer.
int KindDbType(int kind) {
    static const int kTypes[] = {8, -1, 0, -1, 1, 2, 9, 3, 4, 5, 6, 11};
    return kind >= 0 && kind < static_cast<int>(std::size(kTypes)) ? kTypes[kind] : -1;
}

// Data sources of the SQLite ODBC driver: "VantrelTest" on a database in the folder of the file that
// ODBCINI names, "VantrelLate" on one in a subfolder that exists only when a test makes it,
// "VantrelOutage" on one that a test takes away, with a short wait for a locked database.
struct DataSources {
    std::string unixFolder;  // as the driver sees it
    std::string folder;      // as the test sees it
    bool ready = false;
};

std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

const DataSources& Sources() {
    static DataSources sources = [] {
        DataSources s;
        char ini[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("ODBCINI", ini, sizeof ini)) return s;
        std::string path = ini;
        s.unixFolder = path.substr(0, path.rfind('/'));
        s.folder = WindowsPath(s.unixFolder);
        CreateDirectoryA(s.folder.c_str(), nullptr);
        WriteFileBytes(WindowsPath(path), "[VantrelTest]\nDriver=SQLite3\nDatabase=" + s.unixFolder +
                                              "/test.db\n\n[VantrelLate]\nDriver=SQLite3\nDatabase=" +
                                              s.unixFolder + "/late/test.db\n\n[VantrelOutage]\nDriver=SQLite3\n"
                                              "Timeout=200\nDatabase=" + s.unixFolder + "/outage.db\n");
        s.ready = true;
        return s;
    }();
    return sources;
}


// A connection of the test's own, to make tables and read rows back.
using TestDb = test_support::OdbcConnection;
using Row = TestDb::Row;

const char kMCallsColumns[] =
    "MCType,TDate,MCTime,MCLevel,Equity,Margin,MinMargin,LimitMargin,TargetMargin,DepoValue,MoneyValue,"
    "CCode,FirmID,SubjText,EMails";
const char kOptionalColumnsSql[] = ",MCSubType,CorrMargin,RCV1,RCV2,VarMargin,FutMrkAssets,CbplUsed,CbplUsedForPos";
const char kPortfolioLogSql[] =
    "CREATE TABLE PortfolioLog (TDate,TimeStamp,RecordType,ClientCode,FirmID,FuturesCode,LimitKind,MarginType,"
    "Assets,Margin,InitMargin,MinMargin,CorrMargin,VarMargin,RCV1,RCV2,FutRateAssetOpen,FutMrkAssets,CbplUsed,"
    "CbplUsedForPos)";

std::string MCallsSql(const char* table, bool optional, int textSize) {
    std::string sql = std::string("CREATE TABLE [") + table + "] (" + kMCallsColumns;
    if (optional) sql += kOptionalColumnsSql;
    for (int n = 0; n < kMsgTextColumnCount; ++n) {
        sql += "," + MsgTextColumnName(n) + (textSize ? " VARCHAR(" + std::to_string(textSize) + ")" : "");
    }
    return sql + ")";
}

// A margin row with values of the test's choosing; risk parameters not given are not set.
struct FakeRow : CVantrel_DBRowValues {
    std::string firm = "F1", client = "C1", linked = "SPBFUT01";
    int marketType = 0, clientType = 4, rowKind = 0, kind = 2, derivativesLevel = 1;
    double assets = 1000.5, startMargin = 300.25, minMargin = 150.25, margin = 42.5, level0 = 200.75;
    double v5 = 1, v6 = 2, v43 = 3, v44 = 4, ncr1 = 11.5, ncr2 = -12.5, sum = 77, gross = 5000;
    bool param36 = false;
    std::map<int, double> params;

    std::string GetFirmCode() const override { return firm; }
    std::string GetClientCode() const override { return client; }
    int GetMarketType() const override { return marketType; }
    int GetClientType() const override { return clientType; }
    int GetRowKind() const override { return rowKind; }
    std::string GetLinkedCode() const override { return linked; }
    int GetKind() const override { return kind; }
    double GetSpotAssets() const override { return assets; }
    double GetSpotStartMargin() const override { return startMargin; }
    double GetSpotMinMargin() const override { return minMargin; }
    double GetSpotMargin() const override { return margin; }
    double GetSpotLevel0Limit() const override { return level0; }
    double GetSpotValue5() const override { return v5; }
    double GetSpotValue6() const override { return v6; }
    double GetSpotValue43() const override { return v43; }
    double GetSpotValue44() const override { return v44; }
    double GetSpotNcr1() const override { return ncr1; }
    double GetSpotNcr2() const override { return ncr2; }
    bool GetHostParam36Flag() const override { return param36; }
    double GetValue(int p) const override {
        auto found = params.find(p);
        return found == params.end() ? 1e50 : found->second;
    }
    int GetDerivativesLevel(int, bool) const override { return derivativesLevel; }
    double GetSumValue() const override { return sum; }
    double GetGrossLimitOfClient() const override { return gross; }
};

double Num(const Row& row, const char* column) {
    auto found = row.find(column);
    return found == row.end() ? -999999 : atof(found->second.c_str());
}
std::string Str(const Row& row, const char* column) {
    auto found = row.find(column);
    return found == row.end() ? "(missing)" : found->second;
}

using test_support::WaitUntil;

std::string OutagePath() { return Sources().folder + "\\outage.db"; }

class DBClientTest : public HostTest {
protected:
    void PrepareTest() override {
        ASSERT_TRUE(Sources().ready) << "ODBCINI is not set";
        DeleteFileA((Sources().folder + "\\test.db").c_str());
        DeleteFileA((Sources().folder + "\\late\\test.db").c_str());
        SetFileAttributesA(OutagePath().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(OutagePath().c_str());
        RemoveDirectoryA((Sources().folder + "\\late").c_str());
        DeleteFileA((Sources().folder + "\\late.new\\test.db").c_str());
        RemoveDirectoryA((Sources().folder + "\\late.new").c_str());
        settings = std::make_unique<CVantrel_Settings>();
        settings->SetDBTableName(0, "MCalls");
        settings->SetDBTableName(1, "PortfolioLog");
        client = std::make_unique<CVantrel_DBClient>(KindDbType);
        client->SetPeriods(50, 5000);
    }
    void FinishTest() override {
        client.reset();
        settings.reset();
    }
    void MakeTables(bool optional = true, int textSize = 0) {
        TestDb db("VantrelTest");
        ASSERT_TRUE(db.IsOpen());
        ASSERT_TRUE(db.Exec(MCallsSql("MCalls", optional, textSize)));
        ASSERT_TRUE(db.Exec(kPortfolioLogSql));
    }
    std::vector<Row> Rows(const char* table) { return TestDb("VantrelTest").Select(std::string("SELECT * FROM ") + table + " ORDER BY rowid"); }
    bool WaitForRows(const char* table, size_t count) {
        return WaitUntil([&] { return Rows(table).size() >= count; });
    }
    void StartWriter(const char* dsn = "VantrelTest") { client->Start(dsn, "", "", "MCalls", "PortfolioLog"); }
    std::vector<std::string> MessageTexts() {
        std::vector<std::string> texts;
        for (const HostMessageLine& line : sim.MessageWindowCopy()) texts.push_back(line.text);
        return texts;
    }
    size_t CountMessages(const std::string& prefix) {
        size_t count = 0;
        for (const std::string& text : MessageTexts()) count += text.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

    std::unique_ptr<CVantrel_Settings> settings;
    std::unique_ptr<CVantrel_DBClient> client;
    FakeRow row;
};

int Today() {
    int date = 0;
    GetCurrentDateTime(&date, nullptr);
    return date;
}

TEST_F(DBClientTest, MarginCallOfKindTwoWritesEveryColumn) {
    MakeTables();
    row.params = {{10, 1.5}, {15, 2.25}, {6, 3.125}, {25, 4.0625}};
    row.marketType = 1;
    row.margin = -3e14;  // clamped
    ASSERT_TRUE(client->EnqueueMarginCall(2, 1, "Body 'quoted'", "Subj 'x'", "a@b.c;d@e.f", row, 93005));
    StartWriter();
    ASSERT_TRUE(WaitForRows("MCalls", 1));
    const Row r = Rows("MCalls")[0];
    EXPECT_EQ(Num(r, "MCType"), 0);
    EXPECT_EQ(Num(r, "TDate"), Today());
    EXPECT_EQ(Str(r, "MCTime"), "93005");
    EXPECT_DOUBLE_EQ(Num(r, "MCLevel"), 0);
    EXPECT_DOUBLE_EQ(Num(r, "Equity"), 1000.5);
    EXPECT_DOUBLE_EQ(Num(r, "Margin"), -1e14);
    EXPECT_DOUBLE_EQ(Num(r, "MinMargin"), 25);     // the closing margin level
    EXPECT_DOUBLE_EQ(Num(r, "LimitMargin"), 50);   // restriction
    EXPECT_DOUBLE_EQ(Num(r, "TargetMargin"), 35);  // demand
    EXPECT_DOUBLE_EQ(Num(r, "DepoValue"), 3);
    EXPECT_DOUBLE_EQ(Num(r, "MoneyValue"), 7);
    EXPECT_EQ(Str(r, "CCode"), "C1");
    EXPECT_EQ(Str(r, "FirmID"), "F1");
    // Bound texts keep their single quotes as they are.
    EXPECT_EQ(Str(r, "MsgText"), "Body 'quoted'");
    EXPECT_EQ(Str(r, "SubjText"), "Subj 'x'");
    EXPECT_EQ(Str(r, "EMails"), "a@b.c;d@e.f");
    EXPECT_EQ(Str(r, "MsgText2"), "NULL");
    EXPECT_EQ(Str(r, "MCSubType"), "1");
    EXPECT_EQ(Str(r, "CorrMargin"), "NULL");  // kind 0 only
    EXPECT_DOUBLE_EQ(Num(r, "RCV1"), 11.5);
    EXPECT_DOUBLE_EQ(Num(r, "RCV2"), -12.5);
    EXPECT_DOUBLE_EQ(Num(r, "VarMargin"), 1.5);
    EXPECT_DOUBLE_EQ(Num(r, "FutMrkAssets"), 2.25);
    EXPECT_DOUBLE_EQ(Num(r, "CbplUsed"), 3.125);
    EXPECT_DOUBLE_EQ(Num(r, "CbplUsedForPos"), 4.0625);
    client->Stop();
    EXPECT_FALSE(client->IsWorkerRunning());
}

// Which value columns each kind writes, and which it leaves NULL.
TEST_F(DBClientTest, ValuesByKind) {
    MakeTables();
    row.params = {{28, 28.5}, {18, 18.5}, {20, 0.5}, {21, 21.5}, {32, 32.5}};
    row.clientType = 1;  // no RCV values
    settings->SetCLGOLevel(0.25);
    const int kinds[] = {0, 1, 3, 4, 7, 8, 11};
    for (int kind : kinds) ASSERT_TRUE(client->EnqueueMarginCall(kind, 2, "t", "s", "", row, 100000));
    StartWriter();
    ASSERT_TRUE(WaitForRows("MCalls", 7));
    const std::vector<Row> rows = Rows("MCalls");
    struct Expect {
        int type;
        const char* equity;
        double margin;
        const char* minMargin;
        const char* subType;
        const char* corrMargin;
        double level;
    };
    const Expect expected[] = {
        {8, "1000.5", 300.25, "150.25", "2", "200.75", 0},  // kind 0: portfolio valuation
        {-1, "NULL", 0, "NULL", "NULL", "NULL", 0},         // kinds 1 and 3: no values
        {-1, "NULL", 0, "NULL", "NULL", "NULL", 0},
        {1, "NULL", 28.5, "NULL", "NULL", "NULL", 0},
        {3, "NULL", 77, "NULL", "NULL", "NULL", 1},  // parameter 20 not below the level 0: the sum
        {4, "NULL", 21.5, "NULL", "NULL", "NULL", 0},
        {11, "NULL", 32.5, "NULL", "NULL", "NULL", 5000},
    };
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE("kind " + std::to_string(kinds[i]));
        const Row& r = rows[i];
        EXPECT_EQ(Num(r, "MCType"), expected[i].type);
        EXPECT_EQ(Str(r, "Equity"), expected[i].equity);
        EXPECT_DOUBLE_EQ(Num(r, "Margin"), expected[i].margin);
        EXPECT_EQ(Str(r, "MinMargin"), expected[i].minMargin);
        EXPECT_EQ(Str(r, "LimitMargin"), "NULL");
        EXPECT_EQ(Str(r, "MCSubType"), expected[i].subType);
        EXPECT_EQ(Str(r, "CorrMargin"), expected[i].corrMargin);
        EXPECT_DOUBLE_EQ(Num(r, "MCLevel"), expected[i].level);
        EXPECT_EQ(Str(r, "RCV1"), "NULL");
        EXPECT_EQ(Str(r, "VarMargin"), "NULL");
        EXPECT_EQ(Str(r, "MCTime"), "100000");
    }
}

// The kinds whose record takes its parameter or level from the settings: the funds adequacy of both level
// sets at the row's level, the collateral ratio below its level, the composite criterion by the parameter
// of the row's slot (the portfolio's value writes the values of kind 0) and the arbitrary risk parameter.
TEST_F(DBClientTest, ValuesByKindFromSettings) {
    MakeTables();
    row.params = {{17, 17.5}, {18, 18.5}, {19, 19.5}, {20, 0.12}, {24, 24.5}, {31, 31.5}};
    row.clientType = 1;  // no RCV values
    settings->SetCLGOLevel(0.25);
    settings->SetSFRLevel(1, 0.75);
    settings->SetSFRLevelFp(1, 0.6);
    settings->SetCompCriterionRiskParam(0, 17);
    settings->SetCompCriterionRiskParamVal(0, 3.5);
    settings->SetCompCriterionRiskParam(1, 31);
    settings->SetCompCriterionRiskParamVal(1, 4.5);
    settings->SetUPParam(24);
    settings->SetUPLevel(2.5);
    const struct {
        int kind;
        int rowKind;  // the composite criterion's slot
        const char* equity;
        double margin;
        const char* minMargin;
        double level;
    } cases[] = {
        {5, 0, "NULL", 18.5, "NULL", 0.75},
        {6, 0, "NULL", 19.5, "NULL", 0.6},
        {7, 0, "NULL", 0.12, "NULL", 0},  // below the level: the ratio itself
        {9, 0, "NULL", 17.5, "NULL", 3.5},
        {9, 1, "1000.5", 300.25, "150.25", 0},
        {10, 0, "NULL", 24.5, "NULL", 2.5},
    };
    for (const auto& c : cases) {
        row.rowKind = c.rowKind;
        ASSERT_TRUE(client->EnqueueMarginCall(c.kind, 0, "t", "s", "", row, 100000));
    }
    StartWriter();
    ASSERT_TRUE(WaitForRows("MCalls", std::size(cases)));
    const std::vector<Row> rows = Rows("MCalls");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("kind " + std::to_string(cases[i].kind) + ", slot " + std::to_string(cases[i].rowKind));
        const Row& r = rows[i];
        EXPECT_EQ(Num(r, "MCType"), KindDbType(cases[i].kind));
        EXPECT_EQ(Str(r, "Equity"), cases[i].equity);
        EXPECT_DOUBLE_EQ(Num(r, "Margin"), cases[i].margin);
        EXPECT_EQ(Str(r, "MinMargin"), cases[i].minMargin);
        EXPECT_DOUBLE_EQ(Num(r, "MCLevel"), cases[i].level);
    }
}

// The margin levels of the host's settings, set by the test.
class LevelSettings : public CVantrel_Settings {
public:
    using CSettings::Values;
    using CSettings::m_values;
};

// Levels and values of a kind-2 record beyond the columns' room are written clamped like every other
// number column, and a NaN as NULL: the record is never lost to a literal the database refuses.
TEST_F(DBClientTest, KindTwoNumbersAreClampedAndNaNIsNull) {
    MakeTables();
    settings.reset();
    auto levels = std::make_unique<LevelSettings>();
    levels->SetDBTableName(0, "MCalls");
    LevelSettings* probe = levels.get();
    settings = std::move(levels);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* column;
        std::function<void(double)> set;
    } columns[] = {
        {"LimitMargin", [&](double v) { probe->m_values.restrictionMarginLevel = v; }},
        {"TargetMargin", [&](double v) { probe->m_values.demandMarginLevel = v; }},
        {"DepoValue", [&](double v) { row.v6 = v; }},
        {"MoneyValue", [&](double v) { row.v43 = v; }},
        {"Equity", [&](double v) { row.assets = v; }},
        {"Margin", [&](double v) { row.margin = v; }},
    };
    const struct {
        double value;
        const char* written;
    } values[] = {{3e20, "100000000000000"}, {-2e15, "-100000000000000"}, {1e50, "100000000000000"}, {nan, "NULL"}};
    const FakeRow plain = row;
    const LevelSettings::Values plainLevels = probe->m_values;
    size_t records = 0;
    for (const auto& column : columns) {
        for (const auto& value : values) {
            row = plain;
            row.v5 = row.v44 = 0;
            probe->m_values = plainLevels;
            column.set(value.value);
            ASSERT_TRUE(client->EnqueueMarginCall(2, 0, "t", "s", "", row, 100000));
            ++records;
        }
    }
    StartWriter();
    ASSERT_TRUE(WaitForRows("MCalls", records)) << testing::PrintToString(MessageTexts());
    const std::vector<Row> rows = Rows("MCalls");
    ASSERT_EQ(rows.size(), records);
    size_t i = 0;
    for (const auto& column : columns) {
        for (const auto& value : values) {
            const Row& r = rows[i++];
            const std::string written = Str(r, column.column);
            if (std::string(value.written) == "NULL") {
                EXPECT_EQ(written, "NULL") << column.column << " " << value.value;
            } else {
                EXPECT_DOUBLE_EQ(atof(written.c_str()), atof(value.written)) << column.column << " " << value.value;
            }
        }
    }
    EXPECT_EQ(CountMessages(LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20)), 0u);
}

TEST_F(DBClientTest, WithoutOptionalColumnsTheStatementLeavesThemOut) {
    MakeTables(false);
    ASSERT_TRUE(client->EnqueueMarginCall(0, 1, "t", "s", "e", row, 120000));
    StartWriter();
    ASSERT_TRUE(WaitForRows("MCalls", 1));
    const Row r = Rows("MCalls")[0];
    EXPECT_EQ(r.count("MCSubType"), 0u);
    EXPECT_EQ(Str(r, "MsgText"), "t");
}

TEST_F(DBClientTest, TextIsSplitByTheColumnSizesLearnedAtConnect) {
    MakeTables(true, 10);
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetMsgTextSize("MsgText3") == 10; }));
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, "0123456789abcdefghijKLMNO", "s", "", row, 1));
    // An empty text writes no message-text column.
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, "", "s", "", row, 2));
    ASSERT_TRUE(WaitForRows("MCalls", 2));
    const std::vector<Row> rows = Rows("MCalls");
    EXPECT_EQ(Str(rows[0], "MsgText"), "0123456789");
    EXPECT_EQ(Str(rows[0], "MsgText2"), "abcdefghij");
    EXPECT_EQ(Str(rows[0], "MsgText3"), "KLMNO");
    EXPECT_EQ(Str(rows[0], "MsgText4"), "NULL");
    EXPECT_EQ(Str(rows[1], "MsgText"), "NULL");
}

// A text longer than the table's message-text columns is cut to them alike whether it was queued
// before the connection learned their sizes or after, and the cut is said once.
TEST_F(DBClientTest, ATextLongerThanItsColumnsIsCutAlikeWheneverQueuedAndSaidOnce) {
    MakeTables(true, 10);
    std::string text;
    for (int i = 0; text.size() < 82; ++i) text += std::to_string(i) + ",";
    text.resize(82);
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, text.c_str(), "s", "", row, 1));
    StartWriter();
    ASSERT_TRUE(WaitForRows("MCalls", 1));
    ASSERT_EQ(client->GetMsgTextSize("MsgText5"), 10);
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, text.c_str(), "s", "", row, 2));
    ASSERT_TRUE(WaitForRows("MCalls", 2));
    for (const Row& r : Rows("MCalls")) {
        std::string landed;
        for (size_t n = 0; n < kMsgTextColumnCount; ++n) landed += Str(r, MsgTextColumnName(n).c_str());
        EXPECT_EQ(landed, text.substr(0, 50));
    }
    char said[768];
    snprintf(said, sizeof said, LoadResString(IDS_DB_TEXT_CUT).c_str(), "MCalls", 50, 82ULL);
    EXPECT_EQ(CountMessages(said), 1u) << testing::PrintToString(MessageTexts());
}

TEST_F(DBClientTest, ColumnsWithoutSizeKeepTheDefaultPieces) {
    MakeTables(true, 0);
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return CountMessages("Connected to DB") + CountMessages(LoadResString(IDS_DB_CONNECTED)) > 0; }));
    const std::string text(600, 'x');
    ASSERT_TRUE(client->EnqueueMarginCall(4, 0, text.c_str(), "s", "", row, 1));
    ASSERT_TRUE(WaitForRows("MCalls", 1));
    const Row r = Rows("MCalls")[0];
    const int first = client->GetMsgTextSize("MsgText");
    ASSERT_GT(first, 0);
    EXPECT_EQ(Str(r, "MsgText") + (Str(r, "MsgText2") == "NULL" ? "" : Str(r, "MsgText2")) +
                  (Str(r, "MsgText3") == "NULL" ? "" : Str(r, "MsgText3")),
              text);
}

TEST_F(DBClientTest, MissingTextOrSubjectQueuesNothing) {
    EXPECT_FALSE(client->EnqueueMarginCall(0, 0, nullptr, "s", "", row, 1));
    EXPECT_FALSE(client->EnqueueMarginCall(0, 0, "t", nullptr, "", row, 1));
    EXPECT_EQ(client->GetQueueSize(), 0u);
}

TEST_F(DBClientTest, PortfolioLogRecordsBySpotAndDerivativesClients) {
    MakeTables();
    row.params = {{10, 1.5}, {19, 19.5}, {15, 2.25}, {6, 3.125}, {25, 4.0625}};
    row.marketType = 1;
    row.clientType = 5;
    row.client = "O'Neil";
    ASSERT_TRUE(client->EnqueuePortfolioLog(row, 90507));
    FakeRow derivatives;
    derivatives.marketType = 2;
    derivatives.params = row.params;
    ASSERT_TRUE(client->EnqueuePortfolioLog(derivatives, 235959));
    StartWriter();
    ASSERT_TRUE(WaitForRows("PortfolioLog", 2));
    const std::vector<Row> rows = Rows("PortfolioLog");
    const Row& spot = rows[0];
    EXPECT_EQ(Num(spot, "TDate"), Today());
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%04d-%02d-%02d 09:05:07", Today() / 10000, Today() / 100 % 100, Today() % 100);
    EXPECT_EQ(Str(spot, "TimeStamp").substr(0, 19), stamp);
    EXPECT_EQ(Str(spot, "RecordType"), "1");
    EXPECT_EQ(Str(spot, "ClientCode"), "O'Neil");
    EXPECT_EQ(Str(spot, "FuturesCode"), "SPBFUT01");
    EXPECT_EQ(Str(spot, "LimitKind"), "T2");
    EXPECT_EQ(Str(spot, "MarginType"), "MD+");
    EXPECT_DOUBLE_EQ(Num(spot, "Assets"), 1000.5);
    EXPECT_EQ(Str(spot, "Margin"), "NULL");
    EXPECT_DOUBLE_EQ(Num(spot, "InitMargin"), 300.25);
    EXPECT_DOUBLE_EQ(Num(spot, "MinMargin"), 150.25);
    EXPECT_DOUBLE_EQ(Num(spot, "CorrMargin"), 200.75);
    EXPECT_DOUBLE_EQ(Num(spot, "RCV1"), 11.5);
    EXPECT_DOUBLE_EQ(Num(spot, "RCV2"), -12.5);
    EXPECT_DOUBLE_EQ(Num(spot, "VarMargin"), 1.5);
    EXPECT_DOUBLE_EQ(Num(spot, "FutRateAssetOpen"), 19.5);
    EXPECT_DOUBLE_EQ(Num(spot, "FutMrkAssets"), 2.25);
    EXPECT_DOUBLE_EQ(Num(spot, "CbplUsed"), 3.125);
    EXPECT_DOUBLE_EQ(Num(spot, "CbplUsedForPos"), 4.0625);
    const Row& fut = rows[1];
    EXPECT_EQ(Str(fut, "MarginType"), "F");
    EXPECT_EQ(Str(fut, "FuturesCode"), "NULL");
    EXPECT_EQ(Str(fut, "LimitKind"), "NULL");
    for (const char* column : {"Margin", "InitMargin", "MinMargin", "CorrMargin", "RCV1", "RCV2"}) {
        EXPECT_EQ(Str(fut, column), "NULL") << column;
    }
    EXPECT_DOUBLE_EQ(Num(fut, "VarMargin"), 1.5);
}

// A table name from the INI file is an identifier: a "]" cannot end it and let the rest run as SQL.
// A name that cannot be an identifier is the record's own fault: it is set aside, the next goes out.
TEST_F(DBClientTest, TableNameCannotInjectStatements) {
    MakeTables();
    settings->SetDBTableName(0, "MCalls\n");
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "t", "s", "", row, 1));
    settings->SetDBTableName(0, "MCalls");
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "ok", "s", "", row, 1));
    settings->SetDBTableName(0, "MCalls]; DROP TABLE PortfolioLog; --");
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "t", "s", "", row, 1));
    StartWriter();
    ASSERT_TRUE(WaitForRows("MCalls", 1));
    const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(failed) == 2; }));
    EXPECT_EQ(Str(Rows("MCalls")[0], "MsgText"), "ok");
    TestDb db("VantrelTest");
    EXPECT_EQ(db.Select("SELECT name FROM sqlite_master WHERE name='PortfolioLog'").size(), 1u);
    // A table the database does not have may come with the database put back: that record waits.
    EXPECT_EQ(client->GetQueueSize(), 1u);

    // Quoted with the driver's quote, which doubles inside; a driver that quotes nothing takes plain
    // names only.
    const struct {
        const char* name;
        char quote;
        const char* quoted;  // null: refused
    } names[] = {{"a]b", '"', "\"a]b\""},     {"a\"b", '"', "\"a\"\"b\""}, {"MCalls; --", '"', "\"MCalls; --\""},
                 {"a`b", '`', "`a``b`"},       {"Plain_1", ' ', "Plain_1"},   {"Not plain", ' ', nullptr},
                 {"a\"b", ' ', nullptr},        {"a\tb", '"', nullptr},        {"", '"', nullptr}};
    for (const auto& n : names) {
        std::string quoted;
        EXPECT_EQ(QuoteSqlIdentifier(n.name, quoted, n.quote), n.quoted != nullptr) << n.name;
        if (n.quoted) {
            EXPECT_EQ(quoted, n.quoted);
        }
    }
}

// Column probing takes the names as names: "_" in a name matches no other character.
TEST_F(DBClientTest, ColumnProbeMatchesNamesExactly) {
    TestDb db("VantrelTest");
    ASSERT_TRUE(db.Exec("CREATE TABLE MXalls (MCSubType, MsgText VARCHAR(40))"));
    ASSERT_TRUE(db.Exec("CREATE TABLE M_alls (Other)"));
    CVantrel_DBConnection connection;
    ASSERT_TRUE(connection.Connect("VantrelTest", "", "", nullptr, nullptr));
    int size = 0;
    EXPECT_TRUE(connection.HasColumn("MXalls", "MsgText", &size));
    EXPECT_EQ(size, 40);
    EXPECT_FALSE(connection.HasColumn("M_alls", "MCSubType"));
    EXPECT_FALSE(connection.HasColumn("MXalls", "MCSub_ype"));
    EXPECT_TRUE(connection.HasColumn("M_alls", "Other"));
}

TEST_F(DBClientTest, DatabaseDownAtStartIsWrittenOnceItComesUp) {
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "first", "s", "", row, 1));
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "second", "s", "", row, 2));
    client->Start("VantrelLate", "", "", "MCalls", "PortfolioLog");
    const std::string failed = LoadResString(IDS_DB_CONNECT_FAILED).substr(0, 10);
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(failed) >= 2; }));  // at once and after the period
    EXPECT_EQ(client->GetQueueSize(), 2u);
    // The database comes up whole, with its table: made aside and its folder put in place at once, so
    // that the writer never finds the folder without the table.
    {
        TestDb db("VantrelTest");
        ASSERT_TRUE(db.IsOpen());
        ASSERT_TRUE(db.Exec(MCallsSql("MCalls", true, 0)));
    }
    const std::string aside = Sources().folder + "\\late.new";
    ASSERT_TRUE(CreateDirectoryA(aside.c_str(), nullptr));
    ASSERT_TRUE(MoveFileA((Sources().folder + "\\test.db").c_str(), (aside + "\\test.db").c_str()));
    ASSERT_TRUE(MoveFileA(aside.c_str(), (Sources().folder + "\\late").c_str()));
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }));
    client->Stop();
    const std::vector<Row> rows = TestDb("VantrelLate").Select("SELECT * FROM MCalls ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Str(rows[0], "MsgText"), "first");
    EXPECT_EQ(Str(rows[1], "MsgText"), "second");
    EXPECT_EQ(CountMessages(LoadResString(IDS_DB_CONNECTED)), 1u);
}

// A record whose insert failed because the connection went is kept and written after the reconnect.
TEST_F(DBClientTest, ConnectionLostInTheMiddleLosesNoRecord) {
    MakeTables();
    StartWriter();
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "before", "s", "", row, 1));
    ASSERT_TRUE(WaitForRows("MCalls", 1));
    client->BreakConnectionForTest();
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "during", "s", "", row, 2));
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "after", "s", "", row, 3));
    ASSERT_TRUE(WaitForRows("MCalls", 3));
    const std::vector<Row> rows = Rows("MCalls");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Str(rows[1], "MsgText"), "during");
    EXPECT_EQ(Str(rows[2], "MsgText"), "after");
    const std::vector<HostMessageLine> lines = sim.MessageWindowCopy();
    size_t disconnected = 0, connected = 0;
    for (const HostMessageLine& line : lines) {
        if (line.text == LoadResString(IDS_DB_DISCONNECTED)) {
            ++disconnected;
            EXPECT_EQ(line.label, "Margin Call");
            EXPECT_EQ(line.kind, 1);
        }
        connected += line.text == LoadResString(IDS_DB_CONNECTED);
        EXPECT_TRUE(line.fromWorker);
    }
    EXPECT_EQ(disconnected, 1u);
    EXPECT_EQ(connected, 2u);
}

// A record is found in its table by the columns that make it one, NULL codes too; a table that cannot
// be asked says so.
TEST_F(DBClientTest, ARecordIsFoundByTheColumnsThatMakeItOne) {
    MakeTables();
    CVantrel_DBConnection connection;
    ASSERT_TRUE(connection.Connect("VantrelTest", "", "", "MCalls", nullptr));
    MCALL_DB_ITEM notice(0, "MCalls", 93005, "F1", "Клиент");
    notice.MCKind = 2;
    notice.MsgTexts = {"t"};
    MCALL_DB_ITEM log(1, "PortfolioLog", 93005, "F1", "C1");
    log.RecordType = 1;
    log.LimitKind = "T2";
    ASSERT_TRUE(connection.InsertMarginCall(notice));
    ASSERT_TRUE(connection.InsertPortfolioLog(log));
    const std::function<void(MCALL_DB_ITEM&)> others[] = {
        [](MCALL_DB_ITEM& i) { i.Time = 93006; },
        [](MCALL_DB_ITEM& i) { CopyTextToBuffer(i.FirmCode, sizeof i.FirmCode, "F2"); },
        [](MCALL_DB_ITEM& i) { CopyTextToBuffer(i.ClientCode, sizeof i.ClientCode, "C2"); },
        [](MCALL_DB_ITEM& i) { i.MCKind = 0; i.RecordType = 2; },
        [](MCALL_DB_ITEM& i) { i.TDate += 1; },
    };
    for (const MCALL_DB_ITEM& item : {notice, log}) {
        bool found = false;
        ASSERT_TRUE(connection.FindRecord(item, found)) << connection.LastSqlMessage();
        EXPECT_TRUE(found) << item.ItemKind;
        for (size_t n = 0; n < std::size(others); ++n) {
            MCALL_DB_ITEM other = item;
            others[n](other);
            ASSERT_TRUE(connection.FindRecord(other, found));
            EXPECT_FALSE(found) << item.ItemKind << " " << n;
        }
    }
    MCALL_DB_ITEM coded = log;
    coded.FuturesCode = "SPBFUT01";
    bool found = true;
    ASSERT_TRUE(connection.FindRecord(coded, found));
    EXPECT_FALSE(found);
    MCALL_DB_ITEM missing = notice;
    CopyTextToBuffer(missing.TableName, sizeof missing.TableName, "Missing");
    EXPECT_FALSE(connection.FindRecord(missing, found));
}

// A record whose commit failed with its connection is looked for before it is written again: one
// the database took before the failure is not written twice. Where the table cannot be searched the
// record is written again and the possible double said once.
TEST_F(DBClientTest, ARecordOfAStatementWithoutAnAnswerIsNotWrittenTwice) {
    MakeTables();
    StartWriter();
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "before", "s", "", row, 1));
    ASSERT_TRUE(WaitForRows("MCalls", 1));
    // The database took the record, and the answer was lost with the connection.
    client->BeforeNextCommitForTest([](CVantrel_DBConnection& connection) {
        EXPECT_TRUE(connection.Commit());
        connection.BreakConnection();
    });
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "during", "s", "", row, 2));
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "after", "s", "", row, 3));
    ASSERT_TRUE(WaitForRows("MCalls", 3));
    client->Stop();
    std::vector<Row> rows = Rows("MCalls");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Str(rows[1], "MsgText"), "during");
    EXPECT_EQ(Str(rows[2], "MsgText"), "after");
    char doubled[512];
    snprintf(doubled, sizeof doubled, LoadResString(IDS_DB_ROW_MAY_BE_DOUBLED).c_str(), "MCalls");
    EXPECT_EQ(CountMessages(doubled), 0u);

    // A table that takes records but cannot be read: a view that fails every read, written through
    // its trigger.
    {
        TestDb db("VantrelTest");
        ASSERT_TRUE(db.Exec("ALTER TABLE MCalls RENAME TO Stored"));
        ASSERT_TRUE(db.Exec("CREATE VIEW MCalls AS SELECT * FROM Stored WHERE abs(-9223372036854775807 - 1) > 0"));
        ASSERT_TRUE(db.Exec("CREATE TRIGGER take INSTEAD OF INSERT ON MCalls BEGIN INSERT INTO Stored "
                            "(MCType,TDate,MCTime,CCode,FirmID,MsgText) VALUES(NEW.MCType,NEW.TDate,NEW.MCTime,"
                            "NEW.CCode,NEW.FirmID,NEW.MsgText); END"));
    }
    StartWriter();
    for (int i = 0; i < 2; ++i) {
        client->BreakConnectionForTest();
        ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "again", "s", "", row, 4 + i));
        ASSERT_TRUE(WaitForRows("Stored", 4 + i));
    }
    client->Stop();
    EXPECT_EQ(CountMessages(doubled), 1u) << testing::PrintToString(MessageTexts());
}

// The database taken away in every way a running writer meets: locked by another program, made
// read-only, its file removed and put back, the connection broken. Nothing within the queue's size is
// lost and nothing is written twice; each failure is shown once, however often it is retried.
TEST_F(DBClientTest, DatabaseOutageLosesNothing) {
    {
        TestDb db("VantrelOutage");
        ASSERT_TRUE(db.IsOpen());
        ASSERT_TRUE(db.Exec(MCallsSql("MCalls", true, 0)));
    }
    auto outageRows = [] { return TestDb("VantrelOutage").Select("SELECT MsgText FROM MCalls ORDER BY rowid"); };
    int sent = 0;
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(client->EnqueueMarginCall(0, 0, ("r" + std::to_string(sent)).c_str(), "s", "", row, sent));
            ++sent;
        }
    };
    const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
    // Waits until the writer has failed on the head record.
    auto retried = [&](size_t before) {
        return WaitUntil([&] { return CountMessages(failed) > before; });
    };
    client->Start("VantrelOutage", "", "", "MCalls", nullptr);
    send(5);
    ASSERT_TRUE(WaitUntil([&] { return outageRows().size() == 5; }));

    // Locked: another program holds a write transaction.
    {
        TestDb holder("VantrelOutage");
        ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
        const size_t before = CountMessages(failed);
        send(5);
        ASSERT_TRUE(retried(before));
        EXPECT_EQ(client->GetQueueSize(), 5u);
        ASSERT_TRUE(holder.Exec("COMMIT"));
    }
    ASSERT_TRUE(WaitUntil([&] { return outageRows().size() == 10; }));

    // Read-only: the file's attribute, and the database's own mark, which binds a writer with
    // administrator rights too (byte 18 of its header above 2; the change counter moves so that every
    // connection reads the header again).
    auto markReadOnly = [&](bool readOnly) {
        std::string bytes = ReadFileBytes(OutagePath());
        ASSERT_GT(bytes.size(), 100u);
        bytes[18] = readOnly ? 3 : 1;
        bytes[27] = static_cast<char>(bytes[27] + 1);
        SetFileAttributesA(OutagePath().c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE file = CreateFileA(OutagePath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), 100, &written, nullptr));
        CloseHandle(file);
        if (readOnly) SetFileAttributesA(OutagePath().c_str(), FILE_ATTRIBUTE_READONLY);
    };
    markReadOnly(true);
    {
        const size_t before = CountMessages(failed);
        send(5);
        ASSERT_TRUE(retried(before));
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 5u; }));
        EXPECT_EQ(outageRows().size(), 10u);
    }
    markReadOnly(false);
    ASSERT_TRUE(WaitUntil([&] { return outageRows().size() == 15; }));

    // Removed, then put back.
    const std::string kept = OutagePath() + ".kept";
    ASSERT_TRUE(CopyFileA(OutagePath().c_str(), kept.c_str(), FALSE));
    ASSERT_TRUE(DeleteFileA(OutagePath().c_str()));
    {
        const size_t before = CountMessages(failed);
        send(5);
        ASSERT_TRUE(retried(before));
        EXPECT_EQ(client->GetQueueSize(), 5u);
    }
    ASSERT_TRUE(MoveFileExA(kept.c_str(), OutagePath().c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(WaitUntil([&] { return outageRows().size() == 20; }));

    // The connection broken under the writer.
    client->BreakConnectionForTest();
    send(5);
    ASSERT_TRUE(WaitUntil([&] { return outageRows().size() == 25; }));
    client->Stop();

    const std::vector<Row> rows = outageRows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(sent));
    for (int i = 0; i < sent; ++i) EXPECT_EQ(Str(rows[i], "MsgText"), "r" + std::to_string(i));
    // Each outage is shown once: its failure and "DB disconnected", not once per reconnect.
    EXPECT_LE(CountMessages(failed), 8u);
    EXPECT_LE(CountMessages(LoadResString(IDS_DB_CONNECTED)), 9u);
}

// A record that the database refuses for its data is logged with its values and set aside; the
// classes of SQL states tell its fault from one of the database.
TEST_F(DBClientTest, ARecordRefusedForItsDataIsSetAside) {
    MakeTables();
    // The database's reason in Cyrillic, as the database speaks it (UTF-8); the message window shows it
    // in the module's code page.
    const char reason[] = "Запись отклонена";
    std::wstring wide(64, L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(1251, 0, reason, -1, &wide[0], 64) - 1));
    std::string utf8(256, '\0');
    utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], 256, nullptr, nullptr) - 1));
    {
        TestDb db("VantrelTest");
        ASSERT_TRUE(db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON MCalls WHEN NEW.MsgText = 'bad' "
                            "BEGIN SELECT RAISE(ABORT, '" + utf8 + "'); END"));
    }
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "bad", "s", "", row, 1));
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "good", "s", "", row, 2));
    StartWriter();
    // The driver answers every refusal with a general error: the record waits like one of a database
    // that is away, until the refusal goes.
    const std::string failed = LoadResString(IDS_MC_DB_INSERT_FAILED).substr(0, 20);
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(failed) == 1; }));
    EXPECT_EQ(client->GetQueueSize(), 2u);
    size_t saidAsItIs = 0;
    for (const std::string& text : MessageTexts()) saidAsItIs += text.find(reason) != std::string::npos;
    EXPECT_EQ(saidAsItIs, 1u) << testing::PrintToString(MessageTexts());
    TestDb("VantrelTest").Exec("DROP TRIGGER refuse");
    ASSERT_TRUE(WaitForRows("MCalls", 2));
    EXPECT_EQ(Str(Rows("MCalls")[0], "MsgText"), "bad");

    struct Case {
        const char* state;
        bool recordFault;
    } cases[] = {{"22001", true}, {"22003", true}, {"23000", true}, {"23505", true}, {"HY000", false},
                 {"S1000", false}, {"08S01", false}, {"08003", false}, {"42S02", false}, {"40001", false},
                 // A character the database's encoding refuses can only be in the record's own texts.
                 {"22021", true}, {"22P05", true}};
    for (const Case& c : cases) EXPECT_EQ(CVantrel_DBConnection::IsDataFaultState(c.state), c.recordFault) << c.state;
}

// A missing table or column, a refused right or a statement the table does not take is the table's
// fault in either numbering of SQL states; the connection asks the driver manager for the newer one.
TEST_F(DBClientTest, TableFaultsAreKnownInBothNumberings) {
    struct Case {
        const char* state;
        bool tableFault;
    } cases[] = {{"42S01", true}, {"42S02", true}, {"42S21", true}, {"42S22", true}, {"42000", true},
                 {"42501", true}, {"42P01", true}, {"S0001", true}, {"S0002", true}, {"S0021", true},
                 {"S0022", true}, {"37000", true}, {"S1000", false}, {"HY000", false}, {"08S01", false},
                 {"22001", false}, {"23502", false}, {"01004", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(CVantrel_DBConnection::IsTableFaultState(c.state), c.tableFault) << c.state;

    CVantrel_DBConnection connection;
    ASSERT_TRUE(connection.Connect("VantrelTest", "", "", nullptr, nullptr));
    MCALL_DB_ITEM item(0, "Missing", 1, "F1", "C1");
    item.MsgTexts = {"t"};
    EXPECT_FALSE(connection.InsertMarginCall(item));
    // The driver's general error in the older numbering is S1000.
    EXPECT_STREQ(connection.LastSqlState(), "HY000") << connection.LastSqlMessage();
}

TEST_F(DBClientTest, StopWritesWhatIsQueuedAndSaysWhatWasLost) {
    MakeTables();
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(LoadResString(IDS_DB_CONNECTED)) == 1; }));
    for (int i = 0; i < 20; ++i) client->EnqueueMarginCall(0, 0, "queued", "s", "", row, i);
    client->Stop();
    EXPECT_FALSE(client->IsWorkerRunning());
    EXPECT_EQ(Rows("MCalls").size(), 20u);
    EXPECT_EQ(MessageTexts().back(), LoadResString(IDS_DB_DISCONNECTED));
    EXPECT_EQ(sim.MessageWindowCopy().back().label, "");

    // A writer that cannot reach its database loses what waits, and says so.
    client->EnqueueMarginCall(0, 0, "lost", "s", "", row, 1);
    client->Start("VantrelLate", "", "", "MCalls", nullptr);
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(LoadResString(IDS_DB_CONNECT_FAILED).substr(0, 10)) >= 1; }));
    client->Stop();
    EXPECT_FALSE(client->IsWorkerRunning());
    char lost[256];
    snprintf(lost, sizeof lost, LoadResString(IDS_DB_RECORDS_LOST).c_str(), 1ULL);
    EXPECT_EQ(MessageTexts().back(), lost);
    EXPECT_EQ(client->GetQueueSize(), 0u);
}

TEST_F(DBClientTest, StartRulesAndThreadName) {
    client->Start("", "", "", "MCalls", nullptr);
    EXPECT_FALSE(client->IsWorkerRunning());
    client->Start("VantrelTest", nullptr, "", "MCalls", nullptr);
    EXPECT_FALSE(client->IsWorkerRunning());
    client->Start("VantrelTest", "", "", nullptr, nullptr);
    EXPECT_TRUE(client->IsWorkerRunning());
    ASSERT_TRUE(WaitUntil([&] { return sim.CountCalls(host_entry::NameThread) == 1; }));
    EXPECT_EQ(sim.CallsTo(host_entry::NameThread)[0].args.compare(0, 10, "DBClient ("), 0);
    // A start while the worker is there only stops it.
    client->Start("VantrelTest", "", "", nullptr, nullptr);
    EXPECT_FALSE(client->IsWorkerRunning());
}

TEST_F(DBClientTest, QueueDropsTheOldestBeyondItsBound) {
    for (size_t i = 0; i <= kDBQueueLimit; ++i) {
        row.client = "C" + std::to_string(i);
        client->EnqueuePortfolioLog(row, 1);
    }
    EXPECT_EQ(client->GetQueueSize(), kDBQueueLimit + 1);
    EXPECT_TRUE(sim.MessageWindowCopy().empty());
    row.client = "NEW";
    client->EnqueuePortfolioLog(row, 1);
    EXPECT_EQ(client->GetQueueSize(), kDBQueueLimit + 1);
    const std::vector<HostMessageLine> lines = sim.MessageWindowCopy();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Portfolio log Item 'C0[F1]' excluded due to queue overflow (queue size 10001)");
    EXPECT_EQ(lines[0].kind, 3);
    EXPECT_EQ(lines[0].label, LoadResString(IDS_CLOSING));
    EXPECT_EQ(client->GetQueuedItems().front().ClientCode, std::string("C1"));
}

// With a keeping file, a record beyond the bound goes to the file instead of pushing out the oldest;
// the overflow is shown once, and the file's records come back at the next start ahead of the queue.
TEST_F(DBClientTest, QueueBeyondItsBoundKeepsTheNewInTheFile) {
    TempFolder folder;
    const std::string file = folder.Path() + "\\VantrelDB.dat";
    client->SetKeepingFile(file);
    for (size_t i = 0; i <= kDBQueueLimit; ++i) {
        row.client = "C" + std::to_string(i);
        client->EnqueuePortfolioLog(row, 1);
    }
    for (int i = 0; i < 3; ++i) {
        row.client = "N" + std::to_string(i);
        client->EnqueuePortfolioLog(row, 1);
    }
    // The other table has room of its own.
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "t", "s", "", row, 1));
    EXPECT_EQ(client->GetQueueSize(), kDBQueueLimit + 2);
    EXPECT_EQ(client->GetQueuedItems().front().ClientCode, std::string("C0"));
    const std::vector<HostMessageLine> lines = sim.MessageWindowCopy();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find(file), std::string::npos);
    EXPECT_EQ(lines[0].label, LoadResString(IDS_CLOSING));

    // Nowhere to write: the queue goes to the file (each record as it came, for no writer ran), and the
    // file's records come back at the next start in the order they came, ahead of the queue.
    client->SetPeriods(60000, 2000);
    client->Start("VantrelLate", "", "", "MCalls", "PortfolioLog");
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(LoadResString(IDS_DB_CONNECT_FAILED).substr(0, 10)) >= 1; }));
    client->Stop();
    EXPECT_EQ(client->GetQueueSize(), 0u);
    client.reset();
    CVantrel_DBClient next;
    next.SetKeepingFile(file);
    row.client = "LATER";
    next.EnqueuePortfolioLog(row, 1);
    next.SetPeriods(60000, 2000);
    next.Start("VantrelLate", "", "", "MCalls", "PortfolioLog");
    const std::vector<MCALL_DB_ITEM> items = next.GetQueuedItems();
    ASSERT_EQ(items.size(), kDBQueueLimit + 6);
    auto at = [&](const char* code) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].ClientCode == std::string(code)) return i;
        }
        return items.size();
    };
    EXPECT_LT(at("C10000"), at("N0"));
    EXPECT_LT(at("N2"), items.size() - 1);
    EXPECT_EQ(items.back().ClientCode, std::string("LATER"));
    next.Stop();
}

// A kept record reads back as it was written, whatever its texts hold; a line that is no record is
// refused.
TEST_F(DBClientTest, KeptRecordsReadBackAsWritten) {
    MCALL_DB_ITEM item(0, "MCalls", 93005, "F\t1", "C\\1");
    item.MsgTexts = {"Строка\tс табуляцией\nи переводом", "\\ обратная черта \\n"};
    CopyTextToBuffer(item.SubjText, sizeof item.SubjText, "Тема «кавычки»");
    item.Margin = -1e14;
    item.Rcv1 = 1.0 / 3;
    item.FuturesCode = "";
    item.MCKind = 9;
    KEPT_RECORD kept;
    const std::string line = FormatKeptRecord(item, "22003", "numeric field overflow\r\nDETAIL");
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    ASSERT_TRUE(ParseKeptRecord(line.substr(0, line.size() - 1), kept));
    EXPECT_EQ(kept.sqlState, "22003");
    EXPECT_EQ(kept.reason, "numeric field overflow\r\nDETAIL");
    EXPECT_EQ(kept.item.MsgTexts, item.MsgTexts);
    EXPECT_STREQ(kept.item.SubjText, item.SubjText);
    EXPECT_STREQ(kept.item.FirmCode, "F\t1");
    EXPECT_STREQ(kept.item.ClientCode, "C\\1");
    EXPECT_EQ(kept.item.Margin, -1e14);
    EXPECT_EQ(kept.item.Rcv1, 1.0 / 3);
    EXPECT_EQ(kept.item.Rcv2, 1e50);
    EXPECT_EQ(kept.item.FuturesCode, std::optional<std::string>(""));
    EXPECT_FALSE(kept.item.LimitKind);
    EXPECT_EQ(kept.item.MCKind, 9);
    EXPECT_EQ(kept.item.Time, 93005);
    // Every number reads back as the same double, whichever form it is written in.
    for (const double x : {0.0, -0.0, 1e50, -1e50, 0.1, -0.05, 1234567.89, 99999999999999.0, 99999999999999.99,
                           123456789012345.6, 1.0 / 3, 9.995, 0.0001, 0.00001, -12.3456, 2.5e-5, 5e-324,
                           std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        item.Equity = x;
        const std::string numbered = FormatKeptRecord(item, "", "");
        ASSERT_TRUE(ParseKeptRecord(numbered.substr(0, numbered.size() - 1), kept)) << x;
        EXPECT_EQ(memcmp(&kept.item.Equity, &x, sizeof x), 0) << x << " read back as " << kept.item.Equity;
    }
    for (const std::string& bad : {std::string(), std::string("VDB1\t\t"), line.substr(0, line.size() / 2),
                                   "X" + line.substr(1, line.size() - 2)}) {
        EXPECT_FALSE(ParseKeptRecord(bad, kept)) << bad;
    }
}

// A record's line says whether the commits of its writer are noted in the file (an earlier version's
// lines say they are not); a note reads back as written, with or without the table's largest Id, and a
// line that is no note is refused, a record's line among them.
TEST_F(DBClientTest, KeptLinesSayWhetherTheirCommitsAreNotedAndNotesReadBack) {
    MCALL_DB_ITEM item(0, "MCalls", 93005, "F1", "C1");
    item.MsgTexts = {"text"};
    const std::string line = FormatKeptRecord(item, "", "");
    KEPT_RECORD kept;
    ASSERT_TRUE(ParseKeptRecord(line.substr(0, line.size() - 1), kept));
    EXPECT_TRUE(kept.noted);
    const std::string earlier = "VDB1" + line.substr(4, line.size() - 5);
    ASSERT_TRUE(ParseKeptRecord(earlier, kept));
    EXPECT_FALSE(kept.noted);
    EXPECT_EQ(kept.item.MsgTexts, item.MsgTexts);

    const struct {
        std::optional<int64_t> largestId;
        std::vector<uint64_t> records;
    } notes[] = {{std::nullopt, {1}},
                 {0, {0xFFFFFFFFFFFFFFFFull, 2, 2}},
                 {INT64_MIN, {KeptLineHash(line)}},
                 {INT64_MAX, std::vector<uint64_t>(256, 7)}};
    for (const auto& n : notes) {
        KEPT_NOTE note;
        note.id = 0x1234ABCDull;
        note.largestId = n.largestId;
        note.records = n.records;
        const std::string text = FormatKeptNote(note);
        ASSERT_EQ(text.find('\n'), text.size() - 1);
        KEPT_NOTE read;
        ASSERT_TRUE(ParseKeptNote(text.substr(0, text.size() - 1), read)) << text;
        EXPECT_EQ(read.id, note.id);
        EXPECT_EQ(read.largestId, note.largestId);
        EXPECT_EQ(read.records, note.records);
        EXPECT_FALSE(ParseKeptRecord(text.substr(0, text.size() - 1), kept)) << text;
    }
    for (const std::string& bad : {std::string(), std::string("VDBC"), std::string("VDBC\t1\t\t"),
                                  std::string("VDBC\t1\t5"), std::string("VDBC\tx\t5\t1"),
                                  std::string("VDBC\t1\t5x\t1"), std::string("VDBC\t1\t5\t1,"),
                                  std::string("VDBC\t1\t5\t1,,2"), std::string("VDBC\t1\t5\t1\t2"),
                                  std::string("VDBC\t1\t99999999999999999999\t1"), line.substr(0, line.size() - 1)}) {
        KEPT_NOTE note;
        EXPECT_FALSE(ParseKeptNote(bad, note)) << bad;
    }
    // Lines that differ in one byte anywhere hash apart.
    std::set<uint64_t> hashes;
    for (size_t at = 0; at < line.size(); ++at) {
        std::string changed = line;
        changed[at] ^= 1;
        hashes.insert(KeptLineHash(changed));
    }
    hashes.insert(KeptLineHash(line));
    EXPECT_EQ(hashes.size(), line.size() + 1);
}

// A kept record leaves its file only once its commit was answered, and the file lets it go only when it
// can be written anew without it: on a read-only disk the record is written and stays in the file, the
// next start finds it written and does not write it twice, and once the disk is sound the file lets it go.
TEST_F(DBClientTest, KeptRecordsStayInTheirFileWhileItCannotBeRewritten) {
    MakeTables();
    TempFolder folder;
    const std::string file = folder.Path() + "\\VantrelDB.dat";
    MCALL_DB_ITEM item(0, "MCalls", 1, "F1", "KEPT");
    item.MsgTexts = {"kept"};
    CopyTextToBuffer(item.SubjText, sizeof item.SubjText, "s");
    WriteFileBytes(file, FormatKeptRecord(item, "", ""));
    client->SetKeepingFile(file);
    {
        FailingDisk failing(nullptr, folder.Path(), DiskFault::ReadOnly);
        StartWriter();
        ASSERT_TRUE(WaitForRows("MCalls", 1));
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }));
        client->Stop();
        EXPECT_EQ(ReadFileBytes(file), FormatKeptRecord(item, "", ""));
    }
    StartWriter();
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }));
    client->Stop();
    const std::vector<Row> rows = Rows("MCalls");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Str(rows[0], "CCode"), "KEPT");
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A keeping file on a disk that fails: each record is kept whole or not at all, the stop says exactly
// how many were kept and how many lost, the file holds whole lines only, and the next start takes back
// every record kept. A disk that fills may tear a line mid-way or end exactly at a line's end: each line
// written whole stays. A flush that fails after a whole write keeps every line. A part of a line that a
// crash left at the file's end is no record, and the next append does not join it.
TEST_F(DBClientTest, AKeepingFileOnAFailingDiskKeepsWholeRecordsAndSaysExactlyWhatWasLost) {
    const size_t queued = 420;
    // Every record's line is as long as the others: codes and texts of three digits.
    auto code = [](size_t i) {
        char text[16];
        snprintf(text, sizeof text, "C%03zu", i);
        return std::string(text);
    };
    auto notice = [](size_t i) {
        char text[16];
        snprintf(text, sizeof text, "notice %03zu", i);
        return std::string(text);
    };
    size_t lineSize = 0;
    {
        TempFolder folder;
        const std::string file = folder.Path() + "\\VantrelDB.dat";
        CVantrel_DBClient alone;
        alone.SetKeepingFile(file);
        row.client = code(0);
        ASSERT_TRUE(alone.EnqueueMarginCall(0, 0, notice(0).c_str(), "s", "", row, 1));
        lineSize = ReadFileBytes(file).size();
        ASSERT_GT(lineSize, 0u);
        alone.Stop();
    }
    const struct {
        const char* name;
        DiskFault fault;
        uint64_t room;
        // The records that reach the file, 0 for "some, not all".
        size_t kept;
    } cases[] = {{"a line torn mid-way", DiskFault::Full, 32 * 1024 + 7, 0},
                 {"room for exactly 150 lines", DiskFault::Full, 150 * lineSize, 150},
                 {"a flush that fails after a whole write", DiskFault::FlushFails, 0, queued}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages of this case only.
        const size_t shownBefore = MessageTexts().size();
        auto countShown = [&](const std::string& prefix) {
            const std::vector<std::string> texts = MessageTexts();
            size_t count = 0;
            for (size_t i = shownBefore; i < texts.size(); ++i) count += texts[i].compare(0, prefix.size(), prefix) == 0;
            return count;
        };
        client = std::make_unique<CVantrel_DBClient>(KindDbType);
        TempFolder folder;
        const std::string file = folder.Path() + "\\VantrelDB.dat";
        // Queued before the writer has its keeping file, as before the module's first start: in memory,
        // and then appended in one write.
        for (size_t i = 0; i < queued; ++i) {
            row.client = code(i);
            ASSERT_TRUE(client->EnqueueMarginCall(0, 0, notice(i).c_str(), "s", "", row, 1));
        }
        client->SetKeepingFile(file);
        client->SetPeriods(60000, 2000);
        const std::string failed = LoadResString(IDS_DB_CONNECT_FAILED).substr(0, 10);
        {
            FailingDisk failing(nullptr, folder.Path(), c.fault, c.room);
            client->Start("VantrelLate", "", "", "MCalls", nullptr);
            ASSERT_TRUE(WaitUntil([&] { return countShown(failed) >= 1; }));
            client->Stop();
            EXPECT_GT(failing.FailedWrites(), 0);
        }
        const std::string text = ReadFileBytes(file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "a part of a line left at the end";
        size_t lines = 0;
        for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1, ++lines) {
            KEPT_RECORD record;
            EXPECT_TRUE(ParseKeptRecord(text.substr(begin, end - begin), record)) << lines;
            EXPECT_EQ(record.item.ClientCode, code(lines));
        }
        if (c.kept) {
            EXPECT_EQ(lines, c.kept);
        } else {
            ASSERT_GT(lines, 0u);
            ASSERT_LT(lines, queued);
        }
        char kept[768], lost[256];
        snprintf(kept, sizeof kept, LoadResString(IDS_DB_RECORDS_KEPT).c_str(), static_cast<unsigned long long>(lines),
                 file.c_str());
        snprintf(lost, sizeof lost, LoadResString(IDS_DB_RECORDS_LOST).c_str(),
                 static_cast<unsigned long long>(queued - lines));
        EXPECT_EQ(countShown(kept), 1u) << testing::PrintToString(MessageTexts());
        EXPECT_EQ(countShown(lost), lines < queued ? 1u : 0u) << testing::PrintToString(MessageTexts());
        client->Start("VantrelLate", "", "", "MCalls", nullptr);
        EXPECT_EQ(client->GetQueueSize(), lines);
        client->Stop();
        EXPECT_EQ(ReadFileBytes(file), text);

        // A crash cut the last line short; the next record kept follows the whole lines.
        WriteFileBytes(file, text + text.substr(0, 40));
        row.client = "AFTER";
        ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "after", "s", "", row, 1));
        const std::string after = ReadFileBytes(file);
        ASSERT_EQ(after.compare(0, text.size(), text), 0);
        KEPT_RECORD record;
        ASSERT_EQ(after.find('\n', text.size()), after.size() - 1);
        ASSERT_TRUE(ParseKeptRecord(after.substr(text.size(), after.size() - text.size() - 1), record));
        EXPECT_STREQ(record.item.ClientCode, "AFTER");
        client->Stop();
    }
}

// A power cut right after a commit leaves the keeping file as its last flush did: the note of the
// commit is on the disk before the commit is, so the next start searches for the records it names
// and writes none of them twice. Kept records of one batch, and of two, the cut after the first.
TEST_F(DBClientTest, APowerCutAfterACommitLeavesItsNoteOnTheDiskAndNoRecordTwice) {
    for (const int records : {3, 300}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        MakeTables();
        TempFolder folder;
        const std::string file = folder.Path() + "\\VantrelDB.dat";
        FailingDisk disk(nullptr, folder.Path(), DiskFault::LosesUnflushed);
        client = std::make_unique<CVantrel_DBClient>(KindDbType);
        client->SetPeriods(50, 5000);
        client->SetKeepingFile(file);
        // Queued while no writer runs: they wait in the keeping file.
        for (int i = 0; i < records; ++i) {
            row.client = "C" + std::to_string(i);
            ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "kept", "s", "", row, i));
        }
        // The power goes once the first commit went through: what the disk and the database hold then.
        std::string afterCut;
        size_t rowsAtCut = 0;
        client->BeforeNextCommitForTest([&](CVantrel_DBConnection& connection) {
            EXPECT_TRUE(connection.Commit()) << connection.LastSqlMessage();
            afterCut = disk.AfterPowerCut(file);
            rowsAtCut = Rows("MCalls").size();
        });
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }));
        client->Stop();
        KEPT_NOTE note;
        size_t notes = 0;
        for (size_t begin = 0, end; (end = afterCut.find('\n', begin)) != std::string::npos; begin = end + 1) {
            notes += ParseKeptNote(afterCut.substr(begin, end - begin), note);
        }
        EXPECT_EQ(notes, 1u) << afterCut;
        // The machine comes back with what the disk and the database held.
        TestDb("VantrelTest").Exec("DELETE FROM MCalls WHERE rowid > " + std::to_string(rowsAtCut));
        WriteFileBytes(file, afterCut);
        client = std::make_unique<CVantrel_DBClient>(KindDbType);
        client->SetPeriods(50, 5000);
        client->SetKeepingFile(file);
        StartWriter();
        ASSERT_TRUE(WaitUntil([&] { return client->GetQueueSize() == 0; }));
        client->Stop();
        std::multiset<std::string> written;
        for (const Row& r : Rows("MCalls")) written.insert(Str(r, "CCode"));
        EXPECT_EQ(written.size(), static_cast<size_t>(records));
        for (int i = 0; i < records; ++i) EXPECT_EQ(written.count("C" + std::to_string(i)), 1u) << i;
        EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << ReadFileBytes(file);
        client.reset();
        TestDb("VantrelTest").Exec("DROP TABLE MCalls");
        TestDb("VantrelTest").Exec("DROP TABLE PortfolioLog");
    }
}

// The flush at a pass's end returns only once the records kept before it are on the disk, also while
// the worker's own flush of them runs on a slow disk.
TEST_F(DBClientTest, AFlushWaitsForTheFlushTheWorkerHasStarted) {
    TempFolder folder;
    const std::string file = folder.Path() + "\\VantrelDB.dat";
    FailingDisk disk(nullptr, folder.Path(), DiskFault::LosesUnflushed);
    client->SetKeepingFile(file);
    client->SetPeriods(60000, 2000);
    client->Start("VantrelLate", "", "", "MCalls", nullptr);
    ASSERT_TRUE(WaitUntil([&] { return CountMessages(LoadResString(IDS_DB_CONNECT_FAILED).substr(0, 10)) >= 1; }));
    disk.HoldFlushes(true);
    row.client = "PASS";
    ASSERT_TRUE(client->EnqueueMarginCall(0, 0, "kept", "s", "", row, 1));
    const std::string line = ReadFileBytes(file);
    ASSERT_FALSE(line.empty());
    // The enqueue woke the worker for the flush, which the disk holds.
    ASSERT_TRUE(WaitUntil([&] { return disk.FlushesHeld() == 1; }));
    std::atomic<bool> returned{false};
    std::string onDisk;
    std::thread pass([&] {
        client->FlushKeptRecords();
        onDisk = disk.AfterPowerCut(file);
        returned = true;
    });
    // A flush that waits is let go after a while; one that did not wait has returned by then.
    WaitUntil([&] { return returned.load(); }, 500);
    disk.HoldFlushes(false);
    pass.join();
    EXPECT_EQ(onDisk, line);
    client->Stop();
}

// A writer destroyed while its worker waits does not take the worker's state with it.
TEST_F(DBClientTest, DestroyedWriterEndsItsWorker) {
    client->SetPeriods(60000, 2000);
    client->Start("VantrelLate", "", "", "MCalls", nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !MessageTexts().empty(); }));
    const DWORD start = GetTickCount();
    client.reset();
    EXPECT_LT(GetTickCount() - start, 2000u);
}

}  // namespace
