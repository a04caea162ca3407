/*
 * Keeps the leverage filters in an array of owning pointers and opens just the slots in use to
 * callers. The static readers look up the one settings object and answer null or false while there
 * is none; the setter and the parser work on the object they are called on. Asking for a filter
 * itself creates it, while the yes/no questions and the text form leave an empty slot empty.
 */
#include "settings/leverage_filters.h"

#include "settings/vantrel_settings.h"

namespace {

constexpr int kFxLeverageFilterSlot = 6;

// The array has 10 places, but a number such as 3, -1 or 10 is turned away here before it can
// index.
bool IsLeverageFilterSlot(int slot) { return slot == 0 || slot == 5 || slot == 6; }

}  // namespace

CVantrel_LeverageFilter* CVantrel_LeverageFilters::GetLeverageFilter(int slot) {
    CVantrel_LeverageFilters* self = SettingsSection<CVantrel_LeverageFilters>();
    if (!self || !IsLeverageFilterSlot(slot)) return nullptr;
    return &self->LeverageFilterSlot(slot);
}

void CVantrel_LeverageFilters::SetLeverageFilter(int slot, const CVantrel_LeverageFilter& filter) {
    if (!IsLeverageFilterSlot(slot)) return;
    CVantrel_LeverageFilter& target = LeverageFilterSlot(slot);
    // GetLeverageFilter hands out the stored object itself, so a caller may pass that same object
    // back.
    if (&target != &filter) target = filter;
}

bool CVantrel_LeverageFilters::HasLeverageFilter(int slot) {
    const CVantrel_LeverageFilters* self = SettingsSection<CVantrel_LeverageFilters>();
    if (!self || !IsLeverageFilterSlot(slot)) return false;
    const auto& filter = self->m_leverageFilters[slot];
    return filter && filter->IsActive();
}

bool CVantrel_LeverageFilters::LeverageFilterMatches(int slot, double value) {
    const CVantrel_LeverageFilters* self = SettingsSection<CVantrel_LeverageFilters>();
    if (!self || !IsLeverageFilterSlot(slot)) return false;
    const auto& filter = self->m_leverageFilters[slot];
    return filter && filter->Accept(value);
}

// No range check here: callers test the slot first or pass the constant 6.
CVantrel_LeverageFilter& CVantrel_LeverageFilters::LeverageFilterSlot(int slot) {
    std::unique_ptr<CVantrel_LeverageFilter>& filter = m_leverageFilters[slot];
    if (!filter) filter = std::make_unique<CVantrel_LeverageFilter>();
    return *filter;
}

bool CVantrel_LeverageFilters::ParseFxLeverageFilter(const std::vector<std::string>& items) {
    return ParseLeverageFilter(LeverageFilterSlot(kFxLeverageFilterSlot), items, '.');
}

std::string CVantrel_LeverageFilters::FormatFxLeverageFilter() const {
    const auto& filter = m_leverageFilters[kFxLeverageFilterSlot];
    return filter ? FormatLeverageFilter(*filter, '.', ",", -1) : std::string();
}
