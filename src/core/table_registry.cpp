/*
 * Opens, tracks, refreshes and closes the module's table windows. Order and status tables can be
 * open several times and are kept in two lists, while the margin rollover window exists at most
 * once and has its own pointer; dialogs are listed separately. Tables are made over the storage's
 * data, whose pointers come from GetTableSource, and Notify, RefreshTables and ClearTables pass
 * changes on to the open windows. A window comes in through CreateListed or
 * OpenMarginRolloverWindow and goes out through an OnWindowClosed overload, which takes it out of
 * the registry.
 */
#include "core/table_registry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/journal_tables.h"
#include "rollover/ui/margin_rollover_window.h"
#include "rollover/ui/move_orders_table.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/ui/plugin_dialog.h"
#include "resources/resource.h"

namespace {

constexpr size_t kMaxTableName = 128;

// GetTableSource returns an untyped pointer, so the cast has to match the type stored under that
// id. The table is given the storage's own list, not a copy made here.
CVantrel_StatusChangesTbl* NewStatusTable(CVantrel_StorageController& storage, const char* title) {
    auto* list = static_cast<STATUS_CHANGE_LIST*>(storage.GetTableSource(kTableStatusChanges));
    return new CVantrel_StatusChangesTbl(BuildJournalColumns(kTableStatusChanges), title, list);
}

CVantrel_MoveOrdersTbl* NewOrdersTable(CVantrel_StorageController& storage, const char* title,
                                       std::shared_ptr<const ROLLOVER_PORTS> ports) {
    auto* orders =
        static_cast<std::map<int32_t, CVantrel_MoveOrder>*>(storage.GetTableSource(kTablePositionOrders));
    return new CVantrel_MoveOrdersTbl(BuildJournalColumns(kTablePositionOrders), title, orders, std::move(ports));
}

// Every type other than the order table becomes a status table, so callers first check the type
// with WindowsOf, which is null for unknown ones. The ports are passed on to the order table
// alone.
CBaseWnd* NewTable(CVantrel_StorageController& storage, int windowType, const char* title,
                   std::shared_ptr<const ROLLOVER_PORTS> ports) {
    if (windowType == kTablePositionOrders) return NewOrdersTable(storage, title, std::move(ports));
    return NewStatusTable(storage, title);
}

int TitleId(int windowType) {
    return windowType == kTablePositionOrders ? IDS_MO_TABLE_TITLE : IDS_STATUS_TABLE_TITLE;
}

}  // namespace

std::list<CTablePlugin*>* CVantrel_TableRegistry::WindowsOf(int windowType) {
    switch (windowType) {
        case kTablePositionOrders: return &m_orderWindows;
        case kTableStatusChanges: return &m_statusWindows;
        default: return nullptr;
    }
}

// Takes over the table: on failure it is destroyed or deleted here, and the caller must not touch
// it again. It is listed only after Create succeeded, so notifications sent during creation do not
// reach it through the lists.
HWND CVantrel_TableRegistry::CreateListed(CTablePlugin* table, std::list<CTablePlugin*>& list) {
    HWND window = table->Create();
    if (!window) {
        // A window that never came up is not listed; one whose host window exists but failed later is
        // destroyed with it and forgotten on the way.
        if (table->GetHwnd() && IsWindow(table->GetHwnd())) {
            table->Destroy();
        } else {
            delete table;
        }
        return nullptr;
    }
    list.push_back(table);
    return window;
}

CVantrel_MarginalRolloverTbl* CVantrel_TableRegistry::OpenMarginRolloverWindow() {
    if (m_marginWindow) {
        m_marginWindow->ActivateHostFrame();
        return m_marginWindow;
    }
    // The callback captures this registry, so the registry has to outlive the window.
    auto* window = new CVantrel_MarginalRolloverTbl(
        [this]() { OnWindowClosed(kTableMarginRollover); },
        static_cast<MARGIN_ORDER_MAP*>(m_storage.GetTableSource(kTableMarginOrders)),
        static_cast<MARGIN_BALANCE_ROWS*>(m_storage.GetTableSource(kTableMarginBalances)), m_ports);
    if (!window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr)) {
        delete window;
        return nullptr;
    }
    m_marginWindow = window;
    return window;
}

void CVantrel_TableRegistry::OnWindowClosed(int windowType) {
    if (windowType == kTableMarginRollover) m_marginWindow = nullptr;
}

// Opens a new window or brings back a saved one. For the margin window the flag and the title are
// ignored, and one already open is reused. The default title is used when not restoring or when no
// title was saved.
HWND CVantrel_TableRegistry::RestoreWindow(int windowType, bool restoring, const char* savedTitle) {
    if (windowType == kTableMarginRollover) {
        CVantrel_MarginalRolloverTbl* window = OpenMarginRolloverWindow();
        return window ? window->GetHwnd() : nullptr;
    }
    std::list<CTablePlugin*>* list = WindowsOf(windowType);
    if (!list) return nullptr;
    const std::string title =
        restoring && savedTitle ? std::string(savedTitle) : LoadResString(TitleId(windowType));
    CBaseWnd* table = NewTable(m_storage, windowType, title.c_str(), m_ports);
    if (restoring) {
        // Create has not run and the table is in no list yet, so deleting it is enough.
        if (!table->LoadState(nullptr)) {
            delete table;
            return nullptr;
        }
        table->GetView()->SetAskColumnsOnCreate(false);
    }
    return CreateListed(table, *list);
}

// Opens a second table modelled on an open one of the same kind. The columns are copied before
// Create, with the question about columns switched off, while sorting, rights, formats, filters
// and size are copied once the window exists.
HWND CVantrel_TableRegistry::CreateTableWindow(int windowType, CTablePlugin* source) {
    std::list<CTablePlugin*>* list = WindowsOf(windowType);
    if (!list) return nullptr;
    const bool sameKind = windowType == kTablePositionOrders ? dynamic_cast<CVantrel_MoveOrdersTbl*>(source) != nullptr
                                                             : dynamic_cast<CVantrel_StatusChangesTbl*>(source) != nullptr;
    auto* from = sameKind ? static_cast<CBaseWnd*>(source) : nullptr;
    if (!from || !from->GetView()) return nullptr;
    char name[kMaxTableName + 1] = {};
    CopyTextToBuffer(name, sizeof name, from->GetView()->GetTitle());
    CFrontClient::SetTableName(name, nullptr);
    CBaseWnd* table = NewTable(m_storage, windowType, name, m_ports);
    table->GetView()->VisibleColumns() = from->GetView()->VisibleColumns();
    table->GetView()->SetAskColumnsOnCreate(false);
    HWND window = CreateListed(table, *list);
    if (window) {
        from->CopySortFieldsTo(table);
        from->CopyUserRightsTo(table);
        from->CopyFormattingsTo(table);
        from->CopyFiltersTo(table);
        from->CopyWindowSizeTo(table);
    }
    return window;
}

// A window that failed during its creation is in neither list; it is then simply deleted if the
// caller asks for it.
void CVantrel_TableRegistry::OnWindowClosed(CTablePlugin* window, bool deleteWindow) {
    if (!window) return;
    // The window leaves whichever list holds it, so a window can never be left behind dangling.
    for (std::list<CTablePlugin*>* list : {&m_orderWindows, &m_statusWindows}) {
        auto it = std::find(list->begin(), list->end(), window);
        if (it != list->end()) list->erase(it);
    }
    if (deleteWindow) delete window;
}

void CVantrel_TableRegistry::AddWindow(CYPluginDialog* dialog) {
    if (dialog) m_dialogs.push_back(dialog);
}

void CVantrel_TableRegistry::RemoveWindow(CYPluginDialog* dialog, int) { m_dialogs.remove(dialog); }

void CVantrel_TableRegistry::CloseWindows(int windowType) {
    std::list<CTablePlugin*>* list = WindowsOf(windowType);
    if (!list) return;
    // Each window removes itself from the list while it is destroyed.
    const std::vector<CTablePlugin*> windows(list->begin(), list->end());
    for (CTablePlugin* window : windows) window->Destroy();
}

void CVantrel_TableRegistry::CloseAll() {
    CloseWindows(kTablePositionOrders);
    CloseWindows(kTableStatusChanges);
    // The window forgets itself in the registry as it goes.
    if (m_marginWindow) m_marginWindow->Destroy();
}

// Closes the dialogs alone; tables are closed by CloseAll. It works on a copy, so a dialog that
// calls RemoveWindow while it is destroyed does not disturb the loop.
void CVantrel_TableRegistry::DestroyWindows() {
    const std::vector<CYPluginDialog*> dialogs(m_dialogs.begin(), m_dialogs.end());
    for (CYPluginDialog* dialog : dialogs) dialog->Destroy();
}

// Order and status windows are told that their group was cleared. Stored data is not emptied here,
// so the caller does that itself afterwards, as ClearStatusChanges does.
void CVantrel_TableRegistry::ClearTables(int windowType) {
    if (windowType == kTableMarginOrders || windowType == kTableMarginBalances) {
        if (!m_marginWindow) return;
        if (windowType == kTableMarginOrders) m_marginWindow->RefreshOrders();
        else m_marginWindow->RefreshBalance();
        return;
    }
    const int group = windowType == kTablePositionOrders ? kGroupRolloverOrders : kGroupStatusChanges;
    if (std::list<CTablePlugin*>* list = WindowsOf(windowType)) {
        for (CTablePlugin* window : *list) window->OnGroupCleared(group, 0);
    }
}

void CVantrel_TableRegistry::RefreshTables(int windowType) {
    if (windowType == kTableMarginOrders || windowType == kTableMarginBalances) {
        if (!m_marginWindow) return;
        if (windowType == kTableMarginOrders) m_marginWindow->ShowOrderRows();
        else m_marginWindow->ShowBalanceRows();
        return;
    }
    if (std::list<CTablePlugin*>* list = WindowsOf(windowType)) {
        for (CTablePlugin* window : *list) window->Reload();
    }
}

// The kind decides what item points to, and the casts rely on it, so the two have to be passed as
// a matching pair. A margin kind without an open margin window does nothing, and the result is
// true in each case.
bool CVantrel_TableRegistry::Notify(int kind, void* item) {
    if (kind == kNotifyPositionOrder) {
        for (CTablePlugin* window : m_orderWindows) window->OnRowChanged(kGroupRolloverOrders, item);
    } else if (kind == kNotifyStatusChange) {
        for (CTablePlugin* window : m_statusWindows) window->OnRowChanged(kGroupStatusChanges, item);
    } else if (kind == kNotifyMarginOrder && m_marginWindow) {
        m_marginWindow->UpdateOrderRow(static_cast<CVantrel_MoveOrder*>(item));
    } else if (kind == kNotifyMarginBalance && m_marginWindow) {
        m_marginWindow->UpdateBalanceRow(static_cast<MARGINAL_ROLLOVER_BALANCE*>(item));
    }
    return true;
}

void ClearStatusChanges() {
    // The windows let go of the entries before the list frees them.
    CVantrel_TableRegistry* registry = GetTableRegistry();
    // Without a registry the stored list is left as it is too.
    if (!registry) return;
    registry->ClearTables(kTableStatusChanges);
    registry->GetStorage().ClearStatusChanges();
}
