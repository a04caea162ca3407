/*
 * Builds the window's bar, panes, captions and lists, lays them out, and routes messages, list
 * notifications and commands to the sub-table they concern. The lists report focus, clicks and
 * keys through OnListNotify, which records the list in m_activeList; GetActiveTable turns that
 * handle into a sub-table for the menus and commands. DDE messages and the copy commands go to the
 * orders table instead, whichever list is active. OnCreate has to finish before size changes lay
 * anything out, which m_ready guards. The layout starts from the balance pane's present width, so
 * a dragged bar keeps its place.
 */
#include "rollover/ui/margin_rollover_window.h"

#include <string>
#include <utility>

#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/splitters.h"
#include "framework/ui/table_plugin.h"
#include "resources/resource.h"

namespace {

// The four ids have to stay consecutive: OnWindowCommand tests them as one range from 1803 to 1806
// before SwitchListConditions tells them apart.
constexpr int kCmdFiltersOff = 1803;
constexpr int kCmdFormattingsOff = 1804;
constexpr int kCmdFiltersOn = 1805;
constexpr int kCmdFormattingsOn = 1806;

bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

int ClientHeight(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect.bottom - rect.top;
}

}  // namespace

CVantrel_MarginalRolloverTbl::CVantrel_MarginalRolloverTbl(std::function<void()> onClosed, MARGIN_ORDER_MAP* orders,
                                                           MARGIN_BALANCE_ROWS* balances,
                                                           std::shared_ptr<const ROLLOVER_PORTS> ports)
    : CYPluginChildWnd(LoadResString(IDS_MR_WINDOW_TITLE).c_str(), kWindowId),
      m_onClosed(std::move(onClosed)),
      m_ordersTable(std::make_shared<OrdersTable>(orders, std::move(ports))),
      m_balanceTable(std::make_shared<BalanceTable>(balances)) {
    m_ownSmallIcon = static_cast<HICON>(LoadThemedImage(IDI_TB_MARGIN_RO, IDI_TB_MARGIN_RO_DARK, 16, IMAGE_ICON));
    m_ownBigIcon = static_cast<HICON>(LoadThemedImage(IDI_TB_MARGIN_RO, IDI_TB_MARGIN_RO_DARK, 32, IMAGE_ICON));
    SetIcons(m_ownSmallIcon, m_ownBigIcon);
}

// The owner is told first, while the tables still exist; an empty callback is skipped because
// calling an empty std::function throws. The icons were loaded for this object, so it destroys
// them itself.
CVantrel_MarginalRolloverTbl::~CVantrel_MarginalRolloverTbl() {
    if (m_onClosed) m_onClosed();
    m_balanceTable.reset();
    m_ordersTable.reset();
    if (m_ownSmallIcon) DestroyIcon(m_ownSmallIcon);
    if (m_ownBigIcon) DestroyIcon(m_ownBigIcon);
}

// Makes the container, then its caption, then the list, and stores the handles as it goes. After a
// false return the earlier parts may already be in the caller's members, so OnCreate gives up the
// whole window and does not retry a pane.
bool CVantrel_MarginalRolloverTbl::CreatePane(YWindowsContainer*& pane, int x, int width, int captionId,
                                              SubTable& table, HWND& caption, HWND& list) {
    HINSTANCE instance = GetPluginInstance();
    auto* container = new YWindowsContainer();
    if (!container->Create(x, 0, width, kPaneWidth, m_hWnd, instance)) {
        // Only a pane whose window exists goes away with it.
        delete container;
        return false;
    }
    pane = container;
    pane->SetMinWidth(kPaneWidth);
    caption = CreateWindowExA(0, "Static", LoadResString(captionId).c_str(), WS_CHILD | WS_VISIBLE, 0, 0, kPaneWidth,
                              m_captionHeight, m_hWnd, nullptr, instance, nullptr);
    if (!caption) return false;
    SendMessageA(caption, WM_SETFONT, reinterpret_cast<WPARAM>(m_captionFont), 0);
    pane->AddWindow(caption);
    // The sub-table creates its list under this window, so the parent has to be set before
    // CreateView.
    table.SetParentWindow(m_hWnd);
    if (!table.CreateView()) return false;
    list = table.GetListWindow();
    pane->AddWindow(list);
    ShowWindow(list, SW_SHOW);
    ShowWindow(pane->GetHwnd(), SW_SHOW);
    return true;
}

// Returns 1 when the bar and both panes exist, and -1 after a log line at the first part that
// fails.
int CVantrel_MarginalRolloverTbl::OnCreate(CREATESTRUCTA* create) {
    CYPluginChildWnd::OnCreate(create);
    auto fail = [](const char* part) {
        LogWrite(1, "CVantrel_MarginalRolloverTbl::OnCreate", __LINE__, "the window is not opened: %s could not be created",
                 part);
        return -1;
    };
    auto* splitter = new YVSplitter();
    if (!splitter->Create(kPaneWidth, 0, kBarWidth, kPaneWidth, m_hWnd, GetPluginInstance())) {
        delete splitter;
        return fail("the splitter bar");
    }
    m_splitter = splitter;
    // CreatePane reads the font and the caption height, so both are set before the first pane is
    // made. Without the plugin module the font is null and the captions use the system font.
    m_captionFont = g_pluginModule ? g_pluginModule->GetHostAppearance().listTextFont : nullptr;
    m_captionHeight = GetSystemMetrics(SM_CYSMICON);
    // Until the flag is set further down, WM_WINDOWPOSCHANGED is answered without a layout, so the
    // half-built panes are left alone.
    m_ready = false;

    // The orders pane starts right of the bar, at 300 + 4 = 304. Its width here is provisional,
    // since LayoutPanes gives it the remaining space.
    if (!CreatePane(m_ordersPane, kPaneWidth + kBarWidth, 195, IDS_MR_ORDERS_TITLE, *m_ordersTable, m_ordersCaption,
                    m_ordersList)) {
        return fail("the orders pane");
    }
    m_splitter->SetRightPane(m_ordersPane);
    if (!CreatePane(m_balancePane, 0, kPaneWidth, IDS_MR_BALANCE_TITLE, *m_balanceTable, m_balanceCaption,
                    m_balanceList)) {
        return fail("the balance pane");
    }
    m_splitter->SetLeftPane(m_balancePane);

    m_ready = true;
    SetFocus(m_balanceList);
    if (create && create->lpszName) SetWindowTextA(m_hWnd, create->lpszName);
    ReloadTables();
    return 1;
}

// ----- what the registry asks ----------------------------------------------------------------------------

void CVantrel_MarginalRolloverTbl::RefreshOrders() {
    // No refill follows the clearing; the rows come back with ShowOrderRows, or with
    // ShowBalanceRows for the other list.
    if (m_ordersTable) m_ordersTable->Clear();
}

void CVantrel_MarginalRolloverTbl::RefreshBalance() {
    if (m_balanceTable) m_balanceTable->Clear();
}

void CVantrel_MarginalRolloverTbl::ShowOrderRows() {
    if (m_ordersTable) m_ordersTable->ShowAllRows();
}

void CVantrel_MarginalRolloverTbl::ShowBalanceRows() {
    if (m_balanceTable) m_balanceTable->ShowAllRows();
}

void CVantrel_MarginalRolloverTbl::UpdateOrderRow(CVantrel_MoveOrder* order) {
    if (m_ordersTable) m_ordersTable->UpdateRow(order);
}

void CVantrel_MarginalRolloverTbl::UpdateBalanceRow(MARGINAL_ROLLOVER_BALANCE* row) {
    if (m_balanceTable) m_balanceTable->UpdateRow(row);
}

// ----- inside the window ---------------------------------------------------------------------------------

std::shared_ptr<SubTable> CVantrel_MarginalRolloverTbl::GetActiveTable() const {
    // The null test matters: a null active handle would otherwise equal m_ordersList while that
    // list does not exist yet. The shared pointer returned keeps the table alive while the caller
    // uses it.
    if (!m_activeList) return nullptr;
    if (m_activeList == m_ordersList) return m_ordersTable;
    if (m_activeList == m_balanceList) return m_balanceTable;
    return nullptr;
}

bool CVantrel_MarginalRolloverTbl::ReloadTables() {
    if (m_ordersTable) m_ordersTable->Reload();
    if (m_balanceTable) m_balanceTable->Reload();
    return true;
}

// The caption keeps its size at the top and the list fills the rest. In a pane with a client
// height of 400 and a caption of 16, the list starts at 16 and is 384 high.
void CVantrel_MarginalRolloverTbl::LayoutPane(YWindowsContainer* pane, HWND caption, HWND list) {
    SetWindowPos(caption, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT client = {};
    GetClientRect(pane->GetHwnd(), &client);
    const int top = ClientHeight(caption);
    SetWindowPos(list, nullptr, 0, top, client.right - client.left, client.bottom - client.top - top, SWP_NOZORDER);
}

void CVantrel_MarginalRolloverTbl::LayoutPanes(int width, int height) {
    if (!m_balancePane || !m_ordersPane || !m_splitter) return;
    // The balance pane keeps its width; the orders pane takes what is left.
    RECT left = {};
    // GetWindowRect answers in screen coordinates, so both corners are mapped into this window.
    // The width is read from the pane itself and not from a member, which lets a change made with
    // the bar survive the next layout.
    GetWindowRect(m_balancePane->GetHwnd(), &left);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&left), 2);
    const int leftWidth = left.right - left.left;
    // With a client width of 1000 and a balance pane of 300, the bar stands at 300 and the orders
    // pane at 304, with 1000 - 300 - 4 = 696.
    const int rightWidth = width - leftWidth - kBarWidth;
    SetWindowPos(m_balancePane->GetHwnd(), nullptr, 0, 0, leftWidth, height, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(m_splitter->GetHwnd(), nullptr, leftWidth, 0, kBarWidth, height, SWP_NOZORDER);
    SetWindowPos(m_ordersPane->GetHwnd(), nullptr, leftWidth + kBarWidth, 0, rightWidth, height, SWP_NOZORDER);
    LayoutPane(m_balancePane, m_balanceCaption, m_balanceList);
    LayoutPane(m_ordersPane, m_ordersCaption, m_ordersList);
}

// A case that returns true has put its answer in result and ends the message here. A case that
// breaks lets the base class handle the message too, as the destroy case does after stopping the
// export.
bool CVantrel_MarginalRolloverTbl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto clientLayout = [this] {
        RECT client = {};
        GetClientRect(m_hWnd, &client);
        LayoutPanes(client.right - client.left, client.bottom - client.top);
    };
    auto bothLists = [this](auto&& apply) {
        if (m_ordersList) apply(m_ordersList, m_ordersTable.get());
        if (m_balanceList) apply(m_balanceList, m_balanceTable.get());
    };
    CYPluginTableView* ordersView = m_ordersTable ? m_ordersTable->GetView() : nullptr;
    switch (message) {
        case WM_WINDOWPOSCHANGED:
            if (m_ready) clientLayout();
            *result = 0;
            return true;
        case WM_PAINT:
            *result = m_prevWndProc ? CallWindowProcA(m_prevWndProc, m_hWnd, message, wParam, lParam)
                                    : DefaultProc(message, wParam, lParam);
            // The panes are laid out after the painting, without the m_ready test; LayoutPanes
            // itself returns early while the bar or a pane is missing.
            clientLayout();
            return true;
        case WM_SETFOCUS:
            if (std::shared_ptr<SubTable> active = GetActiveTable()) SetFocus(active->GetListWindow());
            *result = 0;
            return true;
        case WM_CONTEXTMENU:
            // A plain right click gets its menu from OnListNotify, so this message opens one for
            // the Shift case alone.
            if (ShiftHeld()) ShowSelectionMenu();
            *result = 1;
            return true;
        case WM_DESTROY:
            // A running export must not outlive the view it asks for cells.
            if (ordersView) ordersView->StopDdeOutput(true);
            break;
        case kMsgTableListNotify: {
            auto* notify = reinterpret_cast<LIST_NOTIFY*>(lParam);
            *result = 0;
            // The returned number is stored last and replaces whatever the handler wrote through
            // the pointer, so a handler has to return the answer it wants given.
            if (notify) *result = OnListNotify(notify, static_cast<int>(wParam), result);
            return true;
        }
        case kMsgAddColumnMenuItems:
            ShowSortMenu(reinterpret_cast<HMENU>(wParam), lParam == 0);
            *result = 1;
            return true;
        case kMsgDdeRestart:
        case kMsgDdeStop:
            if (ordersView) ordersView->OnDdeHostMessage(message);
            *result = 1;
            return true;
        case kMsgListFiltering:
        case kMsgListFormatting: {
            const bool on = wParam == 1;
            auto enable = message == kMsgListFiltering ? ListFilteringEnable : ListFormattingEnable;
            // Switching on gives the list the data callback with its sub-table as context;
            // switching off passes null for both. The SubTable parameter converts either table to
            // the base type before it becomes an untyped context pointer.
            bothLists([&](HWND list, SubTable* table) {
                enable(list, on ? SubTableDataCallback : nullptr, on ? table : nullptr);
            });
            break;
        }
        case kMsgReloadTable:
            if (std::shared_ptr<SubTable> active = GetActiveTable()) active->Reload();
            *result = 1;
            return true;
        case kMsgStartDde:
            if (ordersView) ordersView->StartDdeOutput(1);
            *result = 1;
            return true;
        case kMsgTooltipsDisplay:
            bothLists([&](HWND list, SubTable*) { EnableTooltipsDisplay(list, wParam != 0); });
            break;
        case kMsgCtrlToSort:
            bothLists([&](HWND list, SubTable*) { ListUseCtrlToSort(list, wParam != 0); });
            break;
        case kMsgHeaderButtons:
            // wParam is read the other way round here: zero shows the buttons, while zero turns
            // the tooltips and the Ctrl sorting off.
            bothLists([&](HWND list, SubTable*) { ListShowHeaderButtons(list, wParam == 0); });
            break;
        default: break;
    }
    return CYPluginChildWnd::OnMessage(message, wParam, lParam, result);
}

// A selection within one column passes that column, a wider one passes 0. A selection within one
// row passes that row; one over rows 3 to 5 passes what GetSelection returns. Without an active
// list both stay 0.
void CVantrel_MarginalRolloverTbl::ShowSelectionMenu() {
    HMENU menu = CallHost<host_entry::GetContextMenu>();
    int column = 0;
    int row = 0;
    if (m_activeList) {
        CELL_RANGE range = {-1, -1, -1, -1};
        GetSelectedCells(m_activeList, &range);
        column = range.firstColumn == range.lastColumn ? range.firstColumn : 0;
        row = range.firstRow == range.lastRow ? range.firstRow : GetSelection(m_activeList);
    }
    OnContextMenu(menu, column, row);
    CallHost<host_entry::ShowContextMenu>(m_hWnd, 0);
}

void CVantrel_MarginalRolloverTbl::OnContextMenu(HMENU menu, int column, int row) {
    if (std::shared_ptr<SubTable> active = GetActiveTable()) active->OnContextMenu(menu, column, row);
}

int CVantrel_MarginalRolloverTbl::OnListNotify(LIST_NOTIFY* notify, int code, LRESULT* result) {
    std::shared_ptr<SubTable> active = GetActiveTable();
    CYPluginTableView* activeView = active ? active->GetView() : nullptr;
    switch (code) {
        case kListNotifyFocus:
            SetFocus(notify->list);
            m_activeList = notify->list;
            return 0;
        case kListNotifyKey:
            if (notify->key == VK_APPS) {
                m_activeList = notify->list;
                ShowSelectionMenu();
            }
            return 0;
        case kListNotifyIsNumeric:
            if (activeView && notify->column > 0 && notify->column < activeView->GetColumnCount()) {
                *result = activeView->IsTextColumn(notify->column) ? 0 : 1;
                return static_cast<int>(*result);
            }
            return 0;
        case kListNotifyRightClick: {
            SetFocus(notify->list);
            m_activeList = notify->list;
            // With Shift held the menu is left to WM_CONTEXTMENU, so one click does not open two.
            if (ShiftHeld()) return 0;
            if (CallHost<host_entry::TableRightClick>(m_hWnd, notify)) return 0;
            // The click may have come from the list that was not active, so the table looked up at
            // the top can be the wrong one by now.
            active = GetActiveTable();
            activeView = active ? active->GetView() : nullptr;
            // The clicked row is selected while fewer than two cells are marked; a larger
            // selection is kept for the menu's commands.
            if (activeView && notify->column > 0 && notify->column < activeView->GetColumnCount() &&
                GetSelectedCellCount(notify->list) < 2) {
                activeView->SetSelection(notify->line, 1);
            }
            HMENU menu = CallHost<host_entry::GetContextMenu>();
            if (active) active->OnContextMenu(menu, notify->column, notify->line);
            CallHost<host_entry::ShowContextMenu>(m_hWnd, 1);
            return 0;
        }
        case kListNotifyColumnMoved: {
            if (!activeView) return 1;
            // Running outputs are stopped before the column order changes under them. DDE output
            // that was running is started again by a posted message, which is handled after this
            // notification has returned; the ODBC output is not restarted here.
            const bool ddeRan = activeView->StopDdeOutput(false) != 0;
            activeView->StopOdbcOutput(false);
            MoveVisibleColumn(activeView->VisibleColumns(), notify->sourceColumn, notify->targetColumn);
            *result = 1;
            if (ddeRan) PostMessageA(m_hWnd, kMsgStartDde, 0, 0);
            return 1;
        }
        case kListNotifyColumnRemove: return 0;
        default: return active ? active->OnNotify(notify, code, result) : 0;
    }
}

void CVantrel_MarginalRolloverTbl::ShowSortMenu(HMENU menu, bool flag) {
    if (flag) return;
    std::shared_ptr<SubTable> active = GetActiveTable();
    if (active) AddSortMenuItems(menu, active->GetView());
}

// Reads the active list's filters or formattings, switches them in memory, converts them back to
// positions and hands the whole set to the list. What was read is freed once the list has been
// given it.
void CVantrel_MarginalRolloverTbl::SwitchListConditions(int commandId) {
    std::shared_ptr<SubTable> active = GetActiveTable();
    CYPluginTableView* view = active ? active->GetView() : nullptr;
    HWND list = view ? view->GetList() : nullptr;
    if (!list) return;
    const bool on = commandId == kCmdFiltersOn || commandId == kCmdFormattingsOn;
    const std::vector<VISIBLE_COLUMN>& visible = view->VisibleColumns();
    if (commandId == kCmdFiltersOff || commandId == kCmdFiltersOn) {
        FILTERS filters;
        GetListSettings(list, visible, nullptr, &filters, nullptr);
        for (LIST_FILTER filter : filters) SetFilterEnabled(filter, on ? 1 : 0);
        // The list took the filters by position; they were read back by column id.
        MapFiltersToColumns(&filters, visible);
        ListSetFiltersEx2(list, static_cast<int>(filters.size()), filters.empty() ? nullptr : filters.data());
        FreeListSettings(nullptr, &filters, nullptr);
    } else {
        FORMATTINGS formattings;
        GetListSettings(list, visible, nullptr, nullptr, &formattings);
        for (LIST_FORMATTING formatting : formattings) SetFormattingEnabled(formatting, on ? 1 : 0);
        MapFormattingsToColumns(&formattings, visible);
        ListSetFormattingEx2(list, static_cast<int>(formattings.size()),
                             formattings.empty() ? nullptr : formattings.data());
        FreeListSettings(nullptr, nullptr, &formattings);
    }
}

// Handlers are tried in a fixed order: the host's list command, the sort commands, the filter
// switches, the copies and the export, then the active table. Filter switches go on to the base
// class even after they were carried out. Without an active list the base class alone is asked,
// for the copies as well.
int CVantrel_MarginalRolloverTbl::OnWindowCommand(int commandId, int notifyCode, HWND control) {
    std::shared_ptr<SubTable> active = GetActiveTable();
    if (!active || !active->GetView()) return CYPluginChildWnd::OnWindowCommand(commandId, notifyCode, control);
    if (CallHost<host_entry::ListCommand>(m_activeList, commandId)) return 1;
    if (RunSortCommand(active->GetView(), commandId)) return 1;
    if (commandId >= kCmdFiltersOff && commandId <= kCmdFormattingsOn) {
        SwitchListConditions(commandId);
        return CYPluginChildWnd::OnWindowCommand(commandId, notifyCode, control);
    }
    // The copies and the export belong to the orders table whichever list is active.
    if (commandId == kCmdStartDde || commandId == kCmdCopyCells || commandId == kCmdCopyTable) {
        m_ordersTable->OnCommand(commandId);
        return 1;
    }
    if (active->OnCommand(commandId)) return 1;
    return CYPluginChildWnd::OnWindowCommand(commandId, notifyCode, control);
}
