/*
 * Runs three settings pages of the margin rollover: a group page with one checkbox, and an order
 * comment page for each phase. Load puts stored options into the controls, Validate returns 1 to
 * accept or 0 to refuse, and Save writes the controls to the settings object. The order pages
 * publish the length of their client comment as an event, on load and on edits, and the group page
 * keeps the outcome as two flags in a record attached to its window. Its Validate uses those
 * flags, so it needs no access to the other pages' controls.
 */
#include <string>

#include "rollover/ui/pages/margin_rollover_pages.h"
#include "settings/ui/settings_pages.h"
#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/host/text_utils.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kPhaseListLength = 64;
constexpr int kMinOrderDecimals = 2;

// Whether each phase's comment for client orders is empty, as the order pages last reported it.
struct CommentFlags {
    // Both start false, so a phase that has not reported yet counts as having a comment and does
    // not block the group page.
    bool phase1Empty = false;
    bool phase2Empty = false;
};

// "1", "2" or "1 and 2".
std::string PhaseList(const CommentFlags& flags) {
    std::string list;
    if (flags.phase1Empty) list = "1";
    // The joining word is added only behind a 1, so phase 2 alone gives "2" and no flags give an
    // empty string.
    if (flags.phase2Empty) list += list.empty() ? "2" : " " + LoadResString(IDS_PHASES_AND) + " 2";
    return list.substr(0, kPhaseListLength);
}

void TellClientComment(HWND page, int phase) {
    // Only the length travels, not the text: a five-letter comment on phase 2 sends a = 2 and b =
    // 5, and a cleared field sends b = 0.
    FireEvent(kEventClientCommentChanged, phase,
              static_cast<INT_PTR>(GetWindowTextLengthA(DialogItem(page, IDC_MP_CLIENT_COMMENT))), 0);
}

void LoadComments(HWND page, int kind) {
    // Index 1 holds the donor comment and index 0 the client one. SaveComments must use the same
    // indices, or the two texts would swap on the next load.
    SetDialogItemText(page, IDC_MP_DONOR_COMMENT, CVantrel_RolloverOptions::GetBrokerRef(kind, 1));
    SetDialogItemText(page, IDC_MP_CLIENT_COMMENT, CVantrel_RolloverOptions::GetBrokerRef(kind, 0));
    // Setting the same text again raises no change notice: the group page learns the length anyway.
    TellClientComment(page, kind);
}

void SaveComments(HWND page, CVantrel_Settings* settings, int kind) {
    settings->SetBrokerRef(kind, 0, GetDlgItemString(page, IDC_MP_CLIENT_COMMENT).c_str());
    settings->SetBrokerRef(kind, 1, GetDlgItemString(page, IDC_MP_DONOR_COMMENT).c_str());
}

// What both order pages do with their messages before the sheet's scrolling procedure.
void OrdersPageMessage(HWND page, UINT message, WPARAM wParam, int phase) {
    if (message == WM_INITDIALOG) {
        // EM_LIMITTEXT bounds what the user enters, not text set by the program, so the Validate
        // functions pass the same limit again.
        SendDialogItemMessage(page, IDC_MP_CLIENT_COMMENT, EM_LIMITTEXT, kOrderCommentLength, 0);
        SendDialogItemMessage(page, IDC_MP_DONOR_COMMENT, EM_LIMITTEXT, kOrderCommentLength, 0);
    } else if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        if (LOWORD(wParam) == IDC_MP_CLIENT_COMMENT) TellClientComment(page, phase);
    }
}

}  // namespace

// ----- "Margin positions rollover"

bool MarginRolloverPage_OnClientCommentChanged(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR) {
    auto* flags = PageParams<CommentFlags>(static_cast<HWND>(subscriber));
    if (!flags || eventId != kEventClientCommentChanged) return false;
    // The literals 1 and 2 must equal kMarginPhase1Kind and kMarginPhase2Kind, which the order
    // pages send as the phase. A length of 0 sets the flag, a longer text clears it, and other
    // phase numbers change nothing.
    if (a == 1) flags->phase1Empty = b < 1;
    if (a == 2) flags->phase2Empty = b < 1;
    return false;
}

void MarginRolloverPage_Load(HWND page, void* settings) {
    if (!page || !settings) return;
    // The option is kept under phase 1's kind although it concerns both phases, so Load and Save
    // must agree on that kind.
    SetDialogItemCheck(
        page, IDC_MP_PREVIOUS_VOLUMES,
        CVantrel_RolloverOptions::GetMarginalRolloverTakePrevRoVolume(kMarginPhase1Kind) ? BST_CHECKED : BST_UNCHECKED);
}

int MarginRolloverPage_Validate(HWND page, int report) {
    const CommentFlags* flags = PageParams<CommentFlags>(page);
    if (!flags) return 0;
    // An unticked box passes whatever the flags say. With the box ticked, phase 1 commented and
    // phase 2 empty, the check goes on, the message names phase "2" and the result is 0.
    if (!DialogItemChecked(page, IDC_MP_PREVIOUS_VOLUMES) || (!flags->phase1Empty && !flags->phase2Empty)) return 1;
    if (!report) return 0;
    const std::string text = FormatResText(IDS_NO_CLIENT_ORDER_COMMENT, PhaseList(*flags).c_str());
    HostMessageBox(page, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
    SetFocus(DialogItem(page, IDC_MP_PREVIOUS_VOLUMES));
    return 0;
}

void MarginRolloverPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    settings->SetMarginalRolloverTakePrevRoVolume(kMarginPhase1Kind, DialogItemChecked(page, IDC_MP_PREVIOUS_VOLUMES));
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK MarginRolloverPage_DlgProc(HWND page, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitRolloverPageFont(page);
            // The record must be attached before the subscription, because the event handler finds
            // it through the window. The page owns it until WM_DESTROY.
            SetPageParams(page, new CommentFlags());
            SubscribeEvent(kEventClientCommentChanged, page, MarginRolloverPage_OnClientCommentChanged);
            break;
        case WM_DESTROY:
            // Unsubscribing first keeps an event from reaching the handler once the flags are
            // freed.
            UnsubscribeAllEvents(page);
            delete static_cast<CommentFlags*>(TakePageParams(page));
            break;
        default: break;
    }
    // Zero leaves the message to default dialog handling; for WM_INITDIALOG it also stops the
    // system from setting the default focus.
    return 0;
}

// ----- "Order parameters" of phase 1

void RolloverPhase1OrdersPage_Load(HWND page, void* settings) {
    if (!page || !settings) return;
    LoadComments(page, kMarginPhase1Kind);
}

int RolloverPhase1OrdersPage_Validate(HWND page, int report) {
    return CheckTypedFields(page, report != 0,
                            {{IDC_MP_CLIENT_COMMENT, 0, kOrderCommentLength, kTypedTextNoComma},
                             {IDC_MP_DONOR_COMMENT, 0, kOrderCommentLength, kTypedTextNoComma}})
               ? 1
               : 0;
}

void RolloverPhase1OrdersPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SaveComments(page, settings, kMarginPhase1Kind);
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK RolloverPhase1OrdersPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // This runs first, but the scrolling procedure still receives the message and supplies the
    // result.
    OrdersPageMessage(page, message, wParam, kMarginPhase1Kind);
    return ScrollingPageProc(page, message, wParam, lParam);
}

// ----- "Order parameters" of phase 2

void RolloverPhase2OrdersPage_Load(HWND page, void* settings) {
    if (!page || !settings) return;
    LoadComments(page, kMarginPhase2Kind);
    // Kept as a fraction of the shown value.
    SetDlgItemNumber(page, IDC_MP_MIN_ORDER_VALUE, CVantrel_RolloverOptions::GetOTCMinOrderValue() * 100.0,
                     kMinOrderDecimals, true);
}

int RolloverPhase2OrdersPage_Validate(HWND page, int report) {
    return CheckTypedFields(page, report != 0,
                            {{IDC_MP_CLIENT_COMMENT, 0, kOrderCommentLength, kTypedTextNoComma},
                             {IDC_MP_DONOR_COMMENT, 0, kOrderCommentLength, kTypedTextNoComma}})
               ? 1
               : 0;
}

void RolloverPhase2OrdersPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SaveComments(page, settings, kMarginPhase2Kind);
    settings->SetOTCMinOrderValue(PageNumber(page, IDC_MP_MIN_ORDER_VALUE, CVantrel_RolloverOptions::GetOTCMinOrderValue()));
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK RolloverPhase2OrdersPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    OrdersPageMessage(page, message, wParam, kMarginPhase2Kind);
    return ScrollingPageProc(page, message, wParam, lParam);
}

// The null third entry is the place of the enable function, which none of these three pages has.
const SETTINGS_PAGE_FEATURE kMarginRolloverPage = {MarginRolloverPage_DlgProc, MarginRolloverPage_Load, nullptr,
                                                   MarginRolloverPage_Validate, MarginRolloverPage_Save};
const SETTINGS_PAGE_FEATURE kRolloverPhase1OrdersPage = {RolloverPhase1OrdersPage_DlgProc,
                                                         RolloverPhase1OrdersPage_Load, nullptr,
                                                         RolloverPhase1OrdersPage_Validate,
                                                         RolloverPhase1OrdersPage_Save};
const SETTINGS_PAGE_FEATURE kRolloverPhase2OrdersPage = {RolloverPhase2OrdersPage_DlgProc,
                                                         RolloverPhase2OrdersPage_Load, nullptr,
                                                         RolloverPhase2OrdersPage_Validate,
                                                         RolloverPhase2OrdersPage_Save};
