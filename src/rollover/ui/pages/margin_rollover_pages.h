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

struct MarginRolloverPage {
    static void Load(HWND page, void* settings);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    // Event 1016: a = the phase, b = the length of its comment for clients. Never handles the event.
    static bool OnClientCommentChanged(void* page, int eventId, INT_PTR a, INT_PTR b, INT_PTR c);
};

struct RolloverPhase1OrdersPage {
    static void Load(HWND page, void* settings);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct RolloverPhase2OrdersPage {
    static void Load(HWND page, void* settings);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct RolloverPhase1Page {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

struct RolloverPhase2Page {
    static void Load(HWND page, void* settings);
    static void Enable(HWND page, void* unused);
    static int Validate(HWND page, int report);
    static void Save(HWND page, void* settings);
    static INT_PTR CALLBACK DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
};

// The features the sheet registers. Page 205 keeps its own dialog procedure while the stock market is
// disabled, so that the comment flags exist whatever the market.
extern const SETTINGS_PAGE_FEATURE kMarginRolloverPage;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase1Page;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase1OrdersPage;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase2Page;
extern const SETTINGS_PAGE_FEATURE kRolloverPhase2OrdersPage;
