// Vantrel.dll loaded by the simulated terminal: the exports' start-up rules, the version check,
// the module's menu and command ids, shut-down and unloading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostsim.h"

namespace {

// The simulator is one instance shared by the whole test program, while the module is loaded anew
// for each test. SetUp therefore resets the simulator before the load, so that menus, calls and
// script changes of an earlier test do not count in this one.
class StartupTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        std::string error;
        // A fatal failure here makes gtest skip the test body but still run TearDown, so Unload
        // has to cope with a module that did not load, and also with tests that have already
        // unloaded it themselves.
        ASSERT_TRUE(host.Load("Vantrel.dll", &error)) << error;
    }
    void TearDown() override { host.Unload(); }

    // Takes effect only if called before the module starts. Without it the tests expect the
    // Russian texts.
    void UseEnglish() {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    }

    HostSim& sim = HostSim::Instance();
    PluginHost host;
};

const char kIncompatible[] = "Загружаемый модуль несовместим с данной версией клиентского места.";

// One host and the answer expected from the extended start. The error code is not listed because
// it follows from the result: 0 for an accepted host, 2 for a refused one.
struct VersionCase {
    const char* name;
    int version;
    bool withNewestEntry;
    bool english;
    int result;
    const char* text;
};

class VersionCheck : public StartupTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheck, AcceptsOnlyItsOwnInterface) {
    const VersionCase& c = GetParam();
    // The entry is cleared in the simulator's own table before the start, so the module meets a
    // host with the right version number that lacks the entry. It is refused with the same text as
    // an older host.
    if (!c.withNewestEntry) SetHostEntry<host_entry::GetMaxOrderQty>(sim.Functions(), nullptr);
    if (c.english) UseEnglish();
    const PluginHost::StartResult start = host.StartEx("vantrel.ini", c.version);
    EXPECT_EQ(start.result, c.result);
    EXPECT_EQ(start.errorCode, c.result ? 0 : 2);
    EXPECT_EQ(start.errorText, c.text);
    // The menu is there exactly when the start succeeded; a refused host must be left without one.
    EXPECT_EQ(sim.Menus().empty(), c.result == 0);
    // The version check may only look whether the entry is present. Calling it would show up here.
    EXPECT_EQ(sim.CountCalls(host_entry::GetMaxOrderQty), 0);
}

// Only 0xA0000 is accepted. 0x90000 is below it and gets the text for older hosts; 0xA0001 is just
// one above it and is already refused as newer. The last argument turns each case's name into the
// test's name, so the names must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Hosts, VersionCheck,
    testing::ValuesIn(std::vector<VersionCheck::ParamType>{
        VersionCase{"Current", 0xA0000, true, false, 1, ""},
        VersionCase{"OlderRu", 0x90000, true, false, 0,
                    "Модуль совместим с VEMO Workstation 10.0.0.0 и более поздними версиями."},
        VersionCase{"OlderEn", 0x90000, true, true, 0, "Module compatible with VEMO Workstation 10.0.0.0 and later."},
        VersionCase{"NewerEn", 0xB0000, true, true, 0,
                    "Module not compatible with VEMO Workstation 10.2.0.17 and later."},
        VersionCase{"NewerRu", 0xA0001, true, false, 0,
                    "Модуль несовместим с VEMO Workstation 10.2.0.17 и более поздними версиями."},
        VersionCase{"WithoutNewestEntry", 0xA0000, false, true, 0,
                    "Module compatible with VEMO Workstation 10.0.0.0 and later."}}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// Calls the exports directly instead of through StartEx, since only so can a table be left out. A
// missing host table answers 3, a missing callback table 4, both with the same text.
TEST_F(StartupTest, ExportErrorPaths) {
    int code = 0;
    char text[128] = {};
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    EXPECT_EQ(host.InitExExport()(nullptr, nullptr, &callbacks, "x.ini", 0xA0000, 0, &code, text, sizeof text), 0);
    EXPECT_EQ(code, 3);
    EXPECT_STREQ(text, kIncompatible);
    EXPECT_EQ(host.InitExExport()(nullptr, &sim.Functions(), nullptr, "x.ini", 0xA0000, 0, &code, text, sizeof text),
              0);
    EXPECT_EQ(code, 4);
    EXPECT_STREQ(text, kIncompatible);

    // A tiny buffer gets as much of the text as fits, always terminated.
    char tiny[4] = {'a', 'b', 'c', 'd'};
    // The size passed is 3 although the array has 4 bytes: two bytes of text and the terminator
    // fit, and the untouched 'd' proves that nothing is written past the size given.
    EXPECT_EQ(host.InitExExport()(nullptr, nullptr, &callbacks, "x.ini", 0xA0000, 0, &code, tiny, 3), 0);
    EXPECT_EQ(std::string(tiny), std::string(kIncompatible, 2));
    EXPECT_EQ(tiny[3], 'd');

    // The older export reports failure only by its result.
    HOST_FUNCTION_TABLE shortTable = sim.Functions();
    shortTable.size = 100;
    EXPECT_EQ(host.InitExport()(nullptr, &shortTable, &callbacks, "x.ini"), 0);
    // The host table is whole again here, so this failure comes from the callback table's size
    // alone. A filled table says 248.
    callbacks.size = 300;
    EXPECT_EQ(host.InitExport()(nullptr, &sim.Functions(), &callbacks, "x.ini"), 0);
    EXPECT_TRUE(sim.Menus().empty());
}

TEST_F(StartupTest, ShortHostTableLeavesTheLaterEntriesOut) {
    HOST_FUNCTION_TABLE shortTable = sim.Functions();
    shortTable.size = 100;  // entries 1 to 11 only
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    int code = 0;
    char text[256] = {};
    EXPECT_EQ(host.InitExExport()(nullptr, &shortTable, &callbacks, "x.ini", 0xA0000, 0, &code, text, sizeof text), 0);
    EXPECT_EQ(code, 2);  // entry 333 is beyond what was copied
    EXPECT_EQ(sim.CountCalls(host_entry::QueryHostValue), 0);  // and so is entry 101: never called
}

// Reads the table as raw bytes at fixed offsets rather than by field name, because the host relies
// on the layout. A field moved in the shared header would otherwise go unnoticed, as both sides
// would still compile.
TEST_F(StartupTest, CallbackTableBytes) {
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&host.Callbacks());
    int32_t size, unused;
    memcpy(&size, bytes, 4);
    memcpy(&unused, bytes + 4, 4);
    // An 8-byte head and 30 pointers of 8 bytes, at offsets 8 to 240: 8 + 240 = 248.
    EXPECT_EQ(size, 248);
    EXPECT_EQ(unused, 0);
    for (int offset = 8; offset <= 240; offset += 8) {
        void* entry;
        memcpy(&entry, bytes + offset, sizeof entry);
        // Seven entries stay null: the one at 104 and the six from 128 to 168. The other 23 must
        // be filled.
        const bool empty = offset == 104 || (offset >= 128 && offset <= 168);
        EXPECT_EQ(entry == nullptr, empty) << "offset " << offset;
    }
}

std::vector<std::string> MenuTexts(HMENU menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Cleared on each pass, because a separator has no text: the buffer then stays empty and
        // is listed as "-" instead of repeating the item before it.
        char text[128] = {};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        texts.push_back(text[0] ? text : "-");
    }
    return texts;
}

TEST_F(StartupTest, MenuInTheHostsLanguage) {
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    ASSERT_EQ(sim.Menus().count("Vantrel"), 1u);
    const std::vector<std::string> russian = MenuTexts(sim.Menus().at("Vantrel"));
    ASSERT_EQ(russian.size(), 9u);
    EXPECT_EQ(russian[0], "Заявки на перенос позиций...");
    EXPECT_EQ(russian[3], "-");
    EXPECT_EQ(russian[8], "Настройки...");
    ASSERT_TRUE(host.Shutdown());
    host.Unload();

    // The order matters: the old module is gone before the reset, and the language is set after
    // the reset but before the new module starts and builds its menu.
    sim.Reset();
    UseEnglish();
    ASSERT_TRUE(host.Load("Vantrel.dll"));
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    const std::vector<std::string> english = MenuTexts(sim.Menus().at("Vantrel"));
    EXPECT_EQ(english,
              (std::vector<std::string>{"Orders on position rollover...", "Status changes...", "Calculator", "-",
                                        "Margin Call mode", "Position rollover...", "Close positions...", "-",
                                        "Settings..."}));
}

TEST_F(StartupTest, CommandIdsAndMenusAreGivenBackAtShutdown) {
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    // The notification command, 57 commands of windows and context menus, and the 9 menu commands.
    EXPECT_EQ(sim.LiveCommandIds().size(), 67u);
    // Drops the calls made during the start, so that the releases counted below are those of the
    // shut-down.
    sim.ClearCalls();
    EXPECT_TRUE(host.Shutdown());
    EXPECT_TRUE(sim.LiveCommandIds().empty());
    EXPECT_TRUE(sim.Menus().empty());
    std::vector<int> released;
    for (const auto& call : sim.CallsTo(host_entry::ReleaseCommandId)) released.push_back(std::stoi(call.args));
    EXPECT_EQ(released.size(), 67u);
    // The ids go back in ascending order. Together with the count of 67 and the empty list of live
    // ids, this shows that none is left out.
    EXPECT_TRUE(std::is_sorted(released.begin(), released.end()));

    // Unloading the library afterwards does not reach the host again.
    sim.ClearCalls();
    host.Unload();
    EXPECT_TRUE(sim.Calls().empty());
}

TEST_F(StartupTest, UnloadingWithoutShutdownDoesNotCallTheHost) {
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    sim.ClearCalls();
    host.Unload();
    EXPECT_TRUE(sim.Calls().empty());
}

// The module's window class is global: left behind after an unload it would send every window of
// that class into code that is no longer mapped, and a reloaded module could not register its own.
TEST_F(StartupTest, UnloadingGivesTheWindowClassBack) {
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExA(host.Module(), "CPluginRootChildWnd", &info));
    ASSERT_TRUE(host.Shutdown());
    host.Unload();
    // The module's handle is no longer valid here, so the class is looked up through the
    // program's. A global class is found from there too, so one left behind would be seen.
    EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA(nullptr), "CPluginRootChildWnd", &info));

    // A reloaded module registers the class again, and its windows reach the new module's code.
    sim.Reset();
    ASSERT_TRUE(host.Load("Vantrel.dll"));
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    HWND window = CreateWindowExA(0, "CPluginRootChildWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    MEMORY_BASIC_INFORMATION memory = {};
    // For a loaded library the allocation base is its module handle, so the comparison shows that
    // the window procedure lies in the newly loaded module.
    VirtualQuery(reinterpret_cast<void*>(GetClassLongPtrA(window, GCLP_WNDPROC)), &memory, sizeof memory);
    EXPECT_EQ(memory.AllocationBase, static_cast<void*>(host.Module()));
    // The window must go before TearDown unloads the library that holds its procedure.
    DestroyWindow(window);
}

TEST_F(StartupTest, RefusedMenuFailsWithCodeFive) {
    sim.Script().refusedMenus.insert("Vantrel");
    const PluginHost::StartResult start = host.StartEx("vantrel.ini");
    EXPECT_EQ(start.result, 0);
    EXPECT_EQ(start.errorCode, 5);
    EXPECT_EQ(start.errorText, "Не удалось добавить меню.");
}

TEST_F(StartupTest, MenuCopyFailureRemovesTheMenuAgain) {
    // A full start takes 1 + 57 + 9 = 67 ids. With 60 the first 58 are served and two remain for
    // the nine of the menu. The ids already taken must be given back along with the menu.
    sim.Script().commandIdsLeft = 60;  // runs out while the menu's own commands are copied
    const PluginHost::StartResult start = host.StartEx("vantrel.ini");
    EXPECT_EQ(start.result, 0);
    EXPECT_EQ(start.errorCode, 5);
    EXPECT_TRUE(sim.Menus().empty());
    ASSERT_GE(sim.CountCalls(host_entry::RemoveMenu), 1);
    EXPECT_EQ(sim.CallsTo(host_entry::RemoveMenu)[0].args, "Vantrel");
    EXPECT_TRUE(sim.LiveCommandIds().empty());
}

TEST_F(StartupTest, OlderExportStartsTooWithoutTheVersionCheck) {
    // The same missing entry makes StartEx refuse the host; the older export starts all the same.
    SetHostEntry<host_entry::GetMaxOrderQty>(sim.Functions(), nullptr);
    EXPECT_EQ(host.Start("vantrel.ini"), 1);
    EXPECT_EQ(sim.Menus().count("Vantrel"), 1u);
}

TEST_F(StartupTest, ModuleAnswersItsInterfaceVersion) {
    ASSERT_EQ(host.StartEx("vantrel.ini").result, 1);
    int version = 0;
    EXPECT_EQ(host.Callbacks().OnHostRequest(kRequestInterfaceVersion, &version, 4), 1);
    EXPECT_EQ(version, 0xA0000);
    // A host command id the module never recorded has no hint.
    char buffer[16] = "same";
    // The answer is 1 even though nothing is written, so a caller cannot tell from the result that
    // there was no hint. The buffer keeps what it held.
    EXPECT_EQ(host.Callbacks().GetMenuHint(12, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "same");
}

}  // namespace
