/*
 * Keeps the list of clients and their shares for internal closing, open to editing only while the
 * spot rollover is on. InternalClosingRecord is made at WM_INITDIALOG and deleted at WM_DESTROY;
 * its map is the working copy that Load fills and Save hands over. List rows hold the addresses of
 * the map's elements, so a change to the map is paired with one to the list. Enable does the
 * greying, and runs again when the boxes, the list or the selection change.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "settings/ui/settings_pages.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "pickers/client_code_dlgs.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

using Shares = std::map<std::string, double>;
using Share = Shares::value_type;

// InternalClosingCellText chooses what to print by columnData, not by position, so the two must
// agree when a column is added or moved.
const LIST_COLUMN_DESC kInternalClosingColumns[] = {
    {0, 0, 0, 5, 1},
    {0, 1, IDS_CLIENT_CODE, 24, 6},
    {0, 2, IDS_USAGE_PERCENT, 19, 2},
};
constexpr int kInternalClosingColumnCount = sizeof kInternalClosingColumns / sizeof kInternalClosingColumns[0];

// The page's working copy of the clients' shares (fractions), by client code.
struct InternalClosingRecord {
    HWND list = nullptr;
    bool spot = false;
    // A map leaves its other elements in place on insert and erase, which keeps the rows' pointers
    // valid.
    Shares shares;
};

InternalClosingRecord* InternalClosingRecordOf(HWND page) { return PageParams<InternalClosingRecord>(page); }

int InternalClosingCellText(void*, int, void* rowData, int column, char* text, int size, void* value) {
    if (text && size > 0) text[0] = '\0';
    if (!rowData || column < 0 || column >= kInternalClosingColumnCount) return 1;
    const Share& share = *static_cast<const Share*>(rowData);
    if (kInternalClosingColumns[column].columnData == 1) {
        // The name is preferred; without one the code is shown, so the cell is not left blank.
        const char* name = CFrontClient::ClientCodeToFio(share.first.c_str());
        if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%s", name && name[0] ? name : share.first.c_str());
    } else if (kInternalClosingColumns[column].columnData == 2) {
        // Shares are kept as fractions: 0.25 is shown as 25. The raw number goes out as a double
        // through value, which must have room for one.
        const double percent = share.second * 100.0;
        if (value) memcpy(value, &percent, sizeof percent);
        if (text && size > 0) CVemoPluginModule::FormatDouble(text, static_cast<size_t>(size), percent, 2, true, true);
    }
    return 1;
}

int InternalClosingCompareRows(void*, void* a, void* b, LPARAM, LPARAM) {
    if (!a || !b) return 1;
    // Rows sort by client code even though the cell can show a name.
    const int order = static_cast<const Share*>(a)->first.compare(static_cast<const Share*>(b)->first);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void InternalClosingRefill(InternalClosingRecord& record) {
    const int rows = GetNRows(record.list);
    // Row 0 is the heading and stays: with four rows in the list, three are deleted from row 1 on.
    if (rows > 1) DelLines(record.list, 1, rows - 1);
    for (Share& share : record.shares) InsLineWithData(record.list, &share);
    if (GetNRows(record.list) > 1) SetSelection(record.list, 1, 0);
}

void EditSelected(HWND page, InternalClosingRecord& record) {
    auto* share = static_cast<Share*>(GetSelectedRowData(record.list));
    if (!share) return;
    // The dialog works on a copy, so a cancelled edit leaves this element alone. Only the share is
    // written back, since the code is the map's key.
    CLIENT_ASSET_SHARE entry{share->first, share->second};
    if (!RunClientAssetPercentDlg(&entry, &record.shares, page)) return;
    share->second = entry.share;
    UpdateLineWithData(record.list, share);
}

void InternalClosingOnClick(HWND page, InternalClosingRecord& record, int id) {
    switch (id) {
        case IDC_IC_ADD: {
            CLIENT_ASSET_SHARE entry;
            if (!RunClientAssetPercentDlg(&entry, &record.shares, page)) return;
            // A code that is already in the map keeps its share: emplace refuses the duplicate and
            // no second row is added.
            const auto inserted = record.shares.emplace(entry.clientCode, entry.share);
            if (inserted.second) InsLineWithData(record.list, &*inserted.first);
            break;
        }
        case IDC_IC_EDIT: EditSelected(page, record); return;
        case IDC_IC_REMOVE: {
            auto* share = static_cast<Share*>(GetSelectedRowData(record.list));
            if (!share) return;
            // Copied before the erase, which destroys the element that share points to. The row
            // goes first, so the list does not keep a dead pointer.
            const std::string code = share->first;
            DelLineWithData(record.list, share);
            record.shares.erase(code);
            break;
        }
        case IDC_IC_CLEAR: {
            const int rows = GetNRows(record.list);
            if (rows > 1) DelLines(record.list, 1, rows - 1);
            record.shares.clear();
            break;
        }
        case IDC_IC_ENABLE: break;
        default: return;
    }
    InternalClosingPage_Enable(page, nullptr);
}

bool InternalClosingOnRolloverSpotChanged(void* subscriber, int, INT_PTR a, INT_PTR, INT_PTR) {
    HWND page = static_cast<HWND>(subscriber);
    if (InternalClosingRecord* record = InternalClosingRecordOf(page)) {
        record->spot = a != 0;
        InternalClosingPage_Enable(page, nullptr);
    }
    return false;
}

}  // namespace

void InternalClosingPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    SetDialogItemCheck(page, IDC_IC_ENABLE,
                       CVantrel_RolloverOptions::GetInternalClosing() ? BST_CHECKED : BST_UNCHECKED);
    if (InternalClosingRecord* record = InternalClosingRecordOf(page)) {
        // New contents can free the elements behind the present rows, so the refill must follow at
        // once.
        record->shares = CVantrel_RolloverOptions::GetIntClientsQuotes();
        InternalClosingRefill(*record);
    }
}

void InternalClosingPage_Enable(HWND page, void*) {
    if (!page) return;
    const InternalClosingRecord* record = InternalClosingRecordOf(page);
    const bool spot = record && record->spot;
    const bool on = spot && DialogItemChecked(page, IDC_IC_ENABLE);
    // on is true only with a record, and the && keeps a null one from being read.
    const bool selected = on && GetSelectedRowData(record->list) != nullptr;
    EnableDlgItem(page, IDC_IC_ENABLE, spot);
    EnableDlgItem(page, IDC_IC_LIST, on);
    EnableDlgItem(page, IDC_IC_ADD, on);
    EnableDlgItem(page, IDC_IC_EDIT, selected);
    EnableDlgItem(page, IDC_IC_REMOVE, selected);
    EnableDlgItem(page, IDC_IC_CLEAR, on && GetNRows(record->list) > 1);
}

int InternalClosingPage_Validate(HWND page, int report) {
    if (!DialogItemChecked(page, IDC_IC_ENABLE)) return 1;
    HWND list = DialogItem(page, IDC_IC_LIST);
    int fixedRows = 0, fixedColumns = 0;
    GetFixed(list, &fixedRows, &fixedColumns);
    // Counts rows beyond the fixed ones: a heading alone gives 1 - 1 = 0 and is refused, as the
    // ticked box needs at least one client.
    if (GetNRows(list) - fixedRows > 0) return 1;
    return RefusePageField(page, report != 0, GetDlgItemString(page, IDC_IC_LIST_LABEL).c_str(), IDC_IC_LIST);
}

void InternalClosingPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    settings->SetInternalClosing(DialogItemChecked(page, IDC_IC_ENABLE));
    // Stored also when the box is clear, so the list is not lost by switching internal closing
    // off.
    if (const InternalClosingRecord* record = InternalClosingRecordOf(page)) settings->SetIntClientsQuotes(record->shares);
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK InternalClosingPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitRolloverPageFont(page);
            auto* record = new InternalClosingRecord;
            record->list = DialogItem(page, IDC_IC_LIST);
            record->spot = CVantrel_RolloverOptions::GetRolloverSpot();
            // Attached before the list is set up and the event subscribed, since list
            // notifications and the event handler look the record up through the page.
            SetPageParams(page, record);
            SetupList(record->list, InternalClosingCellText, kInternalClosingColumns, kInternalClosingColumnCount, InternalClosingCompareRows, nullptr);
            SubscribeEvent(kEventRolloverSpotChanged, page, InternalClosingOnRolloverSpotChanged);
            break;
        }
        case WM_DESTROY:
            // Unsubscribed before the delete, so no event is handled for a page whose record is
            // gone. The page owns the record, and taking it back leaves the delete to this case.
            UnsubscribeAllEvents(page);
            delete static_cast<InternalClosingRecord*>(TakePageParams(page));
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                if (InternalClosingRecord* record = InternalClosingRecordOf(page)) InternalClosingOnClick(page, *record, LOWORD(wParam));
            }
            break;
        case kListNotifyMessage: {
            InternalClosingRecord* record = InternalClosingRecordOf(page);
            if (!record || !lParam) break;
            switch (*reinterpret_cast<const int32_t*>(lParam)) {
                case kListNotifyActivate: EditSelected(page, *record); break;
                case kListNotifySelection: InternalClosingPage_Enable(page, nullptr); break;
                case kListNotifyRefill: InternalClosingRefill(*record); break;
                default: break;
            }
            break;
        }
        default: break;
    }
    return 0;
}

const SETTINGS_PAGE_FEATURE kInternalClosingPage = {InternalClosingPage_DlgProc, InternalClosingPage_Load,
                                                    InternalClosingPage_Enable, InternalClosingPage_Validate,
                                                    InternalClosingPage_Save};
