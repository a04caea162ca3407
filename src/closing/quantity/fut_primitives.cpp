/*
 * Decides whether a client's derivatives still need closing, and trims a quantity for the ratio
 * parameters, by comparing a risk parameter with the level of a rule. Without orders the value is
 * read from the margin row; with planned orders it comes from the host's marginal calculation,
 * under the id that RiskParamToMarginalParam gives. CheckFutRiskParamByRule tests the row's value
 * first and asks for a planned one only when that does not pass. A failed calculation travels
 * apart from the value, as a false result or a `failed` flag, so callers have to look at both.
 */
#include "closing/quantity/fut_primitives.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "closing/orders/close_price.h"
#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "framework/support/notices.h"
#include "model/risk_params.h"
#include "model/lots.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "resources/resource.h"

namespace {

const char kPlannedLogName[] = "CalcPlannedFutRiskParam";
constexpr uint16_t kLevelDecimals = 2;
// Net positions below this leave no room for closing more by a ratio parameter.
constexpr double kLeastNetPositions = 0.01;

bool IsCollateralRatio(int paramId) {
    return paramId == kRiskCollateralRatio || paramId == kRiskPlannedCollateralRatio;
}

// The ratio stands at 1 while nothing is held: it then reads as unlimited, as the row's own value does.
double CapRatio(double ratio, double netPositions) {
    // Both tests work at 2 decimals. A ratio of 1 with net positions of 0 becomes
    // kMarginUnlimited, while a ratio of 1 with net positions of 500 stays 1.
    return DoubleEqualPrec(ratio, 1, kLevelDecimals) && DoubleLessEqPrec(netPositions, 0, kLevelDecimals)
               ? kMarginUnlimited
               : ratio;
}

// The rule every net-positions question is asked with: the defaults of a rule, for the process.
CLOSE_POS_RULE& NetPositionsRule() {
    // One shared instance is handed out by reference, so its parameter is set again on each call
    // and callers should only read it.
    static CLOSE_POS_RULE rule;
    rule.FutRiskParam = kRiskNettoPositions;
    return rule;
}

}  // namespace

// The two id ranges are unrelated, so each pair is listed by hand: 18 becomes 70, 25 becomes 38.
// An id added to the rules needs a case here, or its planned value fails before the host is asked.
int RiskParamToMarginalParam(int paramId) {
    switch (paramId) {
        case 4: return 60;
        case 5: return 61;
        case 6: return 63;
        case 10: return 40;
        case 12: return 65;
        case 13: return 76;
        case 14: return 66;
        case 15: return 67;
        case 16: return 68;
        case 17: return 69;
        case 18: return 70;
        case 19: return 71;
        case 20: return 72;
        case 21: return 73;
        case 24: return 74;
        case 25: return 38;
        case 26: return 39;
        case 27: return 64;
        case 28: return 62;
        default: return -1;
    }
}

bool IsRiskParamWithinRule(double value, double level, const CLOSE_POS_RULE& rule) {
    switch (rule.ClosingType) {
        case 0:
        // For these types a smaller value is better and the test is strict, so a value equal to
        // the level does not pass.
        case 3: return DoubleLessPrec(value, level, kLevelDecimals);
        case kClosingOnDerivatives: return IsWithinThreshold(value, level, rule.FutRiskParam);
        default: return false;
    }
}

bool CalcPlannedFutRiskParam(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                             double& value, MarginalCalcHandle* calculated) {
    // With no orders nothing is calculated: the id is not translated and `calculated` is not used.
    if (orders.empty()) {
        value = row.GetValue(rule.FutRiskParam, true);
        return true;
    }
    const int code = RiskParamToMarginalParam(rule.FutRiskParam);
    if (code < 0) return false;
    if (!IsCollateralRatio(rule.FutRiskParam)) {
        MARGINAL_PARAM_REQUEST request = {code, 0, {0}};
        if (!CalcPlannedMarginValuesByOrders(row, &options, settings, orders, &request, 1, calculated)) return false;
        // The read as a whole can succeed while this one value has an error status, so the status
        // is checked before the number is used.
        if (request.status != kYmParamSuccess) return false;
        value = request.value.number;
        LogWrite(2, kPlannedLogName, __LINE__, "params[0].responseValue %f for '%s' by client firm '%s' client '%s'",
                 value, LoadResString(GetRiskParamCaptionId(rule.FutRiskParam)).c_str(), row.GetFirmCode(),
                 row.GetClientCode());
        return true;
    }
    // CapRatio needs the net positions beside the ratio. Asking for both in one call takes them
    // from the same calculation, so they describe the same set of orders.
    MARGINAL_PARAM_REQUEST requests[2] = {{code, 0, {0}}, {RiskParamToMarginalParam(kRiskNettoPositions), 0, {0}}};
    if (!CalcPlannedMarginValuesByOrders(row, &options, settings, orders, requests, 2, calculated)) return false;
    if (requests[0].status != kYmParamSuccess || requests[1].status != kYmParamSuccess) return false;
    value = CapRatio(requests[0].value.number, requests[1].value.number);
    return true;
}

bool IsPlannedFutRiskParamOk(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                             bool* failed) {
    double value = 0;
    const bool calculated = CalcPlannedFutRiskParam(row, rule, options, settings, orders, value);
    if (failed) *failed = !calculated;
    // The value is judged only after a successful calculation; otherwise the initial 0 would be
    // compared with the level.
    return calculated && IsRiskParamWithinRule(value, rule.Reserve, rule);
}

bool CheckFutRiskParamByRule(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                             const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                             bool* failed) {
    if (failed) *failed = false;
    if (!settings.closeFuturesEnabled) return false;
    // The answer is "still to be closed", so a current value that passes gives false, and the
    // planned orders are not looked at.
    if (IsRiskParamWithinRule(row.GetValue(rule.FutRiskParam, true), rule.Reserve, rule)) return false;
    if (orders.empty()) return true;
    bool plannedFailed = false;
    const bool ok = IsPlannedFutRiskParamOk(row, rule, options, settings, orders, &plannedFailed);
    if (failed) *failed = plannedFailed;
    // A failed calculation also arrives here as not ok and so gives true; only `failed` tells it
    // from a planned value that does not pass.
    return !ok;
}

double AdjustFutQtyForNetPositions(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                                   const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                   double quantity, const PositionRecord& position,
                                   const std::vector<CLOSE_ORDER>& orders, bool* failed) {
    if (failed) *failed = false;
    const int param = rule.FutRiskParam;
    // The range test relies on the ratio parameter ids being consecutive, from kRiskFundsAdequacy
    // to kRiskPlannedCollateralRatio.
    if (rule.ClosingType != kClosingOnDerivatives || position.Kind != kPositionHolding || param < kRiskFundsAdequacy ||
        param > kRiskPlannedCollateralRatio) {
        return quantity;
    }
    double netPositions = 0;
    if (!CalcPlannedFutRiskParam(row, NetPositionsRule(), options, settings, orders, netPositions)) {
        // A result of 0 can also be a valid answer further down, so the flag is what marks the
        // failure.
        if (failed) *failed = true;
        return 0;
    }
    if (!DoubleLess(netPositions, kLeastNetPositions)) return quantity;
    const double perContract = row.GetValue(kRiskAccountValue, true) * position.LotPrice;
    // Guards the division below. No contract count can be worked out from a zero amount, so
    // nothing is closed and `failed` stays false.
    if (DoubleEqual(perContract, 0)) return 0;
    // The shortfall up to 0.01 is turned into contracts and taken off. With quantity 10, net
    // positions -2499.99 and 1000 per contract, the shortfall is 2500, or 2.5 contracts, and 7.5
    // goes to UnitsUp. A shortfall larger than the quantity is held at 0.
    return std::max(0.0, UnitsUp(quantity - (kLeastNetPositions - netPositions) / perContract));
}

bool IsOppositePosition(const HOST_SEC_ROW& a, int64_t netA, const HOST_SEC_ROW& b, int64_t netB) {
    constexpr int kFutures = 3;
    constexpr int kOption = 4;
    auto isCall = [](const HOST_SEC_ROW& row) { return (row.flags & 4) != 0; };
    const int signA = SignInt64(netA);
    const int signB = SignInt64(netB);
    if (a.type == b.type) {
        if (a.type == kFutures) return signA != signB;
        if (a.type == kOption) return isCall(a) != isCall(b) && signA == signB;
        return false;
    }
    // Sorts the mixed pair into option and futures so that the order of the arguments does not
    // matter. Only signs count, not sizes: futures +5 with a call -2 cover each other, and so do
    // futures +5 with a put +2.
    const bool aIsOption = a.type == kOption;
    const HOST_SEC_ROW& option = aIsOption ? a : b;
    const HOST_SEC_ROW& futures = aIsOption ? b : a;
    const int optionSign = aIsOption ? signA : signB;
    const int futuresSign = aIsOption ? signB : signA;
    // When neither side is an option, b lands in the option slot and is rejected here, as is an
    // option paired with anything but futures.
    if (option.type != kOption || futures.type != kFutures) return false;
    return isCall(option) ? futuresSign != optionSign : futuresSign == optionSign;
}

void ReportFutCalculationFailure(const CLOSING_RUN_SETTINGS& settings, const CVantrel_MarginRow& row) {
    char text[512];
    // The resource text is the format string and has to take exactly one string argument. A longer
    // result is cut to 511 characters.
    snprintf(text, sizeof text, LoadResString(IDS_CLOSE_CALC_FAILED).c_str(),
             row.ToString(settings.offlineMode).c_str());
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), false);
}
