// Reading and writing dialog controls: texts, numbers in the user's regional format, combo and list
// boxes, the required-field check, cue banners and the owner-drawn static that shows a list with
// its count. Settings pages use the free functions on their own windows; application dialogs reach
// them through CBaseDlg's members.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Window property of a static drawn by DrawListTextWithCount: the colour of its text.
extern const char kTextColorProp[];  // "TEXT_COLOR_PROP"

// "" when the handle is not a window or has no text.
std::string GetWindowString(HWND window);
std::string GetDlgItemString(HWND window, int id);
// A number typed with the regional separators; 0.0 for an empty or non-numeric text.
double GetDlgItemDouble(HWND window, int id);
// The value at the precision with the regional decimal separator and, when asked, grouped thousands.
void SetWindowNumber(HWND window, double value, int precision, bool group);
void SetDlgItemNumber(HWND window, int id, double value, int precision, bool group);

// -1 without a text; the data is set only when non-zero.
int ComboAddItem(HWND combo, const char* text, LPARAM data);
int ComboInsertItem(HWND combo, int index, const char* text, LPARAM data);
void ComboResetContent(HWND combo);
bool ComboGetSelectedData(HWND combo, LPARAM* data);
// The item data of the selected entry as an int; 0 when nothing is selected.
int ComboGetSelectedInt(HWND combo);
// Selects the entry with exactly that text. Otherwise: nothing selected when `clear` is set, else the
// text goes into an editable combo's field, else the first entry is selected.
int ComboSelectString(HWND combo, const char* text, bool clear);
int ListAddItem(HWND list, const char* text, LPARAM data);
// The selected indexes and their count.
int ListGetSelectedIndexes(HWND list, std::vector<int>* indexes);

// True when the item holds a value. Otherwise, when asked, tells the user which field (by the text of
// its label) has none and gives the item the focus.
bool CheckRequiredItem(HWND dialog, int id, bool show, int labelId);
// The text of the nearest static before the control (a field beside another shares its label), without
// its accelerator mark and closing colon; empty when there is none.
std::string ControlLabelText(HWND control);
// No typed text of a settings page or dialog may hold a control character (below 0x20, or 0x7F): saved,
// a line end would plant keys in the settings file, and sent, fields in a transaction. The first edit of
// the window (at any depth, an editable combo box's among them) whose text holds one is refused: when
// asked, the user is told which field (by its label) and it gets the focus. A multi-line edit's line ends
// part its lines and pass; read-only edits are not looked at. True when no edit holds one.
bool CheckEditTexts(HWND window, bool show);
// A text that goes into a field of fixed room (a transaction's, where a longer one would arrive cut):
// `length` characters (as the text will be taken) above `room` are refused, naming the field by its
// label (the label before the control when `label` is empty) and its room, with the focus on the
// control; told only when asked. True when the text fits.
bool CheckTextRoom(HWND window, bool show, int id, size_t length, int room, const std::string& label = std::string());
LRESULT SetCueBanner(HWND edit, const char* text);
bool IsWindowsVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor);
int DrawListTextWithCount(const DRAWITEMSTRUCT* item);
