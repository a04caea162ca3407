// The closing run's questions as the close-positions dialog puts them: message boxes over the dialog.
#pragma once

#include <windows.h>

#include "closing/closing.h"

ClosingConsentCallback ClosingConsentByMessageBoxes(HWND owner);
