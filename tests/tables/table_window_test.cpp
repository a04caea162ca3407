// Host lists in dialogs and table windows over the list-control stand-in: set-up, rows and their
// outputs, notifications, context menus, column moves and removal.
#include <algorithm>

#include "framework/support/window_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "platform/vazozu.h"
#include "tables_fixture.h"
#include "themes_control.h"

namespace {

// ----- host lists in dialogs

struct Pair {
    // The text is only pointed to, so it has to outlive the pair. The tests use string literals.
    const char* code;
    double rate;
};

// Cell callback for the list. It counts its calls through the context and fills the text, and for
// the rate also the raw double next to its formatted text.
int PairText(void* context, int, void* row, int column, char* text, int size, void* value) {
    auto* pair = static_cast<Pair*>(row);
    *static_cast<int*>(context) += 1;
    // The callback can be called without a row. It then answers for column 1 only and returns
    // before the pair is read.
    if (!pair) return column == 1;
    if (column == 1) snprintf(text, static_cast<size_t>(size), "%s", pair->code);
    if (column == 2) {
        snprintf(text, static_cast<size_t>(size), "%.4f", pair->rate);
        // The value buffer is untyped, so the bytes of the double are copied. The text has only
        // four decimals, while the value keeps full precision.
        memcpy(value, &pair->rate, sizeof pair->rate);
    }
    return 1;
}

int PairOrder(void*, void* a, void* b, LPARAM, LPARAM) {
    // Order depends on the code alone, so EUR comes before USD whatever their rates are.
    return strcmp(static_cast<Pair*>(a)->code, static_cast<Pair*>(b)->code);
}

// Returning true for WM_INITDIALOG lets Windows set the default focus. False for the rest leaves
// those messages to the default handling.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

using HostListDialog = TableTest;

// Follows one list through its whole set-up in a real dialog: column descriptions in, then
// captions, widths, keys and styles out, then rows with the default order, and last the check for
// a required selection.
TEST_F(HostListDialog, SetupGivesColumnsCaptionsAndRowDataAndTheRequiredCheckUsesTheSelection) {
    const ScopedWindow formWindow(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TABLES_LIST_FORM),
                                                     nullptr, PlainProc, 0));
    HWND form = formWindow.get();
    ASSERT_NE(form, nullptr);
    HWND list = GetDlgItem(form, IDC_TABLES_LIST);
    ASSERT_TRUE(IsWindowClass(list, "multilist"));
    // As the checks below show, the second field comes back as the column's key, the third is the
    // caption's string id and the fourth the width in units.
    static const LIST_COLUMN_DESC kColumns[] = {{0, 0, 0, 5, 1}, {0, 11, 0, 10, 6}, {1, 12, 3966, 8, 2}};
    int calls = 0;
    ASSERT_TRUE(SetupList(list, PairText, kColumns, 3, PairOrder, &calls));

    EXPECT_EQ(GetNColumns(list), 3);
    EXPECT_EQ(GetColumnWidth(list, 1), 70);  // text: 10 units of 7 pixels
    EXPECT_EQ(GetColumnWidth(list, 2), 64);  // numeric: 8 units of 8 pixels
    EXPECT_EQ(Cell(list, 0, 1), "");         // caption id 0
    EXPECT_FALSE(Cell(list, 0, 2).empty());
    // The column's key survives the list-wide user data set after it.
    EXPECT_EQ(GetProperty(list, 0, 1, kListPropData), 11);
    EXPECT_EQ(GetProperty(list, 0, 2, kListPropData), 12);
    EXPECT_EQ(GetStyle(list, -1, 2) & 0x788, 0x508);
    // The indents use the same pixel figures as the width units, 8 for the numeric column and 7
    // for text, with a negative sign for the numeric one.
    EXPECT_EQ(GetProperty(list, -1, 2, kListPropIndent), -8);
    EXPECT_EQ(GetProperty(list, -1, 1, kListPropIndent), 7);
    EXPECT_TRUE(GetStyle(list, -1, 0) & kListStyleOwnFixed);

    // The list keeps the addresses of these pairs as row data, which is why GetRowData can later
    // be compared with &usd.
    Pair usd = {"USD", 90.5}, eur = {"EUR", 99.25};
    EXPECT_EQ(InsLineWithData(list, &usd), 1);
    EXPECT_EQ(InsLineWithData(list, &eur), 1);  // the default order puts EUR first
    EXPECT_EQ(Cell(list, 1, 1), "EUR");
    EXPECT_EQ(Cell(list, 2, 2), "90.5000");
    EXPECT_GT(calls, 0);

    for (int row : {0, -1, 3, 100}) EXPECT_EQ(GetRowData(list, row), nullptr) << row;
    EXPECT_EQ(GetRowData(list, 2), &usd);
    EXPECT_EQ(GetSelectedRowData(list), nullptr);
    EXPECT_FALSE(CheckRequiredItem(form, IDC_TABLES_LIST, false, IDC_TABLES_LABEL));
    SetSelection(list, 2, 1);
    EXPECT_EQ(GetSelectedRowData(list), &usd);
    EXPECT_TRUE(CheckRequiredItem(form, IDC_TABLES_LIST, false, IDC_TABLES_LABEL));
}

TEST(TableRow, ValidFlagAndDefaultStyle) {
    // The theme is set before the default style is read, because the colour is kept from the first
    // read on.
    SimThemesSetCurrentTheme(0);
    TABLE_ITEM item;
    // An unrelated bit is set beside the valid flag to prove that SetValid changes its own bit
    // only. With the valid flag off, exactly 0x40 remains.
    item.flags |= 0x40;
    EXPECT_TRUE(item.IsValid());
    item.SetValid(false);
    EXPECT_FALSE(item.IsValid());
    EXPECT_EQ(item.flags, 0x40);
    // Read once: a later theme change does not recolour rows.
    const ROW_STYLE* first = GetDefaultRowStyle();
    SimThemesSetCurrentTheme(2);
    EXPECT_EQ(GetDefaultRowStyle(), first);
    EXPECT_EQ(first->mask, kRowStyleTextColor);
    // Theme 2 has another text colour, so a style that followed the theme would fail here.
    EXPECT_NE(first->textColor, ycontrols::themes::GetColor(1));
    // Going back to theme 0 allows the comparison with the colour read at first, and also leaves
    // that theme set for the tests that follow.
    SimThemesSetCurrentTheme(0);
    EXPECT_EQ(first->textColor, ycontrols::themes::GetColor(1));
}

TEST(CellValues, TypesNullsAndConversion) {
    EXPECT_EQ(GetOdbcCType(1), -15);
    EXPECT_EQ(GetOdbcCType(2), 8);
    EXPECT_EQ(GetOdbcCType(4), -25);
    EXPECT_EQ(GetOdbcCType(10), -27);
    EXPECT_EQ(GetOdbcCType(6), 1);
    // Type 42 is unknown and gets the same answer as type 6, which shows the fallback.
    EXPECT_EQ(GetOdbcCType(42), 1);
    double big = 1e50;
    int64_t bits;
    // Cell values travel as 64-bit integers. For a double that means its bit pattern, not a number
    // converted to an integer.
    memcpy(&bits, &big, sizeof bits);
    EXPECT_TRUE(IsNullCellValue(bits, 2));
    EXPECT_TRUE(IsNullCellValue(0x7FFFFFFF, 1));
    EXPECT_TRUE(IsNullCellValue(INT64_MIN, 4));
    EXPECT_TRUE(IsNullCellValue(-1, 8));
    // Null depends on the type as well as the number: -1 is null for type 8 but an ordinary value
    // for type 6.
    EXPECT_FALSE(IsNullCellValue(-1, 6));

    int64_t typed = 0;
    // A null date is passed on as it is, not turned into a file time.
    ConvertCellValue(8, -1, "", &typed, nullptr, 0);
    EXPECT_EQ(typed, -1);
    // Dates are written as year, month and day in one decimal number, so 20240301 is 1 March 2024.
    // The result is a FILETIME packed into 64 bits, split into its low and high half on the next
    // line.
    ConvertCellValue(8, 20240301, "", &typed, nullptr, 0);
    FILETIME ft = {static_cast<DWORD>(typed), static_cast<DWORD>(typed >> 32)};
    SYSTEMTIME st = {};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 0);
    // Times use the same decimal form: 93005 is 09:30:05. The check below builds the number again
    // as 9 * 10000 + 30 * 100 + 5.
    ConvertCellValue(7, 93005, "", &typed, nullptr, 0);
    ft = {static_cast<DWORD>(typed), static_cast<DWORD>(typed >> 32)};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wHour * 10000 + st.wMinute * 100 + st.wSecond, 93005);
    // The null double keeps its exact bits, so the receiver can still recognise it.
    ConvertCellValue(2, bits, "", &typed, nullptr, 0);
    EXPECT_EQ(typed, bits);
    // Four bytes leave room for three characters and the terminating zero, so 123456 is cut to
    // 123.
    char text[4] = {};
    ConvertCellValue(9, 0, "123456", &typed, text, sizeof text);
    EXPECT_STREQ(text, "123");
}

// ----- table windows

using TableWindow = TableTest;

TEST_F(TableWindow, CreationAsksForColumnsThenShowsRowsInTheDefaultOrder) {
    auto* table = new TestTable({rowA.get(), rowB.get(), rowC.get()});
    // The dialog runs modally inside Create, so the answer has to be scripted before the call.
    // This one presses OK.
    sim.Script().modalActions.push_back([](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); });
    HWND window = table->Create();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::DoModal), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::CreatePluginWindow), 1);
    EXPECT_STREQ(table->GetView()->GetName(), "Редактирование таблицы");
    // The window shows the table's own title. The view's name, checked above, is the creation
    // title turned into one for editing.
    EXPECT_EQ(Text(window), "Orders");
    // An English title is made one for editing as well.
    auto* english = new TestTable({}, "Create table");
    sim.Script().modalActions.push_back([](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); });
    ASSERT_NE(english->Create(), nullptr);
    EXPECT_STREQ(english->GetView()->GetName(), "Edit table");
    for (int id : {303, 306, 316, 304, 308, 309, 310, 311}) EXPECT_TRUE(sim.CommandStates().at(id)) << id;

    HWND list = table->GetView()->GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetParent(list), window);
    EXPECT_EQ(GetNColumns(list), 4);  // the note column is not shown by default
    EXPECT_EQ(Cell(list, 0, 1), "Name");
    EXPECT_EQ(Cell(list, 0, 3), "Price");
    EXPECT_EQ(GetNRows(list), 4);
    EXPECT_EQ(Cell(list, 1, 1), "alpha");
    EXPECT_EQ(Cell(list, 2, 1), "beta");
    EXPECT_EQ(Cell(list, 3, 3), "-3.00");
    EXPECT_EQ(Cell(list, 2, 0), "2");
    EXPECT_TRUE(table->currentDuringCallback);
    int rows = 0, columns = 0;
    GetListFixedCounts(list, &rows, &columns);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 1);
    // The table itself fixes one row and one column. Since the user froze nothing, there is no
    // last user column and the answer is -1.
    EXPECT_EQ(GetLastUserFixedColumn(list), -1);
    // A column that is not shown gives 0. That cannot be mistaken for a data column, because
    // position 0 belongs to the number column.
    EXPECT_EQ(table->GetView()->GetColumnIndex(kColNote), 0);
    EXPECT_EQ(table->GetView()->GetColumnIndex(kColPrice), 3);

    // Sorting by the numeric column orders by value, not by text.
    LIST_SORT_FIELD byQty = {2, 1};
    ListSetSortFields(list, 1, &byQty);
    EXPECT_EQ(Cell(list, 1, 1), "alpha");
    EXPECT_EQ(Cell(list, 2, 1), "gamma");
    EXPECT_EQ(Cell(list, 3, 1), "beta");
}

TEST_F(TableWindow, CancelledDialogCreatesNothing) {
    auto* table = new TestTable();
    sim.Script().modalActions.push_back([](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(table->Create(), nullptr);
    // After a cancelled dialog the view is gone, but the table object still belongs to the caller,
    // who deletes it.
    EXPECT_EQ(table->GetView(), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::CreatePluginWindow), 0);
    delete table;
}

// Drives one row change after another and compares what the list shows with what each output was
// told. The outputs are started first so that they receive the changes.
TEST_F(TableWindow, RowChangesFollowTheListAndReachTheOutputs) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    HWND list = view->GetList();
    ASSERT_EQ(view->StartDdeOutput(1), 1);
    ASSERT_EQ(view->StartOdbcOutput(1), 1);
    SimDdeOutput* dde = sim.DdeOutputs().at(view->GetDdeOutput()).get();

    TestRow& delta = OwnRow("delta", 1, 2.0);
    EXPECT_EQ(table->UpsertRow(&delta, nullptr), 1);
    EXPECT_EQ(GetDefaultIndex(list, &delta), 3);
    // An insert of a row already shown is an update for the outputs.
    EXPECT_EQ(table->InsertRow(rowA.get(), -1, kRowInsert, nullptr), 1);
    // A row the table no longer shows goes.
    rowC->qty = -1;
    table->UpsertRow(rowC.get(), nullptr);
    EXPECT_EQ(GetDefaultIndex(list, rowC.get()), -1);
    using Change = std::pair<int, int>;
    EXPECT_EQ(dde->rowChanges, (std::vector<Change>{{3, 1}, {2, 3}, {4, 2}}));
    std::vector<int> odbc;
    for (const SimOdbcChange& change : sim.OdbcChanges()) odbc.push_back(change.change);
    // The same three changes in the same order, but ODBC numbers them differently: update is 2 and
    // delete is 3, the reverse of DDE.
    EXPECT_EQ(odbc, (std::vector<int>{1, 2, 3}));

    // An update that a filter hides is a delete of the former line; nothing is sent for a row the list
    // never shows.
    ListFilteringEnable(list, TableRowDataCallback, table);
    LIST_FILTER filter = CreateFilter(0);
    SetFilterField(filter, 2);
    SetFilterEnabled(filter, 1);
    // Lets through only rows whose quantity is below 10.
    LIST_CONDITION smaller = CreateCondition(0, 3, "10", -1);
    FilterSetConditions(filter, &smaller, 1);
    ListSetFiltersEx2(list, 1, &filter);
    FreeFilter(filter);
    dde->rowChanges.clear();
    rowB->qty = 50;
    // The line is read before the update, because afterwards the filter hides the row and it no
    // longer has one.
    const int lineOfB = GetDefaultIndex(list, rowB.get());
    EXPECT_EQ(table->UpsertRow(rowB.get(), nullptr), 1);
    TestRow& hidden = OwnRow("hidden", 99, 0.0);
    // The table accepts the row, and the call returns 1 although the filter keeps it off the list.
    // Quantity 99 never had a line, so the outputs hear nothing.
    EXPECT_EQ(table->UpsertRow(&hidden, nullptr), 1);
    EXPECT_EQ(dde->rowChanges, (std::vector<Change>{{lineOfB, 2}}));

    // A failed DDE notice is shown and stops the output.
    sim.Script().ddeRowError = "DDE server gone";
    // With quantity 3 the row passes the filter again, so a notice is sent and runs into the
    // scripted error.
    rowB->qty = 3;
    table->UpsertRow(rowB.get(), nullptr);
    ASSERT_FALSE(sim.MessageWindow().empty());
    EXPECT_EQ(sim.MessageWindow().back().text, "DDE server gone");
    EXPECT_FALSE(dde->running);
}

TEST_F(TableWindow, RowStylesBecomeLineProperties) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    HWND list = table->GetView()->GetList();
    // Rows added without a style of their own take the text colour of the default row style.
    EXPECT_EQ(GetPropertyWithData(list, rowA.get(), -1, kListPropTextColor),
              static_cast<int64_t>(GetDefaultRowStyle()->textColor));
    // The mask says which members count. Here those are the text colour, the back colour and font
    // 77, while the two zero members are left out of it.
    ROW_STYLE style = {kRowStyleTextColor | kRowStyleBackColor | kRowStyleFont, RGB(1, 2, 3), 0, RGB(4, 5, 6), 0, 77};
    table->UpsertRow(rowA.get(), &style);
    EXPECT_EQ(GetPropertyWithData(list, rowA.get(), -1, kListPropTextColor), RGB(1, 2, 3));
    EXPECT_EQ(GetPropertyWithData(list, rowA.get(), -1, kListPropBackColor), RGB(4, 5, 6));
    EXPECT_EQ(GetPropertyWithData(list, rowA.get(), -1, kListPropFont), 77);
    // The font bit stays in the mask, so a font of 0 means removing the line's font, not leaving
    // it as it was.
    style.font = 0;
    table->UpsertRow(rowA.get(), &style);
    // Without its own font the line shows the column's.
    EXPECT_NE(GetPropertyWithData(list, rowA.get(), 1, kListPropFont), 77);
    table->GetView()->ClearRows();
    // Clearing the rows keeps the caption line, which counts as one.
    EXPECT_EQ(GetNRows(list), 1);
}

TEST_F(TableWindow, NotificationsAndHostMessages) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    HWND window = table->GetHwnd();
    HWND list = table->GetView()->GetList();
    LIST_NOTIFY n = {};
    n.list = list;
    struct Case {
        int column;
        LRESULT numeric;
    };
    // Quantity at 2 and price at 3 are numeric. Name is text, the number column gives 0, and
    // column 4 lies past the last shown one.
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{0, 0}, Case{4, 0}}) {
        n.column = c.column;
        EXPECT_EQ(SendMessageA(window, 3024, kListNotifyIsNumeric, reinterpret_cast<LPARAM>(&n)), c.numeric) << c.column;
    }
    EXPECT_EQ(SendMessageA(window, 3024, kListNotifyIsNumeric, 0), 0);  // no record: not handled

    // Unknown commands go to the host's list.
    sim.Script().listCommandResult = 1;
    SendMessageA(window, WM_COMMAND, 555, 0);
    ASSERT_EQ(sim.CallsTo(host_entry::ListCommand).size(), 1u);
    EXPECT_EQ(sim.CallsTo(host_entry::ListCommand)[0].args, "555");

    // Status queries: nothing changes without lParam or on a host without the entries.
    int32_t status = 123;
    SendMessageA(window, kMsgDdeStatus, 0, 0);
    // The first call has no lParam. This one has, but the host lacks the entry, so the value must
    // come back untouched.
    SendMessageA(window, kMsgOdbcStatus, 0, reinterpret_cast<LPARAM>(&status));
    EXPECT_EQ(status, 123);

    // Reload: the rows are read again and running outputs start again.
    table->GetView()->StartDdeOutput(1);
    // Cleared after the output was started, so the single start counted below belongs to the
    // reload.
    sim.ClearCalls();
    const int reloads = table->reloads;
    SendMessageA(window, kMsgReloadTable, 0, 0);
    EXPECT_EQ(table->reloads, reloads + 1);
    EXPECT_EQ(sim.CountCalls(host_entry::StopDdeOutput), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::StartDdeOutput), 1);
    // Still three rows and the caption line: the reload replaced the rows and did not add them a
    // second time.
    EXPECT_EQ(GetNRows(list), 4);
}

TEST_F(TableWindow, ContextMenusOpenFromTheListNotifications) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    HWND window = table->GetHwnd();
    HWND list = table->GetView()->GetList();
    SetSelection(list, 1, 1);

    // A right click with the mouse on line 3, column 2 selects that line and opens the menu there.
    RECT cell = {};
    ASSERT_TRUE(GetItemRect(list, 3, 2, &cell));
    // Three pixels in from the corner puts the click inside the cell and not on its border.
    SendMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(cell.left + 3, cell.top + 3));
    EXPECT_EQ(GetSelection(list), 3);
    ASSERT_EQ(table->menus.size(), 1u);
    EXPECT_TRUE(table->menus[0].hasMenu);
    EXPECT_EQ(table->menus[0].column, 2);
    EXPECT_EQ(table->menus[0].row, 3);
    ASSERT_EQ(sim.CallsTo(host_entry::ShowContextMenu).size(), 1u);
    EXPECT_EQ(sim.CallsTo(host_entry::ShowContextMenu)[0].args, "1");
    EXPECT_EQ(sim.CountCalls(host_entry::TableRightClick), 1);

    // Inside a multi-line selection the selection stays.
    SetStyle(list, -1, -1, INT_MIN, INT_MIN);
    const int lines[] = {1, 2, 3};
    SimListSelectLines(list, lines, 3);
    LIST_NOTIFY n = {};
    n.list = list;
    n.line = 2;
    n.column = 1;
    SendMessageA(window, 3024, kListNotifyRightClick, reinterpret_cast<LPARAM>(&n));
    EXPECT_EQ(GetSelectedItems(list, nullptr, 0), 3);

    // The context-menu key opens it for the selected cell without the click flag.
    sim.ClearCalls();
    SetSelection(list, 2, 1);
    SendMessageA(list, WM_KEYDOWN, VK_APPS, 0);
    ASSERT_EQ(sim.CallsTo(host_entry::ShowContextMenu).size(), 1u);
    EXPECT_EQ(sim.CallsTo(host_entry::ShowContextMenu)[0].args, "0");
    EXPECT_EQ(table->menus.back().row, 2);

    // The host may take the click itself; WM_CONTEXTMENU without Shift is swallowed.
    sim.ClearCalls();
    sim.Script().hostHandlesRightClick = true;
    SendMessageA(window, 3024, kListNotifyRightClick, reinterpret_cast<LPARAM>(&n));
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::GetContextMenu), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::ShowContextMenu), 0);
}

TEST_F(TableWindow, DraggedColumnKeepsTheOthersInOrderAndRestartsTheOutputsThatRan) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    // Only the DDE output is started, so the test can tell restarting what ran from starting
    // everything.
    view->StartDdeOutput(1);
    sim.ClearCalls();
    ASSERT_TRUE(SimListDragColumn(view->GetList(), 3, 1));
    std::vector<int> ids;
    for (const VISIBLE_COLUMN& c : view->VisibleColumns()) ids.push_back(c.id);
    // Price moves from place 3 to 1, and name and quantity each shift one to the right without
    // changing their order.
    EXPECT_EQ(ids, (std::vector<int>{kColNumber, kColPrice, kColName, kColQty}));
    EXPECT_EQ(Cell(view->GetList(), 0, 1), "Price");
    EXPECT_EQ(sim.CountCalls(host_entry::StartDdeOutput), 0);  // started again through a posted message
    // Handles the posted message. Before this no output has been started again, although the
    // columns have already moved.
    Pump();
    EXPECT_EQ(sim.CountCalls(host_entry::StartDdeOutput), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::StartOdbcOutput), 0);   // the ODBC output did not run
}

TEST_F(TableWindow, ColumnRemovalAsksInTheHostsLanguage) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    HWND list = view->GetList();

    // The answer No has to leave both sides alone: the view's column count and the list's columns
    // are checked separately.
    sim.Script().messageBoxAnswers = {IDNO};
    EXPECT_FALSE(SimListRemoveColumn(list, 2));
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text, "Вы уверены, что хотите удалить столбец \"Quantity\" из таблицы \"Orders\"?");
    EXPECT_EQ(sim.MessageBoxes()[0].caption, "Внимание");
    EXPECT_EQ(sim.MessageBoxes()[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(view->GetColumnCount(), 4);
    EXPECT_EQ(GetNColumns(list), 4);

    // The language is read when the question is asked, so changing it on an open table is enough.
    sim.Script().language = LANG_ENGLISH;
    sim.Script().messageBoxAnswers = {IDYES};
    EXPECT_TRUE(SimListRemoveColumn(list, 2));
    ASSERT_EQ(sim.MessageBoxes().size(), 2u);
    EXPECT_EQ(sim.MessageBoxes()[1].text, "Are you sure you want to remove column \"Quantity\" from table \"Orders\"?");
    EXPECT_EQ(sim.MessageBoxes()[1].caption, "Attention");
    EXPECT_EQ(view->GetColumnCount(), 3);
    EXPECT_EQ(GetNColumns(list), 3);
    // With quantity gone, price moves from place 3 to 2.
    EXPECT_EQ(Cell(list, 0, 2), "Price");

    // A host that does not ask removes at once.
    sim.Script().listOptions[4] = 0;
    EXPECT_TRUE(SimListRemoveColumn(list, 2));
    // The count is still the two questions from before, so this removal went through without
    // asking.
    EXPECT_EQ(sim.MessageBoxes().size(), 2u);
    EXPECT_EQ(view->GetColumnCount(), 2);
}

TEST_F(TableWindow, HostListOptionsAreAppliedOnCreation) {
    // The options are read while the window is created, so they have to be set before CreateTable.
    sim.Script().listOptions = {{2, 1}};
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    HWND list = table->GetView()->GetList();
    // Filtering was switched on with the table's row callback: a filter now hides rows.
    LIST_FILTER filter = CreateFilter(0);
    SetFilterField(filter, 1);
    SetFilterEnabled(filter, 1);
    // Compare type 0 asks for equality here, so beta is the one row left. With the caption line
    // that makes two.
    LIST_CONDITION condition = CreateCondition(0, 0, "beta", -1);
    FilterSetConditions(filter, &condition, 1);
    ListSetFiltersEx2(list, 1, &filter);
    FreeFilter(filter);
    EXPECT_EQ(GetNRows(list), 2);
    // Message 4063 switches filtering off again.
    SendMessageA(table->GetHwnd(), kMsgListFiltering, 0, 0);
    // A zero wParam turns filtering off. The three rows are back, although the filter itself was
    // not removed.
    EXPECT_EQ(GetNRows(list), 4);
}

TEST_F(TableWindow, DestroyingTheWindowStopsAndReleasesTheOutputs) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    table->GetView()->StartDdeOutput(1);
    ASSERT_EQ(sim.DdeOutputs().size(), 1u);
    // Destroying the window is enough to clean up: the running DDE output disappears from the
    // host, and the ODBC statements and connection are each released once.
    DestroyWindow(table->GetHwnd());
    EXPECT_TRUE(sim.DdeOutputs().empty());
    EXPECT_EQ(sim.CountCalls(host_entry::ReleaseOdbcStatements), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::ReleaseOdbcConnection), 1);
}

TEST_F(TableWindow, UserFrozenColumnsAreFrozenAgainAfterARecreate) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    // Fixes the number column and two more. The first belongs to the table, so the user's columns
    // are 1 and 2.
    SetFixed(view->GetList(), 1, 3);
    EXPECT_TRUE(IsUserFixedColumn(view->GetList(), 2));
    // Column 0 is fixed, but by the table and not by the user, so the answer is no. Columns 3 and
    // -1 lie outside the frozen range.
    EXPECT_FALSE(IsUserFixedColumn(view->GetList(), 0));
    EXPECT_FALSE(IsUserFixedColumn(view->GetList(), 3));
    EXPECT_FALSE(IsUserFixedColumn(view->GetList(), -1));
    EXPECT_EQ(GetLastUserFixedColumn(view->GetList()), 2);
    ASSERT_EQ(view->Recreate(), 1);
    int rows = 0, columns = 0;
    GetFixed(view->GetList(), &rows, &columns);
    // The total of 3 is the table's own fixed column plus the two of the user, put back after the
    // rebuild.
    EXPECT_EQ(columns, 3);
    GetListFixedCounts(view->GetList(), &rows, &columns);
    // The table's own count stays at 1. If the user's columns were added to it, they would no
    // longer be recognised as the user's.
    EXPECT_EQ(columns, 1);
}

}  // namespace
