#include "framework/ui/plugin_wnd.h"

#include "framework/host/plugin_module.h"

const char kPluginWindowClass[] = "CPluginRootChildWnd";

// Windows of this class get the platform's default processing until an object is bound to them.
LRESULT CALLBACK WindowProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterPluginWindowClass() {
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = WindowProcThunk;
    wc.hInstance = GetPluginInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPluginWindowClass;
    return RegisterClassA(&wc) != 0;
}

void UnregisterPluginWindowClass() { UnregisterClassA(kPluginWindowClass, GetPluginInstance()); }
