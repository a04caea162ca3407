/*
 * Gives dialogs a common life cycle, from frame and placement to checking and saving. Creation
 * fits the frame to the dialog; initialisation subclasses the number fields, applies theme and
 * font, places the window and then lets the derived class load its controls. OK runs the checks,
 * saves and closes, in that order. Frame messages arrive in OnMessage and those of the inner
 * dialog in DialogProc, and both mostly pass on to the base after their own work. The list of
 * number fields is shared by initialisation, typing, spin steps and the checks at OK, so it has to
 * be set before the dialog is made.
 */
#include "framework/ui/base_dlg.h"

#include <commctrl.h>

#include <cmath>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/support/window_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "platform/vazozu.h"

// Window property on the dialog that holds the handle of the control to focus again when its MDI
// window becomes active.
const char kLastFocusProp[] = "LAST_FOCUS";

namespace {
// Enabled owner-drawn items carry the host's mark, disabled ones are greyed and disabled.
constexpr UINT kBaseDlgEnabledItemFlag = 0x1000;
}  // namespace

// Adds the items to a menu the caller made and still owns, then tracks it. Command ids have to
// differ within the menu, because the text is set here, and read back when measuring and drawing,
// by command id.
int TrackItemsPopupMenu(HMENU menu, UINT flags, POINT point, HWND owner, const POPUP_MENU_ITEM* items, int count) {
    for (int i = 0; items && i < count; ++i) {
        const POPUP_MENU_ITEM& item = items[i];
        const UINT itemFlags = MF_OWNERDRAW | (item.enabled ? kBaseDlgEnabledItemFlag : MF_GRAYED | MF_DISABLED);
        // With MF_OWNERDRAW the last argument is taken as item data and not as text, so the call
        // below sets both properly.
        AppendMenuA(menu, itemFlags, static_cast<UINT_PTR>(item.commandId), item.text.c_str());
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_STRING;
        // The item data carries the menu handle: the measure and draw messages hand it back, and
        // through it the handlers find the item's text.
        info.dwItemData = reinterpret_cast<ULONG_PTR>(menu);
        info.dwTypeData = const_cast<char*>(item.text.c_str());
        info.cch = static_cast<UINT>(item.text.size());
        SetMenuItemInfoA(menu, static_cast<UINT>(item.commandId), FALSE, &info);
    }
    return ycontrols::themes::YTrackPopupMenu(menu, flags, point.x, point.y, 0, owner, nullptr);
}

// Answers WM_MEASUREITEM for items built by TrackItemsPopupMenu, whose item data is the menu.
// Returns 0 for anything but a menu item, so that the caller can pass the message on.
int MeasureOwnerMenuItem(HWND window, MEASUREITEMSTRUCT* item, HFONT font) {
    if (!item || item->CtlType != ODT_MENU) return 0;
    char text[128] = {};
    GetMenuStringA(reinterpret_cast<HMENU>(item->itemData), item->itemID, text, 127, MF_BYCOMMAND);
    HDC dc = GetDC(window);
    SIZE size = {1000, 1000};
    // Without a device context or a measure the text counts as empty; the item still gets its
    // margins and the menu height.
    if (!dc || !ycontrols::themes::MeasureString(dc, text, font, &size)) size = {0, 0};
    if (dc) ReleaseDC(window, dc);
    // With borders of 1 pixel, a text 100 wide and 16 high gives a width of 135 and a height of
    // 18, raised to SM_CYMENU when that is larger.
    item->itemWidth = static_cast<UINT>(size.cx + 35 * GetSystemMetrics(SM_CXBORDER));
    const int height = size.cy + 2 * GetSystemMetrics(SM_CYBORDER);
    const int menuHeight = GetSystemMetrics(SM_CYMENU);
    item->itemHeight = static_cast<UINT>(height > menuHeight ? height : menuHeight);
    return 1;
}

// Draws an item through the theme library, using the menu handle kept in its item data. The font
// should be the one given to MeasureOwnerMenuItem, or the text may not fit the measured width.
int DrawOwnerMenuItem(DRAWITEMSTRUCT* item, HFONT font) {
    if (!item || item->CtlType != ODT_MENU) return 0;
    HMENU menu = reinterpret_cast<HMENU>(item->itemData);
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = 31;  // state, id, submenu, check marks, type
    GetMenuItemInfoA(menu, item->itemID, FALSE, &info);
    char text[128] = {};
    GetMenuStringA(menu, item->itemID, text, 127, MF_BYCOMMAND);
    // Without a font the context keeps its own. The former one is put back after drawing, since
    // the context belongs to the system.
    HGDIOBJ previous = font ? SelectObject(item->hDC, font) : nullptr;
    const RECT empty = {};
    ycontrols::themes::DrawMenuItem(reinterpret_cast<HWND>(item->hwndItem), item->hDC, &info, &item->rcItem, &empty,
                                    text, &item->rcItem, nullptr, &empty, "", &empty);
    if (previous) SelectObject(item->hDC, previous);
    return 1;
}

// ---------------------------------------------------------------------------------------------

CBaseDlg::CBaseDlg(const char* title, int templateId) : CYPluginDialog(title, templateId, kAppDialogWindowId) {}

CBaseDlg::~CBaseDlg() = default;

// Null without the module object; callers then leave the font that is already in use.
HFONT CBaseDlg::DialogFont() const {
    return g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont : nullptr;
}

bool CBaseDlg::IsThisFrame(HWND window) const {
    // The null test comes first because WM_MDIACTIVATE may name no window, and a null handle would
    // otherwise match a missing host frame.
    return window && (window == m_hWnd || window == HostFrameWindow());
}

// Makes the dialog inside a frame window. A template id of 0 keeps the one given to the
// constructor.
bool CBaseDlg::CreateModeless(const char* frameClassName, int templateId) {
    if (templateId) m_templateId = templateId;
    // Cleared before Create, because the messages sent during creation reach FitFrameToDialog,
    // which does nothing for a modal dialog.
    m_modal = 0;
    Create(frameClassName, nullptr, 0x40CF0000, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    return m_hWnd && IsWindow(m_hWnd);
}

int CBaseDlg::OnCreate(CREATESTRUCTA* create) {
    const int result = CYPluginDialog::OnCreate(create);
    if (result != -1) {
        // The sizing border goes because the frame's size follows from the dialog. It has to go
        // before the fit, which computes the borders from the current style.
        SetWindowLongPtrA(m_hWnd, GWL_STYLE, GetWindowLongPtrA(m_hWnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_THICKFRAME));
        FitFrameToDialog();
    }
    return result;
}

// Sizes the outer window so that its client area equals the dialog's: the host's frame when there
// is one, else, or when that fails, the plugin's own window. Position and z-order stay.
void CBaseDlg::FitFrameToDialog() {
    if (m_modal || !m_hDlg || !m_hWnd) return;
    RECT client = {};
    GetClientRect(m_hDlg, &client);
    bool fitted = false;
    HWND frame = HostFrameWindow();
    if (frame) {
        RECT rect = client;
        // The rectangle grows outwards from the client size, so its corner turns negative and the
        // size is taken as a difference. A client of 400 by 300 with borders of 8 and a caption of
        // 23 becomes -8, -31, 408, 308, that is 416 by 339.
        AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongPtrA(frame, GWL_STYLE)), FALSE);
        fitted = SetWindowPos(frame, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                              SWP_NOMOVE | SWP_NOZORDER) != 0;
    }
    if (!fitted) {
        RECT rect = client;
        AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE)), FALSE);
        SetWindowPos(m_hWnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    RedrawWindow(m_hDlg, nullptr, nullptr, RDW_INVALIDATE);
}

int CBaseDlg::OnSize(int sizeType, int width, int height) {
    // Minimised and maximised sizes are left alone; a restored window gets the dialog's size
    // again.
    if (sizeType == SIZE_RESTORED) FitFrameToDialog();
    return CYPluginChildWnd::OnSize(sizeType, width, height);
}

// The order matters: number fields are subclassed, theme and font applied and the window placed
// before LoadControls, so that a derived dialog fills controls that are ready. When the base
// refuses, none of this runs.
int CBaseDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    if (!CYPluginDialog::OnInitDialog(wParam, lParam)) return 0;
    SubclassNumberFields(m_hDlg, m_numberFields);
    ApplyTheme();
    // Without a host font the template's own stays.
    if (HFONT font = DialogFont()) CVemoPluginModule::SetFontAll(m_hDlg, font);
    if (m_modal) {
        CenterWindowInWorkArea(m_hDlg);
    } else if (HWND mdiClient = CFrontClient::GetHostWindow(5)) {
        RECT frame = {};
        GetWindowRect(m_hWnd, &frame);
        // Turned from screen coordinates into those of the MDI client, to compare with its client
        // rectangle, which starts at 0, 0.
        MapWindowPoints(nullptr, mdiClient, reinterpret_cast<POINT*>(&frame), 2);
        RECT frameClient = {};
        GetClientRect(m_hWnd, &frameClient);
        RECT mdi = {};
        GetClientRect(mdiClient, &mdi);
        // A top of 300 with a client height of 500 reaches 800; in an MDI client 700 high the
        // window moves to the top and keeps its left. Otherwise a window beyond the left or top
        // edge is centred.
        if (frame.top + frameClient.bottom > mdi.bottom) {
            SetWindowPos(m_hWnd, nullptr, frame.left, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        } else if (frame.left < 0 || frame.top < 0) {
            CenterWindowInWorkArea(m_hWnd);
        }
    }
    // Last, once the controls have their final look and place.
    LoadControls();
    return 1;
}

// Turns messages of the inner dialog into the virtual operations. A case that breaks still reaches
// the base's DialogProc; only a measured menu item and a list notification are answered here.
LRESULT CBaseDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            OnDestroy();
            // Window properties have to be removed before their window is gone.
            RemovePropA(m_hDlg, kLastFocusProp);
            break;
        case WM_DRAWITEM:
            OnDrawItem(LOWORD(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            break;
        case WM_MEASUREITEM:
            if (OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return 1;
            break;
        case WM_TIMER:
            OnTimer(wParam, lParam);
            break;
        case WM_THEMECHANGED:
            // The old theme is dropped before the new one is applied, so a derived dialog can
            // release what it holds in ResetTheme and make it again in ApplyTheme.
            ResetTheme();
            ApplyTheme();
            break;
        case WM_USER:
            if (wParam == kCloseRequest) OnCloseRequest();
            break;
        case kMsgHostListNotify:
            return OnListNotify(wParam, reinterpret_cast<void*>(lParam));
        default: break;
    }
    return CYPluginDialog::DialogProc(message, wParam, lParam);
}

// Handles messages of the frame: centring a window on request and keeping the focus across MDI
// activation. All of them go on to the base, which supplies the result.
bool CBaseDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case kMsgCenterInMdiClient:
            if (lParam == 0) {
                HWND window = reinterpret_cast<HWND>(wParam);
                HWND mdiClient = m_mdiClient ? m_mdiClient : CFrontClient::GetHostWindow(5);
                if (window && mdiClient) {
                    RECT mdi = {};
                    GetWindowRect(mdiClient, &mdi);
                    RECT client = {};
                    GetClientRect(m_hWnd, &client);
                    // Free space around the window, measured with this frame's client size. In an
                    // MDI client 1000 wide, a client of 600 leaves 400, so the corner moves 200
                    // in; negative space counts as 0, which keeps a larger window's corner
                    // visible.
                    const LONG dx = (mdi.right - mdi.left) - client.right;
                    const LONG dy = (mdi.bottom - mdi.top) - client.bottom;
                    POINT corner = {mdi.left + (dx > 0 ? dx : 0) / 2, mdi.top + (dy > 0 ? dy : 0) / 2};
                    // An MDI child is positioned relative to the MDI client, and the corner was
                    // computed on the screen.
                    ScreenToClient(mdiClient, &corner);
                    SetWindowPos(window, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
            }
            break;
        case WM_MDIACTIVATE: {
            HWND deactivated = reinterpret_cast<HWND>(wParam);
            HWND activated = reinterpret_cast<HWND>(lParam);
            // On deactivation the focused control is remembered, on activation it gets the focus
            // back. Either the own window or the host's frame may be named in the message.
            if (m_hDlg && IsThisFrame(deactivated)) {
                HWND focus = GetFocus();
                // The edit part of a combo box is a child of the combo, not of the dialog. The
                // combo is taken instead, or the test for a direct child would miss it.
                if (focus && IsWindowClass(GetParent(focus), "ComboBox")) focus = GetParent(focus);
                if (focus && GetParent(focus) == m_hDlg) {
                    SetPropA(m_hDlg, kLastFocusProp, focus);
                } else {
                    // The focus is not on one of the dialog's own controls, so an older memory
                    // must not be used next time.
                    RemovePropA(m_hDlg, kLastFocusProp);
                }
            } else if (m_hDlg && IsThisFrame(activated)) {
                HWND last = static_cast<HWND>(GetPropA(m_hDlg, kLastFocusProp));
                // The control may have been destroyed in the meantime; the dialog itself then
                // takes the focus.
                if (last && IsWindow(last)) {
                    SetFocus(last);
                } else {
                    SetFocus(m_hDlg);
                }
                // Used once: the next deactivation stores a fresh handle.
                RemovePropA(m_hDlg, kLastFocusProp);
            }
            break;
        }
        case WM_NCDESTROY:
            // Child windows are destroyed before their parent gets WM_NCDESTROY, so the handle is
            // tested before it is used.
            if (m_hDlg && IsWindow(m_hDlg)) RemovePropA(m_hDlg, kLastFocusProp);
            break;
        default: break;
    }
    return CYPluginDialog::OnMessage(message, wParam, lParam, result);
}

// Menu items are measured here with the dialog's font, the same that OnDrawItem uses. Other
// owner-drawn controls go to the base.
int CBaseDlg::OnMeasureItem(int controlId, MEASUREITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU) return CYPluginChildWnd::OnMeasureItem(controlId, item);
    return MeasureOwnerMenuItem(m_hDlg ? m_hDlg : m_hWnd, item, DialogFont());
}

int CBaseDlg::OnDrawItem(int controlId, DRAWITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU) return CYPluginChildWnd::OnDrawItem(controlId, item);
    return DrawOwnerMenuItem(item, DialogFont());
}

// The first refusal ends the checks, so the later ones neither run nor report. Validate comes last
// and can rely on the number fields having passed.
bool CBaseDlg::AcceptsOK(bool showErrors) {
    if (!CheckEditTexts(m_hDlg, showErrors)) return false;
    for (const NUMBER_FIELD& field : m_numberFields) {
        if (!CheckNumberItem(field.id, showErrors)) return false;
    }
    return Validate(showErrors);
}

// Replaces the whole list. The controls are subclassed from it in OnInitDialog, so fields given
// later would miss that step.
void CBaseDlg::UseNumberFields(std::vector<NUMBER_FIELD> fields) { m_numberFields = std::move(fields); }

NUMBER_RULE CBaseDlg::NumberRuleOf(int id) const {
    const NUMBER_FIELD* field = FindNumberField(m_numberFields, id);
    if (!field) return NUMBER_RULE::Of(0, 0).Above(0).Below(0).Required();
    // Decimals left to the window are asked for on each call, so an override of FieldDecimals may
    // change its answer while the dialog is open.
    return field->rule.windowDecimals ? field->rule.WithDecimals(FieldDecimals(id)) : field->rule;
}

// The fallback also answers for an id that is not among the number fields.
double CBaseDlg::NumberValue(int id, double fallback) const {
    const NUMBER_FIELD* field = FindNumberField(m_numberFields, id);
    return field ? NumberFieldValue(m_hDlg, *field, NumberRuleOf(id), fallback) : fallback;
}

bool CBaseDlg::CheckNumberItem(int id, bool show) const {
    const NUMBER_FIELD* field = FindNumberField(m_numberFields, id);
    // An id without a number field has nothing to check and passes.
    return !field || CheckNumberField(m_hDlg, show, *field, NumberRuleOf(id));
}

// Default answer: the decimals written in the rule, or 0 for an unknown id. A dialog whose
// decimals depend on its state overrides it.
int CBaseDlg::FieldDecimals(int id) const {
    const NUMBER_FIELD* field = FindNumberField(m_numberFields, id);
    return field ? field->rule.decimals : 0;
}

// A number field's typing is checked before the dialog hears of the change, which then reads the text
// the check left. A read-only field holds what the dialog wrote.
bool CBaseDlg::DispatchCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // The item is looked up only for a change in a number field; other commands leave `edit` null
    // and go straight to the base.
    HWND edit = HIWORD(wParam) == EN_CHANGE && FindNumberField(m_numberFields, id) ? GetItem(id) : nullptr;
    if (edit && !(GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY)) OnNumberFieldChange(m_hDlg, id, NumberRuleOf(id));
    return CYPluginDialog::DispatchCommand(wParam, lParam);
}

// Saves only when every check has passed; otherwise returns 0 and the dialog stays open. A modal
// dialog ends through the base, a modeless one by closing its frame.
int CBaseDlg::OnOK() {
    if (!AcceptsOK(true)) return 0;
    SaveControls();
    if (m_modal) return CYPluginDialog::OnOK();
    // The frame's closing may delete this object: nothing of it is touched afterwards.
    return SendMessageA(m_hWnd, WM_CLOSE, 0, 0) != 0;
}

// Steps the number beside a spin control. The value is computed from the buddy's text and not from
// the control's position, so typed and stepped values stay in agreement.
void CBaseDlg::OnNotify(WPARAM wParam, NMHDR* header) {
    if (header && header->code == UDN_DELTAPOS) {
        const auto* change = reinterpret_cast<NMUPDOWN*>(header);
        // Only the sign of the delta counts, and it is turned round: a positive delta lowers the
        // value. Ctrl makes the step ten times as large.
        int step = change->iDelta > 0 ? -1 : 1;
        if (GetKeyState(VK_CONTROL) & 0x8000) step *= 10;
        HWND buddy = reinterpret_cast<HWND>(SendMessageA(header->hwndFrom, UDM_GETBUDDY, 0, 0));
        const int id = buddy ? GetDlgCtrlID(buddy) : 0;
        const uint16_t precision = GetSpinPrecision(id);
        // A number field's text read by its rule, as shown: one that does not read steps from 0.
        const double shown = FindNumberField(m_numberFields, id) ? NumberValue(id, 0) * NumberRuleOf(id).scale : GetItemDouble(id);
        // One step is one unit of the last decimal. With a precision of 2, a shown 1.25 goes up to
        // 1.26, or to 1.35 with Ctrl.
        const double value = shown + step / Pow10(precision);
        // Only the limit in the direction of the step is tested, so a value outside the range can
        // still be stepped back towards it.
        const bool allowed = step > 0 ? DoubleLess(value, GetSpinLimit(id, true))
                                      : DoubleGreater(value, GetSpinLimit(id, false));
        // A refused step leaves the text as it was.
        if (allowed) SetItemNumber(id, value, precision, false);
    }
    CYPluginDialog::OnNotify(wParam, header);
}

// Default hooks: a derived dialog overrides just those it needs.
INT_PTR CBaseDlg::OnListNotify(WPARAM, void*) { return 0; }
void CBaseDlg::OnTimer(UINT_PTR, LPARAM) {}

// A modeless dialog is released at the host; a modal one is not. An override for a modeless dialog
// has to call this one to keep that release.
int CBaseDlg::OnDestroy() {
    if (m_modal) return 1;
    CallHost<host_entry::ReleaseDialog>(m_hDlg);
    return 1;
}

void CBaseDlg::OnCloseRequest() {}
// Whole steps unless overridden. The id is that of the buddy, not of the spin control, and 0 when
// there is no buddy.
uint16_t CBaseDlg::GetSpinPrecision(int) { return 0; }
// Both limits are 0 here, so a dialog with spin controls has to supply its own.
double CBaseDlg::GetSpinLimit(int, bool) { return 0.0; }
void CBaseDlg::LoadControls() {}
// Without an override the text and number checks of AcceptsOK decide alone.
bool CBaseDlg::Validate(bool) { return true; }
void CBaseDlg::SaveControls() {}
void CBaseDlg::ApplyTheme() {}
void CBaseDlg::ResetTheme() {}

std::string CBaseDlg::GetItemText(int id) const { return GetDlgItemString(m_hDlg, id); }
BOOL CBaseDlg::SetItemText(int id, const char* text) const { return SetDialogItemText(m_hDlg, id, text); }
int CBaseDlg::GetItemTextLength(int id) const { return GetWindowTextLengthA(DialogItem(m_hDlg, id)); }
// Items are looked up through the dialog's kept items: GetDlgItem asks the window server for the
// dialog's children every time.
HWND CBaseDlg::GetItem(int id) const { return DialogItem(m_hDlg, id); }
void CBaseDlg::EnableItem(int id, bool enable) const { EnableDlgItem(m_hDlg, id, enable); }
double CBaseDlg::GetItemDouble(int id) const { return GetDlgItemDouble(m_hDlg, id); }

void CBaseDlg::SetItemNumber(int id, double value, int precision, bool group) const {
    SetDlgItemNumber(m_hDlg, id, value, precision, group);
}

// Any non-zero value checks the box.
void CBaseDlg::SetChecked(int id, BYTE checked) const {
    SetDialogItemCheck(m_hDlg, id, checked ? BST_CHECKED : BST_UNCHECKED);
}
// The third state of a three-state box does not count as checked.
bool CBaseDlg::IsChecked(int id) const { return DialogItemCheck(m_hDlg, id) == BST_CHECKED; }

int CBaseDlg::ComboAddItem(int id, const char* text, LPARAM data) const {
    // The global qualifier is needed: the member of the same name hides the free function inside
    // the class. The same holds for the other helpers called this way.
    return ::ComboAddItem(DialogItem(m_hDlg, id), text, data);
}

void CBaseDlg::ComboResetContent(int id) const { ::ComboResetContent(DialogItem(m_hDlg, id)); }

int CBaseDlg::ComboFindData(int id, int start, LPARAM data) const {
    return ComboFindItemData(DialogItem(m_hDlg, id), start, data);
}

int CBaseDlg::ComboSelectString(int id, const char* text, bool clear) const {
    return ::ComboSelectString(DialogItem(m_hDlg, id), text, clear);
}

// Returns 1 when the combo exists and 0 when the dialog has no such item.
int CBaseDlg::ComboFitDropWidth(int id) const {
    HWND combo = DialogItem(m_hDlg, id);
    if (!combo) return 0;
    FitComboDropWidth(combo, nullptr);
    return 1;
}

int CBaseDlg::ListAddItem(int id, const char* text, LPARAM data) const {
    return ::ListAddItem(DialogItem(m_hDlg, id), text, data);
}

bool CBaseDlg::CheckRequiredItem(int id, bool show, int labelId) const {
    return ::CheckRequiredItem(m_hDlg, id, show, labelId);
}

LRESULT CBaseDlg::SetItemCueBanner(int id, const char* text) const { return SetCueBanner(DialogItem(m_hDlg, id), text); }

LONG_PTR CBaseDlg::SubclassNumberEditItem(int id) const { return SubclassNumberEdit(DialogItem(m_hDlg, id)); }
