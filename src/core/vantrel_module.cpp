#include "core/vantrel_module.h"

#include <cstdio>

#include "core/storage_controller.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "framework/support/version.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

const char kModuleCaption[] = "Vantrel";
int g_notifyCommandId = -1;

namespace {

// Commands outside the menu that still need host ids: table context menus, the status-changes and
// rollover-orders windows and the margin-rollover result window.
const int kExtraCommands[] = {40026, 40008, 40063, 40064, 40065, 40066, 40067, 40068, 40069, 40070, 40071, 40072,
                              40073, 40074, 40075, 40076, 40077, 40078, 40079, 40080, 40081, 40082, 40083, 40084,
                              40085, 40086, 40087, 40088, 40089, 40090, 40091, 40092, 40093, 40094, 40095, 40096,
                              40097, 40098, 40099, 40100, 40101, 40011, 40058, 40012, 40013, 40020, 40027, 40042,
                              40028, 40029, 40030, 40031, 40032, 40059, 40060, 40061, 40062};

std::string FormatResString(int id, const std::string& argument) {
    const std::string format = LoadResString(id);
    char text[1024];
    snprintf(text, sizeof text, format.c_str(), argument.c_str());
    return text;
}

}  // namespace

void RegisterModuleCommand(int localId) {
    if (!g_pluginModule) return;
    const int hostId = CallHost<9>();
    if (hostId >= 1) g_pluginModule->AddMenuMapEntry(hostId, localId);
}

CVantrel_Module::CVantrel_Module(HINSTANCE instance)
    : CVemoPluginModule(instance),
      m_storage(std::make_unique<CVantrel_StorageController>()),
      m_settings(std::make_unique<CVantrel_Settings>()) {
    CreateEventBus();
}

CVantrel_Module::~CVantrel_Module() {
    DestroyEventBus();
    m_settings.reset();
    m_storage.reset();
}

bool CVantrel_Module::InitEx(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                             const std::string& iniPath, int interfaceVersion, int extra, int* errorCode,
                             char* errorText, unsigned int errorTextSize) {
    if (!CVemoPluginModule::InitEx(host, functions, callbacks, iniPath, interfaceVersion, extra, errorCode, errorText,
                                   errorTextSize)) {
        return false;
    }
    m_settings->Load(GetIniFileName().c_str(), false);
    return true;
}

bool CVantrel_Module::Shutdown() {
    m_settings->SaveLastValues();
    return CVemoPluginModule::Shutdown();
}

void CVantrel_Module::OnSettingsFileChanged() {
    m_settings->Load(GetIniFileName().c_str(), true);
    CVemoPluginModule::OnSettingsFileChanged();
}

BOOL CVantrel_Module::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == 0 && lParam != 0 &&
        ApplyThreadNotify(HostIdToLocalId(LOWORD(wParam)), reinterpret_cast<THREAD_NOTIFY*>(lParam))) {
        return 1;
    }
    return CVemoPluginModule::OnWindowMessage(window, message, wParam, lParam);
}

bool CVantrel_Module::ApplyThreadNotify(int localId, THREAD_NOTIFY* notify) {
    if (localId != ID_CMD_THREAD_NOTIFY || !notify) return false;
    if (notify->kind == kPairFilesLoadedNotify) {
        PAIR_FILE_JOB* job = static_cast<PAIR_FILE_JOB*>(notify->data);
        if (g_vantrelSettings) {
            g_vantrelSettings->ApplyPairFileMaps(job);
        } else {
            delete job;
        }
    }
    delete notify;
    return true;
}

CVantrel_StorageController* GetStorageController() {
    auto* module = dynamic_cast<CVantrel_Module*>(g_pluginModule);
    return module ? module->GetStorage() : nullptr;
}

void AddStoredClient(const FIRM_CLIENT& client) {
    if (CVantrel_StorageController* storage = GetStorageController()) storage->AddClient(client);
}

const std::set<FIRM_CLIENT>& GetStoredClients() {
    static const std::set<FIRM_CLIENT> kNone;
    CVantrel_StorageController* storage = GetStorageController();
    return storage ? storage->GetClients() : kNone;
}

bool CVantrel_Module::CheckHostVersion(int interfaceVersion, int extra, int* errorCode, char* errorText,
                                       unsigned int errorTextSize) {
    const bool hasNewestEntry = HasHostEntry<333>();
    if (interfaceVersion == kHostInterfaceVersion && hasNewestEntry) return true;
    const bool result = CVemoPluginModule::CheckHostVersion(interfaceVersion, extra, errorCode, errorText, errorTextSize);
    std::string text;
    if (interfaceVersion < kHostInterfaceVersion || !hasNewestEntry) {
        text = FormatResString(IDS_HOST_TOO_OLD, GetModuleVersionString(GetInstance(), "ProductVersion"));
    } else {
        text = FormatResString(IDS_HOST_NOT_SUPPORTED, GetModuleVersionString(nullptr, "FileVersion"));
    }
    CopyTextToBuffer(errorText, errorTextSize, text.c_str());
    return result;
}

void CVantrel_Module::RegisterCommands() {
    const int notifyId = CallHost<9>();
    if (notifyId > 0) {
        g_notifyCommandId = notifyId;
        AddMenuMapEntry(notifyId, ID_CMD_THREAD_NOTIFY);
    }
    for (int localId : kExtraCommands) RegisterModuleCommand(localId);
}

bool CVantrel_Module::AddMenu() {
    m_hostMenu = nullptr;
    if (m_menu) DestroyMenu(m_menu);
    m_menu = LoadMenuFromResource(IDR_MAIN_MENU);
    if (!m_menu) return true;
    HMENU popup = IsMenu(m_menu) ? GetSubMenu(m_menu, 0) : nullptr;
    if (!popup) return false;
    HMENU hostMenu = CallHost<7>(kModuleCaption);
    if (!hostMenu) return false;
    if (!CopyMenuToHost(popup, hostMenu)) {
        CallHost<8>(kModuleCaption);
        return false;
    }
    m_hostMenu = hostMenu;
    return true;
}
