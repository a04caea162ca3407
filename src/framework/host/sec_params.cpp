/*
 * Answers questions about a security by trying its fixed host row first and a named host parameter
 * second. Each call reads the host afresh and nothing is cached here. What counts as a filled row
 * field differs by getter: above zero, non-zero, above the tolerance, or simply a readable row.
 * The plain getters turn a failed request into 0, while the coupon getters report it through their
 * result.
 */
#include "framework/host/sec_params.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "framework/host/double_tolerance.h"
#include "framework/host/front_client.h"

namespace {

// A row's face value or coupon counts only above the tolerance: a value of exactly the tolerance is
// still an empty field, where DoubleGreater(value, 0) would already take it.
bool AboveTolerance(double value) { return value > kDoubleTolerance; }

// Truncates a host number toward zero; values outside the int range (or not numbers at all) cannot
// be a lot, scale, type or date and give 0.
int TruncateToInt(double value) {
    // The limits lie one outside the int range, so 2147483647.5 still truncates to 2147483647. The
    // condition is negated because comparisons with NaN are false, which sends NaN to 0 as well.
    if (!(value > INT_MIN - 1.0 && value < INT_MAX + 1.0)) return 0;
    return static_cast<int>(value);
}

// A failed request and a real zero look the same to the caller; use Typed where the difference
// matters.
double Numeric(int secIndex, const char* name) {
    double value = 0;
    return CFrontClient::GetSecParam(secIndex, name, &value) ? value : 0;
}

// Writes to `value` only on success, so callers may leave their variable uninitialised as long as
// they check the result.
bool Typed(int secIndex, const char* name, BYTE flag, double* value) {
    double typed = 0;
    if (!CFrontClient::GetSecParamEx(secIndex, name, flag, &typed)) return false;
    *value = typed;
    return true;
}

bool ReadRow(int secIndex, HOST_SEC_ROW& row) {
    memset(&row, 0, sizeof row);
    return CFrontClient::GetSecInfo(secIndex, &row);
}

// The scale is the number of decimal places: 12345 with scale 2 gives 123.45. It is read back as
// signed, so 0xFFFF means -1 and multiplies by 10.
double Scaled(int64_t value, uint16_t scale) {
    return static_cast<double>(value) / std::pow(10.0, static_cast<int16_t>(scale));
}

}  // namespace

int GetLotSize(int secIndex) {
    HOST_SEC_ROW row;
    if (ReadRow(secIndex, row) && row.lotSize > 0) return row.lotSize;
    return TruncateToInt(Numeric(secIndex, "LOTSIZE"));
}

double GetFaceValue(int secIndex) {
    HOST_SEC_ROW row;
    if (ReadRow(secIndex, row) && AboveTolerance(row.faceValue)) return row.faceValue;
    return Numeric(secIndex, "SEC_FACE_VALUE");
}

double GetAccruedInt(int secIndex) {
    HOST_SEC_ROW row;
    if (ReadRow(secIndex, row) && row.accruedInterest > 0) {
        return Scaled(row.accruedInterest, static_cast<uint16_t>(row.accruedScale));
    }
    return Numeric(secIndex, "ACCRUEDINT");
}

double GetSecPriceStep(int secIndex) {
    HOST_SEC_ROW row;
    // Only zero counts as an empty step; a negative one is returned as it is.
    if (ReadRow(secIndex, row) && row.priceStep != 0) return Scaled(row.priceStep, row.priceScale);
    return Numeric(secIndex, "SEC_PRICE_STEP");
}

int GetSecScale(int secIndex) {
    HOST_SEC_ROW row;
    // Scale 0 is a valid answer (whole numbers), so any readable row decides and the parameter is
    // asked only when the row cannot be read. GetQtyScale follows the same rule.
    if (ReadRow(secIndex, row)) return row.priceScale;
    return TruncateToInt(Numeric(secIndex, "SEC_SCALE"));
}

int GetQtyScale(int secIndex) {
    HOST_SEC_ROW row;
    if (ReadRow(secIndex, row)) return row.qtyScale;
    return TruncateToInt(Numeric(secIndex, "QTY_SCALE"));
}

int GetSecType(int secIndex) {
    HOST_SEC_ROW row;
    if (ReadRow(secIndex, row) && row.type != 0) return row.type;
    return TruncateToInt(Numeric(secIndex, "SECTYPE"));
}

// `period` may be null when only the existence of a value matters; it is left untouched on
// failure.
bool GetCouponPeriod(int secIndex, int16_t* period, BYTE flag) {
    HOST_SEC_ROW row;
    int16_t result;
    double typed;
    if (ReadRow(secIndex, row) && row.couponPeriod > 0) {
        result = row.couponPeriod;
    } else if (Typed(secIndex, "COUPONPERIOD", flag, &typed)) {
        const int value = TruncateToInt(typed);
        // A host value outside 16 bits, such as 40000, becomes 0 instead of wrapping to a negative
        // period, and the call still succeeds.
        result = static_cast<int16_t>(value >= INT16_MIN && value <= INT16_MAX ? value : 0);
    } else {
        return false;
    }
    if (period) *period = result;
    return true;
}

bool GetCouponValue(int secIndex, double* value, BYTE flag) {
    HOST_SEC_ROW row;
    double result;
    if (ReadRow(secIndex, row) && AboveTolerance(row.couponValue)) {
        // The row holds the coupon in hundredths, so 3550 gives 35.5; the host's typed value is
        // used undivided.
        result = row.couponValue / 100;
    } else if (!Typed(secIndex, "COUPONVALUE", flag, &result)) {
        return false;
    }
    if (value) *value = result;
    return true;
}

bool GetNextCoupon(int secIndex, int32_t* date, BYTE flag) {
    HOST_SEC_ROW row;
    int32_t result;
    double typed;
    if (ReadRow(secIndex, row) && row.nextCouponDate > 0) {
        result = row.nextCouponDate;
    } else if (Typed(secIndex, "NEXTCOUPON", flag, &typed)) {
        // A value that is no valid int gives date 0 with a true result, so callers should check
        // the date too.
        result = TruncateToInt(typed);
    } else {
        return false;
    }
    if (date) *date = result;
    return true;
}

int GetLot(int secIndex) {
    // A fractional lot would truncate to 0 and divide callers' quantities by zero; it counts as none.
    const int lot = TruncateToInt(Numeric(secIndex, "LOT"));
    return lot > 0 ? lot : 1;
}

double GetLastPrice(int secIndex) { return Numeric(secIndex, "LAST"); }

double GetPrevPrice(int secIndex) { return Numeric(secIndex, "PREVPRICE"); }

double GetBasePrice(int secIndex) { return Numeric(secIndex, "BASEPRICE"); }

double GetBgonp(int secIndex) { return Numeric(secIndex, "BGONP"); }

double GetBuyDepo(int secIndex) { return Numeric(secIndex, "BUYDEPO"); }

double GetSellDepo(int secIndex) { return Numeric(secIndex, "SELLDEPO"); }

double GetCrossRateParam(int secIndex) { return Numeric(secIndex, "CROSSRATE"); }

double GetPrevLegalClosePrice(int secIndex) { return Numeric(secIndex, "prevlegalclosepr"); }

int GetSettleDateParam(int secIndex) { return TruncateToInt(Numeric(secIndex, "SETTLEDATE")); }

std::string GetSettleCode(int secIndex) {
    char text[513] = {};
    // An empty result stands for both a failed request and an empty code.
    if (!CFrontClient::GetSecParamText(secIndex, "SETTLECODE", text, sizeof text)) return std::string();
    return text;
}
