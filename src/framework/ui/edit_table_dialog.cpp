/*
 * Fills and runs the dialog that edits which columns a table shows. EditTableDefaultDlgProc hands
 * the dialog window to the view, which fills one list box from its column map and the other from
 * m_visible; a column's id travels as the item data, so captions are for reading only. The buttons
 * change just the second list box, and nothing reaches m_visible until OK, when ApplyEditDialog
 * rebuilds it from the items in their order. The view's m_editDialog has to be set before the
 * lists are filled, and the button states are worked out again after each command that leaves the
 * dialog open.
 */
#include "framework/ui/edit_table_dialog.h"

#include <string>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/ini_file.h"
#include "framework/support/window_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/table_plugin.h"
#include "framework/ui/table_view.h"
#include "platform/vazozu.h"

namespace {

constexpr int kTitleSize = 1024;

// A list box with single selection answers LB_ERR to this message, and that counts as nothing
// selected.
int SelectedCount(HWND list) {
    const LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    return count == LB_ERR ? 0 : static_cast<int>(count);
}

std::string ListBoxText(HWND list, int index) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0) return std::string();
    // LB_GETTEXTLEN leaves out the closing zero while LB_GETTEXT writes it, hence the extra
    // character.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

// The data is attached at the index the list box answers, not at the end, because a sorted list
// box puts the text where it belongs. The result is negative when the text could not be added, and
// then no data is set.
int AddListBoxString(HWND list, const char* text, LPARAM data) {
    const LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), data);
    return static_cast<int>(index);
}

}  // namespace

int ListBoxItemCount(HWND list) {
    const UINT message = ycontrols::SearchLB::IsSearchListBox(list) ? ycontrols::SearchLB::kMsgItemCount : LB_GETCOUNT;
    const LRESULT count = SendMessageA(list, message, 0, 0);
    // An error becomes 0, so a caller's loop over the items simply does not run.
    return count == LB_ERR || count < 0 ? 0 : static_cast<int>(count);
}

// The answer is handed on unchecked: for an index out of range a plain list box gives LB_ERR (-1),
// which looks just like item data of -1. Keep the index below ListBoxItemCount.
LPARAM ListBoxItemData(HWND list, int index) {
    const UINT message = ycontrols::SearchLB::IsSearchListBox(list) ? ycontrols::SearchLB::kMsgItemData : LB_GETITEMDATA;
    return SendMessageA(list, message, static_cast<WPARAM>(index), 0);
}

void AddListBoxItems(HWND dialog, int sourceId, int targetId, bool onlySelected) {
    HWND source = GetDlgItem(dialog, sourceId);
    HWND target = GetDlgItem(dialog, targetId);
    if (!source || !target) return;
    // In a list box with multiple selection this is the item with the focus rectangle, selected or
    // not; -1 when there is none.
    const int current = static_cast<int>(SendMessageA(target, LB_GETCURSEL, 0, 0));
    // Counted before the selection is cleared below, since the choice between appending and
    // inserting depends on it.
    const int selected = SelectedCount(target);
    // Drawing stays off during the loop, so every way out from here on must reach the WM_SETREDRAW
    // that turns it on again; a failed insertion therefore breaks out of the loop and does not
    // return.
    SendMessageA(target, WM_SETREDRAW, FALSE, 0);
    // With -1 as the index, LB_SETSEL clears the selection of the whole list, so that afterwards
    // only the new items are selected.
    SendMessageA(target, LB_SETSEL, FALSE, -1);
    // A focus on item 0 with nothing selected is taken as no place chosen by the user, so the
    // items go to the end. If item 0 is really selected, they go in after it.
    const bool append = current <= 0 && selected == 0;
    const bool filtered = ycontrols::SearchLB::IsSearchListBox(target) && ycontrols::SearchLB::IsFiltered(target);
    // With current at 2, the first copied item goes to index 3 and the next to 4, so the copies
    // keep the order of the source.
    int insertAt = current + 1;
    const int count = static_cast<int>(SendMessageA(source, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (onlySelected && SendMessageA(source, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
        const std::string text = ListBoxText(source, i);
        const LPARAM data = SendMessageA(source, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        int index;
        if (append) {
            index = static_cast<int>(SendMessageA(target, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
            if (index >= 0) SendMessageA(target, LB_SETSEL, TRUE, index);
        } else if (filtered) {
            // A narrowed view has no place to insert at that the user could see.
            index = static_cast<int>(SendMessageA(target, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
        } else {
            // Unlike LB_ADDSTRING, LB_INSERTSTRING does not sort, so the place asked for holds
            // even in a list box with a sorted style.
            index = static_cast<int>(SendMessageA(target, LB_INSERTSTRING, static_cast<WPARAM>(insertAt),
                                                  reinterpret_cast<LPARAM>(text.c_str())));
            if (index >= 0) {
                SendMessageA(target, LB_SETSEL, TRUE, index);
                SendMessageA(target, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
                insertAt = index + 1;
            }
        }
        // LB_ERR and LB_ERRSPACE are both negative. Items copied before the failure stay in the
        // target.
        if (index < 0) break;
        SendMessageA(target, LB_SETITEMDATA, static_cast<WPARAM>(index), data);
        SendMessageA(target, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    }
    SendMessageA(target, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(target, nullptr, TRUE);
}

void RemoveListBoxSelection(HWND dialog, int listId) {
    HWND list = GetDlgItem(dialog, listId);
    if (!list) return;
    // Runs from the last item to the first because a deletion moves up all that follow. With items
    // 1 and 2 selected, deleting 2 leaves 1 in place; going forward, deleting 1 would turn 2 into
    // 1 and the loop would step over it.
    for (int i = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i) {
        if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) {
            SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
        }
    }
}

void UpdateTransferButtons(HWND dialog, int sourceId, int targetId, int addId, int addAllId, int removeId,
                           int clearId) {
    HWND source = GetDlgItem(dialog, sourceId);
    HWND target = GetDlgItem(dialog, targetId);
    // A list missing from the dialog answers 0 to these messages, which leaves its buttons
    // disabled.
    EnableDlgItem(dialog, addAllId, SendMessageA(source, LB_GETCOUNT, 0, 0) > 0);
    EnableDlgItem(dialog, addId, SelectedCount(source) > 0);
    EnableDlgItem(dialog, removeId, SelectedCount(target) > 0);
    EnableDlgItem(dialog, clearId, SendMessageA(target, LB_GETCOUNT, 0, 0) > 0);
}

void UpdateMoveButtons(HWND dialog, int listId, int upId, int downId) {
    HWND list = GetDlgItem(dialog, listId);
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    const bool selection = SelectedCount(list) > 0;
    // Only the end items are looked at, so a selection with gaps counts as a whole: of five items
    // with 0 and 3 selected, Up is disabled because item 0 cannot rise, while Down stays enabled
    // because item 4 is free.
    EnableDlgItem(dialog, upId, selection && SendMessageA(list, LB_GETSEL, 0, 0) <= 0);
    EnableDlgItem(dialog, downId, selection && count > 0 && SendMessageA(list, LB_GETSEL, count - 1, 0) <= 0);
}

// A button does not own an icon set with BM_SETIMAGE, so each icon given here has to be taken back
// and destroyed by DestroyMoveButtonIcons.
void SetMoveButtonIcons(HWND upButton, HWND downButton) {
    if (upButton) {
        SendMessageA(upButton, BM_SETIMAGE, IMAGE_ICON,
                     reinterpret_cast<LPARAM>(CFrontClient::LoadHostIcon(kIconMoveUp, 32)));
    }
    if (downButton) {
        SendMessageA(downButton, BM_SETIMAGE, IMAGE_ICON,
                     reinterpret_cast<LPARAM>(CFrontClient::LoadHostIcon(kIconMoveDown, 32)));
    }
}

void DestroyMoveButtonIcons(HWND upButton, HWND downButton) {
    for (HWND button : {upButton, downButton}) {
        if (!button) continue;
        // Setting a null image takes the icon off the button and returns the earlier one, so the
        // button no longer refers to the icon when it is destroyed.
        HICON icon = reinterpret_cast<HICON>(SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, 0));
        if (icon) DestroyIcon(icon);
    }
}

// ----- the view's side of the dialog

void CYPluginTableView::FillEditDialog() {
    HWND dialog = m_editDialog;
    if (!dialog) return;
    if (m_list) {
        // Takes over the widths the user has dragged the columns to, so that a column kept in the
        // dialog also keeps its width. It relies on m_visible having the same order as the list's
        // columns.
        for (size_t i = 0; i < m_visible.size(); ++i) m_visible[i].width = GetColumnWidth(m_list, static_cast<int>(i));
    }
    HWND available = GetDlgItem(dialog, kIdAvailableList);
    HWND shown = GetDlgItem(dialog, kIdSelectedList);
    SendMessageA(available, LB_RESETCONTENT, 0, 0);
    if (m_columns) {
        for (const auto& entry : *m_columns) {
            // Column 0 is not offered: ApplyEditDialog puts it first by itself, whatever the user
            // chooses.
            if (entry.first != 0) AddListBoxString(available, entry.second.caption.c_str(), entry.first);
        }
    }
    SendMessageA(shown, LB_RESETCONTENT, 0, 0);
    // Starts at 1 for the same reason: the first place belongs to column 0.
    for (size_t i = 1; i < m_visible.size(); ++i) {
        const int id = m_visible[i].id;
        if (id == 0) continue;
        const TABLE_COLUMN* column = ColumnAt(static_cast<int>(i));
        // A column without a description gets an empty caption but is still listed with its id, so
        // pressing OK does not drop it.
        AddListBoxString(shown, column ? column->caption.c_str() : "", id);
    }
    SetFocus(GetDlgItem(dialog, kIdTableName));
    // Called once both lists are full, so the owner can work on their contents.
    if (m_owner) m_owner->OnEditDialogInit(dialog);
}

void CYPluginTableView::UpdateEditDialogButtons() {
    HWND dialog = m_editDialog;
    if (!dialog) return;
    UpdateTransferButtons(dialog, kIdAvailableList, kIdSelectedList, kIdAddButton, kIdAddAllButton, kIdRemoveButton,
                          kIdClearButton);
    UpdateMoveButtons(dialog, kIdSelectedList, kIdUpButton, kIdDownButton);
    // OK needs at least one shown column; ApplyEditDialog refuses an empty list as well.
    EnableDlgItem(dialog, IDOK, SendDlgItemMessageA(dialog, kIdSelectedList, LB_GETCOUNT, 0, 0) > 0);
    // The owner comes last, so the states it sets are not overwritten by the ones above.
    if (m_owner) m_owner->OnEditDialogUpdate(dialog);
}

// Rebuilds m_visible from the dialog's list of shown columns and returns 1 when the change is
// accepted. With no dialog, an empty list or a refusal by the owner it puts the former columns
// back and returns 0.
int CYPluginTableView::ApplyEditDialog() {
    HWND dialog = m_editDialog;
    GetListSettings(m_list, m_visible, &m_sortFields, &m_filters, &m_formattings);
    // The copy serves twice: as the way back on failure and as the source of the settings of
    // columns that stay.
    const std::vector<VISIBLE_COLUMN> kept = m_visible;
    m_visible.clear();
    HWND shown = dialog ? GetDlgItem(dialog, kIdSelectedList) : nullptr;
    const int count = shown ? ListBoxItemCount(shown) : 0;
    if (count <= 0) {
        m_visible = kept;
        return 0;
    }
    // A column shown before is copied whole, with its width; a new one gets its default width, or
    // 0 if its id is not in the map. From former ids 0, 5, 7 and a list of 7, 9 the result is 0,
    // 7, 9, where 7 keeps its width and 9 gets the default.
    auto add = [&](int id) {
        for (const VISIBLE_COLUMN& column : kept) {
            if (column.id == id) {
                m_visible.push_back(column);
                return;
            }
        }
        // Without a map the iterator is never compared, as the test of m_columns in the next line
        // comes first.
        auto it = m_columns ? m_columns->find(id) : COLUMN_MAP::const_iterator();
        m_visible.push_back({id, m_columns && it != m_columns->end() ? DefaultPixelWidth(it->second) : 0});
    };
    add(0);
    for (int i = 0; i < count; ++i) add(static_cast<int>(ListBoxItemData(shown, i)));

    char title[kTitleSize] = {};
    GetDlgItemTextA(dialog, kIdTableName, title, sizeof title);
    CFrontClient::SetTableName(title, m_tableWindow);
    m_title = title;
    // The owner is asked when m_visible and the title are already new, so it judges the finished
    // state.
    if (!m_owner || m_owner->OnEditDialogApply(dialog)) return 1;
    m_visible = kept;
    return 0;
}

int CYPluginTableView::ForwardEditDialogCommand(LPARAM lParam, int controlId, int code) {
    return m_owner ? m_owner->OnEditDialogCommand(lParam, static_cast<uint16_t>(controlId), static_cast<uint16_t>(code))
                   : 0;
}

INT_PTR CALLBACK EditTableDefaultDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    CYPluginTableView* view = GetViewBeingCreated();
    if (!g_pluginModule || !view) return 0;
    switch (message) {
        case WM_INITDIALOG: {
            // Must come before the filling and updating below, as both return at once while the
            // view has no dialog.
            view->SetEditDialog(dialog);
            if (HFONT font = g_pluginModule->GetHostAppearance().dialogFont) CVemoPluginModule::SetFontAll(dialog, font);
            CenterWindowInWorkArea(dialog);
            SetMoveButtonIcons(GetDlgItem(dialog, kIdUpButton), GetDlgItem(dialog, kIdDownButton));
            char title[kTitleSize];
            CopyTextToBuffer(title, sizeof title, view->GetTitle());
            CFrontClient::SetTableName(title, view->GetTableWindow());
            SetDlgItemTextA(dialog, kIdTableName, title);
            SetWindowTextA(dialog, view->GetName());
            view->FillEditDialog();
            view->UpdateEditDialogButtons();
            // On unless the ini file turns it off. The lists are made searchable only after they
            // have been filled with plain list-box messages.
            if (ReadIniInt("general", "use-searching-in-list-boxes", 1, g_pluginModule->GetIniFileName().c_str())) {
                ycontrols::SearchLB::Create(GetDlgItem(dialog, kIdAvailableList));
                ycontrols::SearchLB::Create(GetDlgItem(dialog, kIdSelectedList));
            }
            // Returning 0 from WM_INITDIALOG keeps the focus on the table name, where
            // FillEditDialog put it; a nonzero result would let the system move it to the first
            // control.
            return 0;
        }
        case WM_DESTROY:
            // A window gets WM_DESTROY before its children are destroyed, so the buttons can still
            // give their icons back.
            DestroyMoveButtonIcons(GetDlgItem(dialog, kIdUpButton), GetDlgItem(dialog, kIdDownButton));
            return 0;
        case WM_COMMAND: {
            INT_PTR result = 1;
            // The whole wParam is compared, so a case matches only with a notification code of 0,
            // which for a button is a click. A selection change in a list box has a code in the
            // high word and goes to the default branch.
            switch (wParam) {
                case IDOK:
                    // Texts that fail the check leave the dialog open. A change that was not
                    // applied ends it with 2, the same result as Cancel.
                    if (CheckEditTexts(dialog, true)) EndDialog(dialog, view->ApplyEditDialog() ? 1 : 2);
                    return 1;
                case IDCANCEL: EndDialog(dialog, 2); return 1;
                case 9: return 1;
                case kIdAddButton: AddListBoxItems(dialog, kIdAvailableList, kIdSelectedList, true); break;
                case kIdAddAllButton: AddListBoxItems(dialog, kIdAvailableList, kIdSelectedList, false); break;
                case kIdRemoveButton: RemoveListBoxSelection(dialog, kIdSelectedList); break;
                case kIdClearButton: SendDlgItemMessageA(dialog, kIdSelectedList, LB_RESETCONTENT, 0, 0); break;
                case kIdUpButton: MoveListBoxSelectionUp(dialog, kIdSelectedList); break;
                case kIdDownButton: MoveListBoxSelectionDown(dialog, kIdSelectedList); break;
                default:
                    // A nonzero answer of the owner turns the dialog procedure's own result into
                    // 0.
                    if (view->ForwardEditDialogCommand(lParam, LOWORD(wParam), HIWORD(wParam))) result = 0;
                    break;
            }
            // Reached by notifications too, so the buttons also follow a mere change of selection.
            view->UpdateEditDialogButtons();
            return result;
        }
        default: return 0;
    }
}
