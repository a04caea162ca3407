// Dialogs in which the user moves items between an "available" and a "selected" list and orders the
// selected ones, and the column chooser of host list controls built on them.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/ui/base_dlg.h"
#include "framework/ui/host_list.h"

// The base of the two-list dialogs. It owns no items: a derived dialog fills the lists, says what
// moving one item means and reads the result back.
class CSelectFromListDlg : public CBaseDlg {
public:
    // An empty title keeps the template's caption.
    CSelectFromListDlg(const char* title, int templateId);
    ~CSelectFromListDlg() override;

    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnDestroy() override;
    void LoadControls() override;

    // Called once per moved item, from the last chosen index to the first. With `partial` the item
    // also leaves the source; without, the whole source list is moved and emptied through ClearList.
    virtual void MoveToSelected(HWND source, int index, bool partial) = 0;
    virtual void MoveToAvailable(HWND source, int index, bool partial) = 0;
    virtual int GetListCount(int listId);
    virtual void ClearList(int listId);
    virtual void UpdateCounters();
    virtual bool HasAvailableSelection();
    virtual bool HasAvailableItems();
    virtual bool HasSelectedItems();
    virtual bool CanMoveUp();
    virtual bool CanMoveDown();
    virtual void UpdateButtons();
    virtual void MoveItems(int sourceId, int destinationId, const std::vector<int>& indexes);
};

// Chooses which of the possible columns a list shows and in which order: the descriptors are every
// column that may be chosen, the values the chosen columns' data values in display order (rewritten
// on OK only).
class CSelectColumnsDlg : public CSelectFromListDlg {
public:
    CSelectColumnsDlg(const char* title, std::vector<LIST_COLUMN_DESC>* columns, std::vector<int>* values);
    ~CSelectColumnsDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;
    void MoveToSelected(HWND source, int index, bool partial) override;
    void MoveToAvailable(HWND source, int index, bool partial) override;
    void ClearList(int listId) override;

private:
    int AddColumnItem(int listId, int position, const LIST_COLUMN_DESC& column);

    std::vector<LIST_COLUMN_DESC>* m_columns;
    std::vector<int>* m_values;
};

// Runs the column chooser modally; true on OK, the values then hold the new choice.
bool RunSelectColumnsDlg(HWND parent, const char* title, std::vector<LIST_COLUMN_DESC>* columns,
                         std::vector<int>* values);
// The first descriptor with the data value, or null.
LIST_COLUMN_DESC* FindColumnDesc(int value, std::vector<LIST_COLUMN_DESC>& columns);
// Lets the user choose a live list control's columns and rebuilds the control with them, keeping
// each column's width in whole character units; the column with the fixed value always comes first.
// False when cancelled (the control is untouched). The control is a new window with the same id: the
// caller finds it again and attaches again what it had attached to the old one.
bool EditDlgListColumns(HWND list, const char* title, const std::vector<LIST_COLUMN_DESC>& columns, int fixedValue,
                        ListCellCallback sortCallback, ListCompareCallback defaultSort);
