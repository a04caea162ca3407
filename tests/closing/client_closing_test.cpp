// The closing calculation of one client: the planners chosen by market kind, closing type and client
// type, the notices of a client that did not reach its target, and the host's linked client codes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "closing/client_closing.h"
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
        store.reset();
        settings.reset();
    }
    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(ClientCalculation, PlannedReportedOrLeftAlone) {
    struct Case {
        const char* name;
        int clientType;
        double deficitBeforeSelling;  // falls by 1 a piece sold
        bool result, needed, orders;
        size_t notices;
    } cases[] = {
        {"reached", 4, 50, true, true, true, 0},
        {"not reachable", 4, 500, false, true, true, 1},
        {"already met", 4, -10, true, false, false, 0},
        {"not a client of this rule", 2, 50, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = "C" + std::to_string(c.clientType);
        const double start = c.deficitBeforeSelling;
        market.responses["F1|" + code] = [start](double sold) { return start - sold; };
        CVantrel_MarginRow row("F1", code.c_str(), "", 0, -1);
        row.SetSpotStartMargin(100);
        row.SetSpotAssets(100 - c.deficitBeforeSelling);
        CLOSE_POS_RULE rule;
        rule.Reserve = 0;
        CLOSE_RUN_OPTIONS options;
        options.StockMarket = options.StockMarketEnabled = true;
        options.CloseLongByNonMargin = true;
        std::vector<CLOSE_ORDER> output;
        bool needed = !c.needed;
        const size_t lines = sim.MessageWindow().size();
        EXPECT_EQ(CalcClientCloseOrders(row, false, rule, nullptr, options, RunSettings(), {},
                                        output, needed), c.result);
        EXPECT_EQ(needed, c.needed);
        EXPECT_EQ(!output.empty(), c.orders);
        size_t notices = 0;
        for (size_t i = lines; i < sim.MessageWindow().size(); ++i) {
            if (sim.MessageWindow()[i].text.find("has not enough assets") != std::string::npos) ++notices;
        }
        EXPECT_EQ(notices, c.notices);
        if (c.result && c.orders) {
            int64_t sold = 0;
            for (const CLOSE_ORDER& o : output) sold += o.RawQty;
            EXPECT_EQ(sold, static_cast<int64_t>(c.deficitBeforeSelling));  // the smallest part that is enough
        }
    }
}

}  // namespace
