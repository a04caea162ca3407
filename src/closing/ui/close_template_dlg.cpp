/*
 * Shows closing rules as rows of a list and lets the user pick one of them in a modal dialog. Each
 * row holds the address of a rule inside the caller's set, and the cell callback and the row
 * comparison read the rule through that address. The column table ties the two together: a list
 * position selects an entry, and the entry's id selects the cell's content. The chooser sets up
 * the list, fills it from the settings' rules through a filter, and on OK returns the address held
 * by the selected row. That address is good only while the rule stays in the set.
 */
#include "closing/ui/close_template_dlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/ui/host_list.h"
#include "margincall/mc_rules.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "records/settings_records.h"
#include "settings/close_rules.h"
#include "settings/closing_settings.h"

namespace {

// Column ids of the rules list after its leading column.
enum RuleColumn {
    kColName = 0,
    kColType,
    kColTemplate,
    kColRiskParam,
    kColTarget,
    kColHighRisk,
    kColReserve,
    kColMarginLevel,
    kColQualClients,
    kColClosePriority,
    kColSecPriority,
};

// CloseRulesListCellText indexes this table by list position, so the order here is the display
// order. The second value is the column id used by NumberCell and TextCell. The leading entry has
// id 0, the same as kColName, so position 0 has to be turned away before any id is used.
const LIST_COLUMN_DESC kRuleColumns[] = {
    {0, 0, 0, 5, 1},
    {0, kColName, IDS_NAME, 15, 6},
    {0, kColType, IDS_COL_TYPE, 4, 6},
    {0, kColTemplate, IDS_COL_TEMPLATE, 5, 6},
    {0, kColRiskParam, IDS_RISK_PARAM, 6, 6},
    {0, kColTarget, IDS_TARGET_VALUE, 5, 2},
    {0, kColHighRisk, IDS_HIGH_RISK_CLIENT, 5, 2},
    {0, kColReserve, IDS_RULE_RESERVE, 5, 2},
    {0, kColMarginLevel, IDS_RULE_MARGIN_LEVEL, 5, 2},
    {0, kColQualClients, IDS_QUAL_CLIENTS, 5, 2},
    {0, kColClosePriority, IDS_CLOSE_PRIORITY, 17, 6},
    {0, kColSecPriority, IDS_SEC_PRIORITY, 17, 6},
};
constexpr int kRuleColumnCount = sizeof kRuleColumns / sizeof kRuleColumns[0];

// Closing types 0 and 3 share one letter, one risk parameter caption and the same number columns.
bool ByFundsLevel(int closingType) { return closingType == 0 || closingType == 3; }

int TypeLetterId(int closingType) {
    if (ByFundsLevel(closingType)) return IDS_MARGIN_TYPE_D;
    return closingType == 1 ? IDS_MARGIN_TYPE_M : IDS_MARGIN_TYPE_F;
}

int ClosePriorityId(int closeOrder) {
    switch (closeOrder) {
        case 0: return IDS_LONG_FIRST;
        case 1: return IDS_SHORT_FIRST;
        default: return IDS_CLOSE_ALL;
    }
}

// The number of a number cell; kNotSetValue leaves the cell empty.
double NumberCell(const CLOSE_POS_RULE& rule, int column) {
    // Reserve and QualClient mean different things per closing type, so each is shown under a
    // different column depending on the type, and the columns that do not apply stay empty.
    const bool funds = ByFundsLevel(rule.ClosingType);
    switch (column) {
        case kColTarget:
            // With the flag set, Reserve is itself the target; without it the target is 1 and
            // Reserve moves to its own column. A Reserve of 1.2 gives target 1.2 and an empty
            // reserve cell in the first case, target 1 and reserve 1.2 in the second.
            if (funds) return rule.UpToTargetFundsLevel ? rule.Reserve : 1.0;
            return rule.ClosingType == 2 ? rule.Reserve : kNotSetValue;
        case kColHighRisk: return funds && rule.QualClient < kNotSetValue ? rule.QualClient : kNotSetValue;
        case kColReserve: return funds && !rule.UpToTargetFundsLevel ? rule.Reserve : kNotSetValue;
        case kColMarginLevel: return rule.ClosingType == 1 ? rule.Reserve : kNotSetValue;
        case kColQualClients: return rule.ClosingType == 1 && rule.QualClient < kNotSetValue ? rule.QualClient : kNotSetValue;
        default: return kNotSetValue;
    }
}

std::string TextCell(const CLOSE_POS_RULE& rule, int column) {
    switch (column) {
        case kColName: {
            // The rule's name is tried as a client code first; when the lookup gives null or an
            // empty string, the name itself is shown.
            const char* shown = CFrontClient::ClientCodeToFio(rule.Name);
            std::string text = shown && shown[0] ? shown : rule.Name;
            if (rule.TemplateType == kRuleAllClients) text += " " + LoadResString(IDS_DEFAULT_MARK);
            return text;
        }
        case kColType: return LoadResString(TypeLetterId(rule.ClosingType));
        case kColTemplate: return LoadResString(rule.TemplateType == kRuleClient ? IDS_NONE : IDS_YES);
        case kColRiskParam:
            if (ByFundsLevel(rule.ClosingType)) return LoadResString(IDS_FUNDS_LEVEL);
            if (rule.ClosingType == 1) return LoadResString(IDS_MARGIN_LEVEL_PERCENT);
            return LoadResString(GetRiskParamCaptionId(rule.FutRiskParam));
        case kColClosePriority: return LoadResString(ClosePriorityId(rule.CloseOrder));
        case kColSecPriority:
            // The instrument list is shown just for the remaining modes; with PropPos 1 or 2 a
            // fixed caption stands in for it, even if SecOrder is filled.
            if (rule.PropPos == 1) return LoadResString(IDS_PROP_POS);
            if (rule.PropPos == 2) return LoadResString(IDS_MIN_VOLUME);
            return JoinAllRuleInstruments(rule.SecOrder, ", ", true);
        default: return std::string();
    }
}

// Rows without a rule sort before rows with one. Two rules compare as equal when neither key is
// less than the other, so rows follow the same key order that ClosePosRuleKeyLess defines.
int CompareRules(void*, void* a, void* b, LPARAM, LPARAM) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const auto& ra = *static_cast<const CLOSE_POS_RULE*>(a);
    const auto& rb = *static_cast<const CLOSE_POS_RULE*>(b);
    if (ClosePosRuleKeyLess(ra, rb)) return -1;
    return ClosePosRuleKeyLess(rb, ra) ? 1 : 0;
}

}  // namespace

int CloseRulesListCellText(void*, int, void* rowData, int column, char* text, int size, void* value) {
    if (column < 1 || column >= kRuleColumnCount) return 0;
    const LIST_COLUMN_DESC& desc = kRuleColumns[column];
    const bool number = desc.type == 2;
    // A row without data leaves both buffers untouched, and the result still tells number columns
    // (0) from text columns (1).
    if (!rowData) return number ? 0 : 1;
    const auto& rule = *static_cast<const CLOSE_POS_RULE*>(rowData);
    if (number) {
        const double cell = NumberCell(rule, desc.columnData);
        // The value is written even for an unset number, so the caller receives kNotSetValue along
        // with an empty text. Copying bytes puts no alignment demand on the untyped pointer.
        if (value) memcpy(value, &cell, sizeof cell);
        if (text && size > 0) {
            text[0] = 0;
            if (cell < kNotSetValue) CVemoPluginModule::FormatDouble(text, static_cast<size_t>(size), cell, 2, true, true);
        }
    } else if (text && size > 0) {
        snprintf(text, static_cast<size_t>(size), "%s", TextCell(rule, desc.columnData).c_str());
    }
    return 1;
}

bool SetupCloseRulesList(HWND list) {
    return SetupList(list, CloseRulesListCellText, kRuleColumns, kRuleColumnCount, CompareRules, nullptr);
}

int FillCloseRulesList(HWND list, const CLOSE_POS_RULE_SET* rules, CloseRuleFilter filter) {
    if (!list) return 0;
    const int rows = GetNRows(list);
    // Row 0 stays and rows from 1 on go; with 5 rows that is 1 to 4. This runs before the check of
    // the set, so a null set leaves an emptied list.
    if (rows > 1) DelLines(list, 1, rows - 1);
    if (!rules) return 0;
    HWND parent = GetParent(list);
    // Drawn once when all rows are in, not after each of a thousand insertions.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    for (const CLOSE_POS_RULE& rule : *rules) {
        if (filter && !filter(parent, &rule)) continue;
        // The row keeps the address of the set's element, not a copy. An element must therefore
        // lose its row before it is erased. The cast only suits the list's interface; the
        // callbacks here read the rule as const.
        InsLineWithData(list, const_cast<CLOSE_POS_RULE*>(&rule));
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    return 0;
}

bool IsCloseTemplateOffered(HWND, const CLOSE_POS_RULE* rule) {
    // A rule of a single client is not a template, so it is never offered for other closings.
    if (!rule || rule->TemplateType == kRuleClient) return false;
    switch (rule->ClosingType) {
        case 0:
        case 3:
            // One of the three switches and one of the three markets must be on, and the two
            // groups are tested separately: currency closing with just the stock market enabled is
            // enough.
            return (CVantrel_ClosingSettings::GetCloseByDiscounts() ||
                    CVantrel_ClosingSettings::GetCloseCurrencyPositions() ||
                    CVantrel_ClosingSettings::GetCloseFuturesBySpotRiskParams()) &&
                   (IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId) ||
                    IsMarketEnabled(kDerivativesMarketId));
        case 1: return CVantrel_ClosingSettings::GetCloseByMarginLevel() && IsMarketEnabled(kStockMarketId);
        case 2:
            return CVantrel_ClosingSettings::GetCloseFuturesByFutRiskParams() && IsMarketEnabled(kDerivativesMarketId);
        default: return true;
    }
}

CVantrel_SelectCloseTemplateDlg::CVantrel_SelectCloseTemplateDlg(const CLOSE_POS_RULE* selected)
    : CBaseDlg("", IDD_SELECT_CLOSE_TEMPLATE), m_selectedRule(selected) {}

CVantrel_SelectCloseTemplateDlg::~CVantrel_SelectCloseTemplateDlg() = default;

int CVantrel_SelectCloseTemplateDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

int CVantrel_SelectCloseTemplateDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    // Columns, cell callback and comparison are installed before the base class initialises,
    // because the rows added in LoadControls depend on them.
    SetupCloseRulesList(GetItem(IDC_CT_LIST));
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_SelectCloseTemplateDlg::LoadControls() {
    HWND list = GetItem(IDC_CT_LIST);
    FillCloseRulesList(list, &CVantrel_CloseRules::GetClosePosRules(), IsCloseTemplateOffered);
    if (m_selectedRule) SetSelectionWithData(list, const_cast<CLOSE_POS_RULE*>(m_selectedRule));
}

INT_PTR CVantrel_SelectCloseTemplateDlg::OnListNotify(WPARAM wParam, void* record) {
    // The notification code is the first 32-bit field of the record; without a record it comes in
    // wParam.
    const int code = record ? *static_cast<const int32_t*>(record) : static_cast<int>(wParam);
    if (code == kListNotifyActivate) {
        OnOK();
        return 1;
    }
    return CBaseDlg::OnListNotify(wParam, record);
}

bool CVantrel_SelectCloseTemplateDlg::Validate(bool showErrors) {
    if (!CheckRequiredItem(IDC_CT_LIST, showErrors, IDC_CT_LABEL)) return false;
    return CBaseDlg::Validate(showErrors);
}

void CVantrel_SelectCloseTemplateDlg::SaveControls() {
    // Stores the address of an element of the settings' set, since LoadControls filled the list
    // straight from it. No check is made here; the demand for a selection belongs to Validate.
    m_selectedRule = static_cast<const CLOSE_POS_RULE*>(GetSelectedRowData(GetItem(IDC_CT_LIST)));
}

// The pointer serves as both the initial selection and the result, and may be null. Unless the
// dialog ends with OK, the caller's value stays as it was.
bool RunSelectCloseTemplate(HWND parent, const CLOSE_POS_RULE** rule) {
    CVantrel_SelectCloseTemplateDlg dialog(rule ? *rule : nullptr);
    if (dialog.DoModal(parent) != IDOK) return false;
    if (rule) *rule = dialog.GetSelectedRule();
    return true;
}
