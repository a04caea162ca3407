// The FX rollover's run record: its defaults, steps kept apart, steps and sides out of range, and codes
// cut to their fields.
#include <gtest/gtest.h>

#include <cstring>

#include "host_test.h"
#include "records/settings_records.h"
#include "rollover/fx/fx_params.h"

namespace {

class FxParams : public HostTest {};

TEST_F(FxParams, StartsWithBothStepsOnInPriceModeAndNoValues) {
    FX_ROLLOVER_PARAMS params;
    EXPECT_FALSE(params.IsAutoSelectAccount());
    for (int step = 0; step < 2; ++step) {
        EXPECT_TRUE(params.IsStepEnabled(step));
        EXPECT_EQ(params.GetStepMode(step), kFxStepPriceMode);
        EXPECT_FALSE(params.IsStepDefaultValues(step));
        for (int side = 0; side < 2; ++side) {
            // Unset has its own marker because 0 is a valid swap price, so a fresh record must not
            // look as if a price of 0 had been entered.
            EXPECT_EQ(params.GetStepValue1(step, side), kNotSetValue);
            EXPECT_EQ(params.GetStepValue2(step, side), kNotSetValue);
        }
    }
}

// The two indexes are treated differently: a side out of range falls back to side 0, while a step
// out of range is refused.
TEST_F(FxParams, StepsAndSidesAreKeptApartAndOthersRefused) {
    FX_ROLLOVER_PARAMS params;
    params.SetStepMode(0, kFxStepRateMode);
    EXPECT_EQ(params.GetStepMode(1), kFxStepPriceMode);
    params.SetStepValue1(1, 1, 12.5);
    params.SetStepValue2(1, 7, 0.05);  // any side but 1 is side 0
    EXPECT_EQ(params.GetStepValue1(1, 1), 12.5);
    EXPECT_EQ(params.GetStepValue1(1, 0), kNotSetValue);
    EXPECT_EQ(params.GetStepValue2(1, 0), 0.05);

    // Writes to step 2 are dropped without an error, and reads give false, 0 or a null pointer. A
    // caller must therefore check the instrument pointer before using it as text.
    params.SetStepEnabled(2, false);
    params.SetStepInstruments(2, "X", "Y");
    EXPECT_FALSE(params.IsStepEnabled(2));
    EXPECT_EQ(params.GetStepMode(2), 0);
    EXPECT_EQ(params.GetStepValue1(2, 0), 0.0);
    EXPECT_EQ(params.GetStepInstrument(2, 0), nullptr);
    EXPECT_EQ(params.GetStepInstrument(-1, 1), nullptr);
}

// Account and donor client keep 12 characters and the currency 4, so 13 characters lose the last
// one and EURUSD becomes EURU. The 12 characters of USD000TODTOM fit whole. A null instrument is
// stored as an empty string, which EXPECT_STREQ tells apart from the null pointer of a refused
// step.
TEST_F(FxParams, CodesAreCutToTheirFields) {
    FX_ROLLOVER_PARAMS params;
    params.SetAccount("ABCDEFGHIJKLM");
    params.SetDonorClient("1234567890123");
    params.SetCurrency("EURUSD");
    params.SetStepInstruments(0, "USD000TODTOM", nullptr);
    EXPECT_STREQ(params.GetAccount(), "ABCDEFGHIJKL");
    EXPECT_STREQ(params.GetDonorClient(), "123456789012");
    EXPECT_STREQ(params.GetCurrency(), "EURU");
    EXPECT_STREQ(params.GetStepInstrument(0, 0), "USD000TODTOM");
    EXPECT_STREQ(params.GetStepInstrument(0, 1), "");
}

}  // namespace
