// Levels of margin rows in plain and settings mode, and the snapshots that remember what was last
// notified per margin-call kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/margin_levels.h"
#include "model/margin_row.h"
#include "model_fixture.h"

namespace {

// Checks how a margin row's figures become a level and how snapshots of them are kept, replaced
// and dropped. PrepareTest switches on the sending of each level and sets the thresholds; a test
// then switches some off to tell settings mode from plain mode. Level numbers are not in order of
// severity: spot levels run 3 (normal), 0, 1, 2 (worst), with 4 where the funds level does not
// apply, and derivatives levels run 2 (normal), 0 (warning), 1 (critical). Snapshot tests build a
// row, save at a made-up time and read back the value, time or recomputed level.
class MarginLevels : public ModelTest {
protected:
    void PrepareTest() override {
        ModelTest::PrepareTest();
        for (int status = 0; status < 3; ++status) {
            settings->GetOrAddParamSet("MC01").SetSendStatus(status, true);
            settings->SetSendMLStatus(status, true);
        }
        settings->m_values.restrictionMarginLevel = 50;
        settings->m_values.demandMarginLevel = 35;
        settings->m_values.closingMarginLevel = 25;
        settings->m_values.qualRestrictionMarginLevel = 30;
        settings->m_values.qualDemandMarginLevel = 20;
        settings->m_values.qualClosingMarginLevel = 10;
        for (int level = 0; level < 2; ++level) {
            settings->SetSendSFRMsg(level, true);
            settings->SetSendSFRMsgFp(level, true);
        }
        settings->SetSFRLevel(0, 1.5);  // warning
        settings->SetSFRLevel(1, 1.0);  // critical
        // The second variant has its own pair, 2.5 and 2.0, so the same adequacy can give
        // different levels: 1.6 is normal for variant 0 and critical for variant 1.
        settings->SetSFRLevelFp(0, 2.5);
        settings->SetSFRLevelFp(1, 2.0);
    }

    // A row of firm MC01 with the given types and, for the spot level, the bit that makes it apply.
    CVantrel_MarginRow Row(const char* client, int marketType, int clientType) {
        SetClientTypes("MC01", client, "", 0, marketType, clientType);
        CVantrel_MarginRow row("MC01", client, "", 0, -1);
        // The bit is set on every row built here, so a funds level of 4 comes from the row's types
        // unless the test clears the bit itself.
        row.SetSpotLevelApplicable(true);
        return row;
    }

    // The balance goes to values[2], which the quota ratio and the short position snapshots read.
    // A test that needs a limit fills values[0] itself.
    DEPO_ROW Position(const char* sec, const char* account, double balance) {
        DEPO_ROW position;
        strcpy(position.firmCode, "MC01");
        strcpy(position.secCode, sec);
        strcpy(position.tradeAccount, account);
        position.values[2] = balance;
        return position;
    }
};

TEST_F(MarginLevels, SpotLevelByFunds) {
    struct Case {
        double assets;
        bool demandSent;
        int plain, bySettings;
    };
    // Corrected 120, initial 100, minimal 80.
    const Case cases[] = {
        {90, true, 1, 1},     {90, false, 1, 0},  {70, true, 2, 2},     {110, true, 0, 0},
        {130, true, 3, 3},    {100.004, true, 0, 0},  // equal to the initial margin at two decimals
        {99.99, true, 1, 1},
    };
    // Assets are compared with the minimal, initial and corrected margins in turn: 70 is under 80
    // and gives 2, 90 is under 100 and gives 1, 110 is under 120 and gives 0, 130 gives 3. In
    // settings mode a level that is not sent gives way to the milder one that is, so 90 with
    // demand off becomes 0.
    for (const Case& c : cases) {
        settings->GetOrAddParamSet("MC01").SetSendStatus(1, c.demandSent);
        EXPECT_EQ(SpotLevelFromValues(false, "MC01", c.assets, 100, 80, 120), c.plain) << c.assets;
        EXPECT_EQ(SpotLevelFromValues(true, "MC01", c.assets, 100, 80, 120), c.bySettings) << c.assets;
    }
    // A firm without a template of its own follows the unnamed one; with none at all nothing counts.
    EXPECT_EQ(SpotLevelFromValues(true, "MC02", 70, 100, 80, 120), 3);
    // The unnamed template now sends closing, so the same 70 that gave 3 for MC02 gives 2.
    settings->GetOrAddParamSet("").SetSendStatus(2, true);
    EXPECT_EQ(SpotLevelFromValues(true, "MC02", 70, 100, 80, 120), 2);
    // Status 3 is the normal state and has no sending of its own, even in a template that sends 0,
    // 1 and 2.
    EXPECT_FALSE(IsMDStatusEnabled("MC01", true, 3));
}

TEST_F(MarginLevels, SpotLevelOfARowNeedsTypes4Or5AndTheBit) {
    CVantrel_MarginRow row = Row("C1", 0, 4);
    row.SetSpotAssets(90);
    row.SetSpotStartMargin(100);
    row.SetSpotMinMargin(80);
    row.SetSpotCorrectedMargin(120);
    EXPECT_EQ(row.GetSpotLevel(false), 1);
    // The shortfall is measured from the limit of the current level: at demand it is 90 - 100.
    EXPECT_DOUBLE_EQ(row.GetSpotShortfall(), -10);
    row.SetSpotAssets(70);
    // Measured from the initial margin this would be -30, so the -10 shows that the limit changed
    // with the level.
    EXPECT_DOUBLE_EQ(row.GetSpotShortfall(), -10);  // closing: the assets minus the minimal margin
    row.SetSpotAssets(130);
    EXPECT_EQ(row.GetSpotShortfall(), 0);
    row.SetSpotLevelApplicable(false);
    // Level 4 means that the funds level does not apply; clearing the bit is enough even for a
    // type 4 client.
    EXPECT_EQ(row.GetSpotLevel(false), 4);
    CVantrel_MarginRow type3 = Row("C3", 0, 3);
    EXPECT_EQ(type3.GetSpotLevel(false), 4);
    CVantrel_MarginRow deriv = Row("C5", 2, 5);
    // Client type 5 alone is not enough: with market type 2 the funds level still does not apply.
    EXPECT_EQ(deriv.GetSpotLevel(false), 4);
}

TEST_F(MarginLevels, SpotMarginLevelAgainstThreeThresholds) {
    struct Case {
        double level;
        bool qualified, useQual;
        int expected;
    };
    const Case cases[] = {
        {20, false, false, 2}, {30, false, false, 1}, {40, false, false, 0}, {60, false, false, 3},
        {25, false, false, 1},  // at the closing threshold: not below it
        {20, true, false, 2},   // the qualified thresholds need the setting
        {15, true, true, 1},    {20, true, true, 0},   {5, true, true, 2},   {25, true, true, 0},   {40, true, true, 3},
        {1e50, false, false, 3},
    };
    // Each level needs the value to be strictly below its threshold, 50, 35 or 25, or 30, 20 or 10
    // for a qualified client with the setting on. So 20 is closing for an ordinary client but
    // restriction for a qualified one, where it only equals the demand threshold. The 1e50 that
    // stands for no value reads as normal.
    for (const Case& c : cases) {
        settings->m_values.useQualClients = c.useQual;
        EXPECT_EQ(MarginLevelFromValue(false, c.level, c.qualified), c.expected) << c.level << " " << c.qualified;
    }
    settings->m_values.useQualClients = 0;
    // With restriction not sent, 40 has no milder level to fall back to and becomes normal in
    // settings mode, while plain mode ignores the switch.
    settings->SetSendMLStatus(0, false);
    EXPECT_EQ(MarginLevelFromValue(true, 40, false), 3);   // below the restriction only
    EXPECT_EQ(MarginLevelFromValue(false, 40, false), 0);
    EXPECT_EQ(MarginLevelFromValue(true, 30, false), 1);
    settings->SetSendMLStatus(2, false);
    EXPECT_EQ(MarginLevelFromValue(true, 20, false), 1);  // closing not sent: demand holds

    EXPECT_EQ(GetMarginLevelThreshold(3, false), 0);
    // The next threshold is the one a step worse: normal leads to 50, restriction to 35, demand to
    // 25, and closing has nothing after it, so 0.
    EXPECT_EQ(NextMarginThreshold(0, false), 35);
    EXPECT_EQ(NextMarginThreshold(1, false), 25);
    EXPECT_EQ(NextMarginThreshold(2, false), 0);
    EXPECT_EQ(NextMarginThreshold(3, false), 50);
    EXPECT_EQ(SpotLevelLimit(1, 100, 80, 120), 100);
    EXPECT_EQ(SpotLevelLimit(2, 100, 80, 120), 80);
    EXPECT_EQ(SpotLevelLimit(0, 100, 80, 120), 120);
    // The money limits step the same way: from normal to the corrected margin, then the initial,
    // then the minimal.
    EXPECT_EQ(NextSpotLimit(0, 100, 80, 120), 100);
    EXPECT_EQ(NextSpotLimit(3, 100, 80, 120), 120);
    EXPECT_EQ(NextSpotLimit(1, 100, 80, 120), 80);

    CVantrel_MarginRow derivOnly = Row("D1", 2, 1);
    // A row of market type 2 has no spot margin level and reads as normal.
    EXPECT_EQ(derivOnly.GetSpotMarginLevel(false), 3);
}

TEST_F(MarginLevels, DerivativesLevelOfBothVariants) {
    struct Case {
        int variant;
        double adequacy, ratio;
        bool dontSendIfClgo;
        int plain, bySettings;
    };
    settings->SetValCLGOforSFR(2);
    settings->SetValCLGOforSFRFp(2);
    const Case cases[] = {
        {0, 0.5, 1, false, 1, 1},  {0, 1.2, 1, false, 0, 0},  {0, 1.6, 1, false, 2, 2},
        {0, 0.5, 3, true, 1, 2},   {0, 0.5, 2, true, 1, 1},  // the ratio must be above, not equal
        {1, 1.6, 1, false, 1, 1},  {1, 2.2, 1, false, 0, 0},  {1, 3, 1, false, 2, 2},
    };
    // Adequacy below the critical level gives 1, below the warning level 0, otherwise 2. In
    // settings mode a collateral ratio above 2 silences the level when the switch is on, so 0.5
    // with ratio 3 gives 2; plain mode still gives 1.
    for (const Case& c : cases) {
        settings->SetDontSendSFRifCLGO(c.dontSendIfClgo);
        settings->SetDontSendSFRifCLGOFp(c.dontSendIfClgo);
        EXPECT_EQ(DerivLevelFromValues(c.variant, false, c.adequacy, c.ratio), c.plain) << c.variant << " " << c.adequacy;
        EXPECT_EQ(DerivLevelFromValues(c.variant, true, c.adequacy, c.ratio), c.bySettings) << c.variant << " " << c.adequacy;
    }
    settings->SetDontSendSFRifCLGO(false);
    settings->SetSendSFRMsg(0, false);
    EXPECT_EQ(DerivLevelFromValues(0, true, 1.2, 1), 2);  // warning not sent
    // With both messages off even a critical adequacy reads as normal in settings mode, while the
    // plain result next to it stays 1.
    settings->SetSendSFRMsg(1, false);
    EXPECT_EQ(DerivLevelFromValues(0, true, 0.5, 1), 2);
    EXPECT_EQ(DerivLevelFromValues(0, false, 0.5, 1), 1);

    CVantrel_MarginRow row = Row("D1", 2, 1);
    // The variants read different parameters: 0.5 is critical for variant 0, and 2.2 lies between
    // 2.0 and 2.5, a warning for variant 1.
    row.SetValue(kRiskFundsAdequacy, 0.5);
    row.SetValue(kRiskFundsAdequacyOpen, 2.2);
    row.SetValue(kRiskCollateralRatio, 1);
    EXPECT_EQ(row.GetDerivativesLevel(0, false), 1);
    EXPECT_EQ(row.GetDerivativesLevel(1, false), 0);
    CVantrel_MarginRow spot = Row("S1", 0, 1);
    // Market type 0 has no derivatives level, so both variants and both modes give the normal 2.
    EXPECT_EQ(spot.GetDerivativesLevel(0, false), 2);
    EXPECT_EQ(spot.GetDerivativesLevel(1, true), 2);
}

// ----- snapshots

TEST_F(MarginLevels, FreshRowsReadTheNoValueBaselines) {
    CVantrel_MarginRow row = Row("D1", 1, 1);
    // Kind 10 follows the parameter chosen here, so the choice is made before its baseline is
    // read.
    settings->SetUPParam(kRiskClearOrders);
    EXPECT_EQ(row.GetSnapshotValue(4), 1e50);
    EXPECT_EQ(row.GetSnapshotValue(8), 1e50);
    EXPECT_EQ(row.GetSnapshotValue(10), -1e50);  // a higher value is worse
    EXPECT_EQ(row.GetSnapshotValue(11), -1e50);
    EXPECT_EQ(row.GetSnapshotValue(5), 0);
    for (int kind = 0; kind < 12; ++kind) EXPECT_EQ(row.GetSnapshotTime(kind), 0) << kind;
    // A row with nothing saved counts as normal, which is 2 for derivatives and 3 for spot levels.
    EXPECT_EQ(row.GetDerivLevelSnapshotLevel(0), 2);
    EXPECT_EQ(row.GetSpotLevelSnapshotLevel(), 3);
    EXPECT_EQ(row.GetSpotLevelSnapshotShortfall(), 0);
    EXPECT_EQ(row.GetSpotMarginLevelSnapshotValue(), 1e50);
    EXPECT_EQ(row.GetSpotMarginLevelSnapshotLevel(), 3);
    // The baseline is the best value imaginable: -1e50 where a higher value is worse, 1e50 where a
    // lower one is. Any real reading then counts as worse than what was last saved.
    for (int id : {6, 25, 26, 32}) EXPECT_EQ(NoValueBaseline(id), -1e50) << id;
    for (int id : {0, 4, 18, 29, 31}) EXPECT_EQ(NoValueBaseline(id), 1e50) << id;
}

TEST_F(MarginLevels, TypeSnapshotsStoreTheirParameters) {
    settings->SetUPParam(kRiskCashLeverage);
    settings->SetCLGOLimitType(5);
    settings->SetCLGOUseVMAI(false);
    CVantrel_MarginRow row = Row("D1", 2, 1);
    // Each parameter gets a different number, so a kind that stored another kind's parameter would
    // be caught.
    row.SetValue(kRiskPlannedNettoPositions, 28);
    row.SetValue(kRiskPlannedCollateralRatio, 21);
    row.SetValue(kRiskCashLeverage, 24);
    row.SetValue(kRiskGrossValue, 32);
    row.SetValue(kRiskCollateralRatio, 20);
    row.SetValue(kRiskCashBalance, 5);
    for (int kind : {4, 8, 10, 11}) row.SaveTypeSnapshot(kind, 1000 + kind);
    EXPECT_EQ(row.GetSnapshotValue(4), 28);
    EXPECT_EQ(row.GetSnapshotValue(8), 21);
    EXPECT_EQ(row.GetSnapshotValue(10), 24);
    EXPECT_EQ(row.GetSnapshotValue(11), 32);
    EXPECT_EQ(row.GetSnapshotTime(10), 1010);

    row.SaveTypeSnapshot(7, 2000);
    ASSERT_NE(row.GetKind7Snapshot(), nullptr);
    // The record is copied because the pointer refers to the row's own snapshot, which is cleared
    // on the next line. The second save, through the method for this kind alone, must then give
    // the same time and sum.
    const KIND7_SNAPSHOT byKind = *row.GetKind7Snapshot();
    row.ClearSnapshot(7);
    row.SaveType7Snapshot(2000);
    EXPECT_EQ(row.GetKind7Snapshot()->time, byKind.time);
    EXPECT_EQ(row.GetKind7Snapshot()->collateralRatio, 20);
    EXPECT_EQ(row.GetKind7Snapshot()->sumValue, 5);
    EXPECT_EQ(byKind.sumValue, 5);
    // Kinds 3 and 9 have their own save methods; this one ignores them and leaves no record.
    row.SaveTypeSnapshot(3, 3000);  // not a kind of this save
    row.SaveTypeSnapshot(9, 3000);
    EXPECT_EQ(row.GetKind9Snapshot(), nullptr);

    CVantrel_MarginRow spot = Row("S1", 0, 1);
    // A row of market type 0 takes no kind 7 snapshot, so the record stays null and its time 0.
    spot.SaveTypeSnapshot(7, 2000);
    EXPECT_EQ(spot.GetKind7Snapshot(), nullptr);
    EXPECT_EQ(spot.GetSnapshotTime(7), 0);
}

TEST_F(MarginLevels, DerivativesLevelSnapshotsByLevel) {
    CVantrel_MarginRow row = Row("D1", 2, 1);
    row.SetValue(kRiskFundsAdequacy, 1.2);      // variant 0: dangerous
    row.SetValue(kRiskFundsAdequacyOpen, 1.7);  // variant 1: critical
    row.SetValue(kRiskCollateralRatio, 0.9);
    // With true the row saves the limit of the next worse level instead of the reading: 1.2 is a
    // warning, so the critical 1.0 is stored. Variant 1 is critical already, nothing worse
    // follows, and its own 1.7 is stored.
    row.SaveDerivLevelSnapshot(0, 100, true);
    row.SaveDerivLevelSnapshot(1, 200, true);
    EXPECT_EQ(row.GetDerivLevelSnapshot(0)->value, 1.0);  // the critical level of its variant
    EXPECT_EQ(row.GetDerivLevelSnapshot(0)->collateralRatio, 0.9);
    EXPECT_EQ(row.GetDerivLevelSnapshot(1)->value, 1.7);  // parameter 19, not 18
    EXPECT_EQ(row.GetSnapshotTime(6), 200);
    // The level is worked out from the stored value: 1.7 is below 2.0, hence critical.
    EXPECT_EQ(row.GetDerivLevelSnapshotLevel(1), 1);
    row.SetValue(kRiskFundsAdequacy, 5);
    row.SaveDerivLevelSnapshot(0, 300, true);
    EXPECT_EQ(row.GetDerivLevelSnapshot(0)->value, 1.5);  // normal: the warning level
    // With false the reading itself replaces the limit.
    row.SaveDerivLevelSnapshot(0, 300, false);
    EXPECT_EQ(row.GetDerivLevelSnapshot(0)->value, 5);
    // There are two variants, 0 and 1; a save for another number is ignored and reading it gives
    // null.
    row.SaveDerivLevelSnapshot(2, 300, false);
    EXPECT_EQ(row.GetDerivLevelSnapshot(2), nullptr);
}

TEST_F(MarginLevels, SpotSnapshotsByLevel) {
    CVantrel_MarginRow margin = Row("C1", 0, 1);
    margin.SetSpotMargin(40);  // restriction
    // At 40 the row is in restriction, so the demand threshold 35 is stored as the point where
    // things get worse.
    margin.SaveSpotMarginLevelSnapshot(100, true);
    EXPECT_EQ(margin.GetSpotMarginLevelSnapshotValue(), 35);  // the demand threshold
    EXPECT_EQ(margin.GetSpotMarginLevelSnapshotLevel(), 0);  // at the demand threshold: not below it
    margin.SetSpotMargin(60);
    margin.SaveSpotMarginLevelSnapshot(200, true);
    EXPECT_EQ(margin.GetSpotMarginLevelSnapshotValue(), 50);  // normal: the restriction threshold
    margin.SaveSpotMarginLevelSnapshot(300, false);
    EXPECT_EQ(margin.GetSpotMarginLevelSnapshotValue(), 60);
    EXPECT_EQ(margin.GetSpotMarginLevelSnapshotTime(), 300);

    CVantrel_MarginRow funds = Row("C4", 0, 4);
    funds.SetSpotAssets(90);
    funds.SetSpotStartMargin(100);
    funds.SetSpotMinMargin(80);
    funds.SetSpotCorrectedMargin(120);
    funds.SetSpotFundsLevel(0.9);
    funds.SaveSpotLevelSnapshot(100, true);  // demand: the next limit is the minimal margin
    EXPECT_EQ(funds.GetSpotLevelSnapshotValue(), 80);
    EXPECT_EQ(funds.GetSpotLevelSnapshotFundsLevel(), 0.9);
    // The level comes from the stored 80, not from the row's present assets.
    EXPECT_EQ(funds.GetSpotLevelSnapshotLevel(), 1);  // 80 is below the initial margin, not the minimal
    funds.SaveSpotLevelSnapshot(200, false);
    EXPECT_EQ(funds.GetSpotLevelSnapshotValue(), 90);
    EXPECT_EQ(funds.GetSpotLevelSnapshotLevel(), 1);
    // The stored 90 is now measured against the initial margin: 90 - 100.
    EXPECT_DOUBLE_EQ(funds.GetSpotLevelSnapshotShortfall(), -10);
    // Kind 0 is the spot funds level, so clearing it resets that snapshot's time.
    funds.ClearSnapshot(0);
    EXPECT_EQ(funds.GetSpotLevelSnapshotTime(), 0);
}

TEST_F(MarginLevels, CompositeSnapshotOfTheRowsGroup) {
    settings->SetCompCriterionRiskParam(0, kRiskFundsAdequacy);
    settings->SetCompCriterionRiskParam2(0, kRiskCollateralRatio);
    settings->SetCompCriterionRiskParam3(0, kRiskPortfolioValue);
    // Group 1 gets a different parameter, so reading the wrong group would not give the 1.1
    // expected below.
    settings->SetCompCriterionRiskParam(1, kRiskCashBalance);
    CVantrel_MarginRow row = Row("C1", 1, 5);  // group 0 ("MD")
    row.SetValue(kRiskFundsAdequacy, 1.1);
    row.SetValue(kRiskCollateralRatio, 2.2);
    // The portfolio value parameter is read from the spot assets, which is why the third stored
    // value is 33.
    row.SetSpotAssets(33);
    row.SetSpotCorrectedMargin(44);
    row.SaveType9Snapshot(900);
    const KIND9_SNAPSHOT* record = row.GetKind9Snapshot();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->values[0], 1.1);
    EXPECT_EQ(record->values[1], 2.2);
    EXPECT_EQ(record->values[2], 33);
    EXPECT_EQ(record->correctedMargin, 44);
    EXPECT_EQ(row.GetSnapshotTime(9), 900);

    CVantrel_MarginRow deriv = Row("D1", 2, 1);  // group 2 ("F"): no parameters set
    // The record is still made for a group without parameters, but its fields hold the no-value
    // markers: 1e50 for the values and -1e50 for the corrected margin.
    deriv.SaveType9Snapshot(900);
    EXPECT_EQ(deriv.GetKind9Snapshot()->correctedMargin, -1e50);
    EXPECT_EQ(deriv.GetKind9Snapshot()->values[0], 1e50);
}

TEST_F(MarginLevels, QuotaSnapshotsPerPosition) {
    settings->SetUnsedGlobalLimitQuota(0.8);
    CVantrel_MarginRow row = Row("C1", 0, 1);
    const DEPO_ROW sber = Position("SBER", "L01", 150);
    // A position with no quota snapshot reads as 1e25, not the 1e50 used for the other kinds.
    EXPECT_EQ(row.GetSecurityQuotaSnapshotValue(sber), 1e25);
    // With true the quota itself, 0.8, is saved rather than the position's ratio.
    row.SaveSecurityQuotaSnapshot(sber, 100, true);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotValue(Position("sber", "l01", 0)), 0.8);  // case does not matter
    DEPO_ROW ratio = sber;
    ratio.values[0] = 200;
    ratio.values[4] = 50;
    // With no limit in values[0] the ratio is 1. The next save has the same security and account,
    // so it overwrites this one with (150 - 50) / 200 = 0.5.
    row.SaveSecurityQuotaSnapshot(Position("Sber", "L01", 0), 200, false);
    row.SaveSecurityQuotaSnapshot(ratio, 200, false);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotValue(sber), 0.5);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotTime(sber), 200);

    CVantrel_MoneyAsset usd;
    strcpy(usd.currency, "USD");
    strcpy(usd.tag, "EQTV");
    EXPECT_EQ(row.GetCurrencyQuotaSnapshotValue(usd), 1e25);
    row.SaveCurrencyQuotaSnapshot(usd, 300, false);
    CVantrel_MoneyAsset lower = usd;
    strcpy(lower.currency, "usd");
    EXPECT_EQ(row.GetCurrencyQuotaSnapshotValue(lower), 1);
    EXPECT_EQ(row.GetCurrencyQuotaSnapshotTime(lower), 300);
    // Kind 3 covers both maps: currency and security quota snapshots go together.
    row.ClearSnapshot(3);
    EXPECT_EQ(row.GetCurrencyQuotaSnapshotTime(usd), 0);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotValue(sber), 1e25);
}

TEST_F(MarginLevels, QuotaRefreshRestartsPositionsThatCameBack) {
    settings->SetUnsedGlobalLimitQuota(0.8);
    CVantrel_MarginRow row = Row("C1", 0, 1);
    SimDepoPosition& back = market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 90);
    back.row.values[0] = 100;  // ratio 0.9: not below the quota
    SimDepoPosition& still = market.AddDepoPosition("MC01", "C1", "L01", "GAZP", 0, 50);
    still.row.values[0] = 100;  // ratio 0.5
    SimMoneyPosition& cash = market.AddMoneyPosition("MC01", "C1", "", "SUR", 0, 0);
    cash.row.values[0] = 100;
    cash.row.values[2] = 95;
    row.SaveSecurityQuotaSnapshot(Position("SBER", "L01", 0), 10, false);  // ratio 1 saved
    const DEPO_ROW sberLow = [&] { DEPO_ROW p = Position("SBER", "L01", 10); p.values[0] = 100; return p; }();
    // Saves 10 / 100 = 0.1 over the earlier 1, so the position was last notified well below the
    // quota.
    row.SaveSecurityQuotaSnapshot(sberLow, 10, false);  // 0.1
    const DEPO_ROW gazpLow = [&] { DEPO_ROW p = Position("GAZP", "L01", 10); p.values[0] = 100; return p; }();
    row.SaveSecurityQuotaSnapshot(gazpLow, 10, false);
    CVantrel_MoneyAsset surLow;
    strcpy(surLow.currency, "SUR");
    surLow.values[0] = 100;
    surLow.values[2] = 10;
    row.SaveCurrencyQuotaSnapshot(surLow, 10, false);

    // The refresh compares the market's present ratios with the quota of 0.8. SBER at 0.9 and SUR
    // at 95 / 100 have recovered, so their snapshots restart at 0.8 with the new time; GAZP at 0.5
    // keeps its 0.1.
    row.SaveQuotaSnapshots(500);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotValue(sberLow), 0.8);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotTime(sberLow), 500);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotValue(gazpLow), 0.1);  // still below: left alone
    EXPECT_EQ(row.GetCurrencyQuotaSnapshotValue(surLow), 0.8);
}

TEST_F(MarginLevels, ShortPositionSnapshots) {
    CVantrel_MarginRow row = Row("C1", 0, 4);
    market.AddDepoPosition("MC01", "C1", "L01", "GAZP", 0, 0);   // covered
    market.AddDepoPosition("MC01", "C1", "L01", "LKOH", 0, -3);  // still short
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 5);   // covered, but exempt
    // All three start from the same saved -10, so what the refresh does to each depends on its
    // present position and exemption alone.
    for (const char* sec : {"GAZP", "LKOH", "SBER"}) row.SaveShortPositionSnapshot(Position(sec, "L01", -10), 100, false);
    EXPECT_EQ(row.GetShortPositionSnapshotValue(Position("gazp", "L01", 0)), -10);
    EXPECT_EQ(row.GetShortPositionSnapshotTime(Position("GAZP", "L01", 0)), 100);

    market.discounts.AddDiscount({"MC01", "C1", "SBER", 0, 0, 0, 0, 0, 0x10});  // the host blocks SBER: exempt
    row.SaveShortPositionSnapshots(200);
    // A covered position restarts from 0 at the refresh time.
    EXPECT_EQ(row.GetShortPositionSnapshotValue(Position("GAZP", "L01", 0)), 0);
    EXPECT_EQ(row.GetShortPositionSnapshotTime(Position("GAZP", "L01", 0)), 200);
    // LKOH is short by 3 now, but the saved -10 stays: the refresh does not follow a short that
    // merely shrank.
    EXPECT_EQ(row.GetShortPositionSnapshotValue(Position("LKOH", "L01", 0)), -10);
    EXPECT_EQ(row.GetShortPositionSnapshotValue(Position("SBER", "L01", 0)), -10);

    // Removal on the host's row: the position -10 stays unless forced; a position of 0 goes.
    HOST_DEPO_POS_ROW host = {};
    strcpy(host.secCode, "LKOH");
    strcpy(host.tradeAccount, "L01");
    host.values[2] = -10;
    // Without force a row that is still negative keeps its snapshot, so the time 100 remains.
    row.RemoveShortPositionSnapshot(host, false);
    EXPECT_EQ(row.GetShortPositionSnapshotTime(Position("LKOH", "L01", 0)), 100);
    row.RemoveShortPositionSnapshot(host, true);
    EXPECT_EQ(row.GetShortPositionSnapshotTime(Position("LKOH", "L01", 0)), 0);
    strcpy(host.secCode, "SBER");
    host.values[2] = 0;
    row.RemoveShortPositionSnapshot(host, false);
    EXPECT_EQ(row.GetShortPositionSnapshotTime(Position("SBER", "L01", 0)), 0);

    CVantrel_MarginRow type3 = Row("C3", 0, 3);
    type3.SaveShortPositionSnapshot(Position("SBER", "L01", -10), 100, false);
    // For client type 3 removal does nothing, even when forced on a row whose position is 0.
    type3.RemoveShortPositionSnapshot(host, true);
    EXPECT_EQ(type3.GetShortPositionSnapshotValue(Position("SBER", "L01", 0)), -10);

    CVantrel_MarginRow deriv = Row("D1", 2, 4);
    // Market type 2 takes no short position snapshot, although client type 4 would.
    deriv.SaveShortPositionSnapshot(Position("SBER", "L01", -10), 100, false);
    EXPECT_EQ(deriv.GetShortPositionSnapshotTime(Position("SBER", "L01", 0)), 0);
}

TEST_F(MarginLevels, ATypeChangeForgetsEverySnapshot) {
    settings->SetUnsedGlobalLimitQuota(0.8);
    // Market type 0 refuses kind 7 and market type 2 refuses short positions, so the row is of
    // market type 1.
    CVantrel_MarginRow row = Row("C1", 1, 4);
    row.SaveSpotLevelSnapshot(1, false);
    row.SaveSpotMarginLevelSnapshot(1, false);
    row.SaveShortPositionSnapshot(Position("SBER", "L01", -1), 1, false);
    row.SaveSecurityQuotaSnapshot(Position("SBER", "L01", -1), 1, true);
    for (int kind : {4, 7, 8, 10, 11}) row.SaveTypeSnapshot(kind, 1);
    row.SaveDerivLevelSnapshot(0, 1, false);
    row.SaveDerivLevelSnapshot(1, 1, false);
    row.SaveType9Snapshot(1);
    // Types 4 and 5 both have the spot funds level, so the empty snapshots below come from the
    // change itself and not from a type that lacks them.
    row.SetClientType(5);
    EXPECT_EQ(row.GetSpotLevelSnapshotTime(), 0);
    EXPECT_EQ(row.GetSpotMarginLevelSnapshotTime(), 0);
    EXPECT_EQ(row.GetShortPositionSnapshotTime(Position("SBER", "L01", 0)), 0);
    EXPECT_EQ(row.GetSecurityQuotaSnapshotValue(Position("SBER", "L01", 0)), 1e25);
    for (int kind = 4; kind <= 11; ++kind) EXPECT_EQ(row.GetSnapshotTime(kind), 0) << kind;
    // Values go back to the no-value baseline, not to 0.
    EXPECT_EQ(row.GetSnapshotValue(4), 1e50);
}

}  // namespace
