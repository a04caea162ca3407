// A list box whose items the library draws from its owner's callbacks: the control underneath holds no
// item, so a list of a hundred thousand clients costs nothing to fill (a system list box takes its items
// one message at a time, and under Wine each insertion reallocates and copies the whole item array).
// The library answers the item, selection, scrolling, painting, mouse and keyboard messages of the box
// itself; everything else reaches the control below.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/vazozu.h"

struct VirtualBox {
    WNDPROC previous = nullptr;
    void* context = nullptr;
    ycontrols::vlists::ItemTextFn text = nullptr;
    ycontrols::vlists::ItemDataFn data = nullptr;
    ycontrols::vlists::CountFn count = nullptr;
    ycontrols::vlists::FindFn find = nullptr;

    int items = 0;       // the count read at the last refill
    int current = -1;    // the selected item of a single-selection box
    int caret = 0;       // the item with the focus rectangle
    int anchor = 0;      // where a shift-extended selection starts
    int top = 0;         // the first item shown
    int itemHeight = 0;  // 0 until asked of the control below
    bool redraw = true;
    std::vector<unsigned char> selected;  // per item, in a multiple-selection box

    // Reads the count again; a multiple selection is cleared, a single one kept while in range.
    void Refill(HWND window);
    // The message's result; `handled` false sends it on to the control below, and then After.
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // The control below keeps its own (empty) scroll range and item height: put back the box's.
    void After(HWND window, UINT message);
};
