/*
 * Edits the FX rollover's rates and the clients' own rates, with the long side switched in and out
 * by the two-step box. The clients' records live in a working copy, PAGE_PARAMS, and the list rows
 * hold the addresses of those records; Load fills it, the list buttons and SwitchTwoStep change
 * it, and Save hands it to the settings. Its enabled flag decides whether Enable opens the
 * controls and whether Validate checks anything. In records and settings alike, side 0 is long and
 * side 1 is short.
 */
#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/fx_rollover_pages.h"
#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/host_list.h"
#include "framework/host/text_utils.h"
#include "resources/resource.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kFxRolloverParamsKind = kRolloverFx;
constexpr int kPartnerLength = 12;
constexpr int kCurrencyLength = 4;

// Reads the box, not the stored setting, so greying, checks and new records follow a switch that
// is not saved yet.
bool TwoStep(HWND page) { return DialogItemChecked(page, IDC_FRP_TWO_STEP); }

// Given to the shared message handler with each message. It ties the page to the event that the FX
// rollover switch fires, and both callbacks are built on this page's Enable.
const ROLLOVER_PARAMS_PAGE_KIND kFxRolloverParamsPageKind = {kFxRolloverParamsKind, kEventFxRolloverChanged,
                                          FollowPageSwitch<FxRolloverParamsPage_Enable>, FxRolloverParamsPage_Enable};

// A new client's record has the short side, and the long side only in the two-step schema.
void NewRecord(HWND page, CLIENT_REPO_PARAMS& record) {
    // Outside the two-step schema slot 0 is left absent, not just empty; SwitchTwoStep removes it
    // in the same way.
    if (TwoStep(page)) record.slots[0] = ROLLOVER_PARAM_VALUE();
    record.slots[1] = ROLLOVER_PARAM_VALUE();
}

// The long side is in use only in the two-step schema: switched off it goes from the fields and from
// every client; switched on every client gets one, with the short rate when the user asks for it.
void SwitchTwoStep(HWND page, PAGE_PARAMS& params) {
    const bool on = TwoStep(page);
    // Fired before the question is asked, so subscribers already have the new state while the
    // message box is open. The cancel branch therefore has to fire a second event with 0.
    FireEvent(kEventFxTwoStepChanged, on ? 1 : 0, 0, 0);
    bool copy = false;
    if (!on) {
        SetDialogItemChecked(page, IDC_FRP_FIRST_BY_CLEARING, false);
        SetDialogItemText(page, IDC_RP_REPO_LONG, "");
        SetDialogItemText(page, IDC_RP_COMMENT_LONG, "");
    } else {
        const int answer = HostMessageBox(page, LoadResString(IDS_APPLY_SHORT_TO_LONG).c_str(),
                                          LoadResString(IDS_ATTENTION).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
        // A question closed without an answer changes nothing, as Cancel does.
        if (answer != IDYES && answer != IDNO) {
            // Setting a check mark from code sends no BN_CLICKED, so this function is not entered
            // again. Fields, records and greying have not been touched yet, and nothing else needs
            // to be put back.
            SetDialogItemChecked(page, IDC_FRP_TWO_STEP, false);
            FireEvent(kEventFxTwoStepChanged, 0, 0, 0);
            return;
        }
        copy = answer == IDYES;
        if (copy) {
            SetDialogItemText(page, IDC_RP_REPO_LONG, GetDlgItemString(page, IDC_RP_REPO_SHORT).c_str());
            SetDialogItemText(page, IDC_RP_COMMENT_LONG, GetDlgItemString(page, IDC_RP_COMMENT_SHORT).c_str());
        }
    }
    // Each updated row could repaint the list by itself; drawing is held back until the loop is
    // done.
    SendMessageA(params.list, WM_SETREDRAW, FALSE, 0);
    for (auto& entry : params.parameters) {
        CLIENT_REPO_PARAMS& record = entry.second;
        if (!on) {
            // The long rates are gone for good from the working copy: switching on again starts
            // from new slots.
            record.slots.erase(0);
        } else {
            // Indexing creates the slot when it is missing, so each client has a long side after
            // the loop even when the short rate is not copied.
            ROLLOVER_PARAM_VALUE& longSide = record.slots[0];
            const auto shortSide = record.slots.find(1);
            // Values from kNotSetValue up mean that no rate is given. With a short rate of 0.05, a
            // long side without a rate becomes 0.05, while one that already holds 0.07 keeps it.
            // Only the rate is copied, not the rest of the slot.
            if (copy && longSide.repoRate >= kNotSetValue && shortSide != record.slots.end()) {
                longSide.repoRate = shortSide->second.repoRate;
            }
        }
        // The row is found by the record's address, so this must be the container's own element
        // and not a copy.
        UpdateLineWithData(params.list, &record);
    }
    SendMessageA(params.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(params.list, nullptr, TRUE);
    FxRolloverParamsPage_Enable(page, nullptr);
}

// In the two-step schema every client needs a long rate; the first without one is named and shown.
bool CheckClientLongRates(HWND page, const PAGE_PARAMS& params, bool show) {
    for (const auto& entry : params.parameters) {
        const auto longSide = entry.second.slots.find(0);
        if (longSide != entry.second.slots.end() && longSide->second.repoRate < kNotSetValue) continue;
        if (show) {
            const std::string text =
                FormatResText(IDS_FIELD_NOT_DEFINED_FOR_CLIENT, LoadResString(IDS_RATE_LONG).c_str(), entry.first.c_str());
            HostMessageBox(page, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
            SetFocus(params.list);
            SetSelectionWithData(params.list, const_cast<CLIENT_REPO_PARAMS*>(&entry.second));
        }
        return false;
    }
    return true;
}

}  // namespace

void FxRolloverParamsPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetDialogItemChecked(page, IDC_FRP_TWO_STEP, GetFxUseTwoStepSchema());
    SetDialogItemChecked(page, IDC_FRP_FIRST_BY_CLEARING, GetFxRolloverFirstByClearingRequirements());
    LoadRolloverRateFields(kFxRolloverParamsKind, settings, page);
    SetDialogItemText(page, IDC_FRP_PARTNER, GetFxPartner());
    LoadRatesFileFields(page, kFxRolloverParamsKind);
    SetDialogItemChecked(page, IDC_FRP_SUMMARIZE, CVantrel_RolloverOptions::GetConsiderLongAndShortPosSummary(kFxRolloverParamsKind));
    SetDialogItemText(page, IDC_FRP_SUMMARIZE_CURRENCY, CVantrel_RolloverOptions::GetSummarizeCurrCode(kFxRolloverParamsKind));
    if (PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) {
        params->enabled = IsFxRolloverEnabled();
        // Replacing the records can free those that the rows point to, so the list must be
        // refilled straight after.
        params->parameters = CVantrel_RolloverOptions::GetClientsRepoParams(kFxRolloverParamsKind);
        FillParamsList(params->list, params->parameters);
    }
    SetDialogItemChecked(page, IDC_RP_AUTO_SIGN, CVantrel_RolloverOptions::GetAutoSelectRepoRateSign(kFxRolloverParamsKind));
}

void FxRolloverParamsPage_Enable(HWND page, void*) {
    if (!page) return;
    const PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page);
    const bool on = params && params->enabled;
    for (int id : {IDC_FRP_TWO_STEP, IDC_RP_REPO_SHORT, IDC_RP_COMMENT_SHORT, IDC_FRP_PARTNER, IDC_RP_AUTO_SIGN}) {
        EnableDlgItem(page, id, on);
    }
    // The long side needs both switches: with the rollover on and the two-step box clear, the
    // short rate can be edited and the long one stays grey.
    const bool longSide = on && TwoStep(page);
    for (int id : {IDC_FRP_FIRST_BY_CLEARING, IDC_RP_REPO_LONG, IDC_RP_COMMENT_LONG}) EnableDlgItem(page, id, longSide);
    EnableRatesFileFields(page, on);
    const bool fromFile = on && DialogItemChecked(page, IDC_RP_USE_RATES_FILE);
    EnableDlgItem(page, IDC_FRP_SUMMARIZE, fromFile);
    EnableDlgItem(page, IDC_FRP_SUMMARIZE_CURRENCY, fromFile);
    EnableParamsListButtons(page, params, on);
}

int FxRolloverParamsPage_Validate(HWND page, int report) {
    const PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page);
    // Switched off, the page is accepted unchecked, whatever its fields hold.
    if (!params || !params->enabled) return 1;
    const bool show = report != 0;
    if (!CheckTypedFields(page, show,
                          {{IDC_RP_COMMENT_LONG, 0, kOrderCommentLength, kTypedTextNoComma},
                           {IDC_RP_COMMENT_SHORT, 0, kOrderCommentLength, kTypedTextNoComma},
                           {IDC_FRP_PARTNER, 0, kPartnerLength, 0}})) {
        return 0;
    }
    const bool twoStep = TwoStep(page);
    // In the one-step schema the long rate may well be empty, since SwitchTwoStep clears it, so it
    // must not be demanded there.
    if (twoStep && !CheckRequiredItem(page, IDC_RP_REPO_LONG, show, IDC_RP_REPO_LABEL)) return 0;
    if (!CheckRequiredItem(page, IDC_RP_REPO_SHORT, show, IDC_RP_REPO_LABEL)) return 0;
    if (twoStep && !CheckClientLongRates(page, *params, show)) return 0;
    if (!CheckRatesFileField(page, show)) return 0;
    // The currency is greyed without the rates file, so it is demanded only together with it.
    if (DialogItemChecked(page, IDC_RP_USE_RATES_FILE) &&
        !CheckRequiredItem(page, IDC_FRP_SUMMARIZE_CURRENCY, show, IDC_FRP_SUMMARIZE_CURRENCY_LABEL)) {
        return 0;
    }
    return 1;
}

void FxRolloverParamsPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetFxUseTwoStepSchema(*settings, TwoStep(page));
    SetFxRolloverFirstByClearingRequirements(*settings, DialogItemChecked(page, IDC_FRP_FIRST_BY_CLEARING));
    for (int side = 0; side < 2; ++side) {
        const double stored = CVantrel_RolloverOptions::GetRepoRate(kFxRolloverParamsKind, side);
        settings->SetRepoRate(kFxRolloverParamsKind, side, PageNumber(page, side ? IDC_RP_REPO_SHORT : IDC_RP_REPO_LONG, stored));
    }
    settings->SetBrokerRef(kFxRolloverParamsKind, 0, GetDlgItemString(page, IDC_RP_COMMENT_LONG).c_str());
    settings->SetBrokerRef(kFxRolloverParamsKind, 1, GetDlgItemString(page, IDC_RP_COMMENT_SHORT).c_str());
    SetFxPartner(*settings, GetDlgItemString(page, IDC_FRP_PARTNER).c_str());
    SaveRatesFileFields(settings, page, kFxRolloverParamsKind);
    settings->SetConsiderLongAndShortPosSummary(kFxRolloverParamsKind, DialogItemChecked(page, IDC_FRP_SUMMARIZE));
    settings->SetSummarizeCurrCode(kFxRolloverParamsKind, GetDlgItemString(page, IDC_FRP_SUMMARIZE_CURRENCY).c_str());
    // The working copy goes over as a whole; without it the stored records are left alone.
    if (const PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) settings->SetClientsRepoParams(kFxRolloverParamsKind, params->parameters);
    settings->SetAutoSelectRepoRateSign(kFxRolloverParamsKind, DialogItemChecked(page, IDC_RP_AUTO_SIGN));
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK FxRolloverParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shared handler runs before the switch, as the WM_INITDIALOG case below already asks for
    // PAGE_PARAMS.
    OnRolloverParamsPageMessage(page, message, wParam, lParam, kFxRolloverParamsPageKind);
    switch (message) {
        case WM_INITDIALOG:
            // Switched on by Load from the stored setting, or by the box of the page above.
            if (PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) params->enabled = false;
            SendDialogItemMessage(page, IDC_FRP_PARTNER, EM_LIMITTEXT, kPartnerLength, 0);
            SendDialogItemMessage(page, IDC_FRP_SUMMARIZE_CURRENCY, EM_LIMITTEXT, kCurrencyLength, 0);
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page);
            if (code == BN_CLICKED && params) {
                if (id == IDC_FRP_TWO_STEP) {
                    SwitchTwoStep(page, *params);
                } else {
                    // Clicks on controls other than the two-step box go to the shared list
                    // handler, with NewRecord to shape a client that is added.
                    OnParamsListCommand(page, *params, id, kFxRolloverParamsKind, FxRolloverParamsPage_Enable, NewRecord);
                }
            }
            break;
        }
        default: break;
    }
    return 0;
}

const SETTINGS_PAGE_FEATURE kFxRolloverParamsPage = {FxRolloverParamsPage_DlgProc, FxRolloverParamsPage_Load,
                                                     FxRolloverParamsPage_Enable, FxRolloverParamsPage_Validate,
                                                     FxRolloverParamsPage_Save};
