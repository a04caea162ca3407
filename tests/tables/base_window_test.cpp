// The edit-table dialog, table copies to the clipboard and the application table-window base: its
// commands, menus, sorting, rebuild, cell values and copies of a window.
#include <algorithm>
#include <fstream>

#include "dialog_probe.h"
#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/host_list.h"
#include "platform/vazozu.h"
#include "tables_fixture.h"
#include "temp_folder.h"

namespace {

// The module side the tables report to: the registry deletes a closed window, copies are recorded.
class TablesModule : public SeparatorModule {
public:
    // One recorded close. The table pointer may already be deleted when a test reads the record,
    // so it serves for comparing addresses and must not be dereferenced.
    struct Closed {
        CTablePlugin* table;
        int flag;
        int closingId;
    };
    // Sets the path held by the base class directly, so a test can point the module at an ini file
    // in its own temporary folder.
    void SetIniFile(const std::string& path) { m_iniPath = path; }
    // Writes the record before the delete, and reads GetClosingTableId() during the call, because
    // the id is back to 0 once DestroyWindow has returned.
    void OnTableWindowClosed(CTablePlugin* table, int flag) override {
        closed.push_back({table, flag, GetClosingTableId()});
        // With a nonzero flag the module owns the end of the table. A test that destroys the
        // window must therefore not delete the table as well.
        if (flag) delete table;
    }
    // Notes the request and makes no window. The duplicate test builds the second table itself and
    // calls the Copy...To methods on it.
    int CreateTableWindow(int typeId, CTablePlugin* table) override {
        duplicates.push_back({typeId, table});
        return 0;
    }
    std::vector<Closed> closed;
    std::vector<std::pair<int, CTablePlugin*>> duplicates;
};

// A minimal table on the CBaseWnd base that counts or records the hooks the base calls, so the
// tests can see which messages reach it. It works on row pointers it does not own, so the rows
// must outlive the table.
class JournalTable : public CBaseWnd {
public:
    // The column map is passed on as a pointer, so a test with its own map keeps it in static
    // storage. 261215 is the type id that comes back in the duplicate and close records, and the
    // final 2 is the group whose row changes this table takes.
    explicit JournalTable(std::vector<TestRow*> rows, const COLUMN_MAP* columns = &TestColumns())
        : CBaseWnd(columns, "Journal", "Создание журнала", IDD_EDIT_TABLE, nullptr, 261215, 2), rows(std::move(rows)) {}

    bool GetCellText(int, int column, void* row, char* text, int size, int, int64_t* value) override {
        return TestCellText(m_view, column, row, text, size, value);
    }
    // Three-way order by name, which gives the unsorted list its order: alpha, beta, gamma,
    // whatever order the rows were handed over in.
    int CompareRows(void* a, void* b) override {
        return static_cast<TestRow*>(a)->name.compare(static_cast<TestRow*>(b)->name);
    }
    // Runs at creation and again on a refresh. Rows go in by upsert, so a second fill leaves three
    // rows as three, and the counter shows that the refill took place.
    bool FillRows() override {
        ++fills;
        for (TestRow* row : rows) UpsertRow(row, row->GetStyle());
        return true;
    }
    void OnLayoutChanged() override { ++layoutChanges; }
    // Keeps the kinds in order of arrival: 1 for an activation and 2 for a row click.
    void OnRowActivated(int kind) override { activations.push_back(kind); }

    std::vector<TestRow*> rows;
    int fills = 0;
    int layoutChanges = 0;
    std::vector<int> activations;
};

using dialog_probe::NotifyClick;

// Reads the captions in the order shown. LB_GETTEXT takes no buffer size, so a caption has to fit
// into 255 characters and the terminator.
std::vector<std::string> ListBoxTexts(HWND dialog, int id) {
    std::vector<std::string> texts;
    HWND list = GetDlgItem(dialog, id);
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

// Replaces the selection: LB_SETSEL with FALSE and -1 clears every item first. The message works
// on multiple-selection lists and sends the dialog no notification, so the buttons' states do not
// follow from this call alone.
void SelectItems(HWND dialog, int id, std::initializer_list<int> items) {
    HWND list = GetDlgItem(dialog, id);
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (int item : items) SendMessageA(list, LB_SETSEL, TRUE, item);
}

using dialog_probe::Enabled;

// The ids in display order, including the row-number column, which the edit dialog does not list.
std::vector<int> VisibleIds(CYPluginTableView* view) {
    std::vector<int> ids;
    for (const VISIBLE_COLUMN& c : view->VisibleColumns()) ids.push_back(c.id);
    return ids;
}

// Returns an empty string both when the clipboard cannot be opened and when it holds no text. The
// data handle belongs to the clipboard, so it is unlocked but not freed, and the clipboard must be
// closed again or the next copy could not open it.
std::string ReadClipboard() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) text = chars;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Replaces the module of the common table fixture with a TablesModule, so that closes and
// duplicate requests are recorded, and gives each test its own ini path.
class BaseWindowTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // Taken by value before the reset, since the module it is read from is destroyed on the
        // next line.
        HOST_APPEARANCE look = module->GetHostAppearance();
        // The old module is gone before the new one is constructed, so the two do not exist side
        // by side.
        module.reset();
        auto tables = std::make_unique<TablesModule>();
        // The base fixture's pointer takes over ownership below. This raw pointer keeps access to
        // the recording members and is valid as long as that module lives.
        tablesModule = tables.get();
        module = std::move(tables);
        module->SetSeparators(' ', ',');
        module->SetHostAppearance(&look);
        iniPath = folder.File("host.ini");
        tablesModule->SetIniFile(iniPath);
    }

    // Each call replaces the whole file. The temporary stream is closed at the end of the
    // statement, so the text is on disk before the next line of the test runs.
    void WriteIni(const std::string& text) { std::ofstream(iniPath) << text; }

    // Makes a journal without the column dialog, which Create() would otherwise open. The recorded
    // host calls are cleared at the end, so the counts in a test begin after creation. A null
    // result means that no window was made.
    JournalTable* CreateJournal(std::vector<TestRow*> rows) {
        auto* table = new JournalTable(std::move(rows));
        table->GetView()->SetAskColumnsOnCreate(false);
        if (!table->Create()) return nullptr;
        sim.ClearCalls();
        return table;
    }
    // rowB is the alpha row with price 100.25, so the row handed over second stands first in the
    // list.
    JournalTable* CreateJournal() { return CreateJournal({rowA.get(), rowB.get(), rowC.get()}); }

    TempFolder folder;
    std::string iniPath;
    TablesModule* tablesModule = nullptr;
};

// ----- the edit-table dialog

TEST_F(BaseWindowTest, EditDialogShowsTheColumnsAndAppliesTheChoiceKeepingWidthsOfColumnsThatStay) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    view->VisibleColumns()[3].width = 99;  // as a user would have widened it
    ASSERT_EQ(view->Recreate(), 1);
    // The action runs inside the modal dialog that the command further down opens. It has to be
    // queued before that command is sent, and it must end by closing the dialog, or the command
    // would not return.
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Редактирование таблицы");
        EXPECT_EQ(Text(GetDlgItem(dialog, kIdTableName)), "Orders");
        // The available list offers every column except the row numbers, also those already
        // chosen. The chosen list starts with what the table shows now.
        EXPECT_EQ(ListBoxTexts(dialog, kIdAvailableList), (std::vector<std::string>{"Name", "Quantity", "Price", "Note"}));
        EXPECT_EQ(ListBoxTexts(dialog, kIdSelectedList), (std::vector<std::string>{"Name", "Quantity", "Price"}));
        EXPECT_TRUE(ycontrols::SearchLB::IsSearchListBox(GetDlgItem(dialog, kIdSelectedList)));
        // Nothing chosen yet: only the whole-list buttons and OK.
        EXPECT_FALSE(Enabled(dialog, kIdAddButton));
        EXPECT_TRUE(Enabled(dialog, kIdAddAllButton));
        EXPECT_FALSE(Enabled(dialog, kIdRemoveButton));
        EXPECT_TRUE(Enabled(dialog, kIdClearButton));
        EXPECT_FALSE(Enabled(dialog, kIdUpButton));
        EXPECT_FALSE(Enabled(dialog, kIdDownButton));
        EXPECT_TRUE(Enabled(dialog, IDOK));

        // Item 1 of Name, Quantity, Price is Quantity. Its removal makes Price item 1, and that is
        // the item after which the next add inserts.
        SelectItems(dialog, kIdSelectedList, {1});
        NotifyClick(dialog, kIdRemoveButton);  // Quantity goes
        SelectItems(dialog, kIdAvailableList, {3});
        NotifyClick(dialog, kIdAddButton);  // Note after the current item, Price
        EXPECT_EQ(ListBoxTexts(dialog, kIdSelectedList), (std::vector<std::string>{"Name", "Price", "Note"}));
        EXPECT_TRUE(Enabled(dialog, kIdUpButton));
        EXPECT_FALSE(Enabled(dialog, kIdDownButton));  // the last item is selected
        NotifyClick(dialog, kIdUpButton);
        EXPECT_EQ(ListBoxTexts(dialog, kIdSelectedList), (std::vector<std::string>{"Name", "Note", "Price"}));
        // A name pasted with a line break is refused at OK, naming the field; nothing is applied yet.
        const size_t boxes = sim.MessageBoxes().size();
        SetDlgItemTextA(dialog, kIdTableName, "Mi\r\nne");
        NotifyClick(dialog, IDOK);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text,
                  FormatResText(IDS_FIELD_CONTROL_CHARACTER, Text(GetDlgItem(dialog, kIdTableNameLabel)).c_str()));
        // After the refusal the dialog stays open with the focus in the refused field, so the same
        // script can correct the name and press OK again.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kIdTableName));
        EXPECT_STRNE(view->GetTitle(), "Mi\r\nne");
        SetDlgItemTextA(dialog, kIdTableName, "Mine");
        NotifyClick(dialog, IDOK);
    });
    SendMessageA(table->GetHwnd(), WM_COMMAND, kCmdEditTable, 0);
    // The row-number column stays in front although the dialog did not show it. The rest follows
    // the order of the chosen list.
    EXPECT_EQ(VisibleIds(view), (std::vector<int>{kColNumber, kColName, kColNote, kColPrice}));
    EXPECT_EQ(view->VisibleColumns()[3].width, 99);
    EXPECT_EQ(view->VisibleColumns()[2].width, 70);  // new: 10 text units of 7 pixels
    EXPECT_STREQ(view->GetTitle(), "Mine");
    EXPECT_EQ(Text(table->GetHwnd()), "Mine");
    EXPECT_EQ(Cell(view->GetList(), 0, 2), "Note");
    EXPECT_EQ(GetNRows(view->GetList()), 4);
}

TEST_F(BaseWindowTest, AddedColumnsGoAfterTheCurrentItemInSourceOrderOrAreAppendedWithoutOne) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    sim.Script().modalActions.push_back([&](HWND dialog) {
        HWND shown = GetDlgItem(dialog, kIdSelectedList);
        // The insertion point is the current item, so the caret is set as well as the selection.
        // With the caret on Quantity, Name and Note go in at places 2 and 3, and Price moves to
        // place 4.
        SendMessageA(shown, LB_SETCARETINDEX, 1, FALSE);
        SelectItems(dialog, kIdSelectedList, {1});
        SelectItems(dialog, kIdAvailableList, {0, 3});
        NotifyClick(dialog, kIdAddButton);
        EXPECT_EQ(ListBoxTexts(dialog, kIdSelectedList),
                  (std::vector<std::string>{"Name", "Quantity", "Name", "Note", "Price"}));
        // One item was selected before the add and two after it: the selection has moved to the
        // added columns.
        EXPECT_EQ(SendMessageA(shown, LB_GETSELCOUNT, 0, 0), 2);

        NotifyClick(dialog, kIdClearButton);
        // A table without columns cannot be confirmed, so OK is disabled while the chosen list is
        // empty.
        EXPECT_FALSE(Enabled(dialog, IDOK));
        // Selected in the order Price, Quantity but added as Quantity, Price: the order of the
        // available list counts, not the order of selecting.
        SelectItems(dialog, kIdAvailableList, {2, 1});
        NotifyClick(dialog, kIdAddButton);
        EXPECT_EQ(ListBoxTexts(dialog, kIdSelectedList), (std::vector<std::string>{"Quantity", "Price"}));
        // Items carry their column id as item data, so equal captions or a changed order do not
        // confuse the result.
        EXPECT_EQ(SendMessageA(shown, LB_GETITEMDATA, 1, 0), kColPrice);
        // A double click does nothing in the default procedure.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kIdAvailableList, LBN_DBLCLK), 0);
        EXPECT_EQ(ListBoxTexts(dialog, kIdSelectedList).size(), 2u);
        NotifyClick(dialog, IDCANCEL);
    });
    // Cancel gives 0 and drops the edits, although the dialog's list had been cleared and refilled
    // by then.
    EXPECT_EQ(table->EditTable(), 0);
    EXPECT_EQ(VisibleIds(table->GetView()), (std::vector<int>{kColNumber, kColName, kColQty, kColPrice}));
}

TEST_F(BaseWindowTest, PlainListBoxesWhenTheHostDoesNotSearchInThem) {
    WriteIni("[general]\nuse-searching-in-list-boxes=0\n");
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    // Starts as true, so the test also fails when the dialog script did not run at all.
    bool searchable = true;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        searchable = ycontrols::SearchLB::IsSearchListBox(GetDlgItem(dialog, kIdAvailableList));
        NotifyClick(dialog, IDCANCEL);
    });
    table->EditTable();
    EXPECT_FALSE(searchable);
}

// A cancelled edit used to stop the running outputs and leave them stopped; a confirmed one stops
// them around the rebuild and starts them again.
TEST_F(BaseWindowTest, CancelledEditLeavesTheOutputsRunningAndAConfirmedOneRestartsThem) {
    // The four cases cross the two kinds of table with the two ways of leaving the dialog. The
    // name appears in the trace of a failure.
    struct Case {
        const char* name;
        bool baseWindow;
        bool confirm;
    };
    for (const Case& c : {Case{"table window, cancel", false, false}, Case{"table window, OK", false, true},
                          Case{"journal, cancel", true, false}, Case{"journal, OK", true, true}}) {
        SCOPED_TRACE(c.name);
        // The cast gives both branches a common type; two unrelated derived pointers would not
        // compile in the conditional.
        CTablePlugin* table = c.baseWindow ? static_cast<CTablePlugin*>(CreateJournal()) : CreateTable();
        ASSERT_NE(table, nullptr);
        CYPluginTableView* view = table->GetView();
        view->StartDdeOutput(1);
        view->StartOdbcOutput(1);
        // The outputs were started just above, so these starts are wiped here. A start counted
        // later can then only be a restart made by the edit.
        sim.ClearCalls();
        const int button = c.confirm ? IDOK : IDCANCEL;
        sim.Script().modalActions.push_back([&](HWND dialog) { NotifyClick(dialog, button); });
        SendMessageA(table->GetHwnd(), WM_COMMAND, kCmdEditTable, 0);
        EXPECT_EQ(sim.CountCalls(host_entry::DoModal), 1);
        EXPECT_TRUE(sim.DdeOutputs().at(view->GetDdeOutput())->running);
        EXPECT_TRUE(view->IsOdbcRunning());
        EXPECT_EQ(sim.CountCalls(host_entry::StopDdeOutput), c.confirm ? 1 : 0);
        EXPECT_EQ(sim.CountCalls(host_entry::StopOdbcOutput), c.confirm ? 1 : 0);
        EXPECT_EQ(sim.CountCalls(host_entry::StartDdeOutput), c.confirm ? 1 : 0);
        EXPECT_EQ(sim.CountCalls(host_entry::StartOdbcOutput), c.confirm ? 1 : 0);
        // Closing the window makes the module delete the table, so neither table nor view may be
        // used after this, and the next case starts afresh.
        DestroyWindow(table->GetHwnd());
    }
}

TEST_F(BaseWindowTest, JournalDialogRequiresANameAndStopsAtOneHundredFiftyColumns) {
    // Static because the table keeps working with the map through a pointer. It holds a row-number
    // column and 100 more, of which the first 50 are shown by default.
    static const COLUMN_MAP wide = [] {
        COLUMN_MAP columns = {{0, TABLE_COLUMN(0, "", 1, 1, 5)}};
        for (int id = 1; id <= 100; ++id) {
            const std::string caption = "c" + std::to_string(id);
            columns[id] = TABLE_COLUMN(id, caption.c_str(), id <= 50, 6, 4);
        }
        return columns;
    }();
    // Built by hand and not through CreateJournal, which switches off the column dialog this test
    // is about.
    auto* table = new JournalTable({}, &wide);
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessageA(dialog, kIdTableName, EM_GETLIMITTEXT, 0, 0), 128);
        HWND shown = GetDlgItem(dialog, kIdSelectedList);
        NotifyClick(dialog, kIdAddAllButton);  // 100 available and 50 chosen: refused
        EXPECT_EQ(SendMessageA(shown, LB_GETCOUNT, 0, 0), 50);
        // LB_SETSEL with TRUE and -1 selects all 100 items. Through this button 50 + 100 = 150 is
        // accepted, and one more column, which would make 151, is not.
        SendDlgItemMessageA(dialog, kIdAvailableList, LB_SETSEL, TRUE, -1);
        NotifyClick(dialog, kIdAddButton);
        EXPECT_EQ(SendMessageA(shown, LB_GETCOUNT, 0, 0), 150);
        SelectItems(dialog, kIdAvailableList, {0});
        NotifyClick(dialog, kIdAddButton);
        EXPECT_EQ(SendMessageA(shown, LB_GETCOUNT, 0, 0), 150);
        // A double click in the shown list removes what is selected there.
        SelectItems(dialog, kIdSelectedList, {0});
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kIdSelectedList, LBN_DBLCLK), 0);
        EXPECT_EQ(SendMessageA(shown, LB_GETCOUNT, 0, 0), 149);

        SetDlgItemTextA(dialog, kIdTableName, "");
        NotifyClick(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        // Exactly one message in the whole test: the refused adds above left the list as it was
        // without a message box.
        ASSERT_EQ(sim.MessageBoxes().size(), 1u);
        EXPECT_EQ(sim.MessageBoxes()[0].text, "Не задано значение поля \"Название таблицы\".");
        SetDlgItemTextA(dialog, kIdTableName, "Wide");
        NotifyClick(dialog, IDOK);
    });
    HWND window = table->Create();
    ASSERT_NE(window, nullptr);
    // 149 columns remain after the double click, and the row-number column makes 150.
    EXPECT_EQ(table->GetView()->GetColumnCount(), 150);
    EXPECT_EQ(Text(window), "Wide");
    DestroyWindow(window);
}

// ----- copies to the clipboard

TEST_F(BaseWindowTest, CopyOfTheSelectionOrTheWholeTableAsTheListShowsIt) {
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    HWND list = table->GetView()->GetList();
    // Without a selection the command ends before it reaches the host.
    SendMessageA(table->GetHwnd(), WM_COMMAND, kCmdCopyCells, 0);
    EXPECT_EQ(sim.CountCalls(host_entry::CopyTableToClipboard), 0);  // nothing selected

    SendMessageA(table->GetHwnd(), WM_COMMAND, kCmdCopyTable, 0);
    ASSERT_EQ(sim.CallsTo(host_entry::CopyTableToClipboard).size(), 1u);
    EXPECT_EQ(sim.CallsTo(host_entry::CopyTableToClipboard)[0].args, "4|1|4|1|1023");
    // Cells are separated by tabs and each line, the last one too, ends with CR LF. The first
    // caption is empty because it belongs to the row numbers, and prices keep the two decimals
    // seen on the screen.
    EXPECT_EQ(ReadClipboard(), "\tName\tQuantity\tPrice\r\n1\talpha\t5\t100.25\r\n2\tbeta\t20\t1.50\r\n3\tgamma\t7\t-3.00\r\n");

    // A range starts at its own first line and column; on a sorted list the rows come as shown.
    LIST_SORT_FIELD byQty = {2, 0};
    ListSetSortFields(list, 1, &byQty);
    const int lines[] = {2, 3};
    SimListSelectLines(list, lines, 2);
    sim.ClearCalls();
    EXPECT_EQ(table->GetView()->CopyToClipboard(false), 1);
    EXPECT_EQ(sim.CallsTo(host_entry::CopyTableToClipboard)[0].args, "2|0|4|0|1023");
    EXPECT_EQ(ReadClipboard(), "2\tgamma\t7\t-3.00\r\n3\talpha\t5\t100.25\r\n");
}

TEST_F(BaseWindowTest, CopyOptionsGiveKeysInHeadersAndBlankZeros) {
    struct Case {
        const char* ini;
        const char* expected;
    };
    // Keys replace the captions when formal_headers is 1, and also when only formal_data is 1, but
    // an explicit formal_headers=0 brings the captions back. Note keeps its caption in every case.
    // With change_nulls_to_space the cells 0 and 0.00 come out empty.
    const Case cases[] = {
        {"", "\tName\tQuantity\tPrice\tNote\r\n1\tdelta\t0\t0.00\t\r\n"},
        {"[clipboard]\nformal_headers=1\n", "\tname\tqty\tprice\tNote\r\n1\tdelta\t0\t0.00\t\r\n"},
        {"[clipboard]\nformal_data=1\n", "\tname\tqty\tprice\tNote\r\n1\tdelta\t0\t0.00\t\r\n"},
        {"[clipboard]\nformal_data=1\nformal_headers=0\nchange_nulls_to_space=1\n",
         "\tName\tQuantity\tPrice\tNote\r\n1\tdelta\t\t\t\r\n"},
    };
    TestRow& zero = OwnRow("delta", 0, 0.0);
    JournalTable* table = CreateJournal({&zero});
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    view->VisibleColumns().push_back({kColNote, 70});
    ASSERT_EQ(view->Recreate(), 1);
    table->Reload();
    sim.Script().copyMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The same view gives a different text after the file is rewritten, so the options are
        // read at each copy and the table need not be made again.
        WriteIni(c.ini);
        EXPECT_EQ(view->CopyToClipboard(true), 1);
        EXPECT_EQ(ReadClipboard(), c.expected);
    }
}

TEST_F(BaseWindowTest, FailedCopyShowsTheHostsReason) {
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    sim.Script().copyError = "Clipboard is busy";
    // The copy reports 0, and the host's own text is shown under the table's title.
    EXPECT_EQ(table->GetView()->CopyToClipboard(true), 0);
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text, "Clipboard is busy");
    EXPECT_EQ(sim.MessageBoxes()[0].caption, "Journal");
    EXPECT_EQ(sim.MessageBoxes()[0].flags, static_cast<UINT>(MB_ICONERROR));
}

// ----- the outputs reading the table

TEST_F(BaseWindowTest, TheOutputsReadTheTableThroughItsCallbacks) {
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    ASSERT_EQ(view->StartDdeOutput(1), 1);
    ASSERT_EQ(view->StartOdbcOutput(1), 1);
    using Line = std::vector<std::string>;
    SimDdeOutput* dde = sim.DdeOutputs().at(view->GetDdeOutput()).get();
    // Starting the output publishes the header and the rows at once. Numbers go out in their
    // shortest form, 1.5 and -3, where the clipboard copy has 1.50 and -3.00.
    EXPECT_EQ(dde->published, (std::vector<Line>{{"", "Name", "Quantity", "Price"},
                                                 {"1", "alpha", "5", "100.25"},
                                                 {"2", "beta", "20", "1.5"},
                                                 {"3", "gamma", "7", "-3"}}));
    EXPECT_EQ(sim.OdbcColumns(), (Line{"", "Name", "Quantity", "Price"}));

    TestRow& delta = OwnRow("delta", 1, 2.5);
    // The group must be 2, the one this table was built with. By name delta falls between beta and
    // gamma, so the row goes out with number 3.
    table->OnRowChanged(2, &delta);
    ASSERT_EQ(dde->changedRows.size(), 1u);
    EXPECT_EQ(dde->changedRows[0], (Line{"3", "delta", "1", "2.5"}));
    ASSERT_EQ(sim.OdbcChanges().size(), 1u);
    EXPECT_EQ(sim.OdbcChanges()[0].change, 1);
    // The changed row has three cells: the row number is left out here, though the column list
    // above has a place for it.
    EXPECT_EQ(sim.OdbcChanges()[0].cells, (Line{"delta", "1", "2.5"}));
}

// ----- the application table window

TEST_F(BaseWindowTest, CommandsAreEnabledByTheSelectionAndTheMenuOffersTheCopiesThatApply) {
    sim.Script().menuItems309 = {"Host A", "Host B"};
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    HWND window = table->GetHwnd();
    HWND list = table->GetView()->GetList();
    // In WM_MDIACTIVATE lParam names the window being activated. With its own handle there the
    // table takes itself as active and sets the states of the host's commands.
    SendMessageA(window, WM_MDIACTIVATE, 0, reinterpret_cast<LPARAM>(window));
    for (int id : {316, 303, 306, 350, 307, 317, 308, 309, 310, 311}) EXPECT_TRUE(sim.CommandStates().at(id)) << id;
    for (int id : {304, 423, 424, 425, 398}) EXPECT_FALSE(sim.CommandStates().at(id)) << id;

    // Builds a fresh menu on each call, as the table appends its items to the one it is given.
    // Separators are returned as "-", so the whole layout can be compared as one list.
    auto menuTexts = [&]() {
        HMENU menu = CreatePopupMenu();
        table->OnContextMenu(menu, 1, 1);
        std::vector<std::string> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = {};
            GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
            texts.push_back(GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR ? "-" : text);
        }
        DestroyMenu(menu);
        return texts;
    };
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"Host A", "-", "Host B", "-", "Редактировать таблицу",
                                                     "Копировать всю таблицу в буфер обмена", "-",
                                                     "Экспорт на DDE-сервер", "Экспорт в ODBC"}));
    SetSelection(list, 2, 1);  // one cell
    EXPECT_TRUE(sim.CommandStates().at(304));  // the selection change refreshed the commands
    // Place 5 is the copy command: two host items with their separators take 0 to 3 and the edit
    // command takes 4. Its text follows the selection: whole table, one cell, several cells.
    EXPECT_EQ(menuTexts()[5], "Копировать ячейку в буфер обмена");
    const int lines[] = {1, 2};
    SimListSelectLines(list, lines, 2);
    EXPECT_EQ(menuTexts()[5], "Копировать ячейки в буфер обмена");

    // Activation on data rows and layout notices reach the table.
    LIST_NOTIFY n = {};
    n.list = list;
    n.line = 2;
    SendMessageA(window, kMsgTableListNotify, kListNotifyActivate, reinterpret_cast<LPARAM>(&n));
    SendMessageA(window, kMsgTableListNotify, kListNotifyRowClick, reinterpret_cast<LPARAM>(&n));
    n.line = 0;
    SendMessageA(window, kMsgTableListNotify, kListNotifyActivate, reinterpret_cast<LPARAM>(&n));
    SendMessageA(window, kMsgTableListNotify, kListNotifyLayout, reinterpret_cast<LPARAM>(&n));
    EXPECT_EQ(table->activations, (std::vector<int>{1, 2}));
    EXPECT_EQ(table->layoutChanges, 1);
}

TEST_F(BaseWindowTest, SortCommandsAndTheHeaderMenu) {
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    HWND window = table->GetHwnd();
    HWND list = table->GetView()->GetList();
    HBITMAP ascending = ListLoadBitmap4Menu(0), descending = ListLoadBitmap4Menu(6);
    // The module's global menu bitmaps are replaced by handles this test owns. They are reset
    // before the handles are deleted at the end, or later menus would use dead bitmaps.
    g_menuBitmaps[0] = ascending;
    g_menuBitmaps[1] = descending;

    struct MenuItem {
        UINT id;
        std::string text;
        UINT state;
        HBITMAP bitmap;
    };
    // The menu follows the cursor's column: the frame goes to the screen's corner, where every column
    // is on the screen whatever windows the earlier tests cascaded.
    SetWindowPos(GetAncestor(window, GA_ROOT), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Sends the message that asks the table to add its items to a column menu, then reads them
    // back. The value 1 in lParam stands for the header's menu; with 0 the table adds nothing.
    auto readMenu = [&](LPARAM lParam) {
        HMENU menu = CreatePopupMenu();
        SendMessageA(window, kMsgAddColumnMenuItems, reinterpret_cast<WPARAM>(menu), lParam);
        std::vector<MenuItem> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            // Set up anew for each item, because GetMenuItemInfo overwrites cch with the length of
            // the text it found.
            MENUITEMINFOA info = {};
            char text[128] = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_CHECKMARKS;
            info.dwTypeData = text;
            info.cch = sizeof text;
            GetMenuItemInfoA(menu, i, TRUE, &info);
            items.push_back({info.wID, text, info.fState & (MFS_GRAYED | MFS_CHECKED), info.hbmpUnchecked});
        }
        DestroyMenu(menu);
        return items;
    };
    // The display moves the pointer on its own time, and on a loaded machine it may report an older
    // place again a moment after the new one: a menu counts only when the cursor stood at the cell
    // both before and after it was read (waiting boundedly). Otherwise the menu is of another column
    // or of none, and the test fails.
    auto headerMenu = [&](int column, LPARAM lParam) {
        RECT cell = {};
        GetItemRect(list, 0, column, &cell);
        POINT point = {cell.left + 3, cell.top + 3};
        ClientToScreen(list, &point);
        auto cursorThere = [&]() {
            POINT now = {};
            return GetCursorPos(&now) && now.x == point.x && now.y == point.y;
        };
        // At most 400 rounds with a pause of 5 ms, so about two seconds of waiting before the
        // failure is reported.
        for (int i = 0; i < 400; ++i) {
            if (cursorThere()) {
                std::vector<MenuItem> items = readMenu(lParam);
                if (cursorThere()) return items;
            }
            SetCursorPos(point.x, point.y);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            Sleep(5);
        }
        // The empty result could pass for a column without a menu, as the row-number check
        // expects, so the failure is recorded here and not left to the caller.
        ADD_FAILURE() << "the cursor did not stay over column " << column;
        return std::vector<MenuItem>();
    };
    // The first item's bitmap; none when the menu is empty.
    auto firstBitmap = [](const std::vector<MenuItem>& items) { return items.empty() ? nullptr : items[0].bitmap; };
    // Gives the column and order of the first sort field, or -1 and -1 when the list is not
    // sorted.
    auto firstSort = [&]() {
        LIST_SORT_FIELD field = {-1, -1};
        return ListGetSortFields(list, 1, &field) > 0 ? std::make_pair(field.column, field.order) : std::make_pair(-1, -1);
    };

    auto items = headerMenu(1, 1);
    ASSERT_EQ(items.size(), 2u);
    // The command id is 850 plus the column, so Name is 851, Quantity 852 and Price 853. 850
    // itself returns to the default order.
    EXPECT_EQ(items[0].id, 851u);
    EXPECT_EQ(items[0].text, "Сортировать по «Name»");
    EXPECT_EQ(items[0].bitmap, ascending);
    EXPECT_EQ(items[1].id, 850u);
    EXPECT_EQ(items[1].text, "Сортировка по умолчанию");
    EXPECT_EQ(items[1].state, static_cast<UINT>(MFS_GRAYED | MFS_CHECKED));
    EXPECT_EQ(firstBitmap(headerMenu(2, 1)), descending);  // a numeric column starts descending
    EXPECT_TRUE(headerMenu(0, 1).empty());               // the row numbers
    EXPECT_TRUE(headerMenu(1, 0).empty());               // not the header's menu

    // The bitmap shows the order that choosing the item sets: the other one, once the column is sorted.
    SendMessageA(window, WM_COMMAND, 851, 0);
    // Order 1 is ascending, where a text column begins. Choosing the same column again turns it to
    // 0.
    EXPECT_EQ(firstSort(), std::make_pair(1, 1));
    EXPECT_EQ(firstBitmap(headerMenu(1, 1)), descending);
    SendMessageA(window, WM_COMMAND, 851, 0);
    EXPECT_EQ(firstSort(), std::make_pair(1, 0));
    EXPECT_EQ(firstBitmap(headerMenu(1, 1)), ascending);
    items = headerMenu(1, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].state, 0u);
    SendMessageA(window, WM_COMMAND, 852, 0);
    // Quantity begins with order 0, descending, so beta with 20 comes to the first line.
    EXPECT_EQ(firstSort(), std::make_pair(2, 0));
    EXPECT_EQ(Cell(list, 1, 1), "beta");
    SendMessageA(window, WM_COMMAND, 850, 0);
    EXPECT_EQ(firstSort(), std::make_pair(-1, -1));
    EXPECT_EQ(Cell(list, 1, 1), "alpha");

    g_menuBitmaps[0] = g_menuBitmaps[1] = nullptr;
    DeleteObject(ascending);
    DeleteObject(descending);
}

TEST_F(BaseWindowTest, CellValuesForExportsTurnEmptyNoValuesIntoZero) {
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    struct Row : TestRow {
        using TestRow::TestRow;
    };
    TestRow none("none", 0x7FFFFFFF, 1e50);
    char text[64];
    // Starts with a value the call would not set, so the check below shows that it was written.
    int isText = -1;
    // Quantity shows its text, so its no-value stays; an empty text with the no-value gives 0.
    EXPECT_EQ(table->GetCellValue(nullptr, 2, &none, text, sizeof text, 0, &isText), 2147483647.0);
    EXPECT_EQ(table->GetCellValue(nullptr, 1, &none, text, sizeof text, 0, &isText), 0.0);
    EXPECT_EQ(isText, 1);
    EXPECT_STREQ(text, "none");
    // Column 3 is the price and gives its number. Column 9 is not in the map and gives 0.
    EXPECT_EQ(table->GetCellValue(nullptr, 3, rowB.get(), text, sizeof text, 0, &isText), 100.25);
    EXPECT_EQ(table->GetCellValue(nullptr, 9, rowB.get(), text, sizeof text, 0, &isText), 0.0);
}

TEST_F(BaseWindowTest, GroupsReachOnlyTheirTablesAndInvalidRowsGo) {
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    HWND list = table->GetView()->GetList();
    TestRow& delta = OwnRow("delta", 1, 1.0);
    // Group 1 is not this table's group, so the row is ignored; the same call with group 2 adds
    // it.
    table->OnRowChanged(1, &delta);
    EXPECT_FALSE(table->IsRowShown(&delta));
    table->OnRowChanged(2, &delta);
    EXPECT_TRUE(table->IsRowShown(&delta));
    delta.SetValid(false);
    // The same notice that adds a row takes it out once the row is marked invalid.
    table->OnRowChanged(2, &delta);
    EXPECT_FALSE(table->IsRowShown(&delta));
    // Clearing a foreign group reports 0 and leaves the header and three rows in place.
    EXPECT_EQ(table->OnGroupCleared(1, 0), 0);
    EXPECT_EQ(GetNRows(list), 4);
    // The host's refresh reads the rights and the rows again.
    const int fills = table->fills;
    SendMessageA(table->GetHwnd(), kMsgTableRefresh, 0, 0);
    EXPECT_EQ(table->fills, fills + 1);
    // CreateJournal cleared the recorded calls, so the reading of rights counted here comes from
    // the refresh.
    EXPECT_EQ(sim.CountCalls(host_entry::GetRightsFlags), 1);
    EXPECT_EQ(GetNRows(list), 4);
    EXPECT_EQ(CBaseWnd::CompareUInt64(nullptr, 1, 2), -1);
    EXPECT_EQ(CBaseWnd::CompareUInt64(nullptr, 2, 1), 1);
    EXPECT_EQ(CBaseWnd::CompareUInt64(nullptr, 2, 2), 0);
}

TEST_F(BaseWindowTest, ACopyOfTheWindowTakesSortFiltersFormattingsAndSizeButNotThePlace) {
    JournalTable* source = CreateJournal();
    ASSERT_NE(source, nullptr);
    HWND sourceList = source->GetView()->GetList();
    SendMessageA(source->GetHwnd(), WM_COMMAND, 853, 0);  // by price
    LIST_FILTER filter = CreateFilter(0);
    SetFilterField(filter, 2);  // quantity
    SetFilterEnabled(filter, 1);
    LIST_CONDITION condition = CreateCondition(0, 3, "10", -1);
    FilterSetConditions(filter, &condition, 1);
    LIST_FILTER byName = CreateFilter(0);
    SetFilterField(byName, 1);
    LIST_FILTER filters[] = {filter, byName};
    // Filtering reads the cells through the callback, with the table as its context, so it is
    // enabled before the filters are set.
    ListFilteringEnable(sourceList, TableRowDataCallback, source);
    ListSetFiltersEx2(sourceList, 2, filters);
    // The test releases its own handles here; the copying further down works from what the list
    // holds.
    FreeFilter(filter);
    FreeFilter(byName);
    LIST_FORMATTING formatting = CreateFormatting(0);
    SetFormattingField(formatting, 3);
    ListSetFormattingEx2(sourceList, 1, &formatting);
    FreeFormatting(formatting);
    SetWindowPos(source->HostFrameWindow(), nullptr, 10, 10, 333, 222, SWP_NOZORDER);

    // The copy shows price and quantity but not the name.
    auto* copy = new JournalTable({rowA.get(), rowB.get(), rowC.get()});
    // Here price is at place 1 and quantity at 2, while the source has them at 3 and 2. Sort,
    // filter and formatting must follow the column and not its place, so price has to go from 3 to
    // 1.
    copy->GetView()->VisibleColumns() = {{kColNumber, 35}, {kColPrice, 70}, {kColQty, 64}};
    copy->GetView()->SetAskColumnsOnCreate(false);
    ASSERT_NE(copy->Create(), nullptr);
    // Another place and another size than the source has, so the checks at the end can tell which
    // of the two was carried over.
    SetWindowPos(copy->HostFrameWindow(), nullptr, 50, 40, 100, 100, SWP_NOZORDER);

    // The command itself only asks the module for a window of the same type. The settings are
    // carried over by the four calls below.
    SendMessageA(source->GetHwnd(), WM_COMMAND, kCmdDuplicateTable, 0);
    ASSERT_EQ(tablesModule->duplicates.size(), 1u);
    EXPECT_EQ(tablesModule->duplicates[0].first, 261215);
    EXPECT_EQ(tablesModule->duplicates[0].second, source);

    source->CopySortFieldsTo(copy);
    source->CopyFiltersTo(copy);
    source->CopyFormattingsTo(copy);
    source->CopyWindowSizeTo(copy);
    HWND copyList = copy->GetView()->GetList();
    LIST_SORT_FIELD field = {};
    ASSERT_EQ(ListGetSortFields(copyList, 1, &field), 1);
    EXPECT_EQ(field.column, 1);
    LIST_FILTER copied[2] = {};
    ASSERT_EQ(ListGetFiltersEx2(copyList, 2, copied), 1);  // the name filter had no column there
    EXPECT_EQ(GetFilterField(copied[0]), 2);
    // Filters and formattings read from a list are handles the caller has to free.
    FreeFilter(copied[0]);
    LIST_FORMATTING copiedFormatting = nullptr;
    ASSERT_EQ(ListGetFormattingEx2(copyList, 1, &copiedFormatting), 1);
    EXPECT_EQ(GetFormattingField(copiedFormatting), 1);
    FreeFormatting(copiedFormatting);
    WINDOWPLACEMENT placement = {};
    // GetWindowPlacement needs the length filled in beforehand.
    placement.length = sizeof placement;
    GetWindowPlacement(copy->HostFrameWindow(), &placement);
    EXPECT_EQ(placement.rcNormalPosition.left, 50);
    EXPECT_EQ(placement.rcNormalPosition.top, 40);
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 333);
    EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, 222);
}

TEST_F(BaseWindowTest, ClosingTheWindowHandsItToTheModuleWithItsId) {
    JournalTable* table = CreateJournal();
    ASSERT_NE(table, nullptr);
    DestroyWindow(table->GetHwnd());
    ASSERT_FALSE(tablesModule->closed.empty());
    // The table has been deleted by now, so just the address is compared.
    EXPECT_EQ(tablesModule->closed[0].table, table);
    EXPECT_EQ(tablesModule->closed[0].flag, 1);
    EXPECT_EQ(tablesModule->closed[0].closingId, 261215);
    EXPECT_EQ(GetClosingTableId(), 0);
}

TEST_F(BaseWindowTest, CancelledCreationMakesNoWindow) {
    auto* table = new JournalTable({});
    sim.Script().modalActions.push_back([](HWND dialog) { NotifyClick(dialog, IDCANCEL); });
    // The dialog opens before the host window is made, so a cancel leaves no window and no view
    // behind.
    EXPECT_EQ(table->Create(), nullptr);
    EXPECT_EQ(table->GetView(), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::CreatePluginWindow), 0);
    // Without a window there is no close notice to the module, so the table still belongs to the
    // test.
    delete table;
}

}  // namespace
