// The risk module's own commands and menu as the terminal receives them at start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/vantrel_module.h"
#include "hostsim.h"

namespace {

// Runs the risk module's start-up steps one at a time against a simulated host. SetUp builds a
// module holding the simulator's function table; each test then scripts what the host grants,
// calls a step such as RegisterCommands or AddMenu, and compares the module's id map and menu
// handle with what the simulator recorded. The ids the host handed out are read back from the text
// of the recorded calls, in call order, so registration order can be checked against local ids.
std::vector<int> HostIdsGiven(const std::vector<HostCall>& calls) {
    std::vector<int> values;
    for (const auto& call : calls) values.push_back(std::stoi(call.args));
    return values;
}

class RiskModuleTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        // This global outlives the module, so it is reset both here and in TearDown to keep one
        // test's id out of the next.
        g_notifyCommandId = -1;
        module = std::make_unique<CVantrel_Module>(GetModuleHandleA(nullptr));
        PLUGIN_CALLBACK_TABLE callbacks = {};
        callbacks.size = sizeof callbacks;
        // An older host is refused after the table was copied, so each step can be run by itself.
        module->InitEx(nullptr, &sim.Functions(), &callbacks, "", 0x90000, 0, nullptr, nullptr, 0);
        // Drops the calls recorded during start-up, so the tests count only those made by the step
        // they run.
        sim.ClearCalls();
    }
    void TearDown() override {
        module.reset();
        g_notifyCommandId = -1;
    }

    HostSim& sim = HostSim::Instance();
    std::unique_ptr<CVantrel_Module> module;
};

TEST_F(RiskModuleTest, RegistersItsCommandsInOrder) {
    std::vector<int> expected = {40025, 40026, 40008};
    // These 39 ids, with the 3 before and the 16 after, make 58 commands.
    for (int id = 40063; id <= 40101; ++id) expected.push_back(id);
    for (int id : {40011, 40058, 40012, 40013, 40020, 40027, 40042, 40028, 40029, 40030, 40031, 40032, 40059, 40060,
                   40061, 40062}) {
        expected.push_back(id);
    }
    module->RegisterCommands();
    const std::vector<int> given = HostIdsGiven(sim.CallsTo(host_entry::NewCommandId));
    // Stops the test on a mismatch, as the loop below indexes both vectors by the same position.
    ASSERT_EQ(given.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(module->LocalIdToHostId(expected[i]), given[i]) << "local id " << expected[i];
    }
    EXPECT_EQ(module->GetCommandMap().size(), expected.size());
    EXPECT_EQ(g_notifyCommandId, given[0]);
}

TEST_F(RiskModuleTest, CommandsTheHostGivesNoIdForStayUnrecorded) {
    sim.Script().commandIdsLeft = 0;
    module->RegisterCommands();
    EXPECT_TRUE(module->GetCommandMap().empty());
    EXPECT_EQ(g_notifyCommandId, -1);

    // Only the simulator is reset; the same module registers again, its map still empty from the
    // refused round.
    sim.Reset();
    sim.Script().commandIdsLeft = 2;  // the notification command and the first window command only
    module->RegisterCommands();
    EXPECT_EQ(module->GetCommandMap().size(), 2u);
    EXPECT_NE(module->LocalIdToHostId(40025), -1);
    EXPECT_EQ(g_notifyCommandId, module->LocalIdToHostId(40025));
    EXPECT_NE(module->LocalIdToHostId(40026), -1);
    EXPECT_EQ(module->LocalIdToHostId(40008), -1);
}

TEST_F(RiskModuleTest, MenuGoesIntoOneHostMenuUnderTheCaption) {
    ASSERT_TRUE(module->AddMenu());
    ASSERT_EQ(sim.Menus().count("Vantrel"), 1u);
    HMENU hostMenu = sim.Menus().at("Vantrel");
    EXPECT_EQ(module->GetHostMenu(), hostMenu);
    // Without "RolloverFx" and the closing style "TypeS" the FX and margin rollovers stay out.
    ASSERT_EQ(GetMenuItemCount(hostMenu), 9);
    // A zero marks a separator: positions 3 and 7, leaving seven commands.
    const int locals[] = {40000, 40001, 40002, 0, 40003, 40004, 40005, 0, 40007};
    for (int i = 0; i < 9; ++i) {
        if (!locals[i]) {
            EXPECT_TRUE(GetMenuState(hostMenu, i, MF_BYPOSITION) & MF_SEPARATOR) << "position " << i;
            continue;
        }
        EXPECT_EQ(module->HostIdToLocalId(static_cast<int>(GetMenuItemID(hostMenu, i))), locals[i])
            << "position " << i;
    }
    EXPECT_EQ(module->GetCommandMap().size(), 9u);
}

TEST_F(RiskModuleTest, RefusedHostMenuLeavesNoHostMenu) {
    ASSERT_TRUE(module->AddMenu());  // the menu of an earlier start, which a rebuild replaces
    sim.Reset();
    sim.Script().refusedMenus.insert("Vantrel");
    // The module still holds the earlier menu's handle here, so a refusal has to clear it as well
    // as return false.
    EXPECT_FALSE(module->AddMenu());
    EXPECT_EQ(module->GetHostMenu(), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::RemoveMenu), 0);
}

TEST_F(RiskModuleTest, FailedMenuCopyRemovesTheHostMenu) {
    // The host grants the menu itself, so the failure comes later and AddMenu must undo what it
    // added.
    sim.Script().commandIdsLeft = 0;  // no id for the menu's first command
    EXPECT_FALSE(module->AddMenu());
    EXPECT_EQ(module->GetHostMenu(), nullptr);
    EXPECT_TRUE(sim.Menus().empty());
    const auto removed = sim.CallsTo(host_entry::RemoveMenu);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].args, "Vantrel");
}

TEST_F(RiskModuleTest, RefusalTextIsCutToTheCallersBuffer) {
    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    int code = 0;
    char text[16];
    memset(text, 'x', sizeof text);
    // The size passed is 10, not the array's 16: nine characters and the terminator fill indexes 0
    // to 9, and index 10 must keep its 'x'.
    EXPECT_FALSE(module->CheckHostVersion(0x90000, 0, &code, text, 10));
    EXPECT_EQ(code, 2);
    EXPECT_STREQ(text, "Module co");
    EXPECT_EQ(text[10], 'x');
}

}  // namespace
