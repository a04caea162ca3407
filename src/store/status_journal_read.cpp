#include "store/status_journal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "resources/resource.h"

namespace {

constexpr int kJournalOpenTries = 10;
constexpr DWORD kJournalOpenDelayMs = 500;
int g_journalOpenTries = kJournalOpenTries;
std::function<void()> g_journalOpenWait;

// Whether an entry read back is one the module can have made: a client type of one byte, the spot or the
// derivatives view, a calendar date, a time of day (HHMMSS). A damaged journal can hand out any numbers in
// their places.
bool PossibleStatusChange(int clientType, int view, int date, int time) {
    SYSTEMTIME day = {};
    return clientType >= 0 && clientType <= 0xFF &&
           (view == CVantrel_StatusChange::kSpotView || view == CVantrel_StatusChange::kDerivativesView) && date > 0 &&
           DateToSystemTime(date, &day) && time >= 0 && time / 10000 < 24 && time / 100 % 100 < 60 && time % 100 < 60;
}

// Opens the journal for reading, trying again while another program holds it.
HANDLE OpenJournal(const std::string& path, DWORD* error) {
    for (int attempt = 1;; ++attempt) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        *error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        const bool held = *error == ERROR_SHARING_VIOLATION || *error == ERROR_LOCK_VIOLATION;
        if (!held || attempt >= g_journalOpenTries) return file;
        LogWrite(2, "OpenJournal", __LINE__,
                 "the journal '%s' is held by another program (error %lu); trying again", path.c_str(),
                 static_cast<unsigned long>(*error));
        if (g_journalOpenWait) g_journalOpenWait();
        else Sleep(kJournalOpenDelayMs);
    }
}

// What became of the journal file: read (its bytes, maybe none), not there, or there and not read (held,
// unreadable, or too large to be a journal).
enum class JournalFile { kRead, kMissing, kUnread };

JournalFile ReadJournalFile(const std::string& path, std::vector<char>* bytes) {
    DWORD openError = 0;
    HANDLE file = OpenJournal(path, &openError);
    if (file == INVALID_HANDLE_VALUE) {
        const bool missing = openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND;
        return missing ? JournalFile::kMissing : JournalFile::kUnread;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kMaxJournalBytes) {
        CloseHandle(file);
        LogWrite(1, "ReadJournalFile", __LINE__, "'%s' is not a journal: size %lld", path.c_str(),
                 static_cast<long long>(size.QuadPart));
        return JournalFile::kUnread;
    }
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    const BOOL ok = bytes->empty() || ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr);
    CloseHandle(file);
    return ok && read == bytes->size() ? JournalFile::kRead : JournalFile::kUnread;
}

// A field of an entry read from its object; throws as the reads do.
void ReadJournalField(void* handle, int32_t* value) { ReadDataInt(handle, value); }
void ReadJournalField(void* handle, double* value) { ReadDataDouble(handle, value); }
// A code is cut at 12 characters.
void ReadJournalField(void* handle, char (*code)[13]) {
    std::string text;
    ReadDataString(handle, &text);
    memset(*code, 0, sizeof *code);
    strncpy(*code, text.c_str(), sizeof *code - 1);
}

// What reading the journal's entries came to: the entries read, the field of the next one reading
// stopped in (0: between entries), the entries no status change can have (left out; the first of them
// said) and whether the file was read to its end.
struct JOURNAL_FILE_READING {
    int entries = 0;
    int field = 0;
    int impossible = 0, firstType = 0, firstView = 0, firstDate = 0, firstTime = 0;
    bool complete = false;
};

// Reads the entries of the journal's bytes, appending the possible ones to `list` when one is given.
JOURNAL_FILE_READING ReadJournalEntries(std::vector<char>* bytes, STATUS_CHANGE_LIST* list) {
    JOURNAL_FILE_READING reading;
    DATA_BLOCK stored = {};
    stored.length = static_cast<int32_t>(bytes->size());
    stored.bytes = bytes->data();
    DATA_READER root, entries, entry, rest;
    int& field = reading.field;
    try {
        if (!OpenDataObject(&root, &stored)) throw 1;
        // A list cut short opens over the entries that are there; reading stops where the cut is.
        bool listWhole = true;
        OpenNestedDataObjectPart(&entries, &root, &listWhole);
        while (!IsDataObjectEnd(GetDataHandle(entries))) {
            field = 0;
            OpenNestedDataObject(&entry, &entries);
            void* handle = GetDataHandle(entry);
            CVantrel_StatusChange read{CVantrel_StatusChange::Unread{}};
            journal_fields::ForEach(read, [&](auto& value, size_t) { ++field, ReadJournalField(handle, &value); });
            field = 0;
            if (!PossibleStatusChange(read.clientType, read.view, read.date, read.time)) {
                if (reading.impossible++ == 0) {
                    reading.firstType = read.clientType, reading.firstView = read.view, reading.firstDate = read.date;
                    reading.firstTime = read.time;
                }
            } else if (list) {
                list->emplace_back(CVantrel_StatusChange::Numbered{}, read);
            }
            ++reading.entries;
            CloseDataObject(&entry);
        }
        CloseDataObject(&entries);
        if (!listWhole) throw 1;
        OpenNestedDataObject(&rest, &root);
        CloseDataObject(&rest);
        reading.complete = true;
    } catch (...) {
    }
    CloseDataObject(&rest);
    CloseDataObject(&entry);
    CloseDataObject(&entries);
    CloseDataObject(&root);
    return reading;
}

// Which of the log's entries from `begin` to `end` the list's entries from `from` on hold, compared by their
// bytes in the log, each entry of the list holding one.
std::vector<bool> RecordsHeld(const JOURNAL_LOG_CONTENT& log, size_t begin, size_t end, const STATUS_CHANGE_LIST& list,
                              size_t from) {
    std::map<std::string, std::vector<size_t>> owed;
    size_t missing = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!log.IsEntry(i)) continue;
        owed[std::string(log.RecordBytes(i), journal_log::kRecordBytes)].push_back(i);
        ++missing;
    }
    std::vector<bool> held(log.Records(), false);
    for (size_t i = from; i < list.size() && missing > 0; ++i) {
        std::string key;
        journal_log::AppendEntry(&key, list[i]);
        auto it = owed.find(key);
        if (it == owed.end() || it->second.empty()) continue;
        held[it->second.back()] = true;
        it->second.pop_back();
        --missing;
    }
    return held;
}

}  // namespace

void storage_testing::SetJournalOpenRetries(int tries, std::function<void()> wait) {
    g_journalOpenTries = tries < 1 ? 1 : tries;
    g_journalOpenWait = std::move(wait);
}

void CVantrel_StatusJournal::AddJournalLogEntry(const JOURNAL_LOG_CONTENT& log, size_t record) {
    CVantrel_StatusChange read{CVantrel_StatusChange::Unread{}};
    log.ReadEntry(record, &read);
    m_statusChanges.emplace_back(CVantrel_StatusChange::Numbered{}, read);
}

void CVantrel_StatusJournal::ReplayJournalLog(const REPLAYED_LOG& replayed, bool listWasEmpty) {
    // What the log holds after its last emptying; the file's entries were left out when there is one.
    const JOURNAL_LOG_CONTENT& log = replayed.log;
    size_t from = replayed.first;
    for (size_t i = from; i < log.Records(); ++i) {
        if (log.IsClearing(i)) from = i + 1;
    }
    for (size_t i = from; i < log.Records(); ++i) {
        if (log.IsEntry(i)) AddJournalLogEntry(log, i);
    }
    if (listWasEmpty) {
        // The list is the journal's: nothing to write until it changes.
        m_journalFileEntries = m_statusChanges.size();
        m_journalFileClearings = m_statusChanges.Clearings();
        m_journalIsListStart = true;
    } else {
        m_journalIsListStart = false;
    }
}

void CVantrel_StatusJournal::PutJournalLogAside(const std::string& path) {
    const std::string logPath = journal_log::PathFor(path);
    if (GetFileAttributesA(logPath.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    const std::string aside = DatedJournalName(logPath);
    const bool moved = MoveFileA(logPath.c_str(), aside.c_str());
    LogWrite(1, "CVantrel_StatusJournal::PutJournalLogAside", __LINE__,
             "the journal '%s' was not read whole: its log of appends %s", path.c_str(),
             moved ? ("is kept as '" + aside + "'").c_str() : "stays where it is");
    if (!moved) LeaveJournalLog();
}

bool CVantrel_StatusJournal::ReadJournalLogBytes(const std::string& logPath, std::vector<char>* bytes) {
    DWORD openError = 0;
    HANDLE file = OpenJournal(logPath, &openError);
    if (file == INVALID_HANDLE_VALUE) {
        if (openError != ERROR_FILE_NOT_FOUND && openError != ERROR_PATH_NOT_FOUND) {
            JournalLogNotRead(logPath, openError);
        }
        return false;
    }
    // Read at any size it was written at, in parts of what one read takes.
    LARGE_INTEGER size = {};
    DWORD readError = GetFileSizeEx(file, &size) ? 0 : GetLastError();
    try {
        if (!readError) bytes->resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        readError = ERROR_NOT_ENOUGH_MEMORY;
    }
    constexpr size_t kReadPart = 64 * 1024 * 1024;
    for (size_t at = 0; !readError && at < bytes->size();) {
        const DWORD part = static_cast<DWORD>(std::min(bytes->size() - at, kReadPart));
        DWORD got = 0;
        if (!ReadFile(file, bytes->data() + at, part, &got, nullptr)) readError = GetLastError();
        else if (got != part) readError = ERROR_HANDLE_EOF;
        at += got;
    }
    CloseHandle(file);
    if (readError) {
        JournalLogNotRead(logPath, readError);
        return false;
    }
    return true;
}

bool CVantrel_StatusJournal::SettleJournalLogEnd(const std::string& logPath, const JOURNAL_LOG_CONTENT& content) {
    const int records = static_cast<int>(content.Records());
    // Less than a record after the last whole one is an append a kill cut short; anything more is damage,
    // whose file is kept as it is before the log is cut back.
    const bool torn = content.headerSound ? content.restBytes < journal_log::kRecordBytes : !content.headerWhole;
    if (content.restBytes > 0 && torn) {
        LogWrite(1, "CVantrel_StatusJournal::ReadJournalLog", __LINE__,
                 "the journal's log '%s' ends in a record written in part (%llu bytes): cut off; %d records read",
                 logPath.c_str(), static_cast<unsigned long long>(content.restBytes), records);
        ShowJournalMessage(IDS_JOURNAL_LOG_CUT, logPath, records, "");
    } else if (content.restBytes > 0) {
        const std::string kept = DatedJournalName(logPath);
        const bool copied = CopyFileA(logPath.c_str(), kept.c_str(), TRUE) != 0;
        LogWrite(1, "CVantrel_StatusJournal::ReadJournalLog", __LINE__,
                 "the journal's log '%s' is damaged after %d records (%llu bytes not read)%s", logPath.c_str(), records,
                 static_cast<unsigned long long>(content.restBytes), copied ? "" : "; it could not be copied");
        if (!copied) {
            // Cut nothing that is not kept: the log stays as it is, and the session writes the journal whole.
            LeaveJournalLog();
            return false;
        }
        ShowJournalMessage(IDS_JOURNAL_LOG_DAMAGED, logPath, records, kept);
    }
    if (!content.headerSound) {
        DeleteFileA(logPath.c_str());
        return false;
    }
    if (content.restBytes > 0) {
        HANDLE log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER end = {};
        end.QuadPart = static_cast<LONGLONG>(content.soundBytes);
        const bool cut = log != INVALID_HANDLE_VALUE && SetFilePointerEx(log, end, nullptr, FILE_BEGIN) &&
                         SetEndOfFile(log) && FlushFileBuffers(log);
        if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
        // A log that cannot be cut back takes no appends: the journal is written whole.
        if (!cut) m_journalLogBaseKnown = false;
    }
    return true;
}

void CVantrel_StatusJournal::ReadJournalLog(const std::string& path, const JOURNAL_IDENTITY& base,
                                            REPLAYED_LOG* replayed) {
    const std::string logPath = journal_log::PathFor(path);
    std::vector<char> bytes;
    if (!ReadJournalLogBytes(logPath, &bytes)) return;
    JOURNAL_LOG_CONTENT content(std::move(bytes));
    // The records it replays: from its header on when it extends the file read; when a fold wrote that
    // file and died before cutting the log, from the records the fold did not hold.
    size_t first = 0;
    if (content.headerSound && !(content.base == base)) {
        bool folded = false;
        for (size_t i = 0; i < content.Records(); ++i) {
            if (!content.IsFold(i)) continue;
            const JOURNAL_FOLD fold = content.Fold(i);
            if (fold.folded == base) {
                folded = true;
                first = static_cast<size_t>(std::min<uint64_t>(fold.records, content.Records()));
            }
        }
        if (!folded) {
            m_foreignLog = std::make_unique<JOURNAL_LOG_CONTENT>(std::move(content));
            return;
        }
    }
    if (!SettleJournalLogEnd(logPath, content)) return;
    m_journalLogBytes = content.soundBytes;
    // A log of the earlier version takes no appends, whose header and folds would not say how many entries
    // their journals hold: the next write is whole, and its passes start a log of this version.
    if (content.earlier) m_journalLogBaseKnown = false;
    for (size_t i = first; i < content.Records(); ++i) replayed->clears = replayed->clears || content.IsClearing(i);
    replayed->log = std::move(content);
    replayed->first = first;
}

void CVantrel_StatusJournal::JournalLogNotRead(const std::string& logPath, DWORD error) {
    char text[1024];
    snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_LOG_NOT_READ).c_str(), logPath.c_str(),
             static_cast<unsigned long>(error));
    LogWrite(1, "CVantrel_StatusJournal::JournalLogNotRead", __LINE__, "%s", text);
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
    LeaveJournalLog();
}

void CVantrel_StatusJournal::SettleForeignJournalLog(const std::string& path, size_t from) {
    const std::unique_ptr<JOURNAL_LOG_CONTENT> log = std::move(m_foreignLog);
    const std::string logPath = journal_log::PathFor(path);
    // The entries it holds after its last emptying that the journal does not.
    size_t first = 0;
    for (size_t i = 0; i < log->Records(); ++i) {
        if (log->IsClearing(i)) first = i + 1;
    }
    const std::vector<bool> held = RecordsHeld(*log, first, log->Records(), m_statusChanges, from);
    int missing = 0;
    for (size_t i = first; i < log->Records(); ++i) {
        if (log->IsEntry(i) && !held[i]) ++missing;
    }
    if (missing == 0 && log->restBytes == 0) {
        // Written into the journal by a shut-down that died before removing it.
        LogWrite(2, "CVantrel_StatusJournal::SettleForeignJournalLog", __LINE__,
                 "the journal's log '%s' extends another journal file: the journal holds it already; removed",
                 logPath.c_str());
        DeleteFileA(logPath.c_str());
        return;
    }
    const std::string kept = DatedJournalName(logPath);
    const bool moved = MoveFileA(logPath.c_str(), kept.c_str()) != 0;
    LogWrite(1, "CVantrel_StatusJournal::SettleForeignJournalLog", __LINE__,
             "the journal's log '%s' extends another journal file and holds %d entries the journal does not%s",
             logPath.c_str(), missing, moved ? "" : "; it could not be kept aside and stays where it is");
    if (!moved) {
        // Cut nothing that is not kept: the log stays as it is, and the session writes the journal whole.
        LeaveJournalLog();
        return;
    }
    ShowJournalMessage(IDS_JOURNAL_LOG_OTHER_JOURNAL, logPath, missing, kept);
}

bool CVantrel_StatusJournal::ReadLogOfDamagedJournal(const std::string& path, size_t from, int entriesRead) {
    std::unique_ptr<JOURNAL_LOG_CONTENT> log = std::move(m_foreignLog);
    const size_t records = log->Records();
    // The journal it names last: its header's, or that of a fold a kill ended before the log was cut, which
    // holds the log's records before `first`.
    JOURNAL_IDENTITY whole = log->base;
    int64_t wholeEntries = log->baseEntries;
    size_t first = 0, afterClearing = 0;
    for (size_t i = 0; i < records; ++i) {
        if (log->IsClearing(i)) afterClearing = i + 1;
        if (!log->IsFold(i)) continue;
        const JOURNAL_FOLD fold = log->Fold(i);
        whole = fold.folded;
        wholeEntries = fold.entries;
        first = static_cast<size_t>(std::min<uint64_t>(fold.records, records));
    }
    // A log of the earlier version does not say how many entries its journal held (-1), and a log begun
    // without a journal file extends none.
    if (wholeEntries < entriesRead || whole.size <= 0) {
        m_foreignLog = std::move(log);
        return false;
    }
    const std::string logPath = journal_log::PathFor(path);
    // The file is replaced whole by the next write, and the log goes only then.
    m_journalLogBaseKnown = false;
    // Left as it is when its damaged end could not be kept: the next start reads it again.
    if (!SettleJournalLogEnd(logPath, *log)) return false;
    // After an emptying the log's entries since are the list, the file's left out. Else the records the
    // journal held before `first` follow the file's entries only where the damage took them from it.
    const bool clears = afterClearing > 0;
    const std::vector<bool> held = clears ? std::vector<bool>(records, false)
                                          : RecordsHeld(*log, 0, first, m_statusChanges, from);
    const size_t fromJournal = m_statusChanges.size() - from;
    int64_t recovered = 0, appended = 0;
    for (size_t i = afterClearing; i < records; ++i) {
        if (!log->IsEntry(i) || held[i]) continue;
        if (i < first && !clears) ++recovered;
        AddJournalLogEntry(*log, i);
        ++appended;
    }
    const int64_t lost = clears ? 0 : std::max<int64_t>(0, wholeEntries - entriesRead - recovered);
    char text[1024];
    snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_DAMAGED_LOG_READ).c_str(), path.c_str(),
             static_cast<int>(lost), logPath.c_str(), static_cast<int>(appended), static_cast<int>(fromJournal));
    LogWrite(1, "CVantrel_StatusJournal::ReadLogOfDamagedJournal", __LINE__, "%s", text);
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
    return true;
}

void CVantrel_StatusJournal::JournalNotReadWhole(const std::string& path, int entriesRead) {
    if (!m_keptJournal.empty()) return;  // kept once in a run
    m_journalToKeep = true;
    m_journalEntriesRead = entriesRead;
    if (KeepUnreadJournal(path)) return;
    // Held so that it cannot even be copied: tried again at shut-down, before anything is written.
    ShowJournalMessage(IDS_JOURNAL_NOT_KEPT_YET, path, entriesRead, "");
}

bool CVantrel_StatusJournal::LoadStatusChanges() {
    CollectJournalFold(true);
    const size_t from = m_statusChanges.size();
    const bool read = ReadJournal();
    if (m_foreignLog) SettleForeignJournalLog(GetJournalPath(), from);
    return read;
}

bool CVantrel_StatusJournal::ReadJournal() {
    m_journalRead = true;
    CloseJournalLog();
    m_journalLogBytes = 0;
    m_journalLogFoldedAt = 0;
    m_journalLogBaseKnown = false;
    const bool listWasEmpty = m_statusChanges.empty();
    const size_t from = m_statusChanges.size();
    const std::string path = GetJournalPath();
    if (path.empty()) return false;
    std::vector<char> bytes;
    const JournalFile file = ReadJournalFile(path, &bytes);
    if (file == JournalFile::kUnread) {
        // A journal that is there but cannot be read is kept from being replaced.
        JournalNotReadWhole(path, 0);
        PutJournalLogAside(path);
        return false;
    }
    // The log extends the file as read: the file's entries come first, unless the log empties them.
    REPLAYED_LOG replayed;
    m_journalLogBase = file == JournalFile::kMissing ? NoJournal() : IdentifyJournal(bytes.data(), bytes.size());
    m_journalLogBaseEntries = 0;
    m_journalLogBaseKnown = true;
    ReadJournalLog(path, m_journalLogBase, &replayed);
    // No journal yet is no loss, and an empty file holds nothing to lose, unless it is a journal the disk cut
    // to nothing beside its log.
    if (bytes.empty()) {
        if (file == JournalFile::kRead && m_foreignLog && ReadLogOfDamagedJournal(path, from, 0)) return false;
        ReplayJournalLog(replayed, listWasEmpty);
        return false;
    }
    // Beside a log of another journal that empties the list, the file's entries are only counted until it
    // is known whether the file is that journal damaged, whose entries the log leaves out.
    bool foreignClears = false;
    for (size_t i = 0; m_foreignLog && i < m_foreignLog->Records(); ++i) foreignClears |= m_foreignLog->IsClearing(i);
    const bool countOnly = replayed.clears || foreignClears;
    const JOURNAL_FILE_READING reading = ReadJournalEntries(&bytes, countOnly ? nullptr : &m_statusChanges);
    if (reading.impossible) {
        char text[1024];
        snprintf(text, sizeof text, LoadResString(IDS_JOURNAL_ENTRIES_LEFT_OUT).c_str(), path.c_str(),
                 reading.impossible, reading.firstType, reading.firstView, reading.firstDate, reading.firstTime);
        LogWrite(1, "CVantrel_StatusJournal::ReadJournal", __LINE__, "%s", text);
        PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), "", false);
    }
    if (reading.complete) {
        if (foreignClears) ReadJournalEntries(&bytes, &m_statusChanges);
        m_journalLogBaseEntries = static_cast<uint64_t>(reading.entries);
        // The file's bytes go before the log's entries join the list.
        std::vector<char>().swap(bytes);
        ReplayJournalLog(replayed, listWasEmpty);
        return true;
    }
    char where[64];
    if (reading.field > 0) {
        snprintf(where, sizeof where, "field %d of entry %d", reading.field, reading.entries + 1);
    } else {
        snprintf(where, sizeof where, "after entry %d", reading.entries);
    }
    LogWrite(1, "CVantrel_StatusJournal::ReadJournal", __LINE__,
             "the journal '%s' is damaged: reading stopped at %s; %d entries kept", path.c_str(), where,
             reading.entries);
    JournalNotReadWhole(path, reading.entries);
    // The file is replaced whole by the next write, with the log's entries in the list.
    m_journalLogBaseKnown = false;
    if (m_foreignLog && ReadLogOfDamagedJournal(path, from, reading.entries)) return false;
    if (foreignClears) ReadJournalEntries(&bytes, &m_statusChanges);
    for (size_t i = replayed.first; i < replayed.log.Records(); ++i) {
        if (replayed.log.IsEntry(i)) AddJournalLogEntry(replayed.log, i);
    }
    return false;
}
