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
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

const char kParamsProp[] = "sFillClientsComboParams";
constexpr size_t kDisplaySize = FIRM_CLIENT::kDisplayLength + 1;

std::string DisplayText(const FIRM_CLIENT_TAG& client) {
    char text[kDisplaySize] = {};
    client.Format(text, sizeof text);
    return text;
}

sFillClientsComboParams* Params(HWND combo) { return static_cast<sFillClientsComboParams*>(GetPropA(combo, kParamsProp)); }

bool HasCountRow(HWND combo) {
    return SendMessageA(combo, CB_GETCOUNT, 0, 0) > 0 && SendMessageA(combo, CB_GETITEMDATA, 0, 0) == kCountRowData;
}

bool PassesMarketGate(const FIRM_CLIENT_TAG& client, bool spot, bool derivatives) {
    switch (client.GetMarketType()) {
        case FIRM_CLIENT::kSpotMarket: return spot;
        case FIRM_CLIENT::kBothMarkets: return true;
        case FIRM_CLIENT::kDerivativesMarket: return derivatives;
        default: return false;  // not known yet
    }
}

// Builds the full list the first time the user needs it, keeping the one client shown selected.
void EnsureClientsComboFilled(HWND combo) {
    sFillClientsComboParams* params = Params(combo);
    if (!params) return;
    const FIRM_CLIENT_TAG* shown = nullptr;
    LPARAM data = 0;
    if (ComboGetSelectedData(combo, &data) && data != kCountRowData) shown = reinterpret_cast<const FIRM_CLIENT_TAG*>(data);
    // The shown key may live in the caller's selection, which a fill does not change: a copy keeps it.
    std::set<FIRM_CLIENT_TAG> one;
    if (shown) one.insert(*shown);
    FillClientsComboItems(combo, params->clients, shown != nullptr, params->marketGate, params->filter, params->userData);
    delete params;
    SetPropA(combo, kParamsProp, nullptr);
    if (shown) ShowClientsComboSelection(combo, one);
}

}  // namespace

void ShowClientsComboSelection(HWND combo, const std::set<FIRM_CLIENT_TAG>& selected) {
    if (HasCountRow(combo)) SendMessageA(combo, CB_DELETESTRING, 0, 0);
    if (selected.empty()) {
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else if (selected.size() == 1) {
        ComboSelectString(combo, DisplayText(*selected.begin()).c_str(), true);
    } else {
        if (HasCountRow(combo)) SendMessageA(combo, CB_DELETESTRING, 0, 0);
        char count[64] = {};
        FormatInt64(count, sizeof count, static_cast<int64_t>(selected.size()), true);
        char text[256] = {};
        snprintf(text, sizeof text, LoadResString(IDS_SELECTED_CLIENTS).c_str(), count);
        const int index = ComboInsertItem(combo, 0, text, kCountRowData);
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void FillClientsCombo(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, std::set<FIRM_CLIENT_TAG>* selected,
                      int marketGate, ClientsComboFilter filter, LPARAM userData) {
    if (!combo) return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    SendMessageA(combo, CB_INITSTORAGE, clients ? clients->size() : 0, kDisplaySize / 2);
    FreeClientsComboParams(combo);
    auto* params = new sFillClientsComboParams{clients, marketGate, filter, userData};
    SetPropA(combo, kParamsProp, params);
    if (!selected) return;
    if (selected->size() == 1 && (!filter || filter(*selected->begin(), userData))) {
        ComboAddItem(combo, DisplayText(*selected->begin()).c_str(), reinterpret_cast<LPARAM>(&*selected->begin()));
    }
    ShowClientsComboSelection(combo, *selected);
}

void FreeClientsComboParams(HWND combo) {
    if (!combo) return;
    delete Params(combo);
    RemovePropA(combo, kParamsProp);
}

void FillClientsComboItems(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, bool reset, int marketGate,
                           ClientsComboFilter filter, LPARAM userData) {
    if (!combo) return;
    SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
    if (reset) {
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        SendMessageA(combo, CB_INITSTORAGE, clients ? clients->size() : 0, kDisplaySize / 2);
    }
    const bool sorted = (GetWindowLongPtrA(combo, GWL_STYLE) & CBS_SORT) != 0;
    const bool spot = IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId);
    const bool derivatives = IsMarketEnabled(kDerivativesMarketId);
    VIRTUAL_LIST* virtualList = GetVirtualList(combo);
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int position = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    std::string longest;
    static const std::set<FIRM_CLIENT_TAG> kNone;
    // The items point into the caller's set itself, never into a copy.
    const std::set<FIRM_CLIENT_TAG>& all = clients ? *clients : kNone;
    for (const FIRM_CLIENT_TAG& client : all) {
        if (filter && !filter(client, userData)) continue;
        if (marketGate && !PassesMarketGate(client, spot, derivatives)) continue;
        const std::string text = DisplayText(client);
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
        if (text.size() > longest.size()) longest = text;
    }
    FitComboDropWidth(combo, longest.c_str());
    SetCursor(cursor);
    SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(combo, nullptr, TRUE);
}

void OnClientsComboNotify(HWND combo, int notifyCode, std::set<FIRM_CLIENT_TAG>* selected) {
    switch (notifyCode) {
        case CBN_SELCHANGE: {
            EnsureClientsComboFilled(combo);
            if (!selected) return;
            const LRESULT current = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            if (current < 0) {
                selected->clear();
                return;
            }
            const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(current), 0);
            if (data == kCountRowData || data == CB_ERR || data == 0) return;
            const FIRM_CLIENT_TAG chosen = *reinterpret_cast<const FIRM_CLIENT_TAG*>(data);
            if (HasCountRow(combo)) {
                SendMessageA(combo, CB_DELETESTRING, 0, 0);
                // A virtual list draws its own selection, which the deletion does not move.
                if (CVantrel_Settings::GetVirtualCombo()) {
                    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(current - 1), 0);
                }
            }
            selected->clear();
            selected->insert(chosen);
            break;
        }
        case CBN_SETFOCUS:
        case CBN_DROPDOWN: EnsureClientsComboFilled(combo); break;
        default: break;
    }
}
