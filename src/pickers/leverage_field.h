// A leverage filter bound to an edit field of a settings page, and the list editor that the field's
// "..." button opens. The field owns a copy of the page's filter in its window property until the page
// window goes; it shows at most ten items as editable text, more as a read-only summary that only the
// list editor changes. Items are typed with the regional list and decimal separators.
#pragma once

#include <windows.h>

#include <string>

#include "framework/ui/base_dlg.h"
#include "records/leverage_filter.h"

extern const char kLeverageTemplatesProp[];  // "LeverageTemplatesProp"

// Items a field shows before it becomes a read-only summary.
constexpr int kLeverageFieldMaxItems = 10;

// The item's text is a format with "%c", filled with the regional list separator.
void FormatSeparatorLabel(HWND dialog, int itemId);

// Reads the edit into the filter. On failure the error text names the field and the first bad item,
// which is selected in the edit.
bool ParseLeverageTemplatesText(HWND edit, const char* fieldName, CVantrel_LeverageFilter& filter, std::string* error);

void AttachLeverageTemplatesProp(HWND dialog, int labelId, int editId, const CVantrel_LeverageFilter& source);
void DetachLeverageTemplatesProp(HWND dialog, int labelId, int editId);
// The field's filter, refreshed from an editable field's text; null when none is attached.
CVantrel_LeverageFilter* GetLeverageTemplatesField(HWND dialog, int labelId, int editId);
bool ValidateLeverageTemplatesField(HWND dialog, int labelId, int editId);
void EnableLeverageTemplatesField(HWND dialog, int labelId, int editId, int buttonId, bool enable);
// Opens the list editor on the field's filter; true when it changed.
bool EditLeverageTemplatesField(HWND dialog, int labelId, int editId);

class CVantrel_EditLeverageTemplatesListDlg : public CBaseDlg {
public:
    explicit CVantrel_EditLeverageTemplatesListDlg(CVantrel_LeverageFilter* filter);
    ~CVantrel_EditLeverageTemplatesListDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

private:
    CVantrel_LeverageFilter* m_filter;
};

// True on OK; the filter then holds the edited items.
bool RunEditLeverageTemplatesListDlg(HWND owner, CVantrel_LeverageFilter* filter);
