// The dialog in which the user chooses a table's shown columns, their order and the table's name, and
// the list-box chores it shares with the module's other two-list dialogs.
#pragma once

#include <windows.h>

// Control ids of the edit-table dialog and of the two-list dialogs.
constexpr int kIdTableNameLabel = 981;
constexpr int kIdAvailableCaption = 986;
constexpr int kIdSelectedCaption = 987;
constexpr int kIdTableName = 991;
constexpr int kIdAvailableList = 992;
constexpr int kIdAddButton = 993;
constexpr int kIdAddAllButton = 994;
constexpr int kIdRemoveButton = 995;
constexpr int kIdClearButton = 996;
constexpr int kIdSelectedList = 997;
constexpr int kIdUpButton = 998;
constexpr int kIdDownButton = 999;

// The host's icons of the up and down buttons.
constexpr int kIconMoveUp = 20108;
constexpr int kIconMoveDown = 20109;

// Copies the selected (or all) items of the source list box into the target, with their item data,
// after the target's current item, selected; the source keeps its items.
void AddListBoxItems(HWND dialog, int sourceId, int targetId, bool onlySelected);
void RemoveListBoxSelection(HWND dialog, int listId);
// Add and Add all follow the source list, Remove and Clear the target list.
void UpdateTransferButtons(HWND dialog, int sourceId, int targetId, int addId, int addAllId, int removeId,
                           int clearId);
// Up while the selection of the list does not start at its first item, down while it does not end at
// its last.
void UpdateMoveButtons(HWND dialog, int listId, int upId, int downId);
void SetMoveButtonIcons(HWND upButton, HWND downButton);
void DestroyMoveButtonIcons(HWND upButton, HWND downButton);

// The number of items of a list box and the data of one, for plain and searchable list boxes alike.
int ListBoxItemCount(HWND list);
LPARAM ListBoxItemData(HWND list, int index);
