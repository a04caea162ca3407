// Controls of the themed-controls stand-in that tests and the simulated terminal use.
#pragma once

#ifndef SIM_THEMES_API
#define SIM_THEMES_API __declspec(dllimport)
#endif

extern "C" SIM_THEMES_API void SimThemesSetCurrentTheme(int theme);
// Popup menus are never shown: YTrackPopupMenu answers as if the user had chosen this command (0: the
// menu was dismissed). A disabled item cannot be chosen and answers 0.
extern "C" SIM_THEMES_API void SimThemesSetPopupChoice(int commandId);
