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

// What a worker thread hands to the user-interface thread: sent as WM_COMMAND to the host's main window
// with the notify command's host id in wParam and the record in lParam; the receiver owns both the
// record and its data.
struct THREAD_NOTIFY {
    int kind;    // 0 mail client event, 1 database writer event, 2 pair-file maps loaded
    void* data;  // kind 2: a PAIR_FILE_JOB
};
constexpr int kPairFilesLoadedNotify = 2;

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
    // Worker threads' notifications arrive here; everything else goes to the base.
    BOOL OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Dispatches and frees a worker's record; false (the record untouched) unless the local id is the
    // notify command's and there is a record.
    static bool ApplyThreadNotify(int localId, THREAD_NOTIFY* notify);

    HMENU GetHostMenu() const { return m_hostMenu; }
    CVantrel_StorageController* GetStorage() const { return m_storage.get(); }
    CVantrel_Settings* GetSettings() const { return m_settings.get(); }

private:
    HMENU m_hostMenu = nullptr;
    std::unique_ptr<CVantrel_StorageController> m_storage;
    std::unique_ptr<CVantrel_Settings> m_settings;
};
