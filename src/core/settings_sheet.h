// The module's pages in the host's settings window: which pages exist, in which order and under which
// parent, which of them are live, and the records handed to the host on request 17232.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/host/host_api.h"
#include "settings/ui/settings_pages.h"

class CVantrel_Settings;

// Builds the pages into the request's window and writes the list's address and count into it. A page
// the host could not create is left out with the pages under it, so that an accepted sheet is still
// written; the user is told, and their settings keep their values. The pages are handed the module's
// store (`storage`) when they are made. Always 1.
int BuildSettingsPages(SETTINGS_PAGES_REQUEST& request, CVantrel_Settings* settings,
                       const CVantrel_StorageController* storage, const char* caption);
