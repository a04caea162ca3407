// The margin rollover result window: the donor's balance per security on the left and the prepared
// orders on the right, side by side in two panes divided by a bar the user drags. At most one exists;
// the table registry opens it, empties and refills its lists and forwards changed rows to it. It keeps
// no data of its own: both lists show containers that the storage controller owns.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "rollover/ui/margin_rollover_tables.h"
#include "framework/ui/plugin_wnd.h"

class YVSplitter;
class YWindowsContainer;

class CVantrel_MarginalRolloverTbl : public CYPluginChildWnd {
public:
    static constexpr int kWindowId = 210606;
    // The panes' width at opening, and the narrowest the bar leaves either of them.
    static constexpr int kPaneWidth = 300;
    static constexpr int kBarWidth = 4;

    // `onClosed` (may be empty) is told when the window goes: the table registry forgets it. The orders
    // are sent and removed with `ports`.
    CVantrel_MarginalRolloverTbl(std::function<void()> onClosed, MARGIN_ORDER_MAP* orders,
                                 MARGIN_BALANCE_ROWS* balances, std::shared_ptr<const ROLLOVER_PORTS> ports);
    ~CVantrel_MarginalRolloverTbl() override;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Builds the bar, the panes, their captions and lists; a part that cannot be made fails the creation.
    int OnCreate(CREATESTRUCTA* create) override;
    void OnContextMenu(HMENU menu, int column, int row) override;
    int OnWindowCommand(int commandId, int notifyCode, HWND control) override;

    // What the table registry asks of the window.
    void RefreshOrders();
    void RefreshBalance();
    void ShowOrderRows();
    void ShowBalanceRows();
    void UpdateOrderRow(CVantrel_MoveOrder* order);
    void UpdateBalanceRow(MARGINAL_ROLLOVER_BALANCE* row);

    // The sub-table whose list last took the focus, a right click or the context-menu key; none at first.
    std::shared_ptr<SubTable> GetActiveTable() const;
    bool ReloadTables();
    void LayoutPanes(int width, int height);

    OrdersTable* GetOrdersTable() const { return m_ordersTable.get(); }
    HWND GetOrdersList() const { return m_ordersList; }
    HWND GetBalanceList() const { return m_balanceList; }
    HWND GetActiveList() const { return m_activeList; }
    YVSplitter* GetSplitter() const { return m_splitter; }
    YWindowsContainer* GetBalancePane() const { return m_balancePane; }
    YWindowsContainer* GetOrdersPane() const { return m_ordersPane; }

private:
    int OnListNotify(LIST_NOTIFY* notify, int code, LRESULT* result);
    void ShowSortMenu(HMENU menu, bool flag);
    // The context menu of the active list at its selection (WM_CONTEXTMENU with Shift, the menu key).
    void ShowSelectionMenu();
    // Commands 1803 to 1806: every filter or conditional formatting of the active list off or on.
    void SwitchListConditions(int commandId);
    void LayoutPane(YWindowsContainer* pane, HWND caption, HWND list);
    // A pane with its caption and its sub-table's list; false when a part could not be made.
    bool CreatePane(YWindowsContainer*& pane, int x, int width, int captionId, SubTable& table, HWND& caption,
                    HWND& list);

    std::function<void()> m_onClosed;
    YVSplitter* m_splitter = nullptr;
    YWindowsContainer* m_balancePane = nullptr;
    YWindowsContainer* m_ordersPane = nullptr;
    HWND m_balanceList = nullptr;
    HWND m_ordersList = nullptr;
    HWND m_balanceCaption = nullptr;
    HWND m_ordersCaption = nullptr;
    std::shared_ptr<OrdersTable> m_ordersTable;
    std::shared_ptr<BalanceTable> m_balanceTable;
    bool m_ready = false;
    HWND m_activeList = nullptr;
    HFONT m_captionFont = nullptr;
    int m_captionHeight = 0;
    HICON m_ownSmallIcon = nullptr;
    HICON m_ownBigIcon = nullptr;
};
