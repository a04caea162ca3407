#pragma once

#include <windows.h>

#include <string>

// A value of the version resource of a module's file, or of the host's executable for a null handle
// ("ProductVersion", "FileVersion"): "null" when the value is missing, "(null)" when the key is null or
// the resource has no translation.
std::string GetModuleVersionString(HMODULE module, const char* key);
