/*
 * Runs the settings page for the FX market's closing classes and currency records. WM_INITDIALOG
 * allocates a record with a working set and hangs it on the window as a property; Load fills it,
 * the buttons and the list's notifications change it, Save hands it to the settings and WM_DESTROY
 * frees it. The list rows hold pointers to the set's own elements, so set and rows must change
 * together: a row goes before its element does. Enable follows each change to keep the buttons in
 * line with the selection and the set.
 */
#include <string>

#include "closing/ui/closing_pages.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "pickers/class_combo.h"
#include "pickers/curr_pair_dlg.h"
#include "pickers/currency_records_list.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

const char kFxMarketParamsProp[] = "PARAMS_PROP";

// The page's working set of the FX market's closing records, handed to the settings only on save.
struct FxPageRecord {
    HWND list = nullptr;
    CURRENCY_RECORD_SET records;
};

// Null before WM_INITDIALOG has stored the property and after WM_DESTROY has removed it, so
// callers must check the result.
FxPageRecord* FxMarketRecord(HWND page) { return static_cast<FxPageRecord*>(GetPropA(page, kFxMarketParamsProp)); }

// The host's FX classes with or without the small-lot flag.
bool OffersFxClosingClass(const CLASS_INFO& info, bool smallLots) {
    // The masked flag is turned into a bool before the comparison; a raw mask of 8, say, would
    // never equal true.
    return info.type == kClassKindFx && ((info.flags & kClassSmallLotsFlag) != 0) == smallLots;
}

bool FxMarketSmallLotsOn(HWND page) { return DialogItemCheck(page, IDC_FXP_SMALL_LOTS) == BST_CHECKED; }

bool EditRecord(HWND page, FxPageRecord& record, CURRENCY_RECORD& currency) {
    const std::string mainClass = ComboClassCode(DialogItem(page, IDC_FXP_CLASS));
    // With small lots off the editor gets an empty class, even if the combo still shows one.
    const std::string smallLotClass = FxMarketSmallLotsOn(page) ? ComboClassCode(DialogItem(page, IDC_FXP_SMALL_LOTS_CLASS)) : "";
    return RunEditCurrPairDlg(page, &currency, false, mainClass.c_str(), smallLotClass.c_str(), IsNewCurrencyCode,
                              &record.records);
}

void FxMarketAdd(HWND page, FxPageRecord& record) {
    CURRENCY_RECORD currency(kFxClosingMarketSlot, "");
    if (!EditRecord(page, record, currency)) return;
    // A record equal to one already in the set is not inserted and gets no second row. The row
    // points at the set's element, not at the local copy; the const_cast lets FxMarketEdit change
    // it in place, which must leave its order in the set alone.
    const auto inserted = record.records.insert(currency);
    if (inserted.second) InsLineWithData(record.list, const_cast<CURRENCY_RECORD*>(&*inserted.first));
}

// An existing record keeps its code in the editor, so it keeps its place in the set.
void FxMarketEdit(HWND page, FxPageRecord& record) {
    auto* currency = static_cast<CURRENCY_RECORD*>(GetSelectedRowData(record.list));
    if (!currency) return;
    if (EditRecord(page, record, *currency)) UpdateLineWithData(record.list, currency);
}

void FxMarketRemove(FxPageRecord& record) {
    auto* currency = static_cast<CURRENCY_RECORD*>(GetSelectedRowData(record.list));
    if (!currency) return;
    // The key is built while the record still exists; slot and code are enough to find it. The
    // erase comes last because it destroys what the row and this pointer refer to.
    const CURRENCY_RECORD key(kFxClosingMarketSlot, currency->GetCode());
    DelLineWithData(record.list, currency);
    record.records.erase(key);
}

void FxMarketOnCommand(HWND page, int id) {
    FxPageRecord* record = FxMarketRecord(page);
    if (!record) return;
    switch (id) {
        case IDC_FXP_ADD: FxMarketAdd(page, *record); break;
        case IDC_FXP_EDIT: FxMarketEdit(page, *record); break;
        case IDC_FXP_REMOVE: FxMarketRemove(*record); break;
        case IDC_FXP_CLEAR:
            DeleteDataRows(record->list);
            record->records.clear();
            break;
        case IDC_FXP_RESET:
            // The rows go first, since replacing the set destroys the elements they point to.
            DeleteDataRows(record->list);
            record->records = CVantrel_MarketSlots::GetDefaultMarketClassSet(kFxClosingMarketSlot);
            FillCurrencyRecordsList(record->list, record->records);
            break;
        case IDC_FXP_SMALL_LOTS: FireEvent(kEventFxSmallLotsClass, FxMarketSmallLotsOn(page) ? 1 : 0, 0, 0); break;
        // Commands not handled here change nothing, so they skip the Enable call below.
        default: return;
    }
    FxMarketParamsPage_Enable(page, nullptr);
}

}  // namespace

// Needs the record made in WM_INITDIALOG and does nothing without it. The settings' records are
// taken into the working set, so later edits can be dropped by not saving.
void FxMarketParamsPage_Load(HWND page, void* context) {
    FxPageRecord* record = FxMarketRecord(page);
    if (!page || !context || !record) return;
    record->records = CVantrel_MarketSlots::GetCurrencyPairs(kFxClosingMarketSlot);
    FillCurrencyRecordsList(record->list, record->records);
    FillClassCombo(DialogItem(page, IDC_FXP_CLASS),
                   CVantrel_MarketSlots::GetDefaultMarketClassCode(kFxClosingMarketSlot),
                   CVantrel_MarketSlots::GetMarketClassCode(kFxClosingMarketSlot), false, OffersFxClosingClass);
    SetDialogItemCheck(
        page, IDC_FXP_SMALL_LOTS,
        CVantrel_MarketSlots::GetUseSpecialLotsClass(kFxClosingMarketSlot) ? BST_CHECKED : BST_UNCHECKED);
    FillClassCombo(DialogItem(page, IDC_FXP_SMALL_LOTS_CLASS),
                   CVantrel_MarketSlots::GetDefaultSpecialLotsClassCode(kFxClosingMarketSlot),
                   CVantrel_MarketSlots::GetSpecialLotsClassCode(kFxClosingMarketSlot), true, OffersFxClosingClass);
}

void FxMarketParamsPage_Enable(HWND page, void*) {
    if (!page) return;
    const FxPageRecord* record = FxMarketRecord(page);
    const bool selected = record && GetSelectedRowData(record->list);
    EnableDlgItem(page, IDC_FXP_EDIT, selected);
    EnableDlgItem(page, IDC_FXP_REMOVE, selected);
    EnableDlgItem(page, IDC_FXP_CLEAR, record && !record->records.empty());
    // Reset stays available with an empty list, as it brings the default records back.
    EnableDlgItem(page, IDC_FXP_RESET, true);
    EnableDlgItem(page, IDC_FXP_SMALL_LOTS_CLASS, FxMarketSmallLotsOn(page));
}

int FxMarketParamsPage_Validate(HWND page, int report) {
    if (FxMarketSmallLotsOn(page) && !CheckRequiredItem(page, IDC_FXP_SMALL_LOTS_CLASS, report != 0, IDC_FXP_SMALL_LOTS_LABEL)) {
        return 0;
    }
    return 1;
}

void FxMarketParamsPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    if (const FxPageRecord* record = FxMarketRecord(page)) settings->SetCurrencyPairs(kFxClosingMarketSlot, record->records);
    settings->SetMarketClassCode(kFxClosingMarketSlot, ComboClassCode(DialogItem(page, IDC_FXP_CLASS)).c_str());
    settings->SetUseSpecialLotsClass(kFxClosingMarketSlot, FxMarketSmallLotsOn(page));
    // The small-lot class is stored even with its box off, so the choice is not lost while unused.
    settings->SetSpecialLotsClassCode(kFxClosingMarketSlot,
                                      ComboClassCode(DialogItem(page, IDC_FXP_SMALL_LOTS_CLASS)).c_str());
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK FxMarketParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* record = new FxPageRecord;
            record->list = DialogItem(page, IDC_FXP_LIST);
            SetupCurrencyRecordsList(record->list, IDS_FX_COL_INSTRUMENTS);
            SetPropA(page, kFxMarketParamsProp, record);
            break;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) FxMarketOnCommand(page, LOWORD(wParam));
            break;
        case kListNotifyMessage: {
            FxPageRecord* record = FxMarketRecord(page);
            // The notification carries a pointer to its code; a null pointer is read as code 0.
            const int code = lParam ? *reinterpret_cast<const int32_t*>(lParam) : 0;
            if (!record) return 0;
            switch (code) {
                case kListNotifyActivate: FxMarketEdit(page, *record); break;
                case kListNotifySelection: FxMarketParamsPage_Enable(page, nullptr); break;
                case kListNotifyRefill:
                    // The rows are rebuilt from the working set, not from the settings, so unsaved
                    // changes stay. The selection may be gone afterwards, hence the Enable call.
                    FillCurrencyRecordsList(record->list, record->records);
                    FxMarketParamsPage_Enable(page, nullptr);
                    break;
                default: break;
            }
            return 0;
        }
        case WM_DESTROY:
            delete FxMarketRecord(page);
            // Windows expects a window's properties to be removed before it is gone; this also
            // keeps later messages from finding the freed record.
            RemovePropA(page, kFxMarketParamsProp);
            break;
        default: break;
    }
    return ScrollingPageProc(page, message, wParam, lParam);
}
