// FX order quantities: the units an amount needs at the instrument's decimals (whole raw units even
// where doubles fall just short of them), the cap of the funds available, and the 64-bit bound.
#include <gtest/gtest.h>

#include "rollover/fx/fx_quantity.h"

namespace {

struct GridCase {
    double amount;
    int16_t decimals;
    int64_t raw;
};
class QuantityOnTheGrid : public testing::TestWithParam<GridCase> {};

// An amount already on the grid of the decimals is exactly that many raw units, bought (the amount in
// the quote currency, at a rate of 1) or sold, rounded up or to the nearest.
TEST_P(QuantityOnTheGrid, IsThatManyRawUnits) {
    const GridCase& c = GetParam();
    for (bool quote : {true, false}) {
        for (bool roundUp : {true, false}) {
            const FX_QUANTITY q = CalcFxQuantity(-c.amount, quote, 0, 1, roundUp, c.decimals, 1, nullptr);
            EXPECT_EQ(q.raw, c.raw) << "quote " << quote << " round up " << roundUp;
            EXPECT_EQ(q.decimals, c.decimals);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Amounts, QuantityOnTheGrid,
                         testing::ValuesIn(std::vector<QuantityOnTheGrid::ParamType>{
                             GridCase{0.29, 2, 29}, GridCase{0.57, 2, 57}, GridCase{1.15, 2, 115},
                             GridCase{2.01, 2, 201}, GridCase{0.0003, 4, 3}}));

struct QuantityCase {
    const char* what;
    double amount;
    bool quote;
    double available;
    int lot;
    bool roundUp;
    int16_t decimals;
    double rate;
    bool capped;
    int64_t raw;
    int64_t capRaw;
};
class FxQuantity : public testing::TestWithParam<QuantityCase> {};

TEST_P(FxQuantity, CoversTheAmountWithinTheFunds) {
    const QuantityCase& c = GetParam();
    FX_QUANTITY cap;
    const FX_QUANTITY q =
        CalcFxQuantity(c.amount, c.quote, c.available, c.lot, c.roundUp, c.decimals, c.rate, c.capped ? &cap : nullptr);
    EXPECT_EQ(q.raw, c.raw);
    if (c.capped) {
        EXPECT_EQ(cap.raw, c.capRaw);
    }
}

const double kHuge = 1e30;

INSTANTIATE_TEST_SUITE_P(
    Cases, FxQuantity,
    testing::ValuesIn(std::vector<FxQuantity::ParamType>{
        // USD sold for roubles at 90: 1000 USD, then funds of 45 000 RUB for 500 only.
        QuantityCase{"sell", -1000, false, 1000000, 1, false, 0, 1.0 / 90, true, 1000, 11111},
        QuantityCase{"sell capped", -1000, false, 45000, 1, false, 0, 1.0 / 90, true, 500, 500},
        // Roubles bought at 90 for USD: 90 000 RUB are 1000 USD; 600 USD of funds allow 600.
        QuantityCase{"buy", -90000, true, 1000000, 1, false, 0, 90, true, 1000, 1000000},
        QuantityCase{"buy capped", -90000, true, 600, 1, false, 0, 90, true, 600, 600},
        QuantityCase{"round up", -1000.3, false, 0, 1, true, 0, 1, false, 1001, 0},
        QuantityCase{"round down", -1000.3, false, 0, 1, false, 0, 1, false, 1000, 0},
        QuantityCase{"lots", -2500, false, 0, 1000, true, 0, 1, false, 3, 0},
        QuantityCase{"no funds", -1000, false, -5, 1, false, 0, 1, true, 0, 0},
        QuantityCase{"too large", -kHuge, false, 0, 1, false, 0, 1, false, kFxQuantityTooLarge, 0},
        QuantityCase{"too large, capped", -kHuge, false, 100, 1, false, 0, 1, true, 100, 100},
        QuantityCase{"no lot size", -1000, false, 0, 0, false, 0, 1, false, kFxQuantityTooLarge, 0}}),
    [](const testing::TestParamInfo<QuantityCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(FxQuantityValue, ScaledByItsDecimals) {
    EXPECT_DOUBLE_EQ(ScaledValue(FX_QUANTITY{2, 50000}), 500.0);
    EXPECT_DOUBLE_EQ(ScaledValue(FX_QUANTITY{0, 7}), 7.0);
}

}  // namespace
