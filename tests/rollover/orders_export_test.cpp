// The orders export asks for its file through the choice the orders' windows install, never through
// the terminal's file dialog itself: without a choice, or with one the user cancels, nothing is written
// and an earlier file keeps what it held; a chosen new file gets the lines.
#include <gtest/gtest.h>

#include <string>

#include "host_test.h"
#include "notice_recorder.h"
#include "rollover/rollover_orders.h"
#include "store/storage_controller.h"
#include "temp_folder.h"

namespace {

class TestStore : public CVantrel_StorageController {
public:
    TestStore() { SetStorageController(this); }
    ~TestStore() override { ForgetStorageController(this); }
};

CVantrel_MoveOrder Order(const char* client, const char* account, bool sell) {
    CVantrel_MoveOrder order(0, kTransRps, 0, 0, 0, 0);
    order.SetFirmCode("F1");
    order.SetClientCode(client);
    order.SetAccount(account);
    order.SetPartner("F1", "Firm one");
    order.SetSell(sell);
    order.SetPrice(101.5);
    order.SetQuantity(10, false);
    order.SetComment(0, client, "roll");
    order.SetSettleCode("Y0");
    return order;
}

struct ExportCase {
    const char* name;
    bool installed;    // a file choice is installed
    bool chosen;       // ... and the user chooses a file (a new one)
};

class OrdersExport : public HostTest, public testing::WithParamInterface<ExportCase> {
protected:
    void PrepareTest() override {
        market.AddFirm("F1");
        market.AddClass("EQRP", "Negotiated", "F1");
        market.AddSecurity("EQRP", "SBER").row.priceScale = 2;
    }
    void FinishTest() override {
        SetRolloverOrdersFileChoice(nullptr);
        SetCurrentDirectoryA(previous.c_str());
    }

    TempFolder folder;
    std::string previous;
};

TEST_P(OrdersExport, GoesThroughTheInstalledChoiceAndWritesNothingWithoutOne) {
    const ExportCase& c = GetParam();
    TestStore store;
    MOVE_ORDER_PAIR pair(Order("C1", "L01", true), Order("D1", "L02", false));
    pair.followUp.SetDonorCode("D1");
    const ORDER_PAIR_KEY key = *store.AddMoveOrderPair(pair);
    // The name the export offers is relative: an export that went on without a choice would write it
    // here, over the earlier file.
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof current, current);
    previous = current;
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    const std::string earlier = folder.File("orders.txt");
    WriteFileBytes(earlier, "old\r\n");
    const std::string chosenPath = folder.File("new.txt");

    std::string offered;
    int asked = 0;
    if (c.installed) {
        SetRolloverOrdersFileChoice([&](std::string& path) {
            ++asked;
            offered = path;
            if (c.chosen) path = chosenPath;
            return c.chosen;
        });
    }
    NoticeRecorder notices;
    ExportMoveOrders({key.first, key.second});

    EXPECT_EQ(sim.CountCalls(host_entry::SelectFile), 0);
    EXPECT_TRUE(sim.MessageBoxes().empty());
    EXPECT_TRUE(notices.Taken().empty());
    EXPECT_EQ(ReadFileBytes(earlier), "old\r\n");
    EXPECT_EQ(GetFileAttributesA((earlier + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(asked, c.installed ? 1 : 0);
    if (c.installed) {
        EXPECT_EQ(offered, "orders.txt");
    }
    if (c.chosen) {
        EXPECT_EQ(ReadFileBytes(chosenPath),
                  "EQRP,SBER,L01,S,F1,C1,C1/roll,10.000000,RPS,101.50,Y0,,,,,,,L02,0,0,0\r\n"
                  "EQRP,SBER,L02,B,F1,D1,D1/roll,10.000000,RPS,101.50,Y0,,,,,,D1,L01,0,0,0\r\n");
    } else {
        EXPECT_EQ(GetFileAttributesA(chosenPath.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, OrdersExport,
                         testing::Values(ExportCase{"NoChoiceInstalled", false, false},
                                         ExportCase{"UserCancels", true, false},
                                         ExportCase{"NewFileChosen", true, true}),
                         [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

}  // namespace
