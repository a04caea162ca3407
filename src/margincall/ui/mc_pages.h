// What the margin-call pages of the settings sheet share. Each page is a dialog template and free
// functions the sheet calls: load (page, settings), enable (page, ignored), validate (page, report,
// ignored) -> 1 valid / 0 invalid, save (page, settings; ends with OnSettingsPageClosed) and its dialog
// procedure. A load or save with a null page or settings does nothing, OnSettingsPageClosed included.
#pragma once

#include <windows.h>

#include <string>

#include "margincall/ui/send_options_page.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"

// The window property of a path field that owns the chosen file's full path.
extern const char kPathProp[];  // "PATH_PROP"

// The full path the field remembers; empty while it shows "Choose".
std::string GetPathField(HWND page, int controlId);
// Makes the field remember the path and show its file name, shortened with an ellipsis to fit; a null
// or empty path empties it ("Choose"). Returns what the final SetWindowText returned.
BOOL InitPathField(HWND page, int controlId, const char* path);
// Frees the path the field remembers, as its page goes: the field, going too, is not shown "Choose".
void ReleasePathField(HWND page, int controlId);
// A click on a notice template field: the file dialog of notice templates with the page as owner; a
// chosen file goes into the field, a cancelled dialog keeps its path. True when a file was chosen.
bool ChooseTemplateField(HWND page, int controlId);

// The icons of the toggles beside the SMS template fields, and a page's toggle table row.
constexpr int kSmsToggleIcon = IDI_SMS_TEMPLATE;
constexpr int kSmsToggleIconDark = IDI_SMS_TEMPLATE_DARK;
// Pressed: the SMS notice uses the e-mail template, so the kind's "...UseSmsTemplate" is false.
void LoadSmsTemplateToggle(HWND page, int controlId, bool useSmsTemplate);
bool SmsTemplateToggleUse(HWND page, int controlId);

// The controls through which a page edits a margin-call kind's sending options: notify checks by
// message index, option checks by option index (the schedule boxes), the edit of the option list (the
// send times, 0 for none) and the text edits by text index (the e-mail subjects). Built before the first
// page exists and never changed.
struct SEND_OPTIONS_CONTROLS {
    PageControlMap notify;
    PageControlMap options;
    int listEdit = 0;
    PageControlMap texts;
};
void LoadSendOptionsControls(const MCALL_SEND_OPTIONS* options, HWND page, const SEND_OPTIONS_CONTROLS& controls);
void SaveSendOptionsControls(MCALL_SEND_OPTIONS& options, HWND page, const SEND_OPTIONS_CONTROLS& controls);
void EnableSendOptionsControls(HWND page, const SEND_OPTIONS_CONTROLS& controls);
void UpdateSendOptionsControls(HWND page, int controlId, int code, const SEND_OPTIONS_CONTROLS& controls);
bool ValidateSendOptionsControls(HWND page, const SEND_OPTIONS_CONTROLS& controls);

// Tells the user that a field is wrong: the message (a string id with one "%s") names the field by its
// label's text, in the host's message box captioned "Error" with the error icon; the field gets the
// focus and, when it is an edit, its whole text selected.
void ReportInvalidField(HWND page, int fieldId, int labelId, int messageId);
// Asks in the host's message box captioned "Attention" with OK and Cancel; true on OK only.
bool ConfirmOnPage(HWND page, const std::string& text);
// The page's font, at WM_INITDIALOG before anything else.
void InitMarginCallPage(HWND page);
