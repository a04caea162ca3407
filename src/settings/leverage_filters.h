// The leverage filters by slot: 0 margin calls by discount, 5 margin-position rollover, 6 FX rollover.
// Each is read and written with the section that holds its key (the main margin calls, the margin-position
// rollover's kinds, section "VantrelFX"). A base of the settings object, whose static getters read the
// one object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/leverage_filter.h"

constexpr int kLeverageFilterSlots = 10;

class CVantrel_LeverageFilters {
public:
    // Created empty on first request; null for other slots.
    static CVantrel_LeverageFilter* GetLeverageFilter(int slot);
    void SetLeverageFilter(int slot, const CVantrel_LeverageFilter& filter);
    // False for a slot without a filter or whose filter is not active.
    static bool HasLeverageFilter(int slot);
    static bool LeverageFilterMatches(int slot, double value);

    // The FX rollover's filter (slot 6) from the items of its key, as the FX section reads them; false
    // when an item was refused and dropped. Its text as the key holds it; empty while there is no filter.
    bool ParseFxLeverageFilter(const std::vector<std::string>& items);
    std::string FormatFxLeverageFilter() const;

protected:
    // The leverage filter of a slot, created on first use.
    CVantrel_LeverageFilter& LeverageFilterSlot(int slot);

    std::unique_ptr<CVantrel_LeverageFilter> m_leverageFilters[kLeverageFilterSlots];
};
