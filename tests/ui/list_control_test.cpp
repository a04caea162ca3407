// The host's list control as the module's lists use it: rows put in, updated and taken out by their
// data keep every other row's line, with the default order, with sort fields and after a clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "listctl_control.h"
#include "platform/vovuv.h"
#include "ui_fixture.h"

namespace {

struct Item {
    int key;
};

int ItemText(void*, int, void* rowData, int, char* text, int size, void* value) {
    const int key = rowData ? static_cast<const Item*>(rowData)->key : 0;
    if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%d", key);
    if (value) memcpy(value, &key, sizeof key);
    return 0;
}

int CompareItems(void*, void* a, void* b, LPARAM, LPARAM) {
    const int ka = static_cast<const Item*>(a)->key;
    const int kb = static_cast<const Item*>(b)->key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

class ListControl : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        parent = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, sim.MdiClient(), nullptr,
                                 nullptr, nullptr);
        list = CreateListClientEx(GetModuleHandleA(nullptr), parent, 0);
        ASSERT_NE(list, nullptr);
        LIST_COLUMN_INFO column = {};
        column.type = 1;
        AddColumn(list, 80, &column);
        InsLineWithData(list, nullptr);  // the header
    }
    void TearDown() override {
        if (parent) DestroyWindow(parent);
        UiTest::TearDown();
    }
    // The keys of the shown lines below the header, each line's data checked against its line number.
    std::vector<int> Keys() {
        std::vector<int> keys;
        for (int line = 1; line < GetNRows(list); ++line) {
            auto* item = static_cast<Item*>(GetUserDataByCurrentRow(list, line));
            if (!item) return {-1};
            if (GetDefaultIndex(list, item) != line) return {-2};
            keys.push_back(item->key);
        }
        return keys;
    }
    HWND parent = nullptr;
    HWND list = nullptr;
};

// A column cut short widens to its widest text, the header's or a line's, as a double click on the
// header's divider does; a column wide enough keeps its width, and a position the list lacks is refused.
TEST_F(ListControl, AColumnFitsToItsWidestTextWhetherHeaderOrLine) {
    LIST_COLUMN_INFO text = {};
    text.type = 3;
    AddColumn(list, 10, &text);
    AddColumn(list, 500, &text);
    Item item{1};
    InsLineWithData(list, &item);
    const char* const kTexts[][2] = {{"A header wider than its column", "short"},
                                     {"Head", "A line's text wider still than the header of its column"}};
    for (const auto& texts : kTexts) {
        SCOPED_TRACE(texts[0]);
        ASSERT_TRUE(SetData(list, 0, 1, texts[0]));
        ASSERT_TRUE(SetData(list, 1, 1, texts[1]));
        ASSERT_TRUE(SetData(list, 0, 2, "x"));
        HDC dc = GetDC(list);
        int widest = 0;
        for (const char* shown : texts) {
            SIZE size = {};
            GetTextExtentPoint32A(dc, shown, static_cast<int>(strlen(shown)), &size);
            widest = std::max<int>(widest, size.cx);
        }
        ReleaseDC(list, dc);
        const int width = SimListFitColumn(list, 1);
        EXPECT_EQ(width, GetColumnWidth(list, 1));
        EXPECT_GE(width, widest + 4);  // the cell's margins
        EXPECT_EQ(SimListFitColumn(list, 2), 500);
    }
    EXPECT_EQ(SimListFitColumn(list, 3), -1);
}

// A header's caption stands on the side its column's values stand: a number column, right-aligned as the
// module's tables make theirs, has its caption on the right, a text column on the left.
TEST_F(ListControl, AHeaderStandsOnTheSideOfItsColumnsValues) {
    LIST_COLUMN_INFO text = {};
    text.type = 6;
    AddColumn(list, 120, &text);
    SetStyle(list, -1, 0, 0x788, 0x508);  // the number column
    SetProperty(list, -1, 0, kListPropIndent, -7);
    SetProperty(list, -1, 1, kListPropIndent, 7);
    SetProperty(list, 0, -1, kListPropIndent, 0);
    const ListCellCallback cellText = ItemText;
    ListSortEnable(list, cellText, nullptr);
    SetProperty(list, -1, -1, kListPropCallback, reinterpret_cast<int64_t>(cellText));
    SetProperty(list, 0, -1, kListPropCallback, 0);
    Item item{20};
    InsLineWithData(list, &item);
    ASSERT_TRUE(SetData(list, 0, 0, "Price"));
    ASSERT_TRUE(SetData(list, 0, 1, "Name"));
    SetLineHeight(list, 18, 18);
    // The list drawn into a bitmap: where the ink of each cell lies, as the middle of its leftmost and
    // rightmost drawn columns of pixels.
    const int width = GetXSize(list), height = 2 * 18;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    auto inkMiddle = [&](int left, int right, int line) {
        const COLORREF back = GetPixel(dc, right - 1, line * 18 + 1);
        int first = -1, last = -1;
        for (int x = left; x < right; ++x) {
            for (int y = line * 18; y < (line + 1) * 18; ++y) {
                if (GetPixel(dc, x, y) == back) continue;
                if (first < 0) first = x;
                last = x;
            }
        }
        return first < 0 ? -1 : (first + last) / 2;
    };
    const struct {
        int column;
        bool right;
    } cases[] = {{0, true}, {1, false}};
    int left = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const int columnWidth = GetColumnWidth(list, c.column);
        const int middle = left + columnWidth / 2;
        for (int line = 0; line < 2; ++line) {
            const int ink = inkMiddle(left, left + columnWidth, line);
            ASSERT_GE(ink, 0) << "line " << line;
            EXPECT_EQ(ink > middle, c.right) << "line " << line;
        }
        left += columnWidth;
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(ListControl, RowsInDefaultOrderKeepTheirLinesThroughInsertsUpdatesAndRemovals) {
    ListDefSortEnableEx(list, CompareItems, nullptr, 0, 0);
    std::vector<Item> items = {{30}, {10}, {20}, {40}, {25}};
    const int expectedLines[] = {1, 1, 2, 4, 3};
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(InsLineWithData(list, &items[i]), expectedLines[i]) << i;
    EXPECT_EQ(Keys(), (std::vector<int>{10, 20, 25, 30, 40}));
    EXPECT_EQ(InsLineWithData(list, &items[0]), 4);  // a row already there stays where it is
    EXPECT_EQ(UpdateLineWithData(list, &items[2]), 2);
    EXPECT_EQ(GetNRows(list), 6);

    SetSelectionWithData(list, &items[3]);
    EXPECT_EQ(DelLineWithData(list, &items[2]), 2);
    EXPECT_EQ(Keys(), (std::vector<int>{10, 25, 30, 40}));
    EXPECT_EQ(GetSelection(list), 4);  // the selected row moved up with the rest
    EXPECT_EQ(DelLineWithData(list, &items[2]), -1);
    EXPECT_EQ(UpdateLineWithData(list, &items[2]), -1);
    EXPECT_EQ(GetDefaultIndex(list, &items[2]), -1);

    EXPECT_EQ(DelLineWithData(list, &items[3]), 4);
    EXPECT_EQ(GetSelection(list), -1);
    EXPECT_TRUE(SetPropertyWithData(list, &items[4], -1, kListPropTextColor, 255));
    EXPECT_FALSE(SetPropertyWithData(list, &items[3], -1, kListPropTextColor, 255));
}

TEST_F(ListControl, SortFieldsPlaceNewRowsAndClearingThemRestoresTheDefaultOrder) {
    ListSortEnable(list, ItemText, nullptr);
    std::vector<Item> items = {{3}, {1}, {2}, {5}, {4}};
    InsLineWithData(list, &items[0]);
    InsLineWithData(list, &items[1]);
    const LIST_SORT_FIELD descending = {0, 0};
    ListSetSortFields(list, 1, &descending);
    EXPECT_EQ(InsLineWithData(list, &items[2]), 2);
    EXPECT_EQ(InsLineWithData(list, &items[3]), 1);
    EXPECT_EQ(InsLineWithData(list, &items[4]), 2);
    EXPECT_EQ(Keys(), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(DelLineWithData(list, &items[0]), 3);
    EXPECT_EQ(Keys(), (std::vector<int>{5, 4, 2, 1}));
    ListSetSortFields(list, 0, nullptr);
    EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 5, 4}));  // the order they came in
}

TEST_F(ListControl, ClearedListTakesTheSameRowsAgainAndAGoneWindowAnswersNothing) {
    std::vector<Item> items(1000);
    for (size_t i = 0; i < items.size(); ++i) items[i].key = static_cast<int>(i);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    for (Item& item : items) InsLineWithData(list, &item);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(GetNRows(list), 1001);
    DelLines(list, 0, -1);  // the header goes too
    EXPECT_EQ(GetNRows(list), 0);
    EXPECT_EQ(GetDefaultIndex(list, &items[7]), -1);
    EXPECT_EQ(InsLineWithData(list, &items[7]), 0);
    EXPECT_EQ(InsLineWithData(list, nullptr), 0);
    EXPECT_EQ(GetDefaultIndex(list, &items[7]), 1);
    DelLines(list, 1, 1);
    EXPECT_EQ(InsLineWithData(list, &items[8]), 1);
    EXPECT_EQ(Keys(), (std::vector<int>{8}));

    DestroyWindow(list);
    EXPECT_EQ(GetNRows(list), 0);
    EXPECT_EQ(InsLineWithData(list, &items[9]), -1);
}

// The list's owner, rebuilding the list when told of a right click (as a command of the menu the click
// opens may do: the table's edit makes its list anew); the notifications it heard.
struct RebuildingOwner {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kListNotifyMessage) {
            heard.push_back(static_cast<int>(wParam));
            if (wParam == kListNotifyRightClick) {
                DestroyWindow(reinterpret_cast<const LIST_NOTIFY*>(lParam)->list);
                rebuilt = CreateListClientEx(GetModuleHandleA(nullptr), window, 0);
                LIST_COLUMN_INFO column = {};
                column.type = 1;
                AddColumn(rebuilt, 80, &column);
                InsLineWithData(rebuilt, nullptr);
                InsLineWithData(rebuilt, &item);
            }
            return 0;
        }
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    static WNDPROC previous;
    static std::vector<int> heard;
    static HWND rebuilt;
    static Item item;
};
WNDPROC RebuildingOwner::previous = nullptr;
std::vector<int> RebuildingOwner::heard;
HWND RebuildingOwner::rebuilt = nullptr;
Item RebuildingOwner::item = {2};

TEST_F(ListControl, AListRebuiltOnARightClickHearsNothingMoreOfTheClick) {
    Item item = {1};
    InsLineWithData(list, &item);
    RECT cell = {};
    ASSERT_TRUE(GetItemRect(list, 1, 0, &cell));
    RebuildingOwner::heard.clear();
    RebuildingOwner::previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RebuildingOwner::Proc)));
    SendMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(cell.left + 3, cell.top + 3));
    SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RebuildingOwner::previous));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetNRows(RebuildingOwner::rebuilt), 2);
    // The right click, and no click on a row: the list clicked is gone, the new one was not clicked.
    EXPECT_EQ(std::count(RebuildingOwner::heard.begin(), RebuildingOwner::heard.end(), kListNotifyRightClick), 1);
    EXPECT_EQ(std::count(RebuildingOwner::heard.begin(), RebuildingOwner::heard.end(), kListNotifyRowClick), 0);
}

}  // namespace
