// The module's window class for its child windows in the host's frame.
#pragma once

#include <windows.h>

extern const char kPluginWindowClass[];  // "CPluginRootChildWnd"

// Registers the module's window class; true on success.
bool RegisterPluginWindowClass();
// Gives the class back when the library is unloaded: the class is global and its procedure lives in
// this library, so a class left behind would outlive the code it points to.
void UnregisterPluginWindowClass();
LRESULT CALLBACK WindowProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
