// The host's list control ("MultiList") in dialogs: set up from a static array of column descriptions
// in one call, and the data attached to its rows.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/vovuv.h"

struct LIST_COLUMN_DESC {
    int formatKind;  // 0 none; 1 or 2 add a formatting rule to the column
    int columnData;  // the column's key, kept with its header cell for the list's callbacks
    int captionId;   // string-table id of the header caption; 0 for none
    int width;       // in character units
    int type;        // 3, 5 and 6 text; all others numeric
};
static_assert(sizeof(LIST_COLUMN_DESC) == 20, "list column description size");

bool IsTextColumnType(int type);

bool SetupList(HWND list, ListCellCallback textCallback, const LIST_COLUMN_DESC* columns, int count,
               ListCompareCallback defaultSort, void* userData);
int SetupListDefaults(HWND list, ListCellCallback textCallback, const LIST_COLUMN_DESC* columns, int count,
                      void* userData);
// Deletes every data row; the header row stays.
void DeleteDataRows(HWND list);
// A text callback's answer: the value (null: an empty text) into the cell's buffer, cut to its size.
void PutCellText(char* text, int size, const char* value);
// The data of a data row; 0 for the header row, negative rows and rows past the end.
void* GetRowData(HWND list, int row);
void* GetSelectedRowData(HWND list);
