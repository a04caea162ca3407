// The virtual lists and searchable list boxes of the themed-controls stand-in. A virtual list box is
// drawn from the callbacks and answers the standard messages itself (virtual_box.h); a virtual combo
// box keeps its drop-down list's own items filled from the callbacks, talking to the control below
// every subclass put on top of the library's, so the standard messages of the control keep answering.
#define VAZOZU_API __declspec(dllexport)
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

// A combo box's drop-down list is the system's: the stand-in copies the items into it.
void Fill(HWND window, VirtualList* list) {
    if (list->box) {
        list->box->Refill(window);
        return;
    }
    auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        return CallWindowProcA(list->previous, window, message, wParam, lParam);
    };
    const LRESULT selected = send(list->combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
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
    // The drop-down list is about to show (code 7), or an item is selected: the items must be current.
    if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == 7) {
        Fill(window, list);
    } else if (message == (list->combo ? CB_SETCURSEL : LB_SETCURSEL) && !InStep(window, list, wParam)) {
        Fill(window, list);
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kVirtualListProp);
        Lists().erase(window);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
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
    Fill(window, list);
    return TRUE;
}

void ycontrols::vlists::Refill(HWND window) {
    VirtualList* list = window ? FindList(window) : nullptr;
    if (list) Fill(window, list);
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
