/*
 * Turns resource ids into usable texts, menus and images, and forwards message boxes to the host.
 * Texts are decoded by hand from the raw string-table block, and FormatResText builds on that
 * decoding.
 */
#include "framework/host/resources.h"

#include <cstring>

#include "framework/host/plugin_module.h"
#include "platform/vazozu.h"

// String tables are stored in blocks of 16 length-prefixed UTF-16 texts, numbered from 1: id 35 is
// entry 3 of block 3. Every step is checked against the block's end.
std::string LoadResString(int id) {
    if (id < 0 || id > 0xFFFF) return std::string();
    DWORD size = 0;
    const auto* block = static_cast<const WCHAR*>(LoadPluginResource(RT_STRING, id / 16 + 1, &size));
    if (!block) return std::string();
    const WCHAR* end = block + size / sizeof(WCHAR);
    const WCHAR* p = block;
    for (int i = 0; i < id % 16; ++i) {
        if (p >= end) return std::string();
        p += 1 + *p;
    }
    if (p >= end) return std::string();
    int length = *p++;
    if (p + length > end) length = static_cast<int>(end - p);
    if (length > 1022) length = 1022;
    if (length <= 0) return std::string();
    char text[1024];
    // The conversion gives 0 when the bytes do not fit, and the result is then empty.
    const int written = WideCharToMultiByte(CP_ACP, 0, p, length, text, 1023, nullptr, nullptr);
    return std::string(text, written > 0 ? written : 0);
}

std::string FormatResText(int id, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, id);
    // The arguments must match the placeholders of the text in every language.
    vsnprintf(buffer, sizeof buffer, LoadResString(id).c_str(), args);
    va_end(args);
    return buffer;
}

HMENU LoadMenuFromResource(int id) {
    const void* data = LoadPluginResource(RT_MENU, id);
    return data ? LoadMenuIndirectA(data) : nullptr;
}

int ThemedImageId(int lightId, int darkId) { return ycontrols::themes::CurrentTheme() == 2 ? darkId : lightId; }

HANDLE LoadThemedImage(int lightId, int darkId, int size, UINT imageType) {
    const int id = ThemedImageId(lightId, darkId);
    // Loaded without LR_SHARED, so the caller must release the handle.
    return LoadImageA(GetPluginInstance(), MAKEINTRESOURCEA(id), imageType, size, size, 0);
}

int HostMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    return CallHost<host_entry::MessageBox>(owner, text, caption, flags, nullptr, 0);
}

int HostMessageBoxEx(HWND owner, const char* text, const char* caption, UINT flags, void* buttons, int count) {
    return CallHost<host_entry::MessageBox>(owner, text, caption, flags, buttons, count);
}
