// INTERIM: the regional part of the base settings object, the least that the number, date and time
// texts need until the full settings object lands. Replace this file and its .cpp by the full
// `CSettings` and point the includes at its header.
#pragma once

// Included first so that GetTimeFormat, which the platform defines as a macro, names the same member
// everywhere.
#include <windows.h>

class CSettings {
public:
    CSettings();  // publishes the object as the one settings object of the process
    virtual ~CSettings();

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
