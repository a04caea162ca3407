/*
 * Implements the bar and pane windows of a split view and registers their window classes, which
 * must happen before a Create call. Create passes the object to its window; WM_CREATE stores the
 * pointer in the window's extra bytes, and later messages fetch it from there through Bound.
 * WM_DESTROY clears that slot and deletes the object, so the objects must come from new and must
 * not be used after their window is gone. Dragging the bar turns mouse messages into MoveBy, which
 * resizes both panes, and each pane answers position changes with Layout.
 */
#include "framework/ui/splitters.h"

#include "platform/vazozu.h"

const char kVSplitterClass[] = "YVSplitter";
const char kHSplitterClass[] = "YHSplitter";
const char kSplitContainerClass[] = "YSplitContainer";

namespace {

// The theme colour of splitter bars and of the panes' background.
constexpr int kSplitterColor = 39;

bool RegisterOne(HINSTANCE instance, const char* name, WNDPROC proc, LPCSTR cursor) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = proc;
    // Room for the one object pointer that the window procedures keep at offset 0.
    windowClass.cbWndExtra = sizeof(void*);
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, cursor);
    windowClass.hbrBackground = CreateSolidBrush(ycontrols::themes::GetColor(kSplitterColor));
    windowClass.lpszClassName = name;
    // After a successful registration the system owns the brush, so it is deleted only on failure.
    // The error code is fetched first because DeleteObject could overwrite it.
    if (RegisterClassA(&windowClass)) return true;
    const DWORD error = GetLastError();
    DeleteObject(windowClass.hbrBackground);
    return error == ERROR_CLASS_ALREADY_EXISTS;
}

// Null before WM_CREATE and after WM_DESTROY. The type is not checked: T must be the type that the
// window's procedure stored.
template <class T>
T* Bound(HWND window) {
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, 0));
}

}  // namespace

bool RegisterSplitterWindowClasses(HINSTANCE instance) {
    if (!RegisterOne(instance, kVSplitterClass, SplitterWndProc, IDC_SIZEWE)) return false;
    return RegisterOne(instance, kHSplitterClass, SplitterWndProc, IDC_SIZENS);
}

bool RegisterSplitContainerClass(HINSTANCE instance) {
    return RegisterOne(instance, kSplitContainerClass, SplitContainerWndProc, IDC_SIZEWE);
}

// ----- the bar --------------------------------------------------------------------------------------

bool YSplitter::Create(int, int, int, int, HWND, HINSTANCE) { return false; }
void YSplitter::MoveBy(int, int) {}

// True tells the window procedure that the painting is done; after false the message still goes to
// DefWindowProcA.
bool YSplitter::OnPaint() {
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    HBRUSH brush = CreateSolidBrush(ycontrols::themes::GetColor(kSplitterColor));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(m_hWnd, &paint);
    return true;
}

// WM_CREATE runs inside CreateWindowExA, so m_hWnd is already set when the call returns; only the
// parent is left to store.
bool YVSplitter::Create(int x, int y, int width, int height, HWND parent, HINSTANCE instance) {
    HWND window = CreateWindowExA(0, kVSplitterClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x,
                                  y, width, height, parent, nullptr, instance, this);
    if (!window) return false;
    m_parent = parent;
    return true;
}

// A move that would make a pane too narrow is dropped whole, not shortened: with a left pane of
// 200 and a minimum of 150, a dx of -60 would give 140, so nothing moves.
void YVSplitter::MoveBy(int dx, int) {
    if (!m_left || !m_right || !m_left->GetHwnd() || !m_right->GetHwnd()) return;
    RECT left = {};
    GetWindowRect(m_left->GetHwnd(), &left);
    const int leftWidth = left.right - left.left;
    const int height = left.bottom - left.top;
    if (leftWidth + dx < m_left->GetMinWidth()) return;
    RECT right = {};
    GetWindowRect(m_right->GetHwnd(), &right);
    const int rightWidth = right.right - right.left;
    if (rightWidth - dx < m_right->GetMinWidth()) return;
    SetWindowPos(m_left->GetHwnd(), nullptr, 0, 0, leftWidth + dx, height, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    // GetWindowRect gives screen coordinates, while SetWindowPos places a child in its parent's
    // client coordinates.
    POINT rightCorner = {right.left, right.top};
    ScreenToClient(m_parent, &rightCorner);
    // Shifting the left edge by dx and taking dx off the width keeps the right edge in place: 205
    // + 300 and 215 + 290 both end at 505.
    SetWindowPos(m_right->GetHwnd(), nullptr, rightCorner.x + dx, 0, rightWidth - dx, height,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    RECT bar = {};
    GetWindowRect(m_hWnd, &bar);
    POINT barCorner = {bar.left, bar.top};
    ScreenToClient(m_parent, &barCorner);
    SetWindowPos(m_hWnd, nullptr, barCorner.x + dx, barCorner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    UpdateWindow(m_hWnd);
}

LRESULT CALLBACK SplitterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the lookup because the window's slot is still empty here.
    if (message == WM_CREATE) {
        auto* splitter = static_cast<YSplitter*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(splitter));
        if (splitter) splitter->m_hWnd = window;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    YSplitter* splitter = Bound<YSplitter>(window);
    if (splitter) {
        // The coordinates are signed: during capture the pointer can be left of the bar, and
        // 0xFFFB must read as -5, not 65531.
        const int x = static_cast<short>(LOWORD(lParam));
        const int y = static_cast<short>(HIWORD(lParam));
        switch (message) {
            case WM_DESTROY:
                // Emptied before the delete so that messages still to come, such as WM_NCDESTROY,
                // find no object.
                SetWindowLongPtrA(window, 0, 0);
                delete splitter;
                break;
            case WM_LBUTTONDOWN:
                SetFocus(window);
                // Capture keeps the mouse messages coming when the pointer leaves the narrow bar.
                SetCapture(window);
                splitter->m_dragging = true;
                splitter->m_startX = x;
                splitter->m_startY = y;
                break;
            case WM_MOUSEMOVE:
                // The start point needs no update, as it is relative to the bar, which moves
                // along: grabbed at 2 and dragged to 12, the bar moves by 10 and the pointer is at
                // 2 again.
                if (splitter->m_dragging) splitter->MoveBy(x - splitter->m_startX, y - splitter->m_startY);
                break;
            case WM_LBUTTONUP:
                ReleaseCapture();
                splitter->m_dragging = false;
                splitter->MoveBy(x - splitter->m_startX, y - splitter->m_startY);
                break;
            case WM_KILLFOCUS:
                ReleaseCapture();
                splitter->m_dragging = false;
                break;
            case WM_PAINT:
                if (splitter->OnPaint()) return 0;
                break;
            // OnPaint fills the whole client area, so erasing first would only add flicker.
            case WM_ERASEBKGND: return 1;
            default: break;
        }
    } else if (message == WM_ERASEBKGND) {
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// ----- the pane -------------------------------------------------------------------------------------

void YWindowsContainer::Layout(int, int) {}

bool YWindowsContainer::Create(int x, int y, int width, int height, HWND parent, HINSTANCE instance) {
    HWND window = CreateWindowExA(0, kSplitContainerClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  x, y, width, height, parent, nullptr, instance, this);
    if (!window) return false;
    m_parent = parent;
    return true;
}

// The pane's window must exist already, since it becomes the parent of the added one.
void YWindowsContainer::AddWindow(HWND window) {
    m_windows.push_back(window);
    SetParent(window, m_hWnd);
    Relayout();
}

void YWindowsContainer::Relayout() {
    RECT rect = {};
    GetWindowRect(m_hWnd, &rect);
    Layout(rect.right - rect.left, rect.bottom - rect.top);
}

// Controls send WM_COMMAND to their direct parent, the pane; passing it on lets the pane's own
// parent handle them as if they were its children.
LRESULT YWindowsContainer::ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(m_parent, message, wParam, lParam);
}

LRESULT CALLBACK SplitContainerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* container = static_cast<YWindowsContainer*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(container));
            if (container) container->m_hWnd = window;
            break;
        }
        case WM_DESTROY:
            if (YWindowsContainer* container = Bound<YWindowsContainer>(window)) {
                SetWindowLongPtrA(window, 0, 0);
                delete container;
            }
            break;
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
            if (YWindowsContainer* container = Bound<YWindowsContainer>(window)) {
                const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
                container->Layout(position->cx, position->cy);
            }
            // DefWindowProcA is bypassed, and it is what derives WM_SIZE and WM_MOVE from
            // WM_WINDOWPOSCHANGED, so the pane gets neither; size-dependent work belongs in
            // Layout.
            return 0;
        case WM_COMMAND:
            if (YWindowsContainer* container = Bound<YWindowsContainer>(window)) {
                return container->ForwardToParent(message, wParam, lParam);
            }
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
