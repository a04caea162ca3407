// Two-list selection dialogs: moving items, counters and buttons; the column chooser and the
// rebuild of a host list control with the chosen columns.
#include "dialog_probe.h"
#include "framework/host/resources.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/select_dialogs.h"
#include "tables_fixture.h"

namespace {

using dialog_probe::NotifyClick;

// Reads a list box back in display order, so expectations check positions as well as contents.
// LB_GETTEXT takes no buffer size, so every text must fit 256 bytes with its terminator.
std::vector<std::string> Items(HWND dialog, int id) {
    std::vector<std::string> texts;
    HWND list = GetDlgItem(dialog, id);
    for (int i = 0; i < static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

// Replaces the whole selection: index -1 with FALSE deselects everything first. LB_SETSEL works
// only on multiple-selection lists and sends no notification to the parent, so LBN_SELCHANGE is
// sent by hand; without it the dialog would not learn of the change and the button checks would
// see stale states.
void Select(HWND dialog, int id, std::initializer_list<int> items) {
    HWND list = GetDlgItem(dialog, id);
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (int item : items) SendMessageA(list, LB_SETSEL, TRUE, item);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

using dialog_probe::Enabled;

std::string Caption(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

using SelectDialogs = TableTest;

// Each dialog run uses up one scripted action, so an action is queued before the call that opens
// its dialog. The second run starts from the values the cancelled one left alone.
TEST_F(SelectDialogs, ColumnChooserCopiesColumnsIntoTheSelectedListAndSavesTheirValuesOnOk) {
    // The second field is the value saved for a column, the third its title string, the fourth its
    // width in character units.
    std::vector<LIST_COLUMN_DESC> columns = {{0, 10, IDS_ERROR_CAPTION, 8, 6},
                                             {0, 20, IDS_FIRMS_FILTER, 10, 2},
                                             {0, 30, IDS_EDIT_TABLE, 12, 1}};
    const std::string e = "Ошибка", f = "Фильтр по фирмам", a = "Редактировать таблицу";
    using Texts = std::vector<std::string>;
    std::vector<int> values = {30, 99, 10};  // 99 has no column

    // Cancel keeps the caller's values.
    sim.Script().modalActions.push_back([&](HWND dialog) {
        // Removes the column with value 30 inside the dialog only; the caller's vector must still
        // hold it after Cancel.
        Select(dialog, kIdSelectedList, {0});
        NotifyClick(dialog, kIdRemoveButton);
        NotifyClick(dialog, IDCANCEL);
    });
    EXPECT_FALSE(RunSelectColumnsDlg(nullptr, "Columns", &columns, &values));
    EXPECT_EQ(values, (std::vector<int>{30, 99, 10}));

    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Columns");
        EXPECT_EQ(Items(dialog, kIdAvailableList), (Texts{e, f, a}));
        // Values 30, 99, 10 give a, e: the order of the values is kept and the unknown 99 is
        // skipped.
        EXPECT_EQ(Items(dialog, kIdSelectedList), (Texts{a, e}));
        EXPECT_EQ(Caption(dialog, kIdAvailableCaption), "Доступно (3)");
        EXPECT_EQ(Caption(dialog, kIdSelectedCaption), "Выбрано (2)");
        EXPECT_FALSE(Enabled(dialog, kIdAddButton));
        EXPECT_FALSE(Enabled(dialog, kIdUpButton));
        EXPECT_FALSE(Enabled(dialog, kIdDownButton));
        // The calls are cleared just before this dialog opens, so the two icon loads belong to
        // this run alone.
        EXPECT_EQ(sim.CallsTo(host_entry::LoadHostIcon).size(), 2u);

        // Add appends, from the last chosen to the first; the available list keeps every column.
        Select(dialog, kIdAvailableList, {0, 1});
        EXPECT_TRUE(Enabled(dialog, kIdAddButton));
        NotifyClick(dialog, kIdAddButton);
        // Items 0 and 1 are e and f; taken from the last, f is appended before e. The second e
        // shows that duplicates are allowed.
        EXPECT_EQ(Items(dialog, kIdSelectedList), (Texts{a, e, f, e}));
        EXPECT_EQ(Items(dialog, kIdAvailableList).size(), 3u);
        EXPECT_EQ(Caption(dialog, kIdSelectedCaption), "Выбрано (4)");

        // A double click with two selected moves nothing; Remove takes the selected ones.
        Select(dialog, kIdSelectedList, {0, 3});
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kIdSelectedList, LBN_DBLCLK), 0);
        EXPECT_EQ(Items(dialog, kIdSelectedList).size(), 4u);
        // With the first and the last item among the selected, neither direction moves anything.
        EXPECT_FALSE(Enabled(dialog, kIdUpButton));
        EXPECT_FALSE(Enabled(dialog, kIdDownButton));
        NotifyClick(dialog, kIdUpButton);
        NotifyClick(dialog, kIdDownButton);
        EXPECT_EQ(Items(dialog, kIdSelectedList), (Texts{a, e, f, e}));
        NotifyClick(dialog, kIdRemoveButton);
        // Taking items 0 and 3 out of a, e, f, e leaves e, f; of the duplicates only the selected
        // copy goes.
        EXPECT_EQ(Items(dialog, kIdSelectedList), (Texts{e, f}));
        Select(dialog, kIdSelectedList, {1});
        // f is the last of two items, so it can only go up.
        EXPECT_TRUE(Enabled(dialog, kIdUpButton));
        EXPECT_FALSE(Enabled(dialog, kIdDownButton));
        NotifyClick(dialog, kIdUpButton);
        EXPECT_EQ(Items(dialog, kIdSelectedList), (Texts{f, e}));

        // Add all puts the whole set ahead in its order; so does Add with every item selected.
        NotifyClick(dialog, kIdAddAllButton);
        // e, f, a goes in front of the f, e already there, whereas a partial Add appends.
        EXPECT_EQ(Items(dialog, kIdSelectedList), (Texts{e, f, a, f, e}));
        NotifyClick(dialog, kIdClearButton);
        EXPECT_TRUE(Items(dialog, kIdSelectedList).empty());
        EXPECT_EQ(Items(dialog, kIdAvailableList).size(), 3u);
        EXPECT_EQ(Caption(dialog, kIdSelectedCaption), "Выбрано (0)");

        NotifyClick(dialog, IDOK);  // nothing chosen: refused
        EXPECT_TRUE(IsWindow(dialog));
        // The message quotes the live caption, counter included. The dialog stays open, so the
        // same action can go on to fill the list.
        EXPECT_EQ(sim.MessageBoxes().back().text, "Не задано значение поля \"Выбрано (0)\".");

        Select(dialog, kIdAvailableList, {0, 1, 2});
        NotifyClick(dialog, kIdAddButton);
        // With all three selected the order is e, f, a; the partial route, last to first, would
        // have given a, f, e.
        EXPECT_EQ(Items(dialog, kIdSelectedList), (Texts{e, f, a}));
        NotifyClick(dialog, IDOK);
    });
    sim.ClearCalls();
    EXPECT_TRUE(RunSelectColumnsDlg(nullptr, "Columns", &columns, &values));
    EXPECT_EQ(values, (std::vector<int>{10, 20, 30}));
    // The result points into the caller's vector, so it is valid only while that vector is not
    // reallocated.
    EXPECT_EQ(FindColumnDesc(20, columns), &columns[1]);
    EXPECT_EQ(FindColumnDesc(99, columns), nullptr);
}

// A picker that moves texts between two sorted lists (template without ordering buttons).
class TextPicker : public CSelectFromListDlg {
public:
    TextPicker() : CSelectFromListDlg("", IDD_SELECT_FROM_LIST) {}
    // The texts go in unsorted on purpose: the test later finds "a" at index 0. UpdateButtons
    // comes last so that the button states reflect the filled lists.
    void LoadControls() override {
        for (const char* text : {"b", "a", "c"}) ListAddItem(kIdAvailableList, text, 0);
        CSelectFromListDlg::LoadControls();
        UpdateButtons();
    }
    void MoveToSelected(HWND source, int index, bool partial) override { Move(source, index, partial, kIdSelectedList); }
    void MoveToAvailable(HWND source, int index, bool partial) override { Move(source, index, partial, kIdAvailableList); }
    void ClearList(int listId) override {
        clears.push_back(listId);
        CSelectFromListDlg::ClearList(listId);
    }
    // The text is copied before the source item is deleted. When partial is false the item stays
    // in place, because the whole source list is emptied afterwards through ClearList. The small
    // buffer suffices for the one-letter texts used here.
    void Move(HWND source, int index, bool partial, int target) {
        char text[16] = {};
        SendMessageA(source, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
        ListAddItem(target, text, 0);
        if (partial) SendMessageA(source, LB_DELETESTRING, index, 0);
        partials.push_back(partial);
    }
    std::vector<int> clears;
    std::vector<bool> partials;
};

// The recorded flags and clears tell the two routes apart: one of three items is a partial move,
// both of the remaining two are a whole-list move.
TEST_F(SelectDialogs, MovingEverySelectedItemIsAMoveOfTheWholeList) {
    TextPicker picker;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Выбор из списка");  // an empty title keeps the template's caption
        EXPECT_FALSE(GetDlgItem(dialog, kIdUpButton));
        EXPECT_TRUE(Enabled(dialog, kIdAddAllButton));  // enabled although the template disables it
        Select(dialog, kIdAvailableList, {0});
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kIdAvailableList, LBN_DBLCLK), 0);
        EXPECT_EQ(Items(dialog, kIdSelectedList), (std::vector<std::string>{"a"}));
        EXPECT_EQ(picker.partials, (std::vector<bool>{true}));
        Select(dialog, kIdAvailableList, {0, 1});
        NotifyClick(dialog, kIdAddButton);
        EXPECT_EQ(picker.partials.back(), false);
        // A single entry: the earlier partial move of "a" did not clear the list.
        EXPECT_EQ(picker.clears, (std::vector<int>{kIdAvailableList}));
        EXPECT_TRUE(Items(dialog, kIdAvailableList).empty());
        EXPECT_EQ(Caption(dialog, kIdAvailableCaption), "Доступно (0)");
        EXPECT_EQ(Caption(dialog, kIdSelectedCaption), "Выбрано (3)");
        EXPECT_FALSE(Enabled(dialog, kIdAddAllButton));
        const size_t moves = picker.partials.size();
        NotifyClick(dialog, kIdAddAllButton);  // nothing to move
        EXPECT_EQ(picker.partials.size(), moves);
        EXPECT_EQ(Caption(dialog, kIdSelectedCaption), "Выбрано (3)");
        NotifyClick(dialog, IDOK);
    });
    EXPECT_EQ(picker.DoModal(nullptr), IDOK);
}

// TRUE for WM_INITDIALOG accepts the default focus; FALSE for the rest leaves each message to the
// dialog manager.
INT_PTR CALLBACK FormProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

int NoText(void*, int, void*, int, char*, int, void*) { return 1; }
int NoOrder(void*, void*, void*, LPARAM, LPARAM) { return 0; }

// An accepted edit destroys the control and creates another under the same id, so a handle taken
// earlier must be looked up again.
TEST_F(SelectDialogs, ColumnEditRebuildsTheListControlWithTheChosenColumnsInWholeUnits) {
    HWND form = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TABLES_LIST_FORM), nullptr, FormProc, 0);
    ASSERT_NE(form, nullptr);
    HWND list = GetDlgItem(form, IDC_TABLES_LIST);
    const std::vector<LIST_COLUMN_DESC> columns = {
        {0, 0, 0, 5, 1}, {0, 11, IDS_ERROR_CAPTION, 10, 6}, {0, 12, IDS_FIRMS_FILTER, 8, 2}, {0, 13, IDS_EDIT_TABLE, 6, 6}};
    // Only the first three columns are set up, leaving 13 to be added later. At this point 10 text
    // units make 70 pixels and 8 number units make 64.
    ASSERT_TRUE(SetupList(list, NoText, columns.data(), 3, NoOrder, nullptr));
    // The neighbour in the Z-order, which is also the tab order, is kept to check that the rebuilt
    // control takes the same place.
    HWND before = GetWindow(list, GW_HWNDPREV);

    sim.Script().modalActions.push_back([](HWND dialog) { NotifyClick(dialog, IDCANCEL); });
    EXPECT_FALSE(EditDlgListColumns(list, "Columns", columns, 0, NoText, NoOrder));
    EXPECT_EQ(GetDlgItem(form, IDC_TABLES_LIST), list);

    // Character units grow: the kept widths are rounded down to whole new units.
    HOST_APPEARANCE look = module->GetHostAppearance();
    look.textCharWidth = 8;
    look.numberCharWidth = 10;
    module->SetHostAppearance(&look);
    std::vector<std::string> shown;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        shown = Items(dialog, kIdSelectedList);
        // The fixed column is not offered, so index 2 is the column with value 13.
        Select(dialog, kIdAvailableList, {2});
        NotifyClick(dialog, kIdAddButton);
        NotifyClick(dialog, IDOK);
    });
    EXPECT_TRUE(EditDlgListColumns(list, "Columns", columns, 0, NoText, NoOrder));
    EXPECT_EQ(shown.size(), 2u);
    HWND rebuilt = GetDlgItem(form, IDC_TABLES_LIST);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, list);
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetWindow(rebuilt, GW_HWNDPREV), before);
    EXPECT_TRUE(GetWindowLongPtrA(rebuilt, GWL_STYLE) & WS_HSCROLL);
    ASSERT_EQ(GetNColumns(rebuilt), 4);
    EXPECT_EQ(GetProperty(rebuilt, 0, 0, kListPropData), 0);
    EXPECT_EQ(GetProperty(rebuilt, 0, 3, kListPropData), 13);
    EXPECT_EQ(GetColumnWidth(rebuilt, 0), 50);      // the fixed column as described: 5 units of 10
    // 70 / 8 gives 8 whole units, so 64 pixels; the remaining 6 are dropped. Likewise 64 / 10
    // gives 6 units, 60 pixels.
    EXPECT_EQ(GetColumnWidth(rebuilt, 1), 8 * 8);   // 70 pixels were 8 whole units of 8
    EXPECT_EQ(GetColumnWidth(rebuilt, 2), 6 * 10);  // 64 pixels were 6 whole units of 10
    EXPECT_EQ(GetColumnWidth(rebuilt, 3), 6 * 8);   // new: as described
    DestroyWindow(form);
}

}  // namespace
