// The FX rollover's own options of section "VantrelFX" and the FX dialog's last-used values.
#pragma once

#include <map>
#include <set>
#include <string>

#include "rollover/fx/currency_record.h"

class CVantrel_Settings;

// The FX rollover dialog's last-used values.
struct FX_LAST_VALUES {
    // To be completed with the FX rollover section.
};

// The FX-only members of the settings object.
struct FX_SETTINGS {
    // To be completed with the FX rollover section.
};

// Section "VantrelFX" with its companion sections, read within the settings' full load and written
// within their save.
void LoadFxSettings(CVantrel_Settings& settings, const char* file);
void SaveFxSettings(CVantrel_Settings& settings, const char* file);
// The last-used values, written at shut-down only.
void SaveFxLastValues(CVantrel_Settings& settings, const char* file);
