// Controls of the themed-controls stand-in that tests and the simulated terminal use.
#pragma once

#ifndef VAZOZU_API
#define VAZOZU_API __declspec(dllimport)
#endif

extern "C" VAZOZU_API void SimThemesSetCurrentTheme(int theme);
// Popup menus are never shown: YTrackPopupMenu answers as if the user had chosen this command (0: the
// menu was dismissed). A disabled item cannot be chosen and answers 0.
extern "C" VAZOZU_API void SimThemesSetPopupChoice(int commandId);
