// The position rollover engine over the simulated terminal: instrument terms by price mode and order
// kind, second-part prices by the parts' settle dates, a whole run pair by pair, the positions the
// user declined, orders still waiting for the terminal, short donors, unusable instruments and the
// terminal's open answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rollover/position/position_rollover.h"
#include "rollover/common/rollover_classes.h"
#include "rollover/common/rollover_collect.h"
#include "rollover/orders/order_sending.h"
#include "rollover/orders/rollover_orders.h"
#include "data_store.h"
#include "framework/host/front_client.h"
#include "module_fixture.h"
#include "sample_book.h"

namespace {

class PositionRolloverTest : public ModuleTest {
protected:
    void BuildMarket() override {
        HostMarket& m = sim.Market();
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        sim.SetTradeDate(20240311);  // a Monday
        m.AddClass("TQBR", "Shares", kFirm);
        m.AddClass("TQOB", "Bonds", kFirm);
        sber = AddShare("TQBR", "SBER");
        AddBond("TQOB", "OFZ", "SUR");
        AddBond("TQOB", "USBOND", "USD");
        m.AddRepoClass("RPEQ", kFirm, {1, 3, 4, 5});
        m.AddRepoClass("RPCC", kFirm, {2});
        rpSber = AddShare("RPEQ", "SBER");
        rpOfz = AddBond("RPEQ", "OFZ", "SUR");
        rpUsBond = AddBond("RPEQ", "USBOND", "USD");
        AddShare("RPCC", "SBER");
        m.crossRates.push_back(SimCrossRate{"USD", "SUR", 90});
        const int mainSber = m.SecIndex("TQBR", "SBER");
        m.SetSecParam(mainSber, "LAST", 250.37);
        m.SetSecParam(mainSber, "PREVPRICE", 249);
        m.SetSecParam(mainSber, "prevlegalclosepr", 248.5);
        m.SetSecParam(rpSber, "RC", 251);
        const int mainUs = m.SecIndex("TQOB", "USBOND");
        m.SetSecParam(mainUs, "LAST", 98.5);
        m.SetSecParam(rpUsBond, "RC", 99);
        const int mainOfz = m.SecIndex("TQOB", "OFZ");
        m.SetSecParam(mainOfz, "LAST", 99);
        m.SetSecParam(rpOfz, "RC", 99);
    }

    int AddShare(const std::string& cls, const std::string& code) {
        SimSecurity& sec = sim.Market().AddSecurity(cls, code);
        sec.row.type = 1;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        sec.row.lotSize = 10;
        SetText(sec.row.faceCurrency, "SUR");
        return sec.row.ownIndex;
    }
    int AddBond(const std::string& cls, const std::string& code, const std::string& currency) {
        SimSecurity& sec = sim.Market().AddSecurity(cls, code);
        sec.row.type = 2;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        sec.row.lotSize = 1;
        sec.row.faceValue = 1000;
        sec.row.accruedInterest = 1250;  // 12.50
        sec.row.accruedScale = 2;
        SetText(sec.row.faceCurrency, currency.c_str());
        return sec.row.ownIndex;
    }
    template <size_t N>
    static void SetText(char (&field)[N], const char* text) {
        memset(field, 0, N);
        strncpy(field, text, N - 1);
    }

    // A client of the sample's kind: margin row under the donors' tag, money and positions.
    void AddRolloverClient(const char* code, double money, std::vector<std::pair<std::string, double>> positions,
                           const char* mainClass = "TQBR", const char* firm = kFirm) {
        HostMarket& m = sim.Market();
        m.AddMarginClient(firm, code, kTag, 2);
        m.AddMoneyPosition(firm, code, kTag, "SUR", 0, money);
        for (const auto& p : positions) {
            SimDepoPosition& d = m.AddDepoPosition(firm, code, "", p.first, 0, p.second);
            d.classCode = p.first == "SBER" ? mainClass : "TQOB";
        }
    }

    ROLLOVER_PARAMS Params(int kind, int priceMode, int rolloverKind = kRolloverPosition) {
        ROLLOVER_PARAMS params(rolloverKind);
        params.SetPorts(module->GetRolloverPorts());
        params.SetClassesMode(kind);
        params.SetPriceMode(priceMode);
        params.SetSettleCode1("T0");
        params.SetSettleCode2("B01");
        params.SetStartDiscount(kRolloverNotGiven);
        params.SetCompensation(0);
        params.SetReference("ROLL1");
        params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(0));
        return params;
    }

    void Deliver(int dataSet, const std::vector<uint8_t>& bytes) {
        const SimHostDataRecord record = {dataSet, static_cast<int32_t>(bytes.size()), bytes.data()};
        module->OnHostData(&record);
    }

    int sber = -1, rpSber = -1, rpOfz = -1, rpUsBond = -1;
};

// ----- terms ------------------------------------------------------------------------------------------

struct TermsCase {
    const char* name;
    const char* security;  // "SBER" or "USBOND"
    int priceMode;
    int kind;
    double startDiscount;  // kRolloverNotGiven: none
    double price, baseValue, unitValue, discount;
};

class RolloverTerms : public PositionRolloverTest, public testing::WithParamInterface<TermsCase> {};

TEST_P(RolloverTerms, PriceBaseUnitValueAndDiscount) {
    const TermsCase& c = GetParam();
    ROLLOVER_PARAMS params = Params(c.kind, c.priceMode);
    params.SetStartDiscount(c.startDiscount);
    const bool share = std::string(c.security) == "SBER";
    const int rollover = share ? rpSber : rpUsBond;
    const int main = sim.Market().SecIndex(share ? "TQBR" : "TQOB", c.security);
    ROLLOVER_PRICE_CACHE cache;
    double price = -1, unit = -1, base = -1, discount = 0;
    std::string error;
    ASSERT_TRUE(GetInstrumentRolloverTerms(nullptr, params, true, rollover, main, std::nullopt, cache, price, unit, base,
                                           discount, &error))
        << error;
    EXPECT_NEAR(price, c.price, 1e-9);
    EXPECT_NEAR(base, c.baseValue, 1e-9);
    EXPECT_NEAR(unit, c.unitValue, 1e-9);
    EXPECT_NEAR(discount, c.discount, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndKinds, RolloverTerms,
    testing::ValuesIn(std::vector<RolloverTerms::ParamType>{
        TermsCase{"ShareLastRps", "SBER", 1, 1, kRolloverNotGiven, 250.37, 250.37, 250.37, 0},
        TermsCase{"ShareLastRepoM", "SBER", 1, 4, kRolloverNotGiven, 250.37, 251, 250.37, 0},
        TermsCase{"SharePrevCloseRepo", "SBER", 2, 3, kRolloverNotGiven, 248.5, 248.5, 248.5, 0},
        TermsCase{"ShareStartDiscountRepo", "SBER", 4, 3, 0.1, 225.9, 251, 225.9, 0},
        TermsCase{"ShareDiscountCcp", "SBER", 5, 5, 0.12345, 220.03, 251, 251, 0.1234},
        // A bond's price is a percentage of its face value, taken without currency conversion; its
        // unit value is money with the accrued interest.
        TermsCase{"BondLastRps", "USBOND", 1, 1, kRolloverNotGiven, 98.5, 98.5, 997.5, 0},
        TermsCase{"BondPrevCloseRepo", "USBOND", 2, 3, kRolloverNotGiven, 0, 0, 0, 0},
        TermsCase{"BondStartDiscountRepo", "USBOND", 4, 3, 0.2, 78.95, 1002.5, 802, 0},
        TermsCase{"BondDiscountCcp", "USBOND", 5, 5, 0.2, 78.95, 1002.5, 1002.5, 0.2}}),
    [](const testing::TestParamInfo<TermsCase>& info) { return std::string(info.param.name); });

// The donors' currency is the terminal's cross-rate currency the run started with, else the donors'
// money currency: the terminal's options saved while the run waits move neither.
TEST_F(PositionRolloverTest, DonorCurrencyIsTheOneTheRunStartedWith) {
    settings->SetDonorMoneyPosCurrCode("EUR");
    const struct {
        const char* atStart;
        const char* meanwhile;
        const char* donorCurrency;
    } cases[] = {{"USD", "", "USD"}, {"", "USD", "EUR"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(settings->LoadHostSections(
            folder.NewFile("host", ".ini", std::string("[general]\r\ncurrency-for-cross-rate=") + c.atStart + "\r\n")
                .c_str()));
        const POSITION_ROLLOVER_SETTINGS taken = POSITION_ROLLOVER_SETTINGS::FromSettings(0);
        ASSERT_TRUE(settings->LoadHostSections(
            folder.NewFile("host", ".ini", std::string("[general]\r\ncurrency-for-cross-rate=") + c.meanwhile + "\r\n")
                .c_str()));
        EXPECT_EQ(GetDonorCurrency(taken), c.donorCurrency) << c.atStart;
    }
}

TEST_F(PositionRolloverTest, ManualPriceIsAskedOncePerSecurityAndNotInTheCheckPass) {
    ROLLOVER_PARAMS params = Params(3, kPriceManual);
    const int main = sim.Market().SecIndex("TQBR", "SBER");
    ROLLOVER_PRICE_CACHE cache;
    double price = 0, unit = 0, base = 0, discount = 0;
    ASSERT_TRUE(GetInstrumentRolloverTerms(nullptr, params, true, rpSber, main, std::nullopt, cache, price, unit, base,
                                           discount, nullptr));
    EXPECT_DOUBLE_EQ(price, 250.37);  // the market's price in the check pass, no dialog
    cache[rpSber] = 260;
    ASSERT_TRUE(GetInstrumentRolloverTerms(nullptr, params, false, rpSber, main, std::nullopt, cache, price, unit, base,
                                           discount, nullptr));
    EXPECT_DOUBLE_EQ(price, 260);  // the cached price, no second question
}

// ----- exchange REPO base values ----------------------------------------------------------------------

// "REPODISCOUNT" is a percent wherever it is read: the security's own as the information class's give the
// same discount and price.
TEST_F(PositionRolloverTest, RepoDiscountIsAPercentFromEitherSource) {
    HostMarket& m = sim.Market();
    m.AddRepoClass("RPEX", kFirm, {5}, true);
    const int share = AddShare("RPEX", "SBER");
    m.AddClass("EQRP_INFO", "Repo info", kFirm);
    const int info = m.AddSecurity("EQRP_INFO", "SBER").row.ownIndex;
    m.SetSecParam(info, "RCRUB", 252);
    const int main = m.SecIndex("TQBR", "SBER");
    struct Case {
        const char* source;
        int secIndex;
        double percent, discount, price;
    } cases[] = {
        {"the information class's", info, 12, 0.12, 221.76},  // 252 less 12 %
        {"the security's own, before the other", share, 20, 0.2, 201.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        m.SetSecParam(c.secIndex, "REPODISCOUNT", c.percent);
        ROLLOVER_PRICE_CACHE cache;
        double price = 0, unit = 0, base = 0, discount = 0;
        std::string error;
        ASSERT_TRUE(GetInstrumentRolloverTerms(nullptr, Params(5, kPriceViaDiscount), true, share, main, std::nullopt,
                                               cache, price, unit, base, discount, &error))
            << error;
        EXPECT_NEAR(discount, c.discount, 1e-9);
        EXPECT_NEAR(price, c.price, 1e-9);
    }
}

// A REPO-M class that does not list "marketprice": a price of 0 is no price of the security in its class,
// said with both names, not as a parameter without a name.
TEST_F(PositionRolloverTest, MarketPriceOfZeroNamesTheSecurityAndClass) {
    HostMarket& m = sim.Market();
    m.AddRepoClass("RPEX", kFirm, {4}, true);
    const int share = AddShare("RPEX", "SBER");
    m.SetSecParam(share, "marketprice", 0);
    SEC_INFO row;
    ASSERT_TRUE(row.Load(share, false));
    double base = 0;
    std::string error;
    EXPECT_FALSE(GetRepoBaseValue(storage, 4, 0, "T0", row, share, base, nullptr, &error));
    EXPECT_EQ(error, "Can't detemine price for order by 'SBER' in class 'RPEX'. Position rollover by this instrument "
                     "will not execute");
}

TEST_F(PositionRolloverTest, ExchangeCcpBaseValueComesFromTheRepoInfoClass) {
    HostMarket& m = sim.Market();
    m.AddRepoClass("RPEX", kFirm, {5}, true);
    const int share = AddShare("RPEX", "SBER");
    const int bond = AddBond("RPEX", "USBOND", "USD");
    SEC_INFO shareRow, bondRow;
    ASSERT_TRUE(shareRow.Load(share, false));
    ASSERT_TRUE(bondRow.Load(bond, false));
    double base = 7;
    std::string error;
    // Without the class "EQRP_INFO" there is no base value, said so.
    EXPECT_FALSE(GetRepoBaseValue(storage, 5, 0, "T0", shareRow, share, base, nullptr, &error));
    EXPECT_EQ(error, "Can't find class with code \"EQRP_INFO\".");

    m.AddClass("EQRP_INFO", "Repo info", kFirm);
    const int infoSber = m.AddSecurity("EQRP_INFO", "SBER").row.ownIndex;
    const int infoBond = m.AddSecurity("EQRP_INFO", "USBOND").row.ownIndex;
    const int infoUsd = m.AddSecurity("EQRP_INFO", "USD").row.ownIndex;
    m.SetSecParam(infoSber, "RCRUB", 252);
    m.SetSecParam(infoSber, "REPODISCOUNT", 15);
    m.SetSecParam(infoBond, "RCRUB", 90000);
    double discount = 0;
    ASSERT_TRUE(GetRepoBaseValue(storage, 5, 0, "T0", shareRow, share, base, &discount, &error)) << error;
    EXPECT_DOUBLE_EQ(base, 252);
    EXPECT_DOUBLE_EQ(discount, 0.15);
    // A bond in dollars: roubles divided by the dollar's settlement price.
    m.SetSecParam(infoUsd, "RC", 90);
    ASSERT_TRUE(GetRepoBaseValue(storage, 5, 0, "T0", bondRow, bond, base, nullptr, &error)) << error;
    EXPECT_DOUBLE_EQ(base, 1000);
    // A settlement price of 0 would divide by zero: no base value, the instrument is left out.
    m.SetSecParam(infoUsd, "RC", 0);
    EXPECT_FALSE(GetRepoBaseValue(storage, 5, 0, "T0", bondRow, bond, base, nullptr, &error));
    EXPECT_NE(error.find("USBOND"), std::string::npos);
}

TEST_F(PositionRolloverTest, ClassesOfferTheirKindsOnlyWithTheRolloverBit) {
    EXPECT_EQ(GetClassOrderKindsByCode("RPEQ"), (std::set<int>{1, 3, 4, 5}));
    EXPECT_EQ(GetClassOrderKindsByCode("RPCC"), (std::set<int>{2}));  // RPS with CCP is not plain RPS
    EXPECT_TRUE(GetClassOrderKindsByCode("TQBR").empty());
    sim.Market().classes[sim.Market().ClassIndex("RPEQ")].row.flags2 = 0;
    EXPECT_TRUE(GetClassOrderKindsByCode("RPEQ").empty());
    EXPECT_TRUE(GetClassOrderKindsByCode("NOSUCH").empty());
}

// A rollover class is taken only when the position's trade account trades it; a position without an
// account is not limited.
TEST_F(PositionRolloverTest, TheTradeAccountsClassesLimitTheRolloverClass) {
    HostMarket& m = sim.Market();
    m.AddTradeAccount(kFirm, "ACC1", "|TQBR|RPEQ|");
    m.AddTradeAccount(kFirm, "ACC2", "|TQBR|");
    struct Case {
        const char* account;
        const char* classCode;
    } cases[] = {{"ACC1", "RPEQ"}, {"ACC2", ""}, {"", "RPCC"}};
    for (const Case& c : cases) {
        DEPO_ROW row;
        strcpy(row.firmCode, kFirm);
        strcpy(row.clientCode, "C1");
        strcpy(row.tradeAccount, c.account);
        strcpy(row.secCode, "SBER");
        int index = -2;
        EXPECT_EQ(FindRolloverClass(kFirm, row, {"RPCC", "RPEQ"}, nullptr, &index), c.classCode) << c.account;
        EXPECT_EQ(index, *c.classCode ? m.SecIndex(c.classCode, "SBER") : -1) << c.account;
    }
}

// ----- second parts -------------------------------------------------------------------------------------

struct SecondPartCase {
    const char* name;
    int tradeDate;
    const char* first;
    const char* second;
    int term;
    double price;
};

class SecondPartPrice : public PositionRolloverTest, public testing::WithParamInterface<SecondPartCase> {};

// The second part is priced over the days between the two parts' settle dates, each year's days over
// that year's length.
TEST_P(SecondPartPrice, FollowsTheDatesOfBothParts) {
    const SecondPartCase& c = GetParam();
    sim.SetTradeDate(c.tradeDate);
    ROLLOVER_PARAMS params = Params(1, 1);
    params.SetSettleCode1(c.first);
    params.SetSettleCode2(c.second);
    params.SetRepoRate(0.1);
    params.SetUseClientRepoRates(false);
    CLIENT_MOVE_ORDERS_LIST list;
    ROLLOVER_PAIR_BLOCK block;
    block.lots = 2;
    block.price = 250;
    block.client = FIRM_CLIENT_TAG(kFirm, "C1", kTag);
    block.donorCode = "D1";
    block.result = &list;
    ASSERT_TRUE(BuildRolloverOrderPairs(params, 1, false, rpSber, sber, block));
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list.front().pairs.size(), 2u);
    const MOVE_ORDER_PAIR& second = list.front().pairs.back();
    EXPECT_EQ(second.flag, 1);
    EXPECT_DOUBLE_EQ(second.amount, 250);
    EXPECT_NEAR(second.first.GetPrice(), c.price, 1e-9);
    EXPECT_EQ(second.first.GetRepoTerm(), c.term);
    EXPECT_EQ(second.first.GetSettleCode(), c.second);
    EXPECT_NEAR(second.followUp.GetPrice(), c.price, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, SecondPartPrice,
    testing::ValuesIn(std::vector<SecondPartPrice::ParamType>{
        SecondPartCase{"T0Monday", 20240311, "T0", "B01", 1, 250.07},
        SecondPartCase{"T0Friday", 20240315, "T0", "B03", 3, 250.20},
        SecondPartCase{"T1Monday", 20240311, "B01", "B02", 1, 250.07},
        SecondPartCase{"T1Friday", 20240315, "B03", "B04", 1, 250.07},
        SecondPartCase{"YearEnd", 20231229, "T0", "B03", 3, 250.21},
        SecondPartCase{"IntoCommonYear", 20241230, "T0", "B03", 3, 250.21},
        SecondPartCase{"TypedCode", 20240311, "T0", "B07", 7, 250.48}}),
    [](const testing::TestParamInfo<SecondPartCase>& info) { return std::string(info.param.name); });

TEST_F(PositionRolloverTest, SettleDateRecordsGoBeforeTheCodesAndABackwardSecondPartMakesNoPair) {
    Deliver(876, SettleDateData({"RPEQ"}, "Y9", 20240318));
    int date = 0;
    EXPECT_TRUE(FindSettleDate(storage, "RPEQ", "Y9", &date));
    EXPECT_EQ(date, 20240318);
    EXPECT_FALSE(FindSettleDate(storage, "RPEQ", "Y8", &date));

    ROLLOVER_PARAMS params = Params(1, 1);
    params.SetSettleCode1("B03");
    params.SetSettleCode2("B01");
    CLIENT_MOVE_ORDERS_LIST list;
    ROLLOVER_PAIR_BLOCK block;
    block.lots = 1;
    block.price = 250;
    block.client = FIRM_CLIENT_TAG(kFirm, "C1", kTag);
    block.result = &list;
    EXPECT_FALSE(BuildRolloverOrderPairs(params, 1, false, rpSber, sber, block));
    EXPECT_TRUE(list.empty());
}

TEST_F(PositionRolloverTest, PairsAreSplitByTheLargestQuantityAndMirroredForTheDonor) {
    ROLLOVER_PARAMS params = Params(3, 1);
    params.SetRepoRate(0.08);
    params.SetUseClientRepoRates(false);
    params.SetPartner("MC0002", "Partner");
    CLIENT_MOVE_ORDERS_LIST list;
    ROLLOVER_PAIR_BLOCK block;
    block.lots = 25;
    block.price = 250;
    block.client = FIRM_CLIENT_TAG(kFirm, "C1", kTag);
    block.clientAccount = "ACC1";
    block.donorCode = "D1";
    block.donorAccount = "DACC";
    block.largestLots = 10;
    block.result = &list;
    ASSERT_TRUE(BuildRolloverOrderPairs(params, 0, true, rpSber, sber, block));
    ASSERT_EQ(list.size(), 3u);
    std::vector<double> quantities;
    for (CLIENT_MOVE_ORDERS& element : list) {
        ASSERT_EQ(element.pairs.size(), 1u);
        CVantrel_MoveOrder& order = element.pairs.front().first;
        CVantrel_MoveOrder& mirror = element.pairs.front().followUp;
        quantities.push_back(ScaledToDouble(order.GetQuantity()));
        EXPECT_TRUE(order.IsSell());
        EXPECT_FALSE(mirror.IsSell());
        EXPECT_EQ(order.GetClientCode(), "C1");
        EXPECT_EQ(order.GetAccount(), "ACC1");
        EXPECT_STREQ(order.GetDonorCode(), "D1");
        EXPECT_EQ(mirror.GetClientCode(), "D1");
        EXPECT_EQ(mirror.GetAccount(), "DACC");
        EXPECT_STREQ(mirror.GetDonorCode(), "C1");
        EXPECT_DOUBLE_EQ(order.GetRepoRate(), 0.08);
        EXPECT_EQ(order.GetReference(), "ROLL1");
        EXPECT_EQ(order.GetPartnerCode(), "MC0002");
    }
    EXPECT_EQ(quantities, (std::vector<double>{10, 10, 5}));
}


// With the FX rollover's kind and a price currency, a template rate also prices both orders of a pair by
// the rate's shift over the swap's legs; without a currency the prices stay.
TEST_F(PositionRolloverTest, FxTemplateRatesPriceBothOrdersByTheRatesShift) {
    HostMarket& m = sim.Market();
    m.AddClass("CETS", "Currency", kFirm);
    SimSecurity& swap = m.AddCurrencySwap("CETS", "USD_TODTOM", "USD", "RUB", 1, 20230301, 20230331);
    swap.row.priceScale = 2;
    swap.row.priceStep = 1;
    const int index = m.SecIndex("CETS", "USD_TODTOM");
    m.SetSecParam(index, "BASEPRICE", 100);
    REPO_TEMPLATE fallback;
    fallback.name = "Any";
    fallback.clients = {"__TEMPLATE__"};
    fallback.rates = {{0, 0.1}};
    REPO_RATE_SETTINGS rates;
    rates.repoTemplates = {{"Any", fallback}};
    rates.useRepoTemplates = true;
    const ROLLOVER_VOLUMES volumes{{FIRM_CLIENT(kFirm, "C1"), 1000}};
    for (const char* currency : {"RUB", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(currency ? currency : "no currency");
        CVantrel_MoveOrder order(3, kOrderKindRepo, 1, 0, 0, index, index);
        order.SetFirmCode(kFirm);
        order.SetClientCode("C1");
        order.SetPrice(5);
        CVantrel_MoveOrder mirror(order);
        mirror.SetClientCode("D1");
        CLIENT_MOVE_ORDERS element(FIRM_CLIENT_TAG(kFirm, "C1", ""));
        element.pairs.emplace_back(order, mirror);
        CLIENT_MOVE_ORDERS_LIST list{element};
        ASSERT_TRUE(ApplyRepoTemplateRates(storage, rates, 3, 0, &volumes, &volumes, currency, list));
        const MOVE_ORDER_PAIR& pair = list.front().pairs.front();
        // 100 x 10 % x 30 / 365 = 0.8219... on the price grid.
        const double price = currency ? 0.82 : 5;
        EXPECT_DOUBLE_EQ(pair.first.GetPrice(), price);
        EXPECT_DOUBLE_EQ(pair.followUp.GetPrice(), price);
        EXPECT_DOUBLE_EQ(pair.first.GetRepoRate(), 0.1);
        EXPECT_DOUBLE_EQ(pair.followUp.GetRepoRate(), 0.1);
    }
}

// ----- whole runs ---------------------------------------------------------------------------------------

class RolloverRunTest : public PositionRolloverTest {
protected:
    void BuildMarket() override {
        PositionRolloverTest::BuildMarket();
        AddRolloverClient("A", 0, {{"SBER", -25}});
        AddRolloverClient("B", -1000, {{"OFZ", 5}});
        AddRolloverClient("D1", 500, {{"SBER", 10}});
        AddRolloverClient("D2", 5000, {{"SBER", 50}});
    }
    void SetUp() override {
        PositionRolloverTest::SetUp();
        Pass();
        std::set<std::string> classes{"RPEQ"};
        settings->SetRolloverClasses(0, classes);
    }
    ROLLOVER_PARAMS RunParams(int rolloverKind = kRolloverPosition) {
        ROLLOVER_PARAMS params = Params(3, 1, rolloverKind);
        params.SetPositionsType(kRollAll);
        params.SetClients({FIRM_CLIENT_TAG(kFirm, "A", kTag), FIRM_CLIENT_TAG(kFirm, "B", kTag)});
        params.SetDonors({FIRM_CLIENT(kFirm, "D1"), FIRM_CLIENT(kFirm, "D2")});
        params.SetAccountMatchesClientCode(true);
        params.SetRepoRate(0.05);
        params.SetUseClientRepoRates(false);
        return params;
    }
    struct PairView {
        std::string client;
        bool sell;
        double lots;
        std::string security;
        std::string donor;
        double price;
    };
    static std::vector<PairView> View(ROLLOVER_RESULT& result) {
        std::vector<PairView> views;
        for (auto& group : result) {
            for (MOVE_ORDER_PAIR& pair : group) {
                views.push_back({pair.first.GetClientCode(), pair.first.IsSell(), ScaledToDouble(pair.first.GetQuantity()),
                                 pair.first.GetSecurityCode(), pair.followUp.GetClientCode(), pair.first.GetPrice()});
            }
        }
        return views;
    }
    // The client's order on the security was already sent; the user answers No in the checking run.
    // After the run that makes the orders, `boxes` boxes were shown in all.
    void ExpectDeclineHolds(const char* client, int secIndex, const std::vector<PairView>& made, size_t boxes) {
        HOST_NEG_DEAL_ORDER_ROW& row = sim.Market().AddNegDealOrder(kFirm, client, client, true);
        row.secIndex = secIndex;
        SetText(row.clientCode, client);
        memcpy(reinterpret_cast<char*>(&row) + 192, "ROLL1", 6);
        const ROLLOVER_PARAMS params = RunParams();
        sim.Script().messageBoxAnswers = {IDNO};
        ROLLOVER_RESULT checked;
        ASSERT_TRUE(RunPositionRollover(nullptr, params, true, checked));
        ASSERT_EQ(sim.MessageBoxes().size(), 1u);
        EXPECT_NE(sim.MessageBoxes()[0].text.find("already sent"), std::string::npos);
        const ROLLOVER_PARAMS pending(params);  // the module's heap copy between the two runs
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, pending, false, result));
        ExpectPairs(result, made);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes);
        for (size_t i = 1; i < boxes; ++i) EXPECT_EQ(sim.MessageBoxes()[i].text.find("already sent"), std::string::npos);
    }
    void ExpectPairs(ROLLOVER_RESULT& result, const std::vector<PairView>& expected) {
        const std::vector<PairView> views = View(result);
        ASSERT_EQ(views.size(), expected.size());
        for (size_t i = 0; i < views.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(views[i].client, expected[i].client);
            EXPECT_EQ(views[i].sell, expected[i].sell);
            EXPECT_DOUBLE_EQ(views[i].lots, expected[i].lots);
            EXPECT_EQ(views[i].security, expected[i].security);
            EXPECT_EQ(views[i].donor, expected[i].donor);
            EXPECT_NEAR(views[i].price, expected[i].price, 1e-9);
        }
    }
};

// The short client borrows 3 lots (25 units up to whole lots of 10): the first donor's one lot, then
// two of the second donor's; the client short of money lends one bond to the second donor, the first
// one holding less money than one bond is worth.
TEST_F(RolloverRunTest, AWholeRunPairByPair) {
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, RunParams(), false, result));
    ExpectPairs(result, {{"A", false, 1, "SBER", "D1", 250.37},
                         {"A", false, 2, "SBER", "D2", 250.37},
                         {"B", true, 1, "OFZ", "D2", 99}});
    // The short client paid for its shares with money it does not have, and its 5 spare shares are less
    // than a lot: the run says so once.
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text, "Not enough assets for complete rollover");
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    EXPECT_EQ(sim.MessageWindow()[0].text, "Not enough assets for complete rollover (Client: A)");
    for (auto& group : result) {
        for (MOVE_ORDER_PAIR& pair : group) {
            EXPECT_EQ(pair.first.GetSettleCode(), "T0");
            EXPECT_DOUBLE_EQ(pair.first.GetRepoRate(), pair.first.GetStage() == 1 ? 0.05 : 0.0);
            EXPECT_EQ(pair.first.GetSecurityIndex(), pair.first.GetSecurityCode() == "SBER" ? rpSber : rpOfz);
        }
    }
}

// The user's No to a position with an order already sent holds for the run that makes the orders, on
// either side; the order-making run asks nothing more about it.
TEST_F(RolloverRunTest, DeclinedPositionStaysOutOfTheOrderMakingRun) {
    ExpectDeclineHolds("A", rpSber, {{"B", true, 1, "OFZ", "D2", 99}}, 1);
}

// The bond the client short of money would lend: its money then stays short, said once more.
TEST_F(RolloverRunTest, DeclinedLongPositionStaysOutOfTheOrderMakingRun) {
    ExpectDeclineHolds("B", rpOfz, {{"A", false, 1, "SBER", "D1", 250.37}, {"A", false, 2, "SBER", "D2", 250.37}}, 2);
}

// The run that makes the orders, on its timer after the checking run the user confirmed, runs on the
// settings of that checking run: what the user saves in between moves no order and drops none. The
// orders are those of the whole run above, each client's order carrying the terminal's fee and the
// additional commission of its side (a sale 1, a purchase 2) as they stood when the user confirmed.
TEST_F(RolloverRunTest, TheOrdersAreMadeOnTheSettingsOfTheConfirmedCheckingRun) {
    const struct {
        const char* saved;
        std::function<void(CVantrel_Settings&)> save;
    } cases[] = {
        {"nothing", [](CVantrel_Settings&) {}},
        {"rollover classes without RPEQ", [](CVantrel_Settings& s) { s.SetRolloverClasses(0, {"RPCC"}); }},
        {"max. trade volume 5", [](CVantrel_Settings& s) { s.SetMaxValue4MoveLongPos(5); }},
        {"other additional commissions",
         [](CVantrel_Settings& s) {
             s.SetAdditionalLongCommission(7);
             s.SetAdditionalShortCommission(8);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("saved between the runs: ") + c.saved);
        Begin("SuspendedMakeOrdersDelayMs=5000\r\nAdditionalLongCommission=1\r\nAdditionalShortCommission=2\r\n");
        Pass();
        settings->SetRolloverClasses(0, {"RPEQ"});
        sim.Market().commissionRate = 0.001;
        ASSERT_TRUE(module->StartRolloverTimer(nullptr, RunParams()));
        c.save(*settings);
        ASSERT_EQ(module->GetRolloverTimers().size(), 1u);
        OnPositionRolloverTimer(nullptr, WM_TIMER, *module->GetRolloverTimers().begin(), 0);
        std::vector<PairView> made;
        for (auto& [number, order] : storage->GetMoveOrders()) {
            if (order.HasNoNextOrder()) continue;
            made.push_back({order.GetClientCode(), order.IsSell(), ScaledToDouble(order.GetQuantity()),
                            order.GetSecurityCode(), order.GetDonorCode(), order.GetPrice()});
            const double fee = order.GetPrice() * order.GetQuantity().second * 0.001;
            EXPECT_NEAR(order.GetCommission(), fee + (order.IsSell() ? 1 : 2), 1e-9) << order.GetClientCode();
        }
        const std::vector<PairView> expected = {{"A", false, 1, "SBER", "D1", 250.37},
                                                {"A", false, 2, "SBER", "D2", 250.37},
                                                {"B", true, 1, "OFZ", "D2", 99}};
        EXPECT_EQ(made.size(), expected.size());
        for (size_t i = 0; i < made.size() && i < expected.size(); ++i) {
            EXPECT_EQ(made[i].client, expected[i].client) << i;
            EXPECT_EQ(made[i].sell, expected[i].sell) << i;
            EXPECT_DOUBLE_EQ(made[i].lots, expected[i].lots) << i;
            EXPECT_EQ(made[i].security, expected[i].security) << i;
            EXPECT_EQ(made[i].donor, expected[i].donor) << i;
        }
        for (const HostMessageLine& line : sim.MessageWindow()) {
            EXPECT_EQ(line.text.find("not found in position rollover classes"), std::string::npos) << line.text;
        }
    }
}

TEST_F(RolloverRunTest, CancelEndsTheRun) {
    HOST_NEG_DEAL_ORDER_ROW& row = sim.Market().AddNegDealOrder(kFirm, "A", "A", true);
    row.secIndex = rpSber;
    SetText(row.clientCode, "A");
    memcpy(reinterpret_cast<char*>(&row) + 192, "ROLL1", 6);
    sim.Script().messageBoxAnswers = {IDCANCEL};
    ROLLOVER_RESULT result;
    EXPECT_FALSE(RunPositionRollover(nullptr, RunParams(), true, result));
    EXPECT_TRUE(result.empty());
}

// A leading order sent and not yet answered counts as an order of the client; it is never among the
// numbers a caller deletes.
TEST_F(RolloverRunTest, OrdersSentWithoutAnAnswerCountAsExisting) {
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, RunParams(), false, result));
    CreateRolloverOrders(*module->GetRolloverPorts(), kRolloverPosition, result, DONORS_ORDERS_FILE{});
    const ROLLOVER_CLIENT_ORDERS none;
    std::set<int> numbers;
    EXPECT_TRUE(HasOrderForSecurity(storage, none, rpSber, "A", "ROLL1", nullptr, &numbers));
    EXPECT_EQ(numbers.size(), 2u);
    for (auto& entry : storage->GetMoveOrders()) {
        if (entry.second.GetState() == kMoveOrderPrepared) entry.second.SetState(kMoveOrderSent);
    }
    numbers.clear();
    EXPECT_TRUE(HasOrderForSecurity(storage, none, rpSber, "A", "ROLL1", nullptr, &numbers));
    EXPECT_TRUE(numbers.empty());
    EXPECT_FALSE(HasOrderForSecurity(storage, none, rpSber, "A", "OTHER", nullptr, &numbers));
    EXPECT_FALSE(HasOrderForSecurity(storage, none, rpSber, "B", "ROLL1", nullptr, &numbers));
}

TEST_F(RolloverRunTest, InstrumentWithoutALotSizeIsLeftOutAndReported) {
    sim.Market().securities[rpSber].row.lotSize = 0;
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, RunParams(), false, result));
    ExpectPairs(result, {{"B", true, 1, "OFZ", "D2", 99}});
    bool reported = false;
    for (const HostMessageLine& line : sim.MessageWindow()) reported |= line.text.find("'SBER'") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(RolloverRunTest, ShortDonorsAreAskedAboutOnceAndNoStopsTheShortSide) {
    sim.Market().depoPositions[3].row.values[2] = 0;  // D2 holds no shares
    Pass();
    sim.Script().messageBoxAnswers = {IDNO};
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, RunParams(), false, result));
    ExpectPairs(result, {{"A", false, 1, "SBER", "D1", 250.37}, {"B", true, 1, "OFZ", "D2", 99}});
    ASSERT_EQ(sim.MessageBoxes().size(), 2u);
    EXPECT_NE(sim.MessageBoxes()[0].text.find("Not enough donor's assets"), std::string::npos);
    EXPECT_EQ(sim.MessageBoxes()[1].text, "Not enough assets for complete rollover");
}

// On the long side a donor lends only the money it has left after what it lent before: the client short
// of 2,500 lends three bonds (1,002.50 each) and the first donor's 2,100 takes two of them, the second
// donor the third. A single donor whose money the settings check takes its two, and the run says that
// the donors fall short.
TEST_F(RolloverRunTest, ADonorLendsOnTheLongSideOnlyTheMoneyItHasLeft) {
    auto setMoney = [&](const char* client, double amount) {
        for (SimMoneyPosition& money : sim.Market().moneyPositions) {
            if (std::string(money.row.clientCode) == client) money.row.values[2] = amount * 100;
        }
    };
    setMoney("B", -2500);
    setMoney("D1", 2100);
    Pass();
    const struct {
        const char* name;
        std::list<FIRM_CLIENT> donors;
        bool checkSingleDonor;  // "CheckAsset4SingleDonor"
        std::vector<PairView> pairs;
        bool donorsShort;
    } cases[] = {
        {"two donors", {FIRM_CLIENT(kFirm, "D1"), FIRM_CLIENT(kFirm, "D2")}, false,
         {{"B", true, 2, "OFZ", "D1", 99}, {"B", true, 1, "OFZ", "D2", 99}}, false},
        {"one donor, its money checked", {FIRM_CLIENT(kFirm, "D1")}, true, {{"B", true, 2, "OFZ", "D1", 99}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->SetCheckAsset4SingleDonor(c.checkSingleDonor);
        ROLLOVER_PARAMS params = RunParams();
        params.SetClients({FIRM_CLIENT_TAG(kFirm, "B", kTag)});
        params.SetDonors(c.donors);
        const size_t shown = sim.MessageBoxes().size();
        sim.Script().messageBoxAnswers = {IDYES, IDOK};
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, params, false, result));
        ExpectPairs(result, c.pairs);
        bool donorsShort = false;
        for (size_t i = shown; i < sim.MessageBoxes().size(); ++i) {
            donorsShort |= sim.MessageBoxes()[i].text.find("Not enough donor's assets") != std::string::npos;
        }
        EXPECT_EQ(donorsShort, c.donorsShort);
    }
}

// Clients and donors of two firms: every order of a pair is its own client's firm's, the donor's as
// much as the client's, whether the donor is the run's only one or found by the search, on either side.
class RolloverFirmsTest : public RolloverRunTest {
protected:
    void BuildMarket() override {
        RolloverRunTest::BuildMarket();
        sim.Market().AddFirm(kOtherFirm);
        AddRolloverClient("A2", 0, {{"SBER", -25}}, "TQBR", kOtherFirm);
        AddRolloverClient("D3", 5000, {{"SBER", 100}}, "TQBR", kOtherFirm);
    }
    static constexpr const char* kOtherFirm = "MC0002";
};

TEST_F(RolloverFirmsTest, TheDonorsOrderIsItsOwnFirms) {
    const FIRM_CLIENT_TAG a(kFirm, "A", kTag), b(kFirm, "B", kTag), a2(kOtherFirm, "A2", kTag);
    const FIRM_CLIENT d1(kFirm, "D1"), d2(kFirm, "D2"), d3(kOtherFirm, "D3");
    struct Case {
        const char* name;
        std::set<FIRM_CLIENT_TAG> clients;
        std::list<FIRM_CLIENT> donors;
        std::vector<std::string> pairs;  // "client firm > donor firm", the donor's order's firm after the '>'
    } cases[] = {
        {"the firm's own donors", {a, b}, {d1, d2},
         {"A MC0001 > D1 MC0001", "A MC0001 > D2 MC0001", "B MC0001 > D2 MC0001"}},
        {"the other firm's only donor, its holdings not looked at", {a, b}, {d3},
         {"A MC0001 > D3 MC0002", "B MC0001 > D3 MC0002"}},
        {"the other firm's donor found after the firm's", {a, b}, {d1, d3},
         {"A MC0001 > D1 MC0001", "A MC0001 > D3 MC0002", "B MC0001 > D3 MC0002"}},
        {"no donor: the client's firm", {a, b}, {}, {"A MC0001 >  MC0001", "B MC0001 >  MC0001"}},
        {"the other firm's client against the firm's donors", {a2}, {d1, d2},
         {"A2 MC0002 > D1 MC0001", "A2 MC0002 > D2 MC0001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ROLLOVER_PARAMS params = RunParams();
        params.SetClients(c.clients);
        params.SetDonors(c.donors);
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, params, false, result));
        std::vector<std::string> pairs;
        for (auto& group : result) {
            for (MOVE_ORDER_PAIR& pair : group) {
                pairs.push_back(pair.first.GetClientCode() + " " + pair.first.GetFirmCode() + " > " +
                                pair.followUp.GetClientCode() + " " + pair.followUp.GetFirmCode());
            }
        }
        EXPECT_EQ(pairs, c.pairs);
    }
}

// ----- a run with no window ----------------------------------------------------------------------------

// The run asks through the ports its parameters carry; here the test's own answer them, so the run shows
// no box. Without an answer for a question the run takes the user's refusal.
struct WindowlessRunCase {
    const char* name;
    bool orderSentForA;  // client A's order on the REPO shares was already sent
    bool noSharesAtD2;   // the second donor holds no shares
    bool withCallback;   // false: ports that ask nothing
    std::map<RolloverQuestion, int> answers;
    bool checkPass;
    bool ran;
    std::vector<RolloverQuestion> asked;
    std::vector<std::string> pairs;  // "client/security/donor" in order
};

class WindowlessPositionRollover : public RolloverRunTest, public testing::WithParamInterface<WindowlessRunCase> {
protected:
    void SetUp() override {
        RolloverRunTest::SetUp();
        auto answering = std::make_shared<ROLLOVER_PORTS>();
        answering->storage = storage;
        if (GetParam().withCallback) {
            answering->askPosition = [this](const ROLLOVER_QUESTION& question) {
                asked.push_back(question.question);
                auto answer = GetParam().answers.find(question.question);
                return answer == GetParam().answers.end() ? IDOK : answer->second;
            };
        }
        ports = answering;
    }
    ROLLOVER_PARAMS AnsweredParams() {
        ROLLOVER_PARAMS params = RunParams();
        params.SetPorts(ports);
        return params;
    }
    std::shared_ptr<const ROLLOVER_PORTS> ports;
    std::vector<RolloverQuestion> asked;
};

TEST_P(WindowlessPositionRollover, AnswersComeFromTheTable) {
    const WindowlessRunCase& c = GetParam();
    if (c.orderSentForA) {
        HOST_NEG_DEAL_ORDER_ROW& row = sim.Market().AddNegDealOrder(kFirm, "A", "A", true);
        row.secIndex = rpSber;
        SetText(row.clientCode, "A");
        memcpy(reinterpret_cast<char*>(&row) + 192, "ROLL1", 6);
    }
    if (c.noSharesAtD2) {
        sim.Market().depoPositions[3].row.values[2] = 0;
        Pass();
    }
    ROLLOVER_RESULT result;
    EXPECT_EQ(c.ran, RunPositionRollover(nullptr, AnsweredParams(), c.checkPass, result));
    std::vector<std::string> pairs;
    for (const PairView& view : View(result)) pairs.push_back(view.client + "/" + view.security + "/" + view.donor);
    EXPECT_EQ(c.pairs, pairs);
    EXPECT_EQ(c.asked, asked);
    EXPECT_TRUE(sim.MessageBoxes().empty());
}

using Q = RolloverQuestion;
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowlessPositionRollover,
    testing::ValuesIn(std::vector<WindowlessPositionRollover::ParamType>{
        WindowlessRunCase{"WholeRunToldOfTheShortfall", false, false, true, {}, false, true, {Q::kNotEnoughAssets},
                          {"A/SBER/D1", "A/SBER/D2", "B/OFZ/D2"}},
        WindowlessRunCase{"WholeRunWithoutPrompts", false, false, false, {}, false, true, {},
                          {"A/SBER/D1", "A/SBER/D2", "B/OFZ/D2"}},
        WindowlessRunCase{"OrderSentCancelStops", true, false, true, {{Q::kOrderAlreadySent, IDCANCEL}}, true, false,
                          {Q::kOrderAlreadySent}, {}},
        WindowlessRunCase{"OrderSentUnansweredStops", true, false, false, {}, true, false, {}, {}},
        WindowlessRunCase{"OrderSentNoDeclinesThePosition", true, false, true, {{Q::kOrderAlreadySent, IDNO}}, true,
                          true, {Q::kOrderAlreadySent}, {"B/OFZ/D2"}},
        // Both sides of the run ask about the order.
        WindowlessRunCase{"OrderSentYesRollsItAllTheSame", true, false, true, {{Q::kOrderAlreadySent, IDYES}}, true,
                          true, {Q::kOrderAlreadySent, Q::kOrderAlreadySent}, {"A/SBER/D1", "A/SBER/D2", "B/OFZ/D2"}},
        WindowlessRunCase{"ShortDonorsNoStopsTheShortSide", false, true, true, {{Q::kDonorsAssetsShort, IDNO}}, false,
                          true, {Q::kDonorsAssetsShort, Q::kNotEnoughAssets}, {"A/SBER/D1", "B/OFZ/D2"}},
        WindowlessRunCase{"ShortDonorsUnansweredStopTheShortSide", false, true, false, {}, false, true, {},
                          {"A/SBER/D1", "B/OFZ/D2"}}}),
    [](const testing::TestParamInfo<WindowlessRunCase>& info) { return std::string(info.param.name); });

// An order the client already sent for the instrument: the position rollover asks about it in its
// checking run only, a run of the margin rollover (its money debtors' stage, which has no checking run)
// in the run that makes the orders too.
TEST_F(RolloverRunTest, AnOrderAlreadySentIsAskedAboutInTheRunsOfItsKind) {
    const struct {
        int kind;
        bool checkPass;
        bool asks;
    } cases[] = {
        {kRolloverPosition, true, true},
        {kRolloverPosition, false, false},
        {kRolloverMarginPhase1, true, true},
        {kRolloverMarginPhase1, false, true},
    };
    HOST_NEG_DEAL_ORDER_ROW& row = sim.Market().AddNegDealOrder(kFirm, "A", "A", true);
    row.secIndex = rpSber;
    SetText(row.clientCode, "A");
    memcpy(reinterpret_cast<char*>(&row) + 192, "ROLL1", 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.checkPass ? ", checking run" : ", making run"));
        std::vector<RolloverQuestion> asked;
        auto answering = std::make_shared<ROLLOVER_PORTS>();
        answering->storage = storage;
        answering->askPosition = [&asked](const ROLLOVER_QUESTION& question) {
            asked.push_back(question.question);
            return IDYES;
        };
        ROLLOVER_PARAMS params = RunParams(c.kind);
        params.SetPorts(answering);
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, params, c.checkPass, result));
        const size_t orderQuestions = std::count(asked.begin(), asked.end(), RolloverQuestion::kOrderAlreadySent);
        EXPECT_EQ(c.asks, orderQuestions > 0) << orderQuestions << " questions about the order";
    }
}

// A client short of money lends its one lot of shares in a REPO class with the central counterparty, at
// the exchange's discount less what the run may lower it by to cover the money: the position rollover
// searches down to the settings' lowest discount ("MinRolloverDiscount0") and finds the one that just
// covers, a run of the margin rollover only down to its own start discount, here none.
TEST_F(PositionRolloverTest, TheLowestDiscountOfTheSearchIsTheKinds) {
    const struct {
        int kind;
        double discount;
    } cases[] = {{kRolloverPosition, 0.0873}, {kRolloverMarginPhase1, 0.15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        Begin("MinRolloverDiscount0=0.05\r\n");
        HostMarket& m = sim.Market();
        m.AddRepoClass("RPEX", kFirm, {5}, true);
        AddShare("RPEX", "SBER");
        m.AddClass("EQRP_INFO", "Repo info", kFirm);
        const int info = m.AddSecurity("EQRP_INFO", "SBER").row.ownIndex;
        m.SetSecParam(info, "RCRUB", 252);
        m.SetSecParam(info, "REPODISCOUNT", 15);
        // 10 shares at 252 less 15 % are 2,142, short of the 2,300 owed; less 8.73 % they are 2,300.
        AddRolloverClient("L", -2300, {{"SBER", 10}});
        AddRolloverClient("D", 100000, {});
        Pass();
        settings->SetRolloverClasses(kRolloverPosition, {"RPEX"});
        ROLLOVER_PARAMS params = Params(kOrderKindRepoCcp, kPriceViaDiscount, c.kind);
        params.SetPositionsType(kRollLong);
        params.SetClients({FIRM_CLIENT_TAG(kFirm, "L", kTag)});
        params.SetDonors({FIRM_CLIENT(kFirm, "D")});
        params.SetAccountMatchesClientCode(true);
        params.SetAutoDiscountForLong(true);
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, params, true, result));
        std::vector<double> discounts;
        for (auto& group : result) {
            for (MOVE_ORDER_PAIR& pair : group) discounts.push_back(pair.first.GetDiscount());
        }
        ASSERT_EQ(discounts.size(), 1u);
        EXPECT_NEAR(discounts[0], c.discount, 1e-9);
    }
}

// A run goes on with the settings it started with: while the short side asks about the order already
// sent, the rollover classes are emptied, and the long side still rolls in the class the run started with.
// The next run takes the settings as they are then.
TEST_F(RolloverRunTest, ARunKeepsTheSettingsItStartedWith) {
    HOST_NEG_DEAL_ORDER_ROW& row = sim.Market().AddNegDealOrder(kFirm, "A", "A", true);
    row.secIndex = rpSber;
    SetText(row.clientCode, "A");
    memcpy(reinterpret_cast<char*>(&row) + 192, "ROLL1", 6);
    auto emptying = std::make_shared<ROLLOVER_PORTS>();
    emptying->storage = storage;
    emptying->askPosition = [this](const ROLLOVER_QUESTION&) {
        settings->SetRolloverClasses(0, {});
        return IDYES;
    };
    ROLLOVER_PARAMS params = RunParams();
    params.SetPorts(emptying);
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, params, true, result));
    ExpectPairs(result, {{"A", false, 1, "SBER", "D1", 250.37},
                         {"A", false, 2, "SBER", "D2", 250.37},
                         {"B", true, 1, "OFZ", "D2", 99}});
    result.clear();
    RunPositionRollover(nullptr, RunParams(), false, result);
    EXPECT_TRUE(result.empty());
}

// When the terminal cannot compute a fee the orders carry none but the settings' additional
// commission, and the run builds the same pairs.
TEST_F(RolloverRunTest, AFailedFeeLeavesOnlyTheAdditionalCommission) {
    sim.Market().commissionRate = 0.001;
    settings->SetAdditionalLongCommission(1);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fee fails" : "fee computed");
        sim.Script().commissionFails = fails;
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, RunParams(), false, result));
        ExpectPairs(result, {{"A", false, 1, "SBER", "D1", 250.37},
                             {"A", false, 2, "SBER", "D2", 250.37},
                             {"B", true, 1, "OFZ", "D2", 99}});
        for (auto& group : result) {
            for (MOVE_ORDER_PAIR& pair : group) {
                const double fee = fails ? 0 : pair.first.GetPrice() * pair.first.GetQuantity().second * 0.001;
                EXPECT_NEAR(pair.first.GetCommission(), fee + (pair.first.IsSell() ? 1 : 0), 1e-9);
                EXPECT_NEAR(pair.followUp.GetCommission(), fee, 1e-9);
            }
        }
    }
}

TEST_F(RolloverRunTest, ClientsLeftOutBySettingsAndTheTerminalsParentCode) {
    sim.Market().FindClient(kFirm, "A")->secondCode = "PARENT";
    ROLLOVER_PARAMS params = RunParams();
    params.SetClients({FIRM_CLIENT_TAG(kFirm, "A", kTag)});
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, params, false, result));  // sub-clients enabled: rolled
    EXPECT_EQ(View(result).size(), 2u);
    settings->SetEnableSubClients(false);
    params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(0));
    result.clear();
    EXPECT_FALSE(RunPositionRollover(nullptr, params, false, result));
    ASSERT_FALSE(sim.MessageBoxes().empty());
    EXPECT_EQ(sim.MessageBoxes().back().text, "All selected client disabled by settings of position rollover");
    EXPECT_EQ(sim.MessageBoxes().back().caption, "Error");
}

TEST_F(RolloverRunTest, NoPositionsToRollIsSaid) {
    ROLLOVER_PARAMS params = RunParams();
    params.SetPositionsType(kRollLong);
    params.SetClients({FIRM_CLIENT_TAG(kFirm, "A", kTag)});
    ROLLOVER_RESULT result;
    EXPECT_FALSE(RunPositionRollover(nullptr, params, false, result));
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text, "No positions on \"T0\" for rollover");
}

// A price that is not one (not above 0, infinite, not a number, or beyond what the host holds) refuses the
// instrument on both sides with the message a price of 0 gives: no pair of SBER is made, the bond's pair is.
struct NoPriceCase {
    const char* name;
    double last;
};
class RolloverPricesThatAreNone : public RolloverRunTest, public testing::WithParamInterface<NoPriceCase> {};

TEST_P(RolloverPricesThatAreNone, RefuseTheInstrumentOnBothSides) {
    AddRolloverClient("C", -1000, {{"SBER", 30}});
    const int main = sim.Market().SecIndex("TQBR", "SBER");
    sim.Market().SetSecParam(main, "LAST", GetParam().last);
    sim.Market().SetSecParam(main, "PREVPRICE", 0);
    Pass();
    ROLLOVER_PARAMS params = RunParams();
    params.SetClients({FIRM_CLIENT_TAG(kFirm, "A", kTag), FIRM_CLIENT_TAG(kFirm, "B", kTag),
                       FIRM_CLIENT_TAG(kFirm, "C", kTag)});
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, params, false, result));
    ExpectPairs(result, {{"B", true, 1, "OFZ", "D2", 99}});
    int said = 0;
    for (const HostMessageLine& line : sim.MessageWindow()) {
        said += line.text == "Can't detemine price for order by 'SBER' in class 'RPEQ'. Position rollover by this "
                             "instrument will not execute";
    }
    EXPECT_GE(said, 2);  // the short client's and the long one's
}

INSTANTIATE_TEST_SUITE_P(Cases, RolloverPricesThatAreNone,
                         testing::ValuesIn(std::vector<RolloverPricesThatAreNone::ParamType>{
                             NoPriceCase{"Zero", 0}, NoPriceCase{"BelowZero", -10},
                             NoPriceCase{"Infinite", HUGE_VAL}, NoPriceCase{"NotANumber", NAN},
                             NoPriceCase{"BeyondTheHost", 1e300}}),
                         [](const testing::TestParamInfo<NoPriceCase>& info) { return std::string(info.param.name); });

// The client short of money lends whole lots: 1000 needs 4 shares at 250.37, rounded up to the lot of 10.
TEST_F(RolloverRunTest, TheCoveringQuantityIsRoundedUpToTheLot) {
    AddRolloverClient("C", -1000, {{"SBER", 30}});
    Pass();
    ROLLOVER_PARAMS params = RunParams();
    params.SetClients({FIRM_CLIENT_TAG(kFirm, "C", kTag)});
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, params, false, result));
    ExpectPairs(result, {{"C", true, 1, "SBER", "D2", 250.37}});
}

// The internal clients' pool covers a short before any donor lends: a short the pool covers in full
// borrows nothing and leaves the rest of the pool to the next client; what the pool leaves is borrowed in
// whole lots. The pool is the internal clients' shares of the security, each client's at its quote.
TEST_F(RolloverRunTest, TheInternalClientsPoolCoversShortsBeforeTheDonors) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> pool;  // each internal client's shares and quote
        double nextShort;                             // a second short client's shares (0: none)
        std::vector<std::pair<std::string, double>> borrowed;  // client and lots, from D1 then D2
    } cases[] = {
        {"pool above the short", {{30, 1}}, 7, {}},
        {"pool above the short, the next client short of more", {{30, 1}}, 8, {{"T", 1}}},
        {"pool equal to the short", {{23, 1}}, 0, {}},
        {"pool one share less", {{22, 1}}, 0, {{"S", 1}}},
        {"pool of two internal clients", {{20, 1}, {10, 1}}, 7, {}},
        {"pool of two clients at their quotes", {{20, 0.5}, {24, 0.5}}, 0, {{"S", 1}}},
        {"pool below the short", {{15, 1}}, 0, {{"S", 1}}},
        // What a fractional pool leaves is raised to whole shares before whole lots: 23 - 12.9 leaves 10.1
        // shares, which one lot of 10 does not cover; D1 lends its one lot, D2 the second.
        {"pool of 12.9 leaving 10.1 shares", {{43, 0.3}}, 0, {{"S", 1}, {"S", 1}}},
        {"pool of 22.5 leaving half a share", {{45, 0.5}}, 0, {{"S", 1}}},
        {"pool of 13.2 leaving 9.8 shares", {{44, 0.3}}, 0, {{"S", 1}}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(++number);
        std::map<std::string, double> quotes;
        std::set<FIRM_CLIENT_TAG> internal;
        for (size_t i = 0; i < c.pool.size(); ++i) {
            const std::string code = "I" + n + "_" + std::to_string(i);
            AddRolloverClient(code.c_str(), 0, {{"SBER", c.pool[i].first}});
            quotes[code] = c.pool[i].second;
            internal.insert(FIRM_CLIENT_TAG(kFirm, code.c_str(), kTag));
        }
        const std::string first = "S" + n, next = "T" + n;
        AddRolloverClient(first.c_str(), 0, {{"SBER", -23}});
        std::vector<FIRM_CLIENT_TAG> clients{FIRM_CLIENT_TAG(kFirm, first.c_str(), kTag)};
        if (c.nextShort > 0) {
            AddRolloverClient(next.c_str(), 0, {{"SBER", -c.nextShort}});
            clients.push_back(FIRM_CLIENT_TAG(kFirm, next.c_str(), kTag));
        }
        Pass();
        settings->SetIntClientsQuotes(quotes);
        ROLLOVER_PARAMS params = RunParams();
        params.SetPositionsType(kRollShort);
        params.SetClients(std::set<FIRM_CLIENT_TAG>(clients.begin(), clients.end()));
        params.SetInternalClosingClients(internal);
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, params, false, result));
        std::vector<PairView> expected;
        for (const auto& [client, lots] : c.borrowed) {
            expected.push_back({client + n, false, lots, "SBER", expected.empty() ? "D1" : "D2", 250.37});
        }
        ExpectPairs(result, expected);
    }
}

// A share written into the settings file by hand that the "Internal closing" page would refuse (its field
// takes above 0 up to 100 %) is refused at load, said, and pools nothing: I holds 20 SBER at a share of
// 1.5, S is short 30, and S borrows all 3 lots it lacks instead of none (a pool of 30 from 20 shares held).
TEST_F(RolloverRunTest, AShareTheFileHoldsOutsideWhatThePageTakesPoolsNothing) {
    AddRolloverClient("I", 0, {{"SBER", 20}});
    AddRolloverClient("S", 0, {{"SBER", -30}});
    Pass();
    {
        std::ofstream file(iniPath, std::ios::binary | std::ios::app);
        file << "\r\n[Vantrel2_IntClientsQuotes]\r\nI=1.5000\r\n";
    }
    const size_t said = sim.MessageWindow().size();
    settings->Load(iniPath.c_str(), false);
    settings->SetRolloverClasses(0, {"RPEQ"});
    std::vector<std::string> notices;
    for (size_t i = said; i < sim.MessageWindow().size(); ++i) notices.push_back(sim.MessageWindow()[i].text);
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                            [](const std::string& text) {
                                return text.find("section [Vantrel2_IntClientsQuotes], key I: the value \"1.5000\" lies "
                                                 "outside its range, from 0.0001 to 1; 0 is used instead.") !=
                                       std::string::npos;
                            }),
              1);
    EXPECT_EQ(CVantrel_Settings::GetIntClientsQuotes(), (std::map<std::string, double>{{"I", 0}}));
    ROLLOVER_PARAMS params = RunParams();
    params.SetPositionsType(kRollShort);
    params.SetClients({FIRM_CLIENT_TAG(kFirm, "S", kTag)});
    params.SetInternalClosingClients({FIRM_CLIENT_TAG(kFirm, "I", kTag)});
    ROLLOVER_RESULT result;
    ASSERT_TRUE(RunPositionRollover(nullptr, params, false, result));
    double borrowed = 0;
    for (const PairView& pair : View(result)) borrowed += pair.client == "S" ? pair.lots : 0;
    EXPECT_EQ(borrowed, 3);
}

// A pair whose second part would settle before its first is never made, on the long side as on the short
// one; the long side says so once for the instrument and goes on with the next.
TEST_F(RolloverRunTest, ABackwardSecondPartOnTheLongSideIsSaidOnce) {
    ROLLOVER_PARAMS params = Params(1, 1);
    params.SetSettleCode1("B03");
    params.SetSettleCode2("B02");
    params.SetPositionsType(kRollLong);
    params.SetClients({FIRM_CLIENT_TAG(kFirm, "B", kTag)});
    params.SetDonors({FIRM_CLIENT(kFirm, "D1"), FIRM_CLIENT(kFirm, "D2")});
    params.SetAccountMatchesClientCode(true);
    params.SetUseClientRepoRates(false);
    ROLLOVER_RESULT result;
    RunPositionRollover(nullptr, params, false, result);
    EXPECT_TRUE(View(result).empty());
    int said = 0;
    for (const HostMessageLine& line : sim.MessageWindow()) {
        said += line.text == "Can't detemine price for order by 'OFZ' in class 'RPEQ'. Position rollover by this "
                             "instrument will not execute";
    }
    EXPECT_EQ(said, 1);
}

// ----- the sample book ---------------------------------------------------------------------------------

// The main job's book and settings: the client short of GAZP borrows it from the settings' donor in the
// REPO class the settings roll over in, on the donor's rollover account, with the remembered reference
// and partner.
class SampleBookRolloverTest : public ModuleTest {
protected:
    static std::string Sample(const char* name) { return std::string("Z:") + VANTREL_SAMPLES_DIR + "/" + name; }
    void SetUp() override {
        // The fixture writes its own [Vantrel2] header: the sample's settings follow it.
        std::ifstream file(std::string(VANTREL_SAMPLES_DIR) + "/vantrel.ini", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string content = text.str();
        const size_t section = content.find("[Vantrel2]");
        ASSERT_NE(section, std::string::npos);
        Begin(content.substr(content.find('\n', section) + 1));
        Pass();
    }
    void BuildMarket() override {
        const std::string book = Sample("book.ini");
        sim.Market().firms.clear();
        sim.SetTradeDate(sample_book::ReadBookInt(book, "Terminal", "TradeDate", 0));
        sample_book::LoadMarket(book, sim.Market());
        sample_book::SetPrices(sim.Market(), sample_book::ReadBook(book, "Market", "Prices", ""));
    }
};

TEST_F(SampleBookRolloverTest, TheShortClientBorrowsFromTheDonor) {
    ROLLOVER_PARAMS params(0);
    params.SetPorts(module->GetRolloverPorts());
    params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(0));
    ASSERT_TRUE(LoadRolloverDonors(nullptr, params));
    ASSERT_EQ(params.GetDonors().size(), 1u);
    EXPECT_STREQ(params.GetDonors().front().GetClientCode(), "D0001");
    params.SetClassesMode(kOrderKindRepo);
    params.SetPriceMode(kPriceLastTrade);
    params.SetPositionsType(kRollShort);
    params.SetSettleCode1("T0");
    params.SetStartDiscount(kRolloverNotGiven);
    params.SetDonorAccount(settings->GetLastDonorAccount());
    params.SetReference(settings->GetLastMatchRef());
    params.SetPartner(settings->GetLastPartnerCode(), "");
    params.SetClients({FIRM_CLIENT_TAG("MC0001", "C006", "")});
    for (const bool checkPass : {true, false}) {
        SCOPED_TRACE(checkPass ? "checking run" : "order-making run");
        ROLLOVER_RESULT result;
        ASSERT_TRUE(RunPositionRollover(nullptr, params, checkPass, result));
        ASSERT_EQ(result.size(), 1u);
        ASSERT_EQ(result.front().size(), 1u);
        CVantrel_MoveOrder& order = result.front().front().first;
        CVantrel_MoveOrder& mirror = result.front().front().followUp;
        EXPECT_EQ(order.GetClientCode(), "C006");
        EXPECT_EQ(order.GetClassCode(), "RPEQ");
        EXPECT_EQ(order.GetSecurityCode(), "GAZP");
        EXPECT_FALSE(order.IsSell());  // the client buys back the shares it sold
        EXPECT_DOUBLE_EQ(ScaledToDouble(order.GetQuantity()), 20);  // 195 shares up to whole lots of 10
        EXPECT_DOUBLE_EQ(order.GetPrice(), 10);
        EXPECT_EQ(order.GetReference(), "ROLL");
        EXPECT_EQ(order.GetPartnerCode(), "PF01");
        EXPECT_EQ(mirror.GetClientCode(), "D0001");
        EXPECT_EQ(mirror.GetAccount(), "R01");
        EXPECT_TRUE(mirror.IsSell());
    }
}

// ----- the terminal's open answers ---------------------------------------------------------------------

TEST_F(PositionRolloverTest, OrderValueWithoutTheTerminalsAnswerIsComputed) {
    sim.Script().orderValueAdditional = 7;
    EXPECT_DOUBLE_EQ(CalcOrderValue(storage, 3, 1, 0, 1, 250, 0, 1, true, rpSber, "T0"), 2507);  // the terminal's value
    sim.Script().orderValueFails = true;
    EXPECT_DOUBLE_EQ(CalcOrderValue(storage, 3, 1, 0, 1, 250, 0, 1, true, rpSber, "T0"), 2500);  // price x lot
    EXPECT_DOUBLE_EQ(CalcOrderValue(storage, 3, 1, 0, 1, 0, 0, 1, true, rpSber, "T0"), 0);
    EXPECT_DOUBLE_EQ(CalcOrderValue(storage, 3, 1, 0, 1, 250, 0, 1, true, -1, "T0"), 0);
}

// The accrued interest of a first part is taken on the date its settle code names; without a record
// or a known code, on the trade date.
TEST_F(PositionRolloverTest, AccruedInterestOnTheFirstPartsDate) {
    SEC_INFO bond;
    ASSERT_TRUE(bond.Load(rpUsBond, false));
    EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(storage, "RPEQ", bond, "B01"), 12.5);  // no record: the row's value
    Deliver(881, AccruedInterestData("USBOND", "USD", {{15, 20240311}, {20, 20240312}}));
    EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(storage, "RPEQ", bond, "T0"), 15);
    EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(storage, "RPEQ", bond, "B01"), 20);
    EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(storage, "RPEQ", bond, "Y5"), 15);
    EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(storage, "RPEQ", bond, ""), 0);
    Deliver(876, SettleDateData({"RPEQ"}, "Y5", 20240312));
    EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(storage, "RPEQ", bond, "Y5"), 20);
}

// The host's records that price an order are those of the store handed in: another store's records
// change nothing of the module's, and without a store the codes and the security rows answer alone.
TEST_F(PositionRolloverTest, TheRecordsOfTheStoreHandedInPriceTheOrders) {
    CVantrel_StorageController other;
    const std::vector<uint8_t> accrued = AccruedInterestData("USBOND", "USD", {{30, 20240311}, {40, 20240318}});
    const SimHostDataRecord accruedRecord = {881, static_cast<int32_t>(accrued.size()), accrued.data()};
    other.LoadDatedHostRecords(&accruedRecord, 1);
    const std::vector<uint8_t> dates = SettleDateData({"RPEQ"}, "Y9", 20240318);
    const SimHostDataRecord datesRecord = {876, static_cast<int32_t>(dates.size()), dates.data()};
    other.LoadCodePairRecords(&datesRecord);
    SEC_INFO bond;
    ASSERT_TRUE(bond.Load(rpUsBond, false));
    const struct {
        const char* name;
        const CVantrel_StorageController* store;
        double onTradeDate, onY9;
    } cases[] = {{"the module's", storage, 12.5, 12.5}, {"another", &other, 30, 40}, {"none", nullptr, 12.5, 12.5}};
    std::map<std::string, double> values, secondParts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(c.store, "RPEQ", bond, "T0"), c.onTradeDate);
        EXPECT_DOUBLE_EQ(GetAccruedIntForSettleCode(c.store, "RPEQ", bond, "Y9"), c.onY9);
        int date = 0;
        EXPECT_EQ(FindSettleDate(c.store, "RPEQ", "Y9", &date), c.store == &other);
        // A REPO-M order on the bond, which the host does not value: its value takes the accrued interest.
        CVantrel_MoveOrder order(0, kOrderKindRepoM, kPriceLastTrade, 0, 0, rpUsBond, rpUsBond);
        order.SetQuantity(1, false);
        order.SetPrice(99);
        order.SetSettleCode("T0");
        order.SetRepoTerm(7);
        order.SetRepoRate(0.1);
        values[c.name] = order.CalcVolume(true, {CalcOrderValue, c.store});
        // Its second part settles on the date of "Y9" where that is known, less the coupon of that date.
        secondParts[c.name] = CalcRepoSecondPartPrice(c.store, order, nullptr, "T0", "Y9");
    }
    EXPECT_DOUBLE_EQ(values["the module's"], values["none"]);
    EXPECT_NE(values["another"], values["the module's"]);
    EXPECT_DOUBLE_EQ(secondParts["the module's"], secondParts["none"]);
    EXPECT_NE(secondParts["another"], secondParts["the module's"]);
}

// The donor search of both sides: a donor's amount under the code, a rouble code under each of its
// names, and a donor whose amount the side does not take (less than a whole lot) passed over for the
// next; with none, the end of the list and the amount left unset.
TEST(DonorSearch, FindsTheFirstDonorWhoseAmountTheSideTakesUnderTheCodeOrARoublesOtherName) {
    DONOR_ASSETS_LIST donors;
    donors.push_back({FIRM_CLIENT("MC01", "D1"), {{"SUR", 500}, {"GAZP", 5}}});
    donors.push_back({FIRM_CLIENT("MC01", "D2"), {{"GAZP", 30}, {"USD", 0}}});
    donors.push_back({FIRM_CLIENT("MC01", "D3"), {{"RUB", 2000}, {"USD", 70}}});
    const auto atLeast = [](double least) { return [least](double held) { return held >= least; }; };
    struct CASE {
        const char* code;
        double least;
        const char* donor;  // null: none
        double amount;
    } cases[] = {
        {"GAZP", 1, "D1", 5},      // the first donor holding it
        {"GAZP", 10, "D2", 30},    // D1's 5 is less than a lot of 10
        {"RUB", 1, "D1", 500},     // a rouble under "SUR"
        {"SUR", 1000, "D3", 2000}, // and under "RUB", past a donor holding too little
        {"USD", 1, "D3", 70},      // D2's 0 is passed over
        {"USD", 100, nullptr, 0},  // no donor holds a lot
        {"SBER", 1, nullptr, 0},   // nor the code
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " at least " + std::to_string(c.least));
        double* amount = nullptr;
        const auto donor = FindDonorWithCurrency(donors, c.code, &amount, atLeast(c.least));
        if (!c.donor) {
            EXPECT_TRUE(donor == donors.end());
            EXPECT_EQ(amount, nullptr);
            continue;
        }
        ASSERT_TRUE(donor != donors.end());
        EXPECT_STREQ(donor->donor.GetClientCode(), c.donor);
        ASSERT_NE(amount, nullptr);
        EXPECT_EQ(*amount, c.amount);
    }
}

}  // namespace

namespace {

// A position on a trade account rolls only in a class the account may trade, which the account's own
// class list tells.
TEST_F(PositionRolloverTest, APositionsTradeAccountChoosesAmongTheClasses) {
    sim.Market().AddTradeAccount(kFirm, "L01", "|TQBR|RPEQ|");
    sim.Market().AddTradeAccount(kFirm, "L02", "|TQBR|");
    DEPO_ROW position;
    strcpy(position.firmCode, kFirm);
    strcpy(position.secCode, "SBER");
    int index = -1;
    strcpy(position.tradeAccount, "L01");
    EXPECT_EQ(FindRolloverClass(kFirm, position, {"RPCC", "RPEQ"}, nullptr, &index), "RPEQ");
    EXPECT_EQ(index, rpSber);
    strcpy(position.tradeAccount, "L02");
    EXPECT_EQ(FindRolloverClass(kFirm, position, {"RPEQ"}, nullptr, &index), "");
    EXPECT_EQ(index, -1);
}

}  // namespace
