// An edit box laid over one cell of the host's list control, so that a dialog can let the user type a
// value into a table, and the forwarding through which the dialog hears that edit box and the table's
// scrolling.
#pragma once

#include <windows.h>

extern const char kCellEditPrevProp[];  // "EQL_PREV_PROP"

// The edit window over the cell, one pixel taller than the cell above and below; null when it cannot
// be created.
HWND CreateCellEdit(HWND list, int column, int row, int controlId, DWORD extraStyles);
// The cell editor while one exists: the list control's first child.
HWND GetCellEdit(HWND list);
// The list control's commands and edit colours go on to its parent, and its scrolling reaches the
// parent as WM_NOTIFY with the scroll or wheel message as the code. Attached again to every re-created
// list control.
void AttachCellEditForwarding(HWND list);
LRESULT CALLBACK CellEditForwardProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
