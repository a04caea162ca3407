/*
 * Simulates the terminal around a plug-in: one shared HostSim holds the market, script, windows,
 * menus, memory blocks and recorded calls, and PluginHost loads the DLL and drives it. Load
 * redirects the module's clock import, then Start or StartEx passes it the function table and
 * receives its callbacks. Events, commands and prices reach the plug-in through those callbacks
 * until Unload withdraws them and waits for the module to go. Reset returns the simulator to its
 * starting state between tests. Call records and message lines share a lock, since module threads
 * add to them.
 */
#include "hostsim.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "kernel_imports.h"

namespace {

// The held moment of the module's clock as a file time; 0 while the clock runs. Read by any of the
// module's threads.
std::atomic<uint64_t> g_heldModuleTime{0};

// Stands in for the system function in the module's import table, where Load puts it. The held
// value is loaded once, so both halves come from one moment even if another thread releases the
// clock meanwhile: 0x01DA000080000000 gives high 0x01DA0000 and low 0x80000000.
void WINAPI ModuleSystemTimeAsFileTime(FILETIME* time) {
    const uint64_t held = g_heldModuleTime.load();
    if (!held) {
        GetSystemTimeAsFileTime(time);
        return;
    }
    time->dwLowDateTime = static_cast<DWORD>(held);
    time->dwHighDateTime = static_cast<DWORD>(held >> 32);
}

}  // namespace

void HostSim::HoldModuleClock() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    HoldModuleClockAt(now);
}

// A moment of zero cannot be held, because zero means that the clock runs.
void HostSim::HoldModuleClockAt(const FILETIME& moment) {
    g_heldModuleTime = (static_cast<uint64_t>(moment.dwHighDateTime) << 32) | moment.dwLowDateTime;
}

void HostSim::ReleaseModuleClock() { g_heldModuleTime = 0; }

// Goes through the redirected function, so a test sees the time the module would read, held or
// running.
FILETIME HostSim::ModuleClock() {
    FILETIME now;
    ModuleSystemTimeAsFileTime(&now);
    return now;
}

// Built on first use, and the constructor runs Reset. Whatever Reset calls at that point must not
// come back to Instance(), whose static is still being made.
HostSim& HostSim::Instance() {
    static HostSim sim;
    return sim;
}

HostSim::HostSim() { Reset(); }

// Handles and blocks are released before the containers that list them are cleared, or they would
// be lost. The record lists are cleared without m_recordLock, so no module thread may be recording
// meanwhile.
void HostSim::Reset() {
    ReleaseModuleClock();
    for (auto& menu : m_menus) DestroyMenu(menu.second);
    m_menus.clear();
    for (void* block : m_liveBlocks) free(block);
    m_liveBlocks.clear();
    m_script = HostScript();
    m_market = HostMarket();
    m_calls.clear();
    m_recording = true;
    m_toolbarBands.clear();
    m_liveCommandIds.clear();
    // Ids start over here: the first NewCommandId after a reset returns 50000.
    m_nextCommandId = 50000;
    m_commandStates.clear();
    m_messageWindow.clear();
    m_messageBoxes.clear();
    m_dialogTexts.clear();
    m_libraryFailures.clear();
    m_tradeDate = 0;
    m_data.Reset();
    m_ddeOutputs.clear();
    m_odbcChanges.clear();
    m_clipboard.clear();
    m_odbcColumns.clear();
    m_registeredDialogs.clear();
    m_stateStream = SimStateStream();
    m_settingsSheet.Reset();
    m_createModelessCalls = 0;
    m_separatorsRead = false;
    // Plug-in windows left open by a test go with the frame; their objects delete themselves.
    if (m_mainWindow && IsWindow(m_mainWindow)) DestroyWindow(m_mainWindow);
    m_mainWindow = nullptr;
    m_mdiClient = nullptr;
    InstallEntries();
}

void HostSim::InstallEntries() {
    // Entries that no installer fills stay null. As Reset ends with this call, an entry a test
    // replaced in the table is put back.
    memset(&m_functions, 0, sizeof m_functions);
    m_functions.size = sizeof m_functions;
    // One line per entries_*.cpp file.
    InstallModuleEntries(m_functions);
    InstallTableEntries(m_functions);
    InstallParamEntries(m_functions);
    InstallMarginalEntries(m_functions);
    InstallClientEntries(m_functions);
    InstallServiceEntries(m_functions);
    InstallMarketEntries(m_functions);
    InstallLogEntries(m_functions);
    InstallDataEntries(m_functions);
    InstallLibraryEntries(m_functions);
    InstallWindowEntries(m_functions);
    InstallOutputEntries(m_functions);
}

// Returns a copy made under the lock, so the caller can walk it while module threads go on
// recording.
std::vector<HostCall> HostSim::CallsTo(int entry) const {
    std::lock_guard<std::mutex> lock(m_recordLock);
    std::vector<HostCall> result;
    for (const auto& call : m_calls) {
        if (call.entry == entry) result.push_back(call);
    }
    return result;
}

int HostSim::CountCalls(int entry) const {
    std::lock_guard<std::mutex> lock(m_recordLock);
    int count = 0;
    for (const auto& call : m_calls) count += call.entry == entry;
    return count;
}

void HostSim::Record(int entry, std::string args) {
    if (!m_recording) return;
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_calls.push_back({entry, std::move(args)});
}

void HostSim::NoteDialogTexts(HWND dialog) {
    if (!m_recordDialogTexts) return;
    for (std::string& text : ShownTexts(dialog)) {
        if (!text.empty()) m_dialogTexts.push_back(std::move(text));
    }
}

// The window's caption comes first, then its direct children in z-order; children of children are
// not visited. Visibility is not tested, so texts of hidden controls are included, and each text
// is cut at 1023 characters.
std::vector<std::string> HostSim::ShownTexts(HWND dialog) {
    auto text = [](HWND window) {
        char buffer[1024] = {};
        GetWindowTextA(window, buffer, sizeof buffer);
        return std::string(buffer);
    };
    std::vector<std::string> texts = {text(dialog)};
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = {};
        GetClassNameA(child, className, sizeof className);
        const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        if (_stricmp(className, "Static") == 0) {
            // The static type is a number in the low bits, not a set of flags: SS_CENTER (1) and
            // SS_RIGHT (2) share bits with SS_ICON (3), so the types are compared whole.
            const LONG_PTR type = style & SS_TYPEMASK;
            if (type != SS_ICON && type != SS_BITMAP && type != SS_ENHMETAFILE) texts.push_back(text(child));
        } else if (_stricmp(className, "Button") == 0) {
            // For buttons the picture styles are separate flag bits, so a bit test is enough.
            if (style & (BS_ICON | BS_BITMAP)) continue;
            const std::string shown = text(child);
            // Drops a single word ending in dots, such as "Browse...", but keeps "Save as..." for
            // its space and a bare "..." for its length of 3.
            const bool cutName = shown.size() > 3 && shown.compare(shown.size() - 3, 3, "...") == 0 &&
                                 shown.find(' ') == std::string::npos;
            if (!cutName) texts.push_back(shown);
        } else if (_stricmp(className, "ComboBox") == 0) {
            for (LRESULT i = 0; i < SendMessageA(child, CB_GETCOUNT, 0, 0); ++i) {
                char item[1024] = {};
                // CB_GETLBTEXT takes no buffer size, so the length is asked first and must leave
                // room for the terminator. A longer item is listed as an empty text, which keeps
                // the count of items right.
                if (SendMessageA(child, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof item)) {
                    SendMessageA(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
                }
                texts.push_back(item);
            }
        }
    }
    return texts;
}

std::vector<HostMessageLine> HostSim::MessageWindowCopy() const {
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_messageWindow;
}

void HostSim::AddMessageLine(HostMessageLine line) {
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_messageWindow.push_back(std::move(line));
}

namespace {
LRESULT CALLBACK MainFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A change of the regional settings is announced to every top-level window; the terminal reads the
    // separators again.
    if (message == WM_SETTINGCHANGE) HostSim::Instance().ForgetSeparators();
    // The terminal hands the commands of its main window to the plug-in from the moment it gave the
    // plug-in its tables: the plug-in's workers answer there, during its start-up as later.
    if (message == WM_COMMAND) {
        // A non-zero answer from the plug-in ends the command here; otherwise it goes on to the
        // default frame handling.
        const PLUGIN_CALLBACK_TABLE* plugin = HostSim::Instance().PluginCallbacks();
        if (plugin && plugin->OnWindowMessage && plugin->OnWindowMessage(window, message, wParam, lParam)) return 0;
    }
    // The client is searched for, not taken from MdiClient(): during the frame's creation
    // m_mainWindow is not set yet, and MdiClient() would ask MainWindow() for a second frame.
    HWND client = FindWindowExA(window, nullptr, "MDICLIENT", nullptr);
    return DefFrameProcA(window, client, message, wParam, lParam);
}
}  // namespace

// Reads the settings once and answers from the copy until m_separatorsRead is cleared. Only the
// first character of each value counts, and an empty value gives a zero character. A set
// m_regionalProfile replaces the user's own settings.
const HostSim::RegionalSeparators& HostSim::Separators() {
    if (!m_separatorsRead) {
        char thousand[4] = {}, decimal[4] = {};
        if (m_regionalProfile.empty()) {
            GetProfileStringA("intl", "sThousand", " ", thousand, sizeof thousand);
            GetProfileStringA("intl", "sDecimal", ".", decimal, sizeof decimal);
        } else {
            GetPrivateProfileStringA("intl", "sThousand", " ", thousand, sizeof thousand, m_regionalProfile.c_str());
            GetPrivateProfileStringA("intl", "sDecimal", ".", decimal, sizeof decimal, m_regionalProfile.c_str());
        }
        m_separators = {thousand[0], decimal[0]};
        m_separatorsRead = true;
    }
    return m_separators;
}

HWND HostSim::MainWindow() {
    if (m_mainWindow && IsWindow(m_mainWindow)) return m_mainWindow;
    static const char kClass[] = "HostMainFrame";
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainFrameProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    // Must be stored before MdiClient() runs below, since that calls MainWindow() again and relies
    // on finding this frame.
    m_mainWindow = CreateWindowExA(0, kClass, "VEMO Workstation", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1000,
                                   700, nullptr, nullptr, wc.hInstance, nullptr);
    // The old client died with the old frame, and Windows may give its handle value to another
    // window.
    m_mdiClient = nullptr;
    // The terminal's MDI client lives as long as its main window. Made later, on the first plug-in
    // window, it would be the first window created inside that call, which is the one a module's
    // creation hook takes for its own.
    if (m_mainWindow) MdiClient();
    return m_mainWindow;
}

// The script's refusal comes before the stored window, so it also holds once the parent exists.
// The window is a child of the frame and goes with it; the IsWindow check then has it made anew.
HWND HostSim::ToolbarParent() {
    if (m_script.noToolbarParent) return nullptr;
    if (m_toolbarParent && IsWindow(m_toolbarParent)) return m_toolbarParent;
    static const char kClass[] = "HostToolbarBands";
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    m_toolbarParent = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 40, MainWindow(), nullptr,
                                      wc.hInstance, nullptr);
    return m_toolbarParent;
}

HWND HostSim::MdiClient() {
    if (m_mdiClient && IsWindow(m_mdiClient)) return m_mdiClient;
    HWND frame = MainWindow();
    if (!frame) return nullptr;
    CLIENTCREATESTRUCT ccs = {};
    // MDI children are numbered upwards from here (65280), well above the plug-in's command ids,
    // which start at 50000, so the frame can tell the two apart.
    ccs.idFirstChild = 0xFF00;
    RECT rect = {};
    GetClientRect(frame, &rect);
    m_mdiClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, rect.right,
                                  rect.bottom, frame, nullptr, GetModuleHandleA(nullptr), &ccs);
    return m_mdiClient;
}

// One menu per caption: asking again returns the same handle. The simulator owns it until
// RemoveHostMenu or Reset destroys it, after which the handle must not be used.
HMENU HostSim::CreateHostMenu(const std::string& caption) {
    if (m_script.refusedMenus.count(caption)) return nullptr;
    auto it = m_menus.find(caption);
    if (it != m_menus.end()) return it->second;
    HMENU menu = CreatePopupMenu();
    m_menus[caption] = menu;
    return menu;
}

void HostSim::RemoveHostMenu(const std::string& caption) {
    auto it = m_menus.find(caption);
    if (it == m_menus.end()) return;
    DestroyMenu(it->second);
    m_menus.erase(it);
}

// A commandIdsLeft of 0 refuses, a positive one counts down and a negative one sets no limit. With
// 2 left after a reset the answers are 50000, 50001 and then 0. Released ids are not handed out
// again before the next reset.
int HostSim::NewCommandId() {
    if (m_script.commandIdsLeft == 0) return 0;
    if (m_script.commandIdsLeft > 0) --m_script.commandIdsLeft;
    const int id = m_nextCommandId++;
    m_liveCommandIds.insert(id);
    return id;
}

void HostSim::ReleaseCommandId(int id) {
    m_liveCommandIds.erase(id);
    m_commandStates.erase(id);
}

// Local time with the day replaced by the trade date when one is set: 20240315 splits into 2024, 3
// and 15, and the time of day stays. A date the calendar lacks, such as 20240230, fails the
// conversion and the system time is returned instead. A held module clock has no effect here.
FILETIME HostSim::Now() const {
    SYSTEMTIME local;
    GetLocalTime(&local);
    if (m_tradeDate > 0) {
        local.wYear = static_cast<WORD>(m_tradeDate / 10000);
        local.wMonth = static_cast<WORD>(m_tradeDate / 100 % 100);
        local.wDay = static_cast<WORD>(m_tradeDate % 100);
    }
    FILETIME time = {};
    if (!SystemTimeToFileTime(&local, &time)) GetSystemTimeAsFileTime(&time);
    return time;
}

// Answers queued by the script are used up first, in order, without a check that the box has such
// a button. After that each kind of box gets a fixed answer; OK also covers the OK/Cancel box.
int HostSim::NextMessageBoxAnswer(UINT flags) {
    if (!m_script.messageBoxAnswers.empty()) {
        const int answer = m_script.messageBoxAnswers.front();
        m_script.messageBoxAnswers.pop_front();
        return answer;
    }
    switch (flags & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_RETRYCANCEL: return IDRETRY;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDOK;
    }
}

void* HostSim::Alloc(uint32_t size) {
    // A request for 0 bytes still gets a block of its own, so null means only that memory ran out.
    // The block is zeroed.
    void* block = calloc(1, size ? size : 1);
    if (block) m_liveBlocks.insert(block);
    return block;
}

void HostSim::Free(void* block) {
    // Only a block still on the list is freed; null, a second release or a block already freed by
    // Reset does nothing.
    if (m_liveBlocks.erase(block)) free(block);
}

// ---------------------------------------------------------------------------------------------

PluginHost::~PluginHost() { Unload(); }

// Leaves either a module with both entry points or none at all, with the reason in error if the
// caller passed one.
bool PluginHost::Load(const std::string& library, std::string* error) {
    Unload();
    // Loading again while an earlier instance still lives would hand back that instance, started and
    // with its state, instead of a new one.
    if (GetModuleHandleA(library.c_str())) {
        if (error) *error = library + " is still loaded from before";
        return false;
    }
    m_module = LoadLibraryA(library.c_str());
    if (!m_module) {
        if (error) *error = "cannot load " + library + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Done before an init function is called, so start-up already sees a held clock. Code that ran
    // inside LoadLibraryA, such as static constructors, has read the real one.
    if (void** clock = KernelImportSlot(m_module, "GetSystemTimeAsFileTime")) {
        SetImportSlot(clock, reinterpret_cast<void*>(&ModuleSystemTimeAsFileTime));
    }
    m_initEx = reinterpret_cast<PluginInitExFn>(GetProcAddress(m_module, "PLUGIN_InitEx"));
    m_init = reinterpret_cast<PluginInitFn>(GetProcAddress(m_module, "PLUGIN_Init"));
    if (!m_initEx || !m_init) {
        if (error) *error = library + " does not export PLUGIN_Init and PLUGIN_InitEx";
        Unload();
        return false;
    }
    return true;
}

PluginHost::StartResult PluginHost::StartEx(const std::string& iniPath, int interfaceVersion,
                                            unsigned int errorTextSize) {
    StartResult start;
    if (!m_initEx) return start;
    memset(&m_callbacks, 0, sizeof m_callbacks);
    m_callbacks.size = sizeof m_callbacks;
    // The extra byte stays zero, so the text ends even if the module fills all errorTextSize
    // bytes, and a size of 0 still gives a valid buffer.
    std::vector<char> text(errorTextSize + 1, '\0');
    // Registered before the call because commands can reach the main window, and so the plug-in,
    // while it is still starting.
    HostSim::Instance().SetPluginCallbacks(&m_callbacks);
    start.result = m_initEx(this, &HostSim::Instance().Functions(), &m_callbacks, iniPath.c_str(), interfaceVersion,
                            0, &start.errorCode, text.data(), errorTextSize);
    start.errorText = text.data();
    // Can only be taken after the call, in which the plug-in fills in its callbacks.
    HostSim::Instance().Script().dataRefreshAnswer = m_callbacks.OnPricesRequest;
    return start;
}

void PluginHost::SwitchMarket(int marketId, bool enabled) {
    if (!m_callbacks.OnHostEvent) return;
    // The market id and the switch travel as the pointer values themselves, not as addresses to
    // read from.
    m_callbacks.OnHostEvent(kHostEventMarketSwitched, reinterpret_cast<void*>(static_cast<INT_PTR>(marketId)),
                            reinterpret_cast<void*>(static_cast<INT_PTR>(enabled ? 1 : 0)), nullptr);
}

void PluginHost::DeliverPrices() {
    if (m_callbacks.OnPricesRequest) m_callbacks.OnPricesRequest();
}

// Returns 0 without a loaded module, the same value the plug-in itself might return. The callback
// table is zeroed first so that nothing from an earlier start remains.
int PluginHost::Start(const std::string& iniPath) {
    if (!m_init) return 0;
    memset(&m_callbacks, 0, sizeof m_callbacks);
    m_callbacks.size = sizeof m_callbacks;
    HostSim::Instance().SetPluginCallbacks(&m_callbacks);
    return m_init(this, &HostSim::Instance().Functions(), &m_callbacks, iniPath.c_str());
}

// False means either that the plug-in gave no Shutdown or that it answered 0. The module stays
// loaded; Unload is a separate step and does not call this.
bool PluginHost::Shutdown() { return m_callbacks.Shutdown && m_callbacks.Shutdown() != 0; }

bool PluginHost::Unload() {
    // The sheet is closed and the callbacks withdrawn while the module's code is still in memory,
    // so no later window message is sent into unloaded code. If another PluginHost has registered
    // its own table since, that one is left alone.
    if (HostSim::Instance().PluginCallbacks() == &m_callbacks) {
        HostSim::Instance().SettingsSheet().Close();
        HostSim::Instance().SetPluginCallbacks(nullptr);
    }
    const HMODULE module = m_module;
    // Cleared before the wait, which dispatches messages: a handler that calls this host meanwhile
    // finds nothing loaded. The local copy serves only to free and recognise the module.
    m_module = nullptr;
    m_initEx = nullptr;
    m_init = nullptr;
    memset(&m_callbacks, 0, sizeof m_callbacks);
    if (!module) return true;
    FreeLibrary(module);
    return WaitUntilUnloaded(module);
}

// A worker of the module keeps it loaded until it ends and then unloads it on its own thread: the
// terminal's next start must not find that instance, nor share the terminal with its last steps. The
// thread's messages are handled meanwhile, so that a worker waiting on this thread can end.
bool PluginHost::WaitUntilUnloaded(HMODULE module) {
    const DWORD start = GetTickCount();
    for (;;) {
        HMODULE still = nullptr;
        // Looks the module up by its base address without adding a reference, which would itself
        // keep it loaded. A different module found at that address means the old one is gone.
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(module), &still) ||
            still != module) {
            return true;
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // is 512 ms.
        if (GetTickCount() - start >= kUnloadWaitMs) return false;
        // Wakes after 10 ms at the latest to look again, or sooner for a message. The queue is
        // then emptied, and PeekMessageA also lets in calls that other threads send to this
        // thread's windows.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// Reports a pass as the terminal does: started, one event per client with its zero-based row
// number as a pointer value, then stopped. Returns the number of rows, which is 0 too when the
// plug-in has no OnHostEvent.
int PluginHost::RunMarginalPass() {
    if (!m_callbacks.OnHostEvent) return 0;
    m_callbacks.OnHostEvent(kHostEventPassStarted, nullptr, nullptr, nullptr);
    int argument = 0;
    // The rows are copied first: the module may call the terminal back while a row is reported.
    const std::vector<SimMarginClient> clients = HostSim::Instance().Market().marginClients;
    for (const SimMarginClient& m : clients) {
        // Made anew for each row and gone after it, so the module has to copy what it keeps. Texts
        // too long for their fields are cut and still terminated.
        HOST_CLIENT_RECORD record = {};
        snprintf(record.firmCode, sizeof record.firmCode, "%s", m.firm.c_str());
        snprintf(record.clientCode, sizeof record.clientCode, "%s", m.client.c_str());
        snprintf(record.currency, sizeof record.currency, "%s", m.currency.c_str());
        snprintf(record.tag, sizeof record.tag, "%s", m.tag.c_str());
        record.limitKind = m.limitKind;
        m_callbacks.OnHostEvent(kHostEventMarginalRow, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(argument++)), nullptr);
    }
    m_callbacks.OnHostEvent(kHostEventPassStopped, nullptr, nullptr, nullptr);
    return argument;
}
