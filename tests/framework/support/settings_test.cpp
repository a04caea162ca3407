// The base settings: every host key with its default and its reading rule, the colour keys that give
// way to the theme, the regional formats, and the toolbar option read before loading.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/support/settings.h"
#include "host_test.h"
#include "platform/vazozu.h"
#include "temp_folder.h"
#include "themes_control.h"

namespace {

// Gives the tests a settings object that reads only the host's sections and opens the held values
// to them. HELD casts g_settings to this type, so the object behind g_settings has to be one of
// these.
class TestSettings : public CSettings {
public:
    // The second argument is ignored. The tests load through LoadHostSections directly, which is
    // also all this override does.
    bool Load(const char* fileName, bool) override { return LoadHostSections(fileName); }
    // The options without a getter of their own, which the application's settings read.
    const Values& Held() const { return m_values; }
};

// One option to check, with a name for the failure message. Flags, levels and colours are all
// widened to double so that a single table can hold them; a double holds every 32-bit integer
// exactly, so comparing with EXPECT_EQ loses nothing.
struct Getter {
    const char* name;
    double (*get)();
};
// The lambda captures nothing, which is what lets it convert to the plain function pointer in
// Getter. The getter is static, so it can be called even when no settings object exists.
#define GETTER(fn) \
    Getter { #fn, [] { return static_cast<double>(CSettings::fn()); } }
// Reads a field through g_settings at the time of the call. Unlike GETTER it needs a live settings
// object: with g_settings null it would go through a null pointer.
#define HELD(field) \
    Getter { #field, [] { return static_cast<double>(static_cast<const TestSettings*>(g_settings)->Held().field); } }

// An expected value, or the current theme's colour of a code.
struct Expected {
    // Ignored when themeColor is not 0. A theme code of 0 therefore means "no theme colour" and
    // cannot itself be expected.
    double value;
    int themeColor = 0;
    // The theme is asked at each call, not when the table is built, so the same case gives the
    // right colour before and after a switch of theme.
    double Value() const { return themeColor ? ycontrols::themes::GetColor(themeColor) : value; }
};
Expected Theme(int code) { return Expected{0, code}; }

// The settings are read without a module; the one test of the module's own file starts it.
class SettingsTest : public HostTest {
protected:
    SettingsTest() : HostTest(Startup::ByTest) {}

    // Directs the regional formats to a file in the test's own folder. The file is not created
    // here; the regional tests write it before they load.
    void PrepareTest() override {
        regional = folder.File("intl.ini");
        settings_testing::SetRegionalProfile(regional);
    }
    // The theme and the regional profile are set outside the fixture's members and would carry
    // over to the next test, so both are set again here once the settings object is gone.
    void FinishTest() override {
        settings.reset();
        settings_testing::SetRegionalProfile("");
        SimThemesSetCurrentTheme(0);
    }

    // A file of a name of its own each time: the platform's profile functions may serve an earlier
    // file of the same path and size from their cache.
    std::string WriteIni(const std::string& content) { return folder.NewFile("host", ".ini", content); }
    // Writes the content to a new file and loads it into the same settings object, so a second
    // call in a test replaces what the first one read. A failed ASSERT leaves only this helper;
    // the calling test goes on.
    void Load(const std::string& content) {
        const std::string file = WriteIni(content);
        ASSERT_TRUE(settings->LoadHostSections(file.c_str()));
    }

    TempFolder folder;
    std::string regional;
    // Creating the object also makes it g_settings, which the HELD getters rely on even before
    // anything is loaded; destroying it sets g_settings back to null.
    std::unique_ptr<TestSettings> settings = std::make_unique<TestSettings>();
};

// ----- defaults -----------------------------------------------------------------------------------

struct DefaultCase {
    Getter getter;
    Expected expected;
};

// Getters that must answer the same in three states: before loading, after loading a file without
// keys, and without a settings object. A bare {50} is a fixed value; Theme(42) is looked up only
// when compared, so building this table asks nothing of the themes.
const DefaultCase kDefaults[] = {
    {GETTER(GetChangeClientCodesToFio), {0}},
    {GETTER(GetHideDisabledMenus), {0}},
    {GETTER(GetAskConfirmation), {1}},
    {GETTER(GetUseSeparatorsInEdits), {0}},
    {GETTER(GetShowAdvancedSecName), {1}},
    {GETTER(GetUseContextSearch), {0}},
    {GETTER(GetMarginalUseColor), {0}},
    {GETTER(GetUseQualClients), {0}},
    {GETTER(GetRestrictionMarginLevel), {50}},
    {GETTER(GetDemandMarginLevel), {35}},
    {GETTER(GetClosingMarginLevel), {25}},
    {GETTER(GetQualRestrictionMarginLevel), {25}},
    {GETTER(GetQualDemandMarginLevel), {20}},
    {GETTER(GetQualClosingMarginLevel), {15}},
    {GETTER(GetHighlightUcpMode), {0}},
    {GETTER(GetDangerFundsLevel), {1}},
    {GETTER(GetCriticFundsLevel), {0}},
    {GETTER(GetFutmarketUseColor), {0}},
    {GETTER(GetAskGroupConfirmation), {1}},
    {GETTER(GetAboveCorrectedBack), Theme(42)},
    {GETTER(GetAboveCorrectedFore), Theme(70)},
    {GETTER(GetBelowCorrectedBack), Theme(43)},
    {GETTER(GetBelowCorrectedFore), Theme(70)},
    {GETTER(GetBelowInitialBack), Theme(44)},
    {GETTER(GetBelowInitialFore), Theme(70)},
    {GETTER(GetBelowMinimalBack), Theme(45)},
    {GETTER(GetBelowMinimalFore), Theme(70)},
    {GETTER(GetNormalFundsLevelBack), Theme(42)},
    {GETTER(GetNormalFundsLevelFore), Theme(70)},
    {GETTER(GetDangerFundsLevelBack), Theme(44)},
    {GETTER(GetDangerFundsLevelFore), Theme(70)},
    {GETTER(GetCriticFundsLevelBack), Theme(45)},
    {GETTER(GetCriticFundsLevelFore), Theme(70)},
};

// Kept apart from kDefaults because these are read from the object itself and cannot be checked
// once it is destroyed.
const DefaultCase kHeldDefaults[] = {
    {HELD(useMarginScheme), {1}},     {HELD(changeOperationBySpace), {0}}, {HELD(checkNumlockStatus), {0}},
    {HELD(mouseRightButtonBehavior), {3}}, {HELD(checkPrice), {0}},       {HELD(saveDialogPosition), {0}},
};

void ExpectDefaults(const char* when) {
    // EXPECT rather than ASSERT, so one run reports each wrong default, named together with the
    // state it was read in.
    for (const DefaultCase& c : kDefaults) {
        EXPECT_EQ(c.getter.get(), c.expected.Value()) << c.getter.name << " " << when;
    }
}

void ExpectHeldDefaults(const char* when) {
    for (const DefaultCase& c : kHeldDefaults) {
        EXPECT_EQ(c.getter.get(), c.expected.Value()) << c.getter.name << " " << when;
    }
}

TEST_F(SettingsTest, DefaultsBeforeLoadingAndForMissingKeys) {
    ExpectDefaults("before loading");
    ExpectHeldDefaults("before loading");
    EXPECT_STREQ(CSettings::GetCurrencyForCrossRate(), "");
    // Without the module's file the toolbar option is not known yet, and stays to be read.
    EXPECT_EQ(CSettings::GetToolbarBigButtons(), 0);
    // -1 marks the option as not read yet. The getter above answered 0 without storing it, so a
    // later call can still find the real value.
    EXPECT_EQ(settings->Held().toolbarBigButtons, -1);
    // Both sections are there but hold no keys, so each option has to fall back to its default.
    Load("[general]\r\n[transactions]\r\n");
    ExpectDefaults("after loading a file without keys");
    ExpectHeldDefaults("after loading a file without keys");
    EXPECT_EQ(CSettings::GetToolbarBigButtons(), 0);
    // Has to come last, and only the static getters are checked after it: the held options have no
    // object left to be read from.
    settings.reset();
    EXPECT_EQ(g_settings, nullptr);
    ExpectDefaults("without a settings object");
}

// ----- keys of the host's sections ----------------------------------------------------------------

struct KeyCase {
    const char* section;
    const char* key;
    const char* stored;
    Getter getter;
    // Compared exactly. The fractions used, such as 37.5 and 30.25, have exact binary forms, so no
    // tolerance is needed.
    double expected;
};

class SettingsKeys : public SettingsTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(SettingsKeys, ReadByTheKeysRule) {
    const KeyCase c = GetParam();
    // Builds a file with a single key, for example "[general]", then
    // "restriction-margin-level=37.5", so whatever differs from the defaults comes from that key.
    Load(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
    EXPECT_EQ(c.getter.get(), c.expected) << c.key << "=" << c.stored;
}

// A stored 2 tells the two kinds of switch apart: ask-confirmation=2 reads as 0, since only 1 is
// on, while ask-group-confirmation=2 reads as 1, since anything but 0 is on. In the wrong-section
// cases the stored number differs from the default, so a read from the wrong section would show.
INSTANTIATE_TEST_SUITE_P(
    HostKeys, SettingsKeys,
    testing::ValuesIn(std::vector<SettingsKeys::ParamType>{
        // Only 1 switches these on.
        KeyCase{"general", "change-client-codes-to-fio", "1", GETTER(GetChangeClientCodesToFio), 1},
        KeyCase{"general", "change-client-codes-to-fio", "2", GETTER(GetChangeClientCodesToFio), 0},
        KeyCase{"transactions", "ask-confirmation", "2", GETTER(GetAskConfirmation), 0},
        KeyCase{"general", "use-separators-in-edits", "1", GETTER(GetUseSeparatorsInEdits), 1},
        KeyCase{"general", "show-advanced-sec-name-for-futures-and-options", "0", GETTER(GetShowAdvancedSecName), 0},
        // Only 1 shows disabled menu items.
        KeyCase{"general", "show-disabled-menus-in-context-menu", "1", GETTER(GetHideDisabledMenus), 0},
        KeyCase{"general", "show-disabled-menus-in-context-menu", "2", GETTER(GetHideDisabledMenus), 1},
        KeyCase{"general", "show-disabled-menus-in-context-menu", "0", GETTER(GetHideDisabledMenus), 1},
        // Any value but 0 switches these on.
        KeyCase{"general", "hightlight-ucp-mode", "2", GETTER(GetHighlightUcpMode), 1},
        KeyCase{"general", "futmarket-use-color", "3", GETTER(GetFutmarketUseColor), 1},
        KeyCase{"transactions", "ask-group-confirmation", "2", GETTER(GetAskGroupConfirmation), 1},
        KeyCase{"transactions", "ask-group-confirmation", "0", GETTER(GetAskGroupConfirmation), 0},
        // Plain numbers.
        KeyCase{"transactions", "use-context-search", "1", GETTER(GetUseContextSearch), 1},
        KeyCase{"general", "toolbar-big-buttons", "1", GETTER(GetToolbarBigButtons), 1},
        KeyCase{"general", "marginal-use-color", "1", GETTER(GetMarginalUseColor), 1},
        KeyCase{"general", "use-qual-clients", "1", GETTER(GetUseQualClients), 1},
        // Levels, read with '.' whatever the regional separator: with a comma the level reads as its whole
        // part, the number its text starts with; a text that starts with none takes the default.
        KeyCase{"general", "restriction-margin-level", "37.5", GETTER(GetRestrictionMarginLevel), 37.5},
        KeyCase{"general", "restriction-margin-level", "42,5", GETTER(GetRestrictionMarginLevel), 42},
        KeyCase{"general", "restriction-margin-level", ",5", GETTER(GetRestrictionMarginLevel), 50},
        KeyCase{"general", "demand-margin-level", "30.25", GETTER(GetDemandMarginLevel), 30.25},
        KeyCase{"general", "closing-margin-level", "20", GETTER(GetClosingMarginLevel), 20},
        KeyCase{"general", "qual-restriction-margin-level", "22.5", GETTER(GetQualRestrictionMarginLevel), 22.5},
        KeyCase{"general", "qual-demand-margin-level", "17.5", GETTER(GetQualDemandMarginLevel), 17.5},
        KeyCase{"general", "qual-closing-margin-level", "12.5", GETTER(GetQualClosingMarginLevel), 12.5},
        KeyCase{"general", "danger-funds-level", "1.5", GETTER(GetDangerFundsLevel), 1.5},
        KeyCase{"general", "critic-funds-level", "0.5", GETTER(GetCriticFundsLevel), 0.5},
        // Options kept for the application's settings.
        KeyCase{"general", "use-margin-scheme", "2", HELD(useMarginScheme), 0},
        KeyCase{"general", "use-margin-scheme", "1", HELD(useMarginScheme), 1},
        KeyCase{"transactions", "change-operation-by-space", "1", HELD(changeOperationBySpace), 1},
        KeyCase{"transactions", "change-operation-by-space", "2", HELD(changeOperationBySpace), 0},
        KeyCase{"transactions", "check-numlock-status-in-transaction-form", "1", HELD(checkNumlockStatus), 1},
        KeyCase{"transactions", "check-numlock-status-in-transaction-form", "2", HELD(checkNumlockStatus), 0},
        KeyCase{"general", "mouse-right-button-behavior", "1", HELD(mouseRightButtonBehavior), 1},
        KeyCase{"transactions", "check-price", "2", HELD(checkPrice), 2},
        KeyCase{"transactions", "save-dialog-position", "1", HELD(saveDialogPosition), 1},
        // A key of the other section is not the option.
        KeyCase{"general", "ask-confirmation", "0", GETTER(GetAskConfirmation), 1},
        KeyCase{"transactions", "use-qual-clients", "1", GETTER(GetUseQualClients), 0},
        KeyCase{"general", "check-price", "2", HELD(checkPrice), 0},
        KeyCase{"transactions", "mouse-right-button-behavior", "1", HELD(mouseRightButtonBehavior), 3}}));

// "USDT" keeps its first three letters, "USD". The second load shows that a value of exactly three
// letters stays whole and replaces the earlier one.
TEST_F(SettingsTest, CrossRateCurrencyIsCutToThreeLetters) {
    Load("[general]\r\ncurrency-for-cross-rate=USDT\r\n");
    EXPECT_STREQ(CSettings::GetCurrencyForCrossRate(), "USD");
    Load("[general]\r\ncurrency-for-cross-rate=EUR\r\n");
    EXPECT_STREQ(CSettings::GetCurrencyForCrossRate(), "EUR");
}

// ----- colours ------------------------------------------------------------------------------------

struct ColorCase {
    const char* key;
    const char* stored;  // null: the system's window-text colour
    Getter getter;
    Expected expected;
};

class SettingsColors : public SettingsTest, public testing::WithParamInterface<ColorCase> {};

// The theme is switched without loading again, so a theme colour has to be resolved when it is
// asked for, not when the file is read. A fixed colour such as 255 has to stay the same in both
// themes.
TEST_P(SettingsColors, OldLightColoursAndUnsetOnesFollowTheTheme) {
    const ColorCase c = GetParam();
    // The window-text colour depends on the machine, so it is taken at run time and cannot be
    // written in the table.
    const std::string stored = c.stored ? c.stored : std::to_string(GetSysColor(COLOR_WINDOWTEXT));
    Load(std::string("[general]\r\n") + c.key + "=" + stored + "\r\n");
    EXPECT_EQ(c.getter.get(), c.expected.Value()) << c.key << "=" << stored;
    SimThemesSetCurrentTheme(2);
    EXPECT_EQ(c.getter.get(), c.expected.Value()) << c.key << "=" << stored << " in the dark theme";
}

// An old light colour gives way only under its own key: 14744831 follows the theme for
// below-initial-back but stays a plain colour for critic-funds-level-back. The value -2147483648
// counts as unset for backgrounds and text colours alike.
INSTANTIATE_TEST_SUITE_P(
    ColorKeys, SettingsColors,
    testing::ValuesIn(std::vector<SettingsColors::ParamType>{
        ColorCase{"below-initial-back", "14744831", GETTER(GetBelowInitialBack), Theme(44)},
        ColorCase{"below-initial-back", "255", GETTER(GetBelowInitialBack), {255}},
        ColorCase{"above-corrected-back", "16642505", GETTER(GetAboveCorrectedBack), Theme(42)},
        ColorCase{"above-corrected-back", "-2147483648", GETTER(GetAboveCorrectedBack), Theme(42)},
        ColorCase{"below-corrected-back", "14085599", GETTER(GetBelowCorrectedBack), Theme(43)},
        ColorCase{"below-minimal-back", "11580671", GETTER(GetBelowMinimalBack), Theme(45)},
        ColorCase{"normal-funds-level-back", "16642505", GETTER(GetNormalFundsLevelBack), Theme(42)},
        ColorCase{"danger-funds-level-back", "14744831", GETTER(GetDangerFundsLevelBack), Theme(44)},
        ColorCase{"critic-funds-level-back", "11580671", GETTER(GetCriticFundsLevelBack), Theme(45)},
        ColorCase{"critic-funds-level-back", "14744831", GETTER(GetCriticFundsLevelBack), {14744831}},
        ColorCase{"above-corrected-fore", nullptr, GETTER(GetAboveCorrectedFore), Theme(70)},
        ColorCase{"below-minimal-fore", "-2147483648", GETTER(GetBelowMinimalFore), Theme(70)},
        ColorCase{"above-corrected-fore", "255", GETTER(GetAboveCorrectedFore), {255}},
        ColorCase{"danger-funds-level-fore", "65280", GETTER(GetDangerFundsLevelFore), {65280}}}));

// ----- regional formats ---------------------------------------------------------------------------

struct RegionalCase {
    // Each line carries its own line break, as the text is put straight after the section's
    // heading.
    const char* intl;  // the [intl] section's lines
    char thousand;
    char decimal;
    char list;
    int use24HourClock;
    const char* am;
    const char* pm;
    const char* shortDate;
    const char* time;
};

class SettingsRegional : public SettingsTest, public testing::WithParamInterface<RegionalCase> {};

TEST_P(SettingsRegional, ReadFromTheIntlSection) {
    const RegionalCase c = GetParam();
    // Written before the load. The host's file is left empty, so the formats checked below can
    // only come from this file or from the defaults.
    WriteFileBytes(regional, std::string("[intl]\r\n") + c.intl);
    Load("");
    EXPECT_EQ(CSettings::GetThousandSeparator(), c.thousand);
    EXPECT_EQ(CSettings::GetDecimalSeparator(), c.decimal);
    EXPECT_EQ(CSettings::GetListSeparator(), c.list);
    EXPECT_EQ(CSettings::GetUse24HourClock(), c.use24HourClock);
    EXPECT_STREQ(CSettings::GetAmDesignator(), c.am);
    EXPECT_STREQ(CSettings::GetPmDesignator(), c.pm);
    EXPECT_STREQ(CSettings::GetShortDateFormat(), c.shortDate);
    EXPECT_STREQ(CSettings::GetTimeFormat(), c.time);
}

// Keys with empty values give the same defaults as missing ones. A separator is a single
// character, so "sDecimal=.," reads as '.'. The long date format comes back cut, without its last
// two characters.
INSTANTIATE_TEST_SUITE_P(
    Intl, SettingsRegional,
    testing::ValuesIn(std::vector<SettingsRegional::ParamType>{
        RegionalCase{"", ' ', '.', ';', 1, "am", "pm", "mm.dd.yy", "h.mm.ss"},
        RegionalCase{"sThousand=\r\nsDecimal=\r\nsList=\r\n", ' ', '.', ';', 1, "am", "pm", "mm.dd.yy",
                     "h.mm.ss"},
        RegionalCase{"sThousand=\xA0\r\nsDecimal=,\r\nsList=;\r\niTime=0\r\ns1159=AM\r\ns2359=PM\r\n"
                     "sShortDate=dd.MM.yyyy\r\nsTimeFormat=H:mm:ss\r\n",
                     '\xA0', ',', ';', 0, "AM", "PM", "dd.MM.yyyy", "H:mm:ss"},
        RegionalCase{"sDecimal=.,\r\nsShortDate=dddd, d MMMM yyyy 'г.'\r\n", ' ', '.', ';', 1, "am", "pm",
                     "dddd, d MMMM yyyy 'г", "h.mm.ss"}}));

// ----- the toolbar option before loading ----------------------------------------------------------

TEST_F(SettingsTest, ToolbarOptionIsReadFromTheModulesFileOnFirstUse) {
    const std::string file = WriteIni("[general]\r\ntoolbar-big-buttons=1\r\n");
    // Starting the module with this file is what lets the getter find the option although the
    // settings object has loaded nothing.
    Start(sim.Functions(), file);

    EXPECT_EQ(CSettings::GetToolbarBigButtons(), 1);
    // The module's own file changes in place; the profile functions forget what they cached of it.
    WriteFileBytes(file, "[general]\r\ntoolbar-big-buttons=0\r\n");
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
    EXPECT_EQ(CSettings::GetToolbarBigButtons(), 1);  // kept until the settings are loaded
    // Loads the same file directly, since the Load helper would write a new one. Loading replaces
    // the value kept from the first use, so the getter turns from 1 to 0.
    ASSERT_TRUE(settings->LoadHostSections(file.c_str()));
    EXPECT_EQ(CSettings::GetToolbarBigButtons(), 0);
}

}  // namespace
