// The closing pages of the settings sheet: the closing switches ("Closing positions"), the closing
// templates, the order parameters of closing orders and the FX market's closing parameters. Each is a
// page dialog with the sheet's four callbacks; the switches page tells the others of its boxes through
// the event bus while the sheet is open, so they follow changes that are not saved yet.
#pragma once

#include <windows.h>

void ClosingSwitchesPage_Load(HWND page, void* settings);
void ClosingSwitchesPage_Enable(HWND page, void* unused);
int ClosingSwitchesPage_Validate(HWND page, int report);
void ClosingSwitchesPage_Save(HWND page, void* settings);
INT_PTR CALLBACK ClosingSwitchesPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void CloseTemplatesPage_Load(HWND page, void* settings);
void CloseTemplatesPage_Enable(HWND page, void* unused);
int CloseTemplatesPage_Validate(HWND page, int report);
void CloseTemplatesPage_Save(HWND page, void* settings);
INT_PTR CALLBACK CloseTemplatesPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void CloseOrderParamsPage_Load(HWND page, void* settings);
void CloseOrderParamsPage_Enable(HWND page, void* unused);
int CloseOrderParamsPage_Validate(HWND page, int report);
void CloseOrderParamsPage_Save(HWND page, void* settings);
INT_PTR CALLBACK CloseOrderParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void FxMarketParamsPage_Load(HWND page, void* settings);
void FxMarketParamsPage_Enable(HWND page, void* unused);
int FxMarketParamsPage_Validate(HWND page, int report);
void FxMarketParamsPage_Save(HWND page, void* settings);
INT_PTR CALLBACK FxMarketParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
