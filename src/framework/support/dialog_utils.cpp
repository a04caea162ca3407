/*
 * Wraps Win32 calls and messages for menus, combo boxes, list boxes and dialog items. Both menu
 * functions go through one helper, which decides whether the item appears, adds its separator and
 * settles flags and id before the platform call. Widening a combo is split into measuring and
 * setting. A list-box selection moves by one place through deleting and re-inserting single items,
 * and the direction of the loop is what keeps a selected block together.
 */
#include "framework/support/dialog_utils.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/support/settings.h"
#include "platform/vazozu.h"

namespace {

// Disabled items are both greyed and disabled; enabled ones carry the host's 0x1000 mark.
constexpr UINT kDialogUtilsEnabledItemFlag = 0x1000;

// Returns false when the item is to be left out; otherwise the flags and id the platform gets.
bool PrepareMenuItem(HMENU menu, UINT_PTR commandId, bool isHostId, bool enabled, bool separatorBefore, UINT extraFlags,
                     UINT* flags, UINT_PTR* id) {
    // This test comes first: leaving the item out after its separator was added would leave a
    // stray line in the menu.
    if (!enabled && CSettings::GetHideDisabledMenus()) return false;
    if (separatorBefore && GetMenuItemCount(menu) > 0) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    UINT_PTR hostId = commandId;
    // Without a module the id goes in unchanged. A popup must be passed with isHostId true, or its
    // handle would be cut to an int and translated like a command.
    if (!isHostId && g_pluginModule) {
        hostId = static_cast<UINT_PTR>(g_pluginModule->LocalIdToHostId(static_cast<int>(commandId)));
    }
    *flags = extraFlags | (enabled ? kDialogUtilsEnabledItemFlag : MF_GRAYED | MF_DISABLED);
    *id = hostId;
    return true;
}

}  // namespace

BOOL AppendMenuItem(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, bool enabled, bool separatorBefore,
                    UINT extraFlags) {
    UINT flags = 0;
    UINT_PTR id = 0;
    if (!PrepareMenuItem(menu, commandId, isHostId, enabled, separatorBefore, extraFlags, &flags, &id)) return 0;
    return AppendMenuA(menu, flags, id, text);
}

BOOL InsertMenuItemAt(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, UINT position, bool enabled,
                      bool separatorBefore, UINT extraFlags) {
    UINT flags = 0;
    UINT_PTR id = 0;
    if (!PrepareMenuItem(menu, commandId, isHostId, enabled, separatorBefore, extraFlags, &flags, &id)) return 0;
    return InsertMenuA(menu, position, flags, id, text);
}

int ComboFindItemData(HWND combo, int firstIndex, LPARAM data) {
    if (!combo) return -1;
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    // A negative start counts as 0. To find the next match, pass the last index found plus 1.
    for (int i = firstIndex < 0 ? 0 : firstIndex; i < count; ++i) {
        if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) return i;
    }
    return -1;
}

int FitDropWidth(int width) {
    // With a 17-pixel scroll bar and 2-pixel edges, 200 gives 200 + 17 + 4 + 2 = 223. A
    // full-screen width of 1920 sets the limit at 1280.
    const int fitted = width + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE) + 2;
    const int limit = GetSystemMetrics(SM_CXFULLSCREEN) * 2 / 3;
    return fitted < limit ? fitted : limit;
}

int ComboDropWidth(HWND combo, const char* text) {
    int width = 0;
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    if (count > 0) {
        std::string measured = text ? text : "";
        if (!text) {
            size_t longest = 0;
            // One buffer for every item: a list can hold a hundred thousand of them.
            std::vector<char> entry;
            for (int i = 0; i < count; ++i) {
                const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
                if (length == CB_ERR || length < 0) continue;
                // The extra byte holds the terminator, and the zero fill gives strlen an end even
                // when the next message writes nothing.
                entry.assign(static_cast<size_t>(length) + 1, '\0');
                SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
                const size_t entryLength = strlen(entry.data());
                // Length is counted in characters, so that one entry alone is measured in pixels;
                // of equally long ones the last wins. It is copied because the buffer is reused.
                if (entryLength >= longest) {
                    longest = entryLength;
                    measured = entry.data();
                }
            }
        }
        HDC dc = GetDC(combo);
        HFONT font = g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont : nullptr;
        SIZE size = {1000, 1000};
        if (dc && ycontrols::themes::MeasureString(dc, measured.c_str(), font, &size)) {
            // The slack grows with the text: 300 pixels become 304, and below 75 nothing is added.
            width = size.cx + size.cx / 75;
        } else {
            width = 1000;
        }
        if (dc) ReleaseDC(combo, dc);
    }
    return FitDropWidth(width);
}

void SetComboDropWidth(HWND combo, int width) {
    SendMessageA(combo, CB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    SendMessageA(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

void FitComboDropWidth(HWND combo, const char* text) { SetComboDropWidth(combo, ComboDropWidth(combo, text)); }

void EnableDlgItem(HWND dialog, int itemId, bool enable) {
    HWND item = DialogItem(dialog, itemId);
    if (!item) return;
    // A page's Enable sets every item each time: one already in the wanted state is left alone, as the
    // focus check and the disabling each cost a trip to the window server.
    if ((IsWindowEnabled(item) != FALSE) == enable) return;
    // The focus is moved on only from an item the user can see: one on a hidden page or in a dialog
    // not shown yet is not being typed into, and asking for the focus is another trip to the window
    // server for each of the many items a page disables while it loads out of sight.
    if (!enable && IsWindowVisible(item) && GetFocus() == item) {
        // The focus must move before the item is disabled, since a disabled window that keeps it
        // leaves the dialog without keyboard input. The search returns the item itself when no
        // other qualifies, and the focus then stays.
        HWND next = GetNextDlgTabItem(dialog, item, FALSE);
        if (next && next != item) SetFocus(next);
    }
    EnableWindow(item, enable ? TRUE : FALSE);
}

bool IsItemEnabled(HWND dialog, int itemId) {
    HWND item = DialogItem(dialog, itemId);
    return item && IsWindowEnabled(item);
}

namespace {

// Moves the list box's item at `from` to `to` with its text and item data; false when refused.
bool MoveListItem(HWND list, int from, int to, bool select) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(from), 0);
    if (length == LB_ERR) return false;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(text.data()));
    const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(from), 0);
    // Deleting discards the text and item data, so both were read above. It also closes the gap,
    // so the target position counts without the item: moving 2 to 1 in A B C gives A B, then A C
    // B.
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(from), 0);
    const LRESULT index = SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(text.data()));
    if (index == LB_ERR || index == LB_ERRSPACE) return false;
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), data);
    const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    // Multiple-selection lists take a flag for each item, with the index as the last argument;
    // single-selection lists have one current index.
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        SendMessageA(list, LB_SETSEL, select ? TRUE : FALSE, index);
    } else if (select) {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    return true;
}

bool IsSelected(HWND list, int index) { return SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0; }

void MoveCaret(HWND list, int delta, int count) {
    int caret = static_cast<int>(SendMessageA(list, LB_GETCARETINDEX, 0, 0)) + delta;
    if (caret < 0) caret = 0;
    if (caret > count - 1) caret = count - 1;
    SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(caret), FALSE);
}

}  // namespace

void MoveListBoxSelectionUp(HWND dialog, int listId) {
    HWND list = GetDlgItem(dialog, listId);
    if (!list) return;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // A selection that already touches the top stays as it is, including any selected items
    // further down.
    if (count <= 0 || IsSelected(list, 0)) return;
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    // With B and C selected in A B C D, step 0 gives B A C D and step 1 gives B C A D: walking
    // from the top moves the block one place in order.
    for (int i = 0; i + 1 < count; ++i) {
        if (!IsSelected(list, i) && IsSelected(list, i + 1)) {
            if (!MoveListItem(list, i + 1, i, true)) break;
        }
    }
    MoveCaret(list, -1, count);
    // A refused move leaves the loop but still gets here, as drawing must be turned on again and
    // the undrawn changes repainted.
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void MoveListBoxSelectionDown(HWND dialog, int listId) {
    HWND list = GetDlgItem(dialog, listId);
    if (!list) return;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    if (count <= 0 || IsSelected(list, count - 1)) return;
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    // The walk starts at the bottom and lifts the unselected item over its selected neighbour, so
    // it goes back unselected. With B and C selected, A B C D becomes A B D C, then A D B C.
    for (int i = count - 1; i >= 1; --i) {
        if (!IsSelected(list, i) && IsSelected(list, i - 1)) {
            if (!MoveListItem(list, i, i - 1, false)) break;
        }
    }
    MoveCaret(list, 1, count);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

bool IsItemReadOnly(HWND dialog, int itemId) {
    HWND item = DialogItem(dialog, itemId);
    return item && (GetWindowLongPtrA(item, GWL_STYLE) & ES_READONLY) != 0;
}

void SetItemReadOnly(bool readOnly, HWND dialog, int itemId, int labelId) {
    SendDlgItemMessageA(dialog, itemId, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
    if (labelId >= 0) EnableDlgItem(dialog, labelId, !readOnly);
}

BOOL ShowItem(HWND dialog, int itemId, bool show) {
    HWND item = GetDlgItem(dialog, itemId);
    if (!item) return 0;
    // ShowWindow tells whether the item was visible before, not whether the call worked.
    return ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void SetFocusToItem(HWND dialog, int itemId) { SetFocus(GetDlgItem(dialog, itemId)); }

WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure) {
    // If the procedure is already installed, the result is that same procedure; a caller must not
    // store it as the one to forward to, or it would call itself endlessly.
    WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    if (current != procedure) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    return current;
}
