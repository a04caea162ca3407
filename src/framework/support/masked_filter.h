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
#include <vector>

// The module's default precision: the filter writes numbers with this many decimals.
constexpr int kModuleDefaultPrecision = 2;

class CMaskedNumericFilter {
public:
    CMaskedNumericFilter() = default;
    CMaskedNumericFilter(const CMaskedNumericFilter& other) = default;
    CMaskedNumericFilter& operator=(const CMaskedNumericFilter& other) = default;
    virtual ~CMaskedNumericFilter() = default;

    // True for one of the exact values or a number that a mask pair matches. A number equals an exact
    // value when the two differ by less than 0.001 or agree to the nearest hundredth (5.004 is 5). A
    // pair whose expression cannot be built or run is skipped; the test never fails as a whole.
    virtual bool Accept(double value) const;
    // True when the filter holds a mask pair or an exact value.
    virtual bool IsActive() const;

protected:
    // (integer-part expression, fraction-part expression); an empty fraction part means a whole number.
    // A set of pairs, not a map by the integer part: the masks 1* and 1*.5 share their integer part and
    // both must stay. Each pair is compiled when it is added, never while values are tested.
    const std::set<std::pair<std::string, std::string>>& GetMaskPairs() const { return m_maskPairs; }
    void AddMaskPair(const std::string& integerPart, const std::string& fractionPart);
    void ClearMaskPairs();

    std::set<double> m_exactValues;

private:
    struct CompiledPair;
    bool HoldsExactValue(double value) const;
    std::set<std::pair<std::string, std::string>> m_maskPairs;
    // One entry per pair of m_maskPairs, in no particular order: building an expression costs far more
    // than matching one.
    std::vector<std::shared_ptr<const CompiledPair>> m_compiled;
};

// The text "%.*f" writes for the value at the module's default precision, into a buffer of at least
// kFilterNumberTextSize bytes; its length, or -1 when it does not fit. Written without the C library
// wherever the rounding is not an exact tie, since the filter formats every value it tests.
constexpr size_t kFilterNumberTextSize = 65;
int FormatFilterNumber(double value, char* text, size_t size);

// True when the text holds a '*'.
bool HasWildcard(const char* text);
// True when a mask with one '*' stands for a number that the host accepts and that is not negative;
// the error buffer (cut to its size) gets the host's explanation or the text for too many '*'.
bool ValidateMask(const char* mask, char* error, size_t size);
// True when the text, typed with the regional separators, is a number that is not negative.
bool IsNonNegativeNumberText(const char* text);
