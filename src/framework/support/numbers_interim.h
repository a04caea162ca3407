// Interim copies of the few shared numeric and text utilities that the data objects, the protected
// values and the masked filter need. The shared utilities are being written in parallel; when they
// are merged, this file and its .cpp go and the includes point at them.
#pragma once

#include <cstdint>
#include <string>

// Removes blanks, tabs, line feeds and carriage returns from the chosen ends.
void TrimString(std::string& text, bool leading, bool trailing);
// "RUR", "RUB" and "SUR" in any case name one currency.
bool IsRoubleCode(const char* code);
// |a - b| < 1e-8.
bool DoubleEqual(double a, double b);
// Equal, or a - b is not negative.
bool DoubleGreaterEq(double a, double b);
// |a - b| < 10 to the power -(p + 1).
bool DoubleEqualPrec(double a, double b, uint16_t p);
// x brought to a whole multiple of `step` units of the p-th decimal: mode 0 toward minus infinity,
// 1 toward plus infinity, 2 to the nearest multiple with an exact half toward zero.
double RoundToStep(double x, int16_t p, int64_t step, int mode);
// A number typed with the regional separators: changes the text in place (thousands separators and
// blanks out, the decimal separator to '.') and converts it; 0 for text that is no number.
double ParseNumberText(char* text);
