// The base of the module's own journal tables: the table window with the Create/Edit table dialog,
// a rebuild that keeps the window's place and its outputs, the table's commands and their enabling,
// the context menu and the header's sort menu, notifications by group, cell values for copies and
// exports, and copies of the window with its sort order, filters, formattings and size.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/ui/table_plugin.h"

// The most columns the Create/Edit table dialog lets a table show.
constexpr int kMaxTableColumns = 150;

// The host's table commands that the base handles besides the table window's.
constexpr int kCmdDuplicateTable = 317;
constexpr int kCmdSortDefault = 850;
constexpr int kCmdSortFirst = 851;
constexpr int kCmdSortLast = 998;
// Host message after which a table reads the user's rights and its rows again.
constexpr UINT kMsgTableRefresh = 4042;

// The header menu's sort items of a view's list for the column under the mouse cursor: "Sort by"
// that column (command 850 + its position, with the bitmap of the order it sets) and "Sort by default".
void AddSortMenuItems(HMENU menu, CYPluginTableView* view);
// Commands 850 (the list's own order) and 851 to 998 (sort by the column at id - 850, the order
// flipping when the list is already sorted by it); false for any other command.
bool RunSortCommand(CYPluginTableView* view, int commandId);

// The window id of the table whose window is being closed; 0 outside.
int GetClosingTableId();

// The Create/Edit table dialog's procedure of the module's tables: the name is required, double
// clicks add and remove, and no more than 150 columns are chosen.
INT_PTR CALLBACK EditTableDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class CBaseWnd : public CTablePlugin {
public:
    CBaseWnd(const COLUMN_MAP* columns, const char* title, const char* name, int editTemplateId, DLGPROC editProc,
             int windowId, int groupId);
    ~CBaseWnd() override;

    using CTablePlugin::Create;
    HWND Create() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnContextMenu(HMENU menu, int column, int row) override;
    int OnNcDestroy() override;
    int OnWindowCommand(int commandId, int notifyCode, HWND control) override;
    int Reload() override;
    int OnGroupCleared(int groupId, int value) override;
    void UpdateMenus(bool active) override;
    int ShowRow(void* row) override;
    double GetCellValue(void* context, int column, void* row, char* text, int size, int mode, int* isText) override;
    void OnRowChanged(int groupId, void* row) override;
    int OnListNotify(LIST_NOTIFY* notify, int code, LRESULT* result) override;
    void AddColumnMenuItems(HMENU menu, int flag) override;
    bool GetCellText(int ignored, int column, void* row, char* text, int size, int mode, int64_t* value) override = 0;
    int CompareRows(void* rowA, void* rowB) override = 0;

    virtual bool FillRows() = 0;
    virtual bool ReservedQuery3();
    virtual bool BuildTable(CTablePlugin* window);
    virtual void ReadUserRights();
    // 1 after a double click on a data row, 2 after a right click on one.
    virtual void OnRowActivated(int kind);
    virtual int OnModuleCommand(int commandId);
    virtual void RefreshCommands();
    virtual void OnLayoutChanged();
    virtual bool ReservedQuery4();
    virtual int ReservedQuery5();
    virtual bool Rebuild(bool askColumns);
    virtual bool IsCommandEnabled(int commandId);
    virtual void Duplicate();

    // Orders two rows of which one may be missing, by their addresses.
    static int CompareUInt64(const void* ignored, uint64_t a, uint64_t b);
    bool IsRowShown(void* row) const;
    // The widths the user gave the shown columns go into the column list.
    void StoreColumnWidths();

    // Copies of this window's list settings, rights and size into another table window.
    void CopySortFieldsTo(CBaseWnd* target) const;
    void CopyFiltersTo(CBaseWnd* target) const;
    void CopyFormattingsTo(CBaseWnd* target) const;
    void CopyUserRightsTo(CBaseWnd* target) const;
    void CopyWindowSizeTo(CBaseWnd* target) const;

protected:
    // Creates the window and its list once the columns and the name are settled.
    bool CreateTableWindow(CTablePlugin* window);
    HWND List() const { return m_view ? m_view->GetList() : nullptr; }

    uint32_t m_rights[2] = {0, 0};
    int m_groupId;
};
