// Whether a margin-call notice is due: the tests of the twelve kinds over margin rows built here,
// their thresholds at two decimals, the repeat rules against the test's clock, the notice memory, and
// the dispatch's gates by connection, market and leverage.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/host/resources.h"
#include "framework/support/module_clock.h"
#include "host_test.h"
#include "margincall/mc_channels.h"
#include "margincall/mc_criteria.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_notice_line.h"
#include "margincall/mc_rules.h"
#include "margincall/mc_senders.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "model/risk_params.h"
#include "settings/vantrel_settings.h"
#include "test_clock.h"

namespace {

using test_support::g_now;
using test_support::kClockStart;
using test_support::TestClock;

// Makes two protected members of the settings public, so that tests can write them directly.
class CriteriaSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_alwaysAllowManualSending;
    using CVantrel_Settings::m_codeUIDs;
};

// Each test gets fresh settings, a clock that stands still until the test moves g_now, and a
// connected market with one firm. The functions under test take the row but not the settings, so
// changes made through the settings member must reach them by way of the module itself.
class MarginCallCriteria : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CriteriaSettings>();
        g_now = kClockStart;
        module_testing::SetClock(TestClock);
        EnableAllMarkets();
        market.connected = true;
        market.AddFirm("MC01");
    }
    void FinishTest() override {
        module_testing::SetClock(nullptr);
        // Market switches are kept outside the fixture object. The dispatch test turns markets off
        // and does not turn them on again, so they are restored here for the next test.
        EnableAllMarkets();
        settings.reset();
    }

    // A row of the client with the types the terminal answers.
    std::unique_ptr<CVantrel_MarginRow> Row(const char* client, int marketType, int clientType) {
        // Kind 3's tests add the client beforehand to set its globalLimit flag and rely on the
        // flag surviving this second call.
        market.AddClient("MC01", client);
        // Market type 2 is used for the rows of kinds 4 to 11 and 0 for those of kinds 0 to 3.
        // Both parameters are set before the row is built.
        market.SetClientParam("MC01", client, "", 0, 77, marketType, true);
        market.SetClientParam("MC01", client, "", 0, 58, clientType, true);
        return std::make_unique<CVantrel_MarginRow>("MC01", client, "", 0, -1);
    }
    // Send type 0 is automatic, 1 scheduled and 2 manual. The value is the minute of a scheduled
    // send and stays null for the others.
    bool Due(int kind, int sendType, CVantrel_MarginRow& row, const int* value = nullptr) {
        return CheckMarginCallCriterion(kind, sendType, value, row);
    }

    std::unique_ptr<CriteriaSettings> settings;
};

// ----- kind 4 and the repeat rules it shares with kinds 8 and 10

struct Kind4Case {
    const char* name;
    double value;           // planned netto positions now
    int sendType;
    bool disableImprove;    // "DisableSendAfterTempImprove"
    bool snapshot;          // a notice was saved...
    double saved;           // ... with this value
    int secondsSince;       // ... this long ago
    bool notified;
    bool due;
};

TEST_F(MarginCallCriteria, Kind4NegativeFundsWithItsRepeatRules) {
    // Values are rounded to two decimals first: -0.004 becomes 0.00 and is not due, -0.006 becomes
    // -0.01 and is. With the interval of 600 seconds, 300 are too few and exactly 600 are enough.
    // In the last cases a notice was saved at -150: -100 is not worse and stays silent, -200 is
    // worse and goes out after 5000 seconds but not after 100.
    const Kind4Case cases[] = {
        {"rounds to zero", -0.004, 0, false, false, 0, 0, false, false},
        {"below zero at two decimals", -0.006, 0, false, false, 0, 0, false, true},
        {"first automatic notice", -100, 0, false, false, 0, 0, false, true},
        {"saved value still negative", -100, 0, false, true, -100, 5000, false, false},
        {"manual ignores the memory", -100, 2, false, true, -100, 0, false, true},
        {"scheduled ignores the memory", -100, 1, false, true, -100, 0, false, true},
        {"improved, interval not passed", -100, 0, false, true, 0, 300, false, false},
        {"improved, interval passed", -100, 0, false, true, 0, 600, false, true},
        {"positive never", 5, 2, false, false, 0, 0, false, false},
        {"disable: notified", -200, 0, true, true, -150, 5000, true, false},
        {"disable: not worse than saved", -100, 0, true, true, -150, 5000, false, false},
        {"disable: worse than saved", -200, 0, true, true, -150, 5000, false, true},
        {"disable: worse, interval not passed", -200, 0, true, true, -150, 100, false, false},
    };
    settings->SetSendMsg(4, true);
    settings->SetMinSendingTimeDelta(600);
    for (const Kind4Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = Row("D4", 2, 1);
        settings->SetDisableSendAfterTempImprove(c.disableImprove);
        if (c.snapshot) {
            // The snapshot copies what the row holds at that moment. The saved value therefore has
            // to be put in first, and the current one only after the snapshot is taken.
            row->SetValue(kRiskPlannedNettoPositions, c.saved);
            row->SaveTypeSnapshot(4, kClockStart - c.secondsSince);
        }
        // Set after the snapshot, so that the flag the check sees is the one the case asks for.
        row->SetNotified(4, c.notified);
        row->SetValue(kRiskPlannedNettoPositions, c.value);
        int minute = 1100;
        EXPECT_EQ(Due(4, c.sendType, *row, c.sendType == 1 ? &minute : nullptr), c.due);
    }
}

// Follows one client through a notice, a recovery and a relapse. As long as the saved value is
// negative no automatic notice repeats. Once an improved value has been saved, a new one may go
// out, but only when the interval has passed.
TEST_F(MarginCallCriteria, TheConditionReturnsAfterTheIntervalOnly) {
    settings->SetSendMsg(4, true);
    settings->SetMinSendingTimeDelta(600);
    auto row = Row("D4", 2, 1);
    row->SetValue(kRiskPlannedNettoPositions, -100);
    ASSERT_TRUE(Due(4, 0, *row));
    row->SaveTypeSnapshot(4, g_now);  // what the sender keeps
    EXPECT_FALSE(Due(4, 0, *row));
    // The state improves: the row processing refreshes the snapshot with the improved value.
    g_now += 60;
    row->SetValue(kRiskPlannedNettoPositions, 10);
    // The saved -100 still counts as standing although the row now holds 10. The send test looks
    // at the current value instead, so even a manual send is refused on the next line.
    EXPECT_TRUE(IsMarginCallConditionMet(4, *row));
    EXPECT_FALSE(Due(4, 2, *row));
    row->SaveTypeSnapshot(4, g_now);
    EXPECT_FALSE(IsMarginCallConditionMet(4, *row));
    row->SetValue(kRiskPlannedNettoPositions, -100);
    g_now += 300;
    // 300 seconds after the refreshed snapshot is below the interval of 600. The next step brings
    // it to 600, and the notice is due.
    EXPECT_FALSE(Due(4, 0, *row));
    g_now += 300;
    EXPECT_TRUE(Due(4, 0, *row));
}

// ----- the notice-standing test

TEST_F(MarginCallCriteria, ConditionMetReadsOnlyTheSavedValues) {
    settings->SetGrossLimit(1000);
    settings->SetECLGOLevel(1.5);
    auto row = Row("D1", 2, 1);
    // Without a snapshot no kind counts as standing, and neither does 12, which is no kind at all.
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) EXPECT_FALSE(IsMarginCallConditionMet(kind, *row)) << kind;
    struct Case {
        int kind;
        int param;
        double saved;
        bool met;
    } cases[] = {
        {4, kRiskPlannedNettoPositions, -0.004, false}, {4, kRiskPlannedNettoPositions, -0.006, true},
        {8, kRiskPlannedCollateralRatio, 1.5, false},   {8, kRiskPlannedCollateralRatio, 1.49, true},
        {11, kRiskGrossValue, 1000.004, false},         {11, kRiskGrossValue, 1000.01, true},
    };
    for (const Case& c : cases) {
        row->SetValue(c.param, c.saved);
        row->SaveTypeSnapshot(c.kind, kClockStart);
        // Zero is a telling choice for kind 8: it lies below the level of 1.5, so a test that read
        // the current value would wrongly report the saved 1.5 as met.
        row->SetValue(c.param, 0);  // the current value plays no part
        EXPECT_EQ(IsMarginCallConditionMet(c.kind, *row), c.met) << c.kind << " " << c.saved;
    }
}

// ----- kinds 5 and 6

TEST_F(MarginCallCriteria, FundsAdequacyByLevelSet) {
    // Kind 5 reads the adequacy over all positions against the first set of levels, kind 6 the
    // adequacy over open positions against the "Fp" set. In both, level 0 is the warning and level
    // 1 the critical one.
    for (int level : {0, 1}) {
        settings->SetSendSFRMsg(level, true);
        settings->SetSendSFRMsgFp(level, true);
    }
    settings->SetSFRLevel(0, 1.0);
    settings->SetSFRLevel(1, 0.5);
    settings->SetSFRLevelFp(0, 2.0);
    settings->SetSFRLevelFp(1, 1.0);
    settings->SetMinSendingTimeDelta(60);
    auto row = Row("D5", 2, 1);
    // 0.8 lies between the critical 0.5 and the warning 1.0, so kind 5 is due. The 2.5 below is
    // above its own warning level of 2.0, so kind 6 is not.
    row->SetValue(kRiskFundsAdequacy, 0.8);       // warning on all positions
    row->SetValue(kRiskFundsAdequacyOpen, 2.5);   // normal on open positions
    EXPECT_TRUE(Due(5, 0, *row));
    EXPECT_FALSE(Due(6, 0, *row));
    row->SaveDerivLevelSnapshot(0, g_now, false);
    // An hour is far beyond the interval of 60 seconds, so the refusal that follows comes from the
    // unchanged level, not from the time.
    g_now += 3600;
    EXPECT_FALSE(Due(5, 0, *row));  // the same level again
    EXPECT_TRUE(Due(5, 2, *row));
    row->SetValue(kRiskFundsAdequacy, 0.4);  // critical: more severe than at the notice
    EXPECT_TRUE(Due(5, 0, *row));
    // Turns the clock back to 30 seconds after the notice. A worse level lifts the rule against
    // repeating, but not the interval of 60 seconds.
    g_now = kClockStart + 30;
    EXPECT_FALSE(Due(5, 0, *row));  // but not before the interval
    // Scheduled: only when the level's slot is scheduled.
    int minute = 930;
    MCALL_SEND_OPTIONS* options = settings->GetSendSchedule(5);
    ASSERT_NE(options, nullptr);
    // Slot 1 belongs to the critical level, where 0.4 has put the row. Once the slot is ticked the
    // scheduled send is due, though only 30 seconds have passed: a schedule does not wait for the
    // interval.
    options->SetChecked(1, false);
    EXPECT_FALSE(Due(5, 1, *row, &minute));
    options->SetChecked(1, true);
    EXPECT_TRUE(Due(5, 1, *row, &minute));
}

// ----- kinds 7, 8, 10 and 11: thresholds at two decimals

struct ThresholdCase {
    int kind;
    int param;
    double value;
    bool due;
};

TEST_F(MarginCallCriteria, ThresholdsAreComparedAtTwoDecimals) {
    settings->SetCLGOLevel(1.2);
    settings->SetCLGOLimitType(5);
    settings->SetECLGOLevel(1.5);
    settings->SetUPParam(kRiskNettoPositions);  // more is worse
    settings->SetUPLevel(100);
    settings->SetGrossLimit(1000);
    for (int kind : {7, 8, 10, 11}) settings->SetSendMsg(kind, true);
    const ThresholdCase cases[] = {
        {7, kRiskCollateralRatio, 1.2, false},        {7, kRiskCollateralRatio, 1.195, false},
        {7, kRiskCollateralRatio, 1.19, true},        {8, kRiskPlannedCollateralRatio, 1.5, false},
        {8, kRiskPlannedCollateralRatio, 1.49, true}, {10, kRiskNettoPositions, 100.004, false},
        {10, kRiskNettoPositions, 100.01, true},      {11, kRiskGrossValue, 1000, false},
        {11, kRiskGrossValue, 1000.004, false},       {11, kRiskGrossValue, 1000.01, true},
    };
    for (const ThresholdCase& c : cases) {
        auto row = Row("DT", 2, 1);
        // Harmless values come first, so that neither the ratio nor the cash sum makes a row due
        // by itself. The case's own value is written last because for kind 7 it replaces this
        // ratio.
        row->SetValue(kRiskCollateralRatio, 5);
        row->SetValue(kRiskCashBalance, 10);
        row->SetValue(c.param, c.value);
        EXPECT_EQ(Due(c.kind, 0, *row), c.due) << c.kind << " " << c.value;
    }
    // Kind 7 also by a negative collateral sum.
    auto row = Row("DS", 2, 1);
    row->SetValue(kRiskCollateralRatio, 5);
    // The ratio of 5 is well above 1.2, so the sum alone makes the notice due. Limit type 5 is the
    // one whose sum is the cash balance.
    row->SetValue(kRiskCashBalance, -0.01);
    EXPECT_TRUE(Due(7, 0, *row));
    // Kind 10 leaves derivatives-only clients alone while "OnlyUnitedPos" is on.
    row->SetValue(kRiskNettoPositions, 200);
    EXPECT_TRUE(Due(10, 2, *row));
    // The row is of market type 2 and still holds 200 against a level of 100. Only the switch
    // changes the answer, and it stops a manual send as well.
    settings->SetOnlyUnitedPos(true);
    EXPECT_FALSE(Due(10, 2, *row));
}

// Kind 7 at its level is due only by a negative collateral sum: its line names the limit whose sum it
// is; below its level the ratio alone is the reason, and the line names the ratio only. A notice saved
// at either still stands while the sum stays negative.
TEST_F(MarginCallCriteria, Kind7AtAndBelowItsLevelWithANegativeSum) {
    settings->SetCLGOLevel(1.2);
    settings->SetCLGOLimitType(5);
    settings->SetSendMsg(7, true);
    // The expected texts are built from the module's own resources, so the test does not depend on
    // their wording or language.
    const std::string ratio = LoadResString(GetRiskParamCaptionId(kRiskCollateralRatio));
    const std::string limit = ratio + " (" + LoadResString(GetRiskParamCaptionId(kRiskCashBalance)) + ")";
    const struct {
        double ratio;
        std::string status;
    } cases[] = {{1.2, limit}, {1.25, limit}, {1.19, ratio}, {0.5, ratio}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        auto row = Row("K7", 2, 1);
        row->SetValue(kRiskCollateralRatio, c.ratio);
        row->SetValue(kRiskCashBalance, -0.01);
        EXPECT_TRUE(Due(7, MCALL_AUTO, *row));
        EXPECT_EQ(MCallStatusText(*row, 7, ""), c.status);
        row->SaveType7Snapshot(g_now);
        // The ratios 1.2 and 1.25 do not fall below the level, so there it is the saved sum of
        // -0.01 that keeps the notice standing.
        EXPECT_TRUE(kMarginCallKindTable[7].stillStands(*row));
    }
}

// While the volume stays over the limit, a further notice needs growth over the saved 1500 that
// reaches 10 percent of the current volume.
TEST_F(MarginCallCriteria, Kind11CountsTheGrowthSinceTheLastNotice) {
    settings->SetSendMsg(11, true);
    settings->SetGrossLimit(1000);
    settings->SetMinSendingThreshold(true, 10);            // percent...
    settings->SetMinSendingThresholdInUnits(true, false);  // ...of the current volume
    auto row = Row("DG", 2, 1);
    row->SetValue(kRiskGrossValue, 1500);
    EXPECT_TRUE(Due(11, 0, *row));
    row->SaveTypeSnapshot(11, g_now - 10);
    EXPECT_FALSE(Due(11, 0, *row));  // unchanged
    row->SetValue(kRiskGrossValue, 1600);
    EXPECT_FALSE(Due(11, 0, *row));  // 100 of 1600: 6.25 %
    row->SetValue(kRiskGrossValue, 1800);
    EXPECT_TRUE(Due(11, 0, *row));  // 300 of 1800: 16.7 %
    // 1400 is still above the limit of 1000, but below the saved 1500. A fall is no growth, so
    // nothing is sent.
    row->SetValue(kRiskGrossValue, 1400);
    EXPECT_FALSE(Due(11, 0, *row));  // fell since
}

// Neither client has a limit of its own here, so the spot row and the derivatives row both answer
// the general limit of 1000.
TEST_F(MarginCallCriteria, GrossLimitOfAClientFallsBackToItsLinkedCode) {
    settings->SetGrossLimit(1000);
    auto spot = Row("S1", 0, 1);
    auto derivatives = Row("D1", 2, 1);
    EXPECT_DOUBLE_EQ(spot->GetGrossLimitOfClient(), 1000);
    EXPECT_DOUBLE_EQ(derivatives->GetGrossLimitOfClient(), 1000);
}

// ----- kind 9

TEST_F(MarginCallCriteria, CompositeCriterionNeedsEveryParameterBeyond) {
    const int slot = 2;  // derivatives-only clients
    settings->SetSendMLMsg(slot, true);
    settings->SetCompCriterionRiskParam(slot, kRiskFundsAdequacy);
    settings->SetCompCriterionRiskParamVal(slot, 1.0);
    settings->SetCompCriterionRiskParam2(slot, kRiskNettoPositions);
    settings->SetCompCriterionRiskParamVal2(slot, 50);
    // Parameter 0 leaves the third condition out, so the two others decide.
    settings->SetCompCriterionRiskParam3(slot, 0);
    struct Case {
        double adequacy, netto;
        // Less adequacy is worse and more net position is worse, and a value equal to its
        // threshold is not beyond it. So 1.0 fails against 1.0 and 50 against 50, while 0.9 with
        // 50.01 passes both. In the last case only the position is beyond, which is not enough.
        bool due;
    } cases[] = {{0.9, 60, true}, {1.0, 60, false}, {0.9, 50, false}, {0.9, 50.01, true}, {2, 100, false}};
    for (const Case& c : cases) {
        auto row = Row("D9", 2, 1);
        row->SetValue(kRiskFundsAdequacy, c.adequacy);
        row->SetValue(kRiskNettoPositions, c.netto);
        EXPECT_EQ(Due(9, 0, *row), c.due) << c.adequacy << " " << c.netto;
    }
    // Without the slot's send flag only "AlwaysAllowManualSending" lets a manual send through.
    auto row = Row("D9", 2, 1);
    row->SetValue(kRiskFundsAdequacy, 0.5);
    row->SetValue(kRiskNettoPositions, 60);
    settings->SetSendMLMsg(slot, false);
    EXPECT_FALSE(Due(9, 2, *row));
    settings->m_alwaysAllowManualSending = true;
    EXPECT_TRUE(Due(9, 2, *row));
    // Send types 4 and -1 are refused even with the setting on; it opens the way for manual sends,
    // not for other types.
    EXPECT_FALSE(Due(9, 4, *row));
    EXPECT_FALSE(Due(9, -1, *row));
}

// ----- kinds 0 to 3

TEST_F(MarginCallCriteria, Kind2MarginLevelSameLevelNeedsEnoughFall) {
    for (int status : {0, 1, 2}) settings->SetSendMLStatus(status, true);
    // Kind 2 takes the threshold stored under false, kinds 0 and 11 the one stored under true.
    // Here it is 5 percent, as the next line turns units off.
    settings->SetMinSendingThreshold(false, 5);
    settings->SetMinSendingThresholdInUnits(false, false);
    auto row = Row("S2", 0, 2);
    row->SetSpotMargin(40);  // restriction (below 50)
    EXPECT_TRUE(Due(2, 0, *row));
    row->SaveSpotMarginLevelSnapshot(g_now - 100, false);
    struct Case {
        double margin;
        // The snapshot is not renewed in the loop, so each margin is measured against the saved
        // 40. 38.8 is a fall of about 3 percent and stays silent, 37.6 is about 6 percent and is
        // due. 41 is a rise, and 60 is no longer below the restriction level of 50.
        bool due;
    } cases[] = {{40, false}, {38.8, false}, {37.6, true}, {41, false}, {34, true}, {24, true}, {60, false}};
    for (const Case& c : cases) {
        row->SetSpotMargin(c.margin);
        EXPECT_EQ(Due(2, 0, *row), c.due) << c.margin;
    }
    // Client types 4 and 5 are kind 0's.
    auto discountClient = Row("S3", 0, 4);
    // A margin of 10 is deep enough for a notice, so it is the client type that makes kind 2
    // refuse, even for a manual send.
    discountClient->SetSpotMargin(10);
    EXPECT_FALSE(Due(2, 2, *discountClient));
}

TEST_F(MarginCallCriteria, Kind0PortfolioValuationByStatus) {
    // The statuses are switched on in the template without a name, which serves firms that have
    // none of their own.
    for (int status : {0, 1, 2}) settings->GetOrAddParamSet("").SetSendStatus(status, true);
    auto row = Row("S0", 0, 4);
    row->SetSpotLevelApplicable(true);
    row->SetHostParam80Flag(true);
    row->SetSpotStartMargin(100);
    row->SetSpotMinMargin(50);
    row->SetSpotCorrectedMargin(120);
    // 40 is below the minimum margin of 50, which means closing. The later 110 and 105 lie between
    // the starting margin of 100 and the corrected margin of 120, which means restriction.
    row->SetSpotAssets(40);  // closing
    EXPECT_TRUE(Due(0, 0, *row));
    row->SaveSpotLevelSnapshot(g_now - 100, false);
    row->SetSpotAssets(110);  // restriction: less severe than at the notice
    EXPECT_FALSE(Due(0, 0, *row));
    EXPECT_TRUE(Due(0, 2, *row));
    // The first snapshot holds the closing status, against which a restriction would stay less
    // severe. Saving again at 110 makes the next values compare with the same status.
    row->SaveSpotLevelSnapshot(g_now - 100, false);
    row->SetSpotAssets(105);  // same status, further below its limit
    EXPECT_TRUE(Due(0, 0, *row));
    settings->SetMinSendingThreshold(true, 10);
    settings->SetMinSendingThresholdInUnits(true, false);
    EXPECT_FALSE(Due(0, 0, *row));  // 5 of 110: 4.5 %
    // The threshold of 10 percent holds back only repeats at the same status. A more severe one is
    // due without regard to it.
    row->SetSpotAssets(40);  // closing: more severe, at once
    EXPECT_TRUE(Due(0, 0, *row));
    // With this flag off the row is outside kind 0 altogether, so not even a manual send goes
    // through.
    row->SetHostParam80Flag(false);
    EXPECT_FALSE(Due(0, 2, *row));
}

TEST_F(MarginCallCriteria, Kind1OneAutomaticNoticePerShortPosition) {
    settings->GetOrAddParamSet("").sendShortMCall = true;
    auto row = Row("S1", 0, 4);
    row->SetHostParam80Flag(true);
    // The client has no short position yet, so there is nothing to report, even by hand.
    EXPECT_FALSE(Due(1, 2, *row));
    market.AddDepoPosition("MC01", "S1", "L01", "SBER", 0, -10);
    EXPECT_TRUE(Due(1, 0, *row));
    // Describes the position added above. The memory is kept per position, so security, account
    // and quantity are given the same values as there.
    DEPO_ROW position;
    strcpy(position.secCode, "SBER");
    strcpy(position.tradeAccount, "L01");
    position.values[2] = -10;
    row->SaveShortPositionSnapshot(position, g_now, false);
    EXPECT_FALSE(Due(1, 0, *row));
    // However long the wait, the same position brings no second automatic notice; this memory does
    // not run out with an interval. A manual send still goes out.
    g_now += 100000;
    EXPECT_FALSE(Due(1, 0, *row));
    EXPECT_TRUE(Due(1, 2, *row));
    EXPECT_TRUE(row->IsShortPositionConditionMet(position));
}

TEST_F(MarginCallCriteria, Kind3OnlyForGlobalLimitRows) {
    settings->SetSendMsg(3, true);
    // The free share computed below is 0.1, which is under this quota of 0.2, so the notice is
    // due.
    settings->SetUnsedGlobalLimitQuota(0.2);
    auto plain = Row("G0", 0, 2);
    // The flag is set before the row is built. The other client goes without it and is refused
    // even by hand.
    market.AddClient("MC01", "G1").globalLimit = true;
    auto global = Row("G1", 0, 2);
    SimMoneyPosition& money = market.AddMoneyPosition("MC01", "G1", "", "SUR", 0, 10);
    money.row.values[0] = 10000;  // free share (10 - 0) / 100 = 0.1
    EXPECT_TRUE(Due(3, 0, *global));
    EXPECT_FALSE(Due(3, 2, *plain));
    const CVantrel_MoneyAsset asset(money.row, 2);
    global->SaveCurrencyQuotaSnapshot(asset, g_now - 10, false);
    // The notice is remembered for this currency, so the automatic send stays silent while the
    // manual one is still allowed.
    EXPECT_FALSE(Due(3, 0, *global));
    EXPECT_TRUE(Due(3, 2, *global));
    EXPECT_TRUE(global->IsCurrencyQuotaConditionMet(asset));
}

// ----- the dispatch

TEST_F(MarginCallCriteria, DispatchGatesByConnectionMarketAndKind) {
    // The gates stand before the kind's own criterion and apply to manual sends too. Both rows are
    // first shown to be due, so that each later refusal can only come from the gate just closed.
    settings->SetSendMsg(4, true);
    for (int status : {0, 1, 2}) settings->SetSendMLStatus(status, true);
    auto deriv = Row("D4", 2, 1);
    deriv->SetValue(kRiskPlannedNettoPositions, -100);
    auto spot = Row("S2", 0, 2);
    spot->SetSpotMargin(10);
    EXPECT_TRUE(Due(4, 2, *deriv));
    EXPECT_TRUE(Due(2, 2, *spot));
    EXPECT_FALSE(Due(12, 2, *deriv));
    EXPECT_FALSE(Due(-1, 2, *deriv));

    market.connected = false;
    EXPECT_FALSE(Due(4, 2, *deriv));
    EXPECT_FALSE(Due(2, 2, *spot));
    market.connected = true;

    SetMarketEnabled(kDerivativesMarketId, 0);
    EXPECT_FALSE(Due(4, 2, *deriv));
    // The switches add up, since none is turned back on within the test. Kind 2 lives as long as
    // either the stock or the FX market is on, and ends when both are off.
    SetMarketEnabled(kStockMarketId, 0);
    EXPECT_TRUE(Due(2, 2, *spot));  // the FX market still carries kind 2
    SetMarketEnabled(kFxMarketId, 0);
    EXPECT_FALSE(Due(2, 2, *spot));

    // Kinds 0 to 3 belong to market 1002 and kinds 4 to 11 to 1024. A number outside the kinds
    // answers -1.
    EXPECT_EQ(GetMarginCallKindMarket(0), 1002);
    EXPECT_EQ(GetMarginCallKindMarket(3), 1002);
    EXPECT_EQ(GetMarginCallKindMarket(4), 1024);
    EXPECT_EQ(GetMarginCallKindMarket(11), 1024);
    EXPECT_EQ(GetMarginCallKindMarket(12), -1);
}

// The kinds are walked in kind order; a number outside them is sent nothing and shows nothing.
TEST_F(MarginCallCriteria, TheKindsAreWalkedInOrderAndNoOtherIsSent) {
    ASSERT_EQ(kMarginCallKindListCount, 12u);
    for (size_t i = 0; i < kMarginCallKindListCount; ++i) EXPECT_EQ(kMarginCallKindList[i], static_cast<int>(i));
    // Turned on so that a notice, if one were sent, would add a line to the message window.
    // Otherwise the unchanged count would prove nothing.
    settings->SetSystemMsgOnMCall(true);
    auto row = Row("D1", 2, 1);
    const size_t before = sim.MessageWindowCopy().size();
    for (int kind : {-1, 12}) SendMarginCall(kind, MCALL_MANUAL_ALL, *row, nullptr, {});
    EXPECT_EQ(sim.MessageWindowCopy().size(), before);
}

// Passed to SendMarginCall as the step that may edit the text. It leaves the text as it is and
// answers true, which lets the send go on without waiting for a user.
bool KeepText(HWND, int, bool, const char*, std::string&) { return true; }

// Each kind's entry of the table: a row made due for the kind is due under the kind's own test, and a
// manual send of it shows the kind's own notice in the message window and leaves the kind's own notice
// memory, so that the repeat rules hold the kind's next automatic notice back, and the kind's notified
// flag alone; the kinds the settings let send take each kind as its own settings switch it on.
TEST_F(MarginCallCriteria, EachKindDispatchesToItsOwnCheckAndSend) {
    settings->SetSystemMsgOnMCall(true);
    settings->SetMinSendingTimeDelta(60);
    // The terminal users' messages take every notice: the clients' own users, the broker's for kind 11,
    // each kind's text at any status or level.
    settings->SetSendMCByTraderMsg(1);
    settings->SetGrossLimitUIDs("9", false);
    MD_TEMPLATE_SETTINGS& paramSet = settings->GetOrAddParamSet("");
    paramSet.SetShortMCallText("text");
    // Each status and level gets a text, so a case has one at whichever level its row lands.
    for (int status : {0, 1, 2}) {
        paramSet.SetTemplateText(status, "text");
        settings->SetMLStatusBodyText(status, "text");
        settings->SetSFRBody(status, "text");
        settings->SetSFRBodyFp(status, "text");
    }
    for (int kind : {3, 4, 7, 8, 9, 10, 11}) settings->SetBodyText(kind, "text");
    // The record of undelivered notices outlives a single test. It is cleared here and again at
    // the end, so that tests do not affect each other.
    margincall_testing::ResetUndelivered();
    // Each case's settings make its row due; the rows of kinds 4 to 11 differ by their risk values alone.
    struct Case {
        int kind;
        int market;
        int marketType;
        int clientType;
        // Run only after the kind has been seen not to be sendable. The settings are shared by all
        // cases and pile up, so that check also shows that no earlier case has switched this kind
        // on.
        std::function<void()> prepare;
        std::vector<std::pair<int, double>> values;
        // For state that is not a risk value, set once the row exists. It may be null, and is
        // tested before the call.
        std::function<void(CVantrel_MarginRow&)> prepareRow;
    };
    const std::vector<Case> cases = {
        {0, 1002, 0, 4,
         [&] {
             for (int status : {0, 1, 2}) settings->GetOrAddParamSet("").SetSendStatus(status, true);
         },
         {},
         [](CVantrel_MarginRow& row) {
             row.SetSpotLevelApplicable(true);
             row.SetHostParam80Flag(true);
             row.SetSpotStartMargin(100);
             row.SetSpotMinMargin(50);
             row.SetSpotCorrectedMargin(120);
             row.SetSpotAssets(40);
         }},
        {1, 1002, 0, 4,
         [&] { settings->GetOrAddParamSet("").sendShortMCall = true; }, {},
         [&](CVantrel_MarginRow& row) {
             row.SetHostParam80Flag(true);
             // The client's name must match the one the loop builds from "K" and the kind; the
             // same goes for "K3" in the case of kind 3.
             market.AddDepoPosition("MC01", "K1", "L01", "SBER", 0, -10);
         }},
        {2, 1002, 0, 2, [&] { for (int status : {0, 1, 2}) settings->SetSendMLStatus(status, true); }, {},
         [](CVantrel_MarginRow& row) { row.SetSpotMargin(40); }},
        {3, 1002, 0, 2,
         [&] {
             settings->SetSendMsg(3, true);
             settings->SetUnsedGlobalLimitQuota(0.2);
             market.AddClient("MC01", "K3").globalLimit = true;
         },
         {},
         [&](CVantrel_MarginRow&) {
             market.AddMoneyPosition("MC01", "K3", "", "SUR", 0, 10).row.values[0] = 10000;  // 10 % free
         }},
        {4, 1024, 2, 1, [&] { settings->SetSendMsg(4, true); }, {{kRiskPlannedNettoPositions, -100}}, nullptr},
        {5, 1024, 2, 1,
         [&] {
             settings->SetSendSFRMsg(0, true);
             // With levels 1.0 and 0.5 the 0.8 is a warning, whose message is the only one
             // switched on. The 5 for open positions keeps that figure far from any level. Kind 6
             // mirrors this, with 1.5 between 1.0 and 2.0.
             settings->SetSFRLevel(0, 1.0);
             settings->SetSFRLevel(1, 0.5);
         },
         {{kRiskFundsAdequacy, 0.8}, {kRiskFundsAdequacyOpen, 5}}, nullptr},
        {6, 1024, 2, 1,
         [&] {
             settings->SetSendSFRMsgFp(0, true);
             settings->SetSFRLevelFp(0, 2.0);
             settings->SetSFRLevelFp(1, 1.0);
         },
         {{kRiskFundsAdequacy, 5}, {kRiskFundsAdequacyOpen, 1.5}}, nullptr},
        {7, 1024, 2, 1,
         [&] {
             settings->SetSendMsg(7, true);
             // 1.1 is under this level while the cash balance stays positive, so the ratio is the
             // reason. For kind 8 the current ratio is a harmless 5 and only the planned 1.4 is
             // below its 1.5.
             settings->SetCLGOLevel(1.2);
             settings->SetCLGOLimitType(5);
         },
         {{kRiskCashBalance, 10}, {kRiskCollateralRatio, 1.1}}, nullptr},
        {8, 1024, 2, 1,
         [&] {
             settings->SetSendMsg(8, true);
             settings->SetECLGOLevel(1.5);
         },
         {{kRiskCollateralRatio, 5}, {kRiskCashBalance, 10}, {kRiskPlannedCollateralRatio, 1.4}}, nullptr},
        {9, 1024, 2, 1,
         [&] {
             const int slot = 2;  // derivatives-only clients
             settings->SetSendMLMsg(slot, true);
             settings->SetCompCriterionRiskParam(slot, kRiskFundsAdequacy);
             settings->SetCompCriterionRiskParamVal(slot, 1.0);
             settings->SetCompCriterionRiskParam2(slot, kRiskNettoPositions);
             settings->SetCompCriterionRiskParamVal2(slot, 50);
             settings->SetCompCriterionRiskParam3(slot, 0);
         },
         {{kRiskFundsAdequacy, 0.9}, {kRiskNettoPositions, 60}}, nullptr},
        {10, 1024, 2, 1,
         [&] {
             settings->SetSendMsg(10, true);
             settings->SetUPParam(kRiskNettoPositions);
             settings->SetUPLevel(100);
         },
         {{kRiskNettoPositions, 200}}, nullptr},
        {11, 1024, 2, 1,
         [&] {
             settings->SetSendMsg(11, true);
             settings->SetGrossLimit(1000);
         },
         {{kRiskGrossValue, 1500}}, nullptr},
    };
    // A kind added to the table without a case here fails at once. The loop also needs each case
    // to stand at the index of its kind.
    ASSERT_EQ(kMarginCallKindTableCount, cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(c.kind, static_cast<int>(i));
        EXPECT_EQ(GetMarginCallKindMarket(c.kind), c.market);
        // A pass runs no kind's test that the settings do not let send: the kind's own settings let it.
        auto sendable = [&] { return (SendableMarginCallKinds("MC01", MCALL_AUTO) >> c.kind & 1u) != 0; };
        EXPECT_FALSE(sendable());
        c.prepare();
        EXPECT_TRUE(sendable());
        const std::string client = "K" + std::to_string(c.kind);
        // Gives the client a terminal user to receive the notice, numbered from 1. Kind 11 goes to
        // the broker's user set earlier instead.
        settings->m_codeUIDs[FIRM_CLIENT("MC01", client.c_str())] = {c.kind + 1};
        auto row = Row(client.c_str(), c.marketType, c.clientType);
        for (const auto& value : c.values) row->SetValue(value.first, value.second);
        if (c.prepareRow) c.prepareRow(*row);
        EXPECT_TRUE(Due(c.kind, MCALL_AUTO, *row));
        // The notice line names the kind's own state; the status of kinds 1 and 3 names the position after it.
        const std::string status = MCallStatusText(*row, c.kind, "");
        const size_t before = sim.MessageWindowCopy().size();
        SendMarginCall(c.kind, MCALL_MANUAL, *row, nullptr, {KeepText});
        std::vector<std::string> notices;
        const std::vector<HostMessageLine> lines = sim.MessageWindowCopy();
        for (size_t j = before; j < lines.size(); ++j) {
            // A send may add other lines to the message window, so only those of line kind 1 are
            // counted, and there must be exactly one.
            if (lines[j].kind == 1) notices.push_back(lines[j].text);
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(status), std::string::npos) << notices[0] << " / " << status;
        // The row has not changed since it was due, so only the notice memory left by the manual
        // send can hold this automatic one back.
        EXPECT_FALSE(Due(c.kind, MCALL_AUTO, *row));
        for (int kind = 0; kind < kMarginCallKinds; ++kind) {
            // The flag may be set for the kind just sent and for no other, and for kinds without
            // such a flag it stays off as well.
            EXPECT_EQ(row->IsNotified(kind), kind == c.kind && HasNotifiedFlag(kind)) << kind;
        }
    }
    margincall_testing::ResetUndelivered();
}

// The kinds a pass takes for every firm when it starts are those the settings give each firm: a firm
// with a leverage template of its own by it, any other firm by the template without a name, or by none.
TEST_F(MarginCallCriteria, KindsTakenForEveryFirmAreThoseOfEachFirm) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"no template", [] {}},
        {"a template without a name", [&] { settings->GetOrAddParamSet("").SetSendStatus(0, true); }},
        {"a firm's own template", [&] { settings->GetOrAddParamSet("MC01").SetSendShortMCall(true); }},
        {"both, and by hand always",
         [&] {
             settings->GetOrAddParamSet("").SetSendShortMCall(true);
             settings->GetOrAddParamSet("MC01").SetSendStatus(1, true);
             settings->m_alwaysAllowManualSending = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old settings go before the new ones are made, so that two never exist at once. The
        // functions called below take no settings and have to find the one live object themselves.
        settings.reset();
        settings = std::make_unique<CriteriaSettings>();
        settings->SetSendMsg(4, true);
        c.prepare();
        const MCALL_KINDS_OF_FIRMS taken = MCALL_KINDS_OF_FIRMS::FromSettings();
        // MC01 may have a template of its own, MC02 has none, and the empty name is the template
        // without a name itself.
        for (const char* firm : {"MC01", "MC02", ""}) {
            SCOPED_TRACE(firm);
            EXPECT_EQ(taken.Of(firm).sendable, SendableMarginCallKinds(firm, MCALL_AUTO));
            // The second mask must equal what a manual send allows, which the last case widens by
            // letting manual sends through regardless of the flags.
            EXPECT_EQ(taken.Of(firm).holdable, SendableMarginCallKinds(firm, MCALL_MANUAL));
        }
    }
}

TEST_F(MarginCallCriteria, ScheduledKindsAtAMinute) {
    auto scheduleSet = [&](const std::string& name, int minute) {
        MD_TEMPLATE_SETTINGS& set = settings->GetOrAddParamSet(name);
        set.SetSendStatus(1, true);
        // A template may come without a schedule, so one is made when it is absent; an existing
        // one is kept.
        if (!set.sendOptions) set.sendOptions = std::make_unique<MCALL_SEND_OPTIONS>(MakeSingleLevelSet());
        set.sendOptions->SetChecked(0, true);
        set.sendOptions->SetTimes({minute});
    };
    scheduleSet("", 1100);
    scheduleSet("MC01", 1100);
    // Kind 3 is switched on but given no time here, so it must not turn up in the results. Being
    // sendable is not enough to be scheduled.
    settings->SetSendMsg(3, true);
    settings->SetSendMsg(4, true);
    MCALL_SEND_OPTIONS* kind4 = settings->GetSendSchedule(4);
    kind4->SetChecked(0, true);
    kind4->SetTimes({1100, 1230});
    std::set<int> kinds;
    CollectScheduledMarginCallKinds(1100, kinds);
    EXPECT_EQ(kinds, (std::set<int>{0, 4}));
    // The set still holds 0 and 4 from the call before. The function has to empty it first, or
    // kind 0 would remain at a time when only kind 4 is planned.
    CollectScheduledMarginCallKinds(1230, kinds);
    EXPECT_EQ(kinds, (std::set<int>{4}));
    // Kind 4 keeps its times but may no longer be sent, so its schedule counts for nothing.
    settings->SetSendMsg(4, false);
    CollectScheduledMarginCallKinds(1230, kinds);
    EXPECT_TRUE(kinds.empty());
}

// The result is the length written, or -1 when the text was cut. A cut text is still terminated:
// of 1500 characters 1023 remain, and the last byte is the terminator.
TEST(PrintfToBuffer, CutsToTheBufferAndSaysSo) {
    char buffer[kPrintfBufferSize];
    EXPECT_EQ(PrintfToBuffer(buffer, sizeof buffer, "%s-%d", "abc", 42), 6);
    EXPECT_STREQ(buffer, "abc-42");
    const std::string longText(1500, 'x');
    EXPECT_EQ(PrintfToBuffer(buffer, sizeof buffer, "%s", longText.c_str()), -1);
    EXPECT_EQ(strlen(buffer), 1023u);
    EXPECT_EQ(PrintfToBuffer(buffer, 5000, "%s", longText.c_str()), -1);  // never past 1024 bytes
    EXPECT_EQ(strlen(buffer), 1023u);
}

// ----- the shared rules

TEST(MarginCallRules, WithinThresholdBySideAtTwoDecimals) {
    struct Case {
        int param;
        double value, threshold;
        // For parameter 18 less is worse: 0.996 rounds to 1.00 and is within 1.0, 0.994 rounds to
        // 0.99 and is not. For 6, 25 and 32 more is worse, so 50 is within 60 and 70 is not. The
        // number 99 is treated like 18: 5 is within 4, and 3 is not.
        bool within;
    } cases[] = {
        {18, 1.0, 1.0, true},   {18, 0.996, 1.0, true},  {18, 0.994, 1.0, false}, {18, 2, 1, true},
        {6, 100.004, 100, true}, {6, 100.006, 100, false}, {32, 50, 60, true},     {25, 70, 60, false},
        {99, 5, 4, true},       {99, 3, 4, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWithinThreshold(c.value, c.threshold, c.param), c.within) << c.param << " " << c.value;
    EXPECT_EQ(GetRiskParamCaptionId(20), 4391);
    // A parameter without a caption answers 0, yet it can still be a money parameter, as the next
    // line shows.
    EXPECT_EQ(GetRiskParamCaptionId(32), 0);
    EXPECT_TRUE(IsMoneyRiskParam(32));
    EXPECT_FALSE(IsMoneyRiskParam(18));
}
}  // namespace
