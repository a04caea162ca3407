// The terminal's themed-controls library as the platform's own compiler builds it from the module's
// declarations: each function answers a fixed value. The names check loads the module against it.
#define VAZOZU_API __declspec(dllexport)
#include "platform/vazozu.h"

// The qualified definitions must match declarations in the header, so a changed signature there
// stops the build instead of yielding a stub under a different name. The answers are constants and
// no argument is read, so handles and pointers passed in are left untouched.
int ycontrols::themes::CurrentTheme() { return 2; }
// Three different parts make a swapped channel visible: the value is 0x00030201, with red in the
// low byte.
COLORREF ycontrols::themes::GetColor(int) { return RGB(1, 2, 3); }
const char* ycontrols::themes::GetDarkImageListPropName() { return "StubDarkImageList"; }
BOOL ycontrols::themes::MeasureString(HDC, const char*, HFONT, SIZE*) { return FALSE; }
void ycontrols::themes::InitControl(HWND) {}
void ycontrols::themes::UninitControl(HWND) {}
BOOL ycontrols::themes::DrawMenuItem(HWND, HDC, const MENUITEMINFOA*, const RECT*, const RECT*, const char*,
                                     const RECT*, HBITMAP, const RECT*, const char*, const RECT*) {
    return TRUE;
}
int ycontrols::themes::YTrackPopupMenu(HMENU, UINT, int, int, int, HWND, const RECT*) { return 0; }
void ycontrols::vovuv::DrawTextInCell(HDC, const char*, const RECT*, HFONT, COLORREF) {}
BOOL ycontrols::vlists::Subclass(HWND, void*, ItemTextFn, ItemDataFn, CountFn, FindFn) { return TRUE; }
void ycontrols::vlists::Refill(HWND) {}
BOOL ycontrols::SearchLB::Create(HWND) { return TRUE; }
bool ycontrols::SearchLB::IsSearchListBox(HWND) { return false; }
bool ycontrols::SearchLB::IsFiltered(HWND) { return false; }
void ycontrols::InitContextSearchComboBox(HWND) {}

// Returns 0 without writing the caller's buffer, not even a terminator, so its earlier contents
// stay.
DWORD YGetPrivateProfileString(const char*, const char*, const char*, const char*, char*, DWORD) { return 0; }
DWORD YGetPrivateProfileSection(const char*, const char*, char*, DWORD) { return 0; }
