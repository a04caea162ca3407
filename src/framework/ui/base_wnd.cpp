/*
 * Runs a table window around a view object: it settles the columns and title, creates the window
 * and its list, fills the rows, and answers commands, menus and list notifications. Create goes
 * through BuildTable and CreateTableWindow and then Reload, while Rebuild repeats the window
 * creation for an existing table and carries over its placement and outputs. Sorting acts directly
 * on the list control: AddSortMenuItems offers the commands that RunSortCommand carries out. Row
 * events are filtered by the window's group id before they reach the list. The view is deleted and
 * set to null when creation fails or the window is destroyed, and List() then returns null.
 */
#include "framework/ui/base_wnd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/host_list.h"
#include "framework/host/framework_resource.h"

namespace {

// Holds a window id while OnNcDestroy reports the closing to the module. It is cleared both there
// and in the destructor, so it may already be 0 once the object has been deleted during that
// report.
int g_closingTableId = 0;

constexpr DWORD kTableWindowStyle = 0x56CF0000;
// The ids whose enabled state UpdateMenus pushes to the module. An id listed here that
// IsCommandEnabled does not accept, such as 424, is actively disabled, so a derived table has to
// override IsCommandEnabled to offer it.
constexpr int kMenuCommands[] = {316, 303, 306, 304, 350, 307, 423, 424, 425, 398, 317, 308, 309, 310, 311};

// Publishes a table as the one being created or edited, and a view as the one whose dialog runs,
// until the scope ends.
class TableScope {
public:
    explicit TableScope(CTablePlugin* table) : m_previous(SetTableBeingEdited(table)) {}
    ~TableScope() { SetTableBeingEdited(m_previous); }

private:
    // The earlier value is put back instead of null, so a scope opened inside another one leaves
    // the outer table in force when it ends.
    CTablePlugin* m_previous;
};

class ViewScope {
public:
    explicit ViewScope(CYPluginTableView* view) : m_previous(SetViewBeingCreated(view)) {}
    ~ViewScope() { SetViewBeingCreated(m_previous); }

private:
    CYPluginTableView* m_previous;
};

// Windows requires the length field to be set before the call. A null frame gives false and leaves
// the rest of the structure unfilled, so callers must test the result before using it.
bool GetFramePlacement(HWND frame, WINDOWPLACEMENT* placement) {
    placement->length = sizeof *placement;
    return frame && GetWindowPlacement(frame, placement);
}

// Runs the view's Create/Edit dialog with the window (none for a table being created) as owner.
bool RunTableDialog(CYPluginTableView* view, HWND owner) {
    if (!g_pluginModule) return false;
    ViewScope scope(view);
    // The view's own dialog procedure takes precedence, and EditTableDlgProc serves views that
    // have none. Only the answer 1 counts as confirmed, so a cancelled dialog and one that could
    // not be opened both give false.
    const INT_PTR answer = g_pluginModule->DoModal(view->GetEditTemplateId(),
                                                   view->GetEditProc() ? view->GetEditProc() : EditTableDlgProc, owner);
    return answer == 1;
}

// The separator before the last item of a menu the host just filled.
void SeparateHostItems(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    // With 3 items the separator goes in at position 2, just above the third. A menu with a single
    // item gets none, because there is nothing to separate it from.
    if (count > 1) InsertMenuA(menu, static_cast<UINT>(count - 1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

}  // namespace

int GetClosingTableId() { return g_closingTableId; }

// Acts as a filter in front of EditTableDefaultDlgProc: returning 1 swallows the message, while
// leaving the switch hands it on to the default procedure, which does the actual work.
INT_PTR CALLBACK EditTableDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        AttachListItemHint(GetDlgItem(dialog, kIdAvailableList));
        AttachListItemHint(GetDlgItem(dialog, kIdSelectedList));
        SendDlgItemMessageA(dialog, kIdTableName, EM_LIMITTEXT, 128, 0);
    } else if (message == WM_COMMAND) {
        const int shown = ListBoxItemCount(GetDlgItem(dialog, kIdSelectedList));
        // The whole wParam is compared, notification code included. Button clicks match the bare
        // id because BN_CLICKED is 0 in the high word, while the double clicks need MAKEWPARAM to
        // be told from other list notifications.
        switch (wParam) {
            case IDOK:
                if (!CheckRequiredItem(dialog, kIdTableName, true, kIdTableNameLabel)) return 1;
                break;
            case MAKEWPARAM(kIdAvailableList, LBN_DBLCLK):
                // Clicking the button by message comes back here as a WM_COMMAND for kIdAddButton,
                // so a double click is held to the same column limit as the button.
                SendDlgItemMessageA(dialog, kIdAddButton, BM_CLICK, 0, 0);
                break;
            case MAKEWPARAM(kIdSelectedList, LBN_DBLCLK):
                SendDlgItemMessageA(dialog, kIdRemoveButton, BM_CLICK, 0, 0);
                break;
            case kIdAddButton:
                // With 149 columns shown one more may be added; with 150 the click is dropped.
                if (shown >= kMaxTableColumns) return 1;
                break;
            case kIdAddAllButton:
                if (shown + ListBoxItemCount(GetDlgItem(dialog, kIdAvailableList)) >= kMaxTableColumns) return 1;
                break;
            default: break;
        }
    }
    return EditTableDefaultDlgProc(dialog, message, wParam, lParam);
}

CBaseWnd::CBaseWnd(const COLUMN_MAP* columns, const char* title, const char* name, int editTemplateId,
                   DLGPROC editProc, int windowId, int groupId)
    : CTablePlugin(columns, title, name, editTemplateId, editProc, windowId, nullptr, nullptr), m_groupId(groupId) {
    // A virtual call inside a constructor runs this class's version, so an override of
    // ReadUserRights in a derived table takes no part here; it first runs on a later call, such as
    // the one for kMsgTableRefresh.
    ReadUserRights();
}

CBaseWnd::~CBaseWnd() { g_closingTableId = 0; }

bool CBaseWnd::ReservedQuery3() { return true; }
bool CBaseWnd::ReservedQuery4() { return false; }
int CBaseWnd::ReservedQuery5() { return 0; }

// The limited right goes into slot 0 and the full right into slot 1, the same order
// CopyUserRightsTo keeps.
void CBaseWnd::ReadUserRights() {
    int limited = 0, full = 0;
    CFrontClient::GetRightsFlags(&limited, &full);
    m_rights[0] = static_cast<uint32_t>(limited);
    m_rights[1] = static_cast<uint32_t>(full);
}

void CBaseWnd::OnRowActivated(int) {}
int CBaseWnd::OnModuleCommand(int) { return 0; }
void CBaseWnd::RefreshCommands() { UpdateMenus(true); }
void CBaseWnd::OnLayoutChanged() {}

bool CBaseWnd::CreateTableWindow(CTablePlugin* window) {
    // Naming the base class bypasses virtual dispatch, so no override of this Create in the
    // window's own class is entered.
    HWND hwnd = window->CYPluginChildWnd::Create(nullptr, nullptr, kTableWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    if (!hwnd) return false;
    UpdateMenus(true);
    m_view->SetTableWindow(hwnd);
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int built = m_view->Recreate();
    SetCursor(cursor);
    // Set whatever the outcome, so that the next edit command opens the dialog. Rebuild saves the
    // flag before calling this method and puts its own value back afterwards.
    m_view->SetAskColumnsOnCreate(true);
    return built != 0;
}

// Settles what the table shows before any window exists. An empty column list is filled with the
// defaults first, then either the user confirms the dialog or the title is taken through the host;
// a refused dialog ends the build with nothing created.
bool CBaseWnd::BuildTable(CTablePlugin* window) {
    if (!m_view || !window) return false;
    m_view->SetOwner(window);
    if (m_view->VisibleColumns().empty()) m_view->FillDefaultColumns();
    ViewScope scope(m_view);
    if (m_view->GetAskColumnsOnCreate()) {
        if (!RunTableDialog(m_view, window->GetHwnd())) return false;
    } else {
        // SetTableName works on a writable copy, and whatever it leaves in the buffer becomes the
        // view's title.
        char title[1024];
        CopyTextToBuffer(title, sizeof title, m_view->GetTitle());
        CFrontClient::SetTableName(title, window->GetHwnd());
        m_view->SetTitle(title);
    }
    return CreateTableWindow(window);
}

// Recreates the window in a fixed order: note the frame's placement, ask the user, stop the
// outputs, create, then restore the placement, restart the outputs that were running and refill
// the rows. False means there was no view, the dialog was not confirmed or creation failed.
bool CBaseWnd::Rebuild(bool askColumns) {
    TableScope scope(this);
    if (!m_view) return false;
    HWND frame = HostFrameWindow();
    WINDOWPLACEMENT placement;
    const bool placed = GetFramePlacement(frame, &placement);
    // The outputs keep running while the user decides: a cancelled edit leaves them as they were.
    if (askColumns) {
        m_view->SetOwner(this);
        if (!RunTableDialog(m_view, m_hWnd)) return false;
    }
    // Each stop also tells whether that output was running, and only those that were are started
    // again below.
    const bool ddeRan = m_view->StopDdeOutput(false) != 0;
    const bool odbcRan = m_view->StopOdbcOutput(false) != 0;
    // Read before CreateTableWindow, which sets the flag to true; without the saved value a table
    // that does not ask for its columns would start asking after one rebuild.
    const bool ask = m_view->GetAskColumnsOnCreate();
    bool built;
    {
        ViewScope viewScope(m_view);
        m_view->SetOwner(this);
        built = CreateTableWindow(this);
    }
    m_view->SetAskColumnsOnCreate(ask);
    if (!built) return false;
    if (placed) SetWindowPlacement(frame, &placement);
    if (ddeRan) CTablePlugin::StartDdeOutput(1);
    if (odbcRan) m_view->StartOdbcOutput(1);
    Reload();
    return true;
}

// The rows are loaded while the table is still published as the one being created; the module
// hears of the table only after that scope has ended. A dialog the user cancels takes the same
// path as a window that failed: the view is deleted and null is returned.
HWND CBaseWnd::Create() {
    bool built;
    {
        TableScope scope(this);
        built = BuildTable(this);
        if (built) Reload();
    }
    if (!built) {
        delete m_view;
        // Cleared because List() and the null checks throughout the class rely on m_view being
        // either valid or null.
        m_view = nullptr;
        return nullptr;
    }
    if (g_pluginModule) g_pluginModule->OnTableCreated(this);
    ActivateHostFrame();
    return m_hWnd;
}

bool CBaseWnd::IsCommandEnabled(int commandId) {
    switch (commandId) {
        case 303:
        case 306:
        case 307:
        case 308:
        case 309:
        case 310:
        case 311:
        case 316:
        case 317:
        case 350: return true;
        // Copying cells needs a selection, so this answer changes as the user selects;
        // OnListNotify refreshes the commands on each selection notification for that reason.
        case 304: return GetSelectedCellCount(List()) > 0;
        default: return false;
    }
}

void CBaseWnd::UpdateMenus(bool active) {
    if (!g_pluginModule) return;
    // With active false every listed command is disabled and IsCommandEnabled is not asked at all.
    for (int id : kMenuCommands) g_pluginModule->SetMenuItemEnabled(id, active && IsCommandEnabled(id), true);
}

// A result of 1 means the command was consumed. That holds for a disabled command too, so it does
// not fall through to CTablePlugin.
int CBaseWnd::OnWindowCommand(int commandId, int notifyCode, HWND control) {
    switch (commandId) {
        case 303:
            if (IsCommandEnabled(303)) {
                // The dialog opens only if the view asks for columns; otherwise the window is
                // rebuilt straight away with the columns it has.
                Rebuild(m_view && m_view->GetAskColumnsOnCreate());
                OnLayoutChanged();
            }
            return 1;
        case kCmdDuplicateTable:
            if (IsCommandEnabled(kCmdDuplicateTable)) {
                // The widths the user dragged live only in the list control, so they are written
                // to the view's columns before this window is handed on as the source of the copy.
                StoreColumnWidths();
                Duplicate();
            }
            return 1;
        case 398:
        case 423:
        case 543:
            // Here the module's menu state decides, not IsCommandEnabled. A command that is
            // switched off is still consumed.
            if (g_pluginModule && g_pluginModule->IsMenuItemEnabled(commandId, true)) return OnModuleCommand(commandId);
            return 1;
        default: break;
    }
    if (RunSortCommand(m_view, commandId)) return 1;
    return CTablePlugin::OnWindowCommand(commandId, notifyCode, control);
}

void CBaseWnd::Duplicate() {
    if (g_pluginModule) g_pluginModule->CreateTableWindow(m_windowId, this);
}

// The host fills the menu first and the table's own items follow. Host additions are noticed by
// comparing item counts before and after each call, and at most one separator is placed among
// them, even when both calls add items.
void CBaseWnd::OnContextMenu(HMENU menu, int, int) {
    if (!menu) return;
    int before = GetMenuItemCount(menu);
    CallHost<host_entry::AddTableMenuItems>(m_hWnd, menu);
    const bool hostAdded = GetMenuItemCount(menu) > before;
    if (hostAdded) SeparateHostItems(menu);
    before = GetMenuItemCount(menu);
    CallHost<host_entry::AddTableMenuItemsEx>(m_hWnd, menu);
    if (GetMenuItemCount(menu) > before && !hostAdded) SeparateHostItems(menu);

    auto add = [&](int id, int textId, bool separator) {
        const std::string text = LoadResString(textId);
        AppendMenuItem(menu, static_cast<UINT_PTR>(id), true, text.c_str(), IsCommandEnabled(id), separator, 0);
    };
    add(303, IDS_EDIT_TABLE, true);
    const int cells = GetSelectedCellCount(List());
    // The copy item appears only with a selection, and its wording depends on whether one cell or
    // several are selected.
    if (cells > 0) add(304, cells == 1 ? IDS_COPY_CELL : IDS_COPY_CELLS, false);
    add(350, IDS_COPY_TABLE, false);
    add(306, IDS_EXPORT_DDE, true);
    add(307, IDS_EXPORT_ODBC, false);
}

void CBaseWnd::AddColumnMenuItems(HMENU menu, int flag) {
    if (!flag) AddSortMenuItems(menu, m_view);
}

void AddSortMenuItems(HMENU menu, CYPluginTableView* view) {
    HWND list = view ? view->GetList() : nullptr;
    if (!menu || !list) return;
    POINT point = {};
    GetCursorPos(&point);
    const int column = GetColumnByPoint(list, point);
    // Column 0 is left out, since its id would be 850 + 0, which is already the command for the
    // default order. The position must also exist both in the list and in the view's columns.
    if (column <= 0 || column >= GetNColumns(list) || column >= view->GetColumnCount()) return;

    const TABLE_COLUMN* description = view->ColumnAt(column);
    char text[513];
    snprintf(text, sizeof text, LoadResString(IDS_SORT_BY).c_str(), description ? description->caption.c_str() : "");
    // The id carries the column position: column 3 becomes 853, and RunSortCommand gets 3 back by
    // subtracting 850.
    const UINT id = static_cast<UINT>(kCmdSortDefault + column);
    AppendMenuItem(menu, id, true, text, true, false, 0);
    LIST_SORT_FIELD first = {-1, 0};
    // The first call asks only for the number of sort fields, the second fetches the leading one.
    // The starting column of -1 matches no real column if nothing is fetched.
    const bool sorted = ListGetSortFields(list, 0, nullptr) > 0 && ListGetSortFields(list, 1, &first) > 0;
    // The bitmap shows the order that choosing the item sets.
    bool setsDescending;
    if (sorted && first.column == column) {
        // Has to agree with RunSortCommand, where order 1 is ascending and 0 descending. A list
        // sorted by this column with order 1 will be switched to 0, so the descending bitmap is
        // shown; a column not yet sorted by starts ascending for text and descending otherwise.
        setsDescending = first.order != 0;
    } else {
        setsDescending = !view->IsTextColumn(column);
    }
    SetMenuItemBitmaps(menu, id, MF_BYCOMMAND, g_menuBitmaps[setsDescending ? 1 : 0], nullptr);

    const std::string byDefault = LoadResString(IDS_SORT_DEFAULT);
    // While the list is in its own order this item is ticked and disabled, as choosing it would
    // change nothing.
    AppendMenuItem(menu, kCmdSortDefault, true, byDefault.c_str(), sorted, false, sorted ? 0 : MF_CHECKED);
}

bool RunSortCommand(CYPluginTableView* view, int commandId) {
    if (commandId < kCmdSortDefault || commandId > kCmdSortLast) return false;
    HWND list = view ? view->GetList() : nullptr;
    // The command belongs to the sort range, so it counts as handled even without a list to sort.
    if (!list) return true;
    if (commandId == kCmdSortDefault) {
        ListSetSortFields(list, 0, nullptr);
        return true;
    }
    const int column = commandId - kCmdSortDefault;
    LIST_SORT_FIELD first = {-1, 0};
    const bool sorted = ListGetSortFields(list, 0, nullptr) > 0 && ListGetSortFields(list, 1, &first) > 0;
    LIST_SORT_FIELD field = {column, 0};
    // Choosing a text column repeatedly gives order 1, then 0, then 1 again; any other column
    // begins with 0. Only the leading sort field is compared, and the new setting replaces all
    // earlier fields with this single one.
    if (sorted && first.column == column) {
        field.order = first.order ? 0 : 1;
    } else {
        field.order = view->IsTextColumn(column) ? 1 : 0;
    }
    ListSetSortFields(list, 1, &field);
    return true;
}

int CBaseWnd::OnListNotify(LIST_NOTIFY* notify, int code, LRESULT* result) {
    switch (code) {
        case kListNotifyActivate:
            // Lines from 1 up are data rows, so activating the header does not reach
            // OnRowActivated.
            if (notify->line > 0) OnRowActivated(1);
            break;
        case kListNotifyRowClick:
            CallHost<host_entry::GetContextMenu>();
            if (notify->line > 0) OnRowActivated(2);
            break;
        case kListNotifySelection: RefreshCommands(); break;
        case kListNotifyLayout: OnLayoutChanged(); break;
        default: break;
    }
    // Every notification goes on to the base class, including those already acted on above.
    return CTablePlugin::OnListNotify(notify, code, result);
}

bool CBaseWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == kMsgTableRefresh) {
        // The rights are read before the rows, so that a FillRows that depends on them works with
        // the new values. The message then still goes to the base class.
        ReadUserRights();
        Reload();
    }
    return CTablePlugin::OnMessage(message, wParam, lParam, result);
}

int CBaseWnd::OnNcDestroy() {
    delete m_view;
    m_view = nullptr;
    // The module's registry deletes the window object; nothing of it is touched afterwards.
    m_destroyWindow = 0;
    m_autoDelete = 0;
    // Copied into the global before the call, because m_windowId can no longer be read once the
    // module has deleted this object. The lines after the call touch only globals.
    g_closingTableId = m_windowId;
    if (g_pluginModule) g_pluginModule->OnTableWindowClosed(this, 1);
    g_closingTableId = 0;
    return 1;
}

int CBaseWnd::ShowRow(void* row) { return row && static_cast<TABLE_ITEM*>(row)->IsValid() ? 1 : 0; }

void CBaseWnd::OnRowChanged(int groupId, void* row) {
    // Events of other groups are ignored before the row is cast, so only rows of this table's own
    // group are treated as TABLE_ITEM.
    if (groupId != m_groupId || !row) return;
    UpsertRow(row, static_cast<TABLE_ITEM*>(row)->GetStyle());
}

int CBaseWnd::OnGroupCleared(int groupId, int) {
    if (groupId != m_groupId) return 0;
    return ClearRows();
}

int CBaseWnd::Reload() {
    // Passing the window's own group id gets past the filter in OnGroupCleared, so the old rows
    // are cleared before FillRows adds the current ones.
    OnGroupCleared(m_groupId, 0);
    return FillRows() ? 1 : 0;
}

// Gives a cell in two forms at once: its text goes into the caller's buffer and its number is
// returned as a double. A caller that wants only the number may pass no buffer, and a local one
// then receives the text. If GetCellText fails, the result is 0.0.
double CBaseWnd::GetCellValue(void*, int column, void* row, char* text, int size, int mode, int* isText) {
    char local[1024];
    const bool ownText = text && size > 0;
    char* buffer = ownText ? text : local;
    const int bufferSize = ownText ? size : static_cast<int>(sizeof local);
    buffer[0] = '\0';
    int64_t value = 0;
    if (!GetCellText(0, column, row, buffer, bufferSize, mode, &value)) return 0.0;
    const int type = m_view ? m_view->ColumnTypeAt(column) : 6;
    const bool textColumn = IsTextColumnType(type);
    // A null value in a numeric column is returned as 0 instead of its marker value, but only when
    // the caller asked for text and that text came out empty.
    if (!textColumn && ownText && text[0] == '\0' && IsNullCellValue(value, type)) value = 0;
    // The flag is only ever set, never cleared, so the caller has to initialise it.
    if (isText && (type == 7 || type == 8 || textColumn)) *isText = 1;
    switch (type) {
        case 1:
        case 7:
        case 8:
        // Only the low 32 bits count and they are read as signed, so 0xFFFFFFFF comes back as -1.
        case 9: return static_cast<double>(static_cast<int32_t>(value));
        case 2: {
            double d;
            // For this type the 64 bits are the pattern of a double. Copying them keeps the
            // number, whereas a numeric cast would convert the pattern itself into a huge,
            // meaningless value.
            memcpy(&d, &value, sizeof d);
            return d;
        }
        case 4:
        case 10: return static_cast<double>(value);
        default: return 0.0;
    }
}

// Compares instead of subtracting, because a 64-bit difference does not fit in an int and could
// change its sign. A missing row passed as 0 comes before any real address: 0 against 5 gives -1.
int CBaseWnd::CompareUInt64(const void*, uint64_t a, uint64_t b) {
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

bool CBaseWnd::IsRowShown(void* row) const { return List() && GetDefaultIndex(List(), row) != -1; }

void CBaseWnd::StoreColumnWidths() {
    HWND list = List();
    if (!list) return;
    std::vector<VISIBLE_COLUMN>& visible = m_view->VisibleColumns();
    // List column i is taken to be visible[i], so the two must be in the same order. A width of 0
    // or less leaves the stored one untouched.
    for (size_t i = 0; i < visible.size(); ++i) {
        const int width = GetColumnWidth(list, static_cast<int>(i));
        if (width > 0) visible[i].width = width;
    }
}

void CBaseWnd::CopySortFieldsTo(CBaseWnd* target) const {
    if (!target || !m_view || !target->m_view || !target->List()) return;
    SORT_FIELDS sort;
    GetListSettings(List(), m_view->VisibleColumns(), &sort, nullptr, nullptr);
    // The fields were read against this window's columns, and the target may show other columns or
    // a different order, so they are remapped before being set. Filters and formattings are copied
    // in the same way.
    MapSortFieldsToColumns(&sort, target->m_view->VisibleColumns());
    ListSetSortFields(target->List(), static_cast<int>(sort.size()), sort.empty() ? nullptr : sort.data());
    // Released only after the target list has been given the fields.
    FreeListSettings(&sort, nullptr, nullptr);
}

void CBaseWnd::CopyFiltersTo(CBaseWnd* target) const {
    if (!target || !m_view || !target->m_view || !target->List()) return;
    FILTERS filters;
    GetListSettings(List(), m_view->VisibleColumns(), nullptr, &filters, nullptr);
    MapFiltersToColumns(&filters, target->m_view->VisibleColumns());
    ListSetFiltersEx2(target->List(), static_cast<int>(filters.size()), filters.empty() ? nullptr : filters.data());
    FreeListSettings(nullptr, &filters, nullptr);
}

void CBaseWnd::CopyFormattingsTo(CBaseWnd* target) const {
    if (!target || !m_view || !target->m_view || !target->List()) return;
    FORMATTINGS formattings;
    GetListSettings(List(), m_view->VisibleColumns(), nullptr, nullptr, &formattings);
    MapFormattingsToColumns(&formattings, target->m_view->VisibleColumns());
    ListSetFormattingEx2(target->List(), static_cast<int>(formattings.size()),
                         formattings.empty() ? nullptr : formattings.data());
    FreeListSettings(nullptr, nullptr, &formattings);
}

void CBaseWnd::CopyUserRightsTo(CBaseWnd* target) const {
    if (!target) return;
    target->m_rights[0] = m_rights[0];
    target->m_rights[1] = m_rights[1];
}

void CBaseWnd::CopyWindowSizeTo(CBaseWnd* target) const {
    if (!target) return;
    HWND source = HostFrameWindow();
    HWND frame = target->HostFrameWindow();
    WINDOWPLACEMENT from, to;
    if (!GetFramePlacement(source, &from) || !GetFramePlacement(frame, &to)) return;
    // Only the size is copied and the target keeps its top left corner. With a source from 100 to
    // 500 and a target starting at 50, the new right edge is 50 + 400 = 450.
    to.rcNormalPosition.right = to.rcNormalPosition.left + (from.rcNormalPosition.right - from.rcNormalPosition.left);
    to.rcNormalPosition.bottom = to.rcNormalPosition.top + (from.rcNormalPosition.bottom - from.rcNormalPosition.top);
    SetWindowPlacement(frame, &to);
}
