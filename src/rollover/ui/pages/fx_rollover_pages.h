// The FX rollover's pages of the settings sheet: "FX position rollover" with its master switch, the
// clients filter, leverage templates, currencies and position codes; its "Rollover parameters" (rates,
// comments, partner, rates file and the clients' own rates, with the two-step schema switch); and its
// "Classes and instruments" (currency pairs and the rollover classes). The two sub-pages follow "Roll
// over FX positions" at once through the event bus, and "Classes and instruments" follows the two-step
// schema, before anything is saved.
#pragma once

#include <windows.h>

#include "rollover/ui/pages/rollover_pages.h"
#include "resources/fx_rollover_pages_ids.h"

struct FxPositionRolloverPage {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct FxRolloverParamsPage {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct FxClassesPage {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

extern const SETTINGS_PAGE_FEATURE kFxPositionRolloverPage;
extern const SETTINGS_PAGE_FEATURE kFxRolloverParamsPage;
extern const SETTINGS_PAGE_FEATURE kFxClassesPage;
