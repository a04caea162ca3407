// The modal editor of one close-position rule: its kind, name, closing type with its levels, the
// derivatives options, the order of closing and the closing mode with its instrument list. The rule is
// written only when the user confirms and the values pass validation.
#pragma once

#include <windows.h>

#include <vector>

#include "closing/closing.h"
#include "framework/ui/base_dlg.h"

class CVantrel_EditClosePosRuleDlg : public CBaseDlg {
public:
    // The rule is the caller's copy, never an element of the set: the set is only read, for the
    // duplicate check (see ReplaceClosePosRule for putting an edited rule back).
    CVantrel_EditClosePosRuleDlg(CLOSE_POS_RULE* rule, bool isNew, const CLOSE_PERMISSIONS* permissions,
                                 const CLOSE_POS_RULE_SET* rules);
    ~CVantrel_EditClosePosRuleDlg() override;

    int OnDrawItem(int controlId, DRAWITEMSTRUCT* item) override;
    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

    void UpdateLabels();
    void UpdateEnabling();
    void FixClosingMode();

    // The checked radios read as a closing type (0, 1, 2) and a closing mode (`PropPos`).
    int GetClosingType() const;
    int GetClosingMode() const;

private:
    bool Permitted(int index) const;
    bool ShowError(bool show, int focusId, const char* text) const;
    // Opens the closing-instruments picker on the working list; its text is redrawn on OK.
    void SelectInstruments();

    CLOSE_POS_RULE* m_rule;
    std::vector<RULE_INSTRUMENT> m_secOrder;
    unsigned char m_onlyFixedList;
    int m_isNew;
    const CLOSE_PERMISSIONS* m_permissions;
    const CLOSE_POS_RULE_SET* m_rules;
    unsigned char m_upToTarget = 0;
    int32_t m_riskParam = 0;
};

// Runs the editor modally over the rule; true when it ended with OK (the rule then holds the result).
bool EditCloseRule(HWND parent, CLOSE_POS_RULE* rule, bool isNew, const CLOSE_PERMISSIONS* permissions,
                   const CLOSE_POS_RULE_SET* rules);

// Puts an edited rule into the set in place of the rule as it was before the edit: the old one is taken
// out by its key and the new one inserted under its own, so a changed name or kind never leaves the
// ordered set out of order. When the new key is taken by another rule nothing changes and the result
// is false.
bool ReplaceClosePosRule(CLOSE_POS_RULE_SET& rules, const CLOSE_POS_RULE& before, const CLOSE_POS_RULE& after);

// Whether a name survives the rule sections of the INI file: no "," (it separates the index), no
// "[", "]", "=", ";" and no control characters (they break a section header or a key).
bool IsStorableRuleName(const char* name);
