// The themed-controls library's virtual lists and searchable list boxes on real controls.
#include <string>
#include <vector>

#include "platform/vazozu.h"
#include "tables_fixture.h"

namespace {

// Checks list boxes and combo boxes whose items live in a test's own vector, by sending them the
// standard LB_ and CB_ messages and comparing the answers with that vector. Subclass receives the
// vector's holder as an untyped context together with the four callbacks below, which cast it
// back, so the holder must stay in place while the control can still call them. After a test
// changes the vector it calls Refill before it asks the control again. The last test uses no
// callbacks: it turns a plain list box into a searchable one and reads its item through that
// library's own messages.
struct Names {
    std::vector<std::string> items;
};

// An index outside the vector gives an empty string, not null. The returned pointer belongs to the
// vector's string, so it holds only until the items change.
const char* ItemText(void* context, int index) {
    auto* names = static_cast<Names*>(context);
    return index >= 0 && index < static_cast<int>(names->items.size()) ? names->items[static_cast<size_t>(index)].c_str()
                                                                        : "";
}
// Offset by 100 so that the data differs from the index: item 1 gives 101, and an answer that
// merely echoed the index would fail.
LPARAM ItemData(void*, int index) { return 100 + index; }
int Count(void* context) { return static_cast<int>(static_cast<Names*>(context)->items.size()); }
// Reports no match for every search; the tests here send no search message.
int Find(void*, const char*, int, int) { return -1; }

// Works for both LB_GETTEXT and CB_GETLBTEXT, which take the same parameters. Neither message
// carries a buffer size, so an item must be shorter than 64 characters; if nothing is written, the
// result is empty.
std::string ItemAt(HWND window, UINT message, int index) {
    char text[64] = {};
    SendMessageA(window, message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

using ThemedLists = TableTest;

TEST_F(ThemedLists, VirtualListBoxAndComboTakeTheirItemsFromTheCallbacks) {
    Names names{{"SBER", "GAZP"}};
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(ycontrols::vlists::Subclass(box, &names, ItemText, ItemData, Count, Find));
    ASSERT_TRUE(ycontrols::vlists::Subclass(combo, &names, ItemText, ItemData, Count, Find));
    EXPECT_EQ(SendMessageA(box, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ItemAt(box, LB_GETTEXT, 1), "GAZP");
    EXPECT_EQ(SendMessageA(box, LB_GETITEMDATA, 1, 0), 101);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);

    names.items.push_back("LKOH");
    // Only the combo box is refilled. Index 1 is still valid among three items, so the selection
    // is expected to survive.
    ycontrols::vlists::Refill(combo);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ItemAt(combo, CB_GETLBTEXT, 2), "LKOH");
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);  // the selection stays
    DestroyWindow(box);
    DestroyWindow(combo);
}

// The box holds no item of its own: selection, clicks and keys work on the callbacks' items, and a
// refill after the owner's items changed starts the selection afresh.
TEST_F(ThemedLists, VirtualListBoxSelectsAndMovesOverTheCallbacksItems) {
    Names names{{"A1", "A2", "A3", "A4", "A5"}};
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    // LB_SETSEL, LB_GETSELCOUNT and LB_GETSELITEMS need a multiple-selection style, here
    // LBS_EXTENDEDSEL.
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL | LBS_NOTIFY, 0, 0, 100, 100,
                               owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ycontrols::vlists::Subclass(box, &names, ItemText, ItemData, Count, Find));
    EXPECT_EQ(SendMessageA(box, LB_GETTEXTLEN, 4, 0), 2);
    // Five items end at index 4. ItemText would answer index 5 with an empty string, so the error
    // has to come from a check against the count.
    EXPECT_EQ(SendMessageA(box, LB_GETTEXT, 5, 0), LB_ERR);
    SendMessageA(box, LB_SETSEL, TRUE, 1);
    SendMessageA(box, LB_SETSEL, TRUE, 3);
    int chosen[5] = {};
    ASSERT_EQ(SendMessageA(box, LB_GETSELCOUNT, 0, 0), 2);
    ASSERT_EQ(SendMessageA(box, LB_GETSELITEMS, 5, reinterpret_cast<LPARAM>(chosen)), 2);
    EXPECT_EQ(chosen[0], 1);
    EXPECT_EQ(chosen[1], 3);

    // A click selects the item under it alone; shift extends from it, and the down key moves on.
    const int height = static_cast<int>(SendMessageA(box, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(height, 0);
    // One pixel below the top of the third row, so index 2; the earlier selection of 1 and 3 is
    // dropped.
    SendMessageA(box, WM_LBUTTONDOWN, 0, MAKELPARAM(5, height * 2 + 1));
    EXPECT_EQ(SendMessageA(box, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(box, LB_GETSEL, 2, 0), 1);
    // Extends from the anchor at 2 to index 4, which selects 2, 3 and 4.
    SendMessageA(box, WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(5, height * 4 + 1));
    EXPECT_EQ(SendMessageA(box, LB_GETSELCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(box, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, height + 1)), 1);
    // The caret stood at 4 after the shift-click; the up key without shift moves it to 3 and
    // leaves that item alone selected.
    SendMessageA(box, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(SendMessageA(box, LB_GETCARETINDEX, 0, 0), 3);
    EXPECT_EQ(SendMessageA(box, LB_GETSELCOUNT, 0, 0), 1);

    // The caret at 3 no longer exists among two items, so it is expected on the last one, index 1,
    // with nothing selected.
    names.items.resize(2);
    ycontrols::vlists::Refill(box);
    EXPECT_EQ(SendMessageA(box, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(box, LB_GETSELCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(box, LB_GETCARETINDEX, 0, 0), 1);
    // The items are the owner's: none can be added to the box.
    EXPECT_EQ(SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("X")), LB_ERR);
    // Destroys the child box too, while the names it points to still exist.
    DestroyWindow(owner);
}

// A combo box's drop-down list takes a copy of the items only when it shows: until then the combo box
// answers from the callbacks, and its edit shows the selected item's text.
// The scroll bar follows the count and the first item shown, also when the count comes back to an
// earlier one and when it changed while drawing was off.
TEST_F(ThemedLists, VirtualListBoxScrollBarFollowsItsItems) {
    Names names;
    for (int i = 0; i < 100; ++i) names.items.push_back("I" + std::to_string(i));
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100, owner, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(ycontrols::vlists::Subclass(box, &names, ItemText, ItemData, Count, Find));
    // Returns the range's maximum and the position, in that order. The maximum is the last index,
    // so 100 items give 99.
    auto scroll = [&] {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_POS;
        GetScrollInfo(box, SB_VERT, &info);
        return std::make_pair(info.nMax, info.nPos);
    };
    ycontrols::vlists::Refill(box);
    EXPECT_EQ(scroll(), std::make_pair(99, 0));
    SendMessageA(box, LB_SETTOPINDEX, 50, 0);
    EXPECT_EQ(scroll(), std::make_pair(99, 50));

    const std::vector<std::string> all = names.items;
    names.items.resize(10);
    ycontrols::vlists::Refill(box);
    EXPECT_EQ(scroll().first, 9);
    names.items = all;
    ycontrols::vlists::Refill(box);
    EXPECT_EQ(scroll().first, 99);

    // The count goes from 100 to 20 and back while drawing is off, so the range must still end at
    // 99 afterwards. The second round ends on a different count, 30, and must give 29.
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    names.items.resize(20);
    ycontrols::vlists::Refill(box);
    names.items = all;
    ycontrols::vlists::Refill(box);
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(scroll().first, 99);
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    names.items.resize(30);
    ycontrols::vlists::Refill(box);
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(scroll().first, 29);
    DestroyWindow(owner);
}

TEST_F(ThemedLists, VirtualComboShowsTheSelectionWithoutCopyingItsItems) {
    Names names{{"SBER", "GAZP", "LKOH"}};
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWN, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(ycontrols::vlists::Subclass(combo, &names, ItemText, ItemData, Count, Find));
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    char text[32] = {};
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "LKOH");
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 101);
    // Index 3 equals the count and is out of range: the call fails and also clears the earlier
    // selection of 2.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 3, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    DestroyWindow(combo);
}

TEST_F(ThemedLists, SearchableListBoxAnswersItsCountAndDataMessages) {
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(ycontrols::SearchLB::IsSearchListBox(box));
    ASSERT_TRUE(ycontrols::SearchLB::Create(box));
    EXPECT_TRUE(ycontrols::SearchLB::IsSearchListBox(box));
    EXPECT_FALSE(ycontrols::SearchLB::IsFiltered(box));
    // The box is empty, so the new item is the first one, and the item data message below asks for
    // index 0.
    const LRESULT at = SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("qty"));
    SendMessageA(box, LB_SETITEMDATA, static_cast<WPARAM>(at), 42);
    EXPECT_EQ(SendMessageA(box, ycontrols::SearchLB::kMsgItemCount, 0, 0), 1);
    EXPECT_EQ(SendMessageA(box, ycontrols::SearchLB::kMsgItemData, 0, 0), 42);
    DestroyWindow(box);
}

}  // namespace
