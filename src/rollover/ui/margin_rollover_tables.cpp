/*
 * Fills and serves two lists: the marginal balances by security and account, and the move orders
 * of the margin rollover. A table holds a pointer to its source records and owns the view; the
 * list hands a record back as a void pointer through the callbacks, which go to CompareRows and
 * GetCellText. The constructor sets up columns and view, CreateView makes the list window, then
 * ShowAllRows or Reload fills it and UpdateRow follows later changes to one record. The orders
 * table also decides which menu commands apply and turns them into sets of order numbers to send
 * or delete.
 */
#include "rollover/ui/margin_rollover_tables.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "rollover/ui/move_orders_table.h"
#include "rollover/orders/rollover_orders.h"
#include "framework/host/framework_resource.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/ui/host_list.h"
#include "framework/ui/table_plugin.h"
#include "platform/vazozu.h"
#include "resources/resource.h"

namespace {

// The value of a cell that has none.
constexpr double kMarginRolloverTablesNoNumber = 1e50;
constexpr int kMarginRolloverTablesThemeDark = 2;

// The typed value the list gets for a cell: an int for the row-number column, the number itself for the
// 64-bit integer columns (which the list reads as integers, so that it sorts and filters by the number
// the cell shows), and the double's bytes for the other numeric columns.
int64_t RawCellValue(int type, double value) {
    // A type 4 cell of 1500.0 becomes the integer 1500, while a type 2 cell of 1500.0 becomes the
    // bit pattern of that double; a numeric type missing from this test would be handed on as
    // bytes.
    if (type == 1 || type == 4 || type == 10) return static_cast<int64_t>(value);
    int64_t raw = 0;
    memcpy(&raw, &value, sizeof raw);
    return raw;
}

// The context is the this pointer that SubTable::CreateView registers, already a SubTable*, so the
// cast back from void* is exact for the derived tables too.
SubTable* SubTableOf(void* context) { return static_cast<SubTable*>(context); }

// A list that takes many rows at once is drawn once, when they are all in.
class RedrawPause {
public:
    // The window must exist before the pause starts, so the callers check GetList first and
    // declare the pause after it.
    explicit RedrawPause(HWND list) : m_list(list) { SendMessageA(m_list, WM_SETREDRAW, FALSE, 0); }
    ~RedrawPause() {
        // Redrawing goes back on before the invalidation, so that the repaint covers the rows
        // added meanwhile; as a destructor this also runs on an early return.
        SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(m_list, nullptr, TRUE);
    }
    // A copy would switch redrawing on again when it went out of scope, in the middle of the
    // filling.
    RedrawPause(const RedrawPause&) = delete;
    RedrawPause& operator=(const RedrawPause&) = delete;

private:
    HWND m_list;
};

// The prepared state has a caption of its own here, the others share those of the move orders
// table. An id of 0 leaves the status cell blank.
int StateTextId(int state) { return state == kMoveOrderPrepared ? IDS_MR_STATE_PREPARED : MoveOrderStateTextId(state); }

// A sub-table's columns: the row-number column, then these, every one shown.
struct COLUMN_SPEC {
    // The id is both the key in the column map and the case label in GetCellText, so a column
    // added to a specification needs a case there as well.
    int id;
    const char* key;
    int captionId;
    // Type 6 marks the columns filled with strings; 2 and 4 are numeric, and RawCellValue treats
    // those two differently.
    int type;
    int width;
};

// Taking the array by reference lets the compiler deduce its length, so a specification can grow
// without a separate count.
template <size_t N>
void FillColumns(COLUMN_MAP& columns, const COLUMN_SPEC (&specs)[N]) {
    columns[0] = TABLE_COLUMN(0, "", 0, "", 1, 1, 5);
    for (const COLUMN_SPEC& c : specs) {
        columns[c.id] = TABLE_COLUMN(c.id, c.key, 0, LoadResString(c.captionId).c_str(), 1, c.type, c.width);
    }
}

// The column at a list position, or null outside the shown columns.
const TABLE_COLUMN* ShownColumn(CYPluginTableView* view, int position) {
    if (!view || position < 0 || position >= view->GetColumnCount()) return nullptr;
    return view->ColumnAt(position);
}

}  // namespace

// ----- the base ------------------------------------------------------------------------------------------

SubTable::SubTable(void* source) : m_source(source) {}

// Only the view is deleted; the records behind m_source stay with whoever passed them in.
SubTable::~SubTable() {
    delete m_view;
    m_view = nullptr;
}

HWND SubTable::GetListWindow() const { return m_view ? m_view->GetList() : nullptr; }

// Needs the view built by the derived constructor. The parent window and the callbacks are set
// before Recreate makes the list, so the list has them from the start.
bool SubTable::CreateView() {
    if (!m_view) return false;
    m_view->SetTableWindow(m_parent);
    // The list hands the sub-table to every callback and keeps it as its own data; the host's list
    // options are applied on the way.
    m_view->SetCallbacks(SubTableDataCallback, SubTableSortKeyCallback, SubTableCompareCallback, this);
    return m_view->Recreate() != 0;
}

// ShowAllRows inserts every row without looking whether the list already holds it, so the list has
// to be emptied first.
void SubTable::Reload() {
    Clear();
    ShowAllRows();
}

void SubTable::Clear() {
    if (m_view && m_view->GetList()) m_view->ClearRows();
}

// Answer of a table with no cell values of its own to give: empty text, not a text column, zero.
double SubTable::GetCellValue(void*, int, void*, char* text, int size, int, int* isText) {
    if (text && size > 0) text[0] = '\0';
    if (isText) *isText = 0;
    return 0.0;
}

int SubTable::OnNotify(LIST_NOTIFY*, int, LRESULT*) { return 0; }
void SubTable::OnContextMenu(HMENU, int, int) {}
int SubTable::OnCommand(int) { return 0; }

// Without a table the rows are ordered by address, which still gives a consistent order. The
// addresses are compared as integers because the language does not define an ordering of unrelated
// pointers by <.
int SubTableCompareCallback(void* context, void* rowA, void* rowB, LPARAM, LPARAM) {
    if (SubTable* table = SubTableOf(context)) return table->CompareRows(rowA, rowB);
    if (rowA == rowB) return 0;
    return reinterpret_cast<uintptr_t>(rowA) < reinterpret_cast<uintptr_t>(rowB) ? -1 : 1;
}

int SubTableSortKeyCallback(void* context, int, void* row, int position, char* text, int size, void* value) {
    SubTable* table = SubTableOf(context);
    if (!table || !table->GetView()) return 0;
    CYPluginTableView* view = table->GetView();
    // A call without a row asks about the column itself: 1 for a text column, 0 for a numeric one.
    if (!row) return view->IsTextColumn(position) ? 1 : 0;
    char buffer[1024] = {};
    const double cell = table->GetCellText(nullptr, position, row, buffer, static_cast<int>(sizeof buffer), 0, nullptr);
    const int type = view->ColumnTypeAt(position);
    // The key is built from the same text and number that the data callback shows, so sorting
    // follows GetCellText: an order's rate sorts as its fraction, and a missing refund rate as
    // 1e50, beyond real rates.
    ConvertCellValue(type, RawCellValue(type, cell), buffer, value, text, size);
    return 1;
}

int SubTableDataCallback(void* context, int, void* row, int position, char* text, int size, void* value) {
    SubTable* table = SubTableOf(context);
    if (!table) return 1;
    // One buffer for the module: the host calls the lists on its one user-interface thread.
    static char buffer[4096];
    // The static buffer still holds the previous cell, and OrdersTable::GetCellText returns
    // without touching the text when the position has no column; without this reset the old text
    // would show up in the new cell.
    buffer[0] = '\0';
    const double cell = table->GetCellText(nullptr, position, row, buffer, static_cast<int>(sizeof buffer), 0, nullptr);
    if (text && size > 0) CopyTextToBuffer(text, static_cast<size_t>(size), buffer);
    CYPluginTableView* view = table->GetView();
    // A text column is finished with its text; the typed value is converted only for numeric
    // columns.
    if (view && !view->IsTextColumn(position)) {
        const int type = view->ColumnTypeAt(position);
        ConvertCellValue(type, RawCellValue(type, cell), buffer, value, text, size);
    }
    return 1;
}

// ----- the balance table ---------------------------------------------------------------------------------

BalanceTable::BalanceTable(MARGIN_BALANCE_ROWS* rows) : SubTable(rows) {
    // The sums and balances are type 4, so they reach the list as integers and not as the bytes of
    // a double.
    static const COLUMN_SPEC kColumns[] = {
        {1, "sec_code", IDS_CP_COL_SEC_CODE, 6, 16},
        {2, "trdaccid", IDS_MR_COL_ACCOUNT, 6, 16},
        {3, "long_sum", IDS_MR_COL_LONG_SUM, 4, 16},
        {4, "short_sum", IDS_MR_COL_SHORT_SUM, 4, 16},
        {5, "marginal_balance", IDS_MR_COL_MARGIN_BALANCE, 4, 16},
        {6, "cur_balance", IDS_MR_COL_CUR_BALANCE, 4, 16},
        {7, "planned_balance", IDS_MR_COL_PLANNED_BALANCE, 4, 16},
        {8, "otc_orders", IDS_MR_COL_OTC_ORDERS, 4, 16},
        {9, "otc_positions", IDS_MR_COL_OTC_POSITIONS, 4, 10},
        {10, "otc_planned_balance", IDS_MR_COL_OTC_PLANNED, 4, 16},
    };
    FillColumns(m_columns, kColumns);
    const std::string name = LoadResString(IDS_MR_BALANCE_TITLE);
    // The view gets the address of the column map, not a list of its own, which is why the map is
    // filled just before.
    m_view = new CYPluginTableView(&m_columns, name.c_str(), name.c_str(), 0, nullptr);
}

bool BalanceTable::CreateView() {
    // The base call comes first because the selection mode is set on the list window that it
    // creates.
    if (!SubTable::CreateView()) return false;
    // The balance list selects whole rows.
    EnableCellsSelection(m_view->GetList(), 0);
    return true;
}

int BalanceTable::CompareRows(void* rowA, void* rowB) {
    // Two missing rows are equal and a missing row comes before a present one, so the order stays
    // consistent when the arguments are swapped.
    if (!rowA || !rowB) return !rowA && !rowB ? 0 : !rowA ? -1 : 1;
    const auto* a = static_cast<const MARGINAL_ROLLOVER_BALANCE*>(rowA);
    const auto* b = static_cast<const MARGINAL_ROLLOVER_BALANCE*>(rowB);
    // Securities of type 2 come after all others.
    const bool aLast = a->GetType() == 2;
    // The type outranks the code: "ZZZ" of type 1 comes before "AAA" of type 2. Only within the
    // same group do the security code and then the account decide.
    const bool bLast = b->GetType() == 2;
    if (aLast != bLast) return aLast ? 1 : -1;
    // std::string compares its characters as unsigned, a beginning before the longer string.
    if (const int bySecurity = a->GetSecCode().compare(b->GetSecCode())) return bySecurity < 0 ? -1 : 1;
    const int byAccount = a->GetAccount().compare(b->GetAccount());
    return byAccount < 0 ? -1 : byAccount > 0 ? 1 : 0;
}

// The text goes to the buffer and the number is returned; text columns return 0.0, as their number
// is not used for the list.
double BalanceTable::GetCellText(void*, int position, void* row, char* text, int size, int formal, int* isText) {
    const TABLE_COLUMN* column = ShownColumn(m_view, position);
    if (!row || !column || !text || size <= 0) {
        if (text && size > 0) text[0] = '\0';
        return 0.0;
    }
    if (isText) *isText = m_view->IsTextColumn(position) ? 1 : 0;
    text[0] = '\0';
    const auto& r = *static_cast<const MARGINAL_ROLLOVER_BALANCE*>(row);
    const size_t room = static_cast<size_t>(size);
    auto number = [&](int64_t value) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters and the terminator,
        // so 64 bytes cannot cut the digits.
        char digits[64];
        snprintf(digits, sizeof digits, "%" PRId64, value);
        CVemoPluginModule::ApplyNumberSeparators(text, room, digits, false, formal == 0);
        return static_cast<double>(value);
    };
    // The choice goes by the column's id, not by its position in the list, so it holds wherever
    // the view places the column.
    switch (column->id) {
        case 1: CopyTextToBuffer(text, room, r.GetSecCode().c_str()); return 0.0;
        case 2: CopyTextToBuffer(text, room, r.GetAccount().c_str()); return 0.0;
        case 3: return number(r.GetLongSum());
        case 4: return number(r.GetShortSum());
        case 5: return number(r.GetMarginalBalance());
        case 6: return number(r.GetCurBalance());
        case 7: return number(r.GetPlannedBalance());
        case 8: return number(r.GetOtcOrders());
        case 9: return number(r.GetOtcPositions());
        case 10: return number(r.GetOtcPlannedBalance());
        // The row-number column has id 0 and ends here, with the text already emptied above.
        default: return 0.0;
    }
}

void BalanceTable::ShowAllRows() {
    auto* rows = static_cast<MARGIN_BALANCE_ROWS*>(m_source);
    if (!rows || !m_view || !m_view->GetList()) return;
    RedrawPause pause(m_view->GetList());
    for (MARGINAL_ROLLOVER_BALANCE* row : *rows) {
        // Each row is keyed by its record's address, which is also how UpdateRow finds it again.
        if (row) m_view->OnRowChanged(row, -1, kRowInsert, GetBalanceRowStyle(row));
    }
}

void BalanceTable::UpdateRow(MARGINAL_ROLLOVER_BALANCE* row) {
    if (!row || !m_view || !m_view->GetList()) return;
    // The list is asked whether it holds this record; one it does not know yet is inserted, so the
    // same call serves new and changed balances.
    const bool shown = GetPropertyWithData(m_view->GetList(), row, -1, kListPropData) != kListNoValue;
    m_view->OnRowChanged(row, -1, shown ? kRowUpdate : kRowInsert, GetBalanceRowStyle(row));
}

const ROW_STYLE* GetBalanceRowStyle(const MARGINAL_ROLLOVER_BALANCE* row) {
    // One object serves all calls: the pointer returned is good only until the next call, so the
    // caller must use the style at once and not store it.
    static ROW_STYLE style;
    if (!row) return nullptr;
    const bool dark = ycontrols::themes::CurrentTheme() == kMarginRolloverTablesThemeDark;
    COLORREF color;
    // The OTC planned balance is tested first. With a planned balance of -5 and an OTC one of -3
    // the row is red; with -5 and 0 it is yellow; with neither below zero there is no style.
    if (row->GetOtcPlannedBalance() < 0) {
        color = dark ? RGB(116, 41, 41) : RGB(203, 30, 20);
    } else if (row->GetPlannedBalance() < 0) {
        color = dark ? RGB(88, 67, 39) : RGB(252, 239, 0);
    } else {
        return nullptr;
    }
    // Starts from a fresh style so that nothing set for an earlier row remains; the mask then
    // names the background colour alone.
    style = ROW_STYLE();
    style.mask = kRowStyleBackColor;
    style.backColor = color;
    return &style;
}

// ----- the orders table ----------------------------------------------------------------------------------

ExportableSubTableView::ExportableSubTableView(const COLUMN_MAP* columns, const char* name, OrdersTable* table)
    : CYPluginTableView(columns, name, name, 0, nullptr), m_table(table) {}

double ExportableSubTableView::GetRowCellValue(void* copyContext, int column, void* row, char* text, int size,
                                               int mode, int* isText) {
    // Values the view asks for this way come from GetCellValue, with rates in percent, while the
    // list callbacks use GetCellText, with rates as fractions.
    return m_table->GetCellValue(copyContext, column, row, text, size, mode, isText);
}

// Null ports are replaced by a default-constructed set, so m_ports is never null and the commands
// can dereference it without a check.
OrdersTable::OrdersTable(MARGIN_ORDER_MAP* orders, std::shared_ptr<const ROLLOVER_PORTS> ports)
    : SubTable(orders), m_ports(ports ? std::move(ports) : std::make_shared<const ROLLOVER_PORTS>()) {
    // The ids 10 and 11 are also named in GetCellValue, which scales these two rates; renumbering
    // them means changing both places.
    static const COLUMN_SPEC kColumns[] = {
        {1, "client_code", IDS_CLIENT_CODE, 6, 18},
        {2, "sec_code", IDS_CP_COL_SEC_CODE, 6, 16},
        {3, "sec_short_name", IDS_CP_COL_SEC_NAME, 6, 20},
        {4, "class_code", IDS_CP_COL_CLASS_CODE, 6, 16},
        {5, "trdaccid", IDS_MR_COL_ACCOUNT, 6, 16},
        {6, "qty", IDS_CP_COL_QTY, 2, 16},
        {7, "price", IDS_CP_COL_PRICE, 2, 16},
        {8, "price2", IDS_MR_COL_REPO2_PRICE, 2, 16},
        {9, "side", IDS_MO_COL_SIDE, 6, 10},
        {10, "reporate", IDS_MO_COL_REPO_RATE, 2, 16},
        {11, "refundrate", IDS_MO_COL_REFUND_RATE, 2, 16},
        {12, "settlecode", IDS_MO_COL_SETTLE_CODE, 6, 8},
        {13, "repoterm", IDS_MO_COL_PERIOD, 2, 5},
        {14, "partner_code", IDS_MR_COL_PARTNER_CODE, 6, 18},
        {15, "partner", IDS_MR_COL_PARTNER, 6, 18},
        {16, "donor", IDS_MR_COL_PAIR_TO, 6, 18},
        {17, "status", IDS_MR_COL_STATUS, 6, 32},
    };
    FillColumns(m_columns, kColumns);
    m_view = new ExportableSubTableView(&m_columns, LoadResString(IDS_MR_ORDERS_TITLE).c_str(), this);
}

int OrdersTable::CompareRows(void* rowA, void* rowB) {
    if (!rowA || !rowB) return !rowA && !rowB ? 0 : !rowA ? -1 : 1;
    // Orders stand in ascending number: 12 against 15 gives -3, so 12 comes first.
    return static_cast<CVantrel_MoveOrder*>(rowA)->GetNumber() - static_cast<CVantrel_MoveOrder*>(rowB)->GetNumber();
}

// Writes the displayed text and returns the unformatted number, or 1.0 for a text column. Without
// a text buffer it returns 0.0 even for a numeric column, so a caller wanting just the number must
// still pass one.
double OrdersTable::GetCellText(void*, int position, void* row, char* text, int size, int formal, int* isText) {
    const TABLE_COLUMN* column = ShownColumn(m_view, position);
    if (!row || !column || !text || size <= 0) return 0.0;
    if (isText) *isText = m_view->IsTextColumn(position) ? 1 : 0;
    text[0] = '\0';
    CVantrel_MoveOrder& o = *static_cast<CVantrel_MoveOrder*>(row);
    const size_t room = static_cast<size_t>(size);
    auto copy = [&](const std::string& s) { CopyTextToBuffer(text, room, s.c_str()); };
    auto number = [&](double x, int decimals) {
        CVemoPluginModule::FormatDouble(text, room, x, decimals, true, formal == 0);
    };
    auto clientText = [&](const char* code) {
        // The lookup may give null for a code; the cell is then empty.
        const char* shown = CFrontClient::ClientCodeToFio(code);
        copy(shown ? shown : "");
    };
    switch (column->id) {
        case 1: clientText(o.GetClientCode().c_str()); return 1.0;
        case 2: copy(o.GetSecurityCode()); return 1.0;
        case 3: copy(o.GetSecurityName()); return 1.0;
        case 4: copy(o.GetClassCode()); return 1.0;
        case 5: copy(o.GetAccount()); return 1.0;
        case 6: {
            // The first part of the scaled quantity is its number of decimals, used here to format
            // the value.
            const SCALED_VALUE quantity = o.GetQuantity();
            number(ScaledToDouble(quantity), quantity.first);
            return ScaledToDouble(quantity);
        }
        case 7: number(o.GetPrice(), o.GetPriceDecimals()); return o.GetPrice();
        case 8: number(o.GetRepo2Price(), o.GetPriceDecimals()); return o.GetRepo2Price();
        case 9: copy(LoadResString(o.IsSell() ? IDS_CP_SELL : IDS_CP_BUY)); return 1.0;
        case 10: {
            // The text is in percent, rounded to the price decimals, while the return value stays
            // the unrounded fraction: a rate of 0.16257 with 2 decimals shows 16.26 and returns
            // 0.16257.
            const int decimals = o.GetPriceDecimals();
            number(RoundPrec(o.GetRepoRate() * 100, static_cast<uint16_t>(decimals)), decimals);
            return o.GetRepoRate();
        }
        case 11:
            // A zero refund rate means an empty cell. The marker tells it apart from a real
            // number, and GetCellValue turns it back into 0.
            if (DoubleEqual(o.GetRefundRate(), 0.0)) return kMarginRolloverTablesNoNumber;
            number(o.GetRefundRate() * 100, 2);
            return o.GetRefundRate();
        case 12: copy(o.GetSettleCode()); return 1.0;
        case 13: snprintf(text, room, "%d", o.GetRepoTerm()); return o.GetRepoTerm();
        case 14: copy(o.GetPartnerCode()); return 1.0;
        case 15: copy(o.GetPartnerName()); return 1.0;
        case 16: clientText(o.GetDonorCode()); return 1.0;
        case 17:
            if (const int id = StateTextId(o.GetState())) copy(LoadResString(id));
            return 1.0;
        default: return 1.0;
    }
}

double OrdersTable::GetCellValue(void* context, int position, void* row, char* text, int size, int formal,
                                 int* isText) {
    const double value = GetCellText(context, position, row, text, size, formal, isText);
    // The marker is tested before the scaling, which would otherwise turn it into 1e52. The exact
    // comparison works because GetCellText returns the very same constant.
    if (value == kMarginRolloverTablesNoNumber) return 0.0;
    const TABLE_COLUMN* column = ShownColumn(m_view, position);
    // Brings the number in line with the percent shown: 0.005 becomes 0.5.
    if (column && (column->id == 10 || column->id == 11)) return value * 100;
    return value;
}

CVantrel_MoveOrder* OrdersTable::Find(int number) const {
    MARGIN_ORDER_MAP* orders = Orders();
    if (!orders) return nullptr;
    auto it = orders->find(number);
    return it == orders->end() ? nullptr : it->second;
}

CVantrel_MoveOrder* OrdersTable::Selected() const {
    return m_view && m_view->GetList() ? static_cast<CVantrel_MoveOrder*>(m_view->GetSelectedRowData()) : nullptr;
}

// Orders come in pairs: the leading one knows its next order, the other finds its leader by
// partner number. If 7 leads 8, both give 7; the result is null when the leader is no longer in
// the map.
CVantrel_MoveOrder* OrdersTable::LeadOf(CVantrel_MoveOrder& order) const {
    return order.HasNoNextOrder() ? Find(order.GetPartnerNumber()) : &order;
}

// True when the list has a row for this order; an order can be in the map without one, for example
// while it is not valid.
bool OrdersTable::IsHeld(CVantrel_MoveOrder& order) const {
    return m_view && m_view->GetList() && GetDefaultIndex(m_view->GetList(), &order) != -1;
}

bool OrdersTable::IsCommandEnabled(int commandId) {
    MARGIN_ORDER_MAP* orders = Orders();
    // Tests valid orders only and gives false when there is no map, so commands that rely on it
    // are disabled then.
    auto any = [&](auto&& test) {
        if (!orders) return false;
        for (auto& entry : *orders) {
            if (entry.second && entry.second->IsValid() && test(*entry.second)) return true;
        }
        return false;
    };
    auto leading = [](CVantrel_MoveOrder& o) { return !o.HasNoNextOrder(); };
    switch (commandId) {
        case ID_CMD_MO_SEND_TABLE:
            return CFrontClient::IsConnected() &&
                   any([&](CVantrel_MoveOrder& o) { return IsHeld(o) && CanSendMarginMoveOrder(*m_ports, o); });
        case ID_CMD_MR_SEND_SECURITY:
        case ID_CMD_MO_SEND_CLIENT: {
            CVantrel_MoveOrder* selected = Selected();
            return CFrontClient::IsConnected() && selected && CanSendMarginMoveOrder(*m_ports, *selected);
        }
        case ID_CMD_MO_REMOVE_UNSENT:
            // The two removal commands look at leading orders only, so a pair counts by the state
            // of its leader.
            return any([&](CVantrel_MoveOrder& o) { return leading(o) && o.GetState() == kMoveOrderPrepared; });
        case ID_CMD_MO_REMOVE_SENT:
            return any([&](CVantrel_MoveOrder& o) { return leading(o) && o.GetState() != kMoveOrderPrepared; });
        case ID_CMD_MO_REMOVE_ALL: return any([](CVantrel_MoveOrder&) { return true; });
        case ID_CMD_MO_REMOVE: return Selected() != nullptr;
        case kCmdCopyCells: return m_view && GetSelectedCellCount(m_view->GetList()) > 0;
        // These commands are enabled whatever the table holds or has selected.
        case kCmdStartDde:
        case kCmdCopyTable:
        case 308:
        case 309:
        case 310:
        case 311:
        case 316: return true;
        default: return false;
    }
}

void OrdersTable::OnContextMenu(HMENU menu, int, int) {
    if (!menu) return;
    struct ITEM {
        int id;
        int textId;
    };
    static const ITEM kItems[] = {
        {ID_CMD_MO_SEND_TABLE, IDS_MO_MENU_SEND_TABLE},        {ID_CMD_MR_SEND_SECURITY, IDS_MR_MENU_SEND_SECURITY},
        {ID_CMD_MO_SEND_CLIENT, IDS_MO_MENU_SEND_CLIENT},      {ID_CMD_MO_REMOVE_UNSENT, IDS_MO_MENU_REMOVE_UNSENT},
        {ID_CMD_MO_REMOVE_SENT, IDS_MO_MENU_REMOVE_SENT},      {ID_CMD_MO_REMOVE_ALL, IDS_MO_MENU_REMOVE_ALL},
        {ID_CMD_MO_REMOVE, IDS_CP_MENU_REMOVE},
    };
    for (const ITEM& item : kItems) {
        // The enabled state is worked out as the menu opens; OnCommand checks the send commands
        // again, since the connection or the orders may have changed by then.
        AppendMenuItem(menu, static_cast<UINT_PTR>(item.id), false, LoadResString(item.textId).c_str(),
                       IsCommandEnabled(item.id), false, MF_STRING);
    }
    const int cells = m_view ? GetSelectedCellCount(m_view->GetList()) : 0;
    const bool copyCells = cells > 0;
    if (copyCells) {
        // The copy-cells entry exists only with a selection. The flag passed as true here goes to
        // the copy-table entry instead when this one is absent.
        AppendMenuItem(menu, kCmdCopyCells, true, LoadResString(cells == 1 ? IDS_COPY_CELL : IDS_COPY_CELLS).c_str(),
                       IsCommandEnabled(kCmdCopyCells), true, MF_STRING);
    }
    AppendMenuItem(menu, kCmdCopyTable, true, LoadResString(IDS_COPY_TABLE).c_str(), IsCommandEnabled(kCmdCopyTable),
                   !copyCells, MF_STRING);
    AppendMenuItem(menu, kCmdStartDde, true, LoadResString(IDS_EXPORT_DDE).c_str(), IsCommandEnabled(kCmdStartDde),
                   false, MF_STRING);
}

// Returns 1 for a command that belongs to this table, even if there was nothing to do, and 0 for
// one it does not know.
int OrdersTable::OnCommand(int commandId) {
    MARGIN_ORDER_MAP* orders = Orders();
    switch (commandId) {
        case ID_CMD_MO_SEND_TABLE: {
            // This check also guards the loop: without a map the command is never enabled, so the
            // map can be dereferenced below.
            if (!IsCommandEnabled(commandId)) return 1;
            std::set<int> numbers;
            for (auto& entry : *orders) {
                if (!entry.second || !entry.second->IsValid()) continue;
                // Both orders of a pair lead to the same number, which the set keeps once; pairs
                // whose leader has no row in the list are left out.
                CVantrel_MoveOrder* lead = LeadOf(*entry.second);
                if (lead && IsHeld(*lead)) numbers.insert(lead->GetNumber());
            }
            SendPreparedMarginOrders(*m_ports, numbers);
            return 1;
        }
        case ID_CMD_MR_SEND_SECURITY:
        case ID_CMD_MO_SEND_CLIENT: {
            if (!IsCommandEnabled(commandId)) return 1;
            // The enabled check has established that a row is selected. The security or client is
            // taken from the pair's leader, so it does not matter which of the two rows was
            // picked.
            CVantrel_MoveOrder* lead = LeadOf(*Selected());
            if (!lead) return 1;
            const bool bySecurity = commandId == ID_CMD_MR_SEND_SECURITY;
            const std::string key = bySecurity ? lead->GetSecurityCode() : lead->GetClientCode();
            std::set<int> numbers;
            for (auto& entry : *orders) {
                CVantrel_MoveOrder* order = entry.second;
                if (!order || !order->IsValid() || order->HasNoNextOrder()) continue;
                if ((bySecurity ? order->GetSecurityCode() : order->GetClientCode()) != key) continue;
                // Only leaders are compared with the key, and each match brings its partner along:
                // leader 7 with next order 8 adds 7 and 8.
                numbers.insert(order->GetNumber());
                numbers.insert(order->GetNextNumber());
            }
            SendPreparedMarginOrders(*m_ports, numbers);
            return 1;
        }
        case ID_CMD_MO_REMOVE_UNSENT:
        case ID_CMD_MO_REMOVE_SENT:
        case ID_CMD_MO_REMOVE_ALL: {
            // The numbers are gathered first and deleted after the loop, so the map is not changed
            // while it is being walked.
            std::set<int> numbers;
            if (orders) {
                for (auto& entry : *orders) {
                    if (!entry.second || !entry.second->IsValid()) continue;
                    const bool unsent = entry.second->GetState() == kMoveOrderPrepared;
                    // The equality serves both commands: for removing unsent orders it is true
                    // when the order is prepared, for removing sent ones when it is not.
                    if (commandId == ID_CMD_MO_REMOVE_ALL || unsent == (commandId == ID_CMD_MO_REMOVE_UNSENT)) {
                        numbers.insert(entry.first);
                    }
                }
            }
            DeleteMarginMoveOrders(*m_ports, numbers);
            return 1;
        }
        case ID_CMD_MO_REMOVE: {
            if (CVantrel_MoveOrder* selected = Selected()) {
                // Either row of a pair names the leader's number, so the deletion request is the
                // same whichever row is selected.
                DeleteMarginMoveOrders(
                    *m_ports, {selected->HasNoNextOrder() ? selected->GetPartnerNumber() : selected->GetNumber()});
            }
            return 1;
        }
        case kCmdCopyCells:
        case kCmdCopyTable:
            // The argument is true to copy the whole table and false to copy the selected cells.
            if (m_view) m_view->CopyToClipboard(commandId == kCmdCopyTable);
            return 1;
        case kCmdStartDde:
            if (m_view) m_view->StartDdeOutput(1);
            return 1;
        default: return 0;
    }
}

void OrdersTable::ShowAllRows() {
    MARGIN_ORDER_MAP* orders = Orders();
    if (!orders || !m_view || !m_view->GetList()) return;
    RedrawPause pause(m_view->GetList());
    for (auto& entry : *orders) {
        CVantrel_MoveOrder* order = entry.second;
        // Orders that are not valid stay in the map but get no row, matching what UpdateRow does
        // with them later.
        if (order && order->IsValid()) m_view->OnRowChanged(order, -1, kRowInsert, order->GetStyle());
    }
}

void OrdersTable::UpdateRow(CVantrel_MoveOrder* order) {
    if (!order || !m_view || !m_view->GetList()) return;
    const bool shown = GetPropertyWithData(m_view->GetList(), order, -1, kListPropData) != kListNoValue;
    const bool valid = order->IsValid();
    // An order neither shown nor valid needs nothing. Otherwise an order not yet shown is
    // inserted, a shown valid one updated, and a shown one that is no longer valid deleted.
    if (!shown && !valid) return;
    const int change = !shown ? kRowInsert : valid ? kRowUpdate : kRowDelete;
    // The order is read here even when its row is being removed, so this has to run while the
    // object still exists.
    m_view->OnRowChanged(order, -1, change, order->GetStyle());
}
