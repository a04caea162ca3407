/*
 * Runs the settings page whose check boxes decide what is closed and by which criteria. Load
 * copies the stored settings into the boxes, clicks then change only the boxes, and Save writes
 * them back, so until then the controls are the page's only state. A click keeps a group's main
 * box and its criteria in step, fires events with the new values for pages that follow them, and
 * calls Enable to grey what no longer applies. Boxes of a market that is switched off are neither
 * loaded nor saved, which leaves their stored settings as they were.
 */
#include <string>

#include "closing/ui/closing_pages.h"
#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "model/market_table.h"
#include "pickers/file_choice.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

// The most characters the user can enter as the small-lot class code.
constexpr int kClosingSwitchesClassCodeLength = 12;

bool StockOn() { return IsMarketEnabled(kStockMarketId); }
bool FxOn() { return IsMarketEnabled(kFxMarketId); }
bool DerivativesOn() { return IsMarketEnabled(kDerivativesMarketId); }

// Listeners get the box's state as 1 or 0 in the first event argument; the other two are unused.
void Fire(int eventId, bool on) { FireEvent(eventId, on ? 1 : 0, 0, 0); }

// The options boxes go with the derivatives criteria: without them there is nothing to close options by.
void ClearOptionsBoxes(HWND page) {
    SetDialogItemChecked(page, IDC_CS_OPTIONS, false);
    // Of the three boxes cleared here only the options box has an event; the other two change
    // silently. It is fired even when the box was already clear.
    Fire(kEventCloseOptions, false);
    SetDialogItemChecked(page, IDC_CS_THEORETICAL_PRICE, false);
    SetDialogItemChecked(page, IDC_CS_SKIP_OPPOSITE, false);
}

// The focus moves to the group's main box before the caller runs Enable, which greys the criterion
// just clicked. A disabled control that kept the focus would leave the keyboard without a target.
void UncheckAndFocus(HWND page, int id) {
    SetDialogItemChecked(page, id, false);
    SetFocus(DialogItem(page, id));
}

// Runs after the clicked box has taken its new state. Boxes set from code send no BN_CLICKED, so a
// case that changes other boxes must fire their events itself.
void ClosingSwitchesOnClick(HWND page, int id) {
    switch (id) {
        case IDC_CS_STOCK: {
            const bool on = DialogItemChecked(page, IDC_CS_STOCK);
            SetDialogItemChecked(page, IDC_CS_BY_DISCOUNTS, on);
            SetDialogItemChecked(page, IDC_CS_BY_MARGIN_LEVEL, on);
            Fire(kEventCloseByFundsLevel, on);
            Fire(kEventCloseByMarginLevel, on);
            ClosingSwitchesPage_Enable(page, nullptr);
            break;
        }
        case IDC_CS_BY_DISCOUNTS:
        case IDC_CS_BY_MARGIN_LEVEL:
            // A group cannot stay on without a criterion. Unticking discounts while margin level
            // is ticked only fires the discounts event; with margin level clear too, the stock box
            // is unticked and both criteria are greyed. The other criterion needs no event then,
            // as its own click has already sent one.
            if (!DialogItemChecked(page, IDC_CS_BY_DISCOUNTS) && !DialogItemChecked(page, IDC_CS_BY_MARGIN_LEVEL)) {
                UncheckAndFocus(page, IDC_CS_STOCK);
                ClosingSwitchesPage_Enable(page, nullptr);
            }
            Fire(id == IDC_CS_BY_DISCOUNTS ? kEventCloseByFundsLevel : kEventCloseByMarginLevel, DialogItemChecked(page, id));
            break;
        case IDC_CS_FX:
            Fire(kEventCloseOnFxMarket, DialogItemChecked(page, IDC_CS_FX));
            ClosingSwitchesPage_Enable(page, nullptr);
            break;
        case IDC_CS_DERIVATIVES: {
            const bool on = DialogItemChecked(page, IDC_CS_DERIVATIVES);
            SetDialogItemChecked(page, IDC_CS_FUT_BY_SPOT, on);
            SetDialogItemChecked(page, IDC_CS_FUT_BY_FUT, on);
            Fire(kEventCloseFuturesBySpot, on);
            Fire(kEventCloseFuturesByFut, on);
            // The futures box has just been given the main box's state, so the options boxes are
            // cleared only when the whole group is switched off.
            if (!DialogItemChecked(page, IDC_CS_FUT_BY_FUT)) ClearOptionsBoxes(page);
            ClosingSwitchesPage_Enable(page, nullptr);
            break;
        }
        case IDC_CS_FUT_BY_SPOT:
        case IDC_CS_FUT_BY_FUT:
            if (!DialogItemChecked(page, IDC_CS_FUT_BY_SPOT) && !DialogItemChecked(page, IDC_CS_FUT_BY_FUT)) {
                ClearOptionsBoxes(page);
                UncheckAndFocus(page, IDC_CS_DERIVATIVES);
                ClosingSwitchesPage_Enable(page, nullptr);
            }
            Fire(id == IDC_CS_FUT_BY_SPOT ? kEventCloseFuturesBySpot : kEventCloseFuturesByFut, DialogItemChecked(page, id));
            break;
        case IDC_CS_OPTIONS:
            Fire(kEventCloseOptions, DialogItemChecked(page, IDC_CS_OPTIONS));
            // The theoretical price applies only while options are closed, so it must not stay
            // ticked behind a greyed box.
            if (!DialogItemChecked(page, IDC_CS_OPTIONS)) SetDialogItemChecked(page, IDC_CS_THEORETICAL_PRICE, false);
            ClosingSwitchesPage_Enable(page, nullptr);
            break;
        case IDC_CS_SMALL_LOTS:
            Fire(kEventStockSmallLots, DialogItemChecked(page, IDC_CS_SMALL_LOTS));
            ClosingSwitchesPage_Enable(page, nullptr);
            break;
        case IDC_CS_LOAD_FILTER: ClosingSwitchesPage_Enable(page, nullptr); break;
        case IDC_CS_CHOOSE_FILE: {
            // The chooser starts from the path in the field, and the field is rewritten only when
            // a file was chosen, so cancelling keeps the old path.
            std::string path = GetDlgItemString(page, IDC_CS_FILTER_FILE);
            if (ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_CLIENTS_FILTER_FILE, path)) {
                SetDialogItemText(page, IDC_CS_FILTER_FILE, path.c_str());
            }
            break;
        }
        default: break;
    }
}

}  // namespace

// The values come from static getters; the context is only checked for null. The main stock and
// derivatives boxes have no setting of their own and are derived: discounts off and margin level
// on gives a ticked stock box. Greying is left to Enable.
void ClosingSwitchesPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetDialogItemChecked(page, IDC_CS_LOAD_FILTER, CVantrel_ClosingSettings::GetLoadCloseCodesFilter());
    SetDialogItemText(page, IDC_CS_FILTER_FILE, CVantrel_ClosingSettings::GetCloseCodesFilterFile());
    if (StockOn()) {
        const bool discounts = CVantrel_ClosingSettings::GetCloseByDiscounts();
        const bool marginLevel = CVantrel_ClosingSettings::GetCloseByMarginLevel();
        SetDialogItemChecked(page, IDC_CS_STOCK, discounts || marginLevel);
        SetDialogItemChecked(page, IDC_CS_BY_DISCOUNTS, discounts);
        SetDialogItemChecked(page, IDC_CS_BY_MARGIN_LEVEL, marginLevel);
    }
    // The small-lot pair is read outside the market checks, and Save writes it outside them too;
    // the two must stay alike.
    SetDialogItemChecked(page, IDC_CS_SMALL_LOTS, CVantrel_MarketSlots::GetUseSpecialLotsClass(1));
    SetDialogItemText(page, IDC_CS_SMALL_LOTS_CLASS, CVantrel_MarketSlots::GetSpecialLotsClassCode(1));
    if (FxOn()) SetDialogItemChecked(page, IDC_CS_FX, CVantrel_ClosingSettings::GetCloseCurrencyPositions());
    if (DerivativesOn()) {
        const bool bySpot = CVantrel_ClosingSettings::GetCloseFuturesBySpotRiskParams();
        const bool byFut = CVantrel_ClosingSettings::GetCloseFuturesByFutRiskParams();
        SetDialogItemChecked(page, IDC_CS_DERIVATIVES, bySpot || byFut);
        SetDialogItemChecked(page, IDC_CS_FUT_BY_SPOT, bySpot);
        SetDialogItemChecked(page, IDC_CS_FUT_BY_FUT, byFut);
        SetDialogItemChecked(page, IDC_CS_OPTIONS, CVantrel_ClosingSettings::GetCloseOptionsPositions());
        SetDialogItemChecked(page, IDC_CS_THEORETICAL_PRICE, CVantrel_ClosingSettings::GetUseTheoreticalPrice());
        SetDialogItemChecked(page, IDC_CS_SKIP_OPPOSITE, CVantrel_ClosingSettings::GetSkipOppositePositions());
    }
    SetDialogItemChecked(page, IDC_CS_LONG_NON_MARGIN, CVantrel_ClosingSettings::GetCloseLongNonMarginPositions());
    SetDialogItemChecked(page, IDC_CS_LONG_WITH_FX, CVantrel_ClosingSettings::GetCloseLongWithCurrencyPos());
    SetDialogItemChecked(page, IDC_CS_SUBBROKER, CVantrel_ClosingSettings::GetCloseSubbrokerViaSubclients());
    // Kind 3 can speak for all kinds because Save gives kinds 0 to 3 the same value.
    SetDialogItemChecked(page, IDC_CS_ACTIVE_ORDERS, CVantrel_ClosingSettings::GetConsiderActiveOrders(3));
}

// Works out the greying anew from the markets and the current ticks, so it can be called after any
// change and in any order with others. It unticks nothing: a greyed box keeps its state, and Save
// still stores it if its market is on.
void ClosingSwitchesPage_Enable(HWND page, void*) {
    if (!page) return;
    const bool filter = DialogItemChecked(page, IDC_CS_LOAD_FILTER);
    EnableDlgItem(page, IDC_CS_FILTER_FILE, filter);
    EnableDlgItem(page, IDC_CS_CHOOSE_FILE, filter);
    const bool stock = StockOn() && DialogItemChecked(page, IDC_CS_STOCK);
    EnableDlgItem(page, IDC_CS_STOCK, StockOn());
    EnableDlgItem(page, IDC_CS_BY_DISCOUNTS, stock);
    EnableDlgItem(page, IDC_CS_BY_MARGIN_LEVEL, stock);
    EnableDlgItem(page, IDC_CS_SMALL_LOTS, stock);
    EnableDlgItem(page, IDC_CS_SMALL_LOTS_CLASS, stock && DialogItemChecked(page, IDC_CS_SMALL_LOTS));
    EnableDlgItem(page, IDC_CS_FX, FxOn());
    const bool derivatives = DerivativesOn() && DialogItemChecked(page, IDC_CS_DERIVATIVES);
    EnableDlgItem(page, IDC_CS_DERIVATIVES, DerivativesOn());
    EnableDlgItem(page, IDC_CS_FUT_BY_SPOT, derivatives);
    EnableDlgItem(page, IDC_CS_FUT_BY_FUT, derivatives);
    EnableDlgItem(page, IDC_CS_OPTIONS, derivatives);
    EnableDlgItem(page, IDC_CS_SKIP_OPPOSITE, derivatives);
    EnableDlgItem(page, IDC_CS_THEORETICAL_PRICE, derivatives && DialogItemChecked(page, IDC_CS_OPTIONS));
    EnableDlgItem(page, IDC_CS_SUBBROKER, (DialogItemChecked(page, IDC_CS_STOCK) || DialogItemChecked(page, IDC_CS_FX)) && (StockOn() || FxOn()));
}

// Returns 1 when the page can be saved and stops at the first failed check, so the user meets one
// problem at a time. Each refusal passes the caption of the box that makes the demand and the
// control where it can be met.
int ClosingSwitchesPage_Validate(HWND page, int report) {
    const bool show = report != 0;
    if (DialogItemChecked(page, IDC_CS_LOAD_FILTER) && GetDlgItemString(page, IDC_CS_FILTER_FILE).empty()) {
        return RefusePageField(page, show, GetDlgItemString(page, IDC_CS_LOAD_FILTER).c_str(), IDC_CS_CHOOSE_FILE);
    }
    if (StockOn() && DialogItemChecked(page, IDC_CS_STOCK) && !DialogItemChecked(page, IDC_CS_BY_DISCOUNTS) &&
        !DialogItemChecked(page, IDC_CS_BY_MARGIN_LEVEL)) {
        return RefusePageField(page, show, GetDlgItemString(page, IDC_CS_STOCK).c_str(), IDC_CS_BY_DISCOUNTS);
    }
    if (DialogItemChecked(page, IDC_CS_SMALL_LOTS) &&
        !CheckRequiredItem(page, IDC_CS_SMALL_LOTS_CLASS, show, IDC_CS_SMALL_LOTS_CLASS_LABEL)) {
        return 0;
    }
    if (DerivativesOn() && DialogItemChecked(page, IDC_CS_DERIVATIVES) && !DialogItemChecked(page, IDC_CS_FUT_BY_SPOT) &&
        !DialogItemChecked(page, IDC_CS_FUT_BY_FUT)) {
        return RefusePageField(page, show, GetDlgItemString(page, IDC_CS_DERIVATIVES).c_str(), IDC_CS_FUT_BY_SPOT);
    }
    return 1;
}

// Markets are tested as in Load: boxes that were never filled must not overwrite stored values
// with their blank state. The main stock and derivatives boxes are not stored, since Load derives
// them from their criteria.
void ClosingSwitchesPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    settings->SetLoadCloseCodesFilter(DialogItemChecked(page, IDC_CS_LOAD_FILTER));
    settings->SetCloseCodesFilterFile(GetDlgItemString(page, IDC_CS_FILTER_FILE).c_str());
    if (StockOn()) {
        settings->SetCloseByDiscounts(DialogItemChecked(page, IDC_CS_BY_DISCOUNTS));
        settings->SetCloseByMarginLevel(DialogItemChecked(page, IDC_CS_BY_MARGIN_LEVEL));
    }
    settings->SetUseSpecialLotsClass(1, DialogItemChecked(page, IDC_CS_SMALL_LOTS));
    settings->SetSpecialLotsClassCode(1, GetDlgItemString(page, IDC_CS_SMALL_LOTS_CLASS).c_str());
    if (FxOn()) settings->SetCloseCurrencyPositions(DialogItemChecked(page, IDC_CS_FX));
    if (DerivativesOn()) {
        settings->SetCloseFuturesBySpotRiskParams(DialogItemChecked(page, IDC_CS_FUT_BY_SPOT));
        settings->SetCloseFuturesByFutRiskParams(DialogItemChecked(page, IDC_CS_FUT_BY_FUT));
        settings->SetCloseOptionsPositions(DialogItemChecked(page, IDC_CS_OPTIONS));
        settings->SetUseTheoreticalPrice(DialogItemChecked(page, IDC_CS_THEORETICAL_PRICE));
        settings->SetSkipOppositePositions(DialogItemChecked(page, IDC_CS_SKIP_OPPOSITE));
    }
    settings->SetCloseLongNonMarginPositions(DialogItemChecked(page, IDC_CS_LONG_NON_MARGIN));
    settings->SetCloseLongWithCurrencyPos(DialogItemChecked(page, IDC_CS_LONG_WITH_FX));
    settings->SetCloseSubbrokerViaSubclients(DialogItemChecked(page, IDC_CS_SUBBROKER));
    // One key in the file, kept per closing kind by the settings.
    const bool activeOrders = DialogItemChecked(page, IDC_CS_ACTIVE_ORDERS);
    for (int kind : {3, 0, 1, 2}) settings->SetConsiderActiveOrders(kind, activeOrders);
    // Called last, when the settings already hold all the values of this page.
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK ClosingSwitchesPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SubclassPathEdit(DialogItem(page, IDC_CS_FILTER_FILE));
            // The limit holds for typing and pasting only; a longer code set by Load is still
            // shown whole.
            SendDialogItemMessage(page, IDC_CS_SMALL_LOTS_CLASS, EM_LIMITTEXT, kClosingSwitchesClassCodeLength, 0);
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) ClosingSwitchesOnClick(page, LOWORD(wParam));
            break;
        default: break;
    }
    // Handled messages reach the common page procedure too, so the cases above end with break and
    // not with a return.
    return ScrollingPageProc(page, message, wParam, lParam);
}
