// Small chores that dialogs, table windows and context menus share: items of menus the host shows,
// combo boxes found by item data and widened to their entries, dialog items enabled, read-only,
// shown and focused, list-box selections moved, and window procedures replaced.
#pragma once

#include <windows.h>

#include "framework/host/dialog_items.h"

// Adds an item to a menu the host shows; the command id is translated to the host's unless it is one
// already (or, with MF_POPUP among the extra flags, a popup menu's handle). A disabled item is left out (0) while the host hides disabled menu items; a separator
// asked for goes before the item only when the menu has items. The platform's result otherwise.
BOOL AppendMenuItem(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, bool enabled, bool separatorBefore,
                    UINT extraFlags);
// The same, inserting at the position (callers pass MF_BYPOSITION among the extra flags).
BOOL InsertMenuItemAt(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, UINT position, bool enabled,
                      bool separatorBefore, UINT extraFlags);

// The first entry at or after the first index whose item data equals the data; -1 when none.
int ComboFindItemData(HWND combo, int firstIndex, LPARAM data);
// Makes the drop-down list wide enough for the text, or without one for the longest entry.
void FitComboDropWidth(HWND combo, const char* text);
// The two halves of it: the width the combo's list needs (measured once, it fits every combo that
// lists the same entries), and setting it.
int ComboDropWidth(HWND combo, const char* text);
void SetComboDropWidth(HWND combo, int width);
// A drop-down width for a text width: scroll bar, edges and 2 pixels added, at most two thirds of
// the screen.
int FitDropWidth(int width);

// Moving the focus away first when the item being disabled has it.
void EnableDlgItem(HWND dialog, int itemId, bool enable);
bool IsItemEnabled(HWND dialog, int itemId);
void MoveListBoxSelectionUp(HWND dialog, int listId);
void MoveListBoxSelectionDown(HWND dialog, int listId);
bool IsItemReadOnly(HWND dialog, int itemId);
// The label (when its id is 0 or more) is enabled exactly while the item is editable.
void SetItemReadOnly(bool readOnly, HWND dialog, int itemId, int labelId);
BOOL ShowItem(HWND dialog, int itemId, bool show);
void SetFocusToItem(HWND dialog, int itemId);

// The window's current procedure; the given one is installed only when it differs.
WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure);
