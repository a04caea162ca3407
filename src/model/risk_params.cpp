/*
 * Answers questions about a risk parameter from its id, keeping no state: whether a value meets a
 * threshold, which string captions it and whether it is a money amount. The threshold check takes
 * its direction from one short list of ids, while the two lookups give a neutral answer for an id
 * they do not hold.
 */
#include "model/risk_params.h"

#include <cstdint>

#include "framework/support/numbers.h"
#include "model/margin_row.h"

namespace {

constexpr uint16_t kThresholdDecimals = 2;

bool HigherIsWorse(int paramId) {
    return paramId == kRiskNettoPositions || paramId == kRiskClearPositions || paramId == kRiskClearOrders ||
           paramId == kRiskGrossValue;
}

}  // namespace

// Equality passes in both directions: 1.00 against a threshold of 1.00 is within it whichever side
// is the bad one.
bool IsWithinThreshold(double value, double threshold, int paramId) {
    return HigherIsWorse(paramId) ? DoubleLessEqPrec(value, threshold, kThresholdDecimals)
                                  : DoubleGreaterEqPrec(value, threshold, kThresholdDecimals);
}

int GetRiskParamCaptionId(int paramId) {
    switch (paramId) {
        case 0: return 4308;
        case 4: return 4376;
        case 5: return 4377;
        case 6: return 4378;
        case 10: return 4381;
        case 12: return 4382;
        case 13: return 4384;
        case 14: return 4385;
        case 15: return 4386;
        case 16: return 4387;
        case 17: return 4388;
        case 18: return 4389;
        case 19: return 4390;
        case 20: return 4391;
        case 21: return 4393;
        case 24: return 4392;
        case 25: return 4379;
        case 26: return 4380;
        case 27: return 4383;
        case 28: return 4399;
        case 30: return 4038;
        case 31: return 4360;
        default: return 0;
    }
}

// Kept apart from the captions: id 18 has a caption but is no money amount.
bool IsMoneyRiskParam(int paramId) {
    switch (paramId) {
        case 4: case 5: case 6: case 10: case 12: case 13: case 14: case 15: case 16: case 17:
        case 25: case 26: case 27: case 28: case 31: case 32:
            return true;
        default:
            return false;
    }
}
