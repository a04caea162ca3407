// The module as the terminal loads it: passes over the simulated market record the status changes of
// a price move, each pass's are in the journal beside the terminal's program (its log of appends)
// before the next pass, and the journal survives a restart and a kill.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostsim.h"

namespace {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text = path;
    return text.substr(0, text.find_last_of('\\'));
}

std::string FileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        fclose(file);
    }
    return bytes;
}

// The number of entries of the journal's list; -1 when it is missing or not a journal.
int JournalEntries(const std::string& path) {
    SimDataStore store;
    void* list = store.OpenFileList(path);
    return list ? store.FieldCount(list) : -1;
}

class JournalModuleTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        journal = ProgramFolder() + "\\Vantrel.dat";
        // Another test's module may have left its log of appends beside the program.
        DeleteFileA(journal.c_str());
        DeleteFileA((journal + ".log").c_str());
        char folder[MAX_PATH] = {};
        GetTempPathA(sizeof folder, folder);
        iniPath = std::string(folder) + "vantrel_journal_test.ini";
        FILE* file = fopen(iniPath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("[Vantrel2]\r\n", file);
        fclose(file);
        HostMarket& m = sim.Market();
        m.AddFirm("MC0001");
        auto client = [&](const char* code, int marketType, int clientType, double cash) {
            SimMarginClient& c = m.AddMarginClient("MC0001", code, "", clientType);
            c.marketType = marketType;
            c.cash = cash;
        };
        client("C001", 0, 4, -300);
        client("C003", 2, 0, 1000);
        m.AddDepoPosition("MC0001", "C001", "L01", "SBER", 0, 100);
        m.AddDepoPosition("MC0001", "C003", "SPBFUT", "SiM5", 0, -10);
        m.prices = {{"SBER", 10}, {"SiM5", 50}};
    }
    void TearDown() override {
        host.Unload();
        DeleteFileA(iniPath.c_str());
        DeleteFileA(journal.c_str());
        DeleteFileA((journal + ".log").c_str());
    }
    void Start() {
        ASSERT_TRUE(host.Load("Vantrel.dll"));
        ASSERT_EQ(host.StartEx(iniPath).result, 1);
        host.Callbacks().LoadStatusChanges();
        host.Callbacks().OnHostEvent(kHostEventConnected, nullptr, nullptr, nullptr);
    }

    HostSim& sim = HostSim::Instance();
    PluginHost host;
    std::string iniPath, journal;
};

TEST_F(JournalModuleTest, PriceMoveIsJournalledOnceAndARestartKeepsIt) {
    Start();
    EXPECT_EQ(host.RunMarginalPass(), 2);
    sim.Market().prices = {{"SBER", 5}, {"SiM5", 100}};
    host.RunMarginalPass();
    host.RunMarginalPass();
    ASSERT_TRUE(host.Shutdown());
    host.Unload();
    EXPECT_EQ(JournalEntries(journal), 2);

    // The restart reads the two back. Its margin rows start new, so its first pass finds the clients
    // below their levels once more; the move back adds two again.
    Start();
    host.RunMarginalPass();
    sim.Market().prices = {{"SBER", 10}, {"SiM5", 50}};
    host.RunMarginalPass();
    ASSERT_TRUE(host.Shutdown());
    host.Unload();
    EXPECT_EQ(JournalEntries(journal), 6);
}

// The terminal killed after two passes leaves their changes in the journal's log of appends, a pass
// that changes no level appends nothing, and the terminal started again on what the kill left reads
// them back. A kill during the second pass's append leaves its last record cut short: the restart
// cuts it off, says so, and keeps the rest.
TEST_F(JournalModuleTest, EachPassIsJournalledBeforeTheNextSoAKillLosesNone) {
    const struct {
        const char* name;
        size_t cut;  // bytes of the log's end the kill did not write
        int entries;
        int notices;
    } cases[] = {
        {"killed between passes", 0, 2, 0},
        {"killed during the second pass's append", 30, 1, 1},
    };
    const std::string log = journal + ".log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        host.RunMarginalPass();
        sim.Market().prices = {{"SBER", 5}, {"SiM5", 100}};
        host.RunMarginalPass();
        EXPECT_EQ(GetFileAttributesA(journal.c_str()), INVALID_FILE_ATTRIBUTES);
        std::string leftByAKill = FileBytes(log);
        ASSERT_FALSE(leftByAKill.empty());
        host.RunMarginalPass();
        EXPECT_EQ(FileBytes(log), leftByAKill);
        // Its shut-down writes the journal whole and removes the log.
        ASSERT_TRUE(host.Shutdown());
        host.Unload();
        EXPECT_EQ(JournalEntries(journal), 2);
        EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
        sim.Market().prices = {{"SBER", 10}, {"SiM5", 50}};

        DeleteFileA(journal.c_str());
        leftByAKill.resize(leftByAKill.size() - c.cut);
        FILE* left = fopen(log.c_str(), "wb");
        ASSERT_NE(left, nullptr);
        fwrite(leftByAKill.data(), 1, leftByAKill.size(), left);
        fclose(left);
        const size_t messages = sim.MessageWindow().size();
        Start();
        ASSERT_TRUE(host.Shutdown());
        host.Unload();
        EXPECT_EQ(JournalEntries(journal), c.entries);
        int notices = 0;
        for (size_t i = messages; i < sim.MessageWindow().size(); ++i) {
            notices += sim.MessageWindow()[i].text.find("Vantrel.dat.log") != std::string::npos;
        }
        EXPECT_EQ(notices, c.notices);
        DeleteFileA(journal.c_str());
    }
}

// "Margin Call" mode on from the connection (the sample's settings), a pass tests the rows only once the
// terminal's data have settled, a second after the connection: counted on the module's clock, which the
// terminal holds, so a pass that the terminal's own work kept waiting longer still meets unsettled data
// as long as the clock stands, and only passes the clock shows past the settling journal a price move.
TEST_F(JournalModuleTest, APassMeetsSettledDataByTheModulesClockNotTheMachines) {
    const struct {
        const char* name;
        int secondsAfterConnection;
        bool journalled;
    } cases[] = {
        {"the pass in the connection's second", 0, false},
        {"a second after", 1, false},
        {"two seconds after", 2, true},
    };
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A whole second, three seconds back: the real clock is past the settling however fast this runs.
    ULARGE_INTEGER connection;
    connection.LowPart = now.dwLowDateTime;
    connection.HighPart = now.dwHighDateTime;
    connection.QuadPart -= connection.QuadPart % 10000000 + 30000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CopyFileA((std::string("Z:") + VANTREL_SAMPLES_DIR + "/vantrel.ini").c_str(), iniPath.c_str(), FALSE));
        sim.HoldModuleClockAt({connection.LowPart, connection.HighPart});
        Start();
        ULARGE_INTEGER pass = connection;
        pass.QuadPart += c.secondsAfterConnection * 10000000ULL;
        sim.HoldModuleClockAt({pass.LowPart, pass.HighPart});
        EXPECT_EQ(host.RunMarginalPass(), 2);
        sim.Market().prices = {{"SBER", 5}, {"SiM5", 100}};
        host.RunMarginalPass();
        ASSERT_TRUE(host.Shutdown());
        host.Unload();
        sim.ReleaseModuleClock();
        sim.Market().prices = {{"SBER", 10}, {"SiM5", 50}};
        EXPECT_EQ(JournalEntries(journal) > 0, c.journalled) << JournalEntries(journal) << " entries";
        DeleteFileA(journal.c_str());
        DeleteFileA((journal + ".log").c_str());
    }
}

}  // namespace
