// Dialog controls read and written on real windows, the number edit typed into character by
// character, the path edit, list item hints and the menu and dialog-item utilities.
#include <string>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "ui_fixture.h"
#include "ui_resources.h"

namespace {

// The form template as a plain modeless dialog of the test, without the module's dialog bases.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Gives each test a form of its own, made after the base set-up and destroyed before the base
// tear-down. The form is modeless, so the tests send messages straight to its items and need no
// modal loop.
class Controls : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        form = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UI_FORM), nullptr, PlainProc, 0);
        // A fatal failure here keeps the test body from running; TearDown still runs, with form
        // null.
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        DestroyWindow(form);
        UiTest::TearDown();
    }
    // Asks Windows at each call, which makes it the reference for DialogItem, which keeps what it
    // has found.
    HWND Item(int id) const { return GetDlgItem(form, id); }
    HWND form = nullptr;
};

TEST_F(Controls, NumbersAreReadAndWrittenWithTheRegionalSeparators) {
    // The texts here have a space between groups and a comma before the decimals, so the test
    // depends on regional settings with these separators.
    SetDlgItemTextA(form, IDC_UI_EDIT, "1 234,5");
    EXPECT_DOUBLE_EQ(GetDlgItemDouble(form, IDC_UI_EDIT), 1234.5);
    SetDlgItemTextA(form, IDC_UI_EDIT, "");
    EXPECT_DOUBLE_EQ(GetDlgItemDouble(form, IDC_UI_EDIT), 0.0);
    // Reading ends at the first character that cannot belong to the number and keeps what came
    // before it.
    SetDlgItemTextA(form, IDC_UI_EDIT, "12abc");
    EXPECT_DOUBLE_EQ(GetDlgItemDouble(form, IDC_UI_EDIT), 12.0);

    // The last two arguments are the number of decimals and whether groups are separated: .891
    // with two decimals is shown as ,89.
    SetDlgItemNumber(form, IDC_UI_EDIT, -1234567.891, 2, true);
    EXPECT_EQ(GetDlgItemString(form, IDC_UI_EDIT), "-1 234 567,89");
    SetDlgItemNumber(form, IDC_UI_EDIT, -1234567.891, 2, false);
    EXPECT_EQ(GetDlgItemString(form, IDC_UI_EDIT), "-1234567,89");
    // Exactly six digits behind a minus sign: grouping that counted the sign as a digit would give
    // "- 123 456".
    SetDlgItemNumber(form, IDC_UI_EDIT, -123456.0, 0, true);
    EXPECT_EQ(GetDlgItemString(form, IDC_UI_EDIT), "-123 456");
    EXPECT_EQ(GetWindowString(nullptr), "");
}

TEST_F(Controls, ComboSelectionByTextAndData) {
    HWND list = Item(IDC_UI_COMBO);
    // A null text is refused and adds nothing, so the next item still gets index 0.
    EXPECT_EQ(ComboAddItem(list, nullptr, 5), -1);
    EXPECT_EQ(ComboAddItem(list, "a", 0), 0);
    EXPECT_EQ(ComboAddItem(list, "b", 7), 1);
    EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 0, 0), 0);  // data 0 leaves the item data unset
    // The second argument is where the search starts: a negative one means the beginning, and 2
    // lies past both items, so 7 is no longer found.
    EXPECT_EQ(ComboFindItemData(list, -5, 7), 1);
    EXPECT_EQ(ComboFindItemData(list, 2, 7), -1);
    EXPECT_EQ(ComboFindItemData(nullptr, 0, 7), -1);

    ComboSelectString(list, "b", false);
    LPARAM data = 0;
    EXPECT_TRUE(ComboGetSelectedData(list, &data));
    EXPECT_EQ(data, 7);
    // With the flag set, a text that no item has clears the earlier choice of "b", and there is no
    // data left to report.
    ComboSelectString(list, "missing", true);
    EXPECT_FALSE(ComboGetSelectedData(list, &data));
    // A drop-down list also has the drop-down bit: the text is offered to it, and it takes none.
    ComboSelectString(list, "missing", false);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), -1);

    // CBS_SIMPLE is 1, CBS_DROPDOWN 2 and CBS_DROPDOWNLIST 3, so a test of the drop-down bit holds
    // for the list above as well. Here the bit comes with an edit field, which does take the
    // unlisted text.
    HWND editable = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 100, form, nullptr, nullptr, nullptr);
    ComboAddItem(editable, "x", 0);
    ComboSelectString(editable, "typed", false);
    EXPECT_EQ(GetWindowString(editable), "typed");
    // A simple combo box lacks the drop-down bit; an unlisted text then selects the first item,
    // "x" at index 0.
    HWND simple = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_SIMPLE, 0, 0, 100, 100, form, nullptr, nullptr, nullptr);
    ComboAddItem(simple, "x", 0);
    ComboAddItem(simple, "y", 0);
    ComboSelectString(simple, "typed", false);
    EXPECT_EQ(SendMessageA(simple, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(Controls, DropWidthNeverExceedsTwoThirdsOfTheScreen) {
    HWND combo = Item(IDC_UI_COMBO);
    // Six hundred wide letters need far more room than the screen limit, so the fitted width has
    // to be cut to exactly that limit.
    ComboAddItem(combo, std::string(600, 'W').c_str(), 0);
    FitComboDropWidth(combo, nullptr);
    const int limit = GetSystemMetrics(SM_CXFULLSCREEN) * 2 / 3;
    EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDWIDTH, 0, 0), limit);
    // The text width gains a scroll bar, an edge on both sides and 2 pixels: with a 17 pixel
    // scroll bar and 2 pixel edges, 10 becomes 10 + 17 + 4 + 2 = 33.
    EXPECT_EQ(FitDropWidth(10), 10 + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE) + 2);
}

TEST_F(Controls, RequiredItemsByKindOfControl) {
    SetDlgItemTextA(form, IDC_UI_LABEL, "Client");
    // The flag in the middle asks for a message. With false the answer comes silently, which the
    // empty list of message boxes confirms further down.
    EXPECT_FALSE(CheckRequiredItem(form, IDC_UI_EDIT, false, IDC_UI_LABEL));
    SetDlgItemTextA(form, IDC_UI_EDIT, "x");
    EXPECT_TRUE(CheckRequiredItem(form, IDC_UI_EDIT, false, IDC_UI_LABEL));
    EXPECT_FALSE(CheckRequiredItem(form, IDC_UI_LIST, false, IDC_UI_LABEL));
    // For a list box one item is enough; the test selects none.
    ListAddItem(Item(IDC_UI_LIST), "one", 0);
    EXPECT_TRUE(CheckRequiredItem(form, IDC_UI_LIST, false, IDC_UI_LABEL));
    EXPECT_FALSE(CheckRequiredItem(form, IDC_UI_CHECK, false, IDC_UI_LABEL));  // a button never holds a value
    EXPECT_TRUE(sim.MessageBoxes().empty());

    // For a combo box an item in the list is no value yet: nothing is selected, so the check
    // fails. The message takes the field's name from the label's text.
    ComboAddItem(Item(IDC_UI_COMBO), "a", 0);
    EXPECT_FALSE(CheckRequiredItem(form, IDC_UI_COMBO, true, IDC_UI_LABEL));
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text, "Не задано значение поля \"Client\".");
    // The refused field gets the focus, so the user can fill it in at once.
    EXPECT_EQ(GetFocus(), Item(IDC_UI_COMBO));
}

TEST_F(Controls, ListSelectionsAndTheirMoves) {
    HWND list = Item(IDC_UI_LIST);
    // Each item's data is its own letter, so the order can be read from the data and compared with
    // the texts separately.
    for (const char* text : {"a", "b", "c", "d", "e"}) ListAddItem(list, text, text[0]);
    // Spells the list by item data with a star behind each selected item: "ac*d*be" has c and d
    // selected at indexes 1 and 2.
    auto order = [&] {
        std::string s;
        for (int i = 0; i < 5; ++i) {
            s += static_cast<char>(SendMessageA(list, LB_GETITEMDATA, i, 0));
            if (SendMessageA(list, LB_GETSEL, i, 0) > 0) s += '*';
        }
        return s;
    };
    // LB_SETSEL works only on a list box with multiple selection; indexes 2 and 3 are c and d.
    SendMessageA(list, LB_SETSEL, TRUE, 2);
    SendMessageA(list, LB_SETSEL, TRUE, 3);
    // The selected neighbours move as one block: c and d keep their order, and b, which stood
    // above them, ends up below both.
    MoveListBoxSelectionUp(form, IDC_UI_LIST);
    EXPECT_EQ(order(), "ac*d*be");
    MoveListBoxSelectionUp(form, IDC_UI_LIST);
    EXPECT_EQ(order(), "c*d*abe");
    MoveListBoxSelectionUp(form, IDC_UI_LIST);  // the first item is selected: nothing moves
    EXPECT_EQ(order(), "c*d*abe");
    MoveListBoxSelectionDown(form, IDC_UI_LIST);
    EXPECT_EQ(order(), "ac*d*be");
    std::vector<int> selected;
    EXPECT_EQ(ListGetSelectedIndexes(list, &selected), 2);
    EXPECT_EQ(selected, (std::vector<int>{1, 2}));
    char text[8] = {};
    SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "c");  // texts travel with their data
}

// A disabled item never keeps the focus; on a form the user sees, the focus moves on to the next item
// of the tab order rather than to nowhere.
TEST_F(Controls, DisablingTheFocusedItem) {
    const HWND edit = Item(IDC_UI_EDIT);
    const HWND next = GetNextDlgTabItem(form, edit, FALSE);
    // The test needs a second item that can take the focus; without one GetNextDlgTabItem gives
    // back the edit itself.
    ASSERT_NE(next, edit);
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "form shown" : "form hidden");
        ShowWindow(form, shown ? SW_SHOW : SW_HIDE);
        // Set after ShowWindow, because showing or hiding the form can move the focus by itself.
        SetFocus(edit);
        EnableDlgItem(form, IDC_UI_EDIT, false);
        EXPECT_FALSE(IsItemEnabled(form, IDC_UI_EDIT));
        EXPECT_NE(GetFocus(), edit);
        // On the hidden form only the loss of the focus is required, not the place it goes to.
        if (shown) {
            EXPECT_EQ(GetFocus(), next);
        }
        // The edit must be enabled again for the second round, or it could not take the focus
        // there.
        EnableDlgItem(form, IDC_UI_EDIT, true);
        EXPECT_TRUE(IsItemEnabled(form, IDC_UI_EDIT));
    }
}

TEST_F(Controls, DialogItemChores) {
    // The two ids are treated differently: the edit becomes read-only, while the label that goes
    // with it is disabled.
    SetItemReadOnly(true, form, IDC_UI_EDIT, IDC_UI_LABEL);
    EXPECT_TRUE(IsItemReadOnly(form, IDC_UI_EDIT));
    EXPECT_FALSE(IsItemEnabled(form, IDC_UI_LABEL));
    SetItemReadOnly(false, form, IDC_UI_EDIT, IDC_UI_LABEL);
    EXPECT_TRUE(IsItemEnabled(form, IDC_UI_LABEL));
    EXPECT_EQ(ShowItem(form, 9999, true), 0);

    // Putting in the procedure that is already there must change nothing: a procedure remembered
    // as its own predecessor would forward messages to itself without end.
    const WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Item(IDC_UI_EDIT), GWLP_WNDPROC));
    EXPECT_EQ(ReplaceWindowProc(Item(IDC_UI_EDIT), current), current);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Item(IDC_UI_EDIT), GWLP_WNDPROC)), current);
}

// Items are kept once found: a destroyed, replaced or renumbered item, or another dialog of the same
// template, must never be answered with a handle kept from before.
TEST_F(Controls, ItemsKeptOnceFoundFollowTheDialog) {
    HWND edit = Item(IDC_UI_EDIT);
    EXPECT_EQ(DialogItem(form, IDC_UI_EDIT), edit);
    EXPECT_EQ(DialogItem(form, 9999), nullptr);
    EXPECT_EQ(DialogItem(nullptr, IDC_UI_EDIT), nullptr);

    // The lookup above has already kept this handle, so the null below shows that a kept handle is
    // tested before it is given out.
    DestroyWindow(edit);
    EXPECT_EQ(DialogItem(form, IDC_UI_EDIT), nullptr);
    // The new window takes over the old id; the null answered a moment ago must not be kept
    // either.
    HWND replacement = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 12, form,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_UI_EDIT)),
                                       GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(DialogItem(form, IDC_UI_EDIT), replacement);

    HWND check = Item(IDC_UI_CHECK);
    EXPECT_EQ(DialogItem(form, IDC_UI_CHECK), check);
    // The window stays alive and only its id changes, so testing that a kept handle is still a
    // window is not enough: its id must match too.
    SetWindowLongPtrA(check, GWLP_ID, 9998);
    EXPECT_EQ(DialogItem(form, IDC_UI_CHECK), nullptr);
    EXPECT_EQ(DialogItem(form, 9998), check);
    // The old id is put back because the calls below look up the check box by it.
    SetWindowLongPtrA(check, GWLP_ID, IDC_UI_CHECK);

    // The calls over kept items act on the item of this dialog.
    HWND other = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UI_FORM), nullptr, PlainProc, 0);
    ASSERT_NE(other, nullptr);
    SetDialogItemCheck(other, IDC_UI_CHECK, BST_CHECKED);
    EXPECT_EQ(DialogItemCheck(other, IDC_UI_CHECK), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(DialogItemCheck(form, IDC_UI_CHECK), static_cast<UINT>(BST_UNCHECKED));
    SetDialogItemText(other, IDC_UI_LABEL, "Firm");
    EXPECT_EQ(GetDlgItemString(other, IDC_UI_LABEL), "Firm");
    EXPECT_EQ(GetDlgItemString(form, IDC_UI_LABEL), "Client");
    // The range is the check box alone and the id to tick lies outside it, so this call only
    // clears. The next one names the check box itself and ticks it.
    CheckDialogRadio(other, IDC_UI_CHECK, IDC_UI_CHECK, IDC_UI_EDIT);
    EXPECT_EQ(DialogItemCheck(other, IDC_UI_CHECK), static_cast<UINT>(BST_UNCHECKED));
    CheckDialogRadio(other, IDC_UI_CHECK, IDC_UI_CHECK, IDC_UI_CHECK);
    EXPECT_EQ(DialogItemCheck(other, IDC_UI_CHECK), static_cast<UINT>(BST_CHECKED));
    DestroyWindow(other);
    // The handle of the dialog is stale by now, and its items must be gone with it.
    EXPECT_EQ(DialogItem(other, IDC_UI_CHECK), nullptr);
}

// Giving a dialog a font walks its children and hands each to DialogItem: the item then answered is the
// one GetDlgItem finds, also where two children share an id, and a child's own child is not taken.
TEST_F(Controls, ItemsMetGivingTheFontAreTheOnesGetDlgItemFinds) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    auto child = [&](HWND parent, int id) {
        return CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    HWND second = child(form, IDC_UI_EDIT);
    ASSERT_NE(second, nullptr);
    // Raised above its siblings, so that GetDlgItem, which goes through them from the top, meets
    // it before the form's own edit of the same id.
    SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A grandchild of the form: GetDlgItem looks at direct children only, so 7190 must be answered
    // with null.
    HWND nested = child(Item(IDC_UI_LIST), 7190);
    ASSERT_NE(nested, nullptr);
    CVemoPluginModule::SetFontAll(form, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    for (int id : {IDC_UI_LABEL, IDC_UI_EDIT, IDC_UI_COMBO, IDC_UI_LIST, IDC_UI_CHECK, 7190}) {
        EXPECT_EQ(DialogItem(form, id), GetDlgItem(form, id)) << id;
    }
    EXPECT_EQ(DialogItem(form, 7190), nullptr);
}

TEST_F(Controls, MenuItemsFollowTheHostsDisabledItemOption) {
    // The module's command 10 stands for 50010 in the host's menus, and the item added below must
    // carry the mapped id.
    module->AddMenuMapEntry(50010, 10);
    for (bool hide : {true, false}) {
        settings.HideDisabledMenus(hide);
        HMENU menu = CreatePopupMenu();
        EXPECT_NE(AppendMenuItem(menu, 10, false, "first", true, true, MF_STRING), 0);
        EXPECT_EQ(GetMenuItemCount(menu), 1);  // no separator before the first item
        EXPECT_EQ(GetMenuItemID(menu, 0), 50010u);
        // A hidden item takes its separator with it, so the count stays 1. Otherwise both are
        // added: the separator at position 1 and the greyed item at 2, three in all.
        const BOOL added = AppendMenuItem(menu, 10, false, "greyed", false, true, MF_STRING);
        if (hide) {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(GetMenuItemCount(menu), 1);
        } else {
            EXPECT_NE(added, 0);
            EXPECT_EQ(GetMenuItemCount(menu), 3);
            EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_GRAYED);
        }
        DestroyMenu(menu);
    }
}

// ----- number edit --------------------------------------------------------------------------------

class NumberEdit : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        edit = Item(IDC_UI_NUMBER);
        // Subclassed before the first key arrives, so grouping is at work from the first digit.
        SubclassNumberEdit(edit);
        SetFocus(edit);
    }
    void Type(const char* keys) {
        // Each byte goes to the edit as a WM_CHAR, with no key translation in between. The
        // unsigned cast keeps a byte above 127 from being sign-extended into another character
        // code.
        for (const char* key = keys; *key; ++key) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*key), 1);
    }
    // Reads what the user sees by calling the procedure from before the subclassing, kept in the
    // window's user data. An ordinary WM_GETTEXT goes through the subclass and gives the number
    // without its groups.
    std::string Shown() const {
        char text[256] = {};
        CallWindowProcA(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWLP_USERDATA)), edit, WM_GETTEXT, sizeof text,
                        reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Takes the end of the selection, which is the caret's position while nothing is selected.
    int Caret() const {
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return static_cast<int>(end);
    }
    HWND edit = nullptr;
};

TEST_F(NumberEdit, ShowsGroupsWhileTypingAndHandsOutThePlainNumber) {
    Type("1234567");
    EXPECT_EQ(Shown(), "1 234 567");
    EXPECT_EQ(Text(edit), "1234567");
    // Seven digits and two separators: the caret counts the shown characters, not the digits.
    EXPECT_EQ(Caret(), 9);
    Type(",5");
    EXPECT_EQ(Shown(), "1 234 567,5");
    // The comma on the screen is handed out as a point.
    EXPECT_EQ(Text(edit), "1234567.5");
}

TEST_F(NumberEdit, TypedCharactersByCase) {
    struct Case {
        const char* start;
        const char* typed;
        const char* shown;
    };
    // Typed characters land behind the starting text. A lone 0 gives way to a digit, so "0" and
    // "5" make "5", but it stays in front of a decimal separator, and a typed point is shown as a
    // comma.
    const Case cases[] = {
        {"0", "5", "5"},
        {"0", ".5", "0,5"},
        {"1,5", ",", "1,5"},   // a second decimal separator is refused
        {"", ",", ""},         // so is one at the very start
        {"12", "a-", "12-"},  // letters are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.typed);
        SetWindowTextA(edit, c.start);
        Type(c.typed);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(NumberEdit, BackspaceAfterAGroupSeparatorTakesTheDigitBeforeIt) {
    SetWindowTextA(edit, "1234567");
    ASSERT_EQ(Shown(), "1 234 567");
    SendMessageA(edit, EM_SETSEL, 6, 6);  // just after the second separator
    // Taking only the separator would change nothing, since grouping would put it back. The 4 goes
    // instead, and the remaining 123567 is grouped afresh.
    Type("\b");
    EXPECT_EQ(Shown(), "123 567");
    EXPECT_EQ(Caret(), 4);  // still before the digit that followed
}

TEST_F(NumberEdit, OneStepUndo) {
    SetWindowTextA(edit, "12");
    SendMessageA(edit, EM_SETSEL, 2, 2);
    Type("3");
    EXPECT_EQ(Text(edit), "123");
    EXPECT_TRUE(SendMessageA(edit, EM_CANUNDO, 0, 0));
    SendMessageA(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), "12");
    // The second undo does nothing, whereas a standard edit control would bring the 3 back by
    // undoing the undo.
    SendMessageA(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), "12");
}

TEST_F(NumberEdit, PasteDropsTheTrailingLineBreakButKeepsLetters) {
    SetWindowTextA(edit, "");
    ASSERT_TRUE(OpenClipboard(edit));
    EmptyClipboard();
    const char text[] = "12a4\r\n";
    // Clipboard data must lie in movable memory, and once SetClipboardData has taken the block it
    // belongs to the system, so the test does not free it. The size includes the closing zero that
    // CF_TEXT needs.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    memcpy(GlobalLock(block), text, sizeof text);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), "12a4");
}

TEST_F(NumberEdit, StaysOrdinaryWithoutTheHostsSetting) {
    HWND other = Item(IDC_UI_EDIT);
    // Switched off before the call: the edit is then left as it is, the call returns 0 and even a
    // letter is accepted.
    settings.UseSeparatorsInEdits(false);
    EXPECT_EQ(SubclassNumberEdit(other), 0);
    SendMessageA(other, WM_CHAR, 'x', 1);
    EXPECT_EQ(Text(other), "x");
}

// The host's number check on every change keeps working through the number edit: a refused
// character is taken back, and what the check reads is the plain number.
LRESULT CALLBACK CheckedForm(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every notification of the number edit goes to the host's check, with its code in HIWORD;
    // other messages go to the procedure kept in the window property.
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_UI_NUMBER) {
        CVemoPluginModule::OnNumberEditChange(window, IDC_UI_NUMBER, HIWORD(wParam), 2, 9, 0);
        return 0;
    }
    return CallWindowProcA(reinterpret_cast<WNDPROC>(GetPropA(window, "test.prev")), window, message, wParam, lParam);
}

TEST_F(NumberEdit, HostNumberCheckRunsOnTheTypedText) {
    // The property has to be in place before the procedure is exchanged, because CheckedForm needs
    // it from its first message on.
    SetPropA(form, "test.prev", reinterpret_cast<HANDLE>(GetWindowLongPtrA(form, GWLP_WNDPROC)));
    SetWindowLongPtrA(form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CheckedForm));
    sim.ClearCalls();
    Type("12345");
    EXPECT_EQ(Shown(), "12 345");
    const auto checks = sim.CallsTo(host_entry::CheckNumberText);
    ASSERT_FALSE(checks.empty());
    // The recorded arguments start with the checked text and a bar: the check got 12345 while the
    // screen showed 12 345.
    EXPECT_EQ(checks.back().args.substr(0, 6), "12345|");
    RemovePropA(form, "test.prev");
}

// ----- path edit and hints ---------------------------------------------------------------------------

TEST_F(Controls, PathEditShowsAShortenedPathButHandsOutTheWholeOne) {
    HWND path = Item(IDC_UI_PATH);
    SubclassPathEdit(path);
    const std::string full = "C:\\Program Files\\Vantrel\\Templates\\Margin calls\\Very long folder name\\letter.txt";
    SetWindowTextA(path, full.c_str());
    EXPECT_EQ(Text(path), full);
    // The length must fit the whole path too: a caller that sizes its buffer by a shortened length
    // would cut the path off.
    EXPECT_EQ(GetWindowTextLengthA(path), static_cast<int>(full.size()));
    char shown[300] = {};
    CallWindowProcA(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(path, GWLP_USERDATA)), path, WM_GETTEXT, sizeof shown,
                    reinterpret_cast<LPARAM>(shown));
    EXPECT_NE(std::string(shown).find("..."), std::string::npos) << shown;
    EXPECT_LT(strlen(shown), full.size());
}

TEST_F(Controls, HintShowsTheWholeTextOfAWideItemOnly) {
    HWND list = Item(IDC_UI_LIST);
    ListAddItem(list, "short", 0);
    ListAddItem(list, "a very long item text that cannot fit into this narrow list box at all", 0);
    AttachListItemHint(list);
    // The hint keeps its state in a property of the list, and the test reads the tooltip, the
    // index and the text from there.
    auto* params = static_cast<HINT_PARAMS*>(GetPropA(list, kHintParamsProp));
    ASSERT_NE(params, nullptr);
    RECT item = {};
    SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    // The point lies 2 pixels from the left and 1 below the item's top, so it hits the item
    // whatever its height.
    SendMessageA(list, WM_MOUSEMOVE, 0, MAKELPARAM(2, item.top + 1));
    EXPECT_TRUE(IsWindowVisible(params->tooltip));
    EXPECT_EQ(params->index, 1);
    EXPECT_STREQ(params->text, "a very long item text that cannot fit into this narrow list box at all");
    // The timer message is sent by hand, so the test need not wait for the hint to run out.
    SendMessageA(list, WM_TIMER, kHintTimerId, 0);
    EXPECT_FALSE(IsWindowVisible(params->tooltip));

    SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The short item becomes the current one, yet no hint appears, since its text fits.
    SendMessageA(list, WM_MOUSEMOVE, 0, MAKELPARAM(2, item.top + 1));
    EXPECT_FALSE(IsWindowVisible(params->tooltip));
    EXPECT_EQ(params->index, 0);
}

}  // namespace
