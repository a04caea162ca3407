// Protected setting values: the SMTP and database passwords stand in the INI file in the protected
// form that the host maker's library YVault.dll produces and turns back into the plain value. The
// module never interprets that form. The library is loaded by the first read or write that needs it (a
// read of an empty value does not) and kept until the module's shut-down releases it: loading it, and
// the platform's cryptography with it, costs more than reading and writing a whole settings file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/yvault.h"

// Loads YVault.dll from the folder of the host's executable through the host and finds its three
// entry points. On failure the error text (when a buffer is given) says why.
bool LoadProtectedValueLibrary(HMODULE* module, YVaultLastErrorFn* lastError, YVaultReservedFn* reserved,
                               YVaultConvertFn* convert, char* errorText, size_t textSize);

// Releases the library the reads and writes keep, at the module's shut-down (never from the library's
// entry point, where no library may be released). A read or write after it loads the library again.
void ReleaseProtectedValueLibrary();

// Reads a key of the INI file as a plain value. `isProtected` tells whether the file holds it in
// protected form; a plain value marked "$" in the file is protected there at this read.
bool ReadProtectedIniValue(const char* iniPath, const char* section, const char* key, std::string* value,
                           bool* isProtected, char* errorText, size_t textSize);

// Stores a value under a key in protected form. A secret is never written as it stands: a write
// without `protect` is refused, and so is a value that the password rule refuses.
bool WriteProtectedIniValue(const char* iniPath, const char* section, const char* key, const char* value,
                            bool protect, char* errorText, size_t textSize);

// The password rule: an empty value, or one that begins with neither "$" nor "#". A refusal appends
// the rule's text to the error text.
bool CheckProtectedValueText(const char* value, char* errorText, size_t textSize);
