/*
 * Fills a client combo box in two stages and keeps it in step with the caller's selection.
 * FillCombo stores the fill parameters as a window property and shows just the current choice; the
 * first focus, drop-down, selection change or picker request goes through
 * EnsureClientsComboFilled, which builds the whole list and drops the parameters. Item data are
 * pointers to keys in the caller's sets, so those sets must outlive the items. The set and vector
 * variants share templates and differ in which client First returns and in how Replace stores the
 * new choice.
 */
#include "pickers/clients_combo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/virtual_list.h"
#include "model/market_table.h"
#include "pickers/selection_dlgs.h"
#include "resources/resource.h"
#include "settings/file_only_values.h"

namespace {

// FillCombo, EnsureClientsComboFilled and FreeClientsComboParams must all use this one property
// name, or the parameters leak or are never found.
const char kClientsComboParamsProp[] = "sFillClientsComboParams";
constexpr size_t kDisplaySize = FIRM_CLIENT::kDisplayLength + 1;

// Items are added with this text and ShowSelection looks a client up by the same text, so both
// must be formatted here.
std::string DisplayText(const FIRM_CLIENT_TAG& client) {
    char text[kDisplaySize] = {};
    client.Format(text, sizeof text, CVantrel_FileOnlyValues::GetOfflineMode());
    return text;
}

// Null when the combo was never given parameters, and also once the full list is built, since the
// property is then set to null.
sFillClientsComboParams* ClientsComboParams(HWND combo) { return static_cast<sFillClientsComboParams*>(GetPropA(combo, kClientsComboParamsProp)); }

// The count row can only be row 0. The count is tested first because CB_GETITEMDATA on an empty
// combo box answers CB_ERR, which is -1 just like kCountRowData.
bool HasCountRow(HWND combo) {
    return SendMessageA(combo, CB_GETCOUNT, 0, 0) > 0 && SendMessageA(combo, CB_GETITEMDATA, 0, 0) == kCountRowData;
}

// A client of both markets passes whatever is enabled; one whose market type is not known is left
// out while the gate is on.
bool PassesMarketGate(const FIRM_CLIENT_TAG& client, bool spot, bool derivatives) {
    switch (client.GetMarketType()) {
        case FIRM_CLIENT::kSpotMarket: return spot;
        case FIRM_CLIENT::kBothMarkets: return true;
        case FIRM_CLIENT::kDerivativesMarket: return derivatives;
        default: return false;  // not known yet
    }
}

}  // namespace

// Builds the full list the first time the user needs it, keeping the one client shown selected.
void EnsureClientsComboFilled(HWND combo) {
    // The parameters double as the "not filled yet" mark: without them the call does nothing, so
    // it is cheap to make on every notification.
    sFillClientsComboParams* params = ClientsComboParams(combo);
    if (!params) return;
    const FIRM_CLIENT_TAG* shown = nullptr;
    LPARAM data = 0;
    if (ComboGetSelectedData(combo, &data) && data != kCountRowData) shown = reinterpret_cast<const FIRM_CLIENT_TAG*>(data);
    // The shown key may live in the caller's selection, which a fill does not change: a copy keeps it.
    std::set<FIRM_CLIENT_TAG> one;
    if (shown) one.insert(*shown);
    // The combo is emptied only when it shows a single client, which would otherwise be listed
    // twice. A count row stays at row 0 and the clients are appended after it.
    FillClientsComboItems(combo, params->clients, shown != nullptr, params->marketGate, params->filter, params->userData);
    delete params;
    // The property must not keep the deleted pointer: a later call would read it and
    // FreeClientsComboParams would delete it again.
    SetPropA(combo, kClientsComboParamsProp, nullptr);
    if (shown) ShowClientsComboSelection(combo, one);
}

namespace {

// The combo shows a selection of `count` clients whose first is `first`.
void ShowSelection(HWND combo, size_t count, const FIRM_CLIENT_TAG* first) {
    // An old count row goes first in every case. With 1 client chosen after 3, the row that told
    // "3" must not stay in the list.
    if (HasCountRow(combo)) SendMessageA(combo, CB_DELETESTRING, 0, 0);
    if (count == 0 || !first) {
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else if (count == 1) {
        // Selects by text, so the client has to be in the list already: FillCombo adds it just
        // before, and later the full list holds it if it passed the filter and the gate.
        ComboSelectString(combo, DisplayText(*first).c_str(), true);
    } else {
        if (HasCountRow(combo)) SendMessageA(combo, CB_DELETESTRING, 0, 0);
        char number[64] = {};
        FormatInt64(number, sizeof number, static_cast<int64_t>(count), true);
        char text[256] = {};
        snprintf(text, sizeof text, LoadResString(IDS_SELECTED_CLIENTS).c_str(), number);
        // Row 0 is where HasCountRow looks for it. With 3 clients chosen the row is inserted there
        // and the first listed client moves to row 1.
        const int index = ComboInsertItem(combo, 0, text, kCountRowData);
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

// For a set this is the lowest key in its order, for a vector the one chosen first in the list;
// ShowSelection uses it only when it is the sole client.
const FIRM_CLIENT_TAG* First(const std::set<FIRM_CLIENT_TAG>& selected) {
    return selected.empty() ? nullptr : &*selected.begin();
}
const FIRM_CLIENT_TAG* First(const std::vector<FIRM_CLIENT_TAG>& selected) {
    return selected.empty() ? nullptr : &selected.front();
}

// Shared by both fill functions. The list is emptied before the old parameters are freed, and
// freeing them here lets a dialog fill the same combo again without a leak.
template <class Selection>
void FillCombo(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, Selection* selected, int marketGate,
               ClientsComboFilter filter, LPARAM userData) {
    if (!combo) return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    FreeClientsComboParams(combo);
    // Only the pointer to the set is kept, so clients added to the set before the first use are
    // still listed.
    auto* params = new sFillClientsComboParams{clients, marketGate, filter, userData};
    SetPropA(combo, kClientsComboParamsProp, params);
    if (!selected) return;
    const FIRM_CLIENT_TAG* first = First(*selected);
    // This item points into the caller's selection, not into `clients`. The filter is applied to
    // it but the market gate is not, so a chosen client of a disabled market is still shown.
    if (selected->size() == 1 && (!filter || filter(*first, userData))) {
        ComboAddItem(combo, DisplayText(*first).c_str(), reinterpret_cast<LPARAM>(first));
    }
    ShowSelection(combo, selected->size(), first);
}

void Replace(std::set<FIRM_CLIENT_TAG>& selected, const FIRM_CLIENT_TAG& chosen) {
    selected.clear();
    selected.insert(chosen);
}
void Replace(std::vector<FIRM_CLIENT_TAG>& selected, const FIRM_CLIENT_TAG& chosen) {
    selected.clear();
    selected.push_back(chosen);
}

// Turns a notification into a change of the caller's selection. A null `selected` still gets the
// list built but receives no choice.
template <class Selection>
void OnComboNotify(HWND combo, int notifyCode, Selection* selected) {
    switch (notifyCode) {
        case CBN_SELCHANGE: {
            // The selection can change before the list was ever opened, so the full list is built
            // before the current row is read.
            EnsureClientsComboFilled(combo);
            if (!selected) return;
            const LRESULT current = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            if (current < 0) {
                selected->clear();
                return;
            }
            const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(current), 0);
            // Picking the count row itself means no new choice: the clients chosen before stay
            // chosen.
            if (data == kCountRowData || data == CB_ERR || data == 0) return;
            // A copy, because Replace clears the container before it stores the client, and an
            // item may point to a key in that very container.
            const FIRM_CLIENT_TAG chosen = *reinterpret_cast<const FIRM_CLIENT_TAG*>(data);
            // One client replaces the several that were counted, so the row no longer holds. Its
            // removal shifts the rest up: a client picked at row 3 is at row 2 afterwards, hence
            // `current - 1`. That cannot fall below 0, as row 0 was turned away above.
            if (HasCountRow(combo)) {
                SendMessageA(combo, CB_DELETESTRING, 0, 0);
                // A virtual list draws its own selection, which the deletion does not move.
                if (CVantrel_FileOnlyValues::GetVirtualCombo()) {
                    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(current - 1), 0);
                }
            }
            Replace(*selected, chosen);
            break;
        }
        case CBN_SETFOCUS:
        case CBN_DROPDOWN: EnsureClientsComboFilled(combo); break;
        default: break;
    }
}

// Every client the combo lists (after its filter and market gate), with the chosen ones, so that a
// chosen client stays available even when the combo does not list it.
template <class Selection>
std::set<FIRM_CLIENT_TAG> PickerUniverse(HWND combo, const Selection& selected) {
    EnsureClientsComboFilled(combo);
    std::set<FIRM_CLIENT_TAG> universe;
    auto take = [&](LPARAM data) {
        if (data != 0 && data != kCountRowData && data != CB_ERR) {
            // The end is only a hint: the list is in the set's order, so each insertion is quick,
            // and a wrong hint would cost time but not change the result.
            universe.insert(universe.end(), *reinterpret_cast<const FIRM_CLIENT_TAG*>(data));
        }
    };
    // A virtual list keeps its items in memory, so they are read directly instead of by two
    // messages per row.
    if (VIRTUAL_LIST* list = GetVirtualList(combo)) {
        for (const VIRTUAL_LIST_ITEM& item : list->items) take(item.data);
    } else {
        const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) take(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    }
    // Chosen clients that are listed as well are dropped as duplicates by the set.
    for (const FIRM_CLIENT_TAG& key : selected) universe.insert(key);
    return universe;
}

}  // namespace

void ShowClientsComboSelection(HWND combo, const std::set<FIRM_CLIENT_TAG>& selected) {
    ShowSelection(combo, selected.size(), First(selected));
}

void ShowDonorsComboSelection(HWND combo, const std::vector<FIRM_CLIENT_TAG>& selected) {
    ShowSelection(combo, selected.size(), First(selected));
}

void FillClientsCombo(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, std::set<FIRM_CLIENT_TAG>* selected,
                      int marketGate, ClientsComboFilter filter, LPARAM userData) {
    FillCombo(combo, clients, selected, marketGate, filter, userData);
}

void FillDonorsCombo(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, std::vector<FIRM_CLIENT_TAG>* selected,
                     int marketGate, ClientsComboFilter filter, LPARAM userData) {
    FillCombo(combo, clients, selected, marketGate, filter, userData);
}

// Harmless after the list is built, when the property holds null, and when called twice. Windows
// does not free what a property points to, so the owner has to call this before the window goes.
void FreeClientsComboParams(HWND combo) {
    if (!combo) return;
    delete ClientsComboParams(combo);
    RemovePropA(combo, kClientsComboParamsProp);
}

void FillClientsComboItems(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, bool reset, int marketGate,
                           ClientsComboFilter filter, LPARAM userData) {
    if (!combo) return;
    SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
    if (reset) SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    VIRTUAL_LIST* virtualList = GetVirtualList(combo);
    // Room for every client at once, sized here since the set may have grown after the combo box was
    // given it: the count and the bytes of all texts, at half the longest text each. A virtual combo box
    // empties itself on the request, so it is asked only when it is empty anyway.
    if (reset || !virtualList) {
        const size_t count = clients ? clients->size() : 0;
        SendMessageA(combo, CB_INITSTORAGE, count, static_cast<LPARAM>(count * (kDisplaySize / 2)));
    }
    const bool sorted = (GetWindowLongPtrA(combo, GWL_STYLE) & CBS_SORT) != 0;
    // The spot market counts as enabled when either the stock or the FX market is.
    const bool spot = IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId);
    const bool derivatives = IsMarketEnabled(kDerivativesMarketId);
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Places start after the rows already there: with a count row at 0 the first client goes to 1.
    int position = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    std::string longest;
    // Both sides of the conditional below are const sets of one type, so it yields a reference. A
    // temporary in place of this static would force a copy, and the item pointers would dangle.
    static const std::set<FIRM_CLIENT_TAG> kNone;
    // The items point into the caller's set itself, never into a copy.
    const std::set<FIRM_CLIENT_TAG>& all = clients ? *clients : kNone;
    for (const FIRM_CLIENT_TAG& client : all) {
        if (filter && !filter(client, userData)) continue;
        if (marketGate && !PassesMarketGate(client, spot, derivatives)) continue;
        const std::string text = DisplayText(client);
        // Nodes of a std::set do not move, so the pointer holds while other clients come and go,
        // but not after this one is erased.
        const auto data = reinterpret_cast<LPARAM>(&client);
        // A sorted combo box would sort what is added: explicit places keep the set's order.
        if (virtualList) {
            if (sorted) {
                VirtualListInsertItem(virtualList, position, text.c_str(), data);
            } else {
                VirtualListAddItem(virtualList, text.c_str(), data);
            }
        } else if (sorted) {
            ComboInsertItem(combo, position, text.c_str(), data);
        } else {
            ComboAddItem(combo, text.c_str(), data);
        }
        ++position;
        // Longest by number of characters; the drop width is then fitted to this one text.
        if (text.size() > longest.size()) longest = text;
    }
    FitComboDropWidth(combo, longest.c_str());
    SetCursor(cursor);
    SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
    // Switching redraw back on does not repaint by itself, so the combo is invalidated.
    InvalidateRect(combo, nullptr, TRUE);
}

void OnClientsComboNotify(HWND combo, int notifyCode, std::set<FIRM_CLIENT_TAG>* selected) {
    OnComboNotify(combo, notifyCode, selected);
}

void OnDonorsComboNotify(HWND combo, int notifyCode, std::vector<FIRM_CLIENT_TAG>* selected) {
    OnComboNotify(combo, notifyCode, selected);
}

int ChooseClientsForCombo(HWND combo, std::set<FIRM_CLIENT_TAG>* selected) {
    if (!combo || !selected) return 0;
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The picker gets copies of the keys, so it does not depend on the combo's items. Building
    // them may trigger the deferred fill, hence the wait cursor.
    const std::set<FIRM_CLIENT_TAG> universe = PickerUniverse(combo, *selected);
    SetCursor(cursor);
    CVantrel_SelectClientsDlg picker(universe, *selected);
    if (picker.DoModal(GetParent(combo)) != IDOK) return 0;
    ShowClientsComboSelection(combo, *selected);
    return 1;
}

// Same course as ChooseClientsForCombo, but the choice is a vector.
int ChooseDonorsForCombo(HWND combo, std::vector<FIRM_CLIENT_TAG>* selected) {
    if (!combo || !selected) return 0;
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const std::set<FIRM_CLIENT_TAG> universe = PickerUniverse(combo, *selected);
    SetCursor(cursor);
    CVantrel_SelectDonorsDlg picker(universe, *selected);
    if (picker.DoModal(GetParent(combo)) != IDOK) return 0;
    ShowDonorsComboSelection(combo, *selected);
    return 1;
}
