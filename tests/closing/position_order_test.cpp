// The order of positions for closing: every CloseOrder and PropPos of a rule on a small list, and the
// relation checked as a strict weak order on random sets of derivatives holdings.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "closing/orders/closing_run_settings.h"
#include "closing/plan/position_order.h"
#include "host_test.h"

namespace {

// A holding: code, base asset, quantity (sign = side), deposit, expiry.
PositionRecord Holding(const char* code, const char* base, int64_t qty, double deposit, int expiry) {
    return PositionRecord(-1, -1, code, "A1", "F1", qty, 0, 100, deposit, 1, expiry, base);
}

std::string Codes(const std::vector<PositionRecord>& list) {
    std::string text;
    for (const PositionRecord& p : list) text += std::string(text.empty() ? "" : " ") + p.InstrumentCode;
    return text;
}

struct OrderCase {
    int closeOrder, propPos;
    const char* expected;
};

class PositionOrder : public HostTest {
protected:
    // The lot values of holdings need none of the run's settings.
    const CLOSING_RUN_SETTINGS run;
};

TEST_F(PositionOrder, EveryCloseOrderAndClosingMode) {
    // Lot values (deposit x discount 1): A 10, B 30, C 20, D 40; B and D short. The list names C, then
    // the base asset of A, then B; D is not listed.
    const std::vector<PositionRecord> list = {Holding("A", "BA", 5, 10, 1), Holding("B", "BB", -5, 30, 1),
                                              Holding("C", "BC", 5, 20, 1), Holding("D", "BD", -5, 40, 1)};
    const OrderCase cases[] = {
        {0, 0, "C A B D"}, {0, 1, "A C B D"}, {0, 2, "C A D B"},
        {1, 0, "B D C A"}, {1, 1, "B D A C"}, {1, 2, "D B C A"},
        {2, 0, "C A B D"}, {2, 1, "A B C D"}, {2, 2, "D B C A"},
        {0, 7, "A C B D"},
    };
    for (const OrderCase& c : cases) {
        CLOSE_POS_RULE rule;
        rule.CloseOrder = c.closeOrder;
        rule.PropPos = c.propPos;
        rule.SecOrder = {RULE_INSTRUMENT("C", false), RULE_INSTRUMENT("BA", true), RULE_INSTRUMENT("B", false)};
        std::vector<PositionRecord> sorted = list;
        SortPositionsForClosing(sorted, rule, run);
        EXPECT_EQ(Codes(sorted), c.expected) << "CloseOrder " << c.closeOrder << " PropPos " << c.propPos;
    }
}

TEST_F(PositionOrder, HoldingsOnOneBaseAssetFormAStrictWeakOrder) {
    CLOSE_POS_RULE rule;
    rule.CloseOrder = 2;
    rule.PropPos = 0;
    rule.SecOrder = {RULE_INSTRUMENT("SI", true)};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> small(1, 3);
    for (int round = 0; round < 200; ++round) {
        std::vector<PositionRecord> set;
        for (int i = 0; i < 8; ++i) {
            set.push_back(Holding(("S" + std::to_string(i)).c_str(), "SI", small(random) * (i % 2 ? 1 : -1),
                                  100.0 * small(random), small(random)));
        }
        for (const auto& x : set) {
            EXPECT_FALSE(ClosingPositionBefore(rule, run, x, x));
            for (const auto& y : set) {
                const bool xy = ClosingPositionBefore(rule, run, x, y), yx = ClosingPositionBefore(rule, run, y, x);
                EXPECT_FALSE(xy && yx);
                // Equal deposits go by expiry alone.
                if (x.LotPrice == y.LotPrice && x.SortKey < y.SortKey) {
                    EXPECT_TRUE(xy);
                }
                for (const auto& z : set) {
                    const bool yz = ClosingPositionBefore(rule, run, y, z), xz = ClosingPositionBefore(rule, run, x, z);
                    if (xy && yz) {
                        EXPECT_TRUE(xz);
                    }
                    // Incomparability is transitive too.
                    const bool xEqY = !xy && !yx;
                    const bool yEqZ = !yz && !ClosingPositionBefore(rule, run, z, y);
                    if (xEqY && yEqZ) {
                        EXPECT_TRUE(!xz && !ClosingPositionBefore(rule, run, z, x));
                    }
                }
            }
        }
    }
}

TEST_F(PositionOrder, SubclientPositionsLargestFirstHoldingsLast) {
    std::vector<PositionRecord> list = {
        PositionRecord(0, 0, 30, 30, 1, 1, 0, 0, -1, -1, "S30", "A", "C1", "F1"),
        Holding("H", "B", 100, 1, 1),
        PositionRecord(0, 0, -50, 50, 1, 1, 0, 0, -1, -1, "S50", "A", "C2", "F1"),
        PositionRecord(0, 0, 30, 30, 1, 1, 0, 0, -1, -1, "T30", "A", "C3", "F1"),
    };
    SortSubclientPositions(list);
    EXPECT_EQ(Codes(list), "S50 S30 T30 H");
}

}  // namespace
