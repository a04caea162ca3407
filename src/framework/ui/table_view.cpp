/*
 * Drives the list control of a table window: builds its columns, applies row changes to it, and
 * serves cells to the DDE output, the ODBC output and the clipboard. Create may run the edit
 * dialog, makes the window and calls Recreate, which builds the list and hands it callbacks, saved
 * settings and fonts. By default the list's callbacks receive the table as their context, while
 * the host's outputs and the copy receive the view; row values come from the owner table on either
 * path. Saved sort fields, filters and formattings name columns by id but the list uses positions,
 * so they are translated whenever they cross over.
 */
#include "framework/ui/table_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/support/numbers.h"
#include "framework/support/window_utils.h"
#include "framework/ui/host_list.h"
#include "framework/ui/table_plugin.h"

namespace {

// The row, table and view that a running callback works on. They are null outside a callback and
// reach other code through the GetCurrent functions, so a pointer read from them is meant for the
// duration of that callback.
CTablePlugin* g_currentTable = nullptr;
CYPluginTableView* g_currentView = nullptr;
void* g_currentRow = nullptr;
CYPluginTableView* g_viewBeingCreated = nullptr;

// Publishes a table, its view and a row for the duration of one callback.
class CurrentScope {
public:
    // Saves the three globals before replacing them, so scopes can nest: when a callback for row B
    // runs inside one for row A, the destructor puts A back instead of null. Use it only as a
    // local variable, because the restore relies on reverse order of destruction.
    CurrentScope(CTablePlugin* table, CYPluginTableView* view, void* row = nullptr)
        : m_table(g_currentTable), m_view(g_currentView), m_row(g_currentRow) {
        g_currentTable = table;
        g_currentView = view;
        g_currentRow = row;
    }
    ~CurrentScope() {
        g_currentTable = m_table;
        g_currentView = m_view;
        g_currentRow = m_row;
    }

private:
    CTablePlugin* m_table;
    CYPluginTableView* m_view;
    void* m_row;
};

// Without a plug-in module the result is an all-zero appearance. Callers can use the reference
// without a test, but widths computed from it come out as 0.
const HOST_APPEARANCE& Appearance() {
    static const HOST_APPEARANCE none = {};
    return g_pluginModule ? g_pluginModule->GetHostAppearance() : none;
}

// Splits decimal-packed values: date 20240315 gives 2024, 3 and 15, and time 93015 gives 9:30:15.
// A date of 0 or less means the current UTC date, with the time of day still taken from `time`.
// Values that form no valid calendar date or time give 0.
int64_t FileTimeOf(int date, int time) {
    SYSTEMTIME st = {};
    if (date <= 0) {
        GetSystemTime(&st);
    } else {
        st.wYear = static_cast<WORD>(date / 10000);
        st.wMonth = static_cast<WORD>(date / 100 % 100);
        st.wDay = static_cast<WORD>(date % 100);
    }
    st.wHour = static_cast<WORD>(time / 10000);
    st.wMinute = static_cast<WORD>(time / 100 % 100);
    st.wSecond = static_cast<WORD>(time % 100);
    st.wMilliseconds = 0;
    FILETIME ft = {};
    if (!SystemTimeToFileTime(&st, &ft)) return 0;
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// The pointer must have been a CYPluginTableView* when it became void*, as it is where this class
// passes `this`; a pointer to another base would not survive the cast.
CYPluginTableView* ViewOf(void* view) { return static_cast<CYPluginTableView*>(view); }

// ----- the ODBC output's link callbacks

int64_t LinkVisibleCount(void* view) { return view ? ViewOf(view)->GetColumnCount() : 0; }

// Called with a column id, whereas the table wants a position, so the id is translated first.
// `text`, when given, must hold 1024 characters, since that size is passed on as its capacity.
double LinkCell(void* view, int columnId, void* row, char* text, int mode, int* isText) {
    if (text) text[0] = '\0';
    if (isText) *isText = 0;
    CYPluginTableView* v = ViewOf(view);
    if (!v || !v->GetOwner()) return 0.0;
    const int position = v->GetColumnIndex(columnId);
    return v->GetOwner()->GetCellValue(view, position, row, text, 1024, mode, isText);
}

// The visible callbacks count only the shown columns, in display order; the map callbacks below
// number every column of the definition. Outside the range a caption is null, an id -1, a key
// column 0 and a type 1. The returned caption belongs to the column map.
const char* LinkVisibleCaption(void* view, int position) {
    const TABLE_COLUMN* column = view ? ViewOf(view)->ColumnAt(position) : nullptr;
    return column ? column->caption.c_str() : nullptr;
}

int64_t LinkVisibleId(void* view, int position) {
    const TABLE_COLUMN* column = view ? ViewOf(view)->ColumnAt(position) : nullptr;
    return column ? column->id : -1;
}

int64_t LinkVisibleKeyColumn(void* view, int position) {
    const TABLE_COLUMN* column = view ? ViewOf(view)->ColumnAt(position) : nullptr;
    return column ? column->keyColumn : 0;
}

int64_t LinkVisibleOdbcType(void* view, int position) {
    const TABLE_COLUMN* column = view ? ViewOf(view)->ColumnAt(position) : nullptr;
    return column ? GetOdbcCType(column->type) : 1;
}

// Finds the n-th entry, from 0, in the map's own iteration order, whether or not the column is
// shown. It walks from the beginning each time, so the cost grows with n.
const TABLE_COLUMN* MapColumn(void* view, int n) {
    if (!view || n < 0) return nullptr;
    const COLUMN_MAP& map = ViewOf(view)->GetColumns();
    if (n >= static_cast<int>(map.size())) return nullptr;
    auto it = map.begin();
    std::advance(it, n);
    return &it->second;
}

int64_t LinkMapCount(void* view) { return view ? static_cast<int64_t>(ViewOf(view)->GetColumns().size()) : 0; }
const char* LinkMapCaption(void* view, int n) {
    const TABLE_COLUMN* c = MapColumn(view, n);
    return c ? c->caption.c_str() : nullptr;
}
int64_t LinkMapId(void* view, int n) {
    const TABLE_COLUMN* c = MapColumn(view, n);
    return c ? c->id : -1;
}
BYTE LinkMapKeyColumn(void* view, int n) {
    const TABLE_COLUMN* c = MapColumn(view, n);
    return c ? static_cast<BYTE>(c->keyColumn) : 0;
}
int64_t LinkMapOdbcType(void* view, int n) {
    const TABLE_COLUMN* c = MapColumn(view, n);
    return c ? GetOdbcCType(c->type) : 1;
}

// Reads through memcpy because the record is a plain byte array and the offset need not be aligned
// for an int.
int TableViewReadInt(const uint8_t* record, int offset) {
    int32_t value;
    memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

CTablePlugin* GetCurrentTable() { return g_currentTable; }
CYPluginTableView* GetCurrentView() { return g_currentView; }
void* GetCurrentRow() { return g_currentRow; }
CYPluginTableView* GetViewBeingCreated() { return g_viewBeingCreated; }
// Returns the previous view so that the caller can put it back, which lets one creation or edit
// run inside another.
CYPluginTableView* SetViewBeingCreated(CYPluginTableView* view) {
    CYPluginTableView* previous = g_viewBeingCreated;
    g_viewBeingCreated = view;
    return previous;
}

// ----- column types

int GetOdbcCType(int type) {
    // Types not listed fall to 1, the same value the link callbacks report for a column that does
    // not exist.
    switch (type) {
        case 1: return -15;
        case 2: return 8;
        case 4: return -25;
        case 10: return -27;
        default: return 1;
    }
}

// Each type has its own marker for an empty value. For type 2 the 64 bits are the bit pattern of a
// double, so they are copied, not converted, before the loose comparison with 1e50. Types without
// a marker are never null here.
bool IsNullCellValue(int64_t value, int type) {
    switch (type) {
        case 1: return static_cast<int32_t>(value) == 0x7FFFFFFF;
        case 2: {
            double d;
            memcpy(&d, &value, sizeof d);
            return DoubleEqualLoose(d, 1e50);
        }
        case 4: return value == INT64_MIN;
        case 7:
        case 8:
        case 9:
        case 10: return value == -1;
        default: return false;
    }
}

// Writes either `typed` or `textOut`, depending on the type; null destinations are skipped. Type 1
// writes 4 bytes and types 2, 4, 7, 8 and 10 write 8, so `typed` must have room for the column's
// type. The remaining types deliver text, with a null text becoming an empty one.
void ConvertCellValue(int type, int64_t raw, const char* text, void* typed, char* textOut, int textSize) {
    switch (type) {
        case 1:
            if (typed) *static_cast<int32_t*>(typed) = static_cast<int32_t>(raw);
            return;
        case 2:
        case 4:
        case 10:
            if (typed) memcpy(typed, &raw, sizeof raw);
            return;
        case 7:
        case 8: {
            // -1 is carried through unchanged because it is the null marker IsNullCellValue looks
            // for; as a date it would turn into today. Otherwise type 7 is a time of day placed on
            // the current UTC date, and type 8 a date at midnight.
            const int64_t value = raw == -1 ? -1
                                  : type == 7 ? FileTimeOf(0, static_cast<int>(raw))
                                              : FileTimeOf(static_cast<int>(raw), 0);
            if (typed) memcpy(typed, &value, sizeof value);
            return;
        }
        default:
            if (textOut && textSize > 0) CopyTextToBuffer(textOut, static_cast<size_t>(textSize), text ? text : "");
            return;
    }
}

// ----- list helpers

void GetListFixedCounts(HWND list, int* rows, int* columns) {
    // The list's counts include columns the user froze, while callers want only the table's own
    // header lines. Recreate marks those with kListStyleOwnFixed, so trailing lines without the
    // mark are taken off: with 3 fixed columns of which only column 0 is marked, the result is 1.
    int fixedRows = 0, fixedColumns = 0;
    GetFixed(list, &fixedRows, &fixedColumns);
    while (fixedRows > 0 && !(GetStyle(list, fixedRows - 1, -1) & kListStyleOwnFixed)) --fixedRows;
    while (fixedColumns > 0 && !(GetStyle(list, -1, fixedColumns - 1) & kListStyleOwnFixed)) --fixedColumns;
    if (rows) *rows = fixedRows;
    if (columns) *columns = fixedColumns;
}

int GetLastUserFixedColumn(HWND list) {
    int fixedRows = 0, fixedColumns = 0;
    GetFixed(list, &fixedRows, &fixedColumns);
    // Searches from the right, so the result is the rightmost column frozen by the user; -1 means
    // there is none, and RestoreFixedColumns ignores that value.
    for (int column = fixedColumns - 1; column >= 0; --column) {
        if (IsUserFixedColumn(list, column)) return column;
    }
    return -1;
}

void RestoreFixedColumns(HWND list, int column, int columnCount) {
    // Only a column the list shows can be frozen.
    if (column < 0 || column >= columnCount) return;
    int fixedRows = 0, fixedColumns = 0;
    GetFixed(list, &fixedRows, &fixedColumns);
    // The list takes a count where the caller has a position: freezing up to column 2 makes 3
    // fixed columns. The fixed rows are read first and passed back so that they stay as they are.
    SetFixed(list, fixedRows, column + 1);
}

// Both ends are included: rows 2 to 4 and columns 1 to 2 give 3 * 2 = 6 cells. A first row or
// first column of -1 marks an empty selection.
int CellRangeCount(const CELL_RANGE& range) {
    if (range.firstRow == -1 || range.firstColumn == -1) return 0;
    return abs(range.lastRow - range.firstRow + 1) * abs(range.lastColumn - range.firstColumn + 1);
}

// Returns -1 when the list cannot report a selection, as distinct from 0 for an empty one.
int GetSelectedCellCount(HWND list) {
    CELL_RANGE range = {-1, -1, -1, -1};
    if (!GetSelectedCells(list, &range)) return -1;
    return CellRangeCount(range);
}

// The style of the whole list, asked for with -1 and -1, carries this flag in its top bit, which
// is why a sign test is enough.
bool IsMultiSelectList(HWND list) { return GetStyle(list, -1, -1) < 0; }

// Replaces the contents of `rows` with the data pointers of the selected lines. With multiple
// selection, lines that carry no row data are left out, so true means that lines were selected and
// `rows` may hold fewer entries than that.
bool GetSelectedRowObjects(HWND list, std::vector<void*>* rows) {
    if (!rows) return false;
    rows->clear();
    if (!IsMultiSelectList(list)) {
        void* row = GetSelectedRowData(list);
        if (!row) return false;
        rows->push_back(row);
        return true;
    }
    // The first call only asks for the count; the second fills the buffer. The loop is bounded by
    // both numbers because the second call may report a different one.
    const int count = GetSelectedItems(list, nullptr, 0);
    if (count <= 0) return false;
    std::vector<int> lines(static_cast<size_t>(count));
    const int got = GetSelectedItems(list, lines.data(), count);
    for (int i = 0; i < got && i < count; ++i) {
        if (void* row = GetRowData(list, lines[static_cast<size_t>(i)])) rows->push_back(row);
    }
    return true;
}

// Filters and formattings are handles that must be freed one by one; clearing the vector alone
// would leak them. Sort fields are plain values. A null argument leaves that kind out.
void FreeListSettings(SORT_FIELDS* sort, FILTERS* filters, FORMATTINGS* formattings) {
    if (sort) sort->clear();
    if (filters) {
        for (LIST_FILTER f : *filters) FreeFilter(f);
        filters->clear();
    }
    if (formattings) {
        for (LIST_FORMATTING f : *formattings) FreeFormatting(f);
        formattings->clear();
    }
}

namespace {
int VisiblePosition(const std::vector<VISIBLE_COLUMN>& visible, int id) {
    for (size_t i = 0; i < visible.size(); ++i) {
        if (visible[i].id == id) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

// Turns column ids into positions and keeps the order of the fields, which is their sort priority.
// With visible ids 0, 5 and 9, a field on id 9 becomes position 2 and a field on id 7 is dropped.
void MapSortFieldsToColumns(SORT_FIELDS* sort, const std::vector<VISIBLE_COLUMN>& visible) {
    if (!sort) return;
    SORT_FIELDS kept;
    for (LIST_SORT_FIELD field : *sort) {
        field.column = VisiblePosition(visible, field.column);
        if (field.column >= 0) kept.push_back(field);
    }
    sort->swap(kept);
}

// The vector owns its handles, so a filter whose column is not shown is freed here before it drops
// out. Null entries are dropped too. Run this once per set: afterwards the fields hold positions,
// and a second pass would read those as ids.
void MapFiltersToColumns(FILTERS* filters, const std::vector<VISIBLE_COLUMN>& visible) {
    if (!filters) return;
    FILTERS kept;
    for (LIST_FILTER f : *filters) {
        const int position = f ? VisiblePosition(visible, GetFilterField(f)) : -1;
        if (position < 0) {
            if (f) FreeFilter(f);
            continue;
        }
        SetFilterField(f, position);
        kept.push_back(f);
    }
    filters->swap(kept);
}

void MapFormattingsToColumns(FORMATTINGS* formattings, const std::vector<VISIBLE_COLUMN>& visible) {
    if (!formattings) return;
    FORMATTINGS kept;
    for (LIST_FORMATTING f : *formattings) {
        const int position = f ? VisiblePosition(visible, GetFormattingField(f)) : -1;
        if (position < 0) {
            if (f) FreeFormatting(f);
            continue;
        }
        SetFormattingField(f, position);
        kept.push_back(f);
    }
    formattings->swap(kept);
}

// The reverse of the Map functions: reads the list's settings and rewrites positions as column
// ids, so they stay meaningful when columns are moved or hidden. Earlier contents of the vectors
// are freed first, so a null list leaves them empty. A position outside `visible` becomes -1.
void GetListSettings(HWND list, const std::vector<VISIBLE_COLUMN>& visible, SORT_FIELDS* sort, FILTERS* filters,
                     FORMATTINGS* formattings) {
    FreeListSettings(sort, filters, formattings);
    if (!list) return;
    auto idAt = [&](int position) {
        return position >= 0 && position < static_cast<int>(visible.size()) ? visible[static_cast<size_t>(position)].id
                                                                             : -1;
    };
    const int sortCount = ListGetSortFields(list, 0, nullptr);
    if (sort && sortCount > 0) {
        sort->resize(static_cast<size_t>(sortCount));
        const int got = ListGetSortFields(list, sortCount, sort->data());
        // Trims the vector to what the second call delivered; a negative result leaves it empty.
        sort->resize(static_cast<size_t>(got < sortCount ? (got > 0 ? got : 0) : sortCount));
        for (LIST_SORT_FIELD& field : *sort) field.column = idAt(field.column);
    }
    const int filterCount = ListGetFiltersEx2(list, 0, nullptr);
    if (filters && filterCount > 0) {
        // The slots start as null so that any the list does not fill can be recognised and erased
        // below.
        filters->assign(static_cast<size_t>(filterCount), nullptr);
        ListGetFiltersEx2(list, filterCount, filters->data());
        for (LIST_FILTER f : *filters) {
            if (f) SetFilterField(f, idAt(GetFilterField(f)));
        }
        filters->erase(std::remove(filters->begin(), filters->end(), nullptr), filters->end());
    }
    const int formattingCount = ListGetFormattingEx2(list, 0, nullptr);
    if (formattings && formattingCount > 0) {
        formattings->assign(static_cast<size_t>(formattingCount), nullptr);
        ListGetFormattingEx2(list, formattingCount, formattings->data());
        for (LIST_FORMATTING f : *formattings) {
            if (f) SetFormattingField(f, idAt(GetFormattingField(f)));
        }
        formattings->erase(std::remove(formattings->begin(), formattings->end(), nullptr), formattings->end());
    }
}

// ----- the view

CYPluginTableView::CYPluginTableView(const COLUMN_MAP* columns, const char* title, const char* name,
                                     int editTemplateId, DLGPROC editProc)
    : m_columns(columns), m_editTemplateId(editTemplateId), m_editProc(editProc), m_title(title ? title : ""),
      m_name(name ? name : "") {
    // The qualified name fixes which CreateDdeOutput runs while the object is still under
    // construction.
    CYPluginTableView::CreateDdeOutput(nullptr, 0);
    memset(m_odbcSettings, 0, sizeof m_odbcSettings);
    CallHost<host_entry::InitOdbcSettings>(m_odbcSettings);
    memset(&m_odbcLink, 0, sizeof m_odbcLink);
    ODBC_TABLE_LINK* link = &m_odbcLink;
    // The settings block holds a pointer to m_odbcLink, a member of this same object, so the view
    // must stay at one address. It is written after InitOdbcSettings so that the initialisation
    // cannot overwrite it.
    memcpy(m_odbcSettings + kOdbcLinkOffset, &link, sizeof link);
    m_rowDataCallback = TableRowDataCallback;
    m_sortCallback = SortCellCallback;
    m_compareCallback = DefaultCompareCallback;
    m_rowNumberCallback = RowNumberCallback;
    FillDefaultColumns();
}

CYPluginTableView::~CYPluginTableView() {
    FreeListSettings(&m_sortFields, &m_filters, &m_formattings);
    // m_list can name a window that is already gone, so it is tested before it is destroyed.
    if (m_list && IsWindow(m_list)) DestroyWindow(m_list);
    m_list = nullptr;
    m_hasPendingFixed = false;
}

// Column widths are defined in characters. A text column of width 10 with a text character width
// of 7 pixels becomes 70 pixels wide; other columns use the width of the number font.
int CYPluginTableView::DefaultPixelWidth(const TABLE_COLUMN& column) {
    const HOST_APPEARANCE& look = Appearance();
    return column.width * (IsTextColumnType(column.type) ? look.textCharWidth : look.numberCharWidth);
}

void CYPluginTableView::FillDefaultColumns() {
    m_visible.clear();
    if (!m_columns) return;
    for (const auto& entry : *m_columns) {
        if (entry.second.defaultVisible) m_visible.push_back({entry.first, DefaultPixelWidth(entry.second)});
    }
}

// Null covers three cases: no column map, a position outside the shown columns, and a shown id the
// map does not define. The pointer refers into the map and is owned by it.
const TABLE_COLUMN* CYPluginTableView::ColumnAt(int position) const {
    if (!m_columns || position < 0 || position >= static_cast<int>(m_visible.size())) return nullptr;
    auto it = m_columns->find(m_visible[static_cast<size_t>(position)].id);
    return it == m_columns->end() ? nullptr : &it->second;
}

// Type 6 stands in for a column that cannot be found; IsTextColumnId and AddColumnsWithCaptions
// use the same fallback, so the three agree on such a column.
int CYPluginTableView::ColumnTypeAt(int position) const {
    const TABLE_COLUMN* column = ColumnAt(position);
    return column ? column->type : 6;
}

bool CYPluginTableView::IsOdbcRunning() const { return TableViewReadInt(m_odbcSettings, kOdbcRunningOffset) != 0; }

// Returns 0 without an owner, when the edit dialog is not confirmed, when no window comes about or
// when Recreate fails. g_viewBeingCreated names this view meanwhile, and each exit after it is set
// puts the previous one back.
int CYPluginTableView::Create(CTablePlugin* owner) {
    if (!owner) return 0;
    m_owner = owner;
    if (m_visible.empty()) FillDefaultColumns();
    CYPluginTableView* previous = g_viewBeingCreated;
    g_viewBeingCreated = this;
    if (m_askColumnsOnCreate && !RunEditDialog(owner, CallHost<host_entry::GetHostWindow>(1))) {
        g_viewBeingCreated = previous;
        return 0;
    }
    // The qualified call goes straight to the base class's window creation; CTablePlugin's own
    // Create is a different overload, and a virtual call could land in an override.
    HWND window = owner->CYPluginChildWnd::Create(nullptr, nullptr, 0x56CF0000, CW_USEDEFAULT, CW_USEDEFAULT,
                                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    if (!window) {
        g_viewBeingCreated = previous;
        return 0;
    }
    // The edit dialog is titled for the table's creation until the window exists, then for its editing,
    // in either language of the module's texts.
    static const char* const kRetitles[][2] = {{"Создание", "Редактирование"}, {"Create", "Edit"}};
    for (const auto& retitle : kRetitles) {
        const size_t length = strlen(retitle[0]);
        if (m_name.compare(0, length, retitle[0]) == 0) {
            // Only a match at the very start counts, and the rest of the name is kept: "Create
            // orders" becomes "Edit orders".
            m_name = retitle[1] + m_name.substr(length);
            break;
        }
    }
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    m_tableWindow = window;
    const int result = Recreate();
    // The question is skipped only for the first Create of a view that had the flag cleared; later
    // ones run the dialog again.
    m_askColumnsOnCreate = true;
    SetCursor(cursor);
    g_viewBeingCreated = previous;
    return result;
}

// True only when the dialog ends with 1; any other answer, including a failure to open, counts as
// cancelled. A table without its own dialog procedure gets the default one.
bool CYPluginTableView::RunEditDialog(CTablePlugin* owner, HWND parent) {
    if (!owner || !g_pluginModule) return false;
    m_owner = owner;
    CYPluginTableView* previous = g_viewBeingCreated;
    g_viewBeingCreated = this;
    const INT_PTR answer =
        g_pluginModule->DoModal(m_editTemplateId, m_editProc ? m_editProc : EditTableDefaultDlgProc, parent);
    g_viewBeingCreated = previous;
    return answer == 1;
}

void CYPluginTableView::ApplyHostListOptions() {
    // The preset goes into the query as the starting value, so each option has a defined value
    // before the host is asked.
    auto option = [](int item, int preset) {
        int value = preset;
        CFrontClient::QueryHostValue(kQueryListOptions, item, &value);
        return value;
    };
    EnableColumnsDND(m_list, option(1, 0));
    if (option(2, 0)) ListFilteringEnable(m_list, m_rowDataCallback, GetCallbackContext());
    if (option(3, 0)) ListFormattingEnable(m_list, m_rowDataCallback, GetCallbackContext());
    EnableTooltips(m_list, 0);
    EnableTooltipsDisplay(m_list, option(5, 0) != 0);
    ListUseCtrlToSort(m_list, option(6, 0) != 0);
    // This option works the other way round: a nonzero value hides the header buttons, and the
    // preset of 1 makes hidden the default.
    ListShowHeaderButtons(m_list, option(7, 1) == 0);
}

bool CYPluginTableView::AddColumnsWithCaptions() {
    SetFixed(m_list, 1, 1);
    for (const VISIBLE_COLUMN& column : m_visible) {
        auto it = m_columns->find(column.id);
        const int type = it != m_columns->end() ? it->second.type : 6;
        const LIST_COLUMN_INFO info = {static_cast<uint16_t>(type), 0, 1};
        if (!AddColumn(m_list, column.width, &info)) return false;
    }
    ListDefSortEnableEx(m_list, m_compareCallback, GetCallbackContext(), 0, 0);
    if (InsLineWithData(m_list, nullptr) < 0) return false;
    const HOST_APPEARANCE& look = Appearance();
    for (int position = 0; position < static_cast<int>(m_visible.size()); ++position) {
        const TABLE_COLUMN* column = ColumnAt(position);
        if (!SetData(m_list, 0, position, column ? column->caption.c_str() : "")) return false;
        if (IsTextColumn(position)) {
            SetProperty(m_list, -1, position, kListPropIndent, look.textCharWidth);
        } else {
            SetStyle(m_list, -1, position, 0x788, 0x508);
            // The indent of number columns is negative, one number character wide, where text
            // columns get a positive one.
            SetProperty(m_list, -1, position, kListPropIndent, -look.numberCharWidth);
        }
    }
    return true;
}

void CYPluginTableView::HandSavedSettingsToList() {
    // The saved settings name columns by id; the list wants positions, and settings of columns no
    // longer shown are dropped.
    MapSortFieldsToColumns(&m_sortFields, m_visible);
    MapFiltersToColumns(&m_filters, m_visible);
    MapFormattingsToColumns(&m_formattings, m_visible);
    // An empty set is passed as count 0 with a null pointer, which replaces whatever the list
    // holds with nothing.
    ListSetSortFields(m_list, static_cast<int>(m_sortFields.size()), m_sortFields.empty() ? nullptr : m_sortFields.data());
    ListSetFiltersEx2(m_list, static_cast<int>(m_filters.size()), m_filters.empty() ? nullptr : m_filters.data());
    ListSetFormattingEx2(m_list, static_cast<int>(m_formattings.size()),
                         m_formattings.empty() ? nullptr : m_formattings.data());
    // The view gives up its own set once the list has been given it. A later Recreate starts with
    // no settings unless these vectors were filled again, for example from GetListSettings.
    FreeListSettings(&m_sortFields, &m_filters, &m_formattings);
}

// Builds the list anew inside the existing window, since columns and callbacks are given to it
// only here. Any change to the visible columns or to the callbacks therefore needs another call.
// Returns 0 as soon as a required step fails.
int CYPluginTableView::Recreate() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    const bool placed = m_tableWindow && GetWindowPlacement(m_tableWindow, &placement);
    if (m_list) {
        // The user's frozen column exists only in the old list, so it is read before that window
        // is destroyed and applied to the new one near the end.
        m_pendingFixed = GetLastUserFixedColumn(m_list);
        m_hasPendingFixed = true;
        DestroyWindow(m_list);
        m_list = nullptr;
    }
    m_list = CreateListClientEx(GetPluginInstance(), m_tableWindow, 3);
    if (!m_list) return 0;
    SetSuspendedInvalidation(m_list, 15);
    EnableCellsSelection(m_list, 1);
    if (!ListSortEnable(m_list, m_sortCallback, GetCallbackContext())) return 0;

    ApplyHostListOptions();
    if (!AddColumnsWithCaptions()) return 0;
    SetProperty(m_list, -1, -1, kListPropData, reinterpret_cast<int64_t>(GetCallbackContext()));
    SetProperty(m_list, -1, -1, kListPropCallback, reinterpret_cast<int64_t>(m_rowDataCallback));
    SetProperty(m_list, -1, 0, kListPropCallback, reinterpret_cast<int64_t>(m_rowNumberCallback));
    SetProperty(m_list, 0, -1, kListPropCallback, 0);
    SetStyle(m_list, 0, -1, 8, 0);
    SetProperty(m_list, 0, -1, kListPropIndent, 0);
    // These marks are what GetListFixedCounts looks for to tell the table's own header row and
    // number column from columns the user froze.
    SetStyle(m_list, -1, 0, kListStyleOwnFixed, 0xFFFF);
    SetStyle(m_list, 0, -1, kListStyleOwnFixed, 0xFFFF);
    SetProperty(m_list, -1, 0, kListPropBackColor, 0x8000000F);
    SetStandardSchema(m_list);

    SetWindowTextA(m_tableWindow, m_title.c_str());
    // The old placement is put back before the frame is fitted, so that the fitting starts from
    // the user's size.
    if (placed) SetWindowPlacement(m_tableWindow, &placement);
    FitFrameToColumns();

    HandSavedSettingsToList();

    // Has to wait until the columns exist, because RestoreFixedColumns checks the position against
    // their number.
    if (m_hasPendingFixed) {
        RestoreFixedColumns(m_list, m_pendingFixed, GetColumnCount());
        m_hasPendingFixed = false;
        m_pendingFixed = -1;
    }
    ApplyAppearance();
    SetFocus(m_list);

    // Outputs start last, since the ODBC link takes the handle of the list just created. Clearing
    // the flag makes this happen once per loaded layout, not on every rebuild.
    if (m_layoutLoaded) {
        if (m_ddeOutput && CallHost<host_entry::DdeRunsAfterRestore>(m_ddeOutput)) StartDdeOutput(0);
        if (TableViewReadInt(m_odbcSettings, kOdbcStartAfterRestoreOffset)) StartOdbcOutput(2);
        m_layoutLoaded = false;
    }
    return 1;
}

// ----- outputs

void CYPluginTableView::CreateDdeOutput(const void* blob, int size) {
    // The host passes the view pointer back as the first argument of these callbacks. A null blob
    // of size 0 asks for an output without stored settings.
    CallHost<host_entry::CreateDdeOutput>(&m_ddeOutput, this, GetTableExtent, AcceptAllRows, GetListColumnCount, TableCellValue, blob, size);
}

int CYPluginTableView::StartDdeOutput(int mode) {
    // StopDdeOutput with release leaves no output behind, so a new one is made on demand.
    if (!m_ddeOutput) CreateDdeOutput(nullptr, 0);
    char title[300];
    CopyTextToBuffer(title, sizeof title, m_title.c_str());
    char error[1024] = {};
    return CallHost<host_entry::StartDdeOutput>(m_ddeOutput, mode, title, error, static_cast<int>(sizeof error));
}

// Stops first and releases afterwards. A failed stop is shown to the user but does not hold back
// the release. Without release the object stays, so a later restart can still ask it whether it
// should run. The result is 0 when nothing was running.
int CYPluginTableView::StopDdeOutput(bool release) {
    int result = 0;
    if (m_ddeOutput && CallHost<host_entry::IsDdeOutputRunning>(m_ddeOutput)) {
        char error[1024] = {};
        if (!CallHost<host_entry::StopDdeOutput>(m_ddeOutput, &result, error, static_cast<int>(sizeof error))) {
            CFrontClient::ShowMessage(error, 2, 0, QueryPluginName(false), "", false);
        }
    }
    if (release && m_ddeOutput) {
        CallHost<host_entry::ReleaseDdeOutput>(m_ddeOutput);
        m_ddeOutput = nullptr;
    }
    return result;
}

void CYPluginTableView::OnDdeHostMessage(UINT message) {
    if (message == 4044) {
        // Restarts only an output that is marked for it and is not running yet, so a repeated
        // message does not start it twice.
        if (m_ddeOutput && CallHost<host_entry::DdeRunsOnRestart>(m_ddeOutput) && !CallHost<host_entry::IsDdeOutputRunning>(m_ddeOutput)) StartDdeOutput(0);
    } else if (message == 4058) {
        StopDdeOutput(false);
    }
}

int CYPluginTableView::StartOdbcOutput(int mode) {
    // The link is filled at every start because Recreate replaces m_list, and a link filled
    // earlier would still hold the old handle.
    m_odbcLink.size = kOdbcLinkSize;
    m_odbcLink.reserved = 0;
    m_odbcLink.table = m_tableWindow;
    m_odbcLink.list = m_list;
    m_odbcLink.settings = m_odbcSettings;
    m_odbcLink.view = this;
    m_odbcLink.visibleColumnCount = LinkVisibleCount;
    m_odbcLink.cell = LinkCell;
    m_odbcLink.visibleCaption = LinkVisibleCaption;
    m_odbcLink.visibleId = LinkVisibleId;
    m_odbcLink.visibleKeyColumn = LinkVisibleKeyColumn;
    m_odbcLink.visibleOdbcType = LinkVisibleOdbcType;
    m_odbcLink.mapColumnCount = LinkMapCount;
    m_odbcLink.mapCaption = LinkMapCaption;
    m_odbcLink.mapId = LinkMapId;
    m_odbcLink.mapKeyColumn = LinkMapKeyColumn;
    m_odbcLink.mapOdbcType = LinkMapOdbcType;
    return CallHost<host_entry::StartOdbcOutput>(&m_odbcLink, mode);
}

int CYPluginTableView::StopOdbcOutput(bool release) {
    const int result = CallHost<host_entry::StopOdbcOutput>(m_odbcSettings);
    if (release) {
        // Statements go before the connection they belong to, the order ODBC requires.
        CallHost<host_entry::ReleaseOdbcStatements>(m_odbcSettings);
        CallHost<host_entry::ReleaseOdbcConnection>(m_odbcSettings);
    }
    return result;
}

void CYPluginTableView::OnOdbcHostMessage(UINT message) {
    // The restart flag lives in the settings block, which stays when the output stops; a running
    // output is left alone.
    if (message == 4045 && TableViewReadInt(m_odbcSettings, kOdbcRestartOffset) && !IsOdbcRunning()) StartOdbcOutput(0);
}

// The host does the copy; the table hands it the extent and the cells through its callbacks.
int CYPluginTableView::CopyToClipboard(bool wholeTable) {
    CELL_RANGE range = {-1, -1, -1, -1};
    GetSelectedCells(m_list, &range);
    // Without selected cells there is nothing to copy, so this returns 0 quietly; a failed copy
    // returns 0 after a message.
    if (!wholeTable && CellRangeCount(range) <= 0) return 0;
    const char* ini = g_pluginModule ? g_pluginModule->GetIniFileName().c_str() : "";
    const int formalData = ReadIniInt("clipboard", "formal_data", 0, ini);
    // formal_data serves as the default of formal_headers: setting only formal_data to 1 switches
    // formal headers on, while an explicit formal_headers wins.
    const int formalHeaders = ReadIniInt("clipboard", "formal_headers", formalData, ini);
    const int nullsToBlank = ReadIniInt("clipboard", "change_nulls_to_space", 0, ini);
    // A null range means the whole table, which GetTableExtent and TableCopyCellCallback both test
    // for. The context and the range are locals, so they are valid only during the host's call
    // below.
    COPY_CONTEXT context = {wholeTable ? nullptr : &range, TableCellValue, this, static_cast<BYTE>(formalHeaders != 0),
                            static_cast<BYTE>(nullsToBlank != 0)};
    char error[1024] = {};
    if (CallHost<host_entry::CopyTableToClipboard>(this, &context, m_tableWindow, GetTableExtent, AcceptAllRows, TableCopyCellCallback, error,
                      static_cast<int>(sizeof error - 1))) {
        return 1;
    }
    HostMessageBox(m_tableWindow, error, m_title.c_str(), MB_ICONERROR);
    return 0;
}

// Until the view has an owner, cells read as empty text with value 0.
double CYPluginTableView::GetRowCellValue(void* copyContext, int column, void* row, char* text, int size, int mode,
                                          int* isText) {
    if (m_owner) return m_owner->GetCellValue(copyContext, column, row, text, size, mode, isText);
    if (text && size > 0) text[0] = '\0';
    if (isText) *isText = 1;
    return 0.0;
}

// The list itself gets these callbacks only in Recreate, so a call after that takes effect there
// with the next rebuild. The default callbacks cast the context to CTablePlugin*, so a different
// kind of context needs its own callbacks.
void CYPluginTableView::SetCallbacks(ListCellCallback rowData, ListCellCallback sortKey, ListCompareCallback compare,
                                     void* context) {
    m_rowDataCallback = rowData;
    m_sortCallback = sortKey;
    m_compareCallback = compare;
    m_callbackContext = context;
}

// `to` is the position after the column has been taken out: moving 0 to 2 in A B C D gives B C A
// D. It is clamped to the ends, while a `from` outside the range changes nothing.
void MoveVisibleColumn(std::vector<VISIBLE_COLUMN>& visible, int from, int to) {
    if (from < 0 || from >= static_cast<int>(visible.size())) return;
    const VISIBLE_COLUMN moved = visible[static_cast<size_t>(from)];
    visible.erase(visible.begin() + from);
    const int at = std::min(std::max(to, 0), static_cast<int>(visible.size()));
    visible.insert(visible.begin() + at, moved);
}

// ----- rows

void CYPluginTableView::FitFrameToColumns() {
    HWND frame = m_tableWindow ? GetParent(m_tableWindow) : nullptr;
    if (!frame || !m_list || IsZoomed(frame) || IsIconic(frame)) return;
    const int total = GetXSize(m_list);
    if (total == 0) return;
    RECT client = {}, outer = {};
    GetClientRect(frame, &client);
    if (client.right - client.left <= total) return;
    GetWindowRect(frame, &outer);
    // Takes the surplus client width off the outer width, which keeps the borders: outer 820,
    // client 800 and columns 500 give 820 - 300 = 520.
    const int width = outer.right - outer.left - (client.right - client.left - total);
    SetWindowPos(frame, nullptr, 0, 0, width, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Applies one row change to the list, then the row's style, then tells the running outputs.
// Returns 0 only without a row data callback. The list decides by sorting and filtering whether
// and where the row shows, with -1 for a row not shown.
int CYPluginTableView::OnRowChanged(void* row, int, int kind, const ROW_STYLE* style) {
    const bool dde = m_ddeOutput && CallHost<host_entry::IsDdeOutputRunning>(m_ddeOutput);
    const bool odbc = IsOdbcRunning();
    // The old position can be had only before the change, and only the outputs need it.
    const int before = dde || odbc ? GetDefaultIndex(m_list, row) : -1;
    int line = -1;
    switch (kind) {
        case kRowInsert: line = InsLineWithData(m_list, row); break;
        case kRowDelete: line = DelLineWithData(m_list, row); break;
        case kRowUpdate: line = UpdateLineWithData(m_list, row); break;
        default: break;
    }
    if (!m_rowDataCallback) return 0;
    {
        // The list may ask for cells while this runs, so the row is published for code that reads
        // GetCurrentRow.
        CurrentScope scope(g_currentTable, this, row);
        SetRowDataCallBack(m_list, line, m_rowDataCallback);
    }
    // Style applies only to a row that has a line. The mask selects the properties to set, so
    // those without their bit keep their earlier values; a null font with its bit set removes the
    // row's own font.
    if (kind != kRowDelete && style && line != -1) {
        if (style->mask & kRowStyleTextColor) SetPropertyWithData(m_list, row, -1, 2, style->textColor);
        if (style->mask & kRowStyleValue8) SetPropertyWithData(m_list, row, -1, 8, style->value8);
        if (style->mask & kRowStyleBackColor) SetPropertyWithData(m_list, row, -1, 1, style->backColor);
        if (style->mask & kRowStyleValue4) SetPropertyWithData(m_list, row, -1, 4, style->value4);
        if (style->mask & kRowStyleFont) {
            if (style->font) SetPropertyWithData(m_list, row, -1, kListPropFont, style->font);
            else ResetPropertyWithData(m_list, row, -1, kListPropFont);
        }
    }
    if (dde || odbc) {
        // The outputs follow what the list did, not what was asked of it.
        if (kind == kRowInsert && before != -1 && line != -1) {
            kind = kRowUpdate;
        } else if (kind == kRowUpdate && before == -1 && line != -1) {
            kind = kRowInsert;
        } else if (kind == kRowUpdate && before != -1 && line == -1) {
            kind = kRowDelete;
            line = before;
        }
    }
    // The row was not shown in the end, so the outputs have no line to follow.
    if (line == -1) return 1;
    if (dde) {
        char error[1024] = {};
        // DDE numbers the changes 1 insert, 2 delete, 3 update, while the ODBC call below swaps
        // the last two: 2 update, 3 delete. The two mappings cannot be shared.
        const int change = kind == kRowInsert ? 1 : kind == kRowDelete ? 2 : 3;
        if (!CallHost<host_entry::DdeRowChanged>(m_ddeOutput, line, change, error, static_cast<int>(sizeof error))) {
            CFrontClient::ShowMessage(error, 2, 0, QueryPluginName(false), "", false);
            // A DDE output that fails to take a change is stopped, so the error is not shown again
            // for every following row.
            StopDdeOutput(false);
        }
    }
    if (odbc) CallHost<host_entry::OdbcRowChanged>(m_odbcSettings, row, kind == kRowInsert ? 1 : kind == kRowDelete ? 3 : 2);
    return 1;
}

int CYPluginTableView::GetRowCount() { return GetNRows(m_list); }

int CYPluginTableView::GetColumnCount() { return static_cast<int>(m_visible.size()); }

int CYPluginTableView::GetColumnIndex(int id) {
    for (size_t i = 0; i < m_visible.size(); ++i) {
        if (m_visible[i].id == id) return static_cast<int>(i);
    }
    // An id that is not shown yields 0, the position of the first column.
    return 0;
}

void* CYPluginTableView::GetSelectedRowData() {
    const int line = GetSelection(m_list);
    if (line < 0) return nullptr;
    const int64_t row = GetProperty(m_list, line, -1, kListPropData);
    // kListNoValue means the line has no data property at all; it is turned into null, so callers
    // have a single value to test.
    return row == kListNoValue ? nullptr : reinterpret_cast<void*>(row);
}

bool CYPluginTableView::IsTextColumnId(int id) {
    if (!m_columns) return true;
    auto it = m_columns->find(id);
    return IsTextColumnType(it != m_columns->end() ? it->second.type : 6);
}

bool CYPluginTableView::IsTextColumn(int position) { return IsTextColumnType(ColumnTypeAt(position)); }

void CYPluginTableView::SetSelection(int line, int flag) { ::SetSelection(m_list, line, flag); }

void* CYPluginTableView::GetRowData(int line) {
    const int64_t row = GetProperty(m_list, line, -1, kListPropData);
    return row == kListNoValue ? nullptr : reinterpret_cast<void*>(row);
}

// Column 0 has a font of its own and is left out of the loop, which picks the font by column type.
// Recreate calls this for a new list, whose fonts are not carried over from the old one.
int CYPluginTableView::ApplyAppearance() {
    const HOST_APPEARANCE& look = Appearance();
    SetLineHeight(m_list, look.lineHeight1, look.lineHeight2);
    SetProperty(m_list, -1, 0, kListPropFont, reinterpret_cast<int64_t>(look.listFirstColumnFont));
    for (int position = 1; position < static_cast<int>(m_visible.size()); ++position) {
        HFONT font = IsTextColumn(position) ? look.listTextFont : look.listNumberFont;
        SetProperty(m_list, -1, position, kListPropFont, reinterpret_cast<int64_t>(font));
    }
    SetProperty(m_list, 0, -1, kListPropFont, reinterpret_cast<int64_t>(look.listHeaderFont));
    return 1;
}

void CYPluginTableView::ClearRows() {
    // ODBC is told with change 4 and no row, before the lines go, and only when its settings ask
    // for it.
    if (IsOdbcRunning() && TableViewReadInt(m_odbcSettings, kOdbcSendClearOffset)) CallHost<host_entry::OdbcRowChanged>(m_odbcSettings, nullptr, 4);
    int fixedRows = 0;
    GetListFixedCounts(m_list, &fixedRows, nullptr);
    // Deletes from the first line after the table's own fixed rows to the end, so the caption line
    // survives.
    DelLines(m_list, fixedRows, -1);
}

// ----- the list's callbacks

int TableRowDataCallback(void* window, int, void* row, int column, char* text, int size, void* typed) {
    // Static, so its contents last only until the next call; the text is copied to the caller's
    // buffer before returning.
    static char buffer[4096];
    buffer[0] = '\0';
    auto* table = static_cast<CTablePlugin*>(window);
    if (!table) return 1;
    CurrentScope scope(table, table->GetView(), row);
    int64_t value = 0;
    if (table->GetCellText(0, column, row, buffer, static_cast<int>(sizeof buffer), 0, &value)) {
        if (text && size > 0) CopyTextToBuffer(text, static_cast<size_t>(size), buffer);
        CYPluginTableView* view = table->GetView();
        if (view && !view->IsTextColumn(column)) {
            ConvertCellValue(view->ColumnTypeAt(column), value, buffer, typed, text, size);
        }
    }
    return 1;
}

// Asks GetCell instead of GetCellText, so a table can sort by something other than the text it
// displays.
int SortCellCallback(void* window, int line, void* row, int column, char* text, int size, void* typed) {
    auto* table = static_cast<CTablePlugin*>(window);
    if (!table) return 1;
    CurrentScope scope(table, table->GetView(), row);
    table->GetCell(nullptr, line, row, column, text, size, typed);
    return 1;
}

int DefaultCompareCallback(void* window, void* rowA, void* rowB, LPARAM, LPARAM) {
    auto* table = static_cast<CTablePlugin*>(window);
    if (!table) return 0;
    // Two rows are involved, so no current row is published and GetCurrentRow returns null here.
    CurrentScope scope(table, table->GetView());
    return table->DefaultCompare(nullptr, rowA, rowB);
}

int RowNumberCallback(void*, int number, LPARAM, LPARAM, char* text, int size) {
    if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%d", number);
    return 1;
}

// ----- the host's callbacks of the outputs

int GetTableExtent(void* view, void* copyContext, int* rows, int* fixedRows, int* columns, int* fixedColumns) {
    CYPluginTableView* v = ViewOf(view);
    if (!v || !v->GetList()) return 0;
    const auto* context = static_cast<const COPY_CONTEXT*>(copyContext);
    if (context && context->range) {
        if (rows) *rows = context->range->lastRow - context->range->firstRow + 1;
        if (columns) *columns = context->range->lastColumn - context->range->firstColumn + 1;
        if (fixedRows) *fixedRows = 0;
        if (fixedColumns) *fixedColumns = 0;
        return 1;
    }
    if (rows) *rows = GetNRows(v->GetList());
    if (columns) *columns = GetNColumns(v->GetList());
    GetListFixedCounts(v->GetList(), fixedRows, fixedColumns);
    return 1;
}

int AcceptAllRows(void*, int) { return 1; }

int GetListColumnCount(void* view) { return view ? GetNColumns(ViewOf(view)->GetList()) : 0; }

double TableCopyCellCallback(void* view, void* copyContext, int mode, int row, int column, char* text, int size,
                             int* isText) {
    CYPluginTableView* v = ViewOf(view);
    const auto* context = static_cast<const COPY_CONTEXT*>(copyContext);
    if (context && context->range) {
        row += context->range->firstRow;
        column += context->range->firstColumn;
    }
    if (!v || !v->GetList()) return 0.0;
    // Mode 0 of a copy takes the text just as the list shows it. The other modes go on to the cell
    // function, which can deliver values.
    if (mode == 0 && context) {
        if (text && size > 0) {
            text[0] = '\0';
            GetCellText(v->GetList(), row, column, text, size);
        }
        if (isText) *isText = 1;
        return 0.0;
    }
    if (context && context->cellFunction) {
        return context->cellFunction(context->view, copyContext, mode, row, column, text, size, isText);
    }
    return TableCellValue(view, copyContext, mode, row, column, text, size, isText);
}

// Works in list coordinates: row 0 holds the captions, column 0 the row numbers, and their shared
// corner is empty text. Other cells are resolved to a row object and read through the owner table.
// The return value is the number; `isText` tells whether the text counts instead.
double TableCellValue(void* view, void* copyContext, int mode, int row, int column, char* text, int size, int* isText) {
    CYPluginTableView* v = ViewOf(view);
    if (!v) return 0.0;
    const auto* context = static_cast<const COPY_CONTEXT*>(copyContext);
    const bool wantText = text && size > 0;
    if (isText) *isText = 0;
    if (wantText) text[0] = '\0';
    if (row == 0 && column == 0) {
        if (isText) *isText = 1;
        return 0.0;
    }
    if (row == 0) {
        if (wantText) {
            const TABLE_COLUMN* c = v->ColumnAt(column);
            // A copy follows its own header setting, and calls without a context follow `mode`.
            // Formal headers use the column's key, falling back to the caption when the key is
            // empty.
            const bool formal = context ? context->formalHeaders != 0 : mode != 0;
            if (c) CopyTextToBuffer(text, static_cast<size_t>(size), formal && !c->key.empty() ? c->key.c_str() : c->caption.c_str());
        }
        if (isText) *isText = 1;
        return 0.0;
    }
    if (column == 0) {
        int fixedRows = 0;
        GetListFixedCounts(v->GetList(), &fixedRows, nullptr);
        if (wantText && row >= fixedRows) snprintf(text, static_cast<size_t>(size), "%lu", static_cast<unsigned long>(row - fixedRows + 1));
        if (isText) *isText = context ? 1 : 0;
        return row;
    }
    void* object = nullptr;
    // Copying from a list with sort fields looks the row up through GetUserDataByCurrentRow; all
    // other calls read the data property stored at the line.
    if (context && ListGetSortFields(v->GetList(), 0, nullptr) > 0) {
        object = GetUserDataByCurrentRow(v->GetList(), row);
    } else {
        const int64_t data = GetProperty(v->GetList(), row, column, kListPropData);
        object = data == kListNoValue ? nullptr : reinterpret_cast<void*>(data);
    }
    if (!object) {
        if (isText) *isText = 1;
        return 0.0;
    }
    const double value = v->GetRowCellValue(copyContext, column, object, text, size, mode, isText);
    if (context) {
        // Blanks a numeric cell whose value is about 0. It has to be tested before the next line,
        // which marks every copied cell as text and so hides which ones were numbers.
        if (wantText && isText && *isText == 0 && context->nullsToBlank && DoubleEqualLoose(value, 0.0)) text[0] = '\0';
        if (isText) *isText = 1;
    }
    return value;
}
