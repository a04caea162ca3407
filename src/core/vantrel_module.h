// The application module: the risk manager's overrides of the plug-in module.
#pragma once

#include <memory>

#include "framework/host/plugin_module.h"

class CVantrel_StorageController;
class CVantrel_Settings;

// The module's caption: the title of its menu in the host and the source name of its messages.
extern const char kModuleCaption[];

// Host command id of the worker-thread notification command; -1 while the host gave none.
extern int g_notifyCommandId;

// Asks the host for a command id for a local command and records it; nothing when the host gives none.
void RegisterModuleCommand(int localId);

class CVantrel_Module : public CVemoPluginModule {
public:
    explicit CVantrel_Module(HINSTANCE instance);
    ~CVantrel_Module() override;

    bool CheckHostVersion(int interfaceVersion, int extra, int* errorCode, char* errorText,
                          unsigned int errorTextSize) override;
    void RegisterCommands() override;
    bool AddMenu() override;
    // The framework part, then the application's: the module's own settings.
    bool InitEx(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                const std::string& iniPath, int interfaceVersion, int extra, int* errorCode, char* errorText,
                unsigned int errorTextSize) override;
    bool Shutdown() override;
    // The host's settings file changed: its general options are read again.
    void OnSettingsFileChanged() override;

    HMENU GetHostMenu() const { return m_hostMenu; }
    CVantrel_StorageController* GetStorage() const { return m_storage.get(); }
    CVantrel_Settings* GetSettings() const { return m_settings.get(); }

private:
    HMENU m_hostMenu = nullptr;
    std::unique_ptr<CVantrel_StorageController> m_storage;
    std::unique_ptr<CVantrel_Settings> m_settings;
};
