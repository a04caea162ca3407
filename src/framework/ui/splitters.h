// A window's client area divided between two panes by a bar that the user drags sideways. A pane is
// a plain child window that holds the windows re-parented into it; the bar never leaves a pane narrower
// than its minimum width. Both objects belong to their windows: they are deleted when those go.
#pragma once

#include <windows.h>

#include <vector>

extern const char kVSplitterClass[];      // "YVSplitter"
extern const char kHSplitterClass[];      // "YHSplitter"
extern const char kSplitContainerClass[]; // "YSplitContainer"

class YWindowsContainer;

class YSplitter {
public:
    YSplitter() = default;
    virtual ~YSplitter() = default;
    YSplitter(const YSplitter&) = delete;
    YSplitter& operator=(const YSplitter&) = delete;

    virtual bool Create(int x, int y, int width, int height, HWND parent, HINSTANCE instance);
    virtual void MoveBy(int dx, int dy);
    virtual bool OnPaint();

    void SetLeftPane(YWindowsContainer* pane) { m_left = pane; }
    void SetRightPane(YWindowsContainer* pane) { m_right = pane; }
    HWND GetHwnd() const { return m_hWnd; }
    bool IsDragging() const { return m_dragging; }

protected:
    friend LRESULT CALLBACK SplitterWndProc(HWND, UINT, WPARAM, LPARAM);

    HWND m_hWnd = nullptr;
    HWND m_parent = nullptr;
    YWindowsContainer* m_left = nullptr;
    YWindowsContainer* m_right = nullptr;
    int m_startX = 0;
    int m_startY = 0;
    bool m_dragging = false;
};

class YVSplitter : public YSplitter {
public:
    ~YVSplitter() override = default;
    bool Create(int x, int y, int width, int height, HWND parent, HINSTANCE instance) override;
    void MoveBy(int dx, int dy) override;
};

class YWindowsContainer {
public:
    YWindowsContainer() = default;
    virtual ~YWindowsContainer() = default;
    YWindowsContainer(const YWindowsContainer&) = delete;
    YWindowsContainer& operator=(const YWindowsContainer&) = delete;

    // Does nothing here: the owner positions the children itself.
    virtual void Layout(int width, int height);

    bool Create(int x, int y, int width, int height, HWND parent, HINSTANCE instance);
    void AddWindow(HWND window);
    void Relayout();
    LRESULT ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam);

    HWND GetHwnd() const { return m_hWnd; }
    int GetMinWidth() const { return m_minWidth; }
    void SetMinWidth(int width) { m_minWidth = width; }
    const std::vector<HWND>& GetWindows() const { return m_windows; }

protected:
    friend LRESULT CALLBACK SplitContainerWndProc(HWND, UINT, WPARAM, LPARAM);

    HWND m_hWnd = nullptr;
    HWND m_parent = nullptr;
    std::vector<HWND> m_windows;  // not owned
    int m_minWidth = 0;
};

// "YVSplitter", then "YHSplitter"; a class that exists already counts as registered.
bool RegisterSplitterWindowClasses(HINSTANCE instance);
bool RegisterSplitContainerClass(HINSTANCE instance);

LRESULT CALLBACK SplitterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SplitContainerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
