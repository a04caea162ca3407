// INTERIM: see settings_regional_interim.h.
#include "framework/support/settings_regional_interim.h"

#include <windows.h>

namespace {
CSettings* g_settings = nullptr;
}  // namespace

CSettings::CSettings() { g_settings = this; }

CSettings::~CSettings() {
    if (g_settings == this) g_settings = nullptr;
}

void CSettings::ReadRegionalSettings() {
    GetProfileStringA("intl", "sThousand", " ", m_thousandSep, sizeof m_thousandSep);
    if (!m_thousandSep[0]) m_thousandSep[0] = ' ';
    GetProfileStringA("intl", "sDecimal", ".", m_decimalSep, sizeof m_decimalSep);
    if (!m_decimalSep[0]) m_decimalSep[0] = '.';
    m_use24HourClock = static_cast<int>(GetProfileIntA("intl", "iTime", 1));
    GetProfileStringA("intl", "s1159", "am", m_amDesignator, sizeof m_amDesignator);
    GetProfileStringA("intl", "s2359", "pm", m_pmDesignator, sizeof m_pmDesignator);
    GetProfileStringA("intl", "sShortDate", "mm.dd.yy", m_shortDateFormat, sizeof m_shortDateFormat);
    GetProfileStringA("intl", "sTimeFormat", "h.mm.ss", m_timeFormat, sizeof m_timeFormat);
}

char CSettings::GetThousandSeparator() { return g_settings ? g_settings->m_thousandSep[0] : '\0'; }
char CSettings::GetDecimalSeparator() { return g_settings ? g_settings->m_decimalSep[0] : '\0'; }
int CSettings::GetUse24HourClock() { return g_settings ? g_settings->m_use24HourClock : 1; }
const char* CSettings::GetAmDesignator() { return g_settings ? g_settings->m_amDesignator : ""; }
const char* CSettings::GetPmDesignator() { return g_settings ? g_settings->m_pmDesignator : ""; }
const char* CSettings::GetShortDateFormat() { return g_settings ? g_settings->m_shortDateFormat : ""; }
const char* CSettings::GetTimeFormat() { return g_settings ? g_settings->m_timeFormat : ""; }
