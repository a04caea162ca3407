// Entries of the terminal's library loading: a plug-in loads the host maker's libraries by full path.
#include <cstdio>

#include "hostsim.h"

namespace {

HMODULE Entry275_LoadHostLibrary(const char* path, char* error, int errorSize) {
    HostSim::Instance().Record(275, path ? path : "(null)");
    HMODULE module = path ? LoadLibraryA(path) : nullptr;
    if (!module && error && errorSize > 0) {
        const unsigned long code = GetLastError();
        snprintf(error, static_cast<size_t>(errorSize), "Не удалось загрузить библиотеку \"%s\" (ошибка %lu).",
                 path ? path : "", code);
    }
    return module;
}

}  // namespace

void InstallLibraryEntries(HOST_FUNCTION_TABLE& t) { SetHostEntry<275>(t, Entry275_LoadHostLibrary); }
