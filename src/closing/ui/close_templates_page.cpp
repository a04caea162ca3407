/*
 * Edits a private copy of the closing rules on a settings page and hands it to the settings on
 * save. The copy and the closing switches live in a record attached to the page window as a
 * property, and the handlers find it there. Loading creates the record, the commands change the
 * set and the list together, and destroying the window frees it. List rows point at elements of
 * that set, so a row is taken out before its element is erased and put back from the element's new
 * place. Switch events from outside update the record and refill the list.
 */
#include <string>

#include "closing/closing.h"
#include "closing/ui/close_rule_dlg.h"
#include "closing/ui/close_template_dlg.h"
#include "closing/ui/closing_pages.h"
#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

const char kCloseTemplatesParamsProp[] = "PARAMS_PROP";

// The page's own copy of the rules, edited until the sheet is accepted, and the closing switches as the
// "Closing positions" page has them now.
struct TemplatesPageRecord {
    CLOSE_POS_RULE_SET rules;
    bool fundsLevel = false;
    bool marginLevel = false;
    bool fx = false;
    bool futuresBySpot = false;
    bool futuresByFut = false;
    bool options = false;
    TEXT_SEARCH_FILTER filter;  // the filter edit's text as of the last refill
};

// Null before the page is loaded and after its record is freed, so callers check the result.
TemplatesPageRecord* CloseTemplatesRecord(HWND page) { return static_cast<TemplatesPageRecord*>(GetPropA(page, kCloseTemplatesParamsProp)); }
HWND List(HWND page) { return DialogItem(page, IDC_TP_LIST); }

// Called by FillCloseRulesList with the list's parent and by ShowRule with the page itself; both
// are the same window, which is how the record is found. Types 0 and 3 pass when at least one of
// three switches is on. Types outside 0 to 3 depend on the text filter alone.
bool PassesPageFilter(HWND page, const CLOSE_POS_RULE* rule) {
    const TemplatesPageRecord* record = CloseTemplatesRecord(page);
    if (!record || !rule) return false;
    switch (rule->ClosingType) {
        case 1:
            if (!record->marginLevel) return false;
            break;
        case 2:
            if (!record->futuresByFut) return false;
            break;
        case 0:
        case 3:
            if (!record->fundsLevel && !record->fx && !record->futuresBySpot) return false;
            break;
        default: break;
    }
    return record->filter.Matches(ToUpperString(rule->Name).c_str());
}

void CloseTemplatesRefill(HWND page) {
    TemplatesPageRecord* record = CloseTemplatesRecord(page);
    if (!record) return;
    // The filter is taken from the edit before the rows are judged, because PassesPageFilter reads
    // the stored filter and not the control.
    record->filter.Init(GetDlgItemString(page, IDC_TP_FILTER).c_str());
    FillCloseRulesList(List(page), &record->rules, PassesPageFilter);
}

CLOSE_PERMISSIONS Permissions(const TemplatesPageRecord& record) {
    CLOSE_PERMISSIONS permissions;
    permissions.ByFundsLevel = record.fundsLevel;
    permissions.ByMarginLevel = record.marginLevel;
    permissions.CurrencyPositions = record.fx;
    // Derivatives are permitted when either way of closing them is. With futuresBySpot off and
    // futuresByFut on, this is true, DerivativesBySpotParams is false and DerivativesByFutParams
    // is true.
    permissions.Derivatives = record.futuresBySpot || record.futuresByFut;
    permissions.DerivativesBySpotParams = record.futuresBySpot;
    permissions.DerivativesByFutParams = record.futuresByFut;
    permissions.Options = record.options;
    return permissions;
}

// Shows the rule of the set (when the filter lets it through) and, when asked, selects it.
void ShowRule(HWND page, const CLOSE_POS_RULE& rule, bool select) {
    // The reference must be to an element of the record's set, since the row keeps its address. A
    // rule hidden by the filter gets no row, and the selection is left alone.
    if (!PassesPageFilter(page, &rule)) return;
    auto* data = const_cast<CLOSE_POS_RULE*>(&rule);
    // Removing a possible earlier row first keeps the same element from being listed twice.
    DelLineWithData(List(page), data);
    InsLineWithData(List(page), data);
    if (select) SetSelectionWithData(List(page), data);
}

const CLOSE_POS_RULE* SelectedRule(HWND page) {
    return static_cast<const CLOSE_POS_RULE*>(GetSelectedRowData(List(page)));
}

void TellUser(HWND page, const std::string& text) {
    HostMessageBox(page, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
}

void CloseTemplatesAdd(HWND page) {
    TemplatesPageRecord* record = CloseTemplatesRecord(page);
    if (!record) return;
    CLOSE_POS_RULE rule;
    // A new rule starts with a type that the switches allow: funds level if one of its three
    // switches is on, otherwise margin level, otherwise derivatives. With only marginLevel and
    // futuresByFut on, it starts as margin level with PropPos 0.
    if (record->fundsLevel || record->fx || record->futuresBySpot) {
        rule.ClosingType = kClosingByFundsLevel;
        rule.PropPos = 2;
    } else {
        rule.ClosingType = record->marginLevel ? kClosingByMarginLevel : kClosingOnDerivatives;
        rule.PropPos = 0;
    }
    const CLOSE_PERMISSIONS permissions = Permissions(*record);
    if (!EditCloseRule(page, &rule, true, &permissions, &record->rules)) return;
    // The set stores its own copy, and the row must point at that one rather than at the local
    // variable. If the key is already taken, nothing is inserted and the list does not change.
    const auto inserted = record->rules.insert(rule);
    if (inserted.second) ShowRule(page, *inserted.first, true);
}

void CloseTemplatesEdit(HWND page) {
    TemplatesPageRecord* record = CloseTemplatesRecord(page);
    const CLOSE_POS_RULE* selected = SelectedRule(page);
    if (!record || !selected) return;
    // The dialog works on a copy because an element of an ordered set must not have its key
    // changed in place. Cancelling then needs no undo.
    CLOSE_POS_RULE edited = *selected;
    const CLOSE_PERMISSIONS permissions = Permissions(*record);
    if (!EditCloseRule(page, &edited, false, &permissions, &record->rules)) return;
    // Copied because the selected pointer refers to an element that the replacement below takes
    // out of the set; after that call the pointer must not be used.
    const CLOSE_POS_RULE before = *selected;
    DelLineWithData(List(page), const_cast<CLOSE_POS_RULE*>(selected));
    // The old rule stays in the set when the edited one cannot take its place.
    const bool replaced = ReplaceClosePosRule(record->rules, before, edited);
    // Looked up again by key, since a replaced rule is a new element with its own address. If the
    // replacement was refused, the old rule gets its row back.
    const auto shown = record->rules.find(replaced ? edited : before);
    if (shown != record->rules.end()) ShowRule(page, *shown, true);
    if (!replaced) TellUser(page, FormatResText(IDS_RULE_NOT_REPLACED, edited.Name));
}

void CloseTemplatesRemove(HWND page) {
    TemplatesPageRecord* record = CloseTemplatesRecord(page);
    const CLOSE_POS_RULE* selected = SelectedRule(page);
    // The check for the default rule is repeated here because a list notification also leads to
    // this function, without passing through the disabled button.
    if (!record || !selected || selected->TemplateType == kRuleAllClients) return;
    if (HostMessageBox(page, LoadResString(IDS_DELETE_RECORD_QUESTION).c_str(), LoadResString(IDS_ATTENTION).c_str(),
                       MB_YESNO | MB_ICONWARNING) != IDYES) {
        return;
    }
    // The element is found while the selected pointer is still good; the row goes next and the
    // element last, so no row is left pointing at an erased rule.
    const auto found = record->rules.find(*selected);
    DelLineWithData(List(page), const_cast<CLOSE_POS_RULE*>(selected));
    if (found != record->rules.end()) record->rules.erase(found);
}

// Makes the selected template the default of its closing type and turns the former default into an
// ordinary template. If B is selected and A is the default of the same type, both rows and both
// elements are taken out, then B returns as default and A as template. All refusals come before
// the first change, so a refused call leaves the set and the list as they were.
void MakeDefault(HWND page) {
    TemplatesPageRecord* record = CloseTemplatesRecord(page);
    const CLOSE_POS_RULE* selected = SelectedRule(page);
    if (!record || !selected || selected->TemplateType != kRuleTemplate) return;
    CLOSE_POS_RULE chosen = *selected;
    // This probe carries just the kind and the closing type, without a name, to find the current
    // default of that type.
    CLOSE_POS_RULE key;
    key.TemplateType = kRuleAllClients;
    key.ClosingType = chosen.ClosingType;
    const auto oldDefault = record->rules.find(key);
    const bool hadDefault = oldDefault != record->rules.end();
    CLOSE_POS_RULE former;
    if (hadDefault) {
        former = *oldDefault;
        former.TemplateType = kRuleTemplate;
        // The former default becomes an ordinary template under its own name; another ordinary template
        // of that name would take its place in the set and one of the two would be lost.
        const auto clash = record->rules.find(former);
        // A clash with the selected rule itself does no harm, because that rule gives up its key
        // by becoming the default: template A can replace a default also named A.
        if (clash != record->rules.end() && &*clash != selected) {
            TellUser(page, FormatResText(IDS_DEFAULT_NOT_MADE, chosen.Name, former.Name));
            return;
        }
    }
    HWND list = List(page);
    DelLineWithData(list, const_cast<CLOSE_POS_RULE*>(selected));
    // The copy still has its old kind here, so it finds the element; changing TemplateType earlier
    // would make the lookup miss. From here on the selected pointer is dangling.
    record->rules.erase(record->rules.find(chosen));
    if (hadDefault) {
        // The former default has to leave before the new one is inserted, or the insertion would
        // be turned down for an equal key.
        const auto old = record->rules.find(key);
        DelLineWithData(list, const_cast<CLOSE_POS_RULE*>(&*old));
        record->rules.erase(old);
    }
    chosen.TemplateType = kRuleAllClients;
    const auto made = record->rules.insert(chosen);
    if (made.second) ShowRule(page, *made.first, true);
    if (hadDefault) {
        const auto kept = record->rules.insert(former);
        // Shown without selecting it, so the selection stays on the new default.
        if (kept.second) ShowRule(page, *kept.first, false);
    }
}

bool CloseTemplatesOnEvent(void* subscriber, int eventId, INT_PTR a, INT_PTR, INT_PTR) {
    HWND page = static_cast<HWND>(subscriber);
    TemplatesPageRecord* record = CloseTemplatesRecord(page);
    if (!record) return false;
    const bool on = a != 0;
    switch (eventId) {
        case kEventCloseByFundsLevel: record->fundsLevel = on; break;
        case kEventCloseByMarginLevel: record->marginLevel = on; break;
        case kEventCloseOnFxMarket: record->fx = on; break;
        case kEventCloseFuturesBySpot: record->futuresBySpot = on; break;
        case kEventCloseFuturesByFut: record->futuresByFut = on; break;
        // The options switch takes no part in the page filter or the buttons, so no refill
        // follows. Its value is picked up by Permissions at the next edit.
        case kEventCloseOptions: record->options = on; return false;
        default: return false;
    }
    CloseTemplatesRefill(page);
    CloseTemplatesPage_Enable(page, nullptr);
    return false;
}

// Also works with no record attached: deleting null does nothing and removing an absent property
// is harmless. Loading relies on this the first time.
void FreeRecord(HWND page) {
    delete CloseTemplatesRecord(page);
    RemovePropA(page, kCloseTemplatesParamsProp);
}

}  // namespace

void CloseTemplatesPage_Load(HWND page, void* context) {
    if (!page || !context) return;
    FreeRecord(page);
    auto* record = new TemplatesPageRecord;
    record->rules = CVantrel_CloseRules::GetClosePosRules();
    // A switch counts only if its market is enabled too. Currency closing accepts either the stock
    // or the FX market: with the setting on, stock off and FX on, fx is true.
    const bool stock = IsMarketEnabled(kStockMarketId);
    const bool derivatives = IsMarketEnabled(kDerivativesMarketId);
    record->fundsLevel = CVantrel_ClosingSettings::GetCloseByDiscounts() && stock;
    record->marginLevel = CVantrel_ClosingSettings::GetCloseByMarginLevel() && stock;
    record->fx = CVantrel_ClosingSettings::GetCloseCurrencyPositions() && (stock || IsMarketEnabled(kFxMarketId));
    record->futuresBySpot = CVantrel_ClosingSettings::GetCloseFuturesBySpotRiskParams() && derivatives;
    record->futuresByFut = CVantrel_ClosingSettings::GetCloseFuturesByFutRiskParams() && derivatives;
    record->options = CVantrel_ClosingSettings::GetCloseOptionsPositions() && derivatives;
    // The record is attached before subscribing and refilling, because both the event handler and
    // the refill reach it through the property.
    SetPropA(page, kCloseTemplatesParamsProp, record);
    for (int eventId : {kEventCloseByFundsLevel, kEventCloseByMarginLevel, kEventCloseOnFxMarket,
                        kEventCloseFuturesBySpot, kEventCloseFuturesByFut, kEventCloseOptions}) {
        SubscribeEvent(eventId, page, CloseTemplatesOnEvent);
    }
    CloseTemplatesRefill(page);
}

void CloseTemplatesPage_Enable(HWND page, void*) {
    if (!page) return;
    const TemplatesPageRecord* record = CloseTemplatesRecord(page);
    const CLOSE_POS_RULE* selected = SelectedRule(page);
    // Adding needs a switch that allows some closing type; the options switch alone does not.
    // Editing is open for whatever rule is selected, removing excludes defaults, and only an
    // ordinary template can be made default, which leaves out client rules.
    EnableDlgItem(page, IDC_TP_ADD,
                  record && (record->fundsLevel || record->fx || record->marginLevel || record->futuresBySpot ||
                             record->futuresByFut));
    EnableDlgItem(page, IDC_TP_EDIT, selected != nullptr);
    EnableDlgItem(page, IDC_TP_REMOVE, selected && selected->TemplateType != kRuleAllClients);
    EnableDlgItem(page, IDC_TP_MAKE_DEFAULT, selected && selected->TemplateType == kRuleTemplate);
}

int CloseTemplatesPage_Validate(HWND page, int report) { return AcceptPage(page, report); }

void CloseTemplatesPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    // Without a record the settings keep their rules, but the page is still reported as closed.
    if (const TemplatesPageRecord* record = CloseTemplatesRecord(page)) settings->SetClosePosRules(record->rules);
    OnSettingsPageClosed(page, settings);
}

// Button states are recomputed after each command and each handled notification, because they
// depend on the selection, which the action may have moved or cleared. List notifications end
// here, while the other messages go on to ScrollingPageProc.
INT_PTR CALLBACK CloseTemplatesPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: SetupCloseRulesList(List(page)); break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (id == IDC_TP_FILTER && code == EN_CHANGE) {
                CloseTemplatesRefill(page);
                CloseTemplatesPage_Enable(page, nullptr);
            } else if (code == BN_CLICKED) {
                switch (id) {
                    case IDC_TP_ADD: CloseTemplatesAdd(page); CloseTemplatesPage_Enable(page, nullptr); break;
                    case IDC_TP_REMOVE: CloseTemplatesRemove(page); CloseTemplatesPage_Enable(page, nullptr); break;
                    case IDC_TP_EDIT: CloseTemplatesEdit(page); CloseTemplatesPage_Enable(page, nullptr); break;
                    case IDC_TP_MAKE_DEFAULT: MakeDefault(page); CloseTemplatesPage_Enable(page, nullptr); break;
                    default: break;
                }
            }
            break;
        }
        case kListNotifyMessage: {
            // The record behind lParam starts with a 32-bit code. A null lParam is read as code 0.
            const int code = lParam ? *reinterpret_cast<const int32_t*>(lParam) : 0;
            switch (code) {
                case kListNotifyActivate: CloseTemplatesEdit(page); CloseTemplatesPage_Enable(page, nullptr); break;
                case kListNotifyRowClick: CloseTemplatesRemove(page); CloseTemplatesPage_Enable(page, nullptr); break;
                case kListNotifySelection: CloseTemplatesPage_Enable(page, nullptr); break;
                case kListNotifyRefill: CloseTemplatesRefill(page); CloseTemplatesPage_Enable(page, nullptr); break;
                default: break;
            }
            return 0;
        }
        case WM_DESTROY:
            // Subscriptions end before the record is freed, so events stop reaching the page
            // before its state is gone.
            UnsubscribeAllEvents(page);
            FreeRecord(page);
            break;
        default: break;
    }
    return ScrollingPageProc(page, message, wParam, lParam);
}
