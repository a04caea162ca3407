// Checks of the module's dialog templates as the platform builds them: the dialog created from the
// template of a language with a procedure that does nothing, and where its controls are placed.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

// The languages every template is present in.
inline const LANGID kTemplateLanguages[] = {MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT),
                                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};

inline INT_PTR CALLBACK QuietTemplateProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The dialog of the template in the language, owned by the window; null when the language has no such
// template. The caller destroys it.
inline HWND CreateTemplateDialog(int templateId, LANGID language, HWND owner) {
    HRSRC found = FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCEA(templateId), language);
    if (!found) return nullptr;
    auto* resource = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, found)));
    return CreateDialogIndirectParamA(nullptr, resource, owner, QuietTemplateProc, 0);
}

// The control's rectangle in the dialog's client coordinates; a combo box as it shows closed, not with
// its drop-down.
inline RECT PlacedRect(HWND dialog, HWND item) {
    RECT r = {};
    GetWindowRect(item, &r);
    char name[32] = {};
    GetClassNameA(item, name, sizeof name);
    if (lstrcmpiA(name, "ComboBox") == 0) {
        r.bottom = r.top + static_cast<LONG>(SendMessageA(item, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) + 6;
    }
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Expects the control inside the dialog's client area.
inline void ExpectInsideDialog(HWND dialog, const RECT& r, int id) {
    RECT client = {};
    GetClientRect(dialog, &client);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom) << id;
}

// Expects the control inside the dialog and clear of every control placed before it, then counts it placed.
inline void ExpectPlacedApart(HWND dialog, const RECT& r, int id, std::vector<RECT>& placed) {
    ExpectInsideDialog(dialog, r, id);
    for (const RECT& other : placed) {
        RECT overlap = {};
        EXPECT_FALSE(IntersectRect(&overlap, &r, &other)) << id;
    }
    placed.push_back(r);
}
