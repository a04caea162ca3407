// The base of every dialog of the module: built from the module's template, created by the host
// (modal through its modal-dialog service, modeless inside a frame the host creates as for any
// plug-in window) and bound to its object by the thread's creation hook.
#pragma once

#include <windows.h>

#include "framework/ui/plugin_wnd.h"

class CYPluginDialog : public CYPluginChildWnd {
public:
    CYPluginDialog(const char* title, int templateId, int windowId);
    ~CYPluginDialog() override;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int OnCreate(CREATESTRUCTA* create) override;

    // Virtual operations of the dialog, in slot order after the window's.
    virtual bool CreateModeless(const char* frameClassName, int templateId);
    virtual void EndDialog(INT_PTR result);
    virtual INT_PTR DoModal(HWND parent);
    virtual bool ReservedQuery2(int);
    virtual void ApplyModuleFont();
    virtual void Reserved4(int, int, int);
    virtual LRESULT SendItemMessage(int itemId, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool DispatchCommand(WPARAM wParam, LPARAM lParam);
    virtual void SetFont(HFONT font, int redraw);
    virtual int OnCommand(int controlId, int notifyCode, HWND control);
    virtual int OnOK();
    virtual int OnCancel();
    virtual int OnInitDialog(WPARAM wParam, LPARAM lParam);
    virtual void OnNotify(WPARAM wParam, NMHDR* header);

    HWND GetDialog() const { return m_hDlg; }
    int GetTemplateId() const { return m_templateId; }

protected:
    friend LRESULT CALLBACK DialogHookProc(int, WPARAM, LPARAM);
    friend LRESULT CALLBACK DialogProcThunk(HWND, UINT, WPARAM, LPARAM);

    LRESULT DefaultDialogHandling(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hDlg = nullptr;
    int m_templateId = 0;
    WNDPROC m_prevDlgProc = nullptr;
    char m_caption[512] = {};
    BYTE m_modal = 0;
};

// The creation hook of dialogs and the procedure installed on dialog windows.
LRESULT CALLBACK DialogHookProc(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
