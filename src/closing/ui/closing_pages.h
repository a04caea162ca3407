// The closing pages of the settings sheet: the closing switches ("Closing positions"), the closing
// templates, the order parameters of closing orders and the FX market's closing parameters. Each is a
// page dialog with the sheet's four callbacks; the switches page tells the others of its boxes through
// the event bus while the sheet is open, so they follow changes that are not saved yet.
#pragma once

#include <windows.h>

// Events of the closing pages; the first argument is 1 when the box is now ticked, else 0.
enum ClosingPageEvent : int {
    kEventCloseByFundsLevel = 1000,
    kEventCloseByMarginLevel = 1001,
    kEventCloseOnFxMarket = 1002,
    kEventCloseFuturesBySpot = 1003,
    kEventCloseFuturesByFut = 1004,
    kEventStockSmallLots = 1012,
    kEventFxSmallLotsClass = 1013,
    kEventCloseOptions = 1014,
};

struct ClosingSwitchesPage {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct CloseTemplatesPage {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct CloseOrderParamsPage {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct FxMarketParamsPage {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};
