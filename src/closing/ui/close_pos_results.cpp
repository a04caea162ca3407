// The close-positions dialog's result list: one row per planned order, its cells and order, the
// in-place edit of a price or a quantity, the removal of an order, the context menu and the column
// layout kept in the settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "closing/ui/close_pos_dlg.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/ui/cell_edit.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/number_fields.h"
#include "framework/ui/select_dialogs.h"
#include "model/lots.h"
#include "resources/resource.h"
#include "settings/remembered_values.h"
#include "framework/ui/host_list.h"

// Rows do not copy the planned orders: each list line carries the address of an element of
// plannedOrders, and cell text, sorting, editing and removal work through it, so an element must
// stay in place while its row exists. SetupResultList builds the columns before FillResultList
// adds the lines. An edit runs from BeginCellEdit, which remembers the order in editOrder, to
// FinishCellEdit, which writes the value, recalculates the amounts and redraws the line. Columns
// are recognised by the id in their columnData, not by position, as they can be reordered or
// hidden.
const LIST_COLUMN_DESC kResultColumns[kResultColumnCount] = {
    {0, 0, 0, 5, 1},
    {0, 1, IDS_CLIENT_CODE, 16, 6},
    {0, 2, IDS_CP_COL_CLASS_CODE, 11, 6},
    {0, 3, IDS_CP_COL_CLASS, 16, 6},
    {0, 4, IDS_CP_COL_SEC_CODE, 16, 6},
    {0, 5, IDS_CP_COL_SEC_SHORT_NAME, 16, 6},
    {0, 6, IDS_CP_COL_SEC_NAME, 16, 6},
    {0, 7, IDS_CP_COL_ACCOUNT, 16, 6},
    {0, 8, IDS_CP_COL_OPERATION, 11, 6},
    {0, kResultColumnPrice, IDS_CP_COL_PRICE, 11, 2},
    {0, kResultColumnQty, IDS_CP_COL_QTY, 11, 2},
    {0, 12, IDS_CP_COL_VOLUME, 16, 2},
    {0, 13, IDS_CP_COL_ACI, 11, 2},
    {0, 11, IDS_CP_COL_COMMISSION, 11, 2},
};

namespace {

// TrackItemsPopupMenu reports a menu closed without a choice as 0 under TPM_RETURNCMD, so no
// command here may use 0.
constexpr int kMenuChange = 1;
constexpr int kMenuRemove = 2;
constexpr int kMenuEditTable = 303;
constexpr int kDeleteKey = 46;
// Scrolling and the mouse wheel of the list commit an open edit.
constexpr UINT kListScrollCodes[] = {WM_HSCROLL, WM_VSCROLL, WM_MOUSEWHEEL, WM_MOUSEHWHEEL};
constexpr int kBondType = 2;

// Searches by id because ids do not follow the table order: 11 stands last, after 12 and 13. Null
// means the id is unknown, and both layout functions skip such a column.
const LIST_COLUMN_DESC* FindResultColumn(int id) {
    for (const LIST_COLUMN_DESC& column : kResultColumns) {
        if (column.columnData == id) return &column;
    }
    return nullptr;
}

// Gives the pixels in one character of column width, which depends on whether the column holds
// text or numbers. It is 0 without a plugin module, so test it before dividing.
int CharWidthUnit(int type) {
    if (!g_pluginModule) return 0;
    const HOST_APPEARANCE& look = g_pluginModule->GetHostAppearance();
    return IsTextColumnType(type) ? look.textCharWidth : look.numberCharWidth;
}

// The raw value goes to the slot even when shown is false, so a cell can look empty while the list
// still receives its number. A null slot, or a null or zero-sized text, skips only that half of
// the work.
void PutNumber(char* text, int size, void* slot, double value, int decimals, bool shown) {
    if (slot) memcpy(slot, &value, sizeof value);
    if (!text || size <= 0) return;
    text[0] = '\0';
    if (shown) CVemoPluginModule::FormatDouble(text, static_cast<size_t>(size), value, decimals, true, true);
}

// Falls back to the code itself when the lookup gives null or an empty name, so the cell does not
// go blank for an unnamed client.
const char* ShownCode(const char* code) {
    const char* shown = CFrontClient::ClientCodeToFio(code);
    return shown && shown[0] ? shown : code;
}

// A negative SecIndex means the index was not resolved on the order; it is then looked up by class
// and security code.
int SecurityIndexOf(const CLOSE_ORDER& order) {
    return order.SecIndex >= 0 ? order.SecIndex : CFrontClient::GetSecIndex(order.ClassCode, order.SecCode);
}

}  // namespace

HWND CVantrel_ClosePosDlg::GetResultList() const { return GetItem(IDC_CP_RESULTS); }

// ----- cells and rows

int CVantrel_ClosePosDlg::ResultCellText(void* context, int, void* rowData, int column, char* text, int size,
                                         void* value) {
    // Blanked first, so an early return or a failed load below leaves an empty cell instead of
    // leftover buffer content.
    if (text && size > 0) text[0] = '\0';
    if (!rowData) return 1;
    HWND list = static_cast<HWND>(context);
    // The visible position is translated to the column id stored in the list. Without a list as
    // context, the position is taken as the id.
    const int id = list ? static_cast<int>(GetProperty(list, 0, column, kListPropData)) : column;
    const CLOSE_ORDER& order = static_cast<const CLOSE_PLANNED_ORDER*>(rowData)->order;
    switch (id) {
        // The text columns return 1 and leave the value slot alone; the numeric ones return 0
        // after filling it.
        case 1: PutCellText(text, size, ShownCode(order.ClientCode)); return 1;
        case 2: PutCellText(text, size, order.ClassCode); return 1;
        case 3: {
            CLASS_INFO info;
            if (order.ClassIndex >= 0 && info.Load(order.ClassIndex, false)) PutCellText(text, size, RowText(info.name).c_str());
            return 1;
        }
        case 4: PutCellText(text, size, order.SecCode); return 1;
        case 5:
        case 6: {
            SEC_INFO sec;
            if (order.SecIndex >= 0 && sec.Load(order.SecIndex, false)) {
                PutCellText(text, size, id == 5 ? RowText(sec.shortName).c_str() : RowText(sec.name).c_str());
            }
            return 1;
        }
        case 7: PutCellText(text, size, ShownCode(order.Account)); return 1;
        case 8: PutCellText(text, size, LoadResString(order.Sell ? IDS_CP_SELL : IDS_CP_BUY).c_str()); return 1;
        case kResultColumnPrice:
            // Prices from kMarketOrderPrice upwards mean "no limit price", so a market order shows
            // an empty cell.
            PutNumber(text, size, value, order.Price, order.PriceDecimals, order.Price < kMarketOrderPrice);
            return 0;
        case kResultColumnQty: PutNumber(text, size, value, order.GetQuantity(), order.QtyDecimals, true); return 0;
        case 11: PutNumber(text, size, value, order.ClientAmount, order.CurrencyDecimals, true); return 0;
        case 12: PutNumber(text, size, value, order.Amount, order.CurrencyDecimals, true); return 0;
        case 13:
            // Only bonds show this amount; for other types the cell is blank though the number is
            // still passed on.
            PutNumber(text, size, value, order.Amount2, order.CurrencyDecimals, GetSecType(SecurityIndexOf(order)) == kBondType);
            return 0;
        default: return 1;
    }
}

int CVantrel_ClosePosDlg::CompareResultRows(void*, void* a, void* b, LPARAM, LPARAM) {
    // A missing row sorts before an existing one, and two missing rows are equal.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const int64_t na = static_cast<const CLOSE_PLANNED_ORDER*>(a)->order.Number;
    const int64_t nb = static_cast<const CLOSE_PLANNED_ORDER*>(b)->order.Number;
    // Compared rather than subtracted: a 64-bit difference such as 4294967296 would become 0 when
    // cut to int.
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// ----- columns

void CVantrel_ClosePosDlg::SetupResultList() {
    HWND list = GetResultList();
    if (!list) return;
    std::vector<LIST_COLUMN_DESC> columns;
    // The saved pairs set both the choice and the order of the columns. An id the table lacks is
    // skipped, and a width of zero or less keeps the table's default.
    for (const auto& [id, width] : CVantrel_RememberedValues::GetClosePosLastSelectedColumns()) {
        const LIST_COLUMN_DESC* known = FindResultColumn(id);
        if (!known) continue;
        LIST_COLUMN_DESC column = *known;
        if (width > 0) column.width = width;
        columns.push_back(column);
    }
    // With nothing usable saved, all columns are shown except the class name and the two security
    // names, whose codes are already there.
    if (columns.empty()) {
        for (const LIST_COLUMN_DESC& column : kResultColumns) {
            if (column.columnData != 3 && column.columnData != 5 && column.columnData != 6) columns.push_back(column);
        }
    }
    // The list window is the callbacks' context: the column chooser builds a new list the same way.
    SetupList(list, ResultCellText, columns.data(), static_cast<int>(columns.size()), CompareResultRows, list);
    AttachCellEditForwarding(list);
}

void CVantrel_ClosePosDlg::StoreResultColumns() {
    HWND list = GetResultList();
    if (!list) return;
    std::vector<std::pair<int, int>> pairs;
    const int count = GetNColumns(list);
    for (int i = 0; i < count; ++i) {
        const int id = static_cast<int>(GetProperty(list, 0, i, kListPropData));
        const LIST_COLUMN_DESC* known = FindResultColumn(id);
        if (!known) continue;
        const int unit = CharWidthUnit(known->type);
        // Widths are saved in characters, not pixels, so they follow a change of font: 115 pixels
        // at 7 per character are stored as 16. Without a known unit the default width is stored.
        pairs.emplace_back(id, unit > 0 ? GetColumnWidth(list, i) / unit : known->width);
    }
    CVantrel_RememberedValues::SetClosePosLastSelectedColumns(pairs);
}

void CVantrel_ClosePosDlg::FillResultList() {
    HWND list = GetResultList();
    if (!list) return;
    // Drawing is off while the lines are replaced; it must be turned on again below, or the list
    // stays frozen.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    const int rows = GetNRows(list);
    if (rows > 1) DelLines(list, 1, rows - 1);
    // The planned orders already stand in the rows' order (by number): the list need not search for
    // each row's place, which costs a comparison with every row before it.
    const bool ordered = std::is_sorted(plannedOrders.begin(), plannedOrders.end(),
                                        [](const CLOSE_PLANNED_ORDER& a, const CLOSE_PLANNED_ORDER& b) {
                                            return a.order.Number < b.order.Number;
                                        });
    if (ordered) ListDefSortEnableEx(list, nullptr, nullptr, 0, 0);
    for (CLOSE_PLANNED_ORDER& planned : plannedOrders) InsLineWithData(list, &planned);
    // Sorting is put back for later changes. When the orders were not sorted it was never switched
    // off, and the list placed each line itself.
    if (ordered) ListDefSortEnableEx(list, CompareResultRows, list, 0, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// ----- single orders

CLOSE_PLANNED_ORDER* CVantrel_ClosePosDlg::FindPlannedOrder(const void* rowData) {
    // The address is only compared, not followed, so a line whose order is gone yields null.
    if (!rowData) return nullptr;
    for (CLOSE_PLANNED_ORDER& planned : plannedOrders) {
        if (&planned == rowData) return &planned;
    }
    return nullptr;
}

void CVantrel_ClosePosDlg::BeginCellEdit(void* rowData, const LIST_NOTIFY& notify) {
    CLOSE_PLANNED_ORDER* planned = FindPlannedOrder(rowData);
    HWND list = GetResultList();
    if (!planned || !list) return;
    const int id = static_cast<int>(GetProperty(list, 0, notify.column, kListPropData));
    // Price and quantity are the only editable columns; a request for another one leaves an open
    // edit untouched.
    if (id != kResultColumnPrice && id != kResultColumnQty) return;
    // The previous edit is committed before a new one is created, because editOrder, editColumn
    // and editPrecision describe one edit at a time.
    if (editOrder) FinishCellEdit(true);
    HWND edit = CreateCellEdit(list, notify.column, notify.line, IDC_CP_CELL_EDIT, ES_RIGHT);
    if (!edit) return;
    SubclassNumberEdit(edit);
    CLOSE_ORDER& order = planned->order;
    SEC_INFO sec;
    const bool known = sec.Load(SecurityIndexOf(order), false);
    char text[128] = {};
    if (id == kResultColumnQty) {
        editColumn = kResultColumnQty;
        // An unknown security allows whole quantities only, and two decimals for a price. The
        // precision is set before the text goes in, since CellEditRule is built from it.
        editPrecision = known ? static_cast<int16_t>(sec.qtyScale) : 0;
        CVemoPluginModule::FormatDouble(text, sizeof text, order.GetQuantity(), order.QtyDecimals, true, false);
    } else {
        editColumn = kResultColumnPrice;
        editPrecision = known ? static_cast<int16_t>(sec.priceScale) : 2;
        // A market order opens with an empty edit; left empty, it reads back as kMarketOrderPrice,
        // so committing without typing keeps it a market order.
        if (order.Price < kMarketOrderPrice) {
            CVemoPluginModule::FormatDouble(text, sizeof text, order.Price, editPrecision, true, false);
        }
    }
    SetWindowTextA(edit, text);
    editOrder = &order;
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

// The most units a typed quantity may come to: 2^62, well inside what an order's 64-bit count holds.
constexpr double kMaxTypedUnits = 4611686018427387904.0;

NUMBER_RULE CVantrel_ClosePosDlg::CellEditRule() const {
    // One rule serves both columns, so it is as wide as a price needs: a sign is allowed and empty
    // text means a market order. FinishCellEdit then rejects a negative or empty quantity.
    return NUMBER_RULE::Of(editPrecision, 10).Signed().EmptyGives(kMarketOrderPrice);
}

// A value that is not taken leaves the order as it was, and the edit closes all the same. The
// result tells whether a window was destroyed, not whether the value was accepted.
BOOL CVantrel_ClosePosDlg::FinishCellEdit(bool commit) {
    HWND list = GetResultList();
    HWND edit = list ? GetCellEdit(list) : nullptr;
    if (commit && edit && editOrder) {
        // Read by the cell's rule, as its typing is checked; a text that is no such number is not taken.
        double value = kMarketOrderPrice;
        const bool read = ReadNumberText(GetWindowString(edit), CellEditRule(), &value) != kNumberRefused;
        CLOSE_ORDER& order = *editOrder;
        const int secIndex = SecurityIndexOf(order);
        const bool set = read && value < kMarketOrderPrice;
        bool taken = set && DoubleGreater(value, 0);
        // A positive value is already taken. An empty price is taken as a market order, while zero
        // or a negative price passes only for security types 3 and 4.
        if (editColumn == kResultColumnPrice && !taken && read) {
            SEC_INFO sec;
            const bool anySign = sec.Load(secIndex, false) && (sec.type == 3 || sec.type == 4);
            taken = !set || anySign;
        }
        // A quantity whose units no order can carry (beyond the 64-bit count) is not taken: it would come
        // back as a number of lots the risk manager never typed.
        const double units = value * order.QtyDivisor * std::pow(10.0, order.QtyDecimals);
        // Written as "not less than" so that a result that is not a number is refused too.
        if (editColumn != kResultColumnPrice && !(units < kMaxTypedUnits)) taken = false;
        if (taken) {
            if (editColumn == kResultColumnPrice) {
                order.Price = value;
            } else {
                // The edit already limits the decimals; the nearest unit keeps 1.15 from becoming 1.14
                // through the binary fraction.
                order.RawQty = NearestUnits(units);
            }
            // Both calculations get price 0 with a separate flag for a market order, so the huge
            // marker value never enters the sums.
            const bool noPrice = !(order.Price < kMarketOrderPrice);
            const double price = noPrice ? 0 : order.Price;
            // RawQty counts units, so it is divided back to lots: a typed 3 with divisor 10 and no
            // decimals is stored as 30 and passed on as 3. A divisor of zero gives 0 lots.
            const int64_t lots = order.QtyDivisor > 0 ? order.RawQty / order.QtyDivisor : 0;
            const bool buy = order.Sell == 0;
            CFrontClient::CalcOrderValue(order.FirmCode, order.ClassCode, order.SecCode, price, lots, buy, &order.Amount,
                                         &order.Amount2, noPrice);
            CFrontClient::CalcOrderCommission(order.FirmCode, order.ClassCode, order.SecCode, order.ClientCode,
                                              order.Account, price, lots, buy ? 1 : 0, noPrice ? 1 : 0, nullptr,
                                              &order.ClientAmount, 0);
            for (CLOSE_PLANNED_ORDER& planned : plannedOrders) {
                if (&planned.order == editOrder) UpdateLineWithData(list, &planned);
            }
        }
    }
    // Cleared before the window is destroyed, so a notification raised by its closing finds no
    // order to write to.
    editColumn = -1;
    editOrder = nullptr;
    return edit ? DestroyWindow(edit) : FALSE;
}

void CVantrel_ClosePosDlg::RemoveOrder(void* rowData) {
    if (!rowData) return;
    for (auto it = plannedOrders.begin(); it != plannedOrders.end(); ++it) {
        if (&*it != rowData) continue;
        // An edit of this order is dropped without saving, since editOrder would point at an
        // erased element. The line goes next, while its address is still valid, and the element
        // last.
        if (editOrder == &it->order) FinishCellEdit(false);
        if (HWND list = GetResultList()) DelLineWithData(list, &*it);
        plannedOrders.erase(it);
        return;
    }
}

void CVantrel_ClosePosDlg::CollectFxTradeAccounts(const char* classCode, std::set<std::string>& accounts) {
    const int count = CFrontClient::GetTableRowCount(kTableTradeAccounts);
    for (int i = 0; i < count; ++i) {
        TRD_ACC_INFO account;
        if (!account.Load(i, true)) continue;
        // Accounts that are not in use, have state -1 or lack a code are passed over. The set
        // keeps a code found in several rows once.
        if (account.inUse == 0 || account.state == -1 || !account.code[0]) continue;
        if (account.HasClass(classCode)) accounts.insert(RowText(account.code));
    }
}

// ----- notifications of the list

void CVantrel_ClosePosDlg::DropListNotify() {
    // The pointer must be nulled as well: OnListNotify takes a remaining record as a sign that a
    // right click is pending.
    delete lastListNotify;
    lastListNotify = nullptr;
}

INT_PTR CVantrel_ClosePosDlg::OnListNotify(WPARAM wParam, void* record) {
    auto* notify = static_cast<LIST_NOTIFY*>(record);
    HWND list = GetResultList();
    if (!notify || !list || notify->list != list) return CBaseDlg::OnListNotify(wParam, record);
    const int code = notify->code;
    // A right click arrives as 11 and then 4 for the same line: the 4 belongs to the click that
    // opens the menu, not to a removal.
    const bool partOfRightClick = code == kListNotifyRowClick && lastListNotify && lastListNotify->line == notify->line;
    // Other notifications cancel a pending right click, but a refill does not, nor does the row
    // click that belongs to it.
    if (code != kListNotifyRefill && !partOfRightClick) DropListNotify();
    switch (code) {
        case kListNotifyActivate:
            if (notify->line > 0 && GetSelection(list) > 0) {
                const int id = static_cast<int>(GetProperty(list, 0, notify->column, kListPropData));
                if (id == kResultColumnPrice || id == kResultColumnQty) {
                    BeginCellEdit(GetRowData(list, notify->line), *notify);
                }
            }
            return 1;
        case kListNotifyRowClick:
            // A row click on its own removes the selected order.
            if (!partOfRightClick) {
                RemoveOrder(GetSelectedRowData(list));
                UpdateControls();
            }
            return 1;
        case kListNotifySelection:
            // Moving to another line commits the open edit rather than discarding it.
            if (editOrder) FinishCellEdit(true);
            return 1;
        case kListNotifyKey:
            if (notify->key == kDeleteKey) {
                RemoveOrder(GetSelectedRowData(list));
                UpdateControls();
            }
            return 1;
        case kListNotifyRightClick:
            if (notify->line > 0) SetSelection(list, notify->line, 0);
            // Copied because the menu needs the line, column and point after this call has
            // returned. The earlier copy was already freed above, so none leaks.
            lastListNotify = new LIST_NOTIFY(*notify);
            KillTimer(GetDialog(), kListMenuTimerId);
            SetTimer(GetDialog(), kListMenuTimerId, GetDoubleClickTime(), nullptr);
            return 1;
        case kListNotifyRefill:
            FillResultList();
            return 1;
        default: break;
    }
    return CBaseDlg::OnListNotify(wParam, record);
}

void CVantrel_ClosePosDlg::ShowResultMenu(const LIST_NOTIFY& notify) {
    HWND list = GetResultList();
    if (!list) return;
    const bool selected = GetSelection(list) > 0;
    const int id = static_cast<int>(GetProperty(list, 0, notify.column, kListPropData));
    // The menu entry depends on the clicked column, so "change" is offered only over a price or a
    // quantity in an order line.
    const bool editable = selected && notify.line > 0 && (id == kResultColumnPrice || id == kResultColumnQty);
    const POPUP_MENU_ITEM items[] = {
        {kMenuChange, static_cast<BYTE>(editable), LoadResString(IDS_CP_MENU_CHANGE)},
        {kMenuRemove, static_cast<BYTE>(selected), LoadResString(IDS_CP_MENU_REMOVE)},
        {kMenuEditTable, 1, LoadResString(IDS_EDIT_TABLE)},
    };
    HMENU menu = CreatePopupMenu();
    POINT point = notify.point;
    ClientToScreen(list, &point);
    const int command = TrackItemsPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, point, GetDialog(), items, 3);
    DestroyMenu(menu);
    switch (command) {
        case kMenuChange:
            if (editable) BeginCellEdit(GetRowData(list, notify.line), notify);
            break;
        case kMenuRemove:
            RemoveOrder(GetSelectedRowData(list));
            UpdateControls();
            break;
        case kMenuEditTable: {
            // Committed first, because the column chooser builds a new list and the edit belongs
            // to the old one.
            if (editOrder) FinishCellEdit(true);
            const std::vector<LIST_COLUMN_DESC> all(kResultColumns, kResultColumns + kResultColumnCount);
            if (EditDlgListColumns(list, LoadResString(IDS_CP_EDIT_TABLE_TITLE).c_str(), all, 0, ResultCellText,
                                   CompareResultRows)) {
                // The list is fetched again since the handle held here may be the replaced one.
                // The new list needs its edit forwarding and its lines put in anew.
                AttachCellEditForwarding(GetResultList());
                FillResultList();
            }
            break;
        }
        default: break;
    }
}
