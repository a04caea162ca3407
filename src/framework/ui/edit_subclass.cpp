/*
 * Subclasses three kinds of dialog controls by replacing their window procedures and handing
 * unhandled messages to the procedure that was there before. A number edit shows grouped thousands
 * while its callers read and write plain numbers: each change is worked out on the plain text,
 * then sent through WM_SETTEXT, which saves the old text for undo and formats the new one. A path
 * control shows a shortened path but answers with the full one. A list box shows a tooltip over
 * entries wider than itself. The state of each control hangs on its window and is released when
 * that window is destroyed.
 */
#include "framework/ui/edit_subclass.h"

#include <shlwapi.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/support/window_utils.h"
#include "platform/vazozu.h"

// Each property holds a pointer that belongs to its window, so the procedure that reads it must
// also remove it when the window goes.
const char kUndoQueueProp[] = "UNDO_QUEUE";
const char kFullPathProp[] = "FULLPATH_PROP";
const char kHintParamsProp[] = "HINT_PARAMS_PROP";
const char kPrevProcProp[] = "PREV_PROC_PROP";

namespace {

// Counts the terminator too: a plain number may have at most 1023 characters.
constexpr size_t kEditSubclassNumberTextSize = 1024;
constexpr size_t kPathLength = 260;

// Number and path edits keep their earlier procedure in the window's user data, so no other code
// may store anything there once such a control is subclassed.
WNDPROC PreviousFromUserData(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

LRESULT CallPrevious(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}

// Null while there is no plugin module; the path control then falls back to its own font.
HFONT HostDialogFont() { return g_pluginModule ? g_pluginModule->GetHostAppearance().dialogFont : nullptr; }

bool PutTextOnClipboard(HWND owner, const std::string& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    // SetClipboardData requires movable memory, and CF_TEXT a closing null, hence the extra byte.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool done = false;
    if (block) {
        if (void* bytes = GlobalLock(block)) {
            memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            done = SetClipboardData(CF_TEXT, block) != nullptr;
        }
        // Once SetClipboardData succeeds the system owns the block, so it is freed here only after
        // a failure.
        if (!done) GlobalFree(block);
    }
    CloseClipboard();
    return done;
}

bool ReadClipboardText(HWND owner, std::string* text) {
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(owner)) return false;
    bool done = false;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        // The block belongs to the clipboard: it is copied while locked and never freed here. Its
        // size bounds the search for the terminator, so a block without one is not read past its
        // end.
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            *text = std::string(bytes, strnlen(bytes, GlobalSize(data)));
            GlobalUnlock(data);
            done = true;
        }
    }
    CloseClipboard();
    return done;
}

// ----- number edit ------------------------------------------------------------------------------

// The shown text as the edit itself holds it.
std::string ShownText(HWND edit, WNDPROC previous) {
    char text[kEditSubclassNumberTextSize] = {};
    // Asks the earlier procedure directly. A WM_GETTEXT sent to the window would come back through
    // NumberEditProc with the separators already removed.
    CallPrevious(previous, edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// Works on its own copy, in place. The added null gives even an empty text a first character to
// point at, and the result ends at the first null that the normalizing leaves.
std::string PlainOf(std::string text) {
    text.push_back('\0');
    NormalizeNumberText(&text[0]);
    return std::string(text.c_str());
}

// The plain position of a shown position.
int PlainPosition(const std::string& plain, int shown) {
    // Subtracts the separators that stand before the position. In 1,234,567 the shown position 5
    // has one comma before it, so the plain position is 5 - 1 = 4. The result is kept within 0 and
    // the plain length, so callers can use it as a string index.
    const int separators = CountThousandSeparators(plain.c_str(), shown);
    const int position = shown - (separators > 0 ? separators : 0);
    if (position < 0) return 0;
    return position > static_cast<int>(plain.size()) ? static_cast<int>(plain.size()) : position;
}

// The shown position after the first `count` shown characters of the formatted plain text.
int ShownPosition(const std::string& plain, int plainPosition, int count) {
    // The inverse of PlainPosition, except that the separators are counted over `count` shown
    // characters of the new text, since a change can add or drop a separator before the caret.
    const int separators = CountThousandSeparators(plain.c_str(), count < 0 ? 0 : count);
    return plainPosition + (separators > 0 ? separators : 0);
}

bool IsWritable(HWND edit) {
    return IsWindowEnabled(edit) && !(GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY);
}

// The record is made on first use and zeroed, so its text starts empty. The result is null when
// there is none and `create` is false, or when the allocation fails; callers have to check it.
NUMBER_EDIT_UNDO* UndoRecord(HWND edit, bool create) {
    auto* record = static_cast<NUMBER_EDIT_UNDO*>(GetPropA(edit, kUndoQueueProp));
    if (!record && create) {
        record = static_cast<NUMBER_EDIT_UNDO*>(CFrontClient::Alloc(sizeof(NUMBER_EDIT_UNDO)));
        if (record) {
            memset(record, 0, sizeof *record);
            SetPropA(edit, kUndoQueueProp, record);
        }
    }
    return record;
}

// One snapshot of the edit before a change. The plain positions say where to cut or insert in
// `plain`; the shown ones are needed to count separators and to set the selection.
struct EditState {
    std::string plain;
    int caret = 0;  // shown
    int start = 0;  // shown selection
    int end = 0;
    int plainCaret = 0;
    int plainStart = 0;
    int plainEnd = 0;
    bool HasSelection() const { return start != end; }
};

// The caret is taken as the end of the selection that the edit reports: the same place the
// platform's caret shows, and known also while the edit has no focus.
EditState ReadState(HWND edit, WNDPROC previous) {
    EditState state;
    state.plain = PlainOf(ShownText(edit, previous));
    DWORD start = 0, end = 0;
    CallPrevious(previous, edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    state.start = static_cast<int>(start);
    state.end = static_cast<int>(end);
    state.caret = state.end;
    state.plainCaret = PlainPosition(state.plain, state.caret);
    state.plainStart = PlainPosition(state.plain, state.start);
    state.plainEnd = PlainPosition(state.plain, state.end);
    return state;
}

// Shows the new plain text (which saves the old one for undo) and places the caret.
void ApplyEdit(HWND edit, const EditState& before, const std::string& plain, int editPosition, int count) {
    // The caret is worked out against the new text, because its grouping may differ from the old
    // one.
    const int caret = ShownPosition(plain, editPosition, count);
    if (NUMBER_EDIT_UNDO* record = UndoRecord(edit, true)) {
        record->caretBefore = before.caret;
        record->caretAfter = caret;
    }
    // This runs NumberEditProc's WM_SETTEXT, which copies the old text into the undo record and
    // leaves the caret at the end. The selection therefore has to be set afterwards, or each typed
    // digit would throw the caret to the end.
    SetWindowTextA(edit, plain.c_str());
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(caret), caret);
}

// Removes what Backspace or Delete takes; false when nothing is taken.
bool RemoveForKey(const EditState& state, bool backspace, std::string* plain, int* editPosition, int* count) {
    *plain = state.plain;
    // A selection is removed whole whichever key was pressed, and the caret goes to its start.
    if (state.HasSelection()) {
        plain->erase(static_cast<size_t>(state.plainStart), static_cast<size_t>(state.plainEnd - state.plainStart));
        *editPosition = state.plainStart;
        *count = state.start;
        return true;
    }
    if (backspace) {
        if (state.plainCaret == 0) return false;
        // With 1,234 and the caret at 5, the plain caret is 4: the 4 is erased, leaving 123, with
        // plain position 3 and count 4. The new text has no separator, so ApplyEdit puts the caret
        // at 3.
        plain->erase(static_cast<size_t>(state.plainCaret - 1), 1);
        *editPosition = state.plainCaret - 1;
        *count = state.caret - 1;
        return true;
    }
    // Delete at the end of the text has nothing to take, and the text, its undo record included,
    // stays as it was.
    if (state.plainCaret >= static_cast<int>(plain->size())) return false;
    plain->erase(static_cast<size_t>(state.plainCaret), 1);
    *editPosition = state.plainCaret;
    *count = state.caret;
    return true;
}

// Handles every typed character itself and always returns 0, so the earlier procedure never
// inserts one. Characters with no meaning in a number, control codes among them, are dropped.
LRESULT NumberEditChar(HWND edit, WNDPROC previous, char c) {
    if (!IsWritable(edit)) return 0;
    const EditState state = ReadState(edit, previous);
    std::string plain = state.plain;
    int editPosition = 0;
    int count = state.caret;
    const char decimal = CSettings::GetDecimalSeparator() ? CSettings::GetDecimalSeparator() : '.';
    if (c == '\b') {
        if (!RemoveForKey(state, true, &plain, &editPosition, &count)) return 0;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
        if (state.HasSelection()) {
            plain.replace(static_cast<size_t>(state.plainStart), static_cast<size_t>(state.plainEnd - state.plainStart),
                          1, c);
            editPosition = state.plainStart + 1;
            count = state.start;
        } else {
            plain.insert(static_cast<size_t>(state.plainCaret), 1, c);
            editPosition = state.plainCaret + 1;
        }
        // A leading zero gives way to what follows it: 0 with a 5 typed behind it becomes 05, then
        // 5, and the caret moves back from 2 to 1. A zero before the decimal point stays, as in
        // 0.5.
        if (plain.size() > 1 && plain[0] == '0' && plain[1] != '.') {
            plain.erase(0, 1);
            if (editPosition > 0) --editPosition;
        }
    } else if (c == decimal || c == '.' || c == ',') {
        if (state.plainCaret <= 0 || plain.find('.') != std::string::npos) return 0;
        plain.insert(static_cast<size_t>(state.plainCaret), 1, '.');
        editPosition = state.plainCaret + 1;
    } else {
        return 0;
    }
    // Leaves room for the terminator in the fixed buffers that ShownText and ShownOf use.
    if (plain.size() >= kEditSubclassNumberTextSize) return 0;
    ApplyEdit(edit, state, plain, editPosition, count);
    return 0;
}

LRESULT NumberEditPaste(HWND edit, WNDPROC previous) {
    if (!IsWritable(edit)) return 0;
    std::string pasted;
    if (!ReadClipboardText(edit, &pasted)) return 0;
    // Text copied from a cell or a line often ends in a line break; one such pair is dropped
    // before the text goes in.
    if (pasted.size() >= 2) {
        const std::string tail = pasted.substr(pasted.size() - 2);
        if (tail == "\r\n" || tail == "\n\r") pasted.resize(pasted.size() - 2);
    }
    const EditState state = ReadState(edit, previous);
    std::string plain = state.plain;
    if (state.HasSelection()) {
        plain.replace(static_cast<size_t>(state.plainStart), static_cast<size_t>(state.plainEnd - state.plainStart), pasted);
    } else {
        plain.insert(static_cast<size_t>(state.plainCaret), pasted);
    }
    // An overlong paste is cut to 1023 characters, whereas NumberEditChar refuses a character that
    // would reach the limit.
    if (plain.size() > kEditSubclassNumberTextSize - 1) plain.resize(kEditSubclassNumberTextSize - 1);
    // The pasted text goes in as it is and may carry separators; WM_SETTEXT normalizes and formats
    // the whole, and leaves the caret at the end.
    SetWindowTextA(edit, plain.c_str());
    return 0;
}

// Copies the plain digits, without thousands separators. With nothing selected the clipboard keeps
// what it had.
LRESULT NumberEditCopy(HWND edit, WNDPROC previous) {
    const EditState state = ReadState(edit, previous);
    if (state.HasSelection()) {
        const int from = state.plainStart < state.plainEnd ? state.plainStart : state.plainEnd;
        const int to = state.plainStart < state.plainEnd ? state.plainEnd : state.plainStart;
        PutTextOnClipboard(edit, state.plain.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    }
    return 0;
}

void SelectTo(HWND edit, WNDPROC previous, int anchor, int target, bool extend) {
    if (!extend) {
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(target), target);
        return;
    }
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(anchor), target);
    // Puts the drawn caret at the moving end of the selection. A target past the last character
    // has no position (-1), and the caret then stays where EM_SETSEL left it.
    const LRESULT position = CallPrevious(previous, edit, EM_POSFROMCHAR, static_cast<WPARAM>(target), 0);
    if (position != -1) SetCaretPos(static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position)));
}

LRESULT NumberEditKeyDown(HWND edit, WNDPROC previous, WPARAM key, LPARAM lParam) {
    // The high bit of an entry means that the key is down.
    BYTE keys[256] = {};
    if (!GetKeyboardState(keys)) return 0;
    const bool shift = (keys[VK_SHIFT] & 0x80) != 0;
    const bool control = (keys[VK_CONTROL] & 0x80) != 0;
    switch (key) {
        case VK_DELETE: {
            if (!IsWritable(edit)) return 0;
            const EditState state = ReadState(edit, previous);
            std::string plain;
            int editPosition = 0;
            int count = 0;
            if (RemoveForKey(state, false, &plain, &editPosition, &count)) ApplyEdit(edit, state, plain, editPosition, count);
            // The key is swallowed even when nothing was removed; passed on, the edit would delete
            // a character from the shown text itself, separators included.
            return 0;
        }
        case VK_LEFT: {
            const EditState state = ReadState(edit, previous);
            if (state.plainCaret <= 0) return 0;
            // Moves by one plain character, so a separator is never a stop of its own. In 1,234
            // with the caret at 3 the plain caret is 2: the target is plain 1 plus the one comma
            // in the first two characters, shown 2. From there the next step goes to 0, over the
            // comma and the 1 together.
            const int target = ShownPosition(state.plain, state.plainCaret - 1, state.caret - 1);
            // The end that stays put when Shift extends the selection. With 2 to 5 selected and
            // the target at 4, the anchor stays 2 and the selection shrinks; a target before the
            // start is anchored at the end instead.
            const int anchor = target < state.start ? state.end : state.start;
            SelectTo(edit, previous, anchor, target, shift);
            return 0;
        }
        case VK_RIGHT: {
            const EditState state = ReadState(edit, previous);
            // Counts two characters ahead, because a separator may stand before the next digit. In
            // 1,234 from caret 1 the plain target is 2, and the first three characters hold one
            // comma, so the caret lands at 3, behind the 2.
            const int target = ShownPosition(state.plain, state.plainCaret + 1, state.caret + 2);
            const int anchor = state.end < target ? state.start : state.end;
            SelectTo(edit, previous, anchor, target, shift);
            return 0;
        }
        default: break;
    }
    // Paste and copy are done here on the key press. The control character that follows as WM_CHAR
    // is dropped by NumberEditChar, so each shortcut acts once.
    if (control && key == 'V') return NumberEditPaste(edit, previous);
    if (control && key == 'C') return NumberEditCopy(edit, previous);
    return CallPrevious(previous, edit, WM_KEYDOWN, key, lParam);
}

// Formats a plain number for showing; a text shown already is taken back to its plain form first, so
// that separators are never doubled.
std::string ShownOf(const char* text) {
    const std::string plain = PlainOf(text ? text : "");
    char shown[kEditSubclassNumberTextSize] = {};
    FormatNumberText(shown, sizeof shown, plain.c_str(), true, true);
    return shown;
}

}  // namespace

LRESULT CALLBACK NumberEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = PreviousFromUserData(edit);
    // No exception may leave a window procedure into the system code that called it; after one,
    // the message still goes to the earlier procedure.
    try {
        // The last message must not create a record, since nothing would free it afterwards.
        NUMBER_EDIT_UNDO* record = message == WM_NCDESTROY ? UndoRecord(edit, false) : UndoRecord(edit, true);
        switch (message) {
            case WM_SETTEXT: {
                // The old text has to be saved before the earlier procedure replaces it.
                if (record) {
                    const std::string plain = PlainOf(ShownText(edit, previous));
                    CopyTextToBuffer(record->text, sizeof record->text, plain.c_str());
                }
                const std::string shown = ShownOf(reinterpret_cast<const char*>(lParam));
                const LRESULT result = CallPrevious(previous, edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
                const int end = static_cast<int>(shown.size());
                CallPrevious(previous, edit, EM_SETSEL, static_cast<WPARAM>(end), end);
                return result;
            }
            case WM_GETTEXT: {
                // The earlier procedure fills the buffer with the shown text, which is then
                // normalized in place. WM_GETTEXTLENGTH is not handled, so it still reports the
                // length of the shown text.
                const LRESULT result = CallPrevious(previous, edit, message, wParam, lParam);
                char* buffer = reinterpret_cast<char*>(lParam);
                if (!buffer || wParam == 0) return result;
                // The caller gets the plain number, and its length, not the length of what is shown.
                NormalizeNumberText(buffer);
                return static_cast<LRESULT>(strlen(buffer));
            }
            case WM_CHAR:
                return NumberEditChar(edit, previous, static_cast<char>(wParam));
            case WM_KEYDOWN:
                return NumberEditKeyDown(edit, previous, wParam, lParam);
            case WM_PASTE:
                return NumberEditPaste(edit, previous);
            case WM_COPY:
                return NumberEditCopy(edit, previous);
            case EM_CANUNDO: {
                const LRESULT result = CallPrevious(previous, edit, message, wParam, lParam);
                return result ? result : (record ? TRUE : FALSE);
            }
            case EM_UNDO: {
                // The edit's own undo comes first, but WM_SETTEXT clears it, so after typing or
                // pasting the record is used. The saved text goes straight to the earlier
                // procedure: sent to the window, it would overwrite the record being restored.
                if (CallPrevious(previous, edit, EM_CANUNDO, 0, 0)) return CallPrevious(previous, edit, message, wParam, lParam);
                if (!record) return 0;
                const std::string shown = ShownOf(record->text);
                CallPrevious(previous, edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
                CallPrevious(previous, edit, EM_SETSEL, static_cast<WPARAM>(record->caretBefore), record->caretBefore);
                return 1;
            }
            case WM_NCDESTROY:
                // The message goes on to the earlier procedure after this, so the property is
                // removed before its memory is freed.
                if (record) {
                    RemovePropA(edit, kUndoQueueProp);
                    CFrontClient::Free(record);
                }
                break;
            default: break;
        }
    } catch (...) {
    }
    return CallPrevious(previous, edit, message, wParam, lParam);
}

// Returns the user data that the control held before, which the earlier procedure now replaces; 0
// also when nothing was done, as when separators in edits are switched off.
LONG_PTR SubclassNumberEdit(HWND edit) {
    if (!edit || !CSettings::GetUseSeparatorsInEdits()) return 0;
    // Once is enough: a second procedure over the first would call itself as the one before.
    if (GetWindowLongPtrA(edit, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(NumberEditProc)) return 0;
    const LONG_PTR earlier = GetWindowLongPtrA(edit, GWLP_USERDATA);
    const LONG_PTR previous = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NumberEditProc));
    SetWindowLongPtrA(edit, GWLP_USERDATA, previous);
    return earlier;
}

// ----- path edit --------------------------------------------------------------------------------

LRESULT CALLBACK PathEditProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = PreviousFromUserData(control);
    // The full path is looked up only for the messages that use it: the lookup is a trip to the window
    // server, and the control hears many more messages (its creation, painting, focus) than these.
    const bool usesPath = message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH ||
                          message == WM_DESTROY;
    auto* full = usesPath ? static_cast<char*>(GetPropA(control, kFullPathProp)) : nullptr;
    switch (message) {
        case WM_SETTEXT: {
            if (!full) {
                // Allocated at the first text and reused for later ones until WM_DESTROY. Longer
                // paths are cut to 260 characters.
                full = static_cast<char*>(calloc(kPathLength + 1, 1));
                if (!full) break;
                SetPropA(control, kFullPathProp, full);
            }
            CopyTextToBuffer(full, kPathLength + 1, reinterpret_cast<const char*>(lParam));
            char shortened[kPathLength + 1];
            memcpy(shortened, full, sizeof shortened);
            bool compacted = false;
            if (HDC dc = GetDC(control)) {
                // Saved so that the chosen font is out of the device context again before it is
                // released.
                const int saved = SaveDC(dc);
                HFONT font = HostDialogFont();
                if (!font) font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
                if (font) SelectObject(dc, font);
                const int measured = MeasureTextWidth(font, full);
                SIZE size = {1000, 1000};
                const int themed = ycontrols::themes::MeasureString(dc, full, font, &size) ? size.cx : 0;
                RECT client = {};
                GetClientRect(control, &client);
                // PathCompactPathA measures with the font in the device context, while themed
                // drawing may come out wider or narrower, so the room is scaled by the ratio of
                // the two. With 200 measured, 240 themed and a control 150 wide, the path is
                // shortened to 200 * 150 / 240 = 125. Without a themed width the client width is
                // used.
                const int width = themed > 0 ? MulDiv(measured, client.right, themed) : client.right;
                compacted = PathCompactPathA(dc, shortened, static_cast<UINT>(width > 0 ? width : 0)) != 0;
                RestoreDC(dc, saved);
                ReleaseDC(control, dc);
            }
            // Only the display gets the shortened path; with no device context or a failed
            // shortening the full one is shown.
            return CallPrevious(previous, control, message, wParam,
                                reinterpret_cast<LPARAM>(compacted ? shortened : full));
        }
        case WM_GETTEXT:
            // Callers read back the path they set, not the shortened one, and WM_GETTEXTLENGTH
            // below agrees with it. Before the first WM_SETTEXT the earlier procedure answers.
            if (full) {
                char* buffer = reinterpret_cast<char*>(lParam);
                if (!buffer || wParam == 0) return 0;
                CopyTextToBuffer(buffer, wParam, full);
                return static_cast<LRESULT>(strlen(buffer));
            }
            break;
        case WM_GETTEXTLENGTH:
            if (full) return static_cast<LRESULT>(strlen(full));
            break;
        case WM_COPY: {
            char text[kPathLength + 1] = {};
            // Goes through this procedure's own WM_GETTEXT, so the whole path is copied, whatever
            // is selected or shown.
            SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            PutTextOnClipboard(control, text);
            return 0;
        }
        case WM_DESTROY:
            if (full) {
                RemovePropA(control, kFullPathProp);
                free(full);
            }
            break;
        default: break;
    }
    return CallPrevious(previous, control, message, wParam, lParam);
}

// Meant to be called once for a control: a second call would store PathEditProc as its own earlier
// procedure. Returns the previous user data, as SubclassNumberEdit does.
LONG_PTR SubclassPathEdit(HWND control) {
    if (!control) return 0;
    const LONG_PTR earlier = GetWindowLongPtrA(control, GWLP_USERDATA);
    const LONG_PTR previous = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PathEditProc));
    SetWindowLongPtrA(control, GWLP_USERDATA, previous);
    return earlier;
}

// ----- list item hints --------------------------------------------------------------------------

namespace {

// The hint lists' parameters, kept in the window's property and here too: the list's procedure sees
// every message the list gets, each item added included, and reading a window property can cost a
// round trip to the window system. Only the thread that owns the lists reaches this.
std::unordered_map<HWND, HINT_PARAMS*>& HintLists() {
    static std::unordered_map<HWND, HINT_PARAMS*> lists;
    return lists;
}

HINT_PARAMS* HintParams(HWND list) {
    const auto& lists = HintLists();
    const auto found = lists.find(list);
    return found == lists.end() ? nullptr : found->second;
}

}  // namespace

namespace {

// The tooltip of a list's hints, made when the first hint is shown: a tooltip window costs a dialog's
// opening more than the rest of its lists' setup, and most openings never show a hint.
bool MakeHintTooltip(HWND list, HINT_PARAMS& params) {
    if (params.tooltip) return true;
    HWND owner = GetParent(list);
    params.tooltip = CreateWindowExA(WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    if (!params.tooltip) return false;
    ycontrols::themes::InitControl(params.tooltip);
    TOOLINFOA& tool = params.tool;
    tool.cbSize = sizeof tool;
    // The hint is placed, shown and hidden by the list's own procedure (a tracking tool), so the tooltip
    // is not asked to subclass the list to relay its mouse messages: that relay sees every message the
    // list gets, each item added included, and made filling a list of a thousand items cost tenths of a
    // second.
    tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
    // The owner and the list's handle together identify the tool, so the same structure serves
    // each later message to the tooltip.
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = params.text;
    SendMessageA(params.tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(params.tooltip, TTM_ACTIVATE, TRUE, 0);
    SendMessageA(params.tooltip, WM_SETFONT, reinterpret_cast<WPARAM>(HostDialogFont()), 0);
    const LONG_PTR tipPrevious =
        SetWindowLongPtrA(params.tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HintTooltipProc));
    SetPropA(params.tooltip, kPrevProcProp, reinterpret_cast<HANDLE>(tipPrevious));
    return true;
}

}  // namespace

void AttachListItemHint(HWND list) {
    // The property marks a list as attached, and a second call does nothing. The list owns the
    // parameters from here on; HintListProc deletes them at WM_NCDESTROY.
    if (!list || GetPropA(list, kHintParamsProp)) return;
    auto* params = new HINT_PARAMS();
    params->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HintListProc)));
    SetPropA(list, kHintParamsProp, params);
    HintLists()[list] = params;
}

// Leaves the remembered index alone, so a hint that timed out does not return while the mouse
// stays on the same entry.
void HideItemHint(HWND list) {
    auto* params = HintParams(list);
    KillTimer(list, kHintTimerId);
    if (params && params->tooltip) {
        SendMessageA(params->tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&params->tool));
    }
}

void ShowItemHint(HWND list, POINT point) {
    auto* params = HintParams(list);
    if (!params) return;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    if (count < 1) return;
    RECT client = {};
    GetClientRect(list, &client);
    int hovered = -1;
    RECT itemRect = {};
    if (point.y >= 0 && point.y < client.bottom) {
        // Starts at the first visible entry and stops at the first one below the client area, so a
        // long list costs no more than its visible part.
        for (int i = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)); i >= 0 && i < count; ++i) {
            RECT rect = {};
            if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect)) == LB_ERR) break;
            if (rect.top >= client.bottom) break;
            if (point.y >= rect.top && point.y < rect.bottom) {
                hovered = i;
                itemRect = rect;
                break;
            }
        }
    }
    // Forgetting the entry lets its hint appear again when the mouse comes back to it.
    if (hovered == -1) {
        params->index = -1;
        HideItemHint(list);
        return;
    }
    // A further move within the same entry takes the hint away.
    if (hovered == params->index) {
        HideItemHint(list);
        return;
    }
    params->index = hovered;
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(hovered), 0);
    if (length == LB_ERR || length < 0) return;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(hovered), reinterpret_cast<LPARAM>(text.data()));
    CopyTextToBuffer(params->text, sizeof params->text, text.data());

    HFONT font = reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0));
    const int width = MeasureTextWidth(font, params->text);
    RECT window = {};
    GetWindowRect(list, &window);
    int listWidth = window.right - window.left;
    if (GetWindowLongPtrA(list, GWL_STYLE) & WS_VSCROLL) listWidth -= GetSystemMetrics(SM_CXVSCROLL);
    // Only an entry that does not fit gets a hint. A list 200 wide with a scroll bar of 17 leaves
    // 183: a text of 182 gets none, one of 183 does.
    if (width < listWidth) {
        HideItemHint(list);
        return;
    }
    if (!MakeHintTooltip(list, *params)) return;
    POINT corner = {itemRect.left, itemRect.top};
    ClientToScreen(list, &corner);
    // Tracking positions are in screen coordinates. The hint is laid over the entry itself, one
    // pixel to the right of its left edge.
    SendMessageA(params->tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(corner.x + 1, corner.y));
    params->tool.lpszText = params->text;
    SendMessageA(params->tooltip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&params->tool));
    SendMessageA(params->tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&params->tool));
    // Setting a timer with the same id restarts it, so each new hint gets its full time before
    // WM_TIMER hides it.
    SetTimer(list, kHintTimerId, kHintShowMilliseconds, nullptr);
}

LRESULT CALLBACK HintListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* params = HintParams(list);
    if (!params) return DefWindowProcA(list, message, wParam, lParam);
    // Taken out now because WM_NCDESTROY deletes the parameters before the final call below.
    WNDPROC previous = params->previous;
    try {
        switch (message) {
            case WM_MOUSEMOVE:
                // The coordinates are signed: they turn negative when the mouse is captured and
                // moves above or left of the list.
                ShowItemHint(list, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
                break;
            case WM_TIMER:
                if (wParam == kHintTimerId) HideItemHint(list);
                break;
            case WM_NCDESTROY:
                // The tooltip is owned by the list's parent and may have been destroyed with it
                // already; it is also null if no hint was ever shown.
                if (IsWindow(params->tooltip)) DestroyWindow(params->tooltip);
                RemovePropA(list, kHintParamsProp);
                HintLists().erase(list);
                delete params;
                break;
            default: break;
        }
    } catch (...) {
    }
    return CallPrevious(previous, list, message, wParam, lParam);
}

LRESULT CALLBACK HintTooltipProc(HWND tooltip, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the property is removed below, so WM_NCDESTROY still reaches the earlier
    // procedure.
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropA(tooltip, kPrevProcProp));
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        // The hint covers the entry, so a click on it is passed to the owner, the list's parent,
        // with the point converted to that window's client coordinates.
        HWND owner = GetWindow(tooltip, GW_OWNER);
        if (owner) {
            POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(tooltip, &point);
            ScreenToClient(owner, &point);
            SendMessageA(owner, message, wParam, MAKELPARAM(point.x, point.y));
        }
    } else if (message == WM_NCDESTROY) {
        RemovePropA(tooltip, kPrevProcProp);
    }
    return CallPrevious(previous, tooltip, message, wParam, lParam);
}
