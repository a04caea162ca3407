// The themed-controls library's virtual lists and searchable list boxes on real controls.
#include <string>
#include <vector>

#include "platform/vazozu.h"
#include "tables_fixture.h"

namespace {

struct Names {
    std::vector<std::string> items;
};

const char* ItemText(void* context, int index) {
    auto* names = static_cast<Names*>(context);
    return index >= 0 && index < static_cast<int>(names->items.size()) ? names->items[static_cast<size_t>(index)].c_str()
                                                                        : "";
}
LPARAM ItemData(void*, int index) { return 100 + index; }
int Count(void* context) { return static_cast<int>(static_cast<Names*>(context)->items.size()); }
int Find(void*, const char*, int, int) { return -1; }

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
    ycontrols::vlists::Refill(combo);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ItemAt(combo, CB_GETLBTEXT, 2), "LKOH");
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);  // the selection stays
    DestroyWindow(box);
    DestroyWindow(combo);
}

TEST_F(ThemedLists, SearchableListBoxAnswersItsCountAndDataMessages) {
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(ycontrols::SearchLB::IsSearchListBox(box));
    ASSERT_TRUE(ycontrols::SearchLB::Create(box));
    EXPECT_TRUE(ycontrols::SearchLB::IsSearchListBox(box));
    EXPECT_FALSE(ycontrols::SearchLB::IsFiltered(box));
    const LRESULT at = SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("qty"));
    SendMessageA(box, LB_SETITEMDATA, static_cast<WPARAM>(at), 42);
    EXPECT_EQ(SendMessageA(box, ycontrols::SearchLB::kMsgItemCount, 0, 0), 1);
    EXPECT_EQ(SendMessageA(box, ycontrols::SearchLB::kMsgItemData, 0, 0), 42);
    DestroyWindow(box);
}

}  // namespace
