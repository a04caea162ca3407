// What a test reads of a dialog's controls and how it works them as the user does: texts, combo box items
// and choices, clicks, enabled, checked, focused and shown states.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dialog_probe {

inline std::string Text(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    std::string text(GetWindowTextLengthA(item) + 1, '\0');
    text.resize(GetWindowTextA(item, &text[0], static_cast<int>(text.size())));
    return text;
}

inline std::vector<std::string> Items(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    std::vector<std::string> items;
    for (int i = 0; i < static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++i) {
        char text[300] = {};
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

inline std::string Selected(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    char text[300] = {};
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index >= 0) SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

// The item of that text chosen in the combo box, and the dialog told of it.
inline void Choose(HWND dialog, int id, const char* text) {
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL,
                 SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// The button clicked as the user clicks it: a disabled one ignores it, a box or a radio button changes its
// check first, then the dialog hears of it.
inline void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
// Only the dialog told that the button was clicked, whatever the button's state: a box keeps its check.
inline void NotifyClick(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
inline bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// The id of the dialog's control that has the focus; 0 when none of its own has it.
inline int FocusedId(HWND dialog) {
    HWND focus = GetFocus();
    return focus && GetParent(focus) == dialog ? GetDlgCtrlID(focus) : 0;
}
inline bool Shown(HWND dialog, int id) { return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

}  // namespace dialog_probe
