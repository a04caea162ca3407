// INTERIM: see settings_regional_interim.h.
#include "framework/support/settings_regional_interim.h"

namespace {

// Null until a CSettings is constructed; the getters test it on every call and then answer with
// fixed values.
CSettings* g_settings = nullptr;
std::string g_regionalProfileForTests;

// A value longer than the buffer is cut to size - 1 characters, since the terminating zero counts
// in size. The default covers a missing key only: a key that is present but empty gives an empty
// text.
void ReadRegionalText(const char* key, const char* defaultValue, char* buffer, DWORD size) {
    if (g_regionalProfileForTests.empty()) {
        GetProfileStringA("intl", key, defaultValue, buffer, size);
    } else {
        GetPrivateProfileStringA("intl", key, defaultValue, buffer, size, g_regionalProfileForTests.c_str());
    }
}

int ReadRegionalInt(const char* key, int defaultValue) {
    if (g_regionalProfileForTests.empty()) return static_cast<int>(GetProfileIntA("intl", key, defaultValue));
    return static_cast<int>(GetPrivateProfileIntA("intl", key, defaultValue, g_regionalProfileForTests.c_str()));
}

}  // namespace

namespace settings_testing {
void SetRegionalProfile(const std::string& file) { g_regionalProfileForTests = file; }
}  // namespace settings_testing

// The newest object takes the place of an earlier one.
CSettings::CSettings() { g_settings = this; }

CSettings::~CSettings() {
    // An object that a newer one has replaced leaves the newer one published when it is destroyed.
    if (g_settings == this) g_settings = nullptr;
}

void CSettings::ReadRegionalSettings() {
    // A separator buffer holds one byte and the terminating zero, so the rest of a longer value is
    // dropped. The test after the read puts the default back when the key is present but empty.
    ReadRegionalText("sThousand", " ", m_thousandSep, sizeof m_thousandSep);
    if (!m_thousandSep[0]) m_thousandSep[0] = ' ';
    ReadRegionalText("sDecimal", ".", m_decimalSep, sizeof m_decimalSep);
    if (!m_decimalSep[0]) m_decimalSep[0] = '.';
    m_use24HourClock = ReadRegionalInt("iTime", 1);
    ReadRegionalText("s1159", "am", m_amDesignator, sizeof m_amDesignator);
    ReadRegionalText("s2359", "pm", m_pmDesignator, sizeof m_pmDesignator);
    ReadRegionalText("sShortDate", "mm.dd.yy", m_shortDateFormat, sizeof m_shortDateFormat);
    ReadRegionalText("sTimeFormat", "h.mm.ss", m_timeFormat, sizeof m_timeFormat);
}

char CSettings::GetThousandSeparator() { return g_settings ? g_settings->m_thousandSep[0] : '\0'; }
char CSettings::GetDecimalSeparator() { return g_settings ? g_settings->m_decimalSep[0] : '\0'; }
int CSettings::GetUse24HourClock() { return g_settings ? g_settings->m_use24HourClock : 1; }
// The text getters return a pointer into the object's own buffer: it dies with the object, and the
// next ReadRegionalSettings changes the text behind it.
const char* CSettings::GetAmDesignator() { return g_settings ? g_settings->m_amDesignator : ""; }
const char* CSettings::GetPmDesignator() { return g_settings ? g_settings->m_pmDesignator : ""; }
const char* CSettings::GetShortDateFormat() { return g_settings ? g_settings->m_shortDateFormat : ""; }
const char* CSettings::GetTimeFormat() { return g_settings ? g_settings->m_timeFormat : ""; }
