// The closing templates: the rules list that the template chooser and the templates settings page
// share (columns, cell texts, row order, filling), and the modal chooser of one template.
#pragma once

#include <windows.h>

#include "closing/closing.h"
#include "framework/ui/base_dlg.h"

// Whether a rule is listed (parent window of the list, the rule).
using CloseRuleFilter = bool (*)(HWND parent, const CLOSE_POS_RULE* rule);

bool SetupCloseRulesList(HWND list);
int FillCloseRulesList(HWND list, const CLOSE_POS_RULE_SET* rules, CloseRuleFilter filter);
// The cell text of the rules list at a column position (0 the leading column); empty for none. The
// number cells also give their value (+1e50 for none).
int CloseRulesListCellText(void* context, int line, void* rowData, int column, char* text, int size, void* value);

// Which templates a manual closing may use under the current settings and markets.
bool IsCloseTemplateOffered(HWND parent, const CLOSE_POS_RULE* rule);

class CVantrel_SelectCloseTemplateDlg : public CBaseDlg {
public:
    explicit CVantrel_SelectCloseTemplateDlg(const CLOSE_POS_RULE* selected);
    ~CVantrel_SelectCloseTemplateDlg() override;

    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnListNotify(WPARAM wParam, void* record) override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

    const CLOSE_POS_RULE* GetSelectedRule() const { return m_selectedRule; }

private:
    const CLOSE_POS_RULE* m_selectedRule;
};

// True on OK, with the chosen rule (an element of the settings' rule set) in `*rule`.
bool RunSelectCloseTemplate(HWND parent, const CLOSE_POS_RULE** rule);
