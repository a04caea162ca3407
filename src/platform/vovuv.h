// The host's list-control library, vovuv.dll (window class "MultiList").
#pragma once

#include <windows.h>

#ifndef VOVUV_API
#define VOVUV_API __declspec(dllimport)
#endif

extern "C" {
// A small bitmap for menu entries; the caller owns it.
VOVUV_API HBITMAP ListLoadBitmap4Menu(int index);
}
