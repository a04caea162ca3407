// The application module: the risk manager's overrides of the plug-in module.
#pragma once

#include "framework/host/plugin_module.h"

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

    HMENU GetHostMenu() const { return m_hostMenu; }

private:
    HMENU m_hostMenu = nullptr;
};
