// The margin positions rollover's pages of the settings sheet: "Margin positions rollover", which
// refuses "Consider trade volumes of previous rollovers" while a phase has no comment for its clients'
// orders, and under each of its two phases "Rollover parameters" and "Order parameters". The sheet
// lists them only with the "TypeS" closing style.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "rollover/ui/pages/rollover_pages.h"
#include "resources/margin_rollover_pages_ids.h"

constexpr int kMarginPhase1Kind = 1;
constexpr int kMarginPhase2Kind = 2;
// The leverage filter slot of the phase-1 rollover's templates.
constexpr int kMarginRolloverFilterSlot = 5;

// The working record of a phase's "Rollover parameters" page: the list and clients' parameters of every
// rollover page, and the phase's codes, the trade accounts of phase 1 or the classes of phase 2.
struct PHASE_PAGE_PARAMS : PAGE_PARAMS {
    explicit PHASE_PAGE_PARAMS(HWND listWindow) : PAGE_PARAMS(listWindow) { enabled = true; }
    std::set<std::string> codes;
};

void MarginRolloverPage_Load(HWND page, void* settings);
int MarginRolloverPage_Validate(HWND page, int report);
void MarginRolloverPage_Save(HWND page, void* settings);
INT_PTR CALLBACK MarginRolloverPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Event 1016: a = the phase, b = the length of its comment for clients. Never handles the event.
bool MarginRolloverPage_OnClientCommentChanged(void* page, int eventId, INT_PTR a, INT_PTR b, INT_PTR c);

void RolloverPhase1OrdersPage_Load(HWND page, void* settings);
int RolloverPhase1OrdersPage_Validate(HWND page, int report);
void RolloverPhase1OrdersPage_Save(HWND page, void* settings);
INT_PTR CALLBACK RolloverPhase1OrdersPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void RolloverPhase2OrdersPage_Load(HWND page, void* settings);
int RolloverPhase2OrdersPage_Validate(HWND page, int report);
void RolloverPhase2OrdersPage_Save(HWND page, void* settings);
INT_PTR CALLBACK RolloverPhase2OrdersPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void RolloverPhase1Page_Load(HWND page, void* settings);
void RolloverPhase1Page_Enable(HWND page, void* unused);
int RolloverPhase1Page_Validate(HWND page, int report);
void RolloverPhase1Page_Save(HWND page, void* settings);
INT_PTR CALLBACK RolloverPhase1Page_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void RolloverPhase2Page_Load(HWND page, void* settings);
void RolloverPhase2Page_Enable(HWND page, void* unused);
int RolloverPhase2Page_Validate(HWND page, int report);
void RolloverPhase2Page_Save(HWND page, void* settings);
INT_PTR CALLBACK RolloverPhase2Page_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The features the sheet registers. Page 205 keeps its own dialog procedure while the stock market is
// disabled, so that the comment flags exist whatever the market.
extern const SETTINGS_PAGE_FEATURE kMarginRolloverPage;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase1Page;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase1OrdersPage;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase2Page;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase2OrdersPage;
