// The FX rollover engine over the simulated terminal: a client short of dollars rolled over in two steps
// against its roubles (all of it, or what its funds allow with the rest reported), one step with and
// without small lots, unknown base prices and unset values refused, a rouble commission that cannot be
// covered, and the terminal's answers to the box about existing orders; the partner's organisation name,
// rouble fees, the trade account chosen, and a table of two-step runs with small lots and the clearing
// part.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rollover/fx/fx_rollover.h"
#include "rollover/ui/fx_rollover_dlg.h"
#include "rollover/orders/rollover_orders.h"
#include "data_store.h"
#include "framework/host/text_utils.h"
#include "module_fixture.h"
#include "model/positions.h"
#include "resources/resource.h"
#include "rollover/common/fx_prices.h"

namespace {

class FxRolloverTest : public ModuleTest {
protected:
    void SetUp() override { Begin("[VantrelFX]\r\nUseTwoStepSchema=1\r\nPartner=MC0002\r\nCheckTags=EQTV\r\n"); }

    void BuildMarket() override {
        HostMarket& m = sim.Market();
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        m.AddFirm("MC0002", "Partner Bank");
        m.AddFxClass("CNGD", "Currency deals", kFirm);
        m.AddFxClass("CNGD_SU", "Currency deals, small lots", kFirm, true);
        swap = Swap("CNGD", "USD000TODTOM", 1, 0);
        m.SetSecParam(swap, "BASEPRICE", 90);
        m.SetSecParamText(swap, "SETTLECODE", "TODTOM");
        AddFxClient("C1", -1000, 54000);  // roubles for 600 dollars
    }

    int Swap(const char* cls, const char* code, int lot, int qtyDecimals) {
        SimSecurity& sec = sim.Market().AddCurrencySwap(cls, code, "USD", "RUB", lot, 20240311, 20240312);
        sec.row.priceScale = 4;
        sec.row.priceStep = 1;
        sec.row.qtyScale = static_cast<uint16_t>(qtyDecimals);
        return sim.Market().SecIndex(cls, code);
    }

    void AddFxClient(const char* code, double dollars, double roubles, int clientType = 2) {
        HostMarket& m = sim.Market();
        m.AddMarginClient(kFirm, code, kTag, clientType);
        m.AddMoneyPosition(kFirm, code, kTag, "USD", 0, dollars);
        m.AddMoneyPosition(kFirm, code, kTag, "RUB", 0, roubles);
    }

    FX_ROLLOVER_PARAMS Params(bool smallLots = false) {
        FX_ROLLOVER_PARAMS params;
        params.SetPorts(module->GetRolloverPorts());
        params.SetClassCode("CNGD");
        params.SetAccount("ACC1");
        params.SetCurrency("USD");
        params.SetClients({FIRM_CLIENT_TAG(kFirm, "C1", kTag)});
        params.SetStepInstruments(0, "USD000TODTOM", smallLots ? "USD000TODTOM" : "");
        params.SetStepEnabled(1, false);
        params.SetStepValue1(0, 1, 0.0125);
        params.SetStepValue2(0, 1, -0.05);
        params.SetDonorClient("DONOR");
        params.SetDonorAccount("DACC");
        return params;
    }

    struct Made {
        std::string client;
        bool sell;
        int64_t raw;
        std::string security;
        std::string donorCode;
    };
    std::vector<Made> Stored() {
        std::vector<Made> made;
        for (auto& entry : storage->GetMoveOrders()) {
            CVantrel_MoveOrder& o = entry.second;
            made.push_back({o.GetClientCode(), o.IsSell(), o.GetQuantity().second, o.GetSecurityCode(), o.GetDonorCode()});
        }
        return made;
    }
    bool Said(const std::string& part) const {
        for (const HostMessageLine& line : sim.MessageWindow()) {
            if (line.text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // The client's roubles and an order of the swap that rolls roubles over (side 0) at the price.
    CVantrel_MoneyAsset Roubles() const { return ConvertMoneyLimitRow(sim.Market().moneyPositions[1].row, 2); }
    CVantrel_MoveOrder RoubleOrder(double price) const {
        CVantrel_MoveOrder order(kRolloverFx, 1, 3, 0, 0, swap, -1);
        order.SetFirmCode(kFirm);
        order.SetClientCode("C1");
        order.SetPrice(price);
        return order;
    }

    // The FX settings of the module's settings file, as a run takes them.
    static FX_ROLLOVER_SETTINGS Settings() { return FX_ROLLOVER_SETTINGS::FromSettings(); }

    // The groups that the client's money position in the currency makes, as the run hands them on.
    CLIENT_MOVE_ORDERS_LIST Roll(const FX_ROLLOVER_PARAMS& params, const char* client = "C1", bool* done = nullptr,
                                 std::string* message = nullptr) {
        CLIENT_MOVE_ORDERS_LIST groups;
        const CVantrel_MarginRow* row = FindMarginRow(storage, kFirm, client, kTag, 0);
        EXPECT_NE(row, nullptr);
        if (!row) return groups;
        const auto moneyRows = CollectClientMoneyAssets(*row, row->GetTag(), row->GetKind());
        std::string text;
        bool rolled = true;
        for (const auto& entry : moneyRows) {
            if (!SameCurrencyCode(entry.second.currency, params.GetCurrency())) continue;
            rolled &= RollOverFxPosition(params, Settings(), *row, entry.second, moneyRows, "Partner Bank", "ACC1",
                                         text, groups);
        }
        if (done) *done = rolled;
        if (message) *message = text;
        return groups;
    }

    int swap = -1;
};

TEST_F(FxRolloverTest, TwoStepsCoverWhatTheFundsAllowAndReportTheRest) {
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    const std::vector<Made> made = Stored();
    ASSERT_EQ(made.size(), 2u);
    // The client sells the dollar swap for 600 dollars, the donor buys it with the client as its donor code.
    EXPECT_EQ(made[0].client, "C1");
    EXPECT_TRUE(made[0].sell);
    EXPECT_EQ(made[0].raw, 600);
    EXPECT_EQ(made[0].security, "USD000TODTOM");
    EXPECT_EQ(made[1].client, "DONOR");
    EXPECT_FALSE(made[1].sell);
    EXPECT_EQ(made[1].raw, 600);
    EXPECT_EQ(made[1].donorCode, "C1");
    for (auto& entry : storage->GetMoveOrders()) {
        EXPECT_DOUBLE_EQ(entry.second.GetPrice(), 0.0125);
        EXPECT_DOUBLE_EQ(entry.second.GetRepoRate(), -0.05);
        EXPECT_EQ(entry.second.GetSettleCode(), "TODTOM");
    }
    // The 400 dollars the roubles could not cover are said, not left silently.
    EXPECT_TRUE(Said("Not enough assets for complete rollover (Client: C1)"));
}

TEST_F(FxRolloverTest, TwoStepsCoverAllWithEnoughFundsAndSayNothing) {
    sim.Market().moneyPositions[1].row.values[2] = 18000000;  // 180 000.00 roubles
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    const std::vector<Made> made = Stored();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].raw, 1000);
    EXPECT_FALSE(Said("Not enough assets"));
}

TEST_F(FxRolloverTest, UnknownBasePriceMakesNoOrderAndSaysSo) {
    sim.Market().SetSecParam(swap, "BASEPRICE", 0);
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Said("The base price of instrument 'USD000TODTOM' is not known."));
}

TEST_F(FxRolloverTest, UnsetStepValueIsRefused) {
    Pass();
    FX_ROLLOVER_PARAMS params = Params();
    params.SetStepValue2(0, 1, kNotSetValue);
    ASSERT_TRUE(RunFxRollover(params, Settings()));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Said("The price or rate of the order by instrument 'USD000TODTOM' is not set."));
}

// A price the host could not hold is no price: the position is refused as one without a base price (the
// step's own values as unset), and no order is made.
struct FxPriceCase {
    const char* name;
    bool defaultValues;  // the price from the base price and the run's rate, else the step's own price
    double value;        // the base price, or the step's own price
    const char* said;
};
class FxPricesThatAreNone : public FxRolloverTest, public testing::WithParamInterface<FxPriceCase> {};

TEST_P(FxPricesThatAreNone, AreRefusedWithTheirReason) {
    const FxPriceCase& c = GetParam();
    FX_ROLLOVER_PARAMS params = Params();
    FX_ROLLOVER_SETTINGS taken = Settings();
    if (c.defaultValues) {
        sim.Market().SetSecParam(swap, "BASEPRICE", c.value);
        taken.kind.repoRate[1] = 0.05;
        params.SetStepDefaultValues(0, true);
    } else {
        params.SetStepValue1(0, 1, c.value);
    }
    Pass();
    ASSERT_TRUE(RunFxRollover(params, taken));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Said(c.said));
}

constexpr char kNoBasePrice[] = "The base price of instrument 'USD000TODTOM' is not known.";
constexpr char kValueNotSet[] = "The price or rate of the order by instrument 'USD000TODTOM' is not set.";
INSTANTIATE_TEST_SUITE_P(
    Cases, FxPricesThatAreNone,
    testing::ValuesIn(std::vector<FxPricesThatAreNone::ParamType>{
        FxPriceCase{"BaseBelowZero", true, -10, kNoBasePrice},
        FxPriceCase{"BaseInfinite", true, HUGE_VAL, kNoBasePrice},
        FxPriceCase{"BaseNotANumber", true, NAN, kNoBasePrice},
        // The shift of a rate over such a base price no longer fits the host's price.
        FxPriceCase{"BaseBeyondTheHost", true, 1e300, kNoBasePrice},
        FxPriceCase{"OwnPriceMinusInfinite", false, -HUGE_VAL, kValueNotSet},
        FxPriceCase{"OwnPriceNotANumber", false, NAN, kValueNotSet},
        FxPriceCase{"OwnPriceBeyondTheHost", false, -1e300, kValueNotSet}}),
    [](const testing::TestParamInfo<FxPriceCase>& info) { return std::string(info.param.name); });

// An FX swap's price is the shift of its rate: 0 and below are prices like any other.
TEST_F(FxRolloverTest, SwapPriceOfZeroOrBelowIsAPrice) {
    for (double price : {0.0, -0.0125}) {
        Pass();
        FX_ROLLOVER_PARAMS params = Params();
        params.SetStepValue1(0, 1, price);
        CLIENT_MOVE_ORDERS_LIST groups = Roll(params);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_DOUBLE_EQ(groups.front().pairs.front().first.GetPrice(), price);
    }
}

// With the FX run's templates the template's rate also prices both orders: the shift of that rate over the
// swap's legs in the run's currency, not the step's.
TEST_F(FxRolloverTest, TemplateRatePricesBothOrders) {
    REPO_TEMPLATE fallback;
    fallback.name = "Any";
    fallback.clients = {"__TEMPLATE__"};
    fallback.rates = {{0, 0.1}};
    FX_ROLLOVER_SETTINGS taken = Settings();
    taken.repoRates.repoTemplates = {{"Any", fallback}};
    taken.repoRates.useRepoTemplates = true;
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(), taken));
    ASSERT_EQ(storage->GetMoveOrders().size(), 2u);
    const double price = CalcRatePriceDelta(10, swap, "USD");
    // 90 x 10 % x 1 / 366 on the grid of 0.0001; the step's own price is 0.0125.
    EXPECT_NEAR(price, 0.0246, 1e-12);
    for (auto& entry : storage->GetMoveOrders()) {
        EXPECT_DOUBLE_EQ(entry.second.GetRepoRate(), 0.1);
        EXPECT_DOUBLE_EQ(entry.second.GetPrice(), price);
    }
}

class FxOneStepTest : public FxRolloverTest {
protected:
    void SetUp() override {
        Begin("[VantrelFX]\r\nUseTwoStepSchema=0\r\nCheckTags=EQTV\r\nUseRolloverFxFractQtyClass=1\r\n"
              "RolloverFxFractQtyClassCode=CNGD_SU\r\n");
    }
    void BuildMarket() override {
        FxRolloverTest::BuildMarket();
        sim.Market().securities[swap].row.lotSize = 1000;
        sim.Market().moneyPositions[0].row.values[2] = -150000;  // -1 500.00 dollars
        small = Swap("CNGD_SU", "USD000TODTOM", 1, 2);
    }
    int small = -1;
};

TEST_F(FxOneStepTest, WholeLotsThenTheRestInSmallLots) {
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(true), Settings()));
    std::vector<Made> made = Stored();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0].raw, 1);      // one lot of 1000
    EXPECT_EQ(made[2].raw, 50000);  // 500.00 in small lots
    EXPECT_TRUE(made[0].sell && made[2].sell);
}

TEST_F(FxOneStepTest, WithoutSmallLotsTheLotsAreRoundedUp) {
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(false), Settings()));
    std::vector<Made> made = Stored();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].raw, 2);
}

TEST_F(FxOneStepTest, NoLotSizeSaysTheLotIsZero) {
    sim.Market().securities[swap].row.lotSize = 0;
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(false), Settings()));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Said("The lot size of instrument 'USD000TODTOM' is 0."));
    EXPECT_FALSE(Said("Position is too large."));
}

// A quantity that does not fit the order (2^63 units and more) is a position too large, in one step as in
// two, also where the funds would cap the order: no pair with a quantity of 0 is ever made.
struct TooLargeCase {
    const char* name;
    bool twoSteps;
    double dollars;
};
class FxTooLarge : public FxRolloverTest, public testing::WithParamInterface<TooLargeCase> {
protected:
    void SetUp() override {
        Begin(std::string("[VantrelFX]\r\nCheckTags=EQTV\r\nPartner=MC0002\r\nUseTwoStepSchema=") +
              (GetParam().twoSteps ? "1" : "0") + "\r\n");
    }
};

TEST_P(FxTooLarge, MakesNoPair) {
    sim.Market().moneyPositions[0].row.values[2] = GetParam().dollars * 100;
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Said("Position is too large."));
}

INSTANTIATE_TEST_SUITE_P(Cases, FxTooLarge,
                         testing::Values(TooLargeCase{"OneStepLargestWhole", false, -9223372036854775807.0},
                                         TooLargeCase{"OneStepTwoTo63", false, -9223372036854775808.0},
                                         TooLargeCase{"TwoStepsCappedByFunds", true, -1e30}),
                         [](const testing::TestParamInfo<TooLargeCase>& info) { return std::string(info.param.name); });

// A commission dearer than what each unit rolls over can never be covered: the widening stops at its
// bound and the position is given up with a message instead of looping on the user-interface thread.
TEST_F(FxRolloverTest, CommissionThatCannotBeCoveredStopsAtTheBound) {
    sim.Market().commissionRate = 1;
    Pass();
    const CVantrel_MoneyAsset roubles = Roubles();
    CVantrel_MoveOrder order = RoubleOrder(100);  // 100 roubles of commission for each dollar, which rolls over 90
    std::string message;
    int passes = 0;
    EXPECT_FALSE(SetFxOrderQuantity(roubles, true, swap, -9000, 1e12, false, nullptr, message, order, &passes));
    EXPECT_EQ(passes, kFxQuantityMaxPasses);
    EXPECT_EQ(order.GetQuantity().second, 0);
    EXPECT_EQ(message, "The commission could not be covered in 64 passes.");
}

TEST_F(FxRolloverTest, RoubleCommissionWidensTheOrder) {
    sim.Market().commissionRate = 0.01;
    Pass();
    const CVantrel_MoneyAsset roubles = Roubles();
    CVantrel_MoveOrder order = RoubleOrder(10);
    std::string message;
    double commission = 0;
    ASSERT_TRUE(SetFxOrderQuantity(roubles, true, swap, -9000, 1e12, false, &commission, message, order));
    // 100 dollars cover 9000 roubles; 0.1 rouble per dollar of commission needs one more.
    EXPECT_EQ(order.GetQuantity().second, 101);
    EXPECT_FALSE(order.IsSell());
    EXPECT_NEAR(commission, 10.1, 1e-9);
}

// ----- orders the clients already have ----------------------------------------------------------------

class FxExistingOrdersTest : public FxRolloverTest {
protected:
    void AddActiveOrder() {
        HOST_NEG_DEAL_ORDER_ROW& row = sim.Market().AddNegDealOrder(kFirm, "C1", "C1", true);
        row.secIndex = swap;
        row.orderNumber = 77;
        memset(row.clientCode, 0, sizeof row.clientCode);
        strcpy(row.clientCode, "C1");
    }
};

TEST_F(FxExistingOrdersTest, TheBoxOffersItsOwnButtonsAndIgnoreMakesOrdersBeside) {
    AddActiveOrder();
    Pass();
    sim.Script().messageBoxAnswers = {5};
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    const HostMessageBoxCall& box = sim.MessageBoxes()[0];
    EXPECT_NE(box.text.find("Already exist orders by currency \"USD\" for clients 'C1'"), std::string::npos);
    EXPECT_NE(box.text.find("and kill active"), std::string::npos);
    ASSERT_EQ(box.buttons.size(), 3u);
    EXPECT_EQ(box.buttons[0], std::make_pair(1, std::string("Remove")));
    EXPECT_EQ(box.buttons[1], std::make_pair(5, std::string("&Ignore")));
    EXPECT_EQ(box.buttons[2], std::make_pair(2, std::string("Cancel")));
    EXPECT_EQ(Stored().size(), 2u);
}

struct BoxCase {
    const char* name;
    int answer;
};
class FxBoxAnswers : public FxExistingOrdersTest, public testing::WithParamInterface<BoxCase> {};

// Cancel, a failed box and an id the box was not given all stop the run.
TEST_P(FxBoxAnswers, StopTheRun) {
    AddActiveOrder();
    Pass();
    sim.Script().messageBoxAnswers = {GetParam().answer};
    EXPECT_FALSE(RunFxRollover(Params(), Settings()));
    EXPECT_TRUE(Stored().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, FxBoxAnswers,
                         testing::Values(BoxCase{"Cancel", 2}, BoxCase{"Failed", 0}, BoxCase{"NotOffered", 7}),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST_F(FxExistingOrdersTest, RemoveDeletesStoredOrdersWithoutAsking) {
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    ASSERT_EQ(Stored().size(), 2u);
    sim.Script().messageBoxAnswers = {1};
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    EXPECT_EQ(sim.MessageBoxes().size(), 1u);  // no connection needed, no confirmation
    EXPECT_EQ(Stored().size(), 2u);            // the old pair deleted, a new one made
}

TEST_F(FxExistingOrdersTest, RemoveWhileDisconnectedStops) {
    AddActiveOrder();
    sim.Market().connected = false;
    Pass();
    sim.Script().messageBoxAnswers = {1};
    EXPECT_FALSE(RunFxRollover(Params(), Settings()));
    ASSERT_EQ(sim.MessageBoxes().size(), 2u);
    EXPECT_EQ(sim.MessageBoxes()[1].text, "No connection to server VEMO.");
}

// The class has no kill form, so the kill cannot be sent: no new order beside the live one, said so.
TEST_F(FxExistingOrdersTest, RefusedKillLeavesTheClientWithoutNewOrders) {
    AddActiveOrder();
    Connect();
    Pass();
    sim.Script().messageBoxAnswers = {1};
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Said("no new orders are prepared for the client"));
}

// ----- a run with no window ----------------------------------------------------------------------------

// The FX run asks through the ports its parameters carry; the test answers, so no box is shown.
// Without a callback the run takes the refusal: Cancel to the existing orders.
struct FxWindowlessCase {
    const char* name;
    bool connected;
    bool withCallback;
    std::map<RolloverQuestion, int> answers;  // unlisted: OK
    bool ran;
    std::vector<RolloverQuestion> asked;
    size_t stored;
};

class FxWindowless : public FxExistingOrdersTest, public testing::WithParamInterface<FxWindowlessCase> {};

TEST_P(FxWindowless, AnswersComeFromTheTable) {
    const FxWindowlessCase& c = GetParam();
    std::vector<RolloverQuestion> asked;
    std::vector<std::vector<std::pair<int, int>>> buttons;
    auto ports = std::make_shared<ROLLOVER_PORTS>(*module->GetRolloverPorts());
    ports->askFx = nullptr;
    if (c.withCallback) {
        ports->askFx = [&](const ROLLOVER_QUESTION& question) {
            asked.push_back(question.question);
            buttons.push_back(question.buttons);
            auto answer = c.answers.find(question.question);
            return answer == c.answers.end() ? IDOK : answer->second;
        };
    }
    AddActiveOrder();
    sim.Market().connected = c.connected;
    Pass();
    FX_ROLLOVER_PARAMS params = Params();
    params.SetPorts(ports);
    EXPECT_EQ(c.ran, RunFxRollover(params, Settings()));
    EXPECT_EQ(c.asked, asked);
    // The question about existing orders offers remove, ignore and cancel.
    if (!buttons.empty()) {
        EXPECT_EQ((std::vector<std::pair<int, int>>{{1, IDS_FX_REMOVE}, {5, IDS_FX_IGNORE}, {2, IDS_FX_CANCEL}}), buttons[0]);
    }
    EXPECT_EQ(c.stored, Stored().size());
    EXPECT_TRUE(sim.MessageBoxes().empty());
}

using FxQ = RolloverQuestion;
INSTANTIATE_TEST_SUITE_P(
    Cases, FxWindowless,
    testing::ValuesIn(std::vector<FxWindowless::ParamType>{
        FxWindowlessCase{"IgnoreMakesOrdersBeside", true, true, {{FxQ::kFxOrdersExist, 5}}, true, {FxQ::kFxOrdersExist}, 2},
        FxWindowlessCase{"CancelStops", true, true, {{FxQ::kFxOrdersExist, 2}}, false, {FxQ::kFxOrdersExist}, 0},
        FxWindowlessCase{"UnansweredStops", true, false, {}, false, {}, 0},
        FxWindowlessCase{"RemoveOfflineIsToldAndStops", false, true, {{FxQ::kFxOrdersExist, 1}}, false,
                         {FxQ::kFxOrdersExist, FxQ::kFxNoConnection}, 0}}),
    [](const testing::TestParamInfo<FxWindowlessCase>& info) { return std::string(info.param.name); });

// ----- what the terminal tells of partners, small lots and fees -----------------------------------------

TEST_F(FxRolloverTest, OrdersNameThePartnerByItsOrganisation) {
    Pass();
    ASSERT_TRUE(RunFxRollover(Params(), Settings()));
    ASSERT_EQ(storage->GetMoveOrders().size(), 2u);
    for (auto& entry : storage->GetMoveOrders()) {
        EXPECT_EQ(entry.second.GetPartnerCode(), "MC0002");
        EXPECT_STREQ(entry.second.GetPartnerName(), "Partner Bank");
    }
}

// The terminal charges the fee of a currency swap in roubles on the value of its units: an order that
// spends all the client's roubles leaves none for its fee, so the funds are narrowed by it.
TEST_F(FxRolloverTest, RoubleFeeNarrowsTheFunds) {
    sim.Market().currencyFeeRate = 0.001;
    Pass();
    bool done = false;
    CLIENT_MOVE_ORDERS_LIST groups = Roll(Params(), "C1", &done);
    ASSERT_TRUE(done);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups.front().pairs.size(), 1u);
    CVantrel_MoveOrder& order = groups.front().pairs.front().first;
    // 600 dollars would cost all 54 000 roubles and 54 of fee; 599 cost 53 910 and 53.91.
    EXPECT_EQ(order.GetQuantity().second, 599);
    EXPECT_NEAR(order.GetCommission(), 53.91, 1e-9);
}

struct FeeCase {
    const char* name;
    const char* base;
    const char* quote;
    int lot;
    int qtyDecimals;
    const char* priceParam;  // "BASEPRICE" or "LAST"
    double price;
    double dollarRate;  // USD into RUB, 0: none
    int64_t raw;
    double fee;
};

class FxFeeTest : public FxRolloverTest, public testing::WithParamInterface<FeeCase> {};

TEST_P(FxFeeTest, IsChargedInRoublesOnTheUnitsValue) {
    const FeeCase& c = GetParam();
    sim.Market().currencyFeeRate = 0.001;
    if (c.dollarRate != 0) sim.Market().crossRates.push_back({"USD", "RUB", c.dollarRate});
    SimSecurity& sec = sim.Market().AddCurrencySwap("CNGD", "PAIR", c.base, c.quote, c.lot, 20240311, 20240312);
    sec.row.qtyScale = static_cast<uint16_t>(c.qtyDecimals);
    const int index = sim.Market().SecIndex("CNGD", "PAIR");
    sim.Market().SetSecParam(index, c.priceParam, c.price);
    CVantrel_MoveOrder order(kRolloverFx, 1, 3, 1, 0, index, -1);
    order.SetFirmCode(kFirm);
    order.SetClientCode("C1");
    order.SetPrice(0.5);
    order.SetQuantity(static_cast<double>(c.raw), true);
    EXPECT_NEAR(order.CalcCommission(0), c.fee, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Fees, FxFeeTest,
    testing::ValuesIn(std::vector<FxFeeTest::ParamType>{
        FeeCase{"RoubleQuote", "USD", "RUB", 1, 0, "BASEPRICE", 90, 0, 100, 9},
        FeeCase{"LotsAndDecimals", "USD", "RUB", 10, 2, "BASEPRICE", 90, 0, 150, 1.35},
        FeeCase{"LastWithoutBasePrice", "USD", "RUB", 1, 0, "LAST", 91, 0, 100, 9.1},
        FeeCase{"DollarQuoteAtItsCrossRate", "EUR", "USD", 1, 0, "BASEPRICE", 1.1, 90, 100, 9.9},
        FeeCase{"DollarQuoteWithoutCrossRate", "EUR", "USD", 1, 0, "BASEPRICE", 1.1, 0, 100, 0}}),
    [](const testing::TestParamInfo<FeeCase>& info) { return std::string(info.param.name); });

// ----- the trade account of a client's orders -----------------------------------------------------------

struct AccountCase {
    const char* name;
    bool autoSelect;
    bool fxPosition;  // besides a share position on "L01": a position in the dollar swap on "FX01"
    bool tagged;      // the terminal holds the swap position under the client's tag
    const char* account;
};

class FxAccountTest : public FxRolloverTest, public testing::WithParamInterface<AccountCase> {
protected:
    void BuildMarket() override {
        FxRolloverTest::BuildMarket();
        const AccountCase& c = GetParam();
        HostMarket& m = sim.Market();
        m.AddClass("TQBR", "Shares", kFirm);
        m.AddSecurity("TQBR", "SBER");
        if (std::string(c.name) == "NoPositions") return;
        m.AddDepoPosition(kFirm, "C1", "L01", "SBER", 0, 10);
        if (c.fxPosition) m.AddDepoPosition(kFirm, "C1", "FX01", "USD000TODTOM", 0, 10);
        if (c.tagged) m.SetTradeLimitKind(kFirm, "C1", "CNGD", "USD000TODTOM", 0, kTag);
    }
};

// With "Auto select" the account of the client's position in a currency-market class under its tag,
// else the account of its first position; none without positions, and the run then says so.
TEST_P(FxAccountTest, IsTheRecordsOrThatOfTheFxPosition) {
    const AccountCase& c = GetParam();
    Pass();
    FX_ROLLOVER_PARAMS params = Params();
    params.SetAutoSelectAccount(c.autoSelect);
    const std::set<std::string> classes = CollectFxClassCodes();
    EXPECT_EQ(classes, (std::set<std::string>{"CNGD", "CNGD_SU"}));
    const CVantrel_MarginRow* row = FindMarginRow(storage, kFirm, "C1", kTag, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ChooseFxTradeAccount(params, *row, c.autoSelect ? &classes : nullptr), c.account);
    if (*c.account) return;
    ASSERT_TRUE(RunFxRollover(params, Settings()));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Said("Not found compatible trade account"));
}

INSTANTIATE_TEST_SUITE_P(Accounts, FxAccountTest,
                         testing::ValuesIn(std::vector<FxAccountTest::ParamType>{
                             AccountCase{"RecordsOwn", false, true, true, "ACC1"},
                             AccountCase{"FxPosition", true, true, true, "FX01"},
                             AccountCase{"FxPositionUnderAnotherTag", true, true, false, "L01"},
                             AccountCase{"NoFxPosition", true, false, false, "L01"},
                             AccountCase{"NoPositions", true, false, false, ""}}),
                         [](const testing::TestParamInfo<AccountCase>& info) { return std::string(info.param.name); });

// ----- the two-step schema: own funds of both steps, small lots, then the clearing part ----------------

struct PairWanted {
    const char* instrument;  // "main0", "small0" or "main1"
    int step;
    int64_t raw;
    bool sell;
};

struct TwoStepCase {
    const char* name;
    const char* currency;  // rolled over
    int clientType;
    bool clearingFirst;  // the clearing part is kept for last
    double dollars, roubles, roublesInClearing, euros;
    bool secondStep;  // a dollar/euro swap, lot 1
    bool smallLots;   // of the first step, 2 quantity decimals
    int lot;          // of the first step's dollar swap
    double feeRate;   // of the terminal's rouble fees
    std::vector<PairWanted> pairs;
    double firstCommission;  // of the first pair's client order
    bool restReported;
};

class FxTwoStepTable : public FxRolloverTest, public testing::WithParamInterface<TwoStepCase> {
protected:
    void SetUp() override {
        const TwoStepCase& c = GetParam();
        Begin(std::string("[VantrelFX]\r\nUseTwoStepSchema=1\r\nCheckTags=EQTV\r\nPartner=MC0002\r\n") +
              "RolloverFxFirstByClearingRquirements=" + (c.clearingFirst ? "1" : "0") +
              "\r\nUseRolloverFxFractQtyClass=1\r\nRolloverFxFractQtyClassCode=CNGD_SU\r\n");
    }
    void BuildMarket() override {
        const TwoStepCase& c = GetParam();
        HostMarket& m = sim.Market();
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        m.AddFirm("MC0002", "Partner Bank");
        m.AddFxClass("CNGD", "Currency deals", kFirm);
        m.AddFxClass("CNGD_SU", "Currency deals, small lots", kFirm, true);
        swap = Swap("CNGD", "USD000TODTOM", c.lot, 0);
        small = Swap("CNGD_SU", "USD000TODTOM", 1, 2);
        m.AddCurrencySwap("CNGD", "USDEUR_TOM", "USD", "EUR", 1, 20240312, 20240313);
        euroSwap = m.SecIndex("CNGD", "USDEUR_TOM");
        for (int index : {swap, small}) m.SetSecParam(index, "BASEPRICE", 90);
        m.SetSecParam(euroSwap, "BASEPRICE", 0.9);
        m.currencyFeeRate = c.feeRate;
        AddFxClient("C1", c.dollars, c.roubles, c.clientType);
        m.moneyPositions[1].row.values[3] = static_cast<int64_t>(c.roublesInClearing * 100);
        if (c.euros != 0) m.AddMoneyPosition(kFirm, "C1", kTag, "EUR", 0, c.euros);
    }
    FX_ROLLOVER_PARAMS TableParams() {
        const TwoStepCase& c = GetParam();
        FX_ROLLOVER_PARAMS params = Params(c.smallLots);
        params.SetCurrency(c.currency);
        params.SetStepEnabled(1, c.secondStep);
        params.SetStepInstruments(1, "USDEUR_TOM", "");
        for (int step = 0; step < 2; ++step) {
            for (int side = 0; side < 2; ++side) {
                params.SetStepValue1(step, side, 0.0125);
                params.SetStepValue2(step, side, -0.05);
            }
        }
        return params;
    }
    int Instrument(const std::string& name) const {
        return name == "main0" ? swap : name == "small0" ? small : euroSwap;
    }
    int small = -1, euroSwap = -1;
};

TEST_P(FxTwoStepTable, MakesThePairsInTheirOrder) {
    const TwoStepCase& c = GetParam();
    Pass();
    bool done = false;
    CLIENT_MOVE_ORDERS_LIST groups = Roll(TableParams(), "C1", &done);
    ASSERT_TRUE(done);
    if (groups.empty()) groups.emplace_back(FIRM_CLIENT(kFirm, "C1"));
    std::list<MOVE_ORDER_PAIR>& pairs = groups.front().pairs;
    ASSERT_EQ(pairs.size(), c.pairs.size());
    size_t i = 0;
    for (MOVE_ORDER_PAIR& pair : pairs) {
        const PairWanted& wanted = c.pairs[i++];
        SCOPED_TRACE(wanted.instrument);
        EXPECT_EQ(pair.first.GetSecurityIndex(), Instrument(wanted.instrument));
        EXPECT_EQ(pair.value, wanted.step);
        EXPECT_EQ(pair.first.GetQuantity().second, wanted.raw);
        EXPECT_EQ(pair.followUp.GetQuantity().second, wanted.raw);
        EXPECT_EQ(pair.first.IsSell(), wanted.sell);
        EXPECT_EQ(pair.followUp.IsSell(), !wanted.sell);
        EXPECT_EQ(pair.followUp.GetClientCode(), "DONOR");
    }
    if (!pairs.empty()) {
        EXPECT_NEAR(pairs.front().first.GetCommission(), c.firstCommission, 1e-9);
    }
    EXPECT_EQ(Said("Not enough assets for complete rollover"), c.restReported);
}

// At 90 roubles (0.9 euros) to the dollar. Own funds go first: the main swaps of both steps, then the
// small lots, then the part of the roubles due in clearing, which joins a pair of the same swap.
INSTANTIATE_TEST_SUITE_P(
    Cases, FxTwoStepTable,
    testing::ValuesIn(std::vector<FxTwoStepTable::ParamType>{
        // Client type 4 keeps 36 000 of its 90 000 roubles for clearing: 600 dollars from its own funds,
        // the other 400 from the clearing part joining that pair.
        TwoStepCase{"ClearingPartJoinsThePairOfItsSwap", "USD", 4, true, -1000, 90000, 36000, 0, false, false, 1, 0,
                    {{"main0", 0, 1000, true}}, 0, false},
        // With rouble fees each part leaves room for its own fee; the joined pair pays the fee of all it holds.
        TwoStepCase{"FeesOfTheOwnAndTheClearingPart", "USD", 4, true, -1000, 90000, 36000, 0, false, false, 1, 0.001,
                    {{"main0", 0, 998, true}}, 89.82, true},
        // All the funds are due in clearing (more than the client holds): the clearing part alone, a new pair.
        TwoStepCase{"OnlyTheClearingPart", "USD", 5, true, -1000, 54000, 90000, 0, false, false, 1, 0,
                    {{"main0", 0, 600, true}}, 0, true},
        // 1 000 of own dollars cover one lot, the small lots have nothing left, and the clearing part of
        // 500 dollars cannot buy a whole lot of 1000.
        TwoStepCase{"ClearingPartBuysWholeLotsOnly", "USD", 4, true, -1500, 135000, 45000, 0, false, true, 1000, 0,
                    {{"main0", 0, 1, true}}, 0, true},
        // A client of type 2 has no clearing part: all its roubles (balance and incoming) are its own.
        TwoStepCase{"NoClearingPartForOtherClientTypes", "USD", 2, true, -1500, 90000, 45000, 0, false, true, 1000, 0,
                    {{"main0", 0, 1, true}, {"small0", 0, 50000, true}}, 0, false},
        // Without the option the same client spends the roubles due in clearing as its own.
        TwoStepCase{"ClearingOptionOff", "USD", 4, false, -1500, 135000, 45000, 0, false, true, 1000, 0,
                    {{"main0", 0, 1, true}, {"small0", 0, 50000, true}}, 0, false},
        // The first swap covers the whole position: the small lots and the second step make nothing.
        TwoStepCase{"FirstOrderCoversAll", "USD", 2, false, -1000, 1000000, 0, 1000, true, true, 1, 0,
                    {{"main0", 0, 1000, true}}, 0, false},
        // One lot, then 100 dollars for the client's 90 euros in the second step, then the small lots:
        // the step-0 small-lot pair is listed before the step-1 pair made earlier.
        TwoStepCase{"FirstStepPairsComeFirst", "USD", 2, false, -1500, 1000000, 0, 90, true, true, 1000, 0,
                    {{"main0", 0, 1, true}, {"small0", 0, 40000, true}, {"main1", 1, 100, true}}, 0, false},
        TwoStepCase{"SecondStepDisabled", "USD", 2, false, -1500, 1000000, 0, 90, false, true, 1000, 0,
                    {{"main0", 0, 1, true}, {"small0", 0, 50000, true}}, 0, false},
        // The main lot spends 90 000 of the 100 000 roubles (the swap has no face value: it counts as 1),
        // so the small lots get what is left, not the same roubles again.
        TwoStepCase{"SmallLotsSpendWhatTheLotLeft", "USD", 2, false, -1500, 100000, 0, 0, false, true, 1000, 0,
                    {{"main0", 0, 1, true}, {"small0", 0, 11111, true}}, 0, true},
        // Short of roubles against 600 dollars: the client buys the swap (side 0) for 54 000 roubles.
        TwoStepCase{"RoublesAgainstDollars", "RUB", 2, false, 600, -90000, 0, 0, false, true, 1, 0,
                    {{"main0", 0, 600, false}}, 0, true}}),
    [](const testing::TestParamInfo<TwoStepCase>& info) { return std::string(info.param.name); });

}  // namespace
