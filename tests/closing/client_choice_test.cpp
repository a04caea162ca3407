// Whom a manual closing takes: the client test over criterion, market type, client type, levels,
// bounds and filters; the position filters over the terminal's tables; and the small shared
// functions of the closing dialogs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "closing/quantity/fut_primitives.h"
#include "closing/plan/client_choice.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "records/currency_record.h"
#include "settings/vantrel_settings.h"

namespace {

// Runs the client test, the three position filters and the risk parameter mapping against a
// simulated terminal. The fixture sets up one firm, one share and a USD currency pair, and each
// fixture test then adds clients and positions to the same market. Row ties the two sides
// together: it registers a client with the terminal and returns the margin row that the function
// under test receives. Market type and client type are written to both sides, so the terminal and
// the row agree. The mapping test needs no terminal and stands outside the fixture.
constexpr double kUnset = kNotSetValue;

class ClosingClientTest : public HostTest {
protected:
    // USD is the one currency put into the pairs; the FX filter test below counts on USD being a
    // closing currency and EUR not.
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        market.AddFirm("F1");
        market.AddClass("TQBR", "Shares", "F1");
        market.AddSecurity("TQBR", "SBER");
        CURRENCY_RECORD usd(2, "USD");
        usd.SetCodes({"USD000UTSTOM"});
        CURRENCY_RECORD_SET pairs;
        pairs.insert(usd);
        settings->SetCurrencyPairs(2, pairs);
    }
    // Without this the settings would live on until the fixture object itself is destroyed, after
    // this hook.
    void FinishTest() override { settings.reset(); }

    // The caller owns the row. Levels go only into the blocks the row has, so a case may give
    // funds, margin and a parameter for a market its client lacks, and those numbers are then
    // dropped. The row is built with an empty tag and limit kind 0, which positions and selection
    // tags must match to count as this client's.
    std::unique_ptr<CVantrel_MarginRow> Row(const char* code, int marketType, int clientType, double funds,
                                            double margin, double param) {
        market.AddClient("F1", code);
        market.SetClientParam("F1", code, "", 0, 77, marketType, true);
        market.SetClientParam("F1", code, "", 0, 58, clientType, true);
        auto row = std::make_unique<CVantrel_MarginRow>("F1", code, "", 0, -1);
        row->SetMarketType(static_cast<uint8_t>(marketType));
        row->SetClientType(static_cast<uint8_t>(clientType));
        if (row->HasSpotBlock()) {
            row->SetSpotFundsLevel(funds);
            row->SetSpotMargin(margin);
        }
        // A param of kUnset leaves value 18 unwritten, which is how the "parameter never filled"
        // case is made. The comparison relies on kUnset being larger than the real values, such as
        // 0.8.
        if (row->HasDerivativesBlock() && param < kUnset) row->SetValue(18, param);
        return row;
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(ClosingClientTest, ClientTestByCriterionTypesLevelsBoundsAndFilters) {
    // Filters: 0 none, 1 stock positions required (the client has none), 2 stock positions required (it
    // has one of its kind), 3 only clients without a unified cash position, 4 only clients with one.
    struct Case {
        int criterion, marketType, clientType;
        // kUnset in lower or upper means that side has no bound.
        double funds, margin, param, lower, upper;
        bool selected;
        int filter;
        bool taken;
        const char* why;
    };
    // The client type decides which level counts. Type 4 is judged by funds below 1, so with funds
    // 1.0 it is refused even at margin 10; type 2 is judged by margin below 100, so at margin 100
    // it is refused even with funds 0.1. Both limits are strict, while the run's own bounds are
    // inclusive: funds 0.5 passes with lower and upper both 0.5, and fails with lower 0.6.
    const Case cases[] = {
        {0, 2, 4, 5, 500, kUnset, kUnset, kUnset, true, 0, true, "derivatives only: whatever its levels"},
        {0, 2, 4, 5, 500, kUnset, kUnset, kUnset, false, 0, false, "not selected"},
        {0, 0, 4, 0.5, 500, kUnset, kUnset, kUnset, true, 0, true, "funds level below 1"},
        {0, 0, 4, 1.0, 10, kUnset, kUnset, kUnset, true, 0, false, "funds level at 1"},
        {0, 0, 2, 5, 99, kUnset, kUnset, kUnset, true, 0, true, "margin level below 100"},
        {0, 0, 2, 0.1, 100, kUnset, kUnset, kUnset, true, 0, false, "margin level at 100"},
        {0, 0, 4, 0.5, 500, kUnset, kUnset, kUnset, true, 1, true, "criterion 0 applies no filters"},
        {1, 0, 4, 0.5, 500, kUnset, kUnset, kUnset, false, 0, true, "no bounds"},
        {1, 1, 5, 0.5, 500, kUnset, kUnset, kUnset, false, 0, true, "client type 5 with unified cash"},
        {1, 2, 4, 0.5, 500, kUnset, kUnset, kUnset, false, 0, false, "derivatives only"},
        {1, 0, 2, 0.5, 50, kUnset, kUnset, kUnset, false, 0, false, "client type 2"},
        {1, 0, 4, 1.0, 500, kUnset, kUnset, kUnset, false, 0, false, "funds level not below 1"},
        {1, 0, 4, 0.5, 500, kUnset, 0.6, kUnset, false, 0, false, "below the lower bound"},
        {1, 0, 4, 0.5, 500, kUnset, 0.5, 0.5, false, 0, true, "on both bounds"},
        {1, 0, 4, 0.5, 500, kUnset, kUnset, 0.4, false, 0, false, "above the upper bound"},
        {1, 0, 4, 0.5, 500, kUnset, kUnset, kUnset, false, 1, false, "no stock position"},
        {1, 0, 4, 0.5, 500, kUnset, kUnset, kUnset, false, 2, true, "a stock position of its kind"},
        {1, 0, 4, 0.5, 500, kUnset, kUnset, kUnset, false, 3, true, "without unified cash, as wanted"},
        {1, 1, 4, 0.5, 500, kUnset, kUnset, kUnset, false, 3, false, "unified cash refused"},
        {1, 0, 4, 0.5, 500, kUnset, kUnset, kUnset, false, 4, false, "without unified cash refused"},
        {2, 0, 2, 5, 50, kUnset, 25, 60, false, 0, true, "within the margin bounds"},
        {2, 0, 2, 5, 70, kUnset, 25, 60, false, 0, false, "above the upper margin bound"},
        {2, 0, 2, 5, 100, kUnset, kUnset, kUnset, false, 0, false, "margin level not below 100"},
        {2, 0, 4, 5, 50, kUnset, kUnset, kUnset, false, 0, false, "client type 4"},
        {2, 2, 2, 5, 50, kUnset, kUnset, kUnset, false, 0, false, "derivatives only"},
        {3, 1, 4, 5, 500, 0.8, 0.5, kUnset, false, 0, true, "parameter above the lower bound"},
        {3, 2, 2, 5, 500, 0.8, kUnset, 1.0, false, 0, true, "derivatives only, below the upper bound"},
        {3, 0, 4, 5, 500, 0.8, 0.5, kUnset, false, 0, false, "spot only"},
        {3, 1, 4, 5, 500, 0.3, 0.5, kUnset, false, 0, false, "parameter below the lower bound"},
        {3, 1, 4, 5, 500, 0.8, kUnset, 0.2, false, 0, false, "parameter above the upper bound"},
        // The derivatives block was never filled: no data is no reason to close.
        {3, 1, 4, 5, 500, kUnset, 0.5, kUnset, false, 0, false, "parameter never filled"},
    };
    const CLOSING_RUN_SETTINGS runSettings = CLOSING_RUN_SETTINGS::FromSettings(nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A code of its own for each case keeps the stock position added for filter 2 from
        // counting for another case's client.
        const std::string code = "C" + std::to_string(++n);
        auto row = Row(code.c_str(), c.marketType, c.clientType, c.funds, c.margin, c.param);
        // Filters 1 and 2 switch on the same stock flag; this position, of the row's kind 0, is
        // their only difference.
        if (c.filter == 2) market.AddDepoPosition("F1", code, "L01", "SBER", 0, 10);
        std::set<FIRM_CLIENT_TAG> selected;
        if (c.selected) selected.insert(FIRM_CLIENT_TAG("F1", code.c_str(), ""));
        CLOSE_FILTER filter;
        filter.stock = c.filter == 1 || c.filter == 2;
        // Both unified cash flags are true unless the case is 3 or 4, so the other cases refuse
        // nobody on that ground.
        filter.withUnifiedCash = c.filter != 3;
        filter.withoutUnifiedCash = c.filter != 4;
        CLOSE_RUN_PARAMS params;
        params.criterion = c.criterion;
        // The parameters hold pointers to this pass's locals, so the set and the filter must
        // outlive the call below.
        params.selectedClients = &selected;
        params.lowerBound = c.lower;
        params.upperBound = c.upper;
        // Must be the same number that Row fills, or the criterion 3 cases would read a value
        // nobody set.
        params.riskParam = 18;
        params.filters = &filter;
        EXPECT_EQ(IsClientTaken(*row, params, CLOSE_RUN_OPTIONS(), runSettings, nullptr, nullptr), c.taken);
    }
}

TEST_F(ClosingClientTest, TemplateForOneClientTakesOnlyThatClient) {
    auto row = Row("C1", 0, 4, 0.5, 500, kUnset);
    CLOSE_RUN_PARAMS params;
    // With criterion 1, type 4 and funds 0.5 the client qualifies by itself, so the rule alone
    // decides the answers below.
    params.criterion = 1;
    CLOSE_POS_RULE rule;
    rule.TemplateType = kRuleClient;
    rule.SetName("C9");
    const CLOSING_RUN_SETTINGS runSettings = CLOSING_RUN_SETTINGS::FromSettings(nullptr);
    EXPECT_FALSE(IsClientTaken(*row, params, CLOSE_RUN_OPTIONS(), runSettings, &rule, nullptr));
    rule.SetName("C1");
    EXPECT_TRUE(IsClientTaken(*row, params, CLOSE_RUN_OPTIONS(), runSettings, &rule, nullptr));
    // The name is compared with the client code only for kRuleClient: as kRuleTemplate, the rule
    // named C9 lets C1 through.
    rule.TemplateType = kRuleTemplate;
    rule.SetName("C9");
    EXPECT_TRUE(IsClientTaken(*row, params, CLOSE_RUN_OPTIONS(), runSettings, &rule, nullptr));
}

TEST_F(ClosingClientTest, PositionFiltersWalkOnlyTheClientsRowsAndStopAtTheTablesEnd) {
    // C1's rows come last in the tables; C2's rows follow C3's of another kind.
    market.AddDepoPosition("F1", "C2", "L01", "SBER", 0, 5);
    market.AddMoneyPosition("F1", "C2", "", "EUR", 0, 5);
    market.AddMoneyPosition("F1", "C2", "", "USD", 2, 5);
    market.AddDepoPosition("F1", "C1", "L01", "SBER", 2, 5);
    market.AddDepoPosition("F1", "C1", "L01", "SBER", 2, 7);
    market.AddMoneyPosition("F1", "C1", "", "USD", 0, 5);
    market.AddHolding("F1", "C2", "SiZ6", 3);
    auto c1 = Row("C1", 0, 4, 0.5, 500, kUnset);
    auto c2 = Row("C2", 0, 4, 0.5, 500, kUnset);
    // The same client C2 as a derivatives-only row: its stock position is in the tables, yet the
    // stock filter must refuse it for its market type.
    auto d2 = Row("C2", 2, 4, 0.5, 500, kUnset);
    // C7 has no positions at all, so a filter that is on finds nothing for it, though its market
    // type 1 covers derivatives.
    auto none = Row("C7", 1, 4, 0.5, 500, kUnset);
    CLOSE_FILTER all;
    all.stock = all.fx = all.derivatives = true;
    CLOSE_FILTER off;
    const CLOSING_RUN_SETTINGS runSettings = CLOSING_RUN_SETTINGS::FromSettings(nullptr);

    // Drops the calls made while the rows were built, so that the loop below sees only the reads
    // of the one filter call.
    sim.ClearCalls();
    EXPECT_FALSE(PassesStockFilter(*c1, all));  // only rows of kind 2, and they are the last rows
    for (const HostCall& call : sim.CallsTo(host_entry::GetTableRow)) {
        // Keeps the calls whose first argument is 13 and takes the number after the second
        // separator as the row index. Three depo rows were added, so the valid indexes are 0 to 2
        // and an index of 3 would be a read past the end.
        if (call.args.rfind("13|", 0) == 0) {
            EXPECT_LT(std::stoi(call.args.substr(call.args.find('|', 3) + 1)), 3);
        }
    }
    EXPECT_TRUE(PassesStockFilter(*c2, all));
    EXPECT_TRUE(PassesFxFilter(*c1, all, runSettings));
    EXPECT_FALSE(PassesFxFilter(*c2, all, runSettings));  // EUR is no FX closing currency; USD is of another kind
    EXPECT_FALSE(PassesDerivativesFilter(*c2, all));  // spot only
    EXPECT_TRUE(PassesDerivativesFilter(*d2, all));
    EXPECT_FALSE(PassesDerivativesFilter(*none, all));
    EXPECT_FALSE(PassesStockFilter(*d2, all));
    EXPECT_FALSE(PassesFxFilter(*d2, all, runSettings));
    // A filter whose market is off passes everyone.
    EXPECT_TRUE(PassesStockFilter(*none, off));
    EXPECT_TRUE(PassesFxFilter(*d2, off, runSettings));
    EXPECT_TRUE(PassesDerivativesFilter(*c1, off));
}

TEST(RiskParameters, MapToMarginalParameters) {
    // The pairs follow no common offset (4 gives 60, 10 gives 40, 25 gives 38), so each code is
    // checked against its own number.
    const int mapped[][2] = {{4, 60},  {5, 61},  {6, 63},  {10, 40}, {12, 65}, {13, 76}, {14, 66},
                             {15, 67}, {16, 68}, {17, 69}, {18, 70}, {19, 71}, {20, 72}, {21, 73},
                             {24, 74}, {25, 38}, {26, 39}, {27, 64}, {28, 62}};
    for (const auto& m : mapped) EXPECT_EQ(RiskParamToMarginalParam(m[0]), m[1]) << m[0];
    // Codes outside the mapped range and gaps inside it, such as 7, 11, 22 and 23, must both give
    // -1 and not a neighbour's parameter.
    for (int code : {-1, 0, 1, 7, 11, 22, 23, 29, 30, 1000}) EXPECT_EQ(RiskParamToMarginalParam(code), -1) << code;
}

}  // namespace
