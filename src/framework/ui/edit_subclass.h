// Behaviours added to ordinary controls by replacing their window procedure: a number edit that shows
// thousands separators but hands out the plain number, with a one-step undo of its own; a path edit
// or static that shows a long path shortened but hands out the whole; and hints that show the full
// text of list-box items too wide for their list.
#pragma once

#include <windows.h>
#include <commctrl.h>

extern const char kUndoQueueProp[];   // "UNDO_QUEUE"
extern const char kFullPathProp[];    // "FULLPATH_PROP"
extern const char kHintParamsProp[];  // "HINT_PARAMS_PROP"
extern const char kPrevProcProp[];    // "PREV_PROC_PROP"

// The number edit's text before its last change and the caret before and after that change.
struct NUMBER_EDIT_UNDO {
    char text[1024];
    int caretBefore;
    int caretAfter;
};
static_assert(sizeof(NUMBER_EDIT_UNDO) == 1032, "number edit undo record");

constexpr UINT_PTR kHintTimerId = 1000;
constexpr UINT kHintShowMilliseconds = 750;
constexpr int kHintTextLength = 512;

struct HINT_PARAMS {
    int index = -1;  // the item whose hint was handled last
    HWND tooltip = nullptr;  // made when the first hint is shown
    TOOLINFOA tool = {};
    WNDPROC previous = nullptr;
    char text[kHintTextLength + 1] = {};  // what the tooltip shows
};

// Only while the host's "use-separators-in-edits" is on, and once; the user data's earlier value, or 0 when
// the edit stays ordinary.
LONG_PTR SubclassNumberEdit(HWND edit);
LONG_PTR SubclassPathEdit(HWND control);
void AttachListItemHint(HWND list);

LRESULT CALLBACK NumberEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PathEditProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK HintListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK HintTooltipProc(HWND tooltip, UINT message, WPARAM wParam, LPARAM lParam);
void ShowItemHint(HWND list, POINT point);
void HideItemHint(HWND list);
