// The editor of one currency record of the settings pages: the currency code and its instruments,
// either a list of codes for closing on the FX market (kind 2) or the four rollover instruments
// (kind 6), which are looked up in the host's classes.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include "framework/ui/base_dlg.h"
#include "records/currency_record.h"

// True when the code may be added as a new record.
using NewCurrencyCodeCheck = bool (*)(const char* code, void* data);

// The check the settings pages pass, with their CURRENCY_RECORD_SET as the data. False for a null code
// or set; false for a rouble code ("RUR", "RUB", "SUR") when any of the three is in the set; else true
// when no record has the code (letter case ignored).
bool IsNewCurrencyCode(const char* code, void* records);

// Reads the edit's codes (at most 12 characters each, carriage returns and line feeds as blanks) into
// the list. An empty text fails; on a code that is too long the first one is selected in the edit.
bool ParseCodeListEdit(HWND edit, char separator, std::list<std::string>* codes);

class CVantrel_EditCurrPairDlg : public CBaseDlg {
public:
    // The record is edited in place on OK. The class codes are copied; an empty small-lot class means
    // small-lot mode is off.
    CVantrel_EditCurrPairDlg(CURRENCY_RECORD* record, bool additionalAllowed, const char* mainClassCode,
                             const char* smallLotClassCode, NewCurrencyCodeCheck check, void* checkData);

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

private:
    bool IsClosingKind() const;
    char ListSeparator() const;
    bool Refuse(bool showErrors, int editId, int labelId) const;
    // The warning about a code missing from its class; false when the user cancels.
    bool ConfirmMissing(int editId, const std::string& classCode) const;
    bool ValidateRollover(bool showErrors);

    CURRENCY_RECORD* m_record;
    bool m_additionalAllowed;
    std::string m_mainClass;
    std::string m_smallLotClass;
    NewCurrencyCodeCheck m_check;
    void* m_checkData;
};

bool RunEditCurrPairDlg(HWND owner, CURRENCY_RECORD* record, bool additionalAllowed, const char* mainClassCode,
                        const char* smallLotClassCode, NewCurrencyCodeCheck check, void* checkData);
