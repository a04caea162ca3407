// The risk manager through the simulated terminal: start-up and shut-down order, failed start-ups,
// the toolbar, host events and requests, commands and the client table's context menu.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim.h"

namespace {

// A module settings file of its own for each test, written from a hand-written text.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        char folder[MAX_PATH] = {};
        GetTempPathA(sizeof folder, folder);
        iniPath = std::string(folder) + "vantrel_module_test.ini";
        DeleteFileA(iniPath.c_str());
        ASSERT_TRUE(host.Load("Vantrel.dll"));
    }
    // Shut down as the terminal does before it unloads a module: the workers a start-up began (mail,
    // database) end, and with them their hold on the library, so the next test starts a new instance.
    void TearDown() override {
        if (started) host.Shutdown();
        EXPECT_TRUE(host.Unload()) << "the library is still loaded";
        DeleteFileA(iniPath.c_str());
    }

    void WriteIni(const std::string& text) {
        FILE* file = fopen(iniPath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs(text.c_str(), file);
        fclose(file);
    }
    // The sample book's settings: margin calls are sent, the mode starts with the connection.
    void UseSampleSettings() {
        ASSERT_TRUE(CopyFileA((std::string("Z:") + VANTREL_SAMPLES_DIR + "/vantrel.ini").c_str(), iniPath.c_str(), FALSE));
        sim.Script().templatesParentFolder = std::string("Z:") + VANTREL_SAMPLES_DIR;
    }
    void UseEnglish() {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    }
    void StartOk() {
        const PluginHost::StartResult start = host.StartEx(iniPath);
        ASSERT_EQ(start.result, 1) << start.errorText;
        started = true;
        // The terminal subscribes the module's data once it runs, which brings the menu state up to date.
        host.Callbacks().SubscribeHostData(0);
    }
    bool Shown(const std::string& text) const {
        for (const HostMessageLine& line : sim.MessageWindow()) {
            if (line.text == text) return line.label == "Margin Call";
        }
        return false;
    }

    HMENU Menu() const { return sim.Menus().empty() ? nullptr : sim.Menus().begin()->second; }
    // The host id of the module's menu item at a position.
    int MenuId(int position) const { return static_cast<int>(GetMenuItemID(Menu(), position)); }
    int MenuIdByText(const std::string& text) const {
        for (int i = 0; i < GetMenuItemCount(Menu()); ++i) {
            char buffer[128] = {};
            GetMenuStringA(Menu(), i, buffer, sizeof buffer, MF_BYPOSITION);
            if (text == buffer) return MenuId(i);
        }
        return -1;
    }
    bool Enabled(int hostId) const {
        auto it = sim.CommandStates().find(hostId);
        return it == sim.CommandStates().end() || it->second;
    }
    HWND Toolbar() const {
        return sim.ToolbarBands().empty() ? nullptr : sim.ToolbarBands().begin()->second.toolbar;
    }
    std::vector<std::string> ToolbarTexts() const {
        std::vector<std::string> texts;
        HWND toolbar = Toolbar();
        const int count = toolbar ? static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            TBBUTTON button = {};
            SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
            char text[128] = {};
            SendMessageA(toolbar, TB_GETBUTTONTEXTA, button.idCommand, reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    // The terminal shuts a module down once, and only one that started.
    bool ShutDown() {
        started = false;
        return host.Shutdown();
    }
    int Command(int hostId) { return host.Callbacks().OnWindowMessage(sim.MainWindow(), WM_COMMAND, hostId, 0); }
    std::vector<std::string> ContextMenu() {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 1, "Copy");
        host.Callbacks().AddTableContextMenu(19, menu);
        std::vector<std::string> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = {};
            GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
            texts.push_back(text[0] ? text : "-");
        }
        lastContextIds.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) lastContextIds.push_back(static_cast<int>(GetMenuItemID(menu, i)));
        DestroyMenu(menu);
        return texts;
    }
    void Pass(const std::vector<HOST_CLIENT_RECORD>& rows) {
        host.Callbacks().OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
        for (HOST_CLIENT_RECORD row : rows) host.Callbacks().OnHostEvent(kHostEventMarginalRow, &row, nullptr, nullptr);
        host.Callbacks().OnHostEvent(kHostEventPassStopped, nullptr, nullptr, nullptr);
    }
    static HOST_CLIENT_RECORD Client(const char* firm, const char* client) {
        HOST_CLIENT_RECORD record = {};
        snprintf(record.firmCode, sizeof record.firmCode, "%s", firm);
        snprintf(record.clientCode, sizeof record.clientCode, "%s", client);
        snprintf(record.currency, sizeof record.currency, "SUR");
        return record;
    }
    size_t FirstCall(int entry) const {
        const auto& calls = sim.Calls();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].entry == entry) return i;
        }
        return calls.size();
    }

    HostSim& sim = HostSim::Instance();
    PluginHost host;
    std::string iniPath;
    std::vector<int> lastContextIds;
    bool started = false;
};

TEST_F(ModuleTest, StartUpRegistersCommandsThenMenuThenToolbarThenMenuState) {
    StartOk();
    EXPECT_LT(FirstCall(9), FirstCall(7));
    EXPECT_LT(FirstCall(7), FirstCall(224));
    EXPECT_LT(FirstCall(224), FirstCall(22));
    EXPECT_LT(FirstCall(22), FirstCall(11));
    ASSERT_EQ(sim.ToolbarBands().size(), 1u);
    EXPECT_STREQ(sim.ToolbarBands().begin()->second.caption, "Vantrel");
    EXPECT_EQ(sim.CallsTo(host_entry::LoadToolbarImageList)[0].args, "507|0|0");  // 16-pixel images unless the host asks for big buttons
    EXPECT_EQ(sim.CallsTo(host_entry::AddToolbar)[0].args.substr(0, 32), "22ffc34e0e49b54b876791ceb3ba3ab5");
}

TEST_F(ModuleTest, ShutDownGivesEverythingBack) {
    StartOk();
    host.Callbacks().SubscribeHostData(0);
    sim.ClearCalls();
    ASSERT_TRUE(ShutDown());
    EXPECT_TRUE(sim.ToolbarBands().empty());
    EXPECT_TRUE(sim.Menus().empty());
    EXPECT_TRUE(sim.LiveCommandIds().empty());
    std::vector<std::string> cancelled;
    for (const HostCall& call : sim.CallsTo(host_entry::UnsubscribeHostData)) cancelled.push_back(call.args);
    EXPECT_EQ(cancelled, (std::vector<std::string>{"881", "876"}));
    // The toolbar band goes before the settings are written and the subscriptions are cancelled.
    EXPECT_LT(FirstCall(24), FirstCall(139));
    sim.ClearCalls();
    host.Unload();
    EXPECT_TRUE(sim.Calls().empty());
}

struct FailureCase {
    const char* name;
    void (*script)(HostSim& sim);
    int errorCode;
};

class FailedStartUp : public ModuleTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedStartUp, LeavesNothingInTheTerminal) {
    GetParam().script(sim);
    const PluginHost::StartResult start = host.StartEx(iniPath);
    EXPECT_EQ(start.result, 0);
    EXPECT_EQ(start.errorCode, GetParam().errorCode);
    EXPECT_TRUE(sim.Menus().empty());
    EXPECT_TRUE(sim.LiveCommandIds().empty());
    EXPECT_TRUE(sim.ToolbarBands().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStartUp,
    testing::ValuesIn(std::vector<FailedStartUp::ParamType>{
        FailureCase{"Version", [](HostSim& s) { SetHostEntry<host_entry::GetMaxOrderQty>(s.Functions(), nullptr); }, 2},
        FailureCase{"MenuRefused", [](HostSim& s) { s.Script().refusedMenus.insert("Vantrel"); }, 5},
        FailureCase{"NoCommandIdsForTheMenu", [](HostSim& s) { s.Script().commandIdsLeft = 60; }, 5},
        FailureCase{"NoToolbarParent", [](HostSim& s) { s.Script().noToolbarParent = true; }, 6}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Only a toolbar that cannot be made fails the start-up; what the host answers to the band is its own.
TEST_F(ModuleTest, StartUpStandsWhateverTheHostAnswersToTheToolbarBand) {
    sim.Script().toolbarAnswer = 0;
    StartOk();
    EXPECT_EQ(sim.ToolbarBands().size(), 1u);
    ASSERT_TRUE(ShutDown());
    EXPECT_TRUE(sim.ToolbarBands().empty());
}

TEST_F(ModuleTest, ToolbarFailureReportsItsText) {
    sim.Script().noToolbarParent = true;
    EXPECT_EQ(host.StartEx(iniPath).errorText, "Не удалось добавить панель инструментов.");
}

TEST_F(ModuleTest, MenuAndToolbarInEnglishFollowTheRolloverSettings) {
    UseEnglish();
    WriteIni("[Vantrel2]\r\nClosePositionStyle=types\r\n[VantrelFX]\r\nRolloverFx=1\r\n");
    StartOk();
    ASSERT_EQ(GetMenuItemCount(Menu()), 11);
    EXPECT_EQ(ToolbarTexts(), (std::vector<std::string>{"Margin Call", "Calculator", "Closing positions",
                                                         "Marginal rollover", "Position rollover"}));
}

// The windows under the terminal's MDI client whose text is the given one.
int CountWindowsWithText(HWND parent, const std::string& text) {
    struct Search {
        std::string text;
        int count;
    } search = {text, 0};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char buffer[128] = {};
            GetWindowTextA(window, buffer, sizeof buffer);
            if (s->text == buffer) ++s->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

TEST_F(ModuleTest, CalculatorCommandOpensTheCalculatorAndTypeSHasTheSplitterClasses) {
    UseEnglish();
    WriteIni("[Vantrel2]\r\nClosePositionStyle=TypeS\r\n");
    StartOk();
    WNDCLASSA info = {};
    for (const char* name : {"YVSplitter", "YHSplitter", "YSplitContainer"}) {
        EXPECT_TRUE(GetClassInfoA(GetModuleHandleA("Vantrel.dll"), name, &info)) << name;
    }
    const int calculator = MenuIdByText("Calculator");
    ASSERT_GT(calculator, 0);
    EXPECT_TRUE(Enabled(calculator));
    EXPECT_EQ(CountWindowsWithText(sim.MdiClient(), "Marginal calculator"), 0);
    EXPECT_EQ(Command(calculator), 1);
    EXPECT_GE(CountWindowsWithText(sim.MdiClient(), "Marginal calculator"), 1);
}

TEST_F(ModuleTest, ToolbarInRussianWithoutPositionRollover) {
    WriteIni("[Vantrel2]\r\nRolloverSpot=0\r\n");
    StartOk();
    EXPECT_EQ(MenuIdByText("Перенос позиций..."), -1);
    EXPECT_EQ(ToolbarTexts(), (std::vector<std::string>{"Margin Call", "Калькулятор", "Закрытие позиций"}));
}

TEST_F(ModuleTest, MarginCallModeFollowsConnectionAndTheMenuCommand) {
    UseSampleSettings();
    UseEnglish();
    StartOk();
    const int modeId = MenuIdByText("Margin Call mode");
    ASSERT_GT(modeId, 0);
    host.Callbacks().OnHostEvent(kHostEventConnected, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Shown("Start \"Margin Call\" mode (Vemo connection)"));
    EXPECT_TRUE(GetMenuState(Menu(), modeId, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(SendMessageA(Toolbar(), TB_ISBUTTONCHECKED, modeId, 0));
    EXPECT_EQ(SendMessageA(Toolbar(), TB_GETBITMAP, modeId, 0), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::RequestDataRefresh), 1);

    // By hand: off, with the icon of the stopped mode.
    EXPECT_EQ(Command(modeId), 1);
    EXPECT_TRUE(Shown("Stop \"Margin Call\" mode (Manually)"));
    EXPECT_FALSE(GetMenuState(Menu(), modeId, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(SendMessageA(Toolbar(), TB_ISBUTTONCHECKED, modeId, 0));
    EXPECT_EQ(SendMessageA(Toolbar(), TB_GETBITMAP, modeId, 0), 1);

    // Disconnecting while the mode is off shows nothing more.
    const size_t lines = sim.MessageWindow().size();
    host.Callbacks().OnHostEvent(kHostEventDisconnected, nullptr, nullptr, nullptr);
    EXPECT_EQ(sim.MessageWindow().size(), lines);
}

TEST_F(ModuleTest, WhileAPassRunsTheModeCannotBeSwitched) {
    UseSampleSettings();
    UseEnglish();
    StartOk();
    const int modeId = MenuIdByText("Margin Call mode");
    const int calculatorId = MenuIdByText("Calculator");
    EXPECT_TRUE(Enabled(modeId));
    EXPECT_TRUE(Enabled(calculatorId));
    host.Callbacks().OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
    EXPECT_FALSE(Enabled(modeId));
    EXPECT_FALSE(Enabled(calculatorId));
    host.Callbacks().OnHostEvent(kHostEventPassStopped, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Enabled(modeId));
    EXPECT_TRUE(Enabled(calculatorId));
    EXPECT_TRUE(Enabled(MenuIdByText("FX positions rollover...")));
    EXPECT_TRUE(Enabled(MenuIdByText("Position rollover...")));
    EXPECT_TRUE(Enabled(MenuIdByText("Close positions...")));
    // The status changes window opens during a pass too.
    host.Callbacks().OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Enabled(MenuIdByText("Status changes...")));
    host.Callbacks().OnHostEvent(kHostEventPassStopped, nullptr, nullptr, nullptr);
}

// The sample settings send e-mail and write to a database: the module's workers hold the library until
// they end, the database writer not before the module stops it. Once shut down and unloaded, the
// library is gone: still loaded, it would be handed to the next start as it stands, started and with
// its state, and be destroyed on a worker's thread while that start runs.
TEST_F(ModuleTest, ShutDownAndUnloadedTheModuleLeavesNoWorkerHoldingTheLibrary) {
    UseSampleSettings();
    StartOk();
    ASSERT_TRUE(ShutDown());
    EXPECT_TRUE(host.Unload());
    EXPECT_EQ(GetModuleHandleA("Vantrel.dll"), nullptr);
}

struct PasswordLibraryCase {
    const char* name;
    const char* settings;
    bool loaded;  // while the module runs
};

class PasswordLibrary : public ModuleTest, public testing::WithParamInterface<PasswordLibraryCase> {};

// The password library, loaded by the start-up's settings for a stored password, stays loaded while the
// module runs and goes with its shut-down; without a password it is never loaded.
TEST_P(PasswordLibrary, StaysLoadedWhileTheModuleRunsAndGoesWithItsShutDown) {
    WriteIni(GetParam().settings);
    StartOk();
    EXPECT_EQ(GetModuleHandleA("YVault.dll") != nullptr, GetParam().loaded);
    EXPECT_EQ(sim.CountCalls(host_entry::LoadHostLibrary), GetParam().loaded ? 1 : 0);
    ASSERT_TRUE(ShutDown());
    EXPECT_EQ(GetModuleHandleA("YVault.dll"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PasswordLibrary,
    testing::Values(PasswordLibraryCase{"NoPassword", "[Vantrel2]\r\n", false},
                    PasswordLibraryCase{"StoredPassword", "[Vantrel2]\r\nDbPwd=$db secret\r\n", true}),
    [](const testing::TestParamInfo<PasswordLibraryCase>& info) { return std::string(info.param.name); });

// A modal dialog the module ran on the terminal's thread leaves no hold on the library behind it: the
// terminal's thread lives on, and the next start must get a new instance.
TEST_F(ModuleTest, AModalDialogRunLeavesTheLibraryFreeToUnload) {
    UseEnglish();
    WriteIni("[Vantrel2]\r\n");
    StartOk();
    sim.Script().modalActions.push_back([](HWND dialog) { EndDialog(dialog, IDCANCEL); });
    const int closing = MenuIdByText("Close positions...");
    ASSERT_GT(closing, 0);
    Command(closing);
    ASSERT_FALSE(sim.CallsTo(host_entry::DoModal).empty());
    ASSERT_TRUE(ShutDown());
    EXPECT_TRUE(host.Unload());
    EXPECT_EQ(GetModuleHandleA("Vantrel.dll"), nullptr);
}

TEST_F(ModuleTest, SwitchingClientsLabelsAndActsAlike) {
    UseEnglish();
    sim.Market().AddClient("MC01", "C1", "Ivanov");
    StartOk();
    Pass({Client("MC01", "C1"), Client("MC01", "C2"), Client("MC01", "C3")});
    sim.Script().selectionDelivered = true;
    sim.Script().selection = {Client("MC01", "C1"), Client("MC01", "C2")};

    std::vector<std::string> menu = ContextMenu();
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0], "Switch off margin calls for '...'");
    EXPECT_EQ(Command(lastContextIds[0]), 1);
    // Both are off now, and the entry offers to switch them on again.
    EXPECT_EQ(ContextMenu()[0], "Switch on margin calls for '...'");

    // One of two off: the entry switches both on.
    sim.Script().selection = {Client("MC01", "C2"), Client("MC01", "C3")};
    EXPECT_EQ(ContextMenu()[0], "Switch on margin calls for '...'");
    EXPECT_EQ(Command(lastContextIds[0]), 1);
    EXPECT_EQ(ContextMenu()[0], "Switch off margin calls for '...'");
    sim.Script().selection = {Client("MC01", "C1")};
    // C1 is still off from the first switch.
    EXPECT_EQ(ContextMenu()[0], "Switch on margin calls for 'Ivanov'");
}

TEST_F(ModuleTest, ContextMenuEntriesAndSeparator) {
    UseEnglish();
    StartOk();
    const std::vector<std::string> menu = ContextMenu();
    // Top to bottom: switching, the three sendings, the two rollover entries, the two closings, then
    // the separator above the host's own entries.
    EXPECT_EQ(menu, (std::vector<std::string>{"Switch on margin calls for '...'", "Send margin call to '...'",
                                              "Send margin call to clients from table",
                                              "Send margin call to all clients", "Roll over positions by '...'",
                                              "Roll over positions by clients from table", "Close positions by '...'",
                                              "Close positions by clients from table", "-", "Copy"}));
    HMENU menu2 = CreatePopupMenu();
    host.Callbacks().AddTableContextMenu(18, menu2);
    EXPECT_EQ(GetMenuItemCount(menu2), 0);
    DestroyMenu(menu2);
}

TEST_F(ModuleTest, HiddenDisabledEntriesLeaveNoSeparatorWhileAPassRuns) {
    WriteIni("[general]\r\nshow-disabled-menus-in-context-menu=0\r\n");
    StartOk();
    host.Callbacks().OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
    EXPECT_EQ(ContextMenu(), std::vector<std::string>{"Copy"});
}

TEST_F(ModuleTest, HostRequests) {
    StartOk();
    int ids[4] = {0, 0, 0, -7};
    EXPECT_EQ(host.Callbacks().OnHostRequest(kRequestMarketIds, ids, sizeof ids), 1);
    EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{1002, 1024, 1056, -7}));
    EXPECT_EQ(host.Callbacks().OnHostRequest(kRequestAcknowledge, nullptr, 0), 1);

    QUICK_COMMANDS_RECORD record = {};
    ASSERT_EQ(host.Callbacks().OnHostRequest(kRequestQuickCommands, reinterpret_cast<int*>(&record), sizeof record), 1);
    EXPECT_STREQ(record.caption, "Vantrel");
    // The rollover orders window, the status changes window and the calculator.
    EXPECT_EQ(record.count, 3);
    // Another size is the base's: not answered.
    EXPECT_EQ(host.Callbacks().OnHostRequest(kRequestQuickCommands, reinterpret_cast<int*>(&record), 16), 0);
}

TEST_F(ModuleTest, KillReplyIsTheHostsWhenNobodyTakesIt) {
    StartOk();
    char reply[24] = {};
    EXPECT_EQ(host.Callbacks().OnTableRow(1, 32996, reply, sizeof reply), 1);
    char stop[288] = {};
    EXPECT_EQ(host.Callbacks().OnTableRow(1, 33002, stop, sizeof stop), 1);
}

TEST_F(ModuleTest, SettingsRequestAndFileChangeRebuildTheToolbarForBigButtons) {
    StartOk();
    char record[24] = {};
    host.Callbacks().OnHostRequest(kRequestSettingsPages, reinterpret_cast<int*>(record), sizeof record);
    WritePrivateProfileStringA("general", "toolbar-big-buttons", "1", iniPath.c_str());
    sim.ClearCalls();
    host.Callbacks().OnSettingsFileChanged();
    ASSERT_EQ(sim.CountCalls(host_entry::LoadToolbarImageList), 1);
    EXPECT_EQ(sim.CallsTo(host_entry::LoadToolbarImageList)[0].args, "508|0|0");
    EXPECT_EQ(sim.CountCalls(host_entry::RemoveToolbar), 1);
    EXPECT_EQ(sim.ToolbarBands().size(), 1u);
    // Nothing else changed: the file is not rewritten and the menu stays.
    EXPECT_EQ(sim.CountCalls(host_entry::RemoveMenu), 0);
}

}  // namespace
