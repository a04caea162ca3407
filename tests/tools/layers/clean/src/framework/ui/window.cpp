/*
 * Opens a window of zero size, without parent or menu, through the ANSI call.
 */
#include "framework/support/text.h"
#include "platform/terminal_lib.h"
void Open() { CreateWindowExA(0, "x", "x", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr); }
