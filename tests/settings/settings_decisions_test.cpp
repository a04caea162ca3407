// Decisions drawn from several settings: whether a margin call may be sent by kind, status, channel
// and way of sending, level comparisons, repo-template rates, client filters and the single lookups.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "host_test.h"
#include "settings/close_rules.h"
#include "settings/main_section.h"
#include "settings/settings_decisions.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

// The using declarations turn three members of the base class public, so the tests can write to a
// filter in place or look at the pointers behind it. It adds no data or behaviour of its own, and
// the static questions asked on CVantrel_Settings are meant to see a probe as ordinary settings.
class FilterProbe : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_clientFilters;
    using CVantrel_Settings::m_closeFilter;
    using CVantrel_Settings::m_leverageFilters;
};

// The tests change the object held in settings and then ask static functions of CVantrel_Settings,
// which are given no object. They therefore rely on those functions answering from the settings
// object that is currently alive, and a test that replaces the object expects the next answer to
// come from the new one.
class SettingsDecisionsTest : public HostTest {
protected:
    // With ByTest the fixture makes the Start call itself, in PrepareTest, where it can pass the
    // path of an ini file in its own temporary folder.
    SettingsDecisionsTest() : HostTest(Startup::ByTest) {}

    // Start runs before the settings object is built, so the object is constructed with the host
    // functions and the ini path already handed over. Keep this order when adding preparation
    // steps.
    void PrepareTest() override {
        Start(sim.Functions(), folder.File("vantrel.ini"));
        settings = std::make_unique<FilterProbe>();
    }
    // Destroys the settings object here and not only when the fixture's members are destroyed.
    // Tests may replace the object, so this releases whichever one is current.
    void FinishTest() override { settings.reset(); }

    // Only the given kind's own send flags on (every status or level of it), with the default leverage
    // template present for kinds 0 and 1.
    void EnableOnly(int kind) {
        // A new object clears the flags left by an earlier call. The right side is evaluated
        // first, so the new object is built while the old one still exists, and the old one is
        // destroyed afterwards. The static questions must still find the new object after that
        // destruction.
        settings = std::make_unique<FilterProbe>();
        // The default template is created for whichever kind is asked, not only for 0 and 1. For
        // the other kinds it stays without a send flag, so its mere presence must not enable kinds
        // 0 and 1.
        MD_TEMPLATE_SETTINGS& byDefault = settings->GetOrAddParamSet("");
        // Kinds 0 and 1 keep their flags in a leverage template, while 2, 5, 6 and 9 have setters
        // that take a status or level. One flag stands for the kind here; the remaining ones are
        // tried in EveryStatusAndLevelOfAKindEnablesIt. The default branch uses the kind itself as
        // the index.
        switch (kind) {
            case 0: byDefault.SetSendStatus(1, true); break;
            case 1: byDefault.SetSendShortMCall(true); break;
            case 2: settings->SetSendMLStatus(2, true); break;
            case 5: settings->SetSendSFRMsg(1, true); break;
            case 6: settings->SetSendSFRMsgFp(0, true); break;
            case 9: settings->SetSendMLMsg(2, true); break;
            default: settings->SetSendMsg(kind, true); break;
        }
    }

    // Declared before settings, so it is destroyed after it: members go in reverse order, and the
    // folder with the ini path outlives the object.
    TempFolder folder;
    std::unique_ptr<FilterProbe> settings;
};

// ----- may a margin call be sent ---------------------------------------------------------------------

TEST_F(SettingsDecisionsTest, EachKindAnswersFromItsOwnFlagsForEveryWayOfSending) {
    // Each kind is enabled alone and then every kind is asked, so a flag that leaks into another
    // kind shows up as a wrong true.
    for (int enabled = 0; enabled < kMarginCallKindCount; ++enabled) {
        EnableOnly(enabled);
        // The bounds -1 and kMarginCallKindCount lie just outside the valid kinds. They never
        // equal enabled, so the expected answer for them is false and no flag may be looked up out
        // of range.
        for (int kind = -1; kind <= kMarginCallKindCount; ++kind) {
            for (int sendType = 0; sendType <= 3; ++sendType) {
                // Kinds 0 and 1 send by schedule only at a given time.
                const bool expected = kind == enabled && !(sendType == 1 && kind <= 1);
                // The null name and null time matter. With kind 1 enabled, send type 0 gives true
                // but send type 1 gives false, because no time is passed; with kind 8 enabled,
                // send type 1 gives true as well.
                EXPECT_EQ(CVantrel_Settings::IsSendEnabled(nullptr, kind, sendType, nullptr), expected)
                    << "enabled " << enabled << " kind " << kind << " send type " << sendType;
            }
        }
    }
}

TEST_F(SettingsDecisionsTest, EveryStatusAndLevelOfAKindEnablesIt) {
    // The setters differ in name and arguments, so each case carries a function that sets a single
    // flag. Two of the cases set it on template A with no default template present: a null name
    // must then accept a flag from a named template.
    struct Case {
        const char* name;
        int kind;
        std::function<void(FilterProbe&)> enable;
    } cases[] = {
        {"MD status 0", 0, [](FilterProbe& s) { s.GetOrAddParamSet("").SetSendStatus(0, true); }},
        {"MD status 1", 0, [](FilterProbe& s) { s.GetOrAddParamSet("").SetSendStatus(1, true); }},
        {"MD status 2", 0, [](FilterProbe& s) { s.GetOrAddParamSet("A").SetSendStatus(2, true); }},
        {"short, named template", 1, [](FilterProbe& s) { s.GetOrAddParamSet("A").SetSendShortMCall(true); }},
        {"ML status 0", 2, [](FilterProbe& s) { s.SetSendMLStatus(0, true); }},
        {"ML status 1", 2, [](FilterProbe& s) { s.SetSendMLStatus(1, true); }},
        {"ML status 2", 2, [](FilterProbe& s) { s.SetSendMLStatus(2, true); }},
        {"SFR warning", 5, [](FilterProbe& s) { s.SetSendSFRMsg(0, true); }},
        {"SFR critical", 5, [](FilterProbe& s) { s.SetSendSFRMsg(1, true); }},
        {"SFR open positions warning", 6, [](FilterProbe& s) { s.SetSendSFRMsgFp(0, true); }},
        {"SFR open positions critical", 6, [](FilterProbe& s) { s.SetSendSFRMsgFp(1, true); }},
        {"criterion MD", 9, [](FilterProbe& s) { s.SetSendMLMsg(0, true); }},
        {"criterion ML", 9, [](FilterProbe& s) { s.SetSendMLMsg(1, true); }},
        {"criterion F", 9, [](FilterProbe& s) { s.SetSendMLMsg(2, true); }},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh settings, and the question is asked once before the flag is
        // set. That way the later true can come only from this case's flag and not from the
        // previous one or from a default value.
        settings = std::make_unique<FilterProbe>();
        EXPECT_FALSE(CVantrel_Settings::IsSendEnabled(nullptr, c.kind, 0, nullptr)) << c.name;
        c.enable(*settings);
        EXPECT_TRUE(CVantrel_Settings::IsSendEnabled(nullptr, c.kind, 0, nullptr)) << c.name;
    }
}

TEST_F(SettingsDecisionsTest, ManualSendingAllowedAlwaysOpensOnlyTheManualWays) {
    // No kind flag is set and no leverage template exists in this test, so the true answers below
    // can come only from this setting.
    settings->SetAlwaysAllowManualSending(true);
    // The list mixes kinds answered from templates (0 and 1), kinds with flags per level (5, 6, 9)
    // and a kind with a single flag (11). Send types 2 and 3 are the manual ways; 0 and 1 must
    // stay closed.
    for (int kind : {0, 1, 5, 6, 9, 11}) {
        EXPECT_FALSE(CVantrel_Settings::IsSendEnabled(nullptr, kind, 0, nullptr)) << kind;
        EXPECT_FALSE(CVantrel_Settings::IsSendEnabled(nullptr, kind, 1, nullptr)) << kind;
        EXPECT_TRUE(CVantrel_Settings::IsSendEnabled(nullptr, kind, 2, nullptr)) << kind;
        // Nobody names no template, and there is no default one to fall back to. The manual
        // permission has to hold even so.
        EXPECT_TRUE(CVantrel_Settings::IsSendEnabled("Nobody", kind, 3, nullptr)) << kind;
    }
}

TEST_F(SettingsDecisionsTest, ScheduledSendingOfLeverageTemplatesNeedsTheirTime) {
    MD_TEMPLATE_SETTINGS& vip = settings->GetOrAddParamSet("VIP");
    vip.SetSendStatus(0, true);
    // Setting the times does not switch the schedule on by itself; the first check below still
    // fails at 930, although 930 is in the list.
    vip.GetSendDescriptors()->SetTimes({930, 1400});
    // Named variables are needed because the time is passed by pointer, which leaves null free to
    // mean that no time was given.
    const int at930 = 930, at931 = 931;
    // Scheduled sending off: no time passes.
    EXPECT_FALSE(CVantrel_Settings::IsSendEnabled("VIP", 0, 1, &at930));
    vip.GetSendDescriptors()->SetChecked(0, true);
    EXPECT_TRUE(CVantrel_Settings::IsSendEnabled("VIP", 0, 1, &at930));
    // A null name is satisfied by VIP here, though VIP is not the default template: one template
    // that would send at this time is enough.
    EXPECT_TRUE(CVantrel_Settings::IsSendEnabled(nullptr, 0, 1, &at930));
    // Times are matched exactly, not as a point already passed: 931 fails although 930 lies just
    // before it.
    EXPECT_FALSE(CVantrel_Settings::IsSendEnabled("VIP", 0, 1, &at931));
    EXPECT_FALSE(CVantrel_Settings::IsSendEnabled("VIP", 0, 1, nullptr));
    // The other ways of sending ignore the schedule.
    EXPECT_TRUE(CVantrel_Settings::IsSendEnabled("VIP", 0, 0, nullptr));
    // A name no template has falls back to the default template, which is missing here.
    EXPECT_FALSE(CVantrel_Settings::IsSendEnabled("Other", 0, 0, nullptr));
    // The default template is added only now, so the same question about Other changes from false
    // to true with nothing else altered.
    settings->GetOrAddParamSet("").SetSendStatus(2, true);
    EXPECT_TRUE(CVantrel_Settings::IsSendEnabled("Other", 0, 0, nullptr));
    // A named template answers for itself even when the default one would send.
    settings->GetOrAddParamSet("Quiet");
    EXPECT_FALSE(CVantrel_Settings::IsSendEnabled("Quiet", 0, 0, nullptr));
}

TEST_F(SettingsDecisionsTest, AnySendingNeedsAChannelAndAnEnabledKind) {
    // Every channel has its own setter, so each entry switches on exactly one and shows that it is
    // sufficient alone.
    struct Channel {
        const char* name;
        std::function<void(FilterProbe&)> on;
    } channels[] = {
        {"e-mail", [](FilterProbe& s) { s.SetSendMCByEMail(1); }},
        {"trader message", [](FilterProbe& s) { s.SetSendMCByTraderMsg(1); }},
        {"message files", [](FilterProbe& s) { s.SetSendMCByMC2Y(1); }},
        {"SMS", [](FilterProbe& s) { s.SetSendMCBySMS(1); }},
        {"database", [](FilterProbe& s) { s.SetSaveToDB(0, true); }},
    };
    // Kind 8 is used because its scheduled sending needs no time. Both send types can then be
    // expected to pass as soon as a channel is on.
    EnableOnly(8);
    EXPECT_FALSE(CVantrel_Settings::IsAnySendEnabled(0));
    settings->SetSaveToDB(1, true);  // the closings' log is no channel of margin calls
    EXPECT_FALSE(CVantrel_Settings::IsAnySendEnabled(0));
    for (const Channel& channel : channels) {
        // Rebuilding the settings drops the channel of the previous round as well as the closings'
        // log switched on above.
        EnableOnly(8);
        channel.on(*settings);
        EXPECT_TRUE(CVantrel_Settings::IsAnySendEnabled(0)) << channel.name;
        EXPECT_TRUE(CVantrel_Settings::IsAnySendEnabled(1)) << channel.name;
        // With the channel still on, removing the only enabled kind must turn the answer back to
        // false. Together with the checks before the loop this shows that neither half is enough
        // alone.
        settings->SetSendMsg(8, false);
        EXPECT_FALSE(CVantrel_Settings::IsAnySendEnabled(0)) << channel.name;
    }
    // By schedule, kind 0 needs a time, which this question does not give.
    EnableOnly(0);
    settings->SetSendMCByEMail(1);
    EXPECT_TRUE(CVantrel_Settings::IsAnySendEnabled(0));
    EXPECT_FALSE(CVantrel_Settings::IsAnySendEnabled(1));
}

TEST(LevelStatus, WorseLevelsRankAbove) {
    // Levels 0 warning, 1 critical, 2 no level; expected[a][b] = a is worse than b.
    const bool expected[3][3] = {{false, false, true}, {true, false, true}, {false, false, false}};
    // The rank does not follow the numbers: 1 is worse than 0, but 2 ranks below both, so a plain
    // a > b would wrongly put 2 on top. Equal levels give false, which makes the comparison
    // strict.
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) EXPECT_EQ(IsLevelStatusAbove(a, b), expected[a][b]) << a << ", " << b;
    }
}

// ----- repo templates --------------------------------------------------------------------------------

REPO_TEMPLATE MakeTemplate(const char* name, std::set<std::string> clients, std::map<int64_t, double> rates,
                           std::map<int64_t, double> longRates = {}) {
    // The containers arrive by value and are moved into the result. When longRates is left out the
    // map stays empty, which the lookup treats as having no long rates, so the general rates then
    // apply to long positions too.
    REPO_TEMPLATE result;
    result.name = name;
    result.clients = std::move(clients);
    result.rates = std::move(rates);
    result.longRates = std::move(longRates);
    return result;
}

TEST(RepoTemplateRate, GreatestThresholdNotAboveTheAmount) {
    // The client __TEMPLATE__ marks Std as the fallback for clients that no template lists, such
    // as C9, and for a null client. Vip and Long carry long rates; Std has none.
    const std::map<std::string, REPO_TEMPLATE> templates = {
        {"Std", MakeTemplate("Std", {"__TEMPLATE__"}, {{50, 0.05}, {100, 0.06}, {200, 0.07}})},
        {"Vip", MakeTemplate("Vip", {"C1"}, {{0, 0.01}}, {{30, 0.02}})},
        {"Long", MakeTemplate("Long", {"C2"}, {{10, 0.03}}, {{10, 0.04}})},
    };
    // An amount of 150 passes the thresholds 50 and 100 but not 200, so the rate is 0.06; 49 is
    // below the first threshold and gives kNotSetValue. For c1 the fallback answers, not Vip: 5 is
    // under 50, so no rate is found, whereas a match regardless of case would have given 0.01.
    struct Case {
        const char* client;
        int64_t amount;
        bool isLong;
        double rate;
    } cases[] = {
        {"C9", 100, false, 0.06}, {"C9", 99, false, 0.05}, {"C9", 50, false, 0.05}, {"C9", 49, false, kNotSetValue},
        {"C9", 200, false, 0.07}, {"C9", INT64_MAX, false, 0.07}, {"C9", INT64_MIN, false, kNotSetValue},
        {nullptr, 150, false, 0.06},
        // The client's own template answers before the fallback.
        {"C1", 5, false, 0.01},
        // A long position takes the long rates when the template has them, also when they give none.
        {"C1", 30, true, 0.02}, {"C1", 29, true, kNotSetValue}, {"C2", 10, true, 0.04},
        // ...and the general ones when it has none.
        {"C9", 100, true, 0.06},
        // Codes are compared exactly.
        {"c1", 5, false, kNotSetValue},
    };
    for (const Case& c : cases) {
        // Comparing with kNotSetValue works only while that constant is an ordinary number; a NaN
        // would not equal itself and the cases without a rate would fail.
        EXPECT_DOUBLE_EQ(LookUpRepoTemplateRate(true, templates, c.client, c.amount, c.isLong), c.rate)
            << (c.client ? c.client : "(null)") << " " << c.amount << " " << c.isLong;
    }
    // The first argument switches the lookup as a whole: the same client and amount gave 0.06
    // above. An empty set of templates leads to the same result, as there is no fallback to turn
    // to.
    EXPECT_DOUBLE_EQ(LookUpRepoTemplateRate(false, templates, "C9", 100, false), kNotSetValue);
    EXPECT_DOUBLE_EQ(LookUpRepoTemplateRate(true, {}, "C9", 100, false), kNotSetValue);
}

TEST_F(SettingsDecisionsTest, RepoTemplateRateByRolloverKind) {
    // The threshold 0 lets an amount of 10 find a rate, so a missing rate below comes from the use
    // flag or the kind, not from the amount.
    settings->SetRepoTemplates(1, {{"Std", MakeTemplate("Std", {"C1"}, {{0, 0.05}})}});
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetRepoTemplateRate(1, "C1", 10, false), kNotSetValue);  // use flag off
    settings->SetUseRepoTemplates(1, true);
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetRepoTemplateRate(1, "C1", 10, false), 0.05);
    // Templates and use flag are kept per kind, so what was set for kind 1 does not reach kind 0.
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetRepoTemplateRate(0, "C1", 10, false), kNotSetValue);
    // A kind outside the range is answered with 0.0, not with kNotSetValue as for a valid kind
    // without a rate. Code that tests for a missing rate has to keep the two apart.
    for (int kind : {-1, 4}) EXPECT_DOUBLE_EQ(CVantrel_Settings::GetRepoTemplateRate(kind, "C1", 10, false), 0.0);
}

// ----- client filters --------------------------------------------------------------------------------

TEST_F(SettingsDecisionsTest, ClientFiltersPassByTheirLists) {
    struct Case {
        bool enabled;
        bool includeMode;
        const char* code;
        bool passes;
    } cases[] = {
        // Off: every code passes, also one the list excludes.
        {false, false, "C1", true}, {false, true, "C9", true},
        {true, true, "C1", true},   {true, true, "C9", false},
        {true, false, "C1", false}, {true, false, "C9", true},
    };
    // The same six cases run against the filter of each rollover kind and against the separate
    // closing filter, so both questions must follow the same rule: an include list passes its own
    // codes, an exclude list passes the rest.
    for (const Case& c : cases) {
        for (int kind = 0; kind < kRolloverKindCount; ++kind) {
            // The filter is dereferenced straight after the settings are built, so client filters
            // must exist from construction. The leverage filters differ: their pointers stay null
            // until one is set.
            CODES_FILTER& filter = *settings->m_clientFilters[kind];
            filter.enabled = c.enabled;
            filter.includeMode = c.includeMode;
            filter.codes = {"C1"};
            EXPECT_EQ(CVantrel_Settings::CodesFilterAllows(kind, c.code), c.passes) << kind << " " << c.code;
        }
        CODES_FILTER& closing = *settings->m_closeFilter;
        closing.enabled = c.enabled;
        closing.includeMode = c.includeMode;
        closing.codes = {"C1"};
        EXPECT_EQ(CVantrel_Settings::CloseCodesFilterAllows(c.code), c.passes) << c.code;
    }
    // The last case leaves every filter excluding C1 only, a state in which C9 passes for valid
    // kinds. The refusal here is therefore due to the kind being out of range.
    EXPECT_FALSE(CVantrel_Settings::CodesFilterAllows(-1, "C9"));
    EXPECT_FALSE(CVantrel_Settings::CodesFilterAllows(4, "C9"));
}

TEST_F(SettingsDecisionsTest, LongPositionsAreExcludedForKindZeroOnly) {
    // The list and the flag are filled for every kind, so a false answer for kinds 1 to 3 comes
    // from the kind itself and not from missing data.
    for (int kind = 0; kind < kRolloverKindCount; ++kind) {
        settings->m_clientFilters[kind]->longExclusionCodes = {"C1"};
        settings->m_clientFilters[kind]->excludeLong = true;
    }
    EXPECT_TRUE(CVantrel_Settings::IsExcludedFromLongRollover(0, "C1"));
    EXPECT_FALSE(CVantrel_Settings::IsExcludedFromLongRollover(0, "C2"));
    for (int kind : {-1, 1, 2, 3, 4}) EXPECT_FALSE(CVantrel_Settings::IsExcludedFromLongRollover(kind, "C1")) << kind;
    // Turning the flag off is enough to stop the exclusion; the code list is not touched by this
    // test.
    settings->SetExcludeRolloverLongPositions(0, false);
    EXPECT_FALSE(CVantrel_Settings::IsExcludedFromLongRollover(0, "C1"));
}

// ----- lookups ---------------------------------------------------------------------------------------

TEST_F(SettingsDecisionsTest, ClientRepoParametersBySlot) {
    CLIENT_REPO_PARAMS params;
    // Only the short slot receives a value. The long slot of the same client must then be reported
    // as null, so a caller gets no record full of unset values.
    params.slots[kShortSlot].repoRate = 0.08;
    settings->SetClientsRepoParams(2, {{"C1", params}});
    const ROLLOVER_PARAM_VALUE* found = CVantrel_Settings::FindClientRepoParam(2, "C1", kShortSlot);
    // ASSERT stops the test here, because the next line reads through the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_DOUBLE_EQ(found->repoRate, 0.08);
    EXPECT_EQ(CVantrel_Settings::FindClientRepoParam(2, "C1", kLongSlot), nullptr);
    EXPECT_EQ(CVantrel_Settings::FindClientRepoParam(2, "C2", kShortSlot), nullptr);
    // Parameters set under index 2 are not visible under 1. Index 4 and a null client are answered
    // with null too.
    EXPECT_EQ(CVantrel_Settings::FindClientRepoParam(1, "C1", kShortSlot), nullptr);
    EXPECT_EQ(CVantrel_Settings::FindClientRepoParam(4, "C1", kShortSlot), nullptr);
    EXPECT_EQ(CVantrel_Settings::FindClientRepoParam(2, nullptr, kShortSlot), nullptr);
}

TEST_F(SettingsDecisionsTest, SecuritiesPriorityFallsBackToTheDefaultClient) {
    settings->SetClientsSecPriority({{"C1", {"SBER"}}});
    // Without an entry for DEFAULT_CLIENT there is nothing to fall back to, so an unlisted client
    // gets null, not an empty list.
    EXPECT_EQ(CVantrel_Settings::FindClientSecPriority("C2"), nullptr);
    settings->SetClientsSecPriority({{"C1", {"SBER"}}, {"DEFAULT_CLIENT", {"GAZP", "LKOH"}}});
    ASSERT_NE(CVantrel_Settings::FindClientSecPriority("C1"), nullptr);
    // A client with its own list gets just that list; the securities of the default client are not
    // appended.
    EXPECT_EQ(*CVantrel_Settings::FindClientSecPriority("C1"), std::vector<std::string>{"SBER"});
    ASSERT_NE(CVantrel_Settings::FindClientSecPriority("C2"), nullptr);
    EXPECT_EQ(CVantrel_Settings::FindClientSecPriority("C2")->size(), 2u);
}

TEST_F(SettingsDecisionsTest, InternalQuotes) {
    settings->SetIntClientsQuotes({{"C1", 1.25}});
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetIntClientQuote("C1"), 1.25);
    // Codes are compared exactly, and a missing quote is returned as 0.0. The result alone cannot
    // tell it from a stored quote of zero.
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetIntClientQuote("c1"), 0.0);
    EXPECT_DOUBLE_EQ(CVantrel_Settings::GetIntClientQuote(nullptr), 0.0);
}

TEST_F(SettingsDecisionsTest, CurrencyPairsByCodeWithoutRegardToCase) {
    CURRENCY_RECORD_SET pairs;
    pairs.insert(CURRENCY_RECORD(2, "USDX"));
    pairs.insert(CURRENCY_RECORD(2, "EUR"));
    // Pairs belong to one slot: the cases below look for EUR in slots 1 and 6 as well and must
    // find nothing there.
    settings->SetCurrencyPairs(2, pairs);
    struct Case {
        int slot;
        const char* code;
        const char* found;
    } cases[] = {{2, "eur", "EUR"},   {2, "USDX", "USDX"}, {2, "usdx", "USDX"}, {2, nullptr, nullptr},
                 {2, "GBP", nullptr}, {6, "EUR", nullptr}, {1, "EUR", nullptr},
                 // A longer code is another currency, not the record of its first four characters.
                 {2, "USDXY", nullptr}};
    for (const Case& c : cases) {
        const CURRENCY_RECORD* record = CVantrel_Settings::FindCurrencyPair(c.slot, c.code);
        // The expected text is the stored spelling, so asking for eur has to give EUR.
        // EXPECT_STREQ accepts null on both sides, which covers the cases where no record is
        // found.
        EXPECT_STREQ(record ? record->GetCode() : nullptr, c.found) << c.slot << " " << (c.code ? c.code : "(null)");
        // Both lookups must return the very same record, or null together; the pointers are
        // compared, not the contents.
        EXPECT_EQ(CVantrel_Settings::FindMarketClass(c.slot, c.code), record);
    }
}

TEST_F(SettingsDecisionsTest, LeverageFiltersAnswerWithoutBeingCreated) {
    for (int slot : {-1, 0, 3, 5, 6, 9}) {
        EXPECT_FALSE(CVantrel_Settings::HasLeverageFilter(slot)) << slot;
        EXPECT_FALSE(CVantrel_Settings::LeverageFilterMatches(slot, 2.5)) << slot;
    }
    // Asking about a filter must not create one as a side effect, so after the questions above
    // every pointer is still null.
    for (const auto& filter : settings->m_leverageFilters) EXPECT_EQ(filter, nullptr);
    CVantrel_LeverageFilter filter;
    // The last argument is the decimal separator, so the first pattern is the number 2.5. The
    // second accepts numbers whose text starts with 1: it lets 1 and 17 through, while 2 and 2.51
    // meet neither pattern.
    ParseLeverageFilter(filter, {"2.5", "1*"}, '.');
    settings->SetLeverageFilter(5, filter);
    settings->SetLeverageFilter(6, CVantrel_LeverageFilter());
    EXPECT_TRUE(CVantrel_Settings::HasLeverageFilter(5));
    EXPECT_FALSE(CVantrel_Settings::HasLeverageFilter(6));  // there, but empty
    struct Case {
        double value;
        bool matches;
    } cases[] = {{2.5, true}, {2.51, false}, {2.49, false}, {1, true}, {17, true}, {2, false}};
    for (const Case& c : cases) EXPECT_EQ(CVantrel_Settings::LeverageFilterMatches(5, c.value), c.matches) << c.value;
    // An empty filter matches nothing; it does not stand for a filter without restrictions.
    EXPECT_FALSE(CVantrel_Settings::LeverageFilterMatches(6, 2.5));
}

TEST_F(SettingsDecisionsTest, ClosingFuturesByEitherRiskParameters) {
    EXPECT_FALSE(CVantrel_Settings::IsCloseFuturesEnabled());
    settings->SetCloseFuturesByFutRiskParams(true);
    EXPECT_TRUE(CVantrel_Settings::IsCloseFuturesEnabled());
    // The first flag is taken back so that the second one is shown to be enough without it.
    settings->SetCloseFuturesByFutRiskParams(false);
    settings->SetCloseFuturesBySpotRiskParams(true);
    EXPECT_TRUE(CVantrel_Settings::IsCloseFuturesEnabled());
}

// ----- text operations -------------------------------------------------------------------------------

TEST_F(SettingsDecisionsTest, ClosePosRuleOfAClientElseOfAllClientsOfTheSameClosingType) {
    auto rule = [](int templateType, int closingType, const char* name, double reserve) {
        CLOSE_POS_RULE r;
        r.TemplateType = templateType;
        r.ClosingType = closingType;
        r.SetName(name);
        r.Reserve = reserve;
        return r;
    };
    // The three reserves differ, so the number found tells which rule answered. There is an
    // all-clients rule for closing by funds level only.
    settings->SetClosePosRules({rule(kRuleAllClients, kClosingByFundsLevel, kAllClientsRuleName, 1),
                                rule(kRuleClient, kClosingByFundsLevel, "C1", 2),
                                rule(kRuleClient, kClosingByMarginLevel, "C2", 3)});
    const struct {
        int closingType;
        const char* client;
        double reserve;  // 0: no rule
    } cases[] = {
        {kClosingByFundsLevel, "C1", 2},
        {kClosingByFundsLevel, "C9", 1},
        // A client rule of another closing type does not answer.
        {kClosingByFundsLevel, "C2", 1},
        {kClosingByMarginLevel, "C2", 3},
        {kClosingByMarginLevel, "C1", 0},
        {kClosingOnDerivatives, "C1", 0},
    };
    // C2 by funds level gives 1: its own rule is for the margin level, so the all-clients rule
    // answers. C1 by margin level gives 0, because neither a client rule nor an all-clients rule
    // of that type exists.
    for (const auto& c : cases) {
        const CLOSE_POS_RULE* found = CVantrel_Settings::FindClosePosRule(c.closingType, c.client);
        EXPECT_EQ(found ? found->Reserve : 0, c.reserve) << c.closingType << " " << c.client;
    }
    // The lookup by client alone does not fall back: a null client gives null although an
    // all-clients rule exists for this closing type.
    EXPECT_EQ(CVantrel_Settings::FindClientClosePosRule(kClosingByFundsLevel, nullptr), nullptr);
    EXPECT_EQ(CVantrel_Settings::FindDefaultClosePosRule(kClosingByFundsLevel)->Reserve, 1);
}

TEST(SettingsTexts, ListsAndSuffixes) {
    // The empty entry is skipped together with its separator, so no doubled comma appears.
    EXPECT_EQ(JoinWithCommaSpace({"SBER", "", "GAZP", "LKOH"}), "SBER, GAZP, LKOH");
    EXPECT_EQ(JoinWithCommaSpace({}), "");

    // The earlier content must be gone afterwards, which shows that splitting replaces the list
    // and does not append to it.
    std::vector<std::string> list = {"old"};
    // Spaces around an entry are trimmed and empty parts are dropped, leaving two paths. The
    // result tells whether an entry was found, so text made only of semicolons gives false.
    EXPECT_TRUE(SplitSemicolonList(list, " D:\\A ;;D:\\B;"));
    EXPECT_EQ(list, (std::vector<std::string>{"D:\\A", "D:\\B"}));
    EXPECT_FALSE(SplitSemicolonList(list, ";;"));

    std::vector<std::string> codes = {"A", "B", "A", "C", "B"};
    // The first occurrence of each code stays and the order is kept, so the result is neither
    // sorted nor reordered.
    main_section::RemoveDuplicateCodes(codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"A", "B", "C"}));

    // The array starts at type -1, hence the index type + 1: type 1 reads suffixes[2], which is
    // _M_. Types 0 and 3 share one suffix, so the suffix alone does not identify the type.
    const char* suffixes[] = {"", "_", "_M_", "_F_", "_", ""};
    for (int type = -1; type <= 4; ++type) EXPECT_STREQ(ClosePosRuleSectionSuffix(type), suffixes[type + 1]) << type;
}

}  // namespace
