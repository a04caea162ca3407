// The base of every application dialog: one window id, the frame of a modeless dialog sized to the
// dialog, placement and fonts, the Load / Validate / Save protocol behind OK, the focus remembered
// across MDI activation, generic stepping of spin controls and themed owner-drawn popup menus.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/ui/number_fields.h"
#include "framework/ui/plugin_dialog.h"

constexpr int kAppDialogWindowId = 210605;
// Notification that a host list control sends to its parent (lParam: its record, kind first).
constexpr UINT kMsgHostListNotify = 0xBD0;
// Centres the window in wParam in the host's MDI client (sent with lParam 0).
constexpr UINT kMsgCenterInMdiClient = 0xFF1;
// WM_USER with this wParam asks a dialog (the wait dialog) to close.
constexpr WPARAM kCloseRequest = 2;

extern const char kLastFocusProp[];  // "LAST_FOCUS"

struct POPUP_MENU_ITEM {
    int commandId;
    BYTE enabled;
    std::string text;
};

// Builds owner-drawn items into the menu and shows it in the host's theme; the result is the
// theme library's.
int TrackItemsPopupMenu(HMENU menu, UINT flags, POINT point, HWND owner, const POPUP_MENU_ITEM* items, int count);
int MeasureOwnerMenuItem(HWND window, MEASUREITEMSTRUCT* item, HFONT font);
int DrawOwnerMenuItem(DRAWITEMSTRUCT* item, HFONT font);

class CBaseDlg : public CYPluginDialog {
public:
    CBaseDlg(const char* title, int templateId);
    ~CBaseDlg() override;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int OnMeasureItem(int controlId, MEASUREITEMSTRUCT* item) override;
    int OnDrawItem(int controlId, DRAWITEMSTRUCT* item) override;
    int OnCreate(CREATESTRUCTA* create) override;
    int OnSize(int sizeType, int width, int height) override;
    bool CreateModeless(const char* frameClassName, int templateId) override;
    LRESULT DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DispatchCommand(WPARAM wParam, LPARAM lParam) override;
    int OnOK() override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void OnNotify(WPARAM wParam, NMHDR* header) override;

    // Operations a derived dialog fills in, in slot order.
    virtual INT_PTR OnListNotify(WPARAM wParam, void* record);
    virtual void OnTimer(UINT_PTR timerId, LPARAM lParam);
    virtual int OnDestroy();
    virtual void OnCloseRequest();
    virtual uint16_t GetSpinPrecision(int buddyId);
    virtual double GetSpinLimit(int buddyId, bool upper);
    virtual void LoadControls();
    virtual bool Validate(bool showErrors);
    virtual void SaveControls();
    virtual void ApplyTheme();
    virtual void ResetTheme();

    void FitFrameToDialog();
    // What OK checks before it saves: no typed text holds a control character (CheckEditTexts), every
    // number field holds a number its rule takes (CheckNumberField), then the dialog's own Validate.
    bool AcceptsOK(bool showErrors);

    // The dialog's number fields (framework/ui/number_fields.h), given before it is made: thousands
    // separators shown in them, their typing checked on every change and their texts at OK. A field whose
    // rule leaves its decimals to the window takes those of FieldDecimals.
    void UseNumberFields(std::vector<NUMBER_FIELD> fields);
    NUMBER_RULE NumberRuleOf(int id) const;
    // The number field's value read by its rule; `fallback` when its text does not read.
    double NumberValue(int id, double fallback) const;
    // The number field's text as its rule takes it, the refusal told when asked (CheckNumberField).
    bool CheckNumberItem(int id, bool show) const;

    // The dialog's own items by id.
    std::string GetItemText(int id) const;
    BOOL SetItemText(int id, const char* text) const;
    int GetItemTextLength(int id) const;
    HWND GetItem(int id) const;
    void EnableItem(int id, bool enable) const;
    double GetItemDouble(int id) const;
    void SetItemNumber(int id, double value, int precision, bool group) const;
    void SetChecked(int id, BYTE checked) const;
    bool IsChecked(int id) const;
    int ComboAddItem(int id, const char* text, LPARAM data) const;
    void ComboResetContent(int id) const;
    int ComboFindData(int id, int start, LPARAM data) const;
    int ComboSelectString(int id, const char* text, bool clear) const;
    int ComboFitDropWidth(int id) const;
    int ListAddItem(int id, const char* text, LPARAM data) const;
    bool CheckRequiredItem(int id, bool show, int labelId) const;
    LRESULT SetItemCueBanner(int id, const char* text) const;
    LONG_PTR SubclassNumberEditItem(int id) const;

protected:
    HFONT DialogFont() const;
    bool IsThisFrame(HWND window) const;
    virtual int FieldDecimals(int id) const;

private:
    std::vector<NUMBER_FIELD> m_numberFields;
};
