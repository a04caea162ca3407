/*
 * Hands out and replaces the leverage filters of slots 0, 5 and 6, turning other slot numbers away
 * before the slot lookup.
 */
#include "settings/vantrel_settings.h"

#include "records/static_tables.h"
#include "framework/support/ini_file.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"

using namespace settings_access;

namespace {

bool IsLeverageFilterSlot(int slot) { return slot == 0 || slot == 5 || slot == 6; }

}  // namespace

// ----- leverage filters ------------------------------------------------------------------------------

CVantrel_LeverageFilter* CVantrel_Settings::GetLeverageFilter(int slot) {
    CVantrel_Settings* self = g_vantrelSettings;
    if (!self || !IsLeverageFilterSlot(slot)) return nullptr;
    return &self->LeverageFilterSlot(slot);
}
// Another slot leaves the settings unchanged. Comparing addresses skips the copy when the caller
// passes the stored filter itself, as GetLeverageFilter returns it by pointer.
void CVantrel_Settings::SetLeverageFilter(int slot, const CVantrel_LeverageFilter& filter) {
    if (!IsLeverageFilterSlot(slot)) return;
    CVantrel_LeverageFilter& target = LeverageFilterSlot(slot);
    if (&target != &filter) target = filter;
}
