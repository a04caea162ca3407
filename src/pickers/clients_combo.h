// The combo box from which a dialog picks one client among a set: it shows the current choice (nothing,
// one client, or a row that counts the chosen clients), builds the full list only when the user first
// opens or focuses it, and follows its notifications. The owning dialog keeps the client sets; every
// client item carries a pointer to its key in them.
#pragma once

#include <windows.h>

#include <set>
#include <vector>

#include "records/client_keys.h"

// Non-zero to list the client.
using ClientsComboFilter = int (*)(const FIRM_CLIENT_TAG& client, LPARAM userData);

// Item data of the row that counts the chosen clients.
constexpr LPARAM kCountRowData = -1;

// The deferred-fill parameters kept on the combo box until the full list is built.
struct sFillClientsComboParams {
    const std::set<FIRM_CLIENT_TAG>* clients = nullptr;
    int marketGate = 0;
    ClientsComboFilter filter = nullptr;
    LPARAM userData = 0;
};

// Shows the selection and leaves the full list of `clients` to be built on first use; with the market
// gate set only clients of an enabled market are listed then.
void FillClientsCombo(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, std::set<FIRM_CLIENT_TAG>* selected,
                      int marketGate, ClientsComboFilter filter, LPARAM userData);
// The same over an ordered list of chosen clients (donors).
void FillDonorsCombo(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, std::vector<FIRM_CLIENT_TAG>* selected,
                     int marketGate, ClientsComboFilter filter, LPARAM userData);
// Builds the full list when the combo still waits for it (first focus, drop-down, choice or "...").
void EnsureClientsComboFilled(HWND combo);
// Every WM_COMMAND notification of the combo box.
void OnClientsComboNotify(HWND combo, int notifyCode, std::set<FIRM_CLIENT_TAG>* selected);
void OnDonorsComboNotify(HWND combo, int notifyCode, std::vector<FIRM_CLIENT_TAG>* selected);
// The "..." button: the picker over the listed and the chosen clients; 1 on OK (the selection and the
// combo then show the new choice), else 0 with both unchanged.
int ChooseClientsForCombo(HWND combo, std::set<FIRM_CLIENT_TAG>* selected);
int ChooseDonorsForCombo(HWND combo, std::vector<FIRM_CLIENT_TAG>* selected);
// Before the combo box is destroyed.
void FreeClientsComboParams(HWND combo);
// Appends the clients that pass, in the set's order, after what the combo holds (emptied first with
// `reset`).
void FillClientsComboItems(HWND combo, const std::set<FIRM_CLIENT_TAG>* clients, bool reset, int marketGate,
                           ClientsComboFilter filter, LPARAM userData);
// The combo shows the selection: nothing, the one client, or the count row.
void ShowClientsComboSelection(HWND combo, const std::set<FIRM_CLIENT_TAG>& selected);
void ShowDonorsComboSelection(HWND combo, const std::vector<FIRM_CLIENT_TAG>& selected);
