/*
 * Ties a C++ dialog object to a window the host creates from a template. The object is left
 * pending for the thread, a creation hook catches the dialog window as it is made, puts
 * DialogProcThunk in front of its procedure and stores the object in its user data; from then on
 * messages reach the virtual DialogProc. DoModal runs the dialog by itself, while CreateModeless
 * first makes a frame whose OnCreate puts the dialog inside as a child. m_modal must be set before
 * the hook, which reads it, and the hook must be gone before the thread creates other windows.
 */
#include "framework/ui/plugin_dialog.h"

#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"

namespace {

// The host's dialog runs its template through this procedure; all the dialog's work is done by the
// window procedure the creation hook installs in front of it.
INT_PTR CALLBACK DoNothingDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A modeless dialog lives inside the frame, so the popup style, caption and borders from its
// template go; WS_POPUP cannot be combined with the WS_CHILD added later.
constexpr LONG_PTR kModelessRemovedStyles =
    WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_MAXIMIZEBOX | DS_MODALFRAME;

}  // namespace

LRESULT CALLBACK DialogHookProc(int code, WPARAM wParam, LPARAM lParam) {
    CPLUGIN_THREAD_STATE* state = GetThreadState();
    // Input method windows can be created on the same thread ahead of the dialog; binding one
    // would use up the pending object.
    if (code != HCBT_CREATEWND || !state->pending || IsInputMethodWindow(reinterpret_cast<HWND>(wParam))) return CallNextHookEx(state->hook, code, wParam, lParam);
    HWND window = reinterpret_cast<HWND>(wParam);
    // The cast holds because both HookWindowCreate calls that name this procedure pass a
    // CYPluginDialog.
    auto* dialog = static_cast<CYPluginDialog*>(state->pending);
    SetLastError(0);
    const LONG_PTR previous = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogProcThunk));
    // A nonzero answer makes Windows abandon the window. The object stays pending here, and the
    // caller's UnhookWindowCreate clears up.
    if (!previous) return 1;
    // Saving the thunk as the previous procedure would make DefaultDialogHandling call back into
    // DialogProc without end.
    if (previous != reinterpret_cast<LONG_PTR>(DialogProcThunk)) dialog->m_prevDlgProc = reinterpret_cast<WNDPROC>(previous);
    dialog->m_hDlg = window;
    if (!dialog->m_modal) {
        LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
        style = (style & ~kModelessRemovedStyles) | WS_CHILD | WS_VISIBLE;
        SetWindowLongPtrA(window, GWL_STYLE, style);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Stored as the base pointer, the type the thunk casts down from. It has to be in place before
    // the hook returns: WM_NCCREATE follows, and the thunk's 0 for an unknown window would abort
    // the creation.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<CYPluginChildWnd*>(dialog)));
    // The template's controls are created next on this thread and must not be bound as well.
    state->pending = nullptr;
    UnhookWindowCreate();
    return 0;
}

// No exception may leave a window procedure into Windows, so one thrown by a handler ends here as
// 0. A window without an object, as during the style changes in the hook, also gets 0.
LRESULT CALLBACK DialogProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        auto* dialog = static_cast<CYPluginDialog*>(GetWindowObject(window));
        if (!dialog) return 0;
        return dialog->DialogProc(message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

CYPluginDialog::CYPluginDialog(const char* title, int templateId, int windowId)
    : CYPluginChildWnd(title, windowId), m_templateId(templateId) {
    // A null title leaves m_caption alone; OnInitDialog then keeps the template's own caption if
    // it is empty.
    if (title) CopyTextToBuffer(m_caption, sizeof m_caption, title);
    if (g_pluginModule) g_pluginModule->OnDialogRegistered(this);
}

CYPluginDialog::~CYPluginDialog() {
    m_autoDelete = 0;
    if (g_pluginModule) g_pluginModule->OnDialogUnregistered(this);
    // The base destroys the frame, and with it the dialog, after this part of the object is gone: the
    // dialog window's last messages go to the procedure it had before it was bound.
    if (m_hDlg && IsWindow(m_hDlg) && GetWindowObject(m_hDlg) == this) {
        // The test above also rules out a stale handle that Windows has since given to another
        // window.
        if (m_prevDlgProc) SetWindowLongPtrA(m_hDlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevDlgProc));
        SetWindowLongPtrA(m_hDlg, GWLP_USERDATA, 0);
    }
}

bool CYPluginDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The frame passes the keyboard focus on to the dialog inside it, and the base still sees the
    // message.
    if (message == WM_SETFOCUS && m_hDlg) SetFocus(m_hDlg);
    return CYPluginChildWnd::OnMessage(message, wParam, lParam, result);
}

int CYPluginDialog::OnCreate(CREATESTRUCTA* create) {
    const int result = CYPluginChildWnd::OnCreate(create);
    if (result == -1) return -1;
    UnhookWindowCreate();
    // Set directly before the host call, so that the dialog is the next window the hook sees.
    // Returning -1 from here makes the creation of the frame fail too.
    if (!HookWindowCreate(this, DialogHookProc, DialogProcThunk)) return -1;
    HWND dialog = g_pluginModule ? g_pluginModule->CreateModeless(m_templateId, DoNothingDialogProc, m_hWnd) : nullptr;
    if (!dialog) {
        UnhookWindowCreate();  // nothing was bound; no later window of the thread may be
        return -1;
    }
    if (!m_hDlg) m_hDlg = dialog;

    RECT rect = {};
    GetClientRect(m_hDlg, &rect);
    // The sizing styles go before AdjustWindowRectEx, which works out the border widths from the
    // style it is given.
    const LONG_PTR style =
        GetWindowLongPtrA(m_hWnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MAXIMIZE | WS_THICKFRAME | WS_MAXIMIZEBOX);
    SetWindowLongPtrA(m_hWnd, GWL_STYLE, style);
    SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    AdjustWindowRectEx(&rect, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)));
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (GetWindowPlacement(m_hWnd, &placement)) {
        RECT& normal = placement.rcNormalPosition;
        // Only the right and bottom edges change, so the frame keeps its place: an adjusted width
        // of 306 puts right at left + 307.
        normal.right = normal.left + (rect.right - rect.left) + 1;
        normal.bottom = normal.top + (rect.bottom - rect.top) + 1 - GetSystemMetrics(SM_CYMENU);
        SetWindowPlacement(m_hWnd, &placement);
    }
    // The dialog starts one edge width outside the client area, where the frame clips it.
    SetWindowPos(m_hDlg, nullptr, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CallHost<host_entry::RegisterDialog>(m_hDlg);
    UnhookWindowCreate();
    SetFocus(m_hDlg);
    return result;
}

bool CYPluginDialog::CreateModeless(const char* frameClassName, int templateId) {
    if (templateId) m_templateId = templateId;
    // Set before Create, because OnCreate and the hook run inside that call.
    m_modal = 0;
    Create(frameClassName, nullptr, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
           CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    // A failed OnCreate makes Windows destroy the frame, so the handle is tested as well as its
    // presence.
    return m_hWnd && IsWindow(m_hWnd);
}

void CYPluginDialog::EndDialog(INT_PTR result) {
    // Done first, while the dialog handle is still valid. In the modeless case `result` goes
    // nowhere, as the frame is simply destroyed.
    CallHost<host_entry::ReleaseDialog>(m_hDlg);
    if (m_modal) {
        ::EndDialog(m_hDlg, result);
    } else {
        Destroy();
    }
}

// Gives -1 when the hook cannot be set and 0 when there is no module; otherwise the host's result.
INT_PTR CYPluginDialog::DoModal(HWND parent) {
    m_modal = 1;
    if (!HookWindowCreate(this, DialogHookProc, DialogProcThunk)) {
        m_modal = 0;
        return -1;
    }
    const INT_PTR result = g_pluginModule ? g_pluginModule->DoModal(m_templateId, DoNothingDialogProc, parent) : 0;
    // A host that ran no dialog leaves the hook waiting: it must not bind a later window of the thread.
    UnhookWindowCreate();
    m_modal = 0;
    // The window is gone by now; clearing the handle keeps the destructor off it and lets the
    // object be run again.
    m_hDlg = nullptr;
    return result;
}

bool CYPluginDialog::ReservedQuery2(int) { return false; }

void CYPluginDialog::ApplyModuleFont() {
    SetFont(g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont : nullptr, 1);
}

void CYPluginDialog::Reserved4(int, int, int) {}

LRESULT CYPluginDialog::SendItemMessage(int itemId, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDialogItemMessage(m_hDlg, itemId, message, wParam, lParam);
}

LRESULT CYPluginDialog::DefaultDialogHandling(UINT message, WPARAM wParam, LPARAM lParam) {
    // The saved procedure is normally that of the dialog class, which supplies keyboard and
    // default button handling that DefWindowProcA lacks.
    if (m_prevDlgProc) return CallWindowProcA(m_prevDlgProc, m_hDlg, message, wParam, lParam);
    return DefWindowProcA(m_hDlg, message, wParam, lParam);
}

LRESULT CYPluginDialog::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY:
            OnNotify(wParam, reinterpret_cast<NMHDR*>(lParam));
            return DefaultDialogHandling(message, wParam, lParam);
        case WM_INITDIALOG:
            // The previous procedure goes first and its answer is dropped; what OnInitDialog
            // returns tells Windows whether to set the initial focus.
            if (m_prevDlgProc) CallWindowProcA(m_prevDlgProc, m_hDlg, message, wParam, lParam);
            return OnInitDialog(wParam, lParam);
        case WM_COMMAND:
            // A handled command answers 0, an unhandled one 1, and neither is passed to the
            // previous procedure.
            return DispatchCommand(wParam, lParam) ? 0 : 1;
        default:
            return DefaultDialogHandling(message, wParam, lParam);
    }
}

bool CYPluginDialog::DispatchCommand(WPARAM wParam, LPARAM) {
    // The control handle is always passed as null, so an override has to find the control by its
    // id.
    return OnCommand(LOWORD(wParam), HIWORD(wParam), nullptr) != 0;
}

void CYPluginDialog::SetFont(HFONT font, int) { CVemoPluginModule::SetFontAll(m_hDlg, font); }

int CYPluginDialog::OnCommand(int controlId, int, HWND) {
    if (controlId == IDOK) return OnOK();
    if (controlId == IDCANCEL) return OnCancel();
    return 0;
}

int CYPluginDialog::OnOK() {
    // A modeless dialog stays open on OK and the command counts as unhandled; Cancel closes both
    // kinds.
    if (!m_modal) return 0;
    EndDialog(IDOK);
    return 1;
}

int CYPluginDialog::OnCancel() {
    EndDialog(IDCANCEL);
    return 1;
}

int CYPluginDialog::OnInitDialog(WPARAM, LPARAM) {
    if (m_caption[0]) SetWindowTextA(m_hDlg, m_caption);
    return 1;
}

void CYPluginDialog::OnNotify(WPARAM, NMHDR*) {}
