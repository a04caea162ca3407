// The library's entry point: one module object lives while the library is loaded.
#include <new>

#include "core/vantrel_module.h"
#include "framework/ui/plugin_wnd.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(instance);
            // Without the module object the host would call into nothing: the attach fails instead.
            try {
                if (!new (std::nothrow) CVantrel_Module(instance)) return FALSE;
            } catch (...) {
                return FALSE;
            }
            break;
        case DLL_PROCESS_DETACH:
            // At process exit the process is torn down anyway; only an unload frees the object.
            if (!reserved) {
                UnregisterPluginWindowClass();
                delete g_pluginModule;
            }
            break;
    }
    return TRUE;
}
