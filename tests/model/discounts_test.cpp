// Discount queries of the closing engine through the simulated terminal: the flags that make a margin
// currency for each client type, and the notice of a query the terminal does not answer.
#include <gtest/gtest.h>

#include <cstring>

#include "model/discounts.h"
#include "host_test.h"
#include "model/positions.h"

namespace {

// Loads discount rows into the simulated terminal and reads them back through the query functions.
// One test checks which flag makes a currency a margin one for each client type. The other reads a
// security's long and short discounts, then checks that an unanswered query gives 0 and leaves a
// notice in the message window.
class Discounts : public HostTest {};

CVantrel_MoneyAsset Money(const char* currency) {
    CVantrel_MoneyAsset money;
    strcpy(money.firmCode, "F1");
    strcpy(money.clientCode, "C1");
    strcpy(money.currency, currency);
    return money;
}

TEST_F(Discounts, MarginCurrencyByClientTypeAndFlags) {
    market.discounts.AddDiscount({"F1", "C1", "USD", 0, 0.1, 0.2, 0.05, 0.1, 4});
    market.discounts.AddDiscount({"F1", "C1", "EUR", 0, 0.1, 0.2, 0.05, 0.1, 16});
    const struct {
        int clientType;
        const char* currency;
        bool margin;
    } cases[] = {{2, "USD", true}, {2, "EUR", false}, {4, "USD", false}, {5, "EUR", true},
                 {4, "EUR", true}, {1, "USD", false}, {1, "EUR", false}};
    // Flag 4 (USD) counts for type 2, flag 16 (EUR) for types 4 and 5, and neither for type 1.
    for (const auto& c : cases) {
        EXPECT_EQ(IsMarginCurrency(c.clientType, Money(c.currency)), c.margin) << c.clientType << " " << c.currency;
    }
    EXPECT_EQ(GetCurrencyDiscountFlags(Money("EUR")), 16);
}

TEST_F(Discounts, SecurityDiscountsBySideAndAFailureNotice) {
    market.discounts.AddDiscount({"F1", "C1", "SBER", 0, 0.25, 0.4, 0.1, 0.2, 0});
    EXPECT_DOUBLE_EQ(GetSecDiscountLong("SBER", "F1", "C1", "TQBR", 0), 0.25);
    EXPECT_DOUBLE_EQ(GetSecDiscountShort("SBER", "F1", "C1", "TQBR", 0), 0.4);
    EXPECT_DOUBLE_EQ(GetSecDiscountShort("GAZP", "F1", "C1", "TQBR", 0), 0);
    // A null client also yields 0, and the notice prints it as (null).
    EXPECT_DOUBLE_EQ(GetCurrencyDiscountLong("F1", nullptr, "USD", 0), 0);
    std::string shown;
    // The lines are joined so that the checks don't depend on which line holds a notice.
    for (const HostMessageLine& line : sim.MessageWindow()) shown += line.text + "\n";
    EXPECT_NE(shown.find("Error call GetSecDiscounts (F1, C1, GAZP, TQBR, 0)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Error call GetCurrencyDiscounts (F1, (null), USD, 0)"), std::string::npos) << shown;
}

}  // namespace
