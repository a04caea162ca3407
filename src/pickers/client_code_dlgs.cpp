/*
 * Runs the modal dialogs that enter a client with its settings: the code alone, a share of assets,
 * or rollover rates and terms. The Run functions hand the caller's record and map of existing
 * entries to a dialog, whose client list leaves out the codes its test function finds in that map.
 * The base dialog handles the client; the two derived ones load and save their own fields around
 * it. The client box is enabled for a new entry and disabled for an existing one, and checking and
 * saving go by that state. Results are written into the caller's record, which has to outlive the
 * dialog.
 */
#include "pickers/client_code_dlgs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/virtual_list.h"
#include "platform/vazozu.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "settings/file_only_values.h"

const char kDefaultClientCode[] = "DEFAULT_CLIENT";

namespace {

constexpr int kClientCodesTable = 5;
// Shared by the typing limit, the buffer each code is read into (13 bytes with the terminator),
// the storage estimate and the cut in ClientCodeOfText, so these change together.
constexpr int kClientCodeDlgsMaxCodeLength = 12;
constexpr int kMaxRepoDays = 90;
constexpr int kClientCodeDlgsPercentDecimals = 2;
// The sides are keys into the record's slots map, which the caller fills, so both have to agree on
// these numbers.
constexpr int kLongSide = 0;
constexpr int kShortSide = 1;

void ClientCodeDlgsShowError(HWND dialog, const char* text) {
    HostMessageBox(dialog, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
}

std::string ClientCodeDlgsFieldIncorrectText(const std::string& label) {
    char text[513];
    // The loaded string serves as the format and takes the label as its argument; a longer result
    // is cut to 512 characters.
    snprintf(text, sizeof text, LoadResString(IDS_FIELD_INCORRECT).c_str(), label.c_str());
    return text;
}

// Compares with a tolerance, so a stored rate that differs from kNotSetValue by 1e-9 still counts
// as unset.
bool IsRateSet(double rate) { return std::fabs(rate - kNotSetValue) >= 1e-8; }

}  // namespace

void FillRepoDaysCombo(HWND combo, bool withBlank) {
    if (!combo) return;
    ComboResetContent(combo);
    // The blank row goes in first because LoadControls falls back on item 0, and it carries
    // kNotSetInt so that reading it back means no term.
    if (withBlank) ComboAddItem(combo, "", kNotSetInt);
    for (int days = 1; days <= kMaxRepoDays; ++days) ComboAddItem(combo, std::to_string(days).c_str(), days);
}

int GetComboSelectedInt(HWND combo) {
    LPARAM data = 0;
    // A missing selection gives the same value as the blank row, so callers cannot tell the two
    // apart; HasTerm treats both as no term.
    return ComboGetSelectedData(combo, &data) ? static_cast<int>(data) : kNotSetInt;
}

// ----- the client

CVantrel_EditClientCodeDlg::CVantrel_EditClientCodeDlg(std::string* clientCode, bool offerDefault, NewClientTest test,
                                                       const void* testData, int templateId)
    : CBaseDlg("", templateId), m_clientCode(clientCode), m_offerDefault(offerDefault), m_test(test), m_testData(testData) {
    UseNumberFields(NumberFieldsOf(templateId));
}

int CVantrel_EditClientCodeDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    HWND combo = GetItem(IDC_CLIENT_CODE);
    // The virtual list has to be attached before the filling below, which asks GetVirtualList
    // whether to add straight into it or by messages.
    if (CVantrel_FileOnlyValues::GetVirtualCombo()) {
        AttachVirtualCombo(combo, ComboCompareItemText);
        if (CSettings::GetUseContextSearch()) ycontrols::InitContextSearchComboBox(combo);
    }
    SendMessageA(combo, CB_LIMITTEXT, kClientCodeDlgsMaxCodeLength, 0);
    if (IsNewEntry()) {
        // Redrawing is off while the items arrive. Switching it on again does not repaint what was
        // missed, hence the InvalidateRect after the filling.
        SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
        const int rows = CFrontClient::GetTableRowCount(kClientCodesTable);
        // The host may list a hundred thousand clients: room for all of them at once (and the default
        // item, which would otherwise make the vector grow to twice its size), and into a virtual combo
        // box straight into its vector, without a message per item.
        if (rows > 0) {
            // The byte count is an estimate at 13 bytes an item: 1000 rows and the default item
            // reserve 1001 items and 13013 bytes. Shown names may be longer, and the list box then
            // allocates more as it fills.
            const int room = rows + (m_offerDefault ? 1 : 0);
            SendMessageA(combo, CB_INITSTORAGE, static_cast<WPARAM>(room),
                         static_cast<LPARAM>(room) * (kClientCodeDlgsMaxCodeLength + 1));
        }
        VIRTUAL_LIST* list = GetVirtualList(combo);
        // The drop-down list is as wide as its longest text (the last of equally long ones), noted while
        // filling rather than read back item by item.
        std::string longest;
        for (int i = 0; i < rows; ++i) {
            char code[kClientCodeDlgsMaxCodeLength + 1] = {};
            if (!CFrontClient::GetClientCode(i, code, sizeof code) || !code[0]) continue;
            // The test gets the code, not the name shown, since the existing entries are compared
            // by code.
            if (m_test && !m_test(code, m_testData)) continue;
            const char* shown = CFrontClient::ClientCodeToFio(code);
            // A client without a name is listed by its code, so the text of an item may be either;
            // ClientCodeOfText turns it back into a code.
            const char* text = shown && shown[0] ? shown : code;
            if (strlen(text) >= longest.size()) longest = text;
            if (list) {
                VirtualListAddItem(list, text, 0);
            } else {
                ::ComboAddItem(combo, text, 0);
            }
        }
        // Inserted at the top after the loop, so that LoadControls, which selects item 0,
        // preselects it. It is left out when the test finds an entry for the default code already.
        if (m_offerDefault && (!m_test || m_test(kDefaultClientCode, m_testData))) {
            const std::string defaultItem = LoadResString(IDS_DEFAULT_CLIENT_ITEM);
            ::ComboInsertItem(combo, 0, defaultItem.c_str(), 0);
            // First in the list: a code as long wins.
            if (defaultItem.size() > longest.size()) longest = defaultItem;
        }
        if (!longest.empty()) {
            FitComboDropWidth(combo, longest.c_str());
        } else {
            // Reached when no item was added, so there is no longest text to measure.
            ComboFitDropWidth(IDC_CLIENT_CODE);
        }
        SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(combo, nullptr, TRUE);
    } else {
        // An existing entry gets its own client as the single item, without asking the test, which
        // would find the entry itself.
        const char* shown = CFrontClient::ClientCodeToFio(m_clientCode->c_str());
        ::ComboAddItem(combo, shown && shown[0] ? shown : m_clientCode->c_str(), 0);
    }
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_EditClientCodeDlg::LoadControls() {
    // Item 0 is the preselected client for a new entry and the entry's own client otherwise, so
    // the list has to be filled before this runs.
    SendItemMessage(IDC_CLIENT_CODE, CB_SETCURSEL, 0, 0);
    // The enabled state is also what Validate and SaveControls read to tell a new entry from an
    // existing one; disabling the box for another reason would skip the checks and the saving of
    // the code.
    EnableItem(IDC_CLIENT_CODE, IsNewEntry());
}

// The client code a typed or chosen text stands for; empty when the host knows none.
static std::string ClientCodeOfText(const std::string& text, bool offerDefault) {
    // Compared before the host is asked, and returned before the cut below: DEFAULT_CLIENT has 14
    // characters and would lose its last two at the limit of 12.
    if (offerDefault && text == LoadResString(IDS_DEFAULT_CLIENT_ITEM)) return kDefaultClientCode;
    const char* code = CFrontClient::FioToClientCode(text.c_str());
    return code ? std::string(code).substr(0, kClientCodeDlgsMaxCodeLength) : std::string();
}

int CVantrel_EditClientCodeDlg::OnOK() {
    // The qualified call runs just the client checks of this class, even for a derived dialog with
    // a Validate of its own.
    if (!CheckEditTexts(m_hDlg, true) || !CVantrel_EditClientCodeDlg::Validate(true)) return 0;
    return CBaseDlg::OnOK();
}

// Checks from the cheapest to the most specific and stops at the first failure: text present,
// client known, code usable as a settings key, no entry yet. With showErrors false it answers
// without a message or a change of focus.
bool CVantrel_EditClientCodeDlg::Validate(bool showErrors) {
    if (!CheckRequiredItem(IDC_CLIENT_CODE, showErrors, IDC_CLIENT_LABEL)) return false;
    // An existing entry passes here, because its own code is among the entries and the test below
    // would refuse it.
    if (!IsWindowEnabled(GetItem(IDC_CLIENT_CODE))) return true;
    const std::string text = GetItemText(IDC_CLIENT_CODE);
    const std::string code = ClientCodeOfText(text, m_offerDefault);
    // A text the host turns into no client would be saved as an entry without one.
    if (code.empty()) {
        if (showErrors) {
            ClientCodeDlgsShowError(m_hDlg, ClientCodeDlgsFieldIncorrectText(GetItemText(IDC_CLIENT_LABEL)).c_str());
            SetFocus(GetItem(IDC_CLIENT_CODE));
        }
        return false;
    }
    // The client's own settings are kept under a key that is its code.
    if (!IsSettingsKeyCode(code)) {
        if (showErrors) {
            const std::string message = ClientCodeDlgsFieldIncorrectText(GetItemText(IDC_CLIENT_LABEL)) + " " +
                                        FormatResText(IDS_CODE_NOT_A_SETTINGS_KEY, code.c_str());
            ClientCodeDlgsShowError(m_hDlg, message.substr(0, 512).c_str());
            SetFocus(GetItem(IDC_CLIENT_CODE));
        }
        return false;
    }
    // The list already leaves such clients out, but a code or name can also be typed. Without a
    // test function, any code that got this far is accepted.
    if (!m_test || m_test(code.c_str(), m_testData)) return true;
    if (showErrors) {
        char exists[513];
        snprintf(exists, sizeof exists, LoadResString(IDS_CODE_SETTINGS_EXIST).c_str(), text.c_str());
        // Both parts may be long, so the joined text is cut again: 40 characters, a space and 500
        // more make 541, of which 512 are shown.
        const std::string message = ClientCodeDlgsFieldIncorrectText(GetItemText(IDC_CLIENT_LABEL)) + " " + exists;
        ClientCodeDlgsShowError(m_hDlg, message.substr(0, 512).c_str());
        SetFocus(GetItem(IDC_CLIENT_CODE));
    }
    return false;
}

void CVantrel_EditClientCodeDlg::SaveControls() {
    // The code below is worked out from the text anew, and an unknown client would give an empty
    // one, so Validate has to have passed first.
    if (!IsWindowEnabled(GetItem(IDC_CLIENT_CODE))) return;  // an existing entry keeps its client
    *m_clientCode = ClientCodeOfText(GetItemText(IDC_CLIENT_CODE), m_offerDefault);
}

// ----- the share of assets

CVantrel_ClientAssetPercentDlg::CVantrel_ClientAssetPercentDlg(CLIENT_ASSET_SHARE* entry, NewClientTest test,
                                                               const void* testData)
    : CVantrel_EditClientCodeDlg(&entry->clientCode, false, test, testData, IDD_CLIENT_ASSET_PERCENT), m_entry(entry) {}

void CVantrel_ClientAssetPercentDlg::LoadControls() {
    // The share is held as a fraction and shown in percent: 0.25 appears as 25.
    SetItemNumber(IDC_ASSET_PERCENT, m_entry->share * 100, kClientCodeDlgsPercentDecimals, false);
    CVantrel_EditClientCodeDlg::LoadControls();
}

// The share above 0 up to 100 % is its field's rule, read at OK (AcceptsOK).
void CVantrel_ClientAssetPercentDlg::SaveControls() {
    m_entry->share = NumberValue(IDC_ASSET_PERCENT, m_entry->share);
    CVantrel_EditClientCodeDlg::SaveControls();
}

// ----- the rollover rates and terms

CVantrel_ClientMoveParamsDlg::CVantrel_ClientMoveParamsDlg(CLIENT_REPO_PARAMS* record, NewClientTest test,
                                                           const void* testData, int rolloverKind)
    : CVantrel_EditClientCodeDlg(&record->clientCode, false, test, testData,
                                 RolloverKindFacts(rolloverKind).clientTerms ? IDD_CLIENT_MOVE_PARAMS
                                                                             : IDD_CLIENT_MOVE_PARAMS_SHORT),
      m_record(record),
      m_rolloverKind(rolloverKind) {}

int CVantrel_ClientMoveParamsDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    // The label texts are read back from the controls for error messages, as in Validate, so they
    // have to be set before any check.
    SetItemText(IDC_RATE_LONG_LABEL, LoadResString(IDS_RATE_LONG).c_str());
    SetItemText(IDC_TERM_LONG_LABEL, LoadResString(IDS_TERM_LONG).c_str());
    SetItemText(IDC_RATE_SHORT_LABEL, LoadResString(IDS_RATE_SHORT).c_str());
    SetItemText(IDC_TERM_SHORT_LABEL, LoadResString(IDS_TERM_SHORT).c_str());
    // The caller decides whether the long side can be given by putting a long-side entry in the record.
    EnableItem(IDC_RATE_LONG, m_record->slots.count(kLongSide) != 0);
    // Filled before the base class goes on, since LoadControls looks the stored terms up in these
    // lists. Where the template has no such combo box, the null check in FillRepoDaysCombo turns
    // the call into nothing.
    FillRepoDaysCombo(GetItem(IDC_TERM_LONG), true);
    FillRepoDaysCombo(GetItem(IDC_TERM_SHORT), true);
    return CVantrel_EditClientCodeDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_ClientMoveParamsDlg::LoadControls() {
    const struct {
        int side, rateId, termId;
    } sides[] = {{kLongSide, IDC_RATE_LONG, IDC_TERM_LONG}, {kShortSide, IDC_RATE_SHORT, IDC_TERM_SHORT}};
    for (const auto& s : sides) {
        const auto it = m_record->slots.find(s.side);
        const ROLLOVER_PARAM_VALUE* value = it != m_record->slots.end() ? &it->second : nullptr;
        // An unset rate leaves its field untouched instead of showing the marker value; a set one
        // is shown in percent, 0.125 as 12.5.
        if (value && IsRateSet(value->repoRate)) SetItemNumber(s.rateId, value->repoRate * 100, RateDecimals(), false);
        HWND terms = GetItem(s.termId);
        if (!terms) continue;
        // A side without a slot looks for kNotSetInt, the data of the blank row; a stored term of
        // 120, beyond the 90 listed days, gets an item of its own.
        const int term = value ? value->repoTerm : kNotSetInt;
        int index = ComboFindData(s.termId, 0, term);
        // A term outside the list is shown as an entry of its own, so that OK keeps it.
        if (index < 0 && term != kNotSetInt) index = ComboAddItem(s.termId, std::to_string(term).c_str(), term);
        SendMessageA(terms, CB_SETCURSEL, index < 0 ? 0 : index, 0);
    }
    CVantrel_EditClientCodeDlg::LoadControls();
}

bool CVantrel_ClientMoveParamsDlg::HasTerm(int comboId) const {
    HWND combo = GetItem(comboId);
    // A combo box missing from the template counts as no term, so Validate and SaveControls need
    // no check of their own.
    return combo && GetComboSelectedInt(combo) != kNotSetInt;
}

bool CVantrel_ClientMoveParamsDlg::Validate(bool showErrors) {
    if (!CVantrel_EditClientCodeDlg::Validate(showErrors)) return false;
    // Where rates are required, the short one is needed in every case, the long one just when the
    // record has a long slot, the same condition that enables its field.
    if (RolloverKindFacts(m_rolloverKind).clientRatesRequired) {
        if (!CheckRequiredItem(IDC_RATE_SHORT, showErrors, IDC_RATE_SHORT_LABEL)) return false;
        return m_record->slots.count(kLongSide) == 0 || CheckRequiredItem(IDC_RATE_LONG, showErrors, IDC_RATE_LONG_LABEL);
    }
    // Otherwise one filled field out of the four is enough: a short term of 7 days with both rates
    // blank passes. Rates are judged by having text, so a typed 0 counts as given.
    if (GetItemTextLength(IDC_RATE_LONG) > 0 || HasTerm(IDC_TERM_LONG) || GetItemTextLength(IDC_RATE_SHORT) > 0 ||
        HasTerm(IDC_TERM_SHORT))
        return true;
    if (showErrors) {
        char text[513];
        snprintf(text, sizeof text, LoadResString(IDS_FIELD_NOT_DEFINED).c_str(), GetItemText(IDC_RATE_SHORT_LABEL).c_str());
        ClientCodeDlgsShowError(m_hDlg, text);
        // The message names the short rate and the focus goes there, because the long rate field
        // may be disabled and could not take it.
        SetFocus(GetItem(IDC_RATE_SHORT));
    }
    return false;
}

void CVantrel_ClientMoveParamsDlg::SaveControls() {
    // Validate reads the long slot from this map, so the clearing has to come after it. The slots
    // are then rebuilt through operator[], which creates a side on first use: with both long
    // fields blank and a short rate given, just the short slot exists.
    m_record->slots.clear();
    const struct {
        int side, rateId, termId;
    } sides[] = {{kLongSide, IDC_RATE_LONG, IDC_TERM_LONG}, {kShortSide, IDC_RATE_SHORT, IDC_TERM_SHORT}};
    for (const auto& s : sides) {
        const double rate = NumberValue(s.rateId, kNotSetValue);
        // An exact comparison, since it looks for the very marker passed in on the line before.
        if (rate != kNotSetValue) m_record->slots[s.side].repoRate = rate;
        if (HasTerm(s.termId)) m_record->slots[s.side].repoTerm = GetComboSelectedInt(GetItem(s.termId));
    }
    CVantrel_EditClientCodeDlg::SaveControls();
}

// ----- tests and runners

bool InternalClosingPage_IsNewClient(const char* clientCode, const void* shares) {
    // The cast is unchecked: the pointer has to be to exactly this map type, so the test function
    // and the map are to be changed together. A null map means there are no entries and any code
    // is new.
    const auto* map = static_cast<const std::map<std::string, double>*>(shares);
    return clientCode && (!map || map->count(clientCode) == 0);
}

bool ClassesInstrumentsPage_IsNewClient(const char* clientCode, const void* entries) {
    const auto* map = static_cast<const std::map<std::string, std::string>*>(entries);
    return clientCode && (!map || map->count(clientCode) == 0);
}

bool ClientMoveParamsDlg_IsNewClient(const char* clientCode, const void* records) {
    if (!clientCode) return false;
    const auto* map = static_cast<const std::map<std::string, CLIENT_REPO_PARAMS>*>(records);
    if (!map) return true;
    // Compares the code inside each record, not the map's key, so the keys need not be client
    // codes.
    for (const auto& entry : *map) {
        if (entry.second.clientCode == clientCode) return false;
    }
    return true;
}

bool RunEnterClientDlg(std::string* clientCode, const std::map<std::string, std::string>* entries, HWND parent) {
    if (!clientCode) return false;
    // The one runner that offers the default client; the other two dialogs pass false for it. The
    // map type has to match the cast in the test function given beside it.
    CVantrel_EditClientCodeDlg dialog(clientCode, true, ClassesInstrumentsPage_IsNewClient, entries, IDD_ENTER_CLIENT);
    return dialog.DoModal(parent) == IDOK;
}

bool RunClientAssetPercentDlg(CLIENT_ASSET_SHARE* entry, const std::map<std::string, double>* shares, HWND parent) {
    if (!entry) return false;
    CVantrel_ClientAssetPercentDlg dialog(entry, InternalClosingPage_IsNewClient, shares);
    // Anything but OK returns false, which tells the caller not to take the entry over.
    return dialog.DoModal(parent) == IDOK;
}

bool RunClientMoveParamsDlg(HWND parent, CLIENT_REPO_PARAMS* record,
                            const std::map<std::string, CLIENT_REPO_PARAMS>* records, int rolloverKind) {
    if (!record) return false;
    // The rollover kind picks the template in the constructor and later decides in Validate
    // whether rates are required.
    CVantrel_ClientMoveParamsDlg dialog(record, ClientMoveParamsDlg_IsNewClient, records, rolloverKind);
    return dialog.DoModal(parent) == IDOK;
}
