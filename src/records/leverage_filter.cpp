#include "records/leverage_filter.h"

#include <algorithm>
#include <cstdio>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "resources/resource.h"

namespace {

// The value of a number text typed with the regional separators.
double NumberValue(std::string text) { return CVemoPluginModule::ParseNumberText(&text[0]); }

std::string FormatValue(double value, char decimal) {
    char text[65];
    snprintf(text, sizeof text, "%.*f", kModuleDefaultPrecision, value);
    std::string result(text);
    if (decimal != '.') std::replace(result.begin(), result.end(), '.', decimal);
    return result;
}

}  // namespace

bool CheckLeverageMask(const std::string& text, char* error, size_t size, std::string* mask) {
    if (!ValidateMask(text.c_str(), error, size)) return false;
    // The mask is written again as its number at two decimals with the star back in its place, so that
    // 1* and 1*.00 give the same patterns.
    const char regional = CSettings::GetDecimalSeparator() ? CSettings::GetDecimalSeparator() : '.';
    const size_t star = text.find('*');
    std::string number = text;
    number[star] = '1';
    char formatted[65];
    snprintf(formatted, sizeof formatted, "%.*f", kModuleDefaultPrecision, NumberValue(number));
    std::string result(formatted);
    // The star goes back by its position, so what stands before it must survive the re-formatting:
    // 0*, +1* or 1 * would otherwise match other values than the text shown and stored.
    std::string typedHead = text.substr(0, star);
    std::replace(typedHead.begin(), typedHead.end(), regional, '.');
    if (result.compare(0, star, typedHead) != 0) {
        if (error && size) snprintf(error, size, LoadResString(IDS_INVALID_MASK).c_str(), text.c_str());
        return false;
    }
    if (star == result.size()) result += '*';
    else if (star < result.size()) result[star] = '*';
    if (mask) *mask = result;
    return true;
}

std::string MaskToPattern(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (c == '*') {
            pattern += "([0-9])*";
        } else {
            pattern += '(';
            pattern += c;
            pattern += ')';
        }
    }
    return pattern + "$";
}

bool ParseLeverageFilter(CVantrel_LeverageFilter& filter, const std::vector<std::string>& items, char decimal) {
    filter.ClearMaskPairs();
    filter.m_exactValues.clear();
    filter.m_maskTexts.clear();
    // The checks below read regional text whatever the items were written with.
    // Before any settings were read there is no regional separator: the default '.' holds.
    const char regional = CSettings::GetDecimalSeparator() ? CSettings::GetDecimalSeparator() : '.';
    bool valid = true;
    for (const std::string& item : items) {
        std::string text = item;
        if (regional != decimal) std::replace(text.begin(), text.end(), decimal, regional);

        if (HasWildcard(text.c_str())) {
            std::string mask;
            if (!CheckLeverageMask(text, nullptr, 0, &mask)) {
                valid = false;
                continue;
            }

            const size_t point = mask.find('.');
            const std::string integerPart = point == std::string::npos ? mask : mask.substr(0, point);
            const std::string fractionPart =
                point == std::string::npos ? std::string() : MaskToPattern(mask.substr(point + 1));
            filter.AddMaskPair(MaskToPattern(integerPart), fractionPart);

            std::string shown = text;
            std::replace(shown.begin(), shown.end(), regional, '.');
            filter.m_maskTexts.insert(shown);
            continue;
        }

        if (!CFrontClient::ParseNumber(text.c_str(), kModuleDefaultPrecision, nullptr)) {
            valid = false;
            continue;
        }
        const double value = NumberValue(text);
        // The value is stored with two decimals: a value whose stored form the check refuses would be
        // kept by this load and dropped by the next.
        if (!CFrontClient::ParseNumber(FormatValue(value, regional).c_str(), kModuleDefaultPrecision, nullptr)) {
            valid = false;
            continue;
        }
        const bool known = std::any_of(filter.m_exactValues.begin(), filter.m_exactValues.end(), [value](double v) {
            return DoubleEqualPrec(v, value, kModuleDefaultPrecision);
        });
        if (!known) filter.m_exactValues.insert(value);
    }
    return valid;
}

std::string FormatLeverageFilter(const CVantrel_LeverageFilter& filter, char decimal, const char* separator,
                                 int maxItems) {
    const char* between = separator ? separator : "";
    const size_t total = filter.m_maskTexts.size() + filter.m_exactValues.size();
    const size_t count = maxItems < 0 ? total : std::min(total, static_cast<size_t>(maxItems));
    std::string text;
    size_t written = 0;
    auto append = [&](const std::string& item) {
        if (written) text += between;
        text += item;
        ++written;
    };
    for (auto it = filter.m_maskTexts.begin(); it != filter.m_maskTexts.end() && written < count; ++it) {
        std::string item = *it;
        if (decimal != '.') std::replace(item.begin(), item.end(), '.', decimal);
        append(item);
    }
    for (auto it = filter.m_exactValues.begin(); it != filter.m_exactValues.end() && written < count; ++it) {
        append(FormatValue(*it, decimal));
    }
    if (total > count) {
        text += between;
        text += "...";
    }
    return text;
}
