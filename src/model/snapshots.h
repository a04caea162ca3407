// What a margin row remembers of the moment a client was last notified, per margin-call kind: the
// records kept in the row's blocks and the per-position maps of the kinds that judge single positions.
// Times are seconds since 1970; a time of 0 means no snapshot.
#pragma once

#include <cstdint>
#include <map>

#include "framework/host/host_rows.h"

// The value of a fresh record and of a missing quota snapshot.
constexpr double kFreshSnapshotValue = 1e25;

// Kinds 2, 4, 8, 10 and 11: a time and a value.
struct VALUE_SNAPSHOT {
    int64_t time = 0;
    double value = kFreshSnapshotValue;
};

// Kind 0: the spot level by funds.
struct SPOT_LEVEL_SNAPSHOT {
    int64_t time = 0;
    double value = 0;
    double initialMargin = 0;
    double minMargin = 0;
    double correctedMargin = 0;
    double fundsLevel = 0;
};

// Kinds 5 and 6: the derivatives level of one variant.
struct DERIV_LEVEL_SNAPSHOT {
    int64_t time = 0;
    double value = 0;
    double collateralRatio = 0;
};

// Kind 7: the collateral liquidity ratio.
struct KIND7_SNAPSHOT {
    int64_t time = 0;
    double collateralRatio = 0;
    double sumValue = 0;
};

// Kind 9: the three values of the composite criterion and the spot corrected margin.
struct KIND9_SNAPSHOT {
    int64_t time = 0;
    double values[3] = {};
    double correctedMargin = 0;
};

// One position's entry of the quota and short-position maps: the time and the quota ratio, or the
// position.
struct POSITION_SNAPSHOT {
    int64_t time = 0;
    double value = 0;
};

// A security and trade account, ordered without regard to case.
struct SEC_ACCOUNT_KEY {
    char secCode[kCodeSize] = {};
    char account[kCodeSize] = {};

    SEC_ACCOUNT_KEY() = default;
    SEC_ACCOUNT_KEY(const char* secCode, const char* account);
    bool operator<(const SEC_ACCOUNT_KEY& other) const;
};

// A currency and tag, ordered without regard to case.
struct CURRENCY_TAG_KEY {
    char currency[kCurrencySize] = {};
    char tag[kCurrencySize] = {};

    CURRENCY_TAG_KEY() = default;
    CURRENCY_TAG_KEY(const char* currency, const char* tag);
    bool operator<(const CURRENCY_TAG_KEY& other) const;
};

using SEC_SNAPSHOT_MAP = std::map<SEC_ACCOUNT_KEY, POSITION_SNAPSHOT>;
using CURRENCY_SNAPSHOT_MAP = std::map<CURRENCY_TAG_KEY, POSITION_SNAPSHOT>;

// The value of a risk parameter that means "nothing to notify": -1e50 where a higher value is worse
// (ids 6, 25, 26 and 32), +1e50 for every other id.
double NoValueBaseline(int riskParamId);
