// The blocks of a CVantrel_MarginRow, shared by the files that implement the row, its levels and its
// snapshots. Not for other users: they go through the row's accessors.
#pragma once

#include <array>
#include <memory>
#include <set>

#include "model/margin_row.h"

// Fields of the spot block.
enum SpotField : int {
    kSpotAssets,           // host parameter 7
    kSpotStartMargin,      // 52
    kSpotMinMargin,        // 53
    kSpotCorrectedMargin,  // 54
    kSpotFundsLevel,       // 57
    kSpotNcr1,             // 81
    kSpotParam82,          // 82
    kSpotMargin,           // 8, the margin level
    kSpotParam5,
    kSpotParam6,
    kSpotParam43,
    kSpotParam44,
    kSpotFieldCount
};

// At creation, and what a row without a spot block reads.
constexpr std::array<double, kSpotFieldCount> kSpotDefaults = {0, 0, 0, 0, kMarginNotSet, 0, 0, kMarginNotSet, 0, 0, 0, 0};

// The risk-parameter ids of the derivatives block, in the block's order.
constexpr int kDerivValueCount = 20;
constexpr int kDerivValueIds[kDerivValueCount] = {18, 28, 20, 19, 4, 5, 10, 13, 21, 6, 24, 25, 26, 15, 12, 14, 16, 17, 27, 32};

// The block's slot of an id; -1 for an id it does not store.
int DerivativesSlotOf(int id);

struct CVantrel_MarginRow::SpotBlock {
    std::array<double, kSpotFieldCount> values = kSpotDefaults;
    std::unique_ptr<SPOT_LEVEL_SNAPSHOT> spotLevel;       // kind 0
    std::unique_ptr<VALUE_SNAPSHOT> marginLevel;          // kind 2
    std::unique_ptr<SEC_SNAPSHOT_MAP> shortPositions;     // kind 1
};

struct CVantrel_MarginRow::DerivBlock {
    DerivBlock() { values.fill(kMarginNotSet); }

    std::array<double, kDerivValueCount> values;
    // Rows of host table 15; made on first use, as few clients have earlier trades to keep.
    std::unique_ptr<std::set<int>> earlierTrades;
    std::unique_ptr<VALUE_SNAPSHOT> kind4;
    std::unique_ptr<DERIV_LEVEL_SNAPSHOT> derivLevel[2];  // kinds 5 and 6
    std::unique_ptr<KIND7_SNAPSHOT> kind7;
    std::unique_ptr<VALUE_SNAPSHOT> kind8;
    std::unique_ptr<KIND9_SNAPSHOT> kind9;
    std::unique_ptr<VALUE_SNAPSHOT> kind10;
    std::unique_ptr<VALUE_SNAPSHOT> kind11;
};
