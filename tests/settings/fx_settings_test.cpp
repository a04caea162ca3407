// Section "VantrelFX" and its companions: defaults of a new file, hand-written and malformed values,
// the currency-record sections, the FX dialog's last-used values and load-save-load round trips.
#include <gtest/gtest.h>

#include <windows.h>

#include <list>
#include <string>
#include <vector>

#include "framework/support/ini_file.h"
#include "host_test.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

// The settings object with its FX members in reach of the tests.
class FxTestSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_clientFilters;
    using CVantrel_Settings::m_clientsRepoParams;
    using CVantrel_Settings::m_fx;
    using CVantrel_Settings::m_leverageFilters;
    using CVantrel_Settings::m_rolloverParams;
    using CVantrel_Settings::m_summarizeCurrCode;
};

namespace {

using Codes = std::list<std::string>;
using Names = std::set<std::string>;

// The place of FX in the per-kind arrays of the settings: client filters, rollover parameters and
// clients' repo parameters. The leverage filters do not follow it; there the FX filter is read at
// 6.
constexpr int kFx = 3;

// A running module: the leverage filter checks its items with the terminal.
class FxSettingsTest : public HostTest {
protected:
    std::string Write(const std::string& content, const std::string& name = "vantrel.ini") {
        const std::string path = folder.File(name);
        WriteFileBytes(path, content);
        return path;
    }
    // The default text tells an absent key from one with an empty value. The path must be a full
    // one, since Windows looks for a bare file name in its own folder.
    static std::string Value(const std::string& file, const char* section, const char* key) {
        char text[1024] = {};
        GetPrivateProfileStringA(section, key, "<missing>", text, sizeof text, file.c_str());
        return text;
    }
    // The lines come separated by null characters. Building the string with its length keeps them,
    // where a plain C string would end after the first line.
    static std::string Section(const std::string& file, const char* section) {
        std::vector<char> buffer;
        const DWORD length = GetIniSection(file.c_str(), section, buffer);
        return std::string(buffer.data(), length);
    }
    // code -> codes of every record, to compare sets in one line
    static std::map<std::string, Codes> Records(const CURRENCY_RECORD_SET& set) {
        // The map sorts by code, so the order in the set does not show. The kind of a record is
        // not compared either; a test that cares about it has to check it separately.
        std::map<std::string, Codes> records;
        for (const CURRENCY_RECORD& r : set) records[r.GetCode()] = r.codes;
        return records;
    }

    TempFolder folder;
    FxTestSettings settings;
};

// The path names a file that was not created. The getters without a settings argument answer from
// what LoadFxSettings has just stored, so they are only meaningful after that call.
TEST_F(FxSettingsTest, NewFileGivesTheDefaults) {
    LoadFxSettings(settings, folder.File("new.ini").c_str());
    const FX_SETTINGS& fx = *settings.m_fx;
    EXPECT_EQ(fx.rolloverEnabled, 0);
    EXPECT_EQ(GetFxCurrencies(), (Names{"EUR", "SUR", "USD"}));
    EXPECT_EQ(GetFxCheckTags(), Names{"EQTV"});
    EXPECT_EQ(Records(fx.currencyPairs), (std::map<std::string, Codes>{{"SUR", {"USD000TODTOM", "", "EUR000TODTOM", ""}}}));
    EXPECT_EQ(Records(fx.currencyPairs), Records(GetDefaultFxCurrencyPairs()));
    EXPECT_STREQ(fx.classCode, "CNGD");
    EXPECT_FALSE(fx.useFractQtyClass);
    EXPECT_STREQ(fx.fractQtyClassCode, "CNGD_SU");
    EXPECT_STREQ(GetFxPartner(), "");
    EXPECT_FALSE(GetFxUseTwoStepSchema());
    EXPECT_EQ(settings.m_summarizeCurrCode, "SUR");
    EXPECT_DOUBLE_EQ(settings.m_rolloverParams[kFx][0].repoRate, 0.0);
    EXPECT_DOUBLE_EQ(settings.m_rolloverParams[kFx][1].repoRate, 0.0);
    EXPECT_TRUE(settings.m_clientsRepoParams[kFx].empty());

    const FX_LAST_VALUES& last = GetFxLastValues();
    // The getter hands out the object that the settings own, not a copy, so a change made through
    // it goes into the next SaveFxSettings.
    EXPECT_EQ(&last, fx.lastValues.get());
    EXPECT_STREQ(last.currency, "");
    for (const FX_LAST_STEP& step : last.steps) {
        EXPECT_TRUE(step.enabled);
        EXPECT_EQ(step.mode, 1);
        // Compared exactly, because kNotSetValue is a mark and not a computed number.
        EXPECT_EQ(step.values[0], kNotSetValue);
        EXPECT_EQ(step.values[1], kNotSetValue);
        EXPECT_FALSE(step.defaultValues);
    }
}

// Blank items go and the case stays, so EUR and eur are two entries, and capital letters sort
// before small ones. In CheckTags the five characters of ABCDE stop the reading, so MAIN is not
// reached, and the save then writes EQTV alone.
TEST_F(FxSettingsTest, CodeListsKeepTrimmedItemsInByteOrder) {
    const std::string file = Write("[VantrelFX]\r\nCurrencies= usd, EUR,,eur ,CNY\r\nCheckTags=EQTV,ABCDE,MAIN\r\n");
    LoadFxSettings(settings, file.c_str());
    EXPECT_EQ(GetFxCurrencies(), (Names{"CNY", "EUR", "eur", "usd"}));
    // An item longer than 4 characters ends the list.
    EXPECT_EQ(GetFxCheckTags(), Names{"EQTV"});
    SaveFxSettings(settings, file.c_str());
    EXPECT_EQ(Value(file, "VantrelFX", "Currencies"), "CNY,EUR,eur,usd");
    EXPECT_EQ(Value(file, "VantrelFX", "CheckTags"), "EQTV");
}

// A filled BrokerRef switches off the reading of both numbered keys: the long side keeps the value
// it had in memory, and "long" and "short" from the file are ignored. The save then drops the old
// key, so the next load goes by the numbered ones.
TEST_F(FxSettingsTest, OlderSingleCommentBecomesTheShortSideAndIsNotWrittenBack) {
    settings.m_rolloverParams[kFx][0].SetBrokerRef("kept");
    const std::string file = Write("[VantrelFX]\r\nBrokerRef=single\r\nBrokerRef0=long\r\nBrokerRef1=short\r\n");
    LoadFxSettings(settings, file.c_str());
    EXPECT_EQ(settings.m_rolloverParams[kFx][0].brokerRef, "kept");
    EXPECT_EQ(settings.m_rolloverParams[kFx][1].brokerRef, "single");
    SaveFxSettings(settings, file.c_str());
    EXPECT_EQ(Value(file, "VantrelFX", "BrokerRef"), "<missing>");
    EXPECT_EQ(Value(file, "VantrelFX", "BrokerRef0"), "kept");
    EXPECT_EQ(Value(file, "VantrelFX", "BrokerRef1"), "single");
}

// An empty BrokerRef counts as absent; otherwise it would hide the two numbered keys.
TEST_F(FxSettingsTest, TwoCommentsWithoutTheOlderKey) {
    const std::string file = Write("[VantrelFX]\r\nBrokerRef=\r\nBrokerRef0=long\r\nBrokerRef1=short\r\n");
    LoadFxSettings(settings, file.c_str());
    EXPECT_EQ(settings.m_rolloverParams[kFx][0].brokerRef, "long");
    EXPECT_EQ(settings.m_rolloverParams[kFx][1].brokerRef, "short");
}

TEST_F(FxSettingsTest, CodesAreCutToTheirWidthButThePartnerIsKeptWhole) {
    const std::string file = Write(
        "[VantrelFX]\r\nPartner=PARTNER_12345\r\nDefClassCode=ABCDEFGHIJKLMN\r\nRolloverFxFractQtyClassCode=CNGD_SU_LONGER\r\n"
        "LastCurrCode=EURUSD\r\n");
    LoadFxSettings(settings, file.c_str());
    // The partner is a firm's code: cut, it would be another firm's; it is kept whole, and the page
    // and the orders refuse it.
    EXPECT_STREQ(GetFxPartner(), "PARTNER_12345");
    // Class codes hold 12 characters and the currency holds 4, so the 14 characters of the first
    // become ABCDEFGHIJKL and EURUSD becomes EURU.
    EXPECT_STREQ(settings.m_fx->classCode, "ABCDEFGHIJKL");
    EXPECT_STREQ(settings.m_fx->fractQtyClassCode, "CNGD_SU_LONG");
    EXPECT_STREQ(GetFxLastValues().currency, "EURU");
    // Null clears the partner and is read back as an empty text.
    SetFxPartner(settings, nullptr);
    EXPECT_STREQ(GetFxPartner(), "");
}

// ----- currency-record sections ---------------------------------------------------------------------

struct PairsCase {
    const char* name;
    const char* section;  // null: the file has no such section
    // Expected twice: after the first load and again after the saved section has been loaded.
    std::map<std::string, Codes> records;
    const char* saved;  // the section's lines after saving, "|" between lines
};

class FxPairsSection : public FxSettingsTest, public testing::WithParamInterface<PairsCase> {};

TEST_P(FxPairsSection, LoadsAndSavesBack) {
    const PairsCase& c = GetParam();
    const std::string file = Write(std::string("[Other]\r\nx=1\r\n") + (c.section ? c.section : ""));
    CURRENCY_RECORD_SET records;
    // Must be gone after the load, which replaces the set.
    records.insert(CURRENCY_RECORD(6, "OLD"));
    // The text with SUR is the default and is used only when the section does not exist. A section
    // that is present but empty gives no records, so a user can clear the list.
    LoadCurrencyRecordsSection(6, file.c_str(), "VantrelFX_Pairs", "SUR=USD000TODTOM,,EUR000TODTOM,", records);
    EXPECT_EQ(Records(records), c.records);

    SaveCurrencyRecordsSection(file.c_str(), "VantrelFX_Pairs", records);
    std::string lines = Section(file, "VantrelFX_Pairs");
    for (char& ch : lines) {
        if (ch == '\0') ch = '|';
    }
    EXPECT_EQ(lines, c.saved);
    CURRENCY_RECORD_SET again;
    LoadCurrencyRecordsSection(6, file.c_str(), "VantrelFX_Pairs", "SUR=USD000TODTOM,,EUR000TODTOM,", again);
    EXPECT_EQ(Records(again), c.records);
}

// A record has four places. Two items go to the first and third, so " A , C " is saved as "A,,C,".
// Four items, empty ones included, are taken as they stand, and three drop the line. Codes are cut
// to four characters, which turns CNYX1 into CNYX. Codes that differ only in case are one record,
// and the first keeps its spelling. Lines without any instrument are dropped.
INSTANTIATE_TEST_SUITE_P(
    Sections, FxPairsSection,
    testing::ValuesIn(std::vector<FxPairsSection::ParamType>{
        PairsCase{"Missing", nullptr, {{"SUR", {"USD000TODTOM", "", "EUR000TODTOM", ""}}}, "SUR=USD000TODTOM,,EUR000TODTOM,|"},
        PairsCase{"PresentButEmpty", "[VantrelFX_Pairs]\r\n", {}, ""},
        PairsCase{"FourCodes", "[vantrelfx_pairs]\r\nUSD=A,B,C,D\r\n", {{"USD", {"A", "B", "C", "D"}}}, "USD=A,B,C,D|"},
        PairsCase{"TwoCodes", "[VantrelFX_Pairs]\r\nUSD= A , C \r\n", {{"USD", {"A", "", "C", ""}}}, "USD=A,,C,|"},
        PairsCase{"ThreeCodesDropped", "[VantrelFX_Pairs]\r\nUSD=A,B,C\r\nEUR=E,,F,\r\n", {{"EUR", {"E", "", "F", ""}}},
                  "EUR=E,,F,|"},
        PairsCase{"CaseTwinsFirstWins", "[VantrelFX_Pairs]\r\nusd=A,B\r\nUSD=C,D\r\n", {{"usd", {"A", "", "B", ""}}},
                  "usd=A,,B,|"},
        // A line without "=" is no record, and stays in the section as a save leaves every such line.
        PairsCase{"MalformedLines", "[VantrelFX_Pairs]\r\nnoequals\r\n CNYX1 =C,D\r\nEUR=\r\nGBP=,\r\n",
                  {{"CNYX", {"C", "", "D", ""}}}, "noequals|CNYX=C,,D,|"},
        // Without a main instrument the record still keeps the places of its other codes.
        PairsCase{"NoMainInstrument", "[VantrelFX_Pairs]\r\nUSD=,,A_SL,B,\r\n", {{"USD", {"", "A_SL", "B", ""}}},
                  "USD=,,A_SL,B,|"},
        PairsCase{"LinesInByteOrder", "[VantrelFX_Pairs]\r\nusd=A,B\r\nEUR=C,D\r\nCNY=E,F\r\n",
                  {{"CNY", {"E", "", "F", ""}}, {"EUR", {"C", "", "D", ""}}, {"usd", {"A", "", "B", ""}}},
                  "CNY=E,,F,|EUR=C,,D,|usd=A,,B,|"}}),
    [](const testing::TestParamInfo<PairsCase>& info) { return std::string(info.param.name); });

// A record whose first place is empty is written with one more leading comma: the places "", A_SL,
// B and "" become ",,A_SL,B,". Without it the codes would move to other places when read back.
TEST_F(FxSettingsTest, RecordWithoutMainInstrumentSurvivesTheSection) {
    CURRENCY_RECORD_SET records;
    for (const Codes& codes : {Codes{"", "M_SL", "ADD", "ADD_SL"}, Codes{"", "", "ADD", ""}}) {
        CURRENCY_RECORD record(6, "USD");
        record.SetCodes(codes);
        records = {record};
        const std::string file = folder.File("pairs.ini");
        SaveCurrencyRecordsSection(file.c_str(), "VantrelFX_Pairs", records);
        CURRENCY_RECORD_SET read;
        // The default text is empty, so a record that failed to load shows as an empty set and is
        // not covered up by a default.
        LoadCurrencyRecordsSection(6, file.c_str(), "VantrelFX_Pairs", "", read);
        EXPECT_EQ(Records(read), Records(records));
    }
}

// Closing pairs have no fixed places: the items are kept in their order, a trailing empty one
// included, while a leading empty one is dropped, so ",EUR_TOM" gives one code. Without the
// section the default USD record is used, and an empty section empties the set. Each load replaces
// what the set held before.
TEST_F(FxSettingsTest, ClosingPairsTakeAllCodes) {
    const std::string file = Write("[Vantrel2_CurrencyPairs]\r\nUSD=USD000UTSTOM, USDRUB_TOM ,\r\nEUR=,EUR_TOM\r\n");
    CURRENCY_RECORD_SET records;
    LoadClosingCurrencyPairs(file.c_str(), records);
    EXPECT_EQ(Records(records),
              (std::map<std::string, Codes>{{"USD", {"USD000UTSTOM", "USDRUB_TOM", ""}}, {"EUR", {"EUR_TOM"}}}));
    EXPECT_EQ(records.begin()->kind, 2);
    SaveClosingCurrencyPairs(file.c_str(), records);
    EXPECT_EQ(Value(file, "Vantrel2_CurrencyPairs", "USD"), "USD000UTSTOM,USDRUB_TOM,");
    EXPECT_EQ(Value(file, "Vantrel2_CurrencyPairs", "EUR"), "EUR_TOM");

    const std::string missing = Write("[Vantrel2]\r\n", "other.ini");
    LoadClosingCurrencyPairs(missing.c_str(), records);
    EXPECT_EQ(Records(records), (std::map<std::string, Codes>{{"USD", {"USD000UTSTOM"}}}));
    EXPECT_EQ(Records(records), Records(MakeDefaultCurrencyPairs()));
    EXPECT_EQ(MakeDefaultCurrencyPairs().begin()->kind, 2);

    const std::string empty = Write("[Vantrel2_CurrencyPairs]\r\n", "empty.ini");
    LoadClosingCurrencyPairs(empty.c_str(), records);
    EXPECT_TRUE(records.empty());
}

TEST_F(FxSettingsTest, RecordsAreNotWrittenWithoutAFileOrSection) {
    const std::string file = Write("[A]\r\nx=1\r\n");
    // The set holds a record, so there is something that could be written; the file's bytes must
    // stay the same all the same.
    const CURRENCY_RECORD_SET records = GetDefaultFxCurrencyPairs();
    SaveCurrencyRecordsSection(file.c_str(), "", records);
    SaveCurrencyRecordsSection(file.c_str(), nullptr, records);
    SaveCurrencyRecordsSection("", "VantrelFX_Pairs", records);
    SaveCurrencyRecordsSection(nullptr, "VantrelFX_Pairs", records);
    EXPECT_EQ(ReadFileBytes(file), "[A]\r\nx=1\r\n");
}

// ----- last-used values -----------------------------------------------------------------------------

TEST_F(FxSettingsTest, DonorOfTheLastRunWinsOverItsRememberedAccount) {
    const std::string file = Write(
        "[VantrelFX]\r\nLastDonorAccount= D1 , ACC_LAST \r\n"
        "[VantrelFX_DonorAccount]\r\nD1=ACC_OLD\r\nD2=ACC2\r\nD3_TOO_LONG_CODE=ACC3_TOO_LONG_CODE\r\n");
    FX_LAST_VALUES values;
    LoadFxLastValues(values, file.c_str());
    EXPECT_STREQ(values.lastDonor.first, "D1");
    EXPECT_STREQ(values.lastDonor.second, "ACC_LAST");
    EXPECT_EQ(values.GetDonorAccount("D1"), "ACC_LAST");
    EXPECT_EQ(values.GetDonorAccount("D2"), "ACC2");
    EXPECT_EQ(values.GetDonorAccount("D3_TOO_LONG_"), "ACC3_TOO_LON");
    EXPECT_EQ(values.GetDonorAccount("d2"), "");
    EXPECT_EQ(values.GetDonorAccount(nullptr), "");

    // Setting an account also makes the client the last donor. D2 was already known, so its entry
    // is replaced and the count stays at 3.
    values.SetDonorAccount("D2", "NEW");
    EXPECT_EQ(values.GetDonorAccount("D2"), "NEW");
    EXPECT_STREQ(values.lastDonor.first, "D2");
    EXPECT_EQ(values.donorAccounts.size(), 3u);
}

struct DonorCase {
    const char* value;
    const char* client;  // null: nothing remembered
    const char* account;
};

class LastDonorAccount : public FxSettingsTest, public testing::WithParamInterface<DonorCase> {};

// The value is split at the first comma only, so "D1,A1,B" gives the account "A1,B". Twelve
// characters pass for either code; with thirteen the whole value is refused and not cut, unlike
// the codes in the donor section. A blank code on either side also means that nothing is
// remembered.
TEST_P(LastDonorAccount, NeedsTwoCodesOfAtMostTwelveCharacters) {
    const DonorCase& c = GetParam();
    const std::string file = Write(std::string("[VantrelFX]\r\nLastDonorAccount=") + c.value + "\r\n");
    FX_LAST_VALUES values;
    LoadFxLastValues(values, file.c_str());
    if (!c.client) {
        EXPECT_STREQ(values.lastDonor.first, "");
        EXPECT_TRUE(values.donorAccounts.empty());
    } else {
        EXPECT_STREQ(values.lastDonor.first, c.client);
        EXPECT_STREQ(values.lastDonor.second, c.account);
        EXPECT_EQ(values.GetDonorAccount(c.client), c.account);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, LastDonorAccount,
                         testing::ValuesIn(std::vector<LastDonorAccount::ParamType>{
                             DonorCase{"D1,A1", "D1", "A1"}, DonorCase{"D1,A1,B", "D1", "A1,B"},
                             DonorCase{"123456789012,ABCDEFGHIJKL", "123456789012", "ABCDEFGHIJKL"},
                             DonorCase{"1234567890123,A1", nullptr, nullptr},
                             DonorCase{"D1,ABCDEFGHIJKLM", nullptr, nullptr},
                             DonorCase{",", nullptr, nullptr}, DonorCase{"D1,", nullptr, nullptr},
                             DonorCase{",A1", nullptr, nullptr}, DonorCase{"D1", nullptr, nullptr},
                             DonorCase{" , ", nullptr, nullptr}}));

// The digits in the keys are the step and, for prices, the place in its values: LastPriceValue11
// belongs to steps[1].values[1]. A flag is true for a number other than 0 such as 7, and is
// written back as 1.
TEST_F(FxSettingsTest, UnsetValuesAreNotWrittenAndEarlierOnesDoNotComeBack) {
    const std::string file = Write(
        "[VantrelFX]\r\nLastStepEnable1=0\r\nLastPriceMode0=2\r\nLastPriceValue00=0.05\r\nLastPriceValue11=99.5\r\n"
        "LastDefaultRate1=7\r\n");
    FX_LAST_VALUES values;
    LoadFxLastValues(values, file.c_str());
    EXPECT_EQ(values.steps[0].mode, 2);
    EXPECT_DOUBLE_EQ(values.steps[0].values[0], 0.05);
    EXPECT_EQ(values.steps[0].values[1], kNotSetValue);  // absent: exactly "not set"
    EXPECT_FALSE(values.steps[1].enabled);
    EXPECT_DOUBLE_EQ(values.steps[1].values[1], 99.5);
    EXPECT_TRUE(values.steps[1].defaultValues);

    // The file still holds 99.5 for this value. The save has to delete the key, or the next load
    // would bring the cleared number back.
    values.steps[1].values[1] = kNotSetValue;  // cleared in the dialog since
    SaveFxLastValues(values, file.c_str());
    EXPECT_EQ(Value(file, "VantrelFX", "LastPriceValue00"), "0.05000000");
    EXPECT_EQ(Value(file, "VantrelFX", "LastPriceValue01"), "<missing>");
    EXPECT_EQ(Value(file, "VantrelFX", "LastPriceValue11"), "<missing>");
    EXPECT_EQ(Value(file, "VantrelFX", "LastStepEnable1"), "0");
    EXPECT_EQ(Value(file, "VantrelFX", "LastDefaultRate1"), "1");
    EXPECT_EQ(Value(file, "VantrelFX", "LastPriceMode0"), "2");
    // With no donor remembered the save writes a lone comma, which a load takes as none.
    EXPECT_EQ(Value(file, "VantrelFX", "LastDonorAccount"), ",");

    FX_LAST_VALUES again;
    LoadFxLastValues(again, file.c_str());
    EXPECT_EQ(again.steps[1].values[1], kNotSetValue);
}

// D9 is in the file but not in the values being saved. The save only adds or replaces lines of the
// donor section, so accounts from earlier runs stay.
TEST_F(FxSettingsTest, RememberedDonorAccountsOfEarlierRunsStay) {
    const std::string file = Write("[VantrelFX_DonorAccount]\r\nD9=A9\r\n");
    FX_LAST_VALUES values;
    values.SetDonorAccount("D1", "A1");
    SaveFxLastValues(values, file.c_str());
    EXPECT_EQ(Value(file, "VantrelFX_DonorAccount", "D9"), "A9");
    EXPECT_EQ(Value(file, "VantrelFX_DonorAccount", "D1"), "A1");
    EXPECT_EQ(Value(file, "VantrelFX", "LastDonorAccount"), "D1,A1");
}

// The save rewrites the whole section, as the loss of UnknownKey shows, so the last-used values
// have to be written along with the settings or they would vanish too.
TEST_F(FxSettingsTest, SavingTheSettingsKeepsTheLastUsedValues) {
    const std::string file = Write(
        "[VantrelFX]\r\nRolloverFx=1\r\nLastCurrCode=USD\r\nLastDonorAccount=D1,A1\r\nLastPriceMode1=2\r\n"
        "LastPriceValue10=0.1\r\nBrokerRef=old\r\nUnknownKey=1\r\n");
    LoadFxSettings(settings, file.c_str());
    GetFxLastValues().SetDonorAccount("D2", "A2");  // a dialog run since the start
    SaveFxSettings(settings, file.c_str());

    EXPECT_EQ(Value(file, "VantrelFX", "LastCurrCode"), "USD");
    EXPECT_EQ(Value(file, "VantrelFX", "LastDonorAccount"), "D2,A2");
    EXPECT_EQ(Value(file, "VantrelFX", "UnknownKey"), "<missing>");
    EXPECT_EQ(Value(file, "VantrelFX", "BrokerRef"), "<missing>");
    // What a start right after the save (a crash before shut-down) finds.
    FX_LAST_VALUES read;
    LoadFxLastValues(read, file.c_str());
    EXPECT_STREQ(read.currency, "USD");
    // D2 has taken the place of D1 in LastDonorAccount, so D1 can only come from the donor
    // section, where the save has put it.
    EXPECT_EQ(read.GetDonorAccount("D1"), "A1");
    EXPECT_EQ(read.GetDonorAccount("D2"), "A2");
    EXPECT_EQ(read.steps[1].mode, 2);
    EXPECT_DOUBLE_EQ(read.steps[1].values[0], 0.1);
}

// ----- the whole section ----------------------------------------------------------------------------

const char kFullFile[] =
    "[VantrelFX]\r\n"
    "RolloverFx=5\r\n"
    "UseRolloverCodesFilterFx=1\r\n"
    "RolloverCodesFilterFileFx=C:\\Lists\\fx clients.ini\r\n"
    "FxRolloverTemplates= 1*, 2.5 ,,3 \r\n"
    "Currencies=USD,CNY\r\n"
    "CheckTags=EQTV,CETS\r\n"
    "UseTwoStepSchema=1\r\n"
    "RolloverFxFirstByClearingRquirements=1\r\n"
    "RepoRate0=0.0525\r\n"
    "RepoRate1=-0.01\r\n"
    "BrokerRef0=long ref\r\n"
    "BrokerRef1=short ref\r\n"
    "Partner=MC0001\r\n"
    "UseMoveRepoTemplates=1\r\n"
    "MoveRepoTemplatesFile=C:\\Rates\\fx.txt\r\n"
    "ConsiderLongAndShortPosSummary=1\r\n"
    "SummarizeCurrCode=USD\r\n"
    "AutoSelectRepoRateSign=1\r\n"
    "DefClassCode=CETS\r\n"
    "UseRolloverFxFractQtyClass=1\r\n"
    "RolloverFxFractQtyClassCode=CETS_SU\r\n"
    "LastCurrCode=CNY\r\n"
    "LastDonorAccount=D1,A1\r\n"
    "LastStepEnable0=1\r\n"
    "LastPriceMode0=1\r\n"
    "LastPriceValue00=12.25\r\n"
    "LastDefaultRate0=0\r\n"
    "[VantrelFX_ClientsRolloverParams]\r\n"
    "C1=0.05,,0.07,\r\n"
    "C2=,,,\r\n"
    "[VantrelFX_Pairs]\r\n"
    "CNY=CNYRUB_TOM,CNYRUB_TOM_SL,CNY000TODTOM,\r\n"
    "USD=USD000TODTOM,USD000UTSTOM\r\n"
    "[VantrelFX_DonorAccount]\r\n"
    "D2=A2\r\n";

// The file is written by hand with blanks, odd numbers and short forms. The test checks what is
// loaded, then the regular form in which it is saved.
TEST_F(FxSettingsTest, HandWrittenFileLoadsSavesAndLoadsAgainUnchanged) {
    const std::string file = Write(kFullFile);
    LoadFxSettings(settings, file.c_str());
    const FX_SETTINGS& fx = *settings.m_fx;
    // The file says 5; a nonzero number means on, and the save below writes it as 1.
    EXPECT_TRUE(IsFxRolloverEnabled());
    EXPECT_TRUE(settings.m_clientFilters[kFx]->IsEnabled());
    EXPECT_EQ(settings.m_clientFilters[kFx]->GetFileName(), "C:\\Lists\\fx clients.ini");
    ASSERT_TRUE(settings.m_leverageFilters[6]);
    // The blank item between the two commas does not count. The item with the asterisk is saved
    // unchanged, while 2.5 and 3 get two decimals.
    EXPECT_EQ(settings.m_leverageFilters[6]->GetItemCount(), 3u);
    EXPECT_EQ(GetFxCurrencies(), (Names{"CNY", "USD"}));
    EXPECT_TRUE(GetFxUseTwoStepSchema());
    EXPECT_TRUE(GetFxRolloverFirstByClearingRequirements());
    EXPECT_DOUBLE_EQ(settings.m_rolloverParams[kFx][0].repoRate, 0.0525);
    EXPECT_DOUBLE_EQ(settings.m_rolloverParams[kFx][1].repoRate, -0.01);
    EXPECT_EQ(settings.m_rolloverParams[kFx][1].brokerRef, "short ref");
    EXPECT_STREQ(GetFxPartner(), "MC0001");
    // C2 has commas only, so it makes no entry, and its line is gone after the save.
    ASSERT_EQ(settings.m_clientsRepoParams[kFx].size(), 1u);
    // Each of the two slots has two of the four items, so in "0.05,,0.07," the third item is the
    // rate of slot 1.
    EXPECT_DOUBLE_EQ(settings.m_clientsRepoParams[kFx].at("C1").slots.at(1).repoRate, 0.07);
    EXPECT_EQ(Records(fx.currencyPairs),
              (std::map<std::string, Codes>{{"CNY", {"CNYRUB_TOM", "CNYRUB_TOM_SL", "CNY000TODTOM", ""}},
                                            {"USD", {"USD000TODTOM", "", "USD000UTSTOM", ""}}}));
    EXPECT_STREQ(fx.classCode, "CETS");
    EXPECT_TRUE(fx.useFractQtyClass);
    EXPECT_STREQ(fx.fractQtyClassCode, "CETS_SU");
    EXPECT_STREQ(GetFxLastValues().currency, "CNY");
    EXPECT_DOUBLE_EQ(GetFxLastValues().steps[0].values[0], 12.25);

    SaveFxSettings(settings, file.c_str());
    EXPECT_EQ(Value(file, "VantrelFX", "RolloverFx"), "1");
    EXPECT_EQ(Value(file, "VantrelFX", "RepoRate0"), "0.052500");
    EXPECT_EQ(Value(file, "VantrelFX", "RepoRate1"), "-0.010000");
    EXPECT_EQ(Value(file, "VantrelFX", "FxRolloverTemplates"), "1*,2.50,3.00");
    EXPECT_EQ(Value(file, "VantrelFX", "Currencies"), "CNY,USD");
    EXPECT_EQ(Value(file, "VantrelFX", "CheckTags"), "CETS,EQTV");
    EXPECT_EQ(Value(file, "VantrelFX", "MoveRepoTemplatesFile"), "C:\\Rates\\fx.txt");
    EXPECT_EQ(Value(file, "VantrelFX_Pairs", "USD"), "USD000TODTOM,,USD000UTSTOM,");
    EXPECT_EQ(Value(file, "VantrelFX_ClientsRolloverParams", "C1"), "0.050000,,0.070000,");
    EXPECT_EQ(Value(file, "VantrelFX_ClientsRolloverParams", "C2"), "<missing>");
    EXPECT_EQ(Value(file, "VantrelFX_DonorAccount", "D2"), "A2");
    // The first save, not the hand-written text, is the measure for the second, because saving
    // changes the form of the values. From then on load and save must not change a byte.
    const std::string firstSave = ReadFileBytes(file);

    // A second object loads what the first saved and saves it to the same text.
    FxTestSettings second;
    LoadFxSettings(second, file.c_str());
    SaveFxSettings(second, file.c_str());
    EXPECT_EQ(ReadFileBytes(file), firstSave);
}

// Only the low byte of the number counts: 0x100 has a low byte of 0 and switches off although it
// is not zero, and 0x101 switches on.
TEST_F(FxSettingsTest, SwitchStoresTheLowByte) {
    SetFxRolloverEnabled(settings, 0x100);
    EXPECT_FALSE(IsFxRolloverEnabled());
    SetFxRolloverEnabled(settings, 0x101);
    EXPECT_TRUE(IsFxRolloverEnabled());
}

class FxSwitchBeforeLoad : public HostTest {
protected:
    // The base class leaves the start to the test, so the file can be written before the module is
    // started with its path.
    FxSwitchBeforeLoad() : HostTest(Startup::ByTest) {}
    TempFolder folder;
};

// No settings are loaded here: the first question reads the switch from the file, where 2 means
// on, and the answer is remembered. Later changes of the file have no effect, and after
// SetFxRolloverEnabled the value set in memory counts, even when the file says 1.
TEST_F(FxSwitchBeforeLoad, ReadsTheFileOnceUntilSet) {
    const std::string file = folder.File("vantrel.ini");
    WriteFileBytes(file, "[VantrelFX]\r\nRolloverFx=2\r\n");
    Start(sim.Functions(), file);
    FxTestSettings settings;
    EXPECT_TRUE(IsFxRolloverEnabled());
    WriteFileBytes(file, "[VantrelFX]\r\nRolloverFx=0\r\n");
    EXPECT_TRUE(IsFxRolloverEnabled());  // the first answer is kept
    SetFxRolloverEnabled(settings, 0);
    EXPECT_FALSE(IsFxRolloverEnabled());
    WriteFileBytes(file, "[VantrelFX]\r\nRolloverFx=1\r\n");
    EXPECT_FALSE(IsFxRolloverEnabled());
}

// With an empty path there is nothing to read, and the switch counts as off.
TEST_F(FxSwitchBeforeLoad, IsOffWithoutAFile) {
    Start(sim.Functions(), "");
    FxTestSettings settings;
    EXPECT_FALSE(IsFxRolloverEnabled());
}

}  // namespace
