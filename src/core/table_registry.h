// The module's open table windows and dialogs: creates the journal windows by their window type,
// restores them from the saved desktop, duplicates them, broadcasts changes of stored items to the
// windows of their group, and closes them at shut-down. It owns no window: a window goes away with its
// host window and the registry only forgets it.
#pragma once

#include <windows.h>

#include <list>
#include <memory>
#include <utility>

#include "rollover/common/rollover_ports.h"

class CTablePlugin;
class CVantrel_StorageController;
class CVantrel_MarginalRolloverTbl;
class CYPluginDialog;
struct TABLE_ITEM;

// What a broadcast of Notify is about.
enum TableNotifyKind : int {
    kNotifyPositionOrder = 1,
    kNotifyStatusChange = 2,
    kNotifyMarginOrder = 3,
    kNotifyMarginBalance = 4,
};

class CVantrel_TableRegistry {
public:
    // The windows show the collections of `storage`, which outlives the registry's windows; the rollover
    // orders' windows send, remove and export with `ports`.
    CVantrel_TableRegistry(CVantrel_StorageController& storage, std::shared_ptr<const ROLLOVER_PORTS> ports)
        : m_storage(storage), m_ports(std::move(ports)) {}
    CVantrel_TableRegistry(const CVantrel_TableRegistry&) = delete;
    CVantrel_TableRegistry& operator=(const CVantrel_TableRegistry&) = delete;

    // A new window of the type (restoring: its saved state is read from the host's open state stream
    // and it takes the saved title); null when the type has no window here or creation failed.
    HWND RestoreWindow(int windowType, bool restoring, const char* savedTitle);
    // A copy of a window of the type with its name, columns and settings; null when none was made.
    HWND CreateTableWindow(int windowType, CTablePlugin* source);

    // A table window's host window is going: it leaves its list, and is deleted when asked.
    void OnWindowClosed(CTablePlugin* window, bool deleteWindow);
    // The one window of the type is going (the margin rollover window): the registry forgets it.
    void OnWindowClosed(int windowType);
    // The margin rollover window: the one that exists, brought forward, or a new one; null when it
    // could not be created.
    CVantrel_MarginalRolloverTbl* OpenMarginRolloverWindow();
    CVantrel_MarginalRolloverTbl* GetMarginRolloverWindow() const { return m_marginWindow; }
    void AddWindow(CYPluginDialog* dialog);
    void RemoveWindow(CYPluginDialog* dialog, int flag);

    void CloseWindows(int windowType);
    void CloseAll();
    void DestroyWindows();

    void ClearTables(int windowType);
    void RefreshTables(int windowType);
    // A changed row of the kind's windows: a rollover order (kinds 1 and 3), a status change (2) or a
    // margin rollover balance row (4).
    bool Notify(int kind, void* item);

    const std::list<CTablePlugin*>& GetOrderWindows() const { return m_orderWindows; }
    const std::list<CTablePlugin*>& GetStatusWindows() const { return m_statusWindows; }
    CVantrel_StorageController& GetStorage() const { return m_storage; }

private:
    std::list<CTablePlugin*>* WindowsOf(int windowType);
    // Creates the window and lists it; deletes it and gives null when that fails.
    HWND CreateListed(CTablePlugin* table, std::list<CTablePlugin*>& list);

    std::list<CTablePlugin*> m_orderWindows;
    std::list<CTablePlugin*> m_statusWindows;
    std::list<CYPluginDialog*> m_dialogs;
    CVantrel_MarginalRolloverTbl* m_marginWindow = nullptr;
    CVantrel_StorageController& m_storage;
    std::shared_ptr<const ROLLOVER_PORTS> m_ports;
};

// The module's table registry; null while there is no module.
CVantrel_TableRegistry* GetTableRegistry();
// Empties the store's status-change list, the status-change windows first.
void ClearStatusChanges();
