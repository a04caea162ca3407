/*
 * Helpers that dialogs use to read and write control texts and numbers, fill and query combo and
 * list boxes, check input before it is accepted, and paint a list text with its item count. The
 * checks share one pattern: they return true when the input is acceptable, and otherwise, if asked
 * to show it, display a message and move the focus to the control concerned. The control to blame
 * is named by the static label that precedes it in the dialog.
 */
#include "framework/ui/dialog_controls.h"

#include <commctrl.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/ui/host_list.h"
#include "framework/ui/plugin_wnd.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "platform/vazozu.h"
#include "framework/host/framework_resource.h"

const char kTextColorProp[] = "TEXT_COLOR_PROP";

std::string GetWindowString(HWND window) {
    if (!window || !IsWindow(window)) return "";
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return "";
    // Leaves room for the terminator, then trims to what was actually read, because the reported
    // length may exceed the real one. A window that is gone or empty gives an empty string.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int read = GetWindowTextA(window, &text[0], length + 1);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}

std::string GetDlgItemString(HWND window, int id) { return GetWindowString(DialogItem(window, id)); }

double GetDlgItemDouble(HWND window, int id) { return CVemoPluginModule::GetItemDouble(window, id); }

void SetWindowNumber(HWND window, double value, int precision, bool group) {
    char plain[256];
    // A negative precision is treated as 0. The number is first formatted plainly, and the
    // separators are applied to that text in a second step.
    FormatDoubleFixed(value, static_cast<uint16_t>(precision < 0 ? 0 : precision), plain, sizeof plain);
    char shown[256];
    CVemoPluginModule::ApplyNumberSeparators(shown, sizeof shown, plain, true, group);
    SetWindowTextA(window, shown);
}

void SetDlgItemNumber(HWND window, int id, double value, int precision, bool group) {
    SetWindowNumber(DialogItem(window, id), value, precision, group);
}

namespace {
// The data is attached at the position the control returns, as a sorted control may not put the
// new item at the end. A null text adds nothing and gives -1.
int AddWithData(HWND control, UINT addMessage, WPARAM index, UINT dataMessage, const char* text, LPARAM data) {
    if (!text) return -1;
    const int position = static_cast<int>(SendMessageA(control, addMessage, index, reinterpret_cast<LPARAM>(text)));
    if (data != 0 && position != -1) SendMessageA(control, dataMessage, static_cast<WPARAM>(position), data);
    return position;
}
}  // namespace

int ComboAddItem(HWND combo, const char* text, LPARAM data) {
    return AddWithData(combo, CB_ADDSTRING, 0, CB_SETITEMDATA, text, data);
}

int ComboInsertItem(HWND combo, int index, const char* text, LPARAM data) {
    return AddWithData(combo, CB_INSERTSTRING, static_cast<WPARAM>(index), CB_SETITEMDATA, text, data);
}

void ComboResetContent(HWND combo) { SendMessageA(combo, CB_RESETCONTENT, 0, 0); }

// False means that nothing is selected, which keeps that case apart from an item whose data is 0.
// ComboGetSelectedInt gives 0 for both.
bool ComboGetSelectedData(HWND combo, LPARAM* data) {
    if (!combo || !data) return false;
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return false;
    *data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return true;
}

int ComboGetSelectedInt(HWND combo) {
    LPARAM data = 0;
    return ComboGetSelectedData(combo, &data) ? static_cast<int>(data) : 0;
}

// Tries in turn an exact match, ignoring case, then clearing the selection if asked, then writing
// the text into the combo's edit field, and finally the first item. The result is not always an
// index: clearing gives -1 even when it succeeds, and the text branch returns the outcome of
// SetWindowTextA.
int ComboSelectString(HWND combo, const char* text, bool clear) {
    if (text && text[0]) {
        const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        if (index != CB_ERR) return static_cast<int>(SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
    }
    if (clear) return static_cast<int>(SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0));
    if ((GetWindowLongPtrA(combo, GWL_STYLE) & CBS_DROPDOWN) && text && text[0]) return SetWindowTextA(combo, text);
    return static_cast<int>(SendMessageA(combo, CB_SETCURSEL, 0, 0));
}

int ListAddItem(HWND list, const char* text, LPARAM data) {
    return AddWithData(list, LB_ADDSTRING, 0, LB_SETITEMDATA, text, data);
}

int ListGetSelectedIndexes(HWND list, std::vector<int>* indexes) {
    if (indexes) indexes->clear();
    // Multiple-selection lists need their own messages, since LB_GETCURSEL reports the focused
    // item there and not the selection. The count is returned even when no vector is passed.
    if (GetWindowLongPtrA(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        const int count = static_cast<int>(SendMessageA(list, LB_GETSELCOUNT, 0, 0));
        if (count > 0 && indexes) {
            indexes->resize(static_cast<size_t>(count));
            const int got = static_cast<int>(
                SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(indexes->data())));
            indexes->resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
        return count > 0 ? count : 0;
    }
    const LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return 0;
    if (indexes) indexes->push_back(static_cast<int>(index));
    return 1;
}

namespace {
bool ItemHasValue(HWND item) {
    char className[64] = {};
    GetClassNameA(item, className, sizeof className);
    const LONG_PTR style = GetWindowLongPtrA(item, GWL_STYLE);
    if (strcmp(className, "ComboBox") == 0) {
        // The combo types are the values 1 to 3 in the two lowest style bits, so they are compared
        // under a mask; testing the CBS_DROPDOWN bit alone would match a drop-down list as well.
        if ((style & 3) == CBS_DROPDOWNLIST) return SendMessageA(item, CB_GETCURSEL, 0, 0) != CB_ERR;
        if ((style & 3) == CBS_DROPDOWN) return GetWindowTextLengthA(item) > 0;
        return false;
    }
    // A list box counts as filled as soon as it holds an item, selected or not, while a MultiList
    // needs a selected row. Classes not handled here count as empty.
    if (strcmp(className, "ListBox") == 0) return SendMessageA(item, LB_GETCOUNT, 0, 0) > 0;
    if (strcmp(className, "Edit") == 0) return GetWindowTextLengthA(item) > 0;
    if (IsWindowClass(item, "MultiList")) return GetSelectedRowData(item) != nullptr;
    return false;
}
}  // namespace

// A control that does not exist is treated like an empty one. With show false the check is silent
// and leaves the focus alone.
bool CheckRequiredItem(HWND dialog, int id, bool show, int labelId) {
    HWND item = DialogItem(dialog, id);
    if (item && ItemHasValue(item)) return true;
    if (show) {
        const std::string format = LoadResString(IDS_FIELD_NOT_DEFINED);
        const std::string label = GetDlgItemString(dialog, labelId);
        char text[513];
        snprintf(text, sizeof text, format.c_str(), label.c_str());
        HostMessageBox(dialog, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
        if (item) SetFocus(item);
    }
    return false;
}

std::string ControlLabelText(HWND control) {
    HWND label = control ? GetWindow(control, GW_HWNDPREV) : nullptr;
    char className[16] = {};
    // Walks back through the sibling windows to the nearest static control, which is the label if
    // the dialog places it before its field. The result drops the accelerator mark and trailing
    // colons and spaces, so "&Price: " becomes "Price".
    while (label && (!GetClassNameA(label, className, sizeof className) || _stricmp(className, "Static") != 0)) {
        label = GetWindow(label, GW_HWNDPREV);
    }
    if (!label) return "";
    char text[256] = {};
    GetWindowTextA(label, text, sizeof text);
    std::string name;
    for (const char* c = text; *c; ++c) {
        if (*c != '&') name += *c;
    }
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    return name;
}

namespace {

bool IsOfClass(HWND window, const char* name) {
    char className[16] = {};
    return window && GetClassNameA(window, className, sizeof className) && _stricmp(className, name) == 0;
}

BOOL CALLBACK FindEditWithControlCharacter(HWND child, LPARAM found) {
    if (!IsOfClass(child, "Edit")) return TRUE;
    const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
    // Read-only fields are skipped, because the user could not correct them.
    if (style & ES_READONLY) return TRUE;
    const bool lines = (style & ES_MULTILINE) != 0;
    for (const char c : GetWindowString(child)) {
        // Line breaks are accepted in multi-line edits only. The first offending edit is handed
        // back through the pointer in the parameter, and returning FALSE ends the enumeration.
        if (IsControlCharacter(static_cast<unsigned char>(c)) && !(lines && (c == '\r' || c == '\n'))) {
            *reinterpret_cast<HWND*>(found) = child;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

bool CheckEditTexts(HWND window, bool show) {
    HWND edit = nullptr;
    // The enumeration includes nested children, so the inner edit of an editable combo box is
    // checked too.
    EnumChildWindows(window, FindEditWithControlCharacter, reinterpret_cast<LPARAM>(&edit));
    if (!edit) return true;
    if (show) {
        // An editable combo box is named by the label before it, not before its own edit.
        HWND parent = GetParent(edit);
        HWND field = parent != window && IsOfClass(parent, "ComboBox") ? parent : edit;
        const std::string text = FormatResText(IDS_FIELD_CONTROL_CHARACTER, ControlLabelText(field).c_str());
        HostMessageBox(window, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
        SetFocus(edit);
        // Selects the whole text, so that typing replaces it.
        SendMessageA(edit, EM_SETSEL, 0, -1);
    }
    return false;
}

bool CheckTextRoom(HWND window, bool show, int id, size_t length, int room, const std::string& label) {
    // A negative room means no limit. With a room of 10, a text of 10 characters passes and one of
    // 11 is refused.
    if (room < 0 || length <= static_cast<size_t>(room)) return true;
    if (!show) return false;
    HWND control = GetDlgItem(window, id);
    const std::string name = label.empty() ? ControlLabelText(control) : label;
    HostMessageBox(window, FormatResText(IDS_FIELD_TOO_LONG, name.c_str(), room).c_str(),
                   LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
    if (control) SetFocus(control);
    return false;
}

// The three parts are compared as one version, the major number first, so 10.0 satisfies a request
// for 6.1 although its minor number is lower.
bool IsWindowsVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor) {
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = servicePackMajor;
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != 0;
}

LRESULT SetCueBanner(HWND edit, const char* text) {
    static std::once_flag once;
    static bool olderSystem = false;
    // The system version is looked up once and reused by later calls.
    std::call_once(once, [] { olderSystem = !IsWindowsVersionAtLeast(6, 0, 0); });
    std::string banner = text ? text : "";
    if (olderSystem && !banner.empty()) banner.insert(banner.begin(), ' ');
    // Passing -1 as the length makes the count include the terminator, so the buffer is sized for
    // both. The conversion is needed because EM_SETCUEBANNER takes a wide string even for an ANSI
    // window.
    const int length = MultiByteToWideChar(CP_ACP, MB_COMPOSITE, banner.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, MB_COMPOSITE, banner.c_str(), -1, &wide[0], length);
    return SendMessageW(edit, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Paints the control's text followed by the number of its items in brackets. When space runs short
// the text is cut, so that the count stays visible.
int DrawListTextWithCount(const DRAWITEMSTRUCT* item) {
    if (!item) return 1;
    HDC dc = item->hDC;
    HWND control = item->hwndItem;
    RECT itemRect = item->rcItem;
    HBRUSH background = CreateSolidBrush(ycontrols::themes::GetColor(39));
    FillRect(dc, &itemRect, background);
    DeleteObject(background);

    const std::string text = GetWindowString(control);
    SIZE textSize = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &textSize);
    // Collecting into a set counts repeated entries once: "A,B,A" is shown with (2).
    std::set<std::string> items;
    SplitStringToSet(&items, text.c_str(), 0, ',', true);
    char suffix[32];
    snprintf(suffix, sizeof suffix, " (%llu)", static_cast<unsigned long long>(items.size()));

    HFONT font = g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont : nullptr;
    SIZE suffixSize = {itemRect.right - itemRect.left, itemRect.bottom - itemRect.top};
    if (!ycontrols::themes::MeasureString(dc, suffix, font, &suffixSize)) suffixSize.cx = 0;

    RECT suffixRect = itemRect;
    RECT textRect = itemRect;
    suffixRect.left = textSize.cx;
    // In an item from 0 to 100, a text 40 wide puts the count at 40. With a text of 90 and a count
    // of 25 the sum of 115 does not fit, so the count moves to 75 and the text must end there.
    if (itemRect.right < textSize.cx + suffixSize.cx) suffixRect.left = itemRect.right - suffixSize.cx;
    textRect.right = suffixRect.left;

    // The colour value itself is stored in place of a handle in the window property; without the
    // property it is 0, which is black.
    const COLORREF color = static_cast<COLORREF>(reinterpret_cast<UINT_PTR>(GetPropA(control, kTextColorProp)));
    const bool enabled = IsWindowEnabled(control) != 0;
    // This theme draws through its own text routine and returns before any of the GDI state below
    // is changed.
    if (ycontrols::themes::CurrentTheme() == 2) {
        const COLORREF shown = enabled ? color : ycontrols::themes::GetColor(62);
        ycontrols::vovuv::DrawTextInCell(dc, text.c_str(), &textRect, font, shown);
        ycontrols::vovuv::DrawTextInCell(dc, suffix, &suffixRect, font, shown);
        return 1;
    }
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (enabled) {
        SetTextColor(dc, color);
        DrawTextA(dc, text.c_str(), -1, &textRect, format);
        DrawTextA(dc, suffix, -1, &suffixRect, format);
    } else {
        // Disabled text is embossed: first a highlight copy, then a grey one shifted a pixel up
        // and left. The grey copy has to come second to lie on top.
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextA(dc, text.c_str(), -1, &textRect, format);
        DrawTextA(dc, suffix, -1, &suffixRect, format);
        OffsetRect(&textRect, -1, -1);
        OffsetRect(&suffixRect, -1, -1);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, text.c_str(), -1, &textRect, format);
        DrawTextA(dc, suffix, -1, &suffixRect, format);
    }
    // The device context belongs to the caller, so its background mode is put back.
    SetBkMode(dc, previousMode);
    return 1;
}
