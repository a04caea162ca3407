// The module object the host talks to: start-up through the exports, the host function table copy,
// the callback table, command ids and menus, and shut-down.
#pragma once

#include <windows.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/host/host_api.h"

class CYPluginDialog;
class CTablePlugin;

class CVemoPluginModule {
public:
    explicit CVemoPluginModule(HINSTANCE instance);
    virtual ~CVemoPluginModule();

    // Virtual operations, in slot order.
    virtual const char* GetPluginName(bool empty);
    virtual BOOL OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool Init(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                      const std::string& iniPath);
    virtual bool InitEx(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                        const std::string& iniPath, int interfaceVersion, int extra, int* errorCode,
                        char* errorText, unsigned int errorTextSize);
    virtual void FillCallbackTable();
    virtual bool OnHostQuery();
    virtual bool Shutdown();
    virtual void OnHostSignal();
    virtual void UpdateMenuState();
    virtual void SetHostAppearance(const HOST_APPEARANCE* block);
    virtual BOOL OnControlCommand(HWND window, int controlId, HWND control, int notifyCode);
    virtual BOOL OnMenuCommand(HWND window, int commandId, bool foreign);
    virtual INT_PTR RestoreWindows(void* a, void* b, void* c, void* d, int e);
    virtual int GetMenuHint(int localId, char* buffer, int size);
    virtual void LoadStatusChanges();
    virtual void SubscribeHostData(int value);
    virtual void OnHostStateChanged(int a, int b);
    virtual void OnHostValueChanged(int value);
    virtual void PostModuleMessage(int messageId, void* pointer, int value);
    virtual void OnTransReplyReceived(int requestId, int flags, int status, uint64_t entity, const char* text);
    virtual void OnHostRefresh();
    virtual void OnSettingsFileChanged();
    virtual bool OnTableRow(int kind, int tableId, const void* record, int size);
    virtual bool OnHostCheck(int value);
    virtual INT_PTR OnHostEvent(int code, void* a, void* b, void* c);
    virtual void OnHostData(const void* record);
    virtual void OnPricesRequest();
    virtual void AddTableContextMenu(int tableKind, HMENU menu);
    virtual int OnHostNotify(void* a, int b, void* c);
    virtual void OnTick(void* a, void* b);
    virtual int OnHostRequest(int requestId, int* buffer, int size);
    virtual bool ReservedQueryA();
    virtual bool ReservedQueryB();
    virtual void OnTableCreated(CTablePlugin* table);
    virtual int CreateTableWindow(int typeId, CTablePlugin* table);
    virtual void OnTableWindowClosed(CTablePlugin* table, int value);
    virtual void OnDialogRegistered(CYPluginDialog* dialog);
    virtual void OnDialogUnregistered(CYPluginDialog* dialog);
    virtual void RegisterCommands();
    virtual bool CheckHostVersion(int interfaceVersion, int extra, int* errorCode, char* errorText,
                                  unsigned int errorTextSize);
    virtual void AddMenuMapEntry(int hostId, int localId);
    virtual bool CopyMenuToHost(HMENU source, HMENU hostMenu);
    virtual bool AddMenu();
    virtual bool AddToolbar();
    virtual bool SetMenuItemEnabled(int commandId, bool enabled, bool isHostId);
    virtual bool IsMenuItemEnabled(int commandId, bool isHostId);
    virtual int LocalIdToHostId(int localId);
    virtual int HostIdToLocalId(int hostId);
    virtual void ReservedNotify();
    virtual INT_PTR DoModal(int templateId, DLGPROC proc, HWND parent);
    virtual HWND CreateModeless(int templateId, DLGPROC proc, HWND parent);

    const HOST_FUNCTION_TABLE& GetHostFunctions() const { return m_hostFunctions; }
    const HOST_APPEARANCE& GetHostAppearance() const { return m_appearance; }
    HINSTANCE GetInstance() const { return m_instance; }
    const std::string& GetIniFileName() const { return m_iniPath; }
    void* GetHostHandle() const { return m_host; }
    const char* GetThousandSeparator() const { return m_thousandSep; }
    const char* GetDecimalSeparator() const { return m_decimalSep; }
    const PLUGIN_CALLBACK_TABLE& GetCallbackTable() const { return m_callbacks; }
    const std::map<int, int>& GetCommandMap() const { return m_commandMap; }
    const std::list<CYPluginDialog*>& GetOpenDialogs() const { return m_dialogs; }

    // Calls host entry N of the module's copy of the table; an entry the host left empty is never
    // called and yields a zero result.
    template <int N, class... Args>
    auto CallHost(Args&&... args) const {
        using Fn = typename HostEntry<N>::Fn;
        using Result = decltype(std::declval<Fn>()(std::forward<Args>(args)...));
        Fn fn = GetHostEntry<N>(m_hostFunctions);
        if constexpr (std::is_void_v<Result>) {
            if (fn) fn(std::forward<Args>(args)...);
        } else {
            if (!fn) return Result{};
            return fn(std::forward<Args>(args)...);
        }
    }
    template <int N>
    bool HasHostEntry() const { return GetHostEntry<N>(m_hostFunctions) != nullptr; }

    // Gives a window and every descendant except host lists the font, then repaints it.
    static void SetFontAll(HWND window, HFONT font);

    // Numbers in the user's regional format, with the separators the module read at start-up (before
    // that, and without a module, none and '.').
    // Copies a number text into the destination (cut to its size; the two must not overlap): its first
    // '.' replaced in the text itself by the decimal separator when asked, and the thousands separator
    // every three integer digits (never after a '-') when asked.
    static char* ApplyNumberSeparators(char* destination, size_t size, char* text, bool replaceDecimal, bool group);
    // "%.*f" of the value through ApplyNumberSeparators, empty for a value that is not set (not_set.h);
    // a null destination means one shared buffer of 1024 bytes that the next call overwrites.
    static char* FormatDouble(char* destination, size_t size, double value, int precision, bool replaceDecimal,
                              bool group);
    // The value of a number typed with the separators (0 for no number); the text is normalised in place.
    static double ParseNumberText(char* text);
    static double GetItemDouble(HWND dialog, int itemId);
    // Keeps a number edit valid while the user types, with the host's number check: on EN_CHANGE a text
    // the host refuses loses the character at the caret or goes back to the last accepted text. Other
    // codes come back unchanged.
    static int ValidateNumberEdit(HWND edit, int code, int firstLimit, int secondLimit, int flag);
    static int OnNumberEditChange(HWND dialog, int itemId, int code, int firstLimit, int secondLimit, int flag);
    // Whether the edit's whole text is one that ValidateNumberEdit lets stand with these limits, written
    // plainly (a sign, digits, a decimal point) within them; an empty text is.
    static bool NumberEditAccepts(HWND dialog, int itemId, int firstLimit, int secondLimit, int flag);

protected:
    void ReadRegionalSeparators();
    void DeleteMenuBitmaps();
    // The windows stand above the module object: a module that opens them hands in the step that
    // registers the plug-in window class, and start-up runs it where the class is due (before the
    // commands are registered). Without one no class is registered.
    void SetWindowClassStartup(bool (*registerWindowClass)()) { m_registerWindowClass = registerWindowClass; }

    std::map<int, int> m_commandMap;  // host command id -> local command id
    std::list<CYPluginDialog*> m_dialogs;
    HINSTANCE m_instance;
    void* m_host = nullptr;
    HOST_FUNCTION_TABLE m_hostFunctions;
    PLUGIN_CALLBACK_TABLE m_callbacks;
    HOST_APPEARANCE m_appearance;
    std::string m_iniPath;
    char m_thousandSep[2] = {};
    char m_decimalSep[2] = {};
    HMENU m_menu = nullptr;
    bool (*m_registerWindowClass)() = nullptr;
};

// The one module object of the process; null before it is created and after it is destroyed.
extern CVemoPluginModule* g_pluginModule;
// The two menu bitmaps that table windows put beside their sort entries.
extern HBITMAP g_menuBitmaps[2];
// The invalid-parameter handler that the host offered at start-up, or null.
extern InvalidParameterHandler g_hostInvalidParameterHandler;

HINSTANCE GetPluginInstance();
const char* QueryPluginName(bool empty);

// The language of the host's user interface (primary language and sub-language); 0 when the host
// does not say.
LANGID GetHostLanguage();
// A resource of the module in the host's language, else the one the platform chooses; null when none.
// The module object makes its modeless dialogs of them, and the texts, menus and images of resources.h
// come through it.
const void* LoadPluginResource(LPCSTR type, int id, DWORD* size = nullptr);

// Copies text into a caller's buffer, cut to its size and always terminated.
void CopyTextToBuffer(char* buffer, size_t size, const char* text);

// Host entry N through the global module; zero results when there is no module or no entry.
template <int N, class... Args>
auto CallHost(Args&&... args) {
    using Fn = typename HostEntry<N>::Fn;
    using Result = decltype(std::declval<Fn>()(std::forward<Args>(args)...));
    if (!g_pluginModule) {
        if constexpr (std::is_void_v<Result>) return;
        else return Result{};
    } else {
        return g_pluginModule->CallHost<N>(std::forward<Args>(args)...);
    }
}
