// The two-list pickers the module's dialogs and pages share: class codes, clients and an ordered list
// of donor clients. Each works on the caller's containers and changes them only on OK.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "framework/ui/select_dialogs.h"
#include "records/client_keys.h"

// Class codes: every item owns a heap copy of its code.
class CVantrel_SelectClassesDlg : public CSelectFromListDlg {
public:
    CVantrel_SelectClassesDlg(const std::set<std::string>& available, std::set<std::string>& selected);
    ~CVantrel_SelectClassesDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;
    void LoadControls() override;
    void SaveControls() override;
    void MoveToSelected(HWND source, int index, bool partial) override;
    void MoveToAvailable(HWND source, int index, bool partial) override;
    void ClearList(int listId) override;

private:
    void AddClassItem(HWND list, const char* code);
    void MoveItem(HWND source, int index, bool partial, int destinationId);

    const std::set<std::string>& m_available;
    std::set<std::string>& m_selected;
};

bool RunSelectClassesDlg(HWND parent, const std::set<std::string>& available, std::set<std::string>& selected);

using ClientKeyVector = std::vector<const FIRM_CLIENT_TAG*>;

// Binary search in a vector sorted by `compare`: the index of an equal element, or -1 with the
// insertion position in `position` (0 for an empty vector).
int FindSortedPosition(const FIRM_CLIENT_TAG* key, const ClientKeyVector& keys,
                       int (*compare)(const FIRM_CLIENT_TAG&, const FIRM_CLIENT_TAG&), int* position);

// Clients: both lists are virtual lists over sorted vectors of pointers into the available set, so that
// tens of thousands of clients move without a string per item.
class CVantrel_SelectClientsDlg : public CSelectFromListDlg {
public:
    CVantrel_SelectClientsDlg(const std::set<FIRM_CLIENT_TAG>& available, std::set<FIRM_CLIENT_TAG>& selected);
    ~CVantrel_SelectClientsDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void LoadControls() override;
    void SaveControls() override;
    void MoveToSelected(HWND source, int index, bool partial) override;
    void MoveToAvailable(HWND source, int index, bool partial) override;
    void ClearList(int listId) override;
    void MoveItems(int sourceId, int destinationId, const std::vector<int>& indexes) override;

private:
    void MoveOne(ClientKeyVector& from, ClientKeyVector& to, int fromId, int toId, int index, bool partial);
    void Refill(int listId);

    const std::set<FIRM_CLIENT_TAG>& m_available;
    std::set<FIRM_CLIENT_TAG>& m_selected;
    ClientKeyVector m_availableKeys;
    ClientKeyVector m_selectedKeys;
};

// Donor clients: the selected list keeps the user's order, set with Up and Down.
class CVantrel_SelectDonorsDlg : public CSelectFromListDlg {
public:
    CVantrel_SelectDonorsDlg(const std::set<FIRM_CLIENT_TAG>& available, std::vector<FIRM_CLIENT_TAG>& selected);
    ~CVantrel_SelectDonorsDlg() override;

    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;
    void LoadControls() override;
    void SaveControls() override;
    void MoveToSelected(HWND source, int index, bool partial) override;
    void MoveToAvailable(HWND source, int index, bool partial) override;

private:
    void MoveItem(HWND source, int index, bool partial, int destinationId);

    const std::set<FIRM_CLIENT_TAG>& m_available;
    std::vector<FIRM_CLIENT_TAG>& m_selected;
};
