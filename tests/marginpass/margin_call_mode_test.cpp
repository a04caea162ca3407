// "Margin Call" mode and the tick's scheduler against the simulated terminal with a test clock: the
// minutes a tick looks back on, scheduled sends, the mode by the schedule's edges; and the margin-call
// commands of the context menus with their manual-sending cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "framework/support/module_clock.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "framework/host/resources.h"
#include "hostsim.h"
#include "margincall/mc_dispatch.h"
#include "margincall/ui/mc_text_dialog.h"
#include "records/send_options.h"
#include "records/time_windows.h"
#include "model/margin_row.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "module_fixture.h"

namespace {

TEST(ScheduleMinutes, EachMinuteSinceThePreviousTickOnceAcrossMidnightToo) {
    struct Case {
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
    ASSERT_EQ(day.size(), 1440u);
    EXPECT_EQ(day.front(), 901);
    EXPECT_EQ(day.back(), 900);
}

// Two clients of the spot market: C001 judged by its funds (type 4), C002 by its margin level
// (type 2), both below their levels at the moved prices, so that margin calls "On magin level" (kind
// 2) are due for C002 only.
class SchedulerTest : public ModuleTest {
protected:
    void Begin(const std::string& iniText) override {
        g_sends.clear();
        sendMarginCall = RecordSend;
        ModuleTest::Begin(iniText);
        // With the mode on, the passes right after the connection would skip every row.
        settings->SetSwitchMCModeAtStart(0);
        g_now = At(10, 0, 0);
        sim.Market().prices = {{"SBER", 5}, {"GAZP", 6}};
    }
    void TearDown() override {
        margin_call_testing::ClearManualCache();
        ModuleTest::TearDown();
    }
    void BuildMarket() override {
        AddClient("C001", 0, 4, -300);
        AddClient("C002", 0, 2, -400);
        sim.Market().AddDepoPosition("MC0001", "C001", "L01", "SBER", 0, 100);
        sim.Market().AddDepoPosition("MC0001", "C002", "L01", "GAZP", 0, 100);
    }
    // Kind 2 is sent on schedule at the minute.
    void ScheduleMarginLevelCalls(int minute) {
        settings->SetSendMCByTraderMsg(1);
        for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, true);
        MCALL_SEND_OPTIONS* options = settings->GetSendSchedule(2);
        ASSERT_NE(options, nullptr);
        for (int slot : options->slots) options->SetChecked(slot, true);
        options->SetTimes({minute});
    }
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
        ASSERT_TRUE(ParseTimeWindows((std::string(begin) + " - " + end).c_str(), windows, nullptr));
        settings->SetSwitchMCModeSchedule(windows);
    }
};

TEST_F(SchedulerTest, ScheduledKindsGoToEveryQualifyingRowOfThePassOncePerMinute) {
    ScheduleMarginLevelCalls(1100);
    Connect();
    Pass();
    TickAt(At(10, 58, 30));
    TickAt(At(11, 1, 5));
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/1/C002"});
    // A second tick in the same minute sends nothing again.
    TickAt(At(11, 1, 40));
    EXPECT_EQ(g_sends.size(), 1u);
}

TEST_F(SchedulerTest, AMinuteJustAfterMidnightIsSent) {
    ScheduleMarginLevelCalls(0);
    Connect();
    Pass();
    TickAt(At(23, 59, 50));
    TickAt(At(0, 0, 10, 1));
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/1/C002"});
}

TEST_F(SchedulerTest, NothingWhileDisconnectedUnsettledOrOnTheFirstTick) {
    ScheduleMarginLevelCalls(1101);
    Connect();
    Pass();
    module->OnHostEvent(kHostEventDisconnected, nullptr, nullptr, nullptr);
    sim.Market().connected = false;
    TickAt(At(10, 58, 30));
    TickAt(At(11, 0, 20));
    TickAt(At(11, 1, 10));  // not connected
    g_now = At(11, 1, 30);
    Connect();  // the data settle a minute later
    ScheduleMarginLevelCalls(1102);
    TickAt(At(11, 1, 50));
    TickAt(At(11, 2, 10));  // minute 1102 passes while the data are unsettled
    TickAt(At(11, 3, 30));  // and is not caught up
    EXPECT_TRUE(g_sends.empty());
    // A module loaded while the terminal runs looks back on nothing at its first tick.
    Begin("");
    ScheduleMarginLevelCalls(1100);
    sim.Market().connected = true;
    Pass();
    TickAt(At(11, 0, 30));
    EXPECT_TRUE(g_sends.empty());
}

// A pass with the mode on takes the kinds it may send as the settings stand when it starts: a kind the
// risk manager switches on or off between passes goes, or stops going, from the next pass on.
TEST_F(SchedulerTest, AKindSwitchedInTheSettingsCountsFromTheNextPass) {
    settings->SetSendMCByTraderMsg(1);
    Connect();
    Pass();
    module->SwitchMarginCallMode(true, 0);
    TickAt(g_now + 61);
    Pass();
    EXPECT_TRUE(g_sends.empty());
    for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, true);
    Pass();
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/0/C002"});
    // Switched off again, the kind no longer goes, though its notice is still due (the recorder keeps no
    // snapshot of it).
    for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, false);
    Pass();
    EXPECT_EQ(g_sends.size(), 1u);
    for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, true);
    Pass();
    EXPECT_EQ(g_sends, (std::vector<std::string>{"2/0/C002", "2/0/C002"}));
}

TEST_F(SchedulerTest, ModeFollowsTheScheduleEdgesAndAManualSwitchStandsInside) {
    EnableScheduleMode("10:00:00", "11:00:00");
    Connect();  // 10:00:00 lies in the window: on at connection
    ASSERT_TRUE(module->IsMarginCallModeOn());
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
    TickAt(At(23, 30, 0));
    EXPECT_TRUE(module->IsMarginCallModeOn());
    TickAt(At(5, 59, 59, 1));
    EXPECT_TRUE(module->IsMarginCallModeOn());
    TickAt(At(6, 0, 1, 1));
    EXPECT_FALSE(module->IsMarginCallModeOn());
}

TEST_F(SchedulerTest, SwitchingOnTwiceShowsOneMessageAndAnUnknownReasonHasNoText) {
    module->SwitchMarginCallMode(true, 7);
    module->SwitchMarginCallMode(true, 0);
    ASSERT_EQ(Messages().size(), 1u);
    char expected[129];
    snprintf(expected, sizeof expected, LoadResString(IDS_MC_MODE_STARTED).c_str(), "");
    EXPECT_EQ(Messages()[0], expected);
}

// ----- margin calls from the context menus

TEST(MarginCallCommands, KindsOfTheCommands) {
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
    void SetUp() override {
        SchedulerTest::SetUp();
        ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
        settings->SetAlwaysAllowManualSending(false);
        settings->SetSendMCByTraderMsg(1);
        // Kinds 2 and 3 can be sent by hand; kind 3 serves only global-limit rows, so no client here
        // qualifies for it.
        for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, true);
        settings->SetSendMsg(3, true);
        Connect();
        Pass();
    }
    bool Enabled(int command) { return module->IsContextCommandEnabled(command, selection, listed); }
    void Select(const char* client) {
        selection.clear();
        for (const FIRM_CLIENT_TAG_KIND& key : module->GetPassRowSet()) {
            if (!client || strcmp(key.GetClientCode(), client) == 0) selection.insert(key);
        }
    }
    static HOST_CLIENT_RECORD Record(const char* client) {
        HOST_CLIENT_RECORD record = {};
        strcpy(record.firmCode, "MC0001");
        strcpy(record.clientCode, client);
        strcpy(record.currency, "SUR");
        return record;
    }
    // The text dialog's caption and text, then the text typed and the button pressed.
    void AnswerDialog(const char* typed, int button) {
        sim.Script().modalActions.push_back([this, typed, button](HWND dialog) {
            char text[300] = {};
            GetWindowTextA(dialog, text, sizeof text);
            captions.push_back(text);
            GetDlgItemTextA(dialog, 1020, text, sizeof text);
            shown.push_back(text);
            if (typed) SetDlgItemTextA(dialog, 1020, typed);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
    }

    std::set<FIRM_CLIENT_TAG_KIND> selection;
    std::vector<HOST_CLIENT_RECORD> listed;
    std::vector<std::string> captions;
    std::vector<std::string> shown;
};

TEST_F(ManualSendingTest, AllClientsKindsComeFromOneScanAndEachAnswerIsConsumed) {
    EXPECT_EQ(MarginCallCommandKind(40065), 2);
    EXPECT_TRUE(Enabled(40068 + 3 * 2));
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 1u);
    // A consumed kind answers false; the other answers from the cache.
    EXPECT_FALSE(Enabled(40068 + 3 * 2));
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 1u);
    EXPECT_FALSE(Enabled(40068 + 3 * 3));
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 0u);
    // The next question scans afresh.
    EXPECT_TRUE(Enabled(40068 + 3 * 2));
    margin_call_testing::ClearManualCache();
    // A kind not enabled for sending by hand is never enabled, and asks nothing of the cache.
    EXPECT_FALSE(Enabled(40068 + 3 * 5));
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 0u);
    // Without a channel, or while neither connected nor offline, nothing goes to all clients.
    settings->SetSendMCByTraderMsg(0);
    EXPECT_FALSE(Enabled(40065));
}

TEST_F(ManualSendingTest, FromTableCountsOnlyListedRowsOfThePass) {
    listed = {Record("C999"), Record("C001")};
    EXPECT_STREQ(FindPassRowInList(listed)->GetClientCode(), "C001");
    EXPECT_FALSE(Enabled(40067 + 3 * 2));
    margin_call_testing::ClearManualCache();
    listed = {Record("C999")};
    EXPECT_EQ(FindPassRowInList(listed), nullptr);
    EXPECT_FALSE(Enabled(40067 + 3 * 2));
    margin_call_testing::ClearManualCache();
    listed.push_back(Record("C002"));
    EXPECT_TRUE(Enabled(40067 + 3 * 2));
}

TEST_F(ManualSendingTest, EverythingIsDisabledWhileAPassRuns) {
    Select(nullptr);
    module->OnStartMarginalCalculation();
    for (int command : {40008, 40011, 40012, 40013, 40058, 40060, 40061, 40062, 40063, 40064, 40065, 40066, 40067,
                        40068, 40072, 40101}) {
        EXPECT_FALSE(Enabled(command)) << command;
    }
    module->OnStopMarginalCalculation();
    EXPECT_TRUE(Enabled(40008));
    EXPECT_TRUE(Enabled(40063));
    EXPECT_TRUE(Enabled(40066 + 3 * 2));
}

// The sending to one client hands the sender the module's text dialog: the user sees the client's text
// under the client's name and sends what they typed, or keeps it back.
TEST_F(ManualSendingTest, PerClientSendingGoesToTheSelectedRowsThatQualifyThroughTheTextDialog) {
    Select("C001");
    EXPECT_FALSE(Enabled(40063));
    EXPECT_FALSE(Enabled(40066 + 3 * 2));
    Select("C002");
    EXPECT_TRUE(Enabled(40066 + 3 * 2));
    sim.Script().selectionDelivered = true;
    sim.Script().selection = {Record("C001"), Record("C002")};
    AnswerDialog("For C002", IDOK);
    EXPECT_EQ(module->ExecuteCommand(40066 + 3 * 2), 1);
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/2/C002/For C002"});
    EXPECT_EQ(shown, std::vector<std::string>{"Composed"});
    EXPECT_EQ(captions, std::vector<std::string>{CVantrel_MarginCallDlg::MakeCaption("C002", 2, false)});
    g_sends.clear();
    AnswerDialog("Changed", IDCANCEL);
    EXPECT_EQ(module->ExecuteCommand(40063), 1);
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/2/C002/kept back"});
    EXPECT_TRUE(sim.Script().modalActions.empty());
}

TEST_F(ManualSendingTest, OneKindForAllClientsIsOneItemAndNoneIsADisabledItem) {
    settings->SetSendMsg(3, false);
    HMENU menu = CreatePopupMenu();
    int kinds[12];
    for (int k = 0; k < 12; ++k) kinds[k] = 40068 + 3 * k;
    ASSERT_TRUE(module->AddMarginCallMenu(menu, 0, 40065, "All", kinds, 12, selection, listed));
    EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(menu, 0)), module->LocalIdToHostId(40065));
    for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, false);
    ASSERT_TRUE(module->AddMarginCallMenu(menu, 0, 40065, "All", kinds, 12, selection, listed));
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    // Two kinds for one client: a submenu of both.
    for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, true);
    settings->SetSendMsg(3, true);
    Select("C002");
    int perClient[12];
    for (int k = 0; k < 12; ++k) perClient[k] = 40066 + 3 * k;
    ASSERT_TRUE(module->AddMarginCallMenu(menu, 0, 40063, "Client", perClient, 12, selection, listed));
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 2);
    EXPECT_FALSE(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED);
    DestroyMenu(menu);
    EXPECT_EQ(margin_call_testing::ManualCacheSize(), 0u);
}

// Sending by hand with one text: the dialog shows the kind's template once for all qualifying rows and
// the edited text goes to each of them; Cancel sends nothing.
class CommonTextSendingTest : public ManualSendingTest {
protected:
    void SetUp() override {
        ManualSendingTest::SetUp();
        for (int status = 0; status < 3; ++status) settings->SetMLStatusBodyText(status, "Margin level is low");
    }
};

TEST_F(CommonTextSendingTest, AllClientsGetTheEditedTextOfTheKindsTemplate) {
    AnswerDialog("Please top up", IDOK);
    EXPECT_EQ(module->ExecuteCommand(40068 + 3 * 2), 1);
    EXPECT_EQ(shown, std::vector<std::string>{"Margin level is low"});
    char caption[300];
    snprintf(caption, sizeof caption, LoadResString(IDS_MC_DLG_ALL).c_str(), LoadResString(IDS_MC_KIND_2).c_str());
    EXPECT_EQ(captions, std::vector<std::string>{caption});
    // C001 is judged by its funds, not its margin level: only C002 takes part.
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/3/C002/Please top up"});
    // The group command takes the first kind enabled for sending to all.
    g_sends.clear();
    AnswerDialog(nullptr, IDOK);
    EXPECT_EQ(module->ExecuteCommand(40065), 1);
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/3/C002/Margin level is low"});
    EXPECT_TRUE(sim.Script().modalActions.empty());
}

TEST_F(CommonTextSendingTest, CancelSendsNothing) {
    AnswerDialog("Changed", IDCANCEL);
    EXPECT_EQ(module->ExecuteCommand(40065), 1);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(g_sends.empty());
}

TEST_F(CommonTextSendingTest, ATemplateWithPlaceholdersIsComposedForEachClientWithoutADialog) {
    for (int status = 0; status < 3; ++status) settings->SetMLStatusBodyText(status, "Client %cc");
    EXPECT_EQ(module->ExecuteCommand(40065), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/3/C002"});
}

TEST_F(CommonTextSendingTest, FromTableTakesTheListedRowsOfThePassOnly) {
    sim.Script().selectionDelivered = true;
    // Listed rows without a qualifying client: no dialog and nothing sent.
    sim.Script().selection = {Record("C001"), Record("C999")};
    EXPECT_EQ(module->ExecuteCommand(40067 + 3 * 2), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(g_sends.empty());
    sim.Script().selection = {Record("C999"), Record("C002")};
    // An answer that is not a client list sends nothing to the table.
    sim.Script().selectionVersion = kClientSelectionVersion + 1;
    EXPECT_EQ(module->ExecuteCommand(40064), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(g_sends.empty());
    sim.Script().selectionVersion = kClientSelectionVersion;
    AnswerDialog("To the table", IDOK);
    EXPECT_EQ(module->ExecuteCommand(40064), 1);
    EXPECT_EQ(g_sends, std::vector<std::string>{"2/3/C002/To the table"});
}

TEST_F(CommonTextSendingTest, NoKindForSendingToAllSendsNothing) {
    for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, false);
    settings->SetSendMsg(3, false);
    EXPECT_EQ(MarginCallCommandKind(40064), -1);
    EXPECT_EQ(module->ExecuteCommand(40064), 1);
    EXPECT_EQ(module->ExecuteCommand(40065), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(g_sends.empty());
}

// A third client judged by its margin level, further below it than C002: one text cannot serve both.
class CommonTextAtTwoLevelsTest : public CommonTextSendingTest {
protected:
    void BuildMarket() override {
        CommonTextSendingTest::BuildMarket();
        AddClient("C003", 0, 2, -500);
        sim.Market().AddDepoPosition("MC0001", "C003", "L01", "GAZP", 0, 100);
    }
};

TEST_F(CommonTextAtTwoLevelsTest, ClientsAtDifferentLevelsGetTheirOwnNoticesWithoutADialog) {
    auto row = [&](const char* client) -> CVantrel_MarginRow* {
        for (const FIRM_CLIENT_TAG_KIND& key : module->GetPassRowSet()) {
            if (strcmp(key.GetClientCode(), client) == 0) {
                return storage->FindItem(key.GetFirmCode(), key.GetClientCode(), key.GetTag(), key.GetKind());
            }
        }
        return nullptr;
    };
    CVantrel_MarginRow* c002 = row("C002");
    CVantrel_MarginRow* c003 = row("C003");
    ASSERT_NE(c002, nullptr);
    ASSERT_NE(c003, nullptr);
    ASSERT_NE(c002->GetSpotMarginLevel(true), c003->GetSpotMarginLevel(true));
    EXPECT_EQ(module->ExecuteCommand(40065), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(g_sends, (std::vector<std::string>{"2/3/C002", "2/3/C003"}));
}

}  // namespace
