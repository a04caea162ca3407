// hostsim.exe: the simulated terminal loads the risk-manager module with a sample book and plays a
// trading day, then prints what happened and leaves its outputs in one folder.
//
//   hostsim.exe [--english] BOOK.ini OUTPUT-FOLDER
//
// The day has three parts: the set-up (the output folder, the module's settings and files, the market,
// the module loaded and started), the book played step by step through the table of verbs below (each
// verb's code lives with its scene), and the report of what the day left.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crash_report.h"
#include "hostsim.h"
#include "rules.h"

using namespace runner;

namespace {

// ----- set-up ----------------------------------------------------------------------------------------

struct SetUp {
    std::string iniName;
    std::string journal;
    std::string library;
    std::string outbox;
    std::string uidFolder;
    int interfaceVersion = 0;
    IniContent settingsBefore;
    std::string settingsAsGiven;  // the settings file's bytes as the book gave it
    std::string settingsHanded;   // and as the runner handed it to the module
};

// The output folder and the module's settings and files in it, so a run never changes the sample.
void PrepareOutputs(Day& day, SetUp& setUp) {
    HostSim& sim = day.sim;
    const std::string& book = day.book;
    const std::string& out = day.out;
    sim.Script().language = static_cast<WORD>(ReadBookInt(book, "Terminal", "Language", LANG_RUSSIAN));
    sim.Script().subLanguage = static_cast<WORD>(ReadBookInt(book, "Terminal", "SubLanguage", SUBLANG_DEFAULT));
    setUp.interfaceVersion = ReadBookInt(book, "Terminal", "InterfaceVersion", kHostInterfaceVersion);

    setUp.iniName = ReadBook(book, "Terminal", "ModuleIni", "vantrel.ini");
    day.iniPath = out + "\\" + setUp.iniName;
    const std::string& iniPath = day.iniPath;
    CopyFileA((day.bookFolder + "\\" + setUp.iniName).c_str(), iniPath.c_str(), FALSE);
    setUp.settingsAsGiven = ReadBytes(iniPath);
    // The module's database: the settings' data source, an SQLite file in the output folder, set up
    // whenever the settings log margin-call notices or the closing there.
    char setting[256] = {};
    GetPrivateProfileStringA("Vantrel2", "DbDSN", "", setting, sizeof setting, iniPath.c_str());
    day.databaseDsn = setting;
    GetPrivateProfileStringA("Vantrel2", "ClosingLogDBTableName", "PortfolioLog", setting, sizeof setting, iniPath.c_str());
    day.closingLogTable = setting;
    // The margin-call table is there before the day's settings sheet switches its log on.
    GetPrivateProfileStringA("Vantrel2", "DBTableName", "MCalls", setting, sizeof setting, iniPath.c_str());
    day.marginCallTable = setting;
    const bool logged = GetPrivateProfileIntA("Vantrel2", "SaveMCToDB", 0, iniPath.c_str()) != 0 ||
                        GetPrivateProfileIntA("Vantrel2", "SaveCLosingLogToDB", 0, iniPath.c_str()) != 0;
    day.databaseReady = logged && PrepareDatabase(day.databaseDsn, day.closingLogTable, day.marginCallTable, iniPath);
    const std::string server = DatabaseServerName();
    if (!server.empty()) {
        day.report.Line("The module's database: data source " + day.databaseDsn + " on a " + server + " server started for the day");
    }
    // Margin-call notices: the clients' e-mail and user-id pair files and the UID message folder lie in
    // the output folder too, and the mail library writes its messages there.
    const char kChannelsSection[] = "Vantrel2";
    setUp.outbox = out + "\\outbox";
    setUp.uidFolder = out + "\\mc2y";
    CreateDirectoryA(setUp.uidFolder.c_str(), nullptr);
    // The summary counts this day's notices and pictures only: an earlier run's go first.
    for (const auto& [folder, pattern] : {std::make_pair(setUp.outbox, "*.eml"), std::make_pair(setUp.uidFolder, "*.txt"),
                                          std::make_pair(out, "*.png")}) {
        for (const std::string& name : FilesIn(folder, pattern)) DeleteFileA((folder + "\\" + name).c_str());
    }
    // The runner's own keys go into their lines alone: every other byte of the file stays as the user
    // wrote it, which the day's end shows.
    WriteSettingsKey(iniPath, kChannelsSection, "MC2YFolders", setUp.uidFolder);
    for (const BookFile& file : kBookFiles) {
        const std::string name = ReadBook(book, "Terminal", file.bookKey, "");
        if (name.empty()) continue;
        CopyFileA((day.bookFolder + "\\" + name).c_str(), (out + "\\" + name).c_str(), FALSE);
        WriteSettingsKey(iniPath, file.section, file.key, out + "\\" + name);
    }
    SetMailOutbox(setUp.outbox);
    // The settings name message templates relative to the terminal's folder, where its templates folder
    // "VantrelTemplates" lies; here that folder lies in the output folder, so they are named from there.
    // So is a relative folder of the donors' orders files, made there.
    for (const auto& section : ReadIniContent(iniPath)) {
        for (const auto& key : section.second) {
            const std::string& value = key.second;
            const bool relative = !value.empty() && value[0] != '\\' && value[0] != '/' && value.find(':') == std::string::npos;
            const bool folder = _strnicmp(key.first.c_str(), "DonorsOrdersTri", 15) == 0;
            if ((key.first.find("TemplateFile") == std::string::npos && !folder) || !relative) continue;
            if (folder) {
                // An earlier run's files go, as its other outputs do.
                CreateDirectoryA((out + "\\" + value).c_str(), nullptr);
                for (const std::string& name : FilesIn(out + "\\" + value, "*.tri")) DeleteFileA((out + "\\" + value + "\\" + name).c_str());
            }
            WriteSettingsKey(iniPath, section.first, key.first, out + "\\" + value);
        }
    }
}

// The menu and the toolbar: whole when first shown, then only the lines that changed, so that the
// steps of the day are not lost among their repeats.
class MenuWatch {
public:
    void Show(HostSim& sim, Report& report) {
        std::vector<std::string> lines;
        for (const auto& menu : sim.Menus()) {
            lines.push_back("Menu \"" + menu.first + "\":");
            for (const std::string& item : MenuItems(menu.second)) lines.push_back("  " + item);
        }
        const std::vector<std::string> buttons = ToolbarButtons();
        lines.push_back("Toolbar: " + std::to_string(buttons.size()) + " buttons");
        for (const std::string& button : buttons) lines.push_back("  " + button);
        if (lines == m_shown) return;
        if (m_shown.empty() || lines.size() != m_shown.size()) {
            for (const std::string& line : lines) report.Line("  " + line);
        } else {
            // Same shape: each changed line with the menu or toolbar it belongs to.
            std::string owner;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].compare(0, 2, "  ") != 0) owner = lines[i].substr(0, lines[i].find(':'));
                if (lines[i] == m_shown[i]) continue;
                std::string now = lines[i], was = m_shown[i];
                now.erase(0, now.find_first_not_of(' '));
                was.erase(0, was.find_first_not_of(' '));
                report.Line("  " + owner + " now: " + now + " (was: " + was + ")");
            }
        }
        m_shown = std::move(lines);
    }

private:
    std::vector<std::string> m_shown;
};

// The message window's lines since the last step. The module's workers (the mail sender, the database
// writer) write from threads of their own while the step plays, so their lines of one step can come in
// either order from run to run: a run of consecutive worker lines is shown grouped by worker, in a fixed
// order, each worker's lines in the order it wrote them. The window is read through a copy, as a worker
// may be adding a line.
std::vector<HostMessageLine> StepMessageLines(const HostSim& sim, size_t& shown) {
    const std::vector<HostMessageLine> all = sim.MessageWindowCopy();
    std::vector<HostMessageLine> lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(shown, all.size())), all.end());
    shown = all.size();
    for (auto run = lines.begin(); run != lines.end();) {
        if (!run->fromWorker) {
            ++run;
            continue;
        }
        auto end = std::find_if(run, lines.end(), [](const HostMessageLine& line) { return !line.fromWorker; });
        std::stable_sort(run, end, [](const HostMessageLine& a, const HostMessageLine& b) { return a.label < b.label; });
        run = end;
    }
    return lines;
}

// The journal an earlier run left beside the terminal's program goes, so that the day starts without
// one, unless the book keeps it ([Terminal] EarlierJournal=keep): the terminal started again after a
// day that was killed, whose journal the module reads back. The kept journal's entries are shown.
// The module's log of appends beside the journal, which holds the passes since the journal was last
// written whole, goes and stays with it; only the module reads it, so only its size is shown.
void EarlierJournal(Day& day, const std::string& journal) {
    const std::string log = journal + ".log";
    if (ReadBook(day.book, "Terminal", "EarlierJournal", "") != "keep") {
        if (DeleteFileA(journal.c_str())) day.report.Line("Journal of an earlier run removed");
        if (DeleteFileA(log.c_str())) day.report.Line("Log of appends of an earlier run removed");
        return;
    }
    bool readable = false;
    const std::vector<std::string> changes = JournalLines(journal, &readable);
    day.report.Line(readable ? "Journal of an earlier run kept: " + std::to_string(changes.size()) + " status changes"
                             : std::string("No journal of an earlier run to keep"));
    for (const std::string& line : changes) day.report.Line("  " + line);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExA(log.c_str(), GetFileExInfoStandard, &data)) {
        const unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        day.report.Line("Log of appends of an earlier run kept: " + std::to_string(bytes) + " bytes");
    }
}

// The terminal's own windows (its main frame, the frame's MDI client and the parent of the plug-ins'
// toolbar bands) exist before it loads a plug-in. A Wine process whose display driver did not load (its
// display or the desktop's explorer not there when it first needed them) can make no window at all for
// the rest of its life: its first one, once made inside the module's start-up, had the module refuse to
// start for want of its toolbar (error 6), where the terminal itself could not run. Such a terminal
// starts again as a new process, a few times, and then gives up saying why; the module is never loaded.
constexpr int kWindowAttempts = 3;
constexpr UINT kNoWindowsExitCode = 5;
constexpr char kAttemptVariable[] = "HOSTSIM_WINDOW_ATTEMPT";

// True when the terminal's windows are made; otherwise the exit code of the day played by a new
// process (or of the terminal giving up) goes into `exitCode`.
bool TerminalWindowsMade(HostSim& sim, int* exitCode) {
    if (sim.MainWindow() && sim.MdiClient() && sim.ToolbarParent()) return true;
    const DWORD error = GetLastError();
    char text[16] = {};
    const int attempt = GetEnvironmentVariableA(kAttemptVariable, text, sizeof text) ? atoi(text) : 1;
    fprintf(stderr, "hostsim: the terminal's windows could not be made (error %lu, attempt %d of %d)\n", error,
            attempt, kWindowAttempts);
    *exitCode = static_cast<int>(kNoWindowsExitCode);
    if (attempt >= kWindowAttempts) return false;
    snprintf(text, sizeof text, "%d", attempt + 1);
    SetEnvironmentVariableA(kAttemptVariable, text);
    Sleep(1000);
    std::wstring command = GetCommandLineW();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        fprintf(stderr, "hostsim: the terminal could not start again (error %lu)\n", GetLastError());
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = kNoWindowsExitCode;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    *exitCode = static_cast<int>(code);
    return false;
}

// The module loaded into the terminal and started with its settings; false (with the reason in the
// summary) when either is refused.
bool StartModule(Day& day, SetUp& setUp, MenuWatch& menus) {
    HostSim& sim = day.sim;
    PluginHost& host = day.host;
    Report& report = day.report;
    // The module keeps its journal, and the database rows it could not write yet, beside the terminal's
    // program; the day starts without either, so that no row of an earlier run reaches today's database.
    setUp.journal = ExeFolder() + "\\Vantrel.dat";
    EarlierJournal(day, setUp.journal);
    if (DeleteFileA((ExeFolder() + "\\VantrelDB.dat").c_str())) {
        report.Line("Database rows kept by an earlier run removed");
    }
    setUp.library = ExeFolder() + "\\" + ReadBook(day.book, "Terminal", "Module", "Vantrel.dll");
    std::string error;
    if (!host.Load(setUp.library, &error)) {
        report.Line("hostsim: " + error);
        return false;
    }
    report.Line("Loaded " + setUp.library);
    const PluginHost::StartResult start = host.StartEx(day.iniPath, setUp.interfaceVersion);
    WaitForQuietMessageWindow(sim, kWorkersStart, kWorkersBound);
    day.ShowMessageBoxes();
    if (!start.result) {
        report.Line("Start-up refused: error " + std::to_string(start.errorCode) + ": " + start.errorText);
        return false;
    }
    char text[64];
    snprintf(text, sizeof text, "Start-up: accepted (interface 0x%X)", setUp.interfaceVersion);
    report.Line(text);
    int moduleVersion = 0;
    if (host.Callbacks().OnHostRequest(kRequestInterfaceVersion, &moduleVersion, sizeof moduleVersion)) {
        snprintf(text, sizeof text, "Module interface version: 0x%X", moduleVersion);
        report.Line(text);
    }
    report.Line("Settings loaded from " + setUp.iniName + ": " + std::to_string(setUp.settingsBefore.size()) +
                " sections, " + std::to_string(CountKeys(setUp.settingsBefore)) + " keys");
    for (const HostMessageLine& line : StepMessageLines(sim, day.messagesShown)) report.Line("Message window: " + line.text);
    report.Line("Command ids registered: " + std::to_string(sim.LiveCommandIds().size()));
    report.Line("The module's menu and toolbar:");
    menus.Show(sim, report);
    // The terminal tells the module its fonts and list metrics, which size the columns of its tables.
    if (host.Callbacks().SetHostAppearance) {
        const HOST_APPEARANCE look = TerminalAppearance();
        host.Callbacks().SetHostAppearance(&look);
        report.Line("Appearance: list lines of 18 pixels, characters 7 pixels wide");
    }
    host.Callbacks().SubscribeHostData(0);
    if (host.Callbacks().LoadStatusChanges) host.Callbacks().LoadStatusChanges();
    // What the module says as it reads its journal back (a journal or log it could not read whole, kept
    // aside) belongs to the start-up, before the first step.
    for (const HostMessageLine& line : StepMessageLines(sim, day.messagesShown)) report.Line("Message window: " + line.text);
    return true;
}

// ----- the book, step by step ----------------------------------------------------------------------

struct BookStep {
    int number;
    std::string verb, args;
    std::vector<std::string> heading;  // the book's comment lines above the step: its scene's heading
};

// The steps of [Day] with the comments above them. The comments are read from the file itself, as the
// settings functions skip them; a step with no comment above it stays in the scene before it.
std::vector<BookStep> ReadSteps(const std::string& book) {
    std::map<int, std::vector<std::string>> headings;
    if (FILE* file = fopen(book.c_str(), "rb")) {
        char buffer[4096];
        bool inDay = false;
        std::vector<std::string> comment;
        while (fgets(buffer, sizeof buffer, file)) {
            std::string line = buffer;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!line.empty() && line[0] == '[') {
                inDay = line == "[Day]";
                comment.clear();
            } else if (inDay && !line.empty() && line[0] == ';') {
                line.erase(0, 1);
                line.erase(0, line.find_first_not_of(' '));
                comment.push_back(line);
            } else if (inDay && line.compare(0, 4, "Step") == 0) {
                if (!comment.empty()) headings[atoi(line.c_str() + 4)] = comment;
                comment.clear();
            } else {
                comment.clear();
            }
        }
        fclose(file);
    }
    std::vector<BookStep> steps;
    for (int n = 1;; ++n) {
        const std::string step = ReadBook(book, "Day", ("Step" + std::to_string(n)).c_str(), "");
        if (step.empty()) break;
        const size_t space = step.find(' ');
        steps.push_back({n, step.substr(0, space), space == std::string::npos ? std::string() : step.substr(space + 1),
                         headings[n]});
    }
    return steps;
}

const VerbEntry kSceneVerbs[] = {
    {"click", PlayClick, false},
    {"closepositions", PlayClosePositions, false},
    {"closing", PlayClosing, true},
    {"closingreport", PlayClosingReport, false},
    {"rollover", PlayRollover, true},
    {"rolloverreport", PlayRolloverReport, false},
    {"fxmarket", PlayFxMarket, false},
    {"fxrollover", PlayFxRollover, true},
    {"fxrolloverreport", PlayFxRolloverReport, false},
    {"marginrollover", PlayMarginRollover, false},
    {"margintable", PlayMarginTable, false},
    {"orderstable", PlayOrdersTable, false},
    {"windows", PlayWindows, false},
    {"columns", PlayColumns, false},
    {"sheet", PlaySheet, false},
    {"transactions", PlayTransactionTexts, false},
};

const VerbEntry* FindVerb(const std::string& verb) {
    for (size_t i = 0; i < kTerminalVerbCount; ++i) {
        if (verb == kTerminalVerbs[i].verb) return &kTerminalVerbs[i];
    }
    for (const VerbEntry& entry : kSceneVerbs) {
        if (verb == entry.verb) return &entry;
    }
    return nullptr;
}

// The keys of the module's INI file that the step changed, by section; every change of the day also
// goes to the file settings-changes.txt.
void ShowSettingsChanges(Day& day, IniContent& seen, std::vector<std::string>& allChanges) {
    const IniContent now = ReadIniContent(day.iniPath);
    const std::map<std::string, std::vector<std::string>> changed = ChangedKeysBySection(seen, now, day.stepKeys);
    seen = now;
    if (changed.empty()) return;
    size_t count = 0;
    for (const auto& section : changed) count += section.second.size();
    day.report.Line("  The settings file changed: " + std::to_string(count) + (count == 1 ? " key" : " keys"));
    allChanges.push_back("Step " + std::to_string(day.step) + ":");
    constexpr size_t kShown = 6;
    for (const auto& section : changed) {
        std::string keys;
        for (size_t i = 0; i < section.second.size() && i < kShown; ++i) keys += (i ? ", " : "") + section.second[i];
        if (section.second.size() > kShown) {
            keys += " and " + std::to_string(section.second.size() - kShown) + " more (settings-changes.txt)";
        }
        day.report.Line("    [" + section.first + "] " + keys);
        for (const std::string& key : section.second) allChanges.push_back("  [" + section.first + "] " + key);
    }
}

void PlayBook(Day& day, MenuWatch& menus, std::vector<std::string>& settingsChanges, DayRules& rules) {
    HostSim& sim = day.sim;
    IniContent seen = ReadIniContent(day.iniPath);
    for (const BookStep& step : ReadSteps(day.book)) {
        // A window that no step scripts, or a step refused, ends the day: the steps after it were not
        // meant for what follows.
        if (day.unscriptedWindows || day.refusedControls) break;
        day.step = step.number;
        day.stepText = step.verb + (step.args.empty() ? "" : " " + step.args);
        test_support::SetCrashContext("at step " + std::to_string(step.number) + " (\"" + day.stepText + "\")");
        day.stepKeys.clear();
        day.showState = false;
        day.report.Scene(step.heading);
        StepClockStarts(step.number, day.stepText);
        const VerbEntry* entry = FindVerb(step.verb);
        rules.BeforeStep(day);
        if (entry) {
            entry->play(day, step.args);
        } else {
            day.Say("(unknown step \"" + step.verb + " " + step.args + "\")");
        }
        // An action meant for a dialog that did not open would run in a later step's dialog, with this
        // step's variables gone: it goes with its step, unless the step only prepares a later dialog.
        if (!entry || !entry->armsLaterDialog) day.DropUnusedActions();
        day.ShowMessageBoxes();
        for (const HostMessageLine& line : StepMessageLines(sim, day.messagesShown)) {
            day.report.Line("  Message window: " + line.text);
        }
        ShowSettingsChanges(day, seen, settingsChanges);
        rules.AfterStep(day, step.verb, step.args);
        if (day.showState) menus.Show(sim, day.report);
        StepClockStops();
        if (day.unscriptedWindows) {
            day.report.Line("The day ends at step " + std::to_string(step.number) + ": it met a window that no step scripts");
        } else if (day.refusedControls) {
            day.report.Line("The day ends at step " + std::to_string(step.number) + ": it asked for a control that is disabled");
        }
    }
    day.stepText.clear();
    test_support::SetCrashContext("after the last step");
}

// ----- the report of the day ---------------------------------------------------------------------------

// "Ошибка открытия файла ... (Файл не найден.)" and the like: a file the module looked for and did not
// find. The book names the files whose absence it scripts ([Terminal] ScriptedMissingFiles=NAME,...);
// any other is a fault of the sample or the module, and fails the day.
std::vector<std::string> UnscriptedFileNotFound(const Report& report, const std::string& book) {
    const std::vector<std::string> scripted = SplitText(ReadBook(book, "Terminal", "ScriptedMissingFiles", ""), ',');
    static const char* const kSigns[] = {"\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB \xD0\xBD\xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD",  // "Файл не найден" (UTF-8)
                                         "File not found", "file not found", "cannot find the file"};
    std::vector<std::string> found;
    for (const std::string& line : report.Body()) {
        bool missing = false;
        for (const char* sign : kSigns) missing = missing || line.find(sign) != std::string::npos;
        if (!missing) continue;
        bool expected = false;
        for (const std::string& name : scripted) expected = expected || (!name.empty() && line.find(name) != std::string::npos);
        if (!expected) found.push_back(line);
    }
    return found;
}

// The orders the terminal received, by kind (the action and the class) and by the answer it gave.
void OrderFigures(Day& day) {
    const HostMarket& market = day.sim.Market();
    std::map<std::string, std::map<std::string, int>> kinds;
    for (const SimSentTransaction& sent : market.sentTransactions) {
        const std::map<std::string, std::string> fields = SplitTransactionText(sent.text);
        auto field = [&fields](const char* name) {
            auto it = fields.find(name);
            return it == fields.end() ? std::string() : it->second;
        };
        static const std::map<std::string, std::string> kActions = {
            {"NEW_ORDER", "orders"},
            {"KILL_ORDER", "kills of orders"},
            {"NEW_NEG_DEAL", "negotiated-deal orders"},
            {"KILL_NEG_DEAL", "kills of negotiated-deal orders"},
            {"SEND_SMS", "SMS notices"}};
        const auto action = kActions.find(SentAction(market, sent));
        std::string kind = action != kActions.end() ? action->second : "transactions " + SentAction(market, sent);
        const std::string classCode = field("CLASSCODE");
        if (!classCode.empty()) kind += " in " + classCode;
        std::string state;
        if (sent.requestId == 0) state = "refused when sent";
        else if (sent.answeredStatus == 0) state = "not answered";
        else if (sent.answeredStatus == 3) state = "done";
        else state = "rejected";
        ++kinds[kind][state];
    }
    int total = 0;
    for (const auto& kind : kinds) {
        for (const auto& state : kind.second) total += state.second;
    }
    day.report.Figure("Orders the terminal received: " + std::to_string(total));
    for (const auto& kind : kinds) {
        std::string states;
        int count = 0;
        for (const auto& state : kind.second) {
            states += (states.empty() ? "" : ", ") + std::to_string(state.second) + " " + state.first;
            count += state.second;
        }
        day.report.Figure("  " + kind.first + ": " + std::to_string(count) + " (" + states + ")");
    }
    // The exchange's rows of the negotiated deals: active, killed (flag 2) or filled.
    int filled = 0, killed = 0, active = 0;
    for (const HOST_NEG_DEAL_ORDER_ROW& row : market.negDealOrders) ++((row.flags & 1) ? active : (row.flags & 2) ? killed : filled);
    day.report.Figure("  negotiated-deal orders on the exchange: " + std::to_string(filled) + " filled, " + std::to_string(killed) +
                      " killed, " + std::to_string(active) + " still active");
}

// The values of the user's settings and files, which the module's texts quote as they stand: each
// section, key and value, and each item of a list, of the module's settings file as the day began and
// ended and of the pair files and REPO templates the book gives, and the values its steps type.
std::set<std::string> UserValues(const Day& day, const SetUp& setUp) {
    std::set<std::string> values;
    auto add = [&values](const std::string& key, const std::string& value) {
        values.insert(key);
        values.insert(value);
        for (const std::string& item : SplitText(value, ',')) values.insert(item);
    };
    for (const IniContent& content : {setUp.settingsBefore, ReadIniContent(day.iniPath)}) {
        for (const auto& section : content) {
            values.insert(section.first);
            for (const auto& key : section.second) add(key.first, key.second);
        }
    }
    for (const BookFile& file : kBookFiles) {
        const std::string name = ReadBook(day.book, "Terminal", file.bookKey, "");
        FILE* opened = name.empty() ? nullptr : fopen((day.out + "\\" + name).c_str(), "rb");
        if (!opened) continue;
        char line[4096];
        while (fgets(line, sizeof line, opened)) {
            std::string text = line;
            while (!text.empty() && strchr("\r\n ", text.back())) text.pop_back();
            const size_t equals = text.find('=');
            if (!text.empty() && text[0] == '[' && text.back() == ']') values.insert(text.substr(1, text.size() - 2));
            else if (equals != std::string::npos) add(text.substr(0, equals), text.substr(equals + 1));
        }
        fclose(opened);
    }
    for (const BookStep& step : ReadSteps(day.book)) {
        for (const std::string& change : SplitText(step.args, ';')) {
            const size_t equals = change.find('=');
            if (equals != std::string::npos) values.insert(change.substr(equals + 1));
        }
    }
    values.erase(std::string());
    return values;
}

// Shut-down, the journal read back after a restart, the notices of the day, and the day in figures;
// false when the day showed what must fail it.
bool ReportDay(Day& day, const SetUp& setUp, std::vector<std::string>& settingsChanges, DayRules& rules) {
    HostSim& sim = day.sim;
    PluginHost& host = day.host;
    Report& report = day.report;
    report.Scene({"The day's end: the terminal shuts the module down, and what the day left behind."});
    const bool shutDown = host.Shutdown();
    report.Line(std::string("Shut-down: ") + (shutDown ? "done" : "refused"));
    day.ShowMessageBoxes();
    for (const HostMessageLine& line : StepMessageLines(sim, day.messagesShown)) {
        report.Line("  Message window: " + line.text);
    }
    const size_t before = settingsChanges.size();
    IniContent seen = setUp.settingsBefore;
    const int stepOfDay = day.step;
    day.step = 0;
    day.stepKeys.clear();
    ShowSettingsChanges(day, seen, settingsChanges);  // the whole day's, from the start
    day.step = stepOfDay;
    if (settingsChanges.size() > before) settingsChanges[before] = "The whole day, at shut-down:";
    else report.Line("  The settings file: every key as at the start");
    // What the close-positions dialog remembers for its next opening.
    std::string remembered;
    for (const char* key : {"ClosePosLastCriticFundsLevel", "ClosePosLastDangerFundsLevel", "ClosePosLastClosingMarginLevel",
                            "ClosePosLastRestrictionMarginLevel", "ClosePosLastFutParam"}) {
        char value[256] = {};
        GetPrivateProfileStringA("Vantrel2", key, "", value, sizeof value, day.iniPath.c_str());
        remembered += std::string(remembered.empty() ? "" : ", ") + key + "=" + value;
    }
    report.Line("The close-positions dialog remembers: " + remembered);
    WriteLinesWhole(day.out + "\\settings-changes.txt", settingsChanges);
    report.Line("Menus left in the terminal: " + std::to_string(sim.Menus().size()) +
                ", command ids left: " + std::to_string(sim.LiveCommandIds().size()) +
                ", toolbar bands left: " + std::to_string(sim.ToolbarBands().size()));
    // A module still loaded after its shut-down would be handed to the restart below as it stands, started
    // and with its state: the day fails, saying so.
    const bool unloaded = host.Unload();
    if (!unloaded) report.Line("The module stayed loaded after its shut-down");
    // The day's lines end here: the restart below only reads the journal back, and its workers' lines
    // depend on how far they got before that second shut-down.
    const std::vector<HostMessageLine> messageLinesOfTheDay = sim.MessageWindowCopy();
    // The margin-call lines: the module's notices and what it says of them, under the label "Margin Call".
    const size_t marginCallLines = std::count_if(messageLinesOfTheDay.begin(), messageLinesOfTheDay.end(),
                                                 [](const HostMessageLine& line) { return line.label == "Margin Call"; });

    bool readable = false;
    const std::vector<std::string> changes = JournalLines(setUp.journal, &readable);
    CopyFileA(setUp.journal.c_str(), (day.out + "\\Vantrel.dat").c_str(), FALSE);
    report.Line(readable ? "Status changes of the day (journal Vantrel.dat): " + std::to_string(changes.size())
                         : std::string("Status-change journal: not written"));
    for (const std::string& line : changes) report.Line("  " + line);
    // A restart reads the journal back and writes it again at its shut-down.
    std::string error;
    bool restarted = !readable;  // no journal to read back, no restart
    std::string journalAfterRestart = readable ? "the restart failed" : "no journal to read back";
    if (readable && unloaded && host.Load(setUp.library, &error) && host.StartEx(day.iniPath, setUp.interfaceVersion).result) {
        if (host.Callbacks().LoadStatusChanges) host.Callbacks().LoadStatusChanges();
        host.Shutdown();
        restarted = host.Unload();
        if (!restarted) report.Line("The module stayed loaded after its shut-down on the restart");
        day.ShowMessageBoxes();
        bool again = false;
        const std::vector<std::string> kept = JournalLines(setUp.journal, &again);
        journalAfterRestart = std::to_string(kept.size()) + " status changes" +
                              (kept == changes ? ", the same as before" : ", NOT the same as before");
        report.Line("After a restart the journal holds " + journalAfterRestart);
    } else if (readable && unloaded) {
        report.Line("The restart failed: " + (error.empty() ? std::string("the module refused to start") : error));
    }
    // The runner and the module write their keys into their lines: every other byte of the settings file
    // is as the book gave it.
    size_t keysChanged = 0;
    const std::vector<std::string> moved =
        SettingsBytesMoved(setUp.settingsAsGiven, setUp.settingsHanded, ReadBytes(day.iniPath), &keysChanged);
    report.Line("The settings file after the day, outside the " + std::to_string(keysChanged) + " keys whose values changed: " +
                (moved.empty() ? std::string("every byte as the book gave it") : "lines moved:"));
    for (const std::string& line : moved) report.Line("  " + line);
    const std::vector<HostCall> traderMessages = sim.CallsTo(host_entry::SendUserMessage);
    report.Line("Trader messages: " + std::to_string(traderMessages.size()));
    for (const HostCall& call : traderMessages) {
        const std::string shown = call.args.substr(0, call.args.find('\n'));
        report.Line("  " + shown + (shown.size() < call.args.size() ? " ..." : ""));
    }
    const std::vector<std::string> mails = FilesIn(setUp.outbox, "*.eml");
    report.Line("E-mails in the outbox: " + std::to_string(mails.size()));
    for (const std::string& name : mails) {
        report.Line("  " + name + ": " + MailHeader(setUp.outbox + "\\" + name, "To: ") + "; " +
                    MailHeader(setUp.outbox + "\\" + name, "Subject: "));
    }
    const std::vector<std::string> uidFiles = FilesIn(setUp.uidFolder, "*.txt");
    report.Line("UID message files: " + std::to_string(uidFiles.size()));
    for (const std::string& name : uidFiles) report.Line("  " + name);
    // The donors' orders that the position rollover wrote into transaction files, line by line.
    char triFolder[MAX_PATH] = {};
    GetPrivateProfileStringA("Vantrel2", "DonorsOrdersTri2", "", triFolder, sizeof triFolder, day.iniPath.c_str());
    if (triFolder[0]) {
        const std::vector<std::string> triFiles = FilesIn(triFolder, "*.tri");
        report.Line("Donors' orders files in " + std::string(triFolder) + ": " + std::to_string(triFiles.size()));
        for (const std::string& name : triFiles) {
            report.Line("  " + name + ":");
            if (FILE* file = fopen((std::string(triFolder) + "\\" + name).c_str(), "rb")) {
                char line[2048];
                while (fgets(line, sizeof line, file)) {
                    std::string text = line;
                    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                    report.Line("    " + text);
                }
                fclose(file);
            }
        }
    }
    for (const std::string& text : sim.LibraryFailures()) report.Line("Library not loaded: " + text);
    // The notices of the passes after the sheet switched the margin-call log on, read back.
    std::vector<std::string> notices;
    if (day.databaseReady) {
        // Counted once the shut-down has let the writer write all it was given: what the day did, not
        // what the writer had reached when a step read the table.
        day.closingLogRows = DatabaseRows(day.databaseDsn, day.closingLogTable, 0).size();
        notices = MarginCallRows(day.databaseDsn, day.marginCallTable, 1);
        report.Line("Margin-call notices in database table " + day.marginCallTable + ": " + std::to_string(notices.size()) +
                    " (date | time | kind | client | firm | subject)");
        for (const std::string& row : notices) report.Line("  " + row);
    }
    const std::vector<std::string> unscripted = UnscriptedFileNotFound(report, day.book);
    NoticeOutputs outputs;
    for (const std::string& name : mails) outputs.mailRecipients.push_back(MailHeader(setUp.outbox + "\\" + name, "To: "));
    outputs.uidFiles = uidFiles;
    for (const HostCall& call : traderMessages) outputs.traderMessages.push_back(call.args);
    outputs.databaseRows = notices;
    outputs.messageLines = messageLinesOfTheDay;
    rules.CheckNotices(day, outputs);
    rules.CheckValues(day);
    rules.CheckNoticeTexts(day, outputs);
    const bool held = rules.Show(day);

    // The day in figures: one screen, checked by CI.
    report.Figure("== The day in figures");
    report.Figure("Status changes: " + std::to_string(changes.size()));
    report.Figure("Notices: e-mails " + std::to_string(mails.size()) + ", UID files " + std::to_string(uidFiles.size()) +
                  ", trader messages " + std::to_string(traderMessages.size()) + ", margin-call lines in the message window " +
                  std::to_string(marginCallLines) + ", database rows " + std::to_string(notices.size()));
    report.Figure("Message-window lines: " + std::to_string(messageLinesOfTheDay.size()));
    OrderFigures(day);
    report.Figure("Database rows: " + (day.databaseReady ? day.closingLogTable + " " + std::to_string(day.closingLogRows) + ", " +
                                                              day.marginCallTable + " " + std::to_string(notices.size())
                                                        : std::string("no database set up")));
    std::string pictures;
    for (const std::string& name : day.pictures) pictures += (pictures.empty() ? "" : ", ") + name;
    report.Figure("Pictures: " + std::to_string(day.pictures.size()) + (pictures.empty() ? "" : " (" + pictures + ")"));
    report.Figure("The journal after a restart: " + journalAfterRestart);
    report.Figure("Unscripted file-not-found messages: " + std::to_string(unscripted.size()));
    for (const std::string& line : unscripted) report.Figure("  " + line);
    // The settings name the database's tables, which the module's texts show as they are named.
    const std::vector<std::string> foreign =
        TextsOutOfLanguage(sim, {day.marginCallTable, day.closingLogTable}, UserValues(day, setUp));
    report.Figure("Texts of the module not in the terminal's language: " + std::to_string(foreign.size()));
    for (const std::string& line : foreign) report.Figure("  " + line);
    // What a fresh machine must show: every library the module asked the terminal for was there, and the
    // closing log reached its database.
    report.Figure("Libraries the terminal could not load: " + std::to_string(sim.LibraryFailures().size()));
    report.Figure("Closing-log rows in the database: " + std::to_string(day.closingLogRows));
    report.Figure("Outputs are in " + day.out);
    return unscripted.empty() && foreign.empty() && unloaded && restarted && held;
}

}  // namespace

int main(int argc, char** argv) {
    // A crash of the module (or of the terminal) ends the day at once, said with the step it came in,
    // instead of waiting in the debugger's crash dialog until the test's time runs out.
    test_support::EndOnCrash("hostsim");
    test_support::SetCrashContext("before the first step");
    // With --english the terminal speaks English whatever the book's [Terminal] Language says.
    const bool english = argc > 1 && strcmp(argv[1], "--english") == 0;
    if (english) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: hostsim [--english] BOOK.ini OUTPUT-FOLDER\n");
        return 2;
    }
    // The paths as the platform writes them, so that the summary names every file one way.
    auto platformPath = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    const std::string written = platformPath(argv[1]);
    const std::string out = platformPath(argv[2]);
    if (GetFileAttributesA(written.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "hostsim: the book %s does not exist\n", written.c_str());
        return 2;
    }
    // A book saved as UTF-8 is played from a copy in the terminal's code page, in the output folder.
    std::string fault;
    const std::string book = BookInCodePage(written, out + "\\book-in-code-page.ini", &fault);
    std::vector<std::string> problems;
    if (book.empty()) problems.push_back(fault);
    else problems = BookProblems(book, FolderOf(written), [](const std::string& verb) { return FindVerb(verb) != nullptr; });
    if (!problems.empty()) {
        fprintf(stderr, "hostsim: the book %s cannot be played:\n", written.c_str());
        for (const std::string& problem : problems) fprintf(stderr, "  %s: %s\n", written.c_str(), problem.c_str());
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    if (int exitCode = 0; !TerminalWindowsMade(sim, &exitCode)) return exitCode;
    // The terminal's windows have the system's rich edit control, which the module's dialogs use too (the
    // text of a notice sent by hand): a dialog whose control class is not there is never made.
    LoadLibraryA("riched20.dll");
    CreateDirectoryA(out.c_str(), nullptr);
    Report report(out + "\\summary.txt");
    const std::string title = "The trading day of " + written + " as the risk manager saw it";
    // The day's figures read every text the module's dialogs and pages showed.
    sim.RecordDialogTexts(true);
    PluginHost host;
    Day day{sim, host, host.Callbacks(), report};
    day.book = book;
    day.bookFolder = FolderOf(written);
    day.out = out;
    WatchUnscriptedWindows(day);
    WatchStepTimes(report, title, ReadBookInt(book, "Terminal", "StepSeconds", kStepSeconds));

    report.Scene({"The terminal starts and loads the module with its settings."});
    SetUp setUp;
    PrepareOutputs(day, setUp);
    if (english) {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    }
    setUp.settingsBefore = ReadIniContent(day.iniPath);
    setUp.settingsHanded = ReadBytes(day.iniPath);
    // The message templates' folder "VantrelTemplates" lies in the output folder, filled from the sample's.
    sim.Script().templatesParentFolder = out;
    const int templates = CopyFolderFiles(day.bookFolder + "\\VantrelTemplates", out + "\\VantrelTemplates");
    report.Line("Message templates: " + std::to_string(templates) + " files in VantrelTemplates");
    sim.SetTradeDate(ReadBookInt(book, "Terminal", "TradeDate", 0));
    SetMailDate(sim.TradeDate());
    SetMailLanguage(sim.Script().language);
    LoadMarket(book, sim.Market());
    SetPrices(sim.Market(), ReadBook(book, "Market", "Prices", ""));
    MenuWatch menus;
    StepClockStarts(0, "The module's start");
    if (!StartModule(day, setUp, menus)) {
        report.Write(title);
        return 1;
    }
    StepClockStops();

    std::vector<std::string> settingsChanges;
    DayRules rules;
    PlayBook(day, menus, settingsChanges, rules);

    StepClockStarts(0, "The day's end");
    const bool sound = ReportDay(day, setUp, settingsChanges, rules);
    StepClockStops();
    if (!report.Write(title)) fprintf(stderr, "hostsim: the summary could not be written\n");
    return sound && !day.unscriptedWindows && !day.refusedControls ? 0 : 1;
}
