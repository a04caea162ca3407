// The client status changes window on real windows of the simulated terminal: its columns and cells,
// the registry's windows filled by a pass and emptied by Clear, copies, closing, and the saved desktop
// written by a window and restored through the module (older layouts too).
#include <algorithm>
#include <cstring>
#include <vector>
#include <cstdio>

#include "core/journal_tables.h"
#include "core/table_registry.h"
#include "framework/host/resources.h"
#include "module_fixture.h"
#include "resources/resource.h"

namespace {

class StatusWindowTest : public ModuleTest {
protected:
    void BuildMarket() override {
        AddClient("C001", 0, 4, -300);
        AddClient("C002", 0, 2, -400);
        AddClient("C003", 2, 0, 1000);
        sim.Market().AddDepoPosition("MC0001", "C001", "L01", "SBER", 0, 100);
        sim.Market().AddDepoPosition("MC0001", "C002", "L01", "GAZP", 0, 100);
        sim.Market().AddDepoPosition("MC0001", "C003", "SPBFUT", "SiM5", 0, -10);
        sim.Market().prices = {{"SBER", 10}, {"GAZP", 10}, {"SiM5", 50}};
    }
    void MovePrices() { sim.Market().prices = {{"SBER", 5}, {"GAZP", 6}, {"SiM5", 100}}; }
    void Begin(const std::string& iniText) override {
        ModuleTest::Begin(iniText);
        // The settings' loader threads end before the test's windows are made: a thread ending inside
        // a window's creation holds up the platform's loader there.
        CVantrel_NoticeChannels::StopPairFileLoaders(5000);
    }
    void TearDown() override {
        if (module) Registry().CloseAll();
        ModuleTest::TearDown();
    }

    CVantrel_TableRegistry& Registry() { return *module->GetRegistry(); }

    // A window made the way a restored one is (no create-table dialog), outside the registry.
    CVantrel_StatusChangesTbl* NewWindow(const std::vector<int>& columns = {}) {
        auto* table = new CVantrel_StatusChangesTbl(BuildJournalColumns(kTableStatusChanges), "Statuses",
                                                    &storage->GetStatusChanges());
        if (!columns.empty()) {
            table->GetView()->VisibleColumns().clear();
            for (int id : columns) table->GetView()->VisibleColumns().push_back({id, 60});
        }
        table->GetView()->SetAskColumnsOnCreate(false);
        if (!table->Create()) return nullptr;
        return table;
    }

    // The window's saved desktop entry, as the terminal keeps it for one window.
    std::vector<uint8_t> SavedDesktop(CTablePlugin* table) {
        int target = 0;
        SendMessageA(table->GetHwnd(), kMsgSaveLayout, 0, reinterpret_cast<LPARAM>(&target));
        return sim.StateStream().saved[&target];
    }
    HWND Restore(std::vector<uint8_t> bytes, const char* title) {
        return reinterpret_cast<HWND>(
            module->RestoreWindows(nullptr, const_cast<char*>(title), nullptr, bytes.data(), static_cast<int>(bytes.size())));
    }

    static std::vector<int> Ids(CTablePlugin* table) {
        std::vector<int> ids;
        for (const VISIBLE_COLUMN& c : table->GetView()->VisibleColumns()) ids.push_back(c.id);
        return ids;
    }
    // The list's lines below its header line.
    static int Rows(CTablePlugin* table) { return table->GetView()->GetRowCount() - 1; }
};

TEST_F(StatusWindowTest, ColumnsOfBothJournalsAndANewWindowShowsAllButTheIdentifier) {
    const COLUMN_MAP* status = BuildJournalColumns(kTableStatusChanges);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status, BuildJournalColumns(kTableStatusChanges));
    ASSERT_EQ(status->size(), 13u);
    EXPECT_EQ(status->at(1).key, "date");
    EXPECT_EQ(status->at(1).type, 8);
    EXPECT_EQ(status->at(12).caption, LoadResString(IDS_COL_NEW_MARGIN_LEVEL));
    ASSERT_NE(BuildJournalColumns(kTablePositionOrders), nullptr);
    EXPECT_EQ(BuildJournalColumns(kTablePositionOrders)->size(), 27u);
    EXPECT_EQ(BuildJournalColumns(261216), nullptr);

    CVantrel_StatusChangesTbl* table = NewWindow();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Ids(table), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
    table->Destroy();
}

TEST_F(StatusWindowTest, CellsOfEachViewAndClientType) {
    CVantrel_StatusChangesTbl* table = NewWindow({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_NE(table, nullptr);
    auto cells = [&](const CVantrel_StatusChange& change, int plain) {
        std::vector<std::string> texts;
        for (int position = 0; position < 13; ++position) {
            char text[128] = "untouched";
            int64_t value = 0;
            EXPECT_TRUE(table->GetCellText(0, position, const_cast<CVantrel_StatusChange*>(&change), text, sizeof text,
                                           plain, &value));
            texts.push_back(text);
        }
        return texts;
    };
    const std::string normal = LoadResString(IDS_STATUS_NORMAL);
    // Derivatives view: new value under "New funds level", no previous value, type "F".
    CVantrel_StatusChange derivatives("MC0001", "C003", 0, 1, 20240312, 101500, 2, kStatusValueNone, 0, 12.5);
    std::vector<std::string> d = cells(derivatives, 1);
    EXPECT_EQ(d[kStatusColFirm], "MC0001");
    EXPECT_EQ(d[kStatusColPrevStatus], normal);
    EXPECT_EQ(d[kStatusColPrevLevel], "");
    EXPECT_EQ(d[kStatusColStatus], LoadResString(IDS_FUNDS_DANGEROUS));
    EXPECT_NE(d[kStatusColLevel], "");
    EXPECT_EQ(d[kStatusColClientType], "F");
    EXPECT_EQ(d[kStatusColMarginLevel], "");
    EXPECT_FALSE(d[kStatusColDate].empty());
    // Spot view of a margin client: margin levels, no funds levels, type "M".
    CVantrel_StatusChange margin("MC0001", "C002", 2, 0, 20240312, 101500, 3, 1234567.5, 1, 0.25);
    std::vector<std::string> m = cells(margin, 0);
    EXPECT_EQ(m[kStatusColPrevStatus], normal);
    EXPECT_EQ(m[kStatusColStatus], LoadResString(IDS_SPOT_STATUS_DEMAND));
    EXPECT_EQ(m[kStatusColPrevLevel], "");
    EXPECT_EQ(m[kStatusColLevel], "");
    EXPECT_EQ(m[kStatusColClientType], "M");
    EXPECT_NE(m[kStatusColNumber + 0], "untouched");
    // Grouped and plain numbers differ only in the thousands separators.
    std::vector<std::string> plain = cells(margin, 1);
    EXPECT_GT(m[kStatusColPrevMarginLevel].size(), plain[kStatusColPrevMarginLevel].size());
    EXPECT_EQ(plain[kStatusColPrevMarginLevel].substr(0, 7), "1234567");
    // A funds client in the spot view: funds levels and type "D".
    CVantrel_StatusChange funds("MC0001", "C001", 4, 0, -1, -1, 3, 2.0, 0, 0.5);
    std::vector<std::string> f = cells(funds, 1);
    EXPECT_EQ(f[kStatusColDate], "");
    EXPECT_EQ(f[kStatusColTime], "");
    EXPECT_NE(f[kStatusColPrevLevel], "");
    EXPECT_EQ(f[kStatusColPrevMarginLevel], "");
    EXPECT_EQ(f[kStatusColClientType], "D");
    // Levels that are not set (1e50, either way) leave their cells empty, as a missing one does.
    CVantrel_StatusChange unset("MC0001", "C004", 4, 0, 20240312, 101500, 3, -kStatusValueNone, 2, kStatusValueNone);
    for (int mode : {0, 1}) {
        std::vector<std::string> u = cells(unset, mode);
        EXPECT_EQ(u[kStatusColPrevLevel], "") << mode;
        EXPECT_EQ(u[kStatusColLevel], "") << mode;
    }
    // A position outside the layout or a missing entry gives no cell and leaves the text alone.
    char text[16] = "kept";
    int64_t value = 0;
    EXPECT_FALSE(table->GetCellText(0, 13, &funds, text, sizeof text, 0, &value));
    EXPECT_FALSE(table->GetCellText(0, -1, &funds, text, sizeof text, 0, &value));
    EXPECT_FALSE(table->GetCellText(0, 1, nullptr, text, sizeof text, 0, &value));
    EXPECT_STREQ(text, "kept");
    // Rows follow creation order; a missing row is ordered by address.
    EXPECT_LT(table->CompareRows(&derivatives, &margin), 0);
    EXPECT_GT(table->CompareRows(&funds, &margin), 0);
    EXPECT_NE(table->CompareRows(&funds, nullptr), 0);
    EXPECT_EQ(table->CompareRows(nullptr, nullptr), 0);
    table->Destroy();
}

// The previous side of a row shows what the journal's entry holds, as its new side does: the previous
// level's status also where the entry has no previous value (a client the module had no values of yet),
// and the previous value under the same kind of column as the new one, in each view and client type.
TEST_F(StatusWindowTest, ThePreviousSideShowsWhatTheJournalHolds) {
    CVantrel_StatusChangesTbl* table = NewWindow({5, 6, 7, 8, 11, 12});
    ASSERT_NE(table, nullptr);
    const std::string normal = LoadResString(IDS_STATUS_NORMAL);
    const std::string restriction = LoadResString(IDS_SPOT_STATUS_RESTRICTION);
    const std::string demand = LoadResString(IDS_SPOT_STATUS_DEMAND);
    const std::string dangerous = LoadResString(IDS_FUNDS_DANGEROUS);
    const struct {
        const char* entry;
        int clientType, view, previousLevel;
        double previousValue;
        int newLevel;
        double newValue;
        // Prev. status, prev. funds level, new status, new funds level, prev. and new margin level.
        std::vector<std::string> cells;
    } cases[] = {
        {"derivatives, normal (2.00) -> dangerous (0.00)", 0, 1, 2, 2.0, 0, 0.0,
         {normal, "2,00", dangerous, "0,00", "", ""}},
        {"derivatives, normal -> dangerous (0.00)", 0, 1, 2, kStatusValueNone, 0, 0.0,
         {normal, "", dangerous, "0,00", "", ""}},
        {"funds client, normal (1.20) -> restriction (1.08)", 4, 0, 3, 1.2, 0, 1.08,
         {normal, "1,20", restriction, "1,08", "", ""}},
        {"funds client, normal -> restriction (1.08)", 4, 0, 3, kStatusValueNone, 0, 1.08,
         {normal, "", restriction, "1,08", "", ""}},
        {"margin client, normal (60.00) -> demand (33.33)", 2, 0, 3, 60.0, 1, 33.33,
         {normal, "", demand, "", "60,00", "33,33"}},
        {"margin client, normal -> restriction (47.50)", 2, 0, 3, kStatusValueNone, 0, 47.5,
         {normal, "", restriction, "", "", "47,50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        CVantrel_StatusChange change("MC0001", "C001", c.clientType, c.view, 20250616, 101500, c.previousLevel,
                                     c.previousValue, c.newLevel, c.newValue);
        std::vector<std::string> shown;
        for (int position = 0; position < 6; ++position) {
            char text[64] = {};
            int64_t value = 0;
            EXPECT_TRUE(table->GetCellText(0, position, &change, text, sizeof text, 1, &value));
            shown.push_back(text);
        }
        EXPECT_EQ(shown, c.cells);
    }
    table->Destroy();
}

TEST_F(StatusWindowTest, SavedDesktopRoundTripAndOlderLayouts) {
    CVantrel_StatusChangesTbl* source = NewWindow({0, 3, 1, 8});
    ASSERT_NE(source, nullptr);
    const std::vector<uint8_t> bytes = SavedDesktop(source);
    source->Destroy();
    ASSERT_GT(bytes.size(), 8u);

    HWND restored = Restore(bytes, "Saved statuses");
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(Registry().GetStatusWindows().size(), 1u);
    CTablePlugin* table = Registry().GetStatusWindows().front();
    EXPECT_EQ(Ids(table), (std::vector<int>{0, 3, 1, 8}));
    EXPECT_STREQ(table->GetTitle(), "Saved statuses");
    EXPECT_EQ(g_savedDesktopVersion, kSavedDesktopVersion);

    // The older format had no date column: its ids 1, 2 and 8 are ours 2, 3 and 9.
    std::vector<uint8_t> old = bytes;
    const int32_t oldVersion = kSavedDesktopVersionOld;
    memcpy(old.data(), &oldVersion, sizeof oldVersion);
    ASSERT_NE(Restore(old, "Old"), nullptr);
    EXPECT_EQ(g_savedDesktopVersion, kSavedDesktopVersionOld);
    EXPECT_EQ(Ids(Registry().GetStatusWindows().back()), (std::vector<int>{0, 4, 2, 9}));

    // Another version, or another window type, restores nothing and closes the stream.
    std::vector<uint8_t> later = bytes;
    const int32_t laterVersion = kSavedDesktopVersion + 1;
    memcpy(later.data(), &laterVersion, sizeof laterVersion);
    EXPECT_EQ(Restore(later, "Later"), nullptr);
    EXPECT_FALSE(sim.StateStream().open);
    std::vector<uint8_t> foreign = bytes;
    const int32_t foreignType = 261299;
    memcpy(foreign.data() + 4, &foreignType, sizeof foreignType);
    EXPECT_EQ(Restore(foreign, "Foreign"), nullptr);
    EXPECT_FALSE(sim.StateStream().open);
    // A damaged layout: the window is discarded, not listed.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 12);
    EXPECT_EQ(Restore(cut, "Cut"), nullptr);
    EXPECT_EQ(Registry().GetStatusWindows().size(), 2u);
}

TEST_F(StatusWindowTest, WindowsFillFromThePassAndClearEmptiesEveryOne) {
    CVantrel_StatusChangesTbl* seed = NewWindow();
    ASSERT_NE(seed, nullptr);
    const std::vector<uint8_t> bytes = SavedDesktop(seed);
    ASSERT_NE(Restore(bytes, "One"), nullptr);
    ASSERT_NE(Restore(bytes, "Two"), nullptr);
    CTablePlugin* one = Registry().GetStatusWindows().front();
    CTablePlugin* two = Registry().GetStatusWindows().back();

    Connect();
    Pass();
    MovePrices();
    Pass();
    const int changes = static_cast<int>(storage->GetStatusChanges().size());
    ASSERT_GT(changes, 0);
    EXPECT_EQ(Rows(one), changes);
    EXPECT_EQ(Rows(two), changes);
    // A copy starts with what is stored, with the source's name and columns and no dialog.
    const auto dialogs = sim.CountCalls(host_entry::DoModal);
    ASSERT_EQ(module->CreateTableWindow(kTableStatusChanges, one), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::DoModal), dialogs);
    ASSERT_EQ(Registry().GetStatusWindows().size(), 3u);
    CTablePlugin* copy = Registry().GetStatusWindows().back();
    EXPECT_EQ(Rows(copy), changes);
    EXPECT_EQ(Ids(copy), Ids(one));
    EXPECT_STREQ(copy->GetView()->GetTitle(), one->GetView()->GetTitle());

    auto* statusWindow = static_cast<CVantrel_StatusChangesTbl*>(two);
    EXPECT_TRUE(statusWindow->IsCommandEnabled(ID_CMD_CLEAR_STATUS_CHANGES));
    EXPECT_EQ(statusWindow->OnWindowCommand(ID_CMD_CLEAR_STATUS_CHANGES, 0, nullptr), 1);
    EXPECT_TRUE(storage->GetStatusChanges().empty());
    for (CTablePlugin* window : Registry().GetStatusWindows()) EXPECT_EQ(Rows(window), 0);
    EXPECT_FALSE(statusWindow->IsCommandEnabled(ID_CMD_CLEAR_STATUS_CHANGES));
    // The orders' broadcast does not reach status windows.
    sim.Market().prices = {{"SBER", 10}, {"GAZP", 10}, {"SiM5", 50}};
    Pass();
    const int back = static_cast<int>(storage->GetStatusChanges().size());
    ASSERT_GT(back, 0);
    Registry().Notify(kNotifyPositionOrder, &storage->GetStatusChanges().front());
    Registry().ClearTables(kTablePositionOrders);
    EXPECT_EQ(Rows(one), back);

    // Closing all destroys the three windows and leaves the list empty.
    std::vector<HWND> handles;
    for (CTablePlugin* window : Registry().GetStatusWindows()) handles.push_back(window->GetHwnd());
    Registry().CloseAll();
    EXPECT_TRUE(Registry().GetStatusWindows().empty());
    for (HWND handle : handles) EXPECT_FALSE(IsWindow(handle));
    seed->Destroy();
}

}  // namespace
