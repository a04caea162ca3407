// The simulated terminal: a host function table whose entries record every call and answer as the
// test or the sample book scripts them, and a loader that drives a plug-in through its exports and
// its callback table the way the terminal does.
//
// Host entries are plain functions without a context argument, so there is one simulated terminal
// per process (HostSim::Instance()). To serve a new entry: declare its signature in host_api.h,
// write its function in one of the entries_*.cpp files and add one SetHostEntry line to its Install
// function there.
//
// Entry 42, the number-text check, has one signature for its three kinds of callers: the last
// argument is an optional HOST_NUMBER_CHECK record (host_api.h) that carries both the accepted value
// (callers that want a double read its `value`) and the reason of a refusal (callers that want an
// error text read its 513-byte `error`); callers that want neither pass null.
//
// The module's worker threads call the message window (entry 232) while the user-interface thread
// calls the others, so recording calls and message lines is serialised; every other entry is called
// on the user-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "data_store.h"
#include "framework/host/host_api.h"
#include "market.h"

struct HostCall {
    int entry;
    std::string args;  // the arguments as text, separated by '|'
};

struct HostMessageLine {
    std::string text;
    int kind;
    int flag;
    std::string source;
    std::string label;
    bool fromWorker;
};

struct HostMessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
    std::vector<std::pair<int, std::string>> buttons;  // the module's own buttons: id and text
    int answer;                                        // the button that answered the box
};

// How the terminal answers closing orders and kills (AnswerSentTransactions). A status of -1 leaves the
// transaction without any answer; an empty queue answers 3 (done).
struct SimClosingAnswers {
    // The next transactions that are not kills: 3 done (with a new order number), any other status as it
    // stands (2, 4, 5, 6, 8 and 14 reject).
    std::deque<int> orderReplies;
    // The next kills: 3 makes the order inactive (and killed), replies done and delivers the order's row
    // (stop and negotiated-deal orders) or the kill-before-change reply (orders); any other status is a
    // rejection that leaves the order active.
    std::deque<int> killReplies;
    size_t answered = 0;       // transactions of the market's list already answered
    uint64_t nextOrderNumber = 700001;
    // The exchange's negotiated deals: an order of a REPO class's form (form id 10006 or 10007) that is
    // answered done also becomes an active row of table 18, delivered at once (33063); when an active
    // row is its counter order (same security, quantity, price and settle code, the opposite side, and
    // each order's partner firm is the other's firm), both are filled and delivered again.
    bool negotiatedDeals = false;
    int nextNegDealKey = 1;
};

// What the simulated terminal answers; tests change it before they drive the module.
struct HostScript {
    WORD language = LANG_RUSSIAN;       // query 3
    WORD subLanguage = SUBLANG_DEFAULT; // query 4
    bool answerLanguage = true;         // false: queries 3 and 4 are not answered
    InvalidParameterHandler invalidParameterHandler = nullptr;  // query 9
    int commandIdsLeft = -1;            // entry 9 refuses once this many were given (-1: never)
    std::set<std::string> refusedMenus; // entry 7 gives no menu for these captions
    std::deque<int> messageBoxAnswers;  // entry 222 answers these in order, then the box's default
    HWND parentWindow = nullptr;        // entry 18
    bool noToolbarParent = false;       // entry 25 gives no window of kind 2
    int toolbarAnswer = 1;              // entries 22 and 24 answer this (the band is kept or taken back anyway)
    DWORD classListError = 0;           // entries 253 and 322 fail with this last-error when set
    int clientParamsError = 0;          // entry 325 answers this error code when set
    int intListFillAnswer = -1;         // entry 203 answers its filling call with this (-1: the count)
    int positionParamsError = 0;        // entry 324 answers this error code when set
    // Entry 50, the index-set editor: when confirmed, the set gets these entries and flags.
    struct IndexSetEdit {
        bool confirm = false;
        std::vector<int> entries;
        int invert = 0;
        int prefix = 0;
    } indexSetEdit;
    std::string chosenFile;             // entry 129: the path the user chooses; empty: cancelled
    std::string templatesParentFolder;  // entry 26, kind 1: the folder holding "VantrelTemplates"
    // Entry 161: the clients of the current table; no selection while `selectionDelivered` is false.
    bool selectionDelivered = false;
    std::vector<HOST_CLIENT_RECORD> selection;
    int selectionVersion = kClientSelectionVersion;
    // Entry 178 refuses the transactions with these reasons in order (empty: accepted), then accepts.
    std::deque<std::string> transactionRefusals;
    // Entry 314: the form choice of a client by "firm|client"; a client not here has no choice (-1).
    std::map<std::string, int> transChoices;
    // Entry 272 (the model in market.h): `orderValueAdditional` is added to the accrued interest; the
    // entry fails while `orderValueFails` is set.
    bool orderValueFails = false;
    double orderValueAdditional = 0;
    // Entry 289 answers 0 and leaves the fee alone while set.
    bool commissionFails = false;
    // Entry 321 answers 0 while set.
    bool tradeCommentFails = false;
    // Entry 30: each modal dialog, once it is initialised and its message loop runs, gets the next of
    // these actions; a dialog still running after its action (or without one) ends with
    // kModalNotEnded, so a test never hangs in a dialog.
    std::deque<std::function<void(HWND dialog)>> modalActions;
    // Entry 30 calls this with a dialog that found no action queued, before ending it so: what ran the
    // day learns that it met a dialog it did not script.
    std::function<void(HWND dialog)> unscriptedDialog;
    // Entry 30 takes the dialog's template in this language (0: as the platform finds it for the thread),
    // as a terminal may whatever its own language is.
    LANGID modalTemplateLanguage = 0;
    // Entry 101, kind 6: the host's list options by item; an item not here is not answered.
    std::map<int, int> listOptions;
    bool hostHandlesRightClick = false;  // entry 280
    int listCommandResult = 0;           // entry 281
    std::string ddeRowError;             // entry 169 fails with this text when it is not empty
    int copyMode = 0;                    // entry 177 asks the cells in this mode
    std::string copyError;               // entry 177 fails with this text when it is not empty
    std::vector<std::string> menuItems309;  // entries 309 and 310 add these items to a table's menu
    std::vector<std::string> menuItems310;
    SimClosingAnswers closingAnswers;
    // ----- manual closing
    // Entry 246 (the module asks for fresh data): recorded, then answered at once with this price-data
    // callback, as the terminal delivers prices (the module fires event 1006). PluginHost::StartEx sets
    // it to the started module's callback.
    void (*dataRefreshAnswer)() = nullptr;
    // Entry 197: the host's option of showing names instead of codes ("change-client-codes-to-fio");
    // when off, a client's code is its text even when the client has a name.
    bool clientCodesToNames = true;
    // Entry 226 creates no window (answers null) on these of its calls, counting from 1 since the reset.
    std::set<int> createModelessFailures;
};

// A table's DDE output as the terminal keeps it: its settings (a topic and whether it runs again after
// a desktop restore), its state and the row changes it was told of (line and change). Like the
// terminal it reads the table through the table's callbacks: every cell when it starts, the cells of
// a changed line (not of a deleted one) when it is told of it, texts as the server would publish them.
struct SimDdeOutput {
    std::string topic = "default";
    bool runAfterRestore = false;
    bool runOnRestart = false;
    bool running = false;
    void* view = nullptr;
    TableExtentFn extent = nullptr;
    TableColumnCountFn columnCount = nullptr;
    TableCellValueFn cell = nullptr;
    std::vector<std::pair<int, int>> rowChanges;
    std::vector<std::vector<std::string>> published;   // the table read at the last start
    std::vector<std::vector<std::string>> changedRows;  // the lines read after row changes
};

// A table's ODBC output: the fields of the module's settings record the terminal uses (offset 108:
// the output runs; 136: clearing is sent; 144: it starts after a restore; 148: it restarts on message
// 4045). The record's first int marks it initialised; entries 86 and 87 keep those three flags and
// the marker in the state stream.
struct SimOdbcChange {
    void* row;
    int change;
    std::vector<std::string> cells;  // the row's shown columns read through the table's link (not for deletes)
};

// The result of a modal dialog that the test's action left running.
constexpr INT_PTR kModalNotEnded = -2;

// The host's state stream (entries 59 to 64 and 257) and what it saved per save target (entry 61).
struct SimStateStream {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    bool open = false;
    std::map<void*, std::vector<uint8_t>> saved;
};

// The terminal's settings window (entry 199), a stand-in: the module's pages in a tree of their titles,
// the page area in which they are created (the window of request 17232), OK and Cancel. Opening sends
// 17232 and calls Load, then Enable, on each page. OK calls Validate (report on) page by page and stops
// at the first refusal with that page shown; when all pass it calls every Save, then callback 112, and
// closes; Cancel closes and calls nothing. Closing destroys the pages. It is modeless: a test sets a
// page's controls by page index and control id between calls.
class SimSettingsSheet {
public:
    // Opens the window for the module of the callback table (closing an open one); false when the
    // module does not answer request 17232.
    bool Open(const PLUGIN_CALLBACK_TABLE* callbacks);
    // Sends request 17232 again into the open window and loads the new pages.
    bool RequestPages();
    bool IsOpen() const { return m_window != nullptr; }
    HWND Window() const { return m_window; }
    HWND PageArea() const { return m_pageArea; }
    const std::vector<SETTINGS_PAGE>& Pages() const { return m_pages; }
    // The index of the page of this title (the n-th of that title from 0); -1 when none.
    int FindPage(const std::string& title, int occurrence = 0) const;
    int ShownPage() const { return m_shown; }
    // Shows the page, its item selected in the tree with the path to it expanded.
    void Show(int page);
    // The titles in tree order, each indented by two spaces per level.
    std::vector<std::string> Tree() const;

    HWND Control(int page, int id) const;
    // Sets an edit's text or a check box's state and tells the page, as the user's typing or click does.
    void SetText(int page, int id, const std::string& text);
    void SetCheck(int page, int id, bool on);
    void Click(int page, int id);
    std::string Text(int page, int id) const;
    bool IsChecked(int page, int id) const;

    // The first page whose Validate refuses; -1 when all accept.
    int Validate(bool report);
    // Calls every page's Save in `saveOrder`, then callback 112; validates nothing.
    void SaveAll();
    // OK: the index of the refusing page (the window stays open on it), or -1 when accepted and closed.
    int PressOk();
    void PressCancel();
    void Close();
    void Reset();

    // Test hooks: the order of the Save calls by page index (empty: tree order), Validate's report
    // flag on OK, and whether OK validates at all.
    std::vector<int> saveOrder;
    bool validateReport = true;
    bool validateBeforeSave = true;

private:
    const PLUGIN_CALLBACK_TABLE* m_callbacks = nullptr;
    HWND m_window = nullptr;
    HWND m_tree = nullptr;
    HWND m_pageArea = nullptr;
    std::vector<SETTINGS_PAGE> m_pages;
    std::vector<HTREEITEM> m_items;  // each page's item of the tree
    int m_shown = -1;
};

class HostSim {
public:
    static HostSim& Instance();

    // Forgets every call, every scripted answer and every piece of state; a fresh terminal.
    void Reset();

    // The host function table the terminal hands to a plug-in: every served entry filled, size 2672.
    HOST_FUNCTION_TABLE& Functions() { return m_functions; }

    HostScript& Script() { return m_script; }

    const std::vector<HostCall>& Calls() const { return m_calls; }
    std::vector<HostCall> CallsTo(int entry) const;
    int CountCalls(int entry) const;
    void ClearCalls() { m_calls.clear(); }
    // Benchmarks switch the recording of calls off, so that a pass over many rows does not grow it.
    void SetRecording(bool on) { m_recording = on; }
    bool Recording() const { return m_recording; }
    void Record(int entry, std::string args);

    // The host's main window (entry 25, kind 1), an MDI frame created on first use, and its MDI
    // client (kind 5), in which every plug-in window gets a frame of class "HostWindow" (entry 16).
    HWND MainWindow();
    HWND MdiClient();
    // Dialogs registered through entry 39 and not yet released through entry 40.
    std::set<HWND>& RegisteredDialogs() { return m_registeredDialogs; }
    SimStateStream& StateStream() { return m_stateStream; }
    // The settings window that entry 199 opens, and the callback table of the started module it asks.
    SimSettingsSheet& SettingsSheet() { return m_settingsSheet; }
    const PLUGIN_CALLBACK_TABLE* PluginCallbacks() const { return m_pluginCallbacks; }
    void SetPluginCallbacks(const PLUGIN_CALLBACK_TABLE* callbacks) { m_pluginCallbacks = callbacks; }
    // Entry 226's calls since the reset, counting from 1.
    int NextCreateModelessCall() { return ++m_createModelessCalls; }
    // The user's thousands and decimal separators as the number check (entry 42) reads numbers: taken
    // from the regional settings when first needed and kept, as the terminal keeps them, until a reset or
    // until the main window hears that the regional settings changed (WM_SETTINGCHANGE).
    struct RegionalSeparators {
        char thousand;
        char decimal;
    };
    const RegionalSeparators& Separators();
    void ForgetSeparators() { m_separatorsRead = false; }
    // Tests: [intl] read from this INI file in place of the user's profile (empty: the user's), so
    // that test programs running side by side do not see each other's separators.
    void SetRegionalProfile(const std::string& file) {
        m_regionalProfile = file;
        m_separatorsRead = false;
    }

    // The module's clock: the system's, read through the module's own import of GetSystemTimeAsFileTime,
    // which the terminal redirects as it loads the module (PluginHost::Load). Held, it stands at the
    // moment it was held at until it is let go, however long the terminal's own work takes meanwhile: a
    // day holds it from a connection until its book lets time pass, so that what the module measures in
    // seconds (whether the terminal's data have settled since the connection) follows the book and not
    // the machine's speed. A reset lets it go.
    void HoldModuleClock();  // at the system's time now
    void HoldModuleClockAt(const FILETIME& moment);
    void ReleaseModuleClock();
    // The module's clock as the module would read it now: the held moment, or the system's time.
    static FILETIME ModuleClock();

    // The parent of the module's toolbar (entry 25, kind 2), a child of the main window created on first
    // use; none while the script refuses it.
    HWND ToolbarParent();
    // Toolbar bands the module handed over (entry 22) and did not take back (entry 24), by identifier.
    const std::map<std::string, HOST_TOOLBAR_DESC>& ToolbarBands() const { return m_toolbarBands; }
    void AddToolbarBand(const std::string& id, const HOST_TOOLBAR_DESC& descriptor) { m_toolbarBands[id] = descriptor; }
    void RemoveToolbarBand(const std::string& id) { m_toolbarBands.erase(id); }

    // Menus the module asked for (entry 7), by caption; removed ones are gone from here.
    const std::map<std::string, HMENU>& Menus() const { return m_menus; }
    // Command ids given out (entry 9) and not released (entry 10).
    const std::set<int>& LiveCommandIds() const { return m_liveCommandIds; }
    const std::map<int, bool>& CommandStates() const { return m_commandStates; }
    const std::vector<HostMessageLine>& MessageWindow() const { return m_messageWindow; }
    // A copy taken under the record lock, for tests whose module threads still write lines.
    std::vector<HostMessageLine> MessageWindowCopy() const;
    const std::vector<HostMessageBoxCall>& MessageBoxes() const { return m_messageBoxes; }
    // The texts the terminal showed of the module's dialogs and pages, each modal dialog's once its loop
    // runs (entry 30) and each modeless one's once it is made (entry 226), in the order shown.
    // Kept only once asked for (by the day's runner, which reads them): walking every control of every
    // page at each opening of the sheet costs a trip to the window server per control.
    const std::vector<std::string>& DialogTexts() const { return m_dialogTexts; }
    void RecordDialogTexts(bool on) { m_recordDialogTexts = on; }
    void NoteDialogTexts(HWND dialog);
    // What a user reads in a dialog: its caption, its labels, buttons and boxes, and its combo boxes'
    // items. A control that shows a picture holds the picture's name, and a button that shows a chosen
    // file shows its name cut to the button's width ("Name..."): neither is read.
    static std::vector<std::string> ShownTexts(HWND dialog);
    // Whether the window is a modal dialog that entry 30 runs for the module; a dialog that is not one
    // of them the module opened past the terminal (a system chooser, say).
    static bool RunsModalDialog(HWND window);
    // The terminal's texts of the libraries a plug-in asked for (entry 275) that did not load.
    const std::vector<std::string>& LibraryFailures() const { return m_libraryFailures; }
    void AddLibraryFailure(std::string text) { m_libraryFailures.push_back(std::move(text)); }
    size_t LiveHostBlocks() const { return m_liveBlocks.size(); }

    // The market.
    int TradeDate() const { return m_tradeDate; }
    void SetTradeDate(int date) { m_tradeDate = date; }
    // The terminal's clock as its rows carry it (a file time of the local time): the trade date, when
    // one is set, at the machine's time of day.
    FILETIME Now() const;
    HostMarket& Market() { return m_market; }

    // The DDE outputs alive (entry 163 or 164, not released by 168) and the ODBC row changes (entry 88).
    std::map<void*, std::unique_ptr<SimDdeOutput>>& DdeOutputs() { return m_ddeOutputs; }
    std::vector<SimOdbcChange>& OdbcChanges() { return m_odbcChanges; }
    // The captions of the shown columns the ODBC output read from the table's link at its last start.
    std::vector<std::string>& OdbcColumns() { return m_odbcColumns; }
    // The text of the last table copy (entry 177), also put on the clipboard.
    std::string& Clipboard() { return m_clipboard; }

    // Typed data containers and data-set subscriptions.
    SimDataStore& Data() { return m_data; }

    // Used by the entry functions.
    HMENU CreateHostMenu(const std::string& caption);
    void RemoveHostMenu(const std::string& caption);
    int NewCommandId();
    void ReleaseCommandId(int id);
    void SetCommandState(int id, bool enabled) { m_commandStates[id] = enabled; }
    int NextMessageBoxAnswer(UINT flags);
    void AddMessageBox(HostMessageBoxCall call) { m_messageBoxes.push_back(std::move(call)); }
    void AddMessageLine(HostMessageLine line);
    void* Alloc(uint32_t size);
    void Free(void* block);

private:
    HostSim();
    void InstallEntries();

    HOST_FUNCTION_TABLE m_functions;
    HostScript m_script;
    std::vector<HostCall> m_calls;
    bool m_recording = true;
    std::map<std::string, HMENU> m_menus;
    std::set<int> m_liveCommandIds;
    int m_nextCommandId = 0;
    std::map<int, bool> m_commandStates;
    std::vector<HostMessageLine> m_messageWindow;
    std::vector<HostMessageBoxCall> m_messageBoxes;
    std::vector<std::string> m_dialogTexts;
    bool m_recordDialogTexts = false;
    std::vector<std::string> m_libraryFailures;
    std::set<void*> m_liveBlocks;
    HostMarket m_market;
    // Worker threads of the module call the message window (entry 232) while the user-interface
    // thread calls other entries: recording is serialised.
    mutable std::mutex m_recordLock;
    HWND m_mainWindow = nullptr;
    HWND m_toolbarParent = nullptr;
    std::map<std::string, HOST_TOOLBAR_DESC> m_toolbarBands;
    HWND m_mdiClient = nullptr;
    std::set<HWND> m_registeredDialogs;
    SimStateStream m_stateStream;
    SimSettingsSheet m_settingsSheet;
    const PLUGIN_CALLBACK_TABLE* m_pluginCallbacks = nullptr;
    int m_createModelessCalls = 0;
    RegionalSeparators m_separators = {' ', '.'};
    bool m_separatorsRead = false;
    std::string m_regionalProfile;
    int m_tradeDate = 0;
    SimDataStore m_data;
    std::map<void*, std::unique_ptr<SimDdeOutput>> m_ddeOutputs;
    std::vector<SimOdbcChange> m_odbcChanges;
    std::vector<std::string> m_odbcColumns;
    std::string m_clipboard;
};

// What the entry functions of every entries_*.cpp file share.
namespace hostsim {

inline HostSim& Sim() { return HostSim::Instance(); }

// Notes a call of a terminal's entry for the tests. Its text is not even built while recording is off:
// the benchmarks call some entries hundreds of thousands of times.
#define SIM_RECORD(entry, ...)                                           \
    do {                                                                 \
        if (Sim().Recording()) Sim().Record(entry, __VA_ARGS__);         \
    } while (0)
inline HostMarket& Market() { return HostSim::Instance().Market(); }

// An argument as the call records write it: a null pointer shows as "(null)", so a test tells it
// from an empty text or a zero.
inline std::string Text(const char* s) { return s ? s : "(null)"; }
inline std::string Text(const int* value) { return value ? std::to_string(*value) : "(null)"; }
// A text argument as the terminal compares it: null is the empty text.
inline std::string Str(const char* s) { return s ? s : ""; }

// Copies a text into a caller's buffer, cut to its size; false when there is no room at all.
inline bool CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return false;
    snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    return true;
}

}  // namespace hostsim

// The fonts and list metrics the terminal tells a module through callback 32 (SetHostAppearance): the
// system's dialog font everywhere, list lines of 18 pixels, characters 7 pixels wide.
inline HOST_APPEARANCE TerminalAppearance() {
    HOST_APPEARANCE look = {};
    look.size = sizeof look;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    look.listFirstColumnFont = look.listHeaderFont = look.listTextFont = look.listNumberFont = font;
    look.dialogFont = look.dialogFont2 = font;
    look.lineHeight1 = look.lineHeight2 = 18;
    look.textCharWidth = 7;
    look.numberCharWidth = 7;
    return look;
}

// Each entries_*.cpp file installs its entries into the table.
void InstallModuleEntries(HOST_FUNCTION_TABLE& table);
void InstallTableEntries(HOST_FUNCTION_TABLE& table);
void InstallParamEntries(HOST_FUNCTION_TABLE& table);
void InstallClientEntries(HOST_FUNCTION_TABLE& table);
void InstallServiceEntries(HOST_FUNCTION_TABLE& table);
void InstallMarketEntries(HOST_FUNCTION_TABLE& table);
void InstallLogEntries(HOST_FUNCTION_TABLE& table);
void InstallDataEntries(HOST_FUNCTION_TABLE& table);
void InstallLibraryEntries(HOST_FUNCTION_TABLE& table);
void InstallWindowEntries(HOST_FUNCTION_TABLE& table);
void InstallMarginalEntries(HOST_FUNCTION_TABLE& table);
void InstallOutputEntries(HOST_FUNCTION_TABLE& table);

// Answers every transaction sent since the last call, in sending order, through the module's row
// callback (transactions sent meanwhile, such as orders that waited for a kill, are answered too). A
// kill is a transaction of a form with an order-number field (roles 0xC000). The number answered.
using SimRowCallback = int (*)(int kind, int tableId, const void* record, int size);
int AnswerSentTransactions(SimRowCallback deliver);
// The exchange fills the active negotiated-deal order of that number against a party outside the
// terminal: the order's row, with every field the exchange registered when it took the order, is
// delivered filled. False when no active row has the number.
bool FillNegDealOrder(SimRowCallback deliver, uint64_t number);

// "NAME=VALUE" pieces of a transaction text (fields ended by "[]|") by name.
std::map<std::string, std::string> SplitTransactionText(const std::string& text);

// A negotiated-deal order row as the terminal reports it: sequence number, order number, security,
// flag word (bit 0 active, bit 1 killed, bit 2 sell), raw quantity and raw balance.
HOST_NEG_DEAL_ORDER_ROW MakeNegDealRow(int sequence, uint64_t orderNumber, int secIndex, int32_t flags,
                                       int64_t quantity, int64_t balance);

// Loads a plug-in library and drives it as the terminal does.
class PluginHost {
public:
    struct StartResult {
        int result = 0;
        int errorCode = 0;
        std::string errorText;
    };

    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the library (a path, or a name found on the search path); false with a reason when it
    // cannot be loaded or lacks the exports.
    bool Load(const std::string& library, std::string* error = nullptr);
    // Starts it through PLUGIN_InitEx with the simulated terminal's table.
    StartResult StartEx(const std::string& iniPath, int interfaceVersion = kHostInterfaceVersion,
                        unsigned int errorTextSize = 512);
    // Starts it through the older PLUGIN_Init.
    int Start(const std::string& iniPath);
    // The callback table the module handed over (zero before a start).
    PLUGIN_CALLBACK_TABLE& Callbacks() { return m_callbacks; }
    // Calls the shutdown entry; false when the module has none or refused.
    bool Shutdown();
    // Unloads the library and waits until it is gone from the process: a worker it started may hold it
    // a while longer. False when it is still loaded after kUnloadWaitMs.
    bool Unload();
    static constexpr DWORD kUnloadWaitMs = 60000;
    // A marginal-calculation pass over the market's margin clients: event 16, event 32 per client (the
    // request argument counting from 0), event 17. The number of rows reported.
    int RunMarginalPass();
    // Hands the bytes of a data object to the module as data set `dataSetId` (callback 192); false
    // when the module did not subscribe to the set.
    bool DeliverHostData(int dataSetId, const std::vector<uint8_t>& bytes);
    // Data set 876: the settle date of a settle code in the classes.
    bool DeliverSettleDate(const std::vector<std::string>& classCodes, const std::string& settleCode, int date);
    // Data set 881: a security's accrued interest in a currency on dates (value, date pairs).
    bool DeliverAccruedInterest(const std::string& secCode, const std::string& currency,
                                const std::vector<std::pair<double, int>>& values);
    // The host's reply to a transaction (table 33056): status, the order number it names (0: none)
    // and the message.
    void ReplyTransaction(int requestId, uint16_t status, uint64_t orderNumber, const std::string& message = "",
                          int flags = 0);
    // A row of the negotiated-deal orders table (33063); the module's answer.
    int DeliverNegDealRow(const HOST_NEG_DEAL_ORDER_ROW& row);
    // Answers the transactions sent since the last answer (AnswerSentTransactions).
    int AnswerTransactions();
    // FillNegDealOrder through the module's row callback.
    bool FillNegDealOrder(uint64_t number);
    // The terminal switches a market (1002 stock, 1024 derivatives, 1056 FX) on or off: event 26.
    void SwitchMarket(int marketId, bool enabled);
    // The terminal delivers price data (callback 208).
    void DeliverPrices();

    HMODULE Module() const { return m_module; }
    PluginInitExFn InitExExport() const { return m_initEx; }
    PluginInitFn InitExport() const { return m_init; }

private:
    static bool WaitUntilUnloaded(HMODULE module);

    HMODULE m_module = nullptr;
    PluginInitExFn m_initEx = nullptr;
    PluginInitFn m_init = nullptr;
    PLUGIN_CALLBACK_TABLE m_callbacks{};
};
