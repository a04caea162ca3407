// The framework's own controls and small dialogs on real windows: virtual combo boxes filled, sorted
// and searched lazily, the edit laid over a table cell with its forwarding, the splitter bar's drag
// rules, and the ODBC data source and password dialogs.

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/ui/cell_edit.h"
#include "framework/ui/odbc_dialogs.h"
#include "framework/ui/splitters.h"
#include "framework/ui/virtual_list.h"
#include "platform/vovuv.h"
#include "ui_fixture.h"

namespace {

// A window inside the terminal's frame: top-level windows cost seconds each on a display without a
// window manager.
class Parent {
public:
    Parent() {
        window = CreateWindowExA(0, "STATIC", "parent", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 300,
                                 HostSim::Instance().MdiClient(), nullptr, nullptr, nullptr);
    }
    // Child windows are destroyed with their parent, so a test need not destroy its controls one
    // by one.
    ~Parent() { DestroyWindow(window); }
    HWND window;
};

HWND MakeCombo(HWND parent, DWORD style) {
    // For a combo box Windows counts the opened list into the height, hence 200.
    return CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | style, 0, 0, 200, 200, parent,
                           reinterpret_cast<HMENU>(77), nullptr, nullptr);
}

std::string ItemText(HWND combo, int index) {
    char text[256] = {};
    if (SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0) return "<none>";
    return text;
}

LRESULT Find(HWND combo, const char* text, bool exact, int start = -1) {
    // The search begins behind the start index, so the default of -1 begins with the first item.
    return SendMessageA(combo, exact ? CB_FINDSTRINGEXACT : CB_FINDSTRING, static_cast<WPARAM>(start),
                        reinterpret_cast<LPARAM>(text));
}

using VirtualCombo = UiTest;

TEST_F(VirtualCombo, ItemMessagesAnswerFromTheVectorAndRefuseEveryIndexOutOfRange) {
    Parent parent;
    HWND combo = MakeCombo(parent.window, CBS_DROPDOWNLIST);
    EXPECT_NE(AttachVirtualCombo(combo, nullptr), 0);
    EXPECT_EQ(AttachVirtualCombo(combo, ComboCompareItemText), 1);  // the second attachment changes nothing
    ASSERT_TRUE(IsVirtualCombo(combo));
    EXPECT_EQ(GetVirtualList(combo)->compare, nullptr);

    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("three")), 1);
    EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zero")), 0);
    // An index of count - 1 puts the item after the last one.
    EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 2, reinterpret_cast<LPARAM>("four")), 3);
    // The direct call puts the item at the index itself, before "three", while the message above
    // went behind the last item for count - 1. The list is now zero, one, two, three, four.
    EXPECT_EQ(VirtualListInsertItem(GetVirtualList(combo), 2, "two", 22), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(ItemText(combo, 2), "two");
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 2, 0), 22);
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 0, 9), 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 3, 0), 5);
    // The neighbours of the valid range: with five items the indexes 0 to 4 exist.
    for (WPARAM index : {static_cast<WPARAM>(-1), static_cast<WPARAM>(5)}) {
        SCOPED_TRACE(static_cast<int>(index));
        char text[16] = {};
        EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text)), CB_ERR);
        EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, index, 0), CB_ERR);
        EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, index, 0), CB_ERR);
        EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, index, 1), CB_ERR);
        EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, index, 0), CB_ERR);
    }
    // Deleting answers the number of items left. "zero" is gone, so index 3 is now "four".
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 0, 0), 4);
    SendMessageA(combo, CB_SETCURSEL, 3, 0);
    EXPECT_EQ(Text(combo), "four");  // the control shows what the vector holds after a deletion

    // An unsorted list without compare callback: an empty non-exact text finds only an empty item.
    EXPECT_EQ(Find(combo, "", false), -1);
    // A null text is stored as an empty item, here at index 4, and that item is what the empty
    // search then finds.
    VirtualListAddItem(GetVirtualList(combo), nullptr, 0);
    EXPECT_EQ(Find(combo, "", false), 4);
    // Without a compare callback the search ignores case: TH finds "three" by its beginning.
    EXPECT_EQ(Find(combo, "TH", false), 2);
    EXPECT_EQ(Find(combo, "Three", true), 2);
    EXPECT_EQ(Find(combo, "th", false, 3), -1);  // never wraps around

    // The message empties the list and answers the number of items announced, whereas a plain
    // combo box would only reserve room and keep its items.
    EXPECT_EQ(SendMessageA(combo, CB_INITSTORAGE, 100, 33), 100);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    DestroyWindow(combo);
    // Both questions must still have an answer for a handle whose window and list are gone.
    EXPECT_FALSE(IsVirtualCombo(combo));
    EXPECT_EQ(GetVirtualList(combo), nullptr);
}

// An item's text read back from the list and added again lies in the list's own store, which moves as
// it grows: every copy keeps the text.
TEST_F(VirtualCombo, TextsOfTheListsOwnItemsAddedAgainStayWhole) {
    Parent parent;
    HWND combo = MakeCombo(parent.window, CBS_DROPDOWNLIST);
    AttachVirtualCombo(combo, nullptr);
    VIRTUAL_LIST* list = GetVirtualList(combo);
    VirtualListAddItem(list, "MC0001 / client 42", 7);
    // At step i the list holds i + 1 items. Odd steps copy the last one, at index i, by the direct
    // call; even steps copy the one at i / 2 by message. Both ways of adding thus get a text that
    // lies in the store they are about to extend.
    for (int i = 0; i < 300; ++i) {
        if (i % 2) {
            VirtualListAddItem(list, list->Text(static_cast<size_t>(i)), i);
        } else {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(VirtualListItemText(list, i / 2)));
        }
    }
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 301);
    // One item and its 300 copies; ASSERT ends the loop at the first damaged one instead of
    // reporting all that follow.
    for (int i = 0; i <= 300; ++i) ASSERT_EQ(ItemText(combo, i), "MC0001 / client 42") << i;
    DestroyWindow(combo);
}

// What the combo box's children ask while they are destroyed, after the combo box heard WM_DESTROY.
struct ComboEndProbe {
    HWND combo = nullptr;
    WNDPROC editProc = nullptr;
    // No answer of the list is -2, as CB_ERR is -1: if the probe was never reached, the value
    // tells so.
    LRESULT count = -2;
    std::string first;
};
// Global because a window procedure is given no pointer to the test's own variables.
ComboEndProbe g_comboEndProbe;

LRESULT CALLBACK ComboEndEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboEndProbe& probe = g_comboEndProbe;
    if (message == WM_DESTROY) {
        probe.count = SendMessageA(probe.combo, CB_GETCOUNT, 0, 0);
        probe.first = ItemText(probe.combo, 0);
    }
    // WM_DESTROY is passed on as well, so the edit comes down in the usual way.
    return CallWindowProcA(probe.editProc, edit, message, wParam, lParam);
}

// The themed-controls library below the combo box reads the items through the list until the
// control's very end: its children are destroyed after the combo box heard WM_DESTROY, and whatever
// is asked meanwhile is answered from the items still there.
TEST_F(VirtualCombo, ItemsAnswerUntilTheControlsEnd) {
    Parent parent;
    // This style has an edit field, a child window that the probe can be attached to.
    HWND combo = MakeCombo(parent.window, CBS_DROPDOWN);
    AttachVirtualCombo(combo, ComboCompareItemText);
    for (const char* text : {"one", "two", "three"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    COMBOBOXINFO info = {};
    // GetComboBoxInfo fails unless the size is filled in beforehand.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    ASSERT_NE(info.hwndItem, nullptr);
    g_comboEndProbe = ComboEndProbe();
    g_comboEndProbe.combo = combo;
    g_comboEndProbe.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(info.hwndItem, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEndEditProc)));
    // The probe is filled inside this call, on the same thread, so its values are complete when it
    // returns.
    DestroyWindow(combo);
    EXPECT_EQ(g_comboEndProbe.count, 3);
    EXPECT_EQ(g_comboEndProbe.first, "one");
    EXPECT_FALSE(IsVirtualCombo(combo));
}

TEST_F(VirtualCombo, SortedListSortsOnceWhenFirstNeededAndKeepsTheChosenItem) {
    Parent parent;
    HWND combo = MakeCombo(parent.window, CBS_DROPDOWNLIST | CBS_SORT);
    AttachVirtualCombo(combo, nullptr);
    VIRTUAL_LIST* list = GetVirtualList(combo);
    SendMessageA(combo, CB_INITSTORAGE, 6, 33);
    const char* texts[] = {"delta", "alpha", "echo", "Charlie", "bravo", "foxtrot"};
    // In spite of CBS_SORT each item goes to the index asked for and stays there until something
    // needs the order. The data 100 to 105 go with the texts.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(VirtualListInsertItem(list, i, texts[i], 100 + i), i);
    EXPECT_TRUE(list->sortPending);
    EXPECT_EQ(ItemText(combo, 0), "delta");  // reading items does not sort

    // Index 5 names "foxtrot" as inserted; it is selected at its sorted place.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 5, 0), 5);
    // Selecting by index is the first thing here that needs the sorted order, and it carries the
    // sort out.
    EXPECT_FALSE(list->sortPending);
    // The order ignores case: by character code "Charlie", with its capital letter, would come
    // first.
    const std::vector<std::string> sorted = {"alpha", "bravo", "Charlie", "delta", "echo", "foxtrot"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ItemText(combo, i), sorted[i]);
    // With the sort done, an index means the sorted place: 1 is "bravo", although "alpha" was
    // inserted there.
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), "bravo");
    // Added after the sort: stays last until the next filling.
    VirtualListInsertItem(list, 6, "aaa", 1);
    EXPECT_EQ(ItemText(combo, 6), "aaa");

    // In the sorted list a search by beginning gives the first item that is not below the text,
    // even if it starts differently: "bz" gives 2, "Charlie". The empty text gives 0, and behind
    // "foxtrot" there is nothing left for "zulu".
    struct Case {
        const char* text;
        bool exact;
        LRESULT found;
    } cases[] = {
        {"ch", false, 2},        // the binary search ignores case
        {"CHARLIE", true, 2},
        {"bz", false, 2},        // between two items: the later one
        {"", false, 0},
        {"zulu", false, -1},
    };
    // "aaa" stands last, outside the order. It has to go before the searches, since a binary
    // search relies on every item being in its place.
    SendMessageA(combo, CB_DELETESTRING, 6, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Find(combo, c.text, c.exact), c.found);
    }
}

TEST_F(VirtualCombo, CompareCallbackTellsCaseAndShowingTheListSorts) {
    Parent parent;
    HWND combo = MakeCombo(parent.window, CBS_DROPDOWN | CBS_SORT);
    AttachVirtualCombo(combo, ComboCompareItemText);
    VIRTUAL_LIST* list = GetVirtualList(combo);
    // The two spellings of one word tell a comparison by case from one without.
    for (const char* text : {"Beta", "alpha", "beta"}) VirtualListAddItem(list, text, 0);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);  // the list shows: the pending sort runs first
    EXPECT_FALSE(list->sortPending);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(ItemText(combo, 0), "alpha");
    // Which of the two spellings comes first is left open; each search only has to find its own.
    const int beta = Find(combo, "beta", true);
    const int Beta = Find(combo, "Beta", true);
    EXPECT_NE(beta, Beta);
    EXPECT_EQ(ItemText(combo, beta), "beta");
    EXPECT_EQ(ItemText(combo, Beta), "Beta");
    EXPECT_EQ(Find(combo, "al", false), 0);
    // The callback compares with case, so AL does not find "alpha"; in a list without a callback
    // it would.
    EXPECT_EQ(Find(combo, "AL", false), -1);
    EXPECT_EQ(ComboCompareItemText(combo, nullptr, 0, true), 0);
}

// ----- cell editor ----------------------------------------------------------------------------------

struct Heard {
    std::vector<UINT> notifyCodes;
    std::vector<int> commands;
};
// Written by the window procedure and read by the test. It is cleared once the list stands, so
// only what the cell editor and the scrolling cause is counted.
Heard g_heard;

LRESULT CALLBACK ListParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only listens: every message still goes on to DefWindowProc. For WM_NOTIFY, lParam points to
    // a header, and only its code is kept.
    if (message == WM_NOTIFY) g_heard.notifyCodes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    if (message == WM_COMMAND) g_heard.commands.push_back(LOWORD(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(VirtualCombo, CellEditorCoversTheCellAndTheDialogHearsItAndTheScrolling) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ListParentProc;
    windowClass.lpszClassName = "CellEditParent";
    RegisterClassA(&windowClass);
    HWND parent = CreateWindowExA(0, "CellEditParent", "", WS_CHILD | WS_VISIBLE, 0, 0, 500, 300, sim.MdiClient(),
                                  nullptr, nullptr, nullptr);
    HWND list = CreateListClientEx(GetModuleHandleA(nullptr), parent, 0);
    ASSERT_NE(list, nullptr);
    LIST_COLUMN_INFO column = {};
    AddColumn(list, 80, &column);
    AddColumn(list, 120, &column);
    int rows[3] = {};
    // Each row gets the address of its own array element as data; the array outlives the list,
    // which is destroyed with its parent at the end of the test.
    for (int& row : rows) InsLineWithData(list, &row);
    AttachCellEditForwarding(list);
    g_heard = Heard();

    RECT cell = {};
    // GetItemRect and CreateCellEdit name the same cell in opposite order: 2, 1 here and 1, 2
    // below.
    ASSERT_TRUE(GetItemRect(list, 2, 1, &cell));
    HWND edit = CreateCellEdit(list, 1, 2, 1221, ES_RIGHT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetCellEdit(list), edit);
    RECT placed = {};
    GetWindowRect(edit, &placed);
    // GetWindowRect answers in screen coordinates, while the cell is given in those of the list.
    // Both corners are converted before the two are compared.
    MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, cell.left);
    // The edit keeps the cell's left edge and width but reaches one pixel beyond it above and
    // below: a cell from 20 to 36 gets an edit from 19 to 37, which is 18 high instead of 16.
    EXPECT_EQ(placed.top, cell.top - 1);
    EXPECT_EQ(placed.right - placed.left, cell.right - cell.left);
    EXPECT_EQ(placed.bottom - placed.top, cell.bottom - cell.top + 2);
    EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & ES_RIGHT);

    SetWindowTextA(edit, "12");  // EN_CHANGE reaches the list first, then the dialog
    // Only the presence of the id is required: one change of the text can send several
    // notifications, such as EN_UPDATE and EN_CHANGE, all with id 1221.
    EXPECT_NE(std::find(g_heard.commands.begin(), g_heard.commands.end(), 1221), g_heard.commands.end());
    // Both messages go to the list, and the parent hears of each as a WM_NOTIFY whose code is the
    // number of the message.
    SendMessageA(list, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    SendMessageA(list, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(g_heard.notifyCodes, (std::vector<UINT>{WM_MOUSEWHEEL, WM_VSCROLL}));
    DestroyWindow(parent);
    // A class can be unregistered only when no window of it is left, so the parent has to be
    // destroyed first.
    UnregisterClassA("CellEditParent", nullptr);
}

// ----- splitters ------------------------------------------------------------------------------------

class Splitters : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        parent = std::make_unique<Parent>();
        // The classes must be registered before any Create below, which makes windows of them.
        ASSERT_TRUE(RegisterSplitterWindowClasses(GetModuleHandleA(nullptr)));
        ASSERT_TRUE(RegisterSplitContainerClass(GetModuleHandleA(nullptr)));
        HINSTANCE instance = GetModuleHandleA(nullptr);
        left = new YWindowsContainer();
        left->SetMinWidth(100);
        // The left pane takes 0 to 200, the bar 200 to 205 and the right pane 205 to 505. A drag
        // shifts the borders within these 505 pixels and never changes the sum.
        ASSERT_TRUE(left->Create(0, 0, 200, 250, parent->window, instance));
        right = new YWindowsContainer();
        right->SetMinWidth(150);
        ASSERT_TRUE(right->Create(205, 0, 300, 250, parent->window, instance));
        bar = new YVSplitter();
        ASSERT_TRUE(bar->Create(200, 0, 5, 250, parent->window, instance));
        bar->SetLeftPane(left);
        bar->SetRightPane(right);
    }
    void TearDown() override {
        // The windows go before their classes, because UnregisterClass fails while a window of the
        // class exists.
        parent.reset();  // the objects go with their windows
        UnregisterClassA(kVSplitterClass, GetModuleHandleA(nullptr));
        UnregisterClassA(kHSplitterClass, GetModuleHandleA(nullptr));
        UnregisterClassA(kSplitContainerClass, GetModuleHandleA(nullptr));
        UiTest::TearDown();
    }
    // Gives the position relative to the parent, so the numbers compare directly with those passed
    // to Create, wherever the frame lies on the screen.
    static RECT InParent(HWND window) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    // Left width, right left edge, right width, bar left edge.
    std::vector<LONG> Layout() const {
        const RECT l = InParent(left->GetHwnd());
        const RECT r = InParent(right->GetHwnd());
        const RECT b = InParent(bar->GetHwnd());
        return {l.right - l.left, r.left, r.right - r.left, b.left};
    }
    // x counts from the bar's own left edge and not from the parent's, so after each accepted move
    // the same x means a new place. The fixed 7 is y, which does not matter to a bar that moves
    // sideways.
    void Mouse(UINT message, int x) { SendMessageA(bar->GetHwnd(), message, 0, MAKELPARAM(x, 7)); }

    std::unique_ptr<Parent> parent;
    // The panes and the bar belong to their windows and are deleted with them. The fixture
    // therefore deletes none of them, and the three pointers are no longer valid once the parent
    // is gone.
    YWindowsContainer* left = nullptr;
    YWindowsContainer* right = nullptr;
    YVSplitter* bar = nullptr;
};

TEST_F(Splitters, DragMovesTheBorderButNeverBelowAPaneMinimum) {
    EXPECT_EQ(Layout(), (std::vector<LONG>{200, 205, 300, 200}));
    Mouse(WM_LBUTTONDOWN, 2);
    EXPECT_TRUE(bar->IsDragging());
    Mouse(WM_MOUSEMOVE, 32);  // 30 to the right; the bar follows, so the grab point stays at x 2
    EXPECT_EQ(Layout(), (std::vector<LONG>{230, 235, 270, 230}));
    Mouse(WM_MOUSEMOVE, 2 + 121);  // would leave the right pane 149 wide
    // A refused move is not cut down to the nearest allowed place: 120 would have been possible,
    // yet the layout stays as it was.
    EXPECT_EQ(Layout(), (std::vector<LONG>{230, 235, 270, 230}));
    Mouse(WM_MOUSEMOVE, 2 + 120);  // exactly its minimum is accepted
    EXPECT_EQ(Layout(), (std::vector<LONG>{350, 355, 150, 350}));
    // MAKELPARAM keeps 16 bits, so x = -249 travels as 65287 and the bar has to read it as a
    // signed number. The offset is -251, counted from the grab point.
    Mouse(WM_MOUSEMOVE, 2 - 251);  // left would be 99
    EXPECT_EQ(Layout(), (std::vector<LONG>{350, 355, 150, 350}));
    Mouse(WM_LBUTTONUP, 2);  // released at the grab point: no move
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(Layout(), (std::vector<LONG>{350, 355, 150, 350}));
    Mouse(WM_MOUSEMOVE, 50);  // not dragging
    EXPECT_EQ(Layout(), (std::vector<LONG>{350, 355, 150, 350}));

    // Losing the focus ends a drag without a move; button-up applies its offset.
    Mouse(WM_LBUTTONDOWN, 2);
    SendMessageA(bar->GetHwnd(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(bar->IsDragging());
    Mouse(WM_MOUSEMOVE, 40);
    EXPECT_EQ(Layout(), (std::vector<LONG>{350, 355, 150, 350}));
    Mouse(WM_LBUTTONDOWN, 2);
    // The button is released at x = -48 without a move before it, and the whole offset of -50
    // applies at once: left 350 - 50 = 300, right 150 + 50 = 200.
    Mouse(WM_LBUTTONUP, 2 - 50);
    EXPECT_EQ(Layout(), (std::vector<LONG>{300, 305, 200, 300}));
}

TEST_F(Splitters, ClassesRegisterTwiceAndCommandsReachTheOwnerThroughThePane) {
    // SetUp has registered the classes already, so both functions must count a class that is there
    // as success.
    EXPECT_TRUE(RegisterSplitterWindowClasses(GetModuleHandleA(nullptr)));
    EXPECT_TRUE(RegisterSplitContainerClass(GetModuleHandleA(nullptr)));
    WNDCLASSA info = {};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), kHSplitterClass, &info));
    EXPECT_EQ(info.cbWndExtra, 8);

    HWND button = CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, parent->window,
                                  reinterpret_cast<HMENU>(42), nullptr, nullptr);
    // The button begins as a child of the parent, and AddWindow moves it under the pane. Its
    // commands then arrive at the pane, which has to hand them up to the owner.
    left->AddWindow(button);
    EXPECT_EQ(GetParent(button), left->GetHwnd());
    EXPECT_EQ(left->GetWindows(), std::vector<HWND>{button});
    // The parent of the test is a static: its answer to a command is DefWindowProc's 0; a subclass
    // gives one to be seen.
    static int commands = 0;
    // A static keeps its value when the test is repeated in one process, so it is set back by
    // hand. It is static because a lambda that serves as a window procedure cannot capture.
    commands = 0;
    auto proc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_COMMAND && LOWORD(wParam) == 42) return ++commands + 100;
        return DefWindowProcA(window, message, wParam, lParam);
    };
    SetWindowLongPtrA(parent->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(proc)));
    // The owner answers 100 plus its count, so 101 as the result of a message to the pane shows
    // that the owner was asked once and its answer came back through the pane.
    EXPECT_EQ(SendMessageA(left->GetHwnd(), WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), reinterpret_cast<LPARAM>(button)), 101);
    EXPECT_EQ(commands, 1);
}

// ----- ODBC data source and password dialogs --------------------------------------------------------

std::string ModuleFolder() {
    // The folder comes back without a closing backslash, and callers add their own before a file
    // name.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\'));
}

// The user data sources of this test program, in the file that ODBCINI names.
bool WriteDataSources(const std::vector<std::string>& names) {
    char ini[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("ODBCINI", ini, sizeof ini)) return false;
    std::string unixPath = ini;
    // ODBCINI holds a Unix path, and Z: is the Unix root under Wine: /tmp/x/odbc.ini gives the
    // folder Z:\tmp\x. The file name written below is fixed, so the variable has to end in
    // /odbc.ini.
    std::string folder = "Z:" + unixPath.substr(0, unixPath.rfind('/'));
    for (char& c : folder) c = c == '/' ? '\\' : c;
    // The result is not looked at, since the folder may exist already; if it cannot be used, the
    // stream's state tells.
    CreateDirectoryA(folder.c_str(), nullptr);
    // Truncated, so sources from an earlier call are gone, and binary, so the lines end in a bare
    // line feed.
    std::ofstream file(folder + "\\odbc.ini", std::ios::binary | std::ios::trunc);
    for (const std::string& name : names) file << "[" << name << "]\nDriver=SQLite3\nDatabase=/tmp/" << name << ".db\n\n";
    return file.good();
}

// The texts keep the order of the list box, so a place in the vector is also the index that
// LB_SETCURSEL takes. Each text must fit 63 characters, as LB_GETTEXT knows no buffer size.
std::vector<std::string> ListItems(HWND list) {
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[64] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

std::string Selected(HWND list) {
    const LRESULT current = SendMessageA(list, LB_GETCURSEL, 0, 0);
    // LB_ERR is negative and becomes the empty text, which the cases use for no selection.
    return current < 0 ? "" : ListItems(list)[static_cast<size_t>(current)];
}

using OdbcDialog = UiTest;

TEST_F(OdbcDialog, ListsTheDriverManagersSourcesAndReturnsTheChosenOneOnOk) {
    ASSERT_TRUE(WriteDataSources({"VantrelOrders", "VantrelCalls", "vantrelcalls2"})) << "ODBCINI is not set";
    struct Case {
        const char* given;
        const char* selected;  // "" none, OK disabled
        const char* pick;      // chosen by the user before OK, or null
        INT_PTR button;
        const char* result;
    } cases[] = {
        {"VantrelCalls", "VantrelCalls", nullptr, IDOK, "VantrelCalls"},
        {"vantrelcalls", "", "vantrelcalls2", IDOK, "vantrelcalls2"},  // case counts
        {"Missing", "", "VantrelOrders", IDCANCEL, "Missing"},
        {"AVeryLongDataSourceNameOfMoreThan32Chars", "", "VantrelOrders", IDOK, "VantrelOrders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        CChangeOdbcDlg dialog(c.given);
        // DoModal returns only after the dialog has closed, so what the user does is queued
        // beforehand and gets the dialog's window while it is open.
        sim.Script().modalActions.push_back([&](HWND window) {
            HWND list = GetDlgItem(window, IDC_ODBC_SOURCES);
            std::vector<std::string> items = ListItems(list);
            // Only the presence of the three names is checked, so their order and other sources in
            // the list do not matter.
            for (const char* name : {"VantrelOrders", "VantrelCalls", "vantrelcalls2"}) {
                EXPECT_NE(std::find(items.begin(), items.end(), name), items.end()) << name;
            }
            EXPECT_EQ(Text(window), LoadResString(IDS_CHANGE_ODBC_DRIVER));
            EXPECT_EQ(Selected(list), c.selected);
            // Without a selection there is nothing to return, so OK is enabled only if the given
            // name was found in the list.
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(window, IDOK)) != 0, *c.selected != 0);
            if (c.pick) {
                SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.pick));
                // select-string matches prefixes: make sure of the exact entry
                const auto at = std::find(items.begin(), items.end(), c.pick) - items.begin();
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
                // LB_SETCURSEL does not notify the parent. The notification that a user's click
                // would cause is sent by hand, or the dialog would not learn of the choice.
                SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_ODBC_SOURCES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDOK)));
            }
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        });
        // Cancel leaves the given name in place: the third case picks VantrelOrders and still ends
        // with Missing.
        EXPECT_EQ(dialog.DoModal(nullptr), c.button);
        EXPECT_STREQ(dialog.GetDataSourceName(), std::string(c.result).substr(0, 32).c_str());
        EXPECT_FALSE(dialog.IsAdministratorRun());
    }

    // A double click is OK when OK is enabled.
    CChangeOdbcDlg dialog("VantrelOrders");
    sim.Script().modalActions.push_back([&](HWND window) {
        // No button command follows, so DoModal can return IDOK only if the double click itself
        // closes the dialog.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_ODBC_SOURCES, LBN_DBLCLK), 0);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
}

TEST_F(OdbcDialog, AdministratorFromTheSystemFolderRunsWithoutHoldingTheDialog) {
    ASSERT_TRUE(WriteDataSources({"VantrelCalls", "VantrelOrders"})) << "ODBCINI is not set";
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string administrator = std::string(system) + "\\odbcad32.exe";
    // A program of that name on the search path but outside the system folder is never started.
    const std::string elsewhere = ModuleFolder() + "\\odbcad32.exe";
    // The stub lies beside the test program under the administrator's name. In the round without
    // one in the system folder, the dialog must report that nothing was started, although this
    // copy exists.
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\odbc_admin_stub.exe").c_str(), elsewhere.c_str(), FALSE));
    // An administrator that was in the system folder before the test is left alone: the round
    // without one is skipped, and nothing is copied over it or deleted at the end.
    const bool hadOne = GetFileAttributesA(administrator.c_str()) != INVALID_FILE_ATTRIBUTES;
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "administrator present" : "no administrator");
        if (!hadOne) {
            if (present) {
                ASSERT_TRUE(CopyFileA(elsewhere.c_str(), administrator.c_str(), FALSE));
            } else {
                DeleteFileA(administrator.c_str());
            }
        } else if (!present) {
            continue;
        }
        CChangeOdbcDlg dialog("VantrelOrders");
        sim.Script().modalActions.push_back([&](HWND window) {
            HWND list = GetDlgItem(window, IDC_ODBC_SOURCES);
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_ODBC_ADMIN, BN_CLICKED), 0);
            EXPECT_EQ(dialog.IsAdministratorRun(), present);
            // The user changes the sources while the administrator runs; the dialog answers meanwhile.
            WriteDataSources({"VantrelOrders", "VantrelNew"});
            EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0) > 0, true);
            if (present) {
                ASSERT_NE(dialog.GetAdministratorProcess(), nullptr);
                // The process must have ended before the timer message below, which is when the
                // dialog is expected to let go of it. The wait is bounded by ten seconds, so a
                // stuck process fails the test instead of holding it.
                ASSERT_EQ(WaitForSingleObject(dialog.GetAdministratorProcess(), 10000), WAIT_OBJECT_0);
                // Sent by hand instead of waiting for the tick. After it the process handle is
                // gone and the list shows the sources as they are now.
                SendMessageA(window, WM_TIMER, kOdbcAdminTimer, 0);
                EXPECT_EQ(dialog.GetAdministratorProcess(), nullptr);
                std::vector<std::string> items = ListItems(list);
                EXPECT_NE(std::find(items.begin(), items.end(), "VantrelNew"), items.end());
                // VantrelOrders is in the old and in the new set of sources, so it can be selected
                // again after the list was read afresh.
                EXPECT_EQ(Selected(list), "VantrelOrders");  // the source current before, again
            } else {
                EXPECT_EQ(dialog.GetAdministratorProcess(), nullptr);
            }
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
        EXPECT_EQ(dialog.IsAdministratorRun(), present);  // kept after Cancel
        // The next round has to start from the same sources as this one did.
        WriteDataSources({"VantrelCalls", "VantrelOrders"});
    }
    if (!hadOne) DeleteFileA(administrator.c_str());
    DeleteFileA(elsewhere.c_str());
}

using PasswordDialog = UiTest;

TEST_F(PasswordDialog, RefusesDifferentEntriesAndProtectedPrefixesAndAlwaysEncodes) {
    const std::string notEqual = LoadResString(IDS_PASSWORDS_NOT_EQUAL);
    const std::string rule = LoadResString(IDS_PASSWORD_PREFIX);
    // The entries are compared with case, so "Secret" and "secret" differ. A # or $ is refused
    // only at the beginning: "#secret" fails and "se#cret" passes. Two empty entries are equal and
    // are accepted.
    struct Case {
        const char* password;
        const char* confirmation;
        int focus;           // the refused field, 0 when accepted
        bool ruleMessage;
    } cases[] = {
        {"Secret", "secret", IDC_PASSWORD_CONFIRM, false},
        {"#secret", "#secret", IDC_PASSWORD, true},
        {"$secret", "$secret", IDC_PASSWORD, true},
        {"se#cret", "se#cret", 0, false},
        {"", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        sim.ClearCalls();
        // Counted before the dialog runs, so the checks below see only what this case adds.
        const size_t boxes = sim.MessageBoxes().size();
        // Both start with values that a refused dialog must leave as they are.
        std::string password = "kept";
        bool encode = false;
        sim.Script().modalActions.push_back([&](HWND window) {
            // Every password is stored protected: the choice shows ticked and cannot be changed.
            EXPECT_EQ(IsDlgButtonChecked(window, IDC_PASSWORD_ENCODE), BST_CHECKED);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_PASSWORD_ENCODE)));
            EXPECT_EQ(Text(GetDlgItem(window, IDC_PASSWORD)), "");
            SetDlgItemTextA(window, IDC_PASSWORD, c.password);
            SetDlgItemTextA(window, IDC_PASSWORD_CONFIRM, c.confirmation);
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // An accepted password has closed the dialog, so there is no window left to examine.
            if (!c.focus) return;
            EXPECT_TRUE(IsWindow(window));
            EXPECT_EQ(GetFocus(), GetDlgItem(window, c.focus));
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
            const auto& box = sim.MessageBoxes().back();
            EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
            if (c.ruleMessage) {
                char label[64] = {};
                GetDlgItemTextA(window, IDC_PASSWORD_LABEL, label, sizeof label);
                char expected[512] = {};
                // The field's label is put into the message's format, and the rule follows after a
                // space.
                snprintf(expected, sizeof expected, LoadResString(IDS_FIELD_INCORRECT).c_str(), label);
                EXPECT_EQ(box.text, std::string(expected) + " " + rule);
            } else {
                EXPECT_EQ(box.text, notEqual);
            }
            // After a refusal the dialog stays open, and it needs this Cancel for the call below
            // to return.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        const bool ok = RunPasswordChangeDlg(nullptr, &password, &encode);
        EXPECT_EQ(ok, c.focus == 0);
        EXPECT_EQ(password, ok ? c.password : "kept");
        // The flag comes back true with each accepted password, the empty one included, and stays
        // false after Cancel.
        EXPECT_EQ(encode, ok);
        if (ok) {
            EXPECT_EQ(sim.MessageBoxes().size(), boxes);
        }
    }
}

}  // namespace
