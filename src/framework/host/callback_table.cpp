// The entry points the host calls. Each reads the global module at the moment of the call, and none
// lets an exception reach the host.
#include <exception>

#include "framework/host/plugin_module.h"

namespace {

// Runs a call on the module and returns its result, or the fallback when there is no module or the
// call throws. The host therefore cannot tell a failure from a real result equal to the fallback,
// so pick a fallback that is a harmless answer for that entry.
template <class Result, class Call>
Result Guarded(Result fallback, Call call) {
    if (!g_pluginModule) return fallback;
    try {
        return call(*g_pluginModule);
    } catch (...) {
        return fallback;
    }
}

// The same guard for entries without a result: the exception is dropped, and the host learns
// nothing of it.
template <class Call>
void GuardedVoid(Call call) {
    if (!g_pluginModule) return;
    try {
        call(*g_pluginModule);
    } catch (...) {
    }
}

// The module answers with a bool here and in similar entries, and the table's functions return
// int, hence the explicit 1 or 0.
int CbOnHostQuery() {
    return Guarded(0, [](CVemoPluginModule& m) { return m.OnHostQuery() ? 1 : 0; });
}
int CbOnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded(0, [&](CVemoPluginModule& m) { return m.OnWindowMessage(window, message, wParam, lParam) ? 1 : 0; });
}
int CbShutdown() {
    return Guarded(0, [](CVemoPluginModule& m) { return m.Shutdown() ? 1 : 0; });
}
void CbSetHostAppearance(const HOST_APPEARANCE* block) {
    GuardedVoid([&](CVemoPluginModule& m) { m.SetHostAppearance(block); });
}
// The result type is named because the fallback 0 alone would make it int, and a 64-bit INT_PTR
// from the module would be cut to 32 bits on its way out.
INT_PTR CbRestoreWindows(void* a, void* b, void* c, void* d, int e) {
    return Guarded<INT_PTR>(0, [&](CVemoPluginModule& m) { return m.RestoreWindows(a, b, c, d, e); });
}
// The answer is 1, not 0, when there is no module, when the call throws, and when the host's id
// maps to none of the module's commands (-1). In the first and last case the buffer is not
// written.
int CbGetMenuHint(int hostCommandId, char* buffer, int size) {
    return Guarded(1, [&](CVemoPluginModule& m) {
        const int local = m.HostIdToLocalId(hostCommandId);
        return local == -1 ? 1 : m.GetMenuHint(local, buffer, size);
    });
}
void CbOnHostSignal() {
    GuardedVoid([](CVemoPluginModule& m) { m.OnHostSignal(); });
}
void CbLoadStatusChanges() {
    GuardedVoid([](CVemoPluginModule& m) { m.LoadStatusChanges(); });
}
void CbSubscribeHostData(int value) {
    GuardedVoid([&](CVemoPluginModule& m) { m.SubscribeHostData(value); });
}
void CbOnHostStateChanged(int a, int b) {
    GuardedVoid([&](CVemoPluginModule& m) { m.OnHostStateChanged(a, b); });
}
void CbOnHostValueChanged(int value) {
    GuardedVoid([&](CVemoPluginModule& m) { m.OnHostValueChanged(value); });
}
void CbPostModuleMessage(const HOST_MODULE_MESSAGE* message) {
    // Tested before the guard, because reading through a null pointer is not a C++ exception that
    // the guard could be relied on to catch.
    if (!message) return;
    GuardedVoid([&](CVemoPluginModule& m) { m.PostModuleMessage(message->messageId, message->pointer, message->value); });
}
void CbOnSettingsFileChanged() {
    GuardedVoid([](CVemoPluginModule& m) { m.OnSettingsFileChanged(); });
}
void CbOnHostRefresh() {
    GuardedVoid([](CVemoPluginModule& m) { m.OnHostRefresh(); });
}
int CbOnTableRow(int kind, int tableId, const void* record, int size) {
    return Guarded(0, [&](CVemoPluginModule& m) { return m.OnTableRow(kind, tableId, record, size) ? 1 : 0; });
}
int CbOnHostCheck(int value) {
    return Guarded(0, [&](CVemoPluginModule& m) { return m.OnHostCheck(value) ? 1 : 0; });
}
void CbOnHostData(const void* record) {
    GuardedVoid([&](CVemoPluginModule& m) { m.OnHostData(record); });
}
// INT_PTR is named for the same reason as in CbRestoreWindows: deduced from the 0 it would be int.
INT_PTR CbOnHostEvent(int code, void* a, void* b, void* c) {
    return Guarded<INT_PTR>(0, [&](CVemoPluginModule& m) { return m.OnHostEvent(code, a, b, c); });
}
void CbOnPricesRequest() {
    GuardedVoid([](CVemoPluginModule& m) { m.OnPricesRequest(); });
}
void CbAddTableContextMenu(int tableKind, HMENU menu) {
    GuardedVoid([&](CVemoPluginModule& m) { m.AddTableContextMenu(tableKind, menu); });
}
// The module's own int goes back unchanged here, not reduced to 1 or 0.
int CbOnHostNotify(void* a, int b, void* c) {
    return Guarded(0, [&](CVemoPluginModule& m) { return m.OnHostNotify(a, b, c); });
}
void CbOnTick(void* a, void* b) {
    GuardedVoid([&](CVemoPluginModule& m) { m.OnTick(a, b); });
}
int CbOnHostRequest(int requestId, int* buffer, int size) {
    return Guarded(0, [&](CVemoPluginModule& m) { return m.OnHostRequest(requestId, buffer, size); });
}

}  // namespace

// Connects the table the host calls through to the functions above. They are plain functions
// without an object, which is why each looks up the global module itself. A new entry needs its
// wrapper above and its assignment here.
void CVemoPluginModule::FillCallbackTable() {
    PLUGIN_CALLBACK_TABLE& t = m_callbacks;
    // Tells the reader of the table how many bytes this build of it has.
    t.size = sizeof(PLUGIN_CALLBACK_TABLE);
    t.OnHostQuery = CbOnHostQuery;
    t.OnWindowMessage = CbOnWindowMessage;
    t.Shutdown = CbShutdown;
    t.SetHostAppearance = CbSetHostAppearance;
    t.RestoreWindows = CbRestoreWindows;
    t.GetMenuHint = CbGetMenuHint;
    t.OnHostSignal = CbOnHostSignal;
    t.LoadStatusChanges = CbLoadStatusChanges;
    t.SubscribeHostData = CbSubscribeHostData;
    t.OnHostStateChanged = CbOnHostStateChanged;
    t.OnHostValueChanged = CbOnHostValueChanged;
    t.PostModuleMessage = CbPostModuleMessage;
    t.OnSettingsFileChanged = CbOnSettingsFileChanged;
    t.OnHostRefresh = CbOnHostRefresh;
    t.OnTableRow = CbOnTableRow;
    t.OnHostCheck = CbOnHostCheck;
    t.OnHostData = CbOnHostData;
    t.OnHostEvent = CbOnHostEvent;
    t.OnPricesRequest = CbOnPricesRequest;
    t.AddTableContextMenu = CbAddTableContextMenu;
    t.OnHostNotify = CbOnHostNotify;
    t.OnTick = CbOnTick;
    t.OnHostRequest = CbOnHostRequest;
}
