// The contract between the terminal (the host) and the module: the host function table with a typed
// signature for every entry the module calls, the plug-in callback table, and the records that cross
// the boundary. The module's wrappers and the simulated terminal both compile against this header, so
// each signature is written once.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The interface version the module implements and the only one it accepts from a host.
constexpr int kHostInterfaceVersion = 0xA0000;
// Host request that asks the module for its interface version (a 4-byte buffer).
constexpr int kRequestInterfaceVersion = 17234;
// Host table whose rows are transaction replies.
constexpr int kTableTransReply = 33056;

constexpr int kHostEntryCount = 333;

// The host's services by entry number; entry N is the pointer at byte offset 8 * N.
struct HOST_FUNCTION_TABLE {
    int32_t size;    // bytes, as the host declares it
    int32_t unused;
    void* entries[kHostEntryCount];  // entries[N - 1] is entry N
};
static_assert(sizeof(HOST_FUNCTION_TABLE) == 2672, "host function table size");
static_assert(offsetof(HOST_FUNCTION_TABLE, entries) == 8, "entry 1 at offset 8");

// Fonts and list metrics of the host; other bytes are the host's own.
struct HOST_APPEARANCE {
    int32_t size;  // 104; a block with another size is ignored
    int32_t reserved0;
    HFONT listFirstColumnFont;
    HFONT listHeaderFont;
    HFONT listTextFont;
    HFONT listNumberFont;
    HFONT dialogFont;
    HFONT dialogFont2;
    int32_t lineHeight1;
    int32_t lineHeight2;
    uint8_t reserved64[24];
    int32_t textCharWidth;
    int32_t numberCharWidth;
    uint8_t reserved96[8];
};
static_assert(sizeof(HOST_APPEARANCE) == 104, "appearance block size");
static_assert(offsetof(HOST_APPEARANCE, dialogFont) == 40, "dialog font");
static_assert(offsetof(HOST_APPEARANCE, lineHeight1) == 56, "line heights");
static_assert(offsetof(HOST_APPEARANCE, textCharWidth) == 88, "character widths");

// A row of host table 33056: the reply to a transaction (only the fields the module reads are named).
struct TRANS_REPLY {
    int32_t requestId;
    uint8_t reserved4[12];
    int32_t flags;
    uint16_t status;
    uint8_t reserved22[18];
    const char* message;
    uint8_t reserved48[40];
    int16_t entityCount;
    uint8_t reserved90[14];
    uint64_t firstEntityNumber;  // first field of an array of 192-byte entries
    uint8_t reserved112[752];
};
static_assert(sizeof(TRANS_REPLY) == 864, "transaction reply size");
static_assert(offsetof(TRANS_REPLY, flags) == 16 && offsetof(TRANS_REPLY, status) == 20, "reply flags");
static_assert(offsetof(TRANS_REPLY, message) == 40 && offsetof(TRANS_REPLY, entityCount) == 88, "reply text");
static_assert(offsetof(TRANS_REPLY, firstEntityNumber) == 104, "reply entity");

// The record behind callback offset 96.
struct HOST_MODULE_MESSAGE {
    int32_t messageId;
    int32_t value;
    void* pointer;
};
static_assert(sizeof(HOST_MODULE_MESSAGE) == 16, "module message size");

// ---------------------------------------------------------------------------------------------
// Host entries. HostEntry<N>::Fn is the signature of entry N; an entry without a specialisation
// cannot be called or installed, so every entry in use is declared here, once.
template <int N>
struct HostEntry;

#define VANTREL_HOST_ENTRY(N, NAME, RET, ARGS)        \
    template <>                                       \
    struct HostEntry<N> {                             \
        using Fn = RET(*) ARGS;                       \
        static constexpr const char* name = #NAME;    \
    };

// Memory: a block of host memory, freed with entry 4.
VANTREL_HOST_ENTRY(3, Alloc, void*, (uint32_t size))
VANTREL_HOST_ENTRY(4, Free, void, (void* block))
// Menus and command ids.
VANTREL_HOST_ENTRY(7, CreateMenu, HMENU, (const char* caption))  // null when the host refuses
VANTREL_HOST_ENTRY(8, RemoveMenu, void, (const char* caption))
VANTREL_HOST_ENTRY(9, NewCommandId, int, ())  // below 1: none
VANTREL_HOST_ENTRY(10, ReleaseCommandId, void, (int hostId))
VANTREL_HOST_ENTRY(11, SetCommandEnabled, void, (int hostId, BYTE enabled))
VANTREL_HOST_ENTRY(12, IsCommandEnabled, int, (int hostId))  // 1 when enabled
// The host's number-text check: non-zero when the text is a number with at most `decimals` decimals and
// `totalDigits` digits in all, written with the regional separators. Callers want either the value
// or the host's explanation of a refusal, so the last argument is an optional record that carries
// both; callers that need neither pass null.
struct HOST_NUMBER_CHECK {
    double value;      // the number, when accepted
    char error[513];   // the host's explanation, when refused
};
VANTREL_HOST_ENTRY(42, CheckNumberText, int,
                   (const char* text, int decimals, int totalDigits, int fixed1, int flag, HOST_NUMBER_CHECK* result))
// The current trade date as YYYYMMDD; 0 when the host has none.
VANTREL_HOST_ENTRY(44, GetTradeDate, int, ())
// Host windows by kind: 1 main frame, 2 parent of the module's toolbar, 5 MDI client.
VANTREL_HOST_ENTRY(25, GetHostWindow, HWND, (int kind))
// Runs a modal dialog from the module's template.
VANTREL_HOST_ENTRY(30, DoModal, INT_PTR, (HINSTANCE module, int templateId, DLGPROC proc, HWND parent))
// Closes a typed data object (entries 131 to 219).
VANTREL_HOST_ENTRY(94, CloseDataObject, void, (void* object))
// General queries: 3 primary UI language, 4 sub-language (first 16 bits of a 24-byte buffer),
// 9 a pointer to the host's invalid-parameter handler. Non-zero when the host answered.
VANTREL_HOST_ENTRY(101, QueryHostValue, int, (int query, int argument, void* buffer))
// Typed data containers: a stream of fields, each a 16-bit type code, a length and the value, where
// a composite field holds a whole nested object. The module never looks into the bytes; it builds
// objects field by field, stores their bytes and reopens them.
struct DATA_BLOCK {
    int32_t hostReserved0;   // zero when the module builds the block
    int32_t length;          // bytes
    void* bytes;
    void* hostReserved16;    // zero when the module builds the block
};
static_assert(sizeof(DATA_BLOCK) == 24, "data block size");
static_assert(offsetof(DATA_BLOCK, length) == 4 && offsetof(DATA_BLOCK, bytes) == 8, "data block fields");
// An object over data the host handed to the module (the record of callback 192).
VANTREL_HOST_ENTRY(131, OpenHostData, void*, (const void* hostData))
// The number of fields of an object; 0 for an empty one.
VANTREL_HOST_ENTRY(132, GetDataFieldCount, int, (void* object))
// The next field: its value, or null; for a composite field the value is the nested object's handle.
// The host sets the end flag when no field follows and the error to non-zero on failure.
VANTREL_HOST_ENTRY(133, ReadDataField, const void*, (void* object, int* type, int* length, int* end, int* error))
// Data-set subscriptions: the host delivers a subscribed set through callback 192.
VANTREL_HOST_ENTRY(138, SubscribeHostData, int, (int dataSetId, int, int, int, int))
VANTREL_HOST_ENTRY(139, UnsubscribeHostData, int, (int dataSetId, int, int))
// An object over the bytes a block describes.
VANTREL_HOST_ENTRY(190, OpenDataBlock, void*, (DATA_BLOCK* block))
// Appends a field to the bytes of a block; the host reallocates them and updates the block.
VANTREL_HOST_ENTRY(191, AppendDataField, void, (DATA_BLOCK* block, uint16_t type, const void* value, int length))
// Releases the bytes the host allocated for a block.
VANTREL_HOST_ENTRY(193, FreeDataBlock, void, (DATA_BLOCK* block))
// The length of the next field, which must be a string.
VANTREL_HOST_ENTRY(196, GetDataStringLength, int, (void* object))
// Non-zero when no field follows.
VANTREL_HOST_ENTRY(219, IsDataObjectEnd, int, (void* object))
// Message box: owner, text, caption, MB_* flags, buttons (or null), their count. The pressed button.
VANTREL_HOST_ENTRY(222, MessageBox, int,
                   (HWND owner, const char* text, const char* caption, UINT flags, void* buttons, int count))
// Creates a modeless child dialog from a template: module, template data, font, 1, parent, procedure, param.
VANTREL_HOST_ENTRY(226, CreateModeless, HWND,
                   (HINSTANCE module, const void* dialogTemplate, HFONT font, int flag, HWND parent, DLGPROC proc,
                    LPARAM param))
// A line in the host's message window: text, kind (1 to 3), flag, source name, label, from-worker flag.
VANTREL_HOST_ENTRY(232, ShowMessage, void,
                   (const char* text, int kind, int flag, const char* source, const char* label, BYTE fromWorker))
// Loads a library by its full path; null with the host's explanation in the buffer.
VANTREL_HOST_ENTRY(275, LoadHostLibrary, HMODULE, (const char* path, char* error, int errorSize))
// The host's log sink: the source name and one finished log line. The entry may be absent; the module
// then keeps its own log file.
VANTREL_HOST_ENTRY(320, LogSink, void, (const char* source, const char* line))
// Never called: its presence marks a host of the interface version the module accepts.
VANTREL_HOST_ENTRY(333, VersionMark, void, ())

#undef VANTREL_HOST_ENTRY

template <int N>
inline typename HostEntry<N>::Fn GetHostEntry(const HOST_FUNCTION_TABLE& table) {
    static_assert(N >= 1 && N <= kHostEntryCount, "host entry number");
    return reinterpret_cast<typename HostEntry<N>::Fn>(table.entries[N - 1]);
}

template <int N>
inline void SetHostEntry(HOST_FUNCTION_TABLE& table, typename HostEntry<N>::Fn fn) {
    static_assert(N >= 1 && N <= kHostEntryCount, "host entry number");
    table.entries[N - 1] = reinterpret_cast<void*>(fn);
}

// Query codes of entry 101.
enum HostQuery : int {
    kQueryLanguage = 3,
    kQuerySubLanguage = 4,
    kQueryListOptions = 6,
    kQueryInvalidParameterHandler = 9,
};

// The host's handler for invalid parameters of the run-time library.
using InvalidParameterHandler = void (*)(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                         unsigned int line, uintptr_t reserved);

// ---------------------------------------------------------------------------------------------
// The plug-in callback table: the module's entry points, handed to the host at start-up.
struct PLUGIN_CALLBACK_TABLE {
    int32_t size;  // 248
    int32_t unused;
    int (*OnHostQuery)();                                                       // 8
    int (*OnWindowMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // 16
    int (*Shutdown)();                                                          // 24
    void (*SetHostAppearance)(const HOST_APPEARANCE* block);                    // 32
    INT_PTR (*RestoreWindows)(void* a, void* b, void* c, void* d, int e);       // 40
    int (*GetMenuHint)(int hostCommandId, char* buffer, int size);              // 48
    void (*OnHostSignal)();                                                     // 56
    void (*LoadStatusChanges)();                                                // 64
    void (*SubscribeHostData)(int value);                                       // 72
    void (*OnHostStateChanged)(int a, int b);                                   // 80
    void (*OnHostValueChanged)(int value);                                      // 88
    void (*PostModuleMessage)(const HOST_MODULE_MESSAGE* message);              // 96
    void* reserved104;
    void (*OnSettingsFileChanged)();                                            // 112
    void (*OnHostRefresh)();                                                    // 120
    void* reserved128[6];                                                       // 128 to 168
    int (*OnTableRow)(int kind, int tableId, const void* record, int size);     // 176
    int (*OnHostCheck)(int value);                                              // 184
    void (*OnHostData)(const void* record);                                     // 192
    INT_PTR (*OnHostEvent)(int code, void* a, void* b, void* c);                // 200
    void (*OnPricesRequest)();                                                  // 208
    void (*AddTableContextMenu)(int tableKind, HMENU menu);                     // 216
    int (*OnHostNotify)(void* a, int b, void* c);                               // 224
    void (*OnTick)(void* a, void* b);                                           // 232
    int (*OnHostRequest)(int requestId, int* buffer, int size);                 // 240
};
static_assert(sizeof(PLUGIN_CALLBACK_TABLE) == 248, "callback table size");
static_assert(offsetof(PLUGIN_CALLBACK_TABLE, OnHostQuery) == 8, "callback 8");
static_assert(offsetof(PLUGIN_CALLBACK_TABLE, PostModuleMessage) == 96, "callback 96");
static_assert(offsetof(PLUGIN_CALLBACK_TABLE, OnSettingsFileChanged) == 112, "callback 112");
static_assert(offsetof(PLUGIN_CALLBACK_TABLE, OnTableRow) == 176, "callback 176");
static_assert(offsetof(PLUGIN_CALLBACK_TABLE, OnHostEvent) == 200, "callback 200");
static_assert(offsetof(PLUGIN_CALLBACK_TABLE, OnHostRequest) == 240, "callback 240");

// The module's exports.
using PluginInitExFn = int (*)(void* host, HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                               const char* iniPath, int interfaceVersion, int extra, int* errorCode,
                               char* errorText, unsigned int errorTextSize);
using PluginInitFn = int (*)(void* host, HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                             const char* iniPath);

