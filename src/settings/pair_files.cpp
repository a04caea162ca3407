// Pair files of client codes and e-mail addresses or user ids. Each is read on a short-lived worker
// thread; the finished job travels to the user-interface thread as a THREAD_NOTIFY message, where its
// map replaces the installed one.
//
// A loader may outlive the module's wish for its result (shut-down, a settings reload). It is never
// killed: a thread ended inside the C runtime can leave a lock held and hang the host. Instead the
// module marks its control as cancelled, and the loader checks the mark under the same lock right
// before it shows a message or sends its job, so nothing reaches a window or a module that is going
// away. The loader keeps its own reference on the module, so its code stays loaded until it has ended.
#include "settings/pair_files.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "framework/support/worker_thread.h"
#include "framework/support/notices.h"
#include "framework/support/text_encoding.h"
#include "framework/support/user_file.h"
#include "resources/resource.h"
#include "settings/notice_channels.h"

namespace {

constexpr int kMaxEMailLength = 256;
constexpr int kMaxUIDLength = 12;
constexpr size_t kPairFilesNoticeSize = 257;

// The loader of a kind whose map is not yet installed, and the file's time at its start (-1 before the
// first start and after a stop).
struct PAIR_LOADER_STATE {
    HANDLE thread = nullptr;
    std::shared_ptr<PAIR_LOADER_CONTROL> control;
    int64_t startedFileTime = -1;
};
PAIR_LOADER_STATE g_pairLoaders[kPairKindCount];

// Guards each loader's last look at its control against the module cancelling it.
std::mutex& LoaderLock() {
    static std::mutex* const lock = new std::mutex;  // never destroyed: loaders may still use it at exit
    return *lock;
}

bool Cancelled(const PAIR_LOADER_CONTROL* control) { return control && control->cancelled.load(); }

// A loader's word to the user goes to the host's message window from the worker thread, unless the
// module no longer wants the loader's result.
void SayFromLoader(const std::string& text, const PAIR_LOADER_CONTROL* control) {
    std::lock_guard<std::mutex> guard(LoaderLock());
    if (Cancelled(control)) return;
    char notice[kPairFilesNoticeSize] = {};
    snprintf(notice, sizeof notice, "%s", text.c_str());
    PostNotice(notice, kNoticeError, kNoticeFlagSet, kModuleCaption, "Margin Call", true);
}

// The key before the first "=", the items after it; false for a line without "=".
bool SplitPairLine(const char* line, PAIR_KEY& key, std::vector<std::string>& items, int maxItemLength) {
    const char* equal = line ? strchr(line, '=') : nullptr;
    if (!equal) return false;
    const std::string keyText(line, equal - line);
    const size_t comma = keyText.find(',');
    key.first = keyText.substr(0, comma);
    key.second = comma == std::string::npos ? std::string() : keyText.substr(comma + 1);
    items.clear();
    // An item that is too long ends the list; the items before it stay.
    SplitStringToList(&items, equal + 1, maxItemLength, ',', true);
    return true;
}

// A user id is a positive decimal number; anything else would become id 0 or another user's id.
bool ParseUID(const std::string& item, int& uid) {
    if (item.empty()) return false;
    for (char c : item) {
        if (c < '0' || c > '9') return false;
    }
    const long long value = strtoll(item.c_str(), nullptr, 10);
    if (value <= 0 || value > INT_MAX) return false;
    uid = static_cast<int>(value);
    return true;
}

void ParseEMailJobLine(const char* line, PAIR_FILE_JOB& job) { ParseEMailPairLine(line, job.emails); }
void ParseUIDJobLine(const char* line, PAIR_FILE_JOB& job) { ParseUIDPairLine(line, job.uids); }
void ParseJobLine(const char* line, void* data) {
    PAIR_FILE_JOB* job = static_cast<PAIR_FILE_JOB*>(data);
    job->parser(line, *job);
}

// Everything the loader does before it ends; kept apart so that nothing is left to destroy when the
// thread releases its module reference and exits in one step. The finished job is left in the control
// before the answer goes: should the answer never arrive, the next need of the kind finds it there.
void RunPairFileJob(PAIR_FILE_JOB* loaded) {
    std::unique_ptr<PAIR_FILE_JOB> job(loaded);
    int linesLeftOut = 0;
    job->opened = ReadPairFileLines(job->fileName, job->quiet, ParseJobLine, job.get(), job->control.get(),
                                    &linesLeftOut, &job->held);
    // A file read to its end that names no one sends nothing to anyone: that is said, not left to be
    // found out client by client, and without blaming lines that were left out as they could not be read.
    const bool none = job->kind == kEMailPairKind ? job->emails.empty() : job->uids.empty();
    if (job->opened && none && !job->quiet) {
        SayFromLoader(FormatResText(linesLeftOut > 0 ? IDS_PAIR_FILE_NO_READABLE_ENTRY : IDS_PAIR_FILE_NO_ENTRY,
                                    job->fileName.c_str()),
                      job->control.get());
    }
    const std::shared_ptr<PAIR_LOADER_CONTROL> control = std::move(job->control);
    std::lock_guard<std::mutex> guard(LoaderLock());
    if (!control || Cancelled(control.get())) return;
    const HWND target = job->target;
    const int commandId = job->commandId;
    control->finished = std::move(job);
    auto answer = std::make_unique<PAIR_FILE_ANSWER>();
    answer->control = control;
    auto notify = std::make_unique<THREAD_NOTIFY>(THREAD_NOTIFY{kPairFilesLoadedNotify, answer.get()});
    if (SendNotifyMessageA(target, WM_COMMAND, MAKEWPARAM(LOWORD(commandId), 0),
                           reinterpret_cast<LPARAM>(notify.get()))) {
        notify.release();
        answer.release();
    }
}

std::unique_ptr<PAIR_FILE_JOB> TakeFinishedJob(PAIR_LOADER_CONTROL& control) {
    std::lock_guard<std::mutex> guard(LoaderLock());
    return std::move(control.finished);
}

// The loader of a kind is no longer waited for: its handle is closed and a job it left is freed.
void ForgetLoader(PAIR_LOADER_STATE& state) {
    if (state.thread) CloseHandle(state.thread);
    state.thread = nullptr;
    if (state.control) TakeFinishedJob(*state.control);
    state.control.reset();
}

}  // namespace

PAIR_LOADER_CONTROL::PAIR_LOADER_CONTROL() = default;
PAIR_LOADER_CONTROL::~PAIR_LOADER_CONTROL() = default;

void ParseEMailPairLine(const char* line, EMAIL_PAIR_MAP& map) {
    PAIR_KEY key;
    std::vector<std::string> items;
    if (!SplitPairLine(line, key, items, kMaxEMailLength) || items.empty()) return;
    map.emplace(key, items);
}

void ParseUIDPairLine(const char* line, UID_PAIR_MAP& map) {
    PAIR_KEY key;
    std::vector<std::string> items;
    if (!SplitPairLine(line, key, items, kMaxUIDLength)) return;
    std::set<int> uids;
    int uid = 0;
    for (const std::string& item : items) {
        if (ParseUID(item, uid)) uids.insert(uid);
    }
    if (!uids.empty()) map.emplace(key, uids);
}

namespace {

// The file, through the reader of the files users hand the module, which waits for a file that another
// program holds (no longer once the loading is cancelled); false, said unless quiet, when it cannot be read.
bool ReadPairFile(const std::string& fileName, bool quiet, const PAIR_LOADER_CONTROL* control, USER_FILE& file) {
    file = ReadUserFile(fileName, kLargestUserFile, [control] { return Cancelled(control); });
    if (file.Read()) return true;
    if (!quiet) {
        const bool kept = control && control->kept && file.Held();
        SayFromLoader(FormatResText(IDS_FILE_OPEN_ERROR, fileName.c_str(), UserFileErrorText(file.error).c_str()) + "\n" +
                          LoadResString(kept ? IDS_USER_FILE_KEEPS_BEFORE : IDS_USER_FILE_NOTICES_WAIT),
                      control);
    }
    return false;
}

// The lines of a pair file, fed to it as bytes in the code page, each handed to the parser. A line ends
// at a line feed, a carriage return or both, and no byte ends the file early. A text file ends at a zero
// byte or the old end-of-file character: a line's entry before one of them is read when nothing follows
// it on the line, as when an editor or a crash left them at the file's end; followed by more, the line
// was cut where it stands and could name another address or user, so it is left out as a line holding
// another control character is, and said. Its neighbours are read as they stand. Blanks of both kinds
// go: an editor's tab is no part of a code or address.
class PAIR_LINE_SPLITTER {
public:
    PAIR_LINE_SPLITTER(const std::string& fileName, void (*parser)(const char* line, void* data), void* data,
                       const PAIR_LOADER_CONTROL* control)
        : m_fileName(fileName), m_parser(parser), m_data(data), m_control(control) {}

    void Feed(const char* text, size_t count) {
        for (size_t i = 0; i < count && !Cancelled(m_control); ++i) {
            const char c = text[i];
            const bool secondHalf = c == '\n' && m_afterReturn;
            m_afterReturn = c == '\r';
            if (secondHalf) continue;
            if (c == '\n' || c == '\r') ParseLine();
            else m_line += c;
        }
    }
    // The last line when nothing ends it.
    void Finish() {
        if (!m_line.empty() && !Cancelled(m_control)) ParseLine();
    }
    // The lines left out for a control character, and the first of them.
    int Unreadable() const { return m_unreadable; }
    int FirstUnreadable() const { return m_firstUnreadable; }

private:
    void ParseLine() {
        ++m_lineNumber;
        bool more = false;
        const size_t end = UserTextEnd(m_line, nullptr, &more);
        if (end != std::string::npos && !more) m_line.resize(end);
        const int bad = FindControlCharacter(m_line.data(), m_line.size());
        if (bad >= 0) {
            LogWrite(1, "ReadPairFileLines", __LINE__, "%s: line %d holds the character 0x%02X and is skipped",
                     m_fileName.c_str(), m_lineNumber, bad);
            if (m_unreadable++ == 0) m_firstUnreadable = m_lineNumber;
        } else {
            m_line.erase(std::remove_if(m_line.begin(), m_line.end(), [](char c) { return c == ' ' || c == '\t'; }),
                         m_line.end());
            if (!m_line.empty()) m_parser(m_line.c_str(), m_data);
        }
        m_line.clear();
    }

    const std::string& m_fileName;
    void (*m_parser)(const char* line, void* data);
    void* m_data;
    const PAIR_LOADER_CONTROL* m_control;
    std::string m_line;
    int m_lineNumber = 0;
    bool m_afterReturn = false;
    int m_unreadable = 0;
    int m_firstUnreadable = 0;
};

// A file an editor saved in UTF-8 or UTF-16, with its mark or without, is read in that encoding, and
// each line goes on in the code page that clients' codes have; a line with a character the code page
// lacks could match no client and send to no address as it stands, so it is left out (counted in
// `lackingLines`) and said. False, said unless quiet, when the bytes are not in the encoding.
bool FeedDecodedLines(const std::string& bytes, TEXT_FORM form, const std::string& fileName, bool quiet,
                      const PAIR_LOADER_CONTROL* control, PAIR_LINE_SPLITTER& lines, int& lackingLines) {
    bool whole = true;
    const std::wstring wide = DecodedText(bytes, form, &whole);
    if (!whole) {
        if (!quiet) {
            SayFromLoader(FormatResText(IDS_PAIR_FILE_NOT_IN_ENCODING, fileName.c_str(), TextFormName(form),
                                        TextFormName(form)),
                          control);
        }
        return false;
    }
    size_t lacking = 0;
    for (size_t start = 0; start < wide.size() && !Cancelled(control);) {
        const size_t end = std::min(wide.find_first_of(L"\r\n", start), wide.size());
        size_t lineLacking = 0;
        const std::string text = TextInCodePage(wide.substr(start, end - start), &lineLacking);
        lacking += lineLacking;
        if (lineLacking == 0) lines.Feed(text.data(), text.size());
        else ++lackingLines;
        const size_t next = end < wide.size() && wide[end] == L'\r' && end + 1 < wide.size() && wide[end + 1] == L'\n'
                                ? end + 2
                                : end + 1;
        if (end < wide.size()) lines.Feed("\n", 1);
        start = next;
    }
    if (lacking > 0 && !quiet) {
        SayFromLoader(FormatResText(IDS_PAIR_FILE_CHARS_LACKING, fileName.c_str(), std::to_string(lacking).c_str(),
                                    std::to_string(GetACP()).c_str()),
                      control);
    }
    return true;
}

}  // namespace

bool ReadPairFileLines(const std::string& fileName, bool quiet, void (*parser)(const char* line, void* data),
                       void* data, const PAIR_LOADER_CONTROL* control, int* linesLeftOut, bool* held) {
    if (linesLeftOut) *linesLeftOut = 0;
    if (held) *held = false;
    if (fileName.empty() || !parser) return false;
    USER_FILE file;
    const bool read = ReadPairFile(fileName, quiet, control, file);
    if (held) *held = file.Held();
    if (!read) return false;
    PAIR_LINE_SPLITTER lines(fileName, parser, data, control);
    int lackingLines = 0;
    if (file.form == TEXT_FORM::kCodePage) {
        lines.Feed(file.bytes.data(), file.bytes.size());
    } else if (!FeedDecodedLines(file.bytes, file.form, fileName, quiet, control, lines, lackingLines)) {
        return false;
    }
    lines.Finish();
    if (lines.Unreadable() > 0 && !quiet) {
        SayFromLoader(FormatResText(IDS_PAIR_FILE_LINES_UNREADABLE, fileName.c_str(),
                                    std::to_string(lines.Unreadable()).c_str(),
                                    std::to_string(lines.FirstUnreadable()).c_str()),
                      control);
    }
    if (linesLeftOut) *linesLeftOut = lines.Unreadable() + lackingLines;
    return true;
}

DWORD WINAPI PairFileLoaderThread(void* parameter) {
    PAIR_FILE_JOB* job = static_cast<PAIR_FILE_JOB*>(parameter);
    const HMODULE self = job->moduleReference;
    RunPairFileJob(job);
    if (self) FreeLibraryAndExitThread(self, 0);
    return 0;
}

HANDLE GetPairFileLoaderThread(int kind) {
    return kind >= 0 && kind < kPairKindCount ? g_pairLoaders[kind].thread : nullptr;
}

// ----- the channels' side, on the user-interface thread --------------------------------------------

void CVantrel_NoticeChannels::StartPairFileLoaders(bool quiet) {
    if (m_sendMCByEMail) LoadPairFileAsync(m_codeEMailsPairsFile.c_str(), kEMailPairKind, quiet);
    if (m_sendMCByTraderMsg || m_sendMCByMC2Y || m_sendMCBySMS) {
        LoadPairFileAsync(m_codeUIDsPairsFile.c_str(), kUIDPairKind, quiet);
    }
}

void CVantrel_NoticeChannels::LoadPairFileAsync(const char* fileName, int kind, bool quiet, bool again) {
    if (!fileName || !fileName[0]) return;
    if (kind != kEMailPairKind && kind != kUIDPairKind) return;
    PAIR_LOADER_STATE& state = g_pairLoaders[kind];
    CollectEndedLoader(kind);
    if (state.thread) return;
    const std::string& settingFile = PairFileName(kind);
    const int64_t fileTime = GetFileModifiedTime(settingFile.c_str());
    // A file unchanged since the last start is not read again, but at the next use of one not read.
    if (quiet && !again && fileTime == state.startedFileTime) return;

    const HWND target = CFrontClient::GetHostWindow(1);
    if (!target || g_notifyCommandId <= 0) {
        // Without the host's window or the notify command no map could ever come back, and the kind
        // would count as loading for good.
        LogWrite(1, "CVantrel_NoticeChannels::LoadPairFileAsync", __LINE__, "No way back for the pairs of %s",
                 settingFile.c_str());
        return;
    }
    auto job = std::make_unique<PAIR_FILE_JOB>();
    job->kind = kind;
    job->fileName = settingFile;
    job->quiet = quiet;
    job->parser = kind == kEMailPairKind ? ParseEMailJobLine : ParseUIDJobLine;
    job->target = target;
    job->commandId = g_notifyCommandId;
    job->control = std::make_shared<PAIR_LOADER_CONTROL>();
    job->control->kept = KeepsPairs(kind, settingFile);
    std::shared_ptr<PAIR_LOADER_CONTROL> control = job->control;
    HANDLE thread = StartModuleWorker(PairFileLoaderThread, job.get(), &job->moduleReference);
    if (thread) {
        job.release();
        state.thread = thread;
        state.control = control;
    } else {
        LogWrite(1, "CVantrel_NoticeChannels::LoadPairFileAsync", __LINE__, "No loader thread for %s: %s",
                 settingFile.c_str(), LastErrorText(true).c_str());
    }
    state.startedFileTime = fileTime;
}

void CVantrel_NoticeChannels::ApplyPairFileMaps(PAIR_FILE_ANSWER* answer) {
    if (!answer) return;
    std::unique_ptr<PAIR_FILE_ANSWER> owned(answer);
    // A stopped loader's answer, or one whose job was already taken, installs nothing.
    for (int kind = 0; kind < kPairKindCount; ++kind) {
        PAIR_LOADER_STATE& state = g_pairLoaders[kind];
        if (!answer->control || answer->control != state.control) continue;
        std::unique_ptr<PAIR_FILE_JOB> job = TakeFinishedJob(*state.control);
        ForgetLoader(state);
        if (job) InstallPairMap(*job);
        return;
    }
}

// A loader that has ended without its answer having arrived (the terminal's window lost it, or it is
// still on its way): its job is taken from its control, so that the kind is neither left loading for
// good nor its map lost.
void CVantrel_NoticeChannels::CollectEndedLoader(int kind) {
    PAIR_LOADER_STATE& state = g_pairLoaders[kind];
    if (!state.thread || WaitForSingleObject(state.thread, 0) != WAIT_OBJECT_0) return;
    std::unique_ptr<PAIR_FILE_JOB> job = state.control ? TakeFinishedJob(*state.control) : nullptr;
    ForgetLoader(state);
    if (job) {
        LogWrite(1, "CVantrel_NoticeChannels::CollectEndedLoader", __LINE__,
                 "The pairs of %s are installed without their loader's answer", job->fileName.c_str());
        InstallPairMap(*job);
    } else {
        LogWrite(1, "CVantrel_NoticeChannels::CollectEndedLoader", __LINE__,
                 "The loader of the pairs of kind %d ended without a result", kind);
    }
}

bool CVantrel_NoticeChannels::KeepsPairs(int kind, const std::string& file) const {
    return m_pairListStates[kind] == PAIR_LIST_STATE::kLoaded && _stricmp(m_pairMapFiles[kind].c_str(), file.c_str()) == 0;
}

void CVantrel_NoticeChannels::InstallPairMap(const PAIR_FILE_JOB& job) {
    if (job.kind != kEMailPairKind && job.kind != kUIDPairKind) return;
    std::string& installedFile = m_pairMapFiles[job.kind];
    m_pairFileUnread[job.kind] = !job.opened;
    if (!job.opened && (job.quiet || job.held) && KeepsPairs(job.kind, job.fileName)) {
        // A file that is briefly away (held, replaced, on a share that dropped) must not wipe every route of
        // its kind; the map read before stays until the file can be read again, at its next use.
        LogWrite(1, "CVantrel_NoticeChannels::InstallPairMap", __LINE__, "Pair file %s cannot be opened, %s",
                 job.fileName.c_str(), "the pairs read before are kept");
        return;
    }
    if (job.kind == kEMailPairKind) {
        m_codeEMails.clear();
        for (const auto& entry : job.emails) {
            m_codeEMails.emplace(FIRM_CLIENT(entry.first.second.c_str(), entry.first.first.c_str()), entry.second);
        }
    } else {
        m_codeUIDs.clear();
        for (const auto& entry : job.uids) {
            m_codeUIDs.emplace(FIRM_CLIENT(entry.first.second.c_str(), entry.first.first.c_str()), entry.second);
        }
    }
    installedFile = job.fileName;
    m_pairListStates[job.kind] = job.opened ? PAIR_LIST_STATE::kLoaded : PAIR_LIST_STATE::kFailed;
}

PAIR_LIST_STATE CVantrel_NoticeChannels::PairListState(int kind) {
    if (kind != kEMailPairKind && kind != kUIDPairKind) return PAIR_LIST_STATE::kLoaded;
    const std::string& file = PairFileName(kind);
    // Without a file there is nothing to wait for: no client has a list.
    if (file.empty()) return PAIR_LIST_STATE::kLoaded;
    CollectEndedLoader(kind);
    // A list never installed and no loader at work: the first one's result is lost, so it is read again. A
    // file that could not be read is read again at this, its next use, quietly: its failure was said.
    if (!g_pairLoaders[kind].thread) {
        if (m_pairListStates[kind] == PAIR_LIST_STATE::kNotLoaded) LoadPairFileAsync(file.c_str(), kind, false);
        else if (m_pairFileUnread[kind]) LoadPairFileAsync(file.c_str(), kind, true, true);
    }
    return m_pairListStates[kind];
}

const std::string& CVantrel_NoticeChannels::PairFileName(int kind) const {
    return kind == kEMailPairKind ? m_codeEMailsPairsFile : m_codeUIDsPairsFile;
}

void CVantrel_NoticeChannels::StopPairFileLoaders(DWORD waitMilliseconds) {
    for (PAIR_LOADER_STATE& state : g_pairLoaders) {
        if (state.control) {
            std::lock_guard<std::mutex> guard(LoaderLock());
            state.control->cancelled = true;
        }
        if (state.thread && !WaitForWorker(state.thread, waitMilliseconds)) {
            LogWrite(1, "CVantrel_NoticeChannels::StopPairFileLoaders", __LINE__,
                     "A pair-file loader is still reading; it ends on its own");
        }
        ForgetLoader(state);
        state.startedFileTime = -1;
    }
}

template <class Map>
static const typename Map::mapped_type* FindPair(const Map& map, const char* clientCode, const char* firmCode) {
    if (!clientCode || !firmCode) return nullptr;
    auto it = map.find(FIRM_CLIENT(firmCode, clientCode));
    if (it == map.end()) it = map.find(FIRM_CLIENT("", clientCode));
    return it == map.end() ? nullptr : &it->second;
}

const std::vector<std::string>* CVantrel_NoticeChannels::FindClientEMails(const char* clientCode,
                                                                    const char* firmCode) const {
    return FindPair(m_codeEMails, clientCode, firmCode);
}

const std::set<int>* CVantrel_NoticeChannels::FindClientUIDs(const char* clientCode, const char* firmCode) const {
    return FindPair(m_codeUIDs, clientCode, firmCode);
}
