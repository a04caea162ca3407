// The terminal-wide options: the host's own INI sections "general" and "transactions", the user's
// regional formats from [intl] of win.ini, and the margin-level and colour options of tables and margin
// rows. The base of the application's settings; one object per process, read through static getters.
// Every static getter, here and in the sections of the module's settings, reads the one object through
// SettingOr below.
#pragma once

#include <windows.h>

#include <string>

#include "framework/host/regional_profile.h"

class CSettings {
public:
    // A colour key that holds this is not set and follows the current theme.
    static constexpr COLORREF kUnsetColor = 0x80000000;

    CSettings();
    virtual ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // Virtual operations, in slot order.
    // The base keeps nothing of its own in the file.
    virtual bool Save(const char* fileName);
    // Reads the host's sections from the file, then the regional settings.
    virtual bool LoadHostSections(const char* fileName);
    virtual bool Load(const char* fileName, bool generalOnly) = 0;

    void ReadRegionalSettings();

    // Section "general" and "transactions" of the host's INI file.
    static int GetChangeClientCodesToFio();
    static int GetHideDisabledMenus();
    static int GetAskConfirmation();
    static int GetUseSeparatorsInEdits();
    static int GetShowAdvancedSecName();
    static const char* GetCurrencyForCrossRate();
    static int GetUseContextSearch();
    // Read from the module's INI file on first use, so that it answers before the settings are loaded.
    static int GetToolbarBigButtons();
    static int GetMarginalUseColor();
    static int GetUseQualClients();
    static double GetRestrictionMarginLevel();
    static double GetDemandMarginLevel();
    static double GetClosingMarginLevel();
    static double GetQualRestrictionMarginLevel();
    static double GetQualDemandMarginLevel();
    static double GetQualClosingMarginLevel();
    static int GetHighlightUcpMode();
    static double GetDangerFundsLevel();
    static double GetCriticFundsLevel();
    static int GetFutmarketUseColor();
    static int GetAskGroupConfirmation();

    // Row colours; a stored colour that an older, light-only INI file holds, or none, gives way to the
    // current theme's.
    static COLORREF GetAboveCorrectedBack();
    static COLORREF GetAboveCorrectedFore();
    static COLORREF GetBelowCorrectedBack();
    static COLORREF GetBelowCorrectedFore();
    static COLORREF GetBelowInitialBack();
    static COLORREF GetBelowInitialFore();
    static COLORREF GetBelowMinimalBack();
    static COLORREF GetBelowMinimalFore();
    static COLORREF GetNormalFundsLevelBack();
    static COLORREF GetNormalFundsLevelFore();
    static COLORREF GetDangerFundsLevelBack();
    static COLORREF GetDangerFundsLevelFore();
    static COLORREF GetCriticFundsLevelBack();
    static COLORREF GetCriticFundsLevelFore();

    // Regional formats.
    static char GetThousandSeparator();
    static char GetDecimalSeparator();
    static char GetListSeparator();
    static int GetUse24HourClock();
    static const char* GetAmDesignator();
    static const char* GetPmDesignator();
    static const char* GetShortDateFormat();
    static const char* GetTimeFormat();

protected:
    struct RowColors {
        COLORREF back;
        COLORREF fore;
    };
    // The values of a settings object that was never loaded.
    struct Values {
        bool changeClientCodesToFio = false;
        bool hideDisabledMenus = false;
        bool askConfirmation = true;
        bool useMarginScheme = true;
        bool useSeparatorsInEdits = false;
        bool showAdvancedSecName = true;
        bool changeOperationBySpace = false;
        bool checkNumlockStatus = false;
        int mouseRightButtonBehavior = 3;
        int checkPrice = 0;
        int saveDialogPosition = 0;
        char currencyForCrossRate[4] = {};
        int useContextSearch = 0;
        int toolbarBigButtons = -1;  // not read yet
        int marginalUseColor = 0;
        int useQualClients = 0;
        double restrictionMarginLevel = 50;
        double demandMarginLevel = 35;
        double closingMarginLevel = 25;
        double qualRestrictionMarginLevel = 25;
        double qualDemandMarginLevel = 20;
        double qualClosingMarginLevel = 15;
        bool highlightUcpMode = false;
        double dangerFundsLevel = 1;
        double criticFundsLevel = 0;
        bool futmarketUseColor = false;
        bool askGroupConfirmation = true;

        RowColors aboveCorrectedColors = {0xFDF1C9, kUnsetColor};
        RowColors belowCorrectedColors = {0xD6EDDF, kUnsetColor};
        RowColors belowInitialColors = {0xE0FCFF, kUnsetColor};
        RowColors belowMinimalColors = {0xB0B4FF, kUnsetColor};
        RowColors normalFundsColors = {kUnsetColor, kUnsetColor};
        RowColors dangerFundsColors = {kUnsetColor, kUnsetColor};
        RowColors criticFundsColors = {kUnsetColor, kUnsetColor};

        char thousandSeparator[2] = {};
        char decimalSeparator[2] = {};
        char listSeparator[2] = {};
        int use24HourClock = 1;
        char amDesignator[21] = {};
        char pmDesignator[21] = {};
        char shortDateFormat[21] = {};
        char timeFormat[21] = {};
    };

    Values m_values;
    // Set by the module's own settings class: only then is the object the whole of the module's settings,
    // whose sections the layers above find through g_settings. A test's object of the terminal's options
    // alone leaves it false, and the module's sections then read as without a settings object.
    bool m_wholeModule = false;

public:
    bool IsWholeModule() const { return m_wholeModule; }
};

// The one settings object of the process; null while there is none.
extern CSettings* g_settings;

// The settings object that the static getters and setters act on in the calling thread: the one object,
// or, while a SettingsInUse lives in the thread, the object it was handed.
CSettings* SettingsOfThisThread();

// While one lives, the static getters and setters of its thread act on the object it was handed (the
// one object when handed none), and those of every other thread on the one object still. The settings
// sheet loads and saves each page in one on the object it hands the page, so that a page shows what it
// saves.
class SettingsInUse {
public:
    explicit SettingsInUse(CSettings* settings);
    ~SettingsInUse();
    SettingsInUse(const SettingsInUse&) = delete;
    SettingsInUse& operator=(const SettingsInUse&) = delete;

private:
    CSettings* m_outer;
};

// The section `Section` of the object this thread's getters read; null while there is none. The
// terminal's options are a section of every settings object; the module's sections are found where the
// whole object is declared (settings/vantrel_settings.h).
template <class Section>
Section* SettingsSection();

template <>
inline CSettings* SettingsSection<CSettings>() { return SettingsOfThisThread(); }

// The value of a type that a section which was never loaded holds: false, 0, empty.
template <class T>
const T& EmptyValue() {
    static const T empty{};
    return empty;
}

// What a static getter answers: the one object's `member` of its section, or, while there is none,
// `none`, which must outlive the answer (a static, or a value the getter returns by copy).
template <class Section, class T>
const T& SettingOr(T Section::*member, const T& none = EmptyValue<T>()) {
    const Section* section = SettingsSection<Section>();
    return section ? section->*member : none;
}

// What a static setter does: sets the one object's `member` of its section; nothing while there is none.
template <class Section, class T>
void SetSetting(T Section::*member, const T& value) {
    if (Section* section = SettingsSection<Section>()) section->*member = value;
}
