// Small dialogs that add or edit one per-client entry of a settings page: the client alone, its share
// of assets for internal closing, or its own REPO rates and terms for a rollover. An existing entry
// keeps its client; a new one may not take a client the page lists already. Each edits the caller's
// entry in place, only on OK.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "framework/ui/base_dlg.h"
#include "records/settings_records.h"

// The code "<Default>" stands for.
extern const char kDefaultClientCode[];  // "DEFAULT_CLIENT"

// True when the code may be added.
using NewClientTest = bool (*)(const char* clientCode, const void* testData);

// REPO terms 1 to 90 days, after an empty entry (not set) when asked.
void FillRepoDaysCombo(HWND combo, bool withBlank);
// The selected entry's data; kNotSetInt without a selection.
int GetComboSelectedInt(HWND combo);

class CVantrel_EditClientCodeDlg : public CBaseDlg {
public:
    CVantrel_EditClientCodeDlg(std::string* clientCode, bool offerDefault, NewClientTest test, const void* testData,
                               int templateId);

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    // The client, the dialog's first field, is checked before the numbers below it.
    int OnOK() override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

protected:
    bool IsNewEntry() const { return m_clientCode->empty(); }

private:
    std::string* m_clientCode;
    bool m_offerDefault;
    NewClientTest m_test;
    const void* m_testData;
};

// One client's share of its assets, a fraction (0.25 for 25 %).
struct CLIENT_ASSET_SHARE {
    std::string clientCode;
    double share = 0;
};

class CVantrel_ClientAssetPercentDlg : public CVantrel_EditClientCodeDlg {
public:
    CVantrel_ClientAssetPercentDlg(CLIENT_ASSET_SHARE* entry, NewClientTest test, const void* testData);

    void LoadControls() override;
    void SaveControls() override;

private:
    CLIENT_ASSET_SHARE* m_entry;
};

// Rollover kinds: 0 position, 1 and 2 the two phases of the margin position rollover, 3 FX.
class CVantrel_ClientMoveParamsDlg : public CVantrel_EditClientCodeDlg {
public:
    CVantrel_ClientMoveParamsDlg(CLIENT_REPO_PARAMS* record, NewClientTest test, const void* testData, int rolloverKind);

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

protected:
    // The FX rollover's rates in 2 decimals, the others' in 4.
    int FieldDecimals(int id) const override { return RateDecimals(); }

private:
    int RateDecimals() const { return RolloverKindFacts(m_rolloverKind).rateDecimals; }
    bool HasTerm(int comboId) const;

    CLIENT_REPO_PARAMS* m_record;
    int m_rolloverKind;
};

// The new-client tests of the pages: true when the page's working map has no entry for the code.
bool InternalClosingPage_IsNewClient(const char* clientCode, const void* shares);        // map<string, double>
bool ClassesInstrumentsPage_IsNewClient(const char* clientCode, const void* entries);   // map<string, string>
bool ClientMoveParamsDlg_IsNewClient(const char* clientCode, const void* records);      // map<string, CLIENT_REPO_PARAMS>

// True on OK; the chosen code ("DEFAULT_CLIENT" for "<Default>") is then in `clientCode`.
bool RunEnterClientDlg(std::string* clientCode, const std::map<std::string, std::string>* entries, HWND parent);
bool RunClientAssetPercentDlg(CLIENT_ASSET_SHARE* entry, const std::map<std::string, double>* shares, HWND parent);
bool RunClientMoveParamsDlg(HWND parent, CLIENT_REPO_PARAMS* record,
                            const std::map<std::string, CLIENT_REPO_PARAMS>* records, int rolloverKind);
