// Doubles compared with a tolerance or at a number of decimals, rounding to decimals and to steps,
// and numbers written as text. Order quantities and prices throughout the module are decided here.
#pragma once

#include <cstddef>
#include <cstdint>

// kDoubleTolerance, the absolute tolerance of the plain comparisons and of the roundings at 0 decimals.
#include "framework/host/double_tolerance.h"

// 10 to the n; exact for 0 to 20, fractions for negative n.
double Pow10(int n);

bool DoubleEqual(double a, double b);
bool DoubleGreater(double a, double b);
bool DoubleLess(double a, double b);
bool DoubleGreaterEq(double a, double b);
bool DoubleLessEq(double a, double b);
// Table cells are told apart only when they differ by 1e-7 or more.
bool DoubleEqualLoose(double a, double b);

// At `decimals` decimals: equal when closer than 10 to the -(decimals + 1), otherwise compared rounded
// half up at the decimals.
bool DoubleEqualPrec(double a, double b, uint16_t decimals);
bool DoubleGreaterPrec(double a, double b, uint16_t decimals);
bool DoubleLessPrec(double a, double b, uint16_t decimals);
bool DoubleGreaterEqPrec(double a, double b, uint16_t decimals);
bool DoubleLessEqPrec(double a, double b, uint16_t decimals);

// At 0 decimals a floor with the tolerance (2.7 gives 2), otherwise rounded half up.
double RoundPrec(double x, uint16_t decimals);
// At 0 decimals a ceiling with the tolerance, otherwise a ceiling that forgives half a unit of the
// last decimal divided by the scale (1.2300004 at 2 decimals stays 1.23).
double CeilPrec(double x, uint16_t decimals);

enum RoundStepMode : int {
    kRoundStepDown = 0,     // toward minus infinity
    kRoundStepUp = 1,       // toward plus infinity
    kRoundStepNearest = 2,  // an exact half step goes toward zero
};
// x brought to a whole multiple of `step` units of the last decimal; step is at least 1.
double RoundToStep(double x, int16_t decimals, int64_t step, int mode);

// x as fixed-point text with '.' and no grouping, rounded half away from zero; cut to the buffer.
void FormatDoubleFixed(double x, uint16_t decimals, char* buffer, size_t size);
// The value with the module's thousands separators when `group` is set. A null buffer means one
// static buffer shared by all callers and overwritten by the next call.
const char* FormatInt64(char* buffer, size_t size, int64_t value, bool group);

// These use the user's regional separators of the settings object. A thousands separator '\0' means
// none.
// Copies a number text, with the thousands separator every three integer digits (never after a
// leading '-') and/or every '.' replaced by the decimal separator; cut to the buffer.
void FormatNumberText(char* buffer, size_t size, const char* text, bool localDecimal, bool group);
// In place: thousands separators and blanks and line breaks removed, the decimal separator made '.'.
char* NormalizeNumberText(char* text);
// How many thousands separators `FormatNumberText` with both flags puts among the first `count`
// characters of its result (-1: all); -1 for a null text.
int CountThousandSeparators(const char* text, int count);
