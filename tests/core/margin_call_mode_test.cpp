// "Margin Call" mode and the tick's scheduler against the simulated terminal with a test clock: the
// minutes a tick looks back on, scheduled sends, the mode by the schedule's edges; and the margin-call
// commands of the context menus with their manual-sending cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/module_clock.h"
#include "core/storage_controller.h"
#include "core/vantrel_module.h"
#include "framework/host/resources.h"
#include "hostsim.h"
#include "margincall/time_windows.h"
#include "model/margin_row.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "module_fixture.h"

namespace {

// Checks which minutes a tick looks back on, what the scheduler sends for them, when the schedule
// turns the mode on or off, and how the context menus decide which margin-call commands are
// enabled. Three free functions stand in for the margin-call engine and share one global log:
// tests set in it what is due and who qualifies, then read back the checks and sends. The fixtures
// install those functions before the module starts and drive it by setting the test clock and
// ticking. Most scenarios need a connection and a finished pass first, because the pass supplies
// the rows that are checked.
TEST(ScheduleMinutes, EachMinuteSinceThePreviousTickOnceAcrossMidnightToo) {
    struct Case {
        // A minute counts when its first second lies after `previous` and not after `now`, and it
        // is written as hour * 100 + minute. From 10:58:30 to 11:01:05 the starts 10:59:00,
        // 11:00:00 and 11:01:00 are crossed, giving 1059, 1100 and 1101; midnight gives 0.
        time_t previous;
        time_t now;
        std::vector<int> minutes;
    } cases[] = {
        {At(10, 58, 30), At(11, 1, 5), {1059, 1100, 1101}},
        {At(10, 58, 30), At(10, 58, 59), {}},
        {At(10, 58, 59), At(10, 59, 0), {1059}},
        {At(10, 59, 0), At(10, 59, 30), {}},
        {At(23, 59, 30), At(0, 0, 30, 1), {0}},
        {At(23, 59, 50), At(0, 0, 10, 1), {0}},
        {At(23, 58, 10), At(0, 1, 0, 1), {2359, 0, 1}},
        {At(11, 0, 0), At(10, 0, 0), {}},  // the clock went back
        {0, At(11, 0, 0), {}},             // no earlier tick
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinutesBetween(c.previous, c.now), c.minutes) << c.previous << " " << c.now;
    }
    // A gap of three days sends every minute of the last day once.
    const std::vector<int> day = MinutesBetween(At(9, 0, 0), At(9, 0, 0, 3));
    // 1440 is 24 * 60. The last day before `now` runs from just after 9:00:00 to 9:00:00, so it
    // begins with 901 and ends with 900. A wrong size stops the test here, before front() and
    // back() could be called on an empty vector.
    ASSERT_EQ(day.size(), 1440u);
    EXPECT_EQ(day.front(), 901);
    EXPECT_EQ(day.back(), 900);
}

// What the margin-call engine was asked and told through the hooks.
struct EngineLog {
    std::vector<std::string> checks;
    std::vector<std::string> sends;
    std::set<int> dueKinds = {2};
    int dueMinute = 1100;
    // Criterion per client for the manual modes; empty: every client.
    std::map<int, std::set<std::string>> qualifying;
};
// Global because the hook functions take no context argument through which a fixture could pass
// its own log.
EngineLog g_engine;

// Logs kind/mode/value/client, with -1 written for a null value. A kind missing from `qualifying`
// accepts every client, while a kind mapped to an empty set accepts none, so {3, {}} and no entry
// for 3 are opposites.
bool TestCheck(int kind, int mode, const int* value, CVantrel_MarginRow& row) {
    char line[64];
    snprintf(line, sizeof line, "%d/%d/%d/%s", kind, mode, value ? *value : -1, row.GetClientCode());
    g_engine.checks.push_back(line);
    auto it = g_engine.qualifying.find(kind);
    return it == g_engine.qualifying.end() || it->second.count(row.GetClientCode()) > 0;
}
void TestSend(int kind, int mode, CVantrel_MarginRow& row, const char*) {
    char line[64];
    snprintf(line, sizeof line, "%d/%d/%s", kind, mode, row.GetClientCode());
    g_engine.sends.push_back(line);
}
// Leaves `kinds` as it was for every minute but the due one.
void TestCollect(int minute, std::set<int>& kinds) {
    if (minute == g_engine.dueMinute) kinds = g_engine.dueKinds;
}

class SchedulerTest : public ModuleTest {
protected:
    // Runs from SetUp through the virtual call, and again when a test calls it to load a second
    // module; each run puts the log back to its defaults, `dueMinute` included. The hooks are set
    // before the base starts the module. The clock is set last, because the base resets it to its
    // own start time.
    void Begin(const std::string& iniText) override {
        g_engine = EngineLog();
        MARGIN_CALL_HOOKS hooks = {};
        hooks.checkCriterion = TestCheck;
        hooks.send = TestSend;
        hooks.collectScheduledKinds = TestCollect;
        SetMarginCallHooks(hooks);
        ModuleTest::Begin(iniText);
        g_now = At(10, 0, 0);
    }
    // The hooks and the manual cache are reached through free functions and not through the
    // module, so they are reset here to keep them out of the next test.
    void TearDown() override {
        SetMarginCallHooks(MARGIN_CALL_HOOKS());
        margin_call_testing::ClearManualCache();
        ModuleTest::TearDown();
    }
    void BuildMarket() override {
        for (const char* code : {"C001", "C002"}) AddClient(code, 0, 2, 1000);
    }
    // The gap between two calls is what the scheduler looks back on, so a test's first call only
    // sets the starting point.
    void TickAt(time_t when) {
        g_now = when;
        module->OnTick(nullptr, nullptr);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const HostMessageLine& line : sim.MessageWindow()) {
            // Template read failures share the label; only the mode's own messages name the mode.
            if (line.label == "Margin Call" && line.text.find("\"Margin Call\"") != std::string::npos) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }
    void EnableScheduleMode(const char* begin, const char* end) {
        settings->SetSendMCByTraderMsg(1);
        settings->SetSendMsg(3, true);
        settings->SetSwitchMCModeAtStart(0);
        settings->SetSwitchMCModeInTimeInterval(1);
        std::set<int64_t> windows;
        // A failed ASSERT leaves only this helper; the calling test goes on, with the window
        // schedule not set.
        ASSERT_TRUE(ParseTimeWindows((std::string(begin) + " - " + end).c_str(), windows, nullptr));
        settings->SetSwitchMCModeSchedule(windows);
    }
};

TEST_F(SchedulerTest, ScheduledKindsGoToEveryRowOfThePassOncePerMinute) {
    Connect();
    Pass();
    TickAt(At(10, 58, 30));
    TickAt(At(11, 1, 5));
    // The value passed to the check is the due minute, 1100, and not the minute of the tick, which
    // is already 11:01. Both rows are checked and sent in mode 1.
    EXPECT_EQ(g_engine.checks, (std::vector<std::string>{"2/1/1100/C001", "2/1/1100/C002"}));
    EXPECT_EQ(g_engine.sends, (std::vector<std::string>{"2/1/C001", "2/1/C002"}));
    // A second tick in the same minute sends nothing again.
    TickAt(At(11, 1, 40));
    EXPECT_EQ(g_engine.sends.size(), 2u);
}

TEST_F(SchedulerTest, AMinuteJustAfterMidnightIsSent) {
    g_engine.dueMinute = 0;
    Connect();
    Pass();
    TickAt(At(23, 59, 50));
    TickAt(At(0, 0, 10, 1));
    EXPECT_EQ(g_engine.sends, (std::vector<std::string>{"2/1/C001", "2/1/C002"}));
}

TEST_F(SchedulerTest, NothingWhileDisconnectedUnsettledOrOnTheFirstTick) {
    g_engine.dueMinute = 1101;
    Pass();
    TickAt(At(10, 58, 30));
    TickAt(At(11, 0, 20));  // not connected
    g_now = At(11, 0, 30);
    Connect();  // the data settle a minute later
    // Only 40 seconds after the connection, so the data are still unsettled while minute 1101 goes
    // by. The tick at 11:02:30 looks back on 1102 alone.
    TickAt(At(11, 1, 10));
    TickAt(At(11, 2, 30));  // minute 1101 passed unsettled and is not caught up
    EXPECT_TRUE(g_engine.checks.empty());
    // A module loaded while the terminal runs looks back on nothing at its first tick.
    Begin("");
    sim.Market().connected = true;
    Pass();
    // Begin has put `dueMinute` back to 1100, so this tick falls inside the due minute with the
    // market connected and a pass done; only the lack of an earlier tick keeps the checks empty.
    TickAt(At(11, 0, 30));
    EXPECT_TRUE(g_engine.checks.empty());
}

TEST_F(SchedulerTest, ModeFollowsTheScheduleEdgesAndAManualSwitchStandsInside) {
    EnableScheduleMode("10:00:00", "11:00:00");
    Connect();  // 10:00:00 lies in the window: on at connection
    ASSERT_TRUE(module->IsMarginCallModeOn());
    // Reason 0 is the manual one, as messages[1] shows below. The ticks at 10:30 and 10:45 cross
    // no edge of the window, so the schedule does not turn the mode back on.
    module->SwitchMarginCallMode(false, 0);
    TickAt(At(10, 30, 0));
    TickAt(At(10, 45, 0));
    EXPECT_FALSE(module->IsMarginCallModeOn());
    TickAt(At(11, 0, 1));  // the exit edge, already off: no message
    TickAt(At(11, 59, 59));
    EXPECT_FALSE(module->IsMarginCallModeOn());
    TickAt(At(10, 0, 0, 1));  // the entry edge of the next day
    EXPECT_TRUE(module->IsMarginCallModeOn());
    TickAt(At(11, 0, 1, 1));
    EXPECT_FALSE(module->IsMarginCallModeOn());
    const std::vector<std::string> messages = Messages();
    // The four are: on at connection, off by hand, on at the next day's entry edge, off at its
    // exit edge. The first day's exit edge adds none, since the mode was already off.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[1].find(LoadResString(IDS_MC_REASON_MANUAL)), std::string::npos);
    EXPECT_NE(messages[2].find(LoadResString(IDS_MC_REASON_SCHEDULE)), std::string::npos);
    EXPECT_NE(messages[3].find(LoadResString(IDS_MC_REASON_SCHEDULE)), std::string::npos);
}

TEST_F(SchedulerTest, AWindowPastMidnightSwitchesOnAtItsBeginAndOffAfterItsEnd) {
    EnableScheduleMode("22:00:00", "06:00:00");
    Connect();
    TickAt(At(21, 59, 59));
    EXPECT_FALSE(module->IsMarginCallModeOn());
    // The first tick after the begin comes 90 minutes late and still switches the mode on: the
    // edge counts as crossed between two ticks and need not be hit exactly.
    TickAt(At(23, 30, 0));
    EXPECT_TRUE(module->IsMarginCallModeOn());
    TickAt(At(5, 59, 59, 1));
    EXPECT_TRUE(module->IsMarginCallModeOn());
    TickAt(At(6, 0, 1, 1));
    EXPECT_FALSE(module->IsMarginCallModeOn());
}

TEST_F(SchedulerTest, SwitchingOnTwiceShowsOneMessageAndAnUnknownReasonHasNoText) {
    module->SwitchMarginCallMode(true, 7);
    // The mode is already on, so this call shows nothing, and the one message keeps the first
    // call's reason, 7, for which the text is empty.
    module->SwitchMarginCallMode(true, 0);
    ASSERT_EQ(Messages().size(), 1u);
    char expected[129];
    snprintf(expected, sizeof expected, LoadResString(IDS_MC_MODE_STARTED).c_str(), "");
    EXPECT_EQ(Messages()[0], expected);
}

// ----- margin calls from the context menus

TEST(MarginCallCommands, KindsOfTheCommands) {
    // From 40066 to 40101 the commands come in threes per kind: the kind is (command - 40066) / 3,
    // and remainder 1 means "from table". For 40100 that is 34 / 3 = 11, remainder 1. Elsewhere in
    // these tests remainder 0 is used for the selected clients and remainder 2 for all clients.
    struct Case {
        int command;
        int kind;
        bool fromTable;
    } cases[] = {{40066, 0, false}, {40067, 0, true},  {40068, 0, false}, {40069, 1, false}, {40099, 11, false},
                 {40100, 11, true}, {40101, 11, false}, {40102, -1, false}, {40063, -1, false}, {40008, -1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(MarginCallCommandKind(c.command), c.kind) << c.command;
        EXPECT_EQ(IsFromTableMarginCallCommand(c.command), c.fromTable) << c.command;
    }
    EXPECT_TRUE(IsFromTableMarginCallCommand(40064));
    EXPECT_FALSE(IsFromTableMarginCallCommand(40065));
}

class ManualSendingTest : public SchedulerTest {
protected:
    // The pass must come before the loop, which copies the keys of the pass's rows; the selection
    // therefore holds both C001 and C002.
    void SetUp() override {
        SchedulerTest::SetUp();
        settings->SetSendMCByTraderMsg(1);
        // Kinds 3 and 4 can be sent by hand to all clients.
        settings->SetSendMsg(3, true);
        settings->SetSendMsg(4, true);
        Connect();
        Pass();
        for (const FIRM_CLIENT_TAG_KIND& key : module->GetPassRowSet()) selection.insert(key);
    }
    // Not a pure question for the all-clients commands: asking can fill the manual cache, and an
    // answer taken from it is used up. The order and number of calls in a test therefore matter.
    bool Enabled(int command) { return module->IsContextCommandEnabled(command, selection, listed); }

    std::set<FIRM_CLIENT_TAG_KIND> selection;
    std::vector<HOST_CLIENT_RECORD> listed;
};

TEST_F(ManualSendingTest, AllClientsKindsComeFromOneScanThatStopsWhenEveryKindQualifies) {
    g_engine.qualifying = {{3, {"C001"}}, {4, {"C001"}}};
    EXPECT_EQ(MarginCallCommandKind(40065), 3);
    EXPECT_TRUE(Enabled(40068 + 3 * 3));
    // C001 made both kinds qualify: C002 was never asked.
    for (const std::string& check : g_engine.checks) EXPECT_EQ(check.find("C002"), std::string::npos) << check;
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 1u);
    // A consumed kind answers false; the other comes from the cache without a scan.
    g_engine.checks.clear();
    EXPECT_FALSE(Enabled(40068 + 3 * 3));
    EXPECT_TRUE(Enabled(40068 + 3 * 4));
    EXPECT_TRUE(g_engine.checks.empty());
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 0u);
    // The next question scans afresh.
    g_engine.qualifying = {{3, {}}, {4, {"C002"}}};
    // C001 qualifies for neither kind now, so the scan has to reach C002, which qualifies for kind
    // 4 alone.
    EXPECT_FALSE(Enabled(40068 + 3 * 3));
    EXPECT_TRUE(Enabled(40068 + 3 * 4));
    // A kind not enabled for sending by hand is never enabled.
    EXPECT_FALSE(Enabled(40068 + 3 * 5));
}

TEST_F(ManualSendingTest, FromTableCountsOnlyListedRowsOfThePass) {
    // Differs from a row of the pass in the client code only. `qualifying` has no entry for kind
    // 3, so the criterion accepts everyone and the list alone decides the answer.
    HOST_CLIENT_RECORD stranger = {};
    strcpy(stranger.firmCode, "MC0001");
    strcpy(stranger.clientCode, "C999");
    strcpy(stranger.currency, "SUR");
    listed.push_back(stranger);
    EXPECT_EQ(FindPassRowInList(listed), nullptr);
    EXPECT_FALSE(Enabled(40067 + 3 * 3));
    // Makes the next question scan again with the longer list and not depend on anything the first
    // one left in the cache.
    margin_call_testing::ClearManualCache();
    HOST_CLIENT_RECORD known = stranger;
    strcpy(known.clientCode, "C002");
    listed.push_back(known);
    ASSERT_NE(FindPassRowInList(listed), nullptr);
    EXPECT_STREQ(FindPassRowInList(listed)->GetClientCode(), "C002");
    EXPECT_TRUE(Enabled(40067 + 3 * 3));
}

TEST_F(ManualSendingTest, EverythingIsDisabledWhileAPassRuns) {
    module->OnStartMarginalCalculation();
    for (int command : {40008, 40011, 40012, 40013, 40058, 40060, 40061, 40062, 40063, 40064, 40065, 40066, 40067,
                        40068, 40101}) {
        EXPECT_FALSE(Enabled(command)) << command;
    }
    // Ending the pass is enough to enable commands again, even though it calculated no rows.
    module->OnStopMarginalCalculation();
    EXPECT_TRUE(Enabled(40008));
    EXPECT_TRUE(Enabled(40063));
}

TEST_F(ManualSendingTest, PerClientSendingAsksEachSelectedRowInModeTwo) {
    g_engine.qualifying = {{2, {"C002"}}};
    // One qualifying row in the selection is enough. Changing `qualifying` changes the next answer
    // at once, with no cache cleared in between.
    EXPECT_TRUE(Enabled(40066 + 3 * 2));
    g_engine.qualifying = {{2, {}}};
    EXPECT_FALSE(Enabled(40066 + 3 * 2));
    sim.Script().selectionDelivered = true;
    HOST_CLIENT_RECORD record = {};
    strcpy(record.firmCode, "MC0001");
    strcpy(record.clientCode, "C002");
    strcpy(record.currency, "SUR");
    // ExecuteCommand is given no selection, so the simulated terminal is scripted to deliver one.
    // It holds C002 alone, and the log shows one send, in mode 2 where scheduled sends use mode 1.
    sim.Script().selection = {record};
    g_engine.qualifying = {{2, {"C002"}}};
    g_engine.sends.clear();
    EXPECT_EQ(module->ExecuteCommand(40066 + 3 * 2), 1);
    EXPECT_EQ(g_engine.sends, std::vector<std::string>{"2/2/C002"});
}

TEST_F(ManualSendingTest, OneKindForAllClientsIsOneItemAndNoneIsADisabledItem) {
    settings->SetSendMsg(4, false);
    HMENU menu = CreatePopupMenu();
    int kinds[12];
    // The all-clients command of each kind, so kind 3 is 40077. With only that kind enabled, the
    // single item still carries the id of 40065, translated to the terminal's numbering, and opens
    // no submenu.
    for (int k = 0; k < 12; ++k) kinds[k] = 40068 + 3 * k;
    ASSERT_TRUE(module->AddMarginCallMenu(menu, 0, 40065, "All", kinds, 12, selection, listed));
    EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(menu, 0)), module->LocalIdToHostId(40065));
    settings->SetSendMsg(3, false);
    ASSERT_TRUE(module->AddMarginCallMenu(menu, 0, 40065, "All", kinds, 12, selection, listed));
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    DestroyMenu(menu);
    // Building the menus must leave no cached answer behind, or a later question could be answered
    // from an outdated scan.
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 0u);
}

}  // namespace
