/*
 * Answers list box messages for a window whose items stay with an owner and are fetched through
 * callbacks by index. Handle takes a message before the control's previous procedure does, and
 * clears `handled` when that procedure should still see it; After then brings the scroll position
 * and bar up to date for messages that change the geometry, font, style or redraw state. Refill
 * must run when the owner's item count changes, because it sizes the selection flags that the
 * other code indexes. Box is a short-lived helper over that state, doing the scrolling, selection
 * and painting.
 */
#include "virtual_box.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

namespace {

LONG_PTR Style(HWND window) { return GetWindowLongPtrA(window, GWL_STYLE); }
bool IsMulti(HWND window) { return (Style(window) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool IsExtended(HWND window) { return (Style(window) & LBS_EXTENDEDSEL) != 0; }

// SendMessageA runs the parent's handler before returning, and that handler may query the box, so
// callers finish their state changes first.
void Notify(HWND window, int code) {
    if (!(Style(window) & LBS_NOTIFY)) return;
    const int id = GetDlgCtrlID(window);
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(window));
}

}  // namespace

namespace {

// Built anew for a call and holding only a reference, so changes made through it land directly in
// the VirtualBox, and it must not outlive that object.
struct Box {
    VirtualBox& b;
    HWND window;

    // Zero means the height isn't known yet: the previous procedure is asked once and the answer
    // is kept until WM_SETFONT clears it. The fallback of 16 keeps the divisions by this value
    // valid.
    int Height() {
        if (b.itemHeight <= 0) {
            const LRESULT h = CallWindowProcA(b.previous, window, LB_GETITEMHEIGHT, 0, 0);
            b.itemHeight = h > 0 ? static_cast<int>(h) : 16;
        }
        return b.itemHeight;
    }
    // Whole rows the client area shows (at least one).
    int Page() {
        RECT client;
        GetClientRect(window, &client);
        return std::max(1, static_cast<int>(client.bottom - client.top) / Height());
    }
    // The unsigned comparison also rejects negative indexes: -1 passed as WPARAM becomes a huge
    // number. It relies on `items` not being negative, which Refill ensures.
    bool InRange(WPARAM index) const { return index < static_cast<WPARAM>(b.items); }
    // Gives an empty string when there is no callback or it returns null, so callers can use
    // strlen and strcpy on the result without a check.
    const char* Text(int index) {
        const char* text = b.text ? b.text(b.context, index) : "";
        return text ? text : "";
    }
    void Invalidate() {
        if (b.redraw) InvalidateRect(window, nullptr, TRUE);
    }
    // Does nothing while redraw is off; After catches up once WM_SETREDRAW turns it on again.
    void UpdateScroll() {
        if (!b.redraw) return;
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (Style(window) & LBS_DISABLENOSCROLL) info.fMask |= SIF_DISABLENOSCROLL;
        info.nMin = 0;
        // The range is inclusive. With 100 items and a page of 10, nMax is 99 and the thumb stops
        // at 99 - 10 + 1 = 90, the same limit that SetTop applies.
        info.nMax = std::max(0, b.items - 1);
        info.nPage = static_cast<UINT>(Page());
        info.nPos = b.top;
        // Set only when changed, as a real list box does: setting it makes the window system redraw the
        // bar and, when the bar shows or hides, move the window again.
        SCROLLINFO now = {};
        now.cbSize = sizeof now;
        now.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (GetScrollInfo(window, SB_VERT, &now) && now.nMin == info.nMin && now.nMax == info.nMax &&
            now.nPage == info.nPage && now.nPos == info.nPos) {
            return;
        }
        SetScrollInfo(window, SB_VERT, &info, TRUE);
    }
    void SetTop(int top) {
        // Keeps the last page full: 10 items and a page of 4 allow a top of at most 6. With fewer
        // items than a page the difference is negative, and the outer max brings it back to 0.
        top = std::max(0, std::min(top, b.items - Page()));
        if (top == b.top) return;
        b.top = top;
        UpdateScroll();
        Invalidate();
    }
    // Scrolls as little as possible. With top 0 and a page of 5, showing item 7 sets top to 3, so
    // rows 3 to 7 are visible; an item already in view moves nothing.
    void Show(int index) {
        if (index < b.top) {
            SetTop(index);
        } else if (index >= b.top + Page()) {
            SetTop(index - Page() + 1);
        }
    }
    // The two modes keep selection in different places: per-item flags in a multiple or extended
    // box, the single `current` index otherwise.
    bool IsSelected(int index) {
        if (index < 0 || index >= b.items) return false;
        return IsMulti(window) ? b.selected[static_cast<size_t>(index)] != 0 : index == b.current;
    }
    // Takes its ends in either order and cuts them to the existing items. In an empty box `last`
    // becomes -1 and the loop doesn't run.
    void SelectRange(int first, int last, bool on) {
        if (first > last) std::swap(first, last);
        first = std::max(first, 0);
        last = std::min(last, b.items - 1);
        for (int i = first; i <= last; ++i) b.selected[static_cast<size_t>(i)] = on ? 1 : 0;
    }
    // A click or a key moved to `index`: `extend` (shift) selects from the anchor, `toggle` (control)
    // flips the item in an extended box, a multiple box always flips.
    void MoveTo(int index, bool extend, bool toggle, bool fromMouse) {
        if (b.items == 0) return;
        // Callers may pass an index beyond either end, as the arrow and page keys do; it lands on
        // the first or last item.
        index = std::max(0, std::min(index, b.items - 1));
        if (!IsMulti(window)) {
            b.current = index;
        } else if (!IsExtended(window)) {
            // Keys move only the caret and anchor in a multiple box; a click is needed to flip the
            // item here, and the space key does so in WM_KEYDOWN.
            if (fromMouse) b.selected[static_cast<size_t>(index)] ^= 1;
            b.anchor = index;
        } else if (extend) {
            // Shift replaces the old selection with the range, while shift with control adds the
            // range to it. The anchor stays put, so repeated shift moves grow or shrink the range
            // from the same item: anchor 4, then 7, then 2 leaves 2 to 4 selected.
            if (!toggle) std::fill(b.selected.begin(), b.selected.end(), 0);
            SelectRange(b.anchor, index, true);
        } else if (toggle) {
            if (fromMouse) b.selected[static_cast<size_t>(index)] ^= 1;
            b.anchor = index;
        } else {
            std::fill(b.selected.begin(), b.selected.end(), 0);
            b.selected[static_cast<size_t>(index)] = 1;
            b.anchor = index;
        }
        b.caret = index;
        Show(index);
        Invalidate();
        Notify(window, LBN_SELCHANGE);
    }
    void Paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        // The parent may set the text colour on this context while answering, so the colour is
        // read after this call and before the row loop overwrites it.
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(GetParent(window), WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
        if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
        const COLORREF textColor = GetTextColor(dc);
        auto font = reinterpret_cast<HFONT>(CallWindowProcA(b.previous, window, WM_GETFONT, 0, 0));
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        const bool enabled = IsWindowEnabled(window) != FALSE;
        const bool focused = GetFocus() == window;
        const int height = Height();
        int y = 0;
        // Stops at the client edge rather than after Page() rows, so a partly visible last row is
        // painted too: a height of 100 with rows of 16 has 6 whole rows but draws 7.
        for (int index = b.top; index < b.items && y < client.bottom; ++index, y += height) {
            RECT row = {client.left, y, client.right, y + height};
            const bool selected = IsSelected(index);
            FillRect(dc, &row, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : brush);
            SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT)
                             : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                        : textColor);
            RECT textRect = row;
            textRect.left += 2;
            DrawTextA(dc, Text(index), -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (focused && index == b.caret) DrawFocusRect(dc, &row);
        }
        // The area below the last item must be filled here because WM_ERASEBKGND is answered
        // without erasing.
        if (y < client.bottom) {
            RECT rest = {client.left, y, client.right, client.bottom};
            FillRect(dc, &rest, brush);
        }
        if (oldFont) SelectObject(dc, oldFont);
        EndPaint(window, &ps);
    }
    void Scroll(int code) {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        // The thumb position comes from the scroll bar as a full 32-bit value; the one packed into
        // the WM_VSCROLL parameter has only 16 bits and would wrap in long lists.
        info.fMask = SIF_TRACKPOS;
        switch (code) {
            case SB_LINEUP: SetTop(b.top - 1); break;
            case SB_LINEDOWN: SetTop(b.top + 1); break;
            case SB_PAGEUP: SetTop(b.top - Page()); break;
            case SB_PAGEDOWN: SetTop(b.top + Page()); break;
            case SB_TOP: SetTop(0); break;
            case SB_BOTTOM: SetTop(b.items); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                if (GetScrollInfo(window, SB_VERT, &info)) SetTop(info.nTrackPos);
                break;
            default: break;
        }
    }
    // Needs `itemHeight` filled in, so callers run Height() first. Points above the client area
    // are treated apart because integer division rounds toward zero: -5 / 16 would name the top
    // row instead of the one above it. The result isn't limited to existing items.
    int ItemAt(int y) const { return b.top + (y < 0 ? -1 : y / std::max(1, b.itemHeight)); }
};

}  // namespace

void VirtualBox::Refill(HWND window) {
    items = count ? std::max(0, count(context)) : 0;
    // Selection flags don't survive a refill, since an index may now name another item. The single
    // selection, caret and anchor are kept by index where that index still exists.
    selected.assign(static_cast<size_t>(items), 0);
    if (current >= items) current = -1;
    // For an empty list the inner min gives -1 and the outer max gives 0, so caret and anchor rest
    // at 0 without naming an item. Code that indexes `selected` by caret must check `items` first.
    caret = std::max(0, std::min(caret, items - 1));
    anchor = std::max(0, std::min(anchor, items - 1));
    Box box{*this, window};
    // Comes before UpdateScroll, which reports `top` to the bar: a list shrunk from 100 items to
    // 20 with a page of 10 moves a top of 50 to 10.
    top = std::max(0, std::min(top, items - box.Page()));
    box.UpdateScroll();
    box.Invalidate();
}

LRESULT VirtualBox::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Assumed true, so a case that the previous procedure must also see has to clear it. The value
    // returned with a cleared flag is not the message's answer.
    handled = true;
    Box box{*this, window};
    const bool multi = IsMulti(window);
    switch (message) {
        case LB_GETCOUNT: return items;
        case LB_GETTEXT:
            if (!lParam || !box.InRange(wParam)) return LB_ERR;
            // The message carries no buffer size: the caller must have room for the LB_GETTEXTLEN
            // result plus the closing zero.
            strcpy(reinterpret_cast<char*>(lParam), box.Text(static_cast<int>(wParam)));
            return static_cast<LRESULT>(strlen(reinterpret_cast<char*>(lParam)));
        case LB_GETTEXTLEN:
            return box.InRange(wParam) ? static_cast<LRESULT>(strlen(box.Text(static_cast<int>(wParam)))) : LB_ERR;
        case LB_GETITEMDATA:
            return box.InRange(wParam) && data ? data(context, static_cast<int>(wParam)) : LB_ERR;
        // The items are the owner's: nothing is stored in the box.
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
        case LB_DELETESTRING:
        case LB_SETITEMDATA: return LB_ERR;
        case LB_INITSTORAGE: return items;
        case LB_RESETCONTENT:
            // Empties only the box's view of the list; the owner's items aren't touched, and the
            // next Refill counts them again.
            items = 0;
            selected.clear();
            current = -1;
            caret = anchor = top = 0;
            box.UpdateScroll();
            box.Invalidate();
            return 0;
        case LB_GETSEL:
            if (!box.InRange(wParam)) return LB_ERR;
            return box.IsSelected(static_cast<int>(wParam)) ? 1 : 0;
        case LB_SETSEL: {
            if (!multi) return LB_ERR;
            const int index = static_cast<int>(lParam);
            // An index of -1 addresses the whole list and leaves caret and anchor alone, while a
            // single item takes both with it.
            if (index == -1) {
                std::fill(selected.begin(), selected.end(), wParam ? 1 : 0);
            } else if (index >= 0 && index < items) {
                selected[static_cast<size_t>(index)] = wParam ? 1 : 0;
                caret = anchor = index;
            } else {
                return LB_ERR;
            }
            box.Invalidate();
            return 0;
        }
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX: {
            if (!multi) return LB_ERR;
            // LB_SELITEMRANGE packs both ends into lParam as 16-bit halves, with wParam saying on
            // or off. The EX form has a full parameter for each end and no room for a flag, so its
            // order carries it: 2 and 5 selects 2 to 5, while 5 and 2 clears the same items.
            int first = message == LB_SELITEMRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
            int last = message == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
            bool on = message == LB_SELITEMRANGE ? wParam != 0 : true;
            if (message == LB_SELITEMRANGEEX && first > last) {
                std::swap(first, last);
                on = false;
            }
            box.SelectRange(first, last, on);
            box.Invalidate();
            return 0;
        }
        case LB_GETSELCOUNT:
            if (!multi) return LB_ERR;
            return std::count(selected.begin(), selected.end(), 1);
        case LB_GETSELITEMS: {
            if (!multi) return LB_ERR;
            auto* out = reinterpret_cast<int*>(lParam);
            int n = 0;
            // Stops at the capacity given in wParam, so the result counts the indexes written, not
            // necessarily the whole selection.
            for (int i = 0; i < items && n < static_cast<int>(wParam); ++i) {
                if (selected[static_cast<size_t>(i)] && out) out[n++] = i;
            }
            return n;
        }
        case LB_GETCURSEL:
            if (items == 0) return LB_ERR;
            // Without a selection `current` is -1, which equals LB_ERR. A box with multiple
            // selection reports its caret, whether or not that item is selected.
            return multi ? caret : current;
        case LB_SETCURSEL: {
            if (multi) return LB_ERR;
            const int index = static_cast<int>(wParam);
            // An index outside the list clears the selection and still answers LB_ERR, so for -1
            // that answer accompanies a completed change. No LBN_SELCHANGE is sent, as this isn't
            // a user action.
            current = index >= 0 && index < items ? index : -1;
            if (current >= 0) {
                caret = current;
                box.Show(current);
            }
            box.Invalidate();
            return current >= 0 ? current : LB_ERR;
        }
        case LB_GETCARETINDEX: return items == 0 ? LB_ERR : caret;
        case LB_SETCARETINDEX:
            if (!box.InRange(wParam)) return LB_ERR;
            caret = static_cast<int>(wParam);
            box.Show(caret);
            box.Invalidate();
            return 0;
        case LB_GETANCHORINDEX: return anchor;
        case LB_SETANCHORINDEX:
            if (!box.InRange(wParam)) return LB_ERR;
            anchor = static_cast<int>(wParam);
            return 0;
        case LB_GETTOPINDEX: return top;
        case LB_SETTOPINDEX:
            // An empty box accepts 0 although no such item exists; LB_GETITEMRECT makes the same
            // exception.
            if (!box.InRange(wParam) && !(items == 0 && wParam == 0)) return LB_ERR;
            box.SetTop(static_cast<int>(wParam));
            return 0;
        case LB_GETITEMHEIGHT: return box.Height();
        case LB_SETITEMHEIGHT:
            // Zero is refused because it marks an unknown height, which Height() would replace
            // with the control's own.
            if (LOWORD(lParam) == 0) return LB_ERR;
            itemHeight = LOWORD(lParam);
            box.UpdateScroll();
            box.Invalidate();
            return 0;
        case LB_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect || (!box.InRange(wParam) && !(items == 0 && wParam == 0))) return LB_ERR;
            GetClientRect(window, rect);
            // Rows scrolled out of view get coordinates outside the client area: with top 5 and
            // rows of 16, item 3 starts at -32.
            rect->top = (static_cast<int>(wParam) - top) * box.Height();
            rect->bottom = rect->top + box.Height();
            return 0;
        }
        case LB_ITEMFROMPOINT: {
            const int y = GET_Y_LPARAM(lParam);
            const int x = GET_X_LPARAM(lParam);
            RECT client;
            GetClientRect(window, &client);
            // Called for its side effect: it fills in the height that ItemAt divides by.
            box.Height();
            int index = box.ItemAt(y);
            bool outside = y < 0 || y >= client.bottom || x < 0 || x >= client.right;
            // A point below the last item gives the nearest item but is marked as outside, even
            // within the client area. The index goes into the low word and the mark into the high
            // word.
            if (index >= items) {
                index = std::max(0, items - 1);
                outside = true;
            }
            index = std::max(index, 0);
            return MAKELONG(index, outside ? 1 : 0);
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING: {
            if (!find || !lParam) return LB_ERR;
            // The search starts after the given item, so passing the last hit finds the next one;
            // -1 starts at item 0.
            const int start = static_cast<int>(wParam) < 0 ? 0 : static_cast<int>(wParam) + 1;
            const int found = find(context, reinterpret_cast<const char*>(lParam), message == LB_FINDSTRINGEXACT, start);
            if (found < 0 || found >= items) return LB_ERR;
            if (message == LB_SELECTSTRING) {
                if (multi) return LB_ERR;
                current = caret = found;
                box.Show(found);
                box.Invalidate();
            }
            return found;
        }
        case WM_SETREDRAW:
            // Recorded before the control sees the message, so the After call for it already works
            // with the new state.
            redraw = wParam != 0;
            handled = false;
            return 0;
        // The box is the list: the control below, which holds no item, would set the scroll bar to its
        // own empty range, and the box set it back, each change of the bar moving the window again.
        case WM_SIZE:
            if (redraw) {
                // A taller window shows more rows, so the old top may now leave space below the
                // last item. With redraw off this is left to After.
                top = std::max(0, std::min(top, items - box.Page()));
                box.UpdateScroll();
                box.Invalidate();
            }
            return 0;
        case WM_PAINT:
            box.Paint();
            return 0;
        // Claims the background is erased, which avoids flicker, because Paint covers the whole
        // client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_SETFONT:
            // Forgets the cached height, then lets the control take the font. After runs later, so
            // its Page() asks for the height under the new font.
            itemHeight = 0;
            handled = false;
            return 0;
        case WM_VSCROLL:
            box.Scroll(LOWORD(wParam));
            return 0;
        case WM_MOUSEWHEEL:
            // One wheel notch is 120, so it moves three rows: +120 lowers top by 3 and -120 raises
            // it by 3. SetTop keeps the result in range.
            box.SetTop(top - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != window) SetFocus(window);
            box.Height();
            const int index = box.ItemAt(GET_Y_LPARAM(lParam));
            if (index >= 0 && index < items) {
                box.MoveTo(index, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, true);
                // Sent after MoveTo, so a double click first reports its selection change and the
                // parent then finds the clicked item current.
                if (message == WM_LBUTTONDBLCLK) Notify(window, LBN_DBLCLK);
            }
            return 0;
        }
        case WM_LBUTTONUP: return 0;
        case WM_KEYDOWN: {
            const bool shift = GetKeyState(VK_SHIFT) < 0;
            const bool control = GetKeyState(VK_CONTROL) < 0;
            // Keys start from the caret in a multiple or extended box and from the selection in a
            // single one, where no selection counts as item 0.
            const int from = multi ? caret : (current < 0 ? 0 : current);
            int to = -1;
            switch (wParam) {
                case VK_UP: to = from - 1; break;
                case VK_DOWN: to = from + 1; break;
                // A page key moves one row less than a page, so one row stays in view for
                // orientation: from item 0 with a page of 10, page down goes to item 9.
                case VK_PRIOR: to = from - box.Page() + 1; break;
                case VK_NEXT: to = from + box.Page() - 1; break;
                case VK_HOME: to = 0; break;
                case VK_END: to = items - 1; break;
                case VK_SPACE:
                    // The item check matters because an empty box has caret 0 but no flag to flip.
                    // In a single-selection box the key is consumed without effect.
                    if (multi && items > 0) {
                        selected[static_cast<size_t>(caret)] ^= 1;
                        anchor = caret;
                        box.Invalidate();
                        Notify(window, LBN_SELCHANGE);
                    }
                    return 0;
                default: handled = false; return 0;
            }
            if (items > 0) {
                if (multi && control && !shift) {
                    // Control moves the focus rectangle alone.
                    caret = std::max(0, std::min(to, items - 1));
                    box.Show(caret);
                    box.Invalidate();
                } else {
                    // Shift extends only in an extended box; elsewhere it moves like a plain key.
                    // The target may lie outside the list, which MoveTo corrects.
                    box.MoveTo(to, shift && IsExtended(window), false, false);
                }
            }
            return 0;
        }
        case WM_CHAR: {
            // Typing searches through the owner's find callback: the item it names is selected, and
            // nothing when it finds none.
            if (!find || wParam < ' ') {
                handled = false;
                return 0;
            }
            const char typed[2] = {static_cast<char>(wParam), 0};
            // Starts at the caret itself, not after it, and asks for a non-exact match, so the
            // current item may be found again.
            const int found = find(context, typed, 0, caret);
            if (found >= 0 && found < items) {
                if (multi) {
                    std::fill(selected.begin(), selected.end(), 0);
                    selected[static_cast<size_t>(found)] = 1;
                } else {
                    current = found;
                }
                caret = found;
                box.Show(found);
                box.Invalidate();
            }
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            // Paint reads focus and the enabled state for the focus rectangle and text colour, so
            // a change of either needs a repaint, while the control still handles the message.
            box.Invalidate();
            handled = false;
            return 0;
        default: handled = false; return 0;
    }
}

// Meant to run after the previous procedure has handled the message, when the new font, size or
// style is in effect and can be measured.
void VirtualBox::After(HWND window, UINT message) {
    Box box{*this, window};
    switch (message) {
        case WM_SETREDRAW:
        case WM_SETFONT:
        case WM_WINDOWPOSCHANGED:
        case WM_STYLECHANGED:
            // With redraw off nothing is brought up to date; the WM_SETREDRAW that turns it on
            // comes through here and makes up for the skipped updates.
            if (!redraw) return;
            top = std::max(0, std::min(top, items - box.Page()));
            box.UpdateScroll();
            box.Invalidate();
            break;
        default: break;
    }
}
