/*
 * Lays an edit box over a list cell and subclasses the list, so that the list's parent hears from
 * the edit box and about scrolling. The list's former window procedure is kept in a window
 * property: AttachCellEditForwarding stores it, and CellEditForwardProc looks it up for each
 * message and removes it on destruction.
 */
#include "framework/ui/cell_edit.h"

#include "platform/vazozu.h"
#include "platform/vovuv.h"

const char kCellEditPrevProp[] = "EQL_PREV_PROP";

HWND CreateCellEdit(HWND list, int column, int row, int controlId, DWORD extraStyles) {
    RECT cell = {};
    GetItemRect(list, row, column, &cell);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | extraStyles,
                                cell.left, cell.top - 1, cell.right - cell.left, cell.bottom - cell.top + 2, list,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(list, GWLP_HINSTANCE)), nullptr);
    if (!edit) return nullptr;
    ycontrols::themes::InitControl(edit);
    const auto font = static_cast<INT_PTR>(GetProperty(list, -1, -1, kListPropFont));
    SendMessageA(edit, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return edit;
}

HWND GetCellEdit(HWND list) { return GetWindow(list, GW_CHILD); }

void AttachCellEditForwarding(HWND list) {
    AddAtomA(kCellEditPrevProp);
    // Attach once per window. A second call would store CellEditForwardProc as its own
    // predecessor, and messages would then call it without end.
    const LONG_PTR previous = SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CellEditForwardProc));
    SetPropA(list, kCellEditPrevProp, reinterpret_cast<HANDLE>(previous));
}

LRESULT CALLBACK CellEditForwardProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(list, kCellEditPrevProp));
    if (!previous) return DefWindowProcA(list, message, wParam, lParam);
    HWND parent = GetParent(list);
    switch (message) {
        case WM_CTLCOLOREDIT:
        // The parent's reply is the background brush, so it is returned directly; WM_COMMAND, by
        // contrast, goes to the parent and then to the list as well.
        case WM_CTLCOLORSTATIC: return SendMessageA(parent, message, wParam, lParam);
        case WM_COMMAND: SendMessageA(parent, message, wParam, lParam); break;
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            NMHDR header = {};
            header.hwndFrom = list;
            header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
            header.code = message;
            SendMessageA(parent, WM_NOTIFY, reinterpret_cast<WPARAM>(list), reinterpret_cast<LPARAM>(&header));
            break;
        }
        case WM_DESTROY:
            // The local copy of the former procedure still serves the final call below.
            RemovePropA(list, kCellEditPrevProp);
            SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            break;
        default: break;
    }
    return CallWindowProcA(previous, list, message, wParam, lParam);
}
