// The plug-in window that shows one table in the host's frame: it owns a table view and connects the
// host (its table messages, commands and context menus), the view that drives the list control, and
// the derived table, which supplies the rows and the text of every cell.
#pragma once

#include <windows.h>

#include "framework/ui/plugin_wnd.h"
#include "framework/ui/table_view.h"

// Host messages of table windows.
constexpr UINT kMsgTableListNotify = 3024;
constexpr UINT kMsgAddColumnMenuItems = 4040;
constexpr UINT kMsgDdeRestart = 4044;
constexpr UINT kMsgOdbcRestart = 4045;
constexpr UINT kMsgApplyAppearance = 4047;
constexpr UINT kMsgDdeStop = 4058;
constexpr UINT kMsgListFiltering = 4063;
constexpr UINT kMsgListFormatting = 4064;
constexpr UINT kMsgReloadTable = 4065;
constexpr UINT kMsgStartDde = 4066;
constexpr UINT kMsgStartOdbc = 4067;
constexpr UINT kMsgStartOutputs = 4068;
constexpr UINT kMsgDdeStatus = 4089;
constexpr UINT kMsgOdbcStatus = 4090;
constexpr UINT kMsgTooltipsDisplay = 4130;
constexpr UINT kMsgCtrlToSort = 4131;
constexpr UINT kMsgHeaderButtons = 4132;

// The host's table command ids.
constexpr int kCmdEditTable = 303;
constexpr int kCmdCopyCells = 304;
constexpr int kCmdStartDde = 306;
constexpr int kCmdStartOdbc = 307;
constexpr int kCmdCopyTable = 350;

// The marker in front of a table's layout record.
constexpr int kTableRecordMarker = 20933;

class CTablePlugin : public CYPluginChildWnd {
public:
    CTablePlugin(const COLUMN_MAP* columns, const char* title, const char* name, int editTemplateId, DLGPROC editProc,
                 int windowId, HICON smallIcon, HICON bigIcon);
    ~CTablePlugin() override;

    bool LoadState(void* state) override;
    // Creates the view's list in a new window; the window, or null when the view could not be created.
    using CYPluginChildWnd::Create;
    virtual HWND Create();
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int OnNcDestroy() override;
    bool SaveState(void* target) override;
    int OnWindowCommand(int commandId, int notifyCode, HWND control) override;
    int OnMDIActivate(HWND activated, HWND deactivated) override;
    int OnSize(int sizeType, int width, int height) override;

    virtual int OnEditDialogInit(HWND dialog);
    virtual void OnEditDialogUpdate(HWND dialog);
    virtual int OnEditDialogApply(HWND dialog);
    virtual int OnEditDialogCommand(LPARAM lParam, int controlId, int code);
    virtual int EditTable();
    virtual int StartDdeOutput(int mode);
    virtual int ApplyAppearance();
    virtual void OnListActivity();
    virtual int Reload();
    virtual int OnGroupCleared(int groupId, int value);
    virtual int ClearRows();
    virtual void UpdateMenus(bool active);
    virtual int ShowRow(void* row);
    virtual int InsertRow(void* row, int value, int kind, const ROW_STYLE* style);
    virtual double GetCellValue(void* context, int column, void* row, char* text, int size, int mode, int* isText);
    virtual const char* GetRowNumberText(void* ignored, int number);
    virtual void OnRowChanged(int groupId, void* row);
    virtual int UpsertRow(void* row, const ROW_STYLE* style);
    virtual int OnListNotify(LIST_NOTIFY* notify, int code, LRESULT* result);
    virtual void AddColumnMenuItems(HMENU menu, int flag);
    virtual int GetCell(void* ignored1, int ignored2, void* row, int column, char* text, int size, void* typed);
    virtual int DefaultCompare(void* ignored, void* rowA, void* rowB);
    virtual bool GetCellText(int ignored, int column, void* row, char* text, int size, int mode, int64_t* value) = 0;
    virtual int CompareRows(void* rowA, void* rowB);

    CYPluginTableView* GetView() const { return m_view; }

protected:
    // The context menu of a cell after notification 11 (`notify` given), key 93 of notification 8, or
    // WM_CONTEXTMENU with Shift.
    int ShowCellContextMenu(const LIST_NOTIFY* notify);
    // Stops both outputs without releasing them; which of them ran.
    void StopOutputs(bool* ddeRan, bool* odbcRan);
    void PostOutputRestarts(bool ddeRan, bool odbcRan);
    // The rows read again, the outputs stopped meanwhile and started again where they ran.
    void ReloadWithOutputs();

    CYPluginTableView* m_view;
};

// The table being created or edited (the edit dialog's procedure works on it); null outside.
CTablePlugin* GetTableBeingEdited();
// Publishes a table as the one being created or edited; the previous one, to be put back.
CTablePlugin* SetTableBeingEdited(CTablePlugin* table);
