/*
 * Tests a host class row against the flag mask of the requested use and one barred type.
 */
#include "settings/class_rows.h"

#include <cstdint>

namespace {

constexpr uint32_t kPositionExcludedFlags = 0x8E93E180u;
// Trading also excludes 0x20000000 and 0x1000.
constexpr uint32_t kTradingExcludedFlags = 0xAE93F180u;
constexpr int16_t kExcludedClassType = 23;

}  // namespace

bool IsHostRowUsableForKind(const HOST_CLASS_ROW& row, int kind) {
    uint32_t excluded = 0;
    if (kind == kClassUseForPosition) excluded = kPositionExcludedFlags;
    else if (kind == kClassUseForTrading) excluded = kTradingExcludedFlags;
    else return false;
    // A single shared bit is enough to refuse: a row with only 0x1000 set passes for position but
    // fails for trading.
    return (static_cast<uint32_t>(row.kindFlags) & excluded) == 0 && row.type != kExcludedClassType;
}
