/*
 * Edits one currency record in a dialog whose shape depends on the record's kind: a separated list
 * of instrument codes for closing, or four fixed fields for a rollover. LoadControls spreads the
 * record over the controls, Validate checks them without touching the record, and SaveControls
 * writes them back. For a rollover the entered codes are also resolved against the host's classes:
 * two equal instruments are refused, while an instrument the class lacks is only asked about. The
 * code of an existing record cannot be changed.
 */
#include "pickers/curr_pair_dlg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "resources/resource.h"
#include "model/fx_instruments.h"

namespace {

// The kind that has a list of codes; a record of any other kind gets the rollover fields.
constexpr int kClosingKind = 2;
constexpr int kCurrPairDlgCurrencyCodeLength = 4;
constexpr int kInstrumentCodeLength = 12;
constexpr size_t kCurrPairDlgMessageLength = 256;
// The order matters: LoadControls finds a field at step * 2 + small, and SetCodes receives the
// four texts in this same sequence.
constexpr int kRolloverEdits[] = {IDC_CURR_MAIN, IDC_CURR_MAIN_SMALL, IDC_CURR_ADDITIONAL, IDC_CURR_ADDITIONAL_SMALL};

// From 0 to -1 selects the whole text, so that typing replaces it.
void SelectAll(HWND edit) {
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

}  // namespace

// False also without a code or a record set, so nothing can be added then.
bool IsNewCurrencyCode(const char* code, void* records) {
    const auto* set = static_cast<const CURRENCY_RECORD_SET*>(records);
    if (!code || !set) return false;
    // The rouble codes stand for one currency: when "RUR" is in the set, "RUB" is not new.
    if (IsRoubleCode(code)) {
        for (const char* rouble : {"RUR", "RUB", "SUR"}) {
            if (set->count(CURRENCY_RECORD(0, rouble))) return false;
        }
        return true;
    }
    return set->count(CURRENCY_RECORD(0, code)) == 0;
}

// Unlike ParseAccountListEdit, this clears the output at once and treats an empty text as a
// failure, so after a false return `codes` is empty.
bool ParseCodeListEdit(HWND edit, char separator, std::list<std::string>* codes) {
    std::string text = GetWindowString(edit);
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (codes) codes->clear();
    if (text.empty()) return false;
    std::vector<std::string> items;
    if (SplitStringToList(&items, text.c_str(), kInstrumentCodeLength, separator, true)) {
        if (codes) codes->assign(items.begin(), items.end());
        return true;
    }
    items.clear();
    // Splits again without a limit to find the code that is too long. For "USD;1234567890123" with
    // ';' it is found at 4, and characters 4 to 17 are selected. The list keeps the typed order,
    // so the first such code is the one marked.
    SplitStringToList(&items, text.c_str(), 0, separator, true);
    const std::string current = GetWindowString(edit);
    for (const std::string& item : items) {
        if (item.size() <= static_cast<size_t>(kInstrumentCodeLength)) continue;
        SetFocus(edit);
        const size_t at = current.find(item);
        if (at == std::string::npos) continue;
        SendMessageA(edit, EM_SETSEL, at, at + item.size());
        SendMessageA(edit, EM_SCROLLCARET, 0, 0);
        break;
    }
    return false;
}

// A null record gets the rollover template, and LoadControls, Validate and SaveControls all test
// for it. A null class code becomes an empty string; an empty small-lot class is what switches the
// small-lot fields off.
CVantrel_EditCurrPairDlg::CVantrel_EditCurrPairDlg(CURRENCY_RECORD* record, bool additionalAllowed,
                                                   const char* mainClassCode, const char* smallLotClassCode,
                                                   NewCurrencyCodeCheck check, void* checkData)
    : CBaseDlg("", record && record->kind == kClosingKind ? IDD_EDIT_CURR_PAIR : IDD_EDIT_CURR_ROLLOVER),
      m_record(record),
      m_additionalAllowed(additionalAllowed),
      m_mainClass(mainClassCode ? mainClassCode : ""),
      m_smallLotClass(smallLotClassCode ? smallLotClassCode : ""),
      m_check(check),
      m_checkData(checkData) {}

bool CVantrel_EditCurrPairDlg::IsClosingKind() const { return m_record && m_record->kind == kClosingKind; }

// A zero character from the settings means none is set. Label, loading and parsing must all take
// the separator from here, or the dialog could not read back its own text.
char CVantrel_EditCurrPairDlg::ListSeparator() const {
    const char separator = CSettings::GetListSeparator();
    return separator ? separator : ';';
}

int CVantrel_EditCurrPairDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    if (IsClosingKind()) {
        char label[kCurrPairDlgMessageLength + 1];
        // The label's own text is the format, with a place for the separator character, so this
        // may run only once per dialog.
        snprintf(label, sizeof label, GetItemText(IDC_CURR_INSTRUMENTS_LABEL).c_str(), ListSeparator());
        SetItemText(IDC_CURR_INSTRUMENTS_LABEL, label);
    }
    SendItemMessage(IDC_CURR_CODE, EM_LIMITTEXT, kCurrPairDlgCurrencyCodeLength, 0);
    // An existing record keeps its code.
    SendItemMessage(IDC_CURR_CODE, EM_SETREADONLY, m_record && m_record->code[0] ? TRUE : FALSE, 0);
    if (!IsClosingKind()) {
        for (int id : kRolloverEdits) SendItemMessage(id, EM_LIMITTEXT, kInstrumentCodeLength, 0);
        const bool smallLots = !m_smallLotClass.empty();
        EnableItem(IDC_CURR_MAIN_SMALL, smallLots);
        EnableItem(IDC_CURR_ADDITIONAL, m_additionalAllowed);
        // The small-lot additional field needs both conditions; a disabled field still keeps the
        // text LoadControls puts in it.
        EnableItem(IDC_CURR_ADDITIONAL_SMALL, smallLots && m_additionalAllowed);
    }
    if (!CBaseDlg::OnInitDialog(wParam, lParam)) return 0;
    // The focus was placed by LoadControls: the dialog must not move it to its first control.
    return 0;
}

void CVantrel_EditCurrPairDlg::LoadControls() {
    if (!m_record) return;
    SetItemText(IDC_CURR_CODE, m_record->code);
    int focus = IDC_CURR_INSTRUMENTS;
    if (IsClosingKind()) {
        // The blank after the separator is for reading only, as in "A; B".
        const std::string separator = std::string(1, ListSeparator()) + " ";
        SetItemText(IDC_CURR_INSTRUMENTS, JoinStringsAll(m_record->codes, separator.c_str(), true).c_str());
    } else {
        focus = IDC_CURR_MAIN;
        for (int step = 0; step < 2; ++step) {
            for (int small = 0; small < 2; ++small) {
                // Step 0 is the main instrument and step 1 the additional one: step 1 with small 1
                // gives index 3, the last field. A null code leaves the field empty.
                const char* code = m_record->GetStepInstrument(step, small != 0);
                SetItemText(kRolloverEdits[step * 2 + small], code ? code : "");
            }
        }
    }
    // Done after the texts are set, so that the selection covers them. A new record starts at its
    // code, an existing one at its first instrument field.
    SelectAll(GetItem(m_record->code[0] ? focus : IDC_CURR_CODE));
}

// The result is false in every case, so that callers can return it directly.
bool CVantrel_EditCurrPairDlg::Refuse(bool showErrors, int editId, int labelId) const {
    if (!showErrors) return false;
    char text[2 * kCurrPairDlgMessageLength];
    snprintf(text, sizeof text, LoadResString(IDS_FIELD_INCORRECT).c_str(),
             GetItemText(labelId).substr(0, kCurrPairDlgMessageLength).c_str());
    HostMessageBox(m_hDlg, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
    SelectAll(GetItem(editId));
    return false;
}

// A question, not a refusal: OK accepts the code as it is, Cancel returns to the field with its
// text selected.
bool CVantrel_EditCurrPairDlg::ConfirmMissing(int editId, const std::string& classCode) const {
    char text[2 * kCurrPairDlgMessageLength];
    snprintf(text, sizeof text, LoadResString(IDS_INSTRUMENT_NOT_IN_CLASS).c_str(), GetItemText(editId).c_str(),
             classCode.c_str());
    if (HostMessageBox(m_hDlg, text, LoadResString(IDS_ATTENTION).c_str(), MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
        return true;
    }
    SelectAll(GetItem(editId));
    return false;
}

bool CVantrel_EditCurrPairDlg::Validate(bool showErrors) {
    if (!m_record) return false;
    if (!CheckRequiredItem(IDC_CURR_CODE, showErrors, IDC_CURR_CODE_LABEL)) return false;
    // A read-only code belongs to an existing record, which the check for new codes would find in
    // the set and refuse.
    const bool codeEditable = (GetWindowLongPtrA(GetItem(IDC_CURR_CODE), GWL_STYLE) & ES_READONLY) == 0;
    if (codeEditable && m_check && !m_check(GetItemText(IDC_CURR_CODE).c_str(), m_checkData)) {
        return Refuse(showErrors, IDC_CURR_CODE, IDC_CURR_CODE_LABEL);
    }
    if (IsClosingKind()) {
        if (!CheckRequiredItem(IDC_CURR_INSTRUMENTS, showErrors, IDC_CURR_INSTRUMENTS_LABEL)) return false;
        std::list<std::string> codes;
        // Parsed into a local list just for the verdict; SaveControls parses again for the record.
        if (ParseCodeListEdit(GetItem(IDC_CURR_INSTRUMENTS), ListSeparator(), &codes)) return true;
        if (showErrors) {
            char text[2 * kCurrPairDlgMessageLength];
            snprintf(text, sizeof text, LoadResString(IDS_FIELD_INCORRECT).c_str(),
                     GetItemText(IDC_CURR_INSTRUMENTS_LABEL).substr(0, kCurrPairDlgMessageLength).c_str());
            // Refuse would select the whole field here; this way the selection ParseCodeListEdit
            // put on the code that is too long stays.
            HostMessageBox(m_hDlg, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
        }
        return false;
    }
    return ValidateRollover(showErrors);
}

bool CVantrel_EditCurrPairDlg::ValidateRollover(bool showErrors) {
    if (!CheckRequiredItem(IDC_CURR_MAIN, showErrors, IDC_CURR_MAIN_LABEL)) return false;
    const bool smallLots = !m_smallLotClass.empty();
    // A small-lot additional instrument calls for the full one too, even when additional
    // instruments are not allowed.
    const bool additionalRequired =
        m_additionalAllowed || (smallLots && GetItemTextLength(IDC_CURR_ADDITIONAL_SMALL) > 0);
    if (additionalRequired && !CheckRequiredItem(IDC_CURR_ADDITIONAL, showErrors, IDC_CURR_ADDITIONAL_LABEL)) {
        return false;
    }

    CLASS_INFO mainClass;
    if (!mainClass.LoadByCode(m_mainClass.c_str(), false)) {
        // Without the host's class the two instruments can only be told apart by their text.
        const std::string additional = GetItemText(IDC_CURR_ADDITIONAL);
        if (m_additionalAllowed && !additional.empty() && additional == GetItemText(IDC_CURR_MAIN)) {
            return Refuse(showErrors, IDC_CURR_ADDITIONAL, IDC_CURR_ADDITIONAL_LABEL);
        }
        // With no class to search, the questions about missing instruments below cannot be asked,
        // so the codes are accepted as typed.
        return true;
    }

    // A temporary record lets ResolveStepInstruments work on what was typed while the caller's
    // record stays unchanged, in case the dialog is cancelled.
    CURRENCY_RECORD entered(m_record->kind, GetItemText(IDC_CURR_CODE).c_str());
    std::list<std::string> codes;
    for (int id : kRolloverEdits) codes.push_back(GetItemText(id));
    entered.SetCodes(codes);
    const char* smallLotClass = smallLots ? m_smallLotClass.c_str() : nullptr;
    // An index stays at -1 when its instrument is not found.
    int main = -1, mainSmall = -1, additional = -1, additionalSmall = -1;
    ResolveStepInstruments(entered, m_mainClass.c_str(), smallLotClass, 0, &main, &mainSmall);
    ResolveStepInstruments(entered, m_mainClass.c_str(), smallLotClass, 1, &additional, &additionalSmall);
    // Indexes are compared, not texts, so two spellings of one instrument count as equal. Both
    // must be found, as two times -1 would look equal as well.
    if (m_additionalAllowed && main >= 0 && additional >= 0 && main == additional) {
        return Refuse(showErrors, IDC_CURR_ADDITIONAL, IDC_CURR_ADDITIONAL_LABEL);
    }
    // A silent check ends here: a missing instrument alone does not make the input invalid, and
    // the rest only asks the user.
    if (!showErrors) return true;

    const std::string classCode = RowText(mainClass.code);
    if (main < 0) {
        if (!ConfirmMissing(IDC_CURR_MAIN, classCode)) return false;
    } else if (m_additionalAllowed && additional < 0 && GetItemTextLength(IDC_CURR_ADDITIONAL) > 0) {
        if (!ConfirmMissing(IDC_CURR_ADDITIONAL, classCode)) return false;
    }
    CLASS_INFO smallClass;
    if (smallLots && smallClass.LoadByCode(m_smallLotClass.c_str(), false)) {
        const std::string smallCode = RowText(smallClass.code);
        // The small-lot codes are optional: an empty field raises no question.
        if (mainSmall < 0 && GetItemTextLength(IDC_CURR_MAIN_SMALL) > 0 && !ConfirmMissing(IDC_CURR_MAIN_SMALL, smallCode)) {
            return false;
        }
        if (m_additionalAllowed && additionalSmall < 0 && GetItemTextLength(IDC_CURR_ADDITIONAL_SMALL) > 0 &&
            !ConfirmMissing(IDC_CURR_ADDITIONAL_SMALL, smallCode)) {
            return false;
        }
    }
    return true;
}

void CVantrel_EditCurrPairDlg::SaveControls() {
    if (!m_record) return;
    // Only a new record takes the code, cut to the 4 characters the field allows.
    if (!m_record->code[0]) m_record->SetCode(GetItemText(IDC_CURR_CODE).substr(0, kCurrPairDlgCurrencyCodeLength).c_str());
    std::list<std::string> codes;
    if (IsClosingKind()) {
        ParseCodeListEdit(GetItem(IDC_CURR_INSTRUMENTS), ListSeparator(), &codes);
    } else {
        // Disabled fields are read too, so codes the user could not edit are kept, and the list
        // has four entries in the order SetCodes expects.
        for (int id : kRolloverEdits) codes.push_back(GetItemText(id));
    }
    m_record->SetCodes(codes);
}

bool RunEditCurrPairDlg(HWND owner, CURRENCY_RECORD* record, bool additionalAllowed, const char* mainClassCode,
                        const char* smallLotClassCode, NewCurrencyCodeCheck check, void* checkData) {
    if (!record) return false;
    CVantrel_EditCurrPairDlg dialog(record, additionalAllowed, mainClassCode, smallLotClassCode, check, checkData);
    return dialog.DoModal(owner) == IDOK;
}
