// What the settings' section records share in their accessors: the static getters read the one settings
// object through SettingOr (framework/support/settings.h) and, while there is none, give the empty answer
// of their family; kinds and slots out of range read as that empty answer too.
#pragma once

#include <string>

#include "framework/host/plugin_module.h"
#include "records/settings_records.h"
#include "records/static_tables.h"

namespace settings_access {

inline const char* Text(const std::string& text) { return text.c_str(); }
inline std::string TextOrEmpty(const char* text) { return text ? text : ""; }

inline bool IsParameterSlot(int slot) { return slot >= kLongSlot && slot <= kTriFileSlot; }

// The settings file the host names; empty before the host named one.
inline std::string ModuleIniFile() { return g_pluginModule ? g_pluginModule->GetIniFileName() : std::string(); }

}  // namespace settings_access
