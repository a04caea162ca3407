/*
 * Defines the module's caption and the state for notifying the user-interface thread, and chooses
 * the owner of its dialogs.
 */
#include "framework/host/module_identity.h"

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"

const char kModuleCaption[] = "Vantrel";
int g_notifyCommandId = -1;
HWND g_notifyTargetWindow = nullptr;

const char* GetModuleCaption() { return QueryPluginName(false); }

HWND GetOwnerWindow() {
    HWND frame = CFrontClient::GetHostWindow(1);
    // GetLastActivePopup answers the frame itself when it has no popup, so the fallback below
    // serves a missing frame.
    HWND popup = frame ? GetLastActivePopup(frame) : nullptr;
    return popup ? popup : CFrontClient::GetOwnerWindow();
}
