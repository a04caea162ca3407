// INTERIM: the regional part of the base settings object `CSettings`, the least that the number, date
// and time texts need, declared as the full settings object declares it. When the two meet, delete this
// file and its .cpp and include "framework/support/settings.h" in their place.
#pragma once

// Included first so that GetTimeFormat, which the platform defines as a macro, names the same member
// everywhere.
#include <windows.h>

#include <string>

class CSettings {
public:
    CSettings();  // publishes the object as the one settings object of the process
    virtual ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    virtual bool Load(const char* fileName, bool generalOnly) = 0;

    // Reads the user's regional formats from the profile section [intl].
    void ReadRegionalSettings();

    // Each reads the one settings object; before one exists, or before it read the section, the
    // separators are '\0' and the texts empty, the 24-hour clock on.
    static char GetThousandSeparator();
    static char GetDecimalSeparator();
    static int GetUse24HourClock();
    static const char* GetAmDesignator();
    static const char* GetPmDesignator();
    static const char* GetShortDateFormat();
    static const char* GetTimeFormat();

private:
    char m_thousandSep[2] = {};
    char m_decimalSep[2] = {};
    int m_use24HourClock = 1;
    char m_amDesignator[21] = {};
    char m_pmDesignator[21] = {};
    char m_shortDateFormat[21] = {};
    char m_timeFormat[21] = {};
};

// Seam for tests: [intl] is read from this INI file in place of the user's win.ini (empty: win.ini).
namespace settings_testing {
void SetRegionalProfile(const std::string& file);
}
