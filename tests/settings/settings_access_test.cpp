// The settings accessors by index family: what every index in and out of its family's range answers
// and stores, the values that the getters read from the file themselves, and the small rules of the
// parameter slots, leverage templates, filters and disabled clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/static_tables.h"
#include "host_test.h"
#include "records/client_keys.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

// Makes protected members public, so that a test can look at what was stored where a getter's
// empty answer would not tell a refused write from a value never set.
class Probe : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_closeFilter;
    using CVantrel_Settings::m_clientFilters;
    using CVantrel_Settings::m_considerActiveOrders;
    using CVantrel_Settings::m_disabledClients;
    using CVantrel_Settings::m_leverageFilters;
    using CVantrel_Settings::m_mcallBody;
    using CVantrel_Settings::m_mcallSmsBody;
    using CVantrel_Settings::m_mcallSmsTemplateFile;
    using CVantrel_Settings::m_mcallTemplateFile;
    using CVantrel_Settings::m_mcallUseSmsTemplate;
    using CVantrel_Settings::m_mlStatus;
    using CVantrel_Settings::m_rolloverParams;
};

// Each test gets its own folder, settings file and settings object. The static getters take no
// object but answer from the living one, so most tests store through "settings" and read through
// CVantrel_Settings.
class SettingsAccessTest : public HostTest {
protected:
    // Leaves the call of Start to PrepareTest, because the settings file has to exist before its
    // path is handed over.
    SettingsAccessTest() : HostTest(Startup::ByTest) {}

    void PrepareTest() override {
        ini = folder.File("vantrel.ini");
        WriteIni("[Vantrel2]\n");
        Start(sim.Functions(), ini);
        // The offline mode outlives the settings object once it has been read, so it is forgotten
        // before and after each test; otherwise the answer would depend on which test ran first.
        settings_testing::ForgetOfflineMode();
        settings = std::make_unique<Probe>();
    }
    void FinishTest() override {
        // Destroyed here rather than with the fixture, while the host is still set up. A test may
        // already have reset the pointer, in which case this does nothing.
        settings.reset();
        settings_testing::ForgetOfflineMode();
    }

    // The module's file is rewritten in place; the platform's profile functions are told to forget
    // what they cached of it, or a text of the same size may read back as the earlier one.
    void WriteIni(const std::string& content) {
        WriteFileBytes(ini, content);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
    }

    TempFolder folder;
    std::string ini;
    std::unique_ptr<Probe> settings;
};

std::string Flag(bool value) { return value ? "1" : "0"; }
// %g drops trailing zeros and keeps six significant digits: 0.05 becomes "0.05", 0 becomes "0" and
// 1e50 becomes "1e+50", which are the texts the family table expects.
std::string Number(double value) {
    char text[64];
    snprintf(text, sizeof text, "%g", value);
    return text;
}
// Keeps a null pointer apart from an empty text, since GetMarketClassCode answers null for an
// index outside its family but "" for a code that was cleared.
std::string TextOrNull(const char* text) { return text ? text : "(null)"; }

// One index family: its setter is given every index, and afterwards the indexes of the family answer
// what was stored while every other index answers the family's empty value.
struct Family {
    const char* name;
    // The indexes that hold a value; every other index tried has to give the empty answer.
    std::vector<int> valid;
    std::function<void(Probe&, int)> set;
    // Turns the answer into text, so that one loop can compare flags, numbers, codes and the sizes
    // of lists. The getters in the table are static and leave the Probe unused.
    std::function<std::string(Probe&, int)> get;
    std::string stored;
    std::string empty;
};

// For each family, one value is written to all indexes and then all are read back.
// RolloverClasses, for example, serves 0, 1 and 2: those answer "1" for the one class stored,
// while 3, -1 and INT_MAX answer "0". A new indexed setting needs a row here with its exact
// indexes.
TEST_F(SettingsAccessTest, EveryIndexOutsideItsFamilyGivesTheEmptyAnswerAndStoresNothing) {
    // One pair is enough: the CurrencyPairs row compares only the size of the set, "1" when stored
    // and "0" when not.
    CURRENCY_RECORD_SET pairs;
    pairs.insert(CURRENCY_RECORD(2, "EUR"));
    const std::vector<Family> families = {
        {"SendMsg", {3, 4, 7, 8, 10, 11}, [](Probe& s, int i) { s.SetSendMsg(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetSendMsg(i)); }, "1", "0"},
        {"SendMLStatus", {0, 1, 2}, [](Probe& s, int i) { s.SetSendMLStatus(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetSendMLStatus(i)); }, "1", "0"},
        {"SaveToDB", {0, 1}, [](Probe& s, int i) { s.SetSaveToDB(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetSaveToDB(i)); }, "1", "0"},
        {"DBTableName", {0, 1}, [](Probe& s, int i) { s.SetDBTableName(i, "T"); },
         [](Probe&, int i) { return std::string(CVantrel_Settings::GetDBTableName(i)); }, "T", ""},
        {"ConsiderActiveOrders", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetConsiderActiveOrders(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetConsiderActiveOrders(i)); }, "1", "0"},
        {"AutoSelectRepoRateSign", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetAutoSelectRepoRateSign(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetAutoSelectRepoRateSign(i)); }, "1", "0"},
        {"UseRepoTemplates", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetUseRepoTemplates(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetUseRepoTemplates(i)); }, "1", "0"},
        {"RepoTemplatesFile", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetRepoTemplatesFile(i, "r.ini"); },
         [](Probe&, int i) { return std::string(CVantrel_Settings::GetRepoTemplatesFile(i)); }, "r.ini", ""},
        {"LoadCodesFilter", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetLoadCodesFilter(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetLoadCodesFilter(i)); }, "1", "0"},
        {"CodesFilterFile", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetCodesFilterFile(i, "f.ini"); },
         [](Probe&, int i) { return CVantrel_Settings::GetCodesFilterFile(i); }, "f.ini", ""},
        // The FX rollover keeps no class list.
        {"RolloverClasses", {0, 1, 2}, [](Probe& s, int i) { s.SetRolloverClasses(i, {"TQBR"}); },
         [](Probe&, int i) { return std::to_string(CVantrel_Settings::GetRolloverClasses(i).size()); }, "1", "0"},
        {"ClientsRepoParams", {0, 1, 2, 3},
         [](Probe& s, int i) { s.SetClientsRepoParams(i, {{"C1", CLIENT_REPO_PARAMS()}}); },
         [](Probe&, int i) { return std::to_string(CVantrel_Settings::GetClientsRepoParams(i).size()); }, "1", "0"},
        {"ConsiderLongAndShortPosSummary", {0, 3},
         [](Probe& s, int i) { s.SetConsiderLongAndShortPosSummary(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetConsiderLongAndShortPosSummary(i)); }, "1", "0"},
        {"SummarizeCurrCode", {3}, [](Probe& s, int i) { s.SetSummarizeCurrCode(i, "USD"); },
         [](Probe&, int i) { return std::string(CVantrel_Settings::GetSummarizeCurrCode(i)); }, "USD", ""},
        {"MarginalRolloverTakePrevRoVolume", {1},
         [](Probe& s, int i) { s.SetMarginalRolloverTakePrevRoVolume(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetMarginalRolloverTakePrevRoVolume(i)); }, "1", "0"},
        {"OnlyMarginalClients", {0}, [](Probe& s, int i) { s.SetOnlyMarginalClients(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetOnlyMarginalClients(i)); }, "1", "0"},
        {"ExcludeRolloverLongPositions", {0}, [](Probe& s, int i) { s.SetExcludeRolloverLongPositions(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetExcludeRolloverLongPositions(i)); }, "1", "0"},
        {"RepoRate", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetRepoRate(i, kLongSlot, 0.05); },
         [](Probe&, int i) { return Number(CVantrel_Settings::GetRepoRate(i, kLongSlot)); }, "0.05", "0"},
        {"RefundRate", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetRefundRate(i, kShortSlot, 0.07); },
         [](Probe&, int i) { return Number(CVantrel_Settings::GetRefundRate(i, kShortSlot)); }, "0.07", "0"},
        {"BrokerRef", {0, 1, 2, 3}, [](Probe& s, int i) { s.SetBrokerRef(i, kLongSlot, "REF"); },
         [](Probe&, int i) { return std::string(CVantrel_Settings::GetBrokerRef(i, kLongSlot)); }, "REF", ""},
        {"SaveDonorsOrdersTri", {0}, [](Probe& s, int i) { s.SetSaveDonorsOrdersTri(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetSaveDonorsOrdersTri(i)); }, "1", "0"},
        {"DonorsOrdersTri", {0}, [](Probe& s, int i) { s.SetDonorsOrdersTri(i, "D:\\tri"); },
         [](Probe&, int i) { return std::string(CVantrel_Settings::GetDonorsOrdersTri(i)); }, "D:\\tri", ""},
        // Kinds other than 0 always allow it.
        {"AllowRolloverByOtherSecs", {0}, [](Probe& s, int i) { s.SetAllowRolloverByOtherSecs(i, kLongSlot, false); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetAllowRolloverByOtherSecs(i, kLongSlot)); }, "0", "1"},
        {"UseSpecialLotsClass", {1, 2, 6}, [](Probe& s, int i) { s.SetUseSpecialLotsClass(i, true); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetUseSpecialLotsClass(i)); }, "1", "0"},
        {"SpecialLotsClassCode", {1, 2, 6}, [](Probe& s, int i) { s.SetSpecialLotsClassCode(i, "LOTS"); },
         [](Probe&, int i) { return std::string(CVantrel_Settings::GetSpecialLotsClassCode(i)); }, "LOTS", ""},
        {"MarketClassCode", {2, 6}, [](Probe& s, int i) { s.SetMarketClassCode(i, "CLS"); },
         [](Probe&, int i) { return TextOrNull(CVantrel_Settings::GetMarketClassCode(i)); }, "CLS", "(null)"},
        {"CurrencyPairs", {2, 6}, [pairs](Probe& s, int i) { s.SetCurrencyPairs(i, pairs); },
         [](Probe&, int i) { return std::to_string(CVantrel_Settings::GetCurrencyPairs(i).size()); }, "1", "0"},
        {"LeverageFilter", {0, 5, 6}, [](Probe& s, int i) { s.SetLeverageFilter(i, CVantrel_LeverageFilter()); },
         [](Probe&, int i) { return Flag(CVantrel_Settings::GetLeverageFilter(i) != nullptr); }, "1", "0"},
        {"LastMoveMarginalRepoRate", {0, 1, 2}, [](Probe& s, int i) { s.SetLastMoveMarginalRepoRate(i, 2.5); },
         [](Probe&, int i) { return Number(CVantrel_Settings::GetLastMoveMarginalRepoRate(i)); }, "2.5", "1e+50"},
        {"LastMoveMarginalRefundRate", {0, 1, 2}, [](Probe& s, int i) { s.SetLastMoveMarginalRefundRate(i, 3.5); },
         [](Probe&, int i) { return Number(CVantrel_Settings::GetLastMoveMarginalRefundRate(i)); }, "3.5", "1e+50"},
    };
    // The extremes of int and the values next to the range are tried besides the valid kinds; the
    // loop below adds every kind from 0 to kMarginCallKindCount - 1.
    std::vector<int> indexes = {INT_MIN, -1, 12, 13, INT_MAX};
    for (int i = 0; i < kMarginCallKindCount; ++i) indexes.push_back(i);

    for (const Family& family : families) {
        // A new object for each family, so that nothing stored for the one before can answer. It
        // is built before the old one is destroyed, so the static getters have to go on answering
        // from the newer object after the older is gone.
        settings = std::make_unique<Probe>();
        // Switched off first, so that the "1" expected of ConsiderActiveOrders can come only from
        // its setter and not from a starting value.
        for (int i = 0; i < 4; ++i) settings->m_considerActiveOrders[i] = false;
        // All writes come before the first read, so a write to a later index that disturbed an
        // earlier one would be seen.
        for (int index : indexes) family.set(*settings, index);
        for (int index : indexes) {
            const bool valid = std::find(family.valid.begin(), family.valid.end(), index) != family.valid.end();
            EXPECT_EQ(family.get(*settings, index), valid ? family.stored : family.empty)
                << family.name << " index " << index;
        }
    }
}

TEST_F(SettingsAccessTest, TemplateValuesOfKindsKeepOnlyTheKindsTheyServe) {
    // Runs from -1 up to and including kMarginCallKindCount, one step beyond the valid kinds at
    // each end.
    for (int kind = -1; kind <= kMarginCallKindCount; ++kind) {
        settings->SetTemplateFile(kind, "t.txt");
        settings->SetBodyText(kind, "body");
        settings->SetUseSmsTemplate(kind, true);
        settings->SetSmsTemplateFile(kind, "s.txt");
        settings->SetSmsBodyText(kind, "sms");
    }
    for (int kind = 0; kind < kMarginCallKindCount; ++kind) {
        // Kinds 3, 4 and 7 to 11 keep their templates. Kind 9 is among them although SetSendMsg
        // refuses it, so the two sets of kinds must not be merged.
        const bool kept = kind == 3 || kind == 4 || (kind >= 7 && kind <= 11);
        EXPECT_EQ(settings->m_mcallTemplateFile[kind], kept ? "t.txt" : "") << kind;
        EXPECT_EQ(settings->m_mcallBody[kind], kept ? "body" : "") << kind;
        EXPECT_EQ(settings->m_mcallUseSmsTemplate[kind], kept) << kind;
        EXPECT_EQ(settings->m_mcallSmsTemplateFile[kind], kept ? "s.txt" : "") << kind;
        EXPECT_EQ(settings->m_mcallSmsBody[kind], kept ? "sms" : "") << kind;
    }
    // Statuses run from 0 to 2; both ends are passed here, and the loop below checks that no
    // status took the text.
    for (int status : {-1, 3, 4}) {
        settings->SetMLStatusTemplateFile(status, "x");
        settings->SetMLStatusBodyText(status, "x");
    }
    for (const STATUS_SEND_PARAMS& status : settings->m_mlStatus) {
        EXPECT_EQ(status.templateText, "");
    }
    // The last valid status takes its text, so the refusals above are not those of setters that
    // store nothing at all.
    settings->SetMLStatusSmsBodyText(2, "close");
    EXPECT_EQ(settings->m_mlStatus[2].smsTemplateText, "close");
}

// The first argument picks one of two independent values. Both sides are stored before either is
// read, so a pair sharing one field would give the later value twice.
TEST_F(SettingsAccessTest, FlagPairsChooseTheirSide) {
    settings->SetMinSendingThreshold(true, 10);
    settings->SetMinSendingThreshold(false, 0.5);
    // Only the false side is switched off; the true side has to keep its starting value, which is
    // on.
    settings->SetMinSendingThresholdInUnits(false, false);
    settings->SetCloseSpread(false, 0.1);
    settings->SetCloseSpread(true, 0.2);
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetMinSendingThreshold(true), 10);
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetMinSendingThreshold(false), 0.5);
    EXPECT_TRUE(CVantrel_Settings::GetMinSendingThresholdInUnits(true));
    EXPECT_FALSE(CVantrel_Settings::GetMinSendingThresholdInUnits(false));
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetCloseSpread(false), 0.1);
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetCloseSpread(true), 0.2);
}

TEST_F(SettingsAccessTest, ParameterSlotsAnswerByTheirEntries) {
    // No entry at all: the table's empty answers.
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetRepoRate(1, kShortSlot), 0.0);
    // Without an entry the flag answers true, so the rollover by other securities is allowed until
    // something is stored against it.
    EXPECT_TRUE(CVantrel_Settings::GetAllowRolloverByOtherSecs(0, kShortSlot));
    EXPECT_TRUE(CVantrel_Settings::GetAllowRolloverByOtherSecs(1, kShortSlot));
    // An entry created by the broker reference answers its unset rates.
    settings->SetBrokerRef(1, kShortSlot, "R");
    // The reference and the rates of a slot share one entry. Once the reference has created it,
    // the rate answers kNotSetValue instead of the 0 of a missing entry, so callers have to expect
    // both answers.
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetRepoRate(1, kShortSlot), kNotSetValue);
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetRefundRate(1, kShortSlot), kNotSetValue);
    // The discounts change an existing entry only.
    settings->SetAutoRolloverDiscount(2, kLongSlot, true);
    settings->SetMinRolloverDiscount(2, kLongSlot, 0.3);
    // Looks into the map itself, because the getter's false would be the same for a missing entry
    // and for one with the discount off.
    EXPECT_EQ(settings->m_rolloverParams[2].count(kLongSlot), 0u);
    EXPECT_FALSE(CVantrel_Settings::GetAutoRolloverDiscount(2, kLongSlot));
    // Storing a rate creates the entry, so it has to come before the discounts. The two discount
    // calls made earlier were dropped, not kept for later, and are therefore repeated.
    settings->SetRepoRate(2, kLongSlot, 0.01);
    settings->SetAutoRolloverDiscount(2, kLongSlot, true);
    settings->SetMinRolloverDiscount(2, kLongSlot, 0.3);
    EXPECT_TRUE(CVantrel_Settings::GetAutoRolloverDiscount(2, kLongSlot));
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetMinRolloverDiscount(2, kLongSlot), 0.3);
    // A slot outside 0 to 2 gets no entry.
    settings->SetRepoRate(0, 3, 0.2);
    // Slot 3 is the first beyond the range; the map is asked directly, since a stray entry would
    // not show in the answers for valid slots.
    EXPECT_EQ(settings->m_rolloverParams[0].count(3), 0u);
    // The reference is kept whole: the page and the orders refuse one longer than 34 characters.
    settings->SetBrokerRef(0, kLongSlot, "0123456789012345678901234567890123456789");
    EXPECT_STREQ(CVantrel_Settings::GetBrokerRef(0, kLongSlot), "0123456789012345678901234567890123456789");
}

// Class codes keep their first 12 characters, the donor's currency and tag their first 4. Null is
// not treated alike by the setters: it empties a market class code but leaves the donor's currency
// and the summary currency as they were.
TEST_F(SettingsAccessTest, CodesAreCutToTheirFields) {
    settings->SetMarketClassCode(2, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(CVantrel_Settings::GetMarketClassCode(2), "ABCDEFGHIJKL");
    settings->SetMarketClassCode(6, nullptr);
    EXPECT_STREQ(CVantrel_Settings::GetMarketClassCode(6), "");
    settings->SetSpecialLotsClassCode(1, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(CVantrel_Settings::GetSpecialLotsClassCode(1), "ABCDEFGHIJKL");
    settings->SetDonorMoneyPosCurrCode("RUBLE");
    EXPECT_STREQ(CVantrel_Settings::GetDonorMoneyPosCurrCode(), "RUBL");
    settings->SetDonorMoneyPosCurrCode(nullptr);
    // Null changed nothing, so the code cut from "RUBLE" is still there.
    EXPECT_STREQ(CVantrel_Settings::GetDonorMoneyPosCurrCode(), "RUBL");
    settings->SetDonorMoneyPosTag("EQTVX");
    EXPECT_STREQ(CVantrel_Settings::GetDonorMoneyPosTag(), "EQTV");
    settings->SetSummarizeCurrCode(3, "EUR");
    settings->SetSummarizeCurrCode(3, nullptr);
    EXPECT_STREQ(CVantrel_Settings::GetSummarizeCurrCode(3), "EUR");
}

// Slots 2 and 6 have defaults for both codes and slot 1 only for the special lots. Other slots
// answer "Unknown" for the market and an empty text for the special lots, never null, which
// EXPECT_STREQ would tell apart.
TEST_F(SettingsAccessTest, DefaultClassCodesBySlot) {
    struct Case {
        int slot;
        const char* market;
        const char* special;
    } cases[] = {{-1, "Unknown", ""}, {0, "Unknown", ""}, {1, "Unknown", "SMAL"}, {2, "CETS", "CETS_SU"},
                 {3, "Unknown", ""},  {6, "CNGD", "CNGD_SU"}, {7, "Unknown", ""}};
    for (const Case& c : cases) {
        EXPECT_STREQ(CVantrel_Settings::GetDefaultMarketClassCode(c.slot), c.market) << c.slot;
        EXPECT_STREQ(CVantrel_Settings::GetDefaultSpecialLotsClassCode(c.slot), c.special) << c.slot;
    }
}

TEST_F(SettingsAccessTest, LeverageFiltersAreMadeOnRequestForTheirSlotsOnly) {
    // Slot 3 has no filter, and asking for it must not create one elsewhere. This has to be
    // checked before the first request for a valid slot, which fills an entry of the array.
    EXPECT_EQ(CVantrel_Settings::GetLeverageFilter(3), nullptr);
    for (const auto& filter : settings->m_leverageFilters) EXPECT_EQ(filter, nullptr);
    CVantrel_LeverageFilter* first = CVantrel_Settings::GetLeverageFilter(5);
    ASSERT_NE(first, nullptr);
    // A filter made on request starts inactive, so merely asking for one switches no filtering on.
    EXPECT_FALSE(first->IsActive());
    // The second request gives the same object, so what a caller changes through the pointer is
    // seen by the next one.
    EXPECT_EQ(CVantrel_Settings::GetLeverageFilter(5), first);
    CVantrel_LeverageFilter source;
    // The point is given as the decimal sign, which makes "2.5" the single level 2.5 that Accept
    // is asked about below.
    ParseLeverageFilter(source, {"2.5"}, '.');
    settings->SetLeverageFilter(6, source);
    ASSERT_NE(CVantrel_Settings::GetLeverageFilter(6), nullptr);
    EXPECT_TRUE(CVantrel_Settings::GetLeverageFilter(6)->Accept(2.5));
    settings->SetLeverageFilter(9, source);
    // Entry 9 exists in the array but belongs to no slot with a filter, so it stays null even when
    // a filter is offered for it.
    EXPECT_EQ(settings->m_leverageFilters[9], nullptr);
}

TEST_F(SettingsAccessTest, LeverageTemplatesByNameAndDefault) {
    EXPECT_EQ(CVantrel_Settings::FindParamSet("VIP", 1), nullptr);  // no default template either
    // The empty name is that of the default template. Its flag is switched on so that the fallback
    // can be recognised further down.
    settings->GetOrAddParamSet("").SetSendShortMCall(true);
    settings->GetOrAddParamSet("VIP");
    // An exact name wins whatever the second value. An unknown name falls back to the default
    // template for 1 but not for 0 or 2, so the value is not read as a plain true or false. Names
    // are case-sensitive: "vip" does not find "VIP".
    struct Case {
        const char* name;
        int useDefault;
        const char* found;  // null: nothing
    } cases[] = {{"VIP", 0, "VIP"}, {"VIP", 1, "VIP"}, {"Other", 1, ""}, {"Other", 0, nullptr},
                 {"Other", 2, nullptr}, {"vip", 0, nullptr}, {"", 0, ""}};
    for (const Case& c : cases) {
        const MD_TEMPLATE_SETTINGS* found = CVantrel_Settings::FindParamSet(c.name, c.useDefault);
        // The address of the map's own element: the search has to return the stored template and
        // not a copy, or changes made later would not be seen.
        const MD_TEMPLATE_SETTINGS* expected = c.found ? &CVantrel_Settings::GetParamSets().at(c.found) : nullptr;
        EXPECT_EQ(found, expected) << c.name << " " << c.useDefault;
    }
    // "Other" does not exist, so the true comes from the default template; with 0 there is no
    // fallback and the answer is false.
    EXPECT_TRUE(CVantrel_Settings::GetSendShortMCall("Other", 1));
    EXPECT_FALSE(CVantrel_Settings::GetSendShortMCall("Other", 0));

    // Setters by exact name: an unknown name creates nothing.
    settings->SetSendMDStatus("VIP", 2, true);
    settings->SetSendMDStatus("Nobody", 2, true);
    EXPECT_TRUE(CVantrel_Settings::GetSendMDStatus("VIP", 0, 2));
    EXPECT_FALSE(CVantrel_Settings::GetSendMDStatus("VIP", 0, 3));
    // Still only the default template and "VIP": neither the failed searches nor the setter for
    // "Nobody" added a name.
    EXPECT_EQ(CVantrel_Settings::GetParamSets().size(), 2u);
    // The result tells whether the name was found, and so whether the text was stored.
    EXPECT_FALSE(settings->SetShortMCallText("Nobody", "x"));
    EXPECT_TRUE(settings->SetShortMCallText("VIP", "short"));
    EXPECT_EQ(CVantrel_Settings::GetShortMCallText("VIP", 0), "short");
    // The getters return references, so an unknown name has to answer with a static object that
    // lives on after the call; comparing addresses proves that it is this one.
    EXPECT_EQ(&CVantrel_Settings::GetShortMCallText("Nobody", 0), &g_emptyString);
    EXPECT_EQ(&CVantrel_Settings::GetShortMCallTemplateFile("Nobody"), &g_emptyString);
    EXPECT_EQ(&CVantrel_Settings::GetTemplateSchedule("Nobody"), &g_defaultSendOptions);
    EXPECT_EQ(&CVantrel_Settings::GetTemplateSchedule("VIP"),
              CVantrel_Settings::GetParamSets().at("VIP").GetSendDescriptors());
}

// Only disabled clients are recorded, by firm and client code together: a pair never mentioned is
// enabled, and disabling C1 at F1 leaves C1 at F2 alone. A null code on either side counts as not
// enabled.
TEST_F(SettingsAccessTest, DisabledClients) {
    EXPECT_FALSE(CVantrel_Settings::IsClientEnabled(nullptr, "C1"));
    EXPECT_FALSE(CVantrel_Settings::IsClientEnabled("F1", nullptr));
    EXPECT_TRUE(CVantrel_Settings::IsClientEnabled("F1", "C1"));
    settings->SetClientEnabled("F1", "C1", false);
    // Disabling twice must leave one entry, or enabling once could not bring the client back.
    settings->SetClientEnabled("F1", "C1", false);
    EXPECT_EQ(settings->GetDisabledClients().size(), 1u);
    EXPECT_FALSE(CVantrel_Settings::IsClientEnabled("F1", "C1"));
    EXPECT_TRUE(CVantrel_Settings::IsClientEnabled("F2", "C1"));
    settings->SetClientEnabled("F1", "C1", true);
    // Enabling a client that is no longer in the list does nothing.
    settings->SetClientEnabled("F1", "C1", true);
    EXPECT_TRUE(settings->GetDisabledClients().empty());
}

// Known means that a password was stored, not that it has characters: null is kept as an empty
// text and still counts as known.
TEST_F(SettingsAccessTest, StoringAPasswordMakesItKnown) {
    settings->SetSmtpServerPwd("secret");
    settings->SetDbPwd(nullptr);
    EXPECT_STREQ(CVantrel_Settings::GetSmtpServerPwd(), "secret");
    EXPECT_TRUE(CVantrel_Settings::IsSmtpServerPwdKnown());
    EXPECT_STREQ(CVantrel_Settings::GetDbPwd(), "");
    EXPECT_TRUE(CVantrel_Settings::IsDbPwdKnown());
}

TEST_F(SettingsAccessTest, SavedFlagIsTakenOnce) {
    EXPECT_FALSE(settings->TakeSavedFlag());
    // Fatal, because after a save that failed the flag checked below would say nothing.
    ASSERT_TRUE(settings->Save(ini.c_str()));
    EXPECT_TRUE(settings->TakeSavedFlag());
    // Taking the flag also clears it, so one save is reported to a single caller.
    EXPECT_FALSE(settings->TakeSavedFlag());
}

// The match reference is given as null and comes back as an empty text, so the dialog can use the
// remembered values without a null check.
TEST_F(SettingsAccessTest, RememberedValuesOfTheRolloverDialog) {
    settings->SetLastRolloverValues(true, "ACC", 0.25, nullptr, "P1");
    EXPECT_TRUE(settings->GetLastDonorCodeAsAccount());
    EXPECT_EQ(settings->GetLastDonorAccount(), "ACC");
    EXPECT_DOUBLE_EQ(settings->GetLastDiscount(), 0.25);
    EXPECT_EQ(settings->GetLastMatchRef(), "");
    EXPECT_EQ(settings->GetLastPartnerCode(), "P1");
    CVantrel_Settings::SetClosePosLastMaxFutParamLevel(7.5);
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetClosePosLastMaxFutParamLevel(), 7.5);
}

// ----- values that the getters read from the file ---------------------------------------------------------

TEST_F(SettingsAccessTest, OfflineModeIsReadOnce) {
    WriteIni("[Vantrel2]\nOfflineMode=1\n");
    // The first call reads the file and remembers the answer; the rewrite below has no effect on
    // it, however often the mode is asked.
    EXPECT_TRUE(CVantrel_Settings::GetOfflineMode());
    WriteIni("[Vantrel2]\nOfflineMode=0\n");
    EXPECT_TRUE(CVantrel_Settings::GetOfflineMode());
}

// Relies on PrepareTest for a file without the key and for a forgotten mode; a mode remembered
// from another test would answer instead.
TEST_F(SettingsAccessTest, OfflineModeDefaultsToOff) { EXPECT_FALSE(CVantrel_Settings::GetOfflineMode()); }

// With true the level is read from the file, with false the level read last is answered, even when
// the file has changed since.
TEST_F(SettingsAccessTest, DebugLevelIsReadAgainOnlyWhenAsked) {
    WriteIni("[Vantrel2]\nDebugLevel=2\n");
    // The file already says 2, but with false it is not opened, and -1 marks a level never read.
    EXPECT_EQ(CVantrel_Settings::GetDebugLevel(false), -1);  // not read yet
    EXPECT_EQ(CVantrel_Settings::GetDebugLevel(true), 2);
    WriteIni("[Vantrel2]\nDebugLevel=3\n");
    EXPECT_EQ(CVantrel_Settings::GetDebugLevel(false), 2);
    EXPECT_EQ(CVantrel_Settings::GetDebugLevel(true), 3);
    WriteIni("[Vantrel2]\n");
    // The key is gone from a file that could be read, so the level becomes 0 and does not stay at
    // 3.
    EXPECT_EQ(CVantrel_Settings::GetDebugLevel(true), 0);
}

TEST_F(SettingsAccessTest, SuspendedOrdersDelayIsReadAtEveryCall) {
    // The file from PrepareTest has no such key, which shows the default of 1000.
    EXPECT_EQ(CVantrel_Settings::GetSuspendedMakeOrdersDelayMs(), 1000);
    WriteIni("[Vantrel2]\nSuspendedMakeOrdersDelayMs=250\n");
    EXPECT_EQ(CVantrel_Settings::GetSuspendedMakeOrdersDelayMs(), 250);
    // What the timer could not wait for as written takes the default.
    const struct {
        const char* text;
        int delay;
    } cases[] = {{"0", 0}, {"-1", 1000}, {"-60000", 1000}, {"60000", 60000}};
    // 0 is a valid delay and is kept. A negative one is not raised to 0 but replaced by the
    // default, so -1 gives 1000.
    for (const auto& c : cases) {
        WriteIni(std::string("[Vantrel2]\nSuspendedMakeOrdersDelayMs=") + c.text + "\n");
        EXPECT_EQ(CVantrel_Settings::GetSuspendedMakeOrdersDelayMs(), c.delay) << c.text;
    }
}

// Read while another program holds the file, the values that the getters read again keep what they read
// last, rather than take the defaults of a file not read.
TEST_F(SettingsAccessTest, ValuesReadAgainFromAHeldFileKeepWhatTheyReadLast) {
    // Both values differ from their defaults, 0 and 1000, so a getter that fell back to a default
    // while the file is held would be caught.
    WriteIni("[Vantrel2]\nDebugLevel=2\nSuspendedMakeOrdersDelayMs=250\n");
    ASSERT_EQ(CVantrel_Settings::GetDebugLevel(true), 2);
    ASSERT_EQ(CVantrel_Settings::GetSuspendedMakeOrdersDelayMs(), 250);
    // The share mode 0 is what holds the file: until the handle is closed, no other open of it
    // succeeds, although this one only asks to read.
    HANDLE held = CreateFileA(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CVantrel_Settings::GetDebugLevel(true), 2);
    EXPECT_EQ(CVantrel_Settings::GetSuspendedMakeOrdersDelayMs(), 250);
    // Closed before the rewrite, which could not open the file otherwise.
    CloseHandle(held);
    WriteIni("[Vantrel2]\nDebugLevel=3\n");
    EXPECT_EQ(CVantrel_Settings::GetDebugLevel(true), 3);
    // Only a file that cannot be read keeps the earlier value. This one is read but lacks the key,
    // so the delay returns to 1000 instead of staying at 250.
    EXPECT_EQ(CVantrel_Settings::GetSuspendedMakeOrdersDelayMs(), 1000);
}

TEST_F(SettingsAccessTest, RolloverSpotComesFromTheFileUntilTheLoadStoresIt) {
    WriteIni("[Vantrel2]\nRolloverSpot=0\n");
    EXPECT_FALSE(CVantrel_Settings::GetRolloverSpot());
    WriteIni("[Vantrel2]\n");
    // A missing key means on, so only a written 0 switches the spot rollover off.
    EXPECT_TRUE(CVantrel_Settings::GetRolloverSpot());
    WriteIni("[Vantrel2]\nRolloverSpot=0\n");
    // From here on the loaded value answers: the file is changed back to 1 below, yet the getter
    // stays at the 0 that Load found.
    settings->Load(ini.c_str(), false);
    WriteIni("[Vantrel2]\nRolloverSpot=1\n");
    EXPECT_FALSE(CVantrel_Settings::GetRolloverSpot());
}

// The indexes used are valid ones, so the empty answers come from the missing object alone. Code
// that runs before the settings are created or after they are destroyed can still call these
// getters.
TEST_F(SettingsAccessTest, GettersWithoutASettingsObjectGiveEmptyAnswers) {
    settings.reset();
    EXPECT_FALSE(CVantrel_Settings::GetSendMsg(3));
    EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "");
    // With a settings object, slot 0 would get a filter on request; without one there is nowhere
    // to keep it, so callers have to check for null.
    EXPECT_EQ(CVantrel_Settings::GetLeverageFilter(0), nullptr);
    EXPECT_EQ(CVantrel_Settings::FindParamSet("", 1), nullptr);
    EXPECT_TRUE(CVantrel_Settings::GetCurrencyPairs(2).empty());
    // The rate answers kNotSetValue rather than 0, because 0 could be taken for a rate that was
    // really used.
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetLastMoveMarginalRepoRate(0), kNotSetValue);
}

}  // namespace
