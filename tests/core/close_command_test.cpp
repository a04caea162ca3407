// The close-positions commands through the module: the question about closings that still wait for
// cancellations (its answers drop the waiting requests, keep them, or end the command) and the
// clients the commands offer.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "closing/orders/close_request.h"
#include "closing/ui/close_pos_command.h"
#include "module_fixture.h"
#include "resources/resource.h"

namespace {

class CloseCommandTest : public ModuleTest {
protected:
    void BuildMarket() override {
        AddClient("C001", 0, 4, -300);
        AddClient("C002", 0, 2, -400);
    }
    // Clients each waiting for two cancellations, with no orders of their own yet.
    static CLOSE_REQUEST_CLIENTS Waiting(int count) {
        CLOSE_REQUEST_CLIENTS clients;
        for (int i = 0; i < count; ++i) {
            char code[8];
            snprintf(code, sizeof code, "W%02d", i);
            CLOSE_REQUEST_CLIENT& client = clients[FIRM_CLIENT("MC0001", code)];
            client.Pending.emplace_back(kOrdersTable, 100 * i, -1, 5000 + 2 * i);
            client.Pending.emplace_back(kOrdersTable, 100 * i + 1, -1, 5001 + 2 * i);
        }
        return clients;
    }
    size_t PendingClients() const {
        std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>> pending;
        module->GetClosingPorts().CollectPendingCancels(pending);
        return pending.size();
    }
};

TEST_F(CloseCommandTest, TheAnswerToTheQuestionAboutWaitingClientsDropsKeepsOrEnds) {
    module->GetClosingPorts().AddCloseRequest(Waiting(12), {});
    ASSERT_EQ(PendingClients(), 12u);
    const std::set<FIRM_CLIENT_TAG> clients = {FIRM_CLIENT_TAG("MC0001", "C001", "", 0, 4)};
    int opened = 0;
    auto cancelDialog = [&](HWND dialog) {
        ++opened;
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };

    // Cancel ends the command before the dialog.
    sim.Script().messageBoxAnswers = {IDCANCEL};
    EXPECT_FALSE(RunClosePositions(nullptr, clients, {}, module->GetClosingPorts()));
    EXPECT_EQ(opened, 0);
    ASSERT_FALSE(sim.MessageBoxes().empty());
    const HostMessageBoxCall box = sim.MessageBoxes().back();
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_ICONWARNING | MB_YESNOCANCEL));
    EXPECT_EQ(box.caption, "Внимание");
    size_t listed = 0;
    for (size_t at = box.text.find("\nW"); at != std::string::npos; at = box.text.find("\nW", at + 1)) ++listed;
    EXPECT_EQ(listed, 10u);
    EXPECT_NE(box.text.find("\n...\n\n"), std::string::npos) << box.text;
    EXPECT_EQ(PendingClients(), 12u);

    // No keeps them waiting and opens the dialog.
    sim.Script().messageBoxAnswers = {IDNO};
    sim.Script().modalActions.push_back(cancelDialog);
    EXPECT_FALSE(RunClosePositions(nullptr, clients, {}, module->GetClosingPorts()));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(PendingClients(), 12u);

    // Yes drops them for good; the next command asks nothing.
    sim.Script().messageBoxAnswers = {IDYES};
    sim.Script().modalActions.push_back(cancelDialog);
    EXPECT_FALSE(RunClosePositions(nullptr, clients, {}, module->GetClosingPorts()));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(PendingClients(), 0u);
    const size_t boxes = sim.MessageBoxes().size();
    sim.Script().modalActions.push_back(cancelDialog);
    RunClosePositions(nullptr, clients, {}, module->GetClosingPorts());
    EXPECT_EQ(sim.MessageBoxes().size(), boxes);
    EXPECT_EQ(opened, 3);
}

TEST_F(CloseCommandTest, TheMenuCommandOffersThePassClientsAndTheTableCommandPreselectsTheChosenOnes) {
    // C002 is judged by margin level: closable only with closing by margin level on.
    settings->SetCloseByMarginLevel(true);
    Connect();
    Pass();
    std::string shown;
    LRESULT offered = -1;
    auto look = [&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, IDC_CP_CLIENTS);
        char text[256] = {};
        GetWindowTextA(combo, text, sizeof text);
        shown = text;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CP_CLIENTS, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
        offered = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    sim.Script().modalActions.push_back(look);
    EXPECT_EQ(module->ExecuteCommand(ID_CMD_CLOSE_POSITIONS), 1);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(offered, 2);

    HOST_CLIENT_RECORD record = {};
    strcpy(record.firmCode, "MC0001");
    strcpy(record.clientCode, "C002");
    strcpy(record.currency, "SUR");
    sim.Script().selectionDelivered = true;
    sim.Script().selection = {record};
    sim.Script().modalActions.push_back(look);
    EXPECT_EQ(module->ExecuteCommand(ID_CMD_CLOSE_CLIENT), 1);
    EXPECT_EQ(shown.find("C002"), 0u) << shown;
    EXPECT_EQ(offered, 2);
}

}  // namespace
