// The virtual lists and searchable list boxes of the themed-controls stand-in. A virtual list keeps the
// control's own items filled from the callbacks, talking to the control below every subclass put on
// top of the library's, so the standard messages of the control keep answering.
#define VAZOZU_API __declspec(dllexport)
#include <cstring>

#include "platform/vazozu.h"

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
};

struct SearchList {
    WNDPROC previous;
};

bool IsCombo(HWND window) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, "ComboBox") == 0;
}

void Fill(HWND window, VirtualList* list) {
    auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        return CallWindowProcA(list->previous, window, message, wParam, lParam);
    };
    const LRESULT selected = send(list->combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    send(WM_SETREDRAW, FALSE, 0);
    send(list->combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    const int count = list->count ? list->count(list->context) : 0;
    for (int i = 0; i < count; ++i) {
        const char* text = list->text ? list->text(list->context, i) : "";
        const LRESULT at = send(list->combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""));
        if (at >= 0 && list->data) {
            send(list->combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at), list->data(list->context, i));
        }
    }
    if (selected >= 0 && selected < count) send(list->combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    send(WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
}

LRESULT CALLBACK VirtualListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = static_cast<VirtualList*>(GetPropA(window, kVirtualListProp));
    if (!list) return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC previous = list->previous;
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kVirtualListProp);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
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
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(VirtualListProc));
    }
    list->combo = IsCombo(window);
    list->context = context;
    list->text = text;
    list->data = data;
    list->count = count;
    list->find = find;
    Fill(window, list);
    return TRUE;
}

void ycontrols::vlists::Refill(HWND window) {
    auto* list = window ? static_cast<VirtualList*>(GetPropA(window, kVirtualListProp)) : nullptr;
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
