// Texts, menus, dialog templates and images of the module's resources, in the host's language.
#pragma once

#include <windows.h>

#include <string>

// The texts, menus and images below come through the module object's LoadPluginResource
// (framework/host/plugin_module.h), in the host's language.
// A text of the string table in the ANSI code page, at most 1022 characters; empty when missing.
std::string LoadResString(int id);
// The string-table text used as a printf format with the arguments; at most 2047 characters.
std::string FormatResText(int id, ...);
// A menu built from the module's menu template; the caller owns it. Null when there is none.
HMENU LoadMenuFromResource(int id);
// Of a light and a dark image, the one the host's current theme shows.
int ThemedImageId(int lightId, int darkId);
// An image that follows the host's light or dark theme.
HANDLE LoadThemedImage(int lightId, int darkId, int size, UINT imageType);
// The host's message box; the id of the pressed button.
int HostMessageBox(HWND owner, const char* text, const char* caption, UINT flags);
int HostMessageBoxEx(HWND owner, const char* text, const char* caption, UINT flags, void* buttons, int count);
