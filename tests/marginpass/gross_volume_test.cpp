// The gross volume of a client's earlier trades: futures at their closing-side price in price steps
// and step costs, sold options at their strike, the larger side per base asset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_test.h"
#include "marginpass/gross_volume.h"
#include "model/margin_row.h"
#include "settings/vantrel_settings.h"

namespace {

// Values a client's trades in a small simulated market of two futures and one option, and compares
// the result with sums worked out by hand. The fixture sets up the securities and their prices
// first. Volume then turns each TradeSpec into a terminal trade, gives the margin row the trades'
// indexes and has ComputeGrossTradeVolume value them. Trades are cleared on each call, so cases do
// not add up, while changes to the securities last for the whole test.
struct TradeSpec {
    const char* firm;
    const char* sec;
    bool sell;
    int64_t quantity;
};

class GrossVolume : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        market.AddFirm("MC01");
        market.AddClass("SPBFUT");
        market.AddClass("SPBOPT");
        Futures("SiH5", "Si");
        Futures("SiM5", "SI");  // the same base asset in other letters
        SimSecurity& option = market.AddSecurity("SPBOPT", "Si5000");
        option.row.type = 4;
        option.row.strike = 5000;
        SetText(option.row.underlyingClass, "SPBFUT");
        SetText(option.row.underlyingCode, "SiH5");
        market.AddClient("MC01", "D1");
        market.SetClientParam("MC01", "D1", "", 0, 77, 2, true);
        market.SetClientParam("MC01", "D1", "", 0, 58, 1, true);
    }
    void FinishTest() override { settings.reset(); }

    template <size_t N>
    static void SetText(char (&field)[N], const char* text) {
        // At most N - 1 characters are copied and the last byte is never written, so a text that
        // fills the field relies on that byte being zero already.
        strncpy(field, text, N - 1);
    }

    // Bid 100, offer 101, step 1 worth 1 rouble.
    void Futures(const char* code, const char* base) {
        SimSecurity& sec = market.AddSecurity("SPBFUT", code);
        sec.row.type = 3;
        sec.row.priceStep = 1;
        SetText(sec.row.underlyingCode, base);
        const int index = sec.row.ownIndex;
        market.SetSecParam(index, "BID", 100);
        market.SetSecParam(index, "OFFER", 101);
        market.SetSecParam(index, "STEP_IN_CURRENCY", 1);
    }

    double Volume(const std::vector<TradeSpec>& trades) {
        market.trades.clear();
        CVantrel_MarginRow row("MC01", "D1", "", 0, -1);
        // The row refers to trades by position. As the list was just cleared, the first trade
        // added is 0, the next 1, and so on.
        int index = 0;
        for (const TradeSpec& t : trades) {
            HOST_TRADE_ROW& trade = market.AddTrade(t.firm, "D1", "D1");
            trade.secIndex = market.SecIndex(std::string(t.sec) == "Si5000" ? "SPBOPT" : "SPBFUT", t.sec);
            trade.flags = t.sell ? 0x4 : 0;
            trade.quantity = t.quantity;
            row.GetEarlierTrades()->insert(index++);
        }
        return ComputeGrossTradeVolume(row);
    }

    // Volume does not touch this member; it is held so that a settings object exists from
    // PrepareTest to FinishTest.
    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(GrossVolume, LargerSidePerBaseAsset) {
    // Ten bought at the bid make 10 * 100 = 1000 and four sold at the offer 4 * 101 = 404; the
    // larger side, 1000, is the volume. Were Si and SI kept apart, the third case would give 1404.
    // Two sold options at strike 5000 make 10000.
    struct Case {
        const char* name;
        std::vector<TradeSpec> trades;
        double volume;
    } cases[] = {
        {"no trades", {}, 0},
        {"bought at the bid, sold at the offer", {{"MC01", "SiH5", false, 10}, {"MC01", "SiH5", true, 4}}, 1000},
        {"base assets differing in case are one", {{"MC01", "SiH5", false, 10}, {"MC01", "SiM5", true, 4}}, 1000},
        {"a sold option at its strike", {{"MC01", "Si5000", true, 2}}, 10000},
        {"a bought option adds nothing", {{"MC01", "Si5000", false, 2}}, 0},
        {"another firm's trade adds nothing", {{"MC02", "SiH5", false, 10}}, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Volume(c.trades), c.volume) << c.name;
}

TEST_F(GrossVolume, TradesThatCannotBeValuedAreSkipped) {
    // Without a price step the price cannot be turned into steps, so the ten SiM5 drop out and
    // only 3 * 100 = 300 remains; had they counted at their bid, the result would be 1300.
    market.securities[market.SecIndex("SPBFUT", "SiM5")].row.priceStep = 0;
    EXPECT_DOUBLE_EQ(Volume({{"MC01", "SiM5", false, 10}, {"MC01", "SiH5", false, 3}}), 300);
}

}  // namespace
