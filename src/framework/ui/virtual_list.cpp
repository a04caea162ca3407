/*
 * Keeps a combo box's items outside the control, as small records over one shared text store, and
 * answers the item messages from there. Attaching puts VirtualComboProc over the combo box and
 * VirtualDropListProc over its drop-down list, and two maps lead from each window to its state.
 * Adding an item just appends; for a CBS_SORT combo box the sort waits until a search, a selection
 * or the showing of the drop-down list needs the order. The list is freed at the combo box's
 * WM_NCDESTROY, the drop-down record at its own window's WM_DESTROY. The maps have no lock, so all
 * of this belongs on one UI thread.
 */
#include "framework/ui/virtual_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "platform/vazozu.h"

const char kVirtualListProp[] = "VIRTUAL_LIST_PROP";

namespace {

// The notification code with which the drop-down list tells its combo box that it is about to show.
constexpr UINT kDropListShowing = 7;

// Owned by the DropLists map: made when a combo box is attached, deleted at the drop-down list's
// WM_DESTROY.
struct DROP_LIST_RECORD {
    WNDPROC previous;
    HWND combo;
};

std::map<HWND, VIRTUAL_LIST*>& Registry() {
    static std::map<HWND, VIRTUAL_LIST*> registry;
    return registry;
}

// The drop-down lists' records by window, beside their property: every message of a list passes its
// procedure, and a property is looked up far more slowly than a map (a call into the window server on
// some platforms), which made filling a list of many thousand items crawl.
std::map<HWND, DROP_LIST_RECORD*>& DropLists() {
    static std::map<HWND, DROP_LIST_RECORD*> lists;
    return lists;
}

VIRTUAL_LIST* AsList(void* list) { return static_cast<VIRTUAL_LIST*>(list); }

bool IsSortedStyle(HWND combo) { return (GetWindowLongPtrA(combo, GWL_STYLE) & CBS_SORT) != 0; }

// The index is unsigned here, so a negative one cast to WPARAM turns into a huge number and fails
// the same single test: -1 is out of range even for a full list.
bool VirtualListInRange(const VIRTUAL_LIST* list, WPARAM index) { return index < list->items.size(); }

// Gives the searches their case-insensitive form; a null text counts as empty.
std::string Upper(const char* text) {
    std::string copy = text ? text : "";
    if (!copy.empty()) CharUpperA(&copy[0]);
    return copy;
}

// Both go together, since the items hold offsets into the texts. The vectors keep their capacity
// for the next filling.
void FreeItems(VIRTUAL_LIST* list) {
    list->items.clear();
    list->texts.clear();
}

// Whether the text lies in the list's own store (an item's text read back and added again).
bool InStore(const VIRTUAL_LIST* list, const char* text) {
    // std::less gives an order even for pointers into different blocks, where a plain < would not
    // be defined.
    const char* first = list->texts.data();
    return !list->texts.empty() && !std::less<const char*>()(text, first) &&
           std::less<const char*>()(text, first + list->texts.size());
}

// The item of the text, its text added to the store.
VIRTUAL_LIST_ITEM MakeItem(VIRTUAL_LIST* list, const char* text, LPARAM data) {
    if (!text) text = "";
    const size_t length = strlen(text);
    VIRTUAL_LIST_ITEM item;
    item.offset = static_cast<uint32_t>(list->texts.size());
    item.length = static_cast<uint32_t>(length);
    item.data = data;
    // A text of the store itself is copied out first: the store may move while it grows.
    if (InStore(list, text)) {
        const std::string copy(text, length);
        list->texts.insert(list->texts.end(), copy.c_str(), copy.c_str() + length + 1);
    } else {
        list->texts.insert(list->texts.end(), text, text + length + 1);
    }
    return item;
}

// The lower bound of the text among the sorted items from `start` on, comparing upper-case copies cut
// to the text's length unless exact.
int BinarySearch(VIRTUAL_LIST* list, const char* text, bool exact, int start) {
    const std::string key = Upper(text);
    // With npos, compare takes both strings whole; otherwise just the key's length counts. An
    // empty key that is not exact makes no item less, so the search ends at `start`.
    const size_t n = exact ? std::string::npos : key.size();
    auto less = [&](const VIRTUAL_LIST_ITEM& item) {
        if (n == 0) return false;
        const std::string itemText = Upper(list->texts.data() + item.offset);
        return itemText.compare(0, n, key, 0, n) < 0;
    };
    // For Ant, Bee, Cat and the key "b" from 0: the middle 1 (BEE) is not less, so high becomes 1;
    // the middle 0 (ANT) is less, so low becomes 1, which is returned. The result is -1 when all
    // items from `start` on are less.
    int low = start;
    int high = static_cast<int>(list->items.size());
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (less(list->items[middle])) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < static_cast<int>(list->items.size()) ? low : -1;
}

// Works in any item order. Exact still ignores case but wants the whole text; otherwise the key
// must begin the item's text. An empty key finds an empty item, not the first one.
int LinearSearch(VIRTUAL_LIST* list, const char* text, bool exact, int start) {
    const std::string key = Upper(text);
    for (size_t i = static_cast<size_t>(start); i < list->items.size(); ++i) {
        const std::string itemText = Upper(list->Text(i));
        const bool match = exact          ? itemText == key
                           : key.empty() ? itemText.empty()
                                         : itemText.compare(0, key.size(), key) == 0;
        if (match) return static_cast<int>(i);
    }
    return -1;
}

void Reset(VIRTUAL_LIST* list) {
    FreeItems(list);
    // Arms the sort again, so that the next filling of a CBS_SORT combo box is sorted once when
    // its order is first needed.
    list->sortPending = IsSortedStyle(list->combo);
}

// CB_SETCURSEL names the item by its place before a pending sort: the item keeps being selected at its
// place after the sort.
LRESULT SetCurrentSelection(VIRTUAL_LIST* list, WPARAM index) {
    const LRESULT selected = CallWindowProcA(list->previous, list->combo, CB_SETCURSEL, index, 0);
    bool remembered = false;
    std::string text;
    LPARAM data = 0;
    // The text and data must be noted before the sort, because afterwards the index may name
    // another item.
    if (selected >= 0 && VirtualListInRange(list, static_cast<WPARAM>(selected))) {
        text = list->Text(static_cast<size_t>(selected));
        data = list->items[selected].data;
        remembered = true;
    }
    VirtualListSortIfPending(list);
    if (!remembered) return selected;
    // With "b", "a" and index 0 chosen, the sort gives "a", "b"; the search finds "b" at 1 and the
    // control is told to select 1. Among equal texts the item data picks the right one, each
    // further search starting just past the last hit.
    int found = VirtualListFind(list, text.c_str(), 1, 0);
    while (found >= 0 && VirtualListInRange(list, static_cast<WPARAM>(found)) && list->items[found].data != data) {
        found = VirtualListFind(list, text.c_str(), 1, found + 1);
    }
    if (found < 0 || !VirtualListInRange(list, static_cast<WPARAM>(found)) || found == selected) return selected;
    return CallWindowProcA(list->previous, list->combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

}  // namespace

// Returns the property name's atom for a null window, 1 for a combo box already attached, and 0
// when the combo box was attached but its drop-down list could not be had. Otherwise it returns
// the result of setting the property, nonzero on success.
short AttachVirtualCombo(HWND combo, VirtualListCompare compare) {
    const ATOM atom = AddAtomA(kVirtualListProp);
    if (!combo) return static_cast<short>(atom);
    if (IsVirtualCombo(combo)) return 1;
    auto* list = new VIRTUAL_LIST();
    list->combo = combo;
    list->compare = compare;
    // The themed-controls library goes first, so that the procedure set next lies above it and
    // sees each message before it does.
    ycontrols::vlists::Subclass(combo, list, VirtualListItemText, VirtualListItemData, VirtualListCount,
                                VirtualListFind);
    list->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(VirtualComboProc)));
    list->sortPending = IsSortedStyle(combo);
    Registry()[combo] = list;

    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(combo, &info) || !info.hwndList) return 0;
    auto* record = new DROP_LIST_RECORD{nullptr, combo};
    // Entered before the procedure is swapped: VirtualDropListProc hands a window it cannot find
    // in the map to DefWindowProcA, past the list's own procedure.
    DropLists()[info.hwndList] = record;
    record->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(info.hwndList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(VirtualDropListProc)));
    return static_cast<short>(SetPropA(info.hwndList, kVirtualListProp, record));
}

bool IsVirtualCombo(HWND window) { return window && Registry().count(window) != 0; }

VIRTUAL_LIST* GetVirtualList(HWND window) {
    auto it = Registry().find(window);
    return it == Registry().end() ? nullptr : it->second;
}

// The index returned is the place before a pending sort, and may name another item once the list
// is sorted. The control itself is not told of the new item.
int VirtualListAddItem(VIRTUAL_LIST* list, const char* text, LPARAM data) {
    if (!list) return -1;
    list->items.push_back(MakeItem(list, text, data));
    return static_cast<int>(list->items.size()) - 1;
}

int VirtualListInsertItem(VIRTUAL_LIST* list, int index, const char* text, LPARAM data) {
    if (!list) return -1;
    if (index >= 0 && static_cast<size_t>(index) + 1 < list->items.size()) {
        // MakeItem touches the texts alone, so the position in the items stays valid whichever of
        // the two is evaluated first. The new text goes to the end of the store wherever its item
        // is put.
        list->items.insert(list->items.begin() + index, MakeItem(list, text, data));
        return index;
    }
    return VirtualListAddItem(list, text, data);
}

// Sorts at most once per arming: adding an item does not set the flag again, Reset does. Filling
// thousands of items thus costs one sort instead of one search per item.
void VirtualListSortIfPending(VIRTUAL_LIST* list) {
    if (!list || !list->sortPending) return;
    list->sortPending = false;
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const std::vector<char>& texts = list->texts;
    // Just the records move, so their offsets stay right. A stable sort leaves items of equal text
    // in the order they were added.
    std::stable_sort(list->items.begin(), list->items.end(), [&texts](const VIRTUAL_LIST_ITEM& a, const VIRTUAL_LIST_ITEM& b) {
        return lstrcmpA(texts.data() + a.offset, texts.data() + b.offset) < 0;
    });
    SetCursor(cursor);
}

// The pointer leads into the store, so it must not be kept across an addition or a reset.
const char* VirtualListItemText(void* list, int index) {
    VIRTUAL_LIST* l = AsList(list);
    if (!l || !VirtualListInRange(l, static_cast<WPARAM>(index))) return "";
    return l->Text(static_cast<size_t>(index));
}

// The -1 for a bad index equals CB_ERR, but an item may also carry -1 as its data.
LPARAM VirtualListItemData(void* list, int index) {
    VIRTUAL_LIST* l = AsList(list);
    if (!l || !VirtualListInRange(l, static_cast<WPARAM>(index))) return -1;
    return l->items[index].data;
}

int VirtualListCount(void* list) { return list ? static_cast<int>(AsList(list)->items.size()) : 0; }

// The sort comes first, so the index returned is one in the final order. The item at `start` is
// itself examined, a negative start means 0, and the search does not wrap round to the beginning.
int VirtualListFind(void* list, const char* text, int exact, int start) {
    VIRTUAL_LIST* l = AsList(list);
    if (!l || !text) return -1;
    VirtualListSortIfPending(l);
    if (start < 0) start = 0;
    // The combo box's own comparison takes precedence over both built-in searches. It may follow
    // any order, so every item from `start` on is tried until it returns 0.
    if (l->compare) {
        for (size_t i = static_cast<size_t>(start); i < l->items.size(); ++i) {
            if (l->compare(l->combo, text, static_cast<int>(i), exact != 0) == 0) return static_cast<int>(i);
        }
        return -1;
    }
    if (IsSortedStyle(l->combo)) return BinarySearch(l, text, exact != 0, start);
    return LinearSearch(l, text, exact != 0, start);
}

// Can serve as the comparison of a virtual combo box, and also works on an ordinary one through
// messages. Unlike the built-in searches it tells upper from lower case. Without exact, the item
// needs just to begin with the text.
int ComboCompareItemText(HWND combo, const char* text, int index, bool exact) {
    if (!text) return 0;
    // A virtual combo box answers its item messages from its vector: read the vector itself, since a
    // search compares every item and two messages each cost more than the comparison.
    if (const VIRTUAL_LIST* list = GetVirtualList(combo)) {
        if (index < 0 || !VirtualListInRange(list, static_cast<WPARAM>(index))) return 0;
        const char* itemText = list->Text(static_cast<size_t>(index));
        return exact ? strcmp(itemText, text) : strncmp(itemText, text, strlen(text));
    }
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return 0;
    std::string itemText(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&itemText[0]));
    // CB_GETLBTEXTLEN may report more than the text's real length, so the string is cut at its
    // closing zero.
    itemText.resize(strlen(itemText.c_str()));
    if (exact) return strcmp(itemText.c_str(), text);
    return strncmp(itemText.c_str(), text, strlen(text));
}

LRESULT CALLBACK VirtualComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    VIRTUAL_LIST* list = GetVirtualList(combo);
    if (!list) return DefWindowProcA(combo, message, wParam, lParam);
    switch (message) {
        case CB_ADDSTRING: return VirtualListAddItem(list, reinterpret_cast<const char*>(lParam), 0);
        case CB_INSERTSTRING:
            return VirtualListInsertItem(list, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), 0);
        case CB_DELETESTRING:
            if (!VirtualListInRange(list, wParam)) return CB_ERR;
            // The item's text stays in the store until the next reset; taking it out would shift
            // the offsets of the items behind it.
            list->items.erase(list->items.begin() + static_cast<ptrdiff_t>(wParam));
            ycontrols::vlists::Refill(combo);
            return static_cast<LRESULT>(list->items.size());
        case CB_GETCOUNT: return static_cast<LRESULT>(list->items.size());
        case CB_GETLBTEXT:
            if (!lParam || !VirtualListInRange(list, wParam)) return CB_ERR;
            // One byte more than the length brings the closing zero along, so the caller's buffer
            // needs the CB_GETLBTEXTLEN result plus 1.
            memcpy(reinterpret_cast<char*>(lParam), list->Text(wParam), list->items[wParam].length + 1);
            return static_cast<LRESULT>(list->items[wParam].length);
        case CB_GETLBTEXTLEN:
            return VirtualListInRange(list, wParam) ? static_cast<LRESULT>(list->items[wParam].length) : CB_ERR;
        case CB_GETITEMDATA: return VirtualListInRange(list, wParam) ? list->items[wParam].data : CB_ERR;
        case CB_SETITEMDATA:
            if (!VirtualListInRange(list, wParam)) return CB_ERR;
            list->items[wParam].data = lParam;
            return 0;
        // CB_INITSTORAGE empties the list here as well, so it must be sent before the items are
        // added, not between them. Its wParam is the number of items and its lParam the bytes of
        // text to make room for.
        case CB_RESETCONTENT:
        case CB_INITSTORAGE:
            Reset(list);
            if (message == CB_INITSTORAGE) {
                list->items.reserve(wParam);
                list->texts.reserve(lParam > 0 ? static_cast<size_t>(lParam) : 0);
            }
            return static_cast<LRESULT>(wParam);
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return VirtualListFind(list, reinterpret_cast<const char*>(lParam), message == CB_FINDSTRINGEXACT,
                                   static_cast<int>(wParam));
        case CB_SETCURSEL: return SetCurrentSelection(list, wParam);
        case WM_NOTIFY:
            // Sent by VirtualDropListProc just before the list appears, the last moment to sort
            // before the user sees the items.
            if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == kDropListShowing) {
                VirtualListSortIfPending(list);
            }
            break;
        case WM_NCDESTROY: {
            // The list goes last. The themed-controls library below reads the items through the
            // callbacks until the control's own end: the combo box's children and its drop-down list
            // are destroyed after WM_DESTROY, and what they ask meanwhile reaches the library.
            WNDPROC previous = list->previous;
            SetWindowLongPtrA(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            const LRESULT result = CallWindowProcA(previous, combo, message, wParam, lParam);
            // Until here the registry still leads to the list, so messages and callbacks during
            // the control's end find their items.
            Registry().erase(combo);
            FreeItems(list);
            delete list;
            return result;
        }
        default: break;
    }
    return CallWindowProcA(list->previous, combo, message, wParam, lParam);
}

LRESULT CALLBACK VirtualDropListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = DropLists().find(window);
    if (found == DropLists().end()) return DefWindowProcA(window, message, wParam, lParam);
    DROP_LIST_RECORD* record = found->second;
    // Copied out because WM_DESTROY deletes the record, while the call at the end still needs the
    // procedure.
    WNDPROC previous = record->previous;
    // Some platforms show the list by moving it with SWP_SHOWWINDOW, without WM_SHOWWINDOW.
    const bool shown = (message == WM_SHOWWINDOW && wParam) ||
                       (message == WM_WINDOWPOSCHANGING && lParam && !IsWindowVisible(window) &&
                        (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW));
    if (shown) {
        NMHDR header = {};
        header.hwndFrom = window;
        header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
        header.code = kDropListShowing;
        // Sent, not posted: the combo box has finished sorting before the list's own procedure
        // goes on to show it.
        SendMessageA(record->combo, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    } else if (message == WM_DESTROY) {
        RemovePropA(window, kVirtualListProp);
        DropLists().erase(found);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        delete record;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
