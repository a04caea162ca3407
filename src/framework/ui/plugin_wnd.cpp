/*
 * Creates plug-in windows through the host and routes their messages to objects. Create marks its
 * object as pending in thread-local state and installs a CBT hook; the host then makes the window,
 * and the hook stores the object in the window's user data. From then on WindowProcThunk finds the
 * object there, and WindowProc passes each message to a virtual handler first and to default
 * processing if it was not handled. Destruction of the window can delete the object, so both sides
 * clear shared flags before they act. The layout functions at the end write and read integers in
 * one fixed order.
 */
#include "framework/ui/plugin_wnd.h"

#include <cstring>

#include "framework/host/plugin_module.h"

const char kPluginWindowClass[] = "CPluginRootChildWnd";
const char kHostFrameClass[] = "HostWindow";

namespace {

// The thread's creation state; created on first use and freed when the thread's hook goes.
thread_local CPLUGIN_THREAD_STATE* t_threadState = nullptr;

// A window procedure must never let an exception reach the platform: the module's code runs inside
// the host's message loop, where an unwound frame would take the terminal down with it.
template <class F>
LRESULT Guarded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, F&& body) {
    try {
        return body();
    } catch (...) {
        // The message still gets the system's default treatment, whatever part of the body ran
        // before the throw. For WM_CREATE that means creation goes on, since the default answer is
        // 0 and not -1.
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

CPLUGIN_THREAD_STATE::~CPLUGIN_THREAD_STATE() {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
}

// Never returns null: the state is made on demand. Code that must not create one, such as the
// hook, reads t_threadState directly.
CPLUGIN_THREAD_STATE* GetThreadState() {
    if (!t_threadState) t_threadState = new CPLUGIN_THREAD_STATE();
    return t_threadState;
}

// Deleting the state also removes a hook that is still installed, through the destructor. Deleting
// null is harmless, so repeated calls are fine.
void FreeThreadState() {
    delete t_threadState;
    t_threadState = nullptr;
}

// An object that is already pending gets true at once, with hook and procedure left as they are.
// Otherwise an installed hook is kept, so a hookProc passed then has no effect until
// UnhookWindowCreate has run, while windowProc is replaced along with the pending object.
bool HookWindowCreate(CYPluginChildWnd* object, HOOKPROC hookProc, WNDPROC windowProc) {
    CPLUGIN_THREAD_STATE* state = GetThreadState();
    if (state->pending == object && object) return true;
    if (!state->hook) {
        // Bound to the current thread only, so windows that other threads create meanwhile never
        // reach the hook.
        state->hook = SetWindowsHookExA(WH_CBT, hookProc ? hookProc : WindowCreateHook, nullptr, GetCurrentThreadId());
        if (!state->hook) return false;
    }
    state->pending = object;
    state->windowProc = windowProc ? windowProc : WindowProcThunk;
    return true;
}

bool UnhookWindowCreate() {
    // The state may already be gone: when OnCreate of one window creates another through Create,
    // the inner call frees the state and the outer call arrives here with null.
    if (t_threadState) {
        if (t_threadState->hook) UnhookWindowsHookEx(t_threadState->hook);
        // Cleared before FreeThreadState, whose destructor would otherwise unhook the same handle
        // a second time.
        t_threadState->hook = nullptr;
        t_threadState->pending = nullptr;
    }
    FreeThreadState();
    return true;
}

bool IsInputMethodWindow(HWND window) {
    // A longer class name is cut to 31 characters, still longer than either name compared here, so
    // cutting cannot cause a false match.
    char className[32] = {};
    if (!::GetClassNameA(window, className, sizeof className)) return false;
    return _stricmp(className, "IME") == 0 || _stricmp(className, "MSCTFIME UI") == 0;
}

// Runs inside the creation call, before the window gets WM_NCCREATE or WM_CREATE. Installing the
// procedure and the user data here is what lets the object see its window's creation messages.
LRESULT CALLBACK WindowCreateHook(int code, WPARAM wParam, LPARAM lParam) {
    CPLUGIN_THREAD_STATE* state = t_threadState;
    if (code != HCBT_CREATEWND || !state || !state->pending || IsInputMethodWindow(reinterpret_cast<HWND>(wParam))) {
        return CallNextHookEx(state ? state->hook : nullptr, code, wParam, lParam);
    }
    HWND window = reinterpret_cast<HWND>(wParam);
    CYPluginChildWnd* object = state->pending;
    SetLastError(0);
    const LONG_PTR previous =
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->windowProc));
    // A nonzero answer to HCBT_CREATEWND refuses the window. The object keeps its null m_hWnd,
    // which Create reports as failure.
    if (!previous) return 1;
    const LONG_PTR classProc = static_cast<LONG_PTR>(GetClassLongPtrA(window, GCLP_WNDPROC));
    // Only a procedure that differs from both ours and the class's is remembered. For the module's
    // own class the class procedure is already WindowProcThunk; storing it would make WindowProc
    // call itself without end through CallWindowProcA.
    if (previous != reinterpret_cast<LONG_PTR>(state->windowProc) && previous != classProc) {
        object->m_prevWndProc = reinterpret_cast<WNDPROC>(previous);
    }
    object->m_hWnd = window;
    object->m_mdiClient = CallHost<host_entry::GetHostWindow>(5);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    // One request binds one window. Child windows created later in the same host call find nothing
    // pending and pass through untouched.
    state->pending = nullptr;
    return 0;
}

LRESULT CALLBACK WindowProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded(window, message, wParam, lParam, [&]() -> LRESULT {
        CYPluginChildWnd* object = GetWindowObject(window);
        // Reached for windows of the class that are not bound, and for the last messages after the
        // object has cleared the user data.
        if (!object) return DefWindowProcA(window, message, wParam, lParam);
        return object->WindowProc(message, wParam, lParam);
    });
}

bool RegisterPluginWindowClass() {
    WNDCLASSA wc = {};
    // CS_GLOBALCLASS lets the host create windows of this class although the library registered
    // it. CS_DBLCLKS is needed for double-click messages to arrive at all.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = WindowProcThunk;
    wc.hInstance = GetPluginInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class brush given as a system colour must be the colour index plus one, so that index 0 is
    // not taken for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPluginWindowClass;
    return RegisterClassA(&wc) != 0;
}

void UnregisterPluginWindowClass() { UnregisterClassA(kPluginWindowClass, GetPluginInstance()); }

bool IsWindowClass(HWND window, const char* name) {
    if (!window || !name) return false;
    char className[200] = {};
    if (!GetClassNameA(window, className, sizeof className)) return false;
    return _stricmp(className, name) == 0;
}

// The user data is cast without a check of its type, so the caller must know that the window is
// one of the module's. ReflectToChild compares the window procedure for that reason.
CYPluginChildWnd* GetWindowObject(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    return reinterpret_cast<CYPluginChildWnd*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

int ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Only windows of the module's own procedure carry an object in their user data; any other
    // control keeps its own data there.
    if (!child || GetWindowLongPtrA(child, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(WindowProcThunk)) return 0;
    CYPluginChildWnd* object = GetWindowObject(child);
    return object ? object->OnReflectedMessage(message, wParam, lParam, result) : 0;
}

// ---------------------------------------------------------------------------------------------

CYPluginChildWnd::CYPluginChildWnd(const char* title, int windowId) : m_windowId(windowId) {
    if (title) CopyTextToBuffer(m_title, sizeof m_title, title);
    CopyTextToBuffer(m_className, sizeof m_className, kPluginWindowClass);
}

CYPluginChildWnd::~CYPluginChildWnd() {
    // DestroyWindow sends WM_NCDESTROY before it returns, and OnNcDestroy would then delete the
    // object that is already being destroyed.
    m_autoDelete = 0;
    if (m_destroyWindow && m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    // A window that outlives its object must not lead its last messages to freed memory.
    if (m_hWnd && IsWindow(m_hWnd) && GetWindowObject(m_hWnd) == this) SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    if (m_smallIcon) DestroyIcon(m_smallIcon);
    if (m_bigIcon) DestroyIcon(m_bigIcon);
}

void CYPluginChildWnd::Reserved0() {}

// With m_autoDelete set, DestroyWindow deletes this object before it returns. Neither this method
// after that call nor the caller may touch the object again.
bool CYPluginChildWnd::Destroy() {
    m_destroyWindow = 0;
    if (!m_hWnd || !IsWindow(m_hWnd)) return false;
    return DestroyWindow(m_hWnd) != 0;
}

// Counterpart of SaveState: the stream must stand just after the format marker and window id that
// BeginLayoutRead consumed.
bool CYPluginChildWnd::LoadState(void*) {
    int marker = 0;
    return ReadLayoutInt(&marker) && marker == kWindowRecordMarker;
}

WINDOWPLACEMENT CYPluginChildWnd::MakePlacement(int x, int y, int width, int height) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    placement.ptMinPosition = {CW_USEDEFAULT, CW_USEDEFAULT};
    placement.ptMaxPosition = {CW_USEDEFAULT, CW_USEDEFAULT};
    placement.rcNormalPosition.left = x;
    placement.rcNormalPosition.top = y;
    // Right and bottom name the last pixel: x = 10 with width = 100 gives 109. CW_USEDEFAULT is
    // passed on unchanged, as arithmetic on it would destroy its special meaning.
    placement.rcNormalPosition.right = width == CW_USEDEFAULT ? CW_USEDEFAULT : x + width - 1;
    placement.rcNormalPosition.bottom = height == CW_USEDEFAULT ? CW_USEDEFAULT : y + height - 1;
    return placement;
}

// Returns the existing handle if there is one, and ignores the arguments then. Success is judged
// by m_hWnd, which the creation hook sets during the host's call, not by what the host returns.
HWND CYPluginChildWnd::Create(const char* className, const char* title, DWORD style, int x, int y, int width,
                              int height, LPVOID createParam) {
    if (m_hWnd) return m_hWnd;
    if (!g_pluginModule) return nullptr;
    if (className && className[0]) CopyTextToBuffer(m_className, sizeof m_className, className);
    if (title && title[0]) CopyTextToBuffer(m_title, sizeof m_title, title);
    if (!HookWindowCreate(this)) return nullptr;

    const WINDOWPLACEMENT placement = MakePlacement(x, y, width, height);
    // A window whose creation is refused is destroyed inside the host's call; its object must survive
    // that for the code below and for its owner, who learns of the failure from the null result.
    const int autoDelete = m_autoDelete;
    m_autoDelete = 0;
    HCURSOR previousCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CallHost<host_entry::CreatePluginWindow>(GetPluginInstance(), m_className, m_title, &placement, style, createParam);
    SetCursor(previousCursor);
    UnhookWindowCreate();
    m_autoDelete = autoDelete;

    // The hook may have bound a window that was destroyed before creation finished, for example
    // because OnCreate returned -1.
    if (m_hWnd && !IsWindow(m_hWnd)) m_hWnd = nullptr;
    if (!m_hWnd) {
        // OnNcDestroy of the refused window cleared this flag. It is set again so that the
        // destructor destroys the window of a later, successful Create.
        m_destroyWindow = 1;
        return nullptr;
    }
    m_mdiClient = CallHost<host_entry::GetHostWindow>(5);
    if (style & WS_VISIBLE) {
        HWND frame = HostFrameWindow();
        if (frame) BringWindowToTop(frame);
        ActivateHostFrame();
        if (m_mdiClient) SendMessageA(m_mdiClient, WM_MDIREFRESHMENU, 0, 0);
    }
    return m_hWnd;
}

int CYPluginChildWnd::ReservedQuery1(int) { return 0; }

LRESULT CYPluginChildWnd::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_pluginModule && g_pluginModule->HasHostEntry<host_entry::DefaultWindowProc>()) return CallHost<host_entry::DefaultWindowProc>(m_hWnd, message, wParam, lParam);
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// WM_CREATE goes to OnCreate and not to OnMessage; -1 from it refuses the window. An OnMessage
// that returns false lets the message run on to the previous or default procedure, which reads
// members, so a handler that deletes the object has to return true.
LRESULT CYPluginChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        ::GetClassNameA(m_hWnd, m_className, sizeof m_className);
        if (OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam)) == -1) return -1;
    } else {
        LRESULT result = 0;
        // A handled WM_NCDESTROY may have deleted this object: nothing of it is touched afterwards.
        if (OnMessage(message, wParam, lParam, &result)) return result;
    }
    if (m_prevWndProc) return CallWindowProcA(m_prevWndProc, m_hWnd, message, wParam, lParam);
    return DefaultProc(message, wParam, lParam);
}

// The return value tells whether processing ends here; *result counts only when it is true.
// Notifications such as WM_SIZE, WM_ACTIVATE and WM_SETFONT return false so that default
// processing also sees them.
bool CYPluginChildWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 1;
    switch (message) {
        case WM_SIZE:
            OnSize(static_cast<int>(wParam), LOWORD(lParam), HIWORD(lParam));
            return false;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return false;
        case WM_CLOSE:
            // The base OnClose returns 0, so default processing closes the window. A nonzero
            // answer keeps it open.
            return OnClose(wParam, lParam, result) != 0;
        case WM_GETMINMAXINFO:
            if (OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam))) {
                *result = 0;
                return true;
            }
            return false;
        case WM_DRAWITEM:
            return OnDrawItemMessage(wParam, lParam, result);
        case WM_MEASUREITEM:
            return OnMeasureItemMessage(wParam, lParam, result);
        case WM_SETFONT:
            OnSetFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam));
            return false;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header && header->hwndFrom) return OnWmNotify(static_cast<int>(wParam), header, result) != 0;
            return false;
        }
        case WM_CONTEXTMENU: {
            HMENU menu = CallHost<host_entry::GetContextMenu>();
            // The virtual call must come before ShowContextMenu, since it is the chance to change
            // the menu the host then shows. -1 and -1 stand for no column and no row.
            OnContextMenu(menu, -1, -1);
            CallHost<host_entry::ShowContextMenu>(m_hWnd, 0);
            return false;
        }
        case WM_NCDESTROY:
            if (OnNcDestroy()) {
                *result = 0;
                return true;
            }
            return false;
        case WM_COMMAND:
            if (OnWmCommand(wParam, lParam)) {
                *result = 0;
                return true;
            }
            return false;
        case WM_MDIACTIVATE:
            // A child window gets the deactivated window in wParam and the activated one in
            // lParam, hence the swapped order of the arguments.
            if (OnMDIActivate(reinterpret_cast<HWND>(lParam), reinterpret_cast<HWND>(wParam))) {
                *result = 0;
                return true;
            }
            return false;
        case kMsgSaveLayout:
            SaveLayout(reinterpret_cast<void*>(lParam));
            return false;
        case kMsgGetPluginName:
            if (lParam) CopyTextToBuffer(reinterpret_cast<char*>(lParam), 256, QueryPluginName(false));
            return false;
        default:
            return false;
    }
}

bool CYPluginChildWnd::OnDrawItemMessage(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (item && ReflectToChild(item->hwndItem, WM_DRAWITEM, wParam, lParam, result)) {
        *result = 1;
        return true;
    }
    if (OnDrawItem(static_cast<int>(wParam), item)) {
        *result = 0;
        return true;
    }
    return false;
}

bool CYPluginChildWnd::OnMeasureItemMessage(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Unlike DRAWITEMSTRUCT, the measuring structure holds no window handle, so the child is
    // looked up by its control id.
    HWND child = GetDlgItem(m_hWnd, static_cast<int>(wParam));
    if (child && ReflectToChild(child, WM_MEASUREITEM, wParam, lParam, result)) {
        *result = 1;
        return true;
    }
    if (OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
        *result = 0;
        return true;
    }
    return false;
}

bool CYPluginChildWnd::OnWmCommand(WPARAM wParam, LPARAM) {
    const int hostId = LOWORD(wParam);
    // Commands arrive with the host's ids. One that has no local counterpart yields -1 and is
    // passed on with its original number.
    int id = g_pluginModule ? g_pluginModule->HostIdToLocalId(hostId) : -1;
    if (id == -1) id = hostId;
    return OnWindowCommand(id, HIWORD(wParam), nullptr) != 0;
}

int CYPluginChildWnd::OnWmNotify(int, NMHDR*, LRESULT*) { return 0; }
int CYPluginChildWnd::OnMeasureItem(int, MEASUREITEMSTRUCT*) { return 0; }
int CYPluginChildWnd::OnDrawItem(int, DRAWITEMSTRUCT*) { return 0; }

int CYPluginChildWnd::OnCreate(CREATESTRUCTA*) {
    if (m_smallIcon) SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    if (m_bigIcon) SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    // The window shows them from now on; whoever gave them keeps them alive as long as it lives.
    m_smallIcon = nullptr;
    m_bigIcon = nullptr;
    return 1;
}

void CYPluginChildWnd::OnContextMenu(HMENU, int, int) {}

int CYPluginChildWnd::OnNcDestroy() {
    // The window is already going down, so the destructor must not call DestroyWindow on it.
    m_destroyWindow = 0;
    if (m_autoDelete) {
        // Cleared before the delete, so that any further message finds no object and goes to
        // DefWindowProcA. An object with m_autoDelete set, the default, must therefore come from
        // new.
        if (m_hWnd) SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        delete this;
    }
    return 1;
}

int CYPluginChildWnd::OnClose(WPARAM, LPARAM, LRESULT*) { return 0; }

bool CYPluginChildWnd::SaveState(void*) {
    WriteLayoutInt(kWindowRecordMarker);
    return true;
}

void CYPluginChildWnd::OnActivate(int, HWND, int) {}
int CYPluginChildWnd::OnReflectedMessage(UINT, WPARAM, LPARAM, LRESULT*) { return 0; }
int CYPluginChildWnd::Reserved3(int, int, int) { return 0; }
void CYPluginChildWnd::OnSetFont(HFONT, int) {}
int CYPluginChildWnd::OnWindowCommand(int, int, HWND) { return 0; }
int CYPluginChildWnd::OnMDIActivate(HWND, HWND) { return 0; }
int CYPluginChildWnd::OnGetMinMaxInfo(MINMAXINFO*) { return 1; }
int CYPluginChildWnd::OnSize(int, int, int) { return 0; }

void CYPluginChildWnd::SetIcons(HICON smallIcon, HICON bigIcon) {
    m_smallIcon = smallIcon;
    m_bigIcon = bigIcon;
}

HWND CYPluginChildWnd::HostFrameWindow() const {
    for (HWND window = m_hWnd; window; window = GetParent(window)) {
        if (IsWindowClass(window, kHostFrameClass)) return window;
    }
    return nullptr;
}

void CYPluginChildWnd::ActivateHostFrame() const { CallHost<host_entry::ActivateFrame>(HostFrameWindow()); }

// The order written is format marker, window id, then the record of SaveState, which starts with
// its own marker in the base class. BeginLayoutRead and LoadState read in the same order, so a
// change here needs the same change there.
void CYPluginChildWnd::SaveLayout(void* target) {
    CallHost<host_entry::BeginStateStream>(nullptr, 0);
    WriteLayoutInt(kLayoutFormatMarker);
    WriteLayoutInt(m_windowId);
    SaveState(target);
    CallHost<host_entry::SaveStateStream>(target);
    CallHost<host_entry::EndStateStream>();
}

// ---------------------------------------------------------------------------------------------

void WriteLayoutInt(int value) {
    int32_t bytes = value;
    CallHost<host_entry::WriteStateBytes>(&bytes, static_cast<int>(sizeof bytes));
}

bool ReadLayoutInt(int* value) {
    int32_t bytes = 0;
    const int read = CallHost<host_entry::ReadStateBytes>(&bytes, static_cast<int>(sizeof bytes));
    // A partial read counts as failure and leaves *value untouched.
    if (read != static_cast<int>(sizeof bytes)) return false;
    if (value) *value = bytes;
    return true;
}

bool BeginLayoutRead(const void* data, int length, int* windowId) {
    CallHost<host_entry::BeginStateStream>(data, length);
    int marker = 0;
    int id = 0;
    // Both markers are accepted and followed by the same fields. *windowId is written only on
    // success.
    if (!ReadLayoutInt(&marker) || (marker != kLayoutFormatMarker && marker != kLayoutFormatMarkerOld) ||
        !ReadLayoutInt(&id)) {
        CallHost<host_entry::EndStateStream>();
        return false;
    }
    if (windowId) *windowId = id;
    return true;
}
