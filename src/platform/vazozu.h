// The host's themed-controls library, VAzozu.dll.
//
// The terminal and its libraries are built by the platform's own compiler, so the C++ functions below are
// exported under that compiler's decorated names, not under the names this module's compiler gives them.
// vazozu.def beside this header pairs each name the module's code calls with the name the library exports;
// the import library made from it is what the module links. A change of a function's namespace, argument
// or result type here changes the terminal's name as well: the pairing must follow it, and the names
// check (tests/platform) fails, naming the function, until it does.
#pragma once

#include <windows.h>

#include <stddef.h>

// Both compilers read these declarations (the names check builds a stub of the library from them with the
// platform's compiler), so everything that crosses has one layout under either: pointers and handles,
// integers of fixed size, BOOL and bool, and the platform's own records.
static_assert(sizeof(void*) == 8 && sizeof(HWND) == 8 && sizeof(HDC) == 8 && sizeof(HFONT) == 8 &&
                  sizeof(HMENU) == 8 && sizeof(HBITMAP) == 8 && sizeof(LPARAM) == 8,
              "pointers and handles");
static_assert(sizeof(int) == 4 && sizeof(UINT) == 4 && sizeof(DWORD) == 4 && sizeof(COLORREF) == 4 &&
                  sizeof(BOOL) == 4 && sizeof(bool) == 1,
              "integers and truth values");
static_assert(sizeof(RECT) == 16 && offsetof(RECT, bottom) == 12 && sizeof(SIZE) == 8 && offsetof(SIZE, cy) == 4,
              "rectangles and extents");
static_assert(sizeof(MENUITEMINFOA) == 80 && offsetof(MENUITEMINFOA, hSubMenu) == 24 &&
                  offsetof(MENUITEMINFOA, dwItemData) == 48 && offsetof(MENUITEMINFOA, dwTypeData) == 56 &&
                  offsetof(MENUITEMINFOA, cch) == 64 && offsetof(MENUITEMINFOA, hbmpItem) == 72,
              "menu item information");

#ifndef VAZOZU_API
#define VAZOZU_API __declspec(dllimport)
#endif

namespace ycontrols {
namespace themes {
// The host's current theme; 2 is the dark theme, 0 none.
VAZOZU_API int CurrentTheme();
// A colour of the current theme by its code: 1 default row text, 7 and 8 row and label text, 39 backgrounds
// of statics, splitters and dialogs, 42 to 45 margin-level backgrounds, 62 disabled text, 70 the text
// colour that replaces the system window-text colour.
VAZOZU_API COLORREF GetColor(int code);
// The name of the window property under which a control keeps the image list it draws with in the
// dark theme.
VAZOZU_API const char* GetDarkImageListPropName();
// The extent of a text drawn with the font (or the one selected into the device context when the font
// is null) in a box: `size` holds the box on entry and the extent on return. False when the text
// cannot be measured.
VAZOZU_API BOOL MeasureString(HDC dc, const char* text, HFONT font, SIZE* size);
// Gives a control the current theme's look (colours, dark scroll bars); UninitControl withdraws it.
VAZOZU_API void InitControl(HWND window);
VAZOZU_API void UninitControl(HWND window);
// Draws an owner-drawn popup-menu item in the current theme: item window, device context, the item's
// information, its rectangle, the check-mark rectangle, its text, the text rectangle, a bitmap, the
// bitmap rectangle, the accelerator text and its rectangle.
VAZOZU_API BOOL DrawMenuItem(HWND window, HDC dc, const MENUITEMINFOA* info, const RECT* itemRect,
                             const RECT* checkRect, const char* text, const RECT* textRect, HBITMAP bitmap,
                             const RECT* bitmapRect, const char* accelerator, const RECT* acceleratorRect);
// Shows a popup menu whose owner-drawn items carry their menu as item data; the arguments and the
// result are those of TrackPopupMenu.
VAZOZU_API int YTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
}  // namespace themes

namespace vovuv {
// Draws a static's text in a cell of the dark theme: one line, vertically centred, cut with an ellipsis.
VAZOZU_API void DrawTextInCell(HDC dc, const char* text, const RECT* rect, HFONT font, COLORREF color);
}  // namespace vovuv

// Virtual lists: a combo box or list box whose items come from callbacks. The library subclasses the
// control (callers may subclass on top of it) and keeps its items from the callbacks; the standard
// selection messages keep working.
namespace vlists {
typedef const char* (*ItemTextFn)(void* context, int index);  // "" out of range
typedef LPARAM (*ItemDataFn)(void* context, int index);
typedef int (*CountFn)(void* context);
typedef int (*FindFn)(void* context, const char* text, int exact, int start);  // -1 when none
static_assert(sizeof(ItemTextFn) == 8 && sizeof(ItemDataFn) == 8 && sizeof(CountFn) == 8 && sizeof(FindFn) == 8,
              "callbacks");
VAZOZU_API BOOL Subclass(HWND window, void* context, ItemTextFn text, ItemDataFn data, CountFn count, FindFn find);
// Reads the count and the items again and redraws.
VAZOZU_API void Refill(HWND window);
}  // namespace vlists

// Searchable list boxes: typing narrows the shown items. Messages 1124 and 1126 give the number of all
// items and the data of one (wParam its index) whatever the view shows.
namespace SearchLB {
constexpr UINT kMsgItemCount = 1124;
constexpr UINT kMsgItemData = 1126;
VAZOZU_API BOOL Create(HWND listBox);
VAZOZU_API bool IsSearchListBox(HWND window);
// True while the box shows a narrowed view.
VAZOZU_API bool IsFiltered(HWND window);
}  // namespace SearchLB

// Type-ahead search in a combo box.
VAZOZU_API void InitContextSearchComboBox(HWND combo);
}  // namespace ycontrols

// Profile readers without the platform's length limits; the arguments mean what the platform's mean.
// A value: its length; size - 1 when it filled the buffer; 0 when missing or empty.
extern "C" VAZOZU_API DWORD YGetPrivateProfileString(const char* file, const char* section, const char* key,
                                                     const char* defaultValue, char* buffer, DWORD size);
// A section as "key=value" strings, each ended by a zero character and the list by one more: the number
// of characters without the last zero; size - 2 when it filled the buffer; 0 when missing.
extern "C" VAZOZU_API DWORD YGetPrivateProfileSection(const char* file, const char* section, char* buffer,
                                                      DWORD size);
