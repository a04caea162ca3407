// Entries of the terminal's library loading: a plug-in loads the host maker's libraries by full path.
#include <cstdio>

#include "hostsim.h"

using namespace hostsim;

namespace {

HMODULE Entry275_LoadHostLibrary(const char* path, char* error, int errorSize) {
    SIM_RECORD(host_entry::LoadHostLibrary, Text(path));
    HMODULE module = path ? LoadLibraryA(path) : nullptr;
    if (!module) {
        const unsigned long code = GetLastError();
        char text[1024];
        snprintf(text, sizeof text, "Не удалось загрузить библиотеку \"%s\" (ошибка %lu).", Str(path).c_str(), code);
        Sim().AddLibraryFailure(text);
        if (error && errorSize > 0) snprintf(error, static_cast<size_t>(errorSize), "%s", text);
    }
    return module;
}

}  // namespace

void InstallLibraryEntries(HOST_FUNCTION_TABLE& t) { SetHostEntry<host_entry::LoadHostLibrary>(t, Entry275_LoadHostLibrary); }
