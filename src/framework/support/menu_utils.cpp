/*
 * Both entry points run one shared preparation step, which may drop the item, add a separator and
 * settle the id and flags, before the platform call places the item.
 */
#include "framework/support/menu_utils.h"

#include "framework/host/plugin_module.h"
#include "framework/support/settings.h"

namespace {

bool PrepareItem(HMENU menu, UINT_PTR* commandId, bool isHostId, bool enabled, bool separator, UINT* flags) {
    // Decided before the separator is added, so an item left out leaves no stray line in the menu.
    if (!enabled && CSettings::GetHideDisabledMenus()) return false;
    // The count is -1 for an invalid menu, so that case adds nothing either.
    if (separator && GetMenuItemCount(menu) > 0) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    if (!isHostId && g_pluginModule) {
        const int hostId = g_pluginModule->LocalIdToHostId(static_cast<int>(*commandId));
        // An id without a host counterpart (-1) stays as passed.
        if (hostId != -1) *commandId = static_cast<UINT_PTR>(hostId);
    }
    *flags |= enabled ? MF_ENABLED : (MF_GRAYED | MF_DISABLED);
    return true;
}

}  // namespace

BOOL AppendMenuItem(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, bool enabled, bool separator,
                    UINT flags) {
    if (!PrepareItem(menu, &commandId, isHostId, enabled, separator, &flags)) return 0;
    return AppendMenuA(menu, flags, commandId, text);
}

BOOL InsertMenuItemAt(HMENU menu, UINT_PTR commandId, bool isHostId, const char* text, UINT position, bool enabled,
                      bool separator, UINT flags) {
    if (!PrepareItem(menu, &commandId, isHostId, enabled, separator, &flags)) return 0;
    return InsertMenuA(menu, position, flags, commandId, text);
}
