// The base of every window the module shows inside the host's frame: the host creates the window, a
// thread-local creation hook binds it to its object, messages reach virtual operations, the layout
// goes through the host's state stream, and the object goes away with its window.
#pragma once

#include <windows.h>

extern const char kPluginWindowClass[];  // "CPluginRootChildWnd"
extern const char kHostFrameClass[];     // "HostWindow", the host's frame around a plug-in window

// Private messages of the host to plug-in windows.
constexpr UINT kMsgSaveLayout = 4025;      // lParam: the host's save target
constexpr UINT kMsgGetPluginName = 4126;   // lParam: a 256-byte buffer

// Markers of a saved window layout.
constexpr int kLayoutFormatMarker = 20140701;
constexpr int kLayoutFormatMarkerOld = 20110711;
constexpr int kWindowRecordMarker = 25029;

class CYPluginChildWnd;

// What one thread carries across the host's creation call.
struct CPLUGIN_THREAD_STATE {
    CYPluginChildWnd* pending = nullptr;
    HHOOK hook = nullptr;
    WNDPROC windowProc = nullptr;

    virtual ~CPLUGIN_THREAD_STATE();
};

CPLUGIN_THREAD_STATE* GetThreadState();
void FreeThreadState();
// Installs the thread's creation hook (once) and makes the object the one the next window binds to.
bool HookWindowCreate(CYPluginChildWnd* object, HOOKPROC hookProc = nullptr, WNDPROC windowProc = nullptr);
bool UnhookWindowCreate();
// The platform's own input-method windows that it may create for a thread inside any window's
// creation; the creation hooks pass them by, so that they bind the window the module asked for.
bool IsInputMethodWindow(HWND window);
LRESULT CALLBACK WindowCreateHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK WindowProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the module's window class; true on success.
bool RegisterPluginWindowClass();
// Gives the class back when the library is unloaded: the class is global and its procedure lives in
// this library, so a class left behind would outlive the code it points to.
void UnregisterPluginWindowClass();
// Compares the window's class name with the name, ignoring case.
bool IsWindowClass(HWND window, const char* name);
CYPluginChildWnd* GetWindowObject(HWND window);
// The reflected message's result when the child is a bound plug-in window, else 0.
int ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

class CYPluginChildWnd {
public:
    CYPluginChildWnd(const char* title, int windowId);
    virtual ~CYPluginChildWnd();
    CYPluginChildWnd(const CYPluginChildWnd&) = delete;
    CYPluginChildWnd& operator=(const CYPluginChildWnd&) = delete;

    // Virtual operations, in slot order.
    virtual void Reserved0();
    virtual bool Destroy();
    virtual bool LoadState(void* state);
    virtual HWND Create(const char* className, const char* title, DWORD style, int x, int y, int width, int height,
                        LPVOID createParam);
    virtual int ReservedQuery1(int);
    virtual LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual bool OnWmCommand(WPARAM wParam, LPARAM lParam);
    virtual int OnWmNotify(int controlId, NMHDR* header, LRESULT* result);
    virtual int OnMeasureItem(int controlId, MEASUREITEMSTRUCT* item);
    virtual int OnDrawItem(int controlId, DRAWITEMSTRUCT* item);
    virtual int OnCreate(CREATESTRUCTA* create);
    virtual void OnContextMenu(HMENU menu, int column, int row);
    virtual int OnNcDestroy();
    virtual int OnClose(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual bool SaveState(void* target);
    virtual void OnActivate(int state, HWND other, int minimized);
    virtual int OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual int Reserved3(int, int, int);
    virtual void OnSetFont(HFONT font, int redraw);
    virtual int OnWindowCommand(int commandId, int notifyCode, HWND control);
    virtual int OnMDIActivate(HWND activated, HWND deactivated);
    virtual int OnGetMinMaxInfo(MINMAXINFO* info);
    virtual int OnSize(int sizeType, int width, int height);

    void SetIcons(HICON smallIcon, HICON bigIcon);
    // The host's frame around this window: the window itself or its nearest ancestor of class
    // "HostWindow"; null when there is none.
    HWND HostFrameWindow() const;
    void ActivateHostFrame() const;

    HWND GetHwnd() const { return m_hWnd; }
    HWND GetMdiClient() const { return m_mdiClient; }
    const char* GetTitle() const { return m_title; }
    const char* GetWindowClassName() const { return m_className; }

    // The placement that Create hands to the host.
    static WINDOWPLACEMENT MakePlacement(int x, int y, int width, int height);
    // Writes the window's saved layout into the host's stream and hands it to the save target.
    void SaveLayout(void* target);

protected:
    friend LRESULT CALLBACK WindowCreateHook(int, WPARAM, LPARAM);
    friend LRESULT CALLBACK WindowProcThunk(HWND, UINT, WPARAM, LPARAM);

    HWND m_hWnd = nullptr;
    HWND m_mdiClient = nullptr;
    WNDPROC m_prevWndProc = nullptr;
    HICON m_smallIcon = nullptr;
    HICON m_bigIcon = nullptr;
    char m_title[512] = {};
    char m_className[512] = {};
    int m_autoDelete = 1;
    int m_destroyWindow = 1;
    int m_windowId = 0;

private:
    // An owner-drawn item's drawing or measuring: a bound plug-in window among the children answers it
    // (result 1), else this window's OnDrawItem or OnMeasureItem (result 0 when it drew or measured).
    bool OnDrawItemMessage(WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool OnMeasureItemMessage(WPARAM wParam, LPARAM lParam, LRESULT* result);
};

// The saved layout's framing, read back by the module's restore operation: opens the saved bytes,
// checks the format marker and reads the window id. False (stream closed) for a foreign or short
// stream; on true the stream stays open for the window's own LoadState and the caller closes it.
bool BeginLayoutRead(const void* data, int length, int* windowId);
// The next 32-bit integer of the open stream; false when the stream ended before it.
bool ReadLayoutInt(int* value);
void WriteLayoutInt(int value);
