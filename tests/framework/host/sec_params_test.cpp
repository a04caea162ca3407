// Security values by name: the row field first, then the host's named parameter, then the default.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/host/sec_params.h"
#include "host_test.h"

namespace {

// Table-driven checks of the getters that read one value of a security, followed by direct tests
// of coupon values and the settle code. Each table case first edits the row of a newly added
// security, then sets named parameters, then calls a getter and compares the number it returns.
// Giving the two sources different values shows which one wins, and leaving both unset shows the
// default. The coupon and settle-code tests stand apart because those getters answer through a
// bool and an output pointer, or with text, and because the tests also read the simulated
// terminal's call log.
struct ParamCase {
    const char* name;
    std::function<void(HOST_SEC_ROW&)> row;           // changes the security's row
    std::function<void(HostMarket&)> params;          // sets the host's named parameters of security 0
    std::function<double()> getter;                   // of security 0
    double expected;
};

class SecurityParam : public HostTest, public testing::WithParamInterface<ParamCase> {};

TEST_P(SecurityParam, PrefersTheRowThenTheParameter) {
    const ParamCase& c = GetParam();
    market.AddClass("TQBR");
    // The first security added to the fresh market gets index 0, the index written into every
    // case's lambdas.
    HOST_SEC_ROW& row = market.AddSecurity("TQBR", "SBER").row;
    // The row must not answer for the lot size by itself, or the cases that expect the parameter
    // or the default could pick up a value set when the security was added. It comes before c.row
    // so that a case can still set its own.
    row.lotSize = 0;
    c.row(row);
    c.params(market);
    EXPECT_DOUBLE_EQ(c.getter(), c.expected);
}

void NoChange(HOST_SEC_ROW&) {}
void NoParams(HostMarket&) {}
// A negative ownIndex marks the row as unreadable, which changes what a zero in it means. With
// SEC_SCALE set to 2, GetSecScale gives 0 for a readable row, since zero is a real scale, but 2
// for this one.
void InvalidRow(HOST_SEC_ROW& row) { row.ownIndex = -1; }

// Integer getters cut the fraction of a parameter: 100.9 gives 100. A LOT of 0.5 would be cut to
// 0, so it falls back to 1 like a missing lot, while a missing LOTSIZE stays 0. 1e20 does not fit
// the integer type and counts as no value. A face value in the row must be greater than 1e-8 to be
// used; exactly 1e-8 still yields to the parameter.
INSTANTIATE_TEST_SUITE_P(
    Getters, SecurityParam,
    testing::ValuesIn(std::vector<SecurityParam::ParamType>{
        ParamCase{"LotSizeFromTheRow", [](HOST_SEC_ROW& r) { r.lotSize = 10; },
                  [](HostMarket& m) { m.SetSecParam(0, "LOTSIZE", 100); }, [] { return double(GetLotSize(0)); }, 10},
        ParamCase{"LotSizeFromTheParameter", NoChange, [](HostMarket& m) { m.SetSecParam(0, "LOTSIZE", 100.9); },
                  [] { return double(GetLotSize(0)); }, 100},
        ParamCase{"LotSizeMissingIsZero", NoChange, NoParams, [] { return double(GetLotSize(0)); }, 0},
        ParamCase{"LotMissingIsOne", NoChange, NoParams, [] { return double(GetLot(0)); }, 1},
        ParamCase{"LotIsTruncated", NoChange, [](HostMarket& m) { m.SetSecParam(0, "LOT", 10.7); },
                  [] { return double(GetLot(0)); }, 10},
        ParamCase{"FractionalLotIsOne", NoChange, [](HostMarket& m) { m.SetSecParam(0, "LOT", 0.5); },
                  [] { return double(GetLot(0)); }, 1},
        ParamCase{"ScaleZeroOfAReadableRowStays", NoChange, [](HostMarket& m) { m.SetSecParam(0, "SEC_SCALE", 2); },
                  [] { return double(GetSecScale(0)); }, 0},
        ParamCase{"ScaleOfAnInvalidRowFromTheParameter", InvalidRow,
                  [](HostMarket& m) { m.SetSecParam(0, "SEC_SCALE", 2); }, [] { return double(GetSecScale(0)); }, 2},
        ParamCase{"QuantityScaleFromTheRow", [](HOST_SEC_ROW& r) { r.qtyScale = 3; },
                  [](HostMarket& m) { m.SetSecParam(0, "QTY_SCALE", 1); }, [] { return double(GetQtyScale(0)); }, 3},
        ParamCase{"AccruedInterestScaled", [](HOST_SEC_ROW& r) {
                      // The row keeps an integer and its number of decimals: 1234 with scale 2 is
                      // 12.34. The parameter's 99 must lose.
                      r.accruedInterest = 1234;
                      r.accruedScale = 2;
                  },
                  [](HostMarket& m) { m.SetSecParam(0, "ACCRUEDINT", 99); }, [] { return GetAccruedInt(0); }, 12.34},
        ParamCase{"AccruedInterestZeroFromTheParameter", NoChange,
                  [](HostMarket& m) { m.SetSecParam(0, "ACCRUEDINT", 7.5); }, [] { return GetAccruedInt(0); }, 7.5},
        ParamCase{"PriceStepByThePriceScale", [](HOST_SEC_ROW& r) {
                      // The step is scaled by the price scale: 5 with three decimals is 0.005.
                      r.priceStep = 5;
                      r.priceScale = 3;
                  },
                  NoParams, [] { return GetSecPriceStep(0); }, 0.005},
        ParamCase{"PriceStepFromTheParameter", NoChange, [](HostMarket& m) { m.SetSecParam(0, "SEC_PRICE_STEP", 0.01); },
                  [] { return GetSecPriceStep(0); }, 0.01},
        ParamCase{"FaceValueAboveTolerance", [](HOST_SEC_ROW& r) { r.faceValue = 1000; },
                  [](HostMarket& m) { m.SetSecParam(0, "SEC_FACE_VALUE", 500); }, [] { return GetFaceValue(0); }, 1000},
        ParamCase{"FaceValueWithinToleranceFromTheParameter", [](HOST_SEC_ROW& r) { r.faceValue = 1e-9; },
                  [](HostMarket& m) { m.SetSecParam(0, "SEC_FACE_VALUE", 500); }, [] { return GetFaceValue(0); }, 500},
        ParamCase{"FaceValueOfExactlyTheToleranceFromTheParameter", [](HOST_SEC_ROW& r) { r.faceValue = 1e-8; },
                  [](HostMarket& m) { m.SetSecParam(0, "SEC_FACE_VALUE", 500); }, [] { return GetFaceValue(0); }, 500},
        ParamCase{"TypeFromTheRow", [](HOST_SEC_ROW& r) { r.type = 4; },
                  [](HostMarket& m) { m.SetSecParam(0, "SECTYPE", 2); }, [] { return double(GetSecType(0)); }, 4},
        ParamCase{"TypeFromTheParameter", NoChange, [](HostMarket& m) { m.SetSecParam(0, "SECTYPE", 2.9); },
                  [] { return double(GetSecType(0)); }, 2},
        ParamCase{"HugeParameterIsNoNumber", NoChange, [](HostMarket& m) { m.SetSecParam(0, "SECTYPE", 1e20); },
                  [] { return double(GetSecType(0)); }, 0},
        ParamCase{"PricesByName", NoChange,
                  [](HostMarket& m) {
                      // No base price is set, so GetBasePrice adds 0 and the sum is 101.5 + 100 =
                      // 201.5.
                      m.SetSecParam(0, "LAST", 101.5);
                      m.SetSecParam(0, "PREVPRICE", 100);
                  },
                  [] { return GetLastPrice(0) + GetPrevPrice(0) + GetBasePrice(0); }, 201.5},
        ParamCase{"NamesAreCaseSensitive", NoChange,
                  [](HostMarket& m) {
                      // This name is looked up in lower case and CROSSRATE in upper case. The
                      // factor 1000 in the getter keeps the two values apart in one number: 99 +
                      // 90 * 1000 = 90099, so a missed name shows which one failed.
                      m.SetSecParam(0, "prevlegalclosepr", 99);
                      m.SetSecParam(0, "CROSSRATE", 90);
                  },
                  [] { return GetPrevLegalClosePrice(0) + GetCrossRateParam(0) * 1000; }, 90099},
        ParamCase{"SettleDateTruncated", NoChange, [](HostMarket& m) { m.SetSecParam(0, "SETTLEDATE", 20240315.0); },
                  [] { return double(GetSettleDateParam(0)); }, 20240315}}),
    [](const testing::TestParamInfo<ParamCase>& info) { return info.param.name; });

// Three bonds cover the three sources: index 0 has its values in the row, index 1 only as
// parameters, index 2 has neither.
TEST_F(HostTest, CouponValuesComeFromTheRowOrTheTypedParameter) {
    market.AddClass("TQOB");
    // The reference is used up before the next AddSecurity, so the test does not depend on it
    // staying valid while the market grows.
    HOST_SEC_ROW& bond = market.AddSecurity("TQOB", "SU26238").row;
    bond.couponValue = 250.0;
    bond.couponPeriod = 182;
    bond.nextCouponDate = 20240501;
    market.AddSecurity("TQOB", "SU26239");
    market.SetSecParam(1, "COUPONVALUE", 3.5);
    market.SetSecParam(1, "COUPONPERIOD", 91.8);
    market.AddSecurity("TQOB", "SU26240");

    double value = 0;
    int16_t period = 0;
    int32_t date = 0;
    EXPECT_TRUE(GetCouponValue(0, &value));
    // The row's 250.0 is read back as 2.5, whereas the parameter's 3.5 below is returned
    // unchanged.
    EXPECT_DOUBLE_EQ(value, 2.5);
    EXPECT_TRUE(GetCouponPeriod(0, &period));
    EXPECT_EQ(period, 182);
    EXPECT_TRUE(GetNextCoupon(0, &date));
    EXPECT_EQ(date, 20240501);
    // Starting the module cleared the call log, so a count of 0 proves that the row alone answered
    // all three getters.
    EXPECT_EQ(sim.CountCalls(host_entry::GetSecParamEx), 0);

    // The optional third argument is passed on to the terminal and appears as the last part of the
    // logged call.
    EXPECT_TRUE(GetCouponValue(1, &value, 1));
    EXPECT_DOUBLE_EQ(value, 3.5);
    EXPECT_EQ(sim.CallsTo(host_entry::GetSecParamEx).back().args, "1|COUPONVALUE|1");
    EXPECT_TRUE(GetCouponPeriod(1, &period));
    EXPECT_EQ(period, 91);

    // A value no getter would produce here, so the last check can tell that a failed call leaves
    // the output alone.
    value = -1;
    EXPECT_FALSE(GetCouponValue(2, &value));
    EXPECT_FALSE(GetCouponPeriod(2, &period));
    EXPECT_FALSE(GetNextCoupon(2, &date));
    EXPECT_EQ(value, -1);
}

// The row value has to exceed the tolerance, as with the face value: at exactly 1e-8 the parameter
// is used.
TEST_F(HostTest, CouponValueOfExactlyTheToleranceIsNoRowValue) {
    market.AddClass("TQOB");
    market.AddSecurity("TQOB", "SU26238").row.couponValue = 1e-8;
    market.SetSecParam(0, "COUPONVALUE", 3.5);
    double value = 0;
    EXPECT_TRUE(GetCouponValue(0, &value));
    EXPECT_DOUBLE_EQ(value, 3.5);
}

TEST_F(HostTest, SettleCodeIsATextParameter) {
    market.AddClass("TQBR");
    market.AddSecurity("TQBR", "SBER");
    market.AddSecurity("TQBR", "GAZP");
    market.SetSecParamText(0, "SETTLECODE", "T2");
    EXPECT_EQ(GetSettleCode(0), "T2");
    EXPECT_EQ(GetSettleCode(1), "");
    // The log was empty when the test began, so entry 0 is the query for the first security.
    EXPECT_EQ(sim.CallsTo(host_entry::GetSecParamText).at(0).args, "0|SETTLECODE|513");
}

}  // namespace
