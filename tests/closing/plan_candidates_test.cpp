// The order of the candidates of one plan across spot positions and derivatives holdings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "closing/orders/closing_run_settings.h"
#include "closing/plan/plan_candidates.h"

namespace {

PositionRecord Holding(int64_t qty, double deposit, int expiry, const char* base = "B") {
    return PositionRecord(1, 1, "FUT", "ACC", "F1", qty, 0, 100, deposit, 1, expiry, base);
}

PositionRecord Stock(double qty, const char* code) {
    return PositionRecord(0, 0, qty, qty, 10, 10, 0, 0, 1, 1, code, "ACC", "C1", "F1");
}

// The lot values of these records need the run's spread only; none is set.
const CLOSING_RUN_SETTINGS run;

CLOSE_POS_RULE FixedRule(int closeOrder = 2) {
    CLOSE_POS_RULE rule;
    rule.CloseOrder = closeOrder;
    rule.PropPos = 0;
    rule.SecOrder = {RULE_INSTRUMENT("SBER", false), RULE_INSTRUMENT("B", true), RULE_INSTRUMENT("GAZP", false)};
    return rule;
}

TEST(PlanCandidates, PairsOfCandidates) {
    const CLOSE_POS_RULE fixed = FixedRule();
    // Equal deposits: the earlier expiry first, whatever the quantities.
    EXPECT_TRUE(PlanCandidateLess(Holding(1, 10, 20250101), Holding(9, 10, 20250301), fixed, run));
    EXPECT_FALSE(PlanCandidateLess(Holding(9, 10, 20250301), Holding(1, 10, 20250101), fixed, run));
    // Different deposits: the larger deposit x quantity first (8 x 5 = 40 before 10 x 3 = 30).
    EXPECT_TRUE(PlanCandidateLess(Holding(5, 8, 20250301), Holding(3, 10, 20250101), fixed, run));
    EXPECT_FALSE(PlanCandidateLess(Holding(3, 10, 20250101), Holding(5, 8, 20250301), fixed, run));
    // The places of the entries; a record without an entry after all of them.
    EXPECT_TRUE(PlanCandidateLess(Stock(10, "SBER"), Holding(5, 8, 1), fixed, run));
    EXPECT_TRUE(PlanCandidateLess(Holding(5, 8, 1), Stock(10, "GAZP"), fixed, run));
    EXPECT_TRUE(PlanCandidateLess(Stock(10, "GAZP"), Stock(10, "LKOH"), fixed, run));
    EXPECT_FALSE(PlanCandidateLess(Stock(10, "LKOH"), Stock(10, "MTSS"), fixed, run));
    // Short first: the short one whatever the closing mode says.
    for (int mode : {0, 1, 2}) {
        CLOSE_POS_RULE rule = FixedRule(1);
        rule.PropPos = mode;
        EXPECT_TRUE(PlanCandidateLess(Stock(-10, "GAZP"), Stock(10, "SBER"), rule, run)) << mode;
        EXPECT_FALSE(PlanCandidateLess(Stock(10, "SBER"), Stock(-10, "GAZP"), rule, run)) << mode;
    }
    CLOSE_POS_RULE unknown = FixedRule();
    unknown.PropPos = 3;
    EXPECT_FALSE(PlanCandidateLess(Stock(10, "SBER"), Stock(10, "GAZP"), unknown, run));
}

// Sorting must give one order whatever order the candidates come in, and keep the order of each pair
// wherever the holdings of an entry leave no contradiction.
TEST(PlanCandidates, SortingIsAStrictWeakOrderOnRandomSets) {
    std::mt19937 random(124);
    const double depositsAllEqual[] = {10};
    const double depositsMixed[] = {10, 8, 12.5};
    for (int round = 0; round < 300; ++round) {
        const int kind = round % 3;  // all deposits equal, all different, mixed
        std::vector<PositionRecord> set;
        const int count = 2 + static_cast<int>(random() % 7);
        for (int i = 0; i < count; ++i) {
            double deposit = 0;
            if (kind == 0) deposit = depositsAllEqual[0];
            if (kind == 1) deposit = 1 + i * 1.5;
            if (kind == 2) deposit = depositsMixed[random() % 3];
            const int64_t qty = 1 + static_cast<int64_t>(random() % 9);
            set.push_back(Holding(qty, deposit, 20250000 + i, "B"));
        }
        if (round % 5 == 0) set.push_back(Stock(7, "SBER"));
        const CLOSE_POS_RULE rule = FixedRule();
        std::vector<PositionRecord> first = set;
        SortPlanCandidates(first, rule, run);
        ASSERT_EQ(first.size(), set.size());
        for (int shuffle = 0; shuffle < 4; ++shuffle) {
            std::vector<PositionRecord> again = set;
            std::shuffle(again.begin(), again.end(), random);
            SortPlanCandidates(again, rule, run);
            for (size_t i = 0; i < again.size(); ++i) {
                EXPECT_EQ(again[i].SortKey, first[i].SortKey) << round;
                EXPECT_EQ(again[i].Kind, first[i].Kind) << round;
            }
        }
        for (size_t i = 0; i < first.size(); ++i) {
            for (size_t j = i + 1; j < first.size(); ++j) {
                const PositionRecord& a = first[i];
                const PositionRecord& b = first[j];
                // Equal deposits keep the expiry order in every set.
                if (a.Kind == kPositionHolding && b.Kind == kPositionHolding && a.LotPrice == b.LotPrice) {
                    EXPECT_LT(a.SortKey, b.SortKey) << round;
                }
                if (kind != 2) {
                    EXPECT_FALSE(PlanCandidateLess(b, a, rule, run)) << round << " " << i << " " << j;
                }
            }
        }
    }
}

TEST(PlanCandidates, TheContradictoryTripleSortsWithoutHarm) {
    // Deposits 10, 10, 8; expiries 1, 2, 0; quantities 1, 5, 4: pairwise the three prefer a cycle.
    const CLOSE_POS_RULE rule = FixedRule();
    const PositionRecord a = Holding(1, 10, 1), b = Holding(5, 10, 2), c = Holding(4, 8, 0);
    EXPECT_TRUE(PlanCandidateLess(a, b, rule, run));
    EXPECT_TRUE(PlanCandidateLess(b, c, rule, run));
    EXPECT_TRUE(PlanCandidateLess(c, a, rule, run));
    std::vector<PositionRecord> set = {a, b, c};
    SortPlanCandidates(set, rule, run);
    // The holdings of deposit 10 stay together in expiry order; the group with the larger volume (50) first.
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[0].SortKey, 1);
    EXPECT_EQ(set[1].SortKey, 2);
    EXPECT_EQ(set[2].SortKey, 0);
}

}  // namespace
