// Dialog items found by id and kept: the look-ups every dialog and settings page makes again and
// again, and the module object's number edits and fonts, go through this one cache.
#pragma once

#include <windows.h>

// The dialog's item of that id, as GetDlgItem finds it. GetDlgItem asks the window server for the
// dialog's children each time; a settings page looks its items up many times while the sheet opens,
// so the item found is kept (for the last few dialogs) and reused while it is still that dialog's item
// of that id.
HWND DialogItem(HWND dialog, int itemId);
// Hands DialogItem a child of the dialog already at hand, met in z-order as GetDlgItem meets them (a
// walk over the dialog's children): its first look-up then needs no trip to the window server. A child
// whose id was handed or found before is not kept.
void KeepDialogItem(HWND dialog, HWND item);
// IsDlgButtonChecked, CheckDlgButton and SetDlgItemText over DialogItem.
UINT DialogItemCheck(HWND dialog, int itemId);
void SetDialogItemCheck(HWND dialog, int itemId, UINT state);
// A check box ticked or not, as a flag.
bool DialogItemChecked(HWND dialog, int itemId);
void SetDialogItemChecked(HWND dialog, int itemId, bool on);
BOOL SetDialogItemText(HWND dialog, int itemId, const char* text);
// SendDlgItemMessage over DialogItem: 0 when the dialog has no such item.
LRESULT SendDialogItemMessage(HWND dialog, int itemId, UINT message, WPARAM wParam, LPARAM lParam);
// CheckRadioButton over DialogItem (which walks every child of the dialog and each child's children).
void CheckDialogRadio(HWND dialog, int firstId, int lastId, int checkId);
