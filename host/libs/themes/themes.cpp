// Stand-in of the host's themed-controls library.
#define VAZOZU_API __declspec(dllexport)
#include "platform/vazozu.h"
#include "themes_control.h"

namespace {
int g_currentTheme = 0;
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
    return 0;
}
