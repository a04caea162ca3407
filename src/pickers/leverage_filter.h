// The leverage filter: exact leverage values and one-star masks ("templates" in the user's words),
// and its text reader and writer.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "framework/support/masked_filter.h"

class CVantrel_LeverageFilter : public CMaskedNumericFilter {
public:
    CVantrel_LeverageFilter() = default;
    CVantrel_LeverageFilter(const CVantrel_LeverageFilter& other) = default;
    CVantrel_LeverageFilter& operator=(const CVantrel_LeverageFilter& other) = default;
    ~CVantrel_LeverageFilter() override = default;

    size_t GetItemCount() const { return m_maskPairs.size() + m_exactValues.size(); }

    // The mask items as read, with '.' as the decimal point.
    std::set<std::string> m_maskTexts;
};

// Refills the filter from items already split and trimmed; false when an item was invalid (the valid
// ones stay).
bool ParseLeverageFilter(CVantrel_LeverageFilter& filter, const std::vector<std::string>& items, char decimal);
// Mask texts, then exact values with two decimals, joined by the separator; at most maxItems (-1: all).
std::string FormatLeverageFilter(const CVantrel_LeverageFilter& filter, char decimal, const char* separator,
                                 int maxItems);
