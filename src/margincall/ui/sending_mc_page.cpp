// The "Sending margin calls" page.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include <set>
#include <string>
#include <vector>

#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/virtual_list.h"
#include "framework/ui/wait_cursor.h"
#include "margincall/ui/margin_call_pages.h"
#include "margincall/ui/mc_pages.h"
#include "model/market_table.h"
#include "pickers/clients_combo.h"
#include "pickers/file_choice.h"
#include "pickers/leverage_field.h"
#include "records/time_windows.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kSoundOnIcon = 20047;
constexpr int kSoundOffIcon = 20048;

// The clients the combo offers (the pass's and the excluded ones) and those it shows excluded.
struct ExcludedClientsParams {
    // Both sets are handed to the clients combo by address in Load, and later calls pass only
    // `selected`. Change them in place, and keep this object on the heap until the page is
    // destroyed.
    std::set<FIRM_CLIENT_TAG> offered;
    std::set<FIRM_CLIENT_TAG> selected;
    // The pass's clients as they were when the page was made join `offered` only when the list is first
    // needed (copying a hundred thousand of them cost more than the rest of the page's set-up); until
    // then the module calls back before they change.
    bool passClientsTaken = false;
};

// Borrowed, never deleted here. Null means that no pass is available, and each use tests for it;
// the page then offers just the excluded clients.
const PASS_CLIENTS_SOURCE* g_passClients = nullptr;

// Runs from two sides: as the callback given to `watch`, just before the pass's clients change,
// and directly from the page when the user first needs the list. That is why it takes a void
// pointer. Whichever side comes first does the copy, and later calls return at the flag.
void TakePassClients(void* reader) {
    auto* params = static_cast<ExcludedClientsParams*>(reader);
    if (params->passClientsTaken) return;
    // Set before the source is touched, so that a nested or repeated call stops at the test above.
    // It stays set even when there is no source.
    params->passClientsTaken = true;
    if (!g_passClients) return;
    // The watch has done its work once the copy is about to be made; ending it here means later
    // changes of the pass no longer call back for this page.
    g_passClients->forget(params);
    std::set<FIRM_CLIENT_TAG> offered = g_passClients->clients();
    // An excluded client that the pass has too is offered with the pass's key, as when the pass's
    // clients came first.
    offered.insert(params->offered.begin(), params->offered.end());
    // Swapping replaces the contents but keeps the address of `offered`, which the combo was
    // given. Example: with pass clients A and B and excluded clients B and C, the result is A, B
    // and C, where B is the pass's element because std::set::insert skips a key already present.
    params->offered.swap(offered);
}

// Load, Enable and Save all ask this, so with both markets off the funds delta is neither shown,
// nor editable, nor written, and the stored value survives a save.
bool FundsDeltaInUse() { return IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId); }

std::string SendingMcTrimmed(HWND page, int id) {
    std::string text = GetDlgItemString(page, id);
    TrimString(text, true, true);
    return text;
}

// A positive amount, or empty for none.
void SetAmount(HWND page, int id, double value, int decimals) {
    char text[64] = "";
    // Zero, a negative value and NaN all fail this test and leave the buffer empty, so the field
    // is cleared instead of showing 0.
    if (value > 0) CVemoPluginModule::FormatDouble(text, sizeof text, value, decimals, true, false);
    SetDialogItemText(page, id, text);
}

// Returns the validator's "refused" value, so that a check can report and leave in one statement.
// With `report` zero it stays silent.
int SendingMcRefuse(HWND page, int report, int fieldId, int labelId, int messageId) {
    if (report) ReportInvalidField(page, fieldId, labelId, messageId);
    return 0;
}

// The page owns the icon on the button. Enable calls this after every relevant click and a fresh
// icon is loaded each time, so the previous one has to be destroyed here or each click would leak
// a handle. SendingMcRelease destroys the last one.
void SetSoundIcon(HWND page, bool on) {
    HWND button = DialogItem(page, IDC_MCP_SOUND_PLAY);
    if (HANDLE old = reinterpret_cast<HANDLE>(SendMessageA(button, BM_GETIMAGE, IMAGE_ICON, 0))) {
        DestroyIcon(static_cast<HICON>(old));
    }
    HICON icon = CallHost<host_entry::LoadHostIcon>(on ? kSoundOnIcon : kSoundOffIcon, 1, 32);
    SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

// Neither call passes SND_ASYNC, so PlaySound returns only when the sound has ended; hence the
// wait cursor. It also keeps the temporary file name valid for as long as the sound plays, which
// an asynchronous call would not.
void PlayNow(HWND page) {
    WaitCursor wait;
    if (DialogItemChecked(page, IDC_MCP_SOUND_FROM_FILE)) {
        PlaySoundA(GetDlgItemString(page, IDC_MCP_SOUND_FILE).c_str(), nullptr, SND_FILENAME);
    } else {
        // The system default sound is named by a numeric id and not by a string, so the id travels
        // in the pointer argument and SND_ALIAS_ID tells PlaySound to read it that way.
        PlaySoundA(reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(SND_ALIAS_SYSTEMDEFAULT)), nullptr, SND_ALIAS_ID);
    }
}

}  // namespace

// Keeps only the pointer, so the source has to outlive the pages that use it.
void SetPassClientsSource(const PASS_CLIENTS_SOURCE* source) { g_passClients = source; }

// Most values come from static getters; `context` serves for the excluded clients. The combo is
// filled only if SendingMcInit has already attached the page's parameters, so WM_INITDIALOG must
// come first.
void SendingMarginCallsPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    // Two stored flags are shown as one check box and a pair of radio buttons. If both are set,
    // "at start" wins, and the next Save stores just that one. If neither is set, the box is clear
    // and the periods button is preselected, ready for when the box is ticked.
    const bool atStart = CVantrel_MainMarginCalls::GetSwitchMCModeAtStart() != 0;
    SetDialogItemChecked(page, IDC_MCP_SWITCH_AUTO, atStart || CVantrel_MainMarginCalls::GetSwitchMCModeInTimeInterval() != 0);
    CheckDialogRadio(page, IDC_MCP_SWITCH_AT_START, IDC_MCP_SWITCH_IN_PERIODS,
                     atStart ? IDC_MCP_SWITCH_AT_START : IDC_MCP_SWITCH_IN_PERIODS);
    SetDialogItemText(page, IDC_MCP_PERIODS,
                      FormatTimeWindows(CVantrel_MainMarginCalls::GetSwitchMCModeSchedule()).c_str());
    const int delta = CVantrel_MainMarginCalls::GetMinSendingTimeDelta();
    // A delta below 1 is shown as an empty field. The temporary string lives until the end of this
    // call, so its c_str() is valid here.
    SetDialogItemText(page, IDC_MCP_MIN_TIME, delta < 1 ? "" : std::to_string(delta).c_str());
    SetAmount(page, IDC_MCP_THRESHOLD, CVantrel_MainMarginCalls::GetMinSendingThreshold(true), 4);
    SetAmount(page, IDC_MCP_DIMLESS, CVantrel_MainMarginCalls::GetMinSendingThreshold(false), 4);
    CheckDialogRadio(page, IDC_MCP_THRESHOLD_UNITS, IDC_MCP_THRESHOLD_PERCENT,
                     CVantrel_MainMarginCalls::GetMinSendingThresholdInUnits(true) ? IDC_MCP_THRESHOLD_UNITS
                                                                                   : IDC_MCP_THRESHOLD_PERCENT);
    CheckDialogRadio(page, IDC_MCP_DIMLESS_VALUE, IDC_MCP_DIMLESS_PERCENT,
                     CVantrel_MainMarginCalls::GetMinSendingThresholdInUnits(false) ? IDC_MCP_DIMLESS_VALUE
                                                                                    : IDC_MCP_DIMLESS_PERCENT);
    if (FundsDeltaInUse())
        SetAmount(page, IDC_MCP_FUNDS_DELTA, CVantrel_MainMarginCalls::GetMinSendingFundsLevelDelta(), 2);
    SetDialogItemChecked(page, IDC_MCP_NO_SEND_AFTER_IMPROVE, CVantrel_MainMarginCalls::GetDisableSendAfterTempImprove());
    SetDialogItemChecked(page, IDC_MCP_ALWAYS_MANUAL, CVantrel_MarginCallKinds::GetAlwaysAllowManualSending());
    SetDialogItemChecked(page, IDC_MCP_SYSTEM_MSG, CVantrel_MainMarginCalls::GetSystemMsgOnMCall());
    SetDialogItemChecked(page, IDC_MCP_PLAY_SOUND, CVantrel_MainMarginCalls::GetPlaySoundOnMCall());
    SetDialogItemChecked(page, IDC_MCP_SOUND_FROM_FILE, CVantrel_MainMarginCalls::GetPlaySoundOnMCallFromFile());
    SetDialogItemText(page, IDC_MCP_SOUND_FILE, CVantrel_MainMarginCalls::GetPlaySoundOnMCallFile());
    if (auto* params = PageParams<ExcludedClientsParams>(page)) {
        for (const FIRM_CLIENT& client : settings->GetDisabledClients()) {
            // Only firm and client code are known for a stored client, so the tag's third part is
            // empty. Save writes back the same two codes.
            const FIRM_CLIENT_TAG key(client.GetFirmCode(), client.GetClientCode(), "");
            params->offered.insert(key);
            params->selected.insert(key);
        }
        // Unless the pass has changed since the page was made, `offered` holds just the excluded
        // clients here. TakePassClients adds the others later, into the same set.
        FillClientsCombo(DialogItem(page, IDC_MCP_EXCLUDED), &params->offered, &params->selected, 0, nullptr, 0);
    }
    SetDialogItemChecked(page, IDC_MCP_CLEAR_EXCLUDED, CVantrel_MainMarginCalls::GetClearDisabledClientsAtTradeSession());
    // Without a stored filter at index 0 the field starts from a default-constructed one.
    const CVantrel_LeverageFilter* filter = CVantrel_LeverageFilters::GetLeverageFilter(0);
    AttachLeverageTemplatesProp(page, IDC_MCP_TEMPLATES_LABEL, IDC_MCP_TEMPLATES,
                                filter ? *filter : CVantrel_LeverageFilter());
}

// Works out the whole state from the controls as they are now, keeping nothing between calls, so
// it can be run after any change and in any number. The second parameter is unused.
void SendingMarginCallsPage_Enable(HWND page, void*) {
    const bool automatic = DialogItemChecked(page, IDC_MCP_SWITCH_AUTO);
    EnableDlgItem(page, IDC_MCP_SWITCH_AT_START, automatic);
    EnableDlgItem(page, IDC_MCP_SWITCH_IN_PERIODS, automatic);
    // The periods need both the main box and their own radio button; a ticked radio button alone,
    // under a clear box, leaves the edit disabled.
    EnableDlgItem(page, IDC_MCP_PERIODS, automatic && DialogItemChecked(page, IDC_MCP_SWITCH_IN_PERIODS));
    EnableDlgItem(page, IDC_MCP_FUNDS_DELTA_LABEL, FundsDeltaInUse());
    EnableDlgItem(page, IDC_MCP_FUNDS_DELTA, FundsDeltaInUse());
    const bool sound = DialogItemChecked(page, IDC_MCP_PLAY_SOUND);
    EnableDlgItem(page, IDC_MCP_SOUND_FROM_FILE, sound);
    // Validate demands a sound file only while this edit is enabled, so this condition also
    // decides whether a missing file name refuses the page.
    EnableDlgItem(page, IDC_MCP_SOUND_FILE, sound && DialogItemChecked(page, IDC_MCP_SOUND_FROM_FILE));
    EnableDlgItem(page, IDC_MCP_SOUND_CHOOSE, sound && DialogItemChecked(page, IDC_MCP_SOUND_FROM_FILE));
    SetSoundIcon(page, sound);
    EnableDlgItem(page, IDC_MCP_SOUND_PLAY, sound);
    EnableLeverageTemplatesField(page, IDC_MCP_TEMPLATES_LABEL, IDC_MCP_TEMPLATES, IDC_MCP_TEMPLATES_EDIT, true);
}

// Returns 1 to accept the page and 0 to refuse it. The checks run in order and the first failure
// ends them, so the user sees one complaint at a time. With `report` zero nothing may be shown.
int SendingMarginCallsPage_Validate(HWND page, int report) {
    if (!page) return 0;
    if (DialogItemChecked(page, IDC_MCP_SWITCH_AUTO) && DialogItemChecked(page, IDC_MCP_SWITCH_IN_PERIODS)) {
        if (!CheckRequiredItem(page, IDC_MCP_PERIODS, report != 0, IDC_MCP_SWITCH_IN_PERIODS)) return 0;
        const std::string text = GetDlgItemString(page, IDC_MCP_PERIODS);
        std::set<int64_t> periods;
        std::string bad;
        if (!ParseTimeWindows(text.c_str(), periods, &bad)) {
            if (!report) return 0;
            ReportInvalidField(page, IDC_MCP_PERIODS, IDC_MCP_SWITCH_IN_PERIODS, IDS_FIELD_INCORRECT);
            // An empty `bad` is ruled out first, because find("") would succeed at 0 and pretend
            // that a place was found. Example: in the text "abc;xyz" with `bad` "xyz", `at` is 4
            // and the selection below runs from 4 to 7, the end being exclusive.
            const size_t at = bad.empty() ? std::string::npos : text.find(bad);
            if (at != std::string::npos) {
                SendDialogItemMessage(page, IDC_MCP_PERIODS, EM_SETSEL, at, at + bad.size());
                // EM_SETSEL does not scroll by itself; without this a mistake far along in a long
                // text would be selected out of sight.
                SendDialogItemMessage(page, IDC_MCP_PERIODS, EM_SCROLLCARET, 0, 0);
            }
            return 0;
        }
    }
    // The name is trimmed for this test, so one made of blanks counts as missing. The report
    // points at the button that chooses a file, not at the edit.
    if (IsItemEnabled(page, IDC_MCP_SOUND_FILE) && SendingMcTrimmed(page, IDC_MCP_SOUND_FILE).empty()) {
        return SendingMcRefuse(page, report, IDC_MCP_SOUND_CHOOSE, IDC_MCP_SOUND_FROM_FILE, IDS_FIELD_NOT_DEFINED);
    }
    const auto* excluded = PageParams<ExcludedClientsParams>(page);
    // A page without parameters has no excluded clients to check and passes on to the templates.
    if (excluded && !CheckFirmCodesAreKeys(page, report != 0, excluded->selected,
                                           GetDlgItemString(page, IDC_MCP_EXCLUDED_LABEL), IDC_MCP_EXCLUDED_CHOOSE)) {
        return 0;
    }
    if (!report) {
        // The field reports its own refusal; silently only its text is read.
        if (IsItemReadOnly(page, IDC_MCP_TEMPLATES)) return 1;
        CVantrel_LeverageFilter filter;
        std::string error;
        // The parsed filter and the error text are thrown away; only success matters to the silent
        // check.
        return ParseLeverageTemplatesText(DialogItem(page, IDC_MCP_TEMPLATES), "", filter, &error) ? 1 : 0;
    }
    return ValidateLeverageTemplatesField(page, IDC_MCP_TEMPLATES_LABEL, IDC_MCP_TEMPLATES) ? 1 : 0;
}

// Writes the page into the settings object. It does not call Validate, so fields that are switched
// off can hold text that was never checked, and each of them needs its own way to cope with that.
void SendingMarginCallsPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    const bool automatic = DialogItemChecked(page, IDC_MCP_SWITCH_AUTO);
    // A clear main box turns both flags off, whichever radio button is marked.
    settings->SetSwitchMCModeAtStart(automatic && DialogItemChecked(page, IDC_MCP_SWITCH_AT_START));
    settings->SetSwitchMCModeInTimeInterval(automatic && DialogItemChecked(page, IDC_MCP_SWITCH_IN_PERIODS));
    // The periods may not have been validated (not in use): a text that does not parse keeps them.
    const std::string periodsText = SendingMcTrimmed(page, IDC_MCP_PERIODS);
    std::set<int64_t> periods;
    // Empty text stores an empty set and so clears the schedule. Text that fails to parse goes to
    // the log branch, and whatever was read into `periods` by then is not used.
    if (periodsText.empty() || ParseTimeWindows(periodsText.c_str(), periods, nullptr)) {
        settings->SetSwitchMCModeSchedule(periods);
    } else {
        LogWrite(1, "SendingMarginCallsPage_Save", __LINE__,
                 "time periods '%s' not understood; the stored periods are kept", periodsText.c_str());
    }
    settings->SetMinSendingTimeDelta(
        static_cast<int>(PageNumber(page, IDC_MCP_MIN_TIME, CVantrel_MainMarginCalls::GetMinSendingTimeDelta())));
    settings->SetMinSendingThreshold(true, PageNumber(page, IDC_MCP_THRESHOLD, CVantrel_MainMarginCalls::GetMinSendingThreshold(true)));
    settings->SetMinSendingThresholdInUnits(true, DialogItemChecked(page, IDC_MCP_THRESHOLD_UNITS));
    settings->SetMinSendingThreshold(false, PageNumber(page, IDC_MCP_DIMLESS, CVantrel_MainMarginCalls::GetMinSendingThreshold(false)));
    settings->SetMinSendingThresholdInUnits(false, DialogItemChecked(page, IDC_MCP_DIMLESS_VALUE));
    if (FundsDeltaInUse()) {
        settings->SetMinSendingFundsLevelDelta(
            PageNumber(page, IDC_MCP_FUNDS_DELTA, CVantrel_MainMarginCalls::GetMinSendingFundsLevelDelta()));
    }
    settings->SetDisableSendAfterTempImprove(DialogItemChecked(page, IDC_MCP_NO_SEND_AFTER_IMPROVE));
    settings->SetAlwaysAllowManualSending(DialogItemChecked(page, IDC_MCP_ALWAYS_MANUAL));
    settings->SetSystemMsgOnMCall(DialogItemChecked(page, IDC_MCP_SYSTEM_MSG));
    settings->SetPlaySoundOnMCall(DialogItemChecked(page, IDC_MCP_PLAY_SOUND));
    settings->SetPlaySoundOnMCallFromFile(DialogItemChecked(page, IDC_MCP_SOUND_FROM_FILE));
    settings->SetPlaySoundOnMCallFile(GetDlgItemString(page, IDC_MCP_SOUND_FILE).c_str());
    if (auto* params = PageParams<ExcludedClientsParams>(page)) {
        // The stored list is rebuilt from nothing, so a client no longer selected becomes enabled
        // again. This happens only if the page has its parameters; otherwise the clear would wipe
        // the list with nothing to put back.
        settings->ClearDisabledClients();
        for (const FIRM_CLIENT_TAG& client : params->selected) {
            settings->SetClientEnabled(client.GetFirmCode(), client.GetClientCode(), false);
        }
    }
    settings->SetClearDisabledClientsAtTradeSession(DialogItemChecked(page, IDC_MCP_CLEAR_EXCLUDED));
    // With no filter attached to the field the stored one is left alone.
    if (CVantrel_LeverageFilter* filter = GetLeverageTemplatesField(page, IDC_MCP_TEMPLATES_LABEL, IDC_MCP_TEMPLATES)) {
        settings->SetLeverageFilter(0, *filter);
    }
    OnSettingsPageClosed(page, settings);
}

namespace {

// The page's own set-up, after the sheet's: the excluded clients' list, the edits' kinds and the combo.
void SendingMcInit(HWND page) {
    // Owned by the page from SetPageParams on, and deleted in SendingMcRelease.
    auto* params = new ExcludedClientsParams;
    // With no source, or one that declines the watch, nothing would give warning before the
    // clients change. Marking them as taken makes TakePassClients do nothing, and the page offers
    // the excluded clients alone.
    if (!g_passClients || !g_passClients->watch(params, TakePassClients)) params->passClientsTaken = true;
    SetPageParams(page, params);
    // Eight digits give at most 99,999,999, which fits the int that Save casts the number to.
    SendDialogItemMessage(page, IDC_MCP_MIN_TIME, EM_LIMITTEXT, 8, 0);
    SubclassPathEdit(DialogItem(page, IDC_MCP_SOUND_FILE));
    if (CVantrel_FileOnlyValues::GetVirtualCombo()) {
        AttachVirtualCombo(DialogItem(page, IDC_MCP_EXCLUDED), ComboCompareItemText);
    }
    FormatSeparatorLabel(page, IDC_MCP_TEMPLATES_LABEL);
}

// What the page holds let go: the combo's and the page's lists, the sound button's icon, the templates.
void SendingMcRelease(HWND page) {
    // Done on WM_DESTROY, which a window receives before its children are destroyed, so the
    // controls can still be reached. The combo's data goes before the sets it was given are
    // deleted below.
    FreeClientsComboParams(DialogItem(page, IDC_MCP_EXCLUDED));
    auto* params = static_cast<ExcludedClientsParams*>(TakePageParams(page));
    // Has to precede the delete, or the source could call TakePassClients with a freed pointer. It
    // is also reached when TakePassClients has already ended the watch or none was ever made, so
    // `forget` must accept a reader it does not hold.
    if (params && g_passClients) g_passClients->forget(params);
    delete params;
    HWND play = DialogItem(page, IDC_MCP_SOUND_PLAY);
    // Setting a null image makes the button return the icon it held, which is then this page's to
    // destroy.
    if (HANDLE icon = reinterpret_cast<HANDLE>(SendMessageA(play, BM_SETIMAGE, IMAGE_ICON, 0))) {
        DestroyIcon(static_cast<HICON>(icon));
    }
    DetachLeverageTemplatesProp(page, IDC_MCP_TEMPLATES_LABEL, IDC_MCP_TEMPLATES);
}

// A button of the page clicked.
void SendingMcButton(HWND page, int id) {
    switch (id) {
        case IDC_MCP_SWITCH_AUTO:
        case IDC_MCP_SWITCH_AT_START:
        case IDC_MCP_SWITCH_IN_PERIODS:
        case IDC_MCP_PLAY_SOUND:
        case IDC_MCP_SOUND_FROM_FILE: SendingMarginCallsPage_Enable(page, nullptr); break;
        // Written at the click, not at Save, so the shared flag follows the box while the sheet is
        // still open.
        case IDC_MCP_ALWAYS_MANUAL: SheetManualSendingFlag() = DialogItemChecked(page, IDC_MCP_ALWAYS_MANUAL); break;
        case IDC_MCP_TEMPLATES_EDIT:
            if (EditLeverageTemplatesField(page, IDC_MCP_TEMPLATES_LABEL, IDC_MCP_TEMPLATES)) {
                SendingMarginCallsPage_Enable(page, nullptr);
            }
            break;
        case IDC_MCP_SOUND_CHOOSE: {
            std::string path;
            if (ChooseFileDialog(page, IDS_FILTER_SOUNDS, IDS_CHOOSE_SOUND_FILE, path)) {
                SetDialogItemText(page, IDC_MCP_SOUND_FILE, path.c_str());
                SendingMarginCallsPage_Enable(page, nullptr);
            }
            break;
        }
        case IDC_MCP_EXCLUDED_CHOOSE:
            if (auto* params = PageParams<ExcludedClientsParams>(page)) {
                // The chooser needs the full list, so the pass's clients must be in `offered`
                // before it opens.
                TakePassClients(params);
                if (ChooseClientsForCombo(DialogItem(page, IDC_MCP_EXCLUDED), &params->selected)) {
                    SendingMarginCallsPage_Enable(page, nullptr);
                }
            }
            break;
        case IDC_MCP_SOUND_PLAY: PlayNow(page); break;
        default: break;
    }
}

// A control's notice: the excluded clients' combo, a button's click.
void SendingMcCommand(HWND page, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDC_MCP_EXCLUDED) {
        if (auto* params = PageParams<ExcludedClientsParams>(page)) {
            // Any notice from the combo counts as the first need of the list. Later notices cost
            // just the flag test.
            TakePassClients(params);
            OnClientsComboNotify(DialogItem(page, id), code, &params->selected);
        }
        return;
    }
    if (code == BN_CLICKED) SendingMcButton(page, id);
}

}  // namespace

INT_PTR CALLBACK SendingMarginCallsPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The sheet's page set-up first: it gives the page and its controls the host's font once,
            // before anything below subclasses or measures them.
            ScrollingPageProc(page, message, wParam, lParam);
            SendingMcInit(page);
            // Returns here so that ScrollingPageProc does not get WM_INITDIALOG a second time from
            // the call at the end. Zero also tells the dialog manager not to set the default
            // focus.
            return 0;
        // The page lets go of its own things first, and then the message still goes on to
        // ScrollingPageProc.
        case WM_DESTROY: SendingMcRelease(page); break;
        case WM_COMMAND: SendingMcCommand(page, wParam); break;
        default: break;
    }
    return ScrollingPageProc(page, message, wParam, lParam);
}

// The entries are positional: dialog procedure, load, enable, validate, save. Load, Validate and
// Save read the parameters that the dialog procedure attaches on WM_INITDIALOG.
const SETTINGS_PAGE_FEATURE kSendingMarginCallsPage = {SendingMarginCallsPage_DialogProc, SendingMarginCallsPage_Load,
                                                       SendingMarginCallsPage_Enable, SendingMarginCallsPage_Validate,
                                                       SendingMarginCallsPage_Save};
