// The two functions the host looks up in the library.
#include "framework/host/plugin_module.h"

// A missing module object, a false result and an exception all reach the host as 0, and only a
// true result gives 1. The catch-all keeps C++ exceptions from crossing the C boundary into the
// host.
extern "C" __declspec(dllexport) int PLUGIN_InitEx(void* host, HOST_FUNCTION_TABLE* functions,
                                                   PLUGIN_CALLBACK_TABLE* callbacks, const char* iniPath,
                                                   int interfaceVersion, int extra, int* errorCode, char* errorText,
                                                   unsigned int errorTextSize) {
    if (!g_pluginModule) return 0;
    try {
        // A null path goes on as an empty string, so the module gets a valid pointer.
        return g_pluginModule->InitEx(host, functions, callbacks, iniPath ? iniPath : "", interfaceVersion, extra,
                                      errorCode, errorText, errorTextSize)
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}

// Follows the rules of PLUGIN_InitEx, without the version and error arguments.
extern "C" __declspec(dllexport) int PLUGIN_Init(void* host, HOST_FUNCTION_TABLE* functions,
                                                 PLUGIN_CALLBACK_TABLE* callbacks, const char* iniPath) {
    if (!g_pluginModule) return 0;
    try {
        return g_pluginModule->Init(host, functions, callbacks, iniPath ? iniPath : "") ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
