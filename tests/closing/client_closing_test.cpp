// The closing calculation of one client: the planners chosen by market kind, closing type and client
// type, the notices of a client that did not reach its target, and the host's linked client codes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "closing/plan/client_closing.h"
#include "closing_fixture.h"
#include "settings/vantrel_settings.h"
#include "model/margin_row.h"

namespace {

// "-" no planner, "spot" up to the target, "level" by margin level, "mixed", "fut" derivatives with the
// derivatives rule, "own" derivatives with the rule itself, "norule" derivatives without a rule (fails).
std::string Describe(const CLIENT_CLOSING_PLANNERS& p, const CLOSE_POS_RULE& rule, const CLOSE_POS_RULE* derivRule) {
    std::string text;
    auto add = [&](const char* part) { text += (text.empty() ? "" : "+") + std::string(part); };
    if (p.spotToTarget) add("spot");
    if (p.byMarginLevel) add("level");
    if (p.mixed) add("mixed");
    if (p.futures) add(!p.futuresRule ? "norule" : p.futuresRule == &rule ? "own" : p.futuresRule == derivRule ? "fut" : "?");
    return text.empty() ? "-" : text;
}

TEST_F(ClientClosing, PlannersByMarketKindClosingTypeAndClientType) {
    // Client types 0 to 3 and 4, 5 are told apart; within each group every type must agree.
    struct Case {
        int kind, closingType;
        const char* low;   // client types 0 to 3
        const char* high;  // client types 4 and 5
    } cases[] = {
        {0, 0, "-", "spot"},  {0, 3, "-", "spot"},  {0, 1, "level", "-"}, {0, 2, "-", "-"},
        {1, 0, "spot", "spot"}, {1, 3, "spot", "spot"}, {1, 1, "level", "-"}, {1, 2, "-", "fut"},
        {2, 0, "-", "-"},     {2, 3, "-", "-"},     {2, 1, "-", "-"},     {2, 2, "own", "own"},
        {0, 7, "-", "-"},     {1, 7, "-", "-"},     {2, 7, "-", "-"},
    };
    CLOSE_POS_RULE derivRule;
    CLIENT_CLOSING_FACTS facts;
    facts.closeByDiscounts = true;  // the mixed plan needs the rule's unified-position flag
    facts.closeFuturesBySpotParams = true;
    facts.hasSpotPositions = [] { return true; };
    facts.futuresClosingNeeded = [](const CLOSE_POS_RULE&) { return true; };
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = options.DerivativesMarket = true;
    for (const Case& c : cases) {
        CLOSE_POS_RULE rule;
        rule.ClosingType = c.closingType;
        for (int type = 0; type <= 5; ++type) {
            const CLIENT_CLOSING_PLANNERS p = ChooseClientPlanners(c.kind, type, rule, &derivRule, options, facts);
            EXPECT_EQ(Describe(p, rule, &derivRule), type >= 4 ? c.high : c.low)
                << "kind " << c.kind << " closing type " << c.closingType << " client type " << type;
        }
    }
}

TEST_F(ClientClosing, SpotAndDerivativesKindUnderFundsAdequacy) {
    struct Case {
        const char* name;
        bool atUcp, withoutSpot, byDiscounts, bySpotParams, hasSpot, stock, fx, derivatives, needed, derivRule;
        const char* expected;
    } cases[] = {
        {"unified position", true, false, true, true, true, true, false, true, true, true, "mixed"},
        {"not by discounts", false, false, false, true, true, true, false, true, true, true, "mixed"},
        {"by discounts only", false, false, true, true, true, true, false, true, true, true, "spot"},
        {"derivatives not by spot parameters", true, false, true, false, true, true, false, true, true, true, "spot+fut"},
        {"no spot positions", true, false, true, true, false, true, false, true, true, true, "spot+fut"},
        {"no spot positions but allowed", true, true, true, true, false, true, false, true, true, true, "mixed"},
        {"FX market only", true, false, true, false, true, false, true, true, true, true, "spot+fut"},
        {"no spot market", true, false, true, false, true, false, false, true, true, true, "fut"},
        {"derivatives market off", true, false, true, false, true, true, false, false, true, true, "spot"},
        {"no closing needed", true, false, true, false, true, true, false, true, false, true, "spot"},
        {"no derivatives rule", true, false, true, false, true, true, false, true, true, false, "spot"},
    };
    CLOSE_POS_RULE derivRule;
    for (const Case& c : cases) {
        CLOSE_POS_RULE rule;
        rule.ClosingType = kClosingByFundsLevel;
        rule.AtUcpApplyToFutPos = c.atUcp;
        rule.AtUcpApplyToFutPosWithoutSpotPos = c.withoutSpot;
        CLIENT_CLOSING_FACTS facts;
        facts.closeByDiscounts = c.byDiscounts;
        facts.closeFuturesBySpotParams = c.bySpotParams;
        facts.hasSpotPositions = [&] { return c.hasSpot; };
        const CLOSE_POS_RULE* asked = nullptr;
        facts.futuresClosingNeeded = [&](const CLOSE_POS_RULE& r) {
            asked = &r;
            return c.needed;
        };
        CLOSE_RUN_OPTIONS options;
        options.StockMarket = c.stock;
        options.FxMarket = c.fx;
        options.DerivativesMarket = c.derivatives;
        const CLOSE_POS_RULE* d = c.derivRule ? &derivRule : nullptr;
        EXPECT_EQ(Describe(ChooseClientPlanners(1, 5, rule, d, options, facts), rule, d), c.expected) << c.name;
        if (asked) {
            EXPECT_EQ(asked, &derivRule) << c.name;
        }
    }
    // The derivatives type without a derivatives rule fails its side.
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingOnDerivatives;
    EXPECT_EQ(Describe(ChooseClientPlanners(1, 4, rule, nullptr, CLOSE_RUN_OPTIONS(), {}), rule, nullptr), "norule");
}

TEST_F(ClientClosing, SubbrokerPlanners) {
    struct Case {
        int kind, closingType, clientType;
        SubbrokerPlanner expected;
    } cases[] = {
        {0, 0, 5, SubbrokerPlanner::kSpotToTarget}, {1, 3, 4, SubbrokerPlanner::kSpotToTarget},
        {0, 0, 2, SubbrokerPlanner::kNone},         {0, 1, 3, SubbrokerPlanner::kSharedByMarginLevel},
        {1, 1, 0, SubbrokerPlanner::kSharedByMarginLevel}, {0, 1, 4, SubbrokerPlanner::kNone},
        {0, 2, 5, SubbrokerPlanner::kNone},         {2, 0, 5, SubbrokerPlanner::kNone},
        {2, 1, 1, SubbrokerPlanner::kNone},         {3, 0, 5, SubbrokerPlanner::kNone},
    };
    for (const Case& c : cases) {
        CLOSE_POS_RULE rule;
        rule.ClosingType = c.closingType;
        EXPECT_EQ(ChooseSubbrokerPlanner(c.kind, c.clientType, rule), c.expected)
            << c.kind << " " << c.closingType << " " << c.clientType;
    }
}

TEST_F(ClientClosing, SkipLinesEndedAndCut) {
    const SKIP_LIST three = {{"AAA", "Alpha"}, {"BBB", ""}, {"CCC", "Gamma"}};
    const SKIP_LIST one = {{"DDD", "Delta"}};
    struct Case {
        SKIP_LIST noCounterOffer, unallowable, noTrading;
        const char* expected;
    } cases[] = {
        {three, {}, one, "\nno counter-offer (AAA [Alpha], BBB, CCC [Gamma]);\nno trading (DDD [Delta])."},
        {three, {}, {}, "\nno counter-offer (AAA [Alpha], BBB, CCC [Gamma])."},
        {{}, one, {}, "\nunallowable closing (DDD [Delta])."},
        {three, one, one,
         "\nno counter-offer (AAA [Alpha], BBB, CCC [Gamma]);\nunallowable closing (DDD [Delta]);"
         "\nno trading (DDD [Delta])."},
        {{}, {}, {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeSkipText(c.noCounterOffer, c.unallowable, c.noTrading), c.expected);

    SKIP_LIST fifteen, wide;
    for (int i = 0; i < 15; ++i) {
        char code[8];
        snprintf(code, sizeof code, "S%02d", i);
        fifteen[code] = "";
        wide[code] = std::string(60, 'n');
    }
    EXPECT_EQ(ComposeSkipText({}, {}, fifteen), "\nno trading (S00, S01, S02, S03, S04, S05, S06, S07, S08, S09).");
    const std::string cut = ComposeSkipText(wide, {}, {});
    EXPECT_EQ(cut.size(), 512u + 1);  // the line cut to 512 characters, then its end
    EXPECT_EQ(cut.back(), '.');
}

TEST_F(ClientClosing, AssetsMessageNamesTheMarketThatFailed) {
    struct Case {
        int kind;
        bool spot, derivatives;
        const char* tail;
    } cases[] = {
        {1, false, true, " on stock market"}, {1, true, false, " on drivatives market"},
        {1, false, false, ""},                {0, false, true, ""},
        {2, true, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeAssetsMessage("C1 [F1]", c.kind, c.spot, c.derivatives),
                  std::string("Client C1 [F1] has not enough assets to close positions") + c.tail);
    }
}

TEST_F(ClientClosing, FailureNoticesInTheMessageWindow) {
    market.AddClient("F1", "C1");
    const FIRM_CLIENT client("F1", "C1", 0, 5);
    const CLOSING_RUN_SETTINGS run;
    ReportClientClosingFailure(run, client, 0, false, true, {{"AAA", ""}}, {}, {});
    ReportClientClosingFailure(run, client, 0, false, true, {}, {}, {});
    const auto& lines = sim.MessageWindow();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Positions of client C1 [F1] skipped:\nno counter-offer (AAA).");
    EXPECT_EQ(lines[1].text, "Client C1 [F1] has not enough assets to close positions");
    EXPECT_EQ(lines[2].text, lines[1].text);
    for (const auto& line : lines) {
        EXPECT_EQ(line.kind, 2);
        EXPECT_EQ(line.label, "Closing");
    }
}

// A tagged client is named with its tag only when the run's settings say offline mode.
TEST_F(ClientClosing, FailureNoticeNamesATaggedClientAsTheRunsModeSays) {
    market.AddClient("F1", "C1");
    const FIRM_CLIENT_TAG client("F1", "C1", "T1", 0, 5);
    for (const bool offline : {false, true}) {
        CLOSING_RUN_SETTINGS run;
        run.offlineMode = offline;
        ReportClientClosingFailure(run, client, 0, false, true, {}, {}, {});
        EXPECT_EQ(sim.MessageWindow().back().text, std::string("Client ") + (offline ? "C1 [F1, T1]" : "C1 [F1]") +
                                                       " has not enough assets to close positions");
    }
}

TEST_F(ClientClosing, LinkedCodesEndAtAnEmptyCodeAFailureOrACodeReached) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> links;  // client -> second code
        std::set<std::string> expected;
    } cases[] = {
        {"one code then empty", {{"C1", "C2"}, {"C2", ""}}, {"C2"}},
        {"chain then no answer", {{"C1", "C2"}, {"C2", "C3"}}, {"C2", "C3"}},
        {"back to the start", {{"C1", "C2"}, {"C2", "C1"}}, {"C2"}},
        {"a loop later", {{"C1", "C2"}, {"C2", "C3"}, {"C3", "C2"}}, {"C2", "C3"}},
        {"to itself", {{"C1", "C1"}}, {}},
        {"no link", {}, {}},
    };
    for (const Case& c : cases) {
        market.clients.clear();
        for (const auto& [code, second] : c.links) market.AddClient("F1", code).secondCode = second;
        std::set<std::string> codes = {"stale"};
        CollectLinkedClientCodes("F1", "C1", codes);
        EXPECT_EQ(codes, c.expected) << c.name;
        EXPECT_EQ(FirstCodeOrEmpty(codes), c.expected.empty() ? "" : *c.expected.begin());
    }
    std::set<std::string> codes = {"stale"};
    CollectLinkedClientCodes("", "C1", codes);
    EXPECT_TRUE(codes.empty());
}

}  // namespace

namespace {

TEST_F(ClientClosing, AMissingDerivativesRuleFailsTheDerivativesSideWithItsNotice) {
    market.AddFirm("F1");
    market.AddClient("F1", "C1");
    market.SetClientParam("F1", "C1", "", 0, 77, 1, true);
    market.SetClientParam("F1", "C1", "", 0, 58, 4, true);
    CVantrel_MarginRow row("F1", "C1", "", 0, -1);
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingOnDerivatives;
    CLOSE_RUN_OPTIONS options;
    options.StockMarketEnabled = options.DerivativesMarketEnabled = true;
    options.StockMarket = options.DerivativesMarket = true;
    std::vector<CLOSE_ORDER> output;
    bool needed = true;
    EXPECT_FALSE(CalcClientCloseOrders(row, false, rule, nullptr, options, RunSettings(), {},
                                       output, needed));
    EXPECT_FALSE(needed);
    EXPECT_TRUE(output.empty());
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    EXPECT_EQ(sim.MessageWindow()[0].text.substr(sim.MessageWindow()[0].text.size() - 21), " on drivatives market");
    // A client of type 2 is not closed by this rule at all.
    market.SetClientParam("F1", "C1", "", 0, 58, 2, true);
    CVantrel_MarginRow other("F1", "C1", "", 0, -1);
    EXPECT_TRUE(CalcClientCloseOrders(other, false, rule, nullptr, options, RunSettings(), {},
                                      output, needed));
    EXPECT_EQ(sim.MessageWindow().size(), 1u);
}

}  // namespace

namespace {

// A stock client of type 4 whose planned deficit follows the terminal's chosen response to the pieces
// sold, through the whole calculation: dispatch, planner, notices.
class ClientCalculation : public ClientClosing {
protected:
    void PrepareTest() override {
        ClientClosing::PrepareTest();
        settings = std::make_unique<CVantrel_Settings>();
        store = closing_test::PrepareStockMarket(market);
        SimSecurity& sec = market.AddSecurity("TQBR", "AAA");
        sec.row.type = 1;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        strcpy(sec.row.faceCurrency, "SUR");
        for (const char* name : {"BID", "OFFER", "LAST"}) market.SetSecParam(market.SecIndex("TQBR", "AAA"), name, 100);
        for (int type : {2, 4}) {
            const std::string code = "C" + std::to_string(type);
            market.AddClient("F1", code).classList = "TQBR";
            market.FindClient("F1", code)->limitKinds = {0};
            market.SetClientParam("F1", code, "", 0, 77, 0, true);
            market.SetClientParam("F1", code, "", 0, 58, type, true);
            market.AddMoneyPosition("F1", code, "", "SUR", 0, 1000);
            market.discounts.AddDiscount({"F1", code, "SUR", 0, 0, 0, 0, 0, 0});
            market.AddDepoPosition("F1", code, "L01", "AAA", 0, 100).classCode = "TQBR";
        }
        sim.SetRecording(false);
    }
    void FinishTest() override {
        EXPECT_EQ(market.LiveMarginalRows(), 0);
        EXPECT_EQ(market.LiveMarginalAssets(), 0);
        store.reset();
        settings.reset();
    }

    // What a closing of the client's stock positions to a deficit of 0 answered, walking them in the
    // rule's order (walk 0) or by the least volume (2): the result, whether closing was needed, the orders
    // and the lines it added to the message window. `neededBefore` is what the answer's flag holds before
    // the calculation sets it.
    struct Calculation {
        bool result = false;
        bool needed = false;
        std::vector<CLOSE_ORDER> orders;
        std::vector<std::string> lines;
    };
    Calculation Calculate(CVantrel_MarginRow& row, int walk, bool neededBefore = false) {
        CLOSE_POS_RULE rule;
        rule.Reserve = 0;
        rule.PropPos = walk;
        CLOSE_RUN_OPTIONS options;
        options.StockMarket = options.StockMarketEnabled = true;
        options.CloseLongByNonMargin = true;
        Calculation done;
        done.needed = neededBefore;
        const size_t before = sim.MessageWindow().size();
        done.result = CalcClientCloseOrders(row, false, rule, nullptr, options, RunSettings(), {}, done.orders,
                                            done.needed);
        for (size_t i = before; i < sim.MessageWindow().size(); ++i) done.lines.push_back(sim.MessageWindow()[i].text);
        return done;
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(ClientCalculation, PlannedReportedOrLeftAlone) {
    struct Case {
        const char* name;
        int clientType;
        double deficitBeforeSelling;  // falls by 1 a piece sold
        double keptSells;             // pieces in active sells the run keeps: the host sells the rest only
        bool result, needed, orders;
        size_t notices;
    } cases[] = {
        {"reached", 4, 50, 0, true, true, true, 0},
        {"not reachable", 4, 500, 0, false, true, true, 1},
        // Selling the whole position would reach the target, but the host sells only 70 of its 100.
        {"short by the host's largest sale", 4, 80, 30, false, true, true, 1},
        {"reached within the host's largest sale", 4, 70, 30, true, true, true, 0},
        {"already met", 4, -10, 0, true, false, false, 0},
        {"not a client of this rule", 2, 50, 0, true, false, false, 0},
    };
    for (const int walk : {0, 2}) {  // the rule's order, the least volume
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (walk == 0 ? ", in order" : ", least volume"));
            const std::string code = "C" + std::to_string(c.clientType);
            const double start = c.deficitBeforeSelling;
            market.responses["F1|" + code] = [start](double sold) { return start - sold; };
            market.activeSellPieces["F1|" + code] = c.keptSells;
            CVantrel_MarginRow row("F1", code.c_str(), "", 0, -1);
            row.SetSpotStartMargin(100);
            row.SetSpotAssets(100 - c.deficitBeforeSelling);
            settings->SetConsiderActiveOrders(SettingsIndexOfClient(row.GetMarketType(), row.GetClientType()), true);
            const Calculation done = Calculate(row, walk, !c.needed);
            EXPECT_EQ(done.result, c.result);
            EXPECT_EQ(done.needed, c.needed);
            EXPECT_EQ(!done.orders.empty(), c.orders);
            size_t notices = 0;
            for (const std::string& line : done.lines) notices += line.find("has not enough assets") != std::string::npos;
            EXPECT_EQ(notices, c.notices);
            if (c.result && c.orders) {
                int64_t sold = 0;
                for (const CLOSE_ORDER& o : done.orders) sold += o.RawQty;
                EXPECT_EQ(sold, static_cast<int64_t>(c.deficitBeforeSelling));  // the smallest part that is enough
            }
        }
    }
}

// A stock client of type 4 judged by the terminal's margin model: SBER is worth 10 a share and sells at
// 9.98, in lots of 10 in "TQBR" and one by one in the special-lot class "SMAL". The client owes money and
// holds only SBER, so its deficit is its debt, and each share sold takes 9.98 off it. The terminal sells
// whole lots in "TQBR" and counts the odd shares only in "SMAL".
class SmallLotClosing : public ClientCalculation {
protected:
    void PrepareTest() override {
        ClientCalculation::PrepareTest();
        market.AddClass("SMAL", "Odd lots", "F1");
        market.AddClass("SMAX", "Odd lots of other shares", "F1");
        AddShare("TQBR", 10);
        AddShare("SMAL", 1);
    }

    void AddShare(const char* cls, int lot) {
        SimSecurity& sec = market.AddSecurity(cls, "SBER");
        sec.row.type = 1;
        sec.row.lotSize = lot;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        strcpy(sec.row.faceCurrency, "SUR");
        const int index = market.SecIndex(cls, "SBER");
        market.SetSecParam(index, "BID", 9.98);
        market.SetSecParam(index, "OFFER", 10.02);
        market.SetSecParam(index, "LAST", 10);
    }

    // A client that owes `debt` and holds `shares` of SBER, with its stored figures as the terminal's.
    CVantrel_MarginRow AddClient(const std::string& code, double shares, double debt) {
        market.AddClient("F1", code).classList = "TQBR";
        market.FindClient("F1", code)->limitKinds = {0};
        market.SetClientParam("F1", code, "", 0, 77, 0, true);
        market.SetClientParam("F1", code, "", 0, 58, 4, true);
        market.AddMoneyPosition("F1", code, "", "SUR", 0, -debt);
        market.AddDepoPosition("F1", code, "L01", "SBER", 0, shares).classCode = "TQBR";
        CVantrel_MarginRow row("F1", code.c_str(), "", 0, -1);
        row.SetSpotStartMargin(shares * 10);
        row.SetSpotAssets(shares * 10 - debt);
        return row;
    }
};

// A client whose odd shares the closing needs: with small lots off it sells what "TQBR" takes and is
// named as short of assets; with them on the odd shares go to "SMAL" and the client is closed. Each pair
// is the same book with small lots off and on; a plan that leaves its client in deficit is never reached.
TEST_F(SmallLotClosing, OddSharesInTheSmallLotClassOrTheClientNamedAsShort) {
    struct Case {
        const char* name;
        double shares, debt;
        bool smallLots;
        const char* smallClass;  // the settings' small-lot class
        int64_t lots, odd;       // the shares ordered in "TQBR" and in the small-lot class
        bool reached;
    } cases[] = {
        {"odd 5, off", 95, 940, false, "SMAL", 90, 0, false},
        {"odd 5, on", 95, 940, true, "SMAL", 90, 5, true},
        {"odd 1, off", 91, 900, false, "SMAL", 90, 0, false},
        {"odd 1, on", 91, 900, true, "SMAL", 90, 1, true},
        {"odd 9, off", 99, 985, false, "SMAL", 90, 0, false},
        {"odd 9, on", 99, 985, true, "SMAL", 90, 9, true},
        {"odd 9, whole lots enough, off", 99, 880, false, "SMAL", 90, 0, true},
        {"odd 9, whole lots enough, on", 99, 880, true, "SMAL", 90, 0, true},
        {"odd 9, all short, off", 99, 990, false, "SMAL", 90, 0, false},
        {"odd 9, all short, on", 99, 990, true, "SMAL", 90, 9, false},
        {"odd 0, enough, off", 90, 890, false, "SMAL", 90, 0, true},
        {"odd 0, enough, on", 90, 890, true, "SMAL", 90, 0, true},
        {"odd 0, short, off", 90, 900, false, "SMAL", 90, 0, false},
        {"odd 0, short, on", 90, 900, true, "SMAL", 90, 0, false},
        {"small-lot class without the share", 95, 940, true, "SMAX", 90, 0, false},
        {"small-lot class missing", 95, 940, true, "NONE", 90, 0, false},
    };
    int number = 0;
    for (const int walk : {0, 2}) {  // the rule's order, the least volume
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (walk == 0 ? ", in order" : ", least volume"));
            const std::string code = "Z" + std::to_string(++number);
            settings->SetUseSpecialLotsClass(kCloseMarketStock, c.smallLots);
            settings->SetSpecialLotsClassCode(kCloseMarketStock, c.smallClass);
            CVantrel_MarginRow row = AddClient(code, c.shares, c.debt);
            const Calculation done = Calculate(row, walk);
            EXPECT_EQ(done.result, c.reached);
            EXPECT_TRUE(done.needed);
            int64_t lots = 0, odd = 0;
            for (const CLOSE_ORDER& order : done.orders) {
                EXPECT_TRUE(order.Sell);
                (strcmp(order.ClassCode, "TQBR") == 0 ? lots : odd) += order.RawQty;
            }
            EXPECT_EQ(lots, c.lots);
            EXPECT_EQ(odd, c.odd);
            // What the table holds of the arithmetic: reached is a debt the shares sold at 9.98 pay off.
            EXPECT_EQ(c.debt <= 9.98 * static_cast<double>(c.lots + c.odd), c.reached);
            bool named = false;
            for (const std::string& line : done.lines) {
                named |= line.find(code) != std::string::npos && line.find("has not enough assets") != std::string::npos;
            }
            EXPECT_EQ(named, !c.reached);
        }
    }
}

}  // namespace
