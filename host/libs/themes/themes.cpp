// Stand-in of the host's themed-controls library.
#define VAZOZU_API __declspec(dllexport)
#include "platform/vazozu.h"
#include "themes_control.h"

namespace {
int g_currentTheme = 0;
}

int ycontrols::themes::CurrentTheme() { return g_currentTheme; }

void SimThemesSetCurrentTheme(int theme) { g_currentTheme = theme; }
