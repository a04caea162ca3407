// The contract between the terminal (the host) and the module: the host function table with a typed
// signature for every entry the module calls, the plug-in callback table, and the records that cross
// the boundary. The module's wrappers and the simulated terminal both compile against this header, so
// each signature is written once.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>

#include "framework/host/host_rows.h"

// The interface version the module implements and the only one it accepts from a host.
constexpr int kHostInterfaceVersion = 0xA0000;

// The host's requests to the module (callback 240, OnHostRequest), with the buffer each hands in.
// The market ids (an array of 32-bit ints, as many as its size holds).
constexpr int kRequestMarketIds = 17230;
// The module's pages in the terminal's settings window (SETTINGS_PAGES_REQUEST).
constexpr int kRequestSettingsPages = 17232;
// The module's interface version (a 4-byte buffer).
constexpr int kRequestInterfaceVersion = 17234;
// The module's caption and quick commands (QUICK_COMMANDS_RECORD).
constexpr int kRequestQuickCommands = 17235;
// A request the module only acknowledges, whatever its buffer.
constexpr int kRequestAcknowledge = 17237;

// The host's events (callback 200, OnHostEvent), with what their three arguments carry.
enum HostEvent : int {
    kHostEventConnected = 1,
    kHostEventDisconnected = 2,
    // The firms' rows (host table 14) changed; the first argument is the firm's code, null or empty
    // for every firm.
    kHostEventFirmsChanged = 4,
    // The host reloaded its data for a new trading session.
    kHostEventDataReloaded = 6,
    // A marginal-calculation pass opens, and closes; between them one row event per client portfolio.
    kHostEventPassStarted = 16,
    kHostEventPassStopped = 17,
    // A market of the terminal opened or closed: the market's id, then 1 when it opened.
    kHostEventMarketSwitched = 26,
    // The host's price data changed; its three arguments go on to the calculator as they are.
    kHostEventPriceData = 27,
    // One client portfolio of the pass: its HOST_CLIENT_RECORD, then the row's request argument.
    kHostEventMarginalRow = 32,
};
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

// A set of chosen items of a name list. Only the terminal fills and changes it (entries 50, 54, 55,
// 160): the entry array is the terminal's memory, given back by entry 54.
struct HOST_INDEX_SET {
    int32_t count;
    int32_t reserved4;
    int32_t* entries;  // item positions in a name list
    int32_t invert;    // 1: the entries are the excluded items
    int32_t prefix;    // non-zero: an item matches a text that begins with the item's name
};
static_assert(sizeof(HOST_INDEX_SET) == 24, "index set size");
static_assert(offsetof(HOST_INDEX_SET, entries) == 8 && offsetof(HOST_INDEX_SET, invert) == 16, "index set");
static_assert(offsetof(HOST_INDEX_SET, prefix) == 20, "index set prefix");

// A list of named items of one kind (entry 141, given back by entry 142).
struct HOST_NAME_ITEM {
    void* reserved0;
    const char* name;
};
struct HOST_NAME_LIST {
    HOST_NAME_ITEM* items;
    int32_t count;
    int32_t reserved12;
};
static_assert(sizeof(HOST_NAME_ITEM) == 16 && offsetof(HOST_NAME_ITEM, name) == 8, "name item");
static_assert(offsetof(HOST_NAME_LIST, count) == 8, "name list count");
// Name list kinds.
enum HostNameListKind : int { kNameListClients = 1, kNameListFirms = 3, kNameListCurrencies = 5 };

// One item of a client-parameter request (entry 325).
struct MARGIN_PARAM_ITEM {
    int32_t code;
    char type[33];  // always "A"
    uint8_t reserved37[3];
    int32_t status;  // written by the terminal: 0 means the value is present
    int32_t index;   // sent as -1
    union {
        double number;
        int32_t integer;  // integer codes answer in the first four bytes
    } value;
    int64_t reserved56;  // sent as 0
};
static_assert(sizeof(MARGIN_PARAM_ITEM) == 64, "client parameter item size");
static_assert(offsetof(MARGIN_PARAM_ITEM, status) == 40 && offsetof(MARGIN_PARAM_ITEM, index) == 44, "item status");
static_assert(offsetof(MARGIN_PARAM_ITEM, value) == 48, "item value");

// One item of a position-parameter request (entry 324) and of a marginal-calculation result.
struct MARGINAL_PARAM_REQUEST {
    int32_t id;
    int32_t status;  // 0 means the value is present
    union {
        double number;
        int64_t integer64;
        int32_t integer;  // position code 8 answers a flags word
    } value;
};
static_assert(sizeof(MARGINAL_PARAM_REQUEST) == 16 && offsetof(MARGINAL_PARAM_REQUEST, value) == 8, "request item");

// A client row of the marginal-calculation event and of table selections.
struct HOST_CLIENT_RECORD {
    char firmCode[kCodeSize];
    char clientCode[kCodeSize];
    char currency[kCurrencySize];
    char tag[kCurrencySize];
    int32_t limitKind;
};
static_assert(sizeof(HOST_CLIENT_RECORD) == 40 && offsetof(HOST_CLIENT_RECORD, limitKind) == 36, "client record");

// The clients of the current host table (entry 161, given back by entry 162).
constexpr int32_t kClientSelectionMarker = 11052011;
constexpr int32_t kClientSelectionVersion = 20220607;
struct HOST_CLIENT_SELECTION_PAYLOAD {
    int32_t version;
    int32_t reserved4;
    int32_t count;
    int32_t reserved12;
    HOST_CLIENT_RECORD* items;  // an item whose first byte is 0 is skipped
};
struct HOST_CLIENT_SELECTION {
    int32_t marker;
    uint8_t reserved4[28];
    HOST_CLIENT_SELECTION_PAYLOAD* payload;
};
static_assert(offsetof(HOST_CLIENT_SELECTION_PAYLOAD, count) == 8, "selection count");
static_assert(offsetof(HOST_CLIENT_SELECTION_PAYLOAD, items) == 16, "selection items");
static_assert(offsetof(HOST_CLIENT_SELECTION, payload) == 32, "selection payload");

// The record of host request kRequestQuickCommands, filled by the module: its caption and its quick commands, which
// stay valid until the next such request.
struct QUICK_COMMAND {
    int32_t hostId;
    char text[128];
};
static_assert(sizeof(QUICK_COMMAND) == 132, "quick command entry");
struct QUICK_COMMANDS_RECORD {
    const char* caption;
    const QUICK_COMMAND* entries;
    int64_t count;
};
static_assert(sizeof(QUICK_COMMANDS_RECORD) == 24, "quick commands record");

// The module's toolbar band: its identifier (passed by value) and its descriptor.
struct HOST_TOOLBAR_ID {
    uint8_t bytes[16];
};
struct HOST_TOOLBAR_DESC {
    int32_t size;  // 168
    int32_t mask;  // 0x7F
    char caption[128];
    HWND toolbar;
    int32_t value144;
    int32_t value148;
    int32_t value152;
    int32_t height;
    int32_t width;
    int32_t value164;
};
static_assert(sizeof(HOST_TOOLBAR_ID) == 16, "toolbar identifier size");
static_assert(sizeof(HOST_TOOLBAR_DESC) == 168 && offsetof(HOST_TOOLBAR_DESC, toolbar) == 136, "toolbar descriptor");
static_assert(offsetof(HOST_TOOLBAR_DESC, height) == 156 && offsetof(HOST_TOOLBAR_DESC, width) == 160, "toolbar size");

// The host's record of one planned trade, filled by the module's planned-trade callback while host
// entries 270 and 271 run. The host owns the record; only the named fields are the module's to write.
constexpr uint32_t kPlannedTradeVersion = 20190606;
struct PLANNED_TRADE {
    uint32_t version;  // set by the host
    uint8_t reserved4[20];
    double price;  // times 100 unless the security's type is 2, 3 or 4
    int64_t lots;
    uint8_t reserved40[4];
    uint16_t operation;  // 'S' or 'B'
    char classCode[kCodeSize];
    char secCode[kCodeSize];
    uint8_t reserved72[13];
    char firmCode[kCodeSize];
    char tradeAccount[kCodeSize];
    uint8_t reserved111[13];
    char clientCode[kCodeSize];
    uint8_t reserved137[15];
    int64_t kind;
};
static_assert(offsetof(PLANNED_TRADE, price) == 24 && offsetof(PLANNED_TRADE, lots) == 32, "planned trade price");
static_assert(offsetof(PLANNED_TRADE, operation) == 44 && offsetof(PLANNED_TRADE, classCode) == 46, "trade class");
static_assert(offsetof(PLANNED_TRADE, secCode) == 59 && offsetof(PLANNED_TRADE, firmCode) == 85, "trade codes");
static_assert(offsetof(PLANNED_TRADE, tradeAccount) == 98 && offsetof(PLANNED_TRADE, clientCode) == 124, "trade client");
static_assert(offsetof(PLANNED_TRADE, kind) == 152 && sizeof(PLANNED_TRADE) == 160, "planned trade size");

// The module's planned-trade callback: fills the record with the planned trade at the index and answers
// 1, or answers 0 at the end of the list (and on any refusal), which ends the host's pulling.
using PlannedTradeCallback = int (*)(int tradeIndex, PLANNED_TRADE* trade, void* userData);

// Result codes of the marginal-calculation reads (entries 214 and 243) and of each item's status.
enum YmParamError : int {
    kYmParamSuccess = 0,
    kYmParamTypeCast = -1,
    kYmParamWrongIdentifier = -2,
    kYmParamRowNotFound = -3,
    kYmParamSecNotFound = -4,
    kYmParamNotFound = -5,
};

// ---------------------------------------------------------------------------------------------
// Host entries. HostEntry<N>::Fn is the signature of entry N; an entry without a specialisation
// cannot be called or installed, so every entry in use is declared here, once. Code names an entry by
// its id, host_entry::NAME (CallHost<host_entry::GetTradeDate>()); the numbers appear only here.
template <int N>
struct HostEntry;

#define VANTREL_HOST_ENTRY(N, NAME, RET, ARGS)        \
    namespace host_entry {                            \
    constexpr int NAME = N;                           \
    }                                                 \
    template <>                                       \
    struct HostEntry<N> {                             \
        using Fn = RET(*) ARGS;                       \
        static constexpr const char* name = #NAME;    \
    };

// Memory: a block of host memory, freed with entry 4.
VANTREL_HOST_ENTRY(3, Alloc, void*, (uint32_t size))
VANTREL_HOST_ENTRY(4, Free, void, (void* block))
// The host's default procedure of a plug-in window: every message a plug-in window leaves unhandled.
VANTREL_HOST_ENTRY(6, DefaultWindowProc, LRESULT, (HWND window, UINT message, WPARAM wParam, LPARAM lParam))
// Menus and command ids.
VANTREL_HOST_ENTRY(7, CreateMenu, HMENU, (const char* caption))  // null when the host refuses
VANTREL_HOST_ENTRY(8, RemoveMenu, void, (const char* caption))
VANTREL_HOST_ENTRY(9, NewCommandId, int, ())  // below 1: none
VANTREL_HOST_ENTRY(10, ReleaseCommandId, void, (int hostId))
VANTREL_HOST_ENTRY(11, SetCommandEnabled, void, (int hostId, BYTE enabled))
VANTREL_HOST_ENTRY(12, IsCommandEnabled, int, (int hostId))  // 1 when enabled
// Creates a plug-in window of the module's class inside a frame of the host; the module's creation hook
// binds the window during the call. The placement's normal rectangle gives position and size.
VANTREL_HOST_ENTRY(16, CreatePluginWindow, HWND,
                   (HINSTANCE module, const char* className, const char* title, const WINDOWPLACEMENT* placement,
                    DWORD style, LPVOID createParam))
// Activates the host's frame around a plug-in window.
VANTREL_HOST_ENTRY(17, ActivateFrame, void, (HWND frame))
// The window the terminal offers as owner of the module's messages and dialogs; null when none.
VANTREL_HOST_ENTRY(18, GetParentWindow, HWND, ())
// The context menu the terminal prepares for a window.
VANTREL_HOST_ENTRY(19, GetContextMenu, HMENU, ())
// Toolbar bands. Both answer a status that the module only logs: a band the host refuses still
// leaves the module working.
VANTREL_HOST_ENTRY(22, AddToolbar, int, (HOST_TOOLBAR_ID id, const HOST_TOOLBAR_DESC* descriptor))
VANTREL_HOST_ENTRY(24, RemoveToolbar, int, (HOST_TOOLBAR_ID id))
// Host windows by kind: 1 main frame, 2 parent of the module's toolbar, 5 MDI client.
VANTREL_HOST_ENTRY(25, GetHostWindow, HWND, (int kind))
// A host text by kind into the buffer (kind 1: the folder that holds the message templates' folder).
VANTREL_HOST_ENTRY(26, GetHostString, void, (int kind, char* buffer, int size))
// Runs a modal dialog from the module's template.
VANTREL_HOST_ENTRY(30, DoModal, INT_PTR, (HINSTANCE module, int templateId, DLGPROC proc, HWND parent))
// Registers a modeless dialog with the terminal after its creation, and releases any dialog before it ends.
VANTREL_HOST_ENTRY(39, RegisterDialog, void, (HWND dialog))
VANTREL_HOST_ENTRY(40, ReleaseDialog, void, (HWND dialog))
// Tells the terminal the name of a table window (null before the window exists); the terminal may
// adjust the text in place.
VANTREL_HOST_ENTRY(31, SetTableName, void, (char* name, HWND window))
// Host tables: the row count of a table; a class's transaction forms (count, then each 192-byte
// descriptor, asked with its size); a class's parameter descriptors (count, then each, asked with
// its size). Descriptors stay the terminal's; null when there is none.
VANTREL_HOST_ENTRY(32, GetTableRowCount, int, (int tableId))
VANTREL_HOST_ENTRY(35, GetClassTransCount, int, (int classIndex))
VANTREL_HOST_ENTRY(36, GetClassTrans, const HOST_TRANS_DESC*, (int classIndex, int size, int position))
VANTREL_HOST_ENTRY(37, GetClassParamCount, int, (int classIndex))
VANTREL_HOST_ENTRY(38, GetClassParamDesc, const HOST_CLASS_PARAM_DESC*, (int classIndex, int size, int position))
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
// A numeric current parameter of a security by name; non-zero when the terminal knows it.
VANTREL_HOST_ENTRY(43, GetSecParam, int, (int secIndex, const char* name, double* value))
// The current trade date as YYYYMMDD; 0 when the host has none.
VANTREL_HOST_ENTRY(44, GetTradeDate, int, ())
// Non-zero while the terminal is connected to its server.
VANTREL_HOST_ENTRY(49, IsConnected, int, ())
// Index sets: the terminal's dialog that chooses items of a list into a set (non-zero when the user
// confirmed), the number of entries, emptying, copying entries and flags.
VANTREL_HOST_ENTRY(50, EditIndexSet, int,
                   (HWND owner, const char* caption, const HOST_NAME_LIST* list, HOST_INDEX_SET* set))
VANTREL_HOST_ENTRY(53, GetIndexSetCount, int, (const HOST_INDEX_SET* set))
VANTREL_HOST_ENTRY(54, ClearIndexSet, void, (HOST_INDEX_SET* set))
VANTREL_HOST_ENTRY(55, CopyIndexSet, void, (HOST_INDEX_SET* destination, const HOST_INDEX_SET* source))
// Access to the saved-layout stream: (null, 0) opens a new stream, saved bytes open them for reading.
VANTREL_HOST_ENTRY(59, BeginStateStream, void, (const void* data, int length))
VANTREL_HOST_ENTRY(60, EndStateStream, void, ())
// Hands the stream written so far to the save target the host named (lParam of message 4025).
VANTREL_HOST_ENTRY(61, SaveStateStream, void, (void* target))
// Appends bytes to the stream; reads the next bytes, answering how many were there (the rest of the
// buffer is zeroed), so a reader tells a short stream from a complete one.
VANTREL_HOST_ENTRY(62, WriteStateBytes, void, (const void* data, int count))
VANTREL_HOST_ENTRY(63, ReadStateBytes, int, (void* buffer, int count))
// A string in the stream; the reader cuts it to the buffer and answers its stored length, -1 when the
// stream holds no complete string there.
VANTREL_HOST_ENTRY(64, WriteStateString, void, (const char* text))
// Lookups by code: a class's index, a security's index (security code first), a firm's index in
// table 1. Negative when not found.
VANTREL_HOST_ENTRY(89, GetClassIndex, int, (const char* classCode))
// A security's index by its code within one class (by the class's index); negative when the class
// does not list it.
VANTREL_HOST_ENTRY(90, GetSecIndexInClass, int, (const char* secCode, int classIndex))
VANTREL_HOST_ENTRY(91, GetSecIndex, int, (const char* secCode, const char* classCode))
VANTREL_HOST_ENTRY(92, GetFirmIndex, int, (const char* firmCode))
// Closes a typed data object (entries 131 to 219).
VANTREL_HOST_ENTRY(94, CloseDataObject, void, (void* object))
// General queries: 3 primary UI language, 4 sub-language (first 16 bits of a 24-byte buffer),
// 9 a pointer to the host's invalid-parameter handler. Non-zero when the host answered.
VANTREL_HOST_ENTRY(101, QueryHostValue, int, (int query, int argument, void* buffer))
// The terminal's file dialog: the filter is caption and pattern pairs separated by NULs; the path
// buffer holds the default name on entry and the chosen path on return. Non-zero when chosen.
VANTREL_HOST_ENTRY(129, SelectFile, int,
                   (HWND owner, const char* title, const char* filter, char* path, int* value, int save))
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
// The current user's rights: for item kinds 1 to 4 the bits 1, 2, 4, 8; a bit in the first word
// limits access to that kind to a list, a bit in the second gives full access.
VANTREL_HOST_ENTRY(136, GetRightsFlags, int, (int* limited, int* full, int reserved))
// Non-zero when the user may use the named item of a kind (1 client codes, 3 firms).
VANTREL_HOST_ENTRY(137, IsItemAllowed, int, (const char* name, int kind, int reserved))
// Data-set subscriptions: the host delivers a subscribed set through callback 192.
VANTREL_HOST_ENTRY(138, SubscribeHostData, int, (int dataSetId, int, int, int, int))
VANTREL_HOST_ENTRY(139, UnsubscribeHostData, int, (int dataSetId, int, int))
// Name lists by kind.
VANTREL_HOST_ENTRY(141, GetNameList, HOST_NAME_LIST*, (int kind, int reserved))
VANTREL_HOST_ENTRY(142, FreeNameList, void, (HOST_NAME_LIST * list))
// The client that owns an order or trade row, from the row's client-side code.
VANTREL_HOST_ENTRY(148, GetClientCodeOfOrder, int, (const char* firm, const char* clientSideCode, char* buffer, int size))
// The first row of table 9 of a firm and client ("" and -1: any tag and kind), through the pointer.
VANTREL_HOST_ENTRY(152, FindFirstAccountPosRow, int,
                   (const char* firm, const char* client, const char* tag, int kind, int* index))
// Asks the terminal to keep the current parameters of one security, or one parameter of all the
// securities of a class, up to date.
VANTREL_HOST_ENTRY(153, RequestSecParams, int, (const char* classCode, const char* secCode))
VANTREL_HOST_ENTRY(154, RequestClassParam, int, (const char* classCode, const char* name))
// A text message to a user of the terminal.
VANTREL_HOST_ENTRY(156, SendUserMessage, int, (int userId, int a, int b, const char* text))
// Adds one item position to an index set.
VANTREL_HOST_ENTRY(160, AddToIndexSet, void, (int position, HOST_INDEX_SET* set))
// The clients of the current host table (kind 5); non-zero when a selection was delivered.
VANTREL_HOST_ENTRY(161, SelectClients, int,
                   (HWND owner, int kind, HOST_CLIENT_SELECTION** result, int allRows, int a, int b))
VANTREL_HOST_ENTRY(162, FreeClientSelection, void, (HOST_CLIENT_SELECTION * selection, int a, int b, int c))
// Sends a transaction text (NAME=value pairs each followed by "[]|"); non-zero when accepted, with
// the request id through the pointer, else the reason in the error buffer.
VANTREL_HOST_ENTRY(178, SendTransaction, int,
                   (int reserved, int classIndex, int position, const char* text, int flags, int* requestId,
                    char* error, int errorSize))
// An object over the bytes a block describes.
VANTREL_HOST_ENTRY(190, OpenDataBlock, void*, (DATA_BLOCK* block))
// Appends a field to the bytes of a block; the host reallocates them and updates the block.
VANTREL_HOST_ENTRY(191, AppendDataField, void, (DATA_BLOCK* block, uint16_t type, const void* value, int length))
// Releases the bytes the host allocated for a block.
VANTREL_HOST_ENTRY(193, FreeDataBlock, void, (DATA_BLOCK* block))
// The length of the next field, which must be a string.
VANTREL_HOST_ENTRY(196, GetDataStringLength, int, (void* object))
// Client codes and the names shown for them; the texts stay the terminal's, null when none.
VANTREL_HOST_ENTRY(197, ClientCodeToFio, const char*, (const char* clientCode))
VANTREL_HOST_ENTRY(198, FioToClientCode, const char*, (const char* name))
// Shows the terminal's settings window at the module's pages.
VANTREL_HOST_ENTRY(199, OpenSettings, void, (const char* caption))
// The row of table 12 of a money position; negative when absent.
VANTREL_HOST_ENTRY(200, FindMoneyPosIndex, int,
                   (const char* firm, const char* client, const char* tag, const char* currency, int kind))
// The client's limit kinds: with a null buffer the count, else fills at most `count` of them and
// answers how many the terminal has.
VANTREL_HOST_ENTRY(203, GetIntList, int, (const char* firm, const char* client, int* buffer, int count))
// The position of the terminal's current client in name list kind 1; negative when none.
VANTREL_HOST_ENTRY(216, GetCurrentClientIndex, int, ())
// Non-zero for a client row that only the unused-global-limit check serves.
VANTREL_HOST_ENTRY(217, IsGlobalLimitClient, int, (const char* firm, const char* client, int kind))
// The first row of table 10 of a firm and client, through the pointer.
VANTREL_HOST_ENTRY(218, FindFirstTable10Row, int,
                   (const char* firm, const char* client, const char* tag, int16_t kind, int* index))
// Non-zero when no field follows.
VANTREL_HOST_ENTRY(219, IsDataObjectEnd, int, (void* object))
// The number of the tag under which the client holds a security; non-zero on success.
VANTREL_HOST_ENTRY(221, GetPositionTagId, int,
                   (const char* firm, const char* client, int secIndex, int classIndex, int* tagId))
// The host's marginal calculation of one client: a row for (firm, client, limit kind), or by firm and
// client alone for a client of the derivatives market only; null when the host refuses. Released once
// with entry 212.
VANTREL_HOST_ENTRY(211, YMCreateMarginalRow, void*, (const char* firm, const char* client, int kind))
VANTREL_HOST_ENTRY(212, YMReleaseMarginalRow, void, (void* row))
VANTREL_HOST_ENTRY(233, YMCreateMarginalRowFut, void*, (const char* firm, const char* client))
// Reads the results of the row's last calculation into the items; a YmParamError code.
VANTREL_HOST_ENTRY(214, VEMO_GetYMarginRowParamsEx, int, (void* row, MARGINAL_PARAM_REQUEST* items, int count))
// Message box: owner, text, caption, MB_* flags, buttons (or null), their count. The pressed button.
VANTREL_HOST_ENTRY(222, MessageBox, int,
                   (HWND owner, const char* text, const char* caption, UINT flags, void* buttons, int count))
// Discounts of a currency or security position (initial long and short, minimal long and short)
// and its flags word; every output may be null. Non-zero when the terminal answered.
VANTREL_HOST_ENTRY(223, GetDiscounts, int,
                   (const char* firm, const char* client, const char* code, int kind, double* initialLong,
                    double* initialShort, double* minimalLong, double* minimalShort, int* flags))
// An image list for the module's toolbar made by the terminal from a PNG strip of the module's
// resources (module, resource id, 0, 0); null when it cannot.
VANTREL_HOST_ENTRY(224, LoadToolbarImageList, HIMAGELIST, (HINSTANCE module, int resourceId, int, int))
// Applies the terminal's theme to the module's toolbar.
VANTREL_HOST_ENTRY(225, ApplyToolbarTheme, void, (HWND toolbar))
// Creates a modeless child dialog from a template: module, template data, font, 1, parent, procedure, param.
VANTREL_HOST_ENTRY(226, CreateModeless, HWND,
                   (HINSTANCE module, const void* dialogTemplate, HFONT font, int flag, HWND parent, DLGPROC proc,
                    LPARAM param))
// One of the terminal's icons (id, 1, size in pixels); the caller destroys it.
VANTREL_HOST_ENTRY(227, LoadHostIcon, HICON, (int iconId, int flag, int size))
// A line in the host's message window: text, kind (1 to 3), flag, source name, label, from-worker flag.
VANTREL_HOST_ENTRY(232, ShowMessage, void,
                   (const char* text, int kind, int flag, const char* source, const char* label, BYTE fromWorker))
// 1 when the value is the terminal's infinity marker.
VANTREL_HOST_ENTRY(236, IsInfiniteValue, int, (double value))
// One security of a marginal row (row, class index, security index, 1): null when the host refuses;
// released with entry 241.
VANTREL_HOST_ENTRY(240, VEMO_YMCreateMarginalActv, void*, (void* row, int classIndex, int secIndex, int flag))
VANTREL_HOST_ENTRY(241, VEMO_YMReleaseMarginalActv, void, (void* asset))
// Reads the results of an asset's last calculation, as entry 214 does for the row.
VANTREL_HOST_ENTRY(243, VEMO_GetYMActvParamsEx, int,
                   (void* row, void* asset, MARGINAL_PARAM_REQUEST* items, int count))
// Asks the terminal to bring its current data up to date; nothing is returned.
VANTREL_HOST_ENTRY(246, RequestDataRefresh, void, ())
// A text parameter of a security by name into a buffer; non-zero when found.
VANTREL_HOST_ENTRY(237, GetSecParamText, int, (int secIndex, const char* name, char* buffer, int size))
// The factor that converts an amount in the first currency into the second; 0 when unknown.
VANTREL_HOST_ENTRY(238, GetCrossRate, double, (const char* from, const char* to))
// The first row of table 12 (money positions) or 13 (security positions) of a firm and client,
// through the pointer, which the caller presets to -1 ("" for both texts and 0: any tag, account and
// kind). What the entry returns is not looked at: a host without a row leaves the pointer alone.
VANTREL_HOST_ENTRY(244, FindFirstMoneyPosRow, int,
                   (const char* firm, const char* client, const char* tag, const char* other, int kind, int* index))
VANTREL_HOST_ENTRY(245, FindFirstClientPosRow, int,
                   (const char* firm, const char* client, const char* tag, const char* other, int kind, int* index))
// A firm's classes as a comma-separated list. Two-call protocol, as entry 322.
VANTREL_HOST_ENTRY(253, GetFirmClassList, int, (const char* firm, char* buffer, int* size))
// Non-zero when the firm counts position quantities in lots.
VANTREL_HOST_ENTRY(254, IsFirmQtyInLots, int, (const char* firm))
// The client's linked code into the buffer; non-zero when the terminal answered.
VANTREL_HOST_ENTRY(256, GetParentClientCode, int, (const char* firm, const char* client, char* buffer, int size))
VANTREL_HOST_ENTRY(257, ReadStateString, int, (char* buffer, int size))
// Copies a row of a host table; the last argument is the interface version. Non-zero when copied.
VANTREL_HOST_ENTRY(266, GetTableRow, int, (int tableId, int rowSize, int rowIndex, void* buffer, int version))
// The number of decimals of money amounts in a currency (asked with -1 as the second argument).
VANTREL_HOST_ENTRY(269, GetCurrencyScale, int16_t, (const char* currency, int secIndex))
// Calculates the row (currency, tag, 0, exclude-active-orders flag) as if the planned trades that the
// host pulls through the callback (with the user data) were made; non-zero when calculated. The
// callback is called on the calling thread before the entry returns.
VANTREL_HOST_ENTRY(270, VEMO_YMCalcMarginalRowEx2, int,
                   (void* row, const char* currency, const char* tag, int reserved, int excludeActiveOrders,
                    PlannedTradeCallback callback, void* userData))
// Calculates one asset of the row at a price (then 0, 0, 0, the flag, the callback and its user data).
VANTREL_HOST_ENTRY(271, VEMO_YMCalcMarginalActvEx, int,
                   (void* row, void* asset, double price, int a, int b, int c, int excludeActiveOrders,
                    PlannedTradeCallback callback, void* userData))
// The tag text of a client's position into a buffer whose size the int holds; non-zero on success.
VANTREL_HOST_ENTRY(274, GetPositionTag, int,
                   (const char* firm, const char* client, int classIndex, int secIndex, int tagNumber, char* buffer,
                    int* size))
// The money value of a planned order (class's firm, class code, security code, price or rate, raw
// quantity, 0, buy 1 / sell 0): the value and the additional amount; non-zero on success.
VANTREL_HOST_ENTRY(272, CalcOrderValue, int,
                   (const char* firm, const char* classCode, const char* secCode, double value, int64_t quantity,
                    int reserved, int buy, double* result, double* additional))
// Shows the host's context menu (entry 19) for a window; the flag is 1 after a click in a list.
VANTREL_HOST_ENTRY(279, ShowContextMenu, void, (HWND window, int flag))
// Loads a library by its full path; null with the host's explanation in the buffer.
VANTREL_HOST_ENTRY(275, LoadHostLibrary, HMODULE, (const char* path, char* error, int errorSize))
// A second code that the terminal keeps for the client; non-zero when it has one.
VANTREL_HOST_ENTRY(277, GetClientSecondCode, int, (const char* firm, const char* client, char* buffer, int size))
// A typed current parameter of a security by name (a double, or an int for date parameters).
VANTREL_HOST_ENTRY(287, GetSecParamEx, int, (int secIndex, const char* name, BYTE flag, void* value))
// The row of table 4 of a trade account (account code first); negative when none.
VANTREL_HOST_ENTRY(288, FindTradeAccount, int, (const char* account, const char* firm))
// The fee of a planned order into the double pointer.
VANTREL_HOST_ENTRY(289, CalcOrderCommission, int,
                   (int reserved, const char* firm, const char* classCode, const char* secCode, const char* client,
                    const char* account, double price, int64_t quantity, BYTE side, BYTE flag, int term,
                    void* first, double* fee, BYTE lastFlag, void* second))
// Which of two transaction forms a client uses: 0 the plain one, 1 the one with flag 0x10, any
// other value: the client has no choice of its own.
VANTREL_HOST_ENTRY(314, GetClientTransChoice, int, (const char* firm, const char* client))
// The host's log sink: the source name and one finished log line. The entry may be absent; the module
// then keeps its own log file.
VANTREL_HOST_ENTRY(320, LogSink, void, (const char* source, const char* line))
// The comment text of an earlier trade (table 15) into a buffer of the given size (the module passes
// 33): the trade's code, -1, its security index, 0, 0; non-zero on success.
VANTREL_HOST_ENTRY(321, GetTradeComment, int,
                   (const char* tradeCode, int reserved, int secIndex, int a, int b, char* buffer, int size))
// The classes open for a firm and client as a comma-separated list. When the buffer is too small
// the entry answers 0 with the thread's last-error 16 and the needed size in *size.
VANTREL_HOST_ENTRY(322, GetClientClassList, int,
                   (const char* firm, const char* client, int flag, char* buffer, int* size))
// The class code of a client's security position (firm, client, trade account, security code, limit
// kind) into a 13-byte buffer; non-zero when the terminal answered.
VANTREL_HOST_ENTRY(311, GetPositionClass, int,
                   (const char* firm, const char* client, const char* account, const char* secCode, int kind,
                    char* buffer, int size))
// Position and client parameter requests: 0 when the terminal answered, then a status per item
// (0: the value is present); otherwise an error code.
VANTREL_HOST_ENTRY(324, RequestPositionParams, int,
                   (const char* firm, const char* client, const char* tag, int kind, const char* secCode,
                    const char* classCode, MARGINAL_PARAM_REQUEST* items, int count))
VANTREL_HOST_ENTRY(325, RequestClientParams, int,
                   (const char* firm, const char* client, const char* tag, int kind, int keyValue,
                    MARGIN_PARAM_ITEM* items, int count))
// Table windows. The host's first chance at a right click in a table's list (non-zero: it handled the
// click itself; the record is the list's notification) and the host list's own commands (non-zero
// when handled).
VANTREL_HOST_ENTRY(280, TableRightClick, int, (HWND window, const void* listNotify))
VANTREL_HOST_ENTRY(281, ListCommand, int, (HWND list, int commandId))
// The callbacks through which the host reads a table for its DDE output and its copies: the extent
// (rows, fixed rows, columns, fixed columns; each may be null), a row filter, the list's column count
// and a cell's value with its text.
using TableExtentFn = int (*)(void* view, void* copyContext, int* rows, int* fixedRows, int* columns,
                              int* fixedColumns);
using TableRowFilterFn = int (*)(void* view, int row);
using TableColumnCountFn = int (*)(void* view);
using TableCellValueFn = double (*)(void* view, void* copyContext, int mode, int row, int column, char* text,
                                    int size, int* isText);
// The DDE output of a table: a host object created from serialised settings (163) or from a 536-byte
// settings record (164, whose defaults entry 81 fills); started with a mode and the table's title in a
// 300-byte buffer (165); stopped (166, telling whether it ran) and released (168); told of a row
// change (169: 1 insert, 2 delete, 3 update); asked whether it runs (170), is to run after a layout
// restore (171) or on the host's restart message (172); serialised into a host block (173) freed
// with 174. Failures leave a text in the error buffer.
constexpr int kDdeSettingsSize = 536;
VANTREL_HOST_ENTRY(81, GetDefaultDdeSettings, void, (void* settings))
VANTREL_HOST_ENTRY(163, CreateDdeOutput, int,
                   (void** output, void* view, TableExtentFn extent, TableRowFilterFn rows, TableColumnCountFn columns,
                    TableCellValueFn cell, const void* blob, int size))
VANTREL_HOST_ENTRY(164, CreateDdeOutputFromSettings, int,
                   (void** output, void* view, TableExtentFn extent, TableRowFilterFn rows, TableColumnCountFn columns,
                    TableCellValueFn cell, const void* settings))
VANTREL_HOST_ENTRY(165, StartDdeOutput, int, (void* output, int mode, char* title, char* error, int errorSize))
VANTREL_HOST_ENTRY(166, StopDdeOutput, int, (void* output, int* wasRunning, char* error, int errorSize))
VANTREL_HOST_ENTRY(168, ReleaseDdeOutput, void, (void* output))
VANTREL_HOST_ENTRY(169, DdeRowChanged, int, (void* output, int line, int change, char* error, int errorSize))
VANTREL_HOST_ENTRY(170, IsDdeOutputRunning, int, (void* output))
VANTREL_HOST_ENTRY(171, DdeRunsAfterRestore, int, (void* output))
VANTREL_HOST_ENTRY(172, DdeRunsOnRestart, int, (void* output))
VANTREL_HOST_ENTRY(173, SerializeDdeSettings, int, (void* output, void** blob, int* size))
VANTREL_HOST_ENTRY(174, FreeDdeSettings, void, (void* blob))
// The ODBC output of a table: an 808-byte settings record that the module owns and entry 84
// initialises; started from the table's 128-byte link record (83), stopped (85, non-zero when it
// ran), its held resources released (175, 176); its settings written into and read from the state
// stream (86, 87); told of row changes (88: 1 insert, 2 update, 3 delete, 4 all rows removed).
constexpr int kOdbcSettingsSize = 808;
constexpr int kOdbcLinkSize = 128;
// The settings record's fields that both sides read: whether the output runs, sends clearing, starts
// after a restore, restarts on message 4045; and where the table's link record is.
constexpr int kOdbcRunningOffset = 108;
constexpr int kOdbcSendClearOffset = 136;
constexpr int kOdbcStartAfterRestoreOffset = 144;
constexpr int kOdbcRestartOffset = 148;
constexpr int kOdbcLinkOffset = 288;
// The record through which the host's ODBC output reads the table.
struct ODBC_TABLE_LINK {
    int32_t size;  // 128
    int32_t reserved;
    HWND table;
    HWND list;
    void* settings;
    void* view;
    int64_t (*visibleColumnCount)(void* view);
    double (*cell)(void* view, int columnId, void* row, char* text, int mode, int* isText);
    const char* (*visibleCaption)(void* view, int position);
    int64_t (*visibleId)(void* view, int position);
    int64_t (*visibleKeyColumn)(void* view, int position);
    int64_t (*visibleOdbcType)(void* view, int position);
    int64_t (*mapColumnCount)(void* view);
    const char* (*mapCaption)(void* view, int n);
    int64_t (*mapId)(void* view, int n);
    BYTE (*mapKeyColumn)(void* view, int n);
    int64_t (*mapOdbcType)(void* view, int n);
};
static_assert(sizeof(ODBC_TABLE_LINK) == kOdbcLinkSize, "ODBC table link size");
static_assert(offsetof(ODBC_TABLE_LINK, cell) == 48 && offsetof(ODBC_TABLE_LINK, mapOdbcType) == 120, "link fields");
VANTREL_HOST_ENTRY(83, StartOdbcOutput, int, (void* link, int mode))
VANTREL_HOST_ENTRY(84, InitOdbcSettings, void, (void* settings))
VANTREL_HOST_ENTRY(85, StopOdbcOutput, int, (void* settings))
VANTREL_HOST_ENTRY(86, WriteOdbcSettings, void, (void* settings, int reserved))
VANTREL_HOST_ENTRY(87, ReadOdbcSettings, int, (void* settings))
VANTREL_HOST_ENTRY(88, OdbcRowChanged, void, (void* settings, void* row, int change))
VANTREL_HOST_ENTRY(175, ReleaseOdbcStatements, void, (void* settings))
VANTREL_HOST_ENTRY(176, ReleaseOdbcConnection, void, (void* settings))
// Copies a table to the clipboard through the callbacks above (the row filter and the cell function
// of a copy); non-zero when done, else the reason in the error buffer.
VANTREL_HOST_ENTRY(177, CopyTableToClipboard, int,
                   (void* view, void* copyContext, HWND table, TableExtentFn extent, TableRowFilterFn rows,
                    TableCellValueFn cell, char* error, int errorSize))
// The host's own items of a table's context menu, added into the menu; non-zero when it added any.
VANTREL_HOST_ENTRY(309, AddTableMenuItems, int, (HWND window, HMENU menu))
VANTREL_HOST_ENTRY(310, AddTableMenuItemsEx, int, (HWND window, HMENU menu))
// Optional status queries of the two outputs.
VANTREL_HOST_ENTRY(307, GetDdeOutputStatus, int, (void* output))
VANTREL_HOST_ENTRY(308, GetOdbcOutputStatus, int, (void* settings))
// Names the calling thread in the terminal (its id and a display name); module workers call it.
VANTREL_HOST_ENTRY(327, NameThread, void, (DWORD threadId, const char* name))
// The largest quantity of an order the terminal allows a client in a security at a price, times
// 10^scale (the scale comes back through the last argument); the arguments the module leaves 0 are the
// terminal's. Its presence also marks a host of the interface version the module accepts.
VANTREL_HOST_ENTRY(333, GetMaxOrderQty, int64_t,
                   (int reserved, const char* firm, const char* classCode, const char* secCode, const char* client,
                    const char* account, double price, int reserved2, int buy, int reserved3, int reserved4,
                    int reserved5, void* outRecord, int reserved6, int reserved7, int excludeActiveOrders,
                    int16_t* scale))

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
// The module's pages in the terminal's settings window. The terminal asks for them with request
// kRequestSettingsPages and reads the array of records the module hands back.

using SettingsPageLoadFn = void (*)(HWND page, void* context);
using SettingsPageEnableFn = void (*)(HWND page, void* unused);
using SettingsPageValidateFn = int (*)(HWND page, int report);
using SettingsPageSaveFn = void (*)(HWND page, void* context);

struct SETTINGS_PAGE {
    uint64_t reserved;      // always 0
    HWND window;            // the page dialog
    HWND parent;            // the page's parent in the tree; null for the root
    char title[128];        // tree caption, NUL-terminated
    void* context;          // handed back to Load and Save
    SettingsPageLoadFn Load;
    SettingsPageEnableFn Enable;
    SettingsPageValidateFn Validate;  // report non-zero: a refusal tells the user and focuses the field
    SettingsPageSaveFn Save;
};
static_assert(sizeof(SETTINGS_PAGE) == 192, "settings page size");
static_assert(offsetof(SETTINGS_PAGE, window) == 8, "settings page window");
static_assert(offsetof(SETTINGS_PAGE, title) == 24, "settings page title");
static_assert(offsetof(SETTINGS_PAGE, context) == 152, "settings page context");
static_assert(offsetof(SETTINGS_PAGE, Load) == 160, "settings page Load");
static_assert(offsetof(SETTINGS_PAGE, Save) == 184, "settings page Save");

// Request kRequestSettingsPages: the window in which the pages are created, and the module's answer.
struct SETTINGS_PAGES_REQUEST {
    HWND window;           // in
    SETTINGS_PAGE* pages;  // out: the first record
    int64_t count;         // out
};
static_assert(sizeof(SETTINGS_PAGES_REQUEST) == 24, "settings pages request size");
static_assert(offsetof(SETTINGS_PAGES_REQUEST, count) == 16, "settings pages request count");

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

