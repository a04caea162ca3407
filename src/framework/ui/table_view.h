// A table view binds one table window to one host list control: the visible columns and their widths,
// the list's sorting, filters and formattings across re-creations, the table's DDE and ODBC outputs,
// and the callbacks through which the list asks for cell texts and typed values. The rows are row
// objects owned elsewhere; the list keeps one pointer per line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/host/host_api.h"
#include "framework/support/table_item.h"
#include "platform/vovuv.h"

class CTablePlugin;
class CYPluginTableView;

struct TABLE_COLUMN {
    int id;
    std::string key;
    int keyColumn;
    std::string caption;
    int defaultVisible;
    int type;
    int width;  // in character units

    TABLE_COLUMN() : id(-1), keyColumn(0), defaultVisible(0), type(6), width(0) {}
    TABLE_COLUMN(int id, const char* key, int keyColumn, const char* caption, int defaultVisible, int type, int width)
        : id(id), key(key ? key : ""), keyColumn(keyColumn), caption(caption ? caption : ""),
          defaultVisible(defaultVisible), type(type), width(width) {}
    TABLE_COLUMN(int id, const char* caption, int defaultVisible, int type, int width)
        : TABLE_COLUMN(id, "", 0, caption, defaultVisible, type, width) {}
};

// Ordered by column id; id 0 is the fixed first column of row numbers.
using COLUMN_MAP = std::map<int, TABLE_COLUMN>;

struct VISIBLE_COLUMN {
    int id;
    int width;  // pixels
};

// Row changes the view hands to the list and to the outputs.
enum RowChangeKind : int { kRowInsert = 0, kRowDelete = 1, kRowUpdate = 2 };

// What a copy of a table hands to the host's cell callbacks: the copied range (none: the whole table),
// the cell function, the view, and two flags.
struct COPY_CONTEXT {
    CELL_RANGE* range;
    TableCellValueFn cellFunction;
    CYPluginTableView* view;
    BYTE formalHeaders;
    BYTE nullsToBlank;
};

// ----- column types
int GetOdbcCType(int type);
bool IsNullCellValue(int64_t value, int type);
// Writes a cell's typed value for the list: a 32-bit integer for type 1, 64 bits for types 2, 4 and
// 10, a FILETIME for 7 and 8 (-1 stays -1), the text (cut to the size) for every other type.
void ConvertCellValue(int type, int64_t raw, const char* text, void* typed, char* textOut, int textSize);

// ----- list helpers
// The table's own fixed rows and columns: trailing ones the user froze are not counted.
void GetListFixedCounts(HWND list, int* rows, int* columns);
int GetLastUserFixedColumn(HWND list);
void RestoreFixedColumns(HWND list, int column, int columnCount);
int CellRangeCount(const CELL_RANGE& range);
// -1 when the list reports no selection.
int GetSelectedCellCount(HWND list);
bool IsMultiSelectList(HWND list);
bool GetSelectedRowObjects(HWND list, std::vector<void*>* rows);

using SORT_FIELDS = std::vector<LIST_SORT_FIELD>;
using FILTERS = std::vector<LIST_FILTER>;
using FORMATTINGS = std::vector<LIST_FORMATTING>;

// Reads the list's sort fields, filters and formattings with column positions turned into column ids.
void GetListSettings(HWND list, const std::vector<VISIBLE_COLUMN>& visible, SORT_FIELDS* sort, FILTERS* filters,
                     FORMATTINGS* formattings);
void FreeListSettings(SORT_FIELDS* sort, FILTERS* filters, FORMATTINGS* formattings);
// Turn settings keyed by column id into positions among the visible columns; a setting whose column
// is not shown is dropped (filters and formattings are freed).
void MapSortFieldsToColumns(SORT_FIELDS* sort, const std::vector<VISIBLE_COLUMN>& visible);
void MapFiltersToColumns(FILTERS* filters, const std::vector<VISIBLE_COLUMN>& visible);
void MapFormattingsToColumns(FORMATTINGS* formattings, const std::vector<VISIBLE_COLUMN>& visible);

// ----- what is published while a list or host callback runs
CTablePlugin* GetCurrentTable();
class CYPluginTableView* GetCurrentView();
void* GetCurrentRow();
class CYPluginTableView* GetViewBeingCreated();
// Publishes the view whose edit dialog is to run; the previous one, to be put back.
CYPluginTableView* SetViewBeingCreated(CYPluginTableView* view);

// The default procedure of the edit-table dialog.
INT_PTR CALLBACK EditTableDefaultDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The layout record's versions.
constexpr int kTableLayoutVersion = 1048;
constexpr int kTableLayoutOldestVersion = 1043;

class CYPluginTableView {
public:
    CYPluginTableView(const COLUMN_MAP* columns, const char* title, const char* name, int editTemplateId,
                      DLGPROC editProc);
    virtual ~CYPluginTableView();
    CYPluginTableView(const CYPluginTableView&) = delete;
    CYPluginTableView& operator=(const CYPluginTableView&) = delete;

    // Virtual operations, in slot order.
    virtual int Create(CTablePlugin* owner);
    virtual int Recreate();
    virtual void FillEditDialog();
    virtual void UpdateEditDialogButtons();
    virtual int ApplyEditDialog();
    // The window's answer to a command of the edit dialog it added itself.
    virtual int ForwardEditDialogCommand(LPARAM lParam, int controlId, int code);
    virtual void OnDdeHostMessage(UINT message);
    virtual int StartDdeOutput(int mode);
    virtual int StopDdeOutput(bool release);
    virtual void OnOdbcHostMessage(UINT message);
    virtual int StartOdbcOutput(int mode);
    virtual int StopOdbcOutput(bool release);
    virtual int CopyToClipboard(bool wholeTable);
    virtual void FitFrameToColumns();
    virtual int OnRowChanged(void* row, int ignored, int kind, const ROW_STYLE* style);
    virtual int GetRowCount();
    virtual int GetColumnCount();
    virtual int GetColumnIndex(int id);
    virtual void* GetSelectedRowData();
    virtual bool IsTextColumnId(int id);
    virtual bool IsTextColumn(int position);
    virtual void SetSelection(int line, int flag);
    virtual void* GetRowData(int line);
    virtual int SaveLayout(void* stream);
    virtual int LoadLayout(void* stream);
    virtual int ApplyAppearance();
    virtual void ClearRows();
    virtual void CreateDdeOutput(const void* blob, int size);
    // The value and text of a data cell for copies and exports: the owning table window's by default.
    virtual double GetRowCellValue(void* copyContext, int column, void* row, char* text, int size, int mode,
                                   int* isText);

    // The list's callbacks and the context they are handed, for a view whose rows belong to something
    // other than a table window; without a context the owning window is handed.
    void SetCallbacks(ListCellCallback rowData, ListCellCallback sortKey, ListCompareCallback compare, void* context);
    void* GetCallbackContext() const { return m_callbackContext ? m_callbackContext : m_owner; }

    // Runs the edit-table dialog for the owner with this view published; true when the user confirmed it.
    bool RunEditDialog(CTablePlugin* owner, HWND parent);

    HWND GetList() const { return m_list; }
    void SetOwner(CTablePlugin* owner) { m_owner = owner; }
    void SetTableWindow(HWND window) { m_tableWindow = window; }
    int GetEditTemplateId() const { return m_editTemplateId; }
    DLGPROC GetEditProc() const { return m_editProc; }
    HWND GetTableWindow() const { return m_tableWindow; }
    CTablePlugin* GetOwner() const { return m_owner; }
    const COLUMN_MAP& GetColumns() const { return *m_columns; }
    std::vector<VISIBLE_COLUMN>& VisibleColumns() { return m_visible; }
    const char* GetTitle() const { return m_title.c_str(); }
    void SetTitle(const char* title) { m_title = title ? title : ""; }
    const char* GetName() const { return m_name.c_str(); }
    HWND GetEditDialog() const { return m_editDialog; }
    void SetEditDialog(HWND dialog) { m_editDialog = dialog; }
    bool GetAskColumnsOnCreate() const { return m_askColumnsOnCreate; }
    void SetAskColumnsOnCreate(bool ask) { m_askColumnsOnCreate = ask; }
    void* GetDdeOutput() const { return m_ddeOutput; }
    uint8_t* GetOdbcSettings() { return m_odbcSettings; }
    bool IsOdbcRunning() const;
    SORT_FIELDS& SavedSortFields() { return m_sortFields; }
    FILTERS& SavedFilters() { return m_filters; }
    FORMATTINGS& SavedFormattings() { return m_formattings; }
    bool HasPendingFixedColumn() const { return m_hasPendingFixed; }
    int GetPendingFixedColumn() const { return m_pendingFixed; }
    bool IsLayoutLoaded() const { return m_layoutLoaded; }
    // The type of the visible column at a position; 6 (text) outside.
    int ColumnTypeAt(int position) const;
    const TABLE_COLUMN* ColumnAt(int position) const;
    // The pixel width of a column by its description: character units times the host's character
    // width of its kind.
    static int DefaultPixelWidth(const TABLE_COLUMN& column);
    void FillDefaultColumns();

protected:
    const COLUMN_MAP* m_columns;
    CTablePlugin* m_owner = nullptr;
    HWND m_tableWindow = nullptr;
    HWND m_list = nullptr;
    HWND m_editDialog = nullptr;
    int m_editTemplateId;
    DLGPROC m_editProc;
    bool m_askColumnsOnCreate = true;
    std::string m_title;
    std::string m_name;
    std::vector<VISIBLE_COLUMN> m_visible;
    SORT_FIELDS m_sortFields;
    FILTERS m_filters;
    FORMATTINGS m_formattings;
    void* m_ddeOutput = nullptr;
    ODBC_TABLE_LINK m_odbcLink;
    uint8_t m_odbcSettings[kOdbcSettingsSize];
    bool m_layoutLoaded = false;
    bool m_hasPendingFixed = false;
    int m_pendingFixed = -1;
    ListCellCallback m_rowDataCallback;
    ListCellCallback m_sortCallback;
    ListCompareCallback m_compareCallback;
    ListRowNumberCallback m_rowNumberCallback;
    void* m_callbackContext = nullptr;

private:
    // The pieces of Recreate. The list's options as the host's settings give them.
    void ApplyHostListOptions();
    // The visible columns, their header line of captions and their cells' indents; false when the list
    // refused one of them.
    bool AddColumnsWithCaptions();
    // The saved sort fields, filters and formattings handed to the list (and let go here).
    void HandSavedSettingsToList();
};

// Moves the column at list position `from` to `to` (clamped) in a list's column order.
void MoveVisibleColumn(std::vector<VISIBLE_COLUMN>& visible, int from, int to);

// The list's callbacks of a table view; the context is the owning table window.
int TableRowDataCallback(void* window, int line, void* row, int column, char* text, int size, void* typed);
int SortCellCallback(void* window, int line, void* row, int column, char* text, int size, void* typed);
int DefaultCompareCallback(void* window, void* rowA, void* rowB, LPARAM, LPARAM);
int RowNumberCallback(void* context, int number, LPARAM, LPARAM, char* text, int size);

// The host's callbacks of the table outputs; the first argument is the view.
int GetTableExtent(void* view, void* copyContext, int* rows, int* fixedRows, int* columns, int* fixedColumns);
int AcceptAllRows(void* view, int row);
int GetListColumnCount(void* view);
double TableCellValue(void* view, void* copyContext, int mode, int row, int column, char* text, int size, int* isText);
// The cell function of a copy: cells of a copied range are counted from the range's first cell, and
// mode 0 copies what the list shows.
double TableCopyCellCallback(void* view, void* copyContext, int mode, int row, int column, char* text, int size,
                             int* isText);
