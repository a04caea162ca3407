// The closing pages of the settings sheet: the closing switches ("Closing positions"), the closing
// templates, the order parameters of closing orders and the FX market's closing parameters. Each is a
// page dialog with the sheet's four callbacks; the switches page tells the others of its boxes through
// the event bus while the sheet is open, so they follow changes that are not saved yet.
#pragma once

#include <initializer_list>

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

// A field refused on a page: "Value of field "%s" is not defined." (or, with `incorrect`, "... is
// incorrect.") naming the label text, under the error caption, with the focus on the control. Shown only
// when asked for; always false.
bool RefusePageField(HWND page, bool show, const char* label, int focusId, bool incorrect = false);

// A field whose text is checked as it stands when the page is validated: its keystroke filter sees typing
// and pasting only, and a text set otherwise (by an accessibility or automation tool) would be saved as
// it reads. A number field gives its decimals, integer digits and sign flag (0: not below zero) as its
// filter has them; a
// text field gives decimals -1, its longest length as `digits` and kTypedTextNoComma as its flag when
// it goes into a line of the orders export, whose fields a comma separates. The label is the text that
// names the field (0: the static text just before the field).
constexpr int kTypedTextNoComma = 1;
struct TYPED_FIELD {
    int id;
    int labelId;
    int decimals;
    int digits;
    int flag;
};
// The first enabled field whose text its filter would not have let through (not a number, out of its
// range, too long, a comma where none may stand) is refused as incorrect, named and focused; true when
// none is.
bool CheckTypedFields(HWND page, bool show, std::initializer_list<TYPED_FIELD> fields);
