// The terminal's settings window, a stand-in for the module's pages: a tree of their titles, the page
// area in which the module creates them, OK and Cancel. It is modeless so that a test drives it
// between calls; the order of the calls into the pages is the terminal's own: Load then Enable on
// open, Validate page by page on OK, then every Save and callback 112.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "hostsim.h"

using namespace hostsim;

namespace {

constexpr char kSheetClass[] = "HostSettingsWindow";
constexpr char kPageAreaClass[] = "HostSettingsPageArea";
// SheetProc knows the tree's notifications by this child id.
constexpr int kTreeId = 100;

// Separate from SheetProc, so a command that reaches the page area is not taken for the sheet's
// own OK or Cancel.
LRESULT CALLBACK PageAreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Finds the sheet through Sim() rather than through data kept with the window, so it serves the
// one sheet the simulator holds.
LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SimSettingsSheet& sheet = Sim().SettingsSheet();
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                sheet.PressOk();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                sheet.PressCancel();
                return 0;
            }
            break;
        case WM_NOTIFY: {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == kTreeId && header->code == TVN_SELCHANGEDA) {
                const NMTREEVIEWA* change = reinterpret_cast<const NMTREEVIEWA*>(lParam);
                // The item's lParam is the page's index in m_pages, put there by RequestPages.
                sheet.Show(static_cast<int>(change->itemNew.lParam));
            }
            break;
        }
        // Closing the window counts as Cancel. The message does not go on to DefWindowProcA,
        // because PressCancel has already destroyed the window.
        case WM_CLOSE: sheet.PressCancel(); return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The classes last as long as the process and a second registration under the same name would
// fail, so later calls return at once.
void RegisterClasses() {
    static bool registered = false;
    if (registered) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA sheetClass = {};
    sheetClass.lpfnWndProc = SheetProc;
    sheetClass.hInstance = GetModuleHandleA(nullptr);
    sheetClass.lpszClassName = kSheetClass;
    // Windows expects a system colour used as a class brush to be given as its index plus one.
    sheetClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&sheetClass);
    WNDCLASSA areaClass = sheetClass;
    areaClass.lpfnWndProc = PageAreaProc;
    areaClass.lpszClassName = kPageAreaClass;
    RegisterClassA(&areaClass);
    registered = true;
}

}  // namespace

// Drops any earlier window before building a new one. The callback table is kept by pointer, so it
// must stay alive while the sheet is in use. The window is created without WS_VISIBLE and is not
// shown here. When the pages cannot be had the result is false, but the empty window stays until
// Close.
bool SimSettingsSheet::Open(const PLUGIN_CALLBACK_TABLE* callbacks) {
    Close();
    RegisterClasses();
    m_callbacks = callbacks;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    // The window's own words follow the terminal's language, as the module's pages do.
    const bool russian = Sim().Script().language == LANG_RUSSIAN;
    m_window = CreateWindowExA(0, kSheetClass, russian ? "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8" : "Settings",  // "Настройки"
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1000, 640, Sim().MainWindow(), nullptr,
                               instance, nullptr);
    m_tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                             WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 8, 8, 330,
                             560, m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTreeId)), instance, nullptr);
    // WS_EX_CONTROLPARENT lets dialog keyboard navigation go into the pages inside the area.
    m_pageArea = CreateWindowExA(WS_EX_CONTROLPARENT, kPageAreaClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                 346, 8, 630, 560, m_window, nullptr, instance, nullptr);
    CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 800, 576, 80, 24, m_window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    CreateWindowExA(0, "BUTTON", russian ? "\xCE\xF2\xEC\xE5\xED\xE0" : "Cancel", WS_CHILD | WS_VISIBLE, 890, 576, 80, 24,  // "Отмена"
                    m_window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
    return RequestPages();
}

// Asks the module for its pages, rebuilds the tree from the answer, then loads every page and
// shows the first. It can be repeated while the window is open.
bool SimSettingsSheet::RequestPages() {
    if (!m_window || !m_callbacks || !m_callbacks->OnHostRequest) return false;
    // The request goes both ways: it carries the parent window for the pages, and the module's
    // answer is read from its pages and count.
    SETTINGS_PAGES_REQUEST request = {m_pageArea, nullptr, 0};
    const int answer =
        m_callbacks->OnHostRequest(kRequestSettingsPages, reinterpret_cast<int*>(&request), sizeof request);
    // The pages of an earlier request stay the module's windows; the terminal forgets their records.
    m_pages.clear();
    m_items.clear();
    // m_pages is already empty here, so a selection notice sent while the tree is being cleared
    // stops at Show's range check.
    TreeView_DeleteAllItems(m_tree);
    if (!answer || !request.pages || request.count < 0) return false;
    m_pages.assign(request.pages, request.pages + request.count);
    std::map<HWND, HTREEITEM> items;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const SETTINGS_PAGE& page = m_pages[i];
        TVINSERTSTRUCTA insert = {};
        auto parent = items.find(page.parent);
        // A page hangs under its parent only if the parent came earlier in the array; otherwise it
        // goes to the root. The test for a null parent matters because a page without a window is
        // stored in `items` under the null key.
        insert.hParent = page.parent && parent != items.end() ? parent->second : TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<char*>(page.title);
        insert.item.lParam = static_cast<LPARAM>(i);
        m_items.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(m_tree, TVM_INSERTITEMA, 0,
                                                                   reinterpret_cast<LPARAM>(&insert))));
        items[page.window] = m_items.back();
        if (page.window) ShowWindow(page.window, SW_HIDE);
    }
    // A second pass, so that all pages are in the tree and hidden before the first Load runs.
    for (const SETTINGS_PAGE& page : m_pages) {
        if (page.Load) page.Load(page.window, page.context);
        if (page.Enable) page.Enable(page.window, nullptr);
    }
    if (!m_pages.empty()) Show(0);
    return true;
}

// Makes one page visible, hides the others and brings the tree's selection into line. An index out
// of range changes nothing.
void SimSettingsSheet::Show(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].window) ShowWindow(m_pages[i].window, static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    }
    m_shown = index;
    // Selecting the item again from its own notification changes nothing and sends none.
    HTREEITEM item = static_cast<size_t>(index) < m_items.size() ? m_items[index] : nullptr;
    if (item && TreeView_GetSelection(m_tree) != item) {
        TreeView_EnsureVisible(m_tree, item);
        // This comes back through SheetProc as a nested Show with the same index, which ends at
        // the check above because the item is selected by then.
        TreeView_SelectItem(m_tree, item);
        // Showing a long title scrolls the tree sideways; the titles' starts stay in view.
        SendMessageA(m_tree, WM_HSCROLL, SB_LEFT, 0);
    }
}

// Null stands for an unknown page or control, and the methods below then do nothing or return an
// empty result. GetDlgItem looks only at the page's direct children.
HWND SimSettingsSheet::Control(int page, int id) const {
    if (page < 0 || static_cast<size_t>(page) >= m_pages.size()) return nullptr;
    return GetDlgItem(m_pages[page].window, id);
}

void SimSettingsSheet::SetText(int page, int id, const std::string& text) {
    HWND control = Control(page, id);
    if (!control) return;
    SetWindowTextA(control, text.c_str());
    // As typing does: the page hears of the change.
    SendMessageA(m_pages[page].window, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(control));
}

void SimSettingsSheet::SetCheck(int page, int id, bool on) {
    HWND control = Control(page, id);
    if (!control) return;
    SendMessageA(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    // BM_SETCHECK does not notify the parent, so the page is told of the click here.
    SendMessageA(m_pages[page].window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Sends the page only the notification; the control's own state does not change, so a check box
// needs SetCheck. The page has handled the click by the time this returns.
void SimSettingsSheet::Click(int page, int id) {
    HWND control = Control(page, id);
    if (!control) return;
    SendMessageA(m_pages[page].window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Text beyond 1023 bytes is cut off, and a missing control reads the same as an empty one.
std::string SimSettingsSheet::Text(int page, int id) const {
    HWND control = Control(page, id);
    if (!control) return "";
    char text[1024] = "";
    GetWindowTextA(control, text, sizeof text);
    return text;
}

bool SimSettingsSheet::IsChecked(int page, int id) const {
    HWND control = Control(page, id);
    return control && SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// `occurrence` counts from 0 and goes down only on a matching title, since && skips the decrement
// otherwise. With titles A, B, A, asking for A with occurrence 1 returns 2.
int SimSettingsSheet::FindPage(const std::string& title, int occurrence) const {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (title == m_pages[i].title && occurrence-- == 0) return static_cast<int>(i);
    }
    return -1;
}

// Works from the page records, not the tree control, with the same parent rule as RequestPages.
// Each level adds two spaces, so a grandchild's title starts after four.
std::vector<std::string> SimSettingsSheet::Tree() const {
    std::vector<std::string> lines;
    std::map<HWND, int> depths;
    for (const SETTINGS_PAGE& page : m_pages) {
        auto parent = depths.find(page.parent);
        const int depth = page.parent && parent != depths.end() ? parent->second + 1 : 0;
        depths[page.window] = depth;
        lines.push_back(std::string(2 * depth, ' ') + page.title);
    }
    return lines;
}

// Stops at the first page that refuses and returns its index, so later pages are not asked; -1
// means none refused. A page without a Validate function passes.
int SimSettingsSheet::Validate(bool report) {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const SETTINGS_PAGE& page = m_pages[i];
        if (page.Validate && !page.Validate(page.window, report ? 1 : 0)) return static_cast<int>(i);
    }
    return -1;
}

// An empty saveOrder saves all pages in their own order. Otherwise only the listed pages are
// saved, in that order: with three pages, {2, 0, 9} saves page 2, then page 0, skips 9 and leaves
// page 1 unsaved.
void SimSettingsSheet::SaveAll() {
    std::vector<size_t> order;
    if (saveOrder.empty()) {
        for (size_t i = 0; i < m_pages.size(); ++i) order.push_back(i);
    } else {
        for (int i : saveOrder) {
            if (i >= 0 && static_cast<size_t>(i) < m_pages.size()) order.push_back(static_cast<size_t>(i));
        }
    }
    for (size_t i : order) {
        const SETTINGS_PAGE& page = m_pages[i];
        if (page.Save) page.Save(page.window, page.context);
    }
    if (m_callbacks && m_callbacks->OnSettingsFileChanged) m_callbacks->OnSettingsFileChanged();
}

// Returns the index of the refusing page, which is then shown in the still open window. -1 means
// that the pages were saved and the window closed, or that there was no window.
int SimSettingsSheet::PressOk() {
    if (!m_window) return -1;
    if (validateBeforeSave) {
        const int refused = Validate(validateReport);
        if (refused >= 0) {
            Show(refused);
            return refused;
        }
    }
    // Saving has to come before Close, which destroys the page windows and clears the records that
    // SaveAll walks.
    SaveAll();
    Close();
    return -1;
}

// No Save runs and OnSettingsFileChanged is not called.
void SimSettingsSheet::PressCancel() { Close(); }

// Can be called again at no cost. IsWindow is checked because the window is owned by the main
// window and goes with it, which would leave m_window holding a dead handle.
void SimSettingsSheet::Close() {
    // The pages are children of the page area and go with the window.
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    m_window = m_tree = m_pageArea = nullptr;
    m_pages.clear();
    m_items.clear();
    m_shown = -1;
}

// Open and Close leave these three options as they are, so a test's choices last until this puts
// the defaults back.
void SimSettingsSheet::Reset() {
    Close();
    saveOrder.clear();
    validateReport = true;
    validateBeforeSave = true;
}
