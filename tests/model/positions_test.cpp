// Money and security positions read from the simulated terminal's tables: conversions, position
// formulas, the collectors' walks, the class of a position and its market value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/host/host_api.h"
#include "framework/support/logger.h"
#include "model/positions.h"
#include "model_fixture.h"

namespace {

using Positions = ModelTest;

// Checks how the terminal's money and security rows become records and what is computed from them.
// The usual path is to put rows into the simulated market, read one back by its index through
// CFrontClient, build an asset from it and compare the result with numbers worked out by hand.
// Tests that count host calls clear the recorded calls after their set-up, so the rows must be
// read before that point. MoneyRow is the shared reading step: a failed read marks the test as
// failed but lets it go on with a zeroed row.
HOST_MONEY_POS_ROW MoneyRow(HostMarket&, int index) {
    HOST_MONEY_POS_ROW row = {};
    EXPECT_TRUE(CFrontClient::GetMoneyPosRow(index, &row));
    return row;
}

TEST_F(Positions, MoneyPositionCountsTheBalanceAloneForClientTypes4And5) {
    SimMoneyPosition& money = market.AddMoneyPosition("MC01", "C1", "EQTV", "SUR", 0, 100);
    // The raw slots hold hundredths of SUR, while the 100 given to AddMoneyPosition is in whole
    // units. Slot 3 is added and slot 1 taken off: 100 + 30 - 50 = 80.
    money.row.values[3] = 3000;  // 30.00
    money.row.values[1] = 5000;  // 50.00
    struct Case {
        uint8_t clientType;
        double expected;
    };
    // The member, the function taking an asset and the function taking a host row must agree for a
    // client type. Types 4 and 5 leave both extra slots out and stay at 100; 0, 1 and 255 use the
    // full formula.
    for (const Case& c : {Case{5, 100}, Case{4, 100}, Case{1, 80}, Case{0, 80}, Case{255, 80}}) {
        const CVantrel_MoneyAsset asset(MoneyRow(market, 0), c.clientType);
        EXPECT_DOUBLE_EQ(asset.Position(), c.expected) << int(c.clientType);
        EXPECT_DOUBLE_EQ(CalcMoneyPosition(c.clientType, asset), c.expected) << int(c.clientType);
        EXPECT_DOUBLE_EQ(CalcHostMoneyPosition(c.clientType, MoneyRow(market, 0)), c.expected) << int(c.clientType);
    }
}

TEST_F(Positions, MoneyAmountsAreScaledByTheCurrencyDecimals) {
    market.currencyDecimals["JPY"] = 0;
    market.currencyDecimals["BTC"] = 8;
    // The same raw 12345 goes into three currencies, so the decimals alone make the difference:
    // two for SUR give 123.45, none for JPY give 12345, and eight for BTC give 0.00012345.
    market.AddMoneyPosition("MC01", "C1", "", "SUR", 0, 0).row.values[2] = 12345;
    market.AddMoneyPosition("MC01", "C1", "", "JPY", 0, 0).row.values[2] = 12345;
    market.AddMoneyPosition("MC01", "C1", "", "BTC", 0, 0).row.values[2] = 12345;
    const double expected[] = {123.45, 12345, 0.00012345};
    for (int i = 0; i < 3; ++i) {
        const CVantrel_MoneyAsset asset(MoneyRow(market, i), 1);
        EXPECT_DOUBLE_EQ(asset.GetCurrentBalance(), expected[i]) << i;
        EXPECT_DOUBLE_EQ(asset.values[2], 12345) << i;  // kept as the host gives it
    }
    CVantrel_MoneyAsset sur(MoneyRow(market, 0), 1);
    EXPECT_EQ(sur.GetScale(), 2);
    // The setter takes whole units and scales them back to the raw form: 1.5 with two decimals is
    // stored as 150.
    sur.SetCurrentBalance(1.5);
    EXPECT_DOUBLE_EQ(sur.values[2], 150);
    // The arguments fill slots 2, 3 and 1 in that order, so the second one is added to the
    // position and the third one is taken off.
    sur.SetValues(10, 2, 3);
    EXPECT_DOUBLE_EQ(sur.values[2], 1000);
    EXPECT_DOUBLE_EQ(sur.values[3], 200);
    EXPECT_DOUBLE_EQ(sur.values[1], 300);
    EXPECT_DOUBLE_EQ(sur.GetValue4(), 2);
    EXPECT_DOUBLE_EQ(sur.GetValue2(), 3);
    EXPECT_DOUBLE_EQ(sur.Position(), 10 + 2 - 3);
}

TEST_F(Positions, QuotaRatioOfBothRecords) {
    struct Case {
        double value1, value3, value5, expected;
    };
    // The ratio is (value3 - value5) / value1: (150 - 50) / 200 = 0.5, and (50 - 0) / -100 = -0.5
    // keeps its sign. A value1 of zero, or one as tiny as 1e-9, gives 1 instead of a division.
    // Both record types read the same slots 0, 2 and 4, so one table serves them.
    for (const Case& c : {Case{0, 150, 50, 1}, Case{200, 150, 50, 0.5}, Case{1e-9, 150, 50, 1}, Case{-100, 50, 0, -0.5}}) {
        DEPO_ROW depo;
        depo.values[0] = c.value1;
        depo.values[2] = c.value3;
        depo.values[4] = c.value5;
        EXPECT_DOUBLE_EQ(depo.GetQuotaRatio(), c.expected) << c.value1;
        CVantrel_MoneyAsset money;
        money.values[0] = c.value1;
        money.values[2] = c.value3;
        money.values[4] = c.value5;
        EXPECT_DOUBLE_EQ(money.GetQuotaRatio(), c.expected) << c.value1;
    }
}

// The debug level is the logger's, which the module sets from "DebugLevel": at 0 (no logger) a position
// never asks the host, above it checks its balance against the host's row and only logs what differs.
TEST_F(Positions, DebugLevelZeroNeverAsksTheHostAndAHigherOneOnlyLogs) {
    market.AddMoneyPosition("MC01", "C1", "EQTV", "SUR", 0, 100);
    CVantrel_MoneyAsset asset(MoneyRow(market, 0), 1);
    // Clearing comes after the row was read and the asset built, so the counts below belong to
    // Position alone.
    sim.ClearCalls();
    CloseLogger();
    EXPECT_DOUBLE_EQ(asset.Position(), 100);
    EXPECT_EQ(sim.CountCalls(host_entry::FindMoneyPosIndex), 0);

    int level = 1;
    InitLogger(&level);
    asset.SetCurrentBalance(90);  // differs from the host's row now
    EXPECT_DOUBLE_EQ(asset.Position(), 90);
    EXPECT_EQ(sim.CountCalls(host_entry::FindMoneyPosIndex), 1);
    // Emptying the table makes the next lookup fail, which must produce the "not found" line
    // without changing the answer of 90.
    market.moneyPositions.clear();
    EXPECT_DOUBLE_EQ(asset.Position(), 90);  // not found: still the record's own position
    CloseLogger();
    // Log lines are collected from the recorded sink calls. The texts below are matched letter for
    // letter, amounts with two decimals included, so rewording a message in the logging code
    // breaks this test.
    std::string log;
    for (const auto& call : sim.CallsTo(host_entry::LogSink)) log += call.args + "\n";
    EXPECT_NE(log.find("diffrent current balance (local 90.00, in front 100.00)"), std::string::npos) << log;
    EXPECT_NE(log.find("not found"), std::string::npos) << log;
}

TEST_F(Positions, SecurityPositionIsBalancePlusValue4MinusValue2) {
    SimDepoPosition& depo = market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 100);
    // Security amounts are used as they stand, with no scaling by decimals as for money: 100 + 30
    // - 50 = 80.
    depo.row.values[3] = 30;
    depo.row.values[1] = 50;
    HOST_DEPO_POS_ROW row = {};
    ASSERT_TRUE(CFrontClient::GetClientPosRow(0, &row));
    EXPECT_DOUBLE_EQ(CalcHostDepoPosition(row), 80);
    const DEPO_ROW converted = ConvertDepoLimitRow(row);
    EXPECT_STREQ(converted.firmCode, "MC01");
    EXPECT_STREQ(converted.tradeAccount, "L01");
    EXPECT_STREQ(converted.secCode, "SBER");
    EXPECT_DOUBLE_EQ(CalcDepoPosition(converted), 80);  // for every client type
    // A null tag is accepted and reads back as an empty string.
    CVantrel_DepoAsset asset(converted, nullptr);
    EXPECT_STREQ(asset.GetTag(), "");
    // The order is the same as for money: balance, the added slot, the subtracted slot, so 10 + 1
    // - 2 = 9.
    asset.SetValues(10, 1, 2);
    EXPECT_DOUBLE_EQ(asset.Position(), 9);
}

TEST_F(Positions, CollectorsWalkOneClientAndLeaveOutKindsAndTags) {
    market.AddDepoPosition("MC01", "C0", "L01", "GAZP", 0, 1);
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 1);   // 1
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", -1, 1);  // 2: never collected
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 2, 1);   // 3
    market.AddDepoPosition("MC02", "C1", "L01", "LKOH", 0, 1);   // another firm ends the walk
    // The client again, not reached: written past the other firm's row by hand, as the terminal keeps
    // a client's rows together.
    SimDepoPosition again = market.depoPositions[1];
    strcpy(again.row.secCode, "LKOH");
    // Pushing into the list directly keeps this row at the end, behind the MC02 row.
    // AddDepoPosition would not do, because the simulated terminal groups the rows of a client.
    market.depoPositions.push_back(again);

    const FIRM_CLIENT key("MC01", "C1");
    auto all = CollectClientDepoAssets(key);
    // The map is keyed by the row's index in the terminal's table. Row 2 with kind -1 is stepped
    // over without ending the walk, so row 3 is still reached; row 4 ends it, so the copy at 5 is
    // not.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.begin()->first, 1);
    EXPECT_EQ(all.rbegin()->first, 3);
    auto kind2 = CollectClientDepoAssets(key, 2);
    ASSERT_EQ(kind2.size(), 1u);
    EXPECT_EQ(kind2.begin()->first, 3);
    EXPECT_TRUE(CollectClientDepoAssets(FIRM_CLIENT("MC01", "C9")).empty());

    market.AddMoneyPosition("MC01", "C1", "EQTV", "SUR", 0, 10);  // 0
    market.AddMoneyPosition("MC01", "C1", "CETS", "USD", 0, 10);  // 1
    market.AddMoneyPosition("MC01", "C1", "EQTV", "USD", -1, 10);
    market.AddMoneyPosition("MC01", "C1", "EQTV", "USD", 1, 10);  // 3
    market.AddMoneyPosition("MC01", "C2", "EQTV", "SUR", 0, 10);
    SimMoneyPosition euros = market.moneyPositions[0];  // past another client's row, by hand as above
    strcpy(euros.row.currency, "EUR");
    market.moneyPositions.push_back(euros);
    // Without a tag both EQTV and CETS rows count: 0, 1 and 3. Row 2 has kind -1, and the euro row
    // stands behind C2's.
    auto money = CollectClientMoneyAssets(key);
    EXPECT_EQ(money.size(), 3u);
    // A tag narrows the result but does not end the walk: row 1 with CETS lies between the two
    // rows found, 0 and 3.
    auto eqtv = CollectClientMoneyAssets(key, "EQTV");
    ASSERT_EQ(eqtv.size(), 2u);
    EXPECT_EQ(eqtv.begin()->first, 0);
    // Tag and kind must both match. Rows 0 and 3 carry EQTV, and of these just row 3 has kind 1.
    auto eqtvKind1 = CollectClientMoneyAssets(key, "EQTV", 1);
    ASSERT_EQ(eqtvKind1.size(), 1u);
    EXPECT_STREQ(eqtvKind1.begin()->second.currency, "USD");
}

// The walk above relies on the terminal keeping a client's rows together: the simulated terminal does so
// whatever order its rows come in (a book lists C1's second row after C2's), so every row of a client is
// collected, in the order the rows came.
TEST_F(Positions, EveryRowOfAClientIsCollectedWhateverOrderTheRowsCameIn) {
    market.AddClient("MC01", "C1").parentCode = "D1";
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 1);
    market.AddDepoPosition("MC01", "C2", "L01", "GAZP", 0, 1);
    market.AddDepoPosition("MC02", "C1", "L01", "GAZP", 0, 1);  // another firm's client of the same code
    market.AddDepoPosition("MC01", "C1", "L01", "GAZP", 0, 1);
    market.AddMoneyPosition("MC01", "C1", "", "SUR", 0, 1);
    market.AddMoneyPosition("MC01", "C2", "", "SUR", 0, 1);
    market.AddMoneyPosition("MC01", "C1", "", "USD", 0, 1);
    market.AddHolding("MC01", "D1", "RIH5", 1);
    market.AddHolding("MC01", "D2", "RIH5", 1);
    market.AddHolding("MC01", "D1", "SiH5", 1);
    // The two D1 accounts differ in nothing but value26, which serves here as a mark to tell them
    // apart and to check their order.
    market.AddClientAccount("MC01", "D1").row.value26 = 1;
    market.AddClientAccount("MC01", "D2");
    market.AddClientAccount("MC01", "D1").row.value26 = 2;

    // One key serves all four tables: securities and money are looked up under C1 itself, holdings
    // and accounts under D1, the parent code that C1 was given.
    const FIRM_CLIENT key("MC01", "C1", FIRM_CLIENT::kBothMarkets, 1);
    std::vector<std::string> securities, currencies, holdings;
    for (const auto& row : CollectClientDepoAssets(key)) securities.push_back(row.second.secCode);
    for (const auto& row : CollectClientMoneyAssets(key)) currencies.push_back(row.second.currency);
    for (const auto& row : CollectClientTable9Rows(key)) holdings.push_back(row.second.secCode);
    // SBER before GAZP is not alphabetical, so this also shows that the rows keep the order of
    // their arrival and are not sorted by code.
    EXPECT_EQ((std::vector<std::string>{"SBER", "GAZP"}), securities);
    EXPECT_EQ((std::vector<std::string>{"SUR", "USD"}), currencies);
    EXPECT_EQ((std::vector<std::string>{"RIH5", "SiH5"}), holdings);
    std::vector<int> accounts;
    for (const auto& row : CollectClientTable10Rows(key)) accounts.push_back(row.second.value26);
    EXPECT_EQ((std::vector<int>{1, 2}), accounts);
    // Firm and client code together make the owner: C1 of MC02 gets its own single row and none of
    // the rows of C1 in MC01.
    EXPECT_EQ(1u, CollectClientDepoAssets(FIRM_CLIENT("MC01", "C2")).size());
    EXPECT_EQ(1u, CollectClientDepoAssets(FIRM_CLIENT("MC02", "C1")).size());
}

TEST_F(Positions, DerivativesRowsAreFoundByTheLinkedCode) {
    market.AddClient("MC01", "C1").parentCode = "D1";
    market.AddHolding("MC01", "D1", "RIH5", 3).row.holdingType = 1;
    market.AddHolding("MC01", "D1", "SiH5", -2);
    // The D2 rows here and below must stay out of the results, since C1 is linked to D1 alone.
    market.AddHolding("MC01", "D2", "SiH5", 7);
    market.AddClientAccount("MC01", "D1").row.value44 = 150;
    market.AddClientAccount("MC01", "D2");

    const FIRM_CLIENT both("MC01", "C1", FIRM_CLIENT::kBothMarkets, 1);
    auto holdings = CollectClientTable9Rows(both);
    ASSERT_EQ(holdings.size(), 2u);
    EXPECT_STREQ(holdings[0].secCode, "RIH5");
    EXPECT_EQ(holdings[0].holdingType, 1);
    // Slot 1 takes the holding's quantity with its sign: 3 for RIH5 and -2 for SiH5.
    EXPECT_EQ(holdings[0].values[1], 3);
    EXPECT_EQ(holdings[1].values[1], -2);
    auto accounts = CollectClientTable10Rows(both);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].value44, 150);

    // A spot-only key looks its client code up in the derivatives tables: C1 has none.
    EXPECT_TRUE(CollectClientTable9Rows(FIRM_CLIENT("MC01", "C1", FIRM_CLIENT::kSpotMarket, 1)).empty());
}

// The terminal's lookups answer from indexes over its lists: a row added, emptied of its class or
// refilled after a first question is answered as it stands now.
TEST_F(Positions, TerminalLookupsFollowRowsChangedAfterAQuestion) {
    // Asks the host entry directly, with no asset record in between that could keep an earlier
    // answer. A refused call reads as "-", which cannot be mixed up with an empty class text.
    auto classOf = [](const char* sec) {
        char text[16] = {};
        if (!CallHost<host_entry::GetPositionClass>("MC01", "C1", "L01", sec, 0, text, static_cast<int>(sizeof text))) {
            return std::string("-");
        }
        return std::string(text);
    };
    // The four amounts are passed as null because the flags are what matters here; -1 stands for a
    // call that found no entry.
    auto flagsOf = [](const char* code) {
        int flags = -1;
        if (!CallHost<host_entry::GetDiscounts>("MC01", "C1", code, 0, nullptr, nullptr, nullptr, nullptr, &flags)) {
            return -1;
        }
        return flags;
    };
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 5).classCode = "TQBR";
    EXPECT_EQ(classOf("SBER"), "TQBR");
    // Asking for GAZP before its row exists matters: an index built by this question has to notice
    // the row added next.
    EXPECT_EQ(classOf("GAZP"), "-");
    market.AddDepoPosition("MC01", "C1", "L01", "GAZP", 0, 5).classCode = "TQOB";
    EXPECT_EQ(classOf("GAZP"), "TQOB");
    // The row stays in the list and merely loses its class, so the number of rows does not change;
    // the lookup must still stop naming TQBR.
    market.depoPositions[0].classCode.clear();
    EXPECT_EQ(classOf("SBER"), "-");

    market.discounts.clear();
    market.discounts.AddDiscount({"MC01", "C1", "SBER", 0, 0, 0, 0, 0, 8});
    EXPECT_EQ(flagsOf("SBER"), 8);
    EXPECT_EQ(flagsOf("GAZP"), -1);
    // The list is emptied and refilled to the same length of one. An index that watched the length
    // alone would go on answering 8 for SBER.
    market.discounts.clear();
    market.discounts.AddDiscount({"MC01", "C1", "GAZP", 0, 0, 0, 0, 0, 16});
    EXPECT_EQ(flagsOf("SBER"), -1);
    EXPECT_EQ(flagsOf("GAZP"), 16);
    market.discounts.AddDiscount({"MC01", "C1", "GAZP", 0, 0, 0, 0, 0, 32});
    EXPECT_EQ(flagsOf("GAZP"), 16) << "the first entry listed";
}

TEST_F(Positions, ClassIndexComesFromTheHostOrTheClassSearchAndIsKept) {
    market.AddClass("TQBR", "", "MC01");
    market.AddClass("TQOB", "", "MC01");
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 5).classCode = "TQOB";
    market.AddDepoPosition("MC01", "C1", "L01", "GAZP", 0, 5);
    HOST_DEPO_POS_ROW rows[2] = {};
    ASSERT_TRUE(CFrontClient::GetClientPosRow(0, &rows[0]));
    ASSERT_TRUE(CFrontClient::GetClientPosRow(1, &rows[1]));

    CVantrel_DepoAsset answered(rows[0], "EQTV");
    sim.ClearCalls();
    // TQOB was added second, so its index is 1. The second question is answered from the record,
    // which is why the host is asked once.
    EXPECT_EQ(answered.GetClassIndex(), 1);
    EXPECT_EQ(answered.GetClassIndex(), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetPositionClass), 1);
    // Passing true drops the kept index and answers -1 without looking anything up; the following
    // plain call asks the host anew.
    EXPECT_EQ(answered.GetClassIndex(true), -1);  // forgets
    EXPECT_EQ(answered.GetClassIndex(), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetPositionClass), 2);
    EXPECT_EQ(sim.CountCalls(host_entry::GetClientClassList), 0) << "the host named the class: no search";

    // The host names no class for GAZP: the class search finds one where the client may trade it.
    CVantrel_DepoAsset searched(rows[1], "EQTV");
    sim.ClearCalls();
    EXPECT_EQ(searched.GetClassIndex(), -1);  // no class lists GAZP: searched again next time
    // One search may ask for the class list several times, so its own count is the unit for the
    // checks below rather than a fixed number.
    const int oneSearch = sim.CountCalls(host_entry::GetClientClassList);
    EXPECT_GT(oneSearch, 0);
    EXPECT_EQ(searched.GetClassIndex(), -1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetClientClassList), 2 * oneSearch);
    // With GAZP listed in TQBR the third search succeeds with index 0. The fourth question adds no
    // calls, so the total stays at three searches.
    market.AddSecurity("TQBR", "GAZP");
    EXPECT_EQ(searched.GetClassIndex(), 0);
    EXPECT_EQ(searched.GetClassIndex(), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::GetClientClassList), 3 * oneSearch) << "the class found is kept";
}

TEST_F(Positions, MarketValueOfAShareAndOfABond) {
    SimClass& bonds = market.AddClass("TQOB", "", "MC01");
    bonds.row.kindFlags = 0x400;  // priced in percent of the face value
    market.AddClass("TQBR", "", "MC01");
    // Balances of this firm count lots, so the value of a position needs the lot size as a factor:
    // 3 lots of 10 SBER are 30 shares.
    market.AddFirm("MC01").qtyInLots = true;

    SimSecurity& bond = market.AddSecurity("TQOB", "SU26238");
    bond.row.lotSize = 1;
    bond.row.faceValue = 1000;
    strcpy(bond.row.faceCurrency, "SUR");
    // The first argument is the security's index in the order of adding: 0 is the bond and 1 is
    // the share.
    market.SetSecParam(0, "LAST", 98.5);
    market.SetSecParam(0, "ACCRUEDINT", 12);
    SimSecurity& share = market.AddSecurity("TQBR", "SBER", "Sberbank");
    share.row.lotSize = 10;
    market.SetSecParam(1, "PREVPRICE", 250);  // no last price

    market.AddDepoPosition("MC01", "C1", "L01", "SU26238", 0, 10).classCode = "TQOB";
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 3).classCode = "TQBR";
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 2, 0).classCode = "TQBR";
    market.AddDepoPosition("MC01", "C1", "L01", "GAZP", 0, 3);
    HOST_DEPO_POS_ROW row = {};
    ASSERT_TRUE(CFrontClient::GetClientPosRow(0, &row));
    // The percent price is turned into money before the accrued interest is added: 98.5 % of 1000
    // is 985, plus 12 is 997, times 10 bonds is 9970.
    EXPECT_NEAR(CVantrel_DepoAsset(row, "").GetMarketValue(), 10 * (0.985 * 1000 + 12), 1e-9);
    ASSERT_TRUE(CFrontClient::GetClientPosRow(1, &row));
    CVantrel_DepoAsset sber(row, "");
    // Without "LAST" the value falls back to "PREVPRICE": 3 x 10 x 250 = 7500.
    EXPECT_DOUBLE_EQ(sber.GetMarketValue(), 3 * 10 * 250.0);
    EXPECT_EQ(sber.GetLotSize(), 10);
    EXPECT_EQ(sber.GetSecName(), "Sberbank");
    ASSERT_TRUE(CFrontClient::GetClientPosRow(2, &row));
    EXPECT_EQ(CVantrel_DepoAsset(row, "").GetMarketValue(), 0);  // no position
    ASSERT_TRUE(CFrontClient::GetClientPosRow(3, &row));
    CVantrel_DepoAsset unknown(row, "");
    EXPECT_EQ(unknown.GetMarketValue(), 0);  // no class
    EXPECT_EQ(unknown.GetLotSize(), 0);
    EXPECT_EQ(unknown.GetSecName(), "");

    // Five bytes leave room for four letters and the closing zero, so "Sberbank" must come out as
    // "Sber".
    char name[5];
    ASSERT_TRUE(CFrontClient::GetClientPosRow(1, &row));
    EXPECT_TRUE(GetDepoRowSecName(ConvertDepoLimitRow(row), name, sizeof name));
    EXPECT_STREQ(name, "Sber");  // cut to the buffer
    ASSERT_TRUE(CFrontClient::GetClientPosRow(3, &row));
    EXPECT_FALSE(GetDepoRowSecName(ConvertDepoLimitRow(row), name, sizeof name));
}

TEST_F(Positions, OrdersOfTheCollections) {
    DEPO_ROW a, b;
    strcpy(a.secCode, "SBER");
    strcpy(b.secCode, "SBER");
    strcpy(a.tradeAccount, "L01");
    strcpy(b.tradeAccount, "L01");
    a.limitKind = 2;
    b.limitKind = 0;
    // Code and account are equal, so the limit kind decides, the lower one first.
    EXPECT_TRUE(DepoAssetLess()(b, a));
    EXPECT_FALSE(DepoAssetLess()(a, b));
    // The code outranks the kind: "SBER" now sorts before "sber" although a has the higher kind, 2
    // against 0.
    strcpy(b.secCode, "sber");  // byte-wise: upper case first
    EXPECT_TRUE(DepoAssetLess()(a, b));

    CVantrel_MoneyAsset m1, m2;
    strcpy(m1.currency, "USD");
    strcpy(m2.currency, "USD");
    strcpy(m1.tag, "EQTV");
    strcpy(m2.tag, "CETS");
    // With equal currencies the tag decides, CETS before EQTV; once the tags are equal as well,
    // the client code does.
    EXPECT_TRUE(MoneyAssetLess()(m2, m1));
    strcpy(m2.tag, "EQTV");
    strcpy(m1.clientCode, "C2");
    strcpy(m2.clientCode, "C1");
    EXPECT_TRUE(MoneyAssetLess()(m2, m1));
    // An element must not come before itself: ordered standard containers demand this of their
    // comparison.
    EXPECT_FALSE(MoneyAssetLess()(m1, m1));
}

}  // namespace
