/*
 * Reads one string of a module's version resource as text. The module handle gives the file path,
 * the path gives the resource block, and the block's translation table gives the language and code
 * page under which the string is looked up. Each step needs the one before, and each failure ends
 * the call with a placeholder text.
 */
#include "framework/support/version.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/host/plugin_module.h"

std::string GetModuleVersionString(HMODULE module, const char* key) {
    if (!key) return "(null)";
    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(module, path, sizeof path)) return "(null)";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (!size) return "(null)";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return "(null)";

    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    // The pointer received points into `data`, as `value` does later, so the buffer has to live
    // until the text is copied out.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return "(null)";
    }
    // Each entry takes 4 bytes, so a length of 8 gives two translations. The host's language wins;
    // without a match the first entry stays chosen, which the length check above guarantees to
    // exist.
    const UINT count = length / sizeof(Translation);
    const LANGID hostLanguage = GetHostLanguage();
    const Translation* chosen = &translations[0];
    for (UINT i = 0; i < count; ++i) {
        if (translations[i].language == hostLanguage) {
            chosen = &translations[i];
            break;
        }
    }
    char query[128];
    // Language 0x0409 with code page 0x04b0 makes the block name "040904b0": four hex digits each,
    // zeros kept.
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", chosen->language, chosen->codePage, key);
    char* value = nullptr;
    if (!VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&value), &length) || !value) return "null";
    // `length` is now that of the value; strnlen stops at the terminator or at that length,
    // whichever comes first.
    std::string text(value, strnlen(value, length));
    if (text.size() > 49) text.resize(49);
    return text;
}
