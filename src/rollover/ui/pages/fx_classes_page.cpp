/*
 * Edits, on a settings page, the currency pairs of one FX market slot together with its main class
 * and an optional small-lot class. The pairs live in a working set owned by the page, and each
 * list row points at an element of it, so rows are removed before elements are erased or the set
 * is replaced. Load fills the set and the controls, commands change them and end in Enable, and
 * Save writes both to the settings. Two events keep the page in step with switches shown
 * elsewhere.
 */
#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/fx_rollover_pages.h"
#include "framework/host/host_records.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "pickers/class_combo.h"
#include "pickers/curr_pair_dlg.h"
#include "pickers/currency_records_list.h"
#include "resources/resource.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kSlot = kFxRolloverMarketSlot;

// The page's working copy of the pairs, handed to the settings only on save; the switches it follows
// are those the other FX pages show now, not the stored ones.
struct FxClassesParams {
    HWND list = nullptr;
    bool rolloverEnabled = false;
    // Read only when the pair editor opens, so a change affects the next edit and needs no refresh
    // of the controls.
    bool twoStep = false;
    CURRENCY_RECORD_SET pairs;
};

FxClassesParams* FxClassesParamsOf(HWND page) { return PageParams<FxClassesParams>(page); }
bool FxClassesSmallLotsOn(HWND page) { return DialogItemCheck(page, IDC_FXC_SMALL_LOTS) == BST_CHECKED; }

// Filter for both class combos. A class must be of one of the two FX kinds and carry the rollover
// flag, and its small-lot flag must equal what the combo asks for, so no class is offered in both.
bool OffersFxRolloverClass(const CLASS_INFO& info, bool smallLots) {
    if (info.type != kClassKindFxSpot && info.type != kClassKindFx) return false;
    if ((info.optionFlags & kClassFxRolloverFlag) == 0) return false;
    // The mask is turned into a bool before comparing: a masked value of 4, say, would not equal
    // true, which converts to 1.
    return ((info.flags & kClassSmallLotsFlag) != 0) == smallLots;
}

bool FxClassesOnEvent(void* subscriber, int event, INT_PTR a, INT_PTR, INT_PTR) {
    HWND page = static_cast<HWND>(subscriber);
    FxClassesParams* params = FxClassesParamsOf(page);
    if (!params) return false;
    if (event == kEventFxRolloverChanged) {
        params->rolloverEnabled = a != 0;
        FxClassesPage_Enable(page, nullptr);
    } else if (event == kEventFxTwoStepChanged) {
        params->twoStep = a != 0;
    }
    return false;
}

// The editor offers the additional instrument only in the two-step schema and the small-lot codes only
// with a small-lot class.
bool EditPair(HWND page, FxClassesParams& params, CURRENCY_RECORD& pair) {
    const std::string mainClass = ComboClassCode(DialogItem(page, IDC_FXC_CLASS));
    // With the box off the editor gets an empty code, even if the disabled combo still holds a
    // choice.
    const std::string smallLotClass = FxClassesSmallLotsOn(page) ? ComboClassCode(DialogItem(page, IDC_FXC_SMALL_LOTS_CLASS)) : "";
    // The set passed along is the working copy, which includes pairs added on the page and not
    // saved yet.
    return RunEditCurrPairDlg(page, &pair, params.twoStep, mainClass.c_str(), smallLotClass.c_str(), IsNewCurrencyCode,
                              &params.pairs);
}

void FxClassesAdd(HWND page, FxClassesParams& params) {
    CURRENCY_RECORD pair(kSlot, "");
    if (!EditPair(page, params, pair)) return;
    const auto inserted = params.pairs.insert(pair);
    // Set elements are const but row data is not, hence the cast. The editor later changes the
    // record in place through this pointer, so whatever orders the set must stay the same. A pair
    // already present adds no row.
    if (inserted.second) InsLineWithData(params.list, const_cast<CURRENCY_RECORD*>(&*inserted.first));
}

// An existing pair keeps its code in the editor, so it keeps its place in the set.
void FxClassesEdit(HWND page, FxClassesParams& params) {
    auto* pair = static_cast<CURRENCY_RECORD*>(GetSelectedRowData(params.list));
    if (pair && EditPair(page, params, *pair)) UpdateLineWithData(params.list, pair);
}

void FxClassesRemove(FxClassesParams& params) {
    auto* pair = static_cast<CURRENCY_RECORD*>(GetSelectedRowData(params.list));
    if (!pair) return;
    // A separate key is built while the record is alive, because the lookup for erasing should not
    // depend on the element being erased.
    const CURRENCY_RECORD key(kSlot, pair->GetCode());
    DelLineWithData(params.list, pair);
    params.pairs.erase(key);
}

void FxClassesOnCommand(HWND page, int id) {
    FxClassesParams* params = FxClassesParamsOf(page);
    if (!params) return;
    switch (id) {
        case IDC_FXC_ADD: FxClassesAdd(page, *params); break;
        case IDC_FXC_EDIT: FxClassesEdit(page, *params); break;
        case IDC_FXC_REMOVE: FxClassesRemove(*params); break;
        case IDC_FXC_CLEAR:
            // The rows hold addresses of the set's elements, so they go before clear() frees them.
            DeleteDataRows(params->list);
            params->pairs.clear();
            break;
        case IDC_FXC_RESET:
            DeleteDataRows(params->list);
            // Assignment replaces the old elements, so the old rows are gone by now and the list
            // is filled from the new ones.
            params->pairs = GetDefaultFxCurrencyPairs();
            FillCurrencyRecordsList(params->list, params->pairs);
            break;
        // Nothing to store, but the break leads to Enable, which switches the small-lot combo with
        // the box.
        case IDC_FXC_SMALL_LOTS: break;
        default: return;
    }
    FxClassesPage_Enable(page, nullptr);
}

// Activating a row acts like the edit button. A refill may change the selection, so the buttons
// that need one are refreshed after it.
void OnListNotify(HWND page, LPARAM lParam) {
    FxClassesParams* params = FxClassesParamsOf(page);
    if (!params || !lParam) return;
    switch (*reinterpret_cast<const int32_t*>(lParam)) {
        case kListNotifyActivate: FxClassesEdit(page, *params); break;
        case kListNotifySelection: FxClassesPage_Enable(page, nullptr); break;
        case kListNotifyRefill:
            FillCurrencyRecordsList(params->list, params->pairs);
            FxClassesPage_Enable(page, nullptr);
            break;
        default: break;
    }
}

}  // namespace

void FxClassesPage_Load(HWND page, void* context) {
    FxClassesParams* params = FxClassesParamsOf(page);
    if (!page || !context || !params) return;
    // The stored switches are only the starting values; events overwrite them while the page is
    // open.
    params->rolloverEnabled = IsFxRolloverEnabled();
    params->twoStep = GetFxUseTwoStepSchema();
    params->pairs = CVantrel_MarketSlots::GetCurrencyPairs(kSlot);
    FillCurrencyRecordsList(params->list, params->pairs);
    FillClassCombo(DialogItem(page, IDC_FXC_CLASS), CVantrel_MarketSlots::GetDefaultMarketClassCode(kSlot),
                   CVantrel_MarketSlots::GetMarketClassCode(kSlot), false, OffersFxRolloverClass);
    FillClassCombo(DialogItem(page, IDC_FXC_SMALL_LOTS_CLASS),
                   CVantrel_MarketSlots::GetDefaultSpecialLotsClassCode(kSlot),
                   CVantrel_MarketSlots::GetSpecialLotsClassCode(kSlot), true, OffersFxRolloverClass);
    SetDialogItemCheck(page, IDC_FXC_SMALL_LOTS,
                       CVantrel_MarketSlots::GetUseSpecialLotsClass(kSlot) ? BST_CHECKED : BST_UNCHECKED);
}

// A page without its record has everything disabled, and `on` keeps the null pointer from being
// used further down. The small-lot combo needs both the rollover switch and its own box.
void FxClassesPage_Enable(HWND page, void*) {
    if (!page) return;
    const FxClassesParams* params = FxClassesParamsOf(page);
    const bool on = params && params->rolloverEnabled;
    const bool selected = on && GetSelectedRowData(params->list);
    EnableDlgItem(page, IDC_FXC_LIST, on);
    EnableDlgItem(page, IDC_FXC_ADD, on);
    EnableDlgItem(page, IDC_FXC_EDIT, selected);
    EnableDlgItem(page, IDC_FXC_REMOVE, selected);
    EnableDlgItem(page, IDC_FXC_CLEAR, on && !params->pairs.empty());
    EnableDlgItem(page, IDC_FXC_RESET, on);
    EnableDlgItem(page, IDC_FXC_CLASS, on);
    EnableDlgItem(page, IDC_FXC_SMALL_LOTS, on);
    EnableDlgItem(page, IDC_FXC_SMALL_LOTS_CLASS, on && FxClassesSmallLotsOn(page));
}

int FxClassesPage_Validate(HWND page, int report) {
    const FxClassesParams* params = FxClassesParamsOf(page);
    // With the rollover off the page passes unchecked, so its disabled controls can't block
    // saving.
    if (!params || !params->rolloverEnabled) return 1;
    const bool show = report != 0;
    if (params->pairs.empty()) {
        return RefusePageField(page, show, GetDlgItemString(page, IDC_FXC_PAIRS_LABEL).c_str(), IDC_FXC_LIST);
    }
    // The small-lot class is required only while its box is checked; an empty choice is fine
    // otherwise.
    if (FxClassesSmallLotsOn(page) && !CheckRequiredItem(page, IDC_FXC_SMALL_LOTS_CLASS, show, IDC_FXC_SMALL_LOTS_LABEL)) return 0;
    return 1;
}

void FxClassesPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    // Only the pairs come from the working copy; the classes and the box are read from the
    // controls, so they are saved even without a record.
    if (const FxClassesParams* params = FxClassesParamsOf(page)) settings->SetCurrencyPairs(kSlot, params->pairs);
    settings->SetMarketClassCode(kSlot, ComboClassCode(DialogItem(page, IDC_FXC_CLASS)).c_str());
    settings->SetUseSpecialLotsClass(kSlot, FxClassesSmallLotsOn(page));
    // Saved whether or not the box is checked, so switching small lots off doesn't lose the class
    // chosen.
    settings->SetSpecialLotsClassCode(kSlot, ComboClassCode(DialogItem(page, IDC_FXC_SMALL_LOTS_CLASS)).c_str());
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK FxClassesPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitRolloverPageFont(page);
            auto* params = new FxClassesParams;
            params->list = DialogItem(page, IDC_FXC_LIST);
            // The record is attached before the list setup and the subscriptions, whose handlers
            // look it up through the page.
            SetPageParams(page, params);
            SetupCurrencyRecordsList(params->list, IDS_FX_ROLLOVER_INSTRUMENTS);
            SubscribeEvent(kEventFxRolloverChanged, page, FxClassesOnEvent);
            SubscribeEvent(kEventFxTwoStepChanged, page, FxClassesOnEvent);
            break;
        }
        case WM_DESTROY:
            // Unsubscribing comes first, so no event finds a record that is being freed.
            UnsubscribeAllEvents(page);
            delete static_cast<FxClassesParams*>(TakePageParams(page));
            break;
        case WM_COMMAND:
            // Zero is BN_CLICKED; a combo's selection change carries another code and is ignored,
            // as the choice is read when needed.
            if (HIWORD(wParam) == 0) FxClassesOnCommand(page, LOWORD(wParam));
            break;
        case kListNotifyMessage: OnListNotify(page, lParam); break;
        default: break;
    }
    return 0;
}

const SETTINGS_PAGE_FEATURE kFxClassesPage = {FxClassesPage_DlgProc, FxClassesPage_Load, FxClassesPage_Enable,
                                              FxClassesPage_Validate, FxClassesPage_Save};
