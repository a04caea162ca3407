// The two lists of the margin rollover window. A sub-table is no window of its own: it holds a list's
// columns, the view that drives one host list control and a pointer to the rows it shows, which the
// storage controller owns. The balance table shows one row per security of the donor, coloured when
// the donor stays short; the orders table shows the prepared REPO orders with their states and sends,
// removes, copies and exports them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "store/move_order.h"
#include "rollover/common/rollover_ports.h"
#include "framework/ui/table_view.h"
#include "platform/vovuv.h"

using MARGIN_ORDER_MAP = std::map<int32_t, CVantrel_MoveOrder*>;
using MARGIN_BALANCE_ROWS = std::vector<MARGINAL_ROLLOVER_BALANCE*>;

class SubTable {
public:
    explicit SubTable(void* source);
    virtual ~SubTable();
    SubTable(const SubTable&) = delete;
    SubTable& operator=(const SubTable&) = delete;

    virtual HWND GetListWindow() const;
    // Creates the view's list under the parent window with the sub-table's callbacks and the host's list
    // options; false when the list could not be created.
    virtual bool CreateView();
    // Every row leaves the list and the stored rows are shown again.
    virtual void Reload();
    virtual void Clear();
    virtual int CompareRows(void* rowA, void* rowB) = 0;
    // The cell's value, its text (empty when none) and, when asked, whether the column is a text column.
    // A formal call writes numbers without the thousands separator.
    virtual double GetCellText(void* context, int position, void* row, char* text, int size, int formal,
                               int* isText) = 0;
    virtual double GetCellValue(void* context, int position, void* row, char* text, int size, int formal,
                                int* isText);
    virtual int OnNotify(LIST_NOTIFY* notify, int code, LRESULT* result);
    virtual void OnContextMenu(HMENU menu, int column, int row);
    // Non-zero when the command was the sub-table's.
    virtual int OnCommand(int commandId);
    virtual void ShowAllRows() = 0;

    void SetParentWindow(HWND window) { m_parent = window; }
    CYPluginTableView* GetView() const { return m_view; }

protected:
    HWND m_parent = nullptr;
    COLUMN_MAP m_columns;
    CYPluginTableView* m_view = nullptr;
    void* m_source;
};

// The list's callbacks; the context is the sub-table.
int SubTableDataCallback(void* subTable, int line, void* row, int position, char* text, int size, void* value);
int SubTableSortKeyCallback(void* subTable, int line, void* row, int position, char* text, int size, void* value);
int SubTableCompareCallback(void* subTable, void* rowA, void* rowB, LPARAM, LPARAM);

class BalanceTable : public SubTable {
public:
    explicit BalanceTable(MARGIN_BALANCE_ROWS* rows);

    bool CreateView() override;
    int CompareRows(void* rowA, void* rowB) override;
    double GetCellText(void* context, int position, void* row, char* text, int size, int formal,
                       int* isText) override;
    void ShowAllRows() override;

    void UpdateRow(MARGINAL_ROLLOVER_BALANCE* row);
};

// The background of a balance row: red while the donor stays short with the REPO-OTC-overnight orders,
// yellow while it is short after phase 1 alone, in the colours of the host's theme; null for no colour.
// The style is shared and rewritten by every call.
const ROW_STYLE* GetBalanceRowStyle(const MARGINAL_ROLLOVER_BALANCE* row);

class OrdersTable : public SubTable {
public:
    // The table sends and removes orders with the ports, which ask the user and tell the tables.
    OrdersTable(MARGIN_ORDER_MAP* orders, std::shared_ptr<const ROLLOVER_PORTS> ports);

    int CompareRows(void* rowA, void* rowB) override;
    double GetCellText(void* context, int position, void* row, char* text, int size, int formal,
                       int* isText) override;
    // What the copies and exports hand on: no value is 0, and the rates come in percent.
    double GetCellValue(void* context, int position, void* row, char* text, int size, int formal,
                        int* isText) override;
    void OnContextMenu(HMENU menu, int column, int row) override;
    int OnCommand(int commandId) override;
    void ShowAllRows() override;

    bool IsCommandEnabled(int commandId);
    // Shows, updates or removes the order's row as its validity says.
    void UpdateRow(CVantrel_MoveOrder* order);

private:
    CVantrel_MoveOrder* Find(int number) const;
    CVantrel_MoveOrder* Selected() const;
    // The order of the pair that names the follow-up: the order itself, or the one its partner number names.
    CVantrel_MoveOrder* LeadOf(CVantrel_MoveOrder& order) const;
    bool IsHeld(CVantrel_MoveOrder& order) const;
    MARGIN_ORDER_MAP* Orders() const { return static_cast<MARGIN_ORDER_MAP*>(m_source); }

    std::shared_ptr<const ROLLOVER_PORTS> m_ports;
};

// The orders table's view: copies to the clipboard and the host's exports take their data cells from
// the orders table, in the format of the host's "clipboard" options.
class ExportableSubTableView : public CYPluginTableView {
public:
    ExportableSubTableView(const COLUMN_MAP* columns, const char* name, OrdersTable* table);
    ~ExportableSubTableView() override = default;

    double GetRowCellValue(void* copyContext, int column, void* row, char* text, int size, int mode,
                           int* isText) override;

private:
    OrdersTable* m_table;
};
