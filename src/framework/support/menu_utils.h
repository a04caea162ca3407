// Items of menus that the host shows: the module's command ids become the host's, and disabled items
// stay out unless the host's option shows them.
#pragma once

#include <windows.h>

// The platform's result, or 0 when the item was left out. A command id that is not already the host's
// is translated; a separator is put before the item only when asked and the menu already has items.
BOOL AppendMenuItem(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, bool enabled, bool separator,
                    UINT flags);
// The same, inserting at the position (callers pass MF_BYPOSITION among the flags).
BOOL InsertMenuItemAt(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, UINT position, bool enabled,
                      bool separator, UINT flags);
