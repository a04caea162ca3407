// The module's window class for its child windows in the host's frame.
#pragma once

#include <windows.h>

extern const char kPluginWindowClass[];  // "CPluginRootChildWnd"

// Registers the module's window class; true on success.
bool RegisterPluginWindowClass();
LRESULT CALLBACK WindowProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
