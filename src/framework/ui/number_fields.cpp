/*
 * Turns the text of a number field into the value kept, and a rule's limits back into text for
 * notices. A text has its separators normalised, must then pass a check of its shape, is
 * converted, is compared with the limits as shown, and only at the end is divided by the scale.
 * The window functions put labels, messages and focus around that one reading, so a check and a
 * later fetch of the value cannot disagree. Limits are worked out as decimal strings, so that
 * notices carry no binary rounding.
 */
#include "framework/ui/number_fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/host/dialog_items.h"
#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"

namespace {

// A normalised text that is a plain number of at most `decimals` decimals and `digits` integer digits
// (leading zeros not counted): a sign, digits and one decimal point.
bool IsPlainNumber(const char* text, int decimals, int digits) {
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    int whole = 0, fraction = 0, leadingZeros = 0;
    bool point = false;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (point) {
                ++fraction;
            } else if (*p == '0' && whole == leadingZeros) {
                // A zero counts as leading only while every digit before it was one too: "0070"
                // ends with whole 4 and leadingZeros 2, so two integer digits.
                ++leadingZeros, ++whole;
            } else {
                ++whole;
            }
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // At least one digit is needed, so "", "-" and "." fail, while "5." passes even with no
    // decimals allowed, its fraction count being 0.
    return whole + fraction > 0 && fraction <= decimals && whole - leadingZeros <= digits;
}

bool WithinRule(const NUMBER_RULE& rule, double shown) {
    if (!std::isfinite(shown)) return false;
    const bool fromLowest = rule.aboveLowest ? shown > rule.lowest : shown >= rule.lowest;
    const bool upToHighest = rule.belowHighest ? shown < rule.highest : shown <= rule.highest;
    return fromLowest && upToHighest;
}

// A whole bound and the value one step of `decimals` inside it, towards `up`, as decimal text: "99.99"
// below 100, "0.01" above 0.
std::string StepInside(double bound, int decimals, bool up) {
    // The bound must be whole. With two decimals, -100 upwards gives "-99.99" and 0 downwards
    // gives "-0.01". Zero always steps away from itself, so magnitude - 1 never goes below 0.
    char whole[64];
    if (decimals <= 0) {
        snprintf(whole, sizeof whole, "%.0f", bound + (up ? 1 : -1));
        return whole;
    }
    const bool negative = bound < 0 || (bound == 0 && !up);
    const double magnitude = std::fabs(bound);
    // Away from zero the step adds a last digit; towards it, the whole part loses one and the decimals are nines.
    const bool away = up != negative;
    snprintf(whole, sizeof whole, "%.0f", away ? magnitude : magnitude - 1);
    const std::string fraction = away ? std::string(static_cast<size_t>(decimals - 1), '0') + "1"
                                      : std::string(static_cast<size_t>(decimals), '9');
    return (negative ? "-" : "") + std::string(whole) + "." + fraction;
}

// A value as shown, as the value kept: the decimal point moved by the scale's zeros, trailing zeros left out.
std::string KeptText(std::string shown, double scale) {
    const bool negative = !shown.empty() && shown[0] == '-';
    if (negative) shown.erase(0, 1);
    // The point is added even to a whole number: it stops the trimming of trailing zeros below, so
    // "100" at scale 1 stays "100".
    if (shown.find('.') == std::string::npos) shown += '.';
    // One place to the left for each factor of ten, so the scale has to be a power of ten. At 100,
    // "99.99" becomes "9.999", then ".9999", which gets its zero back: "0.9999".
    for (double s = scale; s >= 10; s /= 10) {
        const size_t point = shown.find('.');
        if (point == 0) shown.insert(0, "0");
        const size_t at = shown.find('.');
        std::swap(shown[at], shown[at - 1]);
        if (shown[0] == '.') shown.insert(0, "0");
    }
    while (shown.back() == '0' && shown.find('.') != std::string::npos) shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    const size_t digit = shown.find_first_not_of('0');
    // Only zeros are left, and the sign is dropped with them: no "-0".
    if (digit == std::string::npos) return "0";
    if (shown[digit] != '.' && digit > 0) shown.erase(0, digit);
    return (negative ? "-" : "") + shown;
}

std::string BoundText(double bound, bool open, int decimals, double scale, bool up) {
    // Only whole bounds can be stepped as digits. From 1e16 up, neighbouring doubles lie at least
    // 2 apart, so a step of one would be lost.
    if (std::floor(bound) != bound || std::fabs(bound) >= 1e16) {
        char text[64];
        snprintf(text, sizeof text, "%.15g", bound / scale);
        return text;
    }
    if (open) return KeptText(StepInside(bound, decimals, up), scale);
    char whole[64];
    snprintf(whole, sizeof whole, "%.0f", bound);
    return KeptText(whole, scale);
}

bool IsReadOnly(HWND edit) { return (GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY) != 0; }

}  // namespace

// `kept` may be null. It is written for a given or an empty text and left untouched for a refused
// one.
NumberReading ReadNumberText(const std::string& text, const NUMBER_RULE& rule, double* kept) {
    // The added null gives even an empty text a character to point at; the resize after parsing
    // cuts it off with whatever the parser left behind.
    std::string plain = text + '\0';
    // In place: the separators and blanks out, the decimal separator made '.'.
    CVemoPluginModule::ParseNumberText(&plain[0]);
    plain.resize(strlen(plain.c_str()));
    if (plain.empty()) {
        if (kept) *kept = rule.empty;
        return kNumberEmpty;
    }
    // This comes before strtod, which would also take exponents and hexadecimal and would stop
    // quietly at trailing characters.
    if (!IsPlainNumber(plain.c_str(), rule.decimals, rule.digits)) return kNumberRefused;
    const double shown = strtod(plain.c_str(), nullptr);
    // The limits apply before the scale: with a scale of 100, "12.5" is compared as 12.5 and kept
    // as 0.125.
    if (!WithinRule(rule, shown)) return kNumberRefused;
    if (kept) *kept = shown / rule.scale;
    return kNumberGiven;
}

// Tests the range only; the count of decimals is not looked at, so 1.234 passes a rule of two
// decimals.
bool NumberKeptWithin(const NUMBER_RULE& rule, double kept) { return WithinRule(rule, kept * rule.scale); }

// A bound left out is told as the nearest value the field gives, one step of its last decimal inside.
std::string NumberRuleLowestText(const NUMBER_RULE& rule) {
    return BoundText(rule.lowest, rule.aboveLowest, rule.decimals, rule.scale, true);
}

std::string NumberRuleHighestText(const NUMBER_RULE& rule) {
    return BoundText(rule.highest, rule.belowHighest, rule.decimals, rule.scale, false);
}

double NumberFieldValue(HWND window, const NUMBER_FIELD& field, const NUMBER_RULE& rule, double fallback) {
    double kept = fallback;
    // An empty field gives the rule's `empty`, not `fallback`, even where the rule is required.
    return ReadNumberText(GetDlgItemString(window, field.id), rule, &kept) == kNumberRefused ? fallback : kept;
}

std::string NumberFieldLabel(HWND window, const NUMBER_FIELD& field) {
    std::string label;
    for (int id : field.labelIds) {
        if (id == 0) continue;
        if (!label.empty()) label += ' ';
        label += GetDlgItemString(window, id);
    }
    // The first slot decides: when it is 0, the other two are ignored and the static text before
    // the field is used.
    return field.labelIds[0] ? label : ControlLabelText(DialogItem(window, field.id));
}

bool CheckNumberField(HWND window, bool show, const NUMBER_FIELD& field, const NUMBER_RULE& rule) {
    HWND edit = DialogItem(window, field.id);
    // A field the user cannot edit passes whatever it holds, since a refusal could not be put
    // right there.
    if (!edit || !IsWindowEnabled(edit) || IsReadOnly(edit)) return true;
    const NumberReading reading = ReadNumberText(GetWindowString(edit), rule, nullptr);
    // This is where `required` takes effect; the reading itself reports empty in either case.
    if (reading == kNumberGiven || (reading == kNumberEmpty && !rule.required)) return true;
    if (show) {
        const std::string label = NumberFieldLabel(window, field);
        const std::string text =
            FormatResText(reading == kNumberEmpty ? IDS_FIELD_NOT_DEFINED : IDS_FIELD_INCORRECT, label.c_str());
        HostMessageBox(window, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
        SetFocus(edit);
    }
    return false;
}

// Stops at the first refusal, so the user gets one message at a time, in the order of the vector.
bool CheckNumberFields(HWND window, bool show, const std::vector<NUMBER_FIELD>& fields, NumberRuleOfField ruleOf) {
    for (const NUMBER_FIELD& field : fields) {
        if (!CheckNumberField(window, show, field, ruleOf ? ruleOf(window, field) : field.rule)) return false;
    }
    return true;
}

// The pointer goes into the caller's vector and dies with it or when it reallocates. Of duplicate
// ids the first wins.
const NUMBER_FIELD* FindNumberField(const std::vector<NUMBER_FIELD>& fields, int id) {
    for (const NUMBER_FIELD& field : fields) {
        if (field.id == id) return &field;
    }
    return nullptr;
}

void OnNumberFieldChange(HWND window, int id, const NUMBER_RULE& rule) {
    // The typing check gets only the decimals, the digits and whether a minus is allowed; the
    // limits are not passed, so they are tested when the text is read.
    CVemoPluginModule::OnNumberEditChange(window, id, EN_CHANGE, rule.decimals, rule.digits, rule.TakesSign() ? 1 : 0);
}

void SubclassNumberFields(HWND window, const std::vector<NUMBER_FIELD>& fields) {
    for (const NUMBER_FIELD& field : fields) {
        // A rule whose decimals come from the window is included even when its own count is 0.
        if (field.rule.decimals > 0 || field.rule.windowDecimals) SubclassNumberEdit(DialogItem(window, field.id));
    }
}
