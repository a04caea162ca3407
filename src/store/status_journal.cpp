#include "store/status_journal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/file_replace.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "framework/support/worker_thread.h"
#include "resources/resource.h"

namespace {

std::string g_journalPath;
uint64_t g_journalFoldBytes = 0;
std::function<void(int)> g_journalFoldStep;
bool g_passesHeldFromJournal = false;
std::function<void(double)> g_journalLogWait;
std::function<void(uint64_t)> g_journalLockedCut;
std::function<void(double, size_t, bool, bool)> g_journalSlice;
// The journals whose slices' timers are set, by timer: the timer names no window to find its journal by.
std::map<UINT_PTR, CVantrel_StatusJournal*> g_sliceTimers;

int64_t PerformanceCounter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double PerformanceSeconds(int64_t ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

int64_t PerformanceTicksIn(int milliseconds) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart * milliseconds / 1000;
}

void FoldStep(int step) {
    if (g_journalFoldStep) g_journalFoldStep(step);
}

uint64_t JournalFoldBytes() { return g_journalFoldBytes ? g_journalFoldBytes : kJournalFoldBytes; }

// A field of an entry appended to its object.
bool AppendJournalField(DATA_BLOCK* block, const int32_t& value) { return AppendDataInt(block, &value); }
bool AppendJournalField(DATA_BLOCK* block, const double& value) { return AppendDataDouble(block, &value); }
bool AppendJournalField(DATA_BLOCK* block, const char (&code)[13]) { return AppendDataString(block, code); }

// One journal entry appended to the list's object: its fields, as journal_fields describes them. False
// when the host did not take it.
bool AppendJournalEntry(DATA_BLOCK* list, const CVantrel_StatusChange& entry) {
    DATA_BUFFER object;
    CreateDataBuffer(&object);
    DATA_BLOCK* block = GetDataHandle(object);
    bool added = block != nullptr;
    journal_fields::ForEach(entry, [&](const auto& field, size_t) { added = added && AppendJournalField(block, field); });
    added = added && AppendDataComposite(list, block);
    FreeDataBuffer(&object);
    return added;
}

// The journal's root: the list, then an empty object.
bool BuildJournalRoot(const DATA_BLOCK* list, DATA_BUFFER* root) {
    DATA_BUFFER empty;
    CreateDataBuffer(root);
    CreateDataBuffer(&empty);
    const bool built = root->block && empty.block && AppendDataComposite(GetDataHandle(*root), list) &&
                       AppendDataComposite(GetDataHandle(*root), GetDataHandle(empty));
    FreeDataBuffer(&empty);
    return built;
}

// The log's records between two of its byte offsets (whole records after its header), appended to `cut`:
// entries and emptyings as they are, folds left out. 0, or the failed step's error.
DWORD CopyJournalLogRecords(const std::string& logPath, uint64_t begin, uint64_t end, std::string* cut) {
    if (end <= begin) return 0;
    // Read back behind a header, so that the log's reader parses them.
    std::string header;
    journal_log::AppendHeader(&header, NoJournal(), 0);
    std::vector<char> bytes(header.begin(), header.end());
    bytes.resize(journal_log::kHeaderBytes + (end - begin));
    HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return GetLastError();
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(begin);
    DWORD got = 0;
    const bool read = SetFilePointerEx(log, at, nullptr, FILE_BEGIN) &&
                      ReadFile(log, &bytes[journal_log::kHeaderBytes], static_cast<DWORD>(end - begin), &got, nullptr) &&
                      got == end - begin;
    const DWORD error = read ? 0 : GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    CloseHandle(log);
    if (!read) return error;
    const JOURNAL_LOG_CONTENT content(std::move(bytes));
    // Each of them reached the disk whole: one that does not read back is not cut away with those after it.
    if (content.restBytes != 0) return ERROR_INVALID_DATA;
    for (size_t i = 0; i < content.Records(); ++i) {
        if (!content.IsFold(i)) cut->append(content.RecordBytes(i), journal_log::kRecordBytes);
    }
    return 0;
}

void ReportJournalFailure(const std::string& path, DWORD error) {
    LogWrite(1, "ReportJournalFailure", __LINE__,
             "the journal '%s' was not written (error %lu); the previous file is kept", path.c_str(),
             static_cast<unsigned long>(error));
    char text[512];
    snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_WRITE_FAILED).c_str(), path.c_str(),
             static_cast<unsigned long>(error));
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

// A shut-down's write of the journal that failed is said whatever was said before: nothing writes the
// journal after it. `lost`: the session's entries that neither the journal nor its log holds.
void ReportShutDownFailure(const std::string& path, DWORD error, size_t lost) {
    LogWrite(1, "ReportShutDownFailure", __LINE__,
             "the journal '%s' was not written at shut-down (error %lu); %llu entries are on no disk", path.c_str(),
             static_cast<unsigned long>(error), static_cast<unsigned long long>(lost));
    char text[1024];
    snprintf(text, sizeof text, LoadResString(lost ? IDS_JOURNAL_SHUTDOWN_LOST : IDS_JOURNAL_SHUTDOWN_NOT_WRITTEN).c_str(),
             path.c_str(), static_cast<unsigned long>(error), static_cast<int>(lost));
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

}  // namespace

std::string CVantrel_StatusJournal::DatedJournalName(const std::string& path) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string stem = path;
    const size_t slash = stem.find_last_of("\\/");
    const size_t dot = stem.rfind('.');
    std::string extension;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    char stamp[32];
    snprintf(stamp, sizeof stamp, "-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    stem += stamp;
    std::string name = stem + extension;
    for (int n = 2; GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
        name = stem + "-" + std::to_string(n) + extension;
    }
    return name;
}

void CVantrel_StatusJournal::ShowJournalMessage(int id, const std::string& path, int entries,
                                                const std::string& kept) {
    char text[1024];
    snprintf(text, sizeof text, LoadResString(id).c_str(), path.c_str(), entries, kept.c_str());
    LogWrite(1, "ShowJournalMessage", __LINE__, "%s", text);
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

void storage_testing::SetJournalPath(const std::string& path) { g_journalPath = path; }

void storage_testing::SetJournalFoldBytes(uint64_t bytes) { g_journalFoldBytes = bytes; }

void storage_testing::SetJournalFoldSteps(std::function<void(int step)> step) { g_journalFoldStep = std::move(step); }

void storage_testing::HoldPassesFromJournal(bool held) { g_passesHeldFromJournal = held; }

void storage_testing::SetJournalLogWaits(std::function<void(double seconds)> wait) { g_journalLogWait = std::move(wait); }

void storage_testing::SetJournalLockedCuts(std::function<void(uint64_t bytes)> cut) {
    g_journalLockedCut = std::move(cut);
}

void storage_testing::SetJournalSlices(std::function<void(double, size_t, bool, bool)> slice) {
    g_journalSlice = std::move(slice);
}

CVantrel_StatusJournal::~CVantrel_StatusJournal() {
    StopJournalSlices();
    CollectJournalFold(true);
    FreeDataBuffer(&m_journalObject);
    CloseJournalLog();
}

void CVantrel_StatusJournal::WriteAtShutDown() {
    // What the slices had left to turn is turned in the write.
    StopJournalSlices();
    WriteJournalWhole(true);
    FreeDataBuffer(&m_journalObject);
}

CVantrel_StatusChange* CVantrel_StatusJournal::AddStatusChange(const CVantrel_MarginRow& row, int view,
                                                               int previousLevel, double previousValue) {
    m_statusChanges.emplace_back(row, view, previousLevel, previousValue);
    return &m_statusChanges.back();
}

std::string CVantrel_StatusJournal::GetJournalPath() {
    if (!g_journalPath.empty()) return g_journalPath;
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    char* slash = strrchr(path, '\\');
    if (!slash) return std::string();
    slash[1] = '\0';
    return std::string(path) + "Vantrel.dat";
}

bool CVantrel_StatusJournal::UpdateJournalObject(size_t upTo, int64_t until) {
    if (!m_journalObject.block || m_journalObjectClearings != m_statusChanges.Clearings() ||
        m_journalObjectEntries > m_statusChanges.size()) {
        CreateDataBuffer(&m_journalObject);
        m_journalObjectEntries = 0;
        m_journalObjectClearings = m_statusChanges.Clearings();
        if (!m_journalObject.block) return false;
    }
    const size_t last = std::min(upTo, m_statusChanges.size());
    // The clock is read every few dozen entries, a small part of their cost.
    constexpr size_t kEntriesBetweenReadings = 64;
    for (size_t turned = 0; m_journalObjectEntries < last; ++m_journalObjectEntries, ++turned) {
        if (until && turned % kEntriesBetweenReadings == 0 && turned && PerformanceCounter() >= until) break;
        if (!AppendJournalEntry(GetDataHandle(m_journalObject), m_statusChanges[m_journalObjectEntries])) {
            FreeDataBuffer(&m_journalObject);
            return false;
        }
    }
    return true;
}

size_t CVantrel_StatusJournal::EntriesToTurn() const {
    if (!JournalHoldsListStart()) return 0;
    const bool objectHoldsListStart = m_journalObject.block &&
                                      m_journalObjectClearings == m_statusChanges.Clearings() &&
                                      m_journalObjectEntries <= m_statusChanges.size();
    const size_t turned = objectHoldsListStart ? m_journalObjectEntries : 0;
    return m_journalFileEntries > turned ? m_journalFileEntries - turned : 0;
}

bool CVantrel_StatusJournal::WriteJournalWhole(bool shutDown) {
    CollectJournalFold(true);
    const std::string path = GetJournalPath();
    DWORD error = 0;
    std::string target = path.empty() ? std::string("Vantrel.dat") : path;
    DATA_BUFFER root;
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
    } else if (!UpdateJournalObject() || !BuildJournalRoot(GetDataHandle(m_journalObject), &root)) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    } else {
        if (!m_journalBeside.empty()) {
            target = m_journalBeside;
        } else if (m_journalToKeep && !KeepUnreadJournal(path)) {
            // The journal that was not read whole could not be copied even now: it stays as it is, and
            // this session's list goes beside it.
            target = m_journalBeside = DatedJournalName(path);
            ShowJournalMessage(IDS_JOURNAL_WRITTEN_BESIDE, path, static_cast<int>(m_statusChanges.size()), target);
        }
        const DATA_BLOCK* block = GetDataHandle(root);
        error = ReplaceFileWhole(target, block->bytes, static_cast<DWORD>(block->length));
        if (!error && target == path && !m_journalLogLeft) {
            // The file holds what the log held: the log goes, and the next one extends this file.
            CloseJournalLog();
            DeleteFileA(journal_log::PathFor(path).c_str());
            m_journalLogBytes = 0;
            m_journalLogFoldedAt = 0;
            m_foldDueAt = 0;
            m_journalLogBase = IdentifyJournal(block->bytes, static_cast<size_t>(block->length));
            m_journalLogBaseEntries = m_journalObjectEntries;
            m_journalLogBaseKnown = true;
        }
    }
    FreeDataBuffer(&root);
    if (error) {
        if (shutDown) {
            ReportShutDownFailure(target, error,
                                  m_statusChanges.size() - (JournalHoldsListStart() ? m_journalFileEntries : 0));
        } else if (!m_journalFailureShown) {
            // Each pass tries again; the user hears of it once.
            ReportJournalFailure(target, error);
        }
        m_journalFailureShown = true;
        return false;
    }
    NoteListJournalled();
    return true;
}

void CVantrel_StatusJournal::NoteListJournalled() {
    m_journalFailureShown = false;
    m_journalFileEntries = m_statusChanges.size();
    m_journalFileClearings = m_statusChanges.Clearings();
    m_journalIsListStart = true;
}

bool CVantrel_StatusJournal::SaveChangedStatusChanges() {
    CollectJournalFold(false);
    const bool inJournal = m_journalIsListStart && m_journalFileClearings == m_statusChanges.Clearings() &&
                           m_journalFileEntries == m_statusChanges.size();
    if (!m_journalRead || inJournal || g_passesHeldFromJournal) return true;
    // A journal not read whole and not kept yet, or the list written beside it, is written whole.
    const std::string path = GetJournalPath();
    if (!path.empty() && m_journalLogBaseKnown && !m_journalToKeep && m_journalBeside.empty() &&
        AppendStatusChanges(path)) {
        LeaveWorkBetweenPasses();
        return true;
    }
    return SaveStatusChanges();
}

void CVantrel_StatusJournal::LeaveWorkBetweenPasses() {
    // Every entry is on the disk in the log now: turning them into the terminal's fields and folding
    // them only prepare the next fold. They become fields a bound's worth at a time, not half the
    // journal at the next fold, so that the fold's start pays for little more than the list's copy.
    const bool due = FoldDue();
    if (!due) m_foldDueAt = 0;
    if (due && !m_foldDueAt) m_foldDueAt = m_journalLogBytes;
    if (!due && EntriesToTurn() < JournalFoldBytes() / journal_log::kRecordBytes) return;
    const bool overdue = due && m_journalLogBytes >= m_foldDueAt + JournalFoldBound();
    if (!overdue && !m_sliceTimer) {
        m_sliceTimer = SetTimer(nullptr, 0, kJournalSliceTimerMilliseconds, &JournalSliceTimer);
        if (m_sliceTimer) g_sliceTimers[m_sliceTimer] = this;
    }
    if (overdue || !m_sliceTimer) {
        const int64_t start = PerformanceCounter();
        const size_t before = m_journalObjectEntries;
        const bool folding = m_foldThread != nullptr;
        RunJournalSlice(0);
        if (g_journalSlice) {
            // An object made anew after an emptying counts its entries from none.
            const size_t now = m_journalObjectEntries;
            g_journalSlice(PerformanceSeconds(PerformanceCounter() - start), now >= before ? now - before : now,
                           !folding && m_foldThread != nullptr, true);
        }
    }
}

void CALLBACK CVantrel_StatusJournal::JournalSliceTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    const auto journal = g_sliceTimers.find(timer);
    if (journal == g_sliceTimers.end()) {
        KillTimer(nullptr, timer);
        return;
    }
    const int64_t start = PerformanceCounter();
    CVantrel_StatusJournal& self = *journal->second;
    const size_t before = self.m_journalObjectEntries;
    const bool folding = self.m_foldThread != nullptr;
    self.RunJournalSlice(start + PerformanceTicksIn(kJournalSliceMilliseconds));
    if (g_journalSlice) {
        const size_t now = self.m_journalObjectEntries;
        g_journalSlice(PerformanceSeconds(PerformanceCounter() - start), now >= before ? now - before : now,
                       !folding && self.m_foldThread != nullptr, false);
    }
}

void CVantrel_StatusJournal::RunJournalSlice(int64_t until) {
    CollectJournalFold(false);
    // Only entries the log holds become fields: the list may have grown or been emptied since the pass.
    const bool logHoldsListStart = JournalHoldsListStart() && m_journalLogBaseKnown && !m_journalToKeep &&
                                   m_journalBeside.empty();
    if (!logHoldsListStart) {
        StopJournalSlices();
        return;
    }
    if (!UpdateJournalObject(m_journalFileEntries, until)) {
        // The terminal did not take an entry: a fold due is tried again a bound later, as a failed one.
        if (FoldDue()) m_journalLogFoldedAt = m_journalLogBytes;
        StopJournalSlices();
        return;
    }
    if (m_journalObjectEntries < m_journalFileEntries) return;
    // The fold starts over the whole list, which the log holds now; a list that grew or was emptied since
    // waits for the next pass's append.
    const std::string path = GetJournalPath();
    if (FoldDue() && m_journalFileEntries == m_statusChanges.size() && !path.empty()) StartJournalFold(path);
    StopJournalSlices();
}

void CVantrel_StatusJournal::StopJournalSlices() {
    if (!m_sliceTimer) return;
    KillTimer(nullptr, m_sliceTimer);
    g_sliceTimers.erase(m_sliceTimer);
    m_sliceTimer = 0;
}

void CVantrel_StatusJournal::WaitForJournalFold() {
    while (m_sliceTimer) RunJournalSlice(0);
    CollectJournalFold(true);
}

uint64_t CVantrel_StatusJournal::JournalFoldBound() const {
    const uint64_t logBytes = std::max<uint64_t>(m_journalLogBytes, journal_log::kHeaderBytes);
    const uint64_t logRecords = (logBytes - journal_log::kHeaderBytes) / journal_log::kRecordBytes;
    const uint64_t journalEntries = m_statusChanges.size() > logRecords ? m_statusChanges.size() - logRecords : 0;
    return std::max<uint64_t>(JournalFoldBytes(), journalEntries * journal_log::kRecordBytes);
}

void CVantrel_StatusJournal::LeaveJournalLog() {
    m_journalLogLeft = true;
    m_journalLogBaseKnown = false;
}

void CVantrel_StatusJournal::CloseJournalLog() {
    if (m_journalLog != INVALID_HANDLE_VALUE) CloseHandle(m_journalLog);
    m_journalLog = INVALID_HANDLE_VALUE;
}

bool CVantrel_StatusJournal::AppendStatusChanges(const std::string& path) {
    const std::string logPath = journal_log::PathFor(path);
    // After an emptying, or over entries the list does not begin with, the log empties the journal and
    // then holds the whole list.
    const bool extends = JournalHoldsListStart();
    size_t from = extends ? m_journalFileEntries : 0;
    // A fold's thread may be cutting the log: the log's state is read and changed under its lock.
    std::unique_lock<std::mutex> lock(m_journalLogLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        LARGE_INTEGER start, end, frequency;
        QueryPerformanceCounter(&start);
        lock.lock();
        QueryPerformanceCounter(&end);
        QueryPerformanceFrequency(&frequency);
        if (g_journalLogWait) g_journalLogWait(static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    }
    const size_t count = m_statusChanges.size() - from;
    bool opened = false;
    // The records go out a chunk at a time from one buffer of a chunk's size: a pass of a hundred thousand
    // changes writes megabytes, which a buffer of their own would take from memory never used before
    // each time, the system clearing every page of it for the pass.
    const auto fill = [&](std::string* chunk) {
        if (!opened) {
            chunk->reserve(journal_log::kHeaderBytes + (kJournalAppendChunkRecords + 1) * journal_log::kRecordBytes);
            if (m_journalLogBytes == 0) journal_log::AppendHeader(chunk, m_journalLogBase, m_journalLogBaseEntries);
            if (!extends) journal_log::AppendClearing(chunk);
            opened = true;
        }
        const size_t last = std::min(m_statusChanges.size(), from + kJournalAppendChunkRecords);
        for (; from < last; ++from) journal_log::AppendEntry(chunk, m_statusChanges[from]);
    };
    if (const DWORD error = AppendToJournalLog(logPath, fill)) {
        LogWrite(1, "CVantrel_StatusJournal::AppendStatusChanges", __LINE__,
                 "the journal's log '%s' did not take %llu entries (error %lu); the whole journal is written instead",
                 logPath.c_str(), static_cast<unsigned long long>(count), static_cast<unsigned long>(error));
        return false;
    }
    NoteListJournalled();
    return true;
}

DWORD CVantrel_StatusJournal::AppendToJournalLog(const std::string& logPath, const std::string& bytes) {
    bool given = false;
    return AppendToJournalLog(logPath, [&](std::string* chunk) {
        if (!given) chunk->append(bytes);
        given = true;
    });
}

DWORD CVantrel_StatusJournal::AppendToJournalLog(const std::string& logPath,
                                                 const std::function<void(std::string* chunk)>& fill) {
    DWORD error = 0;
    if (m_journalLog == INVALID_HANDLE_VALUE) {
        m_journalLog = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, m_journalLogBytes ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
        if (m_journalLog == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    LARGE_INTEGER end = {};
    end.QuadPart = static_cast<LONGLONG>(m_journalLogBytes);
    if (!error && !SetFilePointerEx(m_journalLog, end, nullptr, FILE_BEGIN)) error = GetLastError();
    uint64_t added = 0;
    std::string chunk;
    while (!error) {
        chunk.clear();
        fill(&chunk);
        if (chunk.empty()) break;
        DWORD written = 0;
        if (!WriteFile(m_journalLog, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr)) {
            error = GetLastError();
        } else if (written != chunk.size()) {
            // A write may store fewer bytes than asked and still answer success.
            error = ERROR_DISK_FULL;
        }
        added += written;
    }
    // One flush a pass: the pass's changes reach the disk together.
    if (!error && !FlushFileBuffers(m_journalLog)) error = GetLastError();
    if (error) {
        if (m_journalLog != INVALID_HANDLE_VALUE && SetFilePointerEx(m_journalLog, end, nullptr, FILE_BEGIN)) {
            SetEndOfFile(m_journalLog);
        }
        CloseJournalLog();
        if (m_journalLogBytes == 0) DeleteFileA(logPath.c_str());
        return error;
    }
    m_journalLogBytes += added;
    return 0;
}

void CVantrel_StatusJournal::StartJournalFold(const std::string& path) {
    // The entries are the terminal's fields already, turned on the terminal's thread, as every call of its
    // data objects must be; the list's copy into the new journal's root is one call of it. Only the files
    // are written on the fold's own thread.
    if (!UpdateJournalObject() || !BuildJournalRoot(GetDataHandle(m_journalObject), &m_foldRoot)) {
        FreeDataBuffer(&m_foldRoot);
        m_journalLogFoldedAt = m_journalLogBytes;
        return;
    }
    m_foldPath = path;
    m_foldRecords = (m_journalLogBytes - journal_log::kHeaderBytes) / journal_log::kRecordBytes;
    m_foldEntries = m_journalObjectEntries;
    m_foldError = 0;
    m_foldThread = StartModuleWorker(JournalFoldThread, this, &m_foldModule);
    if (!m_foldThread) {
        LogWrite(1, "CVantrel_StatusJournal::StartJournalFold", __LINE__,
                 "no thread could be started to fold the journal's log (error %lu)",
                 static_cast<unsigned long>(GetLastError()));
        FreeDataBuffer(&m_foldRoot);
        m_journalLogFoldedAt = m_journalLogBytes;
    }
}

DWORD WINAPI CVantrel_StatusJournal::JournalFoldThread(void* parameter) {
    CVantrel_StatusJournal* storage = static_cast<CVantrel_StatusJournal*>(parameter);
    const HMODULE module = storage->m_foldModule;
    storage->m_foldError = storage->FoldJournal();
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

DWORD CVantrel_StatusJournal::FoldJournal() {
    const DATA_BLOCK* root = GetDataHandle(m_foldRoot);
    const JOURNAL_IDENTITY folded = IdentifyJournal(root->bytes, static_cast<size_t>(root->length));
    const std::string logPath = journal_log::PathFor(m_foldPath);
    const std::string replacement = ReplacementFileFor(m_foldPath);
    DWORD error = WriteReplacement(m_foldPath, root->bytes, static_cast<DWORD>(root->length));
    if (error) return error;
    FoldStep(0);
    // The log names the new journal before it takes the old one's place: a start that finds it there
    // reads the log from the records it does not hold.
    {
        std::lock_guard<std::mutex> lock(m_journalLogLock);
        std::string record;
        journal_log::AppendFold(&record, folded, m_foldRecords, m_foldEntries);
        error = AppendToJournalLog(logPath, record);
    }
    if (!error) FoldStep(1);
    if (!error) error = PutReplacementInPlace(replacement, m_foldPath);
    if (error) {
        DeleteFileA(replacement.c_str());
        return error;
    }
    FoldStep(2);
    return CutJournalLog(folded);
}

DWORD CVantrel_StatusJournal::CutJournalLog(const JOURNAL_IDENTITY& folded) {
    const std::string logPath = journal_log::PathFor(m_foldPath);
    const std::string replacement = ReplacementFileFor(logPath);
    // The records up to a mark are read and written beside the log outside its lock: passes append after
    // the mark meanwhile, and the bytes before it stay as they are.
    uint64_t mark = 0;
    {
        std::lock_guard<std::mutex> lock(m_journalLogLock);
        mark = m_journalLogBytes;
    }
    std::string cut;
    journal_log::AppendHeader(&cut, folded, m_foldEntries);
    const uint64_t from = journal_log::kHeaderBytes + m_foldRecords * journal_log::kRecordBytes;
    DWORD error = CopyJournalLogRecords(logPath, from, mark, &cut);
    if (!error) error = WriteReplacement(logPath, cut.data(), static_cast<DWORD>(cut.size()));
    if (error) return error;
    uint64_t cutBytes = cut.size();
    FoldStep(3);
    // What passes appended meanwhile follows outside the lock too, a round at a time from a new mark, until
    // what is left is small; passes that never stop leave the last round's appends to the lock.
    for (int round = 0; round < kJournalCutRounds; ++round) {
        uint64_t next = 0;
        {
            std::lock_guard<std::mutex> lock(m_journalLogLock);
            next = m_journalLogBytes;
        }
        if (next - mark <= kJournalCutLockedBytes) break;
        std::string since;
        error = CopyJournalLogRecords(logPath, mark, next, &since);
        if (!error && !since.empty()) error = AppendWhole(replacement, since.data(), static_cast<DWORD>(since.size()));
        if (error) {
            DeleteFileA(replacement.c_str());
            return error;
        }
        cutBytes += since.size();
        mark = next;
        FoldStep(3);
    }
    // Under the lock, only what was appended after the last mark, and the cut in the log's place.
    std::lock_guard<std::mutex> lock(m_journalLogLock);
    std::string after;
    error = CopyJournalLogRecords(logPath, mark, m_journalLogBytes, &after);
    if (g_journalLockedCut) g_journalLockedCut(m_journalLogBytes - mark);
    if (!error && !after.empty()) error = AppendWhole(replacement, after.data(), static_cast<DWORD>(after.size()));
    if (error) {
        DeleteFileA(replacement.c_str());
        return error;
    }
    FoldStep(4);
    CloseJournalLog();
    error = PutReplacementInPlace(replacement, logPath);
    if (error) return error;
    m_journalLogBytes = cutBytes + after.size();
    m_journalLogBase = folded;
    m_journalLogBaseEntries = m_foldEntries;
    return 0;
}

void CVantrel_StatusJournal::CollectJournalFold(bool wait) {
    if (!m_foldThread || (!wait && WaitForSingleObject(m_foldThread, 0) != WAIT_OBJECT_0)) return;
    WaitForWorker(m_foldThread, INFINITE);
    CloseHandle(m_foldThread);
    m_foldThread = nullptr;
    FreeDataBuffer(&m_foldRoot);
    m_journalLogFoldedAt = m_journalLogBytes;
    const std::string logPath = journal_log::PathFor(m_foldPath);
    if (!m_foldError) {
        m_foldFailureShown = false;
        return;
    }
    LogWrite(1, "CVantrel_StatusJournal::CollectJournalFold", __LINE__,
             "the journal's log '%s' could not be folded into the journal (error %lu); it keeps its records",
             logPath.c_str(), static_cast<unsigned long>(m_foldError));
    // The next pass past the bound tries again; the user hears of it once until a fold succeeds.
    if (m_foldFailureShown) return;
    m_foldFailureShown = true;
    char text[1024];
    snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_FOLD_FAILED).c_str(), logPath.c_str(),
             static_cast<unsigned long>(m_foldError));
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
}

bool CVantrel_StatusJournal::KeepUnreadJournal(const std::string& path) {
    const std::string kept = DatedJournalName(path);
    if (!CopyFileA(path.c_str(), kept.c_str(), TRUE)) {
        LogWrite(1, "CVantrel_StatusJournal::KeepUnreadJournal", __LINE__,
                 "the journal '%s' could not be copied to '%s' (error %lu)", path.c_str(), kept.c_str(),
                 static_cast<unsigned long>(GetLastError()));
        return false;
    }
    m_journalToKeep = false;
    m_keptJournal = kept;
    ShowJournalMessage(IDS_JOURNAL_NOT_READ_WHOLE, path, m_journalEntriesRead, kept);
    return true;
}
