#include "framework/host/dialog_items.h"

#include <utility>

namespace {

// The items found lately, for the dialogs last asked about (every page of the settings sheet, whose
// pages are all loaded one after another). Plain arrays: a thread-local with a destructor would keep
// the module loaded until the thread ends.
struct FoundItem {
    int id;
    HWND item;
};
struct FoundItems {
    HWND dialog;
    size_t count;
    size_t next;  // the entry replaced when all are taken
    FoundItem items[64];
};
constexpr size_t kRememberedDialogs = 48;
constexpr size_t kItemsPerDialog = sizeof(FoundItems::items) / sizeof(FoundItem);

// The dialog's entry, a new one (the oldest taken over) when it has none.
FoundItems& RememberedItems(HWND dialog) {
    thread_local FoundItems remembered[kRememberedDialogs];
    thread_local size_t next = 0;
    for (FoundItems& entry : remembered) {
        if (entry.dialog == dialog) return entry;
    }
    FoundItems& found = remembered[next];
    next = (next + 1) % kRememberedDialogs;
    found.dialog = dialog;
    found.count = 0;
    found.next = 0;
    return found;
}

}  // namespace

HWND DialogItem(HWND dialog, int itemId) {
    if (!dialog) return nullptr;
    FoundItems& found = RememberedItems(dialog);
    for (size_t i = 0; i < found.count; ++i) {
        FoundItem& kept = found.items[i];
        if (kept.id != itemId) continue;
        // Checked without the server: a destroyed, moved or renumbered item is looked up again.
        if (IsWindow(kept.item) && GetParent(kept.item) == dialog && GetDlgCtrlID(kept.item) == itemId) {
            return kept.item;
        }
        kept.item = GetDlgItem(dialog, itemId);
        return kept.item;
    }
    HWND item = GetDlgItem(dialog, itemId);
    if (!item) return nullptr;
    if (found.count < kItemsPerDialog) {
        found.items[found.count++] = {itemId, item};
    } else {
        found.items[found.next] = {itemId, item};
        found.next = (found.next + 1) % kItemsPerDialog;
    }
    return item;
}

void KeepDialogItem(HWND dialog, HWND item) {
    if (!dialog || !item) return;
    FoundItems& found = RememberedItems(dialog);
    const int id = GetDlgCtrlID(item);
    // GetDlgItem finds the first child of an id: a later one of the same id is not kept.
    for (size_t i = 0; i < found.count; ++i) {
        if (found.items[i].id == id) return;
    }
    if (found.count < kItemsPerDialog) found.items[found.count++] = {id, item};
}

UINT DialogItemCheck(HWND dialog, int itemId) {
    HWND item = DialogItem(dialog, itemId);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

void SetDialogItemCheck(HWND dialog, int itemId, UINT state) {
    if (HWND item = DialogItem(dialog, itemId)) SendMessageA(item, BM_SETCHECK, state, 0);
}

bool DialogItemChecked(HWND dialog, int itemId) { return DialogItemCheck(dialog, itemId) == BST_CHECKED; }

void SetDialogItemChecked(HWND dialog, int itemId, bool on) {
    SetDialogItemCheck(dialog, itemId, on ? BST_CHECKED : BST_UNCHECKED);
}

void CheckDialogRadio(HWND dialog, int firstId, int lastId, int checkId) {
    if (firstId > lastId) std::swap(firstId, lastId);
    for (int id = firstId; id <= lastId; ++id) SetDialogItemCheck(dialog, id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

BOOL SetDialogItemText(HWND dialog, int itemId, const char* text) {
    HWND item = DialogItem(dialog, itemId);
    return item ? SetWindowTextA(item, text) : FALSE;
}

LRESULT SendDialogItemMessage(HWND dialog, int itemId, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = DialogItem(dialog, itemId);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}
