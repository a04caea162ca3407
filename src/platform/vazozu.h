// The host's themed-controls library, VAzozu.dll.
#pragma once

#include <windows.h>

#ifndef VAZOZU_API
#define VAZOZU_API __declspec(dllimport)
#endif

namespace ycontrols {
namespace themes {
// The host's current theme; 2 is the dark theme, 0 none.
VAZOZU_API int CurrentTheme();
}  // namespace themes
}  // namespace ycontrols
