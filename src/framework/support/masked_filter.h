// A filter of numbers described by exact values and by masks, patterns in which '*' stands for any
// digits. Whoever fills it turns each mask into a pair of regular expressions (ECMAScript, matching
// the whole digit text): one for the integer digits and one for the fractional digits of the number
// written with two decimals.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>

// The module's default precision: the filter writes numbers with this many decimals.
constexpr int kModuleDefaultPrecision = 2;

class CMaskedNumericFilter {
public:
    CMaskedNumericFilter() = default;
    CMaskedNumericFilter(const CMaskedNumericFilter& other) = default;
    CMaskedNumericFilter& operator=(const CMaskedNumericFilter& other) = default;
    virtual ~CMaskedNumericFilter() = default;

    // True for one of the exact values or a number that a mask pair matches. A pair whose expression
    // cannot be built or run is skipped; the test never fails as a whole.
    virtual bool Accept(double value) const;
    // True when the filter holds a mask pair or an exact value.
    virtual bool IsActive() const;

protected:
    // (integer-part expression, fraction-part expression); an empty fraction part means a whole number.
    // A set of pairs, not a map by the integer part: the masks 1* and 1*.5 share their integer part and
    // both must stay.
    std::set<std::pair<std::string, std::string>> m_maskPairs;
    std::set<double> m_exactValues;

private:
    struct CompiledPatterns;
    // The mask pairs' expressions, built once for the pairs they were built from (and again only when
    // the pairs change): building an expression costs far more than matching one.
    const CompiledPatterns& Compiled() const;
    mutable std::shared_ptr<const CompiledPatterns> m_compiled;
};

// True when the text holds a '*'.
bool HasWildcard(const char* text);
// True when a mask with one '*' stands for a number that the host accepts and that is not negative;
// the error buffer (cut to its size) gets the host's explanation or the text for too many '*'.
bool ValidateMask(const char* mask, char* error, size_t size);
// True when the text, typed with the regional separators, is a number that is not negative.
bool IsNonNegativeNumberText(const char* text);
