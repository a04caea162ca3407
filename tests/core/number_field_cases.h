// What every number field of the module's dialogs and pages is typed in the tests of its window, and what
// each text must give: the texts no field holds (no number, an infinity, an exponent, a number too small
// to keep, more digits than any field takes, a fraction in a field of whole numbers) refused, naming the
// field; nothing at all refused as not given where the field needs a value, or kept as what an empty
// field gives; and the largest and the smallest values the field takes kept exactly as typed. The fields
// come from the module's dialog templates: every edit a user can type into is a number field of the
// module's table (resources/number_fields.h) or a text field named here, and every template with number
// fields has the test of its window named here.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <functional>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/ui/number_fields.h"
#include "hostsim.h"
#include "resources/fx_rollover_dlg_ids.h"
#include "resources/move_pos_dlg_ids.h"
#include "resources/number_fields.h"
#include "resources/resource.h"

namespace number_field_cases {

// The dialogs whose number fields the tests of their windows type (TypeEveryNumberField): a template of
// the module's table that is neither one of these nor a page of the settings sheet fails the check of
// every number field (tests/core/every_number_field_test.cpp).
inline const int kDialogsTypedInTheirTests[] = {
    IDD_MARGINAL_ROLLOVER, IDD_MOVE_POSITIONS,   IDD_FX_ROLLOVER,        IDD_MARGINAL_CALCULATOR, IDD_CLIENT_ASSET_PERCENT,
    IDD_CLIENT_MOVE_PARAMS, IDD_CLIENT_MOVE_PARAMS_SHORT, IDD_ENTER_PRICE, IDD_EDIT_CLOSE_RULE, IDD_CLOSE_POSITIONS,
};

// A text typed into a number field and what it must give.
struct TYPED {
    std::string text;
    enum Outcome { Refused, NotGiven, Kept, EmptyOrRefused } outcome;
    double kept;  // Kept: the value kept, the number typed divided by the rule's scale
};

// One step of the last decimal inside a whole bound, written out ("99.99" below 100, "0.01" above 0,
// "-9999999999.99" above -1e10): a double near 1e15 cannot hold the step.
inline std::string StepInside(double bound, int decimals, bool up) {
    char whole[64];
    const bool negative = bound < 0 || (bound == 0 && !up);
    const bool away = up != negative;  // the step leaves zero behind: a last digit 1; else nines
    if (decimals == 0) {
        snprintf(whole, sizeof whole, "%.0f", bound + (up ? 1 : -1));
        return whole;
    }
    snprintf(whole, sizeof whole, "%.0f", away ? (bound < 0 ? -bound : bound) : (bound < 0 ? -bound : bound) - 1);
    return std::string(negative ? "-" : "") + whole + "." +
           (away ? std::string(static_cast<size_t>(decimals - 1), '0') + "1" : std::string(static_cast<size_t>(decimals), '9'));
}

inline std::string Plain(double value, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The texts of the rule and what each gives; `decimals` are the field's where the window decides them.
inline std::vector<TYPED> TextsOf(const NUMBER_RULE& rule) {
    std::vector<TYPED> texts;
    for (const char* refused : {"nan", "inf", "-inf", "1e308", "1e-320", "99999999999999999999"}) {
        texts.push_back({refused, TYPED::Refused, 0});
    }
    if (rule.decimals == 0) texts.push_back({"300.5", TYPED::Refused, 0});
    texts.push_back({"", rule.required ? TYPED::NotGiven : TYPED::EmptyOrRefused, rule.empty});
    const std::string largest =
        rule.belowHighest ? StepInside(rule.highest, rule.decimals, false) : Plain(rule.highest, rule.decimals);
    const std::string least =
        rule.aboveLowest ? StepInside(rule.lowest, rule.decimals, true) : Plain(rule.lowest, rule.decimals);
    for (const std::string& kept : {largest, least}) {
        texts.push_back({kept, TYPED::Kept, strtod(kept.c_str(), nullptr) / rule.scale});
    }
    return texts;
}

// The edits a user types into of a dialog template in a language: every child of class "Edit" that is not
// read-only, by its id. Empty when the language has no such template.
inline std::set<int> TypedEdits(int templateId, LANGID language) {
    std::set<int> ids;
    HRSRC found = FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCEA(templateId), language);
    if (!found) return ids;
    auto* resource = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, found)));
    // A page's template makes a child window: it needs a parent.
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateDialogIndirectParamA(
        nullptr, resource, parent, [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; },
        0);
    for (HWND child = dialog ? GetWindow(dialog, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "Edit") == 0 && !(GetWindowLongPtrA(child, GWL_STYLE) & ES_READONLY)) {
            ids.insert(GetDlgCtrlID(child));
        }
    }
    if (dialog) DestroyWindow(dialog);
    DestroyWindow(parent);
    return ids;
}

// How a test reaches a dialog's number fields: `run` opens the dialog ready for its button, runs `inside`
// on its window, and answers whether the dialog ended as the button ends it (OK: closed with IDOK; a
// dialog `inside` leaves open is ended otherwise); `kept` is what the dialog keeps of a field (in the run's
// parameters, the settings, the entry it edits); `decimals` the field's where the dialog decides them.
struct DIALOG_WAY {
    std::function<bool(const std::function<void(HWND)>& inside)> run;
    std::function<double(int id)> kept;
    std::function<int(int id)> decimals;
    // What makes the field one the user types into, before the text is typed (null: nothing).
    std::function<void(HWND dialog, int id, const std::string& text)> reach;
    // The button that takes the values: OK, or a dialog's own ("Calculate").
    int button = IDOK;
    // Only the texts no field holds: a dialog whose own checks narrow a field's range by its other choices
    // has what it takes tested on its own.
    bool refusalsOnly = false;
};

// Each text of each number field of the template typed into the dialog, then OK: a text that must be
// refused is refused naming the field, with the focus on it, and nothing is kept; a value the field
// takes is kept exactly; an empty field is refused as not given, or kept as what its rule gives for none.
inline void TypeEveryNumberField(int templateId, const DIALOG_WAY& way) {
    HostSim& sim = HostSim::Instance();
    const std::vector<NUMBER_FIELD> fields = NumberFieldsOf(templateId);
    ASSERT_FALSE(fields.empty()) << "template " << templateId << " has no number field";
    for (const NUMBER_FIELD& field : fields) {
        const NUMBER_RULE rule = field.rule.windowDecimals ? field.rule.WithDecimals(way.decimals(field.id)) : field.rule;
        for (const TYPED& typed : TextsOf(rule)) {
            if (way.refusalsOnly && typed.outcome != TYPED::Refused && typed.outcome != TYPED::NotGiven) continue;
            SCOPED_TRACE("field " + std::to_string(field.id) + " typed \"" + typed.text + "\"");
            const double before = way.kept(field.id);
            bool told = false;
            const bool ended = way.run([&](HWND dialog) {
                if (way.reach) way.reach(dialog, field.id, typed.text);
                HWND edit = GetDlgItem(dialog, field.id);
                ASSERT_TRUE(IsWindowEnabled(edit) && !(GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY))
                    << "the test does not reach the field";
                const std::string label = NumberFieldLabel(dialog, field);
                EXPECT_FALSE(label.empty());
                const size_t boxes = sim.MessageBoxes().size();
                SetFocus(nullptr);
                SetWindowTextA(edit, typed.text.c_str());
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(way.button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, way.button)));
                // A refusal is an error box; a question the run asks after OK is none.
                std::vector<std::string> errors;
                for (size_t i = boxes; i < sim.MessageBoxes().size(); ++i) {
                    const auto& box = sim.MessageBoxes()[i];
                    if ((box.flags & MB_ICONMASK) == MB_ICONERROR) errors.push_back(box.text);
                }
                if (errors.empty()) return;  // taken: OK ends the dialog
                told = true;
                ASSERT_EQ(errors.size(), 1u);
                const std::string& said = errors.back();
                if (typed.outcome == TYPED::EmptyOrRefused) {
                    EXPECT_TRUE(said == FormatResText(IDS_FIELD_NOT_DEFINED, label.c_str()) ||
                                said == FormatResText(IDS_FIELD_INCORRECT, label.c_str()))
                        << said;
                } else {
                    EXPECT_EQ(said, FormatResText(typed.outcome == TYPED::NotGiven ? IDS_FIELD_NOT_DEFINED : IDS_FIELD_INCORRECT,
                                                  label.c_str()));
                }
                EXPECT_EQ(GetFocus(), edit);
            });
            const bool accepted = ended && !told;
            if (typed.outcome == TYPED::Refused || typed.outcome == TYPED::NotGiven) {
                EXPECT_TRUE(told && !accepted) << "taken";
            } else if (typed.outcome == TYPED::Kept) {
                EXPECT_TRUE(accepted) << "refused";
            } else {
                EXPECT_NE(told, accepted);
            }
            EXPECT_EQ(way.kept(field.id), accepted ? typed.kept : before);
        }
    }
}

}  // namespace number_field_cases
