/*
 * Runs a host child window around one list table: the window object takes messages, commands and
 * list notifications, and its view holds the list, the columns and the DDE and ODBC outputs. Row
 * changes pass through UpsertRow, which decides between adding, updating and deleting and hands
 * the result to the view. Work that changes the columns or reloads the rows first stops the
 * outputs and afterwards restarts only those that were running. The view is created with the
 * window object but can be gone before it, after a failed Create or WM_NCDESTROY, so methods check
 * it for null. One file-wide pointer tells which table is being created or edited.
 */
#include "framework/ui/table_plugin.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"

namespace {

// Null while no table is being created or edited. It is a single plain pointer, so nested edits
// depend on each one putting the earlier value back.
CTablePlugin* g_tableBeingEdited = nullptr;

// Marks a table as the edited one for the length of a block. The destructor puts back the earlier
// pointer rather than null, so early returns are covered and an inner scope does not wipe out the
// outer one.
class EditedScope {
public:
    explicit EditedScope(CTablePlugin* table) : m_previous(g_tableBeingEdited) { g_tableBeingEdited = table; }
    ~EditedScope() { g_tableBeingEdited = m_previous; }

private:
    CTablePlugin* m_previous;
};

// The high bit of GetKeyState means the key is down, as of the message now being handled; the low
// bit is only the toggle state and is masked off.
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// A switch of the list's own (its filtering, formatting, tooltips, sorting with Ctrl, header buttons) set
// as the message's wParam says; the table gives the rows' data to the filtering and formatting.
void ApplyListSwitch(HWND list, UINT message, WPARAM wParam, CTablePlugin* table) {
    switch (message) {
        case kMsgListFiltering:
        case kMsgListFormatting: {
            // Only a wParam of exactly 1 turns these two on; another value clears both the
            // callback and its table pointer, so the list keeps no reference to the table.
            const bool on = wParam == 1;
            auto enable = message == kMsgListFiltering ? ListFilteringEnable : ListFormattingEnable;
            enable(list, on ? TableRowDataCallback : nullptr, on ? table : nullptr);
            break;
        }
        case kMsgTooltipsDisplay: EnableTooltipsDisplay(list, wParam != 0); break;
        case kMsgCtrlToSort: ListUseCtrlToSort(list, wParam != 0); break;
        // This switch is inverted compared with the others: a wParam of 0 shows the buttons and a
        // nonzero one hides them.
        case kMsgHeaderButtons: ListShowHeaderButtons(list, wParam == 0); break;
        default: break;
    }
}

// The host's status of the view's DDE output (kMsgDdeStatus) or ODBC output (kMsgOdbcStatus); nothing
// when the host has no such entry.
void AnswerOutputStatus(CYPluginTableView& view, UINT message, int32_t* status) {
    if (!g_pluginModule) return;
    if (message == kMsgDdeStatus) {
        if (g_pluginModule->HasHostEntry<host_entry::GetDdeOutputStatus>()) {
            *status = CallHost<host_entry::GetDdeOutputStatus>(view.GetDdeOutput());
        }
    } else if (g_pluginModule->HasHostEntry<host_entry::GetOdbcOutputStatus>()) {
        *status = CallHost<host_entry::GetOdbcOutputStatus>(view.GetOdbcSettings());
    }
}

// Reads at most 255 characters, because WM_GETTEXT counts the closing zero in the size it is
// given; longer text is cut.
std::string WindowText(HWND window) {
    char text[256] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

}  // namespace

CTablePlugin* GetTableBeingEdited() { return g_tableBeingEdited; }
// Returns the former table so that a caller can put it back later, as EditedScope does for its
// block.
CTablePlugin* SetTableBeingEdited(CTablePlugin* table) {
    CTablePlugin* previous = g_tableBeingEdited;
    g_tableBeingEdited = table;
    return previous;
}

CTablePlugin::CTablePlugin(const COLUMN_MAP* columns, const char* title, const char* name, int editTemplateId,
                           DLGPROC editProc, int windowId, HICON smallIcon, HICON bigIcon)
    : CYPluginChildWnd(title, windowId) {
    SetIcons(smallIcon, bigIcon);
    m_view = new CYPluginTableView(columns, title, name, editTemplateId, editProc);
}

// The module is told first, while the view still exists. After WM_NCDESTROY the pointer is already
// null, and the delete does nothing.
CTablePlugin::~CTablePlugin() {
    if (g_pluginModule) g_pluginModule->OnTableWindowClosed(this, 0);
    // A table that never had a window never saw WM_NCDESTROY, which otherwise takes its view.
    delete m_view;
    m_view = nullptr;
}

// Reads in the order SaveState writes: the base window's part, the marker, then the view's layout.
// A missing or different marker ends the load before the layout is touched.
bool CTablePlugin::LoadState(void* state) {
    if (!CYPluginChildWnd::LoadState(state)) return false;
    int marker = 0;
    if (!ReadLayoutInt(&marker) || marker != kTableRecordMarker) return false;
    if (!m_view) return false;
    // A layout that is refused leaves the table its default layout, and the window opens with it.
    m_view->LoadLayout(state);
    return true;
}

bool CTablePlugin::SaveState(void* target) {
    CYPluginChildWnd::SaveState(target);
    WriteLayoutInt(kTableRecordMarker);
    // The result is that of the layout alone, and without a view it is false even though the
    // marker has been written by then.
    return m_view && m_view->SaveLayout(target) != 0;
}

// Builds the list, then sets the menus and loads the rows, and only then reports the table to the
// module. The view must exist beforehand, and the result is null on failure.
HWND CTablePlugin::Create() {
    EditedScope scope(this);
    if (!m_view || !m_view->Create(this)) {
        // A view that could not build its list is dropped for good, so a later Create on this
        // object fails at the null check.
        delete m_view;
        m_view = nullptr;
        return nullptr;
    }
    UpdateMenus(true);
    Reload();
    // Cleared early so that OnTableCreated and the activation of the frame run with no table
    // marked as edited. The scope still restores the former pointer on return.
    g_tableBeingEdited = nullptr;
    if (g_pluginModule) g_pluginModule->OnTableCreated(this);
    ActivateHostFrame();
    return m_hWnd;
}

// The view goes before the base class handles the message, and the null pointer keeps the
// destructor from deleting it a second time.
int CTablePlugin::OnNcDestroy() {
    delete m_view;
    m_view = nullptr;
    return CYPluginChildWnd::OnNcDestroy();
}

// Cases that end in break also go on to the base class, while those that return true stop here.
// The list handle is null when there is no view.
bool CTablePlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND list = m_view ? m_view->GetList() : nullptr;
    switch (message) {
        case WM_DESTROY:
            // The outputs are stopped here because the view is still alive; WM_NCDESTROY, which
            // deletes it, arrives after WM_DESTROY.
            if (m_view) {
                m_view->StopDdeOutput(true);
                m_view->StopOdbcOutput(true);
            }
            break;
        case WM_SETFOCUS:
            if (list) SetFocus(list);
            break;
        case WM_CONTEXTMENU:
            // Opens the menu only with Shift held. The right-click notification does the reverse
            // and leaves with Shift held, so the two paths do not both open a menu.
            if (ShiftHeld()) ShowCellContextMenu(nullptr);
            *result = 0;
            return true;
        case kMsgTableListNotify: {
            auto* notify = reinterpret_cast<LIST_NOTIFY*>(lParam);
            if (!notify) return false;
            *result = 0;
            // True needs both a nonzero return and a nonzero result. For the numeric question, a
            // numeric column gives 1 and 1, so true, while a text column gives 0 and so false.
            return OnListNotify(notify, static_cast<int>(wParam), result) != 0 && *result != 0;
        }
        case kMsgAddColumnMenuItems:
            // The list asks with lParam 0 when the menu is not the header's.
            AddColumnMenuItems(reinterpret_cast<HMENU>(wParam), lParam == 0 ? 1 : 0);
            return true;
        case kMsgDdeRestart:
        case kMsgDdeStop:
            if (m_view) m_view->OnDdeHostMessage(message);
            return true;
        case kMsgOdbcRestart:
            if (m_view) m_view->OnOdbcHostMessage(message);
            return true;
        case kMsgApplyAppearance:
            ApplyAppearance();
            break;
        case kMsgListFiltering:
        case kMsgListFormatting:
        case kMsgTooltipsDisplay:
        case kMsgCtrlToSort:
        case kMsgHeaderButtons:
            if (list) ApplyListSwitch(list, message, wParam, this);
            break;
        case kMsgReloadTable:
            ReloadWithOutputs();
            return true;
        case kMsgStartDde:
            if (m_view) m_view->StartDdeOutput(1);
            return true;
        case kMsgStartOdbc:
            if (m_view) m_view->StartOdbcOutput(1);
            return true;
        case kMsgStartOutputs:
            // Sent, not posted, so both outputs have been asked to start by the time this case
            // returns.
            SendMessageA(m_hWnd, kMsgStartDde, 0, 0);
            SendMessageA(m_hWnd, kMsgStartOdbc, 0, 0);
            return true;
        case kMsgDdeStatus:
        case kMsgOdbcStatus:
            if (lParam && m_view) AnswerOutputStatus(*m_view, message, reinterpret_cast<int32_t*>(lParam));
            break;
        default: break;
    }
    return CYPluginChildWnd::OnMessage(message, wParam, lParam, result);
}

int CTablePlugin::OnWindowCommand(int commandId, int, HWND) {
    switch (commandId) {
        case kCmdEditTable: return EditTable();
        case kCmdCopyCells:
            if (m_view) m_view->CopyToClipboard(false);
            return 1;
        case kCmdCopyTable:
            if (m_view) m_view->CopyToClipboard(true);
            return 1;
        case kCmdStartDde:
            if (m_view) m_view->StartDdeOutput(1);
            return 1;
        case kCmdStartOdbc:
            if (m_view) m_view->StartOdbcOutput(1);
            return 1;
        // Commands not known here go to the host together with the list, which may be null, and
        // its answer is reduced to 0 or 1.
        default: return CallHost<host_entry::ListCommand>(m_view ? m_view->GetList() : nullptr, commandId) != 0;
    }
}

int CTablePlugin::OnMDIActivate(HWND activated, HWND) {
    // The menu items follow this window: they are enabled when it is the one being activated and
    // disabled when another one is.
    UpdateMenus(activated == m_hWnd);
    return 0;
}

int CTablePlugin::OnSize(int, int width, int height) {
    if (m_view && m_view->GetList()) MoveWindow(m_view->GetList(), 0, 0, width, height, TRUE);
    return 0;
}

int CTablePlugin::OnEditDialogInit(HWND) { return 1; }
void CTablePlugin::OnEditDialogUpdate(HWND) {}
int CTablePlugin::OnEditDialogApply(HWND) { return 1; }
int CTablePlugin::OnEditDialogCommand(LPARAM, int, int) { return 0; }

// Sets both flags in every case, to false when there is no view. Callers keep them to restart just
// what was stopped.
void CTablePlugin::StopOutputs(bool* ddeRan, bool* odbcRan) {
    *ddeRan = m_view && m_view->StopDdeOutput(false) != 0;
    *odbcRan = m_view && m_view->StopOdbcOutput(false) != 0;
}

// The outputs are down while the rows are cleared and loaded again, so they do not run over a
// half-filled list.
void CTablePlugin::ReloadWithOutputs() {
    bool ddeRan = false, odbcRan = false;
    StopOutputs(&ddeRan, &odbcRan);
    ClearRows();
    Reload();
    if (m_view && ddeRan) m_view->StartDdeOutput(1);
    if (m_view && odbcRan) m_view->StartOdbcOutput(1);
}

// Posted so that the restart waits in the queue until the current list notification has returned,
// instead of running inside it.
void CTablePlugin::PostOutputRestarts(bool ddeRan, bool odbcRan) {
    if (ddeRan) PostMessageA(m_hWnd, kMsgStartDde, 0, 0);
    if (odbcRan) PostMessageA(m_hWnd, kMsgStartOdbc, 0, 0);
}

// Returns 1 only when the list was rebuilt; no view, a cancelled dialog or a failed Create gives
// 0. Unlike Create, a failure here keeps the view.
int CTablePlugin::EditTable() {
    HWND frame = HostFrameWindow();
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    // Taken before the dialog and the rebuild, so that the frame can be given its former size and
    // state at the end.
    const bool placed = frame && GetWindowPlacement(frame, &placement);
    EditedScope scope(this);
    if (!m_view) return 0;
    // The outputs keep running while the user decides: a cancelled edit leaves them as they were, and
    // only a confirmed one rebuilds the list under them.
    const bool ask = m_view->GetAskColumnsOnCreate();
    if (ask && !m_view->RunEditDialog(this, CallHost<host_entry::GetHostWindow>(1))) return 0;
    bool ddeRan = false, odbcRan = false;
    StopOutputs(&ddeRan, &odbcRan);
    m_view->SetAskColumnsOnCreate(false);
    if (!m_view->Create(this)) {
        // A failed rebuild gets the earlier flag back, so the next edit opens the dialog again if
        // this one did.
        m_view->SetAskColumnsOnCreate(ask);
        return 0;
    }
    UpdateMenus(true);
    Reload();
    if (ddeRan) StartDdeOutput(1);
    if (odbcRan) m_view->StartOdbcOutput(1);
    if (placed) SetWindowPlacement(frame, &placement);
    return 1;
}

int CTablePlugin::StartDdeOutput(int mode) { return m_view ? m_view->StartDdeOutput(mode) : 0; }

int CTablePlugin::ApplyAppearance() { return m_view ? m_view->ApplyAppearance() : 0; }

void CTablePlugin::OnListActivity() {}

int CTablePlugin::Reload() { return 1; }

int CTablePlugin::OnGroupCleared(int, int) { return 1; }

int CTablePlugin::ClearRows() {
    if (!m_view) return 0;
    m_view->ClearRows();
    return 1;
}

void CTablePlugin::UpdateMenus(bool active) {
    if (g_pluginModule) {
        for (int id : {303, 306, 316, 304, 308, 309, 310, 311}) g_pluginModule->SetMenuItemEnabled(id, active, true);
    }
    // Runs on deactivation too, and also when there is no module.
    OnListActivity();
}

int CTablePlugin::ShowRow(void*) { return 1; }

// Returns 0 without touching the view when ShowRow rejects the row, so a filtered row never enters
// the list by this path.
int CTablePlugin::InsertRow(void* row, int value, int kind, const ROW_STYLE* style) {
    if (!ShowRow(row) || !m_view) return 0;
    return m_view->OnRowChanged(row, value, kind, style);
}

// Gives an empty text and the number 0; the buffer and the flag are both optional.
double CTablePlugin::GetCellValue(void*, int, void*, char* text, int size, int, int* isText) {
    if (text && size > 0) text[0] = '\0';
    if (isText) *isText = 0;
    return 0.0;
}

const char* CTablePlugin::GetRowNumberText(void*, int number) {
    // One static buffer serves all calls, so the returned text lasts only until the next one. It
    // holds nine characters and the closing zero.
    static char text[10];
    snprintf(text, sizeof text, "%d", number);
    return text;
}

void CTablePlugin::OnRowChanged(int, void* row) { UpsertRow(row, nullptr); }

// Brings the list in line with a row. One the list does not hold goes to InsertRow, which checks
// ShowRow itself; one it holds is updated while ShowRow accepts it and deleted once it does not.
// Calling this again for the same row therefore updates it instead of adding a duplicate.
int CTablePlugin::UpsertRow(void* row, const ROW_STYLE* style) {
    if (!m_view) return 0;
    HWND list = m_view->GetList();
    if (GetPropertyWithData(list, row, -1, kListPropData) == kListNoValue) return InsertRow(row, -1, kRowInsert, style);
    if (ShowRow(row)) return m_view->OnRowChanged(row, -1, kRowUpdate, style);
    return m_view->OnRowChanged(row, -1, kRowDelete, style);
}

// The return value says whether the notification was answered, and the answer itself goes into
// result, which OnMessage has set to 0 beforehand.
int CTablePlugin::OnListNotify(LIST_NOTIFY* notify, int code, LRESULT* result) {
    switch (code) {
        case kListNotifyKey:
            if (notify->key == VK_APPS) ShowCellContextMenu(nullptr);
            return 0;
        case kListNotifyIsNumeric: {
            const int position = notify->column;
            // Position 0 is left out and the upper bound is exclusive: with 5 columns, only
            // positions 1 to 4 get an answer.
            if (m_view && position > 0 && position < m_view->GetColumnCount()) {
                *result = m_view->IsTextColumn(position) ? 0 : 1;
                return static_cast<int>(*result);
            }
            return 0;
        }
        case kListNotifyRightClick:
            ShowCellContextMenu(notify);
            return 0;
        case kListNotifyColumnMoved: {
            if (!m_view) return 0;
            bool ddeRan = false, odbcRan = false;
            // The outputs must stop before the column order changes, since they would otherwise be
            // running while their columns shift.
            StopOutputs(&ddeRan, &odbcRan);
            MoveVisibleColumn(m_view->VisibleColumns(), notify->sourceColumn, notify->targetColumn);
            *result = 1;
            PostOutputRestarts(ddeRan, odbcRan);
            return 1;
        }
        case kListNotifyColumnRemove: {
            if (!m_view) return 0;
            // Starts at 1, so the user is still asked if the query leaves the value alone.
            int ask = 1;
            CFrontClient::QueryHostValue(kQueryListOptions, 4, &ask);
            if (ask) {
                // Only the first element is 25, which is not LANG_ENGLISH, so the Russian wording
                // is used if the query writes nothing.
                int language[6] = {25};
                CFrontClient::QueryHostValue(kQueryLanguage, 0, language);
                const bool english = (language[0] & 0xFFFF) == LANG_ENGLISH;
                const char* format = english ? "Are you sure you want to remove column \"%s\" from table \"%s\"?"
                                             : "Вы уверены, что хотите удалить столбец \"%s\" из таблицы \"%s\"?";
                const char* caption = english ? "Attention" : "Внимание";
                // Must come before the read below: it passes the column to the list, whose window
                // text is then taken as the column's name.
                SendMessageA(notify->list, kListCaptionMessage, 0, notify->sourceColumn);
                const std::string column = WindowText(notify->list);
                const std::string table = WindowText(m_hWnd);
                // Each name is at most 255 characters, so the two take up to 510 and leave ample
                // room for the wording.
                char question[1024];
                snprintf(question, sizeof question, format, column.c_str(), table.c_str());
                // Any answer but Yes leaves before the outputs are stopped, with the column still
                // in place.
                if (HostMessageBox(m_hWnd, question, caption, MB_YESNO | MB_ICONWARNING) != IDYES) {
                    *result = 1;
                    return 0;
                }
            }
            bool ddeRan = false, odbcRan = false;
            StopOutputs(&ddeRan, &odbcRan);
            auto& visible = m_view->VisibleColumns();
            // Guards the erase, which is undefined outside the vector. An index out of range
            // removes nothing, yet the outputs are still restarted.
            if (notify->sourceColumn >= 0 && notify->sourceColumn < static_cast<int>(visible.size())) {
                visible.erase(visible.begin() + notify->sourceColumn);
            }
            *result = 1;
            PostOutputRestarts(ddeRan, odbcRan);
            return 1;
        }
        default:
            OnListActivity();
            return 0;
    }
}

// A notification means a mouse click with a known cell; null means the keyboard or WM_CONTEXTMENU,
// where the cell is worked out from the selection. The result is always 0.
int CTablePlugin::ShowCellContextMenu(const LIST_NOTIFY* notify) {
    HWND list = m_view ? m_view->GetList() : nullptr;
    if (notify) {
        if (list) SetFocus(list);
        if (ShiftHeld()) return 0;
        // The host gets the click first, and a nonzero answer means no menu is opened here.
        if (CallHost<host_entry::TableRightClick>(m_hWnd, notify)) return 0;
        std::vector<void*> selected;
        GetSelectedRowObjects(list, &selected);
        const int column = notify->column;
        // Moves the selection to the clicked row only if that row is not already selected and
        // fewer than two cells are, so a right click does not destroy a larger selection.
        if (m_view && column > 0 && column < m_view->GetColumnCount() && GetSelectedCellCount(list) < 2) {
            void* clicked = m_view->GetRowData(notify->line);
            if (std::find(selected.begin(), selected.end(), clicked) == selected.end()) {
                m_view->SetSelection(notify->line, 1);
            }
        }
    }
    OnListActivity();
    HMENU menu = CallHost<host_entry::GetContextMenu>();
    int line = 0, column = 0;
    if (notify) {
        line = notify->line;
        column = notify->column;
    } else if (list) {
        CELL_RANGE range = {-1, -1, -1, -1};
        GetSelectedCells(list, &range);
        line = range.firstRow == range.lastRow ? range.firstRow : GetSelection(list);
        column = range.firstColumn == range.lastColumn ? range.firstColumn : 0;
    }
    // Called before the host shows the menu, so that changes made to it here are seen by the user.
    OnContextMenu(menu, column, line);
    CallHost<host_entry::ShowContextMenu>(m_hWnd, notify ? 1 : 0);
    return 0;
}

void CTablePlugin::AddColumnMenuItems(HMENU, int) {}

// Always returns whether the column is text, not whether a value was found. A null row asks for
// just that, and the outputs stay untouched then or when GetCellText returns 0.
int CTablePlugin::GetCell(void*, int, void* row, int column, char* text, int size, void* typed) {
    if (!m_view) return 0;
    if (!row) return m_view->IsTextColumn(column);
    char buffer[1024] = {};
    int64_t value = 0;
    if (GetCellText(0, column, row, buffer, static_cast<int>(sizeof buffer), 0, &value)) {
        if (text && size > 0) CopyTextToBuffer(text, static_cast<size_t>(size), buffer);
        ConvertCellValue(m_view->ColumnTypeAt(column), value, buffer, typed, text, size);
    }
    return m_view->IsTextColumn(column);
}

int CTablePlugin::DefaultCompare(void*, void* rowA, void* rowB) { return CompareRows(rowA, rowB); }

// Tells only whether both pointers are the same row. Two different rows give -1 in either order,
// so the result carries no sorting.
int CTablePlugin::CompareRows(void* rowA, void* rowB) { return rowA == rowB ? 0 : -1; }
