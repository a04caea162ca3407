/*
 * Runs the settings page for closing orders: their spreads, comment, market classes and main
 * currency. A small state object attached to the window says whether partial lots are in use, and
 * that decides if the separate small-lot spread applies. It is created at WM_INITDIALOG and freed
 * at WM_DESTROY; loading, enabling, validating and saving all look it up. Events from other pages
 * change it while the page is open, so the spread field follows choices that are not saved yet.
 */
#include <cmath>
#include <set>
#include <string>

#include "closing/ui/closing_pages.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/host/plugin_module.h"
#include "pickers/selection_dlgs.h"
#include "resources/resource.h"
#include "settings/class_rows.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

const char kCloseOrderParamsParamsProp[] = "PARAMS_PROP";
// The same limit caps the typing in the field and is checked again by the page's validation.
constexpr int kCloseOrderParamsCurrencyCodeLength = 4;
constexpr int kSpreadDecimals = 2;

// Whether a partial-lots mode is on: [0] the stock market's, [1] the FX market's class; both follow the
// other pages' boxes while the sheet is open.
struct PartialLotsState {
    unsigned char on[2] = {};
    bool Any() const { return on[0] || on[1]; }
};

// Gives null before WM_INITDIALOG and after WM_DESTROY, so callers have to test it.
PartialLotsState* State(HWND page) { return static_cast<PartialLotsState*>(GetPropA(page, kCloseOrderParamsParamsProp)); }
bool PartialLotsOn(HWND page) {
    const PartialLotsState* state = State(page);
    return state && state->Any();
}

// The text field itself holds the chosen classes while the page is open: JoinCodes writes it and
// this reads it back, so both must keep to the comma as separator.
std::set<std::string> ShownClasses(HWND page) {
    std::set<std::string> codes;
    SplitStringToSet(&codes, GetDlgItemString(page, IDC_OP_MKT_CLASSES).c_str(), 0, ',', true);
    return codes;
}

std::string JoinCodes(const std::set<std::string>& codes) {
    std::string text;
    // The set gives the codes sorted and without duplicates, and empty ones are skipped: "", "B"
    // and "A" become "A, B".
    for (const std::string& code : codes) {
        if (code.empty()) continue;
        if (!text.empty()) text += ", ";
        text += code;
    }
    return text;
}

void CloseOrderParamsChooseClasses(HWND page) {
    std::set<std::string> selected = ShownClasses(page);
    // Starting from the selected codes keeps them on offer even when the host no longer lists them
    // as usable for trading.
    std::set<std::string> offered = selected;
    const int count = CFrontClient::GetClassCount();
    CLASS_INFO info;
    for (int i = 0; i < count; ++i) {
        if (info.Load(i, false) && IsHostRowUsableForKind(info, kClassUseForTrading) && info.code[0]) {
            offered.insert(info.code);
        }
    }
    if (RunSelectClassesDlg(page, offered, selected)) SetDialogItemText(page, IDC_OP_MKT_CLASSES, JoinCodes(selected).c_str());
}

// Handles both small-lots events; an event other than the stock one goes to the FX slot, so a
// further subscription would need its own case here.
bool CloseOrderParamsOnEvent(void* subscriber, int eventId, INT_PTR a, INT_PTR, INT_PTR) {
    HWND page = static_cast<HWND>(subscriber);
    PartialLotsState* state = State(page);
    if (!state) return false;
    state->on[eventId == kEventStockSmallLots ? 0 : 1] = a != 0;
    // The text is cleared when the last mode goes off. With stock on and FX off, a stock event
    // with a = 0 empties and disables the field; with both on it leaves them alone.
    if (!state->Any()) SetDialogItemText(page, IDC_OP_SMALL_SPREAD, "");
    CloseOrderParamsPage_Enable(page, nullptr);
    return false;
}

double SpreadOf(HWND page, int id, bool small) {
    return PageNumber(page, id, CVantrel_ClosingSettings::GetCloseSpread(small));
}

}  // namespace

void CloseOrderParamsPage_Load(HWND page, void* context) {
    if (!page || !context) return;
    if (PartialLotsState* state = State(page)) {
        // The modes are refreshed from the settings before the fields are filled, because they
        // decide whether the small-lot spread is shown.
        state->on[0] = CVantrel_MarketSlots::GetUseSpecialLotsClass(1);
        state->on[1] = CVantrel_MarketSlots::GetUseSpecialLotsClass(2);
    }
    // Spreads are stored as fractions and shown multiplied by 100: 0.015 appears as 1.5.
    SetDlgItemNumber(page, IDC_OP_SPREAD, CVantrel_ClosingSettings::GetCloseSpread(false) * 100.0, kSpreadDecimals,
                     false);
    if (PartialLotsOn(page)) {
        SetDlgItemNumber(page, IDC_OP_SMALL_SPREAD, CVantrel_ClosingSettings::GetCloseSpread(true) * 100.0,
                         kSpreadDecimals, false);
    } else {
        SetDialogItemText(page, IDC_OP_SMALL_SPREAD, "");
    }
    SetDialogItemText(page, IDC_OP_COMMENT, CVantrel_ClosingSettings::GetComment());
    SetDialogItemText(page, IDC_OP_MKT_CLASSES, JoinCodes(CVantrel_ClosingSettings::GetCloseMktClasses()).c_str());
    SetDialogItemText(page, IDC_OP_MAIN_CURRENCY, CVantrel_ClosingSettings::GetMainClosePositionCurrencyCode());
}

void CloseOrderParamsPage_Enable(HWND page, void*) {
    if (!page) return;
    EnableDlgItem(page, IDC_OP_SMALL_SPREAD, PartialLotsOn(page));
    EnableDlgItem(page, IDC_OP_MKT_CLASSES, State(page) != nullptr);
    EnableDlgItem(page, IDC_OP_CHOOSE_CLASSES, State(page) != nullptr);
}

// Returns 1 when the page can be saved and 0 at the first failed check; a zero report makes the
// checks silent. The small-lot spread is demanded just while a partial-lots mode is on, since the
// field is empty and disabled otherwise.
int CloseOrderParamsPage_Validate(HWND page, int report) {
    const bool show = report != 0;
    const bool partialLots = PartialLotsOn(page);
    if (!CheckTypedFields(page, show,
                          {{IDC_OP_COMMENT, 0, kOrderCommentLength, 0},
                           {IDC_OP_MAIN_CURRENCY, IDC_OP_MAIN_CURRENCY_LABEL, kCloseOrderParamsCurrencyCodeLength, 0}})) {
        return 0;
    }
    if (partialLots && !CheckRequiredItem(page, IDC_OP_SMALL_SPREAD, show, IDC_OP_SMALL_SPREAD_LABEL)) return 0;
    if (!CheckRequiredItem(page, IDC_OP_MAIN_CURRENCY, show, IDC_OP_MAIN_CURRENCY_LABEL)) return 0;
    return 1;
}

void CloseOrderParamsPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    const double spread = SpreadOf(page, IDC_OP_SPREAD, false);
    settings->SetCloseSpread(false, spread);
    // Without partial lots the small-lot spread is overwritten with the ordinary one, so both
    // stored values are equal and an earlier small-lot value is not kept.
    settings->SetCloseSpread(true, PartialLotsOn(page) ? SpreadOf(page, IDC_OP_SMALL_SPREAD, true) : spread);
    settings->SetComment(GetDlgItemString(page, IDC_OP_COMMENT).c_str());
    settings->SetCloseMktClasses(ShownClasses(page));
    settings->SetMainClosePositionCurrencyCode(GetDlgItemString(page, IDC_OP_MAIN_CURRENCY).c_str());
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK CloseOrderParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The window owns this object. It is attached before the subscriptions because the
            // event handler ignores a page without one.
            SetPropA(page, kCloseOrderParamsParamsProp, new PartialLotsState);
            SendDialogItemMessage(page, IDC_OP_COMMENT, EM_LIMITTEXT, kOrderCommentLength, 0);
            SendDialogItemMessage(page, IDC_OP_MAIN_CURRENCY, EM_LIMITTEXT, kCloseOrderParamsCurrencyCodeLength, 0);
            SubscribeEvent(kEventStockSmallLots, page, CloseOrderParamsOnEvent);
            SubscribeEvent(kEventFxSmallLotsClass, page, CloseOrderParamsOnEvent);
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (id == IDC_OP_CHOOSE_CLASSES && code == BN_CLICKED) {
                CloseOrderParamsChooseClasses(page);
            }
            break;
        }
        case WM_DESTROY:
            // Unsubscribing comes first, so no event can reach the handler with a freed state.
            UnsubscribeAllEvents(page);
            delete State(page);
            RemovePropA(page, kCloseOrderParamsParamsProp);
            break;
        default: break;
    }
    return ScrollingPageProc(page, message, wParam, lParam);
}
