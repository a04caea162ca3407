// The host's list-control library, vovuv.dll (window class "MultiList").
//
// Line 0 of a list is its fixed header line; data lines follow. A column position is the index among the
// list's columns, 0 being the narrow first column. Row -1 or column -1 in a property or style call mean
// all rows or all columns; a value set for a cell wins over one set for its line, which wins over one
// set for its column, which wins over one set for the whole list.
#pragma once

#include <windows.h>

#include <cstdint>

#ifndef VOVUV_API
#define VOVUV_API __declspec(dllimport)
#endif

extern "C" {

// Messages of the list: notifications to the window that created it (wParam the code, lParam the
// LIST_NOTIFY record); a request to its parent to add entries to a header menu (wParam the menu, lParam
// non-zero for the header's own menu);
// and, sent to the list, the column (lParam) whose caption the next WM_GETTEXT answers.
constexpr UINT kListNotifyMessage = 3024;
constexpr UINT kListColumnMenuMessage = 4040;
constexpr UINT kListCaptionMessage = 2026;

// Notification codes.
enum ListNotifyCode : int {
    kListNotifyFocus = 1,
    kListNotifyActivate = 3,       // a double click on a line
    kListNotifyRowClick = 4,       // a right click on a data line (after code 11)
    kListNotifySelection = 5,      // the selected line changed, also after SetSelection
    kListNotifyKey = 8,            // a key; `key` holds its virtual-key code
    kListNotifyIsNumeric = 9,      // the list asks whether the column at `column` is numeric
    kListNotifyRightClick = 11,    // a right click on `line`, `column`
    kListNotifyColumnMoved = 16,   // the user dragged a column from `sourceColumn` to `targetColumn`
    kListNotifyColumnRemove = 17,  // the user asks to remove the column at `sourceColumn`; it goes on a non-zero answer
    kListNotifyRefill = 21,
    kListNotifyLayout = 22,
};

struct LIST_NOTIFY {
    int32_t code;
    int32_t reserved4;
    HWND list;
    int32_t reserved16;
    int32_t key;
    int32_t reserved24;
    int32_t line;
    int32_t column;
    POINT point;  // the click, in the list's client coordinates
    uint8_t reserved44[36];
    int32_t sourceColumn;
    int32_t targetColumn;
    uint8_t reserved88[8];
};
static_assert(sizeof(LIST_NOTIFY) == 96, "list notification size");
static_assert(offsetof(LIST_NOTIFY, list) == 8 && offsetof(LIST_NOTIFY, key) == 20, "list notification fields");
static_assert(offsetof(LIST_NOTIFY, line) == 28 && offsetof(LIST_NOTIFY, column) == 32, "list notification cell");
static_assert(offsetof(LIST_NOTIFY, sourceColumn) == 80 && offsetof(LIST_NOTIFY, targetColumn) == 84, "columns");

// The descriptor of a new column: the value type (3, 5 and 6 text; 1 int32, 2 double, 4 and 10 int64,
// 7 and 8 a FILETIME as int64, others numbers given as text), a flags word and 1.
struct LIST_COLUMN_INFO {
    uint16_t type;
    uint16_t flags;
    int32_t one;
};
static_assert(sizeof(LIST_COLUMN_INFO) == 8, "column descriptor size");

// A formatting rule of a column (SetStyleEx).
struct LIST_STYLE_RULE {
    int32_t column;
    int32_t row;
    int64_t value;
    int32_t kind;
    uint16_t first;
    uint16_t second;
};
static_assert(sizeof(LIST_STYLE_RULE) == 24, "style rule size");

// The selected cells; all -1 when nothing is selected.
struct CELL_RANGE {
    int32_t firstRow;
    int32_t lastRow;
    int32_t firstColumn;
    int32_t lastColumn;
};

// A sort field: a column position and its order (1 ascending, 0 descending).
struct LIST_SORT_FIELD {
    int32_t column;
    int32_t order;
};

// Properties and styles the list understands.
constexpr int kListPropBackColor = 1;
constexpr int kListPropTextColor = 2;
constexpr int kListPropIndent = 32;       // text column: left margin; numeric (negative): right margin
constexpr int kListPropFont = 128;
constexpr int kListPropCallback = 512;    // the cell callback; for the first column as a whole, row numbers
constexpr int kListPropData = 1024;       // row data of a line; the callbacks' context for the whole list
constexpr int64_t kListNoValue = INT64_MIN;
constexpr int kListStyleOwnFixed = 2;     // a fixed line or column of the table itself, not frozen by the user
constexpr int kListStyleRightAlign = 0x100;

typedef void* LIST_FILTER;
typedef void* LIST_FORMATTING;
typedef void* LIST_CONDITION;
typedef void* LIST_FORMAT_SETTINGS;

// The text and the typed value (8 bytes) of a cell: context, line, row data, column position, text
// out, its size, value out. Sort callbacks asked with no row data answer 1 for a text column.
typedef int (*ListCellCallback)(void* context, int line, void* rowData, int column, char* text, int size,
                                void* value);
// The order of two rows when no sort field is chosen: context, row a, row b, two zeros.
typedef int (*ListCompareCallback)(void* context, void* rowA, void* rowB, LPARAM, LPARAM);
// The text of the first column of a line: context, line number, two zeros, text out, its size.
typedef int (*ListRowNumberCallback)(void* context, int number, LPARAM, LPARAM, char* text, int size);

// ----- the control
VOVUV_API HWND CreateListClientEx(HINSTANCE instance, HWND parent, int flags);
VOVUV_API void SetSuspendedInvalidation(HWND list, int flags);
VOVUV_API void EnableCellsSelection(HWND list, int enable);
VOVUV_API void EnableColumnsDND(HWND list, int enable);
VOVUV_API void EnableTooltips(HWND list, int enable);
VOVUV_API void EnableTooltipsDisplay(HWND list, int enable);
VOVUV_API void ListUseCtrlToSort(HWND list, int enable);
VOVUV_API void ListShowHeaderButtons(HWND list, int show);
VOVUV_API BOOL SetLineHeight(HWND list, int first, int second);
VOVUV_API void SetStandardSchema(HWND list);
VOVUV_API void ScrollIn(HWND list, int flag);
VOVUV_API BOOL SetFixed(HWND list, int rows, int columns);
VOVUV_API BOOL GetFixed(HWND list, int* rows, int* columns);

// ----- columns
VOVUV_API BOOL AddColumn(HWND list, int width, const LIST_COLUMN_INFO* info);
VOVUV_API int GetNColumns(HWND list);
VOVUV_API int GetColumnWidth(HWND list, int column);
VOVUV_API int GetXSize(HWND list);
// The column under a point in screen coordinates; -1 when none.
VOVUV_API int GetColumnByPoint(HWND list, POINT point);

// ----- lines
// The line that now holds the row data (an existing line when the data is already in the list); the
// header line for no data; -1 when the row is not shown (a filter hides it).
VOVUV_API int InsLineWithData(HWND list, void* rowData);
VOVUV_API int UpdateLineWithData(HWND list, void* rowData);
// The line the row data had; -1 when it had none.
VOVUV_API int DelLineWithData(HWND list, void* rowData);
VOVUV_API void DelLines(HWND list, int first, int count);
VOVUV_API void SetRowDataCallBack(HWND list, int line, ListCellCallback callback);
VOVUV_API int GetNRows(HWND list);
VOVUV_API int GetDefaultIndex(HWND list, void* rowData);
VOVUV_API void* GetUserDataByCurrentRow(HWND list, int line);
VOVUV_API BOOL SetData(HWND list, int line, int column, const char* text);
VOVUV_API BOOL GetCellText(HWND list, int line, int column, char* text, int size);
VOVUV_API BOOL GetItemRect(HWND list, int line, int column, RECT* rect);

// ----- properties and styles
VOVUV_API BOOL SetProperty(HWND list, int row, int column, int id, int64_t value);
VOVUV_API int64_t GetProperty(HWND list, int row, int column, int id);
VOVUV_API BOOL SetPropertyWithData(HWND list, void* rowData, int column, int id, int64_t value);
VOVUV_API BOOL ResetPropertyWithData(HWND list, void* rowData, int column, int id);
VOVUV_API int64_t GetPropertyWithData(HWND list, void* rowData, int column, int id);
VOVUV_API BOOL SetStyle(HWND list, int row, int column, int mask, int value);
VOVUV_API int GetStyle(HWND list, int row, int column);
VOVUV_API BOOL SetStyleEx(HWND list, const LIST_STYLE_RULE* rule);

// ----- selection
VOVUV_API int GetSelection(HWND list);  // -1 when nothing is selected
VOVUV_API void SetSelection(HWND list, int line, int flag);
VOVUV_API void SetSelectionWithData(HWND list, void* rowData);
VOVUV_API BOOL GetSelectedCells(HWND list, CELL_RANGE* range);
// The selected lines of a multi-selection list (style sign bit of the whole list): their count, at
// most `size` of them written.
VOVUV_API int GetSelectedItems(HWND list, int* lines, int size);

// ----- sorting, filters and formattings
VOVUV_API BOOL ListSortEnable(HWND list, ListCellCallback callback, void* context);
VOVUV_API BOOL ListDefSortEnableEx(HWND list, ListCompareCallback callback, void* context, int, int);
VOVUV_API BOOL ListFilteringEnable(HWND list, ListCellCallback callback, void* context);
VOVUV_API BOOL ListFormattingEnable(HWND list, ListCellCallback callback, void* context);
// With no array the count; else at most `count` written.
VOVUV_API int ListGetSortFields(HWND list, int count, LIST_SORT_FIELD* fields);
VOVUV_API void ListSetSortFields(HWND list, int count, const LIST_SORT_FIELD* fields);
// Filters and formattings: the list keeps copies of what it is given and hands out copies that the
// caller frees.
VOVUV_API int ListGetFiltersEx2(HWND list, int count, LIST_FILTER* filters);
VOVUV_API void ListSetFiltersEx2(HWND list, int count, const LIST_FILTER* filters);
VOVUV_API int ListGetFormattingEx2(HWND list, int count, LIST_FORMATTING* formattings);
VOVUV_API void ListSetFormattingEx2(HWND list, int count, const LIST_FORMATTING* formattings);

// Conditions: type 0 compares a cell with the value, types 1 and 2 with a data source by its index.
// Compare types: 0 equal, 1 not equal, 2 greater, 3 less, 4 contains.
VOVUV_API LIST_CONDITION CreateCondition(int type, int compareType, const char* value, int dataSourceIndex);
VOVUV_API void FreeCondition(LIST_CONDITION condition);
VOVUV_API int GetConditionType(LIST_CONDITION condition);
VOVUV_API int GetConditionCompareType(LIST_CONDITION condition);
VOVUV_API const char* GetConditionValue(LIST_CONDITION condition);  // at most 255 characters
VOVUV_API int GetConditionDataSourceIndex(LIST_CONDITION condition);

// A filter or a formatting takes over the conditions (and format settings) it is given.
VOVUV_API LIST_FILTER CreateFilter(int type);
VOVUV_API void FreeFilter(LIST_FILTER filter);
VOVUV_API int GetFilterType(LIST_FILTER filter);
VOVUV_API int GetFilterField(LIST_FILTER filter);
VOVUV_API void SetFilterField(LIST_FILTER filter, int column);
VOVUV_API int IsFilterEnabled(LIST_FILTER filter);
VOVUV_API void SetFilterEnabled(LIST_FILTER filter, int enabled);
VOVUV_API int FilterUsesOrLogic(LIST_FILTER filter);
VOVUV_API void FilterUseOrLogic(LIST_FILTER filter, int orLogic);
VOVUV_API uint64_t GetFilterConditionNum(LIST_FILTER filter);
VOVUV_API LIST_CONDITION GetFilterCondition(LIST_FILTER filter, uint64_t index);
VOVUV_API void FilterSetConditions(LIST_FILTER filter, const LIST_CONDITION* conditions, uint64_t count);

VOVUV_API LIST_FORMATTING CreateFormatting(int type);
VOVUV_API void FreeFormatting(LIST_FORMATTING formatting);
VOVUV_API int GetFormattingType(LIST_FORMATTING formatting);
VOVUV_API int GetFormattingField(LIST_FORMATTING formatting);
VOVUV_API void SetFormattingField(LIST_FORMATTING formatting, int column);
VOVUV_API int IsFormattingEnabled(LIST_FORMATTING formatting);
VOVUV_API void SetFormattingEnabled(LIST_FORMATTING formatting, int enabled);
VOVUV_API uint64_t GetFormattingConditionNum(LIST_FORMATTING formatting);
VOVUV_API LIST_CONDITION GetFormattingCondition(LIST_FORMATTING formatting, uint64_t index);
VOVUV_API LIST_FORMAT_SETTINGS GetFormattingSettings(LIST_FORMATTING formatting, uint64_t index);
VOVUV_API void FormattingSetConditions(LIST_FORMATTING formatting, const LIST_CONDITION* conditions,
                                       const LIST_FORMAT_SETTINGS* settings, uint64_t count);

// Format settings: colours, the font (60 bytes in the layout of LOGFONTA) and whether the whole row
// takes them.
VOVUV_API LIST_FORMAT_SETTINGS CreateFormatSettings();
VOVUV_API void FreeFormatSettings(LIST_FORMAT_SETTINGS settings);
VOVUV_API COLORREF GetFormattingBackColor(LIST_FORMAT_SETTINGS settings);
VOVUV_API void SetFormattingBackColor(LIST_FORMAT_SETTINGS settings, COLORREF color);
VOVUV_API COLORREF GetFormattingForeColor(LIST_FORMAT_SETTINGS settings);
VOVUV_API void SetFormattingForeColor(LIST_FORMAT_SETTINGS settings, COLORREF color);
VOVUV_API COLORREF GetFormattingSelBackColor(LIST_FORMAT_SETTINGS settings);
VOVUV_API void SetFormattingSelBackColor(LIST_FORMAT_SETTINGS settings, COLORREF color);
VOVUV_API COLORREF GetFormattingSelForeColor(LIST_FORMAT_SETTINGS settings);
VOVUV_API void SetFormattingSelForeColor(LIST_FORMAT_SETTINGS settings, COLORREF color);
VOVUV_API void GetFormattingFont(LIST_FORMAT_SETTINGS settings, LOGFONTA* font);
VOVUV_API void SetFormattingFont(LIST_FORMAT_SETTINGS settings, const LOGFONTA* font);
VOVUV_API int IsFormattingAppliedToRow(LIST_FORMAT_SETTINGS settings);
VOVUV_API void FormattingApplyToRow(LIST_FORMAT_SETTINGS settings, int wholeRow);

// A small bitmap for menu entries; the caller owns it.
VOVUV_API HBITMAP ListLoadBitmap4Menu(int index);
}
