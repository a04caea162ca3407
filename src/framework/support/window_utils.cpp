/*
 * Places windows within the usable part of their monitor, measures text on the screen's device
 * context, and tells which fixed lines or columns of a host list are the user's own. Centring
 * takes its rectangle from the work area lookup, and the width measure is the general one with the
 * height left out.
 */
#include "framework/support/window_utils.h"

#include <cstring>

#include "platform/vovuv.h"

bool GetWindowWorkArea(HWND window, RECT* area) {
    if (!area) return true;
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    // Each source is tried only when the one before fails, so the desktop's client rectangle is
    // the last resort.
    if (monitor && GetMonitorInfoA(monitor, &info)) {
        *area = info.rcWork;
    } else if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, area, 0)) {
        GetClientRect(GetDesktopWindow(), area);
    }
    return true;
}

void CenterWindowInWorkArea(HWND window) {
    RECT area = {}, frame = {};
    GetWindowWorkArea(window, &area);
    if (!GetWindowRect(window, &frame)) return;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // For an area from 0 to 1920 and a window 800 wide, left is 0 + 960 - 400 = 560. A window
    // wider than the area starts left of it.
    const int left = area.left + (area.right - area.left) / 2 - width / 2;
    const int top = area.top + (area.bottom - area.top) / 2 - height / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MeasureText(HFONT font, const char* text, int* width, int* height) {
    SIZE extent = {};
    HDC screen = GetDC(nullptr);
    if (screen) {
        // The former font is selected back before the context is released, so that the caller's
        // font is not left selected in it. Without a font the context's own measures the text.
        HGDIOBJ previous = font ? SelectObject(screen, font) : nullptr;
        if (text) GetTextExtentPoint32A(screen, text, static_cast<int>(strlen(text)), &extent);
        if (previous) SelectObject(screen, previous);
        ReleaseDC(nullptr, screen);
    }
    // A null text, or no screen context, gives 0 for both measures; either output may be null.
    if (width) *width = extent.cx;
    if (height) *height = extent.cy;
}

int MeasureTextWidth(HFONT font, const char* text) {
    int width = 0;
    MeasureText(font, text, &width, nullptr);
    return width;
}

bool IsUserFixedColumn(HWND list, int position, bool rows) {
    if (position < 0) return false;
    int fixedRows = 0, fixedColumns = 0;
    GetFixed(list, &fixedRows, &fixedColumns);
    // Fixed lines and columns are the leading ones: with 2 fixed, positions 0 and 1 go on to the
    // style check.
    if (position >= (rows ? fixedRows : fixedColumns)) return false;
    const int style = rows ? GetStyle(list, position, -1) : GetStyle(list, -1, position);
    return (style & kListStyleOwnFixed) == 0;
}
