// The orders export asks for its file through the choice of the ports it is given, never through the
// terminal's file dialog itself: without a choice, or with one the user cancels, nothing is written and
// an earlier file keeps what it held; a chosen new file gets the lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_test.h"
#include "notice_recorder.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "temp_folder.h"
#include "test_move_orders.h"

namespace {

struct ExportCase {
    const char* name;
    bool given;        // the ports hold a file choice
    bool chosen;       // ... and the user chooses a file (a new one)
};

class OrdersExportTest : public HostTest {
protected:
    void PrepareTest() override {
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        market.AddFirm("F1");
        market.AddClass("EQRP", "Negotiated", "F1");
        market.AddSecurity("EQRP", "SBER").row.priceScale = 2;
    }
    void FinishTest() override {
        if (!previous.empty()) SetCurrentDirectoryA(previous.c_str());
    }

    TempFolder folder;
    std::string previous;
};

class OrdersExport : public OrdersExportTest, public testing::WithParamInterface<ExportCase> {};

TEST_P(OrdersExport, GoesThroughTheGivenChoiceAndWritesNothingWithoutOne) {
    const ExportCase& c = GetParam();
    CVantrel_StorageController store;
    MOVE_ORDER_PAIR pair(TestMoveOrder("C1", "L01", true), TestMoveOrder("D1", "L02", false));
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
    ROLLOVER_PORTS ports;
    ports.storage = &store;
    if (c.given) {
        ports.chooseFile = [&](std::string& path) {
            ++asked;
            offered = path;
            if (c.chosen) path = chosenPath;
            return c.chosen;
        };
    }
    NoticeRecorder notices;
    ExportMoveOrders(ports, {key.first, key.second});

    EXPECT_EQ(sim.CountCalls(host_entry::SelectFile), 0);
    EXPECT_TRUE(sim.MessageBoxes().empty());
    EXPECT_TRUE(notices.Taken().empty());
    EXPECT_EQ(ReadFileBytes(earlier), "old\r\n");
    EXPECT_EQ(GetFileAttributesA((earlier + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(asked, c.given ? 1 : 0);
    if (c.given) {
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

// An order whose line would carry a comma or a line break (any control character) in one of its texts
// is left out: every column after a comma would shift, and a line break would make a line of its own.
// The message window names each order left out by the text that kept it out, one message box says how
// many, and the file gets the other orders' lines; with none left, no file is asked for at all.
TEST_F(OrdersExportTest, OrdersWhoseTextsTheLinesCannotCarryAreLeftOutAndSaid) {
    const std::string first = "EQRP,SBER,L01,S,F1,C1,C1/roll,10.000000,RPS,101.50,Y0,,,,,,,L02,0,0,0\r\n";
    const std::string second = "EQRP,SBER,L02,B,F1,D1,D1/roll,10.000000,RPS,101.50,Y0,,,,,,D1,L01,0,0,0\r\n";
    const struct {
        const char* name;
        std::function<void(MOVE_ORDER_PAIR&)> spoil;
        std::string lines;               // the file afterwards; empty: no file asked for
        std::vector<std::string> named;  // the texts the message window names, order by order
    } cases[] = {
        {"a broker reference with a comma", [](MOVE_ORDER_PAIR& p) { p.first.SetComment(0, "C1", "RO,LL"); }, second,
         {"C1/RO,LL"}},
        // A comment's line breaks are made blanks where it is composed; a code keeps what the terminal gave.
        {"a donor code with a line break", [](MOVE_ORDER_PAIR& p) { p.followUp.SetDonorCode("D\r\n1"); }, first,
         {"D 1"}},
        {"a client code with a control character", [](MOVE_ORDER_PAIR& p) { p.first.SetClientCode("C\x01" "1"); },
         second, {"C 1"}},
        {"a settle code with a comma", [](MOVE_ORDER_PAIR& p) { p.followUp.SetSettleCode("Y,0"); }, first, {"Y,0"}},
        // Each half's line holds the other's account: both are left out.
        {"an account with a comma", [](MOVE_ORDER_PAIR& p) { p.followUp.SetAccount("L,02"); }, "", {"L,02", "L,02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVantrel_StorageController store;
        MOVE_ORDER_PAIR pair(TestMoveOrder("C1", "L01", true), TestMoveOrder("D1", "L02", false));
        pair.followUp.SetDonorCode("D1");
        c.spoil(pair);
        const ORDER_PAIR_KEY key = *store.AddMoveOrderPair(pair);
        const std::string path = folder.File(std::string(c.name) + ".txt");
        int asked = 0;
        std::vector<ROLLOVER_QUESTION> questions;
        ROLLOVER_PORTS ports;
        ports.storage = &store;
        ports.chooseFile = [&](std::string& chosen) {
            ++asked;
            chosen = path;
            return true;
        };
        ports.askOrders = [&](const ROLLOVER_QUESTION& q) {
            questions.push_back(q);
            return IDOK;
        };
        NoticeRecorder notices;
        ExportMoveOrders(ports, {key.first, key.second});

        EXPECT_EQ(asked, c.lines.empty() ? 0 : 1);
        if (c.lines.empty()) {
            EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            EXPECT_EQ(ReadFileBytes(path), c.lines);
        }
        const std::vector<NoticeRecorder::Line> taken = notices.Taken();
        ASSERT_EQ(taken.size(), c.named.size());
        for (size_t i = 0; i < taken.size(); ++i) {
            const std::string said = "is not exported: its text \"" + c.named[i] + "\" contains a comma or a line break";
            EXPECT_NE(taken[i].text.find(said), std::string::npos) << taken[i].text;
            EXPECT_EQ(taken[i].text.find_first_of("\r\n\x01"), std::string::npos) << taken[i].text;
        }
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].question, RolloverQuestion::kExportOrdersLeftOut);
        EXPECT_EQ(questions[0].text.find("Orders not exported: " + std::to_string(c.named.size()) + "."), 0u)
            << questions[0].text;
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, OrdersExport,
                         testing::Values(ExportCase{"NoChoiceGiven", false, false},
                                         ExportCase{"UserCancels", true, false},
                                         ExportCase{"NewFileChosen", true, true}),
                         [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

}  // namespace
