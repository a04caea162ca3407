// The plug-in module base against the simulated terminal: start-up rules, command ids and menus,
// routing of host calls, shut-down.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "regional_fixture.h"
#include "test_resources.h"

namespace {

// What a module saw, in the order it saw it.
using CallList = std::vector<std::string>;

// A module that records which of its operations the base called, and can be told to fail steps.
class RecordingModule : public CVemoPluginModule {
public:
    using CVemoPluginModule::CVemoPluginModule;

    std::vector<std::string> calls;
    // While true, the base's check is bypassed. When false, the base decides and fills in the code
    // and text, so a test sees the real refusal.
    bool acceptVersion = true;
    bool menuResult = true;
    bool toolbarResult = true;
    BOOL handleCommands = TRUE;
    // A menu for the next AddMenu call. It is used once; after that AddMenu answers menuResult
    // again.
    HMENU menuToInstall = nullptr;

    // The call is recorded before the decision, so a refused start still shows that the check was
    // reached.
    bool CheckHostVersion(int version, int extra, int* code, char* text, unsigned int size) override {
        calls.push_back("CheckHostVersion");
        return acceptVersion || CVemoPluginModule::CheckHostVersion(version, extra, code, text, size);
    }
    void RegisterCommands() override { calls.push_back("RegisterCommands"); }
    bool AddMenu() override {
        calls.push_back("AddMenu");
        if (menuToInstall) {
            // The base copies the popups of m_menu into the host, so the menu must be in place
            // before the base's AddMenu runs.
            m_menu = menuToInstall;
            menuToInstall = nullptr;
            return CVemoPluginModule::AddMenu();
        }
        return menuResult;
    }
    bool AddToolbar() override {
        calls.push_back("AddToolbar");
        return toolbarResult;
    }
    void OnSettingsFileChanged() override { calls.push_back("OnSettingsFileChanged"); }
    void UpdateMenuState() override { calls.push_back("UpdateMenuState"); }
    // The id arrives already translated for the module's own commands. The foreign flag marks one
    // that is not in the command map, whose id is passed on unchanged.
    BOOL OnMenuCommand(HWND, int id, bool foreign) override {
        calls.push_back("menu " + std::to_string(id) + (foreign ? " foreign" : ""));
        return handleCommands;
    }
    BOOL OnControlCommand(HWND, int id, HWND control, int code) override {
        // The window is recorded as present or absent, since its handle value differs from run to
        // run.
        calls.push_back("control " + std::to_string(id) + " " + std::to_string(code) + (control ? " window" : ""));
        return handleCommands;
    }
    void OnTransReplyReceived(int requestId, int flags, int status, uint64_t entity, const char* text) override {
        // A null text is replaced because appending a null character pointer to a std::string is
        // undefined.
        calls.push_back("reply " + std::to_string(requestId) + " " + std::to_string(flags) + " " +
                        std::to_string(status) + " " + std::to_string(entity) + " " + (text ? text : "(null)"));
    }
    // Fails on purpose, so that a test can see what the callback entry does with an exception.
    INT_PTR OnHostEvent(int, void*, void*, void*) override { throw std::runtime_error("event handler failed"); }
    // Gives tests the base's menu without a start-up, as the plug-in name test needs.
    void SetModuleMenu(HMENU menu) { m_menu = menu; }
};

// Fixture for one module against the shared simulated host. Tests that need a started module call
// StartEx, while the command map and the routing of window messages are tested without it.
class ModuleBaseTest : public testing::Test {
protected:
    void SetUp() override {
        // The simulator is one object for the whole process, so its recorded calls and script are
        // reset before the new module is made.
        sim.Reset();
        module = std::make_unique<RecordingModule>(GetModuleHandleA(nullptr));
        memset(&callbacks, 0, sizeof callbacks);
        // The declared size limits how much of the callback table the module fills in, so it must
        // be set before the start.
        callbacks.size = sizeof callbacks;
    }
    // Harmless after a test that has already destroyed its module, because resetting an empty
    // pointer does nothing.
    void TearDown() override { module.reset(); }

    // The usual start, with the simulator as host handle and full-sized tables. The defaults serve
    // tests that don't look at the failure code or text.
    bool StartEx(int* code = nullptr, char* text = nullptr, unsigned size = 0) {
        return module->InitEx(&sim, &sim.Functions(), &callbacks, "test.ini", kHostInterfaceVersion, 0, code, text,
                              size);
    }

    HostSim& sim = HostSim::Instance();
    std::unique_ptr<RecordingModule> module;
    PLUGIN_CALLBACK_TABLE callbacks;
};

// Reads the leading number of each call's recorded arguments. std::stoi stops at the first
// character that is not a digit, so "600|1" would give 600, and it throws when there is no number
// at all.
std::vector<int> EntryArgsAsInts(const std::vector<HostCall>& calls) {
    std::vector<int> values;
    for (const auto& call : calls) values.push_back(std::stoi(call.args));
    return values;
}

// ----- copying the two tables ---------------------------------------------------------------------

struct TableCopyCase {
    int declared;
    bool viaInitEx;
    bool accepted;
    // Number of leading bytes that must match the host's table. Everything beyond must be 0 in the
    // module's copy.
    size_t copied;
};

class HostTableCopy : public ModuleBaseTest, public testing::WithParamInterface<TableCopyCase> {};

TEST_P(HostTableCopy, CopiesWhatTheHostDeclaresWithinTheLimit) {
    const TableCopyCase c = GetParam();
    // Works on a copy, so the changed size does not alter the simulator's own table.
    HOST_FUNCTION_TABLE table = sim.Functions();
    table.size = c.declared;
    bool result;
    if (c.viaInitEx) {
        result = module->InitEx(nullptr, &table, &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    } else {
        result = module->Init(nullptr, &table, &callbacks, "");
    }
    EXPECT_EQ(result, c.accepted);
    const auto* copy = reinterpret_cast<const unsigned char*>(&module->GetHostFunctions());
    const auto* original = reinterpret_cast<const unsigned char*>(&table);
    // With 0 bytes copied this comparison passes trivially, and the loop below then requires the
    // whole table to be zero.
    EXPECT_EQ(memcmp(copy, original, c.copied), 0);
    for (size_t i = c.copied; i < sizeof table; ++i) ASSERT_EQ(copy[i], 0) << "byte " << i;
}

// InitEx takes any of these sizes and cuts at 2672 bytes. Init refuses a table shorter than that,
// even by one byte at 2671, but lets -1 through as a huge size.
INSTANTIATE_TEST_SUITE_P(Sizes, HostTableCopy,
                         testing::ValuesIn(std::vector<HostTableCopy::ParamType>{
                             TableCopyCase{100, true, true, 100},     // short table, entries beyond stay 0
                             TableCopyCase{2672, true, true, 2672},
                             TableCopyCase{4000, true, true, 2672},   // longer table: cut
                             TableCopyCase{-1, true, true, 2672},     // negative counts as huge
                             TableCopyCase{100, false, false, 0},     // the older start refuses it
                             TableCopyCase{2671, false, false, 0},
                             TableCopyCase{-1, false, true, 2672}}));

struct CallbackCopyCase {
    int declared;
    bool viaInitEx;
    bool accepted;
    size_t copied;
};

class CallbackTableCopy : public ModuleBaseTest, public testing::WithParamInterface<CallbackCopyCase> {};

// The module writes into memory the host owns, so this checks both what is written and that
// nothing is touched beyond it.
TEST_P(CallbackTableCopy, FillsTheHostBufferUpToItsDeclaredSize) {
    const CallbackCopyCase c = GetParam();
    // Longer than the largest declared size, 300, so that bytes written too far show up inside the
    // buffer.
    unsigned char buffer[320];
    memset(buffer, 0xCD, sizeof buffer);
    // The size is the first field of the table, so the first four bytes declare it. The other
    // bytes keep the 0xCD pattern.
    memcpy(buffer, &c.declared, sizeof c.declared);
    auto* table = reinterpret_cast<PLUGIN_CALLBACK_TABLE*>(buffer);
    bool result;
    if (c.viaInitEx) {
        result = module->InitEx(nullptr, &sim.Functions(), table, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    } else {
        result = module->Init(nullptr, &sim.Functions(), table, "");
    }
    EXPECT_EQ(result, c.accepted);
    const auto* own = reinterpret_cast<const unsigned char*>(&module->GetCallbackTable());
    // The comparison starts at byte 0, so after an accepted start the size word too holds the
    // module's value and no longer the declared one.
    EXPECT_EQ(memcmp(buffer, own, c.copied), 0);
    for (size_t i = c.copied; i < sizeof buffer; ++i) {
        if (i < 4 && c.copied == 0) continue;  // the declared size itself
        ASSERT_EQ(buffer[i], 0xCD) << "byte " << i;
    }
}

// InitEx writes the smaller of the declared size and 248. Init goes the other way than with the
// host's table: it takes the short 200 but refuses 300 and -4, leaving the buffer as it was.
INSTANTIATE_TEST_SUITE_P(Sizes, CallbackTableCopy,
                         testing::ValuesIn(std::vector<CallbackTableCopy::ParamType>{
                             CallbackCopyCase{300, true, true, 248}, CallbackCopyCase{200, true, true, 200},
                             CallbackCopyCase{248, true, true, 248}, CallbackCopyCase{-4, true, true, 248},
                             CallbackCopyCase{300, false, false, 0}, CallbackCopyCase{200, false, true, 200},
                             CallbackCopyCase{-4, false, false, 0}}));

// Offsets 8 to 240 in steps of 8 give 30 slots. Seven are expected to be empty, which leaves 23,
// and the last slot ends at 248, the size of the table.
TEST_F(ModuleBaseTest, CallbackTableHasTheTwentyThreeEntriesAtTheirOffsets) {
    ASSERT_TRUE(StartEx());
    const auto* bytes = reinterpret_cast<const unsigned char*>(&callbacks);
    EXPECT_EQ(callbacks.size, 248);
    EXPECT_EQ(callbacks.unused, 0);
    const std::vector<int> empty = {104, 128, 136, 144, 152, 160, 168};
    int filled = 0;
    for (int offset = 8; offset <= 240; offset += 8) {
        void* entry;
        // Copied as bytes, because the slots hold function pointers of different types and only
        // null or not null matters here.
        memcpy(&entry, bytes + offset, sizeof entry);
        const bool shouldBeEmpty = std::find(empty.begin(), empty.end(), offset) != empty.end();
        EXPECT_EQ(entry == nullptr, shouldBeEmpty) << "offset " << offset;
        filled += entry != nullptr;
    }
    EXPECT_EQ(filled, 23);
}

// ----- start-up -----------------------------------------------------------------------------------

TEST_F(ModuleBaseTest, MissingTablesFailWithCodesThreeAndFour) {
    int code = 0;
    char text[256] = {};
    EXPECT_FALSE(module->InitEx(nullptr, nullptr, &callbacks, "", kHostInterfaceVersion, 0, &code, text, sizeof text));
    EXPECT_EQ(code, 3);
    EXPECT_STREQ(text, "Загружаемый модуль несовместим с данной версией клиентского места.");

    code = 0;
    text[0] = '\0';
    EXPECT_FALSE(module->InitEx(nullptr, &sim.Functions(), nullptr, "", kHostInterfaceVersion, 0, &code, text,
                                sizeof text));
    EXPECT_EQ(code, 4);
    EXPECT_STREQ(text, "Загружаемый модуль несовместим с данной версией клиентского места.");
    // The tables are checked before any overridable step, so not even the version check was
    // called.
    EXPECT_TRUE(module->calls.empty());
    // The older start has no code or text to fill in. It reports the same two failures by its
    // result alone.
    EXPECT_FALSE(module->Init(nullptr, nullptr, &callbacks, ""));
    EXPECT_FALSE(module->Init(nullptr, &sim.Functions(), nullptr, ""));
}

TEST_F(ModuleBaseTest, ErrorTextIsCutToTheCallersBuffer) {
    int code = 0;
    char text[12];
    memset(text, 'x', sizeof text);
    // The declared size of 10 leaves room for nine characters and the terminator, in a buffer of
    // 12 so that the bytes behind it can be watched.
    EXPECT_FALSE(module->InitEx(nullptr, nullptr, &callbacks, "", kHostInterfaceVersion, 0, &code, text, 10));
    EXPECT_EQ(std::string(text), std::string("Загружаемый").substr(0, 9));
    EXPECT_EQ(text[10], 'x');  // nothing written past the declared size

    memset(text, 'x', sizeof text);
    // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
    EXPECT_FALSE(module->InitEx(nullptr, nullptr, &callbacks, "", kHostInterfaceVersion, 0, &code, text, 0));
    EXPECT_EQ(text[0], 'x');
}

TEST_F(ModuleBaseTest, StartUpRunsTheStepsInOrder) {
    ASSERT_TRUE(StartEx());
    // The order matters to derived modules: commands are registered before the menu is added, and
    // the menu state is updated last, when menu, toolbar and settings are in place.
    EXPECT_EQ(module->calls, (CallList{"CheckHostVersion", "RegisterCommands", "AddMenu", "AddToolbar",
                                       "OnSettingsFileChanged", "UpdateMenuState"}));
    EXPECT_NE(g_menuBitmaps[0], nullptr);
    EXPECT_NE(g_menuBitmaps[1], nullptr);
    EXPECT_EQ(module->GetIniFileName(), "test.ini");
    EXPECT_EQ(module->GetHostHandle(), &sim);
    EXPECT_EQ(sim.CountCalls(host_entry::GetMaxOrderQty), 0);
}

TEST_F(ModuleBaseTest, OlderStartUpSkipsTheVersionCheck) {
    ASSERT_TRUE(module->Init(&sim, &sim.Functions(), &callbacks, "old.ini"));
    // The same steps as with InitEx, less the version check.
    EXPECT_EQ(module->calls,
              (CallList{"RegisterCommands", "AddMenu", "AddToolbar", "OnSettingsFileChanged", "UpdateMenuState"}));
    EXPECT_EQ(module->GetHostHandle(), &sim);
    EXPECT_EQ(module->GetIniFileName(), "old.ini");
    EXPECT_EQ(sim.CountCalls(host_entry::QueryHostValue), 0);  // no invalid-parameter handler asked for
}

struct FailingStepCase {
    const char* step;
    int code;
    const char* text;
    // The steps expected to have run, the failing one included and none after it.
    std::vector<std::string> calls;
};

class FailingStartUp : public ModuleBaseTest, public testing::WithParamInterface<FailingStepCase> {};

TEST_P(FailingStartUp, EndsAtTheFailingStep) {
    const FailingStepCase& c = GetParam();
    const std::string step = c.step;
    // At most one of the three switches turns false, so every step before the one under test
    // succeeds.
    module->acceptVersion = step != "version";
    module->menuResult = step != "menu";
    module->toolbarResult = step != "toolbar";
    int code = 0;
    char text[256] = {};
    EXPECT_FALSE(StartEx(&code, text, sizeof text));
    EXPECT_EQ(code, c.code);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(module->calls, c.calls);
}

// The version case goes through the base's own check, which supplies code 2 and its text. In the
// other two the step merely returns false, and the start-up itself supplies codes 5 and 6.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailingStartUp,
    testing::Values(
        FailingStepCase{"version", 2, "Загружаемый модуль несовместим с данной версией клиентского места.",
                        {"CheckHostVersion"}},
        FailingStepCase{"menu", 5, "Не удалось добавить меню.", {"CheckHostVersion", "RegisterCommands", "AddMenu"}},
        FailingStepCase{"toolbar", 6, "Не удалось добавить панель инструментов.",
                        {"CheckHostVersion", "RegisterCommands", "AddMenu", "AddToolbar"}}));

// Has the signature the C runtime requires of an invalid-parameter handler. It is compared by
// address and not called here.
void TestHandler(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {}

TEST_F(ModuleBaseTest, TakesTheHostsInvalidParameterHandler) {
    // The handler is a process-wide global. It is cleared first so that a leftover cannot satisfy
    // the check, and again at the end so that it does not reach later tests.
    g_hostInvalidParameterHandler = nullptr;
    sim.Script().invalidParameterHandler = TestHandler;
    ASSERT_TRUE(StartEx());
    EXPECT_EQ(g_hostInvalidParameterHandler, &TestHandler);
    g_hostInvalidParameterHandler = nullptr;
}

TEST_F(ModuleBaseTest, ReadsTheRegionalSeparators) {
    IntlProfile intl;
    // Of a longer separator one character is kept, so "'x" reads as an apostrophe.
    intl.SetSeparators("'x", ",");
    ASSERT_TRUE(StartEx());
    EXPECT_STREQ(module->GetThousandSeparator(), "'");
    EXPECT_STREQ(module->GetDecimalSeparator(), ",");

    intl.SetSeparators("", "");
    // The settings are read at start-up, so the module is started again to see the new ones. Empty
    // settings fall back to a space and a point.
    ASSERT_TRUE(StartEx());
    EXPECT_STREQ(module->GetThousandSeparator(), " ");
    EXPECT_STREQ(module->GetDecimalSeparator(), ".");
}

// The terminal's number check keeps the regional separators it read until it hears of a change.
TEST_F(ModuleBaseTest, TheHostsNumberCheckFollowsAnnouncedRegionalChanges) {
    IntlProfile intl;
    ASSERT_TRUE(StartEx());
    auto check = [](const char* text) {
        // A refused text gives -1, which none of the texts used here has as its value.
        HOST_NUMBER_CHECK result = {};
        return CallHost<host_entry::CheckNumberText>(text, 2, 10, 0, 0, &result) ? result.value : -1.0;
    };
    intl.Set("sDecimal", ",");
    // Windows announces a regional change with this message and the text "intl". SendMessageA
    // returns after the window has handled it, so the next check already sees the new separator.
    SendMessageA(sim.MainWindow(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
    EXPECT_DOUBLE_EQ(check("1,5"), 1.5);
    intl.Set("sDecimal", ";");
    EXPECT_DOUBLE_EQ(check("1,5"), 1.5);  // not announced yet
    SendMessageA(sim.MainWindow(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
    EXPECT_DOUBLE_EQ(check("1;5"), 1.5);
    // The announced semicolon has replaced the comma, so a text that was good a moment ago is
    // refused.
    EXPECT_DOUBLE_EQ(check("1,5"), -1.0);
}

// A number edit's text at OK is one the edit can hold, written plainly within its limits, even where the
// terminal's own check would take more (an exponent, "inf", "nan", a hexadecimal number): such a text
// reads as no value the edit can show.
TEST_F(ModuleBaseTest, ANumberEditAcceptsOnlyPlainNumbersWithinItsLimitsWhateverTheHostTakes) {
    // Stands in for a host that accepts any text. It must be put in place before the start, when
    // the module copies the host's function table.
    SetHostEntry<host_entry::CheckNumberText>(
        sim.Functions(), [](const char*, int, int, int, int, HOST_NUMBER_CHECK*) -> int { return 1; });
    ASSERT_TRUE(StartEx());
    // The edit is looked up by its id in the parent, so a bare hidden window is enough and no
    // dialog is needed.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    constexpr int kEdit = 101;
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 80, 20, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEdit)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // With two decimals and four whole digits, "123456" passes because its six digits are within
    // the total, and "1234567" has one too many. "1.005" has only four digits but three of them
    // are decimals. Empty text passes, while a lone sign or point does not.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"", true}, {"12.34", true}, {"-5", true}, {"+5", true}, {"1 234.5", true}, {"123456", true},
        {"nan", false}, {"inf", false}, {"-inf", false}, {"1e308", false}, {"1e+308", false}, {"0x10", false},
        {"1.005", false}, {"1234567", false}, {"1.2.3", false}, {"-", false}, {".", false}, {"5-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetWindowTextA(edit, c.text);
        // Two decimals and four whole digits: six digits in all.
        EXPECT_EQ(CVemoPluginModule::NumberEditAccepts(parent, kEdit, 2, 4, 1), c.accepted);
    }
    // Destroys the edit as well, since it is a child of this window.
    DestroyWindow(parent);
}

// ----- window messages and command ids ------------------------------------------------------------
// ----- window messages and command ids ------------------------------------------------------------

struct CommandCase {
    UINT message;
    // For WM_COMMAND the low word is the command or control id and the high word the notification
    // code.
    WPARAM wParam;
    bool withControl;
    const char* call;  // what the module saw, or "" for nothing
};

class CommandRouting : public ModuleBaseTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRouting, RoutesWmCommand) {
    const CommandCase& c = GetParam();
    // The module is not started here: routing needs the command map, not the host.
    module->AddMenuMapEntry(500, 7);
    // Any window that is not null will do as the control, and the desktop window exists without
    // being created.
    const LPARAM control = c.withControl ? reinterpret_cast<LPARAM>(GetDesktopWindow()) : 0;
    const BOOL handled = module->OnWindowMessage(nullptr, c.message, c.wParam, control);
    if (c.call[0]) {
        EXPECT_EQ(module->calls, (CallList{c.call}));
        EXPECT_EQ(handled, 1);
    } else {
        EXPECT_TRUE(module->calls.empty());
        EXPECT_EQ(handled, 0);
    }
}

// Id 500 is mapped and arrives as local 7, while 40001 is unmapped and keeps its number. EN_CHANGE
// is 768, so a notification code in the high word alone makes it a control command. So does a
// window with code 0, as the fourth case shows. A message other than WM_COMMAND reaches nothing.
INSTANTIATE_TEST_SUITE_P(Messages, CommandRouting,
                         testing::ValuesIn(std::vector<CommandRouting::ParamType>{
                             CommandCase{WM_COMMAND, 500, false, "menu 7"},
                             CommandCase{WM_COMMAND, 40001, false, "menu 40001 foreign"},
                             CommandCase{WM_COMMAND, MAKEWPARAM(12, EN_CHANGE), false, "control 12 768"},
                             CommandCase{WM_COMMAND, 12, true, "control 12 0 window"},
                             CommandCase{WM_PAINT, 500, false, ""}}));

TEST_F(ModuleBaseTest, UnhandledCommandGivesZero) {
    module->handleCommands = FALSE;
    // The handler's own answer goes back, so a command the module declines is reported as not
    // handled.
    EXPECT_EQ(module->OnWindowMessage(nullptr, WM_COMMAND, 40001, 0), 0);
}

// Host ids are unique keys, local ids are not. The second entry for 500 is dropped, so local 7 has
// no host id. Local 3 then belongs to both 500 and 420, and the lower is answered.
TEST_F(ModuleBaseTest, CommandMapKeepsTheFirstEntryAndTranslatesBothWays) {
    module->AddMenuMapEntry(500, 3);
    module->AddMenuMapEntry(500, 7);
    module->AddMenuMapEntry(420, 3);
    EXPECT_EQ(module->HostIdToLocalId(500), 3);
    EXPECT_EQ(module->HostIdToLocalId(501), -1);
    EXPECT_EQ(module->LocalIdToHostId(3), 420);  // the lowest host id wins
    EXPECT_EQ(module->LocalIdToHostId(7), -1);
}

TEST_F(ModuleBaseTest, EnablesCommandsThroughTheHost) {
    ASSERT_TRUE(StartEx());
    module->AddMenuMapEntry(600, 9);
    // The last argument tells whether the id is already a host id. Here it is a local one, and 10
    // was not mapped, so the call must fail before the host is asked.
    EXPECT_FALSE(module->SetMenuItemEnabled(10, true, false));  // a local id without a host id
    EXPECT_EQ(sim.CountCalls(host_entry::SetCommandEnabled), 0);
    EXPECT_TRUE(module->SetMenuItemEnabled(9, true, false));
    EXPECT_TRUE(module->IsMenuItemEnabled(9, false));
    EXPECT_TRUE(module->IsMenuItemEnabled(600, true));
    // The same command addressed by its host id. The change shows when it is read back through
    // local id 9.
    EXPECT_TRUE(module->SetMenuItemEnabled(600, false, true));
    EXPECT_FALSE(module->IsMenuItemEnabled(9, false));
    const auto sets = sim.CallsTo(host_entry::SetCommandEnabled);
    ASSERT_EQ(sets.size(), 2u);
    // Local 9 was translated to 600 before the call reached the host.
    EXPECT_EQ(sets[0].args, "600|1");
    EXPECT_EQ(sets[1].args, "600|0");
}

// ----- menus --------------------------------------------------------------------------------------

HMENU BuildSourceMenu() {
    HMENU menu = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING | MF_DISABLED | MF_GRAYED, 7, "Seven");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    HMENU nested = CreatePopupMenu();
    AppendMenuA(nested, MF_STRING, 8, "Eight");
    AppendMenuA(popup, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(nested), "Nested");
    MENUITEMINFOA radio = {};
    radio.cbSize = sizeof radio;
    radio.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    radio.fType = MFT_RADIOCHECK;
    radio.wID = 9;
    radio.dwTypeData = const_cast<char*>("Radio");
    // Inserting at the current item count puts the radio item at the end.
    InsertMenuItemA(popup, GetMenuItemCount(popup), TRUE, &radio);
    AppendMenuA(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "Main");
    HMENU second = CreatePopupMenu();
    AppendMenuA(second, MF_STRING, 7, "Seven again");
    AppendMenuA(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(second), "Second");
    return menu;
}

// Text of an item by position. The buffer starts zeroed, so an item that does not exist reads as
// an empty string.
std::string MenuText(HMENU menu, int position) {
    char text[256] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

TEST_F(ModuleBaseTest, CopiesEachTopLevelPopupIntoAHostMenu) {
    module->menuToInstall = BuildSourceMenu();
    ASSERT_TRUE(StartEx());
    ASSERT_EQ(sim.Menus().size(), 2u);
    HMENU main = sim.Menus().at("Main");
    // The source popup has four items, and leaving out the radio item makes the nested popup the
    // third.
    ASSERT_EQ(GetMenuItemCount(main), 3);  // the radio item is skipped
    EXPECT_EQ(MenuText(main, 0), "Seven");
    EXPECT_TRUE(GetMenuState(main, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(main, 1, MF_BYPOSITION) & MF_SEPARATOR);
    HMENU nested = GetSubMenu(main, 2);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(MenuText(nested, 0), "Eight");

    // Local 7 appears twice but gets one host id; every menu id is recorded.
    const int hostSeven = module->LocalIdToHostId(7);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(main, 0)), hostSeven);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(sim.Menus().at("Second"), 0)), hostSeven);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(nested, 0)), module->LocalIdToHostId(8));
    // Four ordinary items carry ids 7, 8, 9 and 7 again. The skipped radio item gets no host id
    // and the repeated 7 shares one, which leaves two entries.
    EXPECT_EQ(module->GetCommandMap().size(), 2u);
    EXPECT_STREQ(module->GetPluginName(false), "Main");
    EXPECT_STREQ(module->GetPluginName(true), "");
}

TEST_F(ModuleBaseTest, PluginNameIsReadOnceForEachModuleObject) {
    // An empty answer is not kept: once a menu is there, the next call reads the name from it.
    EXPECT_STREQ(module->GetPluginName(false), "");  // no menu yet
    HMENU first = CreateMenu();
    AppendMenuA(first, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "First");
    module->SetModuleMenu(first);
    EXPECT_STREQ(module->GetPluginName(false), "First");
    // Renames the popup in place. The submenu handle has to be passed again, because the call
    // replaces the whole item.
    ModifyMenuA(first, 0, MF_BYPOSITION | MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(first, 0)),
                "Renamed");
    EXPECT_STREQ(module->GetPluginName(false), "First");  // kept from the first read

    // Assigning the new object directly would construct it before the old one is destroyed, and
    // two modules would exist for a moment.
    module.reset();  // one module object at a time, as in the process
    module = std::make_unique<RecordingModule>(GetModuleHandleA(nullptr));
    HMENU second = CreateMenu();
    AppendMenuA(second, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "Second");
    module->SetModuleMenu(second);
    EXPECT_STREQ(module->GetPluginName(false), "Second");
}

TEST_F(ModuleBaseTest, FailedCopyRemovesTheHostMenuAgain) {
    // "Seven" takes the one id left, and "Eight" in the nested popup then fails. By that time the
    // host menu "Main" exists and has to be taken back.
    sim.Script().commandIdsLeft = 1;  // the nested item gets no id
    module->menuToInstall = BuildSourceMenu();
    int code = 0;
    char text[128] = {};
    EXPECT_FALSE(StartEx(&code, text, sizeof text));
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(sim.Menus().empty());
    const auto removed = sim.CallsTo(host_entry::RemoveMenu);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].args, "Main");
}

TEST_F(ModuleBaseTest, RefusedHostMenuFailsTheStartUp) {
    sim.Script().refusedMenus.insert("Second");
    module->menuToInstall = BuildSourceMenu();
    int code = 0;
    EXPECT_FALSE(StartEx(&code));
    EXPECT_EQ(code, 5);
    // Unlike a failed copy, a refusal by the host does not undo the popups already added, so
    // "Main" is still there after the failed start.
    EXPECT_EQ(sim.Menus().count("Main"), 1u);  // popups before the refused one stay, as the host made them
}

TEST_F(ModuleBaseTest, MenuItemWithoutTextFailsTheCopy) {
    HMENU source = CreatePopupMenu();
    AppendMenuA(source, MF_STRING, 7, "");
    HMENU target = CreatePopupMenu();
    // The copy is called directly on two menus of the test, without a start-up, so the test itself
    // destroys both.
    EXPECT_FALSE(module->CopyMenuToHost(source, target));
    DestroyMenu(source);
    DestroyMenu(target);
}

// ----- shut-down ----------------------------------------------------------------------------------

TEST_F(ModuleBaseTest, ShutdownReleasesIdsAscendingAndRemovesMenus) {
    module->menuToInstall = BuildSourceMenu();
    ASSERT_TRUE(StartEx());
    // Two entries made by hand, with host ids far apart, join the two from the menu. That makes
    // the four releases expected below, whatever order the entries were added in.
    module->AddMenuMapEntry(10, 100);
    module->AddMenuMapEntry(70000, 101);
    // Drops the calls made at start-up, so that what remains was caused by the shut-down.
    sim.ClearCalls();
    EXPECT_TRUE(module->Shutdown());
    const std::vector<int> released = EntryArgsAsInts(sim.CallsTo(host_entry::ReleaseCommandId));
    EXPECT_EQ(released.size(), 4u);
    EXPECT_TRUE(std::is_sorted(released.begin(), released.end()));
    EXPECT_TRUE(module->GetCommandMap().empty());
    const auto removed = sim.CallsTo(host_entry::RemoveMenu);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].args, "Main");
    EXPECT_EQ(removed[1].args, "Second");
    EXPECT_EQ(g_menuBitmaps[0], nullptr);
}

TEST_F(ModuleBaseTest, ShutdownWithoutMenuStillReleasesIds) {
    ASSERT_TRUE(StartEx());
    module->AddMenuMapEntry(42, 1);
    // The module's AddMenu reported success without a menu. The shut-down therefore has none to
    // remove and says so with false, but the id must be released all the same.
    EXPECT_FALSE(module->Shutdown());
    EXPECT_EQ(sim.CountCalls(host_entry::ReleaseCommandId), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::RemoveMenu), 0);
}

// Ids and menus are given back by Shutdown alone. The destructor leaves the host untouched even if
// Shutdown was not called first, and clears the global pointer to the module.
TEST_F(ModuleBaseTest, DestroyingTheModuleNeverCallsTheHost) {
    module->menuToInstall = BuildSourceMenu();
    ASSERT_TRUE(StartEx());
    sim.ClearCalls();
    module.reset();
    EXPECT_TRUE(sim.Calls().empty());
    EXPECT_EQ(g_pluginModule, nullptr);
}

// ----- host calls through the callback table ------------------------------------------------------

TRANS_REPLY MakeReply(int16_t entityCount) {
    TRANS_REPLY reply = {};
    reply.requestId = 77;
    reply.flags = 5;
    reply.status = 3;
    reply.message = "done";
    reply.entityCount = entityCount;
    // Larger than 32 bits can hold, so a number cut on its way to the module would show in the
    // recorded call. It is set even when entityCount is 0.
    reply.firstEntityNumber = 123456789012345ULL;
    return reply;
}

TEST_F(ModuleBaseTest, TransactionRepliesNeedTheWholeRecord) {
    ASSERT_TRUE(StartEx());
    // Forgets the start-up steps, so the list compared at the end holds the replies alone.
    module->calls.clear();
    const TRANS_REPLY withEntity = MakeReply(1);
    const TRANS_REPLY withoutEntity = MakeReply(0);
    EXPECT_EQ(callbacks.OnTableRow(1, kTableTransReply, &withEntity, sizeof withEntity), 1);
    EXPECT_EQ(callbacks.OnTableRow(1, kTableTransReply, &withoutEntity, sizeof withoutEntity), 1);
    // One byte short of the 864 that make a whole record, so it is refused and no reply is
    // recorded. A null pointer with the right size is refused too.
    EXPECT_EQ(callbacks.OnTableRow(1, kTableTransReply, &withEntity, 863), 0);
    EXPECT_EQ(callbacks.OnTableRow(1, kTableTransReply, nullptr, 864), 0);
    // Another table is answered with 1 even without a record, so the size rule belongs to the
    // replies.
    EXPECT_EQ(callbacks.OnTableRow(1, 33063, nullptr, 0), 1);
    // The second reply has no entities, so the module is given 0 although the record's number
    // field is filled.
    EXPECT_EQ(module->calls, (CallList{"reply 77 5 3 123456789012345 done", "reply 77 5 3 0 done"}));
}

TEST_F(ModuleBaseTest, AnswersTheInterfaceVersionRequestOnlyWithFourBytes) {
    ASSERT_TRUE(StartEx());
    // Filled with -1 so that a write by a refused request would be seen.
    int buffer[2] = {-1, -1};
    EXPECT_EQ(callbacks.OnHostRequest(kRequestInterfaceVersion, buffer, 8), 0);
    EXPECT_EQ(buffer[0], -1);
    EXPECT_EQ(callbacks.OnHostRequest(kRequestMarketIds, buffer, 4), 0);
    EXPECT_EQ(callbacks.OnHostRequest(kRequestInterfaceVersion, buffer, 4), 1);
    EXPECT_EQ(buffer[0], 0xA0000);
}

TEST_F(ModuleBaseTest, AppearanceBlockOnlyWithItsOwnSize) {
    ASSERT_TRUE(StartEx());
    HOST_APPEARANCE block = {};
    block.size = 100;
    block.lineHeight1 = 17;
    callbacks.SetHostAppearance(&block);
    callbacks.SetHostAppearance(nullptr);
    // Both calls above must have been ignored: the block with the wrong size, although it carries
    // a line height of 17, and the null pointer.
    EXPECT_EQ(module->GetHostAppearance().lineHeight1, 0);
    block.size = 104;
    callbacks.SetHostAppearance(&block);
    EXPECT_EQ(module->GetHostAppearance().lineHeight1, 17);
}

TEST_F(ModuleBaseTest, MenuHintsOnlyForTheModulesCommands) {
    ASSERT_TRUE(StartEx());
    module->AddMenuMapEntry(700, IDS_TEST_HINT);
    module->AddMenuMapEntry(701, 41999);  // a command without a hint text
    char buffer[64] = "untouched";
    // The answer 1 means there is no hint and leaves the buffer alone; 0 means the hint was
    // written.
    EXPECT_EQ(callbacks.GetMenuHint(999, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(callbacks.GetMenuHint(701, buffer, sizeof buffer), 1);
    EXPECT_EQ(callbacks.GetMenuHint(700, buffer, sizeof buffer), 0);
    EXPECT_GT(strlen(buffer), 2u);
    // Not terminated at first. With a declared size of 3, two characters and the terminator must
    // be written and the fourth byte left alone.
    char tiny[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(callbacks.GetMenuHint(700, tiny, 3), 0);  // cut to the host's buffer
    EXPECT_EQ(strlen(tiny), 2u);
    EXPECT_EQ(tiny[3], 'x');
}

TEST_F(ModuleBaseTest, BaseAnswersOfTheCallbackEntries) {
    ASSERT_TRUE(StartEx());
    // Start-up has already recorded a settings change and a menu update, which would mix with the
    // ones expected below.
    module->calls.clear();
    EXPECT_EQ(callbacks.OnHostQuery(), 1);
    EXPECT_EQ(callbacks.OnHostCheck(5), 1);
    EXPECT_EQ(callbacks.OnHostNotify(nullptr, 0, nullptr), 1);
    EXPECT_EQ(callbacks.RestoreWindows(nullptr, nullptr, nullptr, nullptr, 0), 0);
    callbacks.SubscribeHostData(1);
    callbacks.OnHostStateChanged(1, 2);
    callbacks.OnHostValueChanged(3);
    callbacks.OnHostRefresh();
    callbacks.OnSettingsFileChanged();
    // The four menu updates come before the settings change, which was the last entry called.
    EXPECT_EQ(module->calls, (CallList{"UpdateMenuState", "UpdateMenuState", "UpdateMenuState", "UpdateMenuState",
                                       "OnSettingsFileChanged"}));
}

TEST_F(ModuleBaseTest, ExceptionsNeverReachTheHost) {
    ASSERT_TRUE(StartEx());
    // The module's event handler throws. The exception must end inside the callback entry, and the
    // host gets 0.
    EXPECT_EQ(callbacks.OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr), 0);
}

// A module whose every callback-reached operation records its arguments and answers a value the
// base never gives, so a test sees which operation an entry reached and what came back.
class RoutingModule : public CVemoPluginModule {
public:
    using CVemoPluginModule::CVemoPluginModule;
    std::vector<std::string> calls;

    // Pointers are written as decimal numbers, so the made-up pointer Fake(4097) appears as "4097"
    // in the expected texts.
    static std::string P(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
    void Add(std::string call) { calls.push_back(std::move(call)); }

    bool OnHostQuery() override { Add("OnHostQuery"); return false; }
    BOOL OnWindowMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) override {
        Add("OnWindowMessage " + P(w) + " " + std::to_string(m) + " " + std::to_string(wp) + " " +
            std::to_string(lp));
        // The host is expected to get 1 for this 7, since the entry reduces the answer to handled
        // or not handled. The other operations that answer 7 have it passed through unchanged.
        return 7;
    }
    bool Shutdown() override { Add("Shutdown"); return false; }
    void SetHostAppearance(const HOST_APPEARANCE* block) override { Add("SetHostAppearance " + P(block)); }
    INT_PTR RestoreWindows(void* a, void* b, void* c, void* d, int e) override {
        Add("RestoreWindows " + P(a) + " " + P(b) + " " + P(c) + " " + P(d) + " " + std::to_string(e));
        return 7;
    }
    // Receives the module's local id. The entry has translated the host's id before it gets here.
    int GetMenuHint(int localId, char* buffer, int size) override {
        Add("GetMenuHint " + std::to_string(localId) + " " + P(buffer) + " " + std::to_string(size));
        return 7;
    }
    void OnHostSignal() override { Add("OnHostSignal"); }
    void LoadStatusChanges() override { Add("LoadStatusChanges"); }
    void SubscribeHostData(int v) override { Add("SubscribeHostData " + std::to_string(v)); }
    void OnHostStateChanged(int a, int b) override {
        Add("OnHostStateChanged " + std::to_string(a) + " " + std::to_string(b));
    }
    void OnHostValueChanged(int v) override { Add("OnHostValueChanged " + std::to_string(v)); }
    void PostModuleMessage(int id, void* pointer, int value) override {
        // The order of the arguments differs from the order of the record's fields, where the
        // value comes before the pointer.
        Add("PostModuleMessage " + std::to_string(id) + " " + P(pointer) + " " + std::to_string(value));
    }
    void OnSettingsFileChanged() override { Add("OnSettingsFileChanged"); }
    void OnHostRefresh() override { Add("OnHostRefresh"); }
    bool OnTableRow(int kind, int table, const void* record, int size) override {
        Add("OnTableRow " + std::to_string(kind) + " " + std::to_string(table) + " " + P(record) + " " +
            std::to_string(size));
        return false;
    }
    bool OnHostCheck(int v) override { Add("OnHostCheck " + std::to_string(v)); return false; }
    void OnHostData(const void* record) override { Add("OnHostData " + P(record)); }
    INT_PTR OnHostEvent(int code, void* a, void* b, void* c) override {
        Add("OnHostEvent " + std::to_string(code) + " " + P(a) + " " + P(b) + " " + P(c));
        return 7;
    }
    void OnPricesRequest() override { Add("OnPricesRequest"); }
    void AddTableContextMenu(int kind, HMENU menu) override {
        Add("AddTableContextMenu " + std::to_string(kind) + " " + P(menu));
    }
    int OnHostNotify(void* a, int b, void* c) override {
        Add("OnHostNotify " + P(a) + " " + std::to_string(b) + " " + P(c));
        return 7;
    }
    void OnTick(void* a, void* b) override { Add("OnTick " + P(a) + " " + P(b)); }
    int OnHostRequest(int id, int* buffer, int size) override {
        Add("OnHostRequest " + std::to_string(id) + " " + P(buffer) + " " + std::to_string(size));
        return 7;
    }
};

// The entry at a byte offset of the table the host was handed, as the host sees it.
template <class Fn>
Fn EntryAt(const PLUGIN_CALLBACK_TABLE& table, int offset) {
    // The caller names the type, and nothing checks it against the slot. A wrong type would call
    // the entry with the wrong signature.
    Fn fn;
    memcpy(&fn, reinterpret_cast<const unsigned char*>(&table) + offset, sizeof fn);
    return fn;
}

// A recognisable pointer that leads nowhere. It may be handed only to entries that pass it on
// without reading it.
void* Fake(uintptr_t value) { return reinterpret_cast<void*>(value); }

struct RoutingCase {
    int offset;
    // Calls the entry at the offset with fixed arguments. For entries without a result the
    // function itself returns 0, so that all cases have one form.
    std::function<INT_PTR(const PLUGIN_CALLBACK_TABLE&)> call;
    std::string reached;  // what the module saw
    INT_PTR result;       // what the host got back (0 for entries without a result)
};

// Goes through the table by byte offset instead of by field name, so an entry put into the wrong
// slot is noticed even where the types would agree.
TEST(CallbackRouting, EachEntryReachesItsOperationWithTheArgumentsInOrder) {
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    RoutingModule module(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE table = {};
    table.size = sizeof table;
    // The base refuses every host, after both tables were exchanged.
    module.InitEx(nullptr, &sim.Functions(), &table, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    // The hint entry looks the host's id up in the command map: 500 has to arrive at the module as
    // 7.
    module.AddMenuMapEntry(500, 7);
    // A real record, because this entry reads its fields. Being static, it can be used by a
    // function object that captures nothing.
    static const HOST_MODULE_MESSAGE message = {11, 22, Fake(4101)};
    const std::string p1 = "4097", p2 = "4098", p3 = "4099", p4 = "4100";
    // A real buffer with a known address, so the expected text can show that the host's own
    // pointer was passed on.
    char hint[64];
    const std::string hintBuffer = RoutingModule::P(hint);

    const std::vector<RoutingCase> cases = {
        {8, [](auto& t) { return EntryAt<int (*)()>(t, 8)(); }, "OnHostQuery", 0},
        {16,
         [](auto& t) {
             return EntryAt<int (*)(HWND, UINT, WPARAM, LPARAM)>(t, 16)(static_cast<HWND>(Fake(4097)), 273, 5, 6);
         },
         "OnWindowMessage " + p1 + " 273 5 6", 1},
        {24, [](auto& t) { return EntryAt<int (*)()>(t, 24)(); }, "Shutdown", 0},
        {32,
         [](auto& t) {
             EntryAt<void (*)(const HOST_APPEARANCE*)>(t, 32)(static_cast<const HOST_APPEARANCE*>(Fake(4097)));
             return INT_PTR(0);
         },
         "SetHostAppearance " + p1, 0},
        {40,
         [](auto& t) {
             return EntryAt<INT_PTR (*)(void*, void*, void*, void*, int)>(t, 40)(Fake(4097), Fake(4098), Fake(4099),
                                                                                 Fake(4100), 5);
         },
         "RestoreWindows " + p1 + " " + p2 + " " + p3 + " " + p4 + " 5", 7},
        {48, [&](auto& t) { return INT_PTR(EntryAt<int (*)(int, char*, int)>(t, 48)(500, hint, 64)); },
         "GetMenuHint 7 " + hintBuffer + " 64", 7},
        {56, [](auto& t) { EntryAt<void (*)()>(t, 56)(); return INT_PTR(0); }, "OnHostSignal", 0},
        {64, [](auto& t) { EntryAt<void (*)()>(t, 64)(); return INT_PTR(0); }, "LoadStatusChanges", 0},
        {72, [](auto& t) { EntryAt<void (*)(int)>(t, 72)(876); return INT_PTR(0); }, "SubscribeHostData 876", 0},
        {80, [](auto& t) { EntryAt<void (*)(int, int)>(t, 80)(3, 4); return INT_PTR(0); }, "OnHostStateChanged 3 4",
         0},
        {88, [](auto& t) { EntryAt<void (*)(int)>(t, 88)(9); return INT_PTR(0); }, "OnHostValueChanged 9", 0},
        {96,
         [](auto& t) {
             EntryAt<void (*)(const HOST_MODULE_MESSAGE*)>(t, 96)(&message);
             return INT_PTR(0);
         },
         "PostModuleMessage 11 4101 22", 0},
        {112, [](auto& t) { EntryAt<void (*)()>(t, 112)(); return INT_PTR(0); }, "OnSettingsFileChanged", 0},
        {120, [](auto& t) { EntryAt<void (*)()>(t, 120)(); return INT_PTR(0); }, "OnHostRefresh", 0},
        {176,
         [](auto& t) { return INT_PTR(EntryAt<int (*)(int, int, const void*, int)>(t, 176)(1, 33063, Fake(4097), 12)); },
         "OnTableRow 1 33063 " + p1 + " 12", 0},
        {184, [](auto& t) { return INT_PTR(EntryAt<int (*)(int)>(t, 184)(5)); }, "OnHostCheck 5", 0},
        {192, [](auto& t) { EntryAt<void (*)(const void*)>(t, 192)(Fake(4097)); return INT_PTR(0); },
         "OnHostData " + p1, 0},
        {200,
         [](auto& t) {
             return EntryAt<INT_PTR (*)(int, void*, void*, void*)>(t, 200)(16, Fake(4097), Fake(4098), Fake(4099));
         },
         "OnHostEvent 16 " + p1 + " " + p2 + " " + p3, 7},
        {208, [](auto& t) { EntryAt<void (*)()>(t, 208)(); return INT_PTR(0); }, "OnPricesRequest", 0},
        {216,
         [](auto& t) {
             EntryAt<void (*)(int, HMENU)>(t, 216)(3, static_cast<HMENU>(Fake(4097)));
             return INT_PTR(0);
         },
         "AddTableContextMenu 3 " + p1, 0},
        {224, [](auto& t) { return INT_PTR(EntryAt<int (*)(void*, int, void*)>(t, 224)(Fake(4097), 8, Fake(4098))); },
         "OnHostNotify " + p1 + " 8 " + p2, 7},
        {232, [](auto& t) { EntryAt<void (*)(void*, void*)>(t, 232)(Fake(4097), Fake(4098)); return INT_PTR(0); },
         "OnTick " + p1 + " " + p2, 0},
        {240,
         [](auto& t) {
             return INT_PTR(EntryAt<int (*)(int, int*, int)>(t, 240)(17234, static_cast<int*>(Fake(4096)), 4));
         },
         "OnHostRequest 17234 4096 4", 7},
    };
    // The number of slots the module fills. It guards against an entry left out of the list above.
    ASSERT_EQ(cases.size(), 23u);
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        // Emptied before every case, so the comparison below also shows that the entry reached one
        // operation and no second one.
        module.calls.clear();
        EXPECT_EQ(c.call(table), c.result);
        EXPECT_EQ(module.calls, (CallList{c.reached}));
    }

    // A hint for a host id that is not the module's and a missing message record reach nothing.
    module.calls.clear();
    // Id 501 is not in the command map, so the entry answers "no hint" itself.
    EXPECT_EQ(EntryAt<int (*)(int, char*, int)>(table, 48)(501, hint, 64), 1);
    EntryAt<void (*)(const HOST_MODULE_MESSAGE*)>(table, 96)(nullptr);
    EXPECT_TRUE(module.calls.empty());
}

TEST_F(ModuleBaseTest, CallbacksWithoutAModuleAnswerZero) {
    // The table holds plain functions and stays with the host after the module object is gone, so
    // its entries must cope with having no module.
    ASSERT_TRUE(StartEx());
    module.reset();
    EXPECT_EQ(callbacks.OnHostQuery(), 0);
    EXPECT_EQ(callbacks.Shutdown(), 0);
    // Here 1 is the empty answer, because 0 would tell the host that a hint was written.
    EXPECT_EQ(callbacks.GetMenuHint(1, nullptr, 0), 1);
}

// ----- dialogs through the host -------------------------------------------------------------------

INT_PTR CALLBACK EndAt42(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        // Ends the dialog while it is being initialised, so the modal call returns 42 without
        // waiting for input.
        EndDialog(dialog, 42);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK Modeless(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(ModuleBaseTest, ModalDialogsRunInTheHostWithItsMainWindowAsDefaultParent) {
    ASSERT_TRUE(StartEx());
    sim.ClearCalls();
    // Without a dialog procedure the module answers 0 itself and does not ask the host.
    EXPECT_EQ(module->DoModal(IDD_TEST_DIALOG, nullptr, nullptr), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::DoModal), 0);
    EXPECT_EQ(module->DoModal(IDD_TEST_DIALOG, EndAt42, nullptr), 42);
    const auto kinds = sim.CallsTo(host_entry::GetHostWindow);
    ASSERT_FALSE(kinds.empty());
    // No parent was given, so the module asked the host for a window, and the last such request
    // was for kind 1.
    EXPECT_EQ(kinds.back().args, "1");
    EXPECT_EQ(sim.CountCalls(host_entry::DoModal), 1);
}

// The caption and the texts of a dialog's controls, in the order the template made them.
std::string DialogTexts(HWND dialog) {
    char text[128] = {};
    GetWindowTextA(dialog, text, sizeof text);
    std::string texts = text;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        GetWindowTextA(child, text, sizeof text);
        texts += std::string("|") + text;
    }
    return texts;
}

// A procedure that puts data of its own into the edit, as dialogs put codes and values.
INT_PTR CALLBACK FillsTheEdit(HWND dialog, UINT message, WPARAM, LPARAM) {
    // Written during initialisation. The test then checks that putting the other texts into the
    // host's language does not overwrite it.
    if (message == WM_INITDIALOG) SetDlgItemTextA(dialog, 1002, "C001");
    return message == WM_INITDIALOG;
}

// The terminal runs a modal dialog from the template id in a language of its own; the module's texts
// follow the terminal's language whatever template it took, and what the dialog's procedure writes stays.
TEST_F(ModuleBaseTest, ModalDialogTextsFollowTheHostsLanguageWhateverTemplateItTook) {
    const LANGID russian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    struct Case {
        LANGID host, taken;
        const char* texts;
    } cases[] = {
        {english, russian, "Check|Label|C001|Box|Group|Yes"},
        {russian, english, "Проверка|Метка|C001|Флажок|Группа|Да"},
        {english, english, "Check|Label|C001|Box|Group|Yes"},
        {english, 0, "Check|Label|C001|Box|Group|Yes"},
    };
    ASSERT_TRUE(StartEx());
    for (const Case& c : cases) {
        sim.Script().language = PRIMARYLANGID(c.host);
        sim.Script().subLanguage = SUBLANGID(c.host);
        sim.Script().modalTemplateLanguage = c.taken;
        std::string shown;
        // Reads the texts while the dialog is open and then closes it, without which the modal
        // call would not return. Capturing a local by reference works because DoModal returns
        // after the dialog has ended.
        sim.Script().modalActions.push_back([&shown](HWND dialog) {
            shown = DialogTexts(dialog);
            EndDialog(dialog, IDOK);
        });
        EXPECT_EQ(module->DoModal(IDD_TEST_LANGUAGE_DIALOG, FillsTheEdit, nullptr), IDOK);
        EXPECT_EQ(shown, c.texts) << "host " << c.host << ", template " << c.taken;
    }
}

TEST_F(ModuleBaseTest, ModelessDialogsComeFromTheModulesTemplates) {
    ASSERT_TRUE(StartEx());
    HWND parent = sim.MainWindow();
    // 12345 names no template of the module, and the second attempt lacks a procedure. Both must
    // fail before the host is called.
    EXPECT_EQ(module->CreateModeless(12345, Modeless, parent), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::CreateModeless), 0);
    EXPECT_EQ(module->CreateModeless(IDD_TEST_DIALOG, nullptr, parent), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::CreateModeless), 0);

    // The dialog gets the host's dialog font; without a parent it goes into the host's main window.
    HOST_APPEARANCE appearance = {};
    // The block is taken over only if it states its own size; otherwise the font would be ignored.
    appearance.size = sizeof appearance;
    // A stock font belongs to the system, so the test has nothing to delete.
    appearance.dialogFont = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    callbacks.SetHostAppearance(&appearance);
    HWND dialog = module->CreateModeless(IDD_TEST_DIALOG, Modeless, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetParent(dialog), parent);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, 1001, WM_GETFONT, 0, 0)), appearance.dialogFont);
    DestroyWindow(dialog);
}

// ----- fonts ----------------------------------------------------------------------------------------

HFONT g_listFont = nullptr;

LRESULT CALLBACK ListStandIn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFONT) g_listFont = reinterpret_cast<HFONT>(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(SetFontAll, GivesTheFontToEveryDescendantButHostLists) {
    WNDCLASSA list = {};
    list.lpfnWndProc = ListStandIn;
    list.hInstance = GetModuleHandleA(nullptr);
    list.lpszClassName = "multilist";  // host lists are told apart without regard to case
    RegisterClassA(&list);
    g_listFont = nullptr;

    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 20, window, nullptr, nullptr, nullptr);
    HWND group = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 50, window, nullptr, nullptr, nullptr);
    // A child of the group, not of the top window, so it gets the font only if the walk goes
    // deeper than the direct children.
    HWND nested = CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 50, 20, group, nullptr, nullptr, nullptr);
    HWND hostList = CreateWindowExA(0, "multilist", "", WS_CHILD, 0, 0, 50, 20, window, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hostList, nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));

    CVemoPluginModule::SetFontAll(window, font);
    // The top window is in the list as well: it gets the font together with its descendants.
    for (HWND w : {window, edit, group, nested}) {
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), font);
    }
    EXPECT_EQ(g_listFont, nullptr);

    // The windows go first, because a class cannot be unregistered while a window of it still
    // exists.
    DestroyWindow(window);
    UnregisterClassA("multilist", GetModuleHandleA(nullptr));
}

}  // namespace
