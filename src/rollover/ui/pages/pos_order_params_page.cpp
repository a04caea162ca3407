/*
 * Runs the settings page for the order parameters of the kRolloverPosition kind: two order
 * comments, an automatic discount with its minimum, and an optional folder for donors' orders.
 * Load fills the controls from the stored options, Validate checks them, and Save writes them to
 * the settings object. A small record attached to the window holds the page's enabled switch, and
 * a subscription to kEventRolloverSpotChanged lets the page follow changes made elsewhere. Enable
 * combines that switch with the page's own checkboxes, so it also runs after a click on either of
 * them.
 */
#include <shlobj.h>

#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/host/text_utils.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kPosOrderParamsKind = kRolloverPosition;
constexpr int kDiscountDecimals = 2;

void ChooseFolder(HWND page) {
    // The string must outlive the browse call, because lpszTitle merely points into it.
    const std::string title = LoadResString(IDS_CHOOSE_DONORS_TRI_FOLDER);
    BROWSEINFOA browse = {};
    browse.hwndOwner = page;
    browse.lpszTitle = title.c_str();
    LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
    // A null list means that the user cancelled, and the folder field stays as it was.
    if (!chosen) return;
    char path[MAX_PATH + 1] = {};
    // A virtual folder has no file system path. The conversion then fails and the field is left
    // alone, but the item list still has to be freed below.
    if (SHGetPathFromIDListA(chosen, path)) SetDialogItemText(page, IDC_PO_FOLDER, path);
    // The shell allocates the returned item list and the caller must release it with
    // CoTaskMemFree.
    CoTaskMemFree(chosen);
}

}  // namespace

void PosOrderParamsPage_Load(HWND page, void* context) {
    if (!page || !context) return;
    // For this kind index 0 is the long comment and index 1 the short one, whereas the margin
    // order pages use the same indices for client and donor. Save must keep this order.
    SetDialogItemText(page, IDC_RP_COMMENT_LONG, CVantrel_RolloverOptions::GetBrokerRef(kPosOrderParamsKind, 0));
    SetDialogItemText(page, IDC_RP_COMMENT_SHORT, CVantrel_RolloverOptions::GetBrokerRef(kPosOrderParamsKind, 1));
    SetDialogItemChecked(page, IDC_PO_AUTO_DISCOUNT, CVantrel_RolloverOptions::GetAutoRolloverDiscount(kPosOrderParamsKind, 0));
    SetDlgItemNumber(page, IDC_PO_MIN_DISCOUNT, CVantrel_RolloverOptions::GetMinRolloverDiscount(kPosOrderParamsKind, 0) * 100.0,
                     kDiscountDecimals, true);
    SetDialogItemChecked(page, IDC_PO_SAVE_TO_FILE, CVantrel_RolloverOptions::GetSaveDonorsOrdersTri(kPosOrderParamsKind));
    SetDialogItemText(page, IDC_PO_FOLDER, CVantrel_RolloverOptions::GetDonorsOrdersTri(kPosOrderParamsKind));
}

void PosOrderParamsPage_Enable(HWND page, void*) {
    if (!page) return;
    const PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page);
    // Without a record the page counts as switched off.
    const bool on = params && params->enabled;
    EnableDlgItem(page, IDC_RP_COMMENT_LONG, on);
    EnableDlgItem(page, IDC_RP_COMMENT_SHORT, on);
    EnableDlgItem(page, IDC_PO_AUTO_DISCOUNT, true);
    EnableDlgItem(page, IDC_PO_MIN_DISCOUNT, on && DialogItemChecked(page, IDC_PO_AUTO_DISCOUNT));
    EnableDlgItem(page, IDC_PO_SAVE_TO_FILE, on);
    // The folder needs both conditions: ticking the box on a page that is switched off still
    // leaves the field and its button disabled.
    const bool toFile = on && DialogItemChecked(page, IDC_PO_SAVE_TO_FILE);
    EnableDlgItem(page, IDC_PO_FOLDER, toFile);
    EnableDlgItem(page, IDC_PO_CHOOSE_FOLDER, toFile);
}

int PosOrderParamsPage_Validate(HWND page, int report) {
    if (!page) return 0;
    const bool show = report != 0;
    if (!CheckTypedFields(page, show,
                          {{IDC_RP_COMMENT_LONG, 0, kOrderCommentLength, kTypedTextNoComma},
                           {IDC_RP_COMMENT_SHORT, 0, kOrderCommentLength, kTypedTextNoComma}})) {
        return 0;
    }
    // The minimum is required only while the automatic discount is ticked, and the folder below
    // only while saving to a file is. An empty field behind an unticked box therefore does not
    // block the page.
    if (DialogItemChecked(page, IDC_PO_AUTO_DISCOUNT) && !CheckRequiredItem(page, IDC_PO_MIN_DISCOUNT, show, IDC_PO_MIN_DISCOUNT_LABEL)) {
        return 0;
    }
    if (DialogItemChecked(page, IDC_PO_SAVE_TO_FILE) && !CheckRequiredItem(page, IDC_PO_FOLDER, show, IDC_PO_FOLDER_LABEL)) return 0;
    return 1;
}

void PosOrderParamsPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    settings->SetBrokerRef(kPosOrderParamsKind, 0, GetDlgItemString(page, IDC_RP_COMMENT_LONG).c_str());
    settings->SetBrokerRef(kPosOrderParamsKind, 1, GetDlgItemString(page, IDC_RP_COMMENT_SHORT).c_str());
    settings->SetAutoRolloverDiscount(kPosOrderParamsKind, 0, DialogItemChecked(page, IDC_PO_AUTO_DISCOUNT));
    settings->SetMinRolloverDiscount(
        kPosOrderParamsKind, 0,
        PageNumber(page, IDC_PO_MIN_DISCOUNT, CVantrel_RolloverOptions::GetMinRolloverDiscount(kPosOrderParamsKind, 0)));
    settings->SetSaveDonorsOrdersTri(kPosOrderParamsKind, DialogItemChecked(page, IDC_PO_SAVE_TO_FILE));
    settings->SetDonorsOrdersTri(kPosOrderParamsKind, GetDlgItemString(page, IDC_PO_FOLDER).c_str());
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK PosOrderParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // This page has no parameter list, hence the null window; the record is needed for its
            // enabled switch. It has to be attached before the subscription, as an event makes
            // Enable read it.
            SetPageParams(page, new PAGE_PARAMS(nullptr));
            SendDialogItemMessage(page, IDC_RP_COMMENT_LONG, EM_LIMITTEXT, kOrderCommentLength, 0);
            SendDialogItemMessage(page, IDC_RP_COMMENT_SHORT, EM_LIMITTEXT, kOrderCommentLength, 0);
            SubclassPathEdit(DialogItem(page, IDC_PO_FOLDER));
            SubscribeEvent(kEventRolloverSpotChanged, page, FollowPageSwitch<PosOrderParamsPage_Enable>);
            break;
        case WM_DESTROY:
            // The subscription ends before the record is freed, so no event can reach the page in
            // between.
            UnsubscribeAllEvents(page);
            delete static_cast<PAGE_PARAMS*>(TakePageParams(page));
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // Both checkboxes control the state of other fields, so a click on either recomputes
            // the whole page.
            if ((id == IDC_PO_AUTO_DISCOUNT || id == IDC_PO_SAVE_TO_FILE) && code == BN_CLICKED) {
                PosOrderParamsPage_Enable(page, nullptr);
            } else if (id == IDC_PO_CHOOSE_FOLDER && code == BN_CLICKED) {
                ChooseFolder(page);
            }
            break;
        }
        default: break;
    }
    // The scrolling procedure also gets the messages handled above, and its result is the page's
    // result.
    return ScrollingPageProc(page, message, wParam, lParam);
}

const SETTINGS_PAGE_FEATURE kPosOrderParamsPage = {PosOrderParamsPage_DlgProc, PosOrderParamsPage_Load,
                                                   PosOrderParamsPage_Enable, PosOrderParamsPage_Validate,
                                                   PosOrderParamsPage_Save};
