/*
 * Connects the module to the host terminal: it exchanges function tables at start-up, copies the
 * module's menus into the host and routes host commands and events to handlers that do little or
 * nothing here. A start-up takes the host's function table first, since calls into the host follow
 * it, then registers commands and adds menus. The map from host command ids to local ids, filled
 * while menus are copied, serves command routing and enabling until Shutdown gives the ids back.
 * Dialogs run through the host as well, with modal ones tracked per thread so that their texts
 * follow the host's language.
 */
#include "framework/host/plugin_module.h"

#include <algorithm>
#include <cstring>

#include "framework/host/dialog_items.h"
#include "framework/host/regional_profile.h"
#include "framework/host/template_texts.h"
#include "platform/vovuv.h"

// Set by the constructor and cleared by the destructor. The free functions below go through it and
// return null or an empty text while there is no module.
CVemoPluginModule* g_pluginModule = nullptr;
HBITMAP g_menuBitmaps[2] = {nullptr, nullptr};
InvalidParameterHandler g_hostInvalidParameterHandler = nullptr;

namespace {

const char kIncompatibleText[] = "Загружаемый модуль несовместим с данной версией клиентского места.";
const char kMenuFailedText[] = "Не удалось добавить меню.";
const char kToolbarFailedText[] = "Не удалось добавить панель инструментов.";

// An empty first byte means the name has not been read yet. The buffer holds 127 characters and
// the terminating NUL.
char g_pluginNameCache[128];

// Both outputs are optional: a null code pointer is skipped, and a null or zero-sized text buffer
// is ignored by CopyTextToBuffer.
void SetStartupError(int* errorCode, char* errorText, unsigned int errorTextSize, int code, const char* text) {
    if (errorCode) *errorCode = code;
    CopyTextToBuffer(errorText, errorTextSize, text);
}

// Sizes in the host's records are signed ints compared as unsigned: a negative size counts as huge.
size_t DeclaredSize(int32_t declared) { return static_cast<uint32_t>(declared); }

// The modal dialogs that run on this thread, each on its DoModal's stack and linked to the one it runs
// in: the template each was asked for by, the procedure the module gave for it, and its window once it
// has one. A plain pointer: a thread-local with a destructor would keep the module loaded until the
// thread ends, the terminal's main thread included.
struct ModalRun {
    int templateId;
    DLGPROC proc;
    // Null until the dialog's first message arrives. HostLanguageDialogProc uses this to tell a
    // run still waiting for its window from one already matched.
    HWND dialog;
    ModalRun* outer;
};
// Kept per thread, so modal dialogs on different threads never see each other's runs and no lock
// is needed.
thread_local ModalRun* t_innermostRun = nullptr;

// Stands in front of the module's procedure of a modal dialog: the texts follow the host's language
// whatever template the host took. A dialog's first message makes it the window of the innermost run
// that has none yet.
INT_PTR CALLBACK HostLanguageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // A C++ exception must not travel through the system's and the host's frames that called this
    // procedure, so it ends here and the message counts as not handled.
    try {
        // Looks for the run that already owns this window, from the innermost outwards. With
        // dialog B open over dialog A, a message to A passes B's run and finds A's.
        ModalRun* run = t_innermostRun;
        while (run && run->dialog != dialog) run = run->outer;
        if (!run) {
            // The window is new, so it belongs to the innermost run without one. If B has just
            // been asked for over A, A's run already has its window and B's takes this one.
            run = t_innermostRun;
            while (run && run->dialog) run = run->outer;
            if (!run) return 0;
            run->dialog = dialog;
        }
        const DLGPROC proc = run->proc;
        // The texts are replaced before the module's own procedure sees WM_INITDIALOG, so whatever
        // that procedure sets afterwards is kept.
        if (message == WM_INITDIALOG) ShowTemplateTexts(dialog, run->templateId);
        return proc(dialog, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

}  // namespace

void CopyTextToBuffer(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return;
    if (!text) text = "";
    // At most size - 1 characters are taken, leaving room for the NUL: a buffer of 4 given
    // "abcdef" receives "abc". strnlen also keeps the read within that length.
    size_t n = strnlen(text, size - 1);
    memcpy(buffer, text, n);
    buffer[n] = '\0';
}

HINSTANCE GetPluginInstance() { return g_pluginModule ? g_pluginModule->GetInstance() : nullptr; }

// Builds the language id from two host values, the first two bytes of each answer. Primary 0x19
// with sublanguage 1 gives 0x0419. The zeroed buffers make an unanswered query count as neutral.
LANGID GetHostLanguage() {
    unsigned char primary[24] = {};
    unsigned char sub[24] = {};
    CallHost<host_entry::QueryHostValue>(kQueryLanguage, 0, primary);
    CallHost<host_entry::QueryHostValue>(kQuerySubLanguage, 0, sub);
    WORD p, s;
    memcpy(&p, primary, sizeof p);
    memcpy(&s, sub, sizeof s);
    return MAKELANGID(p, s);
}

const void* LoadPluginResource(LPCSTR type, int id, DWORD* size) {
    if (size) *size = 0;
    HINSTANCE instance = GetPluginInstance();
    if (!instance) return nullptr;
    // The resource in the host's exact language comes first. If the module has none, FindResourceA
    // picks one by the system's usual language order.
    HRSRC found = FindResourceExA(instance, type, MAKEINTRESOURCEA(id), GetHostLanguage());
    if (!found) found = FindResourceA(instance, MAKEINTRESOURCEA(id), type);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    if (!loaded) return nullptr;
    if (size) *size = SizeofResource(instance, found);
    // The pointer leads into the module's own image: the caller does not free it and must not use
    // it after the module is unloaded.
    return LockResource(loaded);
}

const char* QueryPluginName(bool empty) { return g_pluginModule ? g_pluginModule->GetPluginName(empty) : ""; }

CVemoPluginModule::CVemoPluginModule(HINSTANCE instance) : m_instance(instance) {
    memset(&m_hostFunctions, 0, sizeof m_hostFunctions);
    memset(&m_callbacks, 0, sizeof m_callbacks);
    memset(&m_appearance, 0, sizeof m_appearance);
    FillCallbackTable();
    g_pluginModule = this;
}

// The object is destroyed while the library is detached: the loader lock is held and the host may be
// gone, so nothing here calls the host. Host ids and menus are given back by Shutdown.
CVemoPluginModule::~CVemoPluginModule() {
    DeleteMenuBitmaps();
    if (m_menu) {
        DestroyMenu(m_menu);
        m_menu = nullptr;
    }
    // A later module object may have taken the global over, and then the pointer and the cached
    // name are no longer this object's to clear.
    if (g_pluginModule == this) {
        g_pluginModule = nullptr;
        g_pluginNameCache[0] = '\0';  // the name was read from this module's menu
    }
}

const char* CVemoPluginModule::GetPluginName(bool empty) {
    if (empty) return "";
    // While there is no menu the cache stays empty and the next call tries again. Once read, the
    // name stays the same even if the menu text changes.
    if (!g_pluginNameCache[0] && m_menu) {
        GetMenuStringA(m_menu, 0, g_pluginNameCache, sizeof g_pluginNameCache, MF_BYPOSITION);
    }
    return g_pluginNameCache;
}

BOOL CVemoPluginModule::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND) return 0;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    BOOL handled;
    // A menu choice has a zero code and a zero lParam. A button click also has code 0 but carries
    // the control's handle in lParam, so both values must be tested.
    if (code != 0 || lParam != 0) {
        handled = OnControlCommand(window, id, reinterpret_cast<HWND>(lParam), code);
    } else {
        const int local = HostIdToLocalId(id);
        // An id missing from the command map is passed on unchanged, and the last argument tells
        // the handler that it is a host id and not a local one.
        handled = local == -1 ? OnMenuCommand(window, id, true) : OnMenuCommand(window, local, false);
    }
    return handled ? 1 : 0;
}

void CVemoPluginModule::ReadRegionalSeparators() {
    ReadUserRegionalText("sThousand", " ", m_thousandSep, sizeof m_thousandSep);
    ReadUserRegionalText("sDecimal", ".", m_decimalSep, sizeof m_decimalSep);
    // The defaults passed above serve a missing setting; these two lines serve one that is present
    // but empty.
    if (!m_thousandSep[0]) strcpy(m_thousandSep, " ");
    if (!m_decimalSep[0]) strcpy(m_decimalSep, ".");
}

bool CVemoPluginModule::InitEx(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                               const std::string& iniPath, int interfaceVersion, int extra, int* errorCode,
                               char* errorText, unsigned int errorTextSize) {
    m_host = host;
    m_iniPath = iniPath;
    ReadRegionalSeparators();

    // The failures of InitEx have their own codes: 3 for no function table, 4 for no callback
    // table, 5 for the menu and 6 for the toolbar. CheckHostVersion sets its own.
    if (!functions) {
        SetStartupError(errorCode, errorText, errorTextSize, 3, kIncompatibleText);
        return false;
    }
    // Copies no more than the smaller of the two tables. On a first start the entries that a
    // shorter host table lacks stay zero from the constructor.
    memcpy(&m_hostFunctions, functions, std::min(DeclaredSize(functions->size), sizeof m_hostFunctions));

    if (!callbacks) {
        SetStartupError(errorCode, errorText, errorTextSize, 4, kIncompatibleText);
        return false;
    }
    // The size is the one the host declared in its own table, so a host with a shorter table
    // receives just the leading callbacks.
    memcpy(callbacks, &m_callbacks, std::min(DeclaredSize(callbacks->size), sizeof m_callbacks));

    void* handler = nullptr;
    if (CallHost<host_entry::QueryHostValue>(kQueryInvalidParameterHandler, 0, &handler) && handler) {
        g_hostInvalidParameterHandler = reinterpret_cast<InvalidParameterHandler>(handler);
    }

    // Checked before anything is registered, so a refused host has no command ids or menus to give
    // back.
    if (!CheckHostVersion(interfaceVersion, extra, errorCode, errorText, errorTextSize)) return false;

    if (m_registerWindowClass) m_registerWindowClass();
    // Commands are registered before the menu is added, because CopyMenuToHost reuses a host id
    // that is already mapped and asks the host for a new one otherwise.
    RegisterCommands();
    if (!AddMenu()) {
        SetStartupError(errorCode, errorText, errorTextSize, 5, kMenuFailedText);
        return false;
    }
    if (!AddToolbar()) {
        SetStartupError(errorCode, errorText, errorTextSize, 6, kToolbarFailedText);
        return false;
    }
    DeleteMenuBitmaps();  // a second start-up must not leak the first pair
    g_menuBitmaps[0] = ListLoadBitmap4Menu(0);
    g_menuBitmaps[1] = ListLoadBitmap4Menu(6);
    OnSettingsFileChanged();
    UpdateMenuState();
    return true;
}

bool CVemoPluginModule::Init(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                             const std::string& iniPath) {
    m_host = host;
    m_iniPath = iniPath;
    ReadRegionalSeparators();

    // Stricter than InitEx: the host's function table must be at least as large as the module's,
    // where InitEx accepts a shorter one. This path makes no version check and reports no error
    // code.
    if (!functions || DeclaredSize(functions->size) < sizeof m_hostFunctions) return false;
    memcpy(&m_hostFunctions, functions, sizeof m_hostFunctions);

    // The callback table is limited from the other side: it may be shorter than the module's but
    // not longer, so the copy below fills all of the declared size.
    if (!callbacks || DeclaredSize(callbacks->size) > sizeof m_callbacks) return false;
    memcpy(callbacks, &m_callbacks, DeclaredSize(callbacks->size));

    if (m_registerWindowClass) m_registerWindowClass();
    RegisterCommands();
    if (!AddMenu() || !AddToolbar()) return false;
    OnSettingsFileChanged();
    UpdateMenuState();
    return true;
}

bool CVemoPluginModule::OnHostQuery() { return true; }

bool CVemoPluginModule::Shutdown() {
    // The command ids go back first, so they are released even when the menu check below makes the
    // method return false.
    for (const auto& entry : m_commandMap) CallHost<host_entry::ReleaseCommandId>(entry.first);
    m_commandMap.clear();

    if (!m_menu || !IsMenu(m_menu) || GetMenuItemCount(m_menu) <= 0) return false;
    const int count = GetMenuItemCount(m_menu);
    for (int i = 0; i < count; ++i) {
        // Stops at the first top-level item without a submenu, as AddMenu does, so it goes over
        // the same items that AddMenu handed to the host.
        if (!GetSubMenu(m_menu, i)) break;
        char caption[511] = {};
        GetMenuStringA(m_menu, i, caption, sizeof caption, MF_BYPOSITION);
        CallHost<host_entry::RemoveMenu>(caption);
    }
    DeleteMenuBitmaps();
    return true;
}

void CVemoPluginModule::DeleteMenuBitmaps() {
    for (HBITMAP& bitmap : g_menuBitmaps) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
    }
}

void CVemoPluginModule::OnHostSignal() {}
void CVemoPluginModule::UpdateMenuState() {}

void CVemoPluginModule::SetHostAppearance(const HOST_APPEARANCE* block) {
    // A block of a different size has another layout and is ignored, which leaves the earlier
    // appearance, or the constructor's zeros, in place.
    if (block && block->size == static_cast<int32_t>(sizeof(HOST_APPEARANCE))) m_appearance = *block;
}

BOOL CVemoPluginModule::OnControlCommand(HWND, int, HWND, int) { return 0; }
BOOL CVemoPluginModule::OnMenuCommand(HWND, int, bool) { return 0; }
INT_PTR CVemoPluginModule::RestoreWindows(void*, void*, void*, void*, int) { return 0; }

int CVemoPluginModule::GetMenuHint(int localId, char* buffer, int size) {
    // Returns 0 for success and 1 for failure. String resource ids are 16-bit, so an id above
    // 0xFFFF is refused, and a missing or empty string counts as failure too.
    if (!buffer || size <= 0 || localId < 0 || localId > 0xFFFF) return 1;
    return LoadStringA(m_instance, static_cast<UINT>(localId), buffer, size) > 0 ? 0 : 1;
}

void CVemoPluginModule::LoadStatusChanges() {}
void CVemoPluginModule::SubscribeHostData(int) { UpdateMenuState(); }
void CVemoPluginModule::OnHostStateChanged(int, int) { UpdateMenuState(); }
void CVemoPluginModule::OnHostValueChanged(int) { UpdateMenuState(); }
void CVemoPluginModule::PostModuleMessage(int, void*, int) {}
void CVemoPluginModule::OnTransReplyReceived(int, int, int, uint64_t, const char*) {}

void CVemoPluginModule::OnHostRefresh() {
    if (g_pluginModule) g_pluginModule->UpdateMenuState();
}

void CVemoPluginModule::OnSettingsFileChanged() { UpdateMenuState(); }

bool CVemoPluginModule::OnTableRow(int, int tableId, const void* record, int size) {
    // Rows of other tables are accepted unread. A transaction reply must have exactly the size of
    // the record, else it is refused before a field is read.
    if (tableId != kTableTransReply) return true;
    if (!record || size != static_cast<int>(sizeof(TRANS_REPLY))) return false;
    TRANS_REPLY reply;
    memcpy(&reply, record, sizeof reply);
    // The entity number counts only when the reply lists at least one entity; otherwise the
    // handler receives 0.
    const uint64_t entity = reply.entityCount > 0 ? reply.firstEntityNumber : 0;
    OnTransReplyReceived(reply.requestId, reply.flags, reply.status, entity, reply.message);
    return true;
}

bool CVemoPluginModule::OnHostCheck(int) { return true; }
INT_PTR CVemoPluginModule::OnHostEvent(int, void*, void*, void*) { return 0; }
void CVemoPluginModule::OnHostData(const void*) {}
void CVemoPluginModule::OnPricesRequest() {}
void CVemoPluginModule::AddTableContextMenu(int, HMENU) {}
int CVemoPluginModule::OnHostNotify(void*, int, void*) { return 1; }
void CVemoPluginModule::OnTick(void*, void*) {}

int CVemoPluginModule::OnHostRequest(int requestId, int* buffer, int size) {
    // Answers one request, and only into a buffer of exactly four bytes, the size of the int
    // written. The result 1 means answered and 0 means not.
    if (requestId == kRequestInterfaceVersion && buffer && size == 4) {
        *buffer = kHostInterfaceVersion;
        return 1;
    }
    return 0;
}

bool CVemoPluginModule::ReservedQueryA() { return true; }
bool CVemoPluginModule::ReservedQueryB() { return true; }
void CVemoPluginModule::OnTableCreated(CTablePlugin*) {}
int CVemoPluginModule::CreateTableWindow(int, CTablePlugin*) { return 0; }
void CVemoPluginModule::OnTableWindowClosed(CTablePlugin*, int) {}
void CVemoPluginModule::OnDialogRegistered(CYPluginDialog* dialog) { m_dialogs.push_back(dialog); }
void CVemoPluginModule::OnDialogUnregistered(CYPluginDialog* dialog) { m_dialogs.remove(dialog); }
void CVemoPluginModule::RegisterCommands() {}

// Refuses whatever versions it is given, with code 2, so an InitEx that reaches this
// implementation ends before it registers anything.
bool CVemoPluginModule::CheckHostVersion(int, int, int* errorCode, char* errorText, unsigned int errorTextSize) {
    SetStartupError(errorCode, errorText, errorTextSize, 2, kIncompatibleText);
    return false;
}

void CVemoPluginModule::AddMenuMapEntry(int hostId, int localId) { m_commandMap.emplace(hostId, localId); }

// Copies a menu level by level, calling itself for submenus. On failure the target may be partly
// filled, and the caller that created it must discard it. Command ids mapped by then stay in the
// map for Shutdown to release.
bool CVemoPluginModule::CopyMenuToHost(HMENU source, HMENU hostMenu) {
    const int count = GetMenuItemCount(source);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
        if (!GetMenuItemInfoA(source, i, TRUE, &info)) return false;
        if (info.fType == MFT_SEPARATOR) {
            AppendMenuA(hostMenu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        // MFT_STRING is zero, so it has no bit to test and only equality can recognise a plain
        // text item.
        if (info.fType != MFT_STRING) continue;  // bitmaps, owner-drawn and decorated items stay out

        char text[511] = {};
        if (GetMenuStringA(source, i, text, sizeof text, MF_BYPOSITION) <= 0 || !text[0]) return false;
        if (info.hSubMenu) {
            HMENU popup = CreatePopupMenu();
            if (!popup) return false;
            if (!CopyMenuToHost(info.hSubMenu, popup)) {
                DestroyMenu(popup);
                return false;
            }
            // Once appended, the popup belongs to the host menu and is destroyed with it. Only a
            // popup that was not attached has to be destroyed here.
            if (!AppendMenuA(hostMenu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text)) {
                DestroyMenu(popup);
                return false;
            }
            continue;
        }
        const int localId = static_cast<int>(info.wID);
        int hostId = LocalIdToHostId(localId);
        // A local id that is already mapped keeps its host id, so the same command in two menus is
        // enabled and routed as one.
        if (hostId == -1) hostId = CallHost<host_entry::NewCommandId>();
        if (hostId < 1) return false;
        UINT flags = MF_STRING;
        // A greyed item has state 3, which contains the disabled bit 2, so it is copied as both
        // disabled and greyed. Other states, such as a check mark, are not carried over.
        if (info.fState & MF_DISABLED) flags |= MF_DISABLED | MF_GRAYED;
        if (!AppendMenuA(hostMenu, flags, static_cast<UINT_PTR>(hostId), text)) return false;
        AddMenuMapEntry(hostId, localId);
    }
    return true;
}

bool CVemoPluginModule::AddMenu() {
    // A module without a menu is a valid case and succeeds. A menu handle that is invalid or has
    // no items is a failure.
    if (!m_menu) return true;
    if (!IsMenu(m_menu) || GetMenuItemCount(m_menu) <= 0) return false;
    const int count = GetMenuItemCount(m_menu);
    for (int i = 0; i < count; ++i) {
        HMENU popup = GetSubMenu(m_menu, i);
        if (!popup) break;
        char caption[4095] = {};
        GetMenuStringA(m_menu, i, caption, sizeof caption, MF_BYPOSITION);
        HMENU hostMenu = CallHost<host_entry::CreateMenu>(caption);
        if (!hostMenu) return false;
        if (!CopyMenuToHost(popup, hostMenu)) {
            // Takes back the host menu that was only partly filled; the host finds it by the
            // caption it was created with.
            CallHost<host_entry::RemoveMenu>(caption);
            return false;
        }
    }
    return true;
}

bool CVemoPluginModule::AddToolbar() { return true; }

bool CVemoPluginModule::SetMenuItemEnabled(int commandId, bool enabled, bool isHostId) {
    int hostId = commandId;
    if (!isHostId) {
        hostId = LocalIdToHostId(commandId);
        // Nothing is sent to the host for a local id without a host id, since the number could
        // belong to another command there.
        if (hostId == -1) return false;
    }
    CallHost<host_entry::SetCommandEnabled>(hostId, static_cast<BYTE>(enabled ? 1 : 0));
    return true;
}

bool CVemoPluginModule::IsMenuItemEnabled(int commandId, bool isHostId) {
    int hostId = commandId;
    if (!isHostId) {
        const int translated = LocalIdToHostId(commandId);
        // A local id without a mapping is not refused here: the host is asked about the number as
        // it stands.
        if (translated != -1) hostId = translated;
    }
    return CallHost<host_entry::IsCommandEnabled>(hostId) == 1;
}

int CVemoPluginModule::LocalIdToHostId(int localId) {
    // The map is keyed by host id, so this direction walks the entries, while HostIdToLocalId
    // looks its key up directly.
    for (const auto& entry : m_commandMap) {
        if (entry.second == localId) return entry.first;
    }
    return -1;
}

int CVemoPluginModule::HostIdToLocalId(int hostId) {
    auto it = m_commandMap.find(hostId);
    return it == m_commandMap.end() ? -1 : it->second;
}

void CVemoPluginModule::ReservedNotify() {}

INT_PTR CVemoPluginModule::DoModal(int templateId, DLGPROC proc, HWND parent) {
    if (!parent) parent = CallHost<host_entry::GetHostWindow>(1);
    // Without a parent or a procedure no dialog is started, and the 0 returned cannot be told from
    // a dialog that ended with 0.
    if (!parent || !proc) return 0;
    ModalRun run = {templateId, proc, nullptr, t_innermostRun};
    // The run must be linked before the host call, because the dialog's first messages arrive
    // inside it. It lives on this stack frame, so it is unlinked as soon as the call returns.
    t_innermostRun = &run;
    const INT_PTR result = CallHost<host_entry::DoModal>(m_instance, templateId, HostLanguageDialogProc, parent);
    t_innermostRun = run.outer;
    return result;
}

HWND CVemoPluginModule::CreateModeless(int templateId, DLGPROC proc, HWND parent) {
    if (!parent) parent = CallHost<host_entry::GetHostWindow>(1);
    if (!parent || !proc) return nullptr;
    // The template is already chosen by the host's language, so the module's procedure goes to the
    // host directly, without the wrapper that DoModal puts in front.
    const void* dialogTemplate = LoadPluginResource(RT_DIALOG, templateId);
    if (!dialogTemplate) return nullptr;
    HWND window = CallHost<host_entry::CreateModeless>(m_instance, dialogTemplate, m_appearance.dialogFont, 1, parent, proc, 0);
    if (!window) return nullptr;
    // The host may have created the window under another parent; the requested one is set here.
    if (GetParent(window) != parent) SetParent(window, parent);
    return window;
}

namespace {
// What SetFontAll passes to its callback. It stays on that method's stack, which is enough because
// EnumChildWindows returns only after the last callback.
struct FONT_CHANGE {
    HWND window;
    HFONT font;
    BOOL redraw;
};

BOOL CALLBACK SetFontOnChild(HWND child, LPARAM param) {
    const FONT_CHANGE& change = *reinterpret_cast<const FONT_CHANGE*>(param);
    // The walk meets every child of the dialog, which a page then looks up by id: each found here is
    // one question fewer to the window server.
    if (GetParent(child) == change.window) KeepDialogItem(change.window, child);
    // A settings page is given the font by its own procedure and again by the page procedure it passes
    // its messages on to: a control that has the font already is left alone, as the second WM_SETFONT
    // would only lay it out and draw it once more.
    if (SendMessageA(child, WM_GETFONT, 0, 0) == reinterpret_cast<LRESULT>(change.font)) return TRUE;
    char className[33] = {};
    GetClassNameA(child, className, sizeof className);
    // The class name is compared without regard to case and up to its end: "multilist" matches,
    // "MultiListEx" does not. Windows of this class keep their own font.
    if (_strnicmp(className, "MultiList", 32) != 0) {
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(change.font), change.redraw);
    }
    // TRUE keeps the enumeration going; FALSE would leave the remaining controls with their old
    // font.
    return TRUE;
}
}  // namespace

void CVemoPluginModule::SetFontAll(HWND window, HFONT font) {
    // A window not shown yet (a dialog or page in its WM_INITDIALOG) is drawn whole when it shows:
    // drawing each control again as its font changes would only cost a trip to the window server per
    // control.
    const FONT_CHANGE change = {window, font, IsWindowVisible(window)};
    // The window itself takes the font first, then its descendants at every depth, since
    // EnumChildWindows also enters the children of children.
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), change.redraw);
    EnumChildWindows(window, SetFontOnChild, reinterpret_cast<LPARAM>(&change));
    if (change.redraw) InvalidateRect(window, nullptr, TRUE);
}
