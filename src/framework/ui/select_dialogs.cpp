/*
 * Runs dialogs in which the user moves entries between an available and a selected list, and
 * applies the result to a list control's columns. The base handles buttons, double clicks,
 * counters and enabling, and leaves the transfer of one item to MoveToSelected and
 * MoveToAvailable. The column chooser fills the lists from column descriptions and keeps each
 * column's value as item data, which is how an entry is traced back to its column.
 * EditDlgListColumns reads the current columns, runs the chooser and replaces the control with a
 * new one that has the chosen columns.
 */
#include "framework/ui/select_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/host/framework_resource.h"

namespace {

// A counter caption of at most 128 characters.
std::string CounterText(int formatId, int count) {
    char text[129];
    // The resource text is used as the format itself, so every translation of it must take exactly
    // one int.
    snprintf(text, sizeof text, LoadResString(formatId).c_str(), count);
    return text;
}

// Pixels per character for a column type, or 0 without a module. Callers must test for 0 before
// they divide.
int WidthUnit(int type) {
    if (!g_pluginModule) return 0;
    const HOST_APPEARANCE& look = g_pluginModule->GetHostAppearance();
    return IsTextColumnType(type) ? look.textCharWidth : look.numberCharWidth;
}

}  // namespace

// ----- the two-list base

CSelectFromListDlg::CSelectFromListDlg(const char* title, int templateId) : CBaseDlg(title, templateId) {}

CSelectFromListDlg::~CSelectFromListDlg() = default;

// Indexes are gathered into a vector before anything moves, because the moves change the lists.
// Every command is also passed on to the base class, handled or not.
int CSelectFromListDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    auto selectedOf = [this](int listId) {
        std::vector<int> indexes;
        ListGetSelectedIndexes(GetItem(listId), &indexes);
        return indexes;
    };
    auto allOf = [this](int listId) {
        std::vector<int> indexes(static_cast<size_t>(std::max(GetListCount(listId), 0)));
        for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<int>(i);
        return indexes;
    };
    if (notifyCode == BN_CLICKED) {
        switch (controlId) {
            case kIdAddButton: MoveItems(kIdAvailableList, kIdSelectedList, selectedOf(kIdAvailableList)); break;
            case kIdRemoveButton: MoveItems(kIdSelectedList, kIdAvailableList, selectedOf(kIdSelectedList)); break;
            case kIdAddAllButton: MoveItems(kIdAvailableList, kIdSelectedList, allOf(kIdAvailableList)); break;
            case kIdClearButton: MoveItems(kIdSelectedList, kIdAvailableList, allOf(kIdSelectedList)); break;
            case kIdUpButton:
                MoveListBoxSelectionUp(m_hDlg, kIdSelectedList);
                // Moving the selection can bring it to an end of the list, where one of the two
                // buttons has to be disabled.
                UpdateButtons();
                break;
            case kIdDownButton:
                MoveListBoxSelectionDown(m_hDlg, kIdSelectedList);
                UpdateButtons();
                break;
            default: break;
        }
    }
    if (controlId == kIdAvailableList || controlId == kIdSelectedList) {
        if (notifyCode == LBN_DBLCLK) {
            const std::vector<int> indexes = selectedOf(controlId);
            // A double click moves an item only when it is the sole selection, so it cannot carry
            // off a larger selection by accident.
            if (indexes.size() == 1) {
                MoveItems(controlId, controlId == kIdAvailableList ? kIdSelectedList : kIdAvailableList, indexes);
            }
        } else if (notifyCode == LBN_SELCHANGE) {
            UpdateButtons();
        }
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

int CSelectFromListDlg::OnDestroy() {
    ClearList(kIdAvailableList);
    ClearList(kIdSelectedList);
    return CBaseDlg::OnDestroy();
}

void CSelectFromListDlg::LoadControls() { UpdateCounters(); }

// A missing control and LB_ERR both count as 0, so callers can use the result as a size or loop
// limit.
int CSelectFromListDlg::GetListCount(int listId) {
    HWND list = GetItem(listId);
    if (!list) return 0;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : static_cast<int>(count);
}

void CSelectFromListDlg::ClearList(int listId) { SendItemMessage(listId, LB_RESETCONTENT, 0, 0); }

void CSelectFromListDlg::UpdateCounters() {
    SetItemText(kIdAvailableCaption, CounterText(IDS_AVAILABLE_COUNT, GetListCount(kIdAvailableList)).c_str());
    SetItemText(kIdSelectedCaption, CounterText(IDS_SELECTED_COUNT, GetListCount(kIdSelectedList)).c_str());
}

// LB_GETSELCOUNT answers LB_ERR for a single-selection list, which is not above 0. The Add button
// is therefore only enabled with a multiple-selection list.
bool CSelectFromListDlg::HasAvailableSelection() { return SendItemMessage(kIdAvailableList, LB_GETSELCOUNT, 0, 0) > 0; }
bool CSelectFromListDlg::HasAvailableItems() { return SendItemMessage(kIdAvailableList, LB_GETCOUNT, 0, 0) > 0; }
bool CSelectFromListDlg::HasSelectedItems() { return SendItemMessage(kIdSelectedList, LB_GETCOUNT, 0, 0) > 0; }
bool CSelectFromListDlg::CanMoveUp() { return true; }
bool CSelectFromListDlg::CanMoveDown() { return true; }

void CSelectFromListDlg::UpdateButtons() {
    EnableItem(kIdAddButton, HasAvailableSelection());
    EnableItem(kIdAddAllButton, HasAvailableItems());
    EnableItem(kIdRemoveButton, SendItemMessage(kIdSelectedList, LB_GETSELCOUNT, 0, 0) > 0);
    EnableItem(kIdClearButton, HasSelectedItems());
    // The order buttons are optional: a template without both of them stops here, after the other
    // buttons are set.
    if (!GetItem(kIdUpButton) || !GetItem(kIdDownButton)) return;
    std::vector<int> selected;
    const int count = static_cast<int>(SendItemMessage(kIdSelectedList, LB_GETCOUNT, 0, 0));
    ListGetSelectedIndexes(GetItem(kIdSelectedList), &selected);
    bool up = false, down = false;
    // Relies on ascending indexes, so the first and last entries are the outermost. With 5 items,
    // selecting 0 and 2 gives up = false and down = true; selecting 1 and 4 gives the reverse.
    // Fewer than two items leave nothing to reorder.
    if (!selected.empty() && count >= 2) {
        up = selected.front() != 0;
        down = selected.back() != count - 1;
    }
    EnableItem(kIdUpButton, up && CanMoveUp());
    EnableItem(kIdDownButton, down && CanMoveDown());
}

// Each item goes through the hook for its source list, which is told whether the move is partial.
// An empty selection in a filled list counts as partial and moves nothing.
void CSelectFromListDlg::MoveItems(int sourceId, int destinationId, const std::vector<int>& indexes) {
    HWND source = GetItem(sourceId);
    HWND destination = GetItem(destinationId);
    SendMessageA(source, WM_SETREDRAW, FALSE, 0);
    SendMessageA(destination, WM_SETREDRAW, FALSE, 0);
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Must be computed before the loop, since a partial move out of the selected list shrinks the
    // count it compares with.
    const bool partial = static_cast<int>(indexes.size()) < GetListCount(sourceId);
    // From the last to the first, so that items leaving the source keep the other indexes valid.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (sourceId == kIdAvailableList) {
            MoveToSelected(source, *it, partial);
        } else if (sourceId == kIdSelectedList) {
            MoveToAvailable(source, *it, partial);
        }
    }
    // In a full move the single steps delete nothing and the source is emptied here at once.
    // CSelectColumnsDlg limits this to the selected list.
    if (!partial) ClearList(sourceId);
    SendMessageA(source, WM_SETREDRAW, TRUE, 0);
    SendMessageA(destination, WM_SETREDRAW, TRUE, 0);
    // Turning WM_SETREDRAW on again does not repaint what changed in the meantime, so both lists
    // are invalidated.
    InvalidateRect(source, nullptr, TRUE);
    InvalidateRect(destination, nullptr, TRUE);
    SetCursor(cursor);
    UpdateCounters();
    UpdateButtons();
}

// ----- the column chooser

CSelectColumnsDlg::CSelectColumnsDlg(const char* title, std::vector<LIST_COLUMN_DESC>* columns, std::vector<int>* values)
    : CSelectFromListDlg(title, IDD_SELECT_COLUMNS), m_columns(columns), m_values(values) {}

CSelectColumnsDlg::~CSelectColumnsDlg() = default;

int CSelectColumnsDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    AttachListItemHint(GetItem(kIdAvailableList));
    AttachListItemHint(GetItem(kIdSelectedList));
    SetMoveButtonIcons(GetItem(kIdUpButton), GetItem(kIdDownButton));
    return CSelectFromListDlg::OnInitDialog(wParam, lParam);
}

int CSelectColumnsDlg::OnDestroy() {
    DestroyMoveButtonIcons(GetItem(kIdUpButton), GetItem(kIdDownButton));
    return CSelectFromListDlg::OnDestroy();
}

// A negative position appends through LB_ADDSTRING; any other value inserts at that index. The
// returned index is negative if the list refused the item, and then no item data is set.
int CSelectColumnsDlg::AddColumnItem(int listId, int position, const LIST_COLUMN_DESC& column) {
    const std::string caption = LoadResString(column.captionId);
    const UINT message = position < 0 ? LB_ADDSTRING : LB_INSERTSTRING;
    const LRESULT index = SendItemMessage(listId, message, position < 0 ? 0 : static_cast<WPARAM>(position),
                                          reinterpret_cast<LPARAM>(caption.c_str()));
    if (index >= 0) SendItemMessage(listId, LB_SETITEMDATA, static_cast<WPARAM>(index), column.columnData);
    return static_cast<int>(index);
}

void CSelectColumnsDlg::LoadControls() {
    SendItemMessage(kIdAvailableList, LB_RESETCONTENT, 0, 0);
    if (m_columns) {
        for (const LIST_COLUMN_DESC& column : *m_columns) AddColumnItem(kIdAvailableList, -1, column);
    }
    SendItemMessage(kIdSelectedList, LB_RESETCONTENT, 0, 0);
    if (m_columns && m_values) {
        for (int value : *m_values) {
            // A value with no matching column is skipped. SaveControls writes back only what the
            // list holds, so such a value is dropped there.
            if (const LIST_COLUMN_DESC* column = FindColumnDesc(value, *m_columns)) {
                AddColumnItem(kIdSelectedList, -1, *column);
            }
        }
    }
    // The base method counts the items for the captions, so it has to run after both lists are
    // filled.
    CSelectFromListDlg::LoadControls();
    UpdateButtons();
}

// The item stays in the available list; only a copy goes to the selected one. In a full move each
// copy is inserted at the top, and because MoveItems runs from last to first, A, B, C arrive as C,
// then B, C, then A, B, C.
void CSelectColumnsDlg::MoveToSelected(HWND source, int index, bool partial) {
    if (index < 0 || !m_columns) return;
    const int value = static_cast<int>(SendMessageA(source, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    const LIST_COLUMN_DESC* column = FindColumnDesc(value, *m_columns);
    if (!column) return;
    AddColumnItem(kIdSelectedList, partial ? -1 : 0, *column);
}

// Only the chosen entry is deleted, as the available list still has the column. In a full move the
// deletion is left to ClearList.
void CSelectColumnsDlg::MoveToAvailable(HWND source, int index, bool partial) {
    if (partial) SendMessageA(source, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

// The available list always offers every column; only the chosen ones are ever emptied.
void CSelectColumnsDlg::ClearList(int listId) {
    if (listId == kIdSelectedList) SendItemMessage(kIdSelectedList, LB_RESETCONTENT, 0, 0);
}

// At least one column must be chosen. With showErrors false the check is silent.
bool CSelectColumnsDlg::Validate(bool showErrors) {
    if (GetListCount(kIdSelectedList) > 0) return true;
    if (showErrors) CheckRequiredItem(kIdSelectedList, true, kIdSelectedCaption);
    return false;
}

// Replaces the values in the order of the selected list, so the user's arrangement becomes the
// column order.
void CSelectColumnsDlg::SaveControls() {
    if (!m_values) return;
    m_values->clear();
    const int count = GetListCount(kIdSelectedList);
    for (int i = 0; i < count; ++i) {
        m_values->push_back(static_cast<int>(SendItemMessage(kIdSelectedList, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    }
}

bool RunSelectColumnsDlg(HWND parent, const char* title, std::vector<LIST_COLUMN_DESC>* columns,
                         std::vector<int>* values) {
    CSelectColumnsDlg dialog(title, columns, values);
    return dialog.DoModal(parent) == IDOK;
}

// Returns the first match or null. The pointer leads into the vector and is invalid once the
// vector grows or is destroyed.
LIST_COLUMN_DESC* FindColumnDesc(int value, std::vector<LIST_COLUMN_DESC>& columns) {
    for (LIST_COLUMN_DESC& column : columns) {
        if (column.columnData == value) return &column;
    }
    return nullptr;
}

// The column whose data equals fixedValue is not offered in the dialog and is put first
// afterwards. On success the old handle is dead, and the caller has to fetch the new control by
// its id, which stays the same.
bool EditDlgListColumns(HWND list, const char* title, const std::vector<LIST_COLUMN_DESC>& columns, int fixedValue,
                        ListCellCallback sortCallback, ListCompareCallback defaultSort) {
    if (!list || !IsWindow(list)) return false;
    std::vector<LIST_COLUMN_DESC> working;
    bool hasFixed = false;
    LIST_COLUMN_DESC fixed = {};
    for (const LIST_COLUMN_DESC& column : columns) {
        if (column.columnData == fixedValue) {
            fixed = column;
            hasFixed = true;
        } else {
            working.push_back(column);
        }
    }
    std::vector<int> choice;
    const int shown = GetNColumns(list);
    for (int i = 0; i < shown; ++i) {
        const int value = static_cast<int>(GetProperty(list, 0, i, kListPropData));
        LIST_COLUMN_DESC* column = FindColumnDesc(value, working);
        if (!column) continue;
        choice.push_back(value);
        // A host without character widths leaves the widths as described.
        const int unit = WidthUnit(column->type);
        // Turns the user's current pixel width into the character units of the description,
        // rounding down: 123 pixels at 8 per character give 15. The width is stored in the working
        // copy and so survives the rebuild.
        if (unit > 0) column->width = GetColumnWidth(list, i) / unit;
    }
    HWND parent = GetParent(list);
    // On cancel the function leaves before anything is destroyed, and the list stays as it was.
    if (!RunSelectColumnsDlg(parent, title, &working, &choice)) return false;

    char className[129] = {};
    GetClassNameA(list, className, sizeof className);
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(list, GWL_EXSTYLE));
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(list, GWL_STYLE)) | WS_HSCROLL;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    GetWindowPlacement(list, &placement);
    // Style, placement, neighbour and id must all be read before DestroyWindow, which makes the
    // old handle useless.
    HWND before = GetWindow(list, GW_HWNDPREV);
    const int id = GetDlgCtrlID(list);
    DestroyWindow(list);
    HWND rebuilt = CreateWindowExA(exStyle, className, "", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetPluginInstance(), nullptr);
    if (!rebuilt) return false;
    SetWindowPlacement(rebuilt, &placement);
    // A new child would otherwise not take the old one's place in the Z order, which also sets the
    // dialog's tab order. Without a predecessor the list was first and goes to the top.
    SetWindowPos(rebuilt, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    std::vector<LIST_COLUMN_DESC> chosen;
    if (hasFixed) chosen.push_back(fixed);
    for (int value : choice) {
        // Looked up in the working copy, not in the caller's columns, because only the copy has
        // the adjusted widths.
        if (const LIST_COLUMN_DESC* column = FindColumnDesc(value, working)) chosen.push_back(*column);
    }
    return SetupList(rebuilt, sortCallback, chosen.data(), static_cast<int>(chosen.size()), defaultSort, rebuilt);
}
