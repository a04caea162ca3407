/*
 * Binds a leverage filter to an edit control and runs the list editor for it. Attaching stores a
 * heap copy of the filter in a window property of the edit and shows it as text; the other field
 * functions find the copy through that property. Text turns into a filter in one parser, shared by
 * the field and the list editor, which also composes the error message. A field with too many
 * items is read-only, and its shortened text is never parsed, so the stored copy stays the source
 * of truth. Each attached copy must be detached before its window goes.
 */
#include "pickers/leverage_field.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "resources/resource.h"

const char kLeverageTemplatesProp[] = "LeverageTemplatesProp";

namespace {

constexpr size_t kLeverageFieldErrorSize = 513;

// Before any settings were read there are no regional separators: the defaults hold.
char ListSeparator() { return CSettings::GetListSeparator() ? CSettings::GetListSeparator() : ';'; }
char DecimalSeparator() { return CSettings::GetDecimalSeparator() ? CSettings::GetDecimalSeparator() : '.'; }

// With ';' as the list separator the items are joined by "; ". A maxItems of -1 writes them all.
std::string FieldText(const CVantrel_LeverageFilter& filter, int maxItems) {
    const char separator[3] = {ListSeparator(), ' ', '\0'};
    return FormatLeverageFilter(filter, DecimalSeparator(), separator, maxItems);
}

CVantrel_LeverageFilter* StoredFilter(HWND dialog, int editId) {
    HWND edit = DialogItem(dialog, editId);
    return edit ? static_cast<CVantrel_LeverageFilter*>(GetPropA(edit, kLeverageTemplatesProp)) : nullptr;
}

// Focuses the edit and selects the first occurrence of the text; false when it does not occur.
bool SelectInEdit(HWND edit, const std::string& text) {
    SetFocus(edit);
    const std::string current = GetWindowString(edit);
    const size_t at = text.empty() ? std::string::npos : current.find(text);
    if (at == std::string::npos) return false;
    // The end position is exclusive: 3 characters found at 4 select 4 to 7.
    SendMessageA(edit, EM_SETSEL, at, at + text.size());
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    return true;
}

void ShowFieldError(HWND dialog, int editId, const std::string& error) {
    HostMessageBox(dialog, error.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
    if (HWND edit = DialogItem(dialog, editId)) SetFocus(edit);
}

}  // namespace

void FormatSeparatorLabel(HWND dialog, int itemId) {
    const std::string format = GetDlgItemString(dialog, itemId);
    char text[257];
    // The item's own text is the format, so it must hold one %c and no other conversion.
    snprintf(text, sizeof text, format.c_str(), ListSeparator());
    SetDialogItemText(dialog, itemId, text);
}

// Line breaks become blanks, the text is split at the list separator, and the items refill the
// filter. If that fails, the items are checked again one by one, only to find the one to report.
// The filter may have changed even when this returns false, so callers that must keep the old
// content pass a scratch filter.
bool ParseLeverageTemplatesText(HWND edit, const char* fieldName, CVantrel_LeverageFilter& filter, std::string* error) {
    std::string text = GetWindowString(edit);
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    TrimString(text, true, true);

    std::vector<std::string> items;
    // An empty text counts as a successful split into no items, which clears the filter.
    const bool split = text.empty() || SplitStringToList(&items, text.c_str(), 0, ListSeparator(), true);
    if (split && ParseLeverageFilter(filter, items, DecimalSeparator())) return true;

    // Every refusal names the field, also a text of separators only, which has no item to point at.
    char message[kLeverageFieldErrorSize];
    snprintf(message, sizeof message, LoadResString(IDS_FIELD_INCORRECT).c_str(), fieldName ? fieldName : "");
    std::string composed = message;
    SetFocus(edit);
    for (const std::string& item : items) {
        char detail[kLeverageFieldErrorSize] = {};
        // Items with a wildcard go through the mask check, the others through the host's number
        // check; each supplies its own detail for the second line of the message.
        if (HasWildcard(item.c_str())) {
            if (CheckLeverageMask(item, detail, sizeof detail, nullptr)) continue;
            composed = std::string(message) + "\n" + detail;
            SelectInEdit(edit, item);
            break;
        }
        HOST_NUMBER_CHECK check = {};
        if (CallHost<host_entry::CheckNumberText>(item.c_str(), kModuleDefaultPrecision, 10, 1, 1, &check)) continue;
        // The host filled this buffer, so its end is set here before it is read as a string.
        check.error[sizeof check.error - 1] = '\0';
        composed = std::string(message) + "\n" + check.error;
        // The search ends at the first bad number that can be selected; if it is not found in the
        // edit, a later bad item replaces the message.
        if (SelectInEdit(edit, item)) break;
    }
    if (error) *error = composed.substr(0, kLeverageFieldErrorSize - 1);
    return false;
}

void AttachLeverageTemplatesProp(HWND dialog, int labelId, int editId, const CVantrel_LeverageFilter& source) {
    // An earlier copy is freed first; otherwise a second attach would overwrite the property and
    // leak it.
    DetachLeverageTemplatesProp(dialog, labelId, editId);
    HWND edit = DialogItem(dialog, editId);
    if (!edit) return;
    auto* filter = new CVantrel_LeverageFilter(source);
    SetPropA(edit, kLeverageTemplatesProp, filter);
    SetWindowTextA(edit, FieldText(*filter, kLeverageFieldMaxItems).c_str());
}

void DetachLeverageTemplatesProp(HWND dialog, int, int editId) {
    HWND edit = DialogItem(dialog, editId);
    if (!edit) return;
    // The property is removed before the copy is freed, so no later lookup finds a dead pointer. A
    // second call gets null, and deleting null does nothing.
    delete static_cast<CVantrel_LeverageFilter*>(RemovePropA(edit, kLeverageTemplatesProp));
}

// The returned pointer belongs to the field and is valid until the next attach or detach. A parse
// error is not reported here, so run ValidateLeverageTemplatesField first.
CVantrel_LeverageFilter* GetLeverageTemplatesField(HWND dialog, int labelId, int editId) {
    CVantrel_LeverageFilter* filter = StoredFilter(dialog, editId);
    // A read-only field shows a cut summary; parsing it would drop the items beyond the tenth.
    if (filter && !IsItemReadOnly(dialog, editId)) {
        std::string error;
        ParseLeverageTemplatesText(DialogItem(dialog, editId), GetDlgItemString(dialog, labelId).c_str(), *filter, &error);
    }
    return filter;
}

bool ValidateLeverageTemplatesField(HWND dialog, int labelId, int editId) {
    // Nothing was typed into a read-only field, so there is nothing to check.
    if (IsItemReadOnly(dialog, editId)) return true;
    CVantrel_LeverageFilter parsed;
    std::string error;
    if (ParseLeverageTemplatesText(DialogItem(dialog, editId), GetDlgItemString(dialog, labelId).c_str(), parsed, &error))
        return true;
    ShowFieldError(dialog, editId, error);
    return false;
}

void EnableLeverageTemplatesField(HWND dialog, int, int editId, int buttonId, bool enable) {
    if (!enable) {
        EnableDlgItem(dialog, editId, false);
        EnableDlgItem(dialog, buttonId, false);
        return;
    }
    EnableDlgItem(dialog, editId, true);
    EnableDlgItem(dialog, buttonId, true);
    const CVantrel_LeverageFilter* filter = StoredFilter(dialog, editId);
    // Masks that share their patterns still show one text each: a summary cut at ten texts must not be
    // taken for editable text.
    const bool editable = filter && filter->GetShownItemCount() <= static_cast<size_t>(kLeverageFieldMaxItems);
    // Ten shown items leave the field editable, eleven make it read-only; so does a field without
    // a filter.
    SendDialogItemMessage(dialog, editId, EM_SETREADONLY, editable ? FALSE : TRUE, 0);
}

bool EditLeverageTemplatesField(HWND dialog, int labelId, int editId) {
    CVantrel_LeverageFilter* stored = StoredFilter(dialog, editId);
    if (!stored) return false;
    // The list editor works on a copy, so Cancel leaves the stored filter as it was.
    CVantrel_LeverageFilter edited;
    if (IsItemReadOnly(dialog, editId)) {
        // The summary is incomplete, so the full stored filter is taken; an editable field is
        // parsed instead, to carry over what the user just typed.
        edited = *stored;
    } else {
        std::string error;
        if (!ParseLeverageTemplatesText(DialogItem(dialog, editId), GetDlgItemString(dialog, labelId).c_str(), edited,
                                        &error)) {
            ShowFieldError(dialog, editId, error);
            return false;
        }
    }
    if (!RunEditLeverageTemplatesListDlg(dialog, &edited)) return false;
    *stored = edited;
    // The item count may have crossed ten. The read-only state is not touched here;
    // EnableLeverageTemplatesField sets it from the new count.
    SetDialogItemText(dialog, editId, FieldText(*stored, kLeverageFieldMaxItems).c_str());
    return true;
}

CVantrel_EditLeverageTemplatesListDlg::CVantrel_EditLeverageTemplatesListDlg(CVantrel_LeverageFilter* filter)
    : CBaseDlg("", IDD_EDIT_LEVERAGE_TEMPLATES), m_filter(filter) {}

CVantrel_EditLeverageTemplatesListDlg::~CVantrel_EditLeverageTemplatesListDlg() {
    if (m_hDlg && IsWindow(m_hDlg)) DetachLeverageTemplatesProp(m_hDlg, IDC_ROLLOVER_TEMPLATES_LABEL, IDC_ROLLOVER_TEMPLATES);
}

int CVantrel_EditLeverageTemplatesListDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    FormatSeparatorLabel(m_hDlg, IDC_ROLLOVER_TEMPLATES_LABEL);
    // Zero raises the limit to the control's maximum, so that long lists can be typed.
    SendItemMessage(IDC_ROLLOVER_TEMPLATES, EM_SETLIMITTEXT, 0, 0);
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_EditLeverageTemplatesListDlg::LoadControls() {
    // All items are shown, because saving rebuilds the filter from this text alone.
    SetItemText(IDC_ROLLOVER_TEMPLATES, FieldText(*m_filter, -1).c_str());
}

// Both ways parse into a scratch filter, so a failed check leaves the caller's filter alone; only
// showErrors brings up the message box.
bool CVantrel_EditLeverageTemplatesListDlg::Validate(bool showErrors) {
    if (showErrors) return ValidateLeverageTemplatesField(m_hDlg, IDC_ROLLOVER_TEMPLATES_LABEL, IDC_ROLLOVER_TEMPLATES);
    CVantrel_LeverageFilter parsed;
    std::string error;
    return ParseLeverageTemplatesText(GetItem(IDC_ROLLOVER_TEMPLATES), "", parsed, &error);
}

void CVantrel_EditLeverageTemplatesListDlg::SaveControls() {
    // The result is ignored: the text is expected to have passed Validate.
    std::string error;
    ParseLeverageTemplatesText(GetItem(IDC_ROLLOVER_TEMPLATES), GetItemText(IDC_ROLLOVER_TEMPLATES_LABEL).c_str(),
                               *m_filter, &error);
}

bool RunEditLeverageTemplatesListDlg(HWND owner, CVantrel_LeverageFilter* filter) {
    if (!filter) return false;
    CVantrel_EditLeverageTemplatesListDlg dialog(filter);
    return dialog.DoModal(owner) == IDOK;
}
