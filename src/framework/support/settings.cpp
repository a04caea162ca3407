/*
 * Fills one set of values from the host's INI file and the user's regional settings and answers
 * the module's questions from it. The object constructed last is the shared one behind g_settings,
 * and a SettingsInUse puts another in its place for the current thread while it lives.
 * LoadHostSections reads the file's keys and then calls ReadRegionalSettings. Colours are settled
 * in two stages: the load stores what the file says or a default, and the colour getters swap old
 * or unset colours for the theme's at each call.
 */
#include "framework/support/settings.h"

#include <atomic>
#include <cstring>

#include "framework/host/plugin_module.h"
#include "framework/support/ini_file.h"
#include "platform/vazozu.h"

// Set by the constructor and cleared by the destructor of the object it points to; null before the
// first object exists, so readers have to allow for that.
CSettings* g_settings = nullptr;

namespace {

// The object handed to the innermost SettingsInUse of the thread, and how many live in any thread: while
// none does, the getters read the one object without looking at the thread's own.
thread_local CSettings* t_inUse = nullptr;
std::atomic<int> g_inUseCount{0};

}  // namespace

// The count covers the whole process, so one live SettingsInUse sends every thread to the second
// line; a thread without its own still ends at g_settings. A thread inside a scope has added to
// the count itself and therefore can't read 0 and miss its object.
CSettings* SettingsOfThisThread() {
    if (g_inUseCount.load(std::memory_order_acquire) == 0) return g_settings;
    return t_inUse ? t_inUse : g_settings;
}

// Scopes nest: each remembers the object of the one around it and puts it back at its end. They
// must end in reverse order and on the thread that began them, because t_inUse belongs to the
// thread. A null argument picks the shared object as it is at this moment, which shields an inner
// scope from the outer scope's object.
SettingsInUse::SettingsInUse(CSettings* settings) : m_outer(t_inUse) {
    t_inUse = settings ? settings : g_settings;
    g_inUseCount.fetch_add(1, std::memory_order_acq_rel);
}

SettingsInUse::~SettingsInUse() {
    g_inUseCount.fetch_sub(1, std::memory_order_acq_rel);
    t_inUse = m_outer;
}

namespace {

const char kGeneral[] = "general";
const char kTransactions[] = "transactions";

// One character; an empty value becomes `emptyValue`.
void ReadRegionalChar(const char* key, const char* defaultValue, char emptyValue, char (&buffer)[2]) {
    // The buffer has room for one character and its terminator. The fallback for an empty text
    // guarantees that the separators read this way are never '\0', and the terminator is set here
    // whatever the read left in the second place.
    ReadUserRegionalText(key, defaultValue, buffer, sizeof buffer);
    if (!buffer[0]) buffer[0] = emptyValue;
    buffer[1] = '\0';
}

COLORREF ThemeColor(int code) { return ycontrols::themes::GetColor(code); }

// The light colour that older INI files hold and the unset marker give way to the theme's colour.
COLORREF BackColor(COLORREF value, COLORREF oldLightColor, int themeCode) {
    // The value kept in the settings isn't changed, so the theme is asked again at each call. A
    // below-initial back of 0xE0FCFF gives the colour of theme code 44, while 0x0000FF, pure red
    // in a COLORREF, is returned as it stands.
    return value == oldLightColor || value == CSettings::kUnsetColor ? ThemeColor(themeCode) : value;
}

// The system's window-text colour is what older INI files hold for "no colour of its own".
COLORREF ForeColor(COLORREF value) {
    // The system colour is fetched at each call, so the comparison is with the window-text colour
    // of now and not with the one at load.
    return value == CSettings::kUnsetColor || value == GetSysColor(COLOR_WINDOWTEXT) ? ThemeColor(70) : value;
}

}  // namespace

// The four margin fore colours start as the window-text colour, which ForeColor turns into the
// theme's, so the getters have a sensible answer before a load.
CSettings::CSettings() {
    const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
    m_values.aboveCorrectedColors.fore = windowText;
    m_values.belowCorrectedColors.fore = windowText;
    m_values.belowInitialColors.fore = windowText;
    m_values.belowMinimalColors.fore = windowText;
    // From here on the new object is the shared one, even if another was alive before it.
    g_settings = this;
}

// An object that a later one has replaced leaves the pointer alone, so destroying it doesn't take
// the current settings away.
CSettings::~CSettings() {
    if (g_settings == this) g_settings = nullptr;
}

bool CSettings::Save(const char*) { return true; }

// Overwrites the values key by key and always returns true; a missing file or key shows only as
// defaults. The defaults given here decide, not what the object held before, so loading again
// drops earlier values.
bool CSettings::LoadHostSections(const char* fileName) {
    const char* file = fileName ? fileName : "";
    // Without a file every key takes its default, as for a file that lacks it.
    auto readInt = [file](const char* section, const char* key, int defaultValue) {
        return *file ? static_cast<int>(GetIniProfileInt(section, key, defaultValue, file)) : defaultValue;
    };
    auto readDouble = [file](const char* key, double defaultValue) {
        return ReadIniDouble(kGeneral, key, defaultValue, 2, file);
    };
    // Colours travel through the integer reader as plain numbers; the casts to int and back keep
    // all 32 bits, so a colour default comes back unchanged.
    auto readColor = [&](const char* key, COLORREF defaultValue) {
        return static_cast<COLORREF>(readInt(kGeneral, key, static_cast<int>(defaultValue)));
    };
    Values& v = m_values;
    // Flags compared with 1 are on for exactly 1, while those compared with 0 further down are on
    // for any other number. A stored 2 is thus off here but on for futmarket-use-color.
    v.changeClientCodesToFio = readInt(kGeneral, "change-client-codes-to-fio", 0) == 1;
    // The key says "show" and the field says "hide", so the test is inverted: 1, also the default,
    // gives false, and any other number gives true.
    v.hideDisabledMenus = readInt(kGeneral, "show-disabled-menus-in-context-menu", 1) != 1;
    v.askConfirmation = readInt(kTransactions, "ask-confirmation", 1) == 1;
    v.useMarginScheme = readInt(kGeneral, "use-margin-scheme", 1) == 1;
    v.useSeparatorsInEdits = readInt(kGeneral, "use-separators-in-edits", 0) == 1;
    v.showAdvancedSecName = readInt(kGeneral, "show-advanced-sec-name-for-futures-and-options", 1) == 1;
    v.changeOperationBySpace = readInt(kTransactions, "change-operation-by-space", 0) == 1;
    v.checkNumlockStatus = readInt(kTransactions, "check-numlock-status-in-transaction-form", 0) == 1;
    // Kept as the number read, with no range check here, so code that chooses by it must cope with
    // unexpected values.
    v.mouseRightButtonBehavior = readInt(kGeneral, "mouse-right-button-behavior", 3);
    v.checkPrice = readInt(kTransactions, "check-price", 0);
    v.saveDialogPosition = readInt(kTransactions, "save-dialog-position", 0);
    // Cleared first, so that a load without a file leaves no currency from an earlier load.
    v.currencyForCrossRate[0] = '\0';
    if (*file) {
        GetIniProfileString(kGeneral, "currency-for-cross-rate", "", v.currencyForCrossRate,
                            sizeof v.currencyForCrossRate, file);
    }
    v.useContextSearch = readInt(kTransactions, "use-context-search", 0);
    v.toolbarBigButtons = readInt(kGeneral, "toolbar-big-buttons", 0);
    v.marginalUseColor = readInt(kGeneral, "marginal-use-color", 0);
    v.useQualClients = readInt(kGeneral, "use-qual-clients", 0);
    // The defaults fall from restriction through demand to closing: 50, 35, 25, and 25, 20, 15 for
    // the qual set. Values from the file are taken as they are, with no check that they keep this
    // order.
    v.restrictionMarginLevel = readDouble("restriction-margin-level", 50);
    v.demandMarginLevel = readDouble("demand-margin-level", 35);
    v.closingMarginLevel = readDouble("closing-margin-level", 25);
    v.qualRestrictionMarginLevel = readDouble("qual-restriction-margin-level", 25);
    v.qualDemandMarginLevel = readDouble("qual-demand-margin-level", 20);
    v.qualClosingMarginLevel = readDouble("qual-closing-margin-level", 15);
    // The key must stay spelled exactly like this; under another spelling the values in existing
    // files would no longer be found and the mode would read as 0.
    v.highlightUcpMode = readInt(kGeneral, "hightlight-ucp-mode", 0) != 0;
    v.dangerFundsLevel = readDouble("danger-funds-level", 1);
    v.criticFundsLevel = readDouble("critic-funds-level", 0);
    v.futmarketUseColor = readInt(kGeneral, "futmarket-use-color", 0) != 0;
    v.askGroupConfirmation = readInt(kTransactions, "ask-group-confirmation", 1) != 0;

    // A missing back key is filled with the theme's colour at the time of the load, whereas a
    // missing fore key stays kUnsetColor and gets its colour only in the getter.
    v.aboveCorrectedColors = {readColor("above-corrected-back", ThemeColor(42)), readColor("above-corrected-fore", kUnsetColor)};
    v.belowCorrectedColors = {readColor("below-corrected-back", ThemeColor(43)), readColor("below-corrected-fore", kUnsetColor)};
    v.belowInitialColors = {readColor("below-initial-back", ThemeColor(44)), readColor("below-initial-fore", kUnsetColor)};
    v.belowMinimalColors = {readColor("below-minimal-back", ThemeColor(45)), readColor("below-minimal-fore", kUnsetColor)};
    // The funds levels borrow theme codes from the margin levels: 42 from above-corrected, 44 from
    // below-initial and 45 from below-minimal. The back getters repeat these codes, so a change
    // must be made in both places.
    v.normalFundsColors = {readColor("normal-funds-level-back", ThemeColor(42)),
                          readColor("normal-funds-level-fore", kUnsetColor)};
    v.dangerFundsColors = {readColor("danger-funds-level-back", ThemeColor(44)),
                          readColor("danger-funds-level-fore", kUnsetColor)};
    v.criticFundsColors = {readColor("critic-funds-level-back", ThemeColor(45)),
                          readColor("critic-funds-level-fore", kUnsetColor)};

    // Doesn't depend on the file, so the regional values are read even when no file name is given.
    ReadRegionalSettings();
    return true;
}

// Writes only the regional fields, so running it again leaves the values from the INI file
// untouched. Each read names its own fallback, for instance a 24-hour clock for iTime.
void CSettings::ReadRegionalSettings() {
    Values& v = m_values;
    ReadRegionalChar("sThousand", " ", ' ', v.thousandSeparator);
    ReadRegionalChar("sDecimal", ".", '.', v.decimalSeparator);
    ReadRegionalChar("sList", ";", ';', v.listSeparator);
    v.use24HourClock = ReadUserRegionalInt("iTime", 1);
    ReadUserRegionalText("s1159", "am", v.amDesignator, sizeof v.amDesignator);
    ReadUserRegionalText("s2359", "pm", v.pmDesignator, sizeof v.pmDesignator);
    ReadUserRegionalText("sShortDate", "mm.dd.yy", v.shortDateFormat, sizeof v.shortDateFormat);
    ReadUserRegionalText("sTimeFormat", "h.mm.ss", v.timeFormat, sizeof v.timeFormat);
}

int CSettings::GetChangeClientCodesToFio() { return SettingOr(&CSettings::m_values).changeClientCodesToFio; }
int CSettings::GetHideDisabledMenus() { return SettingOr(&CSettings::m_values).hideDisabledMenus; }
int CSettings::GetAskConfirmation() { return SettingOr(&CSettings::m_values).askConfirmation; }
int CSettings::GetUseSeparatorsInEdits() { return SettingOr(&CSettings::m_values).useSeparatorsInEdits; }
int CSettings::GetShowAdvancedSecName() { return SettingOr(&CSettings::m_values).showAdvancedSecName; }
// The result points at the text inside the values and is not a copy of its own; take a copy before
// the settings are loaded again or destroyed. The same holds for the designator and format getters
// at the end.
const char* CSettings::GetCurrencyForCrossRate() { return SettingOr(&CSettings::m_values).currencyForCrossRate; }
int CSettings::GetUseContextSearch() { return SettingOr(&CSettings::m_values).useContextSearch; }

// A field of -1 means the key hasn't been read yet: it is read now from the module's INI file and
// kept, so later calls answer from memory. Without a module or a file name the answer is 0 and the
// field stays -1, which lets a later call try again.
int CSettings::GetToolbarBigButtons() {
    const int loaded = SettingOr(&CSettings::m_values).toolbarBigButtons;
    if (loaded != -1) return loaded;
    if (!g_pluginModule || g_pluginModule->GetIniFileName().empty()) return 0;
    const int value =
        static_cast<int>(GetIniProfileInt(kGeneral, "toolbar-big-buttons", 0, g_pluginModule->GetIniFileName().c_str()));
    // With no settings object there is nowhere to keep the number; it is still returned, and the
    // next call reads the file again.
    if (CSettings* settings = SettingsOfThisThread()) settings->m_values.toolbarBigButtons = value;
    return value;
}

int CSettings::GetMarginalUseColor() { return SettingOr(&CSettings::m_values).marginalUseColor; }
int CSettings::GetUseQualClients() { return SettingOr(&CSettings::m_values).useQualClients; }
double CSettings::GetRestrictionMarginLevel() { return SettingOr(&CSettings::m_values).restrictionMarginLevel; }
double CSettings::GetDemandMarginLevel() { return SettingOr(&CSettings::m_values).demandMarginLevel; }
double CSettings::GetClosingMarginLevel() { return SettingOr(&CSettings::m_values).closingMarginLevel; }
double CSettings::GetQualRestrictionMarginLevel() { return SettingOr(&CSettings::m_values).qualRestrictionMarginLevel; }
double CSettings::GetQualDemandMarginLevel() { return SettingOr(&CSettings::m_values).qualDemandMarginLevel; }
double CSettings::GetQualClosingMarginLevel() { return SettingOr(&CSettings::m_values).qualClosingMarginLevel; }
int CSettings::GetHighlightUcpMode() { return SettingOr(&CSettings::m_values).highlightUcpMode; }
double CSettings::GetDangerFundsLevel() { return SettingOr(&CSettings::m_values).dangerFundsLevel; }
double CSettings::GetCriticFundsLevel() { return SettingOr(&CSettings::m_values).criticFundsLevel; }
int CSettings::GetFutmarketUseColor() { return SettingOr(&CSettings::m_values).futmarketUseColor; }
int CSettings::GetAskGroupConfirmation() { return SettingOr(&CSettings::m_values).askGroupConfirmation; }

// The back getters pass the light colour that older files hold for their own key and the theme
// code that LoadHostSections uses as its default. With matching codes, a file that holds the old
// colour and a file without the key both lead to the theme's colour.
COLORREF CSettings::GetAboveCorrectedBack() { return BackColor(SettingOr(&CSettings::m_values).aboveCorrectedColors.back, 0xFDF1C9, 42); }
COLORREF CSettings::GetAboveCorrectedFore() { return ForeColor(SettingOr(&CSettings::m_values).aboveCorrectedColors.fore); }
COLORREF CSettings::GetBelowCorrectedBack() { return BackColor(SettingOr(&CSettings::m_values).belowCorrectedColors.back, 0xD6EDDF, 43); }
COLORREF CSettings::GetBelowCorrectedFore() { return ForeColor(SettingOr(&CSettings::m_values).belowCorrectedColors.fore); }
COLORREF CSettings::GetBelowInitialBack() { return BackColor(SettingOr(&CSettings::m_values).belowInitialColors.back, 0xE0FCFF, 44); }
COLORREF CSettings::GetBelowInitialFore() { return ForeColor(SettingOr(&CSettings::m_values).belowInitialColors.fore); }
COLORREF CSettings::GetBelowMinimalBack() { return BackColor(SettingOr(&CSettings::m_values).belowMinimalColors.back, 0xB0B4FF, 45); }
COLORREF CSettings::GetBelowMinimalFore() { return ForeColor(SettingOr(&CSettings::m_values).belowMinimalColors.fore); }
COLORREF CSettings::GetNormalFundsLevelBack() { return BackColor(SettingOr(&CSettings::m_values).normalFundsColors.back, 0xFDF1C9, 42); }
COLORREF CSettings::GetNormalFundsLevelFore() { return ForeColor(SettingOr(&CSettings::m_values).normalFundsColors.fore); }
COLORREF CSettings::GetDangerFundsLevelBack() { return BackColor(SettingOr(&CSettings::m_values).dangerFundsColors.back, 0xE0FCFF, 44); }
COLORREF CSettings::GetDangerFundsLevelFore() { return ForeColor(SettingOr(&CSettings::m_values).dangerFundsColors.fore); }
COLORREF CSettings::GetCriticFundsLevelBack() { return BackColor(SettingOr(&CSettings::m_values).criticFundsColors.back, 0xB0B4FF, 45); }
COLORREF CSettings::GetCriticFundsLevelFore() { return ForeColor(SettingOr(&CSettings::m_values).criticFundsColors.fore); }

// After ReadRegionalSettings this is never '\0': an empty regional thousands separator has become
// a blank, so number text is grouped with blanks in that case.
char CSettings::GetThousandSeparator() { return SettingOr(&CSettings::m_values).thousandSeparator[0]; }
char CSettings::GetDecimalSeparator() { return SettingOr(&CSettings::m_values).decimalSeparator[0]; }
char CSettings::GetListSeparator() { return SettingOr(&CSettings::m_values).listSeparator[0]; }
int CSettings::GetUse24HourClock() { return SettingOr(&CSettings::m_values).use24HourClock; }
const char* CSettings::GetAmDesignator() { return SettingOr(&CSettings::m_values).amDesignator; }
const char* CSettings::GetPmDesignator() { return SettingOr(&CSettings::m_values).pmDesignator; }
const char* CSettings::GetShortDateFormat() { return SettingOr(&CSettings::m_values).shortDateFormat; }
const char* CSettings::GetTimeFormat() { return SettingOr(&CSettings::m_values).timeFormat; }
