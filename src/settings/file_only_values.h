// The values of the main section "Vantrel2" that only the file sets: the timing of the test whether the
// host's data have settled, the closing style, two dialog options, the logging level, the mail library's
// log, the offline mode and the delay of suspended orders. No page changes them, so a save writes back
// the text the file held. A base of the settings object, whose static getters read the one object.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "records/settings_records.h"
#include "settings/setting_keys.h"

// The keys of section "Vantrel2" that only the file sets, in the order of the file, one row each
// (settings/setting_keys.h). The logging level is read again by its getter when asked to; "OfflineMode"
// and "SuspendedMakeOrdersDelayMs" only by their getters, and follow them.
#define VANTREL_FILE_ONLY_KEYS(KEY, ROW, RUN) \
    KEY(GetSilentPeriodSeconds, Int(60), "SilentPeriodSeconds", m_silentPeriodSeconds) \
    KEY(GetMaxSilentPeriodSeconds, Int(300), "MaxSilentPeriodSeconds", m_maxSilentPeriodSeconds) \
    KEY(GetLimitChangeMiliSeconds, Int(1500), "LimitChangeMiliSeconds", m_limitChangeMiliSeconds) \
    KEY(GetVirtualCombo, Flag(1), "VirtualCombo", m_virtualCombo) \
    KEY(GetClosePosCalcualteOnlyByCalcBtn, \
        Flag(1), "ClosePosCalcualteOnlyByCalcBtn", m_closePosCalculateOnlyByCalcBtn) \
    ROW(GetDebugLevel(false), Int(0), kDebugLevelKey, m_debugLevel) \
    KEY(GetZAzevLogFile, Text(), "ZAzevLogFile", m_zazevLogFile) \
    KEY(GetZAzevLogLevel, Int(1), "ZAzevLogLevel", m_zazevLogLevel) \
    KEY(GetZAzevEnableLogRotation, Flag(0), "ZAzevEnableLogRotation", m_zazevLogRotation) \
    KEY(GetZAzevLogDepth, Int(5), "ZAzevLogDepth", m_zazevLogDepth)

class CVantrel_FileOnlyValues {
public:
    using KeySection = CVantrel_FileOnlyValues;

    // Read from the file by the getter: "OfflineMode" on first use and by every full load; "DebugLevel"
    // again whenever asked to (the tick does); "SuspendedMakeOrdersDelayMs" at every call. The last two
    // keep what they read last while another program holds the file.
    static bool GetOfflineMode();
    static int GetDebugLevel(bool reread);
    static int GetSuspendedMakeOrdersDelayMs();
    // Read from the module's INI file on first use, so that menus built before the full load know it, and
    // again by every full load, whose reading is kept: the closing style ("ClosePositionStyle" = "TypeS").
    static bool IsClosePositionStyleTypeS();

protected:
    void LoadFileOnlyValues(const char* file);
    // The closing style and the offline mode are read again on their next request.
    void ForgetValuesReadOnFirstUse();
    // Writes each of them back as `old`, the main section before the save emptied it, held it.
    static void WriteBackFileOnlyValues(const char* file, const std::map<std::string, std::string>& old);

    static constexpr const char* kDebugLevelKey = "DebugLevel";
    // The one settings object's; null while there is none.
    static KeySection* One();
    static const std::vector<setting_keys::ROW<KeySection>>& Keys();
    // The keys only their getters read, after those of the list.
    static std::vector<const char*> AllKeys();

    // Timing of the test whether the host's data have settled.
    int m_silentPeriodSeconds = 60;
    int m_maxSilentPeriodSeconds = 300;
    int m_limitChangeMiliSeconds = 1500;
    // Closing style: kNotSetInt until first read from "ClosePositionStyle" (1 for "TypeS").
    int m_closePositionStyle = kNotSetInt;
    // Dialog options.
    bool m_virtualCombo = true;
    bool m_closePosCalculateOnlyByCalcBtn = true;
    // Logging level: -1 until read.
    int m_debugLevel = -1;
    // The mail library's log.
    std::string m_zazevLogFile;
    int m_zazevLogLevel = 1;
    bool m_zazevLogRotation = false;
    int m_zazevLogDepth = 5;

public:
    VANTREL_FILE_ONLY_KEYS(VANTREL_KEY_GETTER, VANTREL_KEY_NONE, VANTREL_KEY_NONE)
};

// Seam for tests: "OfflineMode" is read again on the next request.
namespace settings_testing {
void ForgetOfflineMode();
}
