/*
 * Trims text, recognises the rouble codes, compares doubles within a tolerance, rounds to decimal
 * steps and reads numbers typed with regional separators. The functions keep no state, and only
 * ParseNumberText looks beyond its arguments, at the separators of the module object. RoundToStep
 * counts in whole units of the last decimal and calls itself once more at most, to settle the
 * nearest mode.
 */
#include "framework/support/numbers_interim.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/host/plugin_module.h"

namespace {
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

void TrimString(std::string& text, bool leading, bool trailing) {
    if (trailing) {
        size_t end = text.size();
        while (end > 0 && IsTrimmed(text[end - 1])) --end;
        text.erase(end);
    }
    if (leading) {
        size_t start = 0;
        while (start < text.size() && IsTrimmed(text[start])) ++start;
        text.erase(0, start);
    }
}

bool IsRoubleCode(const char* code) {
    return code && (_stricmp(code, "RUR") == 0 || _stricmp(code, "RUB") == 0 || _stricmp(code, "SUR") == 0);
}

bool DoubleEqual(double a, double b) { return std::fabs(a - b) < 1e-8; }

// A NaN difference, as between two equal infinities, fails DoubleEqual but passes here, because
// NaN < 0 is false.
bool DoubleGreaterEq(double a, double b) { return DoubleEqual(a, b) || !(a - b < 0); }

bool DoubleEqualPrec(double a, double b, uint16_t p) { return std::fabs(a - b) < std::pow(10.0, -(p + 1)); }

double RoundToStep(double x, int16_t p, int64_t step, int mode) {
    const double s = std::pow(10.0, p);
    const double y = x * s;
    // Beyond 2^63 units (or not a number) there is nothing to round and no integer to hold it.
    if (!(std::fabs(y) < 9.2e18)) return x;
    const double sign = x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
    int64_t n;
    switch (mode) {
        // Without the 1e-8 a plain floor would turn 0.29 at 2 decimals into 28 units, since 0.29 *
        // 100 comes out just below 29.
        case 0: n = std::llabs(static_cast<int64_t>(std::floor(y + 1e-8))); break;
        case 1: n = std::llabs(static_cast<int64_t>(std::ceil(y - 1e-8))); break;
        case 2: n = std::llabs(static_cast<int64_t>(std::round(y))); break;
        default: n = 0; break;
    }
    // On the negative side the magnitude moves the other way for the same direction on the line.
    if (x < 0 && mode != 2) mode = 1 - mode;
    const int64_t r = step > 0 ? n % step : 0;
    if (r != 0) {
        // For -12 with step 5 toward minus infinity, n is 12, r is 2 and the flipped mode adds 3,
        // giving -15.
        if (mode == 0) n -= r;
        else if (mode == 1) n += step - r;
        else return sign * RoundToStep(std::fabs(x), p, step, r > step / 2 ? 1 : 0);
    }
    return static_cast<double>(n) / s * sign;
}

double ParseNumberText(char* text) {
    if (!text) return 0;
    const char thousand = g_pluginModule ? g_pluginModule->GetThousandSeparator()[0] : ' ';
    const char decimal = g_pluginModule ? g_pluginModule->GetDecimalSeparator()[0] : '.';
    char* out = text;
    for (char* p = text; *p; ++p) {
        char c = *p;
        // Tested before the decimal separator, so a character set as both is dropped. With ' ' and
        // ',' the text "1 234,5" becomes "1234.5".
        if (c == thousand) c = ' ';
        if (c == ' ' || c == '\n') continue;
        if (c == decimal) c = '.';
        *out++ = c;
    }
    *out = '\0';
    return atof(text);
}
