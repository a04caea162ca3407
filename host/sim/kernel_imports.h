// The slots through which a module calls the functions it imports from kernel32: the simulated terminal
// redirects some of them to stand in for the machine (a failing disk, the day's clock).
#pragma once

#include <windows.h>

// The slot of the module's import of the kernel32 function `name`, or nullptr when it does not import
// it by name.
void** KernelImportSlot(HMODULE module, const char* name);
// Writes a slot of the read-only import table.
void SetImportSlot(void** slot, void* value);
