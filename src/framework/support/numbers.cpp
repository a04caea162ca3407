#include "framework/support/numbers.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/host/plugin_module.h"
#include "framework/support/settings.h"

namespace {

// From this magnitude on a value no longer fits a 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63

double NumbersSign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

// The scales of 0 to 20 decimals, exact: a decimal compare rounds both values by one, and the levels of a
// pass make many compares.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
constexpr int kLastExactPower = 20;

// The powers are asked for on every level compare of every pass, and the library's power costs more
// than the compare; the negative ones are the tolerances of the decimal compares, kept as the library
// computes them. The compares below take them and the rounding inline, without a call for each: a
// pass makes several compares for each of its rows.
inline double PowerOfTen(int n) {
    if (n >= 0 && n <= kLastExactPower) return kExactPowers[n];
    static const auto kNegative = [] {
        std::array<double, 21> powers{};
        for (int i = 1; i <= 20; ++i) powers[static_cast<size_t>(i)] = std::pow(10.0, -i);
        return powers;
    }();
    if (n < 0 && n >= -20) return kNegative[static_cast<size_t>(-n)];
    return std::pow(10.0, n);
}

inline double RoundHalfUp(double x, uint16_t decimals) { return std::floor(x * PowerOfTen(decimals) + 0.5); }

inline bool EqualAt(double a, double b, uint16_t decimals) {
    const double tolerance = PowerOfTen(-(decimals + 1));
    // Levels and prices are decimals that binary cannot hold exactly: 1.001 - 1.0 comes out a little
    // below 0.001. A difference of exactly the tolerance in decimal must still count as outside it, so
    // the rounding error of the subtraction is taken off the tolerance; never more than half of it, or
    // large values at many decimals would not even equal themselves.
    const double roundingError = 4 * DBL_EPSILON * std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < tolerance - std::min(roundingError, tolerance / 2);
}

// a above b at the decimals: unequal, and above once both are rounded. The rounding keeps the order of
// the values, so a value not above the other is not above it rounded either: the levels of a pass ask
// mostly whether a value lies below a limit it stays above, and those are told without rounding.
inline bool AboveAt(double a, double b, uint16_t decimals) {
    if (!(a > b)) return false;
    return !EqualAt(a, b, decimals) && RoundHalfUp(a, decimals) > RoundHalfUp(b, decimals);
}

char NumbersDecimalSeparator() {
    const char separator = CSettings::GetDecimalSeparator();
    return separator ? separator : '.';
}

}  // namespace

double Pow10(int n) { return PowerOfTen(n); }

bool DoubleEqual(double a, double b) { return std::fabs(a - b) < kDoubleTolerance; }
bool DoubleGreater(double a, double b) { return !DoubleEqual(a, b) && a - b > 0; }
bool DoubleLess(double a, double b) { return !DoubleEqual(a, b) && a - b < 0; }
bool DoubleGreaterEq(double a, double b) { return DoubleEqual(a, b) || a - b >= 0; }
bool DoubleLessEq(double a, double b) { return DoubleEqual(a, b) || a - b <= 0; }
bool DoubleEqualLoose(double a, double b) { return std::fabs(a - b) < 1e-7; }

bool DoubleEqualPrec(double a, double b, uint16_t decimals) { return EqualAt(a, b, decimals); }
bool DoubleGreaterPrec(double a, double b, uint16_t decimals) { return AboveAt(a, b, decimals); }
bool DoubleLessPrec(double a, double b, uint16_t decimals) { return AboveAt(b, a, decimals); }
bool DoubleGreaterEqPrec(double a, double b, uint16_t decimals) { return !AboveAt(b, a, decimals); }
bool DoubleLessEqPrec(double a, double b, uint16_t decimals) { return !AboveAt(a, b, decimals); }

double RoundPrec(double x, uint16_t decimals) {
    if (decimals == 0) return std::floor(x + kDoubleTolerance);
    return RoundHalfUp(x, decimals) / Pow10(decimals);
}

double CeilPrec(double x, uint16_t decimals) {
    if (decimals == 0) return std::ceil(x - kDoubleTolerance);
    const double scale = Pow10(decimals);
    return std::ceil(x * scale - 0.5 / scale) / scale;
}

double RoundToStep(double x, int16_t decimals, int64_t step, int mode) {
    if (step < 1) step = 1;
    const double scale = Pow10(decimals);
    const double y = x * scale;
    if (!(std::fabs(y) < kInt64Limit)) return x;  // no whole units to step (or not a number)

    uint64_t n = 0;
    switch (mode) {
        case kRoundStepDown: n = static_cast<uint64_t>(std::fabs(std::floor(y + kDoubleTolerance))); break;
        case kRoundStepUp: n = static_cast<uint64_t>(std::fabs(std::ceil(y - kDoubleTolerance))); break;
        case kRoundStepNearest: n = static_cast<uint64_t>(std::fabs(std::round(y))); break;
        default: break;
    }
    // n is a magnitude: for a negative x, going toward minus infinity makes it larger.
    if (x < 0 && (mode == kRoundStepDown || mode == kRoundStepUp)) mode = 1 - mode;

    const uint64_t remainder = n % static_cast<uint64_t>(step);
    if (remainder != 0) {
        if (mode == kRoundStepDown) {
            n -= remainder;
        } else if (mode == kRoundStepUp) {
            n += static_cast<uint64_t>(step) - remainder;
        } else if (mode == kRoundStepNearest) {
            const int direction = remainder > static_cast<uint64_t>(step) / 2.0 ? kRoundStepUp : kRoundStepDown;
            return NumbersSign(x) * RoundToStep(std::fabs(x), decimals, step, direction);
        }
    }
    if (n == 0) return 0.0;
    return static_cast<double>(n) / scale * NumbersSign(x);
}

void FormatDoubleFixed(double x, uint16_t decimals, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    const double scaled = x * Pow10(decimals) + (x < 0 ? -0.5 : 0.5);
    if (std::fabs(scaled) < kInt64Limit) {
        const int64_t units = static_cast<int64_t>(scaled);  // truncated toward zero
        uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
            magnitude /= 10;
        } while (magnitude);
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        if (decimals) digits.insert(digits.size() - decimals, 1, '.');
        if (units < 0) digits.insert(0, 1, '-');
        CopyTextToBuffer(buffer, size, digits.c_str());
        return;
    }
    const int written = snprintf(buffer, size, "%.*f", static_cast<int>(decimals), x);
    if (written < 0 || written > 39) snprintf(buffer, size, "%.*E", static_cast<int>(decimals), x);
}

const char* FormatInt64(char* buffer, size_t size, int64_t value, bool group) {
    static char shared[64];
    if (!buffer) {
        buffer = shared;
        size = sizeof shared;
    }
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    return CVemoPluginModule::ApplyNumberSeparators(buffer, size, digits, false, group);
}

void FormatNumberText(char* buffer, size_t size, const char* text, bool localDecimal, bool group) {
    if (!buffer || size == 0) return;
    if (!text) text = "";
    const char thousand = CSettings::GetThousandSeparator();
    const char decimal = NumbersDecimalSeparator();

    const char* point = strchr(text, '.');
    if (!point) point = strchr(text, decimal);
    const size_t integerLength = point ? static_cast<size_t>(point - text) : strlen(text);

    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        const char c = text[i];
        out += localDecimal && c == '.' ? decimal : c;
        if (group && thousand && i < integerLength && c >= '0' && c <= '9') {
            const size_t after = integerLength - 1 - i;
            if (after > 0 && after % 3 == 0) out += thousand;
        }
    }
    CopyTextToBuffer(buffer, size, out.c_str());
}

char* NormalizeNumberText(char* text) {
    if (!text) return text;
    const char thousand = CSettings::GetThousandSeparator();
    const char decimal = NumbersDecimalSeparator();
    char* out = text;
    for (const char* in = text; *in; ++in) {
        char c = *in;
        if (thousand && c == thousand) c = ' ';
        if (c == ' ' || c == '\n' || c == '\r') continue;
        *out++ = c == decimal ? '.' : c;
    }
    *out = '\0';
    return text;
}

int CountThousandSeparators(const char* text, int count) {
    if (!text) return -1;
    const char thousand = CSettings::GetThousandSeparator();
    if (!thousand) return 0;
    char shown[1024];
    FormatNumberText(shown, sizeof shown, text, true, true);
    const size_t length = strlen(shown);
    const size_t limit = count < 0 ? length : std::min(length, static_cast<size_t>(count));
    return static_cast<int>(std::count(shown, shown + limit, thousand));
}
