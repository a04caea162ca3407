// The buy-back of shorts the broker does not allow, the planned-order list entries with the host's
// amounts, the quoted client codes of the closing messages, and a buy-back sent and filled by the
// simulated terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "closing/orders/close_order_makers.h"
#include "closing/orders/close_request.h"
#include "closing/plan/closing_run.h"
#include "closing/plan/short_buyback.h"
#include "closing/ui/closing_consent.h"
#include "model/closing_shared.h"
#include "closing_fixture.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "model/position_flags.h"
#include "resources/resource.h"
#include "records/currency_record.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr double kAbsent = -1e9;

class ShortBuyBack : public HostTest, protected closing_test::OwnStore<> {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        store = closing_test::PrepareStockMarket(market);
        market.AddClass("SMAL", "Odd lots", "F1");
        SimClient& client = market.AddClient("F1", "C1");
        client.classList = "TQBR";
        client.limitKinds = {0};
        market.SetClientParam("F1", "C1", "", 0, 77, 0, true);
        market.SetClientParam("F1", "C1", "", 0, 58, 5, true);
    }
    void FinishTest() override {
        store.reset();
        settings.reset();
    }

    // A security of the shares class with an offer of 100 and the client's position in it under kind 0.
    int Security(const std::string& code, int lot, double scale = kAbsent) {
        SimSecurity& sec = market.AddSecurity("TQBR", code);
        sec.row.lotSize = lot;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        sec.row.type = 1;
        const int index = market.SecIndex("TQBR", code);
        market.SetSecParam(index, "OFFER", 100);
        if (scale != kAbsent) market.SetSecParam(index, "MAX_ACT_QTYSCALE", scale);
        market.positionTags.push_back({"F1", "C1", market.ClassIndex("TQBR"), index, 0, ""});
        return index;
    }
    void Hold(const std::string& code, double balance, int flags = 0) {
        market.AddDepoPosition("F1", "C1", "L01", code, 0, balance).classCode = "TQBR";
        if (flags) market.discounts.AddDiscount({"F1", "C1", code, 0, 0, 0, 0, 0, flags});
    }

    struct Plan {
        std::vector<PositionRecord> main, flagged;
        CLIENT_KEY_SET oddLots, unclosable;
        bool hasShorts = false;
    };
    Plan PlanClient() {
        Plan plan;
        CVantrel_MarginRow row("F1", "C1", "", 0, -1);
        CLOSE_RUN_OPTIONS options;
        PlanShortBuyBack(row, options, RunSettings(), plan.main, plan.flagged, plan.oddLots,
                         plan.unclosable, plan.hasShorts);
        return plan;
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(ShortBuyBack, ShortsAsRecordsOrRefusals) {
    enum Outcome { kNone, kMain, kFlagged, kOddLot, kUnclosable };
    struct Case {
        const char* name;
        double balance;
        int lot;
        double scale;
        bool firmInLots, smallLots;
        int flags;
        Outcome outcome;
        double qty;
        bool lotPrice;
    } cases[] = {
        {"below one unit", -0.5, 1, kAbsent, false, false, 0, kOddLot, 0, false},
        {"whole at scale 2", -3.0, 1, 2, false, false, 0, kMain, -3, false},
        {"fraction at scale 2", -3.25, 1, 2, false, false, 0, kOddLot, 0, false},
        {"fraction at scale 0", -3.25, 1, 0, false, false, 0, kMain, -4, false},
        {"fraction without a scale", -3.25, 1, kAbsent, false, false, 0, kMain, -4, false},
        {"firm counting in lots", -3, 10, kAbsent, true, false, 0, kMain, -30, false},
        {"odd lots without small lots", -15, 10, kAbsent, false, false, 0, kOddLot, 0, false},
        {"odd lots with small lots", -15, 10, kAbsent, false, true, 0, kMain, -15, true},
        {"allowed by the host", -3, 1, kAbsent, false, false, 16, kNone, 0, false},
        {"bought back apart", -3, 1, kAbsent, false, false, 8, kFlagged, -3, false},
        {"a long position", 5, 1, kAbsent, false, false, 0, kNone, 0, false},
        {"scale 18", -3, 1, 18, false, false, 0, kMain, -3, false},
        // Figures that cannot be worked with: skipped like a position without a class.
        {"negative scale", -3, 1, -1, false, false, 0, kUnclosable, 0, false},
        {"scale beyond 64 bits", -3, 1, 19, false, false, 0, kUnclosable, 0, false},
        {"lot size 0", -3, 0, kAbsent, false, false, 0, kUnclosable, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = "S" + std::to_string(n++);
        market.depoPositions.clear();
        market.discounts.clear();
        market.firms[0].qtyInLots = c.firmInLots;
        settings->SetUseSpecialLotsClass(kCloseMarketStock, c.smallLots);
        settings->SetSpecialLotsClassCode(kCloseMarketStock, "SMAL");
        const int index = Security(code, c.lot, c.scale);
        SimSecurity& odd = market.AddSecurity("SMAL", code);
        odd.row.priceScale = 2;
        odd.row.priceStep = 1;
        Hold(code, c.balance, c.flags);
        sim.ClearCalls();

        const Plan plan = PlanClient();
        EXPECT_EQ(plan.hasShorts, c.outcome != kNone);
        EXPECT_EQ(plan.oddLots.size(), c.outcome == kOddLot ? 1u : 0u);
        EXPECT_EQ(plan.unclosable.size(), c.outcome == kUnclosable ? 1u : 0u);
        ASSERT_EQ(plan.main.size(), c.outcome == kMain ? 1u : 0u);
        ASSERT_EQ(plan.flagged.size(), c.outcome == kFlagged ? 1u : 0u);
        if (c.outcome == kMain || c.outcome == kFlagged) {
            const PositionRecord& r = c.outcome == kMain ? plan.main[0] : plan.flagged[0];
            EXPECT_EQ(r.Kind, kPositionSecurity);
            EXPECT_DOUBLE_EQ(r.Qty, c.qty);
            EXPECT_DOUBLE_EQ(r.QtyLimit, -c.qty);
            EXPECT_DOUBLE_EQ(r.QuotePrice, 100);
            EXPECT_EQ(r.SecIndex, index);
            EXPECT_STREQ(r.InstrumentCode, code.c_str());
            EXPECT_STREQ(r.Account, "L01");
            EXPECT_STREQ(r.ClientCode, "C1");
            EXPECT_EQ(r.LotPrice != 0, c.lotPrice);
        }
    }
}

TEST_F(ShortBuyBack, AClientRefusedAsAWholeKeepsNoRecordsAndAnUnclosableShortKeepsTheOthers) {
    Security("GOOD", 1);
    Security("NOPRICE", 1);
    market.secParams.erase(market.secParams.end() - 1);  // no offer: no price
    market.AddDepoPosition("F1", "C1", "L01", "NOCLASS", 0, -4);
    Hold("GOOD", -2);
    Hold("NOPRICE", -2);
    market.AddMoneyPosition("F1", "C1", "", "SUR", 0, 1000);
    Plan plan = PlanClient();
    ASSERT_EQ(plan.main.size(), 1u);
    EXPECT_STREQ(plan.main[0].InstrumentCode, "GOOD");
    EXPECT_STREQ(plan.main[0].RefCode, "SUR");
    EXPECT_EQ(plan.unclosable.size(), 1u);
    EXPECT_TRUE(plan.oddLots.empty());

    // A later short below one unit refuses the whole client: nothing of it is appended.
    Security("TINY", 1);
    Hold("TINY", -0.5);
    plan = PlanClient();
    EXPECT_TRUE(plan.main.empty());
    EXPECT_EQ(plan.oddLots.size(), 1u);
    EXPECT_TRUE(plan.hasShorts);
}

TEST_F(ShortBuyBack, OnlySpotClientsOfTypes4And5) {
    Security("S", 1);
    Hold("S", -2);
    for (int type = 0; type <= 5; ++type) {
        for (int marketType = 0; marketType <= 2; ++marketType) {
            market.clientParams.clear();
            market.SetClientParam("F1", "C1", "", 0, 77, marketType, true);
            market.SetClientParam("F1", "C1", "", 0, 58, type, true);
            const bool planned = (type == 4 || type == 5) && marketType != 2;
            EXPECT_EQ(PlanClient().main.size(), planned ? 1u : 0u) << type << " " << marketType;
        }
    }
}

TEST_F(ShortBuyBack, TradeAccountOfTheClientsRows) {
    market.AddDepoPosition("F1", "C1", "L00", "A", -1, 0);
    market.AddDepoPosition("F1", "C1", "L01", "A", 0, 0);
    market.AddDepoPosition("F1", "C1", "L02", "A", 0, 0);
    market.AddDepoPosition("F1", "C2", "L03", "A", 0, 0);
    const FIRM_CLIENT client("F1", "C1");
    struct Case {
        std::set<std::string> accounts;
        const char* expected;
    } cases[] = {
        {{"L02", "L01"}, "L01"}, {{"L02"}, "L02"}, {{"L00"}, ""},  // a negative kind does not count
        {{"L03"}, ""},                                           // another client's row
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindClientTradeAccount(client, &c.accounts), c.expected);
    EXPECT_EQ(FindClientTradeAccount(client, nullptr), "");
    EXPECT_EQ(GetKindMainCurrency({{0, "SUR"}, {2, "USD"}}, 2), "USD");
    EXPECT_EQ(GetKindMainCurrency({{0, "SUR"}}, 1), "");
}

TEST_F(ShortBuyBack, BoughtBackOrdersFilledByTheTerminalLeaveNoShort) {
    closing_test::AddCloseOrderForm(market, "TQBR");
    Security("S", 10);
    Hold("S", -30);
    market.AddMoneyPosition("F1", "C1", "", "SUR", 0, 10000);
    Plan plan = PlanClient();
    ASSERT_EQ(plan.main.size(), 1u);
    std::vector<CLOSE_ORDER> orders;
    CloseWholePositions(RunSettings(), plan.main, orders);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].RawQty, 30);
    EXPECT_EQ(orders[0].Sell, 0);
    std::set<std::string> reported;
    std::ostringstream errors;
    int requestId = 0;
    ASSERT_TRUE(SendCloseOrder(orders[0], "", reported, &requestId, errors)) << errors.str();

    EXPECT_EQ(market.FillSentOrders(), 1);
    EXPECT_EQ(market.FillSentOrders(), 0);  // filled once
    EXPECT_DOUBLE_EQ(market.depoPositions[0].row.values[2], 0);
    EXPECT_DOUBLE_EQ(market.moneyPositions[0].row.values[2], (10000 - 30 * 100) * 100.0);
    plan = PlanClient();
    EXPECT_FALSE(plan.hasShorts);
    EXPECT_TRUE(plan.main.empty());
}

// A filled order that names no firm is booked to the client's own positions, also in a class that a
// partner firm keeps: a client the partner firm has too is that firm's there.
TEST_F(ShortBuyBack, AFillInAPartnerFirmsClassMovesTheClientsOwnPositions) {
    market.AddClass("RPMA", "Partner REPO", "F2");
    SimTransForm& form = closing_test::AddCloseOrderForm(market, "RPMA");
    const int classIndex = market.ClassIndex("RPMA");
    const int position = static_cast<int>(market.classes[classIndex].transactions.size()) - 1;
    ASSERT_EQ(&market.classes[classIndex].transactions[position], &form);
    market.AddSecurity("RPMA", "S").row.lotSize = 10;
    market.AddDepoPosition("F1", "C1", "L01", "S", 0, 100);
    market.AddDepoPosition("F1", "D1", "L01", "S", 0, 500);
    market.AddDepoPosition("F2", "D1", "D01", "S", 0, 100);
    struct Case {
        const char* client;
        const char* account;
        const char* side;
        size_t row;       // the depo row that moves
        double balance;   // its balance after the fill of 2 lots
    } cases[] = {
        {"C1", "L01", "S", 0, 80},   // the client's own firm: the class's firm does not have it
        {"D1", "D01", "B", 2, 120},  // the partner firm's own donor
    };
    const size_t firstRow = market.depoPositions.size() - 3;
    for (const Case& c : cases) {
        const std::string text = std::string("CLASSCODE=RPMA[]|SECCODE=S[]|ACCOUNT=") + c.account + "[]|OPERATION=" + c.side +
                                 "[]|PRICE=10[]|QUANTITY=2[]|CLIENT_CODE=" + c.client + "/day";
        market.sentTransactions.push_back({classIndex, position, text, 0, 1});
        EXPECT_TRUE(market.FillSentOrder(market.sentTransactions.size() - 1)) << c.client;
        EXPECT_DOUBLE_EQ(market.depoPositions[firstRow + c.row].row.values[2], c.balance) << c.client;
    }
    EXPECT_DOUBLE_EQ(market.depoPositions[firstRow + 1].row.values[2], 500);  // the own firm's D1 untouched
    EXPECT_EQ(market.depoPositions.size(), firstRow + 3);                       // no row under a stranger firm
}

// The terminal keeps a position per trade account: a fill moves the row of the account its order names,
// not the client's first row of the security; an account the client holds none on gets a row of its
// own, of the limit kind and class of the client's first row; an order without an account takes the
// first row.
TEST_F(ShortBuyBack, AFillMovesTheRowOfTheOrdersAccount) {
    closing_test::AddCloseOrderForm(market, "TQBR");
    const int classIndex = market.ClassIndex("TQBR");
    const int position = static_cast<int>(market.classes[classIndex].transactions.size()) - 1;
    Security("S", 10);
    const size_t first = market.depoPositions.size();
    market.AddDepoPosition("F1", "C1", "L02", "S", 2, 100).classCode = "TQBR";
    market.AddDepoPosition("F1", "C1", "L01", "S", 2, 100).classCode = "TQBR";
    struct Case {
        const char* account;  // the order's; empty: none named
        const char* side;
        std::vector<double> rows;  // the client's rows of S after the fill of 2 lots, the first first
    } cases[] = {
        {"L01", "S", {100, 80}},       // the second row, its own account's
        {"L02", "S", {80, 80}},        // the first row
        {"L03", "B", {80, 80, 20}},    // an account without a row: a row of its own
        {"L03", "S", {80, 80, 0}},     // that row found again
        {"", "S", {60, 80, 0}},        // no account: the first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " " + c.side);
        const std::string text = std::string("CLASSCODE=TQBR[]|SECCODE=S[]|ACCOUNT=") + c.account + "[]|OPERATION=" +
                                 c.side + "[]|PRICE=10[]|QUANTITY=2[]|CLIENT_CODE=C1/day";
        market.sentTransactions.push_back({classIndex, position, text, 0, 1});
        ASSERT_TRUE(market.FillSentOrder(market.sentTransactions.size() - 1));
        std::vector<double> rows;
        for (size_t i = first; i < market.depoPositions.size(); ++i) rows.push_back(market.depoPositions[i].row.values[2]);
        EXPECT_EQ(rows, c.rows);
    }
    ASSERT_EQ(market.depoPositions.size(), first + 3);
    const SimDepoPosition& own = market.depoPositions[first + 2];
    EXPECT_STREQ(own.row.tradeAccount, "L03");
    EXPECT_EQ(own.row.limitKind, 2);
    EXPECT_EQ(own.classCode, "TQBR");
}

// A trade of the client's own order that the module never sent (from the client's own terminal) is
// booked to its positions and money as a fill and listed among the terminal's trades; one the terminal
// cannot book moves nothing.
TEST_F(ShortBuyBack, AClientsOwnTradeIsBookedAsAFillAndListedAmongTheTrades) {
    Security("S", 10);
    Hold("S", 50);
    const size_t depo = market.depoPositions.size() - 1;
    market.AddMoneyPosition("F1", "C1", "", "SUR", 0, 0);
    const size_t money = market.moneyPositions.size() - 1;
    struct Case {
        const char* security;
        bool sell;
        double lots, price;
        bool booked;
        double held, owed;  // the position and the money afterwards
    } cases[] = {
        {"S", false, 10, 10, true, 150, -1000},  // bought on margin: the shares held, their price owed
        {"S", true, 2, 12, true, 130, -760},
        {"X", false, 1, 10, false, 130, -760},  // a security the terminal does not know
        {"S", false, 0, 10, false, 130, -760},
        {"S", false, std::nan(""), 10, false, 130, -760},
        {"S", false, 1, -10, false, 130, -760},
        {"S", false, 1, INFINITY, false, 130, -760},
    };
    const size_t tradesBefore = market.trades.size();
    size_t booked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.security) + " " + std::to_string(c.lots) + " at " + std::to_string(c.price));
        EXPECT_EQ(market.BookClientTrade("F1", "C1", "L01", "TQBR", c.security, c.sell, c.lots, c.price), c.booked);
        booked += c.booked ? 1 : 0;
        EXPECT_DOUBLE_EQ(market.depoPositions[depo].row.values[2], c.held);
        EXPECT_DOUBLE_EQ(market.moneyPositions[money].row.values[2], c.owed * 100);
        ASSERT_EQ(market.trades.size(), tradesBefore + booked);
    }
    const HOST_TRADE_ROW& sold = market.trades.back();
    EXPECT_STREQ(sold.clientCode, "C1");
    EXPECT_EQ(sold.secIndex, market.SecIndex("TQBR", "S"));
    EXPECT_EQ(sold.flags & 0x4, 0x4);
    EXPECT_EQ(sold.quantity, 20);
    EXPECT_DOUBLE_EQ(sold.amount, 24000);
    EXPECT_EQ(market.depoPositions.size(), depo + 1);  // no row of its own for the trade
}

// The step over the selected clients, with the message box's answers scripted.
class ShortBuyBackStep : public ShortBuyBack {
protected:
    void PrepareTest() override {
        ShortBuyBack::PrepareTest();
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        SetMarketEnabled(kStockMarketId, 1);
        for (const char* code : {"C2", "C3"}) {
            SimClient& client = market.AddClient("F1", code);
            client.classList = "TQBR";
            client.limitKinds = {0};
            market.SetClientParam("F1", code, "", 0, 77, 0, true);
            market.SetClientParam("F1", code, "", 0, 58, 4, true);
        }
        Security("S", 10);
        SimTransForm& form = market.AddTransaction("TQBR", 1, 4);
        form.desc.extra = 1;
    }
    void HoldFor(const char* client, const char* code, double balance, int flags = 0) {
        market.AddDepoPosition("F1", client, "L01", code, 0, balance).classCode = "TQBR";
        market.positionTags.push_back({"F1", client, market.ClassIndex("TQBR"), market.SecIndex("TQBR", code), 0, ""});
        if (flags) market.discounts.AddDiscount({"F1", client, code, 0, 0, 0, 0, 0, flags});
    }
    // Answers the next message box with a list by pressing the button, and keeps its texts.
    void Answer(int button) { closing_test::AnswerNextBox(sim, button, boxes); }
    struct Run {
        bool stop;
        CLIENT_KEY_SET withShorts, refused;
        CLIENT_CLOSE_ORDER_LIST list;
    };
    Run RunStep(const CLOSE_RUN_OPTIONS& options = CLOSE_RUN_OPTIONS(), bool filterPasses = true) {
        Run run;
        const std::set<FIRM_CLIENT_TAG> selected = {FIRM_CLIENT_TAG("F1", "C1", ""), FIRM_CLIENT_TAG("F1", "C2", ""),
                                                    FIRM_CLIENT_TAG("F1", "C3", "")};
        for (const FIRM_CLIENT_TAG& key : selected) store->Row("F1", key.GetClientCode());  // the pass's rows
        CLOSE_POS_RULE rule;
        run.stop = PlanShortBuyBacks(ClosingConsentByMessageBoxes(sim.MainWindow()), selected, &rule,
                                     [&](CVantrel_MarginRow&, const CLOSE_RUN_OPTIONS&, const CLOSE_POS_RULE* spot,
                                         const CLOSE_POS_RULE*) { return filterPasses && spot == &rule; },
                                     options, RunSettings(), run.withShorts, run.refused,
                                     run.list);
        return run;
    }
    static std::set<std::string> Codes(const CLIENT_KEY_SET& clients) {
        std::set<std::string> codes;
        for (const auto& c : clients) codes.insert(c.GetClientCode());
        return codes;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& line : sim.MessageWindow()) lines.push_back(line.text);
        return lines;
    }
    // A run by codes on the stock market over the clients, each below the funds level that such a run
    // takes a spot client at.
    void TakeByCodes(std::initializer_list<const char*> codes) {
        for (const char* code : codes) {
            runClients.insert(FIRM_CLIENT_TAG("F1", code, ""));
            store->Row("F1", code).SetSpotFundsLevel(0.5);
        }
        runParams.criterion = kCloseByCodes;
        runParams.selectedClients = &runClients;
        runOptions.StockMarket = runOptions.StockMarketEnabled = true;
    }
    // Without `template_` each client is closed by its own rules.
    CVantrel_ClosingRun MakeRun(const CLOSING_RUN_SETTINGS& taken, ClosingConsentCallback consent,
                                bool template_ = true) {
        return CVantrel_ClosingRun(runParams, runOptions, taken, runClients, template_ ? &runRule : nullptr,
                                   std::move(consent));
    }
    std::vector<std::string> boxes;
    std::set<FIRM_CLIENT_TAG> runClients;
    CLOSE_RUN_PARAMS runParams;
    CLOSE_RUN_OPTIONS runOptions;
    CLOSE_POS_RULE runRule;
};

TEST_F(ShortBuyBackStep, NoShortsShowNothing) {
    HoldFor("C1", "S", 30);
    const Run run = RunStep();
    EXPECT_FALSE(run.stop);
    EXPECT_TRUE(run.withShorts.empty());
    EXPECT_TRUE(run.refused.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(sim.Script().modalActions.empty() && Lines().empty());
}

TEST_F(ShortBuyBackStep, EachAnswerOfTheQuestion) {
    struct Case {
        int button;
        bool stop;
        size_t orders;
        std::set<std::string> refused;
    } cases[] = {
        {IDYES, true, 2, {}},
        {IDNO, false, 0, {"C1", "C2"}},
        {IDCANCEL, true, 0, {}},
    };
    HoldFor("C1", "S", -30);
    HoldFor("C2", "S", -20, 8);  // bought back apart, asked together
    HoldFor("C3", "S", 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        boxes.clear();
        sim.ClearCalls();
        const size_t lines = Lines().size();
        Answer(c.button);
        const Run run = RunStep();
        EXPECT_EQ(run.stop, c.stop);
        EXPECT_EQ(Codes(run.withShorts), (std::set<std::string>{"C1", "C2"}));
        EXPECT_EQ(Codes(run.refused), c.refused);
        ASSERT_EQ(run.list.size(), c.orders);
        EXPECT_EQ(boxes, std::vector<std::string>{"Close positions"});
        if (c.orders) {
            EXPECT_STREQ(run.list[0].Client.GetClientCode(), "C1");
            EXPECT_EQ(run.list[0].Order.Sell, 0);
            EXPECT_EQ(run.list[0].Order.RawQty, 30);
            EXPECT_STREQ(run.list[1].Client.GetClientCode(), "C2");
            EXPECT_EQ(run.list[1].Order.RawQty, 20);
        }
        if (c.button == IDNO) {
            ASSERT_EQ(Lines().size(), lines + 1);
            EXPECT_EQ(Lines().back(), "Closing short positions by 'C1','C2' canceled by user. Unable further closing");
        } else {
            EXPECT_EQ(Lines().size(), lines);
        }
    }
    // A client the dialog's filter leaves out is not looked at.
    boxes.clear();
    const Run filtered = RunStep(CLOSE_RUN_OPTIONS(), false);
    EXPECT_FALSE(filtered.stop);
    EXPECT_TRUE(filtered.withShorts.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShortBuyBackStep, RefusedClientsAreShownAndTheOthersAsked) {
    HoldFor("C1", "S", -15);  // not whole lots, no small lots
    HoldFor("C2", "S", -20);
    market.AddDepoPosition("F1", "C3", "L01", "NOCLASS", 0, -5);  // no class: unclosable
    Answer(IDOK);
    Answer(IDOK);
    Answer(IDCANCEL);
    const Run run = RunStep();
    EXPECT_TRUE(run.stop);
    EXPECT_EQ(Codes(run.refused), (std::set<std::string>{"C1", "C3"}));
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Unable closing positions for 'C3'", "Unable closing positions for 'C1'"}));
}

TEST_F(ShortBuyBackStep, ShortsClosedOnlyApartStopTheRun) {
    HoldFor("C1", "S", -30);
    HoldFor("C2", "S", -20, 8);
    CLOSE_RUN_OPTIONS options;
    options.CloseOnlyByNonMargin = true;
    Answer(IDOK);
    const Run run = RunStep(options);
    EXPECT_TRUE(run.stop);
    EXPECT_TRUE(run.list.empty());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(sim.Script().modalActions.empty());
}

// The closing run from tables: its questions go to the callback, no window is shown, and the answer
// to the buy-back question decides the run.
TEST_F(ShortBuyBackStep, TheRunAsksItsCallbackAndFollowsTheAnswer) {
    HoldFor("C1", "S", -30);
    HoldFor("C2", "S", -20, 8);
    HoldFor("C3", "S", 50);
    TakeByCodes({"C1", "C2", "C3"});
    struct Case {
        ClosingConsent answer;
        bool wentOn;
        std::set<std::string> planned;  // clients with planned buy-backs
    } cases[] = {
        {ClosingConsent::kYes, false, {"C1", "C2"}},
        {ClosingConsent::kNo, true, {}},
        {ClosingConsent::kCancel, false, {}},
    };
    // The record's own defaults, over the test's store.
    CLOSING_RUN_SETTINGS defaults;
    defaults.store = store.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        std::vector<std::pair<ClosingQuestion, std::set<std::string>>> asked;
        CVantrel_ClosingRun run = MakeRun(defaults,
                                          [&](ClosingQuestion question, const std::set<FIRM_CLIENT_TAG>& concerned) {
                                              asked.emplace_back(question, Codes(concerned));
                                              return c.answer;
                                          });
        CLOSING_RUN_RESULT result;
        EXPECT_EQ(run.Run(result), c.wentOn);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, ClosingQuestion::kBuyBackShortsNow);
        EXPECT_EQ(asked[0].second, (std::set<std::string>{"C1", "C2"}));
        EXPECT_EQ(Codes(result.closingLogClients).count("C1") + Codes(result.closingLogClients).count("C2"), 2u);
        std::set<std::string> planned;
        for (const CLOSE_PLANNED_ORDER& entry : result.plannedOrders) {
            if (entry.order.Sell == 0) planned.insert(entry.client.GetClientCode());
        }
        EXPECT_EQ(planned, c.planned);
        if (c.wentOn) {
            // The refused clients get no orders of the main pass either.
            for (const CLOSE_PLANNED_ORDER& entry : result.plannedOrders) {
                EXPECT_STREQ(entry.client.GetClientCode(), "C3");
            }
        }
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(sim.Script().modalActions.empty());
}

// The run takes its settings when it starts: the risk manager saving the settings sheet while the run
// waits for an answer does not change what the rest of the run does. Each setting is one the run reads
// after its first question; a run that changes it on the way must do what a run with the value it
// started with does, and the two values must make the run differ.
TEST_F(ShortBuyBackStep, TheRunKeepsTheSettingsItStartedWith) {
    HoldFor("C1", "S", -30);
    HoldFor("C3", "S", 50);
    // C3 is a sub-client of a sub-broker the run does not take.
    market.FindClient("F1", "C3")->secondCode = "SB";
    TakeByCodes({"C1", "C3"});
    static const std::set<std::string> kStockClasses = {"TQBR"};
    static const CLOSE_POS_RULE_SET kFundsLevelRules = [] {
        CLOSE_POS_RULE rule;
        rule.TemplateType = kRuleAllClients;
        rule.ClosingType = kClosingByFundsLevel;
        return CLOSE_POS_RULE_SET{rule};
    }();
    struct Case {
        const char* name;
        void (*set)(CVantrel_Settings& settings, bool on);
        ClosingConsent buyBack;  // the answer to the buy-back question
        bool template_ = true;   // the dialog's rule, else each client's own
    } cases[] = {
        {"sub-brokers closed through their sub-clients",
         [](CVantrel_Settings& s, bool on) { s.SetCloseSubbrokerViaSubclients(on); }, ClosingConsent::kNo},
        {"buy-backs of the market-order classes listed at the market",
         [](CVantrel_Settings& s, bool on) { s.SetCloseMktClasses(on ? kStockClasses : std::set<std::string>{}); },
         ClosingConsent::kYes},
        {"the clients' own rules",
         [](CVantrel_Settings& s, bool on) { s.SetClosePosRules(on ? kFundsLevelRules : CLOSE_POS_RULE_SET{}); },
         ClosingConsent::kNo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the run asked and planned, the setting `on` when it starts and the other way round from
        // its first question on when `changed`.
        auto play = [&](bool on, bool changed) {
            c.set(*settings, on);
            std::ostringstream did;
            const auto consent = [&](ClosingQuestion question, const std::set<FIRM_CLIENT_TAG>&) {
                did << "asked " << static_cast<int>(question) << "; ";
                if (changed) c.set(*settings, !on);
                return question == ClosingQuestion::kBuyBackShortsNow ? c.buyBack : ClosingConsent::kNo;
            };
            CVantrel_ClosingRun run = MakeRun(RunSettings(), consent, c.template_);
            CLOSING_RUN_RESULT result;
            const bool wentOn = run.Run(result);
            did << "went on " << wentOn << "; ";
            for (const CLOSE_PLANNED_ORDER& entry : result.plannedOrders) {
                did << entry.client.GetClientCode() << (entry.order.Sell ? " sells at " : " buys at ")
                    << entry.order.Price << "; ";
            }
            return did.str();
        };
        for (const bool on : {true, false}) {
            SCOPED_TRACE(on);
            const std::string steady = play(on, false);
            EXPECT_NE(steady, play(!on, false));
            EXPECT_EQ(play(on, true), steady);
        }
    }
}

class PlannedOrderList : public HostTest {
protected:
    void PrepareTest() override { settings = std::make_unique<CVantrel_Settings>(); }
    void FinishTest() override { settings.reset(); }
    static CLOSE_ORDER Order(int market, const char* client, const char* account, int sell) {
        CLOSE_ORDER order(market, 0);
        order.SetFirmCode("F1");
        order.SetClassCode("TQBR");
        order.SetSecCode("SBER");
        order.SetClientCode(client);
        order.SetAccount(account);
        order.Sell = sell;
        order.Price = 250;
        order.RawQty = 305;
        order.QtyDivisor = 100;  // 3 lots; the odd units are dropped
        return order;
    }
    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(PlannedOrderList, EntriesWithTheHostsAmountsAtThePlannedPrice) {
    market.commissionRate = 0.01;
    sim.Script().orderValueAdditional = 7;
    settings->SetCloseMktClasses({"TQBR"});
    const std::vector<CLOSE_ORDER> orders = {Order(kCloseMarketStock, "C1", "L01", 0),
                                             Order(kCloseMarketFx, "", "L02", 1),
                                             Order(kCloseMarketDerivatives, "C3", "L03", 1)};
    CLIENT_CLOSE_ORDER_LIST list;
    AddOrdersToList(orders, CLOSING_RUN_SETTINGS::FromSettings(nullptr), list);
    ASSERT_EQ(list.size(), 3u);
    const char* clients[] = {"C1", "L02", "C3"};
    const double prices[] = {kMarketOrderPrice, 250, kMarketOrderPrice};  // FX orders keep their price
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(list[i].Client.GetClientCode(), clients[i]);
        EXPECT_STREQ(list[i].Client.GetFirmCode(), "F1");
        EXPECT_DOUBLE_EQ(list[i].Order.Price, prices[i]);
        EXPECT_DOUBLE_EQ(list[i].Order.Amount, 250 * 3);
        EXPECT_DOUBLE_EQ(list[i].Order.Amount2, 7);
        EXPECT_DOUBLE_EQ(list[i].Order.ClientAmount, 250 * 3 * 0.01);
        EXPECT_NE(list[i].Order.Number, orders[i].Number);
    }
    const auto values = sim.CallsTo(host_entry::CalcOrderValue);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].args, "F1|TQBR|SBER|250.000000|3|0|1");
    EXPECT_EQ(values[1].args, "F1|TQBR|SBER|250.000000|3|0|0");

    // The dialog's own client for every order; failed amounts keep what the order had.
    sim.Script().orderValueFails = true;
    CLOSE_ORDER priced = Order(kCloseMarketStock, "C1", "L01", 0);
    priced.Amount = 11;
    priced.Amount2 = 12;
    list.clear();
    AddClientOrdersToList(FIRM_CLIENT("F1", "X9"), {priced, priced}, CLOSING_RUN_SETTINGS::FromSettings(nullptr),
                          list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1].Client.GetClientCode(), "X9");
    EXPECT_DOUBLE_EQ(list[1].Order.Amount, 11);
    EXPECT_DOUBLE_EQ(list[1].Order.Amount2, 12);
}

class QuotedCodes : public HostTest {};

TEST_F(QuotedCodes, AppendedWithinTheText) {
    market.AddClient("F1", "C1");
    market.AddClient("F1", "C2").name = "Ivanov";
    market.AddClient("F1", "C3");
    const std::set<FIRM_CLIENT_TAG> keys = {FIRM_CLIENT_TAG("F1", "C1", ""), FIRM_CLIENT_TAG("F1", "C2", ""),
                                            FIRM_CLIENT_TAG("F1", "C3", "")};
    struct Case {
        const char* start;
        size_t limit, size;
        const char* expected;
    } cases[] = {
        {"", 2, 257, "'C1','Ivanov',..."},
        {"", 3, 257, "'C1','Ivanov','C3'"},
        {"", 10, 257, "'C1','Ivanov','C3'"},
        {"Clients", 1, 257, "Clients,'C1',..."},
        {"", 0, 257, ",..."},
        {"", 3, 9, "'C1','Iv"},  // cut to the buffer, terminated
        {"abc", 3, 4, "abc"},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.size + 1, 'x');  // a guard byte past the buffer
        strcpy(text.data(), c.start);
        JoinQuotedCodes(keys, c.limit, text.data(), c.size);
        EXPECT_STREQ(text.data(), c.expected);
        EXPECT_EQ(text[c.size], 'x');
    }
}

}  // namespace

namespace {

// Short currencies bought back through FX instruments, with the client's kinds 0 and 1.
class CurrencyBuyBack : public HostTest, protected closing_test::OwnStore<> {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        store = closing_test::SurFirmStore();
        settings->SetCloseCurrencyPositions(true);
        settings->SetMarketClassCode(2, "CETS");
        CURRENCY_RECORD_SET entries;
        CURRENCY_RECORD usdEntry(0, "USD");
        usdEntry.SetCodes({"USDRUB_TOM", "USDRUB_TMS"});
        CURRENCY_RECORD tryEntry(0, "TRY");
        tryEntry.SetCodes({"USDTRY_TOM"});
        CURRENCY_RECORD surEntry(0, "SUR");
        surEntry.SetCodes({"USDRUB_TOM"});
        entries.insert(usdEntry);
        entries.insert(tryEntry);
        entries.insert(surEntry);
        settings->SetCurrencyPairs(2, entries);
        market.AddFirm("F1");
        market.AddClass("CETS", "Currency", "F1");
        market.AddClient("F1", "C1").limitKinds = {0, 1};
        for (int kind = 0; kind <= 1; ++kind) {
            market.SetClientParam("F1", "C1", "", kind, 58, 4, true);
            market.SetClientParam("F1", "C1", "", kind, 77, 0, true);
            market.AddMoneyPosition("F1", "C1", "", "SUR", kind, 100000);
        }
        Pair("USDRUB_TOM", "USD", "SUR", 1000, 0);
        Pair("USDRUB_TMS", "USD", "SUR", 1000, 1);
        Pair("USDTRY_TOM", "USD", "TRY", 1, 0);
        market.crossRates.push_back({"USD", "SUR", 100});
        market.crossRates.push_back({"USD", "TRY", 90});
        market.AddDepoPosition("F1", "C1", "FX01", "NONE", 0, 0);
    }
    void FinishTest() override {
        store.reset();
        settings.reset();
    }
    void Pair(const char* code, const char* base, const char* quote, int lot, int kind) {
        market.AddCurrencyPair("CETS", code, base, quote, lot);
        const int index = market.SecIndex("CETS", code);
        market.SetSecParam(index, "BID", 99);
        market.SetSecParam(index, "OFFER", 101);
        market.SetTradeLimitKind("F1", "C1", "CETS", code, kind, "");
    }
    // A short whose short discount the host gives as infinite (or as `discount`).
    void Short(const char* currency, int kind, double balance, double discount = kHostInfinity) {
        market.AddMoneyPosition("F1", "C1", "", currency, kind, balance);
        market.discounts.AddDiscount({"F1", "C1", currency, kind, 0, discount, 0, discount, 0});
    }
    struct Plan {
        std::vector<PositionRecord> main, flagged;
        CLIENT_KEY_SET oddLots, unclosable;
        bool hasShorts = false;
    };
    Plan PlanClient(const std::set<std::string>& accounts = {"FX01"}) { return PlanClientOn(RunSettings(), accounts); }
    // The plan of a run that took `taken` when it started.
    Plan PlanClientOn(const CLOSING_RUN_SETTINGS& taken, const std::set<std::string>& accounts = {"FX01"}) {
        Plan plan;
        // The pass's rows of the client's kinds.
        CVantrel_MarginRow* row = &store->Row("F1", "C1", "", 0);
        store->Row("F1", "C1", "", 1);
        CLOSE_RUN_OPTIONS options;
        options.FxAccounts = &accounts;
        PlanShortBuyBack(*row, options, taken, plan.main, plan.flagged, plan.oddLots,
                         plan.unclosable, plan.hasShorts);
        return plan;
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(CurrencyBuyBack, ShortCurrenciesBoughtBackThroughTheirPairs) {
    struct Record {
        const char* instrument;
        int kind;
        double qty;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> usdShorts;  // kind, balance
        double tryShort;
        double discount;
        bool withAccount;
        bool hasShorts;
        size_t unclosable;
        std::vector<Record> records;
    } cases[] = {
        {"base currency", {{0, -25000}}, 0, kHostInfinity, true, true, 0, {{"USDRUB_TOM", 0, -25000}}},
        // The pair trades in its base currency: 900,000 of the quote at 90 is 10,000 of the base.
        {"quote currency", {}, -900000, kHostInfinity, true, true, 0, {{"USDTRY_TOM", 0, -10000}}},
        {"whole lots only", {{0, -25400}}, 0, kHostInfinity, true, true, 0, {{"USDRUB_TOM", 0, -25000}}},
        {"a finite discount", {{0, -25000}}, 0, 0.5, true, false, 0, {}},
        {"no trade account", {{0, -25000}}, 0, kHostInfinity, false, true, 0, {}},
        // Covering kind 0 raises kind 1 by the same amount: only the rest is bought back there.
        {"later kind raised", {{0, -25000}, {1, -40000}}, 0, kHostInfinity, true, true, 0,
         {{"USDRUB_TOM", 0, -25000}, {"USDRUB_TMS", 1, -15000}}},
        {"later kind covered", {{0, -25000}, {1, -25000}}, 0, kHostInfinity, true, true, 0,
         {{"USDRUB_TOM", 0, -25000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        market.moneyPositions.erase(market.moneyPositions.begin() + 2, market.moneyPositions.end());
        market.discounts.clear();
        for (const auto& [kind, balance] : c.usdShorts) Short("USD", kind, balance, c.discount);
        if (c.tryShort) Short("TRY", 0, c.tryShort, c.discount);
        sim.ClearCalls();
        const size_t lines = sim.MessageWindow().size();
        const Plan plan = c.withAccount ? PlanClient() : PlanClient({});
        EXPECT_EQ(plan.hasShorts, c.hasShorts);
        EXPECT_EQ(plan.unclosable.size(), c.unclosable);
        EXPECT_TRUE(plan.oddLots.empty());
        ASSERT_EQ(plan.main.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            const PositionRecord& r = plan.main[i];
            EXPECT_EQ(r.Kind, kPositionCurrency);
            EXPECT_EQ(r.SecIndex, market.SecIndex("CETS", c.records[i].instrument));
            EXPECT_EQ(r.SortKey, c.records[i].kind);
            EXPECT_DOUBLE_EQ(r.Qty, c.records[i].qty);
            EXPECT_STREQ(r.Account, "FX01");
            EXPECT_STREQ(r.RefCode, "SUR");
        }
        size_t accountNotices = 0;
        for (size_t i = lines; i < sim.MessageWindow().size(); ++i) {
            const HostMessageLine& line = sim.MessageWindow()[i];
            if (line.text == "Currency position by 'USD' of client 'C1 [F1]' can't be closed: not found compatible "
                             "trade account.") {
                ++accountNotices;
                EXPECT_EQ(line.kind, 3);
            }
        }
        // Once for each suitable instrument of the currency.
        EXPECT_EQ(accountNotices, c.withAccount ? 0u : 1u);
    }
}

// The terminal fills the bought-back pair into the client's two currencies, each in its own units: the
// short of the quote currency is covered by the base currency sold at the order's price.
TEST_F(CurrencyBuyBack, FilledPairOrdersMoveBothCurrenciesOfTheClient) {
    closing_test::AddCloseOrderForm(market, "CETS");
    market.AddMoneyPosition("F1", "C1", "", "USD", 0, 20000);
    Short("TRY", 0, -900000);
    const Plan plan = PlanClient();
    ASSERT_EQ(plan.main.size(), 1u);
    std::vector<CLOSE_ORDER> orders;
    CloseWholePositions(RunSettings(), plan.main, orders);
    ASSERT_EQ(orders.size(), 1u);
    const CLOSE_ORDER order = orders[0];
    EXPECT_NE(order.Sell, 0);
    EXPECT_EQ(order.RawQty, 10000);
    std::set<std::string> reported;
    std::ostringstream errors;
    int requestId = 0;
    ASSERT_TRUE(SendCloseOrder(order, "", reported, &requestId, errors)) << errors.str();
    ASSERT_EQ(market.FillSentOrders(), 1);
    std::map<std::string, double> money;
    for (const SimMoneyPosition& m : market.moneyPositions) {
        if (m.row.limitKind == 0) money[m.row.currency] += m.row.values[2] / 100;
    }
    const double price = order.Price == kMarketOrderPrice ? 0 : order.Price;
    ASSERT_GT(price, 0);
    EXPECT_DOUBLE_EQ(money["USD"], 20000 - 10000);
    EXPECT_DOUBLE_EQ(money["TRY"], -900000 + 10000 * price);
    EXPECT_DOUBLE_EQ(money["SUR"], 100000);  // the firm's currency is not touched
    EXPECT_TRUE(std::none_of(market.depoPositions.begin(), market.depoPositions.end(),
                             [](const SimDepoPosition& p) { return strcmp(p.row.secCode, "USDTRY_TOM") == 0; }));
}

// Of the client's currencies without a discount (SUR and USD), the main one its buy-back records name is
// that of the settings the run took when it started, whatever is saved after.
TEST_F(CurrencyBuyBack, TheMainCurrencyIsTheOneTheRunsSettingsTook) {
    market.AddMoneyPosition("F1", "C1", "", "USD", 0, 20000);
    Short("TRY", 0, -900000);
    for (const std::string main : {"SUR", "USD"}) {
        SCOPED_TRACE(main);
        settings->SetMainClosePositionCurrencyCode(main.c_str());
        const CLOSING_RUN_SETTINGS taken = RunSettings();
        settings->SetMainClosePositionCurrencyCode(main == "SUR" ? "USD" : "SUR");
        const Plan plan = PlanClientOn(taken);
        ASSERT_EQ(plan.main.size(), 1u);
        EXPECT_STREQ(plan.main[0].InstrumentCode, "TRY");
        EXPECT_EQ(plan.main[0].RefCode, main);
    }
}

TEST_F(CurrencyBuyBack, TheMainCurrencyIsNeverCoveredAndACurrencyWithoutAnEntryIsUnclosable) {
    Short("SUR", 0, -500);  // SUR stays the main currency: its long rows have no discount
    Plan plan = PlanClient();
    EXPECT_TRUE(plan.main.empty());
    EXPECT_FALSE(plan.hasShorts);
    Short("CHF", 0, -500);
    plan = PlanClient();
    EXPECT_TRUE(plan.main.empty());
    EXPECT_TRUE(plan.hasShorts);
    EXPECT_EQ(plan.unclosable.size(), 1u);
}

}  // namespace
