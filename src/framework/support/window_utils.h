// Placement and text measures of windows.
#pragma once

#include <windows.h>

// The work area of the monitor nearest to the window, else of the primary screen, else the desktop's
// client rectangle. Always true.
bool GetWindowWorkArea(HWND window, RECT* area);
// Moves the window so that its centre is the centre of its work area; size and z-order kept, not
// activated.
void CenterWindowInWorkArea(HWND window);
// The extent of the text on the screen, with the font when one is given.
void MeasureText(HFONT font, const char* text, int* width, int* height);
int MeasureTextWidth(HFONT font, const char* text);
// A column (a line, when `rows` is set) of a host list that the user froze: a fixed one that does not
// carry the style bit of the table's own fixed column.
bool IsUserFixedColumn(HWND list, int position, bool rows = false);
