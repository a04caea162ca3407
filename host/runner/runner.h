// The main job's pieces: the sample book, the report, the module's windows and their pictures, the
// database, and the manual closing driven through its dialogs; main.cpp plays the day with them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hostsim.h"
#include "sample_book.h"
#include "test_support.h"

namespace runner {

using test_support::FilesIn;

// ----- the sample book (host/support) and the outputs' files (book.cpp)
using sample_book::ClassOfSecurity;
using sample_book::LoadActiveOrders;
using sample_book::LoadFxMarket;
using sample_book::LoadInstruments;
using sample_book::LoadMarket;
using sample_book::ReadBook;
using sample_book::ReadBookInt;
using sample_book::SetPrices;
using sample_book::SetQuotes;
using sample_book::SplitText;
// A file the book gives beside it ([Terminal] KEY=NAME), copied into the output folder, and the key of
// the module's settings that names it there.
struct BookFile {
    const char* bookKey;
    const char* section;
    const char* key;
};
constexpr BookFile kBookFiles[] = {
    {"EMailPairs", "Vantrel2", "CodeEMailsPairsFile"},
    {"UIDPairs", "Vantrel2", "CodeUIDsPairsFile"},
    // The REPO templates of the margin positions rollover (phase 1), the position rollover and the FX
    // rollover.
    {"MarginRepoTemplates", "Vantrel2", "MarginalRolloverRepoTemplatesFile"},
    {"PositionRepoTemplates", "Vantrel2", "MoveRepoTemplatesFile"},
    {"FxRepoTemplates", "VantrelFX", "MoveRepoTemplatesFile"},
};
std::string FolderOf(const std::string& path);
std::string ExeFolder();
std::string ToUtf8(const std::string& ansi);
// The text on one line: each line break a space.
std::string OneLine(std::string text);
// "FIRM:CLIENT:CURRENCY:TAG:KIND" as the terminal's client record.
HOST_CLIENT_RECORD ClientRecord(const std::string& text);
// Copies the files of a folder into another one, created when missing; the number copied.
int CopyFolderFiles(const std::string& from, const std::string& to);
// Every section of an INI file with its keys and values.
using IniContent = std::map<std::string, std::map<std::string, std::string>>;
IniContent ReadIniContent(const std::string& file);
size_t CountKeys(const IniContent& content);
// The keys whose value changed, appeared or vanished, as "section/key".
std::vector<std::string> ChangedKeys(const IniContent& before, const IniContent& after);
// The same by section, each as "KEY=VALUE" as it now stands or "KEY removed": first the keys of `first`
// ("section/key"), then those that were there before, then the new ones; a number of 1e50 and beyond, the
// module's "not set", is shown as "(not set)".
std::map<std::string, std::vector<std::string>> ChangedKeysBySection(const IniContent& before, const IniContent& after,
                                                                     const std::set<std::string>& first = {});
// The book in the terminal's code page, as the runner reads it: the book itself when it is written so,
// or, when it is saved as UTF-8 (with or without the mark) and the code page has each of its
// characters, a copy converted into that code page at `copy`. Empty, with what is wrong in `fault`, for
// a book that cannot be read so: saved as UTF-16, or as UTF-8 with a character the code page has not
// (book_check.cpp).
std::string BookInCodePage(const std::string& book, const std::string& copy, std::string* fault);
// What keeps the book from being played as written, one line each ("[SECTION] KEY=VALUE: what is
// wrong"): a line before its first section header, a file it names that is not in `folder`, where it
// lies, a market row the runner cannot read,
// a step whose verb is not known or whose arguments are not what its verb takes, a gap in the numbering
// or no steps at all (book_check.cpp).
std::vector<std::string> BookProblems(const std::string& book, const std::string& folder,
                                      const std::function<bool(const std::string&)>& knownVerb);
// The entries of a status-change journal, one line each; empty when the file is missing or broken.
std::vector<std::string> JournalLines(const std::string& path, bool* readable);
void SetMailOutbox(const std::string& folder);
// The terminal's language (primary id), in which the mail stand-in writes its errors.
void SetMailLanguage(int language);
// The day the mail stand-in dates its messages (YYYYMMDD, at the machine's time of day): the terminal's.
void SetMailDate(int date);
// The header line of an .eml file that starts with the name ("To: ..."); empty when none.
std::string MailHeader(const std::string& path, const char* name);

// ----- the report (report.cpp)
// The summary as the risk manager reads it: a title, the contents (each scene with its line), the
// scenes with their steps, and the day in figures. Lines go to the terminal at once; the file is written
// whole at the end, since the contents must know where each scene starts.
class Report {
public:
    explicit Report(const std::string& path) : m_path(path) {}
    // The module's texts are ANSI (code page 1251); the report is UTF-8 for the terminal and the file.
    void Line(const std::string& ansi);
    // A scene of the day, headed by the book's own words for it.
    void Scene(const std::vector<std::string>& heading);
    // A line of the day's figures at the end.
    void Figure(const std::string& ansi);
    // Every line of the scenes so far (UTF-8).
    const std::vector<std::string>& Body() const { return m_body; }
    // Writes the file: false when it could not be written whole (an earlier summary stays then).
    bool Write(const std::string& title) const;
    // The report held by one thread: the watch of the steps' time writes it, never halfway through a
    // line of the day's thread.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock<std::recursive_mutex>(m_lock); }

private:
    mutable std::recursive_mutex m_lock;
    std::string m_path;
    std::vector<std::string> m_body;
    std::vector<std::pair<size_t, std::string>> m_scenes;  // body line, first words
    std::vector<std::string> m_figures;
};
// Writes the lines as a UTF-8 file through a neighbour, so a file that could not be written whole
// leaves the one before it.
bool WriteLinesWhole(const std::string& path, const std::vector<std::string>& lines);
// A file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// The module's settings file as the user wrote it (settings_file.cpp): a key of the runner's own written
// into its line alone, after its "=" and the blanks that follow it (a line of its own after the section's
// last line that is not blank when the section lacks the key, a section at the file's end when the file
// lacks it), in the file's encoding (the code page, or UTF-8 or UTF-16 by the file's mark or, UTF-16,
// without it) and with the file's line end; every other byte stays. False when the file could not be
// written whole.
bool WriteSettingsKey(const std::string& path, const std::string& section, const std::string& key, const std::string& value);
// The lines of a settings file that moved between its bytes as the book gave it and after the day,
// outside the keys whose value changed, appeared or vanished as the runner handed the file to the module
// or while the day played (counted into `keysChanged`), and the sections that appeared: "was line N
// "TEXT" LINE-END, now line M ..." (at most five); empty when every other byte stayed.
std::vector<std::string> SettingsBytesMoved(const std::string& given, const std::string& handed, const std::string& after,
                                            size_t* keysChanged);
// A menu as the terminal shows it: its items with their check marks, and greyed where the module
// disabled their commands (entry 11) or the item itself.
std::vector<std::string> MenuItems(HMENU menu);
// The module's toolbar bands: each button's text, image, check state and whether its command is enabled.
std::vector<std::string> ToolbarButtons();
// Notes a text of the module that the day showed (a menu item, a toolbar button, a window's title or
// column, a page of the settings window) under where it stood, to be checked with the rest at the end.
void NoteModuleText(const std::string& where, const std::string& text);
// The texts of the module that the day showed (the noted ones, the dialogs' and pages', the message
// window's lines and the message boxes) holding words of the other alphabet than the terminal's
// language outside data (host/support/language_check.h; the market's names are data too, and so are
// the `names` the caller adds: the day's database tables, and the user's values where a text quotes
// them), each as "where: text [words]".
std::vector<std::string> TextsOutOfLanguage(HostSim& sim, const std::vector<std::string>& names,
                                            const std::set<std::string>& userValues);
// The transactions the terminal received from `from` on, with the answers it gave.
void ReportTransactions(Report& report, size_t from, std::deque<int> orderReplies, std::deque<int> killReplies);
// The action of a transaction the terminal received: its form's name, else the text's ACTION.
std::string SentAction(const HostMarket& market, const SimSentTransaction& sent);

// ----- the watch of the steps' time (step_watch.cpp)
// A thread of its own watches each step's time, however the terminal's thread spins: a step that runs
// past it (the book's [Terminal] StepSeconds, kStepSeconds when it gives none, with the step's own
// scripted waits) is said in the summary, the summary is written as far as the day got, and the runner
// exits with kStepPastItsTimeExitCode.
constexpr int kStepSeconds = 120;
constexpr UINT kStepPastItsTimeExitCode = 4;
void WatchStepTimes(Report& report, const std::string& title, int stepSeconds);
// The clock of step N as the book writes it (with N 0, the part of the day the text names, which has
// kStepSeconds whatever the book gives its steps).
void StepClockStarts(int step, const std::string& text);
// A wait that the step scripts ("wait 5", "until open") adds to its time.
void StepClockWaits(int milliseconds);
void StepClockStops();

// ----- the module's windows in the terminal (windows.cpp)
// Waits the seconds while the terminal's window messages run, as the user's terminal would: worker
// threads' notices and loaded pair files reach the module in that time.
void WaitMilliseconds(int milliseconds);
void WaitSeconds(int seconds);
// Waits while the terminal's window messages run until the message window has had no new line for
// the quiet milliseconds (at most the bound): the module's mail and database workers connect on
// threads of their own, and their lines go to the summary where the day waited for them, the same in
// every run, not wherever the threads' timing put them.
// At start-up the workers load their libraries (the database driver takes longest); after the
// settings window's OK they only connect again.
constexpr int kWorkersStart = 1000, kWorkersReconnect = 300, kWorkersBound = 15000;
void WaitForQuietMessageWindow(const HostSim& sim, int quietMilliseconds, int boundMilliseconds);
// The module's table windows: each sits in a frame of class "HostWindow" in the MDI client, with the
// host's list control ("MultiList") inside.
struct ShownWindow {
    HWND frame;
    HWND list;
    std::string title;
    // Every list of the window, left to right, with the caption above each (empty when it has none).
    std::vector<HWND> lists;
    std::vector<std::string> captions;
    // A window of fields and no list (the what-if calculator): the dialog that holds them.
    HWND fields = nullptr;
};

std::vector<ShownWindow> ModuleWindows(HWND mdiClient);
// The lines of a list as the user reads them: the header line first, cells joined by " | ".
std::vector<std::string> ListLines(HWND list, int maxColumns);
// The same lines with only the columns at those positions (0 the first), in that order.
std::vector<std::string> ListColumns(HWND list, const std::vector<int>& columns);
std::string WindowText(HWND window);
// The rollover orders window, by its title in the module's Russian or English.
bool IsOrdersWindow(const ShownWindow& shown);

struct Day;
// The margin rollover window's orders sent by "Send from table" from the orders list's context menu,
// the confirmation it asked, the exchange's answers (done, then filled) and the orders' rows afterwards
// (margin_table.cpp).
void RunMarginTableStep(Day& day);
// The rollover orders window's commands from its context menu (orders_table.cpp): "send R,...", "kill
// LINE K,..." with the confirmation asked, the exchange's answers, the fills booked and the
// transactions they got, "export NAME" into the output folder with the file's lines; the window's rows
// afterwards.
void RunOrdersTableStep(Day& day, const std::string& args);

// ----- pictures (picture.cpp)
// A picture of the window as the screen shows it, written as a compressed PNG file (RGB); false when
// the window could not be copied.
bool SaveWindowPicture(HWND window, const std::string& path);
// The controls of a settings page as the user sees them, one line each: check boxes and radio buttons
// with their state, buttons in brackets, edits and combo boxes with their text (line ends and tabs
// written "\r", "\n", "\t"), labels as they stand; with `shownOnly`, only the controls the window shows.
std::vector<std::string> PageControls(HWND page, bool shownOnly = false);

// ----- the database of the module's records (database.cpp)
// The data source `dsn` in the ODBC file that ODBCINI names (a Linux path; the database lies beside it),
// with the closing log's table and the margin-call table as the broker's database has them. False
// without ODBCINI. Inside `tools/pg-cluster run` or `tools/mariadb-server run` (tools/run --server) the
// data source is that server instead, and the module's settings at `iniPath` get the password of their
// user there.
bool PrepareDatabase(const std::string& dsn, const std::string& table, const std::string& marginCallTable,
                     const std::string& iniPath);
// The kind of server the day runs inside ("PostgreSQL", "MariaDB"); empty for an SQLite file.
std::string DatabaseServerName();
// The margin-call notices stored in the table, one line each (date | time | kind | client | firm |
// subject); waits up to five seconds for at least `expected` rows.
std::vector<std::string> MarginCallRows(const std::string& dsn, const std::string& table, size_t expected);
// The same rows' kind, client, firm and values: MCType, CCode, FirmID, Equity, Margin, MinMargin, CorrMargin.
std::vector<std::string> MarginCallValueRows(const std::string& dsn, const std::string& table, size_t expected);
// The rows of the closing log's table, one line each; waits up to five seconds for `expected` rows, as
// the module's database writer works on its own thread.
std::vector<std::string> DatabaseRows(const std::string& dsn, const std::string& table, size_t expected);

// ----- the manual closing driven through its dialogs (dialogs.cpp)
struct Day;
void DriveClosePositions(HWND dialog, Day& day, bool execute);
// The position rollover's positions type by the step's word ("long", "short", "all").
bool IsPositionsType(const std::string& word);
// What the "rollover" step chooses in the position rollover's run dialog: the positions type and the
// partner firm's code (each empty for the dialog's own), and whether internal closing is ticked with
// every client the dialog offers for it.
struct RolloverChoice {
    std::string side;
    std::string partner;
    bool internal = false;
};
// The step's words as a choice; false when they are not "[long|short|all] [PARTNER] [internal]".
bool ReadRolloverChoice(const std::vector<std::string>& words, RolloverChoice& choice);
// The position rollover's run dialog (rollover_dialog.cpp): filled for a REPO of all clients with the
// choice's positions type when one is given (a disabled one refuses the step), its partner when given,
// and with internal closing by every client offered for it when asked (a disabled box refuses the
// step), then OK.
void DriveMovePositions(Day& day, HWND dialog, std::vector<std::string>& lines, const RolloverChoice& choice);
// The FX rollover's dialog: the currency, the donor and its account chosen, the default values, then OK.
void DriveFxRollover(HWND dialog, const std::string& currency, const std::string& donor,
                     const std::string& donorAccount, std::vector<std::string>& lines);
// The client table's context entry at the position (with a sub-position, that entry of its submenu), as
// the user picks it; what came of it goes to the report.
void ClickTableContextEntry(HostSim& sim, PLUGIN_CALLBACK_TABLE& cb, Report& report, int position, int subPosition);
void RunClosingStep(Day& day, const std::vector<std::string>& f);

// ----- the day (main.cpp plays it through a table of verbs; each verb lives with its scene)
// What the steps of the day share: the terminal, the module's callbacks, the report and the outputs,
// and what one step leaves for a later one (a dialog's lines for its report step).
struct Day {
    Day(HostSim& terminal, PluginHost& plugins, PLUGIN_CALLBACK_TABLE& callbacks, Report& out)
        : sim(terminal), host(plugins), cb(callbacks), report(out) {}

    HostSim& sim;
    PluginHost& host;
    PLUGIN_CALLBACK_TABLE& cb;
    Report& report;
    std::string book, out, iniPath;
    std::string bookFolder;  // where the book lies with the files it names (`book` may be its converted copy)
    int step = 0;
    std::set<std::string> stepKeys;  // "section/key" of the settings file that the step names
    bool showState = false;  // the menu and toolbar go to the summary after the step when they changed
    std::string databaseDsn, closingLogTable, marginCallTable;
    bool databaseReady = false;
    DWORD scheduleOpen = 0, scheduleClose = 0;
    std::vector<std::string> closingLines;     // the close-positions dialog's rows, for the summary
    std::vector<std::string> closingOffered;   // the clients its combo offered ("CODE [FIRM]")
    std::pair<std::string, std::string> closingBand;  // the funds levels it closed between, as typed
    bool criterionPlanned = false;             // a closing by a criterion calculated in the step
    std::vector<std::string> criterionRows;    // its planned orders as its list shows them, the header first
    std::vector<std::string> rolloverLines;    // the position rollover dialog as filled
    std::vector<std::string> fxRolloverLines;  // the FX rollover dialog as shown and filled
    size_t boxesShown = 0;                     // the module's message boxes already in the summary
    size_t messagesShown = 0;                  // the message window's lines already in the summary
    size_t closingLogRows = 0;                 // rows of the closing log read back after "Execute"
    size_t closingSentFrom = 0;                // where the closing step's transactions begin
    bool closingExecuted = false;
    std::deque<int> closingReplies, closingKillReplies;
    std::vector<std::string> pictures;         // the pictures' file names, in the order taken
    std::vector<std::string> pictureBytes;     // their contents, so that a repeat is not kept twice
    // The dialogs that steps armed an action for, in the order queued; the step that ends with one
    // unused drops it (it may refer to the step's own variables) and the summary says so.
    std::deque<std::string> armedDialogs;
    std::string stepText;        // the step playing as the book writes it ("menu 5"); empty outside the steps
    int unscriptedWindows = 0;   // windows met that no step scripts: the day ends after the step
    int refusedControls = 0;     // disabled controls a step asked for: the day ends after the step

    // The step as the user would tell it: "Step N: ...".
    void Say(const std::string& sentence);
    // The message boxes the module showed since the last call, each with its caption, its text and the
    // button that answered it, under the step that raised them.
    void ShowMessageBoxes();
    // Queues what the user does in the next dialog the module opens, named for the summary.
    void Arm(const std::string& dialog, std::function<void(HWND)> action);
    // The actions no dialog used, dropped, each said in the summary; the number dropped.
    int DropUnusedActions();
    // Saves a picture of the window as NAME.png, unless it shows what an earlier one shows; the file
    // name, empty when none was kept.
    std::string Picture(HWND window, const std::string& name);
    // A window that no step scripts, said under the step with its caption and texts (windows.cpp).
    void MeetUnscriptedWindow(HWND window);
    // Whether the control the step asks for takes the user's hand; one that is disabled (or missing) is
    // not touched: the step is refused, said under it with the control and its window, and the day ends
    // after the step (a disabled radio button clicked spins the terminal's thread in its group's walk).
    bool ControlTakes(HWND control);
    // A click on the dialog's button when it takes it (ControlTakes); whether it did.
    bool ClickEnabled(HWND dialog, int id);
};

// From here on the day meets a window that no step scripts instead of waiting for a user who is not
// there: a dialog of the module that finds no action queued (the terminal ends it), and a dialog that
// the module opened past the terminal, such as a system chooser, which a timer of the terminal's
// thread finds within a second and cancels. Each is said with Day::MeetUnscriptedWindow (windows.cpp).
void WatchUnscriptedWindows(Day& day);

using StepVerb = void (*)(Day& day, const std::string& args);
// A verb arms a dialog when the dialog it prepares opens in a later step ("dialog", "closing", ...).
struct VerbEntry {
    const char* verb;
    StepVerb play;
    bool armsLaterDialog;
};
// The terminal's own steps (terminal_steps.cpp): connect, pass, price, event, menu, toolbar, select,
// contextmenu, trade, wait, tick, prices, quickcommands, settings, until, dialog, die.
extern const VerbEntry kTerminalVerbs[];
extern const size_t kTerminalVerbCount;
// The exit code of a terminal whose book killed it ("die").
constexpr UINT kKilledExitCode = 9;
// The menu item (by position) or toolbar button (by position): its command id and text.
int MenuCommand(HostSim& sim, int position, std::string* text);
bool CommandEnabled(HostSim& sim, int id);
// Manual closing (dialogs.cpp): click, closepositions, closing, closingreport.
void PlayClick(Day& day, const std::string& args);
void PlayClosePositions(Day& day, const std::string& args);
void PlayClosing(Day& day, const std::string& args);
void PlayClosingReport(Day& day, const std::string& args);
// The rollovers' dialogs (rollover_dialog.cpp): rollover, rolloverreport, fxmarket, fxrollover, fxrolloverreport.
void PlayRollover(Day& day, const std::string& args);
void PlayRolloverReport(Day& day, const std::string& args);
void PlayFxMarket(Day& day, const std::string& args);
void PlayFxRollover(Day& day, const std::string& args);
void PlayFxRolloverReport(Day& day, const std::string& args);
// The margin positions rollover (margin_table.cpp): marginrollover, margintable.
void PlayMarginRollover(Day& day, const std::string& args);
void PlayMarginTable(Day& day, const std::string& args);
// The rollover orders window's context menu (orders_table.cpp).
void PlayOrdersTable(Day& day, const std::string& args);
// The module's windows (windows.cpp): windows, columns.
void PlayWindows(Day& day, const std::string& args);
void PlayColumns(Day& day, const std::string& args);
// A text as the book writes it, as the user types or pastes it: "\r", "\n" and "\t" give a carriage
// return, a line feed and a tab, "\\" one backslash; any other backslash stays as it is (sheet.cpp).
std::string TypedText(const std::string& written);
// The settings sheet (sheet.cpp); PlaySheetAccepted also says whether OK closed it, every page accepting.
void PlaySheet(Day& day, const std::string& args);
bool PlaySheetAccepted(Day& day, const std::string& args);
// Every transaction the terminal received so far, whole, as it got them (report.cpp): transactions.
void PlayTransactionTexts(Day& day, const std::string& args);

}  // namespace runner
