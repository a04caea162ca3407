// The values of the main section "Vantrel2" that only the file sets: the timing of the test whether the
// host's data have settled, the closing style, two dialog options, the logging level, the mail library's
// log, the offline mode and the delay of suspended orders. No page changes them, so a save writes back
// the text the file held. A base of the settings object, whose static getters read the one object.
#pragma once

#include <map>
#include <string>

#include "records/settings_records.h"

class CVantrel_FileOnlyValues {
public:
    static int GetSilentPeriodSeconds();
    static int GetMaxSilentPeriodSeconds();
    static int GetLimitChangeMiliSeconds();
    static bool GetVirtualCombo();
    static bool GetClosePosCalcualteOnlyByCalcBtn();
    static const char* GetZAzevLogFile();
    static int GetZAzevLogLevel();
    static bool GetZAzevEnableLogRotation();
    static int GetZAzevLogDepth();
    // Read from the file by the getter: "OfflineMode" once per process; "DebugLevel" again whenever
    // asked to (the tick does); "SuspendedMakeOrdersDelayMs" at every call.
    static bool GetOfflineMode();
    static int GetDebugLevel(bool reread);
    static int GetSuspendedMakeOrdersDelayMs();
    // Read from the module's INI file on first use, so that menus built before the full load know it:
    // the closing style ("ClosePositionStyle" = "TypeS", kept for the life of the process).
    static bool IsClosePositionStyleTypeS();

protected:
    void LoadFileOnlyValues(const char* file);
    // Writes each of them back as `old`, the main section before the save emptied it, held it.
    static void WriteBackFileOnlyValues(const char* file, const std::map<std::string, std::string>& old);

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
};

// Seam for tests: "OfflineMode" is read again on the next request.
namespace settings_testing {
void ForgetOfflineMode();
}
