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
    return whole + fraction > 0 && fraction <= decimals && whole - leadingZeros <= digits;
}

bool WithinRule(const NUMBER_RULE& rule, double shown) {
    if (!std::isfinite(shown)) return false;
    const bool fromLowest = rule.aboveLowest ? shown > rule.lowest : shown >= rule.lowest;
    const bool upToHighest = rule.belowHighest ? shown < rule.highest : shown <= rule.highest;
    return fromLowest && upToHighest;
}

std::string KeptText(double shown, double scale) {
    char text[64];
    snprintf(text, sizeof text, "%.15g", shown / scale);
    return text;
}

bool IsReadOnly(HWND edit) { return (GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY) != 0; }

}  // namespace

NumberReading ReadNumberText(const std::string& text, const NUMBER_RULE& rule, double* kept) {
    std::string plain = text + '\0';
    // In place: the separators and blanks out, the decimal separator made '.'.
    CVemoPluginModule::ParseNumberText(&plain[0]);
    plain.resize(strlen(plain.c_str()));
    if (plain.empty()) {
        if (kept) *kept = rule.empty;
        return kNumberEmpty;
    }
    if (!IsPlainNumber(plain.c_str(), rule.decimals, rule.digits)) return kNumberRefused;
    const double shown = strtod(plain.c_str(), nullptr);
    if (!WithinRule(rule, shown)) return kNumberRefused;
    if (kept) *kept = shown / rule.scale;
    return kNumberGiven;
}

bool NumberKeptWithin(const NUMBER_RULE& rule, double kept) { return WithinRule(rule, kept * rule.scale); }

std::string NumberRuleLowestText(const NUMBER_RULE& rule) { return KeptText(rule.lowest, rule.scale); }

std::string NumberRuleHighestText(const NUMBER_RULE& rule) { return KeptText(rule.highest, rule.scale); }

double NumberFieldValue(HWND window, const NUMBER_FIELD& field, const NUMBER_RULE& rule, double fallback) {
    double kept = fallback;
    return ReadNumberText(GetDlgItemString(window, field.id), rule, &kept) == kNumberRefused ? fallback : kept;
}

std::string NumberFieldLabel(HWND window, const NUMBER_FIELD& field) {
    std::string label;
    for (int id : field.labelIds) {
        if (id == 0) continue;
        if (!label.empty()) label += ' ';
        label += GetDlgItemString(window, id);
    }
    return field.labelIds[0] ? label : ControlLabelText(DialogItem(window, field.id));
}

bool CheckNumberField(HWND window, bool show, const NUMBER_FIELD& field, const NUMBER_RULE& rule) {
    HWND edit = DialogItem(window, field.id);
    if (!edit || !IsWindowEnabled(edit) || IsReadOnly(edit)) return true;
    const NumberReading reading = ReadNumberText(GetWindowString(edit), rule, nullptr);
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

bool CheckNumberFields(HWND window, bool show, const std::vector<NUMBER_FIELD>& fields, NumberRuleOfField ruleOf) {
    for (const NUMBER_FIELD& field : fields) {
        if (!CheckNumberField(window, show, field, ruleOf ? ruleOf(window, field) : field.rule)) return false;
    }
    return true;
}

const NUMBER_FIELD* FindNumberField(const std::vector<NUMBER_FIELD>& fields, int id) {
    for (const NUMBER_FIELD& field : fields) {
        if (field.id == id) return &field;
    }
    return nullptr;
}

void OnNumberFieldChange(HWND window, int id, const NUMBER_RULE& rule) {
    CVemoPluginModule::OnNumberEditChange(window, id, EN_CHANGE, rule.decimals, rule.digits, rule.TakesSign() ? 1 : 0);
}

void SubclassNumberFields(HWND window, const std::vector<NUMBER_FIELD>& fields) {
    for (const NUMBER_FIELD& field : fields) {
        if (field.rule.decimals > 0 || field.rule.windowDecimals) SubclassNumberEdit(DialogItem(window, field.id));
    }
}
