// Controls of the themed-controls stand-in that tests and the simulated terminal use.
#pragma once

#ifndef VAZOZU_API
#define VAZOZU_API __declspec(dllimport)
#endif

extern "C" VAZOZU_API void SimThemesSetCurrentTheme(int theme);
