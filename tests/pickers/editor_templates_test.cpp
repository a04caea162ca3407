// The templates of the small editors in both languages: every control the code addresses, of the
// class and style it needs, inside its dialog and clear of the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_templates.h"
#include "pickers_fixture.h"
#include "resources/resource.h"

namespace {

// Several kinds share a window class and differ only in style: the two edits, the two combos, the
// two lists, and the button with the check box. CheckKind tells them apart by their style bits.
enum Kind { kStatic, kButton, kCheckBox, kEdit, kMultiLineEdit, kEditableCombo, kDropDownList, kSortedList, kOrderedList };

// Pairs a template with the controls the test looks up in it, given as control id and expected
// kind.
struct TemplateCase {
    int templateId;
    std::vector<std::pair<int, Kind>> controls;
};

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Uses EXPECT throughout, so one wrong control is reported and the following ones are still
// checked. `id` only labels the failure. The item must exist, which the caller asserts beforehand.
void CheckKind(HWND item, Kind kind, int id) {
    const LONG_PTR style = GetWindowLongPtrA(item, GWL_STYLE);
    switch (kind) {
        // Windows treats class names as case-insensitive, so the comparison ignores case too.
        case kStatic: EXPECT_STRCASEEQ(ClassOf(item).c_str(), "Static") << id; break;
        case kButton: EXPECT_STRCASEEQ(ClassOf(item).c_str(), "Button") << id; break;
        case kCheckBox:
            EXPECT_STRCASEEQ(ClassOf(item).c_str(), "Button") << id;
            // The button type is a number in the low bits, not a set of separate flags, so it is
            // masked out and compared whole.
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX) << id;
            break;
        case kSortedList:
        case kOrderedList:
            // Both take several items at once; only the available list keeps its items sorted.
            EXPECT_STRCASEEQ(ClassOf(item).c_str(), "ListBox") << id;
            EXPECT_NE(style & LBS_EXTENDEDSEL, 0) << id;
            // Tests both directions at once: a sorted list without the style fails, and so does an
            // ordered list that has it.
            EXPECT_EQ((style & LBS_SORT) == LBS_SORT, kind == kSortedList) << id;
            break;
        case kEdit:
        case kMultiLineEdit:
            EXPECT_STRCASEEQ(ClassOf(item).c_str(), "Edit") << id;
            EXPECT_EQ((style & ES_MULTILINE) != 0, kind == kMultiLineEdit) << id;
            break;
        case kEditableCombo:
        case kDropDownList:
            EXPECT_STRCASEEQ(ClassOf(item).c_str(), "ComboBox") << id;
            // The combo type is a value in the low two bits: CBS_DROPDOWN is 2 and
            // CBS_DROPDOWNLIST is 3. Testing the CBS_DROPDOWN bit alone would accept a drop-down
            // list as an editable combo, so both bits are compared.
            EXPECT_EQ(style & 3, kind == kEditableCombo ? CBS_DROPDOWN : CBS_DROPDOWNLIST) << id;
            break;
    }
}

TEST(EditorTemplates, EveryControlIsThereInBothLanguagesInsideTheDialogAndClearOfTheOthers) {
    // This is a plain TEST with no fixture, so it resets the shared simulator itself, here and
    // again at the end.
    HostSim::Instance().Reset();
    const std::vector<std::pair<int, Kind>> client = {{IDC_CLIENT_LABEL, kStatic}, {IDC_CLIENT_CODE, kEditableCombo}};
    const std::vector<std::pair<int, Kind>> buttons = {{IDOK, kButton}, {IDCANCEL, kButton}};
    // Joins two groups of controls and adds OK and Cancel, which each case therefore requires
    // without listing them. Both groups are taken by value, so appending to `a` leaves `client`
    // and the rate lists unchanged for the next case.
    auto with = [&](std::vector<std::pair<int, Kind>> a, std::vector<std::pair<int, Kind>> b) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), buttons.begin(), buttons.end());
        return a;
    };
    const std::vector<std::pair<int, Kind>> rates = {{IDC_RATE_LONG_LABEL, kStatic}, {IDC_RATE_LONG, kEdit},
                                                     {IDC_RATE_SHORT_LABEL, kStatic}, {IDC_RATE_SHORT, kEdit}};
    // Starts as a copy of the two rates and adds the term lists. The full move-parameters template
    // is checked against this list, the short one against `rates` alone.
    std::vector<std::pair<int, Kind>> allRates = rates;
    allRates.insert(allRates.end(), {{IDC_TERM_LONG_LABEL, kStatic}, {IDC_TERM_LONG, kDropDownList},
                                     {IDC_TERM_SHORT_LABEL, kStatic}, {IDC_TERM_SHORT, kDropDownList}});
    // A control added to one of these templates is checked only once it is listed here, because
    // the loop looks up the listed ids and does not enumerate the dialog's children.
    const TemplateCase cases[] = {
        {IDD_ENTER_CLIENT, with(client, {})},
        {IDD_CLIENT_ASSET_PERCENT, with(client, {{IDC_ASSET_PERCENT_LABEL, kStatic}, {IDC_ASSET_PERCENT, kEdit}})},
        {IDD_ENTER_PRICE, with({{IDC_PRICE_LABEL, kStatic}, {IDC_PRICE, kEdit}}, {})},
        {IDD_CLIENT_MOVE_PARAMS, with(client, allRates)},
        {IDD_CLIENT_MOVE_PARAMS_SHORT, with(client, rates)},
        {IDD_EDIT_FIRM_ID, with({{IDC_FIRM_ID_LABEL, kStatic}, {IDC_FIRM_ID, kEditableCombo}}, {})},
        {IDD_EDIT_ACCOUNTS_LIST, with({{IDC_ACCOUNTS_LABEL, kStatic}, {IDC_ACCOUNTS, kMultiLineEdit}}, {})},
        {IDD_EDIT_LEVERAGE_TEMPLATES,
         with({{IDC_ROLLOVER_TEMPLATES_LABEL, kStatic}, {IDC_ROLLOVER_TEMPLATES, kMultiLineEdit}}, {})},
        {IDD_EDIT_CURR_PAIR, with({{IDC_CURR_CODE_LABEL, kStatic}, {IDC_CURR_CODE, kEdit},
                                   {IDC_CURR_INSTRUMENTS_LABEL, kStatic}, {IDC_CURR_INSTRUMENTS, kMultiLineEdit}},
                                  {})},
        {IDD_EDIT_CURR_ROLLOVER,
         with({{IDC_CURR_CODE_LABEL, kStatic}, {IDC_CURR_CODE, kEdit}, {IDC_CURR_MAIN_LABEL, kStatic},
               {IDC_CURR_MAIN, kEdit}, {IDC_CURR_MAIN_SMALL, kEdit}, {IDC_CURR_ADDITIONAL_LABEL, kStatic},
               {IDC_CURR_ADDITIONAL, kEdit}, {IDC_CURR_ADDITIONAL_SMALL, kEdit}},
              {})},
        {IDD_SELECT_CLOSE_SECURITIES,
         with({{986, kStatic}, {987, kStatic}, {IDC_CLOSE_SEC_AVAILABLE_FILTER, kEdit},
               {IDC_CLOSE_SEC_SELECTED_FILTER, kEdit}, {992, kSortedList}, {997, kOrderedList}, {993, kButton},
               {994, kButton}, {995, kButton}, {996, kButton}, {998, kButton}, {999, kButton},
               {IDC_CLOSE_SEC_SHOW_NAMES, kCheckBox}, {IDC_CLOSE_SEC_SHOW_SPOT, kCheckBox},
               {IDC_CLOSE_SEC_SHOW_CURR_PAIRS, kCheckBox}, {IDC_CLOSE_SEC_SHOW_CURRENCY, kCheckBox},
               {IDC_CLOSE_SEC_SHOW_FUT, kCheckBox}, {IDC_CLOSE_SEC_BASE_ASSET, kCheckBox},
               {IDC_CLOSE_SEC_ONLY_FIXED, kCheckBox}, {IDC_CLOSE_SEC_ACTUALIZE, kButton},
               {IDC_CLOSE_SEC_IMPORT, kButton}, {IDC_CLOSE_SEC_EXPORT, kButton}, {IDC_CLOSE_SEC_WARNING, kStatic}},
              {})},
    };
    // Builds each template anew in each language, since a translated template has its own layout
    // and can go wrong on its own.
    for (LANGID language : kTemplateLanguages) {
        for (const TemplateCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.templateId) + " in language " + std::to_string(language));
            HWND dialog = CreateTemplateDialog(c.templateId, language, HostSim::Instance().MainWindow());
            ASSERT_NE(dialog, nullptr);
            // Starts empty for each dialog, so controls are compared only with others of the same
            // template and language.
            std::vector<RECT> placed;
            for (const auto& control : c.controls) {
                HWND item = GetDlgItem(dialog, control.first);
                // A null handle would make the style and position checks below meaningless, so a
                // missing control stops the test and its id is printed.
                ASSERT_NE(item, nullptr) << control.first;
                CheckKind(item, control.second, control.first);
                ExpectPlacedApart(dialog, PlacedRect(dialog, item), control.first, placed);
            }
            DestroyWindow(dialog);
        }
    }
    HostSim::Instance().Reset();
}

}  // namespace
