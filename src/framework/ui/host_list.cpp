/*
 * Sets up the host's list control from an array of column descriptions and gives access to the
 * data behind its rows. SetupList adds the columns, then a header row as row 0, and only then sets
 * captions, styles, fonts and the callbacks for sorting, filtering and formatting;
 * SetupListDefaults supplies the settings common to such lists. Data rows therefore start at 1,
 * and the row functions below keep to that. In the property and style calls, -1 in place of a row
 * or column stands for all of them.
 */
#include "framework/ui/host_list.h"

#include <cstdio>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"

namespace {

// Without a module every field is zero, so callers get zero widths and null fonts and need no
// check of their own.
const HOST_APPEARANCE& ListAppearance() {
    static const HOST_APPEARANCE none = {};
    return g_pluginModule ? g_pluginModule->GetHostAppearance() : none;
}

int64_t Handle(HFONT font) { return reinterpret_cast<int64_t>(font); }

}  // namespace

bool IsTextColumnType(int type) { return type == 3 || type == 5 || type == 6; }

// Stops at the first step that fails and returns false; what was set up until then stays on the
// list, so a false result means a list only partly prepared.
bool SetupList(HWND list, ListCellCallback textCallback, const LIST_COLUMN_DESC* columns, int count,
               ListCompareCallback defaultSort, void* userData) {
    // A null array is accepted only together with a count of 0.
    if (!columns && count > 0) return false;
    const HOST_APPEARANCE& look = ListAppearance();
    if (!ListSortEnable(list, textCallback, userData)) return false;
    if (!SetFixed(list, 1, 1)) return false;
    for (int i = 0; i < count; ++i) {
        const bool text = IsTextColumnType(columns[i].type);
        const LIST_COLUMN_INFO info = {static_cast<uint16_t>(columns[i].type), 8, 1};
        // Turns a width in characters into one in pixels: 20 characters of a text type at a
        // character width of 7 give 140. Numeric columns use the width of the number font.
        if (!AddColumn(list, columns[i].width * (text ? look.textCharWidth : look.numberCharWidth), &info)) return false;
    }
    // This row becomes the header, row 0; the loop below writes captions into it and so needs it
    // to exist.
    if (InsLineWithData(list, nullptr) < 0) return false;
    for (int i = 0; i < count; ++i) {
        const std::string caption = columns[i].captionId ? LoadResString(columns[i].captionId) : std::string();
        if (!SetData(list, 0, i, caption.c_str())) return false;
        if (!SetProperty(list, 0, i, kListPropData, columns[i].columnData)) return false;
        if (IsTextColumnType(columns[i].type)) {
            if (!SetProperty(list, -1, i, kListPropIndent, look.textCharWidth)) return false;
        } else {
            if (!SetStyle(list, -1, i, 0x788, 0x508)) return false;
            if (!SetProperty(list, -1, i, kListPropIndent, -look.numberCharWidth)) return false;
        }
    }
    if (!ListFilteringEnable(list, textCallback, userData)) return false;
    if (!ListFormattingEnable(list, textCallback, userData)) return false;
    SetupListDefaults(list, textCallback, columns, count, userData);
    if (!ListDefSortEnableEx(list, defaultSort, userData, 0, 0)) return false;
    if (!SetLineHeight(list, look.lineHeight1, look.lineHeight2)) return false;
    // The column fonts come first, then those of the header row and the first column, which cross
    // them.
    for (int i = 0; i < count; ++i) {
        if (!SetProperty(list, -1, i, kListPropFont,
                         Handle(IsTextColumnType(columns[i].type) ? look.listTextFont : look.listNumberFont))) {
            return false;
        }
    }
    if (!SetProperty(list, 0, -1, kListPropFont, Handle(look.listHeaderFont))) return false;
    if (!SetProperty(list, -1, 0, kListPropFont, Handle(look.listFirstColumnFont))) return false;
    EnableTooltips(list, 0);
    // Starts at 0, so tooltips stay off if the query leaves the value alone.
    int tooltips = 0;
    CFrontClient::QueryHostValue(kQueryListOptions, 5, &tooltips);
    EnableTooltipsDisplay(list, tooltips != 0);
    return true;
}

// Unlike SetupList, this ignores the results of its calls and returns the count it was given, so
// the return value says nothing about success.
int SetupListDefaults(HWND list, ListCellCallback textCallback, const LIST_COLUMN_DESC* columns, int count,
                      void* userData) {
    SetProperty(list, -1, -1, kListPropCallback, reinterpret_cast<int64_t>(textCallback));
    // Takes the header row out of the callback just set for the whole list.
    SetProperty(list, 0, -1, kListPropCallback, 0);
    SetStyle(list, 0, -1, 8, 0);
    SetProperty(list, -1, -1, kListPropIndent, 5);
    SetProperty(list, 0, -1, kListPropIndent, 0);
    SetStyle(list, -1, 0, kListStyleOwnFixed, 0xFFFF);
    SetStyle(list, 0, -1, kListStyleOwnFixed, 0xFFFF);
    SetProperty(list, -1, 0, kListPropBackColor, 0x8000000F);
    SetProperty(list, -1, -1, kListPropData, reinterpret_cast<int64_t>(userData));
    // Only kinds 1 and 2 add a rule; a null array skips the loop.
    for (int i = 0; columns && i < count; ++i) {
        if (columns[i].formatKind == 1) {
            const LIST_STYLE_RULE rule = {i, -1, INT64_MIN, 2, 588, 604};
            SetStyleEx(list, &rule);
        } else if (columns[i].formatKind == 2) {
            const LIST_STYLE_RULE rule = {i, -1, INT64_MIN, 2, 111, 0};
            SetStyleEx(list, &rule);
        }
    }
    return count;
}

// In a list of 3 rows only 1 and 2 have data to give. A row without a value and a row whose stored
// pointer is null both come back as null.
void* GetRowData(HWND list, int row) {
    if (row <= 0 || row >= GetNRows(list)) return nullptr;
    const int64_t data = GetProperty(list, row, -1, kListPropData);
    return data == kListNoValue ? nullptr : reinterpret_cast<void*>(data);
}

void* GetSelectedRowData(HWND list) {
    const int row = GetSelection(list);
    return row > 0 ? GetRowData(list, row) : nullptr;
}

void DeleteDataRows(HWND list) {
    const int rows = GetNRows(list);
    // With 5 rows the call gets 1 and 4. A list with only its header is left alone.
    if (rows > 1) DelLines(list, 1, rows - 1);
}

void PutCellText(char* text, int size, const char* value) {
    // snprintf closes the text even when it cuts it: a size of 5 turns "Volume" into "Volu".
    if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%s", value ? value : "");
}
