/*
 * Shows the move orders of a rollover as rows of a table window and carries out the commands a
 * user gives on them. The rows are pointers into the order map handed to the constructor, so a
 * row's data is cast straight back to an order. Orders come in pairs, a first order and its
 * follow-up, and the commands use the stored numbers to get from one to the other. The menu takes
 * its enabled states from IsCommandEnabled, and OnWindowCommand gathers order numbers and passes
 * them to the send, delete and export functions. Cells are filled from three column tables keyed
 * by column id.
 */
#include "rollover/ui/move_orders_table.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "rollover/orders/rollover_orders.h"
#include "rollover/common/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "platform/vovuv.h"
#include "resources/resource.h"
#include "settings/file_only_values.h"

namespace {

// The framework's "no value" of a number column.
constexpr double kMoveOrdersTableNoNumber = 1e50;

// Copies the bits of the double and does not convert it: 1.5 is stored as 0x3FF8000000000000, not
// as 1. Whoever reads a number column's sort value must take it back as a double.
void PutDouble(int64_t* value, double number) { memcpy(value, &number, sizeof number); }

// A partly filled order counts as active because its remainder can still be killed.
bool IsActiveState(int state) { return state == kMoveOrderActive || state == kMoveOrderPartlyFilled; }

}  // namespace

// Returns 0 for a state without a text. kMoveOrderPrepared has no case here, so an order not yet
// sent shows an empty state cell.
int MoveOrderStateTextId(int state) {
    switch (state) {
        case kMoveOrderSent: return IDS_MO_STATE_SENT;
        case kMoveOrderRejected: return IDS_MO_STATE_REJECTED;
        case kMoveOrderActive: return IDS_MO_STATE_ACTIVE;
        case kMoveOrderFilled: return IDS_MO_STATE_FILLED;
        case kMoveOrderPartlyFilled: return IDS_MO_STATE_PARTLY;
        case kMoveOrderKilled: return IDS_MO_STATE_KILLED;
        default: return 0;
    }
}

// A null `ports` is replaced by a default ROLLOVER_PORTS, so the other methods can dereference
// m_ports without a check. `orders` is kept as a bare pointer: the map belongs to the caller and
// must outlive the window, and a null map is treated as no orders by Find and FillRows.
CVantrel_MoveOrdersTbl::CVantrel_MoveOrdersTbl(const COLUMN_MAP* columns, const char* title,
                                               std::map<int32_t, CVantrel_MoveOrder>* orders,
                                               std::shared_ptr<const ROLLOVER_PORTS> ports)
    : CBaseWnd(columns, title, LoadResString(IDS_MO_TABLE_CREATE).c_str(), IDD_EDIT_TABLE, EditTableDlgProc,
               kTablePositionOrders, kGroupRolloverOrders),
      m_orders(orders),
      m_ports(ports ? std::move(ports) : std::make_shared<const ROLLOVER_PORTS>()) {
    m_bigIcon = static_cast<HICON>(LoadThemedImage(IDI_TB_POS_RO, IDI_TB_POS_RO_DARK, 32, IMAGE_ICON));
    m_smallIcon = static_cast<HICON>(LoadThemedImage(IDI_TB_POS_RO, IDI_TB_POS_RO_DARK, 16, IMAGE_ICON));
    SetIcons(m_smallIcon, m_bigIcon);
}

// The window owns both icons it loaded. Either may be null if its load failed, hence the checks.
CVantrel_MoveOrdersTbl::~CVantrel_MoveOrdersTbl() {
    if (m_smallIcon) DestroyIcon(m_smallIcon);
    if (m_bigIcon) DestroyIcon(m_bigIcon);
}

// The pointer leads into the order map and stays good only until that entry is erased. Null when
// there is no view or no selected row.
CVantrel_MoveOrder* CVantrel_MoveOrdersTbl::Selected() {
    return m_view ? static_cast<CVantrel_MoveOrder*>(m_view->GetSelectedRowData()) : nullptr;
}

CVantrel_MoveOrder* CVantrel_MoveOrdersTbl::Find(int number) {
    if (!m_orders) return nullptr;
    auto it = m_orders->find(number);
    return it == m_orders->end() ? nullptr : &it->second;
}

// An order without a next order is taken as the follow-up of a pair, and its partner number leads
// to the first order. The result is null when that partner is no longer in the map, so callers
// must check it.
CVantrel_MoveOrder* CVantrel_MoveOrdersTbl::FirstOf(CVantrel_MoveOrder& order) {
    return order.HasNoNextOrder() ? Find(order.GetPartnerNumber()) : &order;
}

// Looks the order up in the list by its address, the same pointer FillRows hands over as row data.
// A copy of the order would never be found.
bool CVantrel_MoveOrdersTbl::IsShown(CVantrel_MoveOrder& order) {
    return List() && GetDefaultIndex(List(), &order) != -1;
}

bool CVantrel_MoveOrdersTbl::IsCommandEnabled(int commandId) {
    switch (commandId) {
        case ID_CMD_MO_SEND_ORDER:
        case ID_CMD_MO_SEND_CLIENT: {
            CVantrel_MoveOrder* selected = Selected();
            return CFrontClient::IsConnected() && selected && CanSendMoveOrder(*m_ports, *selected);
        }
        case ID_HOST_KILL_ORDER: {
            CVantrel_MoveOrder* selected = Selected();
            return CFrontClient::IsConnected() && selected && IsActiveState(selected->GetState());
        }
        case ID_CMD_MO_REMOVE: return Selected() != nullptr;
        case ID_CMD_MO_SEND_TABLE:
            if (!CFrontClient::IsConnected() || !m_orders) return false;
            // One order that is valid, sendable and present in the list is enough to enable the
            // command.
            for (auto& [number, order] : *m_orders) {
                if (order.IsValid() && CanSendMoveOrder(*m_ports, order) && IsShown(order)) return true;
            }
            return false;
        case ID_CMD_MO_REMOVE_UNSENT:
        case ID_CMD_MO_REMOVE_SENT:
            if (!m_orders) return false;
            for (auto& [number, order] : *m_orders) {
                if (!order.IsValid() || order.HasNoNextOrder()) continue;
                // Comparing the two conditions serves both commands. A prepared order matches
                // "remove unsent" (true == true) but not "remove sent" (true == false); for an
                // order in another state it is the reverse.
                if ((order.GetState() == kMoveOrderPrepared) == (commandId == ID_CMD_MO_REMOVE_UNSENT)) return true;
            }
            return false;
        case ID_CMD_MO_REMOVE_ALL:
            if (!m_orders) return false;
            for (auto& [number, order] : *m_orders) {
                if (order.IsValid()) return true;
            }
            return false;
        case ID_CMD_MO_EXPORT: return List() && GetNRows(List()) > 1;
        default: return CBaseWnd::IsCommandEnabled(commandId);
    }
}

void CVantrel_MoveOrdersTbl::OnContextMenu(HMENU menu, int column, int row) {
    if (!menu) return;
    struct ITEM {
        int id;
        int textId;
        bool separatorBefore;
    };
    static const ITEM kItems[] = {
        {ID_CMD_MO_SEND_ORDER, IDS_MO_MENU_SEND_ORDER, false},
        {ID_HOST_KILL_ORDER, IDS_MO_MENU_KILL_ORDER, false},
        {ID_CMD_MO_SEND_TABLE, IDS_MO_MENU_SEND_TABLE, true},
        {ID_CMD_MO_SEND_CLIENT, IDS_MO_MENU_SEND_CLIENT, false},
        {ID_CMD_MO_REMOVE_UNSENT, IDS_MO_MENU_REMOVE_UNSENT, false},
        {ID_CMD_MO_REMOVE_SENT, IDS_MO_MENU_REMOVE_SENT, false},
        {ID_CMD_MO_REMOVE_ALL, IDS_MO_MENU_REMOVE_ALL, false},
        {ID_CMD_MO_REMOVE, IDS_CP_MENU_REMOVE, false},
        {ID_CMD_MO_EXPORT, IDS_MO_MENU_EXPORT, false},
    };
    for (const ITEM& item : kItems) {
        // The enabled state is taken once, as the menu is built. The send, kill and export
        // handlers check it again when the command arrives, since an order's state or the
        // connection may have changed in between.
        AppendMenuItem(menu, static_cast<UINT_PTR>(item.id), item.id == ID_HOST_KILL_ORDER,
                       LoadResString(item.textId).c_str(), IsCommandEnabled(item.id), item.separatorBefore, MF_STRING);
    }
    CBaseWnd::OnContextMenu(menu, column, row);
}

void CVantrel_MoveOrdersTbl::KillSelected() {
    CVantrel_MoveOrder* selected = Selected();
    if (!selected) return;
    const int selectedNumber = selected->GetNumber();
    const bool followUpSelected = selected->HasNoNextOrder();
    // Either row of a pair gives the same two numbers. With first order 5 and follow-up 6,
    // selecting 6 takes 5 from its partner number, and selecting 5 takes 6 from its next number.
    // They are copied now because `selected` must not be used once the first kill has run.
    const int firstNumber = followUpSelected ? selected->GetPartnerNumber() : selectedNumber;
    const int followUpNumber = followUpSelected ? selectedNumber : selected->GetNextNumber();
    // Orders are looked up again before each kill: a refusal's message may let the host change them.
    auto kill = [](CVantrel_MoveOrder& order) {
        std::string error;
        const bool offline = CVantrel_FileOnlyValues::GetOfflineMode();
        if (KillOrder(order.GetSecurityIndex(), order.GetOrderNumber(), 2, false, offline, nullptr, error)) return;
        char number[32];
        FormatInt64(number, sizeof number, static_cast<int64_t>(order.GetOrderNumber()), false);
        char text[1024];
        // The resource text is the format string, so every translation must keep four string
        // placeholders in this order: order number, client code, security code, error. snprintf
        // cuts a message that is longer than the buffer.
        snprintf(text, sizeof text, LoadResString(IDS_MO_KILL_FAILED).c_str(), number, order.GetClientCode().c_str(),
                 order.GetSecurityCode().c_str(), error.c_str());
        CFrontClient::ShowMessage(text, 3, 1, GetModuleCaption(), LoadResString(IDS_ROLLOVER).c_str(), false);
    };
    if (CVantrel_MoveOrder* first = Find(firstNumber)) kill(*first);
    CVantrel_MoveOrder* followUp = Find(followUpNumber);
    // The follow-up is killed only if it is active at this moment, judged after the kill of the
    // first order. One that was never sent is left alone.
    if (followUp && IsActiveState(followUp->GetState())) kill(*followUp);
}

// Returns 1 for a command handled here, even when it turned out to be disabled and nothing was
// done; other commands go to the base class.
int CVantrel_MoveOrdersTbl::OnWindowCommand(int commandId, int notifyCode, HWND control) {
    switch (commandId) {
        case ID_CMD_MO_SEND_ORDER: {
            if (!IsCommandEnabled(commandId)) return 1;
            // Selected() can be dereferenced because IsCommandEnabled has just required a selected
            // row for this command.
            CVantrel_MoveOrder* first = FirstOf(*Selected());
            if (first && IsShown(*first)) SendPreparedOrders(*m_ports, {first->GetNumber()});
            return 1;
        }
        case ID_CMD_MO_SEND_CLIENT: {
            if (!IsCommandEnabled(commandId)) return 1;
            CVantrel_MoveOrder* first = FirstOf(*Selected());
            if (!first) return 1;
            const std::string client = first->GetClientCode();
            std::set<int> numbers;
            // Takes both numbers of each pair of the client, whether or not its rows are shown in
            // the list. The numbers are gathered first and sent after the loop, so the map is not
            // being walked while the orders are sent.
            for (auto& [number, order] : *m_orders) {
                if (!order.IsValid() || order.HasNoNextOrder() || order.GetClientCode() != client) continue;
                numbers.insert(number);
                numbers.insert(order.GetNextNumber());
            }
            SendPreparedOrders(*m_ports, numbers);
            return 1;
        }
        case ID_CMD_MO_SEND_TABLE: {
            if (!IsCommandEnabled(commandId)) return 1;
            std::set<int> numbers;
            // Each order is reduced to the first order of its pair and the set drops the repeat: 5
            // and its follow-up 6 both give 5. What counts is whether the first order is shown, so
            // a shown follow-up does not bring in a first order that is not in the list.
            for (auto& [number, order] : *m_orders) {
                if (!order.IsValid()) continue;
                CVantrel_MoveOrder* first = FirstOf(order);
                if (first && IsShown(*first)) numbers.insert(first->GetNumber());
            }
            SendPreparedOrders(*m_ports, numbers);
            return 1;
        }
        case ID_HOST_KILL_ORDER:
            if (IsCommandEnabled(commandId)) KillSelected();
            return 1;
        case ID_CMD_MO_REMOVE_UNSENT:
        case ID_CMD_MO_REMOVE_SENT:
        case ID_CMD_MO_REMOVE_ALL: {
            std::set<int> numbers;
            if (m_orders) {
                for (auto& [number, order] : *m_orders) {
                    if (!order.IsValid()) continue;
                    const bool unsent = order.GetState() == kMoveOrderPrepared;
                    if (commandId == ID_CMD_MO_REMOVE_ALL || unsent == (commandId == ID_CMD_MO_REMOVE_UNSENT)) {
                        numbers.insert(number);
                    }
                }
            }
            DeleteMoveOrders(*m_ports, numbers);
            return 1;
        }
        case ID_CMD_MO_REMOVE: {
            CVantrel_MoveOrder* selected = Selected();
            if (selected) {
                // Deletion is asked for by the first order's number, even when the follow-up's row
                // is selected.
                DeleteMoveOrders(*m_ports,
                                 {selected->HasNoNextOrder() ? selected->GetPartnerNumber() : selected->GetNumber()});
            }
            return 1;
        }
        case ID_CMD_MO_EXPORT: {
            if (!IsCommandEnabled(commandId)) return 1;
            std::set<int> numbers;
            for (auto& [number, order] : *m_orders) {
                if (order.IsValid() && IsShown(order)) numbers.insert(number);
            }
            ExportMoveOrders(*m_ports, numbers);
            return 1;
        }
        default: return CBaseWnd::OnWindowCommand(commandId, notifyCode, control);
    }
}

// Hands over the address of each map entry as its row data. std::map does not move its entries
// when others are added or erased, so these pointers hold until the entry itself goes.
bool CVantrel_MoveOrdersTbl::FillRows() {
    if (!m_orders) return true;
    for (auto& [number, order] : *m_orders) OnRowChanged(kGroupRolloverOrders, &order);
    return true;
}

int CVantrel_MoveOrdersTbl::CompareRows(void* rowA, void* rowB) {
    // A missing row has no number to compare, so the addresses are compared instead, which still
    // gives a consistent order.
    if (!rowA || !rowB) {
        return CompareUInt64(nullptr, reinterpret_cast<uintptr_t>(rowA), reinterpret_cast<uintptr_t>(rowB));
    }
    return static_cast<CVantrel_MoveOrder*>(rowA)->GetNumber() - static_cast<CVantrel_MoveOrder*>(rowB)->GetNumber();
}

namespace {

std::string ShownClientName(const char* code) {
    // A null name becomes an empty text, since a std::string must not be built from a null
    // pointer.
    const char* shown = CFrontClient::ClientCodeToFio(code);
    return shown ? shown : "";
}

// The columns that show a text of the order; they sort by their text.
struct TEXT_COLUMN {
    int id;
    std::string (*text)(CVantrel_MoveOrder& order);
};
// The ids here and in the two tables below must not overlap: GetCellText searches the texts, then
// the numbers, then the integers, and stops at the first match.
const TEXT_COLUMN kTextColumns[] = {
    {2, [](CVantrel_MoveOrder& o) { return ShownClientName(o.GetClientCode().c_str()); }},
    {3, [](CVantrel_MoveOrder& o) { return o.GetFirmCode(); }},
    {4, [](CVantrel_MoveOrder& o) { return o.GetSecurityCode(); }},
    {5, [](CVantrel_MoveOrder& o) { return o.GetSecurityName(); }},
    {6, [](CVantrel_MoveOrder& o) { return o.GetClassCode(); }},
    {7, [](CVantrel_MoveOrder& o) { return o.GetClassName(); }},
    {8, [](CVantrel_MoveOrder& o) { return o.GetAccount(); }},
    {13, [](CVantrel_MoveOrder& o) { return LoadResString(o.IsSell() ? IDS_CP_SELL : IDS_CP_BUY); }},
    {16, [](CVantrel_MoveOrder& o) { return o.GetSettleCode(); }},
    {18, [](CVantrel_MoveOrder& o) { return ShownClientName(o.GetDonorCode()); }},
    {19, [](CVantrel_MoveOrder& o) { return o.GetPartnerCode(); }},
    {20, [](CVantrel_MoveOrder& o) { return std::string(o.GetPartnerName()); }},
    {22, [](CVantrel_MoveOrder& o) {
         const int id = MoveOrderStateTextId(o.GetState());
         return id ? LoadResString(id) : std::string();
     }},
};

// A number cell: the number shown with its decimals, and the one the column sorts by.
struct NUMBER_CELL {
    double shown;
    int decimals;
    double sorted;
};
// The columns of numbers; an order without the number has an empty cell that sorts as no number.
// `value` values an order the host does not value itself.
struct NUMBER_COLUMN {
    int id;
    std::optional<NUMBER_CELL> (*cell)(CVantrel_MoveOrder& order, const MOVE_ORDER_VALUE& value);
};
NUMBER_CELL ScaledCell(const SCALED_VALUE& scaled) {
    return {ScaledToDouble(scaled), scaled.first, ScaledToDouble(scaled)};
}
// A percentage shown rounded to the order's price decimals.
NUMBER_CELL PercentCell(CVantrel_MoveOrder& o, double fraction, double sorted) {
    // With 2 price decimals a fraction of 0.12344 is shown as 12.34. The sort value comes from the
    // caller, who decides whether rows are ordered by the rounded or the exact percentage.
    const int decimals = o.GetPriceDecimals();
    return {RoundPrec(fraction * 100, static_cast<uint16_t>(decimals)), decimals, sorted};
}
const NUMBER_COLUMN kNumberColumns[] = {
    {9, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         return ScaledCell(o.GetQuantity());
     }},
    {10, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         return NUMBER_CELL{o.GetPrice(), o.GetPriceDecimals(), o.GetPrice()};
     }},
    {11, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         // A discount that was not given leaves the cell empty, except for kTransCcp orders, which
         // show their discount regardless.
         if (!o.IsDiscountGiven() && o.GetTransKind() != kTransCcp) return std::nullopt;
         NUMBER_CELL cell = PercentCell(o, o.GetDiscount(), 0);
         // Sorts by the rounded percentage, so discounts that look alike rank as equal; the 0
         // passed above is only a placeholder. The repo rate in column 14 sorts by the unrounded
         // value instead.
         cell.sorted = cell.shown;
         return cell;
     }},
    {12, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE& value) -> std::optional<NUMBER_CELL> {
         const double volume = o.CalcVolume(false, value);
         return NUMBER_CELL{volume, 2, volume};
     }},
    {14, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         return PercentCell(o, o.GetRepoRate(), o.GetRepoRate() * 100);
     }},
    {15, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         // A zero rate is treated as no rate and leaves the cell empty; 0.05 is shown as 5 with
         // two decimals.
         if (DoubleEqual(o.GetRefundRate(), 0.0)) return std::nullopt;
         const double rate = o.GetRefundRate() * 100;
         return NUMBER_CELL{rate, 2, rate};
     }},
    {17, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         if (o.GetTransKind() == kTransRps) return std::nullopt;
         return NUMBER_CELL{static_cast<double>(o.GetRepoTerm()), 0, static_cast<double>(o.GetRepoTerm())};
     }},
    {24, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         return NUMBER_CELL{o.GetCommission(), 2, o.GetCommission()};
     }},
    {26, [](CVantrel_MoveOrder& o, const MOVE_ORDER_VALUE&) -> std::optional<NUMBER_CELL> {
         // An order still being prepared has not been sent, so it has no balance to show.
         if (o.GetState() == kMoveOrderPrepared) return std::nullopt;
         return ScaledCell(o.GetBalance());
     }},
};

// A cell of a whole number: its text (empty where the order has none) and the number it sorts by.
struct INTEGER_CELL {
    std::string text;
    int64_t sorted;
};
struct INTEGER_COLUMN {
    int id;
    INTEGER_CELL (*cell)(CVantrel_MoveOrder& order, bool group);
};
std::string GroupedNumber(int64_t number, bool group) {
    char digits[32];
    return FormatInt64(digits, sizeof digits, number, group);
}
const INTEGER_COLUMN kIntegerColumns[] = {
    {1, [](CVantrel_MoveOrder& o, bool) {
         // Here -1 means no time, and 0 is a real time that is shown. The order time in column 25
         // differs: there 0 means none and is turned into -1 for sorting.
         const int time = o.GetCreationTime();
         return INTEGER_CELL{time != -1 ? FormatTime(time) : std::string(), time};
     }},
    {21, [](CVantrel_MoveOrder& o, bool group) {
         // An order number of 0 means none: the cell is empty and sorts as -1, below the positive
         // numbers.
         const auto number = static_cast<int64_t>(o.GetOrderNumber());
         return number != 0 ? INTEGER_CELL{GroupedNumber(number, group), number} : INTEGER_CELL{std::string(), -1};
     }},
    {23, [](CVantrel_MoveOrder& o, bool group) { return INTEGER_CELL{GroupedNumber(o.GetNumber(), group), o.GetNumber()}; }},
    {25, [](CVantrel_MoveOrder& o, bool) {
         const int time = o.GetOrderTime();
         return time != 0 ? INTEGER_CELL{FormatTime(time), time} : INTEGER_CELL{std::string(), -1};
     }},
};

}  // namespace

// `position` counts the visible columns, so it is turned into a column id before the tables are
// searched. Text columns leave `value` untouched, number columns store the bits of a double in it,
// and integer columns store a plain integer. An id found in none of the tables still returns true,
// with an empty text.
bool CVantrel_MoveOrdersTbl::GetCellText(int, int position, void* row, char* text, int size, int mode,
                                         int64_t* value) {
    if (!row || !value || !m_view || !text || size <= 0) return false;
    const std::vector<VISIBLE_COLUMN>& visible = m_view->VisibleColumns();
    if (position < 0 || position >= static_cast<int>(visible.size())) return false;
    CVantrel_MoveOrder& o = *static_cast<CVantrel_MoveOrder*>(row);
    // Digit grouping is asked for only in mode 0; the flag reaches the number columns and those
    // integer columns that use it.
    const bool group = mode == 0;
    const size_t room = static_cast<size_t>(size);
    const int id = visible[static_cast<size_t>(position)].id;
    text[0] = '\0';
    for (const TEXT_COLUMN& column : kTextColumns) {
        if (column.id != id) continue;
        CopyTextToBuffer(text, room, column.text(o).c_str());
        return true;
    }
    for (const NUMBER_COLUMN& column : kNumberColumns) {
        if (column.id != id) continue;
        // The valuation function and the storage are passed along for the volume column; the other
        // number columns ignore them.
        const std::optional<NUMBER_CELL> cell = column.cell(o, {CalcOrderValue, m_ports->storage});
        if (cell) CVemoPluginModule::FormatDouble(text, room, cell->shown, cell->decimals, true, group);
        // An empty cell sorts as 1e50, so such rows gather at the high end of the column, apart
        // from a real zero.
        PutDouble(value, cell ? cell->sorted : kMoveOrdersTableNoNumber);
        return true;
    }
    for (const INTEGER_COLUMN& column : kIntegerColumns) {
        if (column.id != id) continue;
        const INTEGER_CELL cell = column.cell(o, group);
        CopyTextToBuffer(text, room, cell.text.c_str());
        *value = cell.sorted;
        return true;
    }
    return true;
}
