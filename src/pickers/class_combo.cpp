/*
 * Fills a drop-down with classes and reads back the code of the chosen one. An entry pairs a text
 * with item data: a host index, or -1 when the text itself is the code. Filling remembers the
 * entry that matches the configured code and selects it at the end; reading turns the item data
 * back into a code and otherwise takes the text, so both methods depend on the same meaning of the
 * item data.
 */
#include "pickers/class_combo.h"

#include "framework/host/front_client.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"

void FillClassCombo(HWND combo, const char* defaultCode, const char* configured, bool smallLots,
                    ClassComboFilter offered) {
    if (!combo) return;
    ComboResetContent(combo);
    const std::string wanted = configured ? configured : "";
    // A sorted combo moves items as others arrive: the choice is kept by its text and item data, which
    // no two items share, and selected once all are in.
    bool chosen = false;
    std::string chosenText;
    LPARAM chosenData = -1;
    const auto add = [combo, &chosen, &chosenText, &chosenData](const char* text, LPARAM data, bool choose) {
        ComboAddItem(combo, text, data);
        // The first match wins: a later item that also matches is added but not chosen.
        if (chosen || !choose) return;
        chosen = true;
        chosenText = text;
        chosenData = data;
    };
    const int defaultIndex = CLASS_INFO::IndexOfCode(defaultCode);
    const bool defaultWanted = lstrcmpiA(defaultCode, wanted.c_str()) == 0;
    CLASS_INFO info;
    if (defaultIndex >= 0 && info.Load(defaultIndex, false)) {
        add(info.name[0] ? info.name : defaultCode, defaultIndex, defaultWanted);
    } else {
        add(defaultCode, -1, defaultWanted);
    }
    const int count = CFrontClient::GetClassCount();
    for (int i = 0; i < count; ++i) {
        if (i == defaultIndex || !info.Load(i, false) || !offered || !offered(info, smallLots)) continue;
        add(info.name[0] ? info.name : info.code, i, lstrcmpiA(info.code, wanted.c_str()) == 0);
    }
    // Runs too when the host has the class but the filter refuses it: a configured ABC is then
    // listed as ABC with -1, and ComboClassCode returns it from the text.
    if (!chosen && !wanted.empty()) add(wanted.c_str(), -1, true);
    const auto items = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int item = 0; chosen && item < items; ++item) {
        if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0) != chosenData) continue;
        char text[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
        if (chosenText != text) continue;
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        break;
    }
    FitComboDropWidth(combo, nullptr);
}

std::string ComboClassCode(HWND combo) {
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return std::string();
    const auto data = static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    CLASS_INFO info;
    // An index that fails to load falls through to the text as well.
    if (data >= 0 && info.Load(data, false)) return info.code;
    return GetWindowString(combo);
}
