// The virtual lists and searchable list boxes of the themed-controls stand-in. A virtual list box is
// drawn from the callbacks and answers the standard messages itself (virtual_box.h); a virtual combo
// box keeps its drop-down list's own items filled from the callbacks, talking to the control below
// every subclass put on top of the library's, so the standard messages of the control keep answering.
// Exported through vazozu.def, under the names the terminal's own library has.
#define VAZOZU_API
#include <cstring>
#include <map>

#include "platform/vazozu.h"
#include "virtual_box.h"

namespace {

const char kVirtualListProp[] = "VAZOZU_VLIST";
const char kSearchListProp[] = "VAZOZU_SEARCHLB";

struct VirtualList {
    WNDPROC previous;
    bool combo;
    void* context;
    ycontrols::vlists::ItemTextFn text;
    ycontrols::vlists::ItemDataFn data;
    ycontrols::vlists::CountFn count;
    ycontrols::vlists::FindFn find;
    VirtualBox* box;  // a list box's items, drawn from the callbacks; null for a combo box
    // A combo box: its drop-down list, whether the system's list holds the copy of the items, and the
    // selected item while it does not.
    HWND dropList;
    WNDPROC dropPrevious;  // the system's procedure of the drop-down list
    bool copied;
    int current;
};

// The lists by window as well as by property: the subclass procedure sees every message of the
// control, and a property lookup costs a call into the window server under Wine.
std::map<HWND, VirtualList*>& Lists() {
    static std::map<HWND, VirtualList*> lists;
    return lists;
}

VirtualList* FindList(HWND window) {
    auto it = Lists().find(window);
    return it == Lists().end() ? nullptr : it->second;
}

struct SearchList {
    WNDPROC previous;
};

bool IsCombo(HWND window) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, "ComboBox") == 0;
}

int CountOf(const VirtualList* list) { return list->count ? list->count(list->context) : 0; }

const char* TextOf(const VirtualList* list, int index) {
    const char* text = list->text ? list->text(list->context, index) : "";
    return text ? text : "";
}

// A combo box's drop-down list is the system's, and only a shown list needs its items: the stand-in
// copies them into it when it is about to show. Until then the list answers the combo box's questions
// (the count, an item's text and data, the selection, a search) from the callbacks.
void Fill(HWND window, VirtualList* list) {
    if (list->box) {
        list->box->Refill(window);
        return;
    }
    auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        return CallWindowProcA(list->previous, window, message, wParam, lParam);
    };
    const LRESULT selected = send(list->combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    list->copied = true;
    send(WM_SETREDRAW, FALSE, 0);
    send(list->combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    const int count = list->count ? list->count(list->context) : 0;
    if (count > 0) send(list->combo ? CB_INITSTORAGE : LB_INITSTORAGE, static_cast<WPARAM>(count), count * 16);
    for (int i = 0; i < count; ++i) {
        const char* text = list->text ? list->text(list->context, i) : "";
        // Inserted at the end, so that a sorted control keeps the order of the callbacks.
        const LRESULT at = send(list->combo ? CB_INSERTSTRING : LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(text ? text : ""));
        if (at >= 0 && list->data) {
            send(list->combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at), list->data(list->context, i));
        }
    }
    if (selected >= 0 && selected < count) send(list->combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    send(WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
}

// The copy in the drop-down list is given up; the selection it held is kept while in range.
void DropCopy(VirtualList* list) {
    if (!list->copied || !list->dropList) return;
    const LRESULT selected = CallWindowProcA(list->dropPrevious, list->dropList, LB_GETCURSEL, 0, 0);
    CallWindowProcA(list->dropPrevious, list->dropList, LB_RESETCONTENT, 0, 0);
    list->copied = false;
    list->current = selected >= 0 && selected < CountOf(list) ? static_cast<int>(selected) : -1;
}

// A drop-down list may outlive its combo box's record by a few messages (the combo box destroys it
// last): its own record then has no list and passes everything on.
struct DropRecord {
    WNDPROC previous;
    VirtualList* list;
};

std::map<HWND, DropRecord*>& DropLists() {
    static std::map<HWND, DropRecord*> lists;
    return lists;
}

LRESULT CALLBACK DropListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = DropLists().find(window);
    if (found == DropLists().end()) return DefWindowProcA(window, message, wParam, lParam);
    DropRecord* record = found->second;
    VirtualList* list = record->list;
    WNDPROC previous = record->previous;
    if (message == WM_NCDESTROY) {
        DropLists().erase(found);
        if (list) list->dropList = nullptr;
        delete record;
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    if (!list || list->copied) return CallWindowProcA(previous, window, message, wParam, lParam);
    const int count = CountOf(list);
    const bool inRange = wParam < static_cast<WPARAM>(count);
    switch (message) {
        case LB_GETCOUNT: return count;
        case LB_GETTEXT:
            if (!lParam || !inRange) return LB_ERR;
            strcpy(reinterpret_cast<char*>(lParam), TextOf(list, static_cast<int>(wParam)));
            return static_cast<LRESULT>(strlen(reinterpret_cast<char*>(lParam)));
        case LB_GETTEXTLEN: return inRange ? static_cast<LRESULT>(strlen(TextOf(list, static_cast<int>(wParam)))) : LB_ERR;
        case LB_GETITEMDATA: return inRange && list->data ? list->data(list->context, static_cast<int>(wParam)) : LB_ERR;
        case LB_SETCURSEL:
            list->current = inRange ? static_cast<int>(wParam) : -1;
            return list->current >= 0 ? list->current : LB_ERR;
        case LB_GETCURSEL:
        case LB_GETCARETINDEX: return list->current >= 0 ? list->current : LB_ERR;
        case LB_GETTOPINDEX: return 0;
        case LB_SETTOPINDEX: return inRange ? 0 : LB_ERR;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING: {
            if (!list->find || !lParam) return LB_ERR;
            const int start = static_cast<int>(wParam) < 0 ? 0 : static_cast<int>(wParam) + 1;
            const int at = list->find(list->context, reinterpret_cast<const char*>(lParam), message == LB_FINDSTRINGEXACT, start);
            if (at < 0 || at >= count) return LB_ERR;
            if (message == LB_SELECTSTRING) list->current = at;
            return at;
        }
        default: return CallWindowProcA(previous, window, message, wParam, lParam);
    }
}

// Whether the control's own items still stand for the callbacks' at the index: the count and the
// text there. The real library draws from the callbacks; this stand-in keeps copies and renews them
// when an owner changed its items without a refill (sorted them, or filled them anew).
bool InStep(HWND window, VirtualList* list, WPARAM index) {
    const int count = list->count ? list->count(list->context) : 0;
    if (CallWindowProcA(list->previous, window, list->combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0) != count) return false;
    if (index >= static_cast<WPARAM>(count)) return true;
    char text[1024] = {};
    const LRESULT length = CallWindowProcA(list->previous, window, list->combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0);
    if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) return true;
    CallWindowProcA(list->previous, window, list->combo ? CB_GETLBTEXT : LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    const char* own = list->text ? list->text(list->context, static_cast<int>(index)) : "";
    return strcmp(text, own ? own : "") == 0;
}

LRESULT CALLBACK VirtualListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    VirtualList* list = FindList(window);
    if (!list) return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC previous = list->previous;
    if (list->box && message != WM_NCDESTROY) {
        bool handled = false;
        const LRESULT result = list->box->Handle(window, message, wParam, lParam, handled);
        if (handled) return result;
        const LRESULT passed = CallWindowProcA(previous, window, message, wParam, lParam);
        // The box may be gone: the message may have destroyed the window.
        if (VirtualList* still = FindList(window)) still->box->After(window, message);
        return passed;
    }
    // The drop-down list is about to show (code 7): its items must be there and current. An item is
    // selected in a copy out of step with the callbacks: the copy is given up.
    if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == 7) {
        if (!list->copied || !InStep(window, list, 0)) Fill(window, list);
    } else if (message == CB_SETCURSEL && list->copied && !InStep(window, list, wParam)) {
        DropCopy(list);
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kVirtualListProp);
        Lists().erase(window);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        if (list->dropList) {
            auto drop = DropLists().find(list->dropList);
            if (drop != DropLists().end()) drop->second->list = nullptr;
        }
        delete list->box;
        delete list;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

LRESULT CALLBACK SearchListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* search = static_cast<SearchList*>(GetPropA(window, kSearchListProp));
    if (!search) return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC previous = search->previous;
    switch (message) {
        case ycontrols::SearchLB::kMsgItemCount: return CallWindowProcA(previous, window, LB_GETCOUNT, 0, 0);
        case ycontrols::SearchLB::kMsgItemData: return CallWindowProcA(previous, window, LB_GETITEMDATA, wParam, 0);
        case WM_NCDESTROY:
            RemovePropA(window, kSearchListProp);
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            delete search;
            break;
        default: break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace

BOOL ycontrols::vlists::Subclass(HWND window, void* context, ItemTextFn text, ItemDataFn data, CountFn count,
                                 FindFn find) {
    if (!window || !IsWindow(window)) return FALSE;
    auto* list = static_cast<VirtualList*>(GetPropA(window, kVirtualListProp));
    if (!list) {
        list = new VirtualList{};
        list->previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
        SetPropA(window, kVirtualListProp, list);
        Lists()[window] = list;
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(VirtualListProc));
    }
    list->combo = IsCombo(window);
    if (!list->combo && !list->box) {
        list->box = new VirtualBox{};
        list->box->previous = list->previous;
        // What the control held before is not shown any more.
        CallWindowProcA(list->previous, window, LB_RESETCONTENT, 0, 0);
    }
    if (list->box) {
        list->box->context = context;
        list->box->text = text;
        list->box->data = data;
        list->box->count = count;
        list->box->find = find;
    }
    list->context = context;
    list->text = text;
    list->data = data;
    list->count = count;
    list->find = find;
    if (list->combo && !list->dropList) {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(window, &info) && info.hwndList) {
            // What the control held before is not shown any more.
            CallWindowProcA(list->previous, window, CB_RESETCONTENT, 0, 0);
            list->dropList = info.hwndList;
            list->dropPrevious = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(info.hwndList, GWLP_WNDPROC));
            list->current = -1;
            DropLists()[info.hwndList] = new DropRecord{list->dropPrevious, list};
            SetWindowLongPtrA(info.hwndList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DropListProc));
        }
    }
    ycontrols::vlists::Refill(window);
    return TRUE;
}

void ycontrols::vlists::Refill(HWND window) {
    VirtualList* list = window ? FindList(window) : nullptr;
    if (!list) return;
    if (!list->combo || !list->dropList) {
        Fill(window, list);
    } else if (list->copied && IsWindowVisible(list->dropList)) {
        Fill(window, list);
    } else {
        DropCopy(list);
        if (list->current >= CountOf(list)) list->current = -1;
        // A hidden control is drawn whole when it shows.
        if (IsWindowVisible(window)) InvalidateRect(window, nullptr, TRUE);
    }
}

BOOL ycontrols::SearchLB::Create(HWND listBox) {
    if (!listBox || !IsWindow(listBox)) return FALSE;
    if (GetPropA(listBox, kSearchListProp)) return TRUE;
    auto* search = new SearchList{reinterpret_cast<WNDPROC>(GetWindowLongPtrA(listBox, GWLP_WNDPROC))};
    SetPropA(listBox, kSearchListProp, search);
    SetWindowLongPtrA(listBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SearchListProc));
    return TRUE;
}

bool ycontrols::SearchLB::IsSearchListBox(HWND window) { return window && GetPropA(window, kSearchListProp) != nullptr; }

// Nobody types into the stand-in's boxes: their view is never narrowed.
bool ycontrols::SearchLB::IsFiltered(HWND) { return false; }

void ycontrols::InitContextSearchComboBox(HWND) {}
