// The position sums the what-if calculator is set up from, over the simulated terminal's rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/calculator_setup.h"
#include "model_fixture.h"

namespace {

// Sets up one client with security and money positions and checks the sums taken from them.
// PrepareTest fills the simulated market with rows that differ in account, class, kind, currency
// and tag, so a sum that counts a wrong row comes out different. The security test first tries a
// store without the client's row and no store at all, and adds the row afterwards, so its steps
// depend on their order.
class CalculatorSetupTest : public ModelTest {
protected:
    void PrepareTest() override {
        ModelTest::PrepareTest();
        store = std::make_unique<TestStore>();
        market.AddFirm("F1");
        market.AddClass("TQBR", "Shares", "F1");
        market.AddClass("SMAL", "Odd lots", "F1");
        market.AddSecurity("TQBR", "SBER").row.lotSize = 10;
        market.AddClient("F1", "C1");
        SetClientTypes("F1", "C1", "", 0, 0, 1);
        // The host's flags word of each SBER position, told apart by the position's class.
        market.AddDepoPosition("F1", "C1", "L02", "SBER", 0, 30).classCode = "TQBR";
        market.AddDepoPosition("F1", "C1", "L01", "SBER", 0, 50).classCode = "SMAL";
        market.SetPositionParam("F1", "C1", "", 0, "SBER", "TQBR", 8, 8, true);
        // The two classes carry different words, 8 and 16, so the flags returned with a sum show
        // which position they came from.
        market.SetPositionParam("F1", "C1", "", 0, "SBER", "SMAL", 8, 16, true);
        market.AddDepoPosition("F1", "C1", "L01", "GAZP", 0, 70);
        market.AddDepoPosition("F1", "C1", "L01", "SBER", 1, 1000);  // another kind
        market.AddMoneyPosition("F1", "C1", "", "SUR", 0, 1000);
        market.AddMoneyPosition("F1", "C1", "", "RUB", 0, 500);
        market.AddMoneyPosition("F1", "C1", "EQTV", "SUR", 0, 200);
        market.AddMoneyPosition("F1", "C1", "", "USD", 0, 40);
    }
    void FinishTest() override {
        store.reset();
        ModelTest::FinishTest();
    }

    std::unique_ptr<TestStore> store;
};

TEST_F(CalculatorSetupTest, SecurityPositionOfTheRowsKindInPiecesOrLots) {
    SEC_INFO sber;
    ASSERT_TRUE(sber.Load(market.SecIndex("TQBR", "SBER"), false));
    const FIRM_CLIENT_TAG client("F1", "C1", "");
    // Starting at -1 shows that a sum of 0 still writes the flags.
    int32_t flags = -1;
    EXPECT_EQ(SumDepoPosition(client, sber, store.get(), &flags), 0);  // no margin row
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(SumDepoPosition(client, sber, nullptr, &flags), 0);  // no store

    // With the row present the two SBER positions of kind 0 count, 30 + 50 = 80; the 1000 of kind
    // 1 and the 70 of GAZP stay out.
    store->Row("F1", "C1");
    EXPECT_DOUBLE_EQ(SumDepoPosition(client, sber, store.get(), &flags), 80);
    EXPECT_EQ(flags, 8);  // of the first position
    // Quantities held in lots are scaled by the lot size, 80 x 10 = 800. The flags pointer may be
    // null.
    market.firms[0].qtyInLots = true;
    EXPECT_DOUBLE_EQ(SumDepoPosition(client, sber, store.get(), nullptr), 800);
}

TEST_F(CalculatorSetupTest, MoneyByCurrencyAndTag) {
    const auto assets = CollectClientMoneyAssets(FIRM_CLIENT("F1", "C1"));
    struct Case {
        const char* currency;
        const char* tag;
        double sum;
    };
    const Case cases[] = {
        {"SUR", nullptr, 1700},  // the rouble codes are one currency, every tag
        {"RUR", "", 1700},
        {"SUR", "eqtv", 200},
        {"USD", nullptr, 40},
        {nullptr, nullptr, 1740},
        {"EUR", nullptr, 0},
    };
    // A null currency or tag matches any: 1000 + 500 + 200 = 1700, and 40 USD more make 1740. Tag
    // eqtv finds EQTV, so case is ignored.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SumMoneyPosition(assets, 0, c.currency, c.tag), c.sum)
            << (c.currency ? c.currency : "(any)") << " " << (c.tag ? c.tag : "(any)");
    }
}

}  // namespace
