// The pages of kinds 9 and 10, whose criteria are risk parameters the user picks: the composite
// criterion with its three client groups, and the arbitrary risk parameter.
#include <cstdio>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "margincall/ui/deriv_kind_pages.h"
#include "margincall/ui/kind_pages.h"
#include "model/risk_params.h"
#include "resources/mc_kind_pages_ids.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

// The ids offered in every parameter combo, in the order in which they are listed. The ids 0, 30
// and 31 are absent because FillCompositeParamCombo adds them just where they apply.
const int kRiskParamList[19] = {4, 5, 28, 6, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26, 27};

namespace {

// A condition on this parameter needs no value of its own; one on "Not used" is no condition.
constexpr int kPortfolioValueParam = 31;
// Offered to group 1 alone. Unlike kPortfolioValueParam it does need a value, so NeedsNoValue
// leaves it out.
constexpr int kLevelMarginParam = 30;
constexpr int kNotUsedParam = 0;

// Decides whether the value edit of a condition is cleared and disabled: true for 31 and 0, false
// for an id such as 4 or 30.
bool NeedsNoValue(int param) { return param == kPortfolioValueParam || param == kNotUsedParam; }

// The id travels as the item data of the entry. SelectParam and SelectedParam work with that id
// and not with the position, which shifts when "Not used" is put in front.
void AddParam(HWND combo, int param) {
    ComboAddItem(combo, LoadResString(GetRiskParamCaptionId(param)).c_str(), param);
}

int SelectedParam(HWND page, int comboId) { return ComboGetSelectedInt(DialogItem(page, comboId)); }

// Selects the first entry carrying the id; an id that none carries leaves no selection.
void SelectParam(HWND page, int comboId, int param) {
    HWND combo = DialogItem(page, comboId);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(ComboFindItemData(combo, 0, param)), 0);
}

}  // namespace

// Appends without clearing the combo first, so a second call on the same combo would list every
// parameter twice.
void FillRiskParamCombo(HWND combo) {
    for (int param : kRiskParamList) AddParam(combo, param);
    FitComboDropWidth(combo, nullptr);
}

// A width of -1 asks the other overload to measure the list itself.
void FillCompositeParamCombo(HWND combo, int group, bool withNotUsed) {
    FillCompositeParamCombo(combo, group, withNotUsed, -1);
}

// Refills the combo and returns the drop width it used, so that the caller can pass it to the next
// call and save the measuring. A negative dropWidth means not measured yet; zero or more is taken
// as it is.
int FillCompositeParamCombo(HWND combo, int group, bool withNotUsed, int dropWidth) {
    // Emptying the list first makes a repeated call safe from duplicates, but it also drops the
    // selection, so the parameter has to be selected again afterwards.
    ComboResetContent(combo);
    // Each entry added would ask the hidden list to be drawn again.
    SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
    for (int param : kRiskParamList) AddParam(combo, param);
    // Measured while the list holds just the shared parameters. That makes the result the same for
    // every group, whichever extra entries follow.
    if (dropWidth < 0) dropWidth = ComboDropWidth(combo, nullptr);
    SetComboDropWidth(combo, dropWidth);
    // Group 0 can also pick 31 and group 1 can also pick 30; group 2 gets the shared list with no
    // extra.
    if (group == 0) AddParam(combo, kPortfolioValueParam);
    if (group == 1) AddParam(combo, kLevelMarginParam);
    if (withNotUsed) {
        // Inserted at position 0 so that "Not used" heads the list; the entries behind it move
        // down by one.
        ComboInsertItem(combo, 0, LoadResString(GetRiskParamCaptionId(kNotUsedParam)).c_str(), kNotUsedParam);
    }
    // Must follow every path through the function: a combo left with redrawing off would not show
    // its new content.
    SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
    return dropWidth;
}

// ----- kind 9

namespace {

// A client group's controls: its notify box, then per condition (the main one and the two
// additional ones) the label and combo of the parameter and the label and edit of its value.
struct COMPOSITE_CONDITION {
    int paramLabelId;
    int paramId;
    int valueLabelId;
    int valueId;
};
struct COMPOSITE_GROUP {
    int group;
    int notifyId;
    COMPOSITE_CONDITION conditions[3];
};
// The group number in each row is the slot handed to the settings getters and setters. Within a
// row the main condition comes first, then the two additional ones, and kConditionAccess relies on
// that order.
const COMPOSITE_GROUP kCompositeGroups[kCompCriterionSlotCount] = {
    {0,
     IDC_COMP_NOTIFY_0,
     {{IDC_COMP_PARAM_LABEL_0, IDC_COMP_PARAM_0, IDC_COMP_LEVEL_LABEL_0, IDC_COMP_LEVEL_0},
      {IDC_COMP_COND1_LABEL_0, IDC_COMP_COND1_0, IDC_COMP_VALUE1_LABEL_0, IDC_COMP_VALUE1_0},
      {IDC_COMP_COND2_LABEL_0, IDC_COMP_COND2_0, IDC_COMP_VALUE2_LABEL_0, IDC_COMP_VALUE2_0}}},
    {1,
     IDC_COMP_NOTIFY_1,
     {{IDC_COMP_PARAM_LABEL_1, IDC_COMP_PARAM_1, IDC_COMP_LEVEL_LABEL_1, IDC_COMP_LEVEL_1},
      {IDC_COMP_COND1_LABEL_1, IDC_COMP_COND1_1, IDC_COMP_VALUE1_LABEL_1, IDC_COMP_VALUE1_1},
      {IDC_COMP_COND2_LABEL_1, IDC_COMP_COND2_1, IDC_COMP_VALUE2_LABEL_1, IDC_COMP_VALUE2_1}}},
    {2,
     IDC_COMP_NOTIFY_2,
     {{IDC_COMP_PARAM_LABEL_2, IDC_COMP_PARAM_2, IDC_COMP_LEVEL_LABEL_2, IDC_COMP_LEVEL_2},
      {IDC_COMP_COND1_LABEL_2, IDC_COMP_COND1_2, IDC_COMP_VALUE1_LABEL_2, IDC_COMP_VALUE1_2},
      {IDC_COMP_COND2_LABEL_2, IDC_COMP_COND2_2, IDC_COMP_VALUE2_LABEL_2, IDC_COMP_VALUE2_2}}},
};

// Three master boxes stand against one schedule box and one subject, so by the size rule in
// SlotEnabled any ticked group opens them.
const KIND_PAGE kCompositePage = {
    {{{0, IDC_COMP_NOTIFY_0}, {1, IDC_COMP_NOTIFY_1}, {2, IDC_COMP_NOTIFY_2}},
     {{0, IDC_COMP_SCHEDULE}},
     IDC_COMP_TIMES,
     {{0, IDC_COMP_SUBJECT}}},
    {IDC_COMP_NOTIFY_0, IDC_COMP_NOTIFY_1, IDC_COMP_NOTIFY_2, IDC_MCP_SMS_TOGGLE},
    {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE},
    CompositeCriterionPage_Enable,
};

bool AnyGroupTicked(HWND page) {
    for (const COMPOSITE_GROUP& group : kCompositeGroups) {
        if (IsButtonChecked(page, group.notifyId)) return true;
    }
    return false;
}

// Returns false in every case so that a caller can refuse and leave in one statement. With report
// 0 the refusal is silent.
bool RiskParamRefuseField(HWND page, int fieldId, int labelId, int report) {
    if (report) ReportInvalidField(page, fieldId, labelId, IDS_FIELD_INCORRECT);
    return false;
}

// Checks the conditions of one group in order and stops at the first refusal. The parameters in
// use must differ from one another: with main 4, first 28 and second 28 the second is refused,
// while main 4, first 28 and second 5 pass once their three values are filled in.
bool ValidateGroup(HWND page, const COMPOSITE_GROUP& group, int report) {
    const COMPOSITE_CONDITION& main = group.conditions[0];
    const COMPOSITE_CONDITION& first = group.conditions[1];
    const COMPOSITE_CONDITION& second = group.conditions[2];
    const bool show = report != 0;
    if (!CheckRequiredItem(page, main.paramId, show, main.paramLabelId)) return false;
    const int param = SelectedParam(page, main.paramId);
    // The portfolio value parameter is accepted without a value. "Not used" needs no test here, as
    // the main combo is filled without that entry.
    if (param != kPortfolioValueParam && !CheckRequiredItem(page, main.valueId, show, main.valueLabelId)) return false;
    const int param1 = SelectedParam(page, first.paramId);
    // An unused first condition ends the check: whatever the second combo holds is not looked at,
    // which matches its being disabled by CompositeCriterionPage_Enable.
    if (param1 == kNotUsedParam) return true;
    if (param1 == param) return RiskParamRefuseField(page, first.paramId, first.paramLabelId, report);
    if (param1 != kPortfolioValueParam && !CheckRequiredItem(page, first.valueId, show, first.valueLabelId)) {
        return false;
    }
    const int param2 = SelectedParam(page, second.paramId);
    if (param2 == kNotUsedParam) return true;
    // Compared with both earlier parameters, since the first condition is known to be in use at
    // this point.
    if (param2 == param || param2 == param1) return RiskParamRefuseField(page, second.paramId, second.paramLabelId, report);
    // The last condition decides the result: it passes without a value for parameter 31 and needs
    // a filled edit for any other.
    return param2 == kPortfolioValueParam || CheckRequiredItem(page, second.valueId, show, second.valueLabelId);
}

// Getters and setters of one condition of a group.
struct CONDITION_ACCESS {
    int (*getParam)(int);
    double (*getValue)(int);
    // The setters are members and need a settings object, while the getters above are static and
    // need none.
    void (CVantrel_Settings::*setParam)(int, int);
    void (CVantrel_Settings::*setValue)(int, double);
};
// Row i serves conditions[i] of every group, so the two orders must stay in step. Row 1 uses the
// getters and setters ending in 2, and row 2 those ending in 3.
const CONDITION_ACCESS kConditionAccess[3] = {
    {CVantrel_MarginCallKinds::GetCompCriterionRiskParam, CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal,
     &CVantrel_Settings::SetCompCriterionRiskParam, &CVantrel_Settings::SetCompCriterionRiskParamVal},
    {CVantrel_MarginCallKinds::GetCompCriterionRiskParam2, CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal2,
     &CVantrel_Settings::SetCompCriterionRiskParam2, &CVantrel_Settings::SetCompCriterionRiskParamVal2},
    {CVantrel_MarginCallKinds::GetCompCriterionRiskParam3, CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal3,
     &CVantrel_Settings::SetCompCriterionRiskParam3, &CVantrel_Settings::SetCompCriterionRiskParamVal3},
};

}  // namespace

void CompositeCriterionPage_Load(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    for (const COMPOSITE_GROUP& group : kCompositeGroups) {
        CheckButton(page, group.notifyId, CVantrel_MarginCallKinds::GetSendMLMsg(group.group));
        for (int i = 0; i < 3; ++i) {
            const COMPOSITE_CONDITION& condition = group.conditions[i];
            const int param = kConditionAccess[i].getParam(group.group);
            // The combos must be filled before this runs. In an empty list no entry carries the
            // id, and the combo would be left without a selection.
            SelectParam(page, condition.paramId, param);
            if (NeedsNoValue(param)) {
                // A number may still be stored for such a parameter; the edit is blanked so that
                // it does not look as if it counted.
                SetDialogItemText(page, condition.valueId, "");
            } else {
                SetPageNumber(page, condition.valueId, kConditionAccess[i].getValue(group.group));
            }
        }
    }
    LoadTemplateControls(page, kKindTemplateControls, KindTemplateValues(*settings, MCALL_COMPOSITE_CRITERION));
    LoadSendOptionsControls(settings->GetSendSchedule(MCALL_COMPOSITE_CRITERION), page, kCompositePage.schedule);
}

// Derives each control's state from the boxes and combos as they stand, so it can be called again
// after any change. With first set to 28 and second to "Not used", the second combo is open and
// its value edit closed; setting first to "Not used" closes both.
void CompositeCriterionPage_Enable(HWND page, void*) {
    for (const COMPOSITE_GROUP& group : kCompositeGroups) {
        const bool on = IsButtonChecked(page, group.notifyId);
        const COMPOSITE_CONDITION& main = group.conditions[0];
        const COMPOSITE_CONDITION& first = group.conditions[1];
        const COMPOSITE_CONDITION& second = group.conditions[2];
        const int param1 = SelectedParam(page, first.paramId);
        // The second condition depends on the first, the same chain that ValidateGroup follows.
        const bool secondUsable = on && param1 != kNotUsedParam;
        EnableDlgItem(page, main.paramId, on);
        EnableDlgItem(page, main.valueId, on && SelectedParam(page, main.paramId) != kPortfolioValueParam);
        EnableDlgItem(page, first.paramId, on);
        EnableDlgItem(page, first.valueId, on && !NeedsNoValue(param1));
        EnableDlgItem(page, second.paramId, secondUsable);
        EnableDlgItem(page, second.valueId, secondUsable && !NeedsNoValue(SelectedParam(page, second.paramId)));
    }
    // The groups share one set of templates, so a single ticked group is enough to open it.
    EnableTemplateControls(page, kKindTemplateControls, AnyGroupTicked(page));
    EnableSendOptionsControls(page, kCompositePage.schedule);
}

int CompositeCriterionPage_Validate(HWND page, int report) {
    for (const COMPOSITE_GROUP& group : kCompositeGroups) {
        // Groups that are not ticked are passed over, and the first bad group ends the check.
        if (IsButtonChecked(page, group.notifyId) && !ValidateGroup(page, group, report)) return 0;
    }
    if (!CheckTemplateControls(page, kKindTemplateControls, report)) return 0;
    return ValidateSendOptionsControls(page, kCompositePage.schedule) ? 1 : 0;
}

void CompositeCriterionPage_Save(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    // The templates belong to the kind as a whole, so both flags gather over the three groups. If
    // group 0 was on and is now off while group 2 is newly ticked, both end up true and the kind
    // counts as sending before and after.
    bool wasSending = false;
    bool sending = false;
    for (const COMPOSITE_GROUP& group : kCompositeGroups) {
        // Has to be read before SetSendMLMsg below, or the old state of this group would be lost.
        wasSending = CVantrel_MarginCallKinds::GetSendMLMsg(group.group) || wasSending;
        settings->SetSendMLMsg(group.group, IsButtonChecked(page, group.notifyId));
        // Read back from the settings after the setter, so the flag reflects what they now hold.
        sending = CVantrel_MarginCallKinds::GetSendMLMsg(group.group) || sending;
        // Parameters and values are stored for groups that are not ticked as well, so a group's
        // choices are not dropped when its box is cleared.
        for (int i = 0; i < 3; ++i) {
            const COMPOSITE_CONDITION& condition = group.conditions[i];
            (settings->*kConditionAccess[i].setParam)(group.group, SelectedParam(page, condition.paramId));
            // The value held so far goes to PageNumber along with the edit, which may be blank
            // when the parameter needs no value.
            const double stored = kConditionAccess[i].getValue(group.group);
            (settings->*kConditionAccess[i].setValue)(group.group, PageNumber(page, condition.valueId, stored));
        }
    }
    SaveKindTemplateFields(page, MCALL_COMPOSITE_CRITERION, wasSending, sending, settings);
    SaveKindSchedule(page, kCompositePage.schedule, *settings, MCALL_COMPOSITE_CRITERION);
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK CompositeCriterionPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The page's font first: a combo box that changes its font lays its list out again, the
        // longer the list the more work. The nine lists start alike, so one measure fits them all.
        const INT_PTR result = KindPageProc(kCompositePage, page, message, wParam, lParam);
        // The first combo is measured and returns its width; the other eight get that width and
        // skip the measuring.
        int dropWidth = -1;
        for (const COMPOSITE_GROUP& group : kCompositeGroups) {
            for (int i = 0; i < 3; ++i) {
                // Only the additional conditions (i of 1 and 2) offer "Not used"; a group cannot
                // do without its main parameter.
                dropWidth = FillCompositeParamCombo(DialogItem(page, group.conditions[i].paramId), group.group, i > 0,
                                                    dropWidth);
            }
        }
        return result;
    }
    // A new choice in a parameter combo changes which edits are usable, so it is handled here
    // before the general page code would see it.
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        const int id = LOWORD(wParam);
        for (const COMPOSITE_GROUP& group : kCompositeGroups) {
            for (const COMPOSITE_CONDITION& condition : group.conditions) {
                // Other combos match no row, so their messages fall through to KindPageProc at the
                // end.
                if (condition.paramId != id) continue;
                // A parameter that needs no value takes the value away.
                if (NeedsNoValue(SelectedParam(page, id))) SetDialogItemText(page, condition.valueId, "");
                // Runs after the edit has been cleared and brings the whole page up to date,
                // because a change of the first condition also affects the second.
                CompositeCriterionPage_Enable(page, nullptr);
                // A handled message goes to ScrollingPageProc directly and does not pass through
                // KindPageProc.
                return ScrollingPageProc(page, message, wParam, lParam);
            }
        }
    }
    return KindPageProc(kCompositePage, page, message, wParam, lParam);
}

// ----- kind 10

namespace {

// One master box against one schedule box and one subject, all in slot 0. The sizes are equal, so
// SlotEnabled pairs them by slot.
const KIND_PAGE kRiskParamPage = {
    {{{0, IDC_UP_NOTIFY}}, {{0, IDC_UP_SCHEDULE}}, IDC_UP_TIMES, {{0, IDC_UP_SUBJECT}}},
    {IDC_UP_NOTIFY, IDC_MCP_SMS_TOGGLE},
    {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE},
    RiskParamPage_Enable,
};

}  // namespace

void RiskParamPage_Load(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    CheckButton(page, IDC_UP_NOTIFY, CVantrel_MarginCallKinds::GetSendMsg(MCALL_RISK_PARAM));
    // Relies on the combo having been filled by RiskParamPage_DialogProc. A stored id that is not
    // in kRiskParamList leaves the combo without a selection.
    SelectParam(page, IDC_UP_PARAM, CVantrel_MarginCallKinds::GetUPParam());
    SetPageNumber(page, IDC_UP_LEVEL, CVantrel_MarginCallKinds::GetUPLevel());
    CheckButton(page, IDC_UP_ONLY_UNITED_POS, CVantrel_MarginCallKinds::GetOnlyUnitedPos());
    LoadTemplateControls(page, kKindTemplateControls, KindTemplateValues(*settings, MCALL_RISK_PARAM));
    LoadSendOptionsControls(settings->GetSendSchedule(MCALL_RISK_PARAM), page, kRiskParamPage.schedule);
}

// One box governs the whole page, so the criterion and the templates open and close together; the
// schedule controls follow their own rule.
void RiskParamPage_Enable(HWND page, void*) {
    const bool on = IsButtonChecked(page, IDC_UP_NOTIFY);
    EnableDlgItem(page, IDC_UP_PARAM, on);
    EnableDlgItem(page, IDC_UP_LEVEL, on);
    EnableDlgItem(page, IDC_UP_ONLY_UNITED_POS, on);
    EnableTemplateControls(page, kKindTemplateControls, on);
    EnableSendOptionsControls(page, kRiskParamPage.schedule);
}

int RiskParamPage_Validate(HWND page, int report) {
    // With the notice off, the parameter, level and templates may be incomplete and the page can
    // still be saved.
    if (IsButtonChecked(page, IDC_UP_NOTIFY)) {
        const bool show = report != 0;
        // The checks run in this order, so with both the parameter and the level missing the
        // parameter is the one reported.
        if (!CheckRequiredItem(page, IDC_UP_PARAM, show, IDC_UP_PARAM_LABEL)) return 0;
        if (!CheckRequiredItem(page, IDC_UP_LEVEL, show, IDC_UP_LEVEL_LABEL)) return 0;
        if (!CheckTemplateControls(page, kKindTemplateControls, report)) return 0;
    }
    return ValidateSendOptionsControls(page, kRiskParamPage.schedule) ? 1 : 0;
}

void RiskParamPage_Save(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    // Taken before SetSendMsg, because SaveKindTemplateFields is given the state before the change
    // as well as the one after it.
    const bool wasSending = CVantrel_MarginCallKinds::GetSendMsg(MCALL_RISK_PARAM);
    const bool sending = IsButtonChecked(page, IDC_UP_NOTIFY);
    settings->SetSendMsg(MCALL_RISK_PARAM, sending);
    // The parameter, level and position flag are stored even when the notice is off, so they are
    // there when it is switched on again.
    settings->SetUPParam(SelectedParam(page, IDC_UP_PARAM));
    settings->SetUPLevel(PageNumber(page, IDC_UP_LEVEL, CVantrel_MarginCallKinds::GetUPLevel()));
    settings->SetOnlyUnitedPos(IsButtonChecked(page, IDC_UP_ONLY_UNITED_POS));
    SaveKindTemplateFields(page, MCALL_RISK_PARAM, wasSending, sending, settings);
    SaveKindSchedule(page, kRiskParamPage.schedule, *settings, MCALL_RISK_PARAM);
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK RiskParamPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The list is filled before KindPageProc sees the message, so the entries exist by the time a
    // stored parameter is selected.
    if (message == WM_INITDIALOG) FillRiskParamCombo(DialogItem(page, IDC_UP_PARAM));
    return KindPageProc(kRiskParamPage, page, message, wParam, lParam);
}
