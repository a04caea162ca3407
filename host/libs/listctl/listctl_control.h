// Controls of the list-control stand-in that tests use: what a user does with the mouse on a header
// (dragging or removing a column) and a multi-line selection; and what the calls on the lists cost,
// which benchmarks set beside their own time.
#pragma once

#include <windows.h>

#include <cstdint>

#ifndef VOVUV_API
#define VOVUV_API __declspec(dllimport)
#endif

// Moves the column as a drag would and tells the list's owner (notification 16); false for positions
// the list does not have.
extern "C" VOVUV_API BOOL SimListDragColumn(HWND list, int from, int to);
// Asks the list's owner whether the column may go (notification 17) and removes it on a non-zero
// answer; true when it went.
extern "C" VOVUV_API BOOL SimListRemoveColumn(HWND list, int column);
// Widens the column to its widest text, the header's or a line's, as a double click on the header's
// divider does (a column already wide enough keeps its width); its width, -1 for a position the list
// does not have.
extern "C" VOVUV_API int SimListFitColumn(HWND list, int column);
// Selects the lines (multi-selection lists), the first being the current one.
extern "C" VOVUV_API void SimListSelectLines(HWND list, const int* lines, int count);

// The calls on lists so far of the thread that loaded the library (outermost calls and messages to the
// lists' windows) and the wall-clock seconds spent inside them, less the time of the caller's callbacks
// and of the notifications to the lists' owners made meanwhile; zeros on another thread.
struct SIM_LIST_COST {
    int64_t calls;
    double seconds;
};
extern "C" VOVUV_API void SimListCost(SIM_LIST_COST* cost);
