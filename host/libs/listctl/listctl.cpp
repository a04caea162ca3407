// Stand-in of the host's list-control library.
#define VOVUV_API __declspec(dllexport)
#include "platform/vovuv.h"

// Menu bitmaps are 16 by 16 pixels; each index gets its own pattern so a caller can tell them apart.
HBITMAP ListLoadBitmap4Menu(int index) {
    if (index < 0 || index > 15) return nullptr;
    WORD bits[16];
    for (int row = 0; row < 16; ++row) bits[row] = static_cast<WORD>(0xFFFF ^ (1u << ((row + index) % 16)));
    return CreateBitmap(16, 16, 1, 1, bits);
}
