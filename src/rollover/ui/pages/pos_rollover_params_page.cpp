/*
 * Settings page for the rates, commissions, rates file and per-client parameters of the
 * kRolloverPosition kind. The dialog procedure first hands each message to
 * OnRolloverParamsPageMessage, which creates the page's PAGE_PARAMS record at WM_INITDIALOG and
 * deletes it at WM_DESTROY; the other callbacks reach that record through PageParams. Load copies
 * the stored options into the controls, Validate checks what was typed and Save writes the
 * controls back. Enable greys the controls by the record's enabled flag, which the spot-changed
 * event sets through FollowPageSwitch.
 */
#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/host_list.h"
#include "framework/host/text_utils.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kPosRolloverParamsKind = kRolloverPosition;

// The text of the label control labelId names the refused field in the message; focusId is the
// control to return to.
bool PosRolloverParamsRefuse(HWND page, bool show, int labelId, int focusId) {
    return RefusePageField(page, show, GetDlgItemString(page, labelId).c_str(), focusId, true);
}

// Both entries must name the same Enable: one runs on the spot event, the other after rates-file
// clicks and list changes.
const ROLLOVER_PARAMS_PAGE_KIND kPosRolloverParamsPageKind = {kPosRolloverParamsKind, kEventRolloverSpotChanged,
                                          FollowPageSwitch<PosRolloverParamsPage_Enable>, PosRolloverParamsPage_Enable};

}  // namespace

void PosRolloverParamsPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    LoadRolloverRateFields(kPosRolloverParamsKind, settings, page);
    SetDlgItemNumber(page, IDC_RP_COMMISSION_LONG, CVantrel_RolloverOptions::GetAdditionalLongCommission(), 2, true);
    SetDlgItemNumber(page, IDC_RP_COMMISSION_SHORT, CVantrel_RolloverOptions::GetAdditionalShortCommission(), 2, true);
    const double maxVolume = CVantrel_RolloverOptions::GetMaxValue4MoveLongPos();
    // A limit of zero or less leaves the field untouched instead of showing a number.
    if (maxVolume > 0) SetDlgItemNumber(page, IDC_RP_MAX_VOLUME, maxVolume, 2, true);
    LoadRatesFileFields(page, kPosRolloverParamsKind);
    SetDialogItemChecked(page, IDC_RP_SUMMARIZE, CVantrel_RolloverOptions::GetConsiderLongAndShortPosSummary(kPosRolloverParamsKind));
    if (PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) {
        // The list rows point at elements of this map, so replacing the map must be followed by
        // the refill before any row is used again.
        params->parameters = CVantrel_RolloverOptions::GetClientsRepoParams(kPosRolloverParamsKind);
        FillParamsList(params->list, params->parameters);
    }
    SetDialogItemChecked(page, IDC_RP_AUTO_SIGN, CVantrel_RolloverOptions::GetAutoSelectRepoRateSign(kPosRolloverParamsKind));
}

// A page without a record counts as switched off, so its controls are greyed.
void PosRolloverParamsPage_Enable(HWND page, void*) {
    if (!page) return;
    const PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page);
    const bool on = params && params->enabled;
    for (int id : {IDC_RP_REFUND_LONG, IDC_RP_REFUND_SHORT, IDC_RP_REPO_LONG, IDC_RP_REPO_SHORT, IDC_RP_COMMISSION_LONG,
                   IDC_RP_COMMISSION_SHORT, IDC_RP_MAX_VOLUME, IDC_RP_AUTO_SIGN}) {
        EnableDlgItem(page, id, on);
    }
    EnableRatesFileFields(page, on);
    // Needs both the page switch and the rates-file box. With the file box clear it is greyed but
    // keeps its check mark, which Save still stores.
    EnableDlgItem(page, IDC_RP_SUMMARIZE, on && DialogItemChecked(page, IDC_RP_USE_RATES_FILE));
    EnableParamsListButtons(page, params, on);
}

// Stops at the first failed check and returns 0; report decides whether the helpers show the
// refusal.
int PosRolloverParamsPage_Validate(HWND page, int report) {
    const bool show = report != 0;
    if (!CheckTypedFields(page, show,
                          {{IDC_RP_COMMENT_LONG, 0, kOrderCommentLength, 0}, {IDC_RP_COMMENT_SHORT, 0, kOrderCommentLength, 0}})) {
        return 0;
    }
    // Required even while the rollover is off and they are disabled.
    const int required[][2] = {{IDC_RP_REFUND_LONG, IDC_RP_REFUND_LABEL}, {IDC_RP_REPO_LONG, IDC_RP_REPO_LABEL},
                               {IDC_RP_REFUND_SHORT, IDC_RP_REFUND_LABEL}, {IDC_RP_REPO_SHORT, IDC_RP_REPO_LABEL},
                               {IDC_RP_COMMISSION_LONG, IDC_RP_COMMISSION_LABEL},
                               {IDC_RP_COMMISSION_SHORT, IDC_RP_COMMISSION_LABEL}};
    for (const auto& item : required) {
        if (!CheckRequiredItem(page, item[0], show, item[1])) return 0;
    }
    // With the automatic sign on, a negative REPO rate is refused: -5 fails, 0 and 5 pass.
    if (DialogItemChecked(page, IDC_RP_AUTO_SIGN)) {
        if (PageNumber(page, IDC_RP_REPO_LONG, 0) < 0) return PosRolloverParamsRefuse(page, show, IDC_RP_REPO_LABEL, IDC_RP_REPO_LONG);
        if (PageNumber(page, IDC_RP_REPO_SHORT, 0) < 0) return PosRolloverParamsRefuse(page, show, IDC_RP_REPO_LABEL, IDC_RP_REPO_SHORT);
    }
    return CheckRatesFileField(page, show) ? 1 : 0;
}

void PosRolloverParamsPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SaveRolloverRateFields(kPosRolloverParamsKind, settings, page);
    settings->SetAdditionalLongCommission(
        PageNumber(page, IDC_RP_COMMISSION_LONG, CVantrel_RolloverOptions::GetAdditionalLongCommission()));
    settings->SetAdditionalShortCommission(
        PageNumber(page, IDC_RP_COMMISSION_SHORT, CVantrel_RolloverOptions::GetAdditionalShortCommission()));
    // Load leaves this field untouched for a limit of zero or less, so the stored limit is passed
    // as the fallback.
    settings->SetMaxValue4MoveLongPos(PageNumber(page, IDC_RP_MAX_VOLUME, CVantrel_RolloverOptions::GetMaxValue4MoveLongPos()));
    SaveRatesFileFields(settings, page, kPosRolloverParamsKind);
    settings->SetConsiderLongAndShortPosSummary(kPosRolloverParamsKind, DialogItemChecked(page, IDC_RP_SUMMARIZE));
    // Without a record the stored client list stays as it was.
    if (const PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) settings->SetClientsRepoParams(kPosRolloverParamsKind, params->parameters);
    settings->SetAutoSelectRepoRateSign(kPosRolloverParamsKind, DialogItemChecked(page, IDC_RP_AUTO_SIGN));
    // Comes last, when settings already holds the values of this page.
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK PosRolloverParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    OnRolloverParamsPageMessage(page, message, wParam, lParam, kPosRolloverParamsPageKind);
    if (message != WM_COMMAND) return 0;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // The rates-file box and its chooser were already served by the call above; this handles the
    // buttons of the client list.
    if (code == BN_CLICKED) {
        if (PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) OnParamsListCommand(page, *params, id, kPosRolloverParamsKind, PosRolloverParamsPage_Enable);
    }
    return 0;
}

// The extern declaration in the header gives this const external linkage; without it the object
// would be local to this translation unit.
const SETTINGS_PAGE_FEATURE kPosRolloverParamsPage = {PosRolloverParamsPage_DlgProc, PosRolloverParamsPage_Load,
                                                      PosRolloverParamsPage_Enable, PosRolloverParamsPage_Validate,
                                                      PosRolloverParamsPage_Save};
