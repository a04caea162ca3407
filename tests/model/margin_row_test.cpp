// Margin rows over the simulated terminal: type bytes asked lazily, values by risk-parameter id with
// their blocks, status bits, copies, and the row with positions and its kept leverage.
#include <gtest/gtest.h>

#include <string>

#include "model/margin_row.h"
#include "model_fixture.h"

namespace {

using MarginRows = ModelTest;

// The market type decides which blocks a row has. Across these tests 0 gives the spot block, 1
// gives both, 2 gives the derivatives block, and the unset value 255 gives neither.
TEST_F(MarginRows, TypeBytesComeFromTheHostAndUnsetOnesAreAskedAgain) {
    SetClientTypes("MC01", "C1", "EQTV", 0, 1, 5);
    CVantrel_MarginRow row("MC01", "C1", "EQTV", 0, -1);
    EXPECT_EQ(row.GetMarketType(), 1);
    EXPECT_EQ(row.GetClientType(), 5);
    EXPECT_TRUE(row.HasSpotBlock());
    EXPECT_TRUE(row.HasDerivativesBlock());
    const auto calls = sim.CallsTo(host_entry::RequestClientParams);
    ASSERT_EQ(calls.size(), 2u);  // the client type first, then the market type, each once

    sim.ClearCalls();
    // The constructor's own two requests fail here because no types are set for C2, yet the row is
    // still usable. Clearing the log just before makes the count of 2 belong to this constructor
    // alone.
    CVantrel_MarginRow unknown("MC01", "C2", "", 0, 7);
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 2);
    EXPECT_NE(sim.CallsTo(host_entry::RequestClientParams)[0].args.find("|7|"), std::string::npos);  // the request argument
    EXPECT_FALSE(unknown.HasSpotBlock());
    EXPECT_FALSE(unknown.HasDerivativesBlock());
    EXPECT_EQ(unknown.GetMarketType(), 255);
    EXPECT_EQ(unknown.GetClientType(), 255);
    // Two requests from the constructor plus one from each getter above make 4, so the block
    // checks in between ask nothing. The reads below show what a row without blocks gives: 1e50
    // for a risk value, but 0 for the spot assets.
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 4);  // asked again while unset
    EXPECT_EQ(unknown.GetValue(kRiskFundsAdequacy, false), 1e50);
    EXPECT_EQ(unknown.GetSpotAssets(), 0);

    SetClientTypes("MC01", "C2", "", 0, 2, 3);
    // This getter has to run before the block check on the next line, since the block is created
    // when the answer arrives. Once both types are known, the getters stop asking, which the count
    // of 0 further down confirms.
    EXPECT_EQ(unknown.GetMarketType(), 2);
    EXPECT_TRUE(unknown.HasDerivativesBlock());  // a type learnt late brings its block
    EXPECT_EQ(unknown.GetClientType(), 3);
    sim.ClearCalls();
    unknown.GetMarketType();
    unknown.GetClientType();
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 0);

    // A row without firm or client code does not ask.
    sim.ClearCalls();
    CVantrel_MarginRowBasic nobody("MC01", "", "", 0, -1);
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 0);
}

TEST_F(MarginRows, ValuesByIdLiveInTheirBlocks) {
    SetClientTypes("MC01", "S1", "", 0, 0, 1);
    CVantrel_MarginRow spot("MC01", "S1", "", 0, -1);
    EXPECT_FALSE(spot.HasDerivativesBlock());
    EXPECT_EQ(spot.GetValue(kRiskFundsAdequacy, false), 1e50);
    // Writing a derivatives value to a spot row is silently dropped: no block is created for it
    // and no error is raised, so the next read still gives 1e50.
    spot.SetValue(kRiskFundsAdequacy, 3);
    EXPECT_EQ(spot.GetValue(kRiskFundsAdequacy, false), 1e50);
    EXPECT_EQ(spot.GetSpotFundsLevel(), 1e50);
    EXPECT_EQ(spot.GetSpotMargin(), 1e50);
    EXPECT_EQ(spot.GetValue(kRiskMarginLevel, false), 1e50);
    spot.SetValue(kRiskPortfolioValue, 1234.5);
    spot.SetValue(kRiskMarginLevel, 42);
    EXPECT_EQ(spot.GetValue(kRiskPortfolioValue, false), 1234.5);
    EXPECT_EQ(spot.GetSpotAssets(), 1234.5);
    EXPECT_EQ(spot.GetSpotMargin(), 42);
    // Ids that no block holds, negative ones included, read as 1e50 rather than failing.
    for (int id : {0, 1, 3, 7, 22, 23, 33, -1}) EXPECT_EQ(spot.GetValue(id, false), 1e50) << id;

    SetClientTypes("MC01", "D1", "", 0, 2, 1);
    CVantrel_MarginRow deriv("MC01", "D1", "", 0, -1);
    EXPECT_FALSE(deriv.HasSpotBlock());
    // Each id must start at 1e50 in a new derivatives block before it gets a value of its own, ten
    // times the id.
    for (int id : {4, 5, 6, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 32}) {
        EXPECT_EQ(deriv.GetValue(id, false), 1e50) << id;
        deriv.SetValue(id, id * 10.0);
    }
    // Reading back in a second loop, after all the writes, catches two ids that share one field.
    // If 12 and 13 did, id 12 would read 130 instead of 120.
    for (int id : {4, 5, 6, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 32}) {
        EXPECT_EQ(deriv.GetValue(id, false), id * 10.0) << id;
    }
    EXPECT_EQ(deriv.GetValue(kRiskPortfolioValue, false), 0);
    EXPECT_EQ(deriv.GetValue(kRiskMarginLevel, false), 1e50);
    deriv.SetSpotAssets(5);
    EXPECT_EQ(deriv.GetSpotAssets(), 0);
}

TEST_F(MarginRows, CollateralRatiosReadAsUnlimitedOnlyWhenCapped) {
    SetClientTypes("MC01", "D1", "", 0, 2, 1);
    CVantrel_MarginRow row("MC01", "D1", "", 0, -1);
    // ratio and netto are stored in the row, while cap is the second argument of GetValue. The
    // replacement therefore happens on reading, and the stored ratio stays as it was set.
    struct Case {
        double ratio, netto;
        bool cap;
        double expected;
    };
    // The huge value needs three things at once: cap is true, the ratio is about 1 and the netto
    // positions are about zero or below. The tolerances differ: a netto of 0.004 still counts as
    // zero, while a ratio of 1.004 no longer counts as 1, though 1.0004 does.
    const Case cases[] = {
        {1.0, 0, true, 3.4028234663852886e38},   {1.0004, -3, true, 3.4028234663852886e38},
        {1.0, 5, true, 1.0},   {1.0, 0, false, 1.0},  {1.01, 0, true, 1.01}, {1.004, 0, true, 1.004}, {1.0, 0.004, true, 3.4028234663852886e38},
    };
    for (const Case& c : cases) {
        row.SetValue(kRiskNettoPositions, c.netto);
        for (int id : {kRiskCollateralRatio, kRiskPlannedCollateralRatio}) {
            row.SetValue(id, c.ratio);
            EXPECT_EQ(row.GetValue(id, c.cap), c.expected) << id << " " << c.ratio << " " << c.netto;
        }
    }
}

TEST_F(MarginRows, MarketTypeChangesMoveTheBlocksAndDropTheSnapshots) {
    SetClientTypes("MC01", "C1", "", 0, 0, 1);
    CVantrel_MarginRow row("MC01", "C1", "", 0, -1);
    row.SetSpotAssets(100);
    row.SetSpotMargin(40);
    row.SaveSpotMarginLevelSnapshot(1000, false);
    EXPECT_EQ(row.GetSpotMarginLevelSnapshotTime(), 1000);

    // Setting a type the row already has must not count as a change, otherwise a routine refresh
    // from the host would throw away the snapshots.
    row.SetMarketType(0);  // the same type keeps everything
    row.SetClientType(1);
    EXPECT_EQ(row.GetSpotMarginLevelSnapshotTime(), 1000);

    // Going from 0 to 1 keeps the spot block and adds an empty derivatives block. The spot values
    // survive, but the margin level snapshot does not: its time returns to 0 and its value to
    // 1e50.
    row.SetMarketType(1);
    EXPECT_EQ(row.GetSpotAssets(), 100);  // kept
    EXPECT_TRUE(row.HasDerivativesBlock());
    EXPECT_EQ(row.GetValue(kRiskFundsAdequacy, false), 1e50);
    EXPECT_EQ(row.GetSpotMarginLevelSnapshotTime(), 0);  // dropped
    EXPECT_EQ(row.GetSpotMarginLevelSnapshotValue(), 1e50);

    row.SaveTypeSnapshot(4, 2000);
    // A changed client type, here from 1 to 4, drops snapshots too, just as a changed market type
    // does.
    row.SetClientType(4);
    EXPECT_EQ(row.GetSnapshotTime(4), 0);

    // Type 2 has no spot block, so the 100 stored earlier is lost for good. Going back to 0
    // creates a fresh block that starts at 0 and does not restore the old amount.
    row.SetMarketType(2);
    EXPECT_FALSE(row.HasSpotBlock());
    EXPECT_EQ(row.GetSpotAssets(), 0);
    row.SetMarketType(0);
    EXPECT_EQ(row.GetSpotAssets(), 0);  // a new block
    EXPECT_FALSE(row.HasDerivativesBlock());
}

TEST_F(MarginRows, StatusBitsAndTheHostFlag80) {
    SetClientTypes("MC01", "C1", "", 0, 0, 1);
    CVantrel_MarginRow row("MC01", "C1", "", 0, -1);
    sim.ClearCalls();
    EXPECT_FALSE(row.GetHostParam80Flag());
    EXPECT_FALSE(row.GetHostParam80Flag());
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 2);  // no answer: asked again
    market.SetClientParam("MC01", "C1", "", 0, 80, 3, true);
    EXPECT_TRUE(row.GetHostParam80Flag());
    market.clientParams.back().value = 0;
    EXPECT_TRUE(row.GetHostParam80Flag());  // known now
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 3);
    // Bit 1 holds the flag itself and bit 2 records that it is known, hence 3. Setting the flag to
    // false below clears bit 1 but leaves bit 2, so a known false is not asked for again.
    EXPECT_EQ(row.GetStatusBits(), 3);

    row.SetQualifiedClient(true);
    row.SetDerivativesDataFlag(true);
    row.SetSpotLevelApplicable(true);
    row.SetHostParam80Flag(false);
    // The three setters above add 4, 8 and 16 between them, and with the known bit 2 the sum is
    // 30.
    EXPECT_EQ(row.GetStatusBits(), 2 | 4 | 8 | 16);
    for (int kind = 4; kind <= 10; ++kind) row.SetNotified(kind, true);
    row.SetNotified(11, true);
    row.SetNotified(3, true);
    // Kinds 4 to 10 take the seven bits from 0x20 to 0x800, which with the earlier 30 gives
    // 0x0FFE. Kinds 11 and 3 are outside the range and add nothing.
    EXPECT_EQ(row.GetStatusBits(), 0x0FFE);
    EXPECT_TRUE(row.IsNotified(10));
    EXPECT_FALSE(row.IsNotified(11));
    row.SetNotified(7, false);
    EXPECT_FALSE(row.IsNotified(7));
    EXPECT_TRUE(row.IsNotified(6));
    EXPECT_TRUE(row.IsQualifiedClient());
}

TEST_F(MarginRows, RowKindGroupsAndGlobalLimit) {
    struct Case {
        int marketType, clientType, expected;
    };
    int n = 0;
    // Both types matter: client type 5 gives kind 2 in market type 2 but kind 0 in market type 0.
    // The counter gives each case a new client, K1 to K5, so no case sees the types set for
    // another.
    for (const Case& c : {Case{2, 5, 2}, Case{0, 5, 0}, Case{1, 4, 0}, Case{0, 3, 1}, Case{1, 0, 1}}) {
        const std::string client = "K" + std::to_string(++n);
        SetClientTypes("MC01", client, "", 0, c.marketType, c.clientType);
        EXPECT_EQ(CVantrel_MarginRow("MC01", client.c_str(), "", 0, -1).GetRowKind(), c.expected) << client;
    }
    market.AddClient("MC01", "K1").globalLimit = true;
    EXPECT_TRUE(CVantrel_MarginRow("MC01", "K1", "", 0, -1).IsGlobalLimitRow());
    EXPECT_FALSE(CVantrel_MarginRow("MC01", "K2", "", 0, -1).IsGlobalLimitRow());
}

// The answer a pass holds for a row's work is the terminal's at the time it was taken, and lasts no
// longer: let go, or in a copy of the row, the terminal is asked again.
TEST_F(MarginRows, GlobalLimitAnswerHeldForARowsWorkOnly) {
    // The reference reaches into the simulated terminal, so writing to it later changes what the
    // terminal answers without touching the row.
    SimClient& client = market.AddClient("MC01", "G1");
    CVantrel_MarginRow row("MC01", "G1", "", 0, -1);
    sim.ClearCalls();
    EXPECT_FALSE(row.HoldGlobalLimitAnswer());
    client.globalLimit = true;
    // The terminal now says true, but the row still gives the false it took when the hold began,
    // and the call count stays at 1. The second hold below shows the same with the values swapped.
    EXPECT_FALSE(row.IsGlobalLimitRow());
    EXPECT_EQ(sim.CountCalls(host_entry::IsGlobalLimitClient), 1);
    EXPECT_TRUE(CVantrel_MarginRow(row).IsGlobalLimitRow());
    row.ReleaseGlobalLimitAnswer();
    EXPECT_TRUE(row.IsGlobalLimitRow());
    EXPECT_TRUE(row.HoldGlobalLimitAnswer());
    client.globalLimit = false;
    EXPECT_TRUE(row.IsGlobalLimitRow());
    row.ReleaseGlobalLimitAnswer();
    EXPECT_FALSE(row.IsGlobalLimitRow());
}

TEST_F(MarginRows, SumValueAddsVariationMarginAndAccruedInterestOnRequest) {
    SetClientTypes("MC01", "D1", "", 0, 2, 1);
    CVantrel_MarginRow row("MC01", "D1", "", 0, -1);
    row.SetValue(kRiskCashOnOpening, 100);
    row.SetValue(kRiskCashBalance, 200);
    row.SetValue(kRiskVariationMargin, 7);
    row.SetValue(kRiskAccruedInt, 3);
    // Limit type 5 starts from the cash balance and 4 from the cash on opening. With the VMAI
    // setting off the sum is the plain 200; with it on, type 4 gives 100 + 7 + 3 = 110.
    settings->SetCLGOLimitType(5);
    settings->SetCLGOUseVMAI(false);
    EXPECT_EQ(row.GetSumValue(), 200);
    settings->SetCLGOUseVMAI(true);
    settings->SetCLGOLimitType(4);
    EXPECT_EQ(row.GetSumValue(), 110);
}

TEST_F(MarginRows, AccountValueAndLeverageFromTheHostTables) {
    market.AddClient("MC01", "C1").parentCode = "D1";
    SetClientTypes("MC01", "C1", "", 0, 1, 1);
    CVantrel_MarginRow row("MC01", "C1", "", 0, -1);
    EXPECT_EQ(row.GetValue(kRiskAccountValue, false), 0);  // no table-10 row
    EXPECT_EQ(row.GetLeverage(), -1e50);                    // no money row

    // The account is looked up by the client's parent code D1, so the D0 row is passed over. Of
    // the D1 rows, the first has a nonzero value26 and is skipped, the second gives 12345 / 100 =
    // 123.45, and the third is not used.
    market.AddClientAccount("MC01", "D0").row.value44 = 999;
    market.AddClientAccount("MC01", "D1").row.value26 = 1;
    market.AddClientAccount("MC01", "D1").row.value44 = 12345;  // the first with 0 at offset 26
    market.AddClientAccount("MC01", "D1").row.value44 = 777;
    EXPECT_DOUBLE_EQ(row.GetValue(kRiskAccountValue, false), 123.45);

    market.AddMoneyPosition("MC01", "C1", "", "SUR", -1, 0).row.leverage = 300;  // negative kind: no
    market.AddMoneyPosition("MC01", "C1", "", "USD", 0, 0);                      // no leverage
    market.AddMoneyPosition("MC01", "C1", "", "EUR", 2, 0).row.leverage = 250;
    // The rows of negative kind and of zero leverage are skipped, so the EUR row decides: 250 /
    // 100 = 2.5. It has index 2, which is why the next line changes that element.
    EXPECT_DOUBLE_EQ(row.GetLeverage(), 2.5);
    market.moneyPositions[2].row.leverage = 400;
    EXPECT_DOUBLE_EQ(row.GetLeverage(), 4.0);  // asked on every call
}

TEST_F(MarginRows, CopiesKeepValuesAndPositionMapsButNoLevelSnapshots) {
    SetClientTypes("MC01", "C1", "", 0, 1, 4);
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, -10);
    CVantrel_MarginRow row("MC01", "C1", "", 0, -1);
    row.SetSpotAssets(90);
    row.SetSpotParam44(4.4);
    row.SetValue(kRiskFundsAdequacy, 0.5);
    row.GetEarlierTrades()->insert(17);
    row.SetQualifiedClient(true);
    DEPO_ROW position;
    strcpy(position.secCode, "SBER");
    strcpy(position.tradeAccount, "L01");
    // The short position snapshot gives this element back as its value. The security and account
    // codes are filled in because the same position is later used to look the entries up.
    position.values[2] = -10;
    row.SaveShortPositionSnapshot(position, 100, false);
    row.SaveSecurityQuotaSnapshot(position, 100, false);
    row.SaveSpotLevelSnapshot(100, false);
    row.SaveSpotMarginLevelSnapshot(100, false);
    // Together with the derivatives level and type 9 calls below, this fills the snapshots that
    // the copy must not inherit. The copy is then checked over the whole range from 4 to 11.
    for (int kind : {4, 7, 8, 10, 11}) row.SaveTypeSnapshot(kind, 100);
    row.SaveDerivLevelSnapshot(0, 100, false);
    row.SaveType9Snapshot(100);

    CVantrel_MarginRow copy(row);
    EXPECT_EQ(copy.GetSpotAssets(), 90);
    EXPECT_EQ(copy.GetSpotParam44(), 4.4);
    EXPECT_EQ(copy.GetValue(kRiskFundsAdequacy, false), 0.5);
    EXPECT_EQ(copy.GetEarlierTrades()->count(17), 1u);
    EXPECT_TRUE(copy.IsQualifiedClient());
    EXPECT_EQ(copy.GetShortPositionSnapshotValue(position), -10);
    EXPECT_EQ(copy.GetSecurityQuotaSnapshotTime(position), 100);
    EXPECT_EQ(copy.GetSpotLevelSnapshotTime(), 0);
    EXPECT_EQ(copy.GetSpotMarginLevelSnapshotTime(), 0);
    for (int kind = 4; kind <= 11; ++kind) EXPECT_EQ(copy.GetSnapshotTime(kind), 0) << kind;
    EXPECT_EQ(copy.GetKind7Snapshot(), nullptr);
    EXPECT_EQ(copy.GetKind9Snapshot(), nullptr);
    // The copy's maps are its own.
    copy.ClearSnapshot(1);
    EXPECT_EQ(row.GetShortPositionSnapshotValue(position), -10);
}

// ----- the row with positions

TEST_F(MarginRows, RowWithPositionsLoadsCopiesAndFinds) {
    SetClientTypes("MC01", "C1", "EQTV", 0, 0, 1);
    market.AddMoneyPosition("MC01", "C1", "EQTV", "SUR", 0, 100);
    market.AddMoneyPosition("MC01", "C1", "CETS", "USD", 0, 5);  // another tag
    market.AddMoneyPosition("MC01", "C1", "EQTV", "USD", 0, 7);
    market.AddMoneyPosition("MC01", "C1", "EQTV", "USD", 2, 9);  // another kind
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 3);
    market.AddDepoPosition("MC01", "C1", "L01", "GAZP", 0, 4);
    market.AddDepoPosition("MC01", "C1", "L01", "LKOH", 1, 4);

    CVantrel_MarginRow4Correct row("MC01", "C1", "EQTV", 0, -1);
    // Nothing is loaded by the constructor or on a lookup. Until the Load calls run, both lists
    // are null, so callers must check the pointer before using it.
    EXPECT_EQ(row.FindMoneyAsset("SUR"), nullptr);
    EXPECT_EQ(row.GetMoneyAssets(), nullptr);
    EXPECT_EQ(row.GetDepoAssets(), nullptr);
    row.LoadMoneyAssets();
    row.LoadDepoAssets();
    row.LoadDepoAssets();
    // Only rows with the row's own tag and kind are taken. Of four money rows the CETS one and the
    // kind 2 one are left out, and of three depo rows the kind 1 LKOH is.
    ASSERT_EQ(row.GetMoneyAssets()->size(), 2u);
    ASSERT_EQ(row.GetDepoAssets()->size(), 2u);  // loaded twice, no duplicates
    // GAZP comes first although SBER was added before it, so the depo list is ordered and does not
    // follow the terminal.
    EXPECT_STREQ(row.GetDepoAssets()->begin()->GetSecCode(), "GAZP");
    EXPECT_STREQ(row.GetDepoAssets()->begin()->GetTag(), "EQTV");
    ASSERT_NE(row.FindMoneyAsset("USD"), nullptr);
    EXPECT_DOUBLE_EQ(row.FindMoneyAsset("USD")->GetCurrentBalance(), 7);
    EXPECT_EQ(row.FindMoneyAsset(nullptr), nullptr);
    EXPECT_EQ(row.FindMoneyAsset("usd"), nullptr);

    CVantrel_MarginRow4Correct copy(row);
    copy.FindMoneyAsset("SUR")->SetCurrentBalance(1);
    EXPECT_DOUBLE_EQ(row.FindMoneyAsset("SUR")->GetCurrentBalance(), 100);
    row.FindMoneyAsset("SUR")->SetCurrentBalance(50);
    row.LoadMoneyAssets();  // loading again brings back the host's rows
    EXPECT_DOUBLE_EQ(row.FindMoneyAsset("SUR")->GetCurrentBalance(), 100);

    // SetMoneyAssets replaces the whole list instead of merging, so the two loaded currencies give
    // way to the single EUR entry.
    CVantrel_MarginRow4Correct::MoneyAssets replacement(1);
    strcpy(replacement.front().currency, "EUR");
    row.SetMoneyAssets(replacement);
    EXPECT_EQ(row.GetMoneyAssets()->size(), 1u);
    EXPECT_NE(row.FindMoneyAsset("EUR"), nullptr);
}

TEST_F(MarginRows, RowWithPositionsTakesTheFirstCurrencyInHostOrder) {
    SetClientTypes("MC01", "C1", "", 0, 0, 1);
    market.AddMoneyPosition("MC01", "C1", "", "USD", 0, 1);
    market.AddMoneyPosition("MC01", "C1", "", "USD", 1, 2);
    CVantrel_MarginRow4Correct row("MC01", "C1", "", 0, -1);
    CVantrel_MarginRow4Correct::MoneyAssets assets;
    // The assets are passed on in the order they were collected, and both USD rows go in, whatever
    // their kind. The lookup stops at the first match, so reordering this list would change the
    // balance found from 1 to 2.
    for (const auto& entry : CollectClientMoneyAssets(row)) assets.push_back(entry.second);
    row.SetMoneyAssets(assets);
    EXPECT_DOUBLE_EQ(row.FindMoneyAsset("USD")->GetCurrentBalance(), 1);
}

TEST_F(MarginRows, RowWithPositionsKeepsItsLeverage) {
    SetClientTypes("MC01", "C1", "", 0, 0, 1);
    CVantrel_MarginRow4Correct none("MC01", "C1", "", 0, -1);
    EXPECT_EQ(none.GetLeverage(), -1e50);
    market.AddMoneyPosition("MC01", "C1", "", "SUR", 0, 0).row.leverage = 200;
    // A failed lookup is kept as well: -1e50 stays for the life of this row even after a money row
    // with leverage appears. A new row is needed to see it.
    EXPECT_EQ(none.GetLeverage(), -1e50);  // kept, not asked again

    CVantrel_MarginRow4Correct row("MC01", "C1", "", 0, -1);
    sim.ClearCalls();
    EXPECT_DOUBLE_EQ(row.GetLeverage(), 2);
    // The count is taken after the first GetLeverage, which does read the table, so the comparison
    // below covers the second call alone.
    const int reads = sim.CountCalls(host_entry::GetTableRow);
    market.moneyPositions[0].row.leverage = 500;
    EXPECT_DOUBLE_EQ(row.GetLeverage(), 2);
    EXPECT_EQ(sim.CountCalls(host_entry::GetTableRow), reads);
    CVantrel_MarginRow4Correct copy(row);
    EXPECT_DOUBLE_EQ(copy.GetLeverage(), 2);
    // The cast selects construction from the basic row instead of the copy constructor. The kept
    // leverage is not carried over that way, so the terminal is asked and gives 500 / 100 = 5,
    // while the true copy above still has 2.
    EXPECT_DOUBLE_EQ(CVantrel_MarginRow4Correct(static_cast<const CVantrel_MarginRowBasic&>(row)).GetLeverage(), 5);
}

}  // namespace
