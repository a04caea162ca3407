// The one door of the numbers a window takes: a number field's rule says how the number is typed (its
// decimals, 0 for a whole number, and its integer digits), the values it may hold and what an empty field
// means; a text is read by the rule or refused, naming the field, with the focus on it. Only a number
// written plainly (a sign, digits, one decimal separator, the thousands separators an edit shows) is one:
// what else a reader of numbers takes ("nan", "inf", "1e308", "0x1p4") no field holds.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The value of an empty field that gives none (the module's "not set", framework/host/not_set.h).
constexpr double kNumberNotGiven = 1e50;

struct NUMBER_RULE {
    int decimals;   // at most; 0: a whole number
    int digits;     // integer digits at most
    double lowest;  // the least value the field holds (as shown), or one above it with `aboveLowest`
    double highest; // the greatest, or one below it with `belowHighest`
    bool aboveLowest;
    bool belowHighest;
    bool required;  // an empty field is refused as not given; else it means `empty`
    double empty;   // what an empty field gives, as kept
    double scale;   // the value kept is the value shown divided by this (100: a percentage kept as a fraction)
    // The decimals are the window's to say (an instrument's price, a mode's rate), WithDecimals; the
    // rule's are the most it says.
    bool windowDecimals;

    // A number of at most `decimals` decimals and `digits` integer digits, from 0 up to what the digits
    // hold; an empty field gives 0.
    static constexpr NUMBER_RULE Of(int decimals, int digits) {
        return {decimals, digits, 0, Largest(digits), false, true, false, 0, 1, false};
    }
    constexpr NUMBER_RULE From(double value) const { return Lowest(value, false); }
    constexpr NUMBER_RULE Above(double value) const { return Lowest(value, true); }
    constexpr NUMBER_RULE UpTo(double value) const { return Highest(value, false); }
    constexpr NUMBER_RULE Below(double value) const { return Highest(value, true); }
    // Down to minus what the digits hold.
    constexpr NUMBER_RULE Signed() const { return Lowest(-Largest(digits), true); }
    constexpr NUMBER_RULE Required() const {
        NUMBER_RULE rule = *this;
        rule.required = true;
        return rule;
    }
    constexpr NUMBER_RULE EmptyGives(double kept) const {
        NUMBER_RULE rule = *this;
        rule.empty = kept;
        return rule;
    }
    // Shown as a percentage, kept as a fraction.
    constexpr NUMBER_RULE Percent() const {
        NUMBER_RULE rule = *this;
        rule.scale = 100;
        return rule;
    }
    constexpr NUMBER_RULE DecimalsByWindow() const {
        NUMBER_RULE rule = *this;
        rule.windowDecimals = true;
        return rule;
    }
    constexpr NUMBER_RULE WithDecimals(int count) const {
        NUMBER_RULE rule = *this;
        rule.decimals = count;
        return rule;
    }
    // Whether a value below zero can be typed.
    constexpr bool TakesSign() const { return lowest < 0; }

    static constexpr double Largest(int digits) {
        double limit = 1;
        for (int i = 0; i < digits; ++i) limit *= 10;
        return limit;
    }

private:
    constexpr NUMBER_RULE Lowest(double value, bool above) const {
        NUMBER_RULE rule = *this;
        rule.lowest = value;
        rule.aboveLowest = above;
        return rule;
    }
    constexpr NUMBER_RULE Highest(double value, bool below) const {
        NUMBER_RULE rule = *this;
        rule.highest = value;
        rule.belowHighest = below;
        return rule;
    }
};

// A number field of a dialog or page template and the controls whose texts, joined by blanks, name it
// (none: the static text just before the field).
struct NUMBER_FIELD {
    int templateId;
    int id;
    int labelIds[3];
    NUMBER_RULE rule;
};
// The name of the field in the window as a refusal gives it.
std::string NumberFieldLabel(HWND window, const NUMBER_FIELD& field);

enum NumberReading : int { kNumberGiven, kNumberEmpty, kNumberRefused };

// The text as a field of the rule takes it: the value kept (the number shown divided by the rule's scale)
// or, for an empty text, what the rule gives for none; refused when it is no plain number of the rule's
// decimals and digits, or lies outside its values. The separators are the module's regional ones.
NumberReading ReadNumberText(const std::string& text, const NUMBER_RULE& rule, double* kept);
// Whether a value kept (read from a file, say) is one the rule's field can give: a finite number within
// its values.
bool NumberKeptWithin(const NUMBER_RULE& rule, double kept);
// The lowest and highest value kept that the field gives, as text, for a notice of a value outside them;
// a bound left out is told as the value one step of the field's last decimal inside it.
std::string NumberRuleLowestText(const NUMBER_RULE& rule);
std::string NumberRuleHighestText(const NUMBER_RULE& rule);

// The field's text read by its rule (ReadNumberText); `fallback` when it does not read.
double NumberFieldValue(HWND window, const NUMBER_FIELD& field, const NUMBER_RULE& rule, double fallback);
// The first enabled field, not read-only, whose text its rule refuses is refused: "not defined" when it is
// empty, "incorrect" otherwise, named by its label, with the focus on it; told only when asked. True when
// none is. `ruleOf` gives a field's rule where the window decides its decimals (null: the field's own).
using NumberRuleOfField = NUMBER_RULE (*)(HWND window, const NUMBER_FIELD& field);
bool CheckNumberFields(HWND window, bool show, const std::vector<NUMBER_FIELD>& fields, NumberRuleOfField ruleOf = nullptr);
bool CheckNumberField(HWND window, bool show, const NUMBER_FIELD& field, const NUMBER_RULE& rule);
// The field of the id among the fields; null when none is.
const NUMBER_FIELD* FindNumberField(const std::vector<NUMBER_FIELD>& fields, int id);
// The typing check of a field of the rule on a change of its text (CVemoPluginModule::ValidateNumberEdit).
void OnNumberFieldChange(HWND window, int id, const NUMBER_RULE& rule);
// Thousands separators shown in each field of an amount (SubclassNumberEdit); a whole number of a count
// (seconds, days, a port) shows as typed.
void SubclassNumberFields(HWND window, const std::vector<NUMBER_FIELD>& fields);
