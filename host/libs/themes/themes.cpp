// Stand-in of the host's themed-controls library.
// Exported through vazozu.def, under the names the terminal's own library has.
#define VAZOZU_API
// Measures and paints themed pieces with plain GDI calls on the caller's device context, and
// answers colour and popup questions from two file-wide integers. SimThemesSetCurrentTheme decides
// which column GetColor reads, and SimThemesSetPopupChoice decides what YTrackPopupMenu returns.
// Both values stay in force until they are set again, so a popup choice answers later menus too.
#define SIM_THEMES_API __declspec(dllexport)
#include "platform/vazozu.h"
#include "themes_control.h"

namespace {
// GetColor tests this for 2, which picks the dark column; other values, including the initial 0,
// give the light one.
int g_currentTheme = 0;
int g_popupChoice = 0;
}

void SimThemesSetPopupChoice(int commandId) { g_popupChoice = commandId; }

BOOL ycontrols::themes::MeasureString(HDC dc, const char* text, HFONT font, SIZE* size) {
    if (!dc || !text || !size) return FALSE;
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    // DT_CALCRECT draws nothing and resizes this box to fit the text, so the measured size is the
    // box's extent afterwards. The font must be selected before the call, since the measurement
    // uses whatever the context holds.
    RECT box = {0, 0, size->cx, size->cy};
    const int height = DrawTextA(dc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (previous) SelectObject(dc, previous);
    // Zero height counts as failure only when there is text to measure; an empty string still
    // succeeds.
    if (height <= 0 && text[0]) return FALSE;
    size->cx = box.right - box.left;
    size->cy = box.bottom - box.top;
    return TRUE;
}

void ycontrols::themes::InitControl(HWND) {}

void ycontrols::themes::UninitControl(HWND) {}

BOOL ycontrols::themes::DrawMenuItem(HWND, HDC dc, const MENUITEMINFOA* info, const RECT* itemRect, const RECT*,
                                     const char* text, const RECT* textRect, HBITMAP, const RECT*, const char*,
                                     const RECT*) {
    if (!dc || !itemRect) return FALSE;
    const bool disabled = info && (info->fState & MFS_DISABLED);
    FillRect(dc, itemRect, GetSysColorBrush(COLOR_MENU));
    // A copy is shifted, so the caller's rectangle stays as it was. A text rectangle starting at
    // 30 puts the text at 50.
    RECT rect = textRect ? *textRect : *itemRect;
    rect.left += 20;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    DrawTextA(dc, text ? text : "", -1, &rect, DT_SINGLELINE | DT_VCENTER);
    return TRUE;
}

int ycontrols::themes::YTrackPopupMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*) {
    if (!menu || !g_popupChoice) return 0;
    // The choice is looked up by command identifier, not position (the FALSE argument), so a
    // command the menu doesn't hold answers 0, just like a dismissed menu.
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(g_popupChoice), FALSE, &info)) return 0;
    if (info.fState & (MFS_DISABLED | MFS_GRAYED)) return 0;
    return g_popupChoice;
}

void ycontrols::vovuv::DrawTextInCell(HDC dc, const char* text, const RECT* rect, HFONT font, COLORREF color) {
    if (!dc || !rect) return;
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    RECT box = *rect;
    DrawTextA(dc, text ? text : "", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (previous) SelectObject(dc, previous);
}

int ycontrols::themes::CurrentTheme() { return g_currentTheme; }

const char* ycontrols::themes::GetDarkImageListPropName() { return "YThemesDarkImageList"; }

void SimThemesSetCurrentTheme(int theme) { g_currentTheme = theme; }

// The real library's colours are its own; these are distinct from the light colours that older INI
// files hold, so that a test can tell a theme colour from a stored one.
COLORREF ycontrols::themes::GetColor(int code) {
    struct ThemeColor {
        int code;
        COLORREF light;
        COLORREF dark;
    };
    // Searched from top to bottom by code. Code 39 gives RGB(45, 45, 45) under theme 2 and
    // RGB(240, 240, 240) otherwise.
    static const ThemeColor kColors[] = {
        {1, RGB(0, 0, 0), RGB(230, 230, 230)},       {7, RGB(0, 0, 0), RGB(220, 220, 220)},
        {8, RGB(51, 51, 51), RGB(200, 200, 200)},    {39, RGB(240, 240, 240), RGB(45, 45, 45)},
        {42, RGB(194, 230, 245), RGB(46, 74, 90)},   {43, RGB(213, 232, 208), RGB(54, 74, 46)},
        {44, RGB(250, 246, 216), RGB(88, 78, 46)},   {45, RGB(245, 172, 168), RGB(106, 53, 53)},
        {62, RGB(128, 128, 128), RGB(122, 122, 122)}, {70, RGB(30, 30, 30), RGB(230, 230, 230)},
    };
    for (const ThemeColor& color : kColors) {
        if (color.code == code) return g_currentTheme == 2 ? color.dark : color.light;
    }
    // An unlisted code gives 0, which is also black, so a caller can't tell it from the light
    // colour of code 1.
    return 0;
}
