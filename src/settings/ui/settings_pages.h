// What every page of the module's sheet in the host's settings window shares: creating a page dialog
// through the host, the callbacks of a page whose feature is not available, the dialog procedure that
// makes a page scroll and puts icons on its buttons, and the handler that writes the INI file once the
// last page of an accepted sheet has saved.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/host/host_api.h"
#include "records/settings_records.h"
#include "settings/ini_formats.h"

class CVantrel_Settings;
class CVantrel_StorageController;

// The settings object that the sheet hands a page's callbacks as their context.
inline CVantrel_Settings* PageSettings(void* context) { return static_cast<CVantrel_Settings*>(context); }

// A page's own dialog procedure and callbacks; pages of features that do not supply them yet are shown
// as an empty page with the default callbacks.
struct SETTINGS_PAGE_FEATURE {
    DLGPROC procedure;
    SettingsPageLoadFn load;
    SettingsPageEnableFn enable;
    SettingsPageValidateFn validate;
    SettingsPageSaveFn save;
};

// One entry of a page's button-image table: control id, icon for the normal theme, icon for theme 2.
// A table ends with an entry whose control id is 0; a page passes it as its dialog's creation parameter.
struct PAGE_BUTTON_IMAGE {
    int controlId;
    int iconId;
    int theme2IconId;
};

// The windows of the pages of the open sheet that have not saved yet.
std::set<HWND>& SettingsPagesAwaitingSave();
// Set once the open sheet's last page saved and the file was written: one OK writes the file once.
// Cleared when the sheet's pages are made.
bool& SettingsSheetWritten();
// Set while the sheet is open to the "Sending margin calls" page's "Always allow manual sending"; the
// margin-call pages read it when they validate. Cleared once the sheet is saved.
bool& SheetManualSendingFlag();

// What a page dialog is handed when it is made (its WM_INITDIALOG parameter, read there only): its
// button-image table, null for none, and the module's store, for the page that offers the stored clients.
struct SETTINGS_PAGE_START {
    const PAGE_BUTTON_IMAGE* images;
    const CVantrel_StorageController* storage;
};

// A page dialog of the template in the module's language, created by the host in the parent window with
// the procedure when the page is available, else with ScrollingPageProc. Null when the host made none.
// The number fields of the template (resources/number_fields.h) are read by their rules: shown with
// thousands separators, their typing checked before the procedure hears of a change, and their texts
// checked before the page's own check (ValidatePage).
HWND CreateSettingsPage(bool available, int templateId, HWND parent, DLGPROC procedure,
                        const SETTINGS_PAGE_START& start);
// The template the page was made of; 0 for a window no page.
int SettingsPageTemplate(HWND page);
// The value of a number field of the page as its rule reads the text; `fallback` when the text does not
// read (a field not checked, being disabled) or the page has no such field.
double PageNumber(HWND page, int id, double fallback);
// The page's own callbacks, or the defaults of an unavailable page; the page's window is made first. An
// available page's load and save run with the settings object they are handed as the one the getters
// read (SettingsInUse), so that a page shows the values it saves; its check refuses first what every
// page refuses (a typed text holding a control character, CheckEditTexts; a number field's text its
// rule does not take), then runs the page's own.
void SetPageCallbacks(SETTINGS_PAGE& page, bool available, SettingsPageLoadFn load, SettingsPageEnableFn enable,
                      SettingsPageValidateFn validate, SettingsPageSaveFn save);
// At most 127 characters and the terminator.
void CopyPageTitle(char (&title)[128], const char* text);

// The default callbacks.
void LoadNothing(HWND page, void* context);
void DisablePageControls(HWND page, void* unused);
int AcceptPage(HWND page, int report);
void DefaultPageSave(HWND page, void* context);
BOOL CALLBACK EnableChildProc(HWND child, LPARAM enable);

// The dialog procedure every page ends with: fonts and button icons at creation, vertical scrolling
// over the height the page had when it was created.
INT_PTR CALLBACK ScrollingPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the page out of the pages awaiting save; when none is left, writes the settings to the module's
// INI file and clears the manual-sending flag.
void OnSettingsPageClosed(HWND page, CVantrel_Settings* settings);

// A page's own working record lives in the window property "PARAMS_PROP" of the page window from its
// WM_INITDIALOG to its WM_DESTROY; the page's callbacks skip what needs it when there is none.
extern const char kPageParamsProp[];  // "PARAMS_PROP"
void SetPageParams(HWND page, void* params);
void* GetPageParams(HWND page);
// Removes the property and hands back the record for the page to delete.
void* TakePageParams(HWND page);
template <class T>
T* PageParams(HWND page) {
    return static_cast<T*>(GetPageParams(page));
}

// The working record of a rollover settings page: its list of clients, whether the rollover is on
// (from "RolloverSpot" when made) and its copy of the clients' own parameters by client code.
struct PAGE_PARAMS {
    explicit PAGE_PARAMS(HWND list);

    HWND list;
    bool enabled;
    std::map<std::string, CLIENT_REPO_PARAMS> parameters;
};

// A page's clients are kept under keys of their firm codes: the first client whose firm code cannot be
// part of a settings key refuses the field, named by its label, with the code said and the focus on
// `focusId` (shown only when asked for). True when every firm code can.
void RefuseFirmCodeNotAKey(HWND page, const std::string& label, const char* firmCode, int focusId);
template <class Clients>
bool CheckFirmCodesAreKeys(HWND page, bool show, const Clients& clients, const std::string& label, int focusId) {
    for (const auto& client : clients) {
        if (IsSettingsKeyCode(client.GetFirmCode())) continue;
        if (show) RefuseFirmCodeNotAKey(page, label, client.GetFirmCode(), focusId);
        return false;
    }
    return true;
}

// A field refused on a page: "Value of field "%s" is not defined." (or, with `incorrect`, "... is
// incorrect.") naming the label text, under the error caption, with the focus on the control. Shown only
// when asked for; always false.
bool RefusePageField(HWND page, bool show, const char* label, int focusId, bool incorrect = false);

// A text field whose text is checked as it stands when the page is validated: its keystroke filter sees
// typing and pasting only, and a text set otherwise (by an accessibility or automation tool) would be
// saved as it reads. It gives its longest length as `room` and kTypedTextNoComma as its flag when it goes
// into a line of the orders export, whose fields a comma separates. The label is the text that names the
// field (0: the static text just before the field). A number field is checked by its rule (CreateSettingsPage).
constexpr int kTypedTextNoComma = 1;
struct TYPED_FIELD {
    int id;
    int labelId;
    int room;
    int flag;
};
// The first enabled field whose text is too long is refused with the room its field has, one with a comma
// where none may stand as such, named and focused; true when none is.
bool CheckTypedFields(HWND page, bool show, std::initializer_list<TYPED_FIELD> fields);
bool CheckTypedFields(HWND page, bool show, const std::vector<TYPED_FIELD>& fields);
