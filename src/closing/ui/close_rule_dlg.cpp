/*
 * Lets the user edit one closing rule in a modal dialog, and exchanges a rule inside a rule set.
 * LoadControls copies the rule into the controls and a few members, and SaveControls writes them
 * back; it does no checking of its own, so Validate has to pass first. The instrument list, its
 * flag, the target mode and the risk parameter live in members because their controls cannot hold
 * them throughout. After a change UpdateLabels comes first, then UpdateEnabling, then
 * FixClosingMode, which relies on the enabled states just set.
 */
#include "closing/ui/close_rule_dlg.h"

#include <cstdio>
#include <string>

#include "closing/ui/select_close_securities_dlg.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/ui/dialog_controls.h"
#include "margincall/mc_rules.h"
#include "platform/vazozu.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "records/settings_records.h"

namespace {

// The risk parameters a derivatives-market rule may close by, in the order they are offered.
constexpr int kRuleRiskParams[] = {28, 6, 17, 18, 19, 20, 21};
constexpr COLORREF kListTextColor = 8405024;  // red 0x20, green 0x40, blue 0x80
constexpr int kDarkTheme = 2;
// Longest client code accepted; template names have their own limit, kRuleNameLength.
constexpr size_t kClientCodeLength = 12;

// Used when the caller passes no permissions, so Permitted can follow m_permissions without a null
// check.
const CLOSE_PERMISSIONS kNoPermissions;

// Types 0 and 3 are shown by the same radio button, and SaveControls stores kClosingByFundsLevel
// for both.
bool IsFundsLevelType(int closingType) { return closingType == 0 || closingType == 3; }

}  // namespace

// The rule, the permissions and the rule set are kept as pointers and must outlive the dialog.
// Only the instrument list and its flag are copied, so that choosing instruments can still be
// cancelled.
CVantrel_EditClosePosRuleDlg::CVantrel_EditClosePosRuleDlg(CLOSE_POS_RULE* rule, bool isNew,
                                                           const CLOSE_PERMISSIONS* permissions,
                                                           const CLOSE_POS_RULE_SET* rules)
    : CBaseDlg("", IDD_EDIT_CLOSE_RULE),
      m_rule(rule),
      m_secOrder(rule ? rule->SecOrder : std::vector<RULE_INSTRUMENT>()),
      m_onlyFixedList(rule ? rule->UseOnlyFixedFutList : 0),
      m_isNew(isNew ? 1 : 0),
      m_permissions(permissions ? permissions : &kNoPermissions),
      m_rules(rules) {
    UseNumberFields(NumberFieldsOf(IDD_EDIT_CLOSE_RULE));
}

CVantrel_EditClosePosRuleDlg::~CVantrel_EditClosePosRuleDlg() = default;

bool CVantrel_EditClosePosRuleDlg::Permitted(int index) const { return (*m_permissions)[index] != 0; }

// With neither of the first two buttons checked the answer is derivatives, so the radio buttons
// must be set before anything that asks for the type.
int CVantrel_EditClosePosRuleDlg::GetClosingType() const {
    if (IsChecked(IDC_RULE_BY_FUNDS)) return kClosingByFundsLevel;
    return IsChecked(IDC_RULE_BY_MARGIN) ? kClosingByMarginLevel : kClosingOnDerivatives;
}

// The numbers are those stored in PropPos: 2 for minimal volume, 1 for proportional, 0 for the
// fixed order of instruments.
int CVantrel_EditClosePosRuleDlg::GetClosingMode() const {
    if (IsChecked(IDC_RULE_MIN_VOLUME)) return 2;
    return IsChecked(IDC_RULE_PROPORTIONAL) ? 1 : 0;
}

int CVantrel_EditClosePosRuleDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    // The themed look is taken off while the static becomes owner-drawn, so that the library does not
    // keep drawing it as a plain label.
    HWND list = GetItem(IDC_RULE_INSTRUMENTS);
    ycontrols::themes::UninitControl(list);
    const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    // The static's type is a number in the low bits, not a set of flags, so the old one must be
    // masked out. SS_RIGHT (2) combined with SS_OWNERDRAW (13) would give 15, which is another
    // type.
    SetWindowLongPtrA(list, GWL_STYLE, (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | SS_OWNERDRAW);
    const COLORREF color =
        ycontrols::themes::CurrentTheme() == kDarkTheme ? ycontrols::themes::GetColor(8) : kListTextColor;
    // The colour itself is stored in the property, not a pointer to it, so there is nothing to
    // free; OnDestroy only removes the property.
    SetPropA(list, kTextColorProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(color)));
    ycontrols::themes::InitControl(list);

    // The item data is the value of CloseOrder. The items must be in place before LoadControls
    // searches for the rule's value.
    ComboAddItem(IDC_RULE_CLOSE_ORDER, LoadResString(IDS_LONG_FIRST).c_str(), 0);
    ComboAddItem(IDC_RULE_CLOSE_ORDER, LoadResString(IDS_SHORT_FIRST).c_str(), 1);
    ComboAddItem(IDC_RULE_CLOSE_ORDER, LoadResString(IDS_CLOSE_ALL).c_str(), 2);
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

int CVantrel_EditClosePosRuleDlg::OnDestroy() {
    if (HWND list = GetItem(IDC_RULE_INSTRUMENTS)) RemovePropA(list, kTextColorProp);
    return CBaseDlg::OnDestroy();
}

int CVantrel_EditClosePosRuleDlg::OnDrawItem(int controlId, DRAWITEMSTRUCT* item) {
    if (controlId == IDC_RULE_INSTRUMENTS) return DrawListTextWithCount(item);
    return CBaseDlg::OnDrawItem(controlId, item);
}

void CVantrel_EditClosePosRuleDlg::LoadControls() {
    if (!m_rule) return;
    const CLOSE_POS_RULE& rule = *m_rule;
    // CheckRadioButton clears every button between the first and last id, so the ids of one group
    // must stay consecutive and free of other controls.
    CheckRadioButton(m_hDlg, IDC_RULE_TEMPLATE, IDC_RULE_BY_CLIENT,
                     rule.TemplateType == kRuleClient ? IDC_RULE_BY_CLIENT : IDC_RULE_TEMPLATE);
    SetItemText(IDC_RULE_NAME, rule.Name);

    int typeRadio = IDC_RULE_ON_DERIVATIVES;
    if (rule.ClosingType == 1) {
        typeRadio = IDC_RULE_BY_MARGIN;
    } else if (IsFundsLevelType(rule.ClosingType)) {
        typeRadio = IDC_RULE_BY_FUNDS;
    }
    CheckRadioButton(m_hDlg, IDC_RULE_BY_FUNDS, IDC_RULE_ON_DERIVATIVES, typeRadio);

    // Both go into members before UpdateLabels runs, since it rebuilds the mode combo and selects
    // from them.
    m_upToTarget = rule.UpToTargetFundsLevel;
    m_riskParam = rule.FutRiskParam;
    SetItemNumber(IDC_RULE_RESERVE, rule.Reserve, 2, false);
    // The marker for "not set" is shown as an empty field rather than as a number.
    if (DoubleEqual(rule.QualClient, kNotSetValue)) {
        SetItemText(IDC_RULE_QUAL, "");
    } else {
        SetItemNumber(IDC_RULE_QUAL, rule.QualClient, 2, false);
    }

    // Without closing by funds level the spot rule stands for the derivatives positions as well.
    const bool spotStandsForDerivatives = IsFundsLevelType(rule.ClosingType) && !Permitted(0);
    SetChecked(IDC_RULE_UCP_FUT, rule.AtUcpApplyToFutPos || spotStandsForDerivatives);
    SetChecked(IDC_RULE_UCP_NO_SPOT, rule.AtUcpApplyToFutPosWithoutSpotPos || spotStandsForDerivatives);
    SetChecked(IDC_RULE_USE_ON_FUT, Permitted(5) && rule.UseOnFutMarket);

    const int order = ComboFindData(IDC_RULE_CLOSE_ORDER, 0, rule.CloseOrder);
    // A value the combo does not know falls back to its first item.
    SendItemMessage(IDC_RULE_CLOSE_ORDER, CB_SETCURSEL, order >= 0 ? order : 0, 0);

    int modeRadio = IDC_RULE_FIXED_ORDER;
    // Proportional closing together with the target flag opens as fixed order, because
    // UpdateEnabling does not offer that pair for a funds-level rule.
    if (rule.PropPos == 1 && !rule.UpToTargetFundsLevel) {
        modeRadio = IDC_RULE_PROPORTIONAL;
    } else if (rule.PropPos == 2) {
        modeRadio = IDC_RULE_MIN_VOLUME;
    }
    CheckRadioButton(m_hDlg, IDC_RULE_MIN_VOLUME, IDC_RULE_FIXED_ORDER, modeRadio);

    SetItemText(IDC_RULE_INSTRUMENTS, JoinAllRuleInstruments(m_secOrder, ", ", false).c_str());
    UpdateLabels();
    UpdateEnabling();
}

void CVantrel_EditClosePosRuleDlg::UpdateLabels() {
    const bool isTemplate = IsChecked(IDC_RULE_TEMPLATE);
    SetItemText(IDC_RULE_NAME_LABEL, LoadResString(isTemplate ? IDS_NAME : IDS_CLIENT_CODE).c_str());
    // The limit applies to typing only and does not shorten text already in the field; OnCommand
    // cuts a long name when the user switches to a client rule.
    SendItemMessage(IDC_RULE_NAME, EM_LIMITTEXT, isTemplate ? kRuleNameLength : kClientCodeLength, 0);

    switch (GetClosingType()) {
        case kClosingByFundsLevel:
            SetItemText(IDC_RULE_MODE_LABEL, LoadResString(IDS_MODE).c_str());
            // The same combo serves two closing types with different items, so it is emptied and
            // refilled, and the choice comes from m_upToTarget, whose values 0 and 1 match the
            // item positions.
            ComboResetContent(IDC_RULE_MODE);
            ComboAddItem(IDC_RULE_MODE, LoadResString(IDS_UNTIL_NORMAL_STATUS).c_str(), 0);
            ComboAddItem(IDC_RULE_MODE, LoadResString(IDS_UP_TO_FUNDS_LEVEL).c_str(), 1);
            ComboFitDropWidth(IDC_RULE_MODE);
            SendItemMessage(IDC_RULE_MODE, CB_SETCURSEL, m_upToTarget ? 1 : 0, 0);
            SetItemText(IDC_RULE_RESERVE_LABEL,
                        LoadResString(m_upToTarget ? IDS_TARGET_VALUE : IDS_RESERVE_PERCENT).c_str());
            SetItemText(IDC_RULE_QUAL_LABEL, LoadResString(IDS_HIGH_RISK_LEVEL).c_str());
            break;
        case kClosingByMarginLevel:
            // The combo keeps its old items here; UpdateEnabling disables it for this type.
            SetItemText(IDC_RULE_MODE_LABEL, "");
            SetItemText(IDC_RULE_RESERVE_LABEL, LoadResString(IDS_MARGIN_LEVEL_PERCENT).c_str());
            SetItemText(IDC_RULE_QUAL_LABEL, LoadResString(IDS_QUALIFIED_CLIENTS).c_str());
            break;
        default:
            SetItemText(IDC_RULE_MODE_LABEL, LoadResString(IDS_RISK_PARAMETER).c_str());
            ComboResetContent(IDC_RULE_MODE);
            for (int param : kRuleRiskParams) {
                ComboAddItem(IDC_RULE_MODE, LoadResString(GetRiskParamCaptionId(param)).c_str(), param);
            }
            ComboFitDropWidth(IDC_RULE_MODE);
            // Selected by item data, as the parameter numbers are not positions: 28 is the first
            // item and 6 the second.
            SendItemMessage(IDC_RULE_MODE, CB_SETCURSEL, ComboFindData(IDC_RULE_MODE, 0, m_riskParam), 0);
            SetItemText(IDC_RULE_RESERVE_LABEL, LoadResString(IDS_TARGET_VALUE).c_str());
            SetItemText(IDC_RULE_QUAL_LABEL, LoadResString(IDS_QUALIFIED_CLIENTS).c_str());
            break;
    }
}

void CVantrel_EditClosePosRuleDlg::UpdateEnabling() {
    const int type = GetClosingType();
    const bool fundsLevel = IsFundsLevelType(type);
    const bool upToTarget = m_upToTarget != 0;

    // The kind of rule and its closing type can be chosen only for a new rule; an existing one
    // keeps them.
    EnableItem(IDC_RULE_TEMPLATE, m_isNew != 0);
    EnableItem(IDC_RULE_BY_CLIENT, m_isNew != 0);
    EnableItem(IDC_RULE_BY_FUNDS, m_isNew && (Permitted(0) || Permitted(2) || Permitted(3)));
    EnableItem(IDC_RULE_BY_MARGIN, m_isNew && Permitted(1));
    EnableItem(IDC_RULE_ON_DERIVATIVES, m_isNew && Permitted(3) && Permitted(5));
    EnableItem(IDC_RULE_MODE, type != kClosingByMarginLevel);

    // The second level matters for a funds rule only with a target, and for a margin rule only
    // when the settings use qualified clients.
    const bool qualified = (fundsLevel && upToTarget) || (type == kClosingByMarginLevel && CSettings::GetUseQualClients());
    EnableItem(IDC_RULE_QUAL_LABEL, qualified);
    EnableItem(IDC_RULE_QUAL, qualified);

    EnableItem(IDC_RULE_UCP_FUT, fundsLevel && Permitted(0) && Permitted(4));
    // This looks at the tick, not at whether the box is enabled. Without permission 0 the box is
    // locked but ticked by LoadControls or OnCommand, and the boxes depending on it can still be
    // open.
    const bool withoutSpot = fundsLevel && Permitted(4) && IsChecked(IDC_RULE_UCP_FUT);
    EnableItem(IDC_RULE_UCP_NO_SPOT, withoutSpot);
    EnableItem(IDC_RULE_USE_ON_FUT, withoutSpot && Permitted(5));

    EnableItem(IDC_RULE_MIN_VOLUME, fundsLevel);
    // Reads back the state set just above, so this must follow the EnableItem call for that box. A
    // tick in a disabled box does not block proportional closing.
    const bool derivativesToo = IsChecked(IDC_RULE_USE_ON_FUT) && IsItemEnabled(m_hDlg, IDC_RULE_USE_ON_FUT);
    EnableItem(IDC_RULE_PROPORTIONAL,
               (type == kClosingByMarginLevel || (fundsLevel && !upToTarget)) && !derivativesToo);
    // Enabled in every case, which gives FixClosingMode a mode it can fall back to.
    EnableItem(IDC_RULE_FIXED_ORDER, true);

    // The instruments matter only for the fixed order, and Validate requires a list only then.
    const bool fixedOrder = GetClosingMode() == 0;
    EnableItem(IDC_RULE_INSTRUMENTS, fixedOrder);
    EnableItem(IDC_RULE_SELECT_INSTRUMENTS, fixedOrder);
}

// Moves the selection off a mode that has just been disabled, to the next enabled one in the
// array. Going from funds level to margin with minimal volume checked selects proportional; going
// to derivatives, where proportional is disabled too, selects fixed order.
void CVantrel_EditClosePosRuleDlg::FixClosingMode() {
    const int modes[] = {IDC_RULE_MIN_VOLUME, IDC_RULE_PROPORTIONAL, IDC_RULE_FIXED_ORDER};
    // Fixed order is not tested, as it is never disabled.
    for (int i = 0; i < 2; ++i) {
        if (!IsChecked(modes[i])) continue;
        if (!IsItemEnabled(m_hDlg, modes[i])) {
            for (int j = i + 1; j < 3; ++j) {
                if (IsItemEnabled(m_hDlg, modes[j])) {
                    CheckRadioButton(m_hDlg, IDC_RULE_MIN_VOLUME, IDC_RULE_FIXED_ORDER, modes[j]);
                    break;
                }
            }
        }
        break;
    }
    // Run again because the instrument controls depend on the mode that may just have changed.
    UpdateEnabling();
}

int CVantrel_EditClosePosRuleDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    const bool clicked = notifyCode == BN_CLICKED;
    switch (controlId) {
        case IDC_RULE_SELECT_INSTRUMENTS:
            if (clicked) SelectInstruments();
            break;
        case IDC_RULE_MODE:
            if (notifyCode != CBN_SELCHANGE) break;
            if (GetClosingType() == kClosingOnDerivatives) {
                m_riskParam = ComboGetSelectedInt(GetItem(IDC_RULE_MODE));
            } else if (GetClosingType() == kClosingByFundsLevel) {
                // Stored before UpdateLabels, which rebuilds this very combo and restores the
                // choice from the member.
                m_upToTarget = ComboGetSelectedInt(GetItem(IDC_RULE_MODE)) != 0 ? 1 : 0;
                UpdateLabels();
                UpdateEnabling();
                FixClosingMode();
            }
            break;
        case IDC_RULE_TEMPLATE:
        case IDC_RULE_BY_CLIENT:
            if (!clicked) break;
            if (controlId == IDC_RULE_BY_CLIENT) {
                const std::string name = GetItemText(IDC_RULE_NAME);
                if (name.size() > kClientCodeLength) SetItemText(IDC_RULE_NAME, name.substr(0, kClientCodeLength).c_str());
            }
            UpdateLabels();
            UpdateEnabling();
            break;
        case IDC_RULE_BY_FUNDS:
            if (!clicked) break;
            // Without permission 0 the user cannot tick these boxes, so they are set here,
            // matching what LoadControls does for such a rule.
            if (IsChecked(IDC_RULE_BY_FUNDS) && !Permitted(0)) {
                SetChecked(IDC_RULE_UCP_FUT, 1);
                SetChecked(IDC_RULE_UCP_NO_SPOT, 1);
            }
            UpdateLabels();
            UpdateEnabling();
            break;
        case IDC_RULE_BY_MARGIN:
        case IDC_RULE_ON_DERIVATIVES:
            if (!clicked) break;
            if (IsChecked(controlId)) {
                // These options belong to funds-level rules. SaveControls reads the ticks without
                // asking whether the boxes are enabled, so they are cleared here.
                SetChecked(IDC_RULE_UCP_FUT, 0);
                SetChecked(IDC_RULE_UCP_NO_SPOT, 0);
                SetChecked(IDC_RULE_USE_ON_FUT, 0);
            }
            UpdateLabels();
            UpdateEnabling();
            FixClosingMode();
            break;
        case IDC_RULE_UCP_FUT:
            if (!clicked) break;
            // The dependent box follows this one in both directions, but can be unticked on its
            // own afterwards.
            SetChecked(IDC_RULE_UCP_NO_SPOT, IsChecked(IDC_RULE_UCP_FUT));
            if (!IsChecked(IDC_RULE_UCP_FUT)) SetChecked(IDC_RULE_USE_ON_FUT, 0);
            UpdateEnabling();
            FixClosingMode();
            break;
        case IDC_RULE_USE_ON_FUT:
            if (!clicked) break;
            UpdateEnabling();
            // Ticking this box disables proportional closing, so a proportional rule moves on to
            // fixed order.
            FixClosingMode();
            break;
        case IDC_RULE_MIN_VOLUME:
        case IDC_RULE_FIXED_ORDER:
            if (clicked) UpdateEnabling();
            break;
        case IDC_RULE_PROPORTIONAL:
            if (!clicked) break;
            // A tick left in a disabled box would still be saved, so it is removed when
            // proportional closing is chosen.
            if (IsChecked(IDC_RULE_USE_ON_FUT) && !IsItemEnabled(m_hDlg, IDC_RULE_USE_ON_FUT)) {
                SetChecked(IDC_RULE_USE_ON_FUT, 0);
            }
            UpdateEnabling();
            break;
        default: break;
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

// Returns false in every case so that a check can end with it directly. With show false the check
// is silent and leaves the focus alone.
bool CVantrel_EditClosePosRuleDlg::ShowError(bool show, int focusId, const char* text) const {
    if (show) {
        HostMessageBox(m_hDlg, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
        SetFocusToItem(m_hDlg, focusId);
    }
    return false;
}

bool CVantrel_EditClosePosRuleDlg::Validate(bool showErrors) {
    char text[1024];
    // Both helpers write to the one buffer above, so a message must be used before the next is
    // built. The resource string has to take exactly one text argument.
    const auto fieldMessage = [&](int formatId, int labelId) {
        snprintf(text, sizeof text, LoadResString(formatId).c_str(), GetItemText(labelId).c_str());
        return text;
    };
    // The string must take a text, then a precision and a number, as in %.*f; a bound of 100 then
    // reads 100.00.
    const auto boundMessage = [&](int formatId, int labelId, double bound) {
        snprintf(text, sizeof text, LoadResString(formatId).c_str(), GetItemText(labelId).c_str(), 2, bound);
        return text;
    };

    if (!CheckRequiredItem(IDC_RULE_NAME, showErrors, IDC_RULE_NAME_LABEL)) return false;
    CLOSE_POS_RULE named;
    // The name goes through SetName, as it does on saving, so the checks below see the form the
    // rule will really hold.
    named.SetName(GetItemText(IDC_RULE_NAME).c_str());
    // A name that the INI file cannot keep would be lost at the next load; a rule that already has
    // one may still be opened and saved as it is.
    const bool nameKept = !m_isNew && m_rule && lstrcmpA(named.Name, m_rule->Name) == 0;
    if (!nameKept && !IsStorableRuleName(named.Name)) {
        return ShowError(showErrors, IDC_RULE_NAME, fieldMessage(IDS_FIELD_INCORRECT, IDC_RULE_NAME_LABEL));
    }

    const int type = GetClosingType();
    if (m_rules) {
        for (const CLOSE_POS_RULE& other : *m_rules) {
            // An existing rule is not compared with itself, or saving it unchanged would fail as a
            // duplicate.
            if (!m_isNew && m_rule && ClosePosRuleKeyEqual(other, *m_rule)) continue;
            // The kind of rule is not compared, so a template and a client rule with the same name
            // and closing type clash too.
            if (other.ClosingType == type && lstrcmpA(other.Name, named.Name) == 0) {
                return ShowError(showErrors, IDC_RULE_NAME, fieldMessage(IDS_FIELD_INCORRECT, IDC_RULE_NAME_LABEL));
            }
        }
    }

    if (type == kClosingOnDerivatives && !CheckRequiredItem(IDC_RULE_MODE, showErrors, IDC_RULE_MODE_LABEL)) return false;

    if (!CheckRequiredItem(IDC_RULE_RESERVE, showErrors, IDC_RULE_RESERVE_LABEL)) return false;
    const double reserve = NumberValue(IDC_RULE_RESERVE, 0);
    // A margin level must lie from 0 to 100, both included, and a funds level must be above 0. For
    // derivatives the number is not limited here.
    if (type == kClosingByMarginLevel) {
        if (DoubleLess(reserve, 0)) {
            return ShowError(showErrors, IDC_RULE_RESERVE,
                             boundMessage(IDS_FIELD_GREATER_OR_EQUAL, IDC_RULE_RESERVE_LABEL, 0));
        }
        if (DoubleGreater(reserve, 100)) {
            return ShowError(showErrors, IDC_RULE_RESERVE,
                             boundMessage(IDS_FIELD_LESS_OR_EQUAL, IDC_RULE_RESERVE_LABEL, 100));
        }
    } else if (type == kClosingByFundsLevel && !DoubleGreater(reserve, 0)) {
        return ShowError(showErrors, IDC_RULE_RESERVE, boundMessage(IDS_FIELD_GREATER, IDC_RULE_RESERVE_LABEL, 0));
    }

    // An empty field is accepted; SaveControls then uses the reserve value in its place.
    if (type == kClosingByMarginLevel && GetItemTextLength(IDC_RULE_QUAL) > 0) {
        const double qualified = NumberValue(IDC_RULE_QUAL, 0);
        if (DoubleLess(qualified, 0) || DoubleGreater(qualified, 100)) {
            return ShowError(showErrors, IDC_RULE_QUAL, fieldMessage(IDS_FIELD_INCORRECT, IDC_RULE_QUAL_LABEL));
        }
    }

    if (GetClosingMode() == 0 && m_secOrder.empty()) {
        return ShowError(showErrors, IDC_RULE_SELECT_INSTRUMENTS,
                         fieldMessage(IDS_FIELD_NOT_DEFINED, IDC_RULE_FIXED_ORDER));
    }
    return true;
}

void CVantrel_EditClosePosRuleDlg::SaveControls() {
    if (!m_rule) return;
    CLOSE_POS_RULE& rule = *m_rule;
    const int type = GetClosingType();
    const int mode = GetClosingMode();
    // Changed only for a new rule, whose buttons are the ones enabled.
    if (m_isNew) rule.TemplateType = IsChecked(IDC_RULE_TEMPLATE) ? kRuleTemplate : kRuleClient;
    rule.SetName(GetItemText(IDC_RULE_NAME).c_str());
    rule.ClosingType = type;
    rule.UpToTargetFundsLevel = m_upToTarget;
    rule.FutRiskParam = m_riskParam;
    // Read whole by their fields' rules at OK (AcceptsOK).
    rule.Reserve = NumberValue(IDC_RULE_RESERVE, rule.Reserve);

    const bool qualifiedGiven = GetItemTextLength(IDC_RULE_QUAL) > 0;
    if (type == kClosingByFundsLevel && m_upToTarget && qualifiedGiven) {
        rule.QualClient = NumberValue(IDC_RULE_QUAL, rule.QualClient);
    } else if (type == kClosingByMarginLevel) {
        // With the field empty, qualified clients get the general level: a reserve of 50 is stored
        // as 50 here too.
        rule.QualClient = qualifiedGiven ? NumberValue(IDC_RULE_QUAL, rule.QualClient) : rule.Reserve;
    } else {
        rule.QualClient = kNotSetValue;
    }

    rule.AtUcpApplyToFutPos = IsChecked(IDC_RULE_UCP_FUT) ? 1 : 0;
    rule.AtUcpApplyToFutPosWithoutSpotPos = IsChecked(IDC_RULE_UCP_NO_SPOT) ? 1 : 0;
    // Without permission 5 the box was shown unticked whatever the rule held, so the stored value
    // is kept instead of being overwritten; only a mode other than fixed order resets it.
    if (Permitted(5)) {
        rule.UseOnFutMarket = IsChecked(IDC_RULE_USE_ON_FUT) ? 1 : 0;
    } else if (mode != 0) {
        rule.UseOnFutMarket = 0;
    }

    LPARAM order = 0;
    // With nothing selected the rule closes all positions, which is item 2.
    rule.CloseOrder = ComboGetSelectedData(GetItem(IDC_RULE_CLOSE_ORDER), &order) ? static_cast<int>(order) : 2;
    rule.PropPos = mode;
    rule.SecOrder = m_secOrder;
    rule.UseOnlyFixedFutList = m_onlyFixedList;
}

void CVantrel_EditClosePosRuleDlg::SelectInstruments() {
    // The picker works on the editor's own list and flag: the rule changes only when the editor ends
    // with OK.
    CLOSE_INSTRUMENT_PARAMS params;
    params.Permissions = *m_permissions;
    params.ClosingType = GetClosingType();
    params.AtUcp = IsChecked(IDC_RULE_UCP_FUT) ? 1 : 0;
    // The text is refreshed only after the picker reports a confirmed choice.
    if (RunSelectCloseSecuritiesDlg(m_hDlg, params, &m_secOrder, &m_onlyFixedList)) {
        SetItemText(IDC_RULE_INSTRUMENTS, JoinAllRuleInstruments(m_secOrder, ", ", false).c_str());
    }
}

// False covers both a cancelled dialog and a null rule, so the caller cannot tell them apart.
bool EditCloseRule(HWND parent, CLOSE_POS_RULE* rule, bool isNew, const CLOSE_PERMISSIONS* permissions,
                   const CLOSE_POS_RULE_SET* rules) {
    if (!rule) return false;
    CVantrel_EditClosePosRuleDlg dialog(rule, isNew, permissions, rules);
    return dialog.DoModal(parent) == IDOK;
}

// Exchanges one rule for another, whose key may differ. If the old rule is not in the set, this is
// a plain insertion, which fails when the key is taken.
bool ReplaceClosePosRule(CLOSE_POS_RULE_SET& rules, const CLOSE_POS_RULE& before, const CLOSE_POS_RULE& after) {
    const auto old = rules.find(before);
    if (old == rules.end()) return rules.insert(after).second;
    // Copied before the erase, since the iterator is invalid afterwards. The erase has to come
    // first, or a rule with an unchanged key would be refused as a duplicate of itself.
    const CLOSE_POS_RULE kept = *old;
    rules.erase(old);
    if (rules.insert(after).second) return true;
    // The new key belongs to another rule, so the old one goes back: renaming A to B while B
    // exists leaves both as they were and returns false.
    rules.insert(kept);
    return false;
}

// Rejects control characters and the signs that have a meaning of their own in the INI text: "A=B"
// fails, "Fund 1" passes. An empty name passes, so Validate checks for that separately.
bool IsStorableRuleName(const char* name) {
    if (!name) return false;
    // Read as unsigned, because letters above 0x7F would be negative as signed chars and be
    // refused as control characters.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p < 0x20 || *p == 0x7F) return false;
        switch (*p) {
            case ',':
            case '[':
            case ']':
            case '=':
            case ';':
                return false;
            default: break;
        }
    }
    return true;
}
