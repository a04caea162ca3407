#include "framework/support/masked_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <regex>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "framework/support/text_utils.h"
#include "resources/resource.h"

namespace {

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

    bool Matches(const std::string& text) const {
        if (!star) return text == prefix;
        if (text.size() < prefix.size() + suffix.size()) return false;
        if (text.compare(0, prefix.size(), prefix) != 0) return false;
        if (text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
        for (size_t i = prefix.size(); i < text.size() - suffix.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
        }
        return true;
    }
};

// A part's pattern: the direct match where the pattern allows it, else the expression.
struct PartPattern {
    DigitGlob glob;
    std::regex expression;

    bool Matches(const std::string& text) const {
        return glob.usable ? glob.Matches(text) : std::regex_match(text, expression);
    }
};

PartPattern MakePartPattern(const std::string& pattern) {
    PartPattern part;
    part.glob = DigitGlob::Parse(pattern);
    if (!part.glob.usable) part.expression = std::regex(pattern, std::regex::ECMAScript);
    return part;
}

}  // namespace

struct CMaskedNumericFilter::CompiledPatterns {
    struct Pair {
        bool valid = false;
        bool wholeOnly = false;
        PartPattern integerPart;
        PartPattern fractionPart;
    };
    std::set<std::pair<std::string, std::string>> source;
    std::vector<Pair> pairs;
};

const CMaskedNumericFilter::CompiledPatterns& CMaskedNumericFilter::Compiled() const {
    if (!m_compiled || m_compiled->source != m_maskPairs) {
        auto compiled = std::make_shared<CompiledPatterns>();
        compiled->source = m_maskPairs;
        for (const auto& pattern : m_maskPairs) {
            CompiledPatterns::Pair pair;
            try {
                pair.integerPart = MakePartPattern(pattern.first);
                pair.fractionPart = MakePartPattern(pattern.second);
                pair.wholeOnly = pattern.second.empty();
                pair.valid = true;
            } catch (const std::exception&) {
            }
            compiled->pairs.push_back(std::move(pair));
        }
        m_compiled = std::move(compiled);
    }
    return *m_compiled;
}

bool CMaskedNumericFilter::Accept(double value) const {
    // A set of doubles cannot hold or look up a NaN: it would compare equal to any element.
    if (std::isnan(value)) return false;
    if (m_exactValues.count(value)) return true;
    if (m_maskPairs.empty()) return false;

    char text[65];
    const int length = snprintf(text, sizeof text, "%.*f", kModuleDefaultPrecision, value);
    // Digits cut from a longer text would be matched as if they were the number.
    if (length < 0 || length >= static_cast<int>(sizeof text)) return false;
    const char* point = strchr(text, '.');
    const std::string integerDigits = point ? std::string(text, static_cast<size_t>(point - text)) : std::string(text);
    const std::string fractionDigits = point ? std::string(point + 1) : std::string();
    // Whole at two decimals: the fraction (the value less its floor) is zero. Compared as value against
    // floor, so that the comparison allows for the binary error of the value itself: 10.001 less 10 comes
    // out a little below 0.001 and must still count as beyond the tolerance.
    const double floorValue = RoundToStep(value, 0, 1, 0);

    for (const CompiledPatterns::Pair& pair : Compiled().pairs) {
        // A pair whose expression does not build excludes itself.
        if (!pair.valid) continue;
        try {
            if (!pair.integerPart.Matches(integerDigits)) continue;
            if (pair.wholeOnly && DoubleEqualPrec(value, floorValue, kModuleDefaultPrecision)) return true;
            if (pair.fractionPart.Matches(fractionDigits)) return true;
        } catch (const std::exception&) {
            // An expression too complex to run excludes its own pair.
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
    if (!CallHost<42>(text.c_str(), kModuleDefaultPrecision, 10, 1, 1, &check)) {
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
