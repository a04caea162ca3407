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

void FxPositionRolloverPage_Load(HWND page, void* settings);
void FxPositionRolloverPage_Enable(HWND page, void* unused);
int FxPositionRolloverPage_Validate(HWND page, int report);
void FxPositionRolloverPage_Save(HWND page, void* settings);
INT_PTR CALLBACK FxPositionRolloverPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void FxRolloverParamsPage_Load(HWND page, void* settings);
void FxRolloverParamsPage_Enable(HWND page, void* unused);
int FxRolloverParamsPage_Validate(HWND page, int report);
void FxRolloverParamsPage_Save(HWND page, void* settings);
INT_PTR CALLBACK FxRolloverParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void FxClassesPage_Load(HWND page, void* settings);
void FxClassesPage_Enable(HWND page, void* unused);
int FxClassesPage_Validate(HWND page, int report);
void FxClassesPage_Save(HWND page, void* settings);
INT_PTR CALLBACK FxClassesPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

extern const SETTINGS_PAGE_FEATURE kFxPositionRolloverPage;
extern const SETTINGS_PAGE_FEATURE kFxRolloverParamsPage;
extern const SETTINGS_PAGE_FEATURE kFxClassesPage;
