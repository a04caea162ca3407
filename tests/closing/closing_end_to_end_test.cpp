// The closing calculation end to end against the simulated terminal: a book of clients short of their
// targets is planned, the planned orders are sent and filled by the terminal, and the next calculation
// of each client shows what the plan promised: a client reported as reached is at or beyond its
// target, and a client that was not carries the assets notice.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "closing/plan/client_closing.h"
#include "closing/orders/close_request.h"
#include "closing/plan/fut_closing.h"
#include "closing/plan/margin_level_closing.h"
#include "closing/plan/short_buyback.h"
#include "closing/ui/closing_consent.h"
#include "closing_fixture.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "model/market_table.h"
#include "model/position_flags.h"
#include "records/currency_record.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kMarginalAssets = 7, kMarginalMargin = 8;

enum class Target { kMarginLevel, kFunds };

struct BookClient {
    const char* code;
    int clientType;
    int closingType;
    int mode;  // the rule's closing mode: 0 in the instruments' order, 1 proportionally, 2 minimum volume
    Target target;
    double start;     // margin level, or the deficit, before anything is sold
    double perPiece;  // how much a piece the client no longer holds raises the level or lowers the deficit
    double held;      // pieces of AAA
    double reserve;   // the rule's target margin level (0 for a funds target)
    bool reached;
    double shortBbb;  // a short of BBB, which the broker does not allow: bought back before the run
};

class ClosingEndToEnd : public ClientClosing {
protected:
    void PrepareTest() override {
        ClientClosing::PrepareTest();
        settings = std::make_unique<CVantrel_Settings>();
        store = closing_test::PrepareStockMarket(market);
        SetMarketEnabled(kStockMarketId, 1);
        closing_test::AddCloseOrderForm(market, "TQBR");
        for (const char* code : {"AAA", "BBB"}) {
            SimSecurity& sec = market.AddSecurity("TQBR", code);
            sec.row.lotSize = 1;
            sec.row.type = 1;
            sec.row.priceScale = 2;
            sec.row.priceStep = 1;
            strcpy(sec.row.faceCurrency, "SUR");
            for (const char* name : {"BID", "OFFER", "LAST"}) market.SetSecParam(market.SecIndex("TQBR", code), name, 100);
        }
        sim.SetRecording(false);
    }
    void FinishTest() override {
        EXPECT_EQ(market.LiveMarginalRows(), 0);
        store.reset();
        settings.reset();
    }

    double Held(const std::string& code, const char* sec = "AAA") const {
        for (const SimDepoPosition& p : market.depoPositions) {
            if (p.row.clientCode == code && strcmp(p.row.secCode, sec) == 0) return p.row.values[2];
        }
        return 0;
    }

    // The terminal's calculation of the client follows what it holds: the pieces planned for sale and
    // the pieces already sold count alike.
    void AddToBook(const BookClient& c) {
        SimClient& client = market.AddClient("F1", c.code);
        client.classList = "TQBR";
        client.limitKinds = {0};
        market.SetClientParam("F1", c.code, "", 0, 77, 0, true);
        market.SetClientParam("F1", c.code, "", 0, 58, c.clientType, true);
        market.AddMoneyPosition("F1", c.code, "", "SUR", 0, 1000);
        market.discounts.AddDiscount({"F1", c.code, "SUR", 0, 0, 0, 0, 0, 0});
        market.AddDepoPosition("F1", c.code, "L01", "AAA", 0, c.held).classCode = "TQBR";
        if (c.shortBbb) market.AddDepoPosition("F1", c.code, "L01", "BBB", 0, c.shortBbb).classCode = "TQBR";
        for (const char* sec : {"AAA", "BBB"}) {
            market.positionTags.push_back({"F1", c.code, market.ClassIndex("TQBR"), market.SecIndex("TQBR", sec), 0, ""});
        }
        const std::string code = c.code;
        market.responses["F1|" + code] = [this, c, code](double sold) {
            const double gone = sold + (c.held - Held(code));
            return c.target == Target::kMarginLevel ? c.start + gone * c.perPiece : c.start - gone * c.perPiece;
        };
    }

    // The row as a pass leaves it: the terminal's values of the client now.
    std::unique_ptr<CVantrel_MarginRow> PassRow(const BookClient& c) {
        auto row = std::make_unique<CVantrel_MarginRow>("F1", c.code, "", 0, -1);
        MARGINAL_PARAM_REQUEST requests[] = {{kMarginalAssets, 0, {0}}, {kMarginalMargin, 0, {0}}};
        EXPECT_TRUE(
            CalcPlannedMarginValuesByOrders(*row, nullptr, RunSettings(), {}, requests, 2))
            << c.code;
        if (c.target == Target::kMarginLevel) {
            row->SetSpotMargin(requests[1].value.number);
        } else {
            row->SetSpotStartMargin(100);
            row->SetSpotAssets(100 + requests[0].value.number);  // the terminal's assets are -deficit
        }
        return row;
    }

    size_t AssetsNotices(const std::string& code) const {
        size_t count = 0;
        for (const auto& line : sim.MessageWindow()) {
            if (line.text == "Client " + code + " [F1] has not enough assets to close positions") ++count;
        }
        return count;
    }

    // Sends the orders and lets the terminal fill them all.
    void SendAndFill(const std::vector<CLOSE_ORDER>& orders) {
        std::set<std::string> reportedClasses;
        for (const CLOSE_ORDER& order : orders) {
            std::ostringstream errors;
            int requestId = 0;
            EXPECT_TRUE(SendCloseOrder(order, "", reportedClasses, &requestId, errors)) << errors.str();
        }
        EXPECT_EQ(market.FillSentOrders(), static_cast<int>(orders.size()));
    }

    // The pass's rows of the book's clients, new.
    void StoreNewRows(const BookClient* book, size_t count) {
        store->ClearMarginRows();
        for (size_t i = 0; i < count; ++i) store->Row("F1", book[i].code);
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(ClosingEndToEnd, PlannedSentFilledAndCheckedInTheNextPass) {
    const BookClient book[] = {
        // stock by margin level: 40 now, 60 wanted, half a point a piece sold
        {"LVL", 2, kClosingByMarginLevel, 1, Target::kMarginLevel, 40, 0.5, 100, 60, true, 0},
        // by margin level out of reach: 100 pieces give only 15
        {"LVLX", 1, kClosingByMarginLevel, 0, Target::kMarginLevel, 10, 0.05, 100, 60, false, 0},
        // by funds level with discounts, client types 4 and 5
        {"FND4", 4, kClosingByFundsLevel, 2, Target::kFunds, 50, 1, 100, 0, true, 0},
        {"FND5", 5, 3, 0, Target::kFunds, 30, 2, 100, 0, true, 0},
        // a short the broker does not allow, bought back first with the user's consent
        {"SHRT", 4, kClosingByFundsLevel, 0, Target::kFunds, 40, 1, 100, 0, true, -30},
        // positions that cannot all be closed: a deficit of 500 against 100 pieces
        {"SHORT", 4, kClosingByFundsLevel, 1, Target::kFunds, 500, 1, 100, 0, false, 0},
    };
    for (const BookClient& c : book) AddToBook(c);
    StoreNewRows(book, std::size(book));

    // The step before the run: the user says Yes to buying the shorts back, which ends that run.
    std::set<FIRM_CLIENT_TAG> selected;
    for (const BookClient& c : book) selected.insert(FIRM_CLIENT_TAG("F1", c.code, ""));
    std::vector<std::string> boxes;
    closing_test::AnswerNextBox(sim, IDYES, boxes);
    CLOSE_POS_RULE templateRule;
    CLOSE_RUN_OPTIONS stepOptions;
    stepOptions.StockMarket = stepOptions.StockMarketEnabled = true;
    CLIENT_KEY_SET withShorts, refused;
    CLIENT_CLOSE_ORDER_LIST buyBacks;
    EXPECT_TRUE(PlanShortBuyBacks(
        ClosingConsentByMessageBoxes(sim.MainWindow()), selected, &templateRule,
        [](CVantrel_MarginRow&, const CLOSE_RUN_OPTIONS&, const CLOSE_POS_RULE*, const CLOSE_POS_RULE*) { return true; },
        stepOptions, RunSettings(), withShorts, refused, buyBacks));
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_EQ(withShorts.size(), 1u);
    EXPECT_STREQ(withShorts.begin()->GetClientCode(), "SHRT");
    EXPECT_TRUE(refused.empty());
    std::vector<CLOSE_ORDER> buyBackOrders;
    for (const CLIENT_CLOSE_ORDER& entry : buyBacks) buyBackOrders.push_back(entry.Order);
    ASSERT_EQ(buyBackOrders.size(), 1u);
    SendAndFill(buyBackOrders);
    EXPECT_DOUBLE_EQ(Held("SHRT", "BBB"), 0);
    StoreNewRows(book, std::size(book));

    std::map<std::string, bool> reported;
    std::vector<CLOSE_ORDER> all;
    for (const BookClient& c : book) {
        SCOPED_TRACE(c.code);
        auto row = PassRow(c);
        CLOSE_POS_RULE rule;
        rule.ClosingType = c.closingType;
        rule.PropPos = c.mode;
        rule.Reserve = c.reserve;
        CLOSE_RUN_OPTIONS options;
        options.StockMarket = options.StockMarketEnabled = true;
        options.CloseLongByNonMargin = true;
        std::vector<CLOSE_ORDER> output;
        bool needed = false;
        reported[c.code] = CalcClientCloseOrders(*row, false, rule, nullptr, options,
                                                 RunSettings(), {}, output, needed);
        EXPECT_TRUE(needed);  // every client of the book starts short of its target
        EXPECT_FALSE(output.empty());
        all.insert(all.end(), output.begin(), output.end());
        EXPECT_EQ(reported[c.code], c.reached);
    }

    SendAndFill(all);

    for (const BookClient& c : book) {
        SCOPED_TRACE(c.code);
        EXPECT_GE(Held(c.code), 0);  // never sold more than held
        EXPECT_GE(Held(c.code, "BBB"), 0);  // no short left
        auto row = PassRow(c);
        CLOSE_POS_RULE rule;
        rule.Reserve = c.reserve;
        if (reported[c.code]) {
            if (c.target == Target::kMarginLevel) {
                EXPECT_GE(row->GetSpotMargin(), GetMarginLevelTarget(*row, rule, RunSettings()) - 1e-9);
            } else {
                EXPECT_GE(row->GetSpotAssets(), row->GetSpotStartMargin() - 1e-9);
            }
            EXPECT_EQ(AssetsNotices(c.code), 0u);
        } else {
            EXPECT_EQ(AssetsNotices(c.code), 1u);
        }
    }
}

// A sub-broker short of its funds target closed through its sub-clients' positions first (its own
// position of 100 is the whole that theirs are parts of): the terminal's calculation of the sub-broker
// follows what it and its sub-clients hold.
TEST_F(ClosingEndToEnd, SubbrokerClosedThroughItsSubclients) {
    struct Holder {
        const char* code;
        double held;
    };
    const Holder holders[] = {{"SB", 100}, {"S1", 30}, {"S2", 50}};
    const BookClient sb = {"SB", 4, kClosingByFundsLevel, 0, Target::kFunds, 70, 1, 100, 0, true, 0};
    AddToBook(sb);
    for (const Holder& h : holders) {
        if (strcmp(h.code, "SB") == 0) continue;
        market.AddClient("F1", h.code).classList = "TQBR";
        market.FindClient("F1", h.code)->limitKinds = {0};
        market.SetClientParam("F1", h.code, "", 0, 77, 0, true);
        market.SetClientParam("F1", h.code, "", 0, 58, 4, true);
        market.AddMoneyPosition("F1", h.code, "", "SUR", 0, 1000);
        market.discounts.AddDiscount({"F1", h.code, "SUR", 0, 0, 0, 0, 0, 0});
        market.AddDepoPosition("F1", h.code, "L01", "AAA", 0, h.held).classCode = "TQBR";
        market.positionTags.push_back({"F1", h.code, market.ClassIndex("TQBR"), market.SecIndex("TQBR", "AAA"), 0, ""});
    }
    for (const Holder& h : holders) store->Row("F1", h.code);  // the pass's rows
    market.responses["F1|SB"] = [this, &holders](double sold) {
        double gone = sold;
        for (const Holder& h : holders) gone += h.held - Held(h.code);
        return 70 - gone;
    };
    const std::set<FIRM_CLIENT_TAG> subclients = {FIRM_CLIENT_TAG("F1", "S1", ""), FIRM_CLIENT_TAG("F1", "S2", "")};
    const std::set<FIRM_CLIENT_TAG> selected = {FIRM_CLIENT_TAG("F1", "SB", "")};
    CLOSE_POS_RULE rule;
    rule.ClosingType = sb.closingType;
    rule.PropPos = sb.mode;
    rule.Reserve = 0;
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = options.StockMarketEnabled = true;
    options.CloseLongByNonMargin = true;
    auto row = PassRow(sb);
    std::vector<CLOSE_ORDER> output;
    bool needed = false;
    EXPECT_TRUE(CalcSubbrokerCloseOrders(*row, selected, subclients, rule, options, RunSettings(), {}, output,
                                         needed));
    EXPECT_TRUE(needed);
    SendAndFill(output);
    // The sub-clients' positions went first: 50 of S2 and 20 of S1 close the gap of 70.
    EXPECT_DOUBLE_EQ(Held("S2"), 0);
    EXPECT_DOUBLE_EQ(Held("S1"), 10);
    EXPECT_DOUBLE_EQ(Held("SB"), 100);
    row = PassRow(sb);
    EXPECT_GE(row->GetSpotAssets(), row->GetSpotStartMargin() - 1e-9);
}

// A client of type 4 short of its funds target on the FX market: its dollars are sold through the pair
// (lots of 1,000), the terminal fills the sales into its dollars and roubles, and the next calculation
// follows the dollars it no longer holds.
TEST_F(ClosingEndToEnd, FxClientByFundsLevelThroughItsPair) {
    settings->SetMarketClassCode(2, "CETS");
    CURRENCY_RECORD_SET pairs;
    CURRENCY_RECORD usd(0, "USD");
    usd.SetCodes({"USDRUB_TOM"});
    pairs.insert(usd);
    settings->SetCurrencyPairs(2, pairs);
    SetMarketEnabled(kFxMarketId, 1);
    market.AddClass("CETS", "Currency", "F1");
    closing_test::AddCloseOrderForm(market, "CETS");
    market.AddCurrencyPair("CETS", "USDRUB_TOM", "USD", "SUR", 1000);
    const int pair = market.SecIndex("CETS", "USDRUB_TOM");
    market.SetSecParam(pair, "BID", 99);
    market.SetSecParam(pair, "OFFER", 101);
    market.crossRates.push_back({"USD", "SUR", 100});
    market.AddClient("F1", "FX4").limitKinds = {0};
    market.SetClientParam("F1", "FX4", "", 0, 77, 0, true);
    market.SetClientParam("F1", "FX4", "", 0, 58, 4, true);
    market.SetTradeLimitKind("F1", "FX4", "CETS", "USDRUB_TOM", 0, "");
    market.AddMoneyPosition("F1", "FX4", "", "SUR", 0, 1000);
    market.discounts.AddDiscount({"F1", "FX4", "SUR", 0, 0, 0, 0, 0, 0});
    market.AddMoneyPosition("F1", "FX4", "", "USD", 0, 5000);
    market.discounts.AddDiscount({"F1", "FX4", "USD", 0, 0.1, 0.2, 0.1, 0.2, 0});
    market.AddDepoPosition("F1", "FX4", "FX01", "NONE", 0, 0);
    auto dollars = [this] {
        for (const SimMoneyPosition& m : market.moneyPositions) {
            if (strcmp(m.row.clientCode, "FX4") == 0 && strcmp(m.row.currency, "USD") == 0) return m.row.values[2] / 100;
        }
        return 0.0;
    };
    // A deficit of 2,500, one for every dollar sold.
    market.responses["F1|FX4"] = [dollars](double sold) { return 2500 - (sold + 5000 - dollars()); };
    const BookClient fx = {"FX4", 4, kClosingByFundsLevel, 0, Target::kFunds, 2500, 1, 0, 0, true, 0};
    const std::set<std::string> accounts = {"FX01"};
    CLOSE_POS_RULE rule;
    rule.ClosingType = fx.closingType;
    rule.PropPos = fx.mode;
    rule.Reserve = 0;
    CLOSE_RUN_OPTIONS options;
    options.FxMarket = options.FxMarketEnabled = true;
    options.CloseLongByNonMargin = true;
    options.FxAccounts = &accounts;
    auto row = PassRow(fx);
    std::vector<CLOSE_ORDER> output;
    bool needed = false;
    EXPECT_TRUE(CalcClientCloseOrders(*row, false, rule, nullptr, options, RunSettings(), {},
                                      output, needed));
    EXPECT_TRUE(needed);
    ASSERT_FALSE(output.empty());
    SendAndFill(output);
    EXPECT_DOUBLE_EQ(dollars(), 2000);  // three whole lots sold
    row = PassRow(fx);
    EXPECT_GE(row->GetSpotAssets(), row->GetSpotStartMargin() - 1e-9);
    EXPECT_EQ(AssetsNotices("FX4"), 0u);
}

// Derivatives clients closed by a risk parameter, funds adequacy L / N: the holdings the terminal
// fills lower N, and the next calculation shows the parameter at the rule's reserve or the notice.
struct DerivativesClient {
    const char* code;
    const char* futures;  // the holding
    int net;
    double limit;  // L
    bool reached;
};

TEST_F(ClosingEndToEnd, DerivativesByRiskParameterThroughTheNextCalculation) {
    settings->SetCloseFuturesByFutRiskParams(true);
    market.AddClass("SPBFUT", "Futures", "F1");
    closing_test::AddCloseOrderForm(market, "SPBFUT");
    for (const char* code : {"FUTA", "FUTB"}) {
        SimSecurity& sec = market.AddFutures("SPBFUT", code, "TQBR", "AAA", 20261218);
        sec.row.priceScale = 0;
        sec.row.priceStep = 1;
        const int index = market.SecIndex("SPBFUT", code);
        market.SetSecParam(index, "SELLDEPO", 100);
        market.SetSecParam(index, "BUYDEPO", 100);
        if (strcmp(code, "FUTA") == 0) {  // FUTB has no counter-offer
            market.SetSecParam(index, "BID", 100);
            market.SetSecParam(index, "BIDDEPTH", 10);
            market.SetSecParam(index, "OFFER", 101);
            market.SetSecParam(index, "OFFERDEPTH", 10);
        }
    }
    const DerivativesClient book[] = {
        // N = 10 x 100 against L = 500: five contracts sold bring L / N to 1
        {"D1", "FUTA", 10, 500, true},
        // nothing can be sold without a counter-offer
        {"D2", "FUTB", 10, 500, false},
    };
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingOnDerivatives;
    rule.FutRiskParam = kRiskFundsAdequacy;
    rule.Reserve = 1;
    rule.PropPos = 0;
    CLOSE_RUN_OPTIONS options;
    options.DerivativesMarket = options.DerivativesMarketEnabled = true;
    auto passRow = [&](const DerivativesClient& c) {
        auto row = std::make_unique<CVantrel_MarginRow>("F1", c.code, "", 0, -1);
        MARGINAL_PARAM_REQUEST requests[] = {{70, 0, {0}}, {63, 0, {0}}};
        EXPECT_TRUE(
            CalcPlannedMarginValuesByOrders(*row, &options, RunSettings(), {}, requests, 2))
            << c.code;
        row->SetValue(kRiskFundsAdequacy, requests[0].value.number);
        row->SetValue(kRiskNettoPositions, requests[1].value.number);
        return row;
    };
    for (const DerivativesClient& c : book) {
        market.AddClient("F1", c.code);
        market.SetClientParam("F1", c.code, "", 0, 77, 2, true);
        market.SetClientParam("F1", c.code, "", 0, 58, 1, true);
        market.SetFutCoefficient("F1", c.code, 1);
        market.AddHoldingEx("F1", c.code, c.futures, c.net, 0, 0, 1);
        market.futAccounts[std::string("F1|") + c.code] = {c.limit, c.limit};
    }

    std::map<std::string, bool> reported;
    std::vector<CLOSE_ORDER> all;
    for (const DerivativesClient& c : book) {
        SCOPED_TRACE(c.code);
        auto row = passRow(c);
        std::vector<CLOSE_ORDER> output;
        bool needed = false;
        reported[c.code] = CalcClientCloseOrders(*row, false, rule, nullptr, options,
                                                 RunSettings(), {}, output, needed);
        EXPECT_TRUE(needed);
        EXPECT_EQ(reported[c.code], c.reached);
        all.insert(all.end(), output.begin(), output.end());
    }
    ASSERT_FALSE(all.empty());
    std::set<std::string> reportedClasses;
    for (const CLOSE_ORDER& order : all) {
        std::ostringstream errors;
        int requestId = 0;
        EXPECT_TRUE(SendCloseOrder(order, "", reportedClasses, &requestId, errors)) << errors.str();
    }
    EXPECT_EQ(market.FillSentOrders(), static_cast<int>(all.size()));

    for (const DerivativesClient& c : book) {
        SCOPED_TRACE(c.code);
        auto row = passRow(c);
        if (reported[c.code]) {
            EXPECT_GE(row->GetValue(kRiskFundsAdequacy, false), rule.Reserve - 1e-9);
            EXPECT_EQ(AssetsNotices(c.code), 0u);
        } else {
            EXPECT_LT(row->GetValue(kRiskFundsAdequacy, false), rule.Reserve);
            EXPECT_EQ(AssetsNotices(c.code), 1u);
        }
    }
}

}  // namespace
