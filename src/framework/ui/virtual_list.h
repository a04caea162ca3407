// Combo boxes with thousands of entries kept by the module itself: the items live in one vector per
// combo box, the host's themed-controls library draws the drop-down list from callbacks over it, and
// the combo box keeps answering the ordinary item messages from the vector. A sorted combo box is
// sorted lazily, once per filling, the first time an item is looked up, selected or shown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

extern const char kVirtualListProp[];  // "VIRTUAL_LIST_PROP"

// An item's text lives in its list's store of texts, at `offset`, `length` characters and a zero.
struct VIRTUAL_LIST_ITEM {
    uint32_t offset = 0;
    uint32_t length = 0;
    LPARAM data = 0;
};

// (combo box, text, item index, exact) -> 0 when the item matches.
using VirtualListCompare = int (*)(HWND combo, const char* text, int index, bool exact);

struct VIRTUAL_LIST {
    HWND combo = nullptr;
    VirtualListCompare compare = nullptr;
    WNDPROC previous = nullptr;
    bool sortPending = false;
    // By value, their texts one after another in one store: a hundred thousand items are two
    // allocations, not one per item, and the memory they first write is no more than their texts.
    std::vector<VIRTUAL_LIST_ITEM> items;  // in display order once sorted
    std::vector<char> texts;               // a removed item's text stays until the list is emptied

    const char* Text(size_t index) const { return texts.data() + items[index].offset; }
};

// The global atom named "VIRTUAL_LIST_PROP"; without a window nothing else happens. 1 for a combo box
// that is attached already; otherwise whether the drop-down list's property could be set.
short AttachVirtualCombo(HWND combo, VirtualListCompare compare);
bool IsVirtualCombo(HWND window);
VIRTUAL_LIST* GetVirtualList(HWND window);

// The new item's index; -1 without a list.
int VirtualListAddItem(VIRTUAL_LIST* list, const char* text, LPARAM data);
// Inserts before `index` for 0 to count - 2; any other index appends, so count - 1 puts the item last.
int VirtualListInsertItem(VIRTUAL_LIST* list, int index, const char* text, LPARAM data);
void VirtualListSortIfPending(VIRTUAL_LIST* list);

// The callbacks the themed-controls library draws from.
const char* VirtualListItemText(void* list, int index);
LPARAM VirtualListItemData(void* list, int index);
int VirtualListCount(void* list);
int VirtualListFind(void* list, const char* text, int exact, int start);

// The compare callback of client combo boxes: a byte comparison with the item's text, of the whole
// texts when exact, else of the given text's length (a prefix test); case counts.
int ComboCompareItemText(HWND combo, const char* text, int index, bool exact);

LRESULT CALLBACK VirtualComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK VirtualDropListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
