// Closing orders from positions (whole lots, caps, the odd part in the special-lot class), the rules of
// a client, the class of a security, transaction texts byte for byte, and the staged sender through
// the simulated terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "closing/plan/class_lookup.h"
#include "closing/orders/close_order_makers.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "closing/orders/close_request.h"
#include "framework/host/host_records.h"
#include "framework/support/event_bus.h"
#include "host_test.h"
#include "model/market_table.h"
#include "settings/vantrel_settings.h"
#include "trans_roles.h"

namespace {

// Filled by a plain callback that has no access to the fixture, so it lives at file level.
// PrepareTest empties it, otherwise entries of an earlier test would be counted in the next one.
std::vector<std::vector<INT_PTR>> g_sent;  // event 1017: request id, transaction request id
bool RecordSent(void*, int, INT_PTR a, INT_PTR b, INT_PTR) {
    g_sent.push_back({a, b});
    return false;
}

// The same security, SBER, trades in two classes: TQBR in lots of 100 and SMAL in lots of 1. SMAL
// is set as the special-lot class for stocks, so a position in TQBR can give a main order there
// and an odd order in SMAL. Tests change lot sizes and class types directly in the market rows
// before the call under test.
class Closing : public HostTest {
protected:
    // The order matters: the event bus must exist before the subscription, and a class must be
    // added before securities and transaction forms refer to it.
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        CreateEventBus();
        g_sent.clear();
        // The fixture itself is the subscription's owner, which is how FinishTest can drop it with
        // UnsubscribeAllEvents(this).
        SubscribeEvent(kEventCloseOrderSent, this, RecordSent);
        market.AddFirm("F1");
        market.AddClass("TQBR", "Shares", "F1");
        market.AddClass("SMAL", "Odd lots", "F1");
        SimSecurity& sber = market.AddSecurity("TQBR", "SBER");
        sber.row.lotSize = 100;
        sber.row.priceScale = 2;
        SimSecurity& odd = market.AddSecurity("SMAL", "SBER");
        odd.row.lotSize = 1;
        odd.row.priceScale = 2;
        settings->SetUseSpecialLotsClass(kCloseMarketStock, true);
        settings->SetSpecialLotsClassCode(kCloseMarketStock, "SMAL");
        // Both classes get the same form. The order of the Field calls is the order of the fields
        // in the texts compared below, and CLIENT_CODE is at index 7, which
        // RefusedTextsAlwaysSayWhy uses to reach it. A field put in before it would break both.
        for (const char* cls : {"TQBR", "SMAL"}) {
            SimTransForm& form = market.AddTransaction(cls, 1, 4);
            form.desc.extra = 1;
            Field(form, "CLASSCODE", kRoleClass);
            Field(form, "SECCODE", kRoleSec);
            Field(form, "ACCOUNT", kRoleAccount);
            Field(form, "OPERATION", kRoleSide);
            Field(form, "PRICE", kRolePrice);
            Field(form, "QUANTITY", kRoleQty);
            Field(form, "TYPE", kRoleType);
            // The length of 20 decides where a client comment is cut: a code of 12 characters and
            // the slash leave 7 for the comment.
            Field(form, "CLIENT_CODE", kRoleClient, 20);
            // This field has no role, so nothing of the order fills it and its default value
            // NEW_ORDER goes into the text.
            Field(form, "ACTION", 0, 0, "NEW_ORDER");
        }
    }
    // Reverse of the setup: the subscription goes while the bus still exists, then the bus, then
    // the settings.
    void FinishTest() override {
        UnsubscribeAllEvents(this);
        DestroyEventBus();
        settings.reset();
    }
    // A role of 0 marks a field that keeps its default value. The copy stops one byte short of the
    // buffer, so a long value cannot overwrite the last byte.
    static void Field(SimTransForm& form, const char* name, int roles, int maxLength = 0, const char* value = "") {
        SimTransField& field = form.AddField(name, 0);
        field.field.roleFlags = roles;
        field.field.maxLength = static_cast<int16_t>(maxLength);
        strncpy(field.field.defaultValue, value, sizeof field.field.defaultValue - 1);
    }
    // A position in the TQBR security; a negative qty is a short, and limit is the cap in pieces.
    // The prices 100.5 and 100.7 differ on purpose: the first is expected on the main order and
    // the second on the odd one, so a mix-up shows.
    PositionRecord Position(double qty, double limit, const char* linked = nullptr) {
        return PositionRecord(0, 0, qty, limit, 100, 100.5, 100.7, 1, market.SecIndex("TQBR", "SBER"),
                              market.ClassIndex("TQBR"), "SBER", "L01", "C1", "F1", nullptr, linked);
    }
    // An order filled by hand, without a position behind it. RawQty is in pieces and QtyDivisor is
    // the lot, so 300 / 100 goes out as QUANTITY=3. The indexes are looked up at the call and must
    // match the class and security codes.
    CLOSE_ORDER Order(bool sell, double price, const char* client = "C1") {
        CLOSE_ORDER order(kCloseMarketStock, 0);
        order.SetClassCode("TQBR");
        order.SetSecCode("SBER");
        order.SetFirmCode("F1");
        order.SetAccount("L01");
        order.SetClientCode(client);
        order.ClassIndex = market.ClassIndex("TQBR");
        order.SecIndex = market.SecIndex("TQBR", "SBER");
        order.Sell = sell;
        order.Price = price;
        order.QtyDivisor = 100;
        order.RawQty = 300;
        return order;
    }

    // Tests change this object and then take a record with FromSettings(nullptr), which picks the
    // changes up. A setter therefore has to be called before the record is taken.
    std::unique_ptr<CVantrel_Settings> settings;
};

// Whole lots go to TQBR and the rest to SMAL: 250 pieces with a lot of 100 give 200 and 50. The
// sign of the position only picks the side, and the quantities on the orders are positive.
TEST_F(Closing, OrdersFromAPositionInWholeLotsAndTheOddPart) {
    struct Case {
        // The cap covers both orders together. With 250 pieces and a cap of 220, the main order
        // takes 200 and the other 50 would make 250, so the odd order is dropped whole and not
        // trimmed to 20.
        double qty, limit;
        const char* linked;
        int64_t main;  // 0: no main order
        int64_t odd;   // 0: no odd-lot order
    } cases[] = {
        {250, 1000, nullptr, 200, 50},
        {250, 220, nullptr, 200, 0},  // 50 + 200 exceed the cap
        {500, 207, nullptr, 200, 0},  // the cap is sent in whole lots: RawQty is what goes out
        {60, 1000, nullptr, 0, 60},
        {250, 1000, "SUB1", 200, 0},  // a sub-client position never gets an odd-lot order
        {-250, 1000, nullptr, 200, 50},
    };
    for (const Case& c : cases) {
        std::vector<CLOSE_ORDER> orders;
        // A junk value that is not null: for the 60-piece position the null check below passes
        // only if the call itself clears the output.
        CLOSE_ORDER* main = reinterpret_cast<CLOSE_ORDER*>(1);
        CLOSE_ORDER* odd = nullptr;
        MakeCloseOrderFromPosition(CLOSING_RUN_SETTINGS::FromSettings(nullptr), Position(c.qty, c.limit, c.linked),
                                   static_cast<int64_t>(c.qty), true, orders, &main, &odd);
        SCOPED_TRACE(c.qty);
        ASSERT_EQ(orders.size(), static_cast<size_t>((c.main ? 1 : 0) + (c.odd ? 1 : 0)));
        if (c.main) {
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->RawQty, c.main);
            // A long is closed by a sale and a short by a purchase.
            EXPECT_EQ(main->Sell, c.qty > 0 ? 1 : 0);
            // GetQuantity counts lots, so 200 pieces are 2 and multiplying by the lot of 100 gives
            // the pieces back.
            EXPECT_EQ(main->GetQuantity() * 100, static_cast<double>(c.main));
            EXPECT_DOUBLE_EQ(main->Price, 100.5);
        } else {
            EXPECT_EQ(main, nullptr);
        }
        if (c.odd) {
            ASSERT_NE(odd, nullptr);
            EXPECT_EQ(odd->RawQty, c.odd);
            EXPECT_STREQ(odd->ClassCode, "SMAL");
            // The divisor comes from the special-lot class, whose lot is 1. Keeping TQBR's 100
            // would turn 50 pieces into half a lot.
            EXPECT_EQ(odd->QtyDivisor, 1);
            EXPECT_DOUBLE_EQ(odd->Price, 100.7);
        } else {
            EXPECT_EQ(odd, nullptr);
        }
    }
}

// The odd part of a short counts by its size, as for a long: 1,234 pieces with a lot of 10 are 1,230
// in whole lots and 4 odd pieces, and the odd order goes only while both fit under the cap.
TEST_F(Closing, OddPartOfLongsAndShortsAgainstTheCap) {
    // Set before any order is made, because the lot is read from the market row at the call.
    market.securities[static_cast<size_t>(market.SecIndex("TQBR", "SBER"))].row.lotSize = 10;
    // The cap first limits the main order to whole lots, then the odd 4 are added and compared
    // with it. A cap of 1229 gives 1220, and 1220 + 4 = 1224 fits. A cap of 1223 also gives 1220,
    // but 1224 is over, so no odd order is made.
    struct Case {
        double limit;
        int64_t main;
        int64_t odd;
    } cases[] = {
        {1235, 1230, 4}, {1234, 1230, 4}, {1233, 1230, 0}, {1231, 1230, 0},
        {1230, 1230, 0}, {1229, 1220, 4}, {1224, 1220, 4}, {1223, 1220, 0},
    };
    // Both signs must give the same quantities. In C++ -1234 % 10 is -4, and adding that to the
    // main part would give 1226, which passes a cap of 1233 that the real 1234 pieces exceed.
    for (double sign : {1.0, -1.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(sign * 1234) + " pieces, cap " + std::to_string(c.limit));
            std::vector<CLOSE_ORDER> orders;
            CLOSE_ORDER* main = nullptr;
            CLOSE_ORDER* odd = nullptr;
            PositionRecord position = Position(sign * 1234, c.limit);
            MakeCloseOrderFromPosition(CLOSING_RUN_SETTINGS::FromSettings(nullptr), position,
                                       static_cast<int64_t>(sign * 1234), true, orders, &main, &odd);
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->RawQty, c.main);
            EXPECT_EQ(main->Sell, sign > 0 ? 1 : 0);
            // A missing odd order is read as 0, so one comparison covers both outcomes.
            EXPECT_EQ(odd ? odd->RawQty : 0, c.odd);
        }
    }
}

// Two ways to get no order: a lot of 0 in the main class stops both parts, and a remainder smaller
// than the special lot stops the odd part only.
TEST_F(Closing, NoOrderForALotBelowOneOrAnOddPartBelowTheSpecialLot) {
    // A lot of 0 cannot divide the position. The odd part is not sent either, although SMAL still
    // has a valid lot of 1.
    market.securities[market.SecIndex("TQBR", "SBER")].row.lotSize = 0;
    std::vector<CLOSE_ORDER> orders;
    CLOSE_ORDER *main = nullptr, *odd = nullptr;
    // One record serves both calls, since only market rows change between them and not the
    // settings.
    const CLOSING_RUN_SETTINGS taken = CLOSING_RUN_SETTINGS::FromSettings(nullptr);
    MakeCloseOrderFromPosition(taken, Position(250, 1000), 250, true, orders, &main, &odd);
    EXPECT_TRUE(orders.empty());

    // 205 pieces are now 200 in whole lots and 5 left over. The list is still empty from the first
    // call, so the size checked below counts this call's orders alone.
    market.securities[market.SecIndex("TQBR", "SBER")].row.lotSize = 100;
    market.securities[market.SecIndex("SMAL", "SBER")].row.lotSize = 10;
    MakeCloseOrderFromPosition(taken, Position(205, 1000), 205, true, orders, &main, &odd);
    ASSERT_EQ(orders.size(), 1u);  // 5 pieces cannot go in lots of 10
    EXPECT_EQ(odd, nullptr);
}

TEST_F(Closing, FxOrderRegularAndFractionalClass) {
    SimSecurity& pair = market.AddSecurity("TQBR", "USDRUB");
    pair.row.lotSize = 1000;
    const int sec = pair.row.ownIndex;
    // The first number is the class flag given to the record, the second the expected quantity.
    // Out of 1800 with a cap of 1500, a regular class takes one whole lot of 1000, while a
    // fractional one takes the full 1500 with no rounding to lots.
    for (const auto& c : std::vector<std::pair<uint8_t, int64_t>>{{0, 1000}, {1, 1500}}) {
        PositionRecord record(0, 0, 1800, 1500, 90, 90, 1, sec, market.ClassIndex("TQBR"), c.first, -1, "USD", "L01",
                              "C1", "F1");
        std::vector<CLOSE_ORDER> orders;
        CLOSE_ORDER *order = nullptr, *small = nullptr;
        MakeFxCloseOrder(record, 1800, orders, &order, &small);
        ASSERT_EQ(orders.size(), 1u);
        // The flag also decides which output is filled: the small order for the fractional class,
        // the ordinary one otherwise.
        EXPECT_EQ((c.first ? small : order)->RawQty, c.second);
    }
}

// The cap scaled to raw units carries the product's binary error: a cap that comes to a hair under whole
// lots in raw units (N - 5e-8) still takes them whole, one further under (N - 2e-7) does not.
TEST_F(Closing, FxOrderCapForgivesTheScaledProductsError) {
    SimSecurity& pair = market.AddSecurity("TQBR", "USDRUB");
    pair.row.lotSize = 1000;
    // With 2 decimals a raw unit is 0.01, so the cap is multiplied by 100 and its shortfall grows
    // with it: 2000 - 5e-10 becomes 200000 - 5e-8 and still counts as two lots, while 2000 - 2e-9
    // becomes 200000 - 2e-7 and falls back to one lot, 100000. The tolerance thus applies to raw
    // units and not to the cap as given.
    const struct {
        uint16_t qtyScale;
        double cap;
        int64_t raw;
    } cases[] = {
        {0, 2000 - 5e-8, 2000}, {0, 2000 - 2e-7, 1000}, {0, 2000, 2000},
        {2, 2000 - 5e-10, 200000}, {2, 2000 - 2e-9, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.qtyScale) + " decimals, cap " + std::to_string(c.cap));
        // The same security is reused, so its scale has to be set before each order is made.
        pair.row.qtyScale = c.qtyScale;
        PositionRecord record(0, 0, 2000, c.cap, 90, 90, 1, pair.row.ownIndex, market.ClassIndex("TQBR"), 0, -1, "USD",
                              "L01", "C1", "F1");
        std::vector<CLOSE_ORDER> orders;
        CLOSE_ORDER *order = nullptr, *small = nullptr;
        MakeFxCloseOrder(record, 2000, orders, &order, &small);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->RawQty, c.raw);
    }
}

TEST_F(Closing, ClosingTargetTests) {
    CLOSE_POS_RULE rule;
    EXPECT_FALSE(IsClosingNeeded(0.000000001, false, rule));
    EXPECT_TRUE(IsClosingNeeded(0.01, false, rule));
    rule.UpToTargetFundsLevel = 1;
    rule.Reserve = 0.5;
    EXPECT_TRUE(IsClosingNeeded(0.3, true, rule));
    rule.QualClient = 0.25;
    EXPECT_FALSE(IsClosingNeeded(0.3, true, rule));
    EXPECT_TRUE(IsBetterCloseValue(0.4, 0.3, rule));
}

TEST_F(Closing, RulesOfAClientByMarketKindAndClientType) {
    // All three markets are switched on, so the results below depend on the client and the rules
    // alone.
    SetMarketEnabled(kStockMarketId, 1);
    SetMarketEnabled(kFxMarketId, 1);
    SetMarketEnabled(kDerivativesMarketId, 1);
    CLOSE_POS_RULE_SET rules;
    // The rules differ only in ClosingType, so the type of the rule found tells which of them was
    // picked.
    for (int type : {0, 1, 2}) {
        CLOSE_POS_RULE rule;
        rule.TemplateType = kRuleAllClients;
        rule.ClosingType = type;
        rules.insert(rule);
    }
    settings->SetClosePosRules(rules);
    // The rules found point into the record taken.
    const CLOSING_RUN_SETTINGS taken = CLOSING_RUN_SETTINGS::FromSettings(nullptr);
    // Client types 4 and 5 get the spot rule of type 0, the other spot clients type 1. The client
    // of market type 2 has no rule at all until the setting further down is switched on.
    struct Case {
        int marketType, clientType;
        bool result;
        int spotType;  // -1: none
        bool derivatives;
    } cases[] = {
        {0, 0, true, 1, true}, {0, 4, true, 0, true}, {0, 5, true, 0, true}, {0, 1, true, 1, true},
        {1, 2, true, 1, true}, {1, 4, true, 0, true}, {2, 3, false, -1, false},
    };
    for (const Case& c : cases) {
        FIRM_CLIENT client("F1", "C1", static_cast<uint8_t>(c.marketType), static_cast<uint8_t>(c.clientType));
        const CLOSE_POS_RULE* spot = nullptr;
        const CLOSE_POS_RULE* derivatives = nullptr;
        SCOPED_TRACE(std::to_string(c.marketType) + "/" + std::to_string(c.clientType));
        EXPECT_EQ(SelectClientRules(client, taken, &spot, &derivatives), c.result);
        // Where no spot rule is expected, only the return value and the derivatives pointer are
        // checked.
        if (c.spotType >= 0) {
            ASSERT_NE(spot, nullptr);
            EXPECT_EQ(spot->ClosingType, c.spotType);
        }
        EXPECT_EQ(derivatives != nullptr, c.derivatives);
    }
    // A derivatives-only client is closed by the derivatives rule when the setting is on.
    settings->SetCloseFuturesByFutRiskParams(true);
    // A second record is needed because the selection works from the record it is given, and the
    // first was taken before the setting changed.
    const CLOSING_RUN_SETTINGS derivativesTaken = CLOSING_RUN_SETTINGS::FromSettings(nullptr);
    FIRM_CLIENT client("F1", "C1", 2, 3);
    const CLOSE_POS_RULE* spot = nullptr;
    // The derivatives rule comes back through the spot output here, and the other output may be
    // null.
    EXPECT_TRUE(SelectClientRules(client, derivativesTaken, &spot, nullptr));
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->ClosingType, kClosingOnDerivatives);
    // With neither output asked for, the same client counts as having no rule.
    EXPECT_FALSE(SelectClientRules(client, derivativesTaken, nullptr, nullptr));
}

TEST_F(Closing, ClassOfASecurity) {
    market.AddClass("OTHR", "Other firm", "F2");
    market.AddSecurity("OTHR", "SBER");
    market.AddClass("TQTF", "Funds", "F1");
    market.AddSecurity("TQTF", "SBER");
    SimClient& client = market.AddClient("F1", "C1");
    // The order of this list counts: TQTF stands first and wins over TQBR when nothing else rules
    // it out.
    client.classList = "TQTF,TQBR";
    CLASS_INFO cls;
    // The class index works both ways: a suggestion going in, the class found coming out. The
    // security index starts at a junk value, to show that the call sets it.
    int classIndex = market.ClassIndex("OTHR"), secIndex = -5;
    // A suggested class of another firm is passed over for the host's list.
    ASSERT_TRUE(FindClassForSecurity("F1", "C1", nullptr, nullptr, "SBER", nullptr, 5, cls, &classIndex, &secIndex));
    EXPECT_EQ(classIndex, market.ClassIndex("TQTF"));
    EXPECT_EQ(secIndex, market.SecIndex("TQTF", "SBER"));
    // The trade account's "|" list leaves TQTF out.
    market.AddTradeAccount("F1", "L01", "TQBR|SMAL");
    // No suggestion this time, so the class has to come from the lists. TQBR is the only class
    // that stands in both the client's list and the account's.
    classIndex = -1;
    ASSERT_TRUE(FindClassForSecurity("F1", "C1", nullptr, nullptr, "SBER", "L01", 5, cls, &classIndex, &secIndex));
    EXPECT_EQ(classIndex, market.ClassIndex("TQBR"));
    EXPECT_EQ(RowText(cls.code), "TQBR");
    // A tag that the host's position tag does not match refuses every candidate.
    market.positionTags.push_back({"F1", "C1", market.ClassIndex("TQBR"), market.SecIndex("TQBR", "SBER"), 7, "EQTV"});
    // The tag is stored in capitals and asked for in small letters: the comparison ignores case.
    EXPECT_TRUE(IsClientTagForClass("F1", "C1", market.ClassIndex("TQBR"), market.SecIndex("TQBR", "SBER"), "eqtv"));
    // The index of TQBR left from the last call goes in as the suggestion, but the tag refuses it
    // too. A search that fails sets both indexes to -1, unlike the call with an empty code below.
    EXPECT_FALSE(FindClassForSecurity("F1", "C1", "USDR", nullptr, "SBER", "L01", 5, cls, &classIndex, &secIndex));
    EXPECT_EQ(classIndex, -1);
    EXPECT_EQ(secIndex, -1);
    // Empty codes fail without touching the outputs.
    classIndex = 3;
    EXPECT_FALSE(FindClassForSecurity("", "C1", nullptr, nullptr, "SBER", nullptr, 5, cls, &classIndex, &secIndex));
    EXPECT_EQ(classIndex, 3);
}

// Each field is NAME=value[]| in the order of the form. Prices carry the security's 2 decimals, so
// 99 is sent as 99.00. A market order is sent with PRICE=0 and TYPE=M in place of a limit price
// and TYPE=L.
TEST_F(Closing, TransactionTextsByteForByte) {
    // The class type decides what stands before the slash in CLIENT_CODE: the client code C1 for
    // type 0, the trade account L01 for types 3 and 4.
    struct Case {
        bool sell;
        double price;
        int16_t classType;
        const char* text;
    } cases[] = {
        {true, 101.5, 0,
         "CLASSCODE=TQBR[]|SECCODE=SBER[]|ACCOUNT=L01[]|OPERATION=S[]|PRICE=101.50[]|QUANTITY=3[]|TYPE=L[]|"
         "CLIENT_CODE=C1/close[]|ACTION=NEW_ORDER[]|"},
        {false, kMarketOrderPrice, 0,
         "CLASSCODE=TQBR[]|SECCODE=SBER[]|ACCOUNT=L01[]|OPERATION=B[]|PRICE=0[]|QUANTITY=3[]|TYPE=M[]|"
         "CLIENT_CODE=C1/close[]|ACTION=NEW_ORDER[]|"},
        {true, 99, 3,
         "CLASSCODE=TQBR[]|SECCODE=SBER[]|ACCOUNT=L01[]|OPERATION=S[]|PRICE=99.00[]|QUANTITY=3[]|TYPE=L[]|"
         "CLIENT_CODE=L01/close[]|ACTION=NEW_ORDER[]|"},
        {false, 99, 4,
         "CLASSCODE=TQBR[]|SECCODE=SBER[]|ACCOUNT=L01[]|OPERATION=B[]|PRICE=99.00[]|QUANTITY=3[]|TYPE=L[]|"
         "CLIENT_CODE=L01/close[]|ACTION=NEW_ORDER[]|"},
    };
    for (const Case& c : cases) {
        // The type is set on the market row before sending, as the text is built from the class at
        // that moment.
        market.classes[market.ClassIndex("TQBR")].row.type = c.classType;
        market.sentTransactions.clear();
        std::set<std::string> reported;
        std::ostringstream errors;
        int id = -1;
        ASSERT_TRUE(SendCloseOrder(Order(c.sell, c.price), "close", reported, &id, errors)) << errors.str();
        ASSERT_EQ(market.sentTransactions.size(), 1u);
        EXPECT_EQ(market.sentTransactions[0].text, c.text);
        // The id handed back is the one the terminal received, which lets a later reply be matched
        // to the order.
        EXPECT_EQ(id, market.sentTransactions[0].requestId);
    }
}

TEST_F(Closing, RefusedTextsAlwaysSayWhy) {
    std::set<std::string> reported;
    // The limit is 20 characters. C1/a long comment has 17 and goes whole; CLIENT123456/ takes 13,
    // so 7 of the comment remain, the last one a space. A comment holding []| is refused, because
    // that is the field terminator and it would end the client field early.
    struct Case {
        const char* client;
        const char* comment;
        bool sent;
        const char* field;  // the client field sent
    } cases[] = {
        {"C1", "a long comment", true, "C1/a long comment"},
        {"CLIENT123456", "a long comment", true, "CLIENT123456/a long "},  // only the comment is cut
        {"C1", "x[]|y", false, ""},
    };
    for (const Case& c : cases) {
        market.sentTransactions.clear();
        std::ostringstream errors;
        const bool sent = SendCloseOrder(Order(true, 100, c.client), c.comment, reported, nullptr, errors);
        EXPECT_EQ(sent, c.sent) << c.client;
        if (sent) {
            // The search includes the terminator, so a value that runs on past the expected end
            // does not match.
            EXPECT_NE(market.sentTransactions[0].text.find(std::string("CLIENT_CODE=") + c.field + "[]|"),
                      std::string::npos)
                << market.sentTransactions[0].text;
        } else {
            EXPECT_FALSE(errors.str().empty());
        }
    }
    // A field shorter than the code itself refuses the order with a text.
    market.classes[market.ClassIndex("TQBR")].transactions[0].fields[7].field.maxLength = 4;
    std::ostringstream errors;
    EXPECT_FALSE(SendCloseOrder(Order(true, 100, "CLIENT1"), "a long comment", reported, nullptr, errors));
    EXPECT_NE(errors.str().find("CLIENT1"), std::string::npos);
}

// ----- the staged sender

class StagedClosing : public Closing {
protected:
    void PrepareTest() override {
        Closing::PrepareTest();
        market.AddOrder("F1", "C1", "C1", true);
    }
    // Client C1 waits for the cancellations of order key 11 (request 501) and stop order key 12
    // (request 502); C2 for its stop order with the same key 11 (request 503).
    CLOSE_REQUEST_CLIENTS Clients() {
        CLOSE_REQUEST_CLIENTS clients;
        CLOSE_REQUEST_CLIENT& c1 = clients[FIRM_CLIENT("F1", "C1")];
        c1.Pending.emplace_back(kOrdersTable, 11, 0, 9011);
        // The id is set by hand, as if the cancellation had been sent. TakeReply finds the waiting
        // entry by this id, while the row events find it by table and key.
        c1.Pending.back().RequestId = 501;
        c1.Pending.emplace_back(kStopOrdersTable, 12, 0, 9012);
        c1.Pending.back().RequestId = 502;
        // A sale followed by a purchase, so the texts sent show whether the list order was kept.
        c1.Orders.push_back(Order(true, 100, "C1"));
        c1.Orders.push_back(Order(false, 101, "C1"));
        CLOSE_REQUEST_CLIENT& c2 = clients[FIRM_CLIENT("F1", "C2")];
        c2.Pending.emplace_back(kStopOrdersTable, 11, 0, 9021);
        c2.Pending.back().RequestId = 503;
        c2.Orders.push_back(Order(true, 100, "C2"));
        return clients;
    }
    // Only the key in the first four bytes is filled; the rest stays zero. The row lives on the
    // stack, so it is valid only while FireEvent runs.
    static void KillRow(int32_t key) {
        uint8_t row[24] = {};
        memcpy(row, &key, sizeof key);
        FireEvent(kEventKillReply, reinterpret_cast<INT_PTR>(row), 0, 0);
    }
    // The key is written over the start of the row. The event also carries the table, which keeps
    // stop order 11 of C2 apart from order 11 of C1.
    static void StopRow(int32_t key, bool active) {
        HOST_STOP_ORDER_ROW row = {};
        memcpy(&row, &key, sizeof key);
        row.flags = active ? 1 : 0;
        FireEvent(kEventOrderRow, kStopOrdersTable, reinterpret_cast<INT_PTR>(&row), 0);
    }
    // Counts what has reached the terminal since the list was last cleared, not what one request
    // has sent.
    size_t Sent() const { return market.sentTransactions.size(); }
};

TEST_F(StagedClosing, OrdersGoWhenTheLastCancellationIsDoneInAnyOrder) {
    // Each pass builds its own request and clears the list, so the second sequence starts from the
    // same state as the first.
    for (bool stopFirst : {false, true}) {
        market.sentTransactions.clear();
        CVantrel_CloseRequest request(Clients(), {});
        request.TakeReply(501, 3);  // done: still waits for the row
        request.TakeReply(502, 13);
        // None of these statuses may release the orders or drop the client: nothing is sent now,
        // and the rows that follow still complete the wait.
        for (int status : {0, 1, 7, 9, 10, 11, 12, 15, 16}) request.TakeReply(501, status);
        EXPECT_EQ(Sent(), 0u);
        // One of the two cancellations is done, which is not enough, because C1's orders wait for
        // both.
        if (stopFirst) StopRow(12, false); else KillRow(11);
        EXPECT_EQ(Sent(), 0u);
        StopRow(12, true);  // still active: nothing
        if (stopFirst) KillRow(11); else StopRow(12, false);
        ASSERT_EQ(Sent(), 2u);  // C1's orders, in list order
        EXPECT_NE(market.sentTransactions[0].text.find("OPERATION=S"), std::string::npos);
        EXPECT_NE(market.sentTransactions[1].text.find("OPERATION=B"), std::string::npos);
        // A client leaves the list once its orders are sent, so the one left is C2.
        EXPECT_EQ(request.GetClients().size(), 1u);  // C2 still waits: its key 11 is a stop order
    }
}

// A rejected cancellation has two outcomes. If the order may still be working, the client is
// dropped with a message and nothing is sent; if the table shows it is no longer active, the
// rejection counts as done.
TEST_F(StagedClosing, ARejectedKillOfAnActiveOrderHoldsTheOrders) {
    CVantrel_CloseRequest request(Clients(), {});
    // Cleared here, so the message count covers only what the reply causes.
    sim.ClearCalls();
    request.TakeReply(501, 4);  // order key 11 is not in the table: it may still work
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(sim.CountCalls(host_entry::ShowMessage), 1);
    // Both of C1's cancellations are now confirmed, yet its orders must not go out, as the
    // rejection has already removed the client.
    KillRow(11);
    StopRow(12, false);
    EXPECT_EQ(Sent(), 0u);  // C1 is gone for good
    // C2's stop order is no longer active: the rejection counts as an answer.
    market.AddStopOrder("F1", "C2", "C2", false);
    int32_t key = 11;
    // The new row is given key 11 by writing over its first bytes, so the lookup for C2's stop
    // order finds it and sees it inactive.
    memcpy(&market.stopOrders.back(), &key, sizeof key);
    request.TakeReply(503, 6);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_TRUE(request.GetClients().empty());
}

TEST_F(StagedClosing, RequestsStillHoldingOrdersAreReportedWhenDestroyed) {
    {
        // The inner block makes the destructor run before the checks below, since the notices come
        // from it.
        CVantrel_CloseRequest request(Clients(), {});
        sim.ClearCalls();
        // This completes one of C1's two waits. C2 is untouched, as its key 11 belongs to the stop
        // order table.
        KillRow(11);
    }
    // C1 waits for its stop order, C2 for its own: one notice each, nothing sent.
    EXPECT_EQ(sim.CountCalls(host_entry::ShowMessage), 2);
    EXPECT_EQ(Sent(), 0u);
}

TEST_F(StagedClosing, EachOrderReportsEvent1017WithTheRequestId) {
    CVantrel_CloseRequest request(Clients(), {});
    // C2 waits for this stop order alone and holds one order, so exactly one event is expected. C1
    // still waits and adds none.
    StopRow(11, false);  // C2
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0][0], request.GetId());
    EXPECT_EQ(g_sent[0][1], market.sentTransactions.back().requestId);
}

}  // namespace
