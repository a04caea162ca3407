#include "framework/support/masked_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <regex>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/host/framework_resource.h"

// The patterns' parts are named, not file-local: the compiled pair of the class holds them.
namespace masked_filter_parts {

// A pattern of literal characters and at most one run of any digits, the form masks take: matched
// directly, since running an expression costs far more. Other patterns go to the expression engine.
struct DigitGlob {
    bool usable = false;
    bool star = false;
    std::string prefix;
    std::string suffix;

    // Reads "^", then "(c)" for a literal character and "([0-9])*" for the run of digits, then "$".
    static DigitGlob Parse(const std::string& pattern) {
        static const std::string kRun = "([0-9])*";
        DigitGlob glob;
        if (pattern.size() < 2 || pattern.front() != '^' || pattern.back() != '$') return glob;
        size_t i = 1;
        const size_t end = pattern.size() - 1;
        while (i < end) {
            if (pattern.compare(i, kRun.size(), kRun) == 0) {
                if (glob.star) return DigitGlob();
                glob.star = true;
                i += kRun.size();
            } else if (i + 2 < end && pattern[i] == '(' && pattern[i + 2] == ')' && pattern[i + 1] != '\\' &&
                       std::string("^$.*+?()[]{}|").find(pattern[i + 1]) == std::string::npos) {
                (glob.star ? glob.suffix : glob.prefix) += pattern[i + 1];
                i += 3;
            } else {
                return DigitGlob();
            }
        }
        glob.usable = true;
        return glob;
    }

    bool Matches(const char* text, size_t length) const {
        if (!star) return length == prefix.size() && prefix.compare(0, length, text, length) == 0;
        if (length < prefix.size() + suffix.size()) return false;
        if (prefix.compare(0, prefix.size(), text, prefix.size()) != 0) return false;
        if (suffix.compare(0, suffix.size(), text + length - suffix.size(), suffix.size()) != 0) return false;
        for (size_t i = prefix.size(); i < length - suffix.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
        }
        return true;
    }
};

// A part's pattern: the direct match where the pattern allows it, else the expression.
struct PartPattern {
    DigitGlob glob;
    std::regex expression;

    bool Matches(const char* text, size_t length) const {
        return glob.usable ? glob.Matches(text, length) : std::regex_match(text, text + length, expression);
    }
};

PartPattern MakePartPattern(const std::string& pattern) {
    PartPattern part;
    part.glob = DigitGlob::Parse(pattern);
    if (!part.glob.usable) part.expression = std::regex(pattern, std::regex::ECMAScript);
    return part;
}

}  // namespace masked_filter_parts

namespace {

// The value times 100 rounded to a whole number, for a finite value from 0 up to 1e15; false on an
// exact tie, whose rounding the C library decides. A double is m * 2^e with a 53-bit m, so value * 100
// is m * 100 (below 2^60) shifted by e: the rounding is exact integer arithmetic.
bool RoundedHundredths(double value, uint64_t& hundredths) {
    uint64_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    const uint64_t mantissa = biased ? fraction | (uint64_t(1) << 52) : fraction;
    const int exponent = (biased ? biased : 1) - 1075;
    const uint64_t scaled = mantissa * 100;
    if (exponent >= 0) {
        hundredths = scaled << exponent;  // below 1e17 for values below 1e15
        return true;
    }
    const int shift = -exponent;
    if (shift >= 64) {
        hundredths = 0;  // scaled / 2^shift is below 2^60 / 2^64: well under a half
        return true;
    }
    const uint64_t remainder = scaled & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    if (remainder == half) return false;
    hundredths = (scaled >> shift) + (remainder > half ? 1 : 0);
    return true;
}

}  // namespace

int FormatFilterNumber(double value, char* text, size_t size) {
    static_assert(kModuleDefaultPrecision == 2, "the direct writing counts in hundredths");
    if (!text || size == 0) return -1;
    uint64_t hundredths = 0;
    // Negative values (and -0), huge ones, infinities and ties go to the C library.
    if (!(value >= 0 && value < 1e15) || std::signbit(value) || !RoundedHundredths(value, hundredths)) {
        const int length = snprintf(text, size, "%.*f", kModuleDefaultPrecision, value);
        return length >= 0 && static_cast<size_t>(length) < size ? length : -1;
    }
    char reversed[24];
    size_t count = 0;
    uint64_t whole = hundredths / 100;
    do {
        reversed[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    const size_t length = count + 3;
    if (length >= size) return -1;
    for (size_t i = 0; i < count; ++i) text[i] = reversed[count - 1 - i];
    text[count] = '.';
    text[count + 1] = static_cast<char>('0' + hundredths % 100 / 10);
    text[count + 2] = static_cast<char>('0' + hundredths % 10);
    text[length] = '\0';
    return static_cast<int>(length);
}

struct CMaskedNumericFilter::CompiledPair {
    bool valid = false;
    bool wholeOnly = false;
    masked_filter_parts::PartPattern integerPart;
    masked_filter_parts::PartPattern fractionPart;
};

void CMaskedNumericFilter::AddMaskPair(const std::string& integerPart, const std::string& fractionPart) {
    if (!m_maskPairs.insert({integerPart, fractionPart}).second) return;
    auto pair = std::make_shared<CompiledPair>();
    try {
        pair->integerPart = masked_filter_parts::MakePartPattern(integerPart);
        pair->fractionPart = masked_filter_parts::MakePartPattern(fractionPart);
        pair->wholeOnly = fractionPart.empty();
        pair->valid = true;
    } catch (const std::exception&) {
        // A pair whose expression does not build excludes itself.
    }
    m_compiled.push_back(std::move(pair));
}

void CMaskedNumericFilter::ClearMaskPairs() {
    m_maskPairs.clear();
    m_compiled.clear();
}

bool CMaskedNumericFilter::Accept(double value) const {
    // A set of doubles cannot hold or look up a NaN: it would compare equal to any element.
    if (std::isnan(value)) return false;
    if (HoldsExactValue(value)) return true;
    if (m_compiled.empty()) return false;

    char text[kFilterNumberTextSize];
    // Digits cut from a longer text would be matched as if they were the number.
    const int length = FormatFilterNumber(value, text, sizeof text);
    if (length < 0) return false;
    const char* point = static_cast<const char*>(memchr(text, '.', static_cast<size_t>(length)));
    const size_t integerLength = point ? static_cast<size_t>(point - text) : static_cast<size_t>(length);
    const char* fraction = point ? point + 1 : text + length;
    const size_t fractionLength = static_cast<size_t>(text + length - fraction);
    // Whole at two decimals: the fraction (the value less its floor) is zero. Compared as value against
    // floor, so that the comparison allows for the binary error of the value itself: 10.001 less 10 comes
    // out a little below 0.001 and must still count as beyond the tolerance.
    int whole = -1;  // not yet known

    for (const auto& compiled : m_compiled) {
        const CompiledPair& pair = *compiled;
        if (!pair.valid) continue;
        try {
            if (!pair.integerPart.Matches(text, integerLength)) continue;
            if (pair.wholeOnly) {
                if (whole < 0) {
                    whole = DoubleEqualPrec(value, RoundToStep(value, 0, 1, 0), kModuleDefaultPrecision) ? 1 : 0;
                }
                if (whole) return true;
            }
            if (pair.fractionPart.Matches(fraction, fractionLength)) return true;
        } catch (const std::exception&) {
            // An expression too complex to run excludes its own pair.
        }
    }
    return false;
}

bool CMaskedNumericFilter::HoldsExactValue(double value) const {
    // Two values agreeing at the module's precision lie less than a hundredth apart: only those are
    // looked at, so a long list costs no more than a short one.
    constexpr double kWindow = 0.011;
    for (auto it = m_exactValues.lower_bound(value - kWindow); it != m_exactValues.end() && *it <= value + kWindow;
         ++it) {
        const double exact = *it;
        if (!DoubleLessPrec(exact, value, kModuleDefaultPrecision) &&
            !DoubleGreaterPrec(exact, value, kModuleDefaultPrecision)) {
            return true;
        }
    }
    return false;
}

bool CMaskedNumericFilter::IsActive() const { return !m_maskPairs.empty() || !m_exactValues.empty(); }

bool HasWildcard(const char* text) { return text && strchr(text, '*'); }

bool ValidateMask(const char* mask, char* error, size_t size) {
    if (!mask) return false;
    std::string text(mask);
    const auto stars = std::count(text.begin(), text.end(), '*');
    if (stars > 1) {
        if (error && size) snprintf(error, size, LoadResString(IDS_INVALID_MASK).c_str(), mask);
        return false;
    }
    if (stars == 0) return false;
    std::replace(text.begin(), text.end(), '*', '1');
    HOST_NUMBER_CHECK check = {};
    if (!CallHost<host_entry::CheckNumberText>(text.c_str(), kModuleDefaultPrecision, 10, 1, 1, &check)) {
        check.error[sizeof check.error - 1] = '\0';
        CopyTextToBuffer(error, size, check.error);
        return false;
    }
    return IsNonNegativeNumberText(text.c_str());
}

bool IsNonNegativeNumberText(const char* text) {
    if (!text) return false;
    std::string copy(text);
    return DoubleGreaterEq(CVemoPluginModule::ParseNumberText(&copy[0]), 0);
}
