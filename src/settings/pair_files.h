// Pair files: which e-mail addresses (kind 0) and which user ids (kind 1) a client's margin-call
// notices go to. A file is read on a worker thread into a job of its own, and the job is handed to the
// user-interface thread, where the settings install its map.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

constexpr int kEMailPairKind = 0;
constexpr int kUIDPairKind = 1;
constexpr int kPairKindCount = 2;
// How long shut-down waits for a loader that is still reading.
constexpr DWORD kPairLoaderStopWaitMs = 2000;

// (client text, firm text) as the file writes them; an empty firm serves every firm without an entry.
using PAIR_KEY = std::pair<std::string, std::string>;
using EMAIL_PAIR_MAP = std::map<PAIR_KEY, std::vector<std::string>>;
using UID_PAIR_MAP = std::map<PAIR_KEY, std::set<int>>;

struct PAIR_FILE_JOB;

// Shared by a loader and the user-interface thread. `cancelled` is set when the module no longer wants
// the loader's result, so that it neither shows anything nor hands its map over. The finished job waits
// here, under the loaders' lock, until the user-interface thread takes it: an answer that the terminal's
// window never delivered then leaves nothing behind that only that answer could free or install.
struct PAIR_LOADER_CONTROL {
    PAIR_LOADER_CONTROL();
    ~PAIR_LOADER_CONTROL();
    std::atomic<bool> cancelled{false};
    // Whether pairs read from the file before are installed: they stay while another program holds it
    // (what a failure says).
    bool kept = false;
    std::unique_ptr<PAIR_FILE_JOB> finished;
};

// What a loader's notify carries to the user-interface thread: which loader has finished.
struct PAIR_FILE_ANSWER {
    std::shared_ptr<PAIR_LOADER_CONTROL> control;
};

// Whether the installed map of a kind can answer for a client: before the first load has been installed
// a client missing from it says nothing, nor when the file could not be read.
enum class PAIR_LIST_STATE { kNotLoaded, kFailed, kLoaded };

struct PAIR_FILE_JOB {
    int kind = kEMailPairKind;
    std::string fileName;
    bool quiet = false;
    void (*parser)(const char* line, PAIR_FILE_JOB& job) = nullptr;
    EMAIL_PAIR_MAP emails;  // kind 0
    UID_PAIR_MAP uids;      // kind 1
    // Filled by the loader: false when the file could not be opened, and whether another program held it.
    bool opened = false;
    bool held = false;
    // Where and how the answer goes back: the host's main window and the notify command's host id.
    HWND target = nullptr;
    int commandId = -1;
    // The loader's; released as the job is handed to it, so that the control does not keep itself.
    std::shared_ptr<PAIR_LOADER_CONTROL> control;
    // The loader's own reference on the module, released as the thread ends.
    HMODULE moduleReference = nullptr;
};

// Line parsers: blanks, tabs and line ends must already be removed.
void ParseEMailPairLine(const char* line, EMAIL_PAIR_MAP& map);
void ParseUIDPairLine(const char* line, UID_PAIR_MAP& map);

// Reads the file through the reader of the files users hand the module (user_file.h), which waits for a
// file that another program holds, then line by line (lines of any length, ended by LF, CR LF or CR) in
// the code page, or in UTF-8 or UTF-16 when it is in that encoding, with its mark or without, and hands
// each line, without blanks, tabs and line ends, to the parser with the user data; stops early when
// `cancel` is set. A line ends its text at a zero byte or the end-of-file character 0x1A that only blanks
// and such characters follow; a line holding another control character, or one of them with more after
// it, or a character the code page lacks, is left out, counted in `linesLeftOut` and said. False when the
// file cannot be read or its text is not in the encoding its mark names. What is said goes to the host's
// message window from a worker thread unless quiet or cancelled.
// `held`, when given, says whether the file was not read as another program held it past the wait.
bool ReadPairFileLines(const std::string& fileName, bool quiet, void (*parser)(const char* line, void* data),
                       void* data, const PAIR_LOADER_CONTROL* control, int* linesLeftOut = nullptr,
                       bool* held = nullptr);

// The thread procedure; the job is the parameter.
DWORD WINAPI PairFileLoaderThread(void* job);

// The running loader of a kind (null when none), for those that must see it end.
HANDLE GetPairFileLoaderThread(int kind);
