// The module as the terminal loads it: passes over the simulated market record the status changes of
// a price move, each pass's are in the journal beside the terminal's program before the next pass, and
// the journal survives a restart.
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
        DeleteFileA(journal.c_str());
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

// The terminal killed after two passes leaves their changes in the journal, a pass that changes no
// level does not write it, and the terminal started again on what the kill left reads them back.
TEST_F(JournalModuleTest, EachPassIsJournalledBeforeTheNextSoAKillLosesNone) {
    Start();
    host.RunMarginalPass();
    sim.Market().prices = {{"SBER", 5}, {"SiM5", 100}};
    host.RunMarginalPass();
    EXPECT_EQ(JournalEntries(journal), 2);
    FILETIME longAgo = {0x12345678u, 0x01c00000u};
    HANDLE file = CreateFileA(journal.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &longAgo));
    CloseHandle(file);
    host.RunMarginalPass();
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExA(journal.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &longAgo), 0);
    const std::string leftByAKill = FileBytes(journal);
    ASSERT_TRUE(host.Shutdown());
    host.Unload();

    FILE* left = fopen(journal.c_str(), "wb");
    ASSERT_NE(left, nullptr);
    fwrite(leftByAKill.data(), 1, leftByAKill.size(), left);
    fclose(left);
    Start();
    ASSERT_TRUE(host.Shutdown());
    host.Unload();
    EXPECT_EQ(JournalEntries(journal), 2);
}

}  // namespace
