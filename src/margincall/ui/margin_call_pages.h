// The margin-call pages of the settings sheet that every kind shares: "Sending margin calls" (when the
// mode switches on by itself, how often a notice may go again, how the user is told, which clients
// never get one), "Sending by e-mail" (the SMTP channel) and "Data storage" (the database the writer
// fills). Each follows the page contract of margincall/ui/mc_pages.h.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "records/client_keys.h"
#include "settings/ui/settings_pages.h"

class CVantrel_Settings;

// What the "Sending margin calls" page reads of the margin pass, installed by the module when it builds
// the sheet: `watch` has the copy called once, before the pass's clients next change (false when there
// is no pass to watch), `forget` takes a reader off, `clients` gives the pass's clients as they are.
// Without a record the page offers the excluded clients alone.
struct PASS_CLIENTS_SOURCE {
    bool (*watch)(void* reader, void (*copy)(void* reader));
    void (*forget)(void* reader);
    std::set<FIRM_CLIENT_TAG> (*clients)();
};
// The record stays the caller's; null takes it away.
void SetPassClientsSource(const PASS_CLIENTS_SOURCE* source);

// The record of a page with a "Change password" button: the settings of the load, the password typed
// and confirmed (it reaches the settings only at save, and only protected), and whether there is one.
struct PASSWORD_PAGE_PARAMS {
    CVantrel_Settings* settings = nullptr;
    std::string password;
    bool changed = false;
};
// The password dialog on the page's record; on OK the record keeps the new password.
void ChangePagePassword(HWND page);

void SendingMarginCallsPage_Load(HWND page, void* settings);
void SendingMarginCallsPage_Enable(HWND page, void* unused);
int SendingMarginCallsPage_Validate(HWND page, int report);
void SendingMarginCallsPage_Save(HWND page, void* settings);
INT_PTR CALLBACK SendingMarginCallsPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void EmailSendingPage_Load(HWND page, void* settings);
void EmailSendingPage_Enable(HWND page, void* unused);
int EmailSendingPage_Validate(HWND page, int report);
void EmailSendingPage_Save(HWND page, void* settings);
INT_PTR CALLBACK EmailSendingPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void DataStoragePage_Load(HWND page, void* settings);
void DataStoragePage_Enable(HWND page, void* unused);
int DataStoragePage_Validate(HWND page, int report);
void DataStoragePage_Save(HWND page, void* settings);
INT_PTR CALLBACK DataStoragePage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

extern const SETTINGS_PAGE_FEATURE kSendingMarginCallsPage;
extern const SETTINGS_PAGE_FEATURE kEmailSendingPage;
extern const SETTINGS_PAGE_FEATURE kDataStoragePage;
