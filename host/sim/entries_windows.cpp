// Entries of the terminal's windows: frames around plug-in windows in the MDI client, the default
// procedure of plug-in windows, dialog registration, and the state stream's bytes and strings.
#include <cstring>

#include "hostsim.h"

using namespace hostsim;

namespace {

// The name ties three places together: RegisterFrameClass registers it, Entry16_CreatePluginWindow
// creates frames by it, and Entry6_DefaultWindowProc compares a parent's class with it to tell a
// framed window from an unframed one.
const char kFrameClass[] = "HostWindow";

// Null until SetParent has put the plug-in window inside. The frame already receives messages such
// as WM_SIZE while it is being created, so callers check the result.
HWND PluginChild(HWND frame) { return GetWindow(frame, GW_CHILD); }

// The terminal's frame around one plug-in window: it keeps the window filling its client area, hands
// it the MDI activation and the focus, and goes away when the window is gone.
LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Ends in break, not return: DefMDIChildProcA needs WM_SIZE too, to keep the MDI state of
        // maximized children right.
        case WM_SIZE: {
            HWND child = PluginChild(frame);
            if (child) SetWindowPos(child, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        case WM_MDIACTIVATE: {
            HWND child = PluginChild(frame);
            if (child) SendMessageA(child, WM_MDIACTIVATE, wParam, lParam);
            break;
        }
        // Returns without the default procedure, so the focus stays where SetFocus has just put
        // it.
        case WM_SETFOCUS: {
            HWND child = PluginChild(frame);
            if (child) SetFocus(child);
            return 0;
        }
        // Sent by the system when a child is being destroyed, with the event in the low word of
        // wParam and the child's handle in lParam. The close is posted, not sent, so that it runs
        // after the child's destruction has finished. DefMDIChildProcA then turns WM_CLOSE into
        // the removal of the frame from the MDI client.
        case WM_PARENTNOTIFY:
            if (LOWORD(wParam) == WM_DESTROY && reinterpret_cast<HWND>(lParam) == PluginChild(frame)) {
                PostMessageA(frame, WM_CLOSE, 0, 0);
            }
            break;
        default: break;
    }
    return DefMDIChildProcA(frame, message, wParam, lParam);
}

void RegisterFrameClass() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = FrameProc;
    // The same module handle is given as hOwner when a frame is created, since a window class is
    // found by its name together with its module.
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFrameClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered
}

// Replaces only the "use default" marker: 35 stays 35, CW_USEDEFAULT gives the fallback.
int Coordinate(LONG value, int fallback) { return value == CW_USEDEFAULT ? fallback : static_cast<int>(value); }

// Closing a framed window must remove its frame as well, so WM_CLOSE goes to the frame's parent,
// the MDI client, as WM_MDIDESTROY; destroying the frame destroys the plug-in window inside it. An
// unframed window takes the DefWindowProcA path, where WM_CLOSE destroys just that window.
LRESULT Entry6_DefaultWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SIM_RECORD(host_entry::DefaultWindowProc, std::to_string(message));
    if (message == WM_CLOSE) {
        HWND frame = GetParent(window);
        // Stays empty when there is no parent, so the comparison below fails. A longer class name
        // is cut to 31 characters, which still cannot equal the frame's shorter name.
        char className[32] = {};
        if (frame) GetClassNameA(frame, className, sizeof className);
        if (strcmp(className, kFrameClass) == 0) {
            SendMessageA(GetParent(frame), WM_MDIDESTROY, reinterpret_cast<WPARAM>(frame), 0);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The plug-in window is created first, so that it is the first window the module's creation hook
// sees; the frame is made around it afterwards.
HWND Entry16_CreatePluginWindow(HINSTANCE module, const char* className, const char* title,
                                const WINDOWPLACEMENT* placement, DWORD style, LPVOID createParam) {
    std::string args = Text(className) + "|" + Text(title) + "|" + std::to_string(style);
    if (placement) {
        const RECT& r = placement->rcNormalPosition;
        args += "|" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                std::to_string(r.bottom);
    }
    SIM_RECORD(host_entry::CreatePluginWindow, args);
    HWND client = Sim().MdiClient();
    if (!client || !className) return nullptr;
    // With no placement all four edges are "default", which gives a window of 400 by 300 at 20,
    // 20.
    RECT normal = placement ? placement->rcNormalPosition : RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    const int x = Coordinate(normal.left, 20);
    const int y = Coordinate(normal.top, 20);
    // The right and bottom edges count as part of the window: left 10 and right 409 give a width
    // of 400.
    const int width = normal.right == CW_USEDEFAULT ? 400 : static_cast<int>(normal.right - normal.left + 1);
    const int height = normal.bottom == CW_USEDEFAULT ? 300 : static_cast<int>(normal.bottom - normal.top + 1);

    // WS_VISIBLE is held back so that the window does not flash up in the MDI client before it has
    // its frame; it is shown at the end if the style asked for it.
    HWND window = CreateWindowExA(0, className, title ? title : "", (style & ~WS_VISIBLE) | WS_CHILD, 0, 0, width,
                                  height, client, nullptr, module, createParam);
    if (!window) return nullptr;

    RegisterFrameClass();
    RECT size = {};
    // The size is read back because the window may have changed it while being created. The frame
    // is then made larger by its borders and caption, so that its client area fits the window.
    GetWindowRect(window, &size);
    RECT outer = {0, 0, size.right - size.left, size.bottom - size.top};
    AdjustWindowRectEx(&outer, WS_CHILD | WS_OVERLAPPEDWINDOW, FALSE, WS_EX_MDICHILD);
    MDICREATESTRUCTA create = {};
    create.szClass = kFrameClass;
    create.szTitle = title ? title : "";
    create.hOwner = GetModuleHandleA(nullptr);
    create.x = x;
    create.y = y;
    create.cx = outer.right - outer.left;
    create.cy = outer.bottom - outer.top;
    create.style = (style & WS_VISIBLE) ? WS_VISIBLE : 0;
    HWND frame = reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
    // Without a frame the window is still returned, as a direct child of the MDI client, and is
    // not shown here.
    if (!frame) return window;
    SetParent(window, frame);
    // The frame got its first WM_SIZE before it had a child, so the window is fitted to the client
    // area by hand this once.
    RECT inside = {};
    GetClientRect(frame, &inside);
    SetWindowPos(window, nullptr, 0, 0, inside.right, inside.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
    return window;
}

// The MDI client answers by sending WM_MDIACTIVATE to the frame, and FrameProc passes it on to the
// plug-in window.
void Entry17_ActivateFrame(HWND frame) {
    SIM_RECORD(host_entry::ActivateFrame, frame ? "frame" : "(null)");
    if (!frame) return;
    ShowWindow(frame, SW_SHOW);
    SendMessageA(GetParent(frame), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame), 0);
}

void Entry39_RegisterDialog(HWND dialog) {
    SIM_RECORD(host_entry::RegisterDialog, dialog ? "dialog" : "(null)");
    if (dialog) Sim().RegisteredDialogs().insert(dialog);
}

// Needs no null check, as Entry39_RegisterDialog keeps null out.
void Entry40_ReleaseDialog(HWND dialog) {
    SIM_RECORD(host_entry::ReleaseDialog, dialog ? "dialog" : "(null)");
    Sim().RegisteredDialogs().erase(dialog);
}

// The pointer serves only as a key and is not read through. Saving again under the same target
// replaces the earlier copy.
void Entry61_SaveStateStream(void* target) {
    SIM_RECORD(host_entry::SaveStateStream, "");
    Sim().StateStream().saved[target] = Sim().StateStream().bytes;
}

// Appends at the end whatever the read position is. A closed stream, null data or a count of zero
// or less changes nothing.
void Entry62_WriteStateBytes(const void* data, int count) {
    SIM_RECORD(host_entry::WriteStateBytes, std::to_string(count));
    SimStateStream& stream = Sim().StateStream();
    if (!stream.open || !data || count <= 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    stream.bytes.insert(stream.bytes.end(), bytes, bytes + count);
}

// The buffer is cleared first, so a short read leaves zeros after the data: with 3 bytes left and
// a count of 8 it returns 3 and the other 5 bytes are zero.
int Entry63_ReadStateBytes(void* buffer, int count) {
    SIM_RECORD(host_entry::ReadStateBytes, std::to_string(count));
    SimStateStream& stream = Sim().StateStream();
    if (!buffer || count <= 0) return 0;
    memset(buffer, 0, static_cast<size_t>(count));
    if (!stream.open || stream.position >= stream.bytes.size()) return 0;
    const size_t available = stream.bytes.size() - stream.position;
    const size_t n = available < static_cast<size_t>(count) ? available : static_cast<size_t>(count);
    memcpy(buffer, stream.bytes.data() + stream.position, n);
    stream.position += n;
    return static_cast<int>(n);
}

// A string is kept as its 32-bit length and its characters.
void Entry64_WriteStateString(const char* text) {
    SIM_RECORD(host_entry::WriteStateString, Text(text));
    const std::string value = Str(text);
    // No terminator is stored: "abc" takes 7 bytes, 4 of length and 3 of text, and an empty string
    // takes 4.
    const int32_t length = static_cast<int32_t>(value.size());
    SimStateStream& stream = Sim().StateStream();
    if (!stream.open) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&length);
    stream.bytes.insert(stream.bytes.end(), bytes, bytes + sizeof length);
    stream.bytes.insert(stream.bytes.end(), value.begin(), value.end());
}

// Returns the stored length even when the buffer is too small, so a caller can tell that the text
// was cut. With a stored length of 10 and a size of 5 it copies 4 characters and a terminator,
// returns 10 and moves on by 14 bytes. On -1 the position does not move.
int Entry257_ReadStateString(char* buffer, int size) {
    SIM_RECORD(host_entry::ReadStateString, std::to_string(size));
    SimStateStream& stream = Sim().StateStream();
    if (buffer && size > 0) buffer[0] = '\0';
    int32_t length = 0;
    // The subtraction is unsigned and relies on the position not being past the end; both readers
    // advance it only over bytes they have checked.
    if (!stream.open || stream.bytes.size() - stream.position < sizeof length) return -1;
    memcpy(&length, stream.bytes.data() + stream.position, sizeof length);
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    if (length < 0 || static_cast<size_t>(length) > stream.bytes.size() - stream.position - sizeof length) return -1;
    stream.position += sizeof length;
    // Without a buffer the text is skipped but still consumed, so the next read starts at the next
    // item.
    if (buffer && size > 0) {
        const int n = length < size - 1 ? length : size - 1;
        memcpy(buffer, stream.bytes.data() + stream.position, static_cast<size_t>(n));
        buffer[n] = '\0';
    }
    stream.position += static_cast<size_t>(length);
    return length;
}

}  // namespace

// The host_entry tag alone picks the slot; the numbers in the function names are not used here.
void InstallWindowEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::DefaultWindowProc>(t, Entry6_DefaultWindowProc);
    SetHostEntry<host_entry::CreatePluginWindow>(t, Entry16_CreatePluginWindow);
    SetHostEntry<host_entry::ActivateFrame>(t, Entry17_ActivateFrame);
    SetHostEntry<host_entry::RegisterDialog>(t, Entry39_RegisterDialog);
    SetHostEntry<host_entry::ReleaseDialog>(t, Entry40_ReleaseDialog);
    SetHostEntry<host_entry::SaveStateStream>(t, Entry61_SaveStateStream);
    SetHostEntry<host_entry::WriteStateBytes>(t, Entry62_WriteStateBytes);
    SetHostEntry<host_entry::ReadStateBytes>(t, Entry63_ReadStateBytes);
    SetHostEntry<host_entry::WriteStateString>(t, Entry64_WriteStateString);
    SetHostEntry<host_entry::ReadStateString>(t, Entry257_ReadStateString);
}
