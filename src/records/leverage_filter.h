// The leverage filter: exact leverage values and one-star masks ("templates" in the user's words),
// and its text reader and writer. The settings object stores it with a '.' decimal point and ',' between
// items; the settings pages show it with the regional separators.
//
// The edit-field operations and the list editor dialog that bind a filter to a settings page live in
// leverage_field.h.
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

    // Masks count by their pattern pairs: 1* and 1*.00 are one item here but two mask texts.
    size_t GetItemCount() const { return GetMaskPairs().size() + m_exactValues.size(); }
    // Masks count by their texts here: what a field shows.
    size_t GetShownItemCount() const { return m_maskTexts.size() + m_exactValues.size(); }

    // The mask items as read, with '.' as the decimal point: what the filter shows. The pattern pairs
    // are what it matches with.
    std::set<std::string> m_maskTexts;

    friend bool ParseLeverageFilter(CVantrel_LeverageFilter& filter, const std::vector<std::string>& items,
                                    char decimal);
    friend std::string FormatLeverageFilter(const CVantrel_LeverageFilter& filter, char decimal,
                                            const char* separator, int maxItems);
};

// Refills the filter from items already split and trimmed, whose decimal point is `decimal`; false when
// an item was invalid (the valid ones stay). A mask holds exactly one '*' and stands for a number of 0
// or more; any other item is a number the host's number check accepts with at most two decimals.
bool ParseLeverageFilter(CVantrel_LeverageFilter& filter, const std::vector<std::string>& items, char decimal);
// Mask texts, then exact values with two decimals, joined by the separator, '.' written as `decimal`;
// at most maxItems (negative: all), and then the separator and "..." when items were left out.
std::string FormatLeverageFilter(const CVantrel_LeverageFilter& filter, char decimal, const char* separator,
                                 int maxItems);
// The check of one mask item typed with the regional decimal separator: one '*', a number of 0 or more
// with the star as a digit, and a text before the star that reads the same when the number is written
// with two decimals. The error buffer gets the host's explanation or "Invalid mask value"; the mask
// written at two decimals with the star in its place goes to `mask`.
bool CheckLeverageMask(const std::string& text, char* error, size_t size, std::string* mask);
// The expression of one part (integer or fraction) of a mask: '*' stands for any run of digits, every
// other character for itself; the whole text must match.
std::string MaskToPattern(const std::string& text);
