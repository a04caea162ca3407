// The position rollover's pages of the settings sheet and what the rollover-parameter pages of every
// rollover kind share: the rate fields, the REPO rates file fields and the individual per-client list.
// Each page is a dialog template with the sheet's four callbacks and its dialog procedure. The pages
// under "Position rollover" follow its "Roll over spot positions" box at once through the event bus,
// before anything is saved.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "framework/support/event_bus.h"
#include "records/settings_records.h"
#include "resources/rollover_pages_ids.h"
#include "settings/ui/settings_pages.h"
#include "settings/fx_settings.h"
#include "settings/ui/settings_pages.h"

class CVantrel_Settings;

using ClientRepoParamsMap = std::map<std::string, CLIENT_REPO_PARAMS>;
using PageEnableFn = void (*)(HWND page, void* argument);

// The host's dialog font on the page and its controls, at WM_INITDIALOG of a page that does not pass
// its messages on to the sheet's scrolling procedure.
void InitRolloverPageFont(HWND page);

// ----- the rate fields and the REPO rates file of a kind's page
// REPO rates (percent, 4 decimals; 2 on the FX page) and compensations (percent, 2 decimals) by side.
void LoadRolloverRateFields(int kind, CVantrel_Settings* settings, HWND page);
// Stores both sides' rates as the page holds them (a field the page cannot read keeps the stored rate).
void SaveRolloverRateFields(int kind, CVantrel_Settings* settings, HWND page);
void LoadRatesFileFields(HWND page, int kind);
void SaveRatesFileFields(CVantrel_Settings* settings, HWND page, int kind);
void EnableRatesFileFields(HWND page, bool enabled);
// False when a file is wanted and none chosen; the message names the box and "..." gets the focus.
bool CheckRatesFileField(HWND page, bool show);
// The first step of a kind page's dialog procedure: the comment limits and the path field at creation,
// the box and the file chooser of the rates file.
void HandleRatesFileCommands(HWND page, UINT message, WPARAM wParam, LPARAM lParam, PageEnableFn enable,
                             void* argument);

// ----- the individual per-client parameters list 1056
// The columns of the kind: rate and term by side for a kind whose clients have terms, the rates only for
// the others.
bool SetupParamsList(HWND list, int kind);
void FillParamsList(HWND list, const ClientRepoParamsMap& records);
// The list's context is the list itself, which keeps each column's data id in its header.
int ParamsListCellText(void* list, int line, void* record, int column, char* text, int size, void* value);
int CompareParamsRows(void* context, void* a, void* b, LPARAM, LPARAM);
// The client's own parameters dialog of the kind; a new record may not take a listed client. True on OK.
bool EditClientRolloverParams(CLIENT_REPO_PARAMS& record, const ClientRepoParamsMap& records, HWND page, int kind);
// The list's buttons and notifications over the page's record; `enable` runs after every change.
// `newRecord` prepares a new record's parameters; null gives both sides.
void OnParamsListCommand(HWND page, PAGE_PARAMS& params, int controlId, int kind, PageEnableFn enable,
                         void (*newRecord)(HWND page, CLIENT_REPO_PARAMS& record) = nullptr);
void OnParamsListNotify(HWND page, PAGE_PARAMS& params, LPARAM lParam, int kind, PageEnableFn enable);
// Edit and Remove with a selected row, Clear with a data row, all of them only while `on`.
void EnableParamsListButtons(HWND page, const PAGE_PARAMS* params, bool on);

// ----- what every kind's "Rollover parameters" page with the client list shares
// A box of the page above switches the page at once, before anything is saved: the record's `enabled`
// follows the event's first argument and the page's enable callback runs.
template <PageEnableFn kEnable>
bool FollowPageSwitch(void* subscriber, int, intptr_t on, intptr_t, intptr_t) {
    HWND page = static_cast<HWND>(subscriber);
    if (PAGE_PARAMS* params = PageParams<PAGE_PARAMS>(page)) {
        params->enabled = on != 0;
        kEnable(page, nullptr);
    }
    return false;
}

struct ROLLOVER_PARAMS_PAGE_KIND {
    int kind;
    int switchEvent;         // the event of the box that switches the page
    EventCallback onSwitch;  // FollowPageSwitch of `enable`
    PageEnableFn enable;
};

// The first step of such a page's dialog procedure: the rates file's commands; at creation the host's
// font, the page's record over the client list (`enabled` as `PAGE_PARAMS` starts it), the REPO rate
// edits taking numbers, the list's columns and the subscription to the switch; at destruction the
// subscription and the record go; the list's notifications.
void OnRolloverParamsPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ROLLOVER_PARAMS_PAGE_KIND& kind);

// ----- the pages
void PositionRolloverPage_Load(HWND page, void* settings);
void PositionRolloverPage_Enable(HWND page, void* unused);
int PositionRolloverPage_Validate(HWND page, int report);
void PositionRolloverPage_Save(HWND page, void* settings);
INT_PTR CALLBACK PositionRolloverPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void PosRolloverParamsPage_Load(HWND page, void* settings);
void PosRolloverParamsPage_Enable(HWND page, void* unused);
int PosRolloverParamsPage_Validate(HWND page, int report);
void PosRolloverParamsPage_Save(HWND page, void* settings);
INT_PTR CALLBACK PosRolloverParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void PosOrderParamsPage_Load(HWND page, void* settings);
void PosOrderParamsPage_Enable(HWND page, void* unused);
int PosOrderParamsPage_Validate(HWND page, int report);
void PosOrderParamsPage_Save(HWND page, void* settings);
INT_PTR CALLBACK PosOrderParamsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void ClassesInstrumentsPage_Load(HWND page, void* settings);
void ClassesInstrumentsPage_Enable(HWND page, void* unused);
int ClassesInstrumentsPage_Validate(HWND page, int report);
void ClassesInstrumentsPage_Save(HWND page, void* settings);
INT_PTR CALLBACK ClassesInstrumentsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void InternalClosingPage_Load(HWND page, void* settings);
void InternalClosingPage_Enable(HWND page, void* unused);
int InternalClosingPage_Validate(HWND page, int report);
void InternalClosingPage_Save(HWND page, void* settings);
INT_PTR CALLBACK InternalClosingPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The features the sheet registers.
extern const SETTINGS_PAGE_FEATURE kPositionRolloverPage;
extern const SETTINGS_PAGE_FEATURE kPosRolloverParamsPage;
extern const SETTINGS_PAGE_FEATURE kPosOrderParamsPage;
extern const SETTINGS_PAGE_FEATURE kClassesInstrumentsPage;
extern const SETTINGS_PAGE_FEATURE kInternalClosingPage;
