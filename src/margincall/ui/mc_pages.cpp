/*
 * Gives the margin-call pages their path fields, send-option calls and message boxes. A path field
 * keeps the full path in a heap string attached to the control as a window property, while its
 * caption shows only the fitted file name. InitPathField replaces that string, GetPathField copies
 * it out, and ReleasePathField has to run before the control is gone or the string leaks. The
 * send-option functions unpack one SEND_OPTIONS_CONTROLS record into the separate arguments of the
 * functions that do the work.
 */
#include "margincall/ui/mc_pages.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/window_utils.h"
#include "framework/ui/dialog_controls.h"
#include "pickers/file_choice.h"
#include "platform/vazozu.h"
#include "resources/resource.h"

const char kPathProp[] = "PATH_PROP";

namespace {

constexpr int kFileNameLength = 260;

HFONT PageFont() { return g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont : nullptr; }

// The file name shortened with an ellipsis to the button's width less its margins.
std::string FittedFileName(HWND control, const char* path) {
    const char* name = path;
    // Both separators count, so "C:\a/b.txt" gives "b.txt"; a path without any is shown whole.
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/') name = c + 1;
    }
    // The extra zeroed byte keeps the string terminated, as strncpy adds no terminator when the
    // name fills all 260 characters.
    char shown[kFileNameLength + 1] = {};
    strncpy(shown, name, kFileNameLength);
    HDC dc = GetDC(control);
    if (!dc) return shown;
    const int saved = SaveDC(dc);
    HFONT font = PageFont();
    if (!font) font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    if (font) SelectObject(dc, font);
    SIZE size = {1000, 1000};
    const int themed = ycontrols::themes::MeasureString(dc, shown, font, &size) ? size.cx : 0;
    const int measured = MeasureTextWidth(font, shown);
    RECT client = {};
    GetClientRect(control, &client);
    const int available = client.right - client.left - 10;
    // PathCompactPathA works with GDI widths, while the themed text may come out wider or
    // narrower, so the room is scaled by the ratio. With 120 measured, 100 themed and 150
    // available, the limit becomes 180. Without a themed width the room is used as it is.
    const int width = themed > 0 ? MulDiv(measured, available, themed) : available;
    // A negative width cast to UINT would become a huge limit and switch the shortening off, hence
    // the floor of 0.
    PathCompactPathA(dc, shown, static_cast<UINT>(width > 0 ? width : 0));
    // Puts the earlier font back into the device context before it is released.
    RestoreDC(dc, saved);
    ReleaseDC(control, dc);
    return shown;
}

}  // namespace

std::string GetPathField(HWND page, int controlId) {
    const auto* path = static_cast<const char*>(GetPropA(DialogItem(page, controlId), kPathProp));
    return path ? path : "";
}

// RemovePropA hands back the stored pointer, or null when there is none, and free ignores null;
// releasing an empty field therefore does nothing.
void ReleasePathField(HWND page, int controlId) { free(RemovePropA(DialogItem(page, controlId), kPathProp)); }

BOOL InitPathField(HWND page, int controlId, const char* path) {
    // Setting the property again would replace the old pointer without freeing it. As the old
    // string goes first, `path` must not point into it.
    ReleasePathField(page, controlId);
    HWND control = DialogItem(page, controlId);
    if (!path || !*path) return SetWindowTextA(control, LoadResString(IDS_CHOOSE).c_str());
    char* copy = _strdup(path);
    // The property owns the copy only once SetPropA succeeds; until then it has to be freed here.
    if (copy && !SetPropA(control, kPathProp, copy)) free(copy);
    return SetWindowTextA(control, FittedFileName(control, path).c_str());
}

bool ChooseTemplateField(HWND page, int controlId) {
    std::string path;
    if (!ChooseFileDialog(page, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_NOTIFY_TEMPLATE, path)) return false;
    InitPathField(page, controlId, path.c_str());
    return true;
}

void LoadSmsTemplateToggle(HWND page, int controlId, bool useSmsTemplate) {
    SetDialogItemCheck(page, controlId, useSmsTemplate ? BST_UNCHECKED : BST_CHECKED);
}

// The reverse of LoadSmsTemplateToggle: true is loaded as unchecked, and unchecked reads back as
// true.
bool SmsTemplateToggleUse(HWND page, int controlId) { return DialogItemCheck(page, controlId) != BST_CHECKED; }

void LoadSendOptionsControls(const MCALL_SEND_OPTIONS* options, HWND page, const SEND_OPTIONS_CONTROLS& controls) {
    // Loading, saving and validating leave out controls.notify; only enabling and updating are
    // given the notify checks.
    LoadSendOptionsPage(options, page, controls.options, controls.listEdit, controls.texts);
}

void SaveSendOptionsControls(MCALL_SEND_OPTIONS& options, HWND page, const SEND_OPTIONS_CONTROLS& controls) {
    SaveSendOptionsPage(options, page, controls.options, controls.listEdit, controls.texts);
}

void EnableSendOptionsControls(HWND page, const SEND_OPTIONS_CONTROLS& controls) {
    // Calls the overload that takes the separate maps, not itself.
    EnableSendOptionsControls(controls.notify, page, controls.options, controls.listEdit, controls.texts);
}

void UpdateSendOptionsControls(HWND page, int controlId, int code, const SEND_OPTIONS_CONTROLS& controls) {
    UpdateSendOptionsPage(page, controlId, code, controls.notify, controls.options, controls.listEdit, controls.texts);
}

bool ValidateSendOptionsControls(HWND page, const SEND_OPTIONS_CONTROLS& controls) {
    return ValidateSendOptionsPage(page, controls.options, controls.listEdit, controls.texts);
}

void ReportInvalidField(HWND page, int fieldId, int labelId, int messageId) {
    char text[512];
    // The label's text is an argument, not part of the format, so a percent sign in it is printed
    // as it stands. The message is cut at 511 characters.
    snprintf(text, sizeof text, LoadResString(messageId).c_str(), GetDlgItemString(page, labelId).c_str());
    HostMessageBox(page, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
    HWND field = DialogItem(page, fieldId);
    SetFocus(field);
    char className[16] = {};
    GetClassNameA(field, className, sizeof className);
    // Window class names ignore case, hence _stricmp. A longer class name is truncated to the
    // buffer and simply fails to match; such a field gets the focus alone.
    if (_stricmp(className, "Edit") == 0) SendMessageA(field, EM_SETSEL, 0, -1);
}

bool ConfirmOnPage(HWND page, const std::string& text) {
    return HostMessageBox(page, text.c_str(), LoadResString(IDS_ATTENTION).c_str(), MB_OKCANCEL | MB_ICONINFORMATION) ==
           IDOK;
}

void InitMarginCallPage(HWND page) { CVemoPluginModule::SetFontAll(page, PageFont()); }
