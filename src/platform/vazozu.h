// The host's themed-controls library, VAzozu.dll.
#pragma once

#include <windows.h>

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
}  // namespace themes
}  // namespace ycontrols

// Profile readers without the platform's length limits; the arguments mean what the platform's mean.
// A value: its length; size - 1 when it filled the buffer; 0 when missing or empty.
extern "C" VAZOZU_API DWORD YGetPrivateProfileString(const char* file, const char* section, const char* key,
                                                     const char* defaultValue, char* buffer, DWORD size);
// A section as "key=value" strings, each ended by a zero character and the list by one more: the number
// of characters without the last zero; size - 2 when it filled the buffer; 0 when missing.
extern "C" VAZOZU_API DWORD YGetPrivateProfileSection(const char* file, const char* section, char* buffer,
                                                      DWORD size);
