// The quantity search against a brute-force smallest quantity on the simulated terminal's chosen
// responses of a client's planned deficit to the pieces sold, and what it costs in host calculations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing/orders/rule_choice.h"
#include "closing/orders/position_record.h"
#include "closing/quantity/quantity_search.h"
#include "closing_fixture.h"
#include "host_test.h"
#include "response_shapes.h"
#include "model/margin_row.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kLot = 10;

using Response = std::function<double(double)>;

class QuantitySearch : public HostTest, protected closing_test::OwnStore<> {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        store = closing_test::PrepareStockMarket(market);
        market.AddClass("SMAL", "Odd lots", "F1");
        SimSecurity& sber = market.AddSecurity("TQBR", "SBER");
        sber.row.lotSize = kLot;
        sber.row.type = 1;
        market.AddSecurity("SMAL", "SBER").row.lotSize = 1;
        market.SetSecParam(market.SecIndex("TQBR", "SBER"), "LAST", 100);
        market.AddClient("F1", "C1");
        market.SetClientParam("F1", "C1", "", 0, 77, 0, true);
        market.SetClientParam("F1", "C1", "", 0, 58, 1, true);
        settings->SetSpecialLotsClassCode(kCloseMarketStock, "SMAL");
        settings->SetConsiderActiveOrders(SettingsIndexOfClient(0, 1), true);
        sim.SetRecording(false);
    }
    void FinishTest() override {
        EXPECT_EQ(market.LiveMarginalRows(), 0);
        EXPECT_EQ(market.LiveMarginalAssets(), 0);
        EXPECT_EQ(market.marginal.releaseErrors, 0);
        store.reset();
        settings.reset();
    }

    void Hold(int64_t pieces) { market.AddDepoPosition("F1", "C1", "L01", "SBER", 0, static_cast<double>(pieces)).classCode = "TQBR"; }

    // A position of `pieces` whose largest order is `limit` (the whole position when not given).
    PositionRecord Position(int64_t pieces, int64_t limit = -1) const {
        return PositionRecord(0, 0, static_cast<double>(pieces), static_cast<double>(limit < 0 ? pieces : limit), 100,
                              100, 99, 0,
                              market.SecIndex("TQBR", "SBER"), market.ClassIndex("TQBR"), "SBER", "L01", "C1", "F1");
    }

    // The search for a position of `pieces` with the client's deficit following the response.
    int64_t Search(int64_t pieces, const Response& response, const CLOSE_RUN_OPTIONS& options, bool* failed = nullptr,
                   int64_t limit = -1) {
        market.responses["F1|C1"] = response;
        CVantrel_MarginRow row("F1", "C1", "", 0, -1);
        CLOSE_POS_RULE rule;
        rule.Reserve = 0;
        return CalcQtyByPosition(Position(pieces, limit), response(0), 0, row, rule, options,
                                 RunSettings(), {}, nullptr, failed);
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

// The smallest multiple of `step` up to `most` whose deficit is at or below 0; the whole when none.
int64_t BruteForce(const Response& response, int64_t most, int64_t step) {
    for (int64_t q = step; q <= most; q += step) {
        if (response(static_cast<double>(q)) <= 1e-8) return q;
    }
    return -1;
}

TEST_F(QuantitySearch, FindsTheSmallestQuantityOnEveryMonotoneResponse) {
    const int64_t lotCounts[] = {1, 2, 3, 7, 100, 1000, 1000000};
    const double fractions[] = {0.013, 0.37, 0.5, 0.999};
    for (bool special : {false, true}) {
        settings->SetUseSpecialLotsClass(kCloseMarketStock, special);
        for (bool cancel : {false, true}) {
            for (int64_t lots : lotCounts) {
                // Active sells of 3 pieces keep part of the position back unless they are cancelled.
                const int64_t held = lots * kLot + (special ? 3 : 0);
                market.depoPositions.clear();
                Hold(held);
                market.activeSellPieces["F1|C1"] = 3;
                const int64_t closable = cancel ? held : held - 3;
                CLOSE_RUN_OPTIONS options;
                options.CancelActiveOrders = cancel;
                for (int monotone = 0; monotone < kMonotoneSimResponseShapes; ++monotone) {
                    const SimResponseShape& shape = kSimResponseShapes[monotone];
                    for (double f : fractions) {
                        const Response response = shape.make(static_cast<double>(held), f);
                        SCOPED_TRACE(std::string(shape.name) + " f " + std::to_string(f) + " lots " +
                                     std::to_string(lots) + (special ? " special" : "") + (cancel ? " cancel" : ""));
                        market.marginal.calculations.clear();
                        bool failed = true;
                        // The largest order counts the kept sells out, as the terminal's largest
                        // orders in both classes do.
                        const int64_t found = Search(held, response, options, &failed, closable);
                        EXPECT_FALSE(failed);
                        const int64_t wholeLots = closable / kLot;
                        int64_t expected = BruteForce(response, wholeLots * kLot, kLot);
                        if (expected < 0) {
                            // Short of the target even when all is sold: the whole, with the odd part in
                            // the special-lot class when that is on.
                            expected = special ? closable : wholeLots * kLot;
                            if (response(static_cast<double>(wholeLots * kLot)) >= response(0)) expected = 0;
                        }
                        EXPECT_EQ(found, expected);
                        const int bound = static_cast<int>(std::ceil(std::log2(static_cast<double>(std::max<int64_t>(wholeLots, 1))))) + 2;
                        EXPECT_LE(market.marginal.Calculations("F1", "C1"), bound);
                    }
                }
            }
        }
    }
}

TEST_F(QuantitySearch, PositionBelowALotIsSearchedInPiecesInTheSpecialLotClass) {
    settings->SetUseSpecialLotsClass(kCloseMarketStock, true);
    Hold(7);
    const Response response = [](double s) { return 100 - 30 * s; };  // reached at 4 pieces
    EXPECT_EQ(Search(7, response, CLOSE_RUN_OPTIONS()), 4);
    settings->SetUseSpecialLotsClass(kCloseMarketStock, false);
    EXPECT_EQ(Search(7, response, CLOSE_RUN_OPTIONS()), 0);  // no order below a lot without the class
}

// The odd pieces that go to the special-lot class beside the whole lots are held to the room the client
// has there, the part below a lot of the position's largest order: a position of 105 whose largest order
// holds 102 sends at most 2 odd pieces, whatever the host's largest sale in whole lots. A largest order
// that holds the whole position (the client's order over all its accounts, say) leaves room for every odd
// piece, whatever its own part below a lot: 105 with 110 or 200, 9 with 11 where the host sells no whole
// lot. The target is never reached, so the search gives its whole closing.
TEST_F(QuantitySearch, TheOddPiecesStayWithinTheClientsRoomInTheSpecialLotClass) {
    const struct {
        bool special;
        int64_t held;
        int64_t limit;        // the position's largest order
        int64_t activeSells;  // the host's largest sale is the pieces held less these
        int64_t planned;
    } cases[] = {
        {true, 105, 102, 0, 102}, {true, 105, 102, 5, 102}, {true, 105, 102, 15, 92}, {true, 105, 102, 35, 72},
        {false, 105, 102, 0, 100}, {false, 105, 102, 15, 90},
        {true, 105, 110, 5, 105},  {true, 105, 200, 5, 105},  {true, 105, 200, 15, 95}, {true, 105, 107, 5, 105},
        {false, 105, 200, 5, 100}, {true, 9, 11, 9, 9},       {true, 9, 20, 9, 9},
    };
    const Response response = [](double s) { return 500 - s; };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " of " + std::to_string(c.limit) + " less " + std::to_string(c.activeSells) +
                     (c.special ? " special" : ""));
        settings->SetUseSpecialLotsClass(kCloseMarketStock, c.special);
        market.depoPositions.clear();
        Hold(c.held);
        market.activeSellPieces["F1|C1"] = static_cast<double>(c.activeSells);
        bool failed = true;
        EXPECT_EQ(Search(c.held, response, CLOSE_RUN_OPTIONS(), &failed, c.limit), c.planned);
        EXPECT_FALSE(failed);
    }
}

TEST_F(QuantitySearch, ResponseThatTurnsBackGivesTheLastQuantityKnownShort) {
    Hold(1000 * kLot);
    // Better only at the very end, worse everywhere between: the first probe leaves the bracket.
    const Response response = [](double s) { return s >= 10000 ? -10.0 : (s == 0 ? 100.0 : 300.0); };
    EXPECT_EQ(Search(1000 * kLot, response, CLOSE_RUN_OPTIONS()), 0);
    // Falling to the target, then rising again past the bracket's top.
    const Response back = [](double s) { return s <= 5000 ? 100 - s / 25 : s >= 10000 ? -1 : 500.0; };
    const int64_t low = Search(1000 * kLot, back, CLOSE_RUN_OPTIONS());
    EXPECT_GE(low, 0);
    EXPECT_LT(low, 10000);
    EXPECT_GT(back(static_cast<double>(low)), 0);  // never a quantity that was not seen to fall short
}

TEST_F(QuantitySearch, NothingToGainOrAFailedCalculationGivesNoQuantity) {
    Hold(100 * kLot);
    bool failed = true;
    EXPECT_EQ(Search(100 * kLot, [](double) { return 50.0; }, CLOSE_RUN_OPTIONS(), &failed), 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(Search(100 * kLot, [](double s) { return 50 + s; }, CLOSE_RUN_OPTIONS(), &failed), 0);
    EXPECT_FALSE(failed);
    // A failed calculation is not a deficit of 0 (which would read as the target met at once).
    market.marginal.failCalculations = true;
    EXPECT_EQ(Search(100 * kLot, [](double s) { return 50 - s; }, CLOSE_RUN_OPTIONS(), &failed), 0);
    EXPECT_TRUE(failed);
}

}  // namespace
