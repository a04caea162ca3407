// Loads a module the way the terminal does and tells whether every import of one of its libraries was
// resolved, and to the copy of that library that lies beside this program.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// A module handle is the address where the image is mapped, so an offset stored in the image
// becomes a pointer when added to it. The header lookup and the import walk in main both rest on
// that, and the pointers hold while the module stays loaded.
const BYTE* Base(HMODULE module) { return reinterpret_cast<const BYTE*>(module); }

const IMAGE_NT_HEADERS* Headers(HMODULE module) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(Base(module) + dos->e_lfanew);
}

// The end is exclusive: with a base of 0x10000 and an image size of 0x3000, 0x12FFF is inside and
// 0x13000 is not.
bool Inside(HMODULE module, ULONGLONG address) {
    const ULONGLONG start = reinterpret_cast<ULONGLONG>(module);
    return address >= start && address < start + Headers(module)->OptionalHeader.SizeOfImage;
}

// Accepts both slashes and drops the last one: C:\t\a.dll gives C:\t, and a bare name gives an
// empty folder.
std::string Folder(const char* path) {
    std::string folder(path);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: names_loader MODULE LIBRARY\n");
        return 2;
    }
    // Loading binds the imports and brings in the library, so the handle looked up next needs no
    // release of its own.
    HMODULE module = LoadLibraryA(argv[1]);
    if (!module) {
        std::printf("%s did not load: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    HMODULE library = GetModuleHandleA(argv[2]);
    char libraryPath[MAX_PATH] = {};
    char programPath[MAX_PATH] = {};
    if (!library || !GetModuleFileNameA(library, libraryPath, MAX_PATH) ||
        !GetModuleFileNameA(nullptr, programPath, MAX_PATH)) {
        std::printf("%s loaded without %s\n", argv[1], argv[2]);
        return 1;
    }
    if (lstrcmpiA(Folder(libraryPath).c_str(), Folder(programPath).c_str()) != 0) {
        std::printf("%s came from %s, not from beside this program\n", argv[2], libraryPath);
        return 1;
    }
    const IMAGE_DATA_DIRECTORY& directory = Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base(module) + directory.VirtualAddress);
    int resolved = 0;
    int failed = 0;
    for (; descriptor->Name; ++descriptor) {
        if (lstrcmpiA(reinterpret_cast<const char*>(Base(module) + descriptor->Name), argv[2]) != 0) continue;
        // The loader overwrites FirstThunk with addresses while OriginalFirstThunk keeps the
        // names, so the two arrays are walked in step.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(Base(module) + descriptor->OriginalFirstThunk);
        const auto* addresses = reinterpret_cast<const IMAGE_THUNK_DATA*>(Base(module) + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            const char* name = IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)
                                   ? "(by number)"
                                   : reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(Base(module) + names->u1.AddressOfData)->Name;
            // An import forwarded to another library has its address outside this image and counts
            // as failed.
            if (Inside(library, addresses->u1.Function)) {
                ++resolved;
            } else {
                ++failed;
                std::printf("%s: not resolved into %s\n", name, libraryPath);
            }
        }
    }
    std::printf("%s loaded; %d imports of %s resolved into %s\n", argv[1], resolved, argv[2], libraryPath);
    FreeLibrary(module);
    // Finding no matching import is a failure too: 0 resolved and 0 failed returns 1.
    return failed || !resolved ? 1 : 0;
}
