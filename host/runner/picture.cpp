// Pictures of windows as PNG files.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

namespace {

// The most significant byte goes first, as PNG stores its numbers, whatever the processor's own
// order: 300 (0x12C) becomes 00 00 01 2C.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the data alone, but the checksum covers the type and the data, so both are
// joined in one body first. The type needs four characters; empty data gives a chunk of length 0,
// as for IEND.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}


}  // namespace

// The pixels come from the screen, not from the window's own drawing, so a window lying over this
// one is in the picture too. The file is opened only after copying and packing succeed, so a
// failure in those leaves an earlier picture at the path as it was.
bool SaveWindowPicture(HWND window, const std::string& path) {
    RECT rect = {};
    if (!window || !GetWindowRect(window, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top line first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
        // A bitmap cannot be deleted while a device context has it selected, so the old one goes
        // back before DeleteObject below. The bits belong to the bitmap and are read before that
        // as well.
        SelectObject(memory, old);
    }
    std::vector<uint8_t> raw;
    if (copied) {
        // Each line by its difference from the pixel to its left (filter "Sub"): a screen's even areas
        // become runs of zeros, which compress to almost nothing.
        const uint8_t* pixels = static_cast<const uint8_t*>(bits);
        raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
        for (int y = 0; y < height; ++y) {
            raw.push_back(1);
            // PNG takes the pixel before a line's first as zero, so the differences start afresh
            // on each line.
            uint8_t left[3] = {0, 0, 0};
            for (int x = 0; x < width; ++x) {
                const uint8_t* bgra = pixels + (static_cast<size_t>(y) * width + x) * 4;
                const uint8_t rgb[3] = {bgra[2], bgra[1], bgra[0]};
                for (int c = 0; c < 3; ++c) {
                    // The difference wraps modulo 256: 10 after 250 is stored as 16, and a reader
                    // gets 250 + 16 = 266, which is 10 again.
                    raw.push_back(static_cast<uint8_t>(rgb[c] - left[c]));
                    left[c] = rgb[c];
                }
            }
        }
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) return false;

    // compressBound gives the worst case, so the packed data fits. "packed" goes in as the room
    // available and comes back as the size used.
    std::vector<uint8_t> z(compressBound(static_cast<uLong>(raw.size())));
    uLongf packed = static_cast<uLongf>(z.size());
    if (compress2(z.data(), &packed, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) return false;
    z.resize(packed);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that the file is closed after a short write too; buffered bytes may
    // also fail only here.
    return fclose(file) == 0 && written;
}

}  // namespace runner
