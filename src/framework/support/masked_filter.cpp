#include "framework/support/masked_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <regex>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "framework/support/text_utils.h"
#include "resources/resource.h"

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

    for (const auto& pair : m_maskPairs) {
        try {
            const std::regex integerPart(pair.first, std::regex::ECMAScript);
            const std::regex fractionPart(pair.second, std::regex::ECMAScript);
            if (!std::regex_match(integerDigits, integerPart)) continue;
            if (pair.second.empty() && DoubleEqualPrec(value, floorValue, kModuleDefaultPrecision)) return true;
            if (std::regex_match(fractionDigits, fractionPart)) return true;
        } catch (const std::exception&) {
            // An expression that does not build, or that is too complex to run, excludes its own pair.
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
